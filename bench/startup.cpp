// Start-up of the real zunvar with no file and a fresh HOME, from exec to its main window being mapped,
// beside Geany and SciTE started the same way in the same run (each skipped, and said so, when it is not
// installed). Runs are interleaved; medians. Besides the wall time, the CPU the process had used by then.
// Needs a display (run under xvfb-run).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <glib.h>

#include "process_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TPEER {
    const char* NAME;
    std::vector<std::string> ARGS;
    std::vector<double> WALL, CPU;
};

std::string temp_dir() {
    gchar* d = g_dir_make_tmp("zunvar-bench-start-XXXXXX", nullptr);
    std::string s = d ? d : "";
    g_free(d);
    return s;
}

void remove_tree(const std::string& dir) {
    const gchar* argv[] = {"rm", "-rf", "--", dir.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
}

long window_pid(Display* dpy, Window w) {
    Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False), type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1 && format == 32)
        pid = (long)*(unsigned long*)data;
    if (data) XFree(data);
    return pid;
}

// Starts the peer with a HOME of its own and waits for a top-level window of its process to be mapped.
bool measure(Display* dpy, TPEER& peer) {
    std::string home = temp_dir();
    gchar** env = g_environ_setenv(g_get_environ(), "HOME", home.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", (home + "/.config").c_str(), TRUE);
    std::vector<gchar*> argv;
    for (const auto& a : peer.ARGS) argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    XSync(dpy, True);  // drop what earlier runs left
    GPid pid = 0;
    auto t0 = Clock::now();
    bool started = g_spawn_async(home.c_str(), argv.data(), env,
                                 (GSpawnFlags)(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_LEAVE_DESCRIPTORS_OPEN),
                                 nullptr, nullptr, &pid, nullptr);
    g_strfreev(env);
    double wall = -1, cpu = -1;
    auto end = t0 + std::chrono::seconds(30);
    while (started && wall < 0 && Clock::now() < end) {
        if (!XPending(dpy)) {
            g_usleep(200);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != MapNotify || ev.xmap.override_redirect || window_pid(dpy, ev.xmap.window) != (long)pid)
            continue;
        wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        cpu = BenchProcessCpuMs(pid);
    }
    if (started) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        g_spawn_close_pid(pid);
    }
    remove_tree(home);
    if (wall < 0) {
        fprintf(stderr, "bench_startup: %s showed no window\n", peer.NAME);
        return false;
    }
    peer.WALL.push_back(wall);
    peer.CPU.push_back(cpu);
    return true;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool installed(const char* path) { return g_file_test(path, G_FILE_TEST_IS_EXECUTABLE); }

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // Further arguments name other builds of zunvar to start beside it (say, before and after a change).
    std::vector<std::string> binaries;
    for (int i = 2; i < argc; ++i) {  // each start runs in its own HOME: a relative path would miss
        gchar* abs = g_canonicalize_filename(argv[i], nullptr);
        binaries.push_back(abs);
        g_free(abs);
    }
    if (binaries.empty()) binaries.push_back(ZUNVAR_BINARY);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "bench_startup: no display\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    std::vector<TPEER> peers;
    std::vector<std::string> labels;
    for (size_t i = 0; i < binaries.size(); ++i) labels.push_back(i == 0 ? "zunvar" : "zunvar#" + std::to_string(i + 1));
    for (size_t i = 0; i < binaries.size(); ++i) peers.push_back({labels[i].c_str(), {binaries[i]}, {}, {}});
    size_t builds = peers.size();
    struct TCANDIDATE {
        const char *NAME, *PATH, *EXTRA;
    };
    const TCANDIDATE candidates[] = {{"Geany", "/usr/bin/geany", "--new-instance"}, {"SciTE", "/usr/bin/scite", ""}};
    for (const TCANDIDATE& c : candidates) {
        if (!installed(c.PATH)) {
            printf("%s is not installed (%s): skipped\n", c.NAME, c.PATH);
            continue;
        }
        peers.push_back({c.NAME, {c.PATH}, {}, {}});
        if (*c.EXTRA) peers.back().ARGS.push_back(c.EXTRA);
    }
    // A first start of each fills the page cache, as for anyone who has started it before. The first GTK
    // program on a display also probes GL and leaves the result on the root window ("GDK_VISUALS"), so
    // later ones skip the probe as in any desktop session; this connection keeps the server from resetting.
    for (TPEER& p : peers) {
        TPEER warm = {p.NAME, p.ARGS, {}, {}};
        measure(dpy, warm);
    }
    bool ok = true;
    for (int r = 0; r < runs; ++r)
        for (TPEER& p : peers) ok = measure(dpy, p) && ok;
    XCloseDisplay(dpy);

    printf("exec to window mapped, no file, fresh HOME; median of %d interleaved runs\n", runs);
    printf("%-8s %10s %10s\n", "", "wall", "CPU");
    for (size_t i = 0; i < peers.size(); ++i)
        printf("%-8s %7.1f ms %7.1f ms%s%s\n", peers[i].NAME, median(peers[i].WALL), median(peers[i].CPU),
               i < builds && builds > 1 ? "   " : "", i < builds && builds > 1 ? binaries[i].c_str() : "");
    for (size_t b = 0; b < builds; ++b)
        for (size_t i = builds; i < peers.size(); ++i)
            printf("%-8s ratio to %-6s wall %.2fx   CPU %.2fx\n", peers[b].NAME, peers[i].NAME,
                   median(peers[b].WALL) / median(peers[i].WALL), median(peers[b].CPU) / median(peers[i].CPU));
    return ok ? 0 : 1;
}
