/*
 * Fills the main toolbar from a catalog of actions and a list of configured items, and runs the
 * action behind a clicked button. SUBREBUILDMAINTOOLBAR drives it: it rebuilds the catalog,
 * destroys the old items, makes a widget for each usable entry and then fills the drop-downs for
 * build presets and project configurations. A button carries its action as a text key starting
 * with CMD:, EXT: or PLG:, which is taken apart at the click. Widgets and active indexes live in
 * G_TIDE, and two guard flags keep the drop-downs' handlers quiet while code, rather than the
 * user, changes a selection.
 */
#include "shell/gui_toolbar.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editor/gui_editor.h"
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

// Only the first G_ITBCATALOGCOUNT entries are valid. A rebuild resets the count without clearing
// the array, so entries beyond it may hold text from an earlier, longer catalog.
TTOOLBARCATALOGENTRY G_ATBCATALOG[TOOLBAR_CATALOG_CAPACITY];
intptr_t G_ITBCATALOGCOUNT = 0;
// These two flags are up while code fills a drop-down or selects in it. GTK sends "toggled" for
// such changes as well, and the handlers would otherwise take them for a user's choice and save
// it.
bool G_BISUPDATINGBUILDCOMBO = false;
bool G_BISUPDATINGPROJCFGCOMBO = false;

namespace {

// One built-in action as it is known before translation; SUBTBBUILDACTIONCATALOG turns it into a
// catalog entry. The file is the action's own icon and may be empty, and the icon is a theme name
// passed along with it.
struct TFIXEDACTION {
    const char* id;
    EACTIONCATEGORY cat;
    const char* key;
    const char* english;
    bool strip;  // the label is a menu text with mnemonics
    const char* file;
    const char* icon;
};

// The catalog takes these in the order given here. The number after "CMD:" is the command id that
// a click sends to CBONCOMMANDACTION, so it must agree with the ids used there. Entries of
// ACTIONCAT_SPECIAL are not commands: item_widget makes a separator or a drop-down for them.
const TFIXEDACTION kFixed[] = {
    {"SEP", ACTIONCAT_SPECIAL, "TB_ITEM_SEPARATOR", "--- Separator ---", false, "", "list-remove"},
    {"WIDGET:PROJ_CONFIG", ACTIONCAT_SPECIAL, "TB_TIP_PROJECT_CONFIG", "Project Build Configuration", false, "",
     "preferences-system"},
    {"WIDGET:BUILD_PRESETS", ACTIONCAT_SPECIAL, "TB_TIP_COMPILER_FLAGS", "Compiler Target / Flags", false, "",
     "preferences-system"},
    {"CMD:101", ACTIONCAT_FILE, "TB_TIP_NEW_FILE", "New File", false, "new.png", "document-new"},
    {"CMD:102", ACTIONCAT_FILE, "TB_TIP_OPEN_FILE", "Open File", false, "open.png", "document-open"},
    {"CMD:103", ACTIONCAT_FILE, "COMMON_SAVE", "Save", false, "save.png", "document-save"},
    {"CMD:104", ACTIONCAT_FILE, "SC_ACT_SAVE_AS", "Save As...", false, "save.png", "document-save-as"},
    {"CMD:105", ACTIONCAT_FILE, "COMMON_SAVE_ALL", "Save All", false, "save_all.png", "document-save-as"},
    {"CMD:106", ACTIONCAT_FILE, "SC_ACT_CLOSE_FILE", "Close", false, "", "window-close"},
    {"CMD:107", ACTIONCAT_FILE, "SC_ACT_CLOSE_ALL", "Close All", false, "", "window-close"},
    {"CMD:201", ACTIONCAT_EDIT, "TB_TIP_UNDO", "Undo", false, "undo.png", "edit-undo"},
    {"CMD:202", ACTIONCAT_EDIT, "TB_TIP_REDO", "Redo", false, "redo.png", "edit-redo"},
    {"CMD:203", ACTIONCAT_EDIT, "SC_ACT_CUT", "Cut", false, "", "edit-cut"},
    {"CMD:204", ACTIONCAT_EDIT, "SC_ACT_COPY", "Copy", false, "", "edit-copy"},
    {"CMD:205", ACTIONCAT_EDIT, "SC_ACT_PASTE", "Paste", false, "", "edit-paste"},
    {"CMD:207", ACTIONCAT_EDIT, "TB_TIP_FIND", "Find", false, "find.png", "edit-find"},
    {"CMD:208", ACTIONCAT_EDIT, "SC_ACT_FIND_NEXT", "Find Next", false, "", "go-down"},
    {"CMD:209", ACTIONCAT_EDIT, "SC_ACT_FIND_PREV", "Find Previous", false, "", "go-up"},
    {"CMD:210", ACTIONCAT_EDIT, "TB_TIP_REPLACE", "Replace", false, "replace.png", "edit-find-replace"},
    {"CMD:211", ACTIONCAT_EDIT, "TB_TIP_COMMENT", "Comment Selection", false, "comment.png", "format-indent-more"},
    {"CMD:212", ACTIONCAT_EDIT, "TB_TIP_UNCOMMENT", "Uncomment Selection", false, "uncomment.png", "format-indent-less"},
    {"CMD:213", ACTIONCAT_EDIT, "SC_ACT_FORMAT_INDENT", "Format Indentation", false, "", "format-justify-left"},
    {"CMD:231", ACTIONCAT_EDIT, "DLG_FILE_ENC_TITLE", "File Encoding", false, "encoding.png", "preferences-desktop-locale"},
    {"CMD:232", ACTIONCAT_EDIT, "SC_ACT_GOTO_LINE", "Go to Line...", false, "", "go-jump"},
    {"CMD:233", ACTIONCAT_EDIT, "SC_ACT_GOTO_DEF", "Go to Definition", false, "", "go-next"},
    {"CMD:234", ACTIONCAT_EDIT, "SC_ACT_NAV_BACK", "Navigate Back", false, "", "go-previous"},
    {"CMD:301", ACTIONCAT_BOOKMARKS, "TB_TIP_BM_TOGGLE", "Toggle Bookmark", false, "bm_toggle.png", "bookmark-new"},
    {"CMD:302", ACTIONCAT_BOOKMARKS, "TB_TIP_BM_PREV", "Previous Bookmark", false, "bm_prev.png", "go-previous"},
    {"CMD:303", ACTIONCAT_BOOKMARKS, "TB_TIP_BM_NEXT", "Next Bookmark", false, "bm_next.png", "go-next"},
    {"CMD:304", ACTIONCAT_BOOKMARKS, "TB_TIP_BM_CLEAR", "Clear All Bookmarks", false, "bm_clear.png", "edit-clear"},
    {"CMD:401", ACTIONCAT_VIEW, "SC_ACT_SPLIT_NONE", "Single Editor View", false, "", "view-restore"},
    {"CMD:402", ACTIONCAT_VIEW, "MENU_VIEW_SPLIT_CLONE_H", "Split Current File (Left / Right)", false, "", "view-dual"},
    {"CMD:403", ACTIONCAT_VIEW, "MENU_VIEW_SPLIT_CLONE_V", "Split Current File (Top / Bottom)", false, "", "view-dual"},
    {"CMD:406", ACTIONCAT_VIEW, "SC_ACT_ZOOM_IN", "Zoom In", false, "", "zoom-in"},
    {"CMD:407", ACTIONCAT_VIEW, "SC_ACT_ZOOM_OUT", "Zoom Out", false, "", "zoom-out"},
    {"CMD:408", ACTIONCAT_VIEW, "SC_ACT_ZOOM_RESET", "Reset Zoom (100%)", false, "", "zoom-original"},
    {"CMD:409", ACTIONCAT_VIEW, "SC_ACT_WORD_WRAP", "Word Wrap", false, "", "format-justify-fill"},
    {"CMD:410", ACTIONCAT_VIEW, "SC_ACT_WHITESPACE", "Show Whitespace & Tabs", false, "", "view-list"},
    {"CMD:412", ACTIONCAT_VIEW, "SC_ACT_FOLD_ALL", "Fold All", false, "", "go-up"},
    {"CMD:413", ACTIONCAT_VIEW, "SC_ACT_UNFOLD_ALL", "Unfold All", false, "", "go-down"},
    {"CMD:451", ACTIONCAT_PROJECT, "SC_ACT_PROJ_NEW", "New Project...", false, "", "folder-new"},
    {"CMD:452", ACTIONCAT_PROJECT, "SC_ACT_PROJ_OPEN", "Open Project...", false, "", "document-open"},
    {"CMD:456", ACTIONCAT_PROJECT, "PROJ_CTX_PROPERTIES", "Project Properties...", false, "", "document-properties"},
    {"CMD:455", ACTIONCAT_PROJECT, "SC_ACT_PROJ_CLOSE", "Close Project", false, "", "window-close"},
    {"CMD:502", ACTIONCAT_BUILD, "SC_ACT_BUILD_PROJ", "Build Project", false, "compile.png", "system-run"},
    {"CMD:503", ACTIONCAT_BUILD, "SC_ACT_REBUILD_ALL", "Rebuild All", false, "compile.png", "view-refresh"},
    {"CMD:504", ACTIONCAT_BUILD, "SC_ACT_RUN_PROJ", "Run Project", false, "run.png", "media-playback-start"},
    {"CMD:501", ACTIONCAT_BUILD, "TB_TIP_COMPILE", "Compile", false, "compile.png", "system-run"},
    {"CMD:505", ACTIONCAT_BUILD, "TB_TIP_RUN", "Run", false, "run.png", "media-playback-start"},
    {"CMD:506", ACTIONCAT_BUILD, "TB_TIP_COMPILE_RUN", "Compile and Run", false, "compile_run.png", "media-seek-forward"},
    {"CMD:507", ACTIONCAT_BUILD, "TB_TIP_QUICK_RUN", "Quick Run", false, "quick_run.png", "media-skip-forward"},
    {"CMD:508", ACTIONCAT_DEBUG, "PANEL_BOT_DEBUG", "Debug", false, "debug.png", "applications-development"},
    {"CMD:509", ACTIONCAT_DEBUG, "SC_ACT_DEBUG_NO_BUILD", "Launch in Debugger", false, "debug.png",
     "applications-development"},
    {"CMD:551", ACTIONCAT_DEBUG, "SC_ACT_TOGGLE_BP", "Toggle Breakpoint", false, "", "media-record"},
    {"CMD:581", ACTIONCAT_TOOLS, "MENU_TOOLS_DIFF", "Compare Files (Diff)...", true, "", "view-dual"},
    {"CMD:582", ACTIONCAT_TOOLS, "MENU_TOOLS_STOP", "Stop External Tool", true, "", "process-stop"},
    {"CMD:583", ACTIONCAT_TOOLS, "MENU_TOOLS_EXTERNAL", "Configure External Tools...", true, "", "preferences-system"},
    {"CMD:584", ACTIONCAT_PLUGINS, "MENU_PLUGINS_MANAGE", "Manage Plugins...", true, "", "application-x-addon"},
    {"CMD:601", ACTIONCAT_TOOLS, "MENU_OPTIONS_PREFS", "IDE Preferences...", true, "", "preferences-desktop"},
    {"CMD:701", ACTIONCAT_HELP, "SC_ACT_HELP_DOCS", "FreeBASIC Documentation", false, "", "help-browser"},
};

// Each id here also appears in kFixed, so a default toolbar finds all its actions even before
// plug-ins are loaded. SEP may be repeated, while a second copy of a WIDGET: entry would be
// skipped by item_widget.
const char* const kDefaultItems[] = {
    "CMD:101", "CMD:102", "CMD:103", "CMD:105", "SEP",     "CMD:201", "CMD:202", "CMD:207", "CMD:210",
    "SEP",     "CMD:301", "CMD:302", "CMD:303", "CMD:304", "SEP",     "CMD:211", "CMD:212", "CMD:231",
    "SEP",     "CMD:501", "CMD:505", "CMD:506", "CMD:507", "CMD:508", "SEP",     "WIDGET:PROJ_CONFIG",
    "WIDGET:BUILD_PRESETS",
};

// Ids may come from a user's configuration, so case and outer blanks do not count: " cmd:105 "
// equals "CMD:105".
bool same_id(const std::string& a, const std::string& b) { return FNASCIILOWER(FNTRIMWHITE(a)) == FNASCIILOWER(FNTRIMWHITE(b)); }

// GTK knows named sizes, not pixels, so the setting is put into one of three steps: up to 16 gives
// MENU, 17 to 31 gives LARGE_TOOLBAR (24, for example), and 32 or more gives DND.
GtkIconSize toolbar_icon_size(intptr_t px) {
    if (px <= 16) return GTK_ICON_SIZE_MENU;
    if (px < 32) return GTK_ICON_SIZE_LARGE_TOOLBAR;
    return GTK_ICON_SIZE_DND;
}

}  // namespace

// Each underscore is dropped, wherever it stands: "_Stop" becomes "Stop".
std::string FNTBSTRIPMNEMONIC(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '_') out += c;
    return out;
}

void SUBTBADDCATALOGENTRY(const std::string& action_id, const std::string& category, const std::string& label,
                          const std::string& icon_file, const std::string& icon_name, bool special) {
    // A full catalog drops further entries without a message. Since plug-in actions are added
    // last, they are the first to be lost.
    if (G_ITBCATALOGCOUNT >= TOOLBAR_CATALOG_CAPACITY) return;
    TTOOLBARCATALOGENTRY& e = G_ATBCATALOG[G_ITBCATALOGCOUNT++];
    e.ACTIONID = action_id;
    e.CATEGORY = category;
    e.LABEL = label;
    e.ICONFILE = icon_file;
    e.ICONNAME = icon_name;
    e.SPECIAL = special;
}

// Labels and category names are translated at this moment, so a change of language shows up in the
// catalog after the next call. The order is built-in actions, external tools, plug-in actions;
// lookups return the first match, so an earlier entry wins over a later one with the same id.
void SUBTBBUILDACTIONCATALOG() {
    G_ITBCATALOGCOUNT = 0;
    std::string cats[ACTIONCAT_COUNT];
    for (int i = 0; i < ACTIONCAT_COUNT; ++i) cats[i] = FNACTIONCATEGORYTEXT((EACTIONCATEGORY)i);
    for (const auto& a : kFixed) {
        std::string label = FNLANGSTR(a.key, a.english);
        if (a.strip) label = FNTBSTRIPMNEMONIC(label);
        SUBTBADDCATALOGENTRY(a.id, cats[a.cat], label, a.file, a.icon, a.cat == ACTIONCAT_SPECIAL);
    }
    for (intptr_t i = 0, n = FNEXTTOOLSGETCOUNT(); i < n; ++i) {
        TEXTERNALTOOL tool;
        if (!FNEXTTOOLSGETBYINDEX(i, tool)) continue;
        std::string name = FNTRIMWHITE(tool.NAME);
        // The name is the tool's key, as in "EXT:Formatter", so a tool without one could not be
        // found again at a click.
        if (name.empty()) continue;
        SUBTBADDCATALOGENTRY("EXT:" + name, cats[ACTIONCAT_TOOLS], name, "", "utilities-terminal", false);
    }
    for (intptr_t i = 0, n = FNPLUGINSGETMENUACTIONCOUNT(); i < n; ++i) {
        std::string key, plugin, label;
        // The lookup also sees entries added earlier in this same loop, so a key reported twice is
        // entered once.
        if (!FNPLUGINSGETMENUACTIONINFO(i, key, plugin, label) || FNTBFINDCATALOGINDEX(key) >= 0) continue;
        SUBTBADDCATALOGENTRY(key, cats[ACTIONCAT_PLUGINS], plugin + ": " + FNTBSTRIPMNEMONIC(label), "",
                             "application-x-addon", false);
    }
}

// Returns an index into G_ATBCATALOG, or -1 if there is no such action. The index holds only until
// the next rebuild of the catalog, so keep the id, not the index.
intptr_t FNTBFINDCATALOGINDEX(const std::string& action_id) {
    std::string want = FNASCIILOWER(FNTRIMWHITE(action_id));
    for (intptr_t i = 0; i < G_ITBCATALOGCOUNT; ++i)
        if (FNASCIILOWER(FNTRIMWHITE(G_ATBCATALOG[i].ACTIONID)) == want) return i;
    return -1;
}

// Icon file and tooltip are cleared because empty means "take the catalog's" in action_button;
// text left from an earlier item would override it. At most capacity items are written, and count
// tells how many.
void SUBTBPOPULATEDEFAULTITEMS(TTOOLBARITEMCONFIG* items, intptr_t capacity, intptr_t& count) {
    count = 0;
    for (const char* id : kDefaultItems) {
        if (count >= capacity) break;
        items[count].ACTIONID = id;
        items[count].ICONFILE.clear();
        items[count].TOOLTIP.clear();
        ++count;
    }
}

// Returns the command id, or 0 for anything that is not a usable command. "cmd:101" gives 101, and
// "CMD:12x" gives 12 because the conversion stops at the first character that is not a digit.
// "CMD:-5" passes the digit test but is turned into 0 at the end.
intptr_t FNTBCOMMANDIDOFACTION(const std::string& action_id) {
    std::string key = FNTRIMWHITE(action_id);
    if (key.size() < 4 || FNASCIILOWER(key.substr(0, 4)) != "cmd:") return 0;
    const char* digits = key.c_str() + 4;
    // Only a number at the very start counts: "CMD: 5" and "CMD:x5" name nothing.
    if (!(*digits >= '0' && *digits <= '9') && !(*digits == '-' && digits[1] >= '0' && digits[1] <= '9')) return 0;
    long long n = strtoll(digits, nullptr, 10);
    // The id later travels as a gint, hence the upper limit: 2147483648 gives 0. A number too long
    // for long long is held at the type's limit by strtoll and is rejected here too.
    return n > 0 && n <= INT32_MAX ? (intptr_t)n : 0;
}

void SUBTBCLEARPOPUPMENUCHILDREN(GtkWidget* menu) {
    if (!menu) return;
    // GTK returns a new list, so destroying the children does not disturb the walk. Freeing the
    // list releases its nodes alone; the widgets are already gone.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* k = kids; k; k = k->next) gtk_widget_destroy(GTK_WIDGET(k->data));
    g_list_free(kids);
}

// The flags are added to tell presets apart: name "Debug" with flags "-g" gives "Debug (-g)". A
// name that already holds both parentheses, such as "Debug (slow)", is taken as complete, and
// empty flags leave the name alone.
std::string FNFORMATBUILDPRESETITEM(const TBUILDPRESET& preset) {
    std::string name = FNTRIMWHITE(preset.NAME), flags = FNTRIMWHITE(preset.FLAGS);
    bool has_parens = name.find('(') != std::string::npos && name.find(')') != std::string::npos;
    if (!flags.empty() && !has_parens) return name + " (" + flags + ")";
    return name;
}

// The button is returned without a parent, and the label and menu inside it are handed out because
// later updates work on those two. Either output pointer may be null.
GtkWidget* FNCREATETOOLBARCOMBOBUTTON(GtkWidget** label_out, GtkWidget** menu_out) {
    GtkWidget* button = gtk_menu_button_new();
    gtk_menu_button_set_direction(GTK_MENU_BUTTON(button), GTK_ARROW_DOWN);
    gtk_widget_set_name(button, "fb_tb_combo_btn");
    // The button comes with an arrow of its own; our box with label and arrow replaces it.
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(button))) gtk_container_remove(GTK_CONTAINER(button), old);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    GtkWidget* arrow = FNCREATESYMBOLICICONIMAGE("pan-down-symbolic", 12);
    gtk_box_pack_end(GTK_BOX(box), arrow, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), box);
    GtkWidget* menu = gtk_menu_new();
    // From here on the menu is attached to the button and goes away with it, so pointers handed
    // out through menu_out must be dropped when the button is destroyed.
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), menu);
    if (label_out) *label_out = label;
    if (menu_out) *menu_out = menu;
    return button;
}

// Gives null when the menu has fewer items. Position equals preset index because fill_radio_menu
// appends its items in index order and adds no separators.
static GtkWidget* nth_menu_item(GtkWidget* menu, intptr_t index) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* item = static_cast<GtkWidget*>(g_list_nth_data(kids, (guint)index));
    g_list_free(kids);
    return item;
}

// Radio items, one group, the active one set while the caller's guard flag is up.
static void fill_radio_menu(GtkWidget* menu, const std::vector<std::string>& labels, intptr_t active, GCallback cb) {
    GSList* group = nullptr;
    for (size_t i = 0; i < labels.size(); ++i) {
        GtkWidget* item = gtk_radio_menu_item_new_with_label(group, labels[i].c_str());
        // The group's list gets a new head with each item, so it has to be read again before the
        // next item is made.
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
        // GTK makes the first item of a group active by itself. With active at 2, this line
        // switches item 0 off, and item 0 already has its handler connected; that is one of the
        // signals the guard flag holds back.
        if ((intptr_t)i == active) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        g_signal_connect(item, "toggled", cb, GINT_TO_POINTER((gint)i));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
}

// Makes the drop-down anew from the presets in G_TIDE. The toolbar may lack this drop-down, since
// the user chooses its items; then only the menu bar's preset list is refreshed.
void SUBREBUILDTOOLBARBUILDFLAGSCOMBO() {
    if (G_TIDE.TBPRESETBUTTON && G_TIDE.TBPRESETLABEL && G_TIDE.TBPRESETMENU) {
        G_BISUPDATINGBUILDCOMBO = true;
        SUBTBCLEARPOPUPMENUCHILDREN(G_TIDE.TBPRESETMENU);
        // An index that no longer fits, for instance after presets were removed, falls back to the
        // first one. With no presets at all it is 0 as well, which is why the label below checks
        // for an empty list before indexing.
        if (G_TIDE.ACTIVEBUILDPRESET < 0 || G_TIDE.ACTIVEBUILDPRESET >= G_TIDE.BUILDPRESETCOUNT)
            G_TIDE.ACTIVEBUILDPRESET = 0;
        std::vector<std::string> labels;
        for (intptr_t i = 0; i < G_TIDE.BUILDPRESETCOUNT && i < BUILD_PRESET_CAPACITY; ++i)
            labels.push_back(FNFORMATBUILDPRESETITEM(G_TIDE.BUILDPRESETS[i]));
        fill_radio_menu(G_TIDE.TBPRESETMENU, labels, G_TIDE.ACTIVEBUILDPRESET,
                        G_CALLBACK(CBONTOOLBARBUILDPRESETPOPUPTOGGLED));
        gtk_label_set_text(GTK_LABEL(G_TIDE.TBPRESETLABEL),
                           labels.empty() ? "" : labels[(size_t)G_TIDE.ACTIVEBUILDPRESET].c_str());
        G_BISUPDATINGBUILDCOMBO = false;
    }
    SUBREFRESHBUILDPRESETSMENU();
}

// Both bounds are needed: the count is what is in use, the capacity is the size of the array
// behind it.
static bool valid_preset(intptr_t index) {
    return index >= 0 && index < G_TIDE.BUILDPRESETCOUNT && index < BUILD_PRESET_CAPACITY;
}

// One choice by the user sends two signals, one from the item switched off and one from the item
// switched on. The test for an active item lets just the second one through, so the preset is
// stored and saved once.
void CBONTOOLBARBUILDPRESETPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer data) {
    intptr_t index = GPOINTER_TO_INT(data);
    if (G_BISUPDATINGBUILDCOMBO || !item || !gtk_check_menu_item_get_active(item) || !valid_preset(index)) return;
    G_TIDE.ACTIVEBUILDPRESET = index;
    if (G_TIDE.TBPRESETLABEL)
        gtk_label_set_text(GTK_LABEL(G_TIDE.TBPRESETLABEL), FNFORMATBUILDPRESETITEM(G_TIDE.BUILDPRESETS[index]).c_str());
    SUBREFRESHBUILDPRESETSMENU();
    SUBSAVEIDEPREFERENCESTOINI();
}

// Selects a preset from code. Unlike the user's handler above, it neither saves the preferences
// nor refreshes the menu bar, and an invalid index changes nothing.
void SUBSETTOOLBARBUILDPRESETACTIVE(intptr_t index) {
    if (!valid_preset(index)) return;
    G_TIDE.ACTIVEBUILDPRESET = index;
    G_BISUPDATINGBUILDCOMBO = true;
    if (G_TIDE.TBPRESETLABEL)
        gtk_label_set_text(GTK_LABEL(G_TIDE.TBPRESETLABEL), FNFORMATBUILDPRESETITEM(G_TIDE.BUILDPRESETS[index]).c_str());
    // The menu can be missing or shorter than the preset list, so the item is checked before use.
    // Activating it also switches off the one that was active, as they share a group.
    if (G_TIDE.TBPRESETMENU)
        if (GtkWidget* item = nth_menu_item(G_TIDE.TBPRESETMENU, index); item && GTK_IS_CHECK_MENU_ITEM(item))
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    G_BISUPDATINGBUILDCOMBO = false;
}

// The configuration item is exempt from show-all, so it is shown here explicitly.
static void show_with_contents(GtkWidget* item) {
    // Showing all from the item itself would do nothing because of its no-show-all flag. The child
    // does not carry that flag, so the contents are shown from there and then the item alone.
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(item))) gtk_widget_show_all(child);
    gtk_widget_show(item);
}

static bool project_uses_configs() {
    return G_TIDE.PROJLOADED && G_TIDE.PROJUSEBUILDCONFIGS && G_TIDE.PROJCONFIGCOUNT > 0;
}

// Brings the configuration drop-down in line with the loaded project: filled and visible while
// configurations are in use, empty and hidden otherwise. It needs all four widgets, so a toolbar
// without this item returns at once.
void SUBSYNCTOOLBARPROJECTCONFIGS() {
    if (!G_TIDE.TBPROJCONFIGBUTTON || !G_TIDE.TBPROJCONFIGLABEL || !G_TIDE.TBPROJCONFIGMENU || !G_TIDE.TBPROJCONFIGITEM)
        return;
    G_BISUPDATINGPROJCFGCOMBO = true;
    SUBTBCLEARPOPUPMENUCHILDREN(G_TIDE.TBPROJCONFIGMENU);
    if (project_uses_configs()) {
        intptr_t count = std::min<intptr_t>(G_TIDE.PROJCONFIGCOUNT, PROJECT_CONFIG_CAPACITY);
        // project_uses_configs has made sure that there is at least one configuration, so falling
        // back to 0 always gives a valid index for the names below.
        if (G_TIDE.PROJACTIVECONFIG < 0 || G_TIDE.PROJACTIVECONFIG >= count) G_TIDE.PROJACTIVECONFIG = 0;
        std::vector<std::string> names;
        for (intptr_t i = 0; i < count; ++i) names.push_back(G_TIDE.PROJCONFIGS[i].NAME);
        fill_radio_menu(G_TIDE.TBPROJCONFIGMENU, names, G_TIDE.PROJACTIVECONFIG,
                        G_CALLBACK(CBONTOOLBARPROJCONFIGPOPUPTOGGLED));
        gtk_label_set_text(GTK_LABEL(G_TIDE.TBPROJCONFIGLABEL), names[(size_t)G_TIDE.PROJACTIVECONFIG].c_str());
        show_with_contents(G_TIDE.TBPROJCONFIGITEM);
    } else {
        gtk_label_set_text(GTK_LABEL(G_TIDE.TBPROJCONFIGLABEL), "");
        gtk_widget_hide(G_TIDE.TBPROJCONFIGITEM);
    }
    G_BISUPDATINGPROJCFGCOMBO = false;
}

// As with the presets, the item being switched off is ignored. The project is tested again as
// well, since the index means something only while a project with configurations is loaded.
void CBONTOOLBARPROJCONFIGPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer data) {
    intptr_t index = GPOINTER_TO_INT(data);
    if (G_BISUPDATINGPROJCFGCOMBO || !item || !gtk_check_menu_item_get_active(item)) return;
    if (!G_TIDE.PROJLOADED || !G_TIDE.PROJUSEBUILDCONFIGS) return;
    if (index < 0 || index >= G_TIDE.PROJCONFIGCOUNT || index >= PROJECT_CONFIG_CAPACITY) return;
    // A copy, so the log line after the save does not depend on the record still being unchanged.
    const std::string name = G_TIDE.PROJCONFIGS[index].NAME;
    if (G_TIDE.TBPROJCONFIGLABEL) gtk_label_set_text(GTK_LABEL(G_TIDE.TBPROJCONFIGLABEL), name.c_str());
    // The label has been set by now; choosing the configuration that is already active must not
    // mark the project modified or write it again.
    if (index == G_TIDE.PROJACTIVECONFIG) return;
    G_TIDE.PROJACTIVECONFIG = index;
    G_TIDE.PROJMODIFIED = true;
    FNPROJECTSAVE("");
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_CONFIG_CHANGED", "Active build configuration: %1", name));
}

// One handler for all action buttons; the key stored on the button tells what to run. The first
// four characters choose the kind, without regard to case, and a key of unknown kind does nothing.
void CBONCUSTOMTOOLBARITEMCLICKED(GtkToolButton* button, gpointer) {
    if (!button) return;
    const char* data = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "tb_action_key"));
    if (!data) return;
    std::string key = FNTRIMWHITE(data);
    std::string kind = FNASCIILOWER(key.substr(0, 4));
    if (kind == "cmd:") {
        intptr_t n = FNTBCOMMANDIDOFACTION(key);
        if (n > 0) CBONCOMMANDACTION(GTK_WIDGET(button), GINT_TO_POINTER((gint)n));
    } else if (kind == "ext:") {
        // The tool is searched by name at each click because its index can shift when the list of
        // tools is edited. The first tool with that name runs, and a name that is gone runs
        // nothing.
        std::string name = FNASCIILOWER(FNTRIMWHITE(key.substr(4)));
        for (intptr_t i = 0, n = FNEXTTOOLSGETCOUNT(); i < n; ++i) {
            TEXTERNALTOOL tool;
            if (FNEXTTOOLSGETBYINDEX(i, tool) && FNASCIILOWER(FNTRIMWHITE(tool.NAME)) == name) {
                SUBEXTTOOLSRUNBYINDEX(i);
                return;
            }
        }
    } else if (kind == "plg:") {
        FNPLUGINSINVOKEMENUACTIONBYKEY(key);
    }
}

static void CBONTBCOMBOPROXYCHOSEN(GtkMenuItem*, gpointer original) {
    if (GTK_IS_MENU_ITEM(original)) gtk_menu_item_activate(GTK_MENU_ITEM(original));
}

// A drop-down that does not fit is offered in the overflow menu: an item named by its tooltip whose
// submenu mirrors the drop-down's items, each choosing its original.
static gboolean CBONTBCOMBOCREATEPROXY(GtkToolItem* item, gpointer menu_slot) {
    // The slot is the address of the field in G_TIDE, not the menu itself, so the menu read here
    // is the one the field holds at this moment. Returning FALSE below tells GTK that this handler
    // supplied no proxy.
    GtkWidget* menu = *static_cast<GtkWidget**>(menu_slot);
    GtkWidget* button = gtk_bin_get_child(GTK_BIN(item));
    if (!menu || !button) return FALSE;
    gchar* tip = gtk_widget_get_tooltip_text(button);
    GtkWidget* proxy = gtk_menu_item_new_with_label(tip ? tip : "");
    g_free(tip);
    GtkWidget* sub = gtk_menu_new();
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* k = kids; k; k = k->next) {
        if (!GTK_IS_MENU_ITEM(k->data) || GTK_IS_SEPARATOR_MENU_ITEM(k->data)) continue;
        // These are check items drawn as radio items and not a real group, since each one merely
        // passes the choice on to its original, where the group is kept.
        GtkWidget* mirror = gtk_check_menu_item_new_with_label(gtk_menu_item_get_label(GTK_MENU_ITEM(k->data)));
        gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(mirror), TRUE);
        if (GTK_IS_CHECK_MENU_ITEM(k->data))
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mirror),
                                           gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(k->data)));
        // Connected after the state is set: setting a check item active sends "activate" too, and
        // with the handler already in place, building the proxy would choose the original.
        g_signal_connect(mirror, "activate", G_CALLBACK(CBONTBCOMBOPROXYCHOSEN), k->data);
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), mirror);
    }
    g_list_free(kids);
    gtk_widget_show_all(sub);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(proxy), sub);
    gtk_tool_item_set_proxy_menu_item(item, "zv-combo", proxy);
    return TRUE;
}

// One drop-down in a tool item of its own; menu_slot is the record field that holds its menu.
static GtkToolItem* combo_item(GtkWidget*& button, GtkWidget*& label, GtkWidget*& menu, const char* tip_key,
                               const char* tip) {
    // The arguments are references to fields of G_TIDE, so this call fills the record directly.
    button = FNCREATETOOLBARCOMBOBUTTON(&label, &menu);
    std::string text = FNLANGSTR(tip_key, tip);
    gtk_widget_set_tooltip_text(button, text.c_str());
    atk_object_set_name(gtk_widget_get_accessible(button), text.c_str());
    GtkToolItem* item = gtk_tool_item_new();
    gtk_container_add(GTK_CONTAINER(item), button);
    // The address of the menu field stays in use after this function returns, so menu must refer
    // to a lasting field such as one in G_TIDE, never to a local variable.
    g_signal_connect(item, "create-menu-proxy", G_CALLBACK(CBONTBCOMBOCREATEPROXY), &menu);
    return item;
}

// Set by a fill that made a button for an action the catalog did not hold (a plug-in's action before
// the plug-ins are loaded): only then does the fill after the plug-ins change the buttons.
static bool s_fill_missed_an_action = false;

// Makes a button even for an id that the catalog lacks, with a general icon and the id itself as
// label. This keeps a plug-in's place on the bar until its action is known.
static GtkToolItem* action_button(const TTOOLBARITEMCONFIG& cfg, const std::string& id) {
    intptr_t idx = FNTBFINDCATALOGINDEX(id);
    if (idx < 0) s_fill_missed_an_action = true;
    std::string cat_file = idx >= 0 ? G_ATBCATALOG[idx].ICONFILE : "";
    std::string icon_name = idx >= 0 ? G_ATBCATALOG[idx].ICONNAME : "application-x-executable";
    std::string label = idx >= 0 ? G_ATBCATALOG[idx].LABEL : id;
    // The user's icon file and tooltip come first; if they are blank, the catalog's are used.
    std::string file = FNTRIMWHITE(cfg.ICONFILE).empty() ? cat_file : FNTRIMWHITE(cfg.ICONFILE);
    std::string tip = FNTRIMWHITE(cfg.TOOLTIP).empty() ? label : FNTRIMWHITE(cfg.TOOLTIP);

    GtkWidget* icon = FNLOADICONWIDGET(file, icon_name, G_TIDE.ICONSIZE);
    // The label is not drawn (icons only); it names the button to screen readers and in the overflow menu.
    GtkToolItem* button = gtk_tool_button_new(icon, tip.c_str());
    gtk_tool_item_set_tooltip_text(button, tip.c_str());
    if (GtkWidget* inner = gtk_bin_get_child(GTK_BIN(button)))
        atk_object_set_name(gtk_widget_get_accessible(inner), tip.c_str());
    // The slot remembers where the icon came from so that SUBREFRESHTOOLBARICONS can load it again
    // in another size. A button beyond the capacity works all the same but is not reached by that
    // refresh.
    if (G_TIDE.TBBUTTONCOUNT < TOOLBAR_BUTTON_CAPACITY) {
        TTOOLBARBUTTONSLOT& slot = G_TIDE.TBBUTTONS[G_TIDE.TBBUTTONCOUNT++];
        slot.BUTTON = GTK_WIDGET(button);
        slot.ICONFILE = file;
        slot.ICONNAME = icon_name;
    }
    if (same_id(id, "CMD:105")) G_TIDE.TBSAVEALLBUTTON = GTK_WIDGET(button);
    // The button owns this copy of the id, and g_free releases it when the button goes.
    g_object_set_data_full(G_OBJECT(button), "tb_action_key", g_strdup(id.c_str()), g_free);
    g_signal_connect(button, "clicked", G_CALLBACK(CBONCUSTOMTOOLBARITEMCLICKED), nullptr);
    return button;
}

// A null result means that the entry takes no place on the bar. That goes for a blank id and for a
// second copy of either drop-down, because G_TIDE has one set of fields for each.
static GtkToolItem* item_widget(const TTOOLBARITEMCONFIG& cfg) {
    std::string id = FNTRIMWHITE(cfg.ACTIONID);
    if (id.empty()) return nullptr;
    if (same_id(id, "SEP")) return gtk_separator_tool_item_new();
    if (same_id(id, "WIDGET:PROJ_CONFIG")) {
        if (G_TIDE.TBPROJCONFIGBUTTON) return nullptr;
        GtkToolItem* item = combo_item(G_TIDE.TBPROJCONFIGBUTTON, G_TIDE.TBPROJCONFIGLABEL, G_TIDE.TBPROJCONFIGMENU,
                                       "TB_TIP_PROJECT_CONFIG", "Project Build Configuration");
        // Shown only while a project uses configurations, whatever shows the window.
        gtk_widget_set_no_show_all(GTK_WIDGET(item), TRUE);
        G_TIDE.TBPROJCONFIGITEM = GTK_WIDGET(item);
        return item;
    }
    if (same_id(id, "WIDGET:BUILD_PRESETS")) {
        if (G_TIDE.TBPRESETBUTTON) return nullptr;
        return combo_item(G_TIDE.TBPRESETBUTTON, G_TIDE.TBPRESETLABEL, G_TIDE.TBPRESETMENU, "TB_TIP_COMPILER_FLAGS",
                          "Compiler Target / Flags");
    }
    return action_button(cfg, id);
}

// The order matters: the catalog must be ready before buttons look up their actions, the old
// widgets go before the fields that point to them are cleared, and the drop-downs are filled once
// their widgets exist.
void SUBREBUILDMAINTOOLBAR() {
    if (!G_TIDE.TOOLBAR) return;
    s_fill_missed_an_action = false;
    SUBTBBUILDACTIONCATALOG();
    // A toolbar that was not customized gets the built-in list at each rebuild, so changes to
    // kDefaultItems reach it without further steps.
    if (!G_TIDE.TBCUSTOMIZED)
        SUBTBPOPULATEDEFAULTITEMS(G_TIDE.TBITEMS.data(), TOOLBAR_ITEM_CAPACITY, G_TIDE.TBITEMCOUNT);

    // Plug-ins' own toolbar widgets are spared. The rest is destroyed, and its pointers in G_TIDE
    // are stale until the assignments below.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(G_TIDE.TOOLBAR));
    for (GList* k = kids; k; k = k->next)
        if (!FNPLUGINSISTOOLBARWIDGET(GTK_WIDGET(k->data))) gtk_widget_destroy(GTK_WIDGET(k->data));
    g_list_free(kids);

    G_TIDE.TBBUTTONCOUNT = 0;
    for (auto& slot : G_TIDE.TBBUTTONS) slot = TTOOLBARBUTTONSLOT();
    G_TIDE.TBSAVEALLBUTTON = nullptr;
    // Clearing these is more than tidiness: item_widget takes a set button field as the sign that
    // the drop-down has been placed already, and would leave it out of the new bar.
    G_TIDE.TBPRESETBUTTON = G_TIDE.TBPRESETLABEL = G_TIDE.TBPRESETMENU = nullptr;
    G_TIDE.TBPROJCONFIGITEM = G_TIDE.TBPROJCONFIGBUTTON = G_TIDE.TBPROJCONFIGLABEL = G_TIDE.TBPROJCONFIGMENU = nullptr;

    gtk_toolbar_set_icon_size(GTK_TOOLBAR(G_TIDE.TOOLBAR), toolbar_icon_size(G_TIDE.ICONSIZE));

    // Counted apart from i, since skipped entries take no place: if entry 1 gives no widget, entry
    // 2 goes to position 1. Inserting from 0 upwards also pushes the plug-in widgets that stayed
    // behind the configured items.
    gint p = 0;
    intptr_t count = std::min<intptr_t>(G_TIDE.TBITEMCOUNT, TOOLBAR_ITEM_CAPACITY);
    for (intptr_t i = 0; i < count; ++i) {
        GtkToolItem* item = item_widget(G_TIDE.TBITEMS[i]);
        if (!item) continue;
        gtk_toolbar_insert(GTK_TOOLBAR(G_TIDE.TOOLBAR), item, p++);
        if (GTK_WIDGET(item) == G_TIDE.TBPROJCONFIGITEM)
            show_with_contents(GTK_WIDGET(item));
        else
            gtk_widget_show_all(GTK_WIDGET(item));
    }

    // The drop-downs are still empty here. The first call also hides the configuration item again
    // if no project needs it.
    SUBSYNCTOOLBARPROJECTCONFIGS();
    SUBREBUILDTOOLBARBUILDFLAGSCOMBO();
    SUBUPDATESAVEALLSTATE();
}

// Plug-in buttons sit after the configured ones either way, so a bar whose buttons all found their
// action keeps its widgets; the catalog takes the plug-ins' actions in both cases.
void SUBTBFILLAFTERPLUGINS() {
    // Meant to be called once the plug-ins are loaded. Without a toolbar there is nothing to fill,
    // and the catalog is left as it is.
    if (!G_TIDE.TOOLBAR) return;
    if (s_fill_missed_an_action)
        SUBREBUILDMAINTOOLBAR();
    else
        SUBTBBUILDACTIONCATALOG();
}

static void forget_toolbar(GtkWidget* widget, gpointer) {
    if (G_TIDE.TOOLBAR == widget) G_TIDE.TOOLBAR = nullptr;
}

GtkWidget* FNCREATEMAINTOOLBAR() {
    GtkWidget* tb = gtk_toolbar_new();
    // Stored before the fill, because SUBREBUILDMAINTOOLBAR works on G_TIDE.TOOLBAR and returns at
    // once while it is null.
    G_TIDE.TOOLBAR = tb;
    g_signal_connect(tb, "destroy", G_CALLBACK(forget_toolbar), nullptr);
    gtk_toolbar_set_style(GTK_TOOLBAR(tb), GTK_TOOLBAR_ICONS);
    gtk_toolbar_set_show_arrow(GTK_TOOLBAR(tb), TRUE);
    SUBREBUILDMAINTOOLBAR();
    return tb;
}

// Swaps the icons and keeps the buttons, so actions, tooltips and positions stay as they are.
// Separators and drop-downs have no slot and are not touched.
void SUBREFRESHTOOLBARICONS() {
    if (!G_TIDE.TOOLBAR) return;
    gtk_toolbar_set_icon_size(GTK_TOOLBAR(G_TIDE.TOOLBAR), toolbar_icon_size(G_TIDE.ICONSIZE));
    for (intptr_t i = 0; i < G_TIDE.TBBUTTONCOUNT && i < TOOLBAR_BUTTON_CAPACITY; ++i) {
        const TTOOLBARBUTTONSLOT& slot = G_TIDE.TBBUTTONS[i];
        if (!slot.BUTTON) continue;
        GtkWidget* img = FNLOADICONWIDGET(slot.ICONFILE, slot.ICONNAME, G_TIDE.ICONSIZE);
        // If loading gives no image, the button keeps its old icon instead of losing it.
        if (!img) continue;
        // New widgets start hidden, and the button was shown long before this image existed, so
        // the image has to be shown here.
        gtk_widget_show(img);
        gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(slot.BUTTON), img);
    }
}
