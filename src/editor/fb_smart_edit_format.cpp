// Format Indentation: every line indented by the blocks that enclose it.
#include <algorithm>
#include <vector>

#include "debugger/dbg_core.h"
#include "editor/fb_smart_edit.h"
#include "editor/fb_smart_edit_private.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "shell/gui_panels.h"
#include "shell/zunvar.h"

using namespace smart_private;

namespace {

// Works out from the enclosing blocks how many steps each line is to be indented and rewrites only
// its leading blanks. One TSMARTFORMATSTATE runs through all lines, so they must be given in order
// from the first to the last. FNSMARTFORMATLINE joins continued lines, cuts the statement at its
// colons and passes each piece to SUBSMARTANALYZESINGLESTATEMENT, which answers with a level for
// the piece itself and one for what follows. The function for whole texts and the editor command
// both go through that same line step.
intptr_t up(intptr_t cur) { return std::max<intptr_t>(cur - 1, 0); }

// The directive word after "#": a-z 0-9 _ at the start of the lower-cased, trimmed rest.
std::string directive_word(const std::string& statement) {
    // The first byte is the "#" and is skipped, so statement must not be empty. Blanks after it
    // are allowed: "#  IfDef X" gives "ifdef".
    std::string rest = lower(trim_blanks(statement.substr(1)));
    size_t n = 0;
    auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    while (n < rest.size() && word(rest[n])) ++n;
    return rest.substr(0, n);
}

}  // namespace

// own receives the level for the statement's line and next the level for what comes after it.
// select_stack must have SMART_SELECT_STACK entries; it holds the levels of the open "Select Case"
// statements, and select_depth may count beyond it.
void SUBSMARTANALYZESINGLESTATEMENT(const std::string& statement, intptr_t& select_depth, intptr_t* select_stack,
                                    intptr_t& asm_depth, intptr_t cur, intptr_t& own, intptr_t& next,
                                    bool& other_directive) {
    // Both start at the current level, so a statement that is not recognised changes nothing.
    own = next = cur;
    other_directive = false;
    std::string s = trim_blanks(statement);
    if (s.empty()) return;
    if (s[0] == '#') {
        std::string d = directive_word(s);
        if (d == "if" || d == "ifdef" || d == "ifndef" || d == "macro") {
            next = cur + 1;
        } else if (d == "else" || d == "elseif") {
            // A middle line stands one step left of the body, while next keeps the body's level
            // for the lines after it.
            own = up(cur);
        } else if (d == "endif" || d == "endmacro") {
            own = next = up(cur);
        } else {
            // Tells the caller to leave the line's indentation as it is.
            other_directive = true;
        }
        return;
    }
    std::string toks[SMART_LINE_TOKENS];
    intptr_t n = 0;
    SUBSMARTTOKENIZELINE(s, toks, SMART_LINE_TOKENS, n);
    if (n == 0) return;
    // A label goes to column 0 without affecting the level of the lines after it.
    if (n == 2 && toks[1] == ":") {
        own = 0;
        return;
    }
    intptr_t h = 0;
    std::string first = lower(toks[0]);
    if (first == "public" || first == "private") {
        if (n == 1) return;
        h = 1;
    }
    while (h < n) {
        std::string w = lower(toks[h]);
        if (!is_modifier(w)) break;
        ++h;
    }
    if (h >= n) return;
    std::string head = lower(toks[h]);
    std::string after = h + 1 < n ? lower(toks[h + 1]) : std::string();
    bool head_is_last = h == n - 1;
    // Inside "Asm" only "End Asm" counts. An instruction such as "loop" would otherwise be read as
    // the end of a "Do" block.
    if (asm_depth > 0) {
        if (head == "end" && after == "asm") {
            --asm_depth;
            own = next = up(cur);
        }
        return;
    }
    // A declaration such as "Declare Sub Test" has no body, so it must leave before "sub" could be
    // seen as an opener.
    if (head == "declare") return;
    if (head == "end") {
        if (after == "select") {
            if (select_depth > 0) {
                // Goes back to the level saved by the matching "Select Case", however deep the
                // body was.
                --select_depth;
                // A Select nested deeper than the stack holds was never saved.
                if (select_depth < SMART_SELECT_STACK) own = next = select_stack[select_depth];
            } else {
                // No "Select Case" was seen, as when a selection starts inside one. A Case body
                // lies two steps in, so both are taken back: 3 gives 1.
                own = next = std::max<intptr_t>(cur - 2, 0);
            }
        } else if (one_of(after, {"if", "sub", "function", "property", "constructor", "destructor", "operator",
                                  "type", "union", "enum", "namespace", "scope", "extern", "with", "asm"})) {
            own = next = up(cur);
        }
        return;
    }
    if (head == "endif" || head == "next" || head == "loop" || head == "wend") {
        own = next = up(cur);
    } else if (head == "else" || head == "elseif") {
        own = up(cur);
    } else if (head == "select") {
        if (after != "case") return;
        next = cur + 1;
        // Beyond the stack's capacity the level is not saved, but the depth still counts so that
        // each "End Select" finds its partner.
        if (select_depth < SMART_SELECT_STACK) select_stack[select_depth] = cur;
        ++select_depth;
    } else if (head == "case") {
        if (select_depth > 0) {
            // Counts from the saved level, not from cur, so that the bodies of successive Cases do
            // not add up. With "Select Case" at level 1, each "Case" is at 2 and its body at 3.
            // The index is clamped to the last entry when the nesting goes deeper.
            intptr_t top = select_stack[std::min<intptr_t>(select_depth, SMART_SELECT_STACK) - 1];
            own = top + 1;
            next = top + 2;
        } else {
            own = up(cur);
        }
    } else if (head == "if") {
        // Anything after "Then" makes it a one-line If without a body of its own.
        if (lower(toks[n - 1]) == "then") next = cur + 1;
    } else if (is_result_assignment(toks, h, n)) {
        return;
    } else if (one_of(head, {"for", "do", "while", "with", "union", "enum", "namespace", "sub", "function",
                             "property", "constructor", "destructor", "operator"})) {
        next = cur + 1;
    } else if (head == "type") {
        // With "As" in this place it is an alias, which has no body.
        if (!(h + 2 < n && lower(toks[h + 2]) == "as")) next = cur + 1;
    } else if (head == "scope") {
        if (head_is_last) next = cur + 1;
    } else if (head == "extern") {
        if (is_extern_block_tail(h, n, after)) next = cur + 1;
    } else if (head == "asm") {
        // "Asm" with an instruction behind it is complete on its own line.
        if (head_is_last) {
            next = cur + 1;
            ++asm_depth;
        }
    }
}

namespace {

// The statement's pieces between the ":" that stand outside round and square brackets; a label
// ("Name:") stays whole.
void cut_statement(const std::string& s, std::vector<std::string>& pieces) {
    pieces.clear();
    intptr_t round = 0, square = 0;
    size_t from = 0;
    bool first_cut = true;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '(') ++round;
        else if (c == ')') round = std::max<intptr_t>(round - 1, 0);
        else if (c == '[') ++square;
        else if (c == ']') square = std::max<intptr_t>(square - 1, 0);
        else if (c == ':' && round == 0 && square == 0) {
            // Only the first colon can belong to a label. "Again:" stays whole so that the
            // analysis sees a word and a ":", while "Again: Print 1" is cut in two.
            if (first_cut) {
                first_cut = false;
                std::string toks[SMART_LABEL_TOKENS];
                intptr_t n = 0;
                SUBSMARTTOKENIZELINE(s.substr(0, i), toks, SMART_LABEL_TOKENS, n);
                if (n == 1 && i + 1 == s.size()) {
                    pieces.push_back(s);
                    return;
                }
            }
            pieces.push_back(s.substr(from, i - from));
            from = i + 1;
        }
    }
    // The last piece may be empty, as after a trailing colon; the caller skips such pieces.
    pieces.push_back(s.substr(from));
}

// Call only with code that ends in the continuation "_": the length minus one would wrap on an
// empty string.
std::string strip_continuation(const std::string& code) {
    std::string s = code.substr(0, code.size() - 1);
    while (!s.empty() && is_blank((unsigned char)s.back())) s.pop_back();
    return s;
}

}  // namespace

// Advances the state by one line, even when it returns false. new_indent is meant for use only
// when the result is true.
bool FNSMARTFORMATLINE(TSMARTFORMATSTATE& st, const std::string& line, std::string& new_indent) {
    std::string indent = FNSMARTEXTRACTLEADINGINDENT(line);
    std::string rest = line.substr(indent.size());
    // A line of blanks is emptied and leaves the state alone, including a statement still waiting
    // for its end.
    if (rest.empty()) {
        new_indent.clear();
        return !indent.empty();
    }
    // Read before the strip, which moves the depth on to the end of this line.
    bool in_comment = st.COMMENTDEPTH > 0;
    std::string code = FNSMARTSTRIPLINEWITHBLOCKCOMMENT(rest, st.COMMENTDEPTH);
    // Lines that begin inside a block comment keep their layout.
    if (in_comment) return false;
    std::string step = FNSMARTGETSTEPINDENT();
    auto indent_to = [&](intptr_t level) {
        new_indent = FNSMARTREPEATINDENT(step, level);
        // Compares with the present indentation, so a line that is already right causes no edit.
        return new_indent != indent;
    };
    // A line with only a comment takes the level of the code around it.
    if (code.empty()) return indent_to(st.LEVEL);
    if (FNSMARTHASTRAILINGLINECONTINUATION(code)) {
        std::string part = strip_continuation(code);
        if (!st.HASPENDING) {
            // The partial statement only tells the line's level: the run's state waits for the whole statement.
            intptr_t depth = st.SELECTDEPTH, stack[SMART_SELECT_STACK], asm_depth = st.ASMDEPTH, own = 0, next = 0;
            // The analysis writes to the stack and both depths, so it gets copies; the joined
            // statement will be analysed again and must not count twice.
            std::copy(st.SELECTSTACK, st.SELECTSTACK + SMART_SELECT_STACK, stack);
            bool other = false;
            SUBSMARTANALYZESINGLESTATEMENT(part, depth, stack, asm_depth, st.LEVEL, own, next, other);
            if (other) return false;
            st.CONTLEVEL = own;
            st.PENDING = part;
            st.HASPENDING = true;
            return indent_to(st.CONTLEVEL);
        }
        // A line holding nothing but "_" adds no text.
        if (!part.empty()) st.PENDING += " " + part;
        return indent_to(st.CONTLEVEL + 1);
    }
    bool completed = st.HASPENDING;
    // The end of a continued statement is judged as a whole: "If a And _" followed by "b Then"
    // becomes "If a And b Then", which opens a block though neither line shows it alone.
    std::string statement = completed ? trim_blanks(st.PENDING + " " + code) : code;
    st.PENDING.clear();
    st.HASPENDING = false;
    std::vector<std::string> pieces;
    cut_statement(statement, pieces);
    intptr_t own_level = st.LEVEL;
    bool first = true, first_other = false;
    for (const std::string& raw : pieces) {
        std::string piece = trim_blanks(raw);
        if (piece.empty()) continue;
        intptr_t own = 0, next = 0;
        bool other = false;
        SUBSMARTANALYZESINGLESTATEMENT(piece, st.SELECTDEPTH, st.SELECTSTACK, st.ASMDEPTH, st.LEVEL, own, next,
                                       other);
        // Each piece starts from the level the one before it left. "For i = 1 To 3 : Print i :
        // Next" at level 2 goes to 3, stays at 3 and returns to 2.
        st.LEVEL = next;
        // The line is placed by its first piece that is not empty; later ones only affect the
        // lines below.
        if (first) {
            own_level = own;
            first_other = other;
            first = false;
        }
    }
    // The last line of a continued statement stands one step right of its first line, whatever
    // block the statement opens or closes.
    if (completed) return indent_to(st.CONTLEVEL + 1);
    if (first_other) return false;
    return indent_to(own_level);
}

std::string FNSMARTFORMATINDENTATIONTEXT(const std::string& text, intptr_t start_level) {
    TSMARTFORMATSTATE st;
    st.LEVEL = start_level;
    std::string out, indent;
    size_t pos = 0;
    // The equal case lets a text that ends in a line end have its last, empty line handled; the
    // break below then ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // A CR before the LF is part of the line end. Left in the line, it would make a blank line
        // look filled.
        size_t content_end = end > pos && text[end - 1] == '\r' ? end - 1 : end;
        std::string line = text.substr(pos, content_end - pos);
        if (FNSMARTFORMATLINE(st, line, indent))
            out += indent + line.substr(FNSMARTEXTRACTLEADINGINDENT(line).size());
        else
            out += line;
        // Puts back that CR if there was one.
        out.append(text, content_end, end - content_end);
        if (end == text.size()) break;
        out += '\n';
        pos = end + 1;
    }
    return out;
}

namespace {

// Prefers the editor that last had the focus, otherwise takes the active tab's, and returns null
// if neither is usable.
GtkWidget* format_target_editor() {
    GtkWidget* w = G_TIDE.LASTFOCUSEDEDITOR;
    if (w && FNISSCINTILLAWIDGET(w)) {
        bool clone_shown = G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITTWOFILES == 0;
        // The clone counts only while the split view shows one file twice; another editor must
        // still sit in a container.
        if (w == G_TIDE.CLONESCI ? clone_shown : gtk_widget_get_parent(w) != nullptr) return w;
    }
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    return tab && FNISSCINTILLAWIDGET(tab->SCIWIDGET) ? tab->SCIWIDGET : nullptr;
}

// The starting level of a selection: the first non-blank line's indentation in whole steps.
intptr_t selection_start_level(GtkWidget* w, intptr_t first, intptr_t last) {
    intptr_t tab = tab_width_or_default();
    for (intptr_t l = first; l <= last; ++l) {
        std::string text = FNSMARTGETLINETEXT(w, l);
        std::string indent = FNSMARTEXTRACTLEADINGINDENT(text);
        // The division drops partial steps: 6 columns at width 4 are level 1.
        if (indent.size() < text.size()) return FNSMARTCALCINDENTCOLS(indent, tab) / tab;
    }
    return 0;
}

}  // namespace

void SUBSMARTEDITFORMATINDENTATION() {
    if (G_TDBG.TARGETSTATE != 0) return;
    GtkWidget* w = format_target_editor();
    if (!w || !is_freebasic_editor(w)) return;
    // An empty document has nothing to indent and gets no undo step.
    if (FNSCI(w, SCI_GETLENGTH) == 0) return;
    intptr_t first = 0, last = FNSCI(w, SCI_GETLINECOUNT) - 1;
    TSMARTFORMATSTATE st;
    sptr_t a = FNSCI(w, SCI_GETSELECTIONSTART), b = FNSCI(w, SCI_GETSELECTIONEND);
    // A selection is widened to whole lines. Without one the whole document is formatted from
    // level 0.
    if (a < b) {
        first = FNSCI(w, SCI_LINEFROMPOSITION, (uptr_t)a);
        last = FNSCI(w, SCI_LINEFROMPOSITION, (uptr_t)b);
        // A selection that ends at the very start of a line does not take in that line, but at
        // least one line remains.
        if (last > first && FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)last) == b) --last;
        st.LEVEL = selection_start_level(w, first, last);
    }
    std::string indent;
    // All replacements form one undo step, so the end call after the loop must be reached.
    FNSCI(w, SCI_BEGINUNDOACTION);
    for (intptr_t l = first; l <= last; ++l) {
        std::string line = FNSMARTGETLINETEXT(w, l);
        if (!FNSMARTFORMATLINE(st, line, indent)) continue;
        // Fetched anew for each line, since earlier replacements shift positions. Line numbers
        // stay valid because no line end is touched.
        sptr_t start = FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)l);
        FNSCI(w, SCI_SETTARGETSTART, (uptr_t)start);
        // The target covers just the old leading blanks; an empty target at the line start makes
        // the replacement an insertion.
        FNSCI(w, SCI_SETTARGETEND, (uptr_t)(start + (sptr_t)FNSMARTEXTRACTLEADINGINDENT(line).size()));
        FNSCI(w, SCI_REPLACETARGET, indent.size(), (sptr_t)indent.data());
    }
    FNSCI(w, SCI_ENDUNDOACTION);
    gtk_widget_grab_focus(w);
    SUBUPDATESTATUSBAR();
}
