// Editor helpers shared by the code-intelligence modules.
#pragma once
#include <gtk/gtk.h>

#include "editor/gui_editor.h"
#include "editor/sci_compat.h"

inline bool is_sci(GtkWidget* w) { return w && IS_SCINTILLA(w); }

inline sptr_t sci_call(GtkWidget* w, unsigned int msg, uptr_t wp = 0, sptr_t lp = 0) {
    return scintilla_send_message(SCINTILLA(w), msg, wp, lp);
}

// The Scintilla widget of the active tab, or null.
inline GtkWidget* active_tab_editor() {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    return tab && is_sci(tab->SCIWIDGET) ? tab->SCIWIDGET : nullptr;
}

// Drops an Objects page still waiting to be shown (the shown rows stay).
void SUBISDROPPENDINGSYMBOLSPAGE();
