#include "editor/gui_search.h"

GtkWidget* FNCREATESEARCHPANEL() {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_no_show_all(bar, TRUE);  // shown by the search commands
    return bar;
}
