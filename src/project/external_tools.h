// External tools and tools.ini.
#pragma once

void SUBEXTTOOLSLOADFROMINI();
void SUBEXTTOOLSSTOPRUNNING();

#include <cstdint>
#include <string>
// Index of the first tool bound to the binding text, -1 for none.
intptr_t FNEXTTOOLSFINDBYSHORTCUT(const std::string& binding);
void SUBEXTTOOLSRUNBYINDEX(intptr_t index);
