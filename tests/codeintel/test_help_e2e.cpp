#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <sys/stat.h>

#include "help_fixture.h"
#include "support/test_support.h"

namespace {

// The stand-in viewer where the built program looks for it, for this test only.
struct InstalledViewer {
    std::string dir = std::string(ZUNVAR_BUILD_DIR) + "/tools";
    // Must stay declared after dir, which it uses: members are initialised in declaration order.
    std::string path = dir + "/chmviewer/CHMVIEW";
    InstalledViewer() {
        g_mkdir_with_parents((dir + "/chmviewer").c_str(), 0755);
        WriteFile(path, ReadFile(std::string(ZUNVAR_FAKES_DIR) + "/chmview"));
        chmod(path.c_str(), 0755);
    }
    // Removes the whole tools directory, not just the viewer in it.
    ~InstalledViewer() { RemoveTree(dir); }
};

}  // namespace

TEST(HelpEndToEnd, F1FindsTheFileWhoseIndexHoldsTheWord) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir("zunvar-help-e2e");
    std::string a = BuildChm(dir, "a", {"Alpha"});
    std::string b = BuildChm(dir, "b", {"Print"});
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_TRUE(WriteFile(dir + "/x.bas", "Print 1\nZzz\n"));
    std::string home = MakeTempDir("zunvar-help-home");
    g_mkdir_with_parents((home + "/.Zunvar").c_str(), 0755);
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/ide.ini",
                          "[Help]\nFile0=" + dir + "/gone.chm\nFile1=" + a + "\nFile2=" + b + "\n"));
    InstalledViewer viewer;
    std::string record = dir + "/chmview.log";
    ZvOptions opt;
    opt.home = home;
    opt.args = {dir + "/x.bas"};
    opt.env = {{"FAKE_CHMVIEW_LOG", record}};
    ZvProcess p = ZvStart(opt);
    ASSERT_TRUE(ZvWaitLog(p, "Opened file: " + dir + "/x.bas"));
    ASSERT_NE(ZvFindWindow(p), 0ul);
    // The caret is at the start of Print. File0 does not exist and a lacks the word, so b is
    // opened; there is no -e because ide.ini sets no encoding.
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+Home", "F1"}));
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(record).find("end\n") != std::string::npos; }, std::chrono::seconds(20)));
    EXPECT_EQ(ReadFile(record), "call\narg=-k\narg=Print\narg=" + b + "\nend\n");
    // No index holds Zzz, so the lookup falls back to the first configured file, which is missing.
    ASSERT_TRUE(ZvSendKeys(p, {"Down", "F1"}));
    EXPECT_TRUE(ZvWaitLog(p, "Help file not found: " + dir + "/gone.chm"));
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    RemoveTree(home);
    RemoveTree(dir);
}

namespace {

// Viewable override-redirect windows on the display: popups such as Scintilla's call tip.
int PopupCount() {
    // Looks at the direct children of the root window over a connection of its own. -1 tells a
    // display that cannot be opened from a count of zero.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && a.override_redirect) ++count;
        }
        XFree(kids);
    }
    XCloseDisplay(d);
    return count;
}

}  // namespace

TEST(CallTipEndToEnd, TypedCallShowsTheTipAndF6TheTypeTip) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir("zunvar-tip-e2e");
    ASSERT_TRUE(WriteFile(dir + "/t.bas", "Sub Foo(a As Integer, b As String)\nEnd Sub\n\n"));
    // No completion list: the only popup that can appear is the tip.
    std::string home = MakeTempDir("zunvar-tip-home");
    g_mkdir_with_parents((home + "/.Zunvar").c_str(), 0755);
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/ide.ini", "[Editor]\nEnableAutoComplete=0\nEnableCallTips=1\n"));
    ZvOptions opt;
    opt.home = home;
    opt.args = {dir + "/t.bas"};
    ZvProcess p = ZvStart(opt);
    ASSERT_TRUE(ZvWaitLog(p, "Opened file: " + dir + "/t.bas"));
    ASSERT_NE(ZvFindWindow(p), 0ul);
    // Other popups may already be on the display, so the later checks compare with this count.
    int base = PopupCount();
    ASSERT_GE(base, 0);
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+End"}));
    ASSERT_TRUE(ZvTypeText(p, "Foo("));
    EXPECT_TRUE(PumpUntil([&] { return PopupCount() > base; }, std::chrono::seconds(10))) << "no tip window";
    // The closing parenthesis completes the call, which has to take the tip away.
    ASSERT_TRUE(ZvTypeText(p, "1, \"x\")"));
    EXPECT_TRUE(PumpUntil([&] { return PopupCount() == base; }, std::chrono::seconds(10))) << "the tip stayed";

    // Five steps right from the start of the text put the caret at column 5, inside Foo.
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+Home", "Right", "Right", "Right", "Right", "Right", "F6"}));
    EXPECT_TRUE(PumpUntil([&] { return PopupCount() > base; }, std::chrono::seconds(10))) << "no type tip";
    ASSERT_TRUE(ZvSendKeys(p, {"Right"}));
    EXPECT_TRUE(PumpUntil([&] { return PopupCount() == base; }, std::chrono::seconds(10))) << "the type tip stayed";
    ZvKill(p);
    RemoveTree(p.home);
    RemoveTree(dir);
}
