// Queries on one table: include search order, scopes, visibility, expression types, definitions.
#include <sys/stat.h>

#include <string>

#include "parser_fixture.h"

namespace {

// Parses short FreeBASIC sources into the fixture's table_ and checks what the query functions
// answer for a name, scope, path and line. Expected results hang on line positions within those
// sources, because scopes, With blocks and local variables hold only for a range of lines. Some
// tests need no parsed source: the type-name helpers work on plain strings, one visibility check
// uses a hand-built symbol, and the include search runs on a temporary folder tree.
class SymbolQueries : public ParserTest {};

const char* const kShapes =
    "Type Node\n"                               // 1
    "  value As Integer\n"                      // 2
    "  next As Node Ptr\n"                      // 3
    "  Declare Function GetItem (i As Integer) As Item\n"  // 4
    "End Type\n"                                // 5
    "Type Item\n  name As String\nEnd Type\n"   // 6-8
    "Type Shape Extends Base\n  w As Double\nEnd Type\n"  // 9-11
    "Type Base\n  id As Long\nEnd Type\n"       // 12-14
    "Type A1 As Node\n"                         // 15
    "#define NODE_T A1\n"                       // 16
    "Dim p As Node Ptr\n"                       // 17
    "Dim x As String\n"                         // 18
    "Function Shape.Area () As Double\n"        // 19
    "  Dim x As Integer\n"                      // 20
    "  Return w\n"                              // 21
    "End Function\n"                            // 22
    "Dim obj As Node\n"                         // 23
    "Dim alias_v As NODE_T\n"                   // 24
    "With obj\n"                                // 25
    "  Print .value\n"                          // 26
    "End With\n"                                // 27
    "Operator Foo.+ (a As Integer) As Integer\n"  // 28
    "  Dim opLocal As Integer\n"                // 29
    "End Operator\n";                           // 30

}  // namespace

TEST_F(SymbolQueries, ExpressionTypes) {
    Parse(kShapes);
    struct Case {
        const char* expr;
        const char* scope;
        intptr_t line;
        // Pointers are followed and the Ptr is dropped, so "p->next->" with no member yet gives
        // Node. For alias_v.value the chain is NODE_T, A1, Node, then the field value, hence
        // Integer. An empty string means unresolved: an unknown field, an unknown name or an empty
        // expression.
        const char* want;
    } cases[] = {
        {"p->next->value", "", 23, "Integer"},
        {"p->next->", "", 23, "Node"},
        {"obj.GetItem(1).name", "", 24, "String"},
        {"(*p).value", "", 24, "Integer"},
        {"x", "Shape.Area", 20, "Integer"},
        {"x", "", 25, "String"},
        {"this", "Shape.Area", 21, "Shape"},
        {"this.id", "Shape.Area", 21, "Long"},
        {"w", "Shape.Area", 21, "Double"},
        {"alias_v.value", "", 25, "Integer"},
        {".value", "", 26, "Integer"},
        {"obj.missing", "", 25, ""},
        {"nothing", "", 25, ""},
        {"", "", 25, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, FNFBPARSERRESOLVEEXPRTYPE(&table_, c.expr, c.scope, "/p/a.bas", c.line))
            << c.expr << " in " << c.scope;
}

TEST_F(SymbolQueries, EnclosingScopeAndVisibility) {
    Parse(kShapes);
    EXPECT_EQ("Shape.Area", FNFBPARSERFINDENCLOSINGSCOPE(&table_, "/p/a.bas", 20));
    // Paths compare without regard to case, and the End Function line still belongs to the scope.
    EXPECT_EQ("Shape.Area", FNFBPARSERFINDENCLOSINGSCOPE(&table_, "/P/A.BAS", 22));
    EXPECT_EQ("", FNFBPARSERFINDENCLOSINGSCOPE(&table_, "/p/a.bas", 23));
    EXPECT_EQ("", FNFBPARSERFINDENCLOSINGSCOPE(&table_, "/p/a.bas", 29));  // operators are no scopes
    EXPECT_EQ("", FNFBPARSERFINDENCLOSINGSCOPE(&table_, "/p/b.bas", 20));
    TFBSYMBOL local;
    local.KIND = FBSYM_VARIABLE;
    local.FILEPATH = "/p/a.bas";
    local.STARTLINE = 10;
    local.ENDLINE = 20;
    struct Case {
        intptr_t start, end, line;
        const char* path;
        bool want;
    } cases[] = {
        {10, 20, 9, "/p/a.bas", false}, {10, 20, 10, "/p/a.bas", true}, {10, 20, 21, "/p/a.bas", false},
        {10, 20, 9, "/p/b.bas", true},  {10, 20, 0, "/p/a.bas", true},  {10, 10, 500, "/p/a.bas", false},
        {10, 5, 500, "/p/a.bas", true}, {0, 5, 6, "/p/a.bas", false},   {0, 5, 5, "\\p\\a.bas", true},
    };
    for (const Case& c : cases) {
        local.STARTLINE = c.start;
        local.ENDLINE = c.end;
        EXPECT_EQ(c.want, FNISSYMBOLVISIBLEATLINE(local, c.line, c.path)) << c.start << "-" << c.end << "@" << c.line;
    }
    local.KIND = FBSYM_PARAM;
    EXPECT_TRUE(FNISSYMBOLVISIBLEATLINE(local, 1000, "/p/a.bas"));
}

TEST_F(SymbolQueries, LocalsBeforeGlobalsAndSpans) {
    Parse("Dim x As Long\n"
          "Sub P\n"
          "  Dim x As Integer\n"
          "End Sub\n"
          "Dim y As Byte\n"
          "Scope\n  Dim y As Short\nEnd Scope\n"
          "' end\n");
    EXPECT_EQ("Integer", FNLOOKUPSYMBOLDATATYPE(&table_, "x", "P", false, 3, "/p/a.bas"));
    // The suffix is removed before the lookup, and the declared type Long wins over the Integer
    // that % would imply.
    EXPECT_EQ("Long", FNLOOKUPSYMBOLDATATYPE(&table_, "x%", "", false, 5, "/p/a.bas"));
    EXPECT_EQ("Short", FNLOOKUPSYMBOLDATATYPE(&table_, "y", "", false, 7, "/p/a.bas"));   // shorter span
    EXPECT_EQ("Byte", FNLOOKUPSYMBOLDATATYPE(&table_, "y", "", false, 9, "/p/a.bas"));    // scope closed
}

TEST_F(SymbolQueries, TypeNameHelpers) {
    struct Case {
        const char* in;
        // Qualifiers, pointer marks and string lengths are dropped, while a dotted name stays
        // whole. A function type gives its return type, and a lone Ptr leaves nothing.
        const char* base;
    } bases[] = {{"ZString * 10", "ZString"}, {"Const ZString Ptr", "ZString"}, {"Unsigned Integer", "Integer"},
                 {"Foo.Bar Ptr", "Foo.Bar"}, {"Ptr", ""}, {"Function(x As Integer) As Long", "Long"}};
    for (const Case& c : bases) EXPECT_EQ(c.base, FNEXTRACTBASETYPENAME(c.in)) << c.in;
    struct Strip {
        const char* in;
        const char* out;
    } strips[] = {{"items(3)", "items"}, {"p[2]", "p"}, {"(*pp)", "pp"}, {"@a", "a"}, {"(a)(b)", ""},
                  {" ** q ", "q"}};
    for (const Strip& c : strips) EXPECT_EQ(c.out, FNSTRIPCALLANDINDEXSUFFIX(c.in)) << c.in;
    EXPECT_EQ("x", FNSTRIPSUFFIX("x$"));
    // A lone suffix character is kept, so stripping does not empty the name.
    EXPECT_EQ("$", FNSTRIPSUFFIX("$"));
    EXPECT_EQ("Long", FNINFERSUFFIXTYPE("n&"));
    EXPECT_TRUE(FNTYPEHASPOINTER(" integer PTR"));
    EXPECT_FALSE(FNTYPEHASPOINTER("Integer"));
    EXPECT_TRUE(FNTYPEHASPOINTER("Any Pointer"));
}

TEST_F(SymbolQueries, AliasChainStopsAfterEightExpansions) {
    std::string src;
    // Builds T0 As T1 up to T8 As T9; T9 itself is never declared.
    for (int i = 0; i < 9; ++i) src += "Type T" + std::to_string(i) + " As T" + std::to_string(i + 1) + "\n";
    Parse(src);
    EXPECT_EQ("T8", FNEXPANDTYPEALIAS(&table_, "T0"));
    // T1 needs exactly eight expansions to reach T9, whereas T0 needs nine and stops one short.
    EXPECT_EQ("T9", FNEXPANDTYPEALIAS(&table_, "T1"));
    EXPECT_EQ("Other", FNEXPANDTYPEALIAS(&table_, " Other "));
}

TEST_F(SymbolQueries, InheritanceIsFollowedSixteenTypesDeep) {
    std::string src = "Type L0\n  deep As Integer\nEnd Type\n";
    for (int i = 1; i <= 16; ++i)
        src += "Type L" + std::to_string(i) + " Extends L" + std::to_string(i - 1) + "\n  f" + std::to_string(i) +
               " As Byte\nEnd Type\n";
    Parse(src);
    EXPECT_EQ("Integer", FNLOOKUPFIELDWITHINHERITANCE(&table_, "deep", "L15"));  // 16th type examined
    EXPECT_EQ("", FNLOOKUPFIELDWITHINHERITANCE(&table_, "deep", "L16"));         // would be the 17th
    // L16 down to L1 is sixteen types, so f1 is just within reach; field and type names both
    // ignore case.
    EXPECT_EQ("Byte", FNLOOKUPFIELDWITHINHERITANCE(&table_, "F1", "l16"));
    EXPECT_EQ("L3", FNGETMETHODOWNERTYPE(&table_, "l3"));
    // A known type name comes back in its declared spelling; otherwise the last dotted part is cut
    // off, and a name with no dot gives nothing.
    EXPECT_EQ("N.Shape", FNGETMETHODOWNERTYPE(&table_, " N.Shape.Area "));
    EXPECT_EQ("", FNGETMETHODOWNERTYPE(&table_, "free"));
}

TEST_F(SymbolQueries, DefinitionPrefersBodiesThenDeclarations) {
    Parse("Declare Function F (x As Integer) As Integer\n"
          "Declare Sub OnlyDeclared ()\n"
          "Type Shape\n  w As Double\nEnd Type\n"
          "Sub Shape.Grow ()\n  Dim k As Integer\n  w = 2\nEnd Sub\n"
          "Function F (x As Integer) As Integer\n  Return x\nEnd Function\n");
    TFBSYMBOL out;
    ASSERT_TRUE(FNFBPARSERFINDDEFINITION(&table_, "f", "", out, 20, "/p/a.bas"));
    EXPECT_EQ(FBSYM_FUNCTION, out.KIND);
    EXPECT_EQ(10, out.STARTLINE);
    ASSERT_TRUE(FNFBPARSERFINDDEFINITION(&table_, "OnlyDeclared", "", out, 20, "/p/a.bas"));
    EXPECT_EQ(FBSYM_DECLARE, out.KIND);
    ASSERT_TRUE(FNFBPARSERFINDDEFINITION(&table_, "k", "Shape.Grow", out, 7, "/p/a.bas"));
    EXPECT_EQ(FBSYM_VARIABLE, out.KIND);
    // The field is reached through the Shape part of the scope name, which is why the same query
    // with an empty scope fails below.
    ASSERT_TRUE(FNFBPARSERFINDDEFINITION(&table_, "w", "Shape.Grow", out, 8, "/p/a.bas"));
    EXPECT_EQ(FBSYM_FIELD, out.KIND);
    ASSERT_TRUE(FNFBPARSERFINDDEFINITION(&table_, "x", "F", out, 11, "/p/a.bas"));
    EXPECT_EQ(FBSYM_PARAM, out.KIND);
    // A marker to show that failed searches leave the caller's symbol untouched.
    out.NAME = "kept";
    EXPECT_FALSE(FNFBPARSERFINDDEFINITION(&table_, "w", "", out, 8, "/p/a.bas"));  // fields are not globals
    EXPECT_FALSE(FNFBPARSERFINDDEFINITION(&table_, "", "", out, 8, "/p/a.bas"));
    EXPECT_EQ("kept", out.NAME);
}

TEST(IncludeSearch, OrderOfFolders) {
    std::string root = MakeTempDir("zunvar-inc");
    // The last entry makes a directory named dir.bi beside the source file, ahead of the real file
    // in the compiler folder.
    for (const char* d : {"/p/src", "/p/inc", "/sdk/inc", "/fbc/inc", "/p/src/dir.bi"})
        ASSERT_EQ(0, std::system(("mkdir -p '" + root + d + "'").c_str()));
    ASSERT_TRUE(WriteFile(root + "/p/inc/windows.bi", ""));
    ASSERT_TRUE(WriteFile(root + "/fbc/inc/windows.bi", ""));
    ASSERT_TRUE(WriteFile(root + "/fbc/inc/crt.bi", ""));
    ASSERT_TRUE(WriteFile(root + "/sdk/inc/sdk.bi", ""));
    ASSERT_TRUE(WriteFile(root + "/p/src/local.bi", ""));
    ASSERT_TRUE(WriteFile(root + "/fbc/inc/dir.bi", ""));
    // Opening a FIFO for reading normally blocks until a writer appears, so a lookup that opened
    // its candidates could hang here.
    ASSERT_EQ(0, mkfifo((root + "/p/src/pipe.bi").c_str(), 0600));  // looked at, never waited on
    // A blank entry, a folder relative to PROJECTDIR and an absolute folder.
    std::string projIncs[] = {" ", "inc", root + "/sdk/inc"};
    TFBPARSERPATHS paths;
    paths.FILEDIR = root + "/p/src";
    paths.PROJECTDIR = root + "/p/";
    paths.PROJINCLUDEDIRS = projIncs;
    // Must equal the number of entries in projIncs.
    paths.PROJINCLUDEDIRCOUNT = 3;
    paths.COMPILERINCLUDEDIR2 = root + "/fbc/inc";
    struct Case {
        std::string name, want;
    } cases[] = {
        {"windows.bi", root + "/p/inc/windows.bi"},
        {"local.bi", root + "/p/src/local.bi"},
        {"\\sdk.bi", root + "/sdk/inc/sdk.bi"},
        {"crt.bi", root + "/fbc/inc/crt.bi"},
        {"dir.bi", root + "/fbc/inc/dir.bi"},  // a folder of that name is no include file
        {"pipe.bi", root + "/p/src/pipe.bi"},
        {"missing.bi", ""},
        {"", ""},
        {root + "/p/src/local.bi", root + "/p/src/local.bi"},
    };
    // windows.bi exists in both the project and compiler include folders, and the project's copy
    // wins. A leading backslash is ignored, and an absolute name resolves to itself.
    for (const Case& c : cases) EXPECT_EQ(c.want, FNFBRESOLVEINCLUDEPATH(c.name, paths)) << c.name;
    // Joining turns backslashes into slashes and leaves a single separator; an empty folder gives
    // an empty result, not a bare relative name.
    EXPECT_EQ("C:/sdk/x.bi", FNJOINDIRANDREL("C:\\sdk\\", "\\x.bi"));
    EXPECT_EQ("", FNJOINDIRANDREL("", "x.bi"));
    RemoveTree(root);
}
