#include "support/test_support.h"

TEST(LogPageEndToEnd, ReadyLineThenMissingCommandLineFileAndTheProgramKeepsRunning) {
    REQUIRE_DISPLAY();
    ZvOptions o;
    o.args = {"/no/such.bas"};
    ZvProcess p = ZvStart(o);
    ASSERT_TRUE(ZvWaitLog(p, "File not found on disk: /no/such.bas")) << ZvLog(p);
    // The bundled plug-ins load before the ready line, one line each, whichever are bundled.
    std::string log = ZvLog(p), head = log.substr(0, log.find("FreeBASIC IDE is ready.\n"));
    EXPECT_EQ(log.substr(head.size()), "FreeBASIC IDE is ready.\nFile not found on disk: /no/such.bas\n");
    EXPECT_NE(head.find("Loaded plugin: Strip Comments v1.0.0\n"), std::string::npos) << log;
    EXPECT_NE(head.find("Loaded plugin: AutoSave v1.0.0\n"), std::string::npos) << log;
    for (size_t at = 0; at < head.size(); at = head.find('\n', at) + 1)
        EXPECT_EQ(head.compare(at, 15, "Loaded plugin: "), 0) << log;
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvCloseWindow(p));
    ASSERT_TRUE(ZvWaitExit(p));
    EXPECT_EQ(p.exit_code, 0);
    RemoveTree(p.home);
}
