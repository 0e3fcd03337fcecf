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
void SUBSMARTEDITFORMATINDENTATION() {}
void SUBEDITORCONVERTSELECTIONCASE(bool) {}
void SUBEDITORTRANSFORMWHITESPACE(intptr_t) {}
void SUBDIALOGCHANGETABENCODING() {}
void SUBDIALOGGOTOLINE() {}
void SUBEDITORAPPLYVIEWCOMMAND(intptr_t) {}
void SUBDBGTOGGLEBREAKPOINTINACTIVETAB() {}
void SUBSEARCHSHOWBAR(bool) {}
void SUBSEARCHFINDNEXT() {}
void SUBSEARCHFINDPREV() {}
void SUBSEARCHHIDEBAR() {}

// ---- Projects, build and tools ----





void SUBQUICKRUNCURRENTFILE() {
    if (!FNGETACTIVEEDITORTAB()) SUBLOGOUTPUT("No active tab for Quick Run.");
}

void SUBDEBUGCURRENTFILEORPROJECT() {}
void SUBDEBUGWITHOUTBUILD() {}

static void refuse_while_project_open() {
    if (G_TIDE.PROJLOADED)
        SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_CLOSE_FIRST",
                               "Please close the current project first (Project -> Close Project)."));
}

void SUBDIALOGNEWPROJECT() { refuse_while_project_open(); }
void SUBDIALOGOPENPROJECT() { refuse_while_project_open(); }
void SUBDIALOGCREATEPROJECTFROMFILES() { refuse_while_project_open(); }
void SUBDIALOGCREATEPROJECTFROMFOLDER() { refuse_while_project_open(); }
void SUBDIALOGPROJECTPROPERTIES() {}

void SUBDIALOGNEWPROJECTFILE(bool) {
    if (!G_TIDE.PROJLOADED) SUBLOGOUTPUT("Please open or create a project first.");
}

void SUBDIALOGADDPROJECTITEMS(bool) {}



// ---- Debugger: no GDB runs, so only the Debug page's echo is real ----






// ---- Code intelligence and help: no symbols, no help files ----


// ---- Plug-in host: no plug-ins loaded ----

void SUBSHOWPLUGINSMANAGERDIALOG() {}


// ---- Settings, shortcuts and toolbar ----

void SUBSHOWPREFERENCESDIALOG() {}






