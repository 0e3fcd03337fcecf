// Test entry: each test process gets its environment here, once, before GTK or any thread starts,
// and an X server of its own, so one test's key presses, focus and clipboard never reach another.
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/test_process.h"
#include "support/test_support.h"

static std::string g_root;  // this process's private folder: HOME and the files below
static std::string g_home;

const std::string& TestHome() { return g_home; }

std::string FreshTestHome() {
    RemoveTree(g_home);
    g_mkdir_with_parents(g_home.c_str(), 0700);
    return g_home;
}

std::string FreshEnvFile(const char* var) {
    const char* v = getenv(var);
    std::string path = v ? v : "";
    if (path.empty()) ADD_FAILURE() << var << " is not set";
    else unlink(path.c_str());
    return path;
}

bool TestHasDisplay() {
    static bool ok = [] {
        const char* d = getenv("DISPLAY");
        return d && *d && gtk_init_check(nullptr, nullptr);
    }();
    return ok;
}

// Files that the Log mirror and the stand-ins in tests/fakes write or read, fixed per process.
static const char* const kEnvFiles[][2] = {
    {"ZUNVAR_LOG_MIRROR", "log-mirror.txt"}, {"FAKE_FBC_LOG", "fbc.log"},
    {"FAKE_TERMINAL_LOG", "terminal.log"},   {"ZV_GDB_STUB_SCENARIO", "gdb-stub-scenario.txt"},
    {"ZV_GDB_STUB_LOG", "gdb-stub-received.txt"},
    {"FAKE_CHMVIEW_LOG", "chmview.log"},
};

static bool set_up_process_environment() {
    gchar* dir = g_dir_make_tmp("zunvar-test-XXXXXX", nullptr);
    if (!dir) return false;
    g_root = dir;
    g_free(dir);
    g_home = g_root + "/home";
    g_mkdir(g_home.c_str(), 0700);
    setenv("HOME", g_home.c_str(), 1);
    for (const auto& f : kEnvFiles) setenv(f[0], (g_root + "/" + f[1]).c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);  // GTK's own settings (file chooser) stay in the process
    unsetenv("XAUTHORITY");  // the private server takes no cookie
    std::string display = TestStartXServer(g_root + "/xvfb.log");
    if (display.empty()) {
        fprintf(stderr, "test: no private X server (Xvfb); tests that need a display are skipped\n");
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", display.c_str(), 1);
    }
    return true;
}

int main(int argc, char** argv) {
    // A child started by RunChildFunction or RerunInChild keeps the environment it was given.
    if (argc > 1 && strncmp(argv[1], kChildFunctionFlag, strlen(kChildFunctionFlag)) == 0)
        return TestRunChildFunction(argv[1] + strlen(kChildFunctionFlag));
    bool own = getenv(kChildMarker) == nullptr;
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "--gtest_list_tests", 18) == 0) own = false;
    if (own && !set_up_process_environment()) {
        fprintf(stderr, "test: cannot make a private temporary folder\n");
        return 1;
    }
    if (!own && getenv("HOME")) g_home = getenv("HOME");
    // A child asked for another screen size gets a server of its own (the work area follows it).
    std::string screen_dir;
    const char* screen = own ? nullptr : getenv(kChildScreenVar);
    if (screen && *screen) {
        gchar* dir = g_dir_make_tmp("zunvar-screen-XXXXXX", nullptr);
        screen_dir = dir ? dir : "";
        g_free(dir);
        std::string display = screen_dir.empty() ? "" : TestStartXServer(screen_dir + "/xvfb.log", screen);
        if (display.empty()) {
            fprintf(stderr, "test: no X server of size %s\n", screen);
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (own || !screen_dir.empty()) TestStopXServer();
    if (!screen_dir.empty()) RemoveTree(screen_dir);
    if (own) RemoveTree(g_root);
    return rc;
}
