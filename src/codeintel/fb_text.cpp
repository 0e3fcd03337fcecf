#include "codeintel/fb_text.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cstring>
#include <mutex>
#include <ostream>
#include <new>
#include <vector>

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

// Open addressing with linear probing; removal shifts the following run back, so no markers.
// Entries are carved from blocks of the shard's own, without a heap header each, and entries
// given back are reused; the blocks stay for the life of the process.
struct TTEXTSHARD {
    std::mutex LOCK;
    std::vector<TFBTEXTENTRY*> SLOTS = std::vector<TFBTEXTENTRY*>(64, nullptr);
    size_t COUNT{0};
    int64_t BYTES{0};
    void* FREE{nullptr};
    char* NEXT{nullptr};
    char* END{nullptr};

    static constexpr size_t BLOCK_ENTRIES = 5461;  // about 256 KiB, mapped page by page as used

    TFBTEXTENTRY* make() {
        void* m = FREE;
        if (m) {
            FREE = *(void**)m;
        } else {
            if (NEXT == END) {
                // Mapped apart from the heap: parse threads free their buffers around these
                // blocks, and pages the heap cannot give back would hold a few entries each.
                size_t bytes = BLOCK_ENTRIES * sizeof(TFBTEXTENTRY);
#ifdef _WIN32
                void* block = ::operator new(bytes);
#else
                void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (block == MAP_FAILED) throw std::bad_alloc();
#endif
                NEXT = (char*)block;
                END = NEXT + bytes;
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

    void grow() {
        std::vector<TFBTEXTENTRY*> old(SLOTS.size() * 2, nullptr);
        old.swap(SLOTS);
        for (TFBTEXTENTRY* e : old)
            if (e) {
                size_t i = e->HASH & mask();
                while (SLOTS[i]) i = (i + 1) & mask();
                SLOTS[i] = e;
            }
    }

    TFBTEXTENTRY* intern(std::string_view text, uint32_t h) {
        std::lock_guard<std::mutex> g(LOCK);
        size_t i = h & mask();
        for (; SLOTS[i]; i = (i + 1) & mask()) {
            TFBTEXTENTRY* e = SLOTS[i];
            if (e->HASH == h && e->TEXT == text) {
                e->REFS.fetch_add(1, std::memory_order_relaxed);
                return e;
            }
        }
        TFBTEXTENTRY* e = make();
        e->HASH = h;
        e->TEXT.assign(text.data(), text.size());
        SLOTS[i] = e;
        BYTES += (int64_t)(sizeof(TFBTEXTENTRY) + (text.size() > 15 ? text.size() + 1 : 0));
        if (++COUNT * 4 > SLOTS.size() * 3) grow();
        return e;
    }

    void remove(TFBTEXTENTRY* e) {
        size_t i = e->HASH & mask();
        while (SLOTS[i] != e) i = (i + 1) & mask();
        SLOTS[i] = nullptr;
        for (size_t j = (i + 1) & mask(); SLOTS[j]; j = (j + 1) & mask()) {
            size_t home = SLOTS[j]->HASH & mask();
            // The entry at j may fill the hole at i unless its home lies cyclically in (i, j].
            bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (!stays) {
                SLOTS[i] = SLOTS[j];
                SLOTS[j] = nullptr;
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
struct TTEXTPOOL {
    TTEXTSHARD SHARDS[1 << SHARD_BITS];
    TTEXTSHARD& of(uint32_t h) { return SHARDS[h >> (32 - SHARD_BITS)]; }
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
    std::lock_guard<std::mutex> g(p.LOCK);
    if (entry->REFS.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    p.remove(entry);
    p.unmake(entry);
}

void SUBFBTEXTPOOLSTATS(int64_t& entries, int64_t& bytes) {
    entries = bytes = 0;
    for (TTEXTSHARD& p : pool().SHARDS) {
        std::lock_guard<std::mutex> g(p.LOCK);
        entries += (int64_t)p.COUNT;
        bytes += p.BYTES;
    }
}

std::ostream& operator<<(std::ostream& out, const TFBTEXT& text) { return out << text.str(); }
