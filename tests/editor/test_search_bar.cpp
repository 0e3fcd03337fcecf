// The find bar and the Search Results page on real widgets: seeding, keys, jumps, copying, the menu.
#include "search_fixture.h"

namespace {

// The returned pointer looks into a freshly allocated GdkEvent. Since GdkEvent is a union, the
// caller can cast the pointer back and must free it with gdk_event_free, as BarKey does.
GdkEventKey* Key(guint keyval, guint state) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.keyval = keyval;
    ev->key.state = state;
    return &ev->key;
}

// Calls the key handler directly instead of queueing an event, so the result shows whether the
// handler claimed the key or left it to the widget.
bool BarKey(GtkWidget* widget, guint keyval, guint state = 0) {
    GdkEventKey* ev = Key(keyval, state);
    bool handled = CBONSEARCHBARKEYPRESS(widget, ev, nullptr);
    gdk_event_free((GdkEvent*)ev);
    return handled;
}

std::string Entry() { return gtk_entry_get_text(GTK_ENTRY(G_TSEARCH.FINDENTRY)); }

// An empty entry counts as not selected, because GTK reports no bounds for an empty selection. GTK
// counts characters while size() counts bytes, so the comparison holds for ASCII find texts such
// as those used here.
bool EntryAllSelected() {
    gint a = -1, b = -1;
    return gtk_editable_get_selection_bounds(GTK_EDITABLE(G_TSEARCH.FINDENTRY), &a, &b) && a == 0 &&
           b == (gint)Entry().size();
}

// Waiting for the text runs the main loop until the clipboard answers. No text comes back as null
// and is turned into an empty string.
std::string Clipboard() {
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

// Replaces the whole selection, so an empty list just clears it. The selection does not take over
// the path, which is freed after each row.
void SelectRows(std::initializer_list<int> rows) {
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW));
    gtk_tree_selection_unselect_all(sel);
    for (int r : rows) {
        GtkTreePath* p = gtk_tree_path_new_from_indices(r, -1);
        gtk_tree_selection_select_path(sel, p);
        gtk_tree_path_free(p);
    }
}

// Emits the same signal as a double click or Enter on the row, counted from 0.
void Activate(int row) {
    GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW), p,
                                gtk_tree_view_get_column(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW), 0));
    gtk_tree_path_free(p);
}

}  // namespace

TEST_F(SearchTest, ShowingTheBarSeedsTheFindText) {
    GtkWidget* sci = Doc("Untitled", "alpha beta  gamma\nline two");
    EXPECT_FALSE(gtk_widget_get_visible(G_TSEARCH.BAR));
    // Position 8 lies inside "beta" (6 to 10), so the whole word is taken although nothing is
    // selected.
    Caret(sci, 8);
    SUBSEARCHSHOWBAR(false);
    EXPECT_TRUE(gtk_widget_get_visible(G_TSEARCH.BAR));
    EXPECT_FALSE(gtk_widget_get_visible(G_TSEARCH.REPLACEROW));
    EXPECT_EQ(Entry(), "beta");
    EXPECT_TRUE(EntryAllSelected());
    EXPECT_TRUE(gtk_widget_has_focus(G_TSEARCH.FINDENTRY));

    FNSCI(sci, SCI_SETSEL, 12, 22);  // two lines, taken as they are
    SUBSEARCHSHOWBAR(true);
    EXPECT_EQ(Entry(), "gamma\nline");
    EXPECT_TRUE(gtk_widget_get_visible(G_TSEARCH.REPLACEROW));
    EXPECT_TRUE(G_TSEARCH.REPLACEEXPANDED);

    Caret(sci, 11);  // between two blanks
    SUBSEARCHSHOWBAR(false);
    // With neither a selection nor a word at the caret, the previous find text stays, but it is
    // selected again so that typing replaces it.
    EXPECT_EQ(Entry(), "gamma\nline");
    EXPECT_TRUE(EntryAllSelected());
    EXPECT_FALSE(gtk_widget_get_visible(G_TSEARCH.REPLACEROW));
    gtk_button_clicked(GTK_BUTTON(G_TSEARCH.TOGGLEREPLACEBUTTON));
    EXPECT_TRUE(gtk_widget_get_visible(G_TSEARCH.REPLACEROW));
}

TEST_F(SearchTest, BarKeysFindReplaceAndClose) {
    GtkWidget* sci = Doc("Untitled", "ab ab ab");
    Caret(sci, 0);
    SUBSEARCHSHOWBAR(true);
    Options("ab");
    Replacement("X");
    struct Step {
        guint keyval, state;
        std::pair<sptr_t, sptr_t> sel;
    } steps[] = {
        {GDK_KEY_Return, 0, Span(0, 2)},
        {GDK_KEY_KP_Enter, GDK_CONTROL_MASK, Span(3, 5)},
        {GDK_KEY_Return, GDK_SHIFT_MASK, Span(0, 2)},
    };
    // The matches lie at 0-2, 3-5 and 6-8. Enter takes the first, keypad Enter moves on to the
    // second even with Control held, and Shift+Enter goes back to the first.
    for (const Step& s : steps) {
        EXPECT_TRUE(BarKey(G_TSEARCH.FINDENTRY, s.keyval, s.state));
        EXPECT_EQ(Sel(sci), s.sel) << gdk_keyval_name(s.keyval) << " " << s.state;
    }
    // With the focus in the replace entry, Enter replaces the selected match instead of searching.
    // "X" is one character shorter than "ab", so the next match moves from 3-5 to 2-4 and is
    // selected.
    gtk_widget_grab_focus(G_TSEARCH.REPLACEENTRY);
    EXPECT_TRUE(BarKey(G_TSEARCH.BAR, GDK_KEY_Return));
    EXPECT_EQ(text_of(sci), "X ab ab");
    EXPECT_EQ(Sel(sci), Span(2, 4));

    // Escape closes the bar only without Control. Keys the bar has no use for must come back
    // unhandled, or letters could not be typed into the entries.
    EXPECT_FALSE(BarKey(G_TSEARCH.BAR, GDK_KEY_Escape, GDK_CONTROL_MASK));
    EXPECT_TRUE(gtk_widget_get_visible(G_TSEARCH.BAR));
    EXPECT_FALSE(BarKey(G_TSEARCH.BAR, GDK_KEY_a));
    EXPECT_TRUE(BarKey(G_TSEARCH.BAR, GDK_KEY_Escape));
    EXPECT_FALSE(gtk_widget_get_visible(G_TSEARCH.BAR));
    EXPECT_TRUE(gtk_widget_has_focus(sci));
}

TEST_F(SearchTest, ScopeMenuSetsScopeAndLabel) {
    // Neighbouring values differ, so a menu item that did nothing would leave the previous number
    // behind and fail.
    for (int i : {3, 1, 2, 0}) {
        Scope(i);
        EXPECT_EQ(G_TSEARCH.SCOPE, i);
    }
    Scope(2);
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(G_TSEARCH.SCOPELABEL))), "All Open Files");
}

TEST_F(SearchTest, ResultRowsJumpToTheirDocuments) {
    std::string closed = file("closed.bas", "' one\n' two match\n");
    GtkWidget* a = Doc("a", "aaa\nbbb\nccc\n");
    GtkWidget* b = Doc("b", "other");
    // Starts from document b, so that the first jump has to change both the current page and the
    // last focused editor.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 1);
    G_TIDE.LASTFOCUSEDEDITOR = b;
    // A row finds its document by tab serial, or by path with serial 0 when the file is not open.
    // The third row has an empty range and so only a line number to go by.
    SUBSEARCHAPPENDRESULTROW("a", 2, "bbb", "", 4, 7, FNGETTABFROMWIDGET(a)->SERIAL);
    SUBSEARCHAPPENDRESULTROW("closed.bas", 2, "' two match", closed, 12, 17, 0);
    SUBSEARCHAPPENDRESULTROW("a", 3, "Replaced 1 occurrence(s)", "", 0, 0, FNGETTABFROMWIDGET(a)->SERIAL);
    SUBSEARCHAPPENDRESULTROW("gone", 1, "x", "", 1, 2, 999999);

    Activate(0);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(Sel(a), Span(4, 7));
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, a);
    EXPECT_TRUE(gtk_widget_has_focus(a));

    Activate(1);  // opened, and selected again once laid out
    TEDITORTAB* opened = FNSEARCHFINDOPENTABBYPATH(closed, nullptr, nullptr);
    ASSERT_NE(opened, nullptr);
    // Clears the selection made on opening, so the wait below can succeed only through the second,
    // delayed one.
    FNSCI(opened->SCIWIDGET, SCI_SETSEL, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return Sel(opened->SCIWIDGET) == Span(12, 17); }));

    Activate(2);
    EXPECT_EQ(Sel(a), Span(8, 8));

    // A row whose tab is gone selects in the active tab; nothing moves while the diff view is shown.
    Activate(3);
    // Serial 999999 matches no tab and the path is empty. Document a is active since the previous
    // jump, so it receives 1 to 2.
    EXPECT_EQ(Sel(a), Span(1, 2));
    G_TIDE.DIFFVIEWACTIVE = true;
    Activate(0);
    EXPECT_EQ(Sel(a), Span(1, 2));
    G_TIDE.DIFFVIEWACTIVE = false;

    // Moving the cursor jumps without taking the focus.
    gtk_widget_grab_focus(G_TSEARCH.RESULTSVIEW);
    GtkTreePath* p = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW), p, nullptr, FALSE);
    gtk_tree_path_free(p);
    // The selection was still 1 to 2, so 4 to 7 can only come from the cursor change.
    EXPECT_EQ(Sel(a), Span(4, 7));
    EXPECT_TRUE(gtk_widget_has_focus(G_TSEARCH.RESULTSVIEW));
}

TEST_F(SearchTest, CopyingRowsAndTheContextMenu) {
    GtkWidget* view = G_TSEARCH.RESULTSVIEW;
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), 2);
    // The view has a bin window only once realized, and the click below needs it, so its page is
    // shown first.
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(view); }));
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view))));
    ev->button.button = 3;
    ev->button.x = 5;
    ev->button.y = 5;
    // An event built by hand carries no device until one is set.
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    auto menu_sensitivity = [&] {
        EXPECT_TRUE(CBONSEARCHRESULTBUTTONPRESS(view, &ev->button, nullptr));
        // This list belongs to the widget and is not freed, unlike the list of children below.
        // Exactly one menu may be attached, so one left over from an earlier call fails here.
        GList* menus = gtk_menu_get_for_attach_widget(view);
        EXPECT_EQ(g_list_length(menus), 1u);
        std::vector<bool> sens;
        if (!menus) return sens;
        GtkWidget* menu = GTK_WIDGET(menus->data);
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* l = items; l; l = l->next)
            if (!GTK_IS_SEPARATOR_MENU_ITEM(l->data)) sens.push_back(gtk_widget_get_sensitive(GTK_WIDGET(l->data)));
        g_list_free(items);
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
        // Lets the closed menu finish its pending work before the next call counts menus.
        PumpEvents();
        return sens;
    };
    EXPECT_EQ(menu_sensitivity(), std::vector<bool>({false, false, false}));

    for (int i = 1; i <= 10; ++i) SUBSEARCHAPPENDRESULTROW("f.bas", i, "text " + std::to_string(i), "", 0, 0, 0);
    PumpEvents();
    SelectRows({2, 4, 5});
    EXPECT_EQ(menu_sensitivity(), std::vector<bool>({true, true, true}));
    SelectRows({2, 4, 5});
    SUBSEARCHCOPYRESULTSTOCLIPBOARD(false, false);
    EXPECT_EQ(Clipboard(), "f.bas:3: text 3\nf.bas:5: text 5\nf.bas:6: text 6");
    EXPECT_EQ(Status(), "Copied 3 result(s) to clipboard");
    SUBSEARCHCOPYRESULTSTOCLIPBOARD(true, false);
    EXPECT_EQ(Clipboard(), "text 3\ntext 5\ntext 6");
    SelectRows({});
    SUBSEARCHCOPYRESULTSTOCLIPBOARD(false, false);
    std::string all = Clipboard();
    // Without a selection all ten rows are copied, joined by nine line breaks with none at the
    // end.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 9);

    // A right click on an unselected row makes it the only selection.
    SelectRows({4, 5});
    EXPECT_EQ(menu_sensitivity().size(), 3u);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(sel), 1);
    gdk_event_free(ev);

    // The Clear button beside the list empties it.
    GtkWidget* page = gtk_widget_get_parent(gtk_widget_get_parent(view));
    // The widgets are found by position: the page's second child holds the buttons, and its second
    // button is Clear. A changed layout must be followed here.
    GList* parts = gtk_container_get_children(GTK_CONTAINER(page));
    GList* buttons = gtk_container_get_children(GTK_CONTAINER(g_list_nth_data(parts, 1)));
    gtk_button_clicked(GTK_BUTTON(g_list_nth_data(buttons, 1)));
    g_list_free(buttons);
    g_list_free(parts);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(G_TSEARCH.RESULTCOUNT, 0);
}
