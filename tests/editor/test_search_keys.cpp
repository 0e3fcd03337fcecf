// Find and replace driven by physical key presses on this process's own X server.
#include "settings/shortcuts_manager.h"
#include "search_fixture.h"

// X11 after gtest: its macros clash with gtest's names.
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib names a type so; the fixture reads the bar status by that name

namespace {

// Press arms this before it sends a key, and RecordRelease sets seen when that key comes up, so
// the test waits on a real event rather than on a fixed delay.
struct ReleaseWatch {
    guint key = 0;
    bool seen = false;
};

gboolean RecordRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* w = static_cast<ReleaseWatch*>(data);
    // Shift or Caps Lock turns the reported keyval into the capital, such as F for f, so the event
    // is lowered before the comparison. The armed key is not lowered and must already be in its
    // lower-case form.
    if (gdk_keyval_to_lower(event->keyval) == w->key) w->seen = true;
    // FALSE lets the release travel on to the other handlers; the watch only looks on.
    return FALSE;
}

std::string Clipboard() {
    // The wait runs the main loop until the owner answers and gives null when the clipboard holds
    // no text, which becomes an empty string here. The returned copy belongs to the caller.
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

}  // namespace

class SearchKeys : public SearchTest {
protected:
    ReleaseWatch released_;
    static Display* X() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

    void SetUp() override {
        SearchTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one must stop by
        // itself before it touches the window.
        if (IsSkipped()) return;
        SUBSHORTCUTSSYSTEMINIT();
        GtkWidget* win = G_TIDE.MAINWINDOW;
        g_signal_connect(win, "key-press-event", G_CALLBACK(CBONMAINWINDOWKEYPRESS), nullptr);
        g_signal_connect(win, "key-release-event", G_CALLBACK(RecordRelease), &released_);
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(win); }));
        // X sends key events to the focus window and rejects a focus request for a window that is
        // not viewable, hence the wait for the mapping above. The XSync then makes sure the server
        // has handled the request before the test waits for GTK to notice the focus.
        XSetInputFocus(X(), GDK_WINDOW_XID(gtk_widget_get_window(win)), RevertToParent, CurrentTime);
        XSync(X(), False);
        ASSERT_TRUE(PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(win)); }));
    }

    // One key with modifiers held, pressed and released; returns once the window has seen the release.
    void Press(KeySym key, std::initializer_list<KeySym> mods = {}) {
        // Re-arming comes before the first fake event, so a release left from an earlier Press
        // cannot end this wait.
        released_ = {(guint)key, false};
        for (KeySym m : mods) ASSERT_TRUE(TestFakeKeysym(m, true));
        ASSERT_TRUE(TestFakeKeysym(key, true) && TestFakeKeysym(key, false));
        // Modifiers go up after the key, so both halves of the key stroke arrive with them held.
        // Their own releases do not match the watch; the last PumpEvents handles what is still
        // queued.
        for (KeySym m : mods) ASSERT_TRUE(TestFakeKeysym(m, false));
        ASSERT_TRUE(PumpUntil([&] { return released_.seen; })) << XKeysymToString(key);
        PumpEvents();
    }
    // The two-line document with the editor focused and the caret at pos.
    GtkWidget* FocusedDoc(sptr_t pos) {
        // The matches lie at alpha 0-5, beta 6-10, alpha 11-16, then after the line break beta
        // 17-21 and alpha 22-27. The spans in the tests below come from this layout.
        GtkWidget* sci = Doc("Untitled", "alpha beta alpha\nbeta alpha");
        gtk_widget_grab_focus(sci);
        Caret(sci, pos);
        return sci;
    }
    GtkWidget* Focus() { return gtk_window_get_focus(GTK_WINDOW(G_TIDE.MAINWINDOW)); }
};

TEST_F(SearchKeys, FindBarByKeys) {
    GtkWidget* sci = FocusedDoc(7);
    // Position 7 is inside the first "beta", so opening the bar fills the find entry with the word
    // at the caret although nothing is selected.
    Press(XK_f, {XK_Control_L});
    EXPECT_TRUE(gtk_widget_get_visible(G_TSEARCH.BAR));
    EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(G_TSEARCH.FINDENTRY))), "beta");
    EXPECT_EQ(Focus(), G_TSEARCH.FINDENTRY);
    Press(XK_Return);
    EXPECT_EQ(Sel(sci), Span(17, 21));
    EXPECT_EQ(Status(), "2 of 2");
    Press(XK_Escape);
    EXPECT_FALSE(gtk_widget_get_visible(G_TSEARCH.BAR));
    EXPECT_EQ(Focus(), sci);
    // F3 works with the bar hidden and keeps the last pattern. From 17-21 no "beta" is left below,
    // so it wraps to 6-10; Shift+F3 then wraps the other way.
    Press(XK_F3);
    EXPECT_EQ(Sel(sci), Span(6, 10));
    EXPECT_EQ(Status(), "1 of 2 (wrapped)");
    Press(XK_F3, {XK_Shift_L});
    EXPECT_EQ(Sel(sci), Span(17, 21));
    EXPECT_EQ(Status(), "2 of 2 (wrapped)");
}

TEST_F(SearchKeys, ReplaceByKeysAndOneUndo) {
    GtkWidget* sci = FocusedDoc(0);
    Press(XK_r, {XK_Control_L});
    ASSERT_TRUE(gtk_widget_get_visible(G_TSEARCH.REPLACEROW));
    EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(G_TSEARCH.FINDENTRY))), "alpha");
    Replacement("omega");
    gtk_widget_grab_focus(G_TSEARCH.REPLACEENTRY);

    // Enter in the replace entry: the first use selects, the second replaces and moves on.
    Press(XK_Return);
    EXPECT_EQ(Sel(sci), Span(0, 5));
    Press(XK_Return);
    EXPECT_EQ(text_of(sci), "omega beta alpha\nbeta alpha");
    // "omega" is as long as "alpha", so the next match is still at 11-16.
    EXPECT_EQ(Sel(sci), Span(11, 16));
    EXPECT_EQ(Focus(), G_TSEARCH.REPLACEENTRY);

    Press(XK_Tab);
    Press(XK_Tab);
    ASSERT_EQ(Focus(), G_TSEARCH.REPLACEALLBUTTON);
    // The log is emptied so that the comparison below can demand the whole text, not just a part
    // of it.
    WriteFile(log_path, "");
    Press(XK_space);
    EXPECT_EQ(text_of(sci), "omega beta omega\nbeta omega");
    EXPECT_EQ(log(), "=== Replaced 2 occurrence(s) in 1 file(s) ===\n  - Untitled: Replaced 2 occurrence(s)\n");
    // One undo takes back both replacements of the button but leaves the first "omega", which was
    // a separate step.
    Press(XK_z, {XK_Control_L});
    EXPECT_EQ(text_of(sci), "omega beta alpha\nbeta alpha");
}

TEST_F(SearchKeys, CtrlCCopiesTheSelectedResultRows) {
    std::string text;
    for (int i = 1; i <= 10; ++i) text += "row " + std::to_string(i) + "\n";
    GtkWidget* sci = Doc("list.txt", text);
    FNSCI(sci, SCI_SETSEL, 0, 3);
    Options("row");
    SUBSEARCHFINDALL();
    ASSERT_EQ(Rows().size(), 10u);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(G_TSEARCH.RESULTSVIEW); }));
    G_TSEARCH.RESULTSBUSY = true;  // selecting here is not a jump
    gtk_widget_grab_focus(G_TSEARCH.RESULTSVIEW);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW));
    gtk_tree_selection_unselect_all(sel);
    for (int r : {1, 3, 8}) {
        GtkTreePath* p = gtk_tree_path_new_from_indices(r, -1);
        gtk_tree_selection_select_path(sel, p);
        gtk_tree_path_free(p);
    }
    G_TSEARCH.RESULTSBUSY = false;
    // A known text goes in first, so a copy that did nothing would show up as "before".
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);
    Press(XK_c, {XK_Control_L});
    EXPECT_EQ(Clipboard(), "list.txt:2: row 2\nlist.txt:4: row 4\nlist.txt:9: row 9");
    EXPECT_EQ(Status(), "Copied 3 result(s) to clipboard");
}
