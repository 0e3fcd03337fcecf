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
#include <cstdint>
#include <string>
// Index of the first tool bound to the binding text, -1 for none.
intptr_t FNEXTTOOLSFINDBYSHORTCUT(const std::string& binding);
void SUBEXTTOOLSRUNBYINDEX(intptr_t index);
