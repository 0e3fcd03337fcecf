// Find: the search state, scopes, find next and previous with wrap-around, find all and the status texts.
#include "editor/gui_search.h"
#include "editor/gui_search_private.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "codeintel/fb_parser.h"
#include "editor/encoding_utils.h"
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

using namespace editor_private;
using namespace search_private;

// Compiles the find bar's text and toggles into a pattern, runs it over editor buffers or project
// files, and reports through the status label or the results store. Find next and previous go from
// SUBSEARCHEXECUTEFIND to one tab or a round of the open tabs, and both end in
// FNSEARCHINSINGLETAB, which selects the match. Find all gathers rows between begin_results_fill
// and end_results_fill, a pair that must stay balanced because the store is off its view in
// between. Widgets and scope are shared through G_TSEARCH on the main thread, while helper threads
// work on file records handed to them. Whoever compiles a pattern also unrefs it.
TSEARCHSTATE G_TSEARCH;

// A null or foreign widget reads as empty text, so a search without a built bar ends like one with
// nothing typed.
static std::string entry_text(GtkWidget* entry) {
    return entry && GTK_IS_ENTRY(entry) ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
}

std::string FNSEARCHGETFINDTEXT() { return entry_text(G_TSEARCH.FINDENTRY); }
std::string FNSEARCHGETREPLACETEXT() { return entry_text(G_TSEARCH.REPLACEENTRY); }

// A missing toggle counts as off.
bool FNSEARCHOPTIONACTIVE(GtkWidget* toggle) {
    return toggle && GTK_IS_TOGGLE_BUTTON(toggle) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle));
}

void SUBSEARCHSETSTATUS(const std::string& text, bool error) {
    GtkWidget* label = G_TSEARCH.STATUSLABEL;
    if (!label) return;
    if (text.empty()) {
        gtk_label_set_text(GTK_LABEL(label), "");
        gtk_widget_set_tooltip_text(label, nullptr);
        return;
    }
    // The bar cuts the label to 24 characters, so the tooltip carries the whole text.
    gtk_widget_set_tooltip_text(label, text.c_str());
    // The text goes into markup, so a "<" or "&" in it, for example from a pattern error, must be
    // escaped or the label would fail to parse it. The escaped copy is allocated by GLib and freed
    // once it is part of the markup string.
    gchar* escaped = g_markup_escape_text(text.c_str(), (gssize)text.size());
    std::string markup =
        std::string(error ? "<span foreground='#D32F2F' weight='bold'>" : "<span>") + escaped + "</span>";
    g_free(escaped);
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
}

void search_private::status_error(const std::string& text) { SUBSEARCHSETSTATUS(text, true); }
void search_private::status_not_found() { status_error(FNLANGSTR("SEARCH_STATUS_NOT_FOUND", "No matches found")); }
void search_private::status_no_proc() {
    status_error(FNLANGSTR("SEARCH_ERR_NO_PROC", "Cursor is not inside a procedure"));
}

// The caller owns the returned pattern and must unref it. Null has two causes: an empty find text,
// which leaves the status as it was, and a pattern that does not compile, which puts the error
// into the status. regex_mode is set in both cases.
GRegex* FNSEARCHCOMPILEFROMBAR(bool& regex_mode) {
    std::string find = FNSEARCHGETFINDTEXT();
    regex_mode = FNSEARCHOPTIONACTIVE(G_TSEARCH.REGEXTOGGLE);
    if (find.empty()) return nullptr;
    std::string error;
    GRegex* re = FNSEARCHCOMPILEREGEX(find, FNSEARCHOPTIONACTIVE(G_TSEARCH.MATCHCASETOGGLE),
                                      FNSEARCHOPTIONACTIVE(G_TSEARCH.WHOLEWORDTOGGLE), regex_mode, error);
    if (!re) status_error(error);
    return re;
}

std::string FNSEARCHGETSCIUTF8BUFFER(GtkWidget* sci) {
    if (!FNISSCINTILLAWIDGET(sci)) return "";
    sptr_t n = FNSCI(sci, SCI_GETTEXTLENGTH);
    if (n <= 0) return "";
    // SCI_GETTEXT ends its output with a zero byte, so a document of 5 bytes needs a buffer of 6;
    // the resize then drops that byte. Offsets into the returned string equal document positions,
    // which the match code relies on when it selects by offset.
    std::string text((size_t)n + 1, '\0');
    FNSCI(sci, SCI_GETTEXT, (uptr_t)n + 1, (sptr_t)text.data());
    text.resize((size_t)n);
    return text;
}

// The last focused editor wins, but only while it is still in use: the clone view needs an active
// split and is paired with the active tab, and another editor needs a parent and a tab that owns
// it. Otherwise the active tab's own editor is taken. On failure the result and *out_tab are both
// null.
GtkWidget* FNSEARCHGETTARGETSCINTILLA(TEDITORTAB** out_tab) {
    if (out_tab) *out_tab = nullptr;
    GtkWidget* last = G_TIDE.LASTFOCUSEDEDITOR;
    if (FNISSCINTILLAWIDGET(last)) {
        if (last == G_TIDE.CLONESCI) {
            if (is_clone_split())
                if (TEDITORTAB* tab = FNGETACTIVEEDITORTAB()) {
                    if (out_tab) *out_tab = tab;
                    return last;
                }
        } else if (gtk_widget_get_parent(last)) {
            if (TEDITORTAB* tab = FNGETTABFROMWIDGET(last)) {
                if (out_tab) *out_tab = tab;
                return last;
            }
        }
    }
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab || !FNISSCINTILLAWIDGET(tab->SCIWIDGET)) return nullptr;
    if (out_tab) *out_tab = tab;
    return tab->SCIWIDGET;
}

// Pages of the first notebook come before those of the second, and PAGE counts within its own
// notebook. The order matters, as find_in_open_tabs walks the tabs in it. The entries hold plain
// pointers, so a list must not be kept across the closing of a tab.
std::vector<TSEARCHOPENTAB> FNSEARCHCOLLECTALLOPENTABS() {
    std::vector<TSEARCHOPENTAB> tabs;
    for (GtkWidget* nb : {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2})
        for (int i = 0, n = page_count(nb); i < n; ++i)
            if (TEDITORTAB* tab = FNGETTABFROMWIDGET(nth_page(nb, i))) tabs.push_back({tab, nb, i});
    return tabs;
}

TEDITORTAB* FNSEARCHFINDOPENTABBYPATH(const std::string& path, GtkWidget** notebook, int* page) {
    // The outputs are reset first, so a failed lookup leaves null and -1 instead of old values.
    // Unsaved tabs have no path and cannot match.
    if (notebook) *notebook = nullptr;
    if (page) *page = -1;
    if (path.empty()) return nullptr;
    std::string key = FNNORMALIZESLASHES(path);
    for (const TSEARCHOPENTAB& t : FNSEARCHCOLLECTALLOPENTABS())
        if (!t.TAB->FILEPATH.empty() && FNPATHSEQUAL(FNNORMALIZESLASHES(t.TAB->FILEPATH), key)) {
            if (notebook) *notebook = t.NOTEBOOK;
            if (page) *page = t.PAGE;
            return t.TAB;
        }
    return nullptr;
}

// Parses the text anew and picks the innermost procedure around the caret. On false the range is
// left as the whole text, so the result must be checked before the range is used as a procedure.
bool FNSEARCHFINDENCLOSINGPROCBYTERANGE(GtkWidget* sci, const std::string& text, int64_t& start, int64_t& end) {
    start = 0;
    end = (int64_t)text.size();
    if (!FNISSCINTILLAWIDGET(sci) || text.empty()) return false;
    // Scintilla counts lines from 0 and the symbol table from 1, hence the + 1 here and the - 1
    // when the range is turned back into positions.
    intptr_t caret_line = (intptr_t)FNSCI(sci, SCI_LINEFROMPOSITION, FNSCI(sci, SCI_GETCURRENTPOS)) + 1;
    TFBSYMBOLTABLE table;
    SUBFBSYMBOLTABLEINIT(&table);
    SUBFBPARSEBUFFER(text.data(), (intptr_t)text.size(), "active_buffer.bas", &table);
    intptr_t best = 99999999, first = 0, last = 0;
    bool found = false;
    for (intptr_t i = 0; i < table.SYMBOLCOUNT && i < (intptr_t)table.SYMBOLS.size(); ++i) {
        const TFBSYMBOL& s = table.SYMBOLS[(size_t)i];
        bool proc = s.KIND == FBSYM_SUB || s.KIND == FBSYM_FUNCTION || s.KIND == FBSYM_PROPERTY ||
                    s.KIND == FBSYM_CONSTRUCTOR || s.KIND == FBSYM_DESTRUCTOR || s.KIND == FBSYM_OPERATOR;
        // Symbols without a usable line range are skipped along with those that do not hold the
        // caret line.
        if (!proc || s.STARTLINE <= 0 || s.ENDLINE < s.STARTLINE || caret_line < s.STARTLINE || caret_line > s.ENDLINE)
            continue;
        if (s.ENDLINE - s.STARTLINE < best) {
            best = s.ENDLINE - s.STARTLINE;
            first = s.STARTLINE;
            last = s.ENDLINE;
            found = true;
        }
    }
    SUBFBSYMBOLTABLEFREE(&table);
    if (!found) return false;
    intptr_t lines = (intptr_t)FNSCI(sci, SCI_GETLINECOUNT);
    start = FNSCI(sci, SCI_POSITIONFROMLINE, (uptr_t)std::max<intptr_t>(0, first - 1));
    end = FNSCI(sci, SCI_GETLINEENDPOSITION, (uptr_t)(std::min(last, lines) - 1));
    return true;
}

// Takes a document line counted from 0. It is converted to a display line first, because folded or
// wrapped lines make the two differ. The scroll position is read before SCI_SCROLLCARET, so the
// test below judges the view as it was before that scroll.
void SUBSEARCHCENTERLINEIFNEEDED(GtkWidget* sci, int64_t line) {
    if (!FNISSCINTILLAWIDGET(sci)) return;
    int64_t v = FNSCI(sci, SCI_VISIBLEFROMDOCLINE, (uptr_t)line);
    int64_t first = FNSCI(sci, SCI_GETFIRSTVISIBLELINE);
    int64_t n = FNSCI(sci, SCI_LINESONSCREEN);
    FNSCI(sci, SCI_SCROLLCARET);
    if (v >= first + 3 && v <= first + n - 4) return;
    if (n > 6) FNSCI(sci, SCI_SETFIRSTVISIBLELINE, (uptr_t)std::max<int64_t>(0, v - n / 3));
}

// The view a search of tab acts on: the clone view when it is the last focused one and shows this tab.
static GtkWidget* view_of_tab(TEDITORTAB* tab) {
    if (G_TIDE.LASTFOCUSEDEDITOR && G_TIDE.LASTFOCUSEDEDITOR == G_TIDE.CLONESCI &&
        FNISSCINTILLAWIDGET(G_TIDE.CLONESCI) && is_clone_split() && tab == FNGETACTIVEEDITORTAB())
        return G_TIDE.CLONESCI;
    return tab->SCIWIDGET;
}

// Collects the matches of the whole range on each call, since the status shows the position among
// them. index counts from 1. False with count above 0 means that matches exist but none lies
// beyond the caret in the search direction; find_in_current uses this to wrap.
bool FNSEARCHINSINGLETAB(GRegex* pattern, TEDITORTAB* tab, bool forward, bool from_caret, bool proc_scope,
                         int64_t& index, int64_t& count) {
    index = 0;
    count = 0;
    if (!tab || !FNISSCINTILLAWIDGET(tab->SCIWIDGET) || !pattern) return false;
    GtkWidget* view = view_of_tab(tab);
    std::string text = FNSEARCHGETSCIUTF8BUFFER(view);
    if (text.empty()) return false;
    int64_t from = 0, to = (int64_t)text.size();
    // Narrows from and to in place. When the caret is in no procedure the status is set here, and
    // count stays 0.
    if (proc_scope && !FNSEARCHFINDENCLOSINGPROCBYTERANGE(view, text, from, to)) {
        status_no_proc();
        return false;
    }
    std::vector<TSEARCHMATCH> matches;
    count = FNSEARCHCOLLECTMATCHESINRANGE(pattern, text, from, to, matches);
    if (count == 0) return false;
    int64_t chosen = -1;
    if (forward) {
        // The search starts at the selection's edge, so the match selected now is not found again.
        // With matches at 3-6, 10-13 and 20-23 and 10-13 selected, forward takes 20-23 and
        // backward takes 3-6. Without from_caret the first or last match of the range is taken.
        int64_t sel_end = from_caret ? FNSCI(view, SCI_GETSELECTIONEND) : 0;
        for (int64_t i = 0; i < count && chosen < 0; ++i)
            if (!from_caret || matches[(size_t)i].STARTPOS >= sel_end) chosen = i;
    } else {
        int64_t sel_start = from_caret ? FNSCI(view, SCI_GETSELECTIONSTART) : 0;
        for (int64_t i = count - 1; i >= 0 && chosen < 0; --i)
            if (!from_caret || matches[(size_t)i].ENDPOS <= sel_start) chosen = i;
    }
    if (chosen < 0) return false;
    const TSEARCHMATCH& m = matches[(size_t)chosen];
    index = chosen + 1;
    int64_t line = FNSCI(view, SCI_LINEFROMPOSITION, (uptr_t)m.STARTPOS);
    // The line must be unfolded before centering, which works with display lines.
    FNSCI(view, SCI_ENSUREVISIBLE, (uptr_t)line);
    // The new selection is also the starting point of the next search from the caret.
    FNSCI(view, SCI_SETSEL, (uptr_t)m.STARTPOS, (sptr_t)m.ENDPOS);
    SUBSEARCHCENTERLINEIFNEEDED(view, line);
    SUBUPDATESTATUSBAR();
    return true;
}

static void status_match(const char* key, const char* english, int64_t index, int64_t count) {
    SUBSEARCHSETSTATUS(FNLANGFMT2(key, english, std::to_string(index), std::to_string(count)), false);
}

// Tries from the caret first, then once more from the edge of the range. With 4 matches and the
// caret behind the last, the first forward call returns false with count 4 and the second selects
// match 1, shown as "1 of 4 (wrapped)".
static void find_in_current(GRegex* re, bool forward, bool proc_scope) {
    TEDITORTAB* tab = nullptr;
    if (!FNSEARCHGETTARGETSCINTILLA(&tab) || !tab) return;
    int64_t index = 0, count = 0;
    if (FNSEARCHINSINGLETAB(re, tab, forward, true, proc_scope, index, count)) {
        status_match("SEARCH_STATUS_MATCH_FMT", "%1 of %2", index, count);
    } else if (count > 0 && FNSEARCHINSINGLETAB(re, tab, forward, false, proc_scope, index, count)) {
        status_match("SEARCH_STATUS_WRAP_FMT", "%1 of %2 (wrapped)", index, count);
    } else if (count == 0 && !proc_scope) {
        status_not_found();
    }
}

static void find_in_open_tabs(GRegex* re, bool forward) {
    std::vector<TSEARCHOPENTAB> tabs = FNSEARCHCOLLECTALLOPENTABS();
    int64_t m = (int64_t)tabs.size();
    if (m == 0) {
        status_not_found();
        return;
    }
    TEDITORTAB* target = nullptr;
    FNSEARCHGETTARGETSCINTILLA(&target);
    // When the target tab is not in the list, the round starts at the first tab.
    int64_t i = 0;
    for (int64_t k = 0; k < m; ++k)
        if (tabs[(size_t)k].TAB == target) i = k;
    // The bound is inclusive so that the starting tab is visited twice, first from the caret and
    // last from its edge, which reaches the matches on the other side of the caret. With 3 tabs
    // and i = 1 the order is 1, 2, 0, 1 forward and 1, 0, 2, 1 backward. Adding 2 * m keeps the
    // remainder from going negative.
    for (int64_t j = 0; j <= m; ++j) {
        const TSEARCHOPENTAB& t = tabs[(size_t)(forward ? (i + j) % m : (i + 2 * m - j) % m)];
        int64_t index = 0, count = 0;
        if (!FNSEARCHINSINGLETAB(re, t.TAB, forward, j == 0, false, index, count)) continue;
        gtk_notebook_set_current_page(GTK_NOTEBOOK(t.NOTEBOOK), t.PAGE);
        // Makes the next search continue in this tab. The numbers in the status count the matches
        // of this tab, not those of all open tabs.
        G_TIDE.LASTFOCUSEDEDITOR = t.TAB->SCIWIDGET;
        status_match("SEARCH_STATUS_MATCH_FMT", "%1 of %2", index, count);
        return;
    }
    status_not_found();
}

void SUBSEARCHEXECUTEFIND(bool forward) {
    if (FNSEARCHGETFINDTEXT().empty()) {
        SUBSEARCHSETSTATUS("", false);
        return;
    }
    bool regex = false;
    GRegex* re = FNSEARCHCOMPILEFROMBAR(regex);
    if (!re) return;
    // The project scope steps through the open tabs just like the open files scope; closed project
    // files are searched by find all.
    if (G_TSEARCH.SCOPE == 2 || G_TSEARCH.SCOPE == 3)
        find_in_open_tabs(re, forward);
    else
        find_in_current(re, forward, G_TSEARCH.SCOPE == 1);
    g_regex_unref(re);
}

void SUBSEARCHFINDNEXT() { SUBSEARCHEXECUTEFIND(true); }
void SUBSEARCHFINDPREV() { SUBSEARCHEXECUTEFIND(false); }

void SUBSEARCHAPPENDRESULTROW(const std::string& file, int64_t line, const std::string& text, const std::string& path,
                              int64_t start, int64_t end, uint64_t tab_serial) {
    // Without a store the row is dropped and not counted, which keeps RESULTCOUNT in step with the
    // rows.
    if (!G_TSEARCH.RESULTSSTORE) return;
    SUBSEARCHRESULTSMODELAPPEND(G_TSEARCH.RESULTSSTORE, file, line, text, path, start, end, tab_serial);
    ++G_TSEARCH.RESULTCOUNT;
}

// Clearing is a refill with no rows added in between.
void SUBSEARCHCLEARRESULTS() {
    search_private::begin_results_fill();
    search_private::end_results_fill();
}

// A refill starts from a new store off the view: clearing a large store row by row, or filling one that a
// view follows, costs many times the search itself.
void search_private::begin_results_fill() {
    // Stays set until end_results_fill, so a caller must reach that function on every way out.
    G_TSEARCH.RESULTSBUSY = true;
    G_TSEARCH.RESULTCOUNT = 0;
    if (G_TSEARCH.RESULTSVIEW && G_TSEARCH.RESULTSSTORE) {
        // A view letting its model go walks every row it shows; an emptied model ends that walk at once.
        SUBSEARCHRESULTSMODELDROPBEFOREDETACH(G_TSEARCH.RESULTSSTORE);
        gtk_tree_view_set_model(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW), nullptr);  // frees the old store
        // The old store died with the view's reference, so the pointer has to be replaced at once.
        // Until end_results_fill the new store is held by G_TSEARCH alone.
        G_TSEARCH.RESULTSSTORE = new_results_store();
    } else if (G_TSEARCH.RESULTSSTORE) {
        // With no view there is nothing to detach, so the same store is emptied and kept.
        SUBSEARCHRESULTSMODELCLEAR(G_TSEARCH.RESULTSSTORE);
    }
}

void search_private::end_results_fill() {
    // Attaches and unrefs only when the view has no model, which is the state begin_results_fill
    // leaves. Without that test a second call would give away the reference the view depends on.
    if (G_TSEARCH.RESULTSVIEW && G_TSEARCH.RESULTSSTORE &&
        !gtk_tree_view_get_model(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW))) {
        gtk_tree_view_set_model(GTK_TREE_VIEW(G_TSEARCH.RESULTSVIEW), G_TSEARCH.RESULTSSTORE);
        g_object_unref(G_TSEARCH.RESULTSSTORE);  // the view holds the only reference
    }
    G_TSEARCH.RESULTSBUSY = false;
}

std::string search_private::tab_file_text(const TEDITORTAB* tab) {
    return tab->FILEPATH.empty() ? tab->DISPLAYNAME : FNEXTRACTFILENAME(tab->FILEPATH);
}

static void append_file_rows(TSEARCHFILEROWS&& rows) {
    if (!G_TSEARCH.RESULTSSTORE) return;
    // Counted before the move, which hands the rows over to the model.
    G_TSEARCH.RESULTCOUNT += (int64_t)rows.ROWS.size();
    SUBSEARCHRESULTSMODELAPPENDFILE(G_TSEARCH.RESULTSSTORE, std::move(rows));
}

// Appends a row per match; true when there was at least one.
static bool list_matches(GRegex* re, const std::string& text, int64_t from, int64_t to, const std::string& file,
                         const std::string& path, uint64_t serial) {
    TSEARCHFILEROWS rows{file, path, serial, {}, {}};
    int64_t n = FNSEARCHCOLLECTROWSINRANGE(re, text, from, to, rows);
    append_file_rows(std::move(rows));
    return n > 0;
}

// Resolved path and role test of a project item; false for a resource that is not text.
bool search_private::project_item_searchable(const TPROJECTITEM& item, std::string& resolved) {
    resolved = FNRESOLVEPROJECTPATH(item.PATH);
    return item.ROLE != PROJITEM_RESOURCE || FNSEARCHISTEXTRESOURCEFILE(resolved);
}

// The text of a closed project file read in the project's encoding; false when it cannot be read.
bool search_private::read_closed_project_file(const std::string& path, const std::string& project_encoding,
                                              std::string& text, std::string& encoding, bool& bom) {
    return FNFSFILEEXISTS(path) && FNLOADTEXTFILEUTF8(path, project_encoding, text, encoding, bom);
}

namespace {

// A project file of a find all: what the main thread knows of it, then its rows once searched.
struct TFINDALLFILE {
    // Whether a resource is text is found out by reading it, so that test is left to the searching
    // thread.
    bool RESOURCE{false};
    bool OPEN{false};  // TEXT holds the live text of its tab
    std::string TEXT;
    TSEARCHFILEROWS ROWS;
};

// Reads (unless open) and searches one file; any thread.
void search_project_file(GRegex* re, const std::string& encoding, TFINDALLFILE& f) {
    if (f.RESOURCE && !FNSEARCHISTEXTRESOURCEFILE(f.ROWS.PATH)) return;
    std::string read_as;
    bool bom = false;
    // A file that cannot be read ends up with no rows and is passed over in the results without a
    // message.
    if (!f.OPEN && !read_closed_project_file(f.ROWS.PATH, encoding, f.TEXT, read_as, bom)) return;
    if (!f.TEXT.empty()) FNSEARCHCOLLECTROWSINRANGE(re, f.TEXT, 0, (int64_t)f.TEXT.size(), f.ROWS);
    // Swapping with a temporary frees the memory, where clear() could keep it; otherwise the texts
    // of the searched files would pile up until the whole project is done.
    std::string().swap(f.TEXT);
}

// Searches the files on the caller's thread and a few more, each thread with a pattern of its own
// (a pattern keeps state of its first match); returns once all are done.
void search_project_files(GRegex* re, std::vector<TFINDALLFILE>& files) {
    const std::string encoding = G_TIDE.PROJENCODING;
    // The number includes the calling thread. 10 files give 10 / 16 + 1 = 1 and so no helper, 40
    // files give at most 3, and 8 is the upper limit. hardware_concurrency may return 0 when
    // unknown, hence the max with 1.
    const unsigned threads = std::min<unsigned>({std::max(1u, std::thread::hardware_concurrency()), 8u,
                                                 (unsigned)(files.size() / 16 + 1)});
    // fetch_add hands each index to exactly one thread, so the records need no lock as long as the
    // vector is not resized. Results land in the file's own slot, whichever thread finishes first.
    std::atomic<size_t> next{0};
    auto work = [&](GRegex* own) {
        for (size_t i; (i = next.fetch_add(1)) < files.size();) search_project_file(own, encoding, files[i]);
    };
    std::vector<std::thread> helpers;
    std::vector<GRegex*> copies;
    for (unsigned t = 1; t < threads; ++t) {
        GRegex* copy = g_regex_new(g_regex_get_pattern(re), g_regex_get_compile_flags(re),
                                   g_regex_get_match_flags(re), nullptr);
        // A failed copy only means fewer helpers, as the calling thread works through the list as
        // well.
        if (!copy) break;
        try {
            helpers.emplace_back(work, copy);
        } catch (const std::system_error&) {  // no thread: the ones running do the rest
            g_regex_unref(copy);
            break;
        }
        copies.push_back(copy);
    }
    work(re);
    // The helpers use the counter, the encoding and their patterns by reference or pointer, so
    // they must be joined before the patterns are released and before this function returns.
    for (std::thread& t : helpers) t.join();
    for (GRegex* copy : copies) g_regex_unref(copy);
}

}  // namespace

// Open tabs are read here, closed files on several threads; rows keep the items' order.
static int64_t find_all_in_project(GRegex* re) {
    std::vector<TSEARCHOPENTAB> tabs = FNSEARCHCOLLECTALLOPENTABS();
    std::vector<TFINDALLFILE> files;
    files.reserve((size_t)std::max<intptr_t>(0, G_TIDE.PROJITEMCOUNT));
    for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT && i < (intptr_t)G_TIDE.PROJITEMS.size(); ++i) {
        const TPROJECTITEM& item = G_TIDE.PROJITEMS[(size_t)i];
        TFINDALLFILE f;
        f.ROWS.FILE = item.PATH;
        f.ROWS.PATH = FNRESOLVEPROJECTPATH(item.PATH);
        f.RESOURCE = item.ROLE == PROJITEM_RESOURCE;
        // Skips the path lookup when no tab is open.
        TEDITORTAB* tab = tabs.empty() ? nullptr : FNSEARCHFINDOPENTABBYPATH(f.ROWS.PATH, nullptr, nullptr);
        if (tab && FNISSCINTILLAWIDGET(tab->SCIWIDGET)) {
            f.OPEN = true;
            // Widgets may be read on the GTK thread only, so the text is copied before the helpers
            // start. Edits that are not saved yet are therefore searched instead of the file on
            // disk.
            f.TEXT = FNSEARCHGETSCIUTF8BUFFER(tab->SCIWIDGET);
        }
        files.push_back(std::move(f));
    }
    search_project_files(re, files);
    int64_t found = 0;
    // The rows reach the store on this thread after the search is over, in project order. The
    // result counts the files with at least one match.
    for (TFINDALLFILE& f : files) {
        if (f.ROWS.ROWS.empty()) continue;
        ++found;
        append_file_rows(std::move(f.ROWS));
    }
    return found;
}

void SUBSEARCHFINDALL() {
    if (FNSEARCHGETFINDTEXT().empty()) return;
    bool regex = false;
    GRegex* re = FNSEARCHCOMPILEFROMBAR(regex);
    if (!re) return;
    // Comes after the pattern has compiled, so an invalid pattern leaves the earlier results in
    // place. From here on each way out must call end_results_fill and unref the pattern.
    begin_results_fill();
    int64_t files = 0;
    bool no_proc = false;
    if (G_TSEARCH.SCOPE == 2) {
        for (const TSEARCHOPENTAB& t : FNSEARCHCOLLECTALLOPENTABS()) {
            if (!FNISSCINTILLAWIDGET(t.TAB->SCIWIDGET)) continue;
            std::string text = FNSEARCHGETSCIUTF8BUFFER(t.TAB->SCIWIDGET);
            // The serial ties the rows to their tab, as an unsaved tab has no path to be found by.
            if (list_matches(re, text, 0, (int64_t)text.size(), tab_file_text(t.TAB), t.TAB->FILEPATH, t.TAB->SERIAL))
                ++files;
        }
    } else if (G_TSEARCH.SCOPE == 3) {
        if (!G_TIDE.PROJLOADED) {
            end_results_fill();
            g_regex_unref(re);
            status_error(FNLANGSTR("SEARCH_ERR_NO_PROJECT", "No project is currently open"));
            return;
        }
        files = find_all_in_project(re);
    } else {
        TEDITORTAB* tab = nullptr;
        GtkWidget* view = FNSEARCHGETTARGETSCINTILLA(&tab);
        if (view && tab) {
            std::string text = FNSEARCHGETSCIUTF8BUFFER(view);
            int64_t from = 0, to = (int64_t)text.size();
            if (G_TSEARCH.SCOPE == 1 && !FNSEARCHFINDENCLOSINGPROCBYTERANGE(view, text, from, to)) {
                // Remembered so that the general "No matches found" below does not replace the
                // more exact message.
                no_proc = true;
                status_no_proc();
            } else if (list_matches(re, text, from, to, tab_file_text(tab), tab->FILEPATH, 0)) {
                ++files;
            }
        }
    }
    end_results_fill();
    g_regex_unref(re);
    if (G_TSEARCH.RESULTCOUNT == 0) {
        if (!no_proc) status_not_found();
        return;
    }
    SUBSEARCHSETSTATUS(FNLANGFMT2("SEARCH_STATUS_FOUND_ALL", "Found %1 matches in %2 file(s)",
                                  std::to_string(G_TSEARCH.RESULTCOUNT), std::to_string(files)),
                       false);
    if (G_TIDE.BOTTOMNOTEBOOK) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), 2);
}
