// Build diagnostics, debugger markers, caret placement and bookmarks in real editor tabs.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "project/callbacks.h"
#include "project/gui_panels.h"

namespace {

constexpr int kBookmark = 1 << 0;
constexpr int kError = 1 << 8;
constexpr int kWarning = 1 << 9;

class MarkerTest : public EditorTest {
protected:
    GtkWidget* open(const std::string& name, int lines) {
        std::string text;
        for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\n";
        std::string p = file(name, text);
        SUBOPENFILEBYPATH(p);
        return page(current());
    }
    static int bits(GtkWidget* w, int line1) { return (int)FNSCI(w, SCI_MARKERGET, (uptr_t)(line1 - 1)); }
    static int caret_line(GtkWidget* w) {
        return (int)FNSCI(w, SCI_LINEFROMPOSITION, (uptr_t)FNSCI(w, SCI_GETCURRENTPOS)) + 1;
    }
    static std::string annotation(GtkWidget* w, int line1) {
        sptr_t n = FNSCI(w, SCI_ANNOTATIONGETTEXT, (uptr_t)(line1 - 1), 0);
        std::string s((size_t)n, '\0');
        if (n > 0) FNSCI(w, SCI_ANNOTATIONGETTEXT, (uptr_t)(line1 - 1), (sptr_t)s.data());
        return s;
    }
};

TEST_F(MarkerTest, BuildOutputRowMarksTheLineAndItsActivationMovesTheCaret) {
    GtkWidget* w = open("a.bas", 10);
    G_TIDE.BUILDOUTPUTSTORE = FNCREATEBUILDOUTPUTSTORE();
    SUBBUILDOUTPUT(dir + "/a.bas(3) error 41: Syntax error", false, 0);
    EXPECT_EQ(bits(w, 3) & (kError | kWarning), kError);

    GtkTreePath* row = gtk_tree_path_new_from_string("0");
    SUBBUILDJUMPTODIAGNOSTICPATH(row);
    EXPECT_EQ(caret_line(w), 3);
    EXPECT_EQ(annotation(w, 3), "error 41: Syntax error");

    // A row that knows its tab only by serial does not act on a later tab at the same path.
    TEDITORTAB* t = FNGETTABFROMWIDGET(w);
    SUBBUILDOUTPUTAPPENDROW(1, "a.bas", 7, "error 1: x", "", false, t->SERIAL);
    SUBCLOSEACTIVETAB();
    ASSERT_EQ(pages(), 0);
    GtkWidget* again = open("a.bas", 10);
    FNSCI(again, SCI_GOTOPOS, 0);
    GtkTreePath* serial_row = gtk_tree_path_new_from_string("1");
    SUBBUILDJUMPTODIAGNOSTICPATH(serial_row);
    EXPECT_EQ(caret_line(again), 1);
    EXPECT_EQ(annotation(again, 7), "");
    EXPECT_EQ(bits(again, 7), 0);
    gtk_tree_path_free(row);
    gtk_tree_path_free(serial_row);

    // Emptying the list removes the markers and annotations.
    SUBBUILDOUTPUT(dir + "/a.bas(2) warning 1(0): w", false, 0);
    GtkTreePath* warn_row = gtk_tree_path_new_from_string("2");
    SUBBUILDJUMPTODIAGNOSTICPATH(warn_row);
    gtk_tree_path_free(warn_row);
    EXPECT_EQ(bits(again, 2) & kWarning, kWarning);
    CBONBUILDOUTPUTCLEARCLICKED(nullptr, nullptr);
    EXPECT_EQ(bits(again, 2) & (kError | kWarning), 0);
    EXPECT_EQ(annotation(again, 2), "");
    g_object_unref(G_TIDE.BUILDOUTPUTSTORE);
    G_TIDE.BUILDOUTPUTSTORE = nullptr;
}

TEST_F(MarkerTest, ErrorsWinOverWarningsAndPathsMatchLooselyByCaseAndSlash) {
    GtkWidget* w = open("Main.bas", 20);
    std::string loose = dir + "/MAIN.BAS";
    for (char& c : loose)
        if (c == '/') c = '\\';
    struct Case {
        int line;
        std::vector<int> kinds;
        int want;
    } cases[] = {
        {1, {1, 2}, kError}, {2, {2, 1}, kError}, {3, {2, 2}, kWarning}, {4, {3}, 0}, {5, {1, 1}, kError},
    };
    for (const auto& c : cases) {
        for (int k : c.kinds) SUBEDITORADDBUILDDIAGNOSTICMARKER(loose, nullptr, c.line, k);
        EXPECT_EQ(bits(w, c.line) & (kError | kWarning), c.want) << c.line;
    }
    // Line 0 and lines beyond the document put nothing; another path marks nothing.
    SUBEDITORADDBUILDDIAGNOSTICMARKER(loose, nullptr, 0, 1);
    SUBEDITORADDBUILDDIAGNOSTICMARKER(loose, nullptr, 500, 1);
    SUBEDITORADDBUILDDIAGNOSTICMARKER(dir + "/other.bas", nullptr, 6, 1);
    EXPECT_EQ(FNSCI(w, SCI_MARKERNEXT, 5, kError | kWarning), -1);
    // The tab record itself qualifies whatever its path.
    SUBEDITORADDBUILDDIAGNOSTICMARKER("", FNGETTABFROMWIDGET(w), 7, 2);
    EXPECT_EQ(bits(w, 7) & kWarning, kWarning);

    // One annotation at a time; a line beyond the end shows on the last line.
    SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(w, 3, 2, "  warning 1: first  ");
    EXPECT_EQ(annotation(w, 3), "warning 1: first");
    EXPECT_EQ(FNSCI(w, SCI_ANNOTATIONGETSTYLE, 2), 241);
    SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(w, 500, 1, "error 2: second");
    int last = (int)FNSCI(w, SCI_GETLINECOUNT);
    EXPECT_EQ(annotation(w, 3), "");
    EXPECT_EQ(annotation(w, last), "error 2: second");
    EXPECT_EQ(bits(w, last) & kError, kError);
    EXPECT_EQ(FNSCI(w, SCI_ANNOTATIONGETSTYLE, (uptr_t)(last - 1)), 240);

    SUBEDITORCLEARALLBUILDDIAGNOSTICS();
    EXPECT_EQ(FNSCI(w, SCI_MARKERNEXT, 0, kError | kWarning), -1);
    EXPECT_EQ(annotation(w, last), "");
}

// Pixels of the symbol margin beside a document line that differ from those beside a plain line, as
// the window shows them once the editor has drawn itself again.
int MarginIconPixels(GtkWidget* w, int line1, int plain1) {
    int draws = 0;
    auto count = [](GtkWidget*, cairo_t*, gpointer n) -> gboolean {
        ++*static_cast<int*>(n);
        return FALSE;
    };
    gulong id = g_signal_connect_after(w, "draw", G_CALLBACK(+count), &draws);
    gtk_widget_queue_draw(w);
    bool drawn = PumpUntil([&] { return draws > 0; }, std::chrono::seconds(3));
    g_signal_handler_disconnect(w, id);
    if (!drawn) return -1;
    gdk_display_sync(gtk_widget_get_display(w));
    int x0 = (int)FNSCI(w, SCI_GETMARGINWIDTHN, 0), x1 = x0 + (int)FNSCI(w, SCI_GETMARGINWIDTHN, 1);
    int h = (int)FNSCI(w, SCI_TEXTHEIGHT, 0);
    auto top = [&](int l) { return (int)FNSCI(w, SCI_POINTYFROMPOSITION, 0, FNSCI(w, SCI_POSITIONFROMLINE, l - 1)); };
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    if (gtk_widget_get_has_window(w)) a.x = a.y = 0;  // its own window starts at its corner
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(w), a.x, a.y, a.width, a.height);
    if (!shot) return -1;
    const guchar* data = gdk_pixbuf_get_pixels(shot);
    int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    int y_icon = top(line1), y_plain = top(plain1), differ = 0;
    for (int dy = 0; dy < h; ++dy)
        for (int x = x0; x < x1; ++x) {
            if (y_icon + dy >= a.height || y_plain + dy >= a.height) continue;
            const guchar* p = data + (size_t)(y_icon + dy) * stride + (size_t)x * n;
            const guchar* q = data + (size_t)(y_plain + dy) * stride + (size_t)x * n;
            differ += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
        }
    g_object_unref(shot);
    return differ;
}

// The margin shows an icon beside each marked line in view, wherever the view starts, and none
// beside a line the view leaves out.
TEST_F(MarkerTest, ErrorAndWarningIconsAreDrawnBesideTheMarkedLinesInView) {
    GtkWidget* w = open("icons.bas", 400);
    TEDITORTAB* tab = FNGETTABFROMWIDGET(w);
    ASSERT_GT(FNSCI(w, SCI_GETMARGINWIDTHN, 1), 0);
    SUBEDITORADDBUILDDIAGNOSTICMARKER("", tab, 3, 1);
    SUBEDITORADDBUILDDIAGNOSTICMARKER("", tab, 6, 2);
    SUBEDITORADDBUILDDIAGNOSTICMARKER("", tab, 130, 1);
    SUBEDITORADDBUILDDIAGNOSTICMARKER("", tab, 390, 2);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_is_drawable(w) && FNSCI(w, SCI_LINESONSCREEN) > 10; },
                          std::chrono::seconds(3)));
    EXPECT_GT(MarginIconPixels(w, 3, 4), 20);
    EXPECT_GT(MarginIconPixels(w, 6, 4), 20);
    EXPECT_EQ(MarginIconPixels(w, 5, 4), 0);
    // A view starting past the first marks and ending before the last.
    FNSCI(w, SCI_SETFIRSTVISIBLELINE, 120);
    PumpEvents();
    EXPECT_GT(MarginIconPixels(w, 130, 125), 20);
    EXPECT_EQ(MarginIconPixels(w, 128, 125), 0);
}

TEST_F(MarkerTest, DebuggerMarkersFollowTheBreakpointTableAndTheExecutionLine) {
    GtkWidget* a = open("prog.bas", 10);
    ASSERT_EQ(g_mkdir_with_parents((dir + "/sub").c_str(), 0700), 0);
    GtkWidget* same_name = open("sub/prog.bas", 10);
    GtkWidget* other = open("other.bas", 10);
    struct Bp {
        std::string file;
        int line;
        bool enabled;
        std::string cond;
        int ignore;
        bool watch;
    } bps[] = {
        {dir + "/prog.bas", 2, true, "", 0, false},     // plain: 1
        {dir + "/prog.bas", 3, true, "", 2, false},     // ignore count: 2
        {"C:\\elsewhere\\PROG.BAS", 4, false, "x > 1", 0, false},  // disabled wins: 3
        {dir + "/prog.bas", 5, true, "", 0, true},      // watchpoints are not marked
        {dir + "/prog.bas", 0, true, "", 0, false},     // no line
    };
    G_TDBG.BPCOUNT = 0;
    for (const auto& b : bps) {
        TDBGBREAKPOINTITEM& it = G_TDBG.BREAKPOINTS[(size_t)G_TDBG.BPCOUNT++];
        it = TDBGBREAKPOINTITEM();
        it.FILE = b.file;
        it.LINE = b.line;
        it.ENABLED = b.enabled;
        it.COND = b.cond;
        it.IGNORECOUNT = b.ignore;
        it.ISWATCHPOINT = b.watch;
    }
    SUBDBGREDRAWALLMARKERS();
    for (GtkWidget* w : {a, same_name}) {
        EXPECT_EQ(bits(w, 2), 1 << 1);
        EXPECT_EQ(bits(w, 3), 1 << 2);
        EXPECT_EQ(bits(w, 4), 1 << 3);
        EXPECT_EQ(bits(w, 5), 0);
    }
    EXPECT_EQ(FNSCI(other, SCI_MARKERNEXT, 0, 0x1E), -1);

    // The location activates the first tab of that name and puts the execution marker there.
    SUBDBGHIGHLIGHTLOCATION(dir + "/prog.bas", 6);
    EXPECT_EQ(G_TDBG.EXECFILE, dir + "/prog.bas");
    EXPECT_EQ(G_TDBG.EXECLINE, 6);
    EXPECT_EQ(page(current()), a);
    EXPECT_EQ(caret_line(a), 6);
    EXPECT_EQ(bits(a, 6), 1 << 4);
    SUBDBGCLEAREXECHIGHLIGHT();
    EXPECT_EQ(G_TDBG.EXECLINE, 0);
    EXPECT_EQ(bits(a, 6), 0);
    EXPECT_EQ(bits(a, 2), 1 << 1);  // breakpoints stay

    // A location in a file no tab shows opens it; a missing file opens nothing but is recorded.
    std::string fresh = file("fresh.bas", "a\nb\nc\n");
    int before = pages();
    SUBDBGHIGHLIGHTLOCATION(fresh, 2);
    ASSERT_EQ(pages(), before + 1);
    EXPECT_EQ(tab(current())->FILEPATH, fresh);
    EXPECT_FALSE(tab(current())->MODIFIED);
    EXPECT_EQ(bits(page(current()), 2), 1 << 4);
    SUBDBGHIGHLIGHTLOCATION(dir + "/missing.bas", 3);
    EXPECT_EQ(pages(), before + 1);
    EXPECT_EQ(G_TDBG.EXECLINE, 3);
    G_TDBG.BPCOUNT = 0;
    SUBDBGCLEAREXECHIGHLIGHT();
}

TEST_F(MarkerTest, CaretPlacementPutsTheLineAThirdDownAndSurvivesAClosedTab) {
    GtkWidget* w = open("long.bas", 1000);
    PumpUntil([&] { return FNSCI(w, SCI_LINESONSCREEN) > 6; }, std::chrono::seconds(5));
    sptr_t n = FNSCI(w, SCI_LINESONSCREEN);
    ASSERT_GT(n, 6);
    SUBEDITORSCROLLTOLINECOL(w, 900, 3, false);
    EXPECT_EQ(FNSCI(w, SCI_GETCURRENTPOS), FNSCI(w, SCI_POSITIONFROMLINE, 899) + 3);
    EXPECT_EQ(FNSCI(w, SCI_GETFIRSTVISIBLELINE), 899 - n / 3);
    SUBEDITORSCROLLTOLINECOL(w, 5, 99, false);  // column clipped at the line end
    EXPECT_EQ(FNSCI(w, SCI_GETCURRENTPOS), FNSCI(w, SCI_GETLINEENDPOSITION, 4));
    EXPECT_EQ(FNSCI(w, SCI_GETFIRSTVISIBLELINE), 0);
    SUBEDITORSCROLLTOLINECOL(w, 5000, 0, false);  // limited to the line count
    EXPECT_EQ(caret_line(w), (int)FNSCI(w, SCI_GETLINECOUNT));
    SUBEDITORSCROLLTOLINECOL(nullptr, 5, 0, false);

    // The idle repeat skips a tab that was closed before it ran.
    SUBEDITORSCROLLTOLINECOL(w, 10, 0, true);
    SUBCLOSEACTIVETAB();
    PumpEvents();
    EXPECT_EQ(pages(), 0);
}

TEST_F(MarkerTest, BookmarksToggleWalkWithWrapAndClear) {
    GtkWidget* w = open("b.bas", 20);
    for (int line : {4, 12}) {
        FNSCI(w, SCI_GOTOLINE, (uptr_t)(line - 1));
        SUBEDITORTOGGLEBOOKMARK();
    }
    EXPECT_EQ(bits(w, 4), kBookmark);
    EXPECT_EQ(bits(w, 12), kBookmark);
    struct Step {
        void (*cmd)();
        int want;
    } steps[] = {{SUBEDITORNEXTBOOKMARK, 4}, {SUBEDITORNEXTBOOKMARK, 12}, {SUBEDITORPREVBOOKMARK, 4},
                 {SUBEDITORPREVBOOKMARK, 12}};
    FNSCI(w, SCI_GOTOLINE, 12);  // on line 13: next wraps to the first bookmark
    for (const auto& s : steps) {
        s.cmd();
        EXPECT_EQ(caret_line(w), s.want);
    }
    SUBEDITORTOGGLEBOOKMARK();  // caret on line 12: removes it
    EXPECT_EQ(bits(w, 12), 0);
    SUBEDITORCLEARBOOKMARKS();
    EXPECT_EQ(FNSCI(w, SCI_MARKERNEXT, 0, kBookmark), -1);
    FNSCI(w, SCI_GOTOLINE, 7);
    SUBEDITORNEXTBOOKMARK();  // none: the caret stays
    EXPECT_EQ(caret_line(w), 8);
}

TEST_F(MarkerTest, ActiveTabFileAndLineNeedsASavedFile) {
    std::string path;
    int line = 0;
    EXPECT_FALSE(FNDBGGETACTIVETABFILEANDLINE(path, line));
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled", "x\n");
    EXPECT_FALSE(FNDBGGETACTIVETABFILEANDLINE(path, line));
    GtkWidget* w = open("c.bas", 5);
    FNSCI(w, SCI_GOTOLINE, 3);
    ASSERT_TRUE(FNDBGGETACTIVETABFILEANDLINE(path, line));
    EXPECT_EQ(path, dir + "/c.bas");
    EXPECT_EQ(line, 4);
}

}  // namespace
