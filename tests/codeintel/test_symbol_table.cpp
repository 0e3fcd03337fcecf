// Symbol tables: hashing, growth and relinking, chains, includes, merging, sorted prefix ranges.
#include <algorithm>
#include <string>
#include <vector>

#include "codeintel/fb_index_pool.h"
#include "codeintel/fb_parser.h"
#include "support/test_support.h"

namespace {

TFBSYMBOL Named(const std::string& name, const std::string& owner = "") {
    TFBSYMBOL s;
    s.NAME = name;
    s.OWNER = owner;
    s.KIND = FBSYM_VARIABLE;
    return s;
}

// Indexes of the name chain that starts at the bucket of the name.
std::vector<intptr_t> NameChain(const TFBSYMBOLTABLE& t, const std::string& name) {
    std::vector<intptr_t> out;
    intptr_t b = (intptr_t)(FNFBHASHLOWERSTR(name) & (uint32_t)(t.BUCKETCOUNT - 1));
    for (intptr_t i = t.NAMEBUCKETS[(size_t)b]; i >= 0; i = t.NAMECHAIN[(size_t)i]) out.push_back(i);
    return out;
}

bool InNameChain(const TFBSYMBOLTABLE& t, intptr_t index) {
    for (intptr_t i : NameChain(t, t.SYMBOLS[(size_t)index].NAME))
        if (i == index) return true;
    return false;
}

}  // namespace

TEST(SymbolHash, Fnv1aFoldsLettersAndPathSeparators) {
    EXPECT_EQ(0x811C9DC5u, FNFBHASHLOWERSTR(""));
    EXPECT_EQ(0x811C9DC5u, FNISHASHPATHLOWER(""));
    EXPECT_EQ(0xE40C292Cu, FNFBHASHLOWERSTR("a"));  // one round of FNV-1a over "a"
    EXPECT_EQ(FNFBHASHLOWERSTR("abc"), FNFBHASHLOWERSTR("ABC"));
    EXPECT_EQ(FNISHASHPATHLOWER("C:/Inc/A.bi"), FNISHASHPATHLOWER("c:\\inc\\a.bi"));
    EXPECT_NE(FNFBHASHLOWERSTR("c:/inc/a.bi"), FNFBHASHLOWERSTR("c:\\inc\\a.bi"));
    EXPECT_EQ(FNFBHASHLOWERSTR("name"), FNISHASHPATHLOWER("name"));
}

TEST(SymbolTable, BucketsDoubleAtThreeQuartersAndRelink) {
    TFBSYMBOLTABLE t;
    SUBFBSYMBOLTABLEINIT(&t);
    EXPECT_EQ(0, t.BUCKETCOUNT);
    for (int i = 1; i <= 192; ++i) SUBFBSYMBOLTABLEADD(&t, Named("s" + std::to_string(i)));
    EXPECT_EQ(256, t.BUCKETCOUNT);
    EXPECT_EQ(256, t.SYMBOLCAPACITY);
    SUBFBSYMBOLTABLEADD(&t, Named("s193"));
    EXPECT_EQ(512, t.BUCKETCOUNT);
    for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i) EXPECT_TRUE(InNameChain(t, i)) << i;
    for (int i = 194; i <= 384; ++i) SUBFBSYMBOLTABLEADD(&t, Named("s" + std::to_string(i)));
    EXPECT_EQ(512, t.BUCKETCOUNT);
    SUBFBSYMBOLTABLEADD(&t, Named("s385"));
    EXPECT_EQ(1024, t.BUCKETCOUNT);
    EXPECT_EQ(512, t.SYMBOLCAPACITY);
    EXPECT_EQ(t.SYMBOLCAPACITY, t.CHAINCAPACITY);
    for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i) ASSERT_TRUE(InNameChain(t, i)) << i;
    SUBFBSYMBOLTABLEFREE(&t);
    EXPECT_EQ(0, t.SYMBOLCOUNT);
    EXPECT_EQ(0, t.BUCKETCOUNT);
    EXPECT_EQ(0, t.CHAINCAPACITY);
    SUBFBSYMBOLTABLEADD(&t, Named("again"));  // usable after being emptied
    EXPECT_EQ(1, t.SYMBOLCOUNT);
}

TEST(SymbolTable, ChainsRunNewestFirstAndOwnersFold) {
    TFBSYMBOLTABLE t;
    SUBFBSYMBOLTABLEADD(&t, Named("Value", "Node"));
    SUBFBSYMBOLTABLEADD(&t, Named("other"));
    SUBFBSYMBOLTABLEADD(&t, Named("VALUE", ""));
    std::vector<intptr_t> chain = NameChain(t, "value");
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(2, chain[0]);
    EXPECT_EQ(-1, t.OWNERCHAIN[1]);
    intptr_t ob = (intptr_t)(FNFBHASHLOWERSTR("node") & (uint32_t)(t.BUCKETCOUNT - 1));
    EXPECT_EQ(0, t.OWNERBUCKETS[(size_t)ob]);
}

TEST(SymbolTable, IncludesWithRangesAndMerge) {
    TFBSYMBOLTABLE a, b;
    SUBFBSYMBOLTABLEADDINCLUDE(&a, "windows.bi");
    SUBFBSYMBOLTABLEADDINCLUDE(&a, "Windows.bi");
    SUBFBSYMBOLTABLEADDINCLUDE(&a, "");
    EXPECT_EQ(1, a.INCLUDECOUNT);
    EXPECT_EQ(32, a.INCLUDECAPACITY);
    SUBFBSYMBOLTABLEADD(&a, Named("a1"));
    SUBFBSYMBOLTABLEADD(&b, Named("b1"));
    SUBFBSYMBOLTABLEADD(&b, Named("b2"));
    SUBFBSYMBOLTABLEADDINCLUDE(&b, "WINDOWS.BI");
    SUBFBSYMBOLTABLEADDINCLUDE(&b, "crt.bi");
    TFBWITHRANGE r;
    r.TARGET = "obj";
    SUBSYMBOLTABLEADDWITHRANGE(&b, r);
    SUBFBSYMBOLTABLEMERGE(&a, &b);
    ASSERT_EQ(3, a.SYMBOLCOUNT);
    EXPECT_EQ("a1", a.SYMBOLS[0].NAME);
    EXPECT_EQ("b2", a.SYMBOLS[2].NAME);
    EXPECT_TRUE(InNameChain(a, 2));
    EXPECT_EQ((std::vector<std::string>{"windows.bi", "crt.bi"}), a.INCLUDES);
    EXPECT_EQ(1, a.WITHCOUNT);
    EXPECT_EQ("obj", a.WITHRANGES[0].TARGET);
}

namespace {
// The index structure of a table, to compare tables built in different ways.
void ExpectSameLayout(const TFBSYMBOLTABLE& want, const TFBSYMBOLTABLE& got) {
    ASSERT_EQ(want.SYMBOLCOUNT, got.SYMBOLCOUNT);
    EXPECT_EQ(want.SYMBOLCAPACITY, got.SYMBOLCAPACITY);
    EXPECT_EQ(want.CHAINCAPACITY, got.CHAINCAPACITY);
    EXPECT_EQ(want.BUCKETCOUNT, got.BUCKETCOUNT);
    EXPECT_EQ(want.NAMEBUCKETS, got.NAMEBUCKETS);
    EXPECT_EQ(want.OWNERBUCKETS, got.OWNERBUCKETS);
    for (intptr_t i = 0; i < want.SYMBOLCOUNT; ++i) {
        ASSERT_EQ(want.SYMBOLS[(size_t)i].NAME, got.SYMBOLS[(size_t)i].NAME) << i;
        ASSERT_EQ(want.SYMBOLS[(size_t)i].OWNER, got.SYMBOLS[(size_t)i].OWNER) << i;
        ASSERT_EQ(want.NAMECHAIN[(size_t)i], got.NAMECHAIN[(size_t)i]) << i;
        ASSERT_EQ(want.OWNERCHAIN[(size_t)i], got.OWNERCHAIN[(size_t)i]) << i;
    }
}

TFBSYMBOL Numbered(int i) {
    return Named("s" + std::to_string(i % 700), i % 3 ? "owner" + std::to_string(i % 40) : "");
}
}  // namespace

// Reserving ahead and moving tables in must give the symbols, chains and buckets that adding one
// symbol at a time gives, across several doublings and from a table that already holds some.
TEST(SymbolTable, ReservedAndMovedTablesMatchOneByOneAdds) {
    for (int held : {0, 1, 191, 300}) {
        SCOPED_TRACE(held);
        const int added = 1500;
        TFBSYMBOLTABLE want, reserved, copied, moved, src, src2;
        for (int i = 0; i < held + added; ++i) SUBFBSYMBOLTABLEADD(&want, Numbered(i));
        for (int i = 0; i < held; ++i) {
            SUBFBSYMBOLTABLEADD(&reserved, Numbered(i));
            SUBFBSYMBOLTABLEADD(&copied, Numbered(i));
            SUBFBSYMBOLTABLEADD(&moved, Numbered(i));
        }
        SUBFBSYMBOLTABLERESERVE(&reserved, added);
        for (int i = held; i < held + added; ++i) {
            SUBFBSYMBOLTABLEADD(&reserved, Numbered(i));
            SUBFBSYMBOLTABLEADD(&src, Numbered(i));
        }
        SUBFBSYMBOLTABLEADDINCLUDE(&src, "crt.bi");
        SUBFBSYMBOLTABLEMERGE(&copied, &src);
        SUBFBSYMBOLTABLEMERGE(&moved, std::move(src));
        ExpectSameLayout(want, reserved);
        ExpectSameLayout(want, copied);
        ExpectSameLayout(want, moved);
        EXPECT_EQ(copied.INCLUDES, moved.INCLUDES);
        EXPECT_EQ(0, src.SYMBOLCOUNT);  // taken over, left empty and usable
        EXPECT_EQ(0, src.BUCKETCOUNT);
        SUBFBSYMBOLTABLEADD(&src, Named("again"));
        EXPECT_EQ(1, src.SYMBOLCOUNT);
    }
}

// A parse interns its names, signatures and base types in one batch at its end and links the
// names by folds it kept: the handles are the pool's entries for those texts, and the table
// equals adding copies of the records one by one, also across bucket doublings within the parse
// and after symbols already in the table.
TEST(SymbolTable, ParsedTextsInternedTogetherMatchOneByOneAdds) {
    std::string src;
    for (int i = 0; i < 120; ++i) {
        std::string n = std::to_string(i % 50);  // repeated names within the file
        src += "Type Base" + n + "\n  x As Integer\nEnd Type\n";
        src += "Type Node" + n + " Extends Base" + n + "\n  value As Long\n  Declare Sub Visit(ByVal depth As Integer)\nEnd Type\n";
        src += "Declare Function Find" + n + "(ByVal key As ZString Ptr, ByVal n As Long) As Node" + n + " Ptr\n";
        src += "Sub Walk" + n + "(ByVal n As Node" + n + " Ptr)\n  Dim i As Integer\nEnd Sub\n";
    }
    for (int held : {0, 150}) {
        SCOPED_TRACE(held);
        TFBSYMBOLTABLE parsed, want;
        for (int i = 0; i < held; ++i) SUBFBSYMBOLTABLEADD(&parsed, Numbered(i));
        SUBFBPARSEBUFFER(src.data(), (intptr_t)src.size(), "/p/inc/nodes.bi", &parsed);
        ASSERT_GT(parsed.SYMBOLCOUNT, held + 1000);
        bool based = false, signed_ = false;
        for (intptr_t i = 0; i < parsed.SYMBOLCOUNT; ++i) {
            const TFBSYMBOL& s = parsed.SYMBOLS[(size_t)i];
            for (const TFBTEXT* f : {&s.NAME, &s.SIGNATURE, &s.BASETYPE})
                ASSERT_EQ(TFBTEXT(f->str()), *f) << i << " " << f->str();
            ASSERT_FALSE(s.NAME.empty()) << i;
            ASSERT_EQ(FNFBHASHLOWERSTR(s.NAME), s.NAME.FOLDHASH()) << i;
            based |= !s.BASETYPE.empty();
            signed_ |= !s.SIGNATURE.empty();
            SUBFBSYMBOLTABLEADD(&want, s);
        }
        EXPECT_TRUE(based && signed_);
        ExpectSameLayout(want, parsed);
    }
}

TEST(SymbolTable, NameComparisonFoldsOnlyLetters) {
    struct Case {
        const char* a;
        const char* b;
        intptr_t want;
    } cases[] = {{"abc", "abcd", -1}, {"ABC", "abc", 0}, {"9x", "_x", -1}, {"_x", "ax", -1},
                 {"ax", "Bx", -1},    {"b", "A", 1},      {"", "", 0}};
    for (const Case& c : cases) EXPECT_EQ(c.want, FNCOMPARESYMBOLNAMESLOW(Named(c.a), c.b)) << c.a << " " << c.b;
    EXPECT_TRUE(FNSYMBOLSTARTSWITHLOW(Named("PRINT"), "pr"));
    EXPECT_TRUE(FNSYMBOLSTARTSWITHLOW(Named("x"), ""));
    EXPECT_FALSE(FNSYMBOLSTARTSWITHLOW(Named("PRINT"), "PR"));
    EXPECT_FALSE(FNSYMBOLSTARTSWITHLOW(Named("p"), "pr"));
}

// The index orders whole names ignoring case, also where names agree in their first eight
// bytes, differ only in case, or one is a prefix of another.
TEST(SymbolTable, SortedIndexOrdersWholeNamesIgnoringCase) {
    TFBSYMBOLTABLE t;
    const char* names[] = {"ListIteratorNext", "listiteratorprev", "LISTITER", "ListIteratorNext", "list",
                           "ListIteratorN",    "zeta",             "Z",        "listiteratornextb", "_under",
                           "ListIteratorNexta"};
    for (const char* n : names) SUBFBSYMBOLTABLEADD(&t, Named(n));
    SUBFBPARSERENSURESORTEDINDEX(&t);
    ASSERT_EQ((size_t)t.SYMBOLCOUNT, t.SORTEDINDEX.size());
    std::vector<std::string> got;
    for (intptr_t i : t.SORTEDINDEX) got.push_back(t.SYMBOLS[(size_t)i].NAME);
    std::vector<std::string> want = {"_under", "list", "LISTITER", "ListIteratorN", "ListIteratorNext",
                                     "ListIteratorNext", "ListIteratorNexta", "listiteratornextb",
                                     "listiteratorprev", "Z", "zeta"};
    EXPECT_EQ(want, got);
    auto seen = t.SORTEDINDEX;
    std::sort(seen.begin(), seen.end());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ((intptr_t)i, seen[i]);
}

TEST(SymbolTable, PrefixRangesOverTheSortedIndex) {
    TFBSYMBOLTABLE t;
    intptr_t first = 7, last = 7;
    SUBFBPARSERGETPREFIXRANGE(&t, "", first, last);
    EXPECT_EQ(0, first);
    EXPECT_EQ(-1, last);
    for (const char* n : {"put", "PROC", "Print", "printf", "alpha"}) SUBFBSYMBOLTABLEADD(&t, Named(n));
    struct Case {
        const char* prefix;
        intptr_t first, last;
    } cases[] = {{"", 0, 4}, {"pr", 1, 3}, {"pri", 1, 2}, {"put", 4, 4}, {"zz", 0, -1}, {"PR", 0, -1}, {"a", 0, 0}};
    for (const Case& c : cases) {
        SUBFBPARSERGETPREFIXRANGE(&t, c.prefix, first, last);
        EXPECT_EQ(c.first, first) << c.prefix;
        EXPECT_EQ(c.last, last) << c.prefix;
    }
    SUBFBPARSERGETPREFIXRANGE(&t, "pr", first, last);
    std::vector<std::string> names;
    for (intptr_t p = first; p <= last; ++p) names.push_back(t.SYMBOLS[(size_t)t.SORTEDINDEX[(size_t)p]].NAME);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"PROC", "Print", "printf"}), names);
    // Only appending makes the index stale; changing fields of symbols does not.
    auto before = t.SORTEDINDEX;
    t.SYMBOLS[0].ENDLINE = 99;
    SUBFBPARSERENSURESORTEDINDEX(&t);
    EXPECT_EQ(before, t.SORTEDINDEX);
    SUBFBSYMBOLTABLEADD(&t, Named("pr"));
    SUBFBPARSERGETPREFIXRANGE(&t, "pr", first, last);
    EXPECT_EQ(6, t.SORTEDCOUNT);
    EXPECT_EQ(3, last - first);
}

// Names tied in their first twelve or sixteen folded bytes, at those edges, with zero bytes or
// differing in case are ordered by their whole names, equal ones in symbol order, on one thread
// and on the pool alike; groups of equal heads cross the ranges the pool places in.
TEST(SymbolTable, SortedIndexTiesAtTheKeyEdge) {
    using namespace std::string_literals;
    const std::string bases[] = {"abcdefghijkl", "ABCDEFGHIJK", "abcdefghijklm", "abcdefghijk\0"s, "ab",
                                 "ab\0"s,         "ab\0c"s,       "abcdefghijkL", "abcdefghijklZ",  "abcdefghijkla",
                                 "abcdefghijkl\0"s, "b",          "abcdefghijklmnopq", "ABCDEFGHIJKLMNOPQ",
                                 "abcdefg",        "abcdefg\0"s,    "abcdefgh",     "abcdefgh\0"s,   "\0"s,
                                 "abcdefghijklmnop", "ABCDEFGHIJKLMNO", "abcdefghijklmnoP", "abcdefghijklmnopa",
                                 "abcdefghijklmno\0"s, "abcdefghijklmnop\0"s, "abcdefghijklmnoa"};
    std::vector<TFBSYMBOL> records;
    uint32_t r = 12345;
    for (int i = 0; i < 70000; ++i) {
        r = r * 1103515245u + 12345u;
        records.push_back(Named(bases[(r >> 8) % std::size(bases)]));
    }
    std::vector<int32_t> want(records.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = (int32_t)i;
    auto fold = [](char c) { return (unsigned char)(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
        const std::string &x = records[(size_t)a].NAME, &y = records[(size_t)b].NAME;
        for (size_t k = 0; k < std::min(x.size(), y.size()); ++k)
            if (fold(x[k]) != fold(y[k])) return fold(x[k]) < fold(y[k]);
        return x.size() < y.size();
    });
    TFBSYMBOLTABLE alone, adopted;
    for (const auto& rec : records) SUBFBSYMBOLTABLEADD(&alone, rec);
    SUBFBPARSERENSURESORTEDINDEX(&alone);
    SUBISPOOLSTART();
    SUBFBSYMBOLTABLEADOPT(&adopted, std::vector<TFBSYMBOL>(records));
    SUBISPOOLSTOP();
    EXPECT_TRUE(alone.SORTEDINDEX == want);
    EXPECT_TRUE(adopted.SORTEDINDEX == want);
}

// Chains, buckets and name order made ahead are taken over by the adopt only when made for as
// many records; the table comes out as built one symbol at a time either way.
TEST(SymbolTable, ArraysMadeAheadServeOnlyTheirRecordCount) {
    SUBISPOOLSTART();
    for (int n : {5, 300, 40000}) {
        std::vector<TFBSYMBOL> records;
        for (int i = 0; i < n; ++i)
            records.push_back(Named("ahead_name_" + std::to_string(i % 700), i % 4 ? "Owner" + std::to_string(i % 9) : ""));
        TFBSYMBOLTABLE alone;
        for (const auto& r : records) SUBFBSYMBOLTABLEADD(&alone, r);
        SUBFBPARSERENSURESORTEDINDEX(&alone);
        for (int made_for : {n, n + 1, n - 1}) {
            TFBADOPTHINTS hints;
            ASSERT_TRUE(FNFBADOPTMAKEROOM(hints, made_for));
            ASSERT_EQ(hints.NAMECHAIN.size(), (size_t)std::max(made_for, 0));
            TFBSYMBOLTABLE adopted;
            SUBFBSYMBOLTABLEADOPT(&adopted, std::vector<TFBSYMBOL>(records), hints);
            SUBFBPARSERENSURESORTEDINDEX(&adopted);
            ASSERT_EQ(adopted.SYMBOLCOUNT, alone.SYMBOLCOUNT) << n << " " << made_for;
            EXPECT_EQ(adopted.BUCKETCOUNT, alone.BUCKETCOUNT);
            EXPECT_TRUE(adopted.NAMEBUCKETS == alone.NAMEBUCKETS) << n << " " << made_for;
            EXPECT_TRUE(adopted.OWNERBUCKETS == alone.OWNERBUCKETS) << n << " " << made_for;
            EXPECT_TRUE(std::equal(alone.NAMECHAIN.begin(), alone.NAMECHAIN.begin() + n, adopted.NAMECHAIN.begin()));
            EXPECT_TRUE(std::equal(alone.OWNERCHAIN.begin(), alone.OWNERCHAIN.begin() + n, adopted.OWNERCHAIN.begin()));
            EXPECT_TRUE(adopted.SORTEDINDEX == alone.SORTEDINDEX) << n << " " << made_for;
        }
    }
    SUBISPOOLSTOP();
}

// Tables large enough to be linked and sorted on the index pool come out exactly as built one
// symbol at a time on one thread: the same chains, buckets and name order, equal names included.
TEST(SymbolTable, LargeTablesLinkAndSortOnThePoolAsOnOneThread) {
    std::vector<TFBSYMBOL> records;
    for (int i = 0; i < 90000; ++i)
        records.push_back(Named((i % 5 ? "gtk_widget_get_" : "Zeta") + std::to_string(i % 9000),
                                i % 3 ? "Owner" + std::to_string(i % 40) : ""));
    ASSERT_EQ(FNISPOOLTHREADS(), 0);
    TFBSYMBOLTABLE alone;
    for (const auto& r : records) SUBFBSYMBOLTABLEADD(&alone, r);
    SUBFBPARSERENSURESORTEDINDEX(&alone);

    SUBISPOOLSTART();
    ASSERT_GE(FNISPOOLTHREADS(), 2);
    TFBSYMBOLTABLE grown, adopted;
    for (const auto& r : records) SUBFBSYMBOLTABLEADD(&grown, r);  // relinked on the pool as buckets grow
    SUBFBSYMBOLTABLEADOPT(&adopted, std::vector<TFBSYMBOL>(records));
    SUBFBPARSERENSURESORTEDINDEX(&grown);
    SUBFBPARSERENSURESORTEDINDEX(&adopted);
    SUBISPOOLSTOP();

    for (const TFBSYMBOLTABLE* t : {&grown, &adopted}) {
        EXPECT_EQ(t->SYMBOLCOUNT, alone.SYMBOLCOUNT);
        EXPECT_EQ(t->BUCKETCOUNT, alone.BUCKETCOUNT);
        EXPECT_TRUE(t->NAMEBUCKETS == alone.NAMEBUCKETS);
        EXPECT_TRUE(t->OWNERBUCKETS == alone.OWNERBUCKETS);
        EXPECT_TRUE(std::equal(alone.NAMECHAIN.begin(), alone.NAMECHAIN.begin() + alone.SYMBOLCOUNT, t->NAMECHAIN.begin()));
        EXPECT_TRUE(std::equal(alone.OWNERCHAIN.begin(), alone.OWNERCHAIN.begin() + alone.SYMBOLCOUNT, t->OWNERCHAIN.begin()));
        EXPECT_TRUE(t->SORTEDINDEX == alone.SORTEDINDEX);
    }
    // Equal names keep the order of their symbols.
    for (intptr_t p = 1; p < alone.SORTEDCOUNT; ++p) {
        const TFBSYMBOL &a = alone.SYMBOLS[alone.SORTEDINDEX[p - 1]], &b = alone.SYMBOLS[alone.SORTEDINDEX[p]];
        if (a.NAME == b.NAME) {
            ASSERT_LT(alone.SORTEDINDEX[p - 1], alone.SORTEDINDEX[p]);
        }
    }
}
