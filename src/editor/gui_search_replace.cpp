// Replace: the selected match, and every match of a scope with its report.
#include <algorithm>
#include <cstring>

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "editor/encoding_utils.h"
#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "editor/gui_search_private.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

using namespace search_private;

// Cuts the common start and end off both texts and replaces only the bytes between them. From "foo
// bar baz" to "foo qux baz", p and s are both 4, so bytes 4 to 7 become "qux". old_text must be
// what the view holds now, because p and s are used as positions in it.
void SUBSEARCHAPPLYINCREMENTALREPLACETOSCI(GtkWidget* sci, const std::string& old_text, const std::string& new_text) {
    if (!FNISSCINTILLAWIDGET(sci)) return;
    sptr_t anchor = FNSCI(sci, SCI_GETANCHOR), caret = FNSCI(sci, SCI_GETCURRENTPOS);
    sptr_t first = FNSCI(sci, SCI_GETFIRSTVISIBLELINE);
    FNSCI(sci, SCI_BEGINUNDOACTION);
    // Keeping p + s within the shorter length stops the two common parts from overlapping. From
    // "aa" to "aaa", p takes 2 and s stays 0, which leaves one "a" to insert at position 2.
    size_t n = std::min(old_text.size(), new_text.size()), p = 0, s = 0;
    while (p < n && old_text[p] == new_text[p]) ++p;
    while (p + s < n && old_text[old_text.size() - 1 - s] == new_text[new_text.size() - 1 - s]) ++s;
    FNSCI(sci, SCI_SETTARGETSTART, p);
    FNSCI(sci, SCI_SETTARGETEND, old_text.size() - s);
    size_t len = new_text.size() - s - p;
    FNSCI(sci, SCI_REPLACETARGET, len, (sptr_t)(new_text.data() + p));
    sptr_t doc_len = FNSCI(sci, SCI_GETLENGTH);
    // Anchor and caret keep their byte offsets, cut to the new length in case the text got
    // shorter. SCI_SETSEL scrolls the caret into view, so the first visible line must be restored
    // after it.
    FNSCI(sci, SCI_SETSEL, (uptr_t)std::min(anchor, doc_len), std::min(caret, doc_len));
    FNSCI(sci, SCI_SETFIRSTVISIBLELINE, (uptr_t)first);
    FNSCI(sci, SCI_ENDUNDOACTION);
}

// Replaces the selection only when it is exactly one match, then runs the find. With no matching
// selection the text stays as it is and only the find runs.
void SUBSEARCHREPLACEONE() {
    if (FNSEARCHGETFINDTEXT().empty()) return;
    bool regex = false;
    GRegex* re = FNSEARCHCOMPILEFROMBAR(regex);
    if (!re) return;
    GtkWidget* sci = FNSEARCHGETTARGETSCINTILLA(nullptr);
    if (!sci) {
        g_regex_unref(re);
        return;
    }
    int64_t s = FNSCI(sci, SCI_GETSELECTIONSTART), e = FNSCI(sci, SCI_GETSELECTIONEND);
    std::string text = FNSEARCHGETSCIUTF8BUFFER(sci);
    bool is_match = false;
    if (s < e && (int64_t)text.size() >= e) {
        GMatchInfo* mi = nullptr;
        gint ms = -1, me = -1;
        // The subject starts at 0, so a lookbehind sees the text before the selection, and ends at
        // e, so a greedy match cannot run past it. The search from s is not anchored, hence the
        // check of both ends: with 8 to 13 selected and a match at 10 to 13, nothing is replaced.
        if (g_regex_match_full(re, text.data(), (gssize)e, (gint)s, (GRegexMatchFlags)0, &mi, nullptr))
            g_match_info_fetch_pos(mi, 0, &ms, &me);
        g_match_info_free(mi);
        is_match = ms == s && me == e;
    }
    if (is_match) {
        std::string error;
        std::string piece = FNSEARCHBUILDREPLACEMENTFORMATCH(re, text.substr(0, (size_t)e), s, e,
                                                             FNSEARCHGETREPLACETEXT(), regex, error);
        // A replacement that cannot be built leaves the document untouched and skips the find.
        if (!error.empty()) {
            g_regex_unref(re);
            status_error(error);
            return;
        }
        FNSCI(sci, SCI_BEGINUNDOACTION);
        FNSCI(sci, SCI_SETTARGETSTART, (uptr_t)s);
        FNSCI(sci, SCI_SETTARGETEND, (uptr_t)e);
        FNSCI(sci, SCI_REPLACETARGET, piece.size(), (sptr_t)piece.data());
        // Leaves an empty selection behind the inserted text for the find that follows: a match at
        // 10 replaced by 5 bytes puts the caret at 15.
        FNSCI(sci, SCI_SETSEL, (uptr_t)(s + (int64_t)piece.size()), (sptr_t)(s + (int64_t)piece.size()));
        FNSCI(sci, SCI_ENDUNDOACTION);
    }
    g_regex_unref(re);
    SUBSEARCHEXECUTEFIND(true);
}

namespace {

// One document with at least one replacement. LINE is that of the first match, and SERIAL is 0 for
// a file that was changed without being open.
struct TREPLACERECORD {
    std::string DISPLAY;
    int64_t COUNT{0};
    std::string PATH;
    int64_t LINE{1};
    uint64_t SERIAL{0};
};

// State handed through all helpers of one Replace All. It does not release PATTERN;
// SUBSEARCHREPLACEALL does that once the scope is done.
struct TREPLACERUN {
    GRegex* PATTERN{nullptr};
    std::string REPLACEMENT;
    bool REGEX{false};
    std::vector<TREPLACERECORD> RECORDS;
    std::string ERROR;  // set when a replacement failed; the run stops there
};

int64_t line_of(const std::string& text, int64_t pos) {
    return 1 + (int64_t)std::count(text.begin(), text.begin() + pos, '\n');
}

// Replaces in text[from, to); false on a replacement error (kept in the run). count 0: nothing to do.
bool replace_text(TREPLACERUN& run, const std::string& text, int64_t from, int64_t to, std::string& out, int64_t& count,
                  int64_t& line) {
    int64_t first = 0;
    if (!FNSEARCHREPLACEINSTRING(run.PATTERN, text, from, to, run.REPLACEMENT, run.REGEX, out, count, run.ERROR,
                                 &first))
        return false;
    // The line is counted in the old text, but it holds for the new one too, since nothing before
    // the first match changes.
    line = count > 0 ? line_of(text, first) : 1;
    return true;
}

// One open document: its view's text replaced in place as one undo step.
bool replace_in_view(TREPLACERUN& run, GtkWidget* view, TEDITORTAB* tab, int64_t from, int64_t to,
                     const std::string& text, const std::string& display, bool save) {
    std::string out;
    int64_t count = 0, line = 1;
    if (!replace_text(run, text, from, to, out, count, line)) return false;
    if (count == 0) return true;
    // Matches replaced by identical text leave the view and its undo history alone, yet they still
    // count and get a record.
    if (out != text) SUBSEARCHAPPLYINCREMENTALREPLACETOSCI(view, text, out);
    uint64_t serial = tab->SERIAL;
    std::string path = tab->FILEPATH;
    if (save) FNSAVETAB(tab, false);  // may run a dialog: the tab is not used after it
    run.RECORDS.push_back({display, count, path, line, serial});
    return true;
}

// A project file that is not open: rewritten in the encoding and mark it was read with.
bool replace_in_closed_file(TREPLACERUN& run, const TPROJECTITEM& item, const std::string& path) {
    std::string text, encoding, out;
    bool bom = false;
    // A file that cannot be read is skipped and the run goes on; false is kept for replacement
    // errors, which stop it.
    if (!read_closed_project_file(path, G_TIDE.PROJENCODING, text, encoding, bom)) return true;
    int64_t count = 0, line = 1;
    if (!replace_text(run, text, 0, (int64_t)text.size(), out, count, line)) return false;
    if (count == 0) return true;
    // The begin and end calls must stay paired, so the end comes before the result is looked at
    // and also runs after a failed write.
    SUBEDITORBEGINEXTERNALCHANGEMUTE();
    bool written = FNSAVETEXTFILEFROMUTF8(path, out, encoding, bom);
    SUBEDITORENDEXTERNALCHANGEMUTE();
    // A failed write is logged and gets no record, so the reported totals cover only files that
    // were written.
    if (!written) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_SAVE_ERR", "Error saving file: %1", path));
        return true;
    }
    SUBINTELLISENSEUPDATESINGLEFILE(path);
    run.RECORDS.push_back({item.PATH, count, path, line, 0});
    return true;
}

bool replace_in_project(TREPLACERUN& run) {
    // Both limits are read again on each pass, so a project list that shrinks during a save ends
    // the loop instead of being indexed past its end.
    for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT && i < (intptr_t)G_TIDE.PROJITEMS.size(); ++i) {
        TPROJECTITEM item = G_TIDE.PROJITEMS[(size_t)i];  // a save may run the main loop
        std::string path;
        if (!project_item_searchable(item, path)) continue;
        TEDITORTAB* tab = FNSEARCHFINDOPENTABBYPATH(path, nullptr, nullptr);
        // An open file is changed through its view, so unsaved edits in it are part of the text
        // searched, and is then saved. INT64_MAX stands for the end of the text, which
        // FNSEARCHREPLACEINSTRING has to accept.
        bool ok = tab && FNISSCINTILLAWIDGET(tab->SCIWIDGET)
                      ? replace_in_view(run, tab->SCIWIDGET, tab, 0, INT64_MAX,
                                        FNSEARCHGETSCIUTF8BUFFER(tab->SCIWIDGET), item.PATH, true)
                      : replace_in_closed_file(run, item, path);
        if (!ok) return false;
    }
    return true;
}

// Changes stay unsaved in the editors, unlike those of the project scope. The first replacement
// error ends the loop, and tabs already changed keep their new text.
bool replace_in_open_tabs(TREPLACERUN& run) {
    for (const TSEARCHOPENTAB& t : FNSEARCHCOLLECTALLOPENTABS()) {
        if (!FNISSCINTILLAWIDGET(t.TAB->SCIWIDGET)) continue;
        std::string text = FNSEARCHGETSCIUTF8BUFFER(t.TAB->SCIWIDGET);
        if (!replace_in_view(run, t.TAB->SCIWIDGET, t.TAB, 0, (int64_t)text.size(), text, tab_file_text(t.TAB), false))
            return false;
    }
    return true;
}

// Scopes 0 and 1; false when nothing is to be reported (the status says why).
bool replace_in_current(TREPLACERUN& run) {
    TEDITORTAB* tab = nullptr;
    GtkWidget* view = FNSEARCHGETTARGETSCINTILLA(&tab);
    if (!view || !tab) {
        status_not_found();
        return false;
    }
    std::string text = FNSEARCHGETSCIUTF8BUFFER(view);
    int64_t from = 0, to = (int64_t)text.size();
    // The range starts as the whole document; only scope 1 calls the function that narrows it to
    // the enclosing procedure.
    if (G_TSEARCH.SCOPE == 1 && !FNSEARCHFINDENCLOSINGPROCBYTERANGE(view, text, from, to)) {
        status_no_proc();
        return false;
    }
    return replace_in_view(run, view, tab, from, to, text, tab_file_text(tab), false);
}

// Sums the records, so counts of 3 and 2 give "5 occurrence(s) in 2 file(s)", then fills the
// results list with one row per record.
void report(const TREPLACERUN& run) {
    int64_t total = 0;
    for (const TREPLACERECORD& r : run.RECORDS) total += r.COUNT;
    std::string status = FNLANGFMT2("SEARCH_STATUS_REPLACED_ALL", "Replaced %1 occurrence(s) in %2 file(s)",
                                    std::to_string(total), std::to_string(run.RECORDS.size()));
    SUBSEARCHSETSTATUS(status, false);
    SUBLOGOUTPUT("=== " + status + " ===");
    begin_results_fill();
    for (const TREPLACERECORD& r : run.RECORDS) {
        std::string per_file =
            FNLANGFMT1("SEARCH_RES_FILE_REPLACED_FMT", "Replaced %1 occurrence(s)", std::to_string(r.COUNT));
        SUBLOGOUTPUT("  - " + r.DISPLAY + ": " + per_file);
        // Start and end are both 0, which makes a later jump go to the start of the line instead
        // of selecting a range.
        SUBSEARCHAPPENDRESULTROW(r.DISPLAY, r.LINE, per_file, r.PATH, 0, 0, r.SERIAL);
    }
    end_results_fill();
    if (G_TIDE.BOTTOMNOTEBOOK) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), 2);
}

}  // namespace

// Runs the chosen scope, collecting records and perhaps an error in run, and reports afterwards.
// The debugger check sits here, so callers need none of their own.
void SUBSEARCHREPLACEALL() {
    if (G_TDBG.TARGETSTATE != 0 || FNSEARCHGETFINDTEXT().empty()) return;
    TREPLACERUN run;
    run.PATTERN = FNSEARCHCOMPILEFROMBAR(run.REGEX);
    if (!run.PATTERN) return;
    run.REPLACEMENT = FNSEARCHGETREPLACETEXT();
    bool reportable = true;
    if (G_TSEARCH.SCOPE == 2) {
        replace_in_open_tabs(run);
    } else if (G_TSEARCH.SCOPE == 3) {
        if (G_TIDE.PROJLOADED)
            replace_in_project(run);
        else {
            status_error(FNLANGSTR("SEARCH_ERR_NO_PROJECT", "No project is currently open"));
            reportable = false;
        }
    } else {
        reportable = replace_in_current(run);
    }
    g_regex_unref(run.PATTERN);
    // Files changed before a replacement error are still reported: written files never go untold.
    if (!run.RECORDS.empty()) report(run);
    // Comes after report so that the error replaces the success status. The not-found status is
    // held back when a scope has already set its own message.
    if (!run.ERROR.empty())
        status_error(run.ERROR);
    else if (run.RECORDS.empty() && reportable)
        status_not_found();
}

// SUBSEARCHREPLACEONE does not look at the debugger state itself, so the check has to be made
// here.
void CBONSEARCHREPLACEONECLICKED(GtkButton*, gpointer) {
    if (G_TDBG.TARGETSTATE == 0) SUBSEARCHREPLACEONE();
}

void CBONSEARCHREPLACEALLCLICKED(GtkButton*, gpointer) { SUBSEARCHREPLACEALL(); }
