#include "plugins/host/plugin_manager.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/external_tools.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "settings/shortcuts_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

TPLUGINENTRY G_APLUGINS[PLUGIN_MAX_PLUGINS];
intptr_t G_IPLUGINCOUNT = 0;
TPLUGINMENUITEM G_APLUGINMENUS[PLUGIN_MAX_MENU_ITEMS];
intptr_t G_IPLUGINMENUCOUNT = 0;
TPLUGINUIITEM G_APLUGINUIITEMS[PLUGIN_MAX_UI_ITEMS];
intptr_t G_IPLUGINUICOUNT = 0;
TPLUGINHOOK G_APLUGINHOOKS[PLUGIN_MAX_HOOKS];
intptr_t G_IPLUGINHOOKCOUNT = 0;





// A fixed char array filled by a plug-in may lack its NUL.
template <size_t N>
static std::string field_text(const char (&field)[N]) {
    size_t len = strnlen(field, N);
    return FNTRIMBLANKS(std::string(field, len));
}

static bool valid_index(intptr_t index) { return index >= 0 && index < G_IPLUGINCOUNT; }
static bool valid_handle(intptr_t handle) { return handle >= 1 && handle <= G_IPLUGINCOUNT; }

std::string FNPLUGINSGETUSERBASEDIR() {
    const char* home = getenv("HOME");
    std::string base = (home && *home) ? home : ".";
    base = FNNORMALIZESLASHES(FNOSTOUTF8PATH(base));
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return FNTONATIVEPATH(base + "/.Zunvar");
}

std::string FNPLUGINSGETINIPATH() { return FNUTF8TOOSPATH(FNPLUGINSGETUSERBASEDIR() + "/plugins.ini"); }

bool FNPLUGINSREADENABLED(const std::string& id) {
    std::ifstream f(FNPLUGINSGETINIPATH(), std::ios::binary);
    if (!f) return true;
    std::string want = FNASCIILOWER(id), line;
    bool in_section = false;
    while (std::getline(f, line)) {
        line = FNTRIMWHITE(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            in_section = FNASCIILOWER(line) == "[plugins]";
            continue;
        }
        if (!in_section) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq < 1) continue;
        if (FNASCIILOWER(FNTRIMWHITE(line.substr(0, eq))) != want) continue;
        std::string value = FNASCIILOWER(FNTRIMWHITE(line.substr(eq + 1)));
        return !(value == "0" || value == "false" || value == "no");
    }
    return true;
}

bool FNPLUGINSWRITEINI() {
    g_mkdir_with_parents(FNUTF8TOOSPATH(FNPLUGINSGETUSERBASEDIR()).c_str(), 0755);
    std::string text = "; Zunvar Plugins Configuration\n[Plugins]\n";
    for (intptr_t i = 0; i < G_IPLUGINCOUNT; ++i)
        text += G_APLUGINS[i].ID + "=" + (G_APLUGINS[i].ENABLED ? "1" : "0") + "\n";
    return FNFSWRITEFILEATOMIC(FNPLUGINSGETINIPATH(), text);
}

static std::string decode_escapes(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char n = v[i + 1];
            if (n == 'n' || n == 't' || n == '\\') {
                out += n == 'n' ? '\n' : n == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

static void lang_put(TPLUGINENTRY& e, const std::string& key, const std::string& value) {
    for (int64_t i = 0; i < e.LANGCOUNT; ++i)
        if (e.LANGSTRINGS[i].KEY == key) {
            e.LANGSTRINGS[i].VALUE = value;
            return;
        }
    if (e.LANGCOUNT == e.LANGCAPACITY) {
        int64_t cap = e.LANGCAPACITY ? e.LANGCAPACITY * 2 : 32;
        auto* grown = new (std::nothrow) TPLUGINLANGPAIR[cap];
        if (!grown) return;
        for (int64_t i = 0; i < e.LANGCOUNT; ++i) grown[i] = std::move(e.LANGSTRINGS[i]);
        delete[] e.LANGSTRINGS;
        e.LANGSTRINGS = grown;
        e.LANGCAPACITY = cap;
    }
    e.LANGSTRINGS[e.LANGCOUNT].KEY = key;
    e.LANGSTRINGS[e.LANGCOUNT].VALUE = value;
    ++e.LANGCOUNT;
}

static void lang_free(TPLUGINENTRY& e) {
    delete[] e.LANGSTRINGS;
    e.LANGSTRINGS = nullptr;
    e.LANGCOUNT = e.LANGCAPACITY = 0;
}

static void load_language_file(TPLUGINENTRY& e, const std::string& path) {
    std::ifstream f(FNUTF8TOOSPATH(path), std::ios::binary);
    if (!f) return;
    std::string line;
    bool take = true;  // entries before any section count
    while (std::getline(f, line)) {
        line = FNTRIMWHITE(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            take = FNASCIILOWER(line.substr(1, line.size() - 2)) == "strings";
            continue;
        }
        if (!take) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq < 1) continue;
        std::string key = FNASCIIUPPER(FNTRIMWHITE(line.substr(0, eq)));
        if (key.empty()) continue;
        lang_put(e, key, decode_escapes(line.substr(eq + 1)));
    }
}

void SUBPLUGINLOADLANGUAGEFILE(intptr_t index, const std::string& path) {
    if (valid_index(index)) load_language_file(G_APLUGINS[index], path);
}

// The entry is not counted yet while it loads its texts.
static void load_language_files(TPLUGINENTRY& e, const std::string& lib_dir) {
    std::string code = FNASCIILOWER(FNTRIMWHITE(G_TIDE.LANGUAGE));
    if (code.empty()) code = "en";
    if (!lib_dir.empty() && !e.ID.empty())
        load_language_file(e, FNTONATIVEPATH(lib_dir + "/" + e.ID + "/lang/" + code + ".lng"));
    if (!e.ID.empty())
        load_language_file(e, FNTONATIVEPATH(FNPLUGINSGETUSERBASEDIR() + "/plugins/" + e.ID + "/lang/" + code + ".lng"));
    for (int64_t i = 0; i < e.LANGCOUNT; ++i) {
        const TPLUGINLANGPAIR& p = e.LANGSTRINGS[i];
        if (p.KEY == "PLUGIN_NAME" && !p.VALUE.empty()) e.NAME = p.VALUE;
        if (p.KEY == "PLUGIN_DESCRIPTION" && !p.VALUE.empty()) e.DESCRIPTION = p.VALUE;
    }
}

static bool id_already_loaded(const std::string& id) {
    std::string want = FNASCIILOWER(id);
    for (intptr_t i = 0; i < G_IPLUGINCOUNT; ++i)
        if (FNASCIILOWER(G_APLUGINS[i].ID) == want) return true;
    return false;
}

static bool is_regular_file(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

// Opens one library and, when it passes the handshake, appends its entry.
static void load_plugin_file(const std::string& folder, const std::string& name) {
    std::string path = FNTONATIVEPATH(folder + "/" + name);
    if (!is_regular_file(FNUTF8TOOSPATH(path)) || G_IPLUGINCOUNT >= PLUGIN_MAX_PLUGINS) return;
    void* lib = dlopen(FNUTF8TOOSPATH(path).c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        SUBLOGOUTPUT(FNLANGFMT1("PLG_LOG_LOAD_ERR", "Failed to load plugin library: %1", path));
        return;
    }
    auto getinfo = (TPLUGINGETINFOPROC)dlsym(lib, PLUGIN_EXPORT_GETINFO);
    auto init = (TPLUGININITPROC)dlsym(lib, PLUGIN_EXPORT_INIT);
    if (!getinfo || !init) {
        dlclose(lib);
        return;
    }
    TPLUGININFO info;
    memset(&info, 0, sizeof info);
    info.CBSIZE = PLUGIN_INFO_SIZE;
    info.APIVERSION = PLUGIN_API_VERSION;
    if (getinfo(&info) == 0) {
        dlclose(lib);
        return;
    }
    if (info.APIVERSION != PLUGIN_API_VERSION) {
        SUBLOGOUTPUT(FNLANGFMT2("PLG_LOG_API_MISMATCH", "Plugin '%1' API version mismatch (got %2).", name,
                                std::to_string((uint32_t)info.APIVERSION)));
        dlclose(lib);
        return;
    }
    std::string id = field_text(info.ID);
    if (id.empty()) id = FNASCIILOWER(name);
    if (id_already_loaded(id)) {
        dlclose(lib);
        return;
    }
    intptr_t index = G_IPLUGINCOUNT;
    TPLUGINENTRY& e = G_APLUGINS[index];
    lang_free(e);
    e.ID = id;
    e.NAME = field_text(info.NAME);
    if (e.NAME.empty()) e.NAME = name;
    e.VERSION = field_text(info.VERSION);
    if (e.VERSION.empty()) e.VERSION = "1.0";
    e.AUTHOR = field_text(info.AUTHOR);
    e.DESCRIPTION = field_text(info.DESCRIPTION);
    e.LIBRARYPATH = path;
    e.FLAGS = info.FLAGS;
    e.ENABLED = FNPLUGINSREADENABLED(id);
    e.ACTIVE = false;
    e.LIBRARY = lib;
    e.GETINFOPROC = getinfo;
    e.INITPROC = init;
    e.SHUTDOWNPROC = (TPLUGINSHUTDOWNPROC)dlsym(lib, PLUGIN_EXPORT_SHUTDOWN);
    e.CONFIGUREPROC = (TPLUGINCONFIGUREPROC)dlsym(lib, PLUGIN_EXPORT_CONFIGURE);
    load_language_files(e, FNEXTRACTDIR(path));
    ++G_IPLUGINCOUNT;
    if (e.ENABLED && FNPLUGINACTIVATE(index))
        SUBLOGOUTPUT(FNLANGFMT2("PLG_LOG_LOADED", "Loaded plugin: %1 v%2", e.NAME, e.VERSION));
}

void SUBPLUGINSSCANDIRECTORY(const std::string& folder) {
    std::string dir = FNTONATIVEPATH(FNTRIMWHITE(folder));
    if (dir.empty() || !g_file_test(FNUTF8TOOSPATH(dir).c_str(), G_FILE_TEST_IS_DIR)) return;
    DIR* d = opendir(FNUTF8TOOSPATH(dir).c_str());
    if (!d) return;
    while (struct dirent* ent = readdir(d)) {
        std::string name = FNOSTOUTF8PATH(ent->d_name);
        if (FNEXTRACTFILEEXT(name) != ".so") continue;
        load_plugin_file(dir, name);
    }
    closedir(d);
}

void SUBPLUGINSSYSTEMINIT() {
    G_IPLUGINCOUNT = G_IPLUGINMENUCOUNT = G_IPLUGINUICOUNT = G_IPLUGINHOOKCOUNT = 0;
    std::string user_dir = FNPLUGINSGETUSERBASEDIR() + "/plugins";
    g_mkdir_with_parents(FNUTF8TOOSPATH(user_dir).c_str(), 0755);
    SUBPLUGINSSCANDIRECTORY(FNTONATIVEPATH(user_dir));
    SUBPLUGINSSCANDIRECTORY(FNTONATIVEPATH(FNGETEXEDIR() + "/plugins"));
    SUBREFRESHTOOLSMENU();
}

bool FNPLUGINACTIVATE(intptr_t index) {
    if (!valid_index(index)) return false;
    TPLUGINENTRY& e = G_APLUGINS[index];
    if (e.ACTIVE) return true;
    if (!e.INITPROC) return false;
    SUBPLUGINSFILLHOSTAPI(&e.HOSTAPI, index + 1);
    if (e.INITPROC(&e.HOSTAPI) != 0) {
        e.ACTIVE = true;
        SUBREFRESHTOOLSMENU();
        return true;
    }
    SUBPLUGINCLEANUPRESOURCES(index, true);
    SUBLOGOUTPUT(FNLANGFMT1("PLG_LOG_INIT_ERR", "Plugin initialization failed: %1", e.NAME));
    return false;
}

void SUBPLUGINDEACTIVATE(intptr_t index, bool refresh_menu, bool remove_widgets) {
    if (!valid_index(index) || !G_APLUGINS[index].ACTIVE) return;
    if (G_APLUGINS[index].SHUTDOWNPROC) G_APLUGINS[index].SHUTDOWNPROC();
    SUBPLUGINCLEANUPRESOURCES(index, remove_widgets);
    G_APLUGINS[index].ACTIVE = false;
    if (refresh_menu) SUBREFRESHTOOLSMENU();
}

// Removes the elements of one table that belong to a plug-in, keeping the others in order.
template <typename T, size_t N, typename Pred>
static void remove_where(T (&table)[N], intptr_t& count, Pred pred) {
    intptr_t kept = 0;
    for (intptr_t i = 0; i < count; ++i)
        if (!pred(table[i])) {
            if (kept != i) table[kept] = std::move(table[i]);
            ++kept;
        }
    for (intptr_t i = kept; i < count; ++i) table[i] = T();
    count = kept;
}

static void take_out_widget(const TPLUGINUIITEM& item) {
    if (!G_TIDE.MAINWINDOW || !item.WIDGET || !GTK_IS_WIDGET(item.WIDGET)) return;
    GtkWidget* holder = item.KIND == PLUGIN_UI_TOOLBAR_BUTTON ? G_TIDE.TOOLBAR
                        : item.KIND == PLUGIN_UI_SIDEBAR_TAB  ? G_TIDE.SIDEBARNOTEBOOK
                                                              : G_TIDE.BOTTOMNOTEBOOK;
    if (!holder) return;
    if (item.KIND == PLUGIN_UI_TOOLBAR_BUTTON) {
        if (gtk_widget_get_parent(item.WIDGET) == holder) gtk_container_remove(GTK_CONTAINER(holder), item.WIDGET);
        return;
    }
    int page = gtk_notebook_page_num(GTK_NOTEBOOK(holder), item.WIDGET);
    if (page >= 0) gtk_notebook_remove_page(GTK_NOTEBOOK(holder), page);
}

void SUBPLUGINCLEANUPRESOURCES(intptr_t index, bool remove_widgets) {
    if (!valid_index(index)) return;
    SUBSHORTCUTSUNREGISTERPLUGINPREFIX("PLG:" + G_APLUGINS[index].ID + ":");
    remove_where(G_APLUGINMENUS, G_IPLUGINMENUCOUNT, [&](const TPLUGINMENUITEM& m) { return m.PLUGININDEX == index; });
    if (remove_widgets)
        for (intptr_t i = 0; i < G_IPLUGINUICOUNT; ++i)
            if (G_APLUGINUIITEMS[i].PLUGININDEX == index) take_out_widget(G_APLUGINUIITEMS[i]);
    remove_where(G_APLUGINUIITEMS, G_IPLUGINUICOUNT, [&](const TPLUGINUIITEM& u) { return u.PLUGININDEX == index; });
    remove_where(G_APLUGINHOOKS, G_IPLUGINHOOKCOUNT, [&](const TPLUGINHOOK& h) { return h.PLUGININDEX == index; });
}

bool FNPLUGINSSETENABLED(intptr_t index, bool enabled) {
    if (!valid_index(index)) return false;
    TPLUGINENTRY& e = G_APLUGINS[index];
    bool ok = true;
    if (!enabled) {
        SUBPLUGINDEACTIVATE(index, true, true);
        e.ENABLED = false;
        SUBLOGOUTPUT(FNLANGFMT1("PLG_LOG_DISABLED", "Plugin disabled: %1", e.NAME));
    } else if (FNPLUGINACTIVATE(index)) {
        e.ENABLED = true;
        SUBLOGOUTPUT(FNLANGFMT1("PLG_LOG_ENABLED", "Plugin enabled: %1", e.NAME));
    } else {
        ok = false;
    }
    FNPLUGINSWRITEINI();
    return ok;
}

void SUBPLUGINSSYSTEMSHUTDOWN() {
    intptr_t n = G_IPLUGINCOUNT;
    for (intptr_t i = n - 1; i >= 0; --i) {
        SUBPLUGINDEACTIVATE(i, false, G_TIDE.MAINWINDOW != nullptr);
        lang_free(G_APLUGINS[i]);
        G_APLUGINS[i].LIBRARY = nullptr;  // never closed: plug-in code may still be referenced
    }
    G_IPLUGINCOUNT = G_IPLUGINMENUCOUNT = G_IPLUGINUICOUNT = G_IPLUGINHOOKCOUNT = 0;
    if (n > 0) {
        fflush(stdout);
        // Plug-in code may still print after this point; nobody reads it then.
        (void)!freopen("/dev/null", "w", stdout);
    }
}

// ---- events ----

static void call_hooks(int32_t event_id, void* data, int32_t param) {
    // A hook may register or remove hooks: walk a snapshot.
    TPLUGINHOOK snapshot[PLUGIN_MAX_HOOKS];
    intptr_t n = 0;
    for (intptr_t i = 0; i < G_IPLUGINHOOKCOUNT; ++i)
        if (G_APLUGINHOOKS[i].EVENTID == event_id && G_APLUGINHOOKS[i].CALLBACK) snapshot[n++] = G_APLUGINHOOKS[i];
    for (intptr_t i = 0; i < n; ++i) snapshot[i].CALLBACK(event_id, data, param, snapshot[i].USERDATA);
}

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

bool FNPLUGINSGETMENUACTIONINFO(intptr_t index, std::string& key, std::string& plugin_name, std::string& label) {
    if (index < 0 || index >= G_IPLUGINMENUCOUNT) return false;
    const TPLUGINMENUITEM& m = G_APLUGINMENUS[index];
    key = m.INIKEY;
    plugin_name = valid_index(m.PLUGININDEX) ? G_APLUGINS[m.PLUGININDEX].NAME : "Plugin";
    label = m.LABEL;
    return true;
}

int FNPLUGINSHANDLESHORTCUT(const std::string& binding) {
    std::string want = FNASCIILOWER(FNTRIMBLANKS(binding));
    if (want.empty()) return 0;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i) {
        const TPLUGINMENUITEM& m = G_APLUGINMENUS[i];
        if (m.CALLBACK && FNASCIILOWER(FNTRIMBLANKS(m.ACCEL)) == want) {
            TPLUGINMENUCALLBACK cb = m.CALLBACK;
            cb(m.USERDATA, (int32_t)i);
            return 1;
        }
    }
    return 0;
}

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

bool FNPLUGINSISTOOLBARWIDGET(GtkWidget* widget) {
    if (!widget) return false;
    for (intptr_t i = 0; i < G_IPLUGINUICOUNT; ++i)
        if (G_APLUGINUIITEMS[i].KIND == PLUGIN_UI_TOOLBAR_BUTTON && G_APLUGINUIITEMS[i].WIDGET == widget) return true;
    return false;
}

void SUBPLUGINSSYNCMENUSHORTCUT(const std::string& ini_key, const std::string& binding) {
    std::string want = FNASCIILOWER(FNTRIMBLANKS(ini_key));
    if (want.empty()) return;
    for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i)
        if (FNASCIILOWER(FNTRIMBLANKS(G_APLUGINMENUS[i].INIKEY)) == want) G_APLUGINMENUS[i].ACCEL = FNTRIMBLANKS(binding);
}

static void CBONPLUGINDYNAMICMENUACTIVATED(GtkMenuItem*, gpointer index) {
    intptr_t i = (intptr_t)index;
    if (i >= 0 && i < G_IPLUGINMENUCOUNT && G_APLUGINMENUS[i].CALLBACK)
        G_APLUGINMENUS[i].CALLBACK(G_APLUGINMENUS[i].USERDATA, (int32_t)i);
}

static GtkWidget* append_plugin_item(GtkWidget* menu, intptr_t index) {
    const TPLUGINMENUITEM& m = G_APLUGINMENUS[index];
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(m.LABEL.c_str());
    if (!m.ACCEL.empty()) {
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        if (GTK_IS_ACCEL_LABEL(label)) {
            // Shown as text only: no accelerator group is installed anywhere.
            guint key = 0;
            GdkModifierType mods = (GdkModifierType)0;
            gtk_accelerator_parse(m.ACCEL.c_str(), &key, &mods);
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
        }
    }
    g_signal_connect(item, "activate", G_CALLBACK(CBONPLUGINDYNAMICMENUACTIVATED), (gpointer)index);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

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
    if (G_TIDE.MNUTOOLS)
        for (intptr_t i = 0; i < G_IPLUGINMENUCOUNT; ++i)
            if (G_APLUGINMENUS[i].LOCATION == PLUGIN_MENU_TOOLS && valid_index(G_APLUGINMENUS[i].PLUGININDEX) &&
                G_APLUGINS[G_APLUGINMENUS[i].PLUGININDEX].ACTIVE)
                append_plugin_item(G_TIDE.MNUTOOLS, i);
    if (added) gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
    FNAPPENDMENUITEM(submenu, FNLANGSTR("MENU_PLUGINS_MANAGE", "_Manage Plugins..."), 584);
}

// ---- host table ----

int32_t FNPLUGINCOPYSTRTOBUF(const std::string& text, char* dst, int32_t dst_len) {
    if (dst && dst_len > 0) {
        size_t n = std::min(text.size(), (size_t)dst_len - 1);
        memcpy(dst, text.data(), n);
        dst[n] = 0;
    }
    return (int32_t)std::min(text.size(), (size_t)INT32_MAX);
}

static int notebook_pages(GtkWidget* nb) { return nb ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) : 0; }

int32_t FNPLUGINSFINDTABINDEXBYWIDGET(GtkWidget* widget) {
    if (!widget) return -1;
    int p = G_TIDE.NOTEBOOK ? gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), widget) : -1;
    if (p >= 0) return p;
    int s = G_TIDE.NOTEBOOK2 ? gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.NOTEBOOK2), widget) : -1;
    if (s >= 0) return notebook_pages(G_TIDE.NOTEBOOK) + s;
    return -1;
}

// The tab record of a global index; a negative index is the active tab.
static TEDITORTAB* tab_by_global_index(int32_t index) {
    if (index < 0) return FNGETACTIVEEDITORTAB();
    int p = notebook_pages(G_TIDE.NOTEBOOK), s = notebook_pages(G_TIDE.NOTEBOOK2);
    GtkWidget* page = nullptr;
    if (index < p)
        page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), index);
    else if (index < p + s)
        page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK2), index - p);
    return page ? (TEDITORTAB*)g_object_get_data(G_OBJECT(page), "tab_data") : nullptr;
}

static ScintillaObject* tab_editor(int32_t index) {
    TEDITORTAB* tab = tab_by_global_index(index);
    if (!tab || !tab->SCIWIDGET || !IS_SCINTILLA(tab->SCIWIDGET)) return nullptr;
    return SCINTILLA(tab->SCIWIDGET);
}

static std::string cstr(const char* s) { return s ? s : ""; }

namespace {
using S = int32_t;

intptr_t host_sendscintilla(S tab, uint32_t msg, uintptr_t w, intptr_t l) {
    ScintillaObject* sci = tab_editor(tab);
    return sci ? scintilla_send_message(sci, msg, w, l) : 0;
}
S host_gettabcount() { return notebook_pages(G_TIDE.NOTEBOOK) + notebook_pages(G_TIDE.NOTEBOOK2); }
S host_getactivetabindex() {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    return tab && tab->SCIWIDGET ? FNPLUGINSFINDTABINDEXBYWIDGET(tab->SCIWIDGET) : -1;
}
S host_setactivetabindex(S) { return 0; }
GtkWidget* host_gettabscintillawidget(S tab) {
    TEDITORTAB* t = tab_by_global_index(tab);
    return t ? t->SCIWIDGET : nullptr;
}
S host_newtab(const char*, const char*) { return -1; }
S host_openfile(const char*) { return -1; }
S host_savetab(S, S) { return 0; }
void host_savealltabs(S) {}
S host_closetab(S) { return 0; }
S host_gettabfilepath(S tab, char* dst, S len) {
    TEDITORTAB* t = tab_by_global_index(tab);
    return FNPLUGINCOPYSTRTOBUF(t ? t->FILEPATH : "", dst, len);
}
S host_gettabtitle(S, char* dst, S len) { return FNPLUGINCOPYSTRTOBUF("", dst, len); }
S host_istabmodified(S tab) {
    TEDITORTAB* t = tab_by_global_index(tab);
    return t && t->MODIFIED ? 1 : 0;
}
S host_gettabencoding(S tab, char* dst, S len) {
    TEDITORTAB* t = tab_by_global_index(tab);
    return FNPLUGINCOPYSTRTOBUF(t ? t->ENCODING : "", dst, len);
}
void host_settabencoding(S, const char*, S) {}
S host_gettabsyntaxmode(S) { return 0; }
void host_settabsyntaxmode(S, S) {}
S host_gettext(S tab, char* dst, S len) {
    ScintillaObject* sci = tab_editor(tab);
    if (!sci) return FNPLUGINCOPYSTRTOBUF("", dst, len);
    sptr_t n = scintilla_send_message(sci, SCI_GETTEXTLENGTH, 0, 0);
    if (dst && len > 0) {
        std::string text((size_t)n + 1, '\0');
        scintilla_send_message(sci, SCI_GETTEXT, (uptr_t)n + 1, (sptr_t)text.data());
        text.resize((size_t)n);
        FNPLUGINCOPYSTRTOBUF(text, dst, len);
    }
    return (S)n;
}
void host_settext(S tab, const char* text) {
    ScintillaObject* sci = tab_editor(tab);
    if (!sci) return;
    std::string copy = cstr(text);
    scintilla_send_message(sci, SCI_BEGINUNDOACTION, 0, 0);
    scintilla_send_message(sci, SCI_SETTEXT, 0, (sptr_t)copy.c_str());
    scintilla_send_message(sci, SCI_ENDUNDOACTION, 0, 0);
}
S host_getselectedtext(S tab, char* dst, S len) {
    ScintillaObject* sci = tab_editor(tab);
    sptr_t n = sci ? scintilla_send_message(sci, SCI_GETSELECTIONEND, 0, 0) -
                         scintilla_send_message(sci, SCI_GETSELECTIONSTART, 0, 0)
                   : 0;
    if (n <= 0) return FNPLUGINCOPYSTRTOBUF("", dst, len);
    if (dst && len > 0) {
        sptr_t full = scintilla_send_message(sci, SCI_GETSELTEXT, 0, 0);
        std::string text((size_t)full + 1, '\0');
        scintilla_send_message(sci, SCI_GETSELTEXT, 0, (sptr_t)text.data());
        text.resize(strlen(text.c_str()));
        FNPLUGINCOPYSTRTOBUF(text, dst, len);
    }
    return (S)n;
}
void host_replaceselection(S tab, const char* text) {
    ScintillaObject* sci = tab_editor(tab);
    if (!sci) return;
    std::string copy = cstr(text);
    scintilla_send_message(sci, SCI_BEGINUNDOACTION, 0, 0);
    scintilla_send_message(sci, SCI_REPLACESEL, 0, (sptr_t)copy.c_str());
    scintilla_send_message(sci, SCI_ENDUNDOACTION, 0, 0);
}
void host_getcursorpos(S tab, S* line, S* column) {
    ScintillaObject* sci = tab_editor(tab);
    S l = 1, c = 1;
    if (sci) {
        sptr_t pos = scintilla_send_message(sci, SCI_GETCURRENTPOS, 0, 0);
        l = (S)scintilla_send_message(sci, SCI_LINEFROMPOSITION, (uptr_t)pos, 0) + 1;
        c = (S)scintilla_send_message(sci, SCI_GETCOLUMN, (uptr_t)pos, 0) + 1;
    }
    if (line) *line = l;
    if (column) *column = c;
}
void host_setcursorpos(S, S, S) {}
GtkWidget* host_getmainwindow() { return G_TIDE.MAINWINDOW; }
GtkWidget* host_getsidebarnotebook() { return G_TIDE.SIDEBARNOTEBOOK; }
GtkWidget* host_getbottomnotebook() { return G_TIDE.BOTTOMNOTEBOOK; }
GtkWidget* host_getstatusbarbox() { return G_TIDE.STATUSBARBOX; }
S host_addmenuitem(intptr_t, S, const char*, const char*, TPLUGINMENUCALLBACK, void*) { return -1; }
GtkWidget* host_addtoolbarbutton(intptr_t, const char*, const char*, TPLUGINMENUCALLBACK, void*) { return nullptr; }

S add_panel_page(intptr_t handle, GtkWidget* widget, const char* title, GtkWidget* notebook, int64_t kind) {
    if (!valid_handle(handle) || !notebook || !widget || G_IPLUGINUICOUNT >= PLUGIN_MAX_UI_ITEMS) return -1;
    std::string label = cstr(title);
    if (label.empty()) label = G_APLUGINS[handle - 1].NAME;
    int page = gtk_notebook_append_page(GTK_NOTEBOOK(notebook), widget, gtk_label_new(label.c_str()));
    gtk_widget_show_all(widget);
    G_APLUGINUIITEMS[G_IPLUGINUICOUNT++] = {handle - 1, kind, widget};
    return page;
}
S host_addsidebartab(intptr_t handle, GtkWidget* widget, const char* title) {
    return add_panel_page(handle, widget, title, G_TIDE.SIDEBARNOTEBOOK, PLUGIN_UI_SIDEBAR_TAB);
}
S host_addbottomtab(intptr_t handle, GtkWidget* widget, const char* title) {
    return add_panel_page(handle, widget, title, G_TIDE.BOTTOMNOTEBOOK, PLUGIN_UI_BOTTOM_TAB);
}
void host_removepluginwidget(intptr_t handle, GtkWidget* widget) {
    if (!valid_handle(handle) || !widget) return;
    for (intptr_t i = 0; i < G_IPLUGINUICOUNT; ++i) {
        TPLUGINUIITEM& item = G_APLUGINUIITEMS[i];
        if (item.PLUGININDEX != handle - 1 || item.WIDGET != widget) continue;
        bool was_main = G_TIDE.MAINWINDOW != nullptr;
        if (was_main) take_out_widget(item);
        for (intptr_t j = i + 1; j < G_IPLUGINUICOUNT; ++j) G_APLUGINUIITEMS[j - 1] = G_APLUGINUIITEMS[j];
        G_APLUGINUIITEMS[--G_IPLUGINUICOUNT] = TPLUGINUIITEM();
        return;
    }
}
void host_logmessage(const char* text) {
    if (text) SUBLOGOUTPUT(text);
}
void host_debuglogmessage(const char*) {}
void host_clearbuilddiagnostics() {}
void host_addbuilddiagnostic(S, const char*, S, const char*, const char*, S) {}
std::string host_diff_path(const char* path) { return path ? FNTONATIVEPATH(FNTRIMWHITE(path)) : std::string(); }
void host_diffopenfiles(const char* left, const char* right) {
    std::string l = host_diff_path(left), r = host_diff_path(right);
    if (!l.empty() && !r.empty()) SUBDIFFOPENFILES(l, r);
}
void host_diffopenfilewithtab(const char* path, S tab) {
    std::string l = host_diff_path(path);
    TEDITORTAB* t = tab_by_global_index(tab);
    if (!l.empty() && t) SUBDIFFOPENFILEWITHTAB(l, t);
}
S host_isprojectloaded() { return G_TIDE.PROJLOADED ? 1 : 0; }
S host_getprojectname(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJNAME, dst, len); }
S host_getprojectdir(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJDIR, dst, len); }
S host_getprojectfbppath(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJFILE, dst, len); }
S host_getprojectmainfile(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJMAINFILE, dst, len); }
S host_getprojectcompilerflags(char* dst, S len) { return FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJCOMPILERFLAGS, dst, len); }
S host_getprojectitemcount() { return G_TIDE.PROJLOADED ? (S)G_TIDE.PROJITEMCOUNT : 0; }
S host_getprojectiteminfo(S index, char* dst, S len, S* kind) {
    bool ok = G_TIDE.PROJLOADED && index >= 0 && index < G_TIDE.PROJITEMCOUNT &&
              (size_t)index < G_TIDE.PROJITEMS.size();
    if (!ok) {
        if (kind) *kind = 0;
        return 0;
    }
    if (kind) *kind = (S)G_TIDE.PROJITEMS[index].ROLE;
    FNPLUGINCOPYSTRTOBUF(G_TIDE.PROJITEMS[index].PATH, dst, len);
    return 1;
}
S host_projectadditem(const char*, S) { return 0; }
S host_projectremoveitem(const char*) { return 0; }
S host_projectsave() { return 0; }
void host_buildproject(S, S) {}
void host_buildcurrentfile(S) {}
void host_runtarget() {}
S host_getcompilerpath(char* dst, S len) {
    std::string path = FNTRIMCHARS(G_TIDE.COMPILERPATH, " \t");
    return FNPLUGINCOPYSTRTOBUF(path.empty() ? "fbc" : path, dst, len);
}
S host_expandmacros(const char*, char* dst, S len) { return FNPLUGINCOPYSTRTOBUF("", dst, len); }
void host_registereventhook(intptr_t handle, S event_id, TPLUGINEVENTCALLBACK cb, void* user) {
    if (!valid_handle(handle) || !cb || G_IPLUGINHOOKCOUNT >= PLUGIN_MAX_HOOKS) return;
    for (intptr_t i = 0; i < G_IPLUGINHOOKCOUNT; ++i) {
        TPLUGINHOOK& h = G_APLUGINHOOKS[i];
        if (h.PLUGININDEX == handle - 1 && h.EVENTID == event_id && h.CALLBACK == cb) {
            h.USERDATA = user;
            return;
        }
    }
    G_APLUGINHOOKS[G_IPLUGINHOOKCOUNT++] = {handle - 1, event_id, cb, user};
}
void host_unregistereventhook(intptr_t handle, S event_id, TPLUGINEVENTCALLBACK cb) {
    if (!valid_handle(handle)) return;
    remove_where(G_APLUGINHOOKS, G_IPLUGINHOOKCOUNT, [&](const TPLUGINHOOK& h) {
        return h.PLUGININDEX == handle - 1 && h.EVENTID == event_id && (!cb || h.CALLBACK == cb);
    });
}
S host_getlanguagecode(char* dst, S len) {
    std::string code = FNASCIILOWER(FNTRIMWHITE(G_TIDE.LANGUAGE));
    return FNPLUGINCOPYSTRTOBUF(code.empty() ? "en" : code, dst, len);
}
S host_getpluginlangstr(intptr_t handle, const char* key, const char* def, char* dst, S len) {
    std::string text = cstr(def);
    if (valid_handle(handle) && key) {
        std::string k = FNASCIIUPPER(FNTRIMWHITE(key));
        const TPLUGINENTRY& e = G_APLUGINS[handle - 1];
        if (!k.empty())
            for (int64_t i = 0; i < e.LANGCOUNT; ++i)
                if (e.LANGSTRINGS[i].KEY == k) {
                    if (!e.LANGSTRINGS[i].VALUE.empty()) text = e.LANGSTRINGS[i].VALUE;
                    break;
                }
    }
    return FNPLUGINCOPYSTRTOBUF(text, dst, len);
}
S host_getpluginconfigdir(intptr_t handle, char* dst, S len) {
    if (!valid_handle(handle)) return FNPLUGINCOPYSTRTOBUF("", dst, len);
    std::string id = FNTRIMWHITE(G_APLUGINS[handle - 1].ID);
    std::string dir = FNTONATIVEPATH(FNPLUGINSGETUSERBASEDIR() + "/plugins_config/" + (id.empty() ? "default_plugin" : id));
    g_mkdir_with_parents(FNUTF8TOOSPATH(dir).c_str(), 0755);
    return FNPLUGINCOPYSTRTOBUF(dir, dst, len);
}
void host_beginexternalchangemute() { SUBEDITORBEGINEXTERNALCHANGEMUTE(); }
void host_endexternalchangemute(S reload) { SUBEDITORENDEXTERNALCHANGEMUTE(reload != 0); }
}  // namespace

void SUBPLUGINSFILLHOSTAPI(TPLUGINHOSTAPI* api, intptr_t handle) {
    memset(api, 0, sizeof *api);
    api->CBSIZE = (int32_t)sizeof(TPLUGINHOSTAPI);
    api->APIVERSION = PLUGIN_API_VERSION;
    api->PLUGINHANDLE = handle;
    api->SENDSCINTILLA = host_sendscintilla;
    api->GETTABCOUNT = host_gettabcount;
    api->GETACTIVETABINDEX = host_getactivetabindex;
    api->SETACTIVETABINDEX = host_setactivetabindex;
    api->GETTABSCINTILLAWIDGET = host_gettabscintillawidget;
    api->NEWTAB = host_newtab;
    api->OPENFILE = host_openfile;
    api->SAVETAB = host_savetab;
    api->SAVEALLTABS = host_savealltabs;
    api->CLOSETAB = host_closetab;
    api->GETTABFILEPATH = host_gettabfilepath;
    api->GETTABTITLE = host_gettabtitle;
    api->ISTABMODIFIED = host_istabmodified;
    api->GETTABENCODING = host_gettabencoding;
    api->SETTABENCODING = host_settabencoding;
    api->GETTABSYNTAXMODE = host_gettabsyntaxmode;
    api->SETTABSYNTAXMODE = host_settabsyntaxmode;
    api->GETTEXT = host_gettext;
    api->SETTEXT = host_settext;
    api->GETSELECTEDTEXT = host_getselectedtext;
    api->REPLACESELECTION = host_replaceselection;
    api->GETCURSORPOS = host_getcursorpos;
    api->SETCURSORPOS = host_setcursorpos;
    api->GETMAINWINDOW = host_getmainwindow;
    api->GETSIDEBARNOTEBOOK = host_getsidebarnotebook;
    api->GETBOTTOMNOTEBOOK = host_getbottomnotebook;
    api->GETSTATUSBARBOX = host_getstatusbarbox;
    api->ADDMENUITEM = host_addmenuitem;
    api->ADDTOOLBARBUTTON = host_addtoolbarbutton;
    api->ADDSIDEBARTAB = host_addsidebartab;
    api->ADDBOTTOMTAB = host_addbottomtab;
    api->REMOVEPLUGINWIDGET = host_removepluginwidget;
    api->LOGMESSAGE = host_logmessage;
    api->DEBUGLOGMESSAGE = host_debuglogmessage;
    api->CLEARBUILDDIAGNOSTICS = host_clearbuilddiagnostics;
    api->ADDBUILDDIAGNOSTIC = host_addbuilddiagnostic;
    api->DIFFOPENFILES = host_diffopenfiles;
    api->DIFFOPENFILEWITHTAB = host_diffopenfilewithtab;
    api->ISPROJECTLOADED = host_isprojectloaded;
    api->GETPROJECTNAME = host_getprojectname;
    api->GETPROJECTDIR = host_getprojectdir;
    api->GETPROJECTFBPPATH = host_getprojectfbppath;
    api->GETPROJECTMAINFILE = host_getprojectmainfile;
    api->GETPROJECTCOMPILERFLAGS = host_getprojectcompilerflags;
    api->GETPROJECTITEMCOUNT = host_getprojectitemcount;
    api->GETPROJECTITEMINFO = host_getprojectiteminfo;
    api->PROJECTADDITEM = host_projectadditem;
    api->PROJECTREMOVEITEM = host_projectremoveitem;
    api->PROJECTSAVE = host_projectsave;
    api->BUILDPROJECT = host_buildproject;
    api->BUILDCURRENTFILE = host_buildcurrentfile;
    api->RUNTARGET = host_runtarget;
    api->GETCOMPILERPATH = host_getcompilerpath;
    api->EXPANDMACROS = host_expandmacros;
    api->REGISTEREVENTHOOK = host_registereventhook;
    api->UNREGISTEREVENTHOOK = host_unregistereventhook;
    api->GETLANGUAGECODE = host_getlanguagecode;
    api->GETPLUGINLANGSTR = host_getpluginlangstr;
    api->GETPLUGINCONFIGDIR = host_getpluginconfigdir;
    api->BEGINEXTERNALCHANGEMUTE = host_beginexternalchangemute;
    api->ENDEXTERNALCHANGEMUTE = host_endexternalchangemute;
}
