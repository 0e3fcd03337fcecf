// The history window's context, shared by its two pages.
#pragma once
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "plugins/history_addon/history_lists.h"

struct THISTDIALOGCTX {
    GtkWidget* DIALOG{nullptr};
    GtkWidget* NOTEBOOK{nullptr};
    GtkWidget* FOLDERLABEL{nullptr};
    std::string ROOTDIR;
    int32_t TARGETTAB{-1};
    std::string TARGETPATH;
    std::string TARGETTITLE;
    GtkWidget* GROUPCOMBO{nullptr};
    GtkListStore* VERSIONSTORE{nullptr};
    GtkWidget* VERSIONVIEW{nullptr};
    GtkWidget* PREVIEWVIEW{nullptr};
    GtkWidget* BTNVERDIFF{nullptr};
    GtkWidget* BTNVERRESTORE{nullptr};
    GtkWidget* BTNVEROPEN{nullptr};
    GtkWidget* BTNVERDELETE{nullptr};
    std::vector<TBACKUPGROUPENTRY> GROUPS;
    std::vector<TBACKUPFILEENTRY> VERSIONS;
    int64_t SELVERSION{-1};
    bool FILLINGGROUPS{false};
    GtkListStore* SNAPSTORE{nullptr};
    GtkWidget* SNAPVIEW{nullptr};
    GtkListStore* SNAPFILESTORE{nullptr};
    GtkWidget* SNAPFILEVIEW{nullptr};
    GtkWidget* BTNSNAPFILEDIFF{nullptr};
    GtkWidget* BTNSNAPFILERESTORE{nullptr};
    GtkWidget* BTNSNAPFILEOPEN{nullptr};
    GtkWidget* BTNSNAPRESTORE{nullptr};
    GtkWidget* BTNSNAPDELETE{nullptr};
    std::vector<TBACKUPSNAPENTRY> SNAPS;
    int64_t SELSNAP{-1};
    std::vector<TBACKUPSNAPFILEENTRY> SNAPFILES;
    int64_t SELSNAPFILE{-1};
    std::string KEEPSNAPNAME;
    std::string KEEPSNAPFILE;
    std::string KEEPGROUPKEY;
    std::string KEEPVERSIONNAME;
    int64_t KEEPPAGE{-1};
    bool POPULATING{false};
    bool HIDDENFORDIFF{false};
};

extern THISTDIALOGCTX* G_PHISTCTX;

// Shared widget helpers.
GtkWidget* FNHISTMAKELISTVIEW(GtkListStore* store, const std::vector<std::pair<std::string, int>>& columns,
                              int expanding, GtkWidget** view_out);
GtkWidget* FNHISTBUTTON(const char* key, const char* text, GCallback cb, THISTDIALOGCTX* ctx);
void SUBHISTSELECTROW(GtkWidget* view, int row);
// A model row's last column: the index into the page's array, -1 without a selection.
int64_t FNHISTSELECTEDINDEX(GtkWidget* view, int column);
bool FNHISTASK(THISTDIALOGCTX* ctx, const std::string& text, bool warning);
std::string FNHISTCHOOSEFOLDER(THISTDIALOGCTX* ctx, const std::string& title, const std::string& start);
void SUBHISTHIDEFORDIFF(THISTDIALOGCTX* ctx);
// False, with a Log line, for a file the diff view should not be asked to read whole.
bool FNHISTCANCOMPARE(const std::string& path);
// True, with a Log line, when the tab takes no edits (a debug session holds it read-only).
bool FNHISTTABREADONLY(int32_t tab);
// The tabs' paths by global index, for finding where a file belongs.
std::vector<std::string> FNHISTTABPATHS();

// The snapshot page.
GtkWidget* FNHISTBUILDSNAPSHOTPAGE(THISTDIALOGCTX* ctx);
void SUBHISTLOADPROJECTSNAPSHOTS(THISTDIALOGCTX* ctx);
