// Shared helpers for the test binaries.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;

// Each test process runs with an environment set once in main, before GTK or any thread starts
// (setenv races every getenv): tests never change it. What differs per test goes through files.

// The HOME every test process runs with (a private temporary folder).
const std::string& TestHome();
// Empties TestHome() for a test that needs a fresh configuration folder; returns its path.
std::string FreshTestHome();
// The file that the environment variable var names for the whole process, removed so that the
// test starts without one: ZUNVAR_LOG_MIRROR, FAKE_FBC_LOG, FAKE_TERMINAL_LOG,
// ZV_GDB_STUB_SCENARIO, ZV_GDB_STUB_LOG, FAKE_CHMVIEW_LOG.
std::string FreshEnvFile(const char* var);
// Initialises GTK on first use, on the process's own X server; false when there is none.
bool TestHasDisplay();
// The pid of that X server, a child of this process (-1 when none): not one the test started.
int TestXServerPid();

// Environment changes for a child process (name, value).
using TestEnv = std::vector<std::pair<std::string, std::string>>;
// For code that reads the environment itself (HOME, GDK_SCALE): a function run in a new process
// of this test binary, started with this process's environment plus env.
struct TestChildFunction {
    TestChildFunction(const char* name, std::string (*fn)());
};
#define TEST_CHILD_FUNCTION(name) \
    static std::string name(); \
    static TestChildFunction name##_registration(#name, name); \
    static std::string name()
// What the registered function returned in the child; a failure is recorded when the child failed.
std::string RunChildFunction(const char* name, const TestEnv& env);
// Runs the current test again in a new process with env added. Returns true in the parent once
// that run has ended (a failure there is a failure here) and false in the child, which goes on.
bool RerunInChild(const TestEnv& env);

#define REQUIRE_DISPLAY() \
    do { \
        if (!TestHasDisplay()) GTEST_SKIP() << "no display"; \
    } while (0)

// bytes as lower-case hexadecimal digits, two a byte (the GDB stand-in's "send" form).
std::string TestHexBytes(const std::string& bytes);

std::string MakeTempDir(const std::string& prefix = "zunvar-t");
void RemoveTree(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path, bool* ok = nullptr);
bool FileExists(const std::string& path);

// Runs the GTK main loop until pred holds or the time runs out.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));
void PumpEvents();

// The shown dialog titled title, or null.
typedef struct _GtkWidget GtkWidget;
GtkWidget* FindShownDialog(const std::string& title);
// The texts of one column of a list model, top to bottom.
typedef struct _GtkTreeModel GtkTreeModel;
std::vector<std::string> ColumnTexts(GtkTreeModel* model, int column);

// A physical key press or release (an X keysym) through XTEST on the test process's X server.
bool TestFakeKeysym(unsigned long keysym, bool press);

// Real pointer events through XTEST, in screen coordinates.
bool TestFakePointerMove(int x, int y);
bool TestFakeButton(unsigned int button, bool press);
// The screen point of (x, y) in widget's coordinates; false when it is not on screen.
bool TestWidgetScreenPoint(GtkWidget* widget, int x, int y, int* root_x, int* root_y);
// A press and release at (x, y) of widget, with the events handled before it returns.
bool TestClickWidget(GtkWidget* widget, int x, int y, unsigned int button = 1);
// Button 1 pressed at a point of one widget, moved in steps, released at a point of another.
bool TestDragWidget(GtkWidget* from, int fx, int fy, GtkWidget* to, int tx, int ty);

// A right click at (x, y) of widget, delivered to the window under that point as the X server
// would deliver it; returns the menu it popped up, or null.
GtkWidget* TestPopUpMenuAt(GtkWidget* widget, int x, int y);
// The item of menu or its submenus labelled label (mnemonics and a trailing key binding ignored).
GtkWidget* TestFindMenuItem(GtkWidget* menu, const std::string& label);
// The labels of menu's items in order, "-" for a separator.
std::vector<std::string> TestMenuLabels(GtkWidget* menu);
// Chooses item as a click does: the menu's "deactivate" first, then the item's "activate";
// false for an insensitive item, which a click cannot choose.
bool TestActivateMenuItem(GtkWidget* menu, GtkWidget* item);
// Right click at (x, y) of widget and choose label from the menu that pops up.
bool TestChooseFromMenu(GtkWidget* widget, int x, int y, const std::string& label);

// End-to-end: the real zunvar binary on the test process's display.
struct ZvProcess {
    int pid = -1;
    std::string home;
    std::string log_mirror;
    int exit_code = -1;
    bool exited = false;
};

struct ZvOptions {
    std::vector<std::string> args;
    TestEnv env;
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
