// Stand-ins until the owning modules provide these.
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"




