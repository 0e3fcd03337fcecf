// The FreeBASIC parser over small fixtures: procedures, types, enums, declarators, directives, blocks.
#include <string>

#include "parser_fixture.h"

namespace {

// Adds nothing to ParserTest; the name groups the tests. They fill table_ through Parse, then read
// symbols back with Find or from table_ itself. Expected lines count from 1.
class FbParser : public ParserTest {};

}  // namespace

TEST_F(FbParser, QualifiedProcedureInNamespace) {
    Parse("Namespace N\nSub Foo.Bar (ByVal x As Integer)\n  Dim y As String\nEnd Sub\nEnd Namespace\n");
    // The lookup name carries the namespace, but OWNER holds just the "Foo" written before the dot
    // in the header. The parameter and the local differ: their OWNER is the full "N.Foo.Bar".
    const TFBSYMBOL* sub = Find("N.Foo.Bar", FBSYM_SUB);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ("Foo", sub->OWNER);
    EXPECT_EQ("(ByVal x As Integer)", sub->SIGNATURE);
    EXPECT_EQ(2, sub->STARTLINE);
    EXPECT_EQ(4, sub->ENDLINE);
    EXPECT_EQ("/p/a.bas", sub->FILEPATH);
    const TFBSYMBOL* x = Find("x", FBSYM_PARAM);
    ASSERT_NE(nullptr, x);
    EXPECT_EQ("N.Foo.Bar", x->OWNER);
    EXPECT_EQ("Integer", x->TYPETEXT);
    EXPECT_EQ(1, x->ISPRIVATE);
    EXPECT_EQ(4, x->ENDLINE);
    const TFBSYMBOL* y = Find("y", FBSYM_VARIABLE);
    ASSERT_NE(nullptr, y);
    EXPECT_EQ("N.Foo.Bar", y->OWNER);
    EXPECT_EQ(3, y->STARTLINE);
    EXPECT_EQ(4, y->ENDLINE);
}

TEST_F(FbParser, ProcedureHeaders) {
    Parse("Private Sub A\nEnd Sub\nSub B\nEnd Sub\n"
          "Declare Function F (x As Integer) As Integer\n"
          "Static Sub S\n"
          "Function f$ ()\nEnd Function\n"
          "Declare Function g (a As Integer) As Long Ptr\n"
          "Constructor Foo ()\nEnd Constructor\n"
          "Function Multi (a As Integer, _\n   b As String = \"x\") As Double\nEnd Function\n"
          "Function Broken (a As Integer,\n b As String) As Double\nEnd Function\n"
          "Operator Foo.[] (ByVal i As Integer) ByRef As Integer\nEnd Operator\n"
          "Declare Function printf cdecl (ByVal fmt As ZString Ptr, ...) As Long\n"
          "Sub Logf (fmt As String, ... )\nEnd Sub\n");
    // F and f differ only in case, so the kind tells the Declare from the function with a body. S
    // is stored as FBSYM_DECLARE although its header has no Declare. The "$" of f$ leaves the name
    // and turns up as type String.
    struct Case {
        const char* name;
        intptr_t kind;
        const char* type;
        const char* sig;
        const char* owner;
        int priv, ptr;
    } cases[] = {
        {"A", FBSYM_SUB, "", "", "", 1, 0},
        {"B", FBSYM_SUB, "", "", "", 0, 0},
        {"F", FBSYM_DECLARE, "Integer", "(x As Integer)", "", 0, 0},
        {"S", FBSYM_DECLARE, "", "", "", 0, 0},
        {"f", FBSYM_FUNCTION, "String", "()", "", 0, 0},
        {"g", FBSYM_DECLARE, "Long Ptr", "(a As Integer)", "", 0, 1},
        {"Foo", FBSYM_CONSTRUCTOR, "", "()", "Foo", 0, 0},
        {"Multi", FBSYM_FUNCTION, "Double", "(a As Integer, b As String = \"x\")", "", 0, 0},
        {"Broken", FBSYM_FUNCTION, "", "", "", 0, 0},  // a list broken without "_" ends the header
        {"Foo.[]", FBSYM_OPERATOR, "Integer", "(ByVal i As Integer)", "Foo", 0, 0},
        {"printf", FBSYM_DECLARE, "Long", "(ByVal fmt As ZString Ptr, ...)", "", 0, 0},
        {"Logf", FBSYM_SUB, "", "(fmt As String, ...)", "", 0, 0},
    };
    for (const Case& c : cases) {
        const TFBSYMBOL* s = Find(c.name, c.kind);
        ASSERT_NE(nullptr, s) << c.name;
        EXPECT_EQ(c.type, s->TYPETEXT) << c.name;
        // SIGNATURE is not a plain copy of the source: Multi's "_" and line break shrink to one
        // space, and the blank in "... )" of Logf disappears.
        EXPECT_EQ(c.sig, s->SIGNATURE) << c.name;
        EXPECT_EQ(c.owner, s->OWNER) << c.name;
        EXPECT_EQ(c.priv, s->ISPRIVATE) << c.name;
        EXPECT_EQ(c.ptr, s->ISPOINTER) << c.name;
    }
    EXPECT_EQ(nullptr, Find("x", FBSYM_PARAM));  // declarations add no parameters
    const TFBSYMBOL* b = Find("b", FBSYM_PARAM);
    ASSERT_NE(nullptr, b);  // the continued list of Multi
    // Broken also has a b, on the line after its cut header, so the owner shows which list this
    // parameter came from.
    EXPECT_EQ("Multi", b->OWNER);
}

TEST_F(FbParser, TypesUnionsFieldsAndMethods) {
    Parse("Namespace A\nNamespace B\nType T Extends Base\n"
          "  Private: x As Integer\n"
          "  flags : 4 As Integer\n"
          "  As Integer p, q\n"
          "  name As ZString * 10\n"
          "  Declare Constructor ()\n"
          "  Declare Function GetItem (i As Integer) As Node Ptr\n"
          "  Declare Operator [] (i As Integer) As Integer\n"
          "  Const LIMIT = 5\n"
          "  Union\n    lo As Short\n  End Union\n"
          "End Type\nEnd Namespace\n"
          "Type O Extends Object\nEnd Type\n"
          "End Namespace\n"
          "Type Handle As Any Ptr\n");
    const TFBSYMBOL* t = Find("A.B.T", FBSYM_TYPE);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ("Base", t->BASETYPE);
    EXPECT_EQ(3, t->STARTLINE);
    EXPECT_EQ(15, t->ENDLINE);
    const TFBSYMBOL* o = Find("A.O", FBSYM_TYPE);
    ASSERT_NE(nullptr, o);
    // Object is FreeBASIC's built-in root type, so extending it is stored as having no base, while
    // a written base such as Base is kept by name.
    EXPECT_EQ("", o->BASETYPE);
    struct Case {
        const char* name;
        intptr_t kind;
        const char* type;
        const char* sig;
    } cases[] = {
        {"x", FBSYM_FIELD, "Integer", ""},
        {"flags", FBSYM_FIELD, "Integer", ""},
        {"p", FBSYM_FIELD, "Integer", ""},
        {"q", FBSYM_FIELD, "Integer", ""},
        {"name", FBSYM_FIELD, "ZString * 10", ""},
        {"constructor", FBSYM_DECLARE, "", "()"},
        {"GetItem", FBSYM_DECLARE, "Node Ptr", "(i As Integer)"},
        {"[]", FBSYM_DECLARE, "Integer", "(i As Integer)"},
        {"LIMIT", FBSYM_CONST, "", ""},
        {"lo", FBSYM_FIELD, "Short", ""},
    };
    // Members of the unnamed Union belong to the enclosing type, so lo has owner A.B.T. The bit
    // width in "flags : 4" is not part of the type, whereas the length in "ZString * 10" is. "As
    // Integer p, q" gives its type to both names.
    for (const Case& c : cases) {
        const TFBSYMBOL* s = Find(c.name, c.kind);
        ASSERT_NE(nullptr, s) << c.name;
        EXPECT_EQ(c.type, s->TYPETEXT) << c.name;
        EXPECT_EQ(c.sig, s->SIGNATURE) << c.name;
        EXPECT_EQ("A.B.T", s->OWNER) << c.name;
        // The "Private:" label does not reach ISPRIVATE; x has 0 like the members after it.
        EXPECT_EQ(0, s->ISPRIVATE) << c.name;
    }
    EXPECT_EQ(1, Find("GetItem")->ISPOINTER);
    const TFBSYMBOL* alias = Find("Handle", FBSYM_TYPE);
    ASSERT_NE(nullptr, alias);
    EXPECT_EQ("Any Ptr", alias->TYPETEXT);
    EXPECT_EQ(1, alias->ISPOINTER);
}

TEST_F(FbParser, EnumsAndConstants) {
    Parse("Enum Color : Red, Green = 5, Blue : End Enum\n"
          "Private Enum Explicit\n  One\n  Two = F(1, Three)\nEnd Enum\n"
          "Const MAXV = 10, NAME$ = \"n\", PI As Double = 3.14\n");
    const TFBSYMBOL* e = Find("Color", FBSYM_ENUM);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, e->ENDLINE);
    for (const char* m : {"Red", "Green", "Blue"}) {
        const TFBSYMBOL* s = Find(m, FBSYM_CONST);
        ASSERT_NE(nullptr, s) << m;
        EXPECT_EQ("Color", s->TYPETEXT);
        EXPECT_EQ("Color", s->OWNER);
        EXPECT_EQ(1, s->ENDLINE);
    }
    // Explicit is a keyword here, not a name. The enum has no name to lend, so its constants get
    // type Integer and an empty owner, and Private on the enum marks them private.
    EXPECT_EQ(nullptr, Find("Explicit"));
    for (const char* m : {"One", "Two", "Three"}) {
        const TFBSYMBOL* s = Find(m, FBSYM_CONST);
        ASSERT_NE(nullptr, s) << m;
        EXPECT_EQ("Integer", s->TYPETEXT);
        EXPECT_EQ("", s->OWNER);
        EXPECT_EQ(1, s->ISPRIVATE);
    }
    EXPECT_EQ("String", Find("NAME", FBSYM_CONST)->TYPETEXT);
    EXPECT_EQ("Double", Find("PI", FBSYM_CONST)->TYPETEXT);
    EXPECT_EQ(7, Find("MAXV")->ENDLINE);  // file level: visible to the last line (the EOF token's)
}

TEST_F(FbParser, TypedConstantListsGiveEveryNameTheType) {
    // A type right after Const covers the whole list, as in "a:Long b:Long". Without it each name
    // has its own, so in the last row c ends up with an empty type.
    struct Row {
        const char* src;
        const char* names;  // "name:type" of every constant, in order
    } rows[] = {
        {"Const As Long a = 1, b = 2\n", "a:Long b:Long "},
        {"Const As Long _\n  GFX_NULL = -1, GFX_BLACK = &h0, _\n  GFX_WHITE = F(1, 2)\n",
         "GFX_NULL:Long GFX_BLACK:Long GFX_WHITE:Long "},
        {"Const As ZString Ptr greeting = @\"hi\", other = 0\n", "greeting:ZString Ptr other:ZString Ptr "},
        {"Const As UInteger FLAG = 1 Shl 3\n", "FLAG:UInteger "},
        {"Type T\n  Const As Short LIMIT = 9\nEnd Type\n", "LIMIT:Short "},
        {"Const a As Byte = 1, b$ = \"x\", c = 3\n", "a:Byte b:String c: "},
    };
    for (const Row& r : rows) {
        // Start each row with an empty table, since Parse adds to it and got would list the
        // previous row's constants again.
        SUBFBSYMBOLTABLEFREE(&table_);
        SUBFBSYMBOLTABLEINIT(&table_);
        Parse(r.src);
        // One string built in table order checks names, types, order and count together, so an
        // extra constant made from the comma in F(1, 2) would show up too.
        std::string got;
        for (intptr_t i = 0; i < table_.SYMBOLCOUNT; ++i)
            if (table_.SYMBOLS[(size_t)i].KIND == FBSYM_CONST)
                got += table_.SYMBOLS[(size_t)i].NAME + ":" + table_.SYMBOLS[(size_t)i].TYPETEXT + " ";
        EXPECT_EQ(r.names, got) << r.src;
    }
    Parse("Type T\n  Const As Short LIMIT = 9\nEnd Type\n");
    EXPECT_EQ("T", Find("LIMIT", FBSYM_CONST)->OWNER);
}

TEST_F(FbParser, DeclaratorsAndVisibilityRanges) {
    Parse("Dim Shared g As Integer\n"
          "Dim As Integer a, b\n"
          "Dim c(1 To 10) As Double, d As String = \"x, y\"\n"
          "Namespace N\n  Dim Shared h As Long\nEnd Namespace\n"
          "For i As Integer = 1 To 9\nNext\n"
          "Sub P\n"
          "  For k As Long = 1 To 2\n    Dim inner As Byte\n  Next\n"
          "  Do\n    Dim w As Short\n  Loop\n"
          "  Dim open As Single\n"
          "End Sub\n"
          "For j As Integer = 1 To 2\n"
          "' last line\n");
    struct Case {
        const char* name;
        const char* type;
        const char* owner;
        intptr_t start, end;
        int priv;
    } cases[] = {
        {"g", "Integer", "", 1, 20, 0},  {"a", "Integer", "", 2, 20, 0}, {"b", "Integer", "", 2, 20, 0},
        {"c", "Double", "", 3, 20, 0},   {"d", "String", "", 3, 20, 0},  {"h", "Long", "N", 5, 5, 0},
        {"i", "Integer", "", 7, 8, 0},   {"k", "Long", "P", 10, 12, 1},  {"inner", "Byte", "P", 11, 12, 1},
        {"w", "Short", "P", 14, 15, 1},  {"open", "Single", "P", 16, 17, 1}, {"j", "Integer", "", 18, 20, 0},
    };
    for (const Case& c : cases) {
        const TFBSYMBOL* s = Find(c.name, FBSYM_VARIABLE);
        ASSERT_NE(nullptr, s) << c.name;
        EXPECT_EQ(c.type, s->TYPETEXT) << c.name;
        EXPECT_EQ(c.owner, s->OWNER) << c.name;
        EXPECT_EQ(c.start, s->STARTLINE) << c.name;
        EXPECT_EQ(c.end, s->ENDLINE) << c.name;
        // Only the variables inside Sub P are private; i and j sit in file-level For blocks and
        // stay 0.
        EXPECT_EQ(c.priv, s->ISPRIVATE) << c.name;
    }
}

TEST_F(FbParser, DirectivesAndMacros) {
    Parse("#include once \"inc/a.bi\"\n"
          "# Include \"INC/A.BI\"\n"
          "#include \"b.bi\"\n"
          "#define MAXLEN 260\n"
          "#define INT_T Integer\n"
          "#define X (1+2)\n"
          "#define SQ(v) ((v) * (v))\n"
          "#define LOGF(fmt, args...) printf(fmt, args)\n"
          "#macro M(a, b)\n  Dim hidden As Integer\n#endmacro\n"
          "Dim after As Integer\n");
    // The second line names the same file in other case, so it adds nothing and the first spelling
    // stays.
    EXPECT_EQ((std::vector<std::string>{"inc/a.bi", "b.bi"}), table_.INCLUDES);
    struct Case {
        const char* name;
        const char* type;
        const char* sig;
    } cases[] = {{"MAXLEN", "", ""}, {"INT_T", "Integer", ""}, {"X", "", "(1 + 2)"}, {"SQ", "", "(v)"},
                 {"M", "", "(a, b)"}, {"LOGF", "", "(fmt, args...)"}};
    // A value that is a type name becomes TYPETEXT, as with INT_T, while 260 leaves it empty. Text
    // in SIGNATURE gets regular spacing, so "(1+2)" reads back as "(1 + 2)".
    for (const Case& c : cases) {
        const TFBSYMBOL* s = Find(c.name, FBSYM_MACRO);
        ASSERT_NE(nullptr, s) << c.name;
        EXPECT_EQ(c.type, s->TYPETEXT) << c.name;
        EXPECT_EQ(c.sig, s->SIGNATURE) << c.name;
    }
    EXPECT_EQ(nullptr, Find("hidden"));
    ASSERT_NE(nullptr, Find("after", FBSYM_VARIABLE));
    EXPECT_EQ(12, Find("after")->STARTLINE);
}

TEST_F(FbParser, WithRangesJoinNestedTargets) {
    Parse("With parent\n  With .child\n    Dim v As Integer\n  End With\nEnd With\n"
          "Sub S\n  With *p\n  End With\nEnd Sub\n");
    // Stop on a wrong count, since the entries are indexed directly below. Ranges are stored in
    // order of opening: the outer one comes first although it closes last.
    ASSERT_EQ(3, table_.WITHCOUNT);
    EXPECT_EQ("parent", table_.WITHRANGES[0].TARGET);
    EXPECT_EQ(5, table_.WITHRANGES[0].ENDLINE);
    // A target that begins with a dot is joined to that of the enclosing With.
    EXPECT_EQ("parent.child", table_.WITHRANGES[1].TARGET);
    EXPECT_EQ(2, table_.WITHRANGES[1].STARTLINE);
    EXPECT_EQ(4, table_.WITHRANGES[1].ENDLINE);
    EXPECT_EQ("*p", table_.WITHRANGES[2].TARGET);
    EXPECT_EQ(0, Find("v")->ISPRIVATE);
}

TEST_F(FbParser, TwoFilesInOneTableAndExternBlocks) {
    Parse("Dim one As Integer\n\n\n", "/p/one.bas");
    Parse("Extern \"C\"\nDeclare Sub cfun (x As Integer)\nEnd Extern\nDim two As Integer\n", "/p/two.bas");
    EXPECT_EQ("/p/one.bas", Find("one")->FILEPATH);
    EXPECT_EQ(4, Find("one")->ENDLINE);
    EXPECT_EQ("/p/two.bas", Find("two")->FILEPATH);
    EXPECT_EQ(5, Find("two")->ENDLINE);
    ASSERT_NE(nullptr, Find("cfun", FBSYM_DECLARE));
}

TEST_F(FbParser, DeepBlocksAreBounded) {
    std::string src = "Sub Deep\n";
    for (int i = 0; i < 35; ++i) src += "Do\n";
    src += "Dim z As Integer\n";
    for (int i = 0; i < 35; ++i) src += "Loop\n";
    src += "End Sub\n";
    Parse(src);
    const TFBSYMBOL* z = Find("z");
    ASSERT_NE(nullptr, z);
    EXPECT_EQ(37, z->STARTLINE);
    // The exact end of z at this depth is left open; its range just has to reach past its own
    // line.
    EXPECT_GT(z->ENDLINE, z->STARTLINE);
    EXPECT_EQ(73, Find("Deep")->ENDLINE);
}
