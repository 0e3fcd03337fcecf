// The "Tasks (TODO)" page, its handlers and the settings dialog.
#include "plugins/tasks_addon/tasks_page.h"

#include <gtk/gtk.h>

#include "plugins/common/plugin_common.h"

namespace {

// The order must match the type list given to gtk_list_store_new: five strings, then two integers.
// COL_PATH and COL_TAB are not displayed and serve the jump. The line is kept twice, as text to
// show and as a number to sort by.
enum { COL_KIND, COL_LABEL, COL_LINETEXT, COL_TEXT, COL_PATH, COL_LINE, COL_TAB, COL_COUNT };

// Borrowed pointers into the page's widget tree, all null while there is no page.
// SUBTODOFORGETPAGE clears them together, so the functions called from outside test them before
// use.
GtkWidget* G_PPAGEROOT = nullptr;
GtkWidget* G_PCMBFILTER = nullptr;
GtkWidget* G_PLBLCOUNT = nullptr;
GtkWidget* G_PTREETASKS = nullptr;
GtkListStore* G_PSTORETASKS = nullptr;
// Set while the combo is refilled, so that its "changed" signals don't repopulate the list halfway
// through.
bool G_BUPDATINGFILTERCOMBO = false;
// Set while code rather than the user moves the list's cursor; without it a refresh or a right
// click could open a file.
bool G_BSUPPRESSCURSORJUMP = false;

std::string upper_trimmed(const char* s) {
    std::string t = s ? s : "";
    size_t a = t.find_first_not_of(" \t\r\n");
    t = a == std::string::npos ? "" : t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1);
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return t;
}

std::string combo_active_text() {
    gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(G_PCMBFILTER));
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

// Widgets keep UTF-8 only; an empty text is stored as none.
const char* cell_text(const std::string& valid) { return valid.empty() ? nullptr : valid.c_str(); }

gboolean FNIDLETODOFOCUSLIST(gpointer data) {
    GtkWidget* list = GTK_WIDGET(data);
    // The reference taken when this was queued keeps the widget's memory valid, but the page may
    // have gone meanwhile. The comparison catches that, and the mapped test avoids pulling the
    // focus to a list that isn't on screen.
    if (list == G_PTREETASKS && gtk_widget_get_mapped(list)) gtk_widget_grab_focus(list);
    g_object_unref(list);
    return G_SOURCE_REMOVE;
}

// Takes the editor to the row's place. A row with a path goes through OPENFILE; one without a
// path, from an unsaved tab, can only be found by its tab index.
void SUBTODOJUMPTOTREEPATH(GtkTreePath* tree_path) {
    GtkTreeIter it;
    if (!G_PHOST || !G_PSTORETASKS || !gtk_tree_model_get_iter(GTK_TREE_MODEL(G_PSTORETASKS), &it, tree_path)) return;
    gchar* path = nullptr;
    gint line = 0, tab = -1;
    gtk_tree_model_get(GTK_TREE_MODEL(G_PSTORETASKS), &it, COL_PATH, &path, COL_LINE, &line, COL_TAB, &tab, -1);
    // The row's values are copied out before the host is called, so nothing below depends on the
    // row still being in the store.
    std::string p = path ? path : "";
    g_free(path);
    if (line <= 0) return;
    int32_t target = -1;
    if (!p.empty())
        target = G_PHOST->OPENFILE(p.c_str());
    else if (tab >= 0 && tab < G_PHOST->GETTABCOUNT() && G_PHOST->SETACTIVETABINDEX(tab))
        target = tab;
    // The host pointer is tested again in case the calls above led to a shutdown. Target stays -1
    // when nothing could be opened, and the cursor is then left alone.
    if (target >= 0 && G_PHOST) G_PHOST->SETCURSORPOS(target, line, 1);
    // The editor follows; the keyboard stays in the list (arrow keys, Ctrl+C). The editor takes the
    // focus once more when its scroll settles in an idle: the list takes it back after that.
    if (G_PTREETASKS) {
        gtk_widget_grab_focus(G_PTREETASKS);
        // The extra reference belongs to the queued call, which releases it.
        g_idle_add(FNIDLETODOFOCUSLIST, g_object_ref(G_PTREETASKS));
    }
}

void SUBTODOCOPYSELECTEDROWTOCLIPBOARD() {
    if (!G_PTREETASKS) return;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_PTREETASKS)), &model, &it))
        return;
    gchar *kind = nullptr, *label = nullptr, *line = nullptr, *text = nullptr;
    gtk_tree_model_get(model, &it, COL_KIND, &kind, COL_LABEL, &label, COL_LINETEXT, &line, COL_TEXT, &text, -1);
    // Empty cells come back as null and are turned into empty strings here. The arguments follow
    // the order file, line, type, text, not the order of the store's columns.
    std::string row = FNTODOROWTEXT(label ? label : "", line ? line : "", kind ? kind : "", text ? text : "");
    g_free(kind);
    g_free(label);
    g_free(line);
    g_free(text);
    if (!row.empty()) gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), row.c_str(), -1);
}

void CBTODOREFRESHCLICKED(GtkWidget*, gpointer) {
    if (G_PHOST) SUBTODOREFRESHALL();
}
void CBTODOMARKERSCLICKED(GtkWidget*, gpointer) {
    if (G_PHOST) SUBSHOWTODOCONFIGDIALOG();
}
void CBTODOFILTERCHANGED(GtkComboBox*, gpointer) {
    if (!G_BUPDATINGFILTERCOMBO) SUBTODOPOPULATETREESTORE();
}
void CBTODOCOPYACTIVATED(GtkMenuItem*, gpointer) { SUBTODOCOPYSELECTEDROWTOCLIPBOARD(); }
void CBTODOREFRESHACTIVATED(GtkMenuItem*, gpointer) {
    if (G_PHOST) SUBTODOREFRESHALL();
}

void CBTODOCURSORCHANGED(GtkTreeView* view, gpointer) {
    if (G_BSUPPRESSCURSORJUMP) return;
    GtkTreePath* path = nullptr;
    // GTK hands out a copy of the path that has to be freed here, or null when the list has no
    // cursor row.
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (!path) return;
    SUBTODOJUMPTOTREEPATH(path);
    gtk_tree_path_free(path);
}

gboolean FNIDLETODODESTROYMENU(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    return G_SOURCE_REMOVE;
}
// The menu item's "activate" comes after "deactivate": the menu goes once the loop is idle.
void CBTODOMENUDEACTIVATED(GtkMenuShell* menu, gpointer) { g_idle_add(FNIDLETODODESTROYMENU, menu); }

// Builds a new menu for each click. On empty space the copy entry is greyed out, while the refresh
// stays available.
void popup_context_menu(GdkEvent* event, bool row_hit) {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* copy = gtk_menu_item_new_with_label(FNPLGLANGSTR("CTX_COPY_ITEM", "Copy Task (Ctrl+C)").c_str());
    gtk_widget_set_sensitive(copy, row_hit);
    g_signal_connect(copy, "activate", G_CALLBACK(CBTODOCOPYACTIVATED), nullptr);
    GtkWidget* refresh = gtk_menu_item_new_with_label(FNPLGLANGSTR("BTN_REFRESH", "Refresh").c_str());
    g_signal_connect(refresh, "activate", G_CALLBACK(CBTODOREFRESHACTIVATED), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), copy);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), refresh);
    gtk_menu_attach_to_widget(GTK_MENU(menu), G_PTREETASKS, nullptr);
    g_signal_connect(menu, "deactivate", G_CALLBACK(CBTODOMENUDEACTIVATED), nullptr);
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
}

gboolean CBTODOBUTTONPRESS(GtkWidget* widget, GdkEventButton* event, gpointer) {
    // GTK sends extra events for double and triple clicks on top of the plain presses; they are
    // passed on here, so they don't cause further jumps.
    if (event->type != GDK_BUTTON_PRESS || (event->button != 1 && event->button != 3)) return FALSE;
    GtkTreePath* path = nullptr;
    bool hit = gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(widget), (gint)event->x, (gint)event->y, &path, nullptr,
                                             nullptr, nullptr);
    // FALSE lets the view go on with its own handling of the click, such as selecting the row. The
    // path is null when no row was hit, which gtk_tree_path_free accepts.
    if (event->button == 1) {
        if (hit) SUBTODOJUMPTOTREEPATH(path);
        gtk_tree_path_free(path);
        return FALSE;
    }
    // The right button's press ends here with TRUE, so the view's own handler doesn't run; the
    // focus and the selection have to be set by hand.
    gtk_widget_grab_focus(widget);
    if (hit) {
        // The right-clicked row becomes the selected one, which the menu's copy entry then reads.
        // The flag keeps this cursor move from jumping to the file.
        G_BSUPPRESSCURSORJUMP = true;
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(widget), path, nullptr, FALSE);
        G_BSUPPRESSCURSORJUMP = false;
    }
    gtk_tree_path_free(path);
    popup_context_menu((GdkEvent*)event, hit);
    return TRUE;
}

gboolean CBTODOKEYPRESS(GtkWidget*, GdkEventKey* event, gpointer) {
    if ((event->state & GDK_CONTROL_MASK) && event->keyval == GDK_KEY_c) {
        SUBTODOCOPYSELECTEDROWTOCLIPBOARD();
        // TRUE stops the key here, so the view doesn't handle it as well.
        return TRUE;
    }
    return FALSE;
}

// The host may destroy the page (closing the window) before the plug-in is shut down.
void CBTODOPAGEDESTROYED(GtkWidget*, gpointer) { SUBTODOFORGETPAGE(); }

// The two key arguments look up translated texts; the text and tip beside them are the English
// defaults.
GtkWidget* tool_button(const char* icon, const char* key, const char* text, const char* tip_key,
                       const char* tip, GCallback on_click) {
    GtkWidget* button = gtk_button_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_MENU), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(FNPLGLANGSTR(key, text).c_str()), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), box);
    gtk_widget_set_tooltip_text(button, FNPLGLANGSTR(tip_key, tip).c_str());
    // A click leaves the keyboard focus where it was, for instance in the list.
    gtk_widget_set_focus_on_click(button, FALSE);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "button { padding-left: 6px; padding-right: 6px; padding-top: 2px; "
                                    "padding-bottom: 2px; min-height: 22px; }",
                                    -1, nullptr);
    // Added to this button's own style context, the provider styles this button and no other
    // widget. The context keeps its own reference, so ours is dropped right after.
    gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    g_signal_connect(button, "clicked", on_click, nullptr);
    return button;
}

// A column can sort by another store column than the one it shows. A negative sort_column makes it
// unsortable and lets it take the spare width instead.
void add_column(const char* key, const char* title, int column, int min_width, bool bold, int sort_column) {
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    if (bold) g_object_set(cell, "weight", 700, nullptr);
    GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(FNPLGLANGSTR(key, title).c_str(), cell, "text",
                                                                      column, nullptr);
    gtk_tree_view_column_set_resizable(col, TRUE);
    if (min_width > 0) gtk_tree_view_column_set_min_width(col, min_width);
    if (sort_column >= 0)
        gtk_tree_view_column_set_sort_column_id(col, sort_column);
    else
        gtk_tree_view_column_set_expand(col, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(G_PTREETASKS), col);
}

}  // namespace

// Refills the rows from the items of the last scan without scanning again, which is why a change
// of the filter needs only this call.
void SUBTODOPOPULATETREESTORE() {
    if (!G_PSTORETASKS) return;
    // Entry 0 is the translated "All" and -1 means no choice; both leave the filter empty and show
    // every item. Only a higher index names a marker.
    std::string filter;
    if (G_PCMBFILTER && gtk_combo_box_get_active(GTK_COMBO_BOX(G_PCMBFILTER)) > 0)
        filter = upper_trimmed(combo_active_text().c_str());
    // Clearing the store can move the view's cursor, and the "cursor-changed" handler would then
    // jump to a file during a mere refresh.
    G_BSUPPRESSCURSORJUMP = true;
    gtk_list_store_clear(G_PSTORETASKS);
    int shown = 0;
    for (const TTODOITEM& item : G_TTODOSCAN.ITEMS) {
        // The filter text is in upper case and KIND is compared as it stands, so an item with a
        // lower-case KIND would be hidden by its own filter.
        if (!filter.empty() && item.KIND != filter) continue;
        // These locals must live until the insert below has returned, because cell_text only hands
        // out pointers into them. The store makes its own copies.
        std::string kind = FNTODOVALIDUTF8(item.KIND), label = FNTODOVALIDUTF8(item.FILELABEL),
                    text = FNTODOVALIDUTF8(item.TEXT), path = FNTODOVALIDUTF8(item.FILEPATH),
                    line = std::to_string(item.LINE);
        // Sets all the cells in one step, so the view never sees a half-filled row. The position
        // -1 appends, unless the user has sorted a column: then the row goes to its sorted place.
        gtk_list_store_insert_with_values(G_PSTORETASKS, nullptr, -1, COL_KIND, cell_text(kind), COL_LABEL,
                                          cell_text(label), COL_LINETEXT, line.c_str(), COL_TEXT, cell_text(text),
                                          COL_PATH, cell_text(path), COL_LINE, item.LINE, COL_TAB, item.TABINDEX, -1);
        ++shown;
    }
    if (G_PLBLCOUNT)
        gtk_label_set_text(GTK_LABEL(G_PLBLCOUNT),
                           FNPLGLANGFMT1("LBL_ITEMS_COUNT", "Items: %1", std::to_string(shown)).c_str());
    G_BSUPPRESSCURSORJUMP = false;
}

// Refills the choices from the parsed markers and keeps the present choice if it still exists. The
// list itself isn't refreshed, so a caller that changed the markers has to do that afterwards.
void SUBTODOREBUILDFILTERCOMBO() {
    if (!G_PCMBFILTER) return;
    // Read before the entries are removed, since the active text goes with them.
    std::string keep = upper_trimmed(combo_active_text().c_str());
    G_BUPDATINGFILTERCOMBO = true;
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(G_PCMBFILTER);
    gtk_combo_box_text_remove_all(combo);
    gtk_combo_box_text_append_text(combo, FNPLGLANGSTR("FILTER_ALL", "All").c_str());
    int active = 0, index = 0;
    for (const std::string& m : G_TTODOSCAN.MARKERS) {
        std::string up = upper_trimmed(m.c_str());
        gtk_combo_box_text_append_text(combo, FNTODOVALIDUTF8(up).c_str());
        ++index;
        if (active == 0 && up == keep) active = index;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    G_BUPDATINGFILTERCOMBO = false;
}

// Needs G_PHOST and the parsed markers in place. The list starts empty, and the refresh at the end
// of Init fills it.
void SUBTODOBUILDPAGE() {
    G_PPAGEROOT = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    g_signal_connect(G_PPAGEROOT, "destroy", G_CALLBACK(CBTODOPAGEDESTROYED), nullptr);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(row), 3);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(FNPLGLANGSTR("LBL_FILTER_TYPE", "Type:").c_str()), FALSE, FALSE, 0);
    G_PCMBFILTER = gtk_combo_box_text_new();
    // Filled before the "changed" handler is connected and before the store exists, so this first
    // fill can't touch the list.
    SUBTODOREBUILDFILTERCOMBO();
    g_signal_connect(G_PCMBFILTER, "changed", G_CALLBACK(CBTODOFILTERCHANGED), nullptr);
    gtk_box_pack_start(GTK_BOX(row), G_PCMBFILTER, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row),
                       tool_button("view-refresh", "BTN_REFRESH", "Refresh", "TIP_REFRESH",
                                   "Rescan project files for TODO / FIXME comments", G_CALLBACK(CBTODOREFRESHCLICKED)),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row),
                       tool_button("document-properties", "BTN_MARKERS", "Markers...", "TIP_MARKERS",
                                   "Configure comment markers (TODO, FIXME, ...)", G_CALLBACK(CBTODOMARKERSCLICKED)),
                       FALSE, FALSE, 0);
    G_PLBLCOUNT = gtk_label_new(FNPLGLANGFMT1("LBL_ITEMS_COUNT", "Items: %1", "0").c_str());
    gtk_label_set_xalign(GTK_LABEL(G_PLBLCOUNT), 1.0f);
    gtk_box_pack_end(GTK_BOX(row), G_PLBLCOUNT, TRUE, TRUE, 4);
    gtk_box_pack_start(GTK_BOX(G_PPAGEROOT), row, FALSE, FALSE, 0);

    // One type for each column of the enum, in the same order; a new column has to be added in
    // both places.
    G_PSTORETASKS = gtk_list_store_new(COL_COUNT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                       G_TYPE_STRING, G_TYPE_INT, G_TYPE_INT);
    G_PTREETASKS = gtk_tree_view_new_with_model(GTK_TREE_MODEL(G_PSTORETASKS));
    g_object_unref(G_PSTORETASKS);  // the view holds it from here
    add_column("COL_TYPE", "Type", COL_KIND, 80, true, COL_KIND);
    add_column("COL_FILE", "File", COL_LABEL, 180, false, COL_LABEL);
    add_column("COL_LINE", "Line", COL_LINETEXT, 65, false, COL_LINE);
    add_column("COL_TASK", "Task Description", COL_TEXT, 0, false, -1);
    g_signal_connect(G_PTREETASKS, "cursor-changed", G_CALLBACK(CBTODOCURSORCHANGED), nullptr);
    g_signal_connect(G_PTREETASKS, "button-press-event", G_CALLBACK(CBTODOBUTTONPRESS), nullptr);
    g_signal_connect(G_PTREETASKS, "key-press-event", G_CALLBACK(CBTODOKEYPRESS), nullptr);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), G_PTREETASKS);
    gtk_box_pack_start(GTK_BOX(G_PPAGEROOT), scroll, TRUE, TRUE, 0);
    // A negative result means that the host refused the page.
    if (G_PHOST->ADDBOTTOMTAB(G_PHOST->PLUGINHANDLE, G_PPAGEROOT,
                              FNPLGLANGSTR("TAB_TITLE", "Tasks (TODO)").c_str()) < 0) {
        // Not taken by the host: the page is ours to drop.
        g_object_ref_sink(G_PPAGEROOT);
        // Destroying the page runs CBTODOPAGEDESTROYED, which sets G_PPAGEROOT to null, so the
        // pointer is kept here for the final unref. The plug-in then runs without a page, and a
        // refresh returns early for lack of a store.
        GtkWidget* root = G_PPAGEROOT;
        gtk_widget_destroy(root);
        g_object_unref(root);
    }
}

void SUBTODOREMOVEPAGE() {
    // The pointer is saved because the next call clears it. Forgetting comes before the removal,
    // so the "destroy" handler is already disconnected and no global points at a widget while the
    // host takes the page down.
    GtkWidget* root = G_PPAGEROOT;
    SUBTODOFORGETPAGE();
    if (root && G_PHOST) G_PHOST->REMOVEPLUGINWIDGET(G_PHOST->PLUGINHANDLE, root);
}

// Drops the pointers without destroying a widget. A second call finds G_PPAGEROOT null and changes
// nothing, so the page's destruction and the shutdown may both run it.
void SUBTODOFORGETPAGE() {
    if (G_PPAGEROOT) g_signal_handlers_disconnect_by_func(G_PPAGEROOT, (gpointer)CBTODOPAGEDESTROYED, nullptr);
    G_PPAGEROOT = G_PCMBFILTER = G_PLBLCOUNT = G_PTREETASKS = nullptr;
    G_PSTORETASKS = nullptr;
}

// Uses G_PHOST without a test, so the caller has to make sure it is set. The dialog is modal and
// runs its own loop, in which other events are still handled.
void SUBSHOWTODOCONFIGDIALOG() {
    GtkWidget* main = G_PHOST->GETMAINWINDOW();
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNPLGLANGSTR("CFG_DLG_TITLE", "TODO / FIXME Parser Settings").c_str(), main ? GTK_WINDOW(main) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        FNPLGLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNPLGLANGSTR("COMMON_OK", "OK").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
    gtk_window_set_default_size(GTK_WINDOW(dlg), 440, -1);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), box, TRUE, TRUE, 0);
    GtkWidget* label = gtk_label_new(
        FNPLGLANGSTR("CFG_MARKERS_LBL", "Comment markers (comma-separated, e.g. TODO, FIXME, HACK, NOTE):").c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* entry = gtk_entry_new();
    // A GTK entry takes valid UTF-8 only, while the markers come from a file that may hold other
    // bytes.
    gtk_entry_set_text(GTK_ENTRY(entry),
                       FNTODOVALIDUTF8(G_SMARKERSCSV.empty() ? kTodoDefaultMarkers : G_SMARKERSCSV).c_str());
    // Enter in the text field acts like a click on OK, the default response set above.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
    GtkWidget* reset = gtk_button_new_with_label(FNPLGLANGSTR("CFG_BTN_RESET", "Reset").c_str());
    // The swapped form passes the entry to the handler as its first argument. The reset changes
    // only the text field; the check box stays as it is, and nothing is stored before OK.
    g_signal_connect_swapped(reset, "clicked",
                             G_CALLBACK(+[](GtkEntry* e) { gtk_entry_set_text(e, kTodoDefaultMarkers); }), entry);
    gtk_box_pack_start(GTK_BOX(row), reset, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    GtkWidget* check =
        gtk_check_button_new_with_label(FNPLGLANGSTR("CFG_CASE_SENSITIVE_CHK", "Case-sensitive marker matching").c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), G_BCASESENSITIVE);
    gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
    gtk_widget_show_all(dlg);
    // The dialog's loop may see the plug-in shut down or the window go: the answer counts only then.
    g_object_ref(dlg);
    // If the dialog is destroyed while it runs, gtk_dialog_run returns GTK_RESPONSE_NONE, so the
    // entry and the check box are read only while they still exist.
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT && G_PHOST)
        SUBTODOAPPLYDIALOGSETTINGS(gtk_entry_get_text(GTK_ENTRY(entry)),
                                   gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
    // Our own reference keeps the object valid even when the dialog was already destroyed;
    // destroying it again then does no harm.
    gtk_widget_destroy(dlg);
    g_object_unref(dlg);
}
