// Resident memory of the real zunvar after start-up, with no file and with a generated 130,000-line
// FreeBASIC program open, against a bare Scintilla window (bench_memory_rss_peer) on the same file in
// the same run; SciTE too when it is installed. With the program open, keys are then typed into each
// window through XTEST, each followed by the same quiet time, for the CPU each process spends per key:
// ten with the pointer resting over the text, then ten with it outside the window.
// Needs a display (run under xvfb-run).

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "lexparse_common.h"
#include "process_cpu.h"

// After the generator: X11 defines names it uses.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A field of the process's status in KiB (field as "VmRSS:"), -1 when the process is gone.
long status_kib(GPid pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, field.size(), field) == 0) return std::atol(line.c_str() + field.size());
    return -1;
}

long rss_kib(GPid pid) { return status_kib(pid, "VmRSS:"); }

// Settled resident memory in KiB, and the anonymous part of it: the rest, pages of the program
// and its libraries, varies from run to run with what the system holds in its page cache.
struct TRSS {
    long RSS = -1;
    long ANON = -1;
    double CPUPERKEY = -1;      // ms, with a file open: the first keys, the pointer over the text
    double CPUPERKEYAWAY = -1;  // the keys after them, the pointer outside the window
};

// Samples until the figure has stayed within 256 KiB for three seconds (or a minute has passed).
long settled_rss_kib(GPid pid) {
    std::vector<long> last;
    auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        long v = rss_kib(pid);
        if (v < 0) return -1;
        last.push_back(v);
        if (last.size() > 15) last.erase(last.begin());
        if (last.size() == 15 && *std::max_element(last.begin(), last.end()) -
                                         *std::min_element(last.begin(), last.end()) < 256)
            return v;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return last.empty() ? -1 : last.back();
}

struct Child {
    GPid pid = 0;
    int out = -1;
};

Child spawn(const std::vector<std::string>& args, gchar** envp) {
    std::vector<gchar*> argv;
    for (const auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    Child c;
    GError* err = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &c.pid,
                                  nullptr, &c.out, nullptr, &err)) {
        fprintf(stderr, "memory_rss: cannot start %s: %s\n", args[0].c_str(), err->message);
        g_error_free(err);
        c.pid = 0;
    }
    return c;
}

void stop(Child& c) {
    if (c.pid <= 0) return;
    kill(c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
    g_spawn_close_pid(c.pid);
    if (c.out >= 0) close(c.out);
    c = Child();
}

// Waits for a line on the child's standard output (the peer prints "ready").
bool wait_stdout(const Child& c) {
    pollfd p = {c.out, POLLIN, 0};
    char buf[64];
    return poll(&p, 1, 60000) == 1 && read(c.out, buf, sizeof buf) > 0;
}

bool wait_file_holds(const std::string& path, const std::string& text) {
    auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        if (read_all(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void remove_tree(const std::string& dir) {
    const gchar* argv[] = {"rm", "-rf", "--", dir.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
}

std::string temp_dir() {
    gchar* d = g_dir_make_tmp("zunvar-bench-rss-XXXXXX", nullptr);
    std::string s = d ? d : "";
    g_free(d);
    return s;
}

// The viewable window of the process (GTK's leader window is never mapped).
Window window_of(Display* dpy, Window w, long pid) {
    Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False), type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    XWindowAttributes attr;
    if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1 && (long)*(unsigned long*)data == pid && XGetWindowAttributes(dpy, w, &attr) &&
        attr.map_state == IsViewable) {
        XFree(data);
        return w;
    }
    if (data) XFree(data);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count))
        for (unsigned int i = 0; i < count && !found; ++i) found = window_of(dpy, children[i], pid);
    if (children) XFree(children);
    return found;
}

// Where the pointer rests while the first keys are typed, from the window's top left corner: over
// the text in both programs' windows, as when a person has clicked into the text. Where it rests
// changes what a key costs, so it is the same for every program measured.
const int POINTER_X = 300, POINTER_Y = 300;

// CPU per key in ms of keys letters typed into the process's window quiet_ms apart, the pointer at
// x, y of the root window.
double type_keys(Display* dpy, GPid pid, int keys, int quiet_ms, int x, int y) {
    using FakeKeyFn = int (*)(Display*, unsigned int, int, unsigned long);
    using FakeMotionFn = int (*)(Display*, int, int, int, unsigned long);
    static void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    static auto fake = xtst ? (FakeKeyFn)dlsym(xtst, "XTestFakeKeyEvent") : nullptr;
    static auto motion = xtst ? (FakeMotionFn)dlsym(xtst, "XTestFakeMotionEvent") : nullptr;
    if (!fake || !motion) return -1;
    motion(dpy, DefaultScreen(dpy), x, y, 0);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
    KeyCode code = XKeysymToKeycode(dpy, XK_x);
    double cpu0 = BenchProcessCpuMs(pid);
    for (int i = 0; i < keys; ++i) {
        fake(dpy, code, True, 0);
        fake(dpy, code, False, 0);
        XSync(dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
    }
    return (BenchProcessCpuMs(pid) - cpu0) / keys;
}

// Types keys into the process's window with the pointer over the text, then as many with the
// pointer in the screen's far corner, outside the window; the CPU per key of each in r.
void cpu_per_key_ms(GPid pid, int keys, int quiet_ms, TRSS& r) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    Window w = window_of(dpy, DefaultRootWindow(dpy), (long)pid);
    if (w) {
        XRaiseWindow(dpy, w);
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), POINTER_X, POINTER_Y, &x, &y, &child);
        r.CPUPERKEY = type_keys(dpy, pid, keys, quiet_ms, x, y);
        Screen* screen = DefaultScreenOfDisplay(dpy);
        r.CPUPERKEYAWAY = type_keys(dpy, pid, keys, quiet_ms, WidthOfScreen(screen) - 1, HeightOfScreen(screen) - 1);
    }
    XCloseDisplay(dpy);
}

const int KEYS = 10, QUIET_MS = 700;

TRSS settled(GPid pid) {
    TRSS r;
    r.RSS = settled_rss_kib(pid);
    if (r.RSS >= 0) r.ANON = status_kib(pid, "RssAnon:");
    return r;
}

TRSS measure_zunvar(const std::string& binary, const std::string& file) {
    std::string home = temp_dir(), log = home + "/log.txt";
    gchar** env = g_environ_setenv(g_get_environ(), "HOME", home.c_str(), TRUE);
    env = g_environ_setenv(env, "ZUNVAR_LOG_MIRROR", log.c_str(), TRUE);
    std::vector<std::string> args = {binary};
    if (!file.empty()) args.push_back(file);
    Child c = spawn(args, env);
    g_strfreev(env);
    TRSS kib;
    if (c.pid > 0 && wait_file_holds(log, file.empty() ? "FreeBASIC IDE is ready." : "Opened file: ")) {
        kib = settled(c.pid);
        if (!file.empty()) cpu_per_key_ms(c.pid, KEYS, QUIET_MS, kib);
    }
    stop(c);
    remove_tree(home);
    return kib;
}

TRSS measure_peer(const std::vector<std::string>& args, bool announces, bool type = false) {
    std::string home = temp_dir();
    gchar** env = g_environ_setenv(g_get_environ(), "HOME", home.c_str(), TRUE);
    Child c = spawn(args, env);
    g_strfreev(env);
    TRSS kib;
    if (c.pid > 0 && (!announces || wait_stdout(c))) {
        kib = settled(c.pid);
        if (type) cpu_per_key_ms(c.pid, KEYS, QUIET_MS, kib);
    }
    stop(c);
    remove_tree(home);
    return kib;
}

// Each figure's own median of the measurements.
TRSS median(std::vector<TRSS> m) {
    TRSS r;
    auto mid = [&m](auto field) {
        std::vector<std::remove_reference_t<decltype(TRSS().*field)>> v;
        for (const TRSS& x : m) v.push_back(x.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    r.RSS = mid(&TRSS::RSS);
    r.ANON = mid(&TRSS::ANON);
    r.CPUPERKEY = mid(&TRSS::CPUPERKEY);
    r.CPUPERKEYAWAY = mid(&TRSS::CPUPERKEYAWAY);
    return r;
}

// The median of runs measurements: a background parse caught half-way makes single figures jumpy.
template <typename F>
TRSS median_of(int runs, F measure) {
    std::vector<TRSS> m;
    for (int i = 0; i < runs; ++i) m.push_back(measure());
    return median(m);
}

// The same for two programs measured in turn, so that a machine that gets slower or faster
// during the runs moves both figures alike.
template <typename F, typename G>
void medians_interleaved(int runs, F measure_a, G measure_b, TRSS& a, TRSS& b) {
    std::vector<TRSS> ma, mb;
    for (int i = 0; i < runs; ++i) {
        ma.push_back(measure_a());
        mb.push_back(measure_b());
    }
    a = median(ma);
    b = median(mb);
}

void row(const char* name, long a, long b) { printf("%-24s %9.1f MB %9.1f MB\n", name, a / 1024.0, b / 1024.0); }

void ratio_row(const char* name, long a, long a0, long b, long b0) {
    printf("%-24s %11.2fx %11.2fx\n", name, a0 > 0 ? (double)a / a0 : 0.0, b0 > 0 ? (double)b / b0 : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // A second argument measures another build of the program (an older one, to compare).
    std::string binary = argc > 2 ? argv[2] : ZUNVAR_BINARY;
    std::string dir = temp_dir(), file = dir + "/big.bas";
    std::string src = BenchGenerateSource(130000);
    g_file_set_contents(file.c_str(), src.data(), (gssize)src.size(), nullptr);

    TRSS bare0 = median_of(runs, [&] { return measure_peer({BARE_PEER_BINARY}, true); });
    TRSS bare1 = median_of(runs, [&] { return measure_peer({BARE_PEER_BINARY, file}, true); });
    TRSS zv0 = median_of(runs, [&] { return measure_zunvar(binary, ""); });
    bool scite = g_file_test("/usr/bin/scite", G_FILE_TEST_IS_EXECUTABLE);
    TRSS sc0 = scite ? median_of(runs, [&] { return measure_peer({"/usr/bin/scite"}, false); }) : TRSS();
    TRSS zv1, sc1;
    auto zunvar_file = [&] { return measure_zunvar(binary, file); };
    if (scite)
        medians_interleaved(runs, zunvar_file, [&] { return measure_peer({"/usr/bin/scite", file}, false, true); },
                            zv1, sc1);
    else
        zv1 = median_of(runs, zunvar_file);

    printf("file: 130000 lines, %zu bytes; median of %d runs\n", src.size(), runs);
    printf("%-24s %12s %12s\n", "VmRSS", "no file", "with file");
    row("bare Scintilla window", bare0.RSS, bare1.RSS);
    if (scite) row("SciTE", sc0.RSS, sc1.RSS);
    row("zunvar", zv0.RSS, zv1.RSS);
    ratio_row("ratio to bare window", zv0.RSS, bare0.RSS, zv1.RSS, bare1.RSS);
    if (scite) ratio_row("ratio to SciTE", zv0.RSS, sc0.RSS, zv1.RSS, sc1.RSS);
    printf("%-24s %12s %12s\n", "of it anonymous", "no file", "with file");
    row("bare Scintilla window", bare0.ANON, bare1.ANON);
    if (scite) row("SciTE", sc0.ANON, sc1.ANON);
    row("zunvar", zv0.ANON, zv1.ANON);
    auto key_rows = [&](const char* title, double TRSS::*field) {
        printf("CPU per typed key, file open: %s (%d keys, %d ms apart)\n", title, KEYS, QUIET_MS);
        if (scite) printf("%-24s %9.1f ms\n", "SciTE", sc1.*field);
        printf("%-24s %9.1f ms\n", "zunvar", zv1.*field);
        if (scite && sc1.*field > 0) printf("%-24s %11.2fx\n", "ratio to SciTE", zv1.*field / (sc1.*field));
    };
    key_rows("the first keys, the pointer over the text", &TRSS::CPUPERKEY);
    key_rows("the keys after them, the pointer outside the window", &TRSS::CPUPERKEYAWAY);

    g_unlink(file.c_str());
    g_rmdir(dir.c_str());
    return zv0.RSS > 0 && zv1.RSS > 0 && bare0.RSS > 0 && bare1.RSS > 0 ? 0 : 1;
}
