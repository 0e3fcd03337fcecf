// Quick Run of the editor text and the launches of the debugger from the Build menu.
#include <sys/stat.h>

#include <regex>

#include "editor/editor_fixture.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "project_test_util.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

struct QuickRun : EditorTest {
    BuildOutputFixture* out{nullptr};
    std::string fbc_log, term_log;
    char* old_cwd{nullptr};

    void SetUp() override {
        EditorTest::SetUp();
        if (IsSkipped()) return;
        out = new BuildOutputFixture;
        // The working folder belongs to the whole process, so it is noted here and put back in
        // TearDown. The string is the caller's to free.
        old_cwd = g_get_current_dir();
        fbc_log = FreshEnvFile("FAKE_FBC_LOG");
        term_log = FreshEnvFile("FAKE_TERMINAL_LOG");
        WriteFile(term_log + ".run", "");  // the terminal stand-in runs what it is given
        G_TIDE.COMPILERPATH = FakePath("fbc");
        G_TIDE.TERMINALPATH = FakePath("terminal");
        G_TIDE.KEEPCONSOLEOPEN = false;
    }
    void TearDown() override {
        // Runs only where SetUp got past its own skip check, as nothing was created otherwise. The
        // output fixture goes before the base class takes the editor down.
        if (!IsSkipped()) {
            remove((term_log + ".run").c_str());
            delete out;
            if (old_cwd) FNFSCHDIR(old_cwd);
            g_free(old_cwd);
        }
        EditorTest::TearDown();
    }
    // Leaves a tab whose text differs from its file: disk holds the saved part, and edit is typed
    // on top and not saved. The tab stays owned by the editor.
    TEDITORTAB* OpenModified(const std::string& name, const std::string& disk, const std::string& edit) {
        SUBOPENFILEBYPATH(file(name, disk));
        TEDITORTAB* t = FNGETACTIVEEDITORTAB();
        type_text(t->SCIWIDGET, edit);
        return t;
    }
    // The source the compiler was given in its last call.
    std::string CompiledSource() {
        auto calls = ReadFakeCalls(fbc_log);
        return calls.empty() || calls.back().empty() ? "" : calls.back()[0];
    }
};

}  // namespace

// The name FBTEMP.bas is taken, so the run moves on to FBTEMP2 for the source and the program
// alike.
TEST_F(QuickRun, CompilesTheEditorTextBesideTheFileAndLeavesNothingBehind) {
    std::string mine = file("FBTEMP.bas", "' my own file\n");
    TEDITORTAB* t = OpenModified("prog.bas", "print 1\n", "print 2\n");
    SUBQUICKRUNCURRENTFILE();
    std::string source = CompiledSource();
    EXPECT_EQ(source, dir + "/FBTEMP2.bas");  // the user's FBTEMP.bas is not ours to replace
    auto calls = ReadFakeCalls(fbc_log);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{source, "-x", dir + "/FBTEMP2"}));
    // The files go only after the program has run in the terminal, which is later than the return
    // of the quick run, so this has to poll.
    ASSERT_TRUE(PumpUntil([&] { return !FileExists(source) && !FileExists(dir + "/FBTEMP2"); }));
    EXPECT_EQ(ReadFile(mine), "' my own file\n");
    EXPECT_EQ(ReadFile(dir + "/prog.bas"), "print 1\n");
    EXPECT_TRUE(t->MODIFIED);
    auto rows = out->Rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].message, "=== Quick Run: prog.bas ===");
    // The time differs from run to run, so only its form is checked.
    EXPECT_TRUE(std::regex_match(rows[rows.size() - 2].message,
                                 std::regex("=== Quick Run: build succeeded \\([0-9]+\\.[0-9]{2} sec\\) ===")))
        << rows[rows.size() - 2].message;
    TQUICKRUNTARGET qr;
    // Once the run is over no tab may remain recorded for it, or later messages could be tied to
    // the wrong one.
    EXPECT_FALSE(FNBUILDERGETQUICKRUNTAB(qr));
    EXPECT_TRUE(qr.TEMPSOURCE.empty());
}

TEST_F(QuickRun, AnErrorInTheTemporarySourceShowsTheTab) {
    TEDITORTAB* t = OpenModified("prog.bas", "", "'FAKE: print FBTEMP.bas(1) error 41: Syntax error\n'FAKE: exit 1\n");
    SUBQUICKRUNCURRENTFILE();
    auto rows = out->Rows();
    ASSERT_GE(rows.size(), 3u);
    // The compiler named FBTEMP.bas, but the row must point to the file the user is editing.
    EXPECT_EQ(rows[2].shown, "prog.bas");
    EXPECT_EQ(rows[2].full, dir + "/prog.bas");
    EXPECT_EQ(rows[2].kind, 1);
    EXPECT_NE(rows.back().message.find("compilation failed"), std::string::npos);
    // A failed build starts no program, so the files are already gone here and no polling is
    // needed.
    EXPECT_FALSE(FileExists(dir + "/FBTEMP.bas"));
    EXPECT_FALSE(FileExists(dir + "/FBTEMP"));
    EXPECT_TRUE(t->MODIFIED);
}

TEST_F(QuickRun, AnUntitledTabCompilesInThePrivateFolder) {
    // An untitled tab has no folder to compile beside. The build is made to fail so that nothing
    // is launched.
    SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled 1", "'FAKE: exit 1\n");
    SUBQUICKRUNCURRENTFILE();
    std::string source = CompiledSource();
    std::string folder = FNPRIVATETEMPDIR();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(source, folder + "/FBTEMP.bas");
    struct stat st{};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the owner may enter the folder, whatever the umask is.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(FileExists(source));
    SUBREMOVEPRIVATETEMPDIR();
    // The run removes its source but leaves the folder, which goes only through this explicit
    // call.
    EXPECT_FALSE(FNFSDIREXISTS(folder));
}

TEST_F(QuickRun, DebugLaunchRefusalsAreLogged) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        void (*command)();
        const char* logged;
    } cases[] = {
        {"no tab, build", [] {}, SUBDEBUGCURRENTFILEORPROJECT, "No open file to debug."},
        {"no tab, no build", [] {}, SUBDEBUGWITHOUTBUILD, "No open file to debug."},
        {"untitled", [] { SUBADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled 1", ""); }, SUBDEBUGWITHOUTBUILD,
         "File is not saved on disk yet and has no executable."},
        {"not .bas", [this] { SUBOPENFILEBYPATH(file("notes.txt", "x")); }, SUBDEBUGCURRENTFILEORPROJECT,
         "Error: only .bas files can be debugged."},
        {"not built", [this] { SUBOPENFILEBYPATH(file("prog.bas", "")); }, SUBDEBUGWITHOUTBUILD,
         "Executable not found ("},
        {"library project",
         [] {
             G_TIDE.PROJLOADED = true;
             G_TIDE.PROJTARGETTYPE = 2;
         },
         SUBDEBUGCURRENTFILEORPROJECT, "Debugging is not available for libraries."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without tabs or project, so the reason that is logged comes from its
        // own setup.
        SUBCLOSEALLTABSWITHPROMPT();
        G_TIDE.PROJLOADED = false;
        G_TIDE.PROJTARGETTYPE = 0;
        c.setup();
        // Taken after the setup, which may log lines itself. Two cases expect the same text, so
        // only what the command added is searched.
        size_t before = log().size();
        c.command();
        EXPECT_NE(log().substr(before).find(c.logged), std::string::npos) << log().substr(before);
    }
    G_TIDE.PROJLOADED = false;
    G_TIDE.PROJTARGETTYPE = 0;
    // A refusal must come before any build, so the compiler was never called.
    EXPECT_TRUE(ReadFakeCalls(fbc_log).empty());
}
