/*
 * Holds the Git plug-in's settings in shared globals: one function puts the defaults back, one
 * overlays the keys found in an INI text, and one writes the globals out again as such a text.
 */
#include "plugins/revision_addon/revision_settings.h"

#include "plugins/common/plugin_common.h"
#include "plugins/revision_addon/git_plugin.h"

void SUBGITRESETSETTINGS() {
    G_SCFGGITPATH = "git";
    G_SCFGUSERNAME.clear();
    G_SCFGUSEREMAIL.clear();
    G_BCFGAUTOREFRESH = true;
    G_SCFGTEMPDIR.clear();
}

void SUBGITAPPLYSETTINGSTEXT(const std::string& text) {
    // A key missing from the text leaves its global as it was, so a reset beforehand decides what
    // it holds.
    for (const auto& [key, value] : FNPLGPARSESETTINGS(text)) {
        if (key == "gitpath") {
            if (!value.empty()) G_SCFGGITPATH = value;
        } else if (key == "username") {
            G_SCFGUSERNAME = value;
        } else if (key == "useremail") {
            G_SCFGUSEREMAIL = value;
        } else if (key == "autorefresh") {
            G_BCFGAUTOREFRESH = FNPLGBOOLOFFFORM(value);
        } else if (key == "tempdir") {
            G_SCFGTEMPDIR = value;
        }
    }
}

std::string FNGITSETTINGSTEXT() {
    return "[Settings]\nGitPath=" + G_SCFGGITPATH + "\nUserName=" + G_SCFGUSERNAME + "\nUserEmail=" + G_SCFGUSEREMAIL +
           "\nAutoRefresh=" + (G_BCFGAUTOREFRESH ? "1" : "0") + "\nTempDir=" + G_SCFGTEMPDIR + "\n";
}
