/*
 * Tests the path helpers in two groups: functions that only rework text, and calls that touch the
 * disk. The text tests mostly run tables of input and expected output. The disk tests work in a
 * new temporary folder, where later steps rely on files left by earlier ones, and delete it at the
 * end. G_TIDE.PROJDIR is the one piece of global state used, set and cleared within a single test.
 */
#include <sys/stat.h>

#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {
// Longer than Linux allows for a file name or a whole path, so disk calls must fail on it, while
// the text functions must carry it through uncut.
const std::string kLong(5000, 'a');
// The bytes FF and FE never occur in valid UTF-8. They must pass through unchanged while the
// extension is still found and lowercased.
const std::string kBadUtf8 = "dir/\xff\xfe name.BaS";
}  // namespace

TEST(PathHelpers, SplittingTable) {
    struct Case {
        std::string path, dir, name, ext;
    } cases[] = {
        {"main.bas", "", "main.bas", ".bas"},
        {"/main.bas", "/", "main.bas", ".bas"},
        {"C:\\main.bas", "C:/", "main.bas", ".bas"},
        {"src/lib/x.bi", "src/lib", "x.bi", ".bi"},
        {"src/", "src", "", ""},
        {"a//b", "a/", "b", ""},
        {"readme", "", "readme", ""},
        {"Prog.BAS", "", "Prog.BAS", ".bas"},
        {"archive.tar.gz", "", "archive.tar.gz", ".gz"},
        {"old.d/notes", "old.d", "notes", ""},
        {".gitignore", "", ".gitignore", ".gitignore"},
        {"", "", "", ""},
        {kLong, "", kLong, ""},
        {kBadUtf8, "dir", "\xff\xfe name.BaS", ".bas"},
    };
    // The split is at the last separator, so "a//b" gives "a/" and "b". The extension runs from
    // the last dot of the file name alone, so "old.d/notes" has none. Messages are cut to 40
    // characters to keep the 5000-character path out of failure output.
    for (const Case& c : cases) {
        EXPECT_EQ(FNEXTRACTDIR(c.path), c.dir) << c.path.substr(0, 40);
        EXPECT_EQ(FNEXTRACTFILENAME(c.path), c.name) << c.path.substr(0, 40);
        EXPECT_EQ(FNEXTRACTFILEEXT(c.path), c.ext) << c.path.substr(0, 40);
    }
}

TEST(PathHelpers, SeparatorsAndEncodings) {
    EXPECT_EQ(FNNORMALIZESLASHES("C:\\dir\\f.bas"), "C:/dir/f.bas");
    // Separators are swapped one for one and never merged, and the next line shows that blanks are
    // kept too.
    EXPECT_EQ(FNNORMALIZESLASHES("a\\/b"), "a//b");
    EXPECT_EQ(FNNORMALIZESLASHES("  x\\y  "), "  x/y  ");
    EXPECT_EQ(FNTONATIVEPATH("a\\b/c"), "a/b/c");
    EXPECT_EQ(FNUTF8TOOSPATH(""), "");
    EXPECT_EQ(FNUTF8TOOSPATH("a\\b"), "a/b");
    EXPECT_EQ(FNOSTOUTF8PATH(""), "");
    EXPECT_EQ(FNOSTOUTF8PATH("/tmp/caf\xc3\xa9"), "/tmp/caf\xc3\xa9");
    // Invalid bytes come back as some text and never crash; valid UTF-8 when converted.
    std::string conv = FNOSTOUTF8PATH("/tmp/\xff");
    EXPECT_FALSE(conv.empty());
}

TEST(PathHelpers, RelativeAndResolved) {
    struct Case {
        const char *base, *path, *want;
    } rel[] = {
        {"/home/u/app/", "/home/u/app/src/a.bas", "src/a.bas"},
        {"/home/u/app", "/HOME/U/APP/Src/A.bas", "Src/A.bas"},
        {"/home/u/app", "/home/u/app2/a.bas", "/home/u/app2/a.bas"},
        {"/home/u/app", "/home/u/app", "/home/u/app"},
        {"/home/u/app", "src/a.bas", "src/a.bas"},
        {"/", "/x/y", "/x/y"},
        {"/home/u/app", "/home/u/app//home/u/app/b.bas", "home/u/app/b.bas"},  // stays relative when read again
        {"  /p\\q  ", " /p/q/r.bas ", "r.bas"},
        {"", "", ""},
    };
    // The base is matched without regard to case, but the rest keeps its own spelling. The match
    // must end at a separator, so app2 is not taken as lying inside app. A path equal to the base
    // comes back whole.
    for (const Case& c : rel) EXPECT_EQ(FNMAKERELATIVEPATH(c.base, c.path), c.want) << c.base << " " << c.path;

    G_TIDE.PROJDIR = "/home/u/app";
    EXPECT_EQ(FNRESOLVEPROJECTPATH("src/a.bas"), "/home/u/app/src/a.bas");
    EXPECT_EQ(FNRESOLVEPROJECTPATH(" src\\a.bas "), "/home/u/app/src/a.bas");
    EXPECT_EQ(FNRESOLVEPROJECTPATH("/tmp/x"), "/tmp/x");
    EXPECT_EQ(FNRESOLVEPROJECTPATH("D:/lib"), "D:/lib");
    // A drive letter counts as absolute only with a slash after it, so "C:" is joined to the
    // project folder like any other name.
    EXPECT_EQ(FNRESOLVEPROJECTPATH("C:"), "/home/u/app/C:");
    EXPECT_EQ(FNRESOLVEPROJECTPATH(""), "");
    // With no project folder a relative path comes back as it is. Clearing the field also keeps
    // this test's value from reaching later tests.
    G_TIDE.PROJDIR.clear();
    EXPECT_EQ(FNRESOLVEPROJECTPATH("src/a.bas"), "src/a.bas");
}

TEST(PathHelpers, Roles) {
    struct Case {
        const char* path;
        intptr_t role;
    } cases[] = {{"MAIN.BAS", 1}, {"x.INC", 2}, {"x.bi", 2}, {"x.rc", 3}, {"noext", 3}, {"", 3}, {"dir.bas/", 3}};
    // The extension's case does not matter. "dir.bas/" ends in a separator, so its file name is
    // empty and it falls to role 3 like a name without an extension.
    for (const Case& c : cases) EXPECT_EQ(FNCLASSIFYFILEROLE(c.path), c.role) << c.path;
}

TEST(PathHelpers, FileSystemOperations) {
    std::string dir = MakeTempDir();
    std::string file = dir + "/f.txt";
    ASSERT_TRUE(WriteFile(file, "x"));

    EXPECT_TRUE(FNFSFILEEXISTS(file));
    EXPECT_TRUE(FNFSFILEEXISTS("  " + file + "  "));
    EXPECT_FALSE(FNFSFILEEXISTS(dir));
    EXPECT_TRUE(FNFSDIREXISTS(dir));
    EXPECT_FALSE(FNFSDIREXISTS(file));
    EXPECT_NE(FNGETFILEDISKTIMESTAMP(file), 0);
    EXPECT_NE(FNGETFILEDISKTIMESTAMP(dir), 0);
    EXPECT_EQ(FNGETFILEDISKTIMESTAMP(dir + "/missing"), 0);

    // Bad input: empty, blanks, over-long and non-UTF-8 paths give the documented false / 0.
    for (const std::string& bad : {std::string(""), std::string("   "), "/" + kLong, dir + "/\xff\xfe"}) {
        // The FF FE name fails here because no such file exists, not because of its bytes: a
        // similar name works further down once the file has been created.
        EXPECT_FALSE(FNFSFILEEXISTS(bad));
        EXPECT_FALSE(FNFSDIREXISTS(bad));
        EXPECT_EQ(FNGETFILEDISKTIMESTAMP(bad), 0);
        EXPECT_FALSE(FNFSREMOVEFILE(bad));
        EXPECT_FALSE(FNFSREMOVEDIR(bad));
        EXPECT_FALSE(FNFSCHDIR(bad));
        EXPECT_FALSE(FNFSRENAME(bad, dir + "/z"));
    }
    EXPECT_FALSE(FNFSMAKEDIRRECURSIVE(""));
    EXPECT_FALSE(FNFSMAKEDIRRECURSIVE("/" + kLong));

    EXPECT_TRUE(FNFSMAKEDIRRECURSIVE(dir + "/a/b/c"));
    // Making a folder tree that already exists counts as success.
    EXPECT_TRUE(FNFSMAKEDIRRECURSIVE(dir + "/a/b/c"));
    struct stat st;
    ASSERT_EQ(stat((dir + "/a/b").c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // mask of 022 the folder gets 0755, with 077 it gets 0700.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0755u & ~mask);

    EXPECT_FALSE(FNFSRENAME(file, ""));
    EXPECT_TRUE(FNFSFILEEXISTS(file));
    EXPECT_TRUE(FNFSRENAME(file, dir + "/a/g.txt"));
    EXPECT_FALSE(FNFSFILEEXISTS(file));
    EXPECT_FALSE(FNFSREMOVEDIR(dir + "/a"));  // not empty
    EXPECT_TRUE(FNFSREMOVEFILE(dir + "/a/g.txt"));
    EXPECT_FALSE(FNFSREMOVEFILE(dir + "/a/g.txt"));
    EXPECT_TRUE(FNFSREMOVEDIR(dir + "/a/b/c"));

    // The non-UTF-8 name is a real file name on Linux.
    std::string odd = dir + "/\xff.bas";
    ASSERT_TRUE(WriteFile(odd, ""));
    EXPECT_TRUE(FNFSFILEEXISTS(odd));
    EXPECT_TRUE(FNFSREMOVEFILE(odd));
    RemoveTree(dir);
}

TEST(PathHelpers, AtomicWriteReplacesOrKeeps) {
    std::string dir = MakeTempDir();
    std::string f = dir + "/p.fbp";
    ASSERT_TRUE(FNFSWRITEFILEATOMIC(f, "one"));
    ASSERT_TRUE(FNFSWRITEFILEATOMIC(f, "two"));
    EXPECT_EQ(ReadFile(f), "two");
    // The target's .tmp neighbour must not be left behind after a successful write.
    EXPECT_FALSE(FileExists(f + ".tmp"));
    // A missing parent folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(FNFSWRITEFILEATOMIC(dir + "/missing/p.fbp", "x"));
    EXPECT_FALSE(FNFSWRITEFILEATOMIC("", "x"));
    RemoveTree(dir);
}

TEST(PathHelpers, PathIdentityIsCaseSensitive) {
    EXPECT_TRUE(FNPATHSEQUAL("/a/b.bas", "/a\\b.bas"));
    // Separators are evened out before comparing, but case counts, unlike the base match in
    // FNMAKERELATIVEPATH.
    EXPECT_FALSE(FNPATHSEQUAL("/a/B.bas", "/a/b.bas"));
}
