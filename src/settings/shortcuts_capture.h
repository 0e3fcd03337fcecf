// The modal dialog that records one key combination for an action.
#pragma once
#include <string>

#include <gtk/gtk.h>

// True when a non-empty combination was recorded and confirmed; binding then holds it (trimmed).
bool FNSHORTCUTSCAPTUREMODALDIALOG(GtkWidget* parent, const std::string& action_label, std::string& binding);
