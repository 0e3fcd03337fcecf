// The snippets plug-in loaded from the build's plugins folder: the manager window and the editor
// dialog with real widgets and real editor tabs, snippets.ini on disk.
#include <signal.h>
#include <sys/resource.h>

#include "editor/editor_fixture.h"
#include "plugins/host/plugin_manager.h"
#include "plugins/plugin_fixture.h"
#include "settings/shortcuts_manager.h"

namespace {

// The opening text that ini expectations share, ending after the `[Meta]` line so each test adds
// its own `Count=` line and sections. Tests compare the whole file with this text, so a change in
// the plug-in's comment line or spacing fails them.
const char kHeader[] = "; Zunvar Snippets Manager Database\n[Meta]\n";

// Builds one snippet section as the plug-in writes it, with the blank line in front. Nothing is
// escaped here: `code` must already be in its stored form, so a line break is passed as a
// backslash and an n ("\\n" in C++), not as a real newline.
std::string section(int i, const std::string& cat, const std::string& title, const std::string& code) {
    return "\n[Snippet_" + std::to_string(i) + "]\nCategory=" + cat + "\nTitle=" + title + "\nCode=" + code + "\n";
}

// Fixture for the manager tests. SetUp prepares a fresh home and the key handler but loads no
// plug-in, so each test calls load() first, with the ini it wants. The widget helpers look
// everything up from the window's title and widget types on each call and keep no pointers, so
// they need the manager window to exist: call open_manager() or press F11 before using them.
class ClipsManager : public EditorTest {
protected:
    std::string cfg;

    // A skip in the base SetUp returns only from that function, so the state is tested again here
    // before G_TIDE.MAINWINDOW is touched.
    void SetUp() override {
        EditorTest::SetUp();
        if (IsSkipped()) return;
        cfg = FreshTestHome() + "/.Zunvar/plugins_config/org.zunvar.tools.snippets";
        g_mkdir_with_parents(cfg.c_str(), 0755);
        // Keys reach the program's shortcuts as they do in the real main window.
        g_signal_connect(G_TIDE.MAINWINDOW, "key-press-event", G_CALLBACK(CBONMAINWINDOWKEYPRESS), nullptr);
    }
    // Plug-ins are shut down before the base class takes the editor apart, the reverse of the
    // order they came up in. Without a display the test was skipped, so there is nothing to shut
    // down.
    void TearDown() override {
        if (TestHasDisplay()) ShutdownPluginsKeepingStdout();
        EditorTest::TearDown();
    }

    // Writes the ini before the plug-ins are scanned, so it is in place whenever the plug-in reads
    // it. An empty string writes no file at all, which is the first-run case, not an empty
    // database. The ASSERT leaves only this helper, so after a failed write the test itself goes
    // on.
    void load(const std::string& ini) {
        if (!ini.empty()) {
            ASSERT_TRUE(WriteFile(ini_path(), ini));
        }
        SUBPLUGINSSYSTEMINIT();
        SUBPLUGINSSCANDIRECTORY(std::string(ZUNVAR_BUILD_DIR) + "/plugins");
    }
    std::string ini_path() const { return cfg + "/snippets.ini"; }
    std::string ini() const { return ReadFile(ini_path()); }

    // Runs the menu action directly, without a key press. It checks only that the window exists,
    // not that it is visible; use shown() for that.
    void open_manager() {
        ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY("PLG:org.zunvar.tools.snippets:0"));
        ASSERT_NE(window(), nullptr);
    }
    // Finds the manager by its exact title among all top-level windows. GTK lists hidden ones too,
    // so a non-null result means the window was built, not that it is on screen. The list holds
    // borrowed pointers: only the list itself is freed.
    static GtkWidget* window() {
        GList* tops = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        for (GList* l = tops; l; l = l->next) {
            const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
            if (t && std::string(t) == "Snippets Manager") found = GTK_WIDGET(l->data);
        }
        g_list_free(tops);
        return found;
    }
    static bool shown() { return window() && gtk_widget_get_visible(window()); }
    static GtkWidget* tree() { return FindWidget(window(), GTK_TYPE_TREE_VIEW); }
    static GtkWidget* search() { return FindWidget(window(), GTK_TYPE_SEARCH_ENTRY); }
    static GtkWidget* combo() { return FindWidget(window(), GTK_TYPE_COMBO_BOX_TEXT); }
    static GtkWidget* preview() { return FindWidget(window(), GTK_TYPE_TEXT_VIEW); }
    // Matches the whole label, dots included: "Add..." is found, "Add" is not. Buttons without a
    // label return null from GTK and are passed over before the comparison.
    static GtkWidget* button(GtkWidget* root, const std::string& label) {
        for (GtkWidget* b : FindWidgets(root, GTK_TYPE_BUTTON))
            if (gtk_button_get_label(GTK_BUTTON(b)) && label == gtk_button_get_label(GTK_BUTTON(b))) return b;
        return nullptr;
    }
    // Emits the clicked signal at once, with no pointer event. Where the handler runs a dialog, a
    // DialogAnswerer must already be in place, because the answers have to come while this call is
    // still running.
    static void click(const std::string& label) {
        GtkWidget* b = button(window(), label);
        ASSERT_NE(b, nullptr) << label;
        gtk_button_clicked(GTK_BUTTON(b));
    }
    // "category|title" per row, in list order.
    static std::vector<std::string> rows() {
        // Reads the model the view shows, so filtered-out snippets are missing. Column 0 is the
        // category and column 1 the title; gtk_tree_model_get returns copies, which are freed for
        // each row.
        std::vector<std::string> out;
        GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(tree()));
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar *c = nullptr, *t = nullptr;
            gtk_tree_model_get(m, &it, 0, &c, 1, &t, -1);
            out.push_back(std::string(c) + "|" + t);
            g_free(c);
            g_free(t);
        }
        return out;
    }
    // Returns an empty string when no row is selected, so a test cannot tell that from a selected
    // row with an empty title.
    static std::string selected_title() {
        GtkTreeModel* m = nullptr;
        GtkTreeIter it;
        if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree())), &m, &it)) return "";
        gchar* t = nullptr;
        gtk_tree_model_get(m, &it, 1, &t, -1);
        std::string s = t;
        g_free(t);
        return s;
    }
    // Selects the first row with this title, so titles in a test's ini should be unique. A title
    // the current filter hides counts as missing: the failure is recorded, the selection stays as
    // it was and the test goes on.
    static void select_title(const std::string& title) {
        GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(tree()));
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar* t = nullptr;
            gtk_tree_model_get(m, &it, 1, &t, -1);
            bool hit = title == t;
            g_free(t);
            if (hit) {
                gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree())), &it);
                return;
            }
        }
        ADD_FAILURE() << "no row " << title;
    }
    static std::vector<std::string> combo_entries(GtkWidget* c) {
        std::vector<std::string> out;
        GtkTreeModel* m = gtk_combo_box_get_model(GTK_COMBO_BOX(c));
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar* t = nullptr;
            gtk_tree_model_get(m, &it, 0, &t, -1);
            out.push_back(t);
            g_free(t);
        }
        return out;
    }
    // GTK returns null when no entry is active; that becomes an empty string here.
    static std::string active_text(GtkWidget* c) {
        gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(c));
        std::string s = t ? t : "";
        g_free(t);
        return s;
    }
    static std::string view_text(GtkWidget* view) {
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkTextIter a, z;
        gtk_text_buffer_get_bounds(b, &a, &z);
        gchar* t = gtk_text_buffer_get_text(b, &a, &z, TRUE);
        std::string s = t;
        g_free(t);
        return s;
    }
    static void set_view_text(GtkWidget* view, const std::string& s) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), s.c_str(), -1);
    }
    // The editor dialog's category entry, title entry and code view.
    struct EditorFields {
        GtkWidget* category;
        GtkWidget* title;
        GtkWidget* code;
    };
    // The search for entries also finds the one inside the category combo, since that is an entry
    // as well. It is taken from the combo first and then excluded, which leaves the title entry.
    // Another entry added to the dialog would make this pick the last one found.
    static EditorFields fields(GtkWidget* dlg) {
        GtkWidget* combo = FindWidget(dlg, GTK_TYPE_COMBO_BOX_TEXT);
        GtkWidget* cat_entry = gtk_bin_get_child(GTK_BIN(combo));
        GtkWidget* title = nullptr;
        for (GtkWidget* e : FindWidgets(dlg, GTK_TYPE_ENTRY))
            if (e != cat_entry) title = e;
        return {cat_entry, title, FindWidget(dlg, GTK_TYPE_TEXT_VIEW)};
    }
};

TEST_F(ClipsManager, MenuItemsAndF11TogglesWithFocusInSearch) {
    load("");
    std::vector<std::string> items;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i) {
        const TPLUGINMENUITEM& m = G_APLUGINMENUS[i];
        // The scan loads the whole plug-ins folder, so the global menu table is narrowed to this
        // plug-in by its key.
        if (m.INIKEY.find("org.zunvar.tools.snippets") != std::string::npos)
            items.push_back(std::to_string(m.LOCATION) + " " + m.LABEL + " [" + m.ACCEL + "]");
    }
    EXPECT_EQ(items, (std::vector<std::string>{"0 Open Snippets Manager... [F11]", "0 Save Selection as Snippet... []",
                                                "2 Insert Snippet... []", "2 Save Selection as Snippet... []"}));

    GtkWidget* sci = open_focused("a.bas", "x\n");
    SendKey(sci, GDK_KEY_F11);
    ASSERT_TRUE(shown());
    GtkWidget* win = window();
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(win)), GTK_WINDOW(G_TIDE.MAINWINDOW));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(win)), search());
    EXPECT_EQ(combo_entries(combo()), (std::vector<std::string>{"All Categories"}));
    // With no snippets there is no row to select, so Insert is disabled.
    EXPECT_FALSE(gtk_widget_get_sensitive(button(win, "Insert")));
    // Tab leads from the search field to the list, not to the preview below it.
    SendKey(search(), GDK_KEY_Tab);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(win)), tree());

    // F11 pressed inside the window reaches the shortcut too.
    SendKey(search(), GDK_KEY_F11);
    EXPECT_FALSE(shown());
    SendKey(sci, GDK_KEY_F11);
    EXPECT_TRUE(shown());
    SendKey(search(), GDK_KEY_Escape);
    EXPECT_FALSE(shown());
    open_manager();
    click("Close");
    EXPECT_FALSE(shown());
    open_manager();
    gtk_window_close(GTK_WINDOW(win));
    // gtk_window_close only queues the close request; the events must run before the result can be
    // seen.
    PumpEvents();
    EXPECT_FALSE(shown());
    // The same widget comes back: hiding by F11, Escape, the Close button or the window's close
    // request never destroys the window, so pointers to it stay valid.
    EXPECT_EQ(window(), win);
}

TEST_F(ClipsManager, SearchAndCategoryFilterNarrowTheList) {
    // Two spellings of one category, one snippet without a category and one whose match lies only
    // in its code: each covers a separate rule of the list and the filter.
    load(std::string(kHeader) + "Count=4\n" + section(0, "loops", "For", "For i = 1 To 10") +
         section(1, "Loops", "While", "While x\\nWend") + section(2, "", "Print", "print 1") +
         section(3, "IO", "Open", "Open f For Input As #1"));
    open_manager();
    // Rows keep the file's order and their own spelling, and an empty category is shown as "-".
    EXPECT_EQ(rows(), (std::vector<std::string>{"loops|For", "Loops|While", "-|Print", "IO|Open"}));
    EXPECT_EQ(selected_title(), "For");
    EXPECT_EQ(view_text(preview()), "For i = 1 To 10");
    // The combo is sorted after its fixed first entry, keeps the first spelling met ("loops") and
    // has no entry for the empty category.
    EXPECT_EQ(combo_entries(combo()), (std::vector<std::string>{"All Categories", "IO", "loops"}));

    // Each typed character narrows the list; code counts, letter case does not.
    TypeKeys(search(), "F");
    // GtkSearchEntry reports a change after a short delay, so the row count is waited for rather
    // than checked at once. "F" is in the title "For" and in the code of "Open", and nowhere in
    // "While" or "Print".
    ASSERT_TRUE(PumpUntil([] { return rows().size() == 2; })) << rows().size();
    EXPECT_EQ(rows(), (std::vector<std::string>{"loops|For", "IO|Open"}));
    // The field now holds "For in". "Open f For Input" contains it when case is ignored; "For i =
    // 1 To 10" does not, because a space follows the i.
    TypeKeys(search(), "or in");
    ASSERT_TRUE(PumpUntil([] { return rows().size() == 1; }));
    EXPECT_EQ(rows(), (std::vector<std::string>{"IO|Open"}));
    EXPECT_EQ(selected_title(), "Open");
    gtk_entry_set_text(GTK_ENTRY(search()), "");
    ASSERT_TRUE(PumpUntil([] { return rows().size() == 4; }));

    // One category entry for both spellings; it shows both, and the selection survives when shown.
    select_title("While");
    // Index 2 is "loops", after "All Categories" and "IO".
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo()), 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"loops|For", "Loops|While"}));
    EXPECT_EQ(selected_title(), "While");
    EXPECT_EQ(view_text(preview()), "While x\nWend");
    // The category filter is still on "loops", so search and category apply together. An empty
    // result must also clear the preview and disable the buttons that need a row.
    gtk_entry_set_text(GTK_ENTRY(search()), "zzz");
    ASSERT_TRUE(PumpUntil([] { return rows().empty(); }));
    EXPECT_EQ(view_text(preview()), "");
    for (const char* b : {"Insert", "Edit...", "Delete"}) EXPECT_FALSE(gtk_widget_get_sensitive(button(window(), b)));
    EXPECT_TRUE(gtk_widget_get_sensitive(button(window(), "Add...")));
}

TEST_F(ClipsManager, ActivatingARowInsertsWithIndentationAndCaretAtCursor) {
    load(std::string(kHeader) + "Count=2\n" + section(0, "", "If", "If $CURSOR$ Then\\nEnd If") +
         section(1, "", "Wrap", "Do\\n$SELECTION$\\nLoop"));
    open_manager();
    click("Insert");
    EXPECT_NE(log().find("[Snippets] No active editor tab.\n"), std::string::npos) << log();

    GtkWidget* sci = open_focused("crlf.bas", "Sub main\r\n    \r\nEnd Sub\r\n");
    FNSCI(sci, SCI_SETEOLMODE, SC_EOL_CRLF);
    // "Sub main" and its CRLF take 10 bytes and the indentation 4, so 14 is the end of the blank
    // line's indentation.
    FNSCI(sci, SCI_GOTOPOS, 14);
    // The keyboard is in the manager, as after a click on its row.
    gtk_window_present(GTK_WINDOW(window()));
    // Waits until the manager really is active; otherwise the later check that the main window is
    // active could pass without any change of focus.
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(window())); }));
    GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
    // Emits the signal that a double click or Enter on the row gives; path 0 is the "If" snippet.
    gtk_tree_view_row_activated(GTK_TREE_VIEW(tree()), path, gtk_tree_view_get_column(GTK_TREE_VIEW(tree()), 0));
    gtk_tree_path_free(path);
    EXPECT_EQ(text_of(sci), "Sub main\r\n    If  Then\r\n    End If\r\nEnd Sub\r\n");
    // The caret lands where $CURSOR$ stood: 14 plus the three characters of "If " is 17. The
    // anchor is there too, so nothing is selected.
    EXPECT_EQ(FNSCI(sci, SCI_GETCURRENTPOS), 17);
    EXPECT_EQ(FNSCI(sci, SCI_GETANCHOR), 17);
    // Typing goes on in the editor: its window holds the keyboard, the manager stays open.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(G_TIDE.MAINWINDOW)), sci);
    EXPECT_TRUE(PumpUntil([] { return gtk_window_is_active(GTK_WINDOW(G_TIDE.MAINWINDOW)); }));
    EXPECT_TRUE(shown());

    // The selection goes in unchanged; without $CURSOR$ the caret ends after the text.
    FNSCI(sci, SCI_SETSEL, 14, 22);
    select_title("Wrap");
    click("Insert");
    EXPECT_EQ(text_of(sci), "Sub main\r\n    Do\r\n    If  Then\r\n    Loop\r\n    End If\r\nEnd Sub\r\n");
    // From 14: "Do" and CRLF reach 18, the indentation 22, the eight selected characters 30, CRLF
    // 32, the indentation 36 and "Loop" 40.
    EXPECT_EQ(FNSCI(sci, SCI_GETCURRENTPOS), 40);
}

TEST_F(ClipsManager, AddEditAndDeleteRewriteSnippetsIni) {
    load("");
    open_manager();
    std::string warning;
    {
        // One click on Add leads to three answers in this order: the editor with a blank title,
        // the warning, then the editor again.
        DialogAnswerer answers({
            [&](GtkWidget* d) {
                EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(d))), "New Snippet");
                EditorFields f = fields(d);
                EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(d)), f.title);
                // The spaces around category and title are trimmed before saving, so a title of
                // spaces counts as empty.
                gtk_entry_set_text(GTK_ENTRY(f.category), " Loops ");
                gtk_entry_set_text(GTK_ENTRY(f.title), "   ");
                // Holds a newline, a tab, a CRLF, a backslash and a trailing space, so the saved
                // line shows each escape and that code, unlike the title, is not trimmed.
                set_view_text(f.code, "For i = 1 To n\n\t$CURSOR$\r\nNext \\ ");
                gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
            },
            [&](GtkWidget* d) {
                // The empty title: a warning, then the same editor runs again.
                warning = DialogAnswerer::Text(d);
                GtkWindow* editor = gtk_window_get_transient_for(GTK_WINDOW(d));
                gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
                // The title is corrected from inside the warning's answer, while the editor still
                // waits behind it. Clearing the mark below lets the third answer go to that same
                // dialog, which would otherwise count as already answered.
                gtk_entry_set_text(GTK_ENTRY(fields(GTK_WIDGET(editor)).title), " Counted loop ");
                g_object_set_data(G_OBJECT(editor), "zv-answered", nullptr);
            },
            [&](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT); },
        });
        click("Add...");
        EXPECT_EQ(answers.answered(), 3u);
    }
    EXPECT_EQ(warning, "Please enter a snippet title.");
    const std::string first = section(0, "Loops", "Counted loop", "For i = 1 To n\\n\\t$CURSOR$\\r\\nNext \\\\ ");
    EXPECT_EQ(ini(), std::string(kHeader) + "Count=1\n" + first);
    // After a save the filter moves to the snippet's category, so the new row is sure to be
    // visible and can be selected.
    EXPECT_EQ(active_text(combo()), "Loops");
    EXPECT_EQ(selected_title(), "Counted loop");

    // A second one without a category: the filter goes back to all, the new row selected.
    {
        DialogAnswerer answers({[&](GtkWidget* d) {
            EditorFields f = fields(d);
            EXPECT_EQ(combo_entries(FindWidget(d, GTK_TYPE_COMBO_BOX_TEXT)), (std::vector<std::string>{"Loops"}));
            // The percent signs would be mangled if the title were ever used as a format string,
            // in the list, the file or the delete question.
            gtk_entry_set_text(GTK_ENTRY(f.title), "50%s %d");
            set_view_text(f.code, "print 1");
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
        }});
        click("Add...");
    }
    // An empty category has no combo entry to move to, so the filter falls back to showing
    // everything.
    EXPECT_EQ(active_text(combo()), "All Categories");
    EXPECT_EQ(selected_title(), "50%s %d");
    EXPECT_EQ(ini(), std::string(kHeader) + "Count=2\n" + first + section(1, "", "50%s %d", "print 1"));

    {
        DialogAnswerer answers({[&](GtkWidget* d) {
            EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(d))), "Edit Snippet");
            EditorFields f = fields(d);
            EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(d)), f.code);
            EXPECT_EQ(view_text(f.code), "print 1");
            gtk_entry_set_text(GTK_ENTRY(f.category), "io");
            set_view_text(f.code, "print 2");
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
        }});
        click("Edit...");
    }
    EXPECT_EQ(ini(), std::string(kHeader) + "Count=2\n" + first + section(1, "io", "50%s %d", "print 2"));
    EXPECT_EQ(active_text(combo()), "io");
    EXPECT_EQ(rows(), (std::vector<std::string>{"io|50%s %d"}));

    // The title goes into the question as text; deleting the category's last snippet shows all again.
    std::string question;
    {
        DialogAnswerer answers({[&](GtkWidget* d) {
            question = DialogAnswerer::Text(d);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES);
        }});
        click("Delete");
    }
    EXPECT_EQ(question, "Delete snippet '50%s %d'?");
    EXPECT_EQ(ini(), std::string(kHeader) + "Count=1\n" + first);
    EXPECT_EQ(active_text(combo()), "All Categories");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Loops|Counted loop"}));
}

TEST_F(ClipsManager, DeleteSelectsTheRowThatMovedUpOrTheNewLast) {
    // The snippets of category x lie on both sides of y1, so a position in the full list and one
    // in the filtered list differ.
    load(std::string(kHeader) + "Count=5\n" + section(0, "x", "x1", "") + section(1, "y", "y1", "") +
         section(2, "x", "x2", "") + section(3, "x", "x3", "") + section(4, "x", "x4", ""));
    open_manager();
    // Runs one delete with the given answer to its question. The answerer lives only for this
    // call, so calls can follow one another.
    auto delete_answering = [&](GtkResponseType answer) {
        DialogAnswerer answers({[&](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), answer); }});
        click("Delete");
    };
    select_title("x2");
    delete_answering(GTK_RESPONSE_NO);
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_EQ(selected_title(), "x2");
    delete_answering(GTK_RESPONSE_YES);
    // x2 was third in the list; x3 now has that place and is selected. Deleting x4 below leaves no
    // row at its place, so the selection goes to the new last one, again x3.
    EXPECT_EQ(selected_title(), "x3");
    select_title("x4");
    delete_answering(GTK_RESPONSE_YES);
    EXPECT_EQ(selected_title(), "x3");

    // Within a category the snippet that moves up may not be shown: then the first row.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo()), 1);
    ASSERT_EQ(active_text(combo()), "x");
    select_title("x1");
    // The list is now x1, y1, x3. Removing x1 moves y1 into its place, but the filter hides y1, so
    // the first shown row, x3, is selected.
    delete_answering(GTK_RESPONSE_YES);
    EXPECT_EQ(active_text(combo()), "x");
    EXPECT_EQ(rows(), (std::vector<std::string>{"x|x3"}));
    EXPECT_EQ(selected_title(), "x3");
    // Sections are numbered anew on each save: y1 was Snippet_1 and is now 0, and x3 went from 3
    // to 1, with no gaps.
    EXPECT_EQ(ini(), std::string(kHeader) + "Count=2\n" + section(0, "y", "y1", "") + section(1, "x", "x3", ""));
}

TEST_F(ClipsManager, AFailedWriteLeavesTheOldFileWhole) {
    const std::string old = std::string(kHeader) + "Count=2\n" + section(0, "", "keep", "a") + section(1, "", "b", "b");
    load(old);
    open_manager();
    select_title("b");
    // A file-size limit stands in for a full disk: every write past it fails.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. Sixteen bytes
    // is less than the header alone, so no complete database fits. The limit covers the whole
    // process and is lifted before anything else is checked.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    {
        DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
        click("Delete");
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(ini(), old);
    // The list has dropped "b" although the file still holds it: a failed write does not bring the
    // deleted snippet back into the window.
    EXPECT_EQ(rows(), (std::vector<std::string>{"-|keep"}));
    GDir* d = g_dir_open(cfg.c_str(), 0, nullptr);
    std::vector<std::string> names;
    while (const char* n = g_dir_read_name(d)) names.push_back(n);
    g_dir_close(d);
    // Only the ini may remain in the folder, so a partly written temporary file would fail the
    // test.
    EXPECT_EQ(names, (std::vector<std::string>{"snippets.ini"}));
}

TEST_F(ClipsManager, SaveSelectionAsSnippetOpensTheEditorWithTheSelection) {
    load("");
    const std::string save_selection = "PLG:org.zunvar.tools.snippets:1";
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY(save_selection));
    EXPECT_NE(log().find("[Snippets] No active editor tab.\n"), std::string::npos) << log();
    GtkWidget* sci = open_focused("b.bas", "a = 1\nb = 2\n");
    // The tab is open but nothing is selected, so the action stops with its own Log line and opens
    // no dialog.
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY(save_selection));
    EXPECT_NE(log().find("[Snippets] Select code in editor first.\n"), std::string::npos) << log();

    // Each line is six bytes with its newline, so 0 to 12 selects the whole text, the last newline
    // included.
    FNSCI(sci, SCI_SETSEL, 0, 12);
    std::string code;
    GtkWindow* parent = nullptr;
    {
        DialogAnswerer answers({[&](GtkWidget* d) {
            EditorFields f = fields(d);
            code = view_text(f.code);
            parent = gtk_window_get_transient_for(GTK_WINDOW(d));
            gtk_entry_set_text(GTK_ENTRY(f.title), "Two");
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
        }});
        ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY(save_selection));  // the context menu's item is the same action
    }
    EXPECT_EQ(code, "a = 1\nb = 2\n");
    // The manager was never opened here, so the editor dialog belongs to the main window. The last
    // check confirms that saving a selection does not build the manager either.
    EXPECT_EQ(parent, GTK_WINDOW(G_TIDE.MAINWINDOW));
    EXPECT_EQ(ini(), std::string(kHeader) + "Count=1\n" + section(0, "", "Two", "a = 1\\nb = 2\\n"));
    EXPECT_EQ(window(), nullptr);
}

}  // namespace
