// Side and bottom notebooks, the Log page and the status bar.
#pragma once
#include <gtk/gtk.h>

GtkWidget* FNCREATESIDEBARPANEL();
GtkWidget* FNCREATEBOTTOMPANEL();
GtkWidget* FNCREATESTATUSBAR();
void SUBUPDATESTATUSBAR();
