// Parameter tips and the symbol type tip.
#include "codeintel/fb_intellisense.h"

void SUBINTELLISENSESHOWSYMBOLTYPETIP() {}
void SUBINTELLISENSETRIGGERCALLTIP() {}
