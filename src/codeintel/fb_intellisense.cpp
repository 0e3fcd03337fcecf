#include "codeintel/fb_intellisense.h"

#include "editor/fb_lexer.h"

void SUBINTELLISENSEINIT() { SUBFBLEXERLOADKEYWORDS(); }
void SUBINTELLISENSESHUTDOWN() {}
