// Snippets plug-in: a collection of code snippets kept in snippets.ini and inserted into the active tab.
#include <cstring>
#include <string>

#include "plugins/clips_addon/clips_private.h"
#include "plugins/clips_addon/clips_store.h"
#include "plugins/common/plugin_common.h"

namespace {

// Connects the snippet store and its windows to the host editor. On start it keeps the host's
// function table, loads the snippets from disk and adds the menu items; the callbacks then work on
// whichever tab is active. Inserting reads the line ending, indentation and selection from the
// tab, lets the store build the text, and replaces the selection with it. The host pointer is
// shared by all of this, so it is set before anything else at start and cleared last at shutdown.
constexpr uint32_t kSciGetCharAt = 2007;
constexpr uint32_t kSciSetAnchor = 2026;
constexpr uint32_t kSciGetEolMode = 2030;
constexpr uint32_t kSciGetLineIndentPosition = 2128;
constexpr uint32_t kSciSetCurrentPos = 2141;
constexpr uint32_t kSciGetSelectionStart = 2143;
constexpr uint32_t kSciLineFromPosition = 2166;
constexpr uint32_t kSciPositionFromLine = 2167;
constexpr uint32_t kSciScrollCaret = 2169;

// Messages are dropped silently when there is no host or it offers no log.
void log_key(const char* key, const char* text) {
    if (G_PHOST && G_PHOST->LOGMESSAGE) G_PHOST->LOGMESSAGE(FNPLGLANGSTR(key, text).c_str());
}

// The caller must have checked the host pointer. A host without the message function gives 0,
// which document_eol reads as CRLF.
intptr_t sci(int32_t tab, uint32_t message, uintptr_t w = 0, intptr_t l = 0) {
    return G_PHOST->SENDSCINTILLA ? G_PHOST->SENDSCINTILLA(tab, message, w, l) : 0;
}

std::string document_eol(int32_t tab) {
    switch (sci(tab, kSciGetEolMode)) {
        case 0: return "\r\n";
        case 1: return "\r";
        default: return "\n";
    }
}

// The blanks and tabs that open the line holding the selection start.
std::string caret_line_indent(int32_t tab) {
    // The selection's start decides the line, so for a selection over several lines the
    // indentation comes from the first of them, wherever the caret is.
    intptr_t line = sci(tab, kSciLineFromPosition, (uintptr_t)sci(tab, kSciGetSelectionStart));
    intptr_t end = sci(tab, kSciGetLineIndentPosition, (uintptr_t)line);
    std::string indent;
    for (intptr_t pos = sci(tab, kSciPositionFromLine, (uintptr_t)line); pos < end; ++pos) {
        char c = (char)sci(tab, kSciGetCharAt, (uintptr_t)pos);
        if (c != ' ' && c != '\t') break;
        indent += c;
    }
    return indent;
}

std::string selected_text(int32_t tab) {
    if (!G_PHOST->GETSELECTEDTEXT) return "";
    // The first call, without a buffer, only asks for the length. The second gets room for one
    // more byte, the closing zero, and the text is then cut at its first zero byte.
    int32_t n = G_PHOST->GETSELECTEDTEXT(tab, nullptr, 0);
    if (n <= 0) return "";
    std::string buf((size_t)n + 1, '\0');
    G_PHOST->GETSELECTEDTEXT(tab, buf.data(), n + 1);
    buf.resize(strlen(buf.c_str()));
    return buf;
}

// Without a configuration folder or a readable file nothing is loaded, and the list in memory
// stays as it was.
void SUBSNIPPETSLOADFROMDISK() {
    std::string path = FNGETSNIPPETSINIPATH(), text;
    if (!path.empty() && FNPLGREADFILE(path, text)) SUBSNIPPETSLOADINITEXT(text);
}

void ZUNVAR_PLUGIN_CALL CBMENUSAVESELECTIONASSNIPPET(void*, int32_t) {
    if (!G_PHOST) return;
    int32_t tab = G_PHOST->GETACTIVETABINDEX();
    if (tab < 0) {
        log_key("LOG_NO_ACTIVE_TAB", "[Snippets] No active editor tab.");
        return;
    }
    if (!G_PHOST->GETSELECTEDTEXT || G_PHOST->GETSELECTEDTEXT(tab, nullptr, 0) == 0) {
        log_key("LOG_NO_SELECTION", "[Snippets] Select code in editor first.");
        return;
    }
    SUBSHOWSNIPPETEDITORDIALOG(-1, selected_text(tab));
}

}  // namespace

// An empty result means there is no configuration folder; loading and saving both skip the disk
// then.
std::string FNGETSNIPPETSINIPATH() {
    std::string dir = FNPLGGETCONFIGDIR();
    if (dir.empty()) return "";
#ifdef _WIN32
    bool ends_with_separator = dir.back() == '\\' || dir.back() == '/';
    return ends_with_separator ? dir + "snippets.ini" : dir + "\\snippets.ini";
#else
    return dir.back() == '/' ? dir + "snippets.ini" : dir + "/snippets.ini";
#endif
}

void SUBSNIPPETSSAVETODISK() {
    std::string path = FNGETSNIPPETSINIPATH();
#ifdef _WIN32
    const char* eol = "\r\n";
#else
    const char* eol = "\n";
#endif
    // A failed write keeps the change in memory for this run, silently.
    if (!path.empty()) FNPLGWRITEFILEATOMIC(path, FNSNIPPETSINITEXT(eol));
}

std::string FNSNIPPETSACTIVESELECTION() {
    if (!G_PHOST) return "";
    int32_t tab = G_PHOST->GETACTIVETABINDEX();
    return tab < 0 ? "" : selected_text(tab);
}

void SUBINSERTSNIPPETINTOACTIVEEDITOR(int32_t index) {
    // The index is checked against the current count because the list may have changed since the
    // caller chose its entry.
    if (!G_PHOST || !G_PHOST->REPLACESELECTION || index < 0 || index >= G_ISNIPPETCOUNT) return;
    int32_t tab = G_PHOST->GETACTIVETABINDEX();
    if (tab < 0) {
        log_key("LOG_NO_ACTIVE_TAB", "[Snippets] No active editor tab.");
        return;
    }
    // Read-only tabs are turned away before any text is built, so the user gets a log line instead
    // of an insertion without effect.
    if (FNPLGTABISREADONLY(tab)) {
        log_key("LOG_READ_ONLY", "[Snippets] The active file is read-only; nothing changed.");
        return;
    }
    // Everything is read from the document before the replacement below, which would overwrite the
    // selection that the snippet may include.
    TSNIPPETINSERT ins =
        FNBUILDSNIPPETINSERT(G_PSNIPPETS[index].CODE, document_eol(tab), caret_line_indent(tab), selected_text(tab));
    // A negative cursor means that the built text names no caret position, so the caret stays
    // where the replacement leaves it.
    if (ins.CURSOR < 0) {
        G_PHOST->REPLACESELECTION(tab, ins.TEXT.c_str());
    } else {
        // The start must be read before the replacement moves the selection. The cursor is an
        // offset into the inserted text: start 120 and cursor 8 put the caret at 128. Setting the
        // anchor to the same place leaves nothing selected.
        intptr_t start = sci(tab, kSciGetSelectionStart);
        G_PHOST->REPLACESELECTION(tab, ins.TEXT.c_str());
        sci(tab, kSciSetCurrentPos, (uintptr_t)(start + ins.CURSOR));
        sci(tab, kSciSetAnchor, (uintptr_t)(start + ins.CURSOR));
        sci(tab, kSciScrollCaret);
    }
    // The keys go to the editor: its window becomes the active one, the manager stays open behind it.
    if (GtkWidget* editor = G_PHOST->GETTABSCINTILLAWIDGET ? G_PHOST->GETTABSCINTILLAWIDGET(tab) : nullptr) {
        // The editor may sit in a different window from the one that has the focus, so its window
        // is raised before the widget takes the keyboard.
        GtkWidget* top = gtk_widget_get_toplevel(editor);
        if (GTK_IS_WINDOW(top)) gtk_window_present_with_time(GTK_WINDOW(top), gtk_get_current_event_time());
        gtk_widget_grab_focus(editor);
    }
}

extern "C" {

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginGetInfo(TPLUGININFO* info) {
    return FNPLGFILLINFO(info, 0, "org.zunvar.tools.snippets", "Snippets Manager", "1.0.0", "Zunvar Team",
                         "Floating non-modal code snippets palette with category filtering, instant search, "
                         "indentation preservation, and $SELECTION$ / $CURSOR$ macros.");
}

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginInit(TPLUGINHOSTAPI* host) {
    // A host with another interface version is refused before its pointer is stored, since the
    // table's layout may differ.
    if (!host || host->APIVERSION != PLUGIN_API_VERSION) return 0;
    G_PHOST = host;
    // Memory is emptied first, so that entries left from an earlier start do not mix with those
    // from the file.
    SUBSNIPPETSCLEARMEMORY();
    SUBSNIPPETSLOADFROMDISK();
    struct {
        int32_t location;
        const char* key;
        const char* label;
        const char* accel;
        TPLUGINMENUCALLBACK cb;
    } items[] = {
        {PLUGIN_MENU_TOOLS_PLUGINS, "MENU_OPEN_MANAGER", "Open Snippets Manager...", "F11", CBMENUOPENSNIPPETSMANAGER},
        {PLUGIN_MENU_TOOLS_PLUGINS, "MENU_SAVE_SELECTION", "Save Selection as Snippet...", nullptr,
         CBMENUSAVESELECTIONASSNIPPET},
        {PLUGIN_MENU_EDITOR_CONTEXT, "CTX_INSERT_SNIPPET", "Insert Snippet...", nullptr, CBMENUOPENSNIPPETSMANAGER},
        {PLUGIN_MENU_EDITOR_CONTEXT, "CTX_SAVE_SELECTION", "Save Selection as Snippet...", nullptr,
         CBMENUSAVESELECTIONASSNIPPET},
    };
    // Menu items are optional, and start succeeds without them. The translated label is a
    // temporary that lives only until the call returns.
    if (host->ADDMENUITEM)
        for (const auto& it : items)
            host->ADDMENUITEM(host->PLUGINHANDLE, it.location, FNPLGLANGSTR(it.key, it.label).c_str(), it.accel, it.cb,
                              nullptr);
    return 1;
}

// The manager goes first, while the snippets and the host are still there for it. Once the pointer
// is null, the insert and save-selection entry points return at once.
ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginShutdown(void) {
    SUBMGRDESTROY();
    SUBSNIPPETSCLEARMEMORY();
    G_PHOST = nullptr;
}

}  // extern "C"
