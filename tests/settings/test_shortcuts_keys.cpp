// Key dispatch through the main window's key handler, on real widgets of a private X server.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debugger/dbg_core.h"
#include "editor/sci_compat.h"
#include "project/external_tools.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

// X11 after gtest: its macros clash with gtest's names.
#include <X11/XKBlib.h>
#include <gdk/gdkx.h>

namespace {

std::string IniPath() { return TestHome() + "/.Zunvar/ide.ini"; }

sptr_t Sci(GtkWidget* sci, unsigned int msg, uptr_t w = 0, sptr_t l = 0) {
    return scintilla_send_message(SCINTILLA(sci), msg, w, l);
}

std::string SciText(GtkWidget* sci) {
    // One byte more than the text, for the terminating zero that Scintilla writes. It is cut off
    // again below, so "abc" uses a buffer of 4 and returns 3 characters.
    std::string buf((size_t)Sci(sci, SCI_GETLENGTH) + 1, '\0');
    Sci(sci, SCI_GETTEXT, buf.size(), (sptr_t)buf.data());
    buf.resize(buf.size() - 1);
    return buf;
}

// A key event as the X server would deliver it: key value, modifiers and the physical key.
GdkEvent* MakeKeyEvent(GtkWidget* win, guint keyval, guint state, gint group = -1) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the window, so the event needs one of its own.
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    GdkDisplay* display = gtk_widget_get_display(win);
    // The first key that carries the value supplies the keycode and group. If no key has it, both
    // stay 0, as gdk_event_new left them.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
        ev->key.hardware_keycode = (guint16)keys[0].keycode;
        ev->key.group = (guint8)keys[0].group;
    }
    g_free(keys);
    // A group given by the caller replaces the one from the keymap, and -1 leaves it alone.
    if (group >= 0) ev->key.group = (guint8)group;
    // gdk_event_new sets no device, so the seat's keyboard is attached by hand.
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    return ev;
}

// Runs a program on this process's display to its end; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the synchronous call. The list must end with a
    // null pointer.
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    gint status = -1;
    gboolean ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                                &status, nullptr);
    // The status means something only if the program was started, hence the order of the two
    // tests.
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// XTEST is loaded at run time: the test binaries do not link it.
bool FakeKey(Display* xd, KeyCode code, bool press) {
    using FakeKeyFn = int (*)(Display*, unsigned int, int, unsigned long);
    // Looked up once and then kept; the library is never closed, so the pointer stays valid. If
    // the library or the symbol is missing, every call returns false and the asserting test fails
    // instead of waiting for a key that never comes.
    static FakeKeyFn fn = [] {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        return lib ? (FakeKeyFn)dlsym(lib, "XTestFakeKeyEvent") : nullptr;
    }();
    return fn && fn(xd, code, press ? True : False, 0) != 0;
}

gboolean RecordKeyval(GtkWidget*, GdkEventKey* event, gpointer data) {
    *static_cast<guint*>(data) = event->keyval;
    // FALSE lets the signal go on to the next handler, so recording a key does not consume it.
    return FALSE;
}

// The test process's own X server (test_main starts one per process), so its focus, clipboard
// and keyboard layout belong to this test alone.
Display* X() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Gives the window the X input focus, as a window manager would.
bool FocusWindow(GtkWidget* win) {
    // X refuses the focus to a window that is not viewable, so the mapping has to come first.
    if (!PumpUntil([&] { return gtk_widget_get_mapped(win); })) return false;
    Display* xd = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(win));
    XSetInputFocus(xd, GDK_WINDOW_XID(gtk_widget_get_window(win)), RevertToParent, CurrentTime);
    XSync(xd, False);
    // The focus change comes back as an event. Keys sent before GTK has handled it could miss the
    // window.
    return PumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(win)); });
}

// Builds one window with three kinds of focus target: a text entry, a tree and a Scintilla editor.
// Press sends real keys through the X server and GTK. Handled and Formatted pass a made-up event
// straight to the shortcut functions, so the focused widget does not see it.
class KeyDispatch : public ::testing::Test {
protected:
    GtkWidget* win = nullptr;
    guint last_key = 0;
    GtkWidget* entry = nullptr;
    GtkWidget* tree = nullptr;
    GtkWidget* sci = nullptr;

    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        // Start-up reads ide.ini.bak when ide.ini is missing: an earlier test's files all go.
        g_mkdir_with_parents((FreshTestHome() + "/.Zunvar").c_str(), 0755);
        G_TDBG.TARGETSTATE = 0;
        SUBLOADIDEPREFERENCESFROMINI();  // chooses the settings file, as start-up does
        SUBSHORTCUTSSYSTEMINIT();

        win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        entry = gtk_entry_new();
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, "row", -1);
        tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        // The view holds its own reference to the model, which now goes away with the view.
        g_object_unref(store);
        sci = scintilla_new();
        gtk_widget_set_size_request(sci, 300, 200);
        gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), tree, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), sci, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(win), box);
        // Handlers run in the order in which they were connected. The recorder must come first,
        // because the main handler can consume a key and end the signal.
        g_signal_connect(win, "key-press-event", G_CALLBACK(RecordKeyval), &last_key);
        g_signal_connect(win, "key-press-event", G_CALLBACK(CBONMAINWINDOWKEYPRESS), nullptr);
        gtk_widget_show_all(win);
        G_TIDE.MAINWINDOW = win;
        ASSERT_TRUE(FocusWindow(win));
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, and win is still null then.
        if (win) gtk_widget_destroy(win);
        win = nullptr;
        // These globals would otherwise point to destroyed widgets in the next test.
        G_TIDE.MAINWINDOW = nullptr;
        G_TIDE.LASTFOCUSEDEDITOR = nullptr;
        G_TDBG.TARGETSTATE = 0;
        // The typed-keys test fills the external tool table, and its shortcut must not live on.
        SUBEXTTOOLSSETTABLE(nullptr, 0);
        remove(IniPath().c_str());
        PumpEvents();
    }
    // A physical key press with the modifier keys held, through the XTEST extension.
    void Press(guint keyval, const std::vector<KeySym>& mods) {
        Display* xd = X();
        KeyCode key = XKeysymToKeycode(xd, keyval);
        // Cleared so that the wait below cannot be satisfied by an earlier press of the same key.
        last_key = 0;
        for (KeySym m : mods) ASSERT_TRUE(FakeKey(xd, XKeysymToKeycode(xd, m), true));
        ASSERT_TRUE(FakeKey(xd, key, true) && FakeKey(xd, key, false));
        // Modifiers are released here so that they do not stay down for the next press.
        for (KeySym m : mods) ASSERT_TRUE(FakeKey(xd, XKeysymToKeycode(xd, m), false));
        XSync(xd, False);
        // Modifier presses are recorded too, so the wait is for the key itself. Shift+Y arrives as
        // "Y" and is compared in lower case, which is why callers pass lower-case key values.
        ASSERT_TRUE(PumpUntil([&] { return gdk_keyval_to_lower(last_key) == keyval; })) << gdk_keyval_name(keyval);
        // The recorder runs before the main handler, so the pending events are worked off before
        // the caller looks at the result.
        PumpEvents();
    }
    void PressCtrl(guint keyval) { Press(keyval, {XK_Control_L}); }
    bool Handled(guint keyval, guint state = 0, gint group = -1) {
        GdkEvent* ev = MakeKeyEvent(win, keyval, state, group);
        bool consumed = FNSHORTCUTSHANDLEKEYPRESS(&ev->key);
        gdk_event_free(ev);
        return consumed;
    }
    std::string Formatted(guint keyval, guint state = 0, gint group = -1) {
        GdkEvent* ev = MakeKeyEvent(win, keyval, state, group);
        std::string text = FNSHORTCUTSFORMATKEYEVENT(&ev->key);
        gdk_event_free(ev);
        return text;
    }
    void SetClipboard(const char* text) {
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
        PumpEvents();
    }
    std::string Clipboard() {
        gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        // GTK returns null when the clipboard holds no text, and that becomes an empty string.
        std::string out = t ? t : "";
        g_free(t);
        return out;
    }
};

constexpr guint CTRL = GDK_CONTROL_MASK;

TEST_F(KeyDispatch, TextEntryKeepsItsOwnEditKeys) {
    REQUIRE_DISPLAY();
    Sci(sci, SCI_SETTEXT, 0, (sptr_t) "editor text");
    // The editor has a selection of its own, "editor", so an edit key that went to it by mistake
    // would show in its text or selection.
    Sci(sci, SCI_SETSEL, 0, 6);
    G_TIDE.LASTFOCUSEDEDITOR = sci;
    gtk_entry_set_text(GTK_ENTRY(entry), "hello world");
    gtk_widget_grab_focus(entry);
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(win)), entry);

    for (guint k : {GDK_KEY_c, GDK_KEY_v, GDK_KEY_x, GDK_KEY_z, GDK_KEY_y, GDK_KEY_a})
        EXPECT_FALSE(Handled(k, CTRL)) << gdk_keyval_name(k);

    PressCtrl(GDK_KEY_a);
    gint start = -1, end = -1;
    ASSERT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 11);
    // Emptied first, so the text found after Ctrl+C must come from that press.
    SetClipboard("");
    PressCtrl(GDK_KEY_c);
    EXPECT_EQ(Clipboard(), "hello world");
    PressCtrl(GDK_KEY_x);
    EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(entry)), std::string(""));
    PressCtrl(GDK_KEY_v);
    PressCtrl(GDK_KEY_v);
    // The cut emptied the entry, so the doubled text shows that both pastes came from the
    // clipboard.
    EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(entry)), std::string("hello worldhello world"));
    // The editor was left alone.
    PressCtrl(GDK_KEY_z);
    EXPECT_EQ(SciText(sci), "editor text");
    // Still the end of the first selection, so neither Ctrl+A nor Ctrl+Z reached the editor.
    EXPECT_EQ(Sci(sci, SCI_GETSELECTIONEND), 6);

    // Other commands still run from the entry.
    EXPECT_TRUE(Handled(GDK_KEY_f, CTRL));
    EXPECT_TRUE(Handled(GDK_KEY_F3));
    EXPECT_TRUE(Handled(GDK_KEY_s, CTRL));
}

TEST_F(KeyDispatch, EditKeysReachTheLastFocusedEditorFromATree) {
    REQUIRE_DISPLAY();
    Sci(sci, SCI_SETTEXT, 0, (sptr_t) "alpha beta");
    // Selects "beta", characters 6 to 10.
    Sci(sci, SCI_SETSEL, 6, 10);
    G_TIDE.LASTFOCUSEDEDITOR = sci;
    gtk_widget_grab_focus(tree);
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(win)), tree);

    // A different text, so that finding "beta" afterwards proves the copy.
    SetClipboard("before");
    PressCtrl(GDK_KEY_c);
    EXPECT_EQ(Clipboard(), "beta");
    PressCtrl(GDK_KEY_a);
    EXPECT_EQ(Sci(sci, SCI_GETSELECTIONSTART), 0);
    EXPECT_EQ(Sci(sci, SCI_GETSELECTIONEND), 10);
    // From here each step builds on the one before: cut empties the editor, undo restores the
    // text, redo empties it again, and paste brings back what the cut put on the clipboard.
    PressCtrl(GDK_KEY_x);
    EXPECT_EQ(SciText(sci), "");
    PressCtrl(GDK_KEY_z);
    EXPECT_EQ(SciText(sci), "alpha beta");
    PressCtrl(GDK_KEY_y);
    EXPECT_EQ(SciText(sci), "");
    PressCtrl(GDK_KEY_v);
    EXPECT_EQ(SciText(sci), "alpha beta");
    // The commands act on the editor without taking the focus from the tree.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(win)), tree);

    // With no editor at all the edit keys are still consumed.
    G_TIDE.LASTFOCUSEDEDITOR = nullptr;
    EXPECT_EQ(FNGETFOCUSEDSCINTILLA(), nullptr);
    EXPECT_TRUE(Handled(GDK_KEY_c, CTRL));
    gtk_widget_grab_focus(sci);
    // The editor with the focus is found even though no last editor is remembered.
    EXPECT_EQ(FNGETFOCUSEDSCINTILLA(), sci);
}

TEST_F(KeyDispatch, ReboundKeyRunsItsCommandAndTheOldOneIsFree) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(WriteFile(IniPath(), "[Shortcuts]\ncmd_file_new = Ctrl+K\n"));
    SUBLOADIDEPREFERENCESFROMINI();  // chooses the settings file, as start-up does
    SUBSHORTCUTSSYSTEMINIT();
    EXPECT_EQ(Formatted(GDK_KEY_k, CTRL), "Ctrl+K");
    // The formatted text of a key event is what the lookup takes, so both must spell a binding
    // alike.
    EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL(Formatted(GDK_KEY_k, CTRL)), 101);
    EXPECT_TRUE(Handled(GDK_KEY_k, CTRL));
    EXPECT_FALSE(Handled(GDK_KEY_n, CTRL));
    // Unbound keys and bare modifiers reach the focused widget.
    EXPECT_FALSE(Handled(GDK_KEY_q, CTRL | GDK_MOD1_MASK));
    for (guint k : {GDK_KEY_Control_L, GDK_KEY_Shift_R, GDK_KEY_Alt_L, GDK_KEY_ISO_Level3_Shift, GDK_KEY_Caps_Lock}) {
        EXPECT_EQ(Formatted(k, CTRL), "") << gdk_keyval_name(k);
        EXPECT_FALSE(Handled(k, CTRL)) << gdk_keyval_name(k);
    }
    // A null event is simply not handled.
    EXPECT_FALSE(FNSHORTCUTSHANDLEKEYPRESS(nullptr));
    SUBSHORTCUTSSAVETOINI();
    EXPECT_NE(ReadFile(IniPath()).find("\nCMD_FILE_NEW=Ctrl+K\n"), std::string::npos);
}

TEST_F(KeyDispatch, TypedKeysRunWhatTheyAreBoundToAndPlainLettersReachTheEditor) {
    REQUIRE_DISPLAY();
    // Blanks and case as a hand-written ide.ini or tools.ini may carry them.
    ASSERT_TRUE(WriteFile(IniPath(), "[Shortcuts]\ncmd_edit_select_all = ctrl+k \n"));
    SUBLOADIDEPREFERENCESFROMINI();
    SUBSHORTCUTSSYSTEMINIT();
    std::string marker = TestHome() + "/tool-ran";
    TEXTERNALTOOL tool;
    SUBEXTTOOLINITDEFAULT(tool);
    tool.NAME = "Marker";
    tool.COMMAND = "/bin/sh";
    // The command appends, so the file gets one line per run and a second start would be noticed.
    tool.ARGS = "-c 'echo ran >> \"" + marker + "\"'";
    tool.OUTPUTMODE = 0;
    tool.SHORTCUT = " ctrl+Shift+j ";
    SUBEXTTOOLSSETTABLE(&tool, 1);
    Sci(sci, SCI_SETTEXT, 0, (sptr_t) "abc");
    gtk_widget_grab_focus(sci);
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(win)), sci);

    // The cases run in order on the same editor, each starting from the state left before. "x"
    // goes in front of "abc", Ctrl+K then selects all four characters, and Ctrl+J, bound to
    // nothing, changes nothing. Shift+Y replaces the selection with "Y", and only the last press
    // starts the tool.
    struct Case {
        guint keyval;
        std::vector<KeySym> mods;
        const char* text;
        sptr_t sel_start, sel_end;
        bool tool_runs;
    } cases[] = {
        {GDK_KEY_x, {}, "xabc", 1, 1, false},
        {GDK_KEY_k, {XK_Control_L}, "xabc", 0, 4, false},
        {GDK_KEY_j, {XK_Control_L}, "xabc", 0, 4, false},
        {GDK_KEY_y, {XK_Shift_L}, "Y", 1, 1, false},
        {GDK_KEY_j, {XK_Control_L, XK_Shift_L}, "Y", 1, 1, true},
    };
    for (const Case& c : cases) {
        Press(c.keyval, c.mods);
        EXPECT_EQ(SciText(sci), c.text) << gdk_keyval_name(c.keyval);
        EXPECT_EQ(Sci(sci, SCI_GETSELECTIONSTART), c.sel_start) << gdk_keyval_name(c.keyval);
        EXPECT_EQ(Sci(sci, SCI_GETSELECTIONEND), c.sel_end) << gdk_keyval_name(c.keyval);
        // The tool starts inside the key handler.
        EXPECT_EQ(FNEXTTOOLSISRUNNING() || g_file_test(marker.c_str(), G_FILE_TEST_EXISTS), c.tool_runs)
            << gdk_keyval_name(c.keyval);
    }
    // The tool runs on its own, so the marker file is read only after it has ended.
    EXPECT_TRUE(PumpUntil([&] { return !FNEXTTOOLSISRUNNING(); }));
    EXPECT_EQ(ReadFile(marker), "ran\n");
}

TEST_F(KeyDispatch, KeypadKeysShareTheMainKeysNames) {
    REQUIRE_DISPLAY();
    EXPECT_EQ(Formatted(GDK_KEY_KP_Enter), "Return");
    EXPECT_EQ(Formatted(GDK_KEY_KP_Home), "Home");
    // GDK_MOD2_MASK stands for Num Lock here and must not show in the text.
    EXPECT_EQ(Formatted(GDK_KEY_KP_5, CTRL | GDK_MOD2_MASK), "Ctrl+KP_5");
    EXPECT_EQ(Formatted(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK), "Shift+Tab");
    EXPECT_EQ(Formatted(GDK_KEY_F13), "F13");
    EXPECT_EQ(Formatted(GDK_KEY_KP_Add, CTRL), "Ctrl+equal");
    EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL(Formatted(GDK_KEY_KP_Add, CTRL)), 406);
    // The keypad key and the main key must reach the same command, 406, through the one binding
    // Ctrl+equal.
    EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL(Formatted(GDK_KEY_equal, CTRL)), 406);
}

TEST_F(KeyDispatch, NonLatinLetterIsNamedByTheLatinKey) {
    REQUIRE_DISPLAY();
    // The Cyrillic letter of the key that carries "A" in the Latin group, as a second layout group delivers it.
    GdkEvent* ev = MakeKeyEvent(win, GDK_KEY_a, CTRL);
    // Only the key value and the group change. The hardware keycode remains that of the "A" key,
    // and the Latin letter is found from it.
    ev->key.keyval = GDK_KEY_Cyrillic_ef;
    ev->key.group = 1;
    EXPECT_EQ(FNSHORTCUTSLATINKEYVAL(GDK_KEY_Cyrillic_ef, ev->key.hardware_keycode), (uint32_t)GDK_KEY_a);
    EXPECT_EQ(FNSHORTCUTSFORMATKEYEVENT(&ev->key), "Ctrl+A");
    // With Shift held the layout delivers the upper-case letter, which must lead to the same Latin
    // key.
    ev->key.keyval = GDK_KEY_Cyrillic_EF;
    ev->key.state = CTRL | GDK_SHIFT_MASK;
    EXPECT_EQ(FNSHORTCUTSFORMATKEYEVENT(&ev->key), "Ctrl+Shift+A");

    Sci(sci, SCI_SETTEXT, 0, (sptr_t) "select me");
    gtk_widget_grab_focus(sci);
    ev->key.keyval = GDK_KEY_Cyrillic_ef;
    ev->key.state = CTRL;
    // Goes through GTK's normal event delivery, so the handler connected to the window is tested
    // as well.
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    EXPECT_EQ(Sci(sci, SCI_GETSELECTIONSTART), 0);
    // "select me" has 9 characters, so the whole text is selected.
    EXPECT_EQ(Sci(sci, SCI_GETSELECTIONEND), 9);
}

TEST_F(KeyDispatch, DebugOnlyBindingsWinWhileATargetExists) {
    REQUIRE_DISPLAY();
    struct Case {
        guint keyval;
        guint state;
        int64_t normal;
        int64_t debugging;
    } cases[] = {
        {GDK_KEY_F2, 0, 233, 551},
        {GDK_KEY_F9, 0, 211, 552},
        {GDK_KEY_F4, 0, 106, 558},
        {GDK_KEY_F2, CTRL, 234, 553},
        {GDK_KEY_F8, GDK_SHIFT_MASK, 0, 557},
    };
    for (const Case& c : cases) {
        G_TDBG.TARGETSTATE = 0;
        EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL(Formatted(c.keyval, c.state)), c.normal) << gdk_keyval_name(c.keyval);
        // With no command for the key, it must be passed on: Shift+F8 is free in the normal state
        // and runs 557 while debugging.
        EXPECT_EQ(Handled(c.keyval, c.state), c.normal != 0);
        G_TDBG.TARGETSTATE = 1;
        EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL(Formatted(c.keyval, c.state)), c.debugging);
        EXPECT_TRUE(Handled(c.keyval, c.state));
    }
}

// True when the key carries the Cyrillic "ef" in the second layout group.
bool HasRussianGroup(GdkDisplay* display, guint keycode) {
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint n = 0;
    bool found = false;
    // The two arrays run in parallel, and groups count from 0, so group 1 is the second layout.
    // Both are freed whether or not anything was found.
    if (gdk_keymap_get_entries_for_keycode(gdk_keymap_get_for_display(display), keycode, &keys, &keyvals, &n))
        for (gint i = 0; i < n; ++i)
            if (keys[i].group == 1 && keyvals[i] == GDK_KEY_Cyrillic_ef) found = true;
    g_free(keys);
    g_free(keyvals);
    return found;
}

TEST(KeyDispatchLayouts, CtrlWithTheAKeyOfARussianLayoutSelectsAll) {
    REQUIRE_DISPLAY();
    GdkDisplay* display = gdk_display_get_default();
    // The result is not checked. What counts is the look at the keymap that follows.
    RunProgram({"setxkbmap", "-layout", "us,ru"});
    Display* xd = X();
    KeyCode a = XKeysymToKeycode(xd, XK_a);
    bool remapped = !HasRussianGroup(display, a);
    if (remapped) {
        // Some Xvfb builds ignore setxkbmap's keymap upload; the core protocol gives the key the same two groups.
        KeySym syms[4] = {XK_a, XK_A, XK_Cyrillic_ef, XK_Cyrillic_EF};
        XChangeKeyboardMapping(xd, a, 4, syms, 1);
        XSync(xd, False);
        // GDK learns of the new mapping from an event, so the loop has to run before its keymap
        // shows the change.
        PumpUntil([&] { return HasRussianGroup(display, a); });
    }
    ASSERT_TRUE(HasRussianGroup(display, a));
    SUBLOADIDEPREFERENCESFROMINI();  // chooses the settings file, as start-up does
    SUBSHORTCUTSSYSTEMINIT();

    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* sci = scintilla_new();
    gtk_widget_set_size_request(sci, 300, 200);
    gtk_container_add(GTK_CONTAINER(win), sci);
    guint seen = 0;
    g_signal_connect(win, "key-press-event", G_CALLBACK(RecordKeyval), &seen);
    g_signal_connect(win, "key-press-event", G_CALLBACK(CBONMAINWINDOWKEYPRESS), nullptr);
    gtk_widget_show_all(win);
    G_TIDE.MAINWINDOW = win;
    gtk_widget_grab_focus(sci);
    Sci(sci, SCI_SETTEXT, 0, (sptr_t) "select me");
    // A bare caret in the middle, so that a full selection can only come from the key press.
    Sci(sci, SCI_SETSEL, 2, 2);
    EXPECT_TRUE(FocusWindow(win));
    XkbLockGroup(xd, XkbUseCoreKbd, 1);  // the Russian group is active
    XSync(xd, False);
    KeyCode ctrl = XKeysymToKeycode(xd, XK_Control_L);
    EXPECT_TRUE(FakeKey(xd, ctrl, true) && FakeKey(xd, a, true) && FakeKey(xd, a, false) && FakeKey(xd, ctrl, false));
    XSync(xd, False);
    // Kept in a variable so that the key value is checked first. A failure then shows whether the
    // wrong key arrived or the right one did nothing.
    bool selected = PumpUntil([&] { return Sci(sci, SCI_GETSELECTIONEND) == 9; });
    // The raw event must carry the Cyrillic letter; otherwise the second layout was not active and
    // the test would prove nothing.
    EXPECT_EQ(seen, (guint)GDK_KEY_Cyrillic_ef);
    EXPECT_TRUE(selected);
    EXPECT_EQ(Sci(sci, SCI_GETSELECTIONSTART), 0);
    EXPECT_EQ(SciText(sci), "select me");

    gtk_widget_destroy(win);
    G_TIDE.MAINWINDOW = nullptr;
    // Later tests in the same process (a run of the whole binary) get the plain layout back.
    XkbLockGroup(xd, XkbUseCoreKbd, 0);
    RunProgram({"setxkbmap", "-layout", "us"});
    // A key remapped by hand is put back by hand, because a server that ignored the first
    // setxkbmap may ignore the second as well.
    if (remapped) {
        KeySym latin[2] = {XK_a, XK_A};
        XChangeKeyboardMapping(xd, a, 2, latin, 1);
    }
    XSync(xd, False);
}

}  // namespace
