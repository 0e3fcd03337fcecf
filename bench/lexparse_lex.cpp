// Lexing a 130,000-line FreeBASIC source, beside a plain byte scan of the same buffer.
#include <benchmark/benchmark.h>

#include "lexparse_common.h"

namespace {

// Stays empty until Source() first runs, which is how main knows whether there is a folder to
// remove.
std::string g_home;

const std::string& Source() {
    // Built once, on the first call, and shared by both benchmarks. They call it ahead of their
    // timed loops, so loading keywords and generating text are not measured.
    static const std::string src = [] {
        g_home = BenchLoadShippedKeywords();
        return BenchGenerateSource(130000);
    }();
    return src;
}

// Baseline: one pass over every byte, counting line feeds.
void BM_ByteScan(benchmark::State& state) {
    const std::string& src = Source();
    for (auto _ : state) {
        size_t lines = 0;
        for (char c : src) lines += c == '\n';
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)src.size());
}

void BM_Lex(benchmark::State& state) {
    const std::string& src = Source();
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    for (auto _ : state) {
        // The one stream serves every iteration, keeping its set-up and freeing untimed. The last
        // argument is 0 or 1, from the Arg calls below.
        SUBFBLEXBUFFER(src.data(), (intptr_t)src.size(), &s, state.range(0));
        benchmark::DoNotOptimize(s.COUNT);
    }
    state.counters["tokens"] = (double)s.COUNT;
    SUBFBTOKENSTREAMFREE(&s);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)src.size());
}

}  // namespace

BENCHMARK(BM_ByteScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Empty when no benchmark ran, for instance when a filter matched none.
    if (g_home.empty()) return 0;
    std::string rm = "rm -rf '" + g_home + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
