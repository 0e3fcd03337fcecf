// Watches: 256 slots of typed expressions, each bound to a "v_watch_<id>" variable object by
// trying up to five GDB forms; values come from the locals' updates and text decoding.
#include <cstring>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_inspect_private.h"
#include "debugger/gui_debug.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"

namespace {

// A bind sends a forget and a create under one token. A successful forget is not routed here;
// a failed one answers "Variable object not found". Set while a slot's forget answer may still come.
bool G_FORGETOWED[DBG_WATCH_CAPACITY];
// One bind in flight per slot, so that answers pair with the form that was sent; a bind asked for
// meanwhile (a stop, a new watch in a freed slot) is sent once the create answer is in.
bool G_BINDING[DBG_WATCH_CAPACITY];
bool G_REBIND[DBG_WATCH_CAPACITY];

bool live_and_stopped() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// The name is built from the watch's ID, not its slot. A slot that is used again therefore gets a
// new object name and does not meet the object of the watch before it.
std::string var_object(const TDBGWATCHSLOT& w) { return "v_watch_" + std::to_string(w.ID); }

bool find_row(const TDBGWATCHSLOT& w, GtkTreeIter* it) {
    return G_TDBG.WATCHSTORE &&
           FNDBGFINDTREEITERBYMINAME(GTK_TREE_MODEL(G_TDBG.WATCHSTORE), it, nullptr, var_object(w));
}

void remove_members(GtkTreeIter* row) {
    GtkTreeIter child;
    // Removing a row changes the iterator, so the first child is fetched anew each round until
    // none is left. Deeper levels go with their parent.
    while (gtk_tree_model_iter_children(GTK_TREE_MODEL(G_TDBG.WATCHSTORE), &child, row))
        gtk_tree_store_remove(G_TDBG.WATCHSTORE, &child);
}

// The children flag goes back to FALSE with each rewrite, so the row counts again as one whose
// members have not been requested. A null colour restores the normal text colour.
void set_row(GtkTreeIter* row, const std::string& value, const std::string& type, const char* colour) {
    gtk_tree_store_set(G_TDBG.WATCHSTORE, row, VARCOL_VALUE, value.c_str(), VARCOL_TYPE, type.c_str(),
                       VARCOL_CHILDRENREQUESTED, FALSE, VARCOL_FOREGROUND, colour, -1);
}

// Queues the decoding of a bound watch's text by its type.
void queue_text(const TDBGWATCHSLOT& w, const std::string& type) {
    // A negative kind means the type is not one of the decoded text types. Kind 0 is queued
    // without an expression; the others also hand over the GDB form that was bound.
    if (!G_TDBG.DECODEFBSTRINGS) return;
    int kind = FNDBGFBSTRINGKIND(FNASCIIUPPER(type));
    if (kind >= 0) SUBDBGQUEUEWATCHFBSTRINGRESOLVE(var_object(w), kind, kind == 0 ? "" : w.GDBEXPR);
}

// Without a session there is no GDB to hold the object, so nothing is sent.
void send_remove(const TDBGWATCHSLOT& w) {
    if (G_TDBG.TARGETSTATE != 0) SUBDBGSENDCOMMAND("-var-delete " + FNDBGQUOTEMISTRING(var_object(w)));
}

}  // namespace

// Gives the form to try at each stage. Stages 0 to 3 run through the four combinations of the two
// flags, and any later stage is the plain expression, trimmed and in upper case: " count " becomes
// "COUNT". SUBDBGONWATCHVARCREATED moves to the next stage when GDB refuses one.
std::string FNDBGWATCHFORM(const std::string& expression, int stage) {
    std::string e = FNASCIIUPPER(FNTRIMBLANKS(expression));
    switch (stage) {
        case 0: return FNDBGFORMATGDBHOVEREXPR(e, true, false);
        case 1: return FNDBGFORMATGDBHOVEREXPR(e, false, false);
        case 2: return FNDBGFORMATGDBHOVEREXPR(e, true, true);
        case 3: return FNDBGFORMATGDBHOVEREXPR(e, false, true);
        default: return e;
    }
}

void CBDBGONWATCHADDTRIGGERED(GtkWidget*, gpointer) {
    if (!G_TDBG.WATCHENTRY) return;
    const gchar* text = gtk_entry_get_text(GTK_ENTRY(G_TDBG.WATCHENTRY));
    // The text belongs to the entry, so it is copied here before the entry is emptied below.
    std::string expr = FNTRIMWHITE(text ? text : "");
    if (expr.empty()) return;
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.WATCHENTRY), "");
    SUBDBGADDWATCHEXPRESSION(expr);
}

// Takes the first free slot; with all slots in use the expression is not added. The pages are
// ensured before the store is tested, because the call can also come from outside the Watches
// page.
void SUBDBGADDWATCHEXPRESSION(const std::string& expression) {
    SUBDBGENSUREPAGES();
    std::string expr = FNTRIMWHITE(expression);
    if (expr.empty() || !G_TDBG.WATCHSTORE) return;
    for (int s = 0; s < DBG_WATCH_CAPACITY; ++s) {
        TDBGWATCHSLOT& w = G_TDBG.WATCHES[s];
        if (w.INUSE) continue;
        // Starts from a fresh slot, so the stage, form and bound mark of an earlier watch do not
        // carry over.
        w = TDBGWATCHSLOT();
        w.INUSE = true;
        // IDs start at 1 and keep climbing, even when an old slot is taken again.
        w.ID = G_TDBG.NEXTWATCHID < 1 ? 1 : G_TDBG.NEXTWATCHID;
        G_TDBG.NEXTWATCHID = w.ID + 1;
        w.EXPR = expr;
        bool live = live_and_stopped();
        GtkTreeIter it;
        // The row is added before the bind is sent, because the answer looks it up by object name.
        // "Evaluating..." appears only when a bind really follows.
        SUBDBGAPPENDVARROW(G_TDBG.WATCHSTORE, nullptr, expr,
                           live ? FNLANGSTR("DBG_WATCH_EVALUATING", "Evaluating...") : "", "", var_object(w), false,
                           &it);
        gtk_tree_store_set(G_TDBG.WATCHSTORE, &it, VARCOL_FOREGROUND, DBG_GREY_COLOUR, -1);
        SUBDBGSYNCCURRENTPROJECTTOHISTORY();
        if (live) SUBDBGTRYBINDWATCHSLOT(s);
        return;
    }
}

void SUBDBGTRYBINDWATCHSLOT(int32_t slot) {
    if (slot < 0 || slot >= DBG_WATCH_CAPACITY || !G_TDBG.WATCHES[slot].INUSE || !live_and_stopped()) return;
    if (G_BINDING[slot]) {
        // Several requests during one bind become a single repeat, which uses whatever the slot
        // holds by then.
        G_REBIND[slot] = true;
        return;
    }
    TDBGWATCHSLOT& w = G_TDBG.WATCHES[slot];
    G_BINDING[slot] = true;
    w.GDBEXPR = FNDBGWATCHFORM(w.EXPR, w.STAGE);
    // The slot number is appended to the token so the answer can be traced back: slot 7 sends
    // 99107, slot 255 sends 9910255.
    const std::string token = "9910" + std::to_string(slot);
    const std::string obj = FNDBGQUOTEMISTRING(var_object(w));
    G_FORGETOWED[slot] = true;
    // GDB refuses to create an object under a name in use, so any older one is deleted first.
    SUBDBGSENDCOMMAND(token + "-var-delete " + obj);
    SUBDBGSENDCOMMAND(token + "-var-create " + obj + " * " + FNDBGQUOTEMISTRING(w.GDBEXPR));
}

// Reads the slot from the token: in "9910255^done" the caret is at 7, so characters 4 to 6 give
// 255. One to three digits are accepted, and the number is checked before it is used as an index.
void SUBDBGONWATCHVARCREATED(const std::string& line) {
    size_t caret = line.find('^');
    if (caret == std::string::npos || caret <= 4 || caret - 4 > 3) return;
    std::string digits = line.substr(4, caret - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return;
    int slot = atoi(digits.c_str());
    if (slot < 0 || slot >= DBG_WATCH_CAPACITY) return;
    TDBGWATCHSLOT& w = G_TDBG.WATCHES[slot];
    bool done = line.compare(caret, 5, "^done") == 0;
    // This error belongs to the delete, not the create, so it must not cost a stage. It is taken
    // once per bind; the next answer is then the create's.
    if (!done && G_FORGETOWED[slot] && FNDBGEXTRACTMIVAL(line, "msg") == "Variable object not found") {
        G_FORGETOWED[slot] = false;
        return;
    }
    G_FORGETOWED[slot] = G_BINDING[slot] = false;
    // The answer is dropped, even a good one, because the slot may hold another watch or a new
    // frame may be current. This comes before the INUSE test so the mark is cleared for a freed
    // slot too; the bind call then returns by itself.
    if (G_REBIND[slot]) {
        G_REBIND[slot] = false;
        SUBDBGTRYBINDWATCHSLOT(slot);
        return;
    }
    if (!w.INUSE) return;
    GtkTreeIter row;
    if (!done) {
        // Stages 0 to 4 make five attempts. After the last one fails the watch shows as not found
        // until the next stop.
        if (w.STAGE < 4) {
            ++w.STAGE;
            SUBDBGTRYBINDWATCHSLOT(slot);
            return;
        }
        w.BOUND = false;
        if (find_row(w, &row))
            set_row(&row, FNLANGSTR("DBG_WATCH_NOT_FOUND", "<not found / out of scope>"), "", DBG_GREY_COLOUR);
        return;
    }
    w.BOUND = true;
    std::string type = FNDBGMITEXT(line, "type");
    if (find_row(w, &row)) {
        // Old members go first, since a new object's children need not match them.
        remove_members(&row);
        set_row(&row, FNDBGMITEXT(line, "value"), type, nullptr);
        if (atoi(FNDBGEXTRACTMIVAL(line, "numchild").c_str()) > 0) {
            GtkTreeIter dummy;
            SUBDBGAPPENDVARROW(G_TDBG.WATCHSTORE, &row, FNLANGSTR("DBG_TREE_LOADING", "Loading..."), "", "", "DUMMY",
                               false, &dummy);
        }
    }
    queue_text(w, type);
}

void SUBDBGSYNCWATCHESONSTOP() {
    SUBDBGEMPTYWATCHSTRINGRING(true);
    // Bound watches wait for the stop's update of their objects (SUBDBGONVARIABLESLIST).
    for (int s = 0; s < DBG_WATCH_CAPACITY; ++s) {
        TDBGWATCHSLOT& w = G_TDBG.WATCHES[s];
        if (!w.INUSE || w.BOUND) continue;
        // An expression that failed in one frame may be in scope in the next, so each stop starts
        // again at the first form. If a bind is still in flight, its answer triggers the new one
        // from this stage.
        w.STAGE = 0;
        SUBDBGTRYBINDWATCHSLOT(s);
    }
}

bool FNDBGANYWATCHBOUND() {
    for (const TDBGWATCHSLOT& w : G_TDBG.WATCHES)
        if (w.INUSE && w.BOUND) return true;
    return false;
}

// The result says whether any watch is bound, not whether a text was queued: it is true even with
// decoding off. The type is read back from the row, because the slot does not keep it.
bool FNDBGQUEUEBOUNDWATCHTEXTS() {
    bool any = false;
    for (const TDBGWATCHSLOT& w : G_TDBG.WATCHES) {
        if (!w.INUSE || !w.BOUND) continue;
        any = true;
        GtkTreeIter row;
        if (!G_TDBG.DECODEFBSTRINGS || !find_row(w, &row)) continue;
        std::string type = FNDBGMODELTEXT(GTK_TREE_MODEL(G_TDBG.WATCHSTORE), &row, VARCOL_TYPE);
        if (!type.empty()) queue_text(w, type);
    }
    return any;
}

// Only the local state changes; no delete is sent. Expressions and rows stay, so the watches can
// be bound again at a later stop.
void SUBDBGMARKALLWATCHESUNBOUND() {
    for (auto& w : G_TDBG.WATCHES) {
        if (!w.INUSE) continue;
        w.BOUND = false;
        w.STAGE = 0;
        GtkTreeIter row;
        if (!find_row(w, &row)) continue;
        remove_members(&row);
        set_row(&row, "", "", DBG_GREY_COLOUR);
    }
}

void SUBDBGREMOVEWATCHBYMINAME(const std::string& name) {
    if (name.rfind("v_watch_", 0) != 0) return;
    std::string rest = name.substr(8);
    // Nine digits at most keep atoi within the int range. The digit test also turns away the name
    // of a member, such as "v_watch_3.X", so only a whole watch can be removed.
    if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string::npos) return;
    int id = atoi(rest.c_str());
    for (auto& w : G_TDBG.WATCHES) {
        if (!w.INUSE || w.ID != id) continue;
        // The ID stays in the slot, since the delete below builds the object name from it. A bind
        // in flight keeps its mark, so a new watch in this slot waits until the old answer is in.
        w.INUSE = w.BOUND = false;
        w.EXPR.clear();
        send_remove(w);
        SUBDBGSYNCCURRENTPROJECTTOHISTORY();
        return;
    }
}

void SUBDBGCLEARALLWATCHES() {
    for (auto& w : G_TDBG.WATCHES) {
        // Deletes go out only for slots in use, so this test has to come before the mark is
        // cleared.
        if (w.INUSE) send_remove(w);
        w.INUSE = w.BOUND = false;
        w.EXPR.clear();
        w.GDBEXPR.clear();
        w.STAGE = 0;
    }
    SUBDBGEMPTYWATCHSTRINGRING(G_TDBG.TARGETSTATE != 0);
    if (G_TDBG.WATCHSTORE) gtk_tree_store_clear(G_TDBG.WATCHSTORE);
}

// Needed when answers still owed will not come. A slot left marked as binding would only note
// later requests in G_REBIND and never send them.
void SUBDBGFORGETWATCHBINDS() {
    for (int s = 0; s < DBG_WATCH_CAPACITY; ++s) G_FORGETOWED[s] = G_BINDING[s] = G_REBIND[s] = false;
}
