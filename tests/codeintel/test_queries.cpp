// Questions answered from the active buffer, the project and the header cache together.
#include "test_queries_fixture.h"

namespace {

class CrossTableQueries : public IntelTest {};

// Takes the lock for this one query and hands it on through HELD(), so a caller should not hold it
// already.
std::string Resolve(const std::string& expr, const std::string& scope, intptr_t line) {
    THISLOCK lock;
    return FNISRESOLVEEXPRTYPEALLTABLES(lock.HELD(), 0, expr, scope, line);
}

std::string Expand(const std::string& type) {
    THISLOCK lock;
    return FNISEXPANDTYPEALIASALLTABLES(lock.HELD(), 0, type);
}

}  // namespace

// Needs no fixture, as the function works on the text alone. Modifiers with no name leave "", and
// a procedure type yields its result type.
TEST(CleanBaseType, StripsModifiersStarsAndParentheses) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"", ""},
        {"ptr", ""},
        {"Const Ptr", ""},
        {"zstring ptr", "zstring"},
        {"Const Unsigned Integer", "Integer"},
        {"Unsigned Long", "Long"},
        {"MyType Ptr Ptr", "MyType"},
        {"Foo*", "Foo"},
        {"ZString * 10", "ZString"},
        {"Sub(x As Integer) As Foo", "Foo"},
    };
    for (const auto& c : cases) EXPECT_EQ(FNISEXTRACTCLEANBASETYPE(c.text), c.want) << c.text;
}

TEST_F(CrossTableQueries, AliasesAcrossTablesStopAtCyclesAndAfterTwelveSteps) {
    Load(0, "Type A As B\n", "/p/a.bas");
    Load(1, "Type B As C\nType C\n  v As Integer\nEnd Type\nType Loop1 As Loop2\nType Loop2 As Loop1\n"
            "Type Foo As FOO\n", "/p/b.bi");
    // A leads from the active table to B in the project table and on to C, a Type with a body,
    // where the walk ends.
    EXPECT_EQ(Expand("A ptr"), "C");
    // Loop1 and Loop2 name each other, so the walk comes back to where it began and must stop.
    EXPECT_EQ(Expand("Loop1"), "Loop1");
    // Names match without regard to case, so Foo As FOO is an alias of itself.
    EXPECT_EQ(Expand("Foo"), "Foo");
    EXPECT_EQ(Expand(""), "");

    std::string chain;
    // Thirteen aliases, T0 to T12, the last naming T13: twelve steps from T0 reach T12, and the
    // thirteenth is not taken.
    for (int i = 0; i < 13; ++i) chain += "Type T" + std::to_string(i) + " As T" + std::to_string(i + 1) + "\n";
    Load(1, chain, "/p/chain.bi");
    EXPECT_EQ(Expand("T0"), "T12");
}

TEST_F(CrossTableQueries, HeaderAliasFollowedOnlyWhenTheHeaderIsVisible) {
    Load(2, "Type HWND As HANDLE\n", "/inc/win.bi");
    // The alias is already in the cache, but no header has been marked visible, so the name comes
    // back unchanged.
    EXPECT_EQ(Expand("HWND"), "HWND");
    SetVisibleHeaders({"/inc/win.bi"});
    EXPECT_EQ(Expand("HWND"), "HANDLE");
}

TEST_F(CrossTableQueries, MemberChainCrossesIntoCachedHeaders) {
    Load(0, "Dim a As T1\nWith a\n  Print .b\nEnd With\n", "/p/main.bas");
    Load(2, "Type T1\n  b As T2 Ptr\nEnd Type\nType T2\n  c As Long\nEnd Type\n", "/inc/t.bi");
    SetVisibleHeaders({"/inc/t.bi"});
    struct Case {
        const char* expr;
        intptr_t line;
        const char* want;
    } cases[] = {
        {"a.b.c", 1, "Long"},
        {"a.b->", 1, "T2"},
        {"a.b.missing", 1, ""},
        {".b->c", 3, "Long"},
        {".b", 1, ""},  // outside every With block
        {"", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Resolve(c.expr, "", c.line), c.want) << c.expr;
}

TEST_F(CrossTableQueries, DefinitionPrefersABodyInAnyTableOverADeclaration) {
    Load(0, "Declare Sub Work()\nDeclare Sub Lonely()\nWork()\n", "/p/main.bas");
    Load(1, "Sub Work()\nEnd Sub\n", "/p/work.bas");
    // Taken only after both Loads, which lock for themselves.
    THISLOCK lock;
    TFBSYMBOL s;
    // The active table has just the declaration, yet the body in the project table wins; "work"
    // also finds Work.
    ASSERT_TRUE(FNISFINDDEFINITIONALLTABLES(lock.HELD(), 0, "work", "", s, 3));
    EXPECT_EQ(s.KIND, FBSYM_SUB);
    EXPECT_EQ(s.FILEPATH, "/p/work.bas");
    // With no body anywhere, the declaration is the answer.
    ASSERT_TRUE(FNISFINDDEFINITIONALLTABLES(lock.HELD(), 0, "Lonely", "", s, 3));
    EXPECT_EQ(s.KIND, FBSYM_DECLARE);
    EXPECT_FALSE(FNISFINDDEFINITIONALLTABLES(lock.HELD(), 0, "nowhere", "", s, 3));
}

TEST_F(CrossTableQueries, HeaderDefinitionNeedsAVisibleHeader) {
    Load(2, "Sub FromHeader()\nEnd Sub\n", "/inc/h.bi");
    THISLOCK lock;
    TFBSYMBOL s;
    EXPECT_FALSE(FNISFINDDEFINITIONALLTABLES(lock.HELD(), 0, "FromHeader", "", s, 1));
    // Filled in directly, since SetVisibleHeaders would take the lock this test already holds. The
    // set and the ready flag are changed together, as there.
    FNVISITEDSETTESTANDADD(G_TVISIBLEHEADERSSET, "/inc/h.bi");
    G_BVISIBLEHEADERSREADY = true;
    EXPECT_TRUE(FNISFINDDEFINITIONALLTABLES(lock.HELD(), 0, "FromHeader", "", s, 1));
}

TEST_F(CrossTableQueries, MembersUpTheExtendsChainAndQualifiedMethods) {
    Load(0,
         "Type Base0\n  id As Long\nEnd Type\n"
         "Type Mid1 Extends Base0\nEnd Type\n"
         "Type Leaf Extends Mid1\n  Declare Sub Run()\nEnd Type\n"
         "Sub Leaf.Paint()\nEnd Sub\n"
         "Dim obj As Leaf\n"
         "Sub id()\nEnd Sub\n",
         "/p/m.bas");
    THISLOCK lock;
    TFBSYMBOL s;
    // The search climbs from Leaf through Mid1 to Base0 and must return the field, although a Sub
    // named id stands at file level.
    ASSERT_TRUE(FNISFINDMEMBERALLTABLES(lock.HELD(), 0, "obj.", "id", "", 13, s));
    EXPECT_EQ(s.KIND, FBSYM_FIELD);
    EXPECT_EQ(s.OWNER, "Base0");
    // Paint is not declared inside Leaf; it is found through the qualified name of its body, which
    // the symbol keeps whole.
    ASSERT_TRUE(FNISFINDMEMBERALLTABLES(lock.HELD(), 0, "obj.", "Paint", "", 13, s));
    EXPECT_EQ(s.NAME, "Leaf.Paint");
    // Nothing as a member: the plain name is looked up.
    ASSERT_TRUE(FNISFINDMEMBERALLTABLES(lock.HELD(), 0, "nothing.", "id", "", 13, s));
    EXPECT_EQ(s.KIND, FBSYM_SUB);
}
