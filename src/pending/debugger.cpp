// Least versions of other modules' services that the debugger calls, until their owners land.
#include <string>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"


static void set_read_only_below(GtkWidget* w, bool read_only) {
    if (!w) return;
    if (IS_SCINTILLA(w)) {
        scintilla_send_message(SCINTILLA(w), SCI_SETREADONLY, read_only ? 1 : 0, 0);
        return;
    }
    if (!GTK_IS_CONTAINER(w)) return;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k; k = k->next) set_read_only_below(GTK_WIDGET(k->data), read_only);
    g_list_free(kids);
}


