// The real program with the snippets plug-in: F11 and the manager window driven by real key presses.
#include <glib.h>

#include <chrono>
#include <thread>

#include "support/test_support.h"

namespace {

bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<char*> argv = {const_cast<char*>("xdotool")};
    for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    gchar* text = nullptr;
    gint status = -1;
    bool ok = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &text, nullptr,
                           &status, nullptr) &&
              g_spawn_check_wait_status(status, nullptr);
    if (out) *out = text ? text : "";
    g_free(text);
    return ok;
}

// The mapped manager window's id, empty when there is none.
std::string manager_window() {
    std::string out;
    if (!xdotool({"search", "--onlyvisible", "--name", "^Snippets Manager$"}, &out)) return "";
    return out.substr(0, out.find('\n'));
}

bool wait_for(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

TEST(ClipsEndToEnd, F11TogglesTheManagerAndARowInsertsAtTheCursor) {
    REQUIRE_DISPLAY();
    std::string home = MakeTempDir("zunvar-home");
    std::string work = MakeTempDir("zunvar-work");
    std::string src = work + "/a.bas";
    ASSERT_TRUE(WriteFile(src, "Sub main\n    \nEnd Sub\n"));
    std::string cfg = home + "/.Zunvar/plugins_config/org.zunvar.tools.snippets";
    g_mkdir_with_parents(cfg.c_str(), 0755);
    const std::string ini =
        "; Zunvar Snippets Manager Database\n[Meta]\nCount=2\n"
        "\n[Snippet_0]\nCategory=Output\nTitle=Print\nCode=Print \"$SELECTION$\"\n"
        "\n[Snippet_1]\nCategory=Loops\nTitle=Counted loop\nCode=For i = 1 To 10\\n\\t$CURSOR$\\nNext\n";
    ASSERT_TRUE(WriteFile(cfg + "/snippets.ini", ini));
    ZvOptions o;
    o.home = home;
    o.args = {src};
    ZvProcess p = ZvStart(o);
    const std::string main_id = std::to_string(ZvFindWindow(p));
    ASSERT_NE(main_id, "0");
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready.")) << ZvLog(p);
    EXPECT_NE(ZvLog(p).find("Loaded plugin: Snippets Manager v1.0.0"), std::string::npos) << ZvLog(p);

    ASSERT_TRUE(ZvSendKeys(p, {"Down", "End", "F11"}));
    ASSERT_TRUE(wait_for([] { return !manager_window().empty(); }));
    std::string mgr = manager_window();
    // The keys go where the window put the focus, the search field: Tab from there reaches the list,
    // Down picks the second row and Enter inserts it.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", mgr}));
    ASSERT_TRUE(xdotool({"key", "--delay", "30", "Tab", "Down", "Return"}));
    // The insertion hands the keyboard to the main window: the next keys are typed without moving it.
    std::string focus;
    EXPECT_TRUE(wait_for([&] {
        return xdotool({"getwindowfocus"}, &focus) && focus.substr(0, focus.find('\n')) == main_id;
    })) << focus << " main " << main_id << " manager " << mgr;
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "x = 1"}));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+s"}));
    const std::string want = "Sub main\n    For i = 1 To 10\n    \tx = 1\n    Next\nEnd Sub\n";
    EXPECT_TRUE(wait_for([&] { return ReadFile(src) == want; })) << ReadFile(src);

    // F11 in the main window hides the shown manager and shows it again; F11 inside it hides it too.
    ASSERT_TRUE(ZvSendKeys(p, {"F11"}));
    EXPECT_TRUE(wait_for([] { return manager_window().empty(); }));
    ASSERT_TRUE(ZvSendKeys(p, {"F11"}));
    ASSERT_TRUE(wait_for([] { return !manager_window().empty(); }));
    mgr = manager_window();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", mgr}));
    ASSERT_TRUE(xdotool({"key", "F11"}));
    EXPECT_TRUE(wait_for([] { return manager_window().empty(); }));
    EXPECT_EQ(ReadFile(cfg + "/snippets.ini"), ini);

    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    RemoveTree(home);
    RemoveTree(work);
}
