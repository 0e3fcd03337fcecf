#include "shell/gui_menu.h"

GtkWidget* FNCREATEMAINMENU() { return gtk_menu_bar_new(); }
