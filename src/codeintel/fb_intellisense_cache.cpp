#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "codeintel/fb_index_pool.h"
#include "codeintel/fb_intellisense_cache.h"
#include "editor/encoding_utils.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

static constexpr uint32_t CACHE_MAGIC = 0x46424333;
static constexpr int64_t MAX_CACHE_STRING = 1048576;
static constexpr int64_t MAX_CACHE_INCLUDES = 4095;
// The fewest bytes a file and a symbol record take: stored counts are trusted only that far.
static constexpr size_t MIN_FILE_RECORD = 16;
static constexpr size_t MIN_SYMBOL_RECORD = 38;

// ---- slot records ----

void SUBISCACHECLEARSLOT(TSYSCACHE& slot) {
    SUBFBSYMBOLTABLEFREE(&slot.SYMBOLS);
    SUBFBSYMBOLTABLEINIT(&slot.SYMBOLS);
    slot.FILES.clear();
    slot.FILES.shrink_to_fit();
    slot.FILEBUCKETS.clear();
    slot.FILECOUNT = slot.FILECAPACITY = slot.FILEBUCKETCOUNT = 0;
    slot.DIRTY = false;
}

void SUBSYSCACHECLEAR(const THISHELD&, TSYSCACHE& slot) { SUBISCACHECLEARSLOT(slot); }

int64_t FNISPATHBUCKET(const std::string& key, int64_t buckets) {
    return (int64_t)(FNISHASHPATHLOWER(key) & (uint32_t)(buckets - 1));
}

// Whether two paths are one file for the cache: equal but for letter case and slash direction,
// as their FNISPATHKEY forms are (compared without making those).
static bool same_path_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto key = [](unsigned char c) {
        return c == '\\' ? (unsigned char)'/' : c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && key((unsigned char)a[i]) != key((unsigned char)b[i])) return false;
    return true;
}

// FNISPATHBUCKET of the path's key, from the path itself: the hash folds case and slashes too.
static int64_t path_bucket(const std::string& path, int64_t buckets) {
    return (int64_t)(FNISHASHPATHLOWER(path) & (uint32_t)(buckets - 1));
}

// The slot operations proper; the public forms below require the lock, these also serve private records.
int64_t FNISCACHEFINDFILE(const TSYSCACHE& slot, const std::string& path) {
    if (slot.FILECOUNT == 0 || slot.FILEBUCKETCOUNT == 0) return -1;
    for (int64_t i = slot.FILEBUCKETS[path_bucket(path, slot.FILEBUCKETCOUNT)]; i >= 0; i = slot.FILES[i].NEXTINDEX)
        if (same_path_key(slot.FILES[i].PATH, path)) return i;
    return -1;
}

static void rebuild_file_index(TSYSCACHE& slot) {
    int64_t buckets = 256;
    while (buckets < slot.FILECOUNT * 2) buckets *= 2;
    slot.FILEBUCKETS.assign((size_t)buckets, -1);
    slot.FILEBUCKETCOUNT = buckets;
    for (int64_t i = 0; i < slot.FILECOUNT; ++i) {
        int64_t b = path_bucket(slot.FILES[i].PATH, buckets);
        slot.FILES[i].NEXTINDEX = slot.FILEBUCKETS[b];
        slot.FILEBUCKETS[b] = i;
    }
}

int64_t FNISCACHETRACKFILE(TSYSCACHE& slot, const std::string& path, double time) {
    if (slot.FILECOUNT == slot.FILECAPACITY) {
        slot.FILECAPACITY = slot.FILECAPACITY ? slot.FILECAPACITY * 2 : 128;
        slot.FILES.reserve((size_t)slot.FILECAPACITY);
    }
    TSYSCACHEFILE rec;
    rec.PATH = FNNORMALIZESLASHES(path);
    rec.MODTIME = time;
    slot.FILES.push_back(std::move(rec));
    int64_t index = slot.FILECOUNT++;
    if (slot.FILEBUCKETCOUNT > 0 && slot.FILEBUCKETCOUNT * 3 >= slot.FILECOUNT * 4) {
        int64_t b = path_bucket(slot.FILES[index].PATH, slot.FILEBUCKETCOUNT);
        slot.FILES[index].NEXTINDEX = slot.FILEBUCKETS[b];
        slot.FILEBUCKETS[b] = index;
    } else {
        rebuild_file_index(slot);
    }
    return index;
}

void SUBISCACHESETINCLUDES(TSYSCACHE& slot, int64_t index, const std::string* names, int64_t count) {
    if (index < 0 || index >= slot.FILECOUNT) return;
    TSYSCACHEFILE& rec = slot.FILES[index];
    rec.INCLUDES.clear();
    if (names && count > 0) rec.INCLUDES.assign(names, names + count);
    rec.INCLUDECOUNT = (int64_t)rec.INCLUDES.size();
}

int64_t FNSYSCACHEFINDFILE(const THISHELD&, const TSYSCACHE& slot, const std::string& path) {
    return FNISCACHEFINDFILE(slot, path);
}

int64_t FNSYSCACHETRACKFILE(const THISHELD&, TSYSCACHE& slot, const std::string& path, double time) {
    return FNISCACHETRACKFILE(slot, path, time);
}

void SUBSYSCACHESETFILEINCLUDES(const THISHELD&, TSYSCACHE& slot, int64_t index, const std::string* names,
                                int64_t count) {
    SUBISCACHESETINCLUDES(slot, index, names, count);
}

// ---- cache file image ----

namespace {
// Writes into a buffer sized beforehand: the image is measured first, then filled in one pass.
struct TCACHEWRITER {
    char* p;
    void i32(int32_t v) {
        uint32_t u = (uint32_t)v;
        p[0] = (char)(u & 255);
        p[1] = (char)((u >> 8) & 255);
        p[2] = (char)((u >> 16) & 255);
        p[3] = (char)(u >> 24);
        p += 4;
    }
    void str(const std::string& s) {
        i32((int32_t)s.size());
        if (!s.empty()) memcpy(p, s.data(), s.size());
        p += s.size();
    }
    void f64(double d) {
        uint64_t u;
        memcpy(&u, &d, 8);
        for (int i = 0; i < 8; ++i) *p++ = (char)((u >> (8 * i)) & 255);
    }
    void byte(uint8_t b) { *p++ = (char)b; }
};

size_t symbol_bytes(const TFBSYMBOL& s) {
    return 6 * 4 + s.NAME.size() + s.TYPETEXT.size() + s.BASETYPE.size() + s.SIGNATURE.size() + s.OWNER.size() +
           s.FILEPATH.size() + 3 * 4 + 2;
}

// Where the parts of an image go: the header, folders and file records first, then the symbols
// in parts of IMAGE_PART records, each measured and written on the index pool.
constexpr intptr_t IMAGE_PART = 8192;
struct TIMAGELAYOUT {
    std::vector<size_t> PARTS;  // offset of each part of the symbols
    size_t TOTAL{0};
};

TIMAGELAYOUT image_layout(const TSYSCACHE& slot, const std::string& signature) {
    size_t head = 4 + 12 + slot.COMPILERINCDIR1.size() + slot.COMPILERINCDIR2.size() + signature.size() + 4;
    for (int64_t i = 0; i < slot.FILECOUNT; ++i) {
        const TSYSCACHEFILE& f = slot.FILES[i];
        head += 4 + f.PATH.size() + 8 + 4;
        for (const auto& inc : f.INCLUDES) head += 4 + inc.size();
    }
    head += 4;
    intptr_t count = slot.SYMBOLS.SYMBOLCOUNT, parts = (count + IMAGE_PART - 1) / IMAGE_PART;
    TIMAGELAYOUT l;
    l.PARTS.assign((size_t)parts + 1, 0);
    SUBISPOOLFOR(parts, 1, [&](int64_t first, int64_t last) {
        for (int64_t p = first; p < last; ++p) {
            size_t n = 0;
            for (intptr_t i = p * IMAGE_PART; i < std::min(count, (p + 1) * IMAGE_PART); ++i)
                n += symbol_bytes(slot.SYMBOLS.SYMBOLS[i]);
            l.PARTS[(size_t)p + 1] = n;
        }
    });
    l.PARTS[0] = head;
    for (size_t p = 1; p < l.PARTS.size(); ++p) l.PARTS[p] += l.PARTS[p - 1];
    l.TOTAL = l.PARTS.back();
    l.PARTS.pop_back();
    return l;
}

void fill_image(const TSYSCACHE& slot, const std::string& signature, const TIMAGELAYOUT& l, char* out) {
    TCACHEWRITER w{out};
    w.i32((int32_t)CACHE_MAGIC);
    w.str(slot.COMPILERINCDIR1);
    w.str(slot.COMPILERINCDIR2);
    w.str(signature);
    w.i32((int32_t)slot.FILECOUNT);
    for (int64_t i = 0; i < slot.FILECOUNT; ++i) {
        const TSYSCACHEFILE& f = slot.FILES[i];
        w.str(f.PATH);
        w.f64(f.MODTIME);
        w.i32((int32_t)f.INCLUDES.size());
        for (const auto& inc : f.INCLUDES) w.str(inc);
    }
    w.i32((int32_t)slot.SYMBOLS.SYMBOLCOUNT);
    intptr_t count = slot.SYMBOLS.SYMBOLCOUNT;
    SUBISPOOLFOR((int64_t)l.PARTS.size(), 1, [&](int64_t first, int64_t last) {
        for (int64_t p = first; p < last; ++p) {
            TCACHEWRITER pw{out + l.PARTS[(size_t)p]};
            for (intptr_t i = p * IMAGE_PART; i < std::min(count, (p + 1) * IMAGE_PART); ++i) {
                const TFBSYMBOL& s = slot.SYMBOLS.SYMBOLS[i];
                pw.str(s.NAME);
                pw.i32((int32_t)s.KIND);
                pw.str(s.TYPETEXT);
                pw.str(s.BASETYPE);
                pw.str(s.SIGNATURE);
                pw.str(s.OWNER);
                pw.str(s.FILEPATH);
                pw.i32((int32_t)s.STARTLINE);
                pw.i32((int32_t)s.ENDLINE);
                pw.byte(s.ISPRIVATE ? 1 : 0);
                pw.byte(s.ISPOINTER ? 1 : 0);
            }
        }
    });
}
}  // namespace

std::string FNSYSCACHEBUILDIMAGE(const THISHELD&, const TSYSCACHE& slot, const std::string& signature) {
    TIMAGELAYOUT l = image_layout(slot, signature);
    std::string out(l.TOTAL, '\0');
    fill_image(slot, signature, l, out.data());
    return out;
}

namespace {
// Where the decoded records' hints go: the vectors are still being sized over their room on
// another thread while the records are decoded into it.
struct THINTSAT {
    TFBSORTKEY* SORTKEYS;
    uint32_t* NAMEFOLDS;
    uint32_t* OWNERFOLDS;
    uint64_t* OWNED;
};

// A stored little-endian int32, read whole.
inline uint32_t le32(const char* p) {
    uint32_t u;
    memcpy(&u, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    u = __builtin_bswap32(u);
#endif
    return u;
}

// Bounds-checked reader over a cache file image; any violation marks it bad.
struct TCACHEREADER {
    std::string_view data;
    size_t pos = 0;
    bool bad = false;

    bool need(size_t n) {
        if (bad || data.size() - pos < n) bad = true;
        return !bad;
    }
    int32_t i32() {
        if (!need(4)) return 0;
        uint32_t u = le32(data.data() + pos);
        pos += 4;
        return (int32_t)u;
    }
    double f64() {
        if (!need(8)) return 0;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= (uint64_t)(unsigned char)data[pos + i] << (8 * i);
        pos += 8;
        double d;
        memcpy(&d, &u, 8);
        return d;
    }
    uint8_t byte() {
        if (!need(1)) return 0;
        return (uint8_t)data[pos++];
    }
    std::string_view view() {
        int32_t len = i32();
        if (len < 0 || len > MAX_CACHE_STRING) bad = true;
        if (bad || !need((size_t)len)) return {};
        std::string_view s = data.substr(pos, (size_t)len);
        pos += (size_t)len;
        return s;
    }
    std::string str() { return std::string(view()); }
    // Symbols of one file follow each other and share texts: a field that repeats the bytes of
    // the record before takes that record's text without hashing them.
    struct TLASTTEXT {
        std::string_view BYTES;
        uint32_t TEXT{0};
        bool SET{false};
    };
    // Returns the text's number in the batch.
    uint32_t text(TFBTEXT& out, TFBTEXTBATCH& batch, TLASTTEXT& last, bool fold) {
        std::string_view s = view();
        if (!last.SET || s != last.BYTES) {
            last = TLASTTEXT{s, batch.ADD(s, out, fold), true};
        } else {
            batch.ADDAGAIN(last.TEXT, out);
        }
        return last.TEXT;
    }
    int32_t count() {
        int32_t n = i32();
        if (n < 0) bad = true;
        return bad ? 0 : n;
    }
    // Steps over one symbol record, checking its lengths as view() does. Half a million records
    // are stepped over on one thread before their parts are decoded: the lengths are read whole,
    // and the fixed fields after a text are checked with it.
    static bool skip_text(const char* d, size_t& at, size_t end, size_t after) {
        if (end - at < 4) return false;
        uint32_t u = le32(d + at);
        at += 4;
        if (u > (uint32_t)MAX_CACHE_STRING || end - at < u + after) return false;
        at += u + after;
        return true;
    }
    bool skip_symbol() {
        if (bad) return false;
        const char* d = data.data();
        size_t at = pos, end = data.size();
        // The name and the kind, four texts, the path with the lines and the two flags.
        bool ok = skip_text(d, at, end, 4) && skip_text(d, at, end, 0) && skip_text(d, at, end, 0) &&
                  skip_text(d, at, end, 0) && skip_text(d, at, end, 0) && skip_text(d, at, end, 4 + 4 + 2);
        if (ok) pos = at;
        else bad = true;
        return ok;
    }
    // Reads one symbol record checked by skip_symbol before, its texts queued in the batch; last
    // holds the texts of the record before, which the next one often repeats. The folds of the
    // name and the owner (0 for none) go to the hints for adopting the records.
    void symbol(TFBSYMBOL& s, TFBTEXTBATCH& batch, TLASTTEXT* last, const THINTSAT& hints, int32_t index) {
        std::string_view name = view();
        hints.SORTKEYS[index] = FNFBSORTKEY(name, index);
        hints.NAMEFOLDS[index] = batch.FOLDOF(batch.ADD(name, s.NAME, true));
        s.KIND = i32();
        text(s.TYPETEXT, batch, last[1], false);
        text(s.BASETYPE, batch, last[2], false);
        text(s.SIGNATURE, batch, last[3], false);
        uint32_t owner = text(s.OWNER, batch, last[4], true);
        hints.OWNERFOLDS[index] = s.OWNER.empty() ? 0 : batch.FOLDOF(owner);
        if (!s.OWNER.empty()) hints.OWNED[index >> 6] |= (uint64_t)1 << (index & 63);  // parts of whole words
        text(s.FILEPATH, batch, last[5], false);
        s.STARTLINE = i32();
        s.ENDLINE = i32();
        s.ISPRIVATE = byte() ? 1 : 0;
        s.ISPOINTER = byte() ? 1 : 0;
    }
};
}  // namespace

namespace {
constexpr int32_t PART = 8192;  // records decoded by one task
// The most bytes a valid symbol record takes: six texts at their longest and the fixed fields.
constexpr size_t MAX_SYMBOL_RECORD = 6 * (4 + (size_t)MAX_CACHE_STRING) + 4 + 4 + 4 + 2;

// The texts of the records decoded by a part's batch go in place of their marks.
void fill_part(TFBSYMBOL* records, const TFBTEXTBATCH& batch, int32_t from, int32_t count) {
    for (int32_t i = from; i < from + count; ++i) {
        TFBSYMBOL& s = records[i];
        batch.FILL(s.NAME);
        batch.FILL(s.TYPETEXT);
        batch.FILL(s.BASETYPE);
        batch.FILL(s.SIGNATURE);
        batch.FILL(s.OWNER);
        batch.FILL(s.FILEPATH);
    }
}

// Decodes the `count` records checked before that `bytes` hold into place `from` of the records
// and of the hints for adopting them, and interns their texts while their bytes are in the cache.
// False when memory ran out or the bytes were not those records (the records are then filled as
// far as it went, empty where not reached).
bool decode_part(std::string_view bytes, TFBSYMBOL* records, const THINTSAT& hints, int32_t from, int32_t count) {
    constexpr int32_t RUN = 1024;  // records whose texts are matched against each other
    TCACHEREADER r{bytes};
    TCACHEREADER::TLASTTEXT last[6];
    TFBTEXTBATCH batch(true);
    bool whole = true;
    try {
        batch.RESERVE((size_t)count, 2 * RUN);
        for (int32_t first = from; first < from + count; first += RUN) {
            batch.NEWRUN();
            int32_t end = std::min(from + count, first + RUN);
            for (int32_t i = first; i < end; ++i) r.symbol(records[i], batch, last, hints, i);
        }
    } catch (const std::bad_alloc&) {
        whole = false;
    }
    if (whole) whole = batch.INTERNDEFERRED();
    fill_part(records, batch, from, count);  // the marks go whatever happened
    if (!whole || r.bad || r.pos != bytes.size()) return false;  // a file changed since it was checked
    SUBFBSORTKEYS(hints.SORTKEYS + from, hints.SORTKEYS + from + count);  // hints.SORTEDRUN
    return true;
}

// Room for the n records and their hints, made on the pool: the vectors' pages are taken in
// slices at once (taking), in the order of the records they hold, and two tasks (making) size
// the vectors over each slice as soon as it is taken, a part at a time, telling how far they are
// in RECORDS and HINTS, so that the first parts are decoded while the rest is made; FAILED when
// there is no memory for them.
struct TROOM {
    static constexpr size_t SLICE = (size_t)4 << 20;
    std::atomic<size_t> RECORDS{0};
    std::atomic<size_t> HINTS{0};
    bool FAILED{false};
    // Each block's slices, taken or not: the records, the sort keys, the name and owner folds.
    struct TBLOCK {
        const char* DATA{nullptr};
        size_t BYTES{0};
        size_t ITEM{1};  // bytes of one record's item
        std::unique_ptr<std::atomic<bool>[]> TAKEN;
        // Returns once the slices holding the items before `end` are taken.
        void wait_taken(size_t end) const {
            for (size_t k = 0; k * SLICE < std::min(BYTES, end * ITEM); ++k) TAKEN[k].wait(false);
        }
    };
    TBLOCK BLOCKS[4];
    // Whether the records and hints before `end` are there.
    bool MADE(size_t end) const {
        return RECORDS.load(std::memory_order_acquire) >= end && HINTS.load(std::memory_order_acquire) >= end;
    }
};
void make_room(std::vector<TFBSYMBOL>& records, TFBADOPTHINTS& hints, size_t n, TISTASKGROUP& taking,
               TISTASKGROUP& making, TROOM& room) {
    struct TSLICE {
        size_t FIRST;  // the first record it holds
        TROOM::TBLOCK* BLOCK;
        size_t INDEX;
    };
    std::vector<TSLICE> slices;
    try {
        records.reserve(n);
        hints.SORTKEYS.reserve(n);
        hints.NAMEFOLDS.reserve(n);
        hints.OWNERFOLDS.reserve(n);
        hints.OWNED.assign((n + 63) / 64, 0);
        const std::pair<const void*, size_t> blocks[] = {{records.data(), sizeof(TFBSYMBOL)},
                                                         {hints.SORTKEYS.data(), sizeof(TFBSORTKEY)},
                                                         {hints.NAMEFOLDS.data(), sizeof(uint32_t)},
                                                         {hints.OWNERFOLDS.data(), sizeof(uint32_t)}};
        for (size_t b = 0; b < 4; ++b) {
            TROOM::TBLOCK& block = room.BLOCKS[b];
            block.DATA = (const char*)blocks[b].first;
            block.ITEM = blocks[b].second;
            block.BYTES = n * block.ITEM;
            SUBISADVISELARGEPAGES(block.DATA, block.BYTES);
            size_t count = (block.BYTES + TROOM::SLICE - 1) / TROOM::SLICE;
            block.TAKEN = std::make_unique<std::atomic<bool>[]>(count);
            for (size_t k = 0; k < count; ++k) slices.push_back(TSLICE{k * TROOM::SLICE / block.ITEM, &block, k});
        }
    } catch (const std::bad_alloc&) {
        room.FAILED = true;
        return;
    }
    std::stable_sort(slices.begin(), slices.end(),
                     [](const TSLICE& a, const TSLICE& b) { return a.FIRST < b.FIRST; });
    for (const TSLICE& slice : slices) {
        TROOM::TBLOCK* block = slice.BLOCK;
        size_t k = slice.INDEX;
        SUBISPOOLRUN(taking, [block, k] {
            size_t at = k * TROOM::SLICE, len = std::min(TROOM::SLICE, block->BYTES - at);
            SUBISMAPPAGES(block->DATA + at, len);
            SUBISTOUCHPAGES(block->DATA + at, len);  // before the tasks that size the vectors
            block->TAKEN[k].store(true, std::memory_order_release);
            block->TAKEN[k].notify_all();
        });
    }
    // Within the room reserved: nothing is allocated, nothing moves. The records and the hints
    // are made by two tasks at once, queued after every slice they wait for.
    SUBISPOOLRUN(making, [&records, &room, n] {
        for (size_t at = 0; at < n;) {
            at = std::min(n, at + (size_t)PART);
            room.BLOCKS[0].wait_taken(at);
            records.resize(at);
            room.RECORDS.store(at, std::memory_order_release);
        }
    });
    SUBISPOOLRUN(making, [&hints, &room, n] {
        for (size_t at = 0; at < n;) {
            at = std::min(n, at + (size_t)PART);
            for (size_t b = 1; b < 4; ++b) room.BLOCKS[b].wait_taken(at);
            hints.SORTKEYS.resize(at);
            hints.NAMEFOLDS.resize(at);
            hints.OWNERFOLDS.resize(at);
            room.HINTS.store(at, std::memory_order_release);
        }
    });
}

// The symbol count stored after the file records that r is at, read ahead of them (checked as
// reading them checks them), or -1 when they are bad; at is where the symbol records start.
int32_t symbols_after_files(TCACHEREADER r, int32_t files, size_t& at) {
    for (int32_t i = 0; i < files && !r.bad; ++i) {
        r.view();
        r.f64();
        int32_t n = r.count();
        if (n > MAX_CACHE_INCLUDES) r.bad = true;
        for (int32_t k = 0; k < n && !r.bad; ++k) r.view();
    }
    int32_t symbols = r.count();
    at = r.pos;
    return r.bad ? -1 : symbols;
}

// A file's stored time, checked against the disk once the file records are in.
struct TSTOREDTIME {
    std::string_view PATH;  // as stored, in the image
    double STORED;
    int64_t INDEX;
};

// Reads the file records that r is at into out, checked by symbols_after_files before; a file
// stored twice keeps the includes of its last record. False when memory ran out.
bool read_file_records(TCACHEREADER r, int32_t files, TSYSCACHE& out, std::vector<TSTOREDTIME>& times) {
    try {
        size_t file_room = std::min<size_t>((size_t)files, r.data.size() / MIN_FILE_RECORD);
        out.FILES.reserve(file_room);
        times.reserve(file_room);
        std::string path;
        for (int32_t i = 0; i < files && !r.bad; ++i) {
            std::string_view stored_path = r.view();
            path.assign(stored_path.data(), stored_path.size());
            double stored = r.f64();
            int32_t n = r.count();
            if (n > MAX_CACHE_INCLUDES) r.bad = true;
            std::vector<std::string> includes;
            includes.reserve(r.bad ? 0 : (size_t)n);
            for (int32_t k = 0; k < n && !r.bad; ++k) includes.emplace_back(r.view());
            if (r.bad) break;
            int64_t index = FNISCACHEFINDFILE(out, path);
            if (index < 0) index = FNISCACHETRACKFILE(out, path, -1.0);
            TSYSCACHEFILE& rec = out.FILES[(size_t)index];  // the includes of its last record
            rec.INCLUDES = std::move(includes);
            rec.INCLUDECOUNT = (int64_t)rec.INCLUDES.size();
            times.push_back(TSTOREDTIME{stored_path, stored, index});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !r.bad;
}

// Each file's time on disk: a file stored twice takes the time of its last record, as when the
// records are applied in order.
void check_file_times(TSYSCACHE& out, const std::vector<TSTOREDTIME>& times) {
    std::string path;
    for (const TSTOREDTIME& t : times) {
        double now = FNISGETFILEMODTIME(path.assign(t.PATH.data(), t.PATH.size()));
        out.FILES[(size_t)t.INDEX].MODTIME = (now == 0.0 || std::abs(now - t.STORED) > 0.0001) ? -1.0 : t.STORED;
    }
}
}  // namespace

namespace {
// All len bytes of the file at offset at; false when fewer are there or reading fails.
#ifndef _WIN32
bool read_at(int fd, char* to, size_t len, size_t at) {
    while (len > 0) {
        ssize_t n = pread(fd, to, len, (off_t)at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        to += n;
        at += (size_t)n;
        len -= (size_t)n;
    }
    return true;
}
#endif

// Where an image's bytes come from: all of them in memory, or a file read a stretch at a time.
// A cache file runs to a hundred megabytes and fresh pages are most of what a warm start pays
// for: a file's bytes pass through a few buffers used again and again instead.
struct TIMAGESOURCE {
    std::string_view WHOLE;
    int FD{-1};  // read from when set
    size_t SIZE{0};
    // len bytes from offset at; false when fewer are there or reading fails.
    bool read(char* to, size_t len, size_t at) const {
#ifndef _WIN32
        return FD >= 0 && read_at(FD, to, len, at);
#else
        (void)to;
        (void)len;
        (void)at;
        return false;
#endif
    }
};

// Bytes on whole large pages, kept for the reads after.
class TBYTES {
public:
    TBYTES() = default;
    TBYTES(const TBYTES&) = delete;
    TBYTES& operator=(const TBYTES&) = delete;
    ~TBYTES() { drop(); }
    char* data() const { return data_; }
    // Room for n bytes, the first `keep` kept; false when there is no memory for them.
    bool room(size_t n, size_t keep = 0) {
        if (n <= room_) return true;
        size_t want = (n + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
        char* d = (char*)::operator new(want, std::align_val_t(LARGE_PAGE_BYTES), std::nothrow);
        if (!d) return false;
        SUBISADVISELARGEPAGES(d, want);
        if (keep) memcpy(d, data_, keep);
        drop();
        data_ = d;
        room_ = want;
        return true;
    }

private:
    void drop() {
        if (data_) ::operator delete(data_, std::align_val_t(LARGE_PAGE_BYTES));
        data_ = nullptr;
        room_ = 0;
    }
    char* data_{nullptr};
    size_t room_{0};
};

// A stretch of the image from BASE on, moved along it as it is read through.
struct TWINDOW {
    static constexpr size_t STRETCH = LARGE_PAGE_BYTES;  // one large page
    const TIMAGESOURCE& SRC;
    TBYTES BUF;
    size_t BASE{0};
    std::string_view VIEW;
    bool at_end() const { return BASE + VIEW.size() == SRC.SIZE; }
    // Moves the window to start at `from`, inside it or at its end, holding at least `need`
    // bytes or all that are left; false when reading fails.
    bool reach(size_t from, size_t need) {
        if (from > SRC.SIZE) return false;
        if (SRC.FD < 0) {
            BASE = from;
            VIEW = SRC.WHOLE.substr(from);
            return true;
        }
        bool inside = from >= BASE && from <= BASE + VIEW.size();
        size_t keep = inside ? BASE + VIEW.size() - from : 0;
        size_t len = std::max(keep, std::min(SRC.SIZE - from, std::max(need, STRETCH)));
        if (keep && from > BASE) memmove(BUF.data(), BUF.data() + (from - BASE), keep);
        BASE = from;
        VIEW = {};
        if (!BUF.room(len, keep) || (len > keep && !SRC.read(BUF.data() + keep, len - keep, from + keep))) return false;
        VIEW = std::string_view(BUF.data(), len);
        return true;
    }
};

// Buffers the parts read from a file go through, each taken again by the parts after.
struct TSPARE {
    std::mutex LOCK;
    std::vector<std::unique_ptr<TBYTES>> FREE;
    std::unique_ptr<TBYTES> take() {
        std::lock_guard<std::mutex> g(LOCK);
        if (FREE.empty()) return std::unique_ptr<TBYTES>(new (std::nothrow) TBYTES);
        std::unique_ptr<TBYTES> b = std::move(FREE.back());
        FREE.pop_back();
        return b;
    }
    void give(std::unique_ptr<TBYTES> b) {
        std::lock_guard<std::mutex> g(LOCK);
        try {
            FREE.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
        }
    }
};

// Decodes the part of len bytes at `at`: from an image in memory where it lies, from a file
// through a spare buffer.
bool decode_stretch(const TIMAGESOURCE& src, TSPARE& spare, size_t at, size_t len, TFBSYMBOL* records,
                    const THINTSAT& hints, int32_t from, int32_t count) {
    if (src.FD < 0) return decode_part(src.WHOLE.substr(at, len), records, hints, from, count);
    std::unique_ptr<TBYTES> buf = spare.take();
    bool ok = buf && buf->room(len) && src.read(buf->data(), len, at) &&
              decode_part(std::string_view(buf->data(), len), records, hints, from, count);
    if (buf) spare.give(std::move(buf));
    return ok;
}

// What the head of an image says: where its file and symbol records start, how many there are.
struct THEAD {
    ECACHEREAD RESULT{ECACHEREAD::MISMATCH};
    bool CUT{false};  // the bytes ended before the head did
    int32_t FILES{0};
    size_t FILESAT{0};
    int32_t SYMBOLS{0};
    size_t SYMBOLSAT{0};
};
THEAD read_head(std::string_view bytes, const std::string& dir1, const std::string& signature) {
    THEAD head;
    TCACHEREADER r{bytes};
    uint32_t magic = (uint32_t)r.i32();
    if (r.bad || magic != CACHE_MAGIC) {
        head.CUT = r.bad;
        return head;
    }
    std::string stored1 = r.str();
    r.str();  // folder 2 is not compared
    std::string stored_sig = r.str();
    if (r.bad) {
        head.CUT = true;
        return head;
    }
    if (FNISPATHKEY(stored1) != FNISPATHKEY(dir1) || stored_sig != signature) {
        head.RESULT = ECACHEREAD::CHANGED;
        return head;
    }
    head.FILES = r.count();
    head.FILESAT = r.pos;
    head.SYMBOLS = r.bad ? -1 : symbols_after_files(r, head.FILES, head.SYMBOLSAT);
    head.CUT = head.SYMBOLS < 0;
    if (!head.CUT) head.RESULT = ECACHEREAD::OK;
    return head;
}

ECACHEREAD read_image(const TIMAGESOURCE& src, const std::string& dir1, const std::string& signature,
                      TSYSCACHE& out, const TISFILESCHECKED& files_checked) {
    TWINDOW w{src};
    THEAD head;
    // The head is read again from a window twice as long while it runs past it.
    for (size_t need = TWINDOW::STRETCH;; need *= 2) {
        if (!w.reach(0, need)) return ECACHEREAD::MISMATCH;
        head = read_head(w.VIEW, dir1, signature);
        if (!head.CUT || w.at_end()) break;
    }
    if (head.RESULT != ECACHEREAD::OK) return head.RESULT;
    // out is private to the caller until it is swapped in: no lock here.
    // No valid image holds more records than its size allows: that many are made room for, on
    // the pool, from here on; meanwhile a task reads the file records and looks up their times
    // on disk, while this thread finds where each part of the symbol records starts in one pass
    // over their lengths. Each part found is decoded on the pool into its place as soon as its
    // room is made.
    const int32_t symbols = head.SYMBOLS;
    size_t room = std::min<size_t>((size_t)symbols, src.SIZE / MIN_SYMBOL_RECORD);
    if (room != (size_t)symbols) return ECACHEREAD::MISMATCH;
    // The file records stay where the task reading them finds them while the window moves on.
    std::string head_copy;
    try {
        if (src.FD >= 0) head_copy.assign(w.VIEW.data(), head.SYMBOLSAT);
    } catch (const std::bad_alloc&) {
        return ECACHEREAD::MISMATCH;  // out of memory reads as a mismatch, as below
    }
    const std::string_view head_bytes = src.FD >= 0 ? std::string_view(head_copy) : src.WHOLE.substr(0, head.SYMBOLSAT);
    std::vector<TFBSYMBOL> records;
    TFBADOPTHINTS hints;
    TROOM made;
    TSPARE spare;
    std::vector<TSTOREDTIME> times;
    bool files_read = false;
    TISTASKGROUP taking, making, filing, arranging, decoding, checked;
    struct TWAITALL {  // the tasks write these locals until they are done, whichever way this returns
        TISTASKGROUP& TAKING;
        TISTASKGROUP& MAKING;
        TISTASKGROUP& FILING;
        TISTASKGROUP& ARRANGING;
        TISTASKGROUP& CHECKED;
        ~TWAITALL() {
            SUBISPOOLWAIT(FILING);  // before CHECKED: it queues there
            SUBISPOOLWAIT(CHECKED);
            SUBISPOOLWAIT(ARRANGING);
            SUBISPOOLWAIT(TAKING);
            SUBISPOOLWAIT(MAKING);
        }
    } wait_all{taking, making, filing, arranging, checked};
    make_room(records, hints, room, taking, making, made);
    // The records are handed on as soon as they are checked: what follows writes the symbols only.
    const TCACHEREADER files_at{head_bytes, head.FILESAT};
    const int32_t files = head.FILES;
    SUBISPOOLRUN(filing, [files_at, files, &out, &times, &files_read, &files_checked, &checked] {
        files_read = read_file_records(files_at, files, out, times);
        if (files_read) check_file_times(out, times);
        if (files_read && files_checked) SUBISPOOLRUN(checked, [&files_checked, &out] { files_checked(out); });
    });
    // The table's chains, buckets and name order are made meanwhile too, all on fresh pages, and
    // the text pool's room for the parts' texts (most records bring a text of their own).
    SUBISPOOLRUN(arranging, [&hints, room] { FNFBADOPTMAKEROOM(hints, (intptr_t)room); });
    SUBISPOOLRUN(arranging, [room] { SUBFBTEXTPOOLMAKEROOM(room / 4 * 3); });
    // Where the records and hints go, taken before the vectors are sized over their room: the
    // decoding tasks write there, never through the vectors.
    TFBSYMBOL* const records_at = records.data();
    const THINTSAT hints_at{hints.SORTKEYS.data(), hints.NAMEFOLDS.data(), hints.OWNERFOLDS.data(), hints.OWNED.data()};
    std::vector<size_t> starts;  // where each part starts in the image, and where the last ends
    starts.reserve(room / PART + 2);
    std::atomic<bool> decoded{true};
    size_t submitted = 0;
    // Hands over the parts found whose room is made (all found, with all_made).
    auto submit_found = [&](bool all_made) {
        for (; submitted + 1 < starts.size(); ++submitted) {
            int32_t from = (int32_t)submitted * PART, count = std::min(PART, symbols - from);
            if (!all_made && !made.MADE((size_t)from + (size_t)count)) break;
            size_t at = starts[submitted], len = starts[submitted + 1] - at;
            SUBISPOOLRUN(decoding, [&src, &spare, records_at, &hints_at, &decoded, at, len, from, count] {
                if (!decode_stretch(src, spare, at, len, records_at, hints_at, from, count)) decoded = false;
            });
        }
    };
    bool bad = !w.reach(head.SYMBOLSAT, TWINDOW::STRETCH);
    TCACHEREADER r{w.VIEW};
    // Steps over the record at r, moving the window on where the record may run past it: once
    // the window holds the longest a record can be, or the rest of the image, it is bad.
    auto skip = [&]() -> bool {
        if (r.skip_symbol()) return true;
        size_t at = r.pos;
        while (!w.at_end() && w.VIEW.size() - at < MAX_SYMBOL_RECORD) {
            size_t need = w.VIEW.size() - at < TWINDOW::STRETCH ? TWINDOW::STRETCH : MAX_SYMBOL_RECORD;
            if (!w.reach(w.BASE + at, need)) return false;
            r = TCACHEREADER{w.VIEW};
            at = 0;
            if (r.skip_symbol()) return true;
        }
        return false;
    };
    for (int32_t first = 0; first < symbols && !bad; first += PART) {
        starts.push_back(w.BASE + r.pos);
        // A part is handed over once the next one starts: its records are all checked.
        if (!made.FAILED) submit_found(false);
        for (int32_t i = first, end = std::min(symbols, first + PART); i < end && !bad; ++i) bad = !skip();
    }
    if (!bad) starts.push_back(w.BASE + r.pos);
    SUBISPOOLWAIT(taking);
    SUBISPOOLWAIT(making);
    if (!bad && !made.FAILED) submit_found(true);
    SUBISPOOLWAIT(decoding);
    SUBISPOOLWAIT(filing);
    SUBISPOOLWAIT(arranging);
    // Out of memory while decoding reads as a mismatch too: the caller clears the slot.
    if (bad || made.FAILED || !files_read || !decoded) return ECACHEREAD::MISMATCH;
    hints.SORTEDRUN = PART;
    SUBFBSYMBOLTABLEADOPT(&out.SYMBOLS, std::move(records), hints);
    return ECACHEREAD::OK;
}
}  // namespace

ECACHEREAD FNSYSCACHEREADIMAGE(std::string_view image, const std::string& dir1, const std::string& signature,
                               TSYSCACHE& out, const TISFILESCHECKED& files_checked) {
    return read_image(TIMAGESOURCE{image, -1, image.size()}, dir1, signature, out, files_checked);
}

gboolean FNIDLEISLOGMESSAGE(gpointer text) {
    if (text) SUBLOGOUTPUT((const char*)text);
    g_free(text);
    return FALSE;
}

static void post_log(const std::string& line) { g_idle_add(FNIDLEISLOGMESSAGE, g_strdup(line.c_str())); }

// A cache file open for reading, read as it is decoded: not mapped, for each 4 KiB page of a file
// mapping traps the first time the process touches it, populated or not, and a file cut under a
// mapping faults where a read comes up short. On Windows it is mapped whole.
#ifdef _WIN32
struct TIMAGEFILE {
    const void* BASE{nullptr};
    size_t SIZE{0};
    ~TIMAGEFILE() {
        if (BASE) SUBWINUNMAPFILE(BASE);
    }
    TIMAGESOURCE SOURCE() const {
        std::string_view whole = BASE ? std::string_view((const char*)BASE, SIZE) : std::string_view();
        return TIMAGESOURCE{whole, -1, whole.size()};
    }
};

static bool open_image_file(const std::string& path, TIMAGEFILE& out) { return FNWINMAPFILE(path, out.BASE, out.SIZE); }
#else
struct TIMAGEFILE {
    int FD{-1};
    size_t SIZE{0};
    ~TIMAGEFILE() {
        if (FD >= 0) close(FD);
    }
    TIMAGESOURCE SOURCE() const { return TIMAGESOURCE{{}, FD, SIZE}; }
};

static bool open_image_file(const std::string& path, TIMAGEFILE& out) {
    out.FD = open(FNUTF8TOOSPATH(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (out.FD < 0) return false;
    struct stat st;
    if (fstat(out.FD, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.SIZE = (size_t)st.st_size;
    return true;
}
#endif

// The file is read and decoded before the lock is taken; only the swap happens under it.
bool SUBSYSCACHELOADFROMDISK(intptr_t slot, const TISSETTINGS& settings, const TISFILESCHECKED& files_checked) {
    if (slot < 0 || slot > 1) return false;
    {
        THISLOCK lock;
        if (G_ASYSCACHES[slot].LOADED) return false;
    }
    TSYSCACHE fresh;
    SUBFBSYMBOLTABLEINIT(&fresh.SYMBOLS);
    SUBISDETECTCOMPILERINCLUDEDIRS(slot, settings, fresh.COMPILERINCDIR1, fresh.COMPILERINCDIR2);
    TIMAGEFILE image;
    std::string message;
    bool whole = false;
    if (open_image_file(FNISGETSYSCACHEFILEPATH(slot), image)) {
        ECACHEREAD result = read_image(image.SOURCE(), fresh.COMPILERINCDIR1,
                                       FNISGETGLOBALINCLUDESIGNATURE(settings.INCLUDEDIRS), fresh, files_checked);
        whole = result == ECACHEREAD::OK;
        if (whole) {
            SUBFBPARSERENSURESORTEDINDEX(&fresh.SYMBOLS);
        } else {
            SUBISCACHECLEARSLOT(fresh);  // a damaged file never leaves a half-filled slot
            message = result == ECACHEREAD::CHANGED
                          ? "IntelliSense: symbol cache #%1 invalidated and cleared (compiler or include paths changed)."
                          : "IntelliSense: symbol cache #%1 invalidated and cleared (format mismatch).";
        }
    }
    {
        THISLOCK lock;
        TSYSCACHE& live = G_ASYSCACHES[slot];
        if (live.LOADED) return false;  // another thread got there first
        SUBISCACHECLEARSLOT(live);
        live = std::move(fresh);
        live.LOADED = true;
        live.DIRTY = false;
    }
    if (!message.empty()) post_log(FNLANGFMT1("LOG_IS_CACHE_INVALIDATED", message, std::to_string(slot + 1)));
    return whole;
}

// The image's pages are taken outside the lock (tens of megabytes of fresh memory); the lock is
// held to measure the slot and to write it into them.
void SUBSYSCACHESAVETODISK(intptr_t slot, const TISSETTINGS& settings) {
    if (slot < 0 || slot > 1) return;
    std::string signature = FNISGETGLOBALINCLUDESIGNATURE(settings.INCLUDEDIRS);
    size_t size = 0;
    {
        THISLOCK lock;
        TSYSCACHE& live = G_ASYSCACHES[slot];
        if (!live.DIRTY) return;
        size = image_layout(live, signature).TOTAL;
    }
    std::string image;
    try {
        // Its fresh pages are taken on the pool before they are cleared and filled on this thread.
        image.reserve(size);
        SUBISPREPAREPAGES(image.data(), size);
        image.resize(size);
    } catch (const std::bad_alloc&) {
        return;  // failing to write the cache file is silent
    }
    {
        THISLOCK lock;
        TSYSCACHE& live = G_ASYSCACHES[slot];
        if (!live.DIRTY) return;  // saved meanwhile
        live.DIRTY = false;
        TIMAGELAYOUT l = image_layout(live, signature);  // again: the slot may have changed
        image.resize(l.TOTAL);
        fill_image(live, signature, l, image.data());
    }
    if (!image.empty()) FNFSWRITEFILEORLOG(FNISGETSYSCACHEFILEPATH(slot), image);
}

// ---- merging parsed headers ----

bool FNISCACHERECORDFRESH(const TSYSCACHEFILE& record, double mtime) {
    return record.MODTIME > 0 && std::abs(record.MODTIME - mtime) <= 0.0001;
}

bool FNISCACHETRACKHEADER(const THISHELD&, TSYSCACHE& slot, const std::string& path, double mtime,
                          const TFBSYMBOLTABLE& parsed, bool changed) {
    int64_t index = FNISCACHEFINDFILE(slot, path);
    if (index >= 0 && FNISCACHERECORDFRESH(slot.FILES[index], mtime)) return false;
    if (changed) {
        std::string key = FNISPATHKEY(path);
        TFBSYMBOLTABLE kept;
        SUBFBSYMBOLTABLEINIT(&kept);
        SUBFBSYMBOLTABLERESERVE(&kept, slot.SYMBOLS.SYMBOLCOUNT);
        for (intptr_t i = 0; i < slot.SYMBOLS.SYMBOLCOUNT; ++i)
            if (FNISPATHKEY(slot.SYMBOLS.SYMBOLS[i].FILEPATH) != key)
                SUBFBSYMBOLTABLEADD(&kept, std::move(slot.SYMBOLS.SYMBOLS[i]));
        SUBFBSYMBOLTABLEFREE(&slot.SYMBOLS);
        slot.SYMBOLS = std::move(kept);
    }
    if (index < 0) index = FNISCACHETRACKFILE(slot, path, mtime);  // dropping symbols leaves the file records
    slot.FILES[index].MODTIME = mtime;
    SUBISCACHESETINCLUDES(slot, index, parsed.INCLUDES.data(), parsed.INCLUDECOUNT);
    slot.DIRTY = true;
    return true;
}

void SUBISCACHEAPPENDHEADERS(const THISHELD&, TSYSCACHE& slot, std::vector<TFBSYMBOLTABLE>& parsed) {
    if (parsed.empty()) return;
    SUBFBSYMBOLTABLEAPPENDALL(&slot.SYMBOLS, parsed);
    parsed.clear();
    slot.DIRTY = true;
}
