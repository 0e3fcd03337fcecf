// The side-by-side diff view.
#pragma once

void SUBDIFFCLEANUPRESOURCES();

void SUBDIFFOPENDIALOGORACTIVEPAIR();
void SUBDIFFREFRESHTHEME();
// Opens the diff view on two files, or on a file and an editor tab's text.
#include <string>
struct TEDITORTAB;
void SUBDIFFOPENFILES(const std::string& left, const std::string& right);
void SUBDIFFOPENFILEWITHTAB(const std::string& path, TEDITORTAB* tab);
