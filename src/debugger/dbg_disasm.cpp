// The Disassembly page: about 256 bytes of instructions at the program counter or a typed
// address (mixed with source lines when asked), and the machine stack around the stack pointer.
#include <cstring>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect_private.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/dbg_lowlevel_private.h"
#include "debugger/gui_debug.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"

namespace {

// Asks GDB for instructions and for the memory around the stack pointer, then turns the replies
// into rows of two GTK lists. A refresh asked for while the program runs is only marked pending;
// once paused, it sends a 9911 listing request and a 9912 memory request, and the reply handlers
// fill the lists. A typed name is tried in up to three spellings, a failed reply sending the next
// one. Requests and replies share the stage, the program counter that marks the current row and
// the last stack reading, against which changed values are coloured, through G_TDBG.
constexpr const char* kCurrentRow = "#FFF3B0";
constexpr int kStackBytes = 320;
constexpr int kStackBelow = 64;

// A checkbox that does not exist counts as off.
bool check_on(GtkWidget* check) { return check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)); }

bool mixed_mode() { return check_on(G_TDBG.DISASMMIXEDCHECK); }

TDBGREPLYORDER g_listings;

// Whether the list in flight was asked for with source lines (the plain retry lists opcodes).
bool g_sent_mixed = false;

void send_disassembly(int form, bool mixed) {
    // The stage is stored with the request because the reply does not say which spelling failed,
    // and the handler needs it to choose the next.
    G_TDBG.DISASMSTAGE = form;
    g_sent_mixed = mixed;
    SUBDBGNOTEREQUESTSENT(g_listings);
    // The end address repeats the start expression behind a char* cast, so 256 counts bytes: on a
    // typed pointer such as &(X), plain + 256 would step by whole objects.
    std::string a = G_TDBG.DISASMADDREXPR.empty() ? "$pc" : FNDBGBUILDDISASMADDRCANDIDATE(form);
    SUBDBGSENDCOMMAND("9911-data-disassemble -s " + FNDBGQUOTEMISTRING(a) + " -e " +
                      FNDBGQUOTEMISTRING("(char*)(" + a + ") + 256") + " -- " + (mixed ? "1" : "0"));
}

void waiting_row(GtkListStore* store) {
    gtk_list_store_clear(store);
    std::string wait = FNLANGSTR("DBG_WAIT_FOR_PAUSE", "Waiting for pause...");
    // The two lists have different columns, six here and five for the stack, so each needs its own
    // call. The null entries are the colour columns, where null means no colour.
    if (store == G_TDBG.DISASMSTORE)
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, "", 1, wait.c_str(), 2, "", 3, "", 4, "", 5, nullptr,
                                          -1);
    else
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, "", 1, wait.c_str(), 2, "", 3, nullptr, 4, nullptr,
                                          -1);
}

void error_row(const std::string& line) {
    std::string msg = FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(line, "msg"));
    if (msg.empty()) msg = FNLANGSTR("DBG_DISASM_FAIL", "Failed to disassemble memory region");
    gtk_list_store_clear(G_TDBG.DISASMSTORE);
    gtk_list_store_insert_with_values(G_TDBG.DISASMSTORE, nullptr, -1, 0, "!", 1, "", 2, "", 3, msg.c_str(), 4, "", 5,
                                      nullptr, -1);
}

// Adds one instruction row. If it lies at the known program counter, it is marked "=>",
// highlighted and handed back through pc_row and found, which stay untouched otherwise.
void append_insn(const std::string& tuple, const std::string& location, GtkTreeIter* pc_row, bool* found) {
    std::string address = FNDBGEXTRACTMIVAL(tuple, "address");
    std::string inst = FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(tuple, "inst"));
    if (address.empty() && inst.empty()) return;
    std::string func = FNDBGMITEXT(tuple, "func-name");
    std::string offset = FNDBGEXTRACTMIVAL(tuple, "offset");
    // With function MAIN and offset 12 this gives "MAIN+12"; without an offset just the name, and
    // without a function nothing.
    std::string symbol = func.empty() ? "" : offset.empty() ? func : func + "+" + offset;
    bool is_pc = G_TDBG.CURRENTPCVALID && FNDBGPARSEHEXU64(address) == G_TDBG.CURRENTPC;
    std::string last = g_sent_mixed ? location : FNDBGEXTRACTMIVAL(tuple, "opcodes");
    GtkTreeIter it;
    gtk_list_store_insert_with_values(G_TDBG.DISASMSTORE, &it, -1, 0, is_pc ? "=>" : "", 1, address.c_str(), 2,
                                      symbol.c_str(), 3, inst.c_str(), 4, last.c_str(), 5,
                                      is_pc ? kCurrentRow : nullptr, -1);
    if (!is_pc) return;
    *pc_row = it;
    *found = true;
}

// Appends every "{...}" tuple of the list that starts at `at` (just behind its "[").
void append_insn_list(const std::string& text, size_t at, const std::string& location, GtkTreeIter* pc_row,
                      bool* found) {
    // Whole tuples are stepped over, so a "]" seen here closes this list and not one nested inside
    // a tuple.
    while (at < text.size() && text[at] != ']') {
        size_t open = text.find('{', at);
        if (open == std::string::npos) return;
        size_t end = FNDBGMITUPLEEND(text, open);
        std::string tuple = text.substr(open, end - open);
        at = end;
        size_t group = tuple.find("line_asm_insn=[");
        if (group == std::string::npos) {
            append_insn(tuple, location, pc_row, found);
            continue;
        }
        // A source line group: its instructions carry its file and line.
        std::string head = tuple.substr(0, group);
        // Line and file are looked up only in the part before the nested list, so that fields of
        // the instructions cannot be taken for those of the group.
        std::string line = FNDBGEXTRACTMIVAL(head, "line");
        std::string file = FNEXTRACTFILENAME(FNNORMALIZESLASHES(FNDBGMITEXT(head, "file")));
        std::string where = !line.empty() && !file.empty() ? file + ":" + line : "";
        // The nested list has the same form, so the function calls itself on the group's text,
        // starting just behind the inner "[". An empty inner list adds no rows.
        append_insn_list(tuple, group + strlen("line_asm_insn=["), where, pc_row, found);
    }
}

// Brings a row into view with its top at the fraction align of the visible height. The path
// belongs to this function and must be freed after its last use.
void scroll_to_row(GtkWidget* view, GtkListStore* store, GtkTreeIter* it, float align, bool select) {
    if (!view) return;
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store), it);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), path, nullptr, TRUE, align, 0.0f);
    if (select) gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), path);
    gtk_tree_path_free(path);
}

std::string stack_address_text(uint64_t value, int size) {
    std::string hex = FNDBGFORMATU64HEX16(value);
    // Four-byte slots keep only the last eight digits, with 0x put in front again.
    return size == 8 ? hex : "0x" + hex.substr(hex.size() - 8);
}

std::string stack_label(int k) {
    if (k < 0) return "[sp-" + std::to_string(-k) + "]";
    if (k == 0) return "=> [sp+0]";
    return "[sp+" + std::to_string(k) + "]";
}

// The previous reading's value at an address; false when it did not show that address.
bool previous_stack_value(uint64_t address, int count, uint64_t& value) {
    for (int i = 0; i < count && i < DBG_STACKSLOT_CAPACITY; ++i)
        if (G_TDBG.STACKSLOTS[(size_t)i] == address) {
            value = G_TDBG.PREVSTACKSLOTS[(size_t)i];
            return true;
        }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Program counter and disassembly

// A stop that reports address 0 leaves the program counter unknown, not the previous one.
void SUBDBGSETCURRENTPCFROMSTOPPEDLINE(const std::string& record) {
    std::string addr = FNDBGEXTRACTMIVAL(record, "addr");
    // A record without an address field changes nothing, in contrast to a reported zero.
    if (addr.empty()) return;
    G_TDBG.CURRENTPC = FNDBGPARSEHEXU64(addr);
    G_TDBG.CURRENTPCVALID = G_TDBG.CURRENTPC != 0;
}

// Gives the spelling for one stage. For a typed "main", form 0 gives "&(MAIN)", form 1 "&(MAIN$)"
// and any later form "main" as typed. Direct addresses and registers have one form whatever the
// stage.
std::string FNDBGBUILDDISASMADDRCANDIDATE(int form) {
    std::string t = FNTRIMWHITE(G_TDBG.DISASMADDREXPR);
    if (t.empty()) return "$pc";
    if (FNDBGISDIRECTADDRORREG(t)) return FNDBGDIRECTADDRFORM(t);
    if (form == 0) return "&(" + FNASCIIUPPER(t) + ")";
    if (form == 1) return "&(" + FNASCIIUPPER(t) + "$)";
    return t;
}

void SUBDBGSENDDISASMQUERYSTAGE(int form) { send_disassembly(form, mixed_mode()); }

void SUBDBGREQUESTDISASSEMBLYREFRESH() {
    // The typed address is taken over before the pause test, so a refresh that has to wait still
    // remembers what was entered.
    if (G_TDBG.DISASMADDRENTRY) G_TDBG.DISASMADDREXPR = FNDBGENTRYTEXT(G_TDBG.DISASMADDRENTRY);
    if (!FNDBGPROGRAMPAUSED()) {
        G_TDBG.DISASMREFRESHPENDING = true;
        return;
    }
    G_TDBG.DISASMREFRESHPENDING = false;
    // A refresh starts again at the first spelling, even if an earlier one ended at a later stage.
    SUBDBGSENDDISASMQUERYSTAGE(0);
    SUBDBGREQUESTHWSTACKREFRESH();
}

void SUBDBGONDISASSEMBLYLISTED(const std::string& line) {
    if (!FNDBGREPLYISCURRENT(g_listings) || !G_TDBG.DISASMSTORE) return;
    if (line.rfind("9911^done", 0) != 0) {
        // Only a typed name has further spellings. "main" goes from stage 0 to 1 to 2, and a
        // failure at stage 2 reaches the error row; an empty field or a direct address gets there
        // at once. If the program has resumed meanwhile, the retry is dropped and the list stays
        // as it is.
        if (!G_TDBG.DISASMADDREXPR.empty() && !FNDBGISDIRECTADDRORREG(G_TDBG.DISASMADDREXPR) &&
            (G_TDBG.DISASMSTAGE == 0 || G_TDBG.DISASMSTAGE == 1)) {
            if (FNDBGPROGRAMPAUSED()) SUBDBGSENDDISASMQUERYSTAGE(G_TDBG.DISASMSTAGE + 1);
            return;
        }
        error_row(line);
        return;
    }
    size_t at = line.find("asm_insns=[");
    if (at == std::string::npos) return;
    at += strlen("asm_insns=[");
    // Code without line information gives an empty mixed list: it is listed plainly then.
    if (at < line.size() && line[at] == ']' && mixed_mode()) {
        send_disassembly(G_TDBG.DISASMSTAGE, false);
        return;
    }
    gtk_list_store_clear(G_TDBG.DISASMSTORE);
    GtkTreeIter pc_row;
    bool found = false;
    append_insn_list(line, at, "", &pc_row, &found);
    // pc_row holds nothing usable until an instruction at the program counter was added, hence the
    // test of found.
    if (found) scroll_to_row(G_TDBG.DISASMTREE, G_TDBG.DISASMSTORE, &pc_row, 0.4f, true);
}

// Both forms cancel a pending refresh and show the waiting row in both lists. Only the full form
// also forgets the typed address, the program counter, the noted requests and the last stack
// reading.
void SUBDBGCLEARDISASSEMBLYVIEW(bool full) {
    G_TDBG.DISASMREFRESHPENDING = false;
    SUBDBGCLEARHWSTACKVIEW(full);
    if (full) {
        g_listings.SENT.clear();
        G_TDBG.DISASMADDREXPR.clear();
        if (G_TDBG.DISASMADDRENTRY) gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), "");
        G_TDBG.CURRENTPC = 0;
        G_TDBG.CURRENTPCVALID = false;
    }
    if (G_TDBG.DISASMSTORE) waiting_row(G_TDBG.DISASMSTORE);
}

// ---------------------------------------------------------------------------------------------
// Machine stack

void SUBDBGREQUESTHWSTACKREFRESH() {
    if (G_TDBG.HWSTACKCHECK && !check_on(G_TDBG.HWSTACKCHECK)) return;
    if (!FNDBGPROGRAMPAUSED()) return;
    // The numbers repeat kStackBelow and kStackBytes and must change with them: the block runs
    // from sp-64 to sp+255, and the reply handler relies on sp lying 64 bytes into it.
    SUBDBGSENDCOMMAND("9912-data-read-memory-bytes \"(char*)($sp) - 64\" 320");
}

void SUBDBGONHWSTACKREAD(const std::string& line) {
    if (!G_TDBG.HWSTACKSTORE) return;
    if (line.rfind("9912^done", 0) != 0) {
        // The last good reading is kept, so the next successful one can still show what changed
        // since.
        SUBDBGCLEARHWSTACKVIEW(false);
        return;
    }
    size_t at = line.find("memory=[");
    if (at == std::string::npos) return;
    uint8_t bytes[kStackBytes] = {};
    // One flag per byte, because parts of the block may be unreadable while the rest is shown.
    uint8_t valid[kStackBytes] = {};
    uint64_t base = 0;
    if (!FNDBGREADMEMORYGROUPS(line, at + strlen("memory=["), bytes, valid, kStackBytes, base)) return;
    const uint64_t four_gib = 1ull << 32;
    // Slots are eight bytes wide once the stack or the program counter lies at or above 4 GiB,
    // otherwise four. That gives 320 / 8 = 40 or 320 / 4 = 80 rows, so DBG_STACKSLOT_CAPACITY must
    // be at least 80.
    const int size = base >= four_gib || (G_TDBG.CURRENTPCVALID && G_TDBG.CURRENTPC >= four_gib) ? 8 : 4;
    const int rows = kStackBytes / size;
    const int previous = G_TDBG.STACKSLOTCOUNT;
    uint64_t addresses[DBG_STACKSLOT_CAPACITY] = {}, values[DBG_STACKSLOT_CAPACITY] = {};
    gtk_list_store_clear(G_TDBG.HWSTACKSTORE);
    GtkTreeIter sp_row;
    for (int r = 0; r < rows; ++r) {
        // k is the distance from the stack pointer, first the index into bytes. With eight-byte
        // slots, row 0 has k = -64 and first = 0, row 8 has k = 0 and first = 64. As 64 divides by
        // both slot sizes, one row always has k = 0 and sp_row gets set.
        const int k = -kStackBelow + r * size, first = kStackBelow + k;
        uint64_t value = 0;
        bool readable = true;
        for (int i = 0; i < size && readable; ++i) {
            readable = valid[first + i];
            // The lowest address holds the lowest byte: 78 56 34 12 becomes 0x12345678. The cast
            // comes before the shift because shifts reach 56 bits.
            if (readable) value |= (uint64_t)bytes[first + i] << (8 * i);
        }
        const uint64_t address = base + (uint64_t)first;
        uint64_t old = 0;
        const char* colour = k < 0 ? "#666666" : nullptr;
        // The change colour wins over the grey of slots below the stack pointer. An address the
        // last reading did not cover is not coloured as changed.
        if (readable && previous_stack_value(address, previous, old) && old != value) colour = "#D9381E";
        std::string value_text = readable ? stack_address_text(value, size) : "??";
        GtkTreeIter it;
        gtk_list_store_insert_with_values(G_TDBG.HWSTACKSTORE, &it, -1, 0, stack_label(k).c_str(), 1,
                                          stack_address_text(address, size).c_str(), 2, value_text.c_str(), 3, colour,
                                          4, k == 0 ? kCurrentRow : nullptr, -1);
        if (k == 0) sp_row = it;
        addresses[r] = address;
        values[r] = value;
    }
    scroll_to_row(G_TDBG.HWSTACKTREE, G_TDBG.HWSTACKSTORE, &sp_row, 0.25f, false);
    // The new reading is stored only after all rows are built, since the loop above still searches
    // the old one, and a slot may have moved to any row.
    for (int r = 0; r < rows; ++r) {
        G_TDBG.STACKSLOTS[(size_t)r] = addresses[r];
        G_TDBG.PREVSTACKSLOTS[(size_t)r] = values[r];
    }
    G_TDBG.STACKSLOTCOUNT = rows;
}

void SUBDBGCLEARHWSTACKVIEW(bool forget) {
    // A count of zero is enough to forget the reading, because the lookup does not go past the
    // count.
    if (forget) G_TDBG.STACKSLOTCOUNT = 0;
    if (G_TDBG.HWSTACKSTORE) waiting_row(G_TDBG.HWSTACKSTORE);
}
