// External tools and tools.ini.
#pragma once

void SUBEXTTOOLSLOADFROMINI();
void SUBEXTTOOLSSTOPRUNNING();
void SUBREFRESHTOOLSMENU();
