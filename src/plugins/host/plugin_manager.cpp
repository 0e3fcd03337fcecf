#include "plugins/host/plugin_manager.h"

void SUBPLUGINSSYSTEMINIT() {}
void SUBPLUGINSSYSTEMSHUTDOWN() {}
