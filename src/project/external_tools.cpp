#include "project/external_tools.h"

void SUBEXTTOOLSLOADFROMINI() {}
void SUBEXTTOOLSSTOPRUNNING() {}
