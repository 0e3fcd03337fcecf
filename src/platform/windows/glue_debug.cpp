// The Windows forms of the debugger's transport operations, over the Win32 GDB transport.
#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_lowlevel.h"
#include "platform/windows/win_glue.h"
#include "platform/windows/win32_layer.h"
#include "platform/windows/win_portable.h"
#include "project/project_core.h"
#include "shell/zunvar.h"

// Runs a GDB session: finds the program, starts it, sends it commands, interrupts and stops it.
// The text commands pass through SUBDBGSENDCOMMAND, which echoes them to the log before handing
// them to the transport. Start and stop both first drop the inspect answers still owed, so a new
// session does not wait for replies of an old one.
std::string FNDBGGETGDBPATH() {
    std::string p = FNTRIMCHARS(G_TDBG.GDBPATH, " \t\r\n");
    return p.empty() ? "gdb.exe" : p;
}

bool FNDBGSTARTGDB() {
    SUBDBGDROPOWEDINSPECTANSWERS();
    std::string path = FNDBGGETGDBPATH();
    // Only a path with a folder in it is checked on disk; a bare "gdb.exe" goes straight to the
    // start call, whose failure is reported the same way.
    if ((FNNORMALIZESLASHES(path).find('/') != std::string::npos && !FNFSFILEEXISTS(path)) || !FNWINGDBSTART(path)) {
        SUBDBGREPORTGDBLAUNCHFAILURE(path);
        return false;
    }
    SUBDBGSENDCOMMAND("-gdb-set confirm off");
    SUBDBGSENDCOMMAND("-gdb-set disassembly-flavor intel");
    SUBDBGAPPLYSCHEDULERLOCKINGMODE();
    return true;
}

static bool quiet_token(const std::string& cmd) {
    static const char* quiet[] = {"9902", "9903", "9904", "9906", "9907", "9911", "9912", "9916", "9917"};
    for (const char* q : quiet)
        if (cmd.compare(0, 4, q) == 0) return true;
    return false;
}

void SUBDBGSENDCOMMAND(const std::string& command) {
    // Quiet requests are left out of the log unless the raw MI log is on; they are sent either
    // way.
    if (G_TDBG.RAWMILOG || !quiet_token(command)) SUBDBGAPPENDTEXTTOLOGVIEW(">>> " + command + "\n");
    SUBWINGDBSEND(command);
}

void SUBDBGSENDCOMMAND(const char* command) {
    // A null command is ignored here, since building a std::string from null is undefined.
    if (command) SUBDBGSENDCOMMAND(std::string(command));
}

void SUBDBGINTERRUPTTARGET() {
    // Noted before the interrupt goes out, so the note is already there when the stop arrives.
    SUBDBGNOTEOWNINTERRUPT();
    SUBWINGDBINTERRUPT();
}

void SUBDBGSTOPGDB() {
    SUBDBGDROPOWEDINSPECTANSWERS();
    // Saved before the flag is cleared below, because the transport's stop needs the earlier
    // state.
    bool running = G_TDBG.ISRUNNING;
    SUBDBGCLOSEINFERIORTERMINAL();
    G_TDBG.ISRUNNING = false;
    SUBWINGDBSTOP(running);
}

void SUBDBGSETUPINFERIORTERMINAL() { SUBDBGSENDCOMMAND("-gdb-set new-console on"); }
void SUBDBGCLOSEINFERIORTERMINAL() {}
void SUBDBGAPPLYSCHEDULERLOCKINGMODE() {}

void SUBDBGAPPLYRUNPARAMETERSTOGDB() {
    if (G_TDBG.EXEPATH.empty()) return;
    // Only ";" separates Windows folders: a colon belongs to a drive.
    std::string list = FNDBGPREPARERUNPATHLIST(";", ";");
    // Through the console interpreter, so the value reaches GDB whole and without quotes of its own.
    std::string path = FNWINDBGPATHCLITEXT(list, FNWINGETENV("PATH"));
    if (!path.empty()) SUBDBGSENDCOMMAND("-interpreter-exec console " + FNDBGQUOTEMISTRING(path));
    std::string dir = FNTRIMBLANKS(G_TDBG.WORKDIR);
    // An empty working folder falls back to the folder of the program being debugged.
    if (dir.empty()) dir = FNEXTRACTDIR(G_TDBG.EXEPATH);
    if (!dir.empty()) SUBDBGSENDCOMMAND("-environment-cd " + FNDBGQUOTEMISTRING(FNNORMALIZESLASHES(dir)));
    std::string args = FNTRIMBLANKS(G_TDBG.EXEARGS);
    // MI reads one command per line, so a line break inside the arguments would cut the command
    // short.
    for (char& c : args)
        if (c == '\r' || c == '\n') c = ' ';
    // Without arguments the bare command is still sent, which clears those of an earlier run.
    SUBDBGSENDCOMMAND(args.empty() ? std::string("-exec-arguments") : "-exec-arguments " + args);
}

// The wide-text read of a request: "9903", "9904" or "9902" and the expression as the views give it.
std::string FNWINDBGWSTRREQUEST(const char* token, const std::string& expression, bool is_pointer) {
    return FNWINDBGWSTRREADCOMMAND(token, FNDBGQUOTEMISTRING(FNDBGWSTRADDREXPR(expression, is_pointer)));
}
