/*
 * Keeps the snippets in one growable global array and turns it into INI text and back. Loading
 * cuts the text into lines, gathers the fields of one section at a time and appends each finished
 * section, so array order is file order. Escaping puts each value on one line, which the reader
 * relies on. Indexes are positions in the array: they change on removal, and pointers into the
 * array die when it grows. Further helpers filter the list, gather categories and build the text
 * to insert. The globals have no locking.
 */
#include "plugins/clips_addon/clips_store.h"

#include <algorithm>
#include <new>

// Owned here and freed with delete[]. The first G_ISNIPPETCOUNT entries are in use, and the count
// stays at or below the capacity.
TSNIPPETITEM* G_PSNIPPETS = nullptr;
int32_t G_ISNIPPETCOUNT = 0;
int32_t G_ISNIPPETCAPACITY = 0;

namespace {

const char kCursorToken[] = "$CURSOR$";
const char kSelectionToken[] = "$SELECTION$";

std::string trim_chars(const std::string& s, const char* chars) {
    size_t a = s.find_first_not_of(chars);
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(chars) - a + 1);
}

// Starts at 32 entries and then doubles: 32, 64, 128. On failure the old array and its contents
// stay as they were.
bool grow() {
    int32_t capacity = G_ISNIPPETCAPACITY == 0 ? 32 : G_ISNIPPETCAPACITY * 2;
    if (capacity <= G_ISNIPPETCAPACITY) return false;
    TSNIPPETITEM* bigger = new (std::nothrow) TSNIPPETITEM[(size_t)capacity];
    if (!bigger) return false;
    for (int32_t i = 0; i < G_ISNIPPETCOUNT; ++i) bigger[i] = G_PSNIPPETS[i];
    delete[] G_PSNIPPETS;
    G_PSNIPPETS = bigger;
    G_ISNIPPETCAPACITY = capacity;
    return true;
}

// The collected fields of one section while reading.
struct TSECTIONREAD {
    bool INSNIPPET = false;
    bool SEEN = false;
    std::string CATEGORY, TITLE, CODE;
};

// Drops sections of another kind, those without a known key, and those whose title is blank.
void flush_section(const TSECTIONREAD& s) {
    if (s.INSNIPPET && s.SEEN && !FNSNIPPETTRIM(s.TITLE).empty()) FNSNIPPETSADDINTERNAL(s.CATEGORY, s.TITLE, s.CODE);
}

void read_line(TSECTIONREAD& s, const std::string& raw) {
    std::string line = trim_chars(raw, " \t\r\n");
    if (line.empty() || line[0] == ';' || line[0] == '#') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        // A new header is the only sign that the previous section has ended, so that one is stored
        // before the fields are reset.
        flush_section(s);
        s = TSECTIONREAD();
        // Only the prefix counts, ignoring case; the number after it is not read.
        s.INSNIPPET = FNSNIPPETLOWER(line.substr(1, line.size() - 2)).rfind("snippet_", 0) == 0;
        return;
    }
    if (!s.INSNIPPET) return;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return;
    std::string key = FNSNIPPETLOWER(trim_chars(line.substr(0, eq), " \t"));
    // Splits at the first "=", so a value may contain more of them.
    std::string value = FNUNESCAPEINITEXT(line.substr(eq + 1));
    if (key == "category")
        s.CATEGORY = value;
    else if (key == "title")
        s.TITLE = value;
    else if (key == "code")
        s.CODE = value;
    else
        return;
    s.SEEN = true;
}

}  // namespace

std::string FNSNIPPETTRIM(const std::string& s) { return trim_chars(s, " \t"); }

// Changes A to Z only. Other bytes stay as they are, which leaves UTF-8 sequences whole.
std::string FNSNIPPETLOWER(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

int32_t FNSNIPPETSADDINTERNAL(const std::string& category, const std::string& title, const std::string& code) {
    if (G_ISNIPPETCOUNT >= G_ISNIPPETCAPACITY && !grow()) return -1;
    TSNIPPETITEM& item = G_PSNIPPETS[G_ISNIPPETCOUNT];
    item.CATEGORY = FNSNIPPETTRIM(category);
    item.TITLE = FNSNIPPETTRIM(title);
    item.CODE = code;
    return G_ISNIPPETCOUNT++;
}

void SUBSNIPPETSCLEARMEMORY() {
    delete[] G_PSNIPPETS;
    G_PSNIPPETS = nullptr;
    G_ISNIPPETCOUNT = 0;
    G_ISNIPPETCAPACITY = 0;
}

void SUBSNIPPETSREMOVEAT(int32_t index) {
    if (index < 0 || index >= G_ISNIPPETCOUNT) return;
    for (int32_t i = index + 1; i < G_ISNIPPETCOUNT; ++i) G_PSNIPPETS[i - 1] = G_PSNIPPETS[i];
    // Clears the vacated last entry so its strings are released; the capacity is kept.
    G_PSNIPPETS[--G_ISNIPPETCOUNT] = TSNIPPETITEM();
}

std::string FNESCAPEINITEXT(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            // The backslash is doubled so that a typed backslash and n read back as those two
            // characters, not as a line break.
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

std::string FNUNESCAPEINITEXT(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        switch (text[i + 1]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            // An unknown escape keeps its backslash; the next byte is read normally.
            default: out += c; continue;
        }
        ++i;
    }
    return out;
}

// The Count line is written for information; the loader skips it because [Meta] is not a snippet
// section.
std::string FNSNIPPETSINITEXT(const std::string& eol) {
    std::string out = "; Zunvar Snippets Manager Database" + eol + "[Meta]" + eol + "Count=" +
                      std::to_string(G_ISNIPPETCOUNT) + eol;
    for (int32_t i = 0; i < G_ISNIPPETCOUNT; ++i) {
        const TSNIPPETITEM& s = G_PSNIPPETS[i];
        out += eol + "[Snippet_" + std::to_string(i) + "]" + eol;
        out += "Category=" + FNESCAPEINITEXT(s.CATEGORY) + eol;
        out += "Title=" + FNESCAPEINITEXT(s.TITLE) + eol;
        out += "Code=" + FNESCAPEINITEXT(s.CODE) + eol;
    }
    return out;
}

void SUBSNIPPETSLOADINITEXT(const std::string& text) {
    TSECTIONREAD section;
    size_t start = 0;
    while (start < text.size()) {
        // Values carry their line breaks escaped, so any raw CR or LF ends a line.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        read_line(section, text.substr(start, end - start));
        // CR LF yields an extra empty line between the two bytes, which read_line ignores.
        start = end + 1;
    }
    // The last section has no header after it, so it is stored here.
    flush_section(section);
}

std::string FNREPLACETOKENALL(const std::string& text, const std::string& token, const std::string& replacement) {
    // An empty token would match at every position and never advance.
    if (token.empty() || text.empty()) return text;
    std::string out;
    size_t from = 0, at;
    while ((at = text.find(token, from)) != std::string::npos) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + token.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

TSNIPPETINSERT FNBUILDSNIPPETINSERT(const std::string& code, const std::string& eol, const std::string& indent,
                                    const std::string& selection) {
    // CR LF must go first; replacing lone CRs before it would turn each pair into two line breaks.
    std::string lf = FNREPLACETOKENALL(FNREPLACETOKENALL(code, "\r\n", "\n"), "\r", "\n");
    // Done before the selection is put in, so the selection's own lines get no extra indentation.
    std::string text = FNREPLACETOKENALL(lf, "\n", eol + indent);
    text = FNREPLACETOKENALL(text, kSelectionToken, selection);
    TSNIPPETINSERT result;
    size_t first = text.find(kCursorToken);
    if (first != std::string::npos) {
        // Nothing is removed ahead of the first token, so its offset still holds afterwards:
        // "ab$CURSOR$c$CURSOR$" gives "abc" and 2.
        result.CURSOR = (int64_t)first;
        text = FNREPLACETOKENALL(text, kCursorToken, "");
    }
    result.TEXT = text;
    return result;
}

bool FNSNIPPETPASSESFILTER(const TSNIPPETITEM& item, const std::string& categoryLow, const std::string& searchLow) {
    // The category must match whole, while the search text may match anywhere in a field.
    if (!categoryLow.empty() && FNSNIPPETLOWER(FNSNIPPETTRIM(item.CATEGORY)) != categoryLow) return false;
    if (searchLow.empty()) return true;
    return FNSNIPPETLOWER(item.CATEGORY).find(searchLow) != std::string::npos ||
           FNSNIPPETLOWER(item.TITLE).find(searchLow) != std::string::npos ||
           FNSNIPPETLOWER(item.CODE).find(searchLow) != std::string::npos;
}

std::vector<std::string> FNSNIPPETCATEGORIES() {
    std::vector<std::string> out, low;
    for (int32_t i = 0; i < G_ISNIPPETCOUNT; ++i) {
        std::string c = FNSNIPPETTRIM(G_PSNIPPETS[i].CATEGORY);
        // low runs parallel to out in lower case, so "Lua" followed by "LUA" keeps only "Lua".
        if (c.empty() || std::find(low.begin(), low.end(), FNSNIPPETLOWER(c)) != low.end()) continue;
        out.push_back(c);
        low.push_back(FNSNIPPETLOWER(c));
    }
    std::sort(out.begin(), out.end(),
              [](const std::string& a, const std::string& b) { return FNSNIPPETLOWER(a) < FNSNIPPETLOWER(b); });
    return out;
}
