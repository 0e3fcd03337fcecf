// The Windows form of FNSPAWNPROGRAM: a program file started with its words, its folder and its streams.
#include <io.h>

#include <cerrno>

#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"
#include "project/project_builder.h"

using namespace win32_private;

// An inheritable copy of a run-time descriptor's handle, or of the IDE's own standard handle for -1;
// null when there is none (a GUI program has no standard handles).
static HANDLE inheritable_handle(int fd, DWORD standard) {
    HANDLE source = fd >= 0 ? (HANDLE)_get_osfhandle(fd) : GetStdHandle(standard);
    if (!source || source == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

static HANDLE inheritable_null_device() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// The errno that callers report with g_strerror.
static int errno_of(DWORD e) {
    switch (e) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_BAD_EXE_FORMAT: return ENOEXEC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return EINVAL;
    }
}

pid_t FNSPAWNPROGRAM(const std::string& program, const std::vector<std::string>& argv, const TSPAWNOPTIONS& o,
                     int* error) {
    TSTART s;
    s.PROGRAM = program;
    s.COMMANDLINE = FNWINJOINARGV(argv);
    s.WORKDIR = o.WORKDIR ? o.WORKDIR : "";
    s.STDHANDLES = true;
    s.STDIN = o.STDINNULL ? inheritable_null_device() : inheritable_handle(-1, STD_INPUT_HANDLE);
    s.STDOUT = inheritable_handle(o.STDOUTFD, STD_OUTPUT_HANDLE);
    s.STDERR = o.STDERRFD >= 0 && o.STDERRFD == o.STDOUTFD ? s.STDOUT : inheritable_handle(o.STDERRFD, STD_ERROR_HANDLE);
    s.INHERIT = true;
    s.FLAGS = o.NEWGROUP ? CREATE_NEW_PROCESS_GROUP : 0;
    PROCESS_INFORMATION pi;
    DWORD failure = 0;
    bool started = !program.empty() && start_process(s, pi, &failure);
    if (s.STDERR != s.STDOUT) close_handle(s.STDERR);
    close_handle(s.STDOUT);
    close_handle(s.STDIN);
    if (error) *error = started ? 0 : program.empty() ? ENOENT : errno_of(failure);
    if (!started) return -1;
    // Nobody reaps a Windows process: the handles go, the pid names it while it runs.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return o.DETACH ? 0 : (pid_t)pi.dwProcessId;
}
