// Git plug-in: the GUI-thread state shared by its tasks, panel and entry points.
#pragma once
#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/revision_addon/git_core.h"

// Holds the panel's widgets, lists and flags in one shared object, and declares the calls by which
// entry points, task runner and panel reach each other. A user action becomes SUBGITDISPATCHTASK,
// a worker fills the task object, and its completion on the main thread passes the result to
// SUBGITAPPLYTASKTOPANEL. The worker uses the values copied into its task at dispatch, so G_TUI
// stays with the GUI thread and needs no lock.
struct TGITUISTATE {
    GtkWidget* SIDEBARROOT{nullptr};
    GtkWidget* INITBOX{nullptr};
    GtkWidget* HINTLABEL{nullptr};
    GtkWidget* CHKGITIGNORE{nullptr};
    GtkWidget* BTNINIT{nullptr};
    GtkWidget* REPOBOX{nullptr};
    GtkWidget* CMBBRANCH{nullptr};
    GtkWidget* BTNNEWBRANCH{nullptr};
    GtkWidget* BTNREFRESH{nullptr};
    GtkWidget* BTNPULL{nullptr};
    GtkWidget* BTNPUSH{nullptr};
    GtkWidget* LBLSTAGED{nullptr};
    GtkWidget* BTNUNSTAGEALL{nullptr};
    GtkListStore* STAGEDSTORE{nullptr};
    GtkWidget* STAGEDVIEW{nullptr};
    GtkWidget* LBLCHANGES{nullptr};
    GtkWidget* BTNSTAGEALL{nullptr};
    GtkListStore* CHANGESSTORE{nullptr};
    GtkWidget* CHANGESVIEW{nullptr};
    GtkWidget* TXTCOMMITMSG{nullptr};
    GtkWidget* BTNCOMMIT{nullptr};
    GtkWidget* BTNCOMMITPUSH{nullptr};
    GtkWidget* BOTTOMROOT{nullptr};
    GtkWidget* BOTTOMNOTEBOOK{nullptr};
    GtkListStore* LOGSTORE{nullptr};
    GtkWidget* LOGVIEW{nullptr};
    GtkListStore* FILESSTORE{nullptr};
    GtkWidget* FILESVIEW{nullptr};
    GtkWidget* CONSOLEVIEW{nullptr};
    GtkWidget* CONSOLEENTRY{nullptr};
    GtkWidget* BTNCONSOLERUN{nullptr};
    GtkWidget* BTNCONSOLECLEAR{nullptr};
    GtkWidget* STATUSBUTTON{nullptr};
    GtkWidget* STATUSLABEL{nullptr};
    bool ISREPO{false};
    std::string REPOROOT;
    std::string BRANCH;
    int32_t AHEAD{0};
    int32_t BEHIND{0};
    std::vector<TGITCHANGEITEM> STAGED;
    std::vector<TGITCHANGEITEM> CHANGES;
    std::vector<TGITCOMMITITEM> COMMITS;
    // Index into COMMITS, -1 for no selection. Dispatch checks the range before it copies the
    // hash, so an index past the end counts as no selection.
    int64_t SELCOMMIT{-1};
    std::vector<TGITCOMMITFILEITEM> COMMITFILES;
    bool UPDATINGBRANCHES{false};
    bool UPDATINGLOG{false};
    // True from the host's BEGINEXTERNALCHANGEMUTE until the matching end call, which keeps the
    // two paired.
    bool MUTEACTIVE{false};
    // Set when a working-tree diff is opened; the close event clears it and asks for a refresh.
    bool DIFFPENDING{false};
};

extern TGITUISTATE G_TUI;

// Settings.
extern std::string G_SCFGGITPATH;
extern std::string G_SCFGUSERNAME;
extern std::string G_SCFGUSEREMAIL;
extern bool G_BCFGAUTOREFRESH;
extern std::string G_SCFGTEMPDIR;

// Tasks (git_tasks.cpp).
extern bool G_BTASKRUNNING;
// Atomic because the worker reads it between its command and the refresh that follows.
extern std::atomic<bool> G_BSHUTTINGDOWN;
void SUBGITDISPATCHTASK(uint64_t kind, const std::string& work_dir, const std::string& arg1, const std::string& arg2,
                        bool flag);
// Gives the tab index, or -1 when no tab matches or the host lacks the tab calls.
int32_t FNGITFINDOPENTABFORFULLPATH(const std::string& path);
// A refresh the program's events ask for: deferred, without a Log line, while a task runs.
void SUBGITREQUESTAUTOREFRESH();
// Shutdown: waits for the worker, then ends the mute of a task whose completion will not run.
void SUBGITTASKSSHUTDOWN();

// Panel (git_panel.cpp).
void SUBGITBUILDSIDEBARWIDGETS();
void SUBGITBUILDBOTTOMWIDGETS();
void SUBGITBUILDSTATUSITEM(GtkWidget* box);
void SUBGITSETUIBUSYSTATE(bool busy);
std::string FNGITDETECTCONTEXTBASEDIR();
void SUBGITTRIGGERCONTEXTREFRESH();
void SUBGITUPDATESTATUSBARINDICATOR();
// The task is freed right after this returns, so no pointer into it may be kept.
void SUBGITAPPLYTASKTOPANEL(TGITASYNCTASK* task);
void SUBGITDOCOMMIT(bool push);
void SUBGITRUNCONSOLEINPUT();
void SUBGITFREEPANELLISTS();
void SUBGITLOG(const std::string& text);

// Console history, kept for the library's lifetime.
constexpr int kGitHistoryMax = 50;
extern std::string G_ACMDHISTORY[kGitHistoryMax];
extern int32_t G_ICMDHISTCOUNT;
extern int32_t G_ICMDHISTNAVIDX;
void SUBGITADDHISTORY(const std::string& text);
