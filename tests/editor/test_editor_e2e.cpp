/*
 * Starts the editor as a separate process on three relative file names and checks, from its log
 * and window title, that they open in the given order, the last one ends up current, and closing
 * the window ends the process.
 */
#include <fstream>

#include "support/test_support.h"

TEST(EditorEndToEnd, CommandLineFilesOpenInOrderLastCurrent) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir("zunvar-e2e");
    std::vector<std::string> names = {"a.bas", "b.bi", "c.txt"};
    for (const auto& n : names) ASSERT_TRUE(WriteFile(dir + "/" + n, "' " + n + "\n"));
    ZvOptions opt;
    opt.args = names;
    opt.cwd = dir;
    ZvProcess p = ZvStart(opt);
    ASSERT_TRUE(ZvWaitLog(p, "Opened file: " + dir + "/c.txt [UTF-8]"));
    std::string log = ZvLog(p);
    size_t at = 0;
    // Each search starts at the previous match, so a log that names the files in another order
    // ends in npos.
    for (const auto& n : names) {
        size_t found = log.find("Opened file: " + dir + "/" + n + " [UTF-8]", at);
        ASSERT_NE(found, std::string::npos) << n;
        at = found;
    }
    ASSERT_NE(ZvFindWindow(p), 0ul);
    bool titled = PumpUntil([&] { return ZvWindowTitle(p) == dir + "/c.txt \xE2\x80\x94 Zunvar"; });
    EXPECT_TRUE(titled) << ZvWindowTitle(p);
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    RemoveTree(p.home);
    RemoveTree(dir);
}
