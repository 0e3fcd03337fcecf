// Smart editing in the running program: keys from the keyboard, checked in the saved file.
#include "support/test_support.h"

namespace {

// Starts the program on a file holding text in a new settings folder, types with keys, saves
// and waits for the file to hold want.
void EditAndExpect(const std::string& text, const std::function<bool(ZvProcess&)>& keys, const std::string& want) {
    std::string dir = MakeTempDir("zunvar-smart");
    std::string path = dir + "/a.bas";
    ASSERT_TRUE(WriteFile(path, text));
    ZvOptions opt;
    opt.args = {path};
    opt.cwd = dir;
    ZvProcess p = ZvStart(opt);
    ASSERT_TRUE(ZvWaitLog(p, "Opened file: " + path));
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(keys(p));
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+s"}));
    EXPECT_TRUE(PumpUntil([&] { return ReadFile(path) == want; }, std::chrono::seconds(10))) << ReadFile(path);
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    RemoveTree(p.home);
    RemoveTree(dir);
}

}  // namespace

TEST(SmartEditEndToEnd, FormatIndentationAndEnterFromTheKeyboard) {
    REQUIRE_DISPLAY();
    EditAndExpect(
        "Sub A\nx = 1\n  If a Then", [](ZvProcess& p) { return ZvSendKeys(p, {"ctrl+i", "ctrl+End", "Return"}); },
        "Sub A\n    x = 1\n    If a Then\n        \n    End If");
}

// Completion is on in a new settings folder: a keyword typed in full leaves Enter to smart editing.
TEST(SmartEditEndToEnd, EnterAfterATypedThenGivesTheBlock) {
    REQUIRE_DISPLAY();
    EditAndExpect(
        "",
        [](ZvProcess& p) {
            return ZvTypeText(p, "If a Then") && ZvSendKeys(p, {"Return"}) && ZvTypeText(p, "x = 1");
        },
        "If a Then\n    x = 1\nEnd If");
}
