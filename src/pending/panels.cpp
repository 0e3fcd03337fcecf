// Least honest stand-ins for neighbours the panels and the toolbar call, until their owners land.
#include <gtk/gtk.h>

#include "codeintel/fb_intellisense.h"
#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "project/gui_project.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/zunvar.h"










