#include "codeintel/fb_text.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <ostream>
#include <new>
#include <vector>

#include "codeintel/fb_index_pool.h"
#include "codeintel/fb_parser.h"

namespace {

// Eight bytes a step: texts are hashed once per lookup, half a million times in a warm start.
uint32_t exact_hash(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const char* p = s.data();
    size_t n = s.size();
    uint64_t w;
    for (; n >= 8; p += 8, n -= 8) {
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return (uint32_t)h;
}

// Entries come from a store shared by all shards, carved in runs of a page: the pool's memory
// is then a few dense mappings. Entries given back go to their shard's free list; the store is
// never unmapped.
struct TENTRYSTORE {
    std::mutex LOCK;
    char* NEXT{nullptr};
    char* END{nullptr};
    char* MAPPED{nullptr};  // how far the runs of the current region are mapped ahead
    bool LARGE{false};      // regions on large pages, from a bulk room on

    static constexpr size_t RUN = 85 * sizeof(TFBTEXTENTRY);  // about a page
    static constexpr size_t REGION = (size_t)32 << 20;

    // A fresh region; false when no memory is left. Under LOCK.
    bool map_region() {
#ifdef _WIN32
        void* region = ::operator new(REGION, std::nothrow);
        if (!region) return false;
#else
        // Address space only: pages are taken as the runs are used.
        void* region = mmap(nullptr, REGION, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (region == MAP_FAILED) return false;
        if (LARGE) SUBISADVISELARGEPAGES(region, REGION);
#endif
        NEXT = (char*)region;
        END = NEXT + REGION;
        MAPPED = NEXT;
        return true;
    }

    // Entries for hundreds of thousands of texts are about to come in: the rest of the region
    // and the regions after it go on large pages, whose first touch costs a fraction of the
    // small pages' they replace. An editor's few texts stay on small pages.
    void go_large() {
        std::lock_guard<std::mutex> g(LOCK);
        if (LARGE) return;
        LARGE = true;
        if (NEXT) SUBISADVISELARGEPAGES(MAPPED, (size_t)(END - MAPPED));
    }

    // Runs are mapped this many bytes ahead of their use, in one call: parse threads that
    // each fault in a page for every run they take wait on each other in the kernel.
    static constexpr size_t MAP_AHEAD = 64 * RUN;

    // A run of RUN bytes, or null when no memory is left.
    char* run() {
        char *r, *from = nullptr, *to = nullptr;
        {
            std::lock_guard<std::mutex> g(LOCK);
            if ((size_t)(END - NEXT) < RUN && !map_region()) return nullptr;
            r = NEXT;
            NEXT += RUN;
            if (MAPPED < NEXT) {  // the mapping ahead is used up
                from = r;
                to = r + std::min(MAP_AHEAD, (size_t)(END - r));
                MAPPED = to;
            }
        }
        // Outside the lock: a run taken from the range meanwhile faults in as it would anyway.
        if (from) SUBISMAPPAGES(from, (size_t)(to - from));
        return r;
    }

    // Room for a shard's table of `bytes` (a power of two, at most TABLES_UP_TO): one given back
    // before, or fresh from the regions; null when no memory is left.
    static constexpr size_t TABLES_UP_TO = REGION / 4;
    void* FREETABLES[64] = {};
    void* table(size_t bytes) {
        std::lock_guard<std::mutex> g(LOCK);
        void*& free = FREETABLES[__builtin_ctzll(bytes)];
        if (free) {
            void* t = free;
            free = *(void**)t;
            return t;
        }
        if ((size_t)(END - NEXT) < bytes && !map_region()) return nullptr;
        char* t = NEXT;
        NEXT += bytes;
        return t;
    }
    void untable(void* t, size_t bytes) {
        std::lock_guard<std::mutex> g(LOCK);
        void*& free = FREETABLES[__builtin_ctzll(bytes)];
        *(void**)t = free;
        free = t;
    }
};

TENTRYSTORE& store() {
    static TENTRYSTORE* s = new TENTRYSTORE;
    return *s;
}

// A slot holds the entry's address with the low 16 bits of its hash above it: probes pass over
// other texts without reading their entries, and shards up to 65,536 slots regrow from the slots
// alone. User-space addresses fit in 48 bits on the systems this runs on (checked when made).
using TSLOT = uint64_t;
constexpr int ADDRESS_BITS = 48;
inline TSLOT make_slot(TFBTEXTENTRY* e, uint32_t h) {
    return (TSLOT)(uintptr_t)e | ((TSLOT)(h & 0xFFFFu) << ADDRESS_BITS);
}
inline TFBTEXTENTRY* slot_entry(TSLOT s) {
    return (TFBTEXTENTRY*)(uintptr_t)(s & (((TSLOT)1 << ADDRESS_BITS) - 1));
}
inline uint32_t slot_tag(TSLOT s) { return (uint32_t)(s >> ADDRESS_BITS); }

constexpr size_t LARGE_TABLE = (size_t)64 << 10;

// A shard's table sized for many texts at once (BULK), from LARGE_TABLE on, lives in the entry
// store; the others, grown a text at a time, on the heap, where the tables they outgrow serve
// any allocation again. The allocator goes with its table.
template <class T>
struct TTABLEALLOC {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    bool BULK{false};
    TTABLEALLOC() noexcept = default;
    explicit TTABLEALLOC(bool bulk) noexcept : BULK(bulk) {}
    template <class U>
    TTABLEALLOC(const TTABLEALLOC<U>& other) noexcept : BULK(other.BULK) {}
    // The bytes a table of n slots takes in the store, 0 for one on the heap.
    size_t stored(size_t n) const {
        size_t bytes = n * sizeof(T);
        if (!BULK || bytes < LARGE_TABLE || bytes > TENTRYSTORE::TABLES_UP_TO) return 0;
        size_t b = LARGE_TABLE;
        while (b < bytes) b *= 2;
        return b;
    }
    T* allocate(size_t n) {
        size_t bytes = stored(n);
        if (!bytes) return std::allocator<T>().allocate(n);
        void* t = store().table(bytes);
        if (!t) throw std::bad_alloc();
        return static_cast<T*>(t);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (size_t bytes = stored(n)) store().untable(p, bytes);
        else std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const TTABLEALLOC<U>& other) const noexcept { return BULK == other.BULK; }
};
using TSLOTS = std::vector<uint64_t, TTABLEALLOC<uint64_t>>;

// A shard's lock is held for microseconds, less than putting a thread to sleep and waking it
// costs (several times less on virtual machines): a waiter tries a while before it sleeps.
struct TSHARDLOCK {
    std::mutex M;
    bool try_lock() noexcept { return M.try_lock(); }
    void lock() noexcept {
        for (int i = 0; i < 128; ++i) {
            if (M.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        M.lock();
    }
    void unlock() noexcept { M.unlock(); }
};

// Open addressing with linear probing; removal shifts the following run back, so no markers.
struct TTEXTSHARD {
    TSHARDLOCK LOCK;
    TSLOTS SLOTS = TSLOTS(64, 0);
    size_t COUNT{0};
    int64_t BYTES{0};
    void* FREE{nullptr};
    char* NEXT{nullptr};
    char* END{nullptr};

    TFBTEXTENTRY* make() {
        void* m = FREE;
        if (m) {
            FREE = *(void**)m;
        } else {
            if (NEXT == END) {
                char* r = store().run();
                if (!r || ((uintptr_t)r + TENTRYSTORE::RUN) >> ADDRESS_BITS) throw std::bad_alloc();
                NEXT = r;
                END = r + TENTRYSTORE::RUN;
            }
            m = NEXT;
            NEXT += sizeof(TFBTEXTENTRY);
        }
        return new (m) TFBTEXTENTRY;
    }

    void unmake(TFBTEXTENTRY* e) {
        e->~TFBTEXTENTRY();
        *(void**)e = FREE;
        FREE = e;
    }

    size_t mask() const { return SLOTS.size() - 1; }
    size_t home(TSLOT s) const { return (mask() <= 0xFFFF ? slot_tag(s) : slot_entry(s)->HASH) & mask(); }

    // bulk: sized for many texts at once.
    void resize(size_t slots, bool bulk = false) {
        TSLOTS old{TTABLEALLOC<uint64_t>(bulk)};
        // A large table's fresh pages are taken in one call: faulting them in one by one costs
        // several times more while other threads fault theirs (a warm start fills every shard
        // at once).
        if (slots * sizeof(TSLOT) >= LARGE_TABLE) SUBISRESERVEMAPPED(old, slots, slots);
        old.assign(slots, 0);
        old.swap(SLOTS);
        for (TSLOT s : old)
            if (s) {
                size_t i = home(s);
                while (SLOTS[i]) i = (i + 1) & mask();
                SLOTS[i] = s;
            }
    }

    // Room for `more` entries within the load limit, in one step.
    // bulk: for the texts of many batches to come (SUBFBTEXTPOOLMAKEROOM).
    void make_room(size_t more, bool bulk) {
        size_t n = SLOTS.size();
        while ((COUNT + more) * 4 > n * 3) n *= 2;
        if (n != SLOTS.size()) resize(n, bulk);
    }

    // The entry of the text, or the free slot where it goes.
    TFBTEXTENTRY* find(std::string_view text, uint32_t h, size_t& i) const {
        uint32_t tag = h & 0xFFFFu;
        for (i = h & mask(); SLOTS[i]; i = (i + 1) & mask()) {
            TSLOT s = SLOTS[i];
            if (slot_tag(s) != tag) continue;
            TFBTEXTENTRY* e = slot_entry(s);
            if (e->HASH == h && e->TEXT == text) return e;
        }
        return nullptr;
    }

    // A new entry of `refs` references in the free slot i found for it.
    TFBTEXTENTRY* add(std::string_view text, uint32_t h, size_t i, uint32_t refs, uint32_t fold) {
        TFBTEXTENTRY* e = make();
        try {
            e->TEXT.assign(text.data(), text.size());
        } catch (...) {
            unmake(e);
            throw;
        }
        e->HASH = h;
        e->REFS.store(refs, std::memory_order_relaxed);
        e->FOLDHASH.store(fold, std::memory_order_relaxed);
        SLOTS[i] = make_slot(e, h);
        BYTES += (int64_t)(sizeof(TFBTEXTENTRY) + (text.size() > 15 ? text.size() + 1 : 0));
        ++COUNT;
        return e;
    }

    TFBTEXTENTRY* intern(std::string_view text, uint32_t h) {
        std::lock_guard<TSHARDLOCK> g(LOCK);
        size_t i;
        if (TFBTEXTENTRY* e = find(text, h, i)) {
            e->REFS.fetch_add(1, std::memory_order_relaxed);
            return e;
        }
        TFBTEXTENTRY* e = add(text, h, i, 1, 0);
        if (COUNT * 4 > SLOTS.size() * 3) resize(SLOTS.size() * 2);
        return e;
    }

    void remove(TFBTEXTENTRY* e) {
        size_t i = e->HASH & mask();
        while (slot_entry(SLOTS[i]) != e) i = (i + 1) & mask();
        SLOTS[i] = 0;
        for (size_t j = (i + 1) & mask(); SLOTS[j]; j = (j + 1) & mask()) {
            size_t h = home(SLOTS[j]);
            // The entry at j may fill the hole at i unless its home lies cyclically in (i, j].
            bool stays = i <= j ? (h > i && h <= j) : (h > i || h <= j);
            if (!stays) {
                SLOTS[i] = SLOTS[j];
                SLOTS[j] = 0;
                i = j;
            }
        }
        --COUNT;
        BYTES -= (int64_t)(sizeof(TFBTEXTENTRY) + (e->TEXT.size() > 15 ? e->TEXT.size() + 1 : 0));
    }
};

// Parse threads intern texts at once: the pool is split by the hash's top bits into shards of
// their own lock, so they seldom wait on each other.
constexpr int SHARD_BITS = 6;
constexpr int SHARDS = 1 << SHARD_BITS;
inline uint32_t shard_of(uint32_t h) { return h >> (32 - SHARD_BITS); }
struct TTEXTPOOL {
    TTEXTSHARD SHARDS[1 << SHARD_BITS];
    TTEXTSHARD& of(uint32_t h) { return SHARDS[shard_of(h)]; }
};

// Never destroyed: handles in other modules' static tables outlive any static destructor order.
TTEXTPOOL& pool() {
    static TTEXTPOOL* p = new TTEXTPOOL;
    return *p;
}

}  // namespace

TFBTEXT::TFBTEXT(std::string_view text) {
    if (text.empty()) return;
    uint32_t h = exact_hash(text);
    entry_ = pool().of(h).intern(text, h);
}

const std::string& TFBTEXT::empty_text() noexcept {
    static const std::string* empty = new std::string;
    return *empty;
}

uint32_t TFBTEXT::FOLDHASH() const noexcept {
    if (!entry_) return 2166136261u;
    uint32_t h = entry_->FOLDHASH.load(std::memory_order_relaxed);
    if (h == 0) {  // threads racing here store the same value
        h = FNFBHASHLOWERSTR(entry_->TEXT);
        entry_->FOLDHASH.store(h, std::memory_order_relaxed);
    }
    return h;
}

void TFBTEXT::release_last(TFBTEXTENTRY* entry) noexcept {
    TTEXTSHARD& p = pool().of(entry->HASH);
    std::lock_guard<TSHARDLOCK> g(p.LOCK);
    if (entry->REFS.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    p.remove(entry);
    p.unmake(entry);
}

void SUBFBTEXTPOOLSTATS(int64_t& entries, int64_t& bytes) {
    entries = bytes = 0;
    for (TTEXTSHARD& p : pool().SHARDS) {
        std::lock_guard<TSHARDLOCK> g(p.LOCK);
        entries += (int64_t)p.COUNT;
        bytes += p.BYTES;
    }
}

namespace {
constexpr uint32_t NO_TEXT = UINT32_MAX;
}

void TFBTEXTBATCH::rebuild_table(size_t slots) {
    TABLE_.assign(slots, 0);
    size_t mask = slots - 1;
    for (size_t k = RUNFIRST_; k < DISTINCT_.size(); ++k) {
        size_t i = DISTINCT_[k].HASH & mask;
        while (TABLE_[i]) i = (i + 1) & mask;
        TABLE_[i] = (uint32_t)k + 1;
    }
}

void TFBTEXTBATCH::RESERVE(size_t texts) { RESERVE(texts, texts); }

void TFBTEXTBATCH::RESERVE(size_t texts, size_t run_texts) {
    DISTINCT_.reserve(texts);
    if (!DEFERRED_) TARGETS_.reserve(texts);
    size_t slots = 64;
    while (slots < run_texts * 2) slots *= 2;
    if (TABLE_.size() < slots) rebuild_table(slots);
}

void TFBTEXTBATCH::NEWRUN() {
    std::fill(TABLE_.begin(), TABLE_.end(), 0);
    RUNFIRST_ = (uint32_t)DISTINCT_.size();
}

uint32_t TFBTEXTBATCH::ADD(std::string_view text, TFBTEXT& target, bool fold) { return add(text, target, fold, 0); }

uint32_t TFBTEXTBATCH::ADDFOLDED(std::string_view text, TFBTEXT& target, uint32_t fold) {
    return add(text, target, true, fold);
}

// known_fold: the text's fold when the caller has it, 0 to work it out here.
uint32_t TFBTEXTBATCH::add(std::string_view text, TFBTEXT& target, bool fold, uint32_t known_fold) {
    if (text.empty()) {
        target.clear();
        return NO_TEXT;
    }
    if ((DISTINCT_.size() - RUNFIRST_ + 1) * 2 > TABLE_.size()) rebuild_table(std::max<size_t>(64, TABLE_.size() * 2));
    uint32_t h = exact_hash(text);
    size_t mask = TABLE_.size() - 1, i = h & mask;
    for (; TABLE_[i]; i = (i + 1) & mask) {
        TDISTINCT& d = DISTINCT_[TABLE_[i] - 1];
        if (d.HASH == h && d.TEXT == text) {
            if (fold && d.FOLD == 0) d.FOLD = known_fold ? known_fold : FNFBHASHLOWERVIEW(text);
            ADDAGAIN(TABLE_[i] - 1, target);
            return TABLE_[i] - 1;
        }
    }
    uint32_t k = (uint32_t)DISTINCT_.size();
    uint32_t f = fold ? (known_fold ? known_fold : FNFBHASHLOWERVIEW(text)) : 0;
    DISTINCT_.push_back(TDISTINCT{text, h, 0, f, nullptr});
    TABLE_[i] = k + 1;
    ADDAGAIN(k, target);
    return k;
}

void TFBTEXTBATCH::ADDAGAIN(uint32_t text, TFBTEXT& target) {
    if (text == NO_TEXT) {
        target.clear();
        return;
    }
    ++DISTINCT_[text].USES;
    if (DEFERRED_) {
        target.clear();
        target.entry_ = reinterpret_cast<TFBTEXTENTRY*>(((uintptr_t)text << 1) | 1u);
        return;
    }
    TARGETS_.push_back(TTARGET{&target, text});
}

uint32_t TFBTEXTBATCH::FOLDOF(uint32_t text) const noexcept {
    return text == NO_TEXT ? FNFBHASHLOWERVIEW({}) : DISTINCT_[text].FOLD;
}

void TFBTEXTBATCH::FILL(TFBTEXT& target) const noexcept {
    uintptr_t mark = (uintptr_t)target.entry_;
    if (mark & 1u) target.entry_ = DISTINCT_[mark >> 1].ENTRY;
}

// ORDER_ and BOUNDS_ for the texts queued.
void TFBTEXTBATCH::group_by_shard() {
    BOUNDS_.assign(SHARDS + 1, 0);
    for (const TDISTINCT& d : DISTINCT_) ++BOUNDS_[shard_of(d.HASH) + 1];
    for (int s = 0; s < SHARDS; ++s) BOUNDS_[s + 1] += BOUNDS_[s];
    ORDER_.resize(DISTINCT_.size());
    uint32_t next[SHARDS];
    std::copy(BOUNDS_.begin(), BOUNDS_.begin() + SHARDS, next);
    for (uint32_t k = 0; k < (uint32_t)DISTINCT_.size(); ++k) ORDER_[next[shard_of(DISTINCT_[k].HASH)]++] = k;
}

// The batch's texts in one shard, under one lock, its room made once for all of them; false,
// with nothing done, when `wait` is not set and another thread holds the shard. Each text is
// asked for a few texts ahead of its turn: most lie where the cache has let them go.
bool TFBTEXTBATCH::intern_shard(uint32_t shard, bool wait) {
    const uint32_t first = BOUNDS_[shard], last = BOUNDS_[shard + 1];
    if (first == last) return true;
    TTEXTSHARD& p = pool().SHARDS[shard];
    std::unique_lock<TSHARDLOCK> g(p.LOCK, std::defer_lock);
    if (!wait && !g.try_lock()) return false;
    if (wait) g.lock();
    p.make_room(last - first, false);
    constexpr uint32_t AHEAD = 8;
    const uint32_t* order = ORDER_.data();
    for (uint32_t j = first; j < std::min(last, first + 2 * AHEAD); ++j) __builtin_prefetch(&DISTINCT_[order[j]]);
    for (uint32_t j = first; j < last; ++j) {
        if (j + 2 * AHEAD < last) __builtin_prefetch(&DISTINCT_[order[j + 2 * AHEAD]]);
        if (j + AHEAD < last) {
            const TDISTINCT& soon = DISTINCT_[order[j + AHEAD]];
            __builtin_prefetch(soon.TEXT.data());
            __builtin_prefetch(&p.SLOTS[soon.HASH & p.mask()]);
        }
        TDISTINCT& d = DISTINCT_[order[j]];
        size_t i;
        TFBTEXTENTRY* e = p.find(d.TEXT, d.HASH, i);
        if (!e) {
            d.ENTRY = p.add(d.TEXT, d.HASH, i, d.USES, d.FOLD);
            continue;
        }
        e->REFS.fetch_add(d.USES, std::memory_order_relaxed);
        if (d.FOLD && e->FOLDHASH.load(std::memory_order_relaxed) == 0)
            e->FOLDHASH.store(d.FOLD, std::memory_order_relaxed);
        d.ENTRY = e;
    }
    return true;
}

void TFBTEXTBATCH::intern_alone() {
    group_by_shard();
    // Batches of several threads start at shards of their own, and pass over a shard another
    // batch holds to come back to it: one that caught up with another would otherwise wait
    // behind it at every shard after.
    uint32_t first = shard_of((uint32_t)((uintptr_t)this >> 4) * 2654435761u);
    uint32_t busy[SHARDS];
    uint32_t waiting = 0;
    for (uint32_t n = 0; n < (uint32_t)SHARDS; ++n)
        if (!intern_shard((first + n) % SHARDS, false)) busy[waiting++] = (first + n) % SHARDS;
    while (waiting > 0) {
        uint32_t left = 0;
        for (uint32_t k = 0; k < waiting; ++k)
            if (!intern_shard(busy[k], false)) busy[left++] = busy[k];
        if (left == waiting) {  // all still held: wait for the first
            intern_shard(busy[0], true);
            std::copy(busy + 1, busy + left, busy);
            --left;
        }
        waiting = left;
    }
}

void TFBTEXTBATCH::INTERN() {
    try {
        intern_alone();
    } catch (...) {
        hand_over();  // out of memory: what was interned goes to its targets, the rest stay empty
        throw;
    }
    hand_over();
}

bool TFBTEXTBATCH::INTERNDEFERRED() noexcept {
    try {
        intern_alone();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void SUBFBTEXTPOOLMAKEROOM(size_t texts) noexcept {
    constexpr size_t LARGE_ROOM = 100000;  // texts: a few large pages of entries
    if (texts >= LARGE_ROOM) store().go_large();
    for (TTEXTSHARD& p : pool().SHARDS) {
        std::lock_guard<TSHARDLOCK> g(p.LOCK);
        try {
            p.make_room(texts / SHARDS + 1, true);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

// Each entry holds one reference per target already: the handles take them over.
void TFBTEXTBATCH::hand_over() noexcept {
    for (const TTARGET& t : TARGETS_) {
        TFBTEXT h;
        h.entry_ = DISTINCT_[t.TEXT].ENTRY;
        *t.TARGET = std::move(h);
    }
    DISTINCT_.clear();
    TARGETS_.clear();
    std::fill(TABLE_.begin(), TABLE_.end(), 0);
    RUNFIRST_ = 0;
}

std::ostream& operator<<(std::ostream& out, const TFBTEXT& text) { return out << text.str(); }
