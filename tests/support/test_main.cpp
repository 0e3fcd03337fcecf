// Test entry: a private HOME, and GTK once per binary when a display exists.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

#include "support/test_support.h"

static std::string g_home;

const std::string& TestHome() { return g_home; }

bool TestHasDisplay() {
    static bool ok = [] {
        const char* d = getenv("DISPLAY");
        return d && *d && gtk_init_check(nullptr, nullptr);
    }();
    return ok;
}

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    if (!listing) {
        gchar* dir = g_dir_make_tmp("zunvar-test-home-XXXXXX", nullptr);
        g_home = dir ? dir : "/tmp";
        g_free(dir);
        setenv("HOME", g_home.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!listing && g_home.rfind("/tmp/zunvar-test-home-", 0) == 0) RemoveTree(g_home);
    return rc;
}
