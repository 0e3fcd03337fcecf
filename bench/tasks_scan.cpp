// The task list's rescan of a project's files (each read whole, then scanned byte by byte) over
// about 6 MB of generated FreeBASIC source, against grep -c -E 'TODO|FIXME' on the same files; the
// header generator on a module with a 20,000-line continued data table, against a bare split of the
// same text into lines.
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/plugin_common.h"
#include "plugins/declsplit_addon/header_split.h"
#include "plugins/tasks_addon/todo_scan.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A module with procedures, strings holding apostrophes, line and block comments, some of them tasks.
std::string module_text(int file, int procs) {
    std::string s = "#include once \"common.bi\"\n\n/' Module " + std::to_string(file) +
                    "\n   Generated for the benchmark.\n   TODO: split this module '/\n\n";
    for (int p = 0; p < procs; ++p) {
        std::string n = std::to_string(file) + "_" + std::to_string(p);
        s += "Public Function Calc" + n + " (ByVal count As Integer, ByRef label As String) As Integer\n";
        s += "    Dim total As Integer = 0 ' running total\n";
        // The apostrophe and the doubled quotes sit inside the string; the comment starts only at
        // the last apostrophe.
        s += "    Dim msg As String = \"it's \"\"quoted\"\" here\" ' not a task\n";
        s += "    For i As Integer = 1 To count\n";
        s += "        total += i * " + std::to_string(p % 7 + 1) + "\n";
        if (p % 5 == 0) s += "        ' TODO: handle overflow of total in Calc" + n + "\n";
        if (p % 9 == 0) s += "        total \\= 2 ' FIXME: the halving loses the odd bit\n";
        s += "    Next\n";
        s += "    label = !\"total:\\t\" & Str(total) ' escaped string\n";
        s += "    Return total\n";
        s += "End Function\n\n";
    }
    return s;
}

// Sorts its own copy; the list must not be empty. Five runs give index 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Passes every path to a single grep process and waits for it, so the time covers process start,
// reading and collecting the output. Adding up the counts happens after the clock has stopped.
double grep_ms(const std::vector<std::string>& paths, long& matches) {
    std::vector<const char*> argv = {"grep", "-c", "-E", "TODO|FIXME"};
    for (const std::string& p : paths) argv.push_back(p.c_str());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    auto t0 = Clock::now();
    g_spawn_sync(nullptr, (gchar**)argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status,
                 nullptr);
    double t = ms_since(t0);
    matches = 0;
    // One "path:count" line a file.
    for (const char* line = out; line && *line;) {
        const char* end = strchr(line, '\n');
        std::string l(line, end ? (size_t)(end - line) : strlen(line));
        // Takes what follows the last colon, so a colon in the path does no harm:
        // "/tmp/a:b/mod3.bas:20" adds 20.
        matches += atol(l.substr(l.rfind(':') + 1).c_str());
        // A last line without a newline sets the pointer to null, which ends the loop.
        line = end ? end + 1 : nullptr;
    }
    g_free(out);
    return t;
}

// One scan object gathers the tasks of all files. The markers are parsed before the clock starts,
// while reading the files is timed, since grep has to read them as well.
double scan_ms(const std::vector<std::string>& paths, size_t& tasks) {
    TTODOSCAN scan;
    scan.MARKERS = FNTODOPARSEMARKERS("TODO, FIXME");
    auto t0 = Clock::now();
    for (const std::string& p : paths) {
        std::string text;
        // A file that can't be read or is empty is passed over and adds no tasks.
        if (FNPLGREADFILE(p, text) && !text.empty()) SUBTODOSCANSOURCETEXT(scan, text, p, p, -1);
    }
    double t = ms_since(t0);
    tasks = scan.ITEMS.size();
    return t;
}

// A module whose data table continues over many lines, each with a trailing comment.
std::string table_module(int rows) {
    // The upper bound fits the data: 20,000 rows of 8 values plus the closing &h00 make 160,001
    // elements, indexes 0 to 160,000. Each row ends in a continuation mark followed by a comment,
    // so the statement runs on to the closing brace.
    std::string s = "Dim Shared img(0 To " + std::to_string(rows * 8) + ") As UByte = { _\n";
    for (int r = 0; r < rows; ++r) s += "    &h10, &h11, &h12, &h13, &h14, &h15, &h16, &h17, _ ' row " + std::to_string(r) + "\n";
    s += "    &h00 }\n\nType Pixel\n    c As UByte\nEnd Type\n\nPublic Sub Blit (p As Pixel)\nEnd Sub\n";
    return s;
}

void bench_header_generator() {
    std::string text = table_module(20000);
    std::vector<double> ours, bare;
    size_t header = 0, lines = 0;
    for (int r = 0; r < 5; ++r) {
        auto t0 = Clock::now();
        std::vector<std::string> split;
        // Moves from newline to newline. Text after the last newline would be taken up to the end
        // of the buffer, and start then passes text.size() and stops the loop; a final newline
        // adds no empty line.
        for (size_t start = 0, nl; start < text.size(); start = nl + 1) {
            nl = text.find('\n', start);
            if (nl == std::string::npos) nl = text.size();
            split.push_back(text.substr(start, nl - start));
        }
        bare.push_back(ms_since(t0));
        lines = split.size();
        t0 = Clock::now();
        // Only the header's size is kept, for the report.
        header = FNHGGENERATE(text, "table.bi", HG_MODE_EXTRACT).HEADERTEXT.size();
        ours.push_back(ms_since(t0));
    }
    double o = median(ours), b = median(bare);
    printf("header generator: %zu lines, %.1f MB, one statement over 20001 of them\n", lines, text.size() / 1e6);
    printf("  bare line split %.1f ms, extract (header of %zu bytes) %.1f ms, ratio %.2fx\n", b, header, o, o / b);
}

}  // namespace

int main() {
    gchar* dir = g_dir_make_tmp("zunvar-bench-tasks-XXXXXX", nullptr);
    if (!dir) return 1;
    const int files = 300, procs = 60;
    std::vector<std::string> paths;
    size_t bytes = 0;
    for (int f = 0; f < files; ++f) {
        std::string path = std::string(dir) + "/mod" + std::to_string(f) + ".bas";
        std::string text = module_text(f, procs);
        g_file_set_contents(path.c_str(), text.data(), (gssize)text.size(), nullptr);
        paths.push_back(path);
        bytes += text.size();
    }
    std::vector<double> ours, peer;
    size_t tasks = 0;
    long lines = 0;
    for (int r = 0; r < 5; ++r) {
        // Both sides read the same files in turn within each round, and the medians are compared.
        peer.push_back(grep_ms(paths, lines));
        ours.push_back(scan_ms(paths, tasks));
    }
    double o = median(ours), p = median(peer);
    printf("task scan: %d files, %.1f MB\n", files, bytes / 1e6);
    printf("  grep -c -E 'TODO|FIXME': %ld lines in %.1f ms, task scanner: %zu tasks in %.1f ms, ratio %.2fx\n", lines,
           p, tasks, o, o / p);
    bench_header_generator();
    // g_rmdir removes only an empty directory, so the files have to go first.
    for (const std::string& path : paths) g_unlink(path.c_str());
    g_rmdir(dir);
    g_free(dir);
    return 0;
}
