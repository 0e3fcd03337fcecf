// The GDB transport against an MI stand-in, the break into a debugged program, help, folders, drives.
#include <gtest/gtest.h>

#include "win_test_support.h"

namespace {

// The transport tests start a responder in GDB's place, send it commands and let serve_until run
// until the wanted line has reached the recorder. has_line and trimmed_lines both read that shared
// record, so install_recording_hooks must come before a start. The interrupt test adds a second
// child, debugged by the test itself, to observe a real break. The remaining tests check help
// requests, profile folders and the drive list directly.
bool has_line(const std::string& text) {
    for (const std::string& l : recorder().GDBLINES)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> trimmed_lines() {
    std::vector<std::string> out;
    // Each line is copied, so trimming leaves the record as it was for later checks. Lines that
    // are empty without their line end are dropped.
    for (std::string l : recorder().GDBLINES) {
        while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
        if (!l.empty()) out.push_back(l);
    }
    return out;
}

TEST(WinGdbTransport, LinesArriveWholeInOrderAndNoneFromAStoppedGdb) {
    install_recording_hooks();
    ASSERT_TRUE(FNWINGDBSTART(standin("mi_responder")));
    EXPECT_TRUE(FNWINGDBACTIVE());
    SUBWINGDBSEND("tag A");
    SUBWINGDBSEND("12-gdb-set confirm off");
    SUBWINGDBSEND("flood 300");
    ASSERT_TRUE(serve_until([] { return has_line("flood=\"end\""); }));
    std::vector<std::string> lines = trimmed_lines();
    // The responder sets its tag before it answers, so the reply to "tag A" already carries "A:".
    // It moves leading digits to the front of the reply, which turns "12-gdb-set confirm off" into
    // "12^done" with the rest echoed. The flood's lines were written in halves and must arrive
    // joined.
    std::vector<std::string> expected = {"=thread-group-added,id=\"i1\"", "(gdb) ", "A:^done", "A:12^done,echo=\"-gdb-set confirm off\""};
    for (int i = 1; i <= 300; ++i) expected.push_back("A:~\"line " + std::to_string(i) + "\"");
    expected.push_back("A:^done,flood=\"end\"");
    EXPECT_EQ(lines, expected);

    // A flood under way when GDB is stopped and another started at once.
    SUBWINGDBSEND("flood 20000");
    const size_t first = recorder().GDBLINES.size();
    // At least three more lines must have come in, so the stop below falls while the flood is
    // under way and not before it began.
    ASSERT_TRUE(serve_until([&] { return recorder().GDBLINES.size() > first + 2; }));
    SUBWINGDBSTOP(false);
    EXPECT_FALSE(FNWINGDBACTIVE());
    // From this index on, only the second session may add lines. One still in transit from the
    // first would carry "A:" and fail the loop below.
    size_t before = recorder().GDBLINES.size();
    ASSERT_TRUE(FNWINGDBSTART(standin("mi_responder")));
    SUBWINGDBSEND("tag B");
    SUBWINGDBSEND("flood 3");
    ASSERT_TRUE(serve_until([] { return has_line("B:^done,flood=\"end\""); }));
    for (size_t i = before; i < recorder().GDBLINES.size(); ++i)
        EXPECT_EQ(recorder().GDBLINES[i].find("A:"), std::string::npos) << recorder().GDBLINES[i];
    SUBWINGDBSTOP(false);
}

TEST(WinGdbTransport, AMissingGdbIsAFailedStart) {
    install_recording_hooks();
    EXPECT_FALSE(FNWINGDBSTART(fresh_dir() + "/gdb.exe"));
    EXPECT_FALSE(FNWINGDBACTIVE());
    SUBWINGDBSEND("-exec-run");  // no session: nothing to write to
}

// A sleeper that this test debugs itself, so that a break into it can be seen.
struct TDEBUGGEE {
    PROCESS_INFORMATION PI{};
    bool start() {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring cmd = L"\"" + FNWINWIDE(FNWINBACKSLASHES(standin("sleeper"))) + L"\"";
        if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS | CREATE_NO_WINDOW, nullptr,
                            nullptr, &si, &PI))
            return false;
        // Up to the loader's own breakpoint.
        return wait_breakpoint(20000);
    }
    // Windows delivers debug events only to the thread that started the debugged process, so this
    // must run on the thread that called start. The limit is checked between waits of 100 ms,
    // which lets a call with no event return false.
    bool wait_breakpoint(DWORD limit_ms) {
        ULONGLONG end = GetTickCount64() + limit_ms;
        while (GetTickCount64() < end) {
            DEBUG_EVENT ev;
            if (!WaitForDebugEvent(&ev, 100)) continue;
            DWORD status = DBG_CONTINUE;
            bool hit = false;
            if (ev.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
                hit = ev.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT;
                // Other exceptions are handed back to the program's own handlers. Marking them as
                // handled would change how it runs.
                if (!hit) status = DBG_EXCEPTION_NOT_HANDLED;
            }
            // The file handles in process and library load events belong to the debugger, which
            // has to close them.
            if (ev.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && ev.u.CreateProcessInfo.hFile)
                CloseHandle(ev.u.CreateProcessInfo.hFile);
            if (ev.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
            // Every event received is continued, the breakpoint too, because the program's threads
            // stay stopped until then. A later hit is therefore a new break and not the same one
            // seen twice.
            ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
            if (hit) return true;
        }
        return false;
    }
    ~TDEBUGGEE() {
        if (!PI.hProcess) return;
        // Ended before the detach, since detaching alone would leave the sleeper running for the
        // rest of its minute.
        TerminateProcess(PI.hProcess, 0);
        DebugActiveProcessStop(PI.dwProcessId);
        CloseHandle(PI.hProcess);
        CloseHandle(PI.hThread);
    }
};

TEST(WinGdbTransport, InterruptBreaksIntoTheProgramOnceGdbHasNamedIt) {
    install_recording_hooks();
    TDEBUGGEE sleeper;
    ASSERT_TRUE(sleeper.start());
    ASSERT_TRUE(FNWINGDBSTART(standin("mi_responder")));
    SUBWINGDBINTERRUPT();  // the program's pid is not known yet: nothing happens
    EXPECT_FALSE(sleeper.wait_breakpoint(300));
    // The responder turns this into a thread-group-started line with the pid in quotes. The
    // transport learns the pid from that line, so it has to be served before the second interrupt.
    SUBWINGDBSEND("announce " + std::to_string(sleeper.PI.dwProcessId));
    ASSERT_TRUE(serve_until([] { return FNWINGDBINFERIORPID() != 0; }));
    EXPECT_EQ(FNWINGDBINFERIORPID(), sleeper.PI.dwProcessId);
    SUBWINGDBINTERRUPT();
    EXPECT_TRUE(sleeper.wait_breakpoint(20000));
    SUBWINGDBSTOP(false);
    EXPECT_EQ(FNWINGDBINFERIORPID(), 0u);
}

TEST(WinHtmlHelp, AMissingHtmlHelpControlIsLoggedAtEveryRequest) {
    install_recording_hooks();
    SUBHELPHTMLHELPOPEN("C:\\help\\fb.chm", "Print");
    SUBHELPHTMLHELPOPEN("C:\\help\\fb.chm", "");
    // Two requests must give two equal entries, so a failed load is reported again and not just
    // the first time. This holds only where the control cannot be loaded.
    EXPECT_EQ(recorder().LOGS, std::vector<std::string>(2, "Error: failed to load hhctrl.ocx for CHM help."));
    SUBHELPHTMLHELPSHUTDOWN();
    SUBHELPHTMLHELPSHUTDOWN();
}

TEST(WinFolders, ProfileVariablesAreReadWideAndTheConfigurationFolderIsMade) {
    std::string base = fresh_dir("_\xD0\x9F\xD1\x80\xD0\xBE\xD1\x84\xD0\xB8\xD0\xBB\xD1\x8C");
    std::string saved = FNWINGETENV("USERPROFILE");
    // The value ends in a backslash on purpose. One function below returns the folder with a
    // single closing slash, the other with none.
    SetEnvironmentVariableW(L"USERPROFILE", FNWINWIDE(FNWINBACKSLASHES(base) + "\\").c_str());
    EXPECT_EQ(FNWINUSERHOMEDIR(), base + "/");
    EXPECT_EQ(FNEXPLGETUSERHOMEDIR(), base);
    // Asking for a path also creates its folder. The debugger file comes back with forward slashes
    // and the other two with backslashes, so the comparisons are exact about the separator.
    EXPECT_EQ(FNWINCONFIGFILEPATH(WINCFG_DEBUGGERINI), base + "/Zunvar/debugger.ini");
    EXPECT_TRUE(FNWINDIREXISTS(base + "/Zunvar"));
    EXPECT_EQ(FNWINCONFIGFILEPATH(WINCFG_SYSCACHEFILE, 0), FNWINBACKSLASHES(base + "/Zunvar/cache/sys_symbols_0.cache"));
    EXPECT_TRUE(FNWINDIREXISTS(base + "/Zunvar/cache"));
    EXPECT_EQ(FNWINCONFIGFILEPATH(WINCFG_TOOLSINI), FNWINBACKSLASHES(base + "/Zunvar/tools.ini"));
    // The checks above are EXPECTs, which continue after a failure, so the variable is restored
    // either way. An empty saved value removes it.
    SetEnvironmentVariableW(L"USERPROFILE", saved.empty() ? nullptr : FNWINWIDE(saved).c_str());
}

TEST(WinDrives, TheSystemDrivesAreListedWithTheCurrentOneSelected) {
    uint32_t mask = FNWINLOGICALDRIVES();
    // Bit 0 stands for A, so bit 2 is C.
    ASSERT_TRUE(mask & (1u << 2));  // C:
    int selected = -1;
    std::string cwd = FNWINCURRENTDIR();
    std::vector<std::string> drives = FNWINDRIVELIST(mask, cwd, selected);
    ASSERT_GE(selected, 0);
    ASSERT_LT(selected, (int)drives.size());
    // The selection is an index into the list, not a letter's number. With only C and Z present
    // and the current folder on Z, it must be 1.
    EXPECT_EQ(drives[(size_t)selected][0], (char)toupper((unsigned char)cwd[0]));
}

}  // namespace
