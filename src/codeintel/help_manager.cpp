#include "codeintel/help_manager.h"

void SUBHELPSYSTEMINIT() {}
void SUBHELPSHUTDOWN() {}
