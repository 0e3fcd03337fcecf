// Find All over a generated project of about 3,000 files / 40 MB into the real Search Results list,
// against grep -rn (and -i) on the same tree; Replace All of a word on each line of a 130,000-line
// buffer, against a bare Scintilla loop of SCI_SEARCHINTARGET / SCI_REPLACETARGET in one undo action.
// Needs a display (run under xvfb-run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Builds lines in a cycle of six, of which three hold the searched word: "counter" in cases 1 and
// 3, "Counter" twice in case 4. A file of 300 lines has 50 cycles, so grep reports 150 lines
// caselessly and 100 with case. Changing a line here changes the expected counts of both searches.
std::string module_text(int file, int lines) {
    std::string s;
    s.reserve((size_t)lines * 44);
    for (int i = 0; i < lines; ++i) {
        switch (i % 6) {
            case 0:
                s += "Sub Proc" + std::to_string(file) + "_" + std::to_string(i) + "(ByVal n As Integer)\n";
                break;
            case 1:
                s += "    Dim counter As Integer = " + std::to_string(i) + " ' running total\n";
                break;
            case 2:
                s += "    If n > 0 Then Print \"value\"; Str(n * 2)\n";
                break;
            case 3:
                s += "    For k As Integer = 1 To n: counter += k: Next\n";
                break;
            case 4:
                s += "    Counter = Counter \\ 2\n";
                break;
            default:
                s += "End Sub\n";
                break;
        }
    }
    return s;
}

// grep's output is read straight from its pipe in large reads, counting lines: a reader that woke for
// every few kilobytes would slow grep down on a busy machine.
double grep_ms(const std::string& dir, const std::string& word, bool caseless, size_t& lines) {
    // The array borrows its pointers from word and dir, which outlive the call, and must end with
    // a null pointer.
    std::vector<const char*> argv = {"grep", "-rn"};
    if (caseless) argv.push_back("-i");
    argv.push_back(word.c_str());
    argv.push_back(dir.c_str());
    argv.push_back(nullptr);
    GPid pid = 0;
    gint out = -1;
    lines = 0;
    std::vector<char> buf((size_t)1 << 20);
    auto t0 = Clock::now();
    // Leaving descriptors open lets GLib start grep without forking this process: after a fork every
    // page of ours would be copied on its next write, and that cost would land in the next find all.
    if (!g_spawn_async_with_pipes(nullptr, (gchar**)argv.data(), nullptr,
                                  (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                                                G_SPAWN_DO_NOT_REAP_CHILD),
                                  nullptr, nullptr, &pid, nullptr, &out, nullptr, nullptr))
        return -1;
    // Newlines are counted, not chunks, so a line cut by the end of one read is still counted
    // once, when its newline arrives. The loop ends at 0 (grep closed its end) or at a negative
    // result.
    for (ssize_t n; (n = read(out, buf.data(), buf.size())) > 0;) lines += (size_t)std::count(buf.data(), buf.data() + n, '\n');
    // Closing before the wait means that, had reading stopped early, grep would fail on its next
    // write instead of blocking on a full pipe.
    close(out);
    // The child was started with G_SPAWN_DO_NOT_REAP_CHILD, so it has to be reaped here; its exit
    // belongs to the measured time.
    waitpid(pid, nullptr, 0);
    double t = ms_since(t0);
    g_spawn_close_pid(pid);
    return t;
}

double find_all_ms(bool match_case) {
    // Set before the clock starts, so that whatever the toggle triggers is not counted as search
    // time.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TSEARCH.MATCHCASETOGGLE), match_case);
    auto t0 = Clock::now();
    SUBSEARCHFINDALL();
    return ms_since(t0);
}

// Takes a copy, so sorting leaves the caller's order alone. Three values give index 1, the middle
// one; an even count would give the upper of the two middle values. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void bench_find_all(const std::string& dir) {
    // BENCH_SEARCH_FILES changes the number of files, and its mere presence also makes main skip
    // the replace benchmark.
    const int files = getenv("BENCH_SEARCH_FILES") ? atoi(getenv("BENCH_SEARCH_FILES")) : 3000, lines = 300;
    size_t bytes = 0;
    SUBPROJECTCLEAR();
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJENCODING = "UTF-8";
    G_TIDE.PROJLOADED = true;
    for (int f = 0; f < files; ++f) {
        // Spreads the files over 30 directories: with 3,000 files each gets 100, and file 31 lands
        // in m1.
        std::string sub = dir + "/m" + std::to_string(f % 30);
        g_mkdir_with_parents(sub.c_str(), 0755);
        std::string path = sub + "/mod" + std::to_string(f) + ".bas";
        std::string text = module_text(f, lines);
        g_file_set_contents(path.c_str(), text.data(), (gssize)text.size(), nullptr);
        bytes += text.size();
        FNPROJECTADDITEM(path, PROJITEM_MODULE);
    }
    gtk_entry_set_text(GTK_ENTRY(G_TSEARCH.FINDENTRY), "counter");
    G_TSEARCH.SCOPE = 3;
    printf("find all: %d files, %.1f MB\n", files, bytes / 1e6);
    for (bool match_case : {false, true}) {
        std::vector<double> ours, peer;
        size_t grep_lines = 0;
        // The two searches take turns, so a slow spell of the machine tends to touch both and not
        // just one side of the ratio.
        for (int r = 0; r < 3; ++r) {
            peer.push_back(grep_ms(dir, "counter", !match_case, grep_lines));
            ours.push_back(find_all_ms(match_case));
        }
        double o = median(ours), p = median(peer);
        printf("  %s: %lld rows in %.1f ms, grep -rn%s %zu lines in %.1f ms, ratio %.2fx\n",
               match_case ? "match case" : "caseless", (long long)G_TSEARCH.RESULTCOUNT, o, match_case ? "" : " -i",
               grep_lines, p, o / p);
    }
    SUBPROJECTCLEAR();
}

// Each line holds "total" twice as a whole word, which is where the 260,000 replacements printed
// for 130,000 lines come from.
std::string big_buffer(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += "    total = total + value" + std::to_string(i % 97) + " ' add\n";
    return s;
}

double bare_replace_ms(const std::string& text) {
    GtkWidget* sci = scintilla_new();
    // The new widget has a floating reference and is never put in a container; sinking it makes
    // this function the owner, so the unref at the end releases it.
    g_object_ref_sink(sci);
    FNSCI(sci, SCI_SETCODEPAGE, SC_CP_UTF8);
    FNSCI(sci, SCI_APPENDTEXT, text.size(), (sptr_t)text.data());
    auto t0 = Clock::now();
    FNSCI(sci, SCI_BEGINUNDOACTION);
    FNSCI(sci, SCI_SETSEARCHFLAGS, SCFIND_WHOLEWORD);
    const char* find = "total";
    const char* repl = "grand";
    sptr_t pos = 0, len = FNSCI(sci, SCI_GETLENGTH);
    while (true) {
        // The search narrows the target to the match, so the whole remaining range has to be set
        // again on each pass. In the first line "total" is found at 4 to 9, and the next pass
        // searches from 9 and finds the second at 12.
        FNSCI(sci, SCI_SETTARGETRANGE, (uptr_t)pos, len);
        if (FNSCI(sci, SCI_SEARCHINTARGET, 5, (sptr_t)find) < 0) break;
        FNSCI(sci, SCI_REPLACETARGET, 5, (sptr_t)repl);
        // After a replacement the target covers the new text, so its end is the first position not
        // yet handled and inserted text is never searched again.
        pos = FNSCI(sci, SCI_GETTARGETEND);
        // Both words have five bytes, so the length stays the same here; reading it again keeps
        // the loop correct for words of other lengths.
        len = FNSCI(sci, SCI_GETLENGTH);
    }
    FNSCI(sci, SCI_ENDUNDOACTION);
    double t = ms_since(t0);
    g_object_unref(sci);
    return t;
}

// Opens the text in a real editor tab and fills in the search panel before the clock starts, so
// only the replace call is measured. The tab is removed afterwards, so each run begins with fresh
// text.
double ours_replace_ms(const std::string& text) {
    TEDITORTAB* tab = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "big.bas", text);
    G_TIDE.LASTFOCUSEDEDITOR = tab->SCIWIDGET;
    gtk_entry_set_text(GTK_ENTRY(G_TSEARCH.FINDENTRY), "total");
    gtk_entry_set_text(GTK_ENTRY(G_TSEARCH.REPLACEENTRY), "grand");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TSEARCH.MATCHCASETOGGLE), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TSEARCH.WHOLEWORDTOGGLE), TRUE);
    G_TSEARCH.SCOPE = 0;
    auto t0 = Clock::now();
    SUBSEARCHREPLACEALL();
    double t = ms_since(t0);
    // Clears both marks of an edited buffer, Scintilla's save point and the tab's own flag, before
    // the tab is destroyed.
    FNSCI(tab->SCIWIDGET, SCI_SETSAVEPOINT);
    tab->MODIFIED = false;
    SUBDESTROYEDITORTAB(tab->SCIWIDGET);
    return t;
}

void bench_replace_all() {
    std::string text = big_buffer(130000);
    std::vector<double> ours, peer;
    for (int r = 0; r < 3; ++r) {
        peer.push_back(bare_replace_ms(text));
        ours.push_back(ours_replace_ms(text));
    }
    double o = median(ours), p = median(peer);
    printf("replace all: 130000 lines, %zu bytes, 260000 replacements\n", text.size());
    printf("  bare Scintilla loop %.1f ms, replace all %.1f ms, ratio %.2fx\n", p, o, o / p);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "bench_search: no display\n");
        return 1;
    }
    // The settings are filled in by hand and before the editor area and panels are built below.
    SUBTHEMEINITDEFAULTLIGHT(G_TIDE.ACTIVETHEME);
    G_TIDE.EDITORFONT = "Monospace 11";
    G_TIDE.TABWIDTH = 4;
    G_TIDE.DEFAULTENCODING = "UTF-8";
    G_TIDE.DEFAULTEOLMODE = SC_EOL_LF;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), FNCREATEEDITORAREA(), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), FNCREATESEARCHPANEL(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), FNCREATESEARCHRESULTSPANEL(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(win), box);
    G_TIDE.MAINWINDOW = win;

    gchar* dir = g_dir_make_tmp("zunvar-bench-search-XXXXXX", nullptr);
    if (!dir) return 1;
    bench_find_all(dir);
    if (!getenv("BENCH_SEARCH_FILES")) bench_replace_all();
    // The tree has subdirectories, hence a recursive rm. The call waits for it to finish, so dir
    // may be freed right after.
    std::vector<const char*> rm = {"rm", "-rf", dir, nullptr};
    g_spawn_sync(nullptr, (gchar**)rm.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr);
    g_free(dir);
    gtk_widget_destroy(win);
    return 0;
}
