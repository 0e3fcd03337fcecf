/*
 * Holds the auto-save settings as globals and converts them to and from ini text. At start the
 * plug-in resets them, then applies the file's text on top, so a missing key keeps its default.
 * After a change it writes the whole text back.
 */
#include "plugins/keeper_addon/keeper_settings.h"

#include "plugins/common/plugin_common.h"

bool G_BENABLED = true;
int32_t G_IINTERVALSEC = 30;
int32_t G_IIDLEDELAYSEC = 3;
bool G_BONLYPROJECTFILES = false;
bool G_BLOGONSAVE = false;

void SUBAUTOSAVERESETSETTINGS() {
    G_BENABLED = true;
    G_IINTERVALSEC = 30;
    G_IIDLEDELAYSEC = 3;
    G_BONLYPROJECTFILES = false;
    G_BLOGONSAVE = false;
}

// Keys are compared in lower case while FNAUTOSAVESETTINGSTEXT writes "Enabled", so reading back
// relies on the parser to fold case.
void SUBAUTOSAVEAPPLYSETTINGSTEXT(const std::string& text) {
    for (const auto& [key, value] : FNPLGPARSESETTINGS(text)) {
        if (key == "enabled") {
            G_BENABLED = FNPLGBOOLOFFFORM(value);
        } else if (key == "intervalsec") {
            int64_t n = FNPLGLEADINGINT(value);
            // A number outside 5 to 3600, such as 4, is ignored rather than clamped.
            if (n >= 5 && n <= 3600) G_IINTERVALSEC = (int32_t)n;
        } else if (key == "idledelaysec") {
            int64_t n = FNPLGLEADINGINT(value);
            if (n >= 0 && n <= 60) G_IIDLEDELAYSEC = (int32_t)n;
        } else if (key == "onlyprojectfiles") {
            G_BONLYPROJECTFILES = FNPLGBOOLONFORM(value);
        } else if (key == "logonsave") {
            G_BLOGONSAVE = FNPLGBOOLONFORM(value);
        }
    }
}

std::string FNAUTOSAVESETTINGSTEXT() {
    return std::string("[Settings]\n") + "Enabled=" + (G_BENABLED ? "1" : "0") + "\n" +
           "IntervalSec=" + std::to_string(G_IINTERVALSEC) + "\n" + "IdleDelaySec=" + std::to_string(G_IIDLEDELAYSEC) +
           "\n" + "OnlyProjectFiles=" + (G_BONLYPROJECTFILES ? "1" : "0") + "\n" +
           "LogOnSave=" + (G_BLOGONSAVE ? "1" : "0") + "\n";
}

// An empty result tells callers to skip reading and writing.
std::string FNAUTOSAVEGETCONFIGINIPATH() {
    std::string dir = FNPLGGETCONFIGDIR();
    return dir.empty() ? "" : dir + "/settings.ini";
}

std::string FNNORMALIZEPATHLOW(const std::string& path) { return FNPLGNORMALIZESLASHESLOW(path); }
