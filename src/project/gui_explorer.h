// The file explorer page of the sidebar: one folder's entries, navigation and file operations.
#pragma once
#include <string>
#include <vector>

#include <gtk/gtk.h>

// Store columns.
enum { EXPLCOL_ICON, EXPLCOL_NAME, EXPLCOL_PATH, EXPLCOL_ISDIR, EXPLCOL_WEIGHT, EXPLCOL_COUNT };

GtkWidget* FNCREATEEXPLORERPANEL();
void SUBEXPLORERREFRESH();
void SUBEXPLORERNAVIGATETO(const std::string& path);
std::string FNEXPLGETUSERHOMEDIR();
std::string FNEXPLGETCURRENTDIR();
// Ascending without regard to the case of ASCII letters.
void SUBEXPLSORTSTRINGS(std::vector<std::string>& names);
// Whether a file name passes the "only FreeBASIC files" filter.
bool FNEXPLPASSESFBFILTER(const std::string& name);
void SUBEXPLOPENITEM(const std::string& path);

// The context menu's operations without their dialogs; each logs its failures and refreshes the list.
// The folder New File and New Folder create in: the target when it is a folder, else the current folder.
std::string FNEXPLCREATIONFOLDER(const std::string& target, bool target_is_dir);
bool FNEXPLCREATEFILE(const std::string& folder, const std::string& name);
void SUBEXPLCREATEFOLDER(const std::string& folder, const std::string& name);
bool FNEXPLRENAME(const std::string& target, const std::string& new_name);
// The right-click target the menu acts on, and the menu built for it.
void SUBEXPLSETCONTEXTTARGET(const std::string& path, bool is_dir);
GtkWidget* FNEXPLBUILDCONTEXTMENU();
