// Icons: the program's pictures, symbol badges and build-status pictures.
#pragma once

void SUBINITICONSSYSTEM();

#include <string>
#include <gtk/gtk.h>
GtkWidget* FNLOADNAMEDICONWIDGET(const std::string& name, int size);
