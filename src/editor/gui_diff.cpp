#include "editor/gui_diff.h"

#include "shell/zunvar.h"

void SUBDIFFCLEANUPRESOURCES() { G_TIDE.DIFFVIEWACTIVE = false; }
