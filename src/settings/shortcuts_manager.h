// Keyboard shortcuts: the table of bindable actions, its persistence and key dispatch.
#pragma once
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

// One bindable action.
struct TSHORTCUTACTIONITEM {
    int64_t CMDID{0};          // 0 for plug-in actions
    std::string INIKEY;        // "CMD_..." or "PLG:<plug-in id>:<n>"
    std::string CATEGORY;      // translated
    std::string LABEL;         // translated
    std::string DEFAULTACCEL;  // empty: unbound by default
    std::string CURRENTACCEL;  // empty: unbound
    bool DEBUGONLY{false};
    GtkWidget* MENUITEM{nullptr};  // not owned; cleared when the item is destroyed

    TSHORTCUTACTIONITEM() = default;
    TSHORTCUTACTIONITEM(const TSHORTCUTACTIONITEM&) = default;
    TSHORTCUTACTIONITEM& operator=(const TSHORTCUTACTIONITEM&) = default;
};

// A binding of a plug-in action, kept while its plug-in is not loaded.
struct TSAVEDPLUGINSHORTCUT {
    std::string INIKEY;  // as first seen, letter case kept
    std::string ACCEL;
};

constexpr int SHORTCUT_CAPACITY = 256;

// The action categories shown by the shortcut table and the toolbar's action catalog.
enum EACTIONCATEGORY {
    ACTIONCAT_SPECIAL, ACTIONCAT_FILE, ACTIONCAT_EDIT, ACTIONCAT_BOOKMARKS, ACTIONCAT_VIEW, ACTIONCAT_PROJECT,
    ACTIONCAT_BUILD, ACTIONCAT_DEBUG, ACTIONCAT_TOOLS, ACTIONCAT_PLUGINS, ACTIONCAT_HELP, ACTIONCAT_COUNT
};
// The translated name of a category.
std::string FNACTIONCATEGORYTEXT(EACTIONCATEGORY category);

extern TSHORTCUTACTIONITEM G_ASHORTCUTS[SHORTCUT_CAPACITY];
extern int64_t G_ISHORTCUTCOUNT;
extern TSHORTCUTACTIONITEM G_AWORKINGSHORTCUTS[SHORTCUT_CAPACITY];
extern TSAVEDPLUGINSHORTCUT G_ASAVEDPLUGINSHORTCUTS[SHORTCUT_CAPACITY];
extern int64_t G_ISAVEDPLUGINSHORTCUTCOUNT;

// The table.
void SUBBUILDSHORTCUTCATALOG();
void SUBADDSHORTCUTDEF(int64_t cmd_id, const std::string& ini_key, const std::string& category,
                       const std::string& label, const std::string& default_accel, bool debug_only);
// Both take the key already lower-cased; -1 when nothing matches.
int64_t FNFINDSHORTCUTBYINIKEY(const std::string& lower_key);
int64_t FNFINDSAVEDPLUGINSHORTCUT(const std::string& lower_key);
void SUBUPSERTSAVEDPLUGINSHORTCUT(const std::string& ini_key, const std::string& accel);

// Persistence in the "[Shortcuts]" section of ide.ini.
std::string FNSHORTCUTSGETINIPATH();
void SUBSHORTCUTSLOADFROMINI();
// Reads every "[Shortcuts]" section of an ide.ini text into the table.
void SUBSHORTCUTSLOADFROMINITEXT(const std::string& ini_text);
void SUBSHORTCUTSSAVETOINI();
// ini_text with its "[Shortcuts]" sections dropped and the current one appended at the end.
std::string FNSHORTCUTSAPPLYTOINITEXT(const std::string& ini_text);

// Binding texts: "Ctrl+", "Alt+", "Shift+" in this order, then one key name.
// Trimmed of blanks and lower-cased: the form two bindings are compared in.
std::string FNSHORTCUTSNORMALIZEBINDING(const std::string& binding);
bool FNSHORTCUTSBINDINGSEQUAL(const std::string& a, const std::string& b);
// Key value and modifiers for a menu label; 0 and 0 when GTK does not understand the text.
void SUBSHORTCUTSPARSEACCELTOGTK(const std::string& binding, guint& key, guint& mods);
bool FNISMODIFIERONLYKEY(uint32_t keyval);
// The name a binding uses for a key value (after the layout step); empty when it has none.
std::string FNSHORTCUTSKEYNAME(uint32_t keyval);
// Binding text of a key value with a modifier state; empty for modifier-only keys.
std::string FNSHORTCUTSFORMATKEY(uint32_t keyval, uint32_t state);
// A key value outside printable ASCII replaced by the Latin character the same physical key
// gives in an installed layout group, so shortcuts work on non-Latin layouts.
uint32_t FNSHORTCUTSLATINKEYVAL(uint32_t keyval, uint16_t hardware_keycode);
std::string FNSHORTCUTSFORMATKEYEVENT(GdkEventKey* event);

// Menu items show the current bindings as text.
void SUBSHORTCUTSREGISTERMENUITEM(int64_t cmd_id, GtkWidget* item);
void SUBSHORTCUTSREFRESHALLMENULABELS();
std::string FNSHORTCUTSGETACCELBYCMDID(int64_t cmd_id);
std::string FNSHORTCUTSGETACCELBYINIKEY(const std::string& ini_key, const std::string& default_accel);

// Plug-in actions.
void SUBSHORTCUTSREGISTERPLUGINACTION(const std::string& ini_key, const std::string& plugin_name,
                                      const std::string& menu_label, const std::string& default_accel);
void SUBSHORTCUTSUNREGISTERPLUGINPREFIX(const std::string& prefix);

// Key dispatch.
void SUBSHORTCUTSSYSTEMINIT();
// Command id bound to a binding text (debug-only bindings first while a debug target exists); 0 for none.
int64_t FNSHORTCUTSFINDCMDIDBYACCEL(const std::string& binding);
GtkWidget* FNGETFOCUSEDSCINTILLA();
// True when the key press was consumed by a binding.
bool FNSHORTCUTSHANDLEKEYPRESS(GdkEventKey* event);
#include <string>
void SUBSHORTCUTSUNREGISTERPLUGINPREFIX(const std::string& prefix);

#include <cstdint>
#include <string>
// Records a menu item in the shortcut row of the command id (rows without the id ignore it).
void SUBSHORTCUTSREGISTERMENUITEM(intptr_t id, GtkWidget* item);
void SUBSHORTCUTSREFRESHALLMENULABELS();
std::string FNSHORTCUTSGETACCELBYCMDID(intptr_t id);
// The Scintilla widget that the edit commands act on, or null.
GtkWidget* FNGETFOCUSEDSCINTILLA();
// ini_text with its "[Shortcuts]" section replaced by the current bindings.
std::string FNSHORTCUTSAPPLYTOINITEXT(const std::string& ini_text);
