// The menu bar.
#pragma once
#include <gtk/gtk.h>

GtkWidget* FNCREATEMAINMENU();
void SUBREFRESHRECENTMENUS();
