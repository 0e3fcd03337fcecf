// Least versions of other modules' services that the debugger calls, until their owners land.
#include <string>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"




