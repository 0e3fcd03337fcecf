// The bundled plug-ins loaded in-process from the build's plugins folder, with real editor tabs.
#include <unistd.h>

#include <algorithm>
#include <map>

#include "plugins/addon_fixture.h"
#include "plugins/host/plugin_host_private.h"
#include "plugins/host/plugin_manager.h"
#include "settings/shortcuts_manager.h"
#include "shell/gui_toolbar.h"

namespace {

class BundledPlugins : public AddonTest {
protected:
    void SetUp() override {
        AddonTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_GE(index_of("org.zunvar.tools.strip_comments"), 0);
        ASSERT_GE(index_of("org.zunvar.tools.autosave"), 0);
    }
    void BeforeLoading() override {
        std::string cfg = config_dir("org.zunvar.tools.autosave");
        g_mkdir_with_parents(cfg.c_str(), 0755);
        // A long interval: the passes in these tests are the ones they ask for.
        WriteFile(cfg + "/settings.ini", "[Settings]\nIntervalSec=3600\n");
    }

    static intptr_t index_of(const std::string& id) {
        for (intptr_t i = 0; i < G_IPLUGINCOUNT; ++i)
            if (G_APLUGINS[i].ID == id) return i;
        return -1;
    }
    static std::vector<std::string> labels(GtkWidget* menu) {
        std::vector<std::string> out;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* l = kids; l; l = l->next)
            out.push_back(GTK_IS_SEPARATOR_MENU_ITEM(l->data) ? "-"
                                                              : gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
        g_list_free(kids);
        return out;
    }
    // A right click at pos pops the editor's context menu up; its item label is activated as a click does.
    static bool context_menu_activate(GtkWidget* sci, sptr_t pos, const std::string& label) {
        press_button(gtk_widget_get_window(sci), (double)FNSCI(sci, SCI_POINTXFROMPOSITION, 0, pos) + 1,
                     (double)FNSCI(sci, SCI_POINTYFROMPOSITION, 0, pos) + 2, 3);
        return activate_popup_item(label);
    }
    GtkWidget* open(const std::string& name, const std::string& bytes) {
        SUBOPENFILEBYPATH(file(name, bytes));
        return FNGETACTIVEEDITORTAB()->SCIWIDGET;
    }
};

}  // namespace

TEST_F(BundledPlugins, ContextMenuEndsWithThePluginItemsAndStripsInOneUndoStep) {
    const std::string original = "a = 1 ' one\nb = 2 ' two\n";
    GtkWidget* sci = open("a.bas", original);
    GtkWidget* menu = FNBUILDEDITORCONTEXTMENU(sci);
    g_object_ref_sink(menu);
    std::vector<std::string> l = labels(menu);
    // After the last separator, the bundled plug-ins' items in load order: the strip pair among them.
    std::vector<std::string> plugin_items(std::find(l.rbegin(), l.rend(), "-").base(), l.end());
    const std::vector<std::string> strip = {"Strip Comments (Keep Lines)", "Strip Comments (Clean Comment Lines)"};
    EXPECT_NE(std::search(plugin_items.begin(), plugin_items.end(), strip.begin(), strip.end()), plugin_items.end())
        << ::testing::PrintToString(l);
    EXPECT_NE(std::find(plugin_items.begin(), plugin_items.end(), "Extract Header (.bi) & Clean .bas"),
              plugin_items.end())
        << ::testing::PrintToString(l);
    g_object_unref(menu);

    // One selected line, stripped through the context menu: in place, undone in one step.
    FNSCI(sci, SCI_SETSEL, 0, 12);
    ASSERT_TRUE(context_menu_activate(sci, 2, "Strip Comments (Keep Lines)"));
    EXPECT_EQ(text_of(sci), "a = 1\nb = 2 ' two\n");
    EXPECT_NE(log().find("[StripComments] Removed comments in selection."), std::string::npos);
    FNSCI(sci, SCI_UNDO);
    EXPECT_EQ(text_of(sci), original);

    // Two ranges at once would be joined at the main caret: left alone, with a Log line.
    FNSCI(sci, SCI_SETMULTIPLESELECTION, 1);
    FNSCI(sci, SCI_SETSELECTION, 0, 11);
    FNSCI(sci, SCI_ADDSELECTION, 12, 23);
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY("PLG:org.zunvar.tools.strip_comments:0"));
    EXPECT_EQ(text_of(sci), original);
    EXPECT_NE(log().find("[StripComments] Rectangular and multiple selections are left unchanged."),
              std::string::npos);

    // Nothing selected: the whole document, comment-only lines dropped in mode 1.
    FNSCI(sci, SCI_SETEMPTYSELECTION, 0);
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY("PLG:org.zunvar.tools.strip_comments:1"));
    EXPECT_EQ(text_of(sci), "a = 1\nb = 2\n");
    EXPECT_NE(log().find("[StripComments] Removed comments in active file."), std::string::npos);

    // A read-only buffer (a debug session holds them so) is left alone, and the Log says so.
    FNSCI(sci, SCI_UNDO);
    FNSCI(sci, SCI_SETEMPTYSELECTION, 0);
    FNSCI(sci, SCI_SETREADONLY, 1);
    size_t removed_before = log().rfind("[StripComments] Removed");
    ASSERT_TRUE(context_menu_activate(sci, 2, "Strip Comments (Clean Comment Lines)"));
    EXPECT_EQ(text_of(sci), original);
    EXPECT_NE(log().find("[StripComments] The active file is read-only; nothing changed."), std::string::npos)
        << log();
    EXPECT_EQ(log().rfind("[StripComments] Removed"), removed_before) << log();
    FNSCI(sci, SCI_SETREADONLY, 0);
}

TEST_F(BundledPlugins, SaveNowSkipsAFileRewrittenOnDiskAndUntitledTabs) {
    std::string theirs = file("theirs.bas", "old\n");
    SUBOPENFILEBYPATH(theirs);
    // The new tab's own refresh (and its disk check) runs before the file is rewritten; left queued it
    // would ask about the rewrite and reload, which is the editor's answer, not the plug-in's.
    PumpEvents();
    TEDITORTAB* t = FNGETACTIVEEDITORTAB();
    type_text(t->SCIWIDGET, "mine\n");
    ASSERT_TRUE(WriteFile(theirs, "from git\n"));
    t->DISKMTIME -= 1000000000;
    GtkWidget* ok = open("ok.bas", "x\n");
    type_text(ok, "y\n");
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled", "");
    type_text(FNGETACTIVEEDITORTAB()->SCIWIDGET, "new");
    DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY("PLG:org.zunvar.tools.autosave:1"));
    PumpEvents();
    EXPECT_EQ(answers.answered(), 0u);
    EXPECT_EQ(ReadFile(theirs), "from git\n");
    EXPECT_TRUE(t->MODIFIED);
    EXPECT_EQ(ReadFile(dir + "/ok.bas"), "x\ny\n");
    EXPECT_NE(log().find("[AutoSave] Saved modified file(s): 1\n"), std::string::npos) << log();
    // The plug-in reports the pass; the editor's per-file line is not repeated for it.
    EXPECT_EQ(log().find("Saved file: "), std::string::npos) << log();
}

TEST_F(BundledPlugins, ManagerSwitchesAutoSaveOffAndBackOn) {
    intptr_t keeper = index_of("org.zunvar.tools.autosave");
    auto keeper_items = [&] {
        int n = 0;
        for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i) n += G_APLUGINMENUS[i].PLUGININDEX == keeper;
        return n;
    };
    EXPECT_EQ(keeper_items(), 3);
    TPLUGINSDLGCTX ctx;
    GtkWidget* dlg = FNBUILDPLUGINSMANAGERDIALOG(ctx);
    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(ctx.STORE), &it, nullptr, (gint)keeper));
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(ctx.TREE)), &it);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(ctx.NAMEVALUE)), "AutoSave");
    EXPECT_TRUE(gtk_widget_get_sensitive(ctx.CONFIGUREBTN));
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(GTK_TREE_VIEW(ctx.TREE), 0)));
    std::string row = std::to_string(keeper);
    g_signal_emit_by_name(cells->data, "toggled", row.c_str());
    EXPECT_EQ(keeper_items(), 0);
    EXPECT_FALSE(gtk_widget_get_sensitive(ctx.CONFIGUREBTN));
    EXPECT_NE(ReadFile(home + "/.Zunvar/plugins.ini").find("org.zunvar.tools.autosave=0\n"), std::string::npos);
    g_signal_emit_by_name(cells->data, "toggled", row.c_str());
    EXPECT_EQ(keeper_items(), 3);
    EXPECT_NE(ReadFile(home + "/.Zunvar/plugins.ini").find("org.zunvar.tools.autosave=1\n"), std::string::npos);
    g_list_free(cells);
    gtk_widget_destroy(dlg);
}

// An action a plug-in offers in two menus (Tools and the editor's) is one action: one entry on the
// Shortcuts page and in the toolbar's catalog.
TEST_F(BundledPlugins, AnActionInTwoMenusIsListedOnce) {
    std::map<std::string, int> shortcut_labels, catalog_labels;
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i)
        if (G_ASHORTCUTS[i].INIKEY.rfind("PLG:", 0) == 0) ++shortcut_labels[G_ASHORTCUTS[i].LABEL];
    SUBTBBUILDACTIONCATALOG();
    for (intptr_t i = 0; i < G_ITBCATALOGCOUNT; ++i)
        if (G_ATBCATALOG[i].ACTIONID.rfind("PLG:", 0) == 0) ++catalog_labels[G_ATBCATALOG[i].LABEL];
    for (const auto* labels : {&shortcut_labels, &catalog_labels}) {
        EXPECT_EQ(labels->count("Snippets Manager: Save Selection as Snippet..."), 1u);
        for (const auto& [label, n] : *labels) EXPECT_EQ(n, 1) << label;
    }
    // Both menus' items run the one action, by its one key.
    intptr_t save_items = 0;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i)
        if (G_APLUGINMENUS[i].LABEL == "Save Selection as Snippet...") {
            EXPECT_EQ(G_APLUGINMENUS[i].INIKEY, "PLG:org.zunvar.tools.snippets:1");
            ++save_items;
        }
    EXPECT_EQ(save_items, 2);
}
