// Background symbol index, completion, call tips and navigation.
#pragma once

void SUBINTELLISENSEINIT();
void SUBINTELLISENSESHUTDOWN();

#include <string>
#include <gtk/gtk.h>
void SUBINTELLISENSEDISMISSPOPUPS(GtkWidget* editor);
void SUBINTELLISENSESYNCACTIVETABNOW();
void SUBINTELLISENSEUPDATESINGLEFILE(const std::string& path);
