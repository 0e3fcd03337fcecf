#include "codeintel/fb_intellisense.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "codeintel/fb_intellisense_cache.h"
#include "codeintel/fb_intellisense_private.h"
#include "codeintel/fb_intellisense_search.h"
#include "codeintel/fb_index_pool.h"
#include "codeintel/fb_intellisense_scan.h"
#include "codeintel/fb_intellisense_calltips.h"
#include "codeintel/fb_intellisense_update.h"
#include "editor/encoding_utils.h"
#include "editor/fb_lexer.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "settings/theme_manager.h"
#include "shell/lang_manager.h"
#include "shell/thread_handoff.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

// Always exists: a lock taken before initialisation or after shut-down still locks.
std::mutex G_HISMUTEX;
TSYSCACHE G_ASYSCACHES[2];
TVISITEDSET G_TVISIBLEHEADERSSET;
bool G_BVISIBLEHEADERSREADY = false;
TFBSYMBOLTABLE G_TPROJSYMTABLE;
TFBSYMBOLTABLE G_TACTIVEFILETABLE;
std::string G_SACTIVEFILEPATH;
std::atomic<int64_t> G_IPROJSCANGENERATION{0};
std::atomic<int64_t> G_IACTIVEPARSEGENERATION{0};
std::atomic<int64_t> G_IISHEADERSPARSED{0};

THISLOCK::THISLOCK() { G_HISMUTEX.lock(); }

THISLOCK::~THISLOCK() { G_HISMUTEX.unlock(); }


static void reset_visible_set(const THISHELD&) {
    SUBVISITEDSETFREE(G_TVISIBLEHEADERSSET);
    G_TVISIBLEHEADERSSET.BUCKETS.assign(256, -1);
    G_TVISIBLEHEADERSSET.BUCKETCOUNT = 256;
}

// ---- include walks ----

namespace {
bool generation_moved(const std::atomic<int64_t>* gen, int64_t expected) {
    return gen && gen->load() != expected;
}

bool has_prefix_nocase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && g_ascii_strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

void SUBISSLOTKNOWNDIRS(intptr_t slot, std::string& d1, std::string& d2) {
    THISLOCK lock;
    d1 = G_ASYSCACHES[slot].COMPILERINCDIR1;
    d2 = G_ASYSCACHES[slot].COMPILERINCDIR2;
}

namespace {
// What a walk asks of a path it meets: an include file (FNCHECKFILEEXISTSSIMPLE), a regular
// file (FNFSFILEEXISTS) and its time (FNISGETFILEMODTIME), from one look at it where it can.
struct TISFILEFACTS {
    bool INCLUDABLE{false};
    bool REGULAR{false};
    double MTIME{0.0};
};

TISFILEFACTS look_at_file(const std::string& path) {
    TISFILEFACTS f;
#ifdef _WIN32
    f.INCLUDABLE = FNCHECKFILEEXISTSSIMPLE(path);
    if (f.INCLUDABLE) {
        f.REGULAR = FNFSFILEEXISTS(path);
        f.MTIME = FNISGETFILEMODTIME(path);
    }
#else
    struct stat st;
    std::string p = FNNORMALIZESLASHES(path);
    if (p.empty() || stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return f;
    if (!FNISOPENSFORREADING(p.c_str())) return f;
    f.INCLUDABLE = true;
    f.REGULAR = S_ISREG(st.st_mode);
    f.MTIME = FNISSTATLOCALDAYS(st);
#endif
    return f;
}

// One include walk: where it merges, what it has seen, and the parses running ahead of it.
struct TISWALK {
    intptr_t SLOT{0};
    TFBSYMBOLTABLE* PROJECTTABLE{nullptr};
    bool PROJECTTABLESHARED{false};
    std::string PROJECTDIR;
    TVISITEDSET* VISITED{nullptr};
    const TISSETTINGS* SETTINGS{nullptr};
    const std::atomic<int64_t>* GENERATION{nullptr};
    int64_t EXPECTED{0};
    TISPREFETCH* AHEAD{nullptr};
    // Parsed headers whose file records are in the slot and whose symbols go in together.
    std::vector<TFBSYMBOLTABLE> GATHERED;
    intptr_t GATHEREDSYMBOLS{0};
    // The include search of the walk, made on its first use, and what it has found of each path
    // it looked at (slash-normalised): a header included from many files is looked at once.
    std::unique_ptr<TSEARCHCONTEXT> SEARCH;
    std::unordered_map<std::string, TISFILEFACTS> FACTS;
    // Set for a walk beside the load of the slot, against the file records just read (private
    // to the load, read without the lock): a header to parse stops it as STALE, and its own
    // parses are counted in PARSED until its result is taken.
    const TSYSCACHE* RECORDS{nullptr};
    bool STALE{false};
    int64_t PARSED{0};
};

bool walk_stopped(const TISWALK& w) { return w.STALE || generation_moved(w.GENERATION, w.EXPECTED); }

const TISFILEFACTS& facts_of(TISWALK& w, const std::string& path) {
    std::string key = FNNORMALIZESLASHES(path);
    auto it = w.FACTS.find(key);
    if (it == w.FACTS.end()) it = w.FACTS.emplace(std::move(key), look_at_file(path)).first;
    return it->second;
}

// A slot just read from its file has checked every file's time against the disk: the files it
// found unchanged are taken as looked at, a header changed or gone since is looked at anew.
// The caller holds the lock, or the slot is still private to its load.
void take_checked_files(TISWALK& w, const TSYSCACHE& slot) {
    w.FACTS.reserve((size_t)slot.FILECOUNT);
    for (int64_t i = 0; i < slot.FILECOUNT; ++i) {
        const TSYSCACHEFILE& f = slot.FILES[(size_t)i];
        if (f.MODTIME > 0) w.FACTS.emplace(FNNORMALIZESLASHES(f.PATH), TISFILEFACTS{true, true, f.MODTIME});
    }
}

// The facts looked at for the walk path, when they answer for it as the path itself would.
const TISFILEFACTS* known_facts(const TISWALK& w, const std::string& path) {
    auto it = w.FACTS.find(path);
    if (it == w.FACTS.end() || !it->second.INCLUDABLE || FNTRIMBLANKS(path) != path) return nullptr;
    return &it->second;
}

// Headers' symbols are put into the slot this many at a time: placed and linked in one step on
// the pool rather than one by one, and never long after their file records.
constexpr intptr_t GATHER_SYMBOLS = 1 << 16;

void put_gathered(TISWALK& w) {
    if (w.GATHERED.empty()) return;
    THISLOCK lock;
    SUBISCACHEAPPENDHEADERS(lock.HELD(), G_ASYSCACHES[w.SLOT], w.GATHERED);
    w.GATHEREDSYMBOLS = 0;
}

// The files the names stand for, in the order the file gives them.
// The slot's include folders are those of the walk's start, as for the parses ahead.
std::vector<std::string> resolve_includes(TISWALK& w, const std::string& file_dir,
                                          const std::string* names, size_t count) {
    std::vector<std::string> out;
    if (count == 0) return out;
    if (!w.SEARCH) {
        std::string d1, d2;
        if (w.RECORDS) {
            d1 = w.RECORDS->COMPILERINCDIR1;
            d2 = w.RECORDS->COMPILERINCDIR2;
        } else {
            SUBISSLOTKNOWNDIRS(w.SLOT, d1, d2);
        }
        w.SEARCH = std::make_unique<TSEARCHCONTEXT>();
        SUBISMAKESEARCHCONTEXT(*w.SEARCH, "", w.PROJECTDIR, *w.SETTINGS, d1, d2);
    }
    w.SEARCH->paths.FILEDIR = file_dir;
    auto includable = [&w](const std::string& path) { return facts_of(w, path).INCLUDABLE; };
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string resolved = FNFBRESOLVEINCLUDEPATHWITH(names[i], w.SEARCH->paths, includable);
        if (!resolved.empty()) out.push_back(std::move(resolved));
    }
    return out;
}

// Files this walk has not seen yet are parsed ahead while it works through the ones before;
// place is where the walk meets the file that includes them.
void submit_ahead(const TISWALK& w, const std::vector<std::string>& files, intptr_t depth,
                  std::vector<int32_t>& place) {
    if (!w.AHEAD) return;
    place.push_back(0);
    for (const auto& f : files) {
        if (!FNVISITEDSETCONTAINS(*w.VISITED, f)) SUBISPREFETCHSUBMIT(w.AHEAD, f, depth, place);
        ++place.back();
    }
    place.pop_back();
}

// Whether the slot holds path with the time given; the includes it has for it into includes.
bool cached_fresh(const TISWALK& w, const std::string& path, double mtime, std::vector<std::string>& includes,
                  bool& changed) {
    auto look = [&](const TSYSCACHE& s) {
        int64_t index = FNISCACHEFINDFILE(s, path);
        if (index < 0) return false;
        const TSYSCACHEFILE& rec = s.FILES[index];
        changed = !FNISCACHERECORDFRESH(rec, mtime);
        if (!changed) includes = rec.INCLUDES;
        return !changed;
    };
    if (w.RECORDS) return look(*w.RECORDS);
    THISLOCK lock;
    return look(G_ASYSCACHES[w.SLOT]);
}

void walk_include(TISWALK& w, const std::string& path_in, intptr_t depth, std::vector<int32_t>& place) {
    if (walk_stopped(w)) return;
    std::string path = FNISWALKPATH(path_in);
    if (FNVISITEDSETTESTANDADD(*w.VISITED, path)) return;
    const TISFILEFACTS* facts = known_facts(w, path);
    if (!(facts ? facts->REGULAR : FNFSFILEEXISTS(path))) return;
    std::string proj = FNNORMALIZESLASHES(w.PROJECTDIR);
    bool local = !proj.empty() && has_prefix_nocase(path, proj);

    // A parse done ahead brings the time read before its text.
    TFBSYMBOLTABLE parsed;
    bool loaded = false;
    double ahead_mtime = 0.0;
    bool ahead = FNISPREFETCHTAKE(w.AHEAD, path, loaded, ahead_mtime, parsed);

    std::vector<std::string> includes;
    bool parse = true, changed = false;
    double mtime = 0.0;
    if (!local) {
        mtime = ahead ? ahead_mtime : facts ? facts->MTIME : FNISGETFILEMODTIME(path);
        parse = !cached_fresh(w, path, mtime, includes, changed);  // fresh: follow the cached names
        if (parse && w.RECORDS) {
            w.STALE = true;  // the header goes into the slot: left to the walk after the load
            return;
        }
    }
    if (parse) {
        if (!ahead) {
            std::string text, enc;
            bool bom = false;
            loaded = FNLOADTEXTFILEUTF8(path, "UTF-8", text, enc, bom);
            if (loaded) SUBFBPARSEBUFFER(text.data(), (intptr_t)text.size(), path, &parsed);
        }
        if (!loaded || generation_moved(w.GENERATION, w.EXPECTED)) return;
        if (w.RECORDS) ++w.PARSED;
        else G_IISHEADERSPARSED++;
        includes.assign(parsed.INCLUDES.begin(), parsed.INCLUDES.begin() + parsed.INCLUDECOUNT);
        if (local) {
            if (w.PROJECTTABLESHARED) {
                THISLOCK lock;
                SUBFBSYMBOLTABLEMERGE(w.PROJECTTABLE, std::move(parsed));
            } else if (w.PROJECTTABLE) {
                SUBFBSYMBOLTABLEMERGE(w.PROJECTTABLE, std::move(parsed));
            }
        } else {
            bool stored;
            {
                THISLOCK lock;
                stored = FNISCACHETRACKHEADER(lock.HELD(), G_ASYSCACHES[w.SLOT], path, mtime, parsed, changed);
            }
            if (stored) {
                w.GATHEREDSYMBOLS += parsed.SYMBOLCOUNT;
                w.GATHERED.push_back(std::move(parsed));
                parsed = TFBSYMBOLTABLE();
                if (w.GATHEREDSYMBOLS >= GATHER_SYMBOLS) put_gathered(w);
            }
        }
        SUBFBSYMBOLTABLEFREE(&parsed);
    }
    if (depth + 1 > IS_MAX_INCLUDE_DEPTH) return;
    std::vector<std::string> next = resolve_includes(w, FNEXTRACTDIR(path), includes.data(), includes.size());
    if (parse) submit_ahead(w, next, depth + 1, place);
    place.push_back(0);
    for (const auto& file : next) {
        if (walk_stopped(w)) break;
        walk_include(w, file, depth + 1, place);
        ++place.back();
    }
    place.pop_back();
}
}  // namespace

void SUBPARSEINCLUDERECURSIVE(intptr_t slot, const std::string& path_in, TFBSYMBOLTABLE* project_table,
                              bool project_table_shared, const std::string& project_dir, intptr_t depth,
                              TVISITEDSET& visited, const TISSETTINGS& settings,
                              const std::atomic<int64_t>* generation, int64_t expected) {
    std::unique_ptr<TISPREFETCH> ahead = FNISPREFETCHBEGIN(slot, project_dir, settings, generation, expected);
    TISWALK w{slot, project_table, project_table_shared, project_dir, &visited, &settings, generation, expected,
              ahead.get()};
    std::vector<int32_t> place;
    walk_include(w, path_in, depth, place);
    put_gathered(w);  // also when overtaken: the slot holds records of these files
    SUBISPREFETCHEND(ahead.get());
}

void SUBISEXPANDCACHEDHEADERTREE(const THISHELD& held, intptr_t slot, const std::string& path_in, TVISITEDSET& set,
                                 intptr_t depth, const TISSETTINGS& settings) {
    if (path_in.empty() || depth >= 13) return;
    std::string path = FNNORMALIZESLASHES(FNTONATIVEPATH(path_in));
    if (FNVISITEDSETTESTANDADD(set, path)) return;
    const TSYSCACHE& s = G_ASYSCACHES[slot];
    int64_t index = FNISCACHEFINDFILE(s, path);
    if (index < 0 || s.FILES[index].INCLUDES.empty()) return;
    TSEARCHCONTEXT ctx;
    SUBISMAKESEARCHCONTEXT(ctx, FNEXTRACTDIR(path), settings.PROJDIR, settings, s.COMPILERINCDIR1, s.COMPILERINCDIR2);
    std::vector<std::string> names = s.FILES[index].INCLUDES;
    for (const auto& name : names) {
        std::string resolved = FNFBRESOLVEINCLUDEPATH(name, ctx.paths);
        if (!resolved.empty()) SUBISEXPANDCACHEDHEADERTREE(held, slot, resolved, set, depth + 1, settings);
    }
}

void SUBISMERGEPROJECTHEADERSINTOSET(const THISHELD& held, intptr_t slot, TVISITEDSET& set,
                                     const TISSETTINGS& settings) {
    if (!settings.PROJLOADED || G_TPROJSYMTABLE.INCLUDECOUNT == 0) return;
    const TSYSCACHE& s = G_ASYSCACHES[slot];
    TSEARCHCONTEXT ctx;
    SUBISMAKESEARCHCONTEXT(ctx, "", settings.PROJDIR, settings, s.COMPILERINCDIR1, s.COMPILERINCDIR2);
    std::vector<std::string> names(G_TPROJSYMTABLE.INCLUDES.begin(),
                                   G_TPROJSYMTABLE.INCLUDES.begin() + G_TPROJSYMTABLE.INCLUDECOUNT);
    for (const auto& name : names) {
        std::string resolved = FNFBRESOLVEINCLUDEPATH(name, ctx.paths);
        if (!resolved.empty()) SUBISEXPANDCACHEDHEADERTREE(held, slot, resolved, set, 0, settings);
    }
}

// ---- background indexing ----

struct TPROJECTSCANREQUEST {
    int64_t GENERATION{0};
    int64_t SLOT{0};
    std::string PROJECTDIR;
    std::string ENCODING;
    std::vector<std::string> FILES;
    int64_t FILECOUNT{0};
    TISSETTINGS SETTINGS;
};

struct TACTIVEPARSEREQUEST {
    int64_t GENERATION{0};
    int64_t SLOT{0};
    std::string FILEPATH;
    std::string PROJECTDIR;
    std::string TEXT;
    TISSETTINGS SETTINGS;
    TISSYMPAGEFORM PAGEFORM;
    bool PAGEONLY{false};  // only the Objects page, from the table as it is
    // The worker keeps TEXT (version VERSION) after the parse, for the deltas that follow. A delta
    // request brings only DELTA; the worker makes TEXT from the text it keeps.
    bool KEEP{false};
    int64_t VERSION{-1};
    bool ISDELTA{false};
    TISTEXTDELTA DELTA;
    // For a delta: whether the change to the text last parsed is known (CHANGE) or the texts are the same.
    enum class EKNOWN { UNKNOWN, FOUND, NONE } KNOWN{EKNOWN::UNKNOWN};
    TISTEXTCHANGE CHANGE;
    // For a whole text: where it may differ from an older text sent (BASE -1 when not known).
    TISTEXTSPAN SINCE;
};

namespace {
// One long-lived thread per kind works through the single pending request; a request made while
// it works replaces an older pending one. The queue has a lock of its own, held only to hand a
// request over: the GUI thread queues without waiting on G_HISMUTEX, which a worker may hold
// while it merges or saves a cache. LOCK guards PENDING, BUSY and STOP.
template <typename R>
struct TISWORKER {
    std::thread THREAD;
    std::mutex LOCK;
    std::unique_ptr<R> PENDING;
    bool BUSY{false};
    bool STOP{false};
    std::condition_variable WAKE;
};
TISWORKER<TPROJECTSCANREQUEST> g_project_worker;
TISWORKER<TACTIVEPARSEREQUEST> g_active_worker;
// Set between SUBINTELLISENSEINIT and SUBINTELLISENSESHUTDOWN; read and written on the GUI thread.
bool g_is_running = false;
guint g_debounce_timer = 0;
GtkWidget* g_debounce_target = nullptr;

template <typename R>
void worker_loop(TISWORKER<R>* w, void (*body)(R&)) {
    std::unique_lock<std::mutex> lk(w->LOCK);
    for (;;) {
        w->WAKE.wait(lk, [w] { return w->STOP || w->PENDING; });
        if (w->STOP) return;
        std::unique_ptr<R> cur = std::move(w->PENDING);
        w->BUSY = true;
        lk.unlock();
        body(*cur);
        cur.reset();
        lk.lock();
        w->BUSY = false;
    }
}

template <typename R>
void start_worker(TISWORKER<R>& w, void (*body)(R&)) {
    {
        std::lock_guard<std::mutex> lk(w.LOCK);
        w.STOP = false;
        w.BUSY = false;
        w.PENDING.reset();
    }
    w.THREAD = std::thread(worker_loop<R>, &w, body);
}

// Drops the pending request and joins the thread once its current request has ended.
template <typename R>
void stop_worker(TISWORKER<R>& w) {
    std::unique_ptr<R> dropped;
    {
        std::lock_guard<std::mutex> lk(w.LOCK);
        w.STOP = true;
        dropped = std::move(w.PENDING);
    }
    w.WAKE.notify_all();
    if (w.THREAD.joinable()) w.THREAD.join();
}

// Queues the request for the worker; refused (false) before initialisation and after shut-down.
// The request replaced is freed after the queue's lock.
template <typename R>
bool submit(TISWORKER<R>& w, std::unique_ptr<R> req) {
    if (!g_is_running) return false;
    {
        std::lock_guard<std::mutex> lk(w.LOCK);
        std::swap(w.PENDING, req);
    }
    w.WAKE.notify_one();
    return true;
}

template <typename R>
bool worker_busy(TISWORKER<R>& w) {
    std::lock_guard<std::mutex> lk(w.LOCK);
    return w.BUSY || w.PENDING;
}

bool current(const std::atomic<int64_t>& counter, int64_t generation) { return counter.load() == generation; }

void swap_table(TFBSYMBOLTABLE& live, TFBSYMBOLTABLE& fresh) {
    SUBFBSYMBOLTABLEFREE(&live);
    live = std::move(fresh);
    SUBFBSYMBOLTABLEINIT(&fresh);
}

void empty_table(TFBSYMBOLTABLE& t) {
    SUBFBSYMBOLTABLEFREE(&t);
    SUBFBSYMBOLTABLEINIT(&t);
}

// The project's files parsed into the walk's project table, and the headers they include walked.
void walk_project_files(TISWALK& w, const TPROJECTSCANREQUEST& req) {
    std::vector<int32_t> place{0};
    for (const auto& file : req.FILES) {
        if (walk_stopped(w)) break;
        FNVISITEDSETTESTANDADD(*w.VISITED, file);
        std::string text, enc;
        bool bom = false;
        if (!FNFSFILEEXISTS(file) || !FNLOADTEXTFILEUTF8(file, req.ENCODING, text, enc, bom)) continue;
        TFBSYMBOLTABLE m;
        SUBFBSYMBOLTABLEINIT(&m);
        SUBFBPARSEBUFFER(text.data(), (intptr_t)text.size(), file, &m);
        SUBFBSYMBOLTABLEMERGE(w.PROJECTTABLE, &m);
        std::vector<std::string> next =
            resolve_includes(w, FNEXTRACTDIR(file), m.INCLUDES.data(), (size_t)m.INCLUDECOUNT);
        submit_ahead(w, next, 1, place);
        place.push_back(0);
        for (const auto& header : next) {
            if (walk_stopped(w)) break;
            walk_include(w, header, 1, place);
            ++place.back();
        }
        place.pop_back();
        ++place.back();
        SUBFBSYMBOLTABLEFREE(&m);
    }
}

// Loads the slot from its file and walks the project against the file records meanwhile, on the
// pool, while the symbols are decoded. True when that walk is the scan's: the slot came whole
// from the file and held every header the walk met unchanged; else q and visited are left empty.
bool walk_beside_load(TPROJECTSCANREQUEST& req, TFBSYMBOLTABLE& q, TVISITEDSET& visited) {
    TISWALK w{req.SLOT, &q, false, req.PROJECTDIR, &visited, &req.SETTINGS, &G_IPROJSCANGENERATION,
              req.GENERATION, nullptr};
    bool walked = false;
    bool whole = SUBSYSCACHELOADFROMDISK(req.SLOT, req.SETTINGS, [&w, &req, &walked](const TSYSCACHE& records) {
        w.RECORDS = &records;
        take_checked_files(w, records);
        walk_project_files(w, req);
        w.RECORDS = nullptr;
        walked = !walk_stopped(w);
    });
    if (whole && walked) {
        G_IISHEADERSPARSED += w.PARSED;
        return true;
    }
    empty_table(q);
    SUBVISITEDSETFREE(visited);
    return false;
}

// The walk after the load, parsing the headers the slot does not hold as they are.
void walk_after_load(TPROJECTSCANREQUEST& req, bool fresh_slot, TFBSYMBOLTABLE& q, TVISITEDSET& visited) {
    std::unique_ptr<TISPREFETCH> ahead =
        FNISPREFETCHBEGIN(req.SLOT, req.PROJECTDIR, req.SETTINGS, &G_IPROJSCANGENERATION, req.GENERATION);
    TISWALK w{req.SLOT, &q, false, req.PROJECTDIR, &visited, &req.SETTINGS, &G_IPROJSCANGENERATION,
              req.GENERATION, ahead.get()};
    if (fresh_slot) {
        THISLOCK lock;
        take_checked_files(w, G_ASYSCACHES[req.SLOT]);
    }
    walk_project_files(w, req);
    put_gathered(w);  // also when overtaken: the slot holds records of these files
    SUBISPREFETCHEND(ahead.get());
}

void project_scan_body(TPROJECTSCANREQUEST& req) {
    bool was_loaded;
    {
        THISLOCK lock;
        was_loaded = G_ASYSCACHES[req.SLOT].LOADED;
    }
    TVISITEDSET visited;
    TFBSYMBOLTABLE q;
    SUBFBSYMBOLTABLEINIT(&q);
    bool walked = !was_loaded && walk_beside_load(req, q, visited);
    if (was_loaded) SUBSYSCACHELOADFROMDISK(req.SLOT, req.SETTINGS);
    if (!walked) walk_after_load(req, !was_loaded, q, visited);
    if (!current(G_IPROJSCANGENERATION, req.GENERATION)) {
        SUBFBSYMBOLTABLEFREE(&q);
        return;
    }
    bool published = false;
    SUBFBPARSERENSURESORTEDINDEX(&q);
    {
        THISLOCK lock;
        if (current(G_IPROJSCANGENERATION, req.GENERATION)) {
            // Sorted here, so that the first completion does not sort the headers' names.
            SUBFBPARSERENSURESORTEDINDEX(&G_ASYSCACHES[req.SLOT].SYMBOLS);
            swap_table(G_TPROJSYMTABLE, q);
            G_TVISIBLEHEADERSSET = std::move(visited);
            G_BVISIBLEHEADERSREADY = true;
            published = true;
        }
    }
    SUBFBSYMBOLTABLEFREE(&q);
    if (published) SUBSYSCACHESAVETODISK(req.SLOT, req.SETTINGS);
    SUBISRELEASEFREEMEMORY();  // the parse tables and the file image are gone
}
}  // namespace


namespace {
// What a published parse hands the GUI: its generation and the Objects page built for it, if any.
struct TPARSERESULT {
    int64_t GENERATION{0};
    TSYMPAGE* PAGE{nullptr};
    TISSYMPAGEFORM FORM;
};

void free_parse_result(gpointer data) {
    auto* r = static_cast<TPARSERESULT*>(data);
    SUBISFREESYMBOLSPAGE(r->PAGE);
    delete r;
}
}  // namespace

gboolean FNIDLEAPPLYACTIVEPARSERESULT(gpointer data) {
    SUBHANDOFFACQUIRE(data);
    auto* r = static_cast<TPARSERESULT*>(data);
    if (!current(G_IACTIVEPARSEGENERATION, r->GENERATION)) return FALSE;
    TSYMPAGE* page = r->PAGE;
    r->PAGE = nullptr;
    if (page) SUBISSHOWBUILTSYMBOLSPAGE(page, r->FORM);
    else SUBISREBUILDSYMBOLSPAGEONWORKER();  // shown since the parse began
    return FALSE;
}

namespace {
// The storage of the table the last re-parse replaced, emptied: the next parse writes its records
// into pages already mapped instead of faulting fresh ones in at every key. Active worker only.
TFBSYMBOLTABLE g_active_spare;

// The storage of the last text parsed after an edit, emptied, for the next copy of the buffer: a
// fresh string of megabytes faults every page in again at each key. Dropped when another buffer
// is parsed.
std::mutex g_spare_text_lock;
std::string g_spare_text;

void give_back_text(std::string& text, bool keep) {
    std::string gone;
    {
        std::lock_guard<std::mutex> lk(g_spare_text_lock);
        gone.swap(g_spare_text);
        if (keep) {
            text.clear();
            g_spare_text.swap(text);
        }
    }
    std::string().swap(text);  // freed outside the lock: the GUI may be waiting for it
}

}  // namespace

// The worker keeps the text and types into it: room to grow, so that the first keys do not move
// megabytes into fresh pages.
std::string FNISTAKETEXTROOM(size_t len) {
    std::string room;
    {
        std::lock_guard<std::mutex> lk(g_spare_text_lock);
        if (g_spare_text.capacity() >= len) room.swap(g_spare_text);
    }
    bool fresh = room.capacity() < len;
    room.reserve(len + len / 32 + 256);
    // Faulting fresh pages in one by one as the copy writes them costs several times the copy.
    if (fresh) SUBISPREPAREPAGES(room.data(), len);
    return room;
}

namespace {

void take_spare_storage(TFBSYMBOLTABLE& t) {
    t.SYMBOLS = std::move(g_active_spare.SYMBOLS);
    t.NAMECHAIN = std::move(g_active_spare.NAMECHAIN);
    t.OWNERCHAIN = std::move(g_active_spare.OWNERCHAIN);
    t.SYMBOLS.clear();
    t.NAMECHAIN.clear();
    t.OWNERCHAIN.clear();
    g_active_spare = TFBSYMBOLTABLE();
}

void keep_spare_storage(TFBSYMBOLTABLE& old) {
    old.SYMBOLS.clear();
    old.NAMECHAIN.clear();
    old.OWNERCHAIN.clear();
    g_active_spare.SYMBOLS = std::move(old.SYMBOLS);
    g_active_spare.NAMECHAIN = std::move(old.NAMECHAIN);
    g_active_spare.OWNERCHAIN = std::move(old.OWNERCHAIN);
    old = TFBSYMBOLTABLE();
}

// What the last parse of the active buffer gave, kept by the active worker for the next edit: a
// summary of the text, how many symbols, includes and With ranges at the front of G_TACTIVEFILETABLE are its own,
// the keywords it was lexed with, and the table stamp it left.
struct TLASTOWNPARSE {
    std::string PATH;
    TISTEXTSUMMARY TEXT;
    int64_t TEXTVERSION{-1};  // of the request whose text TEXT summarizes
    intptr_t SYMBOLS{0}, INCLUDES{0}, WITHS{0};
    int64_t STAMP{-1};
    std::shared_ptr<const TKWSNAPSHOT> KEYWORDS;
    // The lines of the own part, made when a splice first needs them and then kept by each splice;
    // a whole parse leaves none (INDEXED false).
    TISLINEINDEX INDEX;
    bool INDEXED{false};
};
TLASTOWNPARSE g_last_own;
// Counts every change of G_TACTIVEFILETABLE; guarded by G_HISMUTEX.
int64_t g_active_stamp = 0;
// The stamp of the last publication of a buffer's own symbols, whose page is owed until a page at
// least as new is shown; guarded by G_HISMUTEX.
int64_t g_published_stamp = -1;

// The text of the last request that asked to keep it, for the deltas after it; active worker only.
// SUMMARIZED: g_last_own's summary describes it (a parse of it was completed).
struct TKEPTTEXT {
    TISSLIDINGTEXT TEXT;
    int64_t VERSION{-1};
    intptr_t LINES{0};
    TISLINEANCHOR ANCHOR;
    bool SUMMARIZED{false};
};
TKEPTTEXT g_kept;

void drop_kept_text() {
    give_back_text(g_kept.TEXT.STORE, true);
    g_kept = TKEPTTEXT();
}

// The whole text a request parses: its own, or the kept text a delta was applied to.
std::string_view text_of(const TACTIVEPARSEREQUEST& req) {
    return req.ISDELTA ? FNISSLIDINGVIEW(g_kept.TEXT) : std::string_view(req.TEXT);
}

// Makes text_of(req) the whole text to parse: a delta is applied to the kept text, in place, and
// its change to the text last parsed noted when the summary describes the kept one. False when the
// delta was made against another text.
bool adopt_text(TACTIVEPARSEREQUEST& req) {
    if (!req.ISDELTA) {
        drop_kept_text();
        if (req.KEEP) g_kept.LINES = FNISCOUNTLINEENDS(req.TEXT) + 1;
        if (req.KEEP) req.SINCE.LINES = g_kept.LINES;
        return true;
    }
    TISTEXTDELTA& d = req.DELTA;
    if (g_kept.VERSION < 0 || g_kept.VERSION != d.BASE || d.HEAD > d.OLDSTOP || d.OLDSTOP > g_kept.TEXT.SIZE)
        return false;
    TISTEXTCHANGE c;
    bool changed = FNISFINDDELTACHANGE(FNISSLIDINGVIEW(g_kept.TEXT), g_kept.LINES, d, g_kept.ANCHOR, c);
    if (changed) {
        g_kept.LINES += c.NEWEND - c.OLDEND;
        SUBISSLIDINGREPLACE(g_kept.TEXT, d.HEAD, d.OLDSTOP - d.HEAD, d.BYTES);
    }
    if (g_kept.SUMMARIZED) {
        req.KNOWN = changed ? TACTIVEPARSEREQUEST::EKNOWN::FOUND : TACTIVEPARSEREQUEST::EKNOWN::NONE;
        req.CHANGE = c;
    }
    g_kept.VERSION = -1;
    g_kept.SUMMARIZED = false;
    return true;
}

// The version of the last whole text that asked to be kept and was not: parsed as it was (a tab
// shown again, focus back), it is not worth its megabytes. The GUI then sends the next edit's
// whole text again.
std::atomic<int64_t> g_dropped_version{-1};

// Whatever the parse came to, a request that asked for it leaves its text kept, unless it was a
// whole text found unedited.
struct TKEEPTEXTGUARD {
    TACTIVEPARSEREQUEST& REQ;
    bool DROP{false};
    ~TKEEPTEXTGUARD() {
        if (!REQ.KEEP) return;
        if (DROP) {
            g_dropped_version = REQ.VERSION;
            if (!REQ.TEXT.empty()) give_back_text(REQ.TEXT, false);
            return;
        }
        if (!REQ.ISDELTA) SUBISSLIDINGADOPT(g_kept.TEXT, std::move(REQ.TEXT));
        g_kept.VERSION = REQ.VERSION;
    }
};

gboolean FNIDLEDELTAREFUSED(gpointer);

// Keeps what the next parse compares its text with: a summary, made before taking the lock, from
// the last one where the splice found what changed; the text itself goes.
// marks: those of a whole parse of the text, else empty. edited: the text was an edit of the
// buffer parsed before, whose next edit will want room for as much text. kept: a request that
// asked for it keeps its text for the deltas after it.
void keep_parsed_text(TACTIVEPARSEREQUEST& req, const TISTEXTCHANGE& change, std::vector<uint8_t>& marks, bool whole,
                      bool edited, bool kept) {
    TISTEXTSUMMARY summary;
    {
        THISLOCK lock;  // only this worker reads it, and this request has compared with it already
        summary = std::move(g_last_own.TEXT);
    }
    const std::string_view text = text_of(req);
    if (change.KNOWN) SUBISPATCHSUMMARY(summary, text, change);
    else SUBISSUMMARIZETEXT(text, summary);
    if (whole) SUBISSETLINEMARKS(summary, text, std::move(marks));
    // Freed before the header walk allocates after it: megabytes freed below later blocks stay resident.
    if (req.KEEP && kept) g_kept.SUMMARIZED = true;
    else give_back_text(req.TEXT, edited);
    THISLOCK lock;
    g_last_own.TEXT = std::move(summary);
    g_last_own.TEXTVERSION = req.VERSION;
}

// The own symbols of the new text into t (an empty table): re-parsing only the edited procedure
// when the table still holds what the last parse of this buffer gave, else the whole text.
// index: the lines of t after SPLICED.
ESPLICE parse_own_symbols(TACTIVEPARSEREQUEST& req, TFBSYMBOLTABLE& t,
                          std::shared_ptr<const TKWSNAPSHOT>& keywords, TISTEXTCHANGE& change,
                          std::vector<uint8_t>& marks, TISLINEINDEX& index) {
    keywords = FNFBLEXERKEYWORDSNAPSHOT();
    intptr_t last_count = 0;
    {
        THISLOCK lock;
        const TFBSYMBOLTABLE& live = G_TACTIVEFILETABLE;
        if (G_SACTIVEFILEPATH == req.FILEPATH) last_count = live.SYMBOLCOUNT;
        TLASTOWNPARSE& o = g_last_own;
        if (o.STAMP == g_active_stamp && o.PATH == req.FILEPATH && G_SACTIVEFILEPATH == req.FILEPATH &&
            o.KEYWORDS == keywords && live.SYMBOLCOUNT >= o.SYMBOLS && live.INCLUDECOUNT >= o.INCLUDES &&
            live.WITHCOUNT >= o.WITHS) {
            TISOWNPARSE own{live.SYMBOLS.data(), o.SYMBOLS, live.INCLUDES.data(), o.INCLUDES, live.WITHRANGES.data(),
                            o.WITHS};
            ESPLICE how;
            if (req.KNOWN == TACTIVEPARSEREQUEST::EKNOWN::NONE) {
                change.KNOWN = true;
                return ESPLICE::SAME;
            }
            if (!o.INDEXED) {
                SUBISBUILDLINEINDEX(own, o.INDEX);
                o.INDEXED = true;
            }
            own.INDEX = &o.INDEX;
            if (req.KNOWN == TACTIVEPARSEREQUEST::EKNOWN::FOUND) {
                change = req.CHANGE;
                how = FNISSPLICEKNOWNEDIT(o.TEXT, text_of(req), own, req.FILEPATH, t, change, &index);
            } else {
                bool since = req.SINCE.BASE >= 0 && req.SINCE.BASE == o.TEXTVERSION;
                how = FNISSPLICEEDIT(o.TEXT, text_of(req), own, req.FILEPATH, t, &change, &index,
                                     since ? &req.SINCE : nullptr);
            }
            if (how != ESPLICE::FULL) return how;
        }
    }
    // A re-parse after an edit finds about as many symbols as the last one: room for them in one
    // step, instead of moving every record at each doubling.
    if (last_count > 0) SUBFBSYMBOLTABLERESERVE(&t, last_count + last_count / 8);
    const std::string_view text = text_of(req);
    SUBFBPARSEBUFFERMARKED(text.data(), (intptr_t)text.size(), req.FILEPATH, &t, marks);
    return ESPLICE::FULL;
}

// The symbols of the local headers the buffer includes, walked as for a whole parse; includes holds
// the buffer's own include names.
void walk_local_includes(TACTIVEPARSEREQUEST& req, const std::vector<std::string>& includes, TVISITEDSET& visited,
                         TFBSYMBOLTABLE& l) {
    auto& gen = G_IACTIVEPARSEGENERATION;
    if (!req.FILEPATH.empty()) FNVISITEDSETTESTANDADD(visited, req.FILEPATH);
    std::string file_dir = req.FILEPATH.empty() ? "" : FNEXTRACTDIR(req.FILEPATH);
    std::string project_dir = req.PROJECTDIR.empty() ? file_dir : req.PROJECTDIR;
    std::string d1, d2;
    SUBISSLOTKNOWNDIRS(req.SLOT, d1, d2);
    TSEARCHCONTEXT ctx;
    SUBISMAKESEARCHCONTEXT(ctx, file_dir, project_dir, req.SETTINGS, d1, d2);
    for (const auto& name : includes) {
        if (!current(gen, req.GENERATION)) break;
        std::string resolved = FNFBRESOLVEINCLUDEPATH(name, ctx.paths);
        if (!resolved.empty())
            SUBPARSEINCLUDERECURSIVE(req.SLOT, resolved, &l, false, project_dir, 1, visited, req.SETTINGS, &gen,
                                     req.GENERATION);
    }
}

// The live table holds, after its own part, exactly the symbols, includes and With ranges of l.
bool holds_includes(const THISHELD&, const TFBSYMBOLTABLE& l) {
    const TFBSYMBOLTABLE& t = G_TACTIVEFILETABLE;
    const TLASTOWNPARSE& o = g_last_own;
    if (t.SYMBOLCOUNT - o.SYMBOLS != l.SYMBOLCOUNT || t.WITHCOUNT - o.WITHS != l.WITHCOUNT) return false;
    for (intptr_t i = 0; i < l.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL &a = t.SYMBOLS[(size_t)(o.SYMBOLS + i)], &b = l.SYMBOLS[(size_t)i];
        if (!(a.NAME == b.NAME && a.TYPETEXT == b.TYPETEXT && a.BASETYPE == b.BASETYPE && a.SIGNATURE == b.SIGNATURE &&
              a.OWNER == b.OWNER && a.FILEPATH == b.FILEPATH && a.STARTLINE == b.STARTLINE && a.ENDLINE == b.ENDLINE &&
              a.KIND == b.KIND && a.ISPRIVATE == b.ISPRIVATE && a.ISPOINTER == b.ISPOINTER))
            return false;
    }
    for (intptr_t i = 0; i < l.WITHCOUNT; ++i) {
        const TFBWITHRANGE &a = t.WITHRANGES[(size_t)(o.WITHS + i)], &b = l.WITHRANGES[(size_t)i];
        if (a.TARGET != b.TARGET || a.FILEPATH != b.FILEPATH || a.STARTLINE != b.STARTLINE || a.ENDLINE != b.ENDLINE)
            return false;
    }
    // Merging adds the header include names not already there, in order.
    TFBSYMBOLTABLE names;
    for (intptr_t i = 0; i < o.INCLUDES; ++i) SUBFBSYMBOLTABLEADDINCLUDE(&names, t.INCLUDES[(size_t)i]);
    for (intptr_t i = 0; i < l.INCLUDECOUNT; ++i) SUBFBSYMBOLTABLEADDINCLUDE(&names, l.INCLUDES[(size_t)i]);
    return names.INCLUDECOUNT == t.INCLUDECOUNT &&
           std::equal(names.INCLUDES.begin(), names.INCLUDES.end(), t.INCLUDES.begin());
}

// Publishes the own symbols of a parse, with the Objects page built from them when it is shown;
// false when a newer request made it obsolete.
// index: the lines of t when it was spliced, else null.
bool publish_own_symbols(TACTIVEPARSEREQUEST& req, TFBSYMBOLTABLE& t, std::shared_ptr<const TKWSNAPSHOT> keywords,
                         TISLINEINDEX* index) {
    auto& gen = G_IACTIVEPARSEGENERATION;
    auto result = std::make_unique<TPARSERESULT>();
    result->GENERATION = req.GENERATION;
    result->FORM = std::move(req.PAGEFORM);
    if (result->FORM.WANTED) result->PAGE = FNISBUILDSYMBOLSPAGE(t, req.FILEPATH, result->FORM);
    TFBSYMBOLTABLE old;
    {
        THISLOCK lock;
        if (!current(gen, req.GENERATION)) {
            SUBISFREESYMBOLSPAGE(result->PAGE);
            return false;
        }
        old = std::move(G_TACTIVEFILETABLE);  // released after the lock: the GUI does not wait on it
        G_TACTIVEFILETABLE = std::move(t);
        SUBFBSYMBOLTABLEINIT(&t);
        G_SACTIVEFILEPATH = req.FILEPATH;
        g_last_own.PATH = req.FILEPATH;
        g_last_own.SYMBOLS = G_TACTIVEFILETABLE.SYMBOLCOUNT;
        g_last_own.INCLUDES = G_TACTIVEFILETABLE.INCLUDECOUNT;
        g_last_own.WITHS = G_TACTIVEFILETABLE.WITHCOUNT;
        g_last_own.STAMP = ++g_active_stamp;
        g_last_own.KEYWORDS = std::move(keywords);
        g_last_own.INDEXED = index != nullptr;
        if (index) g_last_own.INDEX = std::move(*index);
        g_published_stamp = g_last_own.STAMP;
        SUBISSTAMPSYMBOLSPAGE(result->PAGE, g_published_stamp);
    }
    keep_spare_storage(old);
    if (current(gen, req.GENERATION))
        FNIDLEADDHANDOFFFULL(FNIDLEAPPLYACTIVEPARSERESULT, result.release(), free_parse_result);
    else
        free_parse_result(result.release());
    return true;
}

// The page of the table as it is: built under the lock, which the GUI held for as long to build it
// itself; a newer parse request builds its own.
void build_page_only(TACTIVEPARSEREQUEST& req) {
    auto& gen = G_IACTIVEPARSEGENERATION;
    auto result = std::make_unique<TPARSERESULT>();
    result->GENERATION = req.GENERATION;
    result->FORM = std::move(req.PAGEFORM);
    {
        THISLOCK lock;
        if (!current(gen, req.GENERATION)) return;
        // A hidden page is only marked, from the idle turn, to be built when shown.
        if (result->FORM.WANTED) {
            result->PAGE = FNISBUILDSYMBOLSPAGE(G_TACTIVEFILETABLE, G_SACTIVEFILEPATH, result->FORM);
            SUBISSTAMPSYMBOLSPAGE(result->PAGE, g_active_stamp);
        }
    }
    FNIDLEADDHANDOFFFULL(FNIDLEAPPLYACTIVEPARSERESULT, result.release(), free_parse_result);
}

void active_parse_body(TACTIVEPARSEREQUEST& req) {
    auto& gen = G_IACTIVEPARSEGENERATION;
    if (req.PAGEONLY) {
        if (current(gen, req.GENERATION)) build_page_only(req);
        return;
    }
    // Before anything can end the request: the kept text follows every delta, obsolete or not.
    if (!adopt_text(req)) {
        req.KEEP = false;
        g_idle_add(FNIDLEDELTAREFUSED, nullptr);
        return;
    }
    TKEEPTEXTGUARD keep{req};
    if (!current(gen, req.GENERATION)) return;
    SUBSYSCACHELOADFROMDISK(req.SLOT, req.SETTINGS);
    TFBSYMBOLTABLE t;
    SUBFBSYMBOLTABLEINIT(&t);
    take_spare_storage(t);
    bool new_buffer;
    {
        THISLOCK lock;
        new_buffer = g_last_own.PATH != req.FILEPATH;
    }
    std::shared_ptr<const TKWSNAPSHOT> keywords;
    TISTEXTCHANGE change;
    std::vector<uint8_t> marks;
    TISLINEINDEX index;
    ESPLICE how = parse_own_symbols(req, t, keywords, change, marks, index);
    // Storage for the next copy is kept once the buffer is being typed in, not for a parse that
    // found the text as it was (opening, focus coming back).
    bool edited = !new_buffer && change.KNOWN && (change.OLDEND > change.FIRST || change.NEWEND > change.FIRST);
    keep.DROP = !req.ISDELTA && (new_buffer || (change.KNOWN && !edited));
    if (!current(gen, req.GENERATION)) {
        keep_spare_storage(t);
        return;
    }
    bool same = how == ESPLICE::SAME;
    if (same) {
        keep_spare_storage(t);
        // Nothing of the buffer's symbols changed: the table stays, and the page needs no refresh
        // unless the idle turn that was to show the last publication came after a newer request.
        bool page_owed;
        {
            THISLOCK lock;
            if (!current(gen, req.GENERATION) || g_last_own.STAMP != g_active_stamp) return;
            page_owed = FNISSHOWNSYMBOLSPAGESTAMP() < g_published_stamp;
        }
        if (page_owed) build_page_only(req);
    } else {
        SUBFBPARSERENSURESORTEDINDEX(&t);  // private still: indexed without holding the GUI up
        if (!publish_own_symbols(req, t, std::move(keywords), how == ESPLICE::SPLICED ? &index : nullptr)) return;
    }
    keep_parsed_text(req, change, marks, how == ESPLICE::FULL, edited, !keep.DROP);
    // A buffer's first parse frees the most (file text, tokens); trimming after every key would
    // hold the shared heap's lock against the GUI and fault the pages in again.
    if (new_buffer) SUBISRELEASEFREEMEMORY();

    std::vector<std::string> includes;
    {
        THISLOCK lock;
        if (!current(gen, req.GENERATION) || g_last_own.STAMP != g_active_stamp) return;
        includes.assign(G_TACTIVEFILETABLE.INCLUDES.begin(), G_TACTIVEFILETABLE.INCLUDES.begin() + g_last_own.INCLUDES);
        if (includes.empty()) {
            reset_visible_set(lock.HELD());
            SUBISMERGEPROJECTHEADERSINTOSET(lock.HELD(), req.SLOT, G_TVISIBLEHEADERSSET, req.SETTINGS);
            G_BVISIBLEHEADERSREADY = true;
            return;
        }
    }
    TVISITEDSET visited;
    TFBSYMBOLTABLE l;
    SUBFBSYMBOLTABLEINIT(&l);
    walk_local_includes(req, includes, visited, l);
    TFBSYMBOLTABLE rebuilt;
    bool rebuild = false;
    if (same) {
        // The headers may have changed on disk meanwhile: the own part again with what they hold now.
        THISLOCK lock;
        if (!current(gen, req.GENERATION) || g_last_own.STAMP != g_active_stamp) return;
        rebuild = !holds_includes(lock.HELD(), l);
        if (rebuild) {
            const TFBSYMBOLTABLE& live = G_TACTIVEFILETABLE;
            SUBFBSYMBOLTABLERESERVE(&rebuilt, g_last_own.SYMBOLS + l.SYMBOLCOUNT);
            for (intptr_t i = 0; i < g_last_own.SYMBOLS; ++i) SUBFBSYMBOLTABLEADD(&rebuilt, live.SYMBOLS[(size_t)i]);
            for (intptr_t i = 0; i < g_last_own.INCLUDES; ++i) SUBFBSYMBOLTABLEADDINCLUDE(&rebuilt, live.INCLUDES[(size_t)i]);
            for (intptr_t i = 0; i < g_last_own.WITHS; ++i) SUBSYMBOLTABLEADDWITHRANGE(&rebuilt, live.WITHRANGES[(size_t)i]);
        }
    }
    if (rebuild) {
        SUBFBSYMBOLTABLEMERGE(&rebuilt, &l);
        SUBFBPARSERENSURESORTEDINDEX(&rebuilt);
    }
    {
        THISLOCK lock;
        if (rebuild && current(gen, req.GENERATION) && g_last_own.STAMP == g_active_stamp) {
            swap_table(G_TACTIVEFILETABLE, rebuilt);
            g_last_own.STAMP = ++g_active_stamp;
        } else if (!same && l.SYMBOLCOUNT > 0 && current(gen, req.GENERATION)) {
            SUBFBSYMBOLTABLEMERGE(&G_TACTIVEFILETABLE, &l);
            SUBFBPARSERENSURESORTEDINDEX(&G_TACTIVEFILETABLE);
            g_last_own.STAMP = ++g_active_stamp;
        }
        SUBFBPARSERENSURESORTEDINDEX(&G_ASYSCACHES[req.SLOT].SYMBOLS);
        if (current(gen, req.GENERATION)) {
            SUBISMERGEPROJECTHEADERSINTOSET(lock.HELD(), req.SLOT, visited, req.SETTINGS);
            G_TVISIBLEHEADERSSET = std::move(visited);
            G_BVISIBLEHEADERSREADY = true;
        }
    }
    SUBFBSYMBOLTABLEFREE(&rebuilt);
    SUBFBSYMBOLTABLEFREE(&l);
    SUBSYSCACHESAVETODISK(req.SLOT, req.SETTINGS);
    if (new_buffer) SUBISRELEASEFREEMEMORY();
}

bool diff_view_shown() { return G_TIDE.DIFFVIEWACTIVE; }
}  // namespace

int64_t FNISACTIVETABLESTAMP(const THISHELD&) { return g_active_stamp; }

namespace {

void reindex_after_change() {
    if (G_TIDE.PROJLOADED) SUBINTELLISENSEREBUILDPROJECTASYNC();
    else if (!diff_view_shown()) SUBINTELLISENSESYNCACTIVETABNOW();
}

void clear_caches_and_reindex(const std::string& key, const std::string& english) {
    G_IPROJSCANGENERATION++;
    G_IACTIVEPARSEGENERATION++;
    for (intptr_t slot = 0; slot < 2; ++slot) {
        {
            THISLOCK lock;
            SUBSYSCACHECLEAR(lock.HELD(), G_ASYSCACHES[slot]);
            G_ASYSCACHES[slot].LOADED = false;
            G_ASYSCACHES[slot].DIRTY = true;
        }
        std::string file = FNISGETSYSCACHEFILEPATH(slot);
        if (FNFSFILEEXISTS(file)) FNFSREMOVEFILE(file);
    }
    SUBLOGOUTPUT(FNLANGSTR(key, english));
    reindex_after_change();
}

void remove_debounce_timer() {
    if (g_debounce_timer) g_source_remove(g_debounce_timer);
    g_debounce_timer = 0;
}
}  // namespace

// A larger buffer is copied a slice per main-loop turn (SUBISSTARTBUFFERCOPY).
constexpr sptr_t kCopyAtOnce = 1 << 20;

namespace {
std::unique_ptr<TACTIVEPARSEREQUEST> new_parse_request(const std::string& path) {
    auto req = std::make_unique<TACTIVEPARSEREQUEST>();
    req->GENERATION = ++G_IACTIVEPARSEGENERATION;
    req->SLOT = FNISACTIVESLOT();
    req->FILEPATH = path;
    req->PROJECTDIR = G_TIDE.PROJLOADED ? G_TIDE.PROJDIR : "";
    req->SETTINGS = FNISCOPYSETTINGS();
    req->PAGEFORM = FNISSYMBOLSPAGEFORM();
    return req;
}

// Versions of the texts sent to be kept; GUI thread.
int64_t g_text_version = 0;

}  // namespace

// The whole text of the editor's buffer, to be kept by the worker for the deltas that follow.
void SUBISREQUESTKEPTPARSE(GtkWidget* editor, uint64_t tab, const std::string& path, std::string text) {
    auto req = new_parse_request(path);
    size_t length = text.size();
    req->TEXT = std::move(text);
    req->KEEP = true;
    req->VERSION = ++g_text_version;
    int64_t version = req->VERSION;
    FNISEDITSPAN(editor, tab, path, length, req->SINCE);
    if (submit(g_active_worker, std::move(req))) SUBISFULLTEXTSENT(editor, tab, path, version, length);
    else SUBISFORGETDELTAS();
}

namespace {

// Only the bytes changed since a text the worker holds. A delta still waiting is replaced by one
// against the text it was made against; a whole text still waiting takes the edit itself.
void request_delta_parse(const std::string& path, TISDELTAPLAN& plan) {
    auto req = new_parse_request(path);
    req->KEEP = true;
    req->ISDELTA = true;
    req->VERSION = ++g_text_version;
    const int64_t version = req->VERSION;
    EDELTASENT how = EDELTASENT::SENT;
    TISWORKER<TACTIVEPARSEREQUEST>& w = g_active_worker;
    {
        std::lock_guard<std::mutex> lk(w.LOCK);
        TACTIVEPARSEREQUEST* waiting = w.PENDING.get();
        if (waiting && !waiting->PAGEONLY && waiting->VERSION == plan.SENT.BASE && !waiting->ISDELTA) {
            const TISTEXTDELTA& d = plan.SENT;
            TISTEXTSPAN& since = waiting->SINCE;
            const size_t size = waiting->TEXT.size();
            if (since.NEWSTOP > size) since.BASE = -1;
            const size_t tail = since.BASE >= 0 ? std::min(size - since.NEWSTOP, size - d.OLDSTOP) : 0;
            waiting->TEXT.replace(d.HEAD, d.OLDSTOP - d.HEAD, d.BYTES);
            since.HEAD = std::min(since.HEAD, d.HEAD);  // the span takes in the edit
            since.NEWSTOP = waiting->TEXT.size() - tail;
            waiting->VERSION = version;
            waiting->GENERATION = req->GENERATION;
            waiting->SETTINGS = std::move(req->SETTINGS);
            waiting->PAGEFORM = std::move(req->PAGEFORM);
            waiting->PROJECTDIR = std::move(req->PROJECTDIR);
            waiting->SLOT = req->SLOT;
            how = EDELTASENT::INTOFULL;
        } else {
            bool wide = waiting && !waiting->PAGEONLY && waiting->VERSION == plan.SENT.BASE &&
                        plan.WIDE.BASE >= 0 && waiting->DELTA.BASE == plan.WIDE.BASE;
            req->DELTA = std::move(wide ? plan.WIDE : plan.SENT);
            how = wide ? EDELTASENT::WIDE : EDELTASENT::SENT;
            std::swap(w.PENDING, req);
        }
    }
    if (how != EDELTASENT::INTOFULL) w.WAKE.notify_one();
    SUBISDELTASENT(plan, version, how);
}

gboolean FNIDLEDELTAREFUSED(gpointer) {
    ++G_IISDELTACOUNTS[3];
    SUBISFORGETDELTAS();
    if (g_is_running) SUBINTELLISENSESYNCACTIVETABNOW();
    return G_SOURCE_REMOVE;
}
}  // namespace

void SUBISREQUESTACTIVEPARSE(const std::string& path, std::string text) {
    SUBISFORGETDELTAS();  // the worker does not keep this text
    auto req = new_parse_request(path);
    req->TEXT = std::move(text);
    submit(g_active_worker, std::move(req));
}

namespace {
// Asks the active worker for a page: a parse still waiting builds one as it publishes, else a
// request of its own follows whatever the worker is doing. False when the worker is not running.
bool submit_page_request(std::unique_ptr<TACTIVEPARSEREQUEST> req) {
    if (!g_is_running) return false;
    TISWORKER<TACTIVEPARSEREQUEST>& w = g_active_worker;
    {
        std::lock_guard<std::mutex> lk(w.LOCK);
        if (w.PENDING && !w.PENDING->PAGEONLY) {
            w.PENDING->PAGEFORM = std::move(req->PAGEFORM);
            return true;
        }
        std::swap(w.PENDING, req);
    }
    w.WAKE.notify_one();
    return true;
}
}  // namespace

bool FNISREQUESTSYMBOLSPAGE(const TISSYMPAGEFORM& form) {
    auto req = std::make_unique<TACTIVEPARSEREQUEST>();
    req->GENERATION = G_IACTIVEPARSEGENERATION.load();  // a parse under way goes on
    req->PAGEFORM = form;
    req->PAGEONLY = true;
    return submit_page_request(std::move(req));
}

bool FNISWORKERSBUSY() {
    return FNISBUFFERCOPYING() || worker_busy(g_project_worker) || worker_busy(g_active_worker) || FNISUPDATESBUSY();
}

namespace {
// Makes running work obsolete and joins both workers.
void stop_workers() {
    g_is_running = false;
    G_IPROJSCANGENERATION++;
    G_IACTIVEPARSEGENERATION++;
    stop_worker(g_project_worker);
    stop_worker(g_active_worker);
    SUBISUPDATESSTOP();
    SUBISPOOLSTOP();  // after the walks that use it
}

// A process that ends without SUBINTELLISENSESHUTDOWN still joins its workers before the
// tables they use are destroyed (they are defined earlier in this file, so destroyed later).
struct TISWORKERJOINER {
    ~TISWORKERJOINER() {
        if (g_project_worker.THREAD.joinable() || g_active_worker.THREAD.joinable() || FNISUPDATESJOINABLE())
            stop_workers();
    }
} g_worker_joiner;
}  // namespace

void SUBINTELLISENSEINIT() {
    if (g_is_running) return;
    SUBFBLEXERLOADKEYWORDS();
    THISLOCK lock;
    SUBFBSYMBOLTABLEINIT(&G_TPROJSYMTABLE);
    SUBFBSYMBOLTABLEINIT(&G_TACTIVEFILETABLE);
    ++g_active_stamp;
    reset_visible_set(lock.HELD());
    G_BVISIBLEHEADERSREADY = false;
    start_worker(g_project_worker, project_scan_body);
    start_worker(g_active_worker, active_parse_body);
    SUBISUPDATESSTART();
    SUBISPOOLSTART();
    g_is_running = true;
}

void SUBINTELLISENSESHUTDOWN() {
    if (!g_is_running) return;
    remove_debounce_timer();
    SUBISCANCELBUFFERCOPY();
    stop_workers();
    TISSETTINGS settings = FNISCOPYSETTINGS();
    for (intptr_t slot = 0; slot < 2; ++slot) {
        SUBSYSCACHESAVETODISK(slot, settings);
        THISLOCK lock;
        SUBSYSCACHECLEAR(lock.HELD(), G_ASYSCACHES[slot]);
        G_ASYSCACHES[slot].LOADED = false;
    }
    {
        THISLOCK lock;
        SUBFBSYMBOLTABLEFREE(&G_TPROJSYMTABLE);
        SUBFBSYMBOLTABLEFREE(&G_TACTIVEFILETABLE);
        SUBVISITEDSETFREE(G_TVISIBLEHEADERSSET);
        G_BVISIBLEHEADERSREADY = false;
        g_last_own = TLASTOWNPARSE();
        ++g_active_stamp;
        g_kept = TKEPTTEXT();
        SUBISFORGETDELTAS();
    }
    SUBISDROPPENDINGSYMBOLSPAGE();
    if (G_PSTORESYMBOLS) g_object_unref(G_PSTORESYMBOLS);
    G_PSTORESYMBOLS = nullptr;
}

void SUBINTELLISENSEREBUILDPROJECTASYNC() {
    int64_t generation = ++G_IPROJSCANGENERATION;
    if (!G_TIDE.PROJLOADED || G_TIDE.PROJITEMCOUNT == 0) {
        THISLOCK lock;
        empty_table(G_TPROJSYMTABLE);
        return;
    }
    auto req = std::make_unique<TPROJECTSCANREQUEST>();
    req->GENERATION = generation;
    req->SLOT = FNISACTIVESLOT();
    req->PROJECTDIR = G_TIDE.PROJDIR;
    req->ENCODING = G_TIDE.PROJENCODING.empty() ? "UTF-8" : G_TIDE.PROJENCODING;
    for (intptr_t i = 0; i < G_TIDE.PROJITEMCOUNT && (size_t)i < G_TIDE.PROJITEMS.size(); ++i) {
        const TPROJECTITEM& item = G_TIDE.PROJITEMS[i];
        if (item.ROLE == PROJITEM_MODULE || item.ROLE == PROJITEM_INCLUDE)
            req->FILES.push_back(FNRESOLVEPROJECTPATH(item.PATH));
    }
    req->FILECOUNT = (int64_t)req->FILES.size();
    req->SETTINGS = FNISCOPYSETTINGS();
    submit(g_project_worker, std::move(req));
}

void SUBINTELLISENSECLEARPROJECTINDEX() {
    G_IPROJSCANGENERATION++;
    {
        THISLOCK lock;
        empty_table(G_TPROJSYMTABLE);
        reset_visible_set(lock.HELD());
        G_BVISIBLEHEADERSREADY = false;
    }
    if (!diff_view_shown()) SUBINTELLISENSESYNCACTIVETABNOW();
}

static gboolean FNDEBOUNCETIMERCALLBACK(gpointer) {
    g_debounce_timer = 0;
    GtkWidget* target = g_debounce_target;
    if (target && IS_SCINTILLA(target)) SUBPARSESCIWIDGETBUFFERNOW(target);
    return FALSE;
}

static void clear_debounce_target(gpointer, GObject* gone) {
    if ((GObject*)g_debounce_target == gone) g_debounce_target = nullptr;
}

void SUBINTELLISENSESCHEDULEACTIVEBUFFERPARSE(GtkWidget* editor) {
    if (diff_view_shown() || !g_is_running) return;
    remove_debounce_timer();
    SUBISCANCELBUFFERCOPY();
    if (g_debounce_target != editor) {
        if (g_debounce_target) g_object_weak_unref(G_OBJECT(g_debounce_target), clear_debounce_target, nullptr);
        g_debounce_target = editor;
        if (editor) g_object_weak_ref(G_OBJECT(editor), clear_debounce_target, nullptr);
    }
    g_debounce_timer = g_timeout_add(300, FNDEBOUNCETIMERCALLBACK, nullptr);
}

void SUBINTELLISENSESYNCACTIVETABNOW() {
    if (diff_view_shown()) return;
    remove_debounce_timer();
    GtkWidget* editor = FNGETCURRENTFOCUSEDEDITORWIDGET();
    if (!editor) {
        TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
        editor = tab ? tab->SCIWIDGET : nullptr;
    }
    SUBPARSESCIWIDGETBUFFERNOW(editor);
}

namespace {
// A parse started from a loaded file's text: the request that follows for the same editor and
// document, while nothing else asked for a parse and the text is untouched, would only repeat it.
struct TLOADEDPARSE {
    GtkWidget* EDITOR{nullptr};
    sptr_t DOC{0};
    int64_t GENERATION{-1};
};
TLOADEDPARSE g_loaded_parse;

bool repeats_loaded_parse(GtkWidget* editor) {
    TLOADEDPARSE was = g_loaded_parse;
    g_loaded_parse = TLOADEDPARSE();
    ScintillaObject* sci = SCINTILLA(editor);
    return was.EDITOR == editor && was.GENERATION == G_IACTIVEPARSEGENERATION.load() &&
           scintilla_send_message(sci, SCI_GETDOCPOINTER, 0, 0) == was.DOC &&
           !scintilla_send_message(sci, SCI_CANUNDO, 0, 0) && !scintilla_send_message(sci, SCI_CANREDO, 0, 0) &&
           !scintilla_send_message(sci, SCI_GETMODIFY, 0, 0);
}

// The tab of an editor (the active tab for the clone view); null for another widget.
TEDITORTAB* tab_of_editor(GtkWidget* editor) {
    return editor == G_TIDE.CLONESCI ? FNGETACTIVEEDITORTAB()
                                     : (TEDITORTAB*)g_object_get_data(G_OBJECT(editor), "tab_data");
}

std::string buffer_path(const TEDITORTAB* tab) {
    return tab ? (tab->FILEPATH.empty() ? tab->DISPLAYNAME : tab->FILEPATH) : "Untitled";
}
}  // namespace

void SUBINTELLISENSEPARSELOADEDBUFFER(GtkWidget* editor, std::string text) {
    if (diff_view_shown() || !editor || !IS_SCINTILLA(editor)) return;
    TEDITORTAB* tab = tab_of_editor(editor);
    if (tab && tab->SYNTAXMODE != 0) return;  // the sync that follows empties the table
    SUBISREQUESTACTIVEPARSE(buffer_path(tab), std::move(text));
    g_loaded_parse.EDITOR = editor;
    g_loaded_parse.DOC = scintilla_send_message(SCINTILLA(editor), SCI_GETDOCPOINTER, 0, 0);
    g_loaded_parse.GENERATION = G_IACTIVEPARSEGENERATION.load();
}

void SUBPARSESCIWIDGETBUFFERNOW(GtkWidget* editor) {
    TEDITORTAB* tab = nullptr;
    bool is_sci = editor && IS_SCINTILLA(editor);
    if (is_sci) tab = tab_of_editor(editor);
    SUBISCANCELBUFFERCOPY();
    if (is_sci && (!tab || tab->SYNTAXMODE == 0) && repeats_loaded_parse(editor)) return;
    if (!is_sci || (tab && tab->SYNTAXMODE != 0)) {
        ++G_IACTIVEPARSEGENERATION;
        {
            THISLOCK lock;
            empty_table(G_TACTIVEFILETABLE);
            G_SACTIVEFILEPATH.clear();
            ++g_active_stamp;
        }
        SUBREBUILDSYMBOLSTREEVIEW();
        return;
    }
    std::string path = buffer_path(tab);
    ScintillaObject* sci = SCINTILLA(editor);
    if (!g_is_running) return;
    TISDELTAPLAN plan;
    uint64_t serial = tab ? tab->SERIAL : 0;
    if (FNISPLANDELTA(editor, serial, path, g_dropped_version.load(), plan)) {
        request_delta_parse(path, plan);
        return;
    }
    sptr_t len = scintilla_send_message(sci, SCI_GETTEXTLENGTH, 0, 0);
    if (len > kCopyAtOnce) {
        SUBISSTARTBUFFERCOPY(editor, serial, path, len);
        return;
    }
    std::string text = FNISTAKETEXTROOM((size_t)len);
    SUBISAPPENDSCIRANGE(editor, text, 0, len);
    SUBISREQUESTKEPTPARSE(editor, serial, path, std::move(text));
}

void SUBINTELLISENSEONCOMPILERCHANGED() {
    SUBSYSCACHELOADFROMDISK(FNISACTIVESLOT(), FNISCOPYSETTINGS());
    reindex_after_change();
}

void SUBINTELLISENSEONGLOBALINCLUDEDIRSCHANGED() {
    clear_caches_and_reindex("LOG_IS_CACHE_CLEARED_PATHS",
                             "IntelliSense: symbol cache cleared due to include directories change.");
}

void SUBINTELLISENSEREBUILDSYMBOLCACHE() {
    clear_caches_and_reindex("LOG_IS_CACHE_REBUILD_MANUAL", "IntelliSense: symbol cache cleared, re-indexing started...");
}
