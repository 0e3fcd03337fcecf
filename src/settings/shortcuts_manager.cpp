/*
 * Keeps the table of commands with their key bindings and turns key presses into commands.
 * SUBSHORTCUTSSYSTEMINIT builds G_ASHORTCUTS from kCatalog and then lays the bindings from ide.ini
 * over it; plug-in actions are appended later with id 0. A key press is formatted as text such as
 * "Ctrl+Shift+S" and looked up among the IDE commands, then the external tools, then the plug-ins.
 * The same texts are parsed for the menu labels and written back under [Shortcuts]. State is
 * global, and a count marks the used front part of the main and the saved table.
 */
#include "settings/shortcuts_manager.h"

#include <glib.h>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

// Entries 0 to G_ISHORTCUTCOUNT - 1 are in use. Unregistering a plug-in moves entries down, so an
// index must not be kept across that call.
TSHORTCUTACTIONITEM G_ASHORTCUTS[SHORTCUT_CAPACITY];
int64_t G_ISHORTCUTCOUNT = 0;
TSHORTCUTACTIONITEM G_AWORKINGSHORTCUTS[SHORTCUT_CAPACITY];
// Plug-in bindings known from ide.ini or from a save, kept apart from the main table so that the
// binding of a plug-in that is not registered survives the next save.
TSAVEDPLUGINSHORTCUT G_ASAVEDPLUGINSHORTCUTS[SHORTCUT_CAPACITY];
int64_t G_ISAVEDPLUGINSHORTCUTCOUNT = 0;

// ---------------------------------------------------------------- text helpers

static bool starts_with(const std::string& s, const std::string& prefix) {
    // compare clips the range to the length of s, so a string shorter than the prefix simply does
    // not match. An empty prefix matches everything.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Expects a key already in lower case; "PLG:x" passed unfolded would not match.
static bool is_plugin_key(const std::string& lower_key) { return starts_with(lower_key, "plg:"); }

// Calls fn with every line of text, without its line end (LF, CR LF, or stray CRs before LF).
template <typename Fn>
static void for_each_line(const std::string& text, Fn fn) {
    // A final line end adds no empty line: "a\nb\n" gives "a" and "b", and an empty text gives no
    // call at all.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t len = end - pos;
        while (len > 0 && text[pos + len - 1] == '\r') --len;
        fn(text.substr(pos, len));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
}

// Folds case and trims the ends, but does not reorder modifiers: "Shift+Ctrl+S" and "Ctrl+Shift+S"
// remain different texts.
std::string FNSHORTCUTSNORMALIZEBINDING(const std::string& binding) { return FNASCIILOWER(FNTRIMBLANKS(binding)); }

// Two blank bindings count as equal, so a caller searching for conflicts has to exclude unbound
// actions itself.
bool FNSHORTCUTSBINDINGSEQUAL(const std::string& a, const std::string& b) {
    return FNSHORTCUTSNORMALIZEBINDING(a) == FNSHORTCUTSNORMALIZEBINDING(b);
}

// ---------------------------------------------------------------- the catalog

std::string FNACTIONCATEGORYTEXT(EACTIONCATEGORY category) {
    // Indexed by EACTIONCATEGORY, so the rows must stay in the order of that enum. The first text
    // is the language key, the second the English text.
    static const char* const keys[ACTIONCAT_COUNT][2] = {
        {"TB_CAT_SPECIAL", "Special / Widgets"}, {"SC_CAT_FILE", "File"},   {"SC_CAT_EDIT", "Edit"},
        {"SC_CAT_BOOKMARKS", "Bookmarks"},       {"SC_CAT_VIEW", "View"},   {"SC_CAT_PROJECT", "Project"},
        {"SC_CAT_BUILD", "Build"},               {"SC_CAT_DEBUG", "Debug"}, {"MENU_TOOLS", "Tools"},
        {"SC_CAT_PLUGINS", "Plugins"},           {"SC_CAT_HELP", "Help"},
    };
    if (category < 0 || category >= ACTIONCAT_COUNT) return "";
    return FNLANGSTR(keys[category][0], keys[category][1]);
}

namespace {
// Holds literals only; labels are looked up in the language table when the catalog is built, not
// when the program starts.
struct CatalogRow {
    int64_t id;
    const char* ini_key;
    EACTIONCATEGORY category;
    const char* label_key;
    const char* label;
    const char* default_accel;
    // Such a row matches only while a debug target exists, and then before the normal rows. That
    // is how F2 can be both Go to Definition and Toggle Breakpoint.
    bool debug_only;
};

// Table order is the tie-break between bindings that share a text.
const CatalogRow kCatalog[] = {
    {101, "CMD_FILE_NEW", ACTIONCAT_FILE, "TB_TIP_NEW_FILE", "New File", "Ctrl+N", false},
    {102, "CMD_FILE_OPEN", ACTIONCAT_FILE, "SC_ACT_OPEN_FILE", "Open File...", "Ctrl+O", false},
    {103, "CMD_FILE_SAVE", ACTIONCAT_FILE, "COMMON_SAVE", "Save", "Ctrl+S", false},
    {104, "CMD_FILE_SAVE_AS", ACTIONCAT_FILE, "SC_ACT_SAVE_AS", "Save As...", "Ctrl+Alt+S", false},
    {105, "CMD_FILE_SAVE_ALL", ACTIONCAT_FILE, "COMMON_SAVE_ALL", "Save All", "Ctrl+Shift+S", false},
    {106, "CMD_FILE_CLOSE", ACTIONCAT_FILE, "SC_ACT_CLOSE_FILE", "Close", "F4", false},
    {107, "CMD_FILE_CLOSE_ALL", ACTIONCAT_FILE, "SC_ACT_CLOSE_ALL", "Close All", "Ctrl+F4", false},
    {108, "CMD_FILE_EXIT", ACTIONCAT_FILE, "SC_ACT_EXIT", "Exit", "Ctrl+Q", false},
    {201, "CMD_EDIT_UNDO", ACTIONCAT_EDIT, "TB_TIP_UNDO", "Undo", "Ctrl+Z", false},
    {202, "CMD_EDIT_REDO", ACTIONCAT_EDIT, "TB_TIP_REDO", "Redo", "Ctrl+Y", false},
    {203, "CMD_EDIT_CUT", ACTIONCAT_EDIT, "SC_ACT_CUT", "Cut", "Ctrl+X", false},
    {204, "CMD_EDIT_COPY", ACTIONCAT_EDIT, "SC_ACT_COPY", "Copy", "Ctrl+C", false},
    {205, "CMD_EDIT_PASTE", ACTIONCAT_EDIT, "SC_ACT_PASTE", "Paste", "Ctrl+V", false},
    {206, "CMD_EDIT_SELECT_ALL", ACTIONCAT_EDIT, "SC_ACT_SELECT_ALL", "Select All", "Ctrl+A", false},
    {207, "CMD_EDIT_FIND", ACTIONCAT_EDIT, "SC_ACT_FIND", "Find...", "Ctrl+F", false},
    {208, "CMD_EDIT_FIND_NEXT", ACTIONCAT_EDIT, "SC_ACT_FIND_NEXT", "Find Next", "F3", false},
    {209, "CMD_EDIT_FIND_PREV", ACTIONCAT_EDIT, "SC_ACT_FIND_PREV", "Find Previous", "Shift+F3", false},
    {210, "CMD_EDIT_REPLACE", ACTIONCAT_EDIT, "SC_ACT_REPLACE", "Replace...", "Ctrl+R", false},
    {211, "CMD_EDIT_COMMENT", ACTIONCAT_EDIT, "SC_ACT_COMMENT", "Comment Block", "F9", false},
    {212, "CMD_EDIT_UNCOMMENT", ACTIONCAT_EDIT, "SC_ACT_UNCOMMENT", "Uncomment Block", "Ctrl+F9", false},
    {213, "CMD_EDIT_FORMAT_INDENT", ACTIONCAT_EDIT, "SC_ACT_FORMAT_INDENT", "Format Indentation", "Ctrl+I", false},
    {231, "CMD_EDIT_ENCODING", ACTIONCAT_EDIT, "SC_ACT_ENCODING", "Change Encoding...", "", false},
    {232, "CMD_EDIT_GOTO_LINE", ACTIONCAT_EDIT, "SC_ACT_GOTO_LINE", "Go to Line...", "Ctrl+G", false},
    {233, "CMD_EDIT_GOTO_DEFINITION", ACTIONCAT_EDIT, "SC_ACT_GOTO_DEF", "Go to Definition", "F2", false},
    {234, "CMD_EDIT_NAVIGATE_BACK", ACTIONCAT_EDIT, "SC_ACT_NAV_BACK", "Navigate Back", "Ctrl+F2", false},
    {235, "CMD_EDIT_SHOW_SYMBOL_TYPE", ACTIONCAT_EDIT, "SC_ACT_SHOW_SYM_TYPE", "Show Symbol Type", "F6", false},
    {236, "CMD_EDIT_AUTOCOMPLETE", ACTIONCAT_EDIT, "SC_ACT_AUTOCOMPLETE", "Trigger Auto-Complete", "Ctrl+Space", false},
    {237, "CMD_EDIT_CALLTIP", ACTIONCAT_EDIT, "SC_ACT_CALLTIP", "Show Parameter Info (CallTip)", "Ctrl+Shift+Space", false},
    {301, "CMD_BOOKMARK_TOGGLE", ACTIONCAT_BOOKMARKS, "TB_TIP_BM_TOGGLE", "Toggle Bookmark", "", false},
    {302, "CMD_BOOKMARK_PREV", ACTIONCAT_BOOKMARKS, "TB_TIP_BM_PREV", "Previous Bookmark", "", false},
    {303, "CMD_BOOKMARK_NEXT", ACTIONCAT_BOOKMARKS, "TB_TIP_BM_NEXT", "Next Bookmark", "", false},
    {304, "CMD_BOOKMARK_CLEAR", ACTIONCAT_BOOKMARKS, "TB_TIP_BM_CLEAR", "Clear All Bookmarks", "", false},
    {401, "CMD_VIEW_SPLIT_NONE", ACTIONCAT_VIEW, "SC_ACT_SPLIT_NONE", "Single Editor View", "", false},
    {402, "CMD_VIEW_SPLIT_CLONE_HORIZ", ACTIONCAT_VIEW, "MENU_VIEW_SPLIT_CLONE_H", "Split Current File (Left / Right)", "", false},
    {403, "CMD_VIEW_SPLIT_CLONE_VERT", ACTIONCAT_VIEW, "MENU_VIEW_SPLIT_CLONE_V", "Split Current File (Top / Bottom)", "", false},
    {404, "CMD_VIEW_SPLIT_FILES_HORIZ", ACTIONCAT_VIEW, "MENU_VIEW_SPLIT_FILES_H", "Compare 2 Files (Left / Right)...", "", false},
    {405, "CMD_VIEW_SPLIT_FILES_VERT", ACTIONCAT_VIEW, "MENU_VIEW_SPLIT_FILES_V", "Compare 2 Files (Top / Bottom)...", "", false},
    {406, "CMD_VIEW_ZOOM_IN", ACTIONCAT_VIEW, "SC_ACT_ZOOM_IN", "Zoom In", "Ctrl+equal", false},
    {407, "CMD_VIEW_ZOOM_OUT", ACTIONCAT_VIEW, "SC_ACT_ZOOM_OUT", "Zoom Out", "Ctrl+minus", false},
    {408, "CMD_VIEW_ZOOM_RESET", ACTIONCAT_VIEW, "SC_ACT_ZOOM_RESET", "Reset Zoom (100%)", "Ctrl+0", false},
    {409, "CMD_VIEW_WORD_WRAP", ACTIONCAT_VIEW, "SC_ACT_WORD_WRAP", "Word Wrap", "", false},
    {410, "CMD_VIEW_SHOW_WHITESPACE", ACTIONCAT_VIEW, "SC_ACT_WHITESPACE", "Show Whitespace & Tabs", "", false},
    {411, "CMD_VIEW_SHOW_EOL", ACTIONCAT_VIEW, "SC_ACT_EOL", "Show End of Line (EOL)", "", false},
    {412, "CMD_VIEW_FOLD_ALL", ACTIONCAT_VIEW, "SC_ACT_FOLD_ALL", "Fold All", "", false},
    {413, "CMD_VIEW_UNFOLD_ALL", ACTIONCAT_VIEW, "SC_ACT_UNFOLD_ALL", "Unfold All", "", false},
    {451, "CMD_PROJECT_NEW", ACTIONCAT_PROJECT, "SC_ACT_PROJ_NEW", "New Project...", "", false},
    {452, "CMD_PROJECT_OPEN", ACTIONCAT_PROJECT, "SC_ACT_PROJ_OPEN", "Open Project...", "", false},
    {456, "CMD_PROJECT_PROPERTIES", ACTIONCAT_PROJECT, "PROJ_CTX_PROPERTIES", "Project Properties...", "", false},
    {455, "CMD_PROJECT_CLOSE", ACTIONCAT_PROJECT, "SC_ACT_PROJ_CLOSE", "Close Project", "", false},
    {502, "CMD_BUILD_PROJECT", ACTIONCAT_BUILD, "SC_ACT_BUILD_PROJ", "Build Project", "", false},
    {503, "CMD_BUILD_REBUILD_PROJECT", ACTIONCAT_BUILD, "SC_ACT_REBUILD_ALL", "Rebuild All", "", false},
    {504, "CMD_BUILD_RUN_PROJECT", ACTIONCAT_BUILD, "SC_ACT_RUN_PROJ", "Run Project", "", false},
    {501, "CMD_BUILD_COMPILE", ACTIONCAT_BUILD, "SC_ACT_COMPILE_FILE", "Compile Current File", "Ctrl+F5", false},
    {505, "CMD_BUILD_RUN", ACTIONCAT_BUILD, "SC_ACT_RUN_FILE", "Run Current File", "Shift+F5", false},
    {506, "CMD_BUILD_COMPILE_RUN", ACTIONCAT_BUILD, "MENU_BUILD_COMPILE_RUN", "Compile & Run Current File", "", false},
    {507, "CMD_BUILD_QUICK_RUN", ACTIONCAT_BUILD, "TB_TIP_QUICK_RUN", "Quick Run", "F5", false},
    {508, "CMD_BUILD_DEBUG", ACTIONCAT_DEBUG, "SC_ACT_DEBUG_START", "Build & Debug", "F12", false},
    {509, "CMD_BUILD_DEBUG_NO_BUILD", ACTIONCAT_DEBUG, "SC_ACT_DEBUG_NO_BUILD", "Launch in Debugger", "Ctrl+Alt+F5", false},
    {551, "CMD_DBG_TOGGLE_BP", ACTIONCAT_DEBUG, "SC_ACT_TOGGLE_BP", "Toggle Breakpoint", "F2", true},
    {552, "CMD_DBG_CONTINUE", ACTIONCAT_DEBUG, "SC_ACT_DBG_CONT_PAUSE", "Continue / Pause Execution", "F9", true},
    {553, "CMD_DBG_RESTART", ACTIONCAT_DEBUG, "SC_ACT_DBG_RESTART", "Restart Debugging", "Ctrl+F2", true},
    {554, "CMD_DBG_STOP", ACTIONCAT_DEBUG, "SC_ACT_DBG_STOP", "Stop Debugging", "Shift+F2", true},
    {555, "CMD_DBG_STEP_INTO", ACTIONCAT_DEBUG, "SC_ACT_DBG_STEP_INTO", "Step Into", "F7", true},
    {556, "CMD_DBG_STEP_OVER", ACTIONCAT_DEBUG, "SC_ACT_DBG_STEP_OVER", "Step Over", "F8", true},
    {557, "CMD_DBG_STEP_OUT", ACTIONCAT_DEBUG, "SC_ACT_DBG_STEP_OUT", "Step Out", "Shift+F8", true},
    {558, "CMD_DBG_RUN_TO_CURSOR", ACTIONCAT_DEBUG, "SC_ACT_DBG_RUN_CURSOR", "Run to Cursor", "F4", true},
    {701, "CMD_HELP_DOCS", ACTIONCAT_HELP, "SC_ACT_HELP_DOCS", "FreeBASIC Documentation", "F1", false},
};
}  // namespace

// Appends one entry whose current binding starts as the default. A full table drops the entry
// without a message, so a caller that needs to know compares the count before and after.
void SUBADDSHORTCUTDEF(int64_t cmd_id, const std::string& ini_key, const std::string& category,
                       const std::string& label, const std::string& default_accel, bool debug_only) {
    if (G_ISHORTCUTCOUNT >= SHORTCUT_CAPACITY) return;
    TSHORTCUTACTIONITEM& e = G_ASHORTCUTS[G_ISHORTCUTCOUNT];
    // Resets the slot first, so that no menu item pointer of a former entry remains in it.
    e = TSHORTCUTACTIONITEM();
    e.CMDID = cmd_id;
    e.INIKEY = ini_key;
    e.CATEGORY = category;
    e.LABEL = label;
    e.DEFAULTACCEL = default_accel;
    e.CURRENTACCEL = default_accel;
    e.DEBUGONLY = debug_only;
    ++G_ISHORTCUTCOUNT;
}

// Starts over from nothing: plug-in entries, registered menu items and changed bindings are lost.
// Bindings must therefore be loaded, and plug-ins and menu items registered, after this call.
// Labels are taken in the language active now.
void SUBBUILDSHORTCUTCATALOG() {
    for (auto& e : G_ASHORTCUTS) e = TSHORTCUTACTIONITEM();
    G_ISHORTCUTCOUNT = 0;
    std::string categories[ACTIONCAT_COUNT];
    // Looks each category text up once, instead of once for every catalog row.
    for (int i = 0; i < ACTIONCAT_COUNT; ++i) categories[i] = FNACTIONCATEGORYTEXT((EACTIONCATEGORY)i);
    for (const CatalogRow& r : kCatalog)
        SUBADDSHORTCUTDEF(r.id, r.ini_key, categories[r.category], FNLANGSTR(r.label_key, r.label), r.default_accel,
                          r.debug_only);
}

// Callers pass the key lower-cased; folding it again keeps a mixed-case caller from missing.
int64_t FNFINDSHORTCUTBYINIKEY(const std::string& lower_key) {
    std::string key = FNASCIILOWER(lower_key);
    // Returns the first match, or -1 when there is none.
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i)
        if (FNASCIILOWER(G_ASHORTCUTS[i].INIKEY) == key) return i;
    return -1;
}

// The same search in the list of saved plug-in bindings, which may hold keys that the main table
// lacks.
int64_t FNFINDSAVEDPLUGINSHORTCUT(const std::string& lower_key) {
    std::string key = FNASCIILOWER(lower_key);
    for (int64_t i = 0; i < G_ISAVEDPLUGINSHORTCUTCOUNT; ++i)
        if (FNASCIILOWER(G_ASAVEDPLUGINSHORTCUTS[i].INIKEY) == key) return i;
    return -1;
}

// Adds or updates a saved plug-in binding. An update changes the binding but keeps the key as it
// was first spelled. An empty binding is stored too: it records that the action has no shortcut,
// which differs from having no entry.
void SUBUPSERTSAVEDPLUGINSHORTCUT(const std::string& ini_key, const std::string& accel) {
    std::string key = FNTRIMBLANKS(ini_key);
    if (key.empty()) return;
    int64_t i = FNFINDSAVEDPLUGINSHORTCUT(FNASCIILOWER(key));
    if (i >= 0) {
        G_ASAVEDPLUGINSHORTCUTS[i].ACCEL = FNTRIMBLANKS(accel);
        return;
    }
    // A full list ignores new keys, while updates of existing ones still work.
    if (G_ISAVEDPLUGINSHORTCUTCOUNT >= SHORTCUT_CAPACITY) return;
    G_ASAVEDPLUGINSHORTCUTS[G_ISAVEDPLUGINSHORTCUTCOUNT].INIKEY = key;
    G_ASAVEDPLUGINSHORTCUTS[G_ISAVEDPLUGINSHORTCUTCOUNT].ACCEL = FNTRIMBLANKS(accel);
    ++G_ISAVEDPLUGINSHORTCUTCOUNT;
}

// ---------------------------------------------------------------- ide.ini

static std::string ini_path_utf8() {
#ifdef _WIN32  // the configuration folder in the user's profile
    return FNWINCONFIGFILEPATH(WINCFG_SHORTCUTSINI);
#else
    // An unset or empty HOME falls back to the current directory, giving "./.Zunvar/ide.ini".
    const char* home = getenv("HOME");
    std::string dir = FNDBGOSTOUTF8STRING(home && *home ? home : ".");
    // Avoids a double slash: "/home/u/" becomes "/home/u". A HOME of "/" becomes empty and still
    // gives "/.Zunvar/ide.ini".
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir + "/.Zunvar/ide.ini";
#endif
}

// The path is composed as UTF-8 and converted at the end, for use in file calls.
// SUBSHORTCUTSLOADFROMINI does not use it; it reads from FNIDEPREFSREADPATH.
std::string FNSHORTCUTSGETINIPATH() { return FNDBGUTF8TOOSPATH(ini_path_utf8()); }

// Tells a file that does not exist from one that could not be read; SUBSHORTCUTSLOADFROMINI treats
// both alike and keeps the defaults.
enum class IniRead { Ok, Missing, Failed };

static IniRead read_ini(const std::string& os_path, std::string& text) {
    gchar* data = nullptr;
    gsize len = 0;
    GError* err = nullptr;
    if (!g_file_get_contents(os_path.c_str(), &data, &len, &err)) {
        // Has to be read before the error is cleared below.
        bool missing = err && err->domain == G_FILE_ERROR && err->code == G_FILE_ERROR_NOENT;
        g_clear_error(&err);
        return missing ? IniRead::Missing : IniRead::Failed;
    }
    // Uses the length rather than the terminator, so a zero byte in the file does not cut the
    // text.
    text.assign(data, len);
    g_free(data);
    return IniRead::Ok;
}

// Lays the [Shortcuts] entries over the bindings in memory. Actions that the text does not mention
// keep their binding, and for a repeated key the last line wins. Sections with other names are
// passed over.
void SUBSHORTCUTSLOADFROMINITEXT(const std::string& ini_text) {
    bool inside = false;
    for_each_line(ini_text, [&](const std::string& raw) {
        std::string t = FNTRIMWHITE(raw);
        if (t.empty() || t[0] == ';' || t[0] == '#') return;
        if (t[0] == '[') {
            // Any other header ends the section, and a second [Shortcuts] header opens it again.
            inside = FNASCIILOWER(t) == "[shortcuts]";
            return;
        }
        if (!inside) return;
        // Splits at the first "=", so a value may itself contain one. An empty value is kept and
        // unbinds the action: "CMD_EDIT_FIND=" removes Ctrl+F. A line that starts with "=" has no
        // key and is skipped.
        size_t eq = t.find('=');
        if (eq == std::string::npos || eq == 0) return;
        std::string key = FNTRIMBLANKS(t.substr(0, eq));
        std::string value = FNTRIMBLANKS(t.substr(eq + 1));
        std::string lower_key = FNASCIILOWER(key);
        // Plug-in bindings are remembered even when the plug-in is not registered yet;
        // SUBSHORTCUTSREGISTERPLUGINACTION picks them up later. If it is registered already, the
        // lines below update the live entry as well.
        if (is_plugin_key(lower_key)) SUBUPSERTSAVEDPLUGINSHORTCUT(key, value);
        int64_t i = FNFINDSHORTCUTBYINIKEY(lower_key);
        if (i >= 0) G_ASHORTCUTS[i].CURRENTACCEL = value;
    });
}

// Clears the saved plug-in list but not the main table, so the catalog must have been built
// before. If the file cannot be read, the bindings stay as they were.
void SUBSHORTCUTSLOADFROMINI() {
    for (auto& s : G_ASAVEDPLUGINSHORTCUTS) s = TSAVEDPLUGINSHORTCUT();
    G_ISAVEDPLUGINSHORTCUTCOUNT = 0;
    std::string text;
    if (read_ini(FNDBGUTF8TOOSPATH(FNIDEPREFSREADPATH()), text) != IniRead::Ok) return;
    SUBSHORTCUTSLOADFROMINITEXT(text);
}

// Returns the ini text with its [Shortcuts] section replaced by the current bindings, placed at
// the end. Other sections keep their lines and order, with line ends turned into LF; comments
// inside the old section are dropped with it. As a side effect, the saved plug-in list is brought
// up to date.
std::string FNSHORTCUTSAPPLYTOINITEXT(const std::string& ini_text) {
    std::string out;
    bool dropping = false;
    bool any = false;
    std::string last;
    for_each_line(ini_text, [&](const std::string& line) {
        std::string t = FNTRIMWHITE(line);
        // Changes only at a header line, so the lines under a header share its fate, and repeated
        // [Shortcuts] sections are all removed.
        if (!t.empty() && t[0] == '[') dropping = FNASCIILOWER(t) == "[shortcuts]";
        if (dropping) return;
        out += line;
        out += '\n';
        any = true;
        last = line;
    });
    // Adds a blank line before the section unless the kept text already ends with one. Without the
    // test, the blank line written by one save would be kept by the next and joined by another.
    if (any && !FNTRIMBLANKS(last).empty()) out += '\n';
    out += "[Shortcuts]\n";
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        const TSHORTCUTACTIONITEM& e = G_ASHORTCUTS[i];
        out += e.INIKEY + "=" + e.CURRENTACCEL + "\n";
        // Copies live plug-in bindings into the saved list, so that they are still known after the
        // plug-in is unregistered.
        if (is_plugin_key(FNASCIILOWER(e.INIKEY))) SUBUPSERTSAVEDPLUGINSHORTCUT(e.INIKEY, e.CURRENTACCEL);
    }
    for (int64_t i = 0; i < G_ISAVEDPLUGINSHORTCUTCOUNT; ++i) {
        const TSAVEDPLUGINSHORTCUT& s = G_ASAVEDPLUGINSHORTCUTS[i];
        // Writes the bindings of plug-ins that are not registered now. Those with a live entry
        // were written above and would otherwise appear twice.
        if (FNFINDSHORTCUTBYINIKEY(FNASCIILOWER(s.INIKEY)) < 0) out += s.INIKEY + "=" + s.ACCEL + "\n";
    }
    return out;
}

// ide.ini has one writer, which keeps its backup and composes the [Shortcuts] section into it.
void SUBSHORTCUTSSAVETOINI() { SUBSAVEIDEPREFERENCESTOINI(); }

// ---------------------------------------------------------------- binding texts

void SUBSHORTCUTSPARSEACCELTOGTK(const std::string& binding, guint& key, guint& mods) {
    // Both results are zeroed first, so an empty or unusable binding comes back as 0 and 0.
    // Otherwise the text is rewritten for GTK's parser: "Ctrl+Shift+S" becomes
    // "<Control><Shift>S".
    key = 0;
    mods = 0;
    std::string text = FNTRIMBLANKS(binding);
    if (text.empty()) return;
    std::string accel;
    size_t pos = 0;
    while (pos <= text.size()) {
        // "+" is always a separator here, so the plus key has to be given by a name, as in
        // "Ctrl+equal"; "Ctrl++" leaves no key and gives no binding.
        size_t plus = text.find('+', pos);
        size_t end = plus == std::string::npos ? text.size() : plus;
        std::string part = FNTRIMBLANKS(text.substr(pos, end - pos));
        // Folded for comparing modifier names only; the key part is passed on as written, because
        // GDK key names depend on case.
        std::string lower = FNASCIILOWER(part);
        if (lower == "ctrl" || lower == "control")
            accel += "<Control>";
        else if (lower == "shift")
            accel += "<Shift>";
        else if (lower == "alt")
            accel += "<Alt>";
        else
            accel += part;
        if (plus == std::string::npos) break;
        pos = plus + 1;
    }
    // gtk_accelerator_parse sets both values to 0 when it cannot read the text.
    guint k = 0;
    GdkModifierType m = (GdkModifierType)0;
    gtk_accelerator_parse(accel.c_str(), &k, &m);
    // Modifiers without a key are no binding.
    if (k == 0) return;
    key = k;
    mods = (guint)m;
}

// Includes lock and layout keys along with the modifiers. FNSHORTCUTSFORMATKEY gives no text for
// these, so pressing one alone neither runs nor records anything.
bool FNISMODIFIERONLYKEY(uint32_t keyval) {
    switch (keyval) {
        case GDK_KEY_Num_Lock:
        case GDK_KEY_Scroll_Lock:
        case GDK_KEY_ISO_Level3_Shift:
        case GDK_KEY_ISO_Next_Group:
        case GDK_KEY_ISO_Prev_Group:
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R:
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R:
        case GDK_KEY_Caps_Lock:
        case GDK_KEY_Meta_L:
        case GDK_KEY_Meta_R:
        case GDK_KEY_Alt_L:
        case GDK_KEY_Alt_R:
        case GDK_KEY_Super_L:
        case GDK_KEY_Super_R:
            return true;
        default:
            return false;
    }
}

namespace {
struct KeyName {
    uint32_t keyval;
    // The names go through gtk_accelerator_parse again for the menu labels and are compared with
    // the catalog's bindings, so they must be GDK key names in the catalog's spelling, such as
    // "equal" in "Ctrl+equal".
    const char* name;
};

// Keypad keys share the names of the main keys; "plus" is named like the key it shares.
const KeyName kKeyNames[] = {
    {GDK_KEY_space, "Space"},           {GDK_KEY_Return, "Return"},         {GDK_KEY_KP_Enter, "Return"},
    {GDK_KEY_Tab, "Tab"},               {GDK_KEY_ISO_Left_Tab, "Tab"},      {GDK_KEY_BackSpace, "BackSpace"},
    {GDK_KEY_Escape, "Escape"},         {GDK_KEY_Delete, "Delete"},         {GDK_KEY_KP_Delete, "Delete"},
    {GDK_KEY_Home, "Home"},             {GDK_KEY_KP_Home, "Home"},          {GDK_KEY_End, "End"},
    {GDK_KEY_KP_End, "End"},            {GDK_KEY_Insert, "Insert"},         {GDK_KEY_KP_Insert, "Insert"},
    {GDK_KEY_Page_Up, "Page_Up"},       {GDK_KEY_KP_Page_Up, "Page_Up"},    {GDK_KEY_Page_Down, "Page_Down"},
    {GDK_KEY_KP_Page_Down, "Page_Down"}, {GDK_KEY_Left, "Left"},            {GDK_KEY_KP_Left, "Left"},
    {GDK_KEY_Up, "Up"},                 {GDK_KEY_KP_Up, "Up"},              {GDK_KEY_Right, "Right"},
    {GDK_KEY_KP_Right, "Right"},        {GDK_KEY_Down, "Down"},             {GDK_KEY_KP_Down, "Down"},
    {GDK_KEY_minus, "minus"},           {GDK_KEY_KP_Subtract, "minus"},     {GDK_KEY_equal, "equal"},
    {GDK_KEY_plus, "equal"},            {GDK_KEY_KP_Add, "equal"},          {GDK_KEY_slash, "slash"},
    {GDK_KEY_KP_Divide, "slash"},       {GDK_KEY_backslash, "backslash"},   {GDK_KEY_comma, "comma"},
    {GDK_KEY_period, "period"},         {GDK_KEY_KP_Decimal, "period"},     {GDK_KEY_semicolon, "semicolon"},
    {GDK_KEY_apostrophe, "apostrophe"}, {GDK_KEY_bracketleft, "bracketleft"}, {GDK_KEY_bracketright, "bracketright"},
    {GDK_KEY_grave, "grave"},
};
}  // namespace

// Gives the key part of a binding text. Letters are expected in upper case, as
// FNSHORTCUTSFORMATKEY passes them; a lower-case one would fall through to GDK and come back in
// lower case.
std::string FNSHORTCUTSKEYNAME(uint32_t keyval) {
    if ((keyval >= '0' && keyval <= '9') || (keyval >= 'A' && keyval <= 'Z')) return std::string(1, (char)keyval);
    // The values of F1 to F12 are consecutive, so F5 is F1 + 4 and gives "F5".
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
    for (const KeyName& k : kKeyNames)
        if (k.keyval == keyval) return k.name;
    // For keys outside the table, GDK's own name is used; a value without a name gives an empty
    // text, which callers take as no binding.
    const char* name = gdk_keyval_name(keyval);
    return name ? name : "";
}

// Builds the canonical text of a key press, the form that stored bindings are compared with.
// Returns an empty text when the key cannot form a binding.
std::string FNSHORTCUTSFORMATKEY(uint32_t keyval, uint32_t state) {
    // Makes the letter independent of Shift and Caps Lock: "s" is 0x73 and becomes 0x53, "S".
    // Shift is still reported through the modifier state.
    if (keyval >= 'a' && keyval <= 'z') keyval -= 0x20;
    if (keyval == 0 || FNISMODIFIERONLYKEY(keyval)) return "";
    std::string name = FNSHORTCUTSKEYNAME(keyval);
    if (name.empty()) return "";
    // Drops lock keys and mouse buttons from the state, so Num Lock does not change the text.
    uint32_t m = state & (uint32_t)gtk_accelerator_get_default_mod_mask();
    std::string prefix;
    // The order Ctrl, Alt, Shift is fixed and must match the stored texts, since the comparison
    // does not reorder them.
    if (m & GDK_CONTROL_MASK) prefix += "Ctrl+";
    if (m & GDK_MOD1_MASK) prefix += "Alt+";
    if (m & GDK_SHIFT_MASK) prefix += "Shift+";
    return prefix + name;
}

static bool is_printable_ascii(uint32_t v) { return v >= 0x20 && v <= 0x7E; }

// Finds a Latin key for a press made in another keyboard layout, so that shortcuts work there too.
// With a Cyrillic layout active, the physical C key sends a Cyrillic letter; if a configured group
// has a Latin layout, this returns "c", and the binding reads "Ctrl+C".
uint32_t FNSHORTCUTSLATINKEYVAL(uint32_t keyval, uint16_t hardware_keycode) {
    if (is_printable_ascii(keyval) || FNISMODIFIERONLYKEY(keyval)) return keyval;
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    // Without a display or keymap there is nothing to translate with, and the key is used as it
    // came.
    if (!keymap) return keyval;
    for (gint group = 0; group < 4; ++group) {
        guint translated = 0;
        // Translates the physical key with no modifiers in up to four layout groups and takes the
        // first printable ASCII result. Keys such as F5 give none in any group and keep their
        // value.
        if (gdk_keymap_translate_keyboard_state(keymap, hardware_keycode, (GdkModifierType)0, group, &translated,
                                                nullptr, nullptr, nullptr) &&
            is_printable_ascii(translated))
            return translated;
    }
    return keyval;
}

// The single way from a GDK event to a binding text; the capture dialog and the key dispatch both
// use it, so a recorded binding matches the same press later.
std::string FNSHORTCUTSFORMATKEYEVENT(GdkEventKey* event) {
    if (!event) return "";
    return FNSHORTCUTSFORMATKEY(FNSHORTCUTSLATINKEYVAL(event->keyval, event->hardware_keycode), event->state);
}

// ---------------------------------------------------------------- menu items

static void forget_menu_item(TSHORTCUTACTIONITEM* table, GtkWidget* item) {
    // Scans the full capacity instead of a count, because it also serves the working table, for
    // which no count is kept here.
    for (int i = 0; i < SHORTCUT_CAPACITY; ++i)
        if (table[i].MENUITEM == item) table[i].MENUITEM = nullptr;
}

// Clears the pointer in both tables when GTK destroys the item, so that
// SUBSHORTCUTSREFRESHALLMENULABELS does not touch a dead widget.
static void CBONSHORTCUTMENUITEMDESTROY(GtkWidget* item, gpointer) {
    forget_menu_item(G_ASHORTCUTS, item);
    forget_menu_item(G_AWORKINGSHORTCUTS, item);
}

void SUBSHORTCUTSREGISTERMENUITEM(int64_t cmd_id, GtkWidget* item) {
    // Plug-in actions (id 0) never own a menu item here.
    if (!item || cmd_id <= 0) return;
    // Attaches the item to the first entry with this id; an unknown id changes nothing.
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        if (G_ASHORTCUTS[i].CMDID != cmd_id) continue;
        G_ASHORTCUTS[i].MENUITEM = item;
        // Removes a handler from an earlier registration of the same item, so that repeated calls
        // do not stack up.
        g_signal_handlers_disconnect_by_func(item, (gpointer)CBONSHORTCUTMENUITEMDESTROY, nullptr);
        g_signal_connect(item, "destroy", G_CALLBACK(CBONSHORTCUTMENUITEMDESTROY), nullptr);
        return;
    }
}

// Writes the current bindings into the menu texts, so it has to run after bindings change for the
// menus to show it. This sets what the labels display; the keys themselves are handled by
// FNSHORTCUTSHANDLEKEYPRESS.
void SUBSHORTCUTSREFRESHALLMENULABELS() {
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        GtkWidget* item = G_ASHORTCUTS[i].MENUITEM;
        // Skips actions without a menu item, and below it items whose child is not an accelerator
        // label.
        if (!item || !GTK_IS_BIN(item)) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        if (!child || !GTK_IS_ACCEL_LABEL(child)) continue;
        guint key = 0, mods = 0;
        // An unbound action gives key 0, which removes the shown shortcut.
        SUBSHORTCUTSPARSEACCELTOGTK(G_ASHORTCUTS[i].CURRENTACCEL, key, mods);
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, (GdkModifierType)mods);
    }
}

std::string FNSHORTCUTSGETACCELBYCMDID(int64_t cmd_id) {
    // Plug-in actions share id 0, so a lookup by id could not tell them apart;
    // FNSHORTCUTSGETACCELBYINIKEY serves them.
    if (cmd_id <= 0) return "";
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i)
        if (G_ASHORTCUTS[i].CMDID == cmd_id) return FNTRIMBLANKS(G_ASHORTCUTS[i].CURRENTACCEL);
    return "";
}

// Looks in the live table, then in the saved plug-in bindings, and falls back to the given default
// last. An entry found with an empty binding returns empty rather than the default, so a shortcut
// the user removed stays removed.
std::string FNSHORTCUTSGETACCELBYINIKEY(const std::string& ini_key, const std::string& default_accel) {
    std::string lower_key = FNASCIILOWER(FNTRIMBLANKS(ini_key));
    int64_t i = FNFINDSHORTCUTBYINIKEY(lower_key);
    if (i >= 0) return FNTRIMBLANKS(G_ASHORTCUTS[i].CURRENTACCEL);
    int64_t s = FNFINDSAVEDPLUGINSHORTCUT(lower_key);
    if (s >= 0) return FNTRIMBLANKS(G_ASAVEDPLUGINSHORTCUTS[s].ACCEL);
    return FNTRIMBLANKS(default_accel);
}

// ---------------------------------------------------------------- plug-in actions

void SUBSHORTCUTSREGISTERPLUGINACTION(const std::string& ini_key, const std::string& plugin_name,
                                      const std::string& menu_label, const std::string& default_accel) {
    std::string key = FNTRIMBLANKS(ini_key);
    // Only "PLG:" keys without a line break or "=": anything else would write lines of its own
    // into ide.ini or take over an IDE command's entry.
    if (!is_plugin_key(FNASCIILOWER(key)) || key.find_first_of("=\r\n") != std::string::npos) return;
    std::string category = FNLANGSTR("SC_CAT_PLUGINS", "Plugins");
    std::string item_label = FNTRIMBLANKS(menu_label);
    // Underscores mark the mnemonic in GTK menu labels: "_Format" is listed as "Format".
    std::erase(item_label, '_');
    std::string label = FNTRIMBLANKS(plugin_name) + ": " + item_label;
    std::string def = FNTRIMBLANKS(default_accel);
    // A default with a line break would split its line in ide.ini, so it is dropped and the action
    // starts unbound.
    if (def.find_first_of("\r\n") != std::string::npos) def.clear();
    std::string lower_key = FNASCIILOWER(key);
    int64_t saved = FNFINDSAVEDPLUGINSHORTCUT(lower_key);
    // A saved binding wins over the default, even when it is empty.
    std::string current = saved >= 0 ? G_ASAVEDPLUGINSHORTCUTS[saved].ACCEL : def;
    int64_t i = FNFINDSHORTCUTBYINIKEY(lower_key);
    if (i < 0) {
        // SUBADDSHORTCUTDEF may refuse when the table is full, so the slot is written only if the
        // count has grown. The call sets the current binding to the default, which is then
        // replaced.
        int64_t slot = G_ISHORTCUTCOUNT;
        SUBADDSHORTCUTDEF(0, key, category, label, def, false);
        if (G_ISHORTCUTCOUNT > slot) G_ASHORTCUTS[slot].CURRENTACCEL = current;
        return;
    }
    // Registering the same key again updates the entry in place, without a duplicate and without
    // changing its position.
    TSHORTCUTACTIONITEM& e = G_ASHORTCUTS[i];
    e.CATEGORY = category;
    e.LABEL = label;
    e.DEFAULTACCEL = def;
    e.CURRENTACCEL = current;
}

// Removes the entries whose key starts with prefix and closes the gaps in order: from A, P1, B, P2
// with prefix P, B moves to index 1 and the count becomes 2. Saved plug-in bindings are left
// alone, so a plug-in registered again gets its binding back.
void SUBSHORTCUTSUNREGISTERPLUGINPREFIX(const std::string& prefix) {
    std::string p = FNASCIILOWER(FNTRIMBLANKS(prefix));
    // An empty prefix would match every entry and clear the IDE commands too.
    if (p.empty()) return;
    int64_t kept = 0;
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        if (starts_with(FNASCIILOWER(G_ASHORTCUTS[i].INIKEY), p)) continue;
        if (kept != i) G_ASHORTCUTS[kept] = G_ASHORTCUTS[i];
        ++kept;
    }
    // Resets the slots behind the new end, which still hold copies of moved or removed entries,
    // including their menu item pointers.
    for (int64_t i = kept; i < G_ISHORTCUTCOUNT; ++i) G_ASHORTCUTS[i] = TSHORTCUTACTIONITEM();
    G_ISHORTCUTCOUNT = kept;
}

// ---------------------------------------------------------------- key dispatch

void SUBSHORTCUTSSYSTEMINIT() {
    // The order matters: building the catalog resets all bindings to their defaults, so loading
    // first would lose the user's changes.
    SUBBUILDSHORTCUTCATALOG();
    SUBSHORTCUTSLOADFROMINI();
}

// Finds the IDE command for a binding text, or 0. While a debug target exists, debug-only rows are
// tried first: F9 then means Continue / Pause, and Comment Block otherwise. Within a pass, the
// first row in table order wins.
int64_t FNSHORTCUTSFINDCMDIDBYACCEL(const std::string& binding) {
    std::string k = FNSHORTCUTSNORMALIZEBINDING(binding);
    if (k.empty()) return 0;
    if (G_TDBG.TARGETSTATE != 0) {
        for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
            const TSHORTCUTACTIONITEM& e = G_ASHORTCUTS[i];
            if (e.DEBUGONLY && FNTRIMMEDEQUALNOCASE(e.CURRENTACCEL, k)) return e.CMDID;
        }
    }
    for (int64_t i = 0; i < G_ISHORTCUTCOUNT; ++i) {
        const TSHORTCUTACTIONITEM& e = G_ASHORTCUTS[i];
        // Skips plug-in entries, whose id is 0; their keys go through FNPLUGINSHANDLESHORTCUT
        // instead. Debug-only rows are skipped as well, so without a target their keys reach
        // nothing through them.
        if (e.CMDID > 0 && !e.DEBUGONLY && FNTRIMMEDEQUALNOCASE(e.CURRENTACCEL, k)) return e.CMDID;
    }
    return 0;
}

static bool is_scintilla(GtkWidget* w) { return w && G_TYPE_CHECK_INSTANCE_TYPE(w, scintilla_get_type()); }

static GtkWidget* main_window_focus() {
    // Gives null when the main window does not exist or nothing in it has the focus.
    GtkWidget* win = G_TIDE.MAINWINDOW;
    if (!win || !GTK_IS_WINDOW(win)) return nullptr;
    return gtk_window_get_focus(GTK_WINDOW(win));
}

// Picks the editor that an edit command should act on: the focused one, else the one focused last,
// else that of the active tab. So Undo still reaches an editor while the focus is on a list or
// button. Null means there is none.
GtkWidget* FNGETFOCUSEDSCINTILLA() {
    GtkWidget* focus = main_window_focus();
    if (is_scintilla(focus)) return focus;
    if (is_scintilla(G_TIDE.LASTFOCUSEDEDITOR)) return G_TIDE.LASTFOCUSEDEDITOR;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (tab && is_scintilla(tab->SCIWIDGET)) return tab->SCIWIDGET;
    return nullptr;
}

// Scintilla message of the six edit commands (201-206); 0 for any other command.
static unsigned int edit_message(int64_t cmd_id) {
    // The numbers repeat the ids of the catalog rows and must change with them.
    switch (cmd_id) {
        case 201: return SCI_UNDO;
        case 202: return SCI_REDO;
        case 203: return SCI_CUT;
        case 204: return SCI_COPY;
        case 205: return SCI_PASTE;
        case 206: return SCI_SELECTALL;
        default: return 0;
    }
}

// Returns true when the key is used up and false to let GTK deliver it to the focused widget. An
// IDE command takes precedence over an external tool, and a tool over a plug-in, when they share a
// binding.
bool FNSHORTCUTSHANDLEKEYPRESS(GdkEventKey* event) {
    if (!event) return false;
    std::string text = FNSHORTCUTSFORMATKEYEVENT(event);
    // Modifiers pressed alone and keys without a name end here.
    if (text.empty()) return false;
    int64_t id = FNSHORTCUTSFINDCMDIDBYACCEL(text);
    if (id == 0) {
        intptr_t tool = FNEXTTOOLSFINDBYSHORTCUT(text);
        if (tool >= 0) {
            SUBEXTTOOLSRUNBYINDEX(tool);
            return true;
        }
        return FNPLUGINSHANDLESHORTCUT(text) != 0;
    }
    unsigned int message = edit_message(id);
    GtkWidget* focus = main_window_focus();
    // Entries and text views have editing keys of their own: Ctrl+V in a search field must paste
    // there, not into the editor. Commands without an edit message still run from such a field.
    bool text_widget = focus && !is_scintilla(focus) && (GTK_IS_ENTRY(focus) || GTK_IS_TEXT_VIEW(focus));
    if (message && text_widget) return false;
    // Lists that copy their own rows (marked "zv-copies-rows") keep Ctrl+C.
    if (message == SCI_COPY && focus && g_object_get_data(G_OBJECT(focus), "zv-copies-rows")) return false;
    // The key counts as handled even when no editor is found, so it is not passed on to the
    // focused widget.
    if (message) {
        if (GtkWidget* sci = FNGETFOCUSEDSCINTILLA()) scintilla_send_message(SCINTILLA(sci), message, 0, 0);
        return true;
    }
    // The command id travels inside the pointer argument, so it is an integer and not an address.
    CBONCOMMANDACTION(nullptr, (gpointer)(intptr_t)id);
    return true;
}
