// What the tab editors do on their own: notifications from real typing and clicks, and the caret highlights.
#include <gtest/gtest.h>

#include <functional>

#include "codeintel/fb_intellisense.h"
#include "editor/fb_lexer.h"
#include "editor_fixture.h"
#include "shell/gui_panels.h"

namespace {

class NotifyTest : public EditorTest {
protected:
    GtkWidget* open(const std::string& name, const std::string& text) { return open_focused(name, text); }
    static void key(GtkWidget* w, guint keyval, guint modifiers = 0) { SendKey(w, keyval, modifiers); }
    static void type(GtkWidget* w, const std::string& s) { TypeKeys(w, s); }
    static void notify(GtkWidget* w, SCNotification scn) { CBONSCINTILLANOTIFY(w, 0, &scn, nullptr); }
    static SCNotification margin_click(GtkWidget* w, int line0) {
        SCNotification scn{};
        scn.nmhdr.code = SCN_MARGINCLICK;
        scn.margin = 1;
        scn.position = FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)line0);
        return scn;
    }
};

TEST_F(NotifyTest, TypedBracesAreHighlightedAsAPairOrAsBad) {
    GtkWidget* w = open("b.bas", "x = 1\n");
    FNSCI(w, SCI_DOCUMENTEND);
    intptr_t a = 0, b = 0;
    type(w, "(");
    ASSERT_EQ(text_of(w), "x = 1\n(");
    EXPECT_TRUE(FNEDITORGETBRACEHIGHLIGHT(w, a, b));
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, -1);  // unmatched: bad brace
    type(w, ")");
    ASSERT_EQ(text_of(w), "x = 1\n()");
    // Scintilla reports caret updates when it paints next.
    PumpUntil([&] { return FNEDITORGETBRACEHIGHLIGHT(w, a, b) && a == 7; }, std::chrono::seconds(3));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 6);
    // Between ")" and "(" the brace before the caret wins; away from braces the highlight clears.
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t)"(a)(b)");
    FNSCI(w, SCI_GOTOPOS, 3);
    PumpUntil([&] { return FNEDITORGETBRACEHIGHLIGHT(w, a, b) && a == 2; }, std::chrono::seconds(3));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 0);
    key(w, GDK_KEY_Right);
    key(w, GDK_KEY_Right);
    EXPECT_EQ(FNSCI(w, SCI_GETCURRENTPOS), 5);
    PumpUntil([&] { return FNEDITORGETBRACEHIGHLIGHT(w, a, b) && a == 5; }, std::chrono::seconds(3));
    EXPECT_EQ(a, 5);  // after "(b": the "(" at 3 does not touch the caret; ")" at 5 does
    EXPECT_EQ(b, 3);
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t)"abc");
    FNSCI(w, SCI_GOTOPOS, 1);
    EXPECT_TRUE(PumpUntil([&] { return !FNEDITORGETBRACEHIGHLIGHT(w, a, b); }, std::chrono::seconds(3)));
}

TEST_F(NotifyTest, MarginClickTogglesBookmarksAndShowsThenHidesDiagnostics) {
    GtkWidget* w = open("m.bas", "a\nb\nc\nd\n");
    // Scintilla's own click handling reports this notification for the symbol margin.
    notify(w, margin_click(w, 1));
    EXPECT_EQ(FNSCI(w, SCI_MARKERGET, 1) & 1, 1);
    notify(w, margin_click(w, 1));
    EXPECT_EQ(FNSCI(w, SCI_MARKERGET, 1) & 1, 0);
    // Other margins do nothing.
    SCNotification other = margin_click(w, 2);
    other.margin = 2;
    notify(w, other);
    EXPECT_EQ(FNSCI(w, SCI_MARKERGET, 2), 0);

    // While a debug target exists the click is no bookmark toggle.
    G_TDBG.TARGETSTATE = 1;
    notify(w, margin_click(w, 3));
    EXPECT_EQ(FNSCI(w, SCI_MARKERGET, 3) & 1, 0);
    G_TDBG.TARGETSTATE = 0;

    // A line with a build marker shows its annotation on the first click and hides it on the second.
    SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(w, 3, 1, "error 1: shown");
    EXPECT_EQ(FNSCI(w, SCI_ANNOTATIONGETLINES, 2), 1);
    notify(w, margin_click(w, 2));
    EXPECT_EQ(FNSCI(w, SCI_ANNOTATIONGETLINES, 2), 0);
    EXPECT_NE(FNSCI(w, SCI_MARKERGET, 2) & (1 << 8), 0);
    EXPECT_EQ(FNSCI(w, SCI_MARKERGET, 2) & 1, 0);  // no bookmark on a diagnostic line
}

TEST_F(NotifyTest, EditingALineDropsItsBuildMarkersAndSavePointsFollowTheModifiedFlag) {
    GtkWidget* w = open("e.bas", "one\ntwo\nthree\n");
    TEDITORTAB* t = FNGETTABFROMWIDGET(w);
    SUBEDITORADDBUILDDIAGNOSTICMARKER(t->FILEPATH, nullptr, 1, 2);
    SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(w, 2, 1, "error 1: x");
    FNSCI(w, SCI_GOTOPOS, FNSCI(w, SCI_POSITIONFROMLINE, 1));
    type(w, "z");
    EXPECT_EQ(FNSCI(w, SCI_MARKERGET, 1) & ((1 << 8) | (1 << 9)), 0);
    EXPECT_EQ(FNSCI(w, SCI_ANNOTATIONGETLINES, 1), 0);
    EXPECT_NE(FNSCI(w, SCI_MARKERGET, 0) & (1 << 9), 0);  // other lines keep theirs
    EXPECT_TRUE(t->MODIFIED);
    FNSCI(w, SCI_UNDO);
    PumpEvents();
    EXPECT_FALSE(t->MODIFIED);
}

TEST_F(NotifyTest, SelectionOccurrencesAreMarkedNearTheViewOnly) {
    std::string text = "alpha beta alpha\n";
    for (int i = 0; i < 300; ++i) text += "filler\n";
    text += "alpha\n";
    GtkWidget* w = open("s.bas", text);
    G_TIDE.HIGHLIGHTSELECTIONMATCHES = true;
    auto marked = [&](sptr_t pos) { return FNSCI(w, SCI_INDICATORVALUEAT, 8, (uptr_t)pos) != 0; };
    FNSCI(w, SCI_SETSEL, 0, 5);
    SUBEDITORUPDATESELECTIONHIGHLIGHT(w);
    EXPECT_FALSE(marked(0));   // the selection itself
    EXPECT_TRUE(marked(11));   // the other "alpha" on the line
    sptr_t far = FNSCI(w, SCI_POSITIONFROMLINE, 301);
    EXPECT_FALSE(marked(far));  // 300 lines away from the view
    struct Case {
        sptr_t a, b;
    } none[] = {{5, 6} /* a blank */, {0, 0} /* empty */};
    for (const auto& c : none) {
        FNSCI(w, SCI_SETSEL, (uptr_t)c.a, c.b);
        SUBEDITORUPDATESELECTIONHIGHLIGHT(w);
        EXPECT_FALSE(marked(11)) << c.a;
    }
    G_TIDE.HIGHLIGHTSELECTIONMATCHES = false;
    FNSCI(w, SCI_SETSEL, 0, 5);
    SUBEDITORUPDATESELECTIONHIGHLIGHT(w);
    EXPECT_FALSE(marked(11));
}

TEST_F(NotifyTest, ANotificationFromATabThatIsNotCurrentLeavesTheFocusedEditorAlone) {
    GtkWidget* first = open("one.bas", "1\n");
    GtkWidget* second = open("two.bas", "2\n");
    ASSERT_EQ(page(current()), second);
    G_TIDE.LASTFOCUSEDEDITOR = second;
    SCNotification scn{};
    scn.nmhdr.code = SCN_UPDATEUI;
    scn.updated = 1;
    notify(first, scn);
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, second);
    CBONSCINTILLANOTIFY(nullptr, 0, &scn, nullptr);
    CBONSCINTILLANOTIFY(first, 0, nullptr, nullptr);
}

// Code intelligence running with the shipped keyword lists.
void StartIntellisense() {
    std::string home = FreshTestHome();
    std::string kw = home + "/.Zunvar/keywords";
    g_mkdir_with_parents(kw.c_str(), 0755);
    for (int g = 0; g < KW_FILE_COUNT; ++g) {
        std::string name = FNFBLEXERGETDICTFILENAME(g);
        WriteFile(kw + "/" + name, ReadFile(std::string(ZUNVAR_SOURCE_DIR) + "/data/keywords/" + name));
    }
    for (int g = 0; g < KEYWORD_SWITCH_GROUPS; ++g) G_TIDE.KWHIGHLIGHT[g] = G_TIDE.KWAUTOCOMPLETE[g] = true;
    G_TIDE.ENABLEAUTOCOMPLETE = true;
    SUBFBLEXERRELOADKEYWORDS();
    SUBINTELLISENSEINIT();
}

// Typing through GTK reaches code intelligence: the keyword list opens with "Print".
TEST_F(NotifyTest, TypingAKeywordStartOpensTheCompletionList) {
    StartIntellisense();

    GtkWidget* w = open("k.bas", "");
    type(w, "Pri");
    bool active = PumpUntil([&] { return FNSCI(w, SCI_AUTOCACTIVE) != 0; }, std::chrono::seconds(5));
    EXPECT_EQ(text_of(w), "Pri");
    EXPECT_TRUE(active);
    if (active) {
        char current[256] = {0};
        FNSCI(w, SCI_AUTOCGETCURRENTTEXT, 0, (sptr_t)current);
        EXPECT_EQ(std::string(current).rfind("Print", 0), 0u) << current;
    }
    FNSCI(w, SCI_AUTOCCANCEL);
    SUBINTELLISENSESHUTDOWN();
}

// The typed character's style is known before the first paint after it, below the first line too:
// after a blank line, inside a block comment opened lines above, in a string. Keys typed in code
// on the same lines, and right after a comment or a string ends, still open the list.
TEST_F(NotifyTest, TypedKeysInCommentsAndStringsOnLaterLinesOpenNoList) {
    StartIntellisense();
    const std::string text = "Dim a As Integer\n\n/' notes\n\n'/\nx = 1\n";
    struct Row {
        int line;           // 0-based line the caret starts at (its end)
        const char* typed;
        bool open;
    } rows[] = {
        {1, "' Pri", false},    // a blank line: the lexer's level for it carries on to the next
        {3, "Pri", false},      // inside the block comment
        {5, " : s = \"Pri", false},
        {5, " : s = \"a\"\"Pri", false},  // a doubled quote inside the string
        {5, " ' Pri", false},
        {5, " /' Pri", false},
        {1, "Pri", true},
        {5, " : Pri", true},
        {5, " : s = \"a\"Pri", true},  // right after the closing quote
        {5, " /' a '/Pri", true},      // right after a block comment closed on the line
        {4, "Pri", true},              // after the block comment closed on the line above
    };
    GtkWidget* w = open("c.bas", text);
    for (const Row& r : rows) {
        FNSCI(w, SCI_SETTEXT, 0, (sptr_t)text.c_str());
        FNSCI(w, SCI_GOTOPOS, (uptr_t)FNSCI(w, SCI_GETLINEENDPOSITION, (uptr_t)r.line));
        PumpEvents();
        type(w, r.typed);
        if (r.open)
            EXPECT_TRUE(PumpUntil([&] { return FNSCI(w, SCI_AUTOCACTIVE) != 0; }, std::chrono::seconds(5))) << r.typed;
        else
            EXPECT_EQ(FNSCI(w, SCI_AUTOCACTIVE), 0) << r.typed;
        FNSCI(w, SCI_AUTOCCANCEL);
    }
    SUBINTELLISENSESHUTDOWN();
}

// The status bar shows where the caret is after each key and after a click, back and forth.
TEST_F(NotifyTest, TheStatusBarFollowsTheCaretAcrossKeysAndClicks) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(G_TIDE.MAINWINDOW));
    gtk_box_pack_end(GTK_BOX(box), FNCREATESTATUSBAR(), FALSE, FALSE, 0);
    gtk_widget_show_all(G_TIDE.MAINWINDOW);
    GtkWidget* w = open("s.bas", "ab\ncd\nef\n");
    auto shows = [](const char* pos, const char* sel) {
        auto now = [] {
            return std::string(gtk_label_get_text(GTK_LABEL(G_TIDE.STATUSPOSLABEL))) + " | " +
                   gtk_label_get_text(GTK_LABEL(G_TIDE.STATUSSELLABEL));
        };
        std::string want = std::string(pos) + " | " + sel;
        PumpUntil([&] { return now() == want; }, std::chrono::seconds(3));
        return now();
    };
    FNSCI(w, SCI_GOTOPOS, 0);
    EXPECT_EQ(shows("Ln: 1, Col: 0", "Sel: 0"), "Ln: 1, Col: 0 | Sel: 0");
    type(w, "x");
    EXPECT_EQ(shows("Ln: 1, Col: 1", "Sel: 0"), "Ln: 1, Col: 1 | Sel: 0");
    key(w, GDK_KEY_BackSpace);
    EXPECT_EQ(shows("Ln: 1, Col: 0", "Sel: 0"), "Ln: 1, Col: 0 | Sel: 0");
    key(w, GDK_KEY_End, GDK_SHIFT_MASK);
    EXPECT_EQ(shows("Ln: 1, Col: 2", "Sel: 2"), "Ln: 1, Col: 2 | Sel: 2");
    key(w, GDK_KEY_Down);
    EXPECT_EQ(shows("Ln: 2, Col: 2", "Sel: 0"), "Ln: 2, Col: 2 | Sel: 0");
    // A click at the start of the third line's text.
    int x = (int)FNSCI(w, SCI_POINTXFROMPOSITION, 0, FNSCI(w, SCI_POSITIONFROMLINE, 2)) + 1;
    int y = (int)FNSCI(w, SCI_POINTYFROMPOSITION, 0, FNSCI(w, SCI_POSITIONFROMLINE, 2)) + 3;
    ASSERT_TRUE(TestClickWidget(w, x, y));
    EXPECT_EQ(shows("Ln: 3, Col: 0", "Sel: 0"), "Ln: 3, Col: 0 | Sel: 0");
    key(w, GDK_KEY_Up);
    EXPECT_EQ(shows("Ln: 2, Col: 0", "Sel: 0"), "Ln: 2, Col: 0 | Sel: 0");
}

// A new caret position lays out the status bar alone, not the whole window; a position too wide for
// its section still widens the section, so the text is never cut off.
TEST_F(NotifyTest, TheStatusBarTakesANewPositionWithoutLayingTheWindowOut) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(G_TIDE.MAINWINDOW));
    gtk_box_pack_end(GTK_BOX(box), FNCREATESTATUSBAR(), FALSE, FALSE, 0);
    gtk_widget_show_all(G_TIDE.MAINWINDOW);
    GtkWidget* w = open("wide.bas", std::string(12344, '\n') + std::string(20000, 'a'));
    GtkWidget* pos = G_TIDE.STATUSPOSLABEL;
    GtkWidget* section = gtk_widget_get_parent(pos);
    int window_layouts = 0, label_layouts = 0;
    auto laid_out = [](GtkWidget*, GdkRectangle*, gpointer n) { ++*static_cast<int*>(n); };
    gulong a = g_signal_connect(G_TIDE.MAINWINDOW, "size-allocate", G_CALLBACK(+laid_out), &window_layouts);
    gulong b = g_signal_connect(pos, "size-allocate", G_CALLBACK(+laid_out), &label_layouts);
    // What the label shows once it is laid out again, in the frame where the window would be too.
    auto after = [&](const std::function<void()>& keys, const std::string& want) {
        int before = label_layouts;
        keys();
        PumpUntil([&] { return want == gtk_label_get_text(GTK_LABEL(pos)) && label_layouts > before; },
                  std::chrono::seconds(3));
        return std::string(gtk_label_get_text(GTK_LABEL(pos))) + (label_layouts > before ? "" : " (not laid out)");
    };
    FNSCI(w, SCI_GOTOPOS, 0);
    // The first edit also marks the tab's title, which lays the window out.
    ASSERT_EQ(after([&] { type(w, "x"); }, "Ln: 1, Col: 1"), "Ln: 1, Col: 1");
    window_layouts = 0;
    int narrow = gtk_widget_get_allocated_width(section);
    EXPECT_EQ(after([&] { type(w, "y"); }, "Ln: 1, Col: 2"), "Ln: 1, Col: 2");
    EXPECT_EQ(after([&] { key(w, GDK_KEY_Left); }, "Ln: 1, Col: 1"), "Ln: 1, Col: 1");
    EXPECT_EQ(window_layouts, 0);
    EXPECT_EQ(after([&] { key(w, GDK_KEY_End, GDK_CONTROL_MASK); }, "Ln: 12345, Col: 20000"),
              "Ln: 12345, Col: 20000");
    int natural = 0;  // margins included, as the section's width is
    gtk_widget_get_preferred_width(pos, nullptr, &natural);
    EXPECT_GE(gtk_widget_get_allocated_width(section), natural);
    EXPECT_GT(gtk_widget_get_allocated_width(section), narrow);
    g_signal_handler_disconnect(G_TIDE.MAINWINDOW, a);
    g_signal_handler_disconnect(pos, b);
}

// What the active table holds against a whole parse of the buffer's text: "" when the same.
std::string TableAgainstWholeParse(const std::string& text, const std::string& path) {
    TFBSYMBOLTABLE want;
    SUBFBSYMBOLTABLEINIT(&want);
    SUBFBPARSEBUFFER(text.data(), (intptr_t)text.size(), path, &want);
    std::string diff;
    {
        THISLOCK lock;
        const TFBSYMBOLTABLE& t = G_TACTIVEFILETABLE;
        if (t.SYMBOLCOUNT != want.SYMBOLCOUNT)
            diff = std::to_string(t.SYMBOLCOUNT) + " symbols, want " + std::to_string(want.SYMBOLCOUNT);
        for (intptr_t i = 0; diff.empty() && i < t.SYMBOLCOUNT; ++i) {
            const TFBSYMBOL &a = t.SYMBOLS[(size_t)i], &b = want.SYMBOLS[(size_t)i];
            if (a.NAME != b.NAME || a.KIND != b.KIND || a.STARTLINE != b.STARTLINE || a.ENDLINE != b.ENDLINE ||
                a.OWNER != b.OWNER)
                diff = "symbol " + std::to_string(i) + ": " + a.NAME + " at " + std::to_string(a.STARTLINE) +
                       ", want " + b.NAME + " at " + std::to_string(b.STARTLINE);
        }
    }
    SUBFBSYMBOLTABLEFREE(&want);
    return diff;
}

// After the first edit a parse request carries only the bytes changed. Whatever the mix of typed
// keys, edits far apart, undo, and requests made while the worker is still busy with a whole
// parse, the table is the one a whole parse of the buffer gives.
TEST_F(NotifyTest, TheActiveTableFollowsEditsSentAsTheirChangeOnly) {
    StartIntellisense();
    std::string prog = "' program\n";
    for (int k = 0; k < 8000; ++k) {
        std::string n = std::to_string(k);
        prog += "Sub P" + n + "(ByVal a As Integer)\n    Dim v" + n + " As Integer = a\n    Print v" + n + "\nEnd Sub\n";
    }
    GtkWidget* w = open("d.bas", prog);
    const std::string path = tab(current())->FILEPATH;
    int64_t queued[4] = {G_IISDELTACOUNTS[0], G_IISDELTACOUNTS[1], G_IISDELTACOUNTS[2], G_IISDELTACOUNTS[3]};
    auto at_line = [&](int line) { FNSCI(w, SCI_GOTOLINE, (uptr_t)line); };
    auto request = [&] { SUBPARSESCIWIDGETBUFFERNOW(w); };
    auto settled = [&](const char* what) {
        ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }, std::chrono::seconds(30))) << what;
        PumpEvents();  // a refusal is reported from an idle turn
        EXPECT_EQ(G_IISDELTACOUNTS[3], queued[3]) << what << ": a delta was made against a text the worker did not hold";
        EXPECT_EQ(TableAgainstWholeParse(text_of(w), path), "") << what;
    };
    ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }, std::chrono::seconds(30)));

    at_line(2);  // inside P0's body, at the end of its variable's name
    FNSCI(w, SCI_GOTOPOS, (uptr_t)FNSCI(w, SCI_GETCURRENTPOS) + 10);
    type(w, "x");
    FNSCI(w, SCI_INSERTTEXT, (uptr_t)FNSCI(w, SCI_POSITIONFROMLINE, 20002) + 13, (sptr_t) "q");  // v5000q
    request();  // the whole text once, kept by the worker, with where it changed since the open
    settled("first key");
    type(w, "yz\n    Dim w As Long\n");
    request();
    settled("typed in a body");
    EXPECT_GT(G_IISDELTACOUNTS[0], queued[0]);

    // Two edits far apart, then one request; a deletion across a procedure's end; undo.
    FNSCI(w, SCI_INSERTTEXT, 0, (sptr_t) "Dim Shared g As Integer\n");
    sptr_t far = FNSCI(w, SCI_POSITIONFROMLINE, 20000);
    FNSCI(w, SCI_INSERTTEXT, (uptr_t)far, (sptr_t) "Sub Extra()\nEnd Sub\n");
    request();
    settled("edits far apart");
    sptr_t from = FNSCI(w, SCI_POSITIONFROMLINE, 30002);
    FNSCI(w, SCI_DELETERANGE, (uptr_t)from, 60);
    request();
    settled("a deletion across an End Sub");
    for (int i = 0; i < 3; ++i) FNSCI(w, SCI_UNDO);
    request();
    settled("undo");
    auto insert = [&](int line, const char* text) {
        FNSCI(w, SCI_INSERTTEXT, (uptr_t)FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)line), (sptr_t)text);
    };
    FNSCI(w, SCI_DELETERANGE, (uptr_t)FNSCI(w, SCI_POSITIONFROMLINE, 25001), 50);
    insert(5, "Sub Above()\nEnd Sub\n");
    request();
    settled("a deletion and an insertion above it");

    // Requests made while the worker is held up (it waits for the tables the test holds): a
    // waiting delta is replaced by one against its older text, and a whole text still waiting
    // takes the next edit into itself. Whether the worker skips its request, made obsolete, before
    // it waits depends on the threads' timing: the rounds go on until both cases were met.
    for (int round = 0; round < 40; ++round) {
        if (G_IISDELTACOUNTS[1] > queued[1] && G_IISDELTACOUNTS[2] > queued[2]) break;
        {
            THISLOCK hold;
            insert(0, "Dim Shared h As Long\n");  // a whole parse
            request();
            insert(6, "q");
            request();
            insert(7, "r\n");
            request();
        }
        settled("deltas replaced while waiting");
        {
            THISLOCK hold;
            insert(0, "Dim Shared i As Long\n");
            request();
            SUBISFORGETDELTAS();
            insert(1, "Dim Shared j As Long\n");
            request();
            insert(0, "Sub S()\nEnd Sub\n");
            request();
        }
        settled("an edit into a waiting whole text");
    }
    EXPECT_GT(G_IISDELTACOUNTS[1], queued[1]);
    EXPECT_GT(G_IISDELTACOUNTS[2], queued[2]);
    at_line(3);
    type(w, "\n");
    request();
    settled("after the waiting cases");
    SUBINTELLISENSESHUTDOWN();
}

}  // namespace
