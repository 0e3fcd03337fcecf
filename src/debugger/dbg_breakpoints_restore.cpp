// Restored breakpoints go to a new GDB one after another, each conditional one with its condition
// named as GDB knows the symbols at its location ("info scope", which needs no running program), so
// the first stop already honours it. The program is started only once all of them are in.
#include <deque>
#include <string>
#include <vector>

#include "debugger/dbg_breakpoints_private.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "project/project_core.h"

namespace {

struct TRESTOREDBP {
    int NUMBER{0};         // above 0: the condition of that breakpoint, not an insert
    std::string LOCATION;  // path:line as GDB is given it
    bool ENABLED{true};
    int IGNORECOUNT{0};
    std::string CONDITION;  // as saved
    std::vector<std::string> NAMES;
    bool NAMESKNOWN{false};
    int FORM{0};
};

enum TWAIT { WAIT_NONE, WAIT_SCOPE, WAIT_INSERT };

std::deque<TRESTOREDBP> g_queue;
TWAIT g_wait = WAIT_NONE;
bool g_scope_started = false;
void (*g_then)() = nullptr;

std::string insert_options(const TRESTOREDBP& bp) {
    std::string options;
    if (!bp.ENABLED) options += "-d ";
    if (bp.IGNORECOUNT > 0) options += "-i " + std::to_string(bp.IGNORECOUNT) + " ";
    return options;
}

// The actual name of a plain word among the names in scope; the word itself when none matches.
std::string scoped_name(const std::vector<std::string>& names, const std::string& upper) {
    for (const std::string& n : names)
        if (FNASCIIUPPER(FNDBGSTRIPFBSCOPESUFFIX(n)) == upper) return n;
    return upper;
}

std::string condition_form(const TRESTOREDBP& bp) {
    const std::vector<std::string>& names = bp.NAMES;
    return FNDBGTRANSLATEFBCONDWITH(bp.CONDITION, bp.FORM,
                                    [&names](const std::string& upper) { return scoped_name(names, upper); });
}

void finish_if_drained() {
    if (!g_queue.empty() || g_wait != WAIT_NONE || !g_then) return;
    void (*then)() = g_then;
    g_then = nullptr;
    then();
}

// Sends what the front of the queue needs next; one request is in flight at a time.
void pump() {
    while (g_wait == WAIT_NONE && !g_queue.empty()) {
        TRESTOREDBP& bp = g_queue.front();
        std::string location = FNDBGQUOTEMISTRING(bp.LOCATION);
        if (bp.NUMBER == 0 && FNTRIMWHITE(bp.CONDITION).empty()) {
            SUBDBGSENDCOMMAND("-break-insert " + insert_options(bp) + location);
            g_queue.pop_front();
            continue;
        }
        if (!bp.NAMESKNOWN) {
            g_wait = WAIT_SCOPE;
            g_scope_started = false;
            SUBDBGSENDCOMMAND("9918-interpreter-exec console " + FNDBGQUOTEMISTRING("info scope " + bp.LOCATION));
            return;
        }
        if (bp.NUMBER > 0) {
            int index = FNDBGBPINDEXOFNUMBER(bp.NUMBER);
            if (index >= 0 && FNTRIMWHITE(G_TDBG.BREAKPOINTS[(size_t)index].COND) == FNTRIMWHITE(bp.CONDITION))
                SUBDBGSENDBPCONDITIONTEXT(index, 0, condition_form(bp));
            g_queue.pop_front();
            continue;
        }
        if (bp.FORM > 2) {
            // GDB took no form: the breakpoint goes in without it and the condition waits for a stop.
            SUBDBGEXPECTRESTOREDBPCONDITION(bp.LOCATION, bp.CONDITION);
            SUBDBGSENDCOMMAND("-break-insert " + insert_options(bp) + location);
            g_queue.pop_front();
            continue;
        }
        g_wait = WAIT_INSERT;
        SUBDBGSENDCOMMAND("9919-break-insert " + insert_options(bp) + "-c " + FNDBGQUOTEMISTRING(condition_form(bp)) +
                          " " + location);
        return;
    }
    finish_if_drained();
}

}  // namespace

void SUBDBGQUEUERESTOREDBREAKPOINT(const std::string& location, bool enabled, int ignore_count,
                                   const std::string& condition) {
    TRESTOREDBP bp;
    bp.LOCATION = location;
    bp.ENABLED = enabled;
    bp.IGNORECOUNT = ignore_count;
    bp.CONDITION = condition;
    g_queue.push_back(std::move(bp));
    pump();
}

void SUBDBGQUEUEBPCONDITIONINSCOPE(int number, const std::string& location) {
    int index = FNDBGBPINDEXOFNUMBER(number);
    if (index < 0) return;
    TRESTOREDBP job;
    job.NUMBER = number;
    job.LOCATION = location;
    job.CONDITION = G_TDBG.BREAKPOINTS[(size_t)index].COND;
    g_queue.push_back(std::move(job));
    pump();
}

void SUBDBGFORGETRESTOREDBREAKPOINTS() {
    g_queue.clear();
    g_wait = WAIT_NONE;
    g_then = nullptr;
}

bool FNDBGRESTOREWAITS(void (*then)()) {
    if (g_queue.empty() && g_wait == WAIT_NONE) return false;
    g_then = then;
    return true;
}

bool FNDBGTAKESCOPELINE(const std::string& line) {
    if (g_wait != WAIT_SCOPE || g_queue.empty() || line.rfind("~\"", 0) != 0) return false;
    std::string text = FNDBGUNESCAPEMISTRING(line.substr(2));
    // Console text of the commands before it comes first.
    if (text.rfind("Scope for ", 0) == 0) g_scope_started = true;
    if (!g_scope_started) return false;
    const std::string lead = "Symbol ";
    if (text.rfind(lead, 0) == 0) {
        size_t end = text.find(" is ", lead.size());
        if (end != std::string::npos) g_queue.front().NAMES.push_back(text.substr(lead.size(), end - lead.size()));
    }
    return true;
}

void SUBDBGONRESTORESCOPELISTED(const std::string&) {
    if (g_wait != WAIT_SCOPE || g_queue.empty()) return;
    // A location GDB cannot place lists nothing: the forms are tried without names.
    g_queue.front().NAMESKNOWN = true;
    g_wait = WAIT_NONE;
    pump();
}

void SUBDBGONRESTOREDBPINSERTED(const std::string& line) {
    if (g_wait != WAIT_INSERT || g_queue.empty()) return;
    g_wait = WAIT_NONE;
    TRESTOREDBP& bp = g_queue.front();
    if (line.compare(4, 5, "^done") != 0) {
        ++bp.FORM;
        pump();
        return;
    }
    size_t at = line.find("bkpt={");
    int index = at == std::string::npos
                    ? -1
                    : FNDBGBPINDEXOFNUMBER((int)FNDBGLEADINGNUMBER(FNDBGEXTRACTMIVAL(line.substr(at), "number")));
    if (index >= 0) {
        // Shown and saved as the user wrote it; GDB holds the form it took.
        TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
        b.COND = FNTRIMWHITE(bp.CONDITION);
        b.CONDSTAGE = bp.FORM;
        SUBDBGPUBLISHBREAKPOINTS();
    }
    g_queue.pop_front();
    pump();
}
