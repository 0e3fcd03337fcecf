#include <sys/stat.h>

#include <cstdlib>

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

TEST(RunPlan, ScriptAndTerminalVectors) {
    TRUNREQUEST r = Request("/home/u/app/hello", true, "xterm");
    r.ARGS = " -v ";
    TRUNPLAN p = FNCOMPOSERUNPLAN(r);
    EXPECT_EQ(p.SCRIPTPATH, "/home/u/app/make_zunvar1221.sh");
    EXPECT_EQ(p.SCRIPTTEXT,
              "#!/bin/sh\ncd '/home/u/app'\n/home/u/app/hello -v\nrm /home/u/app/make_zunvar1221.sh\nexec bash");
    EXPECT_EQ(p.TERMINALARGV, (std::vector<std::string>{"xterm", "-e", "sh /home/u/app/make_zunvar1221.sh"}));
    EXPECT_EQ(p.COMMANDTEXT, "xterm -e \"sh /home/u/app/make_zunvar1221.sh\"");
    EXPECT_FALSE(p.SCRIPTCLEANS);

    // Paths with blanks and apostrophes; search folders; gnome-terminal in any case; options in the setting.
    r = Request("/w/it's a dir/p (1)", true, "GNOME-Terminal");
    r.SEARCHPATH = "/l b:/o'x";
    r.WORKDIR = "/run dir";
    p = FNCOMPOSERUNPLAN(r);
    EXPECT_EQ(p.SCRIPTTEXT,
              "#!/bin/sh\n"
              "export PATH='/l b:/o'\\''x':$PATH\n"
              "export LD_LIBRARY_PATH='/l b:/o'\\''x':$LD_LIBRARY_PATH\n"
              "cd '/run dir'\n"
              "/w/it\\'s\\ a\\ dir/p\\ \\(1\\)\n"
              "rm /w/it\\'s\\ a\\ dir/make_zunvar1221.sh\n"
              "exec bash");
    EXPECT_EQ(p.TERMINALARGV,
              (std::vector<std::string>{"GNOME-Terminal", "--", "sh", "/w/it's a dir/make_zunvar1221.sh"}));

    r = Request("/a b/prog", false, "konsole --hold");
    r.ARGS = "x y";
    p = FNCOMPOSERUNPLAN(r);
    EXPECT_EQ(p.SCRIPTPATH, "");
    EXPECT_EQ(p.TERMINALARGV, (std::vector<std::string>{"konsole", "--hold", "-e", "sh -c 'cd '\\''/a b'\\'' && /a\\ b/prog x y'"}));
    EXPECT_EQ(p.COMMANDTEXT, "konsole --hold -e \"sh -c 'cd '\\\\''/a b'\\\\'' && /a\\\\ b/prog x y'\"");
    r.TERMINALPATH = "gnome-terminal";
    r.SEARCHPATH = "/s";
    p = FNCOMPOSERUNPLAN(r);
    EXPECT_EQ(p.TERMINALARGV,
              (std::vector<std::string>{"gnome-terminal", "--", "sh", "-c",
                                        "export PATH='/s':$PATH; export LD_LIBRARY_PATH='/s':$LD_LIBRARY_PATH; cd '/a b' && "
                                        "/a\\ b/prog x y"}));

    // A run that must remove files lets the command remove them when the program is done.
    r = Request("/t/FBTEMP", true, "xterm");
    r.EXTRATEMPFILE = "/t/FBTEMP.bas";
    r.DELETEEXE = true;
    p = FNCOMPOSERUNPLAN(r);
    EXPECT_TRUE(p.SCRIPTCLEANS);
    EXPECT_NE(p.SCRIPTTEXT.find("/t/FBTEMP\nrm -f '/t/FBTEMP.bas'\nrm -f '/t/FBTEMP'\nrm /t/make_zunvar1221.sh"),
              std::string::npos);

    EXPECT_EQ(FNDETECTLINUXTERMINAL(" X-Terminal-Emulator "), "X-Terminal-Emulator");
    EXPECT_FALSE(FNDETECTLINUXTERMINAL("x-terminal-emulator").empty());
}

TEST(RunPlan, MergedSearchPath) {
    SUBPROJECTCLEAR();
    SUBIDECLEARGLOBALLIBDIRS();
    G_TIDE.EXTRARUNPATH.clear();
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("", false), "");
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = "/home/u/app";
    FNPROJECTADDLIBDIR("libs");
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("libs;/opt/x/lib", true), "/home/u/app/libs:/opt/x/lib");
    G_TIDE.EXTRARUNPATH = " extra ; /e2 ";
    FNIDEADDGLOBALLIBDIR("/usr/fb/lib");
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("", true), "/home/u/app/extra:/e2:/home/u/app/libs:/usr/fb/lib");
    EXPECT_EQ(FNBUILDMERGEDRUNPATH("/ignored", false), "extra:/e2:/usr/fb/lib");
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
        if (!log.empty()) remove((log + ".run").c_str());
        G_TIDE.TERMINALPATH.clear();
        BuildEnvTest::TearDown();
    }
    bool WaitCalls(size_t n) {
        return PumpUntil([&] { return ReadFakeCalls(log).size() >= n && ReadFile(log).rfind("end\n") == ReadFile(log).size() - 4; });
    }
};
}  // namespace

TEST_F(FakeTerminal, ProjectRunRecordsTheTerminalVectorAndScript) {
    std::string app = dir + "/it's a dir";
    FNFSMAKEDIRRECURSIVE(app);
    ASSERT_TRUE(WriteFile(app + "/demo", "#!/bin/sh\n"));
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = app;
    G_TIDE.PROJNAME = "demo";
    G_TIDE.PROJRUNARGS = " --fast ";
    G_TIDE.PROJRUNWORKDIR = "work";
    G_TIDE.PROJRUNENVPATH = "libs";
    SUBRUNPROJECTBINARY();
    ASSERT_TRUE(WaitCalls(1));
    std::string script = app + "/make_zunvar1221.sh";
    auto calls = ReadFakeCalls(log);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-e", "sh " + FNESCAPEPOSIXPATH(script)}));
    ASSERT_TRUE(PumpUntil([&] { return FileExists(log + ".script"); }));
    EXPECT_EQ(ReadFile(log + ".script"),
              "#!/bin/sh\n"
              "export PATH='" + dir + "/it'\\''s a dir/libs':$PATH\n"
              "export LD_LIBRARY_PATH='" + dir + "/it'\\''s a dir/libs':$LD_LIBRARY_PATH\n"
              "cd '" + dir + "/it'\\''s a dir/work'\n" +
              FNESCAPEPOSIXPATH(app + "/demo") + " --fast\n"
              "rm " + FNESCAPEPOSIXPATH(script) + "\n"
              "exec bash");
    ASSERT_FALSE(out->Rows().empty());
    EXPECT_EQ(out->Rows()[0].message, "Launching in external terminal: " + app + "/demo");
    EXPECT_EQ(out->Rows()[0].kind, 4);
}

TEST_F(FakeTerminal, RefusalsAndMissingExecutable) {
    SUBRUNCURRENTFILEBINARY();  // no editor tab
    SUBRUNPROJECTBINARY();      // no project
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJNAME = "lib";
    G_TIDE.PROJTARGETTYPE = 2;
    SUBRUNPROJECTBINARY();
    G_TIDE.PROJTARGETTYPE = 4;
    SUBRUNPROJECTBINARY();
    EXPECT_EQ(logs->Text(), "File is not saved on disk yet.\nNo active project.\n"
                            "Project is a library and cannot be executed directly.\n"
                            "Executable not found: " + dir + "/lib\n");
    EXPECT_TRUE(out->Rows().empty());
    EXPECT_FALSE(FileExists(log));
}

TEST_F(FakeTerminal, TemporaryFilesOutliveATerminalThatReturnsAtOnce) {
    std::string exe = dir + "/FBTEMP", src = dir + "/FBTEMP.bas", done = dir + "/ran";
    ASSERT_TRUE(WriteFile(exe, "#!/bin/sh\ntouch '" + done + "'\n"));
    chmod(exe.c_str(), 0755);
    ASSERT_TRUE(WriteFile(src, ""));
    // The stand-in returns without running anything, as gnome-terminal hands over and returns.
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, src, true, false);
    ASSERT_TRUE(WaitCalls(1));
    g_usleep(500 * 1000);  // past the thread's 200 ms clean-up point
    EXPECT_TRUE(FileExists(exe));
    EXPECT_TRUE(FileExists(src));

    // When the command runs, the program runs and the files go afterwards, the script too.
    ASSERT_TRUE(WriteFile(log + ".run", ""));
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, src, true, false);
    ASSERT_TRUE(PumpUntil([&] { return FileExists(done) && !FileExists(exe) && !FileExists(src); }));
    ASSERT_TRUE(PumpUntil([&] { return !FileExists(dir + "/make_zunvar1221.sh"); }));

    G_TIDE.KEEPCONSOLEOPEN = false;
    ASSERT_TRUE(WriteFile(exe, "#!/bin/sh\ntouch '" + done + "2'\n"));
    chmod(exe.c_str(), 0755);
    SUBLAUNCHEXECUTABLEINTERMINAL(exe, false, "", true, false);
    ASSERT_TRUE(PumpUntil([&] { return FileExists(done + "2") && !FileExists(exe); }));
}
