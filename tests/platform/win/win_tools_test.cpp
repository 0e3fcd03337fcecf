// External tools: captured runs, the stop, detached starts and console command lines.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "win_test_support.h"

namespace {

// The program path is quoted even without blanks, so arguments can simply be appended after it.
std::string q(const std::string& path) { return "\"" + FNWINBACKSLASHES(path) + "\""; }

// Three runs share the sink and the result variable: a tool that reads its input, one that writes
// to both streams and fails, and one that does not exist.
TEST(WinToolRuns, CapturedToolsGetEofOnStdinJoinStderrAndReportExitCodes) {
    std::vector<std::string> lines;
    auto sink = [&](const std::string& l) { lines.push_back(l); };
    TWINTOOLRESULT r = FNWINRUNCAPTUREDTOOL(q(standin("stdin_reader")), "", false, sink);
    EXPECT_FALSE(r.LAUNCHFAILED);
    EXPECT_EQ(r.EXITCODE, 0);
    // The reader sees the end of its input at once. A tool that inherited an open console instead
    // would wait for keys and hang the run.
    EXPECT_EQ(lines, std::vector<std::string>{"eof after 0 bytes"});

    std::string dir = fresh_dir();
    write_file(dir + "/s.txt", "out 6f75740d0a\nerr 6572720a\nout 8fe0a8a2a5e2\nexit 5\n");
    // The script is named without a folder, so finding it also proves that the tool started in
    // dir. Output keeps its raw bytes, CRs included, with both streams in the order written;
    // decoding is a separate step.
    r = FNWINRUNCAPTUREDTOOL(q(standin("scripted")) + " s.txt", dir, true, sink);
    EXPECT_EQ(r.EXITCODE, 5);
    EXPECT_EQ(r.OUTPUT, "out\r\nerr\n\x8f\xe0\xa8\xa2\xa5\xe2");
    EXPECT_EQ(FNWINDECODEOEMOUTPUT("\x8f\xe0\xa8\xa2\xa5\xe2"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    // Text that is valid UTF-8 is not taken for the OEM code page, and its byte order mark is
    // dropped.
    EXPECT_EQ(FNWINDECODEOEMOUTPUT("\xEF\xBB\xBFok \xC3\xA9"), "ok \xC3\xA9");

    r = FNWINRUNCAPTUREDTOOL(q(dir + "/missing_tool.exe"), "", false, sink);
    EXPECT_TRUE(r.LAUNCHFAILED);
    // An exit code of -1 goes with LAUNCHFAILED, which sets this apart from a tool that ran and
    // failed, such as the 5 above.
    EXPECT_EQ(r.EXITCODE, -1);
}

TEST(WinToolRuns, StopEndsTheRunningToolAndLaterStopsEndNothing) {
    SUBWINSTOPCAPTUREDTOOL();  // nothing runs: nothing happens
    // The sink sets this on the worker thread while the test polls it. A line "child 4321" gives
    // 4321, the digits after the six characters of the prefix.
    std::atomic<DWORD> child{0};
    TWINTOOLRESULT result;
    std::thread worker([&] {
        result = FNWINRUNCAPTUREDTOOL(q(standin("sleeper")) + " child", "", false, [&](const std::string& l) {
            if (l.rfind("child ", 0) == 0) child = (DWORD)std::stoul(l.substr(6));
        });
    });
    auto start = std::chrono::steady_clock::now();
    while (child == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) Sleep(10);
    // The stop must not come earlier: before the tool runs it would do nothing, and the join would
    // wait on the sleeper.
    ASSERT_NE(child.load(), 0u);
    SUBWINSTOPCAPTUREDTOOL();
    // The result is written by the worker, so it may be read only after the join. A stopped tool
    // reports exit code 1 and does not count as a failed launch.
    worker.join();
    EXPECT_EQ(result.EXITCODE, 1);
    EXPECT_FALSE(result.LAUNCHFAILED);
    // taskkill of this system may leave the child; it is ended here so nothing outlives the test.
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, child)) {
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    SUBWINSTOPCAPTUREDTOOL();  // after the end: nothing left to stop
}

// ECHO_OUT reaches the child through the inherited environment, so the object has to exist when
// the tool is started; afterwards the variable is deleted again.
struct TECHOENV {
    explicit TECHOENV(const std::string& file) { SetEnvironmentVariableW(L"ECHO_OUT", FNWINWIDE(FNWINBACKSLASHES(file)).c_str()); }
    ~TECHOENV() { SetEnvironmentVariableW(L"ECHO_OUT", nullptr); }
};

// A detached start returns without waiting, so results are polled for up to 20 seconds.
bool appears(const std::string& path) {
    auto start = std::chrono::steady_clock::now();
    while (!FNWINFILEEXISTS(path)) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) return false;
        Sleep(20);
    }
    return true;
}

TEST(WinToolRuns, DetachedToolsStartInTheirFolderAndFailuresAreLogged) {
    install_recording_hooks();
    std::string dir = fresh_dir();
    TECHOENV env(dir + "/echo.txt");
    ASSERT_TRUE(FNWINSTARTDETACHEDTOOL("echo", q(standin("argv_echo")) + " a \"b c\"", dir, false));
    ASSERT_TRUE(appears(dir + "/echo.txt"));
    Sleep(0);
    // The file can exist before its content is complete. Waiting for the last argument makes sure
    // the whole report is there before its first line is checked.
    EXPECT_TRUE(serve_until([&] { return read_file(dir + "/echo.txt").find("[b c]") != std::string::npos; }));
    EXPECT_EQ(read_file(dir + "/echo.txt").find("cwd=" + FNWINBACKSLASHES(dir)), 0u);
    EXPECT_FALSE(FNWINSTARTDETACHEDTOOL("nothere", q(dir + "/nothere.exe"), dir, false));
    // Exactly one entry, naming the tool by its label and not by its path, also shows that the
    // successful start logged nothing.
    EXPECT_EQ(recorder().LOGS, std::vector<std::string>{"Error: failed to launch external tool (nothere)."});
}

TEST(WinToolRuns, AConsoleToolsMacroValueNeverStartsASecondCommand) {
    install_recording_hooks();
    std::string dir = fresh_dir();
    // Were "&" to reach the interpreter bare, it would run "A.bas", which is this batch.
    write_file(dir + "/A.bas.cmd", "@echo injected> injected.txt\r\n");
    std::string line, bad;
    // The second piece is marked as a value, so its & is escaped as ^& and the child must receive
    // Q&A.bas as one word.
    ASSERT_TRUE(FNWINCMDJOINPIECES({{q(standin("argv_echo")) + " ", false}, {"Q&A.bas", true}}, line, bad));
    {
        // The scope ends before the next start, so the second echo has no ECHO_OUT and cannot
        // overwrite the first report.
        TECHOENV env(dir + "/echo.txt");
        ASSERT_TRUE(FNWINSTARTDETACHEDTOOL("echo", line, dir, true));
        ASSERT_TRUE(appears(dir + "/echo.txt"));
        EXPECT_TRUE(serve_until([&] { return read_file(dir + "/echo.txt").find("[Q&A.bas]") != std::string::npos; }));
    }
    // The same value unescaped does start the second command, so its absence above means something.
    ASSERT_TRUE(FNWINSTARTDETACHEDTOOL("echo", q(standin("argv_echo")) + " Q&A.bas", dir, true));
    EXPECT_TRUE(appears(dir + "/injected.txt"));
    EXPECT_TRUE(recorder().LOGS.empty());
}

}  // namespace
