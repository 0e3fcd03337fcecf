/*
 * Removes FreeBASIC comments in one pass over the bytes, without a parser. The scan collects the
 * code of the current line in TSTRIPSTATE, and finish_line moves it to the output or drops it,
 * depending on the mode. Block comments, strings and line ends are tested in that order before
 * anything else, so a quote inside a comment or an apostrophe inside a string has no effect. Lines
 * are joined with LF while scanning, and CRLF is put back at the end.
 */
#include "plugins/decomment_addon/strip_comments.h"

namespace {

std::string trim_right(const std::string& s) {
    size_t b = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(0, b + 1);
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// What may follow the letters REM for them to open a comment.
bool ends_rem(char c) {
    // The zero stands for the end of the text, so a final REM still counts. "Remark" fails here
    // because of its "a".
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '\'' || c == ':' || c == '"';
}

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A comment whose text starts with "$" and a letter ('$dynamic, REM $include: 'x.bi') is a
// metacommand: it changes the program and is kept. from is the first byte after "'" or "REM".
bool metacommand_at(const std::string& text, size_t from) {
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
    return from + 1 < text.size() && text[from] == '$' && letter(text[from + 1]);
}

// depth counts nested block comments. at_statement_start is true while only blanks have been seen
// since the line start or a colon, which is where REM can open a comment. escape_string is
// meaningful only while in_string is set.
struct TSTRIPSTATE {
    int mode{0};
    int depth{0};
    bool line_had_comment{false};
    bool at_statement_start{true};
    bool in_string{false};
    bool escape_string{false};
    std::string line;
    std::string out;

    void finish_line(bool inside_block) {
        std::string t = trim_right(line);
        // In mode 1, "  ' note" leaves two blanks and a comment mark, so the line goes. A line
        // that was empty from the start has no mark and stays, unless it lies inside a block
        // comment.
        bool drop = mode == 1 && blank(t) && (inside_block || line_had_comment);
        if (!drop) out += t + "\n";
        line.clear();
        line_had_comment = false;
        at_statement_start = true;
        if (!inside_block) in_string = escape_string = false;
    }
};

}  // namespace

// The scan starts in plain code at a statement start, so text should not begin in the middle of a
// string or block comment.
std::string FNSTRIPFBCOMMENTS(const std::string& text, int mode) {
    if (text.empty()) return "";
    const size_t n = text.size();
    TSTRIPSTATE st;
    st.mode = mode;
    size_t i = 0;
    // Stops on the LF itself, not behind it, so that the main loop still ends the line through
    // finish_line.
    auto skip_to_line_end = [&]() {
        st.line_had_comment = true;
        size_t lf = text.find('\n', i);
        i = lf == std::string::npos ? n : lf;
    };
    auto keep_to_line_end = [&]() {
        size_t lf = text.find('\n', i);
        size_t end = lf == std::string::npos ? n : lf;
        for (; i < end; ++i)
            if (text[i] != '\r') st.line += text[i];
        st.at_statement_start = false;
    };
    while (i < n) {
        char c = text[i];
        char next = i + 1 < n ? text[i + 1] : 0;
        if (st.depth > 0) {
            if (c == '\n') {
                st.finish_line(true);
                ++i;
                continue;
            }
            st.line_had_comment = true;
            // Both marks use up two bytes, so the apostrophe in "/'/" opens a level and cannot
            // also close it.
            if (c == '/' && next == '\'') {
                ++st.depth;
                i += 2;
            } else if (c == '\'' && next == '/') {
                --st.depth;
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (st.in_string && c != '\r' && c != '\n') {
            st.line += c;
            // In !"a\"b" the backslash takes the next quote along, so the string goes on to the
            // last quote.
            if (st.escape_string && c == '\\') {
                // A doubled quote is handled by the next branch: both are copied and the string
                // stays open.
                if (i + 1 < n) st.line += next;
                i += i + 1 < n ? 2 : 1;
            } else if (c == '"' && next == '"') {
                st.line += next;
                i += 2;
            } else {
                if (c == '"') st.in_string = st.escape_string = false;
                ++i;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            st.escape_string = false;
            if (c == '\r') {
                st.in_string = false;
                ++i;
            } else {
                st.finish_line(false);
                ++i;
            }
            continue;
        }
        if (c == '/' && next == '\'') {
            st.depth = 1;
            st.line_had_comment = true;
            i += 2;
            continue;
        }
        // "a = 1 : rem x" matches because the colon sets at_statement_start again and the blank
        // leaves it set.
        bool rem = st.at_statement_start && i + 2 < n && upper(c) == 'R' && upper(text[i + 1]) == 'E' &&
                   upper(text[i + 2]) == 'M' && ends_rem(i + 3 < n ? text[i + 3] : 0);
        if (c == '\'' || rem) {
            if (metacommand_at(text, i + (rem ? 3 : 1))) {
                keep_to_line_end();
            } else {
                skip_to_line_end();
            }
            continue;
        }
        if (c == '!' && next == '"') {
            st.line += "!\"";
            st.in_string = st.escape_string = true;
            st.at_statement_start = false;
            i += 2;
            continue;
        }
        st.line += c;
        if (c == '"') {
            st.in_string = true;
            st.escape_string = false;
            st.at_statement_start = false;
        } else if (c == ':') {
            st.at_statement_start = true;
        } else if (c != ' ' && c != '\t') {
            st.at_statement_start = false;
        }
        ++i;
    }
    // Handles a last line without LF, and adds none.
    if (!st.line.empty()) {
        std::string t = trim_right(st.line);
        if (!(mode == 1 && st.line_had_comment && blank(t))) st.out += t;
    }
    // CRs were dropped during the scan. One CRLF in the input is enough for all line ends of the
    // result to become CRLF.
    if (text.find("\r\n") == std::string::npos || st.out.empty()) return st.out;
    std::string crlf;
    crlf.reserve(st.out.size() + st.out.size() / 16);
    for (char ch : st.out) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    return crlf;
}
