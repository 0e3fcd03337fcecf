// Process set-up of the test binaries, used by test_main.cpp.
#pragma once
#include <string>

// argv[1] of a child that runs one registered function: "--zv-child-function=<name>".
inline constexpr const char* kChildFunctionFlag = "--zv-child-function=";
// Set in the environment of every child test process: it keeps the environment it was given.
inline constexpr const char* kChildMarker = "ZV_TEST_CHILD";

// Runs the function registered under name and writes its result to standard output.
int TestRunChildFunction(const char* name);

// A child given this variable ("WxHxD") runs on a private X server of that screen size.
inline constexpr const char* kChildScreenVar = "ZV_TEST_SCREEN";

// Starts a private Xvfb while the process has one thread; returns its display (":N"), or "".
std::string TestStartXServer(const std::string& log_path, const char* screen = "1600x1200x24");
void TestStopXServer();
