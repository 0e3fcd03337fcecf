// The GDB process and its pipes, the program's terminal, and reaping the children they leave.
// Nothing here waits on a child: writes are queued, ends and hand-overs are polled from timeouts.
#include "debugger/dbg_process.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include <glib-unix.h>
#endif

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_lowlevel.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

#ifndef _WIN32  // POSIX pipes and children; Windows: glue_debug.cpp
// A GDB has this long to end by itself after -gdb-exit, and any child this long after SIGTERM.
constexpr gint64 GDB_EXIT_GRACE_US = 1500 * 1000;
constexpr gint64 TERM_GRACE_US = 1000 * 1000;
constexpr gint64 TERMINAL_TERM_GRACE_US = 2 * G_USEC_PER_SEC;
// At shut-down the waits are shorter: the program ends promptly even with a GDB that hangs.
constexpr gint64 SHUTDOWN_EXIT_GRACE_US = 1000 * 1000;
constexpr gint64 SHUTDOWN_TERM_GRACE_US = 500 * 1000;
constexpr gint64 SHUTDOWN_GIVE_UP_US = 1000 * 1000;
constexpr guint REAP_POLL_MS = 20;
constexpr guint TTY_POLL_MS = 50;
constexpr gint64 TTY_WAIT_US = 3 * G_USEC_PER_SEC;
constexpr int WRITE_IOV_MAX = 64;

static void close_fd(int& fd) {
    if (fd < 0) return;
    close(fd);
    fd = -1;
}

// One write of as much as the pipe takes now. A reader that went away gives -1 with errno EPIPE,
// never SIGPIPE: the signal is blocked around the write and one that this write raised is taken back.
static ssize_t write_quietly(int fd, const struct iovec* iov, int count) {
    sigset_t pipe_set, old_mask, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    ssize_t w;
    do {
        w = writev(fd, iov, count);
    } while (w < 0 && errno == EINTR);
    const int err = errno;
    if (w < 0 && err == EPIPE && !was_pending) {
        struct timespec zero = {0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = err;
    return w;
}

// Writes what the pipe takes of text now and drops that part; false once the reader is gone.
static bool write_text_now(int fd, std::string& text) {
    while (!text.empty()) {
        struct iovec iov = {text.data(), text.size()};
        ssize_t w = write_quietly(fd, &iov, 1);
        if (w < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        text.erase(0, (size_t)w);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reaping. Each child is waited for by its own pid, never with a blocking wait on the GUI thread.

struct TDBGREAPWAIT {
    pid_t PID{-1};
    // GDB's command pipe, open until UNSENT (the end of a begun command and -gdb-exit) is written.
    int INFD{-1};
    std::string UNSENT;
    // GDB's output, read and dropped so that its last writes succeed.
    int OUTFD{-1};
    gint64 TERMAT{0};
    gint64 KILLAT{0};
    bool TERMSENT{false};
    bool KILLSENT{false};
};

static std::vector<TDBGREAPWAIT> g_reaps;
static guint g_reap_poll = 0;

static void drain_output(int& fd) {
    char chunk[4096];
    for (int i = 0; i < 64 && fd >= 0; ++i) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        close_fd(fd);
    }
}

// One step of a child's end: feed and drain its pipes, reap it, or signal it once its time is up.
// True once it has been reaped.
static bool reap_step(TDBGREAPWAIT& r, gint64 now) {
    if (r.INFD >= 0 && (!write_text_now(r.INFD, r.UNSENT) || r.UNSENT.empty() || r.TERMSENT)) close_fd(r.INFD);
    drain_output(r.OUTFD);
    int status = 0;
    pid_t w;
    do {
        w = waitpid(r.PID, &status, WNOHANG);
    } while (w < 0 && errno == EINTR);
    if (w != 0) {
        close_fd(r.INFD);
        close_fd(r.OUTFD);
        return true;
    }
    // Still our unreaped child, so the pid cannot belong to anyone else.
    if (!r.TERMSENT && now >= r.TERMAT) {
        kill(r.PID, SIGTERM);
        r.TERMSENT = true;
    }
    if (!r.KILLSENT && now >= r.KILLAT) {
        kill(r.PID, SIGKILL);
        r.KILLSENT = true;
    }
    return false;
}

static void reap_steps(gint64 now) {
    for (size_t i = 0; i < g_reaps.size();) {
        if (reap_step(g_reaps[i], now))
            g_reaps.erase(g_reaps.begin() + (ptrdiff_t)i);
        else
            ++i;
    }
}

static gboolean FNIDLEDBGREAPCHILDREN(gpointer) {
    reap_steps(g_get_monotonic_time());
    if (!g_reaps.empty()) return TRUE;
    g_reap_poll = 0;
    return FALSE;
}

// Reaped at once when it has ended, else from a short poll, so no zombie stays behind.
static void reap_child(TDBGREAPWAIT r) {
    if (r.PID <= 0) {
        close_fd(r.INFD);
        close_fd(r.OUTFD);
        return;
    }
    if (reap_step(r, g_get_monotonic_time())) return;
    g_reaps.push_back(std::move(r));
    if (g_reap_poll == 0) g_reap_poll = g_timeout_add(REAP_POLL_MS, FNIDLEDBGREAPCHILDREN, nullptr);
}

// A child that has been sent SIGTERM already: SIGKILL follows when it outlives its time.
static void reap_terminated_child(pid_t pid, gint64 grace_us) {
    TDBGREAPWAIT r;
    r.PID = pid;
    r.TERMSENT = true;
    r.KILLAT = g_get_monotonic_time() + grace_us;
    reap_child(std::move(r));
}

void SUBDBGFINISHCHILDREN() {
    gint64 now = g_get_monotonic_time();
    for (TDBGREAPWAIT& r : g_reaps) {
        if (!r.TERMSENT) r.TERMAT = std::min(r.TERMAT, now + SHUTDOWN_EXIT_GRACE_US);
        r.KILLAT = std::min(r.KILLAT, std::max(r.TERMAT, now) + SHUTDOWN_TERM_GRACE_US);
    }
    // The program is ending: this bounded wait is what lets each child be reaped by its pid.
    for (;;) {
        now = g_get_monotonic_time();
        reap_steps(now);
        bool waiting = false;
        for (const TDBGREAPWAIT& r : g_reaps) waiting = waiting || !r.KILLSENT || now < r.KILLAT + SHUTDOWN_GIVE_UP_US;
        if (!waiting) break;
        g_usleep(5 * 1000);
    }
}

// GDB closed its output (it exited or crashed): the process is reaped once it has ended, so that
// it does not stay a zombie until the session is stopped. The poll stops as soon as the record no
// longer names that pid: whoever changed GDBPID has reaped the process or handed it on.
static gboolean FNIDLEDBGREAPENDEDGDB(gpointer data) {
    const pid_t pid = (pid_t)GPOINTER_TO_INT(data);
    if (G_TDBG.GDBPID != pid) return FALSE;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) return TRUE;
    G_TDBG.GDBPID = -1;
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Commands to GDB. They are queued and written as far as the pipe takes them; a watch on the pipe
// writes the rest when it is writable, so a GDB that does not read never blocks the main loop.

struct TDBGCOMMANDQUEUE {
    // Oldest first; HEADSENT bytes of the first one are written.
    std::deque<std::string> LINES;
    size_t HEADSENT{0};
    guint WATCH{0};
};

static TDBGCOMMANDQUEUE g_queue;

// False once GDB's end of the pipe is gone.
static bool flush_queue(int fd) {
    while (!g_queue.LINES.empty()) {
        struct iovec iov[WRITE_IOV_MAX];
        int n = 0;
        for (auto it = g_queue.LINES.begin(); it != g_queue.LINES.end() && n < WRITE_IOV_MAX; ++it, ++n) {
            const size_t skip = n == 0 ? g_queue.HEADSENT : 0;
            iov[n].iov_base = it->data() + skip;
            iov[n].iov_len = it->size() - skip;
        }
        ssize_t w = write_quietly(fd, iov, n);
        if (w < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        for (size_t left = (size_t)w; left > 0;) {
            const size_t head = g_queue.LINES.front().size() - g_queue.HEADSENT;
            if (left < head) {
                g_queue.HEADSENT += left;
                break;
            }
            left -= head;
            g_queue.LINES.pop_front();
            g_queue.HEADSENT = 0;
        }
    }
    return true;
}

// Empties the queue. Returns the unwritten end of a command GDB has begun to read, so that what
// follows on the pipe still starts a line of its own.
static std::string drop_queue() {
    std::string rest;
    if (!g_queue.LINES.empty() && g_queue.HEADSENT > 0) rest = g_queue.LINES.front().substr(g_queue.HEADSENT);
    g_queue.LINES.clear();
    g_queue.HEADSENT = 0;
    if (g_queue.WATCH != 0) {
        g_source_remove(g_queue.WATCH);
        g_queue.WATCH = 0;
    }
    return rest;
}

// GDB no longer takes commands: the queue ends with a Log line and the pipe is closed.
static void end_queue_of_gone_gdb() {
    const size_t unsent = g_queue.LINES.size();
    drop_queue();
    int fd = G_TDBG.GDBSTDINFD;
    close_fd(fd);
    G_TDBG.GDBSTDINFD = -1;
    std::string m = FNLANGFMT1("DBG_ERR_GDB_NOT_READING", "GDB no longer reads commands: %1 command(s) not sent.",
                               std::to_string(unsent));
    SUBLOGOUTPUT(m);
    SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_LOG_ERROR_PREFIX", "[Error] %1", m) + "\n");
}

static gboolean CBDBGONGDBINPUTWRITABLE(gint fd, GIOCondition, gpointer) {
    const bool alive = flush_queue(fd);
    if (alive && !g_queue.LINES.empty()) return TRUE;
    g_queue.WATCH = 0;
    if (!alive) end_queue_of_gone_gdb();
    return FALSE;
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
    g_queue.LINES.push_back(command + "\n");
    // With a watch waiting, the command goes after those queued before it.
    if (g_queue.WATCH != 0) return;
    if (!flush_queue(G_TDBG.GDBSTDINFD)) {
        end_queue_of_gone_gdb();
        return;
    }
    if (!g_queue.LINES.empty())
        g_queue.WATCH = g_unix_fd_add(G_TDBG.GDBSTDINFD, G_IO_OUT, CBDBGONGDBINPUTWRITABLE, nullptr);
}

void SUBDBGSENDCOMMAND(const char* command) {
    if (command) SUBDBGSENDCOMMAND(std::string(command));
}
#endif

// ---------------------------------------------------------------------------------------------
// The GDB process.

// Set from our own interrupt until the stop it brings.
static bool g_interrupt_sent = false;

void SUBDBGNOTEOWNINTERRUPT() { g_interrupt_sent = true; }

bool FNDBGTAKEOWNINTERRUPT() {
    bool sent = g_interrupt_sent;
    g_interrupt_sent = false;
    return sent;
}

void SUBDBGREPORTGDBLAUNCHFAILURE(const std::string& path) {
    std::string m = FNLANGFMT1("DBG_ERR_GDB_LAUNCH", "Failed to start GDB: '%1'. Check IDE Preferences -> Debugger -> GDB Path.",
                               path);
    SUBLOGOUTPUT(m);
    SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_LOG_ERROR_PREFIX", "[Error] %1", m) + "\n");
    SUBDBGSETSTATUSMARKUP(FNLANGFMT1("DBG_STATUS_GDB_ERROR", "GDB Error: %1", FNDBGESCAPEPANGOMARKUP(m)));
    SUBDBGSHOWSTARTFAILURE(m);
}

#ifndef _WIN32
bool FNDBGSTARTGDB() {
    // Requests owed by an earlier GDB are never answered.
    SUBDBGDROPOWEDINSPECTANSWERS();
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
    drop_queue();
    G_TDBG.GDBPID = pid;
    G_TDBG.GDBSTDINFD = to_gdb[1];
    G_TDBG.GDBSTDOUTFD = from_gdb[0];
    G_TDBG.LINELEN = 0;
    G_TDBG.LINEBUF[0] = 0;
    // Only our ends: GDB's own ends are separate open files and stay blocking for it.
    fcntl(to_gdb[1], F_SETFL, fcntl(to_gdb[1], F_GETFL) | O_NONBLOCK);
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

void SUBDBGINTERRUPTTARGET() {
    if (G_TDBG.GDBPID <= 0) return;
    SUBDBGNOTEOWNINTERRUPT();
    kill(G_TDBG.GDBPID, SIGINT);
}

void SUBDBGSTOPGDB() {
    SUBDBGDROPOWEDINSPECTANSWERS();
    if (G_TDBG.ISRUNNING && G_TDBG.GDBPID > 0) kill(G_TDBG.GDBPID, SIGINT);
    SUBDBGCLOSEINFERIORTERMINAL();
    G_TDBG.ISRUNNING = false;
    G_TDBG.LINEBUF[0] = 0;
    G_TDBG.LINELEN = 0;
    if (G_TDBG.GDBWATCHID != 0) {
        g_source_remove(G_TDBG.GDBWATCHID);
        G_TDBG.GDBWATCHID = 0;
    }
    // Commands still queued belong to the session that ends; GDB gets -gdb-exit and time to act on it.
    TDBGREAPWAIT r;
    r.UNSENT = drop_queue() + "-gdb-exit\n";
    r.INFD = G_TDBG.GDBSTDINFD;
    r.OUTFD = G_TDBG.GDBSTDOUTFD;
    r.PID = G_TDBG.GDBPID;
    r.TERMAT = g_get_monotonic_time() + GDB_EXIT_GRACE_US;
    r.KILLAT = r.TERMAT + TERM_GRACE_US;
    G_TDBG.GDBSTDINFD = -1;
    G_TDBG.GDBSTDOUTFD = -1;
    G_TDBG.GDBPID = -1;
    reap_child(std::move(r));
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

// A terminal that has not handed over its tty yet: its shell writes its pid and tty name into two
// files of a private folder, polled from a timeout until they are there or the time is up.
struct TDBGTERMWAIT {
    guint POLL{0};
    gint64 DEADLINE{0};
    std::string KIND;
    std::string DIR;
    std::string TTYFILE;
    std::string PIDFILE;
    void (*THEN)(){nullptr};
};

static TDBGTERMWAIT g_term_wait;

bool FNDBGTERMINALPENDING() { return g_term_wait.POLL != 0; }

static void remove_handover_files(const TDBGTERMWAIT& w) {
    if (w.DIR.empty()) return;
    remove(w.TTYFILE.c_str());
    remove(w.PIDFILE.c_str());
    rmdir(w.DIR.c_str());
}

static void cancel_terminal_wait() {
    if (g_term_wait.POLL != 0) g_source_remove(g_term_wait.POLL);
    remove_handover_files(g_term_wait);
    g_term_wait = TDBGTERMWAIT();
}

// The hand-over ended with tty (empty: none came): GDB is pointed at it, then the start goes on.
static void finish_terminal_wait(const std::string& tty) {
    TDBGTERMWAIT w = g_term_wait;
    g_term_wait = TDBGTERMWAIT();
    bool opened = false;
    std::string pid_text = w.DIR.empty() ? "" : read_first_line(w.PIDFILE, &opened);
    if (opened) G_TDBG.TERMSHELLPID = (int32_t)strtol(pid_text.c_str(), nullptr, 10);
    remove_handover_files(w);
    if (tty.empty()) {
        report_no_tty(w.KIND);
    } else {
        G_TDBG.TERMTTY = tty;
        SUBDBGSENDCOMMAND("-inferior-tty-set " + tty);
    }
    if (w.THEN) w.THEN();
}

static gboolean FNIDLEDBGPOLLTERMINALTTY(gpointer) {
    bool opened = false;
    std::string tty = read_first_line(g_term_wait.TTYFILE, &opened);
    if (tty.empty() && g_get_monotonic_time() < g_term_wait.DEADLINE) return TRUE;
    g_term_wait.POLL = 0;
    finish_terminal_wait(tty);
    return FALSE;
}

void SUBDBGSTARTINFERIORTERMINAL(void (*then)()) {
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
        if (then) then();
        return;
    }
    g_term_wait.KIND = term.KIND;
    g_term_wait.THEN = then;
    gchar* dir_c = g_dir_make_tmp("zunvar-dbg-XXXXXX", nullptr);
    if (!dir_c) {
        finish_terminal_wait("");
        return;
    }
    g_term_wait.DIR = dir_c;
    g_free(dir_c);
    std::string id = std::to_string((long)getpid());
    g_term_wait.TTYFILE = g_term_wait.DIR + "/fb_gdb_tty_" + id + ".txt";
    g_term_wait.PIDFILE = g_term_wait.DIR + "/fb_gdb_tpid_" + id + ".txt";
    std::string title = FNLANGSTR("DBG_TERM_TITLE", "Target Program Output");
    std::string script = "echo $$ > " + FNQUOTEPOSIXSHELLARG(g_term_wait.PIDFILE) + "; tty > " +
                         FNQUOTEPOSIXSHELLARG(g_term_wait.TTYFILE) +
                         "; trap 'clear' USR1; while true; do sleep 3600 & wait $!; done";
    G_TDBG.TERMPID = start_terminal(terminal_argv(term, title, script));
    if (G_TDBG.TERMPID <= 0) {
        finish_terminal_wait("");
        return;
    }
    g_term_wait.DEADLINE = g_get_monotonic_time() + TTY_WAIT_US;
    g_term_wait.POLL = g_timeout_add(TTY_POLL_MS, FNIDLEDBGPOLLTERMINALTTY, nullptr);
}

void SUBDBGSETUPINFERIORTERMINAL() { SUBDBGSTARTINFERIORTERMINAL(nullptr); }

void SUBDBGCLOSEINFERIORTERMINAL() {
    cancel_terminal_wait();
    if (G_TDBG.TERMSHELLPID > 0) {
        if (term_shell_is_ours(G_TDBG.TERMSHELLPID)) kill(G_TDBG.TERMSHELLPID, SIGTERM);
        G_TDBG.TERMSHELLPID = -1;
    }
    if (G_TDBG.TERMPID > 0) {
        kill(G_TDBG.TERMPID, SIGTERM);
        reap_terminated_child(G_TDBG.TERMPID, TERMINAL_TERM_GRACE_US);
        G_TDBG.TERMPID = -1;
    }
    G_TDBG.TERMTTY.clear();
}
#else  // the GDB transport of the Windows layer

bool FNDBGTERMINALPENDING() { return false; }
// Each run asks GDB for a console of the program's own.
bool FNDBGREUSEINFERIORTERMINAL() { return false; }
void SUBDBGSTARTINFERIORTERMINAL(void (*then)()) {
    SUBDBGSETUPINFERIORTERMINAL();
    if (then) then();
}
void SUBDBGFINISHCHILDREN() { SUBWINGDBSHUTDOWN(); }
#endif
