// Finding, loading and running plug-ins; the host's plug-in tables.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

#include "plugins/host/plugin_api.h"

struct TPLUGINLANGPAIR {
    std::string KEY;
    std::string VALUE;
};

// One loaded plug-in. Entries never move, so HOSTAPI's address stays valid.
struct TPLUGINENTRY {
    std::string ID;
    std::string NAME;
    std::string VERSION;
    std::string AUTHOR;
    std::string DESCRIPTION;
    std::string LIBRARYPATH;
    int32_t FLAGS{0};
    bool ENABLED{false};
    bool ACTIVE{false};
    void* LIBRARY{nullptr};
    TPLUGINGETINFOPROC GETINFOPROC{nullptr};
    TPLUGININITPROC INITPROC{nullptr};
    TPLUGINSHUTDOWNPROC SHUTDOWNPROC{nullptr};
    TPLUGINCONFIGUREPROC CONFIGUREPROC{nullptr};
    TPLUGINHOSTAPI HOSTAPI{};
    TPLUGINLANGPAIR* LANGSTRINGS{nullptr};
    int64_t LANGCOUNT{0};
    int64_t LANGCAPACITY{0};
};

struct TPLUGINMENUITEM {
    int64_t PLUGININDEX{0};
    int32_t LOCATION{0};
    std::string INIKEY;
    std::string LABEL;
    std::string ACCEL;
    TPLUGINMENUCALLBACK CALLBACK{nullptr};
    void* USERDATA{nullptr};
};

constexpr int64_t PLUGIN_UI_TOOLBAR_BUTTON = 1;
constexpr int64_t PLUGIN_UI_SIDEBAR_TAB = 2;
constexpr int64_t PLUGIN_UI_BOTTOM_TAB = 3;

struct TPLUGINUIITEM {
    int64_t PLUGININDEX{0};
    int64_t KIND{0};
    GtkWidget* WIDGET{nullptr};
};

struct TPLUGINHOOK {
    int64_t PLUGININDEX{0};
    int32_t EVENTID{0};
    TPLUGINEVENTCALLBACK CALLBACK{nullptr};
    void* USERDATA{nullptr};
};

extern TPLUGINENTRY G_APLUGINS[PLUGIN_MAX_PLUGINS];
extern intptr_t G_IPLUGINCOUNT;
extern TPLUGINMENUITEM G_APLUGINMENUS[PLUGIN_MAX_MENU_ITEMS];
extern intptr_t G_IPLUGINMENUCOUNT;
extern TPLUGINUIITEM G_APLUGINUIITEMS[PLUGIN_MAX_UI_ITEMS];
extern intptr_t G_IPLUGINUICOUNT;
extern TPLUGINHOOK G_APLUGINHOOKS[PLUGIN_MAX_HOOKS];
extern intptr_t G_IPLUGINHOOKCOUNT;

// Loader and lifecycle.
void SUBPLUGINSSYSTEMINIT();
void SUBPLUGINSSCANDIRECTORY(const std::string& folder);
bool FNPLUGINACTIVATE(intptr_t index);
void SUBPLUGINDEACTIVATE(intptr_t index, bool refresh_menu, bool remove_widgets);
void SUBPLUGINCLEANUPRESOURCES(intptr_t index, bool remove_widgets);
void SUBPLUGINLOADLANGUAGEFILE(intptr_t index, const std::string& path);
void SUBPLUGINSSYSTEMSHUTDOWN();
std::string FNPLUGINSGETUSERBASEDIR();
std::string FNPLUGINSGETINIPATH();
// The plug-in manager's switch: activates or deactivates, records ENABLED and writes plugins.ini.
bool FNPLUGINSSETENABLED(intptr_t index, bool enabled);
bool FNPLUGINSWRITEINI();
// True when plugins.ini does not disable the plug-in with this id.
bool FNPLUGINSREADENABLED(const std::string& id);

// Host helpers.
int32_t FNPLUGINCOPYSTRTOBUF(const std::string& text, char* dst, int32_t dst_len);
int32_t FNPLUGINSFINDTABINDEXBYWIDGET(GtkWidget* widget);
struct TEDITORTAB;
// The tab of a global index (primary notebook first); a negative index is the active tab, with no page.
TEDITORTAB* FNPLUGINGETTABBYGLOBALINDEX(int32_t index, GtkWidget** page_out);
void CBONPLUGINTOOLBARBTNCLICKED(GtkToolButton* button, gpointer data);
void SUBPLUGINSFILLHOSTAPI(TPLUGINHOSTAPI* api, intptr_t handle);

// Events raised by the editor, projects and the builder.
void SUBPLUGINSNOTIFYFILEEVENT(int32_t event_id, const std::string& path, int32_t tab_index);
void SUBPLUGINSNOTIFYEDITORWIDGETEVENT(int32_t event_id, GtkWidget* editor, int32_t value);
void SUBPLUGINSNOTIFYPROJECTEVENT(int32_t event_id, const std::string& text);
void SUBPLUGINSNOTIFYBUILDEVENT(int32_t event_id, const std::string& text, int32_t param);

// Menu actions other modules list and run.
intptr_t FNPLUGINSGETMENUACTIONCOUNT();
bool FNPLUGINSGETMENUACTIONINFO(intptr_t index, std::string& key, std::string& plugin_name, std::string& label);
int FNPLUGINSHANDLESHORTCUT(const std::string& binding);
bool FNPLUGINSINVOKEMENUACTIONBYKEY(const std::string& key);
bool FNPLUGINSISTOOLBARWIDGET(GtkWidget* widget);
void SUBPLUGINSSYNCMENUSHORTCUT(const std::string& ini_key, const std::string& binding);
// Fills the Tools menu's Plugins submenu (and the Tools menu's own plug-in items).
void SUBPLUGINSPOPULATETOOLSSUBMENU(GtkWidget* submenu);
GtkWidget* FNCREATEPLUGINGTKMENUITEM(intptr_t index);
// Appends the editor context menu's plug-in items after one separator.
void SUBPLUGINSAPPENDEDITORCONTEXTMENUITEMS(GtkWidget* menu);
void SUBSHOWPLUGINSMANAGERDIALOG();
