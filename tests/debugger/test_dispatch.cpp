// The line assembler, the record dispatcher, the Debug page log and the toolbar's states.
#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "editor/sci_compat.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// The length is passed along with the data, so a zero byte inside the string reaches the assembler
// instead of ending the input.
void Feed(const std::string& bytes) { SUBDBGFEEDGDBOUTPUT(bytes.data(), bytes.size()); }

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown is still called. That is why
        // it asks for the display again before touching the widgets.
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        DbgReset();
        G_TDBG.RAWMILOG = true;  // the raw log shows each dispatched line exactly once
    }
    void TearDown() override {
        if (TestHasDisplay()) DbgReset();
    }
};

}  // namespace

TEST_F(Dispatch, LinesAreAssembledAcrossChunksAndLineEnds) {
    // The chunk ends in the middle of a record. The finished first line is dispatched at once,
    // while the piece ~"par waits for its line end and is not logged yet.
    Feed("=thread-group-added,id=\"i1\"\n~\"par");
    EXPECT_EQ(DbgLogText(), "=thread-group-added,id=\"i1\"\n");
    // The rest completes the held piece into one record. The raw log keeps the carriage return
    // that came before the line feed.
    Feed("tial\"\r\n(gdb) \n");
    EXPECT_EQ(DbgLogText(), "=thread-group-added,id=\"i1\"\n~\"partial\"\r\n(gdb) \n");
    DbgReset();
    G_TDBG.RAWMILOG = true;
    // A zero byte ends the line's text; the rest up to the line end is lost.
    Feed(std::string("abc\0def\nnext\n", 13));
    EXPECT_EQ(DbgLogText(), "abcnext\n");
}

TEST_F(Dispatch, FilteredLogShowsConsoleErrorsAndExits) {
    G_TDBG.RAWMILOG = false;
    // The doubled backslash puts the two characters \n into the record, as GDB/MI escapes them.
    // The dispatcher turns them into a real line end for the log.
    Feed("~\"Reading symbols\\n\"\n");
    // The log stream, library notices, plain results and the prompt are all noise in the filtered
    // log and add nothing to the expected text.
    Feed("&\"log stream\\n\"\n=library-loaded,id=\"x\"\n^done\n(gdb) \r\n");
    Feed("^error,msg=\"No symbol \\\"foo\\\" in current context.\"\n");
    // An error that answers this numbered request stays out of the log, unlike the error above
    // without a number.
    Feed("9902^error,msg=\"quiet\"\n");
    Feed("*stopped,reason=\"exited\",exit-code=\"03\"\n");
    EXPECT_EQ(DbgLogText(),
              "Reading symbols\n"
              "[GDB Error] No symbol \"foo\" in current context.\n"
              "[System] Program exited with code: 03\n");
}

TEST_F(Dispatch, StopRecordsSetStateStatusAndLocation) {
    // A line of 0 means that the record names none. A missing or empty function reads "unknown()"
    // and a missing signal name "UNKNOWN". The template name checks that angle brackets reach the
    // status text unchanged.
    struct Case {
        std::string record;
        int64_t state;
        std::string status;
        int line;
    } cases[] = {
        {R"(*stopped,reason="breakpoint-hit",disp="del",bkptno="1",frame={addr="0x401136",func="main",args=[],file="prog.bas",fullname="/src/prog.bas",line="3"},thread-id="1")",
         2, "Breakpoint: main() [line 3]", 3},
        {R"(*stopped,reason="end-stepping-range",frame={func="FOO",file="m.bas",line="9"})", 2, "Step: FOO() [line 9]", 9},
        {R"(*stopped,reason="signal-received",signal-name="SIGINT",frame={func="nanosleep"})", 2,
         "CRASH (SIGINT): nanosleep()", 0},
        {R"(*stopped,reason="signal-received",frame={func="",line="4",file="a.bas"})", 2,
         "CRASH (UNKNOWN): unknown() [line 4]", 4},
        {R"(*stopped,reason="watchpoint-scope",frame={func="F<int>"})", 2, "Watchpoint out of scope: F<int>()", 0},
        {R"(*stopped,reason="function-finished",frame={func="main",line="5",file="a.bas"})", 2,
         "Location: main() [line 5]", 5},
        {"*stopped", 2, "Location: unknown()", 0},
        {R"(*stopped,reason="exited-normally")", 1, "Program exited", 0},
        {R"(*stopped,reason="exited",exit-code="01")", 1, "Program exited", 0},
        {R"(*stopped,reason="exited-signalled",signal-name="SIGTERM")", 1, "Program exited", 0},
    };
    for (const auto& c : cases) {
        // The start values differ from what an exit must leave: state 2 has to fall to 1, the
        // running flag has to clear in every case, and 77 shows whether the location was touched.
        G_TDBG.TARGETSTATE = 2;
        G_TDBG.ISRUNNING = true;
        G_TDBG.EXECLINE = 77;
        Feed(c.record + "\n");
        EXPECT_EQ(G_TDBG.TARGETSTATE, c.state) << c.record;
        EXPECT_FALSE(G_TDBG.ISRUNNING) << c.record;
        EXPECT_EQ(DbgStatusText(), c.status) << c.record;
        // A stop without a line leaves the previous location; an exit clears it.
        int want_line = c.line > 0 ? c.line : (c.state == 1 ? 0 : 77);
        EXPECT_EQ(G_TDBG.EXECLINE, want_line) << c.record;
    }
    // The table ends with exits, so the file name set by the earlier stops must be gone along with
    // the line.
    EXPECT_EQ(G_TDBG.EXECFILE, "");
}

TEST_F(Dispatch, StopAsksForTheViewsOnceAndExitDoesNot) {
    Feed("*stopped,reason=\"end-stepping-range\",frame={func=\"main\",file=\"a.bas\",fullname=\"/s/a.bas\",line=\"4\"}\n");
    // The comparison is by order as well as by content: threads first, then frames, variables,
    // register names and register values, the last in hexadecimal.
    std::vector<std::string> want = {"-stack-list-frames", "-stack-list-variables --no-values",
                                     "-data-list-register-names", "-data-list-register-values x"};
    std::vector<std::string> got = DbgEchoedCommands();
    // The thread listing is quiet: it shows only while the raw log is on.
    want.insert(want.begin(), "9916-thread-info");
    EXPECT_EQ(got, want);
    EXPECT_EQ(G_TDBG.EXECFILE, "/s/a.bas");
    // Memory and disassembly are not requested by the stop itself. They are only marked as due,
    // which is why no command for them appears above.
    EXPECT_TRUE(G_TDBG.MEMREFRESHPENDING);
    EXPECT_TRUE(G_TDBG.DISASMREFRESHPENDING);
    DbgReset();
    G_TDBG.TARGETSTATE = 2;
    // After an exit there is no frame left to inspect, so the same kind of record must send no
    // requests at all.
    Feed("*stopped,reason=\"exited-normally\"\n");
    EXPECT_TRUE(DbgEchoedCommands().empty());
}

TEST_F(Dispatch, ProgramOutputBeforeAStopIsLoggedAsItsOwnPiece) {
    G_TDBG.RAWMILOG = false;
    // GDB's console text and the stop record share one line here. The dispatcher has to split
    // them: x is logged first, with no line end added, and the record still moves the state from 2
    // or 0 to 1.
    Feed("~\"x\"*stopped,reason=\"exited-normally\"\n");
    EXPECT_EQ(G_TDBG.TARGETSTATE, 1);
    EXPECT_EQ(DbgLogText(), "x[System] Program exited normally.\n");
}

TEST_F(Dispatch, RunningRecordAndRuleOrder) {
    G_TDBG.TARGETSTATE = 1;
    G_TDBG.EXECLINE = 5;
    Feed("*running,thread-id=\"all\"\n");
    EXPECT_EQ(G_TDBG.TARGETSTATE, 2);
    EXPECT_TRUE(G_TDBG.ISRUNNING);
    EXPECT_EQ(DbgStatusText(), "Running...");
    EXPECT_EQ(G_TDBG.EXECLINE, 0);
    // An earlier rule takes the line: no state change from the "*running" inside it.
    G_TDBG.TARGETSTATE = 1;
    G_TDBG.ISRUNNING = false;
    // Both records carry "*running" inside a quoted value. If the dispatcher searched for that
    // text before its rules for breakpoint and disassembly replies, the state would jump back to
    // 2.
    Feed("^done,bkpt={number=\"1\",what=\"*running\"}\n");
    Feed("9911^done,asm_insns=[{inst=\"*running\"}]\n");
    EXPECT_EQ(G_TDBG.TARGETSTATE, 1);
    EXPECT_FALSE(G_TDBG.ISRUNNING);
}

TEST_F(Dispatch, WatchpointStopCountsHitsOfItsEntry) {
    // Two entries are in use and every record names number 5. Entry 0, number 4, is there to show
    // that the hit goes to the matching entry and not to the first one.
    G_TDBG.BPCOUNT = 2;
    G_TDBG.BREAKPOINTS[0].NUMBER = 4;
    G_TDBG.BREAKPOINTS[1].NUMBER = 5;
    G_TDBG.BREAKPOINTS[1].HITCOUNT = 0;
    // The three kinds of watchpoint name their number under different keys: wpt, awpt and hw-rwpt.
    // The status shows old and new when both are given, a single value when only new is, and no
    // value for the read case.
    struct Case {
        std::string record, status;
    } cases[] = {
        {R"(*stopped,reason="watchpoint-trigger",wpt={number="5",exp="x"},value={old="1",new="2"},frame={func="main",line="6"})",
         "Watchpoint #5 (1 -> 2): main() [line 6]"},
        {R"(*stopped,reason="access-watchpoint-trigger",awpt={number="5",exp="x"},value={new="<3>"},frame={func="main"})",
         "Watchpoint #5 (val: <3>): main()"},
        {R"(*stopped,reason="read-watchpoint-trigger",hw-rwpt={number="5",exp="x"},frame={func="main"})",
         "Watchpoint #5: main()"},
    };
    for (const auto& c : cases) {
        Feed(c.record + "\n");
        EXPECT_EQ(DbgStatusText(), c.status);
    }
    // Each of the three records adds one hit to the entry with number 5.
    EXPECT_EQ(G_TDBG.BREAKPOINTS[1].HITCOUNT, 3);
    EXPECT_EQ(G_TDBG.BREAKPOINTS[0].HITCOUNT, 0);
    G_TDBG.BPCOUNT = 0;
}

TEST_F(Dispatch, SymbolLoadFailureDropsTheTarget) {
    G_TDBG.TARGETSTATE = 1;
    G_TDBG.EXEPATH = "/tmp/x/notexe";
    G_TDBG.EXEARGS = "-v";
    // A failed load undoes the whole target: the state returns to 0, and path and arguments are
    // emptied. The message is unescaped, so the status shows plain quotes around the path.
    Feed("9915^error,msg=\"\\\"/tmp/x/notexe\\\": not in executable format: file format not recognized\"\n");
    EXPECT_EQ(G_TDBG.TARGETSTATE, 0);
    EXPECT_EQ(G_TDBG.EXEPATH, "");
    EXPECT_EQ(G_TDBG.EXEARGS, "");
    EXPECT_EQ(DbgStatusText(), "Load Error: \"/tmp/x/notexe\": not in executable format: file format not recognized");
    EXPECT_NE(DbgLogMirror().find("\"/tmp/x/notexe\": not in executable format"), std::string::npos);
    // The failure above has reset the state and the path, so both are set again. Otherwise the
    // next check would start without a target.
    G_TDBG.TARGETSTATE = 1;
    G_TDBG.EXEPATH = "/tmp/x/other";
    // An error without a message must still tell the user something, so a fixed text takes its
    // place.
    Feed("9915^error\n");
    EXPECT_EQ(DbgStatusText(), "Load Error: Invalid or unsupported executable file.");
    G_TDBG.TARGETSTATE = 1;
    G_TDBG.EXEPATH = "/tmp/x/good";
    // Success under the same number leaves state and path as they were.
    Feed("9915^done\n");
    EXPECT_EQ(G_TDBG.TARGETSTATE, 1);
    EXPECT_EQ(G_TDBG.EXEPATH, "/tmp/x/good");
}

TEST_F(Dispatch, CommandEchoSkipsQuietRequestsUnlessRaw) {
    G_TDBG.RAWMILOG = false;
    // A number in front does not make a command quiet by itself: 9906 and 9916 are left out of the
    // echo, while 9901 is shown like the plain step.
    for (const char* c : {"9906-data-read-memory-bytes $sp 16", "-exec-next", "9916-thread-info", "9901-break-delete 2"})
        SUBDBGSENDCOMMAND(c);
    // A null command must add nothing to the echo. The cast gives the argument the type const
    // char*.
    SUBDBGSENDCOMMAND(static_cast<const char*>(nullptr));
    EXPECT_EQ(DbgEchoedCommands(), (std::vector<std::string>{"-exec-next", "9901-break-delete 2"}));
    G_TDBG.RAWMILOG = true;
    SUBDBGSENDCOMMAND("9906-data-read-memory-bytes $sp 16");
    EXPECT_EQ(DbgEchoedCommands().back(), "9906-data-read-memory-bytes $sp 16");
}

TEST_F(Dispatch, ToolbarFollowsTheTargetState) {
    struct Case {
        int64_t state;
        bool running;
        const char *start, *pause;
        bool start_on, steps_on, pause_on, stop_on;
    } cases[] = {
        {0, false, "Start", "Pause", false, false, false, false},
        {1, false, "Start", "Pause", true, false, false, true},
        {2, true, "Restart", "Pause", true, false, true, true},
        {2, false, "Restart", "Continue", true, true, true, true},
    };
    // Each button holds a box whose second child, at index 1, is the label. The text is copied
    // into a string, so the caller depends on no memory of GTK's.
    auto label_of = [](GtkWidget* button) {
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(button));
        GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
        std::string text = gtk_label_get_text(GTK_LABEL(g_list_nth_data(kids, 1)));
        g_list_free(kids);
        return text;
    };
    for (const auto& c : cases) {
        G_TDBG.TARGETSTATE = c.state;
        G_TDBG.ISRUNNING = c.running;
        // Setting the fields changes nothing on screen. The widgets follow only when this call
        // reads them.
        SUBDBGSYNCTOOLBARBUTTONSUI();
        // The trace number joins both inputs: 21 is state 2 while running, 20 the same state
        // paused, 10 loaded and 0 without a target.
        SCOPED_TRACE(c.state * 10 + c.running);
        EXPECT_EQ(label_of(G_TDBG.BTNSTART), c.start);
        EXPECT_EQ(label_of(G_TDBG.BTNPAUSE), c.pause);
        EXPECT_EQ(gtk_widget_get_sensitive(G_TDBG.BTNSTART), c.start_on);
        EXPECT_EQ(gtk_widget_get_sensitive(G_TDBG.BTNSTEPINTO), c.steps_on);
        EXPECT_EQ(gtk_widget_get_sensitive(G_TDBG.BTNSTEPOUT), c.steps_on);
        EXPECT_EQ(gtk_widget_get_sensitive(G_TDBG.BTNPAUSE), c.pause_on);
        EXPECT_EQ(gtk_widget_get_sensitive(G_TDBG.BTNSTOP), c.stop_on);
        EXPECT_EQ(gtk_widget_get_sensitive(G_TDBG.CMDENTRY), c.state != 0);
        bool active = c.state != 0;
        EXPECT_EQ(gtk_widget_get_visible(G_TDBG.DBGTOOLBARBOX), active);
        // The two toolbars take turns: any state but 0 shows the debug one and hides the main one.
        // The editor is read-only over the same span.
        EXPECT_EQ(gtk_widget_get_visible(G_TIDE.TOOLBAR), !active);
        EXPECT_EQ(gtk_widget_get_visible((GtkWidget*)G_TDBG.DEBUGLOGPAGE), active);
        EXPECT_EQ(scintilla_send_message(SCINTILLA(DbgUi().EDITOR), SCI_GETREADONLY, 0, 0), active ? 1 : 0);
    }
    // Both labels keep the width of the longer text.
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(G_TDBG.BTNPAUSE));
    GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
    // "Continue" has 8 characters and "Pause" 5. Reserving 8 keeps the buttons beside it from
    // moving when the text changes.
    EXPECT_EQ(gtk_label_get_width_chars(GTK_LABEL(g_list_nth_data(kids, 1))), 8);
    g_list_free(kids);
    // With the setting off the main toolbar stays hidden after a session.
    G_TIDE.SHOWTOOLBAR = false;
    SUBDBGSYNCTOOLBARBUTTONSUI();
    EXPECT_FALSE(gtk_widget_get_visible(G_TIDE.TOOLBAR));
    G_TIDE.SHOWTOOLBAR = true;
}

TEST_F(Dispatch, ShowingTheWholeWindowKeepsTheDebuggerHiddenWithoutTarget) {
    // Showing a window with all its children also shows those hidden before, unless they are
    // excluded from it. The debugger's toolbar and page must stay hidden through this call.
    gtk_widget_show_all(DbgUi().WINDOW);
    EXPECT_FALSE(gtk_widget_get_visible(G_TDBG.DBGTOOLBARBOX));
    EXPECT_FALSE(gtk_widget_get_visible((GtkWidget*)G_TDBG.DEBUGLOGPAGE));
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.TOOLBAR));
    EXPECT_EQ(DbgStatusText(), "Debug: Ready");
    // The debug toolbar sits above everything else of the editor area.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(G_TIDE.EDITORAREA));
    EXPECT_EQ(kids ? kids->data : nullptr, (gpointer)G_TDBG.DBGTOOLBARBOX);
    g_list_free(kids);
}

TEST_F(Dispatch, HidingTheDebugPagesReturnsToTheEarlierPage) {
    GtkNotebook* nb = GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK);
    // Page 2 is the one to come back to, so it is selected before the debug pages appear.
    gtk_notebook_set_current_page(nb, 2);
    G_TDBG.TARGETSTATE = 1;
    SUBDBGSYNCTOOLBARBUTTONSUI();
    // GtkNotebook refuses to switch to a page whose child is hidden, so this works only after the
    // sync above has shown the Debug page.
    gtk_notebook_set_current_page(nb, 3);
    ASSERT_EQ(gtk_notebook_get_current_page(nb), 3);
    G_TDBG.TARGETSTATE = 0;
    SUBDBGSYNCTOOLBARBUTTONSUI();
    EXPECT_EQ(gtk_notebook_get_current_page(nb), 2);
    EXPECT_FALSE(gtk_widget_get_visible((GtkWidget*)G_TDBG.DEBUGLOGPAGE));
    // A remembered page that is gone falls back to page 0.
    G_TDBG.TARGETSTATE = 1;
    SUBDBGSYNCTOOLBARBUTTONSUI();
    gtk_notebook_set_current_page(nb, 3);
    // The notebook has no page 40. The value is written after the switch to page 3, so that
    // nothing done during the switch can replace it.
    G_TDBG.LASTNONDEBUGPAGE = 40;
    G_TDBG.TARGETSTATE = 0;
    SUBDBGSYNCTOOLBARBUTTONSUI();
    EXPECT_EQ(gtk_notebook_get_current_page(nb), 0);
}

TEST_F(Dispatch, StepsAndRunToCursorOnlyWhilePaused) {
    G_TDBG.RAWMILOG = false;
    struct Case {
        int64_t state;
        bool running;
        bool sent;
    } cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {2, false, true}};
    for (const auto& c : cases) {
        // The reset empties the echoed commands between the cases. It comes before the two fields
        // are set, so that it cannot undo them.
        DbgReset();
        G_TDBG.TARGETSTATE = c.state;
        G_TDBG.ISRUNNING = c.running;
        CBDBGONSTEPCLICKED(nullptr, nullptr);
        CBDBGONNEXTCLICKED(nullptr, nullptr);
        CBDBGONFINISHCLICKED(nullptr, nullptr);
        CBDBGONDISASMSTEPICLICKED(nullptr, nullptr);
        CBDBGONDISASMNEXTICLICKED(nullptr, nullptr);
        std::vector<std::string> want;
        // Only state 2 with a program that is not running lets the five handlers send, each its
        // own command in the order of the calls. In the other cases the list stays empty.
        if (c.sent) want = {"-exec-step", "-exec-next", "-exec-finish", "-exec-step-instruction", "-exec-next-instruction"};
        EXPECT_EQ(DbgEchoedCommands(), want) << c.state << c.running;
    }
    // Pause / Continue acts only on a live program.
    DbgReset();
    // With a target loaded but not live the button sends nothing. So the single command expected
    // below comes from the second click, in state 2 with the program paused.
    G_TDBG.TARGETSTATE = 1;
    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    G_TDBG.TARGETSTATE = 2;
    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    EXPECT_EQ(DbgEchoedCommands(), (std::vector<std::string>{"-exec-continue"}));
}

TEST_F(Dispatch, StartWithoutTargetDoesNothing) {
    // A path without a target comes first, then a target without a path. Both are needed to start,
    // so neither call may send a command.
    G_TDBG.EXEPATH = "/tmp/x/prog";
    G_TDBG.TARGETSTATE = 0;
    SUBDBGSTARTORRESTARTSESSION();
    G_TDBG.EXEPATH.clear();
    G_TDBG.TARGETSTATE = 1;
    SUBDBGSTARTORRESTARTSESSION();
    EXPECT_TRUE(DbgEchoedCommands().empty());
}

TEST_F(Dispatch, WithoutATerminalTheProgramReadsTheNullDevice) {
    G_TDBG.RAWMILOG = false;
    G_TDBG.TERMINAL = "/nonexistent/term";
    G_TDBG.EXEPATH = "/prog";
    G_TDBG.TARGETSTATE = 1;
    SUBDBGSTARTORRESTARTSESSION();
    EXPECT_NE(DbgLogText().find("[Warning] Terminal '/nonexistent/term' not found. Target output redirected to Debug log."),
              std::string::npos);
    // The order matters: arguments, input and the temporary breakpoint must be in place before the
    // run, or the program would pass main without stopping. With no arguments set, -exec-arguments
    // is sent bare. Reading /dev/null gives the program an immediate end of input.
    std::vector<std::string> want = {"-exec-arguments", "-inferior-tty-set /dev/null", "-break-insert -t main",
                                     "-exec-run"};
    EXPECT_EQ(DbgEchoedCommands(), want);
    // The path is a shared global, so it is emptied again for the tests that follow.
    G_TDBG.EXEPATH.clear();
}
