#include "codeintel/fb_intellisense.h"

void SUBINTELLISENSEINIT() {}
void SUBINTELLISENSESHUTDOWN() {}
