// Least versions of other modules' functions, until their owners' code lands.
#include "pending/project.h"

#include <glib.h>

#include "editor/gui_editor.h"
#include "project/project_core.h"







// Until the editor exposes its page-to-tab mapping, no page is known to hold a tab.
