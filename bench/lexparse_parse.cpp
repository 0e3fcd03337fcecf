// Parsing generated FreeBASIC declarations (over 20 MB in 44 files), in MB/s; with ctags installed,
// the same files indexed by "ctags --languages=Basic -f /dev/null -R" in the same run, as a ratio.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "codeintel/fb_parser.h"
#include "lexparse_common.h"

namespace {

constexpr int FILE_COUNT = 44;
constexpr int LINES_PER_FILE = 16000;

struct Corpus {
    std::string dir;
    std::vector<std::string> texts;
    size_t bytes = 0;
};

const Corpus& Files() {
    static const Corpus corpus = [] {
        Corpus c;
        c.dir = BenchLoadShippedKeywords() + "/src";
        g_mkdir_with_parents(c.dir.c_str(), 0700);
        for (int i = 0; i < FILE_COUNT; ++i) {
            c.texts.push_back(BenchGenerateSource(LINES_PER_FILE, i));
            c.bytes += c.texts.back().size();
            FNFSWRITEFILEATOMIC(c.dir + "/m" + std::to_string(i) + ".bas", c.texts.back());
        }
        return c;
    }();
    return corpus;
}

double g_parse_seconds_per_pass = 0;

void BM_ParseFiles(benchmark::State& state) {
    const Corpus& c = Files();
    intptr_t symbols = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        symbols = 0;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            TFBSYMBOLTABLE t;
            SUBFBPARSEBUFFER(c.texts[i].data(), (intptr_t)c.texts[i].size(), "m" + std::to_string(i), &t);
            symbols += t.SYMBOLCOUNT;
        }
    }
    g_parse_seconds_per_pass =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / (double)state.iterations();
    state.counters["symbols"] = (double)symbols;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes);
}

// One file of n lines: the time per line stays flat when the parse is linear.
void BM_ParseOneFile(benchmark::State& state) {
    static const bool keywords = (BenchLoadShippedKeywords(), true);
    benchmark::DoNotOptimize(keywords);
    std::string src = BenchGenerateSource((int)state.range(0));
    for (auto _ : state) {
        TFBSYMBOLTABLE t;
        SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), "one.bas", &t);
        benchmark::DoNotOptimize(t.SYMBOLCOUNT);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)src.size());
}

bool HaveCtags() {
    gchar* path = g_find_program_in_path("ctags");
    g_free(path);
    return path != nullptr;
}

// Wall time of one ctags run over the corpus folder; negative when it failed.
double RunCtags(const std::string& dir) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execlp("ctags", "ctags", "--languages=Basic", "-f", "/dev/null", "-R", dir.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

BENCHMARK(BM_ParseFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseOneFile)->RangeMultiplier(2)->Range(25000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Corpus& c = Files();
    double mb = (double)c.bytes / 1e6;
    if (g_parse_seconds_per_pass > 0) std::printf("parser: %.1f MB in %.3f s = %.1f MB/s\n", mb, g_parse_seconds_per_pass, mb / g_parse_seconds_per_pass);
    if (!HaveCtags()) {
        std::printf("ctags not found: comparison skipped\n");
    } else {
        double best = -1;
        for (int i = 0; i < 3; ++i) {
            double s = RunCtags(c.dir);
            if (s > 0 && (best < 0 || s < best)) best = s;
        }
        if (best > 0 && g_parse_seconds_per_pass > 0)
            std::printf("ctags: %.3f s = %.1f MB/s; parser/ctags speed ratio %.2f\n", best, mb / best,
                        best / g_parse_seconds_per_pass);
        else
            std::printf("ctags failed: comparison skipped\n");
    }
    benchmark::Shutdown();
    return 0;
}
