#include "plugins/tasks_addon/todo_scan.h"

#include <glib.h>

#include <cstring>

namespace {

std::string trim_set(const std::string& s, const char* chars) {
    size_t a = s.find_first_not_of(chars);
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(chars) - a + 1);
}

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

std::string upper(std::string s) {
    for (char& c : s) c = upper_ascii(c);
    return s;
}

bool is_ident(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool starts_with_marker(const std::string& text, const std::string& marker, bool case_sensitive) {
    if (marker.empty() || text.size() < marker.size()) return false;
    if (case_sensitive) return text.compare(0, marker.size(), marker) == 0;
    for (size_t i = 0; i < marker.size(); ++i)
        if (upper_ascii(text[i]) != upper_ascii(marker[i])) return false;
    return true;
}

}  // namespace

std::vector<std::string> FNTODOPARSEMARKERS(const std::string& csv) {
    std::string list = trim_set(csv, " \t");
    if (list.empty()) list = "TODO, FIXME";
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
    std::string t = trim_set(comment, " \t\r\n");
    // A second apostrophe, "//" or "'/" in front of the marker is decoration.
    size_t p = 0;
    while (p < t.size() && (t[p] == '\'' || t[p] == '/')) {
        ++p;
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) ++p;
    }
    t.erase(0, p);
    if (t.empty()) return false;
    for (const std::string& m : markers) {
        if (!starts_with_marker(t, m, case_sensitive)) continue;
        size_t after = m.size();
        if (after < t.size() && is_ident(t[after])) continue;  // the word only begins with the marker
        if (after < t.size() && t[after] == ':') ++after;
        kind = upper(m);
        task = trim_set(t.substr(after), " \t\r\n");
        return true;
    }
    return false;
}

void SUBTODOMATCHCOMMENTLINE(TTODOSCAN& scan, const std::string& comment, const std::string& label,
                             const std::string& path, int32_t tab_index, int32_t line) {
    TTODOITEM item;
    if (!FNTODOMATCHCOMMENT(comment, scan.MARKERS, scan.CASESENSITIVE, item.KIND, item.TEXT)) return;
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
            in_line = in_string = escaped = false;
            ++i;
            continue;
        }
        if (in_line) {
            // The rest of the line up to its line feed, carriage returns left out.
            const void* nl = memchr(s + i, '\n', n - i);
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
                if (--depth == 0) hand_over();
            } else {
                collected += c;
                ++i;
            }
            continue;
        }
        if (in_string) {
            if (escaped && c == '\\') {
                if (i + 1 >= n) break;
                i += 2;
            } else if (c == '"' && next == '"') {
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
            ++i;
        }
    }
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
