// What the Windows tests share: hooks that record, a GUI-thread queue the test serves, stand-in paths.
#pragma once
#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/win32_layer.h"
#include "platform/windows/win_portable.h"

struct TRECORDER {
    std::mutex LOCK;
    std::deque<std::function<void()>> POSTED;
    std::vector<std::pair<std::string, int>> ROWS;
    std::vector<std::string> LOGS;
    std::vector<std::string> GDBLINES;
    int PUMPS{0};
};
TRECORDER& recorder();
// Installs recording hooks and empties the record.
void install_recording_hooks();
// Runs what was posted until done() holds or the limit passes; false on the limit.
bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
// A stand-in program beside the test program ("argv_echo" gives its full path with ".exe").
std::string standin(const char* name);
// A fresh folder of its own under the temporary folder, "/" form, whose name holds the given text.
std::string fresh_dir(const std::string& name_part = "");
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);
// The rows' texts in order.
std::vector<std::string> row_texts();
