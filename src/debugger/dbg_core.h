// The debugger's state record and the GDB process.
#pragma once
#include <cstdint>
#include <string>

struct TDBGSTATE {
    // 0 no target, 1 target loaded, 2 program live.
    int64_t TARGETSTATE{0};
    bool ISRUNNING{false};
    std::string EXEPATH;
    intptr_t BPCOUNT{0};
    std::string GDBPATH;
    std::string TERMINAL;
    bool RAWMILOG{false};
    bool HIDEDOLLARVARS{false};
    bool DECODEFBSTRINGS{false};
    std::string LOCALSSIGNATURE;
    void* DEBUGLOGPAGE{nullptr};
};

// Static, never copied: it grows a large line buffer.
extern TDBGSTATE G_TDBG;

void SUBINITDEBUGGERUI();
void SUBDBGSHUTDOWN();
std::string FNDBGOSTOUTF8STRING(const std::string& text);
std::string FNDBGUTF8TOOSPATH(const std::string& path);

// Session commands and the views that Stop clears.
void SUBDBGSTARTORRESTARTSESSION();
void SUBDBGSTOPGDB();
void SUBDBGINTERRUPTTARGET();
void SUBDBGSENDCOMMAND(const std::string& command);
void SUBDBGRUNTOACTIVECURSOR();
void SUBDBGCLEARVARIABLESINSPECTOR();
void SUBDBGCLEARCALLSTACKVIEW();
void SUBDBGCLEARREGISTERSVIEW(bool forget_names);
void SUBDBGCLEARTHREADSVIEW();
void SUBDBGRESETMEMORYVIEWHISTORY(bool full);
void SUBDBGCLEARDISASSEMBLYVIEW(bool full);
void SUBDBGCLEARALLWATCHES();
void SUBDBGSYNCBREAKPOINTSTREEVIEW();
void SUBDBGRESETHOVERTOOLTIPCACHE();
void SUBDBGSYNCTOOLBARBUTTONSUI();
void SUBDBGSETSTATUSMARKUP(const std::string& markup);
void SUBDBGQUEUELOGMESSAGE(const std::string& text);
