// Safe file writes and the private temporary folder, on real files.
#include <gtest/gtest.h>

#include "project/project_core.h"
#include "win_test_support.h"

namespace {

// The tests write real files in fresh folders, then check both the contents and which helper files
// remain beside them. The process id inside a leftover's name decides its fate: ended_pid supplies
// the id of a finished process, while this process's own id stands for a writer still at work.
// names_starting lists what is left after a write. The last test follows the private temporary
// folder from its creation to its removal.
const char* const CYRILLIC = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"

// The names in a folder that start with text.
std::vector<std::string> names_starting(const std::string& dir, const std::string& text) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW d;
    // The pattern takes in the whole folder and the prefix is compared below on UTF-8 text. A
    // folder that cannot be listed gives an empty result, the same as one with no match.
    HANDLE h = FindFirstFileW(FNWINWIDE(FNWINBACKSLASHES(dir + "/*")).c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::string name = FNWINUTF8(d.cFileName);
        if (name.compare(0, text.size(), text) == 0) out.push_back(name);
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return out;
}

// The pid of a program that has ended: no writer is alive under it.
DWORD ended_pid() {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets a modifiable string. The quotes
    // keep a path with spaces as one word.
    std::wstring cmd = L"\"" + FNWINWIDE(FNWINBACKSLASHES(standin("argv_echo"))) + L"\"";
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return 0;
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return pi.dwProcessId;
}

}  // namespace

TEST(WinAtomicWrite, TheFileIsReplacedWholeAndOnlyDeadWritersLeftoversGo) {
    std::string dir = fresh_dir(std::string("_") + CYRILLIC);
    std::string target = dir + "/" + CYRILLIC + ".bas";
    ASSERT_TRUE(FNFSWRITEFILEATOMIC(target, "first"));
    EXPECT_EQ(read_file(target), "first");
    // A temporary file is named with a dot, the target's name, ".zvtmp-", the writer's pid and a
    // suffix. Both planted names follow this form and differ in whether the pid is alive.
    std::string lead = std::string(".") + CYRILLIC + ".bas.zvtmp-";
    std::string dead = lead + std::to_string(ended_pid()) + "-0000dead";
    std::string live = lead + std::to_string(GetCurrentProcessId()) + "-0000beef";
    ASSERT_TRUE(write_file(dir + "/" + dead, "half"));
    ASSERT_TRUE(write_file(dir + "/" + live, "busy"));

    // Six letters, a line end, a zero byte and "end" make 12 bytes. The count of 13 also takes the
    // literal's closing zero, so the file must keep zero bytes in its middle and at its end.
    ASSERT_TRUE(FNFSWRITEFILEATOMIC(target, std::string("second\r\n\0end", 13)));
    EXPECT_EQ(read_file(target), std::string("second\r\n\0end", 13));
    // The second write has cleared the dead writer's file and left the one that carries this
    // process's pid, as removing that could break a write in progress.
    EXPECT_EQ(names_starting(dir, lead), std::vector<std::string>{live});
    std::string bytes;
    ASSERT_TRUE(FNFSREADWHOLEFILE(target, bytes));
    EXPECT_EQ(bytes, std::string("second\r\n\0end", 13));

    // A folder is never written over; a read-only file stays as it was, with no temporary file left.
    EXPECT_FALSE(FNFSWRITEFILEATOMIC(dir, "x"));
    ASSERT_TRUE(SetFileAttributesW(FNWINWIDE(FNWINBACKSLASHES(target)).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(FNFSWRITEFILEATOMIC(target, "third"));
    SetFileAttributesW(FNWINWIDE(FNWINBACKSLASHES(target)).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(read_file(target), std::string("second\r\n\0end", 13));
    EXPECT_EQ(names_starting(dir, lead), std::vector<std::string>{live});
}

TEST(WinAtomicWrite, AFixedTemporaryNameReplacesAStaleOneAndGoes) {
    std::string dir = fresh_dir();
    ASSERT_TRUE(write_file(dir + "/ide.ini", "old"));
    ASSERT_TRUE(write_file(dir + "/ide.ini.tmp", "stale"));
    // The third argument names the temporary file to use. The stale one already there must not
    // stop the write, and the name must be free afterwards.
    EXPECT_TRUE(FNFSWRITEFILEATOMIC(dir + "/ide.ini", "[General]\r\n", dir + "/ide.ini.tmp"));
    EXPECT_EQ(read_file(dir + "/ide.ini"), "[General]\r\n");
    EXPECT_FALSE(FNWINFILEEXISTS(dir + "/ide.ini.tmp"));
}

TEST(WinAtomicWrite, InPlaceWritesKeepTheFileAndCopiesOfFinishedWritesGo) {
    std::string dir = fresh_dir();
    std::string target = dir + "/a.bas";
    ASSERT_TRUE(write_file(target, "a longer old text"));
    uint64_t v1 = 0, i1 = 0, v2 = 0, i2 = 0;
    // The identity is taken before and after the write. An equal pair shows that the same file was
    // rewritten, not swapped for a new one, and the shorter text shows that the old tail was cut
    // off.
    ASSERT_TRUE(FNWINFILEIDENTITY(target, v1, i1));
    EXPECT_TRUE(FNFSWRITEINPLACE(target, "short"));
    EXPECT_EQ(read_file(target), "short");
    ASSERT_TRUE(FNWINFILEIDENTITY(target, v2, i2));
    EXPECT_EQ(std::make_pair(v1, i1), std::make_pair(v2, i2));

    // Copies get their names once whole; a dead writer's copy is offered unless the file already holds it.
    std::string copy = FNFSCREATETEMPBESIDE(target, "new text", 0666, nullptr, true);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(read_file(copy), "new text");
    EXPECT_TRUE(FNFSINTERRUPTEDCOPIES(target).empty());  // its writer (this process) is alive
    std::string pid = std::to_string(ended_pid());
    std::string differs = dir + "/.a.bas.zvcopy-" + pid + "-1", equal = dir + "/.a.bas.zvcopy-" + pid + "-2";
    // Renaming the finished copy puts a dead pid in its name, which turns it into a copy left by
    // an interrupted write.
    ASSERT_TRUE(MoveFileW(FNWINWIDE(FNWINBACKSLASHES(copy)).c_str(), FNWINWIDE(FNWINBACKSLASHES(differs)).c_str()));
    ASSERT_TRUE(write_file(equal, "short"));
    // The target holds "short", so the copy with the same text has nothing to offer. The call
    // deletes that one while it builds its list and returns only the copy that differs.
    EXPECT_EQ(FNFSINTERRUPTEDCOPIES(target), std::vector<std::string>{differs});
    EXPECT_FALSE(FNWINFILEEXISTS(equal));
    EXPECT_TRUE(FNWINFILEEXISTS(differs));

    EXPECT_TRUE(FNFSCREATEEXCLUSIVE(dir + "/new.txt"));
    EXPECT_FALSE(FNFSCREATEEXCLUSIVE(dir + "/new.txt"));
}

TEST(WinAtomicWrite, APrivateTemporaryFolderLastsTheRunAndGoesWhenEmpty) {
    std::string dir = FNPRIVATETEMPDIR();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(FNWINDIREXISTS(dir));
    EXPECT_EQ(FNPRIVATETEMPDIR(), dir);
    // A file inside keeps the folder from being removed, so the first removal below must leave
    // both in place. Once the file is gone the same call succeeds, and the next request gives a
    // folder with another name.
    ASSERT_TRUE(write_file(dir + "/running.exe", "x"));
    SUBREMOVEPRIVATETEMPDIR();
    EXPECT_TRUE(FNWINDIREXISTS(dir));
    ASSERT_TRUE(FNWINREMOVEFILE(dir + "/running.exe"));
    SUBREMOVEPRIVATETEMPDIR();
    EXPECT_FALSE(FNWINDIREXISTS(dir));
    EXPECT_NE(FNPRIVATETEMPDIR(), dir);
    SUBREMOVEPRIVATETEMPDIR();
}
