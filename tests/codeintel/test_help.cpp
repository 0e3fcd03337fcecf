#include <gtest/gtest.h>

#include <fstream>

#include "codeintel/help_manager.h"
#include "editor/sci_compat.h"
#include "help_fixture.h"
#include "project/project_core.h"

namespace {

// Resets the whole array first so that no title or encoding of an earlier list survives. The list
// must fit into G_AHELPFILES, and the keyword indexes are not touched until SUBHELPREBUILDINDEX
// runs.
void SetHelpFiles(const std::vector<std::string>& files) {
    for (auto& e : G_AHELPFILES) e = THELPFILEENTRY();
    G_IHELPFILECOUNT = (intptr_t)files.size();
    for (size_t i = 0; i < files.size(); ++i) {
        G_AHELPFILES[i].FILEPATH = files[i];
        G_AHELPFILES[i].TITLE = FNHELPTITLEFROMFILE(files[i]);
    }
}

std::string Hhk(const std::string& params) { return "<html><body><ul><li><object>" + params + "</object></ul>"; }

}  // namespace

// Keywords come out trimmed and in lower case, repeats included. Values must be quoted, and a ">"
// ends the tag even inside quotes, so "a>b" gives nothing. In "&#65;&#x41;&#300;&amp;&LT;" the
// first two decode to "AA" and are lowered to "aa", &#300; stays as written, and the rest becomes
// "&<". Text before the first ul tag is ignored.
TEST(HelpIndexScan, ParamForms) {
    struct Case {
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {Hhk("<param name=\"Name\" value=\"Print\">"), {"print"}},
        {Hhk("<param name=Name value=Print>"), {}},
        {Hhk("<param name='name' value='Open File'>"), {"open file"}},
        {Hhk("<PARAM NAME=\"NAME\" VALUE=\"Dim\"><param name=\"Local\" value=\"x.html\">"), {"dim"}},
        {Hhk("<param name=\"Keyword\" value=\"Other\">"), {}},
        {Hhk("<param name=\"Name\" value=\"a>b\">"), {}},
        {Hhk("<param name=\"Name\" value=\"&#65;&#x41;&#300;&amp;&LT;\">"), {"aa&#300;&<"}},
        {Hhk("<param name=\"Name\" value=\"  Spaced \t\">"), {"spaced"}},
        {Hhk("<param name=\"Name\" value=\"\">"), {}},
        {"<param name=\"Name\" value=\"BeforeList\"><ul><param name=\"Name\" value=\"After\">", {"after"}},
        {Hhk("<param name=\"Name\" value=\"One\"><param name=\"Name\" value=\"One\">"), {"one", "one"}},
        {Hhk("<param name=\"Name\" value=\"Unclosed>"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(FNHELPSCANHHKTEXT(c.text), c.want) << c.text;
}

TEST(HelpPaths, MacroAndTitles) {
    std::string dir = FNNORMALIZESLASHES(FNGETEXEDIR());
    // $A becomes the program's directory wherever it occurs, in upper case only; blanks around the
    // path are trimmed.
    EXPECT_EQ(FNHELPRESOLVEMACROPATH("  $A/help/fb.chm "), dir + "/help/fb.chm");
    EXPECT_EQ(FNHELPRESOLVEMACROPATH("/x/$A$A.chm"), "/x/" + dir + dir + ".chm");
    EXPECT_EQ(FNHELPRESOLVEMACROPATH(" \t"), "");
    EXPECT_EQ(FNHELPRESOLVEMACROPATH("/x/$a.chm"), "/x/$a.chm");
    struct {
        const char* path;
        const char* title;
    } titles[] = {{"/d/manual.v2.chm", "manual.v2"}, {"/d/.chm", ".chm"}, {"b.chm", "b"}, {"/d/noext", "noext"}};
    for (const auto& t : titles) EXPECT_EQ(FNHELPTITLEFROMFILE(t.path), t.title) << t.path;
    std::string upper = FNASCIIUPPER(dir);
    struct {
        std::string chosen, stored;
    } chosen[] = {{dir + "/help/fb.chm", "$A/help/fb.chm"},
                  {upper + "/x.chm", "$A/x.chm"},
                  {dir + "x/other.chm", dir + "x/other.chm"},
                  {"/elsewhere/a.chm", "/elsewhere/a.chm"}};
    // The prefix comparison ignores ASCII case but has to end at a slash: dir + "x" merely begins
    // with the same letters, so that path is stored unchanged.
    for (const auto& c : chosen) EXPECT_EQ(FNHELPMACROFORPATH(c.chosen), c.stored) << c.chosen;
    EXPECT_EQ(FNHELPRESOLVEMACROPATH(FNHELPMACROFORPATH(dir + "/help/fb.chm")), dir + "/help/fb.chm");
}

TEST(HelpViewer, ArgumentVector) {
    using V = std::vector<std::string>;
    // Options appear only for values that are not blank, and the file comes last. A keyword with
    // spaces and a semicolon stays a single argument.
    EXPECT_EQ(FNHELPVIEWERARGV("/v", "", "", "/f.chm"), (V{"/v", "/f.chm"}));
    EXPECT_EQ(FNHELPVIEWERARGV("/v", " cp1251 ", " PRINT ", "/f.chm"), (V{"/v", "-e", "cp1251", "-k", "PRINT", "/f.chm"}));
    EXPECT_EQ(FNHELPVIEWERARGV("/v", "", "a b; rm -rf x", "/f g.chm"), (V{"/v", "-k", "a b; rm -rf x", "/f g.chm"}));
}

TEST(HelpIndex, RealChmFilesMissingAndNonChm) {
    std::string dir = MakeTempDir();
    std::string a = BuildChm(dir, "a", {"Alpha", "Shared"});
    std::string b = BuildChm(dir, "b", {"Print", "Shared", "&#x41;nd"});
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_TRUE(WriteFile(dir + "/fake.chm", "not a chm file at all"));
    SetHelpFiles({dir + "/missing.chm", dir + "/fake.chm", a, b});
    SUBHELPREBUILDINDEX();
    // Files that give no index keep their slots with an empty keyword list, so slot numbers still
    // match the configured files.
    EXPECT_TRUE(G_AHELPINDEXES[0].KEYWORDS.empty());
    EXPECT_TRUE(G_AHELPINDEXES[1].KEYWORDS.empty());
    EXPECT_EQ(G_AHELPINDEXES[2].KEYWORDS, (std::vector<std::string>{"alpha", "shared"}));
    EXPECT_EQ(G_AHELPINDEXES[3].KEYWORDS, (std::vector<std::string>{"print", "shared", "and"}));
    EXPECT_EQ(FNHELPFINDENTRYFORWORD("PRINT"), 3);
    // Both files hold "shared" and the lower slot wins. An unknown or empty word gives 0, which is
    // also a valid slot, so 0 cannot be read as "not found".
    EXPECT_EQ(FNHELPFINDENTRYFORWORD("shared"), 2);
    EXPECT_EQ(FNHELPFINDENTRYFORWORD("nowhere"), 0);
    EXPECT_EQ(FNHELPFINDENTRYFORWORD(""), 0);
    SUBHELPSHUTDOWN();
    EXPECT_TRUE(G_AHELPINDEXES[2].KEYWORDS.empty());
    SetHelpFiles({});
    RemoveTree(dir);
}

TEST(HelpContext, SelectionOrWordAtCaret) {
    REQUIRE_DISPLAY();
    GtkWidget* sci = scintilla_new();
    g_object_ref_sink(sci);
    // The second line starts at position 8, so caret 9 is in Dim and the run of y begins at 12; 12
    // to 268 selects 256 bytes.
    std::string text = "Print x\nDim " + std::string(300, 'y') + "\n  \n";
    scintilla_send_message(SCINTILLA(sci), SCI_SETTEXT, 0, (sptr_t)text.c_str());
    struct Case {
        sptr_t anchor, caret;
        const char* want;
    } cases[] = {
        {0, 5, "Print"},      // selection
        {3, 3, "Print"},      // caret inside the word
        {5, 5, "Print"},      // caret just after the word
        {2, 9, "Dim"},        // two lines: the word at the caret
        {12, 268, ""},        // 256 bytes, the caret inside a 300-byte word: nothing
        {0, 0, "Print"},
        {6, 6, "x"},
    };
    for (const auto& c : cases) {
        scintilla_send_message(SCINTILLA(sci), SCI_SETSEL, (uptr_t)c.anchor, c.caret);
        EXPECT_EQ(FNHELPCONTEXTWORD(sci), c.want) << c.anchor << "-" << c.caret;
    }
    g_object_unref(sci);
}

TEST(HelpOpen, LogsAndStartsTheViewerWithItsArguments) {
    REQUIRE_DISPLAY();
    HelpLogPage log;
    std::string dir = MakeTempDir();
    std::string b = BuildChm(dir, "b", {"Print"});
    ASSERT_FALSE(b.empty());
    std::string viewer = FNHELPVIEWERPATH();
    // The test writes to the path where the program looks for its viewer and later deletes the
    // directory two levels up, so it must not start on top of an existing file.
    ASSERT_FALSE(FileExists(viewer)) << "a viewer is left over from another run";

    SetHelpFiles({});
    SUBHELPOPENCONTEXT();
    EXPECT_NE(log.Text().find("No CHM help files configured."), std::string::npos);

    SetHelpFiles({dir + "/gone.chm", b});
    SUBHELPREBUILDINDEX();
    SUBHELPOPENBYINDEX(0);
    EXPECT_NE(log.Text().find("Help file not found: " + dir + "/gone.chm"), std::string::npos);
    SUBHELPOPENBYINDEX(1);
    EXPECT_NE(log.Text().find("CHM viewer not found: " + viewer), std::string::npos);

    // A viewer that cannot be started is named in the Log with the reason.
    ASSERT_TRUE(FNFSMAKEDIRRECURSIVE(FNEXTRACTDIR(viewer)));
    ASSERT_TRUE(WriteFile(viewer, "not executable"));
    SUBHELPOPENBYINDEX(1);
    EXPECT_NE(log.Text().find("Cannot start the CHM viewer " + viewer + ": "), std::string::npos);

    // The stand-in reads FAKE_CHMVIEW_LOG, which the viewer inherits from this process.
    std::string record = FreshEnvFile("FAKE_CHMVIEW_LOG");
    ASSERT_TRUE(WriteFile(viewer, ReadFile(std::string(ZUNVAR_FAKES_DIR) + "/chmview")));
    chmod(viewer.c_str(), 0755);
    // Set after SetHelpFiles, which clears the encoding; it produces the -e argument.
    G_AHELPFILES[1].ENCODING = "utf-8";
    SUBHELPOPENSLOTWITHKEYWORD(FNHELPFINDENTRYFORWORD("Print"), "Print");
    // The viewer runs on its own, so wait for "end", the last line of its record, before
    // comparing.
    EXPECT_TRUE(PumpUntil([&] { return ReadFile(record).find("end\n") != std::string::npos; }));
    EXPECT_EQ(ReadFile(record), "call\narg=-e\narg=utf-8\narg=-k\narg=Print\narg=" + b + "\nend\n");
    RemoveTree(FNEXTRACTDIR(FNEXTRACTDIR(viewer)));
    SetHelpFiles({});
    RemoveTree(dir);
}

TEST(HelpMenu, OneItemPerFileOrPlaceholderThenAbout) {
    REQUIRE_DISPLAY();
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    G_TIDE.MNUHELP = menu;
    // Gives "-" for a separator and puts "!" before an insensitive item, so one list shows order
    // and state.
    auto labels = [&] {
        std::vector<std::string> out;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* k = kids; k; k = k->next) {
            GtkWidget* item = GTK_WIDGET(k->data);
            if (GTK_IS_SEPARATOR_MENU_ITEM(item)) out.push_back("-");
            else
                out.push_back(std::string(gtk_widget_get_sensitive(item) ? "" : "!") +
                              gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
        }
        g_list_free(kids);
        return out;
    };
    SetHelpFiles({});
    SUBHELPREFRESHMENU();
    EXPECT_EQ(labels(), (std::vector<std::string>{"!(No Help Files)", "-", "About Zunvar"}));
    SetHelpFiles({"/d/a.chm", "/d/manual.v2.chm"});
    G_AHELPFILES[0].TITLE = "  Alpha Guide ";
    // A second refresh has to replace the earlier items, not add to them. Blanks around a title
    // are trimmed for the label.
    SUBHELPREFRESHMENU();
    EXPECT_EQ(labels(), (std::vector<std::string>{"Alpha Guide", "manual.v2", "-", "About Zunvar"}));
    // Clear the global before the menu is released, so that it does not point to a dead widget.
    G_TIDE.MNUHELP = nullptr;
    g_object_unref(menu);
    SetHelpFiles({});
}
