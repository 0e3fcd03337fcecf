// Re-parsing after an edit inside one procedure body: only that procedure is parsed again and its
// symbols take the place of the old ones, the symbols below shifting by the lines added. The
// result is the table a whole parse of the new text gives, or the edit is refused (FULL).
#include <algorithm>
#include <cstring>

#include "codeintel/fb_intellisense.h"

namespace {

bool is_procedure_kind(intptr_t kind) { return kind >= FBSYM_SUB && kind <= FBSYM_OPERATOR; }
bool is_procedure(const TFBSYMBOL& s) { return is_procedure_kind(s.KIND); }

bool same_symbol(const TFBSYMBOL& a, const TFBSYMBOL& b) {
    return a.NAME == b.NAME && a.TYPETEXT == b.TYPETEXT && a.BASETYPE == b.BASETYPE && a.SIGNATURE == b.SIGNATURE &&
           a.OWNER == b.OWNER && a.FILEPATH == b.FILEPATH && a.KIND == b.KIND && a.ISPRIVATE == b.ISPRIVATE &&
           a.ISPOINTER == b.ISPOINTER && a.STARTLINE == b.STARTLINE && a.ENDLINE == b.ENDLINE;
}

bool same_range(const TFBWITHRANGE& a, const TFBWITHRANGE& b) {
    return a.TARGET == b.TARGET && a.FILEPATH == b.FILEPATH && a.STARTLINE == b.STARTLINE && a.ENDLINE == b.ENDLINE;
}

bool equal_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

intptr_t count_lines(std::string_view text, size_t from, size_t to) {
    return FNISCOUNTLINEENDS(text.substr(from, to - from));
}

bool is_marker_at(std::string_view text, size_t i) {
    return i + 1 < text.size() && ((text[i] == '/' && text[i + 1] == '\'') || (text[i] == '\'' && text[i + 1] == '/'));
}

// A block comment marker made, broken or moved by the edit changes how everything after it lexes.
bool touches_comment_marker(std::string_view text, size_t from, size_t to) {
    size_t a = from > 0 ? from - 1 : 0, b = std::min(text.size(), to + 1);
    std::string_view part = text.substr(a, b - a);
    return part.find("/'") != std::string_view::npos || part.find("'/") != std::string_view::npos;
}

// Eight bytes a step: the summary and the comparison hash the whole text at every key.
uint64_t line_hash(std::string_view line) {
    constexpr uint64_t K = 0x9E3779B97F4A7C15ULL;
    uint64_t h = line.size() * K;
    size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, line.data() + i, 8);
        h = (h ^ w) * K;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, line.data() + i, line.size() - i);
    h = (h ^ tail) * K;
    return h ^ (h >> 32);
}

// The end of the line starting at from: past its line end, or the end of the text.
size_t line_end_from(std::string_view text, size_t from) {
    size_t nl = text.find('\n', from);
    return nl == std::string_view::npos ? text.size() : nl + 1;
}

// The start of the line ending at to (just past a line end, or the end of the text). memrchr: the
// walk from the end covers the whole text after an edit near its start.
size_t line_start_before(std::string_view text, size_t to) {
    if (to < 2) return 0;
#ifdef _WIN32
    // No memrchr in the Windows C library.
    size_t at = text.substr(0, to - 1).rfind('\n');
    return at == std::string_view::npos ? 0 : at + 1;
#else
    const void* nl = memrchr(text.data(), '\n', to - 1);
    return nl ? (size_t)((const char*)nl - text.data()) + 1 : 0;
#endif
}

const std::string* marked_line(const TISTEXTSUMMARY& old, intptr_t line) {
    auto it = std::lower_bound(old.MARKED.begin(), old.MARKED.end(), line,
                               [](const std::pair<int32_t, std::string>& m, intptr_t l) { return m.first < l; });
    return it != old.MARKED.end() && it->first == line ? &it->second : nullptr;
}

// The start of the last line: past the last line end (the end of a text that ends with one).
size_t last_line_start(std::string_view text) {
    size_t nl = text.empty() ? std::string_view::npos : text.rfind('\n');
    return nl == std::string_view::npos ? 0 : nl + 1;
}

// Where the walks of find_change may start when the text differs from the old one only within the
// span: the lines before the span's first line are the same in both (f lines, to pos), and so are
// the tail lines that start past the span (g of them, the first at end). False when the span does
// not fit the summary.
bool lines_outside_span(const TISTEXTSUMMARY& old, std::string_view text, const TISTEXTSPAN& span, intptr_t& f,
                        size_t& pos, intptr_t& g, size_t& end) {
    if (span.OLDSIZE != old.SIZE || span.HEAD > old.SIZE || span.HEAD > span.NEWSTOP || span.NEWSTOP > text.size() ||
        text.size() - span.NEWSTOP > old.SIZE - std::min(span.HEAD, old.SIZE))
        return false;
    pos = line_start_before(text, span.HEAD + 1);
    const size_t tail_nl = text.find('\n', span.NEWSTOP);
    end = tail_nl == std::string_view::npos ? text.size() : tail_nl + 1;
    const intptr_t mid = count_lines(text, pos, end);
    // The side away from the span is counted from the whole text's count when it is known.
    intptr_t head, tail;
    if (span.LINES > 0 && pos < text.size() - end) {
        head = count_lines(text, 0, pos);
        tail = span.LINES - 1 - head - mid;
    } else if (span.LINES > 0) {
        tail = count_lines(text, end, text.size());
        head = span.LINES - 1 - tail - mid;
    } else {
        head = count_lines(text, 0, pos);
        tail = count_lines(text, end, text.size());
    }
    // A line end at end - 1 ends the span's last line; the tail's line starts follow it.
    g = tail_nl == std::string_view::npos ? 0 : tail + 1;
    f = head;
    return head >= 0 && tail >= 0 && f < (intptr_t)old.LINES.size();
}

// False when the texts are the same (no line changed then). Only the changed lines are counted:
// the walks from both ends hash every other line once (none outside the span since, when given).
bool find_change(const TISTEXTSUMMARY& old, std::string_view text, TISTEXTCHANGE& c,
                 const TISTEXTSPAN* since = nullptr) {
    const intptr_t old_n = (intptr_t)old.LINES.size();
    intptr_t f = 0, tail_g = 0;
    size_t pos = 0, tail_end = text.size();
    if (since && !lines_outside_span(old, text, *since, f, pos, tail_g, tail_end)) {
        f = tail_g = 0;
        pos = 0;
        tail_end = text.size();
    }
    bool more = true;  // a line of the new text starts at pos
    while (f < old_n && more) {
        size_t nl = text.find('\n', pos);
        size_t e = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line_hash(text.substr(pos, e - pos)) != old.LINES[(size_t)f]) break;
        more = nl != std::string_view::npos;
        pos = e;
        ++f;
    }
    c.KNOWN = true;
    if (f == old_n && !more && old.SIZE == text.size()) return false;
    intptr_t g = 0;
    size_t end = text.size();
    // The tail lines are taken at once where the walk would have taken them one by one.
    if (more && tail_g > 0 && tail_g <= old_n - f && tail_end > pos) {
        g = tail_g;
        end = tail_end;
    }
    // The walk from the end stops at the first changed line or at the lines the first walk took.
    while (more && g < old_n - f && (g == 0 || end > pos)) {
        size_t s = g == 0 ? last_line_start(text) : line_start_before(text, end);
        if (line_hash(text.substr(s, end - s)) != old.LINES[(size_t)(old_n - 1 - g)]) break;
        end = s;
        ++g;
    }
    c.FIRST = f;
    c.OLDEND = old_n - g;
    c.NEWEND = more ? f + count_lines(text, pos, end) + (g == 0 ? 1 : 0) : f;
    c.START = pos;
    c.NEWSTOP = end;
    c.OLDSTOP = old.SIZE - (text.size() - end);
    return true;
}

// The new text of a delta without building it: the old text's head, the new bytes, the old tail.
struct TDELTATEXT {
    std::string_view OLD;
    const TISTEXTDELTA& D;
    size_t size() const { return OLD.size() - (D.OLDSTOP - D.HEAD) + D.BYTES.size(); }
    char operator[](size_t i) const {
        if (i < D.HEAD) return OLD[i];
        if (i - D.HEAD < D.BYTES.size()) return D.BYTES[i - D.HEAD];
        return OLD[D.OLDSTOP + (i - D.HEAD - D.BYTES.size())];
    }
    // Line ends in from..to, counted piece by piece.
    intptr_t lines(size_t from, size_t to) const {
        intptr_t n = 0;
        const size_t mid = D.HEAD + D.BYTES.size();
        if (from < D.HEAD) n += count_lines(OLD, from, std::min(to, D.HEAD));
        if (to > D.HEAD && from < mid)
            n += count_lines(D.BYTES, std::max(from, D.HEAD) - D.HEAD, std::min(to, mid) - D.HEAD);
        if (to > mid) n += count_lines(OLD, D.OLDSTOP + (std::max(from, mid) - mid), D.OLDSTOP + (to - mid));
        return n;
    }
};

// Lines before pos (a line start) of text, counted from the anchor, which is moved there.
intptr_t line_of(std::string_view text, size_t pos, TISLINEANCHOR& a) {
    if (a.POS > text.size()) a = TISLINEANCHOR();
    intptr_t line = a.POS <= pos ? a.LINE + count_lines(text, a.POS, pos) : a.LINE - count_lines(text, pos, a.POS);
    a = TISLINEANCHOR{pos, line};
    return line;
}

}  // namespace

bool FNISFINDDELTACHANGE(std::string_view old, intptr_t old_lines, const TISTEXTDELTA& d, TISLINEANCHOR& anchor,
                         TISTEXTCHANGE& c) {
    c.KNOWN = true;
    const TDELTATEXT text{old, d};
    const size_t n_new = text.size(), n = std::min(old.size(), n_new);
    // The bytes before HEAD and after OLDSTOP are the same in both: the common runs start there.
    size_t p = std::min(d.HEAD, n);
    while (p < n && old[p] == text[p]) ++p;
    if (p == old.size() && p == n_new) return false;
    const size_t start = line_start_before(old, p + 1);  // the start of the line holding byte p
    const intptr_t first = line_of(old, start, anchor);
    const size_t limit = n - start;
    size_t s = std::min(old.size() - d.OLDSTOP, limit);
    while (s < limit && old[old.size() - 1 - s] == text[n_new - 1 - s]) ++s;
    const size_t x = n_new - s, x_old = old.size() - s;
    // The first start of a line at or after x that starts a line in both texts: there the lines
    // equal to the end begin. From x on the new text is the old one's tail.
    size_t b = std::string_view::npos;
    if ((x == 0 || text[x - 1] == '\n') && (x_old == 0 || old[x_old - 1] == '\n')) b = x;
    else if (x_old < old.size())
        if (const void* nl = std::memchr(old.data() + x_old, '\n', old.size() - x_old))
            b = x + (size_t)((const char*)nl - (old.data() + x_old)) + 1;
    const size_t end = b == std::string_view::npos ? n_new : b;
    const size_t old_end = old.size() - (n_new - end);
    c.FIRST = first;
    c.START = start;
    c.NEWSTOP = end;
    c.OLDSTOP = old_end;
    if (b == std::string_view::npos) {  // no line is the same at the end
        c.OLDEND = old_lines;
        c.NEWEND = first + text.lines(start, end) + 1;
    } else {
        c.OLDEND = first + count_lines(old, start, old_end);
        c.NEWEND = first + text.lines(start, end);
    }
    return true;
}

namespace {

// Bytes equal at the start (from_end: at the end) of both, at most limit.
size_t common_run(std::string_view a, std::string_view b, bool from_end, size_t limit) {
    size_t n = std::min({a.size(), b.size(), limit}), k = 0;
    while (k < n && (from_end ? a[a.size() - 1 - k] == b[b.size() - 1 - k] : a[k] == b[k])) ++k;
    return k;
}

// Whether the edit makes, breaks or moves a block comment marker. Only lines holding one are kept
// whole: there the edit's bytes are found exactly, elsewhere a marker cannot be near them.
bool edit_touches_marker(const TISTEXTSUMMARY& old, std::string_view text, const TISTEXTCHANGE& c) {
    size_t p = c.START, new_end = c.NEWSTOP;
    intptr_t last = c.OLDEND - 1;
    size_t head = 0, tail_end = 0;  // the edit's old bytes within the first and the last changed line
    bool head_known = false, tail_known = false;
    if (c.FIRST <= last)
        if (const std::string* line = marked_line(old, c.FIRST)) {
            head = common_run(*line, text.substr(p), false, new_end - p);
            head_known = true;
        }
    if (c.FIRST <= last)
        if (const std::string* line = marked_line(old, last)) {
            size_t room = new_end - (p + (head_known && c.FIRST == last ? head : 0));
            size_t cs = common_run(*line, text.substr(0, new_end), true, std::min(room, line->size()));
            tail_end = line->size() - cs;
            if (c.FIRST == last && head_known) tail_end = std::max(tail_end, head);
            new_end -= cs;
            tail_known = true;
        }
    if (head_known) p += head;
    // Only the changed lines' entries: a program with a block comment in every procedure has thousands.
    auto from = std::lower_bound(old.MARKED.begin(), old.MARKED.end(), c.FIRST,
                                 [](const std::pair<int32_t, std::string>& m, intptr_t l) { return m.first < l; });
    for (auto it = from; it != old.MARKED.end() && it->first <= last; ++it) {
        const auto& [index, line] = *it;
        for (size_t m = 0; m + 1 < line.size(); ++m) {
            if (!is_marker_at(line, m)) continue;
            if (index == c.FIRST && head_known && m + 1 < head) continue;
            if (index == last && tail_known && m + 1 > tail_end) continue;
            return true;
        }
    }
    return touches_comment_marker(text, p, new_end);
}

}  // namespace

namespace {
using TMARKED = std::vector<std::pair<int32_t, std::string>>;

// Hashes count lines from pos on into lines, numbering them from first, and keeps those holding a
// comment marker whole.
void summarize_lines(std::string_view text, size_t pos, intptr_t first, intptr_t count, std::vector<uint64_t>& lines,
                     TMARKED& marked) {
    for (intptr_t k = 0; k < count; ++k) {
        size_t e = line_end_from(text, pos);
        std::string_view line = text.substr(pos, e - pos);
        if (line.find("/'") != std::string_view::npos || line.find("'/") != std::string_view::npos)
            marked.emplace_back((int32_t)(first + k), std::string(line));
        lines.push_back(line_hash(line));
        pos = e;
    }
}
}  // namespace

void SUBISSUMMARIZETEXT(std::string_view text, TISTEXTSUMMARY& out) {
    out.LINES.clear();  // its storage is reused: a fresh megabyte at every key costs its page faults
    out.MARKED.clear();
    out.PLAIN.clear();
    out.SIZE = text.size();
    intptr_t count = count_lines(text, 0, text.size()) + 1;
    out.LINES.reserve((size_t)count);
    summarize_lines(text, 0, 0, count, out.LINES, out.MARKED);
}

namespace {
// The lexer also ends a line at a carriage return alone, the summary only at a line feed.
bool has_lone_cr(std::string_view text) {
    for (size_t i = text.find('\r'); i != std::string_view::npos; i = text.find('\r', i + 1))
        if (i + 1 >= text.size() || text[i + 1] != '\n') return true;
    return false;
}
}  // namespace

void SUBISSETLINEMARKS(TISTEXTSUMMARY& s, std::string_view text, std::vector<uint8_t> marks) {
    if (has_lone_cr(text) || marks.size() > s.LINES.size()) {
        s.PLAIN.clear();  // its lines are not the summary's
        return;
    }
    marks.resize(s.LINES.size(), 0);  // lines after the last token were never read
    s.PLAIN = std::move(marks);
}

namespace {
// The entries of the changed old lines become those of the new lines; in place when as many, as
// at most keys: the rest of a line table a megabyte long stays where it is.
template <typename T>
void replace_run(std::vector<T>& v, const TISTEXTCHANGE& c, const std::vector<T>& fresh) {
    if (c.NEWEND == c.OLDEND) {
        std::copy(fresh.begin(), fresh.end(), v.begin() + c.FIRST);
        return;
    }
    v.erase(v.begin() + c.FIRST, v.begin() + c.OLDEND);
    v.insert(v.begin() + c.FIRST, fresh.begin(), fresh.end());
}
}  // namespace

void SUBISPATCHSUMMARY(TISTEXTSUMMARY& s, std::string_view text, const TISTEXTCHANGE& c) {
    std::vector<uint64_t> lines;
    TMARKED fresh, marked;
    summarize_lines(text, c.START, c.FIRST, c.NEWEND - c.FIRST, lines, fresh);
    if (s.PLAIN.size() == s.LINES.size() && !has_lone_cr(text.substr(c.START, c.NEWSTOP - c.START)))
        replace_run(s.PLAIN, c, std::vector<uint8_t>((size_t)(c.NEWEND - c.FIRST), c.NEWPLAIN ? LINE_PLAIN : 0));
    else
        s.PLAIN.clear();
    replace_run(s.LINES, c, lines);
    marked.reserve(s.MARKED.size() + fresh.size());
    size_t i = 0;
    for (; i < s.MARKED.size() && s.MARKED[i].first < c.FIRST; ++i) marked.push_back(std::move(s.MARKED[i]));
    for (auto& m : fresh) marked.push_back(std::move(m));
    for (; i < s.MARKED.size(); ++i)
        if (s.MARKED[i].first >= c.OLDEND)
            marked.emplace_back((int32_t)(s.MARKED[i].first + c.NEWEND - c.OLDEND), std::move(s.MARKED[i].second));
    s.MARKED = std::move(marked);
    s.SIZE = text.size();
}

namespace {

// The line of an old line number after the edit, for symbols outside the procedure.
struct TLINEMAP {
    intptr_t FIRST, LAST, SHIFT;
    // False for a line inside the procedure: only the procedure's own symbols may point there.
    template <typename LINE>
    bool map(LINE& line) const {
        if (line <= FIRST) return true;
        if (line >= LAST) {
            line = (LINE)(line + SHIFT);
            return true;
        }
        return false;
    }
};

// The procedure's symbols: the procedure itself and symbols it owns, nothing else.
bool only_procedure(const TFBSYMBOL* syms, intptr_t count, intptr_t& proc) {
    proc = -1;
    for (intptr_t i = 0; i < count; ++i)
        if (is_procedure(syms[i])) {
            if (proc >= 0) return false;
            proc = i;
        }
    if (proc < 0) return false;
    for (intptr_t i = 0; i < count; ++i)
        if (i != proc && syms[i].OWNER != syms[proc].NAME) return false;
    return true;
}

}  // namespace

uint32_t FNISOWNERKEY(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char ch : name) h = (h ^ (uint8_t)g_ascii_tolower(ch)) * 16777619u;
    return h;
}

namespace {
TISSYMBOLLINES lines_of(const TFBSYMBOL& s) {
    return TISSYMBOLLINES{s.STARTLINE, s.ENDLINE, s.KIND, FNISOWNERKEY(s.OWNER)};
}

bool index_fits(const TISOWNPARSE& own) {
    return own.INDEX && (intptr_t)own.INDEX->SYMBOLS.size() == own.SYMBOLCOUNT &&
           (intptr_t)own.INDEX->WITHS.size() == own.WITHCOUNT;
}
}  // namespace

namespace {
// The index's ENDS from its symbols and ranges: through a bitmap of the lines, the usual case,
// instead of sorting twice as many lines as symbols.
void build_line_ends(TISLINEINDEX& x) {
    std::vector<int32_t>& ends = x.ENDS;
    ends.clear();
    for (const TISSYMBOLLINES& l : x.SYMBOLS) {
        ends.push_back(l.START);
        ends.push_back(l.END);
    }
    for (const auto& [a, b] : x.WITHS) {
        ends.push_back((int32_t)a);
        ends.push_back((int32_t)b);
    }
    if (ends.empty()) return;
    const auto [lo, hi] = std::minmax_element(ends.begin(), ends.end());
    if (*lo < 0 || (size_t)*hi > 64 * ends.size() + 4096) {
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        return;
    }
    std::vector<uint64_t> bits((size_t)*hi / 64 + 1, 0);
    for (int32_t line : ends) bits[(size_t)line / 64] |= uint64_t{1} << (line % 64);
    ends.clear();
    for (size_t w = 0; w < bits.size(); ++w)
        for (uint64_t b = bits[w]; b; b &= b - 1) ends.push_back((int32_t)(w * 64 + (size_t)__builtin_ctzll(b)));
}

// Whether a symbol or With range starts or ends on a line after from, up to to (1-based).
bool ends_within(const TISLINEINDEX& x, intptr_t from, intptr_t to) {
    auto it = std::upper_bound(x.ENDS.begin(), x.ENDS.end(), from, [](intptr_t v, int32_t e) { return v < e; });
    return it != x.ENDS.end() && *it <= to;
}
}  // namespace

void SUBISBUILDLINEINDEX(const TISOWNPARSE& own, TISLINEINDEX& out) {
    out.SYMBOLS.clear();
    out.WITHS.clear();
    out.SYMBOLS.reserve((size_t)std::max<intptr_t>(own.SYMBOLCOUNT, 0));
    for (intptr_t i = 0; i < own.SYMBOLCOUNT; ++i) out.SYMBOLS.push_back(lines_of(own.SYMBOLS[i]));
    for (intptr_t i = 0; i < own.WITHCOUNT; ++i) out.WITHS.emplace_back(own.WITHS[i].STARTLINE, own.WITHS[i].ENDLINE);
    build_line_ends(out);
}

namespace {

// The lines end with a line end of their own: no continuation, open string or comment joins the
// last one to the line after it.
bool ends_alone(std::string_view lines) {
    if (lines.empty() || lines.back() != '\n') return true;  // the end of the text: nothing follows
    TFBTOKENSTREAM stream;
    SUBFBTOKENSTREAMINIT(&stream);
    SUBFBLEXBUFFER(lines.data(), (intptr_t)lines.size(), &stream, 1);
    bool alone = false;
    if (stream.COUNT >= 2) {
        const TFBTOKEN& t = stream.TOKENS[stream.COUNT - 2];
        alone = t.KIND == FBTOK_EOL && (size_t)(t.START + t.LENGTH) == lines.size();
    }
    SUBFBTOKENSTREAMFREE(&stream);
    return alone;
}

// The new lines, parsed alone from the start of a line at file level, are plain and give nothing.
bool plain_alone(std::string_view lines, intptr_t count, const std::string& path) {
    if (count <= 0) return true;
    if (has_lone_cr(lines) || !ends_alone(lines)) return false;
    TFBSYMBOLTABLE frag;
    SUBFBSYMBOLTABLEINIT(&frag);
    std::vector<uint8_t> marks;
    SUBFBPARSEBUFFERMARKED(lines.data(), (intptr_t)lines.size(), path, &frag, marks);
    bool empty = frag.SYMBOLCOUNT == 0 && frag.INCLUDECOUNT == 0 && frag.WITHCOUNT == 0;
    SUBFBSYMBOLTABLEFREE(&frag);
    if (!empty || (intptr_t)marks.size() < count) return false;
    return std::all_of(marks.begin(), marks.begin() + count, [](uint8_t m) { return m == LINE_PLAIN; });
}

// An edit of plain file-level lines into plain lines: what those lines held in the table is
// nothing, so the symbols and ranges after them only move by the lines added.
ESPLICE splice_plain_lines(const TISTEXTSUMMARY& old_text, std::string_view new_text, const TISOWNPARSE& old,
                           const TISLINEINDEX& index, const std::string& path, TFBSYMBOLTABLE& out,
                           TISTEXTCHANGE& c, TISLINEINDEX* out_index) {
    const std::vector<uint8_t>& plain = old_text.PLAIN;
    auto is_plain = [&](intptr_t l) { return l >= 0 && l < (intptr_t)plain.size() && plain[(size_t)l] == LINE_PLAIN; };
    if (plain.size() != old_text.LINES.size()) return ESPLICE::FULL;
    if (c.OLDEND == c.FIRST) {
        // Lines put between two: the parse stood at a line start at file level there when the
        // line before ended a plain statement, or the line after began one (or at the top).
        if (c.FIRST > 0 && !is_plain(c.FIRST - 1) && !is_plain(c.FIRST)) return ESPLICE::FULL;
    } else {
        for (intptr_t l = c.FIRST; l < c.OLDEND; ++l)
            if (!is_plain(l)) return ESPLICE::FULL;
    }
    // 1-based, the old lines the edit replaced: FIRST + 1 .. OLDEND.
    if (ends_within(index, c.FIRST, c.OLDEND)) return ESPLICE::FULL;
    if (!plain_alone(new_text.substr(c.START, c.NEWSTOP - c.START), c.NEWEND - c.FIRST, path)) return ESPLICE::FULL;
    c.NEWPLAIN = true;
    const intptr_t shift = c.NEWEND - c.OLDEND;
    if (shift == 0) return ESPLICE::SAME;
    auto moved = [&](auto& line) {
        if (line > c.OLDEND) line += shift;
    };
    SUBFBSYMBOLTABLERESERVE(&out, old.SYMBOLCOUNT);
    for (intptr_t i = 0; i < old.SYMBOLCOUNT; ++i) {
        TFBSYMBOL s = old.SYMBOLS[i];
        moved(s.STARTLINE);
        moved(s.ENDLINE);
        SUBFBSYMBOLTABLEADD(&out, std::move(s));
    }
    for (intptr_t i = 0; i < old.INCLUDECOUNT; ++i) SUBFBSYMBOLTABLEADDINCLUDE(&out, old.INCLUDES[i]);
    for (intptr_t i = 0; i < old.WITHCOUNT; ++i) {
        TFBWITHRANGE r = old.WITHS[i];
        moved(r.STARTLINE);
        moved(r.ENDLINE);
        SUBSYMBOLTABLEADDWITHRANGE(&out, r);
    }
    if (out_index) {
        *out_index = index;
        for (TISSYMBOLLINES& l : out_index->SYMBOLS) {
            moved(l.START);
            moved(l.END);
        }
        for (auto& [a, b] : out_index->WITHS) {
            moved(a);
            moved(b);
        }
        // None lies on the replaced lines: the ones after them stay in order, each once.
        auto after = std::upper_bound(out_index->ENDS.begin(), out_index->ENDS.end(), c.OLDEND,
                                      [](intptr_t v, int32_t e) { return v < e; });
        for (; after != out_index->ENDS.end(); ++after) *after = (int32_t)(*after + shift);
    }
    return ESPLICE::SPLICED;
}

}  // namespace

ESPLICE FNISSPLICEEDIT(const TISTEXTSUMMARY& old_text, std::string_view new_text, const TISOWNPARSE& old,
                       const std::string& path, TFBSYMBOLTABLE& out, TISTEXTCHANGE* change,
                       TISLINEINDEX* out_index, const TISTEXTSPAN* since) {
    TISTEXTCHANGE own;
    TISTEXTCHANGE& c = change ? *change : own;
    if (!find_change(old_text, new_text, c, since)) return ESPLICE::SAME;  // focus came back, settings were applied
    return FNISSPLICEKNOWNEDIT(old_text, new_text, old, path, out, c, out_index);
}

ESPLICE FNISSPLICEKNOWNEDIT(const TISTEXTSUMMARY& old_text, std::string_view new_text, const TISOWNPARSE& old,
                            const std::string& path, TFBSYMBOLTABLE& out, TISTEXTCHANGE& c,
                            TISLINEINDEX* out_index) {
    if (edit_touches_marker(old_text, new_text, c)) return ESPLICE::FULL;
    TISLINEINDEX made;
    if (!index_fits(old)) SUBISBUILDLINEINDEX(old, made);
    const TISLINEINDEX& index = index_fits(old) ? *old.INDEX : made;
    ESPLICE plain = splice_plain_lines(old_text, new_text, old, index, path, out, c, out_index);
    if (plain != ESPLICE::FULL) return plain;
    if (old.SYMBOLCOUNT <= 0 || !old.SYMBOLS) return ESPLICE::FULL;
    // Lines the edit touches (1-based): from the first changed line to the line of the first
    // unchanged byte after it, the changed lines' last line end when lines were changed on both sides.
    intptr_t first = 1 + c.FIRST;
    intptr_t last = c.OLDEND > c.FIRST && c.NEWEND > c.FIRST ? c.OLDEND : c.OLDEND + 1;
    intptr_t shift = c.NEWEND - c.OLDEND;

    // The procedure whose body holds every touched line, its header and End line untouched.
    const TFBSYMBOL* syms = old.SYMBOLS;
    const TISSYMBOLLINES* lines = index.SYMBOLS.data();
    intptr_t proc = -1;
    for (intptr_t i = 0; i < old.SYMBOLCOUNT && proc < 0; ++i)
        if (is_procedure_kind(lines[i].KIND) && lines[i].START < first && lines[i].END > last) proc = i;
    if (proc < 0) return ESPLICE::FULL;
    const intptr_t start = lines[proc].START, end = lines[proc].END;
    // Its symbols form one run of lines start..end; nothing else refers inside it or shares its name
    // as owner (an End closes the unclosed symbols of every procedure of that name).
    intptr_t from = proc, to = proc + 1;
    while (from > 0 && lines[from - 1].START >= start) --from;
    while (to < old.SYMBOLCOUNT && lines[to].START <= end) ++to;
    intptr_t old_proc = -1;
    if (!only_procedure(syms + from, to - from, old_proc) || from + old_proc != proc) return ESPLICE::FULL;
    TLINEMAP map{start, end, shift};
    const uint32_t proc_key = FNISOWNERKEY(syms[proc].NAME);
    for (intptr_t i = 0; i < old.SYMBOLCOUNT; ++i) {
        if (i >= from && i < to) continue;
        intptr_t a = lines[i].START, b = lines[i].END;
        if (!map.map(a) || !map.map(b)) return ESPLICE::FULL;
        if (lines[i].OWNER == proc_key && equal_nocase(syms[i].OWNER, syms[proc].NAME)) return ESPLICE::FULL;
    }
    for (auto [a, b] : index.WITHS) {
        if (a >= start && a <= end) continue;
        if (!map.map(a) || !map.map(b)) return ESPLICE::FULL;
    }

    // The procedure's lines of the new text, parsed alone: its header lies before the edit, its End
    // line after it. Its header's line is found back from the edit's first line (0-based c.FIRST
    // starts at c.START), not counted from the top.
    size_t line_start = c.START;
    for (intptr_t l = c.FIRST; l > start - 1; --l) line_start = line_start_before(new_text, line_start);
    size_t frag_end = line_start;
    for (intptr_t l = start; l <= end + shift && frag_end < new_text.size(); ++l)
        frag_end = line_end_from(new_text, frag_end);
    if (frag_end < c.NEWSTOP) return ESPLICE::FULL;
    TFBSYMBOLTABLE frag;
    SUBFBSYMBOLTABLEINIT(&frag);
    SUBFBPARSEBUFFER(new_text.data() + line_start, (intptr_t)(frag_end - line_start), path, &frag);
    for (intptr_t i = 0; i < frag.SYMBOLCOUNT; ++i) {
        frag.SYMBOLS[(size_t)i].STARTLINE += start - 1;
        frag.SYMBOLS[(size_t)i].ENDLINE += start - 1;
    }
    for (intptr_t i = 0; i < frag.WITHCOUNT; ++i) {
        frag.WITHRANGES[(size_t)i].STARTLINE += start - 1;
        frag.WITHRANGES[(size_t)i].ENDLINE += start - 1;
    }
    // The procedure itself must come out as before, ending where its End line went.
    intptr_t new_proc = -1;
    TFBSYMBOL moved = syms[proc];
    moved.ENDLINE += shift;
    if (frag.INCLUDECOUNT > 0 || !only_procedure(frag.SYMBOLS.data(), frag.SYMBOLCOUNT, new_proc) ||
        !same_symbol(moved, frag.SYMBOLS[(size_t)new_proc]))
        return ESPLICE::FULL;

    // With ranges of the procedure: a run of the own ones, in text order.
    intptr_t wfrom = 0;
    while (wfrom < old.WITHCOUNT && index.WITHS[(size_t)wfrom].first < start) ++wfrom;
    intptr_t wto = wfrom;
    while (wto < old.WITHCOUNT && index.WITHS[(size_t)wto].first <= end) ++wto;
    if (shift == 0 && frag.SYMBOLCOUNT == to - from && frag.WITHCOUNT == wto - wfrom) {
        bool same = true;
        for (intptr_t i = 0; same && i < frag.SYMBOLCOUNT; ++i)
            same = same_symbol(syms[from + i], frag.SYMBOLS[(size_t)i]);
        for (intptr_t i = 0; same && i < frag.WITHCOUNT; ++i)
            same = same_range(old.WITHS[wfrom + i], frag.WITHRANGES[(size_t)i]);
        if (same) return ESPLICE::SAME;
    }
    if (out_index) {
        out_index->SYMBOLS.clear();
        out_index->WITHS.clear();
        out_index->SYMBOLS.reserve((size_t)(old.SYMBOLCOUNT - (to - from) + frag.SYMBOLCOUNT));
        auto add_lines = [&](TISSYMBOLLINES l) {
            map.map(l.START);
            map.map(l.END);
            out_index->SYMBOLS.push_back(l);
        };
        for (intptr_t i = 0; i < from; ++i) add_lines(lines[i]);
        for (intptr_t i = 0; i < frag.SYMBOLCOUNT; ++i) out_index->SYMBOLS.push_back(lines_of(frag.SYMBOLS[(size_t)i]));
        for (intptr_t i = to; i < old.SYMBOLCOUNT; ++i) add_lines(lines[i]);
        auto add_range = [&](std::pair<intptr_t, intptr_t> r) {
            map.map(r.first);
            map.map(r.second);
            out_index->WITHS.push_back(r);
        };
        for (intptr_t i = 0; i < wfrom; ++i) out_index->WITHS.push_back(index.WITHS[(size_t)i]);
        for (intptr_t i = 0; i < frag.WITHCOUNT; ++i)
            out_index->WITHS.emplace_back(frag.WITHRANGES[(size_t)i].STARTLINE, frag.WITHRANGES[(size_t)i].ENDLINE);
        for (intptr_t i = wto; i < old.WITHCOUNT; ++i) add_range(index.WITHS[(size_t)i]);
        build_line_ends(*out_index);
    }

    // The new table: symbols before, the procedure's, the ones after shifted; With ranges alike.
    SUBFBSYMBOLTABLERESERVE(&out, old.SYMBOLCOUNT - (to - from) + frag.SYMBOLCOUNT);
    auto add_mapped = [&](intptr_t i) {
        TFBSYMBOL s = syms[i];
        map.map(s.STARTLINE);
        map.map(s.ENDLINE);
        SUBFBSYMBOLTABLEADD(&out, std::move(s));
    };
    for (intptr_t i = 0; i < from; ++i) add_mapped(i);
    for (intptr_t i = 0; i < frag.SYMBOLCOUNT; ++i) SUBFBSYMBOLTABLEADD(&out, std::move(frag.SYMBOLS[(size_t)i]));
    for (intptr_t i = to; i < old.SYMBOLCOUNT; ++i) add_mapped(i);
    for (intptr_t i = 0; i < old.INCLUDECOUNT; ++i) SUBFBSYMBOLTABLEADDINCLUDE(&out, old.INCLUDES[i]);
    for (intptr_t i = 0; i < wfrom; ++i) SUBSYMBOLTABLEADDWITHRANGE(&out, old.WITHS[i]);
    for (intptr_t i = 0; i < frag.WITHCOUNT; ++i) SUBSYMBOLTABLEADDWITHRANGE(&out, frag.WITHRANGES[(size_t)i]);
    for (intptr_t i = wto; i < old.WITHCOUNT; ++i) {
        TFBWITHRANGE r = old.WITHS[i];
        map.map(r.STARTLINE);
        map.map(r.ENDLINE);
        SUBSYMBOLTABLEADDWITHRANGE(&out, r);
    }
    SUBFBSYMBOLTABLEFREE(&frag);
    return ESPLICE::SPLICED;
}

intptr_t FNISCOUNTLINEENDS(std::string_view text) {
    const char* p = text.data();
    size_t n = text.size(), i = 0;
    intptr_t count = 0;
    constexpr size_t BLOCK = 64;  // at most 64 per block: the block's sum fits a byte
    for (; i + BLOCK <= n; i += BLOCK) {
        uint8_t k = 0;
        for (size_t j = 0; j < BLOCK; ++j) k += p[i + j] == '\n';
        count += k;
    }
    for (; i < n; ++i) count += p[i] == '\n';
    return count;
}
