// The real program: Ctrl+Alt+B on a module, the header saved from its new tab, one Ctrl+Z in the module.
#include <glib.h>

#include <thread>

#include "plugins/point_module.h"
#include "support/test_support.h"

namespace {

const std::string kModule = "#include \"fbgfx.bi\"\n\n" + kPointModule;

bool WaitUntil(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Whether a visible window of that exact title exists.
bool WindowShown(const std::string& title) {
    const char* argv[] = {"xdotool", "search", "--onlyvisible", "--name", nullptr, nullptr};
    std::string pattern = "^" + title + "$";
    argv[4] = pattern.c_str();
    gchar* out = nullptr;
    gint status = -1;
    bool ok = g_spawn_sync(nullptr, (gchar**)argv, nullptr, (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                           nullptr, nullptr, &out, nullptr, &status, nullptr) &&
              g_spawn_check_wait_status(status, nullptr);
    bool found = ok && out && *out;
    g_free(out);
    return found;
}

}  // namespace

TEST(HeaderGeneratorEndToEnd, CtrlAltBSplitsTheModuleAndOneUndoRestoresIt) {
    REQUIRE_DISPLAY();
    std::string work = MakeTempDir("zunvar-work");
    std::string module = work + "/module.bas", header = work + "/module.bi";
    ASSERT_TRUE(WriteFile(module, kModule));
    ZvOptions o;
    o.args = {module};
    o.cwd = work;
    ZvProcess p = ZvStart(o);
    ASSERT_NE(ZvFindWindow(p), 0ul);
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready.")) << ZvLog(p);
    EXPECT_NE(ZvLog(p).find("Loaded plugin: Header Generator (.bi) v1.0.0"), std::string::npos) << ZvLog(p);

    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+alt+b"}));
    ASSERT_TRUE(ZvWaitLog(p, "[HeaderGen] Generated header 'module.bi' (Ctrl+Z in .bas restores extracted definitions)."))
        << ZvLog(p);

    // The new untitled tab holds the header: Save As offers its name in the working folder.
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+s"}));
    ASSERT_TRUE(WaitUntil([] { return WindowShown("Save File As"); }));
    ASSERT_TRUE(ZvSendKeys(p, {"Return"}));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(header); }));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(header).find("#endif") != std::string::npos; }));
    EXPECT_EQ(ReadFile(header), kPointHeader);

    // Back in the module: the include after the last #include, the Type block gone; one undo restores it.
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+Page_Up", "ctrl+s"}));
    const std::string extracted =
        "#include \"fbgfx.bi\"\n#include Once \"module.bi\"\n\n\nPublic Sub Draw (p As Point)\n    Print p.x\nEnd Sub\n";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(module) == extracted; })) << ReadFile(module);
    ASSERT_TRUE(ZvSendKeys(p, {"ctrl+z", "ctrl+s"}));
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(module) == kModule; })) << ReadFile(module);

    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
    RemoveTree(p.home);
    RemoveTree(work);
}
