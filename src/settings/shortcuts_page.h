// The Shortcuts page of the Preferences dialog.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

#include "settings/shortcuts_capture.h"

// Declares building the page, applying it, and the filter, tree store and assignment steps between
// them, plus GTK signal handlers; a handler's parameter list must match its signal, because
// GObject calls it through an untyped callback pointer.
GtkWidget* FNSHORTCUTSBUILDPREFERENCESPAGE();
void SUBSHORTCUTSAPPLYPREFERENCESPAGE();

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
