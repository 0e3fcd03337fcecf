// Building a completion list for a common prefix with a large header cache, against a small one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "codeintel/fb_intellisense.h"
#include "shell/zunvar.h"

namespace {

// Fills header cache slot 0 with symbols spread over visible header files; most share the prefix "gtk_".
void FillCache(int headers, int per_header) {
    THISLOCK lock;
    SUBSYSCACHECLEAR(lock.HELD(), G_ASYSCACHES[0]);
    SUBVISITEDSETFREE(G_TVISIBLEHEADERSSET);
    for (int h = 0; h < headers; ++h) {
        std::string file = "/usr/include/freebasic/gtk/part" + std::to_string(h) + ".bi";
        FNVISITEDSETTESTANDADD(G_TVISIBLEHEADERSSET, file);
        for (int i = 0; i < per_header; ++i) {
            TFBSYMBOL s;
            s.NAME = (i % 4 ? "gtk_" : "g_") + std::string("widget_") + std::to_string(h) + "_" + std::to_string(i);
            s.KIND = i % 3 ? FBSYM_DECLARE : FBSYM_TYPE;
            s.TYPETEXT = "Integer";
            s.FILEPATH = file;
            s.STARTLINE = s.ENDLINE = i + 1;
            SUBFBSYMBOLTABLEADD(&G_ASYSCACHES[0].SYMBOLS, s);
        }
    }
    SUBFBPARSERENSURESORTEDINDEX(&G_ASYSCACHES[0].SYMBOLS);
    G_BVISIBLEHEADERSREADY = true;
}

void CollectOnce(const std::string& prefix) {
    auto c = std::make_unique<TAUTOCCOLLECTOR>();
    SUBAUTOCCOLLECTORRESET(*c);
    THISLOCK lock;
    SUBISCOLLECTWORDENTRIES(lock.HELD(), 0, prefix, false, "", *c);
    benchmark::DoNotOptimize(FNISJOINAUTOCENTRIES(*c, true));
}

double NanosPerList(const std::string& prefix, int rounds) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) CollectOnce(prefix);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    char tmpl[] = "/tmp/zunvar-bench-XXXXXX";
    if (const char* home = mkdtemp(tmpl)) setenv("HOME", home, 1);
    SUBINTELLISENSEINIT();
}

// Baseline: 20 headers of 50 symbols.
void BM_CompletionSmallCache(benchmark::State& state) {
    Setup();
    FillCache(20, 50);
    for (auto _ : state) CollectOnce("gtk_");
}
BENCHMARK(BM_CompletionSmallCache);

// 800 headers of 250 symbols (200,000), the same prefix; the ratio to the baseline is reported.
void BM_CompletionLargeCache(benchmark::State& state) {
    Setup();
    FillCache(20, 50);
    double baseline = NanosPerList("gtk_", 200);
    FillCache(800, 250);
    for (auto _ : state) CollectOnce("gtk_");
    state.counters["ratio_to_small"] = NanosPerList("gtk_", 200) / baseline;
}
BENCHMARK(BM_CompletionLargeCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
