// The Threads page: the thread list of each stop, switching GDB to another thread (every view
// follows its frame), the scheduler-locking mode, and a breakpoint that stops one thread only.
#include <cstring>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_inspect_private.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/dbg_lowlevel_private.h"
#include "debugger/gui_debug.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"

namespace {

std::string frame_path(const std::string& frame) {
    std::string path = FNDBGMITEXT(frame, "fullname");
    if (path.empty()) path = FNDBGMITEXT(frame, "file");
    return FNNORMALIZESLASHES(path);
}

// Adds one row from a thread tuple. The place reads "main.bas:12" with file and line, "main.bas"
// without a line, and is the code address when there is no file. A tuple without a usable id is
// dropped, since GDB numbers threads from 1.
void append_thread_row(const std::string& tuple, long current) {
    long id = FNDBGLEADINGNUMBER(FNDBGEXTRACTMIVAL(tuple, "id"));
    if (id < 1) return;
    std::string func, where, path;
    long line = 0;
    size_t f = tuple.find("frame={");
    if (f != std::string::npos) {
        size_t open = f + strlen("frame=");
        // The frame is cut out first, so that its fields are not mixed up with the thread's own.
        std::string frame = tuple.substr(open, FNDBGMITUPLEEND(tuple, open) - open);
        func = FNDBGMITEXT(frame, "func");
        line = FNDBGLEADINGNUMBER(FNDBGEXTRACTMIVAL(frame, "line"));
        path = frame_path(frame);
        std::string name = FNEXTRACTFILENAME(path);
        if (name.empty())
            where = FNDBGEXTRACTMIVAL(frame, "addr");
        else
            where = line >= 1 ? name + ":" + std::to_string(line) : name;
    }
    if (func.empty()) func = "??";
    const bool is_current = id == current;
    // Columns 7, 9 and 10 keep the id, path and line in raw form for find_thread_row; column 1
    // holds the id as text. Position -1 appends, so rows stay in the order of GDB's answer.
    gtk_list_store_insert_with_values(
        G_TDBG.THREADSSTORE, nullptr, -1, 0, is_current ? "*" : "", 1, FNDBGEXTRACTMIVAL(tuple, "id").c_str(), 2,
        FNDBGMITEXT(tuple, "target-id").c_str(), 3, FNDBGMITEXT(tuple, "name").c_str(), 4,
        FNDBGEXTRACTMIVAL(tuple, "state").c_str(), 5, func.c_str(), 6, where.c_str(), 7, (int)id, 8,
        is_current ? "#FFF3B0" : nullptr, 9, path.c_str(), 10, (int)line, -1);
}

// What a thread switch refreshes: every view follows the selected thread's frame.
void refresh_views_for_thread() {
    // The 9916 token is what SUBDBGONTHREADSLISTED looks for at the start of the answer. GDB has
    // already made the switch when this runs, so the requests below are answered for the new
    // thread and its frame.
    SUBDBGSENDCOMMAND("9916-thread-info");
    // The locals of another thread may look the same by signature, so the old one is dropped
    // before they are listed again.
    G_TDBG.LOCALSSIGNATURE.clear();
    SUBDBGRESETHOVERTOOLTIPCACHE();
    SUBDBGSENDCOMMAND("-stack-list-frames");
    SUBDBGSENDCOMMAND("-stack-list-variables --no-values");
    SUBDBGSYNCWATCHESONSTOP();
    SUBDBGSENDCOMMAND("-data-list-register-values x");
    SUBDBGREFRESHLOWLEVELPAGES();
}

// The line is overwritten by each row passed on the way, so both outputs count only when true is
// returned.
bool find_thread_row(int id, std::string& path, int& line) {
    GtkTreeModel* model = GTK_TREE_MODEL(G_TDBG.THREADSSTORE);
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        int row_id = 0;
        gtk_tree_model_get(model, &it, 7, &row_id, 10, &line, -1);
        if (row_id != id) continue;
        path = FNDBGMODELTEXT(model, &it, 9);
        return true;
    }
    return false;
}

}  // namespace

// Resetting SELTHREADID also gives up a switch that is still waiting, and this happens even
// without a page. The placeholder row has id 0, which no GDB thread uses, so a lookup by thread id
// cannot land on it.
void SUBDBGCLEARTHREADSVIEW() {
    G_TDBG.SELTHREADID = 0;
    if (!G_TDBG.THREADSSTORE) return;
    gtk_list_store_clear(G_TDBG.THREADSSTORE);
    gtk_list_store_insert_with_values(G_TDBG.THREADSSTORE, nullptr, -1, 0, "", 1,
                                      FNLANGSTR("DBG_WAIT_FOR_START", "Waiting for start...").c_str(), 2, "", 3, "", 4,
                                      "", 5, "", 6, "", 7, 0, 8, nullptr, 9, "", 10, 0, -1);
}

void SUBDBGONTHREADSLISTED(const std::string& line) {
    if (!G_TDBG.THREADSSTORE) return;
    // A failed listing leads back to the placeholder instead of leaving threads that may be gone.
    if (line.rfind("9916^done", 0) != 0) {
        SUBDBGCLEARTHREADSVIEW();
        return;
    }
    long current = FNDBGLEADINGNUMBER(FNDBGEXTRACTMIVAL(line, "current-thread-id"));
    // An answer that names no current thread leaves the known one in place; no row is then marked.
    if (current > 0) G_TDBG.CURTHREADID = (int32_t)current;
    size_t at = line.find("threads=[");
    if (at == std::string::npos) return;
    gtk_list_store_clear(G_TDBG.THREADSSTORE);
    at += strlen("threads=[");
    // After each tuple, the next character is either a comma, over which the search for "{" steps,
    // or the "]" that ends the list.
    while (at < line.size() && line[at] != ']') {
        size_t open = line.find('{', at);
        if (open == std::string::npos) break;
        size_t end = FNDBGMITUPLEEND(line, open);
        append_thread_row(line.substr(open, end - open), current);
        at = end;
    }
    // An empty list, or one in which no tuple had a usable id, shows the placeholder as well.
    if (gtk_tree_model_iter_n_children(GTK_TREE_MODEL(G_TDBG.THREADSSTORE), nullptr) == 0) SUBDBGCLEARTHREADSVIEW();
}

// Only one switch is under way at a time: SELTHREADID holds the requested id until
// SUBDBGONTHREADSELECTED clears it, and requests in between are ignored. Nothing is sent for the
// thread that is already current or while the program runs.
void SUBDBGSWITCHTOGDBTHREAD(int id) {
    if (id < 1 || !FNDBGPROGRAMPAUSED() || G_TDBG.SELTHREADID > 0 || id == G_TDBG.CURTHREADID) return;
    G_TDBG.SELTHREADID = id;
    SUBDBGSENDCOMMAND("9917-thread-select " + std::to_string(id));
}

void CBDBGONCTXTHREADSWITCH(GtkMenuItem*, gpointer) {
    if (G_TDBG.THREADCTXID > 0) SUBDBGSWITCHTOGDBTHREAD(G_TDBG.THREADCTXID);
}

// Completes a switch: releases the lock in SELTHREADID, refreshes the views and shows the new
// position. A refused switch only releases the lock, so the views stay on the old thread.
// CURTHREADID is not set here; the thread list requested by the refresh does that.
void SUBDBGONTHREADSELECTED(const std::string& line) {
    if (line.rfind("9917^done", 0) != 0) {
        G_TDBG.SELTHREADID = 0;
        return;
    }
    long id = FNDBGLEADINGNUMBER(FNDBGEXTRACTMIVAL(line, "new-thread-id"));
    // The requested id stands in when the answer has none, so it must be read before the next line
    // clears it.
    if (id < 1) id = G_TDBG.SELTHREADID;
    G_TDBG.SELTHREADID = 0;
    // This comes before the frame is looked for, since the selection has changed even when the
    // answer describes no frame.
    refresh_views_for_thread();
    size_t f = line.find("frame={");
    if (f == std::string::npos) return;
    std::string frame = line.substr(f);
    SUBDBGSETCURRENTPCFROMSTOPPEDLINE(frame);
    std::string func = FNDBGMITEXT(frame, "func");
    long line_no = FNDBGLEADINGNUMBER(FNDBGEXTRACTMIVAL(frame, "line"));
    std::string path = frame_path(frame);
    std::string text = (func.empty() ? FNLANGSTR("DBG_UNKNOWN_FUNC", "unknown") : func) + "()";
    if (line_no > 0) text += " " + FNLANGFMT1("DBG_LINE_BRACKET", "[line %1]", std::to_string(line_no));
    SUBDBGSETSTATUSMARKUP(FNLANGFMT2("DBG_STATUS_THREAD_SEL", "Thread #%1: %2", std::to_string(id),
                                     FNDBGESCAPEPANGOMARKUP(text)));
    if (line_no > 0 && !path.empty()) SUBDBGHIGHLIGHTLOCATION(path, (int)line_no);
}

#ifndef _WIN32  // Windows: glue_debug.cpp
// GDB refuses the setting until the program runs ("Target 'exec' cannot support this command"), so it
// goes once the program is live: at its start and whenever the user changes it then.
void SUBDBGAPPLYSCHEDULERLOCKINGMODE() {
    if (!G_TDBG.SCHEDLOCKBUTTON || G_TDBG.TARGETSTATE != 2) return;
    // Index 0, and any value other than 1 or 2, gives "off".
    const char* mode = G_TDBG.SCHEDLOCKINDEX == 1 ? "step" : G_TDBG.SCHEDLOCKINDEX == 2 ? "on" : "off";
    SUBDBGSENDCOMMAND(std::string("-gdb-set scheduler-locking ") + mode);
}
#endif

void CBDBGONSCHEDLOCKPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index) {
    if (!FNDBGTAKEDROPDOWNCHOICE(item, index, 3, &G_TDBG.SCHEDLOCKINDEX, G_TDBG.SCHEDLOCKLABEL)) return;
    // With no session the choice is only remembered. In a state between 0 and 2, the function
    // above still holds it back.
    if (G_TDBG.TARGETSTATE != 0) SUBDBGAPPLYSCHEDULERLOCKINGMODE();
}

// Works from the position stored in the thread's row at the last listing, without asking GDB
// again.
void CBDBGONCTXTHREADBREAKHERE(GtkMenuItem*, gpointer) {
    const int id = G_TDBG.THREADCTXID;
    if (id <= 0 || !G_TDBG.THREADSSTORE) return;
    std::string path;
    int line = 0;
    if (!find_thread_row(id, path, line)) return;
    if (path.empty() || line < 1) {
        SUBDBGQUEUELOGMESSAGE(FNLANGFMT1("DBG_LOG_THREAD_NO_SRC",
                                         "[Threads] Thread #%1 has no source line info at current PC.",
                                         std::to_string(id)) +
                              "\n");
        return;
    }
    const std::string only_this = "$_thread == " + std::to_string(id);
    int index = FNDBGFINDBPINDEXAT(path, line);
    if (index >= 0) {
        // A second breakpoint there would be deleted as a duplicate: the line's own one is made
        // thread-specific, unless it has a condition of its own that this would replace.
        const TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
        std::string cond = FNTRIMWHITE(b.COND.empty() ? b.GDBCOND : b.COND);
        const std::string lead = "$_thread == ";
        // True only for a bare thread test: "$_thread == 3" may be replaced by another thread's
        // number, while "$_thread == 3 && X > 1" fails at the first character that is not a digit.
        // The length test is needed because a lead without a number would otherwise pass the digit
        // search.
        bool thread_only = cond.rfind(lead, 0) == 0 && cond.size() > lead.size() &&
                           cond.find_first_not_of("0123456789", lead.size()) == std::string::npos;
        if (cond.empty() || thread_only) {
            // The ignore count and the enabled state are handed back as they are, so only the
            // condition changes.
            SUBDBGCONFIGUREBREAKPOINTPROPS(b.NUMBER, only_this, b.IGNORECOUNT, b.ENABLED);
        } else {
            SUBDBGQUEUELOGMESSAGE(FNLANGFMT2("DBG_LOG_THREAD_BP_HAS_COND",
                                             "[Threads] Breakpoint #%1 on this line has a condition; add \"%2\" to "
                                             "it in Edit Breakpoint to stop only this thread.",
                                             std::to_string(b.NUMBER), only_this) +
                                  "\n");
        }
        return;
    }
    // Quoting makes the condition, which contains spaces, a single argument, and does the same for
    // a path with spaces. The location has the form "/home/src/main.bas:12".
    std::string location = FNNORMALIZESLASHES(FNDBGUTF8TOOSPATH(path)) + ":" + std::to_string(line);
    SUBDBGSENDCOMMAND("-break-insert -c " + FNDBGQUOTEMISTRING("$_thread == " + std::to_string(id)) + " " +
                      FNDBGQUOTEMISTRING(location));
}
