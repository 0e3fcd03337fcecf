// The real program: Options > IDE Preferences... by its mnemonics, Escape, and the stored dialog size.
#include <glib.h>

#include <cstdlib>
#include <thread>

#include "support/test_support.h"

namespace {

// Runs xdotool; true when it exited with 0, its output in out.
bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
    // GLib wants a null-terminated array of mutable char pointers. The entries borrow the storage
    // of args, which outlives the synchronous call.
    std::vector<char*> argv = {const_cast<char*>("xdotool")};
    for (auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    gchar* text = nullptr;
    gint status = -1;
    // The exit status is only filled in once the spawn succeeds, so the && order matters. A
    // non-zero exit also counts as false, which is how a search without a match ends up as "" in
    // DialogWindow.
    bool ok = g_spawn_sync(nullptr, argv.data(), nullptr, (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                           nullptr, &text, nullptr, &status, nullptr) &&
              g_spawn_check_wait_status(status, nullptr);
    if (out) *out = ok && text ? text : "";
    g_free(text);
    return ok;
}

// The visible Preferences window, "" when there is none.
std::string DialogWindow() {
    std::string ids;
    if (!Xdotool({"search", "--onlyvisible", "--name", "^IDE Preferences$"}, &ids)) return "";
    // With several matches, one id per line, the first is taken. Without a newline find gives npos
    // and the whole text is kept.
    return ids.substr(0, ids.find('\n'));
}

// The window's width as X reports it, -1 when it cannot be read.
int WindowWidth(const std::string& window) {
    std::string shell;
    if (!Xdotool({"getwindowgeometry", "--shell", window}, &shell)) return -1;
    size_t at = shell.find("WIDTH=");
    // Skips the 6 characters of "WIDTH="; atoi then stops at the end of that line.
    return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + 6);
}

bool WaitFor(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string IniValue(const std::string& ini, const std::string& key) {
    std::string text = ReadFile(ini);
    // The leading newline ties the key to the start of a line, so a longer key that ends in the
    // same letters is not taken. A key on the very first line is not found.
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    // Steps over the newline, the key and the "=", hence the 2.
    at += key.size() + 2;
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST(PrefsDialogEndToEnd, AltOPOpensItEscapeClosesItAndOnlyAUsableSizeIsStored) {
    REQUIRE_DISPLAY();
    ZvProcess p = ZvStart({});
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready."));
    const std::string ini = p.home + "/.Zunvar/ide.ini";

    ASSERT_TRUE(ZvSendKeys(p, {"alt+o", "p"}));
    ASSERT_TRUE(WaitFor([] { return !DialogWindow().empty(); }));
    ASSERT_TRUE(ZvSendKeys(p, {"Escape"}));
    ASSERT_TRUE(WaitFor([] { return DialogWindow().empty(); }));
    // The default stored width is 0, and the write may come after the window has gone, so this
    // polls for a real value.
    ASSERT_TRUE(WaitFor([&] { return !IniValue(ini, "PrefsDlgWidth").empty() && IniValue(ini, "PrefsDlgWidth") != "0"; }))
        << ReadFile(ini);
    const std::string width = IniValue(ini, "PrefsDlgWidth"), height = IniValue(ini, "PrefsDlgHeight");
    EXPECT_GE(std::stoi(width), 360);
    EXPECT_GE(std::stoi(height), 300);

    ASSERT_TRUE(ZvSendKeys(p, {"alt+o", "p"}));
    ASSERT_TRUE(WaitFor([] { return !DialogWindow().empty(); }));
    const std::string dialog = DialogWindow();
    // 359 is one below the 360 accepted above, while the height stays usable, so the width alone
    // makes this size unfit to store.
    ASSERT_TRUE(Xdotool({"windowsize", dialog, "359", height}));
    // The resize takes effect asynchronously. Escape sent too early would close the dialog at its
    // old size and the check would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return WindowWidth(dialog) == 359; })) << WindowWidth(dialog);
    ASSERT_TRUE(ZvSendKeys(p, {"Escape"}));
    ASSERT_TRUE(WaitFor([] { return DialogWindow().empty(); }));
    ASSERT_TRUE(ZvCloseWindow(p));
    ASSERT_TRUE(ZvWaitExit(p));
    // Compared only after the program has exited, so its closing save is included too.
    EXPECT_EQ(IniValue(ini, "PrefsDlgWidth"), width);
    EXPECT_EQ(IniValue(ini, "PrefsDlgHeight"), height);
    RemoveTree(p.home);
}
