// Least forms of the Preferences dialog's pages that are not built yet: each is an empty box and
// applies nothing.
#include "settings/prefs_dialog.h"

GtkWidget* FNTOOLBARBUILDPREFERENCESPAGE() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
void SUBTOOLBARAPPLYPREFERENCESPAGE() {}
GtkWidget* FNHELPBUILDPREFERENCESPAGE() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
void SUBHELPAPPLYPREFERENCESPAGE() {}
