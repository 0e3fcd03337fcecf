// Indexes a generated header tree cold and warm, each in a process of its own so that resident
// memory is the index's, beside universal-ctags indexing the same tree in the same run. A start
// is usable once the scan has published its tables (sorted names included); the cache file is
// written after that, on the worker, and is shown apart.
// Also measures how long key presses wait while the cold index runs.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "codeintel/fb_intellisense.h"
#include "editor/fb_lexer.h"
#include "editor/sci_compat.h"
#include "lexparse_common.h"
#include "shell/zunvar.h"

using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// User plus system seconds of this process (who = RUSAGE_SELF) or its reaped children: on a
// shared machine these move less with the load than wall time does.
double cpu_seconds(int who) {
    struct rusage ru;
    getrusage(who, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

const char* const kFolders[] = {"win", "crt", "gtk", "gl", "sdl", "x11", "curl", "cairo"};
constexpr int FOLDERS = 8;
constexpr int HEADERS = 1688;

// Header sizes as real trees have them: many small ones, some large, a few very large.
size_t header_bytes(int n) {
    TBENCHRAND r{(uint32_t)n * 7919u + 3u};
    int pick = r.Below(100);
    if (pick < 55) return 1000 + r.Below(6000);
    if (pick < 90) return 8000 + r.Below(20000);
    if (pick < 98) return 30000 + r.Below(50000);
    return 100000 + r.Below(200000);
}

// Folder tops include their members; main.bas includes every top.
size_t generate_tree(const std::string& inc, const std::string& proj) {
    size_t bytes = 0;
    std::vector<std::string> tops(FOLDERS);
    for (int f = 0; f < FOLDERS; ++f) g_mkdir_with_parents((inc + "/" + kFolders[f]).c_str(), 0755);
    for (int n = 0; n < HEADERS; ++n) {
        int f = n % FOLDERS;
        std::string name = std::string(kFolders[f]) + "/h" + std::to_string(n) + ".bi";
        std::string h = BenchGenerateHeader(n, header_bytes(n));
        bytes += h.size();
        FNFSWRITEFILEATOMIC(inc + "/" + name, h);
        tops[f] += "#include once \"" + name + "\"\n";
    }
    std::string main_src = "' generated\n";
    for (int f = 0; f < FOLDERS; ++f) {
        std::string top = std::string(kFolders[f]) + ".bi";
        FNFSWRITEFILEATOMIC(inc + "/" + top, tops[f]);
        bytes += tops[f].size();
        main_src += "#include once \"" + top + "\"\n";
    }
    FNFSWRITEFILEATOMIC(proj + "/main.bas", main_src + "Dim Shared app As Integer\n");
    return bytes;
}

// The scan has published the project table, the headers it sees and their sorted names: lookups
// and completion answer from here on; the cache file may still be being written.
bool index_published() {
    THISLOCK lock;
    const TFBSYMBOLTABLE& t = G_ASYSCACHES[FNISACTIVESLOT()].SYMBOLS;
    return G_BVISIBLEHEADERSREADY && t.SYMBOLCOUNT > 0 && t.SORTEDCOUNT == t.SYMBOLCOUNT;
}

void pump() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// One indexing run in this process: cold removes the cache file first. Prints one result line.
int run_phase(const std::string& kind, const std::string& root, int argc, char** argv) {
    setenv("HOME", root.c_str(), 1);
    bool cold = kind == "cold";
    bool display = cold && gtk_init_check(&argc, &argv);
    for (int g = 0; g < KEYWORD_SWITCH_GROUPS; ++g) G_TIDE.KWHIGHLIGHT[g] = G_TIDE.KWAUTOCOMPLETE[g] = true;
    std::string inc = root + "/fb/inc", proj = root + "/proj";
    G_TIDE.COMPILERPATH1 = root + "/fb/bin/fbc";
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = proj;
    G_TIDE.PROJITEMS = {TPROJECTITEM{proj + "/main.bas", PROJITEM_MODULE}};
    G_TIDE.PROJITEMCOUNT = 1;
    if (cold) unlink(FNISGETSYSCACHEFILEPATH(FNISACTIVESLOT()).c_str());
    SUBFBLEXERRELOADKEYWORDS();
    GtkWidget* sci = display ? scintilla_new() : nullptr;
    // One key press with its wait in ms, the main loop run until it is idle.
    auto key = [sci] {
        auto k = Clock::now();
        scintilla_send_message(SCINTILLA(sci), SCI_ADDTEXT, 1, (sptr_t) "x");
        pump();
        return seconds_since(k) * 1000.0;
    };
    // The first key sets the widget up (fonts): measured apart, before the index runs.
    double first_ms = sci ? key() : 0;
    // The widget and its fonts are the window's, not the index's: the baseline comes after them.
    long base_kb = BenchStatusKb("VmRSS");
    double cpu0 = cpu_seconds(RUSAGE_SELF);
    SUBINTELLISENSEINIT();
    double worst_ms = 0, idle_ms = 0, usable = -1, usable_cpu = -1;
    long keys = 0;
    auto t0 = Clock::now();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    while (FNISWORKERSBUSY()) {
        if (usable < 0 && index_published()) {
            usable = seconds_since(t0);
            usable_cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
        }
        if (sci) {
            worst_ms = std::max(worst_ms, key());
            ++keys;
        } else {
            pump();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double secs = seconds_since(t0), cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
    // The same keys with nothing indexing: the baseline of the wait above.
    for (long k = 0; k < keys; ++k) {
        idle_ms = std::max(idle_ms, key());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (usable < 0) {  // published and saved between two looks
        usable = secs;
        usable_cpu = cpu;
    }
    pump();
    long rss_kb = BenchStatusKb("VmRSS"), hwm_kb = BenchStatusKb("VmHWM");
    intptr_t symbols = 0;
    {
        THISLOCK lock;
        symbols = G_ASYSCACHES[FNISACTIVESLOT()].SYMBOLS.SYMBOLCOUNT;
    }
    int64_t texts = 0, text_bytes = 0;
    SUBFBTEXTPOOLSTATS(texts, text_bytes);
    printf("RESULT %.4f %.4f %ld %ld %ld %ld %.3f %.4f %.4f %lld %lld %.3f %.3f\n", secs, cpu, rss_kb, hwm_kb, base_kb,
           (long)symbols, worst_ms, usable, usable_cpu, (long long)texts, (long long)text_bytes, idle_ms, first_ms);
    fflush(stdout);
    SUBINTELLISENSESHUTDOWN();
    return 0;
}

struct TPHASE {
    double SECS{-1}, CPU{-1};
    double USABLE{-1}, USABLECPU{-1};  // until the index is published, before the cache file is written
    double WRITE{-1}, WRITECPU{-1};    // from then on until the worker is done
    long RSS{0}, HWM{0}, BASE{0}, SYMBOLS{0};
    double WORSTMS{0}, IDLEMS{0}, FIRSTMS{0};  // key waits: while indexing, the same keys idle, the first key
    long long TEXTS{0}, TEXTBYTES{0};  // the shared symbol texts
};

TPHASE spawn_phase(const char* kind, const std::string& root) {
    TPHASE p;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return p;
    exe[n] = 0;
    std::string k = kind;
    gchar* argv[] = {exe, (gchar*)"--phase", k.data(), (gchar*)root.c_str(), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, nullptr))
        return p;
    const char* line = out ? strstr(out, "RESULT ") : nullptr;
    if (line)
        sscanf(line, "RESULT %lf %lf %ld %ld %ld %ld %lf %lf %lf %lld %lld %lf %lf", &p.SECS, &p.CPU, &p.RSS, &p.HWM,
               &p.BASE, &p.SYMBOLS, &p.WORSTMS, &p.USABLE, &p.USABLECPU, &p.TEXTS, &p.TEXTBYTES, &p.IDLEMS,
               &p.FIRSTMS);
    if (line) {
        p.WRITE = p.SECS - p.USABLE;
        p.WRITECPU = p.CPU - p.USABLECPU;
    }
    g_free(out);
    return p;
}

void keep_best(TPHASE& best, const TPHASE& run) {
    if (run.SECS < 0) return;
    TPHASE keep = best;
    best = run;
    if (keep.SECS < 0) return;
    best.SECS = std::min(keep.SECS, run.SECS);
    best.CPU = std::min(keep.CPU, run.CPU);
    best.USABLE = std::min(keep.USABLE, run.USABLE);
    best.USABLECPU = std::min(keep.USABLECPU, run.USABLECPU);
    best.WRITE = std::min(keep.WRITE, run.WRITE);
    best.WRITECPU = std::min(keep.WRITECPU, run.WRITECPU);
    best.WORSTMS = std::max(keep.WORSTMS, run.WORSTMS);
    best.IDLEMS = std::max(keep.IDLEMS, run.IDLEMS);
    best.FIRSTMS = std::max(keep.FIRSTMS, run.FIRSTMS);
}

// Best wall time of three ctags runs writing a tags file, and the best CPU time in cpu; negative
// when ctags is missing or failed.
double run_ctags(const std::string& target, const std::string& tags, double& cpu) {
    gchar* found = g_find_program_in_path("ctags");
    if (!found) return -1;
    double best = -1;
    cpu = -1;
    for (int i = 0; i < 3; ++i) {
        gchar* argv[] = {found, (gchar*)"--languages=Basic", (gchar*)"-R", (gchar*)"-f", (gchar*)tags.c_str(),
                         (gchar*)target.c_str(), nullptr};
        gint status = 0;
        auto t0 = Clock::now();
        double c0 = cpu_seconds(RUSAGE_CHILDREN);
        bool ok = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                               nullptr, &status, nullptr) &&
                  g_spawn_check_wait_status(status, nullptr);
        double s = seconds_since(t0), c = cpu_seconds(RUSAGE_CHILDREN) - c0;
        if (ok && (best < 0 || s < best)) best = s;
        if (ok && (cpu < 0 || c < cpu)) cpu = c;
    }
    g_free(found);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && strcmp(argv[1], "--phase") == 0) return run_phase(argv[2], argv[3], argc, argv);

    std::string root = BenchLoadShippedKeywords();
    std::string inc = root + "/fb/inc", proj = root + "/proj";
    g_mkdir_with_parents((root + "/fb/bin").c_str(), 0755);
    g_mkdir_with_parents(proj.c_str(), 0755);
    FNFSWRITEFILEATOMIC(root + "/fb/bin/fbc", "#!/bin/sh\n");
    size_t bytes = generate_tree(inc, proj);
    double mb = bytes / 1048576.0;

    double ctags_cpu = -1;
    double ctags_s = run_ctags(inc, root + "/tags", ctags_cpu);
    long tags_bytes = file_size(root + "/tags");
    // Three rounds of a cold then a warm start; on a shared machine the best of each tells more
    // than one run (times of the best round of each, memory of the last).
    TPHASE cold, warm;
    for (int round = 0; round < 3; ++round) {
        keep_best(cold, spawn_phase("cold", root));
        keep_best(warm, spawn_phase("warm", root));
    }
    long cache_bytes = file_size(root + "/.Zunvar/cache/sys_symbols_0.cache");

    printf("header tree: %d files, %.1f MB; %ld symbols indexed\n", HEADERS + FOLDERS, mb, cold.SYMBOLS);
    printf("                 wall time            CPU time (user + system)\n");
    if (ctags_s > 0)
        printf("ctags -R:        %7.3f s             %7.3f s     tags file %6.1f MB\n", ctags_s, ctags_cpu,
               tags_bytes / 1048576.0);
    else printf("ctags not found or failed: ratios against it skipped\n");
    auto vs = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    printf("cold, to usable: %7.3f s %5.2fx ctags %7.3f s %5.2fx ctags\n", cold.USABLE, vs(cold.USABLE, ctags_s),
           cold.USABLECPU, vs(cold.USABLECPU, ctags_cpu));
    printf("  + cache write: %7.3f s             %7.3f s     (after the index is usable, on the worker)\n",
           cold.WRITE, cold.WRITECPU);
    printf("cold, all:       %7.3f s %5.2fx ctags %7.3f s %5.2fx ctags\n", cold.SECS, vs(cold.SECS, ctags_s),
           cold.CPU, vs(cold.CPU, ctags_cpu));
    printf("warm, to usable: %7.3f s %5.2fx ctags %7.3f s %5.2fx ctags\n", warm.USABLE, vs(warm.USABLE, ctags_s),
           warm.USABLECPU, vs(warm.USABLECPU, ctags_cpu));
    printf("warm / cold, to usable: %.2f wall, %.2f CPU\n", vs(warm.USABLE, cold.USABLE),
           vs(warm.USABLECPU, cold.USABLECPU));
    // A cold index ends with its cache file written: the whole cold run beside a warm start.
    printf("warm to usable / cold, all: %.2f wall, %.2f CPU\n", vs(warm.USABLE, cold.SECS), vs(warm.USABLECPU, cold.CPU));
    auto mem = [&](const char* what, long kb, long base) {
        printf("%-16s %7.1f MB resident (index %.1f MB = %.2fx the header bytes)\n", what, kb / 1024.0,
               (kb - base) / 1024.0, (kb - base) / 1024.0 / mb);
    };
    mem("after cold:", cold.RSS, cold.BASE);
    mem("peak cold:", cold.HWM, cold.BASE);
    mem("after warm:", warm.RSS, warm.BASE);
    printf("shared texts:    %7lld, %.1f MB\n", warm.TEXTS, warm.TEXTBYTES / 1048576.0);
    printf("cache file:      %7.1f MB   %5.2fx the tags file\n", cache_bytes / 1048576.0,
           tags_bytes > 0 ? (double)cache_bytes / (double)tags_bytes : 0.0);
    if (cold.WORSTMS > 0)
        printf("worst key wait while indexing: %.2f ms (the same keys idle: %.2f ms; first key, before: %.2f ms)\n",
               cold.WORSTMS, cold.IDLEMS, cold.FIRSTMS);
    bool ok = cold.SECS > 0 && warm.SECS > 0;
    if (argc >= 2 && strcmp(argv[1], "--keep") == 0) {
        printf("kept for profiling: %s --phase cold|warm %s\n", argv[0], root.c_str());
        return ok ? 0 : 1;
    }
    std::string rm = "rm -rf '" + root + "'";
    return system(rm.c_str()) == 0 && ok ? 0 : 1;
}
