// Auto-save settings: the plug-in's globals and its settings.ini text.
#pragma once
#include <cstdint>
#include <string>

extern bool G_BENABLED;
extern int32_t G_IINTERVALSEC;
extern int32_t G_IIDLEDELAYSEC;
extern bool G_BONLYPROJECTFILES;
extern bool G_BLOGONSAVE;

void SUBAUTOSAVERESETSETTINGS();
// Takes the settings a settings.ini text holds; values out of range leave the defaults.
void SUBAUTOSAVEAPPLYSETTINGSTEXT(const std::string& text);
std::string FNAUTOSAVESETTINGSTEXT();
// <configuration folder>/settings.ini by plain concatenation, or empty.
std::string FNAUTOSAVEGETCONFIGINIPATH();
std::string FNNORMALIZEPATHLOW(const std::string& path);
