// Helpers the editor's own modules share.
#pragma once
#include <gtk/gtk.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace editor_private {
int page_count(GtkWidget* nb);
GtkWidget* nth_page(GtkWidget* nb, int i);
GtkFileFilter* add_filter(GtkWidget* chooser, const std::string& name, std::initializer_list<const char*> pats);
GtkWidget* current_page(GtkWidget* nb);
bool is_clone_split();
bool is_two_file_split();
void focus_editor(GtkWidget* sci);
// A tab switch's refresh is queued: it parses the active buffer, so focus need not parse it first.
bool tab_refresh_pending();
// A modal message dialog over the main window; the answer is the chosen button's response id.
// A default response other than 0 is what Return chooses.
int ask(GtkMessageType type, const std::string& text, std::initializer_list<std::pair<std::string, int>> buttons,
        int default_response = 0);
// Save, Don't Save, Cancel about one tab's changes (yes, no, cancel responses).
int ask_save_before_close(const std::string& display_name);

// Runs one of our modal questions; while any is open, disk checks start no question of their own.
int run_question(GtkDialog* dialog);
bool question_open();
// Replaces the whole text in one undo action, keeping caret and first visible line; sets the save point.
void reload_text_in_place(GtkWidget* sci, const std::string& text);
}  // namespace editor_private
