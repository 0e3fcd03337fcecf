// The header generator's text logic: line scan, guard and layout, include placement, blank-line cut.
#include <gtest/gtest.h>

#include "plugins/declsplit_addon/header_split.cpp"
#include "plugins/point_module.h"

namespace {

// The Part's module: a private function adds nothing to the header and stays in the module.
const std::string kModule = kPointModule +
                            "\n"
                            "Private Function Calc (a As Integer) As Integer\n"
                            "    Const K = 2\n"
                            "    Return a * K\n"
                            "End Function\n";
const std::string& kModuleHeader = kPointHeader;

// Expects text with bare LF line ends; a CR LF already in it would come out as CR CR LF.
std::string crlf(std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The guard block around a header body ("" for none).
std::string header_around(const std::string& body) {
    // The guard fits the header name module.bi only, so callers must generate under that name. A
    // body that is not empty brings its own closing blank line.
    return "#ifndef __MODULE_BI__\n#define __MODULE_BI__\n\n" + body + "#endif\n";
}

TEST(HeaderGenerator, PointDrawCalcModule) {
    // In this mode an empty MODULETEXT means that there is no new module text, not that the module
    // should be emptied. NAMES is filled in as well, without the private Calc.
    THGRESULT only = FNHGGENERATE(kModule, "module.bi", HG_MODE_GENERATE_ONLY);
    EXPECT_EQ(only.HEADERTEXT, kModuleHeader);
    EXPECT_EQ(only.MODULETEXT, "");
    EXPECT_EQ(only.NAMES, "Draw\n");

    // The module has no #include to follow, so the new one goes on top with a blank line after it.
    // The second blank line is the one that stood between the Type block and Draw.
    THGRESULT ex = FNHGGENERATE(kModule, "module.bi", HG_MODE_EXTRACT);
    EXPECT_EQ(ex.HEADERTEXT, kModuleHeader);
    EXPECT_EQ(ex.MODULETEXT,
              "#include Once \"module.bi\"\n\n"
              "\n"
              "Public Sub Draw (p As Point)\n"
              "    Print p.x\n"
              "End Sub\n"
              "\n"
              "Private Function Calc (a As Integer) As Integer\n"
              "    Const K = 2\n"
              "    Return a * K\n"
              "End Function\n");

    // Converting the input must give the same result as converting the output, so no inserted line
    // may bring a bare LF into a CR LF module.
    THGRESULT crlf_ex = FNHGGENERATE(crlf(kModule), "module.bi", HG_MODE_EXTRACT);
    EXPECT_EQ(crlf_ex.HEADERTEXT, crlf(kModuleHeader));
    EXPECT_EQ(crlf_ex.MODULETEXT, crlf(ex.MODULETEXT));
}

struct ScanCase {
    const char* name;
    const char* module;
    const char* header_body;  // between the guard lines and "#endif"
};

// In the first case each line loses its comment and its underscore, the rest is joined with one
// blank, and Public gives way to Declare. In the second the quote is still open at the line's end,
// so the apostrophe on the next line is text and not a comment. The name a_ has no blank before
// its underscore, so Const C on the next line stands by itself.
const ScanCase kScanCases[] = {
    {"continuations join with one blank, comments dropped",
     "Public Function Sum (a As Integer, _ ' first\n"
     "                     b As Integer _   ' second\n"
     "                     ) As Integer\n"
     "    Return a + b\n"
     "End Function\n",
     "Declare Function Sum (a As Integer, b As Integer ) As Integer\n\n"},
    {"a quote left open continues into the joined line", "Sub Q (s = \"a _\n   ' b\") _ ' c\n   As Long\nEnd Sub\n",
     "Declare Sub Q (s = \"a ' b\") As Long\n\n"},
    {"an underscore ending a word continues nothing", "Dim a_\nConst C = 1\n", "Const C = 1\n\n"},
    {"member procedures skipped, a later Type still found",
     "Sub Foo.Bar ()\n    Const X = 1\n    Type Inner\n    End Type\nEnd Sub\nType After\n    a As Integer\nEnd Type\n",
     "Type After\n    a As Integer\nEnd Type\n\n"},
    {"modifiers", "Static Sub S1\nEnd Sub\nPublic Virtual Function F1 () As Integer\nEnd Function\n",
     "Declare Static Sub S1\nDeclare Virtual Function F1 () As Integer\n\n"},
    {"private and existing declarations stay",
     "Declare Sub Old\nPrivate Const P = 1\nPrivate Sub Hidden\n    Const Q = 2\nEnd Sub\nDim v As Integer\n", ""},
    {"consts, defines, aliases, unions, enums, macros",
     "Const A = 1\nPublic Const B = 2\n#define C 3\nType Alias As Integer\nPublic Union U\n    i As Integer\nEnd "
     "Union\nEnum E\n    One\nEnd Enum\n#macro M(x)\n    Print x\n#endmacro\n",
     "Const A = 1\nPublic Const B = 2\n#define C 3\nType Alias As Integer\nPublic Union U\n    i As Integer\nEnd "
     "Union\n\nEnum E\n    One\nEnd Enum\n\n#macro M(x)\n    Print x\n#endmacro\n\n"},
    {"a block comment on its own lines is skipped whole",
     "/'\nType Hidden\nEnd Type\nSub S\n'/\nConst C = 1\n", "Const C = 1\n\n"},
    {"inside a type block a block comment is copied",
     "Type T\n    /' doc\n       more '/\n    x As Integer\nEnd Type\n",
     "Type T\n    /' doc\n       more '/\n    x As Integer\nEnd Type\n\n"},
    {"rem and a trailing apostrophe yield no tokens", "rem Sub Nope\nConst S = \"it's\" ' Sub X\n",
     "Const S = \"it's\" ' Sub X\n\n"},
    {"an unterminated block runs to the end", "Type T\n    x As Integer\nSub S\nEnd Sub\n",
     "Type T\n    x As Integer\nSub S\nEnd Sub\n\n"},
};

TEST(HeaderGenerator, LineScan) {
    for (const ScanCase& c : kScanCases)
        EXPECT_EQ(FNHGGENERATE(c.module, "module.bi", HG_MODE_GENERATE_ONLY).HEADERTEXT, header_around(c.header_body))
            << c.name;
}

TEST(HeaderGenerator, IncludePlacementAndBlankLineCut) {
    // An existing #include of the header is matched by file name without regard to folder or case,
    // and it must stand outside conditionals, where it is sure to take effect. In the blank-line
    // case, cutting the Type block brings two blank lines before it and two after it together; the
    // run of four is cut to two.
    struct {
        const char* name;
        const char* module;
        const char* want;
    } cases[] = {
        {"after the last #include or #lang", "#include \"a.bi\"\n#lang \"fb\"\nDim x As Integer\nConst C = 1\n",
         "#include \"a.bi\"\n#lang \"fb\"\n#include Once \"module.bi\"\nDim x As Integer\n"},
        {"a module naming the header outside an #include gets one", "' see MODULE.BI\nx = module.bi\nConst C = 1\n",
         "#include Once \"module.bi\"\n\n' see MODULE.BI\nx = module.bi\n"},
        {"an #include of the header in a folder counts", "#include once \"inc/Module.BI\" ' ours\nConst C = 1\n",
         "#include once \"inc/Module.BI\" ' ours\n"},
        {"an #include of the header in a conditional does not", "#if X\n#include \"module.bi\"\n#endif\nConst C = 1\n",
         "#include Once \"module.bi\"\n\n#if X\n#include \"module.bi\"\n#endif\n"},
        {"the include goes after the last one outside conditionals",
         "#include \"a.bi\"\n#ifdef W\n#include \"b.bi\"\n#endif\nConst C = 1\n",
         "#include \"a.bi\"\n#include Once \"module.bi\"\n#ifdef W\n#include \"b.bi\"\n#endif\n"},
        {"blank runs cut to two", "a = 1\n\n\nType T\n    x As Integer\nEnd Type\n\n\nb = 2\n",
         "#include Once \"module.bi\"\n\na = 1\n\n\nb = 2\n"},
        {"an unchanged module stays as it was", "#include once \"module.bi\"\nx = 1\n",
         "#include once \"module.bi\"\nx = 1\n"},
    };
    for (auto& c : cases) EXPECT_EQ(FNHGGENERATE(c.module, "module.bi", HG_MODE_EXTRACT).MODULETEXT, c.want) << c.name;
}

// What Extract & Clean cannot move without changing the program stays in the module, counted.
TEST(HeaderGenerator, ConstructsThatCannotMoveStayInTheModule) {
    // The three held numbers count definitions left behind, by reason. In the first case 3 is the
    // two Handle types and Only64, all under a condition. In the last case 4 is T, K and Inner in
    // the Namespace plus CFn in the Extern block. The single one in the second case is UNICODE,
    // which windows.bi must still see defined before it.
    struct {
        const char* name;
        const char* module;
        const char* header_body;
        const char* module_after;
        THGHELD held;
    } cases[] = {
        {"definitions inside #if / #else keep their condition",
         "#ifdef __FB_64BIT__\n    Type Handle As LongInt\n    Sub Only64\n    End Sub\n#else\n    Type Handle As "
         "Long\n#endif\n#define ALWAYS 1\nSub Go\nEnd Sub\n",
         "#define ALWAYS 1\n\nDeclare Sub Go\n\n",
         "#include Once \"module.bi\"\n\n#ifdef __FB_64BIT__\n    Type Handle As LongInt\n    Sub Only64\n    End "
         "Sub\n#else\n    Type Handle As Long\n#endif\nSub Go\nEnd Sub\n",
         {3, 0, 0}},
        {"a #define an include needs stays before it",
         "#define UNICODE\n#include \"windows.bi\"\nConst C = 1\n#define LATER 2\n", "Const C = 1\n#define LATER 2\n\n",
         "#define UNICODE\n#include \"windows.bi\"\n#include Once \"module.bi\"\n", {0, 0, 1}},
        {"a nested Type and Union move whole",
         "Type Outer\n    Union\n        Type\n            a As Short\n        End Type\n        v As Long\n    End "
         "Union\n    w As Long\nEnd Type\nDim x As Outer\n",
         "Type Outer\n    Union\n        Type\n            a As Short\n        End Type\n        v As Long\n    End "
         "Union\n    w As Long\nEnd Type\n\n",
         "#include Once \"module.bi\"\n\nDim x As Outer\n", {0, 0, 0}},
        {"Namespace and Extern blocks keep their contents",
         "Namespace NS\n    Type T\n        a As Integer\n    End Type\n    Const K = 1\n    Sub Inner\n    End "
         "Sub\nEnd Namespace\nExtern \"C\"\n    Sub CFn\n    End Sub\nEnd Extern\nSub Outer\nEnd Sub\n",
         "Declare Sub Outer\n\n",
         "#include Once \"module.bi\"\n\nNamespace NS\n    Type T\n        a As Integer\n    End Type\n    Const K = "
         "1\n    Sub Inner\n    End Sub\nEnd Namespace\nExtern \"C\"\n    Sub CFn\n    End Sub\nEnd Extern\nSub "
         "Outer\nEnd Sub\n",
         {0, 4, 0}},
    };
    for (auto& c : cases) {
        // Header and module are both compared in full, so a definition that is lost or that ends
        // up in both places shows up.
        THGRESULT r = FNHGGENERATE(c.module, "module.bi", HG_MODE_EXTRACT);
        EXPECT_EQ(r.HEADERTEXT, header_around(c.header_body)) << c.name;
        EXPECT_EQ(r.MODULETEXT, c.module_after) << c.name;
        EXPECT_EQ(r.HELD.CONDITIONAL, c.held.CONDITIONAL) << c.name;
        EXPECT_EQ(r.HELD.ENCLOSED, c.held.ENCLOSED) << c.name;
        EXPECT_EQ(r.HELD.BEFOREINCLUDE, c.held.BEFOREINCLUDE) << c.name;
    }
    // Generate Only leaves the module alone: an early #define goes into the header too.
    EXPECT_EQ(FNHGGENERATE("#define UNICODE\n#include \"windows.bi\"\n", "module.bi", HG_MODE_GENERATE_ONLY).HEADERTEXT,
              header_around("#define UNICODE\n\n"));
}

TEST(HeaderGenerator, NamesGuardsAndTokens) {
    THGRESULT r = FNHGGENERATE("Public Sub A\nEnd Sub\nFunction B () As Integer\nEnd Function\n", "m.bi",
                               HG_MODE_COPY_NAMES);
    // Names come in source order, one to a line, with or without Public in front.
    EXPECT_EQ(r.NAMES, "A\nB\n");
    EXPECT_EQ(r.NAMECOUNT, 2);
    // The list takes its line ends from the module.
    EXPECT_EQ(FNHGGENERATE("Sub A\r\nEnd Sub\r\n", "m.bi", HG_MODE_COPY_NAMES).NAMES, "A\r\n");

    // Without a path the trimmed tab title serves as the file name.
    EXPECT_EQ(FNHGHEADERNAME(FNHGMODULEFILENAME("", " Untitled ")), "Untitled.bi");
    EXPECT_EQ(FNHGGUARD("Untitled.bi"), "__UNTITLED_BI__");
    // The name is put in upper case, and the hyphen, the blank and the dot each become an
    // underscore.
    EXPECT_EQ(FNHGGUARD("my-mod 2.bi"), "__MY_MOD_2_BI__");
    // With neither path nor title there is a fixed fallback name, so a header name can still be
    // formed.
    EXPECT_EQ(FNHGMODULEFILENAME("", ""), "module.bas");
    // A path wins over the title; x is not used.
    EXPECT_EQ(FNHGMODULEFILENAME("/w/src/a.b.bas", "x"), "a.b.bas");
    // Only the last extension is replaced, so a.b stays whole.
    EXPECT_EQ(FNHGHEADERNAME("a.b.bas"), "a.b.bi");
    // A dot at the very start does not begin an extension, so .bi is added and the name kept.
    EXPECT_EQ(FNHGHEADERNAME(".hidden"), ".hidden.bi");
    EXPECT_EQ(FNHGHEADERNAME("noext"), "noext.bi");
    EXPECT_EQ(FNHGHEADERPATH("/w/src/a.bas", "a.bi"), "/w/src/a.bi");
    // A module without a path has no folder to put the header in, so the header path is empty too.
    EXPECT_EQ(FNHGHEADERPATH("", "a.bi"), "");

    // Tokens are counted from 1, and the opening bracket ends one just as a blank does.
    EXPECT_EQ(FNHGGETTOKEN("  Sub  Draw(p As Point)", 2), "Draw");
    // A run of separators counts as one gap: x is token 1 and y is token 2, with no empty tokens
    // between them.
    EXPECT_EQ(FNHGGETTOKEN("x=:=(y", 2), "y");
    EXPECT_EQ(FNHGGETTOKEN("a b", 3), "");
    EXPECT_EQ(FNHGSTRIPINLINECOMMENT("rem"), "");
    // After a colon Rem starts a comment. The colon stays and the blanks before Rem go.
    EXPECT_EQ(FNHGSTRIPINLINECOMMENT("x = 1 :  Rem note"), "x = 1 :");
    // REM at the start of a longer word is no comment; only the apostrophe cuts here.
    EXPECT_EQ(FNHGSTRIPINLINECOMMENT("Const REMARK = 1 'c"), "Const REMARK = 1");
    // Inside quotes neither the apostrophe nor rem counts, so the cut is made at the second
    // apostrophe.
    EXPECT_EQ(FNHGSTRIPINLINECOMMENT("s = \"it's rem\" ' c"), "s = \"it's rem\"");
    // Bytes from 0x80 up, such as this first byte of a two-byte UTF-8 character, are not word
    // characters here, while the underscore is.
    EXPECT_TRUE(FNHGISWORDBOUNDARY(0xC3));
    EXPECT_FALSE(FNHGISWORDBOUNDARY('_'));
}

// Handed to the tab search as its path comparison, so paths here are compared as plain strings
// without touching the disk.
bool exact(const std::string& a, const std::string& b) { return a == b; }

TEST(HeaderGenerator, HeaderTabIsFoundByPathOrByTitleOfAnUntitledTab) {
    // Index 1 is the module's own tab, given to the search so that it is passed over.
    std::vector<THGTABINFO> tabs = {{"/a/module.bi", "module.bi"}, {"/b/module.bas", "module.bas"}};
    // A header of the same name in another folder is another file.
    EXPECT_EQ(FNHGFINDHEADERTAB(tabs, 1, "/b/module.bi", "module.bi", exact), -1);
    tabs.push_back({"", "MODULE.BI"});
    // An untitled tab is matched by title, ignoring case. Tab 0 has the right title too, but its
    // path names another file.
    EXPECT_EQ(FNHGFINDHEADERTAB(tabs, 1, "/b/module.bi", "module.bi", exact), 2);
    // Blanks around a tab's stored path are ignored in the comparison. The -1 means that no tab is
    // to be passed over.
    EXPECT_EQ(FNHGFINDHEADERTAB({{"/a/module.bi", "module.bi"}, {" /b/module.bi ", "module.bi"}}, -1,
                                "/b/module.bi", "module.bi", exact),
              1);
    // The path matches, but tab 0 is the module itself, and a module must not be overwritten by
    // its own header.
    EXPECT_EQ(FNHGFINDHEADERTAB({{"/b/module.bi", "module.bi"}}, 0, "/b/module.bi", "module.bi", exact), -1);
    // With an empty header path only the title can match.
    EXPECT_EQ(FNHGFINDHEADERTAB({{"", "Untitled.bi"}}, -1, "", "untitled.bi", exact), 0);
}

}  // namespace
