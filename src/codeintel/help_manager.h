// CHM help and its keyword index.
#pragma once

void SUBHELPSYSTEMINIT();
void SUBHELPSHUTDOWN();

void SUBHELPOPENCONTEXT();
void SUBHELPREFRESHMENU();
