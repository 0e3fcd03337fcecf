// Sizing and scrolling shared by the larger dialogs.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <gtk/gtk.h>

#include "editor/gui_editor.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

namespace {

// These minimums also win over the monitor's share, so on a very small work area a dialog may be
// larger than that share.
constexpr int kMinDialogWidth = 360;
constexpr int kMinDialogHeight = 300;

// The monitor showing the main window, else the primary one, else the first.
GdkMonitor* dialog_monitor(GdkDisplay* display) {
    // Null until the main window is realized; the lookup then falls through to the primary
    // monitor.
    GdkWindow* main_gdk = G_TIDE.MAINWINDOW ? gtk_widget_get_window(G_TIDE.MAINWINDOW) : nullptr;
    GdkMonitor* monitor = main_gdk ? gdk_display_get_monitor_at_window(display, main_gdk) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

}  // namespace

// Has two modes. With both sizes positive it sets a default size, raised to the minimums and cut
// to the monitor's share; otherwise it leaves the size to the content and sets just a maximum. On
// a 1920 x 1040 work area the share is 1728 x 915, so a request for 2000 x 200 becomes 1728 x 300.
void SUBAPPLYADAPTIVEDIALOGSIZE(GtkWidget* window, int64_t width, int64_t height) {
    if (!window) return;
    bool wanted = width > 0 && height > 0;
    int raised_w = (int)std::max<int64_t>(width, kMinDialogWidth);
    int raised_h = (int)std::max<int64_t>(height, kMinDialogHeight);
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? dialog_monitor(display) : nullptr;
    GdkRectangle area{0, 0, 0, 0};
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    // Without a usable work area there is no upper bound to apply: a wanted size gets its minimums
    // alone, and a content-sized window stays as it is.
    if (area.width <= 0 || area.height <= 0) {
        if (wanted) gtk_window_set_default_size(GTK_WINDOW(window), raised_w, raised_h);
        return;
    }
    int max_w = std::max(kMinDialogWidth, (int)std::lround(area.width * 0.9));
    int max_h = std::max(kMinDialogHeight, (int)std::lround(area.height * 0.88));
    if (wanted) {
        gtk_window_set_default_size(GTK_WINDOW(window), std::min(max_w, raised_w), std::min(max_h, raised_h));
        return;
    }
    GdkGeometry hints{};
    hints.max_width = max_w;
    hints.max_height = max_h;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MAX_SIZE);
}

// Only ever widens, so it belongs after SUBAPPLYADAPTIVEDIALOGSIZE, whose default size would
// otherwise replace the width set here.
void SUBFITDIALOGTOTITLE(GtkWidget* dialog) {
    const char* title = dialog && GTK_IS_WINDOW(dialog) ? gtk_window_get_title(GTK_WINDOW(dialog)) : nullptr;
    if (!title) return;
    PangoLayout* layout = gtk_widget_create_pango_layout(dialog, title);
    int text_w = 0;
    pango_layout_get_pixel_size(layout, &text_w, nullptr);
    g_object_unref(layout);
    // Title bars draw the title in a larger, bold face, beside their buttons.
    int want = std::max(kMinDialogWidth, (int)std::lround(text_w * 1.3) + 160);
    // GTK reports -1 for a size that was never set. Such a width counts as too small, and a height
    // of -1 is handed back unchanged, which leaves it unset.
    int w = -1, h = -1;
    gtk_window_get_default_size(GTK_WINDOW(dialog), &w, &h);
    if (w < want) gtk_window_set_default_size(GTK_WINDOW(dialog), want, h);
}

GtkWidget* FNWRAPWIDGETINDIALOGSCROLL(GtkWidget* child) {
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_name(scroll, "fb_dialog_scroll");
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(scroll);
    gtk_scrolled_window_set_policy(sw, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(sw, GTK_SHADOW_NONE);
    gtk_scrolled_window_set_min_content_width(sw, 320);
    gtk_scrolled_window_set_min_content_height(sw, 240);
    // Lets the scroller ask for the child's natural size, so that scroll bars appear when the
    // window is smaller than the content instead of from the start.
    gtk_scrolled_window_set_propagate_natural_width(sw, TRUE);
    gtk_scrolled_window_set_propagate_natural_height(sw, TRUE);
    if (!child) return scroll;
    gtk_container_add(GTK_CONTAINER(scroll), child);
    // A child without its own scrolling lands in a viewport, which would draw a second frame.
    GtkWidget* inner = gtk_bin_get_child(GTK_BIN(scroll));
    if (inner && GTK_IS_VIEWPORT(inner)) gtk_viewport_set_shadow_type(GTK_VIEWPORT(inner), GTK_SHADOW_NONE);
    return scroll;
}

// The dialog comes back neither run nor shown; the caller runs it, reads the file name and
// destroys it.
GtkWidget* FNNEWFILTEREDOPENCHOOSER(GtkWidget* near, const std::string& title, const std::string& filter_name,
                                    const std::vector<const char*>& patterns) {
    // gtk_widget_get_toplevel returns the topmost ancestor even when that is no window, hence the
    // type test before it becomes the parent.
    GtkWidget* top = near ? gtk_widget_get_toplevel(near) : nullptr;
    GtkWidget* dlg = gtk_file_chooser_dialog_new(
        title.c_str(), top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNLANGSTR("COMMON_SELECT", "Select").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter* named = gtk_file_filter_new();
    gtk_file_filter_set_name(named, filter_name.c_str());
    for (const char* p : patterns) gtk_file_filter_add_pattern(named, p);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), named);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, FNLANGSTR("FILTER_ALL_FILES", "All Files (*)").c_str());
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), all);
    // The named filter is active at first, and the user can switch to all files.
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dlg), named);
    return dlg;
}
