// The task list plug-in's state shared between its scan and its page.
#pragma once
#include <string>

#include "plugins/tasks_addon/todo_scan.h"

extern std::string G_SMARKERSCSV;
extern bool G_BCASESENSITIVE;
// The parsed markers and the tasks of the last scan.
extern TTODOSCAN G_TTODOSCAN;

void SUBTODOCLEARITEMS();
void SUBTODOREFRESHALL();
// The dialog's answer: takes it, writes settings.ini, refills the filter and rescans.
void SUBTODOAPPLYDIALOGSETTINGS(const std::string& markers, bool case_sensitive);

// The "Tasks (TODO)" page.
void SUBTODOBUILDPAGE();
void SUBTODOREMOVEPAGE();
void SUBTODOFORGETPAGE();
void SUBTODOPOPULATETREESTORE();
void SUBTODOREBUILDFILTERCOMBO();
void SUBSHOWTODOCONFIGDIALOG();
