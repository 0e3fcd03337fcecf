#include "shell/gui_panels.h"

#include "shell/zunvar.h"

GtkWidget* FNCREATESIDEBARPANEL() {
    GtkWidget* nb = gtk_notebook_new();
    G_TIDE.SIDEBARNOTEBOOK = nb;
    return nb;
}

GtkWidget* FNCREATEBOTTOMPANEL() {
    GtkWidget* nb = gtk_notebook_new();
    G_TIDE.BOTTOMNOTEBOOK = nb;
    return nb;
}

GtkWidget* FNCREATESTATUSBAR() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_name(box, "fb_statusbar");
    G_TIDE.STATUSBARBOX = box;
    return box;
}

void SUBUPDATESTATUSBAR() {}
