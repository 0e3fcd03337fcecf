// Debugger panels, toolbar, tree views, dialogs and the GDB command entry.
#pragma once
#include <gtk/gtk.h>

// GDB command entry.
void CBDBGONCMDENTRYACTIVATED(GtkEntry* entry, gpointer data);
gboolean CBDBGONCMDENTRYKEYPRESS(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean CBDBGONCMDENTRYFOCUSIN(GtkWidget* widget, GdkEventFocus* event, gpointer data);
gboolean CBDBGONCMDENTRYFOCUSOUT(GtkWidget* widget, GdkEventFocus* event, gpointer data);
