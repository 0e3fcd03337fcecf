// Main-window callbacks, the command dispatcher and the Log page.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

// Appends one line to the Log page (GUI thread only).
void SUBLOGOUTPUT(const std::string& line);

// Performs one numbered command; the id travels in the pointer-sized user data.
// The widget is not used (callers outside GTK pass null).
void CBONCOMMANDACTION(GtkWidget* widget, gpointer id);

// The modal IDE Preferences dialog; returns after it has been destroyed.
void SUBSHOWPREFERENCESDIALOG();
#include <gtk/gtk.h>
// The command dispatcher: id is the command number carried as pointer-sized data.
#include <gtk/gtk.h>
// The command dispatcher; id is the command id carried as a pointer-sized integer.
void CBONCOMMANDACTION(GtkWidget* widget, gpointer id);
#include <gtk/gtk.h>
// The command dispatcher: performs the numbered command given as the data pointer.
void CBONCOMMANDACTION(GtkWidget* widget, gpointer command_id);
