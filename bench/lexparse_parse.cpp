// Parser throughput on generated FreeBASIC input of two shapes: a tree of headers (about 12 MB in
// 400 files) and one 130,000-line program. Beside each, universal-ctags indexing the same files in
// the same run ("ctags --languages=Basic -f /dev/null"), as MB/s and a speed ratio.
#include <benchmark/benchmark.h>

#include <chrono>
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

void BM_ParseHeaders(benchmark::State& state) {
    const TCORPUS& c = Headers();
    intptr_t symbols = 0;
    for (auto _ : state) symbols = ParseAll(c);
    state.counters["symbols"] = (double)symbols;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.BYTES);
}

void BM_ParseProgram(benchmark::State& state) {
    const TCORPUS& c = Program();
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

// Best of `runs` timed passes, in seconds.
template <class F>
double BestOf(int runs, F fn) {
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        if (!fn()) return -1;
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (best < 0 || s < best) best = s;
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

void Compare(const char* what, const TCORPUS& c) {
    double mb = (double)c.BYTES / 1e6;
    intptr_t symbols = 0;
    double ours = BestOf(5, [&] { return (symbols = ParseAll(c)) >= 0; });
    double peer = BestOf(5, [&] { return RunCtags(c); });
    std::printf("%-8s %6.1f MB, %7ld symbols: parser %6.1f MB/s", what, mb, (long)symbols, mb / ours);
    if (peer > 0) std::printf(", ctags %6.1f MB/s, ratio %.2f\n", mb / peer, peer / ours);
    else std::printf(", ctags missing or failed\n");
}

}  // namespace

BENCHMARK(BM_ParseHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOneFile)->RangeMultiplier(2)->Range(25000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Compare("headers:", Headers());
    Compare("program:", Program());
    benchmark::Shutdown();
    std::string rm = "rm -rf '" + Home() + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
