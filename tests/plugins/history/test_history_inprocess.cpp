// The backup plug-in in-process with real editor tabs: runs, shut-down, the history window and settings.
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <sys/wait.h>

#include <algorithm>

#include "editor/editor_fixture.h"
#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_run.h"
#include "plugins/history_addon/history_settings.h"
#include "plugins/history_addon/history_store.h"
#include "plugins/host/plugin_manager.h"
#include "plugins/history/history_test_files.h"
#include "plugins/plugin_fixture.h"
#include "support/test_process.h"

namespace {

// Loads the built backup plug-in into the test process over real editor tabs, drives it by menu
// items, buttons and answered dialogs, and compares the log and the backup folders. The fixture
// writes the settings before the plug-ins are scanned, so that they load with backups going under
// the test's home. A run finishes through the main loop, so tests wait for a log line or a folder
// entry before they look at results. Two cases differ: one calls the plug-in's routines linked
// into the test, another kills a child process halfway through a snapshot.
const char* kId = "org.zunvar.tools.autobackup";

class HistoryPlugin : public EditorTest {
protected:
    // root is where BackupLocation=0 puts backups, with files and projects beneath it; cfg is the
    // plug-in's own settings folder.
    std::string home, root, cfg;

    void SetUp() override {
        EditorTest::SetUp();
        // A skip in the base class returns from that function alone, so it has to be asked for
        // again here.
        if (IsSkipped()) return;
        home = FreshTestHome();
        root = home + "/.Zunvar/backups";
        cfg = home + "/.Zunvar/plugins_config/" + kId;
        g_mkdir_with_parents(cfg.c_str(), 0755);
        // This must be there before the scan below, which loads the plug-in.
        WriteFile(cfg + "/settings.ini", "[Settings]\nBackupLocation=0\n");
        SUBPLUGINSSYSTEMINIT();
        SUBPLUGINSSCANDIRECTORY(std::string(ZUNVAR_BUILD_DIR) + "/plugins");
        // The tests use this number to index the plug-in table, where -1 would lie outside.
        ASSERT_GE(index(), 0);
    }

    void TearDown() override {
        // TearDown also follows a skipped set-up, and without a display no plug-in was loaded. The
        // plug-ins go before the editor they work on.
        if (TestHasDisplay()) ShutdownPluginsKeepingStdout();
        EditorTest::TearDown();
    }

    // Looked up by id at each use, as the position depends on what else the scan loaded; -1 when
    // it is absent.
    static intptr_t index() {
        for (intptr_t i = 0; i < G_IPLUGINCOUNT; ++i)
            if (G_APLUGINS[i].ID == kId) return i;
        return -1;
    }
    // The key has the form a shortcut is stored under. The tests use item 0 for the history
    // window, 1 for files and project, 2 for the current file, 3 for the open tabs, 4 for a
    // project snapshot and 5 for the settings.
    static bool menu(int item) { return FNPLUGINSINVOKEMENUACTIONBYKEY("PLG:" + std::string(kId) + ":" + std::to_string(item)); }
    // Counts occurrences of a piece of text, so the beginning of a line is enough to count its
    // variants.
    size_t count_in_log(const std::string& line) {
        std::string l = log();
        size_t n = 0;
        for (size_t p = l.find(line); p != std::string::npos; p = l.find(line, p + 1)) ++n;
        return n;
    }
    // Earlier lines stay in the log; waiting for a repeat therefore needs times set to the new
    // total.
    bool wait_log(const std::string& line, size_t times = 1) {
        return PumpUntil([&] { return count_in_log(line) >= times; });
    }
    // Fills in the editor's project state with the test folder and sends no event, so nothing that
    // reacts to opening a project runs.
    void open_project(const std::string& name) {
        G_TIDE.PROJLOADED = true;
        G_TIDE.PROJDIR = dir;
        G_TIDE.PROJNAME = name;
    }
    // The plug-in gives out no pointer to its window, so it is found by title; null when it is not
    // open.
    static GtkWidget* history_window() {
        GtkWidget* found = nullptr;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
            if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "AutoBackup History & Recovery") == 0)
                found = GTK_WIDGET(l->data);
        // The list is the caller's to free, the windows in it are not.
        g_list_free(tops);
        // Not one of the questions the tests answer.
        if (found) g_object_set_data(G_OBJECT(found), "zv-answered", GINT_TO_POINTER(1));
        return found;
    }
    // nth counts down only on a matching label, because it is tested last: 0 gives the first
    // match, 1 the second, and null means too few.
    static GtkWidget* button(GtkWidget* root, const std::string& label, int nth = 0) {
        for (GtkWidget* b : FindWidgets(root, GTK_TYPE_BUTTON))
            if (GTK_IS_BUTTON(b) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(b)), label.c_str()) == 0 && nth-- == 0)
                return b;
        return nullptr;
    }
    // col is a column of the model, which need not be the column shown at that place.
    static std::vector<std::string> column(GtkWidget* view, int col) {
        return ColumnTexts(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), col);
    }
    // The picture is an aid for people: when it cannot be taken, the test goes on.
    static void screenshot(GtkWidget* w, const std::string& name) {
        PumpEvents();
        GdkWindow* win = gtk_widget_get_window(w);
        if (!win) return;
        GdkPixbuf* pb =
            gdk_pixbuf_get_from_window(win, 0, 0, gdk_window_get_width(win), gdk_window_get_height(win));
        if (!pb) return;
        std::string out = std::string(ZUNVAR_BUILD_DIR) + "/screenshots";
        g_mkdir_with_parents(out.c_str(), 0755);
        gdk_pixbuf_save(pb, (out + "/" + name).c_str(), "png", nullptr, nullptr);
        g_object_unref(pb);
    }
};

DialogAnswerer::Step yes() {
    return [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); };
}

// The folder chooser answered with folder.
DialogAnswerer::Step choose_folder(const std::string& folder) {
    // The folder is captured by value, since the step runs after this function has returned.
    return [folder](GtkWidget* d) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        // The chooser changes folder asynchronously and reports another name, or none, until it is
        // there. Answering at once could accept the wrong folder.
        bool there = PumpUntil([&] {
            gchar* f = gtk_file_chooser_get_filename(chooser);
            bool same = g_strcmp0(f, folder.c_str()) == 0;
            g_free(f);
            return same;
        });
        // If the folder was not reached, cancelling keeps the restore from writing somewhere else.
        gtk_dialog_response(GTK_DIALOG(d), there ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    };
}

// A program killed during a snapshot: the copy into the hidden folder has begun, then SIGKILL.
TEST_CHILD_FUNCTION(KilledDuringSnapshot) {
    // The child is a process of its own and shares no memory with the test, so both paths come
    // through the environment and must be set.
    std::string projects = getenv("ZV_TEST_PROJECTS"), src = getenv("ZV_TEST_SOURCE");
    std::string temp = FNPLGMAKETEMPDIR(projects, "demo_20240101_000000");
    int32_t counter = 0;
    // At least one file must have been copied, or the kill would leave no half-made copy to find.
    if (temp.empty() || !FNPLGCOPYPROJECTTREEFILTERED(src, temp, counter) || counter == 0) return "no copy";
    // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy the folder.
    raise(SIGKILL);
    return "not killed";
}

// Runs it; true when it died by SIGKILL.
bool run_killed_snapshot(const std::string& projects, const std::string& source) {
    // The running test binary is started again, and the flag picks the function to run in it.
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    std::string flag = std::string(kChildFunctionFlag) + "KilledDuringSnapshot";
    char* argv[] = {exe, const_cast<char*>(flag.c_str()), nullptr};
    // g_environ_setenv takes over the list it is given and returns another, so the result must
    // replace envp.
    gchar** envp = g_environ_setenv(g_get_environ(), kChildMarker, "1", TRUE);
    envp = g_environ_setenv(envp, "ZV_TEST_PROJECTS", projects.c_str(), TRUE);
    envp = g_environ_setenv(envp, "ZV_TEST_SOURCE", source.c_str(), TRUE);
    gint status = 0;
    gboolean ran = g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status,
                                nullptr);
    g_strfreev(envp);
    g_free(exe);
    // A normal exit means the child gave up before the kill, and another signal means it crashed;
    // both count as failure.
    return ran && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

TEST_F(HistoryPlugin, ACopyLeftByAProgramKilledMidSnapshotGoesAtTheNextStart) {
    WriteFile(dir + "/main.bas", "Print 1\n");
    WriteFile(dir + "/two.bas", "Print 2\n");
    std::string projects = root + "/projects/demo";
    g_mkdir_with_parents(projects.c_str(), 0755);
    ASSERT_TRUE(run_killed_snapshot(projects, dir));
    std::vector<std::string> left = HistNamesIn(projects);
    ASSERT_EQ(left.size(), 1u);
    // The hidden name is a marker, the snapshot's name and a suffix; rfind from position 0 tests
    // for the prefix.
    EXPECT_EQ(left[0].rfind(".zvtmp-demo_20240101_000000-", 0), 0u) << left[0];

    // The next start of the plug-in removes it and says so; a snapshot afterwards is the only entry.
    SUBPLUGINDEACTIVATE(index(), false, true);
    ASSERT_TRUE(FNPLUGINACTIVATE(index()));
    EXPECT_TRUE(HistNamesIn(projects).empty());
    EXPECT_NE(log().find("[AutoBackup] Removed 1 unfinished snapshot copy(ies) left by an interrupted backup."),
              std::string::npos)
        << log();
    open_project("demo");
    ASSERT_TRUE(menu(4));
    ASSERT_TRUE(wait_log("[AutoBackup] Snapshot created: 0 file(s), project backup: yes."));
    left = HistNamesIn(projects);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("demo_", 0), 0u) << left[0];
    // Still one: the later snapshot makes a temporary copy too, and that must not be reported as
    // left over.
    EXPECT_EQ(count_in_log("unfinished snapshot"), 1u) << log();
}

// Automatic runs come from the timer; the plug-in's own code runs them here on the real host table.
TEST_F(HistoryPlugin, AutomaticRunsWriteEveryTabFirstThenOnlyWhatChanged) {
    GtkWidget* a = open_focused("a.bas", "print 1\n");
    open_focused("b.bas", "print 2\n");
    // The routines called here are those linked into the test, so their host pointer is set by
    // hand to the loaded plug-in's table.
    G_PHOST = &G_APLUGINS[index()].HOSTAPI;
    SUBAUTOBACKUPRESETSETTINGS();
    // Set after the reset, which would otherwise put the default location back.
    G_IBACKUPLOCATION = 0;
    auto run = [] {
        SUBRUNBACKUPCYCLE(false, false, false, false);
        // Pumping lets the run's completion clear the flag, so the counts below see a finished
        // run.
        EXPECT_TRUE(PumpUntil([] { return !G_BBACKUPINPROGRESS; }));
    };
    const std::string done = "[AutoBackup] Snapshot created: ";
    run();
    EXPECT_EQ(count_in_log(done + "2 file(s), project backup: no."), 1u) << log();
    ASSERT_EQ(HistNamesIn(root + "/files/a").size(), 1u);
    EXPECT_EQ(HistNamesIn(root + "/files/b").size(), 1u);
    run();
    // The second run found nothing changed: no new version, and no line in the log either.
    EXPECT_EQ(count_in_log(done), 1u) << log();
    EXPECT_EQ(HistNamesIn(root + "/files/a").size(), 1u);
    // An unsaved edit is written on every automatic run; once saved and unchanged it is not.
    type_text(a, "print 3\n");
    run();
    run();
    // One version from the first run and one from each of the two runs with the unsaved edit make
    // three; b.bas was not touched and keeps its one.
    EXPECT_EQ(HistNamesIn(root + "/files/a").size(), 3u);
    EXPECT_EQ(HistNamesIn(root + "/files/b").size(), 1u);
    ASSERT_TRUE(FNSAVETAB(tab(0), false));
    run();
    // Saving gave the file new content on disk, but that text was already written by the last run,
    // so the count stays at three.
    EXPECT_EQ(HistNamesIn(root + "/files/a").size(), 3u);
    EXPECT_EQ(count_in_log(done + "1 file(s), project backup: no."), 2u) << log();
    // The worker is joined first, so it is no longer running when the hashes are freed and the
    // host pointer is cleared.
    SUBBACKUPJOINWORKER();
    SUBBACKUPFREEHASHES();
    G_PHOST = nullptr;
}

TEST_F(HistoryPlugin, ManualRunsReportWhatTheyDidAndABusyRunIsRefused) {
    const std::string nothing = "[AutoBackup] Nothing to back up.";
    ASSERT_TRUE(menu(2));  // current file, with no tab
    ASSERT_TRUE(wait_log(nothing));
    ASSERT_TRUE(menu(4));  // project snapshot, with no project
    // The same line a second time, so the wait asks for two.
    ASSERT_TRUE(wait_log(nothing, 2));
    open_focused("a.bas", "print 1\n");
    // A tab with no path: its versions go by the tab's title and get the ending .bas.
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled", "");
    type_text(FNGETACTIVEEDITORTAB()->SCIWIDGET, "new");
    ASSERT_TRUE(menu(3));
    // The first run's completion waits for the main loop: the second finds it still running.
    ASSERT_TRUE(menu(1));
    // No waiting here: the refusal is logged before the menu call returns, while the first run's
    // own line comes later.
    EXPECT_NE(log().find("[AutoBackup] Backup is already in progress."), std::string::npos) << log();
    ASSERT_TRUE(wait_log("[AutoBackup] Snapshot created: 2 file(s), project backup: no."));
    std::vector<std::string> untitled = HistNamesIn(root + "/files/Untitled");
    ASSERT_EQ(untitled.size(), 1u);
    // The name must have the shape rotation looks for, or old versions of untitled tabs would pile
    // up.
    EXPECT_TRUE(FNPLGISROTATIONCANDIDATE(untitled[0], "Untitled_", ".bas")) << untitled[0];
    EXPECT_EQ(ReadFile(root + "/files/Untitled/" + untitled[0]), "new");
    // A manual run writes every tab again, changed or not.
    open_project("demo");
    ASSERT_TRUE(menu(1));
    ASSERT_TRUE(wait_log("[AutoBackup] Snapshot created: 2 file(s), project backup: yes."));
    // One version from the earlier run of the open tabs and one from this run, although the text
    // is the same.
    EXPECT_EQ(HistNamesIn(root + "/files/a").size(), 2u);
    std::vector<std::string> snaps = HistNamesIn(root + "/projects/demo");
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(ReadFile(root + "/projects/demo/" + snaps[0] + "/a.bas"), "print 1\n");
}

TEST_F(HistoryPlugin, ShutDownDuringALongCopyLeavesNoUnfinishedSnapshot) {
    // Enough files that the shut-down normally arrives while the copy is still going.
    for (int i = 0; i < 3000; ++i) WriteFile(dir + "/f" + std::to_string(i) + ".bas", std::string(512, 'x'));
    open_project("big");
    ASSERT_TRUE(menu(4));
    // Called with no wait after the menu item. TearDown calls it again, so a second shut-down has
    // to work as well.
    ShutdownPluginsKeepingStdout();
    // Callbacks the run had queued would fire here, after the plug-in has gone.
    PumpEvents();
    std::vector<std::string> left = HistNamesIn(root + "/projects/big");
    // An empty folder passes too; what counts is that nothing half-made is in it.
    for (const std::string& n : left) {
        EXPECT_FALSE(FNPLGISTEMPNAME(n)) << n;
        // Should the copy have beaten the shut-down, its snapshot is whole.
        EXPECT_EQ(FNPLGCOUNTFILESRECURSIVE(root + "/projects/big/" + n), 3000) << n;
    }
    // Holds even when the copy was quicker, as its completion waits for the main loop, which did
    // not turn before the shut-down.
    EXPECT_EQ(log().find("[AutoBackup] Snapshot created"), std::string::npos) << log();
}

TEST_F(HistoryPlugin, HistoryWindowRestoresAVersionAndKeepsTheReplacedTextAsANewVersion) {
    GtkWidget* sci = open_focused("a.bas", "one\n");
    open_project("demo");
    ASSERT_TRUE(menu(1));
    ASSERT_TRUE(wait_log("[AutoBackup] Snapshot created: 1 file(s), project backup: yes."));
    // Leaves the tab at "one\ntwo\n" while the version holds "one\n", so a restore has something
    // to replace.
    type_text(sci, "two\n");
    ASSERT_TRUE(menu(0));
    GtkWidget* win = history_window();
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(win); }));
    GtkWidget* nb = FindWidget(win, GTK_TYPE_NOTEBOOK);
    // The active file lies in the open project, which has a snapshot: that page comes first.
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(nb)), 1);
    // In the order found: the versions of a file, the project's snapshots, and the files inside
    // the chosen snapshot.
    std::vector<GtkWidget*> views = FindWidgets(win, GTK_TYPE_TREE_VIEW);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(column(views[1], 1), std::vector<std::string>{"demo"});
    EXPECT_EQ(column(views[2], 0), std::vector<std::string>{"a.bas"});
    screenshot(win, "history_snapshots.png");
    gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), 0);
    GtkWidget* combo = FindWidget(win, GTK_TYPE_COMBO_BOX_TEXT);
    gchar* group = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    EXPECT_STREQ(group, "a");
    g_free(group);
    std::vector<std::string> versions = column(views[0], 1);
    ASSERT_EQ(versions.size(), 1u);
    // The preview is read with no row clicked, so the window must have selected the version
    // itself.
    GtkTextBuffer* preview = gtk_text_view_get_buffer(GTK_TEXT_VIEW(FindWidget(win, GTK_TYPE_TEXT_VIEW)));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(preview, &s, &e);
    gchar* shown = gtk_text_buffer_get_text(preview, &s, &e, FALSE);
    EXPECT_STREQ(shown, "one\n");
    g_free(shown);
    screenshot(win, "history_files.png");

    DialogAnswerer answers({yes()});
    gtk_button_clicked(GTK_BUTTON(button(win, "Restore to Active Tab")));
    // Shows that the question was really asked; a restore without it would leave this at 0.
    EXPECT_EQ(answers.answered(), 1u);
    EXPECT_EQ(text_of(sci), "one\n");
    EXPECT_NE(log().find("[AutoBackup] Restored backup into active tab: " + versions[0]), std::string::npos);
    // The replaced text is a version of its own, listed at once, and one undo brings it back.
    std::vector<std::string> now = HistNamesIn(root + "/files/a");
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(column(views[0], 1).size(), 2u);
    // Names made close together give no firm order, so the new version is the one that was not
    // there before.
    std::string kept = now[0] == versions[0] ? now[1] : now[0];
    EXPECT_EQ(ReadFile(root + "/files/a/" + kept), "one\ntwo\n");
    // A single undo has to be enough, so the restore must go into the tab as one undo action.
    FNSCI(sci, SCI_UNDO);
    EXPECT_EQ(text_of(sci), "one\ntwo\n");

    // A read-only tab (a debug session holds them so) takes nothing, and the Log says so.
    FNSCI(sci, SCI_SETREADONLY, 1);
    {
        DialogAnswerer again({yes()});
        gtk_button_clicked(GTK_BUTTON(button(win, "Restore to Active Tab")));
        EXPECT_EQ(again.answered(), 1u);
    }
    EXPECT_EQ(text_of(sci), "one\ntwo\n");
    EXPECT_NE(log().find("[AutoBackup] The editor tab is read-only; nothing restored."), std::string::npos) << log();
    // A refused restore adds no version either.
    EXPECT_EQ(HistNamesIn(root + "/files/a").size(), 2u);
    FNSCI(sci, SCI_SETREADONLY, 0);

    // Compare hides the window; the diff view closing brings it back on the same page and version.
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(views[0]));
    // The second row, so that falling back to the first one on return would be noticed.
    GtkTreePath* second = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(sel, second);
    gtk_tree_path_free(second);
    std::string chosen = column(views[0], 1)[1];
    gtk_button_clicked(GTK_BUTTON(button(win, "Compare with Current (Diff)")));
    EXPECT_FALSE(gtk_widget_get_visible(win));
    // Sent by hand in place of closing a diff view.
    SUBPLUGINSNOTIFYPROJECTEVENT(PLUGIN_EVENT_DIFF_CLOSED, "");
    EXPECT_TRUE(gtk_widget_get_visible(win));
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(nb)), 0);
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_selection_get_selected(sel, &model, &it));
    gchar* name = nullptr;
    gtk_tree_model_get(model, &it, 1, &name, -1);
    EXPECT_EQ(std::string(name ? name : ""), chosen);
    g_free(name);
}

TEST_F(HistoryPlugin, RestoringASnapshotFileKeepsWhatItReplaces) {
    g_mkdir_with_parents((dir + "/src").c_str(), 0755);
    GtkWidget* sci = open_focused("src/m.bas", "snapshot text\n");
    open_project("demo");
    ASSERT_TRUE(menu(4));
    ASSERT_TRUE(wait_log("[AutoBackup] Snapshot created: 0 file(s), project backup: yes."));
    ASSERT_TRUE(WriteFile(dir + "/src/m.bas", "changed on disk\n"));
    // The tab is told of the new disk time, so the change does not count as made behind its back
    // and the restore's question stays the only one.
    tab(0)->DISKMTIME = FNGETFILEDISKTIMESTAMP(dir + "/src/m.bas");
    // Snapshot, disk and tab now hold three different texts, so the check at the end can tell
    // which were kept.
    FNSCI(sci, SCI_SETTEXT, 0, (sptr_t) "edited in tab\n");
    ASSERT_TRUE(menu(0));
    GtkWidget* win = history_window();
    ASSERT_NE(win, nullptr);
    DialogAnswerer answers({yes()});
    gtk_button_clicked(GTK_BUTTON(button(win, "Restore File to Project")));
    EXPECT_EQ(answers.answered(), 1u);
    EXPECT_EQ(ReadFile(dir + "/src/m.bas"), "snapshot text\n");
    EXPECT_EQ(text_of(sci), "snapshot text\n");
    // Tab and disk hold the same text after the restore, so nothing is left to save.
    EXPECT_FALSE(tab(0)->MODIFIED);
    EXPECT_NE(log().find("[AutoBackup] Restored file from snapshot: src/m.bas"), std::string::npos) << log();
    std::vector<std::string> kept;
    // The group follows the file's path in the project: src/m.bas goes to files/src/m. Both
    // replaced texts are there, the one on disk and the one in the tab.
    for (const std::string& n : HistNamesIn(root + "/files/src/m")) kept.push_back(ReadFile(root + "/files/src/m/" + n));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"changed on disk\n", "edited in tab\n"}));
}

TEST_F(HistoryPlugin, SettingsDialogWritesSettingsThroughTheLinkAndRestartsTheTimer) {
    std::string real = dir + "/real-settings.ini";
    WriteFile(real, "[Settings]\nBackupLocation=0\nMaxFileVersions=20\n");
    // symlink fails on a name that exists, so the file from the set-up goes first.
    unlink((cfg + "/settings.ini").c_str());
    ASSERT_EQ(symlink(real.c_str(), (cfg + "/settings.ini").c_str()), 0);
    DialogAnswerer answers({[](GtkWidget* d) {
        std::vector<GtkWidget*> combos = FindWidgets(d, GTK_TYPE_COMBO_BOX_TEXT);
        ASSERT_EQ(combos.size(), 3u);
        // IntervalMin 0 shows the manual entry; the limit combos show "Unlimited" for 0.
        EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combos[0])), 0);
        // Entry 3 stands for 0, the value the plug-in loaded at its start. The 20 in the file
        // linked in since is not read, which is why 0 is written below.
        EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combos[1])), 3);
        GtkWidget* spin = FindWidget(d, GTK_TYPE_SPIN_BUTTON);
        EXPECT_FALSE(gtk_widget_get_sensitive(spin));
        // The last entry used here frees the minutes field, which was greyed out until then; the 1
        // set in it becomes IntervalMin=1.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combos[0]), 4);
        EXPECT_TRUE(gtk_widget_get_sensitive(spin));
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 1);
        // This entry of the project limit is written as MaxProjVersions=50.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combos[2]), 1);
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }});
    ASSERT_TRUE(menu(5));
    EXPECT_EQ(answers.answered(), 1u);
    struct stat st;
    ASSERT_EQ(lstat((cfg + "/settings.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Saving writes the whole set of keys, including those that the old file did not have.
    EXPECT_EQ(ReadFile(real),
              "[Settings]\nIntervalMin=1\nMaxFileVersions=0\nMaxProjVersions=50\nBackupLocation=0\n"
              "CustomBackupDir=\nBackupProjOnOpen=0\nLogBackups=1\n");
    // The one entry is the link itself.
    EXPECT_TRUE(HistNamesIn(cfg).size() == 1u) << "no temporary file is left beside it";
}

TEST_F(HistoryPlugin, RestoringAWholeSnapshotFirstKeepsTheFilesItReplaces) {
    g_mkdir_with_parents((dir + "/src").c_str(), 0755);
    WriteFile(dir + "/src/m.bas", "v1\n");
    WriteFile(dir + "/same.bas", "same\n");
    open_project("demo");
    ASSERT_TRUE(menu(4));
    ASSERT_TRUE(wait_log("[AutoBackup] Snapshot created: 0 file(s), project backup: yes."));
    std::vector<std::string> first = HistNamesIn(root + "/projects/demo");
    ASSERT_EQ(first.size(), 1u);
    // After the snapshot, one file changes and one appears, while same.bas stays equal to its
    // copy. The restore must treat the three differently.
    WriteFile(dir + "/src/m.bas", "v2\n");
    WriteFile(dir + "/new.bas", "new\n");
    ASSERT_TRUE(menu(0));
    GtkWidget* win = history_window();
    ASSERT_NE(win, nullptr);
    DialogAnswerer answers({choose_folder(dir)});
    gtk_button_clicked(GTK_BUTTON(button(win, "Restore Entire Snapshot to Folder...")));
    EXPECT_EQ(answers.answered(), 1u);
    // The count takes in same.bas, whose content did not change; new.bas is not in the snapshot,
    // so it is neither counted nor removed.
    EXPECT_NE(log().find("[AutoBackup] Restored project snapshot (2 file(s)) to: " + dir), std::string::npos) << log();
    EXPECT_EQ(ReadFile(dir + "/src/m.bas"), "v1\n");
    EXPECT_EQ(ReadFile(dir + "/new.bas"), "new\n");
    // Only the file whose content the restore changed is kept, as a snapshot of its own.
    std::vector<std::string> now = HistNamesIn(root + "/projects/demo");
    ASSERT_EQ(now.size(), 2u);
    // The snapshot that was not there before the restore, whichever way the two names sort.
    std::string kept = now[0] == first[0] ? now[1] : now[0];
    EXPECT_EQ(FNPLGCOUNTFILESRECURSIVE(root + "/projects/demo/" + kept), 1);
    EXPECT_EQ(ReadFile(root + "/projects/demo/" + kept + "/src/m.bas"), "v2\n");
    // The list shows it too, with the restored snapshot still selected.
    std::vector<GtkWidget*> views = FindWidgets(win, GTK_TYPE_TREE_VIEW);
    EXPECT_EQ(column(views[1], 1).size(), 2u);
}

TEST_F(HistoryPlugin, RestoringASnapshotOverATabWithUnsavedEditsAsksAboutIt) {
    g_mkdir_with_parents((dir + "/src").c_str(), 0755);
    WriteFile(dir + "/src/m.bas", "v1\n");
    open_project("demo");
    ASSERT_TRUE(menu(4));
    ASSERT_TRUE(wait_log("[AutoBackup] Snapshot created: 0 file(s), project backup: yes."));
    WriteFile(dir + "/src/m.bas", "v2\n");
    GtkWidget* sci = open_focused("src/m.bas", "v2\n");
    type_text(sci, "mine\n");
    TEDITORTAB* t = FNGETACTIVEEDITORTAB();
    ASSERT_TRUE(t->MODIFIED);
    // The log line expected when the user chooses to keep the tab's text.
    const std::string kept = "Unsaved changes kept in tab 'm.bas': its file was changed on disk: " + dir + "/src/m.bas";

    // Kept: the tab holds the user's text, still modified; the disk holds the restored file.
    std::string question;
    ASSERT_TRUE(menu(0));
    GtkWidget* win = history_window();
    ASSERT_NE(win, nullptr);
    {
        // The steps answer in order: first the folder chooser, then the question about the tab,
        // whose text is kept for checking once the restore is over.
        DialogAnswerer answers({choose_folder(dir), [&](GtkWidget* d) {
                                    gchar* text = nullptr;
                                    // The property comes back as a copy to free. For another kind
                                    // of dialog it stays null and the check on the question fails.
                                    if (GTK_IS_MESSAGE_DIALOG(d)) g_object_get(d, "text", &text, nullptr);
                                    question = text ? text : "";
                                    g_free(text);
                                    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_NO);
                                }});
        gtk_button_clicked(GTK_BUTTON(button(win, "Restore Entire Snapshot to Folder...")));
        EXPECT_EQ(answers.answered(), 2u);
    }
    EXPECT_NE(question.find("you also have unsaved changes"), std::string::npos) << question;
    EXPECT_EQ(ReadFile(dir + "/src/m.bas"), "v1\n");
    t = FNGETACTIVEEDITORTAB();
    EXPECT_EQ(text_of(t->SCIWIDGET), "v2\nmine\n");
    EXPECT_TRUE(t->MODIFIED);
    EXPECT_NE(log().find(kept), std::string::npos) << log();

    // Reload: the restored text replaces it, as the user said.
    WriteFile(dir + "/src/m.bas", "v3\n");
    {
        DialogAnswerer answers({choose_folder(dir), [](GtkWidget* d) {
                                    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES);
                                }});
        gtk_button_clicked(GTK_BUTTON(button(win, "Restore Entire Snapshot to Folder...")));
        EXPECT_EQ(answers.answered(), 2u);
    }
    t = FNGETACTIVEEDITORTAB();
    EXPECT_EQ(text_of(t->SCIWIDGET), "v1\n");
    EXPECT_FALSE(t->MODIFIED);
}

TEST_F(HistoryPlugin, OpeningAProjectSnapshotsItSilentlyWhenAskedTo) {
    WriteFile(cfg + "/settings.ini", "[Settings]\nBackupLocation=0\nBackupProjOnOpen=1\nLogBackups=0\n");
    // The settings were read when the set-up loaded the plug-in; it has to start again to see the
    // new ones.
    SUBPLUGINDEACTIVATE(index(), false, true);
    ASSERT_TRUE(FNPLUGINACTIVATE(index()));
    WriteFile(dir + "/main.bas", "Print 1\n");
    open_project("demo");
    // open_project only fills in the state, so the event that sets off the snapshot is sent here.
    SUBPLUGINSNOTIFYPROJECTEVENT(PLUGIN_EVENT_PROJECT_OPENED, "demo");
    // With LogBackups=0 there is no line to wait for, so the folder itself is watched.
    ASSERT_TRUE(PumpUntil([&] { return HistNamesIn(root + "/projects/demo").size() == 1; }));
    // A manual run goes through once the automatic one has finished.
    ASSERT_TRUE(PumpUntil([&] {
        // With no tab open, item 2 ends in this line once it is let through, and it is refused
        // while the snapshot run is still going. Asking again at each poll thus finds the moment
        // when the run is over, and the absence check below cannot come too early.
        if (count_in_log("[AutoBackup] Nothing to back up.") > 0) return true;
        menu(2);
        return false;
    }));
    EXPECT_EQ(log().find("[AutoBackup] Snapshot created"), std::string::npos) << log();
    EXPECT_EQ(ReadFile(root + "/projects/demo/" + HistNamesIn(root + "/projects/demo")[0] + "/main.bas"), "Print 1\n");
}
