// Finding, loading and running plug-ins.
#pragma once

void SUBPLUGINSSYSTEMINIT();
void SUBPLUGINSSYSTEMSHUTDOWN();
