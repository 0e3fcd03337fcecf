// External tools: the captured run on its worker thread, the stop, the detached start.
#include <mutex>

#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"

using namespace win32_private;

namespace {
// The running captured tool, published by its worker for the stop; guarded by the tool-process lock.
std::mutex g_tool_lock;
HANDLE g_tool_process = nullptr;
DWORD g_tool_pid = 0;
bool g_tool_stopping = false;
}  // namespace

static void publish(HANDLE process, DWORD pid) {
    std::lock_guard<std::mutex> hold(g_tool_lock);
    g_tool_process = process;
    g_tool_pid = pid;
    g_tool_stopping = false;
}

// After a stop, once the tool's own process is gone: children that taskkill could not end may still hold
// the pipe, and are not waited for.
static bool stopped_and_gone(HANDLE process) {
    std::lock_guard<std::mutex> hold(g_tool_lock);
    return g_tool_stopping && WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

static std::string existing_folder(const std::string& dir) { return !dir.empty() && FNWINDIREXISTS(dir) ? dir : ""; }

TWINTOOLRESULT FNWINRUNCAPTUREDTOOL(const std::string& command_line, const std::string& workdir, bool capture,
                                    const std::function<void(const std::string&)>& line) {
    TWINTOOLRESULT result;
    HANDLE out_rd = nullptr, out_wr = nullptr, in_rd = nullptr, in_wr = nullptr;
    if (!make_pipe(out_rd, out_wr, PARENT_READS)) {
        result.LAUNCHFAILED = true;
        return result;
    }
    // The tool reads end of file from the start: the input pipe's writing end is closed at once.
    if (make_pipe(in_rd, in_wr, PARENT_WRITES)) close_handle(in_wr);
    TSTART s;
    s.COMMANDLINE = command_line;
    s.WORKDIR = existing_folder(workdir);
    PROCESS_INFORMATION pi;
    bool started = start_piped_process(s, in_rd, out_wr, pi);
    if (!started) {
        close_handle(out_rd);
        result.LAUNCHFAILED = true;
        return result;
    }
    publish(pi.hProcess, pi.dwProcessId);
    std::string buffer;
    HANDLE process = pi.hProcess;
    read_pipe_chunks(out_rd, process, nullptr, [process] { return stopped_and_gone(process); },
                     [&](const std::string& bytes) {
                         if (capture) result.OUTPUT += bytes;
                         else SUBSPLITPIPECHUNKTOLINES(buffer, bytes, false, line);
                     });
    if (!capture) SUBSPLITPIPECHUNKTOLINES(buffer, "", true, line);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code)) result.EXITCODE = code;
    // The published copy goes first, so the stop never uses a closed handle.
    publish(nullptr, 0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    close_handle(out_rd);
    return result;
}

void SUBWINSTOPCAPTUREDTOOL() {
    HANDLE process = nullptr;
    DWORD pid = 0;
    {
        // A handle of our own keeps the process, and so its id, from being reused until we are done with both.
        std::lock_guard<std::mutex> hold(g_tool_lock);
        if (!g_tool_process || !DuplicateHandle(GetCurrentProcess(), g_tool_process, GetCurrentProcess(), &process, 0,
                                                FALSE, DUPLICATE_SAME_ACCESS))
            return;
        pid = g_tool_pid;
        g_tool_stopping = true;
    }
    TSTART s;
    s.COMMANDLINE = "taskkill /F /T /PID " + std::to_string(pid);
    s.FLAGS = CREATE_NO_WINDOW;
    PROCESS_INFORMATION pi;
    if (start_process(s, pi)) {
        WaitForSingleObject(pi.hProcess, 1500);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    TerminateProcess(process, 1);
    CloseHandle(process);
}

bool FNWINSTARTDETACHEDTOOL(const std::string& command, const std::string& command_line, const std::string& workdir,
                            bool console) {
    TSTART s;
    s.COMMANDLINE = command_line;
    if (console) {
        std::string comspec = FNWINGETENV("COMSPEC");
        if (comspec.empty()) comspec = "cmd.exe";
        s.COMMANDLINE = "\"" + comspec + "\" /K \"" + command_line + "\"";
        s.FLAGS = CREATE_NEW_CONSOLE;
    }
    s.WORKDIR = existing_folder(workdir);
    PROCESS_INFORMATION pi;
    if (!start_process(s, pi)) {
        if (hooks().LOG)
            hooks().LOG(FNWINTEXTFMT1("EXT_LOG_START_ERR", "Error: failed to launch external tool (%1).", command));
        return false;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}
