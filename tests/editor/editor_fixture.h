// A main window with the editor area, settings at their defaults and the Log mirrored to a file.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>

#include "debugger/dbg_core.h"
#include "editor/callbacks.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

// Builds a real GTK window around the editor area for each test and supplies helpers that open
// files, read text and simulate input. SetUp resets the shared G_TIDE state, fills in known
// settings and then creates the widgets, whose handles the helpers read back from G_TIDE. Text can
// be inserted straight into the editor or sent as key events through GTK, which need a focused
// widget in a realized window. Modal dialogs block their caller, so a timer answers them from
// inside the dialog's own main loop. Without a display the tests are skipped.
class EditorTest : public ::testing::Test {
protected:
    std::string dir;
    std::string log_path;

    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        dir = MakeTempDir("zunvar-ed");
        log_path = FreshEnvFile("ZUNVAR_LOG_MIRROR");
        // Assigning a fresh state wipes every field, so this has to precede the settings and
        // widget pointers stored below.
        G_TIDE = TIDESTATE();
        SUBTHEMEINITDEFAULTLIGHT(G_TIDE.ACTIVETHEME);
        G_TIDE.EDITORFONT = "Monospace 11";
        G_TIDE.TABWIDTH = 4;
        G_TIDE.LINESPACING = 2;
        G_TIDE.USESPACESFORTABS = true;
        G_TIDE.SHOWLINENUMBERS = true;
        G_TIDE.SHOWINDENTATIONGUIDES = true;
        G_TIDE.SHOWCHANGEHISTORY = true;
        G_TIDE.ENABLECODEFOLDING = true;
        G_TIDE.MONITOREXTERNALCHANGES = true;
        G_TIDE.DEFAULTENCODING = "UTF-8";
        G_TIDE.DEFAULTEOLMODE = SC_EOL_LF;
        G_TDBG.TARGETSTATE = 0;
        G_IBATCHTABOPENDEPTH = 0;
        G_TIDE.MAINWINDOW = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(G_TIDE.MAINWINDOW), 900, 700);
        G_TIDE.BOTTOMNOTEBOOK = gtk_notebook_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_pack_start(GTK_BOX(box), FNCREATEEDITORAREA(), TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), G_TIDE.BOTTOMNOTEBOOK, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(G_TIDE.MAINWINDOW), box);
        gtk_widget_show_all(G_TIDE.MAINWINDOW);
        // Runs once the editor area exists and the window is shown, with no file opened yet by the
        // fixture.
        SUBUPDATEEDITOREMPTYSTATE();
    }

    void TearDown() override {
        // GoogleTest runs TearDown even after a skip in SetUp. In that case no window was made and
        // dir is still empty, so nothing below may run.
        if (!TestHasDisplay()) return;
        PumpEvents();
        // Editor resources are released while the window and its widgets still exist; the pointers
        // are cleared only after the destroy.
        SUBCLEANUPEDITORRESOURCES();
        gtk_widget_destroy(G_TIDE.MAINWINDOW);
        G_TIDE.MAINWINDOW = nullptr;
        G_TIDE.BOTTOMNOTEBOOK = nullptr;
        PumpEvents();
        G_TDBG.TARGETSTATE = 0;
        RemoveTree(dir);
    }

    std::string file(const std::string& name, const std::string& bytes) {
        std::string p = dir + "/" + name;
        WriteFile(p, bytes);
        return p;
    }
    std::string log() { return ReadFile(log_path); }
    // Opens the file in a tab and gives its editor the focus.
    GtkWidget* open_focused(const std::string& name, const std::string& text) {
        SUBOPENFILEBYPATH(file(name, text));
        GtkWidget* w = page(current());
        gtk_widget_grab_focus(w);
        PumpEvents();
        return w;
    }
    // The default argument is evaluated at each call, so it follows the notebook of the current
    // test's window.
    int pages(GtkWidget* nb = G_TIDE.NOTEBOOK) { return gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)); }
    GtkWidget* page(int i) { return gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), i); }
    TEDITORTAB* tab(int i) { return FNGETTABFROMWIDGET(page(i)); }
    int current() { return gtk_notebook_get_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK)); }
    static std::string text_of(GtkWidget* sci) {
        sptr_t n = FNSCI(sci, SCI_GETLENGTH);
        // Scintilla's pointer refers to its own buffer and is valid only until the document
        // changes, so the bytes are copied at once. The explicit length keeps embedded NUL bytes.
        const char* p = reinterpret_cast<const char*>(FNSCI(sci, SCI_GETCHARACTERPOINTER));
        return std::string(p, (size_t)n);
    }
    static void type_text(GtkWidget* sci, const std::string& s) {
        // Moves the caret to the end first because SCI_ADDTEXT inserts at the caret. No key events
        // are produced, unlike with SendKey.
        FNSCI(sci, SCI_DOCUMENTEND);
        FNSCI(sci, SCI_ADDTEXT, s.size(), (sptr_t)s.data());
    }
};

// A real key press and release through GTK's event dispatch, to the focused editor.
inline void SendKey(GtkWidget* w, guint keyval, guint modifiers = 0) {
    // The widget serves only to find its toplevel. GTK then routes the key to whatever holds the
    // focus there, so the caller must focus the editor first.
    GdkWindow* win = gtk_widget_get_window(gtk_widget_get_toplevel(w));
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(win)), keyval, &keys, &n);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        // gdk_event_free drops a reference on the window, so each event needs one of its own.
        ev->key.window = GDK_WINDOW(g_object_ref(win));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.keyval = keyval;
        // Adds Shift for capitals only. GDK counts caseless keys as both upper and lower, so the
        // last comparison excludes them: 'A' lowers to 'a' and gets Shift, while '1' lowers to
        // itself and does not.
        ev->key.state = modifiers | (gdk_keyval_is_upper(keyval) && gdk_keyval_is_lower(gdk_keyval_to_lower(keyval)) &&
                                             keyval != gdk_keyval_to_lower(keyval)
                                         ? GDK_SHIFT_MASK
                                         : 0);
        if (n > 0) ev->key.hardware_keycode = (guint16)keys[0].keycode;
        gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(win))));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    g_free(keys);
    PumpEvents();
}
inline void TypeKeys(GtkWidget* w, const std::string& s) {
    // Works byte by byte, so it suits ASCII text: a two-byte UTF-8 letter would arrive as two
    // keys. The unsigned cast stops high bytes from being sign-extended.
    for (char c : s) SendKey(w, c == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval((guint32)(unsigned char)c));
}

// Answers the next modal dialogs as they appear: each step receives the dialog and acts on it.
class DialogAnswerer {
public:
    using Step = std::function<void(GtkWidget* dialog)>;
    explicit DialogAnswerer(std::vector<Step> steps) : steps_(std::move(steps)) {
        // The timer keeps a raw pointer to this object, so the object must stay at the same
        // address while the timer is active.
        source_ = g_timeout_add(30, &DialogAnswerer::Tick, this);
    }
    ~DialogAnswerer() {
        // Tick zeroes source_ when it ends by itself, which avoids removing a source that is
        // already gone.
        if (source_) g_source_remove(source_);
    }
    // The count rises just before a step is called, so a running step is already included.
    size_t answered() const { return next_; }
    static std::string Text(GtkWidget* dialog) {
        gchar* t = nullptr;
        // Dialogs of other kinds yield an empty string.
        if (GTK_IS_MESSAGE_DIALOG(dialog)) g_object_get(dialog, "text", &t, nullptr);
        std::string s = t ? t : "";
        g_free(t);
        return s;
    }

private:
    static gboolean Tick(gpointer self) {
        auto* me = static_cast<DialogAnswerer*>(self);
        if (me->next_ >= me->steps_.size()) {
            me->source_ = 0;
            return G_SOURCE_REMOVE;
        }
        GList* tops = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        // There is no early exit, so if several unanswered dialogs are visible the last one in the
        // list is taken.
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
                g_object_get_data(G_OBJECT(l->data), "zv-answered") == nullptr)
                found = GTK_WIDGET(l->data);
        g_list_free(tops);
        if (found) {
            // Marked before the step runs, so a dialog still visible at the next tick does not use
            // up another step.
            g_object_set_data(G_OBJECT(found), "zv-answered", GINT_TO_POINTER(1));
            me->steps_[me->next_++](found);
        }
        return G_SOURCE_CONTINUE;
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    guint source_ = 0;
};
