// The Project Properties dialog's editors of build configurations and folder lists, on working copies.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "project/project_core.h"
#include "shell/zunvar.h"

struct TPROJCFGDLGCTX {
    GtkWidget* USECONFIGSCHECK{nullptr};
    GtkWidget* FLAGSGRID{nullptr};
    GtkWidget* CONFIGFRAME{nullptr};
    GtkWidget* CONFIGCOMBO{nullptr};
    GtkWidget* ADDBUTTON{nullptr};
    GtkWidget* DELETEBUTTON{nullptr};
    GtkWidget* OUTPUTDIRENTRY{nullptr};
    GtkWidget* OBJDIRENTRY{nullptr};
    GtkWidget* COMPILERFLAGSENTRY{nullptr};
    GtkWidget* LINKERFLAGSENTRY{nullptr};
    std::array<TPROJECTBUILDCONFIG, PROJECT_CONFIG_CAPACITY> CONFIGS;
    int64_t COUNT{0};
    int64_t ACTIVE{0};
    bool UPDATING{false};
};

struct TPROJDIRLISTCTX {
    GtkWidget* LISTBOX{nullptr};
    GtkWidget* REMOVEBUTTON{nullptr};
    std::vector<std::string> DIRS;
    int64_t COUNT{0};
};

// Configuration editor.
GtkWidget* FNBUILDPROJCFGFLAGSGRID(TPROJCFGDLGCTX* ctx);
GtkWidget* FNBUILDPROJCFGFRAME(TPROJCFGDLGCTX* ctx);
void SUBPROJCFGFILLFROMPROJECT(TPROJCFGDLGCTX* ctx);
void SUBPROJCFGLOADFIELDSTOCONTROLS(TPROJCFGDLGCTX* ctx);
void SUBPROJCFGSAVECURRENTFIELDS(TPROJCFGDLGCTX* ctx);
void SUBPROJCFGREBUILDCOMBO(TPROJCFGDLGCTX* ctx, int64_t index);
// Adds a configuration of that name (Bin/ and Obj/ folders, the active one's flags); false when the
// name is empty, taken or the list is full.
bool FNPROJCFGADDNAMED(TPROJCFGDLGCTX* ctx, const std::string& name);
void CBONPROJCFGCOMBOCHANGED(GtkComboBox* combo, gpointer ctx);
void CBONPROJCFGADDCLICKED(GtkButton* button, gpointer ctx);
void CBONPROJCFGDELCLICKED(GtkButton* button, gpointer ctx);
void CBONPROJUSECONFIGSTOGGLED(GtkToggleButton* check, gpointer ctx);

// Folder lists.
GtkWidget* FNBUILDPROJDIRLIST(TPROJDIRLISTCTX* list, const std::vector<std::string>& dirs, bool library);
void SUBPROJINCCTXADD(TPROJDIRLISTCTX* list, const std::string& folder);
void SUBREFRESHPROJINCLISTBOX(TPROJDIRLISTCTX* list, int64_t index);
void CBONPROJINCADDCLICKED(GtkButton* button, gpointer list);
void CBONPROJLIBADDCLICKED(GtkButton* button, gpointer list);
void CBONPROJINCREMOVECLICKED(GtkButton* button, gpointer list);
void SUBPROJSETUPCOMPACTSCROLL(GtkWidget* scrolled, int height);

// A folder chosen in a "Select" folder chooser over parent, starting in the project folder; "" on cancel.
std::string FNCHOOSEPROJECTFOLDER(GtkWidget* parent, const std::string& title);

// Run & Environment page.
void CBONPROJBROWSEWORKDIRCLICKED(GtkButton* button, gpointer entry);
void CBONPROJAPPENDENVPATHDIRCLICKED(GtkButton* button, gpointer entry);
// Index of the encoding item shown for a project encoding (0, "UTF-8", for any value not listed).
intptr_t FNPROJECTENCODINGINDEX(const std::string& encoding);
