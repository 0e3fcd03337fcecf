// MI text helpers: string decoding, value lookup, hexadecimal texts, markup and MI quoting.
#include "debugger/dbg_core.h"
#include "support/test_support.h"

TEST(MiText, UnescapeDecodesEscapes) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {R"(C:\\dir\\f.bas)", R"(C:\dir\f.bas)"},  // an escaped backslash stays a backslash
        {R"(say \"hi\")", "say \"hi\""},
        {R"(a\nb\rc\td)", "a\nb\rc\td"},
        {R"(\101\1017)", "AA7"},                   // three octal digits at most
        {R"(\0x)", std::string("\0x", 2)},
        {R"(\342\202\254)", "\xE2\x82\xAC"},
        {R"(\q)", "q"},                            // unknown escape: the backslash is dropped
        {"end\\", "end\\"},                        // a lone trailing backslash
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FNDBGUNESCAPEMISTRING(c.in), c.want) << c.in;
}

TEST(MiText, ExtractFindsWholeKeysOnly) {
    struct Case {
        const char* record;
        const char* key;
        const char* want;
    } cases[] = {
        {R"(frame={addr="0x1",func="main",line="12"})", "line", "12"},
        {R"(bkpt={number="1",fullname="/src/a.bas",name="n"})", "name", "n"},  // not the tail of fullname
        {R"(bkpt={fullname="/src/a.bas"})", "name", ""},
        {R"(reason="breakpoint-hit",line="3")", "reason", "breakpoint-hit"},  // at the record start
        {R"(x={msg="a,line=\"9\"",line="4"})", "line", "4"},                   // never inside a value
        {R"(file="C:\\dir\\",line="7")", "file", R"(C:\\dir\\)"},              // ends at its closing quote
        {R"(file="C:\\dir\\",line="7")", "line", "7"},
        {R"(msg="say \"x\" now",k="v")", "msg", R"(say \"x\" now)"},
        {R"(a="",b="2")", "a", ""},
        {R"(a="unterminated)", "a", "unterminated"},
        {R"(a="x")", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FNDBGEXTRACTMIVAL(c.record, c.key), c.want) << c.record << " / " << c.key;
}

TEST(MiText, HexadecimalTexts) {
    struct Case {
        const char* in;
        uint64_t want;
    } cases[] = {
        {"0x1A2b", 0x1A2B}, {"&h1a2b", 0x1A2B}, {"  1a2b  ", 0x1A2B}, {"0XFFFFFFFFFFFFFFFF", ~0ull},
        {"123456789abcdef012", 0x3456789abcdef012ull},  // only the last 16 digits count
        {"12zz", 0x12}, {"", 0}, {"0x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FNDBGPARSEHEXU64(c.in), c.want) << c.in;
    EXPECT_EQ(FNDBGFORMATBYTEHEX2(10), "0A");
    EXPECT_EQ(FNDBGFORMATBYTEHEX2(0x1FF), "FF");
    EXPECT_EQ(FNDBGFORMATU64HEX16(0x401000), "0x0000000000401000");
    EXPECT_EQ(FNDBGHEXNIBBLEVAL('g'), -1);
    EXPECT_EQ(FNDBGHEXNIBBLEVAL('f'), 15);
    EXPECT_EQ(FNDBGHEXNIBBLEVAL('A'), 10);
}

TEST(MiText, MarkupAndMiQuoting) {
    EXPECT_EQ(FNDBGESCAPEPANGOMARKUP("a<b> & \"c\""), "a&lt;b&gt; &amp; \"c\"");
    EXPECT_EQ(FNDBGQUOTEMISTRING("/home/u/my \"odd\" dir/a.bas:12"), R"("/home/u/my \"odd\" dir/a.bas:12")");
    EXPECT_EQ(FNDBGQUOTEMISTRING("a\nb\x01"), R"("a\nb\001")");
    // What is quoted decodes back to the same text.
    std::string odd = "x\\y\"z\t\x7f";
    std::string q = FNDBGQUOTEMISTRING(odd);
    EXPECT_EQ(FNDBGUNESCAPEMISTRING(q.substr(1, q.size() - 2)), odd);
}

TEST(MiText, OsTextBecomesUtf8) {
    EXPECT_EQ(FNDBGOSTOUTF8STRING("plain"), "plain");
    EXPECT_EQ(FNDBGOSTOUTF8STRING("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(FNDBGUTF8TOOSPATH("/a/b c"), "/a/b c");
}
