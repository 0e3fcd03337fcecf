// The GTK side of the Windows layer's hooks: posts become idle callbacks, rows go to the Build Output,
// lines to the Log page and the debugger.
#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "platform/windows/win32_layer.h"
#include "platform/windows/win_glue.h"
#include "project/callbacks.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"

static gboolean FNIDLERUNPOSTED(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    delete fn;
    return G_SOURCE_REMOVE;
}

void SUBWININSTALLGTKHOOKS() {
    TWINHOOKS h;
    h.POST = [](std::function<void()> fn) { g_idle_add(FNIDLERUNPOSTED, new std::function<void()>(std::move(fn))); };
    h.BUILDLINE = [](const std::string& text, int kind) {
        SUBBUILDOUTPUT(text, false, kind == 1 ? BUILDKIND_ERROR : BUILDKIND_CLASSIFY);
    };
    h.LOG = [](const std::string& line) { SUBLOGOUTPUT(line); };
    h.PUMP = [] {
        while (gtk_events_pending()) gtk_main_iteration();
    };
    h.LANGTEXT = [](const char* key, const char* english) { return FNLANGSTR(key, english); };
    h.GDBLINE = [](const std::string& line) { SUBDBGPROCESSINCOMINGLINE(line); };
    SUBWINSETHOOKS(h);
}
