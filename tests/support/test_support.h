// Shared helpers for the test binaries.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The HOME every test binary runs with (a private temporary folder).
const std::string& TestHome();
// Initialises GTK on first use; false when there is no display.
bool TestHasDisplay();

#define REQUIRE_DISPLAY() \
    do { \
        if (!TestHasDisplay()) GTEST_SKIP() << "no display"; \
    } while (0)

std::string MakeTempDir(const std::string& prefix = "zunvar-t");
void RemoveTree(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path, bool* ok = nullptr);
bool FileExists(const std::string& path);

// Runs the GTK main loop until pred holds or the time runs out.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));
void PumpEvents();

// End-to-end: the real zunvar binary under the test display.
struct ZvProcess {
    int pid = -1;
    std::string home;
    std::string log_mirror;
    int exit_code = -1;
    bool exited = false;
};

struct ZvOptions {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string home;  // empty: a new temporary folder
    std::string cwd;
};

ZvProcess ZvStart(const ZvOptions& options);
// Waits until the Log mirror holds a line containing text.
bool ZvWaitLog(ZvProcess& p, const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
std::string ZvLog(const ZvProcess& p);
// The X window of the process (by _NET_WM_PID), 0 when none yet.
unsigned long ZvFindWindow(const ZvProcess& p, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Sends keys with xdotool to the process's window ("ctrl+n", "Return", ...).
bool ZvSendKeys(ZvProcess& p, const std::vector<std::string>& keys);
bool ZvTypeText(ZvProcess& p, const std::string& text);
// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
bool ZvCloseWindow(ZvProcess& p);
// Waits for exit; kills the process when the time runs out (returns false then).
bool ZvWaitExit(ZvProcess& p, std::chrono::milliseconds limit = std::chrono::seconds(20));
void ZvKill(ZvProcess& p);
// Window geometry as X reports it.
bool ZvWindowGeometry(const ZvProcess& p, int* w, int* h);
std::string ZvWindowTitle(const ZvProcess& p);
