// The Project page: the project's files by category, or the recent projects, and their context actions.
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdio>

#include "codeintel/fb_intellisense.h"
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/gui_panels.h"
#include "shell/zunvar.h"

using editor_private::nth_page;

// Fills the project tree from G_TIDE, either with the open project's files under three categories
// or with the recent projects, and carries out the actions of its context menus. Each row stores
// its kind, role and path, and activation and right-clicks read these back instead of parsing the
// visible text. A right-click copies the row's path and category role into the two globals here,
// builds the matching menu, and the menu callbacks read the globals when an item is chosen.
// Actions that change the project finish with FNSAVEPROJECTANDREFRESH, which rebuilds all rows, so
// no row iterator may be kept across them.
std::string G_SCTXSELECTEDRELPATH;
// Written only when a category row is right-clicked, and read by CBCTXOPENALLINCATEGORY, whose
// item appears only in that row's menu.
intptr_t G_ECTXSELECTEDCATROLE = 0;

// The result is borrowed from the view, so callers must not unref it. Null means that the view is
// not set up yet or has another kind of model.
static GtkTreeStore* tree_store() {
    if (!G_TIDE.PROJTREEVIEW) return nullptr;
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(G_TIDE.PROJTREEVIEW));
    return m && GTK_IS_TREE_STORE(m) ? GTK_TREE_STORE(m) : nullptr;
}

static std::string category_name(intptr_t role) {
    if (role == PROJITEM_MODULE) return FNLANGSTR("PROJ_TREE_MODULES", "Modules");
    if (role == PROJITEM_INCLUDE) return FNLANGSTR("PROJ_TREE_INCLUDES", "Includes");
    return FNLANGSTR("PROJ_TREE_RESOURCES", "Resources");
}

// Roles other than module and include are shown (and moved) as resources.
static intptr_t shown_role(intptr_t role) {
    return role == PROJITEM_MODULE || role == PROJITEM_INCLUDE ? role : PROJITEM_RESOURCE;
}

// With no main file set nothing counts as main. Both sides are paths as stored in the project, so
// neither is resolved.
static bool is_main_module(const std::string& stored) {
    return !G_TIDE.PROJMAINFILE.empty() && FNPATHSEQUAL(stored, G_TIDE.PROJMAINFILE);
}

// The values are Pango weights: 700 is bold for a file open in either notebook, 400 is normal.
// Tabs are searched by full path, hence the resolving.
static int open_weight(const std::string& stored) {
    return FNISFILECURRENTLYOPENINANYEDITOR(FNRESOLVEPROJECTPATH(stored)) ? 700 : 400;
}

// The tree is rebuilt even when saving fails, because the project in memory has already changed;
// the result tells only about the save.
bool FNSAVEPROJECTANDREFRESH() {
    bool ok = FNPROJECTSAVE("");
    SUBREFRESHPROJECTTREE();
    return ok;
}

// ---------------------------------------------------------------------------
// Building the rows

void SUBINITPROJECTTREE(GtkWidget* tree) {
    if (!tree) return;
    G_TIDE.PROJTREEVIEW = tree;
    GtkTreeView* view = GTK_TREE_VIEW(tree);
    gtk_tree_view_set_headers_visible(view, FALSE);
    // Column types are positional and must follow the PROJCOL_ values: the icon, then text and
    // path as strings, then kind, role and weight as integers.
    GtkTreeStore* store = gtk_tree_store_new(PROJCOL_COUNT, FNGETCAIROSURFACEGTYPE(), G_TYPE_STRING, G_TYPE_STRING,
                                             G_TYPE_INT, G_TYPE_INT, G_TYPE_INT);
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
    // The view took its own reference when the model was set, so dropping this one leaves the view
    // as the store's owner.
    g_object_unref(store);
    gtk_tree_view_append_column(view, FNNEWICONTEXTCOLUMN(PROJCOL_ICON, PROJCOL_TEXT, PROJCOL_WEIGHT));
    g_signal_connect(tree, "row-activated", G_CALLBACK(CBONPROJECTROWACTIVATED), nullptr);
    g_signal_connect(tree, "button-press-event", G_CALLBACK(CBONPROJECTBUTTONPRESS), nullptr);
}

// Appends under parent, or at top level when parent is null. The new position is left in out, so a
// caller can use it as the parent of further rows. The store copies the strings, so temporaries
// may be passed.
static void add_row(GtkTreeStore* store, GtkTreeIter* out, GtkTreeIter* parent, cairo_surface_t* icon,
                    const std::string& text, const std::string& path, int kind, intptr_t role, int weight) {
    gtk_tree_store_append(store, out, parent);
    gtk_tree_store_set(store, out, PROJCOL_ICON, icon, PROJCOL_TEXT, text.c_str(), PROJCOL_PATH, path.c_str(),
                       PROJCOL_KIND, kind, PROJCOL_ROLE, (gint)role, PROJCOL_WEIGHT, weight, -1);
}

static void add_project_rows(GtkTreeStore* store) {
    cairo_surface_t* open_folder = FNLOADNAMEDICONSURFACE("folder-open", 16);
    cairo_surface_t* folder = FNLOADNAMEDICONSURFACE("folder", 16);
    cairo_surface_t* file_icons[] = {FNLOADNAMEDICONSURFACE("text-x-generic", 16),
                                     FNLOADNAMEDICONSURFACE("text-x-script", 16),
                                     FNLOADNAMEDICONSURFACE("text-plain", 16)};
    GtkTreeIter root, cat, row;
    add_row(store, &root, nullptr, open_folder, G_TIDE.PROJNAME, "", PROJROW_ROOT, 0, 700);
    // Counts through the roles, so they must be consecutive, and file_icons is indexed by role -
    // 1, so the module role must be 1 and the resource role at most 3.
    for (intptr_t role = PROJITEM_MODULE; role <= PROJITEM_RESOURCE; ++role) {
        add_row(store, &cat, &root, folder, category_name(role), "", PROJROW_CATEGORY, role, 400);
        // Bounded by both the count and the vector's size, so a count of 5 with 3 stored items
        // reads 3.
        for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT && i < (intptr_t)G_TIDE.PROJITEMS.size(); ++i) {
            const TPROJECTITEM& item = G_TIDE.PROJITEMS[(size_t)i];
            // Compares the shown role, so an item with an unlisted role appears under Resources
            // instead of nowhere.
            if (shown_role(item.ROLE) != role) continue;
            // The main marker goes into the visible text only. The path column keeps the plain
            // stored path, which opening, renaming and the weight update depend on.
            std::string text = is_main_module(item.PATH)
                                   ? FNLANGFMT1("PROJ_TREE_MAIN_FMT", "%1 [Main]", item.PATH)
                                   : item.PATH;
            add_row(store, &row, &cat, file_icons[role - 1], text, item.PATH, PROJROW_FILE, role,
                    open_weight(item.PATH));
        }
    }
}

static void add_recent_rows(GtkTreeStore* store) {
    GtkTreeIter root, row;
    add_row(store, &root, nullptr, FNLOADNAMEDICONSURFACE("folder-open", 16),
            FNLANGSTR("PROJ_TREE_RECENT_ROOT", "Recent Projects"), "", PROJROW_RECENTROOT, 0, 700);
    cairo_surface_t* icon = FNLOADNAMEDICONSURFACE("text-x-script", 16);
    for (intptr_t i = 0; i < G_TIDE.RECENTPROJECTCOUNT && i < RECENT_PROJECTS_CAPACITY; ++i) {
        const std::string& p = G_TIDE.RECENTPROJECTS[(size_t)i];
        // For example "/work/demo/app.prj" is shown as "app.prj  (/work/demo)", which tells
        // projects with equal file names apart.
        std::string text = FNEXTRACTFILENAME(p) + "  (" + FNEXTRACTDIR(p) + ")";
        add_row(store, &row, &root, icon, text, p, PROJROW_RECENT, 0, 400);
    }
    // This placeholder has a kind of its own and an empty path, so activating it does nothing and
    // its menu offers only the clearing item.
    if (G_TIDE.RECENTPROJECTCOUNT <= 0)
        add_row(store, &row, &root, FNLOADNAMEDICONSURFACE("text-x-generic", 16),
                FNLANGSTR("PROJ_TREE_NO_RECENT", "(No recent projects)"), "", PROJROW_NORECENT, 0, 400);
}

void SUBREFRESHPROJECTTREE() {
    GtkTreeStore* store = tree_store();
    if (!store) return;
    // Clearing drops the expanded state along with the rows, which is why everything is expanded
    // again at the end.
    gtk_tree_store_clear(store);
    if (G_TIDE.PROJLOADED)
        add_project_rows(store);
    else
        add_recent_rows(store);
    gtk_tree_view_expand_all(GTK_TREE_VIEW(G_TIDE.PROJTREEVIEW));
}

// Changes only the weights of existing rows, so selection, scroll position and expansion survive,
// unlike after a full refresh. Without a project the tree holds recent projects, whose weights do
// not depend on open tabs.
void SUBUPDATEPROJECTTREEOPENSTATES() {
    GtkTreeStore* store = tree_store();
    if (!store || !G_TIDE.PROJLOADED) return;
    GtkTreeModel* m = GTK_TREE_MODEL(store);
    GtkTreeIter root, cat, row;
    if (!gtk_tree_model_get_iter_first(m, &root)) return;
    // Walks the fixed layout made by add_project_rows: one root, the categories below it, and the
    // files below those.
    for (gboolean c = gtk_tree_model_iter_children(m, &cat, &root); c; c = gtk_tree_model_iter_next(m, &cat)) {
        for (gboolean r = gtk_tree_model_iter_children(m, &row, &cat); r; r = gtk_tree_model_iter_next(m, &row)) {
            gint kind = 0;
            gchar* path = nullptr;
            // The model hands out a fresh copy of the string for each row, so it is freed on every
            // pass, whether or not the row is updated.
            gtk_tree_model_get(m, &row, PROJCOL_KIND, &kind, PROJCOL_PATH, &path, -1);
            if (kind == PROJROW_FILE && path && *path)
                gtk_tree_store_set(store, &row, PROJCOL_WEIGHT, open_weight(path), -1);
            g_free(path);
        }
    }
}

// ---------------------------------------------------------------------------
// Activation and the context menus

void CBONPROJECTROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    GtkTreeModel* m = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    if (!m || !path || !gtk_tree_model_get_iter(m, &it, path)) return;
    gint kind = -1;
    gchar* p = nullptr;
    gtk_tree_model_get(m, &it, PROJCOL_KIND, &kind, PROJCOL_PATH, &p, -1);
    // Copied before anything is opened, since opening a project clears the store and with it the
    // activated row. Rows of other kinds do nothing here.
    std::string stored = p ? p : "";
    g_free(p);
    if (kind == PROJROW_FILE)
        SUBOPENPROJECTFILEINEDITOR(stored, -1, -1);
    else if (kind == PROJROW_RECENT)
        SUBOPENPROJECTBYPATH(stored);
}

// The key selects the translated label and english is the fallback text. A null callback makes an
// item with no action, as needed for one that only opens a submenu.
static GtkWidget* add_item(GtkWidget* menu, const char* key, const char* english, GCallback cb,
                           gpointer data = nullptr) {
    GtkWidget* item = gtk_menu_item_new_with_label(FNLANGSTR(key, english).c_str());
    if (cb) g_signal_connect(item, "activate", cb, data);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

static void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

// kind reaches both callbacks as their user data: the role of the clicked category, or 0 from the
// general project menu.
static void add_file_items(GtkWidget* menu, intptr_t kind) {
    add_item(menu, "EXPL_CTX_NEW_FILE", "New File...", G_CALLBACK(CBCTXNEWFILE), GINT_TO_POINTER(kind));
    add_item(menu, "PROJ_CTX_ADD_FILES", "Add Existing File(s)...", G_CALLBACK(CBCTXADDFILE), GINT_TO_POINTER(kind));
}

static void add_module_items(GtkWidget* menu) {
    add_item(menu, "PROJ_CTX_NEW_MODULE", "New Module...", G_CALLBACK(CBCTXNEWMODULE));
    add_item(menu, "PROJ_CTX_ADD_MODULES", "Add Existing Module(s)...", G_CALLBACK(CBCTXADDMODULE));
}

// Chooses among three menus: one for a category, one for a file with a path, and the general
// project menu for everything else, including the root row and clicks on empty space.
static void build_project_menu(GtkWidget* menu, int kind, intptr_t role, const std::string& path) {
    if (kind == PROJROW_CATEGORY) {
        add_item(menu, "PROJ_CTX_OPEN_ALL_CATEGORY", "Open All in Category", G_CALLBACK(CBCTXOPENALLINCATEGORY));
        add_separator(menu);
        if (role == PROJITEM_MODULE)
            add_module_items(menu);
        else
            add_file_items(menu, role);
        return;
    }
    if (kind == PROJROW_FILE && !path.empty()) {
        // Offered only for a .bas file in the module role that is not the main module already. The
        // role is asked of the project, not taken from the row.
        if (FNPROJECTGETITEMROLE(path) == PROJITEM_MODULE && FNEXTRACTFILEEXT(path) == ".bas" && !is_main_module(path)) {
            add_item(menu, "PROJ_CTX_SET_MAIN", "Set As Main Module", G_CALLBACK(CBCTXSETMAINMODULE));
            add_separator(menu);
        }
        GtkWidget* move = add_item(menu, "PROJ_CTX_MOVE_TO_CAT", "Move to Category", nullptr);
        GtkWidget* sub = gtk_menu_new();
        for (intptr_t r = PROJITEM_MODULE; r <= PROJITEM_RESOURCE; ++r) {
            // Leaves out the category the file is shown in. A file with an unlisted role is shown
            // under Resources, so it is offered Modules and Includes.
            if (r == shown_role(role)) continue;
            GtkWidget* it = gtk_menu_item_new_with_label(category_name(r).c_str());
            // The target role travels as the pointer value itself and is turned back into a number
            // by CBCTXMOVEFILETOCATEGORY.
            g_signal_connect(it, "activate", G_CALLBACK(CBCTXMOVEFILETOCATEGORY), GINT_TO_POINTER(r));
            gtk_menu_shell_append(GTK_MENU_SHELL(sub), it);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(move), sub);
        add_separator(menu);
        add_item(menu, "EXPL_CTX_RENAME", "Rename...", G_CALLBACK(CBCTXRENAMEFILE));
        add_item(menu, "PROJ_CTX_REMOVE_PROJ", "Remove from Project", G_CALLBACK(CBCTXREMOVEFROMPROJECT));
        add_item(menu, "PROJ_CTX_DELETE_DISK", "Delete from Disk", G_CALLBACK(CBCTXDELETEFROMDISK));
        return;
    }
    GtkWidget* all = add_item(menu, "PROJ_CTX_OPEN_ALL_FILES", "Open All Project Files",
                              G_CALLBACK(CBCTXOPENALLPROJECTFILES));
    gtk_widget_set_sensitive(all, G_TIDE.PROJITEMCOUNT > 0);
    add_separator(menu);
    add_module_items(menu);
    add_separator(menu);
    add_file_items(menu, 0);
    add_separator(menu);
    add_item(menu, "PROJ_CTX_PROPERTIES", "Project Properties...", G_CALLBACK(CBCTXPROJPROPS));
}

// Builds the menu without showing it; the button handler passes it on to SUBPOPUPTRANSIENTMENU.
// With no project loaded every row gets the clearing item, and only a recent project's row also
// gets open and remove.
GtkWidget* FNBUILDPROJECTTREECONTEXTMENU(int kind, intptr_t role, const std::string& path) {
    GtkWidget* menu = gtk_menu_new();
    if (G_TIDE.PROJLOADED) {
        build_project_menu(menu, kind, role, path);
        return menu;
    }
    if (kind == PROJROW_RECENT && !path.empty()) {
        add_item(menu, "PROJ_CTX_OPEN_PROJECT", "Open Project", G_CALLBACK(CBCTXRECENTPROJOPEN));
        add_item(menu, "PROJ_CTX_REMOVE_RECENT", "Remove from Recent", G_CALLBACK(CBCTXRECENTPROJREMOVE));
        add_separator(menu);
    }
    GtkWidget* clear = add_item(menu, "MENU_CLEAR_RECENT_PROJECTS", "Clear Recent Projects",
                                G_CALLBACK(CBCTXRECENTPROJCLEARALL));
    gtk_widget_set_sensitive(clear, G_TIDE.RECENTPROJECTCOUNT > 0);
    return menu;
}

gboolean CBONPROJECTBUTTONPRESS(GtkWidget* view, GdkEventButton* event, gpointer) {
    // Returning FALSE leaves other buttons, and the extra events of a double click, to GTK's own
    // selection and activation.
    if (!event || event->type != GDK_BUTTON_PRESS || event->button != 3 || !view) return FALSE;
    GtkTreeView* tv = GTK_TREE_VIEW(view);
    GtkTreePath* tp = nullptr;
    // These defaults stand when the click hits no row: root kind with an empty path, which leads
    // to the general menu.
    gint kind = PROJROW_ROOT, role = 0;
    std::string path;
    if (gtk_tree_view_get_path_at_pos(tv, (gint)event->x, (gint)event->y, &tp, nullptr, nullptr, nullptr) && tp) {
        // Selected by hand, because returning TRUE below keeps the view's own handler from doing
        // it.
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(tv), tp);
        GtkTreeModel* m = gtk_tree_view_get_model(tv);
        GtkTreeIter it;
        if (gtk_tree_model_get_iter(m, &it, tp)) {
            gchar* p = nullptr;
            gtk_tree_model_get(m, &it, PROJCOL_KIND, &kind, PROJCOL_ROLE, &role, PROJCOL_PATH, &p, -1);
            path = p ? p : "";
            g_free(p);
        }
        // The path was allocated by gtk_tree_view_get_path_at_pos and belongs to this function.
        gtk_tree_path_free(tp);
    }
    // Set on every right-click, even to an empty string, so an action cannot pick up the file of
    // an earlier click.
    G_SCTXSELECTEDRELPATH = path;
    if (kind == PROJROW_CATEGORY) G_ECTXSELECTEDCATROLE = role;
    SUBPOPUPTRANSIENTMENU(FNBUILDPROJECTTREECONTEXTMENU(kind, role, path), event, view);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Context actions

// The right-clicked file's stored path, or "" when there is no project or no file.
static std::string selected_file() { return G_TIDE.PROJLOADED ? G_SCTXSELECTEDRELPATH : std::string(); }

bool FNISTEXTFILEFORBATCHOPEN(const std::string& path) { return FNFSLOOKSLIKETEXTFILE(path); }

// Role 0 stands for all files; any other value limits the run to items stored with that role.
// Items that do not look like text are passed over.
void SUBOPENALLPROJECTFILES(intptr_t role) {
    if (!G_TIDE.PROJLOADED || G_TIDE.PROJITEMCOUNT < 1) return;
    // Needs the matching SUBENDBATCHTABOPEN at the end, so no early return may be added in
    // between.
    SUBBEGINBATCHTABOPEN();
    // A copy: opening files never changes the project, but the loop must not depend on that.
    std::vector<TPROJECTITEM> items(G_TIDE.PROJITEMS.begin(),
                                    G_TIDE.PROJITEMS.begin() + std::min<size_t>(G_TIDE.PROJITEMS.size(),
                                                                                (size_t)G_TIDE.PROJITEMCOUNT));
    for (const TPROJECTITEM& it : items)
        if ((role == 0 || it.ROLE == role) && FNISTEXTFILEFORBATCHOPEN(FNRESOLVEPROJECTPATH(it.PATH)))
            SUBOPENPROJECTFILEINEDITOR(it.PATH, -1, -1);
    GtkWidget* nb = G_TIDE.NOTEBOOK;
    intptr_t page = -1;
    // Opening everything ends on the main module's tab if it is open. Otherwise the last page is
    // chosen, so 4 pages give index 3, and an empty notebook gives -1 and no switch.
    if (role == 0 && !G_TIDE.PROJMAINFILE.empty()) page = FNFINDOPENTABBYPATH(FNRESOLVEPROJECTPATH(G_TIDE.PROJMAINFILE));
    if (nb && page < 0) page = gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) - 1;
    if (nb && page >= 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), (gint)page);
    SUBENDBATCHTABOPEN();
}

void CBCTXOPENALLPROJECTFILES(GtkMenuItem*, gpointer) { SUBOPENALLPROJECTFILES(0); }
void CBCTXOPENALLINCATEGORY(GtkMenuItem*, gpointer) { SUBOPENALLPROJECTFILES(G_ECTXSELECTEDCATROLE); }

void CBCTXSETMAINMODULE(GtkMenuItem*, gpointer) {
    std::string p = selected_file();
    if (p.empty()) return;
    G_TIDE.PROJMAINFILE = p;
    // The main file is assigned directly rather than through a project function, so the modified
    // flag is set here before saving.
    G_TIDE.PROJMODIFIED = true;
    FNSAVEPROJECTANDREFRESH();
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_MAIN_SET", "Project main module: %1", p));
}

void CBCTXMOVEFILETOCATEGORY(GtkMenuItem*, gpointer data) {
    std::string p = selected_file();
    intptr_t role = GPOINTER_TO_INT(data);
    // When the project refuses the role change, nothing is saved, rebuilt or logged.
    if (p.empty() || !FNPROJECTCHANGEITEMROLE(p, role)) return;
    FNSAVEPROJECTANDREFRESH();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    SUBLOGOUTPUT(FNLANGFMT2("LOG_PROJ_FILE_MOVED_CAT", "Moved '%1' to category: %2", p, category_name(role)));
}

// Takes the item out of the project only; the file stays on disk and an open tab is not closed
// here.
void CBCTXREMOVEFROMPROJECT(GtkMenuItem*, gpointer) {
    std::string p = selected_file();
    if (p.empty() || !FNPROJECTREMOVEITEM(p)) return;
    FNSAVEPROJECTANDREFRESH();
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_FILE_REMOVED", "File removed from project: %1", p));
}

// The notebook and page of a tab showing full, in the primary notebook first.
static GtkWidget* find_tab_anywhere(const std::string& full) {
    // A notebook that does not exist yields -1 from the search and is skipped.
    for (GtkWidget* nb : {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2}) {
        intptr_t page = FNFINDOPENTABINNOTEBOOKBYPATH(nb, full);
        if (page >= 0) return nth_page(nb, (int)page);
    }
    return nullptr;
}

// Deletes on disk first, so a failure leaves the tabs and the project entry as they were and
// returns false.
bool FNDELETEPROJECTFILEFROMDISK(const std::string& p) {
    std::string full = FNRESOLVEPROJECTPATH(p);
    if (!FNFSREMOVEFILE(full)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_FILE_DELETE_ERR", "Failed to delete file: %1", full));
        return false;
    }
    bool closed = false;
    // The file may be open in both notebooks. Each pass searches afresh, because destroying a tab
    // shifts the page indices.
    while (GtkWidget* page = find_tab_anywhere(full)) {
        SUBDESTROYEDITORTAB(page);
        closed = true;
    }
    // The shared tab state is refreshed once after the loop, and only if a tab was really closed.
    if (closed) {
        SUBUPDATESPLITMENUSTATE();
        SUBUPDATEEDITOREMPTYSTATE();
        SUBREFRESHALLTABHEADERSVISUALS();
    }
    FNPROJECTREMOVEITEM(p);
    FNSAVEPROJECTANDREFRESH();
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_FILE_DELETED_DISK", "File deleted from disk: %1", full));
    return true;
}

void CBCTXDELETEFROMDISK(GtkMenuItem*, gpointer) {
    std::string p = selected_file();
    if (p.empty()) return;
    // The message goes through "%s" so that a percent sign in the file name is not read as a
    // format directive.
    GtkWidget* dlg = gtk_message_dialog_new(G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr,
                                            GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s",
                                            FNLANGFMT1("PROJ_DLG_DELETE_DISK_CONFIRM",
                                                       "Permanently delete '%1' from disk?", p)
                                                .c_str());
    gint answer = gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    // The dialog ran its own main loop, during which the project may have been closed, so that is
    // checked again. Dismissing the dialog counts as no.
    if (answer != GTK_RESPONSE_YES || !G_TIDE.PROJLOADED) return;
    FNDELETEPROJECTFILEFROMDISK(p);
}

// Whether renaming onto target would replace another file (a case-only rename on a folding file system
// names the same file, which is no replacement).
static bool would_replace(const std::string& from, const std::string& target) {
    GStatBuf a, b;
    // Uses lstat, so a symbolic link at the target counts as an existing file even when it points
    // nowhere. If nothing can be found there, nothing would be replaced.
    if (g_lstat(FNUTF8TOOSPATH(target).c_str(), &b) != 0) return false;
    // If the source itself cannot be examined the answer is true, which makes the caller refuse
    // the rename.
    return g_lstat(FNUTF8TOOSPATH(from).c_str(), &a) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino;
}

// Keeps the file in its folder and changes only the name: "src/a.bas" with " b.bas " typed becomes
// "src/b.bas". An empty or unchanged name returns false without a message. The disk is renamed
// first, so the project entry and the tabs change only after that has worked.
bool FNRENAMEPROJECTFILE(const std::string& p, const std::string& typed) {
    std::string name = FNTRIMWHITE(typed);
    std::string old_name = FNEXTRACTFILENAME(p);
    if (name.empty() || name == old_name) return false;
    std::string dir = FNEXTRACTDIR(p);
    std::string rel = dir.empty() ? name : dir + "/" + name;
    std::string from = FNRESOLVEPROJECTPATH(p), to = FNRESOLVEPROJECTPATH(rel);
    // The order matters: the rename is attempted only once the check has found that no other file
    // would be overwritten.
    if (would_replace(from, to) || !FNFSRENAME(from, to)) {
        SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_RENAME_DISK_ERR", "Error renaming file on disk."));
        return false;
    }
    FNPROJECTRENAMEITEM(p, rel);
    while (GtkWidget* page = find_tab_anywhere(from)) {
        TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
        tab->FILEPATH = to;
        tab->DISPLAYNAME = name;
        SUBUPDATETABTITLEDISPLAY(page, tab);
    }
    SUBUPDATEMAINWINDOWTITLE();
    FNSAVEPROJECTANDREFRESH();
    SUBLOGOUTPUT(FNLANGFMT2("LOG_PROJ_FILE_RENAMED", "File renamed: %1 -> %2", p, rel));
    return true;
}

void CBCTXRENAMEFILE(GtkMenuItem*, gpointer) {
    // Copied before the prompt, so a change of the global while the prompt is open cannot redirect
    // the rename.
    std::string p = selected_file();
    if (p.empty()) return;
    std::string typed;
    bool accepted = FNPROMPTPROJECTTEXT(
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr,
        FNLANGSTR("PROJ_DLG_RENAME_FILE_TITLE", "Rename File"), FNLANGSTR("EXPL_DLG_RENAME_TITLE", "Rename"),
        FNLANGSTR("PROJ_DLG_NEW_FILE_NAME_LBL", "New file name:"), FNEXTRACTFILENAME(p), nullptr, 4, typed);
    // The project may have been closed while the prompt was open, and the stored path would then
    // have no project to be resolved in.
    if (!accepted || !G_TIDE.PROJLOADED) return;
    FNRENAMEPROJECTFILE(p, typed);
}

void CBCTXRECENTPROJOPEN(GtkMenuItem*, gpointer) {
    // Reads the global directly, because selected_file returns an empty string when no project is
    // loaded, which is just when this menu is shown. The copy keeps the path stable while the
    // project opens.
    std::string p = G_SCTXSELECTEDRELPATH;
    if (!p.empty()) SUBOPENPROJECTBYPATH(p);
}

void CBCTXRECENTPROJREMOVE(GtkMenuItem*, gpointer) {
    // Copied for the same reason, so the removal works on its own string and not on the shared
    // global.
    std::string p = G_SCTXSELECTEDRELPATH;
    if (!p.empty()) SUBREMOVERECENTPROJECT(p);
}

void CBCTXRECENTPROJCLEARALL(GtkMenuItem*, gpointer) { SUBCLEARRECENTPROJECTS(); }
