// Least forms of the Preferences dialog's pages and buttons whose behaviour is not built yet: each page
// is an empty box and applies nothing, each button does nothing.
#include "settings/prefs_dialog.h"

GtkWidget* FNSHORTCUTSBUILDPREFERENCESPAGE() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
void SUBSHORTCUTSAPPLYPREFERENCESPAGE() {}
GtkWidget* FNTOOLBARBUILDPREFERENCESPAGE() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
void SUBTOOLBARAPPLYPREFERENCESPAGE() {}
GtkWidget* FNHELPBUILDPREFERENCESPAGE() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
void SUBHELPAPPLYPREFERENCESPAGE() {}

gboolean FNIDLEREBUILDPREFSTHEMECOMBO(gpointer) { return G_SOURCE_REMOVE; }
void CBONPREFSTHEMECOMBOCHANGED(GtkComboBox*, gpointer) {}
void CBONPREFSTHEMENEWCLICKED(GtkButton*, gpointer) {}
void CBONPREFSTHEMESAVECLICKED(GtkButton*, gpointer) {}
void CBONPREFSTHEMEDELETECLICKED(GtkButton*, gpointer) {}

bool FNPROMPTBUILDPRESETDIALOG(GtkWindow*, const std::string&, std::string&, std::string&) { return false; }
void CBONBUILDPRESETADDCLICKED(GtkButton*, gpointer) {}
void CBONBUILDPRESETEDITCLICKED(GtkButton*, gpointer) {}
void CBONBUILDPRESETDELETECLICKED(GtkButton*, gpointer) {}
void CBONBUILDPRESETMOVEUPCLICKED(GtkButton*, gpointer) {}
void CBONBUILDPRESETMOVEDOWNCLICKED(GtkButton*, gpointer) {}
void CBONGLOBINCADDCLICKED(GtkButton*, gpointer) {}
void CBONGLOBLIBADDCLICKED(GtkButton*, gpointer) {}
void CBONGLOBINCREMOVECLICKED(GtkButton*, gpointer) {}
void CBONPREFSAPPENDEXTRAPATHCLICKED(GtkButton*, gpointer) {}
void CBONPREFSBROWSEEXECUTABLECLICKED(GtkButton*, gpointer) {}
