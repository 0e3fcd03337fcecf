// The welcome page: its lists, hints and clicks.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "editor_fixture.h"
#include "settings/shortcuts_manager.h"

namespace {

// Names work like classes here, since many widgets share one. The order is that of the walk, which
// the tests use to take the first list entry. The pointers are borrowed and die when the page
// rebuilds its lists, so fetch them again after a refresh.
std::vector<GtkWidget*> named(GtkWidget* root, const char* name) {
    std::vector<GtkWidget*> out;
    CollectWidgets(root, [name](GtkWidget* w) { return !g_strcmp0(gtk_widget_get_name(w), name); }, out);
    return out;
}

// Column col of a grid's rows, top to bottom.
std::vector<std::string> grid_column(GtkWidget* grid, int col) {
    std::vector<std::string> out;
    // Stops at the first row without a widget in this column, so a gap would hide the rows below
    // it. Each cell must be a label; an empty grid gives an empty vector.
    for (int row = 0; GtkWidget* w = gtk_grid_get_child_at(GTK_GRID(grid), col, row); ++row)
        out.push_back(gtk_label_get_text(GTK_LABEL(w)));
    return out;
}

std::vector<std::string> label_texts(GtkWidget* root, const char* name) {
    std::vector<std::string> out;
    for (GtkWidget* w : named(root, name)) out.push_back(gtk_label_get_text(GTK_LABEL(w)));
    return out;
}

}  // namespace

class WelcomeTest : public EditorTest {
protected:
    // Only stores paths and creates no files, which is enough because the page lists entries
    // without looking on disk. Both the loop and the count stop at the array's size, so a larger n
    // can't run past it.
    void fill_recent(std::array<std::string, RECENT_FILES_CAPACITY>& list, intptr_t& count, int n,
                     const std::string& stem) {
        for (int i = 0; i < n && i < (int)list.size(); ++i) list[(size_t)i] = dir + "/" + stem + std::to_string(i);
        count = std::min<intptr_t>(n, (intptr_t)list.size());
    }
};

TEST_F(WelcomeTest, ListsAreCappedAndEmptyOnesSayNone) {
    GtkWidget* page = G_TIDE.WELCOMEPANEL;
    EXPECT_STREQ(gtk_widget_get_name(page), "fb_welcome_page");
    EXPECT_EQ(label_texts(page, "fb_welcome_title"), std::vector<std::string>{"Zunvar"});
    EXPECT_EQ(named(page, "fb_welcome_action_btn").size(), 4u);
    EXPECT_EQ(label_texts(page, "fb_welcome_muted"),
              (std::vector<std::string>{"No recent projects", "No recent files"}));
    // Without bindings every hint shows "-" (an earlier test in this process may have loaded them).
    int64_t bindings = G_ISHORTCUTCOUNT;
    // The bindings are looked up during the refresh, so a zero count for that one call is enough
    // to find none.
    G_ISHORTCUTCOUNT = 0;
    SUBREFRESHWELCOMEPAGE();
    EXPECT_EQ(grid_column(G_TIDE.WELCOMESHORTCUTSGRID, 1), std::vector<std::string>(5, "-"));
    // The count is global to the process, and later tests would otherwise see no shortcuts.
    G_ISHORTCUTCOUNT = bindings;

    for (int i = 0; i < 10; ++i) G_TIDE.RECENTPROJECTS[(size_t)i] = dir + "/p" + std::to_string(i) + ".fbp";
    G_TIDE.RECENTPROJECTCOUNT = 10;
    fill_recent(G_TIDE.RECENTFILES, G_TIDE.RECENTFILECOUNT, 20, "f");
    SUBREFRESHWELCOMEPAGE();
    // Ten projects and twenty files were offered; the page shows at most 6 and 8 of them.
    EXPECT_EQ(named(G_TIDE.WELCOMERECENTPROJECTSBOX, "fb_welcome_recent_btn").size(), 6u);
    EXPECT_EQ(named(G_TIDE.WELCOMERECENTFILESBOX, "fb_welcome_recent_btn").size(), 8u);
    EXPECT_TRUE(named(page, "fb_welcome_muted").empty());
    std::vector<std::string> names = label_texts(G_TIDE.WELCOMERECENTFILESBOX, "fb_welcome_recent_name");
    // The stored path dir + "/f0" is shown in two labels, the name here and its folder below.
    EXPECT_EQ(names.front(), "f0");
    EXPECT_EQ(label_texts(G_TIDE.WELCOMERECENTFILESBOX, "fb_welcome_recent_dir").front(), dir);
}

TEST_F(WelcomeTest, HintsShowTheCurrentBindings) {
    // Has to come before the refresh, which puts the bindings of that moment into the labels.
    SUBSHORTCUTSSYSTEMINIT();
    SUBREFRESHWELCOMEPAGE();
    std::vector<std::string> caps = grid_column(G_TIDE.WELCOMESHORTCUTSGRID, 1);
    EXPECT_EQ(label_texts(G_TIDE.WELCOMESHORTCUTSGRID, "fb_welcome_keycap").size(), 5u);
    // Stops here on a wrong count, since the next lines index into the vector.
    ASSERT_EQ(caps.size(), 5u);
    // Compared with the manager's own answer and not a fixed key, so a changed default binding
    // does not break the test.
    EXPECT_EQ(caps[0], FNSHORTCUTSGETACCELBYCMDID((int64_t)207));
    EXPECT_NE(caps[0], "-");
    EXPECT_EQ(label_texts(G_TIDE.WELCOMESHORTCUTSGRID, "fb_welcome_hint_text").size(), 5u);
    EXPECT_EQ(grid_column(G_TIDE.WELCOMESHORTCUTSGRID, 0),
              (std::vector<std::string>{"Find...", "Go to Definition", "Compile Current File", "Quick Run",
                                        "Debug (Compile & Start)"}));
}

TEST_F(WelcomeTest, ClickOnAVanishedFileRebuildsTheList) {
    std::string kept = file("kept.bas", "' kept\n");
    // This path is never created, while the second entry exists on disk.
    G_TIDE.RECENTFILES[0] = dir + "/gone.bas";
    G_TIDE.RECENTFILES[1] = kept;
    G_TIDE.RECENTFILECOUNT = 2;
    SUBREFRESHWELCOMEPAGE();
    PumpEvents();
    // The shot for a look at the page: the window as the user sees it.
    GdkWindow* win = gtk_widget_get_window(G_TIDE.MAINWINDOW);
    // The picture is optional: without one the test goes on, and a failed save is ignored. The
    // pixbuf is a new reference and must be released here.
    if (GdkPixbuf* shot = gdk_pixbuf_get_from_window(win, 0, 0, gdk_window_get_width(win), gdk_window_get_height(win))) {
        gdk_pixbuf_save(shot, (std::string(ZUNVAR_BUILD_DIR) + "/welcome_page.png").c_str(), "png", nullptr, nullptr);
        g_object_unref(shot);
    }
    std::vector<GtkWidget*> buttons = named(G_TIDE.WELCOMERECENTFILESBOX, "fb_welcome_recent_btn");
    ASSERT_EQ(buttons.size(), 2u);
    // The click finds the file missing, logs it, drops the entry and rebuilds the list, after
    // which the pointers in buttons are stale.
    gtk_button_clicked(GTK_BUTTON(buttons[0]));
    PumpEvents();
    EXPECT_NE(log().find("File not found on disk: " + dir + "/gone.bas"), std::string::npos);
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 1);
    EXPECT_EQ(label_texts(G_TIDE.WELCOMERECENTFILESBOX, "fb_welcome_recent_name"),
              std::vector<std::string>{"kept.bas"});
    // The remaining entry opens by its new index.
    buttons = named(G_TIDE.WELCOMERECENTFILESBOX, "fb_welcome_recent_btn");
    ASSERT_EQ(buttons.size(), 1u);
    // "kept.bas" has moved from index 1 to 0; a button still holding the old index would miss it.
    gtk_button_clicked(GTK_BUTTON(buttons[0]));
    ASSERT_NE(FNGETACTIVEEDITORTAB(), nullptr);
    EXPECT_EQ(FNGETACTIVEEDITORTAB()->FILEPATH, kept);
}

// Files opened while tabs hide the page leave it as it is; it lists them once the last tab closes.
TEST_F(WelcomeTest, TheHiddenPageIsFilledWhenShownAgain) {
    // Starts from an empty list, so the names at the end come only from the two files opened here.
    G_TIDE.RECENTFILECOUNT = 0;
    SUBREFRESHWELCOMEPAGE();
    SUBOPENFILEBYPATH(file("one.bas", "' one\n"));
    ASSERT_FALSE(gtk_widget_get_visible(G_TIDE.WELCOMEPANEL));
    GList* rows = gtk_container_get_children(GTK_CONTAINER(G_TIDE.WELCOMERECENTFILESBOX));
    ASSERT_NE(rows, nullptr);
    gpointer first = rows->data;
    // Frees only the list cells; the row widgets still belong to the box.
    g_list_free(rows);
    // GObject sets first to null when that row is destroyed, which turns a rebuild of the list
    // into something the test can see.
    g_object_add_weak_pointer(G_OBJECT(first), &first);
    SUBOPENFILEBYPATH(file("two.bas", "' two\n"));
    EXPECT_NE(first, nullptr);  // not rebuilt while hidden
    // first is a local variable: if the link stayed, destroying the row later would write into a
    // dead stack slot. A null first means the row, and the link with it, is already gone.
    if (first) g_object_remove_weak_pointer(G_OBJECT(first), &first);
    while (TEDITORTAB* t = FNGETACTIVEEDITORTAB()) CBONCLOSETABCLICKED(nullptr, t->SCIWIDGET);
    PumpEvents();
    ASSERT_TRUE(gtk_widget_get_visible(G_TIDE.WELCOMEPANEL));
    // The file opened last comes first.
    EXPECT_EQ(label_texts(G_TIDE.WELCOMERECENTFILESBOX, "fb_welcome_recent_name"),
              (std::vector<std::string>{"two.bas", "one.bas"}));
}
