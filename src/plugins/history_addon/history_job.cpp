// The worker's part of a backup run and what it leaves behind: item names, versions, the snapshot,
// the completion lines and the hash table. No host calls, no toolkit: the Windows core builds it too.
#include "plugins/history_addon/history_run.h"

#include <ctime>

#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_store.h"

// Holds the hash of the text last written for each item key. SUBBACKUPRECORDHASHES updates an
// existing key in place, so a key appears once.
std::vector<TTABHASHENTRY> G_ATABHASHES;

// FNV-1a over the bytes: xor first, then multiply, with the product wrapping at 64 bits. Empty
// input returns the start value.
uint64_t FNPLGFNV1A64(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    // The bytes are read as unsigned, since a signed char of 0x80 or more would spread its sign
    // over the upper bits of the hash.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Sets the key, subfolder, base name and extension, and leaves the item's other fields untouched.
// For "/p/src/Mod.bas" in project "/p" the subfolder is "src", the base name "Mod" and the
// extension ".bas".
void SUBBACKUPNAMEITEM(TBACKUPJOBITEM& item, const std::string& path, const std::string& title, int32_t tab_index,
                       const std::string& project_dir) {
    std::string file;
    item.RELSUBDIR.clear();
    if (!path.empty()) {
        std::string native = FNPLGTONATIVEPATH(path);
        item.KEY = FNPLGLOWER(native);
        file = FNPLGEXTRACTFILENAME(native);
        std::string rest = FNPLGPATHBELOW(native, project_dir);
        size_t slash = rest.rfind('/');
        // A file directly in the project folder has no slash in its remainder, so the subfolder
        // stays empty.
        if (slash != std::string::npos && slash >= 1) item.RELSUBDIR = rest.substr(0, slash);
    } else {
        file = FNPLGSANITIZENAME(title);
        if (FNPLGEXTRACTEXTWITHDOT(file).empty()) file += ".bas";
        // The tab index keeps two unsaved tabs with the same title apart: "Test" in tab 2 gets the
        // key "unsaved:2:test.bas".
        item.KEY = "unsaved:" + std::to_string(tab_index) + ":" + FNPLGLOWER(file);
    }
    item.BASENAME = FNPLGSANITIZENAME(FNPLGEXTRACTBASENAME(file));
    item.EXT = FNPLGEXTRACTEXTWITHDOT(file);
}

// The extension is not part of the folder, so "Mod.bas" and "Mod.bi" share one. That is why
// rotation is given both the name prefix and the extension.
std::string FNBACKUPGROUPFOLDER(const std::string& root, const TBACKUPJOBITEM& item) {
    std::string folder = FNPLGJOINPATH(root, "files");
    if (!item.RELSUBDIR.empty()) folder = FNPLGJOINPATH(folder, item.RELSUBDIR);
    return FNPLGJOINPATH(folder, item.BASENAME);
}

// Writes one version outside a normal run. It returns false only when the write fails, and then
// nothing is rotated. A max_versions of 0 or less means no rotation, and name may be null.
bool FNBACKUPSTOREREPLACEDTEXT(const std::string& root, const TBACKUPJOBITEM& item, const std::string& text,
                               int32_t max_versions, const std::vector<std::string>& protect, std::string* name) {
    std::string folder = FNBACKUPGROUPFOLDER(root, item), written;
    SUBPLGENSUREDIRRECURSIVE(folder);
    if (!FNPLGWRITEVERSIONFILE(folder, item.BASENAME + "_" + FNPLGMAKETIMESTAMP(time(nullptr)), item.EXT, text,
                               &written))
        return false;
    std::vector<std::string> keep = protect;
    // The new file is protected along with the caller's names, so rotation cannot remove what was
    // just written.
    keep.push_back(written);
    if (max_versions > 0) SUBPLGROTATEENTRIES(folder, item.BASENAME + "_", item.EXT, max_versions, false, keep);
    if (name) *name = written;
    return true;
}

// Writes the file versions and then the project snapshot, leaving the results in the job. Shutdown
// is checked before each item and again around the snapshot, so a run can end early with its
// counts only partly filled.
void SUBBACKUPRUNJOBFILES(TBACKUPJOB& job) {
    if (!job.SKIPFILES) {
        for (TBACKUPJOBITEM& item : job.ITEMS) {
            if (G_BSHUTTINGDOWN) return;
            if (!item.INCLUDE) continue;
            std::string folder = FNBACKUPGROUPFOLDER(job.ROOTDIR, item), name;
            SUBPLGENSUREDIRRECURSIVE(folder);
            // Counted, recorded and rotated only once the whole version is on disk.
            if (!FNPLGWRITEVERSIONFILE(folder, item.BASENAME + "_" + job.TIMESTAMP, item.EXT, item.CONTENT, &name)) {
                ++job.FILESFAILED;
                continue;
            }
            item.WRITTEN = true;
            if (job.MAXFILEVERSIONS > 0)
                SUBPLGROTATEENTRIES(folder, item.BASENAME + "_", item.EXT, job.MAXFILEVERSIONS, false, {name});
            ++job.FILESWRITTEN;
        }
    }
    if (G_BSHUTTINGDOWN || job.SKIPPROJECT || !job.HASPROJECT) return;
    std::string projects = FNPLGJOINPATH(FNPLGJOINPATH(job.ROOTDIR, "projects"), job.PROJECTNAME);
    SUBPLGENSUREDIRRECURSIVE(projects);
    // Done before this run makes its own temporary folder, so that one cannot be among those
    // removed.
    job.LEFTOVERSREMOVED += FNPLGREMOVELEFTOVERTEMPS(projects, job.STARTEDAT);
    std::string stem = job.PROJECTNAME + "_" + job.TIMESTAMP;
    // Copied under a hidden name and renamed when whole: a broken or empty copy never
    // shows as a snapshot nor pushes a good one out.
    std::string temp = FNPLGMAKETEMPDIR(projects, stem);
    if (temp.empty()) {
        job.PROJECTFAILED = true;
        return;
    }
    int32_t counter = 0;
    bool ok = FNPLGCOPYPROJECTTREEFILTERED(job.PROJECTDIR, temp, counter);
    std::string name;
    // The tests run from left to right, so publishing is tried only for a complete copy with at
    // least one file.
    if (G_BSHUTTINGDOWN || !ok || counter == 0 || !FNPLGPUBLISHDIR(temp, projects, stem, &name)) {
        SUBPLGDELETEDIRRECURSIVE(temp);
        // An empty project is no failure: ok with counter 0 gives false. With 12 files copied and
        // publishing refused it gives true. A shutdown is not reported as a failure.
        job.PROJECTFAILED = !G_BSHUTTINGDOWN && (!ok || counter > 0);
        return;
    }
    // Old snapshots are rotated only after the new one is in place, and the new one is protected.
    if (job.MAXPROJVERSIONS > 0)
        SUBPLGROTATEENTRIES(projects, job.PROJECTNAME + "_", "", job.MAXPROJVERSIONS, true, {name});
    job.PROJECTSAVED = true;
}

std::string FNBACKUPLEFTOVERSLINE(int32_t removed) {
    return FNPLGLANGFMT1("LOG_LEFTOVERS_REMOVED",
                         "[AutoBackup] Removed %1 unfinished snapshot copy(ies) left by an interrupted backup.",
                         std::to_string(removed));
}

// Several lines can result from one run: 3 files written and 1 failed gives a success line and a
// failure line. Failures are reported for automatic runs too, while success needs a manual run or
// LOGBACKUPS.
std::vector<std::string> FNBACKUPCOMPLETIONLINES(const TBACKUPJOB& job) {
    std::vector<std::string> lines;
    bool wrote = job.FILESWRITTEN > 0 || job.PROJECTSAVED;
    if (wrote && (job.MANUAL || job.LOGBACKUPS))
        lines.push_back(FNPLGLANGFMT2(
            "LOG_BACKUP_DONE", "[AutoBackup] Snapshot created: %1 file(s), project backup: %2.",
            std::to_string(job.FILESWRITTEN),
            job.PROJECTSAVED ? FNPLGLANGSTR("LOG_PROJ_YES", "yes") : FNPLGLANGSTR("LOG_PROJ_NO", "no")));
    if (job.FILESFAILED > 0)
        lines.push_back(FNPLGLANGFMT1("LOG_BACKUP_WRITE_FAILED", "[AutoBackup] Could not write %1 backup file(s).",
                                      std::to_string(job.FILESFAILED)));
    if (job.PROJECTFAILED)
        lines.push_back(FNPLGLANGFMT1("LOG_SNAPSHOT_FAILED", "[AutoBackup] Project snapshot failed: %1",
                                      job.PROJECTNAME));
    if (job.LEFTOVERSREMOVED > 0) lines.push_back(FNBACKUPLEFTOVERSLINE(job.LEFTOVERSREMOVED));
    if (!wrote && job.FILESFAILED == 0 && !job.PROJECTFAILED && job.MANUAL)
        lines.push_back(FNPLGLANGSTR("LOG_NOTHING_TO_BACKUP", "[AutoBackup] Nothing to back up."));
    return lines;
}

void SUBBACKUPRECORDHASHES(const TBACKUPJOB& job) {
    for (const TBACKUPJOBITEM& item : job.ITEMS) {
        // An item that failed or was left out keeps its former hash, so the table does not claim
        // that its current text is stored.
        if (!item.WRITTEN) continue;
        bool found = false;
        for (TTABHASHENTRY& e : G_ATABHASHES)
            if (e.KEY == item.KEY) {
                e.HASH = item.HASH;
                found = true;
                break;
            }
        if (!found) G_ATABHASHES.push_back({item.KEY, item.HASH});
    }
}

// Swapping with a temporary releases the memory too, which clear() would not have to do.
void SUBBACKUPFREEHASHES() { std::vector<TTABHASHENTRY>().swap(G_ATABHASHES); }
