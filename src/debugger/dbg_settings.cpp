// debugger.ini: the debugger's settings and the per-executable history of run parameters,
// breakpoints and watches.
#include <string>
#include <vector>

#include <glib.h>

#include "debugger/dbg_breakpoints_private.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

namespace {

// A line break inside a value would start a new line, even a section, when read back.
std::string one_line(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// For comparing only: two paths that differ just in case or slash style count as the same
// executable, while the records keep their own spelling.
std::string path_key(const std::string& path) { return FNASCIILOWER(FNNORMALIZESLASHES(path)); }

// Returns the lowest matching index, or -1. The list runs from the latest used to the oldest, so
// of two matches the later used one is found.
int find_history_entry(const std::string& exe_path) {
    std::string key = path_key(exe_path);
    for (int i = 0; i < G_TDBG.RECENTCOUNT; ++i)
        if (path_key(G_TDBG.RECENT[i].EXEPATH) == key) return i;
    return -1;
}

// The index must be below RECENTCOUNT. The next entry lands on the same index, so a loop that
// removes must not step forward afterwards.
void remove_history_entry(int index) {
    for (int i = index; i + 1 < G_TDBG.RECENTCOUNT; ++i) G_TDBG.RECENT[i] = std::move(G_TDBG.RECENT[i + 1]);
    --G_TDBG.RECENTCOUNT;
    // The count is already lowered and now names the vacated slot. Removing index 1 of 3 moves
    // entry 2 to 1, sets the count to 2 and resets slot 2, so no stale record stays behind the
    // end.
    G_TDBG.RECENT[G_TDBG.RECENTCOUNT] = TDBGRECENTPROJECTRECORD{};
}

// Entries 0..from-1 move down one place and the record takes index 0.
void put_at_front(int from, TDBGRECENTPROJECTRECORD record) {
    // Runs downwards so that no entry is overwritten before it has moved: from 2 moves 1 to 2,
    // then 0 to 1. What was in slot from is lost, and RECENTCOUNT is left to the caller.
    for (int i = from; i > 0; --i) G_TDBG.RECENT[i] = std::move(G_TDBG.RECENT[i - 1]);
    G_TDBG.RECENT[0] = std::move(record);
}

bool flag_value(const std::string& value) { return value == "1" || FNASCIILOWER(value) == "true"; }

int32_t rounded(const std::string& text) { return (int32_t)FNDBGLEADINGNUMBER(text); }

// An unknown key changes nothing. A divider position below its minimum is passed over as well, so
// disasm_h1_pos=50 leaves the 460 set by SUBDBGLOADAPPCONFIG.
void read_setting(const std::string& key, const std::string& value) {
    if (key == "gdb_path")
        G_TDBG.GDBPATH = FNNORMALIZESLASHES(value);
    else if (key == "terminal")
        G_TDBG.TERMINAL = value;
    else if (key == "raw_mi_log")
        G_TDBG.RAWMILOG = flag_value(value);
    else if (key == "hide_dollar_vars")
        G_TDBG.HIDEDOLLARVARS = flag_value(value);
    else if (key == "decode_fb_strings")
        G_TDBG.DECODEFBSTRINGS = flag_value(value);
    else if (key == "disasm_h1_pos" && rounded(value) >= 100)
        G_TDBG.DISASMH1POS = rounded(value);
    else if (key == "disasm_h2_pos" && rounded(value) >= 80)
        G_TDBG.DISASMH2POS = rounded(value);
}

// "file|line|enabled|ignore|condition": the condition keeps any further "|".
void read_breakpoint(TDBGRECENTPROJECTRECORD& entry, const std::string& value) {
    if (entry.BPCOUNT >= DBG_SAVED_BP_CAPACITY) return;
    // A bar at index 1 or later is required, so a value with no line part is dropped.
    if (value.find('|', 1) == std::string::npos) return;
    size_t bar = value.find('|');
    std::vector<std::string> fields{value.substr(0, bar)};
    size_t pos = bar + 1;
    // Splits off at most four fields; what is left goes in as the last one. "a.bas|12|1|0|x | y"
    // gives a.bas, 12, 1, 0 and the condition "x | y". The short form "a.bas|12" stops at once,
    // and 12 becomes the second and last field.
    while (fields.size() < 4) {
        size_t next = value.find('|', pos);
        if (next == std::string::npos) break;
        fields.push_back(value.substr(pos, next - pos));
        pos = next + 1;
    }
    fields.push_back(value.substr(pos));
    TDBGSAVEDBPRECORD bp;
    bp.FILE = FNNORMALIZESLASHES(fields[0]);
    bp.LINE = rounded(fields[1]);
    bp.ENABLED = true;
    // The enabled flag and the ignore count are read only when both are there; otherwise the
    // breakpoint counts as enabled.
    if (fields.size() >= 4) {
        bp.ENABLED = fields[2] != "0";
        bp.IGNORECOUNT = rounded(fields[3]);
    }
    if (fields.size() == 5) bp.CONDITION = fields[4];
    // Entries without a file or with a line below 1 are dropped before they take up a slot.
    if (bp.FILE.empty() || bp.LINE <= 0) return;
    entry.BPS[entry.BPCOUNT++] = std::move(bp);
}

// Repeated watch and bp lines add up until their table is full and the rest are ignored. For exe,
// args and workdir the last line wins.
void read_history_key(TDBGRECENTPROJECTRECORD& entry, const std::string& key, const std::string& value) {
    if (key == "exe")
        entry.EXEPATH = FNNORMALIZESLASHES(value);
    else if (key == "args")
        entry.ARGS = value;
    else if (key == "workdir")
        entry.WORKDIR = FNNORMALIZESLASHES(value);
    else if (key == "watch" && !value.empty() && entry.WATCHCOUNT < DBG_WATCH_CAPACITY)
        entry.WATCHES[entry.WATCHCOUNT++] = value;
    else if (key == "bp")
        read_breakpoint(entry, value);
}

std::string trim_line(const std::string& line) { return FNTRIMCHARS(line, " \t\r\n"); }

// The current target's record, built from the live tables.
TDBGRECENTPROJECTRECORD current_target_record(const std::string& exe) {
    TDBGRECENTPROJECTRECORD r;
    r.EXEPATH = exe;
    r.ARGS = G_TDBG.EXEARGS;
    r.WORKDIR = G_TDBG.WORKDIR;
    for (intptr_t i = 0; i < G_TDBG.BPCOUNT && r.BPCOUNT < DBG_SAVED_BP_CAPACITY; ++i) {
        const TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)i];
        // Watchpoints are left out and use up none of the saved capacity.
        if (b.ISWATCHPOINT) continue;
        TDBGSAVEDBPRECORD& s = r.BPS[r.BPCOUNT++];
        s.FILE = b.FILE;
        s.LINE = b.LINE;
        s.ENABLED = b.ENABLED;
        s.IGNORECOUNT = b.IGNORECOUNT;
        // GDBCOND is saved only when COND is empty.
        s.CONDITION = b.COND.empty() ? b.GDBCOND : b.COND;
    }
    // Used slots are packed together, so an index in the saved list need not match the live slot.
    for (const TDBGWATCHSLOT& w : G_TDBG.WATCHES)
        if (w.INUSE && !w.EXPR.empty() && r.WATCHCOUNT < DBG_WATCH_CAPACITY) r.WATCHES[r.WATCHCOUNT++] = w.EXPR;
    return r;
}

// The counts are compared first, so one bound serves both arrays in the loops. Order matters: the
// same breakpoints in another order make a different record.
bool same_record(const TDBGRECENTPROJECTRECORD& a, const TDBGRECENTPROJECTRECORD& b) {
    if (a.EXEPATH != b.EXEPATH || a.ARGS != b.ARGS || a.WORKDIR != b.WORKDIR || a.BPCOUNT != b.BPCOUNT ||
        a.WATCHCOUNT != b.WATCHCOUNT)
        return false;
    for (int i = 0; i < a.BPCOUNT && i < DBG_SAVED_BP_CAPACITY; ++i) {
        const TDBGSAVEDBPRECORD &x = a.BPS[i], &y = b.BPS[i];
        if (x.FILE != y.FILE || x.LINE != y.LINE || x.ENABLED != y.ENABLED || x.IGNORECOUNT != y.IGNORECOUNT ||
            x.CONDITION != y.CONDITION)
            return false;
    }
    for (int i = 0; i < a.WATCHCOUNT && i < DBG_WATCH_CAPACITY; ++i)
        if (a.WATCHES[i] != b.WATCHES[i]) return false;
    return true;
}

std::string breakpoint_location(const TDBGSAVEDBPRECORD& bp) {
    return FNNORMALIZESLASHES(FNDBGUTF8TOOSPATH(bp.FILE)) + ":" + std::to_string(bp.LINE);
}


}  // namespace

// Outside Windows, asking for the path also creates the folder, so the file can be written right
// after. The result is UTF-8, and callers convert it before they open the file.
std::string FNDBGGETAPPCONFIGFILEPATH() {
#ifdef _WIN32  // the configuration folder in the user's profile
    return FNWINCONFIGFILEPATH(WINCFG_DEBUGGERINI);
#else
    const char* home_c = getenv("HOME");
    // An unset or empty HOME falls back to the current directory.
    std::string home = home_c && *home_c ? home_c : ".";
    home = FNNORMALIZESLASHES(FNDBGOSTOUTF8STRING(home));
    // Prevents a double slash: "/home/u/" and "/home/u" give the same path, and "/" becomes empty,
    // which yields "/.Zunvar".
    if (!home.empty() && home.back() == '/') home.pop_back();
    std::string dir = home + "/.Zunvar";
    g_mkdir_with_parents(FNDBGUTF8TOOSPATH(dir).c_str(), 0755);
    return dir + "/debugger.ini";
#endif
}

// Adds its entries behind those already in RECENT, so a fresh load has to set RECENTCOUNT to 0
// beforehand, as SUBDBGLOADAPPCONFIG does.
void SUBDBGPARSEAPPCONFIGTEXT(const std::string& text) {
    enum { NONE, SETTINGS, HISTORY, IGNORED } section = NONE;
    TDBGRECENTPROJECTRECORD* entry = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = trim_line(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string name = FNASCIILOWER(line.substr(1, line.size() - 2));
            // Stays this way for an unknown section and for projects beyond the capacity, so their
            // keys are skipped instead of landing in the entry before.
            section = IGNORED;
            if (name == "settings") {
                section = SETTINGS;
            } else if (name.compare(0, 8, "project_") == 0 && G_TDBG.RECENTCOUNT < DBG_RECENT_CAPACITY) {
                // The number in the section name is not used; the place in the file decides the
                // index. HISTORY is set only together with entry, so entry is never null when a
                // history key is read.
                entry = &G_TDBG.RECENT[G_TDBG.RECENTCOUNT++];
                *entry = TDBGRECENTPROJECTRECORD{};
                section = HISTORY;
            }
            continue;
        }
        size_t eq = line.find('=');
        // Only the first "=" divides key and value, so "args=a=b" keeps "a=b" as its value.
        if (section == NONE || section == IGNORED || eq == std::string::npos || eq == 0) continue;
        std::string key = FNASCIILOWER(FNTRIMBLANKS(line.substr(0, eq)));
        std::string value = FNTRIMBLANKS(line.substr(eq + 1));
        if (section == SETTINGS)
            read_setting(key, value);
        else
            read_history_key(*entry, key, value);
    }
}

void SUBDBGLOADAPPCONFIG() {
    // The defaults are set before reading, so they hold when the file cannot be read or a key is
    // absent.
    G_TDBG.RECENTCOUNT = 0;
    G_TDBG.HIDEDOLLARVARS = true;
    G_TDBG.DECODEFBSTRINGS = true;
    G_TDBG.DISASMH1POS = 460;
    G_TDBG.DISASMH2POS = 260;
    std::string text;
    if (!FNFSREADWHOLEFILE(FNDBGUTF8TOOSPATH(FNDBGGETAPPCONFIGFILEPATH()), text)) return;
    SUBDBGPARSEAPPCONFIGTEXT(text);
    // May write the file back at once, when an executable in the history is gone.
    FNDBGPRUNEMISSINGRECENTPROJECTS();
}

std::string FNDBGCOMPOSEAPPCONFIGTEXT() {
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    std::string out = "[Settings]\n";
    out += "gdb_path=" + one_line(G_TDBG.GDBPATH) + "\n";
    out += "terminal=" + one_line(G_TDBG.TERMINAL) + "\n";
    out += "raw_mi_log=" + flag(G_TDBG.RAWMILOG) + "\n";
    out += "hide_dollar_vars=" + flag(G_TDBG.HIDEDOLLARVARS) + "\n";
    out += "decode_fb_strings=" + flag(G_TDBG.DECODEFBSTRINGS) + "\n";
    out += "disasm_h1_pos=" + std::to_string(G_TDBG.DISASMH1POS) + "\n";
    out += "disasm_h2_pos=" + std::to_string(G_TDBG.DISASMH2POS) + "\n\n";
    for (int i = 0; i < G_TDBG.RECENTCOUNT && i < DBG_RECENT_CAPACITY; ++i) {
        const TDBGRECENTPROJECTRECORD& r = G_TDBG.RECENT[i];
        // A skipped entry leaves a gap in the section numbers, which the parser does not mind.
        if (r.EXEPATH.empty()) continue;
        out += "[Project_" + std::to_string(i) + "]\n";
        out += "exe=" + one_line(r.EXEPATH) + "\n";
        if (!r.ARGS.empty()) out += "args=" + one_line(r.ARGS) + "\n";
        if (!r.WORKDIR.empty()) out += "workdir=" + one_line(r.WORKDIR) + "\n";
        for (int b = 0; b < r.BPCOUNT && b < DBG_SAVED_BP_CAPACITY; ++b) {
            const TDBGSAVEDBPRECORD& bp = r.BPS[b];
            // The condition comes last because it may contain "|" itself; read_breakpoint takes
            // everything after the fourth bar as one text.
            out += "bp=" + one_line(bp.FILE) + "|" + std::to_string(bp.LINE) + "|" + flag(bp.ENABLED) + "|" +
                   std::to_string(bp.IGNORECOUNT) + "|" + one_line(bp.CONDITION) + "\n";
        }
        for (int w = 0; w < r.WATCHCOUNT && w < DBG_WATCH_CAPACITY; ++w)
            if (!r.WATCHES[w].empty()) out += "watch=" + one_line(r.WATCHES[w]) + "\n";
        out += "\n";
    }
    return out;
}

void SUBDBGSAVEAPPCONFIG() {
    FNFSWRITEFILEORLOG(FNDBGUTF8TOOSPATH(FNDBGGETAPPCONFIGFILEPATH()), FNDBGCOMPOSEAPPCONFIGTEXT());
}

bool FNDBGPRUNEMISSINGRECENTPROJECTS() {
    bool removed = false;
    for (int i = 0; i < G_TDBG.RECENTCOUNT;) {
        std::string exe = FNTRIMBLANKS(G_TDBG.RECENT[i].EXEPATH);
        if (!exe.empty() && FNFSFILEEXISTS(exe)) {
            ++i;
            continue;
        }
        // No step forward here, because the following entry has moved into index i.
        remove_history_entry(i);
        removed = true;
    }
    if (removed) SUBDBGSAVEAPPCONFIG();
    return removed;
}

// Brings the current target to the front of the history, rebuilt from the live tables, and writes
// the file only if something changed.
void SUBDBGSYNCCURRENTPROJECTTOHISTORY() {
    if (G_TDBG.EXEPATH.empty()) return;
    std::string exe = FNNORMALIZESLASHES(G_TDBG.EXEPATH);
    int found = find_history_entry(exe);
    TDBGRECENTPROJECTRECORD record = current_target_record(exe);
    // Hit counts change often and are not kept: an unchanged front entry is not written again.
    if (found == 0 && same_record(record, G_TDBG.RECENT[0])) return;
    if (found >= 0) {
        // The shift overwrites the entry's old slot, so it moves to the front without leaving a
        // duplicate.
        put_at_front(found, std::move(record));
    } else {
        // In a full list this is the last index, so the oldest entry is overwritten and the count
        // stays. Otherwise it is the first free slot, and the count goes up by one.
        int keep = std::min<int>(G_TDBG.RECENTCOUNT, DBG_RECENT_CAPACITY - 1);
        put_at_front(keep, std::move(record));
        if (G_TDBG.RECENTCOUNT < DBG_RECENT_CAPACITY) ++G_TDBG.RECENTCOUNT;
    }
    SUBDBGSAVEAPPCONFIG();
}

void SUBDBGREMOVEPROJECTFROMHISTORY(const std::string& exe_path) {
    std::string key = path_key(FNTRIMBLANKS(exe_path));
    if (key.empty()) return;
    bool removed = false;
    // Goes through the whole list and removes every match, where find_history_entry would stop at
    // the first.
    for (int i = 0; i < G_TDBG.RECENTCOUNT;) {
        if (path_key(G_TDBG.RECENT[i].EXEPATH) == key) {
            remove_history_entry(i);
            removed = true;
        } else {
            ++i;
        }
    }
    if (removed) SUBDBGSAVEAPPCONFIG();
}

void SUBDBGRESTOREBREAKPOINTSFORCURRENTPROJECT() {
    if (G_TDBG.EXEPATH.empty()) return;
    // A new GDB numbers its breakpoints afresh.
    SUBDBGFORGETRESTOREDBPCONDITIONS();
    SUBDBGFORGETRESTOREDBREAKPOINTS();
    SUBDBGFORGETCONDITIONTRIES(0, false);
    int found = find_history_entry(G_TDBG.EXEPATH);
    if (found < 0) {
        // A target not seen before has nothing to restore; it is entered with its present state.
        SUBDBGSYNCCURRENTPROJECTTOHISTORY();
        return;
    }
    // A copy, since put_at_front changes the slots while the loops below still read the saved
    // breakpoints and watches.
    TDBGRECENTPROJECTRECORD entry = G_TDBG.RECENT[found];
    G_TDBG.EXEARGS = entry.ARGS;
    G_TDBG.WORKDIR = entry.WORKDIR;
    // The saved record itself is moved up. Syncing here would rebuild it from the live tables
    // before the loops below have passed on what was saved.
    put_at_front(found, entry);
    SUBDBGSAVEAPPCONFIG();
    for (int b = 0; b < entry.BPCOUNT && b < DBG_SAVED_BP_CAPACITY; ++b) {
        const TDBGSAVEDBPRECORD& bp = entry.BPS[b];
        SUBDBGQUEUERESTOREDBREAKPOINT(breakpoint_location(bp), bp.ENABLED, bp.IGNORECOUNT, bp.CONDITION);
    }
    for (int w = 0; w < entry.WATCHCOUNT && w < DBG_WATCH_CAPACITY; ++w)
        if (!entry.WATCHES[w].empty()) SUBDBGADDWATCHEXPRESSION(entry.WATCHES[w]);
}

void SUBDBGONFILESYMBOLSRESULT(const std::string& line) {
    // A successful result needs nothing done; whatever else arrives here is treated as a failed
    // load.
    if (line.rfind("9915^done", 0) == 0) return;
    // Kept for the history removal, as EXEPATH is cleared next. With EXEPATH empty
    // SUBDBGSYNCCURRENTPROJECTTOHISTORY returns at once, so the failed target cannot be entered
    // again through it.
    std::string failed = G_TDBG.EXEPATH;
    G_TDBG.EXEPATH.clear();
    G_TDBG.EXEARGS.clear();
    G_TDBG.WORKDIR.clear();
    SUBDBGREMOVEPROJECTFROMHISTORY(failed);
    SUBDBGCLEARALLWATCHES();
    G_TDBG.TARGETSTATE = 0;
    SUBDBGSYNCTOOLBARBUTTONSUI();
    std::string msg = FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(line, "msg"));
    if (msg.empty()) msg = FNLANGSTR("DBG_ERR_INVALID_EXE", "Invalid or unsupported executable file.");
    SUBLOGOUTPUT(msg);
    // The status line takes Pango markup, so characters such as "<" in GDB's message are escaped
    // here, while the log gets the plain text.
    SUBDBGSETSTATUSMARKUP(FNLANGFMT1("DBG_STATUS_LOAD_ERROR", "Load Error: %1", FNDBGESCAPEPANGOMARKUP(msg)));
    SUBDBGSHOWSTARTFAILURE(msg);
}
