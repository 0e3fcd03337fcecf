#include "shell/thread_handoff.h"
#include "plugins/history_addon/history_run.h"

#include <glib.h>

#include <ctime>
#include <functional>

#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_settings.h"
#include "plugins/history_addon/history_store.h"

std::atomic<bool> G_BBACKUPINPROGRESS{false};
int64_t G_IPLUGINSTARTTIME = 0;
std::vector<TTABHASHENTRY> G_ATABHASHES;

namespace {

// A GThread rather than std::thread: one left unjoined at exit must not end the process.
GThread* G_PWORKERTHREAD = nullptr;
guint G_UTIMERID = 0;

// The copy-out rule: the length first, then the text into length + 1 bytes.
std::string fetch(const std::function<int32_t(char*, int32_t)>& slot) {
    int32_t n = slot(nullptr, 0);
    if (n <= 0) return "";
    std::string buf((size_t)n + 1, '\0');
    int32_t got = slot(buf.data(), n + 1);
    buf.resize((size_t)std::max(0, std::min(got, n)));
    return buf;
}

gboolean CBBACKUPCOMPLETEDIDLE(gpointer data) {
    SUBHANDOFFACQUIRE(data);
    auto* job = static_cast<TBACKUPJOB*>(data);
    if (!G_BSHUTTINGDOWN) {
        SUBBACKUPRECORDHASHES(*job);
        for (const std::string& line : FNBACKUPCOMPLETIONLINES(*job)) SUBBACKUPLOG(line);
    }
    delete job;
    G_BBACKUPINPROGRESS = false;
    return G_SOURCE_REMOVE;
}

gpointer SUBBACKUPWORKERTHREAD(gpointer data) {
    auto* job = static_cast<TBACKUPJOB*>(data);
    SUBBACKUPRUNJOBFILES(*job);
    if (G_BSHUTTINGDOWN) {
        delete job;
        G_BBACKUPINPROGRESS = false;
        return nullptr;
    }
    FNIDLEADDHANDOFF(CBBACKUPCOMPLETEDIDLE, job);
    return nullptr;
}

gboolean CBBACKUPTIMER(gpointer) {
    SUBRUNBACKUPCYCLE(false, false, false, false);
    return G_SOURCE_CONTINUE;
}

}  // namespace

uint64_t FNPLGFNV1A64(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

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
        if (slash != std::string::npos && slash >= 1) item.RELSUBDIR = rest.substr(0, slash);
    } else {
        file = FNPLGSANITIZENAME(title);
        if (FNPLGEXTRACTEXTWITHDOT(file).empty()) file += ".bas";
        item.KEY = "unsaved:" + std::to_string(tab_index) + ":" + FNPLGLOWER(file);
    }
    item.BASENAME = FNPLGSANITIZENAME(FNPLGEXTRACTBASENAME(file));
    item.EXT = FNPLGEXTRACTEXTWITHDOT(file);
}

std::string FNBACKUPGROUPFOLDER(const std::string& root, const TBACKUPJOBITEM& item) {
    std::string folder = FNPLGJOINPATH(root, "files");
    if (!item.RELSUBDIR.empty()) folder = FNPLGJOINPATH(folder, item.RELSUBDIR);
    return FNPLGJOINPATH(folder, item.BASENAME);
}

bool FNBACKUPSTOREREPLACEDTEXT(const std::string& root, const TBACKUPJOBITEM& item, const std::string& text,
                               int32_t max_versions, const std::vector<std::string>& protect, std::string* name) {
    std::string folder = FNBACKUPGROUPFOLDER(root, item), written;
    SUBPLGENSUREDIRRECURSIVE(folder);
    if (!FNPLGWRITEVERSIONFILE(folder, item.BASENAME + "_" + FNPLGMAKETIMESTAMP(time(nullptr)), item.EXT, text,
                               &written))
        return false;
    std::vector<std::string> keep = protect;
    keep.push_back(written);
    if (max_versions > 0) SUBPLGROTATEENTRIES(folder, item.BASENAME + "_", item.EXT, max_versions, false, keep);
    if (name) *name = written;
    return true;
}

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
    if (G_BSHUTTINGDOWN || !ok || counter == 0 || !FNPLGPUBLISHDIR(temp, projects, stem, &name)) {
        SUBPLGDELETEDIRRECURSIVE(temp);
        job.PROJECTFAILED = !G_BSHUTTINGDOWN && (!ok || counter > 0);
        return;
    }
    if (job.MAXPROJVERSIONS > 0)
        SUBPLGROTATEENTRIES(projects, job.PROJECTNAME + "_", "", job.MAXPROJVERSIONS, true, {name});
    job.PROJECTSAVED = true;
}

std::string FNBACKUPLEFTOVERSLINE(int32_t removed) {
    return FNPLGLANGFMT1("LOG_LEFTOVERS_REMOVED",
                         "[AutoBackup] Removed %1 unfinished snapshot copy(ies) left by an interrupted backup.",
                         std::to_string(removed));
}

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

void SUBBACKUPLOG(const std::string& line) {
    if (G_PHOST && G_PHOST->LOGMESSAGE) G_PHOST->LOGMESSAGE(line.c_str());
}

std::string FNBACKUPPROJECTDIR() {
    if (!G_PHOST || !G_PHOST->ISPROJECTLOADED()) return "";
    std::string dir = FNPLGTONATIVEPATH(FNPLGTRIMSPACES(fetch(G_PHOST->GETPROJECTDIR)));
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string FNBACKUPFETCHTABPATH(int32_t tab) {
    if (!G_PHOST || tab < 0) return "";
    return FNPLGTRIMSPACES(fetch([tab](char* d, int32_t n) { return G_PHOST->GETTABFILEPATH(tab, d, n); }));
}

std::string FNBACKUPFETCHTABTITLE(int32_t tab) {
    if (!G_PHOST || tab < 0) return "";
    return FNPLGTRIMSPACES(fetch([tab](char* d, int32_t n) { return G_PHOST->GETTABTITLE(tab, d, n); }));
}

std::string FNBACKUPFETCHTABTEXT(int32_t tab) {
    if (!G_PHOST || tab < 0) return "";
    return fetch([tab](char* d, int32_t n) { return G_PHOST->GETTEXT(tab, d, n); });
}

std::string FNPLGRESOLVEACTIVEBACKUPROOTDIR() {
    bool loaded = G_PHOST && G_PHOST->ISPROJECTLOADED();
    std::string project = loaded ? fetch(G_PHOST->GETPROJECTDIR) : "";
    std::string active = G_PHOST ? FNBACKUPFETCHTABPATH(G_PHOST->GETACTIVETABINDEX()) : "";
    return FNPLGCHOOSEBACKUPROOT(G_IBACKUPLOCATION, G_SCUSTOMBACKUPDIR, loaded, project, active,
                                 FNPLGGETDEFAULTGLOBALBACKUPDIR());
}

void SUBBACKUPJOINWORKER() {
    if (G_PWORKERTHREAD) g_thread_join(G_PWORKERTHREAD);
    G_PWORKERTHREAD = nullptr;
}

void SUBRUNBACKUPCYCLE(bool manual, bool skip_project, bool skip_files, bool current_only) {
    if (!G_PHOST || G_BSHUTTINGDOWN) return;
    if (G_BBACKUPINPROGRESS) {
        if (manual) SUBBACKUPLOG(FNPLGLANGSTR("LOG_BACKUP_BUSY", "[AutoBackup] Backup is already in progress."));
        return;
    }
    SUBBACKUPJOINWORKER();
    auto* job = new TBACKUPJOB;
    job->MANUAL = manual;
    job->SKIPPROJECT = skip_project;
    job->SKIPFILES = skip_files;
    job->LOGBACKUPS = G_BLOGBACKUPS;
    job->TIMESTAMP = FNPLGMAKETIMESTAMP(time(nullptr));
    job->STARTEDAT = G_IPLUGINSTARTTIME;
    job->ROOTDIR = FNPLGRESOLVEACTIVEBACKUPROOTDIR();
    job->MAXFILEVERSIONS = G_IMAXFILEVERSIONS;
    job->MAXPROJVERSIONS = G_IMAXPROJVERSIONS;
    std::string project_dir = FNBACKUPPROJECTDIR();
    if (!project_dir.empty() && !skip_project) {
        std::string name = fetch(G_PHOST->GETPROJECTNAME);
        job->HASPROJECT = true;
        job->PROJECTDIR = project_dir;
        job->PROJECTNAME = FNPLGSANITIZENAME(name.empty() ? "project" : name);
    }
    if (!skip_files) {
        int32_t n = G_PHOST->GETTABCOUNT();
        int32_t active = current_only ? G_PHOST->GETACTIVETABINDEX() : -1;
        if (n > 0 && (!current_only || (active >= 0 && active < n))) {
            job->ITEMS.resize((size_t)n);
            for (int32_t i = 0; i < n; ++i) {
                if (current_only && i != active) continue;
                TBACKUPJOBITEM& item = job->ITEMS[(size_t)i];
                std::string text = FNBACKUPFETCHTABTEXT(i);
                std::string path = FNBACKUPFETCHTABPATH(i);
                // A version or snapshot file opened from the backup tree is not backed up into it.
                if (!path.empty() && !FNPLGPATHBELOW(path, job->ROOTDIR).empty()) continue;
                SUBBACKUPNAMEITEM(item, path, path.empty() ? FNBACKUPFETCHTABTITLE(i) : "", i, project_dir);
                item.HASH = FNPLGFNV1A64(text);
                bool modified = G_PHOST->ISTABMODIFIED(i) != 0;
                bool unchanged = false;
                for (const TTABHASHENTRY& e : G_ATABHASHES)
                    if (e.KEY == item.KEY) {
                        unchanged = e.HASH == item.HASH && !modified && !manual;
                        break;
                    }
                item.INCLUDE = !unchanged;
                if (item.INCLUDE) item.CONTENT = std::move(text);
            }
        }
    }
    G_BBACKUPINPROGRESS = true;
    G_PWORKERTHREAD = g_thread_try_new("zv-backup", SUBBACKUPWORKERTHREAD, job, nullptr);
    if (!G_PWORKERTHREAD) {
        G_BBACKUPINPROGRESS = false;
        delete job;
    }
}

void SUBBACKUPSTOPTIMER() {
    if (G_UTIMERID) g_source_remove(G_UTIMERID);
    G_UTIMERID = 0;
}

void SUBAUTOBACKUPRESTARTTIMER() {
    SUBBACKUPSTOPTIMER();
    if (G_IINTERVALMIN > 0 && G_PHOST) G_UTIMERID = g_timeout_add_seconds((guint)G_IINTERVALMIN * 60, CBBACKUPTIMER, nullptr);
}

void SUBBACKUPFREEHASHES() { std::vector<TTABHASHENTRY>().swap(G_ATABHASHES); }
