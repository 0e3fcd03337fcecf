// The task list plug-in in-process: the Tasks page over a real project and real tabs.
#include "plugins/addon_fixture.h"
#include "project/project_core.h"

namespace {

const char* const kTodoId = "org.zunvar.tools.todo";

class TasksAddon : public AddonTest {
protected:
    std::string settings;  // settings.ini before loading, none when empty

    void BeforeLoading() override {
        if (settings.empty()) return;
        g_mkdir_with_parents(config_dir(kTodoId).c_str(), 0755);
        WriteFile(config_dir(kTodoId) + "/settings.ini", settings);
    }
    GtkWidget* tasks_page() {
        GtkWidget* p = bottom_page("Tasks (TODO)");
        EXPECT_NE(p, nullptr);
        return p;
    }
    GtkTreeView* tree() { return GTK_TREE_VIEW(FindWidget(tasks_page(), GTK_TYPE_TREE_VIEW)); }
    GtkComboBox* filter() { return GTK_COMBO_BOX(FindWidget(tasks_page(), GTK_TYPE_COMBO_BOX_TEXT)); }
    std::string count_label() {
        for (GtkWidget* w : FindWidgets(tasks_page(), GTK_TYPE_LABEL)) {
            std::string t = gtk_label_get_text(GTK_LABEL(w));
            if (t.rfind("Items: ", 0) == 0) return t;
        }
        return "";
    }
    GtkWidget* button(const std::string& label) {
        for (GtkWidget* b : FindWidgets(tasks_page(), GTK_TYPE_BUTTON))
            for (GtkWidget* l : FindWidgets(b, GTK_TYPE_LABEL))
                if (label == gtk_label_get_text(GTK_LABEL(l))) return b;
        return nullptr;
    }
    // Each row as "kind|file|line|text"; every text must be valid UTF-8.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        GtkTreeModel* m = gtk_tree_view_get_model(tree());
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            std::string row;
            for (int c = 0; c < 4; ++c) {
                gchar* s = nullptr;
                gtk_tree_model_get(m, &it, c, &s, -1);
                std::string v = s ? s : "";
                g_free(s);
                EXPECT_TRUE(g_utf8_validate(v.data(), (gssize)v.size(), nullptr)) << v;
                row += (c ? "|" : "") + v;
            }
            out.push_back(row);
        }
        return out;
    }
    void select_row(int i) {
        GtkTreePath* p = gtk_tree_path_new_from_indices(i, -1);
        gtk_tree_view_set_cursor(tree(), p, nullptr, FALSE);
        gtk_tree_path_free(p);
        PumpEvents();
    }
    // A press of a mouse button on a row's task text.
    void press_row(int row, guint button) {
        PumpEvents();
        GdkRectangle r;
        GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_get_cell_area(tree(), p, gtk_tree_view_get_column(tree(), 3), &r);
        gtk_tree_path_free(p);
        press_button(gtk_tree_view_get_bin_window(tree()), r.x + r.width / 2.0, r.y + r.height / 2.0, button);
    }
    static int caret_line(GtkWidget* sci) {
        return (int)FNSCI(sci, SCI_LINEFROMPOSITION, (uptr_t)FNSCI(sci, SCI_GETCURRENTPOS));
    }
    static void replace_all(GtkWidget* sci, const std::string& from, const std::string& to) {
        std::string t = text_of(sci);
        size_t at = t.find(from);
        ASSERT_NE(at, std::string::npos);
        FNSCI(sci, SCI_SETTARGETRANGE, at, at + from.size());
        FNSCI(sci, SCI_REPLACETARGET, to.size(), (sptr_t)to.c_str());
    }
};

TEST_F(TasksAddon, ProjectFilesComeFromTheirTabElseFromDiskAndCopyAsOneLine) {
    std::string main_text;
    for (int i = 1; i <= 11; ++i) main_text += "x" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    main_text += "For i = 1 To 3 ' TODO: old words\nNext\n";
    file("main.bas", main_text);
    g_mkdir_with_parents((dir + "/src").c_str(), 0755);
    // Windows-1251 bytes in a comment: shown with replacement characters, the row kept.
    file("src/util.bas", "a = 1\n' FIXME: \xcf\xf0\xe8\xe2\xe5\xf2 here\n");
    g_mkdir_with_parents((dir + "/folder.bas").c_str(), 0755);
    file("p.fbp",
         "; Zunvar Project File v1\n[Project]\nName=p\n\n[Modules]\n1=main.bas\n2=src/util.bas\n3=missing.bas\n"
         "4=folder.bas\n");
    SUBOPENPROJECTBYPATH(dir + "/p.fbp");
    ASSERT_TRUE(G_TIDE.PROJLOADED);
    std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], "TODO|main.bas|12|old words");
    EXPECT_EQ(r[1].rfind("FIXME|src/util.bas|2|\xef\xbf\xbd", 0), 0u) << r[1];
    EXPECT_EQ(r[1].substr(r[1].size() - 5), " here");
    EXPECT_EQ(count_label(), "Items: 2");

    // Unsaved words in the open tab count from the next rescan on.
    SUBOPENFILEBYPATH(dir + "/main.bas");
    GtkWidget* sci = FNGETACTIVEEDITORTAB()->SCIWIDGET;
    replace_all(sci, "old words", "fix the loop");
    ASSERT_NE(button("Refresh"), nullptr);
    gtk_button_clicked(GTK_BUTTON(button("Refresh")));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0], "TODO|main.bas|12|fix the loop");

    // The page in front, as a user who clicks in it sees it (other plug-ins add pages too).
    GtkNotebook* bottom = GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK);
    gtk_notebook_set_current_page(bottom, gtk_notebook_page_num(bottom, tasks_page()));
    PumpEvents();
    // A click on a row puts the editor's caret on the task and leaves the keyboard in the list:
    // Ctrl+C there copies the row.
    FNSCI(sci, SCI_GOTOPOS, 0);
    gtk_widget_grab_focus(sci);
    press_row(0, 1);
    EXPECT_EQ(caret_line(sci), 11);
    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(tree())));
    set_clipboard("");
    SendKey(GTK_WIDGET(tree()), GDK_KEY_c, GDK_CONTROL_MASK);
    EXPECT_EQ(clipboard_text(), "main.bas(12): [TODO] fix the loop");
    EXPECT_EQ(text_of(sci).find("main.bas(12)"), std::string::npos);

    // The arrow keys move through the list, the editor following: Down from the first row.
    select_row(0);
    ASSERT_TRUE(gtk_widget_is_focus(GTK_WIDGET(tree())));
    SendKey(GTK_WIDGET(tree()), GDK_KEY_Down);
    EXPECT_EQ(FNGETACTIVEEDITORTAB()->DISPLAYNAME, "util.bas");
    EXPECT_EQ(caret_line(FNGETACTIVEEDITORTAB()->SCIWIDGET), 1);
    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(tree())));
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), sci));

    // A right click from the editor focuses the list and selects the row; its menu copies it.
    gtk_widget_grab_focus(sci);
    press_row(0, 3);
    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(tree())));
    set_clipboard("");
    ASSERT_TRUE(activate_popup_item("Copy Task (Ctrl+C)"));
    EXPECT_EQ(clipboard_text(), "main.bas(12): [TODO] fix the loop");
    press_row(0, 3);
    ASSERT_TRUE(activate_popup_item("Refresh"));
    EXPECT_EQ(rows().size(), 2u);

    // Closing saves and closes the project's tab; without a project only open tabs count: none.
    ASSERT_TRUE(FNCLOSECURRENTPROJECTWITHPROMPT());
    EXPECT_EQ(ReadFile(dir + "/main.bas").find("fix the loop") != std::string::npos, true);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(count_label(), "Items: 0");
}

TEST_F(TasksAddon, OpenTabsWithoutAProjectAndARescanOnEverySave) {
    // Tabs opened after the plug-in started (as at start-up) are listed without a Refresh.
    GtkWidget* a = open_focused("a.bas", "' TODO a\n");
    EXPECT_TRUE(PumpUntil([&] { return rows() == std::vector<std::string>{"TODO|a.bas|1|a"}; }));
    EXPECT_EQ(count_label(), "Items: 1");
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled", "x = 1\n' FIXME: name it\n");
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY(std::string("PLG:") + kTodoId + ":0"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"TODO|a.bas|1|a", "FIXME|Untitled|2|name it"}));

    // The untitled tab's task activates that tab.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 0);
    select_row(1);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(caret_line(tab(1)->SCIWIDGET), 1);

    type_text(a, "b = 2 ' HACK no\n' FIXME: saved\n");
    ASSERT_TRUE(FNSAVETAB(tab(0), false));
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"TODO|a.bas|1|a", "FIXME|a.bas|3|saved", "FIXME|Untitled|2|name it"}));
}

class TasksSettings : public TasksAddon {
protected:
    TasksSettings() { settings = "[Settings]\n markers = TODO, FIXME \nCaseSensitive=TRUE\n"; }
    // Answers the settings dialog with markers and the check box.
    void configure(const std::string& markers, bool case_sensitive, bool reset_first = false) {
        DialogAnswerer answers({[&](GtkWidget* d) {
            GtkWidget* entry = FindWidget(d, GTK_TYPE_ENTRY);
            gtk_entry_set_text(GTK_ENTRY(entry), markers.c_str());
            for (GtkWidget* b : FindWidgets(d, GTK_TYPE_BUTTON)) {
                const gchar* label = gtk_button_get_label(GTK_BUTTON(b));
                if (reset_first && label && std::string(label) == "Reset") gtk_button_clicked(GTK_BUTTON(b));
            }
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(FindWidget(d, GTK_TYPE_CHECK_BUTTON)), case_sensitive);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
        }});
        ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY(std::string("PLG:") + kTodoId + ":1"));
        EXPECT_EQ(answers.answered(), 1u);
    }
    std::vector<std::string> filter_entries() {
        std::vector<std::string> out;
        GtkTreeModel* m = gtk_combo_box_get_model(filter());
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar* s = nullptr;
            gtk_tree_model_get(m, &it, 0, &s, -1);
            out.push_back(s ? s : "");
            g_free(s);
        }
        return out;
    }
};

TEST_F(TasksSettings, FilterKeepsItsMarkerAndTheDialogWritesTheFile) {
    open_focused("t.bas", "' TODO a\n' todo b\n' FIXME c\n' HACK d\n");
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY(std::string("PLG:") + kTodoId + ":0"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"TODO|t.bas|1|a", "FIXME|t.bas|3|c"}));
    EXPECT_EQ(filter_entries(), (std::vector<std::string>{"All", "TODO", "FIXME"}));

    gtk_combo_box_set_active(filter(), 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"FIXME|t.bas|3|c"}));
    EXPECT_EQ(count_label(), "Items: 1");
    ASSERT_TRUE(FNPLUGINSINVOKEMENUACTIONBYKEY(std::string("PLG:") + kTodoId + ":0"));
    EXPECT_EQ(count_label(), "Items: 1");

    configure("TODO, FIXME, HACK", false);
    EXPECT_EQ(ReadFile(config_dir(kTodoId) + "/settings.ini"),
              "[Settings]\nMarkers=TODO, FIXME, HACK\nCaseSensitive=0\n");
    EXPECT_EQ(filter_entries(), (std::vector<std::string>{"All", "TODO", "FIXME", "HACK"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"FIXME|t.bas|3|c"}));
    gtk_combo_box_set_active(filter(), 0);
    EXPECT_EQ(rows().size(), 4u);

    // A filter on a marker that is gone falls back to All.
    gtk_combo_box_set_active(filter(), 3);
    configure("", true, true);
    EXPECT_EQ(ReadFile(config_dir(kTodoId) + "/settings.ini"), "[Settings]\nMarkers=TODO, FIXME\nCaseSensitive=1\n");
    EXPECT_EQ(gtk_combo_box_get_active(filter()), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"TODO|t.bas|1|a", "FIXME|t.bas|3|c"}));
}

}  // namespace
