// The real program at start-up: its small theme arrows come from bitmap icons, so the SVG renderer
// (several MB resident) is never loaded for them.
#include <fstream>

#include "support/test_support.h"

namespace {

bool maps_hold(int pid, const std::string& text) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(IconsEndToEnd, StartUpDrawsTheWindowWithoutTheSvgRenderer) {
    REQUIRE_DISPLAY();
    if (!FileExists("/usr/share/icons/Adwaita/16x16/ui/pan-down-symbolic.symbolic.png"))
        GTEST_SKIP() << "the icon theme has no bitmap arrows";
    ZvProcess p = ZvStart({});
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready."));
    ASSERT_NE(ZvFindWindow(p), 0ul);
    // A key press handled by the window comes after its first drawing.
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+n"}));
    ASSERT_TRUE(ZvWaitLog(p, "Created new file: Untitled"));
    EXPECT_TRUE(maps_hold(p.pid, "libgtk-3"));
    EXPECT_FALSE(maps_hold(p.pid, "librsvg"));
    ASSERT_TRUE(ZvCloseWindow(p));
    ASSERT_TRUE(ZvWaitExit(p));
    RemoveTree(p.home);
}
