// Keyboard shortcuts: the table of bindable actions, its persistence and key dispatch.
#pragma once
#include <gtk/gtk.h>

void SUBSHORTCUTSSYSTEMINIT();
// True when the key press was consumed by a binding.
bool FNSHORTCUTSHANDLEKEYPRESS(GdkEventKey* event);
#include <string>
// ini_text with its "[Shortcuts]" section replaced by the current bindings.
std::string FNSHORTCUTSAPPLYTOINITEXT(const std::string& ini_text);
