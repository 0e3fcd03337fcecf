// A step in a frame of 300 locals: the time from the stop record to the filled locals inspector
// (the dispatcher and handlers fed with the replies GDB gave), against GDB's own time to answer
// the same commands in the same run. Needs gdb and gcc on PATH and a display (xvfb-run).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"

namespace {

using Clock = std::chrono::steady_clock;
// The program, the breakpoint line, the variable objects and the exit check are all built from
// this count. The loop counter K$1 comes on top, so the frame holds 301 variables.
constexpr int kLocals = 300;
constexpr int kSteps = 40;

// A procedure laid out as FreeBASIC's C output: numbered locals, STRING descriptors among them.
std::string make_program() {
    std::string s = "typedef struct _FBSTRING { char *data; long len; long size; } FBSTRING;\n#line 1 \"big.bas\"\n";
    s += "int WORK(void) {\n";
    for (int i = 0; i < kLocals; ++i)
        s += i % 10 == 0 ? "    FBSTRING S" + std::to_string(i) + "$1 = {\"t\", 1, 2};\n"
                         : "    int V" + std::to_string(i) + "$1 = " + std::to_string(i) + ";\n";
    s += "    int K$1;\n    for (K$1 = 0; K$1 < 1000; K$1++) {\n";
    // Starting at 1 in steps of 10 skips the multiples of 10, which are FBSTRING structs and
    // cannot take +=. The 30 statements times 1000 passes keep all 40 steps inside WORK.
    for (int i = 1; i < kLocals; i += 10) s += "        V" + std::to_string(i) + "$1 += K$1;\n";
    s += "    }\n    return V1$1;\n}\nint main(void) { return WORK() > 0 ? 0 : 1; }\n";
    return s;
}

struct TGdb {
    GPid PID{};
    int IN{-1};
    FILE* OUT{nullptr};
};

// Returns the line without its newline. A blank line and the end of the stream both give "", so
// ask looks at feof to tell them apart.
std::string read_line(TGdb& g) {
    std::string line;
    for (int c; (c = fgetc(g.OUT)) != EOF && c != '\n';) line += (char)c;
    return line;
}

// Sends the commands and collects the lines up to the last answer ("^..." lines) expected.
std::vector<std::string> ask(TGdb& g, const std::vector<std::string>& cmds, int answers, bool until_stop) {
    std::string text;
    for (const auto& c : cmds) text += c + "\n";
    if (write(g.IN, text.data(), text.size()) != (ssize_t)text.size()) return {};
    std::vector<std::string> lines;
    // Without until_stop this is true from the start and only the answers count. With it, the loop
    // also waits for *stopped, which comes after the ^running answer.
    bool stopped = !until_stop;
    while (answers > 0 || !stopped) {
        std::string l = read_line(g);
        if (l.empty() && feof(g.OUT)) break;
        // An answer may carry a number in front: 9912^done counts as well as ^done.
        if (l.rfind("^", 0) == 0 || (l.size() > 4 && l.compare(0, 2, "99") == 0 && l.find('^') != std::string::npos)) --answers;
        if (l.rfind("*stopped", 0) == 0) stopped = true;
        // Keeps results, *-records and numbered records, and drops console text, = notifications
        // and the (gdb) prompt. On an empty line l[0] is the terminating zero, so nothing is kept.
        if (l[0] == '^' || l[0] == '*' || l[0] == '9') lines.push_back(l);
    }
    return lines;
}

void feed(const std::vector<std::string>& lines) {
    for (const auto& l : lines) {
        // read_line took the newline off, so it is put back here. The copy also gives the call a
        // writable buffer.
        std::string b = l + "\n";
        SUBDBGFEEDGDBOUTPUT(b.data(), b.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    gchar* dir = g_dir_make_tmp("zunvar-bench-XXXXXX", nullptr);
    std::string src = std::string(dir) + "/big.c", exe = std::string(dir) + "/big";
    g_file_set_contents(src.c_str(), make_program().c_str(), -1, nullptr);
    // -O0 keeps each local in memory and each statement a step of its own; -g lets GDB find them
    // by name.
    std::string cc = "gcc -g -O0 -o '" + exe + "' '" + src + "'";
    if (system(cc.c_str()) != 0) return 1;

    TGdb g;
    // mi3 selects the machine interface whose records ask parses, and -nx keeps the user's GDB
    // init files from changing the run.
    const char* argv_gdb[] = {"gdb", "--interpreter=mi3", "-q", "-nx", exe.c_str(), nullptr};
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, (gchar**)argv_gdb, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &g.PID,
                                  &g.IN, &out, nullptr, nullptr))
        return 1;
    g.OUT = fdopen(out, "r");
    // Two answers are due, ^done for the breakpoint and ^running for the start, then the stop.
    // kLocals + 4 is 304, the first statement in the loop, where all locals are initialised.
    ask(g, {"-break-insert big.bas:" + std::to_string(kLocals + 4), "-exec-run"}, 2, true);

    // The tree the inspector fills, with the settings a user has by default.
    G_TDBG.INSPECTSTORE = gtk_tree_store_new(6, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                             G_TYPE_BOOLEAN, G_TYPE_STRING);
    G_TDBG.HIDEDOLLARVARS = G_TDBG.DECODEFBSTRINGS = true;
    G_TDBG.TARGETSTATE = 2;
    auto vars = ask(g, {"-stack-list-variables --no-values"}, 1, false);
    feed(vars);
    std::vector<std::string> creates;
    for (int i = 0; i <= kLocals; ++i) {
        // Names must match make_program. The last pass, i = 300, has to be caught first, or 300 %
        // 10 == 0 would ask for S300$1, which does not exist.
        std::string n = i == kLocals ? "K$1" : (i % 10 == 0 ? "S" : "V") + std::to_string(i) + "$1";
        creates.push_back("-var-create \"v_root_" + n + "\" * \"" + n + "\"");
    }
    feed(ask(g, creates, (int)creates.size(), false));

    double gdb_s = 0, ours_s = 0;
    for (int step = 0; step < kSteps; ++step) {
        auto t0 = Clock::now();
        auto stop = ask(g, {"-exec-next"}, 1, true);
        auto t1 = Clock::now();
        auto answers = ask(g, {"-stack-list-variables --no-values", "-var-update --all-values *"}, 2, false);
        auto t2 = Clock::now();
        // GDB's share is the step up to its stop record plus the answers to both queries.
        gdb_s += std::chrono::duration<double>(t2 - t1).count() + std::chrono::duration<double>(t1 - t0).count();
        std::vector<std::string> lines;
        for (const auto& l : stop)
            if (l.rfind("*stopped", 0) == 0) lines.push_back(l);
        lines.insert(lines.end(), answers.begin(), answers.end());
        auto t3 = Clock::now();
        // Only this call is timed: the replies are already in memory, in the order stop, variable
        // list, update, so no waiting for GDB is counted.
        feed(lines);
        ours_s += std::chrono::duration<double>(Clock::now() - t3).count();
    }
    ask(g, {"-gdb-exit"}, 1, false);
    fclose(g.OUT);
    close(g.IN);
    g_spawn_close_pid(g.PID);
    int rows = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(G_TDBG.INSPECTSTORE), nullptr);
    printf("locals step (%d locals, %d rows, %d steps): zunvar %.3f ms/step, gdb %.3f ms/step, ratio %.3f\n", kLocals,
           rows, kSteps, ours_s * 1000 / kSteps, gdb_s * 1000 / kSteps, ours_s / gdb_s);
    g_unlink(src.c_str());
    g_unlink(exe.c_str());
    g_rmdir(dir);
    g_free(dir);
    // One top-level row is expected for each of the 300 locals and one for K$1. Any other count
    // fails the run, since the time would not be that of a filled inspector.
    return rows == kLocals + 1 ? 0 : 1;
}
