// The Snippets Manager window and the snippet editor dialog.
#include <string>

#include "plugins/clips_addon/clips_private.h"
#include "plugins/clips_addon/clips_store.h"
#include "plugins/common/plugin_common.h"

// Widget pointers and state shared by the callbacks below. A null WINDOW means that no manager
// window exists; code that can run without one tests it first, and the "destroy" handler puts
// every field back to its default.
TMGRUI G_TMGRUI;

namespace {

// Model column numbers. Their order must match the type list given to gtk_list_store_new in
// build_list.
enum { COL_CATEGORY_TEXT, COL_TITLE_TEXT, COL_INDEX };

// Returns a string by value, so a c_str() taken from the result lasts only to the end of the
// calling statement. Call sites use it inside a single GTK call and don't keep the pointer.
std::string lang(const char* key, const char* text) { return FNPLGLANGSTR(key, text); }

// Null when there is no host or the host offers no window function. Callers must cope with that,
// mostly by leaving the window without a parent.
GtkWidget* main_window() { return G_PHOST && G_PHOST->GETMAINWINDOW ? G_PHOST->GETMAINWINDOW() : nullptr; }

// Adds the style to this one widget's context, so other text views keep their font.
void SUBAPPLYMONOSPACESTYLE(GtkWidget* text_view) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "textview { font-family: monospace; font-size: 10pt; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(text_view), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference to the provider, so the local one is dropped here.
    g_object_unref(css);
}

std::string text_view_text(GtkWidget* view) {
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    // TRUE includes hidden text as well. The returned buffer belongs to the caller and is freed
    // after the copy.
    gchar* t = gtk_text_buffer_get_text(buf, &a, &b, TRUE);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

// GTK widgets take UTF-8 only; a snippet read from a foreign file may hold other bytes.
std::string valid_utf8(const std::string& s) {
    gchar* v = g_utf8_make_valid(s.data(), (gssize)s.size());
    std::string out = v ? v : "";
    g_free(v);
    return out;
}

// Text goes in through valid_utf8 because the buffer rejects invalid bytes. The length passed is
// that of the repaired string in bytes, which can differ from the length of the original.
void set_text_view_text(GtkWidget* view, const std::string& text) {
    std::string t = valid_utf8(text);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), t.c_str(), (gint)t.size());
}

// Serves two combos. With with_all it fills the manager's filter, where select_text picks an
// entry; without it, it fills the editor dialog's combo, where select_text goes into the entry as
// free text and needs no match in the list.
void SUBPOPULATECATEGORYCOMBO(GtkWidget* combo, bool with_all, const std::string& select_text) {
    GtkComboBoxText* c = GTK_COMBO_BOX_TEXT(combo);
    gtk_combo_box_text_remove_all(c);
    if (with_all) {
        gtk_combo_box_text_append_text(c, lang("CMB_ALL_CATEGORIES", "All Categories").c_str());
        // With an empty store there are no categories to add, so the sole entry is selected at
        // once.
        if (G_ISNIPPETCOUNT == 0) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
            return;
        }
    }
    std::vector<std::string> categories = FNSNIPPETCATEGORIES();
    int active = 0;
    for (size_t i = 0; i < categories.size(); ++i) {
        gtk_combo_box_text_append_text(c, valid_utf8(categories[i]).c_str());
        // Entry 0 is "All Categories", so category i sits at i + 1. With categories C and Lua, a
        // select_text of "lua" matches i = 1 and gives active 2. Without a match active stays 0,
        // which falls back to all categories.
        if (with_all && FNSNIPPETLOWER(categories[i]) == FNSNIPPETLOWER(select_text)) active = (int)i + 1;
    }
    if (with_all) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    } else if (!select_text.empty()) {
        // A combo made with an entry has that entry as its child. The cast is valid only for such
        // a combo, which is why the filter combo takes the other branch.
        gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), valid_utf8(select_text).c_str());
    }
}

void refill_filter_combo(const std::string& select_text) {
    // Clearing and refilling the combo emits "changed" while it is half built. The flag makes
    // CBONMGRFILTERCHANGED ignore those signals, so the caller must refresh the list itself
    // afterwards.
    G_TMGRUI.UPDATING = true;
    SUBPOPULATECATEGORYCOMBO(G_TMGRUI.CMBCATEGORY, true, select_text);
    G_TMGRUI.UPDATING = false;
}

// The filter's category text when one other than "All Categories" is chosen, else empty.
std::string chosen_category() {
    // Covers both -1, nothing active, and 0, the "All Categories" entry. Going by position keeps
    // the test independent of the translated wording.
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(G_TMGRUI.CMBCATEGORY)) <= 0) return "";
    gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(G_TMGRUI.CMBCATEGORY));
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

// Returns the snippet's index in the store, not the row number. If the filter shows snippets 2 and
// 5 and the second row is selected, the result is 5. Without a tree or a selection it is -1.
int32_t FNMGRGETSELECTEDSNIPPETINDEX() {
    if (!G_TMGRUI.TREE) return -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TMGRUI.TREE)), &model, &it))
        return -1;
    gint index = -1;
    gtk_tree_model_get(model, &it, COL_INDEX, &index, -1);
    return index;
}

void SUBMGRUPDATEPREVIEWANDBUTTONS() {
    if (!G_TMGRUI.WINDOW) return;
    int32_t index = FNMGRGETSELECTEDSNIPPETINDEX();
    // Rows carry the indexes from the last refresh, so an index is checked against the present
    // count before the array is read.
    bool valid = index >= 0 && index < G_ISNIPPETCOUNT;
    // Without a valid selection the preview is emptied, and the three buttons that need a snippet
    // go grey below.
    set_text_view_text(G_TMGRUI.PREVIEW, valid ? G_PSNIPPETS[index].CODE : "");
    for (GtkWidget* b : {G_TMGRUI.BTNINSERT, G_TMGRUI.BTNEDIT, G_TMGRUI.BTNDELETE}) gtk_widget_set_sensitive(b, valid);
}

// Rebuilds the rows from the store using the current filter and search text. select_index is a
// store index; when it is -1 or filtered out, the first visible row is selected instead.
void SUBMGRREFRESHLIST(int32_t select_index) {
    if (!G_TMGRUI.STORE) return;
    // Both filter strings are trimmed and lower-cased once here, because FNSNIPPETPASSESFILTER
    // expects its arguments in lower case.
    std::string category = FNSNIPPETLOWER(FNSNIPPETTRIM(chosen_category()));
    std::string search = FNSNIPPETLOWER(FNSNIPPETTRIM(gtk_entry_get_text(GTK_ENTRY(G_TMGRUI.ENTRYSEARCH))));
    gtk_list_store_clear(G_TMGRUI.STORE);
    GtkTreePath* wanted = nullptr;
    for (int32_t i = 0; i < G_ISNIPPETCOUNT; ++i) {
        const TSNIPPETITEM& s = G_PSNIPPETS[i];
        if (!FNSNIPPETPASSESFILTER(s, category, search)) continue;
        GtkTreeIter it;
        // The row keeps i in the hidden COL_INDEX column, which links it back to the store after
        // filtering. Any change that moves snippets in the array therefore needs a new refresh.
        gtk_list_store_insert_with_values(G_TMGRUI.STORE, &it, -1, COL_CATEGORY_TEXT,
                                          s.CATEGORY.empty() ? "-" : valid_utf8(s.CATEGORY).c_str(), COL_TITLE_TEXT,
                                          valid_utf8(s.TITLE).c_str(), COL_INDEX, (gint)i, -1);
        // Rows are only appended after this point, so the path stays right until the loop ends.
        if (i == select_index) wanted = gtk_tree_model_get_path(GTK_TREE_MODEL(G_TMGRUI.STORE), &it);
    }
    GtkTreeIter first;
    if (!wanted && gtk_tree_model_get_iter_first(GTK_TREE_MODEL(G_TMGRUI.STORE), &first))
        wanted = gtk_tree_model_get_path(GTK_TREE_MODEL(G_TMGRUI.STORE), &first);
    if (wanted) {
        // The cursor too, so that Enter in the list activates the selected row.
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(G_TMGRUI.TREE), wanted, nullptr, FALSE);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(G_TMGRUI.TREE), wanted, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(wanted);
    }
    // Called directly as well as through the selection signal, since the list may be empty and
    // then no cursor is set.
    SUBMGRUPDATEPREVIEWANDBUTTONS();
}

void CBONMGRFILTERCHANGED(GtkWidget*, gpointer) {
    if (G_TMGRUI.UPDATING) return;
    // The selected index is read before the refresh clears the rows, so the same snippet stays
    // selected if it still passes the filter.
    SUBMGRREFRESHLIST(FNMGRGETSELECTEDSNIPPETINDEX());
}

void CBONMGRSELECTIONCHANGED(GtkTreeSelection*, gpointer) { SUBMGRUPDATEPREVIEWANDBUTTONS(); }

// Shared by the Insert button and by row activation; does nothing without a selection.
void insert_selected() {
    int32_t index = FNMGRGETSELECTEDSNIPPETINDEX();
    if (index >= 0) SUBINSERTSNIPPETINTOACTIVEEDITOR(index);
}

void CBONMGRROWACTIVATED(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer) { insert_selected(); }
void CBONMGRINSERTCLICKED(GtkButton*, gpointer) { insert_selected(); }
void CBONMGRADDCLICKED(GtkButton*, gpointer) { SUBSHOWSNIPPETEDITORDIALOG(-1, ""); }
// The editor's selected text becomes the starting code of a new snippet; -1 marks it as new.
void CBONMGRFROMSELCLICKED(GtkButton*, gpointer) { SUBSHOWSNIPPETEDITORDIALOG(-1, FNSNIPPETSACTIVESELECTION()); }

void CBONMGREDITCLICKED(GtkButton*, gpointer) {
    int32_t index = FNMGRGETSELECTEDSNIPPETINDEX();
    if (index >= 0 && index < G_ISNIPPETCOUNT) SUBSHOWSNIPPETEDITORDIALOG(index, "");
}

bool ask_yes_no(GtkWidget* parent, const std::string& question) {
    // The question is data, never a format: titles and translations may hold "%".
    GtkWidget* q = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr,
                                          (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question.c_str());
    // gtk_dialog_run blocks in a nested main loop. Closing the box by Escape or its frame gives
    // another response and so counts as no.
    bool yes = gtk_dialog_run(GTK_DIALOG(q)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(q);
    return yes;
}

// Asks first, then removes, saves and rebuilds, in that order: the combo and list must be refilled
// from the shortened array because the later snippets have moved down by one.
void CBONMGRDELETECLICKED(GtkButton*, gpointer) {
    int32_t index = FNMGRGETSELECTEDSNIPPETINDEX();
    if (index < 0 || index >= G_ISNIPPETCOUNT) return;
    // The title replaces the "%s" of the translated text. Inserted text isn't searched again, so a
    // title that itself holds "%s" appears as typed.
    std::string question = FNREPLACETOKENALL(lang("CONFIRM_DELETE", "Delete snippet '%s'?"), "%s",
                                             valid_utf8(G_PSNIPPETS[index].TITLE));
    if (!ask_yes_no(G_TMGRUI.WINDOW, question)) return;
    // The question ran a main loop: the store may have changed meanwhile.
    if (!G_TMGRUI.WINDOW || index >= G_ISNIPPETCOUNT) return;
    // Read before the refill, which clears the combo. If the deleted snippet was the last of its
    // category, the refill finds no match and shows all categories.
    std::string keep = chosen_category();
    SUBSNIPPETSREMOVEAT(index);
    SUBSNIPPETSSAVETODISK();
    refill_filter_combo(keep);
    // Selects the snippet that moved into the gap, or the new last one. Of five snippets, deleting
    // index 2 selects the former 3, now at 2; deleting index 4 selects 3. Once the store is empty
    // this passes -1.
    SUBMGRREFRESHLIST(index < G_ISNIPPETCOUNT ? index : G_ISNIPPETCOUNT - 1);
}

void CBONMGRCLOSECLICKED(GtkButton*, gpointer) {
    // Hiding keeps the widgets, the filter and the search text for the next opening.
    if (G_TMGRUI.WINDOW) gtk_widget_hide(G_TMGRUI.WINDOW);
}

gboolean CBONMGRDELETEEVENT(GtkWidget* w, GdkEvent*, gpointer) {
    gtk_widget_hide(w);
    // TRUE stops GTK's default handling, which would destroy the window.
    return TRUE;
}

// Runs before the window passes the key to the focused widget, so Escape hides the window wherever
// the focus is.
gboolean CBONMGRKEYPRESS(GtkWidget* w, GdkEventKey* event, gpointer) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    gtk_widget_hide(w);
    return TRUE;
}

// Function keys the window's own widgets leave alone go on to the main window, where the IDE's
// shortcuts live: so F11 hides the window from inside it too.
gboolean CBONMGRKEYPRESSAFTER(GtkWidget*, GdkEventKey* event, gpointer) {
    GtkWidget* main = main_window();
    // The keyvals of F1 to F35 are consecutive, so a range test is enough. FALSE leaves other keys
    // to GTK.
    if (!main || event->keyval < GDK_KEY_F1 || event->keyval > GDK_KEY_F35) return FALSE;
    return gtk_widget_event(main, (GdkEvent*)event);
}

GtkWidget* scrolled(GtkWidget* child) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(sw), child);
    return sw;
}

// cb must have the signature of a "clicked" handler, since G_CALLBACK removes the type and the
// compiler can't check it. from_end packs the button at the far end of the row.
GtkWidget* button(GtkWidget* row, const char* key, const char* text, GCallback cb, bool from_end = false) {
    GtkWidget* b = gtk_button_new_with_label(lang(key, text).c_str());
    g_signal_connect(b, "clicked", cb, nullptr);
    if (from_end)
        gtk_box_pack_end(GTK_BOX(row), b, FALSE, FALSE, 0);
    else
        gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
    return b;
}

// Creates the model, the tree and its two visible columns, and returns the scrolled window around
// them, not the tree itself.
GtkWidget* build_list() {
    G_TMGRUI.STORE = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    G_TMGRUI.TREE = gtk_tree_view_new_with_model(GTK_TREE_MODEL(G_TMGRUI.STORE));
    // The tree view now holds the model, so STORE is a borrowed pointer that stays usable while
    // the tree keeps it.
    g_object_unref(G_TMGRUI.STORE);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(G_TMGRUI.TREE), TRUE);
    GtkTreeViewColumn* cat = gtk_tree_view_column_new_with_attributes(
        lang("COL_CATEGORY", "Category").c_str(), gtk_cell_renderer_text_new(), "text", COL_CATEGORY_TEXT, nullptr);
    gtk_tree_view_column_set_resizable(cat, TRUE);
    gtk_tree_view_column_set_min_width(cat, 130);
    gtk_tree_view_append_column(GTK_TREE_VIEW(G_TMGRUI.TREE), cat);
    GtkTreeViewColumn* title = gtk_tree_view_column_new_with_attributes(
        lang("COL_TITLE", "Title").c_str(), gtk_cell_renderer_text_new(), "text", COL_TITLE_TEXT, nullptr);
    // The title column takes the spare width; the category column keeps its own width, at least
    // 130 pixels.
    gtk_tree_view_column_set_expand(title, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(G_TMGRUI.TREE), title);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TMGRUI.TREE)), "changed",
                     G_CALLBACK(CBONMGRSELECTIONCHANGED), nullptr);
    // Emitted on a double click and on Enter in the list.
    g_signal_connect(G_TMGRUI.TREE, "row-activated", G_CALLBACK(CBONMGRROWACTIVATED), nullptr);
    return scrolled(G_TMGRUI.TREE);
}

// Runs whichever way the window is destroyed, so no pointer to a dead widget is left behind for
// the tests of WINDOW and STORE.
void CBONMGRWINDOWDESTROYED(GtkWidget*, gpointer) { G_TMGRUI = TMGRUI(); }

// Builds the window without showing it; CBMENUOPENSNIPPETSMANAGER does that. The first fill comes
// last, because a refresh touches the combo, search entry, tree, preview and buttons, and all of
// them must exist by then.
void SUBMGRCREATEWINDOW() {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    G_TMGRUI.WINDOW = win;
    gtk_window_set_title(GTK_WINDOW(win), lang("WIN_TITLE", "Snippets Manager").c_str());
    gtk_window_set_default_size(GTK_WINDOW(win), 560, 520);
    gtk_window_set_type_hint(GTK_WINDOW(win), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (GtkWidget* main = main_window()) gtk_window_set_transient_for(GTK_WINDOW(win), GTK_WINDOW(main));
    g_signal_connect(win, "delete-event", G_CALLBACK(CBONMGRDELETEEVENT), nullptr);
    g_signal_connect(win, "key-press-event", G_CALLBACK(CBONMGRKEYPRESS), nullptr);
    // Connected to run after the default handler, so it sees only keys that the focused widget and
    // the window did not consume.
    g_signal_connect_after(win, "key-press-event", G_CALLBACK(CBONMGRKEYPRESSAFTER), nullptr);
    g_signal_connect(win, "destroy", G_CALLBACK(CBONMGRWINDOWDESTROYED), nullptr);

    GtkWidget* vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 10);
    gtk_container_add(GTK_CONTAINER(win), vbox);

    GtkWidget* filter = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    G_TMGRUI.CMBCATEGORY = gtk_combo_box_text_new();
    gtk_widget_set_size_request(G_TMGRUI.CMBCATEGORY, 180, -1);
    gtk_box_pack_start(GTK_BOX(filter), G_TMGRUI.CMBCATEGORY, FALSE, FALSE, 0);
    G_TMGRUI.ENTRYSEARCH = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(G_TMGRUI.ENTRYSEARCH),
                                   lang("SEARCH_PLACEHOLDER", "Filter by title, category or code...").c_str());
    gtk_box_pack_start(GTK_BOX(filter), G_TMGRUI.ENTRYSEARCH, TRUE, TRUE, 0);
    g_signal_connect(G_TMGRUI.CMBCATEGORY, "changed", G_CALLBACK(CBONMGRFILTERCHANGED), nullptr);
    // A search entry emits this a short while after typing stops, so the list is not rebuilt for
    // each letter typed quickly.
    g_signal_connect(G_TMGRUI.ENTRYSEARCH, "search-changed", G_CALLBACK(CBONMGRFILTERCHANGED), nullptr);
    gtk_box_pack_start(GTK_BOX(vbox), filter, FALSE, FALSE, 0);

    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    gtk_paned_set_position(GTK_PANED(paned), 230);
    // Kept as the outer scrolled window, because the paned's focus chain must name its direct
    // children.
    GtkWidget* list = build_list();
    gtk_paned_pack1(GTK_PANED(paned), list, TRUE, FALSE);
    G_TMGRUI.PREVIEW = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(G_TMGRUI.PREVIEW), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(G_TMGRUI.PREVIEW), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(G_TMGRUI.PREVIEW), GTK_WRAP_NONE);
    SUBAPPLYMONOSPACESTYLE(G_TMGRUI.PREVIEW);
    GtkWidget* preview = scrolled(G_TMGRUI.PREVIEW);
    gtk_paned_pack2(GTK_PANED(paned), preview, TRUE, FALSE);
    // The panes sit in windows of their own, so GTK's geometric Tab order cannot tell them apart
    // and may visit the preview first: Tab goes from the search field to the list.
    GList* chain = g_list_append(g_list_append(nullptr, list), preview);
    // The focus chain call is deprecated in GTK 3; these macros silence the warning for this call
    // alone.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(paned), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
    gtk_box_pack_start(GTK_BOX(vbox), paned, TRUE, TRUE, 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    G_TMGRUI.BTNINSERT = button(row, "BTN_INSERT", "Insert", G_CALLBACK(CBONMGRINSERTCLICKED));
    gtk_style_context_add_class(gtk_widget_get_style_context(G_TMGRUI.BTNINSERT), "suggested-action");
    button(row, "BTN_ADD", "Add...", G_CALLBACK(CBONMGRADDCLICKED));
    button(row, "BTN_FROM_SEL", "From Selection...", G_CALLBACK(CBONMGRFROMSELCLICKED));
    G_TMGRUI.BTNEDIT = button(row, "BTN_EDIT", "Edit...", G_CALLBACK(CBONMGREDITCLICKED));
    G_TMGRUI.BTNDELETE = button(row, "BTN_DELETE", "Delete", G_CALLBACK(CBONMGRDELETECLICKED));
    button(row, "BTN_CLOSE", "Close", G_CALLBACK(CBONMGRCLOSECLICKED), true);
    gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);

    // Fills the combo before the list, since the refresh reads the chosen category from it. Index
    // 0 then selects the first snippet.
    refill_filter_combo("");
    SUBMGRREFRESHLIST(0);
}

// Puts a left-aligned label in column 0; width is the number of grid columns it spans, 2 for the
// code label above the full-width text view.
GtkWidget* grid_label(GtkWidget* grid, const char* key, const char* text, int row, int width = 1) {
    GtkWidget* label = gtk_label_new(lang(key, text).c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), label, 0, row, width, 1);
    return label;
}

// Blocks until answered. The text goes through "%s" so that a percent sign in a translation is not
// read as a format.
void warn(GtkWidget* parent, const std::string& text) {
    GtkWidget* w = gtk_message_dialog_new(GTK_WINDOW(parent),
                                          (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_dialog_run(GTK_DIALOG(w));
    gtk_widget_destroy(w);
}

// Stores the dialog's values; the index of the saved snippet, -1 when a new one could not be added.
int32_t save_editor_values(int32_t index, const std::string& category, const std::string& title,
                           const std::string& code) {
    // An index within the store is overwritten in place, and any other appends. The overwrite
    // stores the strings as given, so the caller must pass category and title already trimmed.
    if (index >= 0 && index < G_ISNIPPETCOUNT) {
        G_PSNIPPETS[index].CATEGORY = category;
        G_PSNIPPETS[index].TITLE = title;
        G_PSNIPPETS[index].CODE = code;
    } else {
        index = FNSNIPPETSADDINTERNAL(category, title, code);
    }
    SUBSNIPPETSSAVETODISK();
    // The editor can be used without a manager window, and then there is no list to update.
    if (G_TMGRUI.WINDOW) {
        // Moves the filter to the saved snippet's category so that it can be seen; an empty
        // category selects all. The search text is kept, so if it hides the snippet the first
        // visible row is selected.
        refill_filter_combo(category);
        SUBMGRREFRESHLIST(index);
    }
    return index;
}

}  // namespace

void SUBSHOWSNIPPETEDITORDIALOG(int32_t index, const std::string& initial_code) {
    // Decided once at the start and kept, so the title, the initial values and the save all follow
    // the same mode.
    bool editing = index >= 0 && index < G_ISNIPPETCOUNT;
    // A hidden manager would be a poor parent for a visible dialog, so the main window is used
    // then.
    GtkWidget* parent = G_TMGRUI.WINDOW && gtk_widget_get_visible(G_TMGRUI.WINDOW) ? G_TMGRUI.WINDOW : main_window();
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        editing ? lang("DLG_EDIT_TITLE", "Edit Snippet").c_str() : lang("DLG_ADD_TITLE", "New Snippet").c_str(),
        parent ? GTK_WINDOW(parent) : nullptr, (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        lang("BTN_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL, lang("BTN_SAVE", "Save").c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
    gtk_window_set_default_size(GTK_WINDOW(dlg), 540, 420);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), grid, TRUE, TRUE, 0);

    grid_label(grid, "LBL_CATEGORY", "Category:", 0);
    GtkWidget* category = gtk_combo_box_text_new_with_entry();
    gtk_widget_set_hexpand(category, TRUE);
    SUBPOPULATECATEGORYCOMBO(category, false, editing ? G_PSNIPPETS[index].CATEGORY : "");
    gtk_grid_attach(GTK_GRID(grid), category, 1, 0, 1, 1);

    grid_label(grid, "LBL_TITLE", "Title:", 1);
    GtkWidget* title = gtk_entry_new();
    gtk_widget_set_hexpand(title, TRUE);
    // Enter in the title field triggers the default response, which is Save.
    gtk_entry_set_activates_default(GTK_ENTRY(title), TRUE);
    if (editing) gtk_entry_set_text(GTK_ENTRY(title), valid_utf8(G_PSNIPPETS[index].TITLE).c_str());
    gtk_grid_attach(GTK_GRID(grid), title, 1, 1, 1, 1);

    grid_label(grid, "LBL_CODE", "Snippet Code (supports $SELECTION$ and $CURSOR$):", 2, 2);
    GtkWidget* code = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(code), GTK_WRAP_NONE);
    SUBAPPLYMONOSPACESTYLE(code);
    set_text_view_text(code, editing ? G_PSNIPPETS[index].CODE : initial_code);
    GtkWidget* sw = scrolled(code);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_widget_set_hexpand(sw, TRUE);
    gtk_widget_set_vexpand(sw, TRUE);
    gtk_grid_attach(GTK_GRID(grid), sw, 0, 3, 2, 1);

    gtk_widget_show_all(dlg);
    // When editing, the code is the likely target; a new snippet needs a title first.
    gtk_widget_grab_focus(editing ? code : title);
    // Destroyed with its parent the dialog may go while it runs: hold it until the end.
    g_object_ref(dlg);
    // Any response other than Save, including closing the dialog, leaves the loop without storing
    // anything.
    while (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        std::string t = FNSNIPPETTRIM(gtk_entry_get_text(GTK_ENTRY(title)));
        // A title of blanks alone trims to empty and is refused too. The loop then runs the same
        // dialog again, so what was typed is kept.
        if (t.empty()) {
            warn(dlg, lang("ERR_EMPTY_TITLE", "Please enter a snippet title."));
            gtk_widget_grab_focus(title);
            continue;
        }
        // The dialog's loop let other code run: an edited snippet may be gone (shut-down, delete).
        if (editing && index >= G_ISNIPPETCOUNT) break;
        // Category and title are trimmed, as the overwrite in save_editor_values needs; the code
        // is passed exactly as entered, since its leading blanks matter.
        save_editor_values(editing ? index : -1,
                           FNSNIPPETTRIM(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(category))))), t,
                           text_view_text(code));
        break;
    }
    gtk_widget_destroy(dlg);
    g_object_unref(dlg);
}

void ZUNVAR_PLUGIN_CALL CBMENUOPENSNIPPETSMANAGER(void*, int32_t) {
    // A new window is not yet visible, so the first call goes on to show it. Later calls toggle
    // between showing and hiding.
    if (!G_TMGRUI.WINDOW) SUBMGRCREATEWINDOW();
    if (gtk_widget_get_visible(G_TMGRUI.WINDOW)) {
        gtk_widget_hide(G_TMGRUI.WINDOW);
        return;
    }
    gtk_widget_show_all(G_TMGRUI.WINDOW);
    gtk_window_present(GTK_WINDOW(G_TMGRUI.WINDOW));
    // Done after showing, so typing filters the list at once.
    gtk_widget_grab_focus(G_TMGRUI.ENTRYSEARCH);
}

void SUBMGRDESTROY() {
    if (G_TMGRUI.WINDOW) gtk_widget_destroy(G_TMGRUI.WINDOW);
    // The "destroy" handler has already reset the state if a window existed; repeating it does no
    // harm and covers the case without one.
    G_TMGRUI = TMGRUI();
}
