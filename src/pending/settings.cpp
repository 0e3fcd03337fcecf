// Stand-ins for functions of other modules until their owners' code lands.
#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "shell/gui_menu.h"
#include "shell/zunvar.h"

void SUBDIFFREFRESHTHEME() {}


static bool add_global_dir(std::vector<std::string>& list, intptr_t& count, const std::string& dir) {
    std::string d = FNNORMALIZESLASHES(FNINITRIM(dir));
    while (d.size() > 1 && d.back() == '/' && !(d.size() == 3 && d[1] == ':')) d.pop_back();
    if (d.empty()) return false;
    for (const auto& e : list)
        if (FNINIEQUALNOCASE(e, d)) return false;
    list.push_back(d);
    count = (intptr_t)list.size();
    return true;
}




