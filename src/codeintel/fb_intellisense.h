// Background symbol index, completion, call tips and navigation.
#pragma once

void SUBINTELLISENSEINIT();
void SUBINTELLISENSESHUTDOWN();
#include <gtk/gtk.h>
void SUBINITSYMBOLSTREE(GtkWidget* tree, GtkWidget* filter_entry);
void CBONSYMBOLSSORTTOGGLED(GtkToggleButton* button, gpointer data);
