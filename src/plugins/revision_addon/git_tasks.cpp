// Git plug-in: one task at a time, run on a worker thread, completed on the GTK main thread.
#include <glib.h>

#include <thread>

#include "shell/thread_handoff.h"
#include "plugins/common/plugin_common.h"
#include "plugins/revision_addon/git_plugin.h"

bool G_BTASKRUNNING = false;
std::atomic<bool> G_BSHUTTINGDOWN{false};

namespace {

std::thread G_PWORKERTHREAD;
// The task between dispatch and completion; Shutdown completes it when its idle callback cannot run.
TGITASYNCTASK* g_active_task = nullptr;
// An automatic refresh asked for while a task ran; it runs once that task has completed.
bool g_refresh_queued = false;

gboolean CBGITTASKCOMPLETEDIDLE(gpointer data);

void SUBGITWORKERTHREAD(TGITASYNCTASK* t) {
    SUBGITRUNTASKKIND(t);
    if (FNGITTASKREFRESHES(t) && !G_BSHUTTINGDOWN) SUBGITREFRESHTASK(t);
    // Shutdown joins this thread and then completes a task whose callback did not run.
    FNIDLEADDHANDOFF(CBGITTASKCOMPLETEDIDLE, t);
}

void finish_task(TGITASYNCTASK* t) {
    if (G_TUI.MUTEACTIVE && G_PHOST && G_PHOST->ENDEXTERNALCHANGEMUTE)
        G_PHOST->ENDEXTERNALCHANGEMUTE(t->SUCCESS ? 1 : 0);
    G_TUI.MUTEACTIVE = false;
    bool live = !G_BSHUTTINGDOWN && G_PHOST;
    if (live) {
        SUBGITAPPLYTASKTOPANEL(t);
        if (t->KIND == GITTASK_DIFFWORKING) {
            G_TUI.DIFFPENDING = true;
            int32_t tab = FNGITFINDOPENTABFORFULLPATH(t->DIFFRIGHT);
            if (tab >= 0 && G_PHOST->DIFFOPENFILEWITHTAB)
                G_PHOST->DIFFOPENFILEWITHTAB(t->DIFFLEFT.c_str(), tab);
            else if (G_PHOST->DIFFOPENFILES)
                G_PHOST->DIFFOPENFILES(t->DIFFLEFT.c_str(), t->DIFFRIGHT.c_str());
        } else if (t->KIND == GITTASK_DIFFCOMMITFILE && G_PHOST->DIFFOPENFILES) {
            G_PHOST->DIFFOPENFILES(t->DIFFLEFT.c_str(), t->DIFFRIGHT.c_str());
        }
        if (!t->SUCCESS)
            SUBGITLOG(FNPLGLANGFMT1("GIT_LOG_CMD_FAILED", "[Git] Command failed (exit code %1). See Git Console for details.",
                                    std::to_string(t->EXITCODE)));
    }
    SUBFREEGITASYNCTASK(t);
    g_active_task = nullptr;
    G_BTASKRUNNING = false;
    if (live) SUBGITSETUIBUSYSTATE(false);
    if (live && g_refresh_queued) {
        g_refresh_queued = false;
        SUBGITTRIGGERCONTEXTREFRESH();
    }
}

gboolean CBGITTASKCOMPLETEDIDLE(gpointer data) {
    SUBHANDOFFACQUIRE(data);
    auto* t = static_cast<TGITASYNCTASK*>(data);
    if (t == g_active_task) finish_task(t);
    return G_SOURCE_REMOVE;
}

bool mutes(uint64_t kind) {
    return kind == GITTASK_INIT || kind == GITTASK_CHECKOUT || kind == GITTASK_NEWBRANCH || kind == GITTASK_DISCARD ||
           kind == GITTASK_PULL || kind == GITTASK_CONSOLE;
}

}  // namespace

void SUBGITDISPATCHTASK(uint64_t kind, const std::string& work_dir, const std::string& arg1, const std::string& arg2,
                        bool flag) {
    if (!G_PHOST || G_BSHUTTINGDOWN) return;
    if (G_BTASKRUNNING) {
        SUBGITLOG(FNPLGLANGSTR("GIT_LOG_BUSY", "[Git] Another Git operation is currently running."));
        return;
    }
    if (G_PWORKERTHREAD.joinable()) G_PWORKERTHREAD.join();
    auto* t = new (std::nothrow) TGITASYNCTASK();
    if (!t) return;
    t->KIND = kind;
    t->WORKDIR = work_dir;
    t->ARG1 = arg1;
    t->ARG2 = arg2;
    t->FLAG = flag;
    t->GITPATH = FNGITTRIM(G_SCFGGITPATH).empty() ? "git" : FNGITTRIM(G_SCFGGITPATH);
    t->USERNAME = G_SCFGUSERNAME;
    t->USEREMAIL = G_SCFGUSEREMAIL;
    t->TEMPDIR = FNGITTASKTEMPDIR(G_SCFGTEMPDIR);
    if (G_TUI.SELCOMMIT >= 0 && G_TUI.SELCOMMIT < (int64_t)G_TUI.COMMITS.size())
        t->SELHASH = G_TUI.COMMITS[(size_t)G_TUI.SELCOMMIT].HASH;
    if (mutes(kind) && G_PHOST->BEGINEXTERNALCHANGEMUTE) {
        G_PHOST->BEGINEXTERNALCHANGEMUTE();
        G_TUI.MUTEACTIVE = true;
    }
    G_BTASKRUNNING = true;
    g_active_task = t;
    SUBGITSETUIBUSYSTATE(true);
    try {
        G_PWORKERTHREAD = std::thread(SUBGITWORKERTHREAD, t);
    } catch (...) {
        if (G_TUI.MUTEACTIVE && G_PHOST->ENDEXTERNALCHANGEMUTE) G_PHOST->ENDEXTERNALCHANGEMUTE(0);
        G_TUI.MUTEACTIVE = false;
        G_BTASKRUNNING = false;
        g_active_task = nullptr;
        SUBGITSETUIBUSYSTATE(false);
        SUBFREEGITASYNCTASK(t);
    }
}

void SUBGITREQUESTAUTOREFRESH() {
    // Saves and tab switches come in bursts: one refresh after the running task, not a busy line each.
    if (G_BTASKRUNNING)
        g_refresh_queued = true;
    else
        SUBGITTRIGGERCONTEXTREFRESH();
}

void SUBGITTASKSSHUTDOWN() {
    G_BSHUTTINGDOWN = true;
    g_refresh_queued = false;
    if (G_PWORKERTHREAD.joinable()) G_PWORKERTHREAD.join();
    if (TGITASYNCTASK* t = g_active_task) {
        // Its idle callback is queued but may never run (the main loop has ended): end the mute here.
        while (GSource* s = g_main_context_find_source_by_user_data(nullptr, t)) g_source_destroy(s);
        finish_task(t);
    }
    G_TUI.MUTEACTIVE = false;
    G_BTASKRUNNING = false;
}

int32_t FNGITFINDOPENTABFORFULLPATH(const std::string& path) {
    if (!G_PHOST || !G_PHOST->GETTABCOUNT || !G_PHOST->GETTABFILEPATH) return -1;
    // Paths compare as the file system does: case matters on Linux, not on Windows.
    for (int32_t i = 0, n = G_PHOST->GETTABCOUNT(); i < n; ++i) {
        char buf[1024];
        if (G_PHOST->GETTABFILEPATH(i, buf, sizeof buf) <= 0) continue;
        if (FNPLGSAMEPATH(buf, path)) return i;
    }
    return -1;
}
