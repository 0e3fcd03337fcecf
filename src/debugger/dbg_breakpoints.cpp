// The breakpoint table: toggling from the editor, GDB's breakpoint records, deletions, enabling
// and the properties the Edit Breakpoint dialog sets. The table changes from GDB's answers only,
// except for enabling and those properties.
#include <string>
#include <utility>
#include <vector>

#include "debugger/dbg_breakpoints_private.h"
#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"

namespace {

// A location of an entry is the given file when the paths or, failing that, the file names agree.
bool file_matches(const std::string& entry_file, const std::string& normalized_path) {
    if (entry_file.empty() || normalized_path.empty()) return false;
    return FNPATHSEQUAL(entry_file, normalized_path) ||
           FNPATHSEQUAL(FNEXTRACTFILENAME(entry_file), FNEXTRACTFILENAME(normalized_path));
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t cut = text.find(separator, start);
        if (cut == std::string::npos) cut = text.size();
        parts.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    return parts;
}

bool list_holds(const std::string& numbers, int number) {
    return (" " + numbers + " ").find(" " + std::to_string(number) + " ") != std::string::npos;
}

// An entry whose deletion GDB has not answered yet no longer counts as the breakpoint of its line.
bool delete_pending(int number) {
    if (G_TDBG.BPDELETEPENDING.empty()) return false;
    for (const std::string& list : split(G_TDBG.BPDELETEPENDING, ';'))
        if (list_holds(list, number)) return true;
    return false;
}

// The first non-watchpoint entry on that line of that file, skipping one number; -1 when none.
int find_at(const std::string& path, int line, int except_number, bool skip_pending) {
    std::string p = FNNORMALIZESLASHES(path);
    for (intptr_t i = 0; i < G_TDBG.BPCOUNT; ++i) {
        const TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)i];
        if (b.ISWATCHPOINT || b.LINE != line || b.NUMBER == except_number) continue;
        if (skip_pending && delete_pending(b.NUMBER)) continue;
        if (file_matches(b.FILE, p)) return (int)i;
    }
    return -1;
}

void remove_at(intptr_t index) {
    for (intptr_t i = index; i + 1 < G_TDBG.BPCOUNT; ++i)
        G_TDBG.BREAKPOINTS[(size_t)i] = G_TDBG.BREAKPOINTS[(size_t)i + 1];
    --G_TDBG.BPCOUNT;
    G_TDBG.BREAKPOINTS[(size_t)G_TDBG.BPCOUNT] = TDBGBREAKPOINTITEM{};
}

int number_field(const std::string& record, const char* key) {
    return (int)FNDBGLEADINGNUMBER(FNDBGEXTRACTMIVAL(record, key));
}

// Conditions of restored breakpoints by the location text their insert named.
std::vector<std::pair<std::string, std::string>> g_restored_conditions;

std::string take_restored_condition(const std::string& original_location) {
    for (size_t i = 0; i < g_restored_conditions.size(); ++i) {
        if (g_restored_conditions[i].first != original_location) continue;
        std::string cond = g_restored_conditions[i].second;
        g_restored_conditions.erase(g_restored_conditions.begin() + (long)i);
        return cond;
    }
    return "";
}

}  // namespace

int FNDBGBPINDEXOFNUMBER(int number) {
    if (number <= 0) return -1;
    for (intptr_t i = 0; i < G_TDBG.BPCOUNT; ++i)
        if (G_TDBG.BREAKPOINTS[(size_t)i].NUMBER == number) return (int)i;
    return -1;
}

void SUBDBGPUBLISHBREAKPOINTS() {
    SUBDBGSYNCBREAKPOINTSTREEVIEW();
    SUBDBGREDRAWALLMARKERS();
    if (!G_TDBG.EXEPATH.empty()) SUBDBGSYNCCURRENTPROJECTTOHISTORY();
}

void SUBDBGEXPECTRESTOREDBPCONDITION(const std::string& location, const std::string& condition) {
    if (!FNTRIMWHITE(condition).empty()) g_restored_conditions.emplace_back(location, condition);
}

void SUBDBGFORGETRESTOREDBPCONDITIONS() { g_restored_conditions.clear(); }

int FNDBGFINDBPINDEXAT(const std::string& path, int line) { return find_at(path, line, 0, false); }

void SUBDBGTOGGLEBREAKPOINTAT(const std::string& path, int line) {
    if (path.empty() || line <= 0 || G_TDBG.TARGETSTATE == 0) return;
    std::string p = FNNORMALIZESLASHES(path);
    std::string numbers;
    for (intptr_t i = 0; i < G_TDBG.BPCOUNT; ++i) {
        const TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)i];
        if (b.ISWATCHPOINT || b.LINE != line || delete_pending(b.NUMBER) || !file_matches(b.FILE, p)) continue;
        numbers += (numbers.empty() ? "" : " ") + std::to_string(b.NUMBER);
    }
    if (!numbers.empty()) {
        SUBDBGREQUESTBREAKPOINTDELETE(numbers);
        return;
    }
    std::string location = FNNORMALIZESLASHES(FNDBGUTF8TOOSPATH(path)) + ":" + std::to_string(line);
    SUBDBGSENDCOMMAND("-break-insert " + FNDBGQUOTEMISTRING(location));
}

void SUBDBGREQUESTBREAKPOINTDELETE(const std::string& numbers) {
    std::string list = FNTRIMWHITE(numbers);
    if (list.empty()) return;
    // GDB answers in order, so each answer settles the oldest list still waiting.
    G_TDBG.BPDELETEPENDING += (G_TDBG.BPDELETEPENDING.empty() ? "" : ";") + list;
    SUBDBGSENDCOMMAND("9901-break-delete " + list);
}

void SUBDBGONBREAKPOINTEVENT(const std::string& line) {
    size_t at = line.find("bkpt={");
    if (at == std::string::npos) return;
    const std::string rec = line.substr(at);
    if (FNDBGEXTRACTMIVAL(rec, "disp") == "del") return;
    int number = number_field(rec, "number");
    int bp_line = number_field(rec, "line");
    std::string file = FNDBGEXTRACTMIVAL(rec, "fullname");
    if (file.empty()) file = FNDBGEXTRACTMIVAL(rec, "file");
    file = FNDBGOSTOUTF8STRING(FNNORMALIZESLASHES(FNDBGUNESCAPEMISTRING(file)));
    if (number < 1 || bp_line < 1 || file.empty()) return;
    if (find_at(file, bp_line, number, true) >= 0) {
        SUBDBGSENDCOMMAND("-break-delete " + std::to_string(number));
        return;
    }
    bool enabled = FNDBGEXTRACTMIVAL(rec, "enabled") != "n";
    std::string cond = FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(rec, "cond"));
    std::string ignore = FNDBGEXTRACTMIVAL(rec, "ignore");
    std::string times = FNDBGEXTRACTMIVAL(rec, "times");
    int index = FNDBGBPINDEXOFNUMBER(number);
    if (index >= 0) {
        TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
        b.FILE = file;
        b.LINE = bp_line;
        b.ENABLED = enabled;
        if (!cond.empty()) {
            b.GDBCOND = cond;
            if (b.COND.empty()) b.COND = cond;
        }
        // GDB leaves the field out once the count is spent.
        b.IGNORECOUNT = (int32_t)FNDBGLEADINGNUMBER(ignore);
        if (!times.empty()) b.HITCOUNT = (int32_t)FNDBGLEADINGNUMBER(times);
    } else {
        if (G_TDBG.BPCOUNT >= DBG_BREAKPOINT_CAPACITY) return;
        TDBGBREAKPOINTITEM b;
        b.NUMBER = number;
        b.FILE = file;
        b.LINE = bp_line;
        b.ENABLED = enabled;
        b.COND = b.GDBCOND = cond;
        b.IGNORECOUNT = (int32_t)FNDBGLEADINGNUMBER(ignore);
        b.HITCOUNT = (int32_t)FNDBGLEADINGNUMBER(times);
        // A restored condition GDB does not hold yet: shown and saved as typed, sent at the first stop.
        if (cond.empty())
            b.COND = take_restored_condition(FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(rec, "original-location")));
        G_TDBG.BREAKPOINTS[(size_t)G_TDBG.BPCOUNT++] = std::move(b);
    }
    SUBDBGPUBLISHBREAKPOINTS();
}

void SUBDBGONBREAKPOINTDELETED(const std::string& line) {
    int index = FNDBGBPINDEXOFNUMBER(number_field(line, "id"));
    if (index < 0) return;
    remove_at(index);
    SUBDBGPUBLISHBREAKPOINTS();
}

void SUBDBGONBREAKPOINTDELETECONFIRMED(const std::string& line) {
    if (G_TDBG.BPDELETEPENDING.empty()) return;
    size_t cut = G_TDBG.BPDELETEPENDING.find(';');
    std::string list = G_TDBG.BPDELETEPENDING.substr(0, cut);
    G_TDBG.BPDELETEPENDING.erase(0, cut == std::string::npos ? std::string::npos : cut + 1);
    // A refused deletion leaves the table as it is.
    if (line.rfind("9901^done", 0) != 0) return;
    for (intptr_t i = 0; i < G_TDBG.BPCOUNT;) {
        if (list_holds(list, G_TDBG.BREAKPOINTS[(size_t)i].NUMBER))
            remove_at(i);
        else
            ++i;
    }
    SUBDBGPUBLISHBREAKPOINTS();
}

void SUBDBGSETBREAKPOINTENABLED(int number, bool enabled) {
    if (number <= 0) return;
    SUBDBGSENDCOMMAND((enabled ? "-break-enable " : "-break-disable ") + std::to_string(number));
    int index = FNDBGBPINDEXOFNUMBER(number);
    if (index < 0) return;
    G_TDBG.BREAKPOINTS[(size_t)index].ENABLED = enabled;
    SUBDBGPUBLISHBREAKPOINTS();
}

void SUBDBGCONFIGUREBREAKPOINTPROPS(int number, const std::string& condition, int ignore_count, bool enabled) {
    int index = FNDBGBPINDEXOFNUMBER(number);
    if (index < 0) return;
    TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
    std::string cond = FNTRIMWHITE(condition);
    int ignore = ignore_count < 0 ? 0 : ignore_count;
    // Only what the user changed goes to GDB: a condition left as the dialog showed it stays as
    // GDB holds it.
    const bool cond_changed = cond != FNTRIMWHITE(b.COND.empty() ? b.GDBCOND : b.COND);
    const bool ignore_changed = ignore != b.IGNORECOUNT;
    const bool enabled_changed = enabled != b.ENABLED;
    b.COND = cond;
    b.ENABLED = enabled;
    b.IGNORECOUNT = ignore;
    std::string n = std::to_string(number);
    if (ignore_changed) SUBDBGSENDCOMMAND("-break-after " + n + " " + std::to_string(ignore));
    if (enabled_changed) SUBDBGSENDCOMMAND((enabled ? "-break-enable " : "-break-disable ") + n);
    if (cond_changed) {
        const bool now = cond.empty() || G_TDBG.TARGETSTATE == 2;
        SUBDBGFORGETCONDITIONTRIES(number, now);
        if (now) {
            SUBDBGAPPLYBPCONDITIONSTAGE(index, 0);
        } else {
            // No stop to take local names from: GDB's names at the breakpoint's location serve.
            b.GDBCOND.clear();
            b.CONDSTAGE = 0;
            SUBDBGQUEUEBPCONDITIONINSCOPE(number, FNNORMALIZESLASHES(FNDBGUTF8TOOSPATH(b.FILE)) + ":" +
                                                      std::to_string(b.LINE));
        }
    }
    SUBDBGPUBLISHBREAKPOINTS();
}
