// Keyboard shortcuts: the table of bindable actions, its persistence and key dispatch.
#pragma once
#include <gtk/gtk.h>

void SUBSHORTCUTSSYSTEMINIT();
// True when the key press was consumed by a binding.
bool FNSHORTCUTSHANDLEKEYPRESS(GdkEventKey* event);
#include <string>
void SUBSHORTCUTSUNREGISTERPLUGINPREFIX(const std::string& prefix);
