#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "project/project_builder.h"
#include "project/project_core.h"
#include "project_test_util.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {
TRUNREQUEST Request(const std::string& exe, bool keep_open, const std::string& term) {
    TRUNREQUEST r;
    r.EXEPATH = exe;
    r.KEEPCONSOLEOPEN = keep_open;
    r.TERMINALPATH = term;
    return r;
}
}  // namespace

// A request that keeps the console open gets a script, one that does not gets a single shell
// command. The terminal's name decides how either is handed over.
TEST(RunPlan, ScriptAndTerminalVectors) {
    TRUNREQUEST r = Request("/home/u/app/hello", true, "xterm");
    r.ARGS = " -v ";
    TRUNPLAN p = FNCOMPOSERUNPLAN(r);
    EXPECT_TRUE(p.VALID);
    EXPECT_EQ(p.SCRIPTPATH, "/home/u/app/make_zunvar1221.sh");
    // The script removes itself first, which works because the shell already has it open. With no
    // work folder given it changes to that of the program, and the final exec bash keeps the
    // console open.
    EXPECT_EQ(p.SCRIPTTEXT, "#!/bin/sh\nrm -f -- '/home/u/app/make_zunvar1221.sh'\ncd '/home/u/app'\n"
                            "'/home/u/app/hello' '-v'\nexec bash");
    // After -e the command is one string that a shell reads again, so the script path is quoted
    // inside it.
    EXPECT_EQ(p.TERMINALARGV, (std::vector<std::string>{"xterm", "-e", "sh '/home/u/app/make_zunvar1221.sh'"}));
    EXPECT_EQ(p.COMMANDTEXT, "xterm -e \"sh '/home/u/app/make_zunvar1221.sh'\"");
    EXPECT_FALSE(p.SCRIPTCLEANS);
    // The name the script was created under is the one it removes and the terminal runs.
    p = FNCOMPOSERUNPLAN(r, "/home/u/app/make_zunvar1221-2.sh");
    EXPECT_EQ(p.SCRIPTPATH, "/home/u/app/make_zunvar1221-2.sh");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(p.SCRIPTTEXT.rfind("#!/bin/sh\nrm -f -- '/home/u/app/make_zunvar1221-2.sh'\ncd ", 0), 0u);
    EXPECT_EQ(p.TERMINALARGV[2], "sh '/home/u/app/make_zunvar1221-2.sh'");

    // Paths with blanks and apostrophes; search folders; gnome-terminal in any case; shell text in the arguments.
    r = Request("/w/it's a dir/p (1)", true, "GNOME-Terminal");
    r.SEARCHPATH = "/l b:/o'x";
    r.WORKDIR = "/run dir";
    // The semicolon and the $(id) must come out as quoted words, so the shell passes them on
    // instead of acting on them.
    r.ARGS = "--x; touch '/a b' \"$(id)\"";
    p = FNCOMPOSERUNPLAN(r);
    EXPECT_EQ(p.SCRIPTTEXT,
              "#!/bin/sh\n"
              "rm -f -- '/w/it'\\''s a dir/make_zunvar1221.sh'\n"
              "export PATH='/l b:/o'\\''x':$PATH\n"
              "export LD_LIBRARY_PATH='/l b:/o'\\''x':$LD_LIBRARY_PATH\n"
              "cd '/run dir'\n"
              "'/w/it'\\''s a dir/p (1)' '--x;' 'touch' '/a b' '$(id)'\n"
              "exec bash");
    // Here the words after -- reach the program as they are. The script path is a word of its own
    // and must not be quoted.
    EXPECT_EQ(p.TERMINALARGV,
              (std::vector<std::string>{"GNOME-Terminal", "--", "sh", "/w/it's a dir/make_zunvar1221.sh"}));

    // The terminal setting may carry options, which become words of their own. No script is made
    // here, so SCRIPTPATH is empty.
    r = Request("/a b/prog", false, "konsole --hold");
    r.ARGS = "x y";
    p = FNCOMPOSERUNPLAN(r);
    EXPECT_EQ(p.SCRIPTPATH, "");
    // Quoted twice: the inner quotes guard each path and argument, the outer ones keep the whole
    // command a single word for sh -c. With && the program does not start if its folder cannot be
    // entered.
    EXPECT_EQ(p.TERMINALARGV,
              (std::vector<std::string>{"konsole", "--hold", "-e",
                                        "sh -c " + FNQUOTEPOSIXSHELLARG("cd '/a b' && '/a b/prog' 'x' 'y'")}));
    r.TERMINALPATH = "gnome-terminal";
    r.SEARCHPATH = "/s";
    r.ARGS = "--x; touch /tmp/t";
    p = FNCOMPOSERUNPLAN(r);
    // The same command as separate words needs no outer quotes.
    EXPECT_EQ(p.TERMINALARGV,
              (std::vector<std::string>{"gnome-terminal", "--", "sh", "-c",
                                        "export PATH='/s':$PATH; export LD_LIBRARY_PATH='/s':$LD_LIBRARY_PATH; cd '/a b' && "
                                        "'/a b/prog' '--x;' 'touch' '/tmp/t'"}));

    // Arguments that cannot be split make no command at all.
    r.ARGS = "--x 'open";
    p = FNCOMPOSERUNPLAN(r);
    EXPECT_FALSE(p.VALID);
    EXPECT_TRUE(p.TERMINALARGV.empty());
    EXPECT_EQ(p.ERROR.rfind("--x 'open: ", 0), 0u) << p.ERROR;

    // A run that must remove files lets the command remove them when the program is done.
    r = Request("/t/FBTEMP", true, "xterm");
    r.EXTRATEMPFILE = "/t/FBTEMP.bas";
    r.DELETEEXE = true;
    p = FNCOMPOSERUNPLAN(r);
    EXPECT_TRUE(p.SCRIPTCLEANS);
    EXPECT_NE(p.SCRIPTTEXT.find("'/t/FBTEMP'\nrm -f -- '/t/FBTEMP.bas'\nrm -f -- '/t/FBTEMP'\nexec bash"),
              std::string::npos);

    // A name that is set keeps its case and loses its outer blanks.
    EXPECT_EQ(FNDETECTLINUXTERMINAL(" X-Terminal-Emulator "), "X-Terminal-Emulator");
    EXPECT_FALSE(FNDETECTLINUXTERMINAL("x-terminal-emulator").empty());
}

// Library folders and extra paths are globals that outlive a test, so they are cleared before and
// after.
TEST(RunPlan, MergedSearchPath) {
    SUBPROJECTCLEAR();
    SUBIDECLEARGLOBALLIBDIRS();
    G_TIDE.EXTRARUNPATH.clear();
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("", false), "");
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = "/home/u/app";
    FNPROJECTADDLIBDIR("libs");
    // The input is split at semicolons and relative folders are joined to the project folder. The
    // project's own libs folder is then a duplicate and appears only once.
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("libs;/opt/x/lib", true), "/home/u/app/libs:/opt/x/lib");
    G_TIDE.EXTRARUNPATH = " extra ; /e2 ";
    FNIDEADDGLOBALLIBDIR("/usr/fb/lib");
    // The order is extra paths, the project's run path, its library folders and the global library
    // folders, joined with colons.
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("", true), "/home/u/app/extra:/e2:/home/u/app/libs:/usr/fb/lib");
    // Without a project the first argument and the project's folders are left out, and the
    // relative folder extra stays as typed.
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("/ignored", false), "extra:/e2:/usr/fb/lib");
    // C:/lib does not start with a slash, so it counts as relative here and is joined to the
    // project folder.
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("C:/lib", true), "/home/u/app/extra:/e2:/home/u/app/C:/lib:/home/u/app/libs:/usr/fb/lib");
    G_TIDE.EXTRARUNPATH.clear();
    SUBIDECLEARGLOBALLIBDIRS();
    SUBPROJECTCLEAR();
}

namespace {
struct FakeTerminal : BuildEnvTest {
    std::string log;
    void SetUp() override {
        BuildEnvTest::SetUp();
        if (IsSkipped()) return;
        log = FreshEnvFile("FAKE_TERMINAL_LOG");
        remove((log + ".script").c_str());
        remove((log + ".run").c_str());
        G_TIDE.TERMINALPATH = FakePath("terminal");
        G_TIDE.KEEPCONSOLEOPEN = true;
    }
    void TearDown() override {
        // The log name stays empty if SetUp was skipped, and then there is nothing to remove.
        if (!log.empty()) remove((log + ".run").c_str());
        G_TIDE.TERMINALPATH.clear();
        BuildEnvTest::TearDown();
    }
    // Counting the calls is not enough, as the last one may still be being written. The log must
    // also end with the 4 bytes of the end mark.
    bool WaitCalls(size_t n) {
        return PumpUntil([&] { return ReadFakeCalls(log).size() >= n && ReadFile(log).rfind("end\n") == ReadFile(log).size() - 4; });
    }
};
}  // namespace

TEST_F(FakeTerminal, ProjectRunRecordsTheTerminalVectorAndScript) {
    // A folder name with blanks and an apostrophe takes the quoting through a real launch.
    std::string app = dir + "/it's a dir";
    FNFSMAKEDIRRECURSIVE(app);
    ASSERT_TRUE(WriteFile(app + "/demo", "#!/bin/sh\n"));
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = app;
    G_TIDE.PROJNAME = "demo";
    G_TIDE.PROJRUNARGS = " --fast ";
    // This folder is never created. The script is only recorded and not run, so its text is all
    // that matters.
    G_TIDE.PROJRUNWORKDIR = "work";
    G_TIDE.PROJRUNENVPATH = "libs";
    int stray = open("/dev/null", O_RDONLY);  // without close-on-exec: the terminal must not get it
    SUBRUNPROJECTBINARY();
    ASSERT_TRUE(WaitCalls(1));
    close(stray);
    std::string script = app + "/make_zunvar1221.sh";
    auto calls = ReadFakeCalls(log);
    // The log holds the arguments alone, without the terminal's own name.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-e", "sh " + FNQUOTEPOSIXSHELLARG(script)}));
    EXPECT_EQ(ReadFile(log + ".script"),
              "#!/bin/sh\n"
              "rm -f -- " + FNQUOTEPOSIXSHELLARG(script) + "\n"
              "export PATH='" + dir + "/it'\\''s a dir/libs':$PATH\n"
              "export LD_LIBRARY_PATH='" + dir + "/it'\\''s a dir/libs':$LD_LIBRARY_PATH\n"
              "cd '" + dir + "/it'\\''s a dir/work'\n" +
              FNQUOTEPOSIXSHELLARG(app + "/demo") + " '--fast'\n"
              "exec bash");
    EXPECT_EQ(ListedDescriptors(ReadFile(log + ".fds"), "terminal"), (std::vector<int>{0, 1, 2}))
        << ReadFile(log + ".fds");
    ASSERT_FALSE(out->Rows().empty());
    EXPECT_EQ(out->Rows()[0].message, "Launching in external terminal: " + app + "/demo");
    EXPECT_EQ(out->Rows()[0].kind, 4);
}

TEST_F(FakeTerminal, RunArgumentsReachTheProgramAsWordsAndRunNothing) {
    std::string app = dir + "/a b", args = dir + "/args", pwned = dir + "/pwned";
    FNFSMAKEDIRRECURSIVE(app);
    // The program writes its arguments to a temporary name and renames it when done, so the test
    // never reads half a file.
    ASSERT_TRUE(WriteFile(app + "/show", "#!/bin/sh\nfor a; do printf 'arg=%s\\n' \"$a\"; done >'" + args +
                                             ".tmp'\nmv '" + args + ".tmp' '" + args + "'\n"));
    chmod((app + "/show").c_str(), 0755);
    ASSERT_TRUE(WriteFile(log + ".run", ""));
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = app;
    G_TIDE.PROJNAME = "show";
    // If a shell acted on any of these forms, the file pwned would appear. Splitting goes by
    // quotes and blanks only: the double quotes hold $(touch ...) together, while the backticks do
    // not and give two words.
    G_TIDE.PROJRUNARGS = "--x; touch " + pwned + " 'two words' \"$(touch " + pwned + ")\" `touch " + pwned + "`";
    for (bool keep_open : {true, false}) {
        SCOPED_TRACE(keep_open ? "run script" : "shell command");
        G_TIDE.KEEPCONSOLEOPEN = keep_open;
        // The result of the first pass would otherwise end the wait of the second at once.
        FNFSREMOVEFILE(args);
        SUBRUNPROJECTBINARY();
        ASSERT_TRUE(PumpUntil([&] { return FileExists(args); }));
        std::vector<std::string> got;
        std::istringstream in(ReadFile(args));
        // Cuts off the four characters of "arg=".
        for (std::string line; std::getline(in, line);) got.push_back(line.substr(4));
        EXPECT_EQ(got, (std::vector<std::string>{"--x;", "touch", pwned, "two words", "$(touch " + pwned + ")",
                                                 "`touch", pwned + "`"}));
        EXPECT_FALSE(FileExists(pwned));
        EXPECT_TRUE(PumpUntil([&] { return !FileExists(app + "/make_zunvar1221.sh"); }));
    }
}

namespace {
// Returns the names sorted, because a folder is read in no fixed order. A folder that cannot be
// opened gives an empty list.
std::vector<std::string> RunScriptsIn(const std::string& folder) {
    std::vector<std::string> names;
    GDir* d = g_dir_open(folder.c_str(), 0, nullptr);
    while (const gchar* n = d ? g_dir_read_name(d) : nullptr)
        if (g_str_has_prefix(n, "make_zunvar1221")) names.push_back(n);
    if (d) g_dir_close(d);
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

TEST_F(FakeTerminal, TheRunScriptNeverReplacesAFileNorStaysBehind) {
    std::string exe = dir + "/prog", ran = dir + "/ran", src = dir + "/FBTEMP.bas";
    ASSERT_TRUE(WriteFile(exe, "#!/bin/sh\ntouch '" + ran + "'\n"));
    chmod(exe.c_str(), 0755);
    // The user's own file of that name, and a link of the next name pointing nowhere.
    ASSERT_TRUE(WriteFile(dir + "/make_zunvar1221.sh", "mine"));
    // A check that follows links would call this name free, and writing through it would create
    // the target. Both names must be passed over, which leads to the one with -3.
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/make_zunvar1221-2.sh").c_str()), 0);
    // In sorted order, as the minus sign comes before the dot.
    const std::vector<std::string> users{"make_zunvar1221-2.sh", "make_zunvar1221.sh"};
    ASSERT_TRUE(WriteFile(log + ".run", ""));
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, "", false, false);
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(ReadFakeCalls(log)[0], (std::vector<std::string>{"-e", "sh '" + dir + "/make_zunvar1221-3.sh'"}));
    EXPECT_TRUE(PumpUntil([&] { return FileExists(ran) && RunScriptsIn(dir) == users; }));
    EXPECT_EQ(ReadFile(dir + "/make_zunvar1221.sh"), "mine");
    EXPECT_FALSE(FileExists(dir + "/target"));

    // No terminal: the script goes at once, and with it the run's temporary file.
    G_TIDE.TERMINALPATH = dir + "/no-such-terminal";
    ASSERT_TRUE(WriteFile(src, ""));
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, src, false, false);
    EXPECT_TRUE(PumpUntil([&] { return !FileExists(src); }));
    EXPECT_EQ(RunScriptsIn(dir), users);
}

TEST_F(FakeTerminal, RefusalsAndMissingExecutable) {
    SUBRUNCURRENTFILEBINARY();  // no editor tab
    SUBRUNPROJECTBINARY();      // no project
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJNAME = "lib";
    // Type 2 is refused as a library. Type 4 below gets past that check and fails only because the
    // executable is missing.
    G_TIDE.PROJTARGETTYPE = 2;
    SUBRUNPROJECTBINARY();
    G_TIDE.PROJTARGETTYPE = 4;
    SUBRUNPROJECTBINARY();
    EXPECT_EQ(logs->Text(), "File is not saved on disk yet.\nNo active project.\n"
                            "Project is a library and cannot be executed directly.\n"
                            "Executable not found: " + dir + "/lib\n");
    EXPECT_TRUE(out->Rows().empty());

    // Arguments with an unbalanced quote: an error and no run at all.
    G_TIDE.PROJTARGETTYPE = 0;
    G_TIDE.PROJRUNARGS = "--x 'open";
    // The executable has to exist now, or the run would stop at the earlier check and never look
    // at the arguments.
    ASSERT_TRUE(WriteFile(dir + "/lib", "#!/bin/sh\n"));
    SUBRUNPROJECTBINARY();
    EXPECT_NE(logs->Text().find("lib\nError: run arguments cannot be split into words: --x 'open: "), std::string::npos)
        << logs->Text();
    EXPECT_TRUE(out->Rows().empty());
    // No log file means that the terminal was not even started.
    EXPECT_FALSE(FileExists(log));
}

// Covers three endings: the command never runs, it runs from a script, and it runs as a plain
// shell command without one.
TEST_F(FakeTerminal, TemporaryFilesOutliveATerminalThatReturnsAtOnce) {
    std::string exe = dir + "/FBTEMP", src = dir + "/FBTEMP.bas", done = dir + "/ran";
    std::string script = dir + "/make_zunvar1221.sh";
    // Makes the program and its source anew for each part, because a finished run removes them.
    // The program leaves the named file as proof that it ran.
    auto make_files = [&](const std::string& touched) {
        ASSERT_TRUE(WriteFile(exe, "#!/bin/sh\ntouch '" + touched + "'\n"));
        chmod(exe.c_str(), 0755);
        ASSERT_TRUE(WriteFile(src, ""));
    };
    make_files(done);
    // The stand-in returns without running anything, as gnome-terminal hands over and returns.
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, src, true, false);
    ASSERT_TRUE(WaitCalls(1));
    g_usleep(500 * 1000);  // past the thread's 200 ms clean-up point
    EXPECT_TRUE(FileExists(exe));
    EXPECT_TRUE(FileExists(src));
    // A script that was never started, once the terminal has had its time, goes with the files nobody will use.
    EXPECT_TRUE(PumpUntil([&] { return !FileExists(script) && !FileExists(exe) && !FileExists(src); },
                          std::chrono::seconds(20)));
    EXPECT_FALSE(FileExists(done));

    // When the command runs, the program runs and the files go afterwards, the script too.
    make_files(done);
    ASSERT_TRUE(WriteFile(log + ".run", ""));
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, src, true, false);
    ASSERT_TRUE(PumpUntil([&] { return FileExists(done) && !FileExists(exe) && !FileExists(src); }));
    ASSERT_TRUE(PumpUntil([&] { return !FileExists(script); }));

    G_TIDE.KEEPCONSOLEOPEN = false;
    make_files(done + "2");
    // There is no source to remove this time, only the program. The new name for the proof keeps
    // the file of the run before from satisfying the wait.
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, "", true, false);
    ASSERT_TRUE(PumpUntil([&] { return FileExists(done + "2") && !FileExists(exe); }));
}

// Shut-down joins the run thread without waiting for the terminal: the program goes on and the
// run script still removes the files after it.
TEST_F(FakeTerminal, ShutDownDoesNotWaitForTheProgramInTheTerminal) {
    std::string exe = dir + "/FBTEMP", src = dir + "/FBTEMP.bas", go = dir + "/go", done = dir + "/ran";
    // The program loops until the file go appears, so the test decides when it ends and can call
    // the shut-down while it is surely unfinished.
    ASSERT_TRUE(WriteFile(exe, "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.02; done\ntouch '" + done + "'\n"));
    chmod(exe.c_str(), 0755);
    ASSERT_TRUE(WriteFile(src, ""));
    ASSERT_TRUE(WriteFile(log + ".run", ""));
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, src, true, false);
    ASSERT_TRUE(WaitCalls(1));
    SUBBUILDERSHUTDOWN();
    EXPECT_FALSE(FileExists(done));  // the program was still waiting when shut-down returned
    // The files are still in use and must not be removed by the shut-down.
    EXPECT_TRUE(FileExists(exe));
    // Lets the program finish. The thread is gone by now, so the removal that follows can only
    // come from the script in the terminal.
    ASSERT_TRUE(WriteFile(go, ""));
    EXPECT_TRUE(PumpUntil([&] { return FileExists(done) && !FileExists(exe) && !FileExists(src); }));
}
