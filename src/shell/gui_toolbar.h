// The main toolbar and its action catalog.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

struct TTOOLBARITEMCONFIG;
struct TBUILDPRESET;

// One action the toolbar can show.
struct TTOOLBARCATALOGENTRY {
    std::string ACTIONID;
    std::string CATEGORY;
    std::string LABEL;
    std::string ICONFILE;
    std::string ICONNAME;
    bool SPECIAL{false};
};

constexpr int TOOLBAR_CATALOG_CAPACITY = 256;
extern TTOOLBARCATALOGENTRY G_ATBCATALOG[TOOLBAR_CATALOG_CAPACITY];
extern intptr_t G_ITBCATALOGCOUNT;
// Set while the toolbar itself fills or selects drop-down items; the "toggled" handlers then do nothing.
extern bool G_BISUPDATINGBUILDCOMBO;
extern bool G_BISUPDATINGPROJCFGCOMBO;

GtkWidget* FNCREATEMAINTOOLBAR();
void SUBREBUILDMAINTOOLBAR();
// Once the plug-ins are loaded: their actions join the catalog, the buttons are remade when needed.
void SUBTBFILLAFTERPLUGINS();

#include <cstdint>
void SUBSETTOOLBARBUILDPRESETACTIVE(intptr_t index);
void SUBREFRESHTOOLBARICONS();

void SUBTBBUILDACTIONCATALOG();
void SUBTBADDCATALOGENTRY(const std::string& action_id, const std::string& category, const std::string& label,
                          const std::string& icon_file, const std::string& icon_name, bool special);
intptr_t FNTBFINDCATALOGINDEX(const std::string& action_id);
std::string FNTBSTRIPMNEMONIC(const std::string& text);
void SUBTBPOPULATEDEFAULTITEMS(TTOOLBARITEMCONFIG* items, intptr_t capacity, intptr_t& count);
// The command number a "CMD:" action id names; 0 when it names none.
intptr_t FNTBCOMMANDIDOFACTION(const std::string& action_id);

std::string FNFORMATBUILDPRESETITEM(const TBUILDPRESET& preset);
GtkWidget* FNCREATETOOLBARCOMBOBUTTON(GtkWidget** label_out, GtkWidget** menu_out);
void SUBREBUILDTOOLBARBUILDFLAGSCOMBO();
void SUBSETTOOLBARBUILDPRESETACTIVE(intptr_t index);
void SUBSYNCTOOLBARPROJECTCONFIGS();
void CBONTOOLBARBUILDPRESETPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index);
void CBONTOOLBARPROJCONFIGPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index);
void CBONCUSTOMTOOLBARITEMCLICKED(GtkToolButton* button, gpointer data);
void SUBTBCLEARPOPUPMENUCHILDREN(GtkWidget* menu);

// ---- The Toolbar page of the Preferences dialog ----

constexpr int TOOLBAR_PREFS_MAX_CATEGORIES = 32;

// The page's widgets (valid while the Preferences dialog exists) and its working copy of the items.
struct TTBPREFSUI {
    GtkListStore* AVAILSTORE{nullptr};  // icon, text, catalog index
    GtkWidget* AVAILVIEW{nullptr};
    GtkWidget* CATEGORYCOMBO{nullptr};
    GtkListStore* ACTIVESTORE{nullptr};  // icon, text, item index
    GtkWidget* ACTIVEVIEW{nullptr};
    GtkWidget* ICONPREVIEW{nullptr};
    GtkWidget* ICONENTRY{nullptr};
    GtkWidget* TOOLTIPENTRY{nullptr};
    GtkWidget* BROWSEBUTTON{nullptr};
    GtkWidget* CLEARBUTTON{nullptr};
    TTOOLBARITEMCONFIG* ITEMS{nullptr};  // 128 working items, owned by the page module
    int64_t COUNT{0};
    bool CUSTOMIZED{false};
    bool SYNCING{false};
};
extern TTBPREFSUI G_TTBPREFSUI;

intptr_t FNTBGETSELECTEDACTIVEINDEX();
void SUBTBPOPULATEAVAILSTORE();
void SUBTBPOPULATEACTIVESTORE(intptr_t select_index);
void SUBTBSELECTACTIVEROW(intptr_t index);
void SUBTBSYNCSELECTEDITEMDETAILS();
// The text stored for a chosen icon file: relative to the program folder when inside it.
std::string FNTBICONPATHFORSTORE(const std::string& chosen, const std::string& program_dir);

void CBONTBAVAILCATCHANGED(GtkComboBox* combo, gpointer);
void CBONTBAVAILROWACTIVATED(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column, gpointer);
void CBONTBACTIVESELCHANGED(GtkTreeSelection* selection, gpointer);
void CBONTBADDCLICKED(GtkButton* button, gpointer);
void CBONTBREMOVECLICKED(GtkButton* button, gpointer);
void CBONTBMOVEUPCLICKED(GtkButton* button, gpointer);
void CBONTBMOVEDOWNCLICKED(GtkButton* button, gpointer);
void CBONTBRESETDEFAULTSCLICKED(GtkButton* button, gpointer);
void CBONTBBROWSEICONCLICKED(GtkButton* button, gpointer);
void CBONTBCLEARICONCLICKED(GtkButton* button, gpointer);
void CBONTBICONENTRYCHANGED(GtkEditable* entry, gpointer);
void CBONTBTOOLTIPENTRYCHANGED(GtkEditable* entry, gpointer);
