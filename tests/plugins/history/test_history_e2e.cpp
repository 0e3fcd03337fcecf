// The real program: a bound "Backup Files & Project Now" writes versions and snapshots, rotated to the limit.
#include <glib.h>

#include <algorithm>

#include "plugins/history/history_test_files.h"
#include "support/test_support.h"

// Starts the real program on a temporary home and work folder, presses the key bound to the backup
// action and compares what lands under the project's .zunvar_backup. Settings and shortcut are
// written before the start so that the program finds them. The first run is checked for content
// and for what the snapshot leaves out; two more runs go past the limit of two. Completion is read
// from the log, and the final save gives the text that the newest version must equal.
TEST(HistoryEndToEnd, BoundBackupNowKeepsEditorTextsAndFilteredSnapshots) {
    REQUIRE_DISPLAY();
    std::string home = MakeTempDir("zunvar-home");
    std::string work = MakeTempDir("zunvar-work");
    std::string demo = work + "/demo";
    // The .git and obj folders exist to be left out of the snapshot.
    g_mkdir_with_parents((demo + "/.git").c_str(), 0755);
    g_mkdir_with_parents((demo + "/obj").c_str(), 0755);
    g_mkdir_with_parents((work + "/one").c_str(), 0755);
    g_mkdir_with_parents((work + "/two").c_str(), 0755);
    ASSERT_TRUE(WriteFile(demo + "/.git/HEAD", "ref: refs/heads/main\n"));
    ASSERT_TRUE(WriteFile(demo + "/obj/x.o", "obj"));
    ASSERT_TRUE(WriteFile(demo + "/main.bas", "Print 1\n"));
    ASSERT_TRUE(WriteFile(demo + "/demo.fbp",
                          "; Zunvar Project File v1\n[Project]\nName=demo\n[Main]\nMainFile=main.bas\n[Modules]\n"
                          "1=main.bas\n[Session]\nActiveFile=main.bas\n1=main.bas|0|0\n"));
    // Two files of one name from different folders end up in the same group, files/util.
    ASSERT_TRUE(WriteFile(work + "/one/util.bas", "Sub One\nEnd Sub\n"));
    ASSERT_TRUE(WriteFile(work + "/two/util.bas", "Sub Two\nEnd Sub\n"));
    std::string cfg = home + "/.Zunvar/plugins_config/org.zunvar.tools.autobackup";
    g_mkdir_with_parents(cfg.c_str(), 0755);
    ASSERT_TRUE(WriteFile(cfg + "/settings.ini", "[Settings]\nMaxFileVersions=2\nMaxProjVersions=2\n"));
    // The shortcut's key names the plug-in's id and the number of its menu item, here 1.
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/ide.ini", "[Shortcuts]\nPLG:org.zunvar.tools.autobackup:1=Ctrl+Alt+Y\n"));
    ZvOptions o;
    o.home = home;
    o.cwd = work;
    // main.bas comes last so that it is the active tab and receives the typing; the wait for the
    // window title confirms it.
    o.args = {demo + "/demo.fbp", work + "/one/util.bas", work + "/two/util.bas", demo + "/main.bas"};
    ZvProcess p = ZvStart(o);
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvWaitLog(p, "Project loaded: demo")) << ZvLog(p);
    ASSERT_TRUE(ZvWaitLog(p, "Loaded plugin: AutoBackup & Rotation v1.0.1")) << ZvLog(p);
    ASSERT_TRUE(PumpUntil([&] { return ZvWindowTitle(p).find("main.bas") != std::string::npos; })) << ZvWindowTitle(p);
    // Typed, not saved: the versions hold the editor's text (compared with it once saved, below).
    ASSERT_TRUE(ZvTypeText(p, "Print 2:"));
    // Three files: main.bas and both util.bas.
    const std::string done = "[AutoBackup] Snapshot created: 3 file(s), project backup: yes.";
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+alt+y"}));
    ASSERT_TRUE(ZvWaitLog(p, done)) << ZvLog(p);
    std::string root = demo + "/.zunvar_backup";
    std::vector<std::string> mains = HistNamesIn(root + "/files/main");
    ASSERT_EQ(mains.size(), 1u);
    // The eight characters typed and the eight bytes of "Print 1\n" make 16.
    EXPECT_EQ(ReadFile(root + "/files/main/" + mains[0]).size(), 16u);
    std::vector<std::string> utils;
    for (const std::string& n : HistNamesIn(root + "/files/util")) utils.push_back(ReadFile(root + "/files/util/" + n));
    // Which of the two versions has the lower name is not fixed, so the contents are sorted before
    // comparing.
    std::sort(utils.begin(), utils.end());
    EXPECT_EQ(utils, (std::vector<std::string>{"Sub One\nEnd Sub\n", "Sub Two\nEnd Sub\n"}));
    std::vector<std::string> snaps = HistNamesIn(root + "/projects/demo");
    ASSERT_EQ(snaps.size(), 1u);
    std::string snap = root + "/projects/demo/" + snaps[0];
    // The snapshot is copied from disk and so lacks the typed text that the version has.
    EXPECT_EQ(ReadFile(snap + "/main.bas"), "Print 1\n");
    EXPECT_EQ(ReadFile(snap + "/demo.fbp").empty(), false);
    EXPECT_FALSE(FileExists(snap + "/.git"));
    EXPECT_FALSE(FileExists(snap + "/obj/x.o"));
    // The backup folder lies inside the project, and copying it would put older backups into each
    // new one.
    EXPECT_FALSE(FileExists(snap + "/.zunvar_backup"));

    for (size_t run = 2; run <= 3; ++run) {
        std::string log = ZvLog(p);
        size_t before = 0;
        // The log keeps growing and the line is the same for each run, so the old ones are counted
        // first and the wait asks for one more.
        for (size_t at = log.find(done); at != std::string::npos; at = log.find(done, at + 1)) ++before;
        ASSERT_TRUE(ZvSendKeys(p, {"ctrl+alt+y"}));
        ASSERT_TRUE(PumpUntil(
            [&] {
                std::string l = ZvLog(p);
                size_t n = 0;
                for (size_t at = l.find(done); at != std::string::npos; at = l.find(done, at + 1)) ++n;
                return n > before;
            },
            std::chrono::seconds(20)))
            << ZvLog(p);
    }
    mains = HistNamesIn(root + "/files/main");
    ASSERT_EQ(mains.size(), 2u);
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+s"}));
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(demo + "/main.bas") != "Print 1\n"; })) << ZvLog(p);
    // Names are sorted, which puts the newest version last.
    EXPECT_EQ(ReadFile(root + "/files/main/" + mains[1]), ReadFile(demo + "/main.bas"));
    // Three runs wrote six versions into this group; rotation leaves two.
    EXPECT_EQ(HistNamesIn(root + "/files/util").size(), 2u);
    EXPECT_EQ(HistNamesIn(root + "/projects/demo").size(), 2u);
    ZvKill(p);
    RemoveTree(home);
    RemoveTree(work);
}
