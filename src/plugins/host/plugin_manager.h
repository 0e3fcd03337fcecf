// Finding, loading and running plug-ins.
#pragma once

void SUBPLUGINSSYSTEMINIT();
void SUBPLUGINSSYSTEMSHUTDOWN();

#include <string>
// 1 when a plug-in menu callback bound to the binding text ran, else 0.
int FNPLUGINSHANDLESHORTCUT(const std::string& binding);
