// Finding, loading and running plug-ins.
#pragma once

void SUBPLUGINSSYSTEMINIT();
void SUBPLUGINSSYSTEMSHUTDOWN();
#include <cstdint>
#include <string>
#include <gtk/gtk.h>
intptr_t FNPLUGINSGETMENUACTIONCOUNT();
bool FNPLUGINSGETMENUACTIONINFO(intptr_t index, std::string& key, std::string& plugin_name, std::string& label);
bool FNPLUGINSINVOKEMENUACTIONBYKEY(const std::string& key);
bool FNPLUGINSISTOOLBARWIDGET(GtkWidget* widget);
