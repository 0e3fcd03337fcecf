// FreeBASIC text decoding: STRING descriptors, fixed narrow texts and wide texts are asked for
// once more and shown as text; one request in flight per ring, replies matched by order.
#include <cstring>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_inspect_private.h"
#include "debugger/gui_debug.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"
#ifdef _WIN32
#include "platform/windows/win_glue.h"
#include "platform/windows/win_portable.h"
#endif

namespace {

// Fetches the text behind string variables with extra GDB requests and writes it into the rows of
// the locals and watch trees. Each tree has a ring of entries: queueing into an empty ring sends
// at once, and each reply is matched to the head, fills its row, moves the head on and sends the
// next entry. Emptying a ring while a request is out leaves a reply owed, which is skipped later
// so that the order still fits. The rest turns GDB's values into short previews and wraps long
// text for editor call tips.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool contains(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

// Answers still owed by a ring for requests sent before it was emptied: those replies are skipped.
int G_LOCALSOWED = 0;
int G_WATCHOWED = 0;

int next_index(int i) { return (i + 1) % DBG_STRQUEUE_CAPACITY; }

// Puts an entry into a ring; true when the ring was empty and the entry must be sent now.
bool ring_push(std::array<std::string, DBG_STRQUEUE_CAPACITY>& ring, int32_t& head, int32_t& tail,
               const std::string& entry) {
    // One place stays unused, so that head == tail can only mean empty. When the ring is full the
    // entry is dropped, and false keeps the caller from sending it.
    if (next_index(tail) == head) return false;
    // This must be read before the tail moves. An entry behind others is sent later, when the
    // reply handler reaches it.
    bool was_empty = tail == head;
    ring[tail] = entry;
    tail = next_index(tail);
    return was_empty;
}

// The cast makes GDB print a pointer followed by the quoted text it points to, the form that
// FNDBGFORMATWIDEORCHARPREVIEW takes apart.
std::string evaluate_cast(const char* token, bool wide, const std::string& expr) {
    return std::string(token) + "-data-evaluate-expression " +
           FNDBGQUOTEMISTRING(std::string(wide ? "(wchar_t*)" : "(char*)") + expr);
}

// With --all-values the reply carries the members' values too, so the text arrives without a
// further request per member.
std::string list_children(const char* token, const std::string& var_object) {
    return std::string(token) + "-var-list-children --all-values " + FNDBGQUOTEMISTRING(var_object);
}

// Value of the descriptor's data member in a children list; empty when it has none.
std::string data_member_value(const std::string& line) {
    size_t at = line.find("exp=\"DATA\"");
    if (at == std::string::npos) at = line.find("exp=\"data\"");
    if (at == std::string::npos) return "";
    // The search starts at the member's own exp field, so that the value of a child listed before
    // it is not taken.
    return FNDBGMITEXT(line.substr(at), "value");
}

// Puts the decoded text of a reply into the row; kind 0 may ask for the ".public" step instead.
// Returns true when the entry stays at the head for a second reply.
bool fill_row(GtkTreeStore* store, const std::string& line, const char* done, int kind,
              const std::string& var_object, const char* token) {
    // With decoding switched off or after an error reply, false lets the caller drop the entry and
    // go on, so that one failure does not block the ring.
    if (!G_TDBG.DECODEFBSTRINGS || !starts_with(line, done)) return false;
    // GDB can list a C++ access level as a child of its own, with the members one level below. The
    // second request uses the same token, so its reply comes back to the same entry, still at the
    // head.
    if (kind == 0 && contains(line, "exp=\"public\"")) {
        SUBDBGSENDCOMMAND(list_children(token, var_object + ".public"));
        return true;
    }
    GtkTreeIter it;
    // The row may have gone since the request was sent; its entry is then simply finished.
    if (!store || !FNDBGFINDTREEITERBYMINAME(GTK_TREE_MODEL(store), &it, nullptr, var_object)) return false;
    std::string text;
    if (kind == 0) {
        text = data_member_value(line);
    } else {
        bool pointer = contains(FNDBGMODELTEXT(GTK_TREE_MODEL(store), &it, VARCOL_TYPE), "*");
#ifdef _WIN32
        // Wide text was read as UTF-16 memory there.
        text = kind == 2 ? FNDBGDECODEWSTRMEMORY(line, pointer)
                         : FNDBGFORMATWIDEORCHARPREVIEW(FNDBGMITEXT(line, "value"), false, pointer);
#else
        text = FNDBGFORMATWIDEORCHARPREVIEW(FNDBGMITEXT(line, "value"), kind == 2, pointer);
#endif
    }
    // An empty result leaves the value the row already shows.
    if (!text.empty()) gtk_tree_store_set(store, &it, VARCOL_VALUE, text.c_str(), -1);
    return false;
}

// Kind and name of a locals entry.
int locals_kind(const std::string& entry, std::string& name) {
    int kind = starts_with(entry, "Z:") ? 1 : starts_with(entry, "W:") ? 2 : 0;
    name = kind ? entry.substr(2) : entry;
    return kind;
}

// Kind, variable object and expression of a watch entry; false when a text entry lacks its expression.
bool watch_parts(const std::string& entry, int& kind, std::string& var_object, std::string& expr) {
    size_t bar = entry.find('|');
    std::string letter = entry.substr(0, bar), rest = bar == std::string::npos ? "" : entry.substr(bar + 1);
    kind = letter == "Z" ? 1 : letter == "W" ? 2 : 0;
    var_object = rest;
    expr.clear();
    if (kind == 0) return true;
    size_t second = rest.find('|');
    if (second == std::string::npos) return false;
    var_object = rest.substr(0, second);
    expr = rest.substr(second + 1);
    return true;
}

#ifdef _WIN32
// A wide text's memory read: the row's type says whether the variable holds the address already.
std::string wide_request(const char* token, const std::string& expr, GtkTreeStore* store, const std::string& var_object) {
    GtkTreeIter it;
    // If the row is not found, the variable is treated as holding the text itself, not a pointer
    // to it.
    bool pointer = store && FNDBGFINDTREEITERBYMINAME(GTK_TREE_MODEL(store), &it, nullptr, var_object) &&
                   contains(FNDBGMODELTEXT(GTK_TREE_MODEL(store), &it, VARCOL_TYPE), "*");
    return FNWINDBGWSTRREQUEST(token, expr, pointer);
}
#endif

// Drops the reply of a request sent before the ring was emptied.
bool skip_owed(int& owed) {
    if (owed <= 0) return false;
    --owed;
    return true;
}

}  // namespace

void SUBDBGSENDFBSTRORZSTRCMD(const std::string& entry) {
    std::string name;
    int kind = locals_kind(entry, name);
#ifdef _WIN32
    if (kind == 2) return SUBDBGSENDCOMMAND(wide_request("9903", name, G_TDBG.INSPECTSTORE, "v_root_" + name));
#endif
    // Text kinds are read through the variable's name, a descriptor through its variable object,
    // which carries the prefix v_root_.
    SUBDBGSENDCOMMAND(kind ? evaluate_cast("9903", kind == 2, name) : list_children("9903", "v_root_" + name));
}

void SUBDBGSENDWATCHFBSTRCMD(const std::string& entry) {
    int kind;
    std::string obj, expr;
    if (!watch_parts(entry, kind, obj, expr)) return;
#ifdef _WIN32
    if (kind == 2) return SUBDBGSENDCOMMAND(wide_request("9904", expr, G_TDBG.WATCHSTORE, obj));
#endif
    SUBDBGSENDCOMMAND(kind ? evaluate_cast("9904", kind == 2, expr) : list_children("9904", obj));
}

void SUBDBGQUEUEFBSTRINGRESOLVE(const std::string& name, int32_t kind) {
    if (!G_TDBG.DECODEFBSTRINGS) return;
    // The prefix keeps the kind with the name until the entry's turn comes; locals_kind takes it
    // off again.
    std::string entry = kind == 1 ? "Z:" + name : kind == 2 ? "W:" + name : name;
    if (ring_push(G_TDBG.STRQUEUE, G_TDBG.STRQUEUEHEAD, G_TDBG.STRQUEUETAIL, entry)) SUBDBGSENDFBSTRORZSTRCMD(entry);
}

void SUBDBGQUEUEWATCHFBSTRINGRESOLVE(const std::string& var_object, int32_t kind, const std::string& expr) {
    if (!G_TDBG.DECODEFBSTRINGS) return;
    std::string entry = kind == 1 ? "Z|" + var_object + "|" + expr : kind == 2 ? "W|" + var_object + "|" + expr
                                                                          : "F|" + var_object;
    // Watches need the object as well as the expression: the object finds the row when the reply
    // arrives, the expression is what GDB evaluates.
    if (ring_push(G_TDBG.WATCHSTRQUEUE, G_TDBG.WATCHSTRQUEUEHEAD, G_TDBG.WATCHSTRQUEUETAIL, entry))
        SUBDBGSENDWATCHFBSTRCMD(entry);
}

void SUBDBGEMPTYLOCALSSTRINGRING(bool request_in_flight) {
    // A ring has at most one request out, so emptying it adds at most one owed reply. Suppose A is
    // sent, the ring is emptied and B is queued and sent: A's reply only brings the count back to
    // 0, and B's reply then meets B at the head. Emptying an already empty ring adds nothing.
    if (G_TDBG.STRQUEUEHEAD != G_TDBG.STRQUEUETAIL && request_in_flight) ++G_LOCALSOWED;
    G_TDBG.STRQUEUEHEAD = G_TDBG.STRQUEUETAIL = 0;
    // With nothing in flight no old reply can still come, and a count left over would swallow the
    // answer to the next request.
    if (!request_in_flight) G_LOCALSOWED = 0;
}

void SUBDBGEMPTYWATCHSTRINGRING(bool request_in_flight) {
    if (G_TDBG.WATCHSTRQUEUEHEAD != G_TDBG.WATCHSTRQUEUETAIL && request_in_flight) ++G_WATCHOWED;
    G_TDBG.WATCHSTRQUEUEHEAD = G_TDBG.WATCHSTRQUEUETAIL = 0;
    if (!request_in_flight) G_WATCHOWED = 0;
}

void SUBDBGONFBSTRINGEVALUATED(const std::string& line) {
    // Owed replies are taken off first, before the ring is looked at, since they belong to entries
    // that are no longer in it.
    if (skip_owed(G_LOCALSOWED) || G_TDBG.STRQUEUEHEAD == G_TDBG.STRQUEUETAIL) return;
    std::string name;
    int kind = locals_kind(G_TDBG.STRQUEUE[G_TDBG.STRQUEUEHEAD], name);
    // On true the head stays where it is, because the reply to the ".public" request is still to
    // come for it.
    if (fill_row(G_TDBG.INSPECTSTORE, line, "9903^done", kind, "v_root_" + name, "9903")) return;
    G_TDBG.STRQUEUEHEAD = next_index(G_TDBG.STRQUEUEHEAD);
    if (G_TDBG.STRQUEUEHEAD != G_TDBG.STRQUEUETAIL) SUBDBGSENDFBSTRORZSTRCMD(G_TDBG.STRQUEUE[G_TDBG.STRQUEUEHEAD]);
}

void SUBDBGONWATCHFBSTRINGEVALUATED(const std::string& line) {
    if (skip_owed(G_WATCHOWED) || G_TDBG.WATCHSTRQUEUEHEAD == G_TDBG.WATCHSTRQUEUETAIL) return;
    int kind;
    std::string obj, expr;
    watch_parts(G_TDBG.WATCHSTRQUEUE[G_TDBG.WATCHSTRQUEUEHEAD], kind, obj, expr);
    // As for locals, an entry that waits for its second reply keeps the head, and nothing else is
    // sent meanwhile.
    if (fill_row(G_TDBG.WATCHSTORE, line, "9904^done", kind, obj, "9904")) return;
    G_TDBG.WATCHSTRQUEUEHEAD = next_index(G_TDBG.WATCHSTRQUEUEHEAD);
    if (G_TDBG.WATCHSTRQUEUEHEAD != G_TDBG.WATCHSTRQUEUETAIL)
        SUBDBGSENDWATCHFBSTRCMD(G_TDBG.WATCHSTRQUEUE[G_TDBG.WATCHSTRQUEUEHEAD]);
}

#ifndef _WIN32  // Windows: win_text.cpp (two-byte wide characters)
bool FNDBGISWSTRINGGDBTYPE(const std::string& type) {
    std::string t = FNASCIIUPPER(FNTRIMBLANKS(type));
    if (t.empty()) return false;
    // Wide characters are four bytes here, so GDB may show them as unsigned integers. Those count
    // only as an array or pointer: "unsigned int [32]" matches, a plain "unsigned int" does not.
    for (const char* w : {"WSTRING", "WCHAR", "CHAR16", "CHAR32", "UINT32 [", "UINT32*", "UINT32 *", "UNSIGNED INT [",
                          "UNSIGNED INT*", "UNSIGNED INT *"})
        if (contains(t, w)) return true;
    return false;
}
#endif

// Whether GDB's quoted text holds only printable characters (tab, CR and LF allowed).
static bool printable_quoted(const std::string& q) {
    if (q.empty() || contains(q, "<error:") || contains(q, "Cannot access memory")) return false;
    for (size_t i = 0; i < q.size(); ++i) {
        unsigned char c = q[i];
        if (c < 32 && c != 9 && c != 10 && c != 13) return false;
        if (c != '\\' || i + 1 >= q.size()) continue;
        char n = q[i + 1];
        // A hex escape is refused outright, whatever its value.
        if (n == 'x' || n == 'X') return false;
        // Reads up to three octal digits after the backslash: \033 is 27 and refuses the text,
        // \011 is 9, a tab, and passes. Values from 32 up pass too, so bytes of accented letters
        // such as \303 do not spoil a text.
        size_t d = i + 1;
        int v = 0;
        while (d < q.size() && d < i + 4 && q[d] >= '0' && q[d] <= '7') v = v * 8 + (q[d++] - '0');
        if (d > i + 1 && v < 32 && v != 9 && v != 10 && v != 13) return false;
        // Goes to the last character of the escape, and the loop steps past it. Otherwise the
        // second backslash of an escaped backslash would be read as the start of a new escape.
        i = d > i + 1 ? d - 1 : i + 1;
    }
    return true;
}

// Splits GDB's value into address a and quoted text q. For 0x5000 "abc" a pointer shows both
// parts, while a fixed text shows only "abc", since its address comes merely from the cast in the
// request. An empty result means there is nothing worth showing.
std::string FNDBGFORMATWIDEORCHARPREVIEW(const std::string& value, bool wide, bool pointer) {
    std::string v = FNTRIMWHITE(value);
    if (v.empty()) return "";
    if (v == "0x0" || FNASCIILOWER(v) == "0x0 <null>") return "0x0 (NULL)";
    std::string a, q;
    size_t wl = v.find(" L\""), sq = v.find(" \"");
    if (wide && wl != std::string::npos) {
        a = FNTRIMBLANKS(v.substr(0, wl));
        // Skips the space and the L, so q begins at the quote like a narrow text.
        q = v.substr(wl + 2);
    } else if (wide && starts_with(v, "L\"")) {
        q = v.substr(1);
    } else if (sq != std::string::npos) {
        a = FNTRIMBLANKS(v.substr(0, sq));
        q = v.substr(sq + 1);
    } else if (!wide) {
        q = v;
    }
    // Unreadable or binary content leaves a pointer with its address alone. A wide value without
    // quotes also ends here, because q is still empty.
    if (!printable_quoted(q)) return pointer ? a : "";
    if (pointer && q == "\"\"") return a;
    if (!pointer) return q;
    return a.empty() ? q : a + " " + q;
}

// Wraps text into lines of at most 110 characters, at most 22 lines, then a truncation line.
std::string FNDBGWRAPCALLTIPTEXT(const std::string& text) {
    const size_t width = 110, max_lines = 22;
    std::string out, line;
    size_t chars = 0, lines = 1;
    // Closes the current line and starts the next one with rest. When the last permitted line is
    // full, it writes that line and the truncation notice and returns false, which ends the
    // wrapping.
    auto end_line = [&](std::string rest) -> bool {
        if (lines == max_lines) {
            out += line + "\n" + FNLANGSTR("DBG_CALLTIP_TRUNCATED", "... (truncated)");
            return false;
        }
        out += line + "\n";
        ++lines;
        line = rest;
        // The width counts characters, not bytes, so text carried over must be counted again as
        // UTF-8.
        chars = g_utf8_strlen(rest.c_str(), -1);
        return true;
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        // The lead byte gives the length of the character, so that a line break never splits one.
        // A stray byte counts as one character.
        size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        std::string ch = text.substr(i, n);
        i += n;
        if (c == '\r') continue;
        if (c == '\n') {
            if (!end_line("")) return out;
            continue;
        }
        // The test runs only when a further character arrives, so a line of exactly 110 is not
        // broken at the end of the text. With the last separator as 100th character, the line
        // keeps 100 and the other 10 move to the next line; without a separator it is cut at 110.
        if (chars == width) {
            size_t brk = line.find_last_of(" \t,;/\\");
            std::string rest = brk == std::string::npos ? "" : line.substr(brk + 1);
            if (brk != std::string::npos) line.resize(brk + 1);
            if (!end_line(rest)) return out;
        }
        line += ch;
        ++chars;
    }
    // The last line is added without a line feed, so the tip does not end in an empty line.
    return out + line;
}

void SUBDBGSHOWSCICALLTIP(GtkWidget* editor, int64_t position, const std::string& text) {
    // A widget that is not a Scintilla editor, or an empty text, shows no tip.
    if (!editor || !IS_SCINTILLA(editor) || text.empty()) return;
    std::string shown = FNDBGWRAPCALLTIPTEXT(text);
    scintilla_send_message(SCINTILLA(editor), SCI_CALLTIPSHOW, (uptr_t)position, (sptr_t)shown.c_str());
}
