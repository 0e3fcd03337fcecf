// The window never waits on GDB or the program's terminal: commands are queued for a GDB that does
// not read, GDB is given time to exit, the terminal's tty is awaited from the main loop, and the
// children get no descriptor of ours beyond their own pipes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_process.h"
#include "project/project_builder.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

const char* kGoneLog = "GDB no longer reads commands:";

// A stand-in for GDB (or a terminal) as a small shell script in dir; its path.
std::string WriteStandIn(const std::string& dir, const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    if (!WriteFile(path, "#!/bin/sh\n" + body) || chmod(path.c_str(), 0755) != 0) return "";
    return path;
}

std::string Q(const std::string& path) { return FNQUOTEPOSIXSHELLARG(path); }

size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

// Counts the ticks of a short timeout: it only ticks while the main loop runs.
struct Ticker {
    int ticks = 0;
    guint id = 0;
    std::function<void(int)> each;
    explicit Ticker(std::function<void(int)> f = nullptr) : each(std::move(f)) {
        id = g_timeout_add(10, [](gpointer p) -> gboolean {
            auto* t = static_cast<Ticker*>(p);
            ++t->ticks;
            if (t->each) t->each(t->ticks);
            return TRUE;
        }, this);
    }
    ~Ticker() { g_source_remove(id); }
};

// The open files of a process as (device, inode) pairs, by descriptor; anonymous inodes (shared by
// every eventfd and the like) are left out.
std::vector<std::pair<int, std::pair<dev_t, ino_t>>> OpenFiles(const std::string& pid) {
    std::vector<std::pair<int, std::pair<dev_t, ino_t>>> out;
    const std::string dir = "/proc/" + pid + "/fd";
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) return out;
    while (const char* name = g_dir_read_name(d)) {
        const std::string p = dir + "/" + name;
        char link[256] = {0};
        if (readlink(p.c_str(), link, sizeof link - 1) > 0 && g_str_has_prefix(link, "anon_inode:")) continue;
        struct stat st;
        if (stat(p.c_str(), &st) == 0) out.push_back({atoi(name), {st.st_dev, st.st_ino}});
    }
    g_dir_close(d);
    return out;
}

std::pair<dev_t, ino_t> FileId(int fd) {
    struct stat st {};
    fstat(fd, &st);
    return {st.st_dev, st.st_ino};
}

// pid's descriptors 0-2 are the given files, and no other descriptor is a file this process has open.
void ExpectOnlyOwnDescriptors(int pid, const std::vector<std::pair<dev_t, ino_t>>& std_files) {
    std::set<std::pair<dev_t, ino_t>> ours;
    for (const auto& f : OpenFiles("self")) ours.insert(f.second);
    const auto files = OpenFiles(std::to_string(pid));
    ASSERT_FALSE(files.empty());
    for (const auto& [fd, id] : files) {
        if (fd <= 2 && !std_files.empty()) {
            EXPECT_EQ(id, std_files[(size_t)fd]) << "descriptor " << fd;
        } else if (fd > 2) {
            EXPECT_EQ(ours.count(id), 0u) << "descriptor " << fd << " of pid " << pid << " is one of ours";
        }
    }
}

class GdbTransport : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        DbgReset();
        dir = MakeTempDir("zunvar-dbgio");
    }
    void TearDown() override {
        if (TestHasDisplay()) DbgReset();
        if (!dir.empty()) RemoveTree(dir);
    }
};

}  // namespace

TEST_F(GdbTransport, CommandsForAGdbThatDoesNotReadAreQueuedInOrderAndEndWithALogLine) {
    // Reads nothing until told to, then takes the first kTake bytes of its input and ends.
    constexpr size_t kTake = 600000;
    const std::string received = dir + "/received";
    const std::string gdb = WriteStandIn(
        dir, "gdb", "i=0\nwhile [ ! -e " + Q(dir + "/go") + " ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done\n" +
                        "head -c " + std::to_string(kTake) + " > " + Q(received) + "\n");
    ASSERT_FALSE(gdb.empty());
    G_TDBG.GDBPATH = gdb;
    G_TDBG.RAWMILOG = true;  // every command echoed, so the echo lists the whole stream
    ASSERT_TRUE(FNDBGSTARTGDB());
    const int pid = G_TDBG.GDBPID;

    // Many large commands, each sent from a 10 ms timeout: far more than the pipe holds.
    constexpr int kCommands = 100;
    Ticker sender([](int tick) {
        if (tick <= kCommands) SUBDBGSENDCOMMAND("-data-evaluate-expression " + std::to_string(tick) + std::string(16000, 'x'));
    });
    ASSERT_TRUE(PumpUntil([&] { return sender.ticks > kCommands; }, std::chrono::seconds(20)));
    // All of them went out from a main loop that kept running while the stand-in read nothing.
    EXPECT_EQ(kill(pid, 0), 0);
    EXPECT_EQ(G_TDBG.GDBPID, pid);
    EXPECT_EQ(FileExists(received), false);
    EXPECT_EQ(DbgLogMirror().find(kGoneLog), std::string::npos);

    ASSERT_TRUE(WriteFile(dir + "/go", ""));
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(received).size() == kTake; }, std::chrono::seconds(20)));
    std::string stream;
    for (const auto& c : DbgEchoedCommands()) stream += c + "\n";
    ASSERT_GT(stream.size(), kTake);
    EXPECT_TRUE(ReadFile(received) == stream.substr(0, kTake)) << "the bytes GDB read are not the commands in order";

    // The stand-in has ended: the rest of the queue is dropped with one Log line.
    ASSERT_TRUE(PumpUntil([] { return DbgLogMirror().find(kGoneLog) != std::string::npos; }, std::chrono::seconds(10)));
    EXPECT_NE(DbgLogText().find(std::string("[Error] ") + kGoneLog), std::string::npos);
    EXPECT_EQ(G_TDBG.GDBSTDINFD, -1);
    SUBDBGSENDCOMMAND("-exec-next");
    EXPECT_EQ(DbgEchoedCommands().back(), "-exec-next");
    EXPECT_EQ(Count(DbgLogMirror(), kGoneLog), 1u);
    EXPECT_TRUE(PumpUntil([] { return G_TDBG.GDBPID == -1 && DbgChildPids().empty(); }));
}

TEST_F(GdbTransport, StoppingGdbGivesItTimeToExitBeforeAnySignal) {
    const std::string log = dir + "/log";
    const std::string read_loop = "while IFS= read -r line; do printf '%s\\n' \"$line\" >> " + Q(log) + "\n";
    struct Case {
        const char* name;
        std::string body;
        bool by_shutdown;  // the program's shut-down instead of Stop
        const char* want;  // in the stand-in's log
    } cases[] = {
        // Takes a moment to exit after -gdb-exit, as GDB does when it ends its program.
        {"exits-by-itself",
         "trap 'echo TERM >> " + Q(log) + "; exit 143' TERM\n" + read_loop +
             "case \"$line\" in -gdb-exit*) sleep 0.3; echo exited >> " + Q(log) + "; exit 0 ;; esac\ndone\n",
         false, "-gdb-exit\nexited\n"},
        {"exits-by-itself-at-shutdown",
         "trap 'echo TERM >> " + Q(log) + "; exit 143' TERM\n" + read_loop +
             "case \"$line\" in -gdb-exit*) sleep 0.3; echo exited >> " + Q(log) + "; exit 0 ;; esac\ndone\n",
         true, "-gdb-exit\nexited\n"},
        // Ignores -gdb-exit and the end of its input: only SIGTERM ends it.
        {"needs-sigterm", read_loop + "done\necho EOF >> " + Q(log) + "\nexec sleep 60\n", false, "-gdb-exit\nEOF\n"},
        // Ignores SIGTERM too: the shut-down still ends promptly, with SIGKILL.
        {"needs-sigkill-at-shutdown", "trap '' TERM\n" + read_loop + "done\necho EOF >> " + Q(log) + "\nexec sleep 60\n",
         true, "-gdb-exit\nEOF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbgReset();
        ASSERT_TRUE(WriteFile(log, ""));
        G_TDBG.GDBPATH = WriteStandIn(dir, std::string("gdb-") + c.name, c.body);
        ASSERT_TRUE(FNDBGSTARTGDB());
        const int pid = G_TDBG.GDBPID;
        SUBDBGSENDCOMMAND("-exec-next");
        ASSERT_TRUE(PumpUntil([&] { return ReadFile(log).find("-exec-next\n") != std::string::npos; }));
        if (c.by_shutdown) {
            SUBDBGSHUTDOWN();
            // Reaped before the shut-down returns: no zombie, nothing left running.
            EXPECT_TRUE(DbgChildPids().empty());
        } else {
            SUBDBGSTOPGDB();
            EXPECT_EQ(G_TDBG.GDBPID, -1);
            EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(10)));
        }
        EXPECT_NE(kill(pid, 0), 0);
        const std::string got = ReadFile(log);
        EXPECT_NE(got.find(c.want), std::string::npos) << got;
        // The stand-ins that would log a SIGTERM exited before one was due.
        EXPECT_EQ(got.find("TERM"), std::string::npos) << got;
    }
}

TEST_F(GdbTransport, GdbAndTheTerminalGetNoDescriptorOfOursBeyondTheirPipes) {
    gchar* real_gdb = g_find_program_in_path("gdb");
    if (!real_gdb) GTEST_SKIP() << "no gdb";
    g_free(real_gdb);
    // Descriptors another module left without close-on-exec, one of them as high as a shell's.
    const std::string marker = dir + "/leaked";
    ASSERT_TRUE(WriteFile(marker, ""));
    const int leaked = open(marker.c_str(), O_RDONLY);
    ASSERT_GE(leaked, 0);
    const int high = dup2(leaked, 251);
    ASSERT_EQ(high, 251);

    G_TDBG.RAWMILOG = true;
    ASSERT_TRUE(FNDBGSTARTGDB());
    ASSERT_TRUE(PumpUntil([] { return DbgLogText().find("(gdb)") != std::string::npos; }, std::chrono::seconds(20)))
        << DbgLogText();
    const auto out = FileId(G_TDBG.GDBSTDOUTFD);
    ExpectOnlyOwnDescriptors(G_TDBG.GDBPID, {FileId(G_TDBG.GDBSTDINFD), out, out});

    // The terminal (its stand-in runs the hand-over script in a pseudo-terminal).
    G_TDBG.EXEPATH = "/prog";
    G_TDBG.TARGETSTATE = 1;
    SUBDBGSTARTORRESTARTSESSION();
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.TERMSHELLPID > 0 && !FNDBGTERMINALPENDING(); }, std::chrono::seconds(10)));
    ExpectOnlyOwnDescriptors(G_TDBG.TERMPID, {});
    G_TDBG.EXEPATH.clear();
    close(leaked);
    close(high);
}

TEST_F(GdbTransport, TheTerminalIsAwaitedFromTheMainLoop) {
    // A terminal that never hands over its tty.
    const std::string silent = WriteStandIn(dir, "silentterm", "exec sleep 60\n");
    ASSERT_FALSE(silent.empty());
    struct Case {
        std::string terminal;
        std::string tty_prefix;  // of the -inferior-tty-set argument
        std::string log;         // expected on the Debug page
    } cases[] = {
        {silent, "/dev/null", "[Warning] Failed to get TTY from 'silentterm'. Target output redirected to Debug log.\n"},
        {std::string(ZUNVAR_FAKES_DIR) + "/dbgterm", "/dev/pts/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        DbgReset();
        G_TDBG.TERMINAL = c.terminal;
        G_TDBG.EXEPATH = "/prog";
        G_TDBG.TARGETSTATE = 1;
        SUBDBGSTARTORRESTARTSESSION();
        // Start returned before the terminal was there; the window goes on meanwhile.
        EXPECT_EQ(DbgEchoedCommands(), std::vector<std::string>{"-exec-arguments"});
        EXPECT_TRUE(FNDBGTERMINALPENDING());
        Ticker ticker;
        if (c.tty_prefix == "/dev/null") {
            ASSERT_TRUE(PumpUntil([&] { return ticker.ticks >= 20; }));
            EXPECT_TRUE(FNDBGTERMINALPENDING());
            // A second start while the first waits adds nothing.
            SUBDBGSTARTORRESTARTSESSION();
            EXPECT_EQ(DbgEchoedCommands().size(), 1u);
        }
        ASSERT_TRUE(PumpUntil([] { return !FNDBGTERMINALPENDING(); }, std::chrono::seconds(10)));
        const std::vector<std::string> cmds = DbgEchoedCommands();
        ASSERT_EQ(cmds.size(), 4u) << DbgLogText();
        EXPECT_EQ(cmds[0], "-exec-arguments");
        EXPECT_EQ(cmds[1].rfind("-inferior-tty-set " + c.tty_prefix, 0), 0u) << cmds[1];
        EXPECT_EQ(cmds[2], "-break-insert -t main");
        EXPECT_EQ(cmds[3], "-exec-run");
        if (!c.log.empty()) {
            EXPECT_NE(DbgLogText().find(c.log), std::string::npos) << DbgLogText();
        }
        EXPECT_GT(ticker.ticks, 0);
        G_TDBG.EXEPATH.clear();
    }

    // Stop while the terminal is awaited: the wait ends with it and the terminal is closed.
    DbgReset();
    G_TDBG.TERMINAL = silent;
    G_TDBG.EXEPATH = "/prog";
    G_TDBG.TARGETSTATE = 1;
    SUBDBGSTARTORRESTARTSESSION();
    ASSERT_TRUE(FNDBGTERMINALPENDING());
    SUBDBGPERFORMSTOPSEQUENCE(false);
    EXPECT_FALSE(FNDBGTERMINALPENDING());
    EXPECT_EQ(G_TDBG.TERMPID, -1);
    EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }));
    EXPECT_EQ(DbgEchoedCommands(), std::vector<std::string>{"-exec-arguments"});
}
