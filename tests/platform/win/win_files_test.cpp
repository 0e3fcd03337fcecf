// File operations and program starts that the owners make through POSIX calls elsewhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <ctime>

#include "project/project_builder.h"
#include "win_test_support.h"

namespace {

// These tests call the file, mapping, library and process functions on real files, mostly under
// non-ASCII names, so a path that passed through a narrow code page would fail. Results are
// checked by a separate route where there is one, such as the C run time's clock or the text a
// started child writes. Started programs run on their own, so their output is polled through
// wait_for_text.
const char* const CYRILLIC = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"

// Waits until the file holds text (a started program is writing it), or a limit passes.
std::string wait_for_text(const std::string& path, const std::string& text) {
    // After 20 seconds the last text read is returned as it is, so the caller's comparison fails
    // and shows what did arrive.
    ULONGLONG end = GetTickCount64() + 20000;
    std::string got;
    while ((got = read_file(path)).find(text) == std::string::npos && GetTickCount64() < end) Sleep(10);
    return got;
}

}  // namespace

TEST(WinFiles, OpenIsBinaryAndAnExclusiveCreateNeverTruncates) {
    std::string path = fresh_dir() + "/" + CYRILLIC + ".bas";
    // The literal is split after \x1A because a hex escape takes every hex digit that follows, and
    // the "a" of "after" is one. The length of 18 counts each part: 4+2+4+1+1+5+1.
    const std::string bytes("line\r\nnext\n\x1A" "after\r", 18);
    int fd = FNWINOPENFILE(path, O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(_write(fd, bytes.data(), (unsigned)bytes.size()), (int)bytes.size());
    _close(fd);
    EXPECT_EQ(read_file(path), bytes);

    // Cleared first, so that EEXIST can only come from the refused create.
    errno = 0;
    EXPECT_LT(FNWINOPENFILE(path, O_WRONLY | O_CREAT | O_EXCL), 0);
    EXPECT_EQ(errno, EEXIST);
    fd = FNWINOPENFILE(path, O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[64];
    int got = _read(fd, buf, sizeof buf);
    _close(fd);
    // No line-end translation and no end at the Ctrl+Z byte.
    EXPECT_EQ(std::string(buf, got > 0 ? (size_t)got : 0), bytes);
    EXPECT_LT(FNWINOPENFILE("", O_RDONLY), 0);
}

TEST(WinFiles, RenameNeverReplacesAFileOrFolderAndAllowsACaseChange) {
    std::string dir = fresh_dir();
    std::string a = dir + "/a.bas", b = dir + "/" + CYRILLIC + ".bas", sub = dir + "/sub";
    ASSERT_TRUE(write_file(a, "A"));
    ASSERT_TRUE(write_file(b, "B"));
    ASSERT_TRUE(FNWINMAKEDIRS(sub));
    // Both kinds of occupied name are tried, a file and a folder, and the reads below show that
    // neither file changed.
    EXPECT_FALSE(FNWINRENAMENOREPLACE(a, b));
    EXPECT_FALSE(FNWINRENAMENOREPLACE(a, sub));
    EXPECT_EQ(read_file(a), "A");
    EXPECT_EQ(read_file(b), "B");

    // A change of case is no clash; the case stored is the file system's (Wine keeps the old one).
    EXPECT_TRUE(FNWINRENAMENOREPLACE(a, dir + "/A.bas"));
    EXPECT_EQ(read_file(dir + "/A.bas"), "A");
    EXPECT_TRUE(FNWINRENAMENOREPLACE(b, dir + "/new.bas"));
    EXPECT_EQ(read_file(dir + "/new.bas"), "B");
    EXPECT_FALSE(FNWINFILEEXISTS(b));
}

TEST(WinFiles, EveryNameOfAFolderGivesItsOneIdentity) {
    std::string dir = fresh_dir(std::string("_") + CYRILLIC);
    ASSERT_TRUE(FNWINMAKEDIRS(dir + "/sub"));
    uint64_t v1 = 0, i1 = 0, v2 = 0, i2 = 0, v3 = 0, i3 = 0;
    ASSERT_TRUE(FNWINFILEIDENTITY(dir, v1, i1));
    // The path through "sub/.." is spelled differently but leads to the same folder, so the
    // identity cannot rest on comparing path text.
    ASSERT_TRUE(FNWINFILEIDENTITY(FNWINBACKSLASHES(dir + "/sub/.."), v2, i2));
    EXPECT_EQ(std::make_pair(v1, i1), std::make_pair(v2, i2));
    ASSERT_TRUE(FNWINFILEIDENTITY(dir + "/sub", v3, i3));
    EXPECT_NE(std::make_pair(v1, i1), std::make_pair(v3, i3));
    EXPECT_FALSE(FNWINFILEIDENTITY(dir + "/missing", v3, i3));
}

TEST(WinFiles, TheLastWriteInLocalDaysAgreesWithTheCRunTime) {
    std::string path = fresh_dir() + "/" + CYRILLIC + ".bi";
    ASSERT_TRUE(write_file(path, "x"));
    // 2020-01-02 12:00:00.5 UTC.
    const time_t t = 1577966400;
    // A FILETIME counts units of 100 nanoseconds from 1601. The 11,644,473,600 seconds reach from
    // there to 1970, and 5,000,000 units add the half second.
    const uint64_t units = ((uint64_t)t + 11644473600ull) * 10000000ull + 5000000ull;
    FILETIME ft{(DWORD)units, (DWORD)(units >> 32)};
    HANDLE h = CreateFileW(FNWINWIDE(FNWINBACKSLASHES(path)).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
    // The run time's own zone rules from a TZ variable are not the system's: it takes the system's without one.
    _putenv("TZ=");
    _tzset();
    struct tm local = *localtime(&t);
    // _mkgmtime reads the local clock fields as if they were UTC, so the difference is the zone
    // offset in seconds: 3,600 for a zone one hour ahead.
    double offset = (double)(_mkgmtime(&local) - t);
    // Day 25569 is 1970-01-01 when days are counted from 1899-12-30. With no zone offset the noon
    // above gives 18263.5 + 25569 = 43832.5, plus half a second. The tolerance is under a tenth of
    // a millisecond, so a result cut to whole seconds fails.
    EXPECT_NEAR(FNWINFILELOCALDAYS(path), (t + offset + 0.5) / 86400.0 + 25569.0, 1e-9);
    EXPECT_EQ(FNWINFILELOCALDAYS(path + ".missing"), 0.0);
}

TEST(WinFiles, AMappedFileShowsItsBytesAndOutlivesItsName) {
    std::string dir = fresh_dir(std::string("_") + CYRILLIC);
    std::string path = dir + "/" + CYRILLIC + ".cache";
    // The file spans many pages. Its zero first byte catches a size taken from a string length,
    // and the last byte shows that the mapping reaches the end.
    std::string bytes(70000, 'x');
    bytes[0] = '\0';
    bytes.back() = 'Z';
    ASSERT_TRUE(write_file(path, bytes));
    const void* base = nullptr;
    size_t size = 0;
    ASSERT_TRUE(FNWINMAPFILE(path, base, size));
    ASSERT_NE(base, nullptr);
    // The name is removed while the view is open. The bytes must stay readable until the view is
    // unmapped.
    ASSERT_TRUE(FNWINREMOVEFILE(path));
    EXPECT_EQ(std::string((const char*)base, size), bytes);
    SUBWINUNMAPFILE(base);

    // Windows cannot map an empty file, so this case succeeds with a null base and size 0. Callers
    // must judge failure by the return value and not by the pointer.
    ASSERT_TRUE(write_file(path, ""));
    EXPECT_TRUE(FNWINMAPFILE(path, base, size));
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(FNWINMAPFILE(dir, base, size));
    EXPECT_FALSE(FNWINMAPFILE(dir + "/missing", base, size));
}

TEST(WinFiles, TheProgramsFolderHoldsTheProgram) {
    // The folder comes with forward slashes and no closing one, so callers add "/name" themselves.
    std::string dir = FNWINEXEDIR();
    EXPECT_EQ(dir.find('\\'), std::string::npos);
    EXPECT_NE(dir.back(), '/');
    EXPECT_TRUE(FNWINFILEEXISTS(dir + "/test_windows.exe"));
}

TEST(WinFiles, ALibraryLoadsByAUnicodePathAndGivesItsExports) {
    std::string dir = fresh_dir(std::string("_") + CYRILLIC);
    std::string copy = dir + "/" + CYRILLIC + ".dll";
    ASSERT_TRUE(CopyFileW(FNWINWIDE(FNWINBACKSLASHES(FNWINEXEDIR() + "/probe_library.dll")).c_str(),
                          FNWINWIDE(FNWINBACKSLASHES(copy)).c_str(), FALSE));
    void* lib = FNWINLOADLIBRARY(copy);
    ASSERT_NE(lib, nullptr);
    // The cast must match the export's real signature, an int function without parameters, since
    // the lookup returns only an untyped pointer.
    auto answer = (int (*)())FNWINLIBRARYSYMBOL(lib, "probe_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(FNWINLIBRARYSYMBOL(lib, "missing"), nullptr);
    SUBWINFREELIBRARY(lib);

    // The file exists and has the right extension, so this load must fail on its contents and the
    // next one on the missing name.
    ASSERT_TRUE(write_file(dir + "/text.dll", "not a library"));
    EXPECT_EQ(FNWINLOADLIBRARY(dir + "/text.dll"), nullptr);
    EXPECT_EQ(FNWINLOADLIBRARY(dir + "/missing.dll"), nullptr);
}

TEST(WinSpawn, AProgramGetsItsWordsFolderAndOutputDescriptor) {
    std::string dir = fresh_dir(std::string("_") + CYRILLIC);
    std::string out = dir + "/out.txt";
    int fd = FNWINOPENFILE(out, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    TSPAWNOPTIONS o;
    // Both streams share one descriptor. The parent closes its own after the start, and the child
    // must still be able to write through what it was given.
    o.STDOUTFD = o.STDERRFD = fd;
    o.WORKDIR = dir.c_str();
    int error = -1;
    // The list begins with the program's own name, which argv_echo skips, so the expected text
    // starts at "two words".
    pid_t pid = FNSPAWNPROGRAM(standin("argv_echo"), {"argv_echo", "two words", CYRILLIC, "a\"b", "end"}, o, &error);
    _close(fd);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(error, 0);
    // The start does not wait for the child to finish. "end" is the last word printed, so once it
    // shows, the lines before it are in the file too.
    EXPECT_EQ(wait_for_text(out, "[end]"), std::string("[two words]\n[") + CYRILLIC + "]\n[a\"b]\n[end]\n");

    // The folder given reaches the child; a detached start reports no pid.
    SetEnvironmentVariableW(L"ECHO_OUT", FNWINWIDE(FNWINBACKSLASHES(dir + "/echo.txt")).c_str());
    o = TSPAWNOPTIONS();
    o.WORKDIR = dir.c_str();
    o.DETACH = true;
    pid = FNSPAWNPROGRAM(standin("argv_echo"), {"argv_echo", "end"}, o, &error);
    // The child received its environment when it was created, so clearing the variable here does
    // not affect it and keeps later children from writing to the file.
    SetEnvironmentVariableW(L"ECHO_OUT", nullptr);
    EXPECT_EQ(pid, 0);
    EXPECT_NE(wait_for_text(dir + "/echo.txt", "[end]").find("cwd=" + FNWINBACKSLASHES(dir) + "\n"), std::string::npos);
}

TEST(WinSpawn, AMissingProgramOrFolderIsAFailedStart) {
    TSPAWNOPTIONS o;
    int error = 0;
    EXPECT_EQ(FNSPAWNPROGRAM(fresh_dir() + "/missing.exe", {"missing"}, o, &error), -1);
    EXPECT_EQ(error, ENOENT);
    // WORKDIR holds only a pointer, so the string behind it needs a name that lives until the
    // call.
    std::string folder = fresh_dir() + "/missing";
    o.WORKDIR = folder.c_str();
    error = 0;
    EXPECT_EQ(FNSPAWNPROGRAM(standin("argv_echo"), {"argv_echo"}, o, &error), -1);
    EXPECT_NE(error, 0);
}
