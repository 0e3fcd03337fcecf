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
