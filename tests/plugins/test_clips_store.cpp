// The snippet store compiled directly: snippets.ini both ways, the array, the insertion text.
#include <gtest/gtest.h>

#include "plugins/clips_addon/clips_store.cpp"

namespace {

// Exercises the snippet store through its own functions, with the store's source included into the
// test. The entries live in the globals G_PSNIPPETS, G_ISNIPPETCOUNT and G_ISNIPPETCAPACITY, so
// the fixture empties them before and after a test. Store tests add entries or load ini text, then
// look at the array or write the text back out. The ClipsText tests call functions that work on
// strings alone and need no fixture.
class ClipsStore : public ::testing::Test {
protected:
    void SetUp() override { SUBSNIPPETSCLEARMEMORY(); }
    void TearDown() override { SUBSNIPPETSCLEARMEMORY(); }
    static std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < G_ISNIPPETCOUNT; ++i) out.push_back(G_PSNIPPETS[i].TITLE);
        return out;
    }
};

TEST_F(ClipsStore, FileBytesAndRoundTripOfBackslashTabAndBothLineEnds) {
    // Holds a backslash, a CR LF, a tab and a lone LF, so the stored form needs four different
    // escapes and still fits on one Code line.
    const std::string code = "If a\\b Then\r\n\tx = 1\nEnd If";
    ASSERT_EQ(FNSNIPPETSADDINTERNAL("  Flow ", " If block\t", code), 0);
    ASSERT_EQ(FNSNIPPETSADDINTERNAL("", "Bare", "print 1"), 1);
    const std::string file = FNSNIPPETSINITEXT("\n");
    EXPECT_EQ(file,
              "; Zunvar Snippets Manager Database\n[Meta]\nCount=2\n"
              "\n[Snippet_0]\nCategory=Flow\nTitle=If block\nCode=If a\\\\b Then\\r\\n\\tx = 1\\nEnd If\n"
              "\n[Snippet_1]\nCategory=\nTitle=Bare\nCode=print 1\n");
    // The argument only ends the file's own lines. Line ends inside the code are written as
    // escapes, so swapping each LF of the LF form gives the CR LF form exactly.
    EXPECT_EQ(FNSNIPPETSINITEXT("\r\n"), FNREPLACETOKENALL(file, "\n", "\r\n"));

    // Emptied first, so the entries checked below can only come from the file text.
    SUBSNIPPETSCLEARMEMORY();
    SUBSNIPPETSLOADINITEXT(file);
    ASSERT_EQ(G_ISNIPPETCOUNT, 2);
    EXPECT_EQ(G_PSNIPPETS[0].CATEGORY, "Flow");
    EXPECT_EQ(G_PSNIPPETS[0].TITLE, "If block");
    EXPECT_EQ(G_PSNIPPETS[0].CODE, code);
    EXPECT_EQ(G_PSNIPPETS[1].CATEGORY, "");
    EXPECT_EQ(FNSNIPPETSINITEXT("\n"), file);
}

TEST_F(ClipsStore, CodeKeepsLeadingBlanksAndLosesTrailingOnes) {
    // Two leading blanks survive because they are indentation; the two trailing ones are lost on
    // the way through the file. Titles differ: blanks on both sides go.
    FNSNIPPETSADDINTERNAL("", "t", "  x = 1  ");
    std::string file = FNSNIPPETSINITEXT("\n");
    SUBSNIPPETSCLEARMEMORY();
    SUBSNIPPETSLOADINITEXT(file);
    ASSERT_EQ(G_ISNIPPETCOUNT, 1);
    EXPECT_EQ(G_PSNIPPETS[0].CODE, "  x = 1");
}

// One file text and the titles it must yield, in file order. A null first_code means no snippet is
// expected; an empty one means the first snippet must have no code.
struct ReadCase {
    const char* name;
    const char* file;
    std::vector<std::string> titles;
    const char* first_code;
};

const ReadCase kReadCases[] = {
    {"blank title and missing title drop their sections",
     "[Snippet_0]\nTitle=   \nCode=a\n[Snippet_1]\nCategory=c\nCode=b\n[Snippet_2]\nTitle=kept\nCode=c\n",
     {"kept"},
     "c"},
    {"numbers in section names are not used",
     "[Meta]\nCount=9\n[Snippet_0]\nTitle=zero\n[Snippet_7]\nTitle=seven\n",
     {"zero", "seven"},
     ""},
    {"headers and keys in any case, any suffix",
     "[SNIPPET_x]\nTITLE=upper\ncOdE=u\n[snippet_]\n title = spaced\n[Snippets]\nTitle=other section\n",
     {"upper", "spaced"},
     "u"},
    {"comments, blank lines and entries outside snippet sections",
     "; c\n# d\nTitle=outside\n\n  [Snippet_0]  \n\t; Title=comment\n=Title=no key\nTitle=in\n",
     {"in"},
     ""},
    {"unknown escapes and a trailing backslash stay",
     "[Snippet_0]\nTitle=t\nCode=a\\qb\\\\n\\\n",
     {"t"},
     "a\\qb\\n\\"},
    {"value keeps its own = and inner blanks", "[Snippet_0]\nTitle=t\nCode=x =  y\n", {"t"}, "x =  y"},
    {"CR LF and CR-only files", "[Snippet_0]\r\nTitle=crlf\r\nCode=1\r\n[Snippet_1]\rTitle=cr\rCode=2\r",
     {"crlf", "cr"},
     "1"},
    {"a section name that is only the prefix's start", "[snip]\nTitle=no\n", {}, nullptr},
    {"empty file", "", {}, nullptr},
};

TEST_F(ClipsStore, ReadingIsTolerant) {
    for (const ReadCase& c : kReadCases) {
        SUBSNIPPETSCLEARMEMORY();
        SUBSNIPPETSLOADINITEXT(c.file);
        EXPECT_EQ(titles(), c.titles) << c.name;
        // A failed title check does not stop the loop, so the count is tested before entry 0 is
        // read.
        if (c.first_code && G_ISNIPPETCOUNT > 0) {
            EXPECT_EQ(G_PSNIPPETS[0].CODE, c.first_code) << c.name;
        }
    }
}

TEST_F(ClipsStore, ArrayGrowsByDoublingAndRemovalShiftsDown) {
    // The 33rd entry is one more than 32 slots hold, so doubling takes the capacity to 64.
    for (int i = 0; i < 33; ++i) ASSERT_EQ(FNSNIPPETSADDINTERNAL("", "s" + std::to_string(i), ""), i);
    EXPECT_EQ(G_ISNIPPETCAPACITY, 64);
    EXPECT_EQ(G_PSNIPPETS[32].TITLE, "s32");
    SUBSNIPPETSREMOVEAT(1);
    // An index past the end is ignored: 33 entries less the one real removal leaves 32.
    SUBSNIPPETSREMOVEAT(99);
    EXPECT_EQ(G_ISNIPPETCOUNT, 32);
    EXPECT_EQ(G_PSNIPPETS[1].TITLE, "s2");
    EXPECT_EQ(G_PSNIPPETS[31].TITLE, "s32");
    // Slot 32 is past the live entries but inside the capacity of 64. The shift must blank it, or
    // it would keep a second s32.
    EXPECT_EQ(G_PSNIPPETS[32].TITLE, "");
}

TEST(ClipsText, ReplaceTokenAllIsByteExactAndNeverRescansAReplacement) {
    EXPECT_EQ(FNREPLACETOKENALL("aXbXXc", "X", "XX"), "aXXbXXXXc");
    // Matches are taken from the left without overlap, so four letters hold two of them.
    EXPECT_EQ(FNREPLACETOKENALL("aaaa", "aa", "b"), "bb");
    // The replacement goes in as plain text, never as a format, so its percent signs do no harm.
    EXPECT_EQ(FNREPLACETOKENALL("Delete snippet '%s'?", "%s", "50%s %d %n"), "Delete snippet '50%s %d %n'?");
    EXPECT_EQ(FNREPLACETOKENALL("abc", "", "z"), "abc");
    EXPECT_EQ(FNREPLACETOKENALL("", "a", "z"), "");
    EXPECT_EQ(FNREPLACETOKENALL("Case", "case", "z"), "Case");
}

struct InsertCase {
    const char* name;
    const char* code;
    const char* eol;
    const char* indent;
    const char* selection;
    const char* text;
    int64_t cursor;
};

// Cursor values are byte offsets into the finished text, -1 when the code has no $CURSOR$. In the
// accented case < is 1 byte, the selection 5 and > 1, giving 7. On the indented later line, 5
// bytes of "For i", 2 of CR LF, 2 of indentation and 1 tab give 10.
const InsertCase kInsertCases[] = {
    {"indentation after CR LF", "If x Then\nEnd If", "\r\n", "    ", "", "If x Then\r\n    End If", -1},
    {"code line ends normalised first", "a\r\nb\rc\n", "\n", "\t", "", "a\n\tb\n\tc\n\t", -1},
    {"three selected lines unchanged", "Do\n$SELECTION$\nLoop", "\n", "  ", "a\n  b\nc", "Do\n  a\n  b\nc\n  Loop",
     -1},
    {"empty selection removes the placeholder", "[$SELECTION$]", "\n", "", "", "[]", -1},
    {"two cursors: both gone, the first counts", "f($CURSOR$, $CURSOR$)", "\n", "", "", "f(, )", 2},
    {"cursor counts the substituted selection's bytes", "<$SELECTION$>$CURSOR$", "\n", "", "\xc3\xa9t\xc3\xa9",
     "<\xc3\xa9t\xc3\xa9>", 7},
    {"cursor on an indented later line", "For i\n\t$CURSOR$\nNext", "\r\n", "  ", "", "For i\r\n  \t\r\n  Next", 10},
    {"a selection's own placeholder text is not a cursor of the code", "$SELECTION$", "\n", "", "$SELECTION$", "$SELECTION$",
     -1},
};

TEST(ClipsText, InsertionTextAndCursor) {
    for (const InsertCase& c : kInsertCases) {
        TSNIPPETINSERT r = FNBUILDSNIPPETINSERT(c.code, c.eol, c.indent, c.selection);
        EXPECT_EQ(r.TEXT, c.text) << c.name;
        EXPECT_EQ(r.CURSOR, c.cursor) << c.name;
    }
}

TEST_F(ClipsStore, CategoriesOnceInFirstFormSortedAndFilterIgnoresCase) {
    FNSNIPPETSADDINTERNAL("loops", "For", "For i = 1 To 10");
    FNSNIPPETSADDINTERNAL("Loops", "While", "While x");
    FNSNIPPETSADDINTERNAL("", "None", "print");
    FNSNIPPETSADDINTERNAL("IO", "Open", "Open f For Input");
    FNSNIPPETSADDINTERNAL("beta", "B", "");
    // The two spellings of loops count as one, shown as first added, and the empty category is
    // left out. Sorting ignores case; by bytes IO would come first.
    EXPECT_EQ(FNSNIPPETCATEGORIES(), (std::vector<std::string>{"beta", "IO", "loops"}));
    EXPECT_TRUE(FNSNIPPETPASSESFILTER(G_PSNIPPETS[1], "loops", ""));
    EXPECT_FALSE(FNSNIPPETPASSESFILTER(G_PSNIPPETS[2], "loops", ""));
    EXPECT_TRUE(FNSNIPPETPASSESFILTER(G_PSNIPPETS[3], "", "for input"));
    // Only the category holds "io" here, so the search text is looked for there as well as in
    // title and code.
    EXPECT_TRUE(FNSNIPPETPASSESFILTER(G_PSNIPPETS[3], "", "io"));
    EXPECT_TRUE(FNSNIPPETPASSESFILTER(G_PSNIPPETS[0], "", "for"));
    // Both filters must pass: the title matches "for", but the category is not io.
    EXPECT_FALSE(FNSNIPPETPASSESFILTER(G_PSNIPPETS[0], "io", "for"));
}

}  // namespace
