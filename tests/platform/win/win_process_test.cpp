// The compiler pipe, the run thread with its batch, and file stamps, with real processes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "project/project_builder.h"
#include "win_test_support.h"

#include <tlhelp32.h>

namespace {

// The name is spelled as UTF-8 bytes so its value does not depend on the encoding the compiler
// assumes for the source. The cases use it in argument words, folder names, file names and
// expected rows.
const char* const CYRILLIC = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"

class WinCompilerPipe : public ::testing::Test {
protected:
    // The cases compare whole row lists and row counts, so each must start from an empty record;
    // rows left by an earlier case would shift every index.
    void SetUp() override { install_recording_hooks(); }
    // A scripted compiler run: the script's lines, the result.
    bool run_script(const std::string& script) {
        // A new folder per call keeps two runs in one case from sharing a script. The script's
        // path is the single argument word, and the returned bool is that of the pipe run, so
        // launch and exit code both count in it.
        std::string dir = fresh_dir();
        write_file(dir + "/script.txt", script);
        TCOMMANDLINE args;
        SUBCMDADDWORD(args, dir + "/script.txt");
        return FNRUNCOMPILERPIPE(standin("scripted"), args);
    }
};

TEST_F(WinCompilerPipe, WordsArriveIntactAndOnlyPathWordsGetBackslashes) {
    const std::vector<std::string> words = {" ", "", "a\"b", "trail\\", "C:\\dir with space\\", "\\\\server\\share",
                                            CYRILLIC, "%PATH%", "&|^", "C:/inc/x.bas"};
    TCOMMANDLINE args;
    for (const std::string& w : words) SUBCMDADDWORD(args, w);
    std::vector<std::string> options;
    ASSERT_TRUE(FNSPLITSHELLWORDS("-d NAME=a/b \"-i\" C:\\my\\inc", options));
    // Option text joins by hand, raw in TEXT and split in ARGV, because SUBCMDADDWORD would treat
    // it as path words. That is why NAME=a/b keeps its slash while C:/inc/x.bas reaches the child
    // as C:\inc\x.bas.
    args.TEXT += " -d NAME=a/b \"-i\" C:\\my\\inc";
    args.ARGV.insert(args.ARGV.end(), options.begin(), options.end());
    ASSERT_TRUE(FNRUNCOMPILERPIPE(standin("argv_echo"), args));
    // Row 0 is the echo of the command, built from TEXT, which still has forward slashes; the
    // child's rows come from ARGV. The two forms differ, so the expectation needs both.
    std::vector<std::string> expected = {"> \"" + standin("argv_echo") + "\" " + args.TEXT};
    for (const std::string& w : words) expected.push_back("[" + FNWINBACKSLASHES(w) + "]");
    for (const char* o : {"[-d]", "[NAME=a/b]", "[-i]", "[C:\\my\\inc]"}) expected.push_back(o);
    EXPECT_EQ(row_texts(), expected);
    // The wait for the compiler has to call the PUMP hook repeatedly, or the GUI would freeze
    // during a long build; a single call would not show that.
    EXPECT_GT(recorder().PUMPS, 1);
}

// The script alternates between the two output streams, and the order of rows must follow the
// order of writes. "one" and "two" are separated by a line end whose CR came on one stream and
// whose LF came on the other, so both streams must feed one line buffer.
TEST_F(WinCompilerPipe, StderrJoinsLinesSplitAcrossWritesAndCp866ShowsAsCyrillic) {
    // "Привет" in code page 866, a CR ending one write and its LF the next, a CR-only line, no final LF.
    ASSERT_TRUE(run_script("out 6f6e650d\nwait 30\nerr 0a74776f0d0a\nout 0d0d0a8fe0a8a2a5e20a\nout " +
                           std::string("d09fd180d0b8d0b2d0b5d1820a") + "\nerr 6c617374\n"));
    std::vector<std::string> rows = row_texts();
    // Six rows are the command echo and five lines. The line holding only CRs adds no row, and
    // "last" gets one although no LF follows it.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()),
              (std::vector<std::string>{"one", "two", CYRILLIC, CYRILLIC, "last"}));
}

// Success means launched and exit code 0: a script ending in 3 gives false even though its output
// arrived normally.
TEST_F(WinCompilerPipe, ExitCodesComeBackAndAMissingProgramFails) {
    EXPECT_TRUE(run_script("out 6f6b0a\nexit 0\n"));
    EXPECT_FALSE(run_script("out 6572726f720a\nexit 3\n"));
    // The two scripted runs left rows behind; the record is emptied so that the count of two below
    // covers the failed launch alone.
    install_recording_hooks();
    TCOMMANDLINE args;
    SUBCMDADDWORD(args, "x.bas");
    std::string missing = fresh_dir() + "/no_such_fbc.exe";
    EXPECT_FALSE(FNRUNCOMPILERPIPE(missing, args));
    ASSERT_EQ(recorder().ROWS.size(), 2u);
    // The second member is the row's kind, 1 for errors. The message quotes the path exactly as it
    // was passed in, with forward slashes.
    EXPECT_EQ(recorder().ROWS[1], std::make_pair("Error: failed to launch compiler (" + missing + ").", 1));
    install_recording_hooks();
    // A command line marked invalid must stop the run even though the program named here exists.
    // The error is reported as a row of kind 1, in the same position as a failed launch.
    args.VALID = false;
    args.ERROR = "\"open: unmatched quote";
    EXPECT_FALSE(FNRUNCOMPILERPIPE(standin("argv_echo"), args));
    ASSERT_EQ(recorder().ROWS.size(), 2u);
    EXPECT_EQ(recorder().ROWS[1].second, 1);
}

// The executable copied into a folder of its own, so the run can delete it.
std::string copy_of_echo(const std::string& dir, const char* name = "prog.exe") {
    std::string exe = dir + "/" + name;
    CopyFileW(FNWINWIDE(standin("argv_echo")).c_str(), FNWINWIDE(exe).c_str(), FALSE);
    return exe;
}

// Children inherit the test's environment, so setting ECHO_OUT here tells argv_echo where to write
// its report. The object must live until the child has started; the destructor deletes the
// variable, so programs started by later cases do not write to an old path.
struct TECHOENV {
    explicit TECHOENV(const std::string& file) { SetEnvironmentVariableW(L"ECHO_OUT", FNWINWIDE(FNWINBACKSLASHES(file)).c_str()); }
    ~TECHOENV() { SetEnvironmentVariableW(L"ECHO_OUT", nullptr); }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string buffer;
    // Passing true flushes the buffer, so a last line without LF is returned too.
    SUBSPLITPIPECHUNKTOLINES(buffer, text, true, [&](const std::string& l) { lines.push_back(l); });
    return lines;
}

// SUBSTARTEXETHREAD is called directly on the test's thread, and it returns only after the program
// has ended and clean-up is done. That is why the report and the deletions can be checked straight
// after it without polling.
TEST(WinRunThread, DirectStartGivesPathAndFolderToTheChildOnly) {
    install_recording_hooks();
    std::string dir = fresh_dir(std::string("_") + CYRILLIC);
    std::string work = fresh_dir();
    std::string out = dir + "/echo.txt";
    TECHOENV env(out);
    std::string exe = copy_of_echo(dir);
    write_file(dir + "/extra.tmp", "x");
    std::string before_dir = FNWINCURRENTDIR(), before_path = FNWINGETENV("PATH");
    // The request is handed over to SUBSTARTEXETHREAD; the test does not touch it after the call.
    auto* r = new TRUNREQUEST;
    r->EXEPATH = exe;
    // Blanks around the arguments and the folder must be dropped, while the slashes in the
    // arguments must survive: they may be the program's own syntax, not paths.
    r->ARGS = "  one \"two words\" C:/keep/slashes  ";
    r->WORKDIR = " " + work + " ";
    r->SEARCHPATH = "C:/lib;D:/bin";
    r->EXTRATEMPFILE = dir + "/extra.tmp";
    r->DELETEEXE = true;
    r->ISGUI = true;
    SUBSTARTEXETHREAD(r);
    std::vector<std::string> lines = lines_of(read_file(out));
    ASSERT_EQ(lines.size(), 5u) << read_file(out);
    EXPECT_EQ(lines[0], "cwd=" + FNWINBACKSLASHES(work));
    // Only the start is compared, because the rest is the inherited PATH of the machine. The
    // search folders must come first, in backslash form, followed by a semicolon.
    EXPECT_EQ(lines[1].rfind("path=C:\\lib;D:\\bin;", 0), 0u) << lines[1];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"[one]", "[two words]", "[C:/keep/slashes]"}));
    // Folder and PATH belong to the whole process. Had the start changed them here instead of in
    // the child, other threads would have seen the change.
    EXPECT_EQ(FNWINCURRENTDIR(), before_dir);
    EXPECT_EQ(FNWINGETENV("PATH"), before_path);
    EXPECT_FALSE(FNWINFILEEXISTS(exe));
    EXPECT_FALSE(FNWINFILEEXISTS(dir + "/extra.tmp"));
}

// With ISGUI left unset the program runs through a batch file. The folder name ends in a percent
// sign, which the interpreter would swallow unless the batch doubles it, so the "cd" row and the
// program row are both put to the test.
TEST(WinRunThread, ConsoleBatchRunsTheProgramAndGoes) {
    install_recording_hooks();
    std::string dir = fresh_dir("_100%");
    std::string out = dir + "/echo.txt";
    TECHOENV env(out);
    std::string exe = copy_of_echo(dir);
    // A batch left from an earlier run is replaced, never appended to.
    write_file(dir + "/make_zunvar1221.cmd", "echo stale> stale.txt\r\n");
    auto* r = new TRUNREQUEST;
    r->EXEPATH = exe;
    // An unquoted & would end the command at "Q" and bare parentheses are operators too, while the
    // | sits inside quotes. No WORKDIR is given, so the child must run in the program's own
    // folder.
    r->ARGS = "Q&A \"x|y z\" 100% (p)";
    r->SEARCHPATH = dir + "/lib";
    SUBSTARTEXETHREAD(r);
    std::vector<std::string> lines = lines_of(read_file(out));
    // The report holds the folder, the PATH and four arguments: six lines in all.
    ASSERT_EQ(lines.size(), 6u) << read_file(out);
    EXPECT_EQ(lines[0], "cwd=" + FNWINBACKSLASHES(dir));
    EXPECT_EQ(lines[1].rfind("path=" + FNWINBACKSLASHES(dir) + "\\lib;", 0), 0u) << lines[1];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"[Q&A]", "[x|y z]", "[100%]", "[(p)]"}));
    EXPECT_FALSE(FNWINFILEEXISTS(dir + "/make_zunvar1221.cmd"));
    EXPECT_FALSE(FNWINFILEEXISTS(dir + "/stale.txt"));
    // DELETEEXE is not set, so only the batch goes and the program stays.
    EXPECT_TRUE(FNWINFILEEXISTS(exe));
    EXPECT_TRUE(recorder().LOGS.empty());
}

TEST(WinRunThread, ABatchTheConsoleCodePageCannotHoldIsLoggedAndNotRun) {
    install_recording_hooks();
    std::string dir = fresh_dir("_\xE6\x97\xA5\xE6\x9C\xAC");  // CJK: in no single-byte OEM code page
    std::string out = dir + "/echo.txt";
    TECHOENV env(out);
    auto* r = new TRUNREQUEST;
    r->EXEPATH = copy_of_echo(dir);
    SUBSTARTEXETHREAD(r);
    // The message may come through the posted queue, which nobody empties unless the test serves
    // it. Once it is there, the missing echo file shows that the program was never started.
    ASSERT_TRUE(serve_until([] { return !recorder().LOGS.empty(); }));
    EXPECT_NE(recorder().LOGS[0].find(dir), std::string::npos);
    EXPECT_FALSE(FNWINFILEEXISTS(out));
    EXPECT_FALSE(FNWINFILEEXISTS(dir + "/make_zunvar1221.cmd"));
}

// A stamp is the file's last write time as one 64-bit number, and 0 stands for "no file". Callers
// can thus compare stamps without a separate existence test.
TEST(WinStamps, ZeroForFoldersAndMissingFilesTheFiletimeForFiles) {
    std::string dir = fresh_dir();
    std::string file = dir + "/" + CYRILLIC + ".bas";
    ASSERT_TRUE(write_file(file, "x"));
    // Setting times needs only the right to write attributes, and OPEN_EXISTING keeps a wrong path
    // from creating a new file.
    HANDLE h = CreateFileW(FNWINWIDE(file).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The low half comes first in FILETIME. High 0x01D9ABCD shifted up by 32 bits and joined with
    // low 0x89ABCDEF gives 0x01D9ABCD89ABCDEF, so swapped halves would show at once.
    FILETIME t{0x89ABCDEFu, 0x01D9ABCDu};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
    EXPECT_EQ(FNGETFILEDISKTIMESTAMP(" " + file + " "), (int64_t)0x01D9ABCD89ABCDEFll);
    EXPECT_EQ(FNGETFILEDISKTIMESTAMP(dir), 0);
    EXPECT_EQ(FNGETFILEDISKTIMESTAMP(dir + "/missing.bas"), 0);
    EXPECT_EQ(FNGETFILEDISKTIMESTAMP("  "), 0);
}

// The id of a running process started from the program file, 0 when none runs.
DWORD pid_of_program(const std::string& path) {
    DWORD found = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e;
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more && !found; more = Process32NextW(snap, &e)) {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
        // Some system processes cannot be opened by an ordinary user; they are passed over, and
        // the loop still moves on to the next entry.
        if (!h) continue;
        wchar_t name[MAX_PATH];
        // The call takes the buffer size in n and returns the length through it, so it is set
        // again for each process. The full path is compared, without regard to case, so a
        // sleeper.exe running from another folder does not match.
        DWORD n = MAX_PATH;
        if (QueryFullProcessImageNameW(h, 0, name, &n) && _wcsicmp(name, FNWINWIDE(FNWINBACKSLASHES(path)).c_str()) == 0)
            found = e.th32ProcessID;
        CloseHandle(h);
    }
    CloseHandle(snap);
    return found;
}

// Last of the run-thread cases: after shut-down no run waits any more.
TEST(WinRunThreadShutdown, RunsStopWaitingAndLeaveTheFilesOfAProgramStillRunning) {
    install_recording_hooks();
    std::string dir = fresh_dir();
    std::string exe = dir + "/sleeper.exe";
    ASSERT_TRUE(CopyFileW(FNWINWIDE(standin("sleeper")).c_str(), FNWINWIDE(exe).c_str(), FALSE));
    auto* r = new TRUNREQUEST;
    r->EXEPATH = exe;
    r->ISGUI = true;
    r->DELETEEXE = true;
    std::atomic<bool> returned{false};
    // The call blocks for as long as the sleeper runs, so it gets a thread of its own; the atomic
    // flag lets the test see from outside whether it has come back.
    std::thread run([&] {
        SUBSTARTEXETHREAD(r);
        returned = true;
    });
    DWORD pid = 0;
    auto start = std::chrono::steady_clock::now();
    while (!(pid = pid_of_program(exe)) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) Sleep(20);
    ASSERT_NE(pid, 0u);
    // This must be checked before the stop, otherwise a call that never waited at all would pass.
    EXPECT_FALSE(returned.load());
    SUBWINSTOPRUNWAITS();
    // The join comes back only if the stop released the wait, because the sleeper itself is still
    // running.
    run.join();
    // DELETEEXE was set, yet the file stays: the run gave up waiting before the program ended, so
    // its clean-up does not apply.
    EXPECT_TRUE(FNWINFILEEXISTS(exe));
    // The program goes on by itself; this test ends it.
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(h, nullptr);
    TerminateProcess(h, 0);
    CloseHandle(h);
}

}  // namespace
