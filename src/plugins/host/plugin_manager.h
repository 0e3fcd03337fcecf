// Finding, loading and running plug-ins.
#pragma once

void SUBPLUGINSSYSTEMINIT();
void SUBPLUGINSSYSTEMSHUTDOWN();

#include <gtk/gtk.h>
void SUBSHOWPLUGINSMANAGERDIALOG();
void SUBPLUGINSPOPULATETOOLSSUBMENU(GtkWidget* submenu);
