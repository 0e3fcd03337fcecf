#include "support/test_support.h"

TEST(LogPageEndToEnd, ReadyLineThenMissingCommandLineFileAndTheProgramKeepsRunning) {
    REQUIRE_DISPLAY();
    ZvOptions o;
    o.args = {"/no/such.bas"};
    ZvProcess p = ZvStart(o);
    ASSERT_TRUE(ZvWaitLog(p, "File not found on disk: /no/such.bas")) << ZvLog(p);
    // The bundled plug-ins load before the ready line.
    EXPECT_EQ(ZvLog(p),
              "Loaded plugin: Strip Comments v1.0.0\nLoaded plugin: AutoSave v1.0.0\n"
              "Loaded plugin: Git Integration v1.0.0\n"
              "FreeBASIC IDE is ready.\nFile not found on disk: /no/such.bas\n");
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvCloseWindow(p));
    ASSERT_TRUE(ZvWaitExit(p));
    EXPECT_EQ(p.exit_code, 0);
    RemoveTree(p.home);
}
