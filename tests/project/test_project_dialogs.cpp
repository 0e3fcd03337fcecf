/*
 * Runs the project dialogs and the functions behind them against GTK widgets. A test hands
 * DialogAnswerer a list of steps before making the call that opens a dialog; a step receives the
 * dialog, reads or fills it, and sends a response. The test then compares the files on disk,
 * G_TIDE, the open tabs and the log. Later steps in a test often need the project that earlier
 * ones left open.
 */
#include <unistd.h>

#include "project_gui_fixture.h"

namespace {
// The text is captured by copy because the step runs later, when the argument passed in here may
// be gone.
DialogAnswerer::Step type_and_accept(const std::string& text) {
    return [text](GtkWidget* d) {
        GtkWidget* entry = FindChild(d, GTK_TYPE_ENTRY);
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    };
}

// The step keeps the pointer, so the string must outlive the dialog. The text is read before the
// response is sent, while the dialog is still up.
DialogAnswerer::Step respond(int response, std::string* text = nullptr) {
    return [response, text](GtkWidget* d) {
        if (text) *text = DialogAnswerer::Text(d);
        gtk_dialog_response(GTK_DIALOG(d), response);
    };
}
}  // namespace

TEST(ProjectFileTemplates, NamesAndTexts) {
    struct Case {
        const char* typed;
        intptr_t kind;
        const char* rel;
    } names[] = {
        {" util ", 1, "util.bas"},        {"Util.BAS", 1, "Util.BAS"},     {"util.bi", 1, "util.bi.bas"},
        {"src\\core\\x.bas", 0, "src/core/x.bas"}, {"notes", 0, "notes"}, {"  ", 1, ""},
    };
    // Kind 1 gets .bas added unless the name already ends in it in either case, so "util.bi"
    // becomes "util.bi.bas". Kind 0 adds nothing, and a blank name gives an empty path.
    for (const Case& c : names) EXPECT_EQ(FNNEWPROJECTFILERELPATH(c.typed, c.kind), c.rel) << c.typed;
    EXPECT_EQ(FNNEWPROJECTFILETEXT("module1.bas", 1), "' Module: module1.bas\n\n");
    EXPECT_EQ(FNNEWPROJECTFILETEXT("header1.bi", 2), "#ifndef __HEADER1_BI__\n#define __HEADER1_BI__\n\n#endif\n");
    EXPECT_EQ(FNNEWPROJECTFILETEXT("my.api.bi", 2), "#ifndef __MY_API.BI__\n#define __MY_API.BI__\n\n#endif\n");
    // The kind chooses the text, not the extension: kinds 3 and 0 give an empty file even for .bas
    // and .bi names.
    EXPECT_EQ(FNNEWPROJECTFILETEXT("x.bas", 3), "");
    EXPECT_EQ(FNNEWPROJECTFILETEXT("x.bi", 0), "");
    EXPECT_EQ(FNPROJECTNAMEFROMFBPPATH("/h/demo.FBP"), "demo");
    // The ending is removed in either case, but only when a name is left in front of it.
    EXPECT_EQ(FNPROJECTNAMEFROMFBPPATH("/h/.fbp"), ".fbp");
    EXPECT_EQ(FNPROJECTNAMEFROMFBPPATH("/h/a.b.fbp"), "a.b");
}

TEST_F(ProjectGuiTest, NewProjectWritesAndOpensMainThenNewModule) {
    G_TIDE.LASTDIR = dir;
    {
        // The answerer lives only inside this block, so the refused second call below runs with
        // nothing prepared to answer a chooser.
        DialogAnswerer a({ChooseInChooser(dir, "demo")});
        SUBDIALOGNEWPROJECT();
        EXPECT_EQ(a.answered(), 1u);
    }
    ASSERT_TRUE(G_TIDE.PROJLOADED);
    EXPECT_EQ(G_TIDE.PROJNAME, "demo");
    EXPECT_TRUE(FileExists(dir + "/demo.fbp"));
    EXPECT_EQ(ReadFile(dir + "/main.bas"), "' Project: demo\n\nPrint \"Hello from demo!\"\n");
    ASSERT_EQ(pages(), 1);
    EXPECT_EQ(tab(0)->FILEPATH, dir + "/main.bas");
    EXPECT_TRUE(tab(0)->INPROJECT);
    EXPECT_EQ(G_TIDE.LASTDIR, dir);
    EXPECT_NE(log().find("Created new project: " + dir + "/demo.fbp\n"), std::string::npos);
    SUBDIALOGNEWPROJECT();  // refused while open, no chooser
    EXPECT_NE(log().find("Please close the current project first"), std::string::npos);

    {
        DialogAnswerer a({type_and_accept("util2")});
        SUBDIALOGNEWPROJECTFILE(1);
    }
    EXPECT_EQ(ReadFile(dir + "/util2.bas"), "' Module: util2.bas\n\n");
    EXPECT_EQ(FNPROJECTGETITEMROLE("util2.bas"), 1);
    // main.bas is entry 1, so the new module is entry 2. Finding it on disk shows that the project
    // file is saved as part of creating the module, with no separate save.
    EXPECT_NE(ReadFile(dir + "/demo.fbp").find("2=util2.bas\n"), std::string::npos);
    EXPECT_EQ(tab(current())->FILEPATH, dir + "/util2.bas");
    EXPECT_NE(log().find("Created and added to project: util2.bas\n"), std::string::npos);

    // An existing target is reported and left alone; a nested folder is made; the role follows the kind.
    EXPECT_FALSE(FNCREATENEWPROJECTFILE("util2.bas", 1));
    EXPECT_NE(log().find("File already exists: util2.bas\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir + "/util2.bas"), "' Module: util2.bas\n\n");
    EXPECT_TRUE(FNCREATENEWPROJECTFILE("src/core/res.bas", 3));
    // Kind 3 is kept as the role although the name ends in .bas. With kind 0 below, the role comes
    // from the extension, which gives 2 for h.bi.
    EXPECT_EQ(FNPROJECTGETITEMROLE("src/core/res.bas"), 3);
    EXPECT_TRUE(FNCREATENEWPROJECTFILE("inc/h.bi", 0));
    EXPECT_EQ(FNPROJECTGETITEMROLE("inc/h.bi"), 2);
}

TEST_F(ProjectGuiTest, OpenProjectAndAddExistingFiles) {
    file("p.bas", "");
    file("q.bi", "");
    file("r.txt", "");
    std::string fbp = project("pick", {"p.bas"}, "p.bas", "");
    // A remembered folder that does not exist must not get in the way, and it is replaced by the
    // folder of the project that was picked.
    G_TIDE.LASTDIR = "/nonexistent";
    {
        DialogAnswerer a({ChooseInChooser("", "", {dir + "/pick.fbp"})});
        SUBDIALOGOPENPROJECT();
    }
    ASSERT_TRUE(G_TIDE.PROJLOADED);
    EXPECT_EQ(G_TIDE.LASTDIR, dir);
    EXPECT_NE(log().find("Project loaded: pick\n"), std::string::npos);

    G_TIDE.LASTDIR.clear();
    // p.bas is already in the project, so only two of the three paths are added and counted.
    EXPECT_EQ(FNADDEXISTINGPROJECTFILES({dir + "/p.bas", dir + "/q.bi", dir + "/r.txt"}, 0), 2);
    EXPECT_EQ(FNPROJECTGETITEMROLE("q.bi"), 2);
    EXPECT_EQ(FNPROJECTGETITEMROLE("r.txt"), 3);
    EXPECT_EQ(G_TIDE.LASTDIR, dir);
    EXPECT_NE(log().find("Files added to project: 2\n"), std::string::npos);
    // Any save would overwrite this text, so finding it intact afterwards proves that the project
    // file was not written.
    WriteFile(fbp, "changed behind our back");
    EXPECT_EQ(FNADDEXISTINGPROJECTFILES({dir + "/q.bi"}, 0), 0);  // nothing added: nothing saved
    EXPECT_EQ(ReadFile(fbp), "changed behind our back");

    // The chooser of each kind offers its filters.
    std::vector<std::vector<std::string>> seen;
    auto filters = [&](GtkWidget* d) {
        std::vector<std::string> names;
        GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
        for (GSList* l = list; l; l = l->next) names.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
        // The caller owns the list but not the filters in it, so only the list is freed. The names
        // have been copied by then.
        g_slist_free(list);
        seen.push_back(names);
        // Cancelling ends each chooser without adding anything to the project.
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    };
    {
        DialogAnswerer a({filters, filters, filters});
        // Steps are used in order, so seen[0] belongs to kind 1, seen[1] to kind 0 and seen[2] to
        // kind 2.
        SUBDIALOGADDPROJECTITEMS(1);
        SUBDIALOGADDPROJECTITEMS(0);
        SUBDIALOGADDPROJECTITEMS(2);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"FreeBASIC Source (*.bas)"}));
    EXPECT_TRUE(seen[1].empty());
    EXPECT_EQ(seen[2], (std::vector<std::string>{"FreeBASIC Header (*.bi, *.inc)", "All Files (*)"}));
}

TEST_F(ProjectGuiTest, CreateFromFolderAsksBeforeReplacingAndSurvivesLinkLoops) {
    std::string game = dir + "/game";
    FNFSMAKEDIRRECURSIVE(game + "/src");
    file("game/src/main.bas", "Print 1\n");
    // Link targets are relative to the link's own folder: self leads back to src and up leads to
    // game. Following them blindly would never end, or would list main.bas again under another
    // path, so the item count must be 1.
    ASSERT_EQ(symlink(".", (game + "/src/self").c_str()), 0);
    ASSERT_EQ(symlink("..", (game + "/src/up").c_str()), 0);
    ASSERT_TRUE(FNCREATEPROJECTFROMFOLDERASKING(game, true));
    EXPECT_EQ(G_TIDE.PROJNAME, "game");
    EXPECT_EQ(G_TIDE.PROJITEMCOUNT, 1);
    EXPECT_EQ(G_TIDE.PROJMAINFILE, "src/main.bas");
    EXPECT_EQ(tab(current())->FILEPATH, game + "/src/main.bas");
    EXPECT_NE(log().find("Created project from folder: " + game + "/game.fbp\n"), std::string::npos);
    // Closing leaves game.fbp on disk, which is what makes the next call ask before replacing it.
    EXPECT_TRUE(FNCLOSECURRENTPROJECTWITHPROMPT());

    std::string before = ReadFile(game + "/game.fbp");
    std::string question;
    {
        DialogAnswerer a({respond(GTK_RESPONSE_NO, &question)});
        // Answering No must leave no project open and the existing file unchanged byte for byte.
        EXPECT_FALSE(FNCREATEPROJECTFROMFOLDERASKING(game, false));
    }
    EXPECT_NE(question.find(game + "/game.fbp"), std::string::npos);
    EXPECT_FALSE(G_TIDE.PROJLOADED);
    EXPECT_EQ(ReadFile(game + "/game.fbp"), before);
}

TEST_F(ProjectGuiTest, ACreatedProjectThatCannotBeSavedIsNotLeftOpen) {
    std::string game = dir + "/blocked";
    // The project file is named after its folder, so the path is known in advance. A folder in its
    // place makes the write fail whatever the user's permissions are.
    FNFSMAKEDIRRECURSIVE(game + "/blocked.fbp");  // a folder where the project file would go
    file("blocked/a.bas", "");
    {
        // Yes gets past the question about the existing path, so it is the save itself that fails.
        // The project must then be unloaded again, with the error logged and no message of
        // success.
        DialogAnswerer a({respond(GTK_RESPONSE_YES)});
        EXPECT_FALSE(FNCREATEPROJECTFROMFOLDERASKING(game, false));
    }
    EXPECT_FALSE(G_TIDE.PROJLOADED);
    EXPECT_NE(log().find("Error saving file: " + game + "/blocked.fbp\n"), std::string::npos);
    EXPECT_EQ(log().find("Created project from folder"), std::string::npos);
}
