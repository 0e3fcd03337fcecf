// The git plug-in's runner, file calls and task steps in their Windows forms, with a stand-in git.
#include <gtest/gtest.h>

#include "plugins/revision_addon/git_core.h"
#include "win_test_support.h"

namespace {

std::string git() { return standin("git_standin"); }

// What the stand-in prints for its words when none is a command: the option every run passes first.
std::string echoed(const std::vector<std::string>& words) {
    std::string out = "[-c]\n[core.quotepath=false]\n";
    for (const std::string& w : words) out += "[" + w + "]\n";
    return out;
}

TEST(WinGitRunner, WordsArriveUnchanged) {
    // Names a repository may hold: quotes, blanks, backslashes before quotes and at the end, shell syntax.
    std::vector<std::string> words = {"a b",     "quo\"te",  "back\\\"slash", "tail\\",  "tail two\\\\", "$(rm -rf x)",
                                      "-dash",   "--x=\"y\"", "",              "%PATH%", "\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C", "a\tb"};
    std::string out;
    EXPECT_EQ(FNGITEXECSYNCRAW(git(), "", words, out, true), 0);
    EXPECT_EQ(out, echoed(words));
    // A program written in quotes, with blanks around it, is the same program.
    EXPECT_EQ(FNGITEXECSYNCRAW("  \"" + FNWINBACKSLASHES(git()) + "\"  ", "", {"x"}, out, true), 0);
    EXPECT_EQ(out, echoed({"x"}));
}

TEST(WinGitRunner, ConsoleLineReachesGitAsItsOwnCommandLineWould) {
    // The console splits by the rules git splits its own command line by: the words re-quoted must be
    // what git reads from the line given whole.
    const std::string line = "log \"a b\" c\\\"d \"e\\\\\" f\\g \"\" -- \"$(x)\" 'q r'";
    TGITCMD cmd;
    ASSERT_TRUE(FNGITSPLITCONSOLE(line, cmd));
    EXPECT_FALSE(cmd.LITERAL);
    std::string split;
    ASSERT_EQ(FNGITEXECSYNCRAW(git(), "", cmd.ARGS, split, true), 0);
    TWINTOOLRESULT whole =
        FNWINRUNCAPTUREDTOOL(FNWINQUOTEARG(FNWINBACKSLASHES(git())) + " -c core.quotepath=false " + line, "", true, nullptr);
    ASSERT_FALSE(whole.LAUNCHFAILED);
    EXPECT_EQ(split, whole.OUTPUT);
    EXPECT_EQ(split, echoed({"log", "a b", "c\"d", "e\\", "f\\g", "", "--", "$(x)", "'q", "r'"}));
}

TEST(WinGitRunner, QuotedArgumentsSplitBackToTheText) {
    for (std::string w : {"", "plain", "a b", "q\"", "\\\"", "end\\", "two\\\\", "mid\\dle", "x\\\\\"y"}) {
        std::string q = FNPLGQUOTEARG(w);
        ASSERT_GE(q.size(), 2u) << w;
        EXPECT_EQ(q.front(), '"') << w;
        EXPECT_EQ(q.back(), '"') << w;
        std::vector<std::string> back;
        ASSERT_TRUE(FNGITSPLITWINWORDS("x " + q, back)) << w;
        EXPECT_EQ(back, (std::vector<std::string>{"x", w})) << q;
    }
}

TEST(WinGitRunner, StreamsInterleaveInOrderAndTheExitCodeComesBack) {
    std::string out;
    EXPECT_EQ(FNGITEXECSYNCRAW(git(), "", {"out=o1", "err=e1", "out=o2", "err=e2", "exit=3"}, out, true), 3);
    EXPECT_EQ(out, "[-c]\n[core.quotepath=false]\no1\ne1\no2\ne2\n");
    // Zero bytes and carriage returns stay as git wrote them.
    EXPECT_EQ(FNGITEXECSYNCRAW(git(), "", {"hex=610062", "hex=0d0a", "exit=0"}, out, false), 0);
    EXPECT_EQ(out, echoed({}) + std::string("a\0b\r\n", 5));
}

TEST(WinGitRunner, WhatCannotStartGivesMinusOneAndNothingRuns) {
    std::string dir = fresh_dir();
    struct Case {
        const char* label;
        std::string program, folder;
    } cases[] = {
        {"missing program", dir + "/missing_git.exe", ""},
        {"missing on the search path", "zunvar-no-such-git", ""},
        {"unclosed quote", "\"" + git(), ""},
        // A folder that went away must not become the IDE's own: "git clean" would act there.
        {"missing folder", git(), dir + "/gone"},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(FNGITEXECSYNCRAW(c.program, c.folder, {"cwd"}, out, true), -1) << c.label;
        EXPECT_EQ(out, "") << c.label;
    }
}

TEST(WinGitRunner, WorksInTheFolderGivenAndPromptsAreOff) {
    std::string dir = fresh_dir(" \xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0");
    std::string out;
    ASSERT_EQ(FNGITEXECSYNCRAW(git(), "  " + dir + "  ", {"cwd"}, out, true), 0);
    EXPECT_EQ(out, echoed({}) + "cwd=" + FNWINBACKSLASHES(dir) + "\n");
    // Without a folder git runs in the IDE's own.
    ASSERT_EQ(FNGITEXECSYNCRAW(git(), "", {"cwd"}, out, true), 0);
    EXPECT_EQ(out, echoed({}) + "cwd=" + FNWINBACKSLASHES(FNWINCURRENTDIR()) + "\n");
    // No credential prompt can wait for an answer nobody gives.
    SetEnvironmentVariableW(L"GIT_TERMINAL_PROMPT", L"1");
    ASSERT_EQ(FNGITEXECSYNCRAW(standin("env_echo"), "", {"GIT_TERMINAL_PROMPT"}, out, true), 0);
    SetEnvironmentVariableW(L"GIT_TERMINAL_PROMPT", nullptr);
    EXPECT_NE(out.find("\nGIT_TERMINAL_PROMPT=0\n"), std::string::npos) << out;
}

TEST(WinGitRunner, AnsiOutputBecomesUtf8) {
    // The test program runs under the Russian locale: the ANSI code page is 1251.
    ASSERT_EQ(GetACP(), 1251u);
    std::string out;
    // "Привет" in code page 1251.
    ASSERT_EQ(FNGITEXECSYNCRAW(git(), "", {"hex=cff0e8e2e5f20a"}, out, true), 0);
    EXPECT_EQ(out, echoed({}) + "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n");
    // UTF-8 stays as it is; file contents are fetched without conversion.
    ASSERT_EQ(FNGITEXECSYNCRAW(git(), "", {"hex=d0bf"}, out, true), 0);
    EXPECT_EQ(out, echoed({}) + "\xD0\xBF");
    ASSERT_EQ(FNGITEXECSYNCRAW(git(), "", {"hex=cff0"}, out, false), 0);
    EXPECT_EQ(out, echoed({}) + "\xCF\xF0");
}

// ---- The tasks' file calls and steps ----

TGITASYNCTASK task(uint64_t kind, const std::string& work_dir, const std::string& temp_dir) {
    TGITASYNCTASK t;
    t.KIND = kind;
    t.GITPATH = git();
    t.WORKDIR = work_dir;
    t.TEMPDIR = temp_dir;
    return t;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(FNWINWIDE(FNWINBACKSLASHES(dir) + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string n = FNWINUTF8(found.cFileName);
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

// A folder of the test's own, empty even when a run before left one of the same name.
std::string empty_dir() {
    std::string dir = fresh_dir();
    SUBGITREMOVETREE(dir);
    FNGITMAKEDIRS(dir);
    EXPECT_TRUE(FNWINDIREXISTS(dir) && entries(dir).empty()) << dir;
    return dir;
}

TEST(WinGitFiles, PrivateTempFolderIsMadeOnceAndRemovedWithAllInIt) {
    std::string dir = FNGITTASKTEMPDIR("");
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(FNWINDIREXISTS(dir));
    EXPECT_NE(dir.find("/zunvar-git-"), std::string::npos) << dir;
    EXPECT_EQ(dir.find('\\'), std::string::npos) << dir;
    EXPECT_EQ(FNGITTASKTEMPDIR("   "), dir);
    std::string deep = dir + "/sub \xD0\xB4/deeper";
    ASSERT_TRUE(FNGITMAKEDIRS(deep));
    ASSERT_TRUE(write_file(deep + "/a.bas", "x"));
    ASSERT_TRUE(write_file(dir + "/HEAD_b.bas", "y"));
    SetFileAttributesW(FNWINWIDE(FNWINBACKSLASHES(dir + "/HEAD_b.bas")).c_str(), FILE_ATTRIBUTE_READONLY);
    SUBGITREMOVEPRIVATETEMPDIR();
    EXPECT_FALSE(FNGITPATHEXISTS(dir)) << entries(dir).size();
    // The next task gets a new one.
    std::string next = FNGITTASKTEMPDIR("");
    EXPECT_TRUE(FNWINDIREXISTS(next));
    SUBGITREMOVEPRIVATETEMPDIR();
    EXPECT_FALSE(FNGITPATHEXISTS(next));
}

TEST(WinGitFiles, TempDirSettingIsMadeAndUsed) {
    std::string base = empty_dir();
    std::string wanted = base + "/one/two";
    EXPECT_EQ(FNGITTASKTEMPDIR("  " + FNWINBACKSLASHES(wanted) + " "), wanted);
    EXPECT_TRUE(FNWINDIREXISTS(wanted));
    // A setting that names a file cannot be used: a private folder instead.
    ASSERT_TRUE(write_file(base + "/file", "x"));
    std::string own = FNGITTASKTEMPDIR(base + "/file");
    EXPECT_NE(own, base + "/file");
    EXPECT_TRUE(FNWINDIREXISTS(own));
    SUBGITREMOVEPRIVATETEMPDIR();
}

TEST(WinGitFiles, WritesReplaceAndNewFilesNeverDo) {
    std::string dir = empty_dir();
    std::string file = dir + "/HEAD_a.bas";
    ASSERT_TRUE(FNGITWRITEBINARYFILE(file, std::string("one\0\r\n", 6)));
    ASSERT_TRUE(FNGITWRITEBINARYFILE(file, "two"));
    EXPECT_EQ(read_file(file), "two");
    EXPECT_TRUE(FNGITWRITEBINARYFILE(file, ""));
    EXPECT_EQ(read_file(file), "");
    EXPECT_FALSE(FNGITWRITEBINARYFILE(dir + "/gone/x.bas", "x"));
    EXPECT_EQ(entries(dir), std::vector<std::string>{"HEAD_a.bas"});

    EXPECT_TRUE(FNGITCREATENEWFILE(dir + "/.gitignore", "*.exe\n"));
    EXPECT_FALSE(FNGITCREATENEWFILE(dir + "/.gitignore", "other"));
    EXPECT_EQ(read_file(dir + "/.gitignore"), "*.exe\n");

    std::string a, b;
    ASSERT_TRUE(FNGITWRITEUNIQUEFILE(dir + "/msg_XXXXXX.txt", "m1", a));
    ASSERT_TRUE(FNGITWRITEUNIQUEFILE(dir + "/msg_XXXXXX.txt", "m2", b));
    EXPECT_NE(a, b);
    EXPECT_EQ(read_file(a), "m1");
    EXPECT_EQ(read_file(b), "m2");
    EXPECT_EQ(a.rfind(dir + "/msg_", 0), 0u) << a;
    EXPECT_EQ(a.substr(a.size() - 4), ".txt");
}

TEST(WinGitSteps, CommitPassesTheMessageInAFileAndRemovesIt) {
    std::string repo = empty_dir(), temp = empty_dir();
    TGITASYNCTASK t = task(GITTASK_COMMIT, repo, temp);
    t.ARG1 = "Subject \"q\" $(x)\n\nBody \xD1\x8E";
    SUBGITRUNTASKKIND(&t);
    EXPECT_TRUE(t.SUCCESS);
    EXPECT_NE(t.LOG.find("$ git commit -m " + FNPLGQUOTEARG(t.ARG1) + "\n"), std::string::npos) << t.LOG;
    EXPECT_NE(t.LOG.find("[commit]\nmessage=" + t.ARG1 + "\n"), std::string::npos) << t.LOG;
    EXPECT_TRUE(entries(temp).empty());
}

TEST(WinGitSteps, DiscardRemovesAnUntrackedFileAndLeavesFoldersToGit) {
    std::string repo = empty_dir();
    ASSERT_TRUE(write_file(repo + "/new file.bas", "x"));
    SetFileAttributesW(FNWINWIDE(FNWINBACKSLASHES(repo + "/new file.bas")).c_str(), FILE_ATTRIBUTE_READONLY);
    TGITASYNCTASK t = task(GITTASK_DISCARD, repo, "");
    t.FLAG = true;
    t.ARG1 = "new file.bas";
    SUBGITRUNTASKKIND(&t);
    EXPECT_TRUE(t.SUCCESS) << t.LOG;
    EXPECT_FALSE(FNGITPATHEXISTS(repo + "/new file.bas"));

    ASSERT_TRUE(FNGITMAKEDIRS(repo + "/tmp dir"));
    t = task(GITTASK_DISCARD, repo, "");
    t.FLAG = true;
    t.ARG1 = "tmp dir";
    SUBGITRUNTASKKIND(&t);
    EXPECT_NE(t.LOG.find("[clean]\n[-fd]\n[--]\n[tmp dir]\n"), std::string::npos) << t.LOG;
    EXPECT_TRUE(FNWINDIREXISTS(repo + "/tmp dir"));
}

TEST(WinGitSteps, DiffCopiesHoldWhatGitShowedForSlashPaths) {
    std::string repo = empty_dir(), temp = empty_dir();
    TGITASYNCTASK t = task(GITTASK_DIFFWORKING, repo, temp);
    t.ARG1 = "sub\\a b.bas";
    SUBGITRUNTASKKIND(&t);
    EXPECT_EQ(t.DIFFLEFT, temp + "/HEAD_a_b.bas");
    // The revision's path takes "/" on every system.
    EXPECT_EQ(read_file(t.DIFFLEFT), echoed({"--literal-pathspecs", "show", "HEAD:sub/a b.bas"}));
}

}  // namespace
