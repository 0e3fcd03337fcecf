#include "settings/shortcuts_manager.h"

void SUBSHORTCUTSSYSTEMINIT() {}
bool FNSHORTCUTSHANDLEKEYPRESS(GdkEventKey*) { return false; }
