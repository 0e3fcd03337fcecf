// Helpers shared by the locals, strings, watches, stack and hover modules.
#pragma once
#include <gtk/gtk.h>

#include <string>

// Text of a string column of a row; empty when unset.
std::string FNDBGMODELTEXT(GtkTreeModel* model, GtkTreeIter* it, int column);
// End (one past the closing brace) of the MI tuple whose "{" stands at open; quotes with an
// unescaped backslash before them do not count; the line's end when unbalanced.
size_t FNDBGMITUPLEEND(const std::string& line, size_t open);
// A raw MI value made readable: unescaped, then converted to UTF-8.
std::string FNDBGMITEXT(const std::string& record, const std::string& key);
// Appends a row of the variables layout under parent (none: top level).
void SUBDBGAPPENDVARROW(GtkTreeStore* store, GtkTreeIter* parent, const std::string& name,
                        const std::string& value, const std::string& type, const std::string& var_object,
                        bool with_placeholder, GtkTreeIter* out);
// 0 STRING descriptor, 1 fixed narrow text, 2 wide text, -1 no text; t is upper-cased.
int FNDBGFBSTRINGKIND(const std::string& t);
// Colour of a changed value, and of a value out of scope or unbound.
constexpr const char* DBG_CHANGED_COLOUR = "#D9381E";
constexpr const char* DBG_GREY_COLOUR = "#888888";
