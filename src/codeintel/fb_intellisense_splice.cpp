// Re-parsing after an edit inside one procedure body: only that procedure is parsed again and its
// symbols take the place of the old ones, the symbols below shifting by the lines added. The
// result is the table a whole parse of the new text gives, or the edit is refused (FULL).
#include <algorithm>
#include <cstring>

#include "codeintel/fb_intellisense.h"

namespace {

bool is_procedure(const TFBSYMBOL& s) { return s.KIND >= FBSYM_SUB && s.KIND <= FBSYM_OPERATOR; }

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

// Bytes equal at the start (from_end: at the end) of both texts, compared a block at a time.
size_t common_run(std::string_view a, std::string_view b, bool from_end) {
    constexpr size_t BLOCK = 4096;
    size_t n = std::min(a.size(), b.size()), k = 0;
    auto at = [&](std::string_view t, size_t i, size_t len) { return t.data() + (from_end ? t.size() - i - len : i); };
    while (k + BLOCK <= n && std::memcmp(at(a, k, BLOCK), at(b, k, BLOCK), BLOCK) == 0) k += BLOCK;
    while (k < n && *at(a, k, 1) == *at(b, k, 1)) ++k;
    return k;
}

intptr_t count_lines(std::string_view text, size_t from, size_t to) {
    return (intptr_t)std::count(text.begin() + (ptrdiff_t)from, text.begin() + (ptrdiff_t)to, '\n');
}

// A block comment marker made, broken or moved by the edit changes how everything after it lexes.
bool touches_comment_marker(std::string_view text, size_t from, size_t to) {
    size_t a = from > 0 ? from - 1 : 0, b = std::min(text.size(), to + 1);
    std::string_view part = text.substr(a, b - a);
    return part.find("/'") != std::string_view::npos || part.find("'/") != std::string_view::npos;
}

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

ESPLICE FNISSPLICEEDIT(std::string_view old_text, std::string_view new_text, const TISOWNPARSE& old,
                       const std::string& path, TFBSYMBOLTABLE& out) {
    if (old.SYMBOLCOUNT <= 0 || !old.SYMBOLS) return ESPLICE::FULL;
    if (old_text == new_text) return ESPLICE::SAME;  // focus came back, settings were applied
    size_t p = common_run(old_text, new_text, false);
    size_t q = std::min(common_run(old_text, new_text, true), std::min(old_text.size(), new_text.size()) - p);
    size_t old_end = old_text.size() - q, new_end = new_text.size() - q;
    if (touches_comment_marker(old_text, p, old_end) || touches_comment_marker(new_text, p, new_end))
        return ESPLICE::FULL;
    // Lines the edit touches (1-based): the line holding its start to the line holding the first
    // unchanged byte after it.
    intptr_t first = 1 + count_lines(old_text, 0, p);
    intptr_t last = first + count_lines(old_text, p, old_end);
    intptr_t shift = count_lines(new_text, p, new_end) - count_lines(old_text, p, old_end);

    // The procedure whose body holds every touched line, its header and End line untouched.
    const TFBSYMBOL* syms = old.SYMBOLS;
    intptr_t proc = -1;
    for (intptr_t i = 0; i < old.SYMBOLCOUNT && proc < 0; ++i)
        if (is_procedure(syms[i]) && syms[i].STARTLINE < first && syms[i].ENDLINE > last) proc = i;
    if (proc < 0) return ESPLICE::FULL;
    const intptr_t start = syms[proc].STARTLINE, end = syms[proc].ENDLINE;
    // Its symbols form one run of lines start..end; nothing else refers inside it or shares its name
    // as owner (an End closes the unclosed symbols of every procedure of that name).
    intptr_t from = proc, to = proc + 1;
    while (from > 0 && syms[from - 1].STARTLINE >= start) --from;
    while (to < old.SYMBOLCOUNT && syms[to].STARTLINE <= end) ++to;
    intptr_t old_proc = -1;
    if (!only_procedure(syms + from, to - from, old_proc) || from + old_proc != proc) return ESPLICE::FULL;
    TLINEMAP map{start, end, shift};
    for (intptr_t i = 0; i < old.SYMBOLCOUNT; ++i) {
        if (i >= from && i < to) continue;
        intptr_t a = syms[i].STARTLINE, b = syms[i].ENDLINE;
        if (!map.map(a) || !map.map(b) || equal_nocase(syms[i].OWNER, syms[proc].NAME)) return ESPLICE::FULL;
    }
    for (intptr_t i = 0; i < old.WITHCOUNT; ++i) {
        intptr_t a = old.WITHS[i].STARTLINE, b = old.WITHS[i].ENDLINE;
        if (a >= start && a <= end) continue;
        if (!map.map(a) || !map.map(b)) return ESPLICE::FULL;
    }

    // The procedure's lines of the new text, parsed alone.
    size_t line_start = 0;
    for (intptr_t l = 1; l < start; ++l) line_start = old_text.find('\n', line_start) + 1;
    size_t line_end = line_start;
    for (intptr_t l = start; l <= end && line_end != std::string_view::npos; ++l) {
        line_end = old_text.find('\n', line_end);
        if (line_end != std::string_view::npos) ++line_end;
    }
    if (line_end == std::string_view::npos) line_end = old_text.size();
    if (line_end < old_end) return ESPLICE::FULL;
    size_t frag_end = line_end + new_text.size() - old_text.size();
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
    while (wfrom < old.WITHCOUNT && old.WITHS[wfrom].STARTLINE < start) ++wfrom;
    intptr_t wto = wfrom;
    while (wto < old.WITHCOUNT && old.WITHS[wto].STARTLINE <= end) ++wto;
    if (shift == 0 && frag.SYMBOLCOUNT == to - from && frag.WITHCOUNT == wto - wfrom) {
        bool same = true;
        for (intptr_t i = 0; same && i < frag.SYMBOLCOUNT; ++i)
            same = same_symbol(syms[from + i], frag.SYMBOLS[(size_t)i]);
        for (intptr_t i = 0; same && i < frag.WITHCOUNT; ++i)
            same = same_range(old.WITHS[wfrom + i], frag.WITHRANGES[(size_t)i]);
        if (same) return ESPLICE::SAME;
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
