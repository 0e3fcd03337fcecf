// The build's plug-ins loaded in-process over real editor tabs, with a fresh configuration folder.
#pragma once
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "editor/editor_fixture.h"
#include "plugins/host/plugin_host_private.h"
#include "plugins/host/plugin_manager.h"
#include "plugins/plugin_fixture.h"

class AddonTest : public EditorTest {
protected:
    std::string home;

    void SetUp() override {
        EditorTest::SetUp();
        if (IsSkipped()) return;
        home = FreshTestHome();
        BeforeLoading();
        SUBPLUGINSSYSTEMINIT();
        SUBPLUGINSSCANDIRECTORY(std::string(ZUNVAR_BUILD_DIR) + "/plugins");
    }
    void TearDown() override {
        if (TestHasDisplay()) ShutdownPluginsKeepingStdout();
        EditorTest::TearDown();
    }
    // Runs before the plug-ins load: settings files go here.
    virtual void BeforeLoading() {}

    std::string config_dir(const std::string& id) { return home + "/.Zunvar/plugins_config/" + id; }
    // The bottom notebook's page whose tab label reads title.
    static GtkWidget* bottom_page(const std::string& title) {
        GtkNotebook* nb = GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK);
        for (int i = 0, n = gtk_notebook_get_n_pages(nb); i < n; ++i) {
            GtkWidget* page = gtk_notebook_get_nth_page(nb, i);
            const gchar* label = gtk_notebook_get_tab_label_text(nb, page);
            if (label && title == label) return page;
        }
        return nullptr;
    }
    static std::string clipboard_text() {
        gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::string s = t ? t : "";
        g_free(t);
        return s;
    }
    // A press of a mouse button at (x, y) of window, through GTK's event dispatch.
    static void press_button(GdkWindow* window, double x, double y, guint button) {
        GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
        ev->button.window = GDK_WINDOW(g_object_ref(window));
        ev->button.x = x;
        ev->button.y = y;
        ev->button.button = button;
        ev->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
        PumpEvents();
    }
    // The item labelled label of the menu popped up now, activated as a click does; false (the menu
    // closed) when there is no such menu or item.
    static bool activate_popup_item(const std::string& label) {
        GtkWidget* grab = gtk_grab_get_current();
        if (!grab || !GTK_IS_MENU(grab)) return false;
        for (GtkWidget* item : FindWidgets(grab, GTK_TYPE_MENU_ITEM)) {
            const gchar* l = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
            if (l && label == l) {
                gtk_menu_shell_activate_item(GTK_MENU_SHELL(grab), item, TRUE);
                PumpEvents();
                return true;
            }
        }
        gtk_menu_shell_cancel(GTK_MENU_SHELL(grab));
        PumpEvents();
        return false;
    }
    static void set_clipboard(const std::string& text) {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
    }
};
