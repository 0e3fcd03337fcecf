// Smart editing in the running program: Ctrl+I and Enter from the keyboard, checked in the saved file.
#include "support/test_support.h"

TEST(SmartEditEndToEnd, FormatIndentationAndEnterFromTheKeyboard) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir("zunvar-smart");
    std::string path = dir + "/a.bas";
    ASSERT_TRUE(WriteFile(path, "Sub A\nx = 1\n  If a Then"));
    ZvOptions opt;
    opt.args = {path};
    opt.cwd = dir;
    ZvProcess p = ZvStart(opt);
    ASSERT_TRUE(ZvWaitLog(p, "Opened file: " + path));
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+i", "ctrl+End", "Return", "ctrl+s"}));
    const std::string want = "Sub A\n    x = 1\n    If a Then\n        \n    End If";
    EXPECT_TRUE(PumpUntil([&] { return ReadFile(path) == want; }, std::chrono::seconds(10))) << ReadFile(path);
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    RemoveTree(p.home);
    RemoveTree(dir);
}
