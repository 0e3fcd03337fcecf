// The editor's right-click menu: items, their order and sensitivities, and what a right click does to the caret.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "settings/shortcuts_manager.h"

namespace {

// Checks the editor's context menu by building it, flattening it into rows of label and
// sensitivity, and comparing these with an expected list. Shortcut text comes from the same lookup
// the application offers, so changed bindings do not break the expectations. Most checks build the
// menu without showing it; the right-click test instead passes a made-up button event to the
// handler and closes the menu that pops up. The tests change shared settings and debugger state,
// which the menu builder reads at build time.
struct Row {
    std::string label;  // "-" for a separator
    bool sensitive;
};

std::vector<Row> walk(GtkWidget* menu) {
    std::vector<Row> rows;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* k = kids; k; k = k->next) {
        GtkWidget* item = GTK_WIDGET(k->data);
        // Separators are tested first because they carry no useful label; their sensitivity is
        // recorded as true whatever the widget says.
        if (GTK_IS_SEPARATOR_MENU_ITEM(item))
            rows.push_back({"-", true});
        else
            rows.push_back({gtk_menu_item_get_label(GTK_MENU_ITEM(item)), (bool)gtk_widget_get_sensitive(item)});
    }
    g_list_free(kids);
    return rows;
}

void expect_rows(const std::vector<Row>& got, const std::vector<Row>& want) {
    // A differing row count stops the helper before got is indexed past its end. The assertion
    // returns from this helper only, so the calling test continues.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].label, want[i].label) << i;
        EXPECT_EQ(got[i].sensitive, want[i].sensitive) << want[i].label;
    }
}

// The label the menu shows for a command: with its binding when it has one.
std::string with_key(const std::string& label, int id) {
    std::string accel = FNSHORTCUTSGETACCELBYCMDID((intptr_t)id);
    // With a binding of Ctrl+C, for example, "Copy" becomes "Copy (Ctrl+C)"; an unbound command
    // keeps its plain label.
    return accel.empty() ? label : label + " (" + accel + ")";
}

GtkWidget* last_item(GtkWidget* menu) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    // The menu must have at least one item, because g_list_last gives null for an empty list.
    // Freeing the list leaves the item itself with the menu.
    GtkWidget* item = GTK_WIDGET(g_list_last(kids)->data);
    g_list_free(kids);
    return item;
}

class ContextMenuTest : public EditorTest {
protected:
    GtkWidget* open(const std::string& name, const std::string& text) {
        // Unlike open_focused, this neither grabs the focus nor pumps events; a test that needs a
        // settled layout has to pump.
        SUBOPENFILEBYPATH(file(name, text));
        return page(current());
    }
    static void right_click_at(GtkWidget* w, sptr_t pos) {
        GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
        ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
        ev->button.button = 3;
        // The small offsets move the point from the corner of the character cell to its inside, so
        // that hit testing finds the intended position.
        ev->button.x = (double)FNSCI(w, SCI_POINTXFROMPOSITION, 0, pos) + 1;
        ev->button.y = (double)FNSCI(w, SCI_POINTYFROMPOSITION, 0, pos) + 2;
        ev->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        // Calls the handler directly instead of dispatching the event, and expects it to report
        // the click as handled.
        EXPECT_TRUE(CBONEDITORBUTTONPRESS(w, &ev->button, nullptr));
        gdk_event_free(ev);
        PumpEvents();
        // Close the popped-up menu again.
        GtkWidget* grab = gtk_grab_get_current();
        if (grab && GTK_IS_MENU(grab)) gtk_menu_shell_cancel(GTK_MENU_SHELL(grab));
        PumpEvents();
    }
};

TEST_F(ContextMenuTest, EditMenuHoldsItsItemsInOrderWithSensitivities) {
    // Loads the bindings first, since the last check of this test needs a non-empty one for
    // command 204.
    SUBSHORTCUTSSYSTEMINIT();
    GtkWidget* w = open("a.bas", "alpha beta\n");
    // The unedited state has to come first: typing leaves an undo step in the document, which the
    // next round would still see.
    struct State {
        bool selection, edited, folding;
    } states[] = {{false, false, true}, {true, true, false}};
    for (const auto& s : states) {
        G_TIDE.ENABLECODEFOLDING = s.folding;
        if (s.edited) type_text(w, "x");
        // Positions 0 to 5 cover "alpha". Setting both ends to 0 leaves an empty selection, which
        // must disable Cut, Copy and Delete.
        FNSCI(w, SCI_SETSEL, 0, s.selection ? 5 : 0);
        GtkWidget* menu = FNBUILDEDITORCONTEXTMENU(w);
        // A new menu has only a floating reference. Sinking it makes the test an owner, so the
        // menu survives until the final unref after destroy.
        g_object_ref_sink(menu);
        // Whether pasting is possible can depend on the environment, so the expected value is
        // asked of the editor and not fixed.
        bool can_paste = FNSCI(w, SCI_CANPASTE) != 0;
        expect_rows(walk(menu), {
                                    {with_key("Go to Definition", 233), true},
                                    {with_key("Navigate Back", 234), true},
                                    {with_key("Show Symbol Type", 235), true},
                                    {"-", true},
                                    {with_key("Undo", 201), s.edited},
                                    {with_key("Redo", 202), false},
                                    {"-", true},
                                    {with_key("Cut", 203), s.selection},
                                    {with_key("Copy", 204), s.selection},
                                    {with_key("Paste", 205), can_paste},
                                    {"Delete", s.selection},
                                    {with_key("Select All", 206), true},
                                    {"-", true},
                                    {with_key("Format Indentation", 213), true},
                                    {"-", true},
                                    {with_key("Fold All", 412), s.folding},
                                    {with_key("Unfold All", 413), s.folding},
                                    {"-", true},
                                    {"Syntax Highlighting", true},
                                });
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
    // Command id 0 stands for an item without a shortcut, so its label comes back unchanged.
    EXPECT_EQ(FNFORMATCTXMENULABELWITHSHORTCUT("Delete", 0), "Delete");
    EXPECT_EQ(FNFORMATCTXMENULABELWITHSHORTCUT("Copy", 204), "Copy (" + FNSHORTCUTSGETACCELBYCMDID(204) + ")");
    // Proves that the comparison above really involved a binding and not an empty pair of
    // brackets.
    EXPECT_FALSE(FNSHORTCUTSGETACCELBYCMDID(204).empty());
}

TEST_F(ContextMenuTest, DebugMenuReplacesTheEditItemsWhileATargetExists) {
    GtkWidget* w = open("d.bas", "print 1\n");
    // Run to Cursor is expected only for target state 2 while not running: state 1 fails on the
    // first condition, and the last case on the second.
    struct Case {
        int64_t target;
        bool running;
        bool run_to_cursor;
    } cases[] = {{1, false, false}, {2, false, true}, {2, true, false}};
    for (const auto& c : cases) {
        G_TDBG.TARGETSTATE = c.target;
        G_TDBG.ISRUNNING = c.running;
        GtkWidget* menu = FNBUILDEDITORCONTEXTMENU(w);
        g_object_ref_sink(menu);
        // The test sets no breakpoint and selects no text, and expects the condition item and Copy
        // to be insensitive.
        expect_rows(walk(menu), {
                                    {with_key("Toggle Breakpoint", 551), true},
                                    {"Edit Condition / Ignore Count...", false},
                                    {with_key("Run to Cursor", 558), c.run_to_cursor},
                                    {"-", true},
                                    {with_key("Copy", 204), false},
                                    {with_key("Select All", 206), true},
                                });
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
    // The fixture's own setup and teardown do not reset ISRUNNING, so a value left here would
    // reach later tests.
    G_TDBG.ISRUNNING = false;
    G_TDBG.TARGETSTATE = 0;
}

TEST_F(ContextMenuTest, SyntaxSubmenuChecksTheTabModeAndSwitchesOnlyToAnother) {
    GtkWidget* w = open("s.bas", "x\n");
    TEDITORTAB* t = FNGETTABFROMWIDGET(w);
    ASSERT_EQ(t->SYNTAXMODE, SYNTAXMODE_FREEBASIC);
    GtkWidget* menu = FNBUILDEDITORCONTEXTMENU(w);
    g_object_ref_sink(menu);
    // Relies on the syntax entry being the last item of the edit menu, as the expected list in the
    // first test also requires.
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(last_item(menu)));
    ASSERT_NE(sub, nullptr);
    GList* kids = gtk_container_get_children(GTK_CONTAINER(sub));
    std::vector<std::string> labels;
    for (GList* k = kids; k; k = k->next) labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(k->data)));
    // The order matters beyond looks, because the checks below pick entries by index: 0 is
    // FreeBasic and 4 is TEXT.
    EXPECT_EQ(labels, (std::vector<std::string>{"FreeBasic", "ASM", "C++", "RC", "TEXT", "Batch", "Bash / Shell",
                                                 "Makefile"}));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(kids, 0))));
    // Activating the check item fires its signal handler, which must change the mode of the tab
    // itself.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(kids, 4)), TRUE);
    EXPECT_EQ(t->SYNTAXMODE, SYNTAXMODE_TEXT);
    g_list_free(kids);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
}

TEST_F(ContextMenuTest, RightClickKeepsASelectionItHitsAndMovesTheCaretOtherwise) {
    GtkWidget* w = open("r.bas", "alpha beta gamma\nsecond line\n");
    PumpEvents();
    // Selects "alpha beta", positions 0 to 10, so the click at 3 falls inside the selection and
    // must leave both ends alone.
    FNSCI(w, SCI_SETSEL, 0, 10);
    right_click_at(w, 3);
    EXPECT_EQ(FNSCI(w, SCI_GETSELECTIONSTART), 0);
    EXPECT_EQ(FNSCI(w, SCI_GETSELECTIONEND), 10);
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, w);
    sptr_t outside = FNSCI(w, SCI_POSITIONFROMLINE, 1) + 3;
    right_click_at(w, outside);
    EXPECT_EQ(FNSCI(w, SCI_GETCURRENTPOS), outside);
    // Equal ends mean that the old selection was dropped and not merely extended to the new caret.
    EXPECT_EQ(FNSCI(w, SCI_GETSELECTIONSTART), FNSCI(w, SCI_GETSELECTIONEND));
}

}  // namespace
