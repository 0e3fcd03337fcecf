// The side-by-side diff view.
#pragma once

void SUBDIFFCLEANUPRESOURCES();

void SUBDIFFOPENDIALOGORACTIVEPAIR();
void SUBDIFFREFRESHTHEME();
