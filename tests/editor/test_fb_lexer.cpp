// FreeBASIC lexer: token kinds, ranges, lines, continuations and keyword re-casing.
#include <string>
#include <vector>

#include "test_keywords_fixture.h"

namespace {

// Runs short FreeBASIC sources through the lexer and compares the tokens it produces. Most cases
// go through Lex, which copies a stream into comparable Tok values; tests that need offsets, word
// ids, keyword groups or capacity drive a TFBTOKENSTREAM themselves, in the order init, lex, read,
// free. What counts as a keyword depends on the dictionary files and the group switches in G_TIDE,
// both shared state that the fixture sets before each test.
struct Tok {
    intptr_t kind;
    std::string text;
    intptr_t line;
    bool operator==(const Tok& o) const { return kind == o.kind && text == o.text && line == o.line; }
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.kind << ",\"" << t.text << "\"," << t.line << "}";
}

// The text of each token is copied out before the stream is freed, so the result outlives both the
// stream and the source.
std::vector<Tok> Lex(const std::string& src, bool join) {
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    SUBFBLEXBUFFER(src.data(), (intptr_t)src.size(), &s, join ? 1 : 0);
    std::vector<Tok> out;
    for (intptr_t i = 0; i < s.COUNT; ++i) out.push_back({s.TOKENS[i].KIND, FNFBGETTOKENTEXT(&s, i), s.TOKENS[i].LINE});
    SUBFBTOKENSTREAMFREE(&s);
    return out;
}

class FbLexer : public KeywordHome {
protected:
    // Reloading here also turns every group switch back on, so a test may switch a group off
    // without restoring it.
    void SetUp() override { UseKeywords(SmallFbKeywords()); }
};

constexpr intptr_t K = FBTOK_KEYWORD, I = FBTOK_IDENT, N = FBTOK_NUMBER, S = FBTOK_STRING, O = FBTOK_OPERATOR,
                   D = FBTOK_DIRECTIVE, L = FBTOK_EOL, C = FBTOK_CONTINUATION, E = FBTOK_EOF;

}  // namespace

TEST_F(FbLexer, EmptyNullAndBomOnlyBuffersGiveOneEof) {
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    // A null buffer counts as empty whatever length comes with it, here 10.
    SUBFBLEXBUFFER(nullptr, 10, &s, 1);
    ASSERT_EQ(1, s.COUNT);
    EXPECT_EQ(FBTOK_EOF, s.TOKENS[0].KIND);
    EXPECT_EQ(0, s.TOKENS[0].START);
    EXPECT_EQ(1, s.TOKENS[0].LINE);
    // The stream is reused without a free: each lex starts the token list afresh, so the count is
    // 1 again and not 2.
    SUBFBLEXBUFFER("x", 0, &s, 1);
    ASSERT_EQ(1, s.COUNT);
    const std::string bom = "\xEF\xBB\xBF";
    SUBFBLEXBUFFER(bom.data(), 3, &s, 1);
    ASSERT_EQ(1, s.COUNT);
    // The byte order mark yields no token, but offsets still count from the start of the buffer,
    // so the end token sits at 3.
    EXPECT_EQ(3, s.TOKENS[0].START);
    EXPECT_EQ(0, s.TOKENS[0].LENGTH);
    EXPECT_EQ("", FNFBGETTOKENTEXT(&s, 0));
    // An index outside the token list gives empty text on either side of the range.
    EXPECT_EQ("", FNFBGETTOKENTEXT(&s, 5));
    EXPECT_EQ("", FNFBGETTOKENTEXT(&s, -1));
    SUBFBTOKENSTREAMFREE(&s);
    EXPECT_EQ(nullptr, s.TOKENS);
    EXPECT_EQ(0, s.COUNT);
}

TEST_F(FbLexer, TokenTable) {
    struct Case {
        std::string src;
        bool join;
        std::vector<Tok> want;
    };
    const std::vector<Case> cases = {
        {"a _\nb", false, {{I, "a", 1}, {C, "_", 1}, {L, "\n", 1}, {I, "b", 2}, {E, "", 2}}},
        {"a _\nb", true, {{I, "a", 1}, {I, "b", 2}, {E, "", 2}}},
        {"a _ ' note\r\nb", true, {{I, "a", 1}, {I, "b", 2}, {E, "", 2}}},
        {"x = 1 : rem note\ny", true,
         {{I, "x", 1}, {O, "=", 1}, {N, "1", 1}, {O, ":", 1}, {L, "\n", 1}, {I, "y", 2}, {E, "", 2}}},
        {"x = rem", true, {{I, "x", 1}, {O, "=", 1}, {K, "rem", 1}, {E, "", 1}}},
        {"REM all of it\nz", true, {{L, "\n", 1}, {I, "z", 2}, {E, "", 2}}},
        {"#include \"a.bi\"", true, {{D, "#include", 1}, {S, "\"a.bi\"", 1}, {E, "", 1}}},
        {"x: #  include", true, {{I, "x", 1}, {O, ":", 1}, {D, "#  include", 1}, {E, "", 1}}},
        {"a # b", true, {{I, "a", 1}, {O, "#", 1}, {I, "b", 1}, {E, "", 1}}},
        {"/' a /' b '/ c '/ d", true, {{I, "d", 1}, {E, "", 1}}},
        {"/' 1\n2\r\n3\r'/ q", true, {{I, "q", 4}, {E, "", 4}}},
        {"\"a\"\"b\"", true, {{S, "\"a\"\"b\"", 1}, {E, "", 1}}},
        {"!\"a\\\"b\"", true, {{S, "!\"a\\\"b\"", 1}, {E, "", 1}}},
        {"!\"a\\\nb\" c", true, {{S, "!\"a\\\nb\"", 1}, {I, "c", 2}, {E, "", 2}}},
        {"s=\"abc\r\nt", true, {{I, "s", 1}, {O, "=", 1}, {S, "\"abc\r\n", 1}, {I, "t", 2}, {E, "", 2}}},
        {"s=\"abc\n#x", true, {{I, "s", 1}, {O, "=", 1}, {S, "\"abc\n", 1}, {O, "#", 2}, {I, "x", 2}, {E, "", 2}}},
        {"\"open", true, {{S, "\"open", 1}, {E, "", 1}}},
        {"&HFFu &B 1.5e+3 1e 7ULL", true,
         {{N, "&HFFu", 1}, {N, "&B", 1}, {N, "1.5e+3", 1}, {N, "1", 1}, {I, "e", 1}, {N, "7ULL", 1}, {E, "", 1}}},
        {".5 1d &o17 &b102", true,
         {{O, ".", 1}, {N, "5", 1}, {N, "1d", 1}, {N, "&o17", 1}, {N, "&b10", 1}, {N, "2", 1}, {E, "", 1}}},
        {"a<>b p->x x+=1 a=<b", true,
         {{I, "a", 1}, {O, "<>", 1}, {I, "b", 1}, {I, "p", 1}, {O, "->", 1}, {I, "x", 1}, {I, "x", 1}, {O, "+=", 1},
          {N, "1", 1}, {I, "a", 1}, {O, "=", 1}, {O, "<", 1}, {I, "b", 1}, {E, "", 1}}},
        {"DIM dim$ _x Integer", true, {{K, "DIM", 1}, {I, "dim$", 1}, {I, "_x", 1}, {K, "Integer", 1}, {E, "", 1}}},
        {"a\rb\r\nc", true, {{I, "a", 1}, {L, "\r", 1}, {I, "b", 2}, {L, "\r\n", 2}, {I, "c", 3}, {E, "", 3}}},
        {"\xC3\xA9", true, {{O, "\xC3", 1}, {O, "\xA9", 1}, {E, "", 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, Lex(c.src, c.join)) << "source: " << c.src;
}

TEST_F(FbLexer, KeywordGroupAndLongWords) {
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    std::string src = "Print Integer #define x";
    SUBFBLEXBUFFER(src.data(), (intptr_t)src.size(), &s, 1);
    ASSERT_GE(s.COUNT, 4);
    // The group is the number of the keyword file that lists the word: Print is in file 2, Integer
    // in file 1.
    EXPECT_EQ(2, s.TOKENS[0].KWGROUP);
    EXPECT_EQ(1, s.TOKENS[1].KWGROUP);
    EXPECT_EQ(-1, s.TOKENS[2].KWGROUP);  // operator "#" (not at a statement start)
    // A word of 300 letters is an identifier even when it starts with a keyword.
    std::string longWord = "print" + std::string(295, 'a');
    SUBFBLEXBUFFER(longWord.data(), (intptr_t)longWord.size(), &s, 1);
    ASSERT_EQ(2, s.COUNT);
    EXPECT_EQ(FBTOK_IDENT, s.TOKENS[0].KIND);
    EXPECT_EQ(300, s.TOKENS[0].LENGTH);
    // Group switched off: its words are plain identifiers after the switches are published.
    G_TIDE.KWHIGHLIGHT[2] = false;
    SUBFBLEXERPUBLISHSWITCHES();
    SUBFBLEXBUFFER(src.data(), (intptr_t)src.size(), &s, 1);
    // Only Print changes kind; Integer belongs to group 1, which is still on.
    EXPECT_EQ(FBTOK_IDENT, s.TOKENS[0].KIND);
    EXPECT_EQ(FBTOK_KEYWORD, s.TOKENS[1].KIND);
    SUBFBTOKENSTREAMFREE(&s);
}

// Words that share a keyword's length and first letters, or differ from a long one only near its
// end, are told apart from it, in any case; so are the parser's own words without a dictionary.
TEST_F(FbLexer, KeywordsAndNearMissesOfTheirShape) {
    const std::string long40 = "a_keyword_of_forty_letters_and_then_some";
    const std::string long33 = "keyword_of_thirty_three_letters_x";
    // The near misses below keep the length and change the last letters, or add one letter, so a
    // comparison that stops early would take them for keywords.
    UseKeywords({{3, "ab abc x1 q __fb_version__ " + long40 + " " + long33}});
    struct TCASE {
        std::string TEXT;
        intptr_t KIND;
    } cases[] = {
        {"AB", K}, {"aBc", K}, {"X1", K}, {"Q", K}, {"__FB_VERSION__", K}, {long40, K}, {long33, K},
        {"abx", I}, {"ab1", I}, {"x2", I}, {"qq", I}, {"__fb_versio___", I}, {"_", C},
        {long40.substr(0, 39) + "x", I}, {long33.substr(0, 32) + "y", I}, {long33 + "x", I}, {"abd", I},
    };
    for (const TCASE& c : cases) {
        // Joining is off so that continuation tokens stay in the stream, which the "_" row relies
        // on.
        std::vector<Tok> got = Lex(c.TEXT, false);
        // One word and the end token: a word cut in two fails here, before its kind is looked at.
        ASSERT_EQ(2u, got.size()) << c.TEXT;
        EXPECT_EQ(c.KIND, got[0].kind) << c.TEXT;
    }
    // With every keyword file empty the parser's words must still get their ids, because these do
    // not come from the dictionary. "byvat" differs from "byval" in its last letter only and gets
    // none.
    UseKeywords({});
    std::string src = "BYVAL byvat AS az";
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    SUBFBLEXBUFFER(src.data(), (intptr_t)src.size(), &s, 0);
    ASSERT_EQ(5, s.COUNT);
    const intptr_t want[] = {FBW_BYVAL, FBW_NONE, FBW_AS, FBW_NONE};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(want[i], s.TOKENS[i].WORD) << FNFBGETTOKENTEXT(&s, i);
    SUBFBTOKENSTREAMFREE(&s);
}

// Word and operator tokens carry the id of their lower-cased text, whatever their kind; all other
// tokens, and texts that only start like a word, carry none.
TEST_F(FbLexer, TokensCarryTheParserWordIds) {
    for (intptr_t id = FBW_NONE + 1; id < FBW_COUNT; ++id) {
        // Id to text and back must give the same id. The check with "x" appended also means that
        // no parser word may be another one plus "x".
        EXPECT_EQ(id, FNFBWORDID(FNFBWORDTEXT(id))) << id;
        EXPECT_EQ(FBW_NONE, FNFBWORDID(std::string(FNFBWORDTEXT(id)) + "x")) << id;
    }
    // The lookup expects lower case and does not fold it; the lexer does that itself, as SUB in
    // the source below shows.
    EXPECT_EQ(FBW_NONE, FNFBWORDID("Sub"));
    EXPECT_EQ(FBW_NONE, FNFBWORDID(""));
    EXPECT_EQ("", FNFBWORDTEXT(FBW_COUNT));
    std::string src = "SUB Field ptr(a), b = *c: d.e [] sub$ subs \"sub\" => -> 1 :: #define _\n";
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    SUBFBLEXBUFFER(src.data(), (intptr_t)src.size(), &s, 0);
    // One entry per token, line end and end token included. "=>" and "->" are single operators
    // without an id, while "::" is two colons with one each; sub$, subs and the quoted "sub" carry
    // none.
    const intptr_t want[] = {FBW_SUB, FBW_FIELD, FBW_PTR, FBW_LPAREN, FBW_NONE, FBW_RPAREN, FBW_COMMA, FBW_NONE,
                             FBW_EQUALS, FBW_STAR, FBW_NONE, FBW_COLON, FBW_NONE, FBW_DOT, FBW_NONE, FBW_LBRACKET,
                             FBW_RBRACKET, FBW_NONE, FBW_NONE, FBW_NONE, FBW_NONE, FBW_NONE, FBW_NONE, FBW_COLON,
                             FBW_COLON, FBW_NONE, FBW_NONE, FBW_NONE, FBW_NONE};
    // This stops the test on a length mismatch, since the loop below indexes want by the stream's
    // count.
    ASSERT_EQ((intptr_t)std::size(want), s.COUNT);
    for (intptr_t i = 0; i < s.COUNT; ++i) EXPECT_EQ(want[i], s.TOKENS[i].WORD) << FNFBGETTOKENTEXT(&s, i);
    SUBFBTOKENSTREAMFREE(&s);
}

TEST_F(FbLexer, TokenArrayGrowsFrom512ByDoubling) {
    std::string src;
    for (int i = 0; i < 600; ++i) src += "a ";
    TFBTOKENSTREAM s;
    SUBFBTOKENSTREAMINIT(&s);
    SUBFBLEXBUFFER(src.data(), (intptr_t)src.size(), &s, 1);
    // 600 words and the end token make 601, which exceeds 512 and needs one doubling to 1024. The
    // spaces make no tokens.
    EXPECT_EQ(601, s.COUNT);
    EXPECT_EQ(1024, s.CAPACITY);
    EXPECT_EQ(FBTOK_EOF, s.TOKENS[600].KIND);
    EXPECT_EQ((intptr_t)src.size(), s.TOKENS[600].START);
    SUBFBTOKENSTREAMFREE(&s);
}

// Mode 1 writes keywords in upper case, 2 in lower case and 3 in their canonical spelling; other
// modes leave the text alone. Strings, comments, suffixed names such as dim$ and a whole REM line
// stay as typed.
TEST_F(FbLexer, FormatKeywordsCase) {
    struct Case {
        intptr_t mode;
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {1, "dim x as integer ' dim\nprint \"dim\"", "DIM x AS INTEGER ' dim\nPRINT \"dim\""},
        {2, "DIM X AS ZSTRING PTR", "dim X as zstring ptr"},
        {3, "dim s as zstring ptr: print dim$", "Dim s As ZString Ptr: Print dim$"},
        {3, "REM dim\nFOR i", "REM dim\nFor i"},
        {0, "dim x", "dim x"},
        {4, "dim x", "dim x"},
    };
    for (const Case& c : cases) {
        // The formatter rewrites the bytes in place, so it works on a copy of the input.
        std::string buf = c.in;
        SUBFBLEXERFORMATKEYWORDSCASE(buf.data(), (intptr_t)buf.size(), c.mode);
        EXPECT_EQ(c.out, buf) << "mode " << c.mode << ": " << c.in;
    }
    // A group whose highlighting is off is left as typed.
    G_TIDE.KWHIGHLIGHT[1] = false;
    std::string buf = "dim x as integer";
    // No publish call comes after the switch, so the formatter has to pick up the change itself.
    // Integer is in group 1 and stays, while dim and as, in group 2, are raised.
    SUBFBLEXERFORMATKEYWORDSCASE(buf.data(), (intptr_t)buf.size(), 1);
    EXPECT_EQ("DIM x AS integer", buf);
    // A null buffer with a nonzero length must simply return; the test passes by getting past this
    // call.
    SUBFBLEXERFORMATKEYWORDSCASE(nullptr, 5, 1);
}
