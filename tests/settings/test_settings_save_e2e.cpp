// The real program: the recent list written for opens that end the session at once, on both roads out.
#include "support/test_support.h"

namespace {

struct TExitRoad {
    const char* name;
    bool by_menu;  // Exit (Ctrl+Q) rather than closing the window
};

}  // namespace

TEST(SettingsSaveEndToEnd, OpenThenExitAtOnceKeepsTheRecentListOnBothRoads) {
    REQUIRE_DISPLAY();
    // Each road gets its own home directory, files and process, so the second run has to write its
    // own list and cannot pass on what the first one left.
    for (const TExitRoad& road : {TExitRoad{"window close", false}, TExitRoad{"Exit", true}}) {
        ZvOptions o;
        o.home = MakeTempDir("zunvar-e2e-home");
        std::vector<std::string> files;
        for (int i = 0; i < 3; ++i) {
            files.push_back(o.home + "/f" + std::to_string(i) + ".bas");
            ASSERT_TRUE(WriteFile(files.back(), "Print " + std::to_string(i) + "\n"));
        }
        o.args = files;
        ZvProcess p = ZvStart(o);
        // The last file's log line is the cue to leave. The exit is sent straight after it.
        ASSERT_TRUE(ZvWaitLog(p, "Opened file: " + files.back())) << road.name << "\n" << ZvLog(p);
        ASSERT_NE(ZvFindWindow(p), 0ul);
        ASSERT_TRUE(road.by_menu ? ZvSendKeys(p, {"ctrl+q"}) : ZvCloseWindow(p)) << road.name;
        ASSERT_TRUE(ZvWaitExit(p)) << road.name;
        EXPECT_EQ(p.exit_code, 0) << road.name;
        std::string ini = ReadFile(p.home + "/.Zunvar/ide.ini");
        // Newest first: files opened as f0, f1, f2 must be stored as RecentFile0=f2,
        // RecentFile1=f1, RecentFile2=f0. The block is searched as one piece, so a stray line
        // inside it fails too.
        std::string recent = "[RecentFiles]\nCount=3\nRecentFile0=" + files[2] + "\nRecentFile1=" + files[1] +
                             "\nRecentFile2=" + files[0] + "\n";
        EXPECT_NE(ini.find(recent), std::string::npos) << road.name << "\n" << ini;
        EXPECT_FALSE(FileExists(p.home + "/.Zunvar/ide.ini.tmp")) << road.name;
        RemoveTree(p.home);
    }
}
