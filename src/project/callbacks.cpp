/*
 * Turns compiler and linker output into rows of the Build Output list and leads from a row to its
 * source line. SUBBUILDOUTPUT classifies a line, resolves its file, maps a quick run's temporary
 * source back to its editor tab and passes the result to SUBBUILDOUTPUTAPPENDROW, which sets the
 * editor marker and stores the row. The list store is the shared state: the location lookup and
 * the jump read path, line, kind and tab serial back from its columns. The cursor handler ignores
 * changes while rows are appended or cleared.
 */
#include "project/callbacks.h"

#include <climits>
#include <cstring>
#include <vector>

#include <glib.h>

#include "editor/gui_editor.h"
#include "editor/encoding_utils.h"
#include "plugins/host/plugin_manager.h"
#include "shell/ui_icons.h"
#include "project/gui_panels.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "shell/gui_panels.h"
#include "shell/zunvar.h"

// A plain flag, not a counter: whoever sets it also resets it to false at the end. Appending
// therefore clears through clear_build_output, as the button handler would reset the flag halfway.
bool G_BBUILDSUPPRESSCURSORJUMP = false;

// ---------------------------------------------------------------------------
// Classification

static bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
static bool ends_with(const std::string& s, const char* p) {
    size_t n = strlen(p);
    return s.size() >= n && s.compare(s.size() - n, n, p) == 0;
}
static bool contains(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

static bool ext_in(const std::string& path, std::initializer_list<const char*> exts) {
    std::string ext = FNEXTRACTFILEEXT(path);
    for (const char* e : exts)
        if (ext == e) return true;
    return false;
}

// "file(line) error|warning ..." of the FreeBASIC compiler.
static bool classify_fb_diagnostic(const std::string& t, const std::string& l, TBUILDLINE& row) {
    intptr_t kind = BUILDKIND_ERROR;
    // Positions found in the lower-case copy l are used on t, so both must have the same length.
    size_t p = l.find(") error ");
    if (p == std::string::npos) {
        p = l.find(") warning ");
        kind = BUILDKIND_WARNING;
    }
    if (p == std::string::npos || p == 0) return false;
    size_t q = t.rfind('(', p - 1);
    if (q == std::string::npos || q == 0) return false;
    std::string digits = FNTRIMWHITE(t.substr(q + 1, p - q - 1));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    int64_t line = 0;
    // Clamps before it can overflow: above 214748363 the next digit gives INT_MAX, and further
    // digits leave it there.
    for (char c : digits) line = line > (INT_MAX - 9) / 10 ? INT_MAX : line * 10 + (c - '0');
    row.KIND = kind;
    row.FILEPART = FNTRIMWHITE(t.substr(0, q));
    row.LINE = (intptr_t)line;
    // Skips ") " and keeps the rest: "src/main.bas(12) error 3: Expected x" gives the message
    // "error 3: Expected x", FILEPART "src/main.bas" and FILESHOWN "main.bas".
    row.MESSAGE = FNTRIMWHITE(t.substr(p + 2));
    std::string name = FNEXTRACTFILENAME(row.FILEPART);
    row.FILESHOWN = name.empty() ? row.FILEPART : name;
    return true;
}

// "prefix: file.o: message" lines of the linker and assembler.
static void take_toolchain_file(const std::string& t, TBUILDLINE& row) {
    // "ld: main.o: in function f" becomes file "main.o" with the message "in function f". When the
    // second part has none of the listed extensions, the row keeps the whole line. FILEPART and
    // LINE stay unset, so such a row has no place to jump to.
    size_t c = t.find(':');
    if (c == std::string::npos) return;
    std::string r = FNTRIMWHITE(t.substr(c + 1));
    size_t k = r.find(':');
    if (k == std::string::npos || k == 0) return;
    std::string cand = FNTRIMWHITE(r.substr(0, k));
    if (!ext_in(cand, {".o", ".obj", ".c", ".s", ".a", ".lib"})) return;
    row.FILESHOWN = FNEXTRACTFILENAME(cand);
    row.MESSAGE = FNTRIMWHITE(r.substr(k + 1));
}

// The same for lines that begin with the file itself. "main.c:5: error: x" gives "main.c" and the
// message "5: error: x"; the line number stays in the text and LINE stays 0.
static void take_leading_file(const std::string& t, TBUILDLINE& row) {
    size_t k = t.find(':');
    if (k == std::string::npos || k == 0) return;
    std::string cand = FNTRIMWHITE(t.substr(0, k));
    if (!ext_in(cand, {".c", ".s", ".o", ".obj", ".bas", ".bi"})) return;
    row.FILESHOWN = FNEXTRACTFILENAME(cand);
    row.MESSAGE = FNTRIMWHITE(t.substr(k + 1));
}

// The first test that hits decides, so their order is part of the result: banner, echoed command,
// FreeBASIC diagnostic with a location, general compiler messages, toolchain lines, then loose
// marks. Matching uses the lower-case copy, while the row gets the trimmed original text.
TBUILDLINE FNCLASSIFYBUILDLINE(const std::string& text) {
    TBUILDLINE row;
    std::string t = FNTRIMWHITE(text);
    std::string l = FNASCIILOWER(t);
    row.MESSAGE = t;
    if (t.empty()) return row;
    if (starts_with(t, "===") && ends_with(t, "===")) {
        // In a banner "succeeded" is looked for first, then "failed" or "error"; any other banner
        // is information.
        row.KIND = contains(l, "succeeded") ? BUILDKIND_SUCCESS
                   : (contains(l, "failed") || contains(l, "error")) ? BUILDKIND_ERROR
                                                                     : BUILDKIND_INFO;
        return row;
    }
    // Stays information, even when the text behind "> " holds something like ": error:".
    if (starts_with(t, "> ")) return row;
    if (classify_fb_diagnostic(t, l, row)) return row;
    if (starts_with(l, "error ") || starts_with(l, "error:") || contains(l, "fbc: error ")) {
        row.KIND = BUILDKIND_ERROR;
        return row;
    }
    if (starts_with(l, "warning ") || starts_with(l, "warning:") || contains(l, "fbc: warning ")) {
        row.KIND = BUILDKIND_WARNING;
        return row;
    }
    if (starts_with(l, "ld:") || starts_with(l, "collect2:") || starts_with(l, "as:") || starts_with(l, "gcc:") ||
        starts_with(l, "clang:") || contains(l, "/ld:") || contains(l, "/as:")) {
        // A line from a toolchain program counts as an error unless it calls itself a warning,
        // because its context lines often carry neither word.
        row.KIND = (contains(l, "warning:") || contains(l, "предупреждение:")) ? BUILDKIND_WARNING : BUILDKIND_ERROR;
        take_toolchain_file(t, row);
        return row;
    }
    // Has to come before the error marks: a warning that also mentions "undefined reference" stays
    // a warning.
    if (contains(l, ": warning:") || contains(l, ": предупреждение:")) {
        row.KIND = BUILDKIND_WARNING;
        return row;
    }
    // The Russian texts serve toolchains that answer in that language; one message is listed with
    // both "ё" and "е", since these are different bytes.
    static const char* error_marks[] = {": error:",
                                        ": fatal error:",
                                        ": ошибка:",
                                        "undefined reference",
                                        "неопределённая ссылка",
                                        "неопределенная ссылка",
                                        "multiple definition",
                                        "множественное определение",
                                        "cannot find -l",
                                        "не удаётся найти -l"};
    for (const char* m : error_marks) {
        if (contains(l, m)) {
            row.KIND = BUILDKIND_ERROR;
            take_leading_file(t, row);
            return row;
        }
    }
    // Unrecognized text is kept whole as information.
    return row;
}

std::string FNRESOLVEBUILDDIAGNOSTICFILE(const std::string& file_part) {
    std::string f = FNNORMALIZESLASHES(FNTRIMWHITE(file_part));
    if (f.empty()) return "";
    // A leading slash or a drive letter's colon means absolute, and such a path is returned
    // without checking that the file exists.
    if (f[0] == '/' || (f.size() > 1 && f[1] == ':')) return FNTONATIVEPATH(f);
    std::vector<std::string> candidates;
    if (G_TIDE.PROJLOADED && !G_TIDE.PROJDIR.empty()) candidates.push_back(FNRESOLVEPROJECTPATH(f));
    gchar* cwd = g_get_current_dir();
    // g_get_current_dir returns an allocated string, so it is copied before being freed.
    std::string here = cwd ? FNNORMALIZESLASHES(cwd) : "";
    g_free(cwd);
    if (!here.empty()) candidates.push_back(FNTONATIVEPATH(here + "/" + f));
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (tab && !tab->FILEPATH.empty()) {
        std::string dir = FNEXTRACTDIR(tab->FILEPATH);
        if (!dir.empty()) candidates.push_back(FNTONATIVEPATH(dir + "/" + f));
    }
    for (const std::string& c : candidates)
        if (FNFSFILEEXISTS(c)) return c;
    // Nothing was found on disk; the relative part still goes into the row, so the row shows what
    // the compiler named.
    return FNTONATIVEPATH(f);
}

// ---------------------------------------------------------------------------
// Rows

void SUBBUILDOUTPUT(const std::string& text, bool clear_first, intptr_t kind) {
    if (!G_TIDE.BUILDOUTPUTSTORE) return;
    TBUILDLINE row = FNCLASSIFYBUILDLINE(text);
    // BUILDKIND_CLASSIFY (0) keeps the kind found in the text. A positive kind replaces only that;
    // file, line and message stay as parsed.
    if (kind > 0) row.KIND = kind;
    std::string full = row.FILEPART.empty() ? "" : FNRESOLVEBUILDDIAGNOSTICFILE(row.FILEPART);
    uint64_t serial = 0;
    TQUICKRUNTARGET qr;
    // A quick run compiles a temporary source, so a diagnostic naming that file is shown under the
    // tab's name and path. The serial ties the row to the tab even when that path is empty.
    if (row.LINE >= 1 && !full.empty() && FNBUILDERGETQUICKRUNTAB(qr) && !qr.TEMPSOURCE.empty() &&
        FNPATHSEQUAL(qr.TEMPSOURCE, full)) {
        row.FILESHOWN = qr.DISPLAYNAME;
        full = qr.FILEPATH;
        serial = qr.TABSERIAL;
    }
    SUBBUILDOUTPUTAPPENDROW(row.KIND, row.FILESHOWN, row.LINE, row.MESSAGE, full, clear_first, serial);
}

// Markers are made from rows, so they are removed together with them.
static void clear_build_output() {
    if (G_TIDE.BUILDOUTPUTSTORE) gtk_list_store_clear(G_TIDE.BUILDOUTPUTSTORE);
    SUBEDITORCLEARALLBUILDDIAGNOSTICS();
}

void SUBBUILDOUTPUTAPPENDROW(intptr_t kind, const std::string& file_shown, int64_t line, const std::string& message,
                             const std::string& full_path, bool clear_first, uint64_t tab_serial) {
    GtkListStore* store = G_TIDE.BUILDOUTPUTSTORE;
    if (!store) return;
    // Set before the clearing, since emptying or filling the store can move the view's cursor and
    // so call CBONBUILDOUTPUTCURSORCHANGED.
    G_BBUILDSUPPRESSCURSORJUMP = true;
    if (clear_first) clear_build_output();
    // The column holds a gint, so larger numbers are capped; 0 means a row without a line.
    if (line > INT_MAX) line = INT_MAX;
    if (line < 0) line = 0;
    if (line >= 1 && (kind == BUILDKIND_ERROR || kind == BUILDKIND_WARNING))
        SUBEDITORADDBUILDDIAGNOSTICMARKER(full_path, tab_serial ? FNFINDEDITORTABBYSERIAL(tab_serial) : nullptr,
                                          (intptr_t)line, kind);
    // GTK expects valid UTF-8, while compiler output can hold any bytes.
    std::string shown = FNSANITIZEUTF8STRING(file_shown);
    std::string msg = FNSANITIZEUTF8STRING(message);
    std::string line_text = line >= 1 ? std::to_string(line) : "";
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    // The store copies the strings, so the local buffers may end with this function. The serial
    // travels as a number in a pointer column and is not an address; -1 ends the column list.
    gtk_list_store_set(store, &it, BUILDCOL_ICON, FNGETBUILDSTATUSSURFACE(kind), BUILDCOL_FILESHOWN, shown.c_str(),
                       BUILDCOL_LINETEXT, line_text.c_str(), BUILDCOL_MESSAGE, msg.c_str(), BUILDCOL_FULLPATH,
                       full_path.c_str(), BUILDCOL_LINE, (gint)line, BUILDCOL_TABREF,
                       (gpointer)(uintptr_t)tab_serial, BUILDCOL_KIND, (gint)kind, -1);
    if (G_TIDE.BUILDOUTPUTVIEW) {
        // The path belongs to this function and must be freed. Scrolling to it keeps the newest
        // row in view.
        GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &it);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(G_TIDE.BUILDOUTPUTVIEW), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }
    G_BBUILDSUPPRESSCURSORJUMP = false;
}

static std::string row_string(GtkTreeModel* m, GtkTreeIter* it, int col) {
    gchar* s = nullptr;
    // For a string column this hands out a new copy, or null for an unset cell, which becomes an
    // empty string.
    gtk_tree_model_get(m, it, col, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

static gint row_int(GtkTreeModel* m, GtkTreeIter* it, int col) {
    gint v = 0;
    gtk_tree_model_get(m, it, col, &v, -1);
    return v;
}

static uint64_t row_serial(GtkTreeModel* m, GtkTreeIter* it) {
    gpointer p = nullptr;
    gtk_tree_model_get(m, it, BUILDCOL_TABREF, &p, -1);
    return (uint64_t)(uintptr_t)p;
}

std::string FNBUILDGETDIAGNOSTICFORLOCATION(const std::string& path, TEDITORTAB* tab, intptr_t line,
                                            intptr_t& out_kind) {
    // Set up front so the caller has a defined value when nothing matches; an empty result then
    // means no diagnostic.
    out_kind = BUILDKIND_ERROR;
    if (!G_TIDE.BUILDOUTPUTSTORE || line < 1) return "";
    GtkTreeModel* m = GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE);
    std::string out;
    bool any_error = false, any = false;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gint kind = row_int(m, &it, BUILDCOL_KIND);
        if (row_int(m, &it, BUILDCOL_LINE) != line || (kind != BUILDKIND_ERROR && kind != BUILDKIND_WARNING)) continue;
        // Serial 0 stands for no tab and must not match, or every row without a tab would belong
        // to a tab whose serial is 0.
        bool match = tab && tab->SERIAL != 0 && row_serial(m, &it) == tab->SERIAL;
        std::string full = row_string(m, &it, BUILDCOL_FULLPATH);
        if (!match && !path.empty() && !full.empty()) match = FNPATHSEQUAL(full, path);
        if (!match) continue;
        std::string msg = FNTRIMWHITE(row_string(m, &it, BUILDCOL_MESSAGE));
        // An empty message is left out of the kind as well as the text.
        if (msg.empty()) continue;
        if (!out.empty()) out += '\n';
        out += msg;
        any = true;
        any_error = any_error || kind == BUILDKIND_ERROR;
    }
    if (any) out_kind = any_error ? BUILDKIND_ERROR : BUILDKIND_WARNING;
    return out;
}

// ---------------------------------------------------------------------------
// Jumping to a row's location

static bool find_tab_page(TEDITORTAB* tab, GtkWidget** out_nb, intptr_t* out_page) {
    // Tabs can sit in either of two notebooks. The search is by identity, so it also finds a tab
    // without a path; the out values are written only on success.
    GtkWidget* books[] = {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2};
    for (GtkWidget* nb : books) {
        if (!nb) continue;
        gint n = gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb));
        for (gint i = 0; i < n; ++i) {
            if (FNGETTABFROMWIDGET(gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i)) == tab) {
                *out_nb = nb;
                *out_page = i;
                return true;
            }
        }
    }
    return false;
}

TEDITORTAB* FNBUILDFINDOPENTABBYPATH(const std::string& path, GtkWidget** out_notebook,
                                     intptr_t* out_page) {
    // Both out pointers may be null. Otherwise they are reset first, so a failed search leaves
    // null and -1.
    if (out_notebook) *out_notebook = nullptr;
    if (out_page) *out_page = -1;
    GtkWidget* books[] = {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2};
    for (GtkWidget* nb : books) {
        if (!nb) continue;
        gint n = gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb));
        for (gint i = 0; i < n; ++i) {
            TEDITORTAB* tab = FNGETTABFROMWIDGET(gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i));
            // Untitled tabs have no path to compare; they are reached through their serial
            // instead.
            if (!tab || tab->FILEPATH.empty()) continue;
            if (!FNPATHSEQUAL(tab->FILEPATH, path)) continue;
            if (out_notebook) *out_notebook = nb;
            if (out_page) *out_page = i;
            return tab;
        }
    }
    return nullptr;
}

void SUBBUILDJUMPTODIAGNOSTICPATH(GtkTreePath* row_path) {
    if (!G_TIDE.BUILDOUTPUTSTORE || !row_path) return;
    GtkTreeModel* m = GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE);
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter(m, &it, row_path)) return;
    // Everything is copied from the row before a file is opened, so the steps below do not depend
    // on the iterator.
    std::string msg = row_string(m, &it, BUILDCOL_MESSAGE);
    std::string full = row_string(m, &it, BUILDCOL_FULLPATH);
    gint line = row_int(m, &it, BUILDCOL_LINE);
    gint kind = row_int(m, &it, BUILDCOL_KIND);
    uint64_t serial = row_serial(m, &it);
    if (line < 1) return;
    GtkWidget* nb = nullptr;
    intptr_t page = -1;
    TEDITORTAB* tab = nullptr;
    if (!full.empty()) {
        tab = FNBUILDFINDOPENTABBYPATH(full, &nb, &page);
        if (!tab && FNFSFILEEXISTS(full)) {
            // Opening returns no tab, hence the second search, which also fetches the notebook and
            // page.
            SUBOPENFILEBYPATH(full);
            tab = FNBUILDFINDOPENTABBYPATH(full, &nb, &page);
        }
    }
    // Reached when the path is empty or leads to no tab, as with a quick run of an untitled one. A
    // tab found by serial must still have a page in a notebook.
    if (!tab && serial) {
        tab = FNFINDEDITORTABBYSERIAL(serial);
        if (tab && !find_tab_page(tab, &nb, &page)) tab = nullptr;
    }
    if (!tab || !nb) return;
    // The page is brought to the front first, so the scrolling below happens in the visible
    // editor.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), (gint)page);
    if (tab->SCIWIDGET) {
        SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(tab->SCIWIDGET, line, kind, msg);
        SUBEDITORSCROLLTOLINECOL(tab->SCIWIDGET, line, 0, false);
        SUBUPDATESTATUSBAR();
    }
}

// ---------------------------------------------------------------------------
// Handlers

void CBONBUILDOUTPUTCLEARCLICKED(GtkButton*, gpointer) {
    G_BBUILDSUPPRESSCURSORJUMP = true;
    clear_build_output();
    G_BBUILDSUPPRESSCURSORJUMP = false;
}

void CBONBUILDOUTPUTCURSORCHANGED(GtkTreeView* view, gpointer) {
    if (G_BBUILDSUPPRESSCURSORJUMP || G_TIDE.DIFFVIEWACTIVE || !G_TIDE.BUILDOUTPUTSTORE || !view) return;
    GtkTreePath* path = nullptr;
    // Gives a path the caller must free, or null when the view has no cursor.
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (!path) return;
    SUBBUILDJUMPTODIAGNOSTICPATH(path);
    gtk_tree_path_free(path);
}

gboolean CBONBUILDOUTPUTBUTTONPRESS(GtkWidget* view, GdkEventButton* event, gpointer) {
    // The second press of a double click also arrives as an event type of its own, which is
    // ignored here.
    if (!event || event->type != GDK_BUTTON_PRESS || !view) return FALSE;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), (gint)event->x, (gint)event->y, &path, nullptr, nullptr,
                                  nullptr);
    if (event->button == 1) {
        // Shift and Ctrl clicks change the selection, so they do not jump.
        bool plain = (event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) == 0;
        if (path && plain && !G_TIDE.DIFFVIEWACTIVE && G_TIDE.BUILDOUTPUTSTORE) SUBBUILDJUMPTODIAGNOSTICPATH(path);
        if (path) gtk_tree_path_free(path);
        // FALSE lets the view go on with its own handling of the click.
        return FALSE;
    }
    if (event->button == 3) {
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
        // A right click inside the selection keeps it, so the menu can act on several rows;
        // outside it, the clicked row becomes the only one selected.
        if (path && !gtk_tree_selection_path_is_selected(sel, path)) {
            gtk_tree_selection_unselect_all(sel);
            gtk_tree_selection_select_path(sel, path);
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
        }
        if (path) gtk_tree_path_free(path);
        SUBBUILDOUTPUTSHOWCONTEXTMENU(event);
        // TRUE ends the event here, so the view's own handler does not change the selection again.
        return TRUE;
    }
    if (path) gtk_tree_path_free(path);
    return FALSE;
}
