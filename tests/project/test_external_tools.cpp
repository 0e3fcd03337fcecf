// External tools as pure logic: tools.ini, macros and argument vectors, output lines.
#include <string>
#include <vector>

#include "project/external_tools.h"
#include "support/test_support.h"

namespace {
// The parser fills storage owned by the caller and returns how many entries it used, so the vector
// starts at full capacity and the unused tail is cut off afterwards.
std::vector<TEXTERNALTOOL> Parse(const std::string& text) {
    std::vector<TEXTERNALTOOL> tools(EXTTOOL_CAPACITY);
    tools.resize((size_t)FNEXTTOOLSPARSEINI(text, tools.data()));
    return tools;
}

// The file name carries blanks, both kinds of quote, a command substitution and a semicolon, so a
// value that is parsed again after substitution shows up as extra words. The selected text is
// empty on purpose, to tell an empty word from no word.
TEXTMACROVALUES Values() {
    TEXTMACROVALUES v;
    v.VALUE[EXTMACRO_FILEPATH] = "/w/it's a \"test\" $(touch INJ); ls.bas";
    v.VALUE[EXTMACRO_FILEDIR] = "/w";
    v.VALUE[EXTMACRO_FILENAME] = "it's a \"test\" $(touch INJ); ls.bas";
    v.VALUE[EXTMACRO_LINE] = "3";
    v.VALUE[EXTMACRO_COL] = "5";
    v.VALUE[EXTMACRO_SELECTEDTEXT] = "";
    v.VALUE[EXTMACRO_COMPILERPATH] = "fbc";
    return v;
}
}  // namespace

// Keys before the first section belong to no tool, and [Tools] closes Tool_5, so its Name line
// must not overwrite "Again". The heading [TOOL_x] counts in spite of its case, its outer blanks,
// its CR and a suffix that is no number.
TEST(ToolsIni, ReadsSectionsKeysModesAndFlags) {
    auto t = Parse("; comment\nName=ignored before any section\n"
                   "[Tool_5]\nName=  Five  \nCommand=/bin/echo\nArgs= -n $(FilePath) \nOutputMode=7\nSaveMode=2abc\n"
                   "RunInTerminal=True\nReloadAfter=yes\n=novalue\nnoequals\nShortcut=Ctrl+Shift+T\nname=Again\n"
                   "[Tools]\nName=not a tool\n"
                   "  [TOOL_x]  \r\nOutputMode=-1\nRunInTerminal=5\nWorkDir=\n\tArgs\t=\ttabbed\t\n");
    ASSERT_EQ(t.size(), 2u);
    // Key names match in either case and a repeated key replaces the earlier one: "Five" is read
    // first, then "Again".
    EXPECT_EQ(t[0].NAME, "Again");
    EXPECT_EQ(t[0].COMMAND, "/bin/echo");
    EXPECT_EQ(t[0].ARGS, "-n $(FilePath)");  // outer blanks are lost
    EXPECT_EQ(t[0].WORKDIR, "$(FileDir)");   // the default stays without a WorkDir line
    // A mode outside the range falls back to 0, here 7 and for the second tool -1, while the
    // leading digits of "2abc" still give 2.
    EXPECT_EQ(t[0].OUTPUTMODE, 0);
    EXPECT_EQ(t[0].SAVEMODE, 2);
    // "True" and, in the second tool, 5 switch a flag on; "yes" leaves it off.
    EXPECT_TRUE(t[0].RUNINTERMINAL);
    EXPECT_FALSE(t[0].RELOADAFTER);
    EXPECT_EQ(t[0].SHORTCUT, "Ctrl+Shift+T");
    EXPECT_EQ(t[1].NAME, "New Tool");
    EXPECT_EQ(t[1].OUTPUTMODE, 0);
    EXPECT_TRUE(t[1].RUNINTERMINAL);
    // An empty WorkDir line replaces the default with nothing, unlike a missing line, which keeps
    // $(FileDir) as in the first tool.
    EXPECT_EQ(t[1].WORKDIR, "");
    // Only space characters are trimmed, so tabs next to "=" stay (the key then does not match).
    EXPECT_EQ(t[1].ARGS, "");
}

// Numbers in the headings are written from the position in the table: Tool_5 and Tool_2 keep their
// file order and come out as Tool_0 and Tool_1. Fields that were never given are written too, with
// their defaults.
TEST(ToolsIni, WritesExactBytesAndRoundTrips) {
    auto t = Parse("[Tool_5]\nName=A\nCommand=/bin/a\nArgs=x \"y z\"\n[Tool_2]\nName=B\nOutputMode=2\nSaveMode=1\n"
                   "ReloadAfter=1\nShortcut=F9\n");
    ASSERT_EQ(t.size(), 2u);
    std::string text = FNEXTTOOLSSERIALIZEINI(t.data(), (intptr_t)t.size());
    EXPECT_EQ(text, "; Zunvar External Tools Configuration\n"
                    "\n[Tool_0]\nName=A\nCommand=/bin/a\nArgs=x \"y z\"\nWorkDir=$(FileDir)\nOutputMode=0\nSaveMode=0\n"
                    "RunInTerminal=0\nReloadAfter=0\nShortcut=\n"
                    "\n[Tool_1]\nName=B\nCommand=\nArgs=\nWorkDir=$(FileDir)\nOutputMode=2\nSaveMode=1\n"
                    "RunInTerminal=0\nReloadAfter=1\nShortcut=F9\n");
    auto again = Parse(text);
    EXPECT_EQ(FNEXTTOOLSSERIALIZEINI(again.data(), (intptr_t)again.size()), text);
}

TEST(ToolsIni, ThirtyThirdSectionAndItsKeysAreIgnored) {
    std::string text;
    for (int i = 0; i < 33; ++i) text += "[Tool_" + std::to_string(i) + "]\nName=T" + std::to_string(i) + "\n";
    // This line follows the heading of the 33rd section. A parser that merely skipped the heading
    // would still be filling T31 and would hand it this command.
    text += "Command=late\n";
    auto t = Parse(text);
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(t[31].NAME, "T31");
    EXPECT_EQ(t[31].COMMAND, "");
}

TEST(ToolsIni, LookupsByIndexAndShortcut) {
    // B and C hold the same shortcut once case and outer blanks are set aside, and the lookup must
    // return the lower index, 1. Tool A has none, so a blank query must give -1 instead of
    // matching A.
    auto t = Parse("[Tool_0]\nName=A\n[Tool_1]\nName=B\nShortcut= Ctrl+Alt+K \n[Tool_2]\nName=C\nShortcut=ctrl+alt+k\n");
    SUBEXTTOOLSSETTABLE(t.data(), (intptr_t)t.size());
    EXPECT_EQ(FNEXTTOOLSFINDBYSHORTCUT("  CTRL+ALT+K "), 1);
    EXPECT_EQ(FNEXTTOOLSFINDBYSHORTCUT("   "), -1);
    EXPECT_EQ(FNEXTTOOLSFINDBYSHORTCUT(""), -1);
    TEXTERNALTOOL out;
    // The marker shows that a failed lookup leaves the caller's record as it was.
    out.NAME = "untouched";
    EXPECT_FALSE(FNEXTTOOLSGETBYINDEX(3, out));
    EXPECT_FALSE(FNEXTTOOLSGETBYINDEX(-1, out));
    EXPECT_EQ(out.NAME, "untouched");
    EXPECT_TRUE(FNEXTTOOLSGETBYINDEX(2, out));
    EXPECT_EQ(out.NAME, "C");
    // Lookups take no table argument and so share one table; emptying it keeps these tools from
    // reaching later tests.
    SUBEXTTOOLSSETTABLE(nullptr, 0);
}

// Macro names match without regard to case or inner blanks, so "$( LINE ):$(col)" gives "3:5". An
// unknown or unclosed macro stays as typed, and in "$$(FileDir)/x" the first dollar is plain text,
// which leaves "$/w/x".
TEST(ToolMacros, ExpandsKnownNamesOnly) {
    TEXTMACROVALUES v = Values();
    struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"plain text", "plain text"},
        {"$( LINE ):$(col)", "3:5"},
        {"$(Unknown) $(FileDir", "$(Unknown) $(FileDir"},
        {"end$", "end$"},
        {"$$(FileDir)/x", "$/w/x"},
        {"[$(SelectedText)]", "[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(FNEXTTOOLSEXPANDWITHVALUES(c.in, v), c.out) << c.in;
}

// Words are found in the template and the values go in afterwards, so a quote or blank inside a
// value has no effect. Macros expand within single quotes too, unlike in a shell, and a backslash
// before the dollar stops expansion. An empty value vanishes when unquoted but makes an empty word
// when quoted.
TEST(ToolMacros, ValuesNeverSplitJoinOrQuoteWords) {
    TEXTMACROVALUES v = Values();
    const std::string path = v.VALUE[EXTMACRO_FILEPATH];
    using W = std::vector<std::string>;
    struct {
        const char* in;
        W out;
    } cases[] = {
        {"$(FilePath)", W{path}},
        {"\"$(FilePath)\"", W{path}},
        {"'$(FilePath)'", W{path}},
        {"--in=$(FilePath) -o out", W{"--in=" + path, "-o", "out"}},
        {"a;b $(Unknown) \"x y\" 'q\"r' \\$(FileDir) c\\ d", W{"a;b", "$(Unknown)", "x y", "q\"r", "$(FileDir)", "c d"}},
        {"$(SelectedText) \"$(SelectedText)\" x", W{"", "x"}},
        {"\"a\\\"b\\$c\\n\" # a comment", W{"a\"b$c\\n"}},
        {"$( FileName )", W{v.VALUE[EXTMACRO_FILENAME]}},
        {"", W{}},
    };
    for (const auto& c : cases) {
        W words;
        EXPECT_TRUE(FNEXTTOOLSSPLITEXPAND(c.in, v, words)) << c.in;
        EXPECT_EQ(words, c.out) << c.in;
    }
    // The old content must go even when splitting fails, so that a caller cannot run leftover
    // words.
    W words{"stale"};
    std::string err;
    EXPECT_FALSE(FNEXTTOOLSSPLITEXPAND("a 'open", v, words, &err));
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(err.empty());
}

// An unquoted command is a single word, blanks included, so "/opt/my tools/run" needs no quotes.
// Once it starts with a quote it is split like arguments, and -v becomes a word of its own. A
// command that expands to nothing is refused.
TEST(ToolMacros, CommandIsOneWordUnlessQuoted) {
    TEXTMACROVALUES v = Values();
    using W = std::vector<std::string>;
    struct {
        const char* cmd;
        const char* args;
        bool ok;
        W out;
    } cases[] = {
        {"  /opt/my tools/run  ", " -x ", true, W{"/opt/my tools/run", "-x"}},
        {"\"/opt/my tools/run\" -v", "$(FileName)", true, W{"/opt/my tools/run", "-v", v.VALUE[EXTMACRO_FILENAME]}},
        {"$(FileDir)/tool", "", true, W{"/w/tool"}},
        {"", "x", true, W{"x"}},
        {"$(SelectedText)", "", false, W{}},
        {"'unclosed", "", false, W{}},
        {"ok", "\"unclosed", false, W{}},
    };
    for (const auto& c : cases) {
        W argv;
        EXPECT_EQ(FNEXTTOOLSBUILDARGV(c.cmd, c.args, v, argv), c.ok) << c.cmd;
        // Compared for refused cases as well: "ok" with an unclosed argument must leave no
        // half-built vector.
        EXPECT_EQ(argv, c.out) << c.cmd;
    }
}

TEST(ToolMacros, CommandLineTextAndNameWithoutExtension) {
    // An unquoted command is trimmed and put in double quotes; one that already starts with a
    // quote stays as it is, and blank arguments add no trailing space.
    EXPECT_EQ(FNEXTTOOLSBUILDFULLCOMMANDLINE(" /a b/c ", "  -x  "), "\"/a b/c\" -x");
    EXPECT_EQ(FNEXTTOOLSBUILDFULLCOMMANDLINE("'/a b/c'", ""), "'/a b/c'");
    EXPECT_EQ(FNEXTTOOLSBUILDFULLCOMMANDLINE("\"/a b/c\"", " "), "\"/a b/c\"");
    EXPECT_EQ(FNEXTTOOLSGETFILENAMENOEXT("/p/a.tar.gz"), "a.tar");
    EXPECT_EQ(FNEXTTOOLSGETFILENAMENOEXT("/p/.hidden"), ".hidden");
    EXPECT_EQ(FNEXTTOOLSGETFILENAMENOEXT("noext"), "noext");
    // The terminal's script: every word single-quoted, so nothing in a value is shell code.
    EXPECT_EQ(FNEXTTOOLSTERMINALSCRIPT({"/bin/x", "it's $(id); ls"}),
              "'/bin/x' 'it'\\''s $(id); ls'; echo ''; read -p 'Press Enter to close...' _");
}

TEST(ToolOutput, SplitsChunksIntoLines) {
    using W = std::vector<std::string>;
    const std::string euro = "\xE2\x82\xAC";
    const std::string long_line(1500, 'x');
    struct {
        W chunks;
        W lines;
    } cases[] = {
        {W{"a\nb"}, W{"a", "b"}},                          // no final LF
        {W{"a\r\n\r\nb\r\n"}, W{"a", "", "b"}},            // CR LF, an empty line
        {W{long_line.substr(0, 1024), long_line.substr(1024) + "\n"}, W{long_line}},
        {W{"p" + euro.substr(0, 1), euro.substr(1) + "q\n"}, W{"p" + euro + "q"}},  // a split character
        {W{""}, W{}},
    };
    for (const auto& c : cases) {
        // The buffer carries the unfinished line from one chunk to the next, so each case needs a
        // fresh one.
        std::string buffer;
        W got;
        // Decoding happens on whole lines. Done per chunk, the euro sign cut after its first byte
        // would turn into question marks.
        auto sink = [&](const std::string& l) { got.push_back(FNEXTTOOLSDECODEOUTPUTTOUTF8(l)); };
        for (const std::string& ch : c.chunks) SUBEXTTOOLSSPLITCHUNK(buffer, ch, false, sink);
        // The closing call hands over a last line without LF; with nothing buffered it must not
        // add an empty line.
        SUBEXTTOOLSSPLITCHUNK(buffer, "", true, sink);
        EXPECT_EQ(got, c.lines);
    }
    // Each invalid byte gives one question mark. The literal is broken before "b" because a hex
    // escape would otherwise take that letter as a further digit.
    EXPECT_EQ(FNEXTTOOLSDECODEOUTPUTTOUTF8("a\xFF\xFE" "b"), "a??b");
}
