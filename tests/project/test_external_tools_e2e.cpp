// The real program with a tool in tools.ini, run by its shortcut on a file with an awkward name.
#include <sys/stat.h>

#include "support/test_support.h"

// The tool gets the path once quoted and once bare, and both must arrive whole. Its settings live
// under a temporary home, apart from the user's own.
TEST(ExternalToolsEndToEnd, ShortcutRunsTheToolWithTheFileAsOneArgument) {
    REQUIRE_DISPLAY();
    std::string home = MakeTempDir("zunvar-home");
    std::string work = MakeTempDir("zunvar-work");
    std::string script = work + "/args.sh";
    ASSERT_TRUE(WriteFile(script, "for a in \"$@\"; do printf 'arg=[%s]\\n' \"$a\"; done\necho err >&2\n"));
    const std::string name = "it's a \"test\" $(touch INJ); ls.bas";
    ASSERT_TRUE(WriteFile(work + "/" + name, "print 1\n"));
    ASSERT_EQ(mkdir((home + "/.Zunvar").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/tools.ini",
                          "; Zunvar External Tools Configuration\n\n[Tool_0]\nName=E2E\nCommand=/bin/sh\nArgs='" + script +
                              "' \"$(FilePath)\" $(FileName)\nShortcut=Ctrl+Shift+F8\n"));
    ZvOptions o;
    o.home = home;
    o.args = {work + "/" + name};
    ZvProcess p = ZvStart(o);
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready."));
    // The keys are sent after the ready line, when the program has finished starting.
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+shift+F8"}));
    ASSERT_TRUE(ZvWaitLog(p, "=== Tool 'E2E' finished (exit code: 0) ===")) << ZvLog(p);
    std::string log = ZvLog(p);
    // Searching for one unbroken block also proves the order, with the error output after the
    // arguments.
    EXPECT_NE(log.find("=== Running tool: E2E ===\narg=[" + work + "/" + name + "]\narg=[" + name + "]\nerr\n"),
              std::string::npos)
        << log;
    // A shell that parsed the name would have run the touch inside it and created this file in the
    // tool's working folder.
    EXPECT_FALSE(FileExists(work + "/INJ"));
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    RemoveTree(home);
    RemoveTree(work);
}
