// The routines compiled into the plug-ins: comment stripping, texts, paths and settings.ini.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugins/common/plugin_common.cpp"
#include "plugins/decomment_addon/strip_comments.cpp"
#include "plugins/keeper_addon/keeper_settings.cpp"
#include "support/test_support.h"

namespace {

struct StripCase {
    const char* name;
    const char* in;
    int mode;
    const char* want;
};

// Mode 0 keeps the line end of a line that stripping emptied, so line numbers stay put; mode 1
// drops such a line but leaves one that was empty in the input. A block over two lines therefore
// gives "a\n\n\nb\n" in mode 0 and "a\nb\n" in mode 1. One CR LF in the text is enough to give the
// kept lines CR LF, as the metacommand row shows with its mixed input.
const StripCase kStripCases[] = {
    {"empty", "", 0, ""},
    {"comment line kept empty in mode 0", "a = 1\n' note\nb = 2\n", 0, "a = 1\n\nb = 2\n"},
    {"comment line dropped in mode 1", "a = 1\n' note\nb = 2\n", 1, "a = 1\nb = 2\n"},
    {"empty input line stays in mode 1", "a\n\nb\n", 1, "a\n\nb\n"},
    {"trailing comment and blanks cut", "x = 1   ' set x  \n", 0, "x = 1\n"},
    {"apostrophe in plain string", "s = \"it's\" ' c\n", 0, "s = \"it's\"\n"},
    {"doubled quote in plain string", "s = \"a\"\"'b\" 'c\n", 0, "s = \"a\"\"'b\"\n"},
    {"escape string keeps \\\" open", "s = !\"a\\\"'b\" ' c\n", 0, "s = !\"a\\\"'b\"\n"},
    {"backslash is plain in a plain string", "s = \"a\\\" ' c\n", 0, "s = \"a\\\"\n"},
    {"REM at line start", "REM hello\nx\n", 1, "x\n"},
    {"REM after colon", "x = 1 :  rem note\n", 0, "x = 1 :\n"},
    {"REM then quote", "Rem\"x\"\n", 0, "\n"},
    {"REM at end of text", "x\nREM", 1, "x\n"},
    {"identifier starting with REM", "remark = 1\nREM2 = 3\n", 0, "remark = 1\nREM2 = 3\n"},
    {"REM mid statement is code", "x = rem\n", 0, "x = rem\n"},
    {"block comment mid line", "a /' b '/ c\n", 0, "a  c\n"},
    {"nested block", "a /' x /' y '/ z '/ b\n", 0, "a  b\n"},
    {"block over lines, mode 1", "a\n/' one\ntwo '/\nb\n", 1, "a\nb\n"},
    {"block over lines, mode 0", "a\n/' one\ntwo '/\nb\n", 0, "a\n\n\nb\n"},
    {"unterminated block loses the rest", "a = 1\n/' open\nb = 2\n", 1, "a = 1\n"},
    {"CR LF kept", "a ' c\r\nb\r\n", 0, "a\r\nb\r\n"},
    {"LF only stays LF", "a ' c\nb\n", 0, "a\nb\n"},
    {"lone CR dropped", "a\rb\n", 0, "ab\n"},
    {"string ends at line end", "s = \"open\nt = 1 ' c\n", 0, "s = \"open\nt = 1\n"},
    {"last line without LF", "a\n' only", 1, "a\n"},
    {"last line kept in mode 0", "a\n' only", 0, "a\n"},
    // Metacommands are comments in form only: they change the program.
    {"metacommands kept in mode 1",
     "'$dynamic\n' $static\r\nREM $include: 'x.bi'\n'$lang: \"qb\" \nDim a(9) ' $note\n' $ 1\n", 1,
     "'$dynamic\r\n' $static\r\nREM $include: 'x.bi'\r\n'$lang: \"qb\"\r\nDim a(9) ' $note\r\n"},
    {"a dollar later in a comment is a comment", "x ' costs $5\n", 0, "x\n"},
};

TEST(StripComments, Table) {
    // EXPECT lets the remaining rows run after a failure, and the row's name tells which one it
    // was.
    for (const auto& c : kStripCases) EXPECT_EQ(FNSTRIPFBCOMMENTS(c.in, c.mode), c.want) << c.name;
}

TEST(PluginRoutines, JoinAndNormalize) {
    struct {
        const char *a, *b, *want;
    } joins[] = {{"  /w/dir//  ", "/file.txt", "/w/dir/file.txt"},
                 {"", "x/y", "x/y"},
                 {"/w", "", "/w"},
                 {"/", "a", "/a"},
                 {"c:\\w\\", "\\f", "c:/w/f"}};
    // Outer blanks and surplus slashes at the seam go, so "  /w/dir//  " and "/file.txt" meet in a
    // single slash. An empty side brings no slash of its own, and a lone "/" stays the root.
    for (auto& j : joins) EXPECT_EQ(FNPLGJOINPATH(j.a, j.b), j.want) << j.a << " + " << j.b;
    // This form trims and lowercases, which suits comparing paths; the native form below changes
    // the separators alone and must leave the blanks.
    EXPECT_EQ(FNPLGNORMALIZESLASHESLOW("  C:\\Work\\Src\\Main.BAS  "), "c:/work/src/main.bas");
    EXPECT_EQ(FNPLGTONATIVEPATH(" a\\b "), " a/b ");
}

// A host table whose language lookup follows the host's rule: translation, else the default.
int32_t ZUNVAR_PLUGIN_CALL fake_langstr(intptr_t, const char* key, const char* def, char* dst, int32_t len) {
    std::string k = key ? key : "";
    // TWO has a translation, EMPTY has an empty one, and other keys get the default. With "" as
    // default, EMPTY stays empty.
    std::string text = k == "EMPTY" ? "" : k == "TWO" ? "%1 and %1" : (def ? def : "");
    if (k == "EMPTY" && def) text = def;
    if (dst && len > 0) {
        // One byte is kept back for the terminator: with len 4, "Default" arrives as "Def".
        size_t n = std::min(text.size(), (size_t)len - 1);
        memcpy(dst, text.data(), n);
        dst[n] = 0;
    }
    // The full length is returned even when the copy was cut, so a caller can tell that its buffer
    // was too small.
    return (int32_t)text.size();
}

TEST(PluginRoutines, LangStrAndFormat) {
    // Without a host table the lookup has to hand back the default instead of calling through a
    // null pointer.
    G_PHOST = nullptr;
    EXPECT_EQ(FNPLGLANGSTR("ANY", "Default"), "Default");
    // The braces zero the table, so the language lookup set next is its one usable entry.
    TPLUGINHOSTAPI host{};
    host.GETPLUGINLANGSTR = fake_langstr;
    G_PHOST = &host;
    EXPECT_EQ(FNPLGLANGSTR("EMPTY", "Fallback"), "Fallback");
    EXPECT_EQ(FNPLGLANGSTR("EMPTY", ""), "");
    EXPECT_EQ(FNPLGLANGFMT1("TWO", "", "x"), "x and x");
    // The inserted text is itself a placeholder. Replacement must go on behind what it inserted;
    // scanning it again would never end.
    EXPECT_EQ(FNPLGLANGFMT1("TWO", "", "%1"), "%1 and %1");
    EXPECT_EQ(FNPLGLANGFMT1("ONE", "Saved: %1", "3"), "Saved: 3");
    // The table is a local of this test, so the global must let go of it before it leaves scope.
    G_PHOST = nullptr;
}

TEST(PluginRoutines, SettingsLines) {
    // Five lines give two pairs: the section header, the line with no key and the line with no
    // equals sign are passed over. Keys are trimmed and lowercased, values only trimmed, and a key
    // with nothing after the sign is kept with an empty value.
    auto pairs = FNPLGPARSESETTINGS("[Settings]\r\n  Key One  =  value  \r\n=skipped\nnoequals\n\tX=\n");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"key one", "value"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"x", ""}));
    struct {
        const char* v;
        int64_t n;
    } ints[] = {{"42", 42}, {"12abc", 12}, {"abc", 0}, {"-3", -3}, {"", 0}};
    for (auto& c : ints) EXPECT_EQ(FNPLGLEADINGINT(c.v), c.n) << c.v;
    struct {
        const char* v;
        // The two forms differ on unknown words. The off form is false just for 0 and false, so
        // "no" counts as true; the on form is true just for 1 and true, so "yes" counts as false.
        bool off_form, on_form;
    } bools[] = {{"0", false, false}, {"FALSE", false, false}, {"no", true, false},
                 {"1", true, true},   {"True", true, true},    {"yes", true, false}};
    for (auto& c : bools) {
        EXPECT_EQ(FNPLGBOOLOFFFORM(c.v), c.off_form) << c.v;
        EXPECT_EQ(FNPLGBOOLONFORM(c.v), c.on_form) << c.v;
    }
}

// Out-of-range numbers are ignored, not clamped: 4 leaves the interval at 30 and 61 leaves the
// idle delay at 3, while 3600 and 0 are accepted. Enabled follows the off form and LogOnSave the
// on form, so "no" and "yes" both leave the defaults.
TEST(AutoSaveSettings, ReadingKeepsRangesAndBooleanForms) {
    struct {
        const char* text;
        bool enabled;
        int interval, idle;
        bool only, log;
    } cases[] = {
        {"", true, 30, 3, false, false},
        {"IntervalSec=4\nIdleDelaySec=61\n", true, 30, 3, false, false},
        {"intervalsec = 3600\nidledelaysec=0\n", true, 3600, 0, false, false},
        {"Enabled=FALSE\nLogOnSave=TRUE\nOnlyProjectFiles=1\n", false, 30, 3, true, true},
        {"Enabled=no\nLogOnSave=yes\nIntervalSec=x\n", true, 30, 3, false, false},
    };
    for (auto& c : cases) {
        // The settings are globals, and a text need not name every key; without the reset, values
        // of the previous case would show through.
        SUBAUTOSAVERESETSETTINGS();
        SUBAUTOSAVEAPPLYSETTINGSTEXT(c.text);
        EXPECT_EQ(G_BENABLED, c.enabled) << c.text;
        EXPECT_EQ(G_IINTERVALSEC, c.interval) << c.text;
        EXPECT_EQ(G_IIDLEDELAYSEC, c.idle) << c.text;
        EXPECT_EQ(G_BONLYPROJECTFILES, c.only) << c.text;
        EXPECT_EQ(G_BLOGONSAVE, c.log) << c.text;
    }
    SUBAUTOSAVERESETSETTINGS();
    G_IINTERVALSEC = 5;
    G_BLOGONSAVE = true;
    EXPECT_EQ(FNAUTOSAVESETTINGSTEXT(),
              "[Settings]\nEnabled=1\nIntervalSec=5\nIdleDelaySec=3\nOnlyProjectFiles=0\nLogOnSave=1\n");
}

TEST(PluginRoutines, SettingsWriteReplacesWholeAndKeepsLinks) {
    std::string dir = MakeTempDir("zunvar-plgset");
    std::string real = dir + "/real.ini", link = dir + "/settings.ini";
    ASSERT_TRUE(WriteFile(real, "old\n"));
    // A mode narrower than the usual one for new files, so the check below shows that the
    // replacement took over the old file's mode.
    chmod(real.c_str(), 0600);
    // The target is relative, so it has to be resolved against the link's folder and not the
    // working directory.
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
    ASSERT_TRUE(FNPLGWRITEFILEATOMIC(link, "[Settings]\nA=1\n"));
    EXPECT_EQ(ReadFile(real), "[Settings]\nA=1\n");
    struct stat st;
    // lstat looks at the link itself; the stat further down follows it to the real file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A folder that cannot be written: the old file stays as it was, and no temporary is left.
    if (geteuid() != 0) {
        // The file stays writable and only its folder is closed, so the refusal comes from not
        // being able to create the new file beside it. Root is not held back by these modes, hence
        // the condition.
        chmod(dir.c_str(), 0500);
        EXPECT_FALSE(FNPLGWRITEFILEATOMIC(real, "new\n"));
        // Write permission has to return before RemoveTree can delete the entries.
        chmod(dir.c_str(), 0700);
        EXPECT_EQ(ReadFile(real), "[Settings]\nA=1\n");
    }
    RemoveTree(dir);
}

}  // namespace
