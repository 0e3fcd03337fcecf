// Programs run to their end from an argument list, their two output streams kept apart or merged (git).
#include <thread>

#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"

using namespace win32_private;

namespace {

// Reads the pipe to its end, every byte kept (file contents may hold zero bytes).
void read_all(HANDLE pipe, std::string& sink) {
    char buf[8192];
    DWORD got = 0;
    while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) sink.append(buf, got);
}

HANDLE inheritable_null_input() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// With merged set, stderr is written into the stdout pipe: one stream, in the order the program wrote it.
TWINARGVRESULT run_argv(const std::vector<std::string>& argv, const std::string& workdir,
                        const std::vector<std::pair<std::string, std::string>>& variables, bool merged) {
    TWINARGVRESULT result;
    result.LAUNCHFAILED = true;
    if (argv.empty() || (!workdir.empty() && !FNWINDIREXISTS(workdir))) return result;
    HANDLE out_rd = nullptr, out_wr = nullptr, err_rd = nullptr, err_wr = nullptr;
    if (!make_pipe(out_rd, out_wr, PARENT_READS)) return result;
    if (!merged && !make_pipe(err_rd, err_wr, PARENT_READS)) {
        close_handle(out_rd);
        close_handle(out_wr);
        return result;
    }
    HANDLE in = inheritable_null_input();
    std::wstring env = environment_with_variables(variables);
    TSTART s;
    s.COMMANDLINE = FNWINJOINARGV(argv);
    s.WORKDIR = workdir;
    s.ENVIRONMENT = &env;
    s.STDHANDLES = true;
    s.STDIN = in;
    s.STDOUT = out_wr;
    s.STDERR = merged ? out_wr : err_wr;
    s.INHERIT = true;
    s.FLAGS = CREATE_NO_WINDOW;
    PROCESS_INFORMATION pi;
    bool started = start_process(s, pi);
    // Only the child holds the writing ends now: the reads end when it (and what it started) closes them.
    close_handle(out_wr);
    close_handle(err_wr);
    close_handle(in);
    if (started) {
        result.LAUNCHFAILED = false;
        // Both pipes are drained at once, or a child filling the one not read would wait forever.
        std::thread err_reader;
        if (!merged) err_reader = std::thread([&] { read_all(err_rd, result.ERRORS); });
        read_all(out_rd, result.OUTPUT);
        if (err_reader.joinable()) err_reader.join();
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) result.EXITCODE = (int64_t)code;
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    close_handle(out_rd);
    close_handle(err_rd);
    return result;
}

}  // namespace

TWINARGVRESULT FNWINRUNARGV(const std::vector<std::string>& argv, const std::string& workdir,
                            const std::vector<std::pair<std::string, std::string>>& variables) {
    return run_argv(argv, workdir, variables, false);
}

TWINARGVRESULT FNWINRUNARGVMERGED(const std::vector<std::string>& argv, const std::string& workdir,
                                  const std::vector<std::pair<std::string, std::string>>& variables) {
    return run_argv(argv, workdir, variables, true);
}
