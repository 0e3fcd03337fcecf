// The git runner and the parsers of git's outputs, on output of the real git.
#include <algorithm>
#include <tuple>

#include "platform/windows/win_portable.h"
#include "revision_fixture.h"

namespace {

using Entry = std::tuple<std::string, std::string, std::string, bool>;

// Flattens items into tuples that compare by value, and sorts them so that a test does not depend
// on the order in which git lists the files.
std::vector<Entry> entries(const std::vector<TGITCHANGEITEM>& items) {
    std::vector<Entry> out;
    for (const auto& i : items) out.emplace_back(i.STATUS, i.PATH, i.ORIGPATH, i.UNTRACKED);
    std::sort(out.begin(), out.end());
    return out;
}

// Puts the expected list into the same order as entries(), so tests can write it in any order.
std::vector<Entry> sorted(std::vector<Entry> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Git puts names with a tab, a newline or a quote in C-style quotes in its status output. The name
// starting with a dash would be read as an option if it were passed without "--".
const std::string kTab = "tab\tx.bas", kNl = "nl\nx.bas", kQuote = "a \"q\".bas", kDash = "-n.bas";

// Runs the real git and feeds its output to the parser. The -b option adds the "## " header line
// from which the branch and its counts come. The checks are EXPECTs because a function that
// returns a value cannot use ASSERT.
TGITASYNCTASK status_of(const std::string& dir) {
    int64_t code = -1;
    std::string out = Git(dir, {"status", "--porcelain=v1", "-b"}, &code);
    EXPECT_EQ(code, 0) << out;
    TGITASYNCTASK t;
    SUBGITPARSESTATUS(out, &t);
    EXPECT_TRUE(t.HASSTATUS);
    return t;
}

}  // namespace

TEST(GitParsers, StatusOfRealGitKeepsEveryNameExact) {
    std::string root = MakeGitWorkDir();
    std::string r = InitRepo(root, "r");
    for (const std::string& n : {std::string("a b.bas"), std::string("mm.bas"), kTab, kNl, kQuote, kDash})
        ASSERT_TRUE(WriteFile(r + "/" + n, "one\n"));
    CommitAll(r, "first");
    int64_t code = -1;
    Git(r, {"mv", "a b.bas", "c d.bas"}, &code);
    ASSERT_EQ(code, 0);
    // "two" is staged and "three" stays in the work tree, so git reports MM for this one file and
    // it must appear in both lists. The new am.bas below goes the same way with AM: A in STAGED, M
    // in CHANGES.
    ASSERT_TRUE(WriteFile(r + "/mm.bas", "two\n"));
    Git(r, {"add", "mm.bas"});
    ASSERT_TRUE(WriteFile(r + "/mm.bas", "three\n"));
    ASSERT_TRUE(WriteFile(r + "/am.bas", "new\n"));
    Git(r, {"add", "am.bas"});
    ASSERT_TRUE(WriteFile(r + "/am.bas", "newer\n"));
    for (const std::string& n : {kTab, kNl, kQuote, kDash}) ASSERT_TRUE(WriteFile(r + "/" + n, "changed\n"));
    ASSERT_TRUE(WriteFile(r + "/u \"q\".bas", "u\n"));
    g_mkdir_with_parents((r + "/tmp").c_str(), 0755);
    // Git names a wholly untracked folder once, with a trailing slash, so the expected entry is
    // "tmp/" and not "tmp/x.o".
    ASSERT_TRUE(WriteFile(r + "/tmp/x.o", "x"));

    TGITASYNCTASK t = status_of(r);
    EXPECT_EQ(t.BRANCH, "main");
    // A rename carries the new name as its path and the old one as ORIGPATH; for the other entries
    // ORIGPATH is empty.
    EXPECT_EQ(entries(t.STAGED), sorted({{"R", "c d.bas", "a b.bas", false},
                                         {"M", "mm.bas", "", false},
                                         {"A", "am.bas", "", false}}));
    EXPECT_EQ(entries(t.CHANGES), sorted({{"M", "mm.bas", "", false},
                                          {"M", "am.bas", "", false},
                                          {"M", kTab, "", false},
                                          {"M", kNl, "", false},
                                          {"M", kQuote, "", false},
                                          {"M", kDash, "", false},
                                          {"?", "u \"q\".bas", "", true},
                                          {"?", "tmp/", "", true}}));
    RemoveTree(root);
}

TEST(GitParsers, BranchHeaderOfRealGit) {
    std::string root = MakeGitWorkDir();
    std::string fresh = InitRepo(root, "fresh");
    // Before the first commit git's header holds a sentence instead of the bare branch name, and
    // the parser must still find the name in it.
    EXPECT_EQ(status_of(fresh).BRANCH, "main");

    int64_t code = -1;
    std::string bare = root + "/remote.git";
    Git(root, {"init", "-q", "--bare", bare}, &code);
    ASSERT_EQ(code, 0);
    std::string a = root + "/a", b = root + "/b";
    Git(root, {"clone", "-q", bare, a}, &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(WriteFile(a + "/f.bas", "1\n"));
    CommitAll(a, "base");
    Git(a, {"push", "-q", "origin", "main"}, &code);
    ASSERT_EQ(code, 0);
    Git(root, {"clone", "-q", bare, b}, &code);
    ASSERT_EQ(code, 0);
    // Clone b was made after "base", so this commit is the one it lacks, and its own two are
    // unknown to the remote: ahead 2, behind 1. No file changes in between, so the counts rely on
    // CommitAll also committing an unchanged tree.
    CommitAll(a, "theirs");
    Git(a, {"push", "-q"}, &code);
    ASSERT_EQ(code, 0);
    CommitAll(b, "mine 1");
    CommitAll(b, "mine 2");
    // Fetch moves origin/main without touching the local main. Without it git would compare with
    // the old remote state and report behind 0.
    Git(b, {"fetch", "-q"}, &code);
    ASSERT_EQ(code, 0);
    TGITASYNCTASK t = status_of(b);
    EXPECT_EQ(t.BRANCH, "main");
    EXPECT_EQ(t.AHEAD, 2);
    EXPECT_EQ(t.BEHIND, 1);

    Git(b, {"checkout", "-q", "--detach"}, &code);
    ASSERT_EQ(code, 0);
    t = status_of(b);
    EXPECT_EQ(t.BRANCH, "HEAD (no branch)");
    std::string list = Git(b, {"branch", "--list"});
    // Makes sure the list really holds the line for the detached HEAD; otherwise the check that
    // the parser leaves it out would prove nothing.
    ASSERT_NE(list.find("HEAD detached"), std::string::npos) << list;
    SUBGITPARSEBRANCHLIST(list, &t);
    EXPECT_EQ(t.BRANCHES, std::vector<std::string>{"main"});
    RemoveTree(root);
}

// The name ends at the three dots before the upstream, a missing count reads as 0, and so does an
// upstream that is gone. Both sentences for a repository without commits yield just the branch
// name.
TEST(GitParsers, BranchHeaderForms) {
    struct Case {
        const char* line;
        const char* branch;
        int ahead, behind;
    } cases[] = {
        {"## main...origin/main [ahead 2, behind 1]", "main", 2, 1},
        {"## dev...origin/dev [behind 3]", "dev", 0, 3},
        {"## dev...origin/dev [gone]", "dev", 0, 0},
        {"## Initial commit on main", "main", 0, 0},
        {"## No commits yet on topic", "topic", 0, 0},
        {"## solo", "solo", 0, 0},
    };
    for (const Case& c : cases) {
        TGITASYNCTASK t;
        SUBGITPARSEBRANCHHEADER(c.line, &t);
        EXPECT_EQ(t.BRANCH, c.branch) << c.line;
        EXPECT_EQ(t.AHEAD, c.ahead) << c.line;
        EXPECT_EQ(t.BEHIND, c.behind) << c.line;
    }
    TGITASYNCTASK t;
    // Without a "## " line the branch falls back to HEAD.
    SUBGITPARSESTATUS(" M a.bas\n", &t);
    EXPECT_EQ(t.BRANCH, "HEAD");
}

TEST(GitParsers, HistoryAndCommitFilesOfRealGit) {
    std::string root = MakeGitWorkDir();
    std::string r = InitRepo(root, "r");
    std::string body;
    // Twelve lines keep the old and new file similar enough after one line is added for git to see
    // a rename instead of a delete and an add.
    for (int i = 0; i < 12; ++i) body += "line number " + std::to_string(i) + " of the module\n";
    ASSERT_TRUE(WriteFile(r + "/old.bas", body));
    ASSERT_TRUE(WriteFile(r + "/" + kQuote, "q\n"));
    CommitAll(r, "first | with bar");
    Git(r, {"mv", "old.bas", "new.bas"});
    ASSERT_TRUE(WriteFile(r + "/new.bas", body + "one more line\n"));
    Git(r, {"mv", kQuote, "b \"q\".bas"});
    ASSERT_TRUE(WriteFile(r + "/" + kTab, "t\n"));
    CommitAll(r, "");

    TGITCMD log = FNGITLOGCMD();
    // TEXT is the quoted form for display, while ARGS is what gets run. The fields are split by
    // the byte 0x1f, so the bar in the first subject cannot break a record.
    EXPECT_EQ(log.TEXT, "log -n 100 --date=short --pretty=format:\"%H%x1f%h%x1f%s%x1f%an%x1f%ad\"");
    int64_t code = -1;
    std::string out = Git(r, log.ARGS, &code);
    TGITASYNCTASK t;
    SUBGITPARSELOG(out, code, &t);
    ASSERT_TRUE(t.HASLOG);
    ASSERT_EQ(t.COMMITS.size(), 2u) << out;
    // Git lists the newest commit first, so index 0 is the one with the empty message. Its empty
    // subject must keep its place, or the author and date would shift.
    EXPECT_EQ(t.COMMITS[0].SUBJECT, "");
    EXPECT_EQ(t.COMMITS[1].SUBJECT, "first | with bar");
    EXPECT_EQ(t.COMMITS[0].AUTHOR, "Test User");
    EXPECT_EQ(t.COMMITS[0].HASH.size(), 40u);
    EXPECT_EQ(t.COMMITS[0].HASH.compare(0, t.COMMITS[0].SHORTHASH.size(), t.COMMITS[0].SHORTHASH), 0);
    EXPECT_TRUE(g_regex_match_simple("^\\d{4}-\\d\\d-\\d\\d$", t.COMMITS[0].DATE.c_str(), (GRegexCompileFlags)0,
                                     (GRegexMatchFlags)0));

    TGITCMD files = FNGITCOMMITFILESCMD(t.COMMITS[0].HASH);
    out = Git(r, files.ARGS, &code);
    ASSERT_EQ(code, 0);
    // Checks the raw output first: R0 and two digits is a similarity below 100, so the parser has
    // to reduce a status such as R095 to R. Of the two names on the line it keeps the new one.
    EXPECT_TRUE(g_regex_match_simple("(^|\\n)R0[0-9][0-9]\\told.bas\\tnew.bas\\n", out.c_str(), (GRegexCompileFlags)0,
                                     (GRegexMatchFlags)0))
        << out;
    SUBGITPARSECOMMITFILES(out, &t);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : t.FILES) got.emplace_back(f.STATUS, f.PATH);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"A", kTab}, {"R", "b \"q\".bas"}, {"R", "new.bas"}}));

    // A repository without commits: the history query fails and the list is empty.
    std::string fresh = InitRepo(root, "fresh");
    out = Git(fresh, log.ARGS, &code);
    EXPECT_NE(code, 0);
    TGITASYNCTASK empty;
    SUBGITPARSELOG(out, code, &empty);
    // HASLOG is set in spite of the failure, so a failed query still counts as answered, with no
    // commits.
    EXPECT_TRUE(empty.HASLOG);
    EXPECT_TRUE(empty.COMMITS.empty());
    RemoveTree(root);
}

// Octal escapes stand for single bytes: \303\251 becomes the two UTF-8 bytes of one accented
// letter. A missing closing quote and an unknown escape such as \q are refused.
TEST(GitParsers, CQuotedNames) {
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"\"plain\"", true, "plain"},
        {"\"a \\\"q\\\".bas\"", true, "a \"q\".bas"},
        {"\"t\\tn\\nb\\\\\"", true, "t\tn\nb\\"},
        {"\"\\303\\251.bas\"", true, "\xc3\xa9.bas"},
        {"\"\\a\\b\\f\\v\\r\\001\"", true, "\a\b\f\v\r\x01"},
        {"\"open", false, ""},
        {"\"bad \\q\"", false, ""},
    };
    for (const Case& c : cases) {
        // The position starts on the opening quote and must end just past the closing one, so a
        // caller can read on from there: for "plain" with its quotes it goes from 0 to 7.
        size_t pos = 0;
        std::string out;
        EXPECT_EQ(FNGITCUNQUOTE(c.in, pos, out), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.in;
            EXPECT_EQ(pos, strlen(c.in)) << c.in;
        }
    }
}

TEST(GitRunner, ArgumentsReachGitUnchangedAndNothingIsExpanded) {
    std::string root = MakeGitWorkDir();
    std::string r = InitRepo(root, "r");
    const std::string nasty[] = {kQuote, "back\\slash.bas", "two  blanks.bas", "$(touch PWNED).bas", "'q'.bas"};
    for (const std::string& n : nasty) {
        // The quoted form the Console shows splits back into exactly the one argument.
        gchar** argv = nullptr;
        gint argc = 0;
        ASSERT_TRUE(g_shell_parse_argv(FNPLGQUOTEARG(n).c_str(), &argc, &argv, nullptr)) << n;
        ASSERT_EQ(argc, 1);
        EXPECT_EQ(argv[0], n);
        g_strfreev(argv);
        ASSERT_TRUE(WriteFile(r + "/" + n, "x\n"));
        int64_t code = -1;
        std::string out = Git(r, FNGITCMD({"add", "--"}, {n}).ARGS, &code);
        EXPECT_EQ(code, 0) << n << ": " << out;
    }
    std::string staged;
    // With -z git prints names unquoted, each ended by a zero byte, so they can be compared byte
    // for byte. The search below includes that zero byte to pin the end of the name.
    ASSERT_EQ(FNGITEXECSYNCRAW("git", r, {"diff", "--cached", "--name-only", "-z"}, staged, false), 0);
    for (const std::string& n : nasty) EXPECT_NE(staged.find(n + std::string(1, '\0')), std::string::npos) << n;
    // The file would exist if a shell had run the substitution in one of the names.
    EXPECT_FALSE(FileExists(r + "/PWNED"));

    TGITCMD cmd = FNGITCMD({"add", "--"}, {"a b.bas"});
    EXPECT_EQ(cmd.TEXT, "add -- \"a b.bas\"");
    EXPECT_EQ(cmd.ARGS, (std::vector<std::string>{"add", "--", "a b.bas"}));
    // Splitting typed text removes the quotes and keeps $(...) as plain characters; an unclosed
    // quote is refused.
    ASSERT_TRUE(FNGITSPLITCONSOLE("log --format=\"%s $(touch PWNED)\" -n 1", cmd));
    EXPECT_EQ(cmd.ARGS, (std::vector<std::string>{"log", "--format=%s $(touch PWNED)", "-n", "1"}));
    EXPECT_FALSE(FNGITSPLITCONSOLE("commit -m \"open", cmd));
    RemoveTree(root);
}

TEST(GitRunner, WindowsWordSplittingFollowsTheRunTimesRules) {
    // In the third line, d\\"e f" has two backslashes before the quote: they give one backslash
    // and the quote opens, so the word is d\e f. Three before the next quote give a backslash and
    // a literal quote mark. Single quotes, $(x) and %P% have no meaning here.
    const std::pair<const char*, std::vector<std::string>> lines[] = {
        {"  a\tb  c ", {"a", "b", "c"}},
        {"\"a b\" \"\" x\"y z\"w", {"a b", "", "xy zw"}},
        // Backslashes are plain except before a quote: 2n and a quote give n and a quote mark, 2n+1 a quote.
        {"a\\b c\\\\ d\\\\\"e f\" g\\\\\\\"h", {"a\\b", "c\\\\", "d\\e f", "g\\\"h"}},
        {"\"in \"\"quote\"", {"in \"quote"}},
        {"'q r' $(x) %P%", {"'q", "r'", "$(x)", "%P%"}},
        {"", {}},
    };
    for (const auto& [line, want] : lines) {
        // The old content shows that the list is replaced, not added to; for the empty line it
        // must end up empty.
        std::vector<std::string> words = {"stale"};
        EXPECT_TRUE(FNGITSPLITWINWORDS(line, words)) << line;
        EXPECT_EQ(words, want) << line;
    }
    std::vector<std::string> words;
    EXPECT_FALSE(FNGITSPLITWINWORDS("commit -m \"open", words));
    // Whatever the layer quotes for a command line splits back into the same words.
    const std::vector<std::string> argv = {"a b", "q\"", "\\\"", "end\\", "two\\\\", "", "\t", "x\\\\\"y z"};
    ASSERT_TRUE(FNGITSPLITWINWORDS(FNWINJOINARGV(argv), words));
    EXPECT_EQ(words, argv);
}

TEST(GitRunner, ExitCodesOutputAndTranscript) {
    std::string root = MakeGitWorkDir();
    TGITASYNCTASK t;
    std::string out;
    int64_t code = FNGITEXECSYNCRAW("git", root, {"rev-parse", "HEAD"}, out, true);
    EXPECT_EQ(code, 128);
    // Git writes this message to stderr, so finding it here shows that the call captures that
    // stream as well.
    EXPECT_NE(out.find("not a git repository"), std::string::npos) << out;
    SUBGITAPPENDTASKLOG(&t, "rev-parse HEAD", out, code);
    EXPECT_EQ(t.LOG, "$ git rev-parse HEAD\n" + out + (out.back() == '\n' ? "" : "\n") + "[exit code: 128]\n");

    t.LOG.clear();
    code = FNGITEXECSYNCRAW(root + "/no such git", root, {"status"}, out, true);
    // -1 marks a program that could not be started, and the output left from the call before must
    // be cleared.
    EXPECT_EQ(code, -1);
    EXPECT_EQ(out, "");
    SUBGITAPPENDTASKLOG(&t, "status", out, code);
    EXPECT_EQ(t.LOG, "$ git status\n[exit code: -1]\n");

    // A folder that is gone is not replaced by the program's own folder.
    EXPECT_EQ(FNGITEXECSYNCRAW("git", root + "/gone", {"status"}, out, true), -1);

    // A path with a blank is one program, also when the user quoted it.
    std::string bin = root + "/my git/bin";
    g_mkdir_with_parents(bin.c_str(), 0755);
    gchar* real = g_find_program_in_path("git");
    ASSERT_NE(real, nullptr);
    // The link gives git a path with a blank in it without copying the program.
    ASSERT_EQ(symlink(real, (bin + "/git").c_str()), 0);
    g_free(real);
    EXPECT_EQ(FNGITEXECSYNCRAW(bin + "/git", root, {"--version"}, out, true), 0) << out;
    EXPECT_EQ(out.rfind("git version", 0), 0u) << out;
    EXPECT_EQ(FNGITEXECSYNCRAW("'" + bin + "/git'", root, {"--version"}, out, true), 0) << out;
    // No arguments: git prints its usage and fails.
    EXPECT_EQ(FNGITEXECSYNCRAW("", root, {}, out, true), 1);
    // The program name was empty in this call, so git's usage text also shows that an empty name
    // falls back to git.
    EXPECT_NE(out.find("usage: git"), std::string::npos) << out;
    RemoveTree(root);
}

TEST(GitRunner, GitHasNoTerminalNoInputAndNoPrompt) {
    std::string root = MakeGitWorkDir();
    // Git runs an alias that starts with "!" in a shell, which inherits the environment, terminal
    // and input that git was given. Opening /dev/tty fails without a controlling terminal, and cat
    // ends at once with 0 bytes only if the input is empty.
    std::string probe =
        "alias.probe=!echo prompt=$GIT_TERMINAL_PROMPT; if (exec 3</dev/tty) 2>/dev/null; then echo tty; "
        "else echo notty; fi; echo input=$(cat | wc -c)";
    std::string out;
    EXPECT_EQ(FNGITEXECSYNCRAW("git", root, {"-c", probe, "probe"}, out, true), 0) << out;
    EXPECT_EQ(out, "prompt=0\nnotty\ninput=0\n");
    RemoveTree(root);
}

TEST(GitPaths, TempNamesAndParents) {
    // Only the last part of the path is used, and each character unfit for a file name becomes one
    // underscore. An empty last part, as in "dir/", turns into file.txt.
    EXPECT_EQ(FNGITMAKESAFETEMPFILENAME("HEAD", "src/main file.bas"), "HEAD_main_file.bas");
    EXPECT_EQ(FNGITMAKESAFETEMPFILENAME("a1b2c3d_parent", "dir/x:y.bas"), "a1b2c3d_parent_x_y.bas");
    EXPECT_EQ(FNGITMAKESAFETEMPFILENAME("HEAD", "dir/"), "HEAD_file.txt");
    EXPECT_EQ(FNGITMAKESAFETEMPFILENAME("HEAD", "a \"q\"|<>*?.bas"), "HEAD_a__q______.bas");
    // A trailing slash is ignored, "/" is its own parent, and "C:/x" keeps the slash of its drive.
    // A bare drive or a plain name has no parent and gives an empty string.
    const std::pair<const char*, const char*> parents[] = {
        {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"C:/x", "C:/"}, {"C:/", ""}, {"name", ""}};
    for (const auto& [in, want] : parents) EXPECT_EQ(FNPLGEXTRACTPARENTDIR(in), want) << in;
    std::string bytes = "ok\xff\x01\tend";
    EXPECT_EQ(FNPLGOSTOUTF8STR(bytes).size(), bytes.size());
    // The explicit length 10 is needed because the text contains a zero byte. Control bytes other
    // than tab, newline and return, and bytes from 0x80 up, become "?", one for one; 0x7f stays.
    EXPECT_EQ(FNGITKEEPTEXTBYTES(std::string("\t\n\r \x7f\x1f\x80\xff\0~", 10)), "\t\n\r \x7f????~");
}

TEST(GitPaths, BinaryWriteReplacesAPlantedLinkInsteadOfFollowingIt) {
    std::string dir = MakeTempDir("zunvar-gitw");
    std::string victim = dir + "/victim.txt", name = dir + "/HEAD_a.bas";
    ASSERT_TRUE(WriteFile(victim, "keep\n"));
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    // The zero byte in the middle shows that the length comes from the string and not from a
    // terminator. Reading the name alone would also succeed through the link, so only the
    // unchanged victim proves that the link was replaced.
    ASSERT_TRUE(FNGITWRITEBINARYFILE(name, std::string("a\0b", 3)));
    EXPECT_EQ(ReadFile(victim), "keep\n");
    EXPECT_EQ(ReadFile(name), std::string("a\0b", 3));
    RemoveTree(dir);
}
