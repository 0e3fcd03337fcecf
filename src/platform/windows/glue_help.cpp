// The Windows form of opening a help file: the HTML Help control instead of a viewer program.
#include <gtk/gtk.h>

#include "codeintel/help_manager.h"
#include "platform/windows/win32_layer.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"

void SUBHELPOPENSLOTWITHKEYWORD(intptr_t index, const std::string& keyword) {
    if (index < 0 || index >= G_IHELPFILECOUNT) return;
    std::string file = FNHELPRESOLVEMACROPATH(G_AHELPFILES[index].FILEPATH);
    if (file.empty() || !FNFSFILEEXISTS(file)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_HELP_FILE_NOT_FOUND", "Help file not found: %1", file));
        return;
    }
    SUBHELPHTMLHELPOPEN(FNUTF8TOOSPATH(file), keyword);
}
