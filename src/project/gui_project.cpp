#include "project/gui_project.h"

#include "project/project_core.h"

void SUBREFRESHPROJECTTREE() {}
void SUBOPENPROJECTBYPATH(const std::string&) {}
bool FNCLOSECURRENTPROJECTWITHPROMPT() { return true; }
