// Hostile and truncated sources, and several parses at once on one keyword snapshot.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "parser_fixture.h"

namespace {

class ParserRobustness : public ParserTest {};

}  // namespace

TEST_F(ParserRobustness, TruncatedAndHostileSources) {
    std::string nested;
    for (int i = 0; i < 10000; ++i) nested += "Type T" + std::to_string(i) + "\n";
    std::string bigLine = "Dim x As Integer = " + std::string(1 << 20, '1') + "\n";
    std::string unterminated = "Sub A (x As Integer\nFunction B\n  With w\n    Do\n      Dim q As \"open string\n/' open";
    std::string deepWith;
    for (int i = 0; i < 5000; ++i) deepWith += "With .a\n";
    const std::string sources[] = {nested, bigLine, unterminated, deepWith, "Sub", "Type", "#define", "Enum",
                                   "Sub ."};
    for (const std::string& src : sources) {
        TFBSYMBOLTABLE t;
        SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), "/p/x.bas", &t);
        for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i) EXPECT_GE(t.SYMBOLS[(size_t)i].ENDLINE, t.SYMBOLS[(size_t)i].STARTLINE);
    }
    TFBSYMBOLTABLE t;
    SUBFBPARSEBUFFER(nested.data(), (intptr_t)nested.size(), "/p/x.bas", &t);
    // Only the first is a type; the rest read as members of that unclosed block.
    intptr_t types = 0;
    for (const TFBSYMBOL& s : t.SYMBOLS) types += s.KIND == FBSYM_TYPE;
    EXPECT_EQ(1, types);
    intptr_t before = t.SYMBOLCOUNT;
    SUBFBPARSEBUFFER(bigLine.data(), (intptr_t)bigLine.size(), "/p/x.bas", &t);
    ASSERT_EQ(before + 1, t.SYMBOLCOUNT);
    EXPECT_EQ("x", t.SYMBOLS.back().NAME);
}

TEST_F(ParserRobustness, SameNamedProcedureInAnotherFileKeepsRanges) {
    Parse("Sub Init\n\n\n\n  Dim late As Integer\n", "/p/a.bas");  // no End Sub
    Parse("Sub Init\nEnd Sub\n", "/p/b.bas");
    const TFBSYMBOL* late = Find("late");
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(5, late->STARTLINE);
    EXPECT_GE(late->ENDLINE, late->STARTLINE);
}

TEST_F(ParserRobustness, ParsesInSeveralThreadsGiveTheSameTables) {
    std::string src;
    for (int i = 0; i < 200; ++i)
        src += "Type T" + std::to_string(i) + "\n  v As Integer\nEnd Type\nSub S" + std::to_string(i) +
               " (a As T" + std::to_string(i) + ")\n  Dim k As Long\nEnd Sub\n";
    TFBSYMBOLTABLE reference;
    SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), "/p/t.bas", &reference);
    ASSERT_EQ(1000, reference.SYMBOLCOUNT);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&]() {
            for (int round = 0; round < 5; ++round) {
                TFBSYMBOLTABLE t;
                SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), "/p/t.bas", &t);
                if (t.SYMBOLCOUNT != reference.SYMBOLCOUNT) ++mismatches;
                for (intptr_t i = 0; i < t.SYMBOLCOUNT && i < reference.SYMBOLCOUNT; ++i)
                    if (t.SYMBOLS[(size_t)i].NAME != reference.SYMBOLS[(size_t)i].NAME ||
                        t.SYMBOLS[(size_t)i].ENDLINE != reference.SYMBOLS[(size_t)i].ENDLINE)
                        ++mismatches;
            }
        });
    // Meanwhile the GUI thread publishes new dictionaries: every parse sees one whole snapshot;
    // and it gives back the token room the threads keep, which must never be room in use.
    for (int r = 0; r < 20; ++r) {
        SUBFBLEXERRELOADKEYWORDS();
        SUBFBLEXERDROPSPARETOKENS();
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, mismatches.load());
}

// A stream lexed as it goes on one thread and freed on another: its room goes back whole, and
// both threads lex into room of their own afterwards.
TEST_F(ParserRobustness, StreamFreedOnAnotherThreadLeavesBothThreadsLexing) {
    const std::string src = "Sub A ()\nEnd Sub\nDim Shared b As Integer\n";
    TFBTOKENSTREAM stream;
    TFBLEXCURSOR cursor;
    std::shared_ptr<const TKWSNAPSHOT> snap;
    std::thread([&] {
        SUBFBTOKENSTREAMINIT(&stream);
        SUBFBLEXBEGIN(src.data(), (intptr_t)src.size(), &stream, 1, snap, &cursor);
        SUBFBLEXMORE(&cursor, &stream, 1000);
    }).join();
    EXPECT_EQ(FBTOK_EOF, stream.TOKENS[stream.COUNT - 1].KIND);
    SUBFBTOKENSTREAMFREE(&stream);
    Parse(src);
    intptr_t there = 0;
    std::thread([&] {
        TFBSYMBOLTABLE t;
        SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), "/p/a.bas", &t);
        there = t.SYMBOLCOUNT;
    }).join();
    EXPECT_EQ(2, table_.SYMBOLCOUNT);
    EXPECT_EQ(table_.SYMBOLCOUNT, there);
    SUBFBLEXERDROPSPARETOKENS();
}

// The parse lexes as it goes and drops the tokens it has passed: on a text many windows long,
// with blocks, continued lines, comments and strings across window edges, it must find exactly
// what parsing the whole token stream at once finds.
TEST_F(ParserRobustness, LexingAlongTheParseFindsWhatTheWholeStreamGives) {
    std::string src = "\xEF\xBB\xBF' generated\n";
    for (int i = 0; i < 900; ++i) {
        std::string n = std::to_string(i);
        src += "Type T" + n + "\n";
        for (int f = 0; f < (i % 7) * 9; ++f) src += "  f" + std::to_string(f) + " As Integer\n";
        src += "  Union\n    a As Long\n    b As Single\n  End Union\nEnd Type\n";
        src += "Declare Function F" + n + " (ByVal a As Integer, _\n    ByRef b As String) As T" + n + " Ptr\n";
        src += "/' block\n comment '/ #define M" + n + " 1\nEnum E" + n + "\n  A" + n + "\n  B" + n + " = 2\nEnd Enum\n";
        src += "Sub S" + n + " ()\n  Dim x As Double = 1 : Print \"s\"\"" + n + "\"\n  For i As Integer = 1 To 3\n  Next\nEnd Sub\n";
    }
    TFBTOKENSTREAM stream;
    SUBFBTOKENSTREAMINIT(&stream);
    SUBFBLEXBUFFER(src.data(), (intptr_t)src.size(), &stream, 1);
    ASSERT_GT(stream.COUNT, 20 * 8192);
    TFBSYMBOLTABLE whole;
    SUBFBPARSETOKENSTREAM(&stream, "/p/big.bi", &whole);
    SUBFBTOKENSTREAMFREE(&stream);
    Parse(src, "/p/big.bi");
    ASSERT_EQ(whole.SYMBOLCOUNT, table_.SYMBOLCOUNT);
    for (intptr_t i = 0; i < whole.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL& a = whole.SYMBOLS[(size_t)i];
        const TFBSYMBOL& b = table_.SYMBOLS[(size_t)i];
        ASSERT_EQ(a.NAME, b.NAME) << i;
        ASSERT_EQ(a.KIND, b.KIND) << a.NAME;
        ASSERT_EQ(a.TYPETEXT, b.TYPETEXT) << a.NAME;
        ASSERT_EQ(a.SIGNATURE, b.SIGNATURE) << a.NAME;
        ASSERT_EQ(a.OWNER, b.OWNER) << a.NAME;
        ASSERT_EQ(a.STARTLINE, b.STARTLINE) << a.NAME;
        ASSERT_EQ(a.ENDLINE, b.ENDLINE) << a.NAME;
    }
    EXPECT_EQ(whole.INCLUDES, table_.INCLUDES);
    EXPECT_NE(nullptr, Find("T899", FBSYM_TYPE));
}
