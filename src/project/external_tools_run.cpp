// Running external tools: detached starts, captured runs on a worker thread, stopping, the Tools menu.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <glib.h>

#include "shell/thread_handoff.h"
#include "debugger/dbg_core.h"
#include "editor/encoding_utils.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "platform/windows/win_portable.h"
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#include "platform/windows/win_glue.h"
#endif

namespace {

// One captured run, made on the GUI thread; the worker reads only ARGV, WORKDIR and OUTPUTMODE.
struct TEXTTOOLRUNREQUEST {
    // Filled in by start_captured. The std::string and vector members are copies, so the worker
    // can read them without touching the tool table or any tab.
    std::string NAME;
    std::string COMMANDTEXT;  // the expanded command, for messages
    std::vector<std::string> ARGV;
    std::string WORKDIR;
    // Mode 0 sends the output to the log line by line and mode 2 puts it into the editor. A mode 1
    // tool is started detached and never gets a request.
    int64_t OUTPUTMODE{0};
    bool RELOADAFTER{false};
    // Serial of the tab that was active when the run began, 0 for none. The tab can close during
    // the run, so the finishing step looks it up again instead of trusting a pointer.
    uint64_t TABSERIAL{0};
    // Set in mode 2 when the start lies before the end. A selection from 12 to 20 gives true, and
    // that range is replaced later; a bare caret at 12 gives 12 and 12, so false, and the whole
    // text is replaced.
    bool HASSELECTION{false};
    int64_t SELSTART{0};
    int64_t SELEND{0};
#ifdef _WIN32
    std::string COMMANDLINE;  // handed to the tool whole, as Windows programs split it themselves
#endif
};

// Carries the outcome of one run back to the GUI thread. FNIDLEEXTTOOLFINISHED deletes it together
// with the request it points to, so no other code may free either of them.
struct TEXTTOOLRESULT {
    TEXTTOOLRUNREQUEST* REQUEST{nullptr};
    int64_t EXITCODE{-1};
    std::string OUTPUT;
    bool LAUNCHFAILED{false};
};

// Both flags are plain bools without a lock because the worker's code leaves them alone: they
// change when a run starts, when a stop is asked for and when the finish callback runs.
bool G_BEXTTOOLRUNNING = false;
bool G_BEXTTOOLSTOPREQUESTED = false;

// The captured tool's pid while its worker holds it unreaped (0 otherwise), and the worker itself.
struct TEXTTOOLWORKER {
    std::mutex LOCK;
#ifndef _WIN32
    pid_t PID{0};
#endif
    std::thread THREAD;
    // At exit a run still under way is killed and its worker joined.
    ~TEXTTOOLWORKER() { stop_and_join(); }
#ifndef _WIN32
    // The negative pid addresses the whole process group, which exists because run_worker starts
    // the tool with NEWGROUP; children the tool left in its group get the signal too. The test for
    // a positive PID matters: kill with 0 would signal the IDE's own group.
    void signal_group(int sig) {
        std::lock_guard<std::mutex> hold(LOCK);
        if (PID > 0) kill(-PID, sig);
    }
    // The kill has to come before the join. The worker reads until the pipe ends, so joining first
    // would wait for as long as the tool cares to run.
    void stop_and_join() {
        if (!THREAD.joinable()) return;
        signal_group(SIGKILL);
        THREAD.join();
    }
#else
    void stop_and_join() {
        if (!THREAD.joinable()) return;
        SUBWINSTOPCAPTUREDTOOL();
        THREAD.join();
    }
#endif
};
TEXTTOOLWORKER G_TEXTTOOLWORKER;

const size_t READ_CHUNK = 1024;
// A line without an end this long is passed on as it is, so a runaway tool cannot grow the buffer forever.
const size_t LINE_LIMIT = 1 << 20;

}  // namespace

// Stays true until FNIDLEEXTTOOLFINISHED has run in the main loop, so for a moment after the
// process itself has ended. Detached tools don't count.
bool FNEXTTOOLSISRUNNING() { return G_BEXTTOOLRUNNING; }

// ---------------------------------------------------------------------------
// Output

#ifdef _WIN32
// Console programs write in the OEM code page unless they write UTF-8.
std::string FNEXTTOOLSDECODEOUTPUTTOUTF8(const std::string& bytes) {
    return bytes.empty() ? std::string() : FNSANITIZEUTF8STRING(FNWINDECODEOEMOUTPUT(bytes));
}
#else
std::string FNEXTTOOLSDECODEOUTPUTTOUTF8(const std::string& bytes) {
    return bytes.empty() ? std::string() : FNSANITIZEUTF8STRING(bytes);
}
#endif

// The buffer keeps unfinished text between calls, so each stream needs its own from the first
// chunk to the final flush. LINE_LIMIT is 1 << 20, which makes 1048576 bytes.
void SUBEXTTOOLSSPLITCHUNK(std::string& buffer, const std::string& chunk, bool flush,
                           const std::function<void(const std::string&)>& line) {
    SUBSPLITPIPECHUNKTOLINES(buffer, chunk, flush, line, LINE_LIMIT);
}

// The GUI end of SUBEXTTOOLQUEUELOGLINE: it takes over the heap string, logs it and frees it, and
// returning G_SOURCE_REMOVE makes it run once per line.
static gboolean FNIDLEEXTTOOLAPPENDLOG(gpointer data) {
    SUBHANDOFFACQUIRE(data);
    std::string* text = static_cast<std::string*>(data);
    SUBLOGOUTPUT(*text);
    delete text;
    return G_SOURCE_REMOVE;
}

// Called from the worker, which must not touch GTK. The line therefore travels as a heap copy to
// an idle callback, and that callback owns it from then on. If the string object can't be
// allocated, the line is dropped.
static void SUBEXTTOOLQUEUELOGLINE(const std::string& bytes) {
    std::string* copy = new (std::nothrow) std::string(FNEXTTOOLSDECODEOUTPUTTOUTF8(bytes));
    if (copy) FNIDLEADDHANDOFF(FNIDLEEXTTOOLAPPENDLOG, copy);
}

// ---------------------------------------------------------------------------
// Stop item and menu

void SUBEXTTOOLSSETSTOPSENSITIVE(bool sensitive) {
    if (G_TIDE.MNUSTOPEXTTOOL && GTK_IS_WIDGET(G_TIDE.MNUSTOPEXTTOOL))
        gtk_widget_set_sensitive(G_TIDE.MNUSTOPEXTTOOL, sensitive);
}

static void CBONEXTTOOLMENUACTIVATED(GtkMenuItem*, gpointer index) { SUBEXTTOOLSRUNBYINDEX((intptr_t)index); }

// Rebuilds the whole menu from the tool table. Each item stores its table index, so the menu has
// to be rebuilt whenever tools are added, removed or moved, or an old item would start a different
// tool.
void SUBREFRESHTOOLSMENU() {
    GtkWidget* menu = G_TIDE.MNUTOOLS;
    if (!menu) return;
    SUBCLEARMENUCHILDREN(menu);
    // The old Stop item went with the other children, so the pointer is cleared until the new item
    // exists further down.
    G_TIDE.MNUSTOPEXTTOOL = nullptr;
    GtkMenuShell* shell = GTK_MENU_SHELL(menu);
    intptr_t count = FNEXTTOOLSGETCOUNT();
    for (intptr_t i = 0; i < count; ++i) {
        TEXTERNALTOOL tool;
        if (!FNEXTTOOLSGETBYINDEX(i, tool)) continue;
        GtkWidget* item = gtk_menu_item_new_with_label(FNEXTTOOLDISPLAYNAME(tool).c_str());
        std::string sc = FNTRIMBLANKS(tool.SHORTCUT);
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        // The shortcut is only drawn beside the label here; no accelerator is registered by this
        // call.
        if (!sc.empty() && GTK_IS_ACCEL_LABEL(label)) {
            guint key = 0, mods = 0;
            SUBSHORTCUTSPARSEACCELTOGTK(sc, key, mods);
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, (GdkModifierType)mods);
        }
        // The index is packed into the pointer argument itself, so there is nothing to free with
        // the item. CBONEXTTOOLMENUACTIVATED casts it back.
        g_signal_connect(item, "activate", G_CALLBACK(CBONEXTTOOLMENUACTIVATED), (gpointer)i);
        gtk_menu_shell_append(shell, item);
    }
    if (count == 0) {
        GtkWidget* empty = gtk_menu_item_new_with_label(
            FNLANGSTR("MENU_TOOLS_EMPTY", "(No External Tools Configured)").c_str());
        gtk_widget_set_sensitive(empty, FALSE);
        gtk_menu_shell_append(shell, empty);
    }
    gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
    FNAPPENDMENUITEM(menu, FNLANGSTR("MENU_TOOLS_DIFF", "Compare Files (_Diff)..."), 581);
    gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
    GtkWidget* stop = FNAPPENDMENUITEM(menu, FNLANGSTR("MENU_TOOLS_STOP", "_Stop External Tool"), 582);
    G_TIDE.MNUSTOPEXTTOOL = stop;
    // GTK can destroy the item together with its menu. The weak pointer then sets the field to
    // null, which SUBEXTTOOLSSETSTOPSENSITIVE checks for.
    g_object_add_weak_pointer(G_OBJECT(stop), (gpointer*)&G_TIDE.MNUSTOPEXTTOOL);
    FNAPPENDMENUITEM(menu, FNLANGSTR("MENU_TOOLS_EXTERNAL", "_Configure External Tools..."), 583);
    gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
    SUBPLUGINSPOPULATETOOLSSUBMENU(FNCREATESUBMENU(menu, FNLANGSTR("MENU_TOOLS_PLUGINS", "_Plugins")));
    gtk_widget_show_all(menu);
    // A rebuild can happen in the middle of a run, so the new Stop item takes its state from the
    // running flag instead of starting out enabled.
    gtk_widget_set_sensitive(stop, G_BEXTTOOLRUNNING);
}

// ---------------------------------------------------------------------------
// Starting programs

static void log_start_error(const std::string& command_text) {
    SUBLOGOUTPUT(FNLANGFMT1("EXT_LOG_START_ERR", "Error: failed to launch external tool (%1).", command_text));
}

#ifdef _WIN32
// Detached: in a console of its own (cmd /K) when the tool asks for a terminal.
static void start_detached(const TEXTERNALTOOL& tool, const TEXTMACROVALUES& values, const std::string& workdir,
                           const std::string& command_text) {
    std::string line;
    if (!tool.RUNINTERMINAL) line = FNWINTOOLCOMMANDLINE(tool, values);
    else if (!FNWINTOOLCONSOLECOMMANDLINE(tool, values, line)) return;
    FNWINSTARTDETACHEDTOOL(command_text, line, workdir, tool.RUNINTERMINAL);
}
#else
// The program file argv[0] names: a path as given (relative ones resolve in the child's folder), a bare
// name found on the search path; empty when a bare name is not found.
static std::string program_file(const std::string& word) {
    // A word such as "./build.sh" has a slash and is returned unchecked; if it doesn't exist, the
    // start itself fails. A bare "make" is searched for on the search path.
    if (word.find('/') != std::string::npos) return word;
    gchar* found = g_find_program_in_path(word.c_str());
    std::string out = found ? found : "";
    g_free(found);
    return out;
}

// The folder a child starts in: the given one when it exists, else none (the IDE's own).
static std::string existing_dir(const std::string& dir) {
    std::string d = FNUTF8TOOSPATH(dir);
    return !d.empty() && FNFSDIREXISTS(d) ? d : "";
}

// Detached: neither waited for nor watched; the IDE's folder stays as it is.
static void start_detached(const TEXTERNALTOOL& tool, const std::vector<std::string>& argv, const std::string& workdir,
                           const std::string& command_text) {
    std::vector<std::string> run = argv;
    // With a terminal, the program started is the terminal and the tool becomes part of the script
    // it is given. From here on run[0] may thus differ from argv[0].
    if (tool.RUNINTERMINAL) run = FNTERMINALARGVFORSHELLTEXT(G_TIDE.TERMINALPATH, FNEXTTOOLSTERMINALSCRIPT(argv));
    std::string program = run.empty() ? "" : program_file(run[0]);
    std::string dir = existing_dir(workdir);
    TSPAWNOPTIONS o;
    o.STDINNULL = false;
    o.WORKDIR = dir.c_str();
    o.DETACH = true;
    // An empty argument list, a bare name that isn't found and a failed start all end in the same
    // log message.
    if (program.empty() || FNSPAWNPROGRAM(program, run, o) < 0) log_start_error(command_text);
}
#endif

// ---------------------------------------------------------------------------
// Captured runs

static gboolean FNIDLEEXTTOOLFINISHED(gpointer data);

#ifdef _WIN32
// Keeps the same contract as the POSIX worker: it runs on the worker thread, passes log lines to
// SUBEXTTOOLQUEUELOGLINE and ends by queueing the finish callback with the result.
static void run_worker(TEXTTOOLRUNREQUEST* request) {
    TEXTTOOLRESULT* result = new TEXTTOOLRESULT;
    result->REQUEST = request;
    TWINTOOLRESULT r = FNWINRUNCAPTUREDTOOL(request->COMMANDLINE, request->WORKDIR, request->OUTPUTMODE != 0,
                                            SUBEXTTOOLQUEUELOGLINE);
    result->EXITCODE = r.EXITCODE;
    result->OUTPUT = std::move(r.OUTPUT);
    result->LAUNCHFAILED = r.LAUNCHFAILED;
    FNIDLEADDHANDOFF(FNIDLEEXTTOOLFINISHED, result);
}
#else
// Runs on the worker thread from start to reaping. Every path out queues FNIDLEEXTTOOLFINISHED
// exactly once; without that the running flag would stay set and block further captured tools. The
// caller guarantees that ARGV isn't empty.
static void run_worker(TEXTTOOLRUNREQUEST* request) {
    TEXTTOOLRESULT* result = new TEXTTOOLRESULT;
    result->REQUEST = request;
    std::string program = program_file(request->ARGV[0]);
    std::string dir = existing_dir(request->WORKDIR);
    int fds[2] = {-1, -1};
    pid_t pid = -1;
    // O_CLOEXEC keeps other programs started meanwhile from inheriting the write end. A stray copy
    // there would hold back the end of the pipe long after the tool had finished.
    if (!program.empty() && pipe2(fds, O_CLOEXEC) == 0) {
        TSPAWNOPTIONS o;
        o.STDOUTFD = fds[1];
        // Error output joins the pipe only in mode 0. In mode 2 the captured text goes into the
        // editor, so it is made of standard output alone.
        o.STDERRFD = request->OUTPUTMODE == 0 ? fds[1] : -1;
        o.WORKDIR = dir.c_str();
        o.NEWGROUP = true;
        {
            // Published under the lock in the same step as the start, so a stop never misses it.
            std::lock_guard<std::mutex> hold(G_TEXTTOOLWORKER.LOCK);
            pid = FNSPAWNPROGRAM(program, request->ARGV, o);
            if (pid > 0) G_TEXTTOOLWORKER.PID = pid;
        }
        // The parent must give up its own write end, otherwise read would never report the end of
        // the output and the loop below would hang.
        close(fds[1]);
        if (pid < 0) close(fds[0]);
    }
    if (pid < 0) {
        result->LAUNCHFAILED = true;
        FNIDLEADDHANDOFF(FNIDLEEXTTOOLFINISHED, result);
        return;
    }
    std::string buffer;
    char chunk[READ_CHUNK];
    for (;;) {
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        // A read interrupted by a signal is repeated. Zero means that all write ends are closed,
        // and it ends the loop just as a real error does.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (request->OUTPUTMODE == 0) SUBEXTTOOLSSPLITCHUNK(buffer, std::string(chunk, (size_t)n), false, SUBEXTTOOLQUEUELOGLINE);
        else result->OUTPUT.append(chunk, (size_t)n);
    }
    // Passes on a last line that came without a line end.
    if (request->OUTPUTMODE == 0) SUBEXTTOOLSSPLITCHUNK(buffer, "", true, SUBEXTTOOLQUEUELOGLINE);
    close(fds[0]);
    // Wait without reaping, withdraw the pid, then reap: no signal can reach a reused pid.
    siginfo_t info;
    while (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> hold(G_TEXTTOOLWORKER.LOCK);
        G_TEXTTOOLWORKER.PID = 0;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool that returns 3 reports 3; one ended by a signal has no exit status of its own and
    // reports 1.
    result->EXITCODE = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    FNIDLEADDHANDOFF(FNIDLEEXTTOOLFINISHED, result);
}
#endif

// Serial 0 stands for no tab and gives false without a lookup.
bool FNEXTTOOLSISTABSTILLOPEN(uint64_t serial) {
    TEDITORTAB* tab = serial ? FNFINDEDITORTABBYSERIAL(serial) : nullptr;
    return tab && tab->SCIWIDGET && FNISSCINTILLAWIDGET(tab->SCIWIDGET);
}

// Doesn't simply clear the flag: while TARGETSTATE is nonzero the editor stays read-only, whatever
// the tool run did to it.
static void restore_read_only(GtkWidget* sci) { FNSCI(sci, SCI_SETREADONLY, G_TDBG.TARGETSTATE != 0 ? 1 : 0); }

// The undo group lets the user take back the tool's whole output in one step. The editor must be
// writable by now, since Scintilla ignores changes to a read-only document.
static void replace_selection(GtkWidget* sci, const TEXTTOOLRUNREQUEST& req, const std::string& text) {
    FNSCI(sci, SCI_BEGINUNDOACTION);
    if (req.HASSELECTION) {
        FNSCI(sci, SCI_SETSEL, (uptr_t)req.SELSTART, (sptr_t)req.SELEND);
        FNSCI(sci, SCI_REPLACESEL, 0, (sptr_t)text.c_str());
    } else {
        FNSCI(sci, SCI_SETTEXT, 0, (sptr_t)text.c_str());
    }
    FNSCI(sci, SCI_ENDUNDOACTION);
    SUBUPDATESTATUSBAR();
}

// Reads the file before touching the editor, so a missing file or a failed load leaves the text
// and the tab's state as they were.
static void reload_tab(TEDITORTAB* tab) {
    if (tab->FILEPATH.empty() || !FNFSFILEEXISTS(tab->FILEPATH)) return;
    std::string text, encoding;
    bool bom = tab->HASBOM;
    if (!FNLOADTEXTFILEUTF8(tab->FILEPATH, tab->ENCODING, text, encoding, bom)) return;
    GtkWidget* sci = tab->SCIWIDGET;
    sptr_t anchor = FNSCI(sci, SCI_GETANCHOR), caret = FNSCI(sci, SCI_GETCURRENTPOS);
    sptr_t first = FNSCI(sci, SCI_GETFIRSTVISIBLELINE);
    FNSCI(sci, SCI_BEGINUNDOACTION);
    FNSCI(sci, SCI_SETTEXT, 0, (sptr_t)text.c_str());
    FNSCI(sci, SCI_ENDUNDOACTION);
    FNSCI(sci, SCI_SETSAVEPOINT);
    sptr_t len = FNSCI(sci, SCI_GETTEXTLENGTH);
    // The new text may be shorter: a caret at 500 in a text that is now 320 bytes long goes to
    // 320. SCI_SETSEL scrolls the caret into view, so the first visible line is restored after it.
    FNSCI(sci, SCI_SETSEL, (uptr_t)std::min(anchor, len), std::min(caret, len));
    FNSCI(sci, SCI_SETFIRSTVISIBLELINE, (uptr_t)first);
    tab->ENCODING = encoding;
    tab->HASBOM = bom;
    tab->MODIFIED = false;
    tab->DISKMTIME = FNGETFILEDISKTIMESTAMP(tab->FILEPATH);
    SUBUPDATETABTITLEDISPLAY(sci, tab);
    SUBUPDATESAVEALLSTATE();
    SUBUPDATESTATUSBAR();
    SUBLOGOUTPUT(FNLANGFMT1("EXT_LOG_RELOADED", "Reloaded file after external tool: %1", tab->FILEPATH));
}

// Ends a captured run on the GUI thread, whether it finished, was stopped or never launched. It
// resets the shared flags and frees the request and the result.
static gboolean FNIDLEEXTTOOLFINISHED(gpointer data) {
    SUBHANDOFFACQUIRE(data);
    TEXTTOOLRESULT* result = static_cast<TEXTTOOLRESULT*>(data);
    TEXTTOOLRUNREQUEST* req = result->REQUEST;
    // Queueing this callback is the worker's last act, so the join is short. A run with an empty
    // ARGV had no thread, hence the test.
    if (G_TEXTTOOLWORKER.THREAD.joinable()) G_TEXTTOOLWORKER.THREAD.join();
    G_BEXTTOOLRUNNING = false;
    SUBEXTTOOLSSETSTOPSENSITIVE(false);
    bool tab_open = FNEXTTOOLSISTABSTILLOPEN(req->TABSERIAL);
    TEDITORTAB* tab = tab_open ? FNFINDEDITORTABBYSERIAL(req->TABSERIAL) : nullptr;
    // Undoes the read-only state set by start_captured. It comes before the launch check so that a
    // tool that failed to start doesn't leave the editor locked, and before replace_selection,
    // which needs to write.
    if (req->OUTPUTMODE == 2 && tab) restore_read_only(tab->SCIWIDGET);
    if (result->LAUNCHFAILED) {
        log_start_error(req->COMMANDTEXT);
    } else {
        if (req->OUTPUTMODE == 2 && tab && !G_BEXTTOOLSTOPREQUESTED)
            replace_selection(tab->SCIWIDGET, *req, FNEXTTOOLSDECODEOUTPUTTOUTF8(result->OUTPUT));
        // A stopped run reports only that: its partial output isn't inserted, no exit code is
        // shown and the file isn't reloaded.
        if (G_BEXTTOOLSTOPREQUESTED) {
            SUBLOGOUTPUT(FNLANGSTR("EXT_LOG_STOPPED", "=== External tool stopped by user ==="));
        } else {
            if (req->OUTPUTMODE == 0)
                SUBLOGOUTPUT(FNLANGFMT2("EXT_LOG_FINISHED_HDR", "=== Tool '%1' finished (exit code: %2) ===", req->NAME,
                                        std::to_string((long long)result->EXITCODE)));
            if (req->RELOADAFTER && tab) reload_tab(tab);
        }
    }
    delete req;
    delete result;
    G_BEXTTOOLSTOPREQUESTED = false;
    return G_SOURCE_REMOVE;
}

// Takes a snapshot of all the worker needs, then sets the running state and starts the thread. The
// caller must have checked that no captured run is under way.
static void start_captured(const TEXTERNALTOOL& tool, [[maybe_unused]] const TEXTMACROVALUES& values,
                           std::vector<std::string> argv, const std::string& workdir, const std::string& command_text,
                           TEDITORTAB* tab) {
    TEXTTOOLRUNREQUEST* req = new TEXTTOOLRUNREQUEST;
    req->NAME = tool.NAME;
#ifdef _WIN32
    req->COMMANDLINE = FNWINTOOLCOMMANDLINE(tool, values);
#endif
    req->COMMANDTEXT = command_text;
    req->ARGV = std::move(argv);
    req->WORKDIR = workdir;
    req->OUTPUTMODE = tool.OUTPUTMODE;
    req->RELOADAFTER = tool.RELOADAFTER;
    req->TABSERIAL = tab ? tab->SERIAL : 0;
    if (tool.OUTPUTMODE == 2 && tab && tab->SCIWIDGET && FNISSCINTILLAWIDGET(tab->SCIWIDGET)) {
        req->SELSTART = FNSCI(tab->SCIWIDGET, SCI_GETSELECTIONSTART);
        req->SELEND = FNSCI(tab->SCIWIDGET, SCI_GETSELECTIONEND);
        req->HASSELECTION = req->SELSTART < req->SELEND;
        // The recorded positions stay valid while the run lasts.
        FNSCI(tab->SCIWIDGET, SCI_SETREADONLY, 1);
    }
    if (tool.OUTPUTMODE == 0) {
        if (G_TIDE.BOTTOMNOTEBOOK) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), 0);
        SUBLOGOUTPUT(FNLANGFMT1("EXT_LOG_RUNNING_HDR", "=== Running tool: %1 ===", tool.NAME));
    }
    G_BEXTTOOLRUNNING = true;
    G_BEXTTOOLSTOPREQUESTED = false;
    SUBEXTTOOLSSETSTOPSENSITIVE(true);
    // Assigning to a std::thread that is still joinable ends the program, so any earlier thread is
    // joined first.
    if (G_TEXTTOOLWORKER.THREAD.joinable()) G_TEXTTOOLWORKER.THREAD.join();
    // An empty list means that the command couldn't be split. The failure goes through the finish
    // callback as well, which resets the flags and unlocks the editor in one place.
    if (req->ARGV.empty()) {
        TEXTTOOLRESULT* result = new TEXTTOOLRESULT;
        result->REQUEST = req;
        result->LAUNCHFAILED = true;
        FNIDLEADDHANDOFF(FNIDLEEXTTOOLFINISHED, result);
        return;
    }
    G_TEXTTOOLWORKER.THREAD = std::thread(run_worker, req);
}

// The working folder: the tool's (expanded), else the file's folder, else the project folder.
static std::string working_folder(const TEXTERNALTOOL& tool, const TEXTMACROVALUES& values, TEDITORTAB* tab) {
    std::string wd = FNTRIMBLANKS(FNEXTTOOLSEXPANDWITHVALUES(tool.WORKDIR, values));
    if (wd.empty()) {
        if (tab && !tab->FILEPATH.empty()) wd = FNEXTRACTDIR(tab->FILEPATH);
        else if (G_TIDE.PROJLOADED && !G_TIDE.PROJDIR.empty()) wd = G_TIDE.PROJDIR;
    }
    return wd.empty() ? wd : FNTONATIVEPATH(wd);
}

// Checks the tool, saves what it asks for, expands the macros and then chooses between a detached
// and a captured start. An index outside the table does nothing.
void SUBEXTTOOLSRUNBYINDEX(intptr_t index) {
    TEXTERNALTOOL tool;
    if (!FNEXTTOOLSGETBYINDEX(index, tool)) return;
    if (FNTRIMBLANKS(tool.COMMAND).empty()) {
        SUBLOGOUTPUT(FNLANGFMT1("EXT_LOG_EMPTY_CMD", "Error: external tool '%1' has no command configured.", tool.NAME));
        return;
    }
    // Only one captured run can exist at a time, as there is one worker and one Stop item.
    // Detached tools (mode 1) skip the check and may start beside it.
    if (tool.OUTPUTMODE != 1 && G_BEXTTOOLRUNNING) {
        SUBLOGOUTPUT(FNLANGSTR("EXT_LOG_BUSY", "External tool is already running. Stop it first before starting another."));
        return;
    }
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    uint64_t serial = tab ? tab->SERIAL : 0;
    // Save mode 1 saves just the active tab, and only if it has no file yet or has changes. If
    // that save fails or is cancelled, the tool isn't run.
    if (tool.SAVEMODE == 1 && tab && (tab->FILEPATH.empty() || tab->MODIFIED)) {
        if (!FNSAVETAB(tab, false)) return;
    } else if (tool.SAVEMODE == 2) {
        SUBSAVEALLMODIFIEDTABS(false);
    }
    // Saving ran dialogs and the main loop: the tab may be gone.
    if (serial && !(tab = FNFINDEDITORTABBYSERIAL(serial))) serial = 0;
    if (tool.OUTPUTMODE == 2 && !tab) return;
    // Gathered after saving, because a tab that had no file may have received its path only then.
    TEXTMACROVALUES values = FNEXTTOOLSGATHERMACROVALUES(tab);
    std::string command_text = FNEXTTOOLSEXPANDWITHVALUES(tool.COMMAND, values);
    std::string workdir = working_folder(tool, values, tab);
    std::vector<std::string> argv;
    bool split = FNEXTTOOLSBUILDARGV(tool.COMMAND, tool.ARGS, values, argv);
    if (tool.OUTPUTMODE == 1) {
        if (!split) log_start_error(command_text);
#ifdef _WIN32
        else start_detached(tool, values, workdir, command_text);
#else
        else start_detached(tool, argv, workdir, command_text);
#endif
        return;
    }
    if (!split) argv.clear();
    start_captured(tool, values, std::move(argv), workdir, command_text, tab);
}

// Only requests the end. The flag and the Stop item are reset later by FNIDLEEXTTOOLFINISHED,
// which also reads the stop request to choose its message.
void SUBEXTTOOLSSTOPRUNNING() {
    if (!G_BEXTTOOLRUNNING) return;
    G_BEXTTOOLSTOPREQUESTED = true;
#ifdef _WIN32
    SUBWINSTOPCAPTUREDTOOL();
#else
    // SIGTERM gives the tool 100 ms to clean up before SIGKILL ends whatever is left. If the
    // worker has withdrawn the pid by then, the second call sends nothing.
    G_TEXTTOOLWORKER.signal_group(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    G_TEXTTOOLWORKER.signal_group(SIGKILL);
#endif
}
