// The search engine: patterns, match collection and replacement over UTF-8 text. No widgets.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "editor/gui_search.h"
#include "project/project_core.h"

GRegex* FNSEARCHCOMPILEREGEX(const std::string& find, bool match_case, bool whole_word, bool regex,
                             std::string& error) {
    error.clear();
    if (find.empty()) return nullptr;
    std::string pattern = find;
    if (!regex) {
        gchar* escaped = g_regex_escape_string(find.c_str(), (gint)find.size());
        if (!escaped) {
            error = "Failed to escape search pattern.";
            return nullptr;
        }
        pattern = escaped;
        g_free(escaped);
    }
    if (whole_word) pattern = "\\b(?:" + pattern + ")\\b";
    int flags = G_REGEX_MULTILINE | G_REGEX_OPTIMIZE;
    if (!match_case) flags |= G_REGEX_CASELESS;
    GError* err = nullptr;
    GRegex* re = g_regex_new(pattern.c_str(), (GRegexCompileFlags)flags, (GRegexMatchFlags)0, &err);
    if (!re) {
        error = (err && err->message && *err->message) ? err->message : "Invalid regular expression.";
        if (err) g_error_free(err);
    }
    return re;
}

namespace {

// Length of the UTF-8 character that starts at byte p (1 for a stray byte), so a restart never lands
// inside a character.
int64_t char_length_at(const std::string& text, int64_t p) {
    unsigned char c = (unsigned char)text[(size_t)p];
    int64_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    for (int64_t i = 1; i < n; ++i)
        if (p + i >= (int64_t)text.size() || ((unsigned char)text[(size_t)(p + i)] & 0xC0) != 0x80) return 1;
    return n;
}

// Calls each(match info, start, end) for every match in [from, to) with the text ending at to; each
// returns false to stop. Look-behind may see bytes before from.
void for_each_match(GRegex* pattern, const std::string& text, int64_t from, int64_t to,
                    const std::function<bool(GMatchInfo*, int64_t, int64_t)>& each) {
    int64_t pos = from;
    while (pos <= to) {
        GMatchInfo* mi = nullptr;
        if (!g_regex_match_full(pattern, text.data(), (gssize)to, (gint)pos, (GRegexMatchFlags)0, &mi, nullptr)) {
            g_match_info_free(mi);
            return;
        }
        gint s = -1, e = -1;
        g_match_info_fetch_pos(mi, 0, &s, &e);
        bool go_on = s >= from && e <= to && s >= 0 ? each(mi, s, e) : true;
        g_match_info_free(mi);
        if (!go_on || s < 0) return;
        if (e > s) {
            pos = e;
        } else {
            if (e + 1 > to) return;
            pos = e + char_length_at(text, e);
        }
    }
}

bool is_trim_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A pattern that stands for one literal text, the way a plain find text compiles: the text escaped,
// maybe inside \b(?: and )\b, maybe caseless, no other option.
struct TLITERAL {
    std::string TEXT;
    bool CASELESS{false};
    bool WORD{false};
};

bool literal_of(GRegex* pattern, TLITERAL& lit) {
    const unsigned plain = G_REGEX_CASELESS | G_REGEX_MULTILINE | G_REGEX_OPTIMIZE;
    if (((unsigned)g_regex_get_compile_flags(pattern) & ~plain) || g_regex_get_match_flags(pattern)) return false;
    std::string_view p = g_regex_get_pattern(pattern);
    constexpr std::string_view head = "\\b(?:", tail = ")\\b";
    lit.WORD = p.size() > head.size() + tail.size() && p.substr(0, head.size()) == head &&
               p.substr(p.size() - tail.size()) == tail;
    if (lit.WORD) p = p.substr(head.size(), p.size() - head.size() - tail.size());
    lit.CASELESS = g_regex_get_compile_flags(pattern) & G_REGEX_CASELESS;
    lit.TEXT.clear();
    for (size_t i = 0; i < p.size(); ++i) {
        unsigned char c = (unsigned char)p[i];
        if (c >= 0x80) return false;  // caseless matching of other characters follows Unicode
        if (c == '\\') {
            if (++i == p.size() || (unsigned char)p[i] >= 0x80 || g_ascii_isalnum(p[i])) return false;
            c = (unsigned char)p[i];
        } else if (strchr("^$.|?*+()[]{}", c)) {
            return false;
        }
        lit.TEXT += (char)c;
    }
    return !lit.TEXT.empty();
}

bool all_ascii(const char* data, size_t len) {
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    size_t i = 0;
    uint64_t any = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        memcpy(&w, data + i, 8);
        any |= w;
    }
    for (; i < len; ++i) any |= (unsigned char)data[i];
    return !(any & kHigh);
}

bool is_word_byte(const std::string& text, int64_t i, int64_t to) {
    return i >= 0 && i < to && (g_ascii_isalnum(text[(size_t)i]) || text[(size_t)i] == '_');
}

// The next place at or after pos where lit starts and ends by to, or -1.
int64_t find_literal(const std::string& text, int64_t pos, int64_t to, const TLITERAL& lit) {
    const int64_t n = (int64_t)lit.TEXT.size();
    const char* base = text.data();
    if (!lit.CASELESS) {
        if (pos + n > to) return -1;
#ifdef _WIN32
        // The Windows C library has no memmem.
        size_t at = std::string_view(base + pos, (size_t)(to - pos)).find(lit.TEXT);
        return at == std::string_view::npos ? -1 : pos + (int64_t)at;
#else
        const void* q = memmem(base + pos, (size_t)(to - pos), lit.TEXT.data(), (size_t)n);
        return q ? (const char*)q - base : -1;
#endif
    }
    const char lo = g_ascii_tolower(lit.TEXT[0]), up = g_ascii_toupper(lit.TEXT[0]);
    for (int64_t i = pos; i + n <= to; ++i) {
        if (base[i] != lo && base[i] != up) continue;
        if (g_ascii_strncasecmp(base + i + 1, lit.TEXT.data() + 1, (size_t)(n - 1)) == 0) return i;
    }
    return -1;
}

// Calls each(start, end) for every match in [from, to) with the text ending at to, in order. A literal
// pattern over ASCII text is scanned for directly, with the matches the expression would give: the
// leftmost, not overlapping, and for whole words the next try one byte on.
template <class F>
void for_each_match_span(GRegex* pattern, const std::string& text, int64_t from, int64_t to, F&& each) {
    TLITERAL lit;
    if (!literal_of(pattern, lit) || !all_ascii(text.data(), (size_t)to)) {
        for_each_match(pattern, text, from, to, [&](GMatchInfo*, int64_t s, int64_t e) {
            each(s, e);
            return true;
        });
        return;
    }
    const int64_t n = (int64_t)lit.TEXT.size();
    for (int64_t pos = from, s; (s = find_literal(text, pos, to, lit)) >= 0;) {
        bool edges = !lit.WORD || (is_word_byte(text, s - 1, to) != is_word_byte(text, s, to) &&
                                   is_word_byte(text, s + n - 1, to) != is_word_byte(text, s + n, to));
        if (!edges) {
            pos = s + 1;
            continue;
        }
        each(s, s + n);
        pos = s + n;
    }
}

// Calls each(start, end, line) for every match of [from, to), line being the 1-based line of start.
template <class F>
void for_each_match_line(GRegex* pattern, const std::string& text, int64_t from, int64_t to, F&& each) {
    if (!pattern || text.empty() || from >= to) return;
    if (from < 0) from = 0;
    if (to > (int64_t)text.size()) to = (int64_t)text.size();
    // Lines are counted incrementally: matches come in increasing order.
    int64_t counted_to = 0, line = 1;
    const char* base = text.data();
    for_each_match_span(pattern, text, from, to, [&](int64_t s, int64_t e) {
        for (const char* q = base + counted_to; (q = (const char*)memchr(q, '\n', (size_t)(s - (q - base)))); ++q)
            ++line;
        counted_to = s;
        each(s, e, line);
    });
}

// The bytes [begin, end) of the line holding pos before trimming.
void raw_line_at(const std::string& text, int64_t pos, size_t& begin, size_t& end) {
    size_t p = (size_t)pos;
    begin = p == 0 ? 0 : text.rfind('\n', p - 1);
    begin = begin == std::string::npos ? 0 : (p == 0 ? 0 : begin + 1);
    end = text.find_first_of("\r\n", p);
    if (end == std::string::npos) end = text.size();
}

// Appends the display text of the raw line [begin, end) to out.
void append_line_text(const std::string& text, size_t begin, size_t end, std::string& out) {
    while (begin < end && is_trim_byte(text[begin])) ++begin;
    while (end > begin && is_trim_byte(text[end - 1])) --end;
    const size_t at = out.size(), len = end - begin;
    out.append(text, begin, len);
    for (size_t i = at; i < out.size(); ++i)
        if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
    if (len <= 300) return;
    // The first 200 characters (fewer when the line has fewer), never cutting one.
    size_t cut = 0;
    for (int chars = 0; chars < 200 && cut < len; ++chars) cut += (size_t)char_length_at(out, (int64_t)(at + cut));
    out.resize(at + std::min(cut, len));
    out += "...";
}

}  // namespace

std::string FNSEARCHLINETEXTAT(const std::string& text, int64_t pos) {
    size_t begin = 0, end = 0;
    raw_line_at(text, pos, begin, end);
    std::string line;
    append_line_text(text, begin, end, line);
    return line;
}

int64_t FNSEARCHCOLLECTMATCHESINRANGE(GRegex* pattern, const std::string& text, int64_t from, int64_t to,
                                      std::vector<TSEARCHMATCH>& matches) {
    matches.clear();
    for_each_match_line(pattern, text, from, to, [&](int64_t s, int64_t e, int64_t line) {
        if (matches.capacity() == matches.size()) matches.reserve(matches.empty() ? 64 : matches.size() * 2);
        matches.push_back(TSEARCHMATCH{s, e, line, FNSEARCHLINETEXTAT(text, s)});
    });
    matches.shrink_to_fit();
    return (int64_t)matches.size();
}

int64_t FNSEARCHCOLLECTROWSINRANGE(GRegex* pattern, const std::string& text, int64_t from, int64_t to,
                                   TSEARCHFILEROWS& rows) {
    const size_t first = rows.ROWS.size();
    size_t last_begin = std::string::npos, last_end = 0;
    for_each_match_line(pattern, text, from, to, [&](int64_t s, int64_t e, int64_t line) {
        size_t begin = 0, end = 0;
        raw_line_at(text, s, begin, end);
        // Matches on one line share its text.
        if (begin != last_begin || end != last_end || rows.ROWS.size() == first) {
            rows.ROWS.push_back({(int32_t)line, (int32_t)s, (int32_t)e, (uint32_t)rows.TEXTS.size(), 0});
            append_line_text(text, begin, end, rows.TEXTS);
            rows.ROWS.back().TEXTLEN = (uint32_t)(rows.TEXTS.size() - rows.ROWS.back().TEXTOFS);
        } else {
            TSEARCHRESULTROW r = rows.ROWS.back();
            rows.ROWS.push_back({(int32_t)line, (int32_t)s, (int32_t)e, r.TEXTOFS, r.TEXTLEN});
        }
        last_begin = begin;
        last_end = end;
    });
    return (int64_t)(rows.ROWS.size() - first);
}

namespace {

// The replacement of the match described by mi: literal, or with the match's references expanded.
bool expand_one(GMatchInfo* mi, const std::string& replacement, bool regex, std::string& out, std::string& error) {
    if (!regex) {
        out = replacement;
        return true;
    }
    GError* err = nullptr;
    gchar* expanded = g_match_info_expand_references(mi, replacement.c_str(), &err);
    if (!expanded) {
        error = err && err->message ? err->message : "Invalid replacement text.";
        if (err) g_error_free(err);
        return false;
    }
    out = expanded;
    g_free(expanded);
    return true;
}

}  // namespace

std::string FNSEARCHBUILDREPLACEMENTFORMATCH(GRegex* pattern, const std::string& text, int64_t start, int64_t end,
                                             const std::string& replacement, bool regex, std::string& error) {
    error.clear();
    if (!regex) return replacement;
    std::string matched = end > start ? text.substr((size_t)start, (size_t)(end - start)) : "";
    if (!pattern || start < 0 || end > (int64_t)text.size()) return matched;
    // The references are those of the match at start in the whole text, as the search found it.
    std::string out = matched;
    bool found = false;
    for_each_match(pattern, text, start, (int64_t)text.size(), [&](GMatchInfo* mi, int64_t s, int64_t e) {
        if (s != start || e != end) return false;
        found = true;
        if (!expand_one(mi, replacement, true, out, error)) out = matched;
        return false;
    });
    if (!found) {
        // Not the first match at start in the whole text (a look-ahead that saw past the range end):
        // match with the text ending at end, as replace one does.
        for_each_match(pattern, text, start, end, [&](GMatchInfo* mi, int64_t s, int64_t e) {
            if (s == start && e == end && !expand_one(mi, replacement, true, out, error)) out = matched;
            return false;
        });
    }
    return out;
}

bool FNSEARCHREPLACEINSTRING(GRegex* pattern, const std::string& text, int64_t from, int64_t to,
                             const std::string& replacement, bool regex, std::string& new_text, int64_t& count,
                             std::string& error, int64_t* first_start) {
    new_text = text;
    count = 0;
    error.clear();
    if (!pattern || text.empty() || from >= to) return true;
    if (from < 0) from = 0;
    if (to > (int64_t)text.size()) to = (int64_t)text.size();
    std::string built;
    int64_t copied = 0, n = 0;
    bool ok = true;
    std::string piece;
    for_each_match(pattern, text, from, to, [&](GMatchInfo* mi, int64_t s, int64_t e) {
        if (!expand_one(mi, replacement, regex, piece, error)) {
            ok = false;
            return false;
        }
        if (n == 0) {
            built.reserve(text.size());
            if (first_start) *first_start = s;
        }
        built.append(text, (size_t)copied, (size_t)(s - copied));
        built += piece;
        copied = e;
        ++n;
        return true;
    });
    if (!ok) return false;
    if (n == 0) return true;
    built.append(text, (size_t)copied, std::string::npos);
    new_text.swap(built);
    count = n;
    return true;
}

bool FNSEARCHISTEXTRESOURCEFILE(const std::string& path) { return FNFSLOOKSLIKETEXTFILE(path); }
