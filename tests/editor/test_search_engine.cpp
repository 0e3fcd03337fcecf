// The search engine on plain text: patterns, collection, line texts and one match's replacement.
#include <string>
#include <vector>

#include "editor/gui_search.h"
#include "support/test_support.h"

namespace {

// Holds one compiled pattern for the length of a scope and releases it at the end. When compiling
// yields nothing, re stays null and error tells whether that was a fault.
struct Pattern {
    GRegex* re = nullptr;
    std::string error;
    Pattern(const std::string& find, bool match_case, bool whole_word, bool regex) {
        re = FNSEARCHCOMPILEREGEX(find, match_case, whole_word, regex, error);
    }
    ~Pattern() {
        if (re) g_regex_unref(re);
    }
};

std::vector<std::pair<int64_t, int64_t>> spans(const std::string& find, const std::string& text, bool match_case,
                                               bool whole_word, bool regex) {
    Pattern p(find, match_case, whole_word, regex);
    // ASSERT cannot be used in a function that returns a value. Going on with a null pattern is
    // harmless, as the collector then finds nothing.
    EXPECT_NE(p.re, nullptr) << find << ": " << p.error;
    std::vector<TSEARCHMATCH> m;
    FNSEARCHCOLLECTMATCHESINRANGE(p.re, text, 0, (int64_t)text.size(), m);
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& x : m) out.push_back({x.STARTPOS, x.ENDPOS});
    return out;
}

using Spans = std::vector<std::pair<int64_t, int64_t>>;

}  // namespace

TEST(SearchEngine, PatternOptionsDecideWhatMatches) {
    // Spans are byte offsets with the end excluded. "foo|bar" as whole words needs the
    // alternatives grouped: with a boundary bound only to the outer ends, the "foo" in "food"
    // would match at 4 to 7. "^" matches at every line start, so "^x" finds 0 and 3 but not the x
    // after a blank. "x*" matches emptily at 0, 1 and also at the text's end, 2.
    struct Case {
        const char* find;
        const char* text;
        bool match_case, whole_word, regex;
        Spans expected;
    } cases[] = {
        {"a.b", "a.b axb", false, false, false, {{0, 3}}},
        {"a.b", "a.b axb", false, false, true, {{0, 3}, {4, 7}}},
        {"foo|bar", "foo food bar", false, true, true, {{0, 3}, {9, 12}}},
        {"foo", "food foo", false, true, false, {{5, 8}}},
        {"ABC", "abc ABC", false, false, false, {{0, 3}, {4, 7}}},
        {"ABC", "abc ABC", true, false, false, {{4, 7}}},
        {"^x", "x1\nx2\n x3", false, false, true, {{0, 1}, {3, 4}}},
        {"x*", "ab", false, false, true, {{0, 0}, {1, 1}, {2, 2}}},
        // Empty matches between multi-byte characters restart at the next character, not the next byte.
        {"^", "\xD0\xB0\xD0\xB1\n\xD0\xB2", false, false, true, {{0, 0}, {5, 5}}},
        {"\\s*", "\xD0\xB0 \xD0\xB1", false, false, true, {{0, 0}, {2, 3}, {3, 3}, {5, 5}}},
        {"\xD0\x91", "\xD0\xB1\xD0\x91", false, false, false, {{0, 2}, {2, 4}}},
        {"(?<=x)y", "xy y", false, false, true, {{1, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spans(c.find, c.text, c.match_case, c.whole_word, c.regex), c.expected)
            << c.find << " in " << c.text << " case=" << c.match_case << " word=" << c.whole_word
            << " regex=" << c.regex;
}

TEST(SearchEngine, BadPatternsReportAndEmptyFindIsNoError) {
    // An empty find text gives a null pattern with no error, so null alone does not mean that the
    // pattern was bad.
    Pattern empty("", false, false, true);
    EXPECT_EQ(empty.re, nullptr);
    EXPECT_EQ(empty.error, "");
    Pattern bad("(ab", false, false, true);
    EXPECT_EQ(bad.re, nullptr);
    EXPECT_FALSE(bad.error.empty());
    // The same text compiles when it is not an expression, because its parenthesis is then an
    // ordinary character.
    Pattern literal("(ab", false, false, false);
    EXPECT_NE(literal.re, nullptr);
}

TEST(SearchEngine, RangeEndActsAsTextEndAndLookBehindSeesBefore) {
    Pattern p("b$", true, false, true);
    std::vector<TSEARCHMATCH> m;
    std::string text = "abc";
    // The range 1 to 2 ends right after "b", so "$" matches there. With the end at 3, "c" follows
    // and nothing matches. The vector is reused without clearing, yet each result counts only its
    // own call.
    EXPECT_EQ(FNSEARCHCOLLECTMATCHESINRANGE(p.re, text, 1, 2, m), 1);
    EXPECT_EQ(FNSEARCHCOLLECTMATCHESINRANGE(p.re, text, 1, 3, m), 0);
    Pattern behind("(?<=a)b", true, false, true);
    // The search starts at 1, but the look-behind still sees the "a" at 0.
    EXPECT_EQ(FNSEARCHCOLLECTMATCHESINRANGE(behind.re, text, 1, 3, m), 1);
    EXPECT_EQ(FNSEARCHCOLLECTMATCHESINRANGE(behind.re, text, 2, 2, m), 0);
    // Bounds outside the text are clamped, here to 0 and 3.
    EXPECT_EQ(FNSEARCHCOLLECTMATCHESINRANGE(behind.re, text, -5, 99, m), 1);
    EXPECT_EQ(FNSEARCHCOLLECTMATCHESINRANGE(nullptr, text, 0, 3, m), 0);
}

TEST(SearchEngine, LinesAndLineTexts) {
    std::string cyr250, cyr200, cyr160;
    // Each of these letters takes two bytes, so the 400 and 320 byte cuts below hold 200 and 160
    // whole characters.
    for (int i = 0; i < 250; ++i) cyr250 += "\xD0\xB6";
    cyr200 = cyr250.substr(0, 400);
    cyr160 = cyr250.substr(0, 320);
    // Blanks are trimmed first, then a line of over 300 bytes is cut to 200 characters and gets
    // "...". So 296 + 4 bytes stay whole and 297 + 4 are cut. The line of 164 characters takes 324
    // bytes: it loses nothing but still gets the dots. A lone carriage return starts no new line
    // and shows as a blank. A match over two lines reports the first.
    struct Case {
        std::string text;
        const char* find;
        int64_t line;
        std::string line_text;
    } cases[] = {
        {"a\r\nb\r\n  find me \r\n", "find", 3, "find me"},
        {"a\rb\rfind\r", "find", 1, "a b find"},
        {"\tfind\t", "find", 1, "find"},
        {std::string(296, 'y') + "find", "find", 1, std::string(296, 'y') + "find"},
        {" " + std::string(296, 'y') + "find\t\n", "find", 1, std::string(296, 'y') + "find"},
        {std::string(297, 'y') + "find\n", "find", 1, std::string(200, 'y') + "..."},
        {"\n\n" + cyr250 + "find", "find", 3, cyr200 + "..."},
        {cyr160 + "find", "find", 1, cyr160 + "find..."},
        {"two\nfind\nlines", "find\\nlines", 2, "find"},
    };
    for (const Case& c : cases) {
        Pattern p(c.find, false, false, true);
        std::vector<TSEARCHMATCH> m;
        // Stops the test unless there is exactly one match, as m[0] is read next.
        ASSERT_EQ(FNSEARCHCOLLECTMATCHESINRANGE(p.re, c.text, 0, (int64_t)c.text.size(), m), 1) << c.find;
        EXPECT_EQ(m[0].LINE, c.line) << c.text.substr(0, 20);
        EXPECT_EQ(m[0].LINETEXT, c.line_text) << c.text.substr(0, 20);
    }
}

TEST(SearchEngine, ReplacementOfOneMatch) {
    // The look-behind case works only if the match is redone inside the whole text, since "y"
    // alone has no "x" before it. The last replacement is an unfinished group reference: the
    // matched text comes back unchanged and the error is set.
    struct Case {
        const char* find;
        const char* text;
        int64_t start, end;
        const char* replacement;
        // Decides only how the replacement is read. The find text is compiled as an expression in
        // every case, and with false a "\2" in the replacement stays as typed.
        bool regex;
        const char* expected;
        bool error;
    } cases[] = {
        {"(\\w+)=(\\w+)", "a=b", 0, 3, "\\2=\\1", true, "b=a", false},
        {".*", "abc", 0, 3, "X", true, "X", false},
        {"(?<=x)y", "xy", 1, 2, "[\\0]", true, "[y]", false},
        {"b", "abc", 1, 2, "\\2=\\1", false, "\\2=\\1", false},
        {"b", "abc", 1, 2, "\\g<", true, "b", true},
    };
    for (const Case& c : cases) {
        Pattern p(c.find, true, false, true);
        std::string error;
        EXPECT_EQ(FNSEARCHBUILDREPLACEMENTFORMATCH(p.re, c.text, c.start, c.end, c.replacement, c.regex, error),
                  c.expected)
            << c.find;
        EXPECT_EQ(!error.empty(), c.error) << c.find << ": " << error;
    }
}

TEST(SearchEngine, ReplaceInStringKeepsTheRestAndStopsOnError) {
    // The output is the whole text, not just the range: with 4 to 7 in "foo boo" the first word is
    // kept and only "boo" changes. In the first case ".*" matches "abc", the empty end at 3, "def"
    // and the empty end at 7, which gives four replacements. Putting "o" in place of "o" still
    // counts, and finding nothing is a success with count 0.
    struct Case {
        const char* find;
        std::string text;
        int64_t from, to;
        const char* replacement;
        bool regex;
        std::string expected;
        int64_t count;
    } cases[] = {
        {".*", "abc\ndef", 0, 7, "X", true, "XX\nXX", 4},  // an empty match ends each line
        {"(?<=x)y", "xy zy xy", 0, 8, "Y", true, "xY zy xY", 2},
        {"o", "foo boo", 4, 7, "0", false, "foo b00", 2},
        {"o", "foo", 0, 3, "o", false, "foo", 2},
        {"^", "\xD0\xB0\n\xD0\xB1", 0, 5, "> ", true, "> \xD0\xB0\n> \xD0\xB1", 2},
        {"zz", "foo", 0, 3, "y", false, "foo", 0},
    };
    for (const Case& c : cases) {
        Pattern p(c.find, true, false, true);
        std::string out, error;
        // Starting at -1 shows that the count is really written, even where 0 is expected.
        int64_t count = -1, first = -1;
        EXPECT_TRUE(
            FNSEARCHREPLACEINSTRING(p.re, c.text, c.from, c.to, c.replacement, c.regex, out, count, error, &first));
        EXPECT_EQ(out, c.expected) << c.find;
        EXPECT_EQ(count, c.count) << c.find;
    }
    Pattern p("b", true, false, true);
    std::string out, error;
    int64_t count = 0;
    // A bad replacement makes the call return false and hands back the original text, so no
    // half-replaced result gets out.
    EXPECT_FALSE(FNSEARCHREPLACEINSTRING(p.re, "abc", 0, 3, "\\g<", true, out, count, error));
    EXPECT_EQ(out, "abc");
    EXPECT_FALSE(error.empty());
}

TEST(SearchEngine, TextResourceTest) {
    std::string dir = MakeTempDir("zunvar-search");
    // A zero byte marks a file as binary unless a UTF-16 byte order mark comes first. A zero after
    // 2048 other bytes goes unnoticed, and a lone 0xFF is no complete mark but holds no zero
    // either. The explicit lengths keep the zeros in the strings, and the first UTF-16 literal is
    // split because "a" would otherwise be read as part of the hex escape.
    struct Case {
        const char* name;
        std::string bytes;
        bool text;
    } cases[] = {
        {"empty.rc", "", true},
        {"utf16le.rc",
         std::string("\xFF\xFE"
                     "a\0b\0",
                     6),
         true},
        {"utf16be.rc", std::string("\xFE\xFF\0a\0b", 6), true},
        {"binary.res", std::string("MZ\0\0", 4), false},
        {"one.rc", std::string("\xFF", 1), true},
        {"late_zero.rc", std::string(2048, 'a') + std::string("\0", 1), true},
        {"plain.rc", "IDI_ICON ICON \"a.ico\"\n", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(dir + "/" + c.name, c.bytes));
        EXPECT_EQ(FNSEARCHISTEXTRESOURCEFILE(dir + "/" + c.name), c.text) << c.name;
    }
    // A file that cannot be read is not text, whereas an empty one is.
    EXPECT_FALSE(FNSEARCHISTEXTRESOURCEFILE(dir + "/missing.rc"));
    RemoveTree(dir);
}

// A plain find text is scanned for directly in ASCII text; the same text as an expression that is not a
// plain one goes through the expression engine. Both must give the same matches, lines and line texts,
// the rows of a file included (matches on one line share its text).
TEST(SearchEngine, PlainTextsMatchAsTheSameTextAsAnExpression) {
    // The length covers both zero bytes (1 + 1 + 7 + 1 + 7), and the search must run past them to
    // find both words.
    const std::string nul("a\0counter\0Counter", 17);
    // Matches do not overlap: "aaaaa" gives 0-2 and 2-4, and the next line one more. Underscore
    // and digits belong to words, so "ab_" and "ab1" do not count. For "(x" as a whole word, a
    // word character must stand before the parenthesis, which only "a(x" offers.
    struct Case {
        const char* find;
        std::string text;
        bool match_case, whole_word;
        // Range 1 to 3 of "xab aby ab" gives nothing, as the "x" before the range is still seen.
        // Range 4 to 6 gives one, as the range end hides the "y". Range 2 to 9 keeps only the
        // match at 4, since the others cross its borders.
        int64_t from, to;  // -1: the text's end
        size_t expected;
    } cases[] = {
        {"aa", "aaaaa\naa", true, false, 0, -1, 3},
        {"Counter", "counter COUNTER cOunTer\nCounter = Counter \\ 2\n", false, false, 0, -1, 5},
        {"Counter", "counter COUNTER cOunTer\nCounter = Counter \\ 2\n", true, false, 0, -1, 2},
        {"ab", "ab abc cab ab_ ab1 (ab) ab\nab", false, true, 0, -1, 4},
        {"(x", "a(x b (x (xy\n(x", true, true, 0, -1, 1},
        {"a.b", "a.b axb a.b", true, false, 0, -1, 2},
        {"a\\b", "a\\b ab a\\b", true, false, 0, -1, 2},
        {"x+y", "x+y xxy", false, false, 0, -1, 1},
        {"ab", "xab aby ab", true, true, 1, 3, 0},
        {"ab", "xab aby ab", true, true, 4, 6, 1},
        {"ab", "xab aby ab", true, false, 2, 9, 1},
        {"counter", nul, false, false, 0, -1, 2},
        {"counter", "counter\rcounter\ncounter counter\r\n", true, false, 0, -1, 4},
        {"counter", "  " + std::string(400, 'c') + " counter counter", true, false, 0, -1, 2},
        // Caseless matching outside ASCII follows Unicode: the Kelvin sign is a K.
        {"k", "K k \xE2\x84\xAA", false, false, 0, -1, 3},
        {"\xE2\x84\xAA", "K k \xE2\x84\xAA", false, false, 0, -1, 3},
        {"\xD0\xB1", "\xD0\x91\xD0\xB1 counter", false, false, 0, -1, 2},
    };
    for (const Case& c : cases) {
        int64_t to = c.to < 0 ? (int64_t)c.text.size() : c.to;
        gchar* escaped = g_regex_escape_string(c.find, -1);
        Pattern plain(c.find, c.match_case, c.whole_word, false);
        // The group leaves the meaning unchanged but makes the pattern more than plain text, which
        // sends it to the expression engine.
        Pattern expr(std::string("(?:") + escaped + ")", c.match_case, c.whole_word, true);
        g_free(escaped);
        // Two null patterns would both find nothing and so seem to agree.
        ASSERT_NE(plain.re, nullptr);
        ASSERT_NE(expr.re, nullptr);
        std::vector<TSEARCHMATCH> got, want;
        FNSEARCHCOLLECTMATCHESINRANGE(plain.re, c.text, c.from, to, got);
        FNSEARCHCOLLECTMATCHESINRANGE(expr.re, c.text, c.from, to, want);
        // Checked against a number given by hand, so that both ways failing alike is noticed too.
        EXPECT_EQ(want.size(), c.expected) << c.find << " in " << c.text;
        ASSERT_EQ(got.size(), want.size()) << c.find << " in " << c.text;
        TSEARCHFILEROWS rows;
        // The rows must agree in number before the loop indexes them.
        ASSERT_EQ(FNSEARCHCOLLECTROWSINRANGE(plain.re, c.text, c.from, to, rows), (int64_t)want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].STARTPOS, want[i].STARTPOS) << c.find << " #" << i;
            EXPECT_EQ(got[i].ENDPOS, want[i].ENDPOS) << c.find << " #" << i;
            EXPECT_EQ(got[i].LINE, want[i].LINE) << c.find << " #" << i;
            EXPECT_EQ(got[i].LINETEXT, want[i].LINETEXT) << c.find << " #" << i;
            const TSEARCHRESULTROW& r = rows.ROWS[i];
            EXPECT_EQ(r.START, want[i].STARTPOS);
            EXPECT_EQ(r.END, want[i].ENDPOS);
            EXPECT_EQ(r.LINE, want[i].LINE);
            // Rows hold no text of their own, only an offset and a length into the shared TEXTS,
            // so several rows can point to one stored line.
            EXPECT_EQ(rows.TEXTS.substr(r.TEXTOFS, r.TEXTLEN), want[i].LINETEXT) << c.find << " #" << i;
        }
    }
}
