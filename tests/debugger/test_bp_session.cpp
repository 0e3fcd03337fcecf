// Breakpoints, conditions, watchpoints and the command entry on real GDB, with a fixture whose
// lines GDB reports as lines of prog.bas.
#include <algorithm>

#include "dbg_test_dialogs.h"
#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/gui_debug.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// Both parts are needed for a stop that can be inspected; a program that has ended shows as state
// 1 instead.
bool Paused() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// Compares whole commands, token included, and looks through everything echoed since the last
// reset, so a match may come from an earlier step of the same test.
bool Echoed(const std::string& command) {
    auto cmds = DbgEchoedCommands();
    return std::find(cmds.begin(), cmds.end(), command) != cmds.end();
}

// The value is transformed to text whatever the column's type, so a boolean reads as "TRUE" and a
// number as "1". An unset text gives "", a row past the end "<no row>".
std::string Cell(int row, int col) {
    GtkTreeIter it;
    GtkTreeModel* m = GTK_TREE_MODEL(G_TDBG.BPSTORE);
    if (!gtk_tree_model_iter_nth_child(m, &it, nullptr, row)) return "<no row>";
    GValue v = G_VALUE_INIT;
    gtk_tree_model_get_value(m, &it, col, &v);
    GValue s = G_VALUE_INIT;
    g_value_init(&s, G_TYPE_STRING);
    g_value_transform(&v, &s);
    std::string out = g_value_get_string(&s) ? g_value_get_string(&s) : "";
    g_value_unset(&v);
    g_value_unset(&s);
    return out;
}

// Takes a line counted from 1, while Scintilla counts from 0. The mask 0xE keeps markers 1 to 3
// and drops the others. The tests below find marker 1 for a plain breakpoint, 2 for one with a
// condition and 3 for a disabled one.
int MarkersOn(int line) {
    return (int)(scintilla_send_message(SCINTILLA(DbgUi().EDITOR), SCI_MARKERGET, (uptr_t)(line - 1), 0) & 0xE);
}

// Each test gets a freshly built program in its own folder and an editor page standing for
// prog.bas. The stepping helpers read the Debug page, so they depend on the raw GDB records that
// SetUp turns on.
class BreakpointSession : public ::testing::Test {
protected:
    std::string dir, exe, source;
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        if (!DbgHasGdb()) GTEST_SKIP() << "no gdb";
        DbgReset();
        // Must follow DbgReset, which turns it off. Without raw records the log has no "*stopped"
        // or "^done" to wait for.
        G_TDBG.RAWMILOG = true;
        G_TDBG.RECENTCOUNT = 0;
        dir = MakeTempDir("zunvar-bps");
        exe = DbgBuildFixture(DbgFixture("breakpoints.c"), dir, "bp");
        ASSERT_FALSE(exe.empty());
        // The path is put together from the fixture's folder, since the breakpoint commands and
        // the saved "bp=" lines are compared with it in full.
        source = FNEXTRACTDIR(DbgFixture("breakpoints.c")) + "/prog.bas";
        // The editor shows prog.bas, as the debugger's locations name it.
        GtkWidget* sci = DbgUi().EDITOR;
        FNGETTABFROMWIDGET(sci)->FILEPATH = source;
        scintilla_send_message(SCINTILLA(sci), SCI_SETREADONLY, 0, 0);
        scintilla_send_message(SCINTILLA(sci), SCI_SETTEXT, 0, (sptr_t) "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n");
    }
    void TearDown() override {
        // GoogleTest runs TearDown after a skipped SetUp too. Without a display the reset must not
        // run, as it would build widgets; without GDB, dir is still empty.
        if (!TestHasDisplay()) return;
        G_TDBG.RECENTCOUNT = 0;
        DbgReset();
        if (!dir.empty()) RemoveTree(dir);
    }
    // The toggle command works on the caret's line in the front page, so the editor's page is also
    // brought forward.
    void CaretTo(int line) {
        scintilla_send_message(SCINTILLA(DbgUi().EDITOR), SCI_GOTOLINE, (uptr_t)(line - 1), 0);
        gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 0);
    }
    // Calls the handler the way a menu item does, with the command id as its data: 551 toggles a
    // breakpoint, 552 continues.
    void Command(int id) { CBONCOMMANDACTION(nullptr, GINT_TO_POINTER(id)); }
    // Counts GDB's raw stop records, so a caller can tell a new stop from the one it started at,
    // even when both are on the same line.
    static size_t Stops() {
        std::string log = DbgLogText();
        size_t n = 0;
        for (size_t at = log.find("*stopped"); at != std::string::npos; at = log.find("*stopped", at + 1)) ++n;
        return n;
    }
    // Continues and waits for the next stop.
    ::testing::AssertionResult Continue() {
        // Counted before the command goes out: just after it the old pause may still show, and
        // Paused() alone would then pass too early.
        size_t before = Stops();
        Command(552);
        if (PumpUntil([&] { return Stops() > before && Paused(); }, std::chrono::seconds(20)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << DbgLogText();
    }
    ::testing::AssertionResult StopAt(int line, const std::string& status) {
        // Waits for the line, then compares the status text once; an empty status means it is not
        // checked.
        if (PumpUntil([&] { return Paused() && G_TDBG.EXECLINE == line; }, std::chrono::seconds(20)) &&
            (status.empty() || DbgStatusText() == status))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "line " << G_TDBG.EXECLINE << " status " << DbgStatusText() << "\n"
                                             << DbgLogText();
    }
};

}  // namespace

TEST_F(BreakpointSession, ToggleHitConditionDisableAndDelete) {
    SUBDBGLOADTARGETEXECUTABLE(exe, false);
    CaretTo(6);
    Command(551);  // Toggle Breakpoint, before the program runs
    EXPECT_TRUE(Echoed("-break-insert \"" + source + ":6\""));
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.BPCOUNT == 1; }, std::chrono::seconds(10))) << DbgLogText();
    const int n = G_TDBG.BREAKPOINTS[0].NUMBER;
    const std::string num = std::to_string(n);
    EXPECT_EQ(Cell(0, 4), "TRUE");
    EXPECT_EQ(MarkersOn(6), 1 << 1);
    // The saved fields include the line, the ignore count in fourth place and the condition last,
    // here empty.
    EXPECT_NE(ReadFile(FNDBGGETAPPCONFIGFILEPATH()).find("bp=" + source + "|6|1|0|\n"), std::string::npos);

    SUBDBGSTARTORRESTARTSESSION();
    ASSERT_TRUE(StopAt(11, ""));
    ASSERT_TRUE(Continue());
    ASSERT_TRUE(StopAt(6, "Breakpoint: MAIN() [line 6]"));
    // The hit count can arrive after the stop itself, so it is waited for.
    ASSERT_TRUE(PumpUntil([] { return Cell(0, 7) == "1"; })) << Cell(0, 7);

    // The editor menu's item opens the dialog; the condition goes to GDB with the local's name.
    ASSERT_TRUE(
        PumpUntil([] { return DbgVarCell(G_TDBG.INSPECTSTORE, "v_root_I$1", 1) == "1"; }, std::chrono::seconds(10)));
    // Builds the menu afresh on each call, so the item's state fits the present moment. "<no
    // item>" means that the item is missing or greyed out, "<no dialog>" that it opened nothing.
    auto edit_from_menu = [&](const char* condition) {
        GtkWidget* menu = FNBUILDEDITORCONTEXTMENU(DbgUi().EDITOR);
        GtkWidget* item = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* i = items; i; i = i->next)
            if (GTK_IS_MENU_ITEM(i->data) &&
                g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)), "Edit Condition / Ignore Count...") == 0)
                item = GTK_WIDGET(i->data);
        g_list_free(items);
        std::string title = "<no item>";
        if (item && gtk_widget_get_sensitive(item))
            title = DbgAnswerDialog(
                [&] { gtk_menu_item_activate(GTK_MENU_ITEM(item)); },
                [&](GtkWidget* d) { gtk_entry_set_text(GTK_ENTRY(DbgFindNamed(d, "dbg_bp_cond")), condition); },
                GTK_RESPONSE_ACCEPT);
        gtk_widget_destroy(menu);
        return title;
    };
    EXPECT_EQ(edit_from_menu("i = 3"), "Breakpoint #" + num + " (prog.bas:6)");
    // The token is 9908 followed by the breakpoint's number, so for breakpoint 2 the command
    // starts with "99082" and GDB's answer with "99082^done". The typed "i = 3" goes out in C form
    // with the local's symbol name.
    EXPECT_TRUE(Echoed("9908" + num + "-break-condition " + num + " \"I$1 == 3\""));
    EXPECT_EQ(Cell(0, 5), "i = 3");
    ASSERT_TRUE(Continue());
    ASSERT_TRUE(StopAt(6, ""));
    ASSERT_TRUE(
        PumpUntil([] { return DbgVarCell(G_TDBG.INSPECTSTORE, "v_root_I$1", 1) == "3"; }, std::chrono::seconds(10)))
        << DbgLogText();
    // From i = 1 the program runs past i = 2 and stops at 3. GDB does not count a pass whose
    // condition is false, so the count goes from 1 to 2, not to 3.
    ASSERT_TRUE(PumpUntil([] { return Cell(0, 7) == "2"; })) << Cell(0, 7);

    // A comparison with an empty literal is taken at the first form.
    EXPECT_EQ(edit_from_menu("s <> \"\""), "Breakpoint #" + num + " (prog.bas:6)");
    // The empty literal's quotes are escaped, as the whole condition is itself a quoted argument.
    EXPECT_TRUE(Echoed("9908" + num + "-break-condition " + num + " \"S$1 != \\\"\\\"\""));
    // Both edits use the same token, so the first "^done" belongs to "i = 3" and only a second one
    // answers this edit.
    ASSERT_TRUE(PumpUntil([&] {
        std::string log = DbgLogText();
        size_t first = log.find("9908" + num + "^done");
        return first != std::string::npos && log.find("9908" + num + "^done", first + 1) != std::string::npos;
    }));
    EXPECT_EQ(G_TDBG.BREAKPOINTS[0].CONDSTAGE, 0);
    EXPECT_EQ(MarkersOn(6), 1 << 2);

    // Disable from the list's menu.
    G_TDBG.BPCTXNUMBER = n;
    // The handler finds its breakpoint through BPCTXNUMBER. The disabled marker then replaces the
    // condition's, although the condition is still set.
    CBDBGONCTXBPTOGGLEEN(nullptr, nullptr);
    EXPECT_TRUE(Echoed("-break-disable " + num));
    EXPECT_EQ(MarkersOn(6), 1 << 3);

    // Toggling again deletes it; the marker goes with GDB's answer.
    CaretTo(6);
    Command(551);
    EXPECT_TRUE(Echoed("9901-break-delete " + num));
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.BPCOUNT == 0; }, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_EQ(MarkersOn(6), 0);
    EXPECT_EQ(Cell(0, 0), "<no row>");
    EXPECT_EQ(ReadFile(FNDBGGETAPPCONFIGFILEPATH()).find("bp="), std::string::npos);
    // With no breakpoint left, the program runs to its end.
    Command(552);
    EXPECT_TRUE(PumpUntil([] { return G_TDBG.TARGETSTATE == 1; }, std::chrono::seconds(20))) << DbgLogText();
}

TEST_F(BreakpointSession, AConditionOnALocalSurvivesTheNextLoad) {
    // Written after SetUp, whose reset deletes this file, and before the load that reads it.
    WriteFile(FNDBGGETAPPCONFIGFILEPATH(), "[Project_0]\nexe=" + exe + "\nbp=" + source + "|6|1|0|i = 4\n");
    SUBDBGLOADAPPCONFIG();
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    // The local's name comes from GDB's symbols at the line: the condition is in before the program runs.
    ASSERT_TRUE(StopAt(11, ""));
    EXPECT_TRUE(Echoed("9919-break-insert -c \"I$1 == 4\" \"" + source + ":6\"")) << DbgLogText();
    // Two forms are kept: GDBCOND holds what GDB was given, while the list and the saved file keep
    // the text as typed.
    EXPECT_EQ(G_TDBG.BREAKPOINTS[0].GDBCOND, "I$1 == 4");
    ASSERT_TRUE(Continue());
    ASSERT_TRUE(StopAt(6, "Breakpoint: MAIN() [line 6]"));
    ASSERT_TRUE(
        PumpUntil([] { return DbgVarCell(G_TDBG.INSPECTSTORE, "v_root_I$1", 1) == "4"; }, std::chrono::seconds(10)))
        << DbgLogText();
    EXPECT_EQ(Cell(0, 5), "i = 4");
    // The passes with i = 1 to 3 fail the condition and are not counted, so the stop at i = 4 is
    // hit 1.
    EXPECT_EQ(Cell(0, 7), "1");
    EXPECT_NE(ReadFile(FNDBGGETAPPCONFIGFILEPATH()).find("bp=" + source + "|6|1|0|i = 4\n"), std::string::npos);
}

TEST_F(BreakpointSession, AnIgnoreCountIsSpentOnceAndItsEditKeepsTheCondition) {
    // The fourth field asks for one ignored hit: the pass with i = 1 is skipped and the first stop
    // comes at i = 2.
    WriteFile(FNDBGGETAPPCONFIGFILEPATH(), "[Project_0]\nexe=" + exe + "\nbp=" + source + "|6|1|1|\n");
    SUBDBGLOADAPPCONFIG();
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(StopAt(11, ""));
    EXPECT_TRUE(Echoed("-break-insert -i 1 \"" + source + ":6\""));
    ASSERT_TRUE(Continue());
    ASSERT_TRUE(StopAt(6, ""));
    ASSERT_TRUE(
        PumpUntil([] { return DbgVarCell(G_TDBG.INSPECTSTORE, "v_root_I$1", 1) == "2"; }, std::chrono::seconds(10)))
        << DbgLogText();
    // The count is spent: GDB's record of the hit has no "ignore", and the next session gets none.
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.BREAKPOINTS[0].IGNORECOUNT == 0; })) << DbgLogText();
    EXPECT_EQ(Cell(0, 6), "");
    EXPECT_NE(ReadFile(FNDBGGETAPPCONFIGFILEPATH()).find("bp=" + source + "|6|1|0|\n"), std::string::npos);

    // A condition while paused; the program then runs to its end.
    const int n = G_TDBG.BREAKPOINTS[0].NUMBER;
    const std::string num = std::to_string(n);
    SUBDBGCONFIGUREBREAKPOINTPROPS(n, "i = 4", 0, true);
    ASSERT_TRUE(PumpUntil([&] { return DbgLogText().find("9908" + num + "^done") != std::string::npos; }))
        << DbgLogText();
    // Continues to the next stop, or to the program's end.
    auto run_on = [&] {
        // Unlike Continue, this accepts the program's end, which GDB also reports with a
        // "*stopped" record.
        size_t before = Stops();
        Command(552);
        return PumpUntil([&] { return Stops() > before && (G_TDBG.TARGETSTATE == 1 || Paused()); },
                         std::chrono::seconds(20));
    };
    // From i = 2 the first run stops at i = 4; no later pass meets the condition, so the second
    // reaches the end.
    ASSERT_TRUE(run_on());
    ASSERT_EQ(G_TDBG.EXECLINE, 6);
    ASSERT_TRUE(run_on());
    ASSERT_EQ(G_TDBG.TARGETSTATE, 1) << DbgLogText();

    // With the program ended, only the ignore count is edited: that alone goes to GDB.
    size_t before = DbgEchoedCommands().size();
    SUBDBGCONFIGUREBREAKPOINTPROPS(n, "i = 4", 1, true);
    auto cmds = DbgEchoedCommands();
    EXPECT_EQ(std::vector<std::string>(cmds.begin() + (long)before, cmds.end()),
              (std::vector<std::string>{"-break-after " + num + " 1"}));
    EXPECT_EQ(G_TDBG.BREAKPOINTS[0].GDBCOND, "I$1 == 4");
    // The next run skips the one hit the condition lets through, so it never stops at line 6.
    SUBDBGSTARTORRESTARTSESSION();
    ASSERT_TRUE(StopAt(11, ""));
    ASSERT_TRUE(run_on());
    EXPECT_EQ(G_TDBG.TARGETSTATE, 1) << "stopped at line " << G_TDBG.EXECLINE << "\n" << DbgLogText();
}

TEST_F(BreakpointSession, WatchpointsAndTheCommandEntry) {
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(StopAt(11, ""));
    // This machine's debug registers never fire: the write watchpoint is GDB's software one.
    SUBDBGSENDCOMMAND("-gdb-set can-use-hw-watchpoints 0");
    // The typed g is tried as "G" and then as "G$". One list entry after two commands shows that
    // only one of them took, and the list keeps the name as typed.
    std::string title = DbgAnswerDialog(
        [] { CBDBGONADDWATCHPOINTCLICKED(nullptr, nullptr); },
        [](GtkWidget* d) { gtk_entry_set_text(GTK_ENTRY(DbgFindNamed(d, "dbg_wp_expr")), "g"); }, GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(title, "Add Watchpoint (Hardware Data Breakpoint)");
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.BPCOUNT == 1; }, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_TRUE(Echoed("9909-break-watch \"G\""));
    EXPECT_TRUE(Echoed("9909-break-watch \"G$\""));
    EXPECT_EQ(Cell(0, 1), "[Watch: write]");
    EXPECT_EQ(Cell(0, 3), "g");
    const std::string num = std::to_string(G_TDBG.BREAKPOINTS[0].NUMBER);

    ASSERT_TRUE(Continue());
    // Only the start of the status is compared, up to the old and new value of the variable.
    EXPECT_EQ(DbgStatusText().rfind("Watchpoint #" + num + " (7 -> 8)", 0), 0u) << DbgStatusText();
    EXPECT_EQ(Cell(0, 7), "1");

    // From the variables menu: sent as given, and the Breakpoints page comes forward.
    SUBDBGSENDCOMMAND("-gdb-set can-use-hw-watchpoints 1");
    G_TDBG.VARCTXEXPR = "G$";
    // The data value 1 asks for a read watchpoint, sent with -r.
    CBDBGONCTXADDWATCHPOINT(nullptr, GINT_TO_POINTER(1));
    EXPECT_TRUE(Echoed("9909-break-watch -r \"G$\""));
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.BPCOUNT == 2; }, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_EQ(Cell(1, 1), "[Watch: read]");
    GtkNotebook* nb = GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK);
    EXPECT_EQ(gtk_notebook_get_nth_page(nb, gtk_notebook_get_current_page(nb)), G_TDBG.BPPAGE);

    // The command entry: a console command goes wrapped and Up brings it back.
    GtkWidget* entry = G_TDBG.CMDENTRY;
    gtk_entry_set_text(GTK_ENTRY(entry), "info frame");
    g_signal_emit_by_name(entry, "activate");
    EXPECT_TRUE(Echoed("-interpreter-exec console \"info frame\""));
    EXPECT_TRUE(
        PumpUntil([] { return DbgLogText().find("Stack level 0") != std::string::npos; }, std::chrono::seconds(10)));
    GdkEvent* up = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event also drops a reference to its window, so the event needs one of its own.
    up->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(entry)));
    up->key.keyval = GDK_KEY_Up;
    gboolean handled = FALSE;
    g_signal_emit_by_name(entry, "key-press-event", up, &handled);
    gdk_event_free(up);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "info frame");

    // A pasted line break starts no second command.
    gtk_entry_set_text(GTK_ENTRY(entry), "info line\n-break-info");
    g_signal_emit_by_name(entry, "activate");
    // GDB takes the second line as part of the argument to "info line" and complains about it. The
    // raw record escapes the quote, hence the backslash in the search text.
    EXPECT_TRUE(PumpUntil([] { return DbgLogText().find("-break-info\\\" not defined") != std::string::npos; },
                          std::chrono::seconds(10)))
        << DbgLogText();
    for (const auto& c : DbgEchoedCommands()) EXPECT_NE(c.rfind("-break-info", 0), 0u) << c;
    // A "BreakpointTable=" record is what GDB answers to -break-info, so its absence shows that
    // the command did not run.
    EXPECT_EQ(DbgLogText().find("BreakpointTable="), std::string::npos);
}
