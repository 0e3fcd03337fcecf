// Least versions of other modules' functions, until their owners' code lands.
#include "pending/project.h"

#include <glib.h>

#include "editor/gui_editor.h"
#include "project/project_core.h"

std::string FNSANITIZEUTF8STRING(const std::string& text) {
    std::string out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gchar* stop = nullptr;
        if (g_utf8_validate(p, end - p, &stop)) {
            out.append(p, end);
            break;
        }
        out.append(p, stop);
        out += '?';
        p = stop + 1;
    }
    return out;
}

// Only UTF-8 can be written until the editor's encoder lands; other encodings fail honestly.
bool FNSAVETEXTFILEFROMUTF8(const std::string& path, const std::string& text, const std::string& encoding,
                            bool write_bom, ESAVEFAILURE*) {
    std::string enc = FNASCIILOWER(FNTRIMWHITE(encoding));
    if (!enc.empty() && enc != "utf-8" && enc != "utf8") return false;
    if (!g_utf8_validate(text.data(), (gssize)text.size(), nullptr)) return false;
    return FNFSWRITEFILEATOMIC(path, (write_bom ? std::string("\xEF\xBB\xBF") : std::string()) + text);
}

TEDITORTAB* FNFINDEDITORTABBYSERIAL(uint64_t) { return nullptr; }

void SUBEDITORADDBUILDDIAGNOSTICMARKER(const std::string&, TEDITORTAB*, intptr_t, intptr_t) {}
void SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(GtkWidget*, intptr_t, intptr_t, const std::string&) {}
void SUBEDITORSCROLLTOLINECOL(GtkWidget*, intptr_t, intptr_t, bool) {}



// Until the editor exposes its page-to-tab mapping, no page is known to hold a tab.
TEDITORTAB* FNGETEDITORTABFORPAGE(GtkWidget*) { return nullptr; }
