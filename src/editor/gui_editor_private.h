// Helpers the editor's own modules share (gui_editor.cpp, gui_editor_save.cpp).
#pragma once
#include <gtk/gtk.h>

#include <initializer_list>
#include <string>

namespace editor_private {
int page_count(GtkWidget* nb);
GtkWidget* nth_page(GtkWidget* nb, int i);
GtkFileFilter* add_filter(GtkWidget* chooser, const std::string& name, std::initializer_list<const char*> pats);
}  // namespace editor_private
