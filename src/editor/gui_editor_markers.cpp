// Build and debugger markers, bookmarks.
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "editor/callbacks.h"
#include "editor/encoding_utils.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/callbacks.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

using namespace editor_private;

// ---------------------------------------------------------------------------------------------
// Build and debugger markers

namespace {

// Keeps bookmarks, build results and debugger state as Scintilla markers on lines, so that they
// move with the text when lines are added or removed above them. Breakpoint and execution markers
// are a copy of G_TDBG, deleted and added again on a redraw, so that state must be changed first
// and drawn after. Error and warning markers are set from diagnostics, and their images are
// painted over the margin once the widget has drawn itself. Jumps to a line share one scroll
// routine, which runs at once and again from an idle callback.
constexpr int kMarkBookmark = 0;
// redraw_debug_markers deletes the whole run from here to kMarkExec, so a further debugger marker
// must get a number inside that run or it would stay behind after a redraw.
constexpr int kMarkBpEnabled = 1;
constexpr int kMarkBpConditional = 2;
constexpr int kMarkBpDisabled = 3;
constexpr int kMarkExec = 4;
// The notification code tests and deletes these two as plain 8 and 9, so the numbers have to
// change in both places together.
constexpr int kMarkError = 8;
constexpr int kMarkWarning = 9;
constexpr int kStyleAnnotError = 240;
constexpr int kStyleAnnotWarning = 241;

// Lower case makes paths that differ only in letter case compare equal. An empty path stays empty,
// and callers test for that so that tabs without a file do not match each other.
std::string path_key(const std::string& p) { return p.empty() ? "" : FNASCIILOWER(FNNORMALIZESLASHES(p)); }

// SCI_MARKERGET returns one bit per marker number: a line with a bookmark and an error reads 1 +
// 256 = 257.
bool has_marker(GtkWidget* w, sptr_t line, int marker) {
    return (FNSCI(w, SCI_MARKERGET, (uptr_t)line) & (1 << marker)) != 0;
}

sptr_t line_count(GtkWidget* w) { return FNSCI(w, SCI_GETLINECOUNT); }

// Every tab editor of a notebook with its record.
template <typename F>
void for_each_tab(GtkWidget* nb, F fn) {
    // The page count is read once, so fn must not add or close pages.
    for (int i = 0, n = page_count(nb); i < n; ++i) {
        GtkWidget* page = nth_page(nb, i);
        TEDITORTAB* tab = FNISSCINTILLAWIDGET(page) ? FNGETTABFROMWIDGET(page) : nullptr;
        if (tab) fn(page, tab);
    }
}

// Takes a zero-based line and leaves at most one build marker on it, an error winning over a
// warning. The has_marker tests matter because Scintilla stores the same marker twice if it is
// added twice, and SCI_MARKERDELETE takes off just one copy.
void add_build_marker(GtkWidget* w, sptr_t l, intptr_t kind) {
    if (l < 0 || l >= line_count(w)) return;
    if (kind == 1) {
        FNSCI(w, SCI_MARKERDELETE, (uptr_t)l, kMarkWarning);
        if (!has_marker(w, l, kMarkError)) FNSCI(w, SCI_MARKERADD, (uptr_t)l, kMarkError);
    } else if (!has_marker(w, l, kMarkError) && !has_marker(w, l, kMarkWarning)) {
        FNSCI(w, SCI_MARKERADD, (uptr_t)l, kMarkWarning);
    }
}

// The disabled state is tested first, so a disabled breakpoint with a condition still shows as
// disabled. An ignore count of 3 without any condition is enough for the conditional marker.
int breakpoint_marker(const TDBGBREAKPOINTITEM& bp) {
    if (!bp.ENABLED) return kMarkBpDisabled;
    bool extra = !FNTRIMWHITE(bp.COND).empty() || !FNTRIMWHITE(bp.GDBCOND).empty() || bp.IGNORECOUNT > 0;
    return extra ? kMarkBpConditional : kMarkBpEnabled;
}

// A debugger location belongs to a tab by full path, or else by file name alone.
bool location_matches(const std::string& tab_key, const std::string& tab_name, const std::string& file) {
    // Only file is converted here; tab_key and tab_name must already come from path_key. The
    // location "src/Main.bas" gives the name "main.bas", which finds the tab even when its full
    // path is spelled differently. The empty tests keep a tab without a file from matching.
    std::string key = path_key(file);
    return (!tab_key.empty() && tab_key == key) || (!tab_name.empty() && tab_name == FNEXTRACTFILENAME(key));
}

// Adds without deleting, so the caller clears the debugger markers first or passes an editor that
// has none yet.
void add_debug_markers(GtkWidget* w, TEDITORTAB* tab) {
    std::string key = path_key(tab->FILEPATH);
    std::string name = key.empty() ? "" : FNEXTRACTFILENAME(key);
    // The smaller of the two counts keeps the index inside the vector when BPCOUNT and its size
    // differ.
    intptr_t count = std::min<intptr_t>(G_TDBG.BPCOUNT, (intptr_t)G_TDBG.BREAKPOINTS.size());
    for (intptr_t i = 0; i < count; ++i) {
        const TDBGBREAKPOINTITEM& bp = G_TDBG.BREAKPOINTS[(size_t)i];
        if (bp.ISWATCHPOINT || bp.LINE < 1 || !location_matches(key, name, bp.FILE)) continue;
        FNSCI(w, SCI_MARKERADD, (uptr_t)(bp.LINE - 1), breakpoint_marker(bp));
    }
    if (!G_TDBG.EXECFILE.empty() && G_TDBG.EXECLINE > 0 && location_matches(key, name, G_TDBG.EXECFILE))
        FNSCI(w, SCI_MARKERADD, (uptr_t)(G_TDBG.EXECLINE - 1), kMarkExec);
}

void redraw_debug_markers(GtkWidget* w, TEDITORTAB* tab) {
    // Deleting by number leaves the bookmarks (0) and the build markers (8 and 9) in place.
    for (int m = kMarkBpEnabled; m <= kMarkExec; ++m) FNSCI(w, SCI_MARKERDELETEALL, m);
    add_debug_markers(w, tab);
}

// GObject holds the address of EDITOR as a weak pointer, so the struct must stay at one heap
// address until the idle callback deletes it.
struct TPENDINGSCROLL {
    GtkWidget* EDITOR;
    int32_t LINE;
    int32_t COLUMN;
    uint8_t FOCUS;
};

// Opens a debugger location that no tab shows yet; false when the file is missing or unreadable.
bool open_debug_location(const std::string& file, int line) {
    std::string native = FNTONATIVEPATH(file);
    if (!FNFSFILEEXISTS(native)) return false;
    // The encoding to try first is the project's for a file inside it, otherwise the general
    // default, and UTF-8 when that setting is empty.
    bool in_project = FNISPATHINSIDEPROJECT(native);
    std::string hint = in_project ? G_TIDE.PROJENCODING : G_TIDE.DEFAULTENCODING;
    if (hint.empty()) hint = "UTF-8";
    std::string text, encoding;
    bool bom = false;
    // The file is read before a tab is made, so a read error leaves no empty tab behind.
    if (!FNLOADTEXTFILEUTF8(native, hint, text, encoding, bom)) return false;
    TEDITORTAB* tab = FNADDEDITORTAB(G_TIDE.NOTEBOOK, FNEXTRACTFILENAME(native), text);
    if (!tab) return false;
    // The new tab was given just a title and text. Its record is filled in before the titles are
    // refreshed.
    tab->FILEPATH = native;
    tab->ENCODING = encoding;
    tab->HASBOM = bom;
    tab->INPROJECT = in_project;
    tab->MODIFIED = false;
    int64_t mode = FNDETECTSYNTAXMODEBYPATH(native);
    if (mode != tab->SYNTAXMODE) SUBSETTABSYNTAXMODE(tab, mode);
    SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
    SUBUPDATEMAINWINDOWTITLE();
    SUBEDITORSCROLLTOLINECOL(tab->SCIWIDGET, line, 0, true);
    return true;
}

}  // namespace

// line counts from 1; kind is 1 for an error and 2 for a warning, and other kinds are ignored. The
// tab pointer reaches a tab that has no path yet, while the path finds the file in both notebooks.
void SUBEDITORADDBUILDDIAGNOSTICMARKER(const std::string& path, TEDITORTAB* tab, intptr_t line, intptr_t kind) {
    if (line < 1 || (kind != 1 && kind != 2)) return;
    std::string key = path_key(path);
    for (GtkWidget* nb : {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2})
        for_each_tab(nb, [&](GtkWidget* w, TEDITORTAB* t) {
            bool match = t == tab || (!key.empty() && !t->FILEPATH.empty() && path_key(t->FILEPATH) == key);
            if (match) add_build_marker(w, (sptr_t)line - 1, kind);
        });
}

// With markers false just the message under the line goes, and the margin keeps its errors and
// warnings.
void SUBCLEARBUILDDIAGNOSTICSINSCI(GtkWidget* widget, bool markers) {
    if (!FNISSCINTILLAWIDGET(widget)) return;
    FNSCI(widget, SCI_ANNOTATIONCLEARALL);
    if (!markers) return;
    FNSCI(widget, SCI_MARKERDELETEALL, kMarkError);
    FNSCI(widget, SCI_MARKERDELETEALL, kMarkWarning);
}

void SUBCLEARBUILDDIAGNOSTICSINNOTEBOOK(GtkWidget* notebook, bool markers) {
    for (int i = 0, n = page_count(notebook); i < n; ++i) SUBCLEARBUILDDIAGNOSTICSINSCI(nth_page(notebook, i), markers);
}

// The clone view is cleared by itself because the walk over the two notebooks does not reach it.
static void clear_diagnostics_everywhere(bool markers) {
    SUBCLEARBUILDDIAGNOSTICSINNOTEBOOK(G_TIDE.NOTEBOOK, markers);
    SUBCLEARBUILDDIAGNOSTICSINNOTEBOOK(G_TIDE.NOTEBOOK2, markers);
    SUBCLEARBUILDDIAGNOSTICSINSCI(G_TIDE.CLONESCI, markers);
}

void SUBEDITORCLEARALLBUILDDIAGNOSTICS() { clear_diagnostics_everywhere(true); }

void SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(GtkWidget* widget, intptr_t line, intptr_t kind, const std::string& message) {
    // Messages go from every editor first, so the new one is the only one showing; the margin
    // markers stay.
    clear_diagnostics_everywhere(false);
    if (!FNISSCINTILLAWIDGET(widget) || line < 1 || FNSCI(widget, SCI_GETLENGTH) == 0) return;
    sptr_t l = std::min<sptr_t>((sptr_t)line, line_count(widget)) - 1;
    int marker = kind == 2 ? kMarkWarning : kMarkError;
    if (!has_marker(widget, l, marker)) FNSCI(widget, SCI_MARKERADD, (uptr_t)l, marker);
    std::string text = FNTRIMWHITE(message);
    if (text.empty()) return;
    FNSCI(widget, SCI_ANNOTATIONSETVISIBLE, ANNOTATION_INDENTED);
    FNSCI(widget, SCI_ANNOTATIONSETTEXT, (uptr_t)l, (sptr_t)text.c_str());
    FNSCI(widget, SCI_ANNOTATIONSETSTYLE, (uptr_t)l, kind == 2 ? kStyleAnnotWarning : kStyleAnnotError);
}

// Paints the error and warning images into margin 1. It returns FALSE on every path so that other
// draw handlers still run.
gboolean CBONEDITORAFTERDRAW(GtkWidget* widget, cairo_t* cr, gpointer) {
    if (!FNISSCINTILLAWIDGET(widget)) return FALSE;
    sptr_t w1 = FNSCI(widget, SCI_GETMARGINWIDTHN, 1);
    if (w1 <= 0 || FNSCI(widget, SCI_GETLENGTH) == 0) return FALSE;
    sptr_t w0 = FNSCI(widget, SCI_GETMARGINWIDTHN, 0);
    sptr_t h = std::max<sptr_t>(14, FNSCI(widget, SCI_TEXTHEIGHT, 0));
    // The image is two pixels smaller than the line, 24 at most: a line height of 18 gives 16.
    // With margin 0 at 40 and margin 1 at 20 pixels, x is 40 + (20 - 16) / 2 = 42.
    sptr_t s = std::min<sptr_t>(24, h - 2);
    double x = (double)w0 + (double)(w1 - s) / 2.0;
    // first and v count display rows, which differ from document lines once text is folded or
    // wrapped, so each row is converted before its markers are read.
    sptr_t first = FNSCI(widget, SCI_GETFIRSTVISIBLELINE);
    sptr_t last_vis = first + FNSCI(widget, SCI_LINESONSCREEN) + 1;
    // Most draws have no marked line in view: one search instead of two calls per line.
    sptr_t marked = FNSCI(widget, SCI_MARKERNEXT, (uptr_t)FNSCI(widget, SCI_DOCLINEFROMVISIBLE, (uptr_t)first),
                          (1 << kMarkError) | (1 << kMarkWarning));
    if (marked < 0 || marked > FNSCI(widget, SCI_DOCLINEFROMVISIBLE, (uptr_t)last_vis)) return FALSE;
    sptr_t last_line = line_count(widget) - 1;
    int alloc_h = gtk_widget_get_allocated_height(widget);
    for (sptr_t v = first; v <= last_vis; ++v) {
        sptr_t d = FNSCI(widget, SCI_DOCLINEFROMVISIBLE, (uptr_t)v);
        // Rows below the end of a short text have no document line.
        if (d < 0 || d > last_line) break;
        sptr_t bits = FNSCI(widget, SCI_MARKERGET, (uptr_t)d);
        intptr_t kind = (bits & (1 << kMarkError)) ? 1 : (bits & (1 << kMarkWarning)) ? 2 : 0;
        if (!kind) continue;
        cairo_surface_t* icon = FNGETBUILDSTATUSSURFACESIZED(kind, s);
        if (!icon) continue;
        // The height is taken from the start of the document line, so a wrapped line has its image
        // on its first row.
        sptr_t top = FNSCI(widget, SCI_POINTYFROMPOSITION, 0, FNSCI(widget, SCI_POSITIONFROMLINE, (uptr_t)d));
        double y = (double)top + (double)(h - s) / 2.0;
        cairo_save(cr);
        // The clip keeps the image from spilling over the text, and the save and restore pair
        // lifts it again before the next line.
        cairo_rectangle(cr, (double)w0, 0, (double)w1, (double)alloc_h);
        cairo_clip(cr);
        cairo_set_source_surface(cr, icon, x, y);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    return FALSE;
}

void SUBDBGREDRAWMARKERSINNOTEBOOK(GtkWidget* notebook) { for_each_tab(notebook, redraw_debug_markers); }

// Each marker taken off walks every line of the document: a new one has none to take off.
void SUBDBGDRAWMARKERSINNEWTAB(GtkWidget* editor) {
    if (TEDITORTAB* tab = FNGETTABFROMWIDGET(editor)) add_debug_markers(editor, tab);
}

void SUBDBGREDRAWALLMARKERS() {
    SUBDBGREDRAWMARKERSINNOTEBOOK(G_TIDE.NOTEBOOK);
    SUBDBGREDRAWMARKERSINNOTEBOOK(G_TIDE.NOTEBOOK2);
}

// The location is emptied before the redraw, which reads it to decide where the execution marker
// goes.
void SUBDBGCLEAREXECHIGHLIGHT() {
    G_TDBG.EXECFILE.clear();
    G_TDBG.EXECLINE = 0;
    SUBDBGREDRAWALLMARKERS();
}

// path is only lowered here, so its slashes must already be normalised, as SUBDBGHIGHLIGHTLOCATION
// does. The first tab that matches by full path or by file name is brought to the front.
bool FNDBGTRYACTIVATEEXISTINGTAB(GtkWidget* notebook, const std::string& path, intptr_t line) {
    if (!notebook) return false;
    std::string key = FNASCIILOWER(path);
    std::string name = FNEXTRACTFILENAME(key);
    for (int i = 0, n = page_count(notebook); i < n; ++i) {
        GtkWidget* page = nth_page(notebook, i);
        TEDITORTAB* tab = FNISSCINTILLAWIDGET(page) ? FNGETTABFROMWIDGET(page) : nullptr;
        if (!tab || tab->FILEPATH.empty()) continue;
        std::string tab_key = path_key(tab->FILEPATH);
        if (tab_key != key && FNEXTRACTFILENAME(tab_key) != name) continue;
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), i);
        SUBEDITORSCROLLTOLINECOL(page, line, 0, true);
        return true;
    }
    return false;
}

void SUBDBGHIGHLIGHTLOCATION(const std::string& path, int line) {
    if (path.empty() || line < 1) return;
    std::string file = FNNORMALIZESLASHES(path);
    // Stored before any tab is searched, since the redraw at the end reads it. That redraw also
    // takes the marker off the line where execution stopped before.
    G_TDBG.EXECFILE = file;
    G_TDBG.EXECLINE = line;
    // The second notebook is tried only when the first has no match, and the file is opened only
    // when neither has.
    if (!FNDBGTRYACTIVATEEXISTINGTAB(G_TIDE.NOTEBOOK, file, line) &&
        !FNDBGTRYACTIVATEEXISTINGTAB(G_TIDE.NOTEBOOK2, file, line))
        open_debug_location(file, line);
    SUBDBGREDRAWALLMARKERS();
}

// Gives the caret line counted from 1. On false, path and line are left as they were.
bool FNDBGGETACTIVETABFILEANDLINE(std::string& path, int& line) {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab || !tab->SCIWIDGET || tab->FILEPATH.empty()) return false;
    sptr_t pos = FNSCI(tab->SCIWIDGET, SCI_GETCURRENTPOS);
    line = (int)FNSCI(tab->SCIWIDGET, SCI_LINEFROMPOSITION, (uptr_t)pos) + 1;
    path = tab->FILEPATH;
    return true;
}

void SUBDBGTOGGLEBREAKPOINTINACTIVETAB() {
    std::string path;
    int line = 0;
    if (FNDBGGETACTIVETABFILEANDLINE(path, line)) SUBDBGTOGGLEBREAKPOINTAT(path, line);
}

// line counts from 1, but column is a byte offset from the line start, and below 1 it means the
// start itself. In a line from 200 to 210, column 4 goes to 204 and column 50 stops at 210.
void SUBAPPLYSCILINECOLIMMEDIATE(GtkWidget* widget, intptr_t line, intptr_t column, bool focus) {
    if (!FNISSCINTILLAWIDGET(widget) || line < 1) return;
    sptr_t count = line_count(widget);
    if (count > 0 && line > count) line = count;
    sptr_t l = (sptr_t)line - 1;
    // Unfolds the line first; while hidden it has no row of its own to scroll to.
    FNSCI(widget, SCI_ENSUREVISIBLE, (uptr_t)l);
    if (column < 1) {
        FNSCI(widget, SCI_GOTOLINE, (uptr_t)l);
    } else {
        sptr_t start = FNSCI(widget, SCI_POSITIONFROMLINE, (uptr_t)l);
        sptr_t end = FNSCI(widget, SCI_GETLINEENDPOSITION, (uptr_t)l);
        FNSCI(widget, SCI_GOTOPOS, (uptr_t)std::min<sptr_t>(start + column, end));
    }
    sptr_t v = FNSCI(widget, SCI_VISIBLEFROMDOCLINE, (uptr_t)l);
    sptr_t f = FNSCI(widget, SCI_GETFIRSTVISIBLELINE);
    sptr_t n = FNSCI(widget, SCI_LINESONSCREEN);
    FNSCI(widget, SCI_SCROLLCARET);
    // A line near an edge is moved a third of the way down. With 30 rows and the target on row
    // 100, a first row of 75 is left alone, while 72 becomes 90. With 6 rows or fewer no row would
    // count as central, so this step is left out.
    if ((v < f + 3 || v > f + n - 4) && n > 6)
        FNSCI(widget, SCI_SETFIRSTVISIBLELINE, (uptr_t)std::max<sptr_t>(0, v - n / 3));
    sptr_t k = FNSCI(widget, SCI_ANNOTATIONGETLINES, (uptr_t)l);
    // The annotation takes k rows below the line. The view is measured again after the scroll
    // above: with first row 70, 30 rows, the line on row 95 and k = 5, it scrolls 2 more. An
    // annotation about as tall as the window is left, or it would push out the line itself.
    if (k > 0) {
        v = FNSCI(widget, SCI_VISIBLEFROMDOCLINE, (uptr_t)l);
        f = FNSCI(widget, SCI_GETFIRSTVISIBLELINE);
        n = FNSCI(widget, SCI_LINESONSCREEN);
        if (v + k + 1 > f + n - 1 && n > k + 2) FNSCI(widget, SCI_LINESCROLL, 0, (v + k + 1) - (f + n - 1));
    }
    if (focus) gtk_widget_grab_focus(widget);
}

// Owns the request and deletes it. The weak pointer is removed first, because GObject would
// otherwise write to freed memory when the editor goes away later.
gboolean FNIDLEEDITORSCROLLTOLINECOL(gpointer data) {
    auto* p = static_cast<TPENDINGSCROLL*>(data);
    if (p->EDITOR) {
        g_object_remove_weak_pointer(G_OBJECT(p->EDITOR), (gpointer*)&p->EDITOR);
        // An editor that still exists but has been taken out of its notebook is skipped as well.
        if (gtk_widget_get_parent(p->EDITOR)) SUBAPPLYSCILINECOLIMMEDIATE(p->EDITOR, p->LINE, p->COLUMN, p->FOCUS != 0);
    }
    delete p;
    return G_SOURCE_REMOVE;
}

// Scrolls now and once more when the loop is idle, because the number of rows on screen can still
// change while a new tab gets its size.
void SUBEDITORSCROLLTOLINECOL(GtkWidget* editor, intptr_t line, intptr_t column, bool focus) {
    if (!editor || line < 1) return;
    SUBAPPLYSCILINECOLIMMEDIATE(editor, line, column, focus);
    auto* p = new TPENDINGSCROLL{editor, (int32_t)std::min<intptr_t>(line, INT32_MAX),
                                 (int32_t)std::clamp<intptr_t>(column, INT32_MIN, INT32_MAX), (uint8_t)(focus ? 1 : 0)};
    // The weak pointer lets a tab closed before the idle run be skipped.
    g_object_add_weak_pointer(G_OBJECT(editor), (gpointer*)&p->EDITOR);
    g_idle_add(FNIDLEEDITORSCROLLTOLINECOL, p);
}

// Bookmarks (marker 0) in the editor the user works in.
static void goto_bookmark_line(GtkWidget* w, sptr_t l) {
    // A bookmark may sit inside a folded block, which has to open before the caret goes there.
    FNSCI(w, SCI_ENSUREVISIBLE, (uptr_t)l);
    FNSCI(w, SCI_GOTOLINE, (uptr_t)l);
    FNSCI(w, SCI_SCROLLCARET);
    SUBUPDATESTATUSBAR();
}

static sptr_t caret_line(GtkWidget* w) { return FNSCI(w, SCI_LINEFROMPOSITION, (uptr_t)FNSCI(w, SCI_GETCURRENTPOS)); }

void SUBEDITORTOGGLEBOOKMARK() {
    GtkWidget* w = FNGETTARGETSCINTILLAFORVIEW();
    if (!w) return;
    sptr_t l = caret_line(w);
    FNSCI(w, has_marker(w, l, kMarkBookmark) ? SCI_MARKERDELETE : SCI_MARKERADD, (uptr_t)l, kMarkBookmark);
    focus_editor(w);
}

void SUBEDITORNEXTBOOKMARK() {
    GtkWidget* w = FNGETTARGETSCINTILLAFORVIEW();
    if (!w) return;
    // The search starts below the caret line, so a bookmark on that line is not found again at
    // once. With bookmarks on 5 and 20 and the caret on 20, it finds nothing and starts over from
    // the top at 5. The mask 1 is the bit of marker 0.
    sptr_t l = FNSCI(w, SCI_MARKERNEXT, (uptr_t)(caret_line(w) + 1), 1);
    if (l < 0) l = FNSCI(w, SCI_MARKERNEXT, 0, 1);
    if (l >= 0) goto_bookmark_line(w, l);
    focus_editor(w);
}

void SUBEDITORPREVBOOKMARK() {
    GtkWidget* w = FNGETTARGETSCINTILLAFORVIEW();
    if (!w) return;
    sptr_t cur = caret_line(w);
    sptr_t l = cur > 0 ? FNSCI(w, SCI_MARKERPREVIOUS, (uptr_t)(cur - 1), 1) : -1;
    if (l < 0) l = FNSCI(w, SCI_MARKERPREVIOUS, (uptr_t)(line_count(w) - 1), 1);
    if (l >= 0) goto_bookmark_line(w, l);
    focus_editor(w);
}

void SUBEDITORCLEARBOOKMARKS() {
    GtkWidget* w = FNGETTARGETSCINTILLAFORVIEW();
    if (!w) return;
    // The marker number limits this to bookmarks; -1 would take off the breakpoints and build
    // markers too.
    FNSCI(w, SCI_MARKERDELETEALL, kMarkBookmark);
    focus_editor(w);
}
