// Least form of the Preferences dialog's Toolbar page until it is built: an empty box that applies nothing.
#include "settings/prefs_dialog.h"

GtkWidget* FNTOOLBARBUILDPREFERENCESPAGE() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
void SUBTOOLBARAPPLYPREFERENCESPAGE() {}
