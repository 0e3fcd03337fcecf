// The matching block keyword highlight: opener, middles and closer of the block under the caret.
#include "editor/fb_smart_edit.h"
#include "editor/fb_smart_edit_private.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "shell/zunvar.h"

using namespace smart_private;

namespace {

// Highlights the keywords of the block whose keyword is under the caret by filling a Scintilla
// indicator over them. A line is cut into token spans, split at ":" into statements, and a
// statement is classified as opener, middle or closer of a family such as "if". An opener starts a
// search forward, a closer one backward and a middle both, with nesting counted within the family.
// The caret's keyword is marked last, once a partner turned up. The searches reuse the scan buffer
// of the caret's line, so that statement is copied out first.
constexpr intptr_t kSearchLines = 2500;
constexpr intptr_t kBackwardStatements = 32;

}  // namespace

// Kind is 1 for an opener, 2 for a middle, 3 for a closer and 0 for none of these. The span range
// includes both ends, and the columns count from the line's start, so a caller has to add the
// line's position.
void SUBSMARTCLASSIFYBLOCKSTATEMENT(const TSMARTLINETOKSPAN* spans, intptr_t first, intptr_t last, bool then_optional,
                                    intptr_t& kind, std::string& family, int64_t& start_col, int64_t& end_col) {
    kind = 0;
    family.clear();
    start_col = end_col = 0;
    if (!spans || first < 0 || last < first) return;
    auto set = [&](intptr_t k, const std::string& f, intptr_t from, intptr_t to) {
        kind = k;
        family = f;
        start_col = spans[from].STARTCOL;
        end_col = spans[to].ENDCOL;
    };
    if (spans[first].TEXT == "#" && first < last) {
        std::string d = lower(spans[first + 1].TEXT);
        if (one_of(d, {"if", "ifdef", "ifndef"})) set(1, "#if", first, first + 1);
        else if (one_of(d, {"else", "elseif"})) set(2, "#if", first, first + 1);
        else if (d == "endif") set(3, "#if", first, first + 1);
        else if (d == "macro") set(1, "#macro", first, first + 1);
        else if (d == "endmacro") set(3, "#macro", first, first + 1);
        return;
    }
    intptr_t h = first;
    if (one_of(lower(spans[h].TEXT), {"public", "private", "protected"})) {
        if (h == last) return;
        ++h;
    }
    while (h <= last && is_modifier(lower(spans[h].TEXT))) ++h;
    if (h > last) return;
    std::string head = lower(spans[h].TEXT);
    std::string after = h < last ? lower(spans[h + 1].TEXT) : std::string();
    intptr_t c = last - h + 1;
    // A block "If" ends in "Then"; in "If a Then b = 1" the last token is "1", so the line opens
    // nothing. After a trailing "_" the "Then" may be on the next line, hence then_optional.
    bool then_last = lower(spans[last].TEXT) == "then" || then_optional;
    if (head == "declare") return;
    // "Function = 5" has three tokens and would pass the c >= 2 test below as an opener.
    if (one_of(head, {"function", "property", "operator"}) && after == "=") {
        std::string toks[SMART_LINE_SPANS];
        intptr_t n = 0;
        for (intptr_t i = h; i <= last && n < SMART_LINE_SPANS; ++i) toks[n++] = spans[i].TEXT;
        if (is_result_assignment(toks, 0, n)) return;
    }
    if (head == "end") {
        if (one_of(after, {"if", "select", "with", "sub", "function", "property", "constructor", "destructor",
                           "operator", "type", "union", "enum", "namespace", "scope", "extern", "asm"}))
            set(3, after, h, h + 1);
    } else if (head == "endif") {
        set(3, "if", h, h);
    } else if (head == "next") {
        set(3, "for", h, h);
    } else if (head == "loop") {
        set(3, "do", h, h);
    } else if (head == "wend") {
        set(3, "while", h, h);
    } else if (head == "else") {
        if (h == last) set(2, "if", h, h);
    } else if (head == "elseif") {
        if (then_last) set(2, "if", h, h);
    } else if (head == "if") {
        if (then_last) set(1, "if", h, h);
    } else if (head == "select") {
        if (after == "case" && c >= 3) set(1, "select", h, h + 1);
    } else if (head == "case") {
        if (c >= 2) set(2, "select", h, h);
    } else if (head == "for") {
        if (c >= 4) set(1, "for", h, h);
    } else if (head == "do") {
        set(1, "do", h, h);
    } else if (one_of(head, {"while", "with", "sub", "function", "property", "constructor", "destructor", "operator",
                             "union", "enum", "namespace"})) {
        if (c >= 2) set(1, head, h, h);
    } else if (head == "type") {
        // In "Type T As Integer" the third token is "as": an alias with no body to close.
        if (c >= 2 && !(h + 2 <= last && lower(spans[h + 2].TEXT) == "as")) set(1, "type", h, h);
    } else if (one_of(head, {"scope", "asm"})) {
        if (h == last) set(1, head, h, h);
    } else if (head == "extern") {
        if (is_extern_block_tail(h, last + 1, after)) set(1, head, h, h);
    }
}

void SUBSMARTHIGHLIGHTKEYWORDRANGE(GtkWidget* editor, intptr_t start, intptr_t end) {
    if (!editor || start >= end) return;
    FNSCI(editor, SCI_SETINDICATORCURRENT, SMART_BLOCK_INDICATOR);
    FNSCI(editor, SCI_INDICATORFILLRANGE, (uptr_t)start, end - start);
}

namespace {

struct TSTATEMENT {
    intptr_t KIND{0};
    std::string FAMILY;
    int64_t START{0};
    int64_t END{0};
};

// One line's spans and its classified statements; a trailing "_" is dropped and lets "Then" be missing.
struct TLINESCAN {
    TSMARTLINETOKSPAN SPANS[SMART_LINE_SPANS];
    intptr_t COUNT{0};
    // Entries from NSTMTS on may be left over from earlier scans and must not be read.
    TSTATEMENT STMTS[SMART_LINE_SPANS];
    intptr_t NSTMTS{0};

    // depth is the block comment nesting: read as the state before this line and updated to the
    // state after it, which the forward search hands to the next line.
    void scan(const std::string& text, int64_t& depth, intptr_t max_statements) {
        SUBSMARTSCANLINETOKENSPANS(text, depth, SPANS, SMART_LINE_SPANS, COUNT);
        bool flag = false;
        if (COUNT > 0 && SPANS[COUNT - 1].TEXT == "_") {
            --COUNT;
            flag = true;
        }
        NSTMTS = 0;
        intptr_t from = 0;
        // Running to i == COUNT closes the last statement, which has no colon after it: "a : b"
        // has 3 tokens and gives the ranges 0..0 and 2..2.
        for (intptr_t i = 0; i <= COUNT && NSTMTS < max_statements; ++i) {
            if (i < COUNT && SPANS[i].TEXT != ":") continue;
            TSTATEMENT& s = STMTS[NSTMTS++];
            SUBSMARTCLASSIFYBLOCKSTATEMENT(SPANS, from, i - 1, flag, s.KIND, s.FAMILY, s.START, s.END);
            from = i + 1;
        }
    }
};

void mark(GtkWidget* w, sptr_t line_start, const TSTATEMENT& s) {
    SUBSMARTHIGHLIGHTKEYWORDRANGE(w, line_start + (sptr_t)s.START, line_start + (sptr_t)s.END);
}

// One statement met by a search: the kind that nests (openers forward, closers backward) deepens, a
// middle at depth 1 is marked, the partner kind leaves a level; true when that was the last one.
bool visit(GtkWidget* w, sptr_t at, const TSTATEMENT& s, const std::string& family, intptr_t nesting,
           intptr_t& depth) {
    if (s.KIND == 0 || s.FAMILY != family) return false;
    if (s.KIND == nesting) {
        ++depth;
    } else if (s.KIND == 2) {
        // Forward from an "If", a nested "If" makes depth 2, so its "Else" is passed over; its
        // "End If" returns to 1 and the next "End If" reaches 0.
        if (depth == 1) mark(w, at, s);
    } else if (--depth == 0) {
        mark(w, at, s);
        return true;
    }
    return false;
}

// Marks middles at depth 1 and the closer; true when the closer was found.
bool search_forward(GtkWidget* w, intptr_t line, int64_t depth_in, const std::string& family, TLINESCAN& scan) {
    intptr_t last = FNSCI(w, SCI_GETLINECOUNT) - 1;
    intptr_t stop = line + kSearchLines < last ? line + kSearchLines : last;
    int64_t comment = depth_in;
    intptr_t depth = 1;
    for (intptr_t l = line + 1; l <= stop; ++l) {
        std::string text = FNSMARTGETLINETEXT(w, l);
        if (text.empty()) continue;
        scan.scan(text, comment, SMART_LINE_SPANS);
        sptr_t at = FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)l);
        for (intptr_t k = 0; k < scan.NSTMTS; ++k)
            if (visit(w, at, scan.STMTS[k], family, 1, depth)) return true;
    }
    return false;
}

// Marks middles at depth 1 and the opener; true when the opener was found.
bool search_backward(GtkWidget* w, intptr_t line, const std::string& family, TLINESCAN& scan) {
    intptr_t stop = line - kSearchLines > 0 ? line - kSearchLines : 0;
    intptr_t depth = 1;
    for (intptr_t l = line - 1; l >= stop; --l) {
        std::string text = FNSMARTGETLINETEXT(w, l);
        if (text.empty()) continue;
        sptr_t at = FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)l);
        // Going upward, no comment state can be carried from line to line, so it is read from the
        // style of the byte before the line.
        int64_t comment = block_comment_style_before(w, at) ? 1 : 0;
        scan.scan(text, comment, kBackwardStatements);
        for (intptr_t k = scan.NSTMTS - 1; k >= 0; --k)
            if (visit(w, at, scan.STMTS[k], family, 3, depth)) return true;
    }
    return false;
}

}  // namespace

void SUBSMARTEDITUPDATEBLOCKHIGHLIGHT(GtkWidget* editor) {
    if (!editor || !FNISSCINTILLAWIDGET(editor)) return;
    sptr_t length = FNSCI(editor, SCI_GETLENGTH);
    FNSCI(editor, SCI_SETINDICATORCURRENT, SMART_BLOCK_INDICATOR);
    // Old marks go before the checks below, so none stay behind when the setting is off or the
    // caret has left a keyword.
    if (length > 0) FNSCI(editor, SCI_INDICATORCLEARRANGE, 0, length);
    if (!G_TIDE.HIGHLIGHTMATCHINGBLOCKS || !is_freebasic_editor(editor)) return;
    sptr_t caret = FNSCI(editor, SCI_GETCURRENTPOS);
    intptr_t line = FNSCI(editor, SCI_LINEFROMPOSITION, (uptr_t)caret);
    sptr_t line_start = FNSCI(editor, SCI_POSITIONFROMLINE, (uptr_t)line);
    int64_t col = caret - line_start;
    // block_comment_style_before reads styles, here and in the backward search, so the text above
    // the caret's line has to be styled first.
    SUBEDITORENSURESTYLEDTO(editor, line_start);
    int64_t comment = block_comment_style_before(editor, line_start) ? 1 : 0;
    TLINESCAN scan;
    scan.scan(FNSMARTGETLINETEXT(editor, line), comment, SMART_LINE_SPANS);
    TSTATEMENT origin;
    for (intptr_t k = 0; k < scan.NSTMTS; ++k) {
        const TSTATEMENT& s = scan.STMTS[k];
        // Both ends count: for "If" at columns 4 to 6 a caret right after the word, at 6, still
        // matches.
        if (s.KIND > 0 && s.START <= col && s.END >= col) {
            origin = s;
            break;
        }
    }
    if (origin.KIND == 0) return;
    // Inside an Asm block words such as "loop" are instructions, not block keywords; the Asm
    // statements themselves pass.
    if (origin.FAMILY != "asm" && line != 0 && FNSMARTISINSIDEASMBLOCK(editor, line)) return;
    bool found = false;
    // comment now holds the state at the end of the caret's line, where the forward search begins.
    if (origin.KIND == 1 || origin.KIND == 2) found = search_forward(editor, line, comment, origin.FAMILY, scan);
    // The call stands before "|| found" so that a middle is searched backward even after the
    // forward search succeeded.
    if (origin.KIND == 2 || origin.KIND == 3) found = search_backward(editor, line, origin.FAMILY, scan) || found;
    if (found) mark(editor, line_start, origin);
}
