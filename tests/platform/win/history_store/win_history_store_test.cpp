// The backup plug-in's store on Windows: versions and their rotation, snapshots, restore, Compare's
// bounds and the names, on real folders below the temporary folder (a drive-rooted path).
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_lists.h"
#include "plugins/history_addon/history_run.h"
#include "plugins/history_addon/history_settings.h"
#include "plugins/history_addon/history_store.h"
#include "win_test_support.h"

namespace {

// The backup store runs here on real folders, and the names and bytes it leaves on disk are the
// proof. Tests fill a TBACKUPJOB or call a store function directly, then list or read back the
// result. File versions and project snapshots share SUBBACKUPRUNJOBFILES, with SKIPPROJECT or
// SKIPFILES cutting a job down to one half. Time stamps are set by the test, so the expected names
// are fixed. Cyrillic names run through the paths to show that UTF-8 survives the way to Windows
// and back.
const std::string CYRILLIC = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"

std::string backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Sorting is by byte, which makes the expected lists fixed: ASCII names come before Cyrillic ones,
// whose UTF-8 starts at 0xD0.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    FNPLGLISTDIR(dir, names);
    std::sort(names.begin(), names.end());
    return names;
}

// Stops at the first failure and leaves the earlier files in place. For a bare file name the cut
// at the last slash leaves root itself, so root is created too.
bool write_tree(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [rel, bytes] : files) {
        std::string path = root + "/" + rel;
        if (!FNWINMAKEDIRS(path.substr(0, path.rfind('/'))) || !write_file(path, bytes)) return false;
    }
    return true;
}

// FILETIME counts steps of 100 ns from 1601. The subtraction moves zero to 1970 and the factor 100
// gives nanoseconds, the unit in which STARTEDAT is set below.
int64_t now_ns() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return ((int64_t)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime) - 116444736000000000LL) * 100;
}

// The version limit and STARTEDAT keep their defaults until the caller sets them.
TBACKUPJOB snapshot_job(const std::string& root, const std::string& project_dir, const std::string& stamp) {
    TBACKUPJOB job;
    job.SKIPFILES = true;
    job.ROOTDIR = root;
    job.TIMESTAMP = stamp;
    job.HASPROJECT = true;
    job.PROJECTDIR = project_dir;
    job.PROJECTNAME = CYRILLIC;
    return job;
}

}  // namespace

TEST(WinHistoryStore, NamesOfBackslashedAndDriveRootedPaths) {
    // The slash after the drive has to stay, because "C:" alone means the current folder of that
    // drive.
    EXPECT_EQ(FNPLGEXTRACTPARENTDIR("C:\\x.bas"), "C:/");
    EXPECT_EQ(FNPLGEXTRACTPARENTDIR("C:\\src\\x.bas"), "C:/src");
    EXPECT_EQ(FNPLGEXTRACTFILENAME("C:\\src\\" + CYRILLIC + ".bas"), CYRILLIC + ".bas");
    EXPECT_EQ(FNPLGJOINPATH("C:\\", "files"), "C:/files");

    // A tab below the project folder, named with "\", another letter case and Cyrillic folders.
    TBACKUPJOBITEM item;
    // The project folder matches despite the backslashes and the capitals in WORK. What lies
    // between it and the file name becomes RELSUBDIR. BASENAME and EXT keep their case, while KEY
    // is the whole path with "/" and ASCII letters lowered, so differently typed paths of one file
    // share a key; the Cyrillic capital stays.
    SUBBACKUPNAMEITEM(item, "c:\\WORK\\" + CYRILLIC + "\\src\\gui\\Main.BAS", "", 0, "C:/work/" + CYRILLIC);
    EXPECT_EQ(item.RELSUBDIR, "src/gui");
    EXPECT_EQ(item.BASENAME, "Main");
    EXPECT_EQ(item.EXT, ".BAS");
    EXPECT_EQ(item.KEY, "c:/work/" + CYRILLIC + "/src/gui/main.bas");
    // A file outside the project has no relative folder, and the value left from the call before
    // must be cleared.
    SUBBACKUPNAMEITEM(item, "D:\\other\\x.bas", "", 0, "C:/work/" + CYRILLIC);
    EXPECT_EQ(item.RELSUBDIR, "");

    std::string global = FNPLGGETDEFAULTGLOBALBACKUPDIR();
    // "/Zunvar/backups" is 15 characters long; the colon at index 1 shows a path that starts at a
    // drive.
    EXPECT_EQ(global.substr(global.size() - 15), "/Zunvar/backups") << global;
    EXPECT_EQ(global[1], ':') << global;
}

TEST(WinHistoryStore, RootBesideTheActiveFileIsFoundThroughItsBackslashedPath) {
    std::string dir = fresh_dir(CYRILLIC);
    ASSERT_TRUE(FNWINMAKEDIRS(dir + "/a/b"));
    std::string active = backslashed(dir + "/a/b/x.bas");
    std::string global = dir + "/global";
    // Mode 1 looks for ".zunvar_backup" from the active file's folder upwards. With none there it
    // gives the global folder, then the one in a, and once a/b has its own, that nearer one.
    EXPECT_EQ(FNPLGCHOOSEBACKUPROOT(1, "", false, "", active, global), global);
    ASSERT_TRUE(FNWINMAKEDIRS(dir + "/a/.zunvar_backup"));
    EXPECT_EQ(FNPLGCHOOSEBACKUPROOT(1, "", false, "", active, global), dir + "/a/.zunvar_backup");
    ASSERT_TRUE(FNWINMAKEDIRS(dir + "/a/b/.zunvar_backup"));
    EXPECT_EQ(FNPLGCHOOSEBACKUPROOT(1, "", false, "", active, global), dir + "/a/b/.zunvar_backup");
    // Mode 2 takes the custom folder even though a/b still has a backup folder. Blanks around it
    // are trimmed and its backslashes turned.
    EXPECT_EQ(FNPLGCHOOSEBACKUPROOT(2, " " + backslashed(dir) + "\\c ", false, "", active, global), dir + "/c");
}

TEST(WinHistoryStore, FileVersionsNeverReplaceEachOtherAndRotateToTheNewest) {
    std::string root = fresh_dir(CYRILLIC);
    std::string project = "C:/proj";
    TBACKUPJOB job;
    job.SKIPPROJECT = true;
    job.ROOTDIR = root;
    job.MAXFILEVERSIONS = 2;
    job.ITEMS.resize(1);
    SUBBACKUPNAMEITEM(job.ITEMS[0], "C:\\proj\\" + CYRILLIC + "\\" + CYRILLIC + ".bas", "", 0, project);
    job.ITEMS[0].INCLUDE = true;
    std::string group = FNBACKUPGROUPFOLDER(root, job.ITEMS[0]);
    // The group folder is "files", then RELSUBDIR, then BASENAME; the last two are the same word
    // here.
    EXPECT_EQ(group, root + "/files/" + CYRILLIC + "/" + CYRILLIC);

    // Two runs in one second, then a later one: the second takes "_2", the third pushes the first out.
    const char* stamps[] = {"20240101_120000", "20240101_120000", "20240101_120001"};
    for (int run = 0; run < 3; ++run) {
        job.TIMESTAMP = stamps[run];
        // CR LF and the 0x1A byte would be altered or cut short by text-mode file access, so
        // reading them back proves binary writes.
        job.ITEMS[0].CONTENT = "Print " + std::to_string(run) + "\r\n\x1A";
        // Reset so that the count checked below belongs to this run alone.
        job.FILESWRITTEN = 0;
        SUBBACKUPRUNJOBFILES(job);
        ASSERT_EQ(job.FILESWRITTEN, 1) << run;
    }
    const std::string stem = CYRILLIC + "_20240101_";
    ASSERT_EQ(names_in(group), (std::vector<std::string>{stem + "120000_2.bas", stem + "120001.bas"}));
    EXPECT_EQ(read_file(group + "/" + stem + "120000_2.bas"), "Print 1\r\n\x1A");
    EXPECT_EQ(read_file(group + "/" + stem + "120001.bas"), "Print 2\r\n\x1A");

    std::vector<TBACKUPFILEENTRY> versions = FNHISTLISTVERSIONS(group);
    ASSERT_EQ(versions.size(), 2u);
    // The newest version comes first. Its time is taken from the stamp in the name, since the file
    // itself was written just now.
    EXPECT_EQ(versions[0].FILENAME, stem + "120001.bas");
    EXPECT_EQ(versions[0].TIMETEXT, "2024-01-01 12:00:01");
    // "Print 2" is 7 bytes, CR LF adds 2 and 0x1A adds 1.
    EXPECT_EQ(versions[0].SIZETEXT, "10 B");
    std::vector<TBACKUPGROUPENTRY> groups = FNHISTSCANFILEGROUPS(root + "/files");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].KEY, CYRILLIC + "/" + CYRILLIC);
}

TEST(WinHistoryStore, SnapshotIsCopiedHiddenPublishedWithoutReplacingAndSweepsOldLeftovers) {
    std::string base = fresh_dir(CYRILLIC);
    std::string project = base + "/" + CYRILLIC;
    // Three of these six belong in a snapshot: the .bas, the .bi and src/info, which has no
    // extension. The .git folder, x.O and app.EXE are left out, upper-case extensions included.
    ASSERT_TRUE(write_tree(project, {{CYRILLIC + ".bas", "Print \"" + CYRILLIC + "\"\r\n"},
                                     {"src/" + CYRILLIC + ".bi", "Dim a\r\n"},
                                     {".git/HEAD", "ref"},
                                     {"obj/x.O", "o"},
                                     {"build/app.EXE", "MZ"},
                                     {"src/info", "kept"}}));
    // The backup root inside the copied folder under a name the filter does not know.
    std::string root = project + "/Backups";
    std::string snaps = root + "/projects/" + CYRILLIC;
    ASSERT_TRUE(FNWINMAKEDIRS(snaps));
    std::string leftover = FNPLGMAKETEMPDIR(snaps, CYRILLIC + "_20230101_000000");
    ASSERT_FALSE(leftover.empty());
    EXPECT_TRUE(FNPLGISTEMPNAME(leftover.substr(leftover.rfind('/') + 1))) << leftover;
    ASSERT_TRUE(write_file(leftover + "/half.bas", "x"));
    ASSERT_TRUE(write_file(snaps + "/.zvtmp-" + CYRILLIC + ".bas-abcdef", "x"));

    // The plug-in started after those; a copy begun since then is this program's own and stays.
    int64_t start = now_ns() + 1;
    while (now_ns() <= start + 10000000) Sleep(1);
    // The loop above let more than 10 ms (10000000 ns) pass after start, so this folder's time is
    // clearly later than STARTEDAT and the sweep must spare it.
    std::string running = FNPLGMAKETEMPDIR(snaps, CYRILLIC + "_20240101_115959");
    ASSERT_FALSE(running.empty());
    running = running.substr(running.rfind('/') + 1);

    TBACKUPJOB job = snapshot_job(root, project, "20240101_120000");
    job.STARTEDAT = start;
    SUBBACKUPRUNJOBFILES(job);
    ASSERT_TRUE(job.PROJECTSAVED);
    EXPECT_FALSE(job.PROJECTFAILED);
    // The old temporary folder counts once, whatever it holds, and the loose ".zvtmp-" file is the
    // second.
    EXPECT_EQ(job.LEFTOVERSREMOVED, 2);
    std::string first = snaps + "/" + CYRILLIC + "_20240101_120000";
    ASSERT_EQ(names_in(snaps), (std::vector<std::string>{running, CYRILLIC + "_20240101_120000"}));

    std::vector<TBACKUPSNAPFILEENTRY> files = FNHISTLISTSNAPFILES(first);
    std::vector<std::string> rel;
    for (const TBACKUPSNAPFILEENTRY& f : files) rel.push_back(f.RELPATH);
    // Nothing from Backups appears, so the copy did not descend into its own target.
    EXPECT_EQ(rel, (std::vector<std::string>{"src/info", "src/" + CYRILLIC + ".bi", CYRILLIC + ".bas"}));
    EXPECT_EQ(read_file(first + "/" + CYRILLIC + ".bas"), "Print \"" + CYRILLIC + "\"\r\n");

    // Same second again: the folder name is taken, so the copy takes "_2" and the first stays whole.
    ASSERT_TRUE(write_file(project + "/" + CYRILLIC + ".bas", "changed"));
    TBACKUPJOB again = snapshot_job(root, project, "20240101_120000");
    // With a limit of 1 only the newer snapshot remains, and "_2" counts as newer although both
    // carry the same stamp. The running temporary folder is neither counted nor removed.
    again.MAXPROJVERSIONS = 1;
    again.STARTEDAT = start;
    SUBBACKUPRUNJOBFILES(again);
    ASSERT_TRUE(again.PROJECTSAVED);
    // The first job already swept the old leftovers, and the running copy is later than start.
    EXPECT_EQ(again.LEFTOVERSREMOVED, 0);
    EXPECT_EQ(names_in(snaps), (std::vector<std::string>{running, CYRILLIC + "_20240101_120000_2"}));
    EXPECT_EQ(read_file(snaps + "/" + CYRILLIC + "_20240101_120000_2/" + CYRILLIC + ".bas"), "changed");

    std::vector<TBACKUPSNAPENTRY> listed = FNHISTLISTSNAPSHOTS(root);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].PROJECT, CYRILLIC);
    EXPECT_EQ(listed[0].FILECOUNT, 3);
}

TEST(WinHistoryStore, RestoreReplacesChangedFilesInAFolderAndLeavesOthers) {
    std::string base = fresh_dir();
    std::string snap = base + "/snap", dest = base + "/" + CYRILLIC;
    ASSERT_TRUE(write_tree(snap, {{CYRILLIC + ".bas", "new\r\n"}, {"sub/" + CYRILLIC + ".bi", "bi"}, {"x.o", "o"}}));
    // The old text is longer than the new one, so an overwrite that failed to cut the file would
    // leave a tail for the read below to find.
    ASSERT_TRUE(write_tree(dest, {{CYRILLIC + ".bas", "old, longer text\r\n"}, {"mine.txt", "mine"}}));
    int32_t counter = 0;
    EXPECT_TRUE(FNPLGCOPYPROJECTTREEFILTERED(backslashed(snap), backslashed(dest), counter, true));
    // The replaced .bas and the new .bi are counted; x.o is filtered out.
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(read_file(dest + "/" + CYRILLIC + ".bas"), "new\r\n");
    EXPECT_EQ(read_file(dest + "/sub/" + CYRILLIC + ".bi"), "bi");
    EXPECT_EQ(read_file(dest + "/mine.txt"), "mine");
    EXPECT_EQ(names_in(dest), (std::vector<std::string>{"mine.txt", "sub", CYRILLIC + ".bas"}));

    // A single file copied byte for byte, and a version deleted, by Cyrillic names.
    std::string copy = dest + "/" + CYRILLIC + "_copy.bas";
    EXPECT_TRUE(FNPLGCOPYSINGLEFILEBINARY(snap + "/" + CYRILLIC + ".bas", copy));
    EXPECT_EQ(read_file(copy), "new\r\n");
    EXPECT_TRUE(FNPLGREMOVEFILE(copy));
    EXPECT_FALSE(FNWINFILEEXISTS(copy));
    // A missing source copies nothing.
    EXPECT_FALSE(FNPLGCOPYSINGLEFILEBINARY(snap + "/missing", dest + "/none"));
    EXPECT_FALSE(FNWINFILEEXISTS(dest + "/none"));

    SUBPLGDELETEDIRRECURSIVE(backslashed(dest));
    EXPECT_FALSE(FNWINDIREXISTS(dest));
    // Counting applies no filter, so x.o is included, and the three files also show that the
    // restore left its source whole.
    EXPECT_EQ(FNPLGCOUNTFILESRECURSIVE(snap), 3);
}

TEST(WinHistoryStore, CompareTakesOnlyTextFilesOfBoundedSize) {
    std::string d = fresh_dir(CYRILLIC);
    ASSERT_TRUE(write_file(d + "/" + CYRILLIC + ".bas", "Print 1\r\n"));
    ASSERT_TRUE(write_file(d + "/empty.bas", ""));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    ASSERT_TRUE(write_file(d + "/binary.exe", std::string("MZ\0\0\x90", 5)));
    // Text past the bound: refused from its size alone.
    ASSERT_TRUE(write_file(d + "/huge.log", std::string((32 << 20) + 1, 'a')));
    EXPECT_EQ(FNPLGFILESIZE(d + "/huge.log"), (32LL << 20) + 1);
    struct {
        std::string name;
        bool comparable;
    } cases[] = {{CYRILLIC + ".bas", true}, {"empty.bas", true}, {"binary.exe", false},
                 {"huge.log", false},       {"missing", false},  {"", false}};
    // The empty name leaves the folder's own path, which must be refused like a missing file. An
    // empty file is still comparable.
    for (const auto& c : cases) EXPECT_EQ(FNPLGISCOMPARABLETEXTFILE(d + "/" + c.name), c.comparable) << c.name;
    EXPECT_TRUE(FNPLGISCOMPARABLETEXTFILE(backslashed(d + "/" + CYRILLIC + ".bas")));
}

TEST(WinHistoryStore, SettingsLinesEndWithCrLfAndReadBack) {
    SUBAUTOBACKUPRESETSETTINGS();
    G_IMAXFILEVERSIONS = 7;
    G_SCUSTOMBACKUPDIR = "D:\\" + CYRILLIC;
    std::string text = FNAUTOBACKUPSETTINGSTEXT();
    EXPECT_EQ(text, "[Settings]\r\nIntervalMin=0\r\nMaxFileVersions=7\r\nMaxProjVersions=0\r\nBackupLocation=1\r\n"
                    "CustomBackupDir=D:\\" + CYRILLIC + "\r\nBackupProjOnOpen=0\r\nLogBackups=1\r\n");
    // Without this reset the checks below would pass on the values set above, even if nothing were
    // read from the text.
    SUBAUTOBACKUPRESETSETTINGS();
    SUBAUTOBACKUPAPPLYSETTINGSTEXT(text);
    EXPECT_EQ(G_IMAXFILEVERSIONS, 7);
    EXPECT_EQ(G_SCUSTOMBACKUPDIR, "D:\\" + CYRILLIC);
    // The settings are globals, so they are put back for whichever test runs next.
    SUBAUTOBACKUPRESETSETTINGS();
}

TEST(WinHistoryStore, TextFromTheAnsiCodePageBecomesUtf8) {
    // The Russian locale the runner sets gives code page 1251.
    ASSERT_EQ(GetACP(), 1251u);
    // 0xCF followed by 0xF0 is not valid UTF-8, so the bytes are read in the ANSI code page, one
    // byte for each of the six letters. Text that is already valid UTF-8 passes unchanged in the
    // next check.
    EXPECT_EQ(FNPLGTEXTTOUTF8("\xCF\xF0\xE8\xE2\xE5\xF2", "?"), CYRILLIC);
    EXPECT_EQ(FNPLGTEXTTOUTF8(CYRILLIC, "?"), CYRILLIC);
    EXPECT_EQ(FNPLGOSTOUTF8PATH("C:\\" + CYRILLIC), "C:\\" + CYRILLIC);
}
