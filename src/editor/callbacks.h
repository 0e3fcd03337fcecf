// The editor's part of the callbacks: closing tabs and the split layouts.
#pragma once
#include <gtk/gtk.h>

void CBONCLOSETABCLICKED(GtkWidget* button, gpointer editor);
void SUBCLOSEACTIVETAB();
void SUBCLOSEALLTABSWITHPROMPT();
void SUBCLOSEALLTABSINNOTEBOOK(GtkWidget* notebook);
void CBONNOTEBOOKPAGEREMOVED(GtkNotebook* notebook, GtkWidget* page, guint page_num, gpointer data);
