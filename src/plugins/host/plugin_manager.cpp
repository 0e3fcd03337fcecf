/*
 * Finds plug-in libraries in two folders, loads them into a fixed table and switches them on and
 * off. SUBPLUGINSSYSTEMINIT scans the folders, load_plugin_file checks and records a library, and
 * FNPLUGINACTIVATE hands it the host API so that it can register its menu items, widgets and
 * hooks. Those registrations sit in shared tables that refer back to the plug-in by its index,
 * which is how SUBPLUGINCLEANUPRESOURCES finds them again. The on/off choice is kept in
 * plugins.ini, read at load and rewritten by FNPLUGINSSETENABLED. Init must run before the other
 * lifecycle calls, and shutdown empties the tables.
 */
#include "plugins/host/plugin_manager.h"

#ifndef _WIN32
#include <dirent.h>
#include <dlfcn.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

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
#include "plugins/host/plugin_host_private.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

// Rows 0 to G_IPLUGINCOUNT - 1 are in use. Disabling a plug-in keeps its row, so the index stays a
// stable key for the PLUGININDEX fields in the other tables.
TPLUGINENTRY G_APLUGINS[PLUGIN_MAX_PLUGINS];
intptr_t G_IPLUGINCOUNT = 0;
TPLUGINMENUITEM G_APLUGINMENUS[PLUGIN_MAX_MENU_ITEMS];
intptr_t G_IPLUGINMENUCOUNT = 0;
TPLUGINUIITEM G_APLUGINUIITEMS[PLUGIN_MAX_UI_ITEMS];
intptr_t G_IPLUGINUICOUNT = 0;
TPLUGINHOOK G_APLUGINHOOKS[PLUGIN_MAX_HOOKS];
intptr_t G_IPLUGINHOOKCOUNT = 0;

// While the start-up scan loads the plug-ins, the Tools menu is built once at its end instead of
// after every plug-in and menu item: what the menu shows depends only on the final tables.
static bool s_scanning_at_start = false;

void SUBPLUGINSREFRESHTOOLSMENU() {
    if (!s_scanning_at_start) SUBREFRESHTOOLSMENU();
}

// A fixed char array filled by a plug-in may lack its NUL.
template <size_t N>
static std::string field_text(const char (&field)[N]) {
    // The length is capped at N, so a completely filled array yields N characters without reading
    // past its end.
    size_t len = strnlen(field, N);
    return FNTRIMBLANKS(std::string(field, len));
}


std::string FNPLUGINSGETUSERBASEDIR() {
#ifdef _WIN32  // the configuration folder in the user's profile
    return FNWINCONFIGFILEPATH(WINCFG_PLUGINBASE);
#else
    // An unset or empty HOME falls back to the current directory. With HOME as "/home/u/", the
    // trailing slash is dropped and the result is "/home/u/.Zunvar".
    const char* home = getenv("HOME");
    std::string base = (home && *home) ? home : ".";
    base = FNNORMALIZESLASHES(FNOSTOUTF8PATH(base));
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return FNTONATIVEPATH(base + "/.Zunvar");
#endif
}

std::string FNPLUGINSGETINIPATH() { return FNUTF8TOOSPATH(FNPLUGINSGETUSERBASEDIR() + "/plugins.ini"); }

// Plug-ins are enabled unless the file says otherwise: a missing file, section or key gives true.
// The first matching line decides, and only "0", "false" and "no" in any letter case turn a
// plug-in off, so "Foo = No" disables "foo" while "foo=" leaves it on.
bool FNPLUGINSREADENABLED(const std::string& id) {
    std::ifstream f(FNPLUGINSGETINIPATH(), std::ios::binary);
    if (!f) return true;
    std::string want = FNASCIILOWER(id), line;
    bool in_section = false;
    while (std::getline(f, line)) {
        line = FNTRIMWHITE(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other section header switches matching off again, so equal keys elsewhere in the
            // file are ignored.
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
    // The folder must exist before the file can be written. An existing folder counts as success,
    // so this can run on each save.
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
                // Skips the second character of the pair. Without this, an escaped backslash
                // followed by n would be read again as a line break.
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

// Keeps one value per key: a repeated key overwrites the earlier value, which lets a file loaded
// later override one loaded before it.
static void lang_put(TPLUGINENTRY& e, const std::string& key, const std::string& value) {
    for (int64_t i = 0; i < e.LANGCOUNT; ++i)
        if (e.LANGSTRINGS[i].KEY == key) {
            e.LANGSTRINGS[i].VALUE = value;
            return;
        }
    if (e.LANGCOUNT == e.LANGCAPACITY) {
        // Capacity grows 32, 64, 128 and so on. Growth replaces the array, so pointers into
        // LANGSTRINGS do not survive an insertion.
        int64_t cap = e.LANGCAPACITY ? e.LANGCAPACITY * 2 : 32;
        auto* grown = new (std::nothrow) TPLUGINLANGPAIR[cap];
        // When memory runs out the new pair is dropped and the existing ones stay intact.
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
    // Null pointer and zero counts let the entry be freed again or refilled from scratch by
    // lang_put.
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
            // Once a section header appears, only lines under [strings], in any letter case, are
            // taken.
            take = FNASCIILOWER(line.substr(1, line.size() - 2)) == "strings";
            continue;
        }
        if (!take) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq < 1) continue;
        // Keys are stored in upper case, which the PLUGIN_NAME and PLUGIN_DESCRIPTION comparisons
        // in load_language_files rely on.
        std::string key = FNASCIIUPPER(FNTRIMWHITE(line.substr(0, eq)));
        if (key.empty()) continue;
        // Blanks right after '=' are kept as part of the value. Decoding comes after the line was
        // trimmed, so an escaped line break at the end survives.
        lang_put(e, key, decode_escapes(line.substr(eq + 1)));
    }
}

// Merges a further file into the texts of a listed plug-in. NAME and DESCRIPTION are not updated
// from it.
void SUBPLUGINLOADLANGUAGEFILE(intptr_t index, const std::string& path) {
    if (plg_valid_index(index)) load_language_file(G_APLUGINS[index], path);
}

// The entry is not counted yet while it loads its texts.
static void load_language_files(TPLUGINENTRY& e, const std::string& lib_dir) {
    std::string code = FNASCIILOWER(FNTRIMWHITE(G_TIDE.LANGUAGE));
    if (code.empty()) code = "en";
    // The file beside the library is read first and the one in the user's folder second, so the
    // user's texts win key by key. For id "foo" and language "en" both end in "foo/lang/en.lng".
    if (!lib_dir.empty() && !e.ID.empty())
        load_language_file(e, FNTONATIVEPATH(lib_dir + "/" + e.ID + "/lang/" + code + ".lng"));
    if (!e.ID.empty())
        load_language_file(e, FNTONATIVEPATH(FNPLUGINSGETUSERBASEDIR() + "/plugins/" + e.ID + "/lang/" + code + ".lng"));
    // Runs after both files so the final values are used. An empty translation leaves the
    // plug-in's own text in place.
    for (int64_t i = 0; i < e.LANGCOUNT; ++i) {
        const TPLUGINLANGPAIR& p = e.LANGSTRINGS[i];
        if (p.KEY == "PLUGIN_NAME" && !p.VALUE.empty()) e.NAME = p.VALUE;
        if (p.KEY == "PLUGIN_DESCRIPTION" && !p.VALUE.empty()) e.DESCRIPTION = p.VALUE;
    }
}

// Ignores letter case, as the lookup in plugins.ini does, so two ids differing only in case cannot
// share one setting.
static bool id_already_loaded(const std::string& id) {
    std::string want = FNASCIILOWER(id);
    for (intptr_t i = 0; i < G_IPLUGINCOUNT; ++i)
        if (FNASCIILOWER(G_APLUGINS[i].ID) == want) return true;
    return false;
}

static bool is_regular_file(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

// The system's library loader.
#ifdef _WIN32
static void* open_library(const std::string& path) { return FNWINLOADLIBRARY(path); }
static void* library_symbol(void* lib, const char* name) { return FNWINLIBRARYSYMBOL(lib, name); }
static void close_library(void* lib) { SUBWINFREELIBRARY(lib); }
#else
// RTLD_LOCAL keeps a plug-in's symbols from resolving references in libraries loaded later, so
// plug-ins can export the same names. RTLD_LAZY puts off binding functions until they are first
// called.
static void* open_library(const std::string& path) { return dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL); }
static void* library_symbol(void* lib, const char* name) { return dlsym(lib, name); }
static void close_library(void* lib) { dlclose(lib); }
#endif

// Opens one library and, when it passes the handshake, appends its entry.
static void load_plugin_file(const std::string& folder, const std::string& name) {
    std::string path = FNTONATIVEPATH(folder + "/" + name);
    // A full table is detected before the library is opened, so none of its load-time code runs.
    if (!is_regular_file(FNUTF8TOOSPATH(path)) || G_IPLUGINCOUNT >= PLUGIN_MAX_PLUGINS) return;
    void* lib = open_library(FNUTF8TOOSPATH(path));
    if (!lib) {
        SUBLOGOUTPUT(FNLANGFMT1("PLG_LOG_LOAD_ERR", "Failed to load plugin library: %1", path));
        return;
    }
    // These two exports are required. A library lacking either is closed without a log entry,
    // since it may simply not be a plug-in.
    auto getinfo = (TPLUGINGETINFOPROC)library_symbol(lib, PLUGIN_EXPORT_GETINFO);
    auto init = (TPLUGININITPROC)library_symbol(lib, PLUGIN_EXPORT_INIT);
    if (!getinfo || !init) {
        close_library(lib);
        return;
    }
    TPLUGININFO info;
    // Zeroing first makes text fields the plug-in leaves alone read as empty, which triggers the
    // defaults below.
    memset(&info, 0, sizeof info);
    info.CBSIZE = PLUGIN_INFO_SIZE;
    info.APIVERSION = PLUGIN_API_VERSION;
    if (getinfo(&info) == 0) {
        close_library(lib);
        return;
    }
    // Checked after the call because the plug-in may have replaced the host's number with its own.
    if (info.APIVERSION != PLUGIN_API_VERSION) {
        SUBLOGOUTPUT(FNLANGFMT2("PLG_LOG_API_MISMATCH", "Plugin '%1' API version mismatch (got %2).", name,
                                std::to_string((uint32_t)info.APIVERSION)));
        close_library(lib);
        return;
    }
    std::string id = field_text(info.ID);
    // The fallback id is the whole file name in lower case with its extension, so "Foo.so" becomes
    // "foo.so".
    if (id.empty()) id = FNASCIILOWER(name);
    // The first library with an id wins. As the user's folder is scanned first, a copy there takes
    // precedence over one beside the program.
    if (id_already_loaded(id)) {
        close_library(lib);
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
    // Shutdown and configure are optional exports, so these pointers may be null and must be
    // tested before use.
    e.SHUTDOWNPROC = (TPLUGINSHUTDOWNPROC)library_symbol(lib, PLUGIN_EXPORT_SHUTDOWN);
    e.CONFIGUREPROC = (TPLUGINCONFIGUREPROC)library_symbol(lib, PLUGIN_EXPORT_CONFIGURE);
    // Must follow the assignments above: it needs the ID for its paths and may replace NAME and
    // DESCRIPTION.
    load_language_files(e, FNEXTRACTDIR(path));
    // Counted before activation, so the entry is already listed while the plug-in's init code
    // runs. If that fails, the entry stays in the table as inactive.
    ++G_IPLUGINCOUNT;
    if (e.ENABLED && FNPLUGINACTIVATE(index))
        SUBLOGOUTPUT(FNLANGFMT2("PLG_LOG_LOADED", "Loaded plugin: %1 v%2", e.NAME, e.VERSION));
}

void SUBPLUGINSSCANDIRECTORY(const std::string& folder) {
    std::string dir = FNTONATIVEPATH(FNTRIMWHITE(folder));
    if (dir.empty() || !g_file_test(FNUTF8TOOSPATH(dir).c_str(), G_FILE_TEST_IS_DIR)) return;
#ifdef _WIN32  // GLib lists Windows names in UTF-8
    GDir* d = g_dir_open(FNUTF8TOOSPATH(dir).c_str(), 0, nullptr);
    if (!d) return;
    std::vector<std::string> names;
    while (const gchar* name = g_dir_read_name(d))
        if (FNEXTRACTFILEEXT(name) == ".dll") names.push_back(name);
    g_dir_close(d);
#else
    DIR* d = opendir(FNUTF8TOOSPATH(dir).c_str());
    if (!d) return;
    // Sorted, so plug-ins load, list and log in the same order on every file system.
    std::vector<std::string> names;
    while (struct dirent* ent = readdir(d)) {
        std::string name = FNOSTOUTF8PATH(ent->d_name);
        if (FNEXTRACTFILEEXT(name) == ".so") names.push_back(name);
    }
    closedir(d);
#endif
    // The order also settles duplicates: of "a.so" and "b.so" with the same id, "a.so" is kept.
    // Loading starts only after the directory is closed, so plug-in code cannot disturb the
    // listing.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) load_plugin_file(dir, name);
}

void SUBPLUGINSSYSTEMINIT() {
    G_IPLUGINCOUNT = G_IPLUGINMENUCOUNT = G_IPLUGINUICOUNT = G_IPLUGINHOOKCOUNT = 0;
    std::string user_dir = FNPLUGINSGETUSERBASEDIR() + "/plugins";
    g_mkdir_with_parents(FNUTF8TOOSPATH(user_dir).c_str(), 0755);
    s_scanning_at_start = true;
    SUBPLUGINSSCANDIRECTORY(FNTONATIVEPATH(user_dir));
    SUBPLUGINSSCANDIRECTORY(FNTONATIVEPATH(FNGETEXEDIR() + "/plugins"));
    s_scanning_at_start = false;
    SUBREFRESHTOOLSMENU();
}

bool FNPLUGINACTIVATE(intptr_t index) {
    if (!plg_valid_index(index)) return false;
    TPLUGINENTRY& e = G_APLUGINS[index];
    // Activating an active plug-in succeeds without calling its init code a second time.
    if (e.ACTIVE) return true;
    if (!e.INITPROC) return false;
    // The handle is the index plus one, so the first plug-in gets 1 and 0 never denotes a plug-in.
    SUBPLUGINSFILLHOSTAPI(&e.HOSTAPI, index + 1);
    if (e.INITPROC(&e.HOSTAPI) != 0) {
        e.ACTIVE = true;
        SUBPLUGINSREFRESHTOOLSMENU();
        return true;
    }
    // Init code may have registered items before it reported failure, so they are removed here.
    SUBPLUGINCLEANUPRESOURCES(index, true);
    SUBLOGOUTPUT(FNLANGFMT1("PLG_LOG_INIT_ERR", "Plugin initialization failed: %1", e.NAME));
    return false;
}

void SUBPLUGINDEACTIVATE(intptr_t index, bool refresh_menu, bool remove_widgets) {
    if (!plg_valid_index(index) || !G_APLUGINS[index].ACTIVE) return;
    // The plug-in's shutdown code runs while its registrations still exist and ACTIVE is still
    // true; the cleanup follows.
    if (G_APLUGINS[index].SHUTDOWNPROC) G_APLUGINS[index].SHUTDOWNPROC();
    SUBPLUGINCLEANUPRESOURCES(index, remove_widgets);
    G_APLUGINS[index].ACTIVE = false;
    if (refresh_menu) SUBPLUGINSREFRESHTOOLSMENU();
}

void SUBPLUGINCLEANUPRESOURCES(intptr_t index, bool remove_widgets) {
    if (!plg_valid_index(index)) return;
    // The closing colon ends the id, so the prefix "PLG:foo:" does not match the shortcuts of
    // "foobar".
    SUBSHORTCUTSUNREGISTERPLUGINPREFIX("PLG:" + G_APLUGINS[index].ID + ":");
    plg_remove_where(G_APLUGINMENUS, G_IPLUGINMENUCOUNT, [&](const TPLUGINMENUITEM& m) { return m.PLUGININDEX == index; });
    // Widgets are taken out before their rows are removed, because the rows hold the pointers
    // needed to find them.
    if (remove_widgets)
        for (intptr_t i = 0; i < G_IPLUGINUICOUNT; ++i)
            if (G_APLUGINUIITEMS[i].PLUGININDEX == index) plg_take_out_widget(G_APLUGINUIITEMS[i]);
    plg_remove_where(G_APLUGINUIITEMS, G_IPLUGINUICOUNT, [&](const TPLUGINUIITEM& u) { return u.PLUGININDEX == index; });
    plg_remove_where(G_APLUGINHOOKS, G_IPLUGINHOOKCOUNT, [&](const TPLUGINHOOK& h) { return h.PLUGININDEX == index; });
}

// The result reports whether the switch worked, not whether the file was saved. A failed
// activation leaves ENABLED as it was.
bool FNPLUGINSSETENABLED(intptr_t index, bool enabled) {
    if (!plg_valid_index(index)) return false;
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
    // Kept separately because the count is reset before the final check needs it.
    intptr_t n = G_IPLUGINCOUNT;
    // Goes backwards, so plug-ins loaded last are shut down first. Widgets are left alone when
    // there is no main window.
    for (intptr_t i = n - 1; i >= 0; --i) {
        SUBPLUGINDEACTIVATE(i, false, G_TIDE.MAINWINDOW != nullptr);
        lang_free(G_APLUGINS[i]);
        G_APLUGINS[i].LIBRARY = nullptr;  // never closed: plug-in code may still be referenced
    }
    G_IPLUGINCOUNT = G_IPLUGINMENUCOUNT = G_IPLUGINUICOUNT = G_IPLUGINHOOKCOUNT = 0;
    if (n > 0) {
        // Writes out buffered text before the stream is pointed elsewhere.
        fflush(stdout);
        // Plug-in code may still print after this point; nobody reads it then.
        (void)!freopen("/dev/null", "w", stdout);
    }
}
