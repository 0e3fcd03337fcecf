// What the history window lists, which group it preselects, and where a snapshot file belongs.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "plugins/history_addon/history_lists.h"
#include "plugins/history_addon/history_store.h"
#include "plugins/history/history_test_files.h"
#include "support/test_support.h"

namespace {

// The order is the scan's own; the test sorts the result so that it does not depend on it.
std::vector<std::string> keys(const std::vector<TBACKUPGROUPENTRY>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.KEY);
    return out;
}

}  // namespace

TEST(HistoryLists, GroupsVersionsAndPreselection) {
    std::string root = MakeTempDir("zunvar-hl");
    std::string files = root + "/files";
    // Two groups share the base name a, so the relative key alone can tell src/a from lib/a.
    ASSERT_TRUE(HistTouch(files + "/src/a/a_20240101_000001.bas"));
    ASSERT_TRUE(HistTouch(files + "/lib/a/a_20240101_000002.bas"));
    ASSERT_TRUE(HistTouch(files + "/lib/a/a_20240101_000003.bas", "12345"));
    ASSERT_TRUE(HistTouch(files + "/lib/a/a_20240101_000003.bi"));
    // A name with the temporary prefix is not a version: lib/a lists three entries below although
    // four files lie in it.
    ASSERT_TRUE(HistTouch(files + "/lib/a/.zvtmp-a_20240101_000004.bas-x"));
    ASSERT_TRUE(HistTouch(files + "/main/main_20240101_000001.bas"));
    // Folders that hold no file give no group, so neither empty nor empty/inner is among the
    // expected keys.
    g_mkdir_with_parents((files + "/empty/inner").c_str(), 0755);
    // The link leads from main back to files. A scan that followed it blindly would not end, or
    // would report keys such as main/loop/main.
    ASSERT_EQ(symlink("..", (files + "/main/loop").c_str()), 0);
    std::vector<TBACKUPGROUPENTRY> groups = FNHISTSCANFILEGROUPS(files);
    std::vector<std::string> k = keys(groups);
    std::sort(k.begin(), k.end());
    EXPECT_EQ(k, (std::vector<std::string>{"lib/a", "main", "src/a"}));

    auto index_of = [&](const std::string& key) {
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].KEY == key) return (int64_t)i;
        return (int64_t)-1;
    };
    // A key to keep wins over the path and is matched without regard to case, so LIB/A beats
    // src/a. Next comes the path relative to the project, with or without a slash at the project's
    // end. A file outside the project, or one with a title alone, is found by its base name.
    struct {
        std::string path, title, project, keep;
        std::string want;
    } cases[] = {
        {"/p/lib/a.bas", "", "/p", "", "lib/a"},
        {"/p/src/a.bas", "", "/p/", "", "src/a"},
        {"/p/src/a.bas", "", "/p", "LIB/A", "lib/a"},
        {"/p/main.bas", "", "/p", "", "main"},
        {"/elsewhere/main.bas", "", "/p", "", "main"},
        {"", "main.bas", "", "", "main"},
    };
    for (const auto& c : cases) {
        std::string rel, base;
        SUBHISTPREFERREDKEYS(c.path, c.title, c.project, rel, base);
        EXPECT_EQ(FNHISTCHOOSEGROUP(groups, c.keep, rel, base), index_of(c.want)) << c.path << c.title;
    }
    // With just a base name both a groups fit; the first in scan order is expected, whichever that
    // is.
    std::string rel, base;
    SUBHISTPREFERREDKEYS("", "a.bas", "", rel, base);
    int64_t first_a = -1;
    for (size_t i = 0; i < groups.size() && first_a < 0; ++i)
        if (groups[i].NAME == "a") first_a = (int64_t)i;
    EXPECT_EQ(FNHISTCHOOSEGROUP(groups, "", rel, base), first_a);
    // No match falls back to the first group; -1 is kept for an empty list.
    EXPECT_EQ(FNHISTCHOOSEGROUP(groups, "", "", "none"), 0);
    EXPECT_EQ(FNHISTCHOOSEGROUP({}, "", "", ""), -1);

    std::vector<TBACKUPFILEENTRY> v = FNHISTLISTVERSIONS(files + "/lib/a");
    ASSERT_EQ(v.size(), 3u);
    // Newest come first, and with equal stamps the .bi stands before the .bas.
    EXPECT_EQ(v[0].FILENAME, "a_20240101_000003.bi");
    EXPECT_EQ(v[1].FILENAME, "a_20240101_000003.bas");
    EXPECT_EQ(v[1].SIZETEXT, "5 B");
    EXPECT_EQ(v[1].TIMETEXT, "2024-01-01 00:00:03");
    EXPECT_EQ(v[2].FILENAME, "a_20240101_000002.bas");
    RemoveTree(root);
}

TEST(HistoryLists, SnapshotsOfAllProjectsNewestFirstWithTheirFiles) {
    std::string root = MakeTempDir("zunvar-hl");
    ASSERT_TRUE(HistTouch(root + "/projects/demo/demo_20240102_000000/main.bas"));
    ASSERT_TRUE(HistTouch(root + "/projects/demo/demo_20240102_000000/src/B.bas", "bb"));
    ASSERT_TRUE(HistTouch(root + "/projects/demo/demo_20240102_000000/src/a.bas"));
    ASSERT_TRUE(HistTouch(root + "/projects/other/other_20240103_000000/x.bas"));
    ASSERT_TRUE(HistTouch(root + "/projects/demo/old/x.bas"));
    // A plain file beside the snapshots and a folder with the temporary prefix are both left out,
    // so three entries remain.
    ASSERT_TRUE(HistTouch(root + "/projects/demo/stray.txt"));
    g_mkdir_with_parents((root + "/projects/demo/.zvtmp-demo_20240104_000000-abc").c_str(), 0755);
    std::vector<TBACKUPSNAPENTRY> s = FNHISTLISTSNAPSHOTS(root);
    ASSERT_EQ(s.size(), 3u);
    // A folder without a stamp shows its name in place of a time and stands before the stamped
    // ones.
    EXPECT_EQ(s[0].NAME, "old");
    EXPECT_EQ(s[0].TIMETEXT, "old");
    EXPECT_EQ(s[1].PROJECT, "other");
    EXPECT_EQ(s[2].NAME, "demo_20240102_000000");
    EXPECT_EQ(s[2].FILECOUNT, 3);
    std::vector<TBACKUPSNAPFILEENTRY> f = FNHISTLISTSNAPFILES(s[2].FULLPATH);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].RELPATH, "main.bas");
    // The order ignores case: by byte value B.bas would come before a.bas.
    EXPECT_EQ(f[1].RELPATH, "src/a.bas");
    EXPECT_EQ(f[2].RELPATH, "src/B.bas");
    EXPECT_EQ(f[2].SIZETEXT, "2 B");
    RemoveTree(root);
}

TEST(HistoryLists, WhereASnapshotFileBelongs) {
    // The exact project path beats an earlier tab that merely shares the file name, so the fourth
    // case gives tab 1, not 0. With a project the target stays inside it even if the matching tab
    // lies elsewhere. Without one, the tab's own path becomes the target.
    struct {
        const char* rel;
        std::string project;
        std::vector<std::string> tabs;
        bool found;
        std::string target;
        int32_t tab;
    } cases[] = {
        {"src/m.bas", "/p", {"/x/a.bas", "", "/p/src/m.bas"}, true, "/p/src/m.bas", 2},
        {"src/m.bas", "", {"/x/m.bas"}, true, "/x/m.bas", 0},
        {"src/m.bas", "/p", {"/other/m.bas"}, true, "/p/src/m.bas", 0},
        {"src/m.bas", "/p", {"/other/m.bas", "/p/src/m.bas"}, true, "/p/src/m.bas", 1},
        {"src/m.bas", "/p", {"/p/src/M.bas"}, true, "/p/src/m.bas", 0},
        {"src/m.bas", "", {"/x/a.bas"}, false, "", -1},
    };
    for (const auto& c : cases) {
        std::string target;
        // Starting from 7 shows that the call sets the tab itself, also to -1 when nothing is
        // found.
        int32_t tab = 7;
        EXPECT_EQ(FNHISTRESOLVETARGET(c.rel, c.project, c.tabs, target, tab), c.found);
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(tab, c.tab);
    }
}
