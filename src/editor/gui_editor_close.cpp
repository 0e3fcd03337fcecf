// Before every tab goes away (Close All, window close, Exit): one question for one modified tab,
// the Save Modified Files list for more.
#include <string>
#include <vector>

#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
#include "editor/sci_compat.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

using namespace editor_private;

namespace {

// GTK's help response: here it means "show this file".
constexpr int kResponseShow = GTK_RESPONSE_HELP;

// The store in build_list_dialog gives its column types in this order, so a new column needs a
// type at the same position there. COL_INDEX has no view column: it ties a row to its entry in
// LIST.
enum { COL_CHECKED, COL_NAME, COL_PATH, COL_INDEX, COL_COUNT };

// Shared by the Save Modified Files dialog and its handlers.
struct TUNSAVEDLISTSTATE {
    GtkWidget* DIALOG{nullptr};
    // The tree view holds the only reference once build_list_dialog is done, so this pointer is
    // good only until the dialog is destroyed.
    GtkListStore* STORE{nullptr};
    GtkWidget* TREE{nullptr};
    GtkWidget* SAVEBUTTON{nullptr};
    // Rows refer to these entries by position, so the order and length must stay fixed while the
    // dialog is up.
    std::vector<TMODIFIEDTABENTRY> LIST;
    // Index into LIST of the file to show, set by choose_row; -1 while no row was picked.
    int64_t CHOSEN{-1};
};

// Main-loop depth at which the answers were given; 0 while no clearing is queued.
int g_marks_depth = 0;

void set_marks(GtkWidget* nb, bool value) {
    for (int i = 0, n = page_count(nb); i < n; ++i)
        if (TEDITORTAB* tab = FNGETTABFROMWIDGET(nth_page(nb, i))) tab->CLOSEDISCARDED = value;
}

// The marks hold for the closing in progress only: the project's close runs in the same handler,
// and may spin the main loop (stopping the debugger), so they are cleared once control is back
// at the depth where they were given.
gboolean FNIDLECLEARCLOSEMARKS(gpointer) {
    // The timer can also fire inside a nested main loop. With answers given at depth 1, a loop
    // spun by the close dispatches it at depth 2, and 2 > 1 keeps the marks for another round;
    // once control is back it fires at depth 1 and clears them.
    if (g_main_depth() > g_marks_depth) return G_SOURCE_CONTINUE;
    // Back to 0 so that the next mark queues a new timer.
    g_marks_depth = 0;
    set_marks(G_TIDE.NOTEBOOK, false);
    set_marks(G_TIDE.NOTEBOOK2, false);
    return G_SOURCE_REMOVE;
}

// Takes a serial since the tab may have gone while a dialog was open; such a tab is skipped.
void mark_discarded(uint64_t serial) {
    TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(serial);
    if (!tab) return;
    tab->CLOSEDISCARDED = true;
    // One timer serves all marks of a close: the first mark records the depth and queues it, later
    // ones only set their flag. Outside any dispatch g_main_depth() is 0, which here means
    // "nothing queued", so 1 is stored instead.
    if (g_marks_depth == 0) {
        g_marks_depth = g_main_depth() > 0 ? g_main_depth() : 1;
        g_timeout_add(100, FNIDLECLEARCLOSEMARKS, nullptr);
    }
}

int checked_count(GtkTreeModel* model) {
    int n = 0;
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gboolean on = FALSE;
        gtk_tree_model_get(model, &it, COL_CHECKED, &on, -1);
        n += on ? 1 : 0;
    }
    return n;
}

// The toggle renderer only reports the click and changes nothing in the model, so the value is
// flipped here; without that the check box would never change.
void CBONUNSAVEDTOGGLECHANGED(GtkCellRendererToggle*, gchar* path, gpointer data) {
    auto* st = static_cast<TUNSAVEDLISTSTATE*>(data);
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(st->STORE), &it, path)) return;
    gboolean on = FALSE;
    gtk_tree_model_get(GTK_TREE_MODEL(st->STORE), &it, COL_CHECKED, &on, -1);
    gtk_list_store_set(st->STORE, &it, COL_CHECKED, !on, -1);
    // Save Selected works only with a row checked: clearing both of two rows disables it, checking
    // one again enables it.
    gtk_widget_set_sensitive(st->SAVEBUTTON, checked_count(GTK_TREE_MODEL(st->STORE)) > 0);
}

// Records the entry before sending the response, because the response ends the dialog's run and
// run_list_dialog then reads CHOSEN. A row with an index outside LIST does nothing.
void choose_row(TUNSAVEDLISTSTATE* st, GtkTreeIter* it) {
    gint index = -1;
    gtk_tree_model_get(GTK_TREE_MODEL(st->STORE), it, COL_INDEX, &index, -1);
    if (index < 0 || index >= (gint)st->LIST.size()) return;
    st->CHOSEN = index;
    gtk_dialog_response(GTK_DIALOG(st->DIALOG), kResponseShow);
}

void CBONUNSAVEDROWACTIVATED(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    auto* st = static_cast<TUNSAVEDLISTSTATE*>(data);
    GtkTreeIter it;
    if (gtk_tree_model_get_iter(GTK_TREE_MODEL(st->STORE), &it, path)) choose_row(st, &it);
}

void CBONUNSAVEDSHOWCLICKED(GtkButton*, gpointer data) {
    auto* st = static_cast<TUNSAVEDLISTSTATE*>(data);
    GtkTreeIter it;
    GtkTreeModel* model = nullptr;
    // Without a selected row the click has no effect and the dialog stays open.
    if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(st->TREE)), &model, &it))
        choose_row(st, &it);
}

// Goes by the serial and the widget's present parent, not the NOTEBOOK and PAGE stored in the
// entry, as the main loop ran since the list was made. A tab that is gone or sits in no notebook
// is left alone.
void show_entry(const TMODIFIEDTABENTRY& e) {
    TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(e.SERIAL);
    if (!tab) return;
    GtkWidget* page = tab->SCIWIDGET;
    GtkWidget* nb = gtk_widget_get_parent(page);
    if (!nb || !GTK_IS_NOTEBOOK(nb)) return;
    int num = gtk_notebook_page_num(GTK_NOTEBOOK(nb), page);
    if (num < 0) return;
    gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), num);
    G_TIDE.LASTFOCUSEDEDITOR = page;
    focus_editor(page);
    SUBREFRESHALLTABHEADERSVISUALS();
    SUBUPDATESTATUSBAR();
}

// The handlers get the address of st, so st must stay in place until the dialog is destroyed.
// Responses are CANCEL to call the close off, NO for Discard All, YES for Save Selected.
GtkWidget* build_list_dialog(TUNSAVEDLISTSTATE& st) {
    st.DIALOG = gtk_dialog_new_with_buttons(
        FNLANGSTR("DLG_UNSAVED_LIST_TITLE", "Save Modified Files").c_str(),
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(),
        GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_DISCARD_ALL", "Discard All").c_str(), GTK_RESPONSE_NO, nullptr);
    st.SAVEBUTTON = gtk_dialog_add_button(GTK_DIALOG(st.DIALOG),
                                          FNLANGSTR("COMMON_SAVE_SELECTED", "Save Selected").c_str(), GTK_RESPONSE_YES);
    gtk_dialog_set_default_response(GTK_DIALOG(st.DIALOG), GTK_RESPONSE_YES);
    SUBAPPLYADAPTIVEDIALOGSIZE(st.DIALOG, 540, 340);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(st.DIALOG))), box, TRUE, TRUE, 0);
    GtkWidget* prompt = gtk_label_new(
        FNLANGSTR("DLG_UNSAVED_LIST_PROMPT", "Select the files you want to save before closing:").c_str());
    gtk_widget_set_halign(prompt, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(box), prompt, FALSE, FALSE, 0);

    st.STORE = gtk_list_store_new(COL_COUNT, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    for (size_t i = 0; i < st.LIST.size(); ++i) {
        TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(st.LIST[i].SERIAL);
        if (!tab) continue;
        std::string path =
            tab->FILEPATH.empty() ? FNLANGSTR("DLG_UNSAVED_PATH_HINT", "(New file)") : tab->FILEPATH;
        GtkTreeIter it;
        gtk_list_store_append(st.STORE, &it);
        // Every row starts checked, which is why the save button needs no initial disabling. The
        // index stored is the position in LIST, not the row number: with three entries and the
        // second one's tab gone, rows 0 and 1 hold 0 and 2.
        gtk_list_store_set(st.STORE, &it, COL_CHECKED, TRUE, COL_NAME, tab->DISPLAYNAME.c_str(), COL_PATH,
                           path.c_str(), COL_INDEX, (gint)i, -1);
    }
    st.TREE = gtk_tree_view_new_with_model(GTK_TREE_MODEL(st.STORE));
    // The view took its own reference, so dropping this one lets the store go with the dialog.
    g_object_unref(st.STORE);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(st.TREE), TRUE);
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    g_signal_connect(toggle, "toggled", G_CALLBACK(CBONUNSAVEDTOGGLECHANGED), &st);
    gtk_tree_view_append_column(GTK_TREE_VIEW(st.TREE),
                                gtk_tree_view_column_new_with_attributes("", toggle, "active", COL_CHECKED, nullptr));
    GtkTreeViewColumn* name = gtk_tree_view_column_new_with_attributes(
        FNLANGSTR("DBG_COL_FILE", "File").c_str(), gtk_cell_renderer_text_new(), "text", COL_NAME, nullptr);
    gtk_tree_view_column_set_resizable(name, TRUE);
    gtk_tree_view_column_set_min_width(name, 150);
    gtk_tree_view_append_column(GTK_TREE_VIEW(st.TREE), name);
    GtkTreeViewColumn* full = gtk_tree_view_column_new_with_attributes(
        FNLANGSTR("DBG_COL_FULL_PATH", "Full Path").c_str(), gtk_cell_renderer_text_new(), "text", COL_PATH, nullptr);
    gtk_tree_view_column_set_expand(full, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(st.TREE), full);
    g_signal_connect(st.TREE, "row-activated", G_CALLBACK(CBONUNSAVEDROWACTIVATED), &st);
    // A row selected from the start lets Show work at once.
    GtkTreeIter first;
    if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(st.STORE), &first))
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(st.TREE)), &first);

    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroll), st.TREE);
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* show = gtk_button_new_with_label(FNLANGSTR("COMMON_SHOW_FILE", "Show").c_str());
    g_signal_connect(show, "clicked", G_CALLBACK(CBONUNSAVEDSHOWCLICKED), &st);
    gtk_box_pack_start(GTK_BOX(row), show, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    gtk_widget_show_all(st.DIALOG);
    return st.DIALOG;
}

// Serials of the checked (or unchecked) rows, in list order.
std::vector<uint64_t> rows_with(const TUNSAVEDLISTSTATE& st, bool checked) {
    std::vector<uint64_t> out;
    GtkTreeModel* model = GTK_TREE_MODEL(st.STORE);
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gboolean on = FALSE;
        gint index = -1;
        gtk_tree_model_get(model, &it, COL_CHECKED, &on, COL_INDEX, &index, -1);
        // The answer is given in serials, which stay usable after the store and the dialog are
        // gone.
        if (index >= 0 && index < (gint)st.LIST.size() && (bool)on == checked) out.push_back(st.LIST[index].SERIAL);
    }
    return out;
}

// Stops at the first save that fails or is cancelled; files saved before it stay saved. Tabs no
// longer modified are passed over and count as success.
bool save_each(const std::vector<uint64_t>& serials) {
    for (uint64_t s : serials) {
        // Each save may run a chooser, and so the main loop: a tab closed meanwhile is skipped.
        TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(s);
        if (tab && tab->MODIFIED && !FNSAVETAB(tab, false)) return false;
    }
    return true;
}

// Returns true when closing may go on. Show File returns false as well: the close is called off so
// the user can look at the file.
bool run_list_dialog(std::vector<TMODIFIEDTABENTRY> list) {
    TUNSAVEDLISTSTATE st;
    st.LIST = std::move(list);
    build_list_dialog(st);
    int answer = run_question(GTK_DIALOG(st.DIALOG));
    // Must come before the destroy, which frees the store the rows are read from.
    std::vector<uint64_t> checked = rows_with(st, true), unchecked = rows_with(st, false);
    gtk_widget_destroy(st.DIALOG);
    if (answer == kResponseShow) {
        if (st.CHOSEN >= 0) show_entry(st.LIST[(size_t)st.CHOSEN]);
        return false;
    }
    if (answer == GTK_RESPONSE_NO) {
        // Discard All covers the whole list, whatever the check boxes say.
        for (const auto& e : st.LIST) mark_discarded(e.SERIAL);
        return true;
    }
    // Cancel and closing the dialog's window end here too. Saving comes before marking: with A
    // checked and B unchecked, a failed save of A returns false and leaves B without a discard
    // mark.
    if (answer != GTK_RESPONSE_YES || !save_each(checked)) return false;
    for (uint64_t s : unchecked) mark_discarded(s);
    return true;
}

}  // namespace

// Appends without clearing, so calls for several notebooks build one list, in page order.
void SUBAPPENDNOTEBOOKMODIFIEDTABS(GtkWidget* notebook, std::vector<TMODIFIEDTABENTRY>& list) {
    for (int i = 0, n = page_count(notebook); i < n; ++i) {
        GtkWidget* page = nth_page(notebook, i);
        TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
        if (tab && tab->MODIFIED) list.push_back({notebook, page, tab->SERIAL});
    }
}

// True means the caller may close everything: nothing was modified, or each modified tab was saved
// or marked as discarded. False means the close must stop.
bool FNCONFIRMCLOSEALLTABS() {
    std::vector<TMODIFIEDTABENTRY> list;
    SUBAPPENDNOTEBOOKMODIFIEDTABS(G_TIDE.NOTEBOOK, list);
    SUBAPPENDNOTEBOOKMODIFIEDTABS(G_TIDE.NOTEBOOK2, list);
    if (list.empty()) return true;
    if (list.size() > 1) return run_list_dialog(std::move(list));
    uint64_t serial = list[0].SERIAL;
    int answer = ask_save_before_close(FNFINDEDITORTABBYSERIAL(serial)->DISPLAYNAME);
    if (answer == GTK_RESPONSE_NO) {
        mark_discarded(serial);
        return true;
    }
    if (answer != GTK_RESPONSE_YES) return false;
    // Looked up anew because the question may have run the main loop. A tab that is gone or no
    // longer modified has nothing left to save and counts as success; otherwise the result of the
    // save decides.
    TEDITORTAB* tab = FNFINDEDITORTABBYSERIAL(serial);
    return !tab || !tab->MODIFIED || FNSAVETAB(tab, false);
}
