// The settings a worker copies, the compiler's include folders, the symbol cache file, file times
// and visited sets: what the include walks and the workers share.
#include "codeintel/fb_intellisense.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "codeintel/fb_intellisense_cache.h"
#include "codeintel/fb_intellisense_search.h"
#include "editor/encoding_utils.h"
#include "shell/zunvar.h"

#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

// Supplies the inputs for finding headers and remembering which were seen. Settings are first
// copied out of G_TIDE, and compiler detection reads only that copy. The folders it finds are
// stored per slot in G_ASYSCACHES under THISLOCK, and a search context can then join them with the
// project and IDE folders. Visited sets compare lower-cased, slash-normalized paths, so two
// spellings that differ only in ASCII case count as one file, even where the file system tells
// them apart.
std::string FNISPATHKEY(const std::string& path) { return FNASCIILOWER(FNNORMALIZESLASHES(path)); }

// Any index other than 1 falls back to slot 0, so the result is 0 or 1 whatever the setting holds.
intptr_t FNISACTIVESLOT() { return G_TIDE.ACTIVECOMPILERIDX == 1 ? 1 : 0; }

TISSETTINGS FNISCOPYSETTINGS() {
    TISSETTINGS s;
    s.COMPILERPATH = G_TIDE.COMPILERPATH;
    s.COMPILERPATH1 = G_TIDE.COMPILERPATH1;
    s.COMPILERPATH2 = G_TIDE.COMPILERPATH2;
    // The count is clamped at both ends: a negative one copies nothing, and one beyond the vector
    // copies just what exists. With 5 entries and a count of 3, the first 3 are taken.
    s.INCLUDEDIRS.assign(G_TIDE.INCLUDEDIRS.begin(), G_TIDE.INCLUDEDIRS.begin() +
                                                        std::min<size_t>(G_TIDE.INCLUDEDIRS.size(),
                                                                         (size_t)std::max<intptr_t>(0, G_TIDE.INCLUDEDIRCOUNT)));
    s.PROJLOADED = G_TIDE.PROJLOADED;
    if (s.PROJLOADED) {
        s.PROJDIR = G_TIDE.PROJDIR;
        s.PROJINCLUDEDIRS = G_TIDE.PROJINCLUDEDIRS;
    }
    return s;
}

// ---- folders and times ----

std::string FNISGETSYSCACHEFILEPATH(intptr_t slot) {
#ifdef _WIN32  // the configuration folder in the user's profile
    return FNWINCONFIGFILEPATH(WINCFG_SYSCACHEFILE, (int)slot);
#else
    const char* home = getenv("HOME");
    std::string base = FNOSTOUTF8PATH((home && *home) ? home : ".");
    if (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    std::string dir = base + "/.Zunvar/cache";
    // Asking for the path also creates the folder. The result is ignored, so a path comes back
    // even when creation fails.
    g_mkdir_with_parents(FNUTF8TOOSPATH(dir).c_str(), 0755);
    return FNTONATIVEPATH(dir + "/sys_symbols_" + std::to_string(slot) + ".cache");
#endif
}

static bool is_dir(const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_IS_DIR); }

void SUBISDETECTCOMPILERINCLUDEDIRS(intptr_t slot, const TISSETTINGS& s, std::string& dir1, std::string& dir2) {
    dir1.clear();
    dir2.clear();
    std::string prog;
    // Slot 1 prefers COMPILERPATH2 and falls through to the same choices as slot 0 when it is
    // blank; slot 0 never looks at COMPILERPATH2.
    if (slot == 1 && !FNTRIMWHITE(s.COMPILERPATH2).empty()) prog = FNTRIMWHITE(s.COMPILERPATH2);
    else if (!FNTRIMWHITE(s.COMPILERPATH1).empty()) prog = FNTRIMWHITE(s.COMPILERPATH1);
    else if (!FNTRIMWHITE(s.COMPILERPATH).empty()) prog = FNTRIMWHITE(s.COMPILERPATH);
    else prog = "fbc";
    if (prog.find('/') != std::string::npos || prog.find('\\') != std::string::npos) {
        prog = FNTONATIVEPATH(prog);
    } else if (gchar* found = g_find_program_in_path(prog.c_str())) {
        std::string hit = FNTRIMWHITE(found);
        g_free(found);
        if (!hit.empty() && FNFSFILEEXISTS(hit)) prog = FNTONATIVEPATH(hit);
    }
    std::string d = FNEXTRACTDIR(prog);
    if (!d.empty()) {
        // For /opt/fb/bin/fbc this tries /opt/fb/bin/inc, then /opt/fb/inc.
        if (is_dir(d + "/inc")) dir1 = d + "/inc";
        else if (!FNEXTRACTDIR(d).empty() && is_dir(FNEXTRACTDIR(d) + "/inc")) dir1 = FNEXTRACTDIR(d) + "/inc";
    }
    std::string sys;
    if (is_dir("/usr/include/freebasic")) sys = "/usr/include/freebasic";
    else if (is_dir("/usr/local/include/freebasic")) sys = "/usr/local/include/freebasic";
    // The system folder fills the first free place, so dir2 is set only when dir1 is too.
    if (!sys.empty()) (dir1.empty() ? dir1 : dir2) = sys;
}

// Order counts: the same folders listed differently give another signature. Two folders with keys
// a and b give "2|a|b".
std::string FNISGETGLOBALINCLUDESIGNATURE(const std::vector<std::string>& dirs) {
    std::string sig = std::to_string(dirs.size());
    for (const auto& d : dirs) sig += "|" + FNPATHIDENTITYKEY(FNTRIMWHITE(d));
    return sig;
}

#ifndef _WIN32
// The local time of the last change, in days from 1899-12-30.
double FNISSTATLOCALDAYS(const struct stat& st) {
    time_t t = st.st_mtim.tv_sec;
    struct tm lt;
    localtime_r(&t, &lt);
    // The offset is the one in force at the file's own time. For t = 86400 at UTC+1 the sum is
    // 90000 seconds, which returns about 25570.0417.
    double secs = (double)t + (double)lt.tm_gmtoff + st.st_mtim.tv_nsec / 1e9;
    return secs / 86400.0 + 25569.0;  // days from 1899-12-30 to 1970-01-01
}
#endif

double FNISGETFILEMODTIME(const std::string& path) {
#ifdef _WIN32  // by its wide name
    return FNWINFILELOCALDAYS(path);
#else
    struct stat st;
    // 0.0 stands for a file whose time can't be read.
    if (path.empty() || stat(FNUTF8TOOSPATH(path).c_str(), &st) != 0) return 0.0;
    return FNISSTATLOCALDAYS(st);
#endif
}

// ---- visited sets ----

static int64_t set_find(const TVISITEDSET& set, const std::string& key) {
    // Before the first add BUCKETS has no elements to index.
    if (set.BUCKETCOUNT == 0) return -1;
    for (int64_t i = set.BUCKETS[FNISPATHBUCKET(key, set.BUCKETCOUNT)]; i >= 0; i = set.NEXTINDEX[i])
        if (set.PATHS[i] == key) return i;
    return -1;
}

// True means the path was already there; false means it has just been added.
bool FNVISITEDSETTESTANDADD(TVISITEDSET& set, const std::string& path) {
    if (set.BUCKETCOUNT == 0) {
        set.BUCKETS.assign(256, -1);
        set.BUCKETCOUNT = 256;
    }
    std::string key = FNISPATHKEY(path);
    if (set_find(set, key) >= 0) return true;
    if (set.COUNT == set.CAPACITY) {
        set.CAPACITY = set.CAPACITY ? set.CAPACITY * 2 : 128;
        set.PATHS.reserve((size_t)set.CAPACITY);
        set.NEXTINDEX.reserve((size_t)set.CAPACITY);
    }
    int64_t b = FNISPATHBUCKET(key, set.BUCKETCOUNT);
    // PATHS and NEXTINDEX must grow together, since one index serves both. The new entry becomes
    // the head of its bucket's chain: if entry 0 is alone in a bucket and entry 1 lands there,
    // NEXTINDEX[1] is 0 and the bucket holds 1.
    set.PATHS.push_back(key);
    set.NEXTINDEX.push_back(set.BUCKETS[b]);
    set.BUCKETS[b] = set.COUNT++;
    return false;
}

bool FNVISITEDSETCONTAINS(const TVISITEDSET& set, const std::string& path) {
    return set_find(set, FNISPATHKEY(path)) >= 0;
}

void SUBVISITEDSETFREE(TVISITEDSET& set) { set = TVISITEDSET(); }

bool FNISSYSHEADERVISIBLEINCONTEXT(const THISHELD&, const std::string& path) {
    if (path.empty()) return true;
    // Until the visible set is ready and has entries, every non-empty path counts as not visible.
    if (!G_BVISIBLEHEADERSREADY || G_TVISIBLEHEADERSSET.COUNT == 0) return false;
    return FNVISITEDSETCONTAINS(G_TVISIBLEHEADERSSET, path);
}

void SUBISMAKESEARCHCONTEXT(TSEARCHCONTEXT& c, const std::string& file_dir, const std::string& project_dir,
                            const TISSETTINGS& s, const std::string& inc1, const std::string& inc2) {
    c.proj_dirs = s.PROJLOADED ? s.PROJINCLUDEDIRS : std::vector<std::string>();
    c.ide_dirs = s.INCLUDEDIRS;
    c.paths.FILEDIR = file_dir;
    c.paths.PROJECTDIR = project_dir;
    // These are raw pointers into the context's own vectors, so proj_dirs and ide_dirs must be
    // filled first and not resized afterwards.
    c.paths.PROJINCLUDEDIRS = c.proj_dirs.data();
    c.paths.PROJINCLUDEDIRCOUNT = (intptr_t)c.proj_dirs.size();
    c.paths.INCLUDEDIRS = c.ide_dirs.data();
    c.paths.INCLUDEDIRCOUNT = (intptr_t)c.ide_dirs.size();
    c.paths.COMPILERINCLUDEDIR1 = inc1;
    c.paths.COMPILERINCLUDEDIR2 = inc2;
}

// The include folders of a slot, detected first when the slot knows none.
void SUBISSLOTCOMPILERDIRS(intptr_t slot, const TISSETTINGS& settings, std::string& d1, std::string& d2) {
    THISLOCK lock;
    TSYSCACHE& s = G_ASYSCACHES[slot];
    // Folders once found are kept, and later calls ignore their settings argument. When nothing is
    // found both stay empty, so the next call probes the disk again, with the lock held.
    if (s.COMPILERINCDIR1.empty() && s.COMPILERINCDIR2.empty())
        SUBISDETECTCOMPILERINCLUDEDIRS(slot, settings, s.COMPILERINCDIR1, s.COMPILERINCDIR2);
    d1 = s.COMPILERINCDIR1;
    d2 = s.COMPILERINCDIR2;
}
