// Helpers the editor's own modules share.
#pragma once
#include <gtk/gtk.h>

#include <initializer_list>
#include <string>

namespace editor_private {
int page_count(GtkWidget* nb);
GtkWidget* nth_page(GtkWidget* nb, int i);
GtkFileFilter* add_filter(GtkWidget* chooser, const std::string& name, std::initializer_list<const char*> pats);
GtkWidget* current_page(GtkWidget* nb);
bool is_clone_split();
bool is_two_file_split();
void focus_editor(GtkWidget* sci);
}  // namespace editor_private
