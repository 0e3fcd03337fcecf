// Symbol tables: adding, linking, merging, adopting and sorting their records.
#include "codeintel/fb_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "codeintel/fb_index_pool.h"
#include "codeintel/fb_parser_private.h"

using namespace fbparser;

namespace {

constexpr intptr_t FIRST_SYMBOL_CAPACITY = 256;
constexpr intptr_t FIRST_LIST_CAPACITY = 32;
constexpr intptr_t FIRST_BUCKET_COUNT = 256;

void SortNames(TFBSYMBOLTABLE* t, std::vector<TFBSORTKEY>* given);

// Links symbol i whose name folds to name_fold.
void LinkSymbolFolded(TFBSYMBOLTABLE* t, intptr_t i, uint32_t name_fold) {
    intptr_t mask = t->BUCKETCOUNT - 1;
    const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
    if (t->NAMECHAIN.size() == (size_t)i) {  // the next one, within the reserved room: nothing moves
        t->NAMECHAIN.push_back(-1);
        t->OWNERCHAIN.push_back(-1);
    } else if (t->NAMECHAIN.size() < (size_t)i) {
        t->NAMECHAIN.resize((size_t)i + 1, -1);
        t->OWNERCHAIN.resize((size_t)i + 1, -1);
    }
    intptr_t nb = (intptr_t)(name_fold & (uint32_t)mask);
    t->NAMECHAIN[(size_t)i] = t->NAMEBUCKETS[(size_t)nb];
    t->NAMEBUCKETS[(size_t)nb] = (int32_t)i;
    if (s.OWNER.empty()) {
        t->OWNERCHAIN[(size_t)i] = -1;
        return;
    }
    intptr_t ob = (intptr_t)(s.OWNER.FOLDHASH() & (uint32_t)mask);
    t->OWNERCHAIN[(size_t)i] = t->OWNERBUCKETS[(size_t)ob];
    t->OWNERBUCKETS[(size_t)ob] = (int32_t)i;
}

void LinkSymbol(TFBSYMBOLTABLE* t, intptr_t i) { LinkSymbolFolded(t, i, t->SYMBOLS[(size_t)i].NAME.FOLDHASH()); }

// Chains the symbols from `from` on into the buckets as linking them one by one in order does
// (those before are linked). Many are linked on the index pool: their bucket indexes are read in
// parallel, then each range of buckets is chained by one task walking the symbols in order,
// which gives the same chains.
// Name and owner folds, one per symbol from `from` on, may be given: the entries are not read.
constexpr intptr_t PARALLEL_LINK_FROM = 1 << 15;
void LinkFrom(TFBSYMBOLTABLE* t, intptr_t from, const uint32_t* name_folds = nullptr,
              const uint32_t* owner_folds = nullptr) {
    intptr_t n = t->SYMBOLCOUNT, count = n - from;
    if (count >= PARALLEL_LINK_FROM && FNISPOOLTHREADS() > 0) {
        try {
            constexpr uint32_t NONE = UINT32_MAX;
            const uint32_t mask = (uint32_t)(t->BUCKETCOUNT - 1);
            std::vector<uint32_t> names, owners;
            SUBISRESERVELARGE(names, (size_t)count, (size_t)count);
            SUBISRESERVELARGE(owners, (size_t)count, (size_t)count);
            names.resize((size_t)count);
            owners.resize((size_t)count);
            if (t->NAMECHAIN.size() < (size_t)n) {
                t->NAMECHAIN.resize((size_t)n, -1);
                t->OWNERCHAIN.resize((size_t)n, -1);
            }
            // Nothing is changed before this point: a failed allocation leaves the table as it was.
            SUBISPOOLFOR(count, 16384, [&](int64_t first, int64_t last) {
                for (int64_t k = first; k < last; ++k) {
                    const TFBSYMBOL& r = t->SYMBOLS[(size_t)(from + k)];
                    names[(size_t)k] = (name_folds ? name_folds[k] : r.NAME.FOLDHASH()) & mask;
                    owners[(size_t)k] =
                        r.OWNER.empty() ? NONE : (owner_folds ? owner_folds[k] : r.OWNER.FOLDHASH()) & mask;
                    if (r.OWNER.empty()) t->OWNERCHAIN[(size_t)(from + k)] = -1;
                }
            });
            SUBISPOOLFOR(t->BUCKETCOUNT, t->BUCKETCOUNT / 8, [&](int64_t first, int64_t last) {
                for (intptr_t k = 0; k < count; ++k) {
                    intptr_t i = from + k;
                    uint32_t b = names[(size_t)k];
                    if (b >= first && b < last) {
                        t->NAMECHAIN[(size_t)i] = t->NAMEBUCKETS[b];
                        t->NAMEBUCKETS[b] = (int32_t)i;
                    }
                    b = owners[(size_t)k];
                    if (b != NONE && b >= first && b < last) {
                        t->OWNERCHAIN[(size_t)i] = t->OWNERBUCKETS[b];
                        t->OWNERBUCKETS[b] = (int32_t)i;
                    }
                }
            });
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    for (intptr_t i = from; i < n; ++i) LinkSymbol(t, i);
}

void RelinkAll(TFBSYMBOLTABLE* t) { LinkFrom(t, 0); }

// Large tables reserve records well ahead of their logical capacity: a move to a fresh block
// touches every page anew, which costs more than filling them did. Pages reserved and not yet
// used are never touched, so they take no memory; a header index of half a million symbols then
// moves its records once instead of three times. The address space taken ahead stays under 1 GiB.
constexpr intptr_t AHEAD_FROM = 1 << 16;
constexpr size_t AHEAD_BYTES = (size_t)1 << 30;
void ReserveRecords(std::vector<TFBSYMBOL>& records, intptr_t cap) {
    if ((intptr_t)records.capacity() >= cap) return;
    size_t ahead = std::max((size_t)cap, std::min((size_t)cap * 16, AHEAD_BYTES / sizeof(TFBSYMBOL)));
    if (cap >= AHEAD_FROM && ahead > (size_t)cap) {
        try {
            records.reserve(ahead);
            SUBISADVISELARGEPAGES(records.data(), ahead * sizeof(TFBSYMBOL));
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    records.reserve((size_t)cap);
}

template <class T>
bool GrowList(std::vector<T>& list, intptr_t& count, intptr_t& capacity, const T& item) {
    try {
        if (count == capacity) {
            intptr_t cap = capacity > 0 ? capacity * 2 : FIRST_LIST_CAPACITY;
            list.reserve((size_t)cap);
            capacity = cap;
        }
        list.push_back(item);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++count;
    return true;
}

uint32_t NameFold(const TFBSYMBOLTABLE* t, intptr_t i, const TFBPARSEPENDING* pending) {
    if (pending && i >= pending->FIRST) return pending->NAMEFOLDS[(size_t)(i - pending->FIRST)];
    return t->SYMBOLS[(size_t)i].NAME.FOLDHASH();
}

}  // namespace

bool fbparser::AddRecord(TFBSYMBOLTABLE* t, TFBSYMBOL&& symbol, const TFBPARSEPENDING* pending) {
    try {
        if (t->SYMBOLCOUNT == t->SYMBOLCAPACITY) {
            intptr_t cap = t->SYMBOLCAPACITY > 0 ? t->SYMBOLCAPACITY * 2 : FIRST_SYMBOL_CAPACITY;
            ReserveRecords(t->SYMBOLS, cap);
            t->SYMBOLCAPACITY = cap;
        }
        if (t->CHAINCAPACITY < t->SYMBOLCAPACITY) {
            t->NAMECHAIN.reserve((size_t)t->SYMBOLCAPACITY);
            t->OWNERCHAIN.reserve((size_t)t->SYMBOLCAPACITY);
            t->CHAINCAPACITY = t->SYMBOLCAPACITY;
        }
        bool rebuild = t->BUCKETCOUNT == 0 || (t->SYMBOLCOUNT + 1) * 4 > t->BUCKETCOUNT * 3;
        if (rebuild) {
            intptr_t buckets = t->BUCKETCOUNT == 0 ? FIRST_BUCKET_COUNT : t->BUCKETCOUNT * 2;
            std::vector<int32_t> names((size_t)buckets, -1), owners((size_t)buckets, -1);
            t->SYMBOLS.push_back(std::move(symbol));
            t->NAMEBUCKETS.swap(names);
            t->OWNERBUCKETS.swap(owners);
            t->BUCKETCOUNT = buckets;
            t->SYMBOLCOUNT++;
            if (!pending) RelinkAll(t);
            else
                for (intptr_t i = 0; i < t->SYMBOLCOUNT; ++i) LinkSymbolFolded(t, i, NameFold(t, i, pending));
            return true;
        }
        t->SYMBOLS.push_back(std::move(symbol));
    } catch (const std::bad_alloc&) {
        return false;
    }
    t->SYMBOLCOUNT++;
    LinkSymbolFolded(t, t->SYMBOLCOUNT - 1, NameFold(t, t->SYMBOLCOUNT - 1, pending));
    return true;
}


// ---------------------------------------------------------------------------------------------
// Symbol tables

uint32_t FNFBHASHLOWERSTR(const std::string& text) { return FNFBHASHLOWERVIEW(text); }

uint32_t FNFBHASHLOWERVIEW(std::string_view text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= Fold(c);
        h *= 16777619u;
    }
    return h;
}

uint32_t FNISHASHPATHLOWER(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c == '\\' ? (unsigned char)'/' : Fold(c);
        h *= 16777619u;
    }
    return h;
}

void SUBFBSYMBOLTABLEINIT(TFBSYMBOLTABLE* table) {
    if (table) *table = TFBSYMBOLTABLE();
}

void SUBFBSYMBOLTABLEFREE(TFBSYMBOLTABLE* table) {
    if (table) *table = TFBSYMBOLTABLE();
}

void SUBFBSYMBOLTABLEADD(TFBSYMBOLTABLE* t, const TFBSYMBOL& symbol) {
    if (!t) return;
    try {
        SUBFBSYMBOLTABLEADD(t, TFBSYMBOL(symbol));
    } catch (const std::bad_alloc&) {
    }
}

// Grows capacity, chains and buckets at once to what adding `extra` symbols one by one would
// end with (same growth rules, so the same layout), relinking once instead of at every doubling.
void SUBFBSYMBOLTABLERESERVE(TFBSYMBOLTABLE* t, intptr_t extra) {
    if (!t || extra <= 0) return;
    intptr_t need = t->SYMBOLCOUNT + extra;
    intptr_t cap = t->SYMBOLCAPACITY > 0 ? t->SYMBOLCAPACITY : FIRST_SYMBOL_CAPACITY;
    while (cap < need) cap *= 2;
    intptr_t buckets = t->BUCKETCOUNT > 0 ? t->BUCKETCOUNT : FIRST_BUCKET_COUNT;
    while (need * 4 > buckets * 3) buckets *= 2;
    try {
        ReserveRecords(t->SYMBOLS, cap);
        if (t->CHAINCAPACITY < cap) {
            SUBISRESERVELARGE(t->NAMECHAIN, (size_t)cap, (size_t)need);
            SUBISRESERVELARGE(t->OWNERCHAIN, (size_t)cap, (size_t)need);
            t->CHAINCAPACITY = cap;
        }
        if (buckets != t->BUCKETCOUNT) {
            std::vector<int32_t> names, owners;
            SUBISRESERVELARGE(names, (size_t)buckets, (size_t)buckets);
            SUBISRESERVELARGE(owners, (size_t)buckets, (size_t)buckets);
            names.assign((size_t)buckets, -1);
            owners.assign((size_t)buckets, -1);
            t->NAMEBUCKETS.swap(names);
            t->OWNERBUCKETS.swap(owners);
            t->BUCKETCOUNT = buckets;
            RelinkAll(t);
        }
    } catch (const std::bad_alloc&) {
        return;  // the adds grow step by step instead
    }
    t->SYMBOLCAPACITY = cap;
}

void SUBFBSYMBOLTABLEADD(TFBSYMBOLTABLE* t, TFBSYMBOL&& symbol) {
    if (t) AddRecord(t, std::move(symbol), nullptr);
}

void SUBFBSYMBOLTABLEADOPT(TFBSYMBOLTABLE* t, std::vector<TFBSYMBOL>&& records) {
    TFBADOPTHINTS none;
    SUBFBSYMBOLTABLEADOPT(t, std::move(records), none);
}

void SUBFBSYMBOLTABLEADOPT(TFBSYMBOLTABLE* t, std::vector<TFBSYMBOL>&& records, TFBADOPTHINTS& hints) {
    if (!t) return;
    *t = TFBSYMBOLTABLE();
    intptr_t n = (intptr_t)records.size();
    if (n == 0) return;
    intptr_t cap = FIRST_SYMBOL_CAPACITY, buckets = FIRST_BUCKET_COUNT;
    while (cap < n) cap *= 2;
    while (n * 4 > buckets * 3) buckets *= 2;
    try {
        // Arrays of megabytes filled at once: large pages where the system has them.
        SUBISRESERVELARGE(t->NAMECHAIN, (size_t)cap, (size_t)n);
        SUBISRESERVELARGE(t->OWNERCHAIN, (size_t)cap, (size_t)n);
        SUBISRESERVELARGE(t->NAMEBUCKETS, (size_t)buckets, (size_t)buckets);
        SUBISRESERVELARGE(t->OWNERBUCKETS, (size_t)buckets, (size_t)buckets);
        t->NAMEBUCKETS.assign((size_t)buckets, -1);
        t->OWNERBUCKETS.assign((size_t)buckets, -1);
    } catch (const std::bad_alloc&) {
        *t = TFBSYMBOLTABLE();
        for (auto& r : records) SUBFBSYMBOLTABLEADD(t, std::move(r));  // step by step, as far as memory goes
        return;
    }
    t->SYMBOLS = std::move(records);
    t->SYMBOLCOUNT = n;
    t->SYMBOLCAPACITY = cap;
    t->CHAINCAPACITY = cap;
    t->BUCKETCOUNT = buckets;
    bool folds = hints.NAMEFOLDS.size() == (size_t)n && hints.OWNERFOLDS.size() == (size_t)n;
    // The names are sorted while the chains are linked: both only read the records, and each
    // writes fields of its own.
    TISTASKGROUP sorting;
    SUBISPOOLRUN(sorting, [t, &hints] { SortNames(t, &hints.SORTKEYS); });
    LinkFrom(t, 0, folds ? hints.NAMEFOLDS.data() : nullptr, folds ? hints.OWNERFOLDS.data() : nullptr);
    SUBISPOOLWAIT(sorting);
    hints = TFBADOPTHINTS();
}

void SUBFBSYMBOLTABLEADDINCLUDE(TFBSYMBOLTABLE* t, const std::string& name) {
    if (!t || name.empty()) return;
    for (const std::string& have : t->INCLUDES)
        if (EqNoCase(have, name)) return;
    GrowList(t->INCLUDES, t->INCLUDECOUNT, t->INCLUDECAPACITY, name);
}

void SUBSYMBOLTABLEADDWITHRANGE(TFBSYMBOLTABLE* t, const TFBWITHRANGE& range) {
    if (t) GrowList(t->WITHRANGES, t->WITHCOUNT, t->WITHCAPACITY, range);
}

void SUBFBSYMBOLTABLEMERGE(TFBSYMBOLTABLE* dest, const TFBSYMBOLTABLE* src) {
    if (!dest || !src || dest == src) return;
    SUBFBSYMBOLTABLERESERVE(dest, src->SYMBOLCOUNT);
    for (intptr_t i = 0; i < src->SYMBOLCOUNT; ++i) SUBFBSYMBOLTABLEADD(dest, src->SYMBOLS[(size_t)i]);
    for (intptr_t i = 0; i < src->INCLUDECOUNT; ++i) SUBFBSYMBOLTABLEADDINCLUDE(dest, src->INCLUDES[(size_t)i]);
    for (intptr_t i = 0; i < src->WITHCOUNT; ++i) SUBSYMBOLTABLEADDWITHRANGE(dest, src->WITHRANGES[(size_t)i]);
}

void SUBFBSYMBOLTABLEMERGE(TFBSYMBOLTABLE* dest, TFBSYMBOLTABLE&& src) {
    if (!dest || dest == &src) return;
    if (dest->SYMBOLCOUNT == 0 && dest->INCLUDECOUNT == 0 && dest->WITHCOUNT == 0) {
        *dest = std::move(src);  // merging into nothing: the table as it is, built by the same rules
        dest->SORTEDINDEX.clear();
        dest->SORTEDCOUNT = 0;
    } else {
        SUBFBSYMBOLTABLERESERVE(dest, src.SYMBOLCOUNT);
        for (intptr_t i = 0; i < src.SYMBOLCOUNT; ++i) SUBFBSYMBOLTABLEADD(dest, std::move(src.SYMBOLS[(size_t)i]));
        for (intptr_t i = 0; i < src.INCLUDECOUNT; ++i) SUBFBSYMBOLTABLEADDINCLUDE(dest, src.INCLUDES[(size_t)i]);
        for (intptr_t i = 0; i < src.WITHCOUNT; ++i)
            SUBSYMBOLTABLEADDWITHRANGE(dest, src.WITHRANGES[(size_t)i]);
    }
    src = TFBSYMBOLTABLE();
}

void SUBFBSYMBOLTABLEAPPENDALL(TFBSYMBOLTABLE* dest, std::vector<TFBSYMBOLTABLE>& tables) {
    if (!dest) return;
    intptr_t old = dest->SYMBOLCOUNT, total = 0;
    std::vector<intptr_t> offsets;
    offsets.reserve(tables.size());
    for (const auto& t : tables) {
        offsets.push_back(old + total);
        total += t.SYMBOLCOUNT;
    }
    bool placed = false;
    if (total > 0) {
        SUBFBSYMBOLTABLERESERVE(dest, total);
        try {
            if (dest->SYMBOLCAPACITY >= old + total) {
                dest->SYMBOLS.resize((size_t)(old + total));
                placed = true;
            }
        } catch (const std::bad_alloc&) {
        }
    }
    if (placed) {
        // Each table's records go to their place on the pool: the pages they fill are touched
        // by several threads at once.
        SUBISPOOLFOR((int64_t)tables.size(), 1, [&](int64_t first, int64_t last) {
            for (int64_t k = first; k < last; ++k)
                std::move(tables[(size_t)k].SYMBOLS.begin(),
                          tables[(size_t)k].SYMBOLS.begin() + tables[(size_t)k].SYMBOLCOUNT,
                          dest->SYMBOLS.begin() + offsets[(size_t)k]);
        });
        dest->SYMBOLCOUNT = old + total;
        dest->SORTEDINDEX.clear();
        dest->SORTEDCOUNT = 0;
        LinkFrom(dest, old);
    }
    for (auto& t : tables) {
        if (!placed)
            for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i) SUBFBSYMBOLTABLEADD(dest, std::move(t.SYMBOLS[(size_t)i]));
        for (intptr_t i = 0; i < t.INCLUDECOUNT; ++i) SUBFBSYMBOLTABLEADDINCLUDE(dest, t.INCLUDES[(size_t)i]);
        for (intptr_t i = 0; i < t.WITHCOUNT; ++i) SUBSYMBOLTABLEADDWITHRANGE(dest, t.WITHRANGES[(size_t)i]);
        t = TFBSYMBOLTABLE();
    }
}

intptr_t FNCOMPARESYMBOLNAMESLOW(const TFBSYMBOL& symbol, const std::string& text) {
    return Compare(symbol.NAME, text);
}

bool FNSYMBOLSTARTSWITHLOW(const TFBSYMBOL& symbol, const std::string& prefix) {
    if (prefix.size() > symbol.NAME.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Fold((unsigned char)symbol.NAME[i]) != (unsigned char)prefix[i]) return false;
    return true;
}

TFBSORTKEY FNFBSORTKEY(std::string_view name, int32_t index) {
    uint64_t head = 0;
    uint32_t head2 = 0;
    for (size_t k = 0; k < 8; ++k) head = (head << 8) | (k < name.size() ? Fold((unsigned char)name[k]) : 0);
    for (size_t k = 8; k < 12; ++k) head2 = (head2 << 8) | (k < name.size() ? Fold((unsigned char)name[k]) : 0);
    return TFBSORTKEY{head, head2, index};
}

namespace {
// The keys of the names, given (taken over) or worked out here: the first twelve folded bytes
// of each name decide most comparisons without touching the records (header names share long
// prefixes); the order is the one comparing whole names gives, ties included.
void SortNames(TFBSYMBOLTABLE* t, std::vector<TFBSORTKEY>* given) {
    if (!t) return;
    if (t->SYMBOLCOUNT == 0) {
        t->SORTEDINDEX.clear();
        t->SORTEDCOUNT = 0;
        return;
    }
    if (!t->SORTEDINDEX.empty() && t->SORTEDCOUNT == t->SYMBOLCOUNT) return;
    t->SORTEDINDEX.clear();
    t->SORTEDCOUNT = 0;
    using TSORTKEY = TFBSORTKEY;
    const size_t n = (size_t)t->SYMBOLCOUNT;
    std::vector<TSORTKEY> own;
    std::unique_ptr<TSORTKEY[]> spread;
    std::vector<int32_t> idx;
    // Each part of the keys is counted, then spread, by the same task: ranges of their own.
    const int64_t ranges = std::max<int64_t>(1, std::min<int64_t>((int64_t)n / 16384, 2 * (FNISPOOLTHREADS() + 1)));
    auto range_of = [&](int64_t r) { return std::pair<size_t, size_t>{n * (size_t)r / (size_t)ranges, n * (size_t)(r + 1) / (size_t)ranges}; };
    const std::vector<TFBSYMBOL>& syms = t->SYMBOLS;
    bool have = given && given->size() == n;
    try {
        if (have) {
            own.swap(*given);
        } else {
            SUBISRESERVELARGE(own, n, n);
            own.resize(n);
        }
        SUBISRESERVELARGE(idx, n, n);
    } catch (const std::bad_alloc&) {
        return;
    }
    TSORTKEY* keys = own.data();
    if (!have)
        SUBISPOOLFOR(ranges, 1, [&](int64_t first, int64_t last) {
            for (int64_t r = first; r < last; ++r)
                for (size_t i = range_of(r).first; i < range_of(r).second; ++i)
                    keys[i] = FNFBSORTKEY(syms[i].NAME, (int32_t)i);
        });
    // Equal names keep the order of their symbols: a total order, so the keys can be spread over
    // buckets between splitters and each bucket sorted by itself.
    auto less = [&](const TSORTKEY& a, const TSORTKEY& b) {
        if (a.HEAD != b.HEAD) return a.HEAD < b.HEAD;
        if (a.HEAD2 != b.HEAD2) return a.HEAD2 < b.HEAD2;
        if (syms[(size_t)a.INDEX].NAME != syms[(size_t)b.INDEX].NAME) {  // one pool entry per text
            intptr_t c = Compare(syms[(size_t)a.INDEX].NAME, syms[(size_t)b.INDEX].NAME);
            if (c != 0) return c < 0;
        }
        return a.INDEX < b.INDEX;
    };
    // Splitters from an even sample: buckets of about the same size, sorted on the pool at once,
    // with no merging after.
    constexpr size_t BUCKETS = 64, SAMPLE = 32;
    if (ranges < 2 || !(spread = std::unique_ptr<TSORTKEY[]>(new (std::nothrow) TSORTKEY[n]))) {
        std::sort(keys, keys + n, less);
    } else {
        SUBISADVISELARGEPAGES(spread.get(), n * sizeof(TSORTKEY), n * sizeof(TSORTKEY));
        std::vector<TSORTKEY> sample;
        for (size_t k = 0; k < BUCKETS * SAMPLE; ++k) sample.push_back(keys[n * k / (BUCKETS * SAMPLE)]);
        std::sort(sample.begin(), sample.end(), less);
        std::vector<TSORTKEY> splitters;
        for (size_t b = 1; b < BUCKETS; ++b) splitters.push_back(sample[b * SAMPLE]);
        std::vector<uint8_t> bucket(n);
        std::vector<size_t> counts((size_t)ranges * BUCKETS, 0);
        SUBISPOOLFOR(ranges, 1, [&](int64_t first, int64_t last) {
            for (int64_t r = first; r < last; ++r)
                for (size_t i = range_of(r).first; i < range_of(r).second; ++i) {
                    size_t b = (size_t)(std::upper_bound(splitters.begin(), splitters.end(), keys[i], less) - splitters.begin());
                    bucket[i] = (uint8_t)b;
                    ++counts[(size_t)r * BUCKETS + b];
                }
        });
        std::vector<size_t> starts(BUCKETS + 1, 0);
        size_t at = 0;
        for (size_t b = 0; b < BUCKETS; ++b) {
            starts[b] = at;
            for (int64_t r = 0; r < ranges; ++r) {
                size_t c = counts[(size_t)r * BUCKETS + b];
                counts[(size_t)r * BUCKETS + b] = at;  // where this range's keys of the bucket go
                at += c;
            }
        }
        starts[BUCKETS] = at;
        SUBISPOOLFOR(ranges, 1, [&](int64_t first, int64_t last) {
            for (int64_t r = first; r < last; ++r)
                for (size_t i = range_of(r).first; i < range_of(r).second; ++i)
                    spread[counts[(size_t)r * BUCKETS + bucket[i]]++] = keys[i];
        });
        keys = spread.get();
        own = std::vector<TSORTKEY>();
        SUBISPOOLFOR((int64_t)BUCKETS, 1, [&](int64_t first, int64_t last) {
            for (int64_t b = first; b < last; ++b)
                std::sort(keys + starts[(size_t)b], keys + starts[(size_t)b + 1], less);
        });
    }
    idx.resize(n);
    for (size_t i = 0; i < n; ++i) idx[i] = keys[i].INDEX;
    t->SORTEDINDEX.swap(idx);
    t->SORTEDCOUNT = t->SYMBOLCOUNT;
}
}  // namespace

void SUBFBPARSERENSURESORTEDINDEX(TFBSYMBOLTABLE* t) { SortNames(t, nullptr); }

void SUBFBPARSERGETPREFIXRANGE(TFBSYMBOLTABLE* t, const std::string& prefix, intptr_t& first, intptr_t& last) {
    first = 0;
    last = -1;
    if (!t || t->SYMBOLCOUNT == 0) return;
    SUBFBPARSERENSURESORTEDINDEX(t);
    if (t->SORTEDCOUNT == 0) return;
    if (prefix.empty()) {
        last = t->SORTEDCOUNT - 1;
        return;
    }
    auto sym = [&](intptr_t pos) -> const TFBSYMBOL& { return t->SYMBOLS[(size_t)t->SORTEDINDEX[(size_t)pos]]; };
    intptr_t lo = 0, hi = t->SORTEDCOUNT;
    while (lo < hi) {
        intptr_t mid = lo + (hi - lo) / 2;
        if (FNCOMPARESYMBOLNAMESLOW(sym(mid), prefix) < 0) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= t->SORTEDCOUNT || !FNSYMBOLSTARTSWITHLOW(sym(lo), prefix)) return;
    intptr_t a = lo, b = t->SORTEDCOUNT - 1;  // highest position that still starts with the prefix
    while (a < b) {
        intptr_t mid = a + (b - a + 1) / 2;
        if (FNSYMBOLSTARTSWITHLOW(sym(mid), prefix)) a = mid;
        else b = mid - 1;
    }
    first = lo;
    last = a;
}
