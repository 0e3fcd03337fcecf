// The menu bar.
#pragma once
#include <gtk/gtk.h>

GtkWidget* FNCREATEMAINMENU();

void SUBMENUSYNCVIEWCHECKS(bool word_wrap, bool whitespace, bool line_ends);
