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





void SUBDBGTOGGLEBREAKPOINTINACTIVETAB() {}

// ---- Projects, build and tools ----









// ---- Debugger: no GDB runs, so only the Debug page's echo is real ----






// ---- Code intelligence and help: no symbols, no help files ----



// ---- Settings, shortcuts and toolbar ----







