// debugger.ini's history: reading, writing, and the entry that follows the loaded target.
#include <unistd.h>

#include "dbg_test_dialogs.h"
#include "dbg_test_env.h"
#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// The slots are wiped as well as the count, so that no old value shows through when a slot is
// filled again.
void ClearHistory() {
    for (auto& r : G_TDBG.RECENT) r = TDBGRECENTPROJECTRECORD{};
    G_TDBG.RECENTCOUNT = 0;
    SUBDBGCLEARALLWATCHES();
}

// Parsing appends to the history, so it is cleared first. The number in "[Project_3]" is no index:
// the entry still lands in slot 0.
TDBGRECENTPROJECTRECORD ParseOneEntry(const std::string& body) {
    ClearHistory();
    SUBDBGPARSEAPPCONFIGTEXT("[Project_3]\nexe=/p/a\n" + body);
    EXPECT_EQ(G_TDBG.RECENTCOUNT, 1);
    return G_TDBG.RECENT[0];
}

// An executable that exists, so that pruning keeps its entry.
std::string MakeExe(const std::string& dir, const std::string& name) {
    std::string path = dir + "/" + name;
    WriteFile(path, "#!/bin/sh\n");
    return path;
}

}  // namespace

TEST(DebuggerHistory, BreakpointLinesSplitAtTheFirstFourBars) {
    // The condition is all that follows the fourth bar, so "a|b" stays whole. A line number is
    // rounded, 7.6 to 8, and backslashes in the path become slashes. A line is dropped if it has
    // no file, or if its line number is missing, zero or not a number.
    struct Case {
        const char* line;
        bool kept;
        const char* file;
        int line_no;
        bool enabled;
        int ignore;
        const char* cond;
    } cases[] = {
        {"bp=/src/m.bas|12|0|3|a|b", true, "/src/m.bas", 12, false, 3, "a|b"},
        {"bp=/src/m.bas|12", true, "/src/m.bas", 12, true, 0, ""},
        {"bp=/src/m.bas|12|0", true, "/src/m.bas", 12, true, 0, ""},  // three fields: enabled whatever it says
        {"bp=/src/m.bas|12|0|2", true, "/src/m.bas", 12, false, 2, ""},
        {"bp=C:\\src\\m.bas|7.6|1|0|", true, "C:/src/m.bas", 8, true, 0, ""},
        {"bp=|12|1|0|", false},
        {"bp=/src/m.bas|0|1|0|", false},
        {"bp=/src/m.bas", false},
        {"bp=/src/m.bas|x|1|0|", false},
    };
    for (const auto& c : cases) {
        TDBGRECENTPROJECTRECORD r = ParseOneEntry(std::string(c.line) + "\n");
        // An assertion, because the checks below read the first breakpoint.
        ASSERT_EQ(r.BPCOUNT, c.kept ? 1 : 0) << c.line;
        if (!c.kept) continue;
        EXPECT_EQ(r.BPS[0].FILE, c.file) << c.line;
        EXPECT_EQ(r.BPS[0].LINE, c.line_no) << c.line;
        EXPECT_EQ(r.BPS[0].ENABLED, c.enabled) << c.line;
        EXPECT_EQ(r.BPS[0].IGNORECOUNT, c.ignore) << c.line;
        EXPECT_EQ(r.BPS[0].CONDITION, c.cond) << c.line;
    }
}

TEST(DebuggerHistory, SectionsAndLimits) {
    ClearHistory();
    // Keys before any section and keys in an unknown section are ignored. The letter case of
    // "Project" and what follows the underscore do not matter, arguments are trimmed at the ends
    // alone, and an empty watch is skipped.
    std::string text = "exe=/before/any/section\n[PROJECT_7]\nexe=/p/first\nargs= -a  b \nworkdir=C:\\w\n"
                       "watch=\nwatch=i\n[Unknown]\nexe=/p/ignored\n[project_x]\nexe=/p/second\n";
    // Two entries exist already, so 18 of these 25 fit and n17 takes the last slot, index 19.
    for (int i = 0; i < 25; ++i) text += "[Project_" + std::to_string(i) + "]\nexe=/p/n" + std::to_string(i) + "\n";
    text += "[Project_0]\n";
    for (int i = 0; i < 130; ++i) text += "bp=/f.bas|" + std::to_string(i + 1) + "\n";
    SUBDBGPARSEAPPCONFIGTEXT(text);
    ASSERT_EQ(G_TDBG.RECENTCOUNT, 20);  // a 21st section and the rest are ignored
    EXPECT_EQ(G_TDBG.RECENT[0].EXEPATH, "/p/first");
    EXPECT_EQ(G_TDBG.RECENT[0].ARGS, "-a  b");
    EXPECT_EQ(G_TDBG.RECENT[0].WORKDIR, "C:/w");
    EXPECT_EQ(G_TDBG.RECENT[0].WATCHCOUNT, 1);
    EXPECT_EQ(G_TDBG.RECENT[0].WATCHES[0], "i");
    EXPECT_EQ(G_TDBG.RECENT[1].EXEPATH, "/p/second");
    EXPECT_EQ(G_TDBG.RECENT[19].EXEPATH, "/p/n17");
    // The breakpoint lines belong to a section past the limit. They must vanish with it and not
    // end up in the last entry kept.
    EXPECT_EQ(G_TDBG.RECENT[19].BPCOUNT, 0);

    ClearHistory();
    text = "[Project_0]\nexe=/p/a\n";
    for (int i = 0; i < 130; ++i) text += "bp=/f.bas|" + std::to_string(i + 1) + "\n";
    for (int i = 0; i < 260; ++i) text += "watch=w" + std::to_string(i) + "\n";
    SUBDBGPARSEAPPCONFIGTEXT(text);
    // Lines past the limits of 128 breakpoints and 256 watches are dropped, and the entry itself
    // is kept.
    EXPECT_EQ(G_TDBG.RECENT[0].BPCOUNT, 128);
    EXPECT_EQ(G_TDBG.RECENT[0].WATCHCOUNT, 256);
}

TEST(DebuggerHistory, WrittenReadAndWrittenAgainIsTheSame) {
    ClearHistory();
    // The settings are written into the same text, so they get known values for the comparison.
    G_TDBG.GDBPATH = "/usr/bin/gdb";
    G_TDBG.TERMINAL = "";
    G_TDBG.DISASMH1POS = 460;
    G_TDBG.DISASMH2POS = 260;
    SUBDBGPARSEAPPCONFIGTEXT(
        "[Project_0]\nexe=/p/a b\nargs=x \"y z\"\nbp=/s/m.bas|3|1|0|\nbp=/s/m.bas|9|0|2|s <> \"\"\nwatch=a(1)\n"
        "[Project_1]\nexe=/p/c\nworkdir=/w\n");
    std::string first = FNDBGCOMPOSEAPPCONFIGTEXT();
    // Empty fields get no line: the first project has no "workdir=" and the second no "args=".
    EXPECT_NE(first.find("[Project_0]\nexe=/p/a b\nargs=x \"y z\"\nbp=/s/m.bas|3|1|0|\n"
                         "bp=/s/m.bas|9|0|2|s <> \"\"\nwatch=a(1)\n\n[Project_1]\nexe=/p/c\nworkdir=/w\n\n"),
              std::string::npos)
        << first;
    ClearHistory();
    SUBDBGPARSEAPPCONFIGTEXT(first);
    // The exact same text must come out, or each save would slowly alter the file.
    EXPECT_EQ(FNDBGCOMPOSEAPPCONFIGTEXT(), first);
    G_TDBG.GDBPATH.clear();
}

TEST(DebuggerHistory, LineBreaksInsideValuesStayOnTheirLine) {
    ClearHistory();
    G_TDBG.RECENTCOUNT = 1;
    G_TDBG.RECENT[0].EXEPATH = "/p/a";
    // Each CR and each LF becomes one blank, so "two\r\n[" is written with two blanks. Kept as
    // they are, these breaks would make "[Settings]" a section header on the next load.
    G_TDBG.RECENT[0].ARGS = "one\ntwo\r\n[Settings]\ngdb_path=/evil";
    G_TDBG.RECENT[0].WATCHCOUNT = 1;
    G_TDBG.RECENT[0].WATCHES[0] = "x\ny";
    std::string text = FNDBGCOMPOSEAPPCONFIGTEXT();
    EXPECT_NE(text.find("args=one two  [Settings] gdb_path=/evil\n"), std::string::npos) << text;
    EXPECT_NE(text.find("watch=x y\n"), std::string::npos);
    // Emptied first, so that a path read from the arguments would show up in the check below.
    G_TDBG.GDBPATH.clear();
    ClearHistory();
    SUBDBGPARSEAPPCONFIGTEXT(text);
    EXPECT_EQ(G_TDBG.GDBPATH, "");
    EXPECT_EQ(G_TDBG.RECENTCOUNT, 1);
}

TEST(DebuggerHistory, TheLoadedTargetMovesToTheFront) {
    REQUIRE_DISPLAY();
    DbgReset();
    ClearHistory();
    std::string dir = MakeTempDir();
    std::string text;
    // Twenty existing executables fill the history exactly; the arguments a0 to a19 tell the
    // entries apart later.
    for (int i = 0; i < 20; ++i) {
        std::string exe = MakeExe(dir, "p" + std::to_string(i));
        text += "[Project_" + std::to_string(i) + "]\nexe=" + exe + "\nargs=a" + std::to_string(i) + "\n";
    }
    text += "[Project_20]\nexe=" + dir + "/missing\n";
    WriteFile(FNDBGGETAPPCONFIGFILEPATH(), text);
    SUBDBGLOADAPPCONFIG();
    ASSERT_EQ(G_TDBG.RECENTCOUNT, 20);

    // Index 5, named with other letter case and backslashes: found, moved, the others keep their order.
    std::string exe5 = dir + "/p5";
    for (char& c : exe5)
        if (c == '/') c = '\\';
    G_TDBG.EXEPATH = exe5;
    G_TDBG.EXEARGS = "changed";
    // Finds the entry although its path is written with backslashes, moves it to the front and
    // takes over the new arguments.
    SUBDBGSYNCCURRENTPROJECTTOHISTORY();
    ASSERT_EQ(G_TDBG.RECENTCOUNT, 20);
    EXPECT_EQ(G_TDBG.RECENT[0].ARGS, "changed");
    EXPECT_EQ(G_TDBG.RECENT[0].EXEPATH, FNNORMALIZESLASHES(exe5));
    // Entries 0 to 4 each move down by one to fill the gap at 5; those from 6 on stay in place.
    EXPECT_EQ(G_TDBG.RECENT[1].ARGS, "a0");
    EXPECT_EQ(G_TDBG.RECENT[5].ARGS, "a4");
    EXPECT_EQ(G_TDBG.RECENT[6].ARGS, "a6");

    // A 21st executable drops the oldest.
    G_TDBG.EXEPATH = MakeExe(dir, "new");
    G_TDBG.EXEARGS.clear();
    SUBDBGSYNCCURRENTPROJECTTOHISTORY();
    EXPECT_EQ(G_TDBG.RECENTCOUNT, 20);
    EXPECT_EQ(G_TDBG.RECENT[0].EXEPATH, dir + "/new");
    // All entries shift by one for the new executable. p18 now has the last slot and p19 is gone,
    // from the file too.
    EXPECT_EQ(G_TDBG.RECENT[19].ARGS, "a18");
    std::string file = ReadFile(FNDBGGETAPPCONFIGFILEPATH());
    EXPECT_NE(file.find("[Project_0]\nexe=" + dir + "/new\n\n"), std::string::npos);
    EXPECT_EQ(file.find("a19"), std::string::npos);

    // Blanks around the path and its letter case are ignored. The file is rewritten at once, as
    // the next checks show.
    SUBDBGREMOVEPROJECTFROMHISTORY("  " + FNASCIIUPPER(dir) + "/NEW ");
    EXPECT_EQ(G_TDBG.RECENTCOUNT, 19);
    EXPECT_EQ(ReadFile(FNDBGGETAPPCONFIGFILEPATH()).find(dir + "/new"), std::string::npos);
    G_TDBG.EXEPATH.clear();
    G_TDBG.EXEARGS.clear();
    ClearHistory();
    RemoveTree(dir);
}

TEST(DebuggerHistory, RestoreSendsTheSavedBreakpointsAndWatches) {
    REQUIRE_DISPLAY();
    DbgReset();
    ClearHistory();
    std::string dir = MakeTempDir();
    std::string exe = MakeExe(dir, "prog");
    WriteFile(FNDBGGETAPPCONFIGFILEPATH(), "[Project_0]\nexe=/other\n[Project_1]\nexe=" + exe +
                                               "\nargs=-q\nworkdir=/w\nbp=/s/m \"x\".bas|4|0|2|i = 5\n"
                                               "bp=/s/m.bas|9|1|0|s <> \"\"\nwatch=total\n");
    SUBDBGLOADAPPCONFIG();
    ASSERT_EQ(G_TDBG.RECENTCOUNT, 1);  // /other is gone
    G_TDBG.EXEPATH = exe;
    SUBDBGRESTOREBREAKPOINTSFORCURRENTPROJECT();
    // The saved arguments and working folder are taken over together with the breakpoints.
    EXPECT_EQ(G_TDBG.EXEARGS, "-q");
    EXPECT_EQ(G_TDBG.WORKDIR, "/w");
    // One breakpoint at a time, in order: a condition first asks for the names in scope at its line.
    auto next = [] {
        auto all = DbgEchoedCommands();
        std::string last = all.empty() ? "" : all.back();
        // Emptying the Debug page also empties the echoed commands, so the next call counts just
        // what was sent in between.
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.DEBUGVIEW)), "", 0);
        return std::make_pair(all.size(), last);
    };
    EXPECT_EQ(next(), std::make_pair((size_t)1,
                                     std::string(R"(9918-interpreter-exec console "info scope /s/m \"x\".bas:4")")));
    bool watched = false;
    // The watch may sit in any slot, and INUSE tells a live slot from a free one.
    for (const auto& w : G_TDBG.WATCHES) watched = watched || (w.INUSE && w.EXPR == "total");
    EXPECT_TRUE(watched);
    // The program's start waits until the last one is in.
    static bool started;
    // A static, because the callback is a lambda without captures.
    started = false;
    // True means that the callback has been taken and will run later; the restore is still waiting
    // for GDB.
    EXPECT_TRUE(FNDBGRESTOREWAITS([] { started = true; }));
    SUBDBGPROCESSINCOMINGLINE("~\"Reading symbols from prog...\\n\"\n");
    SUBDBGPROCESSINCOMINGLINE("~\"Scope for /s/m \\\"x\\\".bas:4:\\n\"\n");
    SUBDBGPROCESSINCOMINGLINE("~\"Symbol I$1 is a variable at frame base reg $rbp offset 16+-20, length 4.\\n\"\n");
    // Ends the scope listing: the names collected from the "Symbol" lines are now used for the
    // condition.
    SUBDBGPROCESSINCOMINGLINE("9918^done\n");
    // Console text of the commands before it stays on the Debug page; the scope listing does not.
    EXPECT_EQ(DbgLogText().find("Symbol I$1"), std::string::npos);
    EXPECT_NE(DbgLogText().find("Reading symbols from prog..."), std::string::npos);
    // The listing named I$1, so form 0 uses that name. "-d" and "-i 2" come from the saved fields
    // 0 and 2.
    EXPECT_EQ(next().second, R"(9919-break-insert -d -i 2 -c "I$1 == 5" "/s/m \"x\".bas:4")");
    SUBDBGPROCESSINCOMINGLINE(
        R"(9919^done,bkpt={number="1",type="breakpoint",disp="keep",enabled="n",fullname="/s/m \"x\".bas",line="4",)"
        R"(cond="I$1 == 5",ignore="2",times="0",original-location="/s/m \"x\".bas:4"})");
    ASSERT_EQ(G_TDBG.BPCOUNT, 1);
    // The entry keeps both: the typed text for the list and the file, GDB's form beside it.
    EXPECT_EQ(G_TDBG.BREAKPOINTS[0].COND, "i = 5");
    EXPECT_EQ(G_TDBG.BREAKPOINTS[0].GDBCOND, "I$1 == 5");
    // A line GDB cannot place: each form is refused, and the breakpoint goes in without one.
    EXPECT_EQ(next().second, R"(9918-interpreter-exec console "info scope /s/m.bas:9")");
    // A failed question about scope does not end the restore; the forms are tried without known
    // names.
    SUBDBGPROCESSINCOMINGLINE("9918^error,msg=\"No source file named /s/m.bas.\"\n");
    for (const char* form : {R"(-c "S != \"\"")", R"(-c "S$ != \"\"")", R"(-c "s <> \"\"")"}) {
        EXPECT_EQ(next().second, std::string("9919-break-insert ") + form + R"( "/s/m.bas:9")");
        // The start must not overtake the restore, or the program could run past a breakpoint that
        // is not yet in.
        EXPECT_FALSE(started);
        SUBDBGPROCESSINCOMINGLINE("9919^error,msg=\"No symbol \\\"S\\\" in current context.\"\n");
    }
    EXPECT_EQ(next().second, R"(-break-insert "/s/m.bas:9")");
    // The callback runs as soon as the last insertion is sent; its answer is fed further down.
    EXPECT_TRUE(started);
    // False means that nothing is waiting and the caller should go on by itself.
    EXPECT_FALSE(FNDBGRESTOREWAITS([] {}));
    SUBDBGPROCESSINCOMINGLINE(
        R"(^done,bkpt={number="2",type="breakpoint",disp="keep",enabled="y",fullname="/s/m.bas",line="9",)"
        R"(times="0",original-location="/s/m.bas:9"})");
    // The condition GDB refused is still attached to the entry and saved, so it is not lost.
    EXPECT_EQ(G_TDBG.BREAKPOINTS[1].COND, "s <> \"\"");
    std::string file = ReadFile(FNDBGGETAPPCONFIGFILEPATH());
    EXPECT_NE(file.find("bp=/s/m \"x\".bas|4|0|2|i = 5\nbp=/s/m.bas|9|1|0|s <> \"\"\nwatch=total\n"),
              std::string::npos)
        << file;

    // A failed symbol load forgets the target and its entry.
    SUBDBGONFILESYMBOLSRESULT("9915^error,msg=\"\"");
    EXPECT_TRUE(G_TDBG.EXEPATH.empty());
    EXPECT_EQ(G_TDBG.RECENTCOUNT, 0);
    // The entry leaves the file too, so the next load does not offer the broken target again.
    EXPECT_EQ(ReadFile(FNDBGGETAPPCONFIGFILEPATH()).find("[Project_"), std::string::npos);
    EXPECT_NE(DbgLogMirror().find("Invalid or unsupported executable file."), std::string::npos);
    EXPECT_EQ(DbgStatusText(), "Load Error: Invalid or unsupported executable file.");
    ClearHistory();
    RemoveTree(dir);
}

TEST(DebuggerHistory, RunParametersAcceptedGoToGdbAndTheHistory) {
    REQUIRE_DISPLAY();
    DbgReset();
    ClearHistory();
    std::string dir = MakeTempDir();
    G_TDBG.EXEPATH = MakeExe(dir, "prog");
    G_TDBG.TARGETSTATE = 0;
    // A dialog here would wait for an answer, so the call returning is itself part of the check.
    CBDBGONRUNARGSCLICKED(nullptr, nullptr);  // no target loaded: no dialog
    EXPECT_TRUE(DbgEchoedCommands().empty());

    G_TDBG.TARGETSTATE = 1;
    std::string title = DbgAnswerDialog([] { CBDBGONRUNARGSCLICKED(nullptr, nullptr); },
                                        [](GtkWidget* dialog) {
                                            gtk_entry_set_text(GTK_ENTRY(DbgFindNamed(dialog, "dbg_run_args")),
                                                               "  -v two\n");
                                            gtk_entry_set_text(GTK_ENTRY(DbgFindNamed(dialog, "dbg_run_workdir")),
                                                               " C:\\work ");
                                        },
                                        GTK_RESPONSE_ACCEPT);
    ASSERT_NE(title, "<no dialog>");
    EXPECT_EQ(title, "Run Parameters - prog");
    // Both texts are trimmed, the line break included, and the folder gets forward slashes.
    EXPECT_EQ(G_TDBG.EXEARGS, "-v two");
    EXPECT_EQ(G_TDBG.WORKDIR, "C:/work");
    auto sent = DbgEchoedCommands();
    ASSERT_FALSE(sent.empty());
    // The arguments go to GDB as one unquoted text, as they were typed.
    EXPECT_EQ(sent.back(), "-exec-arguments -v two");
    std::string file = ReadFile(FNDBGGETAPPCONFIGFILEPATH());
    EXPECT_NE(file.find("[Project_0]\nexe=" + dir + "/prog\nargs=-v two\nworkdir=C:/work\n"), std::string::npos)
        << file;
    // This test has no fixture, so it puts the globals back itself for the tests that follow.
    G_TDBG.TARGETSTATE = 0;
    G_TDBG.EXEPATH.clear();
    G_TDBG.EXEARGS.clear();
    G_TDBG.WORKDIR.clear();
    ClearHistory();
    RemoveTree(dir);
}
