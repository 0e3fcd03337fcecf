// The Breakpoints list: its model and columns, check boxes, activation, Delete and the context
// menu, and the Edit Breakpoint and Add Watchpoint dialogs.
#include <string>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "debugger/dbg_breakpoints_private.h"
#include "debugger/dbg_core.h"
#include "debugger/gui_debug.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

namespace {

// Lists the breakpoint table G_TDBG.BREAKPOINTS in a tree view and turns what the user does there
// into requests for a breakpoint number. The rows are a copy: a sync clears the store and fills it
// again from the table, and the row callbacks read the model but never write to it. The view must
// be set up first, since the sync does nothing without a store. The context menu hands its number
// to the item callbacks through G_TDBG.BPCTXNUMBER. The two dialogs run modally and pass on their
// input only when accepted.
enum EBPCOL { BPCOL_NUMBER, BPCOL_FILE, BPCOL_LINE, BPCOL_PATH, BPCOL_ENABLED, BPCOL_COND, BPCOL_IGNORE, BPCOL_HITS };

// Describes one text column: the model column it reads, its title with translation key, and its
// least width in pixels, where 0 sets no minimum.
struct TBPCOLSPEC {
    int MODELCOL;
    const char* KEY;  // null: the title is not translated
    const char* TITLE;
    int MIN;
};

// The order here is the order on screen and need not follow EBPCOL: the path is model column 3 but
// is shown last. The check box column is not in the table because it needs another renderer.
const TBPCOLSPEC kTextColumns[] = {
    {BPCOL_NUMBER, nullptr, "#", 40},
    {BPCOL_FILE, "DBG_COL_FILE", "File", 140},
    {BPCOL_LINE, "DBG_COL_LINE", "Line", 55},
    {BPCOL_COND, "DBG_COL_CONDITION", "Condition", 150},
    {BPCOL_IGNORE, "DBG_COL_IGNORE", "Ignore", 55},
    {BPCOL_HITS, "DBG_COL_HITS", "Hits", 45},
    {BPCOL_PATH, "DBG_COL_FULL_PATH", "Full Path", 0},
};

// The column must hold G_TYPE_INT, which here means the number or the line; the ignore and hit
// counts are stored as text. The closing -1 ends the argument list.
int row_int(GtkTreeModel* model, GtkTreeIter* it, int col) {
    gint v = 0;
    gtk_tree_model_get(model, it, col, &v, -1);
    return v;
}

// GTK writes a gboolean, which is as wide as an int, so the value is received in one and only
// turned into a bool on return.
bool row_enabled(GtkTreeModel* model, GtkTreeIter* it) {
    gboolean v = TRUE;
    gtk_tree_model_get(model, it, BPCOL_ENABLED, &v, -1);
    return v;
}

// Mode 0 and every number other than 1 and 2 get the write label. The numbers match the item order
// of the Add Watchpoint combo box.
std::string watch_mode_label(int mode) {
    if (mode == 1) return FNLANGSTR("DBG_WATCH_MODE_READ", "[Watch: read]");
    if (mode == 2) return FNLANGSTR("DBG_WATCH_MODE_ACCESS", "[Watch: access]");
    return FNLANGSTR("DBG_WATCH_MODE_WRITE", "[Watch: write]");
}

void append_entry_row(const TDBGBREAKPOINTITEM& b) {
    // A watchpoint shows its mode where a breakpoint shows its file name. The path column still
    // gets b.FILE in both cases.
    std::string file = b.ISWATCHPOINT ? watch_mode_label(b.WPMODE) : FNEXTRACTFILENAME(b.FILE);
    // COND wins and GDBCOND is shown only when COND is empty. The edit dialog prefills its entry
    // by the same rule, so change both together.
    const std::string& cond = b.COND.empty() ? b.GDBCOND : b.COND;
    // An ignore count of 0 leaves the cell blank, while a hit count of 0 is written as "0".
    std::string ignore = b.IGNORECOUNT > 0 ? std::to_string(b.IGNORECOUNT) : "";
    std::string hits = b.HITCOUNT >= 1 ? std::to_string(b.HITCOUNT) : "0";
    GtkTreeIter it;
    gtk_list_store_append(G_TDBG.BPSTORE, &it);
    // The list store copies the strings, so the local texts may end with this call. Each value
    // must match the type given for its column when the store was made.
    gtk_list_store_set(G_TDBG.BPSTORE, &it, BPCOL_NUMBER, b.NUMBER, BPCOL_FILE, file.c_str(), BPCOL_LINE, b.LINE,
                       BPCOL_PATH, b.FILE.c_str(), BPCOL_ENABLED, (gboolean)b.ENABLED, BPCOL_COND, cond.c_str(),
                       BPCOL_IGNORE, ignore.c_str(), BPCOL_HITS, hits.c_str(), -1);
}

// Gives the position of the selected row, or -1 without a tree or a selection. The list is flat
// and filled in table order, so after a sync the position is also the index into BREAKPOINTS.
int selected_row_index() {
    if (!G_TDBG.BPTREE) return -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TDBG.BPTREE)), &model, &it))
        return -1;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    // The index array belongs to the path, so the value is copied out before the path is freed.
    int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
}

// Setting the cursor also selects the row, which is how a selection comes back after a rebuild.
// The index must be that of an existing row.
void put_cursor_on(int index) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(G_TDBG.BPTREE), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

void delete_number(int number) { SUBDBGREQUESTBREAKPOINTDELETE(std::to_string(number)); }

// The caller adds the content, shows and runs the dialog, and must destroy it. Without a main
// window the dialog simply has no parent.
GtkWidget* new_dialog(const std::string& title, const std::string& accept_label) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        title.c_str(), G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(),
        GTK_RESPONSE_CANCEL, accept_label.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    // Together with the activates-default setting of the entries, this makes Enter in an entry
    // accept the dialog.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return dialog;
}

GtkWidget* content_box(GtkWidget* dialog) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
    return box;
}

GtkWidget* start_label(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    return label;
}

GtkWidget* dialog_entry(const char* name, const std::string& text, int width) {
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_name(entry, name);
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_size_request(entry, width, -1);
    return entry;
}

// The Breakpoints page comes forward, as after a watchpoint asked for from another page.
void show_breakpoints_page() {
    // Both pointers can be null, as the pages are built late; then nothing comes forward.
    if (!G_TIDE.BOTTOMNOTEBOOK || !G_TDBG.BPPAGE) return;
    int n = gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), G_TDBG.BPPAGE);
    // The page number is -1 when the page is not in the notebook.
    if (n >= 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), n);
}

}  // namespace

void SUBDBGSETUPBREAKPOINTSTREEVIEW(GtkWidget* view) {
    if (!view || !GTK_IS_TREE_VIEW(view)) return;
    // The eight types must stay in the order of EBPCOL; a new column needs an entry in both, and a
    // value in append_entry_row.
    GtkListStore* store = gtk_list_store_new(8, G_TYPE_INT, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING, G_TYPE_BOOLEAN,
                                             G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
    // The view now holds its own reference. Dropping this one lets the store end when the view
    // lets go of it.
    g_object_unref(store);
    G_TDBG.BPSTORE = store;
    // GTK sets BPSTORE to null when the store is destroyed, and the sync and the check box handler
    // test for that.
    g_object_add_weak_pointer(G_OBJECT(store), reinterpret_cast<gpointer*>(&G_TDBG.BPSTORE));

    GtkCellRenderer* check = gtk_cell_renderer_toggle_new();
    // A toggle renderer only reports the click and leaves the model alone, so the handler has to
    // ask for the change.
    g_signal_connect(check, "toggled", G_CALLBACK(CBDBGONBPENABLEDTOGGLED), nullptr);
    GtkTreeViewColumn* en = gtk_tree_view_column_new_with_attributes(FNLANGSTR("DBG_COL_EN", "En").c_str(), check,
                                                                     "active", BPCOL_ENABLED, nullptr);
    gtk_tree_view_column_set_min_width(en, 35);
    gtk_tree_view_column_set_resizable(en, FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), en);
    for (const TBPCOLSPEC& c : kTextColumns) {
        std::string title = c.KEY ? FNLANGSTR(c.KEY, c.TITLE) : c.TITLE;
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(title.c_str(), gtk_cell_renderer_text_new(),
                                                                          "text", c.MODELCOL, nullptr);
        gtk_tree_view_column_set_resizable(col, TRUE);
        if (c.MIN > 0) gtk_tree_view_column_set_min_width(col, c.MIN);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    }
    g_signal_connect(view, "row-activated", G_CALLBACK(CBDBGONBPROWACTIVATED), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(CBDBGONBPTREEKEYPRESS), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(CBDBGONBPTREEBUTTONPRESS), nullptr);
}

void SUBDBGSYNCBREAKPOINTSTREEVIEW() {
    if (!G_TDBG.BPSTORE) return;
    // Clearing the store loses the selection, so its position is read first.
    int selected = selected_row_index();
    gtk_list_store_clear(G_TDBG.BPSTORE);
    for (intptr_t i = 0; i < G_TDBG.BPCOUNT; ++i) append_entry_row(G_TDBG.BREAKPOINTS[(size_t)i]);
    // The selection is kept by position, not by breakpoint number. With the last of three rows
    // selected and one entry gone, index 2 is no longer below the count of 2, so the cursor goes
    // to row 1.
    if (G_TDBG.BPTREE && G_TDBG.BPCOUNT > 0 && selected >= 0)
        put_cursor_on(selected < G_TDBG.BPCOUNT ? selected : (int)G_TDBG.BPCOUNT - 1);
}

void CBDBGONBPENABLEDTOGGLED(GtkCellRendererToggle*, gchar* path, gpointer) {
    GtkTreeIter it;
    // The path arrives as text, such as "2" for the third row; one that no longer matches a row is
    // ignored.
    if (!G_TDBG.BPSTORE || !path || !gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(G_TDBG.BPSTORE), &it, path))
        return;
    GtkTreeModel* model = GTK_TREE_MODEL(G_TDBG.BPSTORE);
    int number = row_int(model, &it, BPCOL_NUMBER);
    // The box follows when the list is rebuilt from the table.
    if (number > 0) SUBDBGSETBREAKPOINTENABLED(number, !row_enabled(model, &it));
}

void CBDBGONBPROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    if (!model || !gtk_tree_model_get_iter(model, &it, path)) return;
    int line = row_int(model, &it, BPCOL_LINE);
    gchar* file = nullptr;
    // The model returns a newly allocated copy of the path, which is why it is freed after it has
    // been put into a std::string.
    gtk_tree_model_get(model, &it, BPCOL_PATH, &file, -1);
    std::string p = file ? file : "";
    g_free(file);
    // A row without a line or a path has no place in the source to go to, so activating it does
    // nothing.
    if (line > 0 && !p.empty()) SUBDBGHIGHLIGHTLOCATION(p, line);
}

gboolean CBDBGONBPTREEKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer) {
    // Other keys are passed on, so the tree keeps its own keyboard navigation.
    if (!ev || ev->keyval != GDK_KEY_Delete) return FALSE;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model, &it)) {
        int number = row_int(model, &it, BPCOL_NUMBER);
        if (number > 0) delete_number(number);
    }
    // Delete counts as handled even with nothing selected, so it does not travel on to other
    // widgets.
    return TRUE;
}

gboolean CBDBGONBPTREEBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer) {
    // Only a single press of the third button opens the menu. Left clicks and double clicks go on
    // to the tree, which needs them for selection and activation.
    if (!ev || ev->type != GDK_BUTTON_PRESS || ev->button != 3) return FALSE;
    GtkTreeIter it;
    if (!FNDBGSELECTTREEROWATPOINTER(view, ev, &it)) return FALSE;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    int number = row_int(model, &it, BPCOL_NUMBER);
    if (number <= 0) return FALSE;
    // The number is kept rather than the row iterator, because a sync while the menu is open would
    // clear the rows and leave the iterator stale.
    G_TDBG.BPCTXNUMBER = number;
    GtkWidget* menu = gtk_menu_new();
    FNDBGAPPENDMENUITEM(menu, FNLANGSTR("DBG_CTX_BP_EDIT", "Edit Condition / Ignore Count..."),
                        G_CALLBACK(CBDBGONCTXBPEDIT), nullptr);
    std::string toggle = row_enabled(model, &it) ? FNLANGSTR("DBG_CTX_BP_DISABLE", "Disable Breakpoint")
                                                 : FNLANGSTR("DBG_CTX_BP_ENABLE", "Enable Breakpoint");
    FNDBGAPPENDMENUITEM(menu, toggle, G_CALLBACK(CBDBGONCTXBPTOGGLEEN), nullptr);
    FNDBGAPPENDMENUITEM(menu, FNLANGSTR("DBG_CTX_BP_DELETE", "Delete Breakpoint"), G_CALLBACK(CBDBGONCTXBPDELETE),
                        nullptr);
    SUBPOPUPTRANSIENTMENU(menu, ev, view);
    return TRUE;
}

void CBDBGONCTXBPEDIT(GtkMenuItem*, gpointer) {
    if (G_TDBG.BPCTXNUMBER > 0) SUBDBGSHOWEDITBREAKPOINTDIALOG(G_TDBG.BPCTXNUMBER);
}

void CBDBGONCTXBPTOGGLEEN(GtkMenuItem*, gpointer) {
    // The number is looked up again, since the entry may have gone while the menu was open. The
    // state comes from the table and not from the menu label, so the click flips whatever holds at
    // that moment.
    int index = FNDBGBPINDEXOFNUMBER(G_TDBG.BPCTXNUMBER);
    if (index >= 0) SUBDBGSETBREAKPOINTENABLED(G_TDBG.BPCTXNUMBER, !G_TDBG.BREAKPOINTS[(size_t)index].ENABLED);
}

void CBDBGONCTXBPDELETE(GtkMenuItem*, gpointer) {
    if (G_TDBG.BPCTXNUMBER > 0) delete_number(G_TDBG.BPCTXNUMBER);
}

void SUBDBGSHOWEDITBREAKPOINTDIALOG(int number) {
    int index = FNDBGBPINDEXOFNUMBER(number);
    if (index < 0) return;
    // This reference is used only up to gtk_dialog_run. The dialog runs a nested main loop in
    // which other handlers can change the table, so the code after it goes by number alone.
    const TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
    std::string place = FNEXTRACTFILENAME(b.FILE) + ":" + std::to_string(b.LINE);
    GtkWidget* dialog =
        new_dialog(FNLANGFMT2("DBG_DLG_BP_PROPS_TITLE", "Breakpoint #%1 (%2)", std::to_string(number), place),
                   FNLANGSTR("COMMON_OK", "OK"));
    GtkWidget* box = content_box(dialog);
    GtkWidget* enabled = gtk_check_button_new_with_label(FNLANGSTR("DBG_BP_ENABLED_CHK", "Enabled").c_str());
    gtk_widget_set_name(enabled, "dbg_bp_enabled");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(enabled), b.ENABLED);
    gtk_box_pack_start(GTK_BOX(box), enabled, FALSE, FALSE, 2);
    gtk_box_pack_start(GTK_BOX(box),
                       start_label(FNLANGSTR("DBG_BP_COND_LBL", "Condition (e.g. i = 100 or s <> \"\"):")), FALSE,
                       FALSE, 2);
    GtkWidget* cond = dialog_entry("dbg_bp_cond", b.COND.empty() ? b.GDBCOND : b.COND, 320);
    gtk_box_pack_start(GTK_BOX(box), cond, FALSE, FALSE, 2);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(row),
                       gtk_label_new(FNLANGSTR("DBG_BP_IGNORE_LBL", "Ignore count (skip first N hits):").c_str()),
                       FALSE, FALSE, 0);
    // The spin button clamps to this range, so a stored ignore count above 1000000 would be shown
    // as 1000000.
    GtkWidget* ignore = gtk_spin_button_new_with_range(0, 1000000, 1);
    gtk_widget_set_name(ignore, "dbg_bp_ignore");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(ignore), b.IGNORECOUNT);
    gtk_entry_set_activates_default(GTK_ENTRY(ignore), TRUE);
    gtk_box_pack_start(GTK_BOX(row), ignore, FALSE, FALSE, 4);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 4);
    gtk_widget_show_all(dialog);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Takes over a number that was typed but not yet committed; without it the old value could
        // be read.
        gtk_spin_button_update(GTK_SPIN_BUTTON(ignore));
        // All three properties are sent whether or not they changed. The entry owns the condition
        // text, so this call has to come before the dialog is destroyed.
        SUBDBGCONFIGUREBREAKPOINTPROPS(number, gtk_entry_get_text(GTK_ENTRY(cond)),
                                       gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(ignore)),
                                       gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(enabled)));
    }
    gtk_widget_destroy(dialog);
}

void CBDBGONADDWATCHPOINTCLICKED(GtkWidget*, gpointer) {
    // The dialog opens only in target state 2 with the program not running; otherwise the click
    // has no effect.
    if (G_TDBG.TARGETSTATE != 2 || G_TDBG.ISRUNNING) return;
    GtkWidget* dialog = new_dialog(FNLANGSTR("DBG_DLG_WP_TITLE", "Add Watchpoint (Hardware Data Breakpoint)"),
                                   FNLANGSTR("COMMON_ADD", "Add"));
    GtkWidget* box = content_box(dialog);
    gtk_box_pack_start(GTK_BOX(box),
                       start_label(FNLANGSTR("DBG_DLG_WP_EXPR_LBL",
                                             "Variable or C/GDB expression to watch (e.g. myVar, arr(5), "
                                             "*(int*)0x405010):")),
                       FALSE, FALSE, 2);
    GtkWidget* expr = dialog_entry("dbg_wp_expr", "", 360);
    gtk_box_pack_start(GTK_BOX(box), expr, FALSE, FALSE, 2);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(FNLANGSTR("DBG_DLG_WP_MODE_LBL", "Trigger condition:").c_str()),
                       FALSE, FALSE, 0);
    GtkWidget* mode = gtk_combo_box_text_new();
    gtk_widget_set_name(mode, "dbg_wp_mode");
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(mode),
                                   FNLANGSTR("DBG_WP_OPT_WRITE", "Write (Value changed)").c_str());
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(mode),
                                   FNLANGSTR("DBG_WP_OPT_READ", "Read (Memory read)").c_str());
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(mode),
                                   FNLANGSTR("DBG_WP_OPT_ACCESS", "Access (Read or Write)").c_str());
    // The item position is passed on as the watch mode: 0 write, 1 read, 2 access. Reordering the
    // items would change what each one asks for.
    gtk_combo_box_set_active(GTK_COMBO_BOX(mode), 0);
    gtk_box_pack_start(GTK_BOX(row), mode, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 4);
    gtk_widget_show_all(dialog);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        std::string e = FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(expr)));
        int m = gtk_combo_box_get_active(GTK_COMBO_BOX(mode));
        // An expression of nothing but blanks is dropped after trimming. With no active item the
        // combo box gives -1, which becomes 0, the write mode.
        if (!e.empty()) SUBDBGADDWATCHPOINT(e, m < 0 ? 0 : m, false);
    }
    gtk_widget_destroy(dialog);
}

// The menu item carries the watch mode as an integer inside the data pointer, and the expression
// must already be in VARCTXEXPR. The page comes forward after the request without a look at its
// outcome.
void CBDBGONCTXADDWATCHPOINT(GtkMenuItem*, gpointer mode) {
    if (G_TDBG.VARCTXEXPR.empty()) return;
    SUBDBGADDWATCHPOINT(G_TDBG.VARCTXEXPR, GPOINTER_TO_INT(mode), true);
    show_breakpoints_page();
}
