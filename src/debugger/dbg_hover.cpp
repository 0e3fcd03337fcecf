// Hover evaluation: the value under the resting mouse, from the locals shown or from GDB through
// a sequence of rewritten forms, cached until the next stop; and the editor's dwell that asks for it.
#include <cstring>
#include <vector>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_inspect_private.h"
#include "debugger/gui_debug.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#ifdef _WIN32
#include "platform/windows/win_glue.h"
#include "platform/windows/win_portable.h"
#endif

namespace {

// 9902 requests sent and not yet answered. Answers carry no request number; every answer but
// the last one owed belongs to a superseded request and is dropped.
int G_HOVEROWED = 0;

// Matches case-sensitively, so callers upper-case the text first where case must not matter.
bool contains(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

bool is_name_char(char c) { return g_ascii_isalnum(c) || c == '_' || c == '$'; }

// An empty value or type is left out together with its punctuation, so a local without a value
// reads "N (integer)" and one with both reads "N = 5 (integer)".
std::string value_with_type(const std::string& name, const std::string& value, const std::string& type) {
    std::string out = name;
    if (!value.empty()) out += " = " + value;
    if (!type.empty()) out += " (" + type + ")";
    return out;
}

struct TLocalMatch {
    std::string NAME, VALUE, TYPE;
};

// Top-level locals whose stripped, upper-cased name is upper (at most limit).
std::vector<TLocalMatch> matching_locals(const std::string& upper, size_t limit) {
    std::vector<TLocalMatch> out;
    // Without a store there are no shown locals, so the caller goes on to ask GDB.
    if (!G_TDBG.INSPECTSTORE) return out;
    GtkTreeModel* model = GTK_TREE_MODEL(G_TDBG.INSPECTSTORE);
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok && out.size() < limit;
         ok = gtk_tree_model_iter_next(model, &it)) {
        std::string name = FNDBGMODELTEXT(model, &it, VARCOL_NAME);
        // The "(no local variables)" row has no variable object name and must not match as a
        // local.
        if (name.empty() || FNDBGMODELTEXT(model, &it, VARCOL_MINAME).empty()) continue;
        // Stripping the numeric scope suffix lets "COUNT" and "COUNT$1" both match COUNT; the
        // result keeps the row order, which the hover tip relies on to tell inner from outer.
        if (FNASCIIUPPER(FNDBGSTRIPFBSCOPESUFFIX(name)) != upper) continue;
        out.push_back({name, FNDBGMODELTEXT(model, &it, VARCOL_VALUE), FNDBGMODELTEXT(model, &it, VARCOL_TYPE)});
    }
    return out;
}

// One array among the locals of that name is enough. The answer only picks the first stage, so a
// wrong guess costs extra requests, not the result.
bool is_local_array(const std::string& base) {
    for (const auto& m : matching_locals(base, SIZE_MAX)) {
        std::string t = FNASCIIUPPER(m.TYPE);
        if (contains(t, "[") || contains(t, "FBARRAY")) return true;
    }
    return false;
}

// Even stages use the global form and odd ones the local form; from 2 on ".DATA" goes before the
// index. A(1) gives "A$[1]", "A[1]", "A$.DATA[1]" and "A.DATA[1]" for stages 0 to 3. Stages 10 to
// 13 are the same four with ".DATA" at the end. Stage 20 has no form here because on_error builds
// it.
std::string stage_form(const std::string& e, int stage) {
    if (stage >= 20) return "";
    if (stage >= 10) return FNDBGFORMATGDBHOVEREXPR(e, (stage - 10) % 2 == 0, stage - 10 >= 2) + ".DATA";
    return FNDBGFORMATGDBHOVEREXPR(e, stage % 2 == 0, stage >= 2);
}

// The count goes up with each 9902 request, because SUBDBGONHOVEREVALUATED takes one off per
// answer; a request sent uncounted would make it take an old answer for the current one.
void send_evaluate(const std::string& form) {
    ++G_HOVEROWED;
    SUBDBGSENDCOMMAND("9902-data-evaluate-expression " + FNDBGQUOTEMISTRING(form));
}

// The form is stored as well as sent, since on_success builds the ".DATA" and wide text requests
// from it.
void move_to_stage(int stage, const std::string& form) {
    G_TDBG.HOVERSTAGE = stage;
    G_TDBG.HOVERGDBEXPR = form;
    send_evaluate(form);
}

// After a reset the editor is null, and nothing is shown.
void show_tip(const std::string& text) {
    if (G_TDBG.HOVERSCI && !text.empty()) SUBDBGSHOWSCICALLTIP(G_TDBG.HOVERSCI, G_TDBG.HOVERPOS, text);
}

// Ends the request and caches its outcome. A failure is cached too, so hovering the same
// expression again sends nothing until the cache is reset.
void finish(const std::string& x, const std::string& result, bool failed) {
    G_TDBG.HOVEREXPR.clear();
    G_TDBG.HOVERGDBEXPR.clear();
    G_TDBG.HOVERSTAGE = 0;
    G_TDBG.HOVERCACHEEXPR = x;
    G_TDBG.HOVERCACHERESULT = result;
    G_TDBG.HOVERFAILED = failed;
    if (!failed && !result.empty()) show_tip(x + " = " + result);
}

// Whether a value is a pointer or a list of character codes worth reading as wide text.
bool wide_candidate(const std::string& value, bool& pointer) {
    std::string t = FNASCIILOWER(FNTRIMWHITE(value));
    // An address already followed by quoted text needs no second read, and a null pointer has
    // nothing to read.
    if (t.rfind("0x", 0) == 0 && !contains(t, "\"") && t != "0x0") {
        pointer = true;
        // Parsing stops at the first character that is not a hex digit, so text after the address
        // does no harm, and a zero written with more digits is refused here.
        return g_ascii_strtoull(t.c_str() + 2, nullptr, 16) != 0;
    }
    // Only one flat list qualifies: "=" means named members and a second "{" means nesting.
    if (t.size() < 2 || t.front() != '{' || t.back() != '}' || contains(t, "=") || t.find('{', 1) != std::string::npos)
        return false;
    std::string inside = FNTRIMWHITE(t.substr(1, t.size() - 2));
    pointer = false;
    // "{72, 105, 0}" passes as character codes, while a list with quoted characters such as "{72
    // 'H'}" does not.
    return !inside.empty() && inside.find_first_not_of("0123456789 ,-.") == std::string::npos;
}

// A value is either final, a collapsed struct whose ".DATA" is read next, or a candidate for a
// wide text read.
void on_success(const std::string& line, const std::string& x) {
    std::string v = FNDBGMITEXT(line, "value");
    // Stages from 10 on already read ".DATA", so their answer is final and the expression cannot
    // grow a second time.
    if (G_TDBG.DECODEFBSTRINGS && G_TDBG.HOVERSTAGE <= 9) {
        if (v == "{...}") {
            // Adding 10 keeps the base form in the stage number: an answer at stage 1 moves to 11,
            // from which on_error can rebuild form 1.
            move_to_stage(G_TDBG.HOVERSTAGE + 10, G_TDBG.HOVERGDBEXPR + ".DATA");
            return;
        }
        bool pointer = false;
        if (!G_TDBG.HOVERGDBEXPR.empty() && wide_candidate(v, pointer)) {
            // The plain value is kept as the fallback if the wide read fails or yields no text.
            G_TDBG.HOVERCACHERESULT = v;
            G_TDBG.HOVERWIDESAVED = pointer;
            G_TDBG.HOVERWIDEPENDING = true;
#ifdef _WIN32  // two-byte wide characters, read as UTF-16 memory
            // This request bypasses send_evaluate, so it is counted here.
            ++G_HOVEROWED;
            SUBDBGSENDCOMMAND(FNWINDBGWSTRREQUEST("9902", G_TDBG.HOVERGDBEXPR, pointer));
#else
            send_evaluate("(wchar_t*)" + G_TDBG.HOVERGDBEXPR);
#endif
            return;
        }
    }
    finish(x, v, false);
}

// Chooses the next form to try after a refusal. A plain name goes 0, 1 and then fails; an indexed
// one goes 0, 1, 2, 3 and then fails.
void on_error(const std::string& line, const std::string& x) {
    const int stage = G_TDBG.HOVERSTAGE;
    const bool indexed = contains(x, "(");
    int next = -1;
    // A complaint about operator[] means the base is a struct, so stage 1, which indexes the base
    // directly too, is skipped in favour of ".DATA".
    if (stage == 0) next = indexed && contains(line, "operator[]") ? 2 : 1;
    if (stage == 1 || stage == 2) next = indexed ? stage + 1 : -1;
    if (stage >= 10 && stage <= 13) {
        // Member names are case-sensitive in GDB, so the same base form is tried once more with
        // ".data". Stage 20 has no successor, and another error ends the search.
        move_to_stage(20, stage_form(x, stage - 10) + ".data");
        return;
    }
    if (next < 0) {
        finish(x, "", true);
        return;
    }
    move_to_stage(next, stage_form(x, next));
}

}  // namespace

// Tries the cheapest source first: the locals on display, then the cached result, then GDB. It
// works only while the target is stopped, as values cannot be read from a running one.
void SUBDBGREQUESTHOVEREVALUATION(GtkWidget* editor, int64_t position, const std::string& expression) {
    if (G_TDBG.TARGETSTATE != 2 || G_TDBG.ISRUNNING || !editor || expression.empty()) return;
    const std::string e = FNASCIIUPPER(expression);
    if (!contains(e, ".") && !contains(e, "(") && !contains(e, "->")) {
        auto m = matching_locals(e, 32);
        if (!m.empty()) {
            // The last match counts as the innermost scope and leads the tip; the others follow
            // from inner to outer.
            std::string tip = value_with_type(m.back().NAME, m.back().VALUE, m.back().TYPE);
            for (size_t i = m.size() - 1; i-- > 0;) tip += "\nouter " + value_with_type(m[i].NAME, m[i].VALUE, m[i].TYPE);
            SUBDBGSHOWSCICALLTIP(editor, position, tip);
            return;
        }
    }
    // A cached failure or empty result also returns here, silently and without a new request.
    if (e == G_TDBG.HOVERCACHEEXPR) {
        if (!G_TDBG.HOVERFAILED && !G_TDBG.HOVERCACHERESULT.empty())
            SUBDBGSHOWSCICALLTIP(editor, position, expression + " = " + G_TDBG.HOVERCACHERESULT);
        return;
    }
    // The same expression is already in flight and its answer will show the tip.
    if (e == G_TDBG.HOVEREXPR) return;
    G_TDBG.HOVEREXPR = e;
    G_TDBG.HOVERSCI = editor;
    G_TDBG.HOVERPOS = position;
    // A wide read still pending for the previous expression must not claim the answer to this one.
    G_TDBG.HOVERWIDEPENDING = G_TDBG.HOVERWIDESAVED = false;
    bool local_array = false;
    // For a known local array the global form of stage 0 is skipped, so that a global of the same
    // name does not answer first.
    if (contains(e, "(")) local_array = is_local_array(e.substr(0, e.find_first_of(".(-")));
    move_to_stage(local_array ? 1 : 0, stage_form(e, local_array ? 1 : 0));
}

// With two requests owed, the first answer lowers the count to 1 and is dropped; the second lowers
// it to 0 and is used.
void SUBDBGONHOVEREVALUATED(const std::string& line) {
    if (G_HOVEROWED > 0 && --G_HOVEROWED > 0) return;  // the answer of a superseded request
    if (G_TDBG.HOVEREXPR.empty()) return;
    // A copy is needed, because finish clears HOVEREXPR before it uses x.
    const std::string x = G_TDBG.HOVEREXPR;
    if (G_TDBG.HOVERWIDEPENDING) {
        bool pointer = G_TDBG.HOVERWIDESAVED;
        G_TDBG.HOVERWIDEPENDING = G_TDBG.HOVERWIDESAVED = false;
        G_TDBG.HOVEREXPR.clear();
        G_TDBG.HOVERSTAGE = 0;
        if (line.rfind("9902^done", 0) == 0) {
#ifdef _WIN32
            std::string preview = FNDBGDECODEWSTRMEMORY(line, pointer);
#else
            std::string preview = FNDBGFORMATWIDEORCHARPREVIEW(FNDBGMITEXT(line, "value"), true, pointer);
#endif
            if (!preview.empty()) G_TDBG.HOVERCACHERESULT = preview;
        }
        G_TDBG.HOVERCACHEEXPR = x;
        // Even a refused wide read is no failure, as the plain value saved by on_success is still
        // there to show.
        G_TDBG.HOVERFAILED = false;
        show_tip(G_TDBG.HOVERCACHERESULT.empty() ? "" : x + " = " + G_TDBG.HOVERCACHERESULT);
        return;
    }
    if (line.rfind("9902^done", 0) == 0)
        on_success(line, x);
    else
        on_error(line, x);
}

// The owed count is left alone on purpose: requests already sent will still be answered, and those
// answers must be counted off.
void SUBDBGRESETHOVERTOOLTIPCACHE() {
    G_TDBG.HOVEREXPR.clear();
    G_TDBG.HOVERGDBEXPR.clear();
    G_TDBG.HOVERWIDEPENDING = false;
    G_TDBG.HOVERWIDESAVED = false;
    G_TDBG.HOVERSTAGE = 0;
    G_TDBG.HOVERCACHEEXPR.clear();
    G_TDBG.HOVERCACHERESULT.clear();
    G_TDBG.HOVERFAILED = false;
    G_TDBG.HOVERSCI = nullptr;
    G_TDBG.HOVERPOS = -1;
}

void SUBDBGDROPOWEDINSPECTANSWERS() {
    SUBDBGEMPTYLOCALSSTRINGRING(false);
    SUBDBGEMPTYWATCHSTRINGRING(false);
    // A count left from the previous GDB would make the first answers of the next one look
    // superseded.
    G_HOVEROWED = 0;
    SUBDBGFORGETWATCHBINDS();
}

// ---- The editor's dwell ----

// End of the group opened at open ("(" or "["), within the line; npos when unbalanced.
static size_t group_end(const std::string& line, size_t open) {
    // Round and square brackets share one depth. For "A(1, B(2))" opened at 1, the depth goes 1,
    // 2, 1, 0 and the result is 10.
    int depth = 0;
    for (size_t i = open; i < line.size(); ++i) {
        if (line[i] == '(' || line[i] == '[') ++depth;
        if ((line[i] == ')' || line[i] == ']') && --depth == 0) return i + 1;
    }
    return std::string::npos;
}

// Start of the group closed just before close_end, within the line; npos when unbalanced.
static size_t group_start(const std::string& line, size_t close_end) {
    int depth = 0;
    // The decrement in the test makes the scan begin at close_end - 1, the closing bracket itself.
    for (size_t i = close_end; i-- > 0;) {
        if (line[i] == ')' || line[i] == ']') ++depth;
        if ((line[i] == '(' || line[i] == '[') && --depth == 0) return i;
    }
    return std::string::npos;
}

// Grows outwards from the character under the mouse. In "p->x(i+1).y" a mouse on x takes in the
// whole text, while one on i stops at "(" and "+" and yields just "i".
std::string FNDBGHOVEREXPRESSIONAT(const std::string& line, size_t offset) {
    if (offset >= line.size() || !is_name_char(line[offset])) return "";
    size_t a = offset, b = offset;
    while (a > 0) {
        char c = line[a - 1];
        if (is_name_char(c) || c == '.') {
            --a;
        } else if (c == '>' && a >= 2 && line[a - 2] == '-') {
            // The arrow is stepped over as a pair, so a lone ">" or "-" ends the expression.
            a -= 2;
        } else if (c == ')' || c == ']') {
            size_t s = group_start(line, a);
            if (s == std::string::npos) break;
            // A balanced group to the left is taken whole, whatever it contains, so operators
            // inside an index do not end the expression.
            a = s;
        } else {
            break;
        }
    }
    while (b < line.size()) {
        char c = line[b];
        if (is_name_char(c) || c == '.') {
            ++b;
        } else if (c == '-' && b + 1 < line.size() && line[b + 1] == '>') {
            b += 2;
        } else if (c == '(' || c == '[') {
            size_t e = group_end(line, b);
            if (e == std::string::npos) break;
            b = e;
        } else {
            break;
        }
    }
    // Longer runs are refused rather than cut, since a cut expression would name something else.
    if (b - a < 1 || b - a > 254) return "";
    return FNTRIMWHITE(line.substr(a, b - a));
}

void SUBDBGONEDITORDWELLSTART(GtkWidget* editor, int64_t position) {
    if (G_TDBG.TARGETSTATE != 2 || G_TDBG.ISRUNNING || position < 0 || !editor || !IS_SCINTILLA(editor)) return;
    ScintillaObject* sci = SCINTILLA(editor);
    sptr_t line = scintilla_send_message(sci, SCI_LINEFROMPOSITION, (uptr_t)position, 0);
    sptr_t start = scintilla_send_message(sci, SCI_POSITIONFROMLINE, (uptr_t)line, 0);
    sptr_t end = scintilla_send_message(sci, SCI_GETLINEENDPOSITION, (uptr_t)line, 0);
    // At or past the line's end there is no character under the mouse.
    if (position < start || position >= end) return;
    // One byte more than the text, for the terminating null that SCI_GETTEXTRANGE writes.
    std::vector<char> buf((size_t)(end - start) + 1);
    Sci_TextRange range{{(Sci_PositionCR)start, (Sci_PositionCR)end}, buf.data()};
    scintilla_send_message(sci, SCI_GETTEXTRANGE, 0, (sptr_t)&range);
    // Scintilla positions count bytes, so their difference is directly an index into the string.
    std::string expr = FNDBGHOVEREXPRESSIONAT(std::string(buf.data(), (size_t)(end - start)), (size_t)(position - start));
    if (!expr.empty()) SUBDBGREQUESTHOVEREVALUATION(editor, position, expr);
}
