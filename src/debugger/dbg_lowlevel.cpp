#include "debugger/dbg_lowlevel.h"

#include <glib.h>

#include "debugger/dbg_core.h"

// The Memory, Disassembly and Threads pages are not built yet: their replies are routed here and
// dropped, and the resets forget what the record keeps for them.

void SUBDBGONMEMORYREAD(const std::string&) {}
void SUBDBGONMEMORYWRITTEN(const std::string&) {}
void SUBDBGREQUESTMEMORYREFRESH() {}

void SUBDBGRESETMEMORYVIEWHISTORY(bool full) {
    G_TDBG.MEMSHOWN = false;
    G_TDBG.PREVMEMSIZE = 0;
    if (!full) return;
    G_TDBG.MEMADDREXPR.clear();
    G_TDBG.MEMADDRSENT.clear();
    G_TDBG.MEMPAGEOFFSET = 0;
    G_TDBG.MEMSIZE = 0;
}

void SUBDBGINITSYSTEMLOCALEINFO() {
    const char* charset = nullptr;
    G_TDBG.SYSISUTF8 = g_get_charset(&charset);
    G_TDBG.SYSCHARSET = charset ? charset : "UTF-8";
}

void SUBDBGONDISASSEMBLYLISTED(const std::string&) {}
void SUBDBGONHWSTACKREAD(const std::string&) {}
void SUBDBGREQUESTDISASSEMBLYREFRESH() {}

void SUBDBGCLEARDISASSEMBLYVIEW(bool full) {
    G_TDBG.STACKSLOTCOUNT = 0;
    if (!full) return;
    G_TDBG.DISASMADDREXPR.clear();
    G_TDBG.CURRENTPC = 0;
    G_TDBG.CURRENTPCVALID = false;
}

void SUBDBGSETCURRENTPCFROMSTOPPEDLINE(const std::string& record) {
    uint64_t pc = FNDBGPARSEHEXU64(FNDBGEXTRACTMIVAL(record, "addr"));
    if (pc == 0) return;
    G_TDBG.CURRENTPC = pc;
    G_TDBG.CURRENTPCVALID = true;
}

void SUBDBGONTHREADSLISTED(const std::string&) {}
void SUBDBGONTHREADSELECTED(const std::string&) { G_TDBG.SELTHREADID = 0; }
void SUBDBGCLEARTHREADSVIEW() {}

// GDB refuses the setting until the program runs ("Target 'exec' cannot support this command"), so it
// goes once the program is live: at its start and whenever the user changes it then.
void SUBDBGAPPLYSCHEDULERLOCKINGMODE() {
    if (!G_TDBG.SCHEDLOCKBUTTON || G_TDBG.TARGETSTATE != 2) return;
    const char* mode = G_TDBG.SCHEDLOCKINDEX == 1 ? "step" : G_TDBG.SCHEDLOCKINDEX == 2 ? "on" : "off";
    SUBDBGSENDCOMMAND(std::string("-gdb-set scheduler-locking ") + mode);
}
