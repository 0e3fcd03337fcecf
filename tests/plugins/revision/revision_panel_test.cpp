// The built git plug-in loaded through the host into a window with real editor tabs, driven
// through its own widgets, with the real git on temporary repositories.
#include <unistd.h>

#include "editor/editor_fixture.h"
#include "editor/gui_diff.h"
#include "plugins/host/plugin_manager.h"
#include "plugins/plugin_fixture.h"
#include "revision_fixture.h"

namespace {

// Depth-first search that tests a widget before its children and stops at the first match. A null
// root gives null, so callers may pass a notebook that does not exist. GTK answers with the class
// name for a widget that was given no name, so a search for such a name would hit the first
// unnamed widget of that class.
GtkWidget* find_named(GtkWidget* w, const std::string& name) {
    if (!w) return nullptr;
    if (name == gtk_widget_get_name(w)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GtkWidget* hit = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = kids; l && !hit; l = l->next) hit = find_named(GTK_WIDGET(l->data), name);
    // The list belongs to the caller but the widgets in it do not, so the list alone is freed.
    g_list_free(kids);
    return hit;
}

// Fixture for the git panel. A test builds its repositories first, then calls load() to start the
// plug-in, open_in() to give the panel a folder, and click(), press() or run_console() to act.
// Tasks run alongside the main loop, so wait_done() has to come between an action and the checks
// on its result.
class GitPanel : public EditorTest {
protected:
    std::string home, work, plugdir;
    GtkWidget* outer = nullptr;

    // Builds the host widgets the plug-in puts its own into, and a plug-in folder holding a single
    // link. It stops early when the base fixture has skipped the test, because the main window
    // used below would then be missing.
    void SetUp() override {
        EditorTest::SetUp();
        if (IsSkipped()) return;
        // The home comes before the work folder because MakeGitWorkDir writes .gitconfig into the
        // test's HOME, where git looks for it.
        home = FreshTestHome();
        work = MakeGitWorkDir();
        // The host's sidebar and status bar, beside the editor area of the fixture.
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(G_TIDE.MAINWINDOW));
        G_TIDE.SIDEBARNOTEBOOK = gtk_notebook_new();
        G_TIDE.STATUSBARBOX = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_pack_start(GTK_BOX(box), G_TIDE.SIDEBARNOTEBOOK, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), G_TIDE.STATUSBARBOX, FALSE, FALSE, 0);
        gtk_widget_show_all(G_TIDE.MAINWINDOW);
        plugdir = work + "/plugins";
        g_mkdir_with_parents(plugdir.c_str(), 0755);
        // The scanned folder holds this one library and nothing else, which is why load() can
        // insist on a plug-in count of exactly 1.
        ASSERT_EQ(symlink((std::string(ZUNVAR_BUILD_DIR) + "/plugins/revision_addon.so").c_str(),
                          (plugdir + "/revision_addon.so").c_str()),
                  0);
    }

    // GoogleTest calls this even when SetUp skipped or failed, hence the guards. The plug-in is
    // shut down while the sidebar and status bar still exist, then the host's pointers are
    // cleared, and the work tree is removed last, after the plug-in and the editor are finished
    // with its files.
    void TearDown() override {
        if (TestHasDisplay() && G_IPLUGINCOUNT > 0) ShutdownPluginsKeepingStdout();
        if (TestHasDisplay()) {
            G_TIDE.SIDEBARNOTEBOOK = nullptr;
            G_TIDE.STATUSBARBOX = nullptr;
        }
        EditorTest::TearDown();
        RemoveTree(work);
    }

    // The folder name is the plug-in's identifier, the same one that appears in the menu action
    // keys used by the tests.
    std::string cfg_dir() { return home + "/.Zunvar/plugins_config/org.zunvar.tools.git"; }

    // Starts the plug-in and waits for its first refresh. Settings are written before the scan so
    // that they are in place when the plug-in starts; with an empty string no file is created and
    // the plug-in runs on its defaults. The plug-in ends up at index 0, which the enable and
    // disable calls rely on.
    void load(const std::string& settings = "") {
        if (!settings.empty()) {
            g_mkdir_with_parents(cfg_dir().c_str(), 0755);
            ASSERT_TRUE(WriteFile(cfg_dir() + "/settings.ini", settings));
        }
        SUBPLUGINSSYSTEMINIT();
        SUBPLUGINSSCANDIRECTORY(plugdir);
        ASSERT_EQ(G_IPLUGINCOUNT, 1);
        ASSERT_TRUE(G_APLUGINS[0].ACTIVE);
        ASSERT_NE(w("git-sidebar"), nullptr);
        // The first refresh runs from the main loop.
        PumpEvents();
        wait_done();
    }

    // Finds a panel widget by name in the sidebar, then the bottom notebook, then the status bar,
    // and gives null when none has it. The lookup is done afresh on each call, so it stays valid
    // after the plug-in has been disabled and enabled again, when older widget pointers would
    // dangle.
    GtkWidget* w(const std::string& name) {
        GtkWidget* hit = find_named(G_TIDE.SIDEBARNOTEBOOK, name);
        if (!hit) hit = find_named(G_TIDE.BOTTOMNOTEBOOK, name);
        if (!hit) hit = find_named(G_TIDE.STATUSBARBOX, name);
        return hit;
    }

    // Runs the main loop until the running git task has completed.
    void wait_done() {
        // The console's Run button is insensitive while a task runs, so its state serves as the
        // busy flag. If no task has started yet the condition holds at once; an action that starts
        // its task from the main loop therefore needs PumpEvents() before this call.
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_sensitive(w("git-console-run")); },
                              std::chrono::seconds(20)));
        // One more round handles events still queued when the button became sensitive.
        PumpEvents();
    }

    void click(const std::string& name) {
        ASSERT_NE(w(name), nullptr) << name;
        gtk_button_clicked(GTK_BUTTON(w(name)));
    }

    // Opens a saved file of the folder so it becomes the panel's context, and waits for the refresh.
    void open_in(const std::string& dir, const std::string& name = "main.bas") {
        std::string path = dir + "/" + name;
        // An existing file keeps its content. A missing one is created, and inside a repository
        // that leaves an untracked file, which shows up in the change list and in the status item.
        if (!FileExists(path)) {
            ASSERT_TRUE(WriteFile(path, "print 1\n"));
        }
        SUBOPENFILEBYPATH(path);
        // The tab's activation reaches the plug-in from the main loop.
        PumpEvents();
        wait_done();
    }

    std::string console() {
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w("git-console")));
        GtkTextIter s, e;
        gtk_text_buffer_get_bounds(b, &s, &e);
        gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
        // The text is copied because GTK hands over an allocated buffer that is freed on the next
        // line.
        std::string out = t;
        g_free(t);
        return out;
    }

    // Reads the text of a label, or of a button or other single-child container whose child is a
    // label.
    std::string label(const std::string& name) {
        GtkWidget* l = w(name);
        if (GTK_IS_BIN(l)) l = gtk_bin_get_child(GTK_BIN(l));
        return gtk_label_get_text(GTK_LABEL(l));
    }

    // Texts of one model column, top row first; this counts model columns, while press() counts
    // view columns. In the file lists column 1 is the path and column 0 the status letter; in the
    // history column 1 is the commit subject.
    std::vector<std::string> rows(const std::string& view, int col = 1) {
        return ColumnTexts(gtk_tree_view_get_model(GTK_TREE_VIEW(w(view))), col);
    }

    // Index of the row whose path matches exactly. A missing path records a failure and gives -1,
    // which press() turns into false, so no event is sent to a wrong row.
    int row_of(const std::string& view, const std::string& path) {
        std::vector<std::string> r = rows(view);
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i] == path) return (int)i;
        ADD_FAILURE() << path << " not in " << view;
        return -1;
    }

    // A press of a mouse button on a cell of a list, as GTK delivers it.
    bool press(const std::string& view, int row, int col, GdkEventType type = GDK_BUTTON_PRESS, guint button = 1) {
        if (row < 0) return false;
        GtkTreeView* tv = GTK_TREE_VIEW(w(view));
        // Pending layout work is done first, since the cell area is computed from the current row
        // and column sizes.
        PumpEvents();
        GdkRectangle r;
        // The -1 ends the variable argument list; it is not part of the path.
        GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_get_cell_area(tv, p, gtk_tree_view_get_column(tv, col), &r);
        gtk_tree_path_free(p);
        GdkEvent* ev = gdk_event_new(type);
        // Cell areas are given in coordinates of the tree's bin window, so the event has to name
        // that window for x and y to hit the cell. Freeing the event drops a reference to the
        // window, hence the extra one taken here.
        ev->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(tv)));
        // The middle of the cell keeps the press clear of the borders to neighbouring rows and
        // columns.
        ev->button.x = r.x + r.width / 2.0;
        ev->button.y = r.y + r.height / 2.0;
        ev->button.button = button;
        // An event made by hand carries no device, so the seat's pointer is filled in as it would
        // be for a real press.
        gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gboolean handled = FALSE;
        g_signal_emit_by_name(tv, "button-press-event", ev, &handled);
        gdk_event_free(ev);
        return handled;
    }

    void type_message(const std::string& text) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w("git-commit-message"))), text.c_str(), -1);
    }
    std::string message() {
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w("git-commit-message")));
        GtkTextIter s, e;
        gtk_text_buffer_get_bounds(b, &s, &e);
        gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
        std::string out = t;
        g_free(t);
        return out;
    }

    void run_console(const std::string& text) {
        gtk_entry_set_text(GTK_ENTRY(w("git-console-entry")), text.c_str());
        g_signal_emit_by_name(w("git-console-entry"), "activate");
        wait_done();
    }

    // Paths in the index that differ from HEAD. With -z git writes names unquoted and ends each
    // with a zero byte, so a test can look for name plus zero byte and also match names containing
    // quotes, tabs or line feeds.
    std::string staged_names(const std::string& repo) {
        std::string out;
        EXPECT_EQ(FNGITEXECSYNCRAW("git", repo, {"diff", "--cached", "--name-only", "-z"}, out, false), 0);
        return out;
    }

    // A key press on the console entry; true when the entry's handler took it.
    bool key(guint keyval) {
        GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
        // The extra reference is for gdk_event_free, as in press(). The signal goes straight to
        // the entry, so the entry does not need the focus.
        ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(G_TIDE.MAINWINDOW)));
        ev->key.keyval = keyval;
        gboolean handled = FALSE;
        g_signal_emit_by_name(w("git-console-entry"), "key-press-event", ev, &handled);
        gdk_event_free(ev);
        return handled;
    }

    // A dialog now on screen, or null. Hidden dialogs are passed over, and if several are visible
    // the last one in GTK's list is returned.
    static GtkWidget* visible_dialog() {
        GList* tops = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
        g_list_free(tops);
        return found;
    }
};

// One hazard per name: a leading dash that reads as an option, double quotes, a tab, a line feed,
// and a star that git would expand as a pattern.
const std::string kNames[] = {"-n.bas", "a \"q\".bas", "tab\tx.bas", "nl\nx.bas", "s*.bas"};

}  // namespace

// Takes each awkward name through stage, unstage, diff and discard, and checks after staging that
// exactly this file was meant. The discard at the end of a round restores the committed text, so
// that file leaves the change list before the next name is tried.
TEST_F(GitPanel, AwkwardNamesAreStagedUnstagedDiffedAndDiscardedAsThemselves) {
    std::string r = InitRepo(work, "repo");
    for (const std::string& n : kNames) ASSERT_TRUE(WriteFile(r + "/" + n, "committed " + n + "\n"));
    // This name matches the pattern s*.bas. If the star were expanded when staging that file,
    // sX.bas would turn up in the index too.
    ASSERT_TRUE(WriteFile(r + "/sX.bas", "look-alike\n"));
    CommitAll(r, "base");
    load("[Settings]\nTempDir=" + work + "/diffs\n");
    open_in(r);
    // The star marks a changed work tree: open_in has just created main.bas, which is not in the
    // base commit.
    EXPECT_EQ(label("git-status-item"), "⎇ main *");
    EXPECT_TRUE(gtk_widget_get_visible(w("git-status-item")));
    for (const std::string& n : kNames) ASSERT_TRUE(WriteFile(r + "/" + n, "edited\n"));
    ASSERT_TRUE(WriteFile(r + "/sX.bas", "edited too\n"));
    // An untracked file and a decoy named like git's escaped form of it.
    const std::string untracked = "u \"q\".bas", decoy = "u \\\"q\\\".bas";
    ASSERT_TRUE(WriteFile(r + "/" + untracked, "u\n"));
    ASSERT_TRUE(WriteFile(r + "/" + decoy, "decoy\n"));
    // The decoy is staged so that it is no longer untracked itself, and --literal-pathspecs keeps
    // git from reading its backslashes as pattern escapes. A panel that took git's quoted output
    // for the real name would delete this file instead of the untracked one.
    Git(r, {"--literal-pathspecs", "add", "--", decoy});
    click("git-refresh");
    wait_done();

    for (const std::string& n : kNames) {
        SCOPED_TRACE(n);
        // View column 2 stages a row of the change list and unstages a row of the staged list.
        // Column 3 discards, and a double click on column 1 opens the diff.
        ASSERT_TRUE(press("git-changes", row_of("git-changes", n), 2));
        wait_done();
        // The closing zero byte ties the match to the end of a name, so a longer name that merely
        // starts the same way does not count.
        EXPECT_NE(staged_names(r).find(n + std::string(1, '\0')), std::string::npos);
        EXPECT_EQ(staged_names(r).find("sX.bas"), std::string::npos);
        EXPECT_NE(console().find("$ git add -- " + FNPLGQUOTEARG(n) + "\n"), std::string::npos) << console();
        ASSERT_TRUE(press("git-staged", row_of("git-staged", n), 2));
        wait_done();
        EXPECT_EQ(staged_names(r).find(n + std::string(1, '\0')), std::string::npos);

        // Diff: the committed side is the file's own committed text.
        int row = row_of("git-changes", n);
        ASSERT_TRUE(press("git-changes", row, 1, GDK_2BUTTON_PRESS));
        wait_done();
        // The left side is a separate file holding the committed text, while the right side is the
        // working file itself.
        EXPECT_EQ(ReadFile(G_TDIFF.LEFTPATH), "committed " + n + "\n");
        EXPECT_EQ(G_TDIFF.RIGHTPATH, r + "/" + n);

        // The answerer has to exist before the press, because the press is what brings up the
        // question.
        DialogAnswerer yes({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
        ASSERT_TRUE(press("git-changes", row_of("git-changes", n), 3));
        wait_done();
        EXPECT_EQ(yes.answered(), 1u);
        EXPECT_EQ(ReadFile(r + "/" + n), "committed " + n + "\n");
    }

    DialogAnswerer yes({[](GtkWidget* d) {
        // The question shows the name as it is on disk, with plain quotes and no backslashes.
        EXPECT_EQ(DialogAnswerer::Text(d), "Delete untracked file 'u \"q\".bas' permanently?");
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES);
    }});
    ASSERT_TRUE(press("git-changes", row_of("git-changes", untracked), 3));
    wait_done();
    EXPECT_FALSE(FileExists(r + "/" + untracked));
    EXPECT_EQ(ReadFile(r + "/" + decoy), "decoy\n");
    EXPECT_NE(console().find("$ git clean (delete untracked) " + FNPLGQUOTEARG(untracked) + "\n"), std::string::npos);
    EXPECT_EQ(log().find("[Git] Command failed"), std::string::npos) << log();
}

TEST_F(GitPanel, DiscardUnderATabWithUnsavedEditsAsksBeforeReloadingIt) {
    std::string r = InitRepo(work, "repo");
    ASSERT_TRUE(WriteFile(r + "/main.bas", "print 1\n"));
    ASSERT_TRUE(WriteFile(r + "/other.bas", "print 2\n"));
    CommitAll(r, "base");
    ASSERT_TRUE(WriteFile(r + "/main.bas", "disk edit\n"));
    ASSERT_TRUE(WriteFile(r + "/other.bas", "other edit\n"));
    load();
    // other.bas is opened first so that main.bas is the active tab when it is fetched below.
    open_in(r, "other.bas");
    open_in(r);
    TEDITORTAB* t = FNGETACTIVEEDITORTAB();
    FNSCI(t->SCIWIDGET, SCI_DOCUMENTEND);
    // The length 5 covers the four letters and the line feed. The tab then holds "disk
    // edit\nmine\n" while the file holds "disk edit\n".
    FNSCI(t->SCIWIDGET, SCI_ADDTEXT, 5, (sptr_t) "mine\n");
    ASSERT_TRUE(t->MODIFIED);
    // The tab is looked up again by its serial after the discard instead of trusting the old
    // pointer.
    uint64_t serial = t->SERIAL;
    click("git-refresh");
    wait_done();

    // The user keeps the editor's text: the tab stays as it was, modified, and the Log names it.
    std::string question;
    {
        // Two questions are expected in this order: confirm the discard, then whether to reload
        // the tab over its unsaved text. Yes followed by No restores the file on disk but leaves
        // the editor alone.
        DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); },
                                [&](GtkWidget* d) {
                                    question = DialogAnswerer::Text(d);
                                    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_NO);
                                }});
        ASSERT_TRUE(press("git-changes", row_of("git-changes", "main.bas"), 3));
        wait_done();
        EXPECT_EQ(answers.answered(), 2u);
    }
    EXPECT_NE(question.find("you also have unsaved changes"), std::string::npos) << question;
    EXPECT_EQ(ReadFile(r + "/main.bas"), "print 1\n");
    t = FNFINDEDITORTABBYSERIAL(serial);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(EditorTest::text_of(t->SCIWIDGET), "disk edit\nmine\n");
    EXPECT_TRUE(t->MODIFIED);
    EXPECT_NE(log().find("Unsaved changes kept in tab 'main.bas': its file was changed on disk: " + r + "/main.bas"),
              std::string::npos)
        << log();

    // A saved tab whose file git changes is reloaded silently.
    {
        // One answer is enough here: other.bas has no unsaved text, so the discard is confirmed
        // and no reload question follows.
        DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
        ASSERT_TRUE(press("git-changes", row_of("git-changes", "other.bas"), 3));
        wait_done();
        EXPECT_EQ(answers.answered(), 1u);
    }
    TEDITORTAB* other = nullptr;
    for (int i = 0; i < pages(); ++i)
        if (tab(i)->DISPLAYNAME == "other.bas") other = tab(i);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(EditorTest::text_of(other->SCIWIDGET), "print 2\n");
    EXPECT_FALSE(other->MODIFIED);
}

TEST_F(GitPanel, FreshRepositoryUnstageAllFallsBackAndUntrackedFolderGoesThroughClean) {
    std::string r = InitRepo(work, "fresh");
    load();
    open_in(r);
    // main.bas, written by open_in, is the one untracked file in a repository without commits.
    EXPECT_EQ(rows("git-changes"), std::vector<std::string>{"main.bas"});
    EXPECT_EQ(label("git-status-item"), "⎇ main *");
    ASSERT_TRUE(press("git-changes", 0, 2));
    wait_done();
    EXPECT_EQ(rows("git-staged"), std::vector<std::string>{"main.bas"});
    EXPECT_EQ(label("git-staged-label"), "Staged Changes (1)");
    // Without a commit "reset HEAD" fails: the index entries go through "rm --cached" instead.
    click("git-unstage-all");
    wait_done();
    // The second line is git's own output and shows that the entry left the index; with --cached
    // the file itself stays on disk.
    EXPECT_NE(console().find("$ git rm -r --cached .\nrm 'main.bas'\n"), std::string::npos) << console();
    // The console shows the command that worked, with no trace of a reset, and the Log reports no
    // failure either.
    EXPECT_EQ(console().find("$ git reset"), std::string::npos) << console();
    EXPECT_TRUE(rows("git-staged").empty());
    EXPECT_EQ(log().find("[Git] Command failed"), std::string::npos) << log();

    // A right-button press does nothing; the folder is cleaned by git.
    g_mkdir_with_parents((r + "/tmp").c_str(), 0755);
    ASSERT_TRUE(WriteFile(r + "/tmp/x.o", "x"));
    click("git-refresh");
    wait_done();
    // Git reports a wholly untracked folder as one entry with a closing slash, hence "tmp/" as the
    // row's path. The return value is ignored on purpose; what counts is that no dialog appears
    // and no task starts.
    press("git-changes", row_of("git-changes", "tmp/"), 3, GDK_BUTTON_PRESS, 3);
    EXPECT_EQ(visible_dialog(), nullptr);
    EXPECT_TRUE(gtk_widget_get_sensitive(w("git-console-run")));
    DialogAnswerer yes({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
    ASSERT_TRUE(press("git-changes", row_of("git-changes", "tmp/"), 3));
    wait_done();
    EXPECT_NE(console().find("$ git clean -fd -- \"tmp/\"\n"), std::string::npos) << console();
    EXPECT_FALSE(FileExists(r + "/tmp"));
    // main.bas is untracked as well, so its survival shows that the clean was limited to the
    // chosen folder.
    EXPECT_EQ(rows("git-changes"), std::vector<std::string>{"main.bas"});
}

TEST_F(GitPanel, CommitAndPushRefusedByTheRemoteKeepsTheMessageAndLogsTheExitCode) {
    std::string bare = work + "/remote.git";
    int64_t code = -1;
    Git(work, {"init", "-q", "--bare", bare}, &code);
    ASSERT_EQ(code, 0);
    std::string r = work + "/clone";
    Git(work, {"clone", "-q", bare, r}, &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(WriteFile(r + "/main.bas", "print 1\n"));
    CommitAll(r, "base");
    // Setting the upstream with -u is what lets git count commits ahead and behind, which the
    // button and status texts below depend on.
    Git(r, {"push", "-q", "-u", "origin", "main"}, &code);
    ASSERT_EQ(code, 0);
    // Installed after the first push, which it would otherwise have refused. A pre-receive hook
    // that exits with 1 rejects the whole push, and git passes its error text on to the client.
    ASSERT_TRUE(WriteFile(bare + "/hooks/pre-receive", "#!/bin/sh\necho 'policy: pushes are closed' >&2\nexit 1\n"));
    ASSERT_EQ(chmod((bare + "/hooks/pre-receive").c_str(), 0755), 0);

    load("[Settings]\nUserName=Test \"Q\" O'User\nUserEmail=q@example.org\n");
    open_in(r);
    EXPECT_EQ(label("git-status-item"), "⎇ main");
    ASSERT_TRUE(WriteFile(r + "/main.bas", "print 2\n"));
    click("git-refresh");
    wait_done();
    ASSERT_TRUE(press("git-changes", 0, 2));
    wait_done();
    // The text starts like an option, mixes both kinds of quotes and holds a shell substitution.
    // Going through a shell, it would create the file PWNED, which is checked for below.
    const std::string msg = "--amend \"q'uote\" $(touch PWNED)\nsecond line";
    type_message("\n  " + msg + "\n\n");
    click("git-commit-push");
    wait_done();
    // The 0x1f byte separates body and author because neither contains it. The blank lines and
    // spaces put around the message in the box are gone from the commit, while the quotes in the
    // author's name are kept.
    EXPECT_EQ(Git(r, {"log", "-1", "--format=%B%x1f%an"}), msg + "\n\x1fTest \"Q\" O'User\n");
    EXPECT_FALSE(FileExists(r + "/PWNED"));
    EXPECT_NE(console().find("$ git commit -m " + FNPLGQUOTEARG(msg) + "\n"), std::string::npos) << console();
    EXPECT_NE(console().find("policy: pushes are closed"), std::string::npos) << console();
    EXPECT_NE(log().find("[Git] Command failed (exit code 1). See Git Console for details."), std::string::npos)
        << log();
    // The box still holds the text exactly as typed, blanks included, although the commit itself
    // went through.
    EXPECT_EQ(message(), "\n  " + msg + "\n\n");
    // The commit exists locally and the push was refused, so the branch is one commit ahead, and
    // the history holds two commits: base and this one.
    EXPECT_EQ(label("git-push"), "↑ Push (1)");
    EXPECT_EQ(label("git-pull"), "↓ Pull");
    EXPECT_EQ(label("git-status-item"), "⎇ main ↑1");
    EXPECT_EQ(rows("git-log").size(), 2u);
    // The window with the panel and the status item stays in the build folder for a look.
    PumpEvents();
    GdkWindow* win = gtk_widget_get_window(G_TIDE.MAINWINDOW);
    // The capture can give null; the test then goes on without a picture.
    if (GdkPixbuf* shot = gdk_pixbuf_get_from_window(win, 0, 0, gdk_window_get_width(win), gdk_window_get_height(win))) {
        gdk_pixbuf_save(shot, ZUNVAR_BUILD_DIR "/git_panel_screenshot.png", "png", nullptr, nullptr);
        g_object_unref(shot);
    }

    // Only blanks and line feeds: nothing runs, the box takes the focus.
    type_message(" \n\t\n");
    // The focus is moved away first, so finding it in the message box afterwards shows that the
    // refused commit put it there.
    gtk_widget_grab_focus(w("git-console-entry"));
    click("git-commit");
    EXPECT_NE(log().find("[Git] Please enter a commit message first."), std::string::npos);
    EXPECT_TRUE(gtk_widget_has_focus(w("git-commit-message")));
}

TEST_F(GitPanel, InitializeWithAndWithoutTheGitignoreBox) {
    const std::string tmpl =
        "# FreeBASIC & Zunvar build artifacts\n*.exe\n*.o\n*.obj\n*.a\n*.dll\n*.so\n.zunvar_obj/\n.zunvar_backup/\n"
        "Bin/\nObj/\n";
    std::string with = work + "/with", without = work + "/without", existing = work + "/existing";
    for (const std::string& d : {with, without, existing}) g_mkdir_with_parents(d.c_str(), 0755);
    ASSERT_TRUE(WriteFile(existing + "/.gitignore", "mine\n"));
    load("[Settings]\nUserName=Init Person\n");
    // Three outcomes: the box ticked writes the template, the box cleared writes nothing, and an
    // existing .gitignore keeps its content even with the box ticked.
    struct Case {
        std::string dir;
        bool box;
        std::string want;
    } cases[] = {{with, true, tmpl}, {without, false, ""}, {existing, true, "mine\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        open_in(c.dir);
        EXPECT_TRUE(gtk_widget_get_visible(w("git-init-box")));
        EXPECT_FALSE(gtk_widget_get_visible(w("git-repo-box")));
        EXPECT_FALSE(gtk_widget_get_visible(w("git-status-item")));
        EXPECT_EQ(label("git-hint"), "No Git repository found in:\n" + c.dir);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w("git-gitignore")), c.box);
        click("git-init");
        wait_done();
        EXPECT_TRUE(FileExists(c.dir + "/.git"));
        EXPECT_EQ(ReadFile(c.dir + "/.gitignore"), c.want);
        EXPECT_TRUE(gtk_widget_get_visible(w("git-repo-box")));
        // Asking for the local value leaves out the global "Test User", so this name can only have
        // come from the plug-in's settings.
        EXPECT_EQ(Git(c.dir, {"config", "--local", "user.name"}), "Init Person\n");
        EXPECT_NE(console().find("$ git init\n"), std::string::npos);
    }
    // An untitled tab gives no folder: the button cannot act.
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled", "");
    PumpEvents();
    EXPECT_EQ(label("git-hint"), "No Git repository found in:\n(No active project or saved file)");
    EXPECT_FALSE(gtk_widget_get_sensitive(w("git-init")));
}

TEST_F(GitPanel, OneTaskAtATimeAndDisablingMidTaskEndsTheMuteAndKeepsTheHistory) {
    std::string r = InitRepo(work, "repo");
    CommitAll(r, "base");
    load();
    open_in(r);
    // The upper-case prefix checks that a typed "git" is dropped whatever its case; the history
    // further down gives back just "status".
    gtk_entry_set_text(GTK_ENTRY(w("git-console-entry")), "GIT status");
    // No wait follows, so the task is still marked as running for the next checks: the main loop
    // has not been run to report its end.
    g_signal_emit_by_name(w("git-console-entry"), "activate");
    EXPECT_TRUE(FNEDITORISEXTERNALCHANGEMUTED());
    click("git-pull");
    click("git-pull");  // insensitive buttons still reach the dispatch when clicked from code
    std::string l = log();
    size_t first = l.find("[Git] Another Git operation is currently running.");
    EXPECT_NE(first, std::string::npos) << l;
    // The plug-in goes away while its console task runs: Shutdown waits for git and ends the mute.
    ASSERT_TRUE(FNPLUGINSSETENABLED(0, false));
    EXPECT_FALSE(FNEDITORISEXTERNALCHANGEMUTED());
    EXPECT_EQ(find_named(G_TIDE.SIDEBARNOTEBOOK, "git-sidebar"), nullptr);
    EXPECT_EQ(find_named(G_TIDE.STATUSBARBOX, "git-status-item"), nullptr);
    PumpEvents();

    ASSERT_TRUE(FNPLUGINSSETENABLED(0, true));
    // Enabling builds new widgets, and w() finds those. The history recalled below was typed
    // before the plug-in was disabled, so it outlives the widgets.
    ASSERT_NE(w("git-sidebar"), nullptr);
    PumpEvents();
    wait_done();
    EXPECT_TRUE(gtk_widget_get_visible(w("git-repo-box")));
    EXPECT_TRUE(key(GDK_KEY_Up));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("git-console-entry"))), "status");
    // The cursor stands after the recalled text, and "status" has six characters.
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(w("git-console-entry"))), 6);
    // Going down past the newest entry empties the line.
    EXPECT_TRUE(key(GDK_KEY_Down));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("git-console-entry"))), "");

    // An unclosed quote runs nothing.
    run_console("commit -m \"open");
    // No git process ran, so -1 stands where git's exit code would be, and the Log reports it like
    // other failures.
    EXPECT_NE(console().find("$ git commit -m \"open\n[exit code: -1]\n"), std::string::npos) << console();
    EXPECT_NE(log().find("[Git] Command failed (exit code -1)."), std::string::npos);
}

TEST_F(GitPanel, HistorySelectionShowsTheCommitFilesAndBranchesCheckOut) {
    std::string r = InitRepo(work, "repo");
    ASSERT_TRUE(WriteFile(r + "/a.bas", "a\n"));
    CommitAll(r, "first");
    ASSERT_TRUE(WriteFile(r + "/b.bas", "b\n"));
    ASSERT_TRUE(WriteFile(r + "/a.bas", "a2\n"));
    CommitAll(r, "second");
    // Creates the branch at the second commit without switching to it, so main is still checked
    // out when the panel loads.
    Git(r, {"branch", "topic"});
    load();
    // a.bas already exists, so open_in adds no untracked file, and the status text at the end
    // carries no star.
    open_in(r, "a.bas");
    EXPECT_EQ(rows("git-log"), (std::vector<std::string>{"second", "first"}));
    // Nothing has been selected by the test yet: the newest commit is shown from the start, with
    // a.bas modified and b.bas added.
    EXPECT_EQ(rows("git-commit-files"), (std::vector<std::string>{"a.bas", "b.bas"}));
    EXPECT_EQ(rows("git-commit-files", 0), (std::vector<std::string>{"M", "A"}));
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(w("git-log")));
    // Row 1 is the older commit, "first", which contains a.bas alone.
    GtkTreePath* p = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(sel, p);
    gtk_tree_path_free(p);
    wait_done();
    EXPECT_EQ(rows("git-commit-files"), std::vector<std::string>{"a.bas"});
    // The selection survives a refresh.
    click("git-refresh");
    wait_done();
    EXPECT_EQ(rows("git-commit-files"), std::vector<std::string>{"a.bas"});
    p = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(w("git-commit-files")), p, nullptr);
    gtk_tree_path_free(p);
    wait_done();
    // The commit "first" has no parent, so the left side of the diff is empty and the right side
    // holds the file as added.
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "");
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(1), "a\n");

    GtkComboBox* combo = GTK_COMBO_BOX(w("git-branch"));
    EXPECT_EQ(gtk_combo_box_get_active(combo), 0);
    // Filling the branch list and marking the current branch must not count as a choice by the
    // user, or each refresh would start a checkout.
    EXPECT_EQ(console().find("$ git checkout"), std::string::npos);
    // Entry 1 is topic, after main. Setting it from code emits the same change signal as a user's
    // choice, and that starts the checkout.
    gtk_combo_box_set_active(combo, 1);
    wait_done();
    EXPECT_EQ(Git(r, {"branch", "--show-current"}), "topic\n");
    EXPECT_EQ(label("git-status-item"), "⎇ topic");
}

TEST_F(GitPanel, SettingsFileAndDialog) {
    std::string r = InitRepo(work, "repo");
    CommitAll(r, "base");
    load("[Settings]\nGitPath=\nAutoRefresh=FALSE\nTempDir=" + work + "/t\n");
    // AutoRefresh off: opening a file of the repository leaves the panel as it was.
    ASSERT_TRUE(WriteFile(r + "/x.bas", "x\n"));
    SUBOPENFILEBYPATH(r + "/x.bas");
    PumpEvents();
    EXPECT_FALSE(gtk_widget_get_visible(w("git-repo-box")));
    // Covers how input is cleaned on saving: a path of blanks becomes "git", the name loses its
    // outer blanks, and the TempDir from the old file is carried over unchanged.
    DialogAnswerer ok({[](GtkWidget* d) {
        gtk_entry_set_text(GTK_ENTRY(find_named(d, "git-cfg-path")), "  ");
        gtk_entry_set_text(GTK_ENTRY(find_named(d, "git-cfg-name")), " Name ");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(find_named(d, "git-cfg-autorefresh")), TRUE);
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }});
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY("PLG:org.zunvar.tools.git:5"));
    // Checked without pumping the main loop first, so the menu action does not return before its
    // dialog has been answered.
    EXPECT_EQ(ok.answered(), 1u);
    EXPECT_EQ(ReadFile(cfg_dir() + "/settings.ini"),
              "[Settings]\nGitPath=git\nUserName=Name\nUserEmail=\nAutoRefresh=1\nTempDir=" + work + "/t\n");
    wait_done();
    // Accepting the dialog with AutoRefresh switched on refreshes the panel, which now shows the
    // repository it ignored before.
    EXPECT_TRUE(gtk_widget_get_visible(w("git-repo-box")));
    // No stray temporary files beside settings.ini.
    GDir* d = g_dir_open(cfg_dir().c_str(), 0, nullptr);
    int n = 0;
    while (g_dir_read_name(d)) ++n;
    g_dir_close(d);
    EXPECT_EQ(n, 1);
}

TEST_F(GitPanel, RepositoryRootIsFoundUpToThirtyOneLevelsAbove) {
    std::string r = InitRepo(work, "repo");
    CommitAll(r, "base");
    std::string deep = r;
    // Puts deep 31 folders below the root, the farthest the search reaches. The extra folder made
    // next is 32 below, so the same repository is not found from there and the panel offers to
    // create one.
    for (int i = 0; i < 31; ++i) deep += "/d";
    g_mkdir_with_parents((deep + "/d").c_str(), 0755);
    load();
    open_in(deep);
    EXPECT_TRUE(gtk_widget_get_visible(w("git-repo-box")));
    open_in(deep + "/d");
    EXPECT_TRUE(gtk_widget_get_visible(w("git-init-box")));
    EXPECT_FALSE(gtk_widget_get_visible(w("git-repo-box")));
}

TEST_F(GitPanel, ConsoleRunsWithoutARepositoryAndKeepsTheNewestFiftyCommands) {
    std::string plain = work + "/plain";
    g_mkdir_with_parents(plain.c_str(), 0755);
    load();
    open_in(plain);
    // Runs 51 commands, c0 to c50, one more than the history holds, so c0 falls out and c1 is the
    // oldest left. The double blank checks that the line is split into arguments: the console
    // echoes it with a single one.
    for (int i = 0; i <= 50; ++i) run_console("git  rev-parse --git-dir c" + std::to_string(i));
    EXPECT_NE(console().find("$ git rev-parse --git-dir c50\nfatal: not a git repository"), std::string::npos);
    EXPECT_FALSE(gtk_widget_get_visible(w("git-repo-box")));
    run_console("rev-parse --git-dir c50");  // the same as the newest: not added again
    // Fifty steps up from the empty line lead from c50 to c1. Had the repeated c50 been added, c1
    // would have been pushed out and this would stop at c2. One more step up stays on c1.
    for (int i = 0; i < 50; ++i) key(GDK_KEY_Up);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("git-console-entry"))), "rev-parse --git-dir c1");
    key(GDK_KEY_Up);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("git-console-entry"))), "rev-parse --git-dir c1");
    key(GDK_KEY_Down);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("git-console-entry"))), "rev-parse --git-dir c2");
    click("git-console-clear");
    EXPECT_EQ(console(), "");
}

TEST_F(GitPanel, FetchPullReloadsTheOpenTabAndNewBranchAndStageAll) {
    std::string bare = work + "/remote.git", r = work + "/mine", other = work + "/other";
    int64_t code = -1;
    Git(work, {"init", "-q", "--bare", bare}, &code);
    ASSERT_EQ(code, 0);
    Git(work, {"clone", "-q", bare, r}, &code);
    ASSERT_TRUE(WriteFile(r + "/main.bas", "print 1\n"));
    ASSERT_TRUE(WriteFile(r + "/b.bas", "b\n"));
    CommitAll(r, "base");
    Git(r, {"push", "-q", "-u", "origin", "main"}, &code);
    ASSERT_EQ(code, 0);
    Git(work, {"clone", "-q", bare, other}, &code);
    // The second clone pushes a change to main.bas, so the first clone is one commit behind
    // without knowing it until it fetches.
    ASSERT_TRUE(WriteFile(other + "/main.bas", "print \"from elsewhere\"\n"));
    CommitAll(other, "theirs");
    Git(other, {"push", "-q"}, &code);
    ASSERT_EQ(code, 0);

    load();
    open_in(r);
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(label("git-pull"), "↓ Pull");
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY("PLG:org.zunvar.tools.git:4"));
    wait_done();
    EXPECT_NE(console().find("$ git fetch --all --prune\n"), std::string::npos) << console();
    // A fetch updates what is known of the remote but not the work tree, so the panel can show one
    // commit to pull while the open tab still has the old text.
    EXPECT_EQ(label("git-pull"), "↓ Pull (1)");
    EXPECT_EQ(label("git-status-item"), "⎇ main ↓1");
    click("git-pull");
    // Checked straight after the click, before the main loop runs. While the mute lasts the editor
    // does not react to files git rewrites; it ends with the task, and the unmodified tab then has
    // the new text.
    EXPECT_TRUE(FNEDITORISEXTERNALCHANGEMUTED());
    wait_done();
    EXPECT_FALSE(FNEDITORISEXTERNALCHANGEMUTED());
    EXPECT_NE(console().find("$ git pull\n"), std::string::npos) << console();
    EXPECT_EQ(text_of(tab->SCIWIDGET), "print \"from elsewhere\"\n");
    EXPECT_FALSE(tab->MODIFIED);
    EXPECT_EQ(label("git-pull"), "↓ Pull");

    DialogAnswerer create({[](GtkWidget* d) {
        // The blanks around the name are dropped before it reaches git.
        gtk_entry_set_text(GTK_ENTRY(find_named(d, "git-new-branch-entry")), "  feature/x ");
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    }});
    click("git-new-branch");
    wait_done();
    EXPECT_EQ(create.answered(), 1u);
    EXPECT_NE(console().find("$ git checkout -b \"feature/x\"\n"), std::string::npos) << console();
    EXPECT_EQ(Git(r, {"branch", "--show-current"}), "feature/x\n");
    // The new branch has no upstream, so the text carries no arrows.
    EXPECT_EQ(label("git-status-item"), "⎇ feature/x");

    ASSERT_TRUE(WriteFile(r + "/b.bas", "b2\n"));
    ASSERT_TRUE(WriteFile(r + "/c.bas", "c\n"));
    click("git-refresh");
    wait_done();
    click("git-stage-all");
    wait_done();
    EXPECT_NE(console().find("$ git add -A\n"), std::string::npos);
    EXPECT_EQ(rows("git-staged"), (std::vector<std::string>{"b.bas", "c.bas"}));
    // b.bas was in the base commit and counts as modified; c.bas was untracked and becomes an
    // addition.
    EXPECT_EQ(rows("git-staged", 0), (std::vector<std::string>{"M", "A"}));
    EXPECT_TRUE(rows("git-changes").empty());
    click("git-unstage-all");
    wait_done();
    // The base commit exists, so the plain reset works and the fallback for a repository without
    // commits is not needed. Both edits return to the change list.
    EXPECT_NE(console().find("$ git reset HEAD\n"), std::string::npos);
    EXPECT_EQ(rows("git-changes").size(), 2u);
}

TEST_F(GitPanel, ClosingTheWorkingFileDiffRefreshesAlsoWithAutoRefreshOff) {
    std::string r = InitRepo(work, "repo");
    ASSERT_TRUE(WriteFile(r + "/main.bas", "print 1\n"));
    CommitAll(r, "base");
    load("[Settings]\nAutoRefresh=0\n");
    SUBOPENFILEBYPATH(r + "/main.bas");
    PumpEvents();
    // With AutoRefresh off the panel waits for the Refresh button, even after its start and the
    // opening of a tab.
    EXPECT_FALSE(gtk_widget_get_visible(w("git-repo-box")));
    click("git-refresh");
    wait_done();
    ASSERT_TRUE(WriteFile(r + "/main.bas", "print 2\n"));
    click("git-refresh");
    wait_done();
    // The open tab is the diff's right side, so the diff follows its text.
    ASSERT_TRUE(press("git-changes", row_of("git-changes", "main.bas"), 1, GDK_2BUTTON_PRESS));
    wait_done();
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "print 1\n");
    // A serial other than 0 ties the right side to the open tab.
    EXPECT_NE(G_TDIFF.RIGHTTABSERIAL, 0u);
    // Created while the diff is open and with no click afterwards, so its row can only come from
    // the refresh that closing the diff starts.
    ASSERT_TRUE(WriteFile(r + "/new.bas", "n\n"));
    SUBDIFFCLOSEVIEW();
    // The refresh is started from the main loop, so it has to be let in before wait_done() looks
    // at the busy state.
    PumpEvents();
    wait_done();
    EXPECT_EQ(rows("git-changes"), (std::vector<std::string>{"main.bas", "new.bas"}));
    // With no working-file diff pending, a closing diff view leaves the panel alone.
    ASSERT_TRUE(WriteFile(r + "/third.bas", "t\n"));
    SUBDIFFOPENFILES(r + "/main.bas", r + "/new.bas");
    SUBDIFFCLOSEVIEW();
    PumpEvents();
    // Still two rows: third.bas is on disk but the panel has not looked again, as this diff was
    // opened by the editor and not from the change list.
    EXPECT_EQ(rows("git-changes").size(), 2u);
}
