// The backup plug-in's settings and their settings.ini text.
#pragma once
#include <cstdint>
#include <string>

extern int32_t G_IINTERVALMIN;
extern int32_t G_IMAXFILEVERSIONS;
extern int32_t G_IMAXPROJVERSIONS;
extern int32_t G_IBACKUPLOCATION;
extern std::string G_SCUSTOMBACKUPDIR;
extern bool G_BBACKUPPROJONOPEN;
extern bool G_BLOGBACKUPS;

void SUBAUTOBACKUPRESETSETTINGS();
// Takes what a settings.ini text holds; values outside their range leave the setting as it was.
void SUBAUTOBACKUPAPPLYSETTINGSTEXT(const std::string& text);
std::string FNAUTOBACKUPSETTINGSTEXT();
// Replaces settings.ini whole; false when it cannot be written.
bool FNAUTOBACKUPSAVESETTINGS();
