#include "codeintel/fb_intellisense_scan.h"

#include "codeintel/fb_intellisense_cache.h"
#include "codeintel/fb_intellisense_search.h"
#include "editor/encoding_utils.h"
#include "project/project_core.h"

std::string FNISWALKPATH(const std::string& path) { return FNNORMALIZESLASHES(FNTONATIVEPATH(path)); }

namespace {

constexpr int64_t AHEAD_LIMIT = 48;

bool cancelled(const TISPREFETCH* a) {
    return a->ENDED.load() || (a->GENERATION && a->GENERATION->load() != a->EXPECTED);
}

// A header the cache holds with the same time is not parsed by the walk either.
bool fresh_in_cache(const TISPREFETCH* a, const std::string& path, double mtime) {
    THISLOCK lock;
    const TSYSCACHE& s = G_ASYSCACHES[a->SLOT];
    int64_t index = FNISCACHEFINDFILE(s, path);
    return index >= 0 && FNISCACHERECORDFRESH(s.FILES[index], mtime);
}

// Parses the queued file the walk will reach first.
void parse_ahead(TISPREFETCH* a) {
    TISAHEADFILE* f = nullptr;
    std::string path;
    {
        std::lock_guard<std::mutex> lk(a->LOCK);
        if (a->QUEUED.empty() || cancelled(a)) return;
        // Only so far ahead of the walk: parsed tables waiting to be taken are memory held. The
        // task ends rather than wait, so that the pool's threads stay free for the walk's own
        // work; the walk queues it again as it takes a table.
        if (a->WAITING >= AHEAD_LIMIT) {
            ++a->PARKED;
            return;
        }
        path = std::move(a->QUEUED.begin()->second);
        a->QUEUED.erase(a->QUEUED.begin());
        f = a->FILES[path].get();
        f->STATE = EISAHEAD::RUNNING;  // from here only this thread touches the record until DONE
    }
    // The same steps as the walk's own parse: the time first, then the text.
    f->MTIME = FNISGETFILEMODTIME(path);
    std::string text, enc;
    bool bom = false;
    bool skip = cancelled(a) || fresh_in_cache(a, path, f->MTIME);
    if (!skip) {
        f->LOADED = FNLOADTEXTFILEUTF8(path, "UTF-8", text, enc, bom);
        if (f->LOADED) {
            SUBFBSYMBOLTABLEINIT(&f->TABLE);
            SUBFBPARSEBUFFER(text.data(), (intptr_t)text.size(), path, &f->TABLE);
        }
    }
    std::vector<std::string> includes;
    if (!skip && f->LOADED && f->DEPTH + 1 <= IS_MAX_INCLUDE_DEPTH)
        includes.assign(f->TABLE.INCLUDES.begin(), f->TABLE.INCLUDES.begin() + f->TABLE.INCLUDECOUNT);
    intptr_t depth = f->DEPTH;
    std::vector<int32_t> place = f->PLACE;
    {
        std::lock_guard<std::mutex> lk(a->LOCK);
        // A fresh or skipped file is left to the walk, which then reads the cache as it would.
        f->STATE = skip ? EISAHEAD::TAKEN : EISAHEAD::DONE;
        if (skip) f->TABLE = TFBSYMBOLTABLE();
        else ++a->WAITING;
    }
    a->READY.notify_all();
    if (includes.empty() || cancelled(a)) return;
    TSEARCHCONTEXT ctx;
    SUBISMAKESEARCHCONTEXT(ctx, FNEXTRACTDIR(path), a->PROJECTDIR, a->SETTINGS, a->DIR1, a->DIR2);
    place.push_back(0);
    for (const auto& name : includes) {
        std::string resolved = FNFBRESOLVEINCLUDEPATH(name, ctx.paths);
        if (resolved.empty()) continue;
        SUBISPREFETCHSUBMIT(a, resolved, depth + 1, place);
        ++place.back();
    }
}

}  // namespace

std::unique_ptr<TISPREFETCH> FNISPREFETCHBEGIN(intptr_t slot, const std::string& project_dir,
                                               const TISSETTINGS& settings, const std::atomic<int64_t>* generation,
                                               int64_t expected) {
    if (FNISPOOLTHREADS() == 0) return nullptr;
    auto a = std::make_unique<TISPREFETCH>();
    a->SLOT = slot;
    a->PROJECTDIR = project_dir;
    a->SETTINGS = settings;
    {
        THISLOCK lock;
        a->DIR1 = G_ASYSCACHES[slot].COMPILERINCDIR1;
        a->DIR2 = G_ASYSCACHES[slot].COMPILERINCDIR2;
    }
    a->GENERATION = generation;
    a->EXPECTED = expected;
    return a;
}

void SUBISPREFETCHEND(TISPREFETCH* a) {
    if (!a) return;
    {
        std::lock_guard<std::mutex> lk(a->LOCK);
        a->ENDED = true;
    }
    a->READY.notify_all();
    SUBISPOOLWAIT(a->GROUP);  // queued parses return at once; running ones finish theirs
    std::unordered_map<std::string, std::unique_ptr<TISAHEADFILE>> files;
    {
        std::lock_guard<std::mutex> lk(a->LOCK);
        files.swap(a->FILES);
    }

}

void SUBISPREFETCHSUBMIT(TISPREFETCH* a, const std::string& path_in, intptr_t depth,
                         const std::vector<int32_t>& place) {
    if (!a || cancelled(a)) return;
    std::string path = FNISWALKPATH(path_in);
    {
        std::lock_guard<std::mutex> lk(a->LOCK);
        auto& slot = a->FILES[path];
        if (slot) {
            // Met earlier on this walk's way than first thought: moved up the queue.
            if (slot->STATE == EISAHEAD::QUEUED && place < slot->PLACE) {
                a->QUEUED.erase(slot->PLACE);
                slot->PLACE = place;
                slot->DEPTH = depth;
                a->QUEUED.emplace(place, path);
            }
            return;
        }
        slot = std::make_unique<TISAHEADFILE>();
        slot->DEPTH = depth;
        slot->PLACE = place;
        a->QUEUED.emplace(place, path);
    }
    SUBISPOOLRUN(a->GROUP, [a] { parse_ahead(a); });
}

bool FNISPREFETCHTAKE(TISPREFETCH* a, const std::string& path, bool& loaded, double& mtime, TFBSYMBOLTABLE& table) {
    if (!a) return false;
    std::unique_lock<std::mutex> lk(a->LOCK);
    auto it = a->FILES.find(path);
    if (it == a->FILES.end()) return false;
    TISAHEADFILE* f = it->second.get();
    if (f->STATE == EISAHEAD::QUEUED) {
        a->QUEUED.erase(f->PLACE);
        f->STATE = EISAHEAD::TAKEN;  // not started: quicker to parse it here than to wait
        return false;
    }
    a->READY.wait(lk, [f] { return f->STATE != EISAHEAD::RUNNING; });
    if (f->STATE != EISAHEAD::DONE) return false;
    f->STATE = EISAHEAD::TAKEN;
    --a->WAITING;
    bool unpark = a->PARKED > 0 && !a->QUEUED.empty() && !cancelled(a);
    if (unpark) --a->PARKED;
    loaded = f->LOADED;
    mtime = f->MTIME;
    table = std::move(f->TABLE);
    f->TABLE = TFBSYMBOLTABLE();
    lk.unlock();
    if (unpark) SUBISPOOLRUN(a->GROUP, [a] { parse_ahead(a); });
    return true;
}
