#include "shell/ui_icons.h"

void SUBINITICONSSYSTEM() {}
