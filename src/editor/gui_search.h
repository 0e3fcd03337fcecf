// Find and replace: the search bar and the Search Results page.
#pragma once
#include <gtk/gtk.h>

GtkWidget* FNCREATESEARCHPANEL();

void SUBSEARCHSHOWBAR(bool with_replace);
void SUBSEARCHFINDNEXT();
void SUBSEARCHFINDPREV();
void SUBSEARCHHIDEBAR();
GtkWidget* FNCREATESEARCHRESULTSPANEL();
