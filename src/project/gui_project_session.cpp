// Opening and closing projects: the project's own open path for files, session restore and store.
#include <cstdlib>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

using editor_private::focus_editor;
using editor_private::nth_page;
using editor_private::page_count;

namespace {
// Opens a project with its tabs, and on closing records those tabs as the next session. Opening
// loads the project into the shared G_TIDE state, refreshes the views of it, then opens files
// inside a batch; meanwhile positions are parked in each tab's PENDING fields, and an idle
// callback does the scrolling later. Closing saves the tabs, notes each as path, caret and first
// line, destroys them, saves the project and then clears it. Opening a large file can turn the
// main loop, so the project state is checked again between files.
constexpr int32_t kPluginEventProjectOpened = 8;
constexpr int32_t kPluginEventProjectClosed = 9;

// Allocated by schedule_scroll and freed by FNIDLEAPPLYEDITORSCROLL, with a reference held on
// EDITOR in between. A negative CARET or FIRSTLINE means that part is left alone.
struct TSCROLLREQUEST {
    GtkWidget* EDITOR;
    int64_t CARET;
    int64_t FIRSTLINE;
};
}  // namespace

// Decimal value of the leading digits (after blanks and a sign); 0 when there are none.
static int64_t session_number(const std::string& text) {
    std::string t = FNTRIMWHITE(text);
    return t.empty() ? 0 : (int64_t)strtoll(t.c_str(), nullptr, 10);
}

// Reads back what session_entry writes: "src/a.bas|120|14" gives PATH "src/a.bas", CARET 120 and
// FIRSTLINE 14. With "src/a.bas|120" FIRSTLINE keeps its default, and with no bar at all both
// numbers do.
TSESSIONENTRY FNPARSESESSIONENTRY(const std::string& entry) {
    TSESSIONENTRY e;
    size_t bar = entry.find('|');
    e.PATH = entry.substr(0, bar);
    if (bar == std::string::npos) return e;
    std::string rest = entry.substr(bar + 1);
    size_t bar2 = rest.find('|');
    e.CARET = session_number(rest.substr(0, bar2));
    if (bar2 != std::string::npos) e.FIRSTLINE = session_number(rest.substr(bar2 + 1));
    return e;
}

// ---------------------------------------------------------------------------
// Finding open tabs

intptr_t FNFINDOPENTABINNOTEBOOKBYPATH(GtkWidget* notebook, const std::string& path) {
    // A null notebook counts as one without a match, so callers can pass the second notebook
    // without testing it first.
    if (!notebook || path.empty()) return -1;
    for (int i = 0, n = page_count(notebook); i < n; ++i) {
        TEDITORTAB* tab = FNGETTABFROMWIDGET(nth_page(notebook, i));
        if (tab && !tab->FILEPATH.empty() && FNPATHSEQUAL(tab->FILEPATH, path)) return i;
    }
    return -1;
}

// Searches the primary notebook only, so the index is valid for G_TIDE.NOTEBOOK and no other.
intptr_t FNFINDOPENTABBYPATH(const std::string& path) { return FNFINDOPENTABINNOTEBOOKBYPATH(G_TIDE.NOTEBOOK, path); }

bool FNISFILECURRENTLYOPENINANYEDITOR(const std::string& path) {
    return FNFINDOPENTABINNOTEBOOKBYPATH(G_TIDE.NOTEBOOK, path) >= 0 ||
           FNFINDOPENTABINNOTEBOOKBYPATH(G_TIDE.NOTEBOOK2, path) >= 0;
}

// ---------------------------------------------------------------------------
// Caret and first line

static sptr_t clamp_caret(GtkWidget* editor, int64_t caret) {
    // A stored caret can lie past the end when the file has since become shorter: 500 in a text of
    // 320 bytes becomes 320. Negative values pass through, so callers test for them first.
    sptr_t len = FNSCI(editor, SCI_GETLENGTH);
    return caret < len ? (sptr_t)caret : len;
}

static void schedule_scroll(GtkWidget* editor, int64_t caret, int64_t first_line) {
    auto* req = new (std::nothrow) TSCROLLREQUEST{editor, caret, first_line};
    if (!req) return;
    // The reference keeps the widget's memory valid until the idle callback runs, even if the tab
    // is closed first; the callback releases it.
    g_object_ref(editor);
    g_idle_add(FNIDLEAPPLYEDITORSCROLL, req);
}

void SUBAPPLYEDITORSCROLLANDCARET(GtkWidget* editor, int64_t caret, int64_t first_line) {
    TEDITORTAB* tab = FNGETTABFROMWIDGET(editor);
    if (!editor || !tab) return;
    // During a batch the caret is set but nothing is scrolled; the position waits in the tab,
    // where restore_session picks it up for the page it shows.
    if (FNISBATCHTABOPENACTIVE()) {
        tab->PENDINGCARETPOS = caret;
        tab->PENDINGFIRSTLINE = first_line;
        if (caret >= 0) FNSCI(editor, SCI_SETEMPTYSELECTION, clamp_caret(editor, caret));
        return;
    }
    // This request replaces any position parked earlier, so the old one must not be applied
    // afterwards.
    tab->PENDINGCARETPOS = -1;
    tab->PENDINGFIRSTLINE = -1;
    if (caret >= 0) {
        caret = clamp_caret(editor, caret);
        FNSCI(editor, SCI_SETEMPTYSELECTION, (uptr_t)caret);
    }
    schedule_scroll(editor, caret, first_line);
}

gboolean FNIDLEAPPLYEDITORSCROLL(gpointer data) {
    auto* req = static_cast<TSCROLLREQUEST*>(data);
    GtkWidget* editor = req->EDITOR;
    // A tab closed in between is a widget without a parent (or without its record).
    if (gtk_widget_get_parent(editor) && FNGETTABFROMWIDGET(editor)) {
        if (req->CARET >= 0) {
            // Clamped a second time because the text may have changed since the request was
            // queued.
            FNSCI(editor, SCI_SETEMPTYSELECTION, clamp_caret(editor, req->CARET));
            // Without a first line the view just has to show the caret; with one, the call below
            // decides the scroll position instead.
            if (req->FIRSTLINE < 0) FNSCI(editor, SCI_SCROLLCARET);
        }
        if (req->FIRSTLINE >= 0) FNSCI(editor, SCI_SETFIRSTVISIBLELINE, (uptr_t)req->FIRSTLINE);
        // Only the page on show in the primary notebook takes the focus, so a background tab
        // cannot pull the keyboard away.
        if (G_TIDE.NOTEBOOK && editor_private::current_page(G_TIDE.NOTEBOOK) == editor) focus_editor(editor);
    }
    g_object_unref(editor);
    delete req;
    return G_SOURCE_REMOVE;
}

// ---------------------------------------------------------------------------
// Showing a project file

static bool bring_forward(GtkWidget* nb, intptr_t page, bool has_position, int64_t caret, int64_t first_line) {
    // A failed search arrives here as page -1 and gives false, which lets bring_forward_if_open go
    // on to the second notebook.
    if (!nb || page < 0) return false;
    GtkWidget* editor = nth_page(nb, (int)page);
    // In a batch the visible page stays as it is; whoever runs the batch selects the final page
    // once.
    if (!FNISBATCHTABOPENACTIVE()) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), (gint)page);
        focus_editor(editor);
    }
    if (has_position) SUBAPPLYEDITORSCROLLANDCARET(editor, caret, first_line);
    return true;
}

static bool bring_forward_if_open(const std::string& full, bool has_position, int64_t caret, int64_t first_line) {
    return bring_forward(G_TIDE.NOTEBOOK, FNFINDOPENTABBYPATH(full), has_position, caret, first_line) ||
           bring_forward(G_TIDE.NOTEBOOK2, FNFINDOPENTABINNOTEBOOKBYPATH(G_TIDE.NOTEBOOK2, full), has_position, caret,
                         first_line);
}

void SUBOPENPROJECTFILEINEDITOR(const std::string& path, int64_t caret, int64_t first_line) {
    std::string full = FNRESOLVEPROJECTPATH(path);
    if (full.empty() || !g_file_test(FNUTF8TOOSPATH(full).c_str(), G_FILE_TEST_IS_REGULAR)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_FILE_NOT_FOUND", "Project file not found on disk: %1", path));
        return;
    }
    bool has_position = caret >= 0 || first_line >= 0;
    if (bring_forward_if_open(full, has_position, caret, first_line)) return;
    if (!G_TIDE.NOTEBOOK) return;
    std::string encoding;
    bool unreadable = false;
    // A large file is read on a worker: the main loop turns meanwhile, and may open it too.
    TEDITORTAB* tab = FNOPENFILEINNEWTAB(full, G_TIDE.PROJENCODING, true, encoding, unreadable);
    if (unreadable) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_READ_ERR", "Error reading file: %1", full));
        return;
    }
    if (!tab) {
        // No tab and no read error can mean the file was opened while the main loop turned, so
        // both notebooks are searched again and the position goes to that tab.
        bring_forward_if_open(full, has_position, caret, first_line);
        return;
    }
    if (has_position) SUBAPPLYEDITORSCROLLANDCARET(tab->SCIWIDGET, caret, first_line);
}

// ---------------------------------------------------------------------------
// Opening a project

static void restore_session() {
    // Opening a large file turns the main loop, which may close the project or open another.
    const std::vector<std::string> entries = G_TIDE.PROJSESSIONTABS;
    // Remembered to notice, before each file and after the last one, that another project has
    // taken this one's place.
    const std::string project = G_TIDE.PROJFILE;
    for (const std::string& entry : entries) {
        if (!G_TIDE.PROJLOADED || G_TIDE.PROJFILE != project) return;
        TSESSIONENTRY e = FNPARSESESSIONENTRY(entry);
        SUBOPENPROJECTFILEINEDITOR(e.PATH, e.CARET, e.FIRSTLINE);
    }
    if (!G_TIDE.PROJLOADED || G_TIDE.PROJFILE != project) return;
    GtkWidget* nb = G_TIDE.NOTEBOOK;
    if (!nb || page_count(nb) == 0) return;
    intptr_t page = G_TIDE.PROJACTIVEFILE.empty() ? -1 : FNFINDOPENTABBYPATH(FNRESOLVEPROJECTPATH(G_TIDE.PROJACTIVEFILE));
    // Falls back to the first page when no active file is recorded or it did not open.
    if (page < 0) page = 0;
    GtkWidget* editor = nth_page(nb, (int)page);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), (gint)page);
    G_TIDE.LASTFOCUSEDEDITOR = editor;
    TEDITORTAB* tab = FNGETTABFROMWIDGET(editor);
    if (!tab || (tab->PENDINGCARETPOS < 0 && tab->PENDINGFIRSTLINE < 0)) return;
    // The batch is still active here, so SUBAPPLYEDITORSCROLLANDCARET would only park the position
    // again. It is taken out of the tab and queued directly.
    int64_t caret = tab->PENDINGCARETPOS, first_line = tab->PENDINGFIRSTLINE;
    tab->PENDINGCARETPOS = -1;
    tab->PENDINGFIRSTLINE = -1;
    schedule_scroll(editor, caret, first_line);
}

void SUBOPENPROJECTBYPATH(const std::string& path_in) {
    if (G_TIDE.PROJLOADED) {
        SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_CLOSE_FIRST", "Please close the current project first (Project -> Close Project)."));
        return;
    }
    std::string path = FNTONATIVEPATH(FNTRIMWHITE(path_in));
    if (path.empty()) return;
    if (!FNFSFILEEXISTS(path)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_FILE_NOT_FOUND", "Project file not found on disk: %1", path));
        // Only a missing file leaves the recent list; one that exists but fails to load stays
        // there.
        SUBREMOVERECENTPROJECT(path);
        return;
    }
    if (!FNPROJECTLOAD(path)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_LOAD_ERR", "Error loading project: %1", path));
        return;
    }
    SUBADDRECENTPROJECT(path);
    SUBSYNCTOOLBARPROJECTCONFIGS();
    SUBREFRESHPROJECTTREE();
    SUBUPDATEPROJECTMENUSTATE();
    // Must be paired with SUBENDBATCHTABOPEN below. The early returns of restore_session come back
    // here, so the batch is closed on those paths too.
    SUBBEGINBATCHTABOPEN();
    if (!G_TIDE.PROJSESSIONTABS.empty()) {
        restore_session();
    } else if (!G_TIDE.PROJMAINFILE.empty()) {
        SUBOPENPROJECTFILEINEDITOR(G_TIDE.PROJMAINFILE, -1, -1);
        if (G_TIDE.NOTEBOOK && page_count(G_TIDE.NOTEBOOK) > 0)
            gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 0);
    }
    SUBENDBATCHTABOPEN();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    if (G_TIDE.SIDEBARNOTEBOOK) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.SIDEBARNOTEBOOK), 0);
    SUBPLUGINSNOTIFYPROJECTEVENT(kPluginEventProjectOpened, G_TIDE.PROJFILE);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_LOADED", "Project loaded: %1", G_TIDE.PROJNAME));
}

// ---------------------------------------------------------------------------
// Closing the project

static std::string session_entry(TEDITORTAB* tab) {
    // Caret and first line are read from the live editor, so this has to run before the tab is
    // destroyed.
    GtkWidget* sci = tab->SCIWIDGET;
    return FNMAKERELATIVEPATH(G_TIDE.PROJDIR, tab->FILEPATH) + "|" + std::to_string(FNSCI(sci, SCI_GETCURRENTPOS)) +
           "|" + std::to_string(FNSCI(sci, SCI_GETFIRSTVISIBLELINE));
}

// Records the project tabs as the session and closes them. A tab whose save failed stays open as a
// tab of no project, out of the session, so its edits are not lost.
static void store_session_and_close_tabs() {
    GtkWidget* nb = G_TIDE.NOTEBOOK;
    // Only the primary notebook is walked below, so the split is taken down first.
    if (G_TIDE.SPLITMODE != 0) SUBAPPLYEDITORSPLITMODE(0, 0);
    SUBPROJECTCLEARSESSION();
    GtkWidget* current = editor_private::current_page(nb);
    std::vector<GtkWidget*> closing;
    for (int i = 0, n = page_count(nb); i < n; ++i) {
        GtkWidget* page = nth_page(nb, i);
        TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
        if (!tab || !tab->INPROJECT) continue;
        if (tab->MODIFIED) {
            tab->INPROJECT = false;
            continue;
        }
        SUBPROJECTADDSESSIONTAB(session_entry(tab));
        if (page == current) G_TIDE.PROJACTIVEFILE = FNMAKERELATIVEPATH(G_TIDE.PROJDIR, tab->FILEPATH);
        // Pages are collected now and destroyed after the loop, because removing one here would
        // shift the indices of those still to be visited.
        closing.push_back(page);
    }
    for (auto it = closing.rbegin(); it != closing.rend(); ++it) SUBDESTROYEDITORTAB(*it);
    SUBREFRESHALLTABHEADERSVISUALS();
    SUBUPDATESPLITMENUSTATE();
    SUBUPDATESAVEALLSTATE();
    SUBUPDATEEDITOREMPTYSTATE();
}

// Returns true on both paths, including when no project is loaded.
bool FNCLOSECURRENTPROJECTWITHPROMPT() {
    if (!G_TIDE.PROJLOADED) return true;
    if (G_TDBG.TARGETSTATE != 0) SUBDBGPERFORMSTOPSEQUENCE(false);
    // Comes before the session is stored, which takes a tab that is still modified as one whose
    // save failed.
    SUBSAVEALLMODIFIEDTABS(true);
    if (G_TIDE.NOTEBOOK) store_session_and_close_tabs();
    // Copied because the plugin event below needs the path after the project has been cleared.
    std::string fbp = G_TIDE.PROJFILE;
    // Saved after the session has been gathered and before the project is cleared, so the closing
    // tabs are part of the state being saved.
    FNPROJECTSAVE("");
    SUBPROJECTCLEAR();
    SUBSYNCTOOLBARPROJECTCONFIGS();
    SUBINTELLISENSECLEARPROJECTINDEX();
    SUBREFRESHPROJECTTREE();
    SUBUPDATEPROJECTMENUSTATE();
    SUBPLUGINSNOTIFYPROJECTEVENT(kPluginEventProjectClosed, fbp);
    SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_CLOSED", "Project closed."));
    return true;
}
