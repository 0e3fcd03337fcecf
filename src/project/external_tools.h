// External tools and tools.ini.
#pragma once

void SUBEXTTOOLSLOADFROMINI();
void SUBEXTTOOLSSTOPRUNNING();

void SUBSHOWEXTERNALTOOLSDIALOG();
void SUBREFRESHTOOLSMENU();
#include <cstdint>
#include <string>
struct TEXTERNALTOOL {
    std::string NAME;
    std::string SHORTCUT;
};
intptr_t FNEXTTOOLSGETCOUNT();
bool FNEXTTOOLSGETBYINDEX(intptr_t index, TEXTERNALTOOL& tool);
void SUBEXTTOOLSRUNBYINDEX(intptr_t index);
