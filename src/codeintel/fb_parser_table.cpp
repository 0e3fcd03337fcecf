// Symbol tables: adding, linking, merging, adopting and sorting their records.
#include "codeintel/fb_parser.h"

#include <algorithm>
#include <atomic>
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

void SortNames(TFBSYMBOLTABLE* t, std::vector<TFBSORTKEY>* given, intptr_t sorted_run = 0,
               std::vector<int32_t>* index_room = nullptr);

// Links symbol i whose name folds to name_fold, and whose owner folds to *owner_fold, when
// given (null: it has none; its texts are then not read at all).
void LinkSymbolFolded(TFBSYMBOLTABLE* t, intptr_t i, uint32_t name_fold, bool owner_given = false,
                      const uint32_t* owner_fold = nullptr) {
    intptr_t mask = t->BUCKETCOUNT - 1;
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
    if (owner_given ? !owner_fold : t->SYMBOLS[(size_t)i].OWNER.empty()) {
        t->OWNERCHAIN[(size_t)i] = -1;
        return;
    }
    uint32_t fold = owner_given ? *owner_fold : t->SYMBOLS[(size_t)i].OWNER.FOLDHASH();
    intptr_t ob = (intptr_t)(fold & (uint32_t)mask);
    t->OWNERCHAIN[(size_t)i] = t->OWNERBUCKETS[(size_t)ob];
    t->OWNERBUCKETS[(size_t)ob] = (int32_t)i;
}

void LinkSymbol(TFBSYMBOLTABLE* t, intptr_t i) { LinkSymbolFolded(t, i, t->SYMBOLS[(size_t)i].NAME.FOLDHASH()); }

// Chains the symbols from `from` on into the buckets as linking them one by one in order does
// (those before are linked). Many are linked on the index pool: which have an owner, and the
// folds not given, are read in parallel, then each range of buckets is chained by one task
// walking the symbols in order, which gives the same chains.
// Name and owner folds, one per symbol from `from` on, may be given: then their entries' texts
// are not read. With both, which symbols have an owner may be given too (a bit each, from 0 on,
// owner chains -1 already): then the records are not read at all.
constexpr intptr_t PARALLEL_LINK_FROM = 1 << 15;
void LinkFrom(TFBSYMBOLTABLE* t, intptr_t from, const uint32_t* name_folds = nullptr,
              const uint32_t* owner_folds = nullptr, const uint64_t* owned_given = nullptr) {
    intptr_t n = t->SYMBOLCOUNT, count = n - from;
    if (count >= PARALLEL_LINK_FROM && FNISPOOLTHREADS() > 0) {
        try {
            const uint32_t mask = (uint32_t)(t->BUCKETCOUNT - 1);
            std::vector<uint32_t> names, owners;
            const bool given = name_folds && owner_folds && owned_given && from == 0;
            std::vector<uint64_t> owned(given ? 0 : (size_t)(count + 63) / 64);  // a bit per symbol with an owner
            if (!name_folds) {
                SUBISRESERVEMAPPED(names, (size_t)count, (size_t)count);
                names.resize((size_t)count);
            }
            if (!owner_folds) {
                SUBISRESERVEMAPPED(owners, (size_t)count, (size_t)count);
                owners.resize((size_t)count);
            }
            if (t->NAMECHAIN.size() < (size_t)n) {
                t->NAMECHAIN.resize((size_t)n, -1);
                t->OWNERCHAIN.resize((size_t)n, -1);
            }
            // Nothing is changed before this point: a failed allocation leaves the table as it was.
            // Buckets of the names, and of the owners or NONE, worked out here where not given.
            constexpr uint32_t NONE = UINT32_MAX;
            uint32_t* name_of = name_folds ? nullptr : names.data();
            uint32_t* owner_of = owner_folds ? nullptr : owners.data();
            if (!given) SUBISPOOLFOR((int64_t)owned.size(), 256, [&](int64_t first, int64_t last) {
                for (int64_t w = first; w < last; ++w) {
                    uint64_t bits = 0;
                    for (intptr_t k = (intptr_t)w * 64; k < std::min<intptr_t>(count, (intptr_t)w * 64 + 64); ++k) {
                        const TFBSYMBOL& r = t->SYMBOLS[(size_t)(from + k)];
                        if (name_of) name_of[k] = r.NAME.FOLDHASH() & mask;
                        if (r.OWNER.empty()) {
                            t->OWNERCHAIN[(size_t)(from + k)] = -1;
                            if (owner_of) owner_of[k] = NONE;
                            continue;
                        }
                        bits |= (uint64_t)1 << (k & 63);
                        if (owner_of) owner_of[k] = r.OWNER.FOLDHASH() & mask;
                    }
                    owned[(size_t)w] = bits;
                }
            });
            int32_t* name_chain = t->NAMECHAIN.data() + from;
            int32_t* owner_chain = t->OWNERCHAIN.data() + from;
            int32_t* name_buckets = t->NAMEBUCKETS.data();
            int32_t* owner_buckets = t->OWNERBUCKETS.data();
            // One walk over the symbols per range of buckets; an index outside the range wraps
            // past its size, NONE too.
            auto link = [&](auto name_bucket, auto owner_bucket) {
                SUBISPOOLFOR(t->BUCKETCOUNT, t->BUCKETCOUNT / 8, [&](int64_t first, int64_t last) {
                    const uint32_t lo = (uint32_t)first, span = (uint32_t)(last - first);
                    for (intptr_t k = 0; k < count; ++k) {
                        uint32_t b = name_bucket(k);
                        if (b - lo < span) {
                            name_chain[k] = name_buckets[b];
                            name_buckets[b] = (int32_t)(from + k);
                        }
                        b = owner_bucket(k);
                        if (b - lo < span) {
                            owner_chain[k] = owner_buckets[b];
                            owner_buckets[b] = (int32_t)(from + k);
                        }
                    }
                });
            };
            const uint64_t* bits = given ? owned_given : owned.data();
            auto given_name = [=](intptr_t k) { return name_folds[k] & mask; };
            auto given_owner = [=](intptr_t k) {
                return (owner_folds[k] & mask) | (uint32_t)((bits[(size_t)k >> 6] >> (k & 63) & 1) - 1);
            };
            auto own_name = [at = names.data()](intptr_t k) { return at[k]; };
            auto own_owner = [at = owners.data()](intptr_t k) { return at[k]; };
            if (name_folds && owner_folds) link(given_name, given_owner);
            else if (name_folds) link(given_name, own_owner);
            else if (owner_folds) link(own_name, given_owner);
            else link(own_name, own_owner);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    if (name_folds && owner_folds && owned_given && from == 0) {
        for (intptr_t i = 0; i < n; ++i)
            LinkSymbolFolded(t, i, name_folds[i], true, owned_given[i >> 6] >> (i & 63) & 1 ? &owner_folds[i] : nullptr);
        return;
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
            SUBISRESERVEMAPPED(t->NAMECHAIN, (size_t)cap, (size_t)need);
            SUBISRESERVEMAPPED(t->OWNERCHAIN, (size_t)cap, (size_t)need);
            t->CHAINCAPACITY = cap;
        }
        if (buckets != t->BUCKETCOUNT) {
            std::vector<int32_t> names, owners;
            SUBISRESERVEMAPPED(names, (size_t)buckets, (size_t)buckets);
            SUBISRESERVEMAPPED(owners, (size_t)buckets, (size_t)buckets);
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

// The capacity and bucket count of a table adopting n records, as adding them one by one ends with.
static void AdoptLayout(intptr_t n, intptr_t& cap, intptr_t& buckets) {
    cap = FIRST_SYMBOL_CAPACITY;
    buckets = FIRST_BUCKET_COUNT;
    while (cap < n) cap *= 2;
    while (n * 4 > buckets * 3) buckets *= 2;
}

// v made with room for `room` items, `size` of them -1 (none when fill is false: to be written
// over).
static bool MakeArray(std::vector<int32_t>& v, size_t room, size_t size, bool fill = true) {
    try {
        SUBISRESERVEMAPPED(v, room, size);
        if (fill) v.assign(size, -1);
        else v.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool FNFBADOPTMAKEROOM(TFBADOPTHINTS& hints, intptr_t n) {
    if (n <= 0) return true;
    intptr_t cap, buckets;
    AdoptLayout(n, cap, buckets);
    // The first writes to fresh pages cost more than the filling: each array on a thread.
    std::atomic<bool> made{true};
    auto make = [&made](std::vector<int32_t>& v, size_t room, size_t size, bool fill) {
        if (!MakeArray(v, room, size, fill)) made = false;
    };
    TISTASKGROUP making;
    SUBISPOOLRUN(making, [&] { make(hints.NAMECHAIN, (size_t)cap, (size_t)n, true); });
    SUBISPOOLRUN(making, [&] { make(hints.OWNERCHAIN, (size_t)cap, (size_t)n, true); });
    SUBISPOOLRUN(making, [&] { make(hints.NAMEBUCKETS, (size_t)buckets, (size_t)buckets, true); });
    SUBISPOOLRUN(making, [&] { make(hints.OWNERBUCKETS, (size_t)buckets, (size_t)buckets, true); });
    make(hints.SORTEDINDEX, (size_t)n, (size_t)n, false);
    SUBISPOOLWAIT(making);
    return made;
}

void SUBFBSYMBOLTABLEADOPT(TFBSYMBOLTABLE* t, std::vector<TFBSYMBOL>&& records) {
    TFBADOPTHINTS none;
    SUBFBSYMBOLTABLEADOPT(t, std::move(records), none);
}

void SUBFBSYMBOLTABLEADOPT(TFBSYMBOLTABLE* t, std::vector<TFBSYMBOL>&& records, TFBADOPTHINTS& hints) {
    if (!t) return;
    *t = TFBSYMBOLTABLE();
    intptr_t n = (intptr_t)records.size();
    if (n == 0) {
        hints = TFBADOPTHINTS();
        return;
    }
    intptr_t cap, buckets;
    AdoptLayout(n, cap, buckets);
    t->SYMBOLS = std::move(records);
    t->SYMBOLCOUNT = n;
    t->SYMBOLCAPACITY = cap;
    t->CHAINCAPACITY = cap;
    t->BUCKETCOUNT = buckets;
    // The names are sorted while the chains and buckets are made and linked: each task writes
    // fields of its own and reads only the records. The four arrays of megabytes are filled on
    // threads of their own: the first writes to fresh pages cost more than the filling. With the
    // folds and OWNED the records are linked from the hints alone.
    bool owned = hints.OWNED.size() == (size_t)(n + 63) / 64;
    TISTASKGROUP sorting, making;
    SUBISPOOLRUN(sorting, [t, &hints] { SortNames(t, &hints.SORTKEYS, hints.SORTEDRUN, &hints.SORTEDINDEX); });
    std::atomic<bool> failed{false};
    // Arrays made ahead are taken over; the others are made here.
    auto make = [&failed](std::vector<int32_t>& v, std::vector<int32_t>& ahead, size_t room, size_t size) {
        if (ahead.size() == size && ahead.capacity() >= room) v.swap(ahead);
        else if (!MakeArray(v, room, size)) failed = true;
    };
    SUBISPOOLRUN(making, [&] { make(t->NAMECHAIN, hints.NAMECHAIN, (size_t)cap, (size_t)n); });
    SUBISPOOLRUN(making, [&] { make(t->OWNERCHAIN, hints.OWNERCHAIN, (size_t)cap, (size_t)n); });
    SUBISPOOLRUN(making, [&] { make(t->OWNERBUCKETS, hints.OWNERBUCKETS, (size_t)buckets, (size_t)buckets); });
    make(t->NAMEBUCKETS, hints.NAMEBUCKETS, (size_t)buckets, (size_t)buckets);
    SUBISPOOLWAIT(making);
    if (failed) {
        SUBISPOOLWAIT(sorting);
        records = std::move(t->SYMBOLS);
        *t = TFBSYMBOLTABLE();
        for (auto& r : records) SUBFBSYMBOLTABLEADD(t, std::move(r));  // step by step, as far as memory goes
        hints = TFBADOPTHINTS();
        return;
    }
    bool folds = hints.NAMEFOLDS.size() == (size_t)n && hints.OWNERFOLDS.size() == (size_t)n;
    LinkFrom(t, 0, folds ? hints.NAMEFOLDS.data() : nullptr, folds ? hints.OWNERFOLDS.data() : nullptr,
             owned ? hints.OWNED.data() : nullptr);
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
                // The room's fresh pages are taken on the pool first: faulting them in one by
                // one, on this thread, would cost more than the records' moves.
                SUBISPREPAREPAGES(dest->SYMBOLS.data() + old, (size_t)total * sizeof(TFBSYMBOL));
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
    uint64_t head = 0, head2 = 0;
    for (size_t k = 0; k < 8; ++k) head = (head << 8) | (k < name.size() ? Fold((unsigned char)name[k]) : 0);
    for (size_t k = 8; k < 16; ++k) head2 = (head2 << 8) | (k < name.size() ? Fold((unsigned char)name[k]) : 0);
    // A name of at most sixteen bytes and no zero byte is the key itself: ties need no record.
    // Only a zero byte folds to zero; the places past the name are set to one to be tested.
    const size_t size = name.size();
    bool whole = false;
    if (size <= 16) {
        constexpr uint64_t ONES = 0x0101010101010101ull;
        auto has_zero = [](uint64_t v) { return ((v - ONES) & ~v & (ONES << 7)) != 0; };
        uint64_t pad = size >= 8 ? 0 : ONES >> (8 * size);
        uint64_t pad2 = size <= 8 ? ONES : size >= 16 ? 0 : ONES >> (8 * (size - 8));
        whole = !has_zero(head | pad) && !has_zero(head2 | pad2);
    }
    return TFBSORTKEY{head, head2, (uint32_t)index | (whole ? 0u : FBSORTKEY_PARTIAL)};
}

namespace {
inline int32_t KeyRecord(const TFBSORTKEY& k) { return (int32_t)(k.RANK & ~FBSORTKEY_PARTIAL); }

// Heads, then whole names before names running past them, then records: integers only (an
// object, so that the sorts inline it).
struct TKEYLESS {
    bool operator()(const TFBSORTKEY& a, const TFBSORTKEY& b) const {
        if (a.HEAD != b.HEAD) return a.HEAD < b.HEAD;
        if (a.HEAD2 != b.HEAD2) return a.HEAD2 < b.HEAD2;
        return a.RANK < b.RANK;
    }
};
constexpr TKEYLESS KeyLess;

// Both name runs past the same head: their order needs the whole names.
inline bool SameHeadPartial(const TFBSORTKEY& a, const TFBSORTKEY& b) {
    return (a.RANK & b.RANK & FBSORTKEY_PARTIAL) && a.HEAD == b.HEAD && a.HEAD2 == b.HEAD2;
}

// Writes the records of sorted keys in name order, from `at` on: keys sharing a head
// (SameHeadPartial) come as one group and are put in whole-name order, their names fetched once.
struct TRECORDWRITER {
    const std::vector<TFBSYMBOL>& SYMS;
    int32_t* OUT;
    size_t AT;
    std::vector<TFBSORTKEY> GROUP;
    std::vector<std::pair<std::string_view, int32_t>> NAMES;

    void put(const TFBSORTKEY& k) {
        if (!GROUP.empty() && !SameHeadPartial(GROUP.back(), k)) flush();
        if (k.RANK & FBSORTKEY_PARTIAL) GROUP.push_back(k);
        else OUT[AT++] = KeyRecord(k);
    }
    void flush() {
        if (GROUP.size() == 1) OUT[AT++] = KeyRecord(GROUP[0]);
        if (GROUP.size() > 1) {
            NAMES.clear();
            for (const TFBSORTKEY& k : GROUP) NAMES.emplace_back(SYMS[(size_t)KeyRecord(k)].NAME, KeyRecord(k));
            std::sort(NAMES.begin(), NAMES.end(), [](const auto& a, const auto& b) {
                if (a.first.data() != b.first.data()) {  // one pool entry per text
                    // The first bytes both have are the head's: equal.
                    size_t skip = std::min<size_t>({a.first.size(), b.first.size(), 12});
                    intptr_t c = Compare(a.first.substr(skip), b.first.substr(skip));
                    if (c != 0) return c < 0;
                }
                return a.second < b.second;
            });
            for (const auto& e : NAMES) OUT[AT++] = e.second;
        }
        GROUP.clear();
    }
};

// The first key a group of keys sharing the head of k can have: cutting the sorted keys there
// never parts such a group.
TFBSORTKEY GroupStart(const TFBSORTKEY& k) { return TFBSORTKEY{k.HEAD, k.HEAD2, k.RANK & FBSORTKEY_PARTIAL}; }

// The keys of the names, given (taken over) or worked out here, decide the order by themselves
// but where names share their first sixteen bytes (header names share long prefixes); the order
// is the one comparing whole names gives, equal names in the order of their symbols. Given keys
// may come sorted in runs of sorted_run already.
// index_room, when it holds as many items as the table has symbols, is taken for the order.
void SortNames(TFBSYMBOLTABLE* t, std::vector<TFBSORTKEY>* given, intptr_t sorted_run,
               std::vector<int32_t>* index_room) {
    if (!t) return;
    if (t->SYMBOLCOUNT == 0) {
        t->SORTEDINDEX.clear();
        t->SORTEDCOUNT = 0;
        return;
    }
    if (!t->SORTEDINDEX.empty() && t->SORTEDCOUNT == t->SYMBOLCOUNT) return;
    t->SORTEDINDEX.clear();
    t->SORTEDCOUNT = 0;
    const size_t n = (size_t)t->SYMBOLCOUNT;
    std::vector<TFBSORTKEY> own;
    std::vector<int32_t> idx;
    // Ranges of the keys are sorted in place at once, then merged into the record order, cut
    // in parts of about the same size merged at once: no second array of keys.
    const std::vector<TFBSYMBOL>& syms = t->SYMBOLS;
    bool have = given && given->size() == n;
    const size_t run = have && sorted_run > 0 ? (size_t)sorted_run : 0;
    const int64_t ranges = run ? (int64_t)((n + run - 1) / run)
                               : std::max<int64_t>(1, std::min<int64_t>((int64_t)n / 16384, 2 * (FNISPOOLTHREADS() + 1)));
    auto range_of = [&](int64_t r) {
        if (run) return std::pair<size_t, size_t>{run * (size_t)r, std::min(n, run * (size_t)(r + 1))};
        return std::pair<size_t, size_t>{n * (size_t)r / (size_t)ranges, n * (size_t)(r + 1) / (size_t)ranges};
    };
    try {
        if (have) {
            own.swap(*given);
        } else {
            SUBISRESERVEMAPPED(own, n, n);
            own.resize(n);
        }
        if (index_room && index_room->size() == n) {
            idx.swap(*index_room);
        } else {
            SUBISRESERVEMAPPED(idx, n, n);
            idx.resize(n);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    TFBSORTKEY* keys = own.data();
    if (!run) SUBISPOOLFOR(ranges, 1, [&](int64_t first, int64_t last) {
        for (int64_t r = first; r < last; ++r) {
            auto [from, to] = range_of(r);
            if (!have)
                for (size_t i = from; i < to; ++i) keys[i] = FNFBSORTKEY(syms[i].NAME, (int32_t)i);
            std::sort(keys + from, keys + to, KeyLess);
        }
    });
    // Cuts from an even sample of every range.
    constexpr size_t PARTS = 64, SAMPLE = 32;
    std::vector<TFBSORTKEY> cuts;
    if (ranges > 1) {
        std::vector<TFBSORTKEY> sample;
        const size_t per_range = std::max<size_t>(1, PARTS * SAMPLE / (size_t)ranges);
        for (int64_t r = 0; r < ranges; ++r) {
            auto [from, to] = range_of(r);
            for (size_t k = 0; k < per_range; ++k) sample.push_back(keys[from + (to - from) * k / per_range]);
        }
        std::sort(sample.begin(), sample.end(), KeyLess);
        for (size_t p = 1; p < PARTS; ++p) cuts.push_back(GroupStart(sample[sample.size() * p / PARTS]));
    }
    const size_t parts = cuts.size() + 1;
    SUBISPOOLFOR((int64_t)parts, 1, [&](int64_t first, int64_t last) {
        struct TRUN {
            const TFBSORTKEY* AT;
            const TFBSORTKEY* END;
        };
        std::vector<TRUN> runs;
        TRECORDWRITER out{syms, idx.data(), 0, {}, {}};
        for (int64_t p = first; p < last; ++p) {
            runs.clear();
            out.AT = 0;
            for (int64_t r = 0; r < ranges; ++r) {
                auto [from, to] = range_of(r);
                const TFBSORTKEY* lo = p == 0 ? keys + from : std::lower_bound(keys + from, keys + to, cuts[(size_t)p - 1], KeyLess);
                const TFBSORTKEY* hi = p + 1 == (int64_t)parts ? keys + to : std::lower_bound(keys + from, keys + to, cuts[(size_t)p], KeyLess);
                out.AT += (size_t)(lo - (keys + from));  // the keys before this part
                if (lo < hi) runs.push_back(TRUN{lo, hi});
            }
            // The runs as a heap on their first keys, the least on top.
            auto later = [](const TRUN& a, const TRUN& b) { return KeyLess(*b.AT, *a.AT); };
            std::make_heap(runs.begin(), runs.end(), later);
            while (!runs.empty()) {
                std::pop_heap(runs.begin(), runs.end(), later);
                TRUN& least = runs.back();
                out.put(*least.AT);
                if (++least.AT == least.END) runs.pop_back();
                else std::push_heap(runs.begin(), runs.end(), later);
            }
            out.flush();
        }
    });
    t->SORTEDINDEX.swap(idx);
    t->SORTEDCOUNT = t->SYMBOLCOUNT;
}
}  // namespace

void SUBFBPARSERENSURESORTEDINDEX(TFBSYMBOLTABLE* t) { SortNames(t, nullptr); }

void SUBFBSORTKEYS(TFBSORTKEY* first, TFBSORTKEY* last) { std::sort(first, last, KeyLess); }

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
