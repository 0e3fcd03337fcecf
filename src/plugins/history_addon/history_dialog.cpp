// The history and recovery window: building, showing, reloading, and the File Backups page.
#include "plugins/history_addon/history_dialog.h"

#include <algorithm>

#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_private.h"
#include "plugins/history_addon/history_run.h"
#include "plugins/history_addon/history_settings.h"
#include "plugins/history_addon/history_store.h"

// The one context of the window, made by the first show and freed by SUBHISTFREEDIALOG. It
// outlives the window: when the widgets are destroyed the fields are reset but this pointer stays,
// so code tests both the pointer and its DIALOG.
THISTDIALOGCTX* G_PHISTCTX = nullptr;

namespace {

// Compare and Restore also need an editor tab to act on, while Open and Delete need just a
// version. With a version selected and TARGETTAB at -1, only the last two are enabled.
void SUBHISTSETBUTTONS(THISTDIALOGCTX* ctx, bool selected) {
    bool target = selected && ctx->TARGETTAB >= 0;
    gtk_widget_set_sensitive(ctx->BTNVERDIFF, target);
    gtk_widget_set_sensitive(ctx->BTNVERRESTORE, target);
    gtk_widget_set_sensitive(ctx->BTNVEROPEN, selected);
    gtk_widget_set_sensitive(ctx->BTNVERDELETE, selected);
}

void set_preview(THISTDIALOGCTX* ctx, const std::string& text) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(ctx->PREVIEWVIEW)), text.c_str(), -1);
}

// Rebuilds the version list of one group from disk. An index outside GROUPS, such as -1, leaves
// the list and preview empty and the buttons disabled. The old POPULATING value is put back at the
// end, so a call made while the flag is already set does not clear it early.
void SUBHISTPOPULATEVERSIONSFORGROUP(THISTDIALOGCTX* ctx, int64_t group) {
    bool was = ctx->POPULATING;
    // While this is set the selection handler does not write KEEPVERSIONNAME. Without it, the row
    // picked here by the program would replace the name the user last chose.
    ctx->POPULATING = true;
    gtk_list_store_clear(ctx->VERSIONSTORE);
    ctx->VERSIONS.clear();
    ctx->SELVERSION = -1;
    set_preview(ctx, "");
    SUBHISTSETBUTTONS(ctx, false);
    if (group >= 0 && group < (int64_t)ctx->GROUPS.size()) {
        ctx->VERSIONS = FNHISTLISTVERSIONS(ctx->GROUPS[(size_t)group].FOLDER);
        int select = 0;
        for (size_t i = 0; i < ctx->VERSIONS.size(); ++i) {
            const TBACKUPFILEENTRY& v = ctx->VERSIONS[i];
            // Column 3 holds the index into VERSIONS. The list view is built with three headings,
            // so this column is not shown, and FNHISTSELECTEDINDEX reads it back.
            gtk_list_store_insert_with_values(ctx->VERSIONSTORE, nullptr, -1, 0, v.TIMETEXT.c_str(), 1,
                                              v.FILENAME.c_str(), 2, v.SIZETEXT.c_str(), 3, (gint)i, -1);
            if (v.FILENAME == ctx->KEEPVERSIONNAME) select = (int)i;
        }
        // Selecting a row fires the selection handler, which loads the preview and enables the
        // buttons, so this must come after VERSIONS and the store are both filled. Row 0 is taken
        // when no file carries the kept name.
        if (!ctx->VERSIONS.empty()) SUBHISTSELECTROW(ctx->VERSIONVIEW, select);
    }
    ctx->POPULATING = was;
}

// Also gives -1 when the combo's index lies beyond GROUPS, so a result of 0 or more can be used as
// an index directly.
int64_t active_group(THISTDIALOGCTX* ctx) {
    int a = gtk_combo_box_get_active(GTK_COMBO_BOX(ctx->GROUPCOMBO));
    return a >= 0 && a < (int)ctx->GROUPS.size() ? a : -1;
}

void CBONHISTGROUPCHANGED(GtkComboBox*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    // Changes are ignored while the combo is being refilled, because its entries and GROUPS do not
    // match until the refill is done.
    if (ctx && ctx->DIALOG && !ctx->FILLINGGROUPS) SUBHISTPOPULATEVERSIONSFORGROUP(ctx, active_group(ctx));
}

// Keeps SELVERSION, the preview and the buttons in step with the selected row. It runs for clicks
// as well as for selections made by SUBHISTPOPULATEVERSIONSFORGROUP.
void CBONHISTVERSIONSELCHANGED(GtkTreeSelection*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    if (!ctx || !ctx->DIALOG) return;
    int64_t i = FNHISTSELECTEDINDEX(ctx->VERSIONVIEW, 3);
    if (i < 0 || i >= (int64_t)ctx->VERSIONS.size()) {
        ctx->SELVERSION = -1;
        set_preview(ctx, "");
        SUBHISTSETBUTTONS(ctx, false);
        return;
    }
    ctx->SELVERSION = i;
    const TBACKUPFILEENTRY& v = ctx->VERSIONS[(size_t)i];
    // Only a selection made outside a refill is remembered. If the user chose "a_2" and then opens
    // a group without that name, row 0 is shown but "a_2" stays kept and is selected again on
    // return.
    if (!ctx->POPULATING) ctx->KEEPVERSIONNAME = v.FILENAME;
    std::string bytes;
    FNPLGREADTEXTFILERAW(v.FULLPATH, bytes);
    set_preview(ctx, FNPLGTEXTTOUTF8(bytes, ""));
    SUBHISTSETBUTTONS(ctx, true);
}

// The pointer leads into VERSIONS and dies with the next refill. Callers copy what they need
// before they ask a question, call the host or reload the list.
const TBACKUPFILEENTRY* selected_version(THISTDIALOGCTX* ctx) {
    if (!ctx || ctx->SELVERSION < 0 || ctx->SELVERSION >= (int64_t)ctx->VERSIONS.size()) return nullptr;
    return &ctx->VERSIONS[(size_t)ctx->SELVERSION];
}

void CBONHISTDIFFCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    const TBACKUPFILEENTRY* v = selected_version(ctx);
    if (!v || !G_PHOST || ctx->TARGETTAB < 0) return;
    std::string path = v->FULLPATH;
    // Tested before the window is hidden, so a refused file leaves the window on screen with its
    // selection.
    if (!FNHISTCANCOMPARE(path)) return;
    // Hiding this way sets HIDDENFORDIFF, which FNHISTTAKEHIDDENFORDIFF reports later. A plain
    // hide would lose that and the kept selections.
    SUBHISTHIDEFORDIFF(ctx);
    G_PHOST->DIFFOPENFILEWITHTAB(path.c_str(), ctx->TARGETTAB);
}

// Puts a stored version into the target tab. Every step that can fail, from the question to
// keeping the current text, comes before SETTEXT, so an early return leaves the editor text as it
// was.
void CBONHISTRESTORETABCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    const TBACKUPFILEENTRY* v = selected_version(ctx);
    if (!v || !G_PHOST || ctx->TARGETTAB < 0) return;
    // A full copy is taken because the question runs a nested main loop, in which the window can
    // be destroyed and VERSIONS emptied.
    TBACKUPFILEENTRY version = *v;
    std::string question = FNPLGLANGFMT1(
        "HIST_RESTORE_TAB_CONFIRM",
        "Replace contents of the active editor tab with backup '%1'?\n(You can undo this action with Ctrl+Z)",
        version.FILENAME);
    // The host is tested a second time because it may have gone while the question was open.
    if (!FNHISTASK(ctx, question, false) || !G_PHOST) return;
    std::string bytes;
    if (!FNPLGREADTEXTFILERAW(version.FULLPATH, bytes)) {
        SUBBACKUPLOG(FNPLGLANGFMT1("LOG_HIST_RESTORE_FAILED", "[AutoBackup] Could not restore: %1", version.FILENAME));
        return;
    }
    std::string text = FNPLGTEXTTOUTF8(bytes, bytes);
    int32_t tab = ctx->TARGETTAB;
    if (FNHISTTABREADONLY(tab)) return;
    std::string current = FNBACKUPFETCHTABTEXT(tab);
    // When the tab already holds the same text there is nothing to keep, so no extra version is
    // written, though the text is still set.
    if (current != text) {
        // The text being replaced becomes a version of its own first: undo alone is not enough.
        TBACKUPJOBITEM item;
        std::string path = FNPLGTONATIVEPATH(FNBACKUPFETCHTABPATH(tab));
        // The item is named by the same function that backup items use, so the kept text lands in
        // that file's own group folder. The title is passed only for a tab without a path.
        SUBBACKUPNAMEITEM(item, path, path.empty() ? FNBACKUPFETCHTABTITLE(tab) : "", tab, FNBACKUPPROJECTDIR());
        // The restored version's name goes in as protected, because adding one more file can start
        // a rotation that might otherwise choose that very version to remove.
        if (!FNBACKUPSTOREREPLACEDTEXT(ctx->ROOTDIR, item, current, G_IMAXFILEVERSIONS, {version.FILENAME}, nullptr)) {
            SUBBACKUPLOG(FNPLGLANGFMT1("LOG_HIST_KEEP_FAILED",
                                       "[AutoBackup] Could not keep the current text; nothing restored: %1",
                                       version.FILENAME));
            return;
        }
    }
    // The begin and end calls form a pair around the change. A return placed between them would
    // leave the mute on.
    G_PHOST->BEGINEXTERNALCHANGEMUTE();
    G_PHOST->SETTEXT(tab, text.c_str());
    G_PHOST->ENDEXTERNALCHANGEMUTE(0);
    SUBBACKUPLOG(FNPLGLANGFMT1("LOG_HIST_RESTORED_TAB", "[AutoBackup] Restored backup into active tab: %1",
                               version.FILENAME));
    // The host calls may have led to the context being freed, so ctx is compared with the global
    // pointer before it is read. The refill makes the version just stored appear in the list.
    if (G_PHISTCTX == ctx && ctx->DIALOG) SUBHISTPOPULATEVERSIONSFORGROUP(ctx, active_group(ctx));
}

// Opens the backup file itself as a document. No target tab is needed, so this works even when
// Compare and Restore are disabled.
void CBONHISTOPENNEWTABCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    const TBACKUPFILEENTRY* v = selected_version(ctx);
    if (!v || !G_PHOST) return;
    std::string path = v->FULLPATH;
    G_PHOST->BEGINEXTERNALCHANGEMUTE();
    G_PHOST->OPENFILE(path.c_str());
    G_PHOST->ENDEXTERNALCHANGEMUTE(0);
}

void CBONHISTDELETEVERCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    const TBACKUPFILEENTRY* v = selected_version(ctx);
    if (!v) return;
    TBACKUPFILEENTRY version = *v;
    if (!FNHISTASK(ctx, FNPLGLANGFMT1("HIST_DELETE_VER_CONFIRM", "Delete backup file '%1' permanently?", version.FILENAME),
                   true))
        return;
    // The result is not looked at. The refill below reads the folder again, so a file that could
    // not be removed simply stays in the list. GROUPS is not rescanned here, so a group that lost
    // its last version stays in the combo until the next full reload.
    FNPLGREMOVEFILE(version.FULLPATH);
    if (ctx->DIALOG) SUBHISTPOPULATEVERSIONSFORGROUP(ctx, active_group(ctx));
}

// Reads everything under ROOTDIR again and then picks the group, version and page to show. The
// KEEP fields must be set or cleared before the call, since they steer those choices.
void SUBHISTRELOADALLFROMROOT(THISTDIALOGCTX* ctx) {
    gtk_label_set_text(GTK_LABEL(ctx->FOLDERLABEL),
                       FNPLGLANGFMT1("HIST_FOLDER_LBL", "Backup folder: %1", ctx->ROOTDIR).c_str());
    // Emptying and filling the combo can emit "changed" while GROUPS still holds the old scan. The
    // flag keeps the handler from acting on such a mismatch.
    ctx->FILLINGGROUPS = true;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(ctx->GROUPCOMBO));
    ctx->GROUPS = FNHISTSCANFILEGROUPS(FNPLGJOINPATH(ctx->ROOTDIR, "files"));
    std::string rel_key, base_key;
    std::string project = G_PHOST ? FNBACKUPPROJECTDIR() : "";
    SUBHISTPREFERREDKEYS(ctx->TARGETPATH, ctx->TARGETTITLE, project, rel_key, base_key);
    if (ctx->GROUPS.empty()) {
        ctx->FILLINGGROUPS = false;
        // With no groups no combo entry can be activated and no signal will follow, so the version
        // list is emptied directly.
        SUBHISTPOPULATEVERSIONSFORGROUP(ctx, -1);
    } else {
        for (const TBACKUPGROUPENTRY& g : ctx->GROUPS)
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ctx->GROUPCOMBO), g.KEY.c_str());
        int64_t choice = FNHISTCHOOSEGROUP(ctx->GROUPS, ctx->KEEPGROUPKEY, rel_key, base_key);
        // Must be dropped before the entry is activated, because it is the "changed" handler that
        // fills the version list.
        ctx->FILLINGGROUPS = false;
        // Emptying the combo left no entry active, so this always emits "changed".
        gtk_combo_box_set_active(GTK_COMBO_BOX(ctx->GROUPCOMBO), (gint)choice);
    }
    SUBHISTLOADPROJECTSNAPSHOTS(ctx);
    int page;
    // A kept page wins. Otherwise snapshots come first when a project is open and the target is
    // inside it or has no path. For a target outside the project, File Backups comes first, and
    // snapshots are shown only if there are no groups.
    if (ctx->KEEPPAGE == 0 || ctx->KEEPPAGE == 1) {
        page = (int)ctx->KEEPPAGE;
    } else if (G_PHOST && !project.empty() && (ctx->TARGETPATH.empty() || !rel_key.empty())) {
        page = ctx->SNAPS.empty() ? 0 : 1;
    } else {
        page = !ctx->GROUPS.empty() ? 0 : !ctx->SNAPS.empty() ? 1 : 0;
    }
    gtk_notebook_set_current_page(GTK_NOTEBOOK(ctx->NOTEBOOK), page);
    // These three serve one reload only. KEEPVERSIONNAME is left alone because later refills of
    // the version list still look for it.
    ctx->KEEPSNAPNAME.clear();
    ctx->KEEPGROUPKEY.clear();
    ctx->KEEPPAGE = -1;
}

void clear_keeps(THISTDIALOGCTX* ctx) {
    ctx->KEEPSNAPNAME.clear();
    ctx->KEEPSNAPFILE.clear();
    ctx->KEEPGROUPKEY.clear();
    ctx->KEEPVERSIONNAME.clear();
    // -1 stands for no wanted page, since 0 and 1 are real page numbers.
    ctx->KEEPPAGE = -1;
}

// Used when the user closes the window. Clearing HIDDENFORDIFF makes FNHISTTAKEHIDDENFORDIFF
// answer false from then on. The widgets stay alive for the next show.
void hide_dialog(THISTDIALOGCTX* ctx) {
    ctx->HIDDENFORDIFF = false;
    clear_keeps(ctx);
    gtk_widget_hide(ctx->DIALOG);
}

void CBONHISTDIALOGRESPONSE(GtkDialog*, gint, gpointer data) {
    if (auto* ctx = static_cast<THISTDIALOGCTX*>(data)) hide_dialog(ctx);
}

gboolean CBONHISTDIALOGDELETEEVENT(GtkWidget*, GdkEvent*, gpointer data) {
    if (auto* ctx = static_cast<THISTDIALOGCTX*>(data)) hide_dialog(ctx);
    // TRUE stops GTK from going on to destroy the window, so the same widgets can be shown again.
    return TRUE;
}

// The main window takes the dialog with it: every widget pointer of the context goes.
void CBONHISTDIALOGDESTROYED(GtkWidget*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    // Resets the fields in place and does not free the context, because a handler waiting in a
    // nested main loop may still hold its address and will test DIALOG when it resumes.
    THISTDIALOGCTX fresh;
    fresh.ROOTDIR = ctx->ROOTDIR;
    *ctx = fresh;
}

void CBONHISTSELECTFOLDERCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    if (!ctx) return;
    std::string folder = FNHISTCHOOSEFOLDER(ctx, FNPLGLANGSTR("HIST_SELECT_FOLDER_TITLE", "Select Backup Folder"),
                                            ctx->ROOTDIR);
    // The folder is empty after a cancel. DIALOG is null if the window was destroyed while the
    // chooser was open.
    if (folder.empty() || !ctx->DIALOG) return;
    ctx->ROOTDIR = folder;
    // Kept names belong to the old folder and could match unrelated entries in the new one.
    clear_keeps(ctx);
    SUBHISTRELOADALLFROMROOT(ctx);
}

GtkWidget* scrolled(GtkWidget* child) {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(sw), child);
    return sw;
}

// Builds the File Backups page and stores in ctx the widgets that the handlers use later. Signals
// are connected last, once every widget they touch exists.
GtkWidget* build_file_page(THISTDIALOGCTX* ctx) {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(page), 8);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(FNPLGLANGSTR("HIST_FILE_LBL", "Backed up file:").c_str()), FALSE,
                       FALSE, 0);
    ctx->GROUPCOMBO = gtk_combo_box_text_new();
    gtk_box_pack_start(GTK_BOX(row), ctx->GROUPCOMBO, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(page), row, FALSE, FALSE, 0);

    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    gtk_paned_set_position(GTK_PANED(paned), 170);
    ctx->VERSIONSTORE = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    // This call gives up the creation reference to the store, so VERSIONSTORE is valid only as
    // long as the view lives.
    GtkWidget* list = FNHISTMAKELISTVIEW(ctx->VERSIONSTORE,
                                         {{FNPLGLANGSTR("HIST_COL_DATE", "Date & Time"), 165},
                                          {FNPLGLANGSTR("HIST_COL_BACKUP_FILE", "Backup File"), 0},
                                          {FNPLGLANGSTR("HIST_COL_SIZE", "Size"), 85}},
                                         1, &ctx->VERSIONVIEW);
    ctx->PREVIEWVIEW = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(ctx->PREVIEWVIEW), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(ctx->PREVIEWVIEW), TRUE);
    gtk_paned_pack1(GTK_PANED(paned), list, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(paned), scrolled(ctx->PREVIEWVIEW), TRUE, TRUE);
    gtk_box_pack_start(GTK_BOX(page), paned, TRUE, TRUE, 0);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    ctx->BTNVERDIFF = FNHISTBUTTON("HIST_BTN_DIFF", "Compare with Current (Diff)", G_CALLBACK(CBONHISTDIFFCLICKED), ctx);
    ctx->BTNVERRESTORE =
        FNHISTBUTTON("HIST_BTN_RESTORE_TAB", "Restore to Active Tab", G_CALLBACK(CBONHISTRESTORETABCLICKED), ctx);
    ctx->BTNVEROPEN = FNHISTBUTTON("HIST_BTN_OPEN_TAB", "Open in New Tab", G_CALLBACK(CBONHISTOPENNEWTABCLICKED), ctx);
    ctx->BTNVERDELETE = FNHISTBUTTON("HIST_BTN_DELETE", "Delete", G_CALLBACK(CBONHISTDELETEVERCLICKED), ctx);
    for (GtkWidget* b : {ctx->BTNVERDIFF, ctx->BTNVERRESTORE, ctx->BTNVEROPEN})
        gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, 0);
    // Packed from the other end, which keeps Delete apart from the harmless buttons.
    gtk_box_pack_end(GTK_BOX(buttons), ctx->BTNVERDELETE, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), buttons, FALSE, FALSE, 0);

    g_signal_connect(ctx->GROUPCOMBO, "changed", G_CALLBACK(CBONHISTGROUPCHANGED), ctx);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(ctx->VERSIONVIEW)), "changed",
                     G_CALLBACK(CBONHISTVERSIONSELCHANGED), ctx);
    return page;
}

// Creates the whole window without showing or filling it. The main window may be null, in which
// case the dialog has no parent and is not destroyed along with one.
void build_window(THISTDIALOGCTX* ctx) {
    GtkWidget* main = G_PHOST ? G_PHOST->GETMAINWINDOW() : nullptr;
    ctx->DIALOG = gtk_dialog_new_with_buttons(FNPLGLANGSTR("HIST_DLG_TITLE", "AutoBackup History & Recovery").c_str(),
                                              main ? GTK_WINDOW(main) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                              FNPLGLANGSTR("COMMON_CLOSE", "Close").c_str(), GTK_RESPONSE_CLOSE,
                                              nullptr);
    gtk_window_set_default_size(GTK_WINDOW(ctx->DIALOG), 780, 520);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(ctx->DIALOG))), box, TRUE, TRUE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    ctx->FOLDERLABEL = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(ctx->FOLDERLABEL), 0);
    gtk_label_set_ellipsize(GTK_LABEL(ctx->FOLDERLABEL), PANGO_ELLIPSIZE_MIDDLE);
    gtk_box_pack_start(GTK_BOX(row), ctx->FOLDERLABEL, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row),
                       FNHISTBUTTON("HIST_BTN_SELECT_FOLDER", "Select Folder...",
                                    G_CALLBACK(CBONHISTSELECTFOLDERCLICKED), ctx),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    ctx->NOTEBOOK = gtk_notebook_new();
    // The order of the two pages matters: the reload and KEEPPAGE refer to File Backups as 0 and
    // to Project Snapshots as 1.
    gtk_notebook_append_page(GTK_NOTEBOOK(ctx->NOTEBOOK), build_file_page(ctx),
                             gtk_label_new(FNPLGLANGSTR("HIST_TAB_FILES", "File Backups").c_str()));
    gtk_notebook_append_page(GTK_NOTEBOOK(ctx->NOTEBOOK), FNHISTBUILDSNAPSHOTPAGE(ctx),
                             gtk_label_new(FNPLGLANGSTR("HIST_TAB_SNAPSHOTS", "Project Snapshots").c_str()));
    gtk_box_pack_start(GTK_BOX(box), ctx->NOTEBOOK, TRUE, TRUE, 0);
    g_signal_connect(ctx->DIALOG, "response", G_CALLBACK(CBONHISTDIALOGRESPONSE), ctx);
    g_signal_connect(ctx->DIALOG, "delete-event", G_CALLBACK(CBONHISTDIALOGDELETEEVENT), ctx);
    g_signal_connect(ctx->DIALOG, "destroy", G_CALLBACK(CBONHISTDIALOGDESTROYED), ctx);
}

}  // namespace

// View column i shows store column i, so store columns beyond the given headings stay hidden. The
// number in each pair is a minimum width, with 0 for none. The caller gets the scrolled wrapper to
// pack and the view itself through view_out.
GtkWidget* FNHISTMAKELISTVIEW(GtkListStore* store, const std::vector<std::pair<std::string, int>>& columns,
                              int expanding, GtkWidget** view_out) {
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view took its own reference, so dropping ours makes it the owner and the store is freed
    // with it.
    g_object_unref(store);
    for (size_t i = 0; i < columns.size(); ++i) {
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
            columns[i].first.c_str(), gtk_cell_renderer_text_new(), "text", (gint)i, nullptr);
        if (columns[i].second > 0) gtk_tree_view_column_set_min_width(col, columns[i].second);
        gtk_tree_view_column_set_resizable(col, TRUE);
        gtk_tree_view_column_set_expand(col, (int)i == expanding);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    }
    *view_out = view;
    return scrolled(view);
}

GtkWidget* FNHISTBUTTON(const char* key, const char* text, GCallback cb, THISTDIALOGCTX* ctx) {
    GtkWidget* b = gtk_button_new_with_label(FNPLGLANGSTR(key, text).c_str());
    g_signal_connect(b, "clicked", cb, ctx);
    return b;
}

// The row must exist in the view's model. Selecting it fires the selection's "changed" handlers
// before this returns, so the data they read has to be ready.
void SUBHISTSELECTROW(GtkWidget* view, int row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), path);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
}

// Returns the number stored in the row's column, not the row's position, or -1 when nothing is
// selected. The column must be of integer type.
int64_t FNHISTSELECTEDINDEX(GtkWidget* view, int column) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model, &it)) return -1;
    gint index = -1;
    gtk_tree_model_get(model, &it, column, &index, -1);
    return index;
}

// Runs a nested main loop until the user answers, so other events are handled meanwhile. Callers
// must not hold pointers into the context's lists across this call.
bool FNHISTASK(THISTDIALOGCTX* ctx, const std::string& text, bool warning) {
    // The text is passed through "%s" so that a percent sign in a file name is not read as a
    // format.
    GtkWidget* q = gtk_message_dialog_new(GTK_WINDOW(ctx->DIALOG), GTK_DIALOG_MODAL,
                                          warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                          "%s", text.c_str());
    bool yes = gtk_dialog_run(GTK_DIALOG(q)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(q);
    // The dialog may have gone while the question ran (the main window closed).
    return yes && ctx->DIALOG;
}

std::string FNHISTCHOOSEFOLDER(THISTDIALOGCTX* ctx, const std::string& title, const std::string& start) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        title.c_str(), GTK_WINDOW(ctx->DIALOG), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        FNPLGLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNPLGLANGSTR("COMMON_OK", "Select").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    // A start folder that no longer exists is skipped and the chooser opens at its own default.
    if (FNPLGISDIR(start)) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
    std::string folder;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            // GTK returns the name in the file system's encoding and hands over ownership, so it
            // is converted before use and freed afterwards.
            folder = FNPLGTONATIVEPATH(FNPLGOSTOUTF8PATH(f));
            g_free(f);
        }
    }
    gtk_widget_destroy(chooser);
    return folder;
}

// Unlike hide_dialog, this leaves selections and kept names alone, so a later show with
// keep_selections can bring them back.
void SUBHISTHIDEFORDIFF(THISTDIALOGCTX* ctx) {
    ctx->HIDDENFORDIFF = true;
    gtk_widget_hide(ctx->DIALOG);
}

std::vector<std::string> FNHISTTABPATHS() {
    std::vector<std::string> out;
    // Every tab adds one entry, even one with an empty path, because FNHISTRESOLVETARGET returns a
    // position in this list as the tab index.
    for (int32_t i = 0, n = G_PHOST ? G_PHOST->GETTABCOUNT() : 0; i < n; ++i) out.push_back(FNBACKUPFETCHTABPATH(i));
    return out;
}

// Fixes the target tab, builds the window if there is none, notes what to keep, and then reloads
// from disk. The target is set here and not updated while the window stays open.
void SUBSHOWAUTOBACKUPHISTORYDIALOG(bool keep_selections) {
    std::string root = FNPLGRESOLVEACTIVEBACKUPROOTDIR();
    if (!G_PHISTCTX) {
        G_PHISTCTX = new THISTDIALOGCTX;
        G_PHISTCTX->ROOTDIR = root;
    } else if (FNPLGLOWER(G_PHISTCTX->ROOTDIR) != FNPLGLOWER(root)) {
        G_PHISTCTX->ROOTDIR = root;
        clear_keeps(G_PHISTCTX);
    }
    THISTDIALOGCTX* ctx = G_PHISTCTX;
    ctx->TARGETTAB = G_PHOST ? G_PHOST->GETACTIVETABINDEX() : -1;
    ctx->TARGETPATH.clear();
    ctx->TARGETTITLE.clear();
    if (ctx->TARGETTAB >= 0) {
        ctx->TARGETPATH = FNPLGTONATIVEPATH(FNBACKUPFETCHTABPATH(ctx->TARGETTAB));
        ctx->TARGETTITLE = FNBACKUPFETCHTABTITLE(ctx->TARGETTAB);
        // One trailing star is dropped so the title can match a group name: "a.bas*" becomes
        // "a.bas".
        if (!ctx->TARGETTITLE.empty() && ctx->TARGETTITLE.back() == '*') ctx->TARGETTITLE.pop_back();
    }
    if (!ctx->DIALOG) {
        ctx->SELVERSION = ctx->SELSNAP = ctx->SELSNAPFILE = -1;
        build_window(ctx);
    }
    // Selections are saved as names, not indexes, because the reload rebuilds the lists and
    // positions can shift. A version in row 2 may be in row 3 after a new backup, and its name
    // still finds it.
    if (keep_selections) {
        int64_t g = active_group(ctx);
        if (ctx->SELSNAP >= 0 && ctx->SELSNAP < (int64_t)ctx->SNAPS.size())
            ctx->KEEPSNAPNAME = ctx->SNAPS[(size_t)ctx->SELSNAP].NAME;
        if (ctx->SELSNAPFILE >= 0 && ctx->SELSNAPFILE < (int64_t)ctx->SNAPFILES.size())
            ctx->KEEPSNAPFILE = ctx->SNAPFILES[(size_t)ctx->SELSNAPFILE].RELPATH;
        if (g >= 0) ctx->KEEPGROUPKEY = ctx->GROUPS[(size_t)g].KEY;
        if (ctx->SELVERSION >= 0 && ctx->SELVERSION < (int64_t)ctx->VERSIONS.size())
            ctx->KEEPVERSIONNAME = ctx->VERSIONS[(size_t)ctx->SELVERSION].FILENAME;
        int page = gtk_notebook_get_current_page(GTK_NOTEBOOK(ctx->NOTEBOOK));
        if (page >= 0) ctx->KEEPPAGE = page;
    } else {
        clear_keeps(ctx);
    }
    ctx->HIDDENFORDIFF = false;
    // Must come before the reload, since a GTK notebook refuses to switch to a page whose child is
    // not visible.
    gtk_widget_show_all(ctx->DIALOG);
    SUBHISTRELOADALLFROMROOT(ctx);
    gtk_window_present(GTK_WINDOW(ctx->DIALOG));
}

bool FNHISTTAKEHIDDENFORDIFF() {
    if (!G_PHISTCTX || !G_PHISTCTX->HIDDENFORDIFF) return false;
    G_PHISTCTX->HIDDENFORDIFF = false;
    return true;
}

// The global pointer is cleared first, so code running during the destruction finds no context.
void SUBHISTFREEDIALOG() {
    if (!G_PHISTCTX) return;
    THISTDIALOGCTX* ctx = G_PHISTCTX;
    G_PHISTCTX = nullptr;
    if (ctx->DIALOG) {
        // Detaches the window's own handlers, so destroying it does not run the reset in
        // CBONHISTDIALOGDESTROYED. Handlers on child widgets still hold ctx, which is why it is
        // deleted only after the widgets are gone.
        g_signal_handlers_disconnect_by_data(ctx->DIALOG, ctx);
        gtk_widget_destroy(ctx->DIALOG);
    }
    delete ctx;
}

bool FNHISTCANCOMPARE(const std::string& path) {
    if (FNPLGISCOMPARABLETEXTFILE(path)) return true;
    SUBBACKUPLOG(FNPLGLANGFMT1("LOG_HIST_NOT_COMPARABLE",
                               "[AutoBackup] Not compared: %1 is not a text file or is larger than 32 MiB.", path));
    return false;
}

// Writes a log line as well as answering, so it should be called only when a restore is really
// about to happen.
bool FNHISTTABREADONLY(int32_t tab) {
    if (!FNPLGTABISREADONLY(tab)) return false;
    SUBBACKUPLOG(FNPLGLANGSTR("LOG_HIST_READ_ONLY", "[AutoBackup] The editor tab is read-only; nothing restored."));
    return true;
}
