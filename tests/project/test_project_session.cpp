/*
 * Checks the session lines of a project file, written as path|caret|first line, on their way in
 * and out. Opening a project turns the lines whose files exist into tabs, with the position of a
 * hidden tab parked in the tab until it is shown. Closing writes the lines back from the project's
 * tabs in their current order. Positions are applied from the main loop, so the tests pump events
 * before they read one.
 */
#include "project_gui_fixture.h"

// A field that is absent gives -1, while one that is present but empty or not a number gives 0. So
// "b.bas|15" has first line -1, "d.bas||" has 0 for both, and a fourth field is ignored.
TEST(ProjectSession, EntriesSplitIntoPathCaretAndFirstLine) {
    struct Case {
        const char* entry;
        const char* path;
        int64_t caret, first;
    } cases[] = {
        {"src/a.bas|1200|40", "src/a.bas", 1200, 40},
        {"b.bas|15", "b.bas", 15, -1},
        {"c.bas", "c.bas", -1, -1},
        {"d.bas||", "d.bas", 0, 0},
        {"e.bas|x|7", "e.bas", 0, 7},
        {"f.bas|3|4|9", "f.bas", 3, 4},
    };
    for (const Case& c : cases) {
        TSESSIONENTRY e = FNPARSESESSIONENTRY(c.entry);
        EXPECT_EQ(e.PATH, c.path) << c.entry;
        EXPECT_EQ(e.CARET, c.caret) << c.entry;
        EXPECT_EQ(e.FIRSTLINE, c.first) << c.entry;
    }
}

namespace {
// Three hundred lines make 2892 bytes, enough room for the caret position and first line the
// session test asks for.
std::string numbered_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "Print " + std::to_string(i) + "\n";
    return s;
}
}  // namespace

TEST_F(ProjectGuiTest, SessionReopensWithPositionsAndCloseStoresIt) {
    FNFSMAKEDIRRECURSIVE(dir + "/src");
    file("src/a.bas", numbered_lines(300));
    file("b.bas", "Print 1\nPrint 2\nPrint 3\nPrint 4\nPrint 5\n");
    file("c.bas", "' c\n");
    file("other.txt", "outside\n");
    // The file gone.bas is named in the session but never written to disk. It must cost a log line
    // and no more: the other three still open.
    std::string fbp = project("demo", {"src/a.bas", "b.bas", "c.bas"}, "src/a.bas",
                              "ActiveFile=b.bas\n1=src/a.bas|1200|40\n2=b.bas|15\n3=c.bas\n4=gone.bas|1|1\n");
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled", "");  // a lone empty tab is replaced
    SUBOPENPROJECTBYPATH(fbp);
    ASSERT_TRUE(G_TIDE.PROJLOADED);
    ASSERT_EQ(pages(), 3);
    EXPECT_EQ(tab(0)->FILEPATH, dir + "/src/a.bas");
    EXPECT_TRUE(tab(0)->INPROJECT);
    // The active file is the second line of the session, hence index 1.
    EXPECT_EQ(current(), 1);
    EXPECT_NE(log().find("Project file not found on disk: gone.bas\n"), std::string::npos);
    EXPECT_NE(log().find("Project loaded: demo\n"), std::string::npos);
    EXPECT_NE(G_TIDE.PROJTREEVIEW, nullptr);
    // The active tab's position comes from the idle callback; the others wait until shown.
    ASSERT_TRUE(PumpUntil([&] { return FNSCI(page(1), SCI_GETCURRENTPOS) == 15; }));
    EXPECT_EQ(tab(0)->PENDINGCARETPOS, 1200);
    EXPECT_EQ(tab(0)->PENDINGFIRSTLINE, 40);
    // Showing the tab is what releases its parked position.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 0);
    PumpEvents();
    EXPECT_EQ(FNSCI(page(0), SCI_GETCURRENTPOS), 1200);
    EXPECT_EQ(FNSCI(page(0), SCI_GETFIRSTVISIBLELINE), 40);

    // Reorder, move carets (one beyond the end is clamped) and add a tab outside the project.
    gtk_notebook_reorder_child(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), page(2), 0);
    SUBAPPLYEDITORSCROLLANDCARET(page(0), 99999, -1);
    // The text of c.bas is 4 bytes long, so 4 is its end.
    EXPECT_EQ(FNSCI(page(0), SCI_GETCURRENTPOS), 4);
    SUBOPENFILEBYPATH(dir + "/other.txt");
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 2);  // b.bas
    PumpEvents();
    EXPECT_TRUE(FNCLOSECURRENTPROJECTWITHPROMPT());
    EXPECT_FALSE(G_TIDE.PROJLOADED);
    ASSERT_EQ(pages(), 1);
    EXPECT_EQ(tab(0)->FILEPATH, dir + "/other.txt");
    // The tab outside the project stays open and gets no line. The lines are numbered anew in tab
    // order, and b.bas, which came without a first line, is written with 0.
    EXPECT_EQ(session_of(fbp), "ActiveFile=b.bas\n1=c.bas|4|0\n2=src/a.bas|1200|40\n3=b.bas|15|0\n");
    EXPECT_NE(log().find("Project closed.\n"), std::string::npos);
    // The window title follows the tab that remains. The three escaped bytes are a dash in UTF-8.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(G_TIDE.MAINWINDOW)), (dir + "/other.txt \xE2\x80\x94 Zunvar").c_str());
    EXPECT_TRUE(FNCLOSECURRENTPROJECTWITHPROMPT());  // nothing open: true at once
}

TEST_F(ProjectGuiTest, MainModuleWithoutSessionAndRefusalWhileOpen) {
    file("main.bas", "Print 1\n");
    file("x.bas", "Print 2\n");
    // With an empty session only the main module is opened; x.bas belongs to the project but gets
    // no tab.
    std::string fbp = project("solo", {"main.bas", "x.bas"}, "main.bas", "");
    SUBOPENPROJECTBYPATH(fbp);
    ASSERT_EQ(pages(), 1);
    EXPECT_EQ(tab(0)->FILEPATH, dir + "/main.bas");
    std::string other = project("other", {}, "", "");
    SUBOPENPROJECTBYPATH(other);
    EXPECT_EQ(G_TIDE.PROJNAME, "solo");
    EXPECT_NE(log().find("Please close the current project first (Project -> Close Project).\n"), std::string::npos);
    // With the last tab gone the title is the bare program name.
    EXPECT_TRUE(FNCLOSECURRENTPROJECTWITHPROMPT());
    EXPECT_EQ(pages(), 0);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(G_TIDE.MAINWINDOW)), "Zunvar");
    // Closing writes a session even where there was none before.
    EXPECT_EQ(session_of(fbp), "ActiveFile=main.bas\n1=main.bas|0|0\n");
}

TEST_F(ProjectGuiTest, TabWhoseSaveFailsStaysOpenOutOfTheSession) {
    FNFSMAKEDIRRECURSIVE(dir + "/gone");
    file("gone/a.bas", "Print 1\n");
    file("b.bas", "Print 2\n");
    // The session names no active file, and the main module is b.bas, the tab that can still be
    // saved.
    std::string fbp = project("keep", {"gone/a.bas", "b.bas"}, "b.bas", "1=gone/a.bas\n2=b.bas\n");
    SUBOPENPROJECTBYPATH(fbp);
    ASSERT_EQ(pages(), 2);
    type_text(page(0), "' edit\n");
    type_text(page(1), "' saved\n");
    PumpEvents();
    ASSERT_TRUE(tab(0)->MODIFIED);
    RemoveTree(dir + "/gone");  // its save cannot succeed now
    // A failed save does not stop the project from closing. The tab stays open with its unsaved
    // text and is only detached from the project, so the edit is not lost.
    EXPECT_TRUE(FNCLOSECURRENTPROJECTWITHPROMPT());
    ASSERT_EQ(pages(), 1);
    EXPECT_EQ(tab(0)->FILEPATH, dir + "/gone/a.bas");
    EXPECT_TRUE(tab(0)->MODIFIED);
    EXPECT_FALSE(tab(0)->INPROJECT);
    EXPECT_EQ(ReadFile(dir + "/b.bas"), "Print 2\n' saved\n");
    // Eight bytes from disk and eight typed put the caret at 16. The remaining file moves up to
    // number 1.
    EXPECT_EQ(session_of(fbp), "ActiveFile=\n1=b.bas|16|0\n");
}

// A large file of the session is read on a worker: the main loop turns while the project opens, and
// the file still comes back in its tab at its place.
TEST_F(ProjectGuiTest, SessionReadsALargeFileWhileTheMainLoopTurns) {
    std::string big = numbered_lines(40000);
    // Guards the premise of the test: 40000 lines make 468894 bytes, above the 262144 checked
    // here.
    ASSERT_GT(big.size(), 256u * 1024u);
    file("big.bas", big);
    file("small.bas", "Print 1\n");
    size_t caret = 0;
    for (int line = 0; line < 9005; ++line) caret = big.find('\n', caret) + 1;
    std::string fbp = project("large", {"big.bas", "small.bas"}, "big.bas",
                              "ActiveFile=big.bas\n1=small.bas|3\n2=big.bas|" + std::to_string(caret) + "|9000\n");
    bool turned = false;
    // Nothing pumps events between this call and the check, so the flag can only be set if opening
    // the project turns the main loop itself. The comma expression sets the flag and returns
    // FALSE, which removes the source after one run.
    g_idle_add_full(G_PRIORITY_HIGH, [](gpointer p) -> gboolean { return *static_cast<bool*>(p) = true, FALSE; },
                    &turned, nullptr);
    SUBOPENPROJECTBYPATH(fbp);
    EXPECT_TRUE(turned);
    ASSERT_TRUE(G_TIDE.PROJLOADED);
    ASSERT_EQ(pages(), 2);
    EXPECT_EQ(tab(1)->FILEPATH, dir + "/big.bas");
    EXPECT_TRUE(tab(1)->INPROJECT);
    EXPECT_FALSE(tab(1)->MODIFIED);
    EXPECT_EQ(text_of(page(1)), big);
    EXPECT_EQ(current(), 1);
    ASSERT_TRUE(PumpUntil([&] { return FNSCI(page(1), SCI_GETCURRENTPOS) == (sptr_t)caret; }));
    PumpEvents();
    EXPECT_EQ(FNSCI(page(1), SCI_GETFIRSTVISIBLELINE), 9000);
    // Loading must not count as an edit, or the first undo would take the loaded text away again.
    EXPECT_FALSE(FNSCI(page(1), SCI_CANUNDO));
}
