// Reload from Disk as... through the status bar's encoding menu, as a click opens it.
#include <functional>

#include "shell/test_dispatch_fixture.h"

namespace {

class StatusReload : public ShellWindowTest {};

// A left press on the status bar section that holds label.
void PressOn(GtkWidget* label) {
    GtkWidget* section = gtk_widget_get_parent(label);
    ASSERT_NE(gtk_widget_get_window(section), nullptr);
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(section)));
    ev->button.button = 1;
    ev->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(section))));
    gtk_widget_event(section, ev);
    gdk_event_free(ev);
}

// The item of a menu whose label is text, or null.
GtkWidget* ItemOf(GtkWidget* menu, const std::string& text) {
    GtkWidget* hit = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* k = kids; k && !hit; k = k->next) {
        if (!GTK_IS_MENU_ITEM(k->data) || GTK_IS_SEPARATOR_MENU_ITEM(k->data)) continue;
        const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(k->data));
        if (label && text == label) hit = GTK_WIDGET(k->data);
    }
    g_list_free(kids);
    return hit;
}

// The popped-up menu that offers item text, or null.
GtkWidget* ShownMenuWith(const std::string& text) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !found; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && child && GTK_IS_MENU(child) && ItemOf(child, text))
            found = child;
    }
    g_list_free(all);
    return found;
}

}  // namespace

// The byte order mark decides the decoding whatever was asked for, and the Log names what was used.
TEST_F(StatusReload, TheLogNamesTheEncodingTheTextWasDecodedFrom) {
    std::string path = dir_ + "/wide.bas";
    const std::string bytes("\xFF\xFE\x00\x00" "A\x00\x00\x00" "\n\x00\x00\x00", 12);
    ASSERT_TRUE(WriteFile(path, bytes));
    SUBOPENFILEBYPATH(path);
    GtkWidget* sci = FNGETCURRENTFOCUSEDEDITORWIDGET();
    ASSERT_NE(sci, nullptr);
    gtk_widget_grab_focus(sci);
    PumpEvents();
    ClearLog();

    PressOn(G_TIDE.STATUSENCLABEL);
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (menu = ShownMenuWith("Reload from Disk as...")) != nullptr; }));
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(ItemOf(menu, "Reload from Disk as...")));
    ASSERT_NE(sub, nullptr);
    GtkWidget* latin = ItemOf(sub, "ISO-8859-1");
    ASSERT_NE(latin, nullptr);
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(sub), latin, TRUE);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
    PumpEvents();

    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(G_TIDE.STATUSENCLABEL))), "UTF-32LE BOM");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Reloaded with encoding: UTF-32LE"}));
}
