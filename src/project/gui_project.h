// Project sessions, the project tree and the project dialogs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

// ---- Sessions: opening and closing projects (gui_project_session.cpp) ----

// One [Session] entry "path|caret|first line": the path before the first "|", the numbers after it
// (-1 where the entry has none, 0 for an empty number).
struct TSESSIONENTRY {
    std::string PATH;
    int64_t CARET{-1};
    int64_t FIRSTLINE{-1};
};
TSESSIONENTRY FNPARSESESSIONENTRY(const std::string& entry);

// Shows a project file (path as stored in the project) in a tab, reusing an open one; -1 for no position.
void SUBOPENPROJECTFILEINEDITOR(const std::string& path, int64_t caret, int64_t first_line);
// Caret (clamped, empty selection) and first visible line now and once more after layout.
void SUBAPPLYEDITORSCROLLANDCARET(GtkWidget* editor, int64_t caret, int64_t first_line);
gboolean FNIDLEAPPLYEDITORSCROLL(gpointer request);
// Page index of the tab showing path, -1 for none.
intptr_t FNFINDOPENTABINNOTEBOOKBYPATH(GtkWidget* notebook, const std::string& path);
intptr_t FNFINDOPENTABBYPATH(const std::string& path);
bool FNISFILECURRENTLYOPENINANYEDITOR(const std::string& path);

// ---- The project tree (gui_project_tree.cpp) ----

// Columns and row kinds of the tree store.
enum {
    PROJCOL_ICON = 0,
    PROJCOL_TEXT,
    PROJCOL_PATH,
    PROJCOL_KIND,
    PROJCOL_ROLE,
    PROJCOL_WEIGHT,
    PROJCOL_COUNT
};
constexpr int PROJROW_ROOT = 0;
constexpr int PROJROW_CATEGORY = 1;
constexpr int PROJROW_FILE = 2;
constexpr int PROJROW_RECENTROOT = 10;
constexpr int PROJROW_RECENT = 11;
constexpr int PROJROW_NORECENT = 12;

// The last right-clicked row: its path column and, for a category row, its role.
extern std::string G_SCTXSELECTEDRELPATH;
extern intptr_t G_ECTXSELECTEDCATROLE;

void SUBINITPROJECTTREE(GtkWidget* tree);
void SUBREFRESHPROJECTTREE();
void SUBUPDATEPROJECTTREEOPENSTATES();
// The context menu a right click on a row of that kind, role and path shows (built, not shown).
GtkWidget* FNBUILDPROJECTTREECONTEXTMENU(int kind, intptr_t role, const std::string& path);
void CBONPROJECTROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column, gpointer data);
gboolean CBONPROJECTBUTTONPRESS(GtkWidget* view, GdkEventButton* event, gpointer data);
void CBCTXOPENALLPROJECTFILES(GtkMenuItem* item, gpointer data);
void CBCTXOPENALLINCATEGORY(GtkMenuItem* item, gpointer data);
void CBCTXSETMAINMODULE(GtkMenuItem* item, gpointer data);
void CBCTXMOVEFILETOCATEGORY(GtkMenuItem* item, gpointer role);
void CBCTXRENAMEFILE(GtkMenuItem* item, gpointer data);
void CBCTXREMOVEFROMPROJECT(GtkMenuItem* item, gpointer data);
void CBCTXDELETEFROMDISK(GtkMenuItem* item, gpointer data);
void CBCTXRECENTPROJOPEN(GtkMenuItem* item, gpointer data);
void CBCTXRECENTPROJREMOVE(GtkMenuItem* item, gpointer data);
void CBCTXRECENTPROJCLEARALL(GtkMenuItem* item, gpointer data);
// Opens the text files of the project (role 0) or of one category.
void SUBOPENALLPROJECTFILES(intptr_t role);
// Renames a project file on disk and in the project; false (and nothing changed) on failure.
bool FNRENAMEPROJECTFILE(const std::string& stored_path, const std::string& new_name);
// Deletes a project file from disk, then drops it from the project and closes its tab.
bool FNDELETEPROJECTFILEFROMDISK(const std::string& stored_path);
// Whether "open all" may open the file: a regular readable file, empty, UTF-16 marked, or without a zero
// byte in its first 2,048 bytes.
bool FNISTEXTFILEFORBATCHOPEN(const std::string& path);
// Saves the .fbp after a change of the model; the Log names the file when the write failed.
bool FNSAVEPROJECTANDREFRESH();

// ---- New, open and create-project dialogs; new and existing project files (gui_project_dialogs.cpp) ----

void SUBDIALOGNEWPROJECT();
void SUBDIALOGOPENPROJECT();
void SUBDIALOGCREATEPROJECTFROMFILES();
void SUBDIALOGCREATEPROJECTFROMFOLDER();
std::string FNPROMPTSAVEFBPPATH(const std::string& title, const std::string& suggested);
// The project name of a new .fbp path: its file name without the last extension.
std::string FNPROJECTNAMEFROMFBPPATH(const std::string& fbp_path);
// Creates "<folder>/<last component>.fbp" from the folder's files, asking before it replaces one.
bool FNCREATEPROJECTFROMFOLDERASKING(const std::string& folder, bool recursive);

// A modal question with a label and an entry; true and the typed text when it was accepted.
bool FNPROMPTPROJECTTEXT(GtkWindow* parent, const std::string& title, const std::string& accept,
                         const std::string& label, const std::string& initial, const char* placeholder, int padding,
                         std::string& out);
// kind: 0 any file (role by extension), 1 module, 2 include, 3 resource.
void SUBDIALOGNEWPROJECTFILE(intptr_t kind);
void SUBDIALOGADDPROJECTITEMS(intptr_t kind);
// The relative path New Module/New File writes for a typed path ("" when it is empty).
std::string FNNEWPROJECTFILERELPATH(const std::string& typed, intptr_t kind);
// The template text of a new project file of that name and kind.
std::string FNNEWPROJECTFILETEXT(const std::string& file_name, intptr_t kind);
// Writes the new file, adds it to the project and opens it; the Log says what happened.
bool FNCREATENEWPROJECTFILE(const std::string& typed, intptr_t kind);
// Adds existing files; returns how many were added (the .fbp is saved when any was).
intptr_t FNADDEXISTINGPROJECTFILES(const std::vector<std::string>& files, intptr_t kind);
void CBCTXNEWMODULE(GtkMenuItem* item, gpointer data);
void CBCTXADDMODULE(GtkMenuItem* item, gpointer data);
void CBCTXNEWFILE(GtkMenuItem* item, gpointer kind);
void CBCTXADDFILE(GtkMenuItem* item, gpointer kind);

// ---- Project Properties (gui_project_props.cpp, gui_project_cfg.cpp) ----

void SUBDIALOGPROJECTPROPERTIES();
void CBCTXPROJPROPS(GtkMenuItem* item, gpointer data);
