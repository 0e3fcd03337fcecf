/*
 * Sorts the lines GDB sends, hands each to the module that deals with it, and runs the session
 * around them: load, start, pause, step and stop. SUBDBGPROCESSINCOMINGLINE tries stop records
 * before breakpoint records, then numeric tokens, then plain text, so the order of its tests
 * decides who gets a line. G_TDBG is the shared state: TARGETSTATE 0 means no target, 1 a loaded
 * one and 2 a live program, which ISRUNNING splits into running and paused. A start may wait for
 * the terminal, the answer to the symbol load and the restored breakpoints before the program
 * runs. State has to be set before the status text, because setting that text also refreshes the
 * toolbar.
 */
#include "debugger/dbg_core.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debugger/dbg_inspect.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/dbg_process.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

TDBGSTATE G_TDBG;

// ---------------------------------------------------------------------------------------------
// Small text helpers of this module.

static bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
static bool contains(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

static bool ends_with(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Reads the number at the start of the text and ignores what follows: "12abc" gives 12, while
// empty text or a word gives 0. Results are held to the 32-bit range, so the casts to int made by
// callers cannot overflow.
long FNDBGLEADINGNUMBER(const std::string& s) {
    const char* p = s.c_str();
    char* end = nullptr;
    double v = strtod(p, &end);
    if (end == p || !std::isfinite(v)) return 0;
    if (v > 2147483647.0) return 2147483647L;
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit long.
    if (v < -2147483648.0) return -2147483647L - 1;
    return lround(v);
}

// ---------------------------------------------------------------------------------------------
// Text helpers.

std::string FNDBGUTF8TOOSPATH(const std::string& path) { return path; }

// Valid UTF-8 passes through untouched, and anything else is read in the locale's encoding. When
// that conversion fails the input comes back as it was, so the result is not certain to be UTF-8.
std::string FNDBGOSTOUTF8STRING(const std::string& text) {
    if (g_utf8_validate(text.data(), (gssize)text.size(), nullptr)) return text;
    gsize written = 0;
    gchar* conv = g_locale_to_utf8(text.data(), (gssize)text.size(), nullptr, &written, nullptr);
    if (!conv) return text;
    std::string out(conv, written);
    g_free(conv);
    return out;
}

// Undoes the escapes of an MI C string. It does not stop at a bare quote, so a caller that passes
// the rest of a record gets the closing quote back as part of the text.
std::string FNDBGUNESCAPEMISTRING(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= n) {
            // A lone trailing backslash stands for itself.
            out += '\\';
            break;
        }
        char e = text[i + 1];
        if (e >= '0' && e <= '7') {
            unsigned v = 0;
            size_t j = i + 1;
            // GDB writes bytes outside ASCII as octal: \303\251 becomes the bytes C3 and A9, which
            // are one UTF-8 letter. At most three digits belong to an escape, so a fourth is
            // ordinary text.
            for (int k = 0; k < 3 && j < n && text[j] >= '0' && text[j] <= '7'; ++k, ++j) v = v * 8 + (unsigned)(text[j] - '0');
            out += (char)(v & 0xFF);
            // The loop's own increment then moves on to the first character after the digits.
            i = j - 1;
            continue;
        }
        switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: out += e; break;  // quote, backslash and unknown escapes give the character itself
        }
        ++i;
    }
    return out;
}

std::string FNDBGQUOTEMISTRING(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: as negative chars, the bytes of UTF-8 letters would pass the test
    // for control characters below and be escaped instead of kept.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    // Three digits are written even for small values, byte 1 as \001, so a digit
                    // that follows in the text cannot be read as part of the escape.
                    snprintf(buf, sizeof buf, "\\%03o", c);
                    out += buf;
                } else {
                    out += (char)c;
                }
        }
    }
    out += "\"";
    return out;
}

// Each character is looked at once, so the ampersand of a new entity is not escaped again. Quotes
// stay as they are: the result suits label text, not a markup attribute.
std::string FNDBGESCAPEPANGOMARKUP(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

int FNDBGHEXNIBBLEVAL(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Accepts C's 0x and FreeBASIC's &h in front, so "0x1F" and "&h1F" both give 31. Reading ends at
// the first character that is no hex digit, and text without any digit gives 0.
uint64_t FNDBGPARSEHEXU64(const std::string& text) {
    std::string s = FNTRIMBLANKS(text);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H')) s.erase(0, 2);
    if (s.size() > 16) s.erase(0, s.size() - 16);
    uint64_t v = 0;
    for (char c : s) {
        int d = FNDBGHEXNIBBLEVAL(c);
        if (d < 0) break;
        v = (v << 4) | (uint64_t)d;
    }
    return v;
}

std::string FNDBGFORMATU64HEX16(uint64_t value) {
    char buf[24];
    snprintf(buf, sizeof buf, "0x%016llx", (unsigned long long)value);
    return buf;
}

// The mask keeps the text at two digits, which is what the small buffer has room for: 0x1FF gives
// "FF".
std::string FNDBGFORMATBYTEHEX2(uint32_t value) {
    char buf[4];
    snprintf(buf, sizeof buf, "%02X", value & 0xFFu);
    return buf;
}

// Keys are matched only where a key can stand (record start, after "{" or ","), never inside a
// quoted value; a backslash inside a value escapes the next character.
std::string FNDBGEXTRACTMIVAL(const std::string& record, const std::string& key) {
    // The first match counts, at any depth of nesting, and the value is returned still escaped, so
    // callers unescape it where it may hold quotes, paths or line breaks. A missing key and an
    // empty value both give an empty string.
    if (key.empty()) return "";
    const std::string pat = key + "=\"";
    const size_t n = record.size();
    bool in_string = false;
    for (size_t i = 0; i < n; ++i) {
        char c = record[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            continue;
        }
        // This keeps a key from matching the tail of a longer one: asking for "no" does not find
        // bkptno="1", because a "t" stands before it.
        bool key_start = i == 0 || record[i - 1] == '{' || record[i - 1] == ',';
        if (!key_start || record.compare(i, pat.size(), pat) != 0) continue;
        size_t start = i + pat.size();
        size_t j = start;
        while (j < n && record[j] != '"') j += record[j] == '\\' ? 2 : 1;
        // Stepping over an escape can carry j one past the end when the record breaks off after a
        // backslash, hence the limit to n.
        return record.substr(start, (j < n ? j : n) - start);
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Debug page and status label.

static bool g_scroll_pending = false;

// Runs once per request, since FALSE removes the idle source. The flag is cleared before the view
// is checked; otherwise a missing view would leave it set and no later text would scroll.
gboolean FNDBGSCROLLLOGBOTTOMIDLE(gpointer) {
    g_scroll_pending = false;
    GtkWidget* v = G_TIDE.DEBUGVIEW;
    if (!v || !GTK_IS_TEXT_VIEW(v)) return FALSE;
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(v));
    if (!buf) return FALSE;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_place_cursor(buf, &end);
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(v), gtk_text_buffer_get_insert(buf));
    return FALSE;
}

void SUBDBGAPPENDTEXTTOLOGVIEW(const std::string& text) {
    GtkWidget* v = G_TIDE.DEBUGVIEW;
    if (!v || !GTK_IS_TEXT_VIEW(v)) return;
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(v));
    if (!buf) return;
    std::string t = text;
    // A text buffer takes UTF-8 only. Other text is converted from the locale's encoding, and what
    // cannot be converted is dropped instead of inserted.
    if (!g_utf8_validate(t.data(), (gssize)t.size(), nullptr)) {
        gsize written = 0;
        gchar* conv = g_locale_to_utf8(t.data(), (gssize)t.size(), nullptr, &written, nullptr);
        if (!conv) return;
        t.assign(conv, written);
        g_free(conv);
        if (!g_utf8_validate(t.data(), (gssize)t.size(), nullptr)) return;
    }
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_insert(buf, &end, t.data(), (gint)t.size());
    // A burst of lines shares one scroll: the first append queues it and the others find it
    // pending.
    if (!g_scroll_pending) {
        g_scroll_pending = true;
        g_idle_add(FNDBGSCROLLLOGBOTTOMIDLE, nullptr);
    }
}

void SUBDBGAPPENDTEXTTOLOGVIEW(const char* text) {
    if (text) SUBDBGAPPENDTEXTTOLOGVIEW(std::string(text));
}

void SUBDBGQUEUELOGMESSAGE(const std::string& text) { SUBDBGAPPENDTEXTTOLOGVIEW(text); }
void SUBDBGQUEUELOGMESSAGE(const char* text) { SUBDBGAPPENDTEXTTOLOGVIEW(text); }

// In raw mode the line is shown as it came. Otherwise console text, errors and certain stop
// reasons become readable messages, and any other record leaves nothing in the log.
void SUBDBGLOGMILINE(const std::string& line) {
    if (G_TDBG.RAWMILOG) {
        SUBDBGAPPENDTEXTTOLOGVIEW(line);
        return;
    }
    size_t a = line.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return;
    std::string s = line.substr(a);
    if (starts_with(s, "~\"")) {
        // For ~"Hello\n" the unescaped text is Hello, a line break and the record's own quote,
        // perhaps with a line end after it. The branches below cut that quote and line end and
        // keep the break that belongs to the text.
        std::string t = FNDBGUNESCAPEMISTRING(s.substr(2));
        // The text carries its own line ends; the record's quote and line end are not part of it.
        if (ends_with(t, "\"\r\n"))
            t.erase(t.size() - 3);
        else if (ends_with(t, "\"\n") || ends_with(t, "\"\r"))
            t.erase(t.size() - 2);
        else if (ends_with(t, "\""))
            t.pop_back();
        SUBDBGAPPENDTEXTTOLOGVIEW(t);
    } else if (starts_with(s, "^error,")) {
        std::string msg = FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(s, "msg"));
        SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_LOG_GDB_ERROR", "[GDB Error] %1", msg) + "\n");
    } else if (starts_with(s, "*stopped,")) {
        std::string reason = FNDBGEXTRACTMIVAL(s, "reason");
        if (reason == "signal-received" || reason == "exited-signalled")
            SUBDBGAPPENDTEXTTOLOGVIEW(
                FNLANGFMT1("DBG_LOG_SIGNAL", "[Signal] Received signal %1", FNDBGEXTRACTMIVAL(s, "signal-name")) + "\n");
        else if (reason == "exited-normally")
            SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGSTR("DBG_LOG_EXITED_NORMAL", "[System] Program exited normally.") + "\n");
        else if (reason == "exited")
            SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_LOG_EXITED_CODE", "[System] Program exited with code: %1",
                                                 FNDBGEXTRACTMIVAL(s, "exit-code")) +
                                      "\n");
    }
}

// The argument is Pango markup, so names, paths and values need escaping by the caller. The
// toolbar is refreshed even without a label, from TARGETSTATE and ISRUNNING as they are at this
// moment.
void SUBDBGSETSTATUSMARKUP(const std::string& markup) {
    if (G_TDBG.STATUSLABEL && GTK_IS_LABEL(G_TDBG.STATUSLABEL))
        gtk_label_set_markup(GTK_LABEL(G_TDBG.STATUSLABEL), markup.c_str());
    SUBDBGSYNCTOOLBARBUTTONSUI();
}

// ---------------------------------------------------------------------------------------------
// Record dispatcher.

typedef void (*TDBGLINEHANDLER)(const std::string&);

// Routes marked as not logged serve requests the IDE makes for its own views; their answers show
// up in raw mode only.
static void log_routed(const std::string& line, bool logged) {
    if (logged)
        SUBDBGLOGMILINE(line);
    else if (G_TDBG.RAWMILOG)
        SUBDBGAPPENDTEXTTOLOGVIEW(line);
}

// Answers that need nothing done, such as a forget of a local's object that may not exist.
static void ignore_answer(const std::string&) {}

static void run_target_from_main();
// A start waits for GDB's answer to the program's load: a refused one runs nothing.
static bool g_symbols_pending = false;
// Set when run_target_from_main is called while the load is still unanswered; on_file_symbols then
// makes the call again.
static bool g_run_after_symbols = false;

// The wish to run is copied and both flags are reset before anything else happens, since
// run_target_from_main would otherwise find the load still pending and wait for an answer that has
// already come. If the result handler leaves TARGETSTATE at 0, that call does nothing.
static void on_file_symbols(const std::string& line) {
    bool run = g_run_after_symbols;
    g_symbols_pending = false;
    g_run_after_symbols = false;
    SUBDBGONFILESYMBOLSRESULT(line);
    if (run) run_target_from_main();
}

// TOKEN is compared with the first four characters of a line. ERRORTOO lets the handler receive
// ^error as well as ^done, so a handler with it set must cope with both. LOGGED decides whether
// the answer also goes to the readable log.
struct TDBGTOKENROUTE {
    const char* TOKEN;
    TDBGLINEHANDLER HANDLER;
    bool ERRORTOO;
    bool LOGGED;
};

static const TDBGTOKENROUTE TOKEN_ROUTES[] = {
    {"9901", SUBDBGONBREAKPOINTDELETECONFIRMED, true, true},
    {"9902", SUBDBGONHOVEREVALUATED, true, false},
    {"9903", SUBDBGONFBSTRINGEVALUATED, true, false},
    {"9904", SUBDBGONWATCHFBSTRINGEVALUATED, true, false},
    {"9905", SUBDBGONVARASSIGNED, true, true},
    {"9906", SUBDBGONMEMORYREAD, true, false},
    {"9907", SUBDBGONMEMORYWRITTEN, true, false},
    {"9908", SUBDBGONBPCONDITIONRESULT, true, true},
    {"9909", SUBDBGONWATCHPOINTCREATED, true, true},
    {"9911", SUBDBGONDISASSEMBLYLISTED, true, false},
    {"9912", SUBDBGONHWSTACKREAD, true, false},
    {"9915", on_file_symbols, true, true},
    {"9916", SUBDBGONTHREADSLISTED, true, false},
    {"9917", SUBDBGONTHREADSELECTED, true, false},
    {"9910", SUBDBGONWATCHVARCREATED, true, false},
    {"9918", SUBDBGONRESTORESCOPELISTED, true, false},
    {"9920", ignore_answer, true, false},
    {"9919", SUBDBGONRESTOREDBPINSERTED, true, true},
};

// Token 9908 has the breakpoint's number after it, as in 990812^done for breakpoint 12, so the
// status is searched for instead of being expected at position 4. Token 9910 wants the name of a
// created object or an error. A line refused here goes on to the text routes.
static bool token_route_matches(const TDBGTOKENROUTE& r, const std::string& line) {
    if (line.compare(0, 4, r.TOKEN) != 0) return false;
    if (strcmp(r.TOKEN, "9908") == 0) return contains(line, "^done") || contains(line, "^error");
    if (strcmp(r.TOKEN, "9910") == 0) return contains(line, "^done,name=") || contains(line, "^error,");
    if (line.compare(4, 5, "^done") == 0) return true;
    return r.ERRORTOO && line.compare(4, 6, "^error") == 0;
}

// The first locals of a run also let the conditions that wait for them go to GDB.
static void on_variables_listed(const std::string& line) {
    SUBDBGONVARIABLESLIST(line);
    SUBDBGAPPLYDEFERREDBPCONDITIONS(line);
}

struct TDBGTEXTROUTE {
    const char* TEXT;
    TDBGLINEHANDLER HANDLER;
};

// These texts may stand anywhere in a line and the first match wins. Token routes are tried
// earlier, so an answer that one of them accepts does not arrive here.
static const TDBGTEXTROUTE TEXT_ROUTES[] = {
    {"=breakpoint-deleted,", SUBDBGONBREAKPOINTDELETED},
    {"^done,variables=[", on_variables_listed},
    {"^done,name=\"v_root_", SUBDBGONVARCREATED},
    {"^done,numchild=", SUBDBGONVARCHILDRENLISTED},
    {"^done,changelist=[", SUBDBGONVARUPDATED},
    {"^done,stack=[", SUBDBGONSTACKFRAMESLISTED},
    {"^done,register-names=[", SUBDBGONREGISTERNAMESLISTED},
    {"^done,register-values=[", SUBDBGONREGISTERVALUESLISTED},
};

static bool is_exit_reason(const std::string& reason) {
    // A program ended by a signal has ended as surely as one that returned.
    return reason == "exited-normally" || reason == "exited" || reason == "exited-signalled";
}

static std::string stop_status_text(const std::string& rec, const std::string& reason, const std::string& where,
                                    bool own_interrupt) {
    if (reason == "signal-received") {
        std::string sig = FNDBGEXTRACTMIVAL(rec, "signal-name");
        // The SIGINT of the user's Pause is no crash.
        if (own_interrupt && sig == "SIGINT") return FNLANGFMT1("DBG_STATUS_PAUSED", "Paused: %1", where);
        if (sig.empty()) sig = "UNKNOWN";
        return FNLANGFMT2("DBG_STATUS_CRASH", "CRASH (%1): %2", FNDBGESCAPEPANGOMARKUP(sig), where);
    }
    if (reason == "breakpoint-hit") return FNLANGFMT1("DBG_STATUS_BP_HIT", "Breakpoint: %1", where);
    if (reason == "watchpoint-trigger" || reason == "read-watchpoint-trigger" || reason == "access-watchpoint-trigger") {
        std::string number = FNDBGEXTRACTMIVAL(rec, "number");
        std::string old_v = FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(rec, "old"));
        std::string new_v = FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(rec, "new"));
        std::string suffix;
        // With old="1" and new="2" the suffix reads " (1 -> 2)". With a new value alone it shows
        // just that one, and without values the suffix stays empty.
        if (!old_v.empty() && !new_v.empty())
            suffix = " (" + FNDBGESCAPEPANGOMARKUP(old_v) + " -> " + FNDBGESCAPEPANGOMARKUP(new_v) + ")";
        else if (!new_v.empty())
            suffix = " " + FNLANGFMT1("DBG_WATCHPOINT_VAL", "(val: %1)", FNDBGESCAPEPANGOMARKUP(new_v));
        long num = FNDBGLEADINGNUMBER(number);
        // The entry is found by GDB's number, not by position, as the two differ once breakpoints
        // have been deleted.
        for (intptr_t i = 0; i < G_TDBG.BPCOUNT && i < DBG_BREAKPOINT_CAPACITY; ++i) {
            if (G_TDBG.BREAKPOINTS[i].NUMBER == num) {
                G_TDBG.BREAKPOINTS[i].HITCOUNT++;
                SUBDBGSYNCBREAKPOINTSTREEVIEW();
                break;
            }
        }
        return FNLANGFMT3("DBG_STATUS_WP_HIT", "Watchpoint #%1%2: %3", FNDBGESCAPEPANGOMARKUP(number), suffix, where);
    }
    if (reason == "watchpoint-scope") return FNLANGFMT1("DBG_STATUS_WP_SCOPE", "Watchpoint out of scope: %1", where);
    if (reason == "end-stepping-range") return FNLANGFMT1("DBG_STATUS_STEP", "Step: %1", where);
    if (is_exit_reason(reason)) return FNLANGSTR("DBG_STATUS_EXITED", "Program exited");
    return FNLANGFMT1("DBG_STATUS_LOCATION", "Location: %1", where);
}

// Only sends requests: the answers come back later through the dispatcher and fill the views one
// by one. The answer listing the variables also sets off the conditions that wait for local names.
static void request_views_after_stop() {
    SUBDBGRESETHOVERTOOLTIPCACHE();
    SUBDBGSENDCOMMAND("9916-thread-info");
    SUBDBGSENDCOMMAND("-stack-list-frames");
    SUBDBGSENDCOMMAND("-stack-list-variables --no-values");
    SUBDBGSYNCWATCHESONSTOP();
    // Names are asked for until they have been loaded, and before the values, so that GDB answers
    // in the order in which the view can pair them.
    if (!G_TDBG.REGNAMESLOADED) SUBDBGSENDCOMMAND("-data-list-register-names");
    SUBDBGSENDCOMMAND("-data-list-register-values x");
    SUBDBGREFRESHLOWLEVELPAGES();
}

static void handle_stop_record(const std::string& line, size_t p) {
    // Something may stand before the record on the same line. It is logged by itself, and the
    // fields are read from the record alone.
    if (p > 0) SUBDBGLOGMILINE(line.substr(0, p));
    const std::string rec = line.substr(p);
    G_TDBG.ISRUNNING = false;
    SUBDBGSETCURRENTPCFROMSTOPPEDLINE(rec);

    std::string reason = FNDBGEXTRACTMIVAL(rec, "reason");
    std::string func = FNDBGEXTRACTMIVAL(rec, "func");
    std::string line_val = FNDBGEXTRACTMIVAL(rec, "line");
    std::string file = FNDBGEXTRACTMIVAL(rec, "fullname");
    // The full path is preferred; the name as compiled serves when GDB gives no full path.
    if (file.empty()) file = FNDBGEXTRACTMIVAL(rec, "file");
    file = FNDBGOSTOUTF8STRING(FNDBGUNESCAPEMISTRING(file));
    if (func.empty()) func = FNLANGSTR("DBG_UNKNOWN_FUNC", "unknown");
    // Function names such as "operator<" would break the label's markup.
    std::string where = FNDBGESCAPEPANGOMARKUP(func) + "()";
    if (!line_val.empty()) where += " " + FNLANGFMT1("DBG_LINE_BRACKET", "[line %1]", FNDBGESCAPEPANGOMARKUP(line_val));

    // The mark of the user's own interrupt is asked for at every stop, whatever its reason, not
    // just when a signal is reported.
    std::string status = stop_status_text(rec, reason, where, FNDBGTAKEOWNINTERRUPT());
    bool exited = is_exit_reason(reason);
    // An ended program leaves the target loaded in state 1, so Start can run it again without a
    // new load. This comes before the status call because the buttons follow the state.
    G_TDBG.TARGETSTATE = exited ? 1 : 2;
    SUBDBGSETSTATUSMARKUP(status);
    if (!exited) {
        request_views_after_stop();
        long ln = FNDBGLEADINGNUMBER(line_val);
        // A stop in code without source information has no file or line. The views are still
        // refreshed, but no source line is highlighted.
        if (!file.empty() && ln > 0) SUBDBGHIGHLIGHTLOCATION(file, (int)ln);
    } else {
        SUBDBGCLEAREXECHIGHLIGHT();
        SUBDBGCLEARVARIABLESINSPECTOR();
        SUBDBGCLEARCALLSTACKVIEW();
        SUBDBGCLEARREGISTERSVIEW(false);
        SUBDBGCLEARTHREADSVIEW();
    }
    SUBDBGLOGMILINE(rec);
}

void SUBDBGPROCESSINCOMINGLINE(const std::string& line) {
    // Every answer may fill a page or the inspector.
    SUBDBGENSUREPAGES();
    // Lines of an "info scope" answer belong to the breakpoint restore and are taken out first, so
    // they appear in the log in raw mode only.
    if (FNDBGTAKESCOPELINE(line)) {
        if (G_TDBG.RAWMILOG) SUBDBGAPPENDTEXTTOLOGVIEW(line);
        return;
    }
    // The record is searched for in the whole line because other output may precede it. The bare
    // form without fields counts only when it is the entire line.
    size_t stop = line.find("*stopped,");
    if (stop == std::string::npos && FNTRIMWHITE(line) == "*stopped") stop = line.find("*stopped");
    if (stop != std::string::npos) {
        handle_stop_record(line, stop);
        return;
    }
    if (contains(line, "^done,files=[")) {
        SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGSTR("DBG_LOG_SYMBOLS_LOADED", "[System] Debug symbols and source table loaded.") +
                                  "\n");
        return;
    }
    // These records are tested before the tokens, so a successful 9919 insert is caught here and
    // does not reach its token route; only its error does.
    if (contains(line, "^done,bkpt={") || contains(line, "=breakpoint-created,") ||
        contains(line, "=breakpoint-modified,")) {
        SUBDBGONBREAKPOINTEVENT(line);
        // The restore looks the new breakpoint up by number in the table, so the general handling
        // of the event has to run first.
        if (starts_with(line, "9919")) SUBDBGONRESTOREDBPINSERTED(line);
        SUBDBGLOGMILINE(line);
        return;
    }
    if (line.size() >= 4 && line[0] == '9' && line[1] == '9') {
        for (const auto& r : TOKEN_ROUTES) {
            if (!token_route_matches(r, line)) continue;
            r.HANDLER(line);
            log_routed(line, r.LOGGED);
            return;
        }
    }
    for (const auto& r : TEXT_ROUTES) {
        if (!contains(line, r.TEXT)) continue;
        r.HANDLER(line);
        SUBDBGLOGMILINE(line);
        return;
    }
    if (contains(line, "*running")) {
        G_TDBG.ISRUNNING = true;
        // State 2 is kept from the first *running until the program ends, so this is true once per
        // run. Continuing or stepping from a pause does not apply the scheduler mode again.
        bool started = G_TDBG.TARGETSTATE != 2;
        G_TDBG.TARGETSTATE = 2;
        if (started) SUBDBGAPPLYSCHEDULERLOCKINGMODE();
        SUBDBGSETSTATUSMARKUP(FNLANGSTR("DBG_STATUS_RUNNING", "Running..."));
        SUBDBGCLEAREXECHIGHLIGHT();
        SUBDBGLOGMILINE(line);
        return;
    }
    SUBDBGLOGMILINE(line);
}

// ---------------------------------------------------------------------------------------------
// Session control.

static void clear_views_for_new_target() {
    // Both callers stop GDB before they come here. The breakpoint count is set to zero before the
    // list and the markers are redrawn, so both come out empty.
    SUBDBGCLEAREXECHIGHLIGHT();
    SUBDBGCLEARVARIABLESINSPECTOR();
    SUBDBGCLEARCALLSTACKVIEW();
    SUBDBGCLEARREGISTERSVIEW(true);
    SUBDBGCLEARTHREADSVIEW();
    SUBDBGRESETMEMORYVIEWHISTORY(true);
    SUBDBGCLEARDISASSEMBLYVIEW(true);
    SUBDBGCLEARALLWATCHES();
    // Also drops the function to call after the restore, so a start that was still waiting cannot
    // fire in the next session.
    SUBDBGFORGETRESTOREDBREAKPOINTS();
    G_TDBG.BPCOUNT = 0;
    // The GDB that owed these answers is gone; a new one numbers its breakpoints afresh.
    G_TDBG.BPDELETEPENDING.clear();
    // An expression left here would be taken for a watchpoint request still in progress.
    G_TDBG.WPEXPR.clear();
    SUBDBGSYNCBREAKPOINTSTREEVIEW();
    SUBDBGREDRAWALLMARKERS();
}

static void switch_sidebar_to_inspector() {
    if (!G_TIDE.SIDEBARNOTEBOOK || !G_TIDE.INSPECTORBOX) return;
    int n = gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.SIDEBARNOTEBOOK), G_TIDE.INSPECTORBOX);
    if (n >= 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.SIDEBARNOTEBOOK), n);
}

void SUBDBGSHOWSTARTFAILURE(const std::string& message) {
    // No program will run in it.
    SUBDBGCLOSEINFERIORTERMINAL();
    // The Debug page and the debug toolbar go away with the target: the message comes to the user
    // instead, without holding up whatever runs meanwhile.
    if (!G_TIDE.MAINWINDOW) return;
    // The translated text goes through "%s", so a percent sign in it is not read as a format.
    GtkWidget* dlg = gtk_message_dialog_new(GTK_WINDOW(G_TIDE.MAINWINDOW), GTK_DIALOG_DESTROY_WITH_PARENT,
                                            GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                            FNLANGSTR("DBG_DLG_START_FAILED", "Debugging could not start").c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dlg), "%s", message.c_str());
    gtk_widget_set_name(dlg, "dbg_start_failed");
    g_signal_connect(dlg, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dlg);
}

void SUBDBGLOADTARGETEXECUTABLE(const std::string& path, bool start_now) {
    std::string p = FNNORMALIZESLASHES(FNTRIMWHITE(path));
    if (p.empty()) return;
    std::string name = FNEXTRACTFILENAME(p);
    // A missing file is reported before anything is torn down, so a session already open carries
    // on.
    if (!FNFSFILEEXISTS(p)) {
        std::string s = FNLANGFMT1("DBG_STATUS_EXE_NOT_FOUND", "Executable not found: %1", p);
        SUBDBGSETSTATUSMARKUP(
            FNLANGFMT1("DBG_STATUS_EXE_NOT_FOUND", "Executable not found: %1", FNDBGESCAPEPANGOMARKUP(name)));
        SUBLOGOUTPUT(s);
        SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_LOG_ERROR_PREFIX", "[Error] %1", s) + "\n");
        return;
    }
    SUBDBGSTOPGDB();
    SUBDBGENSUREPAGES();
    clear_views_for_new_target();
    G_TDBG.EXEPATH = p;
    G_TDBG.ISRUNNING = false;
    G_TDBG.TARGETSTATE = 1;
    SUBDBGSYNCTOOLBARBUTTONSUI();
    // Without GDB the target is given up again: the path is emptied and state 0 brings the normal
    // toolbar back.
    if (!FNDBGSTARTGDB()) {
        G_TDBG.EXEPATH.clear();
        G_TDBG.TARGETSTATE = 0;
        SUBDBGSYNCTOOLBARBUTTONSUI();
        return;
    }
    SUBDBGSETSTATUSMARKUP(FNLANGFMT1("DBG_STATUS_TARGET_READY", "Target Ready: %1", FNDBGESCAPEPANGOMARKUP(name)));
    SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGFMT1("DBG_LOG_TARGET_LOADED", "[System] Loaded target executable: %1", p) + "\n");
    switch_sidebar_to_inspector();
    // Set before the command is sent, so a start requested below finds the load pending and waits
    // for its answer.
    g_symbols_pending = true;
    g_run_after_symbols = false;
    SUBDBGSENDCOMMAND("9915-file-exec-and-symbols " + FNDBGQUOTEMISTRING(FNNORMALIZESLASHES(FNDBGUTF8TOOSPATH(p))));
    // Breakpoints follow the symbols because GDB needs the program's line table to place them.
    SUBDBGRESTOREBREAKPOINTSFORCURRENTPROJECT();
    SUBDBGAPPLYRUNPARAMETERSTOGDB();
    // This does not run the program at once: it settles the terminal, after which
    // run_target_from_main waits for the symbols and the restore queue.
    if (start_now) SUBDBGSTARTORRESTARTSESSION();
}

// The end of a start, once the program's terminal is settled; a target dropped meanwhile is not run.
static void run_target_from_main() {
    if (G_TDBG.TARGETSTATE == 0) return;
    if (g_symbols_pending) {
        g_run_after_symbols = true;
        return;
    }
    // The function registers itself and is called again when the queue has drained. Each new entry
    // repeats all the checks from the top, so a target stopped during a wait is not run.
    if (FNDBGRESTOREWAITS(run_target_from_main)) return;
    // The temporary breakpoint stops the program in main, and GDB removes it once hit. That first
    // stop fills the views with real data.
    SUBDBGSENDCOMMAND("-break-insert -t main");
    SUBDBGSENDCOMMAND("-exec-run");
}

void SUBDBGSTARTORRESTARTSESSION() {
    if (G_TDBG.TARGETSTATE == 0 || G_TDBG.EXEPATH.empty()) return;
    // A start that waits for its terminal runs the program when the terminal is there.
    if (FNDBGTERMINALPENDING()) return;
    // A program that is still running is interrupted before the commands for its next run go out.
    if (G_TDBG.TARGETSTATE == 2 && G_TDBG.ISRUNNING) SUBDBGINTERRUPTTARGET();
    SUBDBGCLEAREXECHIGHLIGHT();
    SUBDBGCLEARVARIABLESINSPECTOR();
    SUBDBGCLEARCALLSTACKVIEW();
    SUBDBGCLEARREGISTERSVIEW(false);
    SUBDBGCLEARTHREADSVIEW();
    SUBDBGRESETMEMORYVIEWHISTORY(false);
    SUBDBGCLEARDISASSEMBLYVIEW(false);
    SUBDBGMARKALLWATCHESUNBOUND();
    SUBDBGEMPTYLOCALSSTRINGRING(true);
    SUBDBGEMPTYWATCHSTRINGRING(true);
    SUBDBGRESETHOVERTOOLTIPCACHE();
    SUBDBGAPPLYRUNPARAMETERSTOGDB();
    // A terminal that can be used again lets the run go ahead now. Otherwise the same function is
    // handed over as the continuation for when the new one is ready.
    if (FNDBGREUSEINFERIORTERMINAL())
        run_target_from_main();
    else
        SUBDBGSTARTINFERIORTERMINAL(run_target_from_main);
}

void CBDBGONSTARTRESTARTCLICKED(GtkWidget*, gpointer) { SUBDBGSTARTORRESTARTSESSION(); }

void SUBDBGPERFORMSTOPSEQUENCE(bool with_log_line) {
    // A second stop finds state 0 and returns, so nothing is cleared or logged twice.
    if (G_TDBG.TARGETSTATE == 0) return;
    SUBDBGSTOPGDB();
    G_TDBG.ISRUNNING = false;
    // Path and state are reset before the status is set, as that call hides the debug toolbar and
    // makes the editors writable again.
    G_TDBG.EXEPATH.clear();
    G_TDBG.TARGETSTATE = 0;
    clear_views_for_new_target();
    SUBDBGRESETHOVERTOOLTIPCACHE();
    SUBDBGSETSTATUSMARKUP(FNLANGSTR("DBG_STATUS_READY_MARKUP", "<b>Debug:</b> Ready"));
    if (with_log_line) SUBDBGAPPENDTEXTTOLOGVIEW(FNLANGSTR("DBG_LOG_STOPPED", "[System] Debugging stopped.") + "\n");
}

void CBDBGONSTOPCLICKED(GtkWidget*, gpointer) { SUBDBGPERFORMSTOPSEQUENCE(true); }

static bool program_paused() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// A step requested while the program runs is dropped, not kept for the next pause.
static void send_when_paused(const char* command) {
    if (program_paused()) SUBDBGSENDCOMMAND(command);
}

void CBDBGONSTEPCLICKED(GtkWidget*, gpointer) { send_when_paused("-exec-step"); }
void CBDBGONNEXTCLICKED(GtkWidget*, gpointer) { send_when_paused("-exec-next"); }
void CBDBGONFINISHCLICKED(GtkWidget*, gpointer) { send_when_paused("-exec-finish"); }
void CBDBGONDISASMSTEPICLICKED(GtkWidget*, gpointer) { send_when_paused("-exec-step-instruction"); }
void CBDBGONDISASMNEXTICLICKED(GtkWidget*, gpointer) { send_when_paused("-exec-next-instruction"); }

void CBDBGONPAUSECONTCLICKED(GtkWidget*, gpointer) {
    if (G_TDBG.TARGETSTATE != 2) return;
    // ISRUNNING is left alone here. It changes when GDB reports *running or *stopped, so the
    // button shows what has happened and not what was asked for.
    if (G_TDBG.ISRUNNING)
        SUBDBGINTERRUPTTARGET();
    else
        SUBDBGSENDCOMMAND("-exec-continue");
}

void SUBDBGRUNTOACTIVECURSOR() {
    if (!program_paused()) return;
    std::string path;
    int line = 0;
    if (!FNDBGGETACTIVETABFILEANDLINE(path, line) || path.empty()) return;
    std::string loc = FNNORMALIZESLASHES(FNDBGUTF8TOOSPATH(path)) + ":" + std::to_string(line);
    // The stop at the cursor is a temporary breakpoint. If another breakpoint halts the program
    // first, this one stays in GDB until it is reached.
    SUBDBGSENDCOMMAND("-break-insert -t " + FNDBGQUOTEMISTRING(loc));
    SUBDBGSENDCOMMAND("-exec-continue");
}

// Counts characters, not bytes, so a translated label with accents does not make its button too
// wide.
static int utf8_chars(const std::string& s) { return (int)g_utf8_strlen(s.c_str(), -1); }

void SUBDBGSYNCTOOLBARBUTTONSUI() {
    // Without the start button the debug toolbar does not exist yet, and neither the editors nor
    // the pages are touched.
    if (!G_TDBG.BTNSTART) return;
    const bool active = G_TDBG.TARGETSTATE != 0;
    // Sources are locked for as long as a target is loaded, even before it runs, so the line
    // numbers GDB knows keep matching the text.
    SUBEDITORSETALLBUFFERSREADONLY(active);
    SUBDBGSETBOTTOMTABSVISIBLE(active);
    if (!active) {
        if (G_TDBG.DBGTOOLBARBOX) {
            // Without this flag a later show_all on the window would bring the hidden toolbar
            // back.
            gtk_widget_set_no_show_all(G_TDBG.DBGTOOLBARBOX, TRUE);
            gtk_widget_hide(G_TDBG.DBGTOOLBARBOX);
        }
        if (G_TIDE.TOOLBAR) gtk_widget_set_visible(G_TIDE.TOOLBAR, G_TIDE.SHOWTOOLBAR);
    } else {
        if (G_TIDE.TOOLBAR) gtk_widget_hide(G_TIDE.TOOLBAR);
        if (G_TDBG.DBGTOOLBARBOX) {
            gtk_widget_set_no_show_all(G_TDBG.DBGTOOLBARBOX, FALSE);
            gtk_widget_show_all(G_TDBG.DBGTOOLBARBOX);
        }
    }
    const std::string start = FNLANGSTR("DBG_BTN_START", "Start");
    const std::string restart = FNLANGSTR("DBG_BTN_RESTART", "Restart");
    const std::string pause = FNLANGSTR("DBG_BTN_PAUSE", "Pause");
    const std::string cont = FNLANGSTR("DBG_BTN_CONTINUE", "Continue");
    const std::string stop = FNLANGSTR("DBG_BTN_STOP", "Stop");
    // The width is that of the longer of the two labels, so the buttons beside it do not move when
    // the text changes.
    SUBDBGSETSMALLBTNFIXEDCHARS(G_TDBG.BTNSTART, std::max(utf8_chars(start), utf8_chars(restart)));
    SUBDBGSETSMALLBTNFIXEDCHARS(G_TDBG.BTNPAUSE, std::max(utf8_chars(pause), utf8_chars(cont)));

    const bool live = G_TDBG.TARGETSTATE == 2;
    const bool paused = live && !G_TDBG.ISRUNNING;
    SUBDBGSETSMALLBTNVISUAL(G_TDBG.BTNSTART, live ? "view-refresh" : "media-playback-start",
                            (live ? restart : start).c_str());
    SUBDBGSETSMALLBTNVISUAL(G_TDBG.BTNPAUSE, paused ? "media-playback-start" : "media-playback-pause",
                            (paused ? cont : pause).c_str());
    SUBDBGSETSMALLBTNVISUAL(G_TDBG.BTNSTOP, "media-playback-stop", stop.c_str());
    auto sensitive = [](GtkWidget* w, bool on) {
        if (w) gtk_widget_set_sensitive(w, on);
    };
    sensitive(G_TDBG.BTNSTART, active);
    sensitive(G_TDBG.BTNSTEPINTO, paused);
    sensitive(G_TDBG.BTNSTEPOVER, paused);
    sensitive(G_TDBG.BTNSTEPOUT, paused);
    sensitive(G_TDBG.BTNPAUSE, live);
    sensitive(G_TDBG.BTNSTOP, active);
    sensitive(G_TDBG.CMDENTRY, active);
    if (live) sensitive(G_TDBG.BTNARGS, true);
}

static GtkWidget* debugger_page(int i) {
    // The loops over these pages count to 8, so a page added here needs that number changed in
    // both. Entries may be null, which is why is_debugger_page turns a null widget away before
    // comparing.
    GtkWidget* pages[] = {(GtkWidget*)G_TDBG.DEBUGLOGPAGE, G_TDBG.BPPAGE,     G_TDBG.STACKPAGE,  G_TDBG.REGSPAGE,
                          G_TDBG.WATCHPAGE,                  G_TDBG.MEMPAGE, G_TDBG.DISASMPAGE, G_TDBG.THREADSPAGE};
    return pages[i];
}

static bool is_debugger_page(GtkWidget* w) {
    if (!w) return false;
    for (int i = 0; i < 8; ++i)
        if (debugger_page(i) == w) return true;
    return false;
}

void SUBDBGSETPAGESHOWN(GtkWidget* page, bool visible) {
    if (!page || !GTK_IS_WIDGET(page)) return;
    if (visible) {
        gtk_widget_set_no_show_all(page, FALSE);
        gtk_widget_show(page);
    } else {
        // The order matters: show_all skips a widget that has the no-show-all flag, so the
        // children are made visible first, then the flag is set and the page hidden. A plain show
        // is then enough to bring the page back complete.
        gtk_widget_show_all(page);
        gtk_widget_set_no_show_all(page, TRUE);
        gtk_widget_hide(page);
    }
}

void SUBDBGSETBOTTOMTABSVISIBLE(bool visible) {
    if (visible) SUBDBGENSUREPAGES();
    if (G_TIDE.BOTTOMNOTEBOOK) {
        GtkNotebook* nb = GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK);
        int cur = gtk_notebook_get_current_page(nb);
        if (cur >= 0) {
            GtkWidget* page = gtk_notebook_get_nth_page(nb, cur);
            if (visible && !is_debugger_page(page)) {
                // Refreshed on each call that finds an ordinary page in front while debugging, so
                // the latest such page is the one to return to.
                G_TDBG.LASTNONDEBUGPAGE = cur;
            } else if (!visible && is_debugger_page(page)) {
                int target = G_TDBG.LASTNONDEBUGPAGE;
                int n = gtk_notebook_get_n_pages(nb);
                // The remembered index may be past the end by now or belong to a debugger page;
                // the first page is used then. The switch happens before the pages are hidden, or
                // GTK would choose a neighbour itself.
                if (target < 0 || target >= n || is_debugger_page(gtk_notebook_get_nth_page(nb, target))) target = 0;
                gtk_notebook_set_current_page(nb, target);
            }
        }
    }
    for (int i = 0; i < 8; ++i) SUBDBGSETPAGESHOWN(debugger_page(i), visible);
}

void SUBDBGSHUTDOWN() {
    if (G_TDBG.DISASMPANED && GTK_IS_PANED(G_TDBG.DISASMPANED)) {
        int pos = gtk_paned_get_position(GTK_PANED(G_TDBG.DISASMPANED));
        // Small positions are ignored, so a collapsed pane does not replace the last useful size:
        // 40 leaves the old value, 240 is kept.
        if (pos > 99) G_TDBG.DISASMH1POS = pos;
    }
    if (G_TDBG.DISASMSIDEPANED && GTK_IS_PANED(G_TDBG.DISASMSIDEPANED)) {
        int pos = gtk_paned_get_position(GTK_PANED(G_TDBG.DISASMSIDEPANED));
        if (pos > 79) G_TDBG.DISASMH2POS = pos;
    }
    // The pane positions have to be in G_TDBG before the configuration is written. GDB is ended
    // after that, and its children are dealt with last.
    SUBDBGSAVEAPPCONFIG();
    SUBDBGSTOPGDB();
    SUBDBGFINISHCHILDREN();
}

