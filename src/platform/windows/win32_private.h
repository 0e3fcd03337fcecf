// Helpers the Win32 modules share.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/windows/win32_layer.h"

namespace win32_private {
const TWINHOOKS& hooks();
// Runs fn on the GUI thread (through the POST hook); dropped when no hook is installed.
void post(std::function<void()> fn);
void log_later(const std::string& line);

// An anonymous pipe with inheritable handles; the end named by parent_end is made non-inheritable.
enum EPARENTEND { PARENT_READS, PARENT_WRITES };
bool make_pipe(HANDLE& read_end, HANDLE& write_end, EPARENTEND parent_end);
void close_handle(HANDLE& h);

struct TSTART {
    std::string PROGRAM;         // UTF-8 path of the program file; empty: the command line's first word
    std::string COMMANDLINE;     // UTF-8; converted to UTF-16 for CreateProcessW
    std::string WORKDIR;         // empty: the IDE's own
    const std::wstring* ENVIRONMENT{nullptr};  // a UTF-16 block; null: the IDE's
    bool STDHANDLES{false};
    HANDLE STDIN{nullptr}, STDOUT{nullptr}, STDERR{nullptr};
    bool INHERIT{false};
    DWORD FLAGS{0};
};
// CreateProcessW; false with the error code in *error.
bool start_process(const TSTART& s, PROCESS_INFORMATION& pi, DWORD* error = nullptr);
// A hidden console program with stdin from in_rd (may be null) and stdout and stderr into out_wr; the
// child's two ends are closed here whether it started or not.
bool start_piped_process(TSTART& s, HANDLE& in_rd, HANDLE& out_wr, PROCESS_INFORMATION& pi);
// Reads the pipe to its end in chunks of up to 1,024 bytes (each cut at a zero byte). While no bytes wait,
// idle runs (or the thread waits on the process a moment); reading stops early when give_up says so.
void read_pipe_chunks(HANDLE pipe, HANDLE process, const std::function<void()>& idle,
                      const std::function<bool()>& give_up, const std::function<void(const std::string&)>& chunk);
// The IDE's environment with PATH = prefix ";" the IDE's PATH (the variable's name kept as it is).
std::wstring environment_with_path_prefix(const std::string& prefix);
// The IDE's environment with each name set to its value (a name is matched in any case).
std::wstring environment_with_variables(const std::vector<std::pair<std::string, std::string>>& variables);
}  // namespace win32_private
