// Stand-ins for functions of other modules until their owners' code lands.
#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "shell/gui_menu.h"
#include "shell/zunvar.h"

void SUBDIFFREFRESHTHEME() {}






