/*
 * Checks how build commands are put together and how a build runs, from quoting single words up to
 * incremental project builds. The CommandPieces tests call the text functions directly. The
 * FakeCompiler tests write sources whose 'FAKE: lines tell a fake compiler what to print or do,
 * run a real build, then compare three records: the arguments logged by the fake compiler, the
 * rows of the Build Output list and the Log text. Settings travel through G_TIDE, so they are set
 * before the build and reset afterwards. The main loop keeps running during a build, which several
 * tests use to act in the middle of one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <functional>
#include <map>
#include <cstdlib>
#include <regex>

#include "project/callbacks.h"
#include "project/project_builder.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/gui_toolbar.h"
#include "project_test_util.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

TEST(CommandPieces, ShellWordsAndPaths) {
    // Inside single quotes a shell has no escapes, so an apostrophe closes the quote, follows as
    // \' and opens a new one. An empty argument needs '' or it would vanish.
    EXPECT_EQ(FNQUOTEPOSIXSHELLARG("it's a b"), "'it'\\''s a b'");
    EXPECT_EQ(FNQUOTEPOSIXSHELLARG(""), "''");
    EXPECT_EQ(FNESCAPEPOSIXPATH("/a b/(x)$y;z'q\"w"), "/a\\ b/\\(x\\)\\$y\\;z\\'q\\\"w");
    EXPECT_EQ(FNESCAPEPOSIXPATH(""), "");
    // Double quotes leave $, the backquote, the double quote and the backslash active, so these
    // four get a backslash and the blank does not.
    EXPECT_EQ(FNDOUBLEQUOTESHELLWORD("sh a\\ b$`\""), "\"sh a\\\\ b\\$\\`\\\"\"");

    struct ExeCase {
        const char *src, *exe;
    } exes[] = {{"/home/u/src/prog.bas", "/home/u/src/prog"}, {"x.y.bas", "x.y"}, {"prog.bas", "prog"},
                {"/w/.bas", "/w/.bas"}, {"C:\\w\\a.bas", "C:/w/a"}};
    // Just the last extension goes, so x.y.bas gives x.y. A file named only ".bas" would be left
    // without a name and keeps its path, which makes output and source the same; the build refuses
    // that case, see RefusalsGoToTheLog.
    for (const ExeCase& c : exes) EXPECT_EQ(FNGETSINGLEFILEEXEPATH(c.src), c.exe) << c.src;

    // The flag is matched as a whole word and without case: -G counts, but -gen does not, so -g is
    // put in front of it.
    EXPECT_EQ(FNENSUREDEBUGFLAG("-exx -G"), "-exx -G");
    EXPECT_EQ(FNENSUREDEBUGFLAG("-gen gcc"), "-g -gen gcc");
    EXPECT_EQ(FNENSUREDEBUGFLAG(""), "-g");
    EXPECT_EQ(FNGETTARGETFLAG(1), "-s gui");
    EXPECT_EQ(FNGETTARGETFLAG(4), "");
    // A number outside the known targets is treated as a console program.
    EXPECT_EQ(FNGETTARGETFLAG(9), "-s console");
    // Slashes, dots and blanks become underscores, which keeps all objects in one flat folder.
    // Different sources can end up with the same name, see CollidingObjectNamesStayApart.
    EXPECT_EQ(FNGETOBJFILENAMEFORMODULE("/p/obj", "src/main.bas"), "/p/obj/src_main_bas.o");
    EXPECT_EQ(FNGETOBJFILENAMEFORMODULE("/p/obj", "my mod.bas"), "/p/obj/my_mod_bas.o");
    // The echo has one blank between options, as the compiler receives them; quoted blanks stay.
    TCOMMANDLINE cmd;
    SUBCMDADDOPTIONS(cmd, "-g  -exx\t -d 'A  B' x\\  y");
    EXPECT_EQ(cmd.TEXT, "-g -exx -d 'A  B' x\\  y");
    EXPECT_EQ(cmd.ARGV, (std::vector<std::string>{"-g", "-exx", "-d", "A  B", "x ", "y"}));

    std::string list = "/usr/lib:/opt/A";
    // Entries are compared whole and without case: "/OPT/a" counts as present, while "/opt" is
    // added although "/opt/A" begins with it.
    SUBBUILDERAPPENDUNIQUERUNPATHPART(list, "/OPT/a", ":");
    EXPECT_EQ(list, "/usr/lib:/opt/A");
    SUBBUILDERAPPENDUNIQUERUNPATHPART(list, " /opt/b ", ":");
    EXPECT_EQ(list, "/usr/lib:/opt/A:/opt/b");
    SUBBUILDERAPPENDUNIQUERUNPATHPART(list, "/opt", ":");
    EXPECT_EQ(list, "/usr/lib:/opt/A:/opt/b:/opt");
    std::string empty;
    // A blank part adds neither text nor a separator.
    SUBBUILDERAPPENDUNIQUERUNPATHPART(empty, "  ", ":");
    EXPECT_EQ(empty, "");
}

// The splitter knows quotes and blanks but no other shell syntax, so ";", "$(" and backquotes stay
// ordinary characters of their words.
TEST(CommandPieces, ShellWordSplittingNeverRunsAnything) {
    std::vector<std::string> words;
    ASSERT_TRUE(FNSPLITSHELLWORDS("-exx; touch /tmp/pwned", words));
    EXPECT_EQ(words, (std::vector<std::string>{"-exx;", "touch", "/tmp/pwned"}));
    ASSERT_TRUE(FNSPLITSHELLWORDS("$(touch /tmp/pwned) `id` -d 'A B'", words));
    EXPECT_EQ(words, (std::vector<std::string>{"$(touch", "/tmp/pwned)", "`id`", "-d", "A B"}));
    // Blank input is a success with no words, and the five words of the previous call are
    // replaced, not kept.
    EXPECT_TRUE(FNSPLITSHELLWORDS("   ", words));
    EXPECT_TRUE(words.empty());
    std::string err;
    // An unclosed quote fails and explains itself in err, which the caller may leave out.
    EXPECT_FALSE(FNSPLITSHELLWORDS("-d 'open", words, &err));
    EXPECT_FALSE(err.empty());
}

// The first half covers which flags the toolbar's preset gives, the second which '#res lines of a
// source file add files to the command.
TEST(CommandPieces, PresetsAndResourceDirectives) {
    G_TIDE.DEFAULTFLAGS = " -exx ";
    G_TIDE.BUILDPRESETCOUNT = 2;
    G_TIDE.BUILDPRESETS[0] = {"Debug", " -g "};
    G_TIDE.BUILDPRESETS[1] = {"Blank", "  "};
    G_TIDE.ACTIVEBUILDPRESET = 0;
    // A preset's flags are trimmed.
    EXPECT_EQ(FNGETTOOLBARSELECTEDFLAGS(), "-g");
    G_TIDE.ACTIVEBUILDPRESET = 1;
    // A blank preset falls back to the default flags, which are returned with their blanks as they
    // are.
    EXPECT_EQ(FNGETTOOLBARSELECTEDFLAGS(), " -exx ");
    // Index 5 lies beyond the two presets and gives the defaults as well.
    G_TIDE.ACTIVEBUILDPRESET = 5;
    EXPECT_EQ(FNGETTOOLBARSELECTEDFLAGS(), " -exx ");
    // G_TIDE outlives the test, so the presets and flags are taken out again for the tests that
    // follow.
    G_TIDE.BUILDPRESETCOUNT = 0;
    G_TIDE.ACTIVEBUILDPRESET = 0;
    G_TIDE.DEFAULTFLAGS.clear();

    std::string dir = MakeTempDir();
    FNFSMAKEDIRRECURSIVE(dir + "/libs");
    for (const char* f : {"/libs/extra.o", "/libs/q r.a", "/notes.txt", "/abs.so"}) WriteFile(dir + f, "");
    std::string src = "' first\n"
                      "  '#RES libs/extra.o\n"
                      "'#res\"libs/q r.a\"\n"
                      "'#result libs/extra.o\n"
                      "x = 1 '#res libs/extra.o\n"
                      "'#resource notes.txt\n"
                      "' #resource " + dir + "/abs.so\n"
                      "'#res missing.o\n";
    for (int i = 0; i < 40; ++i) src += "'\n";
    src += "'#res libs/extra.o\n";  // line 48: beyond the first 40
    WriteFile(dir + "/a.bas", src);
    // Three lines qualify: #RES in capitals, the quoted name with a blank, and the absolute path.
    // The others fail for one reason each: #result is another word, code stands before the
    // apostrophe, .txt is not an accepted type, or the file does not exist. Each result is quoted
    // for the shell.
    EXPECT_EQ(FNRESOLVESINGLEFILERESOURCEARGS(dir + "/a.bas"),
              "'" + dir + "/libs/extra.o' '" + dir + "/libs/q r.a' '" + dir + "/abs.so'");
    EXPECT_EQ(FNRESOLVESINGLEFILERESOURCEARGS(dir + "/none.bas"), "");
    RemoveTree(dir);
}

// No file is touched here: the project lives in G_TIDE alone, and paths under /p are only put
// together as text.
TEST(CommandPieces, ProjectSourcesAndOutput) {
    SUBPROJECTCLEAR();
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = "/p";
    G_TIDE.PROJNAME = "demo";
    std::string main_opt;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    intptr_t count = -1;
    EXPECT_EQ(FNCOLLECTPROJECTDIRECTMODULEARGS(main_opt, count), "");
    EXPECT_EQ(count, 0);
    FNPROJECTADDITEM("src/main.bas", 1);
    EXPECT_EQ(FNCOLLECTPROJECTDIRECTMODULEARGS(main_opt, count), "'/p/src/main.bas'");
    // A single module needs no -m option; it appears once there are two sources to choose from.
    EXPECT_EQ(main_opt, "");
    FNPROJECTADDITEM("util.bas", 1);
    FNPROJECTADDITEM("x.bi", 2);
    EXPECT_EQ(FNCOLLECTPROJECTDIRECTMODULEARGS(main_opt, count), "'/p/src/main.bas' '/p/util.bas'");
    // The header x.bi is part of the project but is neither passed to the compiler nor counted.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(main_opt, "-m 'main'");
    // Target type 2 gets no main module option, even with two modules.
    G_TIDE.PROJTARGETTYPE = 2;
    FNCOLLECTPROJECTDIRECTMODULEARGS(main_opt, count);
    EXPECT_EQ(main_opt, "");

    // No output name is set yet, so the project name is used; build configurations put
    // "Bin/Debug/" in front of it.
    EXPECT_EQ(FNGETPROJECTOUTPUTRELPATH(), "demo");
    G_TIDE.PROJUSEBUILDCONFIGS = true;
    EXPECT_EQ(FNGETPROJECTOUTPUTRELPATH(), "Bin/Debug/demo");
    EXPECT_EQ(FNGETPROJECTOUTPUTFULLPATH(), "/p/Bin/Debug/demo");
    // An absolute output name is taken as it is, without the project folder or the configuration
    // folder.
    G_TIDE.PROJOUTPUTNAME = "/abs/out";
    EXPECT_EQ(FNGETPROJECTOUTPUTFULLPATH(), "/abs/out");
    SUBPROJECTCLEAR();
}

namespace {
// Sets access and modification time in whole seconds, so tests can order files exactly without
// sleeping.
void SetMtime(const std::string& path, time_t t) {
    struct utimbuf times{t, t};
    utime(path.c_str(), &times);
}

// A folder with sources, the compiler stand-in as the compiler and a Build Output list.
struct FakeCompiler : BuildEnvTest {
    // Path of the file named by FAKE_FBC_LOG, to which the fake compiler appends its calls.
    std::string log;
    char* old_cwd{nullptr};
    void SetUp() override {
        BuildEnvTest::SetUp();
        // A skip in the base class returns from the base SetUp alone, so it has to be checked
        // again here.
        if (IsSkipped()) return;
        old_cwd = g_get_current_dir();
        log = FreshEnvFile("FAKE_FBC_LOG");
        G_TIDE.COMPILERPATH = FakePath("fbc");
        // The flags, presets and global folder lists are pinned, because the tests compare whole
        // argument vectors and a leftover setting would add words to them.
        G_TIDE.DEFAULTFLAGS = "-exx";
        G_TIDE.DEFAULTLINKERFLAGS.clear();
        G_TIDE.BUILDPRESETCOUNT = 0;
        SUBIDECLEARGLOBALINCLUDEDIRS();
        SUBIDECLEARGLOBALLIBDIRS();
    }
    // Runs after a skip as well, hence the check on old_cwd. The old folder is restored before the
    // base class deletes dir, where a build may have left the process.
    void TearDown() override {
        G_TIDE.COMPILERPATH.clear();
        G_TIDE.DEFAULTFLAGS.clear();
        G_TIDE.BUILDPRESETCOUNT = 0;
        if (old_cwd) FNFSCHDIR(old_cwd);
        g_free(old_cwd);
        BuildEnvTest::TearDown();
    }
    // Reads the log from its start, so the calls of all builds in a test add up: the incremental
    // test expects 4, then 6, 10 and 12.
    std::vector<std::vector<std::string>> Calls(std::vector<std::string>* cwds = nullptr) {
        return ReadFakeCalls(log, cwds);
    }
    void Write(const std::string& rel, const std::string& text) {
        // Creates the folders on the way first, so names such as "src/util.bas" work in an empty
        // dir.
        FNFSMAKEDIRRECURSIVE(FNEXTRACTDIR(dir + "/" + rel));
        ASSERT_TRUE(WriteFile(dir + "/" + rel, text));
    }
    // A loaded project in dir whose items are these empty files, all last written at base.
    void EmptyFilesProject(std::initializer_list<const char*> files, time_t base) {
        G_TIDE.PROJLOADED = true;
        G_TIDE.PROJDIR = dir;
        for (const char* f : files) {
            Write(f, "");
            // Writing sets the time to now, so the wanted time is set after it.
            SetMtime(dir + "/" + f, base);
            FNPROJECTADDITEM(f, 0);
        }
    }
};

// regex_match has to cover the whole text, so patterns that check just the beginning end in ".*".
bool Matches(const std::string& text, const char* pattern) { return std::regex_match(text, std::regex(pattern)); }

}  // namespace

// Follows one successful build through all its records: the arguments and folder the compiler saw,
// the rows in the list and the file it left.
TEST_F(FakeCompiler, SingleFileSuccessEchoesTheExactCommand) {
    Write("prog.bas", "'FAKE: print compiling prog\n'FAKE: stderr prog.bas(2) warning 4(1): careful\n");
    std::string src = dir + "/prog.bas";
    ASSERT_TRUE(FNBUILDSOURCEFILE(src, "prog.bas", false));

    std::vector<std::string> cwds;
    auto calls = Calls(&cwds);
    ASSERT_EQ(calls.size(), 1u);
    // The compiler's own path is not part of the recorded arguments: source, -x, output, then
    // flags.
    EXPECT_EQ(calls[0], (std::vector<std::string>{src, "-x", dir + "/prog", "-exx"}));
    EXPECT_EQ(cwds[0], dir);
    auto rows = out->Rows();
    // Five rows: the heading, the echoed command, one line from stdout, one from stderr and the
    // result. Tests that look for the first line of output therefore use index 2.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].message, "=== Compiling file: prog.bas ===");
    EXPECT_EQ(rows[0].kind, 4);
    // Paths are quoted in the echo so that it can be pasted into a shell; the flags appear as they
    // were typed.
    EXPECT_EQ(rows[1].message, "> '" + FakePath("fbc") + "' '" + src + "' -x '" + dir + "/prog' -exx");
    EXPECT_EQ(rows[2].message, "compiling prog");
    EXPECT_EQ(rows[3].kind, 2);
    EXPECT_EQ(rows[3].line, 2);
    // The compiler wrote just "prog.bas", and the row holds the full path.
    EXPECT_EQ(rows[3].full, src);
    EXPECT_TRUE(Matches(rows[4].message, "=== Build succeeded \\([0-9]+\\.[0-9]{2} sec\\) ===")) << rows[4].message;
    EXPECT_EQ(rows[4].kind, 3);
    EXPECT_TRUE(FNFSFILEEXISTS(dir + "/prog"));
}

// The error row keeps the file and line apart from the message, and the closing row takes the
// error kind.
TEST_F(FakeCompiler, SingleFileFailureMarksTheLine) {
    Write("prog.bas", "'FAKE: print prog.bas(3) error 41: Syntax error, found 'x'\n'FAKE: exit 1\n");
    EXPECT_FALSE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", true));
    auto rows = out->Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].kind, 1);
    EXPECT_EQ(rows[2].line, 3);
    EXPECT_EQ(rows[2].shown, "prog.bas");
    EXPECT_EQ(rows[2].message, "error 41: Syntax error, found 'x'");
    EXPECT_TRUE(Matches(rows[3].message, "=== Build failed \\([0-9.]+ sec\\) ===")) << rows[3].message;
    EXPECT_EQ(rows[3].kind, 1);
    // The last argument of the build was true this time, yet nothing may be launched after a
    // failed build.
    EXPECT_EQ(logs->Text().find("Launching"), std::string::npos);
}

// Options from the settings go into the argument vector directly, with no shell in between, so
// text that a shell would act on reaches the compiler as words. The file that a shell would have
// created must not exist.
TEST_F(FakeCompiler, FlagsReachTheCompilerAsPlainWords) {
    Write("prog.bas", "");
    std::string pwned = dir + "/pwned";
    G_TIDE.BUILDPRESETCOUNT = 2;
    G_TIDE.BUILDPRESETS[0] = {"evil", "-exx; touch " + pwned};
    G_TIDE.BUILDPRESETS[1] = {"evil2", "$(touch " + pwned + ") `touch " + pwned + "`"};
    G_TIDE.ACTIVEBUILDPRESET = 0;
    EXPECT_TRUE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    G_TIDE.ACTIVEBUILDPRESET = 1;
    EXPECT_TRUE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    EXPECT_FALSE(FileExists(pwned));
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The first three arguments are the source, -x and the output; the flags start at index 3.
    EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 3, calls[0].end()),
              (std::vector<std::string>{"-exx;", "touch", pwned}));
    EXPECT_EQ(std::vector<std::string>(calls[1].begin() + 3, calls[1].end()),
              (std::vector<std::string>{"$(touch", pwned + ")", "`touch", pwned + "`"}));
    // The second build cleared the list, so row 1 is its echo, with the flags shown unchanged.
    EXPECT_EQ(out->Rows()[1].message,
              "> '" + FakePath("fbc") + "' '" + dir + "/prog.bas' -x '" + dir + "/prog' $(touch " + pwned + ") `touch " +
                  pwned + "`");
}

// Output arrives in pieces of arbitrary size, and rows must follow line ends, not reads. The blank
// line gives no row: heading, echo, four lines and the result make seven.
TEST_F(FakeCompiler, OutputLinesStayWholeAndBadBytesAreReplaced) {
    std::string longline(10000, 'x');
    Write("prog.bas", "'FAKE: print " + longline + "\n'FAKE: print \r\n'FAKE: print bad \xff\xfe bytes\r\n"
                      "'FAKE: write split \n'FAKE: sleep 0.1\n'FAKE: print across reads\n'FAKE: write no line end\n");
    ASSERT_TRUE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    auto rows = out->Rows();
    ASSERT_EQ(rows.size(), 7u);
    // 10000 characters stay in one row, neither cut nor split.
    EXPECT_EQ(rows[2].message, longline);
    // Each bad byte becomes its own question mark, and the CR before the line end is gone.
    EXPECT_EQ(rows[3].message, "bad ?? bytes");
    // "split " was written without a line end 0.1 s before the rest, so the first part has to be
    // kept until the line is complete.
    EXPECT_EQ(rows[4].message, "split across reads");
    // The last text has no line end and still becomes a row when the compiler finishes.
    EXPECT_EQ(rows[5].message, "no line end");
}

TEST_F(FakeCompiler, ASilentCompilerLeavesTheWindowAnswering) {
    Write("prog.bas", "'FAKE: print before\n'FAKE: sleep 3\n'FAKE: print after\n");
    // last starts at the current time, so the first interval measured includes starting the
    // compiler. Times are in microseconds, as g_get_monotonic_time returns them.
    struct Ticks {
        gint64 last, longest{0};
        int count{0};
    } ticks{g_get_monotonic_time()};
    // The timer fires only while the main loop runs, so a gap between two ticks shows how long the
    // loop was blocked.
    guint timer = g_timeout_add(15, [](gpointer p) -> gboolean {
        Ticks* t = static_cast<Ticks*>(p);
        gint64 now = g_get_monotonic_time();
        t->longest = std::max(t->longest, now - t->last);
        t->last = now;
        t->count++;
        return G_SOURCE_CONTINUE;
    }, &ticks);
    ASSERT_TRUE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    g_source_remove(timer);
    // A loop that waited on the silent compiler would stand still for all of its 3 s; starting the
    // compiler on a loaded machine under a sanitizer alone can take half a second.
    EXPECT_LT(ticks.longest, 1500 * 1000) << "the main loop stood still while the compiler was silent";
    // At 15 ms a tick, 3 s leave room for about 200; the low bound allows for a slow machine.
    EXPECT_GT(ticks.count, 20);
    auto rows = out->Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].message, "before");
    EXPECT_EQ(rows[3].message, "after");
    EXPECT_TRUE(Matches(rows[4].message, "=== Build succeeded .*"));
}

TEST_F(FakeCompiler, TheCompilerGetsOnlyItsStandardDescriptors) {
    Write("prog.bas", "'FAKE: fds\n");
    // Descriptors left open without close-on-exec, as a careless library would leave them.
    int stray = open("/dev/null", O_RDONLY);
    // pipe() without flags gives two descriptors that a child process inherits unless the launcher
    // closes them.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_TRUE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    // The fake compiler prints its own descriptor list, which comes back as rows of the build
    // output. Just stdin, stdout and stderr may be left.
    EXPECT_EQ(ListedDescriptors(out->Messages(), "fbc"), (std::vector<int>{0, 1, 2})) << out->Messages();
    close(stray);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

// Three builds fail before a compiler runs: a path that does not exist, a bare name that is not
// found, and flags with an open quote. The call log stays empty throughout.
TEST_F(FakeCompiler, MissingCompilerAndBadOptionsFail) {
    Write("prog.bas", "");
    G_TIDE.COMPILERPATH = dir + "/no-such-fbc";
    EXPECT_FALSE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    auto rows = out->Rows();
    // Heading, echo, the launch error and the result: the failure is shown in the list like any
    // other.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].message, "Error: failed to open pipe to launch compiler.");
    EXPECT_EQ(rows[2].kind, 1);
    EXPECT_TRUE(Matches(rows[3].message, "=== Build failed .*"));

    G_TIDE.COMPILERPATH = "zunvar-no-such-compiler-on-path";
    EXPECT_FALSE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));

    G_TIDE.COMPILERPATH = FakePath("fbc");
    G_TIDE.DEFAULTFLAGS = "-d 'unbalanced";
    EXPECT_FALSE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    EXPECT_TRUE(Calls().empty());
    // The open quote is reported as an error row in the place where the compiler's output would
    // begin.
    EXPECT_EQ(out->Rows()[2].kind, 1);
}

// These refusals come before a build starts, so they go to the Log. For ".bas" the output path
// equals the source path, and compiling would replace the source.
TEST_F(FakeCompiler, RefusalsGoToTheLog) {
    Write(".bas", "'FAKE: print should not run\n");
    EXPECT_FALSE(FNBUILDSOURCEFILE(dir + "/.bas", ".bas", false));
    EXPECT_TRUE(Calls().empty());
    EXPECT_NE(logs->Text().find("would overwrite the source file itself"), std::string::npos);
    SUBBUILDCURRENTFILE(false);  // no editor tab is open
    EXPECT_NE(logs->Text().find("No open file to compile.\n"), std::string::npos);
}

TEST_F(FakeCompiler, EventsRunDuringTheBuildAndTheListMayVanish) {
    Write("prog.bas", "'FAKE: print one\n'FAKE: sleep 0.2\n'FAKE: print two\n'FAKE: print three\n");
    // The idle callback captures nothing, because GLib takes a plain function pointer, so it
    // reports back through statics.
    static GtkListStore* taken = nullptr;
    static bool ran = false;
    // A static keeps its value if the test is repeated in one process, so it is reset.
    ran = false;
    // As a window closing in the middle of a build would: the list goes away once the first line is shown.
    g_idle_add([](gpointer) -> gboolean {
        GtkTreeModel* m = GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE);
        GtkTreeIter it;
        // Row 2 is the first line of compiler output, after the heading and the echo. Until it
        // exists the callback stays installed and tries again.
        if (!m || !gtk_tree_model_iter_nth_child(m, &it, nullptr, 2)) return G_SOURCE_CONTINUE;
        taken = G_TIDE.BUILDOUTPUTSTORE;
        // Only the global is emptied; the reference stays in taken, so the rows can still be
        // examined.
        G_TIDE.BUILDOUTPUTSTORE = nullptr;
        ran = true;
        return G_SOURCE_REMOVE;
    }, nullptr);
    // The build runs to its end and succeeds although there is no list to write to.
    EXPECT_TRUE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    EXPECT_TRUE(ran);
    ASSERT_NE(taken, nullptr);
    // Put back so that Rows() can read it and the fixture releases it.
    G_TIDE.BUILDOUTPUTSTORE = taken;
    auto rows = out->Rows();
    // "two", "three" and the result row came after the store was gone and were dropped.
    EXPECT_EQ(rows.back().message, "one");
}

// Tries to start further builds from inside the main loop of a running one. The toolbar is
// disabled meanwhile, but menus and keys can still reach the commands, so each command has to
// refuse by itself.
TEST_F(FakeCompiler, CommandsDuringABuildAreRefusedAndOneCompilerRuns) {
    Write("prog.bas", "'FAKE: print started\n'FAKE: sleep 1\n'FAKE: print done\n");
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Clears any stored layout first, so that the toolbar is made from its defaults.
    G_TIDE.TBCUSTOMIZED = false;
    G_TIDE.TBITEMCOUNT = 0;
    gtk_container_add(GTK_CONTAINER(win), FNCREATEMAINTOOLBAR());
    gtk_widget_show_all(win);
    // Finds a toolbar button by the action key attached to it, or null if there is none; slots
    // without a button are passed over.
    auto button = [](const char* key) -> GtkWidget* {
        for (intptr_t i = 0; i < G_TIDE.TBBUTTONCOUNT; ++i) {
            GtkWidget* b = G_TIDE.TBBUTTONS[(size_t)i].BUTTON;
            const char* k = b ? static_cast<const char*>(g_object_get_data(G_OBJECT(b), "tb_action_key")) : nullptr;
            if (k && std::string(k) == key) return b;
        }
        return nullptr;
    };
    struct During {
        std::map<std::string, bool> sensitive;
        bool ran{false};
    } during;
    // The timer callback can capture nothing, so it reaches the local results and the button
    // finder through statics.
    static During* seen;
    seen = &during;
    static std::function<GtkWidget*(const char*)> find;
    find = button;
    // Once the compiler has started: what the toolbar shows, then the commands a person would give,
    // Compile (Ctrl+F5), Quick Run (F5), Build and Debug (F12) and Run, from the menus.
    g_timeout_add(20, [](gpointer) -> gboolean {
        GtkTreeModel* m = GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE);
        GtkTreeIter it;
        if (!m || !gtk_tree_model_iter_nth_child(m, &it, nullptr, 2)) return G_SOURCE_CONTINUE;
        for (const char* key : {"CMD:501", "CMD:505", "CMD:507", "CMD:508", "CMD:101"})
            if (GtkWidget* b = find(key)) seen->sensitive[key] = gtk_widget_get_sensitive(b);
        // The handler is called directly with the command number packed into the pointer, so a
        // disabled button cannot be what stops the command.
        for (int id : {501, 507, 508, 505}) CBONCOMMANDACTION(nullptr, GINT_TO_POINTER(id));
        seen->ran = true;
        return G_SOURCE_REMOVE;
    }, nullptr);
    ASSERT_TRUE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    ASSERT_TRUE(during.ran);
    // The four build commands are disabled, while 101 stays enabled: the toolbar is not switched
    // off as a whole.
    EXPECT_EQ(during.sensitive, (std::map<std::string, bool>{
                                    {"CMD:501", false}, {"CMD:505", false}, {"CMD:507", false}, {"CMD:508", false},
                                    {"CMD:101", true}}));
    // Each refusal is one Log line; one compiler ran, to its end, and the list holds its rows only.
    std::string log_text = logs->Text();
    size_t refusals = 0;
    for (size_t at = log_text.find("A build is running"); at != std::string::npos;
         at = log_text.find("A build is running", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 4u) << log_text;
    // The fake compiler's log must finish with its own "end" and "exited" lines, so it was neither
    // cut short nor followed by a second run.
    EXPECT_EQ(ReadFile(log).substr(ReadFile(log).rfind("end\n")), "end\nexited\n");
    EXPECT_EQ(Calls().size(), 1u);
    auto rows = out->Rows();
    ASSERT_EQ(rows.size(), 5u) << out->Messages();
    EXPECT_EQ(rows[0].message, "=== Compiling file: prog.bas ===");
    EXPECT_TRUE(Matches(rows[4].message, "=== Build succeeded .*"));
    // Afterwards the buttons are back and a build starts again.
    EXPECT_TRUE(gtk_widget_get_sensitive(button("CMD:501")));
    EXPECT_TRUE(FNBUILDSOURCEFILE(dir + "/prog.bas", "prog.bas", false));
    EXPECT_EQ(Calls().size(), 2u);
    gtk_widget_destroy(win);
    // The buttons died with the window, so the table must no longer offer them.
    G_TIDE.TBBUTTONCOUNT = 0;
}

// Runs five builds of one project and sets file times between them by hand, so that each build has
// exactly one reason to compile, or none. The running total of calls shows what was compiled.
TEST_F(FakeCompiler, IncrementalProjectBuildCompilesOnlyChanges) {
    // All times set below lie between base and base + 50, which is still in the past, so a file
    // written by a build is newer than them.
    time_t base = time(nullptr) - 100;
    EmptyFilesProject({"main.bas", "src/util.bas", "src/io.bas", "inc/defs.bi"}, base);
    G_TIDE.PROJNAME = "demo";
    // Mode 1 compiles each module to an object of its own and then links: three modules make four
    // calls.
    G_TIDE.PROJBUILDMODE = 1;
    G_TIDE.PROJFILE = dir + "/demo.fbp";
    FNPROJECTADDINCLUDEDIR("inc");

    ASSERT_TRUE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_FALSE(G_TIDE.PROJMODIFIED);  // saved before building
    EXPECT_TRUE(FNPROJECTISVALIDFBPFILE(dir + "/demo.fbp"));
    std::string obj = dir + "/.zunvar_obj";
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-c", dir + "/main.bas", "-o", obj + "/main_bas.o", "-m", "main", "-s",
                                                  "console", "-i", dir + "/inc", "-exx"}));
    EXPECT_EQ(calls[1][3], obj + "/src_util_bas.o");
    EXPECT_EQ(calls[3], (std::vector<std::string>{obj + "/main_bas.o", obj + "/src_util_bas.o", obj + "/src_io_bas.o",
                                                  "-x", dir + "/demo", "-m", "main", "-s", "console"}));
    // This line records the options of the last successful build, and a later build compares it as
    // text. It is built exactly as written here, including the two blanks before -exx.
    std::string state = "0|-m 'main'|-s console -i '" + dir + "/inc'  -exx|-s console";
    EXPECT_EQ(ReadFile(obj + "/build.state"), state + "\n");
    auto rows = out->Rows();
    EXPECT_EQ(rows.front().message, "=== Building project: demo ===");
    EXPECT_TRUE(Matches(rows.back().message, "=== Project build succeeded: demo \\([0-9.]+ sec\\) ===")) << rows.back().message;

    // Objects are as old as their sources: nothing to do.
    for (const char* o : {"/main_bas.o", "/src_util_bas.o", "/src_io_bas.o"}) SetMtime(obj + o, base + 10);
    // Objects at base + 10 are newer than sources at base and the options are unchanged, so
    // neither a compile nor a link is run.
    ASSERT_TRUE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_EQ(Calls().size(), 4u);
    EXPECT_EQ(out->Rows().back().message, "All modules are up to date (3), rebuild not required.");

    // One changed module: only it is compiled, then everything is linked.
    SetMtime(dir + "/src/io.bas", base + 20);
    ASSERT_TRUE(FNBUILDPROJECTINTERNAL(false, false, false));
    calls = Calls();
    // io.bas at base + 20 is newer than its object at base + 10: one compile and one link bring 4
    // calls to 6.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4][1], dir + "/src/io.bas");
    EXPECT_EQ(calls[5][0], obj + "/main_bas.o");
    EXPECT_EQ(ReadFile(obj + "/build.state"), state + "\n");

    // A newer header rebuilds every module.
    for (const char* o : {"/main_bas.o", "/src_util_bas.o", "/src_io_bas.o"}) SetMtime(obj + o, base + 30);
    // The objects are at base + 30, newer than all modules, so the header at base + 40 is the only
    // reason left. Three compiles and a link bring 6 to 10.
    SetMtime(dir + "/inc/defs.bi", base + 40);
    ASSERT_TRUE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_EQ(Calls().size(), 10u);
    EXPECT_NE(out->Messages().find("Header file changes detected"), std::string::npos);

    // Changed flags change the state line: a full rebuild; a failing module stops the build.
    for (const char* o : {"/main_bas.o", "/src_util_bas.o", "/src_io_bas.o"}) SetMtime(obj + o, base + 50);
    G_TIDE.PROJCOMPILERFLAGS = "-exx -O 2";
    Write("src/util.bas", "'FAKE: exit 1\n");
    // Rewriting the file made it newer than its object. It is set back, so the changed flags alone
    // cause the rebuild.
    SetMtime(dir + "/src/util.bas", base);
    EXPECT_FALSE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_EQ(Calls().size(), 12u);  // main and util only
    EXPECT_TRUE(Matches(out->Rows().back().message, "=== Module compilation failed: src/util.bas \\([0-9.]+ sec\\) ==="));
    // A failed build leaves the old state line, so the next one still sees the changed flags and
    // compiles everything again.
    EXPECT_EQ(ReadFile(obj + "/build.state"), state + "\n");
}

// Tests the comparison alone, with an empty file as the program, so no compiler runs.
TEST_F(FakeCompiler, TheDebugTargetIsOutOfDateOnlyWhenMissingOrOlderThanASource) {
    time_t base = time(nullptr) - 100;
    EmptyFilesProject({"main.bas", "inc/defs.bi"}, base);
    // Listed in the project but never written, to see how a missing source counts.
    FNPROJECTADDITEM("gone.bas", 0);
    G_TIDE.PROJMAINFILE = "main.bas";
    Write("demo", "");
    SetMtime(dir + "/demo", base + 10);
    const std::string exe = dir + "/demo";
    EXPECT_FALSE(FNDEBUGTARGETOLDERTHANSOURCES(exe));  // a missing module is not newer
    SetMtime(dir + "/inc/defs.bi", base + 20);
    // Headers count as sources: defs.bi at base + 20 is newer than the program at base + 10.
    EXPECT_TRUE(FNDEBUGTARGETOLDERTHANSOURCES(exe));
    SetMtime(dir + "/demo", base + 20);
    EXPECT_FALSE(FNDEBUGTARGETOLDERTHANSOURCES(exe));  // as old as the newest source
    // A program that does not exist is out of date whatever the sources are.
    EXPECT_TRUE(FNDEBUGTARGETOLDERTHANSOURCES(dir + "/none"));
}

// The default build mode passes all modules to one compiler call. The project is loaded from a
// file here, so its flags take the way that a received project's flags would.
TEST_F(FakeCompiler, DirectProjectBuildAndOutsideFlags) {
    Write("main.bas", "");
    Write("b.bas", "");
    std::string pwned = dir + "/pwned";
    G_TIDE.DEFAULTLINKERFLAGS = "-l m";
    ASSERT_TRUE(WriteFile(dir + "/d.fbp", "; Zunvar Project File v1\n[Project]\nName=d\nCompilerFlags=-exx ; touch " + pwned +
                                              "\nLinkerFlags=-l never\n[Modules]\n1=main.bas\n2=b.bas\n"));
    ASSERT_TRUE(FNPROJECTLOAD(dir + "/d.fbp"));
    ASSERT_TRUE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_FALSE(FileExists(pwned));
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The ";" from the project file is an ordinary argument. The file's "-l never" is missing, and
    // the global linker flags "-l m" stand in the command instead.
    EXPECT_EQ(calls[0], (std::vector<std::string>{dir + "/main.bas", dir + "/b.bas", "-x", dir + "/d", "-m", "main", "-s",
                                                  "console", "-exx", ";", "touch", pwned, "-l", "m"}));

    // A console program without a main module is refused before the compiler runs.
    G_TIDE.PROJMAINFILE.clear();
    EXPECT_FALSE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_EQ(out->Rows().back().message, "Error: project has no main module specified (MainFile).");
    SUBPROJECTCLEAR();
    // Without a project there is no build to list, so this refusal goes to the Log.
    EXPECT_FALSE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_NE(logs->Text().find("No open project. Use current file compilation instead."), std::string::npos);
}

// Slash and dot both turn into an underscore, so a_b.bas and a/b.bas each map to a_b_bas.o.
// Sharing one object would let the second compile overwrite the first and the link lose a module.
TEST_F(FakeCompiler, CollidingObjectNamesStayApart) {
    Write("a_b.bas", "");
    Write("a/b.bas", "");
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJNAME = "c";
    G_TIDE.PROJBUILDMODE = 1;
    // Type 2 needs no main module, and neither of these files is one.
    G_TIDE.PROJTARGETTYPE = 2;
    FNPROJECTADDITEM("a_b.bas", 1);
    FNPROJECTADDITEM("a/b.bas", 1);
    ASSERT_TRUE(FNBUILDPROJECTINTERNAL(false, false, false));
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    // Index 3 is the object path after -o. The first module keeps the plain name and the second
    // gets another.
    EXPECT_NE(calls[0][3], calls[1][3]);
    EXPECT_EQ(calls[0][3], dir + "/.zunvar_obj/a_b_bas.o");
    EXPECT_TRUE(FNFSFILEEXISTS(calls[1][3]));
}

TEST_F(FakeCompiler, SiblingCFixtureBuildsARealProgram) {
    if (!g_find_program_in_path("gcc")) GTEST_SKIP() << "no gcc";
    Write("hello.bas", "Print \"hi\"\n");
    Write("hello.c", "#include <stdio.h>\n#line 1 \"hello.bas\"\nint main(void) { puts(\"hi from c\"); return 0; }\n");
    ASSERT_TRUE(FNBUILDSOURCEFILE(dir + "/hello.bas", "hello.bas", false));
    std::string exe = dir + "/hello";
    gchar* stdout_text = nullptr;
    gint status = -1;
    const gchar* argv[] = {exe.c_str(), nullptr};
    // The program is started by its full path and awaited; GLib allocates the captured text, which
    // the test frees.
    ASSERT_TRUE(g_spawn_sync(nullptr, (gchar**)argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &stdout_text, nullptr,
                             &status, nullptr));
    EXPECT_STREQ(stdout_text, "hi from c\n");
    g_free(stdout_text);
}

// Clears the project while its first module is compiling. The build has to go on with what it
// copied at the start, as the module list, folder and name in G_TIDE are gone by then.
TEST_F(FakeCompiler, ClosingTheProjectDuringABuildLeavesTheBuildItsCopies) {
    Write("main.bas", "'FAKE: print compiling main\n'FAKE: sleep 0.1\n");
    Write("b.bas", "");
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir;
    G_TIDE.PROJNAME = "copy";
    G_TIDE.PROJBUILDMODE = 1;
    FNPROJECTADDITEM("main.bas", 1);
    FNPROJECTADDITEM("b.bas", 1);
    g_idle_add([](gpointer) -> gboolean {
        GtkTreeModel* m = GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE);
        GtkTreeIter it;
        // Waits for the first compiler line, so the project is certain to be cleared after the
        // build has begun and before the second module is compiled.
        if (!gtk_tree_model_iter_nth_child(m, &it, nullptr, 2)) return G_SOURCE_CONTINUE;
        SUBPROJECTCLEAR();  // as Close Project run from the menu in the middle of the build would
        return G_SOURCE_REMOVE;
    }, nullptr);
    EXPECT_TRUE(FNBUILDPROJECTINTERNAL(false, false, false));
    EXPECT_FALSE(G_TIDE.PROJLOADED);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    // The second module is still compiled from the old folder.
    EXPECT_EQ(calls[1][1], dir + "/b.bas");
    // The link has two objects and -x before the output, so index 3 is the program path, built
    // from the copied folder and name.
    EXPECT_EQ(calls[2][3], dir + "/copy");
    EXPECT_TRUE(Matches(out->Rows().back().message, "=== Project build succeeded: copy .*"));
}
