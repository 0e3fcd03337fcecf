/*
 * Checks how command line arguments become absolute paths, then starts the program as a separate
 * process to check its window's title, size and exit code.
 */
#include "shell/zunvar.h"
#include "support/test_support.h"

TEST(CommandLinePaths, ArgumentsBecomeAbsoluteSlashPaths) {
    // Quotes, blanks and line ends around an argument are stripped before joining, so an argument
    // of nothing else gives an empty path, not the directory.
    struct Case {
        const char* arg;
        const char* cwd;
        const char* want;
    } cases[] = {
        {"src/a.bas", "/home/u/", "/home/u/src/a.bas"},
        {"src/a.bas", "/home/u", "/home/u/src/a.bas"},
        {"  \"x.bas\"\r\n", "/w", "/w/x.bas"},
        {"/abs/y.bi", "/w", "/abs/y.bi"},
        {"C:/prog/z.bas", "/w", "C:/prog/z.bas"},
        {"dir\\sub\\f.bas", "/w", "/w/dir/sub/f.bas"},
        {"a.bas", "/", "/a.bas"},
        {" \t\"\" ", "/w", ""},
        {"", "/w", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FNCOMMANDLINEARGTOPATH(c.arg, c.cwd), c.want) << "arg: " << c.arg;
}

TEST(CommandLinePaths, NonUtf8ArgumentDoesNotCrash) {
    std::string p = FNCOMMANDLINEARGTOPATH("\xff\xfe.bas", "/w");
    EXPECT_FALSE(p.empty());
    EXPECT_EQ(p.rfind("/w/", 0), 0u);
}

TEST(Startup, WindowTitledZunvarWithDefaultSizeAndCleanClose) {
    REQUIRE_DISPLAY();
    ZvProcess p = ZvStart({});
    ASSERT_NE(ZvFindWindow(p), 0ul);
    EXPECT_EQ(ZvWindowTitle(p), "Zunvar");
    int w = 0, h = 0;
    ASSERT_TRUE(ZvWindowGeometry(p, &w, &h));
    EXPECT_EQ(w, 1150);
    EXPECT_EQ(h, 750);
    ASSERT_TRUE(ZvCloseWindow(p));
    // The exit code is read after this wait, and the home directory is removed once the process
    // has ended.
    ASSERT_TRUE(ZvWaitExit(p));
    EXPECT_EQ(p.exit_code, 0);
    RemoveTree(p.home);
}
