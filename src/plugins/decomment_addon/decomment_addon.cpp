// Comment stripper plug-in: removes FreeBASIC comments from the selection or the whole document.
#include <cstring>
#include <string>

#include "plugins/common/plugin_common.h"
#include "plugins/decomment_addon/strip_comments.h"

namespace {

constexpr uint32_t kSciGetSelections = 2570;
constexpr uint32_t kSciSelectionIsRectangle = 2372;

// Does nothing before Init has stored a host, after Shutdown has cleared it, or when the host
// leaves LOGMESSAGE null.
void log_key(const char* key, const char* text) {
    if (G_PHOST && G_PHOST->LOGMESSAGE) G_PHOST->LOGMESSAGE(FNPLGLANGSTR(key, text).c_str());
}

// n is the length the same slot gave when called with a null buffer, so the slot is called twice
// for one text. The buffer has one byte more for the terminator: for n = 5 the slot is told 6. The
// resize then cuts the string at the first zero byte, so it holds just what the slot wrote.
std::string fetch(int32_t (*slot)(int32_t, char*, int32_t), int32_t tab, int32_t n) {
    std::string buf((size_t)n + 1, '\0');
    slot(tab, buf.data(), n + 1);
    buf.resize(strlen(buf.c_str()));
    return buf;
}

// The editor replaces a rectangular or multiple selection as one text at the main caret, which would
// move code around: such selections are left alone.
bool selection_is_split(int32_t tab) {
    return G_PHOST->SENDSCINTILLA(tab, kSciSelectionIsRectangle, 0, 0) != 0 ||
           G_PHOST->SENDSCINTILLA(tab, kSciGetSelections, 0, 0) > 1;
}

// A selection takes precedence: when there is one, the document outside it is not touched, and the
// whole text is processed only when nothing is selected. mode goes unchanged to FNSTRIPFBCOMMENTS.
void SUBRUNSTRIPCOMMENTS(int mode) {
    if (!G_PHOST) return;
    int32_t tab = G_PHOST->GETACTIVETABINDEX();
    if (tab < 0) {
        log_key("LOG_NO_ACTIVE_TAB", "[StripComments] No active editor tab.");
        return;
    }
    int32_t n = G_PHOST->GETSELECTEDTEXT(tab, nullptr, 0);
    // Read-only is tested only when there is text to work on. An empty document passes this point
    // and ends below without a message.
    if ((n > 0 || G_PHOST->GETTEXT(tab, nullptr, 0) > 0) && FNPLGTABISREADONLY(tab)) {
        log_key("LOG_READ_ONLY", "[StripComments] The active file is read-only; nothing changed.");
        return;
    }
    if (n > 0) {
        if (selection_is_split(tab)) {
            log_key("LOG_SPLIT_SEL", "[StripComments] Rectangular and multiple selections are left unchanged.");
            return;
        }
        std::string sel = fetch(G_PHOST->GETSELECTEDTEXT, tab, n);
        std::string r = FNSTRIPFBCOMMENTS(sel, mode);
        // The editor is written to only when the result differs, so text that stays the same is
        // not replaced, and the comparison also picks the log message.
        if (r != sel) {
            G_PHOST->REPLACESELECTION(tab, r.c_str());
            log_key("LOG_REMOVED_SEL", "[StripComments] Removed comments in selection.");
        } else {
            log_key("LOG_NONE_SEL", "[StripComments] No comments found in selection.");
        }
        return;
    }
    int32_t m = G_PHOST->GETTEXT(tab, nullptr, 0);
    if (m <= 0) return;
    std::string text = fetch(G_PHOST->GETTEXT, tab, m);
    std::string r = FNSTRIPFBCOMMENTS(text, mode);
    if (r != text) {
        G_PHOST->SETTEXT(tab, r.c_str());
        log_key("LOG_REMOVED_FILE", "[StripComments] Removed comments in active file.");
    } else {
        log_key("LOG_NONE_FILE", "[StripComments] No comments found in active file.");
    }
}

void ZUNVAR_PLUGIN_CALL CBSTRIPCOMMENTSONLY(void*, int32_t) { SUBRUNSTRIPCOMMENTS(0); }
void ZUNVAR_PLUGIN_CALL CBSTRIPCOMMENTSANDBLANKLINES(void*, int32_t) { SUBRUNSTRIPCOMMENTS(1); }

}  // namespace

extern "C" {

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginGetInfo(TPLUGININFO* info) {
    return FNPLGFILLINFO(info, 0, "org.zunvar.tools.strip_comments", "Strip Comments", "1.0.0", "Zunvar Team",
                         "Removes single-line ('), REM, and multi-line (/' ... '/) FreeBASIC comments in the "
                         "selection or entire file while preserving string literals.");
}

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginInit(TPLUGINHOSTAPI* host) {
    // A host with another API version is refused before its pointer is stored, as the layout of
    // its function table could differ.
    if (!host || host->APIVERSION != PLUGIN_API_VERSION) return 0;
    G_PHOST = host;
    // Two commands, each offered in two menus. Both places share a callback, so the mode depends
    // on the command and not on where it was clicked.
    struct {
        int32_t location;
        const char* key;
        const char* label;
        TPLUGINMENUCALLBACK cb;
    } items[] = {
        {PLUGIN_MENU_TOOLS_PLUGINS, "MENU_STRIP_KEEP", "Strip Comments (Keep Blank Lines)", CBSTRIPCOMMENTSONLY},
        {PLUGIN_MENU_TOOLS_PLUGINS, "MENU_STRIP_CLEAN", "Strip Comments (Remove Comment-Only Lines)",
         CBSTRIPCOMMENTSANDBLANKLINES},
        {PLUGIN_MENU_EDITOR_CONTEXT, "CTX_STRIP_KEEP", "Strip Comments (Keep Lines)", CBSTRIPCOMMENTSONLY},
        {PLUGIN_MENU_EDITOR_CONTEXT, "CTX_STRIP_CLEAN", "Strip Comments (Clean Comment Lines)",
         CBSTRIPCOMMENTSANDBLANKLINES},
    };
    // The label is a temporary string that lives until ADDMENUITEM returns.
    for (const auto& it : items)
        host->ADDMENUITEM(host->PLUGINHANDLE, it.location, FNPLGLANGSTR(it.key, it.label).c_str(), nullptr, it.cb,
                          nullptr);
    return 1;
}

// With the host pointer cleared, a late menu callback returns at the first test in
// SUBRUNSTRIPCOMMENTS.
ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginShutdown(void) { G_PHOST = nullptr; }

}  // extern "C"
