// The real program with its two bundled plug-ins: loading, a bound shortcut, auto-save of the result.
#include <glib.h>

#include "support/test_support.h"

TEST(BundledPluginsEndToEnd, StripByShortcutThenAutoSave) {
    REQUIRE_DISPLAY();
    std::string home = MakeTempDir("zunvar-home");
    std::string work = MakeTempDir("zunvar-work");
    std::string src = work + "/a.bas";
    ASSERT_TRUE(WriteFile(src, "print 1 ' say one\nREM gone\nprint \"it's\"\n"));
    std::string cfg = home + "/.Zunvar/plugins_config/org.zunvar.tools.autosave";
    g_mkdir_with_parents(cfg.c_str(), 0755);
    ASSERT_TRUE(WriteFile(cfg + "/settings.ini", "[Settings]\nIntervalSec=5\nIdleDelaySec=0\nLogOnSave=1\n"));
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/ide.ini", "[Shortcuts]\nPLG:org.zunvar.tools.strip_comments:0=Ctrl+Alt+K\n"));
    ZvOptions o;
    o.home = home;
    o.args = {src};
    ZvProcess p = ZvStart(o);
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready.")) << ZvLog(p);
    std::string log = ZvLog(p);
    EXPECT_NE(log.find("Loaded plugin: Strip Comments v1.0.0"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded plugin: AutoSave v1.0.0"), std::string::npos) << log;
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+alt+k"}));
    ASSERT_TRUE(ZvWaitLog(p, "[StripComments] Removed comments in active file.")) << ZvLog(p);
    ASSERT_TRUE(ZvWaitLog(p, "[AutoSave] Saved modified file(s): 1")) << ZvLog(p);
    EXPECT_EQ(ReadFile(src), "print 1\n\nprint \"it's\"\n");
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    RemoveTree(home);
    RemoveTree(work);
}
