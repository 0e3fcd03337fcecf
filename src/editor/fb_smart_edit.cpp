// Smart editing: the line scanner and indentation on Enter with block completion.
#include "editor/fb_smart_edit.h"

#include <cstring>

#include "editor/fb_smart_edit_private.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "shell/zunvar.h"

using namespace smart_private;

namespace smart_private {

// Reads FreeBASIC lines with a small tolerant scanner and uses the result to indent the line made
// by Enter and to write a block's closing statement. The entry for typing is
// SUBSMARTEDITONCHARADDED: it reduces the line above to bare code, cuts that into words and lets
// the leading words decide between plain indentation and block completion. The block-comment depth
// passes by reference from one line to the next, so lines have to be scanned in document order.
// Settings come from the shared G_TIDE. Editor text is changed in a single helper, which makes
// each change one undo step.
std::string lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    return out;
}

std::string trim_blanks(const std::string& s) {
    size_t a = 0, b = s.size();
    auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (a < b && edge(s[a])) ++a;
    while (b > a && edge(s[b - 1])) --b;
    // For a string of blanks the two edges meet, so the result is empty.
    return s.substr(a, b - a);
}

bool is_freebasic_editor(GtkWidget* editor) {
    // The clone view takes its syntax mode from the active tab; other widgets are looked up by
    // themselves.
    TEDITORTAB* tab = editor == G_TIDE.CLONESCI ? FNGETACTIVEEDITORTAB() : FNGETTABFROMWIDGET(editor);
    // A widget without a tab counts as FreeBASIC.
    return !tab || tab->SYNTAXMODE == SYNTAXMODE_FREEBASIC;
}

// Judges by the lexer's style of the byte before pos, so the text up to there must have been
// styled first. At the document start there is no such byte and the answer is false.
bool block_comment_style_before(GtkWidget* editor, intptr_t pos) {
    if (pos <= 0) return false;
    int style = (int)FNSCI(editor, SCI_GETSTYLEAT, (uptr_t)(pos - 1));
    return style == SCE_B_COMMENTBLOCK || style == SCE_B_DOCBLOCK;
}

// The result is at least 1, which lets callers divide by it.
intptr_t tab_width_or_default() { return G_TIDE.TABWIDTH < 1 ? 4 : G_TIDE.TABWIDTH; }

// Tells "Function = 5", which sets a result, from a header that opens a block. "Operator" needs a
// closer look because "=" can itself be the operator being defined: "Operator = (a As T, b As T)
// As Integer" has an "As" after the bracket and is a header, while "Operator = (a + b)" has none
// and is an assignment.
bool is_result_assignment(const std::string* toks, intptr_t h, intptr_t n) {
    if (h + 1 >= n || toks[h + 1] != "=") return false;
    std::string head = lower(toks[h]);
    if (head == "function" || head == "property") return true;
    if (head != "operator") return false;
    if (h + 2 >= n || toks[h + 2] != "(") return true;
    for (intptr_t i = h + 3; i < n; ++i)
        if (lower(toks[i]) == "as") return false;
    return true;
}

}  // namespace smart_private

// ---------------------------------------------------------------------------------------------
// Line analysis

std::string FNSMARTGETLINETEXT(GtkWidget* editor, intptr_t line) {
    sptr_t a = FNSCI(editor, SCI_POSITIONFROMLINE, (uptr_t)line);
    sptr_t b = FNSCI(editor, SCI_GETLINEENDPOSITION, (uptr_t)line);
    // Covers both an empty line and a line number past the end, for which Scintilla gives position
    // -1.
    if (a < 0 || b <= a) return "";
    // The pointer leads into Scintilla's own buffer and may go stale with a later call, so the
    // bytes are copied at once.
    const char* p = reinterpret_cast<const char*>(FNSCI(editor, SCI_GETRANGEPOINTER, (uptr_t)a, b - a));
    return p ? std::string(p, (size_t)(b - a)) : std::string();
}

std::string FNSMARTEXTRACTLEADINGINDENT(const std::string& text) {
    size_t n = 0;
    while (n < text.size() && is_blank((unsigned char)text[n])) ++n;
    return text.substr(0, n);
}

// Gives the visual width of an indentation, so that tabs and spaces can be compared.
intptr_t FNSMARTCALCINDENTCOLS(const std::string& indent, intptr_t tab_width) {
    intptr_t cols = 0;
    for (char c : indent) {
        // A tab goes to the next stop, not a fixed distance: at width 4, two spaces and a tab give
        // 2, then (2 / 4 + 1) * 4 = 4. With a width of 0 or less a tab counts as one column.
        if (c == '\t' && tab_width > 0)
            cols = (cols / tab_width + 1) * tab_width;
        else
            ++cols;
    }
    return cols;
}

std::string FNSMARTGETSTEPINDENT() {
    if (!G_TIDE.USESPACESFORTABS) return "\t";
    return std::string((size_t)(G_TIDE.TABWIDTH <= 0 ? 4 : G_TIDE.TABWIDTH), ' ');
}

std::string FNSMARTREPEATINDENT(const std::string& unit, intptr_t count) {
    std::string out;
    // A negative count has to stop here, before the cast to size_t in reserve would turn it into a
    // huge number.
    if (count <= 0 || unit.empty()) return out;
    out.reserve(unit.size() * (size_t)count);
    for (intptr_t i = 0; i < count; ++i) out += unit;
    return out;
}

namespace {

bool is_rem_edge(unsigned char c) { return c == ' ' || c == '\t' || c == ':'; }

// "rem" standing on its own at i ends the line's code.
bool rem_at(const std::string& s, size_t i) {
    // The subtraction cannot wrap because the caller passes an index inside the string.
    if (s.size() - i < 3) return false;
    if (lower(s.substr(i, 3)) != "rem") return false;
    // Both neighbours must be edges or line ends: "a.rem" fails here on the dot, and "remove"
    // fails below on the "o".
    if (i > 0 && !is_rem_edge((unsigned char)s[i - 1])) return false;
    return i + 3 >= s.size() || is_rem_edge((unsigned char)s[i + 3]);
}

// Walks a line by the comment, "rem", block-comment and string rules of the code text. The visitor
// gets each code byte (index, byte) and, as -1, the places where a word must end: strings, the end
// of a block comment. String bytes come as blanks with their index. True when the line ends inside
// a string.
template <class Visit>
bool walk_code(const std::string& s, int64_t& depth, Visit visit) {
    size_t i = 0, n = s.size();
    bool in_string = false;
    while (i < n) {
        unsigned char c = (unsigned char)s[i];
        // Inside a block comment just the two delimiters count; quotes, apostrophes and "rem"
        // there have no meaning. The depth is left as it stands at the line's end, ready for the
        // next line.
        if (depth > 0) {
            if (c == '/' && i + 1 < n && s[i + 1] == '\'') {
                ++depth;
                i += 2;
            } else if (c == '\'' && i + 1 < n && s[i + 1] == '/') {
                i += 2;
                // Reported for the outermost end alone, with the index of its "/", since i has
                // already moved past both bytes.
                if (--depth == 0) visit(i - 1, -1);
            } else {
                ++i;
            }
            continue;
        }
        if (in_string) {
            // A doubled quote is a quote character within the string, so it must not end it:
            // "a""b" is one string. Both bytes are reported to keep the indexes complete.
            if (c == '"' && i + 1 < n && s[i + 1] == '"') {
                visit(i, -2);
                visit(i + 1, -2);
                i += 2;
            } else {
                if (c == '"') in_string = false;
                visit(i, -2);
                ++i;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
            visit(i, -2);
            ++i;
        } else if (c == '\'') {
            // The rest of the line is a comment. An odd number of quotes in it must not count as
            // an open string, hence false.
            return false;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '\'') {
            depth = 1;
            visit(i, -3);
            // Skips both bytes, so the apostrophe of "/'/" cannot also serve as the start of an
            // end mark.
            i += 2;
        } else if ((c == 'r' || c == 'R') && rem_at(s, i)) {
            return false;
        } else {
            visit(i, (int)c);
            ++i;
        }
    }
    return in_string;
}

// Takes the depth by value: the caller can test a line here and still strip the same line
// afterwards with the depth it had at its start.
bool line_ends_inside_string(const std::string& line, int64_t depth) {
    return walk_code(line, depth, [](size_t, int) {});
}

}  // namespace

// Strings turn into blanks, so a ":" or a keyword inside quotes cannot be taken for code. Removed
// comments shift what follows, which means columns in the result do not match the line; "a/' x
// '/b" becomes "a b", with the blank keeping the two words apart.
std::string FNSMARTSTRIPLINEWITHBLOCKCOMMENT(const std::string& line, int64_t& depth) {
    std::string out;
    out.reserve(line.size());
    // -1 end of a block comment and -2 a string byte give a blank; -3 a block comment's start nothing.
    walk_code(line, depth, [&](size_t, int c) {
        if (c >= 0)
            out += (char)c;
        else if (c != -3)
            out += ' ';
    });
    return trim_blanks(out);
}

// Expects code already stripped of comments and strings. A run of word characters is one token and
// any other non-blank byte is a token by itself, so "x += 1" gives "x", "+", "=", "1" and "#If"
// gives "#", "If".
void SUBSMARTTOKENIZELINE(const std::string& text, std::string* tokens, intptr_t capacity, intptr_t& count) {
    count = 0;
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = (unsigned char)text[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        size_t s = i++;
        if (is_word_char(c))
            while (i < n && is_word_char((unsigned char)text[i])) ++i;
        // Tokens beyond the capacity are dropped, so count never exceeds the array and the last
        // entry is the last token kept.
        if (count < capacity) tokens[count++].assign(text, s, i - s);
    }
}

// Works on the raw line rather than on stripped code, so the columns stay true to the document.
// For "End If" the spans are 0 to 3 and 4 to 6.
void SUBSMARTSCANLINETOKENSPANS(const std::string& line, int64_t& depth, TSMARTLINETOKSPAN* spans,
                                intptr_t capacity, intptr_t& count) {
    count = 0;
    intptr_t word_start = -1, word_end = -1;
    // Stores the word collected so far, if there is one. When the array is full the word is still
    // discarded, so that the next one starts afresh.
    auto flush = [&]() {
        if (word_start < 0) return;
        if (count < capacity) {
            spans[count].TEXT.assign(line, (size_t)word_start, (size_t)(word_end - word_start));
            spans[count].STARTCOL = word_start;
            spans[count].ENDCOL = word_end;
            ++count;
        }
        word_start = -1;
    };
    walk_code(line, depth, [&](size_t i, int c) {
        if (c >= 0 && is_word_char((unsigned char)c)) {
            // A word goes on only over adjacent code bytes.
            if (word_start >= 0 && word_end != (intptr_t)i) flush();
            if (word_start < 0) word_start = (intptr_t)i;
            word_end = (intptr_t)i + 1;
            return;
        }
        // Reached for blanks, punctuation and the negative marks, each of which ends a word.
        flush();
        if (c >= 0 && !is_blank((unsigned char)c) && count < capacity) {
            spans[count].TEXT.assign(1, (char)c);
            spans[count].STARTCOL = (intptr_t)i;
            spans[count].ENDCOL = (intptr_t)i + 1;
            ++count;
        }
    });
    // A word that reaches the end of the line has no later byte to end it.
    flush();
}

// The "_" must stand apart from a word: "a + _" goes on to the next line, while "total_" is just a
// name. A lone "_" counts as a continuation.
bool FNSMARTHASTRAILINGLINECONTINUATION(const std::string& code) {
    if (code.empty() || code.back() != '_') return false;
    return code.size() == 1 || !is_word_char((unsigned char)code[code.size() - 2]);
}

namespace {

// Finds the end of the line starting at pos; true when the line holds "asm" in any case, "/'" or
// "'/": only such lines can change the "Asm" depth or the block-comment depth, the rest go unread.
bool scan_line_for_asm(const char* p, intptr_t length, intptr_t pos, intptr_t& end) {
    bool hit = false;
    intptr_t i = pos;
    for (; i < length; ++i) {
        unsigned char c = (unsigned char)p[i];
        if (c == '\n' || c == '\r') break;
        // After a hit the loop only looks for the line end, which the caller needs in either case.
        if (hit || i + 1 >= length) continue;
        unsigned char d = (unsigned char)p[i + 1];
        if ((c == '/' && d == '\'') || (c == '\'' && d == '/'))
            hit = true;
        else if ((c | 0x20) == 'a' && (d | 0x20) == 's' && i + 2 < length && ((unsigned char)p[i + 2] | 0x20) == 'm')
            hit = true;
    }
    end = i;
    return hit;
}

// Goes through the line statement by statement, with ":" as the separator. "Asm : nop : End Asm"
// raises the depth and lowers it again, leaving it unchanged.
void asm_statements_of_line(const std::string& line, int64_t& comment_depth, intptr_t& asm_depth) {
    std::string code = FNSMARTSTRIPLINEWITHBLOCKCOMMENT(line, comment_depth);
    std::string toks[SMART_LINE_TOKENS];
    intptr_t n = 0;
    SUBSMARTTOKENIZELINE(code, toks, SMART_LINE_TOKENS, n);
    intptr_t first = 0;
    // Runs one step past the last token so that the end of the line closes the final statement
    // just as a ":" would.
    for (intptr_t i = 0; i <= n; ++i) {
        if (i < n && toks[i] != ":") continue;
        intptr_t len = i - first;
        // "Asm" must be alone in its statement, because "Asm nop" is complete on one line and has
        // no "End Asm".
        if (len == 1 && lower(toks[first]) == "asm")
            ++asm_depth;
        else if (len >= 2 && lower(toks[first]) == "end" && lower(toks[first + 1]) == "asm" && asm_depth > 0)
            --asm_depth;
        first = i + 1;
    }
}

}  // namespace

// Reads from the start of the text up to, but not including, the given line. An "Asm" line is
// therefore not inside its own block, while its "End Asm" line still is.
bool FNSMARTISINSIDEASMBLOCKTEXT(const char* text, intptr_t length, intptr_t line) {
    if (line <= 0 || !text) return false;
    int64_t comment_depth = 0;
    intptr_t asm_depth = 0, pos = 0;
    for (intptr_t at = 0; at < line && pos < length; ++at) {
        intptr_t end = pos;
        if (scan_line_for_asm(text, length, pos, end))
            asm_statements_of_line(std::string(text + pos, (size_t)(end - pos)), comment_depth, asm_depth);
        // CR LF is one line end; a lone CR or LF counts by itself. At the end of the text pos
        // moves past length, which stops the loop.
        pos = end + ((end + 1 < length && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    }
    return asm_depth > 0;
}

bool FNSMARTISINSIDEASMBLOCK(GtkWidget* editor, intptr_t line) {
    if (line <= 0 || !FNISSCINTILLAWIDGET(editor)) return false;
    sptr_t end = FNSCI(editor, SCI_POSITIONFROMLINE, (uptr_t)line);
    if (end <= 0) return false;
    // Asks for the whole text above the line as one range, since an "Asm" at any distance above
    // can still be open.
    const char* p = reinterpret_cast<const char*>(FNSCI(editor, SCI_GETRANGEPOINTER, 0, end));
    return FNSMARTISINSIDEASMBLOCKTEXT(p, end, line);
}

namespace {

// One kind of block: its lower-case first word, the condition the rest of the line must meet, and
// the closing statement. WORD2 is empty for closers of one word such as "Next".
struct TOPENERROW {
    const char* HEAD;
    int RULE;  // 0 none, 1 n >= 2, 2 n == 1, 3 last is "then", 4 n >= 4, 5 select, 6 type
    const char* WORD1;
    const char* WORD2;
    const char* TEXT;
};

// Each HEAD occurs once, as the lookup settles on the first row that matches. The RULE keeps out
// one-line forms: "If a Then b" does not end in "then" and so needs no "End If".
const TOPENERROW kOpeners[] = {
    {"if", 3, "end", "if", "End If"},
    {"for", 4, "next", "", "Next"},
    {"do", 0, "loop", "", "Loop"},
    {"while", 1, "wend", "", "Wend"},
    {"select", 5, "end", "select", "End Select"},
    {"with", 1, "end", "with", "End With"},
    {"type", 6, "end", "type", "End Type"},
    {"union", 0, "end", "union", "End Union"},
    {"enum", 0, "end", "enum", "End Enum"},
    {"namespace", 1, "end", "namespace", "End Namespace"},
    {"scope", 2, "end", "scope", "End Scope"},
    {"extern", 2, "end", "extern", "End Extern"},
    {"asm", 2, "end", "asm", "End Asm"},
    {"sub", 1, "end", "sub", "End Sub"},
    {"function", 1, "end", "function", "End Function"},
    {"property", 1, "end", "property", "End Property"},
    {"constructor", 1, "end", "constructor", "End Constructor"},
    {"destructor", 1, "end", "destructor", "End Destructor"},
    {"operator", 1, "end", "operator", "End Operator"},
};

}  // namespace

bool FNSMARTDETECTBLOCKOPENER(const std::string& code, bool& select_case, std::string& close_word1,
                              std::string& close_word2, std::string& close_text) {
    // The outputs are cleared before any test, so a false result leaves them empty.
    select_case = false;
    close_word1.clear();
    close_word2.clear();
    close_text.clear();
    // A continued line holds only part of a statement, and its last word cannot be judged yet.
    if (code.empty() || FNSMARTHASTRAILINGLINECONTINUATION(code)) return false;
    std::string toks[SMART_LINE_TOKENS];
    intptr_t n = 0;
    SUBSMARTTOKENIZELINE(code, toks, SMART_LINE_TOKENS, n);
    if (n == 0) return false;
    for (intptr_t i = 0; i < n; ++i) toks[i] = lower(toks[i]);
    if (toks[0] == "#" && n >= 2) {
        if ((toks[1] == "if" || toks[1] == "ifdef" || toks[1] == "ifndef") && n >= 3) {
            // The closer is kept as one word with its "#" and without a second word; the search
            // below the line joins "#" and the name in the same way before comparing.
            close_word1 = "#endif";
            close_text = "#EndIf";
            return true;
        }
        if (toks[1] == "macro" && n >= 3) {
            close_word1 = "#endmacro";
            close_text = "#EndMacro";
            return true;
        }
        return false;
    }
    // h is the index of the word that decides. It moves past "public" or "private" and the
    // modifiers, so "Private Sub Test" is looked up as "sub".
    intptr_t h = 0;
    if (toks[0] == "public" || toks[0] == "private") {
        if (n == 1) return false;
        h = 1;
    }
    while (h < n && is_modifier(toks[h])) ++h;
    if (h >= n) return false;
    // With another statement on the line, as in "For i = 1 To 3 : Print i : Next", the block may
    // already be closed there, so nothing is opened.
    for (intptr_t i = h + 1; i < n; ++i)
        if (toks[i] == ":") return false;
    std::string after = h + 1 < n ? toks[h + 1] : std::string();
    // Must come before the table, where "Function = 5" would pass the rule for "function".
    if (is_result_assignment(toks, h, n)) return false;
    for (const TOPENERROW& row : kOpeners) {
        if (toks[h] != row.HEAD) continue;
        bool ok = false;
        switch (row.RULE) {
            case 0: ok = true; break;
            case 1: ok = n >= 2; break;
            case 2: ok = n == 1 || (toks[h] == "extern" && is_extern_block_tail(h, n, after)); break;
            case 3: ok = toks[n - 1] == "then"; break;
            case 4: ok = n >= 4; break;
            case 5: ok = h + 1 < n && toks[h + 1] == "case" && n >= 3; break;
            // "Type T As Integer" names an alias and has no "End Type".
            case 6: ok = n >= 2 && !(h + 2 < n && toks[h + 2] == "as"); break;
        }
        // No other row has this head, so a failed rule is final.
        if (!ok) return false;
        select_case = row.RULE == 5;
        close_word1 = row.WORD1;
        close_word2 = row.WORD2;
        close_text = row.TEXT;
        return true;
    }
    return false;
}

// True for openers and also for the middle lines "Else", "ElseIf", "Case", "#Else" and "#ElseIf",
// which need no closing statement of their own but have a body below them.
bool FNSMARTSHOULDADDSTEPINDENTAFTERLINE(const std::string& code) {
    if (code.empty()) return false;
    bool sel = false;
    std::string w1, w2, text;
    if (FNSMARTDETECTBLOCKOPENER(code, sel, w1, w2, text)) return true;
    std::string toks[SMART_LINE_TOKENS];
    intptr_t n = 0;
    SUBSMARTTOKENIZELINE(code, toks, SMART_LINE_TOKENS, n);
    if (n == 0) return false;
    for (intptr_t i = 1; i < n; ++i)
        if (toks[i] == ":") return false;
    std::string first = lower(toks[0]);
    if (first == "#" && n >= 2) {
        std::string second = lower(toks[1]);
        return second == "else" || second == "elseif";
    }
    // "Else" followed by a statement is complete on its line, so nothing below belongs to it.
    if (first == "else") return n == 1;
    if (first == "elseif") return lower(toks[n - 1]) == "then";
    if (first == "case") return n >= 2;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Indentation on Enter and block completion

std::string FNSMARTFMTKEYWORD(const std::string& text) {
    std::string out(text);
    // Value 1 gives "END IF", 2 gives "end if", and others leave the text as written in the table.
    if (G_TIDE.KEYWORDCASE == 1) {
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    } else if (G_TIDE.KEYWORDCASE == 2) {
        out = lower(out);
    }
    return out;
}

namespace {

std::string without_leading_indent(const std::string& s) { return s.substr(FNSMARTEXTRACTLEADINGINDENT(s).size()); }

// Replaces a line's content (not its line end) and puts the caret at caret_offset into it, as one undo step.
void replace_line_content(GtkWidget* editor, intptr_t line, const std::string& text, size_t caret_offset) {
    // The start position stays valid through the replacement, so the caret is placed relative to
    // it. The text may hold line ends, in which case one line becomes several.
    sptr_t a = FNSCI(editor, SCI_POSITIONFROMLINE, (uptr_t)line);
    sptr_t b = FNSCI(editor, SCI_GETLINEENDPOSITION, (uptr_t)line);
    FNSCI(editor, SCI_BEGINUNDOACTION);
    FNSCI(editor, SCI_SETTARGETSTART, (uptr_t)a);
    FNSCI(editor, SCI_SETTARGETEND, (uptr_t)b);
    FNSCI(editor, SCI_REPLACETARGET, text.size(), (sptr_t)text.data());
    FNSCI(editor, SCI_GOTOPOS, (uptr_t)(a + (sptr_t)caret_offset));
    FNSCI(editor, SCI_ENDUNDOACTION);
}

// Meeting one of these at the opener's own level means a new block starts before ours was closed.
// "if" is not listed because it counts only with "Then" at the end, which the search checks
// itself.
bool is_same_level_opener_word(const std::string& w) {
    return one_of(w, {"for", "do", "while", "select", "with", "type", "union", "enum", "namespace", "scope", "sub",
                      "function", "property", "constructor", "destructor", "operator"});
}

// Looks below the new line for the block's closing statement at the opener's indentation.
bool block_is_closed_below(GtkWidget* editor, intptr_t new_line, intptr_t opener_cols, const std::string& word1,
                           const std::string& word2) {
    // The search starts below the new line and reads at most 81 lines, which bounds the work for
    // one Enter.
    intptr_t last = FNSCI(editor, SCI_GETLINECOUNT) - 1;
    intptr_t stop = new_line + 81 < last ? new_line + 81 : last;
    intptr_t tab = tab_width_or_default();
    // Starting at 0 is right because completion is tried only when the line above ends outside a
    // block comment.
    int64_t depth = 0;
    std::string toks[SMART_CLOSER_SCAN_TOKENS];
    for (intptr_t l = new_line + 1; l <= stop; ++l) {
        std::string text = FNSMARTGETLINETEXT(editor, l);
        std::string code = FNSMARTSTRIPLINEWITHBLOCKCOMMENT(text, depth);
        // Blank and comment-only lines are passed over before their indentation is looked at, so a
        // comment at column 0 does not end the search.
        if (code.empty()) continue;
        intptr_t k = FNSMARTCALCINDENTCOLS(FNSMARTEXTRACTLEADINGINDENT(text), tab);
        // Code further left belongs to an enclosing block, so ours has no closer. Code further
        // right is its body and is skipped.
        if (k < opener_cols) return false;
        if (k > opener_cols) continue;
        intptr_t n = 0;
        SUBSMARTTOKENIZELINE(code, toks, SMART_CLOSER_SCAN_TOKENS, n);
        if (n == 0) continue;
        std::string i = lower(toks[0]), j = n > 1 ? lower(toks[1]) : std::string();
        if (i == "#" && n > 1) {
            if (word2.empty() && "#" + j == word1) return true;
            if (j == "if" || j == "ifdef" || j == "ifndef" || j == "macro") return false;
        }
        // A single-word closer is compared by the first word alone, so "Next i" also closes a
        // "For".
        if (!word2.empty() ? (i == word1 && j == word2) : i == word1) return true;
        // "Function = 1" at this level starts with an opener's word but opens nothing, so the
        // search goes on.
        if (is_result_assignment(toks, 0, n)) continue;
        if (is_same_level_opener_word(i) || (i == "if" && lower(toks[n - 1]) == "then")) return false;
    }
    return false;
}

// Turns the new line into an indented body line and adds the closing statement below it, at the
// opener's indentation.
void complete_block(GtkWidget* editor, intptr_t new_line, const std::string& above, bool select_case,
                    const std::string& word1, const std::string& word2, const std::string& close_text,
                    const std::string& above_code) {
    std::string indent = FNSMARTEXTRACTLEADINGINDENT(above);
    // If the block already has its closer, a second one would break the code; the new line is then
    // only indented, and that only if the setting for it is on.
    if (block_is_closed_below(editor, new_line, FNSMARTCALCINDENTCOLS(indent, tab_width_or_default()), word1,
                              word2)) {
        if (G_TIDE.AUTOINDENTONENTER)
            SUBSMARTAPPLYAUTOINDENTONNEWLINE(editor, new_line, above, true, false, above_code);
        return;
    }
    std::string step = FNSMARTGETSTEPINDENT();
    std::string inner = indent + step;
    // Text that stood right of the caret when Enter was pressed is now on the new line and moves
    // into the body.
    std::string rest = without_leading_indent(FNSMARTGETLINETEXT(editor, new_line));
    std::string eol = FNSCI(editor, SCI_GETEOLMODE) == SC_EOL_CRLF ? "\r\n" : "\n";
    std::string text;
    size_t caret = inner.size();
    if (select_case) {
        std::string kcase = FNSMARTFMTKEYWORD("Case");
        // For "Select Case x" at column 0 with steps of four spaces, the lines are "Case " at 4, a
        // blank body line at 8, "Case Else" at 4, another at 8, and "End Select" at 0. The caret
        // lands at 4 + 5 = 9, just after "Case ".
        text = inner + kcase + " " + rest + eol + inner + step + eol + inner + FNSMARTFMTKEYWORD("Case Else") + eol +
               inner + step + eol + indent + FNSMARTFMTKEYWORD("End Select");
        caret += kcase.size() + 1;
    } else {
        text = inner + rest + eol + indent + FNSMARTFMTKEYWORD(close_text);
    }
    replace_line_content(editor, new_line, text, caret);
}

}  // namespace

// Gives the line the indentation of the line above, plus one step if that line's code calls for it
// and the flags permit. Passing step_allowed as false copies the indentation alone.
void SUBSMARTAPPLYAUTOINDENTONNEWLINE(GtkWidget* editor, intptr_t line, const std::string& above, bool step_allowed,
                                      bool step_suppressed, const std::string& above_code) {
    std::string indent = FNSMARTEXTRACTLEADINGINDENT(above);
    if (step_allowed && !step_suppressed && FNSMARTSHOULDADDSTEPINDENTAFTERLINE(above_code))
        indent += FNSMARTGETSTEPINDENT();
    std::string current = FNSMARTGETLINETEXT(editor, line);
    // Blanks already at the front of the line are replaced, not added to.
    std::string text = indent + without_leading_indent(current);
    // Even when the text would stay the same, a non-empty indentation goes through the
    // replacement, because that also moves the caret behind it.
    if (text != current || !indent.empty()) replace_line_content(editor, line, text, indent.size());
}

void SUBSMARTEDITONCHARADDED(GtkWidget* editor, int ch) {
    if (!G_TIDE.AUTOINDENTONENTER && !G_TIDE.AUTOCLOSEBLOCKS) return;
    if (!editor || !FNISSCINTILLAWIDGET(editor)) return;
    // Enter reports only the characters of the document's line end: a lone CR in CR documents.
    if (ch != '\n' && !(ch == '\r' && FNSCI(editor, SCI_GETEOLMODE) == SC_EOL_CR)) return;
    // The line end is already in the document at this point, so the caret is on the new line and
    // the statement to judge is on the line before.
    sptr_t caret = FNSCI(editor, SCI_GETCURRENTPOS);
    intptr_t line = FNSCI(editor, SCI_LINEFROMPOSITION, (uptr_t)caret);
    if (line == 0) return;
    intptr_t above_line = line - 1;
    std::string above = FNSMARTGETLINETEXT(editor, above_line);
    // Other languages get the indentation copied, with no look at keywords.
    if (!is_freebasic_editor(editor)) {
        if (G_TIDE.AUTOINDENTONENTER) SUBSMARTAPPLYAUTOINDENTONNEWLINE(editor, line, above, false, true, "");
        return;
    }
    // The style reads below depend on this: just after typing, the lexer may not have reached the
    // caret.
    SUBEDITORENSURESTYLEDTO(editor, caret);
    bool suppressed = false;
    if (caret > 0) {
        int style = (int)FNSCI(editor, SCI_GETSTYLEAT, (uptr_t)(caret - 1));
        suppressed = style == SCE_B_STRING || style == SCE_B_STRINGEOL || style == SCE_B_COMMENTBLOCK ||
                     style == SCE_B_DOCBLOCK;
    }
    // A style only tells inside from outside, so the scan of the line above starts at 1 or 0.
    int64_t depth =
        block_comment_style_before(editor, FNSCI(editor, SCI_POSITIONFROMLINE, (uptr_t)above_line)) ? 1 : 0;
    // The lexer gives a string left open at a line end the error style and the line end the default
    // one: the line above tells instead.
    if (!suppressed) suppressed = line_ends_inside_string(above, depth);
    std::string code;
    bool steps_off = suppressed;
    // Asks about the start of the line above, so an "Asm" line itself can still open its block.
    // Within the block the lines are assembler and must not be taken for Basic keywords.
    if (above_line >= 1 && FNSMARTISINSIDEASMBLOCK(editor, above_line)) {
        code = FNSMARTSTRIPLINEWITHBLOCKCOMMENT(above, depth);
        steps_off = true;
    } else {
        code = FNSMARTSTRIPLINEWITHBLOCKCOMMENT(above, depth);
        // The strip has moved depth on to the end of the line above: a comment still open there,
        // or a line without code, gives no extra step.
        if (depth > 0 || code.empty()) {
            steps_off = true;
        } else if (!suppressed && G_TIDE.AUTOCLOSEBLOCKS) {
            bool select_case = false;
            std::string w1, w2, close_text;
            if (FNSMARTDETECTBLOCKOPENER(code, select_case, w1, w2, close_text)) {
                complete_block(editor, line, above, select_case, w1, w2, close_text, code);
                // complete_block has also done the indentation, so running the general step below
                // would replace the line a second time.
                return;
            }
        }
    }
    if (G_TIDE.AUTOINDENTONENTER) SUBSMARTAPPLYAUTOINDENTONNEWLINE(editor, line, above, true, steps_off, code);
}
