/*
 * Finds task comments in FreeBASIC source by walking its bytes once. SUBTODOSCANSOURCETEXT tracks
 * whether it is in code, a string, a line comment or a nested block comment, and hands each
 * comment line to SUBTODOMATCHCOMMENTLINE, which tests it with FNTODOMATCHCOMMENT and appends an
 * item on a match. Markers and case flag come from the TTODOSCAN passed in, so MARKERS must be
 * filled first, for instance from FNTODOPARSEMARKERS. ITEMS is only appended to here, so several
 * texts can share one scan.
 */
#include "plugins/tasks_addon/todo_scan.h"

#include <glib.h>

#include <cstring>

namespace {

std::string trim_set(const std::string& s, const char* chars) {
    size_t a = s.find_first_not_of(chars);
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(chars) - a + 1);
}

// Folds ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass unchanged.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

std::string upper(std::string s) {
    for (char& c : s) c = upper_ascii(c);
    return s;
}

bool is_ident(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether text[from, end) begins with marker.
bool starts_with_marker(const std::string& text, size_t from, size_t end, const std::string& marker,
                        bool case_sensitive) {
    // Needs from <= end, as the subtraction is unsigned. The length test also keeps the reads
    // below inside the trimmed comment.
    if (marker.empty() || end - from < marker.size()) return false;
    if (case_sensitive) return text.compare(from, marker.size(), marker) == 0;
    for (size_t i = 0; i < marker.size(); ++i)
        if (upper_ascii(text[from + i]) != upper_ascii(marker[i])) return false;
    return true;
}

// The bytes that can change the scanner's state in code.
struct CodeBytes {
    bool stop[256] = {};
    CodeBytes() {
        // The scanner skips all other bytes in code without looking at them, so a byte that gets a
        // branch of its own there must be added here too.
        for (unsigned char c : {'\r', '\n', '"', '\'', '/', '!'}) stop[c] = true;
    }
};
const CodeBytes kCodeBytes;

}  // namespace

std::vector<std::string> FNTODOPARSEMARKERS(const std::string& csv) {
    std::string list = trim_set(csv, " \t");
    if (list.empty()) list = kTodoDefaultMarkers;
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string piece = trim_set(list.substr(start, comma - start), " \t\r\n:");
        start = comma + 1;
        if (piece.empty()) continue;
        bool seen = false;
        for (const std::string& m : out) seen = seen || upper(m) == upper(piece);
        if (!seen) out.push_back(piece);
    }
    if (out.empty()) out = {"TODO", "FIXME"};
    return out;
}

bool FNTODOMATCHCOMMENT(const std::string& comment, const std::vector<std::string>& markers, bool case_sensitive,
                        std::string& kind, std::string& task) {
    // Bounds into comment instead of copies: most comments are no task.
    const char* blanks = " \t\r\n";
    size_t a = comment.find_first_not_of(blanks);
    if (a == std::string::npos) return false;
    size_t end = comment.find_last_not_of(blanks) + 1;
    // A second apostrophe, "//" or "'/" in front of the marker is decoration.
    while (a < end && (comment[a] == '\'' || comment[a] == '/')) {
        ++a;
        while (a < end && (comment[a] == ' ' || comment[a] == '\t')) ++a;
    }
    if (a >= end) return false;
    for (const std::string& m : markers) {
        if (!starts_with_marker(comment, a, end, m, case_sensitive)) continue;
        size_t after = a + m.size();
        if (after < end && is_ident(comment[after])) continue;  // the word only begins with the marker
        if (after < end && comment[after] == ':') ++after;
        kind = upper(m);
        task = trim_set(comment.substr(after, end - after), blanks);
        return true;
    }
    return false;
}

void SUBTODOMATCHCOMMENTLINE(TTODOSCAN& scan, const std::string& comment, const std::string& label,
                             const std::string& path, int32_t tab_index, int32_t line) {
    std::string kind, task;
    if (!FNTODOMATCHCOMMENT(comment, scan.MARKERS, scan.CASESENSITIVE, kind, task)) return;
    TTODOITEM item;
    item.KIND = std::move(kind);
    item.TEXT = std::move(task);
    item.FILELABEL = label;
    item.FILEPATH = path;
    item.TABINDEX = tab_index;
    item.LINE = line;
    scan.ITEMS.push_back(std::move(item));
}

void SUBTODOSCANSOURCETEXT(TTODOSCAN& scan, const std::string& text, const std::string& label,
                           const std::string& path, int32_t tab_index) {
    const char* s = text.data();
    const size_t n = text.size();
    int32_t line = 1, start_line = 1;
    int depth = 0;
    bool in_line = false, in_string = false, escaped = false;
    std::string collected;
    auto hand_over = [&] {
        SUBTODOMATCHCOMMENTLINE(scan, collected, label, path, tab_index, start_line);
        collected.clear();
    };
    size_t i = 0;
    while (i < n) {
        char c = s[i];
        // Carriage returns are dropped in every state, so CR LF counts as one line.
        if (c == '\r') {
            ++i;
            continue;
        }
        if (c == '\n') {
            ++line;
            if (in_line) hand_over();
            if (depth > 0) {
                hand_over();
                start_line = line;
            }
            // A string ends with its line, so an unclosed quote cannot swallow the lines after it.
            in_line = in_string = escaped = false;
            ++i;
            continue;
        }
        if (in_line) {
            // The rest of the line up to its line feed, carriage returns left out.
            const void* nl = memchr(s + i, '\n', n - i);
            // Stops on the line feed and not behind it, because the branch above must still count
            // the line and hand the comment over.
            size_t end = nl ? (size_t)((const char*)nl - s) : n;
            for (size_t k = i; k < end; ++k)
                if (s[k] != '\r') collected += s[k];
            i = end;
            continue;
        }
        char next = i + 1 < n ? s[i + 1] : 0;
        if (depth > 0) {
            if (c == '/' && next == '\'') {
                ++depth;
                i += 2;
            } else if (c == '\'' && next == '/') {
                i += 2;
                // Block comments nest, so only the outermost end mark closes the comment; text
                // around an inner one on the same line is collected together.
                if (--depth == 0) hand_over();
            } else {
                collected += c;
                ++i;
            }
            continue;
        }
        if (in_string) {
            // Only a string opened with !" knows backslash escapes; there \" does not close it. In
            // a plain string the backslash is an ordinary byte.
            if (escaped && c == '\\') {
                if (i + 1 >= n) break;
                i += 2;
            } else if (c == '"' && next == '"') {
                // A doubled quote is a quote inside the string, so in "a""b'c" the apostrophe
                // starts no comment.
                i += 2;
            } else {
                if (c == '"') in_string = escaped = false;
                ++i;
            }
            continue;
        }
        if (c == '!' && next == '"') {
            in_string = escaped = true;
            i += 2;
        } else if (c == '"') {
            in_string = true;
            ++i;
        } else if (c == '\'') {
            in_line = true;
            collected.clear();
            start_line = line;
            ++i;
        } else if (c == '/' && next == '\'') {
            depth = 1;
            collected.clear();
            start_line = line;
            i += 2;
        } else {
            // Steps over the current byte first, since a lone "/" or "!" is itself a stop byte and
            // the loop would otherwise stand still.
            ++i;
            while (i < n && !kCodeBytes.stop[(unsigned char)s[i]]) ++i;
        }
    }
    // A comment on the last line may have no line feed after it.
    if ((in_line || depth > 0) && !collected.empty()) hand_over();
}

std::string FNTODOTABLABEL(const std::string& path, const std::string& title) {
    if (!path.empty()) {
        size_t slash = path.rfind('/');
#ifdef _WIN32
        size_t back = path.rfind('\\');
        if (back != std::string::npos && (slash == std::string::npos || back > slash)) slash = back;
#endif
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    std::string t = trim_set(title, " \t\r\n");
    if (!t.empty() && t.back() == '*') t.pop_back();
    return t;
}

bool FNTODOISABSOLUTEPATH(const std::string& path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

std::string FNTODOROWTEXT(const std::string& label, const std::string& line, const std::string& kind,
                          const std::string& task) {
    std::string out = label;
    if (!line.empty()) out += "(" + line + "): ";
    if (!kind.empty()) out += "[" + kind + "] ";
    return out + task;
}

std::string FNTODOVALIDUTF8(const std::string& bytes) {
    if (g_utf8_validate(bytes.data(), (gssize)bytes.size(), nullptr)) return bytes;
    gchar* fixed = g_utf8_make_valid(bytes.data(), (gssize)bytes.size());
    std::string out = fixed ? fixed : "";
    g_free(fixed);
    return out;
}
