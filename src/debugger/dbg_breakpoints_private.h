// Helpers shared by the breakpoint modules and the debug history.
#pragma once
#include <functional>
#include <string>

// Table index of the entry with that GDB number, -1 when none.
int FNDBGBPINDEXOFNUMBER(int number);
// Rebuilds the Breakpoints list, redraws the editor markers and copies the table into the history.
void SUBDBGPUBLISHBREAKPOINTS();
// A condition rewritten with a given lookup of local names (form 0 asks it for each plain word).
std::string FNDBGTRANSLATEFBCONDWITH(const std::string& condition, int form,
                                     const std::function<std::string(const std::string&)>& local_name);
// A restored breakpoint goes to GDB without its condition; the condition waits for GDB's answer
// to the insert at that location and then for the first stop.
void SUBDBGEXPECTRESTOREDBPCONDITION(const std::string& location, const std::string& condition);
void SUBDBGFORGETRESTOREDBPCONDITIONS();
// A waiting condition is tried once per set of local names; this forgets the tries of a number
// (0: all), noting one with the last stop's names when the condition goes to GDB now.
void SUBDBGFORGETCONDITIONTRIES(int number, bool tried_now);
// Sends a condition already in GDB's form as the given form (token 9908 and the number).
void SUBDBGSENDBPCONDITIONTEXT(int index, int form, const std::string& gdb_text);
// The condition of a breakpoint goes to GDB named with the symbols in scope at its location.
void SUBDBGQUEUEBPCONDITIONINSCOPE(int number, const std::string& location);
