/*
 * Accepts the debugger's inspection replies without showing them, and keeps the related state in
 * G_TDBG consistent. Watch expressions are stored in a fixed set of slots, and the clearing
 * functions return slots, register data and hover fields to their empty state.
 */
#include "debugger/dbg_inspect.h"

#include "debugger/dbg_core.h"

// The views behind these replies are not built yet: their replies are routed here and dropped,
// and the resets forget what the record keeps for them.

void SUBDBGCLEARVARIABLESINSPECTOR() { G_TDBG.LOCALSSIGNATURE.clear(); }
void SUBDBGONVARIABLESLIST(const std::string&) {}
void SUBDBGONVARCREATED(const std::string&) {}
void SUBDBGONVARCHILDRENLISTED(const std::string&) {}
void SUBDBGONVARUPDATED(const std::string&) {}
// The assignment is over whatever the reply says, so its object is forgotten.
void SUBDBGONVARASSIGNED(const std::string&) { G_TDBG.ASSIGNVAROBJ.clear(); }

void SUBDBGONFBSTRINGEVALUATED(const std::string&) {}

void SUBDBGONWATCHFBSTRINGEVALUATED(const std::string&) {}
void SUBDBGONWATCHVARCREATED(const std::string&) {}
void SUBDBGSYNCWATCHESONSTOP() {}

void SUBDBGCLEARALLWATCHES() {
    // NEXTWATCHID is not reset, so a watch added later never reuses a cleared one's id.
    for (auto& w : G_TDBG.WATCHES) w = TDBGWATCHSLOT();
    G_TDBG.WATCHSTRQUEUEHEAD = G_TDBG.WATCHSTRQUEUETAIL = 0;
}

// Kept in the first free slot, unbound, until watches are evaluated.
void SUBDBGADDWATCHEXPRESSION(const std::string& expr) {
    // An empty expression takes no slot, and when all slots are in use a new one is not kept.
    if (expr.empty()) return;
    for (auto& w : G_TDBG.WATCHES) {
        if (w.INUSE) continue;
        w = TDBGWATCHSLOT();
        w.INUSE = true;
        w.ID = ++G_TDBG.NEXTWATCHID;
        w.EXPR = expr;
        return;
    }
}

void SUBDBGMARKALLWATCHESUNBOUND() {
    // Only the binding is lost; expression and id stay.
    for (auto& w : G_TDBG.WATCHES) w.BOUND = false;
}

void SUBDBGONSTACKFRAMESLISTED(const std::string&) {}
void SUBDBGONREGISTERNAMESLISTED(const std::string&) {}
void SUBDBGONREGISTERVALUESLISTED(const std::string&) {}
void SUBDBGCLEARCALLSTACKVIEW() {}

void SUBDBGCLEARREGISTERSVIEW(bool forget_names) {
    for (auto& v : G_TDBG.REGPREVVALUES) v.clear();
    G_TDBG.REGVALUESSEEN = false;
    // The names survive an ordinary clear; only the previous values are dropped.
    if (!forget_names) return;
    for (auto& n : G_TDBG.REGNAMES) n.clear();
    // -1 stands for a count not yet known, as opposed to none.
    G_TDBG.REGCOUNT = -1;
    G_TDBG.REGNAMESLOADED = false;
}

void SUBDBGONHOVEREVALUATED(const std::string&) {}

void SUBDBGRESETHOVERTOOLTIPCACHE() {
    G_TDBG.HOVEREXPR.clear();
    G_TDBG.HOVERGDBEXPR.clear();
    G_TDBG.HOVERWIDEPENDING = false;
    G_TDBG.HOVERSTAGE = 0;
    G_TDBG.HOVERCACHEEXPR.clear();
    G_TDBG.HOVERCACHERESULT.clear();
    G_TDBG.HOVERFAILED = false;
    G_TDBG.HOVERSCI = nullptr;
    G_TDBG.HOVERPOS = -1;
}
