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
    // Meanwhile the GUI thread publishes new dictionaries: every parse sees one whole snapshot.
    for (int r = 0; r < 20; ++r) SUBFBLEXERRELOADKEYWORDS();
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, mismatches.load());
}
