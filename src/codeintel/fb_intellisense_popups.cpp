// Queries across the three tables, completion lists, go to definition and navigation back.
#include "codeintel/fb_intellisense.h"
#include "codeintel/fb_intellisense_calltips.h"

#include <sys/stat.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "codeintel/fb_intellisense_cache.h"
#include "codeintel/fb_intellisense_search.h"
#include "editor/encoding_utils.h"
#include "editor/fb_lexer.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "settings/theme_manager.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

// ---- queries across the three tables ----

namespace {
// The three passes run from near to far: 0 is the active file, 1 the project, any other value the
// system headers. There are two header caches; slot 1 picks the second and every other slot value
// the first. Loops over passes 0, 1, 2 depend on this order to prefer the nearest declaration.
const TFBSYMBOLTABLE* pass_table(intptr_t slot, int pass) {
    if (pass == 0) return &G_TACTIVEFILETABLE;
    if (pass == 1) return &G_TPROJSYMTABLE;
    return &G_ASYSCACHES[slot == 1 ? 1 : 0].SYMBOLS;
}

// find_named masks with BUCKETCOUNT - 1 and then indexes NAMEBUCKETS, so a table with no buckets
// must be turned away first.
bool searchable(const TFBSYMBOLTABLE* t) { return t->BUCKETCOUNT > 0 && !t->NAMEBUCKETS.empty(); }

// The first symbol named key (newest first) that pred accepts, or null.
template <class F>
const TFBSYMBOL* find_named(const TFBSYMBOLTABLE* t, const std::string& key, F pred) {
    if (!searchable(t) || key.empty()) return nullptr;
    // The mask replaces a modulo and reaches every bucket only when BUCKETCOUNT is a power of two:
    // with 1024 buckets it keeps the low 10 bits. A negative index ends the chain.
    intptr_t b = (intptr_t)(FNFBHASHLOWERSTR(key) & (uint32_t)(t->BUCKETCOUNT - 1));
    for (intptr_t i = t->NAMEBUCKETS[(size_t)b]; i >= 0; i = t->NAMECHAIN[(size_t)i]) {
        const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
        // Different names can share a bucket, so the name is compared again here. When pred
        // refuses a symbol, the walk goes on to the next one of the same name instead of giving
        // up.
        if (FNASCIIEQUALNOCASE(s.NAME, key) && pred(s)) return &s;
    }
    return nullptr;
}

// Calls fn for every symbol owned by owner (newest first) until it returns false.
template <class F>
void for_each_owned(const TFBSYMBOLTABLE* t, const std::string& owner, F fn) {
    // An empty owner is refused here, so symbols that belong to nothing cannot be listed through
    // this walk.
    if (t->BUCKETCOUNT <= 0 || t->OWNERBUCKETS.empty() || owner.empty()) return;
    intptr_t b = (intptr_t)(FNFBHASHLOWERSTR(owner) & (uint32_t)(t->BUCKETCOUNT - 1));
    for (intptr_t i = t->OWNERBUCKETS[(size_t)b]; i >= 0; i = t->OWNERCHAIN[(size_t)i]) {
        const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
        // The owner test comes first: a symbol of another owner in the same bucket is passed over
        // without calling fn and cannot stop the walk.
        if (FNASCIIEQUALNOCASE(s.OWNER, owner) && !fn(s)) return;
    }
}

// The comparison ignores ASCII case, so "Ptr" and "PTR" both count as modifiers.
bool is_type_modifier(const std::string& word) {
    static const char* const words[] = {"const", "ptr", "pointer", "unsigned", "signed"};
    for (const char* w : words)
        if (g_ascii_strcasecmp(word.c_str(), w) == 0) return true;
    return false;
}

// The last word of a type text, cut at its first "*", that is not a modifier; parentheses
// separate words only when asked.
std::string last_type_word(const std::string& text, bool parens_separate) {
    // "Const Foo Ptr" gives "Foo", because the words on either side are modifiers. "ZString * 20"
    // is cut at the star first, so the length never becomes the last word. A text made only of
    // modifiers gives "".
    std::string t = FNTRIMWHITE(text);
    size_t star = t.find('*');
    if (star != std::string::npos) t = FNTRIMWHITE(t.substr(0, star));
    std::string best, word;
    auto flush = [&] {
        // A modifier leaves best as it was, which is how the "Ptr" after a type name is ignored.
        if (!word.empty() && !is_type_modifier(word)) best = word;
        word.clear();
    };
    for (unsigned char c : t) {
        // The byte is unsigned, so bytes of 128 and above, as in UTF-8 text, stay inside the word
        // instead of comparing as negative and splitting it.
        if (c <= 32 || (parens_separate && (c == '(' || c == ')'))) flush();
        else word += (char)c;
    }
    // The final word has no separator after it and would be lost without this call.
    flush();
    return best;
}


bool ends_with(const std::string& s, const std::string& tail) {
    // The size test must come first: without it the unsigned subtraction would wrap for a text
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Drops one trailing operator and no more: "a.b->" becomes "a.b", while a text without an operator
// is just trimmed.
std::string strip_member_tail(std::string e) {
    if (ends_with(e, "->")) e.resize(e.size() - 2);
    else if (ends_with(e, ".")) e.resize(e.size() - 1);
    return FNTRIMWHITE(e);
}

// The TARGET of the innermost With range of the current file holding the line, or "".
std::string with_target_at(intptr_t line) {
    const TFBSYMBOLTABLE& t = G_TACTIVEFILETABLE;
    // Lines count from 1 here, as in the symbol records, so 0 means no known line.
    if (t.WITHCOUNT == 0 || line < 1) return "";
    std::string key = FNISPATHKEY(FNTRIMWHITE(G_SACTIVEFILEPATH));
    // Walking from the end returns the last recorded range that holds the line. For nested blocks
    // that is the inner one as long as the outer range is recorded first. When the active file has
    // no path, ranges are matched by line alone.
    for (intptr_t i = t.WITHCOUNT - 1; i >= 0; --i) {
        const TFBWITHRANGE& r = t.WITHRANGES[(size_t)i];
        if (r.STARTLINE <= line && line <= r.ENDLINE && (key.empty() || FNISPATHKEY(FNTRIMWHITE(r.FILEPATH)) == key))
            return r.TARGET;
    }
    return "";
}
}  // namespace

// The held argument comes from a live THISLOCK, so asking for it makes callers take the lock
// before they read the tables. Symbols of the active file and the project always pass; a system
// header symbol passes only when its header is visible in the current context.
bool FNISSYMBOLALLOWEDFORPASS(const THISHELD& held, const TFBSYMBOL& symbol, intptr_t pass) {
    return pass < 2 || FNISSYSHEADERVISIBLEINCONTEXT(held, symbol.FILEPATH);
}

std::string FNISEXTRACTCLEANBASETYPE(const std::string& type_text) { return last_type_word(type_text, true); }

// Follows aliases one step at a time until no table offers a replacement. If A stands for "B Ptr"
// and B for C, the text "A" gives C. A name without any alias comes back as its own base word, so
// a non-empty result does not prove that the type exists.
std::string FNISEXPANDTYPEALIASALLTABLES(const THISHELD& held, intptr_t slot, const std::string& type_text) {
    std::string cur = FNISEXTRACTCLEANBASETYPE(type_text);
    if (cur.empty()) return "";
    std::vector<std::string> visited;
    for (;;) {
        std::string key = FNASCIILOWER(cur);
        // A name met before means the aliases form a ring: A to B to A stops here and returns A
        // instead of looping for ever.
        for (const auto& v : visited)
            if (v == key) return cur;
        visited.push_back(key);
        std::string repl;
        for (int pass = 0; pass < 3 && repl.empty(); ++pass) {
            // The search is run for what the predicate stores in repl; the pointer it returns is
            // not used. A refused candidate lets the search continue with older symbols of the
            // same name, then with the next table.
            find_named(pass_table(slot, pass), key, [&](const TFBSYMBOL& s) {
                bool alias_kind = s.KIND == FBSYM_TYPE || s.KIND == FBSYM_UNION ||
                                  (s.KIND == FBSYM_MACRO && s.SIGNATURE.empty());
                if (!alias_kind || s.TYPETEXT.empty() || !FNISSYMBOLALLOWEDFORPASS(held, s, pass)) return false;
                std::string r = FNISEXTRACTCLEANBASETYPE(s.TYPETEXT);
                // A type whose text names itself brings no progress, so it is refused and another
                // symbol may still supply the replacement.
                if (r.empty() || FNASCIIEQUALNOCASE(r, cur)) return false;
                repl = r;
                return true;
            });
        }
        if (repl.empty()) return cur;
        cur = repl;
        // At most 12 replacements are made; the name reached by the last of them is returned as it
        // is.
        if (visited.size() >= 12) return cur;
    }
}

namespace {
// The type text of member m of type t (both lower-case) in the first pass that has one.
std::string member_type_text(const THISHELD& held, intptr_t slot, const std::string& t, const std::string& m) {
    for (int pass = 0; pass < 3; ++pass) {
        const TFBSYMBOLTABLE* tbl = pass_table(slot, pass);
        if (!searchable(tbl)) continue;
        // A symbol without a type text is passed over, so a later table can still give the
        // member's type.
        auto admitted = [&](const TFBSYMBOL& s) {
            return !s.TYPETEXT.empty() && FNISSYMBOLALLOWEDFORPASS(held, s, pass);
        };
        const TFBSYMBOL* s =
            find_named(tbl, m, [&](const TFBSYMBOL& x) { return FNASCIIEQUALNOCASE(x.OWNER, t) && admitted(x); });
        // Members are looked for in two forms: first under their bare name with OWNER set to the
        // type, then under the joined name, such as "foo.bar".
        if (!s) s = find_named(tbl, t + "." + m, admitted);
        if (s) return s->TYPETEXT;
    }
    return "";
}
}  // namespace

// Finds the type of an expression such as "a.b->" in two stages. The parser first tries the whole
// expression against the active file, then against the project. If both fail, the chain is walked
// part by part, and each part may then be found in a different table. The result is an expanded
// base type, or "" when any part stays unknown. The caller holds the lock.
std::string FNISRESOLVEEXPRTYPEALLTABLES(const THISHELD& held, intptr_t slot, const std::string& expr,
                                         const std::string& scope, intptr_t line) {
    std::string e = FNTRIMWHITE(expr);
    if (e.empty()) return "";
    // An expression that starts with an operator belongs to the enclosing With block, so its
    // target is put in front: inside "With obj", ".x." becomes "obj.x.". Outside such a block
    // there is nothing to resolve against.
    if (e[0] == '.' || e.compare(0, 2, "->") == 0) {
        std::string target = with_target_at(line);
        if (target.empty()) return "";
        e = target + e;
    }
    const std::string& file = G_SACTIVEFILEPATH;
    std::string t = FNFBPARSERRESOLVEEXPRTYPE(&G_TACTIVEFILETABLE, e, scope, file, line);
    if (t.empty()) t = FNFBPARSERRESOLVEEXPRTYPE(&G_TPROJSYMTABLE, e, scope, file, line);
    if (!t.empty()) return FNISEXPANDTYPEALIASALLTABLES(held, slot, t);

    // The trailing operator has to go before splitting, as the walk needs names only. An
    // expression that was nothing but an operator ends here.
    e = strip_member_tail(e);
    if (e.empty()) return "";
    std::vector<std::string> parts = FNSPLITMEMBERCHAIN(e);
    // The walk needs a first part to give a type and at least one member to follow.
    if (parts.size() < 2) return "";
    for (int pass = 0; pass < 2 && t.empty(); ++pass) {
        t = FNFBPARSERRESOLVEEXPRTYPE(pass_table(slot, pass), parts[0], scope, file, line);
        if (!t.empty()) t = FNISEXPANDTYPEALIASALLTABLES(held, slot, t);
    }
    if (t.empty()) {
        TFBSYMBOL s;
        // For the header pass the definition itself is fetched instead of a type, because its
        // FILEPATH is needed to check that the header is visible.
        if (FNFBPARSERFINDDEFINITION(pass_table(slot, 2), parts[0], scope, s, line, file) &&
            FNISSYMBOLALLOWEDFORPASS(held, s, 2) && !s.TYPETEXT.empty())
            t = FNISEXPANDTYPEALIASALLTABLES(held, slot, s.TYPETEXT);
    }
    if (t.empty()) return "";
    for (size_t k = 1; k < parts.size(); ++k) {
        // Call arguments and array indexes are cut off, so "items(3)" is looked up as "items".
        // Without a bracket the search gives npos and the whole part is kept.
        std::string name = FNTRIMWHITE(parts[k].substr(0, parts[k].find_first_of("([")));
        if (name.empty()) return "";
        std::string text = member_type_text(held, slot, FNASCIILOWER(t), FNASCIILOWER(name));
        if (text.empty()) return "";
        // The member's type becomes the type the next part is looked up in, so it must be expanded
        // at every step: members are stored under the real type and not under its alias.
        t = FNISEXPANDTYPEALIASALLTABLES(held, slot, last_type_word(text, false));
        if (t.empty()) return "";
    }
    return t;
}

// Prefers any real definition to a Declare, even one from a nearer table. With a Declare in the
// active file and the body in the project, the body is returned. The first Declare found is kept
// and used if no pass gives anything else. When nothing is found, out is left untouched.
bool FNISFINDDEFINITIONALLTABLES(const THISHELD& held, intptr_t slot, const std::string& name, const std::string& scope,
                                 TFBSYMBOL& out, intptr_t line) {
    TFBSYMBOL kept;
    bool have_kept = false;
    for (int pass = 0; pass < 3; ++pass) {
        TFBSYMBOL s;
        if (!FNFBPARSERFINDDEFINITION(pass_table(slot, pass), name, scope, s, line, G_SACTIVEFILEPATH)) continue;
        if (pass == 2 && !FNISSYSHEADERVISIBLEINCONTEXT(held, s.FILEPATH)) continue;
        if (s.KIND != FBSYM_DECLARE) {
            out = std::move(s);
            return true;
        }
        if (!have_kept) {
            kept = std::move(s);
            have_kept = true;
        }
    }
    if (have_kept) out = std::move(kept);
    return have_kept;
}

// Resolves the chain to a type, then looks for the word in that type and, level by level, in the
// types it extends. All three tables are searched before climbing, so a member of the derived type
// hides one of the same name in its base.
bool FNISFINDMEMBERALLTABLES(const THISHELD& held, intptr_t slot, const std::string& chain, const std::string& word,
                             const std::string& scope, intptr_t line, TFBSYMBOL& out) {
    std::string type = FNTRIMWHITE(FNISRESOLVEEXPRTYPEALLTABLES(held, slot, chain, scope, line));
    std::string w = FNASCIILOWER(FNTRIMWHITE(word));
    // The cap of 16 levels also ends the climb when types extend each other in a ring.
    for (int level = 0; level < 16 && !type.empty() && !w.empty(); ++level) {
        std::string t = FNASCIILOWER(type), base;
        for (int pass = 0; pass < 3; ++pass) {
            const TFBSYMBOLTABLE* tbl = pass_table(slot, pass);
            if (!searchable(tbl)) continue;
            auto admitted = [&](const TFBSYMBOL& s) { return FNISSYMBOLALLOWEDFORPASS(held, s, pass); };
            const TFBSYMBOL* s =
                find_named(tbl, w, [&](const TFBSYMBOL& x) { return FNASCIIEQUALNOCASE(x.OWNER, t) && admitted(x); });
            if (!s) s = find_named(tbl, t + "." + w, admitted);
            if (s) {
                out = *s;
                return true;
            }
            // The base is noted during the same passes, with the nearest table winning, but it is
            // used only once every table has failed to give the member at this level.
            if (base.empty()) {
                const TFBSYMBOL* b = find_named(tbl, t, [&](const TFBSYMBOL& x) {
                    return (x.KIND == FBSYM_TYPE || x.KIND == FBSYM_UNION) && !x.BASETYPE.empty() && admitted(x);
                });
                if (b) base = b->BASETYPE;
            }
        }
        type = FNTRIMWHITE(base);
    }
    // When the chain has no known type, or no level has the member, the word is looked up like an
    // ordinary name, so the caller may get a symbol that is not a member.
    return FNISFINDDEFINITIONALLTABLES(held, slot, word, scope, out, line);
}

// ---- go to definition and navigation back ----

std::array<TNAVLOCATION, NAV_STACK_CAPACITY> G_ANAVBACKSTACK;
// Number of places in use: the newest is at index G_INAVBACKCOUNT - 1, and entries from the count
// upwards are leftovers to be ignored. It stays between 0 and NAV_STACK_CAPACITY.
int64_t G_INAVBACKCOUNT = 0;

#include "codeintel/fb_intellisense_private.h"

// ---- completion lists ----

namespace {
// The tab a widget shows: its own record, or the active tab for the clone view.
TEDITORTAB* tab_of(GtkWidget* w) {
    if (!is_sci(w)) return nullptr;
    // The clone view shows whatever tab is active, so it cannot carry a fixed record of its own.
    // The result can be null, and callers test for it.
    if (w == G_TIDE.CLONESCI) return FNGETACTIVEEDITORTAB();
    return (TEDITORTAB*)g_object_get_data(G_OBJECT(w), "tab_data");
}

std::string sci_range(GtkWidget* w, sptr_t a, sptr_t b) {
    if (b <= a) return "";
    // Scintilla lends a pointer into its own buffer that holds only until the document changes, so
    // the bytes are copied at once. Positions are byte offsets, not characters.
    const char* p = (const char*)sci_call(w, SCI_GETRANGEPOINTER, (uptr_t)a, b - a);
    return p ? std::string(p, (size_t)(b - a)) : std::string();
}

sptr_t line_start_of(GtkWidget* w, sptr_t pos) {
    return sci_call(w, SCI_POSITIONFROMLINE, (uptr_t)sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos));
}

// Only ASCII letters, digits and the underscore count, so a backward scan stops at a byte of any
// other character.
bool is_ident_byte(unsigned char c) { return g_ascii_isalnum(c) || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Matches the head of an #include line up to and including its opening quote; the offset after it, or npos.
size_t include_head(const std::string& text) {
    // For '#include once "a.bi"' the result is 15, the offset of the letter a. Blanks are allowed
    // before and after the "#" and before the quote, and keywords match in any case.
    size_t i = 0, n = text.size();
    auto skip = [&] {
        while (i < n && is_blank(text[i])) ++i;
    };
    skip();
    if (i >= n || text[i] != '#') return std::string::npos;
    ++i;
    skip();
    if (n - i < 7 || g_ascii_strncasecmp(text.c_str() + i, "include", 7) != 0) return std::string::npos;
    i += 7;
    skip();
    // "once" counts only when a blank or the quote follows. The length test is strict so that the
    // byte at i + 4 is sure to exist.
    if (n - i > 4 && g_ascii_strncasecmp(text.c_str() + i, "once", 4) == 0 &&
        (is_blank(text[i + 4]) || text[i + 4] == '"')) {
        i += 4;
        skip();
    }
    // Only the quoted form is accepted; a path in angle brackets gives npos.
    if (i >= n || text[i] != '"') return std::string::npos;
    return i + 1;
}

std::string keyword_in_case(const std::string& word) {
    // Setting 1 gives "PRINT", 2 leaves the dictionary's own spelling and any other value gives
    // "Print".
    if (G_TIDE.KEYWORDCASE == 1) {
        std::string up = word;
        for (char& ch : up) ch = (char)g_ascii_toupper(ch);
        return up;
    }
    if (G_TIDE.KEYWORDCASE == 2) return word;
    std::string out = word;
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = (char)(out[0] - 32);
    return out;
}

// Collecting loops test this to stop early; adding to a full collector is harmless but does
// nothing.
bool collector_full(const TAUTOCCOLLECTOR& c) { return c.COUNT >= AUTOC_CAPACITY; }

// The record's own initialisers empty every field: it is not zeroed as a whole first.
std::unique_ptr<TAUTOCCOLLECTOR> new_collector() { return std::make_unique_for_overwrite<TAUTOCCOLLECTOR>(); }
}  // namespace

void SUBAUTOCCOLLECTORRESET(TAUTOCCOLLECTOR& c) {
    // -1 marks an empty bucket and the end of a chain. Once the buckets are cleared, old entries
    // cannot be reached, so the item arrays need no clearing.
    c.BUCKETS.fill(-1);
    c.COUNT = 0;
}

// Adds a name unless the same name, ignoring case, is already there. The first spelling and its
// suffix win, so the order in which sources are collected decides which icon a name gets. A full
// collector or an empty name is silently ignored.
void SUBAUTOCCOLLECTORADD(TAUTOCCOLLECTOR& c, const std::string& name, const std::string& suffix) {
    if (name.empty() || collector_full(c)) return;
    std::string key = FNASCIILOWER(name);
    // As in the symbol tables, the mask needs AUTOC_BUCKETS to be a power of two.
    int64_t b = (int64_t)(FNISHASHPATHLOWER(key) & (uint32_t)(AUTOC_BUCKETS - 1));
    for (int64_t i = c.BUCKETS[(size_t)b]; i >= 0; i = c.NEXTINDEX[(size_t)i])
        if (c.KEYS[(size_t)i] == key) return;
    size_t n = (size_t)c.COUNT;
    c.ITEMS[n] = name + suffix;
    c.KEYLENGTHS[n] = (int64_t)key.size();
    c.KEYS[n] = std::move(key);
    c.NEXTINDEX[n] = c.BUCKETS[(size_t)b];
    // The new entry becomes the head of its chain. NEXTINDEX must already hold the old head at
    // this point, or the rest of the chain would be lost.
    c.BUCKETS[(size_t)b] = c.COUNT++;
}

// Shorter names come first, and names of equal length follow byte order: "for", "sub", "form",
// "format". SUBSORTAUTOCCOLLECTOR applies the same order, so the two have to change together.
bool FNCOMPAREAUTOCENTRIES(const TAUTOCCOLLECTOR& c, int64_t a, int64_t b) {
    if (c.KEYLENGTHS[(size_t)a] != c.KEYLENGTHS[(size_t)b]) return c.KEYLENGTHS[(size_t)a] < c.KEYLENGTHS[(size_t)b];
    return c.KEYS[(size_t)a] < c.KEYS[(size_t)b];
}

// Quicksort over the inclusive range first to last. It reorders the entries but not the hash
// chains, so nothing may be added after sorting until the collector is reset.
void SUBSORTAUTOCCOLLECTOR(TAUTOCCOLLECTOR& c, int64_t first, int64_t last) {
    while (first < last) {
        int64_t plen = c.KEYLENGTHS[(size_t)((first + last) / 2)];
        // The pivot is copied because the swaps below may move the entry it came from.
        std::string pkey = c.KEYS[(size_t)((first + last) / 2)];
        auto below = [&](int64_t i) {
            return c.KEYLENGTHS[(size_t)i] < plen || (c.KEYLENGTHS[(size_t)i] == plen && c.KEYS[(size_t)i] < pkey);
        };
        auto above = [&](int64_t i) {
            return c.KEYLENGTHS[(size_t)i] > plen || (c.KEYLENGTHS[(size_t)i] == plen && pkey < c.KEYS[(size_t)i]);
        };
        int64_t i = first, j = last;
        while (i <= j) {
            while (below(i)) ++i;
            while (above(j)) --j;
            if (i <= j) {
                // Text, key and key length are parallel arrays and must move together.
                std::swap(c.ITEMS[(size_t)i], c.ITEMS[(size_t)j]);
                std::swap(c.KEYS[(size_t)i], c.KEYS[(size_t)j]);
                std::swap(c.KEYLENGTHS[(size_t)i], c.KEYLENGTHS[(size_t)j]);
                ++i;
                --j;
            }
        }
        // The left part is sorted by recursion and the right part by the next turn of the loop.
        if (first < j) SUBSORTAUTOCCOLLECTOR(c, first, j);
        first = i;
    }
}

// Sorting changes the collector itself. The cut to AUTOC_SHOWN comes after it, so in a sorted list
// the shortest names are the ones that stay. The newline between items must match the separator
// set in show_autoc.
std::string FNISJOINAUTOCENTRIES(TAUTOCCOLLECTOR& c, bool sorted) {
    if (sorted && c.COUNT > 1) SUBSORTAUTOCCOLLECTOR(c, 0, c.COUNT - 1);
    std::string out;
    for (int64_t i = 0; i < std::min(c.COUNT, AUTOC_SHOWN); ++i) {
        if (i) out += '\n';
        out += c.ITEMS[(size_t)i];
    }
    return out;
}

// The number after "?" is the image Scintilla draws beside the entry, as registered by
// ensure_autoc_images. The range tests depend on the kinds from FBSYM_SUB to FBSYM_OPERATOR and
// from FBSYM_TYPE to FBSYM_ENUM staying next to each other in the enumeration.
std::string FNGETICONCODEFORKIND(intptr_t kind) {
    if ((kind >= FBSYM_SUB && kind <= FBSYM_OPERATOR) || kind == FBSYM_DECLARE) return "?1";
    if (kind >= FBSYM_TYPE && kind <= FBSYM_ENUM) return "?2";
    if (kind == FBSYM_FIELD) return "?3";
    if (kind == FBSYM_CONST || kind == FBSYM_MACRO) return "?5";
    return "?4";
}

namespace {
// The scope is asked for only when a local of some procedure matches the prefix: finding it walks
// every symbol of the file.
void collect_word_entries(const THISHELD& held, intptr_t slot, const std::string& prefix, bool expect,
                          const std::function<const std::string&()>& scope_of, TAUTOCCOLLECTOR& c) {
    std::vector<std::string> words;
    intptr_t count = 0;
    // Keywords go in first, so a symbol with the same name as a keyword does not replace the
    // keyword's entry.
    SUBFBLEXERCOLLECTKEYWORDSBYPREFIX(prefix, expect, words, count);
    for (intptr_t i = 0; i < count && !collector_full(c); ++i)
        SUBAUTOCCOLLECTORADD(c, keyword_in_case(words[(size_t)i]), expect ? "?2" : "?6");
    std::string self = FNISPATHKEY(G_SACTIVEFILEPATH);
    for (int pass = 0; pass < 3 && !collector_full(c); ++pass) {
        // With nothing typed, every header symbol would match, so the header table is left out.
        if (pass == 2 && prefix.empty()) break;
        // Under the lock the sorted index may be brought up to date in place.
        auto* t = const_cast<TFBSYMBOLTABLE*>(pass_table(slot, pass));
        intptr_t first = 0, last = -1;
        // The range is inclusive and holds positions in SORTEDINDEX, which in turn lead to
        // SYMBOLS. The starting values 0 and -1 describe an empty range.
        SUBFBPARSERGETPREFIXRANGE(t, prefix, first, last);
        for (intptr_t k = first; k <= last && !collector_full(c); ++k) {
            const TFBSYMBOL& s = t->SYMBOLS[(size_t)t->SORTEDINDEX[(size_t)k]];
            if (pass == 2 && !FNISSYSHEADERVISIBLEINCONTEXT(held, s.FILEPATH)) continue;
            // After a word such as "As" only the kinds from FBSYM_TYPE to FBSYM_ENUM are offered.
            if (expect && (s.KIND < FBSYM_TYPE || s.KIND > FBSYM_ENUM)) continue;
            bool local_kind = s.KIND == FBSYM_VARIABLE || s.KIND == FBSYM_PARAM || s.KIND == FBSYM_CONST;
            // A variable, parameter or constant with an owner is offered only inside that owner.
            // One without an owner belongs to no procedure and passes without the scope being
            // worked out.
            if (local_kind && !s.OWNER.empty() && !FNASCIIEQUALNOCASE(s.OWNER, scope_of())) continue;
            // Fields are reached through a member list and would be out of place among plain
            // words.
            if (s.KIND == FBSYM_FIELD) continue;
            // A private symbol is offered only in its own file. While the active file has no path
            // there is nothing to compare, and the test is skipped.
            if (s.ISPRIVATE && !self.empty() && FNISPATHKEY(s.FILEPATH) != self) continue;
            SUBAUTOCCOLLECTORADD(c, s.NAME, FNGETICONCODEFORKIND(s.KIND));
        }
    }
}

// False when collect_word_entries could add nothing: no dictionary word and no name of the
// tables it walks starts with the prefix.
bool word_entries_may_exist(const THISHELD&, intptr_t slot, const std::string& prefix, bool expect) {
    // Asks the same keyword and prefix questions as collect_word_entries but applies none of its
    // filters. So true can still end in an empty list, while false is certain. The passes and the
    // rule for an empty prefix must stay the same in both.
    std::vector<std::string> words;
    intptr_t count = 0;
    SUBFBLEXERCOLLECTKEYWORDSBYPREFIX(prefix, expect, words, count);
    if (count > 0) return true;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2 && prefix.empty()) break;
        intptr_t first = 0, last = -1;
        SUBFBPARSERGETPREFIXRANGE(const_cast<TFBSYMBOLTABLE*>(pass_table(slot, pass)), prefix, first, last);
        if (first <= last) return true;
    }
    return false;
}
}  // namespace

// For callers that already know the scope. The collector must have been reset, as entries are
// added to what it holds.
void SUBISCOLLECTWORDENTRIES(const THISHELD& held, intptr_t slot, const std::string& prefix, bool expect,
                             const std::string& scope, TAUTOCCOLLECTOR& c) {
    collect_word_entries(held, slot, prefix, expect, [&]() -> const std::string& { return scope; }, c);
}

// Collects the members of a type and of the types it extends, nearest level first, so a redefined
// member keeps the derived type's entry. With header set, as in "Sub Foo.", only procedures are
// offered. The 16 levels also bound types that extend each other in a ring.
void SUBISCOLLECTMEMBERENTRIES(const THISHELD& held, intptr_t slot, const std::string& type, bool header,
                               TAUTOCCOLLECTOR& c) {
    std::string cur = FNISEXPANDTYPEALIASALLTABLES(held, slot, type);
    for (int level = 0; level < 16 && !cur.empty() && !collector_full(c); ++level) {
        std::string t = FNASCIILOWER(cur), base;
        for (int pass = 0; pass < 3; ++pass) {
            const TFBSYMBOLTABLE* tbl = pass_table(slot, pass);
            if (tbl->BUCKETCOUNT <= 0) continue;
            if (base.empty()) {
                const TFBSYMBOL* b = find_named(tbl, t, [](const TFBSYMBOL& x) {
                    return (x.KIND == FBSYM_TYPE || x.KIND == FBSYM_UNION) && !x.BASETYPE.empty();
                });
                if (b) base = b->BASETYPE;
            }
            for_each_owned(tbl, t, [&](const TFBSYMBOL& s) {
                // Returning false ends the walk of this owner, while returning true moves on to
                // its next symbol.
                if (collector_full(c)) return false;
                if (!FNISSYMBOLALLOWEDFORPASS(held, s, pass)) return true;
                if (!header && (s.KIND == FBSYM_FIELD || s.KIND == FBSYM_CONST)) {
                    SUBAUTOCCOLLECTORADD(c, s.NAME, FNGETICONCODEFORKIND(s.KIND));
                } else if (s.KIND == FBSYM_SUB || s.KIND == FBSYM_FUNCTION || s.KIND == FBSYM_PROPERTY ||
                           s.KIND == FBSYM_DECLARE) {
                    // A procedure may be stored with its type in front, so "Foo.Bar" is offered as
                    // "Bar". Cutting first also lets "Foo.Constructor" be recognised and left out
                    // below.
                    size_t dot = s.NAME.rfind('.');
                    std::string name = dot == std::string::npos ? s.NAME.str() : s.NAME.substr(dot + 1);
                    std::string low = FNASCIILOWER(name);
                    if (low != "constructor" && low != "destructor") SUBAUTOCCOLLECTORADD(c, name, "?1");
                }
                return true;
            });
        }
        cur = FNTRIMWHITE(base);
    }
}

// Reads backwards from p to the start of the chain, within one line. For "x = foo(1).bar->" it
// returns "foo(1).bar->", stopping at the blank before foo. Inside parentheses or brackets every
// character is accepted, so arguments may hold blanks and operators.
std::string FNEXTRACTMEMBERCHAINBEFOREPOS(GtkWidget* w, intptr_t p) {
    if (!is_sci(w)) return "";
    sptr_t ls = line_start_of(w, p);
    if (p <= ls) return "";
    std::string text = sci_range(w, ls, p);
    // start is the leftmost byte accepted so far. It begins at the end of the text, so a scan that
    // accepts nothing gives length 0 and returns "".
    intptr_t paren = 0, bracket = 0, start = (intptr_t)text.size();
    for (intptr_t i = (intptr_t)text.size() - 1; i >= 0; --i) {
        unsigned char ch = (unsigned char)text[(size_t)i];
        if (ch == ')') {
            ++paren;
        } else if (ch == '(') {
            // An opening parenthesis without its partner lies outside the chain: in "print(a." the
            // result is "a.".
            if (paren == 0) break;
            --paren;
        } else if (ch == ']') {
            ++bracket;
        } else if (ch == '[') {
            if (bracket == 0) break;
            --bracket;
        } else if (paren == 0 && bracket == 0) {
            // The two bytes of "->" are taken as a pair. A ">" on its own is a comparison and ends
            // the chain.
            if (ch == '>' && i > 0 && text[(size_t)i - 1] == '-') {
                start = --i;
                continue;
            }
            if (!is_ident_byte(ch) && ch != '$' && ch != '.') break;
        }
        start = i;
    }
    size_t len = text.size() - (size_t)start;
    if (len < 1 || len > 511) return "";
    return FNTRIMWHITE(text.substr((size_t)start));
}

// Tells "Sub Foo." from an ordinary use of Foo by looking at the word before the chain. The length
// of chain is used to step back from p, so it must be the text that ends there.
bool FNISMETHODHEADERBEFORECHAIN(GtkWidget* w, intptr_t p, const std::string& chain) {
    if (!is_sci(w)) return false;
    sptr_t ls = line_start_of(w, p);
    sptr_t from = std::max<sptr_t>(ls, p - (sptr_t)chain.size());
    std::string text = sci_range(w, ls, from);
    size_t i = text.size();
    while (i > 0 && is_blank(text[i - 1])) --i;
    size_t end = i;
    while (i > 0 && is_ident_byte((unsigned char)text[i - 1])) --i;
    std::string word = FNASCIILOWER(text.substr(i, end - i));
    if (word.empty() || word.size() > 31) return false;
    return word == "sub" || word == "function" || word == "property" || word == "operator";
}

// Looks back over at most three words for one that a type must follow. In "Dim p As Const " the
// word Const is stepped over and As is found; in "Cast(" the parenthesis is skipped first. Any
// other word ends the search with false.
bool FNISEXPECTINGTYPEBEFOREPOS(GtkWidget* w, intptr_t p) {
    if (!is_sci(w)) return false;
    std::string text = sci_range(w, line_start_of(w, p), p);
    size_t i = text.size();
    for (int n = 0; n < 3; ++n) {
        while (i > 0 && is_blank(text[i - 1])) --i;
        if (i > 0 && text[i - 1] == '(') {
            --i;
            while (i > 0 && is_blank(text[i - 1])) --i;
        }
        size_t end = i;
        while (i > 0 && is_ident_byte((unsigned char)text[i - 1])) --i;
        if (end - i < 1 || end - i > 63) return false;
        std::string word = FNASCIILOWER(text.substr(i, end - i));
        if (word == "as" || word == "extends" || word == "new" || word == "cast" || word == "typeof" ||
            word == "sizeof")
            return true;
        if (word != "ptr" && word != "pointer" && word != "const" && word != "unsigned") return false;
    }
    return false;
}

// Gives the part of an include path already typed: with the caret after '#include "gtk/g' it is
// "gtk/g". A second quote before the caret means the string is already closed. On failure out is
// empty.
bool FNISEXTRACTINCLUDESTRINGPREFIX(GtkWidget* w, intptr_t p, std::string& out) {
    out.clear();
    if (!is_sci(w) || p <= 0) return false;
    sptr_t ls = line_start_of(w, p);
    if (p - ls < 1 || p - ls > 1023) return false;
    std::string text = sci_range(w, ls, p);
    size_t after = include_head(text);
    if (after == std::string::npos || text.find('"', after) != std::string::npos) return false;
    out = text.substr(after);
    return true;
}

// Only text is lowered here, so prefix_low must arrive in lower case or it will never match.
bool FNISINCLUDESTARTSWITHLOW(const std::string& text, const std::string& prefix_low) {
    return prefix_low.empty() || FNASCIILOWER(text.substr(0, prefix_low.size())) == prefix_low;
}

bool FNISHASHEADEREXTENSION(const std::string& path) {
    std::string ext = FNEXTRACTFILEEXT(path);
    return ext == ".bi" || ext == ".inc" || ext == ".h";
}

// Lists one directory without going deeper. Subdirectories are added with a trailing "/", which
// SUBINTELLISENSEONAUTOCSELECTION uses to tell them from files. A directory that cannot be opened
// adds nothing.
void SUBISCOLLECTDIRINCLUDEENTRIES(const std::string& base, const std::string& sub, const std::string& name_low,
                                   const std::string& self_key, TAUTOCCOLLECTOR& c) {
    std::string rest = sub;
    while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.pop_back();
    std::string dir = rest.empty() ? base : base + "/" + rest;
    GDir* d = g_dir_open(FNUTF8TOOSPATH(dir).c_str(), 0, nullptr);
    if (!d) return;
    while (const char* raw = !collector_full(c) ? g_dir_read_name(d) : nullptr) {
        std::string name = FNOSTOUTF8PATH(raw);
        // Names that start with a dot are hidden entries and are left out.
        if (name.empty() || name[0] == '.') continue;
        std::string full = dir + "/" + name;
        if (g_file_test(FNUTF8TOOSPATH(full).c_str(), G_FILE_TEST_IS_DIR)) {
            if (FNISINCLUDESTARTSWITHLOW(name + "/", name_low)) SUBAUTOCCOLLECTORADD(c, name + "/", "?5");
        } else if (FNISHASHEADEREXTENSION(name) && (self_key.empty() || FNISPATHKEY(full) != self_key) &&
                   FNISINCLUDESTARTSWITHLOW(name, name_low)) {
            SUBAUTOCCOLLECTORADD(c, name, "?2");
        }
    }
    g_dir_close(d);
}

// Gathers include candidates from project items, the file's own directory, well-known headers, the
// project directory, the configured directories and the compiler's. The list is shown unsorted, so
// this order is what the user sees, and the first of two equal names wins.
void SUBISCOLLECTINCLUDEENTRIES(GtkWidget* w, const std::string& typed, TAUTOCCOLLECTOR& c, intptr_t& typed_len) {
    TEDITORTAB* tab = tab_of(w);
    std::string file = tab ? tab->FILEPATH : "";
    std::string file_dir = file.empty() ? "" : FNEXTRACTDIR(file);
    std::string self_key = FNISPATHKEY(file);
    bool proj = G_TIDE.PROJLOADED;
    std::string proj_dir = proj ? G_TIDE.PROJDIR : "";
    TISSETTINGS settings = FNISCOPYSETTINGS();
    std::string inc1, inc2;
    SUBISSLOTCOMPILERDIRS(FNISACTIVESLOT(), settings, inc1, inc2);
    std::string text = FNNORMALIZESLASHES(typed);
    // The typed text is split at its last slash: "gtk/g" gives the directory "gtk/" and the name
    // "g". typed_len is then 1, as the chosen entry replaces the name and leaves the directory
    // standing.
    size_t slash = text.rfind('/');
    std::string sub = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string name_low = FNASCIILOWER(name);
    typed_len = (intptr_t)name.size();
    SUBAUTOCCOLLECTORRESET(c);

    if (proj) {
        for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT && (size_t)i < G_TIDE.PROJITEMS.size() && !collector_full(c); ++i) {
            std::string path = FNNORMALIZESLASHES(G_TIDE.PROJITEMS[(size_t)i].PATH);
            if (!FNISHASHEADEREXTENSION(path)) continue;
            if (!self_key.empty() && FNISPATHKEY(FNRESOLVEPROJECTPATH(path)) == self_key) continue;
            // Without a typed directory the whole project path is matched and offered. With "inc/"
            // typed, "inc/a.bi" is offered as "a.bi", while "inc/x/b.bi" is not, because it lies
            // deeper.
            if (sub.empty()) {
                if (FNISINCLUDESTARTSWITHLOW(path, name_low)) SUBAUTOCCOLLECTORADD(c, path, "?2");
            } else if (path.size() > sub.size() && FNASCIILOWER(path.substr(0, sub.size())) == FNASCIILOWER(sub)) {
                std::string rest = path.substr(sub.size());
                if (rest.find('/') == std::string::npos && FNISINCLUDESTARTSWITHLOW(rest, name_low))
                    SUBAUTOCCOLLECTORADD(c, rest, "?2");
            }
        }
    }
    if (!file_dir.empty()) SUBISCOLLECTDIRINCLUDEENTRIES(file_dir, sub, name_low, self_key, c);
    if (sub.empty()) {
        TSEARCHCONTEXT ctx;
        SUBISMAKESEARCHCONTEXT(ctx, file_dir, proj_dir, settings, inc1, inc2);
        static const char* const common[] = {"windows.bi", "crt.bi",    "file.bi",     "fbgfx.bi", "vbcompat.bi",
                                             "string.bi",  "datetime.bi", "dir.bi",    "dos.bi",   "gtk/gtk.bi"};
        // These names are offered only when they resolve on the current search path, so the list
        // does not suggest a header the compiler setup lacks.
        for (const char* h : common)
            if (!collector_full(c) && FNISINCLUDESTARTSWITHLOW(h, name_low) && !FNFBRESOLVEINCLUDEPATH(h, ctx.paths).empty())
                SUBAUTOCCOLLECTORADD(c, h, "?2");
    }
    // When the file lies in the project directory itself, that directory has been read above
    // already.
    if (!proj_dir.empty() && FNISPATHKEY(proj_dir) != FNISPATHKEY(file_dir))
        SUBISCOLLECTDIRINCLUDEENTRIES(proj_dir, sub, name_low, self_key, c);
    for (const auto& d : settings.PROJINCLUDEDIRS)
        SUBISCOLLECTDIRINCLUDEENTRIES(FNRESOLVEPROJECTPATH(d), sub, name_low, self_key, c);
    for (const auto& d : settings.INCLUDEDIRS) SUBISCOLLECTDIRINCLUDEENTRIES(FNTONATIVEPATH(FNTRIMWHITE(d)), sub, name_low, self_key, c);
    if (!inc1.empty()) SUBISCOLLECTDIRINCLUDEENTRIES(inc1, sub, name_low, self_key, c);
    if (!inc2.empty()) SUBISCOLLECTDIRINCLUDEENTRIES(inc2, sub, name_low, self_key, c);
}

namespace {
void cancel_autoc(GtkWidget* w) {
    if (sci_call(w, SCI_AUTOCACTIVE)) sci_call(w, SCI_AUTOCCANCEL);
}

// typed is the number of bytes before the caret that the chosen entry replaces. With drop_rest the
// remainder of the word after the caret is replaced too; includes pass false and keep what
// follows.
void show_autoc(GtkWidget* w, const std::string& list, intptr_t typed, bool drop_rest) {
    // 10 is the newline that FNISJOINAUTOCENTRIES puts between items.
    sci_call(w, SCI_AUTOCSETSEPARATOR, 10);
    sci_call(w, SCI_AUTOCSETIGNORECASE, 1);
    sci_call(w, SCI_AUTOCSETDROPRESTOFWORD, drop_rest ? 1 : 0);
    sci_call(w, SCI_AUTOCSETMAXHEIGHT, 12);
    sci_call(w, SCI_AUTOCSHOW, (uptr_t)typed, (sptr_t)list.c_str());
}

// 12 x 12 two-colour pictures: F (procedures), T (types), a dot (fields), V (variables),
// C (constants and macros), K (keywords).
const char* const AUTOC_IMAGE_COLOURS[6] = {"# c #3B82F6", "# c #10B981", "# c #06B6D4",
                                            "# c #F59E0B", "# c #EC4899", "# c #8B5CF6"};
// The order must follow AUTOC_IMAGE_COLOURS: picture k is registered under the number k + 1, which
// the "?1" to "?6" suffixes refer to. Each row must be exactly 12 characters wide, as the image
// header announces.
const char* const AUTOC_IMAGE_ROWS[6][8] = {
    {"  ########  ", "  ########  ", "  ##        ", "  ######    ", "  ######    ", "  ##        ", "  ##        ",
     "  ##        "},
    {"  ########  ", "  ########  ", "     ##     ", "     ##     ", "     ##     ", "     ##     ", "     ##     ",
     "     ##     "},
    {"            ", "    ####    ", "   ######   ", "   ######   ", "   ######   ", "    ####    ", "            ",
     "            "},
    {"  ##    ##  ", "  ##    ##  ", "  ##    ##  ", "   ##  ##   ", "   ##  ##   ", "    ####    ", "     ##     ",
     "            "},
    {"   ######   ", "  ########  ", "  ##        ", "  ##        ", "  ##        ", "  ##        ", "  ########  ",
     "   ######   "},
    {"  ##    ##  ", "  ##   ##   ", "  ##  ##    ", "  #####     ", "  #####     ", "  ##  ##    ", "  ##   ##   ",
     "  ##    ##  "},
};

void ensure_autoc_images(GtkWidget* w) {
    // The mark is kept on the widget, so each editor registers its pictures once.
    if (g_object_get_data(G_OBJECT(w), "autoc_imgs_ready")) return;
    static const char* const blank = "            ";
    for (int img = 0; img < 6; ++img) {
        // An XPM picture in 15 lines: the header, two colour definitions and 12 pixel rows. The
        // rows are one blank, eight drawn and three blank, which must add up to the 12 in the
        // header.
        const char* lines[15];
        lines[0] = "12 12 2 1";
        lines[1] = "  c None";
        lines[2] = AUTOC_IMAGE_COLOURS[img];
        lines[3] = blank;
        for (int r = 0; r < 8; ++r) lines[4 + r] = AUTOC_IMAGE_ROWS[img][r];
        for (int r = 12; r < 15; ++r) lines[r] = blank;
        sci_call(w, SCI_REGISTERIMAGE, (uptr_t)(img + 1), (sptr_t)lines);
    }
    g_object_set_data(G_OBJECT(w), "autoc_imgs_ready", GINT_TO_POINTER(1));
}

// A list offering only the word typed in full would take the Enter meant for a new line.
bool only_entry_is_typed_word(GtkWidget* w, const TAUTOCCOLLECTOR& c, intptr_t typed) {
    if (c.COUNT != 1 || typed <= 0) return false;
    sptr_t pos = sci_call(w, SCI_GETCURRENTPOS);
    // Keys are in lower case, so the typed text is lowered too. A difference in case alone does
    // not keep the list open.
    return FNASCIILOWER(sci_range(w, pos - typed, pos)) == c.KEYS[0];
}

// Comment, string, unterminated string, block comment, the two documentation comment styles,
// and the error style this lexer gives a string still open at the line end.
bool comment_or_string_style(int style) {
    return style == 1 || style == 4 || style == 9 || style == 16 || style == 19 || style == 20 || style == 21;
}
}  // namespace

namespace {
// What the text before the caret asks a list for.
struct TCOMPLETIONSITE {
    // Counted from 1, as in the symbol tables, while Scintilla counts lines from 0.
    intptr_t LINE{0};
    // Bytes between the start of the word and the caret. It keeps the true length even when WORD
    // is left empty for being over 127 bytes.
    intptr_t TYPED{0};
    std::string WORD;
    // The text before the word with its closing operator, such as "a.b->"; a bare "." stands for
    // the enclosing With target.
    std::string CHAIN;
    bool MEMBER{false};
    // Set when the chain follows Sub, Function, Property or Operator, where the name before the
    // dot is a type and not a variable.
    bool HEADER{false};
    bool EXPECT{false};
};

// False where no list of words opens: after a plain word shorter than three letters unless asked
// for. The caller has seen that the caret is not in an include string.
bool completion_site(GtkWidget* w, bool explicit_flag, TCOMPLETIONSITE& site) {
    sptr_t pos = sci_call(w, SCI_GETCURRENTPOS);
    site.LINE = sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos) + 1;
    sptr_t ws = sci_call(w, SCI_WORDSTARTPOSITION, (uptr_t)pos, 1);
    intptr_t n = pos - ws;
    site.WORD = n >= 1 && n <= 127 ? sci_range(w, ws, pos) : "";
    site.TYPED = n;
    site.CHAIN = FNEXTRACTMEMBERCHAINBEFOREPOS(w, ws);
    site.MEMBER = ends_with(site.CHAIN, ".") || ends_with(site.CHAIN, "->");
    // A dot just before the word makes it a member even when the extraction gave nothing back, as
    // it does for a chain over 511 bytes.
    if (!site.MEMBER && ws > 0 && sci_range(w, ws - 1, ws) == ".") {
        site.CHAIN = ".";
        site.MEMBER = true;
    }
    site.HEADER = site.MEMBER && FNISMETHODHEADERBEFORECHAIN(w, ws, site.CHAIN);
    site.EXPECT = !site.MEMBER && FNISEXPECTINGTYPEBEFOREPOS(w, ws);
    return site.MEMBER || site.EXPECT || explicit_flag || n >= 3;
}

// The collector, a large record, is asked for only once an entry may be added: most typed words
// start no name.
void collect_completions(const TCOMPLETIONSITE& site, const std::function<TAUTOCCOLLECTOR&()>& collector) {
    intptr_t slot = FNISACTIVESLOT();
    // Held until the function returns, because the scope, the type and the entries are all read
    // from the shared tables.
    THISLOCK lock;
    bool scope_found = false;
    std::string scope;
    auto scope_of = [&]() -> const std::string& {
        // The scope is worked out on first use and then remembered, as a list may ask for it once
        // per symbol.
        if (!scope_found) scope = FNFBPARSERFINDENCLOSINGSCOPE(&G_TACTIVEFILETABLE, G_SACTIVEFILEPATH, site.LINE);
        scope_found = true;
        return scope;
    };
    if (site.MEMBER) {
        std::string type;
        // In "Sub Foo." the name before the dot is already a type, so it is expanded directly.
        // Resolving it as an expression would look for a variable called Foo.
        if (site.HEADER && ends_with(site.CHAIN, ".")) {
            std::string implemented = FNTRIMWHITE(site.CHAIN.substr(0, site.CHAIN.size() - 1));
            if (!implemented.empty()) type = FNISEXPANDTYPEALIASALLTABLES(lock.HELD(), slot, implemented);
        }
        if (type.empty()) type = FNISRESOLVEEXPRTYPEALLTABLES(lock.HELD(), slot, site.CHAIN, scope_of(), site.LINE);
        if (!type.empty()) SUBISCOLLECTMEMBERENTRIES(lock.HELD(), slot, type, site.HEADER, collector());
        return;
    }
    std::string prefix = FNASCIILOWER(site.WORD);
    if (word_entries_may_exist(lock.HELD(), slot, prefix, site.EXPECT))
        collect_word_entries(lock.HELD(), slot, prefix, site.EXPECT, scope_of, collector());
}

// False when a typed letter would neither show nor close a list: none is open, and the word before
// the caret is too short or starts no name. Asked before the letter's style is known, which
// costs a styling of its line.
bool letter_may_touch_list(GtkWidget* w) {
    // An open list has to follow each letter, if only to be narrowed or closed.
    if (sci_call(w, SCI_AUTOCACTIVE)) return true;
    TCOMPLETIONSITE site;
    if (!completion_site(w, false, site)) return false;
    // Whether a member exists is known only after resolving its type, so this case always goes
    // ahead.
    if (site.MEMBER) return true;
    THISLOCK lock;
    return word_entries_may_exist(lock.HELD(), FNISACTIVESLOT(), FNASCIILOWER(site.WORD), site.EXPECT);
}
}  // namespace

// Fills the caller's collector without showing anything and without sorting. The result tells
// whether a list of words applies at the caret; it can be true with no entries. Include strings
// give false, as they have a list of their own.
bool FNISBUILDCOMPLETIONLIST(GtkWidget* w, bool explicit_flag, TAUTOCCOLLECTOR& c, intptr_t& typed) {
    SUBAUTOCCOLLECTORRESET(c);
    TCOMPLETIONSITE site;
    std::string include_text;
    bool opens = is_sci(w) && !FNISEXTRACTINCLUDESTRINGPREFIX(w, sci_call(w, SCI_GETCURRENTPOS), include_text) &&
                 completion_site(w, explicit_flag, site);
    typed = site.TYPED;
    if (opens) collect_completions(site, [&]() -> TAUTOCCOLLECTOR& { return c; });
    return opens;
}

void SUBSHOWAUTOCOMPLETEFORWIDGET(GtkWidget* w, bool explicit_flag) {
    if (!is_sci(w)) return;
    ensure_autoc_images(w);
    std::string include_text;
    if (FNISEXTRACTINCLUDESTRINGPREFIX(w, sci_call(w, SCI_GETCURRENTPOS), include_text)) {
        SUBSHOWINCLUDEAUTOCOMPLETE(w, include_text);
        return;
    }
    TCOMPLETIONSITE site;
    if (!completion_site(w, explicit_flag, site)) return;
    // Stays null when no entry could be added, which is treated below like an empty list.
    std::unique_ptr<TAUTOCCOLLECTOR> c;
    collect_completions(site, [&]() -> TAUTOCCOLLECTOR& {
        c = new_collector();
        SUBAUTOCCOLLECTORRESET(*c);
        return *c;
    });
    // A list that is still open from an earlier letter would now be out of date, so it is closed
    // and not just left alone.
    if (!c || c->COUNT == 0 || only_entry_is_typed_word(w, *c, site.TYPED)) {
        cancel_autoc(w);
        return;
    }
    show_autoc(w, FNISJOINAUTOCENTRIES(*c, true), site.TYPED, true);
}

void SUBSHOWINCLUDEAUTOCOMPLETE(GtkWidget* w, const std::string& typed) {
    if (!is_sci(w)) return;
    auto c = new_collector();
    intptr_t typed_len = 0;
    SUBISCOLLECTINCLUDEENTRIES(w, typed, *c, typed_len);
    if (c->COUNT == 0) {
        cancel_autoc(w);
        return;
    }
    // Unsorted on purpose of order: entries keep the sequence in which SUBISCOLLECTINCLUDEENTRIES
    // found them.
    show_autoc(w, FNISJOINAUTOCENTRIES(*c, false), typed_len, false);
}

// Decides what a typed character sets off: an include list, a call tip or a word list, in that
// order. The cheap questions come first, and the line is styled only when one of them says that
// something would change.
void SUBINTELLISENSEONCHARADDED(GtkWidget* w, int ch) {
    if (!is_sci(w)) return;
    TEDITORTAB* tab = tab_of(w);
    if (tab && tab->SYNTAXMODE != 0) return;
    sptr_t pos = sci_call(w, SCI_GETCURRENTPOS);
    bool on = G_TIDE.ENABLEAUTOCOMPLETE;
    bool word_char = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    std::string include_text;
    // Include paths must be handled before the style test below, which turns away every caret
    // inside a string.
    if (on && (word_char || ch == '"' || ch == '/' || ch == '\\' || ch == '.' || ch == '-') &&
        FNISEXTRACTINCLUDESTRINGPREFIX(w, pos, include_text)) {
        SUBSHOWINCLUDEAUTOCOMPLETE(w, include_text);
        return;
    }
    // Asked even when completion is switched off, so call tips do not depend on that setting. A
    // wanted tip also keeps a list from opening.
    bool tip = FNISCALLTIPWANTSCHAR(w, ch);
    bool asked = false, word = false;
    if (on && !tip) {
        // The caret is already past the typed character, so for ">" the byte before it lies at pos
        // - 2. A blank opens a list only where a type is expected, as after "As".
        asked = ch == '.' || (ch == '>' && pos >= 2 && sci_range(w, pos - 2, pos - 1) == "-") ||
                (ch == ' ' && FNISEXPECTINGTYPEBEFOREPOS(w, pos));
        // A digit does not open a list, since it may belong to a number.
        word = !asked && ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_');
    }
    // Only a key that would change a tip or a list needs to know whether it fell in a comment or
    // a string: finding out styles the typed line here.
    if (!tip && !asked && !(word && letter_may_touch_list(w))) return;
    // The character just typed is not styled yet: style its line before asking.
    if (pos > 0) SUBEDITORENSURESTYLEDTO(w, pos);
    if (pos > 0 && comment_or_string_style((int)sci_call(w, SCI_GETSTYLEAT, (uptr_t)(pos - 1)))) return;
    if (tip) return SUBUPDATECALLTIPATCURSOR(w);
    // After an operator or "As " the list opens with no letters typed. A plain letter passes false
    // and so needs a word of three.
    SUBSHOWAUTOCOMPLETEFORWIDGET(w, asked);
}

void SUBINTELLISENSETRIGGERAUTOCOMPLETE() {
    GtkWidget* w = is_sci(G_TIDE.LASTFOCUSEDEDITOR) ? G_TIDE.LASTFOCUSEDEDITOR : active_tab_editor();
    if (!w) return;
    TEDITORTAB* tab = tab_of(w);
    if (tab && tab->SYNTAXMODE != 0) return;
    // The command counts as an explicit request, so the minimum of three letters does not apply.
    SUBSHOWAUTOCOMPLETEFORWIDGET(w, true);
}

namespace {
// The reference taken for the idle call keeps the object alive, but its tab may have been closed
// meanwhile. A widget without a parent gets no more messages.
bool editor_still_usable(GtkWidget* w) { return gtk_widget_get_parent(w) && IS_SCINTILLA(w); }
}  // namespace

// Runs after a directory was chosen and lists what lies inside it, reading the typed path afresh.
// It owns the reference taken in SUBINTELLISENSEONAUTOCSELECTION and drops it whether or not a
// list is shown. FALSE makes the call run once.
gboolean FNIDLEREOPENINCLUDEAUTOC(gpointer data) {
    GtkWidget* w = (GtkWidget*)data;
    std::string text;
    if (editor_still_usable(w) && FNISEXTRACTINCLUDESTRINGPREFIX(w, sci_call(w, SCI_GETCURRENTPOS), text))
        SUBSHOWINCLUDEAUTOCOMPLETE(w, text);
    g_object_unref(w);
    return FALSE;
}

gboolean FNIDLECLOSEINCLUDEQUOTE(gpointer data) {
    GtkWidget* w = (GtkWidget*)data;
    std::string text;
    if (editor_still_usable(w)) {
        sptr_t pos = sci_call(w, SCI_GETCURRENTPOS);
        if (FNISEXTRACTINCLUDESTRINGPREFIX(w, pos, text)) {
            sptr_t end = sci_call(w, SCI_GETLINEENDPOSITION, (uptr_t)sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos));
            // A quote already standing at the caret is kept, so the line does not end up with two.
            if (pos >= end || sci_call(w, SCI_GETCHARAT, (uptr_t)pos) != '"') {
                sci_call(w, SCI_INSERTTEXT, (uptr_t)pos, (sptr_t) "\"");
                // Inserting at the caret leaves the caret before the new text, so it is moved past
                // the quote.
                sci_call(w, SCI_GOTOPOS, (uptr_t)(pos + 1));
            }
        }
    }
    g_object_unref(w);
    return FALSE;
}

void SUBINTELLISENSEONAUTOCSELECTION(GtkWidget* w, const std::string& text) {
    if (!is_sci(w) || text.empty()) return;
    std::string prefix;
    if (!FNISEXTRACTINCLUDESTRINGPREFIX(w, sci_call(w, SCI_GETCURRENTPOS), prefix)) return;
    // The widget could be destroyed before the idle call runs; this reference is released by the
    // callback, so each one scheduled must release exactly once.
    g_object_ref(w);
    g_idle_add(ends_with(text, "/") ? FNIDLEREOPENINCLUDEAUTOC : FNIDLECLOSEINCLUDEQUOTE, w);
}

namespace {
// Clears the remembered editor of every place when that widget goes away.
void forget_nav_editor(gpointer, GObject* gone) {
    // The pointer is only compared, as the object is already going away. The place keeps its path,
    // so SUBINTELLISENSENAVIGATEBACK can still reopen the file.
    for (auto& place : G_ANAVBACKSTACK)
        if ((GObject*)place.EDITOR == gone) place.EDITOR = nullptr;
}

void watch_nav_editor(GtkWidget* w) {
    // The mark keeps a second weak reference from being added each time the same editor is stored.
    if (g_object_get_data(G_OBJECT(w), "nav_watched")) return;
    g_object_weak_ref(G_OBJECT(w), forget_nav_editor, nullptr);
    g_object_set_data(G_OBJECT(w), "nav_watched", GINT_TO_POINTER(1));
}

// The editor commands 233 to 237 act on, or null.
GtkWidget* command_editor() {
    if (is_sci(G_TIDE.LASTFOCUSEDEDITOR)) return G_TIDE.LASTFOCUSEDEDITOR;
    return active_tab_editor();
}

bool notebook_holds(GtkWidget* nb, GtkWidget* page) {
    // gtk_notebook_page_num gives -1 for a widget that is not one of the pages. A null notebook or
    // page counts as not held.
    return nb && page && gtk_notebook_page_num(GTK_NOTEBOOK(nb), page) >= 0;
}

// Shows the place in the active tab once it is the file just opened (never in another document).
void scroll_opened_file(const std::string& path, intptr_t line, intptr_t column) {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (tab && is_sci(tab->SCIWIDGET) && FNISPATHKEY(tab->FILEPATH) == FNISPATHKEY(path))
        SUBEDITORSCROLLTOLINECOL(tab->SCIWIDGET, line, column, true);
}
}  // namespace

void SUBISPUSHNAVLOCATION(GtkWidget* w) {
    if (!is_sci(w)) return;
    TEDITORTAB* tab = tab_of(w);
    if (!tab) return;
    GtkWidget* editor = w;
    // The position comes from the view the user is in, but the tab's own editor is stored, since
    // going back looks for a notebook page.
    if (w == G_TIDE.CLONESCI && is_sci(tab->SCIWIDGET)) editor = tab->SCIWIDGET;
    sptr_t pos = sci_call(w, SCI_GETCURRENTPOS);
    sptr_t l = sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos);
    int64_t line = l + 1, column = pos - sci_call(w, SCI_POSITIONFROMLINE, (uptr_t)l);
    const std::string& path = tab->FILEPATH;
    if (G_INAVBACKCOUNT > 0) {
        TNAVLOCATION& top = G_ANAVBACKSTACK[(size_t)G_INAVBACKCOUNT - 1];
        // Leaving the same line twice keeps one entry and just updates its column. Either the same
        // editor or the same file path counts as the same place.
        bool same = top.EDITOR == editor ||
                    (!top.FILEPATH.empty() && !path.empty() && FNISPATHKEY(top.FILEPATH) == FNISPATHKEY(path));
        if (same && top.LINE == line) {
            top.COLUMN = column;
            return;
        }
    }
    if (G_INAVBACKCOUNT >= NAV_STACK_CAPACITY) {
        // When the stack is full the oldest place falls off the bottom and the others move down by
        // one, which frees the last slot for the new one.
        std::move(G_ANAVBACKSTACK.begin() + 1, G_ANAVBACKSTACK.end(), G_ANAVBACKSTACK.begin());
        G_INAVBACKCOUNT = NAV_STACK_CAPACITY - 1;
    }
    // The weak reference must exist before the raw pointer is stored, or the stack could keep a
    // pointer to a destroyed widget.
    watch_nav_editor(editor);
    G_ANAVBACKSTACK[(size_t)G_INAVBACKCOUNT++] = TNAVLOCATION{editor, path, line, column};
}

// Takes the word around the caret, finds it as a member if an operator stands before it and as a
// plain name otherwise, then scrolls or opens the file that holds it. The starting place is
// remembered so that SUBINTELLISENSENAVIGATEBACK can return.
void SUBINTELLISENSEGOTODEFINITION() {
    if (G_TIDE.DIFFVIEWACTIVE) return;
    GtkWidget* w = command_editor();
    if (!w) return;
    TEDITORTAB* tab = tab_of(w);
    if (tab && tab->SYNTAXMODE != 0) return;
    sptr_t pos = sci_call(w, SCI_GETCURRENTPOS);
    sptr_t ws = sci_call(w, SCI_WORDSTARTPOSITION, (uptr_t)pos, 1);
    sptr_t we = sci_call(w, SCI_WORDENDPOSITION, (uptr_t)pos, 1);
    if (we - ws < 1 || we - ws > 128) return;
    std::string word = FNTRIMWHITE(sci_range(w, ws, we));
    if (word.empty()) return;
    intptr_t line = sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos) + 1;
    intptr_t slot = FNISACTIVESLOT();
    std::string chain = FNEXTRACTMEMBERCHAINBEFOREPOS(w, ws);
    if (!ends_with(chain, ".") && !ends_with(chain, "->") && ws > 0 && sci_range(w, ws - 1, ws) == ".") chain = ".";
    TFBSYMBOL found;
    bool ok;
    std::string active_key;
    {
        // The lock covers the lookup and the reading of the active path. It is released before any
        // file is opened or any editor moved.
        THISLOCK lock;
        std::string scope = FNFBPARSERFINDENCLOSINGSCOPE(&G_TACTIVEFILETABLE, G_SACTIVEFILEPATH, line);
        if (ends_with(chain, ".") || ends_with(chain, "->"))
            ok = FNISFINDMEMBERALLTABLES(lock.HELD(), slot, chain, word, scope, line, found);
        else
            ok = FNISFINDDEFINITIONALLTABLES(lock.HELD(), slot, word, scope, found, line);
        active_key = FNISPATHKEY(FNTRIMWHITE(G_SACTIVEFILEPATH));
    }
    if (!ok || found.STARTLINE <= 0) return;
    // Must come before the jump, while the caret still stands at the place to return to.
    SUBISPUSHNAVLOCATION(w);
    // A symbol without a path is taken to be in the document at hand, which is scrolled below.
    if (!found.FILEPATH.empty() && FNISPATHKEY(FNTRIMWHITE(found.FILEPATH)) != active_key) {
        std::string path = FNTONATIVEPATH(found.FILEPATH);
        if (!FNFSFILEEXISTS(path)) return;
        SUBOPENFILEBYPATH(path);
        scroll_opened_file(path, found.STARTLINE, 0);
        return;
    }
    SUBEDITORSCROLLTOLINECOL(w, found.STARTLINE, 0, true);
}

// Takes places off the stack until one can be shown. A place whose tab is closed and whose file no
// longer exists is dropped, and the next older one is tried in the same call.
void SUBINTELLISENSENAVIGATEBACK() {
    while (G_INAVBACKCOUNT > 0) {
        TNAVLOCATION place = G_ANAVBACKSTACK[(size_t)--G_INAVBACKCOUNT];
        GtkWidget* e = place.EDITOR;
        // The stored editor is used only while it is still a page of one of the two notebooks;
        // otherwise the place is reached through its path.
        GtkWidget* nb = notebook_holds(G_TIDE.NOTEBOOK, e) ? G_TIDE.NOTEBOOK
                        : notebook_holds(G_TIDE.NOTEBOOK2, e) ? G_TIDE.NOTEBOOK2
                                                              : nullptr;
        if (nb) {
            gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), gtk_notebook_page_num(GTK_NOTEBOOK(nb), e));
            SUBEDITORSCROLLTOLINECOL(e, place.LINE, place.COLUMN, true);
            return;
        }
        std::string path = FNTONATIVEPATH(place.FILEPATH);
        if (!path.empty() && FNFSFILEEXISTS(path)) {
            SUBOPENFILEBYPATH(path);
            scroll_opened_file(path, place.LINE, place.COLUMN);
            return;
        }
    }
}

// Opens the file named by the include line at pos, wherever on the line pos lies. False tells the
// caller that nothing was opened: no complete quoted path, or no file found for it.
bool FNINTELLISENSETRYOPENINCLUDEATPOS(GtkWidget* w, intptr_t pos) {
    if (!is_sci(w) || pos < 0) return false;
    sptr_t l = sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos);
    sptr_t a = sci_call(w, SCI_POSITIONFROMLINE, (uptr_t)l), b = sci_call(w, SCI_GETLINEENDPOSITION, (uptr_t)l);
    if (b - a < 1 || b - a > 1023) return false;
    std::string text = sci_range(w, a, b);
    size_t open = include_head(text);
    if (open == std::string::npos) return false;
    size_t close = text.find('"', open);
    if (close == std::string::npos) return false;
    std::string name = FNTRIMWHITE(text.substr(open, close - open));
    if (name.empty()) return false;

    TEDITORTAB* tab = tab_of(w);
    TISSETTINGS settings = FNISCOPYSETTINGS();
    std::string inc1, inc2;
    SUBISSLOTCOMPILERDIRS(FNISACTIVESLOT(), settings, inc1, inc2);
    TSEARCHCONTEXT ctx;
    // The including file's own directory, the project and the settings feed the search path. A
    // document that has not been saved has no directory to offer and passes "".
    SUBISMAKESEARCHCONTEXT(ctx, tab && !tab->FILEPATH.empty() ? FNEXTRACTDIR(tab->FILEPATH) : "", settings.PROJDIR, settings,
                 inc1, inc2);
    std::string path = FNFBRESOLVEINCLUDEPATH(name, ctx.paths);
    if (path.empty() || !FNFSFILEEXISTS(path)) return false;
    // Pushed only once the file is known to exist, so a failed attempt leaves no entry behind.
    SUBISPUSHNAVLOCATION(w);
    SUBOPENFILEBYPATH(path);
    return true;
}
