// Least forms of the breakpoint Parts' functions that the debug history calls, until they land.
#include <string>

#include "debugger/dbg_core.h"

// The condition goes to GDB as the user typed it.
std::string FNDBGTRANSLATEFBCONDCANDIDATE(const std::string& condition, int) { return condition; }

// GDB's breakpoint records are not read into the table yet.
bool FNDBGBREAKPOINTSTRACKED() { return false; }
