// Symbol texts: one shared, immutable entry per distinct text, so that the half a million
// symbols of a header index hold their file paths, types and owners once instead of per record.
#pragma once
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

struct TFBTEXTENTRY {
    std::atomic<uint32_t> REFS{1};
    uint32_t HASH{0};      // of the exact bytes, for the pool
    // FNFBHASHLOWERSTR of the text, for the name and owner buckets; 0 until first asked for.
    mutable std::atomic<uint32_t> FOLDHASH{0};
    std::string TEXT;
};

// A handle on a pooled text: copying it shares the entry; equal texts are the same entry, so
// comparing two handles compares pointers. Reads as a const std::string.
class TFBTEXT {
public:
    TFBTEXT() noexcept = default;
    TFBTEXT(std::string_view text);
    TFBTEXT(const std::string& text) : TFBTEXT(std::string_view(text)) {}
    TFBTEXT(const char* text) : TFBTEXT(std::string_view(text ? text : "")) {}
    TFBTEXT(const TFBTEXT& other) noexcept : entry_(other.entry_) {
        if (entry_) entry_->REFS.fetch_add(1, std::memory_order_relaxed);
    }
    TFBTEXT(TFBTEXT&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
    ~TFBTEXT() { release(); }
    TFBTEXT& operator=(const TFBTEXT& other) noexcept {
        if (entry_ != other.entry_) {
            if (other.entry_) other.entry_->REFS.fetch_add(1, std::memory_order_relaxed);
            release();
            entry_ = other.entry_;
        }
        return *this;
    }
    TFBTEXT& operator=(TFBTEXT&& other) noexcept {
        if (this != &other) {
            release();
            entry_ = other.entry_;
            other.entry_ = nullptr;
        }
        return *this;
    }
    TFBTEXT& operator=(std::string_view text) { return *this = TFBTEXT(text); }
    TFBTEXT& operator=(const std::string& text) { return *this = TFBTEXT(std::string_view(text)); }
    TFBTEXT& operator=(const char* text) { return *this = TFBTEXT(text); }

    const std::string& str() const noexcept { return entry_ ? entry_->TEXT : empty_text(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }
    bool empty() const noexcept { return !entry_; }
    size_t size() const noexcept { return str().size(); }
    size_t length() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }
    char operator[](size_t i) const noexcept { return str()[i]; }
    char back() const noexcept { return str().back(); }
    char front() const noexcept { return str().front(); }
    std::string::const_iterator begin() const noexcept { return str().begin(); }
    std::string::const_iterator end() const noexcept { return str().end(); }
    size_t find(std::string_view s, size_t pos = 0) const noexcept { return str().find(s, pos); }
    size_t find(char c, size_t pos = 0) const noexcept { return str().find(c, pos); }
    size_t rfind(char c, size_t pos = std::string::npos) const noexcept { return str().rfind(c, pos); }
    std::string substr(size_t pos, size_t n = std::string::npos) const { return str().substr(pos, n); }
    void clear() noexcept {
        release();
        entry_ = nullptr;
    }
    // The case-folded hash of the text, computed once per entry.
    uint32_t FOLDHASH() const noexcept;

    friend bool operator==(const TFBTEXT& a, const TFBTEXT& b) noexcept { return a.entry_ == b.entry_; }
    friend bool operator==(const TFBTEXT& a, std::string_view b) noexcept { return a.str() == b; }
    friend bool operator==(const TFBTEXT& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator==(const TFBTEXT& a, const char* b) noexcept { return a.str() == b; }
    friend std::string operator+(const TFBTEXT& a, const TFBTEXT& b) { return a.str() + b.str(); }
    friend std::string operator+(const TFBTEXT& a, std::string_view b) { return a.str() + std::string(b); }
    friend std::string operator+(const TFBTEXT& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const TFBTEXT& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const TFBTEXT& a, char b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const TFBTEXT& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const TFBTEXT& b) { return a + b.str(); }
    friend std::string operator+(char a, const TFBTEXT& b) { return a + b.str(); }

private:
    friend class TFBTEXTBATCH;
    static const std::string& empty_text() noexcept;
    void release() noexcept {
        if (!entry_) return;
        uint32_t n = entry_->REFS.load(std::memory_order_relaxed);
        // Above one the entry stays whatever other threads do; the last reference goes under the
        // pool's lock, where a lookup can no longer find and revive it.
        while (n > 1)
            if (entry_->REFS.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return;
        release_last(entry_);
    }
    static void release_last(TFBTEXTENTRY* entry) noexcept;
    TFBTEXTENTRY* entry_{nullptr};
};

std::ostream& operator<<(std::ostream& out, const TFBTEXT& text);

// Texts interned together: the batch finds repeats among its own texts first, then locks each
// shard of the pool once for all of its texts there, instead of once per text. The handles it
// fills are the ones interning each text one by one gives. One thread's own.
// A deferred batch leaves a mark in each target instead, and FILL puts the texts in place of the
// marks once INTERNDEFERRED has interned them: a target is then written once, where it lies,
// rather than kept in a list.
class TFBTEXTBATCH {
public:
    TFBTEXTBATCH() = default;
    explicit TFBTEXTBATCH(bool deferred) : DEFERRED_(deferred) {}
    // Expected texts, for the batch's own tables.
    void RESERVE(size_t texts);
    // The same where at most about run_texts are queued between two NEWRUNs.
    void RESERVE(size_t texts, size_t run_texts);
    // Texts queued from here on are matched against each other only, not against those before:
    // a deferred batch of many texts looks them up in a small table that stays in the cache (a
    // text met again in a later run is queued anew, and interned as the same entry).
    void NEWRUN();
    // Queues the text for target, which must stay where it is until INTERN fills it; fold also
    // computes the text's FOLDHASH, while its bytes are at hand. Returns the text's number in
    // this batch for ADDAGAIN.
    uint32_t ADD(std::string_view text, TFBTEXT& target, bool fold = false);
    // The same with the text's FOLDHASH already worked out.
    uint32_t ADDFOLDED(std::string_view text, TFBTEXT& target, uint32_t fold);
    // Queues the text of an ADD since the last INTERN for another target, without looking at its
    // bytes (numbers start again after each INTERN).
    void ADDAGAIN(uint32_t text, TFBTEXT& target);
    // Fills every queued target and empties the batch (its tables are kept for the next texts).
    // Not for a deferred batch.
    void INTERN();
    // The FNFBHASHLOWERVIEW of a text queued with its fold asked for (the hash of no text for
    // an empty one).
    uint32_t FOLDOF(uint32_t text) const noexcept;
    // Interns a deferred batch's texts by itself, a shard of the pool at a time under its lock,
    // for FILL; false when memory ran out (the texts not interned are then filled empty).
    bool INTERNDEFERRED() noexcept;
    // A deferred batch's target: its mark is replaced by its text, interned by INTERNDEFERRED
    // or, if it was not, left empty. Every marked target is filled once, before anything else
    // reads or drops it; other handles are left as they are.
    void FILL(TFBTEXT& target) const noexcept;

private:
    struct TDISTINCT {
        std::string_view TEXT;
        uint32_t HASH;
        uint32_t USES;
        uint32_t FOLD;  // 0: not asked for
        TFBTEXTENTRY* ENTRY;
    };
    struct TTARGET {
        TFBTEXT* TARGET;
        uint32_t TEXT;
    };
    std::vector<TDISTINCT> DISTINCT_;
    std::vector<TTARGET> TARGETS_;
    std::vector<uint32_t> TABLE_;  // open addressing over DISTINCT_, numbers plus one, 0 free
    std::vector<uint32_t> ORDER_;  // DISTINCT_ grouped by shard
    std::vector<uint32_t> BOUNDS_;  // where each shard's texts start in ORDER_, and the end
    bool DEFERRED_{false};
    uint32_t RUNFIRST_{0};  // the first text of the run TABLE_ holds
    uint32_t add(std::string_view text, TFBTEXT& target, bool fold, uint32_t known_fold);
    void rebuild_table(size_t slots);
    void group_by_shard();
    void intern_alone();
    bool intern_shard(uint32_t shard, bool wait);
    void hand_over() noexcept;
};

// Makes room in the pool for about `texts` more, spread over its shards, ahead of many batches
// interned one after the other; where memory is short the pool grows as they come instead.
// Room for a hundred thousand texts or more puts the entries made from then on on large pages.
void SUBFBTEXTPOOLMAKEROOM(size_t texts) noexcept;

// Entries alive in the pool and the bytes they take, for the benchmarks.
void SUBFBTEXTPOOLSTATS(int64_t& entries, int64_t& bytes);
