// Changes on disk with the real program and real keys.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>

#include <glib.h>
#include <glib/gstdio.h>

#include "support/test_support.h"

namespace {

void change_on_disk(const std::string& path, const std::string& bytes, int seconds_later) {
    struct stat st {};
    stat(path.c_str(), &st);
    WriteFile(path, bytes);
    struct utimbuf t {st.st_atime, st.st_mtime + seconds_later};
    utime(path.c_str(), &t);
}

// Visible top-level windows of the process: the main window plus any open dialog.
int visible_windows(const ZvProcess& p) {
    std::string cmd = "xdotool search --onlyvisible --pid " + std::to_string(p.pid) + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return 0;
    int n = 0;
    char line[64];
    while (fgets(line, sizeof line, f)) ++n;
    pclose(f);
    return n;
}

bool wait_question(ZvProcess& p) {
    return PumpUntil([&] { return visible_windows(p) >= 2; }, std::chrono::seconds(20));
}

bool wait_no_question(ZvProcess& p) {
    return PumpUntil([&] { return visible_windows(p) == 1; }, std::chrono::seconds(20));
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(DiskEndToEnd, ChangedAndDeletedFilesAreAskedAboutOnce) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir("zunvar-disk");
    std::string a = dir + "/a.bas", b = dir + "/b.bas";
    ASSERT_TRUE(WriteFile(a, "' a\n"));
    ASSERT_TRUE(WriteFile(b, "' b\n"));
    ZvOptions opt;
    opt.args = {a, b};
    ZvProcess p = ZvStart(opt);
    ASSERT_TRUE(ZvWaitLog(p, "Opened file: " + b));
    ASSERT_NE(ZvFindWindow(p), 0ul);

    // Showing a's tab (or the window gaining the focus) asks; Return reloads.
    change_on_disk(a, "' a changed\n", 100);
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+Page_Up"}));
    ASSERT_TRUE(wait_question(p));
    ASSERT_TRUE(ZvSendKeys(p, {"Return"}));
    ASSERT_TRUE(ZvWaitLog(p, "Reloaded externally modified file: " + a));
    ASSERT_TRUE(wait_no_question(p));

    // Escape keeps the editor's version; that change is not asked about again.
    change_on_disk(a, "' a again\n", 200);
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+Page_Down", "ctrl+Page_Up"}));
    ASSERT_TRUE(wait_question(p));
    ASSERT_TRUE(ZvSendKeys(p, {"Escape"}));
    ASSERT_TRUE(wait_no_question(p));

    // The next question is b's vanished file, not a's change again: Save writes b back.
    ASSERT_EQ(remove(b.c_str()), 0);
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+Page_Down"}));
    ASSERT_TRUE(wait_question(p));
    ASSERT_TRUE(ZvSendKeys(p, {"Return"}));
    ASSERT_TRUE(ZvWaitLog(p, "Saved file: " + b));
    EXPECT_EQ(ReadFile(b), "' b\n");
    EXPECT_EQ(count(ZvLog(p), "Reloaded externally modified file"), 1u);
    EXPECT_EQ(ReadFile(a), "' a again\n");

    ZvKill(p);
    RemoveTree(p.home);
    RemoveTree(dir);
}

TEST(DiskEndToEnd, NothingIsAskedWithMonitoringOff) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir("zunvar-disk");
    std::string home = MakeTempDir("zunvar-home");
    ASSERT_EQ(g_mkdir_with_parents((home + "/.Zunvar").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/ide.ini", "[Editor]\nMonitorExternalChanges=0\n"));
    std::string a = dir + "/a.bas", b = dir + "/b.bas";
    ASSERT_TRUE(WriteFile(a, "' a\n"));
    ASSERT_TRUE(WriteFile(b, "' b\n"));
    ZvOptions opt;
    opt.args = {a, b};
    opt.home = home;
    ZvProcess p = ZvStart(opt);
    ASSERT_TRUE(ZvWaitLog(p, "Opened file: " + b));
    change_on_disk(a, "' a changed\n", 100);
    ASSERT_EQ(remove(b.c_str()), 0);
    // A question would take these keys; without one the new tab is created.
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+Page_Up", "ctrl+Page_Down", "ctrl+n"}));
    ASSERT_TRUE(ZvWaitLog(p, "Created new file: Untitled1"));
    EXPECT_EQ(visible_windows(p), 1);
    EXPECT_EQ(ZvLog(p).find("Reloaded"), std::string::npos);
    ZvKill(p);
    RemoveTree(home);
    RemoveTree(dir);
}
