// Programs run from an argument list: words, the two output streams, stdin, environment and folder.
#include <gtest/gtest.h>

#include "win_test_support.h"

namespace {

TWINARGVRESULT run(const std::vector<std::string>& argv, const std::string& dir = "",
                   const std::vector<std::pair<std::string, std::string>>& vars = {}) {
    return FNWINRUNARGV(argv, dir, vars);
}

std::string script(const std::string& text) {
    std::string dir = fresh_dir();
    write_file(dir + "/s.txt", text);
    return dir + "/s.txt";
}

TEST(WinArgvRuns, WordsArriveUnchangedAndTheStreamsStayApart) {
    // Names git meets in real repositories: quotes, shell syntax, leading dashes, trailing backslashes.
    std::vector<std::string> words = {"a b", "quo\"te", "$(rm -rf x)", "-dash", "tail\\", "", "%PATH%", "\xD0\x9F"};
    std::vector<std::string> argv = {standin("argv_echo")};
    argv.insert(argv.end(), words.begin(), words.end());
    TWINARGVRESULT r = run(argv);
    ASSERT_FALSE(r.LAUNCHFAILED);
    std::string expected;
    for (const std::string& w : words) expected += "[" + w + "]\n";
    EXPECT_EQ(r.OUTPUT, expected);
    EXPECT_EQ(r.ERRORS, "");
    EXPECT_EQ(r.EXITCODE, 0);

    // The script's hex decodes to 61 00 62 0d 0a and then 63, six bytes in all. The expected
    // string needs its explicit length because the zero byte would otherwise end it after "a".
    r = run({standin("scripted"), script("out 6100620d0a\nerr 6572720a\nout 63\nexit 3\n")});
    EXPECT_EQ(r.OUTPUT, std::string("a\0b\r\nc", 6));
    EXPECT_EQ(r.ERRORS, "err\n");
    EXPECT_EQ(r.EXITCODE, 3);

    r = run({standin("stdin_reader")});
    EXPECT_EQ(r.OUTPUT.rfind("eof after 0 bytes", 0), 0u) << r.OUTPUT;
}

TEST(WinArgvRuns, MuchOnStderrBeforeAnyStdoutDoesNotStall) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "err " + std::string(8000, '7') + "\n";  // 100 x 4,000 bytes
    text += "out 6f6b\n";
    TWINARGVRESULT r = run({standin("scripted"), script(text)});
    EXPECT_EQ(r.ERRORS, std::string(100 * 4000, 'w'));
    EXPECT_EQ(r.OUTPUT, "ok");
    EXPECT_EQ(r.EXITCODE, 0);
}

TEST(WinArgvRuns, VariablesAreSetOverTheIdesAndTheFolderIsTheOneGiven) {
    // Windows compares variable names without case, so ZV_PROMPT must replace this entry and not
    // stand beside it.
    SetEnvironmentVariableW(L"Zv_Prompt", L"1");
    SetEnvironmentVariableW(L"ZV_KEPT", L"yes");
    std::string dir = fresh_dir(" \xE6\x97\xA5");
    TWINARGVRESULT r = run({standin("env_echo"), "ZV_PROMPT", "ZV_KEPT", "ZV_NEW"}, dir,
                           {{"ZV_PROMPT", "0"}, {"ZV_NEW", "x y"}});
    // Cleared before the ASSERT, which leaves the test at once when it fails.
    SetEnvironmentVariableW(L"Zv_Prompt", nullptr);
    SetEnvironmentVariableW(L"ZV_KEPT", nullptr);
    ASSERT_FALSE(r.LAUNCHFAILED);
    EXPECT_EQ(r.OUTPUT, "cwd=" + FNWINBACKSLASHES(dir) + "\nZV_PROMPT=0\nZV_KEPT=yes\nZV_NEW=x y\n");
}

TEST(WinArgvRuns, WhatCannotStartIsReportedAndNothingRuns) {
    std::string dir = fresh_dir();
    struct Case {
        const char* label;
        std::vector<std::string> argv;
        std::string folder;
    } cases[] = {
        {"no words", {}, ""},
        {"missing program", {dir + "/missing_git.exe"}, ""},
        // A folder that went away must not become the IDE's own: "git clean" would act there.
        {"missing folder", {standin("argv_echo"), "x"}, dir + "/gone"},
    };
    for (const Case& c : cases) {
        TWINARGVRESULT r = run(c.argv, c.folder);
        EXPECT_TRUE(r.LAUNCHFAILED) << c.label;
        EXPECT_EQ(r.EXITCODE, -1) << c.label;
        EXPECT_EQ(r.OUTPUT, "") << c.label;
    }
}

}  // namespace
