// The Search Results page: the list, copying, its context menu and jumps to a result.
#include <vector>

#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "editor/gui_search_private.h"
#include "editor/sci_compat.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

namespace {

// Handed to the idle repeat of a jump into a newly opened tab; holds a reference on the widget.
struct TSEARCHDEFERREDJUMP {
    // The reference is taken in jump_to_iter and dropped by the idle callback, so the pointer
    // stays valid even if the tab is closed in between.
    GtkWidget* WIDGET{nullptr};
    // Counted from 1, as in the results list.
    int64_t LINE{0};
    // Byte range to select; when start and end are both 0 the jump goes to the start of LINE.
    int64_t STARTPOS{0};
    int64_t ENDPOS{0};
    bool GRABFOCUS{false};
};

// Runs when the list view is destroyed. The store lives only through the view's reference, so its
// pointer must be cleared along with the view's. The comparison keeps a late destroy of an older
// view from wiping the pointers of a newer one.
void forget_results(GtkWidget* view, gpointer) {
    if (G_TSEARCH.RESULTSVIEW == view) {
        G_TSEARCH.RESULTSVIEW = nullptr;
        G_TSEARCH.RESULTSSTORE = nullptr;
        G_TSEARCH.RESULTCOUNT = 0;
    }
}

// Jumps are off while the diff view is active and when there is no results store.
bool jumps_allowed() { return !G_TIDE.DIFFVIEWACTIVE && G_TSEARCH.RESULTSSTORE; }

// Repeats the jump once. A widget without a parent has been taken out of its tab, so the jump is
// dropped, but the reference and the record are released in both cases.
gboolean FNIDLESEARCHDEFERREDJUMP(gpointer data) {
    auto* jump = static_cast<TSEARCHDEFERREDJUMP*>(data);
    if (GTK_IS_WIDGET(jump->WIDGET) && gtk_widget_get_parent(jump->WIDGET))
        SUBSEARCHAPPLYSELECTIONANDSCROLL(jump->WIDGET, jump->LINE, jump->STARTPOS, jump->ENDPOS, jump->GRABFOCUS);
    g_object_unref(jump->WIDGET);
    delete jump;
    return G_SOURCE_REMOVE;
}

// Looks the tab up among the open ones to learn which notebook and page it is on; a tab that is
// not found there changes nothing.
void show_tab_page(TEDITORTAB* tab) {
    for (const TSEARCHOPENTAB& t : FNSEARCHCOLLECTALLOPENTABS())
        if (t.TAB == tab) gtk_notebook_set_current_page(GTK_NOTEBOOK(t.NOTEBOOK), t.PAGE);
}

// The tab a row names: the open file by path (opened when it is not), the row's own tab for an unsaved
// document, else the active tab. opened is set when the file had to be opened.
TEDITORTAB* tab_for_row(const std::string& path, uint64_t serial, bool& opened) {
    opened = false;
    if (!path.empty()) {
        TEDITORTAB* tab = FNSEARCHFINDOPENTABBYPATH(path, nullptr, nullptr);
        if (!tab) {
            SUBOPENFILEBYPATH(path);
            opened = true;
            // The lookup is repeated because opening hands back no tab here. It can still find
            // none, and then the active tab is returned.
            tab = FNSEARCHFINDOPENTABBYPATH(path, nullptr, nullptr);
        }
        if (tab) show_tab_page(tab);
        return tab ? tab : FNGETACTIVEEDITORTAB();
    }
    // Rows without a path are matched by serial number, which needs no stored pointer to a tab
    // that may have been closed since the search.
    if (TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(serial)) {
        show_tab_page(tab);
        return tab;
    }
    return FNGETACTIVEEDITORTAB();
}

// gtk_tree_model_get returns a newly allocated copy of a string column, which must be freed here.
// An unset cell gives an empty string.
std::string column_text(GtkTreeModel* model, GtkTreeIter* row, int column) {
    gchar* s = nullptr;
    gtk_tree_model_get(model, row, column, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Reads the values it needs from the row before tab_for_row can open a file, and does not touch
// the row after that. The selection is applied at once, and for a file just opened a second time
// from an idle callback.
void jump_to_iter(GtkTreeIter* row, bool grab_focus) {
    GtkTreeModel* model = GTK_TREE_MODEL(G_TSEARCH.RESULTSSTORE);
    gint line = 1, start = 0, end = 0;
    guint64 serial = 0;
    gtk_tree_model_get(model, row, SEARCHCOL_LINE, &line, SEARCHCOL_START, &start, SEARCHCOL_END, &end,
                       SEARCHCOL_TABSERIAL, &serial, -1);
    // Line numbers are lowered by one and cast to unsigned further on, so a 0 here would turn into
    // a huge line.
    if (line < 1) line = 1;
    bool opened = false;
    TEDITORTAB* tab = tab_for_row(column_text(model, row, SEARCHCOL_PATH), serial, opened);
    if (!tab || !FNISSCINTILLAWIDGET(tab->SCIWIDGET)) return;
    SUBSEARCHAPPLYSELECTIONANDSCROLL(tab->SCIWIDGET, line, start, end, grab_focus);
    if (!opened) return;
    // A newly opened tab is laid out later: apply the selection once more then.
    auto* jump = new TSEARCHDEFERREDJUMP{GTK_WIDGET(g_object_ref(tab->SCIWIDGET)), line, start, end, grab_focus};
    // Low priority lets GTK finish its pending resizing and redrawing first. The callback frees
    // the record itself, so no destroy function is passed.
    g_idle_add_full(G_PRIORITY_LOW, FNIDLESEARCHDEFERREDJUMP, jump, nullptr);
}

// Double click or Enter on a row: unlike a plain cursor move, this gives the editor the keyboard
// focus.
void on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    if (jumps_allowed() && path) SUBSEARCHJUMPTORESULTPATH(path, true);
}

// Follows the cursor through the list without taking the focus, so the arrow keys can go on from
// row to row. RESULTSBUSY silences it while the list is being refilled, when cursor changes do not
// come from the user.
void on_cursor_changed(GtkTreeView* view, gpointer) {
    if (G_TSEARCH.RESULTSBUSY || !view || !jumps_allowed()) return;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (!path) return;
    SUBSEARCHJUMPTORESULTPATH(path, false);
    gtk_tree_path_free(path);
}

void copy_selected(GtkWidget*, gpointer) {
    if (G_TSEARCH.RESULTSVIEW && G_TSEARCH.RESULTSSTORE) SUBSEARCHCOPYRESULTSTOCLIPBOARD(false, false);
}
void copy_text_only(GtkWidget*, gpointer) {
    if (G_TSEARCH.RESULTSVIEW && G_TSEARCH.RESULTSSTORE) SUBSEARCHCOPYRESULTSTOCLIPBOARD(true, false);
}
void copy_all(GtkWidget*, gpointer) {
    if (G_TSEARCH.RESULTSVIEW && G_TSEARCH.RESULTSSTORE) SUBSEARCHCOPYRESULTSTOCLIPBOARD(false, true);
}
void on_clear(GtkButton*, gpointer) { SUBSEARCHCLEARRESULTS(); }

// The callback gets no user data, so each menu action works on the G_TSEARCH state.
void append_item(GtkWidget* menu, const char* key, const char* english, GCallback cb, bool sensitive) {
    GtkWidget* item = gtk_menu_item_new_with_label(FNLANGSTR(key, english).c_str());
    gtk_widget_set_sensitive(item, sensitive);
    g_signal_connect(item, "activate", cb, nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}


// Builds a new menu each time, so labels follow the current language and the copy items are greyed
// out while the list is empty.
void popup_context_menu(GdkEventButton* event) {
    bool has_rows = G_TSEARCH.RESULTCOUNT >= 1;
    GtkWidget* menu = gtk_menu_new();
    append_item(menu, "SEARCH_CTX_COPY_SELECTED", "Copy Selected (File:Line: Text)", G_CALLBACK(copy_selected),
                has_rows);
    append_item(menu, "SEARCH_CTX_COPY_TEXT_ONLY", "Copy Matched Line Text Only", G_CALLBACK(copy_text_only), has_rows);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    append_item(menu, "SEARCH_CTX_COPY_ALL", "Copy All Results", G_CALLBACK(copy_all), has_rows);
    if (G_TSEARCH.RESULTSVIEW) gtk_menu_attach_to_widget(GTK_MENU(menu), G_TSEARCH.RESULTSVIEW, nullptr);
    SUBPOPUPTRANSIENTMENU(menu, event);
}

void add_text_column(GtkWidget* view, const char* key, const char* title, int column, int min_width, bool expand) {
    GtkTreeViewColumn* c = gtk_tree_view_column_new_with_attributes(
        FNLANGSTR(key, title).c_str(), gtk_cell_renderer_text_new(), "text", column, nullptr);
    if (min_width > 0) gtk_tree_view_column_set_min_width(c, min_width);
    // Fixed widths and row heights: a view that measured each of a few hundred thousand rows would
    // keep the main loop busy long after the search.
    gtk_tree_view_column_set_sizing(c, GTK_TREE_VIEW_COLUMN_FIXED);
    // With min_width 200 the column starts at 200 pixels; with 0 it has no minimum and starts at
    // 300.
    gtk_tree_view_column_set_fixed_width(c, min_width > 0 ? min_width : 300);
    gtk_tree_view_column_set_resizable(c, TRUE);
    gtk_tree_view_column_set_expand(c, expand);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
}

}  // namespace

GtkTreeModel* search_private::new_results_store() { return FNSEARCHRESULTSMODELNEW(); }

// Builds the list with its buttons and publishes store and view in G_TSEARCH, where the searches
// and the handlers here find them. Both pointers are borrowed: forget_results clears them when the
// view is destroyed.
GtkWidget* FNCREATESEARCHRESULTSPANEL() {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkTreeModel* store = search_private::new_results_store();
    GtkWidget* view = gtk_tree_view_new_with_model(store);
    g_object_unref(store);  // the view holds the only reference
    G_TSEARCH.RESULTSSTORE = store;
    G_TSEARCH.RESULTSVIEW = view;
    G_TSEARCH.RESULTCOUNT = 0;
    g_signal_connect(view, "destroy", G_CALLBACK(forget_results), nullptr);
    g_object_set_data(G_OBJECT(view), "zv-copies-rows", GINT_TO_POINTER(1));  // Ctrl+C copies rows here
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), GTK_SELECTION_MULTIPLE);
    add_text_column(view, "SEARCH_COL_FILE", "File", SEARCHCOL_FILE, 200, false);
    add_text_column(view, "SEARCH_COL_LINE", "Line", SEARCHCOL_LINE, 60, false);
    add_text_column(view, "SEARCH_COL_TEXT", "Match", SEARCHCOL_TEXT, 0, true);
    // GTK allows this mode only if all columns use fixed sizing, which add_text_column sets; a
    // column added in another way must do the same.
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
    g_signal_connect(view, "cursor-changed", G_CALLBACK(on_cursor_changed), nullptr);
    g_signal_connect(view, "row-activated", G_CALLBACK(on_row_activated), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(CBONSEARCHRESULTKEYPRESS), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(CBONSEARCHRESULTBUTTONPRESS), nullptr);

    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(sw), view);
    gtk_box_pack_start(GTK_BOX(page), sw, TRUE, TRUE, 0);

    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_VERTICAL);
    gtk_box_set_spacing(GTK_BOX(buttons), 4);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_START);
    gtk_container_set_border_width(GTK_CONTAINER(buttons), 4);
    gtk_container_add(GTK_CONTAINER(buttons),
                      search_private::icon_button("edit-copy", "SEARCH_TIP_COPY_RESULTS",
                                                  "Copy Selected or All Results (Ctrl+C)", G_CALLBACK(copy_selected)));
    gtk_container_add(GTK_CONTAINER(buttons),
                      search_private::icon_button("edit-clear", "SEARCH_TIP_CLEAR_RESULTS", "Clear Search Results",
                                                  G_CALLBACK(on_clear)));
    gtk_box_pack_start(GTK_BOX(page), buttons, FALSE, FALSE, 0);
    return page;
}

// Shows a result in an editor. line counts from 1 and must be at least 1, since Scintilla lines
// count from 0 and line - 1 is passed on as unsigned.
void SUBSEARCHAPPLYSELECTIONANDSCROLL(GtkWidget* sci, int64_t line, int64_t start, int64_t end, bool grab_focus) {
    if (!FNISSCINTILLAWIDGET(sci)) return;
    int64_t len = FNSCI(sci, SCI_GETTEXTLENGTH);
    // Unfolds the line first, since a selection inside a closed fold would stay hidden.
    FNSCI(sci, SCI_ENSUREVISIBLE, (uptr_t)(line - 1));
    if (start != 0 || end != 0) {
        // The document may have become shorter since the search, so both ends are cut to its
        // length: 500 to 510 in a text of 300 bytes becomes an empty selection at 300.
        FNSCI(sci, SCI_SETSEL, (uptr_t)std::min(start, len), (sptr_t)std::min(end, len));
    } else {
        sptr_t pos = line > 1 ? FNSCI(sci, SCI_POSITIONFROMLINE, (uptr_t)(line - 1)) : 0;
        // SCI_POSITIONFROMLINE gives -1 for a line beyond the end of the document; the caret then
        // goes to 0.
        FNSCI(sci, SCI_GOTOPOS, (uptr_t)std::max<sptr_t>(pos, 0));
    }
    SUBSEARCHCENTERLINEIFNEEDED(sci, line - 1);
    // Set even without taking the focus, so code that reads it gets this editor while the keyboard
    // stays in the list.
    G_TIDE.LASTFOCUSEDEDITOR = sci;
    if (grab_focus) {
        gtk_widget_grab_focus(sci);
        FNSCI(sci, SCI_GRABFOCUS);
    }
    SUBUPDATESTATUSBAR();
}

// The path stays the caller's to free. One that no longer names a row, for example after the list
// was cleared, is ignored.
void SUBSEARCHJUMPTORESULTPATH(GtkTreePath* path, bool grab_focus) {
    if (!G_TSEARCH.RESULTSSTORE || !path) return;
    GtkTreeIter row;
    if (!gtk_tree_model_get_iter(GTK_TREE_MODEL(G_TSEARCH.RESULTSSTORE), &row, path)) return;
    jump_to_iter(&row, grab_focus);
}

// Gives "main.bas:12: Print x" for a full line, or only "Print x" with text_only.
std::string FNFORMATSEARCHRESULTITERLINE(GtkTreeModel* model, GtkTreeIter* row, bool text_only) {
    std::string text = column_text(model, row, SEARCHCOL_TEXT);
    if (text_only) return text;
    gint line = 1;
    gtk_tree_model_get(model, row, SEARCHCOL_LINE, &line, -1);
    return column_text(model, row, SEARCHCOL_FILE) + ":" + std::to_string(line) + ": " + text;
}

void SUBSEARCHCOPYRESULTSTOCLIPBOARD(bool text_only, bool all_rows) {
    if (!G_TSEARCH.RESULTSSTORE) return;
    GtkTreeModel* model = GTK_TREE_MODEL(G_TSEARCH.RESULTSSTORE);
    GtkTreeSelection* sel =
        G_TSEARCH.RESULTSVIEW ? gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW)) : nullptr;
    // Without a selection the whole list is copied, even if all_rows is false.
    bool selected_only = !all_rows && sel && gtk_tree_selection_count_selected_rows(sel) > 0;
    std::string out;
    int64_t rows = 0;
    GtkTreeIter it;
    // Walking the model instead of the selection keeps the copied lines in list order.
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        if (selected_only && !gtk_tree_selection_iter_is_selected(sel, &it)) continue;
        // The line break goes before each row but the first, so the copied text does not end in
        // one.
        if (rows++ > 0) out += '\n';
        out += FNFORMATSEARCHRESULTITERLINE(model, &it, text_only);
    }
    // An empty list leaves the clipboard and the status as they were.
    if (rows == 0) return;
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), out.c_str(), (gint)out.size());
    SUBSEARCHSETSTATUS(FNLANGFMT1("SEARCH_STATUS_COPIED_FMT", "Copied %1 result(s) to clipboard", std::to_string(rows)),
                       false);
}

gboolean CBONSEARCHRESULTKEYPRESS(GtkWidget*, GdkEventKey* event, gpointer) {
    if (!event) return FALSE;
    bool ctrl = (event->state & gtk_accelerator_get_default_mod_mask() & GDK_CONTROL_MASK) != 0;
    if (!ctrl || event->keyval != GDK_KEY_c) return FALSE;
    if (G_TSEARCH.RESULTSVIEW && G_TSEARCH.RESULTSSTORE) SUBSEARCHCOPYRESULTSTOCLIPBOARD(false, false);
    // Ctrl+C counts as handled even when there was nothing to copy, so it goes no further; other
    // keys return FALSE and reach the tree view.
    return TRUE;
}

// Only single presses are handled. The extra event GTK sends for a double click passes through and
// ends up as a row activation.
gboolean CBONSEARCHRESULTBUTTONPRESS(GtkWidget* view, GdkEventButton* event, gpointer) {
    if (!event || !view || event->type != GDK_BUTTON_PRESS) return FALSE;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), (gint)event->x, (gint)event->y, &path, nullptr, nullptr,
                                  nullptr);
    gboolean handled = FALSE;
    // A plain left click jumps and still returns FALSE, so the tree view can move its cursor and
    // selection. With Shift or Ctrl held the click only changes the selection.
    if (event->button == 1 && !(event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK))) {
        if (path && jumps_allowed()) SUBSEARCHJUMPTORESULTPATH(path, false);
    } else if (event->button == 3) {
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
        // A right click on an unselected row makes it the only selection; on a selected row the
        // selection stays, so the menu can copy several rows. Setting the cursor also fires
        // on_cursor_changed, which jumps to the row.
        if (path && !gtk_tree_selection_path_is_selected(sel, path)) {
            gtk_tree_selection_unselect_all(sel);
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
            gtk_tree_selection_select_path(sel, path);
        }
        popup_context_menu(event);
        // Returning TRUE keeps the tree view's own handler from reducing a multiple selection to
        // the clicked row.
        handled = TRUE;
    }
    if (path) gtk_tree_path_free(path);
    return handled;
}
