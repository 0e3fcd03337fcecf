// The main window as at start-up: the debugger's seven bottom pages and the Inspector's tree are not
// built until something needs them, and a debugging session started from the Build menu then finds
// them in their place, before a plug-in's page, filled with what the target's history restored.
#include <sys/stat.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "plugins/plugin_fixture.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> TabTitles(GtkWidget* nb) {
    std::vector<std::string> out;
    for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)); ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i);
        const char* t = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(nb), page);
        out.push_back(t ? t : "<none>");
    }
    return out;
}

// The titles of the pages a person sees a tab for.
std::vector<std::string> ShownTabTitles(GtkWidget* nb) {
    std::vector<std::string> out;
    for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)); ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i);
        GtkWidget* label = gtk_notebook_get_tab_label(GTK_NOTEBOOK(nb), page);
        if (gtk_widget_get_visible(page) && label && gtk_widget_get_visible(label))
            out.push_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    return out;
}

// Start-up settles the window's layout over its first frames: a widget's place on screen counts once
// two painted frames in a row show it at the same point.
bool WaitForSettledPlace(GtkWidget* widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock) return false;
    struct Seen {
        GtkWidget* widget;
        int frames = 0, x = -1, y = -1;
        bool settled = false;
    } seen{widget};
    auto on_paint = +[](GdkFrameClock*, gpointer data) {
        auto* s = static_cast<Seen*>(data);
        int x = -1, y = -1;
        if (gtk_widget_get_allocated_width(s->widget) <= 1 || !TestWidgetScreenPoint(s->widget, 0, 0, &x, &y)) x = -1;
        s->settled = s->frames > 0 && x >= 0 && x == s->x && y == s->y;
        s->x = x;
        s->y = y;
        ++s->frames;
    };
    gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(on_paint), &seen);
    bool ok = PumpUntil([&] {
        // Each check asks for one more frame, so that frames go on until the place holds still.
        gtk_widget_queue_draw(gtk_widget_get_toplevel(widget));
        return seen.settled;
    });
    g_signal_handler_disconnect(clock, id);
    return ok;
}

}  // namespace

TEST(DebuggerPagesAtStart, BuiltWhenASessionStartsInTheirPlaceWithTheRestoredBreakpointAndWatch) {
    REQUIRE_DISPLAY();
    // The window is built once per process, and ctest gives each test a process of its own.
    if (G_TIDE.MAINWINDOW) GTEST_SKIP() << "the main window was built by an earlier test of this process";
    const std::string home = FreshTestHome();
    const std::string plugdir = home + "/.Zunvar/plugins";
    g_mkdir_with_parents(plugdir.c_str(), 0755);
    bool ok = false;
    std::string bytes = ReadFile(std::string(ZUNVAR_BUILD_DIR) + "/plugins/tasks_addon.so", &ok);
    ASSERT_TRUE(ok && WriteFile(plugdir + "/tasks_addon.so", bytes));

    const std::string dir = MakeTempDir();
    const std::string source = dir + "/prog.bas", exe = dir + "/prog";
    ASSERT_TRUE(WriteFile(source, "Dim i As Integer\ni = 1\nPrint i\n"));
    ASSERT_TRUE(WriteFile(exe, "#!/bin/sh\n"));
    chmod(exe.c_str(), 0755);
    // The target's history holds a breakpoint and a watch from an earlier session.
    ASSERT_TRUE(WriteFile(home + "/.Zunvar/debugger.ini",
                          "[Settings]\ngdb_path=" + std::string(ZUNVAR_FAKES_DIR) + "/gdb_mi_stub\nterminal=" +
                              std::string(ZUNVAR_FAKES_DIR) + "/dbgterm\n\n[Project_0]\nexe=" + exe + "\nbp=" +
                              source + "|3|1|0|\nwatch=i\n"));
    const std::string scenario = FreshEnvFile("ZV_GDB_STUB_SCENARIO");
    const std::string bkpt = "^done,bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\","
                             "addr=\"0x401000\",func=\"main\",file=\"prog.bas\",fullname=\"" +
                             source + "\",line=\"3\",times=\"0\"}\n";
    ASSERT_TRUE(WriteFile(scenario, "wait -break-insert\nsend " + TestHexBytes(bkpt) + "\n"));

    SUBBUILDMAINWINDOW();
    ASSERT_TRUE(PumpUntil([] { return gtk_widget_get_mapped(G_TIDE.MAINWINDOW); }));
    GtkWidget* bottom = G_TIDE.BOTTOMNOTEBOOK;
    const std::vector<std::string> at_start{"Log", "Build Output", "Search Results", "Debug", "Tasks (TODO)"};
    const std::vector<std::string> shown_at_start{"Log", "Build Output", "Search Results", "Tasks (TODO)"};
    EXPECT_EQ(TabTitles(bottom), at_start);
    GtkWidget* unbuilt[] = {G_TDBG.BPPAGE,  G_TDBG.STACKPAGE,  G_TDBG.REGSPAGE,   G_TDBG.WATCHPAGE,
                            G_TDBG.MEMPAGE, G_TDBG.DISASMPAGE, G_TDBG.THREADSPAGE, G_TDBG.INSPECTTREE};
    for (GtkWidget* w : unbuilt) EXPECT_EQ(w, nullptr);
    EXPECT_EQ(G_TDBG.BPSTORE, nullptr);
    EXPECT_EQ(G_TDBG.WATCHSTORE, nullptr);

    // A click on the Inspector's tab shows its tree with the placeholder.
    GtkWidget* side = G_TIDE.SIDEBARNOTEBOOK;
    GtkWidget* inspector_tab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(side), G_TIDE.INSPECTORBOX);
    ASSERT_TRUE(WaitForSettledPlace(inspector_tab));
    EXPECT_EQ(ShownTabTitles(bottom), shown_at_start);
    ASSERT_TRUE(TestClickWidget(inspector_tab, gtk_widget_get_allocated_width(inspector_tab) / 2,
                                gtk_widget_get_allocated_height(inspector_tab) / 2));
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.INSPECTTREE && gtk_widget_get_mapped(G_TDBG.INSPECTTREE); }));
    EXPECT_EQ(ColumnTexts(GTK_TREE_MODEL(G_TDBG.INSPECTSTORE), 0), std::vector<std::string>{"Waiting for debug..."});
    EXPECT_EQ(TabTitles(bottom), at_start);

    // Build > Launch in Debugger on the open file.
    SUBOPENFILEBYPATH(source);
    GtkWidget* item = TestFindMenuItem(G_TIDE.MENUBAR, "Launch in Debugger");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(TestActivateMenuItem(gtk_widget_get_parent(item), item));
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.BPSTORE && ColumnTexts(GTK_TREE_MODEL(G_TDBG.BPSTORE), 3).size() == 1; },
                          std::chrono::seconds(20)));
    const std::vector<std::string> in_session{"Log",       "Build Output", "Search Results", "Debug",
                                              "Breakpoints", "Call Stack", "Registers",      "Watches",
                                              "Memory",    "Disassembly",  "Threads",        "Tasks (TODO)"};
    EXPECT_EQ(TabTitles(bottom), in_session);
    EXPECT_EQ(ShownTabTitles(bottom), in_session);
    EXPECT_EQ(ColumnTexts(GTK_TREE_MODEL(G_TDBG.BPSTORE), 3), std::vector<std::string>{source});
    EXPECT_EQ(ColumnTexts(GTK_TREE_MODEL(G_TDBG.WATCHSTORE), 0), std::vector<std::string>{"i"});
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(bottom)), 3);
    GtkWidget* built_bp_page = G_TDBG.BPPAGE;

    // Stopping hides the pages and keeps them; their tabs come back in the same order.
    SUBDBGPERFORMSTOPSEQUENCE(false);
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.GDBPID == -1; }, std::chrono::seconds(10)));
    EXPECT_EQ(ShownTabTitles(bottom), shown_at_start);
    EXPECT_EQ(TabTitles(bottom), in_session);
    EXPECT_EQ(G_TDBG.BPPAGE, built_bp_page);

    ShutdownPluginsKeepingStdout();
    RemoveTree(dir);
}
