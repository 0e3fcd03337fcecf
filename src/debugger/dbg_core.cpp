#include "debugger/dbg_core.h"

#include <glib.h>

TDBGSTATE G_TDBG;

void SUBINITDEBUGGERUI() {}
void SUBDBGSHUTDOWN() {}

std::string FNDBGOSTOUTF8STRING(const std::string& text) {
    if (g_utf8_validate(text.data(), (gssize)text.size(), nullptr)) return text;
    gsize written = 0;
    gchar* conv = g_locale_to_utf8(text.data(), (gssize)text.size(), nullptr, &written, nullptr);
    if (!conv) return text;
    std::string out(conv, written);
    g_free(conv);
    return out;
}

std::string FNDBGUTF8TOOSPATH(const std::string& path) { return path; }
