// The Project Snapshots page of the history window.
#include <ctime>

#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_private.h"
#include "plugins/history_addon/history_run.h"
#include "plugins/history_addon/history_settings.h"
#include "plugins/history_addon/history_store.h"

namespace {

void set_file_buttons(THISTDIALOGCTX* ctx, bool on) {
    for (GtkWidget* b : {ctx->BTNSNAPFILEDIFF, ctx->BTNSNAPFILERESTORE, ctx->BTNSNAPFILEOPEN})
        gtk_widget_set_sensitive(b, on);
}

// Refills the lower list for the snapshot at index snap; -1 just empties it. POPULATING is raised
// so that the selection signals fired here do not overwrite KEEPSNAPFILE. The earlier value is put
// back instead of false because SUBHISTLOADPROJECTSNAPSHOTS calls this with the flag already
// raised.
void SUBHISTPOPULATESNAPFILESLIST(THISTDIALOGCTX* ctx, int64_t snap) {
    bool was = ctx->POPULATING;
    ctx->POPULATING = true;
    gtk_list_store_clear(ctx->SNAPFILESTORE);
    ctx->SNAPFILES.clear();
    ctx->SELSNAPFILE = -1;
    set_file_buttons(ctx, false);
    if (snap >= 0 && snap < (int64_t)ctx->SNAPS.size()) {
        ctx->SNAPFILES = FNHISTLISTSNAPFILES(ctx->SNAPS[(size_t)snap].FULLPATH);
        int select = 0;
        for (size_t i = 0; i < ctx->SNAPFILES.size(); ++i) {
            const TBACKUPSNAPFILEENTRY& f = ctx->SNAPFILES[i];
            // The last column carries the index into SNAPFILES, which CBONHISTSNAPFILESELCHANGED
            // reads back.
            gtk_list_store_insert_with_values(ctx->SNAPFILESTORE, nullptr, -1, 0, f.RELPATH.c_str(), 1,
                                              f.SIZETEXT.c_str(), 2, (gint)i, -1);
            // Finds the remembered file again in another snapshot, ignoring ASCII case:
            // "Src/Main.txt" matches "src/main.txt". Without a match row 0 is selected.
            if (g_ascii_strcasecmp(f.RELPATH.c_str(), ctx->KEEPSNAPFILE.c_str()) == 0) select = (int)i;
        }
        // Selecting the row fires the "changed" handler, which sets SELSNAPFILE and enables the
        // file buttons.
        if (!ctx->SNAPFILES.empty()) SUBHISTSELECTROW(ctx->SNAPFILEVIEW, select);
    }
    ctx->POPULATING = was;
}

void CBONHISTSNAPSELCHANGED(GtkTreeSelection*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    if (!ctx || !ctx->DIALOG) return;
    int64_t i = FNHISTSELECTEDINDEX(ctx->SNAPVIEW, 3);
    bool valid = i >= 0 && i < (int64_t)ctx->SNAPS.size();
    ctx->SELSNAP = valid ? i : -1;
    // Only a choice made by the user is remembered; a row selected while the list is being filled
    // is not.
    if (valid && !ctx->POPULATING) ctx->KEEPSNAPNAME = ctx->SNAPS[(size_t)i].NAME;
    // Runs for an invalid selection too, where SELSNAP is -1 and the file list is emptied.
    SUBHISTPOPULATESNAPFILESLIST(ctx, ctx->SELSNAP);
    gtk_widget_set_sensitive(ctx->BTNSNAPRESTORE, valid);
    gtk_widget_set_sensitive(ctx->BTNSNAPDELETE, valid);
}

void CBONHISTSNAPFILESELCHANGED(GtkTreeSelection*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    if (!ctx || !ctx->DIALOG) return;
    int64_t i = FNHISTSELECTEDINDEX(ctx->SNAPFILEVIEW, 2);
    bool valid = i >= 0 && i < (int64_t)ctx->SNAPFILES.size();
    ctx->SELSNAPFILE = valid ? i : -1;
    if (valid && !ctx->POPULATING) ctx->KEEPSNAPFILE = ctx->SNAPFILES[(size_t)i].RELPATH;
    set_file_buttons(ctx, valid);
}

// The pointer leads into SNAPFILES and dies with the next refill, so callers copy what they need
// before asking a question or calling the host. The index is checked against the current size.
const TBACKUPSNAPFILEENTRY* selected_file(THISTDIALOGCTX* ctx) {
    if (!ctx || ctx->SELSNAPFILE < 0 || ctx->SELSNAPFILE >= (int64_t)ctx->SNAPFILES.size()) return nullptr;
    return &ctx->SNAPFILES[(size_t)ctx->SELSNAPFILE];
}

// As with selected_file, the pointer lasts only until SNAPS is filled again.
const TBACKUPSNAPENTRY* selected_snap(THISTDIALOGCTX* ctx) {
    if (!ctx || ctx->SELSNAP < 0 || ctx->SELSNAP >= (int64_t)ctx->SNAPS.size()) return nullptr;
    return &ctx->SNAPS[(size_t)ctx->SELSNAP];
}

// Where the selected snapshot file goes now; without a place of its own, the tab the window was
// shown for. False when there is neither.
bool pick_target(THISTDIALOGCTX* ctx, const std::string& rel, std::string& target, int32_t& tab) {
    std::vector<std::string> tabs = FNHISTTABPATHS();
    if (FNHISTRESOLVETARGET(rel, FNBACKUPPROJECTDIR(), tabs, target, tab)) return true;
    // An empty target together with a tab index tells the callers that no file path was resolved
    // and only the tab's text is meant.
    target.clear();
    tab = ctx->TARGETTAB;
    return tab >= 0;
}

// The selected snapshot file (copied: the list may change under a question) and where it goes.
bool selected_file_and_target(THISTDIALOGCTX* ctx, TBACKUPSNAPFILEENTRY& file, std::string& target, int32_t& tab) {
    const TBACKUPSNAPFILEENTRY* f = selected_file(ctx);
    if (!f || !G_PHOST) return false;
    file = *f;
    return pick_target(ctx, file.RELPATH, target, tab);
}

void CBONHISTSNAPFILEDIFFCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    TBACKUPSNAPFILEENTRY file;
    std::string target;
    int32_t tab = -1;
    if (!selected_file_and_target(ctx, file, target, tab)) return;
    // With an open tab the comparison uses the tab's text, so only the snapshot file is checked;
    // without one both files are. The window is hidden after these checks, so a refusal leaves it
    // visible.
    if (!FNHISTCANCOMPARE(file.FULLPATH) || (tab < 0 && !FNHISTCANCOMPARE(target))) return;
    SUBHISTHIDEFORDIFF(ctx);
    if (tab >= 0)
        G_PHOST->DIFFOPENFILEWITHTAB(file.FULLPATH.c_str(), tab);
    else
        G_PHOST->DIFFOPENFILES(file.FULLPATH.c_str(), target.c_str());
}

// Keeps text that a restore is about to replace as a version of that file or tab.
bool keep_replaced(THISTDIALOGCTX* ctx, const std::string& path, int32_t tab, const std::string& text) {
    // The item gets its group from the path, or for an untitled tab from its title and index, as
    // in a backup run. The text thus lands among that file's other versions.
    TBACKUPJOBITEM item;
    SUBBACKUPNAMEITEM(item, path, path.empty() ? FNBACKUPFETCHTABTITLE(tab) : "", tab, FNBACKUPPROJECTDIR());
    return FNBACKUPSTOREREPLACEDTEXT(ctx->ROOTDIR, item, text, G_IMAXFILEVERSIONS, {}, nullptr);
}

// Restores one file in a fixed order: find the target, ask, read the snapshot, keep what is there
// now, and only then write. A failure before the writing step leaves both the file and the tab as
// they were.
void CBONHISTSNAPFILERESTORECLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    TBACKUPSNAPFILEENTRY file;
    std::string target;
    int32_t tab = -1;
    if (!selected_file_and_target(ctx, file, target, tab)) return;
    // A tab found only by the file's name is another file: only the project's file is written.
    if (tab >= 0 && !target.empty() && !FNPLGSAMEPATH(FNPLGTONATIVEPATH(FNBACKUPFETCHTABPATH(tab)), target)) tab = -1;
    // The host pointer is tested again because the plug-in's state may change while the question
    // is open.
    if (!FNHISTASK(ctx,
                   FNPLGLANGFMT1("HIST_RESTORE_SNAP_FILE_CONFIRM", "Restore file '%1' from this snapshot?",
                                 target.empty() ? file.RELPATH : target),
                   false) ||
        !G_PHOST)
        return;
    auto fail = [&] {
        SUBBACKUPLOG(FNPLGLANGFMT1("LOG_HIST_RESTORE_FAILED", "[AutoBackup] Could not restore: %1", file.RELPATH));
    };
    if (tab >= 0 && FNHISTTABREADONLY(tab)) return;
    std::string bytes;
    // Read before anything is stored or replaced, so an unreadable snapshot file ends the restore
    // without side effects.
    if (!FNPLGREADTEXTFILERAW(file.FULLPATH, bytes)) return fail();
    // Whatever the restore replaces, on disk or in the tab, is kept as a version first.
    std::string on_disk;
    bool had_file = !target.empty() && FNPLGREADTEXTFILERAW(target, on_disk);
    // Equal bytes lose nothing and need no version. The tab is -1 here because the path alone
    // identifies the file.
    if (had_file && on_disk != bytes && !keep_replaced(ctx, target, -1, on_disk)) return fail();
    // The tab gets UTF-8 text, while the branch without a tab writes the raw bytes, so that file
    // equals the snapshot byte for byte.
    std::string text = FNPLGTEXTTOUTF8(bytes, bytes);
    if (tab >= 0) {
        std::string in_tab = FNBACKUPFETCHTABTEXT(tab);
        // Tab text is kept only if it would be lost and is not the disk text just dealt with. With
        // "A" on disk, "B" in the tab and "C" in the snapshot, both A and B are stored; with "A"
        // in the tab as well, only one version is.
        if (in_tab != text && !(had_file && in_tab == on_disk) &&
            !keep_replaced(ctx, FNPLGTONATIVEPATH(FNBACKUPFETCHTABPATH(tab)), tab, in_tab))
            return fail();
    }
    bool ok = true;
    // The mute must be ended on every path, so a failed write is noted in ok and reported after
    // ENDEXTERNALCHANGEMUTE instead of returning early.
    G_PHOST->BEGINEXTERNALCHANGEMUTE();
    if (tab >= 0) {
        G_PHOST->SETTEXT(tab, text.c_str());
        // Without a target path the text is only placed in the tab and not saved.
        if (!target.empty()) ok = G_PHOST->SAVETAB(tab, 0) != 0;
    } else {
        // The file's folder may have been removed since the snapshot was taken, so it is created
        // first.
        std::string parent = FNPLGEXTRACTPARENTDIR(target);
        if (!parent.empty()) SUBPLGENSUREDIRRECURSIVE(parent);
        ok = FNPLGWRITEFILEATOMIC(target, bytes);
    }
    G_PHOST->ENDEXTERNALCHANGEMUTE(1);
    if (!ok) return fail();
    SUBBACKUPLOG(FNPLGLANGFMT1("LOG_HIST_RESTORED_SNAP_FILE", "[AutoBackup] Restored file from snapshot: %1",
                               file.RELPATH));
}

void CBONHISTSNAPFILEOPENTABCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    const TBACKUPSNAPFILEENTRY* f = selected_file(ctx);
    if (!f || !G_PHOST) return;
    // Copied so that the path stays valid even if the list is refilled during the host call.
    std::string path = f->FULLPATH;
    G_PHOST->BEGINEXTERNALCHANGEMUTE();
    G_PHOST->OPENFILE(path.c_str());
    G_PHOST->ENDEXTERNALCHANGEMUTE(0);
}

// Tests each part of the path by itself: "a/b/c.txt" is checked as "a", "b" and "c.txt". One
// filtered folder thus excludes everything below it.
bool filtered_path(const std::string& rel) {
    size_t start = 0;
    for (;;) {
        size_t slash = rel.find('/', start);
        if (FNPLGISFILTEREDPROJECTENTRY(rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
            return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

// Before a snapshot is copied into a folder, the files there that it would change are kept as a
// snapshot of their own. False when they could not be kept.
bool keep_replaced_files(THISTDIALOGCTX* ctx, const TBACKUPSNAPENTRY& snap, const std::string& folder,
                         std::string* kept_name) {
    // Works in two passes: first collect the relative paths whose content would change, then copy
    // just those into a new snapshot. The result may therefore hold fewer files than the project.
    std::vector<std::string> changed;
    for (const TBACKUPSNAPFILEENTRY& f : FNHISTLISTSNAPFILES(snap.FULLPATH)) {
        if (filtered_path(f.RELPATH)) continue;
        std::string dest = FNPLGJOINPATH(folder, f.RELPATH), old_bytes, new_bytes;
        // A file missing from the destination will only be added, so there is nothing to keep.
        if (!FNPLGREADTEXTFILERAW(dest, old_bytes)) continue;
        // If the snapshot's copy cannot be read, no comparison is possible and the file counts as
        // changed, so it is kept to be on the safe side.
        if (!FNPLGREADTEXTFILERAW(f.FULLPATH, new_bytes) || new_bytes != old_bytes) changed.push_back(f.RELPATH);
    }
    // Success with kept_name untouched; the caller sees from the empty name that no snapshot was
    // added.
    if (changed.empty()) return true;
    std::string projects = FNPLGJOINPATH(FNPLGJOINPATH(ctx->ROOTDIR, "projects"), snap.PROJECT);
    SUBPLGENSUREDIRRECURSIVE(projects);
    std::string stem = snap.PROJECT + "_" + FNPLGMAKETIMESTAMP(time(nullptr));
    // The files are gathered in a temporary folder beside the snapshots and published under the
    // final name only when all are copied, so a failed run does not leave a partial snapshot in
    // the list.
    std::string temp = FNPLGMAKETEMPDIR(projects, stem);
    if (temp.empty()) return false;
    for (const std::string& rel : changed) {
        std::string dest = FNPLGJOINPATH(temp, rel);
        SUBPLGENSUREDIRRECURSIVE(FNPLGEXTRACTPARENTDIR(dest));
        // One failed copy gives up the whole step, and the caller then restores nothing.
        if (!FNPLGCOPYSINGLEFILEBINARY(FNPLGJOINPATH(folder, rel), dest)) {
            SUBPLGDELETEDIRRECURSIVE(temp);
            return false;
        }
    }
    if (!FNPLGPUBLISHDIR(temp, projects, stem, kept_name)) {
        SUBPLGDELETEDIRRECURSIVE(temp);
        return false;
    }
    // The new snapshot pushes the count up, and rotation could then remove the very one about to
    // be restored. Both names are therefore protected. A limit of 0 skips rotation.
    if (G_IMAXPROJVERSIONS > 0)
        SUBPLGROTATEENTRIES(projects, snap.PROJECT + "_", "", G_IMAXPROJVERSIONS, true, {*kept_name, snap.NAME});
    return true;
}

void CBONHISTRESTOREPROJCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    const TBACKUPSNAPENTRY* s = selected_snap(ctx);
    if (!s || !G_PHOST) return;
    // Copied because the list may be refilled while the folder chooser is open, which would leave
    // s dangling.
    TBACKUPSNAPENTRY snap = *s;
    std::string folder = FNHISTCHOOSEFOLDER(
        ctx, FNPLGLANGSTR("HIST_RESTORE_PROJ_TITLE", "Select Destination Folder to Restore Project"),
        FNBACKUPPROJECTDIR());
    // An empty folder means that nothing was chosen. The rest is tested again because the window
    // or the plug-in may have been closed in the meantime.
    if (folder.empty() || !G_PHOST || !ctx->DIALOG || G_BSHUTTINGDOWN) return;
    std::string kept;
    // Has to succeed before the copy below starts, since that copy overwrites files in the folder.
    if (!keep_replaced_files(ctx, snap, folder, &kept)) {
        SUBBACKUPLOG(FNPLGLANGFMT1("LOG_HIST_KEEP_FILES_FAILED",
                                   "[AutoBackup] Could not keep the files a restore would replace; nothing restored: %1",
                                   folder));
        return;
    }
    int32_t counter = 0;
    G_PHOST->BEGINEXTERNALCHANGEMUTE();
    // The counter is logged in both outcomes, so an incomplete restore still tells how many files
    // it reports as copied.
    bool ok = FNPLGCOPYPROJECTTREEFILTERED(snap.FULLPATH, folder, counter, true);
    G_PHOST->ENDEXTERNALCHANGEMUTE(1);
    if (ok)
        SUBBACKUPLOG(FNPLGLANGFMT2("LOG_HIST_RESTORED_PROJ", "[AutoBackup] Restored project snapshot (%1 file(s)) to: %2",
                                   std::to_string(counter), folder));
    else
        SUBBACKUPLOG(FNPLGLANGFMT2("LOG_HIST_RESTORE_PROJ_FAILED",
                                   "[AutoBackup] Restore of project snapshot incomplete (%1 file(s)) to: %2",
                                   std::to_string(counter), folder));
    // A kept snapshot is a new entry, so the list is reloaded. Remembering snap.NAME first keeps
    // the selection on the restored snapshot instead of moving it to the newest row.
    if (!kept.empty() && ctx->DIALOG) {
        ctx->KEEPSNAPNAME = snap.NAME;
        SUBHISTLOADPROJECTSNAPSHOTS(ctx);
    }
}

void CBONHISTDELETESNAPCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<THISTDIALOGCTX*>(data);
    const TBACKUPSNAPENTRY* s = selected_snap(ctx);
    if (!s) return;
    // The path is needed after the question, when the entry in SNAPS may be gone.
    TBACKUPSNAPENTRY snap = *s;
    if (!FNHISTASK(ctx, FNPLGLANGFMT1("HIST_DELETE_SNAP_CONFIRM", "Delete project snapshot '%1' permanently?", snap.NAME),
                   true))
        return;
    SUBPLGDELETEDIRRECURSIVE(snap.FULLPATH);
    // A remembered name that no longer exists matches no row, so the reload selects the newest
    // snapshot.
    SUBHISTLOADPROJECTSNAPSHOTS(ctx);
}

}  // namespace

// Rebuilds the page from disk. The stores, arrays and selection indexes are emptied first, so no
// index can point into an old list. Needs the page built by FNHISTBUILDSNAPSHOTPAGE, whose signal
// handlers do the rest once a row is selected.
void SUBHISTLOADPROJECTSNAPSHOTS(THISTDIALOGCTX* ctx) {
    bool was = ctx->POPULATING;
    ctx->POPULATING = true;
    gtk_list_store_clear(ctx->SNAPSTORE);
    ctx->SNAPS.clear();
    ctx->SELSNAP = -1;
    SUBHISTPOPULATESNAPFILESLIST(ctx, -1);
    // The buttons stay disabled if no snapshot is found; otherwise the selection handler enables
    // them.
    gtk_widget_set_sensitive(ctx->BTNSNAPRESTORE, FALSE);
    gtk_widget_set_sensitive(ctx->BTNSNAPDELETE, FALSE);
    ctx->SNAPS = FNHISTLISTSNAPSHOTS(ctx->ROOTDIR);
    int select = 0;
    for (size_t i = 0; i < ctx->SNAPS.size(); ++i) {
        const TBACKUPSNAPENTRY& s = ctx->SNAPS[i];
        gtk_list_store_insert_with_values(ctx->SNAPSTORE, nullptr, -1, 0, s.TIMETEXT.c_str(), 1, s.PROJECT.c_str(), 2,
                                          std::to_string(s.FILECOUNT).c_str(), 3, (gint)i, -1);
        if (s.NAME == ctx->KEEPSNAPNAME) select = (int)i;
    }
    // Fires CBONHISTSNAPSELCHANGED while POPULATING is still raised, which fills the file list but
    // leaves KEEPSNAPNAME as it was.
    if (!ctx->SNAPS.empty()) SUBHISTSELECTROW(ctx->SNAPVIEW, select);
    ctx->POPULATING = was;
}

// Builds the widgets and stores them in ctx, leaving both lists empty until
// SUBHISTLOADPROJECTSNAPSHOTS fills them.
GtkWidget* FNHISTBUILDSNAPSHOTPAGE(THISTDIALOGCTX* ctx) {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(page), 8);
    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    gtk_paned_set_position(GTK_PANED(paned), 170);
    // Four columns but only three titles below: the last one is the hidden index into SNAPS. The
    // file store has such an index in its third column.
    ctx->SNAPSTORE = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    GtkWidget* snaps = FNHISTMAKELISTVIEW(ctx->SNAPSTORE,
                                          {{FNPLGLANGSTR("HIST_COL_DATE", "Date & Time"), 165},
                                           {FNPLGLANGSTR("HIST_COL_PROJECT", "Project"), 0},
                                           {FNPLGLANGSTR("HIST_COL_FILES_CNT", "Files"), 75}},
                                          1, &ctx->SNAPVIEW);
    ctx->SNAPFILESTORE = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    GtkWidget* files = FNHISTMAKELISTVIEW(ctx->SNAPFILESTORE,
                                          {{FNPLGLANGSTR("HIST_COL_SNAP_FILE", "File in Snapshot"), 0},
                                           {FNPLGLANGSTR("HIST_COL_SIZE", "Size"), 85}},
                                          0, &ctx->SNAPFILEVIEW);
    gtk_paned_pack1(GTK_PANED(paned), snaps, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(paned), files, TRUE, TRUE);
    gtk_box_pack_start(GTK_BOX(page), paned, TRUE, TRUE, 0);

    GtkWidget* row1 = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    ctx->BTNSNAPFILEDIFF =
        FNHISTBUTTON("HIST_BTN_DIFF", "Compare with Current (Diff)", G_CALLBACK(CBONHISTSNAPFILEDIFFCLICKED), ctx);
    ctx->BTNSNAPFILERESTORE = FNHISTBUTTON("HIST_BTN_RESTORE_SNAP_FILE", "Restore File to Project",
                                           G_CALLBACK(CBONHISTSNAPFILERESTORECLICKED), ctx);
    ctx->BTNSNAPFILEOPEN =
        FNHISTBUTTON("HIST_BTN_OPEN_TAB", "Open in New Tab", G_CALLBACK(CBONHISTSNAPFILEOPENTABCLICKED), ctx);
    for (GtkWidget* b : {ctx->BTNSNAPFILEDIFF, ctx->BTNSNAPFILERESTORE, ctx->BTNSNAPFILEOPEN})
        gtk_box_pack_start(GTK_BOX(row1), b, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), row1, FALSE, FALSE, 0);
    GtkWidget* row2 = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    ctx->BTNSNAPRESTORE = FNHISTBUTTON("HIST_BTN_RESTORE_PROJ", "Restore Entire Snapshot to Folder...",
                                       G_CALLBACK(CBONHISTRESTOREPROJCLICKED), ctx);
    ctx->BTNSNAPDELETE = FNHISTBUTTON("HIST_BTN_DELETE", "Delete", G_CALLBACK(CBONHISTDELETESNAPCLICKED), ctx);
    gtk_box_pack_start(GTK_BOX(row2), ctx->BTNSNAPRESTORE, FALSE, FALSE, 0);
    // Packed from the other end of the row, which keeps Delete apart from the restore button.
    gtk_box_pack_end(GTK_BOX(row2), ctx->BTNSNAPDELETE, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), row2, FALSE, FALSE, 0);

    // Connected last because the handlers use the buttons and both views, which must exist by
    // then.
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(ctx->SNAPVIEW)), "changed",
                     G_CALLBACK(CBONHISTSNAPSELCHANGED), ctx);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(ctx->SNAPFILEVIEW)), "changed",
                     G_CALLBACK(CBONHISTSNAPFILESELCHANGED), ctx);
    return page;
}
