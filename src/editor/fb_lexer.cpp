#include "editor/fb_lexer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string_view>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <glib.h>
#include <glib/gstdio.h>

#include "debugger/dbg_core.h"
#include "project/project_core.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#define malloc_usable_size _msize  // the C run time's size of a heap block
#endif

namespace {

// Workers lex while the GUI thread may publish a new dictionary: readers take one snapshot per call.
// The pointer is swapped and copied under a short lock (the library's atomic shared_ptr hides its
// own lock from the thread sanitizer); the snapshot itself is never changed after publication.
std::mutex G_KWSNAPSHOTLOCK;
std::shared_ptr<const TKWSNAPSHOT> G_PKWSNAPSHOT = std::make_shared<const TKWSNAPSHOT>();

constexpr intptr_t KW_MAX_WORD = 255;
constexpr intptr_t TOKEN_FIRST_CAPACITY = 512;

// One freed token array per thread is kept for the next stream: fresh memory costs more in
// first-touch page faults than lexing the text does. Only small ones are kept: a worker that
// lexed one huge file must not hold its tokens for the rest of the session. The spares of all
// threads are listed, so that the end of a scan can give them back (threads that are idle then
// would hold theirs for good).
constexpr size_t SPARE_TOKENS_MAX_BYTES = size_t(4) << 20;
struct TSPARETOKENS;
struct TSPARELIST {
    std::mutex LOCK;
    std::vector<TSPARETOKENS*> THREADS;
};
TSPARELIST& spare_list() {
    static TSPARELIST* list = new TSPARELIST;  // thread exits may come after static destructors
    return *list;
}
// The slot is empty while its thread lexes into the block, so another thread only ever takes a
// block no stream uses.
struct TSPARETOKENS {
    std::atomic<void*> BLOCK{nullptr};
    TSPARETOKENS() {
        std::lock_guard<std::mutex> g(spare_list().LOCK);
        spare_list().THREADS.push_back(this);
    }
    ~TSPARETOKENS() {
        {
            TSPARELIST& l = spare_list();
            std::lock_guard<std::mutex> g(l.LOCK);
            l.THREADS.erase(std::find(l.THREADS.begin(), l.THREADS.end(), this));
        }
        std::free(BLOCK.exchange(nullptr, std::memory_order_acquire));
    }
};
thread_local TSPARETOKENS G_TSPARETOKENS;

void KeepSpareTokens(void* block) {
    if (!block) return;
    size_t size = malloc_usable_size(block);
    if (size > SPARE_TOKENS_MAX_BYTES) {
        std::free(block);
        return;
    }
    void* spare = G_TSPARETOKENS.BLOCK.exchange(nullptr, std::memory_order_acquire);
    if (spare && malloc_usable_size(spare) >= size) std::swap(spare, block);
    std::free(spare);
    G_TSPARETOKENS.BLOCK.store(block, std::memory_order_release);
}

void* TakeSpareTokens(size_t bytes) {
    void* spare = G_TSPARETOKENS.BLOCK.exchange(nullptr, std::memory_order_acquire);
    if (spare && malloc_usable_size(spare) < bytes) {
        G_TSPARETOKENS.BLOCK.store(spare, std::memory_order_release);
        return nullptr;
    }
    return spare;
}

constexpr bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
constexpr bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsWordChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
constexpr bool IsTypeSuffix(unsigned char c) { return c == '!' || c == '#' || c == '$' || c == '%' || c == '&'; }
inline bool IsNumberSuffix(unsigned char c) {
    return c == '%' || c == '&' || c == '!' || c == '#' || c == 'L' || c == 'l' || c == 'U' || c == 'u' ||
           c == 'F' || c == 'f' || c == 'D' || c == 'd';
}
inline unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }

// Byte classes for the lexer's inner loops: one table load instead of a chain of ranges.
enum : uint8_t { CC_WORD = 1, CC_SUFFIX = 2, CC_START = 4 };  // CC_START: a word byte no digit
struct TCHARCLASS {
    uint8_t CLASS[256]{};
    constexpr TCHARCLASS() {
        for (int c = 0; c < 256; ++c)
            CLASS[c] = (uint8_t)((IsWordChar((unsigned char)c) ? CC_WORD : 0) |
                                 (IsTypeSuffix((unsigned char)c) ? CC_SUFFIX : 0) |
                                 (IsWordChar((unsigned char)c) && !IsDigit((unsigned char)c) ? CC_START : 0));
    }
};
constexpr TCHARCLASS kCharClass;
inline bool IsSuffixByte(unsigned char c) { return kCharClass.CLASS[c] & CC_SUFFIX; }
inline bool IsWordByte(unsigned char c) { return kCharClass.CLASS[c] & CC_WORD; }

std::string LowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = (char)LowerAscii((unsigned char)c);
    return out;
}

// First entry whose WORD is not below the key.
std::vector<TFBKEYWORDENTRY>::const_iterator LowerBound(const TKWSNAPSHOT& snap, std::string_view key) {
    return std::lower_bound(snap.ENTRIES.begin(), snap.ENTRIES.end(), key,
                            [](const TFBKEYWORDENTRY& e, std::string_view k) { return std::string_view(e.WORD) < k; });
}

// Texts of the FBW_ ids, in their order.
constexpr std::string_view kWordTexts[FBW_COUNT] = {
    "",         "abstract",  "alias",     "as",       "asm",       "byref",       "byval",    "cdecl",
    "common",   "const",     "constructor", "declare", "destructor", "dim",       "do",       "end",
    "enum",     "explicit",  "export",    "extends",  "extern",    "field",       "for",      "function",
    "lib",      "loop",      "naked",     "namespace", "next",     "object",      "once",     "operator",
    "overload", "override",  "pascal",    "pointer",  "preserve",  "private",     "property", "protected",
    "ptr",      "public",    "redim",     "scope",    "shared",    "signed",      "static",   "stdcall",
    "sub",      "type",      "union",     "unsigned", "virtual",   "wend",        "while",    "with",
    "(",        ")",         ",",         "=",        ":",         ".",           "*",        "[",
    "]"};
constexpr bool WordsInOrder() {
    for (int i = FBW_ABSTRACT + 1; i <= FBW_WITH; ++i)
        if (!(kWordTexts[i - 1] < kWordTexts[i])) return false;
    return kWordTexts[FBW_LPAREN] == "(" && kWordTexts[FBW_COUNT - 1] == "]";
}
static_assert(WordsInOrder(), "the word texts follow the FBW_ ids");

using TSLOT = TKWSNAPSHOT::TSLOT;
constexpr uint64_t REM_HEAD = 'r' | ('e' << 8) | ('m' << 16);
constexpr size_t KEY_BYTES = 16;

#if defined(__SSE2__)
// A bit per byte of v that is a word byte (letter, digit or "_").
inline unsigned WordBytes(__m128i v) {
    __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    __m128i alpha = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                  _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    __m128i under = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    return (unsigned)_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(alpha, digit), under));
}
#endif

// The end of the run of word bytes from i; sixteen bytes at a time where the vector unit can.
inline intptr_t WordEnd(const unsigned char* p, intptr_t i, intptr_t len) {
#if defined(__SSE2__)
    while (len - i >= 16) {
        unsigned other = ~WordBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))) & 0xFFFFu;
        if (other) return i + __builtin_ctz(other);
        i += 16;
    }
#endif
    while (i < len && IsWordByte(p[i])) ++i;
    return i;
}

// A lower-case word as the lookup tables key it.
struct TWORDKEY {
    uint64_t HEAD[2];
    uint32_t HASH;
    intptr_t LEN;
};

inline uint32_t KeyHash(uint64_t a, uint64_t b, intptr_t len) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull + b * 0xC2B2AE3D27D4EB4Full + (uint64_t)len;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return (uint32_t)(x ^ (x >> 32));
}

// Lower-cases the eight ASCII word bytes (or zero bytes) of x.
inline uint64_t LowerWordBytes(uint64_t x) {
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    uint64_t t = x | HIGH;
    uint64_t upper = (t - 0x4141414141414141ull) & ~(t - 0x5B5B5B5B5B5B5B5Bull) & HIGH;  // 'A' <= byte <= 'Z'
    return x | (upper >> 2);
}

// Masks keeping the first n bytes of a 16-byte key: its low half, then its high half.
struct TKEYMASKS {
    uint64_t LOW[KEY_BYTES + 1]{}, HIGH[KEY_BYTES + 1]{};
    constexpr TKEYMASKS() {
        for (size_t n = 0; n <= KEY_BYTES; ++n) {
            LOW[n] = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
            HIGH[n] = n >= 16 ? ~0ull : n <= 8 ? 0 : (1ull << (8 * (n - 8))) - 1;
        }
    }
};
constexpr TKEYMASKS kKeyMasks;

// The key of the n word bytes at w (letters, digits, "_"), lower-cased, its hash left for
// WithHash; end bounds the reads.
inline TWORDKEY KeyOfWord(const unsigned char* w, intptr_t n, const unsigned char* end) {
    uint64_t a = 0, b = 0;
    if (end - w >= (intptr_t)KEY_BYTES) {
        std::memcpy(&a, w, 8);
        std::memcpy(&b, w + 8, 8);
    } else {
        unsigned char buf[KEY_BYTES] = {};
        std::memcpy(buf, w, (size_t)std::min<intptr_t>(n, KEY_BYTES));
        std::memcpy(&a, buf, 8);
        std::memcpy(&b, buf + 8, 8);
    }
    size_t keep = (size_t)std::min<intptr_t>(n, KEY_BYTES);
    a = LowerWordBytes(a & kKeyMasks.LOW[keep]);
    b = LowerWordBytes(b & kKeyMasks.HIGH[keep]);
    return TWORDKEY{{a, b}, 0, n};
}

#if defined(__SSE2__)
// Sixteen bytes kept, then sixteen cleared: loaded from 16 - n, the mask keeps the first n bytes.
alignas(16) constexpr uint8_t kKeepBytes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// KeyOfWord for a word of n bytes whose first sixteen bytes (and what follows it) are v.
inline TWORDKEY KeyOfVector(__m128i v, intptr_t n) {
    size_t keep = (size_t)std::min<intptr_t>(n, KEY_BYTES);
    __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    __m128i lower = _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    lower = _mm_and_si128(lower, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepBytes + KEY_BYTES - keep)));
    uint64_t a = (uint64_t)_mm_cvtsi128_si64(lower), b = (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(lower, lower));
    return TWORDKEY{{a, b}, 0, n};
}
#endif

inline TWORDKEY WithHash(TWORDKEY key) {
    key.HASH = KeyHash(key.HEAD[0], key.HEAD[1], key.LEN);
    return key;
}

// The filter bit of a key: its length up to 31 and the low five bits of its first two bytes.
constexpr size_t FILTER_WORDS = (32 * 32 * 32) / 64;
inline size_t FilterBit(const TWORDKEY& key) {
    return (size_t)std::min<intptr_t>(key.LEN, 31) << 10 | (size_t)(key.HEAD[0] & 31) << 5 |
           (size_t)(key.HEAD[0] >> 8 & 31);
}
inline bool MayBeInTable(const uint64_t* filter, const TWORDKEY& key) {
    size_t bit = FilterBit(key);
    return filter[bit >> 6] >> (bit & 63) & 1;
}

// The key of a text already lower-case (any bytes).
TWORDKEY KeyOfText(std::string_view lower) {
    unsigned char buf[KEY_BYTES] = {};
    std::memcpy(buf, lower.data(), std::min(lower.size(), KEY_BYTES));
    uint64_t a, b;
    std::memcpy(&a, buf, 8);
    std::memcpy(&b, buf + 8, 8);
    return TWORDKEY{{a, b}, KeyHash(a, b, (intptr_t)lower.size()), (intptr_t)lower.size()};
}

// The same, when the slot's tag already matched the key's hash.
inline bool SlotHoldsText(const TSLOT& slot, const TWORDKEY& key) {
    return slot.HEAD[0] == key.HEAD[0] && slot.HEAD[1] == key.HEAD[1] && slot.LEN == key.LEN;
}

inline bool SlotHoldsKey(const TSLOT& slot, const TWORDKEY& key) {
    return slot.HASH == key.HASH && SlotHoldsText(slot, key);
}

inline uint32_t TagOf(uint32_t hash) { return hash | 1u; }

// The slot of a key in a table of size (a power of two) slots and their tags; null when the word
// is not there. tail_equal(index) compares the bytes after the first 16 for longer words.
template <class F>
inline const TSLOT* FindSlot(const uint32_t* tags, const TSLOT* slots, size_t size, const TWORDKEY& key,
                             F tail_equal) {
    size_t mask = size - 1;
    const uint32_t tag = TagOf(key.HASH);
    for (size_t b = key.HASH & mask; tags[b]; b = (b + 1) & mask)
        if (tags[b] == tag && SlotHoldsText(slots[b], key) &&
            (key.LEN <= (intptr_t)KEY_BYTES || tail_equal(slots[b].INDEX)))
            return &slots[b];
    return nullptr;
}

// Adds a word to a table that has room; the slot already keying it when there is one.
TSLOT* PlaceWord(std::vector<uint32_t>& tags, std::vector<TSLOT>& slots, std::vector<uint64_t>& filter,
                 std::string_view lower, const std::vector<TFBKEYWORDENTRY>* entries) {
    TWORDKEY key = KeyOfText(lower);
    size_t bit = FilterBit(key);
    filter[bit >> 6] |= (uint64_t)1 << (bit & 63);
    size_t mask = slots.size() - 1, b = key.HASH & mask;
    for (; tags[b]; b = (b + 1) & mask) {
        if (!SlotHoldsKey(slots[b], key)) continue;
        if (key.LEN <= (intptr_t)KEY_BYTES) return &slots[b];
        if (slots[b].INDEX >= 0 && entries && (*entries)[(size_t)slots[b].INDEX].WORD == lower) return &slots[b];
    }
    tags[b] = TagOf(key.HASH);
    slots[b] = TSLOT{{key.HEAD[0], key.HEAD[1]}, key.HASH, -2, (int32_t)key.LEN, -1, FBW_NONE};
    return &slots[b];
}

// A quarter full at most: a word that is in no table (most identifiers) meets an empty slot at
// once or after one probe.
size_t TableSize(size_t words) {
    size_t size = 64;
    while (size < words * 4) size *= 2;
    return size;
}

// Keywords and parser words in one table.
void BuildLookup(TKWSNAPSHOT& snap) {
    size_t size = TableSize(snap.ENTRIES.size() + FBW_COUNT);
    snap.LOOKUP.assign(size, TSLOT{{0, 0}, 0, -1, 0, -1, FBW_NONE});
    snap.LOOKUPTAGS.assign(size, 0);
    snap.LOOKUPFILTER.assign(FILTER_WORDS, 0);
    for (size_t i = 0; i < snap.ENTRIES.size(); ++i) {
        const TFBKEYWORDENTRY& e = snap.ENTRIES[i];
        if (e.WORD.empty()) continue;  // never looked up
        TSLOT* slot = PlaceWord(snap.LOOKUPTAGS, snap.LOOKUP, snap.LOOKUPFILTER, e.WORD, &snap.ENTRIES);
        if (slot->INDEX >= 0) continue;  // the first one answers
        slot->INDEX = (int32_t)i;
        slot->GROUP = (int16_t)(e.GROUP >= 0 && e.GROUP < KW_FB_GROUPS ? e.GROUP : -1);
    }
    for (int16_t id = 1; id < FBW_COUNT; ++id)
        PlaceWord(snap.LOOKUPTAGS, snap.LOOKUP, snap.LOOKUPFILTER, kWordTexts[id], &snap.ENTRIES)->WORD = id;
}

// The parser words alone, for a snapshot without a table; and the one-byte operators by byte.
struct TWORDTABLE {
    std::vector<TSLOT> SLOTS;
    std::vector<uint32_t> TAGS;
    std::vector<uint64_t> FILTER = std::vector<uint64_t>(FILTER_WORDS, 0);
    int16_t OPS[256]{};
    TWORDTABLE() {
        SLOTS.assign(TableSize(FBW_COUNT), TSLOT{{0, 0}, 0, -1, 0, -1, FBW_NONE});
        TAGS.assign(SLOTS.size(), 0);
        for (int16_t id = 1; id < FBW_COUNT; ++id) {
            std::string_view w = kWordTexts[id];
            if (w.size() == 1 && !IsLetter((unsigned char)w[0])) OPS[(unsigned char)w[0]] = id;
            else PlaceWord(TAGS, SLOTS, FILTER, w, nullptr)->WORD = id;
        }
    }
};

const TWORDTABLE& Words() {
    static const TWORDTABLE table;
    return table;
}

// The entry of a lower-case word, or null.
const TFBKEYWORDENTRY* FindEntry(const TKWSNAPSHOT& snap, std::string_view lower) {
    if (lower.empty() || snap.ENTRIES.empty()) return nullptr;
    if (!snap.LOOKUP.empty()) {
        const TSLOT* slot = FindSlot(snap.LOOKUPTAGS.data(), snap.LOOKUP.data(), snap.LOOKUP.size(), KeyOfText(lower),
                                     [&](int32_t index) {
            return index >= 0 && snap.ENTRIES[(size_t)index].WORD == lower;
        });
        return slot && slot->INDEX >= 0 ? &snap.ENTRIES[(size_t)slot->INDEX] : nullptr;
    }
    auto it = LowerBound(snap, lower);
    if (it == snap.ENTRIES.end() || it->WORD != lower) return nullptr;
    return &*it;
}

intptr_t GroupOf(const TKWSNAPSHOT& snap, const TFBKEYWORDENTRY* e) {
    if (!e || e->GROUP < 0 || e->GROUP >= KW_FB_GROUPS) return -1;
    return snap.HIGHLIGHT[e->GROUP] ? e->GROUP : -1;
}

intptr_t LookupGroup(const TKWSNAPSHOT& snap, std::string_view lower) { return GroupOf(snap, FindEntry(snap, lower)); }

std::string CanonicalOf(const TKWSNAPSHOT& snap, const std::string& lower) {
    const TFBKEYWORDENTRY* e = FindEntry(snap, lower);
    if (!e) return lower;
    if (e->CANONICAL != lower) return e->CANONICAL;
    std::string out = e->CANONICAL;
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = (char)(out[0] - 32);
    return out;
}

void Publish(std::shared_ptr<TKWSNAPSHOT> snap) {
    std::shared_ptr<const TKWSNAPSHOT> old;
    std::lock_guard<std::mutex> lock(G_KWSNAPSHOTLOCK);
    old = std::move(G_PKWSNAPSHOT);  // released after the lock, outside the readers' way
    G_PKWSNAPSHOT = std::move(snap);
}

void CopySwitches(TKWSNAPSHOT& snap) {
    for (int g = 0; g < KW_FB_GROUPS; ++g) {
        snap.HIGHLIGHT[g] = G_TIDE.KWHIGHLIGHT[g];
        snap.AUTOCOMPLETE[g] = G_TIDE.KWAUTOCOMPLETE[g];
    }
}

bool SwitchesDiffer(const TKWSNAPSHOT& snap) {
    for (int g = 0; g < KW_FB_GROUPS; ++g)
        if (snap.HIGHLIGHT[g] != G_TIDE.KWHIGHLIGHT[g] || snap.AUTOCOMPLETE[g] != G_TIDE.KWAUTOCOMPLETE[g]) return true;
    return false;
}

bool ReadWholeFile(const std::string& os_path, std::string& out) {
#ifdef _WIN32  // by its wide name
    return FNFSREADWHOLEFILE(os_path, out);
#else
    out.clear();
    FILE* f = std::fopen(os_path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
#endif
}

// Words are maximal runs of bytes above 32; cb gets each one in file order.
template <class F>
void ForEachWord(const std::string& text, F cb) {
    size_t i = 0, n = text.size();
    while (i < n) {
        while (i < n && (unsigned char)text[i] <= 32) ++i;
        size_t s = i;
        while (i < n && (unsigned char)text[i] > 32) ++i;
        if (i > s) cb(std::string_view(text).substr(s, i - s));
    }
}

std::string SciListOf(const std::string& text) {
    std::string out;
    ForEachWord(text, [&](std::string_view w) {
        if (!out.empty()) out += ' ';
        out += LowerText(w);
    });
    return out;
}

std::string UserKeywordFile(intptr_t group) {
    return FNFBLEXERGETUSERKEYWORDSDIR() + "/" + FNFBLEXERGETDICTFILENAME(group);
}

bool GrowTokens(TFBTOKENSTREAM* stream, intptr_t cap);

// Appends tokens through a cursor into the stream's room: the lexing loop makes sure of room for
// the one token a step adds, so adding is a store. A failed allocation ends the stream early.
struct TLexer {
    TFBTOKENSTREAM* S;
    TFBTOKEN* OUT;   // the next token's place
    TFBTOKEN* STOP;  // the room or the target ends here
    bool FAILED{false};
    [[gnu::always_inline]] void Add(intptr_t kind, intptr_t start, intptr_t len, intptr_t line, intptr_t group,
                                    intptr_t word = FBW_NONE) {
        *OUT++ = TFBTOKEN{(int32_t)kind, (int32_t)start, (int32_t)len, (int32_t)line, (int16_t)group, (int16_t)word};
    }
    void Sync() { S->COUNT = OUT - S->TOKENS; }
    void Aim(intptr_t target) {
        OUT = S->TOKENS + S->COUNT;
        STOP = S->TOKENS + std::min(target, S->CAPACITY);
    }
    // Room for one more token; false once the stream holds target tokens or memory ran out.
    bool Room(intptr_t target) {
        if (OUT < STOP) return true;
        Sync();
        if (S->COUNT >= target) return false;
        if (!GrowTokens(S, S->CAPACITY > 0 ? S->CAPACITY * 2 : TOKEN_FIRST_CAPACITY)) {
            FAILED = true;
            return false;
        }
        Aim(target);
        return true;
    }
};

// Lexes from where the cursor stands until the stream holds `target` tokens or the text ends
// (then the EOF token is added and the cursor is done).
void LexSome(TFBLEXCURSOR& cur, TFBTOKENSTREAM* stream, intptr_t target) {
    if (cur.DONE) return;
    const char* buffer = cur.SRC;
    const intptr_t len = cur.LEN;
    const bool join = cur.JOIN;
    const TKWSNAPSHOT& snap = *cur.SNAP;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer);
    TLexer lx{stream, nullptr, nullptr};
    lx.Aim(target);
    const TWORDTABLE& words = Words();
    // Keywords and parser words in the snapshot's table; the parser words alone without one.
    const bool table_keyed = !snap.LOOKUP.empty();
    const TSLOT* slots = table_keyed ? snap.LOOKUP.data() : words.SLOTS.data();
    const uint32_t* tags = table_keyed ? snap.LOOKUPTAGS.data() : words.TAGS.data();
    const size_t slot_count = table_keyed ? snap.LOOKUP.size() : words.SLOTS.size();
    const uint64_t* filter = table_keyed ? snap.LOOKUPFILTER.data() : words.FILTER.data();
    const bool search_entries = !table_keyed && !snap.ENTRIES.empty();
    intptr_t i = cur.POS, line = cur.LINE;
    bool stmt = cur.STMT, pending = cur.PENDING;
    if (i == 0 && len >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
    auto skipToLineEnd = [&]() {
        while (i < len && p[i] != '\r' && p[i] != '\n') ++i;
    };
    // A word at i: keyword or identifier, or a "rem" remark skipped to the line end.
    auto lexWord = [&]() {
        intptr_t s = i, n;
        TWORDKEY key;
#if defined(__SSE2__)
        if (len - s >= 16) {  // the bytes that end the word give its key
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s));
            unsigned other = ~WordBytes(v) & 0xFFFFu;
            i = other ? s + __builtin_ctz(other) : WordEnd(p, s + 16, len);
            n = i - s;
            key = KeyOfVector(v, n);
        } else
#endif
        {
            i = WordEnd(p, i, len);
            n = i - s;
            key = KeyOfWord(p + s, n, p + len);
        }
        bool suffix = i < len && IsSuffixByte(p[i]);
        if (suffix) ++i;
        if (n >= KW_MAX_WORD || suffix) {
            lx.Add(FBTOK_IDENT, s, i - s, line, -1);
            stmt = false;
            return;
        }
        if (n == 3 && key.HEAD[0] == REM_HEAD && stmt) {
            skipToLineEnd();
            return;
        }
        intptr_t group = -1, word = FBW_NONE;
        if (MayBeInTable(filter, key)) {  // most identifiers are not: they are not hashed
            key = WithHash(key);
            if (const TSLOT* slot = FindSlot(tags, slots, slot_count, key, [&](int32_t index) {
                    if (index < 0) return false;
                    const std::string& w = snap.ENTRIES[(size_t)index].WORD;
                    for (intptr_t k = (intptr_t)KEY_BYTES; k < n; ++k)
                        if ((unsigned char)w[(size_t)k] != LowerAscii(p[s + k])) return false;
                    return true;
                })) {
                word = slot->WORD;
                if (slot->GROUP >= 0 && snap.HIGHLIGHT[slot->GROUP]) group = slot->GROUP;
            }
        }
        if (search_entries) [[unlikely]] {  // a dictionary without its table: searched
            char low[KW_MAX_WORD];
            for (intptr_t k = 0; k < n; ++k) low[k] = (char)LowerAscii(p[s + k]);
            group = GroupOf(snap, FindEntry(snap, std::string_view(low, (size_t)n)));
        }
        lx.Add(group >= 0 ? FBTOK_KEYWORD : FBTOK_IDENT, s, n, line, group, word);
        stmt = false;
    };
    while (true) {
        if (i >= len || !lx.Room(target)) break;
        unsigned char c = p[i];
        if (IsBlank(c)) {  // a step of its own: most tokens have none before them
            do ++i;
            while (i < len && IsBlank(p[i]));
            if (i >= len) break;
            c = p[i];
        }
        // Words are the most common start, and no other case starts with a letter or "_".
        if (kCharClass.CLASS[c] & CC_START) {
            if (c == '_' && !(i + 1 < len && (IsWordChar(p[i + 1]) || IsTypeSuffix(p[i + 1])))) {
                ++i;
                pending = true;
                if (!join) lx.Add(FBTOK_CONTINUATION, i - 1, 1, line, -1);
                continue;
            }
            lexWord();
            continue;
        }
        if (c == '\r' || c == '\n') {
            intptr_t n = (c == '\r' && i + 1 < len && p[i + 1] == '\n') ? 2 : 1;
            if (!(pending && join)) {
                lx.Add(FBTOK_EOL, i, n, line, -1);
                stmt = true;
            }
            ++line;
            pending = false;
            i += n;
            continue;
        }
        if (c == '\'') {
            skipToLineEnd();
            continue;
        }
        if (c == '/' && i + 1 < len && p[i + 1] == '\'') {
            intptr_t depth = 1;
            i += 2;
            while (i < len) {
                unsigned char d = p[i];
                if (d == '/' && i + 1 < len && p[i + 1] == '\'') {
                    ++depth;
                    i += 2;
                } else if (d == '\'' && i + 1 < len && p[i + 1] == '/') {
                    i += 2;
                    if (--depth == 0) break;
                } else if (d == '\r') {
                    ++line;
                    i += (i + 1 < len && p[i + 1] == '\n') ? 2 : 1;
                } else if (d == '\n') {
                    ++line;
                    ++i;
                } else {
                    ++i;
                }
            }
            continue;
        }
        if ((c == '!' && i + 1 < len && p[i + 1] == '"') || c == '"') {
            bool escaped = c == '!';
            intptr_t start = i, startLine = line;
            intptr_t pos = escaped ? i + 1 : i;
            intptr_t n = FNSCANSTRINGLITERAL(buffer, len, pos, line, escaped);
            lx.Add(FBTOK_STRING, start, n, startLine, -1);
            i = pos;
            stmt = false;
            continue;
        }
        if (c == '#' && stmt) {
            intptr_t s = i++;
            while (i < len && IsBlank(p[i])) ++i;
            while (i < len && IsWordChar(p[i])) ++i;
            lx.Add(FBTOK_DIRECTIVE, s, i - s, line, -1);
            stmt = false;
            continue;
        }
        if (IsDigit(c)) {
            intptr_t s = i;
            while (i < len && IsDigit(p[i])) ++i;
            if (i + 1 < len && p[i] == '.' && IsDigit(p[i + 1])) {
                ++i;
                while (i < len && IsDigit(p[i])) ++i;
            }
            if (i < len && (p[i] == 'E' || p[i] == 'e' || p[i] == 'D' || p[i] == 'd')) {
                intptr_t j = i + 1;
                if (j < len && (p[j] == '+' || p[j] == '-')) ++j;
                if (j < len && IsDigit(p[j])) {
                    while (j < len && IsDigit(p[j])) ++j;
                    i = j;
                }
            }
            while (i < len && IsNumberSuffix(p[i])) ++i;
            lx.Add(FBTOK_NUMBER, s, i - s, line, -1);
            stmt = false;
            continue;
        }
        if (c == '&' && i + 1 < len) {
            unsigned char b = LowerAscii(p[i + 1]);
            if (b == 'h' || b == 'o' || b == 'b') {
                intptr_t s = i;
                i += 2;
                auto isDigitOfBase = [b](unsigned char d) {
                    if (b == 'h') return IsDigit(d) || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
                    if (b == 'o') return d >= '0' && d <= '7';
                    return d == '0' || d == '1';
                };
                while (i < len && isDigitOfBase(p[i])) ++i;
                while (i < len && IsNumberSuffix(p[i])) ++i;
                lx.Add(FBTOK_NUMBER, s, i - s, line, -1);
                stmt = false;
                continue;
            }
        }
        intptr_t n = 1;
        if (i + 1 < len) {  // the pairs +=, -=, *=, /=, \=, &=, ->, <>, <=, >=, =>
            unsigned char d = p[i + 1];
            switch (c) {
                case '+': case '*': case '/': case '\\': case '&': n = d == '=' ? 2 : 1; break;
                case '-': n = d == '=' || d == '>' ? 2 : 1; break;
                case '<': n = d == '>' || d == '=' ? 2 : 1; break;
                case '>': n = d == '=' ? 2 : 1; break;
                case '=': n = d == '>' ? 2 : 1; break;
                default: break;
            }
        }
        lx.Add(FBTOK_OPERATOR, i, n, line, -1, n == 1 ? (intptr_t)words.OPS[c] : (intptr_t)FBW_NONE);
        stmt = n == 1 && c == ':';
        i += n;
    }
    cur.POS = i;
    cur.LINE = line;
    cur.STMT = stmt;
    cur.PENDING = pending;
    lx.Sync();
    if (i < len && !lx.FAILED) return;
    cur.DONE = true;
    SUBAPPENDTOKEN(stream, FBTOK_EOF, len, 0, line, -1);
}

void LexAll(const char* buffer, intptr_t len, TFBTOKENSTREAM* stream, bool join, const TKWSNAPSHOT& snap) {
    TFBLEXCURSOR cur;
    cur.SRC = buffer;
    cur.LEN = len;
    cur.JOIN = join;
    cur.SNAP = &snap;
    LexSome(cur, stream, INTPTR_MAX);
}

}  // namespace

std::shared_ptr<const TKWSNAPSHOT> FNFBLEXERKEYWORDSNAPSHOT() {
    std::lock_guard<std::mutex> lock(G_KWSNAPSHOTLOCK);
    return G_PKWSNAPSHOT;
}

void SUBFBTOKENSTREAMINIT(TFBTOKENSTREAM* stream) {
    if (!stream) return;
    *stream = TFBTOKENSTREAM{nullptr, 0, nullptr, 0, 0};
}

void SUBFBLEXERDROPSPARETOKENS() {
    TSPARELIST& l = spare_list();
    std::lock_guard<std::mutex> g(l.LOCK);
    for (TSPARETOKENS* t : l.THREADS) std::free(t->BLOCK.exchange(nullptr, std::memory_order_acq_rel));
}

void SUBFBTOKENSTREAMFREE(TFBTOKENSTREAM* stream) {
    if (!stream) return;
    KeepSpareTokens(stream->TOKENS);
    *stream = TFBTOKENSTREAM{nullptr, 0, nullptr, 0, 0};
}

namespace {
// Makes room for cap tokens; false when memory ran out. Slots beyond COUNT are never read, so
// they need no clearing, and pages of them never written are never touched.
bool GrowTokens(TFBTOKENSTREAM* stream, intptr_t cap) {
    {
        size_t bytes = sizeof(TFBTOKEN) * (size_t)cap;
        void* grown = nullptr;
        if (stream->TOKENS && malloc_usable_size(stream->TOKENS) >= bytes) {
            grown = stream->TOKENS;  // a reused spare block is already large enough
        } else if ((grown = TakeSpareTokens(bytes))) {
            if (stream->COUNT > 0) std::memcpy(grown, stream->TOKENS, sizeof(TFBTOKEN) * (size_t)stream->COUNT);
            std::free(stream->TOKENS);
        } else {
            grown = std::realloc(stream->TOKENS, bytes);
            if (!grown) return false;
        }
        stream->TOKENS = static_cast<TFBTOKEN*>(grown);
        stream->CAPACITY = cap;
    }
    return true;
}
}  // namespace

void SUBAPPENDTOKEN(TFBTOKENSTREAM* stream, intptr_t kind, intptr_t start, intptr_t length, intptr_t line,
                    intptr_t kwgroup, intptr_t word) {
    if (stream->COUNT >= stream->CAPACITY &&
        !GrowTokens(stream, stream->CAPACITY > 0 ? stream->CAPACITY * 2 : TOKEN_FIRST_CAPACITY))
        return;
    stream->TOKENS[stream->COUNT++] =
        TFBTOKEN{(int32_t)kind, (int32_t)start, (int32_t)length, (int32_t)line, (int16_t)kwgroup, (int16_t)word};
}

int16_t FNFBWORDID(std::string_view lower) {
    if (lower.empty()) return FBW_NONE;
    if (lower.size() == 1 && !IsLetter((unsigned char)lower[0])) return Words().OPS[(unsigned char)lower[0]];
    const TWORDTABLE& words = Words();
    const TSLOT* slot = FindSlot(words.TAGS.data(), words.SLOTS.data(), words.SLOTS.size(), KeyOfText(lower),
                                 [](int32_t) { return false; });
    return slot ? slot->WORD : (int16_t)FBW_NONE;
}

std::string_view FNFBWORDTEXT(intptr_t id) { return id > 0 && id < FBW_COUNT ? kWordTexts[id] : std::string_view(); }

intptr_t FNSCANSTRINGLITERAL(const char* buffer, intptr_t length, intptr_t& pos, intptr_t& line, bool escaped) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer);
    intptr_t open = pos, j = pos + 1;
    // Takes the line end at j (CR LF as one) and counts it.
    auto takeLineEnd = [&]() {
        j += (p[j] == '\r' && j + 1 < length && p[j + 1] == '\n') ? 2 : 1;
        ++line;
    };
    while (j < length) {
        unsigned char c = p[j];
        if (escaped && c == '\\') {
            if (j + 1 >= length) {
                j = length;
                break;
            }
            ++j;
            if (p[j] == '\r' || p[j] == '\n') takeLineEnd();
            else ++j;
            continue;
        }
        if (c == '"') {
            if (!escaped && j + 1 < length && p[j + 1] == '"') {
                j += 2;
                continue;
            }
            ++j;
            break;
        }
        if (c == '\r' || c == '\n') {
            takeLineEnd();
            break;
        }
        ++j;
    }
    pos = j;
    return (j - open) + (escaped ? 1 : 0);
}

void SUBFBLEXBUFFER(const char* buffer, intptr_t length, TFBTOKENSTREAM* stream, intptr_t join) {
    if (!stream) return;
    KeepSpareTokens(stream->TOKENS);
    stream->TOKENS = nullptr;
    stream->SRC = buffer;
    stream->SRCLEN = length;
    stream->COUNT = 0;
    stream->CAPACITY = 0;
    if (!buffer || length <= 0) {
        SUBAPPENDTOKEN(stream, FBTOK_EOF, 0, 0, 1, -1);
        return;
    }
    if (length > INT32_MAX) stream->SRCLEN = length = INT32_MAX;
    // Real code has a token every five or six bytes: sized for one every three, the array is
    // never moved, and the part never used is never touched.
    GrowTokens(stream, std::max<intptr_t>(TOKEN_FIRST_CAPACITY, length / 3 + 2));
    std::shared_ptr<const TKWSNAPSHOT> snap = FNFBLEXERKEYWORDSNAPSHOT();
    LexAll(buffer, length, stream, join != 0, *snap);
}

void SUBFBLEXBEGIN(const char* buffer, intptr_t length, TFBTOKENSTREAM* stream, intptr_t join,
                   std::shared_ptr<const TKWSNAPSHOT>& snap, TFBLEXCURSOR* cur) {
    if (!stream || !cur) return;
    KeepSpareTokens(stream->TOKENS);
    length = buffer ? std::min<intptr_t>(std::max<intptr_t>(length, 0), INT32_MAX) : 0;
    *stream = TFBTOKENSTREAM{buffer, length, nullptr, 0, 0};
    *cur = TFBLEXCURSOR();
    snap = FNFBLEXERKEYWORDSNAPSHOT();
    cur->SRC = buffer;
    cur->LEN = length;
    cur->JOIN = join != 0;
    cur->SNAP = snap.get();
    // Every token but the last takes a byte of text: room for all of them is never outgrown, so
    // tokens never move while being read; only the pages the window reaches are touched.
    if (!GrowTokens(stream, length + 2)) cur->LEN = 0;
}

void SUBFBLEXMORE(TFBLEXCURSOR* cur, TFBTOKENSTREAM* stream, intptr_t count) {
    if (cur && stream) LexSome(*cur, stream, std::min<intptr_t>(count, stream->CAPACITY));
}

std::string FNFBGETTOKENTEXT(const TFBTOKENSTREAM* stream, intptr_t index) {
    if (!stream || !stream->SRC || index < 0 || index >= stream->COUNT) return "";
    const TFBTOKEN& t = stream->TOKENS[index];
    if (t.LENGTH <= 0 || t.START < 0 || t.START + t.LENGTH > stream->SRCLEN) return "";
    return std::string(stream->SRC + t.START, (size_t)t.LENGTH);
}

void SUBFBLEXERFORMATKEYWORDSCASE(char* buffer, intptr_t length, intptr_t keyword_case) {
    if (keyword_case < 1 || keyword_case > 3 || length <= 0 || !buffer) return;
    SUBFBLEXERLOADKEYWORDS();
    SUBFBLEXERPUBLISHSWITCHES();
    std::shared_ptr<const TKWSNAPSHOT> snap = FNFBLEXERKEYWORDSNAPSHOT();
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    s.SRC = buffer;
    s.SRCLEN = length;
    LexAll(buffer, length, &s, false, *snap);
    for (intptr_t k = 0; k < s.COUNT; ++k) {
        const TFBTOKEN& t = s.TOKENS[k];
        if (t.KIND != FBTOK_KEYWORD || t.START < 0 || t.LENGTH <= 0 || t.START + t.LENGTH > length) continue;
        char* w = buffer + t.START;
        if (keyword_case == 1) {
            for (intptr_t j = 0; j < t.LENGTH; ++j)
                if (w[j] >= 'a' && w[j] <= 'z') w[j] = (char)(w[j] - 32);
        } else if (keyword_case == 2) {
            for (intptr_t j = 0; j < t.LENGTH; ++j) w[j] = (char)LowerAscii((unsigned char)w[j]);
        } else if (t.LENGTH < KW_MAX_WORD) {
            std::string canon = CanonicalOf(*snap, LowerText(std::string_view(w, (size_t)t.LENGTH)));
            if ((intptr_t)canon.size() == t.LENGTH) std::memcpy(w, canon.data(), canon.size());
        }
    }
    SUBFBTOKENSTREAMFREE(&s);
}

std::string FNFBLEXERGETDICTFILENAME(intptr_t group) {
    static const char* const kExtra[] = {"keywordsasm", "keywordsbat", "keywordscpp", "keywordsrc", "keywordssh"};
    if (group >= 0 && group < KW_FB_GROUPS) return "keywords" + std::to_string(group);
    if (group >= KW_FB_GROUPS && group < KW_FILE_COUNT) return kExtra[group - KW_FB_GROUPS];
    return "";
}

std::string FNNORMALIZEPATHSEP(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string FNFBLEXERGETUSERKEYWORDSDIR() {
#ifdef _WIN32  // the configuration folder in the user's profile
    return FNWINCONFIGFILEPATH(WINCFG_KEYWORDSDIR);
#else
    const char* env = std::getenv("HOME");
    std::string home = env ? env : "";
    if (home.empty()) home = ".";
    home = FNNORMALIZEPATHSEP(FNDBGOSTOUTF8STRING(home));
    if (!home.empty() && home.back() == '/') home.pop_back();
    return FNNORMALIZEPATHSEP(home + "/.Zunvar/keywords");
#endif
}

// The program's default list that would be copied for the user's missing file of one group; false when
// the user already has an entry of that name or the program has no such list.
static bool default_list_to_copy(const std::string& dir, intptr_t g, std::string& bytes) {
    std::string name = FNFBLEXERGETDICTFILENAME(g);
    std::string user = FNDBGUTF8TOOSPATH(dir + "/" + name);
    std::string prog = FNDBGUTF8TOOSPATH(FNGETEXEDIR() + "/keywords/" + name);
#ifdef _WIN32  // by wide names
    if (FNWINFILEEXISTS(user) || FNWINDIREXISTS(user)) return false;
    if (!FNWINFILEEXISTS(prog)) return false;
#else
    struct stat st;
    if (lstat(user.c_str(), &st) == 0) return false;  // any existing entry is the user's
    if (stat(prog.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
#endif
    return ReadWholeFile(prog, bytes);
}

void SUBFBLEXERENSUREUSERKEYWORDSDIR() {
    std::string dir = FNFBLEXERGETUSERKEYWORDSDIR();
    g_mkdir_with_parents(FNDBGUTF8TOOSPATH(dir).c_str(), 0755);
    for (intptr_t g = 0; g < KW_FILE_COUNT; ++g) {
        std::string bytes;
        if (!default_list_to_copy(dir, g, bytes)) continue;
        // Through a temporary file, so a failed copy never leaves a short list under the real name.
        FNFSWRITEFILEORLOG(dir + "/" + FNFBLEXERGETDICTFILENAME(g), bytes);
    }
}

// copy_defaults false (the first load at start-up) reads a missing user list from the program's copy
// instead of writing it first: the copies are made by SUBFBLEXERENSUREUSERKEYWORDSDIR later, with the
// same bytes, and the start does not wait for them to reach the disk.
static void load_keywords(bool copy_defaults) {
    std::string dir = FNFBLEXERGETUSERKEYWORDSDIR();
    if (copy_defaults) SUBFBLEXERENSUREUSERKEYWORDSDIR();
    auto snap = std::make_shared<TKWSNAPSHOT>();
    for (intptr_t g = 0; g < KW_FILE_COUNT; ++g) {
        std::string text;
        bool read = (!copy_defaults && default_list_to_copy(dir, g, text)) ||
                    ReadWholeFile(FNDBGUTF8TOOSPATH(UserKeywordFile(g)), text);
        if (!read || text.empty()) continue;
        if (g < KW_FB_GROUPS) {
            snap->SCIFB[g] = SciListOf(text);
            ForEachWord(text, [&](std::string_view w) {
                snap->ENTRIES.push_back(TFBKEYWORDENTRY{LowerText(w), std::string(w), g});
            });
        } else {
            snap->SCIEXTRA[g - KW_FB_GROUPS] = SciListOf(text);
        }
    }
    std::stable_sort(snap->ENTRIES.begin(), snap->ENTRIES.end(),
                     [](const TFBKEYWORDENTRY& a, const TFBKEYWORDENTRY& b) { return a.WORD < b.WORD; });
    BuildLookup(*snap);
    CopySwitches(*snap);
    snap->LOADED = true;
    Publish(std::move(snap));
}

void SUBFBLEXERRELOADKEYWORDS() { load_keywords(true); }

void SUBFBLEXERLOADKEYWORDS() {
    if (!FNFBLEXERKEYWORDSNAPSHOT()->LOADED) load_keywords(false);
}

void SUBFBLEXERPUBLISHSWITCHES() {
    std::shared_ptr<const TKWSNAPSHOT> cur = FNFBLEXERKEYWORDSNAPSHOT();
    if (!SwitchesDiffer(*cur)) return;
    auto snap = std::make_shared<TKWSNAPSHOT>(*cur);
    CopySwitches(*snap);
    Publish(std::move(snap));
}

std::string FNFBLEXERGETSCIKEYWORDSTRING(intptr_t group) {
    SUBFBLEXERLOADKEYWORDS();
    SUBFBLEXERPUBLISHSWITCHES();
    if (group < 0 || group >= KW_FB_GROUPS) return "";
    std::shared_ptr<const TKWSNAPSHOT> snap = FNFBLEXERKEYWORDSNAPSHOT();
    return snap->HIGHLIGHT[group] ? snap->SCIFB[group] : "";
}

std::string FNFBLEXERGETEXTRASCIKEYWORDSTRING(intptr_t index) {
    SUBFBLEXERLOADKEYWORDS();
    if (index < 0 || index >= KW_EXTRA_LISTS) return "";
    return FNFBLEXERKEYWORDSNAPSHOT()->SCIEXTRA[index];
}

intptr_t FNFBLEXERLOOKUPKEYWORDSET(const std::string& lower_word) {
    return LookupGroup(*FNFBLEXERKEYWORDSNAPSHOT(), lower_word);
}

std::string FNFBLEXERGETCANONICALKEYWORD(const std::string& lower_word) {
    return CanonicalOf(*FNFBLEXERKEYWORDSNAPSHOT(), lower_word);
}

void SUBFBLEXERCOLLECTKEYWORDSBYPREFIX(const std::string& prefix, bool types_only, std::vector<std::string>& out,
                                       intptr_t& count) {
    std::shared_ptr<const TKWSNAPSHOT> snap = FNFBLEXERKEYWORDSNAPSHOT();
    if (snap->ENTRIES.empty()) return;
    if (count < 0) count = 0;
    for (auto it = LowerBound(*snap, prefix); it != snap->ENTRIES.end(); ++it) {
        if (it->WORD.compare(0, prefix.size(), prefix) != 0) break;
        if (it->GROUP < 0 || it->GROUP >= KW_FB_GROUPS || !snap->AUTOCOMPLETE[it->GROUP]) continue;
        if (types_only && it->GROUP != 1) continue;
        if ((intptr_t)out.size() <= count) out.resize((size_t)count + 1);
        out[(size_t)count++] = it->WORD;
        if (count >= KW_COLLECT_LIMIT) break;
    }
}
