// The Preferences dialog's Debugger tab on a real GDB session: Apply lists the locals again only
// while the program is stopped.
#include <algorithm>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "settings/prefs_dialog.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// A wait on this ends only when both fields agree, so a stop state with the running flag still set
// does not count.
bool Paused() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// Compares the last 33 characters, the length of the searched command, so whatever stands in front
// of it is ignored. The size test comes first because size() - 33 would wrap around on a shorter
// text.
long LocalsRequests() {
    std::vector<std::string> cmds = DbgEchoedCommands();
    return std::count_if(cmds.begin(), cmds.end(), [](const std::string& c) {
        return c.size() >= 33 && c.compare(c.size() - 33, 33, "-stack-list-variables --no-values") == 0;
    });
}

// Builds the tab with real widgets, unticks "Hide FreeBASIC Internal Variables" and applies it.
void ApplyDebuggerTab() {
    TPREFSDIALOG dlg;
    GtkWidget* tab = FNPREFSBUILDDEBUGGERTAB(&dlg);
    // The tab is never put into a container, so its floating reference is taken over here and
    // given back after the destroy.
    g_object_ref_sink(tab);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dlg.HIDEDOLLARCHECK), FALSE);
    SUBPREFSAPPLYDEBUGGER(&dlg);
    gtk_widget_destroy(tab);
    g_object_unref(tab);
}

}  // namespace

TEST(PrefsDebuggerTab, ApplyAsksForTheLocalsWhileStoppedAndNotWhileRunning) {
    REQUIRE_DISPLAY();
    if (!DbgHasGdb()) GTEST_SKIP() << "no gdb";
    DbgReset();
    std::string dir = MakeTempDir("zunvar-dbg") + "/t";
    g_mkdir_with_parents(dir.c_str(), 0700);
    std::string exe = DbgBuildFixture(DbgFixture("loop.c"), dir, "loop");
    ASSERT_FALSE(exe.empty());
    G_TDBG.HIDEDOLLARVARS = true;
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20)))
        << DbgLogText();
    ASSERT_TRUE(PumpUntil([] { return LocalsRequests() > 0; })) << DbgLogText();
    PumpEvents();

    long before = LocalsRequests();
    // The "n" is a marker: Apply clears it while the program is stopped and must leave it alone
    // while it runs.
    G_TDBG.LOCALSSIGNATURE = "n";
    ApplyDebuggerTab();
    EXPECT_FALSE(G_TDBG.HIDEDOLLARVARS);
    // No events are pumped in between, so Apply itself has to send the request, and exactly once.
    EXPECT_EQ(LocalsRequests(), before + 1) << DbgLogText();
    EXPECT_EQ(G_TDBG.LOCALSSIGNATURE, "");  // every variable object is built again
    EXPECT_NE(ReadFile(FNDBGGETAPPCONFIGFILEPATH()).find("hide_dollar_vars=0\n"), std::string::npos);

    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    // Resuming is asynchronous. Without this wait the second Apply could still meet a stopped
    // program.
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.ISRUNNING; }, std::chrono::seconds(10))) << DbgLogText();
    G_TDBG.LOCALSSIGNATURE = "n";
    before = LocalsRequests();
    ApplyDebuggerTab();
    EXPECT_EQ(LocalsRequests(), before);
    EXPECT_EQ(G_TDBG.LOCALSSIGNATURE, "n");

    CBDBGONSTOPCLICKED(nullptr, nullptr);
    EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(5)));
    DbgReset();
    RemoveTree(FNEXTRACTDIR(dir));
}
