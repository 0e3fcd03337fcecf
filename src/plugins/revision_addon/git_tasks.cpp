// Git plug-in: one task at a time, run on a worker thread, completed on the GTK main thread.
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
std::string g_private_tmp;
// An automatic refresh asked for while a task ran; it runs once that task has completed.
bool g_refresh_queued = false;

bool path_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Paths the plug-in passes are names, never patterns: staging "a*.bas" must not stage its look-alikes.
int64_t run(TGITASYNCTASK* t, const TGITCMD& cmd, std::string& out, bool convert = true) {
    std::vector<std::string> args = cmd.ARGS;
    if (cmd.LITERAL) args.insert(args.begin(), "--literal-pathspecs");
    return FNGITEXECSYNCRAW(t->GITPATH, t->WORKDIR, args, out, convert);
}

// Runs a command that goes to the transcript; its exit code decides the outcome.
int64_t run_logged(TGITASYNCTASK* t, const TGITCMD& cmd) {
    std::string out;
    int64_t code = run(t, cmd, out);
    SUBGITAPPENDTASKLOG(t, cmd.TEXT, out, code);
    t->EXITCODE = code;
    t->SUCCESS = code == 0;
    return code;
}

// A command with a fallback: only the last one run reaches the transcript.
void run_with_fallback(TGITASYNCTASK* t, const TGITCMD& first, const TGITCMD& fallback) {
    std::string out;
    int64_t code = run(t, first, out);
    if (code == 0) {
        SUBGITAPPENDTASKLOG(t, first.TEXT, out, code);
        t->EXITCODE = 0;
        t->SUCCESS = true;
        return;
    }
    run_logged(t, fallback);
}

void configure_author(TGITASYNCTASK* t) {
    std::string out;
    std::string name = FNGITTRIM(t->USERNAME), email = FNGITTRIM(t->USEREMAIL);
    if (!name.empty()) run(t, FNGITCMD({"config", "user.name"}, {name}), out);
    if (!email.empty()) run(t, FNGITCMD({"config", "user.email"}, {email}), out);
}

// Never replaces a file or link already there.
void write_gitignore(const std::string& work_dir) {
    static const char kTemplate[] =
        "# FreeBASIC & Zunvar build artifacts\n*.exe\n*.o\n*.obj\n*.a\n*.dll\n*.so\n.zunvar_obj/\n"
        ".zunvar_backup/\nBin/\nObj/\n";
    std::string path = FNPLGJOINPATH(work_dir, ".gitignore");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t w = write(fd, kTemplate, sizeof kTemplate - 1);
    (void)w;
    close(fd);
}

// An untracked entry: a folder goes through git clean, a file (or link) is removed here.
void discard_untracked(TGITASYNCTASK* t) {
    std::string full = FNPLGJOINPATH(t->WORKDIR, t->ARG1);
    struct stat st;
    if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        run_logged(t, FNGITCMD({"clean", "-fd", "--"}, {t->ARG1}));
        return;
    }
    std::string out;
    int64_t code = 0;
    if (unlink(full.c_str()) != 0 && errno != ENOENT) {
        out = std::string(strerror(errno)) + "\n";
        code = 1;
    } else if (path_exists(full)) {
        code = 1;
    }
    SUBGITAPPENDTASKLOG(t, "clean (delete untracked) " + FNPLGQUOTEARG(t->ARG1), out, code);
    t->EXITCODE = code;
    t->SUCCESS = code == 0;
}

void commit(TGITASYNCTASK* t, bool push) {
    configure_author(t);
    std::string out;
    int64_t code = -1;
    std::string file;
    if (!t->TEMPDIR.empty()) {
        file = FNPLGJOINPATH(t->TEMPDIR, "commit_msg_XXXXXX.txt");
        int fd = g_mkstemp_full(file.data(), O_WRONLY | O_CLOEXEC, 0600);
        bool ok = fd >= 0;
        for (size_t done = 0; ok && done < t->ARG1.size();) {
            ssize_t w = write(fd, t->ARG1.data() + done, t->ARG1.size() - done);
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += (size_t)w;
        }
        if (fd >= 0) ok = close(fd) == 0 && ok;
        if (ok) code = run(t, FNGITCMD({"commit", "-F", file}), out);
        if (fd >= 0) unlink(file.c_str());
    }
    SUBGITAPPENDTASKLOG(t, "commit -m " + FNPLGQUOTEARG(t->ARG1), out, code);
    t->EXITCODE = code;
    t->SUCCESS = code == 0;
    if (push && code == 0) run_logged(t, FNGITCMD({"push"}));
}

// Committed content of a revision:path, or empty when git has none.
void show_to_file(TGITASYNCTASK* t, const std::string& spec, const std::string& file) {
    std::string out;
    if (run(t, FNGITCMD({"show"}, {spec}), out, false) != 0) out.clear();
    FNGITWRITEBINARYFILE(file, out);
}

void diff_working(TGITASYNCTASK* t) {
    t->SUCCESS = true;
    t->DIFFLEFT = FNPLGJOINPATH(t->TEMPDIR, FNGITMAKESAFETEMPFILENAME("HEAD", t->ARG1));
    t->DIFFRIGHT = FNPLGJOINPATH(t->WORKDIR, t->ARG1);
    show_to_file(t, "HEAD:" + FNPLGTONATIVEPATH(t->ARG1), t->DIFFLEFT);
}

void diff_commit_file(TGITASYNCTASK* t) {
    t->SUCCESS = true;
    std::string s = t->ARG1.substr(0, 7), path = FNPLGTONATIVEPATH(t->ARG2);
    t->DIFFLEFT = FNPLGJOINPATH(t->TEMPDIR, FNGITMAKESAFETEMPFILENAME(s + "_parent", t->ARG2));
    t->DIFFRIGHT = FNPLGJOINPATH(t->TEMPDIR, FNGITMAKESAFETEMPFILENAME(s, t->ARG2));
    show_to_file(t, t->ARG1 + "~1:" + path, t->DIFFLEFT);
    show_to_file(t, t->ARG1 + ":" + path, t->DIFFRIGHT);
}

void run_kind(TGITASYNCTASK* t) {
    switch (t->KIND) {
    case GITTASK_INIT:
        if (run_logged(t, FNGITCMD({"init"})) == 0) {
            if (t->FLAG) write_gitignore(t->WORKDIR);
            configure_author(t);
        }
        break;
    case GITTASK_REFRESH: t->SUCCESS = true; break;
    case GITTASK_CHECKOUT: run_logged(t, FNGITCMD({"checkout"}, {t->ARG1})); break;
    case GITTASK_NEWBRANCH: run_logged(t, FNGITCMD({"checkout", "-b"}, {t->ARG1})); break;
    case GITTASK_STAGE: run_logged(t, FNGITCMD({"add", "--"}, {t->ARG1})); break;
    case GITTASK_UNSTAGE:
        run_with_fallback(t, FNGITCMD({"reset", "HEAD", "--"}, {t->ARG1}), FNGITCMD({"rm", "--cached", "--"}, {t->ARG1}));
        break;
    case GITTASK_STAGEALL: run_logged(t, FNGITCMD({"add", "-A"})); break;
    case GITTASK_UNSTAGEALL:
        run_with_fallback(t, FNGITCMD({"reset", "HEAD"}), FNGITCMD({"rm", "-r", "--cached", "."}));
        break;
    case GITTASK_DISCARD:
        if (t->FLAG)
            discard_untracked(t);
        else
            run_logged(t, FNGITCMD({"checkout", "--"}, {t->ARG1}));
        break;
    case GITTASK_COMMIT: commit(t, false); break;
    case GITTASK_COMMITPUSH: commit(t, true); break;
    case GITTASK_PULL: run_logged(t, FNGITCMD({"pull"})); break;
    case GITTASK_PUSH: run_logged(t, FNGITCMD({"push"})); break;
    case GITTASK_FETCH: run_logged(t, FNGITCMD({"fetch", "--all", "--prune"})); break;
    case GITTASK_COMMITFILES: {
        std::string out;
        t->EXITCODE = run(t, FNGITCOMMITFILESCMD(t->ARG1), out);
        t->SUCCESS = t->EXITCODE == 0;
        if (t->SUCCESS) SUBGITPARSECOMMITFILES(out, t);
        // A commit without file changes still replaces the previous commit's list.
        t->HASFILES = t->SUCCESS;
        break;
    }
    case GITTASK_DIFFWORKING: diff_working(t); break;
    case GITTASK_DIFFCOMMITFILE: diff_commit_file(t); break;
    case GITTASK_CONSOLE: {
        TGITCMD cmd;
        if (FNGITSPLITCONSOLE(t->ARG1, cmd)) {
            run_logged(t, cmd);
        } else {
            SUBGITAPPENDTASKLOG(t, t->ARG1, "", -1);
            t->EXITCODE = -1;
            t->SUCCESS = false;
        }
        break;
    }
    default: break;
    }
}

bool refreshes(const TGITASYNCTASK* t) {
    if (t->KIND == GITTASK_INIT) return t->SUCCESS;
    return t->KIND != GITTASK_COMMITFILES && t->KIND != GITTASK_DIFFWORKING && t->KIND != GITTASK_DIFFCOMMITFILE;
}

void refresh(TGITASYNCTASK* t) {
    std::string out;
    if (run(t, FNGITCMD({"status", "--porcelain=v1", "-b"}), out) != 0) return;
    SUBGITPARSESTATUS(out, t);
    if (run(t, FNGITCMD({"branch", "--list"}), out) == 0) SUBGITPARSEBRANCHLIST(out, t);
    int64_t code = run(t, FNGITLOGCMD(), out);
    SUBGITPARSELOG(out, code, t);
    if (t->COMMITS.empty()) return;
    std::string hash = t->COMMITS[0].HASH;
    for (const TGITCOMMITITEM& c : t->COMMITS)
        if (c.HASH == t->SELHASH) hash = c.HASH;
    t->SELHASH = hash;
    if (run(t, FNGITCOMMITFILESCMD(hash), out) == 0) {
        SUBGITPARSECOMMITFILES(out, t);
        t->HASFILES = true;
    }
}

gboolean CBGITTASKCOMPLETEDIDLE(gpointer data);

void SUBGITWORKERTHREAD(TGITASYNCTASK* t) {
    run_kind(t);
    if (refreshes(t) && !G_BSHUTTINGDOWN) refresh(t);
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

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (GDir* d = g_dir_open(path.c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(d)) remove_tree(path + "/" + name);
            g_dir_close(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

std::string FNGITTASKTEMPDIR(const std::string& setting) {
    std::string dir = FNPLGTONATIVEPATH(FNGITTRIM(setting));
    if (!dir.empty()) {
        g_mkdir_with_parents(dir.c_str(), 0755);
        if (is_folder(dir)) return dir;
    }
    // A folder of our own, never a fixed name in the shared temporary folder.
    if (g_private_tmp.empty() || !is_folder(g_private_tmp)) {
        gchar* made = g_dir_make_tmp("zunvar-git-XXXXXX", nullptr);
        g_private_tmp = made ? FNPLGOSTOUTF8STR(made) : "";
        g_free(made);
    }
    return g_private_tmp;
}

void SUBGITREMOVEPRIVATETEMPDIR() {
    if (!g_private_tmp.empty()) remove_tree(g_private_tmp);
    g_private_tmp.clear();
}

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
    // Paths compare as the file system does: case matters here.
    std::string want = FNPLGTONATIVEPATH(FNGITTRIM(path));
    for (int32_t i = 0, n = G_PHOST->GETTABCOUNT(); i < n; ++i) {
        char buf[1024];
        if (G_PHOST->GETTABFILEPATH(i, buf, sizeof buf) <= 0) continue;
        if (FNPLGTONATIVEPATH(FNGITTRIM(buf)) == want) return i;
    }
    return -1;
}
