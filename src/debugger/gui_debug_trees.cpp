// The debugger's tree views: their models, placeholder rows, expansion, editing, activation,
// context menus and copying rows as text.
#include <string>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_inspect_private.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/gui_debug.h"
#include "editor/gui_editor.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

namespace {

// Object-data key under which a view carries the number of leading model columns to copy.
// SUBDBGATTACHGENERICTREECOPYHANDLERS writes it and copy_cols reads it back, so one set of
// handlers can serve views of different widths.
constexpr const char* kCopyColsKey = "dbg_copy_cols";

// Gate for actions that need a halted target: the state value and the running flag are kept
// separately, and both must agree before editing, breakpoint items or thread commands are offered.
bool stopped() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// One visible column of a view. Model columns that have no TCOLSPEC stay hidden and carry ids,
// colours or raw values for the handlers.
struct TCOLSPEC {
    int MODELCOL;
    const char* KEY;      // null: a literal title (or none)
    const char* TITLE;
    int FIXED;            // starting width of a fixed column, 0 to size automatically
    int MIN;              // minimum width, 0 for none
    int FOREGROUND;       // model column of the text colour, -1 for none
    bool RESIZABLE;
};

// Builds the column with one text renderer and returns that renderer, so that the caller can set
// more on it, as setup_variables_view does to make a column editable. A background of -1 binds no
// background column.
GtkCellRenderer* add_column(GtkWidget* view, const TCOLSPEC& c, int background) {
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    std::string title = c.KEY ? FNLANGSTR(c.KEY, c.TITLE) : (c.TITLE ? c.TITLE : "");
    GtkTreeViewColumn* col =
        gtk_tree_view_column_new_with_attributes(title.c_str(), cell, "text", c.MODELCOL, nullptr);
    // The colour is read from the row itself. A null string there leaves the renderer on the
    // theme's normal colour, which is why placeholder rows store nullptr in their colour columns.
    if (c.FOREGROUND >= 0) gtk_tree_view_column_add_attribute(col, cell, "foreground", c.FOREGROUND);
    if (background >= 0) gtk_tree_view_column_add_attribute(col, cell, "cell-background", background);
    gtk_tree_view_column_set_resizable(col, c.RESIZABLE);
    // FIXED is only the starting width: a column that is also RESIZABLE can still be dragged, down
    // to MIN if one is given.
    if (c.FIXED > 0) {
        gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(col, c.FIXED);
        // A text longer than the column shows that it goes on.
        g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    }
    if (c.MIN > 0) gtk_tree_view_column_set_min_width(col, c.MIN);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    return cell;
}

// Width of a column that shows the sample text whole, in the view's font.
int text_column_width(GtkWidget* view, const char* sample) {
    // The layout takes over the widget's font settings, so the measured width follows the font in
    // use. The layout is owned here and must be released after measuring.
    PangoLayout* layout = gtk_widget_create_pango_layout(view, sample);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w + 24;  // the cell's padding and the column's margins
}

// A 64-bit address as GDB writes it.
constexpr const char* kAddressSample = "0x0000000000000000";

// N is deduced from the array, so a table and its loop can't get out of step. The order of the
// array is the order on screen, whatever the MODELCOL values are.
template <size_t N>
void add_columns(GtkWidget* view, const TCOLSPEC (&cols)[N], int background = -1) {
    for (const TCOLSPEC& c : cols) add_column(view, c, background);
}

// The view keeps the only reference; the record borrows it.
template <typename T>
T* give_model(GtkWidget* view, T* store, T** field) {
    // The view must take its reference before ours is dropped. In the reverse order the count
    // would reach zero and the store would be gone before the view got it.
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
    g_object_unref(store);
    *field = store;
    // When the store is finalized, GObject sets the record's field to null. Code that runs after
    // the view has gone can therefore test the field, as delete_selected_watch does with
    // WATCHSTORE.
    g_object_add_weak_pointer(G_OBJECT(store), reinterpret_cast<gpointer*>(field));
    return store;
}

// Model shared in shape by the inspect and watch trees. Columns 0 to 2 are the ones on display;
// the boolean is the flag that request_children uses to ask only once per row. The VARCOL_
// constants must match this order and these types.
GtkTreeStore* new_variables_store() {
    return gtk_tree_store_new(6, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN,
                              G_TYPE_STRING);
}

// Common set-up of the inspect and watch trees, which differ in their store field, column widths,
// expansion handler and key handler. It expects cols in the order name, value, type, because the
// second entry is the one made editable.
void setup_variables_view(GtkWidget* view, GtkTreeStore** field, const TCOLSPEC (&cols)[3], GCallback expanded,
                          GCallback keys) {
    GtkTreeStore* store = give_model(view, new_variables_store(), field);
    for (int i = 0; i < 3; ++i) {
        GtkCellRenderer* cell = add_column(view, cols[i], -1);
        // Only the value column gets past this point; names and types stay read-only.
        if (i != 1) continue;
        g_object_set(cell, "editable", TRUE, nullptr);
        // The edited signal delivers just a path string and the new text, so the store goes along
        // as user data for CBDBGONVARVALUEEDITED to find the row in.
        g_signal_connect(cell, "edited", G_CALLBACK(CBDBGONVARVALUEEDITED), store);
    }
    gtk_tree_view_set_enable_tree_lines(GTK_TREE_VIEW(view), TRUE);
    g_signal_connect(view, "row-expanded", expanded, nullptr);
    g_signal_connect(view, "key-press-event", keys, nullptr);
    g_object_set_data(G_OBJECT(view), "zv-copies-rows", GINT_TO_POINTER(1));  // Ctrl+C copies rows here
    g_signal_connect(view, "button-press-event", G_CALLBACK(CBDBGONVARTREEBUTTONPRESS), nullptr);
}

std::string model_string(GtkTreeModel* model, GtkTreeIter* it, int col) { return FNDBGMODELTEXT(model, it, col); }

// The column must be of type G_TYPE_INT, since GTK writes a gint through the pointer. The zero
// start value is what the callers' "greater than 0" tests treat as no id or no line.
int model_int(GtkTreeModel* model, GtkTreeIter* it, int col) {
    gint v = 0;
    gtk_tree_model_get(model, it, col, &v, -1);
    return v;
}

// Matches the lower-case key only. With Shift held GDK reports the upper-case keyval, so
// Ctrl+Shift+C falls through to other handlers. Extra modifiers such as Alt are not excluded.
bool is_ctrl_c(GdkEventKey* ev) { return (ev->state & GDK_CONTROL_MASK) && ev->keyval == GDK_KEY_c; }

// GDK sends separate event types for double and triple clicks. Testing for the plain press keeps a
// fast second click from being taken as another menu request.
bool is_right_press(GdkEventButton* ev) { return ev->type == GDK_BUTTON_PRESS && ev->button == 3; }

// The row under the pointer becomes the only selected one; false when there is none.
bool select_row_at(GtkWidget* view, GdkEventButton* ev, GtkTreeIter* it) {
    GtkTreePath* path = nullptr;
    // The event position is passed on unchanged, in the coordinates of the window that got the
    // click. On a miss the old selection stays as it is and the iterator is not filled in, so
    // callers must not use it after false.
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), (gint)ev->x, (gint)ev->y, &path, nullptr, nullptr,
                                       nullptr))
        return false;
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    // Clearing first matters for views that allow several selected rows: the copy commands act on
    // the selection, and it has to be just the clicked row by the time the menu appears.
    gtk_tree_selection_unselect_all(sel);
    gtk_tree_selection_select_path(sel, path);
    bool ok = gtk_tree_model_get_iter(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), it, path);
    gtk_tree_path_free(path);
    return ok;
}

// Adds the item at the end of the menu, so the order of calls is the order shown. An insensitive
// item stays visible but greyed out and can't be activated.
GtkWidget* menu_item(GtkWidget* menu, const std::string& label, GCallback cb, gpointer data, bool sensitive = true) {
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    gtk_widget_set_sensitive(item, sensitive);
    g_signal_connect(item, "activate", cb, data);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

void menu_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

void pop_up(GtkWidget* menu, GdkEventButton* ev) { SUBPOPUPTRANSIENTMENU(menu, ev); }

// A view without the key yields 0, which the copy routines and the generic key handler treat as
// nothing to copy.
int copy_cols(GtkWidget* view) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kCopyColsKey)); }

// Fetches a variable's children when its row is first opened. The names it sends are those of GDB
// variable objects, held in the VARCOL_MINAME column, and not the names on display.
void request_children(GtkTreeView* view, GtkTreeIter* it) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    if (!model || !GTK_IS_TREE_STORE(model)) return;
    std::string name = model_string(model, it, VARCOL_MINAME);
    gboolean asked = FALSE;
    gtk_tree_model_get(model, it, VARCOL_CHILDRENREQUESTED, &asked, -1);
    // Rows without a variable object are skipped: placeholders have an empty name, and "DUMMY"
    // marks a row that GDB knows nothing about. A row already asked for is skipped too, so
    // collapsing and reopening it sends nothing.
    if (name.empty() || name == "DUMMY" || asked) return;
    // The mark is set before the command goes out, so that a second expansion while the reply is
    // still pending can't request the same children again.
    gtk_tree_store_set(GTK_TREE_STORE(model), it, VARCOL_CHILDRENREQUESTED, TRUE, -1);
    SUBDBGSENDCOMMAND("-var-list-children --all-values \"" + name + "\"");
}

// Delete on a top-level watch removes it; the cursor goes to the row that took its place.
void delete_selected_watch(GtkWidget* view) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    if (!G_TDBG.WATCHSTORE || !gtk_tree_selection_get_selected(sel, &model, &it)) return;
    std::string name = model_string(model, &it, VARCOL_MINAME);
    // GDB names child objects by adding a dot and the member to the parent's name, so "v_watch_3"
    // is a watch that can be removed, while "v_watch_3.x" is a part of one and is left alone.
    if (name.rfind("v_watch_", 0) != 0 || name.find('.') != std::string::npos) return;
    SUBDBGREMOVEWATCHBYMINAME(name);
    // The path must be taken before the removal, because gtk_tree_store_remove moves the iterator
    // on to the next row.
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    bool has_next = gtk_tree_store_remove(G_TDBG.WATCHSTORE, &it);
    // With a following row, the saved path already points at it: deleting index 0 of three leaves
    // path 0 on the former second row. Without one, the last remaining row is used: deleting index
    // 2 of three leaves n = 2 and gives path 1. With no rows left the path is null and no cursor
    // is set.
    if (!has_next) {
        gtk_tree_path_free(path);
        int n = gtk_tree_model_iter_n_children(model, nullptr);
        path = n > 0 ? gtk_tree_path_new_from_indices(n - 1, -1) : nullptr;
    }
    if (path) {
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }
    gtk_widget_grab_focus(view);
}

// Chooses what the memory items will look at from the type text, and leaves the expressions in
// G_TDBG, since the menu callbacks are connected with null data. The next right click overwrites
// them.
void add_view_items(GtkWidget* menu, const std::string& expr, const std::string& type) {
    // Cleared first because the plain case has no second address, and an expression from an
    // earlier menu would otherwise be left behind.
    G_TDBG.VIEWPTREXPR.clear();
    const char *first_key, *first_text, *second_key = nullptr, *second_text = nullptr;
    // This test comes first, so a pointer to a string counts as a pointer. For p of a type such as
    // "INTEGER *", the target is the value of p itself and the storage is "&(p)".
    if (type.find('*') != std::string::npos) {
        G_TDBG.VIEWMEMEXPR = expr;
        G_TDBG.VIEWEXPRRAW = true;
        G_TDBG.VIEWPTREXPR = "&(" + expr + ")";
        first_key = "DBG_CTX_VIEW_TARGET_MEM", first_text = "View Target Memory (%1)";
        second_key = "DBG_CTX_VIEW_PTR_STORAGE", second_text = "View Pointer Storage (%1)";
    } else if (FNASCIIUPPER(type).find("FBSTRING") != std::string::npos) {
        // The descriptor starts with the pointer to the characters. For s this gives
        // "*(void**)&(s)", which reads that pointer, while "&(s)" below is the address of the
        // descriptor.
        G_TDBG.VIEWMEMEXPR = "*(void**)&(" + expr + ")";
        G_TDBG.VIEWEXPRRAW = true;
        G_TDBG.VIEWPTREXPR = "&(" + expr + ")";
        first_key = "DBG_CTX_VIEW_STR_BUF", first_text = "View String Buffer (%1)";
        second_key = "DBG_CTX_VIEW_STR_DESC", second_text = "View String Descriptor (%1)";
    } else {
        // Any other type has only its own storage to show, so x becomes "&(x)" and no second item
        // is added.
        G_TDBG.VIEWMEMEXPR = "&(" + expr + ")";
        G_TDBG.VIEWEXPRRAW = false;
        first_key = "DBG_CTX_VIEW_IN_MEM", first_text = "View in Memory (%1)";
    }
    menu_item(menu, FNLANGFMT1(first_key, first_text, G_TDBG.VIEWMEMEXPR), G_CALLBACK(CBDBGONCTXVIEWINMEMORY),
              nullptr);
    if (second_key)
        menu_item(menu, FNLANGFMT1(second_key, second_text, G_TDBG.VIEWPTREXPR),
                  G_CALLBACK(CBDBGONCTXVIEWPTRADDRINMEMORY), nullptr);
}

// Adds the three data breakpoint items. They share one callback and one expression, kept in
// G_TDBG.VARCTXEXPR; the integer in the user data, 0 for write, 1 for read and 2 for access, tells
// them apart.
void add_break_items(GtkWidget* menu, const std::string& expr) {
    G_TDBG.VARCTXEXPR = expr;
    menu_separator(menu);
    menu_item(menu, FNLANGFMT1("DBG_CTX_BREAK_WRITE", "Break on Write (%1)", expr),
              G_CALLBACK(CBDBGONCTXADDWATCHPOINT), GINT_TO_POINTER(0));
    menu_item(menu, FNLANGFMT1("DBG_CTX_BREAK_READ", "Break on Read (%1)", expr), G_CALLBACK(CBDBGONCTXADDWATCHPOINT),
              GINT_TO_POINTER(1));
    menu_item(menu, FNLANGFMT1("DBG_CTX_BREAK_ACCESS", "Break on Access (%1)", expr),
              G_CALLBACK(CBDBGONCTXADDWATCHPOINT), GINT_TO_POINTER(2));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-ups

void SUBDBGSETUPINSPECTTREEVIEW(GtkWidget* view) {
    if (!view) return;
    const TCOLSPEC cols[3] = {{0, "DBG_COL_NAME", "Name", 100, 40, -1, true},
                              {1, "DBG_COL_VALUE", "Value", 110, 40, VARCOL_FOREGROUND, true},
                              {2, "DBG_COL_TYPE", "Type", 80, 40, -1, true}};
    setup_variables_view(view, &G_TDBG.INSPECTSTORE, cols, G_CALLBACK(CBDBGONINSPECTROWEXPANDED),
                         G_CALLBACK(CBDBGONVARTREEKEYPRESS));
    GtkTreeIter it;
    // A fresh inspect tree shows one row of explanation. Its empty VARCOL_MINAME keeps
    // request_children from sending a command for it and gives it no expression for the context
    // menu.
    gtk_tree_store_append(G_TDBG.INSPECTSTORE, &it, nullptr);
    gtk_tree_store_set(G_TDBG.INSPECTSTORE, &it, VARCOL_NAME,
                       FNLANGSTR("DBG_WAIT_FOR_DEBUG", "Waiting for debug...").c_str(), VARCOL_VALUE, "", VARCOL_TYPE,
                       "", VARCOL_MINAME, "", VARCOL_CHILDRENREQUESTED, FALSE, VARCOL_FOREGROUND, nullptr, -1);
}

// Unlike the inspect tree, this one starts without a placeholder row, and its key handler also
// accepts Delete.
void SUBDBGSETUPWATCHESTREEVIEW(GtkWidget* view) {
    if (!view) return;
    const TCOLSPEC cols[3] = {{0, "DBG_COL_EXPRESSION", "Expression", 140, 50, -1, true},
                              {1, "DBG_COL_VALUE", "Value", 320, 50, VARCOL_FOREGROUND, true},
                              {2, "DBG_COL_TYPE", "Type", 110, 50, -1, true}};
    setup_variables_view(view, &G_TDBG.WATCHSTORE, cols, G_CALLBACK(CBDBGONWATCHROWEXPANDED),
                         G_CALLBACK(CBDBGONWATCHTREEKEYPRESS));
}

// Creates the register model that SUBDBGSETUPDISASMREGISTERSTREEVIEW shows a second time, so this
// must run before that one. Column 3 holds the text colour and column 4 an integer; neither is
// displayed.
void SUBDBGSETUPREGISTERSTREEVIEW(GtkWidget* view) {
    if (!view) return;
    GtkListStore* store = give_model(
        view, gtk_list_store_new(5, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT),
        &G_TDBG.REGSSTORE);
    // Vector registers run to hundreds of characters: the Hex column keeps a 64-bit value's width so
    // that Decimal stays in view.
    const TCOLSPEC cols[] = {{0, "DBG_COL_REGISTER", "Register", 0, 100, -1, true},
                             {1, "DBG_COL_HEX", "Hex", text_column_width(view, kAddressSample), 160, 3, true},
                             {2, "DBG_COL_DECIMAL", "Decimal", 0, 0, 3, true}};
    add_columns(view, cols);
    // Position -1 appends the row. In the closing "4, -1, -1" the first -1 is the value for column
    // 4 and the second ends the argument list, so neither can be dropped.
    gtk_list_store_insert_with_values(store, nullptr, -1, 0,
                                      FNLANGSTR("DBG_WAIT_FOR_START", "Waiting for start...").c_str(), 1, "", 2, "",
                                      3, nullptr, 4, -1, -1);
}

void SUBDBGSETUPDISASMREGISTERSTREEVIEW(GtkWidget* view) {
    // Without the register store there is nothing to share, and the view is left with no model,
    // columns or handlers.
    if (!view || !G_TDBG.REGSSTORE) return;
    // Both views show the same store, so a change to a register row appears in both at once. The
    // view takes its own reference, and the store lives until the last view lets go of it.
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(G_TDBG.REGSSTORE));
    const TCOLSPEC cols[] = {{0, "DBG_COL_REG_SHORT", "Reg", 65, 0, -1, true},
                             {1, "DBG_COL_HEX", "Hex", text_column_width(view, kAddressSample), 0, 3, true},
                             {2, "DBG_COL_DEC_SHORT", "Dec", 0, 0, 3, true}};
    add_columns(view, cols);
    // Copies the three visible columns and leaves out the hidden colour and integer.
    SUBDBGATTACHGENERICTREECOPYHANDLERS(view, 3);
}

// Columns 7 to 10 are hidden: 7 is the numeric thread id used for switching and menus, 8 the row's
// background colour, and 10 a number that must be above zero for the thread breakpoint item to be
// enabled.
void SUBDBGSETUPTHREADSTREEVIEW(GtkWidget* view) {
    if (!view) return;
    GtkListStore* store = give_model(
        view,
        gtk_list_store_new(11, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                           G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT),
        &G_TDBG.THREADSSTORE);
    const TCOLSPEC cols[] = {{0, nullptr, nullptr, 0, 24, -1, false},
                             {1, "DBG_COL_ID", "ID", 0, 45, -1, true},
                             {2, "DBG_COL_TARGET_ID", "Target ID", 0, 130, -1, true},
                             {3, "DBG_COL_NAME", "Name", 0, 110, -1, true},
                             {4, "DBG_COL_STATE", "State", 0, 75, -1, true},
                             {5, "DBG_COL_FUNCTION", "Function", 0, 160, -1, true},
                             {6, "DBG_COL_LOCATION", "Location", 0, 150, -1, true}};
    add_columns(view, cols, 8);
    g_signal_connect(view, "row-activated", G_CALLBACK(CBDBGONTHREADROWACTIVATED), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(CBDBGONTHREADSTREEBUTTONPRESS), nullptr);
    // The id in column 7 is 0 here, so activating this row or right-clicking it does nothing to
    // the debugger.
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, "", 1,
                                      FNLANGSTR("DBG_WAIT_FOR_START", "Waiting for start...").c_str(), 2, "", 3, "", 4,
                                      "", 5, "", 6, "", 7, 0, 8, nullptr, 9, "", 10, 0, -1);
}

// Column 0 is the frame level as an integer. The hidden columns 5 and 6 carry the file and line
// that activation jumps to, separate from the File and Line texts on display.
void SUBDBGSETUPCALLSTACKTREEVIEW(GtkWidget* view) {
    if (!view) return;
    give_model(view,
               gtk_list_store_new(7, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                  G_TYPE_STRING, G_TYPE_INT),
               &G_TDBG.STACKSTORE);
    const TCOLSPEC cols[] = {{0, nullptr, "#", 0, 40, -1, true},
                             {1, "DBG_COL_FUNCTION", "Function", 0, 180, -1, true},
                             {2, "DBG_COL_FILE", "File", 0, 140, -1, true},
                             {3, "DBG_COL_LINE", "Line", 0, 60, -1, true},
                             {4, "DBG_COL_ADDRESS", "Address", 0, 0, -1, true}};
    add_columns(view, cols);
    g_signal_connect(view, "row-activated", G_CALLBACK(CBDBGONSTACKROWACTIVATED), nullptr);
    // Five columns stop short of the hidden file and line, so copied rows match what is on screen.
    SUBDBGATTACHGENERICTREECOPYHANDLERS(view, 5);
}

// Column 5 is the background colour of a row and is kept out of copied text by the count of 5
// given to the copy handlers.
void SUBDBGSETUPDISASSEMBLYTREEVIEW(GtkWidget* view) {
    if (!view) return;
    GtkListStore* store = give_model(view,
                                     gtk_list_store_new(6, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                                        G_TYPE_STRING, G_TYPE_STRING),
                                     &G_TDBG.DISASMSTORE);
    const TCOLSPEC cols[] = {{0, nullptr, nullptr, 0, 28, -1, false},
                             {1, "DBG_COL_ADDRESS", "Address", text_column_width(view, kAddressSample), 60, -1, true},
                             {2, "DBG_COL_SYMBOL", "Symbol", 110, 50, -1, true},
                             {3, "DBG_COL_INSTRUCTION", "Instruction", 180, 80, -1, true},
                             {4, "DBG_COL_SRC_OPCODES", "Source / Opcodes", 180, 50, -1, true}};
    add_columns(view, cols, 5);
    SUBDBGATTACHGENERICTREECOPYHANDLERS(view, 5);
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, "", 1,
                                      FNLANGSTR("DBG_WAIT_FOR_START", "Waiting for start...").c_str(), 2, "", 3, "", 4,
                                      "", 5, nullptr, -1);
}

void SUBDBGSETUPHWSTACKTREEVIEW(GtkWidget* view) {
    if (!view) return;
    GtkListStore* store = give_model(
        view, gtk_list_store_new(5, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING),
        &G_TDBG.HWSTACKSTORE);
    const TCOLSPEC cols[] = {{0, "DBG_COL_OFFSET", "Offset", 0, 82, -1, true},
                             {1, "DBG_COL_ADDRESS", "Address", 0, 135, -1, true},
                             {2, "DBG_COL_VALUE", "Value", 0, 0, 3, true}};
    add_columns(view, cols, 4);
    // Activation reads the address from column 1. The placeholder text sits in that same column,
    // which is why the handler checks for a "0x" prefix.
    g_signal_connect(view, "row-activated", G_CALLBACK(CBDBGONHWSTACKROWACTIVATED), nullptr);
    SUBDBGATTACHGENERICTREECOPYHANDLERS(view, 3);
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, "", 1,
                                      FNLANGSTR("DBG_WAIT_FOR_START", "Waiting for start...").c_str(), 2, "", 3,
                                      nullptr, 4, nullptr, -1);
}

// Gives a view Ctrl+C and the copy menu. The columns to copy must come first in the model, since
// copying runs from column 0 up to this count. Call it once per view, because a second call would
// connect the handlers twice.
void SUBDBGATTACHGENERICTREECOPYHANDLERS(GtkWidget* view, int columns) {
    if (!view) return;
    g_object_set_data(G_OBJECT(view), kCopyColsKey, GINT_TO_POINTER(columns));
    g_object_set_data(G_OBJECT(view), "zv-copies-rows", GINT_TO_POINTER(1));
    g_signal_connect(view, "key-press-event", G_CALLBACK(CBDBGONGENERICTREEKEYPRESS), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(CBDBGONGENERICTREEBUTTONPRESS), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Copying rows as text

std::string FNDBGFORMATMODELITERCOLS(GtkTreeModel* model, GtkTreeIter* it, int columns, int depth) {
    std::string text;
    bool any = false;
    // Limits the count to the model's own, so a caller that passes too many columns can't read
    // past the last one.
    int n = std::min(columns, gtk_tree_model_get_n_columns(model));
    for (int c = 0; c < n; ++c) {
        std::string cell;
        GType type = gtk_tree_model_get_column_type(model, c);
        if (type == G_TYPE_STRING)
            cell = model_string(model, it, c);
        else if (type == G_TYPE_INT)
            cell = std::to_string(model_int(model, it, c));
        // An integer yields text even when it is 0, so a row with an integer among the copied
        // columns is never taken as blank.
        if (!cell.empty()) any = true;
        text += (c ? "\t" : "") + cell;
    }
    // A row of empty cells would still hold tabs, so it is recognised by the flag and returned as
    // an empty string, which the callers leave out.
    if (!any) return "";
    // The indentation is added after the trimming, so that it isn't trimmed away itself. A row at
    // depth 2 starts with four spaces.
    return std::string((size_t)depth * 2, ' ') + FNTRIMCHARS(text, " \t");
}

// Walks the given row and its following siblings, going down into expanded rows only, so the text
// mirrors what the view shows. For an open row "a" with a child "b" it appends "a", a line break
// and then "b" indented by two spaces.
void SUBDBGCOLLECTTREEBRANCHTEXT(GtkWidget* view, GtkTreeModel* model, GtkTreeIter* first, int columns, int depth,
                                 std::string& text) {
    // Works on a copy, so the caller's iterator still points at the first row afterwards.
    GtkTreeIter it = *first;
    do {
        std::string row = FNDBGFORMATMODELITERCOLS(model, &it, columns, depth);
        // The line break goes before a row and only if text is already there. Skipped rows
        // therefore leave no blank lines, and the result doesn't end in one, also across recursive
        // calls that share the same string.
        if (!row.empty()) text += (text.empty() ? "" : "\n") + row;
        GtkTreeIter child;
        if (gtk_tree_model_iter_children(model, &child, &it)) {
            GtkTreePath* path = gtk_tree_model_get_path(model, &it);
            bool open = gtk_tree_view_row_expanded(GTK_TREE_VIEW(view), path);
            gtk_tree_path_free(path);
            if (open) SUBDBGCOLLECTTREEBRANCHTEXT(view, model, &child, columns, depth + 1, text);
        }
    } while (gtk_tree_model_iter_next(model, &it));
}

void SUBDBGCOPYTEXTTOCLIPBOARD(const std::string& text) {
    // Copying nothing leaves the clipboard as it was instead of wiping what the user had there.
    if (text.empty()) return;
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), (gint)text.size());
}

void SUBDBGCOPYSELECTEDROWFROMTREE(GtkWidget* view, int columns) {
    if (!view || columns < 1) return;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    // Works for views in single selection mode; with no row selected it returns without touching
    // the clipboard.
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model, &it)) return;
    SUBDBGCOPYTEXTTOCLIPBOARD(FNDBGFORMATMODELITERCOLS(model, &it, columns, 0));
}

void SUBDBGCOPYALLROWSFROMTREE(GtkWidget* view, int columns) {
    if (!view || columns < 1) return;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter first;
    if (!model || !gtk_tree_model_get_iter_first(model, &first)) return;
    std::string text;
    SUBDBGCOLLECTTREEBRANCHTEXT(view, model, &first, columns, 0, text);
    SUBDBGCOPYTEXTTOCLIPBOARD(text);
}

void CBDBGONCTXVARCOPYVALUE(GtkMenuItem*, gpointer view) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!view ||
        !gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model, &it))
        return;
    // Takes the value alone, untrimmed and without tabs, unlike the row commands.
    SUBDBGCOPYTEXTTOCLIPBOARD(model_string(model, &it, VARCOL_VALUE));
}

// The variable trees don't store a column count, so the three visible columns are named here
// directly; the hidden object name and flags stay out.
void CBDBGONCTXVARCOPYROW(GtkMenuItem*, gpointer view) { SUBDBGCOPYSELECTEDROWFROMTREE(GTK_WIDGET(view), 3); }
void CBDBGONCTXVARCOPYALL(GtkMenuItem*, gpointer view) { SUBDBGCOPYALLROWSFROMTREE(GTK_WIDGET(view), 3); }

void CBDBGONCTXGENERICTREECOPYROW(GtkMenuItem*, gpointer view) {
    SUBDBGCOPYSELECTEDROWFROMTREE(GTK_WIDGET(view), copy_cols(GTK_WIDGET(view)));
}

void CBDBGONCTXGENERICTREECOPYALL(GtkMenuItem*, gpointer view) {
    SUBDBGCOPYALLROWSFROMTREE(GTK_WIDGET(view), copy_cols(GTK_WIDGET(view)));
}

// ---------------------------------------------------------------------------------------------
// Expansion, editing and activation

void CBDBGONINSPECTROWEXPANDED(GtkTreeView* view, GtkTreeIter* it, GtkTreePath*, gpointer) {
    request_children(view, it);
}

void CBDBGONWATCHROWEXPANDED(GtkTreeView* view, GtkTreeIter* it, GtkTreePath*, gpointer) {
    request_children(view, it);
}

// Sends an edited value to the debugger and doesn't write it into the model itself.
void CBDBGONVARVALUEEDITED(GtkCellRendererText*, gchar* path, gchar* text, gpointer store_ptr) {
    GtkTreeModel* model = store_ptr ? GTK_TREE_MODEL(store_ptr) : nullptr;
    GtkTreeIter it;
    // The target may have resumed while the cell was being edited, so the state is checked again
    // here. The path string, such as "0:2" for the third child of the first row, may also no
    // longer lead to a row.
    if (!stopped() || !model || !path || !text || !gtk_tree_model_get_iter_from_string(model, &it, path)) return;
    std::string type = model_string(model, &it, VARCOL_TYPE);
    std::string name = model_string(model, &it, VARCOL_MINAME);
    // Whether a value may be changed depends on its type and on whether the row has children, so
    // both are handed to the check.
    if (FNDBGISVARTYPEEDITABLE(type, gtk_tree_model_iter_has_child(model, &it))) SUBDBGREQUESTASSIGNVAR(name, text);
}

void CBDBGONSTACKROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    if (!model || !gtk_tree_model_get_iter(model, &it, path)) return;
    int level = model_int(model, &it, 0);
    std::string file = model_string(model, &it, 5);
    int line = model_int(model, &it, 6);
    // The order of the commands matters: the frame is selected first, so that the variable list
    // requested below is for that frame and not for the one selected before.
    SUBDBGSENDCOMMAND("-stack-select-frame " + std::to_string(level));
    // Cleared before the new list is requested, so that the signature of the previous frame's
    // variables is not still there when the reply arrives.
    G_TDBG.LOCALSSIGNATURE.clear();
    SUBDBGSENDCOMMAND("-stack-list-variables --no-values");
    // Frames without source information, for example in system libraries, have no file or no line.
    // They are still selected, but the editor is left where it is.
    if (!file.empty() && line > 0) SUBDBGHIGHLIGHTLOCATION(file, line);
}

void CBDBGONTHREADROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    if (!model || !gtk_tree_model_get_iter(model, &it, path)) return;
    // Uses the hidden numeric id and not the ID text on display. The placeholder's 0 is ignored.
    int id = model_int(model, &it, 7);
    if (id > 0) SUBDBGSWITCHTOGDBTHREAD(id);
}

void CBDBGONHWSTACKROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    if (!model || !gtk_tree_model_get_iter(model, &it, path)) return;
    std::string address = model_string(model, &it, 1);
    // Only a row with a real address opens the memory view; the waiting text in this column
    // doesn't start with "0x".
    if (address.rfind("0x", 0) == 0) SUBDBGOPENMEMORYATEXPR(address, false);
}

void CBDBGONTHREADSREFRESHCLICKED(GtkWidget*, gpointer) {
    // The leading digits are a GDB/MI token, which GDB repeats at the start of its reply so that
    // the answer can be matched to this request.
    if (stopped()) SUBDBGSENDCOMMAND("9916-thread-info");
}

// ---------------------------------------------------------------------------------------------
// Context menus and keys

gboolean CBDBGONVARTREEBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer) {
    if (!is_right_press(ev)) return FALSE;
    GtkTreeIter it;
    bool row = select_row_at(view, ev, &it);
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    std::string value, type, expr;
    // The iterator is valid only if a row was hit, so the texts stay empty otherwise and the menu
    // is built from that.
    if (row && model) {
        value = model_string(model, &it, VARCOL_VALUE);
        type = model_string(model, &it, VARCOL_TYPE);
        expr = FNDBGEXTRACTGDBEXPRFROMMINAME(model_string(model, &it, VARCOL_MINAME));
    }
    GtkWidget* menu = gtk_menu_new();
    if (!expr.empty()) {
        add_view_items(menu, expr, type);
        // Viewing memory is offered whenever there is an expression, but data breakpoints only
        // while the target is halted.
        if (stopped()) add_break_items(menu, expr);
        menu_separator(menu);
    }
    menu_item(menu, FNLANGSTR("DBG_CTX_COPY_VALUE", "Copy Value"), G_CALLBACK(CBDBGONCTXVARCOPYVALUE), view,
              row && !value.empty());
    menu_item(menu, FNLANGSTR("DBG_CTX_COPY_ROW", "Copy Row (Ctrl+C)"), G_CALLBACK(CBDBGONCTXVARCOPYROW), view, row);
    menu_item(menu, FNLANGSTR("DBG_CTX_COPY_ALL", "Copy All"), G_CALLBACK(CBDBGONCTXVARCOPYALL), view);
    pop_up(menu, ev);
    return TRUE;
}

gboolean CBDBGONTHREADSTREEBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer) {
    // Unlike the other trees, this one has no copy items, so without a halted target or a real
    // thread there is nothing to offer. FALSE then leaves the click to GTK's default handling.
    if (!is_right_press(ev) || !stopped()) return FALSE;
    GtkTreeIter it;
    if (!select_row_at(view, ev, &it)) return FALSE;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    int id = model_int(model, &it, 7);
    if (id <= 0) return FALSE;
    // The menu callbacks are connected without data and act on this id, so it must be set before
    // the menu opens.
    G_TDBG.THREADCTXID = id;
    std::string n = std::to_string(id);
    GtkWidget* menu = gtk_menu_new();
    menu_item(menu, FNLANGFMT1("DBG_CTX_THR_SWITCH", "Switch to Thread #%1", n), G_CALLBACK(CBDBGONCTXTHREADSWITCH),
              nullptr);
#ifndef _WIN32
    // Suspending one thread and thread-specific stops are left out of the Windows build.
    menu_item(menu, FNLANGFMT1("DBG_CTX_THR_FREEZE", "Freeze Thread (Suspend) #%1", n),
              G_CALLBACK(CBDBGONCTXTHREADFREEZE), nullptr);
    menu_separator(menu);
    menu_item(menu, FNLANGFMT1("DBG_CTX_THR_BREAK_ONLY", "Break at Current Line for Thread #%1 Only", n),
              G_CALLBACK(CBDBGONCTXTHREADBREAKHERE), nullptr, model_int(model, &it, 10) > 0);
#endif
    pop_up(menu, ev);
    return TRUE;
}

void CBDBGONCTXTHREADFREEZE(GtkMenuItem*, gpointer) {
    // Checked again because the target can resume between opening the menu and choosing the item.
    if (G_TDBG.THREADCTXID <= 0 || !stopped()) return;
    SUBDBGSENDCOMMAND("-interpreter-exec console \"thread apply " + std::to_string(G_TDBG.THREADCTXID) +
                      " suspend\"");
    // Asks for the thread list again, with the same token as the refresh button, so that the view
    // is brought up to date after the command.
    SUBDBGSENDCOMMAND("9916-thread-info");
}

// Copy menu for views prepared by SUBDBGATTACHGENERICTREECOPYHANDLERS. The view is passed as user
// data, and the callbacks read its column count from it.
gboolean CBDBGONGENERICTREEBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer) {
    if (!is_right_press(ev)) return FALSE;
    GtkTreeIter it;
    bool row = select_row_at(view, ev, &it);
    GtkWidget* menu = gtk_menu_new();
    menu_item(menu, FNLANGSTR("DBG_CTX_COPY_ROW", "Copy Row (Ctrl+C)"), G_CALLBACK(CBDBGONCTXGENERICTREECOPYROW), view,
              row);
    menu_item(menu, FNLANGSTR("DBG_CTX_COPY_ALL", "Copy All"), G_CALLBACK(CBDBGONCTXGENERICTREECOPYALL), view);
    pop_up(menu, ev);
    return TRUE;
}

// Consumes Ctrl+C even with no row selected, so the key doesn't reach other handlers.
gboolean CBDBGONVARTREEKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer) {
    if (!is_ctrl_c(ev)) return FALSE;
    SUBDBGCOPYSELECTEDROWFROMTREE(view, 3);
    return TRUE;
}

gboolean CBDBGONGENERICTREEKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer) {
    int cols = copy_cols(view);
    // A view without a stored column count lets the key pass on instead of swallowing it.
    if (cols <= 0 || !is_ctrl_c(ev)) return FALSE;
    SUBDBGCOPYSELECTEDROWFROMTREE(view, cols);
    return TRUE;
}

gboolean CBDBGONWATCHTREEKEYPRESS(GtkWidget* view, GdkEventKey* ev, gpointer) {
    if (is_ctrl_c(ev)) {
        SUBDBGCOPYSELECTEDROWFROMTREE(view, 3);
        return TRUE;
    }
    // Accepts Delete on the main block and on the numeric keypad, which GDK reports as different
    // keys.
    if (ev->keyval != GDK_KEY_Delete && ev->keyval != GDK_KEY_KP_Delete) return FALSE;
    delete_selected_watch(view);
    // Delete is consumed even if delete_selected_watch refused the row, such as a child of a
    // watch.
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Row and menu helpers for the other list modules

bool FNDBGSELECTTREEROWATPOINTER(GtkWidget* view, GdkEventButton* ev, GtkTreeIter* it) {
    return select_row_at(view, ev, it);
}

// Items made through here start out enabled; the returned widget lets the caller change that.
GtkWidget* FNDBGAPPENDMENUITEM(GtkWidget* menu, const std::string& label, GCallback cb, gpointer data) {
    return menu_item(menu, label, cb, data);
}
