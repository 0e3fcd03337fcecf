// Main-window callbacks, the command dispatcher and the Log page.
#pragma once
#include <string>

// Appends one line to the Log page (GUI thread only).
void SUBLOGOUTPUT(const std::string& line);
