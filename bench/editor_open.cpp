// Opening a 130,000-line FreeBASIC file into an editor tab, against loading the same bytes into a bare
// Scintilla widget in the same run. Needs a display (run under xvfb-run).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "editor/callbacks.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string make_source(int lines) {
    std::string s;
    // Four lines take at most 125 bytes with six-digit numbers, so 40 a line is enough for the
    // string never to grow again.
    s.reserve((size_t)lines * 40);
    for (int i = 0; i < lines; ++i) {
        switch (i % 4) {
            case 0: s += "Sub Proc" + std::to_string(i) + "(ByVal n As Integer)\n"; break;
            case 1: s += "    Dim s As String = \"line " + std::to_string(i) + "\" ' note\n"; break;
            case 2: s += "    If n > 0 Then Print s & Str(n * 2)\n"; break;
            default: s += "End Sub\n"; break;
        }
    }
    return s;
}

// Handles events until none are pending, without blocking, so that work left by closing tabs does
// not run into the next measurement.
void pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

double bare_widget_ms(const std::string& path) {
    auto t0 = Clock::now();
    gchar* data = nullptr;
    gsize len = 0;
    g_file_get_contents(path.c_str(), &data, &len, nullptr);
    GtkWidget* sci = scintilla_new();
    // No container owns this widget, so its floating reference is taken here and dropped by the
    // unref below.
    g_object_ref_sink(sci);
    FNSCI(sci, SCI_SETCODEPAGE, SC_CP_UTF8);
    // The document takes over the lexer object, so it is not released here.
    FNSCI(sci, SCI_SETILEXER, 0, (sptr_t)CreateLexer("freebasic"));
    // Scintilla copies the bytes, which is why data can be freed afterwards.
    FNSCI(sci, SCI_APPENDTEXT, len, (sptr_t)data);
    // Forgets the append as an undo step; the save point then marks the text as unmodified, as a
    // freshly opened file is.
    FNSCI(sci, SCI_EMPTYUNDOBUFFER);
    FNSCI(sci, SCI_SETSAVEPOINT);
    auto t1 = Clock::now();
    g_free(data);
    g_object_unref(sci);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double tab_open_ms(const std::string& path) {
    auto t0 = Clock::now();
    SUBOPENFILEBYPATH(path);
    auto t1 = Clock::now();
    // Closing comes after the clock has stopped, and each round starts again without the tab of
    // the last one.
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK);
    pump();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Takes a copy, so sorting leaves the caller's order alone. It needs at least one value; with 15
// it returns the eighth smallest, and an even count would give the upper of the middle two.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Unlike gtk_init, this returns FALSE without a display instead of ending the program, so a
    // message can be printed.
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "bench_editor_open: no display\n");
        return 1;
    }
    // No settings file is read here, so the theme and editor options are filled in by hand before
    // the editor area is created.
    SUBTHEMEINITDEFAULTLIGHT(G_TIDE.ACTIVETHEME);
    G_TIDE.EDITORFONT = "Monospace 11";
    G_TIDE.TABWIDTH = 4;
    G_TIDE.SHOWLINENUMBERS = true;
    G_TIDE.SHOWCHANGEHISTORY = true;
    G_TIDE.ENABLECODEFOLDING = true;
    G_TIDE.DEFAULTENCODING = "UTF-8";
    G_TIDE.DEFAULTEOLMODE = SC_EOL_LF;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(win), FNCREATEEDITORAREA());

    gchar* tmpdir = g_dir_make_tmp("zunvar-bench-XXXXXX", nullptr);
    std::string path = std::string(tmpdir) + "/big.bas";
    std::string src = make_source(130000);
    g_file_set_contents(path.c_str(), src.data(), (gssize)src.size(), nullptr);

    const int runs = 15;
    std::vector<double> bare, tab;
    bare_widget_ms(path);  // warm-up: file cache, lexer library
    tab_open_ms(path);
    // The two loads alternate, so slow spells of the machine fall on both medians.
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bare_widget_ms(path));
        tab.push_back(tab_open_ms(path));
    }
    double b = median(bare), t = median(tab);
    printf("file: 130000 lines, %zu bytes\n", src.size());
    printf("bare Scintilla widget load: %8.2f ms (median of %d)\n", b, runs);
    printf("open into an editor tab:    %8.2f ms (median of %d)\n", t, runs);
    printf("ratio: %.2fx\n", t / b);

    // Runs while the window and its editor widgets still exist.
    SUBCLEANUPEDITORRESOURCES();
    gtk_widget_destroy(win);
    g_unlink(path.c_str());
    g_rmdir(tmpdir);
    g_free(tmpdir);
    return 0;
}
