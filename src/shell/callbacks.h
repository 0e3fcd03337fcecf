// Main-window callbacks, the command dispatcher and the Log page.
#pragma once
#include <string>

// Appends one line to the Log page (GUI thread only).
void SUBLOGOUTPUT(const std::string& line);

#include <gtk/gtk.h>
// The command dispatcher; id is the command id carried as a pointer-sized integer.
void CBONCOMMANDACTION(GtkWidget* widget, gpointer id);
