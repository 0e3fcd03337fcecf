// Least versions of neighbouring modules' functions that the editor calls; each owner replaces them.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

#include "codeintel/fb_intellisense.h"
#include "plugins/host/plugin_manager.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"



// Code intelligence: no symbol index and no popups exist yet.
void SUBINTELLISENSEDISMISSPOPUPS(GtkWidget*) {}









