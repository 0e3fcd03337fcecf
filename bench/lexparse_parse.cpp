// Parser throughput on generated FreeBASIC input of two shapes: a tree of headers (about 12 MB in
// 400 files) and one 130,000-line program. Beside each, universal-ctags indexing the same files in
// the same run ("ctags --languages=Basic -f /dev/null"), as MB/s and a speed ratio. The parser is
// timed in a few child processes, as each ctags pass is a process of its own: the scheduler places a
// process on a core once, and one that lands beside a busy sibling thread runs at about half speed
// for its whole life, so timing it in this one process could compare a slow place with fresh ones.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <cstdio>
#include <vector>

#include "codeintel/fb_parser.h"
#include "lexparse_common.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TCORPUS {
    std::string DIR;
    std::vector<std::string> NAMES, TEXTS;
    size_t BYTES = 0;
};

std::string& Home() {
    static std::string home = BenchLoadShippedKeywords();
    return home;
}

void AddFile(TCORPUS& c, const std::string& name, std::string text) {
    FNFSWRITEFILEATOMIC(c.DIR + "/" + name, text);
    c.BYTES += text.size();
    c.NAMES.push_back(c.DIR + "/" + name);
    c.TEXTS.push_back(std::move(text));
}

const TCORPUS& Headers() {
    static const TCORPUS corpus = [] {
        TCORPUS c;
        c.DIR = Home() + "/inc";
        g_mkdir_with_parents(c.DIR.c_str(), 0700);
        for (int i = 0; i < 400; ++i)
            AddFile(c, "h" + std::to_string(i) + ".bi", BenchGenerateHeader(i, 8000 + (size_t)(i % 9) * 7000));
        return c;
    }();
    return corpus;
}

const TCORPUS& Program() {
    static const TCORPUS corpus = [] {
        TCORPUS c;
        c.DIR = Home() + "/prog";
        g_mkdir_with_parents(c.DIR.c_str(), 0700);
        AddFile(c, "main.bas", BenchGenerateSource(130000));
        return c;
    }();
    return corpus;
}

intptr_t ParseAll(const TCORPUS& c) {
    intptr_t symbols = 0;
    for (size_t i = 0; i < c.TEXTS.size(); ++i) {
        TFBSYMBOLTABLE t;
        SUBFBPARSEBUFFER(c.TEXTS[i].data(), (intptr_t)c.TEXTS[i].size(), c.NAMES[i], &t);
        symbols += t.SYMBOLCOUNT;
    }
    return symbols;
}

template <const TCORPUS& (*CORPUS)()>
void BM_Parse(benchmark::State& state) {
    const TCORPUS& c = CORPUS();
    intptr_t symbols = 0;
    for (auto _ : state) symbols = ParseAll(c);
    state.counters["symbols"] = (double)symbols;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.BYTES);
}

// One file of n lines: the time per line stays flat when the parse is linear.
void BM_ParseOneFile(benchmark::State& state) {
    Home();
    std::string src = BenchGenerateSource((int)state.range(0));
    for (auto _ : state) {
        TFBSYMBOLTABLE t;
        SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), "one.bas", &t);
        benchmark::DoNotOptimize(t.SYMBOLCOUNT);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)src.size());
}

double CpuSeconds(int who) {
    struct rusage ru;
    getrusage(who, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct TTIMES {
    double WALL{-1}, CPU{-1};
};

// Best wall and best CPU time of `runs` passes; who names whose CPU time counts (this process,
// or its reaped children).
template <class F>
TTIMES BestOf(int runs, int who, F fn) {
    TTIMES best;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        double c0 = CpuSeconds(who);
        if (!fn()) return TTIMES();
        double s = std::chrono::duration<double>(Clock::now() - t0).count(), c = CpuSeconds(who) - c0;
        if (best.WALL < 0 || s < best.WALL) best.WALL = s;
        if (best.CPU < 0 || c < best.CPU) best.CPU = c;
    }
    return best;
}

// One ctags run over the corpus files; false when it failed or is missing.
bool RunCtags(const TCORPUS& c) {
    std::vector<gchar*> argv = {(gchar*)"ctags", (gchar*)"--languages=Basic", (gchar*)"-f", (gchar*)"/dev/null"};
    for (const auto& n : c.NAMES) argv.push_back((gchar*)n.c_str());
    argv.push_back(nullptr);
    gint status = 0;
    return g_spawn_sync(nullptr, argv.data(), nullptr,
                        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                        nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

// Passes of the parser in a child process, after one pass that warms it as a long-lived parse worker
// is warm: the best wall and CPU time of them, and the symbols found (-1 when the child failed).
TTIMES ParseInChild(const TCORPUS& c, int passes, intptr_t& symbols) {
    struct {
        TTIMES best;
        intptr_t symbols;
    } out{};
    int fds[2];
    if (pipe(fds) != 0) return TTIMES();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ParseAll(c);
        out.best = BestOf(passes, RUSAGE_SELF, [&] { return (out.symbols = ParseAll(c)) >= 0; });
        _exit(write(fds[1], &out, sizeof out) == (ssize_t)sizeof out ? 0 : 1);
    }
    close(fds[1]);
    bool ok = pid > 0 && read(fds[0], &out, sizeof out) == (ssize_t)sizeof out;
    close(fds[0]);
    int status = 0;
    ok = ok && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    symbols = ok ? out.symbols : -1;
    return ok ? out.best : TTIMES();
}

// The best of a few children's passes.
TTIMES ParseBest(const TCORPUS& c, intptr_t& symbols) {
    TTIMES best;
    for (int i = 0; i < 3; ++i) {
        TTIMES t = ParseInChild(c, 3, symbols);
        if (t.WALL < 0) return TTIMES();
        if (best.WALL < 0 || t.WALL < best.WALL) best.WALL = t.WALL;
        if (best.CPU < 0 || t.CPU < best.CPU) best.CPU = t.CPU;
    }
    return best;
}

// The figures of one corpus, measured before the benchmarks run (their heap would be the children's)
// and printed after them.
std::string Compare(const char* what, const TCORPUS& c) {
    double mb = (double)c.BYTES / 1e6;
    intptr_t symbols = 0;
    TTIMES ours = ParseBest(c, symbols);
    TTIMES peer = BestOf(5, RUSAGE_CHILDREN, [&] { return RunCtags(c); });
    char line[512];
    int n = std::snprintf(line, sizeof line, "%-8s %5.1f MB, %6ld symbols: parser %6.1f MB/s (CPU %6.1f)", what, mb,
                          (long)symbols, mb / ours.WALL, mb / ours.CPU);
    if (ours.WALL <= 0) std::snprintf(line + n, sizeof line - (size_t)n, ", parser failed\n");
    else if (peer.WALL > 0)
        std::snprintf(line + n, sizeof line - (size_t)n, ", ctags %6.1f MB/s (CPU %6.1f), ratio %.2f (CPU %.2f)\n",
                      mb / peer.WALL, mb / peer.CPU, peer.WALL / ours.WALL, peer.CPU / ours.CPU);
    else std::snprintf(line + n, sizeof line - (size_t)n, ", ctags missing or failed\n");
    return line;
}

// Resident memory that parsing the program leaves: with its table kept, and once that is gone.
void ReportProgramMemory() {
    const TCORPUS& c = Program();
    long before = BenchStatusKb("VmRSS");
    auto table = std::make_unique<TFBSYMBOLTABLE>();
    SUBFBPARSEBUFFER(c.TEXTS[0].data(), (intptr_t)c.TEXTS[0].size(), c.NAMES[0], table.get());
    long kept = BenchStatusKb("VmRSS");
    table.reset();
    malloc_trim(0);
    long after = BenchStatusKb("VmRSS");
    std::printf("program table: %.1f MB resident for %.1f MB of source; %.1f MB left once it is freed\n",
                (kept - before) / 1024.0, (double)c.BYTES / 1048576.0, (after - before) / 1024.0);
}

}  // namespace

BENCHMARK(BM_Parse<Headers>)->Name("BM_ParseHeaders")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse<Program>)->Name("BM_ParseProgram")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOneFile)->RangeMultiplier(2)->Range(25000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// "--no-peer" runs the benchmarks alone, without ctags and the memory report: for profiling.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool peer = !(argc > 1 && std::string_view(argv[1]) == "--no-peer");
    std::string ratios;
    if (peer) ratios = Compare("headers:", Headers()) + Compare("program:", Program());
    benchmark::RunSpecifiedBenchmarks();
    if (peer) {
        std::fputs(ratios.c_str(), stdout);
        ReportProgramMemory();
    }
    benchmark::Shutdown();
    std::string rm = "rm -rf '" + Home() + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
