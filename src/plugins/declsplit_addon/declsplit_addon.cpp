// Header generator plug-in: writes a module's ".bi" into an editor tab, optionally taking the
// extracted parts out of the module. It never writes a file.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/plugin_common.h"
#include "plugins/declsplit_addon/header_split.h"

namespace {

// Scintilla messages that bracket edits into one undo step.
constexpr uint32_t kSciBeginUndoAction = 2078;
constexpr uint32_t kSciEndUndoAction = 2079;
constexpr int32_t kSyntaxFreeBasic = 0;

void log_text(const std::string& text) {
    if (G_PHOST && G_PHOST->LOGMESSAGE) G_PHOST->LOGMESSAGE(text.c_str());
}

// A tab's place in the list is its host index, so what FNHGFINDHEADERTAB returns can go straight
// to the host's tab calls. G_PHOST is used untested here; SUBRUNHEADERGENERATOR has checked it.
std::vector<THGTABINFO> open_tabs() {
    std::vector<THGTABINFO> tabs;
    for (int32_t t = 0, n = G_PHOST->GETTABCOUNT(); t < n; ++t)
        tabs.push_back(
            {FNPLGGETTABFIELD(G_PHOST->GETTABFILEPATH, t, 1024), FNPLGGETTABFIELD(G_PHOST->GETTABTITLE, t, 256)});
    return tabs;
}

// The tab that takes the header, -1 for a new one. A tab with a file of its own holds a header
// somebody wrote (AutoSave would write the replacement over it): it is replaced only when the user
// says so. An untitled header tab is an earlier run's and is replaced.
int32_t header_target(int32_t module_tab, const std::string& header_path, const std::string& header_name) {
    int32_t tab = FNHGFINDHEADERTAB(open_tabs(), module_tab, header_path, header_name, FNPLGSAMEPATH);
    if (tab < 0 || FNPLGGETTABFIELD(G_PHOST->GETTABFILEPATH, tab, 1024).empty()) return tab;
    GtkWidget* main = G_PHOST->GETMAINWINDOW ? G_PHOST->GETMAINWINDOW() : nullptr;
    // The text goes through "%s" because the translation and the header name may hold percent
    // signs, which GTK would read as format directives.
    GtkWidget* q = gtk_message_dialog_new(
        main ? GTK_WINDOW(main) : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
        FNPLGLANGFMT1("DLG_REPLACE_HEADER",
                      "The tab '%1' already holds a header.\n\nReplace its text with the generated header? "
                      "No opens the generated header in a new tab.",
                      header_name)
            .c_str());
    int answer = gtk_dialog_run(GTK_DIALOG(q));
    gtk_widget_destroy(q);
    // The question ran the main loop: the tab may have gone or moved.
    if (answer != GTK_RESPONSE_YES) return -1;
    return FNHGFINDHEADERTAB(open_tabs(), module_tab, header_path, header_name, FNPLGSAMEPATH);
}

void put_header(int32_t tab, const std::string& header_name, const std::string& header) {
    if (tab >= 0) {
        G_PHOST->SETACTIVETABINDEX(tab);
        G_PHOST->SETTEXT(tab, header.c_str());
        G_PHOST->SETTABSYNTAXMODE(tab, kSyntaxFreeBasic);
        std::string path = FNPLGGETTABFIELD(G_PHOST->GETTABFILEPATH, tab, 1024);
        if (!path.empty())
            log_text(FNPLGLANGFMT1("LOG_REPLACED_HEADER",
                                   "[HeaderGen] Replaced the text of tab %1 (Ctrl+Z there restores it).", path));
        return;
    }
    tab = G_PHOST->NEWTAB(header_name.c_str(), header.c_str());
    if (tab >= 0) G_PHOST->SETTABSYNTAXMODE(tab, kSyntaxFreeBasic);
}

// One line naming what stayed where it was because moving it would change the program.
void log_held(const THGHELD& held) {
    std::string what;
    auto add = [&](int32_t n, const char* key, const char* text) {
        // Zero counts leave no trace: two items in #if blocks and one early #define give "2 inside
        // #if blocks, 1 #define or #macro above an #include", and all zeros log nothing.
        if (n <= 0) return;
        if (!what.empty()) what += ", ";
        what += FNPLGLANGFMT1(key, text, std::to_string(n));
    };
    add(held.CONDITIONAL, "LOG_HELD_CONDITIONAL", "%1 inside #if blocks");
    add(held.ENCLOSED, "LOG_HELD_ENCLOSED", "%1 inside Namespace or Extern blocks");
    add(held.BEFOREINCLUDE, "LOG_HELD_BEFORE_INCLUDE", "%1 #define or #macro above an #include");
    if (!what.empty())
        log_text(FNPLGLANGFMT1("LOG_HELD_FMT", "[HeaderGen] Left where they are, not in the header: %1.", what));
}

// Works on the active tab: reads its text, generates the result in memory, then picks the header's
// tab, and changes an editor only after every check has passed. Name copying leaves before any
// header tab is looked for. Each early return therefore leaves the text of both tabs as it was.
void SUBRUNHEADERGENERATOR(int mode) {
    if (!G_PHOST) return;
    int32_t tab = G_PHOST->GETACTIVETABINDEX();
    if (tab < 0) {
        log_text(FNPLGLANGSTR("LOG_NO_ACTIVE_TAB", "[HeaderGen] No active editor tab."));
        return;
    }
    std::string path = FNPLGGETTABFIELD(G_PHOST->GETTABFILEPATH, tab, 1024);
    std::string title = FNPLGGETTABFIELD(G_PHOST->GETTABTITLE, tab, 256);
    std::string header_name = FNHGHEADERNAME(FNHGMODULEFILENAME(path, title));
    std::string text = FNPLGGETTABTEXT(tab);
    if (text.empty()) {
        log_text(FNPLGLANGSTR("LOG_EMPTY_FILE", "[HeaderGen] Active file is empty."));
        return;
    }
    // Only extraction rewrites the module, so the other modes accept a read-only one.
    if (mode == HG_MODE_EXTRACT && FNPLGTABISREADONLY(tab)) {
        log_text(FNPLGLANGSTR("LOG_READ_ONLY", "[HeaderGen] The active file is read-only; nothing changed."));
        return;
    }
    THGRESULT r = FNHGGENERATE(text, header_name, mode);
    if (mode == HG_MODE_COPY_NAMES) {
        if (!r.NAMES.empty())
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), r.NAMES.c_str(), (gint)r.NAMES.size());
        log_text(FNPLGLANGFMT1("LOG_COPIED_NAMES", "[HeaderGen] Copied procedure names to clipboard: %1",
                               std::to_string(r.NAMECOUNT)));
        return;
    }
    // Tab indexes can shift while the question is open, so the editor widget is kept to recognise
    // the module's tab afterwards.
    GtkWidget* module_editor = G_PHOST->GETTABSCINTILLAWIDGET(tab);
    int32_t target = header_target(tab, FNHGHEADERPATH(path, header_name), header_name);
    // This must precede the module edit: otherwise the definitions would leave the module with no
    // header to receive them.
    if (target >= 0 && FNPLGTABISREADONLY(target)) {
        log_text(FNPLGLANGSTR("LOG_HEADER_READ_ONLY", "[HeaderGen] The header's tab is read-only; nothing changed."));
        return;
    }
    // The question may have moved the module's tab.
    if (G_PHOST->GETTABSCINTILLAWIDGET(tab) != module_editor) return;
    // MODULETEXT is filled only in extract mode; a module that would not change is left alone, so
    // no needless undo step appears.
    if (mode == HG_MODE_EXTRACT && !r.MODULETEXT.empty() && r.MODULETEXT != text) {
        // The bracket makes the replacement one undo step, however many edits SETTEXT performs.
        // The module is written before put_header, which may open or activate another tab.
        G_PHOST->SENDSCINTILLA(tab, kSciBeginUndoAction, 0, 0);
        G_PHOST->SETTEXT(tab, r.MODULETEXT.c_str());
        G_PHOST->SENDSCINTILLA(tab, kSciEndUndoAction, 0, 0);
    }
    put_header(target, header_name, r.HEADERTEXT);
    log_text(FNPLGLANGFMT1("LOG_GENERATED_FMT",
                           "[HeaderGen] Generated header '%1' (Ctrl+Z in .bas restores extracted definitions).",
                           header_name));
    log_held(r.HELD);
}

// The menu arguments are ignored; each callback only chooses the mode, and the tab is the one
// active when the item is picked.
void ZUNVAR_PLUGIN_CALL CBMENUEXTRACTANDCLEAN(void*, int32_t) { SUBRUNHEADERGENERATOR(HG_MODE_EXTRACT); }
void ZUNVAR_PLUGIN_CALL CBMENUGENERATEONLY(void*, int32_t) { SUBRUNHEADERGENERATOR(HG_MODE_GENERATE_ONLY); }
void ZUNVAR_PLUGIN_CALL CBMENUCOPYPROCNAMES(void*, int32_t) { SUBRUNHEADERGENERATOR(HG_MODE_COPY_NAMES); }

}  // namespace

extern "C" {

// Needs no host: it only fills the caller's record, so it works before Init.
ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginGetInfo(TPLUGININFO* info) {
    return FNPLGFILLINFO(info, 0, "org.zunvar.tools.header_gen", "Header Generator (.bi)", "1.0.0", "Zunvar Team",
                         "Extracts public Type, Union, Enum, Const, #define and Declare Sub/Function signatures from "
                         "a .bas module into a .bi header file.");
}

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginInit(TPLUGINHOSTAPI* host) {
    // A table of another version may be laid out differently, so nothing but APIVERSION is read
    // before this test; returning 0 here leaves G_PHOST untouched.
    if (!host || host->APIVERSION != PLUGIN_API_VERSION) return 0;
    // Set before the labels are built: without it FNPLGLANGSTR would return the default texts, not
    // the translations.
    G_PHOST = host;
    std::string extract = FNPLGLANGSTR("MENU_EXTRACT_BI", "Extract Header (.bi) & Clean .bas");
    // Each entry owns its label, so the c_str() pointers stay valid throughout the ADDMENUITEM
    // calls. The extract command is listed twice, in the tools menu with the shortcut and in the
    // editor's context menu without it.
    struct {
        int32_t location;
        std::string label;
        const char* accel;
        TPLUGINMENUCALLBACK cb;
    } items[] = {
        {PLUGIN_MENU_TOOLS_PLUGINS, extract, "Ctrl+Alt+B", CBMENUEXTRACTANDCLEAN},
        {PLUGIN_MENU_TOOLS_PLUGINS, FNPLGLANGSTR("MENU_GENERATE_BI_ONLY", "Generate Header (.bi) Only (Keep .bas)"),
         nullptr, CBMENUGENERATEONLY},
        {PLUGIN_MENU_TOOLS_PLUGINS, FNPLGLANGSTR("MENU_COPY_PROC_NAMES", "Copy Procedure Names to Clipboard"), nullptr,
         CBMENUCOPYPROCNAMES},
        {PLUGIN_MENU_EDITOR_CONTEXT, extract, nullptr, CBMENUEXTRACTANDCLEAN},
    };
    for (const auto& it : items)
        host->ADDMENUITEM(host->PLUGINHANDLE, it.location, it.label.c_str(), it.accel, it.cb, nullptr);
    return 1;
}

// From here a late menu callback returns at once and the shared helpers give their hostless
// answers.
ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginShutdown(void) { G_PHOST = nullptr; }

}  // extern "C"
