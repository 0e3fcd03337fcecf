/*
 * Sends menu command ids to the shell's handler against one real main window and checks what they
 * leave in the Log mirror, on the Debug page and in the globals G_TIDE and G_TDBG. A test stages a
 * situation by setting those globals, calls Dispatch, then reads LogLines or DebugPageText. Debug
 * page text may arrive only through the event loop, so expected text is awaited with PumpUntil,
 * and PumpEvents runs before a check that nothing came. The fixture resets the state and closes
 * the tabs between tests, but the window and the untitled counter last as long as the process.
 */
#include <algorithm>

#include "settings/shortcuts_manager.h"

#include "shell/test_dispatch_fixture.h"

using Dispatcher = ShellWindowTest;

// Compares whole lines, so a longer log line that merely includes the text does not count as a
// match.
static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// First in this file: the untitled counter starts at 0 in every test process.
TEST_F(Dispatcher, NewNumbersUntitledFilesAndNeverReusesANumber) {
    // The page count is checked as a difference, so the test does not depend on how many pages the
    // window begins with.
    int pages = PrimaryPages();
    Dispatch(101);
    Dispatch(101);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Created new file: Untitled1", "Created new file: Untitled2"}));
    EXPECT_EQ(PrimaryPages(), pages + 2);

    // Closing a tab does not give its number back.
    Dispatch(106);
    // Two numbers are used up but one tab is left, so a number derived from the count of open tabs
    // would give Untitled2 a second time here.
    Dispatch(101);
    EXPECT_EQ(LogLines().back(), "Created new file: Untitled3");
}

TEST_F(Dispatcher, IdsWithoutAnActionReportTheIdAndNothingElse) {
    // Zero, a negative number and ids right beside used ones, such as 100 before 101 and 109 after
    // 108, must all end in the fallback line.
    for (intptr_t id : {0, 100, 109, 238, 414, 600, 999, -5}) {
        ClearLog();
        Dispatch(id);
        // The whole log is compared, so a second line from the same id fails too; that is why the
        // log is emptied before each dispatch.
        EXPECT_EQ(LogLines(), std::vector<std::string>{"Executed command ID: " + std::to_string(id)}) << id;
    }
}

TEST_F(Dispatcher, CommandsWhosePreconditionFailsStaySilent) {
    // No tab for Save and Save As, no target for the debugger commands.
    for (intptr_t id : {103, 104, 553, 554, 555, 556, 557}) Dispatch(id);
    // Without this, output still waiting in the event loop would be missed and the Debug page
    // would look empty too early.
    PumpEvents();
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(DebugPageText(), "");
}

TEST_F(Dispatcher, SplitCommandsAlwaysLogTheirMode) {
    const std::pair<intptr_t, const char*> cases[] = {
        {401, "Editor mode: Single view"},
        {402, "Split current file: Left / Right"},
        {403, "Split current file: Top / Bottom"},
        // Fewer than two files are open: the split is refused, the line is still written.
        {404, "Two editors: Left / Right"},
        {405, "Two editors: Top / Bottom"},
    };
    for (const auto& [id, line] : cases) {
        ClearLog();
        Dispatch(id);
        // The line only has to be among those written, which leaves room for other messages, for
        // example from a refused split.
        EXPECT_TRUE(Contains(LogLines(), line)) << id;
    }
}

TEST_F(Dispatcher, CompileWithoutAnActiveProjectTabBuildsTheSingleFile) {
    // A project is open but no tab is: the single-file build reports that there is no file.
    G_TIDE.PROJLOADED = true;
    for (intptr_t id : {501, 506}) {
        ClearLog();
        Dispatch(id);
        EXPECT_TRUE(Contains(LogLines(), "No open file to compile.")) << id;
    }
    // Emptied again so that the message below can only come from command 507.
    ClearLog();
    Dispatch(507);
    EXPECT_TRUE(Contains(LogLines(), "No active tab for Quick Run."));
}

TEST_F(Dispatcher, DiffViewRefusesEditorBuildAndDebuggerCommands) {
    // These three stand alone because their neighbours 208, 209, 211 and 212 stay allowed in the
    // diff view, as the second half of the test shows.
    std::vector<intptr_t> refused = {207, 210, 213};
    for (intptr_t id = 401; id <= 405; ++id) refused.push_back(id);
    for (intptr_t id = 501; id <= 509; ++id) refused.push_back(id);
    for (intptr_t id = 551; id <= 558; ++id) refused.push_back(id);

    // A paused program with breakpoints: every debugger command would act on it.
    auto arm_debugger = [] {
        // State 2 with ISRUNNING false is a combination in which stepping commands do send
        // something, so silence below is due to the diff view and not to the target's state.
        G_TDBG.TARGETSTATE = 2;
        G_TDBG.ISRUNNING = false;
        G_TDBG.EXEPATH = "/nonexistent/prog";
        G_TDBG.BPCOUNT = 2;
    };
    arm_debugger();
    G_TIDE.DIFFVIEWACTIVE = true;
    int pages = PrimaryPages();
    for (intptr_t id : refused) Dispatch(id);
    PumpEvents();
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(DebugPageText(), "");
    // The refused ids include Stop (554), which would set the state and the breakpoint count to 0
    // and empty the path; the unchanged values show that it did not run.
    EXPECT_EQ(G_TDBG.TARGETSTATE, 2);
    EXPECT_EQ(G_TDBG.BPCOUNT, 2);
    EXPECT_EQ(G_TDBG.EXEPATH, "/nonexistent/prog");
    EXPECT_EQ(PrimaryPages(), pages);

    // The rest still runs.
    for (intptr_t id : {208, 209, 211, 212, 406, 407, 408, 409, 410, 411, 412, 413}) Dispatch(id);
    // The twelve ids before this write no log line, so the log must hold exactly the three lines
    // of these calls, in this order.
    Dispatch(101);
    Dispatch(999);
    Dispatch(701);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    // Only the start of the line is compared, since the number depends on how many untitled files
    // earlier tests in the process created.
    EXPECT_EQ(lines[0].rfind("Created new file: Untitled", 0), 0u);
    EXPECT_EQ(lines[1], "Executed command ID: 999");
    EXPECT_EQ(lines[2], "No CHM help files configured. Add help files in Options -> IDE Preferences -> Help.");

    // Without the diff view the same ids act again.
    G_TIDE.DIFFVIEWACTIVE = false;
    ClearLog();
    Dispatch(401);
    // The debugger globals set by arm_debugger are still in place, so clearing the diff view flag
    // alone is enough for 556 to send its command.
    Dispatch(556);
    EXPECT_TRUE(Contains(LogLines(), "Editor mode: Single view"));
    EXPECT_TRUE(PumpUntil([] { return DebugPageText().find("-exec-next") != std::string::npos; }));
}

TEST_F(Dispatcher, DebuggerCommandsFollowTheTargetState) {
    struct Case {
        int64_t target;
        bool running;
        intptr_t id;
        const char* sent;  // GDB command echoed on the Debug page, empty for none
    } cases[] = {
        {2, false, 552, "-exec-continue"}, {2, false, 555, "-exec-step"}, {2, false, 556, "-exec-next"},
        {2, false, 557, "-exec-finish"},   {2, true, 552, ""},            {2, true, 555, ""},
        {2, true, 556, ""},                {2, true, 557, ""},            {1, false, 555, ""},
        {1, false, 557, ""},               {0, false, 552, ""},           {0, false, 556, ""},
    };
    for (const auto& c : cases) {
        // An echo left from the previous case would satisfy the search for this one, so the page
        // starts empty each time.
        ClearDebugPage();
        G_TDBG.TARGETSTATE = c.target;
        G_TDBG.ISRUNNING = c.running;
        Dispatch(c.id);
        std::string want = c.sent;
        // For a silent case any "-exec-" text is a failure, not just the command belonging to the
        // id; otherwise the echo with its ">>> " prefix is awaited.
        if (want.empty()) {
            PumpEvents();
            EXPECT_EQ(DebugPageText().find("-exec-"), std::string::npos) << c.id << " target " << c.target;
        } else {
            EXPECT_TRUE(PumpUntil([&] { return DebugPageText().find(">>> " + want) != std::string::npos; }))
                << c.id << " got: " << DebugPageText();
        }
        // Sending a command must not change TARGETSTATE by itself.
        EXPECT_EQ(G_TDBG.TARGETSTATE, c.target);
    }
    G_TDBG.TARGETSTATE = 0;
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Dispatcher, StopEndsTheSessionAndForgetsTheTarget) {
    G_TDBG.TARGETSTATE = 2;
    G_TDBG.ISRUNNING = true;
    G_TDBG.EXEPATH = "/nonexistent/prog";
    G_TDBG.BPCOUNT = 3;
    Dispatch(554);
    // The globals are checked straight after the dispatch, without pumping: Stop resets them
    // before it returns, while its message on the Debug page is awaited.
    EXPECT_EQ(G_TDBG.TARGETSTATE, 0);
    EXPECT_FALSE(G_TDBG.ISRUNNING);
    EXPECT_EQ(G_TDBG.EXEPATH, "");
    EXPECT_EQ(G_TDBG.BPCOUNT, 0);
    EXPECT_TRUE(PumpUntil(
        [] { return DebugPageText().find("[System] Debugging stopped.\n") != std::string::npos; }));
    EXPECT_TRUE(LogLines().empty());

    // A second Stop finds no target and leaves the table alone.
    G_TDBG.BPCOUNT = 1;
    // The first Stop's message has to go, or the check for an empty page could not tell whether
    // the second one wrote anything. The count of 1 serves likewise, as a Stop that ran would make
    // it 0.
    ClearDebugPage();
    Dispatch(554);
    PumpEvents();
    EXPECT_EQ(G_TDBG.BPCOUNT, 1);
    EXPECT_EQ(DebugPageText(), "");
}

// Timer callback that polls until a file chooser is shown, notes that in the caller's flag and
// cancels the dialog. It has to be started before the dispatch, because the dialog holds the
// caller until it is answered.
static gboolean cancel_save_as(gpointer seen) {
    GtkWidget* dlg = FindShownToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    if (!dlg) return G_SOURCE_CONTINUE;
    *static_cast<bool*>(seen) = true;
    gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

TEST_F(Dispatcher, BuildAndDebugWithModifiedTabsEndsTheOldSessionFirst) {
    Dispatch(101);
    ASSERT_TRUE(TypeIntoActiveEditor("Print"));
    ASSERT_TRUE(FNHASANYMODIFIEDTABS());

    G_TDBG.TARGETSTATE = 1;
    G_TDBG.ISRUNNING = true;
    G_TDBG.EXEPATH = "/nonexistent/prog";
    // The untitled tab asks for a name before its debug build; cancelled, nothing is built.
    bool asked = false;
    guint watch = g_timeout_add(20, cancel_save_as, &asked);
    Dispatch(508);
    // The callback removes itself once it has answered. If no dialog came, it is still active with
    // a pointer to the local flag and must be stopped before the test returns.
    if (!asked) g_source_remove(watch);
    EXPECT_TRUE(asked);
    // The old session is over even though the save was cancelled and no build followed.
    EXPECT_EQ(G_TDBG.TARGETSTATE, 0);
    EXPECT_FALSE(G_TDBG.ISRUNNING);
}

TEST_F(Dispatcher, BuildAndDebugWithoutALoadedExecutableEndsTheOldSession) {
    G_TDBG.TARGETSTATE = 2;
    G_TDBG.ISRUNNING = true;
    // SetUp left the executable path empty and no tab is open, yet the session must still end.
    Dispatch(508);
    EXPECT_EQ(G_TDBG.TARGETSTATE, 0);
    EXPECT_FALSE(G_TDBG.ISRUNNING);
}

// Polls like cancel_save_as, then stores five strings in a fixed order, which the test compares as
// one list, and closes the dialog so that the dispatch can return.
static gboolean inspect_about_dialog(gpointer data) {
    auto* seen = static_cast<std::vector<std::string>*>(data);
    GtkWidget* dlg = FindShownToplevel(GTK_TYPE_ABOUT_DIALOG);
    if (!dlg) return G_SOURCE_CONTINUE;
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(dlg);
    seen->push_back(gtk_about_dialog_get_program_name(about));
    seen->push_back(gtk_about_dialog_get_version(about));
    seen->push_back(gtk_about_dialog_get_comments(about));
    seen->push_back(gtk_about_dialog_get_logo(about) ? "logo" : "no logo");
    seen->push_back(gtk_window_get_transient_for(GTK_WINDOW(dlg)) == GTK_WINDOW(G_TIDE.MAINWINDOW) &&
                            gtk_window_get_modal(GTK_WINDOW(dlg))
                        ? "modal child"
                        : "free");
    gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CLOSE);
    return G_SOURCE_REMOVE;
}

TEST_F(Dispatcher, AboutShowsNameVersionAndNoLogoWhenThePictureIsMissing) {
    if (FileExists(FNGETEXEDIR() + "/res/zunvar.png")) GTEST_SKIP() << "a logo lies beside the test binary";
    std::vector<std::string> seen;
    guint watch = g_timeout_add(20, inspect_about_dialog, &seen);
    Dispatch(702);  // returns once the dialog has closed
    if (seen.empty()) g_source_remove(watch);
    EXPECT_EQ(seen, (std::vector<std::string>{"Zunvar", "1.3.0", "Integrated Development Environment for FreeBASIC",
                                              "no logo", "modal child"}));
    EXPECT_EQ(FindShownToplevel(GTK_TYPE_ABOUT_DIALOG), nullptr);
    EXPECT_TRUE(LogLines().empty());
}

// The buffer has one byte more than the text because SCI_GETTEXT also writes a closing zero, which
// the final resize cuts off.
static std::string EditorText(GtkWidget* sci) {
    auto* obj = SCINTILLA(sci);
    intptr_t n = scintilla_send_message(obj, SCI_GETLENGTH, 0, 0);
    std::string text(n + 1, '\0');
    scintilla_send_message(obj, SCI_GETTEXT, n + 1, (sptr_t)text.data());
    text.resize(n);
    return text;
}

TEST_F(Dispatcher, CutCopyPasteAndSelectAllReachTheFocusedEditor) {
    Dispatch(101);
    ASSERT_TRUE(TypeIntoActiveEditor("Dim x"));
    GtkWidget* sci = FNGETFOCUSEDSCINTILLA();
    ASSERT_NE(sci, nullptr);
    auto* obj = SCINTILLA(sci);

    Dispatch(206);
    EXPECT_EQ(scintilla_send_message(obj, SCI_GETSELECTIONSTART, 0, 0), 0);
    // "Dim x" has five characters, so selecting all runs from 0 to 5.
    EXPECT_EQ(scintilla_send_message(obj, SCI_GETSELECTIONEND, 0, 0), 5);
    Dispatch(203);
    EXPECT_EQ(EditorText(sci), "");
    Dispatch(205);
    Dispatch(205);
    // A paste may need the event loop to fetch the clipboard, so the text is awaited. Two pastes
    // into the emptied editor give the word pair twice.
    EXPECT_TRUE(PumpUntil([&] { return EditorText(sci) == "Dim xDim x"; })) << EditorText(sci);
    Dispatch(206);
    Dispatch(204);
    // Moves the caret to the end and drops the selection; otherwise the paste would replace the
    // selected text. Two copies plus the two pasted make four.
    scintilla_send_message(obj, SCI_DOCUMENTEND, 0, 0);
    Dispatch(205);
    EXPECT_TRUE(PumpUntil([&] { return EditorText(sci) == "Dim xDim xDim xDim x"; })) << EditorText(sci);
    EXPECT_EQ(LogLines().size(), 1u) << "only the New line";
}
