// The Windows form of opening a help file: the HTML Help control instead of a viewer program.
#include <gtk/gtk.h>

#include "codeintel/help_manager.h"
#include "platform/windows/win32_layer.h"
#include "project/project_core.h"

void SUBHELPOPENSLOTWITHKEYWORD(intptr_t index, const std::string& keyword) {
    std::string file = FNHELPSLOTFILETOOPEN(index);
    if (!file.empty()) SUBHELPHTMLHELPOPEN(FNUTF8TOOSPATH(file), keyword);
}
