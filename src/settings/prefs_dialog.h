// The Preferences dialog: its run, its tabs and the working states the tabs edit.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "codeintel/help_manager.h"

#include "shell/zunvar.h"

constexpr int THEME_CONTROL_COUNT = 117;

// The Themes tab: the working theme and one widget per editable theme field.
struct TTHEMEDLGCTX {
    GtkWidget* THEMEROW{nullptr};
    GtkWidget* THEMECOMBO{nullptr};
    guint REBUILDIDLEID{0};
    GtkWidget* SAVEBUTTON{nullptr};
    GtkWidget* DELETEBUTTON{nullptr};
    GtkWidget* HINTLABEL{nullptr};
    std::array<GtkWidget*, THEME_CONTROL_COUNT> CONTROLS{};
    TIDETHEME WORKTHEME;
    bool LOADING{false};
};

// The preset list's working copy.
struct TBUILDPRESETLISTCTX {
    GtkWidget* LISTBOX{nullptr};
    GtkWidget* EDITBUTTON{nullptr};
    GtkWidget* DELETEBUTTON{nullptr};
    GtkWidget* MOVEUPBUTTON{nullptr};
    GtkWidget* MOVEDOWNBUTTON{nullptr};
    std::array<TBUILDPRESET, BUILD_PRESET_CAPACITY> PRESETS;
    int64_t COUNT{0};
    int64_t ACTIVEINDEX{0};
};

// One folder list's working copy (include or library folders).
struct TGLOBINCCTX {
    GtkWidget* LISTBOX{nullptr};
    GtkWidget* REMOVEBUTTON{nullptr};
    std::vector<std::string> DIRS;
    int64_t COUNT{0};
};

// One run of the dialog: the window, the working states and the controls the Apply steps read.
struct TPREFSDIALOG {
    GtkWidget* DIALOG{nullptr};
    GtkWidget* NOTEBOOK{nullptr};
    TIDETHEME STARTTHEME;
    TTHEMEDLGCTX THEMECTX;
    TBUILDPRESETLISTCTX PRESETCTX;
    TGLOBINCCTX INCCTX;
    TGLOBINCCTX LIBCTX;

    // General.
    GtkWidget* LANGCOMBO{nullptr};
    GtkWidget* ICONSIZECOMBO{nullptr};
    GtkWidget* SHOWTOOLBARCHECK{nullptr};
#ifdef _WIN32
    GtkWidget* OLE2DNDCHECK{nullptr};
#endif
    // Editor.
    GtkWidget* TABWIDTHSPIN{nullptr};
    GtkWidget* LINESPACINGSPIN{nullptr};
    std::array<GtkWidget*, 16> EDITORCHECKS{};
    GtkWidget* KEYWORDCASECOMBO{nullptr};
    GtkWidget* ENCODINGCOMBO{nullptr};
    GtkWidget* EOLCOMBO{nullptr};
    // Compiler.
    GtkWidget* ACTIVECOMPILERCOMBO{nullptr};
    GtkWidget* COMPILERPATH1ENTRY{nullptr};
    GtkWidget* COMPILERPATH2ENTRY{nullptr};
    GtkWidget* DEFAULTFLAGSENTRY{nullptr};
    GtkWidget* LINKERFLAGSENTRY{nullptr};
    GtkWidget* EXTRARUNPATHENTRY{nullptr};
    // Debugger.
    GtkWidget* GDBPATHENTRY{nullptr};
#ifndef _WIN32
    GtkWidget* TERMINALENTRY{nullptr};
#endif
    GtkWidget* RAWMICHECK{nullptr};
    GtkWidget* HIDEDOLLARCHECK{nullptr};
    GtkWidget* DECODESTRCHECK{nullptr};
};

// The dialog's run: opened, applied or cancelled, then closed (which destroys and frees it).
void SUBSHOWPREFERENCESDIALOG();
TPREFSDIALOG* FNPREFSDIALOGOPEN();
void SUBPREFSDIALOGAPPLY(TPREFSDIALOG* dlg);
void SUBPREFSDIALOGCANCEL(TPREFSDIALOG* dlg);
void SUBPREFSDIALOGCLOSE(TPREFSDIALOG* dlg);

// General and Editor tabs.
GtkWidget* FNPREFSBUILDGENERALTAB(TPREFSDIALOG* dlg);
GtkWidget* FNPREFSBUILDEDITORTAB(TPREFSDIALOG* dlg);
void SUBPREFSAPPLYGENERALANDEDITOR(TPREFSDIALOG* dlg);
// Initial selections of the choice lists.
intptr_t FNPREFSLANGUAGEROW(const std::string& code);
intptr_t FNPREFSICONSIZEROW(intptr_t icon_size);
intptr_t FNPREFSENCODINGROW(const std::string& encoding);
intptr_t FNPREFSEOLROW(intptr_t eol_mode);

// Compiler tab.
GtkWidget* FNPREFSBUILDCOMPILERTAB(TPREFSDIALOG* dlg);
void SUBPREFSAPPLYCOMPILER(TPREFSDIALOG* dlg);
void SUBPREFSSETUPCOMPACTSCROLL(GtkWidget* scrolled, int height);
// The one code-intelligence refresh of an Apply: from the include-folder signatures before and after.
enum EPREFSREFRESH { PREFSREFRESH_HEADERS, PREFSREFRESH_PROJECT, PREFSREFRESH_ACTIVETAB };
EPREFSREFRESH FNPREFSCHOOSEREFRESH(const std::string& before, const std::string& after, bool project_loaded);
void CBONREBUILDSYMBOLCACHECLICKED(GtkButton* button, gpointer data);

// Debugger tab.
GtkWidget* FNPREFSBUILDDEBUGGERTAB(TPREFSDIALOG* dlg);
void SUBPREFSAPPLYDEBUGGER(TPREFSDIALOG* dlg);

// Themes tab.
GtkWidget* FNPREFSBUILDTHEMESTAB(TTHEMEDLGCTX* ctx);
void SUBPREFSREBUILDTHEMECOMBO(TTHEMEDLGCTX* ctx, const std::string& name);
void SUBPREFSLOADTHEMETOCONTROLS(TTHEMEDLGCTX* ctx);
void SUBPREFSREADCONTROLSTOTHEME(TTHEMEDLGCTX* ctx);
std::string FNPREFSGETCOLORBTN(GtkWidget* button);
// Writes a custom theme's file; a failed write is told on the Log page.
bool FNPREFSSAVETHEME(const TIDETHEME& theme);
gboolean FNIDLEREBUILDPREFSTHEMECOMBO(gpointer data);
void CBONPREFSTHEMECOMBOCHANGED(GtkComboBox* combo, gpointer data);
void CBONPREFSTHEMENEWCLICKED(GtkButton* button, gpointer data);
void CBONPREFSTHEMESAVECLICKED(GtkButton* button, gpointer data);
void CBONPREFSTHEMEDELETECLICKED(GtkButton* button, gpointer data);

// Presets and folders: working states.
void SUBUPDATEBUILDPRESETBUTTONSSTATE(TBUILDPRESETLISTCTX* ctx);
void CBONBUILDPRESETROWSELECTED(GtkListBox* box, GtkListBoxRow* row, gpointer data);
void SUBREFRESHBUILDPRESETLISTBOX(TBUILDPRESETLISTCTX* ctx, int64_t select);
void SUBGLOBINCCTXADD(TGLOBINCCTX* ctx, const std::string& folder);
void SUBREFRESHGLOBINCLISTBOX(TGLOBINCCTX* ctx, int64_t select);
void SUBGLOBINCCTXFREE(TGLOBINCCTX* ctx);
// Presets and folders: buttons.
bool FNPROMPTBUILDPRESETDIALOG(GtkWindow* parent, const std::string& title, std::string& name, std::string& flags);
void CBONBUILDPRESETADDCLICKED(GtkButton* button, gpointer data);
void CBONBUILDPRESETEDITCLICKED(GtkButton* button, gpointer data);
void CBONBUILDPRESETDELETECLICKED(GtkButton* button, gpointer data);
void CBONBUILDPRESETMOVEUPCLICKED(GtkButton* button, gpointer data);
void CBONBUILDPRESETMOVEDOWNCLICKED(GtkButton* button, gpointer data);
void CBONGLOBINCADDCLICKED(GtkButton* button, gpointer data);
void CBONGLOBLIBADDCLICKED(GtkButton* button, gpointer data);
void CBONGLOBINCREMOVECLICKED(GtkButton* button, gpointer data);
void CBONPREFSAPPENDEXTRAPATHCLICKED(GtkButton* button, gpointer data);
void CBONPREFSBROWSEEXECUTABLECLICKED(GtkButton* button, gpointer data);

// Pages of other modules hosted by the dialog.
GtkWidget* FNSHORTCUTSBUILDPREFERENCESPAGE();
void SUBSHORTCUTSAPPLYPREFERENCESPAGE();
GtkWidget* FNTOOLBARBUILDPREFERENCESPAGE();
void SUBTOOLBARAPPLYPREFERENCESPAGE();

// Small layout helpers shared by the tabs.
GtkWidget* FNPREFSLABEL(const std::string& text);
GtkWidget* FNPREFSHEADER(const std::string& text);
GtkWidget* FNPREFSROWBOX(const std::string& label, GtkWidget* control, GtkWidget* button);
GtkWidget* FNPREFSENTRY(const std::string& text, const std::string& placeholder);
GtkWidget* FNPREFSCHECK(const std::string& text, bool active);
GtkWidget* FNPREFSNOTEBOOK();
GtkWidget* FNPREFSTEXTCOMBO(const std::vector<std::string>& items, intptr_t active);
void SUBPREFSAPPENDPAGE(GtkWidget* notebook, GtkWidget* page, const std::string& label, bool scrolled);
std::string FNPREFSENTRYTEXT(GtkWidget* entry);
// The window a button is in (the parent for its dialogs), null when it is in none.
GtkWindow* FNPREFSTOPLEVELOF(GtkButton* button);
// Index of a list box's selected row, -1 when none is selected.
int64_t FNPREFSSELECTEDROW(GtkWidget* list);
