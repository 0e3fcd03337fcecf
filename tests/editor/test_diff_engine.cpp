// The line diff, its rows and hunks, and the inline spans, checked on small fixtures and against GNU diff.
#include <gtest/gtest.h>
#include <glib.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "editor/diff_engine.h"
#include "support/diff_invariants.h"
#include "support/test_support.h"

namespace {

::testing::AssertionResult Consistent(const TDIFFRESULT& r, int64_t nl, int64_t nr) {
    // The invariant check returns an empty string when the result is consistent, otherwise a text
    // saying what is broken, which becomes the failure message.
    std::string broken = DiffInvariantBroken(r, nl, nr);
    if (broken.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << broken;
}

int64_t line_count(const std::string& s) {
    // Counts lines the way the engine does: text after the last line end is a line even when it is
    // empty. So "a\n" has two lines and "" has one. The invariant check needs this count, not the
    // number of line ends.
    std::vector<TDIFFLINEITEM> lines;
    return FNDIFFSPLITLINES(s, lines);
}

std::string kinds(const TDIFFRESULT& r) {
    std::string s;
    // The row kind is used directly as an index: 0 equal, 1 deleted, 2 added, 3 modified.
    // Renumbering the kinds, or adding one, means changing this string too.
    for (const TDIFFROW& row : r.ROWS) s += "=-+~"[row.KIND];
    return s;
}

std::string hunk_kinds(const TDIFFRESULT& r) {
    std::string s;
    // Gives one digit per hunk, which works while the kinds stay below 10. In the tables below 1
    // is a pure deletion, 2 a pure addition and 3 a hunk with modified rows.
    for (const TDIFFHUNK& h : r.HUNKS) s += char('0' + h.KIND);
    return s;
}

std::string spans(const std::vector<TDIFFSPAN>& v) {
    std::string s;
    // Writes spans as start+length in bytes, separated by blanks, so "0+1 4+1" is two one-byte
    // spans at offsets 0 and 4. No spans give an empty string.
    for (const TDIFFSPAN& sp : v) s += (s.empty() ? "" : " ") + std::to_string(sp.START) + "+" + std::to_string(sp.LENGTH);
    return s;
}

TDIFFRESULT compute(const std::string& a, const std::string& b) {
    TDIFFRESULT r;
    SUBDIFFCOMPUTEDOCUMENTS(a, b, r);
    // Each result made through this helper is checked for consistency as well. EXPECT is needed
    // here because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(Consistent(r, line_count(a), line_count(b))) << "[" << a << "] vs [" << b << "]";
    return r;
}

std::string numbered(int n, const char* prefix) {
    // Each line ends in a newline, so the engine sees n + 1 lines, the last one empty.
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(prefix) + std::to_string(i) + "\n";
    return s;
}

}  // namespace

TEST(DiffEngine, SplitsAtEveryLineEndAndKeepsTheLastLine) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\n", {"a", ""}},
        {"\n", {"", ""}},
        {"a\r\nb\rc\n\rd", {"a", "b", "c", "", "d"}},
        {"\r\r\n", {"", "", ""}},
    };
    for (const Case& c : cases) {
        std::vector<TDIFFLINEITEM> lines;
        // The count must match before the loop, because the loop indexes the expected lines by the
        // actual ones. In "a\r\nb\rc\n\rd" the pair \r\n is one line end, but \n\r is two, which
        // leaves an empty line between "c" and "d".
        ASSERT_EQ(FNDIFFSPLITLINES(c.text, lines), (int64_t)c.lines.size()) << c.text;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].TEXT, c.lines[i]);
            EXPECT_EQ(lines[i].HASH, FNDIFFHASHBYTES(c.lines[i].data(), c.lines[i].size()));
        }
    }
    // With no bytes to mix in, the hash is the FNV-1a starting value.
    EXPECT_EQ(FNDIFFHASHBYTES("", 0), 0xcbf29ce484222325ULL);
    EXPECT_EQ(FNDIFFHASHBYTES("a", 1), 0xaf63dc4c8601ec8cULL);  // published FNV-1a value
}

TEST(DiffEngine, RowsAndHunksOfLineEdits) {
    // Some rows follow from the final line being kept. "" against "x" is one empty line against
    // one line, so it is a modified row and not an added one, while "a" against "a\n" adds an
    // empty second line. The kind of line end plays no part in the comparison.
    struct Case {
        const char* left;
        const char* right;
        const char* rows;
        const char* hunks;
    } cases[] = {
        {"", "", "=", ""},
        {"a\nb\nc", "a\nb\nc", "===", ""},
        {"a", "a\n", "=+", "2"},
        {"a\r\nb\r\nc\r\n", "a\nb\nc\n", "====", ""},
        {"a\rb", "a\nb", "==", ""},
        {"", "x", "~", "3"},
        {"x", "", "~", "3"},
        {"a\nb\nc", "a\nc", "=-=", "1"},
        {"a\nc", "a\nb\nc", "=+=", "2"},
        {"p\n1\n2\n3\nq", "p\nA\nB\nq", "=~~-=", "3"},
        {"p\n1\nq", "p\nA\nB\nC\nq", "=~++=", "3"},
        {"a\nb\nc\nd\ne", "a\nX\nc\nY\ne", "=~=~=", "33"},
        {"x\na\nb", "a\nb\ny", "-==+", "12"},
    };
    for (const Case& c : cases) {
        TDIFFRESULT r = compute(c.left, c.right);
        EXPECT_EQ(kinds(r), c.rows) << "[" << c.left << "] vs [" << c.right << "]";
        EXPECT_EQ(hunk_kinds(r), c.hunks) << "[" << c.left << "] vs [" << c.right << "]";
    }
    // A modified row pairs the hunk's lines in order and carries both texts; phantom sides are empty.
    TDIFFRESULT r = compute("p\n1\n2\n3\nq", "p\nA\nB\nq");
    EXPECT_EQ(r.ROWS[1].LEFTTEXT, "1");
    EXPECT_EQ(r.ROWS[1].RIGHTTEXT, "A");
    EXPECT_EQ(r.ROWS[3].LEFTLINE, 3);
    EXPECT_EQ(r.ROWS[3].RIGHTLINE, -1);
    EXPECT_EQ(r.ROWS[3].RIGHTTEXT, "");
    EXPECT_EQ(r.HUNKS[0].FIRSTROW, 1);
    EXPECT_EQ(r.HUNKS[0].LASTROW, 3);
    // The counts are of rows, not hunks. The single hunk holds three left and two right lines,
    // which gives the pairs 1/A and 2/B and one deletion.
    EXPECT_EQ(r.CHANGEDCOUNT, 2);
    EXPECT_EQ(r.DELETEDCOUNT, 1);
    // A second computation replaces the first.
    SUBDIFFCOMPUTEDOCUMENTS("a", "a", r);
    EXPECT_EQ(kinds(r), "=");
    EXPECT_EQ(r.CHANGEDCOUNT + r.DELETEDCOUNT + r.HUNKS.size(), 0u);
    SUBDIFFRESULTFREE(r);
    // Freeing a result that is already empty must do no harm.
    SUBDIFFRESULTFREE(r);
    EXPECT_TRUE(r.ROWS.empty());
}

TEST(DiffEngine, InlineSpansOfOneChangedLine) {
    std::string words, words2;
    for (int i = 0; i < 130; ++i) {
        words += (i ? " w" : "w") + std::to_string(i);
        words2 += (i ? " w" : (i == 0 ? "X" : "w")) + std::to_string(i);
    }
    // From here the first words differ (w0 and X0), and after the next line the last ones do too
    // (w129 and w12Y). With no common start or end to trim, the long middle reaches from the first
    // byte to the last.
    words2 = "X" + words2.substr(1);
    words2.back() = 'Y';
    // Offsets and lengths are in bytes, but a span covers whole UTF-8 characters: the two accented
    // letters differ in their second byte only and still give 0+2. In "x \xC3\xA9t\xC3\xA9" the
    // last letter starts at byte 5, after x, a blank, two bytes and t. "foo bar" against "foo baz"
    // marks just the last letter, while "abc" against "abd xyz" marks the whole word.
    struct Case {
        std::string left, right, lspans, rspans;
    } cases[] = {
        {"foo bar", "foo baz", "6+1", "6+1"},
        {"\xC3\xA9", "\xC3\xA8", "0+2", "0+2"},
        {"x \xC3\xA9t\xC3\xA9", "x \xC3\xA9t\xC3\xA8", "5+2", "5+2"},
        {"\tword", "    word", "0+1", "0+4"},
        {"", "x", "", "0+1"},
        {"a b c", "x b z", "0+1 4+1", "0+1 4+1"},
        {"a = 1", "a = 1 + 2", "", "5+4"},
        {"call f(a, b)", "call f(a, c, b)", "", "10+3"},
        {"abc", "abd xyz", "0+3", "0+7"},
        {"Dim x", "Dim y", "4+1", "4+1"},
        // Over 120 middle tokens: one span per side from the first to the last differing token.
        {words, words2, "0+" + std::to_string(words.size()), "0+" + std::to_string(words2.size())},
    };
    for (const Case& c : cases) {
        TDIFFRESULT r = compute(c.left, c.right);
        // The single "~" also proves that there is exactly one row, which the accesses to ROWS[0]
        // below rely on.
        ASSERT_EQ(kinds(r), "~") << c.left << " | " << c.right;
        EXPECT_EQ(spans(r.ROWS[0].LEFTSPANS), c.lspans) << c.left << " | " << c.right;
        EXPECT_EQ(spans(r.ROWS[0].RIGHTSPANS), c.rspans) << c.left << " | " << c.right;
        for (const TDIFFSPAN& s : r.ROWS[0].LEFTSPANS) EXPECT_EQ(s.SIDE, 1);
        for (const TDIFFSPAN& s : r.ROWS[0].RIGHTSPANS) EXPECT_EQ(s.SIDE, 2);
    }
}

TEST(DiffEngine, EditDistanceLimitAndTrueAlignmentOfABigMiddle) {
    // All different, 8000 and 8001 lines in the middle: one hunk pairing lines by position either way.
    for (int right_lines : {4000, 4001}) {
        // Both sides also end in an empty line that is equal. With 4001 right lines, rows 0 to
        // 3999 are modified, row 4000 is added and row 4001 is that final line.
        TDIFFRESULT r = compute(numbered(4000, "L"), numbered(right_lines, "R"));
        ASSERT_EQ(r.HUNKS.size(), 1u);
        EXPECT_EQ(r.CHANGEDCOUNT, 4000);
        EXPECT_EQ(r.ADDEDCOUNT, right_lines - 4000);
        EXPECT_EQ(r.ROWS[4000 + (right_lines - 4000)].KIND, DIFFROW_EQUAL);  // the final empty line
    }
    // Two edits 9,800 lines apart in 10,000 lines: two one-line hunks, the lines between stay equal.
    std::string left = numbered(10000, "Dim v"), right = left;
    // Lines count from 0. The text is replaced up to the newline, which stays, so later line
    // numbers do not shift. The line must exist and end in a newline, since a failed search would
    // make the position wrap around to 0.
    auto replace_line = [&](std::string& s, int line, const std::string& text) {
        size_t at = 0;
        for (int i = 0; i < line; ++i) at = s.find('\n', at) + 1;
        s.replace(at, s.find('\n', at) - at, text);
    };
    replace_line(right, 100, "changed first");
    replace_line(right, 9900, "changed second");
    TDIFFRESULT r = compute(left, right);
    ASSERT_EQ(r.HUNKS.size(), 2u);
    EXPECT_EQ(r.CHANGEDCOUNT, 2);
    EXPECT_EQ(r.ADDEDCOUNT + r.DELETEDCOUNT, 0);
    // No line is added or deleted before either edit, so row numbers equal line numbers here.
    EXPECT_EQ(r.HUNKS[0].FIRSTROW, 100);
    EXPECT_EQ(r.HUNKS[1].FIRSTROW, 9900);
    // A middle far over the limit whose edit distance is still over it falls back to position pairs.
    std::string a = numbered(6000, "A") + left, b = numbered(6000, "B") + left;
    replace_line(b, 15000, "late change");
    // The 6000 A lines must go, the 6000 B lines must come, and the late change costs one deletion
    // and one addition, 12002 steps in total. The fallback makes one hunk from row 0 to the last
    // difference at 15000, so row 14999 counts as modified although its two texts are the same.
    r = compute(a, b);
    ASSERT_EQ(r.HUNKS.size(), 1u);
    EXPECT_EQ(r.HUNKS[0].LASTROW, 15000);
    EXPECT_EQ(r.ROWS[14999].KIND, DIFFROW_MODIFIED);  // equal lines paired by position
}

// ---- Agreement with GNU diff ----

namespace {

// One hunk as 1-based first lines and line counts, the common form in which the two programs are
// compared. When a count is 0, the first line is the place where the missing lines would stand.
struct Range {
    int64_t lfirst, lcount, rfirst, rcount;
    bool operator==(const Range& o) const {
        return lfirst == o.lfirst && lcount == o.lcount && rfirst == o.rfirst && rcount == o.rcount;
    }
};

std::vector<Range> our_ranges(const TDIFFRESULT& r) {
    std::vector<Range> out;
    for (const TDIFFHUNK& h : r.HUNKS) {
        Range g{0, 0, 0, 0};
        int64_t lbefore = 0, rbefore = 0;
        for (int64_t i = h.FIRSTROW - 1; i >= 0; --i)
            if (r.ROWS[i].KIND == DIFFROW_EQUAL || r.ROWS[i].KIND == DIFFROW_MODIFIED) {
                lbefore = r.ROWS[i].LEFTLINE + 1;
                rbefore = r.ROWS[i].RIGHTLINE + 1;
                break;
            }
        g.lfirst = lbefore + 1;
        g.rfirst = rbefore + 1;
        for (int64_t i = h.FIRSTROW; i <= h.LASTROW; ++i) {
            // Phantom sides have line -1 and do not count, so a modified row adds to both counts
            // and a one-sided row to one.
            if (r.ROWS[i].LEFTLINE >= 0) g.lcount++;
            if (r.ROWS[i].RIGHTLINE >= 0) g.rcount++;
        }
        out.push_back(g);
    }
    return out;
}

std::vector<Range> gnu_ranges(const std::string& dir, const std::string& a, const std::string& b) {
    std::string pa = dir + "/a.txt", pb = dir + "/b.txt";
    WriteFile(pa, a);
    WriteFile(pb, b);
    const gchar* argv[] = {"diff", "--minimal", pa.c_str(), pb.c_str(), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    // Only the start of the program is checked and not its exit status, since diff exits with 1
    // when the files differ.
    EXPECT_TRUE(g_spawn_sync(nullptr, (gchar**)argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                             &status, nullptr))
        << "diff did not run";
    std::istringstream in(out ? out : "");
    g_free(out);
    std::vector<Range> ranges;
    std::regex head(R"(^(\d+)(?:,(\d+))?([acd])(\d+)(?:,(\d+))?$)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        // Passes over the quoted text lines and separators, so that only the change commands such
        // as 2a3 or 6,7c6 remain.
        if (!std::regex_match(line, m, head)) continue;
        int64_t l1 = std::stoll(m[1]), l2 = m[2].matched ? std::stoll(m[2]) : l1;
        int64_t r1 = std::stoll(m[4]), r2 = m[5].matched ? std::stoll(m[5]) : r1;
        char op = m[3].str()[0];
        Range g;
        // For an addition diff names the left line after which the text goes, so 1 is added to get
        // the first line in our form: 2a3 becomes left 3 with 0 lines, right 3 with 1 line. A
        // deletion does the same on the right: 2d1 gives right 2 with 0 lines.
        g.lfirst = op == 'a' ? l1 + 1 : l1;
        g.lcount = op == 'a' ? 0 : l2 - l1 + 1;
        g.rfirst = op == 'd' ? r1 + 1 : r1;
        g.rcount = op == 'd' ? 0 : r2 - r1 + 1;
        ranges.push_back(g);
    }
    return ranges;
}

// Each word becomes a line with its newline, so two such texts share an empty last line in the
// engine and diff has no missing final newline to report.
std::string lines_of(const std::string& words) {
    std::string s;
    std::istringstream in(words);
    for (std::string w; in >> w;) s += w + "\n";
    return s;
}

}  // namespace

TEST(DiffEngine, HunksAgreeWithGnuDiffMinimal) {
    std::string dir = MakeTempDir("zunvar-diff");
    struct Pair {
        std::string left, right;
        bool several_minimal;  // repeated lines: only the sizes of the script must agree
    };
    std::vector<Pair> pairs = {
        {lines_of("a b c d e"), lines_of("a c d e"), false},
        {lines_of("a b c"), lines_of("a b x c"), false},
        {lines_of("a b c d"), lines_of("a x c d"), false},
        {"", lines_of("a"), false},
        {lines_of("a b"), "", false},
        {lines_of("1 2 3 4 5 6 7 8 9 10"), lines_of("1 two 3 4 5 6 7 eight nine 10 11"), false},
        {lines_of("x a b c y"), lines_of("a b c"), false},
        {lines_of("a b"), lines_of("b a"), true},
        {lines_of("a a a b"), lines_of("a b"), true},
        {lines_of("end end end"), lines_of("end x end"), true},
    };
    // Unique lines with scattered edits: one minimal script.
    std::string big_l, big_r;
    for (int i = 0; i < 400; ++i) {
        std::string line = "Print " + std::to_string(i) + "\n";
        // The edits fall on different remainders: "Print 5" is missing on the left, "Print 7" is
        // replaced on the right and "Print 9" is missing on the right. The numbers keep the lines
        // unique, so the hunks can be compared exactly.
        big_l += i % 37 == 5 ? "" : line;
        big_r += i % 53 == 7 ? "New " + std::to_string(i) + "\n" : (i % 41 == 9 ? "" : line);
    }
    pairs.push_back({big_l, big_r, false});
    // Random pairs over a four-line alphabet.
    uint32_t seed = 12345;
    // The fixed seed yields the same pairs on each run. The 32-bit arithmetic wraps by design, and
    // the shift drops the low bits, which repeat quickly in this kind of generator.
    auto next = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int n = 0; n < 25; ++n) {
        std::string a, b;
        // The length is drawn once, in the loop's initialiser, and runs from 0 to 13, so empty
        // texts can occur.
        for (int i = 0, len = (int)(next() % 14); i < len; ++i) a += std::string(1, char('a' + next() % 4)) + "\n";
        for (int i = 0, len = (int)(next() % 14); i < len; ++i) b += std::string(1, char('a' + next() % 4)) + "\n";
        pairs.push_back({a, b, true});
    }
    for (const Pair& p : pairs) {
        TDIFFRESULT r = compute(p.left, p.right);
        std::vector<Range> ours = our_ranges(r), gnu = gnu_ranges(dir, p.left, p.right);
        if (!p.several_minimal) {
            EXPECT_TRUE(ours == gnu) << "[" << p.left << "] vs [" << p.right << "]";
        } else {
            // Two minimal scripts may pick different copies of a repeated line, but they agree on
            // how many lines go and come. For "a b" against "b a" either letter can be the one
            // that moves, with one deletion and one addition both ways.
            int64_t od = 0, oi = 0, gd = 0, gi = 0;
            for (const Range& g : ours) od += g.lcount, oi += g.rcount;
            for (const Range& g : gnu) gd += g.lcount, gi += g.rcount;
            EXPECT_EQ(od, gd) << "[" << p.left << "] vs [" << p.right << "]";
            EXPECT_EQ(oi, gi) << "[" << p.left << "] vs [" << p.right << "]";
        }
    }
    RemoveTree(dir);
}
