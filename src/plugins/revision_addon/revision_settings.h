// Git plug-in settings: defaults and the settings.ini text.
#pragma once
#include <string>

void SUBGITRESETSETTINGS();
// Takes what a settings.ini text holds; an empty GitPath keeps the current one.
void SUBGITAPPLYSETTINGSTEXT(const std::string& text);
std::string FNGITSETTINGSTEXT();
