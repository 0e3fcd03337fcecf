// The real program: F5 on a modified tab runs the editor text and leaves every file as it was.
#include <sys/stat.h>

#include "project_test_util.h"
#include "support/test_support.h"

// The program runs as a process of its own with a private home folder. Its state shows only in
// logs and files, so the steps wait for those to change.
TEST(QuickRunEndToEnd, F5RunsTheEditorTextAndTouchesNoFileOfTheUser) {
    REQUIRE_DISPLAY();
    std::string home = MakeTempDir("zunvar-home");
    std::string work = MakeTempDir("zunvar-work");
    std::string fbc_log = FreshEnvFile("FAKE_FBC_LOG");
    std::string term_log = FreshEnvFile("FAKE_TERMINAL_LOG");
    ASSERT_TRUE(WriteFile(term_log + ".run", ""));  // the terminal stand-in runs the program
    ASSERT_TRUE(WriteFile(work + "/prog.bas", "print 1\n"));
    ASSERT_TRUE(WriteFile(work + "/FBTEMP.bas", "' mine\n"));
    ASSERT_EQ(mkdir((home + "/.Zunvar").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/ide.ini", "[General]\nKeepConsoleOpen=0\nTerminalPath=" +
                                                         FakePath("terminal") + "\n[Compiler]\nCompilerPath1=" +
                                                         FakePath("fbc") + "\n"));
    ZvOptions o;
    o.home = home;
    o.args = {work + "/prog.bas"};
    ZvProcess p = ZvStart(o);
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready."));
    // Moves the caret behind the text from disk, so the typed line is added at the end.
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+End"}));
    ASSERT_TRUE(ZvTypeText(p, "print 2\n"));
    ASSERT_TRUE(ZvSendKeys(p, {"F5"}));
    // The terminal log closes a call with an end mark. Once it is there the compile is over and
    // its log is complete.
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(term_log).find("end\n") != std::string::npos; },
                          std::chrono::seconds(30)))
        << ZvLog(p);
    auto calls = ReadFakeCalls(fbc_log);
    ASSERT_EQ(calls.size(), 1u) << ReadFile(fbc_log);
    ASSERT_FALSE(calls[0].empty());
    // FBTEMP.bas exists, so the next free name is taken.
    EXPECT_EQ(calls[0][0], work + "/FBTEMP2.bas");
    // The run removes what it made; the user's files keep their bytes.
    EXPECT_TRUE(PumpUntil([&] { return !FileExists(work + "/FBTEMP2.bas") && !FileExists(work + "/FBTEMP2"); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(ReadFile(work + "/prog.bas"), "print 1\n");
    EXPECT_EQ(ReadFile(work + "/FBTEMP.bas"), "' mine\n");
    // The process is stopped before the folders it works in are removed.
    ZvKill(p);
    remove((term_log + ".run").c_str());
    RemoveTree(home);
    RemoveTree(work);
}
