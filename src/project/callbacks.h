// The Build Output list: classification of compiler output lines, rows, jumps and copying.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

struct TEDITORTAB;

// Row kinds.
constexpr intptr_t BUILDKIND_CLASSIFY = 0;
constexpr intptr_t BUILDKIND_ERROR = 1;
constexpr intptr_t BUILDKIND_WARNING = 2;
constexpr intptr_t BUILDKIND_SUCCESS = 3;
constexpr intptr_t BUILDKIND_INFO = 4;

// One classified line. FILEPART is the unresolved file of a FreeBASIC diagnostic (empty otherwise).
struct TBUILDLINE {
    intptr_t KIND{BUILDKIND_INFO};
    std::string FILESHOWN;
    std::string FILEPART;
    intptr_t LINE{0};
    std::string MESSAGE;
};

// Pure classification of one output line (no file system, no state).
TBUILDLINE FNCLASSIFYBUILDLINE(const std::string& text);
// The full path of a diagnostic's file part: absolute as given, else the first existing candidate under
// the project folder, the current folder and the active tab's folder, else the part itself.
std::string FNRESOLVEBUILDDIAGNOSTICFILE(const std::string& file_part);

// Set while rows are appended or the list is cleared, so cursor changes made by the program do not jump.
extern bool G_BBUILDSUPPRESSCURSORJUMP;

void SUBBUILDOUTPUT(const std::string& text, bool clear_first, intptr_t kind);
// tab_serial: the editor tab the row belongs to (TEDITORTAB.SERIAL), 0 for none.
void SUBBUILDOUTPUTAPPENDROW(intptr_t kind, const std::string& file_shown, int64_t line, const std::string& message,
                             const std::string& full_path, bool clear_first, uint64_t tab_serial);
std::string FNBUILDGETDIAGNOSTICFORLOCATION(const std::string& path, TEDITORTAB* tab, intptr_t line,
                                            intptr_t& out_kind);
void SUBBUILDJUMPTODIAGNOSTICPATH(GtkTreePath* row_path);
// The open tab of a file (path identity as the file system sees it) in either notebook.
TEDITORTAB* FNBUILDFINDOPENTABBYPATH(const std::string& path, GtkWidget** out_notebook,
                                     intptr_t* out_page);

void CBONBUILDOUTPUTCLEARCLICKED(GtkButton* button, gpointer data);
void CBONBUILDOUTPUTCURSORCHANGED(GtkTreeView* view, gpointer data);
gboolean CBONBUILDOUTPUTBUTTONPRESS(GtkWidget* view, GdkEventButton* event, gpointer data);
