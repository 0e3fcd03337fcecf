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


// Records the location; bringing the file into a tab and drawing the marker are the editor's.
void SUBDBGHIGHLIGHTLOCATION(const std::string& path, int line) {
    if (path.empty() || line <= 0) return;
    G_TDBG.EXECFILE = FNNORMALIZESLASHES(path);
    G_TDBG.EXECLINE = line;
}

void SUBDBGCLEAREXECHIGHLIGHT() {
    G_TDBG.EXECFILE.clear();
    G_TDBG.EXECLINE = 0;
}

void SUBDBGREDRAWALLMARKERS() {}

bool FNDBGGETACTIVETABFILEANDLINE(std::string& path, int& line) {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab || tab->FILEPATH.empty() || !tab->SCIWIDGET) return false;
    ScintillaObject* sci = SCINTILLA(tab->SCIWIDGET);
    sptr_t pos = scintilla_send_message(sci, SCI_GETCURRENTPOS, 0, 0);
    line = (int)scintilla_send_message(sci, SCI_LINEFROMPOSITION, (uptr_t)pos, 0) + 1;
    path = tab->FILEPATH;
    return true;
}

