// Debug sessions on real GDB with C fixtures whose lines GDB reports as FreeBASIC lines.
#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>

#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_process.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// Records every status text the label shows.
void OnStatusChanged(GObject* label, GParamSpec*, gpointer data) {
    // The label owns the returned text and replaces it later, so the vector keeps a copy.
    static_cast<std::vector<std::string>*>(data)->push_back(gtk_label_get_text(GTK_LABEL(label)));
}

// Waiting on the state alone could end while the running flag is still set, so both are asked.
bool Paused() { return G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING; }

// Gives each test a fresh debugger state, a temporary folder of its own and a record of the status
// texts. Tests drive the session through the toolbar callbacks and pump the GTK loop until GDB's
// answers have changed G_TDBG.
class GdbSession : public ::testing::Test {
protected:
    // One level below the temporary folder, so clean-up removes the parent. It stays empty when
    // SetUp skips.
    std::string dir;
    // Grows during the whole test. A test that waits for a text already seen once must clear it
    // first.
    std::vector<std::string> statuses;
    // Zero means not connected, which TearDown has to expect because it also runs after a skip in
    // SetUp.
    gulong handler = 0;

    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        if (!DbgHasGdb()) GTEST_SKIP() << "no gdb";
        DbgReset();
        dir = MakeTempDir("zunvar-dbg") + "/t";
        g_mkdir_with_parents(dir.c_str(), 0700);
        // Connected after the reset, so texts set by the reset are not recorded.
        handler = g_signal_connect(G_TDBG.STATUSLABEL, "notify::label", G_CALLBACK(OnStatusChanged), &statuses);
    }
    void TearDown() override {
        // The label outlives the fixture, so the handler must go before the vector it writes to is
        // destroyed.
        if (handler) g_signal_handler_disconnect(G_TDBG.STATUSLABEL, handler);
        if (TestHasDisplay()) DbgReset();
        if (!dir.empty()) RemoveTree(FNEXTRACTDIR(dir));
    }
    // Looks through the whole record, so it also finds texts that the label showed only briefly.
    // The match is exact.
    bool Seen(const std::string& status) const {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
};

// The message of a failed debug start, while it is open.
GtkWidget* StartFailureDialog() {
    GtkWidget* found = nullptr;
    // The caller owns the list but not the windows in it, so only the list is freed.
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
        if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w->data)), "dbg_start_failed") == 0 &&
            gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(all);
    return found;
}

std::string DialogText(GtkWidget* dialog) {
    if (!dialog) return "";
    gchar *text = nullptr, *secondary = nullptr;
    // g_object_get hands out copies of both strings, which are freed below; either may be null.
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, nullptr);
    std::string out = std::string(text ? text : "") + "\n" + (secondary ? secondary : "");
    g_free(text);
    g_free(secondary);
    return out;
}

// Each of want occurs in got, in this order.
bool InOrder(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // Counts how many wanted entries have been met so far; others may lie between them. With want
    // {a, b}, got {a, x, b} reaches 2 and passes, while {b, a} stops at 1 and fails.
    size_t at = 0;
    for (const auto& g : got)
        if (at < want.size() && g == want[at]) ++at;
    return at == want.size();
}

}  // namespace

// Walks one session from load to stop. After the program ends the target stays loaded and can be
// started again, whereas Stop also drops the target and gives the editor and toolbar back.
TEST_F(GdbSession, LoadStepContinueAndStop) {
    std::string exe = DbgBuildFixture(DbgFixture("prog.c"), dir, "prog");
    ASSERT_FALSE(exe.empty());
    // The blanks and the tab around the path must be trimmed, as the next check shows.
    SUBDBGLOADTARGETEXECUTABLE("  " + exe + "\t", true);
    EXPECT_EQ(G_TDBG.EXEPATH, exe);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20)))
        << DbgLogText();

    std::vector<std::string> cmds = DbgEchoedCommands();
    ASSERT_FALSE(cmds.empty());
    // The terminal's number differs from run to run, so the command is found by its prefix and
    // then used in the order check.
    std::string tty;
    for (const auto& c : cmds)
        if (c.rfind("-inferior-tty-set /dev/pts/", 0) == 0) tty = c;
    ASSERT_FALSE(tty.empty()) << DbgLogText();
    // The order matters: the terminal and the temporary breakpoint must be set before -exec-run,
    // or the program would start without its terminal and run past main. The digits before
    // -file-exec-and-symbols are an MI token, which GDB repeats in its reply.
    EXPECT_TRUE(InOrder(cmds, {"-gdb-set confirm off", "-gdb-set disassembly-flavor intel",
                               "9915-file-exec-and-symbols \"" + exe + "\"", "-environment-cd \"" + dir + "\"",
                               "-exec-arguments", tty, "-break-insert -t main", "-exec-run"}))
        << DbgLogText();
    EXPECT_NE(DbgLogText().find("[System] Loaded target executable: " + exe + "\n"), std::string::npos);
    // These texts follow each other quickly, so the record is searched instead of the label.
    EXPECT_TRUE(Seen("Target Ready: prog"));
    EXPECT_TRUE(Seen("Running..."));
    EXPECT_TRUE(Seen("Breakpoint: main() [line 3]"));
    EXPECT_EQ(FNEXTRACTFILENAME(G_TDBG.EXECFILE), "prog.bas");
    EXPECT_TRUE(G_TDBG.CURRENTPCVALID);
    EXPECT_EQ(scintilla_send_message(SCINTILLA(DbgUi().EDITOR), SCI_GETREADONLY, 0, 0), 1);
    EXPECT_FALSE(gtk_widget_get_visible(G_TIDE.TOOLBAR));
    EXPECT_TRUE(gtk_widget_get_visible(G_TDBG.DBGTOOLBARBOX));
    // Kept in a local so the process can still be probed after Stop has ended the session.
    const int shell_pid = G_TDBG.TERMSHELLPID;
    EXPECT_GT(shell_pid, 0);

    for (int want : {4, 5}) {
        // Each step is waited for before the next click, because Next is ignored while the program
        // runs.
        CBDBGONNEXTCLICKED(nullptr, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Paused() && G_TDBG.EXECLINE == want; }, std::chrono::seconds(10)))
            << "line " << want << "\n" << DbgLogText();
        EXPECT_EQ(DbgStatusText(), "Step: main() [line " + std::to_string(want) + "]");
    }

    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    // State 1 means the program is over but the target is still loaded, so Start stays enabled and
    // EXEPATH is kept.
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.TARGETSTATE == 1; }, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_NE(DbgLogText().find("[System] Program exited normally.\n"), std::string::npos);
    EXPECT_FALSE(G_TDBG.ISRUNNING);
    EXPECT_EQ(G_TDBG.EXECLINE, 0);
    EXPECT_EQ(DbgStatusText(), "Program exited");
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TDBG.BTNSTEPOVER));
    EXPECT_TRUE(gtk_widget_get_sensitive(G_TDBG.BTNSTART));
    EXPECT_EQ(G_TDBG.EXEPATH, exe);

    CBDBGONSTOPCLICKED(nullptr, nullptr);
    EXPECT_NE(DbgLogText().find("[System] Debugging stopped.\n"), std::string::npos);
    EXPECT_EQ(G_TDBG.TARGETSTATE, 0);
    EXPECT_EQ(G_TDBG.EXEPATH, "");
    EXPECT_EQ(DbgStatusText(), "Debug: Ready");
    EXPECT_EQ(scintilla_send_message(SCINTILLA(DbgUi().EDITOR), SCI_GETREADONLY, 0, 0), 0);
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.TOOLBAR));
    EXPECT_FALSE(gtk_widget_get_visible(G_TDBG.DBGTOOLBARBOX));
    // These are checked without pumping, so Stop itself has to reset them before it returns.
    EXPECT_EQ(G_TDBG.GDBPID, -1);
    EXPECT_EQ(G_TDBG.GDBSTDINFD, -1);
    EXPECT_EQ(G_TDBG.GDBSTDOUTFD, -1);
    EXPECT_EQ(G_TDBG.TERMPID, -1);
    EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(5)));
    // Signal 0 sends nothing and only asks whether the process exists.
    EXPECT_TRUE(PumpUntil([&] { return kill(shell_pid, 0) != 0; }, std::chrono::seconds(5)));
    // A second stop finds nothing to end.
    SUBDBGSTOPGDB();
    CBDBGONSTOPCLICKED(nullptr, nullptr);
    EXPECT_TRUE(DbgChildPids().empty());
}

// Covers a program that a signal ends, and a restart afterwards that must not open a second
// terminal.
TEST_F(GdbSession, RestartReusesTheTerminalAndProgramEndedBySignalEndsTheRun) {
    // A folder name that needs MI quoting.
    std::string odd = dir + "/with space \"q\"";
    g_mkdir_with_parents(odd.c_str(), 0700);
    std::string exe = DbgBuildFixture(DbgFixture("crash.c"), odd, "crash");
    ASSERT_FALSE(exe.empty());
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20))) << DbgLogText();
    EXPECT_EQ(DbgLogText().find("[GDB Error]"), std::string::npos) << DbgLogText();
    // The scheduler-locking mode goes once the program runs, when GDB accepts it.
    auto sent = DbgEchoedCommands();
    auto run = std::find(sent.begin(), sent.end(), "-exec-run");
    // The search begins at -exec-run, so the same command sent earlier does not count. If
    // -exec-run is absent, the range is empty and the check fails.
    EXPECT_NE(std::find(run, sent.end(), "-gdb-set scheduler-locking off"), sent.end()) << DbgLogText();
    const int shell_pid = G_TDBG.TERMSHELLPID;
    const int term_pid = G_TDBG.TERMPID;

    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    // GDB first stops on the signal and reports it. The next Continue delivers it to the program,
    // which then ends.
    ASSERT_TRUE(PumpUntil([] { return Paused() && DbgStatusText().rfind("CRASH (SIGTERM)", 0) == 0; },
                          std::chrono::seconds(10)))
        << DbgLogText();
    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.TARGETSTATE == 1; }, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_FALSE(G_TDBG.ISRUNNING);
    EXPECT_EQ(DbgStatusText(), "Program exited");

    // Start again: the same terminal, the program back at main.
    CBDBGONSTARTRESTARTCLICKED(nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20))) << DbgLogText();
    // Equal process numbers for the shell and the terminal prove that neither was started anew.
    EXPECT_EQ(G_TDBG.TERMSHELLPID, shell_pid);
    EXPECT_EQ(G_TDBG.TERMPID, term_pid);
    CBDBGONSTOPCLICKED(nullptr, nullptr);
    EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(5)));
}

// One button serves as both Pause and Continue, so every click here is preceded by a wait for the
// state that gives it the intended meaning.
TEST_F(GdbSession, PauseAndRestartInterruptARunningProgram) {
    std::string exe = DbgBuildFixture(DbgFixture("loop.c"), dir, "loop");
    ASSERT_FALSE(exe.empty());
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20))) << DbgLogText();
    const int shell_pid = G_TDBG.TERMSHELLPID;

    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.ISRUNNING; }, std::chrono::seconds(10))) << DbgLogText();
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TDBG.BTNSTEPINTO));
    CBDBGONNEXTCLICKED(nullptr, nullptr);  // ignored while running
    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([] { return Paused(); }, std::chrono::seconds(10))) << DbgLogText();
    // The SIGINT is the Pause's own.
    EXPECT_EQ(DbgStatusText().rfind("Paused: main()", 0), 0u) << DbgStatusText();
    std::vector<std::string> cmds = DbgEchoedCommands();
    // A count of zero shows that the click made while running was dropped and not queued for the
    // next stop.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "-exec-next"), 0);

    CBDBGONPAUSECONTCLICKED(nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([] { return G_TDBG.ISRUNNING; }, std::chrono::seconds(10))) << DbgLogText();
    // The first start already recorded the same breakpoint text, so without clearing, the wait
    // below could be met by the old entry.
    statuses.clear();
    CBDBGONSTARTRESTARTCLICKED(nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Paused() && Seen("Breakpoint: main() [line 3]"); }, std::chrono::seconds(20)))
        << DbgLogText();
    EXPECT_EQ(G_TDBG.EXECLINE, 3);
    EXPECT_EQ(G_TDBG.TERMSHELLPID, shell_pid);
    CBDBGONSTOPCLICKED(nullptr, nullptr);
    EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(5)));
}

// A second load must end the old GDB and terminal and start new ones, while a load that fails
// early must touch neither.
TEST_F(GdbSession, LoadingAgainReplacesTheRunningGdbAndTerminal) {
    std::string exe = DbgBuildFixture(DbgFixture("prog.c"), dir, "prog");
    ASSERT_FALSE(exe.empty());
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20))) << DbgLogText();
    const int old_gdb = G_TDBG.GDBPID, old_shell = G_TDBG.TERMSHELLPID;
    CBDBGONNEXTCLICKED(nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 4; }, std::chrono::seconds(10)));

    // A missing file leaves the live session as it is.
    SUBDBGLOADTARGETEXECUTABLE(dir + "/gone", true);
    EXPECT_EQ(G_TDBG.GDBPID, old_gdb);
    EXPECT_EQ(G_TDBG.EXECLINE, 4);
    EXPECT_EQ(G_TDBG.EXEPATH, exe);

    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    // Checked directly after the call, so the new GDB process already exists when the load
    // returns.
    EXPECT_NE(G_TDBG.GDBPID, old_gdb);
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20))) << DbgLogText();
    // A process that has ended but has not been reaped still answers signal 0, so this also
    // requires the old GDB to be collected by its parent.
    EXPECT_TRUE(PumpUntil([&] { return kill(old_gdb, 0) != 0 && kill(old_shell, 0) != 0; }, std::chrono::seconds(5)));
    EXPECT_NE(G_TDBG.TERMSHELLPID, old_shell);
    CBDBGONSTOPCLICKED(nullptr, nullptr);
    EXPECT_TRUE(PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(5)));
}

// The status line shows only the file name, while both logs carry the full path. GDB is not
// started and no command is sent.
TEST_F(GdbSession, MissingExecutableIsReportedAndChangesNothing) {
    G_TDBG.TARGETSTATE = 0;
    std::string exe = dir + "/prog";
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    EXPECT_EQ(DbgStatusText(), "Executable not found: prog");
    EXPECT_NE(DbgLogMirror().find("Executable not found: " + exe + "\n"), std::string::npos);
    EXPECT_NE(DbgLogText().find("[Error] Executable not found: " + exe + "\n"), std::string::npos);
    EXPECT_EQ(G_TDBG.TARGETSTATE, 0);
    EXPECT_EQ(G_TDBG.GDBPID, -1);
    EXPECT_TRUE(DbgEchoedCommands().empty());
}

TEST_F(GdbSession, UnstartableGdbIsReportedWithoutForking) {
    std::string exe = DbgBuildFixture(DbgFixture("prog.c"), dir, "prog");
    ASSERT_FALSE(exe.empty());
    // The first setting has a blank and a line end around the path, which must not appear in the
    // message; the second is a bare name without a folder.
    struct Case {
        std::string setting, shown;
    } cases[] = {{" /nonexistent/gdb\r\n", "/nonexistent/gdb"}, {"no-such-gdb-zv", "no-such-gdb-zv"}};
    for (const auto& c : cases) {
        // Reset for each case, so the state left by the previous failure cannot satisfy the
        // checks.
        DbgReset();
        G_TDBG.GDBPATH = c.setting;
        SUBDBGLOADTARGETEXECUTABLE(exe, true);
        std::string m = "Failed to start GDB: '" + c.shown + "'. Check IDE Preferences -> Debugger -> GDB Path.";
        EXPECT_NE(DbgLogMirror().find(m + "\n"), std::string::npos) << c.setting;
        EXPECT_NE(DbgLogText().find("[Error] " + m + "\n"), std::string::npos);
        EXPECT_TRUE(Seen("GDB Error: " + m));
        EXPECT_EQ(G_TDBG.TARGETSTATE, 0);
        EXPECT_EQ(G_TDBG.EXEPATH, "");
        EXPECT_EQ(G_TDBG.GDBPID, -1);
        // Checked at once and without waiting: a child that was started and then failed would
        // still be found here.
        EXPECT_TRUE(DbgChildPids().empty());
        EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.TOOLBAR));
        // The debugger's pages are gone with the target: a message says it where the user looks.
        GtkWidget* shown = StartFailureDialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(DialogText(shown).find(m), std::string::npos) << DialogText(shown);
        // Closed in each round, so the search in the next one cannot find this dialog.
        gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_CLOSE);
        EXPECT_EQ(StartFailureDialog(), nullptr);
    }
}

// Here GDB itself starts and the refusal arrives later as its reply, so the dialog has to be
// waited for. By then a terminal may already have been started, which must be closed too.
TEST_F(GdbSession, AFileGdbRefusesIsReportedAndItsTerminalCloses) {
    const std::string exe = dir + "/notexe";
    ASSERT_TRUE(WriteFile(exe, "not a program\n"));
    // With execute permission set, only the file's content is left as a reason to refuse it.
    chmod(exe.c_str(), 0755);
    SUBDBGLOADTARGETEXECUTABLE(exe, true);
    ASSERT_TRUE(PumpUntil([] { return StartFailureDialog() != nullptr; }, std::chrono::seconds(20))) << DbgLogText();
    EXPECT_NE(DialogText(StartFailureDialog()).find("not in executable format"), std::string::npos);
    EXPECT_EQ(G_TDBG.TARGETSTATE, 0);
    // The terminal started for the program goes, and no program is run.
    EXPECT_TRUE(PumpUntil([] { return G_TDBG.TERMPID <= 0 && G_TDBG.TERMSHELLPID <= 0; }, std::chrono::seconds(10)));
    EXPECT_FALSE(FNDBGTERMINALPENDING());
    auto cmds = DbgEchoedCommands();
    // A refused file must stop the start sequence before the run command.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "-exec-run"), 0);
    gtk_dialog_response(GTK_DIALOG(StartFailureDialog()), GTK_RESPONSE_CLOSE);
}

// Follows the arguments through GDB and the shell into the started process and reads them back
// from /proc.
TEST_F(GdbSession, QuotedArgumentsArriveWholeWithARunPath) {
    std::string exe = DbgBuildFixture(DbgFixture("prog.c"), dir, "prog");
    ASSERT_FALSE(exe.empty());
    // The process number is taken from a raw GDB record below, which has to be in the log for
    // that.
    G_TDBG.RAWMILOG = true;
    // A run path puts folders in front of PATH and LD_LIBRARY_PATH.
    G_TIDE.EXTRARUNPATH = dir;
    // Loaded without starting, so the arguments can be set before the session begins.
    SUBDBGLOADTARGETEXECUTABLE(exe, false);
    G_TDBG.EXEARGS = "-v \"two words\" 'it''s' plain";
    SUBDBGSTARTORRESTARTSESSION();
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20))) << DbgLogText();
    std::string log = DbgLogText();
    const std::string key = "=thread-group-started,id=\"i1\",pid=\"";
    size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos) << log;
    // Takes what lies between the end of the key and the next quote, so pid="1234" yields 1234.
    std::string pid = log.substr(at + key.size(), log.find('"', at + key.size()) - at - key.size());
    std::string cmdline = ReadFile("/proc/" + pid + "/cmdline");
    std::vector<std::string> words;
    // Linux ends each argument in cmdline with a zero byte. For "p\0-v\0", 5 bytes long, the words
    // are cut at 0 to 1 and 2 to 4, and start then becomes 5 and ends the loop. A last word
    // without a zero byte runs to the end of the text.
    for (size_t start = 0, end; start < cmdline.size(); start = end + 1) {
        end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        words.push_back(cmdline.substr(start, end - start));
    }
    ASSERT_FALSE(words.empty()) << pid;
    // The first word is the program itself and is skipped. The shell joins the adjacent quoted
    // parts 'it' and 's' into its.
    EXPECT_EQ(std::vector<std::string>(words.begin() + 1, words.end()),
              (std::vector<std::string>{"-v", "two words", "its", "plain"}));
    // G_TIDE outlives the test, so a run path left here would reach later ones.
    G_TIDE.EXTRARUNPATH.clear();
}

// Runs the path from the editor tab through a fake compiler to a stop at main, then checks when
// F12 compiles again and when it only restarts.
TEST_F(GdbSession, BuildAndDebugCompilesWithTheDebugFlagAndStopsAtMain) {
    std::string c_source = ReadFile(DbgFixture("prog.c"));
    ASSERT_TRUE(WriteFile(dir + "/prog.c", c_source));
    ASSERT_TRUE(WriteFile(dir + "/prog.bas", "' built from prog.c by the compiler stand-in\n"));
    // The fake compiler writes its calls and arguments here, which lets the test see the flags and
    // count the builds.
    std::string fbc_log = FreshEnvFile("FAKE_FBC_LOG");
    TEDITORTAB* tab = FNGETTABFROMWIDGET(DbgUi().EDITOR);
    ASSERT_NE(tab, nullptr);
    // The editor tab is shared with other tests, so its path is put back at the end.
    const std::string old_path = tab->FILEPATH;
    tab->FILEPATH = dir + "/prog.bas";
    tab->MODIFIED = false;
    G_TIDE.COMPILERPATH = std::string(ZUNVAR_FAKES_DIR) + "/fbc";

    SUBDEBUGCURRENTFILEORPROJECT();
    // Read directly after the call, so the compiler must have finished before it returns.
    EXPECT_NE(ReadFile(fbc_log).find("arg=-g\n"), std::string::npos) << ReadFile(fbc_log);
    EXPECT_EQ(G_TDBG.EXEPATH, dir + "/prog");
    ASSERT_TRUE(PumpUntil([] { return Paused() && G_TDBG.EXECLINE == 3; }, std::chrono::seconds(20)))
        << DbgLogText();
    bool at_main = false;
    for (const auto& s : statuses) at_main = at_main || s.find("main()") != std::string::npos;
    EXPECT_TRUE(at_main) << DbgStatusText();

    // F12 again: the program is as new as its source, so the session only restarts.
    auto compiles = [&] {
        // Each compiler run logs one line reading call, so counting those lines counts the builds.
        std::string text = ReadFile(fbc_log);
        size_t n = 0;
        for (size_t at = text.find("call\n"); at != std::string::npos; at = text.find("call\n", at + 1)) ++n;
        return n;
    };
    ASSERT_EQ(compiles(), 1u);
    statuses.clear();
    // The command number travels inside the pointer argument, as with a menu item's callback data.
    CBONCOMMANDACTION(nullptr, GINT_TO_POINTER(508));
    ASSERT_TRUE(PumpUntil([&] { return Paused() && Seen("Breakpoint: main() [line 3]"); }, std::chrono::seconds(20)))
        << DbgLogText();
    EXPECT_EQ(compiles(), 1u);
    // A save since the build (AutoSave or any other) makes F12 build first.
    struct utimbuf later{time(nullptr) + 5, time(nullptr) + 5};
    // Five seconds ahead makes the source clearly newer than the program, even where file times
    // have only whole seconds.
    ASSERT_EQ(utime((dir + "/prog.bas").c_str(), &later), 0);
    statuses.clear();
    CBONCOMMANDACTION(nullptr, GINT_TO_POINTER(508));
    // The count rises from 1 to 2 before any waiting, so the build happens inside the command and
    // ahead of the new session.
    EXPECT_EQ(compiles(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return Paused() && Seen("Breakpoint: main() [line 3]"); }, std::chrono::seconds(20)))
        << DbgLogText();

    tab->FILEPATH = old_path;
    G_TIDE.COMPILERPATH.clear();
}
