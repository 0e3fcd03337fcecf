// The real program with the git plug-in: commit by a bound shortcut, a failing push, and closing
// the window while git still runs.
#include <glib.h>
#include <sys/stat.h>

#include <thread>

#include "revision_fixture.h"

namespace {

// Waits for a condition outside the program under test (git's own state).
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

int CommitCount(const std::string& repo) {
    int64_t code = -1;
    std::string out = Git(repo, {"rev-list", "--count", "HEAD"}, &code);
    return code == 0 ? atoi(out.c_str()) : 0;
}

}  // namespace

TEST(GitPluginEndToEnd, CommitByShortcutFailingPushAndCloseDuringGit) {
    REQUIRE_DISPLAY();
    std::string work = MakeGitWorkDir();
    std::string repo = InitRepo(work, "repo");
    ASSERT_TRUE(WriteFile(repo + "/main.bas", "print 1\n"));
    CommitAll(repo, "base");
    ASSERT_TRUE(WriteFile(repo + "/main.bas", "print 2\n"));
    int64_t code = -1;
    Git(repo, {"add", "main.bas"}, &code);
    ASSERT_EQ(code, 0);

    std::string home = MakeTempDir("zunvar-home");
    std::string cfg = home + "/.Zunvar/plugins_config/org.zunvar.tools.git";
    g_mkdir_with_parents(cfg.c_str(), 0755);
    ASSERT_TRUE(WriteFile(cfg + "/settings.ini", "[Settings]\nUserName=Test \"Q\" O'User\nUserEmail=q@example.org\n"));
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/ide.ini",
                          "[Shortcuts]\nPLG:org.zunvar.tools.git:1=Ctrl+Alt+J\nPLG:org.zunvar.tools.git:3=Ctrl+Alt+U\n"));
    ZvOptions o;
    o.home = home;
    o.args = {repo + "/main.bas"};
    ZvProcess p = ZvStart(o);
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready.")) << ZvLog(p);
    EXPECT_NE(ZvLog(p).find("Loaded plugin: Git Integration v1.0.0"), std::string::npos) << ZvLog(p);

    // The empty box: the Log says so and the box takes the focus. The command acts once the panel
    // shows the repository, which its first refresh brings.
    const std::string empty_line = "[Git] Please enter a commit message first.";
    ASSERT_TRUE(WaitFor([&] {
        ZvSendKeys(p, {"ctrl+alt+j"});
        return ZvWaitLog(p, empty_line, std::chrono::milliseconds(500));
    })) << ZvLog(p);
    const std::string first = "--amend \"q'uote\" $(touch PWNED)";
    // xdotool would take a leading "--" for an option of its own.
    ASSERT_TRUE(ZvSendKeys(p, {"minus", "minus"}));
    ASSERT_TRUE(ZvTypeText(p, first.substr(2)));
    ASSERT_TRUE(ZvSendKeys(p, {"Return"}));
    ASSERT_TRUE(ZvTypeText(p, "second line"));
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+alt+j"}));
    ASSERT_TRUE(WaitFor([&] { return CommitCount(repo) == 2; })) << ZvLog(p);
    EXPECT_EQ(Git(repo, {"log", "-1", "--format=%B%x1f%an%x1f%ae"}),
              first + "\nsecond line\n\x1fTest \"Q\" O'User\x1fq@example.org\n");
    EXPECT_FALSE(FileExists(repo + "/PWNED"));
    EXPECT_EQ(Git(repo, {"status", "--porcelain"}), "");

    // The commit's own refresh may still run; the line comes from the push's completion, after
    // which the plug-in is idle again.
    const std::string push_failed = "[Git] Command failed (exit code 128). See Git Console for details.";
    ASSERT_TRUE(WaitFor([&] {
        ZvSendKeys(p, {"ctrl+alt+u"});
        return ZvWaitLog(p, push_failed, std::chrono::milliseconds(1000));
    })) << ZvLog(p);

    // A commit whose hook takes a while: the window closes, the program waits for git and ends.
    ASSERT_TRUE(WriteFile(repo + "/main.bas", "print 3\n"));
    Git(repo, {"add", "main.bas"});
    std::string hook = repo + "/.git/hooks/pre-commit";
    ASSERT_TRUE(WriteFile(hook, "#!/bin/sh\ntouch hook-started\nsleep 2\ntouch hook-done\n"));
    ASSERT_EQ(chmod(hook.c_str(), 0755), 0);
    ASSERT_TRUE(ZvTypeText(p, "slow one"));
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+alt+j"}));
    ASSERT_TRUE(WaitFor([&] { return FileExists(repo + "/hook-started"); }, std::chrono::seconds(5)));
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    EXPECT_EQ(p.exit_code, 0);
    EXPECT_TRUE(FileExists(repo + "/hook-done"));
    EXPECT_EQ(CommitCount(repo), 3);
    RemoveTree(home);
    RemoveTree(work);
}
