// The GDB process, its pipes, the program's terminal and the children they leave: what session
// control needs beyond dbg_core.h.
#pragma once

// Opens the program's terminal and points GDB at its tty, then calls then (also when no terminal
// could be had). The wait for the tty runs from a timeout, never blocking the main loop.
void SUBDBGSTARTINFERIORTERMINAL(void (*then)());
// True while a terminal started for the session has not handed over its tty yet.
bool FNDBGTERMINALPENDING();
// Clears the terminal of an earlier run for the next one; false when there is none still ours.
bool FNDBGREUSEINFERIORTERMINAL();
// At shut-down: waits, bounded, for every child still ending and reaps it.
void SUBDBGFINISHCHILDREN();
