/*
 * Checks the project tree by its rows, its context menus and the file actions behind them. The
 * menu callbacks take their target from the global G_SCTXSELECTEDRELPATH, so a test sets it before
 * it calls one. An action has to agree in several places, and the tests compare them: the .fbp on
 * disk, the rebuilt rows, the open tabs in both notebooks, the files themselves and the log.
 */
#include <unistd.h>

#include "project_gui_fixture.h"
#include "settings/theme_manager.h"

// A zero byte within the first 2048 bytes marks a file as binary unless a UTF-16 byte order mark
// comes first. A zero at offset 2047 is still seen, one at offset 2048 is not.
TEST(ProjectTreeText, OpenAllTakesOnlyTextFiles) {
    std::string dir = MakeTempDir();
    // Strings holding zero bytes are built with an explicit length, as they would otherwise end at
    // the first zero. The byte order mark FF FE is a literal of its own, because the letter a
    // after it would be read as another hex digit.
    struct Case {
        const char* name;
        std::string bytes;
        bool text;
    } cases[] = {
        {"empty.bas", "", true},
        {"plain.bas", "Print 1\n", true},
        {"zero.bin", std::string("ab\0cd", 5), false},
        {"utf16le.txt", std::string("\xFF\xFE" "a\0b\0", 6), true},
        {"utf16be.txt", std::string("\xFE\xFF\0a\0b", 6), true},
        {"late_zero.bin", std::string(2047, 'x') + std::string(1, '\0'), false},
        {"past_2048.txt", std::string(2048, 'x') + std::string(1, '\0'), true},
        {"one.txt", std::string("\xFF", 1), true},
    };
    for (const Case& c : cases) {
        WriteFile(dir + "/" + c.name, c.bytes);
        EXPECT_EQ(FNISTEXTFILEFORBATCHOPEN(dir + "/" + c.name), c.text) << c.name;
    }
    // A missing path and a folder count as not text, unlike an empty file, which does count.
    EXPECT_FALSE(FNISTEXTFILEFORBATCHOPEN(dir + "/missing.bas"));
    EXPECT_FALSE(FNISTEXTFILEFORBATCHOPEN(dir));
    RemoveTree(dir);
}

TEST_F(ProjectGuiTest, TreeRowsAndMenusOfASmallProject) {
    // Without a project: the recent projects, or the placeholder.
    SUBREFRESHPROJECTTREE();
    // A row reads as depth, row kind, category, font weight and text. Weight 700 is bold and 400
    // is normal.
    EXPECT_EQ(rows(), (std::vector<std::string>{"0|10|0|700|Recent Projects", "1|12|0|400|(No recent projects)"}));
    EXPECT_EQ(labels(FNBUILDPROJECTTREECONTEXTMENU(PROJROW_ROOT, 0, "")),
              (std::vector<std::string>{"!Clear Recent Projects"}));

    file("main.bas", "Print 1\n");
    file("util.bas", "");
    FNFSMAKEDIRRECURSIVE(dir + "/inc");
    file("inc/defs.bi", "");
    file("app.rc", "");
    // Written by hand so that all three categories hold something and no session decides which
    // tabs open.
    std::string fbp = file("demo.fbp",
                           "; Zunvar Project File v1\n[Project]\nName=demo\n[Main]\nMainFile=main.bas\n"
                           "[Modules]\n1=main.bas\n2=util.bas\n[Includes]\n1=inc/defs.bi\n[Resources]\n1=app.rc\n");
    SUBOPENPROJECTBYPATH(fbp);
    ASSERT_TRUE(G_TIDE.PROJLOADED);
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "0|0|0|700|demo", "1|1|1|400|Modules", "2|2|1|700|main.bas [Main]", "2|2|1|400|util.bas",
                          "1|1|2|400|Includes", "2|2|2|400|inc/defs.bi", "1|1|3|400|Resources",
                          "2|2|3|400|app.rc"}));
    // Opening a file turns its row from 400 to 700. The main module was already bold because it
    // opened with the project.
    SUBOPENPROJECTFILEINEDITOR("util.bas", -1, -1);
    EXPECT_EQ(rows()[3], "2|2|1|700|util.bas");

    using V = std::vector<std::string>;
    EXPECT_EQ(labels(FNBUILDPROJECTTREECONTEXTMENU(PROJROW_ROOT, 0, "")),
              (V{"Open All Project Files", "-", "New Module...", "Add Existing Module(s)...", "-", "New File...",
                 "Add Existing File(s)...", "-", "Project Properties..."}));
    EXPECT_EQ(labels(FNBUILDPROJECTTREECONTEXTMENU(PROJROW_CATEGORY, 2, "")),
              (V{"Open All in Category", "-", "New File...", "Add Existing File(s)..."}));
    // The main module is not offered to become the main module again, and the move entry lists
    // only the two categories the file is not in.
    EXPECT_EQ(labels(FNBUILDPROJECTTREECONTEXTMENU(PROJROW_FILE, 1, "main.bas")),
              (V{"Move to Category>Includes>Resources", "-", "Rename...", "Remove from Project", "Delete from Disk"}));
    EXPECT_EQ(labels(FNBUILDPROJECTTREECONTEXTMENU(PROJROW_FILE, 1, "util.bas"))[0], "Set As Main Module");
    EXPECT_EQ(labels(FNBUILDPROJECTTREECONTEXTMENU(PROJROW_FILE, 2, "inc/defs.bi"))[0],
              "Move to Category>Modules>Resources");
    EXPECT_EQ(labels(FNBUILDPROJECTTREECONTEXTMENU(PROJROW_FILE, 3, "app.rc"))[0], "Move to Category>Modules>Includes");

    // Each change saves the .fbp and rebuilds the tree.
    G_SCTXSELECTEDRELPATH = "util.bas";
    CBCTXSETMAINMODULE(nullptr, nullptr);
    EXPECT_NE(ReadFile(fbp).find("MainFile=util.bas\n"), std::string::npos);
    EXPECT_EQ(rows()[3], "2|2|1|700|util.bas [Main]");
    G_SCTXSELECTEDRELPATH = "app.rc";
    // The target category travels as a number in the callback's data pointer; 2 is Includes. The
    // moved file goes to the end of that list, hence number 2.
    CBCTXMOVEFILETOCATEGORY(nullptr, GINT_TO_POINTER(2));
    EXPECT_NE(ReadFile(fbp).find("[Includes]\n1=inc/defs.bi\n2=app.rc\n"), std::string::npos);
    // A move changes the category but not the path, so the selection still names app.rc.
    CBCTXREMOVEFROMPROJECT(nullptr, nullptr);
    EXPECT_EQ(ReadFile(fbp).find("app.rc"), std::string::npos);
    // Removing takes the file off the project's list and leaves it on disk.
    EXPECT_TRUE(FileExists(dir + "/app.rc"));
    EXPECT_NE(log().find("Moved 'app.rc' to category: Includes\nFile removed from project: app.rc\n"),
              std::string::npos);

    // Open All opens the text files and shows the main module.
    file("blob.bas", std::string("\0\1\2", 3));
    FNPROJECTADDITEM("blob.bas", 1);
    SUBOPENALLPROJECTFILES(0);
    EXPECT_EQ(pages(), 3);
    EXPECT_EQ(tab(current())->FILEPATH, dir + "/util.bas");
}

// One rename has to reach the disk, the item list, the main module, the open tab and the .fbp. The
// refused ones are tried first and must leave all of that alone.
TEST_F(ProjectGuiTest, RenameRefusesToReplaceAndReachesBothNotebooks) {
    FNFSMAKEDIRRECURSIVE(dir + "/src");
    file("src/old.bas", "Print 1\n");
    file("src/taken.bas", "Print 2\n");
    file("Main.bas", "");
    std::string fbp = project("r", {"src/old.bas", "Main.bas"}, "src/old.bas", "");
    SUBOPENPROJECTBYPATH(fbp);
    SUBOPENPROJECTFILEINEDITOR("Main.bas", -1, -1);
    SUBAPPLYEDITORSPLITMODE(1, 1);  // two files: a tab moves to the secondary notebook
    PumpEvents();

    // The target exists on disk though it is not part of the project. A plain rename call would
    // replace it silently, so its bytes are checked afterwards.
    EXPECT_FALSE(FNRENAMEPROJECTFILE("src/old.bas", "taken.bas"));
    EXPECT_EQ(ReadFile(dir + "/src/taken.bas"), "Print 2\n");
    EXPECT_NE(log().find("Error renaming file on disk.\n"), std::string::npos);
    EXPECT_FALSE(FNRENAMEPROJECTFILE("src/old.bas", "old.bas"));  // the same name does nothing

    // The new name is given without a folder and the file stays in its own, so src/old.bas becomes
    // src/new.bas.
    ASSERT_TRUE(FNRENAMEPROJECTFILE("src/old.bas", "new.bas"));
    EXPECT_EQ(ReadFile(dir + "/src/new.bas"), "Print 1\n");
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "src/new.bas");
    EXPECT_EQ(FNPROJECTGETITEMROLE("src/new.bas"), 1);
    // After the split the tab may sit in either notebook, so the check asks for both at once.
    EXPECT_TRUE(FNISFILECURRENTLYOPENINANYEDITOR(dir + "/src/new.bas"));
    EXPECT_FALSE(FNISFILECURRENTLYOPENINANYEDITOR(dir + "/src/old.bas"));
    EXPECT_NE(ReadFile(fbp).find("MainFile=src/new.bas\n"), std::string::npos);
    EXPECT_NE(log().find("File renamed: src/old.bas -> src/new.bas\n"), std::string::npos);

    // A case-only rename is a rename; the stored path follows the case (paths are case-sensitive here).
    ASSERT_TRUE(FNRENAMEPROJECTFILE("Main.bas", "main.bas"));
    // Role 0 means that the project does not know the path, role 1 that it is a module.
    EXPECT_EQ(FNPROJECTGETITEMROLE("Main.bas"), 0);
    EXPECT_EQ(FNPROJECTGETITEMROLE("main.bas"), 1);
    SUBAPPLYEDITORSPLITMODE(0, 0);
}

// The file is deleted from disk before the tab and the project entry are touched, so a delete that
// fails leaves both as they were.
TEST_F(ProjectGuiTest, DeleteFromDiskDeletesFirstAndClosesEitherTab) {
    FNFSMAKEDIRRECURSIVE(dir + "/ro");
    file("a.bas", "Print 1\n");
    file("ro/b.bas", "Print 2\n");
    std::string fbp = project("d", {"a.bas", "ro/b.bas"}, "a.bas", "1=a.bas\n2=ro/b.bas\n");
    SUBOPENPROJECTBYPATH(fbp);
    ASSERT_EQ(pages(), 2);
    type_text(page(0), "' unsaved\n");  // a modified tab closes without a question

    // A failed delete changes nothing: a folder in place of the file cannot be unlinked.
    unlink((dir + "/ro/b.bas").c_str());
    FNFSMAKEDIRRECURSIVE(dir + "/ro/b.bas");
    EXPECT_FALSE(FNDELETEPROJECTFILEFROMDISK("ro/b.bas"));
    // Both tabs and the entry are still there, which shows that nothing was closed ahead of the
    // failed delete.
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(FNPROJECTGETITEMROLE("ro/b.bas"), 1);
    EXPECT_NE(log().find("Failed to delete file: " + dir + "/ro/b.bas\n"), std::string::npos);

    // Splitting spreads the two tabs over both notebooks, and the delete must find its tab in
    // either.
    SUBAPPLYEDITORSPLITMODE(1, 1);
    PumpEvents();
    ASSERT_TRUE(FNDELETEPROJECTFILEFROMDISK("a.bas"));
    EXPECT_FALSE(FileExists(dir + "/a.bas"));
    EXPECT_FALSE(FNISFILECURRENTLYOPENINANYEDITOR(dir + "/a.bas"));
    // The remaining module moves up from number 2 to 1.
    EXPECT_NE(ReadFile(fbp).find("[Modules]\n1=ro/b.bas\n"), std::string::npos);
    EXPECT_NE(log().find("File deleted from disk: " + dir + "/a.bas\n"), std::string::npos);
    SUBAPPLYEDITORSPLITMODE(0, 0);
}

TEST_F(ProjectGuiTest, RightClickOnARecentProjectOffersItsActions) {
    std::string fbp = project("rec", {}, "", "");
    SUBADDRECENTPROJECT(fbp);
    // The cell area and the inner window exist only for a widget that is on screen, so the tree is
    // put in a window and awaited.
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(w), tree);
    gtk_widget_show_all(w);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(tree); }));
    EXPECT_EQ(rows()[1], "1|11|0|400|rec.fbp  (" + dir + ")");
    GdkRectangle cell;
    // The first child of the first row, which is the only recent project.
    GtkTreePath* tp = gtk_tree_path_new_from_string("0:0");
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(tree), tp, nullptr, &cell);
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    // Freeing the event releases its window, so the event needs a reference of its own. The inner
    // window is used because the cell area is given in its coordinates.
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(tree))));
    ev->button.button = 3;
    ev->button.x = cell.x + 4;
    ev->button.y = cell.y + cell.height / 2;
    ev->button.device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    EXPECT_TRUE(CBONPROJECTBUTTONPRESS(tree, &ev->button, nullptr));
    gdk_event_free(ev);
    // For a recent project the selection holds the absolute path of the .fbp, not a path relative
    // to a project.
    EXPECT_EQ(G_SCTXSELECTEDRELPATH, fbp);
    // Activating the row opens the project.
    gtk_tree_view_row_activated(GTK_TREE_VIEW(tree), tp, nullptr);
    gtk_tree_path_free(tp);
    EXPECT_TRUE(G_TIDE.PROJLOADED);
    EXPECT_EQ(rows()[0], "0|0|0|700|rec");
    // Taken out first, since destroying the window would destroy the tree inside it as well.
    gtk_container_remove(GTK_CONTAINER(w), tree);
    gtk_widget_destroy(w);
}
