// Keyboard shortcuts: the table of bindable actions, its persistence and key dispatch.
#pragma once
#include <gtk/gtk.h>

void SUBSHORTCUTSSYSTEMINIT();
// True when the key press was consumed by a binding.
bool FNSHORTCUTSHANDLEKEYPRESS(GdkEventKey* event);
#include <string>
void SUBSHORTCUTSUNREGISTERPLUGINPREFIX(const std::string& prefix);

#include <cstdint>
#include <string>
// Records a menu item in the shortcut row of the command id (rows without the id ignore it).
void SUBSHORTCUTSREGISTERMENUITEM(intptr_t id, GtkWidget* item);
void SUBSHORTCUTSREFRESHALLMENULABELS();
std::string FNSHORTCUTSGETACCELBYCMDID(intptr_t id);
// The Scintilla widget that the edit commands act on, or null.
GtkWidget* FNGETFOCUSEDSCINTILLA();
// ini_text with its "[Shortcuts]" section replaced by the current bindings.
std::string FNSHORTCUTSAPPLYTOINITEXT(const std::string& ini_text);
