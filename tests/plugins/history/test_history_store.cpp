// The backup tree's names, stamps, root, rotation, filtered copy and versions, on temporary folders.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "plugins/history_addon/history_lists.h"
#include "plugins/history_addon/history_run.h"
#include "plugins/history_addon/history_settings.h"
#include "plugins/history_addon/history_store.h"
#include "plugins/history/history_test_files.h"
#include "support/test_support.h"

namespace {

// Gives each test its own temporary folder and a cleared shutdown flag. The flag is a global that
// stops a running snapshot copy, so a value left over from one test would change the outcome of
// the next.
class HistoryTree : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = MakeTempDir("zunvar-hist");
        G_BSHUTTINGDOWN = false;
    }
    void TearDown() override {
        // Cleared here as well, because tests outside this fixture do not reset it and TearDown
        // also runs after a failed ASSERT.
        G_BSHUTTINGDOWN = false;
        RemoveTree(dir);
    }
};

}  // namespace

TEST(HistoryNames, SanitizeSplitAndParent) {
    // Outer spaces are trimmed first, then each forbidden character becomes one underscore, so
    // nine of them give nine. A name with nothing left becomes "unnamed", which keeps file and
    // folder names from being empty.
    EXPECT_EQ(FNPLGSANITIZENAME("  a:b*c  "), "a_b_c");
    EXPECT_EQ(FNPLGSANITIZENAME("/\\:*?\"<>|"), "_________");
    EXPECT_EQ(FNPLGSANITIZENAME(""), "unnamed");
    EXPECT_EQ(FNPLGSANITIZENAME("   "), "unnamed");
    // The split is at the last dot, except that a dot at the very start does not begin an
    // extension. Base and extension joined give the name back in each case, even for "x.", whose
    // extension is the lone dot.
    struct {
        const char *name, *base, *ext;
    } splits[] = {{".bashrc", ".bashrc", ""}, {"a.tar.gz", "a.tar", ".gz"}, {"Makefile", "Makefile", ""},
                  {"x.", "x", "."},           {"main.bas", "main", ".bas"}};
    for (const auto& c : splits) {
        EXPECT_EQ(FNPLGEXTRACTBASENAME(c.name), c.base) << c.name;
        EXPECT_EQ(FNPLGEXTRACTEXTWITHDOT(c.name), c.ext) << c.name;
    }
    // Backslashes count as separators and come out as slashes. A file directly under / has an
    // empty parent, while a drive root keeps its slash, since "C:" alone would not name the root
    // folder.
    struct {
        const char *path, *parent, *file;
    } paths[] = {{"/home/u/x.bas", "/home/u", "x.bas"}, {"/x.bas", "", "x.bas"}, {"C:/x.bas", "C:/", "x.bas"},
                 {"x.bas", "", "x.bas"},                {"a\\b\\c.bi", "a/b", "c.bi"}};
    for (const auto& c : paths) {
        EXPECT_EQ(FNPLGEXTRACTPARENTDIR(c.path), c.parent) << c.path;
        EXPECT_EQ(FNPLGEXTRACTFILENAME(c.path), c.file) << c.path;
    }
}

TEST(HistoryNames, StampDisplayAndSizeText) {
    // The last stamp in the name counts, so a file whose own name contains a stamp still shows the
    // time of its backup. A collision number such as _2 after the stamp is skipped. Without a full
    // stamp of eight digits, underscore and six digits, the name itself is returned.
    struct {
        const char *name, *shown;
    } stamps[] = {{"main_20240131_235959.bas", "2024-01-31 23:59:59"},
                  {"a_20230101_000000_20240101_120000", "2024-01-01 12:00:00"},
                  {"main_20240131_235959_2.bas", "2024-01-31 23:59:59"},
                  {"notes.txt", "notes.txt"},
                  {"main_20240131-235959.bas", "main_20240131-235959.bas"},
                  {"20240131_23595", "20240131_23595"},
                  {"old", "old"}};
    for (const auto& c : stamps) EXPECT_EQ(FNPLGFORMATBACKUPTIMESTAMP(c.name), c.shown) << c.name;
    // The unit changes exactly at 1024 and 1048576. One byte below a megabyte is 1023.999 KB and
    // is expected as 1023.9, so the decimal is cut, not rounded up to 1024.0. MB is the largest
    // unit: 5 GiB shows as 5120.0 MB.
    struct {
        int64_t size;
        const char* text;
    } sizes[] = {{0, "0 B"},           {1023, "1023 B"},           {1024, "1.0 KB"},      {1536, "1.5 KB"},
                 {1048575, "1023.9 KB"}, {1048576, "1.0 MB"}, {5368709120LL, "5120.0 MB"}};
    for (const auto& c : sizes) EXPECT_EQ(FNPLGFORMATFILESIZE(c.size), c.text) << c.size;
    // Eight date digits, an underscore and six time digits make 15 characters. The display form
    // adds two dashes, a space in place of the underscore and two colons, which makes 19.
    EXPECT_EQ(FNPLGMAKETIMESTAMP(0).size(), 15u);
    EXPECT_EQ(FNPLGFORMATBACKUPTIMESTAMP("x_" + FNPLGMAKETIMESTAMP(time(nullptr))).size(), 19u);
}

TEST(HistoryNames, TokensAndTexts) {
    // Inserted text is not searched again. The replacement contains the token itself, so a search
    // restarting at the same place would not end.
    EXPECT_EQ(FNPLGREPLACETOKEN("%1 and %1", "%1", "<%1>"), "<%1> and <%1>");
    // The two values go in one after the other: %1 first becomes "%2", and the second pass then
    // replaces both %2. A first value that contains %2 is therefore changed as well.
    EXPECT_EQ(FNPLGLANGFMT2("K", "%1 file(s) to %2", "%2", "/d"), "/d file(s) to /d");
    EXPECT_EQ(FNPLGTEXTTOUTF8("caf\xc3\xa9", "?"), "caf\xc3\xa9");
}

TEST_F(HistoryTree, RootChoice) {
    std::string g = "/global";
    ASSERT_TRUE(HistTouch(dir + "/w/a/b/x.bas"));
    ASSERT_TRUE(HistTouch(dir + "/v/a/b/x.bas"));
    // Backup folders at two levels above the same file show that the nearest one is taken: v/a,
    // not v.
    g_mkdir_with_parents((dir + "/v/a/.zunvar_backup").c_str(), 0755);
    g_mkdir_with_parents((dir + "/v/.zunvar_backup").c_str(), 0755);
    ASSERT_TRUE(HistTouch(dir + "/u/b/x.bas"));
    g_mkdir_with_parents((dir + "/u/b/.zunvar_backup").c_str(), 0755);
    // Location 1 takes the project folder if a project is loaded and its path is not blank, then
    // the nearest existing backup folder at or above the active file, then the global one.
    // Location 2 takes the trimmed custom path, or the global folder if that is blank. 0 and the
    // unknown value 7 both give the global folder.
    struct {
        int location;
        const char* custom;
        bool loaded;
        std::string project, active, want;
    } cases[] = {
        {1, "", true, dir + "/p", dir + "/u/b/x.bas", dir + "/p/.zunvar_backup"},
        {1, "", true, "   ", dir + "/u/b/x.bas", dir + "/u/b/.zunvar_backup"},
        {1, "", false, dir + "/p", dir + "/u/b/x.bas", dir + "/u/b/.zunvar_backup"},
        {1, "", false, "", dir + "/v/a/b/x.bas", dir + "/v/a/.zunvar_backup"},
        {1, "", false, "", dir + "/w/a/b/x.bas", g},
        {1, "", false, "", "", g},
        {0, "/c", true, dir + "/p", "", g},
        {2, "  /c/d  ", false, "", "", "/c/d"},
        {2, "   ", false, "", "", g},
        {7, "/c", false, "", "", g},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FNPLGCHOOSEBACKUPROOT(c.location, c.custom, c.loaded, c.project, c.active, g), c.want)
            << c.location << " " << c.project << " " << c.active;
}

// Run through RunChildFunction, so that HOME can differ per call while the test process keeps its
// own.
TEST_CHILD_FUNCTION(GlobalBackupDirOfHome) { return FNPLGGETDEFAULTGLOBALBACKUPDIR(); }

TEST(HistoryNames, GlobalFolderFollowsHome) {
    // A slash at the end of HOME is not doubled. An empty HOME gives a path relative to the
    // current folder instead of one that starts at the file system root.
    EXPECT_EQ(RunChildFunction("GlobalBackupDirOfHome", {{"HOME", "/h/u/"}}), "/h/u/.Zunvar/backups");
    EXPECT_EQ(RunChildFunction("GlobalBackupDirOfHome", {{"HOME", ""}}), "./.Zunvar/backups");
}

TEST(HistoryNames, RotationCandidates) {
    // A candidate is the prefix, directly followed by a stamp, an optional underscore with a
    // number, and then the suffix up to the end, all without regard to case.
    // main_x_20240101_120000.bas belongs to a file called main_x, so main must not count it. An
    // empty suffix matches just names that end after the stamp or number; otherwise a file without
    // extension would prune the .bas versions too.
    struct {
        const char *name, *prefix, *suffix;
        bool want;
    } cases[] = {
        {"main_20240101_120000.bas", "main_", ".bas", true},
        {"MAIN_20240101_120000.BAS", "main_", ".bas", true},
        {"main_20240101_120000_2.bas", "main_", ".bas", true},
        {"main_20240101_120000_.bas", "main_", ".bas", false},
        {"main_old.bas", "main_", ".bas", false},
        {"main_20240101_120000.bas", "main_", "", false},
        {"main_20240101_120000", "main_", "", true},
        {"main_x_20240101_120000.bas", "main_", ".bas", false},
        {".zvtmp-main_20240101_120000.bas-abc", "main_", ".bas", false},
        {"demo_20240101_120000_10", "demo_", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FNPLGISROTATIONCANDIDATE(c.name, c.prefix, c.suffix), c.want) << c.name;
}

TEST_F(HistoryTree, RotationKeepsTheNewestOfItsOwnNamesOnly) {
    std::string g = dir + "/files/main";
    // Five of the ten names are candidates for main_ and .bas: 000001, 000002, 000003, 000003_2
    // and 000003_10. Keeping three removes the first two. The .bi file, the names without
    // extension and those without a stamp neither count nor go.
    for (const char* n : {"main_20240101_000001.bas", "main_20240101_000002.bas", "main_20240101_000003.bas",
                          "main_20240101_000003_2.bas", "main_20240101_000003_10.bas", "main_20240101_000001.bi",
                          "main_20240101_000001", "main_20240101_000002", "main_old.bas", "main_zzz.bas"})
        ASSERT_TRUE(HistTouch(g + "/" + n));
    SUBPLGROTATEENTRIES(g, "main_", ".bas", 3, false);
    EXPECT_EQ(HistNamesIn(g), (std::vector<std::string>{"main_20240101_000001", "main_20240101_000001.bi",
                                                     "main_20240101_000002", "main_20240101_000003.bas",
                                                     "main_20240101_000003_10.bas", "main_20240101_000003_2.bas",
                                                     "main_old.bas", "main_zzz.bas"}));
    // A file without extension prunes only its own versions; the copy just written stays even
    // when the clock went back and it has the oldest stamp.
    ASSERT_TRUE(HistTouch(g + "/main_20230101_000000"));
    SUBPLGROTATEENTRIES(g, "main_", "", 1, false, {"main_20230101_000000"});
    std::vector<std::string> left = HistNamesIn(g);
    EXPECT_NE(std::find(left.begin(), left.end(), "main_20230101_000000"), left.end());
    // The protected copy takes up the single place, so both newer versions without extension go.
    // Eight entries plus the new one, less two, leave seven.
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.find('.') == std::string::npos; }),
              1);
    EXPECT_EQ(left.size(), 7u);
    // Snapshots rotate as folders; files of the same pattern are not counted.
    std::string p = dir + "/projects/demo";
    // Each folder has a subfolder, so removing an old snapshot has to work on folders that are not
    // empty.
    for (const char* n : {"demo_20240101_000001", "demo_20240101_000002", "demo_20240101_000003"})
        g_mkdir_with_parents((p + "/" + n + "/src").c_str(), 0755);
    // Its stamp is the oldest of all, so it would be the first to go if files were counted among
    // the folders.
    ASSERT_TRUE(HistTouch(p + "/demo_20240101_000000"));
    SUBPLGROTATEENTRIES(p, "demo_", "", 2, true);
    EXPECT_EQ(HistNamesIn(p), (std::vector<std::string>{"demo_20240101_000000", "demo_20240101_000002",
                                                     "demo_20240101_000003"}));
}

TEST_F(HistoryTree, VersionsNeverReplaceEachOther) {
    std::string g = dir + "/files/util";
    // The group folder has to exist beforehand; the last check shows that writing into a missing
    // one fails and does not create it.
    g_mkdir_with_parents(g.c_str(), 0755);
    std::string first, second, third;
    // All three calls ask for the same stamp, as happens when equal names are saved within one
    // run. The first gets the plain name, the next ones _2 and _3, and the name really used comes
    // back through the pointer. Empty text still makes a version.
    ASSERT_TRUE(FNPLGWRITEVERSIONFILE(g, "util_20240101_120000", ".bas", "one", &first));
    ASSERT_TRUE(FNPLGWRITEVERSIONFILE(g, "util_20240101_120000", ".bas", "two", &second));
    ASSERT_TRUE(FNPLGWRITEVERSIONFILE(g, "util_20240101_120000", ".bas", "", &third));
    EXPECT_EQ(first, "util_20240101_120000.bas");
    EXPECT_EQ(second, "util_20240101_120000_2.bas");
    EXPECT_EQ(third, "util_20240101_120000_3.bas");
    EXPECT_EQ(ReadFile(g + "/" + first), "one");
    EXPECT_EQ(ReadFile(g + "/" + second), "two");
    // Three names and no more: no temporary file stays behind in the group folder.
    EXPECT_EQ(HistNamesIn(g).size(), 3u);
    EXPECT_FALSE(FNPLGWRITEVERSIONFILE(dir + "/missing", "a_20240101_120000", ".bas", "x", nullptr));
}

TEST_F(HistoryTree, FilteredCopySkipsBuildAndVcsFoldersAndSurvivesLinkCycles) {
    std::string src = dir + "/proj";
    // The list mixes folders that are skipped whole, matched without regard to case, with build
    // products skipped by extension, again in either case. src/info has no extension and must
    // still be copied.
    for (const char* f : {".git/HEAD", ".zunvar_obj/a.o", ".Zunvar_Backup/files/x", "build/app.exe", "obj/x.O",
                          "src/info", "src/m.bas", "main.bas", "deep/er/y.bi"})
        ASSERT_TRUE(HistTouch(src + "/" + f));
    ASSERT_TRUE(HistTouch(src + "/backups/keep.txt"));
    // One link leads from deep/er to deep, the other from the project to itself. A copy or a count
    // that followed them without remembering its folders would not end.
    ASSERT_EQ(symlink("..", (src + "/deep/er/up").c_str()), 0);
    ASSERT_EQ(symlink(src.c_str(), (src + "/self").c_str()), 0);
    // A backup root inside the copied folder is never copied into itself.
    std::string dst = src + "/backups/projects/proj/snap";
    int32_t counter = 0;
    ASSERT_TRUE(FNPLGCOPYPROJECTTREEFILTERED(src, dst, counter));
    // The four are src/info, src/m.bas, main.bas and deep/er/y.bi. Folders do not count.
    EXPECT_EQ(counter, 4);
    for (const char* f : {"src/info", "src/m.bas", "main.bas", "deep/er/y.bi"}) EXPECT_TRUE(FileExists(dst + "/" + f)) << f;
    for (const char* f : {".git", ".zunvar_obj", ".Zunvar_Backup", "build/app.exe", "obj/x.O", "backups", "self"})
        EXPECT_FALSE(FileExists(dst + "/" + f)) << f;
    // The build folder itself is created although its one file was filtered out, so an existing
    // folder in the copy does not mean that it holds files.
    EXPECT_TRUE(FNPLGISDIR(dst + "/build"));
    // Counting follows links once per folder.
    EXPECT_EQ(FNPLGCOUNTFILESRECURSIVE(dst), 4);
    // The source also holds the filtered files and, under backups, the finished copy, so its count
    // is larger.
    EXPECT_GT(FNPLGCOUNTFILESRECURSIVE(src), 4);
    // A source that cannot be listed creates nothing.
    counter = 0;
    // The call still returns true here, so the result alone does not tell a caller that the target
    // folder exists.
    EXPECT_TRUE(FNPLGCOPYPROJECTTREEFILTERED(dir + "/none", dir + "/out", counter));
    EXPECT_FALSE(FileExists(dir + "/out"));
    // Both links are still in the tree, so deleting it has to get past the same cycles.
    SUBPLGDELETEDIRRECURSIVE(src);
    EXPECT_FALSE(FileExists(src));
}

namespace {

// Builds a job with a fixed stamp, so that the names it writes can be foretold. MANUAL makes the
// run report its result even with logging off. The version limits keep their defaults, and a test
// about rotation sets them itself.
TBACKUPJOB make_job(const std::string& root, const std::string& stamp) {
    TBACKUPJOB job;
    job.MANUAL = true;
    job.TIMESTAMP = stamp;
    job.ROOTDIR = root;
    return job;
}

// Prepares an editor tab as a run expects it: the naming step fills the key, subfolder, base name
// and extension from the path, then the text and its hash are added. The text need not match the
// file on disk. A saved file is keyed by its path, so the title is empty and the tab index 0.
TBACKUPJOBITEM item_for(const std::string& path, const std::string& project, const std::string& text) {
    TBACKUPJOBITEM item;
    SUBBACKUPNAMEITEM(item, path, "", 0, project);
    item.CONTENT = text;
    item.HASH = FNPLGFNV1A64(text);
    item.INCLUDE = true;
    return item;
}

}  // namespace

TEST(HistoryRun, ItemNamesAndKeys) {
    // A saved file's key is its path in lower case, while base name and extension keep their case.
    // /pp/x.bas begins with the text /p but is not inside that project, so its subfolder stays
    // empty. An unsaved tab has its index in the key, which keeps two tabs with the same title
    // apart, and gets .bas if its title has no extension; Makefile, which has a path, does not.
    struct {
        const char *path, *title;
        int index;
        const char *project, *key, *rel, *base, *ext;
    } cases[] = {
        {"/p/src/a/b.bas", "", 0, "/p", "/p/src/a/b.bas", "src/a", "b", ".bas"},
        {"/p/main.bas", "", 0, "/p", "/p/main.bas", "", "main", ".bas"},
        {"/q/X.bas", "", 0, "/p", "/q/x.bas", "", "X", ".bas"},
        {"/pp/x.bas", "", 0, "/p", "/pp/x.bas", "", "x", ".bas"},
        {"/p/src/Makefile", "", 0, "/p", "/p/src/makefile", "src", "Makefile", ""},
        {"", "Untitled", 3, "/p", "unsaved:3:untitled.bas", "", "Untitled", ".bas"},
        {"", "", 1, "", "unsaved:1:unnamed.bas", "", "unnamed", ".bas"},
        {"", "a:b.bi", 0, "", "unsaved:0:a_b.bi", "", "a_b", ".bi"},
    };
    for (const auto& c : cases) {
        TBACKUPJOBITEM item;
        SUBBACKUPNAMEITEM(item, c.path, c.title, c.index, c.project);
        EXPECT_EQ(item.KEY, c.key) << c.path << c.title;
        EXPECT_EQ(item.RELSUBDIR, c.rel) << c.path;
        EXPECT_EQ(item.BASENAME, c.base) << c.path;
        EXPECT_EQ(item.EXT, c.ext) << c.path;
    }
    // FNV-1a of empty input is its start value, as no byte has been mixed in. The value for "a"
    // also fixes the order of steps, XOR before multiply; the older FNV-1 gives another result.
    EXPECT_EQ(FNPLGFNV1A64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(FNPLGFNV1A64("a"), 0xaf63dc4c8601ec8cull);
}

TEST_F(HistoryTree, RunWritesVersionsAndASnapshotAndRotatesBoth) {
    std::string proj = dir + "/demo", root = proj + "/.zunvar_backup";
    ASSERT_TRUE(HistTouch(proj + "/main.bas", "on disk"));
    ASSERT_TRUE(HistTouch(proj + "/.git/HEAD"));
    ASSERT_TRUE(HistTouch(proj + "/obj/x.o"));
    // Three runs with stamps one second apart against limits of two, so the third run has to
    // remove what the first one wrote.
    for (int run = 1; run <= 3; ++run) {
        TBACKUPJOB job = make_job(root, "20240101_12000" + std::to_string(run));
        job.MAXFILEVERSIONS = job.MAXPROJVERSIONS = 2;
        job.HASPROJECT = true;
        job.PROJECTDIR = proj;
        job.PROJECTNAME = "demo";
        job.ITEMS.push_back(item_for(proj + "/main.bas", proj, "edited " + std::to_string(run)));
        // Both files lie outside the project and have the same base name, so they share the group
        // files/util. In each run the second one takes the _2 name.
        job.ITEMS.push_back(item_for(dir + "/a/util.bas", proj, "util a"));
        job.ITEMS.push_back(item_for(dir + "/b/util.bas", proj, "util b"));
        job.ITEMS.push_back(TBACKUPJOBITEM());  // a tab left out of a current-file run
        SUBBACKUPRUNJOBFILES(job);
        EXPECT_EQ(job.FILESWRITTEN, 3);
        EXPECT_TRUE(job.PROJECTSAVED);
        EXPECT_TRUE(job.ITEMS[0].WRITTEN && job.ITEMS[1].WRITTEN && job.ITEMS[2].WRITTEN);
        EXPECT_EQ(FNBACKUPCOMPLETIONLINES(job),
                  std::vector<std::string>{"[AutoBackup] Snapshot created: 3 file(s), project backup: yes."});
        // Checked right after the first run: the util group gets two versions per run, so the
        // second run already pushes these out.
        if (run == 1) {
            EXPECT_EQ(ReadFile(root + "/files/util/util_20240101_120001.bas"), "util a");
            EXPECT_EQ(ReadFile(root + "/files/util/util_20240101_120001_2.bas"), "util b");
        }
    }
    EXPECT_EQ(HistNamesIn(root + "/files/main"),
              (std::vector<std::string>{"main_20240101_120002.bas", "main_20240101_120003.bas"}));
    EXPECT_EQ(ReadFile(root + "/files/main/main_20240101_120003.bas"), "edited 3");
    // The limit holds for the group, not for each source file. The two places go to one version of
    // each util file from the last run.
    EXPECT_EQ(HistNamesIn(root + "/files/util"),
              (std::vector<std::string>{"util_20240101_120003.bas", "util_20240101_120003_2.bas"}));
    EXPECT_EQ(HistNamesIn(root + "/projects/demo"),
              (std::vector<std::string>{"demo_20240101_120002", "demo_20240101_120003"}));
    std::string snap = root + "/projects/demo/demo_20240101_120003";
    // The snapshot is copied from disk, while the version above holds the tab's text. That is why
    // the same file reads "on disk" here and "edited 3" there.
    EXPECT_EQ(ReadFile(snap + "/main.bas"), "on disk");
    EXPECT_FALSE(FileExists(snap + "/.git"));
    EXPECT_FALSE(FileExists(snap + "/obj/x.o"));
    // The backup root lies inside the project, so without this filter each snapshot would contain
    // the earlier ones.
    EXPECT_FALSE(FileExists(snap + "/.zunvar_backup"));
}

TEST_F(HistoryTree, EmptyOrStoppedSnapshotLeavesNoFolderAndRotatesNothing) {
    std::string root = dir + "/root", proj = dir + "/empty";
    // The project's single file is in a filtered folder, so the copy ends with zero files.
    ASSERT_TRUE(HistTouch(proj + "/.git/HEAD"));
    g_mkdir_with_parents((root + "/projects/empty/empty_20240101_000001").c_str(), 0755);
    ASSERT_TRUE(HistTouch(root + "/projects/empty/empty_20240101_000001/a.bas"));
    TBACKUPJOB job = make_job(root, "20240101_120000");
    // Leaves out the single files, so that the result depends on the project part alone.
    job.SKIPFILES = true;
    // With a limit of one, an empty snapshot that counted as new would push out the good one from
    // before.
    job.MAXPROJVERSIONS = 1;
    job.HASPROJECT = true;
    job.PROJECTDIR = proj;
    job.PROJECTNAME = "empty";
    SUBBACKUPRUNJOBFILES(job);
    // Neither saved nor failed is an outcome of its own: nothing went wrong, but there was nothing
    // to keep. The message follows from both being false.
    EXPECT_FALSE(job.PROJECTSAVED);
    EXPECT_FALSE(job.PROJECTFAILED);
    EXPECT_EQ(FNBACKUPCOMPLETIONLINES(job), std::vector<std::string>{"[AutoBackup] Nothing to back up."});
    EXPECT_EQ(HistNamesIn(root + "/projects/empty"), std::vector<std::string>{"empty_20240101_000001"});
    // Shut-down during the copy: the unfinished copy goes, nothing shows as a snapshot.
    ASSERT_TRUE(HistTouch(proj + "/main.bas"));
    G_BSHUTTINGDOWN = true;
    TBACKUPJOB stopped = make_job(root, "20240101_120001");
    stopped.SKIPFILES = true;
    stopped.HASPROJECT = true;
    stopped.PROJECTDIR = proj;
    stopped.PROJECTNAME = "empty";
    SUBBACKUPRUNJOBFILES(stopped);
    EXPECT_FALSE(stopped.PROJECTSAVED);
    EXPECT_EQ(HistNamesIn(root + "/projects/empty"), std::vector<std::string>{"empty_20240101_000001"});
}

// In a child process whose files may not grow past 64 KiB: a run that writes one large version
// and a snapshot with a large file. It prints what the run reports.
TEST_CHILD_FUNCTION(RunWithSmallFileLimit) {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error, which is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &lim);
    // The child gets its paths through the environment. Both variables must be set, because a
    // std::string cannot be built from the null that getenv returns for a missing one.
    std::string root = getenv("HIST_ROOT"), proj = getenv("HIST_PROJECT");
    TBACKUPJOB job = make_job(root, "20240101_120009");
    job.MAXFILEVERSIONS = job.MAXPROJVERSIONS = 2;
    job.HASPROJECT = true;
    job.PROJECTDIR = proj;
    job.PROJECTNAME = "demo";
    // 200000 bytes against a limit of 65536, so the write starts well and breaks off partway.
    job.ITEMS.push_back(item_for(proj + "/main.bas", proj, std::string(200000, 'n')));
    SUBBACKUPRUNJOBFILES(job);
    std::string out = std::to_string(job.FILESWRITTEN) + " " + std::to_string(job.FILESFAILED) + " " +
                      (job.ITEMS[0].WRITTEN ? "written" : "not-written") + " " +
                      (job.PROJECTSAVED ? "saved" : "not-saved") + " " + (job.PROJECTFAILED ? "failed" : "ok");
    for (const std::string& line : FNBACKUPCOMPLETIONLINES(job)) out += "\n" + line;
    return out;
}

TEST_F(HistoryTree, AWriteFailingMidwayKeepsOlderCopiesAndRotatesNothing) {
    std::string root = dir + "/root", proj = dir + "/demo";
    ASSERT_TRUE(HistTouch(proj + "/main.bas", "small"));
    // Well over the child's limit too, so the snapshot fails on this file although main.bas fits.
    // It is written here, in the parent, where the limit does not apply.
    ASSERT_TRUE(HistTouch(proj + "/big.dat", std::string(300000, 'b')));
    std::string g = root + "/files/main", p = root + "/projects/demo";
    // Two versions and two snapshots already fill the limits of two. If the run rotated after a
    // failed write, or counted the broken copy, the oldest of each would be gone.
    ASSERT_TRUE(HistTouch(g + "/main_20240101_000001.bas", "v1"));
    ASSERT_TRUE(HistTouch(g + "/main_20240101_000002.bas", "v2"));
    ASSERT_TRUE(HistTouch(p + "/demo_20240101_000001/main.bas", "s1"));
    ASSERT_TRUE(HistTouch(p + "/demo_20240101_000002/main.bas", "s2"));
    // A lowered hard limit cannot be raised again by an ordinary process, so it is set in a child
    // and not in the test program.
    std::string out = RunChildFunction("RunWithSmallFileLimit", {{"HIST_ROOT", root}, {"HIST_PROJECT", proj}});
    // Read in order: no file written, one failed, the item not marked as written, the snapshot not
    // saved and marked as failed. One line for each failure follows.
    EXPECT_EQ(out,
              "0 1 not-written not-saved failed\n[AutoBackup] Could not write 1 backup file(s).\n"
              "[AutoBackup] Project snapshot failed: demo");
    // The exact lists also show that no half-written temporary file or folder is left beside the
    // older copies.
    EXPECT_EQ(HistNamesIn(g), (std::vector<std::string>{"main_20240101_000001.bas", "main_20240101_000002.bas"}));
    EXPECT_EQ(ReadFile(g + "/main_20240101_000001.bas"), "v1");
    EXPECT_EQ(ReadFile(g + "/main_20240101_000002.bas"), "v2");
    EXPECT_EQ(HistNamesIn(p), (std::vector<std::string>{"demo_20240101_000001", "demo_20240101_000002"}));
    EXPECT_EQ(ReadFile(p + "/demo_20240101_000002/main.bas"), "s2");
}

TEST(HistoryRun, CompletionLines) {
    // An automatic run with nothing to tell stays silent, and so does a successful one until
    // logging is switched on. A manual run answers even if it did nothing, since the user asked
    // for it.
    TBACKUPJOB job;
    EXPECT_TRUE(FNBACKUPCOMPLETIONLINES(job).empty());
    job.FILESWRITTEN = 2;
    EXPECT_TRUE(FNBACKUPCOMPLETIONLINES(job).empty());  // automatic, logging off
    job.LOGBACKUPS = true;
    EXPECT_EQ(FNBACKUPCOMPLETIONLINES(job),
              std::vector<std::string>{"[AutoBackup] Snapshot created: 2 file(s), project backup: no."});
    TBACKUPJOB manual;
    manual.MANUAL = true;
    EXPECT_EQ(FNBACKUPCOMPLETIONLINES(manual), std::vector<std::string>{"[AutoBackup] Nothing to back up."});
}

TEST(HistorySettings, ReadingTable) {
    // A number out of range falls back to the default and is not cut to the nearest bound: 2000
    // minutes give 0, and location 3 gives 1. Digits before other text count, so 12x is 12. A
    // switch is off for 0 or FALSE; "no" and even an empty value turn it on. Lines without a key
    // or an equals sign are passed over, and spaces around keys and values are dropped, but the
    // one inside "/b k" stays.
    struct {
        const char* text;
        int32_t interval, files, location;
        bool on_open, log;
        const char* custom;
    } cases[] = {
        {"", 0, 0, 1, false, true, ""},
        {"[Settings]\nIntervalMin=2000\nMaxFileVersions=-5\n", 0, 0, 1, false, true, ""},
        {"IntervalMin=abc\nIntervalMin=-5\n", 0, 0, 1, false, true, ""},
        {"IntervalMin=7\n  MaxFileVersions = 20 \r\nBackupLocation=3\n", 7, 20, 1, false, true, ""},
        {"LogBackups=no\nBackupProjOnOpen=\n", 0, 0, 1, true, true, ""},
        {"LogBackups=FALSE\nBackupProjOnOpen=0\nBackupLocation=2\nCustomBackupDir=  /b k  \n", 0, 0, 2, false, false,
         "/b k"},
        {"=5\nx\nintervalmin=1440\nIntervalMin=12x\n", 12, 0, 1, false, true, ""},
    };
    for (const auto& c : cases) {
        // The settings are globals and applying a text changes just what it names, so without the
        // reset a case would see values from the one before.
        SUBAUTOBACKUPRESETSETTINGS();
        SUBAUTOBACKUPAPPLYSETTINGSTEXT(c.text);
        EXPECT_EQ(G_IINTERVALMIN, c.interval) << c.text;
        EXPECT_EQ(G_IMAXFILEVERSIONS, c.files) << c.text;
        EXPECT_EQ(G_IBACKUPLOCATION, c.location) << c.text;
        EXPECT_EQ(G_BBACKUPPROJONOPEN, c.on_open) << c.text;
        EXPECT_EQ(G_BLOGBACKUPS, c.log) << c.text;
        EXPECT_EQ(G_SCUSTOMBACKUPDIR, c.custom) << c.text;
    }
    SUBAUTOBACKUPRESETSETTINGS();
    G_IMAXPROJVERSIONS = 50;
    G_SCUSTOMBACKUPDIR = "/x";
    // The text lists each setting even at its default, and writes switches as 0 or 1, the form
    // that the reader above takes for off and on.
    EXPECT_EQ(FNAUTOBACKUPSETTINGSTEXT(),
              "[Settings]\nIntervalMin=0\nMaxFileVersions=0\nMaxProjVersions=50\nBackupLocation=1\n"
              "CustomBackupDir=/x\nBackupProjOnOpen=0\nLogBackups=1\n");
    // Puts the globals back, so that the limit of 50 and the folder /x do not reach later tests.
    SUBAUTOBACKUPRESETSETTINGS();
}

TEST(HistoryStore, CompareTakesOnlyTextFilesOfBoundedSize) {
    std::string d = MakeTempDir();
    ASSERT_TRUE(WriteFile(d + "/text.bas", "Print 1\n"));
    ASSERT_TRUE(WriteFile(d + "/empty.bas", ""));
    // The length is given because the text contains zero bytes; built from the literal alone, the
    // string would end after "MZ".
    ASSERT_TRUE(WriteFile(d + "/binary.exe", std::string("MZ\0\0\x90", 5)));
    // A sparse file past the bound: refused from its size, never read.
    ASSERT_TRUE(WriteFile(d + "/huge.log", "x"));
    // Extends the one-byte file to 33 MiB without writing the data.
    ASSERT_EQ(truncate((d + "/huge.log").c_str(), (33LL << 20)), 0);
    // An empty file still counts as text. The empty name makes the path that of the folder itself,
    // which is refused like a missing file.
    struct {
        const char* name;
        bool comparable;
    } cases[] = {{"text.bas", true},  {"empty.bas", true}, {"binary.exe", false},
                 {"huge.log", false}, {"missing", false},  {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(FNPLGISCOMPARABLETEXTFILE(d + "/" + c.name), c.comparable) << c.name;
    RemoveTree(d);
}

TEST(HistoryStore, LeftoverTempsOlderThanTheStartGoAndNothingElse) {
    std::string d = MakeTempDir();
    std::string projects = d + "/projects/demo";
    ASSERT_TRUE(HistTouch(projects + "/demo_20240101_000000/a.bas"));
    // Stands for a copy broken off earlier: a temporary folder that already holds a file, so
    // removing it must be recursive.
    std::string old_copy = FNPLGMAKETEMPDIR(projects, "demo_20240102_000000");
    ASSERT_FALSE(old_copy.empty());
    ASSERT_TRUE(HistTouch(old_copy + "/half.bas"));
    // This one is a plain file with the temporary prefix, so the clean-up has to take files as
    // well as folders.
    ASSERT_TRUE(HistTouch(projects + "/.zvtmp-demo.bas-ABCDEF"));
    // The clock gives microseconds, and times 1000 makes nanoseconds. The added 1 puts the start
    // just after the leftovers made above.
    int64_t start = g_get_real_time() * 1000 + 1;
    // Made after the start: a copy of this program in progress.
    while (g_get_real_time() * 1000 <= start + 10000000) g_usleep(1000);
    std::string running = FNPLGMAKETEMPDIR(projects, "demo_20240103_000000");
    ASSERT_FALSE(running.empty());
    // The two are the old folder and the plain file. The later temporary folder and the finished
    // snapshot stay.
    EXPECT_EQ(FNPLGREMOVELEFTOVERSNAPSHOTTEMPS(d, start), 2);
    std::vector<std::string> left = HistNamesIn(projects);
    ASSERT_EQ(left.size(), 2u);
    // The listing holds bare names, so the folder part is cut from the full path. The temporary
    // name comes first because a dot sorts before letters.
    EXPECT_EQ(left[0], running.substr(running.rfind('/') + 1));
    EXPECT_EQ(left[1], "demo_20240101_000000");
    RemoveTree(d);
}
