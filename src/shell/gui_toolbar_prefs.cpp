// The Toolbar page of the Preferences dialog: composes the main toolbar from the action catalog on a
// working copy that Apply makes live.
#include <algorithm>
#include <array>
#include <vector>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "settings/prefs_dialog.h"
#include "shell/gui_panels.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

// State shared by the page builder, the signal handlers and the Apply step. The handlers are
// connected with null user data, so they find the widgets and the item count here.
TTBPREFSUI G_TTBPREFSUI;

namespace {

// Column numbers of both list stores. They must match the type order given to gtk_list_store_new:
// pixbuf, string, int.
enum { COL_ICON, COL_TEXT, COL_INDEX };

// Storage behind the working copy; the ITEMS pointer in the shared state refers to it. The first
// COUNT slots are in use, and edits stay here until Apply copies them into G_TIDE.
std::array<TTOOLBARITEMCONFIG, TOOLBAR_ITEM_CAPACITY> s_items;
// Set while the current list is refilled: clearing and reselecting would otherwise empty and refill the
// entries under the user's caret.
bool s_refilling = false;

// Icon name used for an item whose action id has no catalog entry.
const char* const FALLBACK_ICON = "application-x-executable";

TTBPREFSUI& ui() { return G_TTBPREFSUI; }

// Expects an id already in upper case, since the comparison is exact. These two ids may stand on
// the toolbar once, unlike buttons and separators.
bool is_dropdown_id(const std::string& upper_id) {
    return upper_id == "WIDGET:PROJ_CONFIG" || upper_id == "WIDGET:BUILD_PRESETS";
}

// Null when the id is not in the catalog, so callers need a fallback for label and icon. The
// pointer leads into the global array and is meant for immediate use, not for keeping across a
// catalog rebuild.
const TTOOLBARCATALOGENTRY* catalog_entry(const std::string& action_id) {
    intptr_t ci = FNTBFINDCATALOGINDEX(action_id);
    return ci >= 0 && ci < G_ITBCATALOGCOUNT ? &G_ATBCATALOG[ci] : nullptr;
}

// Loaded at the window's scale so rows stay sharp; null when nothing loads.
GdkPixbuf* load_icon(const std::string& file, const std::string& name, intptr_t size) {
    return FNLOADICONPIXBUF(file, name, size * FNGETIDEUISCALEFACTOR());
}

// The item's own icon file wins, then the file of its catalog entry. The icon name goes along as
// well: the entry's, or the fallback for an unknown action. The caller owns the returned pixbuf.
GdkPixbuf* item_icon(const TTOOLBARITEMCONFIG& item, intptr_t size) {
    const TTOOLBARCATALOGENTRY* e = catalog_entry(item.ACTIONID);
    std::string file = FNTRIMWHITE(item.ICONFILE);
    if (file.empty() && e) file = e->ICONFILE;
    return load_icon(file, e ? e->ICONNAME : FALLBACK_ICON, size);
}

// Takes over the caller's reference to the icon, which may be null. The store holds its own
// reference, so ours is dropped here. The index is cast to gint because a variadic call does no
// conversion and the column is G_TYPE_INT.
void append_row(GtkListStore* store, GdkPixbuf* icon, const std::string& text, intptr_t index) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, COL_ICON, icon, COL_TEXT, text.c_str(), COL_INDEX, (gint)index, -1);
    if (icon) g_object_unref(icon);
}

// The view's rows carry their index; the row is never looked up by position.
intptr_t selected_index(GtkWidget* view) {
    // The view pointers are null until the page is built; -1 then means the same as "nothing
    // selected".
    if (!view) return -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model, &it)) return -1;
    gint idx = -1;
    gtk_tree_model_get(model, &it, COL_INDEX, &idx, -1);
    return idx;
}

// The view takes its own reference to the store, which lets the caller drop the one from creation.
GtkWidget* new_list_view(GtkListStore* store) {
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    GtkTreeViewColumn* col = FNNEWICONTEXTCOLUMN(COL_ICON, COL_TEXT, -1, "pixbuf");
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    return view;
}

// Vertical expansion gives the lists the page's spare height; scroll bars appear when the rows
// need them.
GtkWidget* in_scroller(GtkWidget* view) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_widget_set_vexpand(sw, TRUE);
    gtk_container_add(GTK_CONTAINER(sw), view);
    return sw;
}

// The handlers get null as user data, so each must read the current selection itself.
GtkWidget* button(const char* key, const char* english, GCallback handler) {
    GtkWidget* b = gtk_button_new_with_label(FNLANGSTR(key, english).c_str());
    g_signal_connect(b, "clicked", handler, nullptr);
    return b;
}

// Long category names are cut short with an ellipsis rather than widening the dialog.
void shrinkable_combo(GtkWidget* combo) {
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
    for (GList* c = cells; c; c = c->next)
        if (GTK_IS_CELL_RENDERER_TEXT(c->data)) g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    // Frees the list alone; the renderers in it still belong to the combo box.
    g_list_free(cells);
}

// Row 0 is the entry for all categories, and the list filter relies on that position. Categories
// differing only in ASCII case count as one and show the spelling met first: "Edit" followed by
// "EDIT" gives a single row "Edit".
void fill_category_combo() {
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(ui().CATEGORYCOMBO);
    gtk_combo_box_text_append_text(combo, FNLANGSTR("TB_CAT_ALL", "All Categories").c_str());
    std::vector<std::string> seen;
    // Categories past the limit get no row of their own; their actions can still be found under
    // the first row.
    for (intptr_t i = 0; i < G_ITBCATALOGCOUNT && (int)seen.size() < TOOLBAR_PREFS_MAX_CATEGORIES; ++i) {
        const std::string& cat = G_ATBCATALOG[i].CATEGORY;
        std::string key = FNASCIIUPPER(cat);
        bool known = false;
        for (const std::string& s : seen) known = known || s == key;
        if (known) continue;
        seen.push_back(key);
        gtk_combo_box_text_append_text(combo, cat.c_str());
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
}

GtkWidget* build_left_column() {
    GtkWidget* col = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_hexpand(col, TRUE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* label = FNPREFSLABEL(FNLANGSTR("TB_PREFS_AVAIL_LBL", "Available Actions:"));
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);  // long translations too
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
    ui().CATEGORYCOMBO = gtk_combo_box_text_new();
    shrinkable_combo(ui().CATEGORYCOMBO);
    gtk_box_pack_start(GTK_BOX(row), ui().CATEGORYCOMBO, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(col), row, FALSE, FALSE, 0);
    ui().AVAILSTORE = gtk_list_store_new(3, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_INT);
    ui().AVAILVIEW = new_list_view(ui().AVAILSTORE);
    g_object_unref(ui().AVAILSTORE);  // the view holds it
    // Activating a row, for instance by double click, does the same as the Add button.
    g_signal_connect(ui().AVAILVIEW, "row-activated", G_CALLBACK(CBONTBAVAILROWACTIVATED), nullptr);
    gtk_box_pack_start(GTK_BOX(col), in_scroller(ui().AVAILVIEW), TRUE, TRUE, 0);
    return col;
}

GtkWidget* build_middle_column() {
    GtkWidget* col = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_valign(col, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(col), button("TB_BTN_ADD", "Add ->", G_CALLBACK(CBONTBADDCLICKED)), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(col), button("TB_BTN_REMOVE", "<- Remove", G_CALLBACK(CBONTBREMOVECLICKED)), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(col), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 4);
    gtk_box_pack_start(GTK_BOX(col), button("COMMON_MOVE_UP", "Move Up", G_CALLBACK(CBONTBMOVEUPCLICKED)), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(col), button("COMMON_MOVE_DOWN", "Move Down", G_CALLBACK(CBONTBMOVEDOWNCLICKED)),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(col), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 4);
    gtk_box_pack_start(GTK_BOX(col),
                       button("SC_BTN_RESET_DEFAULTS", "Reset Defaults", G_CALLBACK(CBONTBRESETDEFAULTSCLICKED)),
                       FALSE, FALSE, 0);
    return col;
}

// Selecting a row here drives the details grid below the lists. The signal is connected before the
// grid's entries exist, which is why the sync function checks for them first.
GtkWidget* build_right_column() {
    GtkWidget* col = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_hexpand(col, TRUE);
    gtk_box_pack_start(GTK_BOX(col), FNPREFSLABEL(FNLANGSTR("TB_PREFS_ACTIVE_LBL", "Current Toolbar Items:")), FALSE,
                       FALSE, 0);
    ui().ACTIVESTORE = gtk_list_store_new(3, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_INT);
    ui().ACTIVEVIEW = new_list_view(ui().ACTIVESTORE);
    g_object_unref(ui().ACTIVESTORE);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(ui().ACTIVEVIEW)), "changed",
                     G_CALLBACK(CBONTBACTIVESELCHANGED), nullptr);
    gtk_box_pack_start(GTK_BOX(col), in_scroller(ui().ACTIVEVIEW), TRUE, TRUE, 0);
    return col;
}

GtkWidget* entry_with_placeholder(const char* key, const char* english, GCallback changed) {
    GtkWidget* e = gtk_entry_new();
    gtk_widget_set_hexpand(e, TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(e), 1);  // grows with the dialog; a narrow one still fits
    gtk_entry_set_placeholder_text(GTK_ENTRY(e), FNLANGSTR(key, english).c_str());
    g_signal_connect(e, "changed", changed, nullptr);
    return e;
}

// Builds the editor for the selected item. The icon row uses five cells: label, preview, entry,
// Browse and Clear. The tooltip entry spans the last four of them.
GtkWidget* build_details_grid() {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_grid_attach(GTK_GRID(grid), FNPREFSLABEL(FNLANGSTR("TB_ICON_LBL", "Button Icon (PNG):")), 0, 0, 1, 1);
    ui().ICONPREVIEW = gtk_image_new();
    // The fixed request keeps the row from shifting when the preview is cleared, and leaves room
    // around the 24 unit icon.
    gtk_widget_set_size_request(ui().ICONPREVIEW, 28, 28);
    gtk_grid_attach(GTK_GRID(grid), ui().ICONPREVIEW, 1, 0, 1, 1);
    ui().ICONENTRY = entry_with_placeholder("TB_ICON_PATH_PH", "Default icon (or path to .png, e.g. res/my_icon.png)",
                                            G_CALLBACK(CBONTBICONENTRYCHANGED));
    gtk_grid_attach(GTK_GRID(grid), ui().ICONENTRY, 2, 0, 1, 1);
    ui().BROWSEBUTTON = button("COMMON_BROWSE", "Browse...", G_CALLBACK(CBONTBBROWSEICONCLICKED));
    gtk_grid_attach(GTK_GRID(grid), ui().BROWSEBUTTON, 3, 0, 1, 1);
    ui().CLEARBUTTON = button("SC_BTN_CLEAR", "Clear", G_CALLBACK(CBONTBCLEARICONCLICKED));
    gtk_grid_attach(GTK_GRID(grid), ui().CLEARBUTTON, 4, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), FNPREFSLABEL(FNLANGSTR("TB_TOOLTIP_LBL", "Tooltip:")), 0, 1, 1, 1);
    ui().TOOLTIPENTRY = entry_with_placeholder("TB_TOOLTIP_PH", "Optional custom tooltip text",
                                               G_CALLBACK(CBONTBTOOLTIPENTRYCHANGED));
    gtk_grid_attach(GTK_GRID(grid), ui().TOOLTIPENTRY, 1, 1, 4, 1);
    return grid;
}

// Every edit marks the working copy customised and shows the list again with the given item selected.
void after_edit(intptr_t select_index) {
    ui().CUSTOMIZED = true;
    SUBTBPOPULATEACTIVESTORE(select_index);
}

// Browse and Clear follow the icon entry, because both work by changing its text.
void set_detail_sensitivity(bool icon, bool tooltip) {
    gtk_widget_set_sensitive(ui().ICONENTRY, icon);
    gtk_widget_set_sensitive(ui().BROWSEBUTTON, icon);
    gtk_widget_set_sensitive(ui().CLEARBUTTON, icon);
    gtk_widget_set_sensitive(ui().TOOLTIPENTRY, tooltip);
}

// Takes over the reference to the pixbuf; null empties the preview.
void show_preview(GdkPixbuf* pb) {
    if (!pb) {
        gtk_image_clear(GTK_IMAGE(ui().ICONPREVIEW));
        return;
    }
    // The pixbuf was loaded at size times scale, and the surface is told that scale so it is drawn
    // at the intended size. At scale 2 a 24 unit icon is loaded at 48 pixels and still takes up 24
    // units.
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pb, (int)FNGETIDEUISCALEFACTOR(), nullptr);
    gtk_image_set_from_surface(GTK_IMAGE(ui().ICONPREVIEW), surface);
    // The image keeps its own reference to the surface, so ours can go.
    cairo_surface_destroy(surface);
    g_object_unref(pb);
}

// Also rejects the -1 that stands for no selection. Slots from COUNT upwards are not items, even
// though the array has room for them.
bool valid_item(intptr_t i) { return i >= 0 && i < ui().COUNT; }

// An entry whose text already stands for the stored value keeps it, so a blank just typed between two
// words is not trimmed away while the user is still typing.
void show_stored(GtkWidget* entry, const std::string& stored) {
    if (FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(entry))) != stored) gtk_entry_set_text(GTK_ENTRY(entry), stored.c_str());
}

}  // namespace

// Fills the working copy from the live settings first, then builds the widgets, then fills the
// lists. The lists look up labels and icons in the catalog, so that has to be built before them.
GtkWidget* FNTOOLBARBUILDPREFERENCESPAGE() {
    SUBTBBUILDACTIONCATALOG();
    // An uncustomised toolbar gets its default items afresh each time the page is built, so the
    // copy below starts from the current defaults rather than a stored list.
    if (!G_TIDE.TBCUSTOMIZED) SUBTBPOPULATEDEFAULTITEMS(G_TIDE.TBITEMS.data(), TOOLBAR_ITEM_CAPACITY, G_TIDE.TBITEMCOUNT);
    // Drops the widget pointers of an earlier dialog. The null members also make the populate and
    // sync functions return early until their widgets exist.
    ui() = TTBPREFSUI{};
    ui().ITEMS = s_items.data();
    ui().CUSTOMIZED = G_TIDE.TBCUSTOMIZED;
    // A stored count outside the array would take the copy loop past its end, so it is limited to
    // the range from 0 to the capacity.
    ui().COUNT = std::clamp<int64_t>(G_TIDE.TBITEMCOUNT, 0, TOOLBAR_ITEM_CAPACITY);
    for (int64_t i = 0; i < ui().COUNT; ++i) s_items[i] = G_TIDE.TBITEMS[i];

    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(page), 10);
    GtkWidget* lists = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(lists), build_left_column(), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(lists), build_middle_column(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lists), build_right_column(), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(page), lists, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(page), build_details_grid(), FALSE, FALSE, 0);

    fill_category_combo();
    // Connected after the combo is filled, because choosing its first row would otherwise already
    // run the handler. The list is filled once, explicitly, on the next line.
    g_signal_connect(ui().CATEGORYCOMBO, "changed", G_CALLBACK(CBONTBAVAILCATCHANGED), nullptr);
    SUBTBPOPULATEAVAILSTORE();
    SUBTBPOPULATEACTIVESTORE(0);
    return page;
}

// Reads the working copy and no widgets. Slots of the live array beyond the new count keep their
// old contents; the count says which ones matter.
void SUBTOOLBARAPPLYPREFERENCESPAGE() {
    if (!ui().ITEMS) return;  // the page was never built
    G_TIDE.TBCUSTOMIZED = ui().CUSTOMIZED;
    G_TIDE.TBITEMCOUNT = (intptr_t)ui().COUNT;
    for (int64_t i = 0; i < ui().COUNT; ++i) G_TIDE.TBITEMS[i] = s_items[i];
    // Comes last so that the rebuild finds the flag, the count and the items all updated.
    if (G_TIDE.TOOLBAR) SUBREBUILDMAINTOOLBAR();
}

intptr_t FNTBGETSELECTEDACTIVEINDEX() { return selected_index(ui().ACTIVEVIEW); }

void SUBTBPOPULATEAVAILSTORE() {
    if (!ui().AVAILSTORE) return;
    std::string filter;
    // Row 0 means all categories and -1 means no row is chosen. Both leave the filter empty, which
    // lets all entries through.
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(ui().CATEGORYCOMBO)) > 0) {
        gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(ui().CATEGORYCOMBO));
        filter = FNASCIIUPPER(FNTRIMWHITE(t ? t : ""));
        g_free(t);
    }
    gtk_list_store_clear(ui().AVAILSTORE);
    for (intptr_t i = 0; i < G_ITBCATALOGCOUNT; ++i) {
        const TTOOLBARCATALOGENTRY& e = G_ATBCATALOG[i];
        if (!filter.empty() && FNASCIIUPPER(e.CATEGORY) != filter) continue;
        // The stored index is the catalog position, not the row number. If a filter leaves entries
        // 7 and 12, the second row carries 12, and Add uses that directly.
        append_row(ui().AVAILSTORE, load_icon(e.ICONFILE, e.ICONNAME, 16), "[" + e.CATEGORY + "] " + e.LABEL, i);
    }
}

// Rebuilds the whole list from the working copy, then selects the given item. A negative index
// asks for no selection, as after removing the last remaining item.
void SUBTBPOPULATEACTIVESTORE(intptr_t select_index) {
    if (!ui().ACTIVESTORE) return;
    s_refilling = true;
    gtk_list_store_clear(ui().ACTIVESTORE);
    for (int64_t i = 0; i < ui().COUNT; ++i) {
        const TTOOLBARITEMCONFIG& item = s_items[i];
        const TTOOLBARCATALOGENTRY* e = catalog_entry(item.ACTIONID);
        // The custom tooltip, if there is one, replaces the catalog label as row text. An action
        // unknown to the catalog shows its raw id.
        std::string text = e ? e->LABEL : item.ACTIONID;
        std::string tip = FNTRIMWHITE(item.TOOLTIP);
        if (!tip.empty()) text = tip;
        append_row(ui().ACTIVESTORE, item_icon(item, 16), text, (intptr_t)i);
    }
    if (select_index >= 0) SUBTBSELECTACTIVEROW(select_index);
    s_refilling = false;
    // The selection handler was muted during the refill, so the details are brought up to date
    // here, once, from the final selection.
    SUBTBSYNCSELECTEDITEMDETAILS();
}

// Finds the row through its index column and scrolls it into view. An index outside the current
// items leaves the selection as it is.
void SUBTBSELECTACTIVEROW(intptr_t index) {
    if (!ui().ACTIVEVIEW || !valid_item(index)) return;
    GtkTreeModel* model = GTK_TREE_MODEL(ui().ACTIVESTORE);
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gint idx = -1;
        gtk_tree_model_get(model, &it, COL_INDEX, &idx, -1);
        if (idx != index) continue;
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(ui().ACTIVEVIEW)), &it);
        GtkTreePath* path = gtk_tree_model_get_path(model, &it);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(ui().ACTIVEVIEW), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
        return;
    }
}

// Shows the selected item in the details grid. Writing to the entries emits "changed", and SYNCING
// tells those handlers that the text comes from the program and must not be stored as a user edit.
void SUBTBSYNCSELECTEDITEMDETAILS() {
    if (!ui().ICONENTRY) return;
    ui().SYNCING = true;
    intptr_t i = FNTBGETSELECTEDACTIVEINDEX();
    if (!valid_item(i)) {
        gtk_entry_set_text(GTK_ENTRY(ui().ICONENTRY), "");
        gtk_entry_set_text(GTK_ENTRY(ui().TOOLTIPENTRY), "");
        set_detail_sensitivity(false, false);
        show_preview(nullptr);
    } else {
        const TTOOLBARITEMCONFIG& item = s_items[i];
        const TTOOLBARCATALOGENTRY* e = catalog_entry(item.ACTIONID);
        // Special catalog entries take no custom icon, and a separator takes no tooltip. An action
        // missing from the catalog keeps its icon controls enabled.
        set_detail_sensitivity(!(e && e->SPECIAL), FNASCIIUPPER(FNTRIMWHITE(item.ACTIONID)) != "SEP");
        show_stored(ui().ICONENTRY, item.ICONFILE);
        show_stored(ui().TOOLTIPENTRY, item.TOOLTIP);
        show_preview(item_icon(item, 24));
    }
    ui().SYNCING = false;
}

void CBONTBAVAILCATCHANGED(GtkComboBox*, gpointer) {
    if (ui().AVAILSTORE) SUBTBPOPULATEAVAILSTORE();
}

void CBONTBAVAILROWACTIVATED(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer) {
    // Null arguments are fine, as the Add handler ignores both and reads the selection.
    CBONTBADDCLICKED(nullptr, nullptr);
}

void CBONTBACTIVESELCHANGED(GtkTreeSelection*, gpointer) {
    if (!s_refilling) SUBTBSYNCSELECTEDITEMDETAILS();
}

// Inserts the chosen action after the selected item, or at the end when none is selected. A full
// list leaves everything unchanged. Choosing a drop-down that is already present selects the
// existing item and does not mark the copy as customised.
void CBONTBADDCLICKED(GtkButton*, gpointer) {
    intptr_t ci = selected_index(ui().AVAILVIEW);
    if (ci < 0 || ci >= G_ITBCATALOGCOUNT || ui().COUNT >= TOOLBAR_ITEM_CAPACITY) return;
    const std::string id = G_ATBCATALOG[ci].ACTIONID;
    const std::string upper = FNASCIIUPPER(id);
    if (is_dropdown_id(upper)) {
        for (int64_t i = 0; i < ui().COUNT; ++i) {
            if (FNASCIIUPPER(FNTRIMWHITE(s_items[i].ACTIONID)) != upper) continue;
            SUBTBSELECTACTIVEROW((intptr_t)i);  // each drop-down appears once
            return;
        }
    }
    intptr_t sel = FNTBGETSELECTEDACTIVEINDEX();
    int64_t at = valid_item(sel) ? sel + 1 : ui().COUNT;
    // Shifts from the back so that no item is overwritten before it has moved. With 5 items and
    // item 1 selected, the new one goes to 2: item 4 moves to 5, then 3 to 4, then 2 to 3.
    for (int64_t i = ui().COUNT; i > at; --i) s_items[i] = std::move(s_items[i - 1]);
    s_items[at] = TTOOLBARITEMCONFIG{id, "", ""};
    ++ui().COUNT;
    after_edit((intptr_t)at);
}

void CBONTBREMOVECLICKED(GtkButton*, gpointer) {
    intptr_t sel = FNTBGETSELECTEDACTIVEINDEX();
    if (!valid_item(sel)) return;
    // Closes the gap from the front, the opposite direction to inserting, for the same reason.
    for (int64_t i = sel; i + 1 < ui().COUNT; ++i) s_items[i] = std::move(s_items[i + 1]);
    --ui().COUNT;
    // Resets the slot that has just fallen out of use, so no leftover of a moved item stays there.
    s_items[ui().COUNT] = TTOOLBARITEMCONFIG{};
    // The item that moved up into the gap becomes selected, or the new last one if the end was
    // removed. Removing item 2 of 3 selects 1 when counted from 0; removing the only item gives
    // -1, no selection.
    after_edit(sel < ui().COUNT ? sel : (intptr_t)ui().COUNT - 1);
}

namespace {
void move_selected(int delta) {
    intptr_t sel = FNTBGETSELECTEDACTIVEINDEX();
    intptr_t other = sel + delta;
    // Both checks are needed: with nothing selected, sel is -1 and moving down would make the
    // other index 0, a valid item.
    if (!valid_item(sel) || !valid_item(other)) return;
    std::swap(s_items[sel], s_items[other]);
    after_edit(other);
}
}  // namespace

void CBONTBMOVEUPCLICKED(GtkButton*, gpointer) { move_selected(-1); }
void CBONTBMOVEDOWNCLICKED(GtkButton*, gpointer) { move_selected(1); }

// Refills the working copy with the default items and clears the customised flag, so it does not
// go through the common edit step. The live toolbar stays as it is until Apply; from then on the
// page again starts from fresh defaults.
void CBONTBRESETDEFAULTSCLICKED(GtkButton*, gpointer) {
    if (!ui().ITEMS) return;
    // A separate variable because the function wants a reference to intptr_t, while COUNT is an
    // int64_t and need not be the same type.
    intptr_t count = 0;
    SUBTBPOPULATEDEFAULTITEMS(s_items.data(), TOOLBAR_ITEM_CAPACITY, count);
    ui().COUNT = count;
    ui().CUSTOMIZED = false;
    SUBTBPOPULATEACTIVESTORE(0);
}

// Runs on each change of the text. The selection is read before the refill, which clears it, and
// handed on so that the same item ends up selected again. The preview is renewed on the way.
void CBONTBICONENTRYCHANGED(GtkEditable* entry, gpointer) {
    intptr_t sel = FNTBGETSELECTEDACTIVEINDEX();
    if (ui().SYNCING || !valid_item(sel)) return;
    s_items[sel].ICONFILE = FNNORMALIZESLASHES(FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(entry))));
    after_edit(sel);
}

void CBONTBTOOLTIPENTRYCHANGED(GtkEditable* entry, gpointer) {
    intptr_t sel = FNTBGETSELECTEDACTIVEINDEX();
    if (ui().SYNCING || !valid_item(sel)) return;
    // Stored trimmed, so a text of blanks counts as no custom tooltip and the row goes back to its
    // catalog label.
    s_items[sel].TOOLTIP = FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(entry)));
    ui().CUSTOMIZED = true;
    SUBTBPOPULATEACTIVESTORE(sel);
}

void CBONTBCLEARICONCLICKED(GtkButton*, gpointer) {
    // Emptying the entry emits "changed", and that handler stores the empty path and refreshes the
    // list.
    if (ui().ICONENTRY) gtk_entry_set_text(GTK_ENTRY(ui().ICONENTRY), "");
}

// With program folder "/opt/ide/", "/opt/ide/res/a.png" becomes "res/a.png". "/opt/ide2/a.png"
// stays whole, because the character after the eight that match is "2" and not a slash. The folder
// itself also stays whole, as nothing would be left of it.
std::string FNTBICONPATHFORSTORE(const std::string& chosen, const std::string& program_dir) {
    std::string path = FNNORMALIZESLASHES(chosen);
    std::string base = FNNORMALIZESLASHES(program_dir);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Exactly one slash ends the base after trimming, so its size is also the offset where the
    // relative part begins.
    base += "/";
    // Folder names compare as the file system does: only an exact prefix is the program folder.
    if (path.size() > base.size() && FNPATHSEQUAL(path.substr(0, base.size() - 1), base.substr(0, base.size() - 1)) &&
        path[base.size() - 1] == '/')
        return path.substr(base.size());
    return path;
}

// Lets the user pick an image for the selected item; with none selected no dialog opens. The
// chooser starts in the program's "res" folder if that exists.
void CBONTBBROWSEICONCLICKED(GtkButton* btn, gpointer) {
    if (!valid_item(FNTBGETSELECTEDACTIVEINDEX())) return;
    GtkWidget* dlg = FNNEWFILTEREDOPENCHOOSER(GTK_WIDGET(btn), FNLANGSTR("TB_DLG_SELECT_ICON", "Select Button Icon (PNG)"),
                                              FNLANGSTR("TB_FILTER_PNG", "PNG Images (*.png)"), {"*.png", "*.PNG"});
    const std::string exe_dir = FNGETEXEDIR();
    const std::string res = FNNORMALIZESLASHES(exe_dir) + "/res";
    // The program's own paths are UTF-8 and are converted to the system's form for file calls. The
    // name returned by the chooser is converted back below before it is stored.
    if (g_file_test(FNDBGUTF8TOOSPATH(res).c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), FNDBGUTF8TOOSPATH(res).c_str());
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
            std::string stored = FNTBICONPATHFORSTORE(FNDBGOSTOUTF8STRING(name), exe_dir);
            g_free(name);
            // Goes through the entry rather than writing the item, so a picked file takes the same
            // route as a typed one: normalised, stored, marked as customised and shown in the
            // preview.
            gtk_entry_set_text(GTK_ENTRY(ui().ICONENTRY), stored.c_str());
        }
    }
    gtk_widget_destroy(dlg);
}
