/*
 * Opens a project from a path: it refuses while another project is loaded, checks the file, loads
 * it into G_TIDE, then opens its tabs. Each failure is logged and ends the call before any tab is
 * touched.
 */
#include "project/gui_project.h"

#include <vector>

#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

void SUBREFRESHPROJECTTREE() {}

// Loads the project into the model; the tree, session tabs and the index follow with their modules.
void SUBOPENPROJECTBYPATH(const std::string& path) {
    if (G_TIDE.PROJLOADED) {
        SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_CLOSE_FIRST", "Please close the current project first (Project -> Close Project)."));
        return;
    }
    if (!FNFSFILEEXISTS(path)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_FILE_NOT_FOUND", "Project file not found on disk: %1", path));
        // A path that no longer exists also leaves the recent list; a file that exists but fails
        // to load stays there.
        SUBREMOVERECENTPROJECT(path);
        return;
    }
    if (!FNPROJECTLOAD(path)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_LOAD_ERR", "Error loading project: %1", path));
        return;
    }
    SUBADDRECENTPROJECT(G_TIDE.PROJFILE);
    SUBREFRESHPROJECTTREE();
    // The session's tabs (the path before the first "|"), else the main module.
    std::vector<std::string> paths;
    // "src/a.bas|10|3" yields "src/a.bas"; without a "|" find returns npos and substr keeps the
    // whole entry.
    for (const std::string& entry : G_TIDE.PROJSESSIONTABS) paths.push_back(entry.substr(0, entry.find('|')));
    if (paths.empty() && !G_TIDE.PROJMAINFILE.empty()) paths.push_back(G_TIDE.PROJMAINFILE);
    // Begin and end must stay paired around the loop, which has no early exit.
    SUBBEGINBATCHTABOPEN();
    for (const std::string& p : paths)
        if (!FNTRIMBLANKS(p).empty()) SUBOPENFILEBYPATH(FNRESOLVEPROJECTPATH(p));
    SUBENDBATCHTABOPEN();
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_LOADED", "Project loaded: %1", G_TIDE.PROJFILE));
}

bool FNCLOSECURRENTPROJECTWITHPROMPT() { return true; }
