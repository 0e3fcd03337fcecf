// Least forms of the breakpoint Parts' functions that the debug history calls, until they land.
#include <string>

#include "debugger/dbg_core.h"

// ---- The pages' own subsystems: their controls are built; what they do comes with them ----

#include <gtk/gtk.h>

#include "debugger/gui_debug.h"
#include "editor/gui_editor.h"

void CBDBGONMEMGOTRIGGERED(GtkWidget*, gpointer) {}
void CBDBGONMEMNAVCLICKED(GtkWidget*, gpointer) {}

// A drop-down's choice is kept and shown; nothing is read with it yet.
static void take_choice(GtkCheckMenuItem* item, int32_t* index, GtkWidget* label, gpointer data) {
    if (!gtk_check_menu_item_get_active(item)) return;
    *index = GPOINTER_TO_INT(data);
    if (label) gtk_label_set_text(GTK_LABEL(label), gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
}

void CBDBGONMEMSIZEPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer data) {
    take_choice(item, &G_TDBG.MEMSIZEINDEX, G_TDBG.MEMSIZELABEL, data);
}
void CBDBGONMEMENCODINGPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer data) {
    take_choice(item, &G_TDBG.MEMENCINDEX, G_TDBG.MEMENCLABEL, data);
}
void CBDBGONSCHEDLOCKPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer data) {
    take_choice(item, &G_TDBG.SCHEDLOCKINDEX, G_TDBG.SCHEDLOCKLABEL, data);
}

void CBDBGONMEMBUFFERMARKSET(GtkTextBuffer*, GtkTextIter*, GtkTextMark*, gpointer) {}
gboolean CBDBGONMEMVIEWKEYPRESS(GtkWidget*, GdkEventKey*, gpointer) { return FALSE; }
gboolean CBDBGONMEMVIEWBUTTONPRESS(GtkWidget*, GdkEventButton*, gpointer) { return FALSE; }
void CBDBGONCTXVIEWINMEMORY(GtkMenuItem*, gpointer) {}
void CBDBGONCTXVIEWPTRADDRINMEMORY(GtkMenuItem*, gpointer) {}
void SUBDBGOPENMEMORYATEXPR(const std::string&, bool) {}
void SUBDBGREQUESTHWSTACKREFRESH() {}
void SUBDBGSWITCHTOGDBTHREAD(int) {}
void CBDBGONCTXTHREADSWITCH(GtkMenuItem*, gpointer) {}
void CBDBGONCTXTHREADBREAKHERE(GtkMenuItem*, gpointer) {}
