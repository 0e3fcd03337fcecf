// Least working forms of neighbouring entry points the dispatcher and the menu bar call.
// Each does only what can be done honestly without its subsystem; the owners replace them.
#include <cstring>

#include "codeintel/fb_intellisense.h"
#include "codeintel/help_manager.h"
#include "debugger/dbg_core.h"
#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

// ---- Editor ----





void SUBEDITORUNDO() {}
void SUBEDITORREDO() {}
void SUBEDITORCOMMENTBLOCK(bool) {}
void SUBEDITORCONVERTSELECTIONCASE(bool) {}
void SUBEDITORTRANSFORMWHITESPACE(intptr_t) {}
void SUBDIALOGCHANGETABENCODING() {}
void SUBDIALOGGOTOLINE() {}
void SUBEDITORAPPLYVIEWCOMMAND(intptr_t) {}
void SUBDBGTOGGLEBREAKPOINTINACTIVETAB() {}

// ---- Projects, build and tools ----







static GtkWidget* append_disabled_item(GtkWidget* menu, const std::string& label) {
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    gtk_widget_set_sensitive(item, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}


// ---- Debugger: no GDB runs, so only the Debug page's echo is real ----






// ---- Code intelligence and help: no symbols, no help files ----

void SUBINTELLISENSESHOWSYMBOLTYPETIP() {}
void SUBINTELLISENSETRIGGERCALLTIP() {}

void SUBHELPOPENCONTEXT() {
    SUBLOGOUTPUT("No CHM help files configured. Add help files in Options -> IDE Preferences -> Help.");
}

void SUBHELPREFRESHMENU() {
    GtkWidget* menu = G_TIDE.MNUHELP;
    if (!menu) return;
    SUBCLEARMENUCHILDREN(menu);
    append_disabled_item(menu, FNLANGSTR("MENU_HELP_EMPTY", "(No Help Files)"));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    FNAPPENDMENUITEM(menu, FNLANGSTR("MENU_HELP_ABOUT", "About Zunvar"), 702);
    gtk_widget_show_all(menu);
}


// ---- Settings, shortcuts and toolbar ----







