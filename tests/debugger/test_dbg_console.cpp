// The GDB command entry: what each typed text sends, the history and its walk, the width.
#include <gdk/gdkkeysyms.h>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/gui_debug.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// Works on the real entry widget through its signals and reads what was sent from the echoed
// commands. The history is global and is emptied before each test.
class CommandEntry : public ::testing::Test {
protected:
    GtkWidget* entry = nullptr;
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        DbgReset();
        G_TDBG.TARGETSTATE = 1;
        SUBDBGSYNCTOOLBARBUTTONSUI();
        entry = G_TDBG.CMDENTRY;
        // Key() needs the entry's window, which exists once the entry is realized.
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_realized(entry); }));
        G_IDBGCMDHISTORYCOUNT = 0;
        // An index of -1 means that the history is not being walked.
        G_IDBGCMDHISTORYNAVIDX = -1;
    }
    void TearDown() override {
        if (TestHasDisplay()) DbgReset();
    }
    void Enter(const std::string& text) {
        // "activate" is the signal the Return key gives, so this equals typing the text and
        // pressing it.
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
        g_signal_emit_by_name(entry, "activate");
    }
    // Whether the entry handled the key.
    bool Key(guint keyval) {
        GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
        ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(entry)));
        ev->key.keyval = keyval;
        gboolean handled = FALSE;
        g_signal_emit_by_name(entry, "key-press-event", ev, &handled);
        gdk_event_free(ev);
        return handled;
    }
    std::string Text() { return gtk_entry_get_text(GTK_ENTRY(entry)); }
    std::vector<std::string> History() {
        // The array has a fixed size; entries past the count are leftovers and are not part of the
        // history.
        return std::vector<std::string>(G_ADBGCMDHISTORY.begin(), G_ADBGCMDHISTORY.begin() + G_IDBGCMDHISTORYCOUNT);
    }
};

}  // namespace

TEST_F(CommandEntry, ConsoleCommandsAreWrappedAndMachineCommandsGoAsTyped) {
    // Text starting with "-" goes as typed, with each CR or LF turned into a blank. Other text is
    // trimmed and wrapped as a console command, with quotes, backslashes and control characters
    // escaped: a byte of value 1 becomes \001.
    struct Case {
        const char* typed;
        const char* sent;  // null: nothing
    } cases[] = {
        {"info registers rip", "-interpreter-exec console \"info registers rip\""},
        {"  print \"a\\\\b\"  ", "-interpreter-exec console \"print \\\"a\\\\\\\\b\\\"\""},
        {"-stack-list-frames", "-stack-list-frames"},
        {"info line\n-break-info", "-interpreter-exec console \"info line\\n-break-info\""},
        {"echo \t\x01", "-interpreter-exec console \"echo \\t\\001\""},
        {"-break-info\r\n-gdb-exit", "-break-info  -gdb-exit"},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        size_t before = DbgEchoedCommands().size();
        Enter(c.typed);
        auto sent = DbgEchoedCommands();
        ASSERT_EQ(sent.size(), before + (c.sent ? 1 : 0));
        if (c.sent) {
            EXPECT_EQ(sent.back(), c.sent);
        }
        EXPECT_EQ(Text(), "");
    }
    // Nothing sent begins a second line.
    for (const auto& line : DbgEchoedCommands()) EXPECT_NE(line.rfind("-gdb-exit", 0), 0u);
    // Seven texts were entered, but the blank one is neither sent nor remembered.
    EXPECT_EQ(G_IDBGCMDHISTORYCOUNT, 6);
}

TEST_F(CommandEntry, TheHistoryKeepsDistinctNeighboursAndIsWalkedWithTheArrows) {
    EXPECT_FALSE(Key(GDK_KEY_Up));  // nothing to walk
    for (const char* c : {"A", "A", "B", "A"}) Enter(c);
    // An entry equal to the one just before it is not stored again; the later "A" is, because "B"
    // lies between.
    EXPECT_EQ(History(), (std::vector<std::string>{"A", "B", "A"}));
    for (int i = 0; i < 40; ++i) Enter("c" + std::to_string(i));
    ASSERT_EQ(G_IDBGCMDHISTORYCOUNT, 32);
    // Three entries and forty more make 43. The oldest 11 fall out, which are A, B, A and c0 to
    // c7.
    EXPECT_EQ(G_ADBGCMDHISTORY[0], "c8");
    EXPECT_EQ(G_ADBGCMDHISTORY[31], "c39");

    G_IDBGCMDHISTORYCOUNT = 0;
    for (const char* c : {"A", "B", "C"}) Enter(c);
    gtk_entry_set_text(GTK_ENTRY(entry), "draft");
    EXPECT_FALSE(Key(GDK_KEY_Down));  // not walking: passed on
    EXPECT_FALSE(Key(GDK_KEY_Left));
    std::vector<std::string> shown;
    // The fourth Up stays at the oldest entry. The last Down leaves the walk and brings back the
    // text that was there before it began.
    for (guint k : {GDK_KEY_Up, GDK_KEY_Up, GDK_KEY_Up, GDK_KEY_Up, GDK_KEY_Down, GDK_KEY_Down, GDK_KEY_Down}) {
        EXPECT_TRUE(Key(k));
        shown.push_back(Text());
        // The cursor goes to the end each time, ready for typing on.
        EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry)), (gint)Text().size());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"C", "B", "A", "A", "B", "C", "draft"}));
    EXPECT_EQ(G_IDBGCMDHISTORYNAVIDX, -1);
    EXPECT_FALSE(Key(GDK_KEY_Down));

    // An edited entry of the walk is sent as edited and the walk ends.
    Key(GDK_KEY_Up);
    gtk_entry_set_text(GTK_ENTRY(entry), "C2");
    g_signal_emit_by_name(entry, "activate");
    // The edited text is added as a new entry, and the "C" it came from stays as it was.
    EXPECT_EQ(History(), (std::vector<std::string>{"A", "B", "C", "C2"}));
    EXPECT_EQ(G_IDBGCMDHISTORYNAVIDX, -1);
}

TEST_F(CommandEntry, TheEntryWidensWhileFocused) {
    GtkWidget* row = gtk_widget_get_parent(entry);
    // Puts width, packing flags, padding and side into one text, so a single comparison covers
    // them all.
    auto packing = [&] {
        gboolean expand = FALSE, fill = FALSE;
        guint padding = 0;
        GtkPackType type = GTK_PACK_START;
        gtk_box_query_child_packing(GTK_BOX(row), entry, &expand, &fill, &padding, &type);
        return std::to_string(gtk_entry_get_width_chars(GTK_ENTRY(entry))) + (expand ? " expand" : "") +
               (fill ? " fill" : "") + " " + std::to_string(padding) + (type == GTK_PACK_END ? " end" : " start");
    };
    EXPECT_EQ(packing(), "12 2 end");
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    // Starts as TRUE so that the check proves the handler's own FALSE, which lets GTK's focus
    // handling go on.
    gboolean handled = TRUE;
    g_signal_emit_by_name(entry, "focus-in-event", ev, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(packing(), "38 expand fill 2 end");
    g_signal_emit_by_name(entry, "focus-out-event", ev, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(packing(), "12 2 end");
    gdk_event_free(ev);
}
