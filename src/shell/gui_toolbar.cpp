#include "shell/gui_toolbar.h"

#include "shell/zunvar.h"

GtkWidget* FNCREATEMAINTOOLBAR() {
    GtkWidget* tb = gtk_toolbar_new();
    G_TIDE.TOOLBAR = tb;
    return tb;
}

void SUBREBUILDMAINTOOLBAR() {}
