// Finding, loading and running plug-ins.
#pragma once

void SUBPLUGINSSYSTEMINIT();
void SUBPLUGINSSYSTEMSHUTDOWN();

#include <cstdint>
#include <string>
#include <gtk/gtk.h>
// Plug-in events raised by the editor.
void SUBPLUGINSNOTIFYFILEEVENT(int event_id, const std::string& path, intptr_t tab_index);
intptr_t FNPLUGINSFINDTABINDEXBYWIDGET(GtkWidget* editor);
