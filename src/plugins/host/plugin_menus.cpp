// Plug-in menus, shortcuts, toolbar actions and event hooks.
#include "plugins/host/plugin_host_private.h"

#include "settings/shortcuts_manager.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"

// ---- events ----

static void call_hooks(int32_t event_id, void* data, int32_t param) {
    // A hook may register or remove hooks: walk the live table, reading its count before each step,
    // so a hook removed meanwhile never runs.
    for (intptr_t i = 0; i < G_IPLUGINHOOKCOUNT; ++i) {
        // The entry is copied out, so the test and the call hold no reference into the table while
        // the callback changes it.
        const TPLUGINHOOK h = G_APLUGINHOOKS[i];
        if (h.EVENTID == event_id && h.CALLBACK) h.CALLBACK(event_id, data, param, h.USERDATA);
    }
}

// Hooks get a pointer into a local copy that lives only until this call returns, so a hook that
// needs the path later must copy it. An empty path reaches them as null, not as an empty string.
void SUBPLUGINSNOTIFYFILEEVENT(int32_t event_id, const std::string& path, int32_t tab_index) {
    std::string copy = path;
    call_hooks(event_id, copy.empty() ? nullptr : (void*)copy.c_str(), tab_index);
}

void SUBPLUGINSNOTIFYEDITORWIDGETEVENT(int32_t event_id, GtkWidget* editor, int32_t value) {
    call_hooks(event_id, editor, value);
}

void SUBPLUGINSNOTIFYPROJECTEVENT(int32_t event_id, const std::string& text) {
    std::string copy = text;
    call_hooks(event_id, copy.empty() ? nullptr : (void*)copy.c_str(), 0);
}

void SUBPLUGINSNOTIFYBUILDEVENT(int32_t event_id, const std::string& text, int32_t param) {
    std::string copy = text;
    call_hooks(event_id, copy.empty() ? nullptr : (void*)copy.c_str(), param);
}

// ---- menu actions ----

intptr_t FNPLUGINSGETMENUACTIONCOUNT() { return G_IPLUGINMENUCOUNT; }

// An index out of range returns false and leaves the three strings untouched. An item whose owner
// index is not valid still gets a name, "Plugin".
bool FNPLUGINSGETMENUACTIONINFO(intptr_t index, std::string& key, std::string& plugin_name, std::string& label) {
    if (index < 0 || index >= G_IPLUGINMENUCOUNT) return false;
    const TPLUGINMENUITEM& m = G_APLUGINMENUS[index];
    key = m.INIKEY;
    plugin_name = plg_valid_index(m.PLUGININDEX) ? G_APLUGINS[m.PLUGININDEX].NAME : "Plugin";
    label = m.LABEL;
    return true;
}

// Returns 1 once a callback has run, so the first match in table order wins when two items share a
// binding. An empty binding returns 0 at once, which keeps it from matching items that have no
// accelerator.
int FNPLUGINSHANDLESHORTCUT(const std::string& binding) {
    std::string want = FNASCIILOWER(FNTRIMBLANKS(binding));
    if (want.empty()) return 0;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i) {
        const TPLUGINMENUITEM& m = G_APLUGINMENUS[i];
        // An item without a callback is passed over, so a later one with the same accelerator can
        // still answer.
        if (m.CALLBACK && FNTRIMMEDEQUALNOCASE(m.ACCEL, want)) {
            TPLUGINMENUCALLBACK cb = m.CALLBACK;
            cb(m.USERDATA, (int32_t)i);
            return 1;
        }
    }
    return 0;
}

// Finds the item by INIKEY, which, unlike the index passed to the callback, does not depend on the
// item's place in the table.
bool FNPLUGINSINVOKEMENUACTIONBYKEY(const std::string& key) {
    std::string want = FNASCIILOWER(FNTRIMWHITE(key));
    if (want.empty()) return false;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i) {
        const TPLUGINMENUITEM& m = G_APLUGINMENUS[i];
        if (m.CALLBACK && FNASCIILOWER(FNTRIMWHITE(m.INIKEY)) == want) {
            m.CALLBACK(m.USERDATA, (int32_t)i);
            return true;
        }
    }
    return false;
}

// Compares pointers only and does not read the widget itself.
bool FNPLUGINSISTOOLBARWIDGET(GtkWidget* widget) {
    if (!widget) return false;
    for (intptr_t i = 0; i < G_IPLUGINUICOUNT; ++i)
        if (G_APLUGINUIITEMS[i].KIND == PLUGIN_UI_TOOLBAR_BUTTON && G_APLUGINUIITEMS[i].WIDGET == widget) return true;
    return false;
}

// Changes every item with this key, not just the first. An empty binding clears ACCEL, after which
// FNPLUGINSHANDLESHORTCUT no longer matches the item. Menu items already built keep their old
// text, because ACCEL is read when the widget is created.
void SUBPLUGINSSYNCMENUSHORTCUT(const std::string& ini_key, const std::string& binding) {
    std::string want = FNASCIILOWER(FNTRIMBLANKS(ini_key));
    if (want.empty()) return;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i)
        if (FNASCIILOWER(FNTRIMBLANKS(G_APLUGINMENUS[i].INIKEY)) == want) G_APLUGINMENUS[i].ACCEL = FNTRIMBLANKS(binding);
}

// The user data is the table index itself, fixed when the menu was built. It is checked again here
// because the table may have shrunk since then.
static void CBONPLUGINDYNAMICMENUACTIVATED(GtkMenuItem*, gpointer index) {
    intptr_t i = (intptr_t)index;
    if (i >= 0 && i < G_IPLUGINMENUCOUNT && G_APLUGINMENUS[i].CALLBACK)
        G_APLUGINMENUS[i].CALLBACK(G_APLUGINMENUS[i].USERDATA, (int32_t)i);
}

// The index must be valid: it is used without a check, and the callers here pass loop indexes
// below G_IPLUGINMENUCOUNT.
GtkWidget* FNCREATEPLUGINGTKMENUITEM(intptr_t index) {
    const TPLUGINMENUITEM& m = G_APLUGINMENUS[index];
    GtkWidget* item = gtk_menu_item_new_with_label(m.LABEL.c_str());
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (!m.ACCEL.empty() && GTK_IS_ACCEL_LABEL(label)) {
        // Shown as text only: no accelerator group is installed anywhere.
        guint key = 0, mods = 0;
        SUBSHORTCUTSPARSEACCELTOGTK(m.ACCEL, key, mods);
        // A key of 0 means the parser found no usable key; the item then shows its label alone.
        if (key) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, (GdkModifierType)mods);
    }
    // The index travels inside the pointer value, so there is nothing to allocate or free with the
    // item.
    g_signal_connect(item, "activate", G_CALLBACK(CBONPLUGINDYNAMICMENUACTIVATED), (gpointer)index);
    return item;
}

static GtkWidget* append_plugin_item(GtkWidget* menu, intptr_t index) {
    GtkWidget* item = FNCREATEPLUGINGTKMENUITEM(index);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

void SUBPLUGINSAPPENDEDITORCONTEXTMENUITEMS(GtkWidget* menu) {
    if (!menu) return;
    bool first = true;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i) {
        if (G_APLUGINMENUS[i].LOCATION != PLUGIN_MENU_EDITOR_CONTEXT) continue;
        // The separator waits for the first matching item, so a menu that gets no plug-in items
        // gets no stray line either.
        if (first) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        first = false;
        append_plugin_item(menu, i);
    }
}

// Nothing is cleared first, so a second call on the same menus would add everything again. An
// active plug-in with one item puts it straight into the submenu; with two or more, they go into a
// nested menu under the plug-in's name.
void SUBPLUGINSPOPULATETOOLSSUBMENU(GtkWidget* submenu) {
    if (!submenu) return;
    bool added = false;
    for (intptr_t p = 0; p < G_IPLUGINCOUNT; ++p) {
        if (!G_APLUGINS[p].ACTIVE) continue;
        intptr_t count = 0;
        for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i)
            count += G_APLUGINMENUS[i].PLUGININDEX == p && G_APLUGINMENUS[i].LOCATION == PLUGIN_MENU_TOOLS_PLUGINS;
        if (count == 0) continue;
        GtkWidget* target = submenu;
        if (count > 1) {
            GtkWidget* holder = gtk_menu_item_new_with_label(G_APLUGINS[p].NAME.c_str());
            target = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(holder), target);
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), holder);
        }
        for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i)
            if (G_APLUGINMENUS[i].PLUGININDEX == p && G_APLUGINMENUS[i].LOCATION == PLUGIN_MENU_TOOLS_PLUGINS)
                append_plugin_item(target, i);
        added = true;
    }
    // These items go into the Tools menu itself, so they leave added alone and cause no separator
    // in the submenu.
    if (G_TIDE.MNUTOOLS)
        for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i)
            if (G_APLUGINMENUS[i].LOCATION == PLUGIN_MENU_TOOLS && plg_valid_index(G_APLUGINMENUS[i].PLUGININDEX) &&
                G_APLUGINS[G_APLUGINMENUS[i].PLUGININDEX].ACTIVE)
                append_plugin_item(G_TIDE.MNUTOOLS, i);
    if (added) gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
    FNAPPENDMENUITEM(submenu, FNLANGSTR("MENU_PLUGINS_MANAGE", "_Manage Plugins..."), 584);
}

