// Main-window callbacks, the command dispatcher and the Log page.
#pragma once
#include <string>

// Appends one line to the Log page (GUI thread only).
void SUBLOGOUTPUT(const std::string& line);

#include <gtk/gtk.h>
// The command dispatcher: performs the numbered command given as the data pointer.
void CBONCOMMANDACTION(GtkWidget* widget, gpointer command_id);
