/*
 * Starts the real program with a path that does not exist and checks that the log ends with the
 * ready line and then the missing file, after which the window still closes normally with exit
 * code 0.
 */
#include "support/test_support.h"

TEST(LogPageEndToEnd, ReadyLineThenMissingCommandLineFileAndTheProgramKeepsRunning) {
    REQUIRE_DISPLAY();
    ZvOptions o;
    o.args = {"/no/such.bas"};
    ZvProcess p = ZvStart(o);
    ASSERT_TRUE(ZvWaitLog(p, "File not found on disk: /no/such.bas")) << ZvLog(p);
    // The bundled plug-ins load before the ready line, one line each; nothing else comes first.
    const std::string log = ZvLog(p), tail = "FreeBASIC IDE is ready.\nFile not found on disk: /no/such.bas\n";
    ASSERT_GE(log.size(), tail.size()) << log;
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    std::string loaded = log.substr(0, log.size() - tail.size());
    for (const char* name : {"Strip Comments", "AutoSave", "Header Generator (.bi)", "TODO / FIXME Parser"})
        EXPECT_NE(loaded.find(std::string("Loaded plugin: ") + name + " v1.0.0\n"), std::string::npos) << log;
    // Checks the text before the tail one line at a time; 15 is the length of "Loaded plugin: ",
    // and a last line without a newline ends at the end of the text.
    for (size_t at = 0, end; at < loaded.size(); at = end + 1) {
        end = loaded.find('\n', at);
        if (end == std::string::npos) end = loaded.size();
        EXPECT_EQ(loaded.compare(at, 15, "Loaded plugin: "), 0) << log;
    }
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvCloseWindow(p));
    ASSERT_TRUE(ZvWaitExit(p));
    EXPECT_EQ(p.exit_code, 0);
    RemoveTree(p.home);
}
