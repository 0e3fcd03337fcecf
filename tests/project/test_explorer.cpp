// The Explorer page with real widgets: order, filter, navigation and its file operations.
#include <sys/stat.h>

#include <algorithm>

#include "editor/editor_fixture.h"
#include "project/gui_explorer.h"
#include "project/project_core.h"

namespace {
// Drives the Explorer panel inside a real top-level window and compares what it shows with the
// disk, the log and the clipboard. A test puts files under dir, navigates there, then reads the
// list back through Rows(). The labels Rows() gives are also the keys for clicking: RowPoint()
// looks one up and turns it into widget coordinates, and MenuAt() and Choose() right-click there.
// A folder must therefore be named with its slash, as in "sub/".
class ExplorerTest : public EditorTest {
protected:
    GtkWidget* window{nullptr};
    GtkWidget* panel{nullptr};
    void SetUp() override {
        EditorTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here. The window then stays null, which TearDown allows for.
        if (IsSkipped()) return;
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 280, 420);
        panel = FNCREATEEXPLORERPANEL();
        gtk_container_add(GTK_CONTAINER(window), panel);
        gtk_widget_show_all(window);
    }
    void TearDown() override {
        // Destroying the window also destroys the panel inside it, before the base class tears
        // down its own state.
        if (window) gtk_widget_destroy(window);
        EditorTest::TearDown();
    }
    GtkTreeView* View() { return GTK_TREE_VIEW(Find(panel, GTK_TYPE_TREE_VIEW)); }
    // Searches depth first and returns the first match, or null. Subclasses match too: asking for
    // GTK_TYPE_BUTTON would also accept a check button, so the order of the children decides which
    // one is found.
    static GtkWidget* Find(GtkWidget* w, GType type) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) return w;
        if (!GTK_IS_CONTAINER(w)) return nullptr;
        GtkWidget* found = nullptr;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* k = kids; k && !found; k = k->next) found = Find(GTK_WIDGET(k->data), type);
        // Frees only the list; the widgets still belong to their container.
        g_list_free(kids);
        return found;
    }
    // A point inside the row shown as name, or in the empty part below the rows for "".
    bool RowPoint(const std::string& name, int* x, int* y) {
        GtkTreeView* v = View();
        // Pending layout has to run first, or the sizes and cell areas read below could be stale.
        PumpEvents();
        if (name.empty()) {
            *x = 10;
            *y = gtk_widget_get_allocated_height(GTK_WIDGET(v)) - 6;
            return true;
        }
        std::vector<std::string> rows = Rows();
        auto at = std::find(rows.begin(), rows.end(), name);
        if (at == rows.end()) return false;
        // The list is flat, so a position in Rows() is also the tree path. The -1 ends the index
        // list.
        GtkTreePath* path = gtk_tree_path_new_from_indices((int)(at - rows.begin()), -1);
        GdkRectangle r;
        gtk_tree_view_get_cell_area(v, path, gtk_tree_view_get_column(v, 0), &r);
        gtk_tree_path_free(path);
        // The cell area is relative to the tree's inner window, which leaves out the headers and
        // moves with scrolling, while the click needs widget coordinates. Four pixels in and half
        // the row's height down keeps the point inside the row.
        gtk_tree_view_convert_bin_window_to_widget_coords(v, r.x + 4, r.y + r.height / 2, x, y);
        return true;
    }
    // The labels of the menu a right click on the row (or below the rows) pops up.
    std::vector<std::string> MenuAt(const std::string& name) {
        int x = 0, y = 0;
        // An unknown row gives an empty list without any click.
        if (!RowPoint(name, &x, &y)) return {};
        GtkWidget* menu = TestPopUpMenuAt(GTK_WIDGET(View()), x, y);
        std::vector<std::string> labels = TestMenuLabels(menu);
        // Closes the menu without choosing an item, so that the next click does not meet a menu
        // that is still open.
        if (menu) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
        PumpEvents();
        return labels;
    }
    // Right-clicks the row (or below the rows) and chooses label, as a person does.
    bool Choose(const std::string& name, const std::string& label) {
        int x = 0, y = 0;
        // A missing row stops here with false, so x and y are used only once they are set.
        return RowPoint(name, &x, &y) && TestChooseFromMenu(GTK_WIDGET(View()), x, y, label);
    }
    // "name" for files, "name/" in bold for folders, in list order.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        GtkTreeModel* m = gtk_tree_view_get_model(View());
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar* name = nullptr;
            gchar* path = nullptr;
            gboolean dir = FALSE;
            gint weight = 0;
            gtk_tree_model_get(m, &it, EXPLCOL_NAME, &name, EXPLCOL_PATH, &path, EXPLCOL_ISDIR, &dir, EXPLCOL_WEIGHT,
                               &weight, -1);
            // Each read of the list also checks the stored paths. The root needs its own case: "/"
            // and "etc" must give "/etc", not "//etc".
            std::string full = FNEXPLGETCURRENTDIR() == "/" ? std::string("/") + name : FNEXPLGETCURRENTDIR() + "/" + name;
            // EXPECT lets the loop go on after a mismatch, so both strings are still freed.
            EXPECT_EQ(full, path);
            EXPECT_EQ(weight, dir ? 700 : 400);
            out.push_back(std::string(name) + (dir ? "/" : ""));
            g_free(name);
            g_free(path);
        }
        return out;
    }
};
using V = std::vector<std::string>;
}  // namespace

TEST_F(ExplorerTest, FoldersFirstCaseBlindOrderAndTheFilter) {
    // The mixed case tells the orders apart: by byte value "README" would come before "a.rc" and
    // "Zeta" before "src".
    for (const char* f : {"b.bas", "A.txt", "README", "x.o", "X.BAS", "a.rc", "lib.inc", "p.fbp"}) file(f, "");
    for (const char* d : {"src", ".git", "Zeta"}) mkdir((dir + "/" + d).c_str(), 0755);
    // The trailing slash is given on purpose; the current folder must come back without it.
    SUBEXPLORERNAVIGATETO(dir + "/");
    EXPECT_EQ(FNEXPLGETCURRENTDIR(), dir);
    EXPECT_EQ(Rows(), (V{".git/", "src/", "Zeta/", "a.rc", "A.txt", "b.bas", "lib.inc", "p.fbp", "README", "X.BAS", "x.o"}));
    GtkWidget* check = Find(panel, GTK_TYPE_CHECK_BUTTON);
    // The filter drops A.txt, README and x.o but keeps X.BAS, so extensions match whatever their
    // case. Folders stay, even .git.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    EXPECT_EQ(Rows(), (V{".git/", "src/", "Zeta/", "a.rc", "b.bas", "lib.inc", "p.fbp", "X.BAS"}));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);

    // A file or a missing folder keeps the list; the root lists without a doubled slash.
    SUBEXPLORERNAVIGATETO(dir + "/b.bas");
    EXPECT_NE(log().find("Folder not found: " + dir + "/b.bas"), std::string::npos);
    EXPECT_EQ(FNEXPLGETCURRENTDIR(), dir);
    SUBEXPLORERNAVIGATETO("/");
    EXPECT_EQ(FNEXPLGETCURRENTDIR(), "/");
    // The root's content differs between machines, so only its presence is checked here; Rows()
    // itself compares every path.
    EXPECT_FALSE(Rows().empty());
}

TEST_F(ExplorerTest, NewFolderAndNewFileCreateInTheListedFolder) {
    mkdir((dir + "/sub").c_str(), 0755);
    SUBEXPLORERNAVIGATETO(dir);
    // Right-click on the empty part: no target, so the menu offers only the three items.
    EXPECT_EQ(MenuAt(""), (V{"New File...", "New Folder...", "-", "Copy Full Path"}));
    EXPECT_EQ(MenuAt("sub/"), (V{"Open", "-", "New File...", "New Folder...", "-", "Rename...", "Delete", "-",
                                 "Copy Full Path"}));
    // New Folder through its dialog.
    {
        // The answerer must exist before Choose() opens the dialog. The spaces around the name
        // must be trimmed, since the folder expected below is "made".
        DialogAnswerer answer({[](GtkWidget* dlg) {
            GtkWidget* entry = Find(dlg, GTK_TYPE_ENTRY);
            gtk_entry_set_text(GTK_ENTRY(entry), " made ");
            gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
        }});
        ASSERT_TRUE(Choose("", "New Folder..."));
        EXPECT_EQ(answer.answered(), 1u);
    }
    EXPECT_TRUE(FNFSDIREXISTS(dir + "/made"));
    // No navigation happens in between, so creating the folder has to refresh the list by itself.
    EXPECT_EQ(Rows(), (V{"made/", "sub/"}));

    // New File after a right-click on a folder creates inside it and opens it in a tab.
    EXPECT_EQ(FNEXPLCREATIONFOLDER(dir + "/sub", true), dir + "/sub/");
    // x.bas does not exist here: the flag, not the disk, marks the path as a file, and the result
    // is its parent with a trailing slash.
    EXPECT_EQ(FNEXPLCREATIONFOLDER(dir + "/x.bas", false), dir + "/");
    ASSERT_TRUE(FNEXPLCREATEFILE(dir + "/sub/", "new_module.bas"));
    EXPECT_TRUE(FNFSFILEEXISTS(dir + "/sub/new_module.bas"));
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    // ASSERT ends the test here, before a null tab would be dereferenced.
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->FILEPATH, dir + "/sub/new_module.bas");
    // An existing file is never truncated; a missing subfolder fails.
    WriteFile(dir + "/keep.bas", "data");
    EXPECT_FALSE(FNEXPLCREATEFILE(dir + "/", "keep.bas"));
    EXPECT_EQ(ReadFile(dir + "/keep.bas"), "data");
    EXPECT_NE(log().find("File already exists: " + dir + "/keep.bas"), std::string::npos);
    EXPECT_FALSE(FNEXPLCREATEFILE(dir + "/", "nowhere/x.bas"));
    EXPECT_NE(log().find("Error creating file: " + dir + "/nowhere/x.bas"), std::string::npos);
}

TEST_F(ExplorerTest, RenameNeverReplacesAnExistingFile) {
    WriteFile(dir + "/a.bas", "a");
    WriteFile(dir + "/b.bas", "b");
    SUBEXPLORERNAVIGATETO(dir);
    EXPECT_FALSE(FNEXPLRENAME(dir + "/a.bas", "b.bas"));
    EXPECT_NE(log().find("Error renaming: " + dir + "/a.bas"), std::string::npos);
    EXPECT_EQ(ReadFile(dir + "/b.bas"), "b");
    EXPECT_FALSE(FNEXPLRENAME(dir + "/a.bas", " a.bas "));  // the same name does nothing
    // A change of case alone counts as a new name, unlike the padded name above, which is equal
    // once trimmed.
    EXPECT_TRUE(FNEXPLRENAME(dir + "/a.bas", "A.bas"));
    EXPECT_EQ(ReadFile(dir + "/A.bas"), "a");
    EXPECT_EQ(Rows(), (V{"A.bas", "b.bas"}));
}

TEST_F(ExplorerTest, DeleteCopyPathParentAndLocate) {
    mkdir((dir + "/full").c_str(), 0755);
    WriteFile(dir + "/full/x.bas", "");
    WriteFile(dir + "/gone.bas", "");
    SUBEXPLORERNAVIGATETO(dir);
    auto yes = [](GtkWidget* q) { gtk_dialog_response(GTK_DIALOG(q), GTK_RESPONSE_YES); };
    {
        // One answer for each confirmation, used up by the two deletions below.
        DialogAnswerer answer({yes, yes});
        // True means only that the menu item was chosen. This deletion fails because the folder
        // holds x.bas, which the log and the disk show afterwards.
        EXPECT_TRUE(Choose("full/", "Delete"));
        EXPECT_TRUE(Choose("gone.bas", "Delete"));
        EXPECT_EQ(answer.answered(), 2u);
    }
    EXPECT_NE(log().find("Failed to delete folder (it may not be empty): " + dir + "/full"), std::string::npos);
    EXPECT_TRUE(FNFSDIREXISTS(dir + "/full"));
    EXPECT_FALSE(FNFSFILEEXISTS(dir + "/gone.bas"));
    EXPECT_EQ(Rows(), (V{"full/"}));

    // Puts known text in first, so that a copy that did nothing could not pass on an older value.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);
    EXPECT_TRUE(Choose("", "Copy Full Path"));
    // The text is a new copy that the caller frees, or null, which EXPECT_STREQ reports as a
    // mismatch.
    gchar* clip = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    EXPECT_STREQ(clip, dir.c_str());
    g_free(clip);

    // Parent goes up; at the root it stays. Locate without a tab or project says so.
    GtkWidget* up = Find(panel, GTK_TYPE_BUTTON);
    // This relies on the parent button being the first button that Find() meets in the panel.
    gtk_button_clicked(GTK_BUTTON(up));
    EXPECT_EQ(FNEXPLGETCURRENTDIR(), FNEXTRACTDIR(dir));
    SUBEXPLORERNAVIGATETO("/");
    gtk_button_clicked(GTK_BUTTON(up));
    EXPECT_EQ(FNEXPLGETCURRENTDIR(), "/");
    GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(up)));
    // Locate is taken by position, as the third child beside the parent button, so a widget
    // inserted before it would shift the index.
    gtk_button_clicked(GTK_BUTTON(g_list_nth_data(kids, 2)));
    g_list_free(kids);
    EXPECT_NE(log().find("No saved active file or open project to locate folder."), std::string::npos);
}
