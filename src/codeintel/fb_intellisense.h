// Background symbol index, completion, call tips and navigation.
#pragma once

void SUBINTELLISENSEINIT();
void SUBINTELLISENSESHUTDOWN();
