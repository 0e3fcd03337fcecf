// Least versions of neighbouring functions until their modules provide them.
#include <string>


#include "editor/gui_diff.h"

// ---- Diff view entry points the plug-in host calls ----

void SUBDIFFOPENFILES(const std::string&, const std::string&) {}
void SUBDIFFOPENFILEWITHTAB(const std::string&, TEDITORTAB*) {}
