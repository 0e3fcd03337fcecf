/*
 * Checks the plug-in host against its binary interface and against probe libraries copied into a
 * fresh home folder. The interface tests need neither widgets nor libraries: they pin record
 * offsets, filled function slots and the string copy rule. The loader tests put files in the
 * plug-in folder, start the host, then compare its global table, the mirrored log and counters
 * read straight out of the loaded probe. The last test starts the real program as a separate
 * process, so there the probe reports through a file instead.
 */
#include <dlfcn.h>
#include <unistd.h>

#include "plugins/host/plugin_manager.h"
#include "shell/zunvar.h"
#include "plugins/plugin_fixture.h"
#include "support/test_support.h"

namespace {

std::string probe(const std::string& name) { return std::string(PROBE_DIR) + "/" + name + ".so"; }

// A failed read short-circuits the write, so an unreadable source yields false and leaves no empty
// library behind at the target.
bool copy_file(const std::string& from, const std::string& to) {
    bool ok = false;
    std::string bytes = ReadFile(from, &ok);
    return ok && WriteFile(to, bytes);
}

template <typename T>
T* probe_symbol(const std::string& path, const char* name) {
    // RTLD_NOLOAD gives a handle just when the library is already in this process, so looking up a
    // counter can't load a plug-in by itself and upset what the test measures.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    T* sym = (T*)dlsym(h, name);
    // This drops the reference taken by the dlopen above. The symbol stays usable afterwards
    // because the host still holds its own reference.
    dlclose(h);
    return sym;
}

// The host never unloads a library, so a probe at the same path keeps its counts from an earlier
// test of this process: tests compare against the count before they start (0 when not loaded).
int32_t probe_count(const std::string& path, const char* name) {
    const int32_t* count = probe_symbol<int32_t>(path, name);
    return count ? *count : 0;
}

// A private HOME with a user plug-in folder, and the widgets the Log needs.
class PluginLoader : public ::testing::Test {
protected:
    std::string home, plugdir, mirror;
    GtkWidget* window = nullptr;

    void SetUp() override {
        REQUIRE_DISPLAY();
        home = FreshTestHome();
        plugdir = home + "/.Zunvar/plugins";
        g_mkdir_with_parents(plugdir.c_str(), 0755);
        mirror = FreshEnvFile("ZUNVAR_LOG_MIRROR");
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        G_TIDE.MAINWINDOW = window;
        G_TIDE.BOTTOMNOTEBOOK = gtk_notebook_new();
        gtk_container_add(GTK_CONTAINER(window), G_TIDE.BOTTOMNOTEBOOK);
        G_TIDE.LOGVIEW = gtk_text_view_new();
        gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), G_TIDE.LOGVIEW, nullptr);
    }

    void TearDown() override {
        // A null window means SetUp ended before building anything, so there are no widgets or
        // plug-ins to take down.
        if (!window) return;
        // Plug-ins shut down first, while the log view and notebook they may still use exist. The
        // globals are cleared before the window is destroyed, which takes its child widgets with
        // it, so no global is left pointing at a dead widget.
        ShutdownKeepingStdout();
        G_TIDE.MAINWINDOW = nullptr;
        G_TIDE.BOTTOMNOTEBOOK = nullptr;
        G_TIDE.LOGVIEW = nullptr;
        gtk_widget_destroy(window);
    }

    void ShutdownKeepingStdout() { ShutdownPluginsKeepingStdout(); }

    std::string Log() { return ReadFile(mirror); }
};

}  // namespace

TEST(PluginInterface, RecordLayout) {
    // The offsets fix the size of each text field: ID spans 12 to 76, so 64 bytes, and DESCRIPTION
    // spans 364 to 876, so 512. Plug-ins are separate binaries built against this layout, so
    // moving a field breaks them.
    EXPECT_EQ(sizeof(TPLUGININFO), 876u);
    struct { size_t got, want; } info[] = {
        {offsetof(TPLUGININFO, CBSIZE), 0}, {offsetof(TPLUGININFO, APIVERSION), 4},
        {offsetof(TPLUGININFO, FLAGS), 8}, {offsetof(TPLUGININFO, ID), 12},
        {offsetof(TPLUGININFO, NAME), 76}, {offsetof(TPLUGININFO, VERSION), 204},
        {offsetof(TPLUGININFO, AUTHOR), 236}, {offsetof(TPLUGININFO, DESCRIPTION), 364},
    };
    for (auto& c : info) EXPECT_EQ(c.got, c.want);
    // The size is a 16-byte header plus 61 pointers of 8 bytes: 16 + 488 = 504. Slot 1 sits at
    // offset 16 and slot 61 at 496.
    EXPECT_EQ(sizeof(TPLUGINHOSTAPI), 504u);
    struct { size_t got, want; } host[] = {
        {offsetof(TPLUGINHOSTAPI, PLUGINHANDLE), 8},    {offsetof(TPLUGINHOSTAPI, SENDSCINTILLA), 16},
        {offsetof(TPLUGINHOSTAPI, GETMAINWINDOW), 200},  {offsetof(TPLUGINHOSTAPI, ADDMENUITEM), 232},
        {offsetof(TPLUGINHOSTAPI, LOGMESSAGE), 272},     {offsetof(TPLUGINHOSTAPI, ISPROJECTLOADED), 320},
        {offsetof(TPLUGINHOSTAPI, REGISTEREVENTHOOK), 448}, {offsetof(TPLUGINHOSTAPI, GETPLUGINCONFIGDIR), 480},
        {offsetof(TPLUGINHOSTAPI, ENDEXTERNALCHANGEMUTE), 496},
    };
    for (auto& c : host) EXPECT_EQ(c.got, c.want);
}

TEST(PluginInterface, FilledTableHasEverySlot) {
    TPLUGINHOSTAPI api;
    SUBPLUGINSFILLHOSTAPI(&api, 3);
    EXPECT_EQ(api.CBSIZE, 504);
    EXPECT_EQ(api.APIVERSION, 1);
    EXPECT_EQ(api.PLUGINHANDLE, 3);
    // Past the header the table holds nothing but function pointers, so it can be walked as an
    // array; k = 60 reads offset 496, the last slot.
    void* const* slots = reinterpret_cast<void* const*>(reinterpret_cast<const char*>(&api) + 16);
    for (int k = 0; k < 61; ++k) EXPECT_NE(slots[k], nullptr) << "slot " << k + 1;
}

// The return value is the full length of the source, not the number of characters copied. With
// "abcdefgh" and 8 bytes the buffer gets seven characters and a terminator while the call returns
// 8, so a result not below the buffer size tells the caller that text was cut.
TEST(PluginInterface, CopyOutRule) {
    char buf[8];
    struct Case {
        const char* text;
        int32_t len;
        const char* want;
    } cases[] = {{"abcdefg", 8, "abcdefg"}, {"abcdefgh", 8, "abcdefg"}, {"", 8, ""}};
    for (auto& c : cases) {
        // Filling with 'x' makes a missing terminator show up, even for the empty string.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(FNPLUGINCOPYSTRTOBUF(c.text, buf, c.len), (int32_t)strlen(c.text));
        EXPECT_STREQ(buf, c.want);
    }
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(FNPLUGINCOPYSTRTOBUF("hello", nullptr, 100), 5);
    EXPECT_EQ(FNPLUGINCOPYSTRTOBUF("hello", buf, 0), 5);
    EXPECT_EQ(buf[0], 'x');
}

TEST_F(PluginLoader, LoadsActivatesAndShutsDownOnce) {
    std::string lib = plugdir + "/probe_plugin.so";
    ASSERT_TRUE(copy_file(probe("probe_plugin"), lib));
    // The counts must be read before the host starts, since loading and events change them.
    const int32_t shutdowns_before = probe_count(lib, "probe_shutdown_count");
    const int32_t events_before = probe_count(lib, "probe_event_count");
    SUBPLUGINSSYSTEMINIT();
    ASSERT_EQ(G_IPLUGINCOUNT, 1);
    const TPLUGINENTRY& e = G_APLUGINS[0];
    EXPECT_EQ(e.ID, "org.zunvar.tests.probe");
    EXPECT_EQ(e.NAME, "Probe");
    EXPECT_EQ(e.VERSION, "1.0");
    EXPECT_TRUE(e.ENABLED);
    EXPECT_TRUE(e.ACTIVE);
    EXPECT_NE(Log().find("[Probe] Hello\nLoaded plugin: Probe v1.0\n"), std::string::npos) << Log();

    auto* cbsize = probe_symbol<int32_t>(lib, "probe_host_cbsize");
    // The handle a plug-in receives counts from 1, so handle 1 belongs to G_APLUGINS[0].
    auto* handle = probe_symbol<intptr_t>(lib, "probe_host_handle");
    auto* shutdowns = probe_symbol<int32_t>(lib, "probe_shutdown_count");
    auto* events = probe_symbol<int32_t>(lib, "probe_event_count");
    ASSERT_TRUE(cbsize && handle && shutdowns && events);
    EXPECT_EQ(*cbsize, 504);
    EXPECT_EQ(*handle, 1);

    SUBPLUGINSNOTIFYFILEEVENT(PLUGIN_EVENT_FILE_SAVED, "/w/a.bas", 0);
    SUBPLUGINSNOTIFYFILEEVENT(PLUGIN_EVENT_FILE_OPENED, "/w/a.bas", 0);
    // Two events are sent but the count may rise by one, so the probe must not be called for the
    // kind it didn't hook.
    EXPECT_EQ(*events, events_before + 1);

    ShutdownKeepingStdout();
    EXPECT_EQ(*shutdowns, shutdowns_before + 1);
    // A repeated shutdown must find nothing left to call. The counter pointers are still readable
    // here because the library stays loaded.
    ShutdownKeepingStdout();
    EXPECT_EQ(*shutdowns, shutdowns_before + 1);
    EXPECT_EQ(G_IPLUGINCOUNT, 0);
}

TEST_F(PluginLoader, BadLibrariesAreSkippedWithTheirLogLines) {
    ASSERT_TRUE(copy_file(probe("probe_v2"), plugdir + "/probe_v2.so"));
    ASSERT_TRUE(copy_file(probe("probe_noinit"), plugdir + "/probe_noinit.so"));
    ASSERT_TRUE(copy_file(probe("probe_initfails"), plugdir + "/probe_initfails.so"));
    ASSERT_TRUE(WriteFile(plugdir + "/notalib.so", "this is not a shared library\n"));
    ASSERT_TRUE(WriteFile(plugdir + "/empty.so", ""));
    ASSERT_TRUE(WriteFile(plugdir + "/readme.txt", "ignored"));
    SUBPLUGINSSYSTEMINIT();
    std::string log = Log();
    EXPECT_NE(log.find("Plugin 'probe_v2.so' API version mismatch (got 2)."), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to load plugin library: " + plugdir + "/notalib.so"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to load plugin library: " + plugdir + "/empty.so"), std::string::npos) << log;
    EXPECT_NE(log.find("Plugin initialization failed: Probe"), std::string::npos) << log;
    // A library without the init entry is passed over silently, unlike the other rejects.
    EXPECT_EQ(log.find("noinit"), std::string::npos) << log;
    // Only the one whose Init failed stays loaded, inactive.
    ASSERT_EQ(G_IPLUGINCOUNT, 1);
    EXPECT_EQ(G_APLUGINS[0].ID, "org.zunvar.tests.initfails");
    EXPECT_FALSE(G_APLUGINS[0].ACTIVE);
}

TEST_F(PluginLoader, DisabledInIniIsFoundButNotInitialised) {
    std::string lib = plugdir + "/probe_plugin.so";
    ASSERT_TRUE(copy_file(probe("probe_plugin"), lib));
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/plugins.ini",
                          "org.zunvar.tests.probe=0\n[PLUGINS]\n ORG.Zunvar.Tests.Probe = No \n"));
    const int32_t inits_before = probe_count(lib, "probe_init_count");
    SUBPLUGINSSYSTEMINIT();
    ASSERT_EQ(G_IPLUGINCOUNT, 1);
    EXPECT_FALSE(G_APLUGINS[0].ENABLED);
    EXPECT_FALSE(G_APLUGINS[0].ACTIVE);
    // A disabled plug-in's library is still loaded, or this lookup would give null; just its init
    // call is held back.
    auto* inits = probe_symbol<int32_t>(lib, "probe_init_count");
    ASSERT_TRUE(inits);
    EXPECT_EQ(*inits, inits_before);
    EXPECT_EQ(Log().find("Loaded plugin"), std::string::npos);

    // Enabling from the manager activates it and writes plugins.ini whole.
    EXPECT_TRUE(FNPLUGINSSETENABLED(0, true));
    EXPECT_EQ(*inits, inits_before + 1);
    // The ID is written back in the plug-in's own spelling, and the loose line and odd spacing of
    // the old file are gone.
    EXPECT_EQ(ReadFile(home + "/.Zunvar/plugins.ini"),
              "; Zunvar Plugins Configuration\n[Plugins]\norg.zunvar.tests.probe=1\n");
    EXPECT_NE(Log().find("Plugin enabled: Probe"), std::string::npos);
    EXPECT_TRUE(FNPLUGINSSETENABLED(0, false));
    EXPECT_NE(Log().find("Plugin disabled: Probe"), std::string::npos);
    EXPECT_EQ(ReadFile(home + "/.Zunvar/plugins.ini"),
              "; Zunvar Plugins Configuration\n[Plugins]\norg.zunvar.tests.probe=0\n");
}

TEST_F(PluginLoader, EmptyIdFallsBackToFileNameAndLanguageFilesApply) {
    ASSERT_TRUE(copy_file(probe("probe_noid"), plugdir + "/Probe_NoId.so"));
    // The folder is named after the fallback ID, the file name in lower case. It can sit beside
    // Probe_NoId.so because the names differ in case, and the count of 1 below shows that a folder
    // ending in .so isn't taken for a library.
    std::string langdir = plugdir + "/probe_noid.so/lang";
    g_mkdir_with_parents(langdir.c_str(), 0755);
    // PLUGIN_NAME counts although it precedes any section, the key under [other] is ignored, and
    // greeting matches whatever its case. In the value \t becomes a tab, a doubled backslash
    // becomes one, and the unknown \x stays as written.
    ASSERT_TRUE(WriteFile(langdir + "/en.lng",
                          "PLUGIN_NAME=Sonde\n[other]\nGREETING=hidden\n[Strings]\n greeting = \\tHi\\\\there\\x\n"));
    SUBPLUGINSSYSTEMINIT();
    ASSERT_EQ(G_IPLUGINCOUNT, 1);
    EXPECT_EQ(G_APLUGINS[0].ID, "probe_noid.so");
    EXPECT_EQ(G_APLUGINS[0].NAME, "Sonde");
    EXPECT_NE(Log().find("[Probe]  \tHi\\there\\x\n"), std::string::npos) << Log();
    char dir[512];
    int32_t n = G_APLUGINS[0].HOSTAPI.GETPLUGINCONFIGDIR(1, dir, sizeof dir);
    EXPECT_EQ(std::string(dir), home + "/.Zunvar/plugins_config/probe_noid.so");
    EXPECT_EQ(n, (int32_t)strlen(dir));
    EXPECT_TRUE(g_file_test(dir, G_FILE_TEST_IS_DIR));
}

TEST_F(PluginLoader, UserFolderHidesProgramFolderDuplicate) {
    std::string other = home + "/other";
    g_mkdir_with_parents(other.c_str(), 0755);
    ASSERT_TRUE(copy_file(probe("probe_plugin"), plugdir + "/a.so"));
    ASSERT_TRUE(copy_file(probe("probe_plugin"), other + "/b.so"));
    SUBPLUGINSSYSTEMINIT();
    // Both copies carry the same ID under different file names, so the second scan must drop b.so
    // by ID and keep the entry found first.
    SUBPLUGINSSCANDIRECTORY(other);
    ASSERT_EQ(G_IPLUGINCOUNT, 1);
    EXPECT_EQ(G_APLUGINS[0].LIBRARYPATH, plugdir + "/a.so");
}

TEST(PluginEndToEnd, ProbeLoadsAndShutsDownOnceAtExit) {
    REQUIRE_DISPLAY();
    std::string home = MakeTempDir("zunvar-plg-e2e");
    std::string dir = home + "/.Zunvar/plugins";
    g_mkdir_with_parents(dir.c_str(), 0755);
    ASSERT_TRUE(copy_file(probe("probe_plugin"), dir + "/probe_plugin.so"));
    std::string probe_log = home + "/probe.log";
    ZvOptions o;
    o.home = home;
    o.env = {{"PROBE_LOG", probe_log}};
    ZvProcess p = ZvStart(o);
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready."));
    std::string log = ZvLog(p);
    // If the load line were absent, find would give npos, the largest value, and the comparison
    // would fail as it should.
    EXPECT_LT(log.find("Loaded plugin: Probe v1.0"), log.find("FreeBASIC IDE is ready."));
    ASSERT_TRUE(ZvCloseWindow(p));
    ASSERT_TRUE(ZvWaitExit(p));
    EXPECT_EQ(p.exit_code, 0);
    // The file is read after the process has ended, so the shutdown line is in it. Comparing the
    // whole text also catches a second init or shutdown.
    EXPECT_EQ(ReadFile(probe_log),
              "org.zunvar.tests.probe getinfo\norg.zunvar.tests.probe init\norg.zunvar.tests.probe shutdown\n");
    RemoveTree(home);
}
