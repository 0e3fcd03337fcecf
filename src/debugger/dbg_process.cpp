// The GDB process and its pipes, the program's terminal, and reaping the children they leave.
#include "debugger/dbg_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debugger/dbg_core.h"
#include "debugger/dbg_lowlevel.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"

// ---------------------------------------------------------------------------------------------
// Child processes.

// Writes everything; a reader that went away gives false, never SIGPIPE.
static bool write_all_quietly(int fd, const char* p, size_t n) {
    sigset_t pipe_set, old_mask, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    bool ok = true;
    int err = 0;
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            ok = false;
            break;
        }
        p += w;
        n -= (size_t)w;
    }
    if (!ok && err == EPIPE && !was_pending) {
        struct timespec zero = {0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return ok;
}

struct TDBGREAPWAIT {
    pid_t PID;
    gint64 KILLAT;
    bool KILLED;
};

static gboolean FNIDLEDBGREAPCHILD(gpointer data) {
    auto* r = static_cast<TDBGREAPWAIT*>(data);
    int status = 0;
    pid_t w = waitpid(r->PID, &status, WNOHANG);
    if (w != 0) {
        delete r;
        return FALSE;
    }
    if (!r->KILLED && g_get_monotonic_time() >= r->KILLAT) {
        // Still our unreaped child, so the pid cannot belong to anyone else.
        kill(r->PID, SIGKILL);
        r->KILLED = true;
    }
    return TRUE;
}

// Reaps one child by its pid: at once when it has ended, else from a short poll that kills it
// after two seconds, so no zombie stays behind and the GUI never blocks on it.
static void reap_child(pid_t pid) {
    if (pid <= 0) return;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) return;
    g_timeout_add(20, FNIDLEDBGREAPCHILD, new TDBGREAPWAIT{pid, g_get_monotonic_time() + 2 * G_USEC_PER_SEC, false});
}

// ---------------------------------------------------------------------------------------------
// The GDB process.

void SUBDBGREPORTGDBLAUNCHFAILURE(const std::string& path) {
    std::string m = FNLANGFMT1("DBG_ERR_GDB_LAUNCH", "Failed to start GDB: '%1'. Check IDE Preferences -> Debugger -> GDB Path.",
                               path);
    SUBLOGOUTPUT(m);
    SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_LOG_ERROR_PREFIX", "[Error] %1", m) + "\n");
    SUBDBGSETSTATUSMARKUP(FNLANGFMT1("DBG_STATUS_GDB_ERROR", "GDB Error: %1", FNDBGESCAPEPANGOMARKUP(m)));
}

bool FNDBGSTARTGDB() {
    std::string name = FNTRIMWHITE(G_TDBG.GDBPATH);
    if (name.empty()) name = "gdb";
    if (FNNORMALIZESLASHES(name).find('/') != std::string::npos && !FNFSFILEEXISTS(name)) {
        SUBDBGREPORTGDBLAUNCHFAILURE(name);
        return false;
    }
    gchar* found = g_find_program_in_path(FNDBGUTF8TOOSPATH(name).c_str());
    if (!found) {
        SUBDBGREPORTGDBLAUNCHFAILURE(name);
        return false;
    }
    std::string program = found;
    g_free(found);

    int to_gdb[2], from_gdb[2];
    if (pipe2(to_gdb, O_CLOEXEC) != 0) {
        SUBDBGREPORTGDBLAUNCHFAILURE(name);
        return false;
    }
    if (pipe2(from_gdb, O_CLOEXEC) != 0) {
        close(to_gdb[0]);
        close(to_gdb[1]);
        SUBDBGREPORTGDBLAUNCHFAILURE(name);
        return false;
    }
    char arg1[] = "--interpreter=mi3";
    char arg2[] = "-q";
    char* argv[] = {program.data(), arg1, arg2, nullptr};

    pid_t pid = fork();
    if (pid == 0) {
        dup2(to_gdb[0], 0);
        dup2(from_gdb[1], 1);
        dup2(from_gdb[1], 2);
        SUBCHILDPREPAREFOREXEC();
        execv(argv[0], argv);
        _exit(1);
    }
    close(to_gdb[0]);
    close(from_gdb[1]);
    if (pid < 0) {
        close(to_gdb[1]);
        close(from_gdb[0]);
        G_TDBG.GDBPID = -1;
        SUBDBGREPORTGDBLAUNCHFAILURE(name);
        return false;
    }
    G_TDBG.GDBPID = pid;
    G_TDBG.GDBSTDINFD = to_gdb[1];
    G_TDBG.GDBSTDOUTFD = from_gdb[0];
    G_TDBG.LINELEN = 0;
    G_TDBG.LINEBUF[0] = 0;
    fcntl(from_gdb[0], F_SETFL, fcntl(from_gdb[0], F_GETFL) | O_NONBLOCK);
    GIOChannel* ch = g_io_channel_unix_new(from_gdb[0]);
    g_io_channel_set_encoding(ch, nullptr, nullptr);
    g_io_channel_set_buffered(ch, FALSE);
    G_TDBG.GDBWATCHID = g_io_add_watch(ch, (GIOCondition)(G_IO_IN | G_IO_ERR | G_IO_HUP | G_IO_NVAL), CBDBGONGDBOUTPUT,
                                       nullptr);
    g_io_channel_unref(ch);

    SUBDBGSENDCOMMAND("-gdb-set confirm off");
    SUBDBGSENDCOMMAND("-gdb-set disassembly-flavor intel");
    SUBDBGAPPLYSCHEDULERLOCKINGMODE();
    return true;
}

static bool is_quiet_token(const std::string& cmd) {
    static const char* quiet[] = {"9902", "9903", "9904", "9906", "9907", "9911", "9912", "9916", "9917"};
    if (cmd.size() < 4) return false;
    for (const char* q : quiet)
        if (cmd.compare(0, 4, q) == 0) return true;
    return false;
}

void SUBDBGSENDCOMMAND(const std::string& command) {
    if (G_TDBG.RAWMILOG || !is_quiet_token(command)) SUBDBGAPPENDTEXTTOLOGVIEW(">>> " + command + "\n");
    if (G_TDBG.GDBSTDINFD == -1) return;
    std::string data = command + "\n";
    write_all_quietly(G_TDBG.GDBSTDINFD, data.data(), data.size());
}

void SUBDBGSENDCOMMAND(const char* command) {
    if (command) SUBDBGSENDCOMMAND(std::string(command));
}

void SUBDBGINTERRUPTTARGET() {
    if (G_TDBG.GDBPID > 0) kill(G_TDBG.GDBPID, SIGINT);
}

void SUBDBGSTOPGDB() {
    if (G_TDBG.ISRUNNING && G_TDBG.GDBPID > 0) kill(G_TDBG.GDBPID, SIGINT);
    SUBDBGCLOSEINFERIORTERMINAL();
    G_TDBG.ISRUNNING = false;
    G_TDBG.LINEBUF[0] = 0;
    G_TDBG.LINELEN = 0;
    if (G_TDBG.GDBWATCHID != 0) {
        g_source_remove(G_TDBG.GDBWATCHID);
        G_TDBG.GDBWATCHID = 0;
    }
    if (G_TDBG.GDBSTDINFD != -1) {
        write_all_quietly(G_TDBG.GDBSTDINFD, "-gdb-exit\n", 10);
        close(G_TDBG.GDBSTDINFD);
        G_TDBG.GDBSTDINFD = -1;
    }
    if (G_TDBG.GDBSTDOUTFD != -1) {
        close(G_TDBG.GDBSTDOUTFD);
        G_TDBG.GDBSTDOUTFD = -1;
    }
    if (G_TDBG.GDBPID > 0) {
        kill(G_TDBG.GDBPID, SIGTERM);
        reap_child(G_TDBG.GDBPID);
        G_TDBG.GDBPID = -1;
    }
}

// Returns false when the watch was replaced or removed while a line was handled.
static bool feed_bytes(const char* bytes, size_t count, uint32_t watch) {
    for (size_t i = 0; i < count; ++i) {
        char b = bytes[i];
        if (G_TDBG.LINELEN <= DBG_LINEBUF_SIZE - 2) {
            G_TDBG.LINEBUF[G_TDBG.LINELEN++] = b;
            G_TDBG.LINEBUF[G_TDBG.LINELEN] = 0;
        }
        if ((b == '\n' || b == '\r') && G_TDBG.LINELEN > 0) {
            std::string line(G_TDBG.LINEBUF);
            G_TDBG.LINEBUF[0] = 0;
            G_TDBG.LINELEN = 0;
            SUBDBGPROCESSINCOMINGLINE(line);
            if (G_TDBG.GDBWATCHID != watch) return false;
        }
    }
    return true;
}

void SUBDBGFEEDGDBOUTPUT(const char* bytes, size_t count) { feed_bytes(bytes, count, G_TDBG.GDBWATCHID); }

// Polls a GDB whose output has ended until it can be reaped. It stops as soon as the record no
// longer names that pid: whoever changed GDBPID has reaped the process or handed it on.
static gboolean FNIDLEDBGREAPENDEDGDB(gpointer data) {
    const pid_t pid = (pid_t)GPOINTER_TO_INT(data);
    if (G_TDBG.GDBPID != pid) return FALSE;
    int status = 0;
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == 0) return TRUE;
    G_TDBG.GDBPID = -1;
    return FALSE;
}

// GDB closed its output (it exited or crashed): the watch goes, and the process is reaped once it
// has ended so that it does not stay a zombie until the session is stopped.
static gboolean gdb_output_ended(uint32_t watch) {
    if (G_TDBG.GDBWATCHID == watch) {
        G_TDBG.GDBWATCHID = 0;
        if (G_TDBG.GDBPID > 0) g_timeout_add(50, FNIDLEDBGREAPENDEDGDB, GINT_TO_POINTER(G_TDBG.GDBPID));
    }
    return FALSE;
}

gboolean CBDBGONGDBOUTPUT(GIOChannel* channel, GIOCondition condition, gpointer) {
    const uint32_t watch = G_TDBG.GDBWATCHID;
    if (condition & G_IO_IN) {
        int fd = g_io_channel_unix_get_fd(channel);
        char chunk[4096];
        for (;;) {
            ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (got <= 0) return gdb_output_ended(watch);
            // A handler may have stopped GDB (and closed this descriptor) meanwhile.
            if (!feed_bytes(chunk, (size_t)got, watch)) return FALSE;
        }
    }
    if (condition & (G_IO_ERR | G_IO_HUP | G_IO_NVAL)) return gdb_output_ended(watch);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The program's terminal.

// True while pid is a live process whose controlling terminal is the tty handed over with it.
static bool term_shell_is_ours(pid_t pid) {
    if (pid <= 1 || pid == getpid() || G_TDBG.TERMTTY.empty()) return false;
    struct stat st;
    if (stat(G_TDBG.TERMTTY.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return false;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char* close_paren = strrchr(buf, ')');
    if (!close_paren) return false;
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0, tty_nr = 0;
    if (sscanf(close_paren + 1, " %c %ld %ld %ld %ld", &state, &ppid, &pgrp, &session, &tty_nr) != 5) return false;
    if (state == 'Z' || state == 'X') return false;
    unsigned long t = (unsigned long)tty_nr;
    unsigned int tty_major = (unsigned int)((t >> 8) & 0xfff);
    unsigned int tty_minor = (unsigned int)((t & 0xff) | ((t >> 12) & 0xfff00));
    return tty_major == major(st.st_rdev) && tty_minor == minor(st.st_rdev);
}

bool FNDBGREUSEINFERIORTERMINAL() {
    // A terminal the user closed (or a pid now used by another process) is replaced, never signalled.
    if (G_TDBG.TERMSHELLPID <= 0 || !term_shell_is_ours(G_TDBG.TERMSHELLPID)) return false;
    kill(G_TDBG.TERMSHELLPID, SIGUSR1);
    return true;
}

static std::string read_first_line(const std::string& path, bool* opened) {
    *opened = false;
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return "";
    *opened = true;
    char buf[512];
    std::string line;
    if (fgets(buf, sizeof buf, f)) line = buf;
    fclose(f);
    return FNTRIMWHITE(line);
}

struct TDBGTERMCHOICE {
    std::string PATH;
    std::string KIND;
};

static TDBGTERMCHOICE choose_terminal() {
    TDBGTERMCHOICE c;
    std::string setting = FNTRIMWHITE(G_TDBG.TERMINAL);
    if (!setting.empty() && FNASCIILOWER(setting) != "auto") {
        if (gchar* found = g_find_program_in_path(setting.c_str())) {
            c.PATH = found;
            g_free(found);
            c.KIND = FNASCIILOWER(FNEXTRACTFILENAME(FNNORMALIZESLASHES(c.PATH)));
        }
        return c;
    }
    static const char* known[] = {"gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal", "tilix",
                                  "kitty",          "alacritty", "uxterm",       "xterm"};
    for (const char* k : known) {
        if (gchar* found = g_find_program_in_path(k)) {
            c.PATH = found;
            g_free(found);
            c.KIND = k;
            break;
        }
    }
    return c;
}

static std::vector<std::string> terminal_argv(const TDBGTERMCHOICE& c, const std::string& title, const std::string& script) {
    const std::string& k = c.KIND;
    if (k == "gnome-terminal" || k == "tilix" || k == "kgx") return {c.PATH, "--title=" + title, "--", "sh", "-c", script};
    if (k == "konsole") return {c.PATH, "-p", "tabtitle=" + title, "-e", "sh", "-c", script};
    if (k == "xfce4-terminal" || k == "mate-terminal") return {c.PATH, "--title=" + title, "-x", "sh", "-c", script};
    if (k == "alacritty") return {c.PATH, "-t", title, "-e", "sh", "-c", script};
    if (k == "kitty") return {c.PATH, "--title", title, "sh", "-c", script};
    return {c.PATH, "-T", title, "-e", script};
}

// Without a terminal the program must not inherit GDB's command pipe as its input.
static void bind_program_to_null_device() { SUBDBGSENDCOMMAND("-inferior-tty-set /dev/null"); }

static void report_no_tty(const std::string& kind) {
    SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_WARN_TERM_TTY_FAIL",
                                         "[Warning] Failed to get TTY from '%1'. Target output redirected to Debug log.",
                                         kind) +
                              "\n");
    bind_program_to_null_device();
}

// Forks and executes the emulator; the child's pid, or -1.
static int32_t start_terminal(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        SUBCHILDPREPAREFOREXEC();
        execv(argv[0], argv.data());
        _exit(1);
    }
    return pid > 0 ? (int32_t)pid : -1;
}

// The tty name the terminal's shell writes, waited for up to 3 seconds.
static std::string wait_for_tty(const std::string& tty_file) {
    std::string tty;
    bool opened = false;
    for (int i = 0; i < 60 && tty.empty(); ++i) {
        g_usleep(50 * 1000);
        tty = read_first_line(tty_file, &opened);
    }
    return tty;
}

void SUBDBGSETUPINFERIORTERMINAL() {
    SUBDBGCLOSEINFERIORTERMINAL();
    TDBGTERMCHOICE term = choose_terminal();
    if (term.PATH.empty()) {
        std::string shown = FNTRIMBLANKS(G_TDBG.TERMINAL);
        if (shown.empty()) shown = "auto";
        SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_WARN_TERM_NOT_FOUND",
                                             "[Warning] Terminal '%1' not found. Target output redirected to Debug log.",
                                             shown) +
                                  "\n");
        bind_program_to_null_device();
        return;
    }
    gchar* dir_c = g_dir_make_tmp("zunvar-dbg-XXXXXX", nullptr);
    if (!dir_c) {
        report_no_tty(term.KIND);
        return;
    }
    std::string dir = dir_c;
    g_free(dir_c);
    std::string id = std::to_string((long)getpid());
    std::string tty_file = dir + "/fb_gdb_tty_" + id + ".txt";
    std::string pid_file = dir + "/fb_gdb_tpid_" + id + ".txt";
    std::string title = FNLANGSTR("DBG_TERM_TITLE", "Target Program Output");
    std::string script = "echo $$ > " + FNQUOTEPOSIXSHELLARG(pid_file) + "; tty > " + FNQUOTEPOSIXSHELLARG(tty_file) +
                         "; trap 'clear' USR1; while true; do sleep 3600 & wait $!; done";
    G_TDBG.TERMPID = start_terminal(terminal_argv(term, title, script));
    std::string tty = G_TDBG.TERMPID > 0 ? wait_for_tty(tty_file) : "";
    bool opened = false;
    std::string pid_text = read_first_line(pid_file, &opened);
    if (opened) G_TDBG.TERMSHELLPID = (int32_t)strtol(pid_text.c_str(), nullptr, 10);
    remove(tty_file.c_str());
    remove(pid_file.c_str());
    rmdir(dir.c_str());

    if (tty.empty()) {
        report_no_tty(term.KIND);
        return;
    }
    G_TDBG.TERMTTY = tty;
    SUBDBGSENDCOMMAND("-inferior-tty-set " + tty);
}

void SUBDBGCLOSEINFERIORTERMINAL() {
    if (G_TDBG.TERMSHELLPID > 0) {
        if (term_shell_is_ours(G_TDBG.TERMSHELLPID)) kill(G_TDBG.TERMSHELLPID, SIGTERM);
        G_TDBG.TERMSHELLPID = -1;
    }
    if (G_TDBG.TERMPID > 0) {
        kill(G_TDBG.TERMPID, SIGTERM);
        reap_child(G_TDBG.TERMPID);
        G_TDBG.TERMPID = -1;
    }
    G_TDBG.TERMTTY.clear();
}

