// The host table, menus, hooks and the manager dialog with real notebooks and the probe plug-in loaded.
#include <unistd.h>

#include "editor/editor_fixture.h"
#include "plugins/plugin_fixture.h"
#include "plugins/host/plugin_host_private.h"
#include "plugins/host/plugin_manager.h"
#include "project/callbacks.h"
#include "project/gui_panels.h"
#include "settings/shortcuts_manager.h"

namespace {

// Tests the table of functions that the host gives a plug-in, together with its menus, hooks and
// manager dialog. Set-up copies the probe plug-in into a fresh home folder and lets the host load
// it; the tests then call the table in the plug-in's place. The owner number passed to many slots
// starts at 1, so 1 is the plug-in at G_APLUGINS[0]. The callbacks note their calls in globals,
// which the tests compare along with the host's own tables and the widgets.
int g_menu_runs = 0;
void* g_menu_user = nullptr;
// Keeps only the latest user pointer. The tests read it back as a C string, so what they register
// must be string literals, which outlive the call.
void ZUNVAR_PLUGIN_CALL count_menu(void* user, int32_t) {
    ++g_menu_runs;
    g_menu_user = user;
}

std::vector<std::string> g_hook_calls;
void ZUNVAR_PLUGIN_CALL hook_a(int32_t, void* data, int32_t, void* user);
void ZUNVAR_PLUGIN_CALL hook_b(int32_t, void*, int32_t, void*) { g_hook_calls.push_back("b"); }
// Removes hook_b of the same plug-in while the notifier walks the table.
void ZUNVAR_PLUGIN_CALL hook_a(int32_t id, void*, int32_t, void* user) {
    // The user pointer is read as a C string here, so hook_a must not be registered with null.
    g_hook_calls.push_back(std::string("a:") + (const char*)user);
    G_APLUGINS[0].HOSTAPI.UNREGISTEREVENTHOOK(1, id, hook_b);
}

class PluginHost : public EditorTest {
protected:
    std::string home;
    TPLUGINHOSTAPI* api = nullptr;

    void SetUp() override {
        EditorTest::SetUp();
        // A skip in the base class does not end this method, so it has to be looked for before
        // plug-ins are loaded.
        if (IsSkipped()) return;
        home = FreshTestHome();
        std::string plugdir = home + "/.Zunvar/plugins";
        g_mkdir_with_parents(plugdir.c_str(), 0755);
        bool ok = false;
        std::string bytes = ReadFile(std::string(PROBE_DIR) + "/probe_plugin.so", &ok);
        // The file must be in place before the host starts, since loading happens in the init call
        // below.
        ASSERT_TRUE(ok && WriteFile(plugdir + "/probe_plugin.so", bytes));
        SUBPLUGINSSYSTEMINIT();
        // The tests rely on the probe being the only plug-in: index 0, owner 1.
        ASSERT_EQ(G_IPLUGINCOUNT, 1);
        api = &G_APLUGINS[0].HOSTAPI;
        // The globals outlive a single test, so counts from an earlier one are cleared.
        g_menu_runs = 0;
        g_hook_calls.clear();
    }

    void TearDown() override {
        // This also runs after a skipped set-up, when no plug-in was loaded. The plug-ins are shut
        // down before the editor they work on is taken apart.
        if (TestHasDisplay()) ShutdownPluginsKeepingStdout();
        EditorTest::TearDown();
    }

    // Opening a file makes its tab the active one, which is how the widget is found.
    GtkWidget* open(const std::string& name, const std::string& bytes) {
        SUBOPENFILEBYPATH(file(name, bytes));
        return FNGETACTIVEEDITORTAB()->SCIWIDGET;
    }
};

}  // namespace

TEST_F(PluginHost, TextSlotsCopyOutAndTabIndexes) {
    GtkWidget* a = open("a.bas", "0123456789012345678901234");  // 25 bytes
    open("b.bas", "second");
    EXPECT_EQ(api->GETTABCOUNT(), 2);
    EXPECT_EQ(api->GETACTIVETABINDEX(), 1);
    char small[10], exact[26];
    memset(small, 'x', sizeof small);
    // The answer is the full length of 25, not the number of bytes copied, so a caller can tell
    // that its buffer was too small. Ten bytes hold nine characters and the closing zero.
    EXPECT_EQ(api->GETTEXT(0, small, sizeof small), 25);
    EXPECT_STREQ(small, "012345678");
    memset(exact, 'x', sizeof exact);
    // 26 is the smallest size that holds all 25 bytes and the closing zero.
    EXPECT_EQ(api->GETTEXT(0, exact, sizeof exact), 25);
    EXPECT_STREQ(exact, "0123456789012345678901234");

    char sel[8] = "junk";
    // With nothing selected the buffer is still written, so old contents cannot be taken for a
    // selection.
    EXPECT_EQ(api->GETSELECTEDTEXT(0, sel, sizeof sel), 0);
    EXPECT_STREQ(sel, "");

    char title[32];
    // Here -1 is refused like any index out of range, although the title slot below takes it as
    // the active tab.
    EXPECT_EQ(api->SETACTIVETABINDEX(-1), 0);
    EXPECT_EQ(api->SETACTIVETABINDEX(2), 0);
    EXPECT_EQ(current(), 1);
    api->GETTABTITLE(-1, title, sizeof title);
    EXPECT_STREQ(title, "b.bas");
    EXPECT_EQ(api->SETACTIVETABINDEX(0), 1);
    EXPECT_EQ(current(), 0);
    api->GETTABTITLE(-1, title, sizeof title);
    EXPECT_STREQ(title, "a.bas");
    EXPECT_EQ(api->GETTABSCINTILLAWIDGET(0), a);

    // Blanks are no encoding: nothing changes.
    TEDITORTAB* t = tab(0);
    api->SETTABENCODING(0, "   ", 1);
    EXPECT_EQ(t->ENCODING, "UTF-8");
    EXPECT_FALSE(t->MODIFIED);
    // Blanks around the name are dropped, the last argument sets the byte order mark flag, and the
    // tab counts as modified.
    api->SETTABENCODING(0, " CP1252 ", 1);
    EXPECT_EQ(t->ENCODING, "CP1252");
    EXPECT_TRUE(t->MODIFIED);
    EXPECT_TRUE(t->HASBOM);
}

TEST_F(PluginHost, OpenFileAnswersTheTabOfThatPath) {
    open("a.bas", "a");
    open("b.bas", "b");
    // The path is trimmed, and a file already open is brought to the front rather than opened a
    // second time.
    EXPECT_EQ(api->OPENFILE(("  " + dir + "/a.bas ").c_str()), 0);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(api->OPENFILE((dir + "/missing.bas").c_str()), -1);
    EXPECT_EQ(api->OPENFILE("   "), -1);
    // A null title gives the tab the default name.
    int n = api->NEWTAB(nullptr, "text");
    EXPECT_EQ(n, 2);
    char title[32];
    api->GETTABTITLE(n, title, sizeof title);
    EXPECT_STREQ(title, "Untitled");
}

TEST_F(PluginHost, CloseTabCancelledKeepsTheTab) {
    GtkWidget* sci = open("a.bas", "a");
    type_text(sci, "more");
    ASSERT_TRUE(tab(0)->MODIFIED);
    DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); }});
    // 1 only says that there was such a tab. The user cancelled and the tab is still there, so a
    // caller must check the tab count to know whether it closed.
    EXPECT_EQ(api->CLOSETAB(0), 1);
    EXPECT_EQ(answers.answered(), 1u);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(api->CLOSETAB(5), 0);
}

TEST_F(PluginHost, SaveNeverWritesOverAFileChangedOnDisk) {
    // Run with and without monitoring, because the check made when saving must not depend on it.
    for (bool monitor : {true, false}) {
        G_TIDE.MONITOREXTERNALCHANGES = monitor;
        std::string path = file(monitor ? "m.bas" : "n.bas", "old\n");
        SUBOPENFILEBYPATH(path);
        TEDITORTAB* t = FNGETACTIVEEDITORTAB();
        int32_t index = api->GETACTIVETABINDEX();
        type_text(t->SCIWIDGET, "mine\n");
        // Another writer (a git checkout) replaces the file while the tab is modified.
        ASSERT_TRUE(WriteFile(path, "theirs\n"));
        // Sets the remembered file time back, so the other writer's change is noticed even when
        // both writes share a time stamp.
        t->DISKMTIME -= 1000000000;
        api->BEGINEXTERNALCHANGEMUTE();
        // Would say Yes to any question, so the untouched file cannot be the result of a No.
        DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
        EXPECT_EQ(api->SAVETAB(index, 0), 0);
        // Gives a question put off to the main loop the chance to appear before the answers are
        // counted.
        PumpEvents();
        api->ENDEXTERNALCHANGEMUTE(0);
        EXPECT_EQ(answers.answered(), 0u) << "no question from a plug-in's save";
        EXPECT_EQ(ReadFile(path), "theirs\n");
        EXPECT_TRUE(t->MODIFIED);
    }
    // An unchanged file is saved.
    std::string path = file("ok.bas", "x\n");
    SUBOPENFILEBYPATH(path);
    type_text(FNGETACTIVEEDITORTAB()->SCIWIDGET, "y\n");
    // Here -1 means the active tab, and 1 that the text reached the disk.
    EXPECT_EQ(api->SAVETAB(-1, 0), 1);
    EXPECT_EQ(ReadFile(path), "x\ny\n");
}

TEST_F(PluginHost, HooksReplaceUnregisterAndRunOverTheLiveTable) {
    // The probe registered one hook for event 3 at Init.
    intptr_t base = G_IPLUGINHOOKCOUNT;
    api->REGISTEREVENTHOOK(1, 5, hook_a, (void*)"first");
    api->REGISTEREVENTHOOK(1, 5, hook_a, (void*)"second");
    api->REGISTEREVENTHOOK(1, 5, hook_b, nullptr);
    api->REGISTEREVENTHOOK(1, 5, nullptr, nullptr);
    api->REGISTEREVENTHOOK(9, 5, hook_b, nullptr);
    // The same function registered again for the same event only changes its user pointer. The
    // null function and the unknown owner 9 add nothing, which leaves hook_a and hook_b.
    EXPECT_EQ(G_IPLUGINHOOKCOUNT, base + 2);
    SUBPLUGINSNOTIFYFILEEVENT(5, "", 0);
    EXPECT_EQ(g_hook_calls, std::vector<std::string>{"a:second"}) << "hook_b was removed before its turn";

    // Another plug-in's hook for the same event survives a null unregister.
    G_APLUGINHOOKS[G_IPLUGINHOOKCOUNT++] = {5, 5, hook_b, nullptr};
    api->REGISTEREVENTHOOK(1, 5, hook_b, nullptr);
    // A null function removes what this plug-in has for event 5, here hook_a and the newly added
    // hook_b. The entry of index 5 moves down to slot base, and the probe's hook for event 3
    // stays.
    api->UNREGISTEREVENTHOOK(1, 5, nullptr);
    ASSERT_EQ(G_IPLUGINHOOKCOUNT, base + 1);
    EXPECT_EQ(G_APLUGINHOOKS[base].PLUGININDEX, 5);
    // Takes out the entry written by hand, since no loaded plug-in has index 5.
    G_IPLUGINHOOKCOUNT = base;
}

TEST_F(PluginHost, DiagnosticsSeverityOutsideRangeIsInformation) {
    G_TIDE.BUILDOUTPUTSTORE = FNCREATEBUILDOUTPUTSTORE();
    // Severity 7 is outside the known range and falls back to information. The list shows the file
    // name without its folder.
    api->ADDBUILDDIAGNOSTIC(7, nullptr, 3, "note", (dir + "/x.bas").c_str(), 1);
    // Message and path may be null; the row is still added, with severity 1 as an error.
    api->ADDBUILDDIAGNOSTIC(1, "lbl", 4, nullptr, nullptr, 0);
    GtkTreeModel* m = GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE);
    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(m, &it));
    gint kind = 0;
    gchar* shown = nullptr;
    gtk_tree_model_get(m, &it, BUILDCOL_KIND, &kind, BUILDCOL_FILESHOWN, &shown, -1);
    EXPECT_EQ(kind, BUILDKIND_INFO);
    EXPECT_STREQ(shown, "x.bas");
    // The tree model hands out a copy of the string, which the caller has to free.
    g_free(shown);
    ASSERT_TRUE(gtk_tree_model_iter_next(m, &it));
    gtk_tree_model_get(m, &it, BUILDCOL_KIND, &kind, -1);
    EXPECT_EQ(kind, BUILDKIND_ERROR);
    api->CLEARBUILDDIAGNOSTICS();
    EXPECT_EQ(gtk_tree_model_iter_n_children(m, nullptr), 0);
    g_object_unref(G_TIDE.BUILDOUTPUTSTORE);
    // Cleared so that nothing later reaches the released store through the global.
    G_TIDE.BUILDOUTPUTSTORE = nullptr;
}

TEST_F(PluginHost, MenuItemsShowTheirShortcutWithPlainLabels) {
    EXPECT_EQ(api->ADDMENUITEM(1, 0, nullptr, nullptr, count_menu, nullptr), -1);
    // Owner 2 is refused because only one plug-in is loaded.
    EXPECT_EQ(api->ADDMENUITEM(2, 0, "x", nullptr, count_menu, nullptr), -1);
    int32_t first = api->ADDMENUITEM(1, 0, "Strip_It", " Ctrl+Alt+K ", count_menu, (void*)"u0");
    ASSERT_GE(first, 0);
    // The key joins the plug-in's id and its item number, here 0 for the first item.
    EXPECT_EQ(G_APLUGINMENUS[first].INIKEY, "PLG:org.zunvar.tests.probe:0");
    EXPECT_EQ(G_APLUGINMENUS[first].ACCEL, "Ctrl+Alt+K");
    // Place 2 is the editor's context menu. Strip_It went to place 0 and so is missing from the
    // menu built below.
    api->ADDMENUITEM(1, 2, "Ctx One", nullptr, count_menu, (void*)"c1");
    api->ADDMENUITEM(1, 2, "Ctx Two", nullptr, count_menu, (void*)"c2");

    GtkWidget* item = FNCREATEPLUGINGTKMENUITEM(first);
    // A new widget has only a floating reference; taking it over makes the unref below the one
    // that frees the item.
    g_object_ref_sink(item);
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Strip_It");
    // With mnemonics on, the underscore in Strip_It would vanish and underline the next letter.
    EXPECT_FALSE(gtk_label_get_use_underline(GTK_LABEL(label)));
    guint key = 0;
    GdkModifierType mods = (GdkModifierType)0;
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &mods);
    EXPECT_EQ(gdk_keyval_to_lower(key), (guint)GDK_KEY_k);
    EXPECT_EQ(mods & (GDK_CONTROL_MASK | GDK_MOD1_MASK), GDK_CONTROL_MASK | GDK_MOD1_MASK);
    g_object_unref(item);

    // Shortcut text is matched without regard to case, and 1 reports that an item took it.
    EXPECT_EQ(FNPLUGINSHANDLESHORTCUT("ctrl+alt+k"), 1);
    EXPECT_EQ(g_menu_runs, 1);
    EXPECT_STREQ((const char*)g_menu_user, "u0");

    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    SUBPLUGINSAPPENDEDITORCONTEXTMENUITEMS(menu);
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    // One separator and the two context items.
    ASSERT_EQ(g_list_length(kids), 3u);
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(kids->data));
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(g_list_nth_data(kids, 2))), "Ctx Two");
    // Activating the last item shows that each one keeps its own user pointer.
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(kids, 2)));
    EXPECT_STREQ((const char*)g_menu_user, "c2");
    g_list_free(kids);
    g_object_unref(menu);
}

TEST_F(PluginHost, ManagerDialogSwitchActsAtOnce) {
    api->ADDMENUITEM(1, 0, "Probe Item", nullptr, count_menu, nullptr);
    ASSERT_EQ(G_IPLUGINMENUCOUNT, 1);
    TPLUGINSDLGCTX ctx;
    GtkWidget* dlg = FNBUILDPLUGINSMANAGERDIALOG(ctx);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dlg)), "Manage Plugins");
    EXPECT_EQ(ctx.SELECTED, 0);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ctx.NAMEVALUE)), "Probe");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ctx.AUTHORVALUE)), "Zunvar Team");
    EXPECT_FALSE(gtk_widget_get_sensitive(ctx.CONFIGUREBTN)) << "the probe has no Configure export";
    GtkTreeViewColumn* en = gtk_tree_view_get_column(GTK_TREE_VIEW(ctx.TREE), 0);
    EXPECT_STREQ(gtk_tree_view_column_get_title(en), "En");

    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(en));
    // Emits what a click on the check box in the first row would emit; "0" is that row's path.
    g_signal_emit_by_name(cells->data, "toggled", "0");
    g_list_free(cells);
    // No confirmation is needed: the plug-in is off, its menu item gone and the setting written
    // while the dialog is still open.
    EXPECT_FALSE(G_APLUGINS[0].ACTIVE);
    EXPECT_EQ(G_IPLUGINMENUCOUNT, 0);
    EXPECT_EQ(ReadFile(home + "/.Zunvar/plugins.ini"),
              "; Zunvar Plugins Configuration\n[Plugins]\norg.zunvar.tests.probe=0\n");
    GtkTreeIter it;
    // Starts as TRUE, so the FALSE checked below must have come from the list.
    gboolean on = TRUE;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(ctx.STORE), &it));
    gtk_tree_model_get(GTK_TREE_MODEL(ctx.STORE), &it, 0, &on, -1);
    EXPECT_FALSE(on);
    gtk_widget_destroy(dlg);
}

TEST_F(PluginHost, ToolButtonRunsItsCallbackAndGoesWithItsPlugin) {
    G_TIDE.TOOLBAR = gtk_toolbar_new();
    g_object_ref_sink(G_TIDE.TOOLBAR);
    G_TIDE.ICONSIZE = 16;
    // No button is made here and the answer is null, so callers must check it before using the
    // widget.
    EXPECT_EQ(api->ADDTOOLBARBUTTON(1, "", "tip", nullptr, nullptr), nullptr);
    GtkWidget* button = api->ADDTOOLBARBUTTON(1, "  ", "Run probe", count_menu, (void*)"tb");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(button), G_TIDE.TOOLBAR);
    EXPECT_TRUE(FNPLUGINSISTOOLBARWIDGET(button));
    // The slot returns the tool item; the button that can be clicked is its child.
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(button))));
    EXPECT_EQ(g_menu_runs, 1);
    EXPECT_STREQ((const char*)g_menu_user, "tb");
    EXPECT_TRUE(FNPLUGINSSETENABLED(0, false));
    // The widget may no longer exist after the switch-off, so the pointer is only looked up and
    // not used as a widget.
    EXPECT_FALSE(FNPLUGINSISTOOLBARWIDGET(button));
    EXPECT_EQ(gtk_toolbar_get_n_items(GTK_TOOLBAR(G_TIDE.TOOLBAR)), 0);
    g_object_unref(G_TIDE.TOOLBAR);
    G_TIDE.TOOLBAR = nullptr;
}
