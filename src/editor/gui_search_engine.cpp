// The search engine: patterns, match collection and replacement over UTF-8 text. No widgets.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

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

}  // namespace

std::string FNSEARCHLINETEXTAT(const std::string& text, int64_t pos) {
    size_t p = (size_t)pos;
    size_t begin = p == 0 ? 0 : text.rfind('\n', p - 1);
    begin = begin == std::string::npos ? 0 : (p == 0 ? 0 : begin + 1);
    size_t end = text.find_first_of("\r\n", p);
    if (end == std::string::npos) end = text.size();
    while (begin < end && is_trim_byte(text[begin])) ++begin;
    while (end > begin && is_trim_byte(text[end - 1])) --end;
    std::string line = text.substr(begin, end - begin);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    if (line.size() <= 300) return line;
    // The first 200 characters (fewer when the line has fewer), never cutting one.
    size_t cut = 0;
    for (int chars = 0; chars < 200 && cut < line.size(); ++chars) cut += (size_t)char_length_at(line, (int64_t)cut);
    return line.substr(0, std::min(cut, line.size())) + "...";
}

int64_t FNSEARCHCOLLECTMATCHESINRANGE(GRegex* pattern, const std::string& text, int64_t from, int64_t to,
                                      std::vector<TSEARCHMATCH>& matches) {
    matches.clear();
    if (!pattern || text.empty() || from >= to) return 0;
    if (from < 0) from = 0;
    if (to > (int64_t)text.size()) to = (int64_t)text.size();
    // Lines are counted incrementally: matches come in increasing order.
    int64_t counted_to = 0, line = 1;
    for_each_match(pattern, text, from, to, [&](GMatchInfo*, int64_t s, int64_t e) {
        const char* base = text.data();
        for (const char* q = base + counted_to; (q = (const char*)memchr(q, '\n', (size_t)(s - (q - base)))); ++q)
            ++line;
        counted_to = s;
        if (matches.capacity() == matches.size()) matches.reserve(matches.empty() ? 64 : matches.size() * 2);
        matches.push_back(TSEARCHMATCH{s, e, line, FNSEARCHLINETEXTAT(text, s)});
        return true;
    });
    matches.shrink_to_fit();
    return (int64_t)matches.size();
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
