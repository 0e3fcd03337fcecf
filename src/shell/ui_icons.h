// Icons: the program's pictures, symbol badges and build-status pictures.
#pragma once

void SUBINITICONSSYSTEM();

#include <cstdint>
#include <string>

#include <gtk/gtk.h>
// A new image of the named icon at the given pixel size; null for an empty name.
GtkWidget* FNLOADNAMEDICONWIDGET(const std::string& name, intptr_t size);
