#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "settings_fixture.h"
#include "shell/zunvar.h"

namespace {

std::vector<std::string> Files() {
    return std::vector<std::string>(G_TIDE.RECENTFILES.begin(), G_TIDE.RECENTFILES.begin() + G_TIDE.RECENTFILECOUNT);
}

}  // namespace

class RecentLists : public SettingsHome {
protected:
    void SetUp() override {
        SettingsHome::SetUp();
        SUBLOADIDEPREFERENCESFROMINI();
    }
};

TEST_F(RecentLists, AddNormalisesMovesToFrontAndDropsTheOldest) {
    SUBADDRECENTFILE("  /home/u/src/a.bas ");
    SUBADDRECENTFILE("C:\\src\\b.bas");
    SUBADDRECENTFILE("/home/u/c.bas");
    EXPECT_EQ(Files(), (std::vector<std::string>{"/home/u/c.bas", "C:/src/b.bas", "/home/u/src/a.bas"}));

    SUBADDRECENTFILE("/home/u/src/a.bas");
    EXPECT_EQ(Files(), (std::vector<std::string>{"/home/u/src/a.bas", "/home/u/c.bas", "C:/src/b.bas"}));
    // Paths that differ in letter case are different files on Linux.
    SUBADDRECENTFILE("/HOME/U/C.BAS");
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 4);

    SUBADDRECENTFILE("   ");
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 4);

    for (int i = 0; i < 25; ++i) SUBADDRECENTFILE("/f" + std::to_string(i));
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 20);
    EXPECT_EQ(G_TIDE.RECENTFILES[0], "/f24");
    EXPECT_EQ(G_TIDE.RECENTFILES[19], "/f5");

    for (int i = 0; i < 12; ++i) SUBADDRECENTPROJECT("/p" + std::to_string(i) + ".fbp");
    EXPECT_EQ(G_TIDE.RECENTPROJECTCOUNT, 10);
    EXPECT_EQ(G_TIDE.RECENTPROJECTS[9], "/p2.fbp");
}

TEST_F(RecentLists, ChangesAreSavedExceptNoOps) {
    SUBADDRECENTFILE("/w/a.bas");
    EXPECT_FALSE(FileExists(ini));  // written after the open, not during it
    ASSERT_TRUE(PumpUntil([&] { return FileExists(ini); }));
    EXPECT_FALSE(FNIDEPREFSSAVEPENDING());
    std::string saved = ReadFile(ini);
    EXPECT_NE(saved.find("[RecentFiles]\nCount=1\nRecentFile0=/w/a.bas\n"), std::string::npos);

    std::remove(ini.c_str());
    SUBREMOVERECENTFILE("/w/missing.bas");
    SUBADDRECENTFILE("/w/a.bas");  // already first: nothing to show or save
    EXPECT_FALSE(FNIDEPREFSSAVEPENDING());

    SUBCLEARRECENTPROJECTS();  // clearing an empty list still saves
    SUBIDEPREFSFLUSHPENDINGSAVE();
    EXPECT_TRUE(FileExists(ini));
}

// Many opens in one go write the file once, after them: the backup still holds the file from before.
TEST_F(RecentLists, ABatchOfChangesWritesOnceAfterTheBatch) {
    const std::string before = "[Editor]\nTabWidth=8\n";
    WriteIni("ide.ini", before);
    SUBLOADIDEPREFERENCESFROMINI();
    for (int i = 0; i < 50; ++i) SUBADDRECENTFILE("/w/f" + std::to_string(i) + ".bas");
    SUBREMOVERECENTFILE("/w/f3.bas");
    SUBCLEARRECENTPROJECTS();
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_TRUE(FNIDEPREFSSAVEPENDING());
    ASSERT_TRUE(PumpUntil([] { return !FNIDEPREFSSAVEPENDING(); }));
    EXPECT_EQ(ReadFile(ini + ".bak"), before);
    EXPECT_FALSE(FileExists(ini + ".tmp"));
    std::string saved = ReadFile(ini);
    EXPECT_NE(saved.find("[RecentFiles]\nCount=20\nRecentFile0=/w/f49.bas\n"), std::string::npos);
    EXPECT_NE(saved.find("TabWidth=8\n"), std::string::npos);
}

// A write that cannot wait folds the pending one in; readers of the file flush it first.
TEST_F(RecentLists, PendingChangeIsWrittenByTheShutDownStepAndBeforeTheFileIsReadBack) {
    SUBADDRECENTFILE("/w/a.bas");
    SUBSAVEMAINWINDOWGEOMETRYANDSPLITTERS();  // both shut-down roads take this step
    EXPECT_FALSE(FNIDEPREFSSAVEPENDING());
    EXPECT_NE(ReadFile(ini).find("RecentFile0=/w/a.bas\n"), std::string::npos);

    SUBADDRECENTFILE("/w/b.bas");
    SUBHELPSAVETOINI();  // reads ide.ini back and rewrites its "[Help]" section
    EXPECT_FALSE(FNIDEPREFSSAVEPENDING());
    EXPECT_NE(ReadFile(ini).find("RecentFile0=/w/b.bas\nRecentFile1=/w/a.bas\n"), std::string::npos);

    SUBADDRECENTFILE("/w/c.bas");
    SUBSHORTCUTSSAVETOINI();  // reads it back too, for its "[Shortcuts]" section
    EXPECT_FALSE(FNIDEPREFSSAVEPENDING());
    EXPECT_NE(ReadFile(ini).find("RecentFile0=/w/c.bas\n"), std::string::npos);
}

TEST_F(RecentLists, RemoveTakesTheFirstMatchAndEmptiesTheFreedSlot) {
    SUBADDRECENTPROJECT("/p/a.fbp");
    SUBADDRECENTPROJECT("/p/b.fbp");
    SUBADDRECENTPROJECT("/p/c.fbp");
    SUBREMOVERECENTPROJECT(" \\p\\b.fbp ");
    EXPECT_EQ(G_TIDE.RECENTPROJECTCOUNT, 2);
    EXPECT_EQ(G_TIDE.RECENTPROJECTS[0], "/p/c.fbp");
    EXPECT_EQ(G_TIDE.RECENTPROJECTS[1], "/p/a.fbp");
    EXPECT_EQ(G_TIDE.RECENTPROJECTS[2], "");

    SUBADDRECENTFILE("/x");
    SUBCLEARRECENTFILES();
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 0);
    EXPECT_EQ(G_TIDE.RECENTFILES[0], "");
}
