// The Shortcuts page of the Preferences dialog and the modal dialog that captures a key combination.
#include "settings/shortcuts_page.h"

#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "shell/lang_manager.h"

namespace {

// Lets the user browse, filter and change key bindings on a scratch copy of the shortcut table.
// Building the page copies the live entries into the working array; assign, clear and reset change
// just that array, and applying the page copies the bindings back, then updates menus and saves.
// Each list row carries its index in the working array, which ties a selection to its entry even
// when the filter hides other rows. The page's widgets sit in file-level pointers that become null
// when the page is destroyed, and the functions that depend on them test for that.
enum { COL_CATEGORY, COL_LABEL, COL_BINDING, COL_INDEX };

// The page built last; its handlers run only while the Preferences dialog exists.
GtkWidget* s_filter = nullptr;
GtkWidget* s_tree = nullptr;
GtkListStore* s_store = nullptr;

// The needle must already be lower-cased, since only the haystack is folded here: "save" finds
// "Save As", but "Save" would find nothing.
bool contains(const std::string& haystack, const std::string& lower_needle) {
    return FNASCIILOWER(haystack).find(lower_needle) != std::string::npos;
}

// Adds the row at the end of the list, so calling this in rising index order keeps the list in
// table order.
void append_row(int64_t i) {
    const TSHORTCUTACTIONITEM& e = G_AWORKINGSHORTCUTS[i];
    GtkTreeIter it;
    gtk_list_store_append(s_store, &it);
    // The index is cast to gint because the column is G_TYPE_INT and a variadic call does no
    // conversion to it; the final -1 ends the column list.
    gtk_list_store_set(s_store, &it, COL_CATEGORY, e.CATEGORY.c_str(), COL_LABEL, e.LABEL.c_str(), COL_BINDING,
                       e.CURRENTACCEL.c_str(), COL_INDEX, (gint)i, -1);
}

// Also rejects the -1 that stands for "no selection", so handlers can pass a selection result on
// unchecked.
bool valid_index(int64_t i) { return i >= 0 && i < G_ISHORTCUTCOUNT; }

GtkWindow* tree_window() {
    GtkWidget* top = s_tree ? gtk_widget_get_toplevel(s_tree) : nullptr;
    // For a widget not yet placed in a window, GTK returns the topmost ancestor, which need not be
    // a window, hence the type check.
    return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Searches by stored index, not row position, because under a filter row 0 may hold, say, entry
// 37. If the entry has no row, nothing gets selected.
void select_working_index(int64_t wanted) {
    GtkTreeIter it;
    GtkTreeModel* model = GTK_TREE_MODEL(s_store);
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gint idx = -1;
        gtk_tree_model_get(model, &it, COL_INDEX, &idx, -1);
        if (idx != wanted) continue;
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(s_tree)), &it);
        // The path is a new allocation owned by the caller, so it is freed once the scroll request
        // is made.
        GtkTreePath* path = gtk_tree_model_get_path(model, &it);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(s_tree), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
        return;
    }
}

// Yes: the other action loses the binding; no: both keep it; anything else: stop.
gint ask_conflict(const std::string& binding, const TSHORTCUTACTIONITEM& other) {
    // The message goes through "%s" so that a percent sign in a label or binding is not taken as a
    // format directive.
    GtkWidget* ask = gtk_message_dialog_new(
        tree_window(), (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s",
        FNLANGFMT3("SC_DLG_CONFLICT_MSG", "Shortcut '%1' is already assigned to '%2' (%3).", binding, other.LABEL,
                   other.CATEGORY)
            .c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(ask), FNLANGSTR("SC_BTN_REASSIGN", "Reassign (Clear Previous)").c_str(),
                           GTK_RESPONSE_YES, FNLANGSTR("SC_BTN_KEEP_BOTH", "Keep Both (Context)").c_str(),
                           GTK_RESPONSE_NO, FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
                           nullptr);
    // Closing the window yields a response that is neither yes nor no, so it counts as cancel. The
    // dialog survives its run and has to be destroyed explicitly.
    gint answer = gtk_dialog_run(GTK_DIALOG(ask));
    gtk_widget_destroy(ask);
    return answer;
}

// Runs on the page's "destroy" signal; later calls then find null pointers instead of freed
// widgets.
void forget_page(GtkWidget*, gpointer) {
    s_filter = nullptr;
    s_tree = nullptr;
    s_store = nullptr;
}

}  // namespace

// Reads the index from the hidden fourth column; -1 when there is no page or no selected row.
int64_t FNGETSELECTEDWORKINGSHORTCUTINDEX() {
    if (!s_tree) return -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(s_tree)), &model, &it)) return -1;
    gint idx = -1;
    gtk_tree_model_get(model, &it, COL_INDEX, &idx, -1);
    return idx;
}

std::string FNGETSHORTCUTFILTERLOWER() {
    return s_filter ? FNASCIILOWER(FNTRIMBLANKS(gtk_entry_get_text(GTK_ENTRY(s_filter)))) : "";
}

void SUBPOPULATESHORTCUTSTREESTORE() {
    if (!s_store) return;
    std::string f = FNGETSHORTCUTFILTERLOWER();
    gtk_list_store_clear(s_store);
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        const TSHORTCUTACTIONITEM& e = G_AWORKINGSHORTCUTS[i];
        if (f.empty() || contains(e.CATEGORY, f) || contains(e.LABEL, f) || contains(e.CURRENTACCEL, f)) append_row(i);
    }
}

// Without a filter only the binding texts are rewritten, which keeps the selection and scroll
// position. With a filter the list is rebuilt, because a changed binding can make a row start or
// stop matching.
void SUBUPDATESHORTCUTSTREESTOREINPLACE() {
    if (!s_store) return;
    // Taken before the rebuild, since clearing the store also drops the selection.
    int64_t selected = FNGETSELECTEDWORKINGSHORTCUTINDEX();
    if (FNGETSHORTCUTFILTERLOWER().empty()) {
        GtkTreeModel* model = GTK_TREE_MODEL(s_store);
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
            gint idx = -1;
            gtk_tree_model_get(model, &it, COL_INDEX, &idx, -1);
            if (valid_index(idx))
                gtk_list_store_set(s_store, &it, COL_BINDING, G_AWORKINGSHORTCUTS[idx].CURRENTACCEL.c_str(), -1);
        }
        return;
    }
    SUBPOPULATESHORTCUTSTREESTORE();
    if (selected >= 0) select_working_index(selected);
}

void SUBASSIGNSHORTCUTFORWORKINGINDEX(int64_t index) {
    if (!valid_index(index)) return;
    TSHORTCUTACTIONITEM& entry = G_AWORKINGSHORTCUTS[index];
    std::string binding = entry.CURRENTACCEL;
    // The dialog works on a local copy of the binding, so backing out leaves the entry as it was.
    if (!FNSHORTCUTSCAPTUREMODALDIALOG(GTK_WIDGET(tree_window()), entry.LABEL, binding)) return;
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        // The entry itself is skipped, and case and outer blanks are ignored: " ctrl+s " conflicts
        // with "Ctrl+S".
        if (i == index || FNASCIILOWER(FNTRIMBLANKS(G_AWORKINGSHORTCUTS[i].CURRENTACCEL)) != FNASCIILOWER(binding))
            continue;
        gint answer = ask_conflict(binding, G_AWORKINGSHORTCUTS[i]);
        // Yes unbinds the other action, no leaves both bound, and any other answer returns before
        // either entry is touched.
        if (answer == GTK_RESPONSE_YES) G_AWORKINGSHORTCUTS[i].CURRENTACCEL.clear();
        else if (answer != GTK_RESPONSE_NO) return;
        break;
    }
    entry.CURRENTACCEL = binding;
    SUBUPDATESHORTCUTSTREESTOREINPLACE();
}

void CBONSHORTCUTFILTERCHANGED(GtkEditable*, gpointer) { SUBPOPULATESHORTCUTSTREESTORE(); }

void CBONSHORTCUTROWACTIVATED(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer) {
    SUBASSIGNSHORTCUTFORWORKINGINDEX(FNGETSELECTEDWORKINGSHORTCUTINDEX());
}

void CBONSHORTCUTASSIGNCLICKED(GtkButton*, gpointer) {
    SUBASSIGNSHORTCUTFORWORKINGINDEX(FNGETSELECTEDWORKINGSHORTCUTINDEX());
}

void CBONSHORTCUTCLEARCLICKED(GtkButton*, gpointer) {
    int64_t i = FNGETSELECTEDWORKINGSHORTCUTINDEX();
    if (!valid_index(i)) return;
    G_AWORKINGSHORTCUTS[i].CURRENTACCEL.clear();
    SUBUPDATESHORTCUTSTREESTOREINPLACE();
}

// Walks the table rather than the list, so rows hidden by the filter are reset as well.
void CBONSHORTCUTRESETALLCLICKED(GtkButton*, gpointer) {
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i)
        G_AWORKINGSHORTCUTS[i].CURRENTACCEL = G_AWORKINGSHORTCUTS[i].DEFAULTACCEL;
    SUBUPDATESHORTCUTSTREESTOREINPLACE();
}

GtkWidget* FNSHORTCUTSBUILDPREFERENCESPAGE() {
    // Both arrays share the same indexes, which applying the page relies on. Edits left from an
    // earlier page are overwritten here.
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) G_AWORKINGSHORTCUTS[i] = G_ASHORTCUTS[i];
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(page), 10);
    g_signal_connect(page, "destroy", G_CALLBACK(forget_page), nullptr);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(FNLANGSTR("SC_FILTER_LBL", "Filter:").c_str()), FALSE, FALSE, 0);
    s_filter = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(s_filter),
                                   FNLANGSTR("SC_FILTER_PLACEHOLDER", "Search action or shortcut...").c_str());
    g_signal_connect(s_filter, "changed", G_CALLBACK(CBONSHORTCUTFILTERCHANGED), nullptr);
    gtk_box_pack_start(GTK_BOX(row), s_filter, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(page), row, FALSE, FALSE, 0);

    // The column types must follow the order of the COL_ enum; the last one, the index, gets no
    // visible column.
    s_store = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    s_tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(s_store));
    g_object_unref(s_store);  // the tree view holds the only reference
    const struct {
        const char* KEY;
        const char* ENGLISH;
        int COLUMN, MINWIDTH;
        bool EXPAND;
    } columns[] = {{"SC_COL_CATEGORY", "Category", COL_CATEGORY, 100, false},
                   {"SC_COL_ACTION", "Action", COL_LABEL, 250, true},
                   {"SC_COL_SHORTCUT", "Shortcut", COL_BINDING, 140, false}};
    for (const auto& c : columns) {
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
            FNLANGSTR(c.KEY, c.ENGLISH).c_str(), gtk_cell_renderer_text_new(), "text", c.COLUMN, nullptr);
        gtk_tree_view_column_set_resizable(col, TRUE);
        gtk_tree_view_column_set_min_width(col, c.MINWIDTH);
        // Only the action column expands, so it takes up the spare width.
        gtk_tree_view_column_set_expand(col, c.EXPAND);
        gtk_tree_view_append_column(GTK_TREE_VIEW(s_tree), col);
    }
    g_signal_connect(s_tree, "row-activated", G_CALLBACK(CBONSHORTCUTROWACTIVATED), nullptr);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), s_tree);
    gtk_box_pack_start(GTK_BOX(page), scroll, TRUE, TRUE, 0);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    const struct {
        const char* KEY;
        const char* ENGLISH;
        GCallback HANDLER;
        bool AT_END;
    } defs[] = {{"SC_BTN_ASSIGN", "Assign...", G_CALLBACK(CBONSHORTCUTASSIGNCLICKED), false},
                {"SC_BTN_CLEAR", "Clear", G_CALLBACK(CBONSHORTCUTCLEARCLICKED), false},
                {"SC_BTN_RESET_DEFAULTS", "Reset Defaults", G_CALLBACK(CBONSHORTCUTRESETALLCLICKED), true}};
    for (const auto& d : defs) {
        GtkWidget* b = gtk_button_new_with_label(FNLANGSTR(d.KEY, d.ENGLISH).c_str());
        g_signal_connect(b, "clicked", d.HANDLER, nullptr);
        if (d.AT_END) gtk_box_pack_end(GTK_BOX(buttons), b, FALSE, FALSE, 0);
        else gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(page), buttons, FALSE, FALSE, 0);
    SUBPOPULATESHORTCUTSTREESTORE();
    return page;
}

// Copies back just the binding, so the other live fields, such as the menu item pointer, are not
// replaced by the older copies taken when the page was built.
void SUBSHORTCUTSAPPLYPREFERENCESPAGE() {
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        G_ASHORTCUTS[i].CURRENTACCEL = G_AWORKINGSHORTCUTS[i].CURRENTACCEL;
        // A match at position 0 is a prefix test: "PLG:abc:2" lower-cased begins with "plg:",
        // while "CMD_..." keys do not.
        if (FNASCIILOWER(G_ASHORTCUTS[i].INIKEY).rfind("plg:", 0) == 0)
            SUBPLUGINSSYNCMENUSHORTCUT(G_ASHORTCUTS[i].INIKEY, G_ASHORTCUTS[i].CURRENTACCEL);
    }
    // These steps come after the loop, when the live table already holds all the new bindings.
    SUBSHORTCUTSREFRESHALLMENULABELS();
    SUBREFRESHTOOLSMENU();
    SUBSHORTCUTSSAVETOINI();
}
