// The main window built as at start-up with a plug-in in the user's folder: the Tools menu and the
// toolbar end up holding what the plug-in registered while it loaded.
#include <gtk/gtk.h>

#include <string>

#include "plugins/host/plugin_manager.h"
#include "plugins/plugin_fixture.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

const char* const kRefreshKey = "PLG:org.zunvar.tools.todo:0";

GtkWidget* toolbar_button_for(const std::string& key) {
    GtkWidget* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(G_TIDE.TOOLBAR));
    for (GList* k = kids; k && !found; k = k->next) {
        const char* id = (const char*)g_object_get_data(G_OBJECT(k->data), "tb_action_key");
        if (id && key == id) found = GTK_WIDGET(k->data);
    }
    g_list_free(kids);
    return found;
}

}  // namespace

TEST(PluginStartup, ToolsMenuAndAConfiguredToolbarButtonTakeThePluginLoadedAtStart) {
    REQUIRE_DISPLAY();
    // The window is built once per process, and ctest gives each test a process of its own.
    if (G_TIDE.MAINWINDOW) GTEST_SKIP() << "the main window was built by an earlier test of this process";
    std::string home = FreshTestHome();
    std::string plugdir = home + "/.Zunvar/plugins";
    g_mkdir_with_parents(plugdir.c_str(), 0755);
    bool ok = false;
    std::string bytes = ReadFile(std::string(ZUNVAR_BUILD_DIR) + "/plugins/tasks_addon.so", &ok);
    ASSERT_TRUE(ok && WriteFile(plugdir + "/tasks_addon.so", bytes));
    // A customised bar as ide.ini gives it: an IDE command, then the plug-in's first action.
    G_TIDE.TBCUSTOMIZED = true;
    G_TIDE.TBITEMS[0] = TTOOLBARITEMCONFIG{"CMD:101", "", ""};
    G_TIDE.TBITEMS[1] = TTOOLBARITEMCONFIG{kRefreshKey, "", ""};
    G_TIDE.TBITEMCOUNT = 2;

    SUBBUILDMAINWINDOW();
    ASSERT_EQ(G_IPLUGINCOUNT, 1);
    ASSERT_TRUE(G_APLUGINS[0].ACTIVE);

    for (const char* label : {"Refresh TODO / FIXME List", "TODO / FIXME Settings...", "Manage Plugins..."})
        EXPECT_NE(TestFindMenuItem(G_TIDE.MNUTOOLS, label), nullptr)
            << label << " in " << ::testing::PrintToString(TestMenuLabels(G_TIDE.MNUTOOLS));

    GtkWidget* button = toolbar_button_for(kRefreshKey);
    ASSERT_NE(button, nullptr);
    gchar* tip = gtk_widget_get_tooltip_text(gtk_bin_get_child(GTK_BIN(button)));
    EXPECT_STREQ(tip, "TODO / FIXME Parser: Refresh TODO / FIXME List");
    g_free(tip);
    EXPECT_NE(toolbar_button_for("CMD:101"), nullptr);

    ShutdownPluginsKeepingStdout();
}
