// Stand-ins until the owning modules provide these.
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"



// No tools are loaded yet.
intptr_t FNEXTTOOLSFINDBYSHORTCUT(const std::string&) { return -1; }
void SUBEXTTOOLSRUNBYINDEX(intptr_t) {}

