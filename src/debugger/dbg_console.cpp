// The GDB command entry of the debug toolbar: machine-interface commands as typed, console
// commands through GDB's console interpreter, and a history that Up and Down walk.
#include <array>
#include <string>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "debugger/gui_debug.h"
#include "project/project_core.h"

constexpr int DBG_CMDHISTORY_CAPACITY = 32;

// Oldest first; kept for the program's run, never saved.
std::array<std::string, DBG_CMDHISTORY_CAPACITY> G_ADBGCMDHISTORY;
// Valid entries are slots 0 to this count less one, and the count stops at the capacity.
int32_t G_IDBGCMDHISTORYCOUNT = 0;
// -1 while the user is not walking the history; otherwise the slot of the entry shown.
int32_t G_IDBGCMDHISTORYNAVIDX = -1;
// What stood in the entry when the walk began, given back when Down passes the newest command.
std::string G_SDBGCMDDRAFTBEFORENAV;

namespace {

// A command equal to the newest one is not stored again, though an older equal one may stay. With
// 32 held, every entry moves down a slot and the oldest falls out, so the new one lands in slot
// 31.
void remember(const std::string& command) {
    int32_t& n = G_IDBGCMDHISTORYCOUNT;
    if (n == 0 || G_ADBGCMDHISTORY[(size_t)n - 1] != command) {
        if (n == DBG_CMDHISTORY_CAPACITY) {
            for (int i = 1; i < n; ++i) G_ADBGCMDHISTORY[(size_t)i - 1] = std::move(G_ADBGCMDHISTORY[(size_t)i]);
            --n;
        }
        G_ADBGCMDHISTORY[(size_t)n++] = command;
    }
    // Sending ends a walk even when nothing was stored, so the next Up starts from the newest
    // command.
    G_IDBGCMDHISTORYNAVIDX = -1;
    G_SDBGCMDDRAFTBEFORENAV.clear();
}

// A machine-interface command is one line: the line breaks of pasted text become blanks.
std::string one_line(std::string command) {
    for (char& c : command)
        if (c == '\r' || c == '\n') c = ' ';
    return command;
}

void show_text(GtkWidget* entry, const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
}

void set_width(GtkWidget* entry, int chars, bool expand) {
    gtk_entry_set_width_chars(GTK_ENTRY(entry), chars);
    GtkWidget* parent = gtk_widget_get_parent(entry);
    if (parent && GTK_IS_BOX(parent))
        gtk_box_set_child_packing(GTK_BOX(parent), entry, expand, expand, 2, GTK_PACK_END);
}

}  // namespace

void CBDBGONCMDENTRYACTIVATED(GtkEntry* entry, gpointer) {
    const char* raw = entry ? gtk_entry_get_text(entry) : nullptr;
    if (!raw || !*raw) return;
    std::string command = FNTRIMWHITE(raw);
    if (!command.empty()) {
        // The history keeps the command with its line breaks. A console command needs no
        // flattening, because the quoting turns a line break into an escape.
        remember(command);
        if (command[0] == '-')
            SUBDBGSENDCOMMAND(one_line(command));
        else
            SUBDBGSENDCOMMAND("-interpreter-exec console " + FNDBGQUOTEMISTRING(command));
    }
    gtk_entry_set_text(entry, "");
}

// With three commands held, Up shows slots 2, 1, 0 and then stays at 0; Down goes back through 1
// and 2, then restores the draft and sets -1. TRUE keeps GTK from handling the key as well.
gboolean CBDBGONCMDENTRYKEYPRESS(GtkWidget* widget, GdkEventKey* ev, gpointer) {
    if (!ev || G_IDBGCMDHISTORYCOUNT == 0 || !GTK_IS_ENTRY(widget)) return FALSE;
    int32_t& at = G_IDBGCMDHISTORYNAVIDX;
    if (ev->keyval == GDK_KEY_Up) {
        if (at < 0) {
            G_SDBGCMDDRAFTBEFORENAV = gtk_entry_get_text(GTK_ENTRY(widget));
            at = G_IDBGCMDHISTORYCOUNT - 1;
        } else if (at > 0) {
            --at;
        }
        show_text(widget, G_ADBGCMDHISTORY[(size_t)at]);
        return TRUE;
    }
    if (ev->keyval != GDK_KEY_Down || at < 0) return FALSE;
    if (at < G_IDBGCMDHISTORYCOUNT - 1) {
        ++at;
        show_text(widget, G_ADBGCMDHISTORY[(size_t)at]);
    } else {
        at = -1;
        show_text(widget, G_SDBGCMDDRAFTBEFORENAV);
    }
    return TRUE;
}

gboolean CBDBGONCMDENTRYFOCUSIN(GtkWidget* widget, GdkEventFocus*, gpointer) {
    if (widget && GTK_IS_ENTRY(widget)) set_width(widget, 38, true);
    return FALSE;
}

gboolean CBDBGONCMDENTRYFOCUSOUT(GtkWidget* widget, GdkEventFocus*, gpointer) {
    if (widget && GTK_IS_ENTRY(widget)) set_width(widget, 12, false);
    return FALSE;
}
