// Sizing of the larger dialogs against the work area (the test server's screen is 1600 x 1200).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/editor_fixture.h"
#include "editor/gui_editor.h"
#include "project/external_tools_dialog.h"
#include "project/gui_project.h"
#include "support/test_support.h"

namespace {

// Checks on a real GTK display how dialogs take their size from the wanted size and the monitor's
// work area. The table tests hand a plain window to the sizing call and read the stored default
// size back, without showing the window. A second group puts content into the scroll wrapper,
// which lets a window be smaller than what it holds. Smaller screens are covered by running the
// same test again in child processes, chosen by an environment variable. The last test measures
// prompts while they are open.
struct TSIZECASE {
    int64_t want_w, want_h;
    int expect_w, expect_h;
};

TEST(DialogSize, DefaultSizeIsRaisedAndCappedByTheWorkArea) {
    REQUIRE_DISPLAY();
    const TSIZECASE cases[] = {
        {540, 340, 540, 340},     // fits as asked
        {100, 50, 360, 300},      // raised to the smallest usable size
        {5000, 5000, 1440, 1056}, // 90 % and 88 % of 1600 x 1200
        {2000, 200, 1440, 300},
    };
    for (const TSIZECASE& c : cases) {
        GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // Width and height are clamped separately. For 2000 x 200 on 1600 x 1200 the width is cut
        // to 90 %, 1440, while the height is raised to 300. For 5000 x 5000 both caps apply: 1440
        // and 0.88 * 1200 = 1056.
        SUBAPPLYADAPTIVEDIALOGSIZE(win, c.want_w, c.want_h);
        int w = 0, h = 0;
        gtk_window_get_default_size(GTK_WINDOW(win), &w, &h);
        EXPECT_EQ(w, c.expect_w) << c.want_w << "x" << c.want_h;
        EXPECT_EQ(h, c.expect_h) << c.want_w << "x" << c.want_h;
        gtk_widget_destroy(win);
    }
    SUBAPPLYADAPTIVEDIALOGSIZE(nullptr, 500, 500);  // no window: nothing to do
}

TEST(DialogSize, WithoutAStoredSizeTheWorkAreaBoundsTheWindow) {
    REQUIRE_DISPLAY();
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* big = gtk_drawing_area_new();
    // The request is larger than the screen in both directions, so the window can stay within the
    // limits below only if the scroll wrapper takes up the excess.
    gtk_widget_set_size_request(big, 3000, 3000);
    GtkWidget* scroll = FNWRAPWIDGETINDIALOGSCROLL(big);
    gtk_container_add(GTK_CONTAINER(win), scroll);
    SUBAPPLYADAPTIVEDIALOGSIZE(win, 0, 0);
    int w = -1, h = -1;
    gtk_window_get_default_size(GTK_WINDOW(win), &w, &h);
    EXPECT_EQ(w, -1);  // left alone
    gtk_widget_show_all(win);
    // GTK reports a width of 1 until a widget has been given its real allocation. The events are
    // drained once more afterwards, so that the limits are checked against the settled size.
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_width(win) > 1; }));
    PumpEvents();
    EXPECT_LE(gtk_widget_get_allocated_width(win), 1440);
    EXPECT_LE(gtk_widget_get_allocated_height(win), 1056);
    EXPECT_GE(gtk_widget_get_allocated_width(win), 320);
    gtk_widget_destroy(win);
}

TEST(DialogSize, ScrollWrapperHasNoFramesAndScrollsBothWays) {
    REQUIRE_DISPLAY();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* scroll = FNWRAPWIDGETINDIALOGSCROLL(box);
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(scroll);
    EXPECT_STREQ(gtk_widget_get_name(scroll), "fb_dialog_scroll");
    GtkPolicyType hp, vp;
    gtk_scrolled_window_get_policy(sw, &hp, &vp);
    EXPECT_EQ(hp, GTK_POLICY_AUTOMATIC);
    EXPECT_EQ(vp, GTK_POLICY_AUTOMATIC);
    EXPECT_EQ(gtk_scrolled_window_get_shadow_type(sw), GTK_SHADOW_NONE);
    EXPECT_EQ(gtk_scrolled_window_get_min_content_width(sw), 320);
    EXPECT_EQ(gtk_scrolled_window_get_min_content_height(sw), 240);
    EXPECT_TRUE(gtk_scrolled_window_get_propagate_natural_width(sw));
    EXPECT_TRUE(gtk_scrolled_window_get_propagate_natural_height(sw));
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroll));
    ASSERT_TRUE(GTK_IS_VIEWPORT(viewport));
    EXPECT_EQ(gtk_viewport_get_shadow_type(GTK_VIEWPORT(viewport)), GTK_SHADOW_NONE);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(viewport)), box);
    // The wrapper was not put into a container, so its reference is still floating. Sinking it
    // makes the test the owner, and the unref then destroys the wrapper together with the viewport
    // and the box inside.
    g_object_ref_sink(scroll);
    g_object_unref(scroll);

    GtkWidget* empty = FNWRAPWIDGETINDIALOGSCROLL(nullptr);
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(empty)), nullptr);
    g_object_ref_sink(empty);
    g_object_unref(empty);
}

}  // namespace

// Other work areas: each case runs in a child on an X server of that screen size.
TEST(DialogSize, SmallerWorkAreasCapTheSize) {
    struct TSCREENCASE {
        const char* screen;
        int expect_w, expect_h;
    };
    const TSCREENCASE cases[] = {
        {"1000x700x24", 540, 340},  // fits
        {"500x300x24", 450, 300},   // 90 % of the width; the height's floor of 300
    };
    // Without the variable this is the parent run, which starts one child per table entry and
    // returns. With it, the code below runs as the child for that one screen.
    const char* screen = getenv("ZV_TEST_SCREEN");
    if (!screen) {
        for (const TSCREENCASE& c : cases) RerunInChild({{"ZV_TEST_SCREEN", c.screen}});
        return;
    }
    REQUIRE_DISPLAY();
    for (const TSCREENCASE& c : cases) {
        if (strcmp(c.screen, screen) != 0) continue;
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
        // The expected sizes hold only if the work area is the whole requested screen, so a panel
        // or a wrong screen stops the test here. The depth is a fixed suffix and is not measured.
        ASSERT_EQ(std::to_string(area.width) + "x" + std::to_string(area.height) + "x24", c.screen);
        GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // At 500 x 300 the width becomes 0.9 * 500 = 450. The height cap would be 0.88 * 300 =
        // 264, but the floor of 300 wins. At 1000 x 700 the caps are 900 and 616, so 540 x 340
        // passes unchanged.
        SUBAPPLYADAPTIVEDIALOGSIZE(win, 540, 340);
        int w = 0, h = 0;
        gtk_window_get_default_size(GTK_WINDOW(win), &w, &h);
        EXPECT_EQ(w, c.expect_w) << screen;
        EXPECT_EQ(h, c.expect_h) << screen;
        gtk_widget_destroy(win);
        return;
    }
    // Reached when the variable names a screen that the table lacks. Without this failure such a
    // child would pass with nothing checked.
    ADD_FAILURE() << "no case for " << screen;
}

// The small prompts (new file or folder, rename, add configuration) show their whole title and an
// entry wide enough for a path; the External Tools dialog's path entries likewise.
TEST(DialogSize, PromptsFitTheirTitleAndAPath) {
    REQUIRE_DISPLAY();
    const char* titles[] = {"Rename", "Add Build Configuration", "Select Files to Split, a longer title than most"};
    for (const char* title : titles) {
        int dialog_w = 0, title_w = 0, entry_chars = 0;
        // The sizes are taken inside the answer callback, while the prompt is open, and reach the
        // test through the captured locals. The title is measured with the dialog's own font
        // settings, so the comparison does not depend on a fixed pixel width.
        DialogAnswerer answer({[&](GtkWidget* dlg) {
            gtk_window_get_default_size(GTK_WINDOW(dlg), &dialog_w, nullptr);
            PangoLayout* layout = gtk_widget_create_pango_layout(dlg, title);
            pango_layout_get_pixel_size(layout, &title_w, nullptr);
            g_object_unref(layout);
            // With no entry in the dialog the count stays 0, and the check for 40 characters
            // fails.
            if (GtkWidget* entry = FindWidget(dlg, GTK_TYPE_ENTRY)) entry_chars = gtk_entry_get_width_chars(GTK_ENTRY(entry));
            gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
        }});
        std::string out;
        EXPECT_FALSE(FNPROMPTPROJECTTEXT(nullptr, title, "OK", "Name:", "x", nullptr, 4, out));
        EXPECT_GE(dialog_w, title_w + 160) << title;
        EXPECT_GE(entry_chars, 40) << title;
    }
    TEXTTOOLSDLGSTATE st;
    SUBEXTTOOLSDLGBUILD(st);
    for (GtkWidget* entry : {st.ENTCOMMAND, st.ENTARGS, st.ENTWORKDIR})
        EXPECT_GE(gtk_entry_get_width_chars(GTK_ENTRY(entry)), 36);
    gtk_widget_destroy(st.DIALOG);
}
