/*
 * Backs up open tabs and the project in the background. SUBRUNBACKUPCYCLE gathers everything that
 * needs the host into a job, a worker thread does the file work on that job alone, and an idle
 * callback records the hashes and logs the result. The job has one owner at a time: gatherer,
 * worker, then completion, and the last one deletes it. G_BBACKUPINPROGRESS spans all three
 * stages, so a second run cannot start before the first has been completed.
 */
#include "shell/thread_handoff.h"
#include "plugins/history_addon/history_run.h"

#include <glib.h>

#include <ctime>
#include <functional>

#include "plugins/common/plugin_common.h"
#include "plugins/history_addon/history_settings.h"
#include "plugins/history_addon/history_store.h"

// Atomic because the worker clears it itself when it ends during shutdown, while the GUI thread
// reads it.
std::atomic<bool> G_BBACKUPINPROGRESS{false};
int64_t G_IPLUGINSTARTTIME = 0;

namespace {

// A GThread rather than std::thread: one left unjoined at exit must not end the process.
GThread* G_PWORKERTHREAD = nullptr;
// 0 means that no timer is installed.
guint G_UTIMERID = 0;

// The copy-out rule: the length first, then the text into length + 1 bytes.
std::string fetch(const std::function<int32_t(char*, int32_t)>& slot) {
    // A text of 5 bytes gives n = 5, a 6-byte buffer for the text with its terminator, and a final
    // resize back to 5.
    int32_t n = slot(nullptr, 0);
    if (n <= 0) return "";
    std::string buf((size_t)n + 1, '\0');
    int32_t got = slot(buf.data(), n + 1);
    // The second call may report another length than the first, so the result is held between 0
    // and n and never runs past the buffer.
    buf.resize((size_t)std::max(0, std::min(got, n)));
    return buf;
}

gboolean CBBACKUPCOMPLETEDIDLE(gpointer data) {
    // Must come before the first read of the job, whose fields were written on the worker thread.
    SUBHANDOFFACQUIRE(data);
    auto* job = static_cast<TBACKUPJOB*>(data);
    // During shutdown the hash table and the log are left alone, but the job is still freed and
    // the flag cleared.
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
    // During shutdown the main loop may not run another idle callback, so the worker frees the job
    // itself.
    if (G_BSHUTTINGDOWN) {
        delete job;
        G_BBACKUPINPROGRESS = false;
        return nullptr;
    }
    // From here the job belongs to the idle callback, which may already have deleted it; the
    // worker must not touch it again.
    FNIDLEADDHANDOFF(CBBACKUPCOMPLETEDIDLE, job);
    return nullptr;
}

gboolean CBBACKUPTIMER(gpointer) {
    SUBRUNBACKUPCYCLE(false, false, false, false);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void SUBBACKUPLOG(const std::string& line) {
    if (G_PHOST && G_PHOST->LOGMESSAGE) G_PHOST->LOGMESSAGE(line.c_str());
}

std::string FNBACKUPPROJECTDIR() {
    if (!G_PHOST || !G_PHOST->ISPROJECTLOADED()) return "";
    // Trailing slashes go, so "/home/p/" becomes "/home/p", while a lone "/" stays.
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
    // Blocks until the worker returns. The join also uses up the thread handle, hence the reset to
    // null.
    if (G_PWORKERTHREAD) g_thread_join(G_PWORKERTHREAD);
    G_PWORKERTHREAD = nullptr;
}

void SUBRUNBACKUPCYCLE(bool manual, bool skip_project, bool skip_files, bool current_only) {
    if (!G_PHOST || G_BSHUTTINGDOWN) return;
    // A timer run that meets a running backup is dropped silently; only a manual one gets an
    // answer.
    if (G_BBACKUPINPROGRESS) {
        if (manual) SUBBACKUPLOG(FNPLGLANGSTR("LOG_BACKUP_BUSY", "[AutoBackup] Backup is already in progress."));
        return;
    }
    // The flag is clear, so an earlier worker has finished its file work and this join only
    // collects the thread.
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
            // One item per tab, at the tab's index; tabs skipped below keep INCLUDE false.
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
                        // A tab is left out only if its hash matches, it has no unsaved edits and
                        // the run is not manual. A key without a recorded hash is therefore
                        // included.
                        unchanged = e.HASH == item.HASH && !modified && !manual;
                        break;
                    }
                item.INCLUDE = !unchanged;
                if (item.INCLUDE) item.CONTENT = std::move(text);
            }
        }
    }
    // Set before the thread starts: a worker ending during shutdown clears it, and setting it
    // later would leave it stuck at true.
    G_BBACKUPINPROGRESS = true;
    G_PWORKERTHREAD = g_thread_try_new("zv-backup", SUBBACKUPWORKERTHREAD, job, nullptr);
    // No thread took the job over, so it is released here.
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
    // Minutes become seconds, so 1440 gives 86400; an interval of 0 leaves the timer off.
    if (G_IINTERVALMIN > 0 && G_PHOST) G_UTIMERID = g_timeout_add_seconds((guint)G_IINTERVALMIN * 60, CBBACKUPTIMER, nullptr);
}
