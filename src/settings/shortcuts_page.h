// The Shortcuts page of the Preferences dialog and the capture dialog of a key combination.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

GtkWidget* FNSHORTCUTSBUILDPREFERENCESPAGE();
void SUBSHORTCUTSAPPLYPREFERENCESPAGE();
// True when a non-empty binding was recorded and confirmed; binding then holds it.
bool FNSHORTCUTSCAPTUREMODALDIALOG(GtkWindow* parent, const std::string& label, std::string& binding);

int64_t FNGETSELECTEDWORKINGSHORTCUTINDEX();
std::string FNGETSHORTCUTFILTERLOWER();
void SUBPOPULATESHORTCUTSTREESTORE();
void SUBUPDATESHORTCUTSTREESTOREINPLACE();
void SUBASSIGNSHORTCUTFORWORKINGINDEX(int64_t index);
void CBONSHORTCUTFILTERCHANGED(GtkEditable* entry, gpointer data);
void CBONSHORTCUTROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column, gpointer data);
void CBONSHORTCUTASSIGNCLICKED(GtkButton* button, gpointer data);
void CBONSHORTCUTCLEARCLICKED(GtkButton* button, gpointer data);
void CBONSHORTCUTRESETALLCLICKED(GtkButton* button, gpointer data);
gboolean CBONCAPTURESHORTCUTKEYPRESS(GtkWidget* dialog, GdkEventKey* event, gpointer data);
