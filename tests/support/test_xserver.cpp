// One private Xvfb per test process: its keyboard, focus and clipboard belong to that process.
#include "support/test_support.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/test_process.h"

static pid_t g_xpid = -1;
// Held to the end: with -terminate the server ends itself once its last client is gone, so a
// test process that crashes or is killed leaves no server behind.
static Display* g_hold = nullptr;

static bool reap_within(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (waitpid(g_xpid, nullptr, WNOHANG) == g_xpid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

int TestXServerPid() { return g_xpid; }

void TestStopXServer() {
    if (g_hold) XCloseDisplay(g_hold);
    g_hold = nullptr;
    if (g_xpid <= 0) return;
    // A SIGTERM that lands just before the server starts waiting is only acted on at its next
    // wake-up (the screen saver timer, minutes away): repeat it until the server is gone.
    for (int i = 0; i < 100; ++i) {
        kill(g_xpid, SIGTERM);
        if (reap_within(std::chrono::milliseconds(50))) {
            g_xpid = -1;
            return;
        }
    }
    kill(g_xpid, SIGKILL);
    waitpid(g_xpid, nullptr, 0);
    g_xpid = -1;
}

// Reads the display number that Xvfb writes once it accepts clients.
static std::string read_display_number(int fd) {
    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) < 0) return "";
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) return "";
        if (c == '\n') return number;
        number += c;
    }
    return "";
}

std::string TestStartXServer(const std::string& log_path, const char* screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // the test process died without stopping it
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        if (fds[1] == 3) fcntl(3, F_SETFD, 0);
        else dup2(fds[1], 3);
        // GLX is left out: it loads the GL drivers and triples the start-up time.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-extension",
               "GLX", "-terminate", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (log >= 0) close(log);
    if (pid < 0) {
        close(fds[0]);
        return "";
    }
    g_xpid = pid;
    std::string number = read_display_number(fds[0]);
    close(fds[0]);
    std::string display = ":" + number;
    if (!number.empty()) g_hold = XOpenDisplay(display.c_str());
    if (!g_hold) {
        TestStopXServer();
        if (FILE* f = fopen(log_path.c_str(), "r")) {
            char buf[4096];
            size_t n = fread(buf, 1, sizeof buf, f);
            fwrite(buf, 1, n, stderr);
            fclose(f);
        }
        return "";
    }
    return display;
}
