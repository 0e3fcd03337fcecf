// Files written to disk (saves, replace in files, reloads) are parsed again on a thread of their
// own, so that a save returns as soon as the file is written: re-parsing a large file took the
// window about a tenth of a second.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "codeintel/fb_intellisense.h"
#include "codeintel/fb_intellisense_search.h"
#include "codeintel/fb_intellisense_update.h"
#include "editor/encoding_utils.h"
#include "project/project_core.h"
#include "shell/zunvar.h"

namespace {
// What the GUI thread knew when the file was queued: the worker never reads the live settings.
struct TISFILEUPDATE {
    std::string PATH;
    std::string KEY;  // FNISPATHKEY(PATH)
    int64_t GENERATION{0};  // G_IPROJSCANGENERATION when queued
    intptr_t SLOT{0};
    TISSETTINGS SETTINGS;
};

// LOCK guards everything but THREAD, held only to hand a file over (never with G_HISMUTEX).
// RUNNING: files are taken; BUSY: the worker has one in hand.
struct TISUPDATEQUEUE {
    std::thread THREAD;
    std::mutex LOCK;
    std::condition_variable WAKE;
    std::deque<TISFILEUPDATE> PENDING;
    bool RUNNING{false};
    bool BUSY{false};
    bool STOP{false};
};
// Never destroyed: the joiner beside the tables, in another file, may still ask for it at exit.
TISUPDATEQUEUE& g_updates = *new TISUPDATEQUEUE;

bool still_current(const TISFILEUPDATE& u) { return G_IPROJSCANGENERATION.load() == u.GENERATION; }

// The project table without the file's old symbols, its include names kept. The caller holds the lock.
void copy_other_files(const THISHELD&, const std::string& key, TFBSYMBOLTABLE& out) {
    const char* last = nullptr;  // symbols of one file share one pooled path text
    bool other = false;
    for (intptr_t i = 0; i < G_TPROJSYMTABLE.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL& s = G_TPROJSYMTABLE.SYMBOLS[(size_t)i];
        if (s.FILEPATH.data() != last) {
            last = s.FILEPATH.data();
            other = FNISPATHKEY(s.FILEPATH) != key;
        }
        if (other) SUBFBSYMBOLTABLEADD(&out, s);
    }
    for (intptr_t i = 0; i < G_TPROJSYMTABLE.INCLUDECOUNT; ++i)
        SUBFBSYMBOLTABLEADDINCLUDE(&out, G_TPROJSYMTABLE.INCLUDES[(size_t)i]);
}

// The file's symbols (own) and those of the project-local files it includes (local) replace the
// file's old ones, unless a project scan or the closing of the project came meanwhile.
void publish(const TISFILEUPDATE& u, TFBSYMBOLTABLE& own, TFBSYMBOLTABLE& local, const TVISITEDSET& visited) {
    THISLOCK lock;
    if (!still_current(u)) return;
    TFBSYMBOLTABLE rebuilt;
    SUBFBSYMBOLTABLEINIT(&rebuilt);
    copy_other_files(lock.HELD(), u.KEY, rebuilt);
    SUBFBSYMBOLTABLEMERGE(&rebuilt, std::move(own));
    SUBFBSYMBOLTABLEMERGE(&rebuilt, std::move(local));
    SUBFBSYMBOLTABLEFREE(&G_TPROJSYMTABLE);
    G_TPROJSYMTABLE = std::move(rebuilt);
    if (G_BVISIBLEHEADERSREADY)
        for (int64_t i = 0; i < visited.COUNT; ++i) FNVISITEDSETTESTANDADD(G_TVISIBLEHEADERSSET, visited.PATHS[i]);
}

void update_file(const TISFILEUPDATE& u) {
    if (!FNFSFILEEXISTS(u.PATH) || !still_current(u)) return;
    SUBSYSCACHELOADFROMDISK(u.SLOT, u.SETTINGS);
    std::string text, enc;
    bool bom = false;
    if (!FNLOADTEXTFILEUTF8(u.PATH, "UTF-8", text, enc, bom)) return;
    TFBSYMBOLTABLE own, local;
    SUBFBSYMBOLTABLEINIT(&own);
    SUBFBSYMBOLTABLEINIT(&local);
    SUBFBPARSEBUFFER(text.data(), (intptr_t)text.size(), u.PATH, &own);
    std::string().swap(text);
    TVISITEDSET visited;
    FNVISITEDSETTESTANDADD(visited, u.PATH);
    std::string file_dir = FNEXTRACTDIR(u.PATH);
    std::string project_dir = u.SETTINGS.PROJLOADED ? u.SETTINGS.PROJDIR : file_dir;
    std::string d1, d2;
    SUBISSLOTKNOWNDIRS(u.SLOT, d1, d2);
    TSEARCHCONTEXT ctx;
    SUBISMAKESEARCHCONTEXT(ctx, file_dir, project_dir, u.SETTINGS, d1, d2);
    // Headers outside the project go into the slot as they are walked, whatever comes of the walk.
    for (intptr_t i = 0; i < own.INCLUDECOUNT && still_current(u); ++i) {
        std::string resolved = FNFBRESOLVEINCLUDEPATH(own.INCLUDES[(size_t)i], ctx.paths);
        if (!resolved.empty())
            SUBPARSEINCLUDERECURSIVE(u.SLOT, resolved, &local, false, project_dir, 1, visited, u.SETTINGS,
                                     &G_IPROJSCANGENERATION, u.GENERATION);
    }
    publish(u, own, local, visited);
    SUBFBSYMBOLTABLEFREE(&own);
    SUBFBSYMBOLTABLEFREE(&local);
    SUBSYSCACHESAVETODISK(u.SLOT, u.SETTINGS);
}

void update_loop() {
    std::unique_lock<std::mutex> lk(g_updates.LOCK);
    for (;;) {
        g_updates.WAKE.wait(lk, [] { return g_updates.STOP || !g_updates.PENDING.empty(); });
        if (g_updates.STOP) return;
        TISFILEUPDATE u = std::move(g_updates.PENDING.front());
        g_updates.PENDING.pop_front();
        g_updates.BUSY = true;
        lk.unlock();
        update_file(u);
        lk.lock();
        g_updates.BUSY = false;
    }
}

bool indexed_kind(const std::string& path) {
    std::string ext = FNEXTRACTFILEEXT(path);
    return ext == ".bas" || ext == ".bi" || ext == ".inc" || ext == ".h";
}
}  // namespace

void SUBISUPDATESSTART() {
    std::lock_guard<std::mutex> lk(g_updates.LOCK);
    if (g_updates.THREAD.joinable()) return;
    g_updates.PENDING.clear();
    g_updates.STOP = false;
    g_updates.BUSY = false;
    g_updates.RUNNING = true;
    g_updates.THREAD = std::thread(update_loop);
}

void SUBISUPDATESSTOP() {
    std::deque<TISFILEUPDATE> dropped;
    {
        std::lock_guard<std::mutex> lk(g_updates.LOCK);
        g_updates.RUNNING = false;
        g_updates.STOP = true;
        dropped.swap(g_updates.PENDING);
    }
    g_updates.WAKE.notify_all();
    if (g_updates.THREAD.joinable()) g_updates.THREAD.join();
}

bool FNISUPDATESJOINABLE() { return g_updates.THREAD.joinable(); }

bool FNISUPDATESBUSY() {
    std::lock_guard<std::mutex> lk(g_updates.LOCK);
    return g_updates.BUSY || !g_updates.PENDING.empty();
}

// Queues one written file for re-indexing, replacing (not adding to) its old symbols in the
// project table. The same file still waiting is taken once, at its new place.
void SUBINTELLISENSEUPDATESINGLEFILE(const std::string& path_in) {
    std::string path = FNTONATIVEPATH(FNTRIMWHITE(path_in));
    if (path.empty() || !indexed_kind(path)) return;
    TISFILEUPDATE u;
    u.PATH = path;
    u.KEY = FNISPATHKEY(path);
    u.GENERATION = G_IPROJSCANGENERATION.load();
    u.SLOT = FNISACTIVESLOT();
    u.SETTINGS = FNISCOPYSETTINGS();
    std::deque<TISFILEUPDATE> replaced;
    {
        std::lock_guard<std::mutex> lk(g_updates.LOCK);
        if (!g_updates.RUNNING) return;
        for (auto it = g_updates.PENDING.begin(); it != g_updates.PENDING.end();)
            if (it->KEY == u.KEY) {
                replaced.push_back(std::move(*it));
                it = g_updates.PENDING.erase(it);
            } else {
                ++it;
            }
        g_updates.PENDING.push_back(std::move(u));
    }
    g_updates.WAKE.notify_one();
}
