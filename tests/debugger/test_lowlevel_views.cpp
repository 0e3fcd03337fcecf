// The Memory, Disassembly and Threads pages on their real widgets, fed with GDB's replies: rows,
// tags, keys and the commands they send (echoed on the Debug page with raw logging on).
#include <unistd.h>

#include <gdk/gdkkeysyms.h>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/gui_debug.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// The Debug page serves as the record of sent commands, so emptying it starts a new record.
void ClearLog() { gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.DEBUGVIEW)), "", 0); }

// Returns the commands echoed since the last call and clears the log, so each check sees only its
// own step. Called with the result ignored, it drops commands that the next check should not see.
// It relies on raw logging being on.
std::vector<std::string> Sent() {
    auto cmds = DbgEchoedCommands();
    ClearLog();
    return cmds;
}

std::string Cell(GtkListStore* store, int row, int col) { return DbgListCell(store, row, col); }
int Rows(GtkListStore* store) { return DbgListRows(store); }

// The state in which the pages send their commands at once: a live target that is not running.
// Tests that set ISRUNNING use it to get back.
void Paused() {
    G_TDBG.TARGETSTATE = 2;
    G_TDBG.ISRUNNING = false;
}

// The tests share one set of real widgets and one global record, so both are reset before and
// after each test.
class LowLevelViews : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        DbgReset();
        // Set after the reset, because the checks read the sent commands from the raw echo.
        G_TDBG.RAWMILOG = true;
        SUBDBGSETBOTTOMTABSVISIBLE(true);
        Paused();
    }
    void TearDown() override {
        // googletest runs TearDown after a skip in SetUp as well, so the display has to be checked
        // again before any widget is touched.
        if (!TestHasDisplay()) return;
        G_TDBG.TARGETSTATE = 0;
        SUBDBGSETBOTTOMTABSVISIBLE(false);
        DbgReset();
    }
};

// ---- Memory dump ------------------------------------------------------------------------------

GtkTextBuffer* DumpBuffer() { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TDBG.MEMTEXTVIEW)); }

std::string DumpText() {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(DumpBuffer(), &a, &b);
    gchar* t = gtk_text_buffer_get_text(DumpBuffer(), &a, &b, FALSE);
    std::string s = t;
    g_free(t);
    return s;
}

// The offset counts characters from the start of the line, as in the dump's column numbers. A tag
// name missing from the table counts as not set.
bool HasTag(int line, int offset, const char* tag) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line_offset(DumpBuffer(), &it, line, offset);
    GtkTextTag* t = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(DumpBuffer()), tag);
    return t && gtk_text_iter_has_tag(&it, t);
}

// Placing the cursor moves the insert mark and the selection bound together, so an earlier
// selection is dropped too.
void PutCursor(int line, int offset) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line_offset(DumpBuffer(), &it, line, offset);
    gtk_text_buffer_place_cursor(DumpBuffer(), &it);
}

std::pair<int, int> CursorAt() {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_mark(DumpBuffer(), &it, gtk_text_buffer_get_insert(DumpBuffer()));
    return {gtk_text_iter_get_line(&it), gtk_text_iter_get_line_offset(&it)};
}

// Calls the key handler directly with a made-up event. TRUE means that the handler consumed the
// key, FALSE that it leaves it to the text view, which does not see it here. The view needs a
// window, so the Memory page must have been shown first.
gboolean Key(guint keyval, GdkModifierType mods = GdkModifierType(0)) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(G_TDBG.MEMTEXTVIEW)));
    ev->key.keyval = keyval;
    ev->key.state = mods;
    gboolean handled = CBDBGONMEMVIEWKEYPRESS(G_TDBG.MEMTEXTVIEW, &ev->key, nullptr);
    gdk_event_free(ev);
    return handled;
}

// A 256-byte read at 0x601040: 07 00 00 00 41 41 ... 42, line 14 (bytes 224 to 239) not returned.
void ReadPage(uint8_t first) {
    char head[16];
    snprintf(head, sizeof head, "%02x", first);
    std::string contents = std::string(head) + "000000";
    // Four bytes plus 220 of 0x41 reach offset 224, which is 0x601120. The second group starts at
    // 0x601130, offset 240, and its 32 digits are 16 bytes of 0x44. The gap between them is the
    // line left unread.
    for (int i = 4; i < 224; ++i) contents += "41";
    SUBDBGONMEMORYREAD("9906^done,memory=[{begin=\"0x0000000000601040\",offset=\"0x0\",end=\"0x601120\",contents=\"" +
                       contents + "\"},{begin=\"0x0000000000601130\",contents=\"" + std::string(32, '4') + "\"}]");
}

// GtkNotebook refuses to switch to a page whose child is hidden, so the page is shown before it is
// selected. The pending events are then run so that the view gets its window.
void ShowMemoryPage() {
    gtk_widget_show_all(G_TDBG.MEMPAGE);
    int n = gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), G_TDBG.MEMPAGE);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), n);
    PumpEvents();
}

}  // namespace

TEST_F(LowLevelViews, MemoryDumpTagsEditingAndTheReadAfterAWrite) {
    ShowMemoryPage();
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY), "0x601040");
    CBDBGONMEMGOTRIGGERED(nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9906-data-read-memory-bytes \"0x601040\" 256"}));
    ReadPage(0x07);
    std::string text = DumpText();
    // 45 characters cover the address part of 21 and eight hex cells of 3 characters each.
    EXPECT_EQ(text.substr(0, 45), "0x0000000000601040 | 07 00 00 00 41 41 41 41 ");
    EXPECT_TRUE(HasTag(14, 21, "mem_unavail"));
    EXPECT_FALSE(HasTag(15, 21, "mem_unavail"));
    // The first read has no earlier values to compare with, so nothing is marked as changed.
    EXPECT_FALSE(HasTag(0, 21, "mem_changed"));

    // Two digits write the high nibble, then the low one, each as one write; the cursor moves on.
    PutCursor(0, 21);
    EXPECT_TRUE(Key(GDK_KEY_2));
    EXPECT_EQ(CursorAt(), std::make_pair(0, 22));
    EXPECT_TRUE(Key(GDK_KEY_a));
    EXPECT_EQ(CursorAt(), std::make_pair(0, 24));
    // The byte starts as 07. The digit 2 makes it 27 and the digit a makes it 2A. No reply is fed
    // in between, so the second write builds on the edited byte and not on the last one read.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9907-data-write-memory-bytes \"0x0000000000601040\" \"27\"",
                                                "9907-data-write-memory-bytes \"0x0000000000601040\" \"2a\""}));
    // A keypad digit, a byte not read and a refused write change nothing; arrows and Ctrl go to the view.
    PutCursor(0, 24);
    // The keypad digit counts as handled, which keeps the view from typing it into the dump.
    EXPECT_TRUE(Key(GDK_KEY_KP_1));
    PutCursor(14, 21);
    EXPECT_TRUE(Key(GDK_KEY_1));
    EXPECT_FALSE(Key(GDK_KEY_Left));
    EXPECT_FALSE(Key(GDK_KEY_c, GDK_CONTROL_MASK));
    SUBDBGONMEMORYWRITTEN("9907^error,msg=\"Cannot access memory\"");
    EXPECT_TRUE(Sent().empty());

    // A finished write reads the page again and also updates the variable objects, since the
    // written byte may belong to a variable on display.
    SUBDBGONMEMORYWRITTEN("9907^done");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9906-data-read-memory-bytes \"0x601040\" 256",
                                                "-var-update --all-values *"}));
    ReadPage(0x2a);
    EXPECT_NE(DumpText().find(" | 2A 00 00 00 41"), std::string::npos);
    // 2A differs from the 07 of the first read, so both the hex cell and the text character are
    // marked, while the neighbouring byte is not.
    EXPECT_TRUE(HasTag(0, 21, "mem_changed"));
    EXPECT_TRUE(HasTag(0, 72, "mem_changed"));
    EXPECT_FALSE(HasTag(0, 24, "mem_changed"));
    // The redraw leaves the cursor where the second digit had moved it, not on the unread line
    // where it was put afterwards.
    EXPECT_EQ(CursorAt(), std::make_pair(0, 24));

    // ASCII text: a typed character is the byte; the last byte of the dump keeps the cursor.
    PutCursor(0, 73);
    // Offset 73 is text cell 1, which is address 0x601041, and Z is 0x5A. In the text part one key
    // writes the whole byte.
    Key(GDK_KEY_Z);
    EXPECT_EQ(CursorAt(), std::make_pair(0, 74));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9907-data-write-memory-bytes \"0x0000000000601041\" \"5a\""}));
    // Cells 8 to 15 start at 22 + 3 * byte because of the gap in the middle. The added 1 selects
    // the low digit, after which the cursor would normally go on to the next byte.
    PutCursor(15, 22 + 3 * 15 + 1);
    Key(GDK_KEY_f);
    EXPECT_EQ(CursorAt(), std::make_pair(15, 22 + 3 * 15 + 1));
    PutCursor(13, 22 + 3 * 15 + 1);
    Key(GDK_KEY_f);
    EXPECT_EQ(CursorAt(), std::make_pair(14, 21));
    PutCursor(13, 72 + 15);
    Key(GDK_KEY_b);
    EXPECT_EQ(CursorAt(), std::make_pair(14, 72));
    // Drops the writes of the last three keys, so that the check for a running program starts from
    // an empty log.
    Sent();

    // The program running: keys go to the view and send nothing.
    G_TDBG.ISRUNNING = true;
    EXPECT_FALSE(Key(GDK_KEY_3));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(LowLevelViews, MemoryPairHighlightAndTargetFollowTheEncoding) {
    ShowMemoryPage();
    G_TDBG.MEMSIZEINDEX = 2;
    ReadPage(0x07);
    GList* items = gtk_container_get_children(GTK_CONTAINER(G_TDBG.MEMENCMENU));
    // Activating the menu item goes through the page's own handler, which changes the encoding and
    // its label. The list is kept because the first item is needed again later.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 3)), TRUE);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(G_TDBG.MEMENCLABEL)), "UTF-16LE (WString)");
    // A cursor on the second byte of a unit highlights both bytes and the one character.
    PutCursor(0, 24);
    // Bytes 0 and 1 form one UTF-16 unit, so the highlight runs from column 21 to 25 in the hex
    // part. Column 27 belongs to byte 2, the start of the next unit.
    EXPECT_TRUE(HasTag(0, 21, "mem_pair_hl"));
    EXPECT_TRUE(HasTag(0, 25, "mem_pair_hl"));
    EXPECT_FALSE(HasTag(0, 27, "mem_pair_hl"));
    EXPECT_TRUE(HasTag(0, 72, "mem_pair_hl"));
    uint64_t address = 0;
    EXPECT_TRUE(FNDBGGETMEMCURSORTARGETADDRESS(address));
    // In the hex part the target is the byte under the cursor, here byte 1, and not the start of
    // its unit.
    EXPECT_EQ(address, 0x601041u);
    // In a multi-byte text part: no target; a digit goes to the character's first byte, writing nothing.
    PutCursor(0, 73);
    EXPECT_FALSE(FNDBGGETMEMCURSORTARGETADDRESS(address));
    // The second character comes from bytes 2 and 3, and byte 2 is at column 21 + 3 * 2 = 27.
    EXPECT_TRUE(HasTag(0, 27, "mem_pair_hl"));
    Sent();
    Key(GDK_KEY_1);
    EXPECT_EQ(CursorAt(), std::make_pair(0, 27));
    EXPECT_TRUE(Sent().empty());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 0)), TRUE);
    // Frees only the list. The menu items still belong to the menu.
    g_list_free(items);
    PutCursor(0, 75);
    EXPECT_TRUE(FNDBGGETMEMCURSORTARGETADDRESS(address));
    // Back in ASCII each text cell is one byte again, so column 75 is byte 3 and has a target.
    EXPECT_EQ(address, 0x601043u);
}

TEST_F(LowLevelViews, MemoryPagingSizesErrorsAndTheDumpMenu) {
    ShowMemoryPage();
    GList* items = gtk_container_get_children(GTK_CONTAINER(G_TDBG.MEMSIZEMENU));
    // The second size item still reads 256 bytes but pages by 16, as the commands below show.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 1)), TRUE);
    g_list_free(items);
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY), "a\"b");
    CBDBGONMEMGOTRIGGERED(nullptr, nullptr);
    // The quote is escaped for GDB's MI string and the name is put in upper case for the first
    // form.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9906-data-read-memory-bytes \"&(A\\\"B)\" 256"}));
    // The handler takes its direction from the user data, -1 for back and 1 for forward. The
    // offset goes to -16, -32, -16 and 0, where the form is sent without the cast again.
    CBDBGONMEMNAVCLICKED(nullptr, GINT_TO_POINTER(-1));
    CBDBGONMEMNAVCLICKED(nullptr, GINT_TO_POINTER(-1));
    CBDBGONMEMNAVCLICKED(nullptr, GINT_TO_POINTER(1));
    CBDBGONMEMNAVCLICKED(nullptr, GINT_TO_POINTER(1));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9906-data-read-memory-bytes \"(char*)(&(A\\\"B)) - 16\" 256",
                                                "9906-data-read-memory-bytes \"(char*)(&(A\\\"B)) - 32\" 256",
                                                "9906-data-read-memory-bytes \"(char*)(&(A\\\"B)) - 16\" 256",
                                                "9906-data-read-memory-bytes \"&(A\\\"B)\" 256"}));

    // Hidden page or running program: the refresh waits; showing the page reads it.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), 0);
    // The new address is typed without pressing Go. The delayed read still uses it, because the
    // refresh takes the text from the entry.
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY), "0x10");
    SUBDBGREFRESHLOWLEVELPAGES();
    EXPECT_TRUE(G_TDBG.MEMREFRESHPENDING);
    EXPECT_TRUE(Sent().empty());
    ShowMemoryPage();
    EXPECT_FALSE(G_TDBG.MEMREFRESHPENDING);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9906-data-read-memory-bytes \"0x10\" 256"}));
    // A direct address has no other form to try, so the first error goes straight into the dump.
    // Without a message in the reply, a text naming the address is shown instead.
    SUBDBGONMEMORYREAD("9906^error,msg=\"Cannot access memory at address 0x10\"");
    EXPECT_EQ(DumpText(), "; Error: Cannot access memory at address 0x10");
    SUBDBGONMEMORYREAD("9906^error");
    EXPECT_EQ(DumpText(), "Cannot access memory at 0x10");
    EXPECT_TRUE(Sent().empty());

    // The dump's menu: a selected pointer value is followed as a raw address.
    ReadPage(0x07);
    GtkTextIter a, b;
    // Columns 21 to 32 select "07 00 00 00", four bytes that read as the little-endian value 7.
    // The insert mark goes to the first iterator, so the cursor's byte is 0x601040.
    gtk_text_buffer_get_iter_at_line_offset(DumpBuffer(), &a, 0, 21);
    gtk_text_buffer_get_iter_at_line_offset(DumpBuffer(), &b, 0, 32);
    gtk_text_buffer_select_range(DumpBuffer(), &a, &b);
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(G_TDBG.MEMTEXTVIEW)));
    ev->button.button = 3;
    ev->button.device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    EXPECT_TRUE(CBDBGONMEMVIEWBUTTONPRESS(G_TDBG.MEMTEXTVIEW, &ev->button, nullptr));
    EXPECT_EQ(G_TDBG.MEMCTXFOLLOW, 7u);
    EXPECT_EQ(G_TDBG.MEMCTXADDR, 0x601040u);
    G_TDBG.ISRUNNING = true;
    // While the program runs the press is not consumed, so the dump's menu does not come up.
    EXPECT_FALSE(CBDBGONMEMVIEWBUTTONPRESS(G_TDBG.MEMTEXTVIEW, &ev->button, nullptr));
    gdk_event_free(ev);
    // The target must be paused again before the menu action, otherwise its read would not be
    // sent. The action uses the address stored by the button press.
    Paused();
    PumpEvents();
    CBDBGONCTXMEMFOLLOWADDR(nullptr, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY)), "0x0000000000000007");
    EXPECT_TRUE(G_TDBG.MEMADDRRAW);
    // Following an address starts a new place, so the earlier paging offset must not be added to
    // it.
    EXPECT_EQ(G_TDBG.MEMPAGEOFFSET, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9906-data-read-memory-bytes \"0x0000000000000007\" 256"}));

    // A full reset empties the expression, the entry and the dump.
    SUBDBGRESETMEMORYVIEWHISTORY(true);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY)), "");
    EXPECT_EQ(DumpText(), "");
    EXPECT_FALSE(G_TDBG.MEMSHOWN);
}

// ---- Disassembly and machine stack ------------------------------------------------------------

TEST_F(LowLevelViews, DisassemblyMixedPlainTypedAddressesAndErrors) {
    // The current address is set by hand to match the second instruction of the reply, which
    // decides the row that gets the arrow.
    G_TDBG.CURRENTPC = 0x401136;
    G_TDBG.CURRENTPCVALID = true;
    // The page has to be visible, or the request would only be marked as pending.
    gtk_widget_show_all(G_TDBG.DISASMPAGE);
    SUBDBGREQUESTDISASSEMBLYREFRESH();
    // One request asks for two things: the listing mixed with source lines (mode 1) and 320 bytes
    // of stack starting 64 below the stack pointer.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9911-data-disassemble -s \"$pc\" -e \"(char*)($pc) + 256\" -- 1",
                                                "9912-data-read-memory-bytes \"(char*)($sp) - 64\" 320"}));
    SUBDBGONDISASSEMBLYLISTED(
        "9911^done,asm_insns=[src_and_asm_line={line=\"13\",file=\"src\\\\prog.bas\",fullname=\"/s/prog.bas\","
        "line_asm_insn=[{address=\"0x0000000000401130\",func-name=\"MAIN\",offset=\"10\",inst=\"mov    eax,0x1\"},"
        "{address=\"0x0000000000401136\",func-name=\"MAIN\",offset=\"16\",inst=\"call   0x401000 <TWICE>\"}]},"
        "src_and_asm_line={line=\"14\",file=\"prog.bas\",line_asm_insn=[{address=\"0x000000000040113b\","
        "func-name=\"MAIN\",offset=\"21\",inst=\"ret\"}]}]");
    // The two source groups are flattened into one row per instruction, and each row repeats its
    // group's file and line.
    ASSERT_EQ(Rows(G_TDBG.DISASMSTORE), 3);
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 1, 0), "=>");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 1, 2), "MAIN+16");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 1, 3), "call   0x401000 <TWICE>");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 1, 5), "#FFF3B0");
    // The file name keeps only its last part, here after a backslash that is escaped in the reply.
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 4), "prog.bas:13");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 1, 4), "prog.bas:13");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 2, 4), "prog.bas:14");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 0), "");
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    // The row of the current address is also selected, not just marked with the arrow and the
    // background.
    ASSERT_TRUE(gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TDBG.DISASMTREE)), &model,
                                                &it));
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    EXPECT_EQ(gtk_tree_path_get_indices(path)[0], 1);
    gtk_tree_path_free(path);

    // Code without lines: the empty mixed list is asked for again plainly, and shows opcodes.
    SUBDBGONDISASSEMBLYLISTED("9911^done,asm_insns=[]");
    // Only the listing is asked for again. The stack read from the first request is not repeated.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9911-data-disassemble -s \"$pc\" -e \"(char*)($pc) + 256\" -- 0"}));
    // A plain listing has no source line, so that column takes the opcodes. Without a function
    // name the name column stays empty.
    SUBDBGONDISASSEMBLYLISTED("9911^done,asm_insns=[{address=\"0x401000\",inst=\"push   rbp\",opcodes=\"55\"}]");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 4), "55");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 2), "");

    // A typed name tries three forms, then shows GDB's message as the only row.
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), " twice ");
    CBDBGONDISASMGOTRIGGERED(nullptr, nullptr);
    SUBDBGONDISASSEMBLYLISTED("9911^error,msg=\"No symbol\"");
    SUBDBGONDISASSEMBLYLISTED("9911^error,msg=\"No symbol\"");
    // The third refusal leaves no form to try. The escaped quotes in its message must come out as
    // plain quotes in the row.
    SUBDBGONDISASSEMBLYLISTED("9911^error,msg=\"No symbol \\\"twice\\\" in current context.\"");
    auto sent = Sent();
    // Three listing forms and one stack read, which went out after the first form and is therefore
    // at index 1.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "9911-data-disassemble -s \"&(TWICE)\" -e \"(char*)(&(TWICE)) + 256\" -- 1");
    EXPECT_EQ(sent[2], "9911-data-disassemble -s \"&(TWICE$)\" -e \"(char*)(&(TWICE$)) + 256\" -- 1");
    EXPECT_EQ(sent[3], "9911-data-disassemble -s \"twice\" -e \"(char*)(twice) + 256\" -- 1");
    ASSERT_EQ(Rows(G_TDBG.DISASMSTORE), 1);
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 0), "!");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 3), "No symbol \"twice\" in current context.");

    // A direct address is tried once; a quote in a typed name stays inside its MI string.
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), "&H1F00");
    // With the stack switched off, the following checks see only the listing commands.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TDBG.HWSTACKCHECK), FALSE);
    CBDBGONDISASMGOTRIGGERED(nullptr, nullptr);
    SUBDBGONDISASSEMBLYLISTED("9911^error");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9911-data-disassemble -s \"0x1F00\" -e \"(char*)(0x1F00) + 256\" -- 1"}));
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 3), "Failed to disassemble memory region");
    // The newline is trimmed from the typed text, while the quote is kept and escaped in both
    // places where the form appears.
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), "x\"\n");
    CBDBGONDISASMGOTRIGGERED(nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9911-data-disassemble -s \"&(X\\\")\" -e \"(char*)(&(X\\\")) + 256\" -- 1"}));

    // Running: the request waits; a restart keeps the typed address, loading forgets it.
    G_TDBG.ISRUNNING = true;
    CBDBGONDISASMGOTRIGGERED(nullptr, nullptr);
    EXPECT_TRUE(G_TDBG.DISASMREFRESHPENDING);
    EXPECT_TRUE(Sent().empty());
    // The argument tells a restart from loading a program. With false, the typed address and the
    // current address survive and only the rows give way to the waiting row.
    SUBDBGCLEARDISASSEMBLYVIEW(false);
    EXPECT_EQ(G_TDBG.DISASMADDREXPR, "x\"");
    EXPECT_TRUE(G_TDBG.CURRENTPCVALID);
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 1), "Waiting for pause...");
    SUBDBGCLEARDISASSEMBLYVIEW(true);
    EXPECT_EQ(G_TDBG.DISASMADDREXPR, "");
    EXPECT_FALSE(G_TDBG.CURRENTPCVALID);
    // The widgets are shared between tests, so the check box goes back to on.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TDBG.HWSTACKCHECK), TRUE);
}

TEST_F(LowLevelViews, ProgramCounterFromStopRecords) {
    SUBDBGSETCURRENTPCFROMSTOPPEDLINE("*stopped,reason=\"end-stepping-range\",frame={addr=\"0x0000555555555189\"}");
    EXPECT_TRUE(G_TDBG.CURRENTPCVALID);
    EXPECT_EQ(G_TDBG.CURRENTPC, 0x555555555189u);
    // An address of zero is no usable program counter, so it makes the stored one invalid.
    SUBDBGSETCURRENTPCFROMSTOPPEDLINE("*stopped,reason=\"signal-received\",frame={addr=\"0x0000000000000000\"}");
    EXPECT_FALSE(G_TDBG.CURRENTPCVALID);
    G_TDBG.CURRENTPC = 5, G_TDBG.CURRENTPCVALID = true;
    // A stop without a frame carries no address and leaves the stored one as it was.
    SUBDBGSETCURRENTPCFROMSTOPPEDLINE("*stopped,reason=\"exited-normally\"");
    EXPECT_TRUE(G_TDBG.CURRENTPCVALID);
}

TEST_F(LowLevelViews, MachineStackWordsOfFullAndPartialReads) {
    G_TDBG.CURRENTPCVALID = false;
    // 640 hex digits are the 320 bytes of one complete stack read.
    const std::string full(640, '0');
    // 64-bit: one block of 320 bytes at sp-64.
    std::string contents = full;
    // Digit 128 is byte 64, where the stack pointer is, since the read starts 64 below it. The
    // bytes EF to 01 are little-endian and must show as 0x0123456789abcdef in row 64 / 8 = 8.
    contents.replace(128, 16, "efcdab8967452301");
    SUBDBGONHWSTACKREAD("9912^done,memory=[{begin=\"0x00007ffe00000000\",offset=\"0x0\",end=\"0x7ffe00000140\","
                        "contents=\"" + contents + "\"}]");
    ASSERT_EQ(Rows(G_TDBG.HWSTACKSTORE), 40);
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 0, 0), "[sp-64]");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 0, 3), "#666666");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 8, 0), "=> [sp+0]");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 8, 1), "0x00007ffe00000040");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 8, 2), "0x0123456789abcdef");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 8, 3), "<null>");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 8, 4), "#FFF3B0");
    // Row 39 is 39 * 8 - 64 = 248 bytes above the stack pointer. Rows below the pointer are grey.
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 39, 0), "[sp+248]");
    EXPECT_EQ(G_TDBG.STACKSLOTCOUNT, 40);

    // The same addresses again: a changed word is red, an unchanged one keeps its colour; a partly
    // read range leaves "??" where any byte of a word is missing.
    SUBDBGONHWSTACKREAD("9912^done,memory=[{begin=\"0x00007ffe00000000\",contents=\"" + std::string(128, '0') +
                        "1100000000000000\"},{begin=\"0x00007ffe00000050\",contents=\"0000000000000000\"},"
                        "{begin=\"0x00007ffe0000005c\",contents=\"ffffffffffffffff\"}]");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 8, 2), "0x0000000000000011");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 8, 3), "#D9381E");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 0, 3), "#666666");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 9, 2), "??");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 10, 2), "0x0000000000000000");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 10, 3), "<null>");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 11, 2), "??");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 12, 2), "??");

    // A refused read shows the waiting row and keeps the values for the next comparison.
    SUBDBGONHWSTACKREAD("9912^error,msg=\"Cannot access memory\"");
    ASSERT_EQ(Rows(G_TDBG.HWSTACKSTORE), 1);
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 0, 1), "Waiting for pause...");
    // The slot count still being 40 shows that the stored words outlived the refusal.
    EXPECT_EQ(G_TDBG.STACKSLOTCOUNT, 40);

    // 32-bit: 80 words of 4 bytes with 8-digit addresses; words at new addresses are not marked.
    SUBDBGONHWSTACKREAD("9912^done,memory=[{begin=\"0x0804f000\",contents=\"" + std::string(600, '1') + "\"}]");
    ASSERT_EQ(Rows(G_TDBG.HWSTACKSTORE), 80);
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 16, 0), "=> [sp+0]");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 16, 1), "0x0804f040");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 16, 2), "0x11111111");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 16, 3), "<null>");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 79, 0), "[sp+252]");
    EXPECT_EQ(Cell(G_TDBG.HWSTACKSTORE, 79, 2), "??");

    // With HW Stack off nothing is read.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TDBG.HWSTACKCHECK), FALSE);
    // Drops whatever was echoed so far, so that the next check covers only the refused request.
    Sent();
    SUBDBGREQUESTHWSTACKREFRESH();
    EXPECT_TRUE(Sent().empty());
    // Switching the stack back on reads it at once, without waiting for the next stop.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TDBG.HWSTACKCHECK), TRUE);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9912-data-read-memory-bytes \"(char*)($sp) - 64\" 320"}));
}

// ---- Threads ----------------------------------------------------------------------------------

TEST_F(LowLevelViews, ThreadListSwitchAndBreakForOneThread) {
    // The entries differ in what they lack. Thread 1 has a file but no line, thread 3 has neither
    // function nor file, and the entry with id 0 is not a thread to list.
    const std::string list =
        "9916^done,threads=[{id=\"2\",target-id=\"Thread 0x7ffff7d8a6c0 (LWP 101)\",name=\"thr\\\"s\","
        "frame={level=\"0\",addr=\"0x0000555555555189\",func=\"WORKER\",args=[{name=\"ARG\",value=\"0x0\"}],"
        "file=\"threads.bas\",fullname=\"/src/my \\\"app\\\"/threads.bas\",line=\"4\"},state=\"stopped\",core=\"1\"},"
        "{id=\"1\",target-id=\"Thread 0x7ffff7d8b740 (LWP 100)\",frame={level=\"0\",addr=\"0x00007ffff7e1e0ca\","
        "func=\"pthread_join\",args=[],file=\"pthread_join.c\"},state=\"stopped\"},"
        "{id=\"3\",target-id=\"Thread 3\",frame={level=\"0\",addr=\"0x0000000000001234\",args=[]},state=\"stopped\"},"
        "{id=\"0\",target-id=\"skipped\"}],current-thread-id=\"2\"";
    SUBDBGONTHREADSLISTED(list);
    ASSERT_EQ(Rows(G_TDBG.THREADSSTORE), 3);
    // Columns in store order. The background marks the current thread, and the last two columns
    // hold the full path and line that a breakpoint on this thread uses.
    const std::vector<std::string> row0 = {"*", "2", "Thread 0x7ffff7d8a6c0 (LWP 101)", "thr\"s", "stopped", "WORKER",
                                           "threads.bas:4", "2", "#FFF3B0", "/src/my \"app\"/threads.bas", "4"};
    for (int c = 0; c < 11; ++c) EXPECT_EQ(Cell(G_TDBG.THREADSSTORE, 0, c), row0[(size_t)c]) << c;
    EXPECT_EQ(Cell(G_TDBG.THREADSSTORE, 1, 0), "");
    EXPECT_EQ(Cell(G_TDBG.THREADSSTORE, 1, 6), "pthread_join.c");
    EXPECT_EQ(Cell(G_TDBG.THREADSSTORE, 1, 8), "<null>");
    EXPECT_EQ(Cell(G_TDBG.THREADSSTORE, 2, 5), "??");
    // Without a file the location column falls back to the frame's address.
    EXPECT_EQ(Cell(G_TDBG.THREADSSTORE, 2, 6), "0x0000000000001234");
    EXPECT_EQ(G_TDBG.CURTHREADID, 2);

    // Without "threads=[" the list stays; an empty list or a refusal shows the waiting row.
    SUBDBGONTHREADSLISTED("9916^done,current-thread-id=\"2\"");
    EXPECT_EQ(Rows(G_TDBG.THREADSSTORE), 3);
    SUBDBGONTHREADSLISTED("9916^done,threads=[]");
    EXPECT_EQ(Cell(G_TDBG.THREADSSTORE, 0, 1), "Waiting for start...");
    SUBDBGONTHREADSLISTED(list);
    SUBDBGONTHREADSLISTED("9916^error,msg=\"No registers.\"");
    EXPECT_EQ(Rows(G_TDBG.THREADSSTORE), 1);
    // Fills the list again, because the switching steps below need to know the current thread and
    // the rows.
    SUBDBGONTHREADSLISTED(list);
    Sent();

    // One switch in flight; the current thread is not switched to.
    SUBDBGSWITCHTOGDBTHREAD(2);
    // This request goes out and stays unanswered, so the one for thread 3 after it is ignored
    // instead of queued.
    SUBDBGSWITCHTOGDBTHREAD(1);
    SUBDBGSWITCHTOGDBTHREAD(3);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9917-thread-select 1"}));
    SUBDBGONTHREADSELECTED("9917^done,new-thread-id=\"1\",frame={level=\"0\",addr=\"0x00007ffff7e1e0ca\","
                           "func=\"pthread_join\",args=[]}");
    EXPECT_EQ(DbgStatusText(), "Thread #1: pthread_join()");
    // The program counter comes from the frame in the answer, so the arrow in the listing can
    // follow the new thread without a stop record.
    EXPECT_EQ(G_TDBG.CURRENTPC, 0x7ffff7e1e0cau);
    auto sent = Sent();
    ASSERT_GE(sent.size(), 4u);
    // A switch changes the frame that everything else depends on, so the thread list, call stack
    // and variables are asked for again, with the registers last.
    EXPECT_EQ(sent[0], "9916-thread-info");
    EXPECT_EQ(sent[1], "-stack-list-frames");
    EXPECT_EQ(sent[2], "-stack-list-variables --no-values");
    EXPECT_EQ(sent.back(), "-data-list-register-values x");
    // Both pages are hidden here, so their reads are only marked and wait until they are shown.
    EXPECT_TRUE(G_TDBG.MEMREFRESHPENDING);
    EXPECT_TRUE(G_TDBG.DISASMREFRESHPENDING);
    // The first switch is finished, so this one is sent. Its refusal must clear the requested
    // thread, or later switches would be blocked.
    SUBDBGSWITCHTOGDBTHREAD(3);
    SUBDBGONTHREADSELECTED("9917^error,msg=\"Invalid thread id: 3\"");
    EXPECT_EQ(G_TDBG.SELTHREADID, 0);
    Sent();

    // Break at the thread's line, the location as an MI string; a thread without a line only logs.
    G_TDBG.THREADCTXID = 2;
    CBDBGONCTXTHREADBREAKHERE(nullptr, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "-break-insert -c \"$_thread == 2\" \"/src/my \\\"app\\\"/threads.bas:4\""}));
    G_TDBG.THREADCTXID = 3;
    CBDBGONCTXTHREADBREAKHERE(nullptr, nullptr);
    // The log is checked before Sent() is called, because that call empties it.
    EXPECT_NE(DbgLogText().find("[Threads] Thread #3 has no source line info at current PC.\n"), std::string::npos);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(LowLevelViews, SchedulerLockingIsStoredWithoutATargetAndSentWhileLive) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(G_TDBG.SCHEDLOCKMENU));
    // Without a target there is nobody to send the setting to, so the choice only goes into the
    // index and the label.
    G_TDBG.TARGETSTATE = 0;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 2)), TRUE);
    EXPECT_EQ(G_TDBG.SCHEDLOCKINDEX, 2);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(G_TDBG.SCHEDLOCKLABEL)), "On (Only current thread runs)");
    EXPECT_TRUE(Sent().empty());
    Paused();
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 1)), TRUE);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-gdb-set scheduler-locking step"}));
    // Ends on the first item, so the shared menu is left at "off" for later tests.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 0)), TRUE);
    g_list_free(items);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-gdb-set scheduler-locking off"}));
}

TEST_F(LowLevelViews, AnAnswerToAnEarlierReadIsDropped) {
    ShowMemoryPage();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The commands now have a descriptor to be written to. Nothing reads the pipe, which is fine
    // because the few short commands fit in its buffer.
    G_TDBG.GDBSTDINFD = fds[1];
    // "&(G)" is refused, then Previous Page asks again before the retry of the first read is answered.
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.MEMADDRENTRY), "g");
    CBDBGONMEMGOTRIGGERED(nullptr, nullptr);
    // The refusal sends the second form, "&(G$)". Previous Page then starts again from the first
    // form with an offset, so two reads are unanswered at this point.
    SUBDBGONMEMORYREAD("9906^error,msg=\"No symbol \\\"G\\\" in current context.\"");
    CBDBGONMEMNAVCLICKED(nullptr, GINT_TO_POINTER(-1));
    // This answers the older of the two reads, so it must not fill the dump under the newer
    // address.
    ReadPage(0x07);
    EXPECT_FALSE(G_TDBG.MEMSHOWN);
    EXPECT_EQ(G_TDBG.MEMADDRSENT, "(char*)(&(G)) - 256");
    // This is the answer to the paged read. The retry moves to the next form and keeps the offset
    // of -256.
    SUBDBGONMEMORYREAD("9906^error,msg=\"No symbol \\\"G\\\" in current context.\"");
    EXPECT_EQ(G_TDBG.MEMADDRSENT, "(char*)(&(G$)) - 256");
    ReadPage(0x07);
    EXPECT_TRUE(G_TDBG.MEMSHOWN);

    // The same for listings: the stop's listing answered after a typed name's is not shown.
    gtk_widget_show_all(G_TDBG.DISASMPAGE);
    SUBDBGREQUESTDISASSEMBLYREFRESH();
    gtk_entry_set_text(GTK_ENTRY(G_TDBG.DISASMADDRENTRY), "twice");
    CBDBGONDISASMGOTRIGGERED(nullptr, nullptr);
    // Answers come in the order of the commands, so the first listing belongs to the refresh and
    // the second to the typed name.
    SUBDBGONDISASSEMBLYLISTED("9911^done,asm_insns=[{address=\"0x401000\",inst=\"stale\"}]");
    EXPECT_NE(Cell(G_TDBG.DISASMSTORE, 0, 3), "stale");
    SUBDBGONDISASSEMBLYLISTED("9911^done,asm_insns=[{address=\"0x401000\",func-name=\"TWICE\",inst=\"push rbp\"}]");
    EXPECT_EQ(Cell(G_TDBG.DISASMSTORE, 0, 3), "push rbp");
    // The descriptor is taken out of the record before the pipe is closed, so the reset after the
    // test cannot write to a closed one.
    G_TDBG.GDBSTDINFD = -1;
    close(fds[0]);
    close(fds[1]);
}
