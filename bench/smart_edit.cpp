// Enter after a block opener and a block highlight update at line 125,000 of a 130,000-line source,
// beside SCI_GETTEXT of the same buffer in the same run. Needs a display (run under xvfb-run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "editor/callbacks.h"
#include "editor/fb_smart_edit.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 130000;
constexpr int kCaretLine = 125000;

// Procedures with loops, branches, Select blocks and comments, an "Asm" block near the top.
std::string make_source() {
    std::string s = "Asm\n    mov eax, 1\nEnd Asm\n";
    int line = 3;
    for (int i = 0; line < kLines; ++i) {
        std::string n = std::to_string(i);
        const char* body[] = {"Sub Proc", "(ByVal n As Integer)\n",
                              "    Dim s As String = \"row ", "\" ' note\n",
                              "    For k As Integer = 1 To n\n", "",
                              "        If k Mod 2 = 0 Then\n", "",
                              "            Print s; k\n", "",
                              "        Else\n", "",
                              "            Select Case k\n", "",
                              "            Case 1 : Print \"one\"\n", "",
                              "            Case Else\n", "",
                              "            End Select\n", "",
                              "        End If\n", "",
                              "    Next\n", "",
                              "End Sub\n", ""};
        for (size_t b = 0; b < sizeof body / sizeof body[0] && line < kLines; b += 2, ++line)
            s += std::string(body[b]) + (body[b + 1][0] ? n + body[b + 1] : "");
    }
    return s;
}

void pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The first line at or after from whose text starts with the given words.
int find_line(GtkWidget* w, int from, const std::string& prefix) {
    int count = (int)FNSCI(w, SCI_GETLINECOUNT);
    for (int l = from; l < count; ++l)
        if (FNSMARTGETLINETEXT(w, l).rfind(prefix, 0) == 0) return l;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "bench_smart_edit: no display\n");
        return 1;
    }
    SUBTHEMEINITDEFAULTLIGHT(G_TIDE.ACTIVETHEME);
    G_TIDE.EDITORFONT = "Monospace 11";
    G_TIDE.TABWIDTH = 4;
    G_TIDE.USESPACESFORTABS = true;
    G_TIDE.AUTOINDENTONENTER = true;
    G_TIDE.AUTOCLOSEBLOCKS = true;
    G_TIDE.HIGHLIGHTMATCHINGBLOCKS = true;
    G_TIDE.DEFAULTENCODING = "UTF-8";
    G_TIDE.DEFAULTEOLMODE = SC_EOL_LF;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 900, 700);
    gtk_container_add(GTK_CONTAINER(win), FNCREATEEDITORAREA());
    gtk_widget_show_all(win);

    gchar* tmpdir = g_dir_make_tmp("zunvar-bench-XXXXXX", nullptr);
    std::string path = std::string(tmpdir) + "/big.bas";
    std::string src = make_source();
    g_file_set_contents(path.c_str(), src.data(), (gssize)src.size(), nullptr);
    SUBOPENFILEBYPATH(path);
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab) {
        fprintf(stderr, "bench_smart_edit: the file did not open\n");
        return 1;
    }
    GtkWidget* w = tab->SCIWIDGET;
    // The view shows the caret's region, so Scintilla has styled the text above it.
    int opener = find_line(w, kCaretLine, "    For ");
    int closer = find_line(w, opener, "    Next");
    FNSCI(w, SCI_GOTOLINE, (uptr_t)opener);
    FNSCI(w, SCI_SCROLLCARET);
    FNSCI(w, SCI_COLOURISE, 0, -1);
    pump();

    const int runs = 25;
    std::vector<double> base, enter, highlight;
    sptr_t len = FNSCI(w, SCI_GETLENGTH);
    std::string copy((size_t)len + 1, '\0');
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        FNSCI(w, SCI_GETTEXT, (uptr_t)len + 1, (sptr_t)copy.data());
        base.push_back(ms_since(t0));

        // Enter at the end of a "For" line whose "Next" stands below: indentation plus the closer search.
        FNSCI(w, SCI_GOTOPOS, (uptr_t)FNSCI(w, SCI_GETLINEENDPOSITION, (uptr_t)opener));
        t0 = Clock::now();
        FNSCI(w, SCI_NEWLINE);
        enter.push_back(ms_since(t0));
        FNSCI(w, SCI_UNDO);
        FNSCI(w, SCI_UNDO);

        FNSCI(w, SCI_GOTOPOS, (uptr_t)FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)closer) + 5);
        t0 = Clock::now();
        SUBSMARTEDITUPDATEBLOCKHIGHLIGHT(w);
        highlight.push_back(ms_since(t0));
    }
    bool intact = FNSCI(w, SCI_GETLENGTH) == (sptr_t)src.size();
    // Format Indentation of the whole document, with every line to re-indent: once, it is not per key.
    FNSCI(w, SCI_SETEMPTYSELECTION, 0);
    G_TIDE.TABWIDTH = 2;
    auto t0 = Clock::now();
    SUBSMARTEDITFORMATINDENTATION();
    double f = ms_since(t0);
    G_TIDE.TABWIDTH = 4;
    double b = median(base), e = median(enter), h = median(highlight);
    printf("file: %d lines, %zu bytes; caret at line %d\n", kLines, src.size(), opener + 1);
    printf("SCI_GETTEXT of the buffer:       %8.3f ms (median of %d)\n", b, runs);
    printf("Enter after a block opener:      %8.3f ms  ratio %.2fx\n", e, e / b);
    printf("block highlight on a keyword:    %8.3f ms  ratio %.2fx\n", h, h / b);
    printf("Format Indentation, whole file:  %8.1f ms  ratio %.0fx\n", f, f / b);
    printf("goal: under 16 ms each: %s%s\n", e < 16 && h < 16 ? "met" : "missed", intact ? "" : " (text changed!)");

    SUBCLEANUPEDITORRESOURCES();
    gtk_widget_destroy(win);
    g_unlink(path.c_str());
    g_rmdir(tmpdir);
    g_free(tmpdir);
    return 0;
}
