// The editor's part of the callbacks: closing tabs and the split layouts.
#pragma once
#include <gtk/gtk.h>

void CBONCLOSETABCLICKED(GtkWidget* button, gpointer editor);
void SUBCLOSEACTIVETAB();
void SUBCLOSEALLTABSWITHPROMPT();
void SUBCLOSEALLTABSINNOTEBOOK(GtkWidget* notebook);
void CBONNOTEBOOKPAGEREMOVED(GtkNotebook* notebook, GtkWidget* page, guint page_num, gpointer data);
void SUBMOVETABBETWEENNOTEBOOKS(GtkWidget* from, int index, GtkWidget* to, int position);
void SUBMERGESECONDARYTABSTOPRIMARY();
// The clone view shows the document of the given primary page (during a clone split).
void SUBSYNCCLONEBUFFERTOPAGE(GtkWidget* page);
