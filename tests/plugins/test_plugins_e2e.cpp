// The real program with its two bundled plug-ins: loading, a bound shortcut, auto-save of the result.
#include <glib.h>

#include "support/test_support.h"

// A pass of the timer logs only its own count line, and only with LogOnSave; the editor's per-file
// "Saved file" line never comes from it.
TEST(BundledPluginsEndToEnd, StripByShortcutThenAutoSave) {
    REQUIRE_DISPLAY();
    for (bool log_on_save : {true, false}) {
        SCOPED_TRACE(log_on_save ? "LogOnSave=1" : "LogOnSave=0");
        std::string home = MakeTempDir("zunvar-home");
        std::string work = MakeTempDir("zunvar-work");
        std::string src = work + "/a.bas";
        ASSERT_TRUE(WriteFile(src, "print 1 ' say one\nREM gone\nprint \"it's\"\n"));
        std::string cfg = home + "/.Zunvar/plugins_config/org.zunvar.tools.autosave";
        g_mkdir_with_parents(cfg.c_str(), 0755);
        std::string settings = "[Settings]\nIntervalSec=5\nIdleDelaySec=0\nLogOnSave=";
        ASSERT_TRUE(WriteFile(cfg + "/settings.ini", settings + (log_on_save ? "1" : "0") + "\n"));
        ASSERT_TRUE(
            WriteFile(home + "/.Zunvar/ide.ini", "[Shortcuts]\nPLG:org.zunvar.tools.strip_comments:0=Ctrl+Alt+K\n"));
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
        const std::string stripped = "print 1\n\nprint \"it's\"\n";
        if (log_on_save) {
            ASSERT_TRUE(ZvWaitLog(p, "[AutoSave] Saved modified file(s): 1")) << ZvLog(p);
        } else {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (ReadFile(src) != stripped && std::chrono::steady_clock::now() < until)
                g_usleep(50000);
        }
        EXPECT_EQ(ReadFile(src), stripped);
        ASSERT_TRUE(ZvCloseWindow(p));
        EXPECT_TRUE(ZvWaitExit(p));
        // The program has ended: its Log mirror is complete.
        log = ZvLog(p);
        EXPECT_EQ(log.find("Saved file: "), std::string::npos) << log;
        EXPECT_EQ(log.find("[AutoSave] Saved modified file(s)") != std::string::npos, log_on_save) << log;
        RemoveTree(home);
        RemoveTree(work);
    }
}
