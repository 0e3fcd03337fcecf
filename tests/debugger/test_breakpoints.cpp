// The breakpoint table from GDB's records, the commands it sends, condition forms and the list.
#include <map>

#include <gdk/gdkkeysyms.h>

#include "dbg_test_dialogs.h"
#include "dbg_test_env.h"
#include "debugger/dbg_breakpoints_private.h"
#include "debugger/dbg_core.h"
#include "debugger/gui_debug.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// A GDB breakpoint record as GDB 13 writes it.
std::string Bkpt(const std::string& head, int number, const std::string& file, int line,
                 const std::string& extra = "enabled=\"y\",", int times = 0) {
    // head is what stands before the record, such as "^done," or "=breakpoint-created,". extra
    // goes in untouched after disp, so each field in it must end with a comma. Passing an extra
    // replaces the default enabled="y", and a caller that wants the field must repeat it. file is
    // not escaped here: a quote in it must come as GDB would write it, with a backslash.
    return head + "bkpt={number=\"" + std::to_string(number) + "\",type=\"breakpoint\",disp=\"keep\"," + extra +
           "addr=\"0x0000000000001141\",func=\"MAIN\",file=\"" + file.substr(file.rfind('/') + 1) + "\",fullname=\"" +
           file + "\",line=\"" + std::to_string(line) + "\",thread-groups=[\"i1\"],times=\"" + std::to_string(times) +
           "\",original-location=\"" + file + ":" + std::to_string(line) + "\"}";
}

// Each row of the Breakpoints list as "number|file|line|path|enabled|condition|ignore|hits".
std::vector<std::string> Rows() {
    // Reads the list store itself, so a check through Rows() tells what the view shows and not
    // just what the table G_TDBG.BREAKPOINTS holds.
    std::vector<std::string> out;
    GtkTreeModel* m = GTK_TREE_MODEL(G_TDBG.BPSTORE);
    GtkTreeIter it;
    // An empty list gives no first iterator, so the loop is skipped and the result is empty.
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gint number = 0, line = 0;
        gboolean en = FALSE;
        gchar *file = nullptr, *path = nullptr, *cond = nullptr, *ignore = nullptr, *hits = nullptr;
        // Each text column comes back as a fresh copy that has to be freed below. The columns must
        // hold a string, even an empty one, because adding a null pointer to a std::string is
        // undefined.
        gtk_tree_model_get(m, &it, 0, &number, 1, &file, 2, &line, 3, &path, 4, &en, 5, &cond, 6, &ignore, 7, &hits,
                           -1);
        out.push_back(std::to_string(number) + "|" + file + "|" + std::to_string(line) + "|" + path + "|" +
                      (en ? "y" : "n") + "|" + cond + "|" + ignore + "|" + hits);
        g_free(file), g_free(path), g_free(cond), g_free(ignore), g_free(hits);
    }
    return out;
}

// Commands echoed since the last call.
std::vector<std::string> Sent() {
    // The mark is static and so outlives a test; the fixture's SetUp calls Sent() once to move it
    // past what is already there.
    static size_t seen = 0;
    auto all = DbgEchoedCommands();
    // A log shorter than the mark has been emptied since, so reading starts at its beginning
    // again. With seen at 5 and two commands in the log, both are returned.
    if (seen > all.size()) seen = 0;
    std::vector<std::string> out(all.begin() + (long)seen, all.end());
    seen = all.size();
    return out;
}

// Those of the commands that begin with prefix.
std::vector<std::string> Only(const std::vector<std::string>& cmds, const std::string& prefix) {
    std::vector<std::string> out;
    // rfind with position 0 can match at the start alone, so a prefix deeper inside a command does
    // not count.
    for (const auto& c : cmds)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// The line is handled before the call returns, so a test can check the table and the sent commands
// straight after it.
void Feed(const std::string& line) { SUBDBGPROCESSINCOMINGLINE(line); }

// Plays GDB's side by hand: a test feeds GDB's lines, then compares the commands sent, the rows
// shown and the lines saved. The state is global, so SetUp and TearDown both reset it, and each
// test starts with an empty table and a target that is loaded but not started.
class BreakpointTable : public ::testing::Test {
protected:
    std::string dir, exe;
    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs, which is why it asks for
        // the display again.
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        DbgReset();
        dir = MakeTempDir("zunvar-bp");
        exe = dir + "/prog";
        // The target must exist on disk, because loading the history drops entries whose
        // executable is gone.
        WriteFile(exe, "x");
        G_TDBG.RECENTCOUNT = 0;
        G_TDBG.EXEPATH = exe;
        // State 1 is a loaded target that has not started; the tests set 0 for no target and 2 for
        // a started one, where ISRUNNING tells running from stopped.
        G_TDBG.TARGETSTATE = 1;
        G_TDBG.BPDELETEPENDING.clear();
        Sent();
    }
    void TearDown() override {
        if (!TestHasDisplay()) return;
        G_TDBG.EXEPATH.clear();
        G_TDBG.RECENTCOUNT = 0;
        DbgReset();
        RemoveTree(dir);
    }
    // Joins the "bp=" lines of the settings file in file order, each with its line break. The
    // fields are path, line, enabled, ignore count and the condition as typed. The lines of all
    // projects in the file are taken, so a test should keep breakpoints in one project.
    std::string SavedBreakpoints() {
        std::string text = ReadFile(FNDBGGETAPPCONFIGFILEPATH()), out;
        for (size_t at = text.find("bp="); at != std::string::npos; at = text.find("bp=", at + 1))
            out += text.substr(at, text.find('\n', at) - at + 1);
        return out;
    }
};

}  // namespace

// GDB sees FreeBASIC names in upper case, often with a suffix, so a typed condition is offered in
// up to three forms. Form 0 replaces names by those known in scope, form 1 adds "$" to names, and
// form 2 is the typed text merely trimmed.
TEST(BreakpointConditions, FreeBasicConditionsInTheirThreeGdbForms) {
    std::map<std::string, std::string> locals = {{"A", "A$1"}, {"I", "I$1"}, {"UDT", "UDT$2"}};
    // The lookup gets the name already in upper case and hands an unknown one back unchanged. So
    // "a" becomes "A$1", while "b" ends as plain "B".
    auto local = [&](const std::string& up) { return locals.count(up) ? locals[up] : up; };
    // In the rows below, just the first name of a member chain is mapped: "udt.count" gives
    // "UDT$2.COUNT", then "UDT$.COUNT". Text in quotes, the "1e5" number and names that already
    // hold a "$" gain no suffix. TRUE becomes -1 and FALSE 0, as FreeBASIC counts them, and a
    // single "=" becomes "==" with the spacing left alone, so "i=3" gives "I$1==3".
    struct Case {
        const char* in;
        const char* form0;
        const char* form1;
    } cases[] = {
        {"a <> 1 AndAlso b = TRUE", "A$1 != 1 && B == -1", "A$ != 1 && B$ == -1"},
        {"s = \"x=y\"", "S == \"x=y\"", "S$ == \"x=y\""},
        {"s <> \"\"", "S != \"\"", "S$ != \"\""},
        {"udt.count > 0", "UDT$2.COUNT > 0", "UDT$.COUNT > 0"},
        {"p->next <= 10 or not done", "P->NEXT <= 10 || ! DONE", "P$->NEXT <= 10 || ! DONE$"},
        {" \ti=3\r\n", "I$1==3", "I$==3"},
        {"a == b || c != d And x >= y", "A$1 == B || C != D && X >= Y", "A$ == B$ || C$ != D$ && X$ >= Y$"},
        {"x > 1e5 OrElse y$ = False", "X > 1e5 || Y$ == 0", "X$ > 1e5 || Y$ == 0"},
        {"I$1 = 2 and_x", "I$1 == 2 AND_X", "I$1 == 2 AND_X$"},
        {"  ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FNDBGTRANSLATEFBCONDWITH(c.in, 0, local), c.form0);
        EXPECT_EQ(FNDBGTRANSLATEFBCONDCANDIDATE(c.in, 1), c.form1);
        // Form 2 keeps case and operators, so a condition typed in GDB's own syntax still gets its
        // turn.
        EXPECT_EQ(FNDBGTRANSLATEFBCONDCANDIDATE(c.in, 2), FNTRIMWHITE(c.in));
    }
}

TEST_F(BreakpointTable, GdbRecordsFillTheTableAndItsCopies) {
    // A temporary breakpoint, disp="del", gets no row: number 1 is missing from the rows below.
    Feed(
        "^done,bkpt={number=\"1\",type=\"breakpoint\",disp=\"del\",enabled=\"y\",fullname=\"/src/prog.bas\","
        "line=\"19\",times=\"0\"}");
    Feed(Bkpt("^done,", 2, "/src/prog.bas", 11));
    // The same file name in another folder counts as the same file: GDB's duplicate goes again.
    Feed(Bkpt("=breakpoint-created,", 3, "/other/prog.bas", 11));
    // A pending breakpoint has neither fullname nor line, so there is nothing to list. It is left
    // out of the table, but no deletion is sent for it.
    Feed(
        "^done,bkpt={number=\"4\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\",addr=\"<PENDING>\","
        "pending=\"nosuch.bas:3\",times=\"0\",original-location=\"nosuch.bas:3\"}");
    // The record carries the quotes in the path with backslashes, and the row shows them plain. No
    // condition was typed for this one, so GDB's own text fills the condition column.
    Feed(Bkpt("=breakpoint-created,", 5, "/src/my \\\"q\\\".bas", 20, "cond=\"I$1 == 3\",ignore=\"4\","));
    Feed(Bkpt("=breakpoint-created,", 6, "/src/prog.bas", 30, "enabled=\"n\","));
    // The duplicate, number 3, is the one GDB is told to delete; the entry that was there first
    // stays.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-delete 3"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2|prog.bas|11|/src/prog.bas|y|||0",
                                                "5|my \"q\".bas|20|/src/my \"q\".bas|y|I$1 == 3|4|0",
                                                "6|prog.bas|30|/src/prog.bas|n|||0"}));
    EXPECT_EQ(SavedBreakpoints(),
              "bp=/src/prog.bas|11|1|0|\nbp=/src/my \"q\".bas|20|1|4|I$1 == 3\nbp=/src/prog.bas|30|0|0|\n");
    // The lookup compares the file name and the line, not the folder, so another folder finds the
    // third entry, index 2. Without a match it gives -1.
    EXPECT_EQ(FNDBGFINDBPINDEXAT("/elsewhere/prog.bas", 30), 2);
    EXPECT_EQ(FNDBGFINDBPINDEXAT("/src/prog.bas", 12), -1);

    // A hit: GDB's count shows; a record without a condition keeps the typed one.
    G_TDBG.BREAKPOINTS[1].COND = "i = 3";
    Feed(Bkpt("=breakpoint-modified,", 2, "/src/prog.bas", 11, "enabled=\"y\",", 1));
    // This record has no cond field. That must not wipe the typed "i = 3", nor GDBCOND, which
    // holds the form GDB accepted.
    Feed(Bkpt("=breakpoint-modified,", 5, "/src/my \\\"q\\\".bas", 20, "enabled=\"n\",ignore=\"4\","));
    auto rows = Rows();
    EXPECT_EQ(rows[0], "2|prog.bas|11|/src/prog.bas|y|||1");
    EXPECT_EQ(rows[1], "5|my \"q\".bas|20|/src/my \"q\".bas|n|i = 3|4|0");
    EXPECT_EQ(G_TDBG.BREAKPOINTS[1].GDBCOND, "I$1 == 3");
    // The typed condition is saved, not GDB's form, so that a later session can translate it
    // afresh against the names in scope then.
    EXPECT_EQ(SavedBreakpoints(), "bp=/src/prog.bas|11|1|0|\nbp=/src/my \"q\".bas|20|0|4|i = 3\nbp=/src/prog.bas|30|0|0|\n");
    // GDB leaves "ignore" out once the count is spent: the list and the copy show none.
    Feed(Bkpt("=breakpoint-modified,", 5, "/src/my \\\"q\\\".bas", 20, "enabled=\"n\","));
    EXPECT_EQ(Rows()[1], "5|my \"q\".bas|20|/src/my \"q\".bas|n|i = 3||0");

    // GDB deleting one on its own.
    Feed("=breakpoint-deleted,id=\"6\"");
    // An id that is not in the table is ignored: of three rows, number 6 alone has gone.
    Feed("=breakpoint-deleted,id=\"99\"");
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(SavedBreakpoints(), "bp=/src/prog.bas|11|1|0|\nbp=/src/my \"q\".bas|20|0|0|i = 3\n");
}

TEST_F(BreakpointTable, TheTableHoldsAtMost512) {
    G_TDBG.EXEPATH.clear();
    // Each record has a line of its own, so none is turned away as a duplicate and the 513th meets
    // the limit alone.
    for (int n = 1; n <= 513; ++n) Feed(Bkpt("^done,", n, "/src/big.bas", n));
    EXPECT_EQ(G_TDBG.BPCOUNT, 512);
    EXPECT_EQ(Rows().size(), 512u);
    EXPECT_EQ(FNDBGBPINDEXOFNUMBER(513), -1);
    // The record that does not fit is dropped on this side; GDB is not asked to delete its
    // breakpoint.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(BreakpointTable, TogglingInsertsOrDeletesAndTwoDeletionsMayBeInFlight) {
    // Without a loaded target a toggle sends nothing.
    G_TDBG.TARGETSTATE = 0;
    SUBDBGTOGGLEBREAKPOINTAT("/src/prog.bas", 4);
    EXPECT_TRUE(Sent().empty());
    G_TDBG.TARGETSTATE = 1;
    // The quote and the line break in the path are escaped in the command. A raw line break would
    // end it early and leave the rest to be read as a command of its own.
    SUBDBGTOGGLEBREAKPOINTAT("/src/my \"q\"\n.bas", 4);
    SUBDBGTOGGLEBREAKPOINTAT("/src/prog.bas", 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-insert \"/src/my \\\"q\\\"\\n.bas:4\""}));
    // A click in the breakpoint margin of a document with a path.
    GtkWidget* sci = DbgUi().EDITOR;
    // Scintilla ignores SCI_SETTEXT on a read-only document, so that is switched off first.
    scintilla_send_message(SCINTILLA(sci), SCI_SETREADONLY, 0, 0);
    scintilla_send_message(SCINTILLA(sci), SCI_SETTEXT, 0, (sptr_t) "a\nb\nc\n");
    SCNotification click{};
    click.nmhdr.code = SCN_MARGINCLICK;
    click.margin = 1;
    click.position = scintilla_send_message(SCINTILLA(sci), SCI_POSITIONFROMLINE, 2, 0);
    FNGETTABFROMWIDGET(sci)->FILEPATH.clear();  // first without a path: nothing is sent
    CBONSCINTILLANOTIFY(sci, 0, &click, nullptr);
    FNGETTABFROMWIDGET(sci)->FILEPATH = "/src/prog.bas";
    CBONSCINTILLANOTIFY(sci, 0, &click, nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-insert \"/src/prog.bas:3\""}));

    Feed(Bkpt("^done,", 2, "/src/prog.bas", 11));
    Feed(Bkpt("^done,", 3, "/src/prog.bas", 20));
    // Two entries of one line, as a table set up by hand can hold: one command names both.
    G_TDBG.BREAKPOINTS[2] = G_TDBG.BREAKPOINTS[1];
    // The copy needs its own number, and BPCOUNT has to be raised by hand, since the table is read
    // up to that count.
    G_TDBG.BREAKPOINTS[2].NUMBER = 4;
    G_TDBG.BPCOUNT = 3;
    SUBDBGTOGGLEBREAKPOINTAT("/src/prog.bas", 20);
    // A second toggle while GDB has not answered puts the breakpoint back.
    SUBDBGTOGGLEBREAKPOINTAT("/src/prog.bas", 20);
    // The request takes the numbers as text, separated by blanks when there are several.
    SUBDBGREQUESTBREAKPOINTDELETE("2");
    // All deletions share the token 9901, so an answer does not say which one it settles. They are
    // told apart by order: the first answer belongs to "3 4", the second to "2".
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9901-break-delete 3 4", "-break-insert \"/src/prog.bas:20\"",
                                                "9901-break-delete 2"}));
    // A sent deletion changes nothing in the table yet; the entries stay until GDB confirms.
    EXPECT_EQ(G_TDBG.BPCOUNT, 3);
    // The new breakpoint on line 20 is no duplicate of those whose deletion is on its way.
    Feed(Bkpt("^done,", 5, "/src/prog.bas", 20));
    EXPECT_TRUE(Sent().empty());

    // Takes the oldest waiting list, "3 4", and leaves 2 and the new 5.
    Feed("9901^done");
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"2|prog.bas|11|/src/prog.bas|y|||0", "5|prog.bas|20|/src/prog.bas|y|||0"}));
    Feed("9901^done");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"5|prog.bas|20|/src/prog.bas|y|||0"}));
    EXPECT_EQ(SavedBreakpoints(), "bp=/src/prog.bas|20|1|0|\n");
    // A refused deletion settles its list and leaves the table.
    SUBDBGREQUESTBREAKPOINTDELETE("5");
    // The refusal has to use up its waiting list too. Otherwise the next "^done" with this token
    // would be matched to the wrong deletion.
    Feed("9901^error,msg=\"Bad breakpoint number '5'\"");
    EXPECT_TRUE(G_TDBG.BPDELETEPENDING.empty());
    // With no list waiting, a further answer removes nothing.
    Feed("9901^done");
    EXPECT_EQ(G_TDBG.BPCOUNT, 1);
    // A deletion the ended GDB never answered settles nothing of the next session.
    SUBDBGREQUESTBREAKPOINTDELETE("5");
    // Ending the session empties the waiting lists; a leftover one would take the first deletion
    // answer of the next session.
    SUBDBGPERFORMSTOPSEQUENCE(false);
    EXPECT_TRUE(G_TDBG.BPDELETEPENDING.empty());
}

TEST_F(BreakpointTable, ConditionsWalkTheirFormsAndWaitForTheFirstStop) {
    Feed(Bkpt("^done,", 2, "/src/prog.bas", 11));
    Sent();
    // Before the first stop only what changed goes; the condition asks for the line's scope.
    SUBDBGCONFIGUREBREAKPOINTPROPS(2, "  i = 3\n", -5, false);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-disable 2",
                                                "9918-interpreter-exec console \"info scope /src/prog.bas:11\""}));
    // The list and the saved copy show the trimmed condition at once, before GDB has accepted any
    // form of it.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2|prog.bas|11|/src/prog.bas|n|i = 3||0"}));
    EXPECT_EQ(SavedBreakpoints(), "bp=/src/prog.bas|11|0|0|i = 3\n");

    // The first stop, at the temporary breakpoint in main. From here on the names in scope can be
    // had from the stopped frame.
    G_TDBG.TARGETSTATE = 2;
    Feed("*stopped,reason=\"breakpoint-hit\",disp=\"del\",bkptno=\"1\",frame={func=\"main\",line=\"19\"}");
    // Drops what the stop itself sends, which is not the subject here.
    Sent();
    // The list of locals brings the full name, so "i" is now sent as "I$1". The token is 9908
    // followed by the breakpoint number, here 2, and so the answer finds its entry.
    Feed("^done,variables=[{name=\"TMP$2$1\"},{name=\"I$1\"}]");
    EXPECT_EQ(Only(Sent(), "9908"), (std::vector<std::string>{"99082-break-condition 2 \"I$1 == 3\""}));
    Feed("99082^done");
    // The accepted condition is settled: the next list of locals does not send it again.
    Feed("^done,variables=[{name=\"I$1\"}]");
    EXPECT_TRUE(Only(Sent(), "9908").empty());

    // At a stop the dialog's condition goes at once; each refusal brings the next form.
    SUBDBGCONFIGUREBREAKPOINTPROPS(2, "s <> \"\"\n-gdb-exit", 7, true);
    // No local named S is known, so form 0 was plain "S". This refusal brings "S$" and the next
    // one the typed text.
    Feed("99082^error,msg=\"No symbol \\\"S\\\" in current context.\"");
    Feed("99082^error,msg=\"No symbol \\\"S$\\\" in current context.\"");
    Feed("99082^error,msg=\"A syntax error in expression\"");
    // All three forms are used up after the third refusal, so neither that one nor this late error
    // sends anything more.
    Feed("99082^error,msg=\"late\"");
    // The line break inside the condition goes out as the two characters \n. It therefore stays
    // within the quoted text, and "-gdb-exit" cannot become a command.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-after 2 7", "-break-enable 2",
                                                "99082-break-condition 2 \"S != \\\"\\\"\\n-GDB-EXIT\"",
                                                "99082-break-condition 2 \"S$ != \\\"\\\"\\n-GDB$-EXIT$\"",
                                                "99082-break-condition 2 \"s <> \\\"\\\"\\n-gdb-exit\""}));
    // The stage stays at the last form tried, and the typed condition remains in the list though
    // GDB took none of them.
    EXPECT_EQ(G_TDBG.BREAKPOINTS[0].CONDSTAGE, 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2|prog.bas|11|/src/prog.bas|y|s <> \"\"\n-gdb-exit|7|0"}));

    // An empty condition clears GDB's with the untokened command.
    SUBDBGCONFIGUREBREAKPOINTPROPS(2, " ", 0, true);
    // "-break-condition" with a number and no expression removes the condition in GDB. Enabled is
    // as before, so no command goes for it.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-after 2 0", "-break-condition 2"}));
    EXPECT_TRUE(G_TDBG.BREAKPOINTS[0].GDBCOND.empty());
    SUBDBGCONFIGUREBREAKPOINTPROPS(9, "x", 0, true);  // not in the table
    // Number 0 is in no entry either, so the call does nothing.
    SUBDBGSETBREAKPOINTENABLED(0, true);
    EXPECT_TRUE(Sent().empty());
}

// The mode picks GDB's option: 0 watches writes and needs none, 1 reads with "-r", 2 any access
// with "-a". The last argument says that the text is to go as typed, without trying other forms.
TEST_F(BreakpointTable, WatchpointsTryTheirFormsInEachMode) {
    SUBDBGADDWATCHPOINT("g", 0, false);  // not started yet
    G_TDBG.TARGETSTATE = 2;
    G_TDBG.ISRUNNING = true;
    // A started but running program is refused as well; a watchpoint can be added only at a stop.
    SUBDBGADDWATCHPOINT("g", 0, false);
    EXPECT_TRUE(Sent().empty());
    G_TDBG.ISRUNNING = false;

    SUBDBGADDWATCHPOINT(" g\n", 0, false);
    // Each refusal with token 9909 sends the next form, as for conditions: "G", then "G$", then
    // the typed text.
    Feed("9909^error,msg=\"No symbol \\\"G\\\" in current context.\"");
    // GDB's record names the expression "G$", but the row keeps the typed "g". The kind comes
    // under its own key: wpt for writes, hw-rwpt for reads, hw-awpt for access.
    Feed("9909^done,wpt={number=\"3\",exp=\"G$\"}");
    SUBDBGADDWATCHPOINT("x", 1, false);
    Feed("9909^error,msg=\"no\"");
    Feed("9909^error,msg=\"no\"");
    Feed("9909^done,hw-rwpt={number=\"4\",exp=\"x\"}");
    // Sent as typed, so this expression goes straight to GDB with just its quotes escaped.
    SUBDBGADDWATCHPOINT("*(char*)\"a\"", 2, true);
    Feed("9909^done,hw-awpt={number=\"5\",exp=\"*(char*)\\\"a\\\"\"}");
    SUBDBGADDWATCHPOINT("nosuch", 2, true);
    // Text sent as typed has no further form, so one refusal ends the attempt and adds no row.
    Feed("9909^error,msg=\"No symbol\"");
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "9909-break-watch \"G\"", "9909-break-watch \"G$\"", "9909-break-watch -r \"X\"",
                          "9909-break-watch -r \"X$\"", "9909-break-watch -r \"x\"",
                          "9909-break-watch -a \"*(char*)\\\"a\\\"\"", "9909-break-watch -a \"nosuch\""}));
    // WPEXPR holds the expression while an answer is awaited; success and final refusal both empty
    // it.
    EXPECT_TRUE(G_TDBG.WPEXPR.empty());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3|[Watch: write]|0|g|y|||0", "4|[Watch: read]|0|x|y|||0",
                                                "5|[Watch: access]|0|*(char*)\"a\"|y|||0"}));
    // Watchpoints stay out of the history and the editor.
    EXPECT_EQ(SavedBreakpoints(), "");
    // The watchpoint's row has "g" as its path and 0 as its line, yet the lookup for source lines
    // must not return it.
    EXPECT_EQ(FNDBGFINDBPINDEXAT("g", 0), -1);

    // A write stop counts the hit of its entry.
    Feed(
        "*stopped,reason=\"watchpoint-trigger\",wpt={number=\"3\",exp=\"G$\"},value={old=\"7\",new=\"8\"},"
        "frame={func=\"MAIN\",line=\"6\"}");
    // The stop record has no count of its own, so the hit is added here, from 0 to 1.
    EXPECT_EQ(Rows()[0], "3|[Watch: write]|0|g|y|||1");
    EXPECT_EQ(DbgStatusText(), "Watchpoint #3 (7 -> 8): MAIN() [line 6]");
}

TEST_F(BreakpointTable, ARestoredConditionWaitsForTheFirstStopAndStaysSaved) {
    // Two saved breakpoints: an enabled one with a condition, and a disabled one with an ignore
    // count of 2 and no condition.
    WriteFile(FNDBGGETAPPCONFIGFILEPATH(),
              "[Project_0]\nexe=" + exe + "\nbp=/s/m.bas|9|1|0|i = 5\nbp=/s/n.bas|3|0|2|\n");
    SUBDBGLOADAPPCONFIG();
    SUBDBGRESTOREBREAKPOINTSFORCURRENTPROJECT();
    // GDB takes no form of the condition: the breakpoint goes in without it, the next one after it.
    Feed("9918^done");
    // "info scope" named no variable, so form 0 is plain "I == 5". Three refusals use up the
    // forms, and the breakpoint is then inserted without a condition rather than lost.
    for (int form = 0; form < 3; ++form) Feed("9919^error,msg=\"No symbol \\\"I\\\" in current context.\"");
    // The second breakpoint has no condition, so it needs no question about scope and no token.
    // "-d" inserts it disabled and "-i 2" sets its ignore count.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9918-interpreter-exec console \"info scope /s/m.bas:9\"",
                                                "9919-break-insert -c \"I == 5\" \"/s/m.bas:9\"",
                                                "9919-break-insert -c \"I$ == 5\" \"/s/m.bas:9\"",
                                                "9919-break-insert -c \"i = 5\" \"/s/m.bas:9\"",
                                                "-break-insert \"/s/m.bas:9\"", "-break-insert -d -i 2 \"/s/n.bas:3\""}));
    // GDB's record has no condition, but the restore still expects "i = 5" at this file and line
    // and gives it to the new entry. So it is shown and saved again.
    Feed(Bkpt("^done,", 1, "/s/m.bas", 9));
    Feed(Bkpt("^done,", 2, "/s/n.bas", 3, "enabled=\"n\",ignore=\"2\","));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1|m.bas|9|/s/m.bas|y|i = 5||0", "2|n.bas|3|/s/n.bas|n||2|0"}));
    EXPECT_EQ(SavedBreakpoints(), "bp=/s/m.bas|9|1|0|i = 5\nbp=/s/n.bas|3|0|2|\n");

    G_TDBG.TARGETSTATE = 2;
    // The first stop brings the real name, and the condition gets another try with breakpoint 1's
    // token.
    Feed("^done,variables=[{name=\"I$1\"}]");
    EXPECT_EQ(Only(Sent(), "9908"), (std::vector<std::string>{"99081-break-condition 1 \"I$1 == 5\""}));
    // What the restore expected ends with the first stop: a new breakpoint there starts without it.
    Feed("=breakpoint-deleted,id=\"1\"");
    Feed(Bkpt("^done,", 3, "/s/m.bas", 9));
    // With number 1 deleted, n.bas has moved to index 0 and the new entry follows it. An
    // assertion, because the next line reads that index.
    ASSERT_EQ(FNDBGBPINDEXOFNUMBER(3), 1);
    EXPECT_EQ(G_TDBG.BREAKPOINTS[1].COND, "");
}

namespace {

// A right press on the Breakpoints view at a row (or below the rows for -1); whether it was handled.
bool RightPress(int row) {
    GtkWidget* view = G_TDBG.BPTREE;
    GdkRectangle cell{};
    // For -1 the first row still serves to measure the height, so the view needs at least one row.
    GtkTreePath* path = gtk_tree_path_new_from_indices(row < 0 ? 0 : row, -1);
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), path, nullptr, &cell);
    gtk_tree_path_free(path);
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free releases the event's window, so the event must own a reference of its own.
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view))));
    ev->button.button = 3;
    ev->button.x = cell.x + 4;
    // Two row heights are added past the count to land in empty space: with three rows the press
    // is five heights below the top of the first.
    ev->button.y = row < 0 ? cell.y + cell.height * (G_TDBG.BPCOUNT + 2) : cell.y + cell.height / 2.0;
    // A made-up event has no device; it gets the pointer, as a real press would.
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gboolean handled = CBDBGONBPTREEBUTTONPRESS(view, &ev->button, nullptr);
    gdk_event_free(ev);
    PumpEvents();
    return handled;
}

// The items of the menu popped up on the Breakpoints view; the one labelled choose is activated.
std::vector<std::string> MenuChoose(const std::string& choose) {
    std::vector<std::string> labels;
    // This list belongs to GTK and must not be freed, unlike the list of children below.
    GList* menus = gtk_menu_get_for_attach_widget(G_TDBG.BPTREE);
    for (GList* m = menus; m; m = m->next) {
        // A menu from an earlier press may still be attached to the view but hidden, so just the
        // visible one counts.
        if (!gtk_widget_get_visible(GTK_WIDGET(m->data))) continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(m->data));
        GtkWidget* chosen = nullptr;
        for (GList* i = items; i; i = i->next) {
            labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)));
            if (labels.back() == choose) chosen = GTK_WIDGET(i->data);
        }
        g_list_free(items);
        // Activated after the loop, so that the labels are complete before the item's action can
        // change anything.
        if (chosen) gtk_menu_item_activate(GTK_MENU_ITEM(chosen));
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(m->data));
    }
    PumpEvents();
    return labels;
}

// The signal is emitted on the widget itself, so the key arrives without keyboard focus. Whether
// it was handled is not reported.
void Key(GtkWidget* w, guint keyval) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    ev->key.keyval = keyval;
    gboolean handled = FALSE;
    g_signal_emit_by_name(w, "key-press-event", ev, &handled);
    gdk_event_free(ev);
}

std::vector<std::string> ColumnTitles() {
    std::vector<std::string> out;
    GList* cols = gtk_tree_view_get_columns(GTK_TREE_VIEW(G_TDBG.BPTREE));
    for (GList* c = cols; c; c = c->next) out.push_back(gtk_tree_view_column_get_title(GTK_TREE_VIEW_COLUMN(c->data)));
    g_list_free(cols);
    return out;
}

}  // namespace

TEST_F(BreakpointTable, TheListsClicksKeysAndMenu) {
    SUBDBGSYNCTOOLBARBUTTONSUI();
    // The Breakpoints page has to be the visible one, or its view is not mapped and RightPress
    // finds no row to press.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK),
                                  gtk_notebook_page_num(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), G_TDBG.BPPAGE));
    // The view's order is not the store's: enabled comes first and the full path last, while
    // Rows() reads by store column.
    EXPECT_EQ(ColumnTitles(),
              (std::vector<std::string>{"En", "#", "File", "Line", "Condition", "Ignore", "Hits", "Full Path"}));
    Feed(Bkpt("^done,", 3, "/src/main.bas", 42, "enabled=\"n\","));
    Feed(Bkpt("^done,", 4, "/src/main.bas", 50));
    G_TDBG.TARGETSTATE = 2;
    // The third row is a watchpoint, which the menu and the keys treat like a breakpoint but which
    // has no source line.
    SUBDBGADDWATCHPOINT("g", 0, true);
    Feed("9909^done,wpt={number=\"5\",exp=\"g\"}");
    ASSERT_TRUE(PumpUntil([] { return gtk_widget_get_mapped(G_TDBG.BPTREE); }));
    Sent();

    // Delete without a selection is swallowed; with one it asks GDB.
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TDBG.BPTREE)));
    Key(G_TDBG.BPTREE, GDK_KEY_Delete);
    EXPECT_TRUE(Sent().empty());
    // A press below the rows is passed on, and no menu opens.
    EXPECT_FALSE(RightPress(-1));
    EXPECT_TRUE(MenuChoose("").empty());

    // The disabled row offers Enable; the table decides the direction.
    ASSERT_TRUE(RightPress(0));
    EXPECT_EQ(MenuChoose("Enable Breakpoint"),
              (std::vector<std::string>{"Edit Condition / Ignore Count...", "Enable Breakpoint", "Delete Breakpoint"}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-enable 3"}));
    // The row turns to enabled without waiting for an answer from GDB.
    EXPECT_EQ(Rows()[0], "3|main.bas|42|/src/main.bas|y|||0");
    // The selection stays on the row the list was rebuilt under.
    Key(G_TDBG.BPTREE, GDK_KEY_Delete);
    ASSERT_TRUE(RightPress(2));
    // The press selects the third row, so the menu acts on watchpoint 5; that one is enabled,
    // hence "Disable".
    EXPECT_EQ(MenuChoose("Delete Breakpoint")[1], "Disable Breakpoint");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9901-break-delete 3", "9901-break-delete 5"}));
    // Two separate requests wait as two lists parted by ";", and the rows remain until GDB
    // answers.
    EXPECT_EQ(G_TDBG.BPDELETEPENDING, "3;5");

    // The En box asks GDB and follows the table.
    CBDBGONBPENABLEDTOGGLED(nullptr, (gchar*)"1", nullptr);
    // The argument is a row path. There is no row 7, so no command follows.
    CBDBGONBPENABLEDTOGGLED(nullptr, (gchar*)"7", nullptr);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-disable 4"}));
    EXPECT_EQ(Rows()[1], "4|main.bas|50|/src/main.bas|n|||0");

    // Activating a breakpoint row shows its line; a watchpoint row has none.
    GtkTreePath* watch = gtk_tree_path_new_from_indices(2, -1);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(G_TDBG.BPTREE), watch, nullptr);
    // Activating the watchpoint leaves the shown line unset.
    EXPECT_EQ(G_TDBG.EXECLINE, 0);
    GtkTreePath* second = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(G_TDBG.BPTREE), second, nullptr);
    EXPECT_EQ(G_TDBG.EXECFILE, "/src/main.bas");
    EXPECT_EQ(G_TDBG.EXECLINE, 50);
    gtk_tree_path_free(watch);
    gtk_tree_path_free(second);
}

TEST_F(BreakpointTable, TheEditAndWatchpointDialogs) {
    Feed(Bkpt("^done,", 3, "/src/main.bas", 42, "cond=\"X == 1\","));
    Sent();
    SUBDBGSHOWEDITBREAKPOINTDIALOG(0);
    // Neither 0 nor 8 is in the table, so both calls return without opening a dialog.
    SUBDBGSHOWEDITBREAKPOINTDIALOG(8);
    std::string shown;
    std::string title =
        DbgAnswerDialog([] { SUBDBGSHOWEDITBREAKPOINTDIALOG(3); },
                        [&](GtkWidget* d) {
                            shown = gtk_entry_get_text(GTK_ENTRY(DbgFindNamed(d, "dbg_bp_cond")));
                            gtk_entry_set_text(GTK_ENTRY(DbgFindNamed(d, "dbg_bp_cond")), "");
                            gtk_spin_button_set_value(GTK_SPIN_BUTTON(DbgFindNamed(d, "dbg_bp_ignore")), 5);
                        },
                        GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(title, "Breakpoint #3 (main.bas:42)");
    // Nothing was typed for this breakpoint, so the dialog offers GDB's own condition for editing.
    EXPECT_EQ(shown, "X == 1");
    // Emptying the condition removes it in GDB; enabled was not touched and is not sent.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"-break-after 3 5", "-break-condition 3"}));
    EXPECT_EQ(Rows()[0], "3|main.bas|42|/src/main.bas|y||5|0");
    DbgAnswerDialog([] { SUBDBGSHOWEDITBREAKPOINTDIALOG(3); },
                    [](GtkWidget* d) { gtk_entry_set_text(GTK_ENTRY(DbgFindNamed(d, "dbg_bp_cond")), "x"); },
                    GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(Sent().empty());

    // Add Watchpoint opens only while the program is stopped.
    auto add = [](const char* expr, int mode) {
        // Returns the dialog's title, so one call checks that the dialog opened and fills it in.
        return DbgAnswerDialog([] { CBDBGONADDWATCHPOINTCLICKED(nullptr, nullptr); },
                               [=](GtkWidget* d) {
                                   gtk_entry_set_text(GTK_ENTRY(DbgFindNamed(d, "dbg_wp_expr")), expr);
                                   gtk_combo_box_set_active(GTK_COMBO_BOX(DbgFindNamed(d, "dbg_wp_mode")), mode);
                               },
                               GTK_RESPONSE_ACCEPT);
    };
    CBDBGONADDWATCHPOINTCLICKED(nullptr, nullptr);
    G_TDBG.TARGETSTATE = 2;
    G_TDBG.ISRUNNING = true;
    CBDBGONADDWATCHPOINTCLICKED(nullptr, nullptr);
    G_TDBG.ISRUNNING = false;
    // The dialog opens, but an expression of blanks is dropped on acceptance.
    EXPECT_EQ(add("  \t", 0), "Add Watchpoint (Hardware Data Breakpoint)");
    EXPECT_TRUE(Sent().empty());
    add(" arr(5) ", 2);
    // A FreeBASIC index in round brackets becomes GDB's square one: "arr(5)" is sent as "ARR[5]".
    EXPECT_EQ(Sent(), (std::vector<std::string>{"9909-break-watch -a \"ARR[5]\""}));
    // No answer has come, so the trimmed text is still held, ready for the next form.
    EXPECT_EQ(G_TDBG.WPEXPR, "arr(5)");
}
