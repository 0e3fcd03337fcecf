// The project tree and the project dialogs.
#pragma once

void SUBREFRESHPROJECTTREE();
#include <gtk/gtk.h>
void SUBINITPROJECTTREE(GtkWidget* tree);
