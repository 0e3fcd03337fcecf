// The Configure External Tools dialog's state, open to the tests that drive its widgets.
#pragma once
#include <gtk/gtk.h>

#include "project/external_tools.h"

struct TEXTTOOLSDLGSTATE {
    TEXTERNALTOOL TOOLS[EXTTOOL_CAPACITY];
    intptr_t COUNT{0};
    intptr_t SELECTED{-1};
    bool UPDATING{false};
    GtkWidget* DIALOG{nullptr};
    GtkWidget* LIST{nullptr};
    GtkWidget* BTNADD{nullptr};
    GtkWidget* BTNDUP{nullptr};
    GtkWidget* BTNDEL{nullptr};
    GtkWidget* BTNUP{nullptr};
    GtkWidget* BTNDOWN{nullptr};
    GtkWidget* GRID{nullptr};
    GtkWidget* ENTNAME{nullptr};
    GtkWidget* ENTCOMMAND{nullptr};
    GtkWidget* ENTARGS{nullptr};
    GtkWidget* ENTWORKDIR{nullptr};
    GtkWidget* CMBOUTPUT{nullptr};
    GtkWidget* CMBSAVE{nullptr};
    GtkWidget* CHKTERMINAL{nullptr};
    GtkWidget* CHKRELOAD{nullptr};
    GtkWidget* ENTSHORTCUT{nullptr};
    GtkWidget* BTNASSIGN{nullptr};
    GtkWidget* BTNCLEAR{nullptr};
    GtkWidget* BTNBROWSECMD{nullptr};
    GtkWidget* BTNBROWSEDIR{nullptr};
    GtkWidget* BTNMACROSARGS{nullptr};
    GtkWidget* BTNMACROSDIR{nullptr};
};

// Copies the table into the state and builds the dialog (not yet run).
void SUBEXTTOOLSDLGBUILD(TEXTTOOLSDLGSTATE& st);
// What OK does: the fields stored, the table replaced, tools.ini written, the Tools menu rebuilt.
void SUBEXTTOOLSDLGACCEPT(TEXTTOOLSDLGSTATE& st);
void SUBEXTTOOLSDLGSAVECURRENTTOARRAY(TEXTTOOLSDLGSTATE& st);
// The popup of macros for an entry (the arguments or the working folder).
GtkWidget* FNEXTTOOLSBUILDMACROMENU(GtkWidget* entry);
