#include "shell/callbacks.h"

#include <cstdio>
#include <cstdlib>

#include "shell/zunvar.h"

// Lines before the Log page exists or after the window is gone are dropped.
void SUBLOGOUTPUT(const std::string& line) {
    if (!G_TIDE.BOTTOMNOTEBOOK || !G_TIDE.MAINWINDOW) return;
    const char* mirror = getenv("ZUNVAR_LOG_MIRROR");
    if (mirror && *mirror) {
        if (FILE* f = fopen(mirror, "a")) {
            fprintf(f, "%s\n", line.c_str());
            fclose(f);
        }
    }
}
