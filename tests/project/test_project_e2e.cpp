/*
 * Starts the program as its own process with a project file as argument, then follows it through
 * its log, window title and rewritten project file.
 */
#include "support/test_support.h"

TEST(ProjectEndToEnd, CommandLineProjectReopensItsSessionAndWindowCloseStoresIt) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir("zunvar-e2e");
    ASSERT_TRUE(WriteFile(dir + "/a.bas", "Print 1\nPrint 2\n"));
    ASSERT_TRUE(WriteFile(dir + "/b.bas", "Print 3\n"));
    ASSERT_TRUE(WriteFile(dir + "/demo.fbp",
                          "; Zunvar Project File v1\n[Project]\nName=demo\n[Main]\nMainFile=a.bas\n[Modules]\n"
                          "1=a.bas\n2=b.bas\n[Session]\nActiveFile=b.bas\n1=a.bas|8|0\n2=b.bas|99\n"));
    ZvOptions opt;
    opt.args = {dir + "/demo.fbp"};
    opt.cwd = dir;
    ZvProcess p = ZvStart(opt);
    ASSERT_TRUE(ZvWaitLog(p, "Project loaded: demo"));
    ASSERT_NE(ZvFindWindow(p), 0ul);
    // The title is polled because it may change some time after the log line appears.
    bool titled = PumpUntil([&] { return ZvWindowTitle(p) == dir + "/b.bas \xE2\x80\x94 Zunvar"; });
    EXPECT_TRUE(titled) << ZvWindowTitle(p);
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    EXPECT_NE(ZvLog(p).find("Project closed."), std::string::npos);
    // Read only after the process has exited, so the session written on closing is complete. The
    // second tab had no third field and gets 0.
    std::string fbp = ReadFile(dir + "/demo.fbp");
    // b.bas's caret 99 was clamped to its length when the tab was shown.
    EXPECT_NE(fbp.find("[Session]\nActiveFile=b.bas\n1=a.bas|8|0\n2=b.bas|8|0\n"), std::string::npos) << fbp;
    RemoveTree(p.home);
    RemoveTree(dir);
}
