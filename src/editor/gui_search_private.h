// Helpers the find and replace modules share.
#pragma once
#include <string>

#include "editor/gui_editor.h"
#include "project/project_core.h"

namespace search_private {
void status_error(const std::string& text);
void status_not_found();
void status_no_proc();
// File column text of a tab: its file name, or its tab text when unsaved.
std::string tab_file_text(const TEDITORTAB* tab);
// Resolves a project item; false for a resource that is not a text file.
bool project_item_searchable(const TPROJECTITEM& item, std::string& resolved);
// A closed project file read in the project's encoding (any thread); false when missing or unreadable.
bool read_closed_project_file(const std::string& path, const std::string& project_encoding, std::string& text,
                              std::string& encoding, bool& bom);
// An empty store with the Search Results columns.
GtkTreeModel* new_results_store();
// Clearing and refilling the results list (busy flag set, store off its view); end puts it back.
void begin_results_fill();
void end_results_fill();
// A button with a 16-pixel named icon and a tooltip, not taking focus on click.
GtkWidget* icon_button(const char* icon, const char* key, const char* tip, GCallback on_click);
}  // namespace search_private
