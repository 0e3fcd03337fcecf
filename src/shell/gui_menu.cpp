/*
 * Builds the main window's menu bar from a static table and rebuilds its changing parts (recent
 * files and projects, compiler flag presets, compiler choice) from the global state record G_TIDE.
 * The table walk stores chosen widgets in G_TIDE, and the refresh functions later look them up
 * there, so they do nothing for a menu that does not exist yet. Plain items send their command
 * number to the command dispatcher, while check and radio items have their own callbacks. Changing
 * a check or radio item from code emits the same signal as a click, so guard flags mark such
 * changes and the callbacks ignore them. Popup menus built elsewhere can be shown through the last
 * function, which also destroys them after use.
 */
#include "shell/gui_menu.h"

#include <utility>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "codeintel/help_manager.h"
#include "editor/gui_editor.h"
#include "project/external_tools.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

// Set while code changes the matching radio or check items: their "toggled" is not the user's.
static bool G_BINVIEWMENUSYNC = false;
// Each radio menu has its own guard, so rebuilding one does not mute the other.
static bool G_BINBUILDPRESETSMENUSYNC = false;
static bool G_BINACTIVECOMPILERMENUSYNC = false;

using THANDLE = GtkWidget* TIDESTATE::*;

// Runs when a stored widget is destroyed; slot is the address of the G_TIDE field that was given
// to keep_handle.
static void forget_handle(GtkWidget* widget, gpointer slot) {
    auto** field = static_cast<GtkWidget**>(slot);
    // Clears the field only while it still names this widget. If a newer widget has been stored
    // there meanwhile, the late "destroy" of the old one must not wipe it.
    if (*field == widget) *field = nullptr;
}

// Stores a handle in the state record and clears it again when the widget goes away.
static void keep_handle(THANDLE field, GtkWidget* widget) {
    // Table rows without a handle carry a null member pointer, which must not be applied to
    // G_TIDE.
    if (!field) return;
    // The address itself goes to the signal handler as user data, which works because G_TIDE is
    // global and outlives this call.
    GtkWidget** slot = &(G_TIDE.*field);
    *slot = widget;
    g_signal_connect(widget, "destroy", G_CALLBACK(forget_handle), slot);
}

// Returns the inner menu, not the item that opens it, so callers can append to the result
// directly. An underscore in the label marks the mnemonic letter.
GtkWidget* FNCREATESUBMENU(GtkWidget* shell, const std::string& label) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    return menu;
}

// The id is cast into the pointer-sized user data, so nothing is allocated or freed for it. The
// same id is given to the shortcuts manager, so it must match the command number that the
// dispatcher handles.
GtkWidget* FNAPPENDMENUITEM(GtkWidget* menu, const std::string& label, intptr_t id) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
    g_signal_connect(item, "activate", G_CALLBACK(CBONCOMMANDACTION), (gpointer)id);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    SUBSHORTCUTSREGISTERMENUITEM(id, item);
    return item;
}

// Connects to "toggled" instead of "activate", so these ids go to CBONVIEWCHECKMENUTOGGLED and not
// straight to the dispatcher. The signal also fires when code sets the check mark, which is why
// that callback tests a guard.
GtkWidget* FNAPPENDCHECKMENUITEM(GtkWidget* menu, const std::string& label, intptr_t id) {
    GtkWidget* item = gtk_check_menu_item_new_with_mnemonic(label.c_str());
    g_signal_connect(item, "toggled", G_CALLBACK(CBONVIEWCHECKMENUTOGGLED), (gpointer)id);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    SUBSHORTCUTSREGISTERMENUITEM(id, item);
    return item;
}

static void append_separator(GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

// Empties a menu but keeps the menu widget, so a handle stored for it stays valid across rebuilds.
// A null menu is ignored.
void SUBCLEARMENUCHILDREN(GtkWidget* menu) {
    if (!menu) return;
    // GTK returns a newly allocated list, so destroying children during the walk does not disturb
    // it. Only the list nodes are freed here, not the widgets.
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
    g_list_free(children);
}

// ---- The bar, as a table ----

enum TMENUROWKIND { ROW_ITEM, ROW_CHECK, ROW_SEPARATOR, ROW_SUBMENU, ROW_END };

// One step in building the bar. The fields that matter depend on KIND: separators and end rows use
// none of the others, and their omitted fields become zero or null. KEY and LABEL go together to
// the language lookup.
struct TMENUROW {
    TMENUROWKIND KIND;
    const char* KEY;
    const char* LABEL;
    intptr_t ID;
    THANDLE HANDLE;  // an item's handle, or a submenu's menu widget
};

// The nesting is written as a flat sequence: ROW_SUBMENU opens a level and ROW_END closes it, so
// each submenu needs its own end row even when it starts empty. For example, the ROW_END right
// after "Recent _Files" closes that submenu, and the separator that follows lands in the File menu
// again. Row order is display order.
static const TMENUROW MENU_ROWS[] = {
    {ROW_SUBMENU, "MENU_FILE", "_File", 0, nullptr},
    {ROW_ITEM, "MENU_FILE_NEW", "_New", 101, nullptr},
    {ROW_ITEM, "MENU_FILE_OPEN", "_Open...", 102, nullptr},
    {ROW_SUBMENU, "MENU_FILE_RECENT", "Recent _Files", 0, &TIDESTATE::MNURECENTFILES},
    {ROW_END},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_FILE_SAVE", "_Save", 103, &TIDESTATE::MNUSAVE},
    {ROW_ITEM, "MENU_FILE_SAVE_AS", "Save _As...", 104, &TIDESTATE::MNUSAVEAS},
    {ROW_ITEM, "MENU_FILE_SAVE_ALL", "Save _All", 105, &TIDESTATE::MNUSAVEALL},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_FILE_CLOSE", "_Close", 106, &TIDESTATE::MNUCLOSE},
    {ROW_ITEM, "MENU_FILE_CLOSE_ALL", "Close _All", 107, &TIDESTATE::MNUCLOSEALL},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_FILE_EXIT", "E_xit", 108, nullptr},
    {ROW_END},

    {ROW_SUBMENU, "MENU_EDIT", "_Edit", 0, nullptr},
    {ROW_ITEM, "MENU_EDIT_UNDO", "_Undo", 201, nullptr},
    {ROW_ITEM, "MENU_EDIT_REDO", "_Redo", 202, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_EDIT_FIND", "_Find...", 207, nullptr},
    {ROW_ITEM, "MENU_EDIT_FIND_NEXT", "Find _Next", 208, nullptr},
    {ROW_ITEM, "MENU_EDIT_FIND_PREV", "Find Pre_vious", 209, nullptr},
    {ROW_ITEM, "MENU_EDIT_REPLACE", "R_eplace...", 210, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_EDIT_COMMENT", "_Comment Block", 211, nullptr},
    {ROW_ITEM, "MENU_EDIT_UNCOMMENT", "_Uncomment Block", 212, nullptr},
    {ROW_ITEM, "MENU_EDIT_FORMAT_INDENT", "Format _Indentation", 213, nullptr},
    {ROW_SUBMENU, "MENU_EDIT_CONVERT_CASE", "Convert _Case", 0, nullptr},
    {ROW_ITEM, "MENU_EDIT_UPPERCASE", "_UPPERCASE", 214, nullptr},
    {ROW_ITEM, "MENU_EDIT_LOWERCASE", "_lowercase", 215, nullptr},
    {ROW_END},
    {ROW_SUBMENU, "MENU_EDIT_WS_TABS_MENU", "_Whitespace & Tabs", 0, nullptr},
    {ROW_ITEM, "MENU_EDIT_TRIM_LEAD_SPACES", "Trim Leading Spaces", 216, nullptr},
    {ROW_ITEM, "MENU_EDIT_TRIM_TRAIL_SPACES", "Trim Trailing Spaces", 217, nullptr},
    {ROW_ITEM, "MENU_EDIT_TRIM_BOTH_SPACES", "Trim Leading & Trailing Spaces", 218, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_EDIT_TRIM_LEAD_TABS", "Trim Leading Tabs", 219, nullptr},
    {ROW_ITEM, "MENU_EDIT_TRIM_TRAIL_TABS", "Trim Trailing Tabs", 220, nullptr},
    {ROW_ITEM, "MENU_EDIT_TRIM_BOTH_TABS", "Trim Leading & Trailing Tabs", 221, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_EDIT_TRIM_LEAD_ALL", "Trim Leading Spaces & Tabs", 222, nullptr},
    {ROW_ITEM, "MENU_EDIT_TRIM_TRAIL_ALL", "Trim Trailing Spaces & Tabs", 223, nullptr},
    {ROW_ITEM, "MENU_EDIT_TRIM_BOTH_ALL", "Trim Leading & Trailing Spaces & Tabs", 224, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_EDIT_SPACES_TO_TABS_LEAD", "Leading Spaces to Tabs", 225, nullptr},
    {ROW_ITEM, "MENU_EDIT_SPACES_TO_TABS_TRAIL", "Trailing Spaces to Tabs", 226, nullptr},
    {ROW_ITEM, "MENU_EDIT_SPACES_TO_TABS_BOTH", "Leading & Trailing Spaces to Tabs", 227, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_EDIT_TABS_TO_SPACES_LEAD", "Leading Tabs to Spaces", 228, nullptr},
    {ROW_ITEM, "MENU_EDIT_TABS_TO_SPACES_TRAIL", "Trailing Tabs to Spaces", 229, nullptr},
    {ROW_ITEM, "MENU_EDIT_TABS_TO_SPACES_BOTH", "Leading & Trailing Tabs to Spaces", 230, nullptr},
    {ROW_END},
    {ROW_ITEM, "MENU_EDIT_ENCODING", "Change E_ncoding...", 231, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_EDIT_GOTO_LINE", "_Go to Line...", 232, nullptr},
    {ROW_ITEM, "MENU_EDIT_GOTO_DEF", "Go to _Definition", 233, nullptr},
    {ROW_ITEM, "MENU_EDIT_NAV_BACK", "Navigate _Back", 234, nullptr},
    {ROW_ITEM, "MENU_EDIT_SHOW_SYM_TYPE", "Show Symbol _Type", 235, nullptr},
    {ROW_END},

    {ROW_SUBMENU, "MENU_VIEW", "_View", 0, nullptr},
    {ROW_SUBMENU, "MENU_VIEW_SPLIT", "_Split Editor", 0, nullptr},
    {ROW_ITEM, "MENU_VIEW_SPLIT_NONE", "_Single Editor View", 401, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_VIEW_SPLIT_CLONE_H", "Split Current File (Left / Right)", 402, &TIDESTATE::MNUSPLITCLONEH},
    {ROW_ITEM, "MENU_VIEW_SPLIT_CLONE_V", "Split Current File (Top / Bottom)", 403, &TIDESTATE::MNUSPLITCLONEV},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_VIEW_SPLIT_FILES_H", "Two Editors (Left / Right)...", 404, &TIDESTATE::MNUSPLITFILESH},
    {ROW_ITEM, "MENU_VIEW_SPLIT_FILES_V", "Two Editors (Top / Bottom)...", 405, &TIDESTATE::MNUSPLITFILESV},
    {ROW_END},
    {ROW_SEPARATOR},
    {ROW_SUBMENU, "MENU_VIEW_ZOOM", "_Zoom", 0, nullptr},
    {ROW_ITEM, "MENU_VIEW_ZOOM_IN", "Zoom _In", 406, nullptr},
    {ROW_ITEM, "MENU_VIEW_ZOOM_OUT", "Zoom _Out", 407, nullptr},
    {ROW_ITEM, "MENU_VIEW_ZOOM_RESET", "_Reset Zoom (100%)", 408, nullptr},
    {ROW_END},
    {ROW_SEPARATOR},
    {ROW_CHECK, "MENU_VIEW_WORD_WRAP", "_Word Wrap", 409, &TIDESTATE::MNUWORDWRAP},
    {ROW_CHECK, "MENU_VIEW_WHITESPACE", "Show _Whitespace & Tabs", 410, &TIDESTATE::MNUSHOWWHITESPACE},
    {ROW_CHECK, "MENU_VIEW_EOL", "Show _End of Line (EOL)", 411, &TIDESTATE::MNUSHOWEOL},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_VIEW_FOLD_ALL", "Fol_d All", 412, &TIDESTATE::MNUFOLDALL},
    {ROW_ITEM, "MENU_VIEW_UNFOLD_ALL", "_Unfold All", 413, &TIDESTATE::MNUUNFOLDALL},
    {ROW_END},

    {ROW_SUBMENU, "MENU_PROJECT", "_Project", 0, nullptr},
    {ROW_ITEM, "MENU_PROJ_NEW", "_New Project...", 451, &TIDESTATE::MNUPROJNEW},
    {ROW_ITEM, "MENU_PROJ_OPEN", "_Open Project...", 452, &TIDESTATE::MNUPROJOPEN},
    {ROW_SUBMENU, "MENU_PROJ_RECENT", "_Recent Projects", 0, &TIDESTATE::MNURECENTPROJECTS},
    {ROW_END},
    {ROW_ITEM, "MENU_PROJ_FROM_FILES", "Create Project from _Files...", 453, &TIDESTATE::MNUPROJFROMFILES},
    {ROW_ITEM, "MENU_PROJ_FROM_FOLDER", "Create Project from F_older...", 454, &TIDESTATE::MNUPROJFROMFOLDER},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_PROJ_NEW_MODULE", "New _Module...", 457, &TIDESTATE::MNUPROJNEWMODULE},
    {ROW_ITEM, "MENU_PROJ_NEW_FILE", "New F_ile...", 458, &TIDESTATE::MNUPROJNEWFILE},
    {ROW_ITEM, "MENU_PROJ_ADD_MODULE", "Add Existing Module(s)...", 459, &TIDESTATE::MNUPROJADDMODULES},
    {ROW_ITEM, "MENU_PROJ_ADD_FILE", "Add Existing File(s)...", 460, &TIDESTATE::MNUPROJADDFILES},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_PROJ_PROPS", "Project _Properties...", 456, &TIDESTATE::MNUPROJPROPERTIES},
    {ROW_ITEM, "MENU_PROJ_CLOSE", "_Close Project", 455, &TIDESTATE::MNUPROJCLOSE},
    {ROW_END},

    {ROW_SUBMENU, "MENU_BUILD", "_Build", 0, nullptr},
    {ROW_ITEM, "MENU_BUILD_PROJ", "_Build Project", 502, nullptr},
    {ROW_ITEM, "MENU_BUILD_REBUILD", "R_ebuild All", 503, nullptr},
    {ROW_ITEM, "MENU_BUILD_RUN_PROJ", "Run _Project", 504, nullptr},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_BUILD_COMPILE", "_Compile Current File", 501, nullptr},
    {ROW_ITEM, "MENU_BUILD_RUN", "_Run Current File", 505, nullptr},
    {ROW_ITEM, "MENU_BUILD_COMPILE_RUN", "Compile & Run Current File", 506, nullptr},
    {ROW_ITEM, "MENU_BUILD_QUICK_RUN", "_Quick Run", 507, nullptr},
    {ROW_SEPARATOR},
    {ROW_SUBMENU, "MENU_BUILD_FLAG_PRESET", "Compiler Flag _Preset", 0, &TIDESTATE::MNUBUILDPRESETS},
    {ROW_END},
    {ROW_SEPARATOR},
    {ROW_ITEM, "MENU_BUILD_DEBUG", "Build & _Debug", 508, nullptr},
    {ROW_ITEM, "MENU_BUILD_DEBUG_NO_BUILD", "_Launch in Debugger", 509, nullptr},
    {ROW_END},

    // Filled by the external tools once the bar stands.
    {ROW_SUBMENU, "MENU_TOOLS", "_Tools", 0, &TIDESTATE::MNUTOOLS},
    {ROW_END},

    {ROW_SUBMENU, "MENU_OPTIONS", "_Options", 0, nullptr},
    {ROW_ITEM, "MENU_OPTIONS_PREFS", "IDE _Preferences...", 601, nullptr},
    {ROW_SEPARATOR},
    {ROW_SUBMENU, "MENU_OPTIONS_ACTIVE_COMPILER", "Active _Compiler", 0, &TIDESTATE::MNUACTIVECOMPILER},
    {ROW_END},
    {ROW_END},

    // Filled by the help system once the bar stands.
    {ROW_SUBMENU, "MENU_HELP", "_Help", 0, &TIDESTATE::MNUHELP},
    {ROW_END},
};

// Walks the table once, then lets the refresh functions fill the parts that depend on state. The
// caller receives the bar and has to place it in a container.
GtkWidget* FNCREATEMAINMENU() {
    GtkWidget* bar = gtk_menu_bar_new();
    // A stack of the menus still open, with the bar at the bottom. It holds {bar} at the start,
    // {bar, File} after the first row and {bar, File, Recent Files} after the fourth; the next end
    // row brings it back to {bar, File}. A surplus end row would remove the bar itself and leave
    // back() with nothing to return.
    std::vector<GtkWidget*> open{bar};
    for (const TMENUROW& row : MENU_ROWS) {
        GtkWidget* menu = open.back();
        switch (row.KIND) {
            case ROW_SUBMENU: {
                GtkWidget* sub = FNCREATESUBMENU(menu, FNLANGSTR(row.KEY, row.LABEL));
                // The handle of a submenu is the inner menu, because the refresh functions clear
                // and refill that widget.
                keep_handle(row.HANDLE, sub);
                open.push_back(sub);
                break;
            }
            case ROW_END: open.pop_back(); break;
            case ROW_SEPARATOR: append_separator(menu); break;
            case ROW_ITEM: keep_handle(row.HANDLE, FNAPPENDMENUITEM(menu, FNLANGSTR(row.KEY, row.LABEL), row.ID)); break;
            case ROW_CHECK:
                keep_handle(row.HANDLE, FNAPPENDCHECKMENUITEM(menu, FNLANGSTR(row.KEY, row.LABEL), row.ID));
                break;
        }
    }
    // The refreshes must follow the loop: the ones in this file find their menus through handles
    // stored by it, and would return without doing anything if called earlier.
    SUBREFRESHTOOLSMENU();
    SUBHELPREFRESHMENU();
    SUBUPDATEPROJECTMENUSTATE();
    SUBREFRESHRECENTMENUS();
    SUBREFRESHBUILDPRESETSMENU();
    SUBREFRESHACTIVECOMPILERMENU();
    // Comes after the loop has registered the command items with the shortcuts manager.
    SUBSHORTCUTSREFRESHALLMENULABELS();
    gtk_widget_show_all(bar);
    return bar;
}

// ---- Recent files and projects ----

static void fill_recent_menu(GtkWidget* menu, const std::string* entries, intptr_t count, intptr_t capacity,
                             GCallback on_entry, const std::string& clear_label, GCallback on_clear) {
    // Shared by both recent lists. The menu is rebuilt from scratch and ends up with either one
    // disabled placeholder or the entries followed by a separator and the clear command.
    std::string placeholder = FNLANGSTR("MENU_RECENT_EMPTY", "(Empty)");
    SUBCLEARMENUCHILDREN(menu);
    // Keeps the loop inside the storage behind entries. With a capacity of 10, a count of 12 shows
    // 10 entries; a zero or negative count takes the placeholder branch.
    if (count > capacity) count = capacity;
    if (count <= 0) {
        GtkWidget* item = gtk_menu_item_new_with_label(placeholder.c_str());
        // The placeholder has no callback, so it is greyed out to show that it cannot be chosen.
        gtk_widget_set_sensitive(item, FALSE);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    } else {
        for (intptr_t i = 0; i < count; ++i) {
            // A plain label: underscores in names and paths stay visible.
            std::string label = FNEXTRACTFILENAME(entries[i]) + "   [" + entries[i] + "]";
            GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
            // Only the position travels with the item, not the path. The menu must therefore be
            // rebuilt whenever the list changes, or an item would open whatever has moved into its
            // position.
            g_signal_connect(item, "activate", on_entry, (gpointer)i);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        append_separator(menu);
        GtkWidget* clear = gtk_menu_item_new_with_label(clear_label.c_str());
        g_signal_connect(clear, "activate", on_clear, nullptr);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), clear);
    }
    // New GTK widgets start hidden, so the fresh items have to be shown after every rebuild.
    gtk_widget_show_all(menu);
}

// Call this after either recent list changes. Each menu is handled on its own, so a missing one
// does not stop the other from being refreshed.
void SUBREFRESHRECENTMENUS() {
    if (G_TIDE.MNURECENTFILES)
        fill_recent_menu(G_TIDE.MNURECENTFILES, G_TIDE.RECENTFILES.data(), G_TIDE.RECENTFILECOUNT,
                         RECENT_FILES_CAPACITY, G_CALLBACK(CBONRECENTFILEMENUACTIVATED),
                         FNLANGSTR("MENU_CLEAR_RECENT_FILES", "Clear Recent Files"),
                         G_CALLBACK(CBONCLEARRECENTFILESCLICKED));
    if (G_TIDE.MNURECENTPROJECTS)
        fill_recent_menu(G_TIDE.MNURECENTPROJECTS, G_TIDE.RECENTPROJECTS.data(), G_TIDE.RECENTPROJECTCOUNT,
                         RECENT_PROJECTS_CAPACITY, G_CALLBACK(CBONRECENTPROJECTMENUACTIVATED),
                         FNLANGSTR("MENU_CLEAR_RECENT_PROJECTS", "Clear Recent Projects"),
                         G_CALLBACK(CBONCLEARRECENTPROJECTSCLICKED));
}

void CBONRECENTFILEMENUACTIVATED(GtkWidget*, gpointer index) {
    intptr_t i = (intptr_t)index;
    // The index was fixed when the menu was built, and the list may have become shorter since
    // then. Both the current count and the array capacity are checked, because the stored count
    // alone is not trusted as an array bound.
    if (i < 0 || i >= G_TIDE.RECENTFILECOUNT || i >= RECENT_FILES_CAPACITY) return;
    // A copy: opening may reorder or shrink the list.
    std::string path = G_TIDE.RECENTFILES[i];
    SUBOPENFILEBYPATH(path);
}

void CBONRECENTPROJECTMENUACTIVATED(GtkWidget*, gpointer index) {
    intptr_t i = (intptr_t)index;
    if (i < 0 || i >= G_TIDE.RECENTPROJECTCOUNT || i >= RECENT_PROJECTS_CAPACITY) return;
    // Copied for the same reason as in the recent file callback.
    std::string path = G_TIDE.RECENTPROJECTS[i];
    SUBOPENPROJECTBYPATH(path);
}

void CBONCLEARRECENTFILESCLICKED(GtkWidget*, gpointer) { SUBCLEARRECENTFILES(); }
void CBONCLEARRECENTPROJECTSCLICKED(GtkWidget*, gpointer) { SUBCLEARRECENTPROJECTS(); }

// ---- Compiler flag presets ----

static std::string preset_label(const TBUILDPRESET& preset) {
    // Adds the flags to the name unless the name already contains both kinds of parenthesis. A
    // preset "Debug" with flags "-g" becomes "Debug (-g)", while one named "Debug (-g)" stays as
    // it is. With blank flags, the trimmed name is used alone.
    std::string name = FNTRIMCHARS(preset.NAME, " \t"), flags = FNTRIMCHARS(preset.FLAGS, " \t");
    bool bracketed = name.find('(') != std::string::npos && name.find(')') != std::string::npos;
    if (!flags.empty() && !bracketed) name += " (" + flags + ")";
    return name;
}

// Limits a stored count to 0..capacity before it is used as a loop bound: with a capacity of 8, -1
// gives 0, 5 stays 5 and 9 gives 8.
static intptr_t clamp_count(intptr_t count, intptr_t capacity) {
    return count < 0 ? 0 : (count > capacity ? capacity : count);
}

// Rebuilds the radio items from the preset list in G_TIDE. It changes only the menu; the active
// preset stored there is left alone.
void SUBREFRESHBUILDPRESETSMENU() {
    GtkWidget* menu = G_TIDE.MNUBUILDPRESETS;
    if (!menu) return;
    // Must be set before the first item is touched. Selecting an item switches off another one in
    // the group whose handler is already connected.
    G_BINBUILDPRESETSMENUSYNC = true;
    SUBCLEARMENUCHILDREN(menu);
    intptr_t count = clamp_count(G_TIDE.BUILDPRESETCOUNT, BUILD_PRESET_CAPACITY);
    // An index outside the list shows the first preset as selected: a stored 5 with 3 presets
    // marks item 0.
    intptr_t selected = G_TIDE.ACTIVEBUILDPRESET >= 0 && G_TIDE.ACTIVEBUILDPRESET < count ? G_TIDE.ACTIVEBUILDPRESET : 0;
    GSList* group = nullptr;
    for (intptr_t i = 0; i < count; ++i) {
        GtkWidget* item = gtk_radio_menu_item_new_with_label(group, preset_label(G_TIDE.BUILDPRESETS[i]).c_str());
        // Adding an item changes the head of GTK's group list, so it is read again after each
        // creation. Passing an outdated head would break the grouping.
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        // GTK makes the first radio item of a new group active, so the right one has to be
        // selected explicitly. This is done before connecting, so the item's own handler does not
        // see it.
        if (i == selected) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        g_signal_connect(item, "toggled", G_CALLBACK(CBONBUILDPRESETMENUACTIVATED), (gpointer)i);
    }
    gtk_widget_show_all(menu);
    G_BINBUILDPRESETSMENUSYNC = false;
}

// Choosing a radio item emits "toggled" twice, once for the item switched off and once for the one
// switched on. Accepting only the active item makes one click count once; the guard argument
// rejects changes made by code.
static bool chosen_by_user(GtkWidget* item, bool guard) {
    return !guard && item && GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
}

void CBONBUILDPRESETMENUACTIVATED(GtkWidget* item, gpointer index) {
    intptr_t i = (intptr_t)index;
    if (!chosen_by_user(item, G_BINBUILDPRESETSMENUSYNC)) return;
    if (i < 0 || i >= G_TIDE.BUILDPRESETCOUNT || i >= BUILD_PRESET_CAPACITY) return;
    // The choice is applied first because the save takes no arguments and can only write what is
    // already in the state.
    SUBSETTOOLBARBUILDPRESETACTIVE(i);
    SUBSAVEIDEPREFERENCESTOINI();
}

// ---- Active compiler ----

static std::string primary_compiler_path() {
    // A blank setting falls back to the bare command name "fbc", so the result is not empty and
    // can serve both as label text and as the active path.
    std::string p = FNTRIMCHARS(G_TIDE.COMPILERPATH1, " \t");
    return p.empty() ? "fbc" : p;
}

// Rebuilds the two compiler entries from the configured paths. Both are always listed, and the
// second is disabled while it has no path.
void SUBREFRESHACTIVECOMPILERMENU() {
    GtkWidget* menu = G_TIDE.MNUACTIVECOMPILER;
    if (!menu) return;
    G_BINACTIVECOMPILERMENUSYNC = true;
    SUBCLEARMENUCHILDREN(menu);
    std::string first = primary_compiler_path(), second = FNTRIMCHARS(G_TIDE.COMPILERPATH2, " \t");
    // The second compiler counts as selected only if it also has a path. With index 1 and a blank
    // second path, the menu marks the first, though the stored index is not changed.
    bool second_selected = G_TIDE.ACTIVECOMPILERIDX == 1 && !second.empty();

    std::string label1 = FNLANGSTR("PREFS_COMP_PRIMARY", "Compiler 1 (Primary)") + " [" + first + "]";
    // A null group starts a new radio group, which the second item joins through item1 below.
    GtkWidget* item1 = gtk_radio_menu_item_new_with_label(nullptr, label1.c_str());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item1);
    if (!second_selected) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item1), TRUE);
    g_signal_connect(item1, "toggled", G_CALLBACK(CBONACTIVECOMPILERMENUACTIVATED), (gpointer)0);

    std::string shown2 = second.empty() ? FNLANGSTR("MENU_COMP_NOT_SET", "Not configured") : second;
    std::string label2 = FNLANGSTR("PREFS_COMP_SECONDARY", "Compiler 2 (Secondary)") + " [" + shown2 + "]";
    GtkWidget* item2 = gtk_radio_menu_item_new_with_label_from_widget(GTK_RADIO_MENU_ITEM(item1), label2.c_str());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item2);
    gtk_widget_set_sensitive(item2, !second.empty());
    // This switches item1 off while its handler is already connected; the guard set above keeps
    // that change from being taken as a click.
    if (second_selected) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item2), TRUE);
    g_signal_connect(item2, "toggled", G_CALLBACK(CBONACTIVECOMPILERMENUACTIVATED), (gpointer)1);

    gtk_widget_show_all(menu);
    G_BINACTIVECOMPILERMENUSYNC = false;
}

// Applies a choice from the compiler menu. The item's position, 0 or 1, is also the value stored
// as the active compiler index.
void CBONACTIVECOMPILERMENUACTIVATED(GtkWidget* item, gpointer index) {
    intptr_t i = (intptr_t)index;
    if (!chosen_by_user(item, G_BINACTIVECOMPILERMENUSYNC) || (i != 0 && i != 1)) return;
    // Remembered before the index is overwritten, so a real switch can be told apart from choosing
    // the current compiler again.
    intptr_t previous = G_TIDE.ACTIVECOMPILERIDX;
    if (i == 1) {
        std::string second = FNTRIMCHARS(G_TIDE.COMPILERPATH2, " \t");
        // Leaves before anything is changed, so the index cannot point at a compiler without a
        // path.
        if (second.empty()) return;
        G_TIDE.ACTIVECOMPILERIDX = 1;
        G_TIDE.COMPILERPATH = second;
    } else {
        G_TIDE.ACTIVECOMPILERIDX = 0;
        // Uses the same fallback as the menu label, so the path in effect matches the one shown.
        G_TIDE.COMPILERPATH = primary_compiler_path();
    }
    // Saved even if the index is unchanged, because COMPILERPATH has just been set again from the
    // configured path and may differ from before.
    SUBSAVEIDEPREFERENCESTOINI();
    if (i == previous) return;
    // Runs after the index and path are set, so code that reads them from G_TIDE sees the new
    // compiler.
    SUBINTELLISENSEONCOMPILERCHANGED();
    // The index counts from 0 but the menu labels count from 1, so index 1 is logged as Compiler
    // 2.
    SUBLOGOUTPUT(FNLANGFMT2("LOG_ACTIVE_COMPILER_CHANGED", "Active compiler switched to Compiler %1 (%2)",
                            std::to_string(i + 1), G_TIDE.COMPILERPATH));
}

// ---- View check items and project items ----

void CBONVIEWCHECKMENUTOGGLED(GtkWidget*, gpointer id) {
    // Applying a view command can make the editor sync the check items, which emits "toggled"
    // again. Without this test the command would be applied a second time from inside the first.
    if (G_BINVIEWMENUSYNC) return;
    G_BINVIEWMENUSYNC = true;
    // Only the command id is passed on, not the new check state.
    SUBEDITORAPPLYVIEWCOMMAND((intptr_t)id);
    G_BINVIEWMENUSYNC = false;
}

// Brings the three check marks in line with the given view settings without triggering the view
// commands.
void SUBMENUSYNCVIEWCHECKS(bool word_wrap, bool whitespace, bool line_ends) {
    // Restored, not cleared: the editor may sync the checks from inside a toggle.
    bool was_syncing = G_BINVIEWMENUSYNC;
    // Called from inside a toggle, this finds the guard already true and puts true back at the
    // end, so the outer callback stays protected until it clears the guard itself. Called from
    // elsewhere, it goes from false to true and back.
    G_BINVIEWMENUSYNC = true;
    const std::pair<GtkWidget*, bool> checks[] = {
        {G_TIDE.MNUWORDWRAP, word_wrap}, {G_TIDE.MNUSHOWWHITESPACE, whitespace}, {G_TIDE.MNUSHOWEOL, line_ends}};
    for (const auto& [item, on] : checks)
        if (item) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), on);
    G_BINVIEWMENUSYNC = was_syncing;
}

// Call this whenever PROJLOADED changes. Items that create or open a project are enabled only
// without a loaded one, and items that act on a project only with one, so the two groups are
// opposites. The recent projects submenu is in neither group and keeps its state.
void SUBUPDATEPROJECTMENUSTATE() {
    bool loaded = G_TIDE.PROJLOADED;
    GtkWidget* without_project[] = {G_TIDE.MNUPROJNEW, G_TIDE.MNUPROJOPEN, G_TIDE.MNUPROJFROMFILES,
                                    G_TIDE.MNUPROJFROMFOLDER};
    GtkWidget* with_project[] = {G_TIDE.MNUPROJNEWMODULE, G_TIDE.MNUPROJNEWFILE,    G_TIDE.MNUPROJADDMODULES,
                                 G_TIDE.MNUPROJADDFILES,  G_TIDE.MNUPROJPROPERTIES, G_TIDE.MNUPROJCLOSE};
    for (GtkWidget* w : without_project)
        if (w) gtk_widget_set_sensitive(w, !loaded);
    for (GtkWidget* w : with_project)
        if (w) gtk_widget_set_sensitive(w, loaded);
}

namespace {
// The reference taken at "deactivate" keeps the menu until then, should its widget go first.
gboolean destroy_menu_idle(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    // Released after the destroy call, since this may be the last reference and the menu must
    // still exist while it is being destroyed.
    g_object_unref(menu);
    // Removes the idle source, so each deactivation leads to one run.
    return G_SOURCE_REMOVE;
}
// An item's "activate" comes after the menu's "deactivate": the menu goes once the loop is idle again.
void on_transient_menu_deactivate(GtkMenuShell* menu, gpointer) { g_idle_add(destroy_menu_idle, g_object_ref(menu)); }
}  // namespace

// Takes charge of a menu that is meant for one use: after it closes it is destroyed, so the caller
// should build a new one each time and not keep the pointer.
void SUBPOPUPTRANSIENTMENU(GtkWidget* menu, const GdkEvent* event, GtkWidget* attach) {
    // Connected before the menu is shown, so that its closing cannot be missed.
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_transient_menu_deactivate), nullptr);
    if (attach) gtk_menu_attach_to_widget(GTK_MENU(menu), attach, nullptr);
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
}
