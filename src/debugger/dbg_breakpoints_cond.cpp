// Breakpoint conditions and watchpoints: FreeBASIC text rewritten into GDB's forms, sent one
// form after another until GDB takes one.
#include <string>
#include <utility>
#include <vector>

#include "debugger/dbg_breakpoints_private.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"

namespace {

bool is_word_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) { return is_word_start(c) || is_digit(c) || c == '$'; }

// Pass 1: FreeBASIC's comparison and logic operators in C's spelling; string literals kept.
std::string rewrite_operators(const std::string& s) {
    std::string out;
    bool in_string = false;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '"') in_string = !in_string;
        if (in_string || c == '"') {
            out += c;
            ++i;
            continue;
        }
        std::string two = s.substr(i, 2);
        if (two == "<>") {
            out += "!=";
            i += 2;
        } else if (two == "<=" || two == ">=" || two == "==" || two == "!=" || two == "&&" || two == "||") {
            out += two;
            i += 2;
        } else {
            out += c == '=' ? std::string("==") : std::string(1, c);
            ++i;
        }
    }
    return out;
}

std::string word_form(const std::string& word, bool member, int form,
                      const std::function<std::string(const std::string&)>& local_name) {
    std::string up = FNASCIIUPPER(word);
    if (up == "AND" || up == "ANDALSO") return "&&";
    if (up == "OR" || up == "ORELSE") return "||";
    if (up == "NOT") return "!";
    if (up == "TRUE") return "-1";
    if (up == "FALSE") return "0";
    if (member || up.find('$') != std::string::npos) return up;
    return form == 0 ? local_name(up) : up + "$";
}

// Pass 2: names in GDB's spelling of FreeBASIC symbols; literals and numbers kept.
std::string rewrite_words(const std::string& s, int form,
                          const std::function<std::string(const std::string&)>& local_name) {
    std::string out;
    bool in_string = false;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '"') in_string = !in_string;
        if (in_string || c == '"' || !(is_word_start(c) || is_digit(c))) {
            out += c;
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < s.size() && is_word_char(s[end])) ++end;
        std::string word = s.substr(i, end - i);
        i = end;
        // A number such as 1e5 or 10UL stays as written.
        if (is_digit(c)) {
            out += word;
            continue;
        }
        // GDB's own variables ($_thread, $pc) keep their spelling.
        if (!out.empty() && out.back() == '$') {
            out += word;
            continue;
        }
        bool member =
            (!out.empty() && out.back() == '.') || (out.size() >= 2 && out.compare(out.size() - 2, 2, "->") == 0);
        out += word_form(word, member, form, local_name);
    }
    return out;
}

// The actual local name among the names of a "-stack-list-variables" answer.
std::string local_name_in(const std::vector<std::string>& names, const std::string& upper) {
    std::string found = upper;
    for (const std::string& n : names)
        if (FNASCIIUPPER(FNDBGSTRIPFBSCOPESUFFIX(n)) == upper) found = n;
    return found;
}

std::vector<std::string> listed_names(const std::string& line) {
    std::vector<std::string> names;
    const std::string key = "name=\"";
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
        size_t start = at + key.size(), end = line.find('"', start);
        if (end == std::string::npos) break;
        names.push_back(line.substr(start, end - start));
        at = end + 1;
    }
    return names;
}

void send_condition(int index, int form, const std::string& gdb_text) {
    TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
    std::string n = std::to_string(b.NUMBER);
    b.CONDSTAGE = form;
    b.GDBCOND = gdb_text;
    // One MI C string: quotes in literals survive GDB's argument parser, a line break stays inside.
    SUBDBGSENDCOMMAND("9908" + n + "-break-condition " + n + " " + FNDBGQUOTEMISTRING(gdb_text));
}

bool program_paused() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

bool try_waiting_condition(int index);

// Waiting conditions by breakpoint number, with the local names they were last tried with: the
// same names would bring the same refusals. The names of the last stop's locals, too.
std::vector<std::pair<int, std::string>> g_tried;
std::vector<std::string> g_stop_names;
std::string g_stop_signature;

bool tried_with(int number, const std::string& names) {
    for (auto& t : g_tried)
        if (t.first == number) {
            if (t.second == names) return true;
            t.second = names;
            return false;
        }
    g_tried.emplace_back(number, names);
    return false;
}

// Sends form 0 of a condition GDB does not hold, named with the last stop's locals, unless it was
// tried with those names already.
bool try_waiting_condition(int index) {
    const TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
    if (G_TDBG.TARGETSTATE != 2 || FNTRIMWHITE(b.COND).empty() || !b.GDBCOND.empty() ||
        tried_with(b.NUMBER, g_stop_signature))
        return false;
    std::string gdb_text = FNDBGTRANSLATEFBCONDWITH(
        b.COND, 0, [](const std::string& upper) { return local_name_in(g_stop_names, upper); });
    send_condition(index, 0, gdb_text);
    return true;
}

}  // namespace

std::string FNDBGTRANSLATEFBCONDWITH(const std::string& condition, int form,
                                     const std::function<std::string(const std::string&)>& local_name) {
    std::string c = FNTRIMWHITE(condition);
    if (c.empty() || form == 2) return c;
    return rewrite_words(rewrite_operators(c), form, local_name);
}

std::string FNDBGTRANSLATEFBCONDCANDIDATE(const std::string& condition, int form) {
    return FNDBGTRANSLATEFBCONDWITH(condition, form, FNDBGRESOLVELOCALVARACTUALNAME);
}

void SUBDBGSENDBPCONDITIONTEXT(int index, int form, const std::string& gdb_text) {
    if (index >= 0 && index < G_TDBG.BPCOUNT) send_condition(index, form, gdb_text);
}

void SUBDBGAPPLYBPCONDITIONSTAGE(int index, int form) {
    if (index < 0 || index >= G_TDBG.BPCOUNT) return;
    TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
    std::string gdb_text = FNDBGTRANSLATEFBCONDCANDIDATE(b.COND, form);
    if (gdb_text.empty()) {
        b.GDBCOND.clear();
        b.CONDSTAGE = 0;
        SUBDBGSENDCOMMAND("-break-condition " + std::to_string(b.NUMBER));
        SUBDBGPUBLISHBREAKPOINTS();
        return;
    }
    send_condition(index, form, gdb_text);
}

void SUBDBGONBPCONDITIONRESULT(const std::string& line) {
    size_t caret = line.find('^');
    if (caret == std::string::npos || caret < 5) return;
    int index = FNDBGBPINDEXOFNUMBER((int)FNDBGLEADINGNUMBER(line.substr(4, caret - 4)));
    if (index < 0) return;
    if (line.compare(caret, 5, "^done") == 0) {
        SUBDBGPUBLISHBREAKPOINTS();
        return;
    }
    TDBGBREAKPOINTITEM& b = G_TDBG.BREAKPOINTS[(size_t)index];
    if (b.CONDSTAGE < 2) {
        SUBDBGAPPLYBPCONDITIONSTAGE(index, b.CONDSTAGE + 1);
        return;
    }
    // GDB took no form: the condition waits for local names it was not tried with; those of the
    // stop that came meanwhile may be such names.
    b.GDBCOND.clear();
    if (try_waiting_condition(index)) return;
    SUBDBGSYNCBREAKPOINTSTREEVIEW();
    SUBDBGREDRAWALLMARKERS();
}

void SUBDBGAPPLYDEFERREDBPCONDITIONS(const std::string& variables_line) {
    // Every answer to the restore's inserts came before the stop.
    SUBDBGFORGETRESTOREDBPCONDITIONS();
    if (G_TDBG.TARGETSTATE != 2) return;
    g_stop_names = listed_names(variables_line);
    g_stop_signature.clear();
    for (const std::string& n : g_stop_names) g_stop_signature += n + "|";
    for (intptr_t i = 0; i < G_TDBG.BPCOUNT; ++i) try_waiting_condition((int)i);
}

void SUBDBGFORGETCONDITIONTRIES(int number, bool tried_now) {
    for (size_t i = 0; i < g_tried.size();)
        if (number == 0 || g_tried[i].first == number)
            g_tried.erase(g_tried.begin() + (long)i);
        else
            ++i;
    if (number == 0) {
        g_stop_names.clear();
        g_stop_signature.clear();
    }
    if (tried_now && number > 0) g_tried.emplace_back(number, g_stop_signature);
}

// ---------------------------------------------------------------------------------------------
// Watchpoints

void SUBDBGADDWATCHPOINT(const std::string& expression, int mode, bool raw) {
    std::string e = FNTRIMWHITE(expression);
    if (e.empty() || !program_paused()) return;
    G_TDBG.WPEXPR = e;
    G_TDBG.WPMODE = mode;
    G_TDBG.WPRAW = raw;
    SUBDBGSENDWATCHPOINTSTAGE(0);
}

void SUBDBGSENDWATCHPOINTSTAGE(int form) {
    if (!program_paused()) return;
    std::string text = FNTRIMWHITE(G_TDBG.WPEXPR);
    if (form != 2 && !G_TDBG.WPRAW) text = FNDBGFORMATGDBHOVEREXPR(FNASCIIUPPER(text), form == 1, false);
    if (text.empty()) return;
    G_TDBG.WPSTAGE = form;
    G_TDBG.WPEXPRSENT = text;
    const char* prefix = G_TDBG.WPMODE == 1 ? "-r " : G_TDBG.WPMODE == 2 ? "-a " : "";
    SUBDBGSENDCOMMAND(std::string("9909-break-watch ") + prefix + FNDBGQUOTEMISTRING(text));
}

void SUBDBGONWATCHPOINTCREATED(const std::string& line) {
    if (line.rfind("9909^done", 0) != 0) {
        if (!G_TDBG.WPRAW && G_TDBG.WPSTAGE < 2) {
            if (program_paused()) SUBDBGSENDWATCHPOINTSTAGE(G_TDBG.WPSTAGE + 1);
        } else {
            G_TDBG.WPEXPR.clear();
        }
        return;
    }
    // Read and access watchpoints answer "hw-rwpt={" and "hw-awpt={", which hold it too.
    size_t at = line.find("wpt={");
    std::string expr = G_TDBG.WPEXPR;
    G_TDBG.WPEXPR.clear();
    if (at == std::string::npos) return;
    const std::string rec = line.substr(at);
    int number = (int)FNDBGLEADINGNUMBER(FNDBGEXTRACTMIVAL(rec, "number"));
    if (number < 1 || G_TDBG.BPCOUNT >= DBG_BREAKPOINT_CAPACITY) return;
    TDBGBREAKPOINTITEM b;
    b.NUMBER = number;
    b.FILE = expr.empty() ? FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(rec, "exp")) : expr;
    b.ENABLED = true;
    b.ISWATCHPOINT = true;
    b.WPMODE = G_TDBG.WPMODE;
    G_TDBG.BREAKPOINTS[(size_t)G_TDBG.BPCOUNT++] = std::move(b);
    SUBDBGSYNCBREAKPOINTSTREEVIEW();
}
