/*
 * Runs the program as a separate process steered only by key presses, checking each new tab
 * through the log and the ending through the exit code.
 */
#include "support/test_support.h"

// The real program, driven through the File menu's mnemonics.
TEST(MenuEndToEnd, FileNewNumbersTabsAndExitEndsTheProgram) {
    REQUIRE_DISPLAY();
    ZvProcess p = ZvStart({});
    ASSERT_NE(ZvFindWindow(p), 0ul);
    // Keys go out only after this line is logged, since the menu may not answer earlier.
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready."));

    ASSERT_TRUE(ZvSendKeys(p, {"alt+f"}));
    ASSERT_TRUE(ZvSendKeys(p, {"n"}));
    EXPECT_TRUE(ZvWaitLog(p, "Created new file: Untitled1"));
    ASSERT_TRUE(ZvSendKeys(p, {"alt+f"}));
    ASSERT_TRUE(ZvSendKeys(p, {"n"}));
    EXPECT_TRUE(ZvWaitLog(p, "Created new file: Untitled2"));

    ASSERT_TRUE(ZvSendKeys(p, {"alt+f"}));
    ASSERT_TRUE(ZvSendKeys(p, {"x"}));
    // The exit code means something only once the process has ended, so a failed wait stops the
    // test here.
    ASSERT_TRUE(ZvWaitExit(p));
    EXPECT_EQ(p.exit_code, 0);
    RemoveTree(p.home);
}
