// Git plug-in: the sidebar page, the bottom page (history and console) and the status item.
#include <gdk/gdkkeysyms.h>

#include <cstring>

#include "plugins/common/plugin_common.h"
#include "plugins/revision_addon/git_plugin.h"

// Builds the widgets of the sidebar, the bottom page and the status item, turns their signals into
// Git tasks and shows what the tasks bring back. A handler checks the shared state in G_TUI and
// dispatches a task; the result returns through SUBGITAPPLYTASKTOPANEL, which refills the lists in
// G_TUI and the stores the views show. Store rows carry an index into those lists, so a list and
// its store have to change together. Widget handles become null when GTK destroys the widget,
// which is why the update code tests them first.
TGITUISTATE G_TUI;
// Console commands, oldest first. Only the first G_ICMDHISTCOUNT entries are in use.
std::string G_ACMDHISTORY[kGitHistoryMax];
int32_t G_ICMDHISTCOUNT = 0;
// Where Up and Down stand in the history: 0 to count - 1 is the entry shown, count is the empty
// line after the newest one, and -1 is the state before any command was added.
int32_t G_ICMDHISTNAVIDX = -1;

namespace {

// Limits the climb in find_repo_root to the start folder and 31 parents.
constexpr int kRootSearchLevels = 32;

GtkWidget* named(GtkWidget* w, const char* name) {
    gtk_widget_set_name(w, name);
    return w;
}

// The widget handle is forgotten when GTK destroys the widget.
void track(GtkWidget*& field) {
    // The address of the field is kept until the widget is destroyed, so it must be a field that
    // lives that long, such as one of G_TUI, and not a local variable.
    g_signal_connect(field, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { *(GtkWidget**)p = nullptr; }), &field);
}

// A store goes with the view that shows it.
void track_store(GtkWidget* view, GtkListStore*& field) {
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { *(GtkListStore**)p = nullptr; }),
                     &field);
}

// With a null key the text is used as it is, which suits symbols such as "+" that need no
// translation.
GtkWidget* button(const char* key, const char* text, GCallback cb, const char* name) {
    GtkWidget* b = named(gtk_button_new_with_label(key ? FNPLGLANGSTR(key, text).c_str() : text), name);
    g_signal_connect(b, "clicked", cb, nullptr);
    return b;
}

void set_tooltip(GtkWidget* w, const char* key, const char* text) {
    gtk_widget_set_tooltip_text(w, FNPLGLANGSTR(key, text).c_str());
}

GtkWidget* scrolled(GtkWidget* child, bool inset) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    if (inset) gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(sw), child);
    return sw;
}

GtkTreeViewColumn* add_column(GtkWidget* view, const char* title, int store_col, int min_width, bool expand,
                              PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE) {
    GtkCellRenderer* r = gtk_cell_renderer_text_new();
    if (ellipsize != PANGO_ELLIPSIZE_NONE) g_object_set(r, "ellipsize", ellipsize, nullptr);
    GtkTreeViewColumn* c = gtk_tree_view_column_new_with_attributes(title, r, "text", store_col, nullptr);
    if (min_width > 0) gtk_tree_view_column_set_min_width(c, min_width);
    gtk_tree_view_column_set_expand(c, expand);
    // A column without a title, such as the status and symbol columns of the change lists, cannot
    // be resized.
    gtk_tree_view_column_set_resizable(c, title && *title);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
    return c;
}

// A box kept out of the host's show_all: the panel decides which view is visible.
void show_box(GtkWidget* box) {
    if (!box) return;
    // gtk_widget_show_all skips a widget that has this flag, so the flag is lifted for the one
    // call and then set again to keep the host's own show_all away from the box.
    gtk_widget_set_no_show_all(box, FALSE);
    gtk_widget_show_all(box);
    gtk_widget_set_no_show_all(box, TRUE);
}

// Cuts from the first to the last character that is not blank: " \n fix\n" gives "fix". A string
// of blanks only gives an empty one.
std::string trim_ws(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Changes ASCII letters only, so the bytes of UTF-8 characters pass through unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// Does nothing while no repository is shown, so a handler can call it without its own check. The
// task gets the root that was stored by the last applied status.
void dispatch_repo(uint64_t kind, const std::string& a1 = "", const std::string& a2 = "", bool flag = false) {
    if (G_TUI.ISREPO) SUBGITDISPATCHTASK(kind, G_TUI.REPOROOT, a1, a2, flag);
}

// Climbs from the start folder towards the root of the file system and returns the first folder
// that holds a .git entry, or an empty string.
std::string find_repo_root(const std::string& start) {
    std::string dir = start;
    for (int level = 0; level < kRootSearchLevels && !dir.empty(); ++level) {
        // A file named .git counts as much as a folder, because linked worktrees and submodules
        // have a file there.
        if (FNGITPATHEXISTS(FNPLGJOINPATH(dir, ".git"))) return dir;
        std::string parent = FNPLGEXTRACTPARENTDIR(dir);
        // At the top there is no further parent, or the parent is the folder itself; without this
        // test the loop would repeat the same folder up to its limit.
        if (parent.empty() || parent == dir) break;
        dir = parent;
    }
    return "";
}

void clear_store(GtkListStore* store) {
    if (store) gtk_list_store_clear(store);
}

// Writes one row for each item. The staged store has status, path, "−" and the index in column 3;
// the changes store has a second symbol, "↺", and so the index in column 4. The press handlers
// read the index from these columns.
void fill_change_store(GtkListStore* store, const std::vector<TGITCHANGEITEM>& items, bool changes) {
    if (!store) return;
    gtk_list_store_clear(store);
    for (size_t i = 0; i < items.size(); ++i) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        std::string st = FNGITTRIM(items[i].STATUS);
        if (changes)
            gtk_list_store_set(store, &it, 0, st.c_str(), 1, items[i].PATH.c_str(), 2, "+", 3, "↺", 4, (gint)i, -1);
        else
            gtk_list_store_set(store, &it, 0, st.c_str(), 1, items[i].PATH.c_str(), 2, "−", 3, (gint)i, -1);
    }
}

void fill_files_store() {
    if (!G_TUI.FILESSTORE) return;
    gtk_list_store_clear(G_TUI.FILESSTORE);
    for (size_t i = 0; i < G_TUI.COMMITFILES.size(); ++i) {
        GtkTreeIter it;
        gtk_list_store_append(G_TUI.FILESSTORE, &it);
        // The last value is the position in COMMITFILES, which CBONGITLOGFILEROWACTIVATED uses to
        // find the path again.
        gtk_list_store_set(G_TUI.FILESSTORE, &it, 0, G_TUI.COMMITFILES[i].STATUS.c_str(), 1,
                           G_TUI.COMMITFILES[i].PATH.c_str(), 2, (gint)i, -1);
    }
}

void set_label(GtkWidget* label, const char* key, const char* text, size_t count) {
    if (label) gtk_label_set_text(GTK_LABEL(label), FNPLGLANGFMT1(key, text, std::to_string(count)).c_str());
}

// The row under a press: its stored index and the column number, false elsewhere.
bool row_at(GtkWidget* view, GdkEventButton* ev, int index_col, gint& index, int& column) {
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* col = nullptr;
    // Fails for a press on the empty area below the rows. On success the path belongs to this
    // function and has to be freed.
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), (gint)ev->x, (gint)ev->y, &path, &col, nullptr, nullptr))
        return false;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter it;
    bool ok = gtk_tree_model_get_iter(model, &it, path);
    gtk_tree_path_free(path);
    if (!ok) return false;
    // The index comes from the row's data, so the caller still has to check it against its list.
    gtk_tree_model_get(model, &it, index_col, &index, -1);
    column = -1;
    // GTK reports the column as a pointer, so its number is found by comparing with each column in
    // turn; the lookup returns null after the last one and ends the loop.
    for (int i = 0; GtkTreeViewColumn* c = gtk_tree_view_get_column(GTK_TREE_VIEW(view), i); ++i)
        if (c == col) column = i;
    return true;
}

GtkWidget* main_window() { return G_PHOST && G_PHOST->GETMAINWINDOW ? G_PHOST->GETMAINWINDOW() : nullptr; }

// Runs a main loop of its own until the question is answered, so other events are handled
// meanwhile and the lists in G_TUI may change. Callers must copy what they need beforehand.
// Closing the dialog counts as no.
bool confirm(const std::string& text) {
    GtkWidget* main = main_window();
    GtkWidget* d = gtk_message_dialog_new(main ? GTK_WINDOW(main) : nullptr,
                                          (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s", text.c_str());
    bool yes = gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(d);
    return yes;
}

// Creates the repository in the folder of the loaded project or, failing that, of the active file.
// It calls SUBGITDISPATCHTASK directly, because dispatch_repo would drop the request while there
// is no repository.
void CBONGITINITREPOCLICKED(GtkButton*, gpointer) {
    std::string dir = FNPLGTONATIVEPATH(FNGITTRIM(FNGITDETECTCONTEXTBASEDIR()));
    if (dir.empty()) return;
    // If the check box is gone, the flag is set as though it were ticked, which is also its
    // initial state.
    bool flag = !G_TUI.CHKGITIGNORE || gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(G_TUI.CHKGITIGNORE));
    SUBGITDISPATCHTASK(GITTASK_INIT, dir, "", "", flag);
}

void CBONGITBRANCHCHANGED(GtkComboBox* combo, gpointer) {
    // refill_branches changes the active entry from code, and this signal fires for that too;
    // without the flag a mere refresh could start a checkout.
    if (G_TUI.UPDATINGBRANCHES) return;
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    // GTK returns null when no entry is active, which becomes an empty name and is dropped below.
    std::string name = FNGITTRIM(text ? text : "");
    g_free(text);
    // Choosing the branch that is already checked out starts nothing.
    if (!name.empty() && name != G_TUI.BRANCH) dispatch_repo(GITTASK_CHECKOUT, name);
}

// Asks for a name in a modal dialog and dispatches the task only after OK with a name that is not
// blank.
void CBONGITNEWBRANCHCLICKED(GtkButton*, gpointer) {
    if (!G_PHOST || !G_TUI.ISREPO) return;
    GtkWidget* main = main_window();
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNPLGLANGSTR("GIT_NEW_BRANCH_TITLE", "Create New Branch").c_str(), main ? GTK_WINDOW(main) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        FNPLGLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNPLGLANGSTR("COMMON_OK", "Create").c_str(), GTK_RESPONSE_OK, nullptr);
    gtk_widget_set_name(dlg, "git-new-branch-dialog");
    gtk_window_set_default_size(GTK_WINDOW(dlg), 360, -1);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    GtkWidget* label = gtk_label_new(FNPLGLANGSTR("GIT_NEW_BRANCH_PROMPT", "New branch name:").c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    GtkWidget* entry = named(gtk_entry_new(), "git-new-branch-entry");
    // Together with the default response set above, this makes Enter in the entry act as the OK
    // button.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), box, TRUE, TRUE, 0);
    gtk_widget_show_all(dlg);
    std::string name;
    // The text is copied before the dialog is destroyed, since the entry goes with it.
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_OK) name = FNGITTRIM(gtk_entry_get_text(GTK_ENTRY(entry)));
    gtk_widget_destroy(dlg);
    if (!name.empty()) dispatch_repo(GITTASK_NEWBRANCH, name);
}

void CBONGITREFRESHCLICKED(GtkButton*, gpointer) { SUBGITTRIGGERCONTEXTREFRESH(); }
void CBONGITPULLCLICKED(GtkButton*, gpointer) { dispatch_repo(GITTASK_PULL); }
void CBONGITPUSHCLICKED(GtkButton*, gpointer) { dispatch_repo(GITTASK_PUSH); }
void CBONGITUNSTAGEALLCLICKED(GtkButton*, gpointer) {
    // With nothing staged there is nothing to undo, so no task is started.
    if (!G_TUI.STAGED.empty()) dispatch_repo(GITTASK_UNSTAGEALL);
}
void CBONGITSTAGEALLCLICKED(GtkButton*, gpointer) {
    if (!G_TUI.CHANGES.empty()) dispatch_repo(GITTASK_STAGEALL);
}

// Handles a left press in the staged list: the "−" column unstages the file, and a double-click
// elsewhere in the row opens its diff. Returning FALSE lets GTK go on with its normal selection.
gboolean CBONGITSTAGEDBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer) {
    gint index = -1;
    int column = -1;
    if (ev->button != 1 || !G_TUI.ISREPO || !row_at(view, ev, 3, index, column)) return FALSE;
    // Rejects an index that no longer fits the list, so the access below stays in range.
    if (index < 0 || (size_t)index >= G_TUI.STAGED.size()) return FALSE;
    std::string path = G_TUI.STAGED[(size_t)index].PATH;
    if (column == 2) {
        // The second half of a double-click is not a second request.
        if (ev->type == GDK_BUTTON_PRESS) dispatch_repo(GITTASK_UNSTAGE, path);
        return TRUE;
    }
    if (ev->type == GDK_2BUTTON_PRESS) {
        dispatch_repo(GITTASK_DIFFWORKING, path);
        return TRUE;
    }
    return FALSE;
}

// Works like the handler for staged files, but the index is in column 4 and there are two symbol
// columns: "+" in column 2 stages the file, "↺" in column 3 discards its changes.
gboolean CBONGITCHANGESBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer) {
    gint index = -1;
    int column = -1;
    if (ev->button != 1 || !G_TUI.ISREPO || !row_at(view, ev, 4, index, column)) return FALSE;
    if (index < 0 || (size_t)index >= G_TUI.CHANGES.size()) return FALSE;
    // A copy, not a reference: confirm keeps handling events, and a refresh in that time would
    // replace CHANGES and leave a reference dangling.
    TGITCHANGEITEM item = G_TUI.CHANGES[(size_t)index];
    if (column == 2) {
        if (ev->type == GDK_BUTTON_PRESS) dispatch_repo(GITTASK_STAGE, item.PATH);
        return TRUE;
    }
    if (column == 3) {
        // The further events of a double-click are swallowed, so the question is not asked a
        // second time.
        if (ev->type != GDK_BUTTON_PRESS) return TRUE;
        // An untracked file has no committed content to go back to, so the question speaks of
        // deletion. The same flag is passed on with the task.
        std::string q = item.UNTRACKED ? FNPLGLANGFMT1("GIT_DELETE_UNTRACKED_CONFIRM",
                                                       "Delete untracked file '%1' permanently?", item.PATH)
                                       : FNPLGLANGFMT1("GIT_DISCARD_CONFIRM", "Discard all local changes in '%1'?",
                                                       item.PATH);
        // The list may have been refreshed while the question was open: act on the path asked about.
        if (confirm(q)) dispatch_repo(GITTASK_DISCARD, item.PATH, "", item.UNTRACKED);
        return TRUE;
    }
    if (ev->type == GDK_2BUTTON_PRESS) {
        dispatch_repo(GITTASK_DIFFWORKING, item.PATH);
        return TRUE;
    }
    return FALSE;
}

void CBONGITCOMMITCLICKED(GtkButton*, gpointer) { SUBGITDOCOMMIT(false); }
void CBONGITCOMMITPUSHCLICKED(GtkButton*, gpointer) { SUBGITDOCOMMIT(true); }

// Remembers the selected commit and requests its files. They arrive later through
// SUBGITAPPLYTASKTOPANEL, which fills the second list.
void CBONGITLOGSELECTIONCHANGED(GtkTreeSelection* sel, gpointer) {
    // Set by refill_history while it rebuilds the list, so that clearing and selecting rows there
    // neither loses the selection nor starts tasks.
    if (G_TUI.UPDATINGLOG) return;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    gint index = -1;
    // Without a selected row the index stays -1 and the branch below empties the file list.
    if (gtk_tree_selection_get_selected(sel, &model, &it)) gtk_tree_model_get(model, &it, 4, &index, -1);
    if (index < 0 || (size_t)index >= G_TUI.COMMITS.size()) {
        G_TUI.SELCOMMIT = -1;
        clear_store(G_TUI.FILESSTORE);
        return;
    }
    G_TUI.SELCOMMIT = index;
    dispatch_repo(GITTASK_COMMITFILES, G_TUI.COMMITS[(size_t)index].HASH);
}

// Needs two valid positions, the selected commit for its hash and the activated row for its path;
// if either is out of range, nothing is dispatched.
void CBONGITLOGFILEROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    gint index = -1;
    if (!gtk_tree_model_get_iter(model, &it, path)) return;
    gtk_tree_model_get(model, &it, 2, &index, -1);
    if (G_TUI.SELCOMMIT < 0 || (size_t)G_TUI.SELCOMMIT >= G_TUI.COMMITS.size()) return;
    if (index < 0 || (size_t)index >= G_TUI.COMMITFILES.size()) return;
    dispatch_repo(GITTASK_DIFFCOMMITFILE, G_TUI.COMMITS[(size_t)G_TUI.SELCOMMIT].HASH,
                  G_TUI.COMMITFILES[(size_t)index].PATH);
}

void CBONGITCONSOLEENTRYACTIVATE(GtkEntry*, gpointer) { SUBGITRUNCONSOLEINPUT(); }
void CBONGITCONSOLERUNCLICKED(GtkButton*, gpointer) { SUBGITRUNCONSOLEINPUT(); }

// The index must lie between 0 and G_ICMDHISTCOUNT - 1, which both callers ensure. The cursor goes
// to the end so that typing continues the command.
void show_history_entry(int32_t index) {
    G_ICMDHISTNAVIDX = index;
    gtk_entry_set_text(GTK_ENTRY(G_TUI.CONSOLEENTRY), G_ACMDHISTORY[index].c_str());
    gtk_editable_set_position(GTK_EDITABLE(G_TUI.CONSOLEENTRY), -1);
}

// Up and Down walk through the history. With an empty history they are left to GTK; otherwise they
// are consumed even at the oldest entry, so the keys do not move the focus.
gboolean CBONGITCONSOLEKEYPRESS(GtkWidget*, GdkEventKey* ev, gpointer) {
    if (G_ICMDHISTCOUNT == 0) return FALSE;
    if (ev->keyval == GDK_KEY_Up || ev->keyval == GDK_KEY_KP_Up) {
        // With three commands and the position at 3, Up shows entry 2, then 1, then 0, and there
        // it stays.
        if (G_ICMDHISTNAVIDX > 0) show_history_entry(std::min(G_ICMDHISTNAVIDX, G_ICMDHISTCOUNT) - 1);
        return TRUE;
    }
    if (ev->keyval == GDK_KEY_Down || ev->keyval == GDK_KEY_KP_Down) {
        // Moves towards newer commands: with three entries, Down at position 1 shows entry 2, and
        // the next Down takes the other branch.
        if (G_ICMDHISTNAVIDX < G_ICMDHISTCOUNT - 1) {
            show_history_entry(std::max(G_ICMDHISTNAVIDX, -1) + 1);
        } else {
            // Past the newest command the line is emptied, and the position is one beyond the last
            // entry, so the next Up shows the newest one again.
            G_ICMDHISTNAVIDX = G_ICMDHISTCOUNT;
            gtk_entry_set_text(GTK_ENTRY(G_TUI.CONSOLEENTRY), "");
        }
        return TRUE;
    }
    return FALSE;
}

void CBONGITCONSOLECLEARCLICKED(GtkButton*, gpointer) {
    if (G_TUI.CONSOLEVIEW) gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TUI.CONSOLEVIEW)), "", -1);
}

// Brings the sidebar page to the front. The page is looked up at each click, so its place among
// the other tabs may change.
void CBONGITSTATUSBARCLICKED(GtkButton*, gpointer) {
    if (!G_PHOST || !G_PHOST->GETSIDEBARNOTEBOOK || !G_TUI.SIDEBARROOT) return;
    GtkWidget* nb = G_PHOST->GETSIDEBARNOTEBOOK();
    if (!nb || !GTK_IS_NOTEBOOK(nb)) return;
    gint page = gtk_notebook_page_num(GTK_NOTEBOOK(nb), G_TUI.SIDEBARROOT);
    // GTK gives -1 when the widget is not a page of this notebook.
    if (page >= 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), page);
}

// Builds a header with count label and button above a list. The widget parameters are references
// to fields of G_TUI, because track keeps their addresses; the store must exist already. The
// changes flag picks the widget names and adds the fourth column.
GtkWidget* list_part(GtkWidget*& label, const char* label_key, const char* label_text, GtkWidget*& all_button,
                     const char* all_text, const char* tip_key, const char* tip_text, GCallback all_cb,
                     GtkWidget*& view, GtkListStore*& store, bool changes, GCallback press_cb) {
    GtkWidget* part = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    label = named(gtk_label_new(FNPLGLANGFMT1(label_key, label_text, "0").c_str()),
                  changes ? "git-changes-label" : "git-staged-label");
    track(label);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(header), label, TRUE, TRUE, 0);
    all_button = button(nullptr, all_text, all_cb, changes ? "git-stage-all" : "git-unstage-all");
    track(all_button);
    set_tooltip(all_button, tip_key, tip_text);
    gtk_box_pack_start(GTK_BOX(header), all_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(part), header, FALSE, FALSE, 0);
    view = named(gtk_tree_view_new_with_model(GTK_TREE_MODEL(store)), changes ? "git-changes" : "git-staged");
    track(view);
    track_store(view, store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    add_column(view, "", 0, 22, false);
    // Long paths are shortened at the start, so the file name at the end stays visible.
    add_column(view, "", 1, 0, true, PANGO_ELLIPSIZE_START);
    add_column(view, "", 2, 22, false);
    if (changes) add_column(view, "", 3, 22, false);
    g_signal_connect(view, "button-press-event", press_cb, nullptr);
    gtk_box_pack_start(GTK_BOX(part), scrolled(view, true), TRUE, TRUE, 0);
    return part;
}

}  // namespace

void SUBGITLOG(const std::string& text) {
    if (G_PHOST && G_PHOST->LOGMESSAGE) G_PHOST->LOGMESSAGE(text.c_str());
}

// Builds both sidebar views, the one that offers to create a repository and the one for an
// existing repository, and leaves both hidden. A later refresh or task result decides which is
// shown.
void SUBGITBUILDSIDEBARWIDGETS() {
    TGITUISTATE& u = G_TUI;
    u.SIDEBARROOT = named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4), "git-sidebar");
    // Turns the floating reference into one held by the plug-in, so the page survives being taken
    // out of a host container.
    g_object_ref_sink(u.SIDEBARROOT);
    gtk_container_set_border_width(GTK_CONTAINER(u.SIDEBARROOT), 6);

    u.INITBOX = named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8), "git-init-box");
    track(u.INITBOX);
    gtk_container_set_border_width(GTK_CONTAINER(u.INITBOX), 8);
    u.HINTLABEL = named(gtk_label_new(""), "git-hint");
    track(u.HINTLABEL);
    gtk_label_set_line_wrap(GTK_LABEL(u.HINTLABEL), TRUE);
    gtk_widget_set_halign(u.HINTLABEL, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(u.HINTLABEL), 0);
    u.CHKGITIGNORE = named(
        gtk_check_button_new_with_label(FNPLGLANGSTR("GIT_CHK_GITIGNORE", "Create FreeBASIC .gitignore").c_str()),
        "git-gitignore");
    track(u.CHKGITIGNORE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(u.CHKGITIGNORE), TRUE);
    u.BTNINIT = button("GIT_BTN_INIT", "Initialize Git Repository", G_CALLBACK(CBONGITINITREPOCLICKED), "git-init");
    track(u.BTNINIT);
    gtk_box_pack_start(GTK_BOX(u.INITBOX), u.HINTLABEL, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(u.INITBOX), u.CHKGITIGNORE, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(u.INITBOX), u.BTNINIT, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(u.SIDEBARROOT), u.INITBOX, FALSE, FALSE, 0);

    u.REPOBOX = named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6), "git-repo-box");
    track(u.REPOBOX);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    u.CMBBRANCH = named(gtk_combo_box_text_new(), "git-branch");
    track(u.CMBBRANCH);
    g_signal_connect(u.CMBBRANCH, "changed", G_CALLBACK(CBONGITBRANCHCHANGED), nullptr);
    u.BTNNEWBRANCH = button(nullptr, "+", G_CALLBACK(CBONGITNEWBRANCHCLICKED), "git-new-branch");
    track(u.BTNNEWBRANCH);
    set_tooltip(u.BTNNEWBRANCH, "GIT_TIP_NEW_BRANCH", "Create new branch");
    u.BTNREFRESH = button(nullptr, "↻", G_CALLBACK(CBONGITREFRESHCLICKED), "git-refresh");
    track(u.BTNREFRESH);
    set_tooltip(u.BTNREFRESH, "GIT_TIP_REFRESH", "Refresh Git status");
    gtk_box_pack_start(GTK_BOX(row), u.CMBBRANCH, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), u.BTNNEWBRANCH, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), u.BTNREFRESH, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(u.REPOBOX), row, FALSE, FALSE, 0);

    row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    u.BTNPULL = button(nullptr, "↓ Pull", G_CALLBACK(CBONGITPULLCLICKED), "git-pull");
    track(u.BTNPULL);
    u.BTNPUSH = button(nullptr, "↑ Push", G_CALLBACK(CBONGITPUSHCLICKED), "git-push");
    track(u.BTNPUSH);
    gtk_box_pack_start(GTK_BOX(row), u.BTNPULL, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), u.BTNPUSH, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(u.REPOBOX), row, FALSE, FALSE, 0);

    // The index is the last column in both stores. Column numbers and types here have to match
    // fill_change_store and the press handlers.
    u.STAGEDSTORE = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    u.CHANGESSTORE = gtk_list_store_new(5, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    GtkWidget* pane = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    gtk_paned_set_position(GTK_PANED(pane), 130);
    gtk_paned_pack1(GTK_PANED(pane),
                    list_part(u.LBLSTAGED, "GIT_STAGED_HDR", "Staged Changes (%1)", u.BTNUNSTAGEALL, "−",
                              "GIT_TIP_UNSTAGE_ALL", "Unstage all changes", G_CALLBACK(CBONGITUNSTAGEALLCLICKED),
                              u.STAGEDVIEW, u.STAGEDSTORE, false, G_CALLBACK(CBONGITSTAGEDBUTTONPRESS)),
                    TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(pane),
                    list_part(u.LBLCHANGES, "GIT_CHANGES_HDR", "Changes (%1)", u.BTNSTAGEALL, "+",
                              "GIT_TIP_STAGE_ALL", "Stage all changes", G_CALLBACK(CBONGITSTAGEALLCLICKED),
                              u.CHANGESVIEW, u.CHANGESSTORE, true, G_CALLBACK(CBONGITCHANGESBUTTONPRESS)),
                    TRUE, TRUE);
    // Each view took its own reference when it was created. Dropping ours here, after both views
    // exist, leaves the view as the owner, so the store ends with it, as track_store assumes.
    g_object_unref(u.STAGEDSTORE);
    g_object_unref(u.CHANGESSTORE);
    gtk_box_pack_start(GTK_BOX(u.REPOBOX), pane, TRUE, TRUE, 0);

    GtkWidget* msg_label = gtk_label_new(FNPLGLANGSTR("GIT_COMMIT_MSG_LBL", "Commit message:").c_str());
    gtk_widget_set_halign(msg_label, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(u.REPOBOX), msg_label, FALSE, FALSE, 0);
    u.TXTCOMMITMSG = named(gtk_text_view_new(), "git-commit-message");
    track(u.TXTCOMMITMSG);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(u.TXTCOMMITMSG), GTK_WRAP_WORD_CHAR);
    GtkWidget* sw = scrolled(u.TXTCOMMITMSG, true);
    gtk_widget_set_size_request(sw, -1, 64);
    gtk_box_pack_start(GTK_BOX(u.REPOBOX), sw, FALSE, FALSE, 0);

    row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    u.BTNCOMMIT = button("GIT_BTN_COMMIT", "Commit", G_CALLBACK(CBONGITCOMMITCLICKED), "git-commit");
    track(u.BTNCOMMIT);
    u.BTNCOMMITPUSH =
        button("GIT_BTN_COMMIT_PUSH", "Commit & Push", G_CALLBACK(CBONGITCOMMITPUSHCLICKED), "git-commit-push");
    track(u.BTNCOMMITPUSH);
    gtk_box_pack_start(GTK_BOX(row), u.BTNCOMMIT, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), u.BTNCOMMITPUSH, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(u.REPOBOX), row, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(u.SIDEBARROOT), u.REPOBOX, TRUE, TRUE, 0);

    // The order matters: show_all first makes the children visible, then the two boxes are hidden,
    // and only then is the flag set. With the flag set first, show_all would skip both boxes and
    // their content.
    gtk_widget_show_all(u.SIDEBARROOT);
    gtk_widget_hide(u.INITBOX);
    gtk_widget_hide(u.REPOBOX);
    gtk_widget_set_no_show_all(u.INITBOX, TRUE);
    gtk_widget_set_no_show_all(u.REPOBOX, TRUE);
}

// Builds a notebook with two pages: the history, with commits on the left and the files of the
// selected commit on the right, and the console, with its output above the input line.
void SUBGITBUILDBOTTOMWIDGETS() {
    TGITUISTATE& u = G_TUI;
    u.BOTTOMROOT = named(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "git-bottom");
    g_object_ref_sink(u.BOTTOMROOT);
    u.BOTTOMNOTEBOOK = gtk_notebook_new();
    track(u.BOTTOMNOTEBOOK);
    gtk_notebook_set_tab_pos(GTK_NOTEBOOK(u.BOTTOMNOTEBOOK), GTK_POS_TOP);
    gtk_box_pack_start(GTK_BOX(u.BOTTOMROOT), u.BOTTOMNOTEBOOK, TRUE, TRUE, 0);

    GtkWidget* pane = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_set_position(GTK_PANED(pane), 520);
    // Hash, message, author, date and the position in COMMITS, in that order; refill_history
    // writes these columns and the selection handler reads the last one.
    u.LOGSTORE = gtk_list_store_new(5, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    u.LOGVIEW = named(gtk_tree_view_new_with_model(GTK_TREE_MODEL(u.LOGSTORE)), "git-log");
    track(u.LOGVIEW);
    track_store(u.LOGVIEW, u.LOGSTORE);
    // From here on the view holds the only reference, so the store is freed with it.
    g_object_unref(u.LOGSTORE);
    add_column(u.LOGVIEW, FNPLGLANGSTR("GIT_COL_HASH", "Hash").c_str(), 0, 72, false);
    add_column(u.LOGVIEW, FNPLGLANGSTR("GIT_COL_MESSAGE", "Message").c_str(), 1, 0, true, PANGO_ELLIPSIZE_END);
    add_column(u.LOGVIEW, FNPLGLANGSTR("GIT_COL_AUTHOR", "Author").c_str(), 2, 110, false);
    add_column(u.LOGVIEW, FNPLGLANGSTR("GIT_COL_DATE", "Date").c_str(), 3, 90, false);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(u.LOGVIEW)), "changed",
                     G_CALLBACK(CBONGITLOGSELECTIONCHANGED), nullptr);
    // Status, path and the position in COMMITFILES, as written by fill_files_store.
    u.FILESSTORE = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    u.FILESVIEW = named(gtk_tree_view_new_with_model(GTK_TREE_MODEL(u.FILESSTORE)), "git-commit-files");
    track(u.FILESVIEW);
    track_store(u.FILESVIEW, u.FILESSTORE);
    g_object_unref(u.FILESSTORE);
    add_column(u.FILESVIEW, FNPLGLANGSTR("GIT_COL_STATUS", "St").c_str(), 0, 32, false);
    add_column(u.FILESVIEW, FNPLGLANGSTR("GIT_COL_COMMIT_FILE", "Changed File (Double-click for Diff)").c_str(), 1, 0,
               true);
    g_signal_connect(u.FILESVIEW, "row-activated", G_CALLBACK(CBONGITLOGFILEROWACTIVATED), nullptr);
    gtk_paned_pack1(GTK_PANED(pane), scrolled(u.LOGVIEW, false), TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(pane), scrolled(u.FILESVIEW, false), TRUE, TRUE);
    gtk_notebook_append_page(GTK_NOTEBOOK(u.BOTTOMNOTEBOOK), pane,
                             gtk_label_new(FNPLGLANGSTR("GIT_TAB_HISTORY", "History (Log)").c_str()));

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(box), 4);
    u.CONSOLEVIEW = named(gtk_text_view_new(), "git-console");
    track(u.CONSOLEVIEW);
    // Output only; commands are typed into the entry below.
    gtk_text_view_set_editable(GTK_TEXT_VIEW(u.CONSOLEVIEW), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(u.CONSOLEVIEW), TRUE);
    gtk_box_pack_start(GTK_BOX(box), scrolled(u.CONSOLEVIEW, true), TRUE, TRUE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("git >"), FALSE, FALSE, 0);
    u.CONSOLEENTRY = named(gtk_entry_new(), "git-console-entry");
    track(u.CONSOLEENTRY);
    gtk_entry_set_placeholder_text(
        GTK_ENTRY(u.CONSOLEENTRY),
        FNPLGLANGSTR("GIT_CONSOLE_PLACEHOLDER", "Enter git arguments (e.g. status, stash, tag -l, log --oneline)...")
            .c_str());
    // Enter in the entry and the Run button both end in SUBGITRUNCONSOLEINPUT.
    g_signal_connect(u.CONSOLEENTRY, "activate", G_CALLBACK(CBONGITCONSOLEENTRYACTIVATE), nullptr);
    g_signal_connect(u.CONSOLEENTRY, "key-press-event", G_CALLBACK(CBONGITCONSOLEKEYPRESS), nullptr);
    u.BTNCONSOLERUN = button("GIT_BTN_RUN", "Run", G_CALLBACK(CBONGITCONSOLERUNCLICKED), "git-console-run");
    track(u.BTNCONSOLERUN);
    u.BTNCONSOLECLEAR = button("GIT_BTN_CLEAR", "Clear", G_CALLBACK(CBONGITCONSOLECLEARCLICKED), "git-console-clear");
    track(u.BTNCONSOLECLEAR);
    gtk_box_pack_start(GTK_BOX(row), u.CONSOLEENTRY, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), u.BTNCONSOLERUN, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), u.BTNCONSOLECLEAR, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    gtk_notebook_append_page(GTK_NOTEBOOK(u.BOTTOMNOTEBOOK), box,
                             gtk_label_new(FNPLGLANGSTR("GIT_TAB_CONSOLE", "Git Console").c_str()));
    gtk_widget_show_all(u.BOTTOMROOT);
}

// Adds the branch button to the host's status bar, hidden until a repository is known. Anything
// that is not a GTK box is ignored.
void SUBGITBUILDSTATUSITEM(GtkWidget* box) {
    if (!box || !GTK_IS_BOX(box)) return;
    G_TUI.STATUSBUTTON = named(gtk_button_new(), "git-status-item");
    track(G_TUI.STATUSBUTTON);
    gtk_button_set_relief(GTK_BUTTON(G_TUI.STATUSBUTTON), GTK_RELIEF_NONE);
    // The text is only a start value; SUBGITUPDATESTATUSBARINDICATOR replaces it before it shows
    // the button.
    G_TUI.STATUSLABEL = gtk_label_new("⎇ main");
    track(G_TUI.STATUSLABEL);
    gtk_container_add(GTK_CONTAINER(G_TUI.STATUSBUTTON), G_TUI.STATUSLABEL);
    // The label is shown by itself because the button is kept out of show_all, which therefore
    // never reaches its child.
    gtk_widget_show(G_TUI.STATUSLABEL);
    g_signal_connect(G_TUI.STATUSBUTTON, "clicked", G_CALLBACK(CBONGITSTATUSBARCLICKED), nullptr);
    gtk_box_pack_start(GTK_BOX(box), G_TUI.STATUSBUTTON, FALSE, FALSE, 2);
    gtk_widget_set_no_show_all(G_TUI.STATUSBUTTON, TRUE);
    gtk_widget_hide(G_TUI.STATUSBUTTON);
}

// Disables the listed controls while busy is true and enables them again afterwards. Handles that
// are null, because the widget is not built or already destroyed, are skipped.
void SUBGITSETUIBUSYSTATE(bool busy) {
    GtkWidget* ws[] = {G_TUI.BTNINIT,     G_TUI.CMBBRANCH,     G_TUI.BTNNEWBRANCH, G_TUI.BTNREFRESH,
                       G_TUI.BTNPULL,     G_TUI.BTNPUSH,       G_TUI.BTNSTAGEALL,  G_TUI.BTNUNSTAGEALL,
                       G_TUI.BTNCOMMIT,   G_TUI.BTNCOMMITPUSH, G_TUI.BTNCONSOLERUN};
    for (GtkWidget* w : ws)
        if (w) gtk_widget_set_sensitive(w, !busy);
}

// Picks the folder Git should look at: first that of a loaded project, then the one holding the
// file of the active tab. The result is empty when there is neither, for instance with an unsaved
// file only.
std::string FNGITDETECTCONTEXTBASEDIR() {
    if (!G_PHOST) return "";
    if (G_PHOST->ISPROJECTLOADED && G_PHOST->ISPROJECTLOADED() && G_PHOST->GETPROJECTDIR) {
        std::string dir = FNPLGTONATIVEPATH(FNGITTRIM(FNPLGFETCHHOSTTEXT(G_PHOST->GETPROJECTDIR)));
        if (!dir.empty()) return dir;
    }
    if (G_PHOST->GETACTIVETABINDEX && G_PHOST->GETTABFILEPATH) {
        int32_t tab = G_PHOST->GETACTIVETABINDEX();
        char buf[1024];
        // A result of zero or less means there is no path to use, so buf is read only after this
        // test.
        if (tab >= 0 && G_PHOST->GETTABFILEPATH(tab, buf, sizeof buf) > 0) {
            std::string dir = FNPLGEXTRACTPARENTDIR(buf);
            if (!dir.empty()) return dir;
        }
    }
    return "";
}

// Empties the lists but not the stores that show them, so a caller has to clear those as well or
// their rows would point to missing items.
void SUBGITFREEPANELLISTS() {
    G_TUI.STAGED.clear();
    G_TUI.CHANGES.clear();
    G_TUI.COMMITS.clear();
    G_TUI.COMMITFILES.clear();
}

// Looks for a repository around the current folder. If there is one, a refresh task is dispatched
// and the panel stays as it is until the result is applied; if not, the panel is reset at once and
// offers to create one.
void SUBGITTRIGGERCONTEXTREFRESH() {
    if (!G_PHOST || G_BSHUTTINGDOWN) return;
    std::string folder = FNPLGTONATIVEPATH(FNGITTRIM(FNGITDETECTCONTEXTBASEDIR()));
    std::string root = folder.empty() ? "" : find_repo_root(folder);
    if (!root.empty()) {
        SUBGITDISPATCHTASK(GITTASK_REFRESH, root, "", "", false);
        return;
    }
    TGITUISTATE& u = G_TUI;
    // From here dispatch_repo drops all requests, so no handler can act on the previous root.
    u.ISREPO = false;
    u.REPOROOT.clear();
    u.BRANCH.clear();
    u.AHEAD = u.BEHIND = 0;
    // The lists go before the stores: clearing the log store can fire the selection handler, which
    // then finds no commit in range and requests nothing.
    SUBGITFREEPANELLISTS();
    u.SELCOMMIT = -1;
    clear_store(u.STAGEDSTORE);
    clear_store(u.CHANGESSTORE);
    clear_store(u.LOGSTORE);
    clear_store(u.FILESSTORE);
    std::string shown = folder.empty() ? FNPLGLANGSTR("GIT_NO_ACTIVE_FOLDER", "(No active project or saved file)") : folder;
    if (u.HINTLABEL)
        gtk_label_set_text(GTK_LABEL(u.HINTLABEL),
                           FNPLGLANGFMT1("GIT_NO_REPO_HINT", "No Git repository found in:\n%1", shown).c_str());
    // The button needs a folder to work in and must not become active while a task is running.
    if (u.BTNINIT) gtk_widget_set_sensitive(u.BTNINIT, !folder.empty() && !G_BTASKRUNNING);
    if (u.REPOBOX) gtk_widget_hide(u.REPOBOX);
    show_box(u.INITBOX);
    if (u.STATUSBUTTON) gtk_widget_hide(u.STATUSBUTTON);
}

// Composes the status text from the shared state: branch main with changed files, two commits
// ahead and one behind gives "⎇ main * ↑2 ↓1". Zero counts are left out.
void SUBGITUPDATESTATUSBARINDICATOR() {
    if (!G_TUI.STATUSBUTTON || !G_TUI.STATUSLABEL) return;
    std::string text = "⎇ " + G_TUI.BRANCH;
    if (!G_TUI.STAGED.empty() || !G_TUI.CHANGES.empty()) text += " *";
    if (G_TUI.AHEAD > 0) text += " ↑" + std::to_string(G_TUI.AHEAD);
    if (G_TUI.BEHIND > 0) text += " ↓" + std::to_string(G_TUI.BEHIND);
    gtk_label_set_text(GTK_LABEL(G_TUI.STATUSLABEL), text.c_str());
    gtk_widget_show(G_TUI.STATUSBUTTON);
}

namespace {

// Adds the text after the existing output and scrolls to it. Without text or without a console
// view it does nothing.
void append_console(const std::string& text) {
    if (text.empty() || !G_TUI.CONSOLEVIEW) return;
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TUI.CONSOLEVIEW));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_insert(buf, &end, text.data(), (gint)text.size());
    gtk_text_buffer_get_end_iter(buf, &end);
    // The cursor is set to the end because the scroll call below aims at the insert mark, which
    // moves with it.
    gtk_text_buffer_place_cursor(buf, &end);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(G_TUI.CONSOLEVIEW), gtk_text_buffer_get_insert(buf), 0, FALSE, 0, 0);
}

// Rebuilds the combo box and selects the entry equal to G_TUI.BRANCH, so that field must be up to
// date before the call.
void refill_branches(const std::vector<std::string>& branches) {
    if (!G_TUI.CMBBRANCH) return;
    G_TUI.UPDATINGBRANCHES = true;
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(G_TUI.CMBBRANCH);
    gtk_combo_box_text_remove_all(combo);
    // Without a match the first entry is selected, and with an empty list none (-1).
    int active = branches.empty() ? -1 : 0;
    for (size_t i = 0; i < branches.size(); ++i) {
        gtk_combo_box_text_append_text(combo, branches[i].c_str());
        if (branches[i] == G_TUI.BRANCH) active = (int)i;
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    // Cleared only after the selection is set, because set_active also fires the changed signal.
    G_TUI.UPDATINGBRANCHES = false;
}

// Takes over the commits of the task, refills the list and selects the same commit as before if it
// is still there, otherwise the first.
void refill_history(TGITASYNCTASK* t) {
    // The hash is kept instead of the row number, since new commits shift the rows: a commit in
    // row 0 is in row 1 after another was added. It has to be read before COMMITS is replaced.
    std::string remembered;
    if (G_TUI.SELCOMMIT >= 0 && (size_t)G_TUI.SELCOMMIT < G_TUI.COMMITS.size())
        remembered = G_TUI.COMMITS[(size_t)G_TUI.SELCOMMIT].HASH;
    G_TUI.COMMITS = std::move(t->COMMITS);
    // A moved-from vector has no specified content, so it is emptied explicitly.
    t->COMMITS.clear();
    G_TUI.UPDATINGLOG = true;
    if (G_TUI.LOGSTORE) {
        gtk_list_store_clear(G_TUI.LOGSTORE);
        for (size_t i = 0; i < G_TUI.COMMITS.size(); ++i) {
            const TGITCOMMITITEM& c = G_TUI.COMMITS[i];
            GtkTreeIter it;
            gtk_list_store_append(G_TUI.LOGSTORE, &it);
            gtk_list_store_set(G_TUI.LOGSTORE, &it, 0, c.SHORTHASH.c_str(), 1, c.SUBJECT.c_str(), 2, c.AUTHOR.c_str(),
                               3, c.DATE.c_str(), 4, (gint)i, -1);
        }
    }
    // With nothing to select, the flag must still be cleared before leaving, or the selection
    // handler would ignore the user from then on.
    if (G_TUI.COMMITS.empty() || !G_TUI.LOGVIEW) {
        G_TUI.UPDATINGLOG = false;
        G_TUI.SELCOMMIT = -1;
        clear_store(G_TUI.FILESSTORE);
        return;
    }
    // Stays 0, the first row, when the remembered hash is empty or no longer in the list.
    size_t row = 0;
    for (size_t i = 0; i < G_TUI.COMMITS.size(); ++i)
        if (G_TUI.COMMITS[i].HASH == remembered) row = i;
    // The refresh fetched this commit's files already: selecting it starts no second task.
    GtkTreePath* path = gtk_tree_path_new_from_indices((gint)row, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TUI.LOGVIEW)), path);
    gtk_tree_path_free(path);
    G_TUI.UPDATINGLOG = false;
    // Set by hand, because the selection handler returned early while the flag was on.
    G_TUI.SELCOMMIT = (int64_t)row;
}

// Shows a count only when it is positive: "↓ Pull" with 3 becomes "↓ Pull (3)", and with 0 it
// stays as it is.
std::string count_label(const char* text, int32_t n) {
    return n > 0 ? std::string(text) + " (" + std::to_string(n) + ")" : std::string(text);
}

}  // namespace

// Carries the result of a task into the panel. Each part is applied only if the task has it, so a
// task that brings only files leaves status and history alone. The lists are moved out of the
// task, which is left without them.
void SUBGITAPPLYTASKTOPANEL(TGITASYNCTASK* t) {
    TGITUISTATE& u = G_TUI;
    append_console(t->LOG);
    // The message is cleared only after success, so a failed commit leaves the text for another
    // try.
    if ((t->KIND == GITTASK_COMMIT || t->KIND == GITTASK_COMMITPUSH) && t->SUCCESS && u.TXTCOMMITMSG)
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(u.TXTCOMMITMSG)), "", -1);
    if (t->HASSTATUS) {
        u.ISREPO = true;
        // The root comes from the folder the task worked in; later requests by dispatch_repo go
        // there.
        u.REPOROOT = t->WORKDIR;
        u.BRANCH = t->BRANCH;
        u.AHEAD = t->AHEAD;
        u.BEHIND = t->BEHIND;
        if (u.INITBOX) gtk_widget_hide(u.INITBOX);
        show_box(u.REPOBOX);
        // Comes after BRANCH is set, since the function compares the entries with it.
        refill_branches(t->BRANCHES);
        u.STAGED = std::move(t->STAGED);
        u.CHANGES = std::move(t->CHANGES);
        t->STAGED.clear();
        t->CHANGES.clear();
        // The stores are filled from the lists just taken over, so each stored index fits the list
        // in G_TUI.
        fill_change_store(u.STAGEDSTORE, u.STAGED, false);
        fill_change_store(u.CHANGESSTORE, u.CHANGES, true);
        set_label(u.LBLSTAGED, "GIT_STAGED_HDR", "Staged Changes (%1)", u.STAGED.size());
        set_label(u.LBLCHANGES, "GIT_CHANGES_HDR", "Changes (%1)", u.CHANGES.size());
        // A status without a log leaves the shown history and its selection untouched.
        if (t->HASLOG) refill_history(t);
        if (u.BTNPULL) gtk_button_set_label(GTK_BUTTON(u.BTNPULL), count_label("↓ Pull", u.BEHIND).c_str());
        if (u.BTNPUSH) gtk_button_set_label(GTK_BUTTON(u.BTNPUSH), count_label("↑ Push", u.AHEAD).c_str());
        if (u.STATUSBUTTON && u.STATUSLABEL) {
            if (u.ISREPO)
                SUBGITUPDATESTATUSBARINDICATOR();
            else
                gtk_widget_hide(u.STATUSBUTTON);
        }
    }
    if (t->HASFILES) {
        // Replaces the files of the selected commit and rebuilds their rows at once, so the
        // indexes in the store match the new list.
        u.COMMITFILES = std::move(t->FILES);
        t->FILES.clear();
        fill_files_store();
    }
}

// Reads the message and dispatches a commit, followed by a push if asked for. The text stays in
// the view until SUBGITAPPLYTASKTOPANEL sees the success.
void SUBGITDOCOMMIT(bool push) {
    if (!G_TUI.ISREPO || !G_TUI.TXTCOMMITMSG) return;
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TUI.TXTCOMMITMSG));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar* raw = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    std::string msg = trim_ws(raw ? raw : "");
    g_free(raw);
    // A message of blanks only counts as empty; the user gets a hint in the log and the cursor in
    // the message field.
    if (msg.empty()) {
        SUBGITLOG(FNPLGLANGSTR("GIT_LOG_EMPTY_COMMIT_MSG", "[Git] Please enter a commit message first."));
        gtk_widget_grab_focus(G_TUI.TXTCOMMITMSG);
        return;
    }
    dispatch_repo(push ? GITTASK_COMMITPUSH : GITTASK_COMMIT, msg);
}

// Appends a command and puts the browsing position behind it, so the next Up shows this command
// first.
void SUBGITADDHISTORY(const std::string& text) {
    // A command equal to the newest one is not stored again, but the position is still reset.
    // Older duplicates are kept.
    if (G_ICMDHISTCOUNT > 0 && G_ACMDHISTORY[G_ICMDHISTCOUNT - 1] == text) {
        G_ICMDHISTNAVIDX = G_ICMDHISTCOUNT;
        return;
    }
    if (G_ICMDHISTCOUNT == kGitHistoryMax) {
        // When the array is full, every entry moves down by one and the oldest is lost, which
        // frees the last slot for the new command.
        for (int i = 1; i < kGitHistoryMax; ++i) G_ACMDHISTORY[i - 1] = std::move(G_ACMDHISTORY[i]);
        --G_ICMDHISTCOUNT;
    }
    G_ACMDHISTORY[G_ICMDHISTCOUNT++] = text;
    G_ICMDHISTNAVIDX = G_ICMDHISTCOUNT;
}

// Starts the typed command as a console task. Blank input, or no folder to run in, leaves both the
// entry and the history unchanged.
void SUBGITRUNCONSOLEINPUT() {
    if (!G_TUI.CONSOLEENTRY) return;
    std::string text = FNGITTRIM(gtk_entry_get_text(GTK_ENTRY(G_TUI.CONSOLEENTRY)));
    if (text.empty()) return;
    // A leading "git" is optional and its case does not matter: "GIT status" becomes "status". The
    // blank is part of the comparison, so a word that merely begins with those letters is kept.
    if (lower(text.substr(0, 4)) == "git ") text = FNGITTRIM(text.substr(4));
    // Outside a repository the command runs in the project's or file's folder, which makes
    // commands such as init possible there.
    std::string dir = G_TUI.ISREPO ? G_TUI.REPOROOT : FNPLGTONATIVEPATH(FNGITTRIM(FNGITDETECTCONTEXTBASEDIR()));
    if (dir.empty()) return;
    // The history gets the text without the leading "git", just as it is passed to the task.
    SUBGITADDHISTORY(text);
    gtk_entry_set_text(GTK_ENTRY(G_TUI.CONSOLEENTRY), "");
    SUBGITDISPATCHTASK(GITTASK_CONSOLE, dir, text, "", false);
}
