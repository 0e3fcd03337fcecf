// Helpers shared by the project tests: a Build Output store, a Log capture and the stand-ins.
#pragma once
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

struct TBUILDROWVIEW {
    int kind;
    std::string shown;
    std::string linetext;
    std::string message;
    std::string full;
    int line;
};

// Creates G_TIDE.BUILDOUTPUTSTORE (no view); removes it again on destruction.
struct BuildOutputFixture {
    BuildOutputFixture();
    ~BuildOutputFixture();
    std::vector<TBUILDROWVIEW> Rows() const;
    std::string Messages() const;  // all messages joined by "\n"
};

// Makes SUBLOGOUTPUT write to a mirror file (a hidden window and notebook stand in for the Log page).
struct LogCapture {
    LogCapture();
    ~LogCapture();
    std::string Text() const;
    std::string path;
    GtkWidget* window{nullptr};
    GtkWidget* notebook{nullptr};
};

std::string FakePath(const char* name);
// The argument vectors recorded by a stand-in log: one vector per call; "cwd=" lines go to cwds.
std::vector<std::vector<std::string>> ReadFakeCalls(const std::string& log, std::vector<std::string>* cwds = nullptr);
// The descriptors in a stand-in's "ls -l /proc/<pid>/fd" listing, without the shell's own one on its script.
std::vector<int> ListedDescriptors(const std::string& listing, const char* stand_in);

// A temporary folder, a Build Output list and a Log capture, with an empty project model; skipped
// without a display.
struct BuildEnvTest : ::testing::Test {
    std::string dir;
    BuildOutputFixture* out{nullptr};
    LogCapture* logs{nullptr};
    void SetUp() override;
    void TearDown() override;
};
