// The Help page of the preferences dialog: a working copy of the help list, applied on request.
#include <gtk/gtk.h>
#include <algorithm>

#include "codeintel/help_manager.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "settings/prefs_dialog.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

// Lets the user edit the list of help files without touching the live one. Building the page
// copies the live list into a working array, and the buttons and a double click then change only
// that array and its count. After each change the tree store is filled again from the array, so
// the rows are a view of it and never the source. A row leads back to its array slot through a
// hidden index column. The live list, the settings file, the keyword index and the menu change
// only when the page is applied.
THELPFILEENTRY G_AWORKINGHELPFILES[HELP_FILE_CAPACITY];
intptr_t G_IWORKINGHELPCOUNT = 0;
GtkListStore* G_PSTOREHELPFILES = nullptr;
GtkWidget* G_PTREEHELPFILES = nullptr;
GtkWidget* G_PBTNHELPEDIT = nullptr;
GtkWidget* G_PBTNHELPREMOVE = nullptr;
GtkWidget* G_PBTNHELPUP = nullptr;
GtkWidget* G_PBTNHELPDOWN = nullptr;

namespace {

// COL_INDEX has no visible column; it holds the entry's slot in the working array. COL_COUNT is
// the number of store columns.
enum { COL_TITLE, COL_PATH, COL_ENC, COL_INDEX, COL_COUNT };

// Handles are cleared with their widgets, so a closed dialog leaves nothing dangling.
void track(GtkWidget*& slot, GtkWidget* w) {
    // The weak pointer keeps the address of the caller's variable, so slot must be a variable that
    // outlives the widget, such as the globals here.
    slot = w;
    g_object_add_weak_pointer(G_OBJECT(w), (gpointer*)&slot);
}

GtkWidget* page_window() {
    GtkWidget* top = G_PTREEHELPFILES ? gtk_widget_get_toplevel(G_PTREEHELPFILES) : nullptr;
    // For a widget not yet placed in a window, GTK returns the topmost container, so the type is
    // tested before it serves as a dialog parent.
    return top && GTK_IS_WINDOW(top) ? top : nullptr;
}

GtkWidget* add_column_button(GtkWidget* box, const char* key, const char* english, GCallback cb) {
    GtkWidget* b = gtk_button_new_with_label(FNLANGSTR(key, english).c_str());
    g_signal_connect(b, "clicked", cb, nullptr);
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    return b;
}

void add_text_column(GtkTreeView* view, const char* key, const char* english, int col, int min_width, bool expand) {
    GtkTreeViewColumn* c = gtk_tree_view_column_new_with_attributes(FNLANGSTR(key, english).c_str(),
                                                                    gtk_cell_renderer_text_new(), "text", col, nullptr);
    gtk_tree_view_column_set_resizable(c, TRUE);
    if (min_width > 0) gtk_tree_view_column_set_min_width(c, min_width);
    gtk_tree_view_column_set_expand(c, expand);
    gtk_tree_view_append_column(view, c);
}

// Does no range check: both callers have made sure that the two slots lie below the count.
void swap_entries(intptr_t a, intptr_t b) { std::swap(G_AWORKINGHELPFILES[a], G_AWORKINGHELPFILES[b]); }

GtkWidget* grid_entry(GtkWidget* grid, int row, const char* key, const char* english, const char* ph_key,
                      const char* ph_english, const std::string& value, int width) {
    GtkWidget* label = gtk_label_new(FNLANGSTR(key, english).c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(e), FNLANGSTR(ph_key, ph_english).c_str());
    gtk_entry_set_text(GTK_ENTRY(e), value.c_str());
    gtk_widget_set_hexpand(e, TRUE);
    // The width is a number of grid columns, not pixels: 2 fills the row, 1 leaves column 2 free
    // for a button.
    gtk_grid_attach(GTK_GRID(grid), e, 1, row, width, 1);
    return e;
}

}  // namespace

std::string FNHELPMACROFORPATH(const std::string& path) {
    std::string prefix = FNNORMALIZESLASHES(FNGETEXEDIR());
    // The closing slash makes the match end at a folder border: with "/opt/ide" as the program's
    // folder, "/opt/ide2/a.chm" is not taken as lying inside it.
    if (prefix.empty() || prefix.back() != '/') prefix += "/";
    // Only ASCII letters are compared without case. "/opt/IDE/help/a.chm" under "/opt/ide" becomes
    // "$A/help/a.chm", while the bare folder itself is not longer than the prefix and stays as it
    // is. The path must already use forward slashes.
    if (path.size() > prefix.size() && g_ascii_strncasecmp(path.c_str(), prefix.c_str(), prefix.size()) == 0)
        return "$A/" + path.substr(prefix.size());
    return path;
}

// Returns the slot stored in the selected row, or -1 when the page is gone or no row is selected.
// Callers must test the result before using it as an index.
intptr_t FNGETSELECTEDWORKINGHELPINDEX() {
    if (!G_PTREEHELPFILES) return -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_PTREEHELPFILES)), &model, &it))
        return -1;
    gint index = -1;
    gtk_tree_model_get(model, &it, COL_INDEX, &index, -1);
    return index;
}

// Rebuilds the rows from the working array, then selects the wanted row and sets the buttons. Call
// it after every change to the array or count, as the stored indexes are only right until then. It
// does nothing once the store is gone.
void SUBREFRESHHELPTREESTORE(intptr_t selected) {
    if (!G_PSTOREHELPFILES) return;
    gtk_list_store_clear(G_PSTOREHELPFILES);
    for (intptr_t i = 0; i < G_IWORKINGHELPCOUNT; ++i) {
        const THELPFILEENTRY& e = G_AWORKINGHELPFILES[i];
        // The cast to gint matters: the values pass through variable arguments, where GTK reads an
        // int for this column.
        gtk_list_store_insert_with_values(G_PSTOREHELPFILES, nullptr, -1, COL_TITLE, e.TITLE.c_str(), COL_PATH,
                                          e.FILEPATH.c_str(), COL_ENC, e.ENCODING.c_str(), COL_INDEX, (gint)i, -1);
    }
    // An empty list must skip this block, since the clamp needs an upper bound that is not below
    // 0.
    if (G_IWORKINGHELPCOUNT > 0 && G_PTREEHELPFILES) {
        // Callers may pass a row that no longer exists: after the last of three entries is
        // removed, 2 comes in with a count of 2 and row 1 is selected.
        intptr_t row = std::clamp<intptr_t>(selected, 0, G_IWORKINGHELPCOUNT - 1);
        GtkTreePath* path = gtk_tree_path_new_from_indices((gint)row, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(G_PTREEHELPFILES), path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }
    // Editing and deleting need one entry, moving needs two. The selected position is not
    // considered here, so the move handlers check the ends themselves.
    bool any = G_IWORKINGHELPCOUNT >= 1, two = G_IWORKINGHELPCOUNT >= 2;
    if (G_PBTNHELPEDIT) gtk_widget_set_sensitive(G_PBTNHELPEDIT, any);
    if (G_PBTNHELPREMOVE) gtk_widget_set_sensitive(G_PBTNHELPREMOVE, any);
    if (G_PBTNHELPUP) gtk_widget_set_sensitive(G_PBTNHELPUP, two);
    if (G_PBTNHELPDOWN) gtk_widget_set_sensitive(G_PBTNHELPDOWN, two);
}

// The user data is the path entry of the entry dialog. The choice is written into that entry only,
// so cancelling the entry dialog still discards it.
void CBONHELPBROWSEFILECLICKED(GtkButton*, gpointer data) {
    GtkWidget* entry = GTK_WIDGET(data);
    GtkWidget* dlg = FNNEWFILTEREDOPENCHOOSER(entry, FNLANGSTR("DLG_HELP_SELECT_CHM", "Select CHM Help File"),
                                              FNLANGSTR("FILTER_CHM_FILES", "Compiled HTML Help (*.chm)"),
                                              {"*.chm", "*.CHM"});

    std::string exe = FNNORMALIZESLASHES(FNGETEXEDIR());
    // A lone "/" is kept, as removing it would leave an empty path.
    if (exe.size() > 1 && exe.back() == '/') exe.pop_back();
    std::string current = FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(entry)));
    std::string resolved = current.empty() ? "" : FNHELPRESOLVEMACROPATH(current);
    // The chooser opens on the file already entered if it exists, else in the folder that path
    // names. Without either, it starts in the last used folder, then "help" under the program's
    // folder, then the program's folder itself.
    if (!resolved.empty() && FNFSFILEEXISTS(resolved)) {
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dlg), FNUTF8TOOSPATH(resolved).c_str());
    } else if (!resolved.empty() && !FNEXTRACTDIR(resolved).empty()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), FNUTF8TOOSPATH(FNEXTRACTDIR(resolved)).c_str());
    } else {
        std::string start = FNFSDIREXISTS(G_TIDE.LASTDIR) ? G_TIDE.LASTDIR
                            : FNFSDIREXISTS(exe + "/help") ? exe + "/help"
                                                           : exe;
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), FNUTF8TOOSPATH(start).c_str());
    }
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
        std::string path = name ? FNNORMALIZESLASHES(FNOSTOUTF8PATH(name)) : "";
        g_free(name);
        if (!path.empty()) {
            std::string dir = FNEXTRACTDIR(path);
            // The folder is remembered from the full path, before the next step may shorten it to
            // the "$A" form.
            if (!dir.empty()) G_TIDE.LASTDIR = dir;
            path = FNHELPMACROFORPATH(path);
            gtk_entry_set_text(GTK_ENTRY(entry), path.c_str());
            auto* title = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(entry), "title_entry"));
            // Only a blank title is filled in, so one the user has typed survives a new choice of
            // file.
            if (title && FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(title))).empty())
                gtk_entry_set_text(GTK_ENTRY(title), FNHELPTITLEFROMFILE(path).c_str());
        }
    }
    gtk_widget_destroy(dlg);
}

// Runs the dialog until it is answered and writes the three strings only on success. OK with a
// blank path closes the dialog and returns false, just like Cancel, with the caller's values
// untouched.
bool FNPROMPTHELPFILEENTRYDIALOG(GtkWidget* parent, const std::string& dialog_title, std::string& title,
                                 std::string& file_path, std::string& encoding) {
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        dialog_title.c_str(), parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(),
        GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_OK", "OK").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
    gtk_window_set_default_size(GTK_WINDOW(dlg), 500, 195);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 10);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), grid, TRUE, TRUE, 0);
    GtkWidget* t = grid_entry(grid, 0, "PREFS_HELP_TITLE_LBL", "Menu Title:", "PREFS_HELP_TITLE_PH",
                              "e.g. FreeBASIC Manual", title, 2);
    GtkWidget* f = grid_entry(grid, 1, "PREFS_HELP_FILE_LBL", "CHM File Path:", "PREFS_HELP_PATH_PH",
                              "Path to .chm file ($A = IDE folder)", file_path, 1);
    // The browse handler receives just the path entry, so the title entry travels with it as
    // attached data under this key.
    g_object_set_data(G_OBJECT(f), "title_entry", t);
    GtkWidget* browse = gtk_button_new_with_label(FNLANGSTR("COMMON_BROWSE", "Browse...").c_str());
    g_signal_connect(browse, "clicked", G_CALLBACK(CBONHELPBROWSEFILECLICKED), f);
    gtk_grid_attach(GTK_GRID(grid), browse, 2, 1, 1, 1);
    GtkWidget* e = grid_entry(grid, 2, "PREFS_HELP_ENC_LBL", "Encoding (Linux):", "PREFS_HELP_ENC_PH",
                              "Optional for Linux CHMVIEW (e.g. cp1251, utf-8)", encoding, 2);
    // Enter in this field answers the dialog like OK, which was made the default response above.
    gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
    gtk_widget_show_all(dlg);
    bool ok = false;
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        // The texts are copied out before the dialog is destroyed, because its entries go with it.
        std::string nt = FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(t)));
        std::string nf = FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(f)));
        std::string ne = FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(e)));
        if (!nf.empty()) {
            title = nt.empty() ? FNHELPTITLEFROMFILE(nf) : nt;
            file_path = nf;
            encoding = ne;
            ok = true;
        }
    }
    gtk_widget_destroy(dlg);
    return ok;
}

void CBONHELPADDCLICKED(GtkButton*, gpointer) {
    // A full list is left alone without a message; a further entry would land past the end of the
    // array.
    if (G_IWORKINGHELPCOUNT >= HELP_FILE_CAPACITY) return;
    std::string t, f, e;
    if (!FNPROMPTHELPFILEENTRYDIALOG(page_window(), FNLANGSTR("DLG_HELP_ADD_TITLE", "Add Help File (.chm)"), t, f, e))
        return;
    G_AWORKINGHELPFILES[G_IWORKINGHELPCOUNT] = THELPFILEENTRY{t, f, e};
    // The old count is passed as the row while the count itself has already grown when the refresh
    // runs: with two entries, the third is drawn and row 2 is selected.
    SUBREFRESHHELPTREESTORE(G_IWORKINGHELPCOUNT++);
}

void CBONHELPEDITCLICKED(GtkButton*, gpointer) {
    intptr_t i = FNGETSELECTEDWORKINGHELPINDEX();
    if (i < 0 || i >= G_IWORKINGHELPCOUNT) return;
    THELPFILEENTRY& entry = G_AWORKINGHELPFILES[i];
    // The dialog works on copies, so a cancelled edit leaves the entry as it was.
    std::string t = entry.TITLE, f = entry.FILEPATH, e = entry.ENCODING;
    if (!FNPROMPTHELPFILEENTRYDIALOG(page_window(), FNLANGSTR("DLG_HELP_EDIT_TITLE", "Edit Help File (.chm)"), t, f, e))
        return;
    // The dialog ran the main loop: the entry is taken again by its index.
    if (i >= G_IWORKINGHELPCOUNT) return;
    G_AWORKINGHELPFILES[i] = THELPFILEENTRY{t, f, e};
    SUBREFRESHHELPTREESTORE(i);
}

// The activated row is found through the selection, so the handler's own arguments are not needed.
void CBONHELPROWACTIVATED(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer) { CBONHELPEDITCLICKED(nullptr, nullptr); }

void CBONHELPREMOVECLICKED(GtkButton*, gpointer) {
    intptr_t i = FNGETSELECTEDWORKINGHELPINDEX();
    if (i < 0 || i >= G_IWORKINGHELPCOUNT) return;
    // Later entries move down one slot to keep the list free of gaps and in order: removing slot 1
    // from A, B, C gives A, C.
    for (intptr_t k = i; k + 1 < G_IWORKINGHELPCOUNT; ++k) G_AWORKINGHELPFILES[k] = G_AWORKINGHELPFILES[k + 1];
    // The freed last slot is blanked, so slots at or past the count hold no old entry.
    G_AWORKINGHELPFILES[--G_IWORKINGHELPCOUNT] = THELPFILEENTRY();
    // The same row number now selects the entry that followed the removed one, or the new last
    // one.
    SUBREFRESHHELPTREESTORE(i);
}

void CBONHELPMOVEUPCLICKED(GtkButton*, gpointer) {
    intptr_t i = FNGETSELECTEDWORKINGHELPINDEX();
    // One test covers both no selection (-1) and the top row (0), which has nothing above it.
    if (i <= 0 || i >= G_IWORKINGHELPCOUNT) return;
    swap_entries(i, i - 1);
    SUBREFRESHHELPTREESTORE(i - 1);
}

void CBONHELPMOVEDOWNCLICKED(GtkButton*, gpointer) {
    intptr_t i = FNGETSELECTEDWORKINGHELPINDEX();
    // The lower bound needs its own test: with -1, i + 1 is 0 and would pass the second one.
    if (i < 0 || i + 1 >= G_IWORKINGHELPCOUNT) return;
    swap_entries(i, i + 1);
    SUBREFRESHHELPTREESTORE(i + 1);
}

GtkWidget* FNHELPBUILDPREFERENCESPAGE() {
    // Each build starts again from the live list, so edits from an earlier dialog that were not
    // applied are dropped.
    for (intptr_t i = 0; i < HELP_FILE_CAPACITY; ++i) G_AWORKINGHELPFILES[i] = G_AHELPFILES[i];
    G_IWORKINGHELPCOUNT = G_IHELPFILECOUNT;
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(page), 10);
    // The hint wraps: an unwrapped line would set the width of the whole dialog.
    GtkWidget* hint = FNPREFSLABEL(
        FNLANGSTR("PREFS_HELP_HINT", "CHM help files are searched in order from top to bottom when pressing F1:"));
    gtk_box_pack_start(GTK_BOX(page), hint, FALSE, FALSE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(page), row, TRUE, TRUE, 0);

    GtkListStore* store = gtk_list_store_new(COL_COUNT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);  // the view holds it
    G_PSTOREHELPFILES = store;
    // The store is not a GtkWidget, so it is registered here instead of through track. The view
    // owns the only reference, and the handle becomes null when the store is freed.
    g_object_add_weak_pointer(G_OBJECT(store), (gpointer*)&G_PSTOREHELPFILES);
    track(G_PTREEHELPFILES, tree);
    add_text_column(GTK_TREE_VIEW(tree), "PREFS_HELP_COL_TITLE", "Title", COL_TITLE, 140, false);
    add_text_column(GTK_TREE_VIEW(tree), "PREFS_HELP_COL_PATH", "CHM Help File", COL_PATH, 0, true);
    add_text_column(GTK_TREE_VIEW(tree), "PREFS_HELP_COL_ENC", "Encoding", COL_ENC, 100, false);
    g_signal_connect(tree, "row-activated", G_CALLBACK(CBONHELPROWACTIVATED), nullptr);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), tree);
    gtk_box_pack_start(GTK_BOX(row), scroll, TRUE, TRUE, 0);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(row), buttons, FALSE, FALSE, 0);
    // The Add button needs no handle, as its sensitivity is not changed by the refresh.
    add_column_button(buttons, "COMMON_ADD_ELLIPSIS", "Add...", G_CALLBACK(CBONHELPADDCLICKED));
    track(G_PBTNHELPEDIT, add_column_button(buttons, "COMMON_EDIT_ELLIPSIS", "Edit...", G_CALLBACK(CBONHELPEDITCLICKED)));
    track(G_PBTNHELPREMOVE, add_column_button(buttons, "COMMON_DELETE", "Delete", G_CALLBACK(CBONHELPREMOVECLICKED)));
    gtk_box_pack_start(GTK_BOX(buttons), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);
    track(G_PBTNHELPUP, add_column_button(buttons, "COMMON_MOVE_UP", "Move Up", G_CALLBACK(CBONHELPMOVEUPCLICKED)));
    track(G_PBTNHELPDOWN, add_column_button(buttons, "COMMON_MOVE_DOWN", "Move Down", G_CALLBACK(CBONHELPMOVEDOWNCLICKED)));
    // The first fill comes last because it uses the store, tree and button handles set above.
    SUBREFRESHHELPTREESTORE(0);
    return page;
}

// Replaces the live list with the working copy. The page must have been built before, since the
// working count starts at 0 and would empty the live list.
void SUBHELPAPPLYPREFERENCESPAGE() {
    // All slots are cleared first, so going from five entries to three leaves slots 3 and 4 blank.
    for (auto& e : G_AHELPFILES) e = THELPFILEENTRY();
    for (intptr_t i = 0; i < G_IWORKINGHELPCOUNT; ++i) G_AHELPFILES[i] = G_AWORKINGHELPFILES[i];
    G_IHELPFILECOUNT = G_IWORKINGHELPCOUNT;
    // The live list and its count must be complete before these three calls, which save it, index
    // its keywords and refresh the menu.
    SUBHELPSAVETOINI();
    SUBHELPREBUILDINDEX();
    SUBHELPREFRESHMENU();
}
