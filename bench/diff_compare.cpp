// Comparing two 10,000-line FreeBASIC files with scattered edits (about 1% of the lines changed,
// inserted or deleted): reading both and computing the aligned result, against GNU diff on the same
// files in the same run. Best of several runs each; prints the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "editor/diff_engine.h"
#include "editor/encoding_utils.h"

namespace {

using Clock = std::chrono::steady_clock;

// Cases 3 and 4 give the same text each time, so the compare meets thousands of equal lines. Case
// 2 repeats too: i = 22 gives "If n > 5", as 22 % 17 is 5.
std::string source_line(int i) {
    switch (i % 5) {
        case 0: return "Sub Proc" + std::to_string(i) + "(ByVal n As Integer)";
        case 1: return "    Dim s As String = \"line " + std::to_string(i) + "\" ' note";
        case 2: return "    If n > " + std::to_string(i % 17) + " Then Print s & Str(n * 2)";
        case 3: return "    n = n + 1";
        default: return "End Sub";
    }
}

// Appends to both strings, so they must come in empty. left gets every line and right the edited
// copy.
void make_pair(std::string& left, std::string& right) {
    uint32_t seed = 2024;
    auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 10000; ++i) {
        std::string line = source_line(i) + "\n";
        left += line;
        uint32_t roll = next() % 300;
        if (roll == 0)
            right += "    ' changed " + std::to_string(i) + "\n";  // changed
        else if (roll == 1)
            right += line + "    Print \"inserted " + std::to_string(i) + "\"\n";  // inserted
        else if (roll != 2)
            right += line;  // roll 2 deletes the line
    }
}

double engine_ms(const std::string& a, const std::string& b, size_t& rows) {
    // Loading is inside the timed part because diff has to read the files too.
    auto t0 = Clock::now();
    std::string ta, tb, enc;
    bool bom = false;
    FNLOADTEXTFILEUTF8(a, "UTF-8", ta, enc, bom);
    FNLOADTEXTFILEUTF8(b, "UTF-8", tb, enc, bom);
    TDIFFRESULT result;
    SUBDIFFCOMPUTEDOCUMENTS(ta, tb, result);
    auto t1 = Clock::now();
    // Counted after the clock has stopped; the texts and the result are also freed outside the
    // measured time.
    rows = result.ROWS.size();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double gnu_diff_ms(const std::string& a, const std::string& b) {
    const gchar* argv[] = {"diff", a.c_str(), b.c_str(), nullptr};
    auto t0 = Clock::now();
    gchar* out = nullptr;
    gint status = 0;
    // Waits for the child to end, so process start and collecting the output are part of the time.
    // The status is not checked: diff exits with 1 when files differ, as these do.
    g_spawn_sync(nullptr, (gchar**)argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status,
                 nullptr);
    auto t1 = Clock::now();
    g_free(out);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main() {
    gchar* dir = g_dir_make_tmp("zunvar-bench-diff-XXXXXX", nullptr);
    if (!dir) return 1;
    std::string a = std::string(dir) + "/left.bas", b = std::string(dir) + "/right.bas";
    std::string left, right;
    make_pair(left, right);
    g_file_set_contents(a.c_str(), left.data(), (gssize)left.size(), nullptr);
    g_file_set_contents(b.c_str(), right.data(), (gssize)right.size(), nullptr);

    // Start values far above a real run in milliseconds, so the first run replaces them.
    double best_engine = 1e9, best_diff = 1e9;
    size_t rows = 0;
    // Both sides run in turn, so a change in machine load touches both, and the minimum drops the
    // runs that were disturbed.
    for (int run = 0; run < 15; ++run) {
        best_engine = std::min(best_engine, engine_ms(a, b, rows));
        best_diff = std::min(best_diff, gnu_diff_ms(a, b));
    }
    std::printf("diff engine (read both + compute, %zu rows): %.2f ms\n", rows, best_engine);
    std::printf("GNU diff on the same files:                   %.2f ms\n", best_diff);
    // The goal is only printed; the exit code does not depend on it.
    std::printf("ratio engine / diff: %.2f (goal: within 3)\n", best_engine / best_diff);
    g_unlink(a.c_str());
    g_unlink(b.c_str());
    g_rmdir(dir);
    g_free(dir);
    return 0;
}
