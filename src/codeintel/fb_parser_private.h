#pragma once
// Text helpers and limits shared by the parser and the table queries; private to the parser.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codeintel/fb_parser.h"

namespace fbparser {

inline constexpr int INHERITANCE_LIMIT = 16;
inline constexpr int ALIAS_LIMIT = 8;
inline constexpr int EXPR_PART_LIMIT = 32;
inline constexpr intptr_t OPEN_SPAN = 1000000;

inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }

inline std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = (char)Fold((unsigned char)c);
    return out;
}

inline bool EqNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold((unsigned char)a[i]) != Fold((unsigned char)b[i])) return false;
    return true;
}

inline std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

inline void TrimInPlace(std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t e = s.size();
    while (e > 0 && blank(s[e - 1])) --e;
    s.resize(e);
    size_t b = 0;
    while (b < e && blank(s[b])) ++b;
    if (b > 0) s.erase(0, b);
}

inline std::string NormPathKey(std::string_view s) {
    std::string out = Lower(Trim(s));
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

inline intptr_t Compare(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = Fold((unsigned char)a[i]), y = Fold((unsigned char)b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Calls fn(index) for every symbol whose OWNER equals the owner ignoring case, newest first.
template <class F>
inline void ForEachOwned(TFBSYMBOLTABLE* t, std::string_view owner, F fn) {
    if (!t || t->BUCKETCOUNT == 0 || owner.empty()) return;
    intptr_t b = (intptr_t)(FNFBHASHLOWERVIEW(owner) & (uint32_t)(t->BUCKETCOUNT - 1));
    for (intptr_t i = t->OWNERBUCKETS[(size_t)b]; i >= 0; i = t->OWNERCHAIN[(size_t)i])
        if (EqNoCase(t->SYMBOLS[(size_t)i].OWNER, owner)) fn(i);
}

// Calls fn(index) for every symbol whose NAME equals the name ignoring case, newest first.
template <class F>
inline void ForEachNamed(const TFBSYMBOLTABLE* t, std::string_view name, F fn) {
    if (!t || t->BUCKETCOUNT == 0 || name.empty()) return;
    intptr_t b = (intptr_t)(FNFBHASHLOWERVIEW(name) & (uint32_t)(t->BUCKETCOUNT - 1));
    for (intptr_t i = t->NAMEBUCKETS[(size_t)b]; i >= 0; i = t->NAMECHAIN[(size_t)i])
        if (EqNoCase(t->SYMBOLS[(size_t)i].NAME, name))
            if (!fn(i)) return;
}

}  // namespace fbparser

// Texts of the symbols a parse adds, interned in one batch when it ends: the records may move
// until then, so they are named by symbol and field. The parser never reads these fields back
// during the parse; the names' folds are kept for the bucket chains.
struct TFBPARSEPENDING {
    enum : uint8_t { NAME, SIGNATURE, BASETYPE };
    struct TTEXT {
        uint32_t AT, LEN;
        int32_t SYMBOL;
        uint8_t FIELD;
        bool INSOURCE;  // AT counts in SOURCE, not in BYTES
    };
    intptr_t FIRST{0};  // the first symbol of the parse
    std::string BYTES;  // the queued texts one after another
    // The text parsed, which outlives the parse: texts that lie in it are not copied.
    std::string_view SOURCE;
    std::vector<TTEXT> TEXTS;
    std::vector<uint32_t> NAMEFOLDS;  // one per symbol from FIRST on
};

namespace fbparser {
// Adds the record; with pending, the names of the symbols it covers are still queued and their
// folds come from it. False when memory ran out (nothing added).
bool AddRecord(TFBSYMBOLTABLE* t, TFBSYMBOL&& symbol, const TFBPARSEPENDING* pending);
}  // namespace fbparser
