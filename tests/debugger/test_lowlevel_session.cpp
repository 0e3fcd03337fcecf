// Memory, disassembly with the machine stack, and threads on real GDB with fixtures laid out as
// FreeBASIC's C output.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <regex>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/gui_debug.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// Checks the memory, disassembly, machine stack and thread pages against a live GDB, by acting on
// their widgets and then reading back both the commands sent and the rows or text shown. Sending
// is checked at once through the echoed commands, while anything that depends on GDB's answer is
// awaited with PumpUntil. Commands carry a numeric prefix by kind, such as 9906 for memory reads
// and 9907 for memory writes, and the tests count by it. The fixture resets the shared G_TDBG
// around each test and turns on the echo that the counts need.
bool Paused() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// Counts exact matches over the whole echo since the last reset, so repeated reads of one address
// add up: the second request for the same text is expected as 2.
int Count(const std::string& command) {
    auto cmds = DbgEchoedCommands();
    return (int)std::count(cmds.begin(), cmds.end(), command);
}

// GtkNotebook refuses to switch to a page whose child is not visible, so the page is shown before
// it is selected.
void ShowPage(GtkWidget* page) {
    gtk_widget_show_all(page);
    int n = gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), page);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), n);
}

GtkTextBuffer* DumpBuffer() { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TDBG.MEMTEXTVIEW)); }

std::string DumpLine(int line) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_line(DumpBuffer(), &a, line);
    b = a;
    // On an iterator already at a line's end, forward_to_line_end moves on to the end of the next
    // line; without the test an empty line would return its neighbour's text too.
    if (!gtk_text_iter_ends_line(&b)) gtk_text_iter_forward_to_line_end(&b);
    gchar* t = gtk_text_buffer_get_text(DumpBuffer(), &a, &b, FALSE);
    std::string s = t;
    g_free(t);
    return s;
}

bool ChangedAt(int line, int offset) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line_offset(DumpBuffer(), &it, line, offset);
    GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(DumpBuffer()), "mem_changed");
    // The tag may not exist in the table yet, which counts as unchanged.
    return tag && gtk_text_iter_has_tag(&it, tag);
}

void Key(guint keyval) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the event's window, so one is taken here. The text view
    // must have a window by now, which is why the test shows the memory page before it sends keys.
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(G_TDBG.MEMTEXTVIEW)));
    ev->key.keyval = keyval;
    gboolean handled = FALSE;
    g_signal_emit_by_name(G_TDBG.MEMTEXTVIEW, "key-press-event", ev, &handled);
    gdk_event_free(ev);
}

// Reads the memory page at a typed text and waits for GDB's answer to be shown.
bool ReadAt(const std::string& text) {
    // Cleared before the request, so that the wait ends with this read's answer and not with the
    // one before.
    G_TDBG.MEMSHOWN = false;
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY), text.c_str());
    CBDBGONMEMGOTRIGGERED(nullptr, nullptr);
    return PumpUntil([] { return G_TDBG.MEMSHOWN; }, std::chrono::seconds(10));
}

std::string StoreCell(GtkListStore* store, int row, int col) { return DbgListCell(store, row, col); }
int Rows(GtkListStore* store) { return DbgListRows(store); }

// The first row whose column holds the text; -1 without one.
int RowWith(GtkListStore* store, int col, const std::string& text) {
    for (int r = 0; r < Rows(store); ++r)
        if (StoreCell(store, r, col) == text) return r;
    return -1;
}

class LowLevelSession : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        if (!DbgHasGdb()) GTEST_SKIP() << "no gdb";
        DbgReset();
        G_TDBG.RAWMILOG = true;
        dir = MakeTempDir("zunvar-lowlevel");
    }
    // Runs after a skipped SetUp as well, hence the display check and the test for an empty dir.
    void TearDown() override {
        if (!TestHasDisplay()) return;
        DbgReset();
        if (!dir.empty()) RemoveTree(dir);
    }
    // Starts the fixture and runs it to a line of its .bas file.
    void RunTo(const std::string& fixture, const std::string& location, int line) {
        std::string exe = DbgBuildFixture(DbgFixture(fixture), dir, "target");
        ASSERT_FALSE(exe.empty());
        SUBDBGLOADTARGETEXECUTABLE(exe, true);
        ASSERT_TRUE(PumpUntil([] { return Paused(); }, std::chrono::seconds(20))) << DbgLogText();
        // The breakpoint can only be set once the program has made its first stop, and it must be
        // set before the continue, or the program would run past the line.
        SUBDBGSENDCOMMAND("-break-insert " + FNDBGQUOTEMISTRING(location));
        SUBDBGSENDCOMMAND("-exec-continue");
        // The pause from the first stop may still be in force here, so the line is what tells the
        // two stops apart; it must not be the line of the first stop.
        ASSERT_TRUE(PumpUntil([&] { return Paused() && G_TDBG.EXECLINE == line; }, std::chrono::seconds(20)))
            << DbgLogText();
    }
};

}  // namespace

TEST_F(LowLevelSession, MemoryFormsEditingAndAWatchpointGdbAccepts) {
    // An ASSERT inside RunTo only leaves RunTo; this wrapper makes the test end too, instead of
    // going on without a target.
    ASSERT_NO_FATAL_FAILURE(RunTo("lowlevel.c", "prog.bas:13", 13));
    ShowPage(G_TDBG.MEMPAGE);
    ASSERT_TRUE(ReadAt("&g")) << DbgLogText();
    // A typed name is asked for in two spellings, plain and with the "$" suffix. The address used
    // at the end of this test shows that G$ is the one that held.
    EXPECT_EQ(Count("9906-data-read-memory-bytes \"&(G)\" 256"), 1);
    EXPECT_EQ(Count("9906-data-read-memory-bytes \"&(G$)\" 256"), 1);
    // The row starts with "0x" and 16 digits, then " | ", so the first byte stands at column 18 +
    // 3 = 21, the offset used below. An int of 7 is stored with its lowest byte first.
    EXPECT_TRUE(std::regex_search(DumpLine(0), std::regex("^0x[0-9a-f]{16} \\| 07 00 00 00 "))) << DumpLine(0);
    const uint64_t g = G_TDBG.MEMBASE;

    // Typing 2 and a over the first byte writes it twice, without waiting for the reads between.
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line_offset(DumpBuffer(), &it, 0, 21);
    gtk_text_buffer_place_cursor(DumpBuffer(), &it);
    // The byte is 07. Typing 2 replaces the high digit and gives 27; a then replaces the low digit
    // and gives 2a, which only works if the second key builds on the 27 that has not been read
    // back yet. The keypad digit must send nothing, as the total of two writes confirms.
    Key(GDK_KEY_2);
    Key(GDK_KEY_a);
    Key(GDK_KEY_KP_1);
    const std::string at = "9907-data-write-memory-bytes \"" + FNDBGFORMATU64HEX16(g) + "\" ";
    EXPECT_EQ(Count(at + "\"27\""), 1);
    EXPECT_EQ(Count(at + "\"2a\""), 1);
    ASSERT_TRUE(PumpUntil([] { return DumpLine(0).find(" | 2A 00 00 00 ") != std::string::npos && ChangedAt(0, 21); },
                          std::chrono::seconds(10)))
        << DumpLine(0) << DbgLogText();
    // Counts every write whatever its address, so a stray write to the next byte would show as
    // well.
    int writes = 0;
    for (const auto& c : DbgEchoedCommands()) writes += c.rfind("9907", 0) == 0;
    EXPECT_EQ(writes, 2);

    // The watch item's expression makes a watchpoint GDB takes.
    SUBDBGSENDCOMMAND("-break-watch " + FNDBGQUOTEMISTRING(FNDBGMEMWATCHEXPR(g, false)));
    // The same address is used with the flag both ways, and GDB has to accept both forms.
    SUBDBGSENDCOMMAND("-break-watch " + FNDBGQUOTEMISTRING(FNDBGMEMWATCHEXPR(g, true)));
    EXPECT_TRUE(PumpUntil([] {
        std::string log = DbgLogText();
        size_t first = log.find("^done,wpt={");
        // Searching on from first + 1 finds the second acceptance, so one accepted watchpoint is
        // not enough.
        return first != std::string::npos && log.find("^done,wpt={", first + 1) != std::string::npos;
    }, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_EQ(DbgLogText().find("Cannot watch constant value"), std::string::npos);

    // Registers and addresses are read once, "&H" as "0x".
    ASSERT_TRUE(ReadAt("$rsp"));
    EXPECT_EQ(Count("9906-data-read-memory-bytes \"$rsp\" 256"), 1);
    char hex[32];
    snprintf(hex, sizeof hex, "%llx", (unsigned long long)g);
    ASSERT_TRUE(ReadAt(std::string("0x") + hex));
    EXPECT_EQ(Count(std::string("9906-data-read-memory-bytes \"0x") + hex + "\" 256"), 1);
    EXPECT_EQ(G_TDBG.MEMBASE, g);
    // Zeroed so that the check after the "&H" read proves that this read set the base again; the
    // "0x" read just above left the same value there.
    G_TDBG.MEMBASE = 0;
    ASSERT_TRUE(ReadAt(std::string("&H") + hex));
    // Two, because the "&H" form is sent with exactly the text the "0x" read already used.
    EXPECT_EQ(Count(std::string("9906-data-read-memory-bytes \"0x") + hex + "\" 256"), 2);
    EXPECT_EQ(G_TDBG.MEMBASE, g);

    // Step 16 B: Previous Page twice reads 32 bytes lower.
    ASSERT_TRUE(ReadAt("&g"));
    GList* items = gtk_container_get_children(GTK_CONTAINER(G_TDBG.MEMSIZEMENU));
    // Setting the item active fires its handler as a click would. Only the list returned by the
    // container is freed; the menu keeps its items.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 1)), TRUE);
    g_list_free(items);
    CBDBGONMEMNAVCLICKED(nullptr, GINT_TO_POINTER(-1));
    G_TDBG.MEMSHOWN = false;
    CBDBGONMEMNAVCLICKED(nullptr, GINT_TO_POINTER(-1));
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.MEMSHOWN; }, std::chrono::seconds(10)));
    // Two pages of 16 bytes add up to one offset, 2 * 16 = 32, applied to the spelling of the
    // address that GDB had accepted.
    EXPECT_EQ(G_TDBG.MEMADDRSENT, "(char*)(&(G$)) - 32");
    EXPECT_EQ(G_TDBG.MEMBASE, g - 32);
    // The dump now starts 32 bytes below g and has 16 bytes to a line, so g opens the line with
    // index 2.
    EXPECT_NE(DumpLine(2).find(" | 2A 00 00 00 "), std::string::npos) << DumpLine(2);
}

TEST_F(LowLevelSession, DisassemblyOfTheCurrentFunctionAndTheMachineStack) {
    ASSERT_NO_FATAL_FAILURE(RunTo("lowlevel.c", "prog.bas:13", 13));
    ShowPage(G_TDBG.DISASMPAGE);
    const std::string at_pc = "9911-data-disassemble -s \"$pc\" -e \"(char*)($pc) + 256\" -- 1";
    // Listing and stack come in separate answers, so both are awaited together before any cell is
    // read.
    ASSERT_TRUE(PumpUntil([] { return RowWith(G_TDBG.DISASMSTORE, 0, "=>") >= 0 && Rows(G_TDBG.HWSTACKSTORE) == 40; },
                          std::chrono::seconds(10)))
        << DbgLogText();
    EXPECT_EQ(Count(at_pc), 1);
    int pc = RowWith(G_TDBG.DISASMSTORE, 0, "=>");
    // Only the start is compared, since the offset behind the plus sign depends on the code the
    // compiler produced.
    EXPECT_EQ(StoreCell(G_TDBG.DISASMSTORE, pc, 2).rfind("MAIN+", 0), 0u);
    EXPECT_EQ(StoreCell(G_TDBG.DISASMSTORE, pc, 4), "prog.bas:13");
    EXPECT_EQ(StoreCell(G_TDBG.DISASMSTORE, pc, 5), "#FFF3B0");
    // Eight of the 40 rows come before the one the stack pointer points at, so that one has index
    // 8.
    EXPECT_EQ(StoreCell(G_TDBG.HWSTACKSTORE, 8, 0), "=> [sp+0]");
    EXPECT_TRUE(std::regex_match(StoreCell(G_TDBG.HWSTACKSTORE, 8, 2), std::regex("0x[0-9a-f]{16}")))
        << StoreCell(G_TDBG.HWSTACKSTORE, 8, 2);
    EXPECT_TRUE(std::regex_match(StoreCell(G_TDBG.HWSTACKSTORE, 0, 1), std::regex("0x[0-9a-f]{16}")));

    // A typed name is tried as an address-of form first; "&H" goes once, as "0x".
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), "twice");
    CBDBGONDISASMGOTRIGGERED(nullptr, nullptr);
    // The name may stand alone on a row or, with something after it, open the first row; either
    // shows that the listing has moved to the function.
    ASSERT_TRUE(PumpUntil([] { return RowWith(G_TDBG.DISASMSTORE, 2, "TWICE") >= 0 ||
                                      StoreCell(G_TDBG.DISASMSTORE, 0, 2).rfind("TWICE", 0) == 0; },
                          std::chrono::seconds(10)))
        << DbgLogText();
    EXPECT_EQ(Count("9911-data-disassemble -s \"&(TWICE)\" -e \"(char*)(&(TWICE)) + 256\" -- 1"), 1);
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), "&H1F00");
    CBDBGONDISASMGOTRIGGERED(nullptr, nullptr);
    // An address GDB cannot read leaves a single row marked "!", in place of the rows of the
    // previous listing.
    ASSERT_TRUE(PumpUntil([] { return StoreCell(G_TDBG.DISASMSTORE, 0, 0) == "!"; }, std::chrono::seconds(10)))
        << DbgLogText();
    EXPECT_EQ(Count("9911-data-disassemble -s \"0x1F00\" -e \"(char*)(0x1F00) + 256\" -- 1"), 1);
    EXPECT_EQ(Rows(G_TDBG.DISASMSTORE), 1);

    // With HW Stack off a stop reads no stack.
    CBDBGONDISASMFOLLOWPCCLICKED(nullptr, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TDBG.HWSTACKCHECK), FALSE);
    auto stack_reads = [] {
        int n = 0;
        for (const auto& c : DbgEchoedCommands()) n += c.rfind("9912", 0) == 0;
        return n;
    };
    int before = stack_reads();
    int listings = Count(at_pc);
    CBDBGONNEXTCLICKED(nullptr, nullptr);
    // The further listing at $pc shows that the stop's requests have gone out; without waiting for
    // it, an unchanged number of stack reads would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return Paused() && G_TDBG.EXECLINE == 14 && Count(at_pc) > listings; },
                          std::chrono::seconds(10)))
        << DbgLogText();
    PumpUntil([] { return RowWith(G_TDBG.DISASMSTORE, 0, "=>") >= 0; }, std::chrono::seconds(5));
    EXPECT_EQ(stack_reads(), before);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TDBG.HWSTACKCHECK), TRUE);
}

TEST_F(LowLevelSession, ThreadsListSwitchAndBreakForOneThread) {
    // A mode chosen before any target waits for the program to run.
    SUBDBGENSUREPAGES();
    GList* items = gtk_container_get_children(GTK_CONTAINER(G_TDBG.SCHEDLOCKMENU));
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 2)), TRUE);
    // The choice must only be remembered here: no command may go out yet, and it is sent exactly
    // once by the time of the first stop.
    EXPECT_EQ(Count("-gdb-set scheduler-locking on"), 0);
    std::string exe = DbgBuildFixture(DbgFixture("threads.c"), dir, "threads");
    ASSERT_FALSE(exe.empty());
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(PumpUntil([] { return Paused(); }, std::chrono::seconds(20))) << DbgLogText();
    EXPECT_EQ(Count("-gdb-set scheduler-locking on"), 1);
    // This is GDB's refusal when the mode is set for a target that cannot lock its scheduler, so
    // its absence shows that the command went out late enough.
    EXPECT_EQ(DbgLogText().find("cannot support this command"), std::string::npos) << DbgLogText();
    // With only the current thread running, main would wait for its worker for ever.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 0)), TRUE);
    g_list_free(items);
    EXPECT_EQ(Count("-gdb-set scheduler-locking off"), 1);

    SUBDBGSENDCOMMAND("-break-insert \"threads.bas:4\"");
    SUBDBGSENDCOMMAND("-exec-continue");
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 4; }, std::chrono::seconds(20))) << DbgLogText();
    // The thread list is answered after the stop, so the two rows and the mark on the current one
    // are awaited separately.
    ASSERT_TRUE(PumpUntil([] { return Rows(G_TDBG.THREADSSTORE) == 2 && RowWith(G_TDBG.THREADSSTORE, 0, "*") >= 0; },
                          std::chrono::seconds(10)))
        << DbgLogText();
    int cur = RowWith(G_TDBG.THREADSSTORE, 0, "*");
    EXPECT_EQ(StoreCell(G_TDBG.THREADSSTORE, cur, 1), "2");
    EXPECT_EQ(StoreCell(G_TDBG.THREADSSTORE, cur, 5), "WORKER");
    EXPECT_EQ(StoreCell(G_TDBG.THREADSSTORE, cur, 6), "threads.bas:4");
    const std::string path = StoreCell(G_TDBG.THREADSSTORE, cur, 9);

    // Activating thread 1's row switches GDB to it.
    int one = RowWith(G_TDBG.THREADSSTORE, 1, "1");
    ASSERT_GE(one, 0);
    GtkTreePath* row = gtk_tree_path_new_from_indices(one, -1);
    // The signal is handled before the call returns, so the path can be freed right after it and
    // the command is already in the echo.
    gtk_tree_view_row_activated(GTK_TREE_VIEW(G_TDBG.THREADSTREE), row, nullptr);
    gtk_tree_path_free(row);
    EXPECT_EQ(Count("9917-thread-select 1"), 1);
    ASSERT_TRUE(PumpUntil([] { return DbgStatusText().rfind("Thread #1: ", 0) == 0 && G_TDBG.CURTHREADID == 1; },
                          std::chrono::seconds(10)))
        << DbgStatusText() << DbgLogText();
    EXPECT_EQ(StoreCell(G_TDBG.THREADSSTORE, RowWith(G_TDBG.THREADSSTORE, 1, "1"), 0), "*");

    // Break at Current Line for thread 2 only, where line 4 has its breakpoint already: that one
    // becomes thread 2's, instead of a second one that would be deleted as a duplicate.
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.BPCOUNT == 1; }, std::chrono::seconds(10))) << DbgLogText();
    const std::string num = std::to_string(G_TDBG.BREAKPOINTS[0].NUMBER);
    // Set directly, in place of opening the context menu on thread 2's row.
    G_TDBG.THREADCTXID = 2;
    CBDBGONCTXTHREADBREAKHERE(nullptr, nullptr);
    // The breakpoint's number is part of the prefix as well as the argument: for number 2 the
    // command starts with 99082 and the awaited answer is "99082^done".
    EXPECT_EQ(Count("9908" + num + "-break-condition " + num + " \"$_thread == 2\""), 1) << DbgLogText();
    EXPECT_TRUE(PumpUntil([&] { return DbgLogText().find("9908" + num + "^done") != std::string::npos; },
                          std::chrono::seconds(10)))
        << DbgLogText();
    EXPECT_EQ(G_TDBG.BPCOUNT, 1);
    EXPECT_EQ(G_TDBG.BREAKPOINTS[0].GDBCOND, "$_thread == 2");
    // A line whose breakpoint has a condition of its own keeps it and says why.
    SUBDBGCONFIGUREBREAKPOINTPROPS(G_TDBG.BREAKPOINTS[0].NUMBER, "$_thread == 1 || $_thread == 2", 0, true);
    // Taken after the condition was changed, so the command for that change is not counted and the
    // handler has to add none.
    size_t before = DbgEchoedCommands().size();
    CBDBGONCTXTHREADBREAKHERE(nullptr, nullptr);
    EXPECT_EQ(DbgEchoedCommands().size(), before);
    EXPECT_NE(DbgLogText().find("[Threads] Breakpoint #" + num + " on this line has a condition"), std::string::npos);
}
