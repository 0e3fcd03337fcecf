// The main toolbar and its action catalog.
#pragma once
#include <gtk/gtk.h>

GtkWidget* FNCREATEMAINTOOLBAR();
void SUBREBUILDMAINTOOLBAR();

#include <cstdint>
void SUBSETTOOLBARBUILDPRESETACTIVE(intptr_t index);
