// The GDB process, its pipes, the program's terminal and the children they leave: what session
// control needs beyond dbg_core.h.
#pragma once

// Clears the terminal of an earlier run for the next one; false when there is none still ours.
bool FNDBGREUSEINFERIORTERMINAL();
