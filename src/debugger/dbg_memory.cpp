// The Memory page: which memory is read. Typed addresses, registers and variables become GDB
// address forms tried one after the other until GDB reads one; paging, hand-overs from the other
// views and the dump's context menu.
#include <cstdio>
#include <cstring>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/dbg_lowlevel_private.h"
#include "debugger/gui_debug.h"
#include "project/project_core.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

namespace {

// Finds the memory that a typed or handed-over expression means, asks GDB for one block of it and
// stores the answer in G_TDBG for the dump to draw. A refresh starts at stage 0, and each error
// reply sends the next spelling of the address until one is read or the stages run out. Code that
// changes the expression, offset or block size resets the view history first and then asks for the
// refresh, since the reset also clears the pending mark that the refresh may set. g_reads pairs
// replies with requests, so the answer to an overtaken request is dropped.
TDBGREPLYORDER g_reads;

// One choice of the size drop-down: BYTES is how much a read asks for, STEP how far one navigation
// click moves the start. The two are separate so that a 256-byte page can also be moved by 1 or 16
// bytes.
struct TMEMSIZEENTRY {
    int32_t BYTES;
    int32_t STEP;
};

// MEMSIZEINDEX indexes this table, so its order has to match the indexes that the drop-down items
// pass to CBDBGONMEMSIZEPOPUPTOGGLED. MEMBYTES and MEMBYTEVALID must hold at least the largest
// BYTES here.
constexpr TMEMSIZEENTRY kSizes[] = {{256, 1}, {256, 16}, {256, 256}, {512, 512}, {1024, 1024}, {4096, 4096}};
constexpr int kSizeCount = (int)(sizeof kSizes / sizeof kSizes[0]);

TMEMSIZEENTRY size_entry() {
    int i = G_TDBG.MEMSIZEINDEX;
    // An index outside the table falls back to a 256-byte block moved by whole blocks.
    return i >= 0 && i < kSizeCount ? kSizes[i] : TMEMSIZEENTRY{256, 256};
}

bool has_prefix_nocase(const std::string& s, const char* prefix) {
    size_t n = strlen(prefix);
    return s.size() >= n && g_ascii_strncasecmp(s.c_str(), prefix, n) == 0;
}

// This form and the global one differ just in the second argument, which lets neighbouring stages
// try the same name first one way and then the other.
std::string local_form(const std::string& text) { return FNDBGFORMATGDBHOVEREXPR(FNASCIIUPPER(text), false, false); }
std::string global_form(const std::string& text) { return FNDBGFORMATGDBHOVEREXPR(FNASCIIUPPER(text), true, false); }

// The raw forms of stages 2 and 3: a form ending in ".DATA" reads the field as GDB spells it.
std::string raw_data_form(const std::string& form, const char* wrapped_tail) {
    const std::string tail = ".DATA";
    // The ending is compared without regard to case and replaced: "A.DATA" gives "A.data", and
    // wrapped_tail is then not used. Another form, such as "A", is wrapped to "(A)" plus
    // wrapped_tail.
    if (form.size() >= tail.size() &&
        g_ascii_strcasecmp(form.c_str() + form.size() - tail.size(), tail.c_str()) == 0)
        return form.substr(0, form.size() - tail.size()) + ".data";
    return "(" + form + ")" + wrapped_tail;
}

// A direct address or register, also behind "&": every stage reads the same address, so it is tried once.
bool reads_one_address(const std::string& expression) {
    std::string e = FNTRIMWHITE(expression);
    if (FNDBGISDIRECTADDRORREG(e)) return true;
    // The text after "&" is trimmed by the called test, so "& $sp" counts as a direct register
    // too.
    return !e.empty() && e[0] == '&' && FNDBGISDIRECTADDRORREG(e.substr(1));
}

void show_dump_text(const std::string& text) {
    if (!G_TDBG.MEMTEXTVIEW) return;
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TDBG.MEMTEXTVIEW));
    // Replacing the text moves the cursor mark; the flag makes CBDBGONMEMBUFFERMARKSET ignore that
    // until the new text is in place.
    G_TDBG.MEMRENDERING = true;
    gtk_text_buffer_set_text(buf, text.c_str(), (gint)text.size());
    G_TDBG.MEMRENDERING = false;
}

void memory_read_failed(const std::string& line) {
    std::string msg = FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(line, "msg"));
    // With MEMSHOWN false and MEMSIZE 0, the highlight, the address lookup and the key handler all
    // refuse to work, so the error text is not taken for a dump.
    G_TDBG.MEMSHOWN = false;
    G_TDBG.MEMSIZE = 0;
    show_dump_text(msg.empty() ? FNLANGFMT1("DBG_MEM_ACCESS_ERR", "Cannot access memory at %1", G_TDBG.MEMADDREXPR)
                               : FNLANGFMT1("DBG_MEM_ERROR_PREFIX", "; Error: %1", msg));
}

void add_menu_item(GtkWidget* menu, const std::string& label, GCallback cb) {
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    g_signal_connect(item, "activate", cb, nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}


std::string dump_selection() {
    if (!G_TDBG.MEMTEXTVIEW) return "";
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TDBG.MEMTEXTVIEW));
    GtkTextIter a, b;
    if (!gtk_text_buffer_get_selection_bounds(buf, &a, &b)) return "";
    // GTK hands over a newly allocated string here, which is why it is copied and then freed.
    gchar* t = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

void add_memory_watchpoint(bool four_bytes) {
    if (G_TDBG.MEMCTXADDR == 0) return;
    SUBDBGADDWATCHPOINT(FNDBGMEMWATCHEXPR(G_TDBG.MEMCTXADDR, four_bytes), 0, true);
    SUBDBGSHOWBOTTOMPAGE(G_TDBG.BPPAGE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared with the dump, disassembly and threads modules.

bool FNDBGREADMEMORYGROUPS(const std::string& line, size_t at, uint8_t* bytes, uint8_t* valid, size_t capacity,
                           uint64_t& base) {
    // A flag of its own marks whether the base is known, because 0 is a possible start address and
    // could not serve as "not set".
    bool based = false;
    for (size_t open = line.find('{', at); open != std::string::npos; open = line.find('{', at)) {
        size_t close = line.find('}', open);
        if (close == std::string::npos) break;
        std::string group = line.substr(open, close - open + 1);
        at = close + 1;
        std::string begin = FNDBGEXTRACTMIVAL(group, "begin");
        if (begin.empty()) continue;
        uint64_t a = FNDBGPARSEHEXU64(begin);
        if (!based) base = a, based = true;
        // A group below the base has no index; the unsigned subtraction that follows would wrap to
        // a huge number.
        if (a < base) continue;
        std::string contents = FNDBGEXTRACTMIVAL(group, "contents");
        uint64_t index = a - base;
        // Two hex digits make one byte, and a single digit left at the end is ignored. With base
        // 0x1000, a group beginning at 0x1010 with contents "4142" sets index 16 to 0x41 and index
        // 17 to 0x42; indexes that no group covers keep the validity the caller gave them.
        for (size_t i = 0; i + 1 < contents.size() && index < capacity; i += 2, ++index) {
            int hi = FNDBGHEXNIBBLEVAL(contents[i]), lo = FNDBGHEXNIBBLEVAL(contents[i + 1]);
            // The loop header still advances both counters, so an unreadable pair leaves its own
            // byte unset and the following ones stay at their right index.
            if (hi < 0 || lo < 0) continue;
            bytes[index] = (uint8_t)(hi * 16 + lo);
            valid[index] = 1;
        }
    }
    return based;
}

GtkWidget* FNDBGCURRENTBOTTOMPAGE() {
    if (!G_TIDE.BOTTOMNOTEBOOK) return nullptr;
    GtkNotebook* nb = GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK);
    int n = gtk_notebook_get_current_page(nb);
    // GTK gives -1 as the current page of a notebook without pages.
    return n >= 0 ? gtk_notebook_get_nth_page(nb, n) : nullptr;
}

void SUBDBGSHOWBOTTOMPAGE(GtkWidget* page) {
    if (!G_TIDE.BOTTOMNOTEBOOK || !page) return;
    int n = gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), page);
    if (n >= 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), n);
}

bool FNDBGTAKEDROPDOWNCHOICE(GtkCheckMenuItem* item, gpointer index, int count, int32_t* field, GtkWidget* label) {
    int i = GPOINTER_TO_INT(index);
    // In a radio group the item that is switched off emits its signal as well; only the active one
    // may store its index, or the old choice would be handled along with the new one.
    if (!item || !gtk_check_menu_item_get_active(item) || i < 0 || i >= count) return false;
    *field = i;
    if (label) gtk_label_set_text(GTK_LABEL(label), gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
    return true;
}

void SUBDBGNOTEREQUESTSENT(TDBGREPLYORDER& order) {
    // The new serial goes both to the end of the queue and into LAST; comparing the two later
    // tells whether a reply is the newest.
    if (G_TDBG.GDBSTDINFD != -1) order.SENT.push_back(++order.LAST);
}

bool FNDBGREPLYISCURRENT(TDBGREPLYORDER& order) {
    // After a full reset the queue is empty, and a reply is then accepted as current.
    if (order.SENT.empty()) return true;
    uint64_t serial = order.SENT.front();
    // One serial leaves the queue for each reply, whether or not the reply is used; a reply that
    // skipped this would shift all later matches. With serials 1, 2 and 3 waiting, the first two
    // replies give false and the third gives true.
    order.SENT.pop_front();
    return serial == order.LAST;
}

std::string FNDBGENTRYTEXT(GtkWidget* entry) {
    if (!entry) return "";
    const char* t = gtk_entry_get_text(GTK_ENTRY(entry));
    return FNTRIMWHITE(t ? t : "");
}

void SUBDBGREFRESHLOWLEVELPAGES() {
    GtkWidget* current = FNDBGCURRENTBOTTOMPAGE();
    // The test for a current page keeps a null page from matching a MEMPAGE that is null as well.
    if (current && current == G_TDBG.MEMPAGE)
        SUBDBGREQUESTMEMORYREFRESH();
    else
        G_TDBG.MEMREFRESHPENDING = true;
    if (current && current == G_TDBG.DISASMPAGE)
        SUBDBGREQUESTDISASSEMBLYREFRESH();
    else
        G_TDBG.DISASMREFRESHPENDING = true;
}

// ---------------------------------------------------------------------------------------------
// Address forms

bool FNDBGISDIRECTADDRORREG(const std::string& text) {
    std::string t = FNTRIMWHITE(text);
    if (t.empty()) return false;
    // The prefix alone decides; what follows it is not checked here and is left for GDB to judge.
    if (has_prefix_nocase(t, "0x") || has_prefix_nocase(t, "&h") || t[0] == '$') return true;
    return t.find_first_not_of("0123456789") == std::string::npos;
}

std::string FNDBGDIRECTADDRFORM(const std::string& text) {
    std::string t = FNTRIMWHITE(text);
    return has_prefix_nocase(t, "&h") ? "0x" + t.substr(2) : t;
}

std::string FNDBGMEMADDRCANDIDATE(const std::string& expression, bool raw, int stage) {
    std::string e = FNTRIMWHITE(expression);
    if (e.empty()) return "";
    // Direct addresses and registers give the same form at each stage, which is why
    // SUBDBGONMEMORYREAD does not retry them.
    if (FNDBGISDIRECTADDRORREG(e)) return FNDBGDIRECTADDRFORM(e);
    if (e[0] == '&') {
        std::string e2 = FNTRIMWHITE(e.substr(1));
        if (FNDBGISDIRECTADDRORREG(e2)) return FNDBGDIRECTADDRFORM(e2);
        // Even stages take the local form and odd ones the global form; from stage 6 on the text
        // goes out as typed, with its "&".
        if (stage >= 0 && stage <= 5) return "&(" + (stage % 2 ? global_form(e2) : local_form(e2)) + ")";
        return e;
    }
    if (!raw) {
        // The storage of a variable is tried first, then its DATA field, then its value as an
        // address, and last the text as typed. The highest stage must agree with the limit of 6 in
        // SUBDBGONMEMORYREAD, and 4 for the raw forms below.
        switch (stage) {
            case 0: return "&(" + local_form(e) + ")";
            case 1: return "&(" + global_form(e) + ")";
            case 2: return "(" + local_form(e) + ").DATA";
            case 3: return "(" + global_form(e) + ").DATA";
            case 4: return local_form(e);
            case 5: return global_form(e);
            default: return e;
        }
    }
    switch (stage) {
        case 0: return local_form(e);
        case 1: return global_form(e);
        case 2: return raw_data_form(local_form(e), ".DATA");
        case 3: return raw_data_form(global_form(e), ".data");
        default: return e;
    }
}

std::string FNDBGMEMOFFSETADDRESS(const std::string& form, int32_t offset) {
    // The cast to char* makes GDB count the offset in bytes and not in elements of the form's
    // type: "&(X)" with offset 256 becomes "(char*)(&(X)) + 256".
    if (offset > 0) return "(char*)(" + form + ") + " + std::to_string(offset);
    // Widening before the negation matters for the lowest int32_t, whose positive value does not
    // fit in 32 bits.
    if (offset < 0) return "(char*)(" + form + ") - " + std::to_string(-(int64_t)offset);
    return form;
}

int32_t FNDBGGETSELECTEDMEMBLOCKSIZE() { return size_entry().BYTES; }
int32_t FNDBGGETSELECTEDMEMSTEPSIZE() { return size_entry().STEP; }

// ---------------------------------------------------------------------------------------------
// Reading

void SUBDBGSENDMEMREADSTAGE(int stage) {
    std::string e = FNTRIMWHITE(G_TDBG.MEMADDREXPR);
    if (e.empty()) return;
    std::string address =
        FNDBGMEMOFFSETADDRESS(FNDBGMEMADDRCANDIDATE(e, G_TDBG.MEMADDRRAW, stage), G_TDBG.MEMPAGEOFFSET);
    // A failed reply reads MEMSTAGE to know which form comes next.
    G_TDBG.MEMSTAGE = stage;
    SUBDBGSENDMEMREAD(address);
}

void SUBDBGSENDMEMREAD(const std::string& address) {
    // The exact text sent is kept, page offset included, so that SUBDBGONMEMORYWRITTEN can read
    // the same page again without going through the stages.
    G_TDBG.MEMADDRSENT = address;
    // Each read must be noted once, next to its command, or the replies no longer line up with the
    // queue. The token 9906 is what the reply handler looks for.
    SUBDBGNOTEREQUESTSENT(g_reads);
    SUBDBGSENDCOMMAND("9906-data-read-memory-bytes " + FNDBGQUOTEMISTRING(address) + " " +
                      std::to_string(FNDBGGETSELECTEDMEMBLOCKSIZE()));
}

void SUBDBGONMEMORYREAD(const std::string& line) {
    // This comes before the other tests because it also takes the request off the queue, for
    // errors as well as for results.
    if (!FNDBGREPLYISCURRENT(g_reads)) return;
    if (line.rfind("9906^done", 0) != 0) {
        // For a variable that is not raw, a failure at stage 0 sends stage 1 and so on; when stage
        // 6 fails too, the error is shown. Raw expressions end at stage 4.
        int last = G_TDBG.MEMADDRRAW ? 4 : 6;
        if (!reads_one_address(G_TDBG.MEMADDREXPR) && G_TDBG.MEMSTAGE < last) {
            // If the program has started running again, the search stops here without an error
            // text, since GDB reads are sent from this page only while it is paused.
            if (FNDBGPROGRAMPAUSED()) SUBDBGSENDMEMREADSTAGE(G_TDBG.MEMSTAGE + 1);
            return;
        }
        memory_read_failed(line);
        return;
    }
    int32_t block = FNDBGGETSELECTEDMEMBLOCKSIZE();
    G_TDBG.MEMBYTES.fill(0);
    G_TDBG.MEMBYTEVALID.fill(0);
    size_t at = line.find("memory=[");
    if (at == std::string::npos) return;
    uint64_t base = 0;
    if (!FNDBGREADMEMORYGROUPS(line, at + strlen("memory=["), G_TDBG.MEMBYTES.data(), G_TDBG.MEMBYTEVALID.data(),
                               (size_t)block, base))
        return;
    // The base comes from the reply, since the request may have been a name or a register whose
    // address only GDB knows.
    G_TDBG.MEMBASE = base;
    G_TDBG.MEMSHOWN = true;
    // The size is the block asked for even when GDB returned less; the validity array tells which
    // of those bytes were read.
    G_TDBG.MEMSIZE = block;
    if (G_TDBG.MEMTEXTVIEW) SUBDBGRENDERMEMORYDUMPTOVIEW(false);
}

void SUBDBGREQUESTMEMORYREFRESH() {
    if (G_TDBG.MEMADDRENTRY) {
        std::string text = FNDBGENTRYTEXT(G_TDBG.MEMADDRENTRY);
        // A difference means that the user typed something new: the raw mark and the page offset
        // belonged to the old expression. When the text is the same, both are kept, and paging and
        // handed-over raw expressions rely on that.
        if (text != G_TDBG.MEMADDREXPR) {
            G_TDBG.MEMADDREXPR = text;
            G_TDBG.MEMADDRRAW = false;
            G_TDBG.MEMPAGEOFFSET = 0;
            SUBDBGRESETMEMORYVIEWHISTORY(false);
        }
    }
    if (G_TDBG.MEMADDREXPR.empty()) return;
    if (FNDBGPROGRAMPAUSED()) {
        G_TDBG.MEMREFRESHPENDING = false;
        SUBDBGSENDMEMREADSTAGE(0);
    } else {
        // A running program cannot be read now, so the wish is only recorded.
        G_TDBG.MEMREFRESHPENDING = true;
    }
}

void SUBDBGREQUESTMEMORYNAVIGATE(int direction) {
    if (G_TDBG.MEMADDREXPR.empty()) return;
    // Offsets add up from the expression's own address: two clicks back with a step of 16 give
    // -32. Text newly typed in the entry sets the offset back to 0 in the refresh below.
    G_TDBG.MEMPAGEOFFSET += direction * FNDBGGETSELECTEDMEMSTEPSIZE();
    SUBDBGRESETMEMORYVIEWHISTORY(false);
    SUBDBGREQUESTMEMORYREFRESH();
}

void SUBDBGOPENMEMORYATEXPR(const std::string& expression, bool raw) {
    SUBDBGENSUREPAGES();
    std::string e = FNTRIMWHITE(expression);
    if (!G_TDBG.MEMADDRENTRY || e.empty()) return;
    G_TDBG.MEMADDREXPR = e;
    G_TDBG.MEMADDRRAW = raw;
    G_TDBG.MEMPAGEOFFSET = 0;
    SUBDBGRESETMEMORYVIEWHISTORY(false);
    // The entry must get the same trimmed text as MEMADDREXPR; otherwise the refresh would see a
    // new expression and clear the raw mark set above.
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY), e.c_str());
    SUBDBGSHOWBOTTOMPAGE(G_TDBG.MEMPAGE);
    SUBDBGREQUESTMEMORYREFRESH();
}

void SUBDBGRESETMEMORYVIEWHISTORY(bool full) {
    // Without a previous size tag_cells marks nothing as changed, so a page at another address is
    // not compared with the one before it.
    G_TDBG.PREVMEMSIZE = 0;
    G_TDBG.PREVMEMBASE = 0;
    G_TDBG.PREVMEMBYTEVALID.fill(0);
    SUBDBGCLEARMEMORYMAPPINGTABLES();
    G_TDBG.MEMREFRESHPENDING = false;
    if (!full) return;
    // A new GDB or none: answers owed by the old one never come.
    g_reads.SENT.clear();
    G_TDBG.MEMADDREXPR.clear();
    G_TDBG.MEMADDRSENT.clear();
    G_TDBG.MEMSTAGE = 0;
    G_TDBG.MEMPAGEOFFSET = 0;
    G_TDBG.MEMSHOWN = false;
    G_TDBG.MEMSIZE = 0;
    if (G_TDBG.MEMADDRENTRY) gtk_entry_set_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY), "");
    show_dump_text("");
}

// ---------------------------------------------------------------------------------------------
// Handlers of the page and of the variables menus

void CBDBGONMEMGOTRIGGERED(GtkWidget*, gpointer) { SUBDBGREQUESTMEMORYREFRESH(); }

void CBDBGONMEMNAVCLICKED(GtkWidget*, gpointer direction) { SUBDBGREQUESTMEMORYNAVIGATE(GPOINTER_TO_INT(direction)); }

void CBDBGONMEMSIZEPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index) {
    if (!FNDBGTAKEDROPDOWNCHOICE(item, index, kSizeCount, &G_TDBG.MEMSIZEINDEX, G_TDBG.MEMSIZELABEL)) return;
    // The three 256-byte entries differ only in their step.
    if (G_TDBG.MEMSHOWN && G_TDBG.MEMSIZE == FNDBGGETSELECTEDMEMBLOCKSIZE()) return;
    SUBDBGRESETMEMORYVIEWHISTORY(false);
    SUBDBGREQUESTMEMORYREFRESH();
}

void CBDBGONCTXVIEWINMEMORY(GtkMenuItem*, gpointer) {
    if (!G_TDBG.VIEWMEMEXPR.empty()) SUBDBGOPENMEMORYATEXPR(G_TDBG.VIEWMEMEXPR, G_TDBG.VIEWEXPRRAW);
}

void CBDBGONCTXVIEWPTRADDRINMEMORY(GtkMenuItem*, gpointer) {
    if (!G_TDBG.VIEWPTREXPR.empty()) SUBDBGOPENMEMORYATEXPR(G_TDBG.VIEWPTREXPR, false);
}

// ---------------------------------------------------------------------------------------------
// The dump's context menu

uint64_t FNDBGMEMFOLLOWCANDIDATE(const std::string& selection) {
    std::string digits;
    for (char c : selection) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (FNDBGHEXNIBBLEVAL(c) < 0) return 0;
        digits += c;
    }
    if (digits.size() != 8 && digits.size() != 16) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < digits.size(); i += 2) {
        uint64_t byte = (uint64_t)(FNDBGHEXNIBBLEVAL(digits[i]) * 16 + FNDBGHEXNIBBLEVAL(digits[i + 1]));
        // The counter i runs over digits, so pair number i/2 moves up by 4*i bits. "78 56 34 12"
        // gives 0x78, 0x56 shifted by 8, 0x34 by 16 and 0x12 by 24, together 0x12345678.
        value |= byte << (4 * i);
    }
    return value;
}

// A cast of the address itself would watch a constant, which GDB refuses: watch the memory there.
std::string FNDBGMEMWATCHEXPR(uint64_t address, bool four_bytes) {
    return std::string(four_bytes ? "*(unsigned int*)" : "*(unsigned char*)") + FNDBGFORMATU64HEX16(address);
}

gboolean CBDBGONMEMVIEWBUTTONPRESS(GtkWidget*, GdkEventButton* ev, gpointer) {
    // Returning FALSE leaves the press to the text view's own handling.
    if (!ev || ev->type != GDK_BUTTON_PRESS || ev->button != 3 || !FNDBGPROGRAMPAUSED()) return FALSE;
    GtkWidget* menu = gtk_menu_new();
    // A new menu carries a floating reference; sinking it gives this function one of its own,
    // which both exits below release.
    g_object_ref_sink(menu);
    bool any = false;
    // The menu handlers get no data pointer, so the value is left in the record for
    // CBDBGONCTXMEMFOLLOWADDR.
    G_TDBG.MEMCTXFOLLOW = FNDBGMEMFOLLOWCANDIDATE(dump_selection());
    if (G_TDBG.MEMCTXFOLLOW != 0) {
        add_menu_item(menu,
                      FNLANGFMT1("DBG_CTX_MEM_FOLLOW", "Follow Address (%1)", FNDBGFORMATU64HEX16(G_TDBG.MEMCTXFOLLOW)),
                      G_CALLBACK(CBDBGONCTXMEMFOLLOWADDR));
        any = true;
    }
    uint64_t address = 0;
    // The address is that of the text cursor, not of the mouse pointer. Zero is left out because
    // add_memory_watchpoint takes it as "no address".
    if (FNDBGGETMEMCURSORTARGETADDRESS(address) && address != 0) {
        G_TDBG.MEMCTXADDR = address;
        std::string t = FNDBGFORMATU64HEX16(address);
        if (any) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        add_menu_item(menu, FNLANGFMT1("DBG_CTX_MEM_WATCH_BYTE", "Watch Byte Write at %1 (1 byte)", t),
                      G_CALLBACK(CBDBGONCTXMEMWATCHBYTE));
        add_menu_item(menu, FNLANGFMT1("DBG_CTX_MEM_WATCH_DWORD", "Watch 4-Byte Write at %1 (Integer/Ulong)", t),
                      G_CALLBACK(CBDBGONCTXMEMWATCHDWORD));
        any = true;
    }
    if (!any) {
        g_object_unref(menu);
        return FALSE;
    }
    SUBPOPUPTRANSIENTMENU(menu, ev);
    g_object_unref(menu);
    return TRUE;
}

void CBDBGONCTXMEMFOLLOWADDR(GtkMenuItem*, gpointer) {
    if (G_TDBG.MEMCTXFOLLOW != 0) SUBDBGOPENMEMORYATEXPR(FNDBGFORMATU64HEX16(G_TDBG.MEMCTXFOLLOW), true);
}

void CBDBGONCTXMEMWATCHBYTE(GtkMenuItem*, gpointer) { add_memory_watchpoint(false); }
void CBDBGONCTXMEMWATCHDWORD(GtkMenuItem*, gpointer) { add_memory_watchpoint(true); }
