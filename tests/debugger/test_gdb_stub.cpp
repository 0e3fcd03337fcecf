// GDB's output stream at its worst, from a scripted MI stand-in: odd line ends, split and huge
// lines, zero bytes, unknown records, a record cut off by end of file, and a crash.
#include <signal.h>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

size_t Count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

}  // namespace

TEST(GdbStub, HostileOutputIsDispatchedOnceAndTheSessionEndsCleanly) {
    REQUIRE_DISPLAY();
    const std::string big_stop = "*stopped,reason=\"end-stepping-range\",frame={func=\"BIG\",file=\"a.bas\","
                                 "fullname=\"/s/a.bas\",line=\"7\"},pad=\"" +
                                 std::string(1 << 20, 'A') + "\"\n";
    for (const char* ending : {"crash", "exit"}) {
        SCOPED_TRACE(ending);
        DbgReset();
        const std::string scenario = FreshEnvFile("ZV_GDB_STUB_SCENARIO"), received = FreshEnvFile("ZV_GDB_STUB_LOG");
        WriteFile(received, "");
        std::string s;
        s += "send " + TestHexBytes("^error,msg=\"one\"\r\n") + "\n";
        s += "send " + TestHexBytes("^error,msg=\"split") + "\npause 150\nsend " + TestHexBytes("line\"\n") + "\n";
        s += "send " + TestHexBytes(std::string("^error,msg=\"nul\0hidden\"\n", 24)) + "\n";
        s += "send " + TestHexBytes("^weird-record,{[\"\n\n\r\r") + "\n";
        s += "send " + TestHexBytes(big_stop) + "\n";
        s += "wait -data-list-register-values\n";
        s += "send " + TestHexBytes("*running,thread-id=\"all") + "\n";
        s += std::string(ending) + "\n";
        ASSERT_TRUE(WriteFile(scenario, s));
        G_TDBG.GDBPATH = std::string(ZUNVAR_FAKES_DIR) + "/gdb_mi_stub";
        G_TDBG.TARGETSTATE = 1;
        ASSERT_TRUE(FNDBGSTARTGDB());
        const int pid = G_TDBG.GDBPID;
        ASSERT_GT(pid, 0);

        ASSERT_TRUE(PumpUntil([] { return G_TDBG.GDBWATCHID == 0; }, std::chrono::seconds(20))) << DbgLogText();
        const std::string log = DbgLogText();
        EXPECT_EQ(Count(log, "[GDB Error] one\n"), 1u);
        EXPECT_EQ(Count(log, "[GDB Error] splitline\n"), 1u);
        EXPECT_EQ(Count(log, "[GDB Error] nul\n"), 1u);
        EXPECT_EQ(Count(log, "hidden"), 0u);
        // The 1 MB stop record arrived whole and once: one round of view requests.
        EXPECT_EQ(DbgStatusText(), "Step: BIG() [line 7]");
        EXPECT_EQ(G_TDBG.EXECLINE, 7);
        EXPECT_EQ(Count(log, ">>> -stack-list-frames\n"), 1u);
        // The record cut off by the end of the stream was never dispatched.
        EXPECT_EQ(G_TDBG.TARGETSTATE, 2);
        EXPECT_FALSE(G_TDBG.ISRUNNING);
        EXPECT_GT(G_TDBG.LINELEN, 0);
        EXPECT_NE(ReadFile(received).find("-gdb-set confirm off\n-gdb-set disassembly-flavor intel\n"),
                  std::string::npos);

        // The ended GDB is reaped at once, not left a zombie until Stop.
        EXPECT_TRUE(PumpUntil([] { return G_TDBG.GDBPID == -1 && DbgChildPids().empty(); }));

        // Writing to a GDB that is gone fails quietly instead of ending the program.
        SUBDBGSENDCOMMAND("-exec-next");
        SUBDBGSENDCOMMAND("-exec-continue");
        EXPECT_EQ(DbgEchoedCommands().back(), "-exec-continue");

        CBDBGONSTOPCLICKED(nullptr, nullptr);
        EXPECT_EQ(G_TDBG.GDBPID, -1);
        EXPECT_EQ(G_TDBG.GDBSTDINFD, -1);
        EXPECT_EQ(G_TDBG.GDBSTDOUTFD, -1);
        EXPECT_EQ(G_TDBG.LINELEN, 0);
        EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(5)));
        EXPECT_NE(kill(pid, 0), 0);
    }
}

TEST(GdbStub, StopEndsAGdbThatIgnoresItsCommands) {
    REQUIRE_DISPLAY();
    DbgReset();
    const std::string scenario = FreshEnvFile("ZV_GDB_STUB_SCENARIO");
    // Never reads its input and lives on after SIGTERM: only SIGKILL ends it.
    ASSERT_TRUE(WriteFile(scenario, "ignoreterm\nsend " + TestHexBytes("=ready\n") + "\npause 60000\n"));
    G_TDBG.GDBPATH = std::string(ZUNVAR_FAKES_DIR) + "/gdb_mi_stub";
    G_TDBG.RAWMILOG = true;
    ASSERT_TRUE(FNDBGSTARTGDB());
    const int pid = G_TDBG.GDBPID;
    ASSERT_TRUE(PumpUntil([] { return DbgLogText().find("=ready") != std::string::npos; }));
    SUBDBGSTOPGDB();
    EXPECT_EQ(G_TDBG.GDBPID, -1);
    EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(6)));
    EXPECT_NE(kill(pid, 0), 0);
}

TEST(GdbStub, TerminalPidIsSignalledOnlyWhileItHoldsItsTty) {
    REQUIRE_DISPLAY();
    DbgReset();
    // A process that is not the terminal's shell: it has no such tty.
    pid_t other = fork();
    if (other == 0) {
        execlp("sleep", "sleep", "30", (char*)nullptr);
        _exit(1);
    }
    ASSERT_GT(other, 0);
    G_TDBG.TERMSHELLPID = other;
    G_TDBG.TERMTTY = "/dev/null";
    SUBDBGCLOSEINFERIORTERMINAL();
    EXPECT_EQ(G_TDBG.TERMSHELLPID, -1);
    EXPECT_EQ(kill(other, 0), 0) << "an unrelated process was signalled";
    // A restart with such a pid opens a new terminal instead of signalling it.
    G_TDBG.TERMSHELLPID = other;
    G_TDBG.TERMTTY = "/dev/null";
    G_TDBG.TERMINAL = "/nonexistent/term";
    G_TDBG.EXEPATH = "/prog";
    G_TDBG.TARGETSTATE = 1;
    SUBDBGSTARTORRESTARTSESSION();
    EXPECT_NE(DbgLogText().find("[Warning] Terminal '/nonexistent/term' not found."), std::string::npos);
    EXPECT_EQ(kill(other, 0), 0);
    kill(other, SIGKILL);
    int status = 0;
    waitpid(other, &status, 0);
    G_TDBG.EXEPATH.clear();
}
