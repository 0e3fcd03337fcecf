// Least forms of the breakpoint Parts' functions that the debug history calls, until they land.
#include <string>

#include "debugger/dbg_core.h"

// The condition goes to GDB as the user typed it.
std::string FNDBGTRANSLATEFBCONDCANDIDATE(const std::string& condition, int) { return condition; }

// GDB's breakpoint records are not read into the table yet.
bool FNDBGBREAKPOINTSTRACKED() { return false; }

// ---- The pages' own subsystems: their controls are built; what they do comes with them ----

#include <gtk/gtk.h>

#include "debugger/gui_debug.h"
#include "editor/gui_editor.h"

// Breakpoints are not set from the editor yet.
void SUBDBGTOGGLEBREAKPOINTINACTIVETAB() {}

// The breakpoints list shows nothing yet.
void SUBDBGSETUPBREAKPOINTSTREEVIEW(GtkWidget*) {}
void CBDBGONADDWATCHPOINTCLICKED(GtkWidget*, gpointer) {}
void CBDBGONCTXADDWATCHPOINT(GtkMenuItem*, gpointer) {}

// The memory view's watch items hand their watchpoint over here; the watchpoint code's own
// definition takes the place of this one when it is linked in.
__attribute__((weak)) void SUBDBGADDWATCHPOINT(const std::string&, int, bool) {}
