// Smart editing on plain text: the line scanner, block openers, step indents, the "Asm" test,
// statement levels and Format Indentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/fb_smart_edit.h"
#include "shell/zunvar.h"

namespace {

// The settings are globals that some tests change, down to a tab width of 0, so SetUp puts them
// back before each test.
class SmartText : public ::testing::Test {
protected:
    void SetUp() override {
        G_TIDE.TABWIDTH = 4;
        G_TIDE.USESPACESFORTABS = true;
        G_TIDE.KEYWORDCASE = 0;
    }
};

// Returns just the tokens that the tokenizer counted. The buffer holds exactly capacity entries,
// so a small capacity tests the cut-off as well.
std::vector<std::string> tokens_of(const std::string& text, intptr_t capacity = SMART_LINE_TOKENS) {
    std::vector<std::string> toks((size_t)capacity);
    intptr_t n = -1;
    SUBSMARTTOKENIZELINE(text, toks.data(), capacity, n);
    toks.resize((size_t)n);
    return toks;
}

// Writes each token as text@start-end with the end column exclusive, so a whole line can be
// compared as one string. The comment depth goes in and out by reference, which lets a test run
// over several lines.
std::string spans_of(const std::string& line, int64_t& depth) {
    TSMARTLINETOKSPAN spans[SMART_LINE_SPANS];
    intptr_t n = -1;
    SUBSMARTSCANLINETOKENSPANS(line, depth, spans, SMART_LINE_SPANS, n);
    std::string out;
    for (intptr_t i = 0; i < n; ++i)
        out += spans[i].TEXT + "@" + std::to_string(spans[i].STARTCOL) + "-" + std::to_string(spans[i].ENDCOL) + " ";
    return out;
}

}  // namespace

TEST_F(SmartText, CodeTextDropsCommentsAndBlanksStrings) {
    // depth_in and depth_out are the nesting of block comments before and after the line: "/' x /'
    // y '/" opens two and closes one, so 1 remains. Strings become blanks of the same width, a
    // doubled quote counting as part of the string, while a closed block comment shrinks to one
    // blank. Rem starts a comment only as a whole word at the start of a statement, so "Remark"
    // and "x=rem" stay.
    struct Row {
        const char* line;
        int64_t depth_in;
        const char* code;
        int64_t depth_out;
    } rows[] = {
        {"x = \"a'b\" ' note", 0, "x =", 0},
        {"Print 1: Rem done", 0, "Print 1:", 0},
        {"Remark = 1", 0, "Remark = 1", 0},
        {"rem", 0, "", 0},
        {"    REM indented", 0, "", 0},
        {"x=rem", 0, "x=rem", 0},
        {"Print \"a\"\"b\" + c", 0, "Print        + c", 0},
        {"a '/ b", 1, "b", 0},
        {"/' x /' y '/", 0, "", 1},
        {"x = 1 /' c '/ + 2", 0, "x = 1   + 2", 0},
        {"still /' inside", 2, "", 3},
        {"\tIf a Then\r", 0, "If a Then", 0},
    };
    for (const Row& r : rows) {
        int64_t depth = r.depth_in;
        // The call updates depth, so the result has to be compared before depth_out is checked.
        EXPECT_EQ(r.code, FNSMARTSTRIPLINEWITHBLOCKCOMMENT(r.line, depth)) << r.line;
        EXPECT_EQ(r.depth_out, depth) << r.line;
    }
}

TEST_F(SmartText, TokensSpansAndContinuations) {
    // Brackets and operators are tokens of their own even without blanks around them, but a type
    // suffix such as $ stays with its name.
    EXPECT_EQ((std::vector<std::string>{"If", "a", "(", "1", ")", "=", "b$", "Then"}), tokens_of("If a(1)=b$ Then"));
    EXPECT_EQ((std::vector<std::string>{"#", "ifdef", "X"}), tokens_of("#ifdef X"));
    std::string many;
    // Seventy words exceed the default capacity. The surplus is dropped without an error and the
    // first 64 remain.
    for (int i = 0; i < 70; ++i) many += "w" + std::to_string(i) + " ";
    std::vector<std::string> four = tokens_of(many, 4);
    EXPECT_EQ((std::vector<std::string>{"w0", "w1", "w2", "w3"}), four);
    EXPECT_EQ(64u, tokens_of(many).size());

    int64_t depth = 0;
    // Columns refer to the line as written. Strings and comments give no token but still take up
    // their width: the string fills columns 4 to 7, so the colon is at 7, and b follows a
    // five-character comment at 6.
    EXPECT_EQ("If@0-2 a@3-4 Then@5-9 ", spans_of("If a Then'c", depth));
    EXPECT_EQ("x@0-1 =@2-3 :@7-8 Next@8-12 ", spans_of("x = \"s\":Next", depth));
    EXPECT_EQ("a@0-1 b@6-7 ", spans_of("a/'c'/b", depth));
    EXPECT_EQ("End@2-5 If@6-8 ", spans_of("  End If rem x", depth));
    EXPECT_EQ(0, depth);
    // The open comment leaves depth at 1. The next call starts from there, closes the comment, and
    // finds Loop at column 3.
    EXPECT_EQ("x@0-1 ", spans_of("x /' open", depth));
    EXPECT_EQ(1, depth);
    EXPECT_EQ("Loop@3-7 ", spans_of("'/ Loop", depth));
    EXPECT_EQ(0, depth);
    TSMARTLINETOKSPAN two[2];
    intptr_t n = 0;
    // With room for two spans the scan must stop after b and not write past the array.
    SUBSMARTSCANLINETOKENSPANS("a b c d", depth, two, 2, n);
    EXPECT_EQ(2, n);
    EXPECT_EQ("b", two[1].TEXT);

    // The underscore continues a line only when it stands apart from a name: "my_var_" is an
    // identifier, whereas after a blank, a bracket or nothing at all it counts.
    for (auto [code, continued] : std::vector<std::pair<const char*, bool>>{
             {"x = a _", true}, {"my_var_", false}, {"_", true}, {"f(_", true}, {"", false}, {"x", false}})
        EXPECT_EQ(continued, FNSMARTHASTRAILINGLINECONTINUATION(code)) << code;
}

TEST_F(SmartText, IndentHelpers) {
    EXPECT_EQ("  \t", FNSMARTEXTRACTLEADINGINDENT("  \tx = 1"));
    EXPECT_EQ("", FNSMARTEXTRACTLEADINGINDENT("x"));
    // A tab advances to the next multiple of the width: two blanks and a tab end at column 4, not
    // 6, and two tabs and a blank end at 9.
    EXPECT_EQ(4, FNSMARTCALCINDENTCOLS("  \t", 4));
    EXPECT_EQ(9, FNSMARTCALCINDENTCOLS("\t\t ", 4));
    EXPECT_EQ(0, FNSMARTCALCINDENTCOLS("", 4));
    EXPECT_EQ("    ", FNSMARTGETSTEPINDENT());
    // A width of 0 would make the step empty, so four blanks are used instead. With real tabs the
    // width plays no part.
    G_TIDE.TABWIDTH = 0;
    EXPECT_EQ("    ", FNSMARTGETSTEPINDENT());
    G_TIDE.USESPACESFORTABS = false;
    EXPECT_EQ("\t", FNSMARTGETSTEPINDENT());
    EXPECT_EQ("abab", FNSMARTREPEATINDENT("ab", 2));
    // A negative count gives an empty string, just as repeating an empty indent does.
    EXPECT_EQ("", FNSMARTREPEATINDENT("ab", -1));
    EXPECT_EQ("", FNSMARTREPEATINDENT("", 3));
    // Setting 1 gives capitals, 2 gives small letters, and 3 leaves the keyword as it was passed
    // in.
    G_TIDE.KEYWORDCASE = 1;
    EXPECT_EQ("#ENDIF", FNSMARTFMTKEYWORD("#EndIf"));
    G_TIDE.KEYWORDCASE = 2;
    EXPECT_EQ("case else", FNSMARTFMTKEYWORD("Case Else"));
    G_TIDE.KEYWORDCASE = 3;
    EXPECT_EQ("End Select", FNSMARTFMTKEYWORD("End Select"));
}

TEST_F(SmartText, BlockOpeners) {
    // word1 and word2 are the closing words in small letters, for comparing with later lines; text
    // is the closing line in its usual spelling. A lone keyword that needs more, such as "For" or
    // "Select", opens nothing, nor does a line ending in a continuation, a type alias or an If
    // with a statement after Then.
    struct Row {
        const char* code;
        bool opens;
        const char* word1;
        const char* word2;
        const char* text;
        bool select_case;
    } rows[] = {
        {"If a Then", true, "end", "if", "End If", false},
        {"If a Then b", false, "", "", "", false},
        {"If a Then : b", false, "", "", "", false},
        {"For i = 1 To 3", true, "next", "", "Next", false},
        {"For", false, "", "", "", false},
        {"Do", true, "loop", "", "Loop", false},
        {"Type T As Integer", false, "", "", "", false},
        {"Type T", true, "end", "type", "End Type", false},
        {"Public Static Sub Foo()", true, "end", "sub", "End Sub", false},
        {"Public", false, "", "", "", false},
        {"Scope", true, "end", "scope", "End Scope", false},
        {"Scope x", false, "", "", "", false},
        {"select case k", true, "end", "select", "End Select", true},
        {"Select", false, "", "", "", false},
        {"#ifdef X", true, "#endif", "", "#EndIf", false},
        {"#if", false, "", "", "", false},
        {"#macro M(a)", true, "#endmacro", "", "#EndMacro", false},
        {"#define X 1", false, "", "", "", false},
        {"While x > 0", true, "wend", "", "Wend", false},
        {"Sub Foo _", false, "", "", "", false},
        {"x = 1", false, "", "", "", false},
        // An assignment to the procedure's result opens nothing.
        {"Function = 5", false, "", "", "", false},
        {"function=a + 1", false, "", "", "", false},
        {"Property = v", false, "", "", "", false},
        {"Operator = (a + b)", false, "", "", "", false},
        {"Function F() As Long", true, "end", "function", "End Function", false},
        {"Property P(v As Long)", true, "end", "property", "End Property", false},
        {"Operator = (ByRef a As T, ByRef b As T) As Integer", true, "end", "operator", "End Operator", false},
    };
    for (const Row& r : rows) {
        // The flag starts as the opposite of the expected value and the strings as "?", so a call
        // that left an output unset would fail even where nothing is opened.
        bool sel = !r.select_case;
        std::string w1 = "?", w2 = "?", text = "?";
        EXPECT_EQ(r.opens, FNSMARTDETECTBLOCKOPENER(r.code, sel, w1, w2, text)) << r.code;
        EXPECT_EQ(r.word1, w1) << r.code;
        EXPECT_EQ(r.word2, w2) << r.code;
        EXPECT_EQ(r.text, text) << r.code;
        EXPECT_EQ(r.select_case, sel) << r.code;
    }
    // Strings become blanks before tokenizing: "Extern" stands alone or names only its library.
    struct ExternRow {
        const char* line;
        bool opens;
    } externs[] = {
        {"Extern \"C\"", true},
        {"Extern \"C\" Lib \"m\"", true},
        {"extern \"Windows-MS\" lib \"user32\"", true},
        {"Extern \"C\" Lib \"m\" x", false},
        {"Extern g As Integer", false},
        {"Extern Lib", true},
    };
    for (const ExternRow& r : externs) {
        int64_t depth = 0;
        bool sel = false;
        std::string w1, w2, text;
        // The line goes through the stripper first, as the detector does not see the quoted names:
        // Extern "C" Lib "m" arrives as the two words Extern and Lib. Another word after them, or
        // a name and a type, makes it something other than a block.
        EXPECT_EQ(r.opens, FNSMARTDETECTBLOCKOPENER(FNSMARTSTRIPLINEWITHBLOCKCOMMENT(r.line, depth), sel, w1, w2, text))
            << r.line;
        EXPECT_EQ(r.opens ? "End Extern" : "", text) << r.line;
    }
}

TEST_F(SmartText, StepIndents) {
    // step tells whether the line after this one moves in. Else must stand alone, Case needs a
    // value and no statement after it, and ElseIf must end with Then. Ordinary openers such as
    // "Sub Foo" count as well, and a blank after the # is allowed.
    struct Row {
        const char* code;
        bool step;
    } rows[] = {
        {"Else", true},       {"Case 1", true},          {"Case", false},      {"Else x = 1", false},
        {"ElseIf a Then", true}, {"ElseIf a Then b", false}, {"#else", true},  {"# elseif Y", true},
        {"#endif", false},    {"Sub Foo", true},         {"Case 1 : x = 2", false}, {"", false},
        {"x = 1", false},
    };
    for (const Row& r : rows) EXPECT_EQ(r.step, FNSMARTSHOULDADDSTEPINDENTAFTERLINE(r.code)) << r.code;
}

TEST_F(SmartText, InsideAsm) {
    const std::string text =
        "Sub A\n"            // 0
        "Asm\n"              // 1
        "  mov eax, 1 ' asm\n"  // 2
        "End Asm\n"          // 3
        "Dim asmx = 1\n"     // 4
        "' Asm\n"            // 5
        "/' \n"              // 6
        "Asm\n"              // 7
        "'/ x : asm\n"       // 8
        "  nop\n"            // 9
        "END  ASM : y\n"     // 10
        "Asm : nop : End Asm\n"  // 11
        "z\n";               // 12
    std::vector<bool> inside = {false, false, true, true, false, false, false, false, false, true, true, false, false};
    for (size_t l = 0; l < inside.size(); ++l)
        EXPECT_EQ(inside[l], FNSMARTISINSIDEASMBLOCKTEXT(text.data(), (intptr_t)text.size(), (intptr_t)l)) << l;
    for (const std::string eol : {"\r\n", "\r"}) {
        std::string t = "Asm" + eol + "nop" + eol + "End Asm" + eol + "x";
        EXPECT_TRUE(FNSMARTISINSIDEASMBLOCKTEXT(t.data(), (intptr_t)t.size(), 2));
        EXPECT_FALSE(FNSMARTISINSIDEASMBLOCKTEXT(t.data(), (intptr_t)t.size(), 3));
    }
}

TEST_F(SmartText, StatementLevels) {
    // cur is the level before the statement, own the level it is placed at, and next the level for
    // what follows. A label goes to 0 but leaves next alone. With no Select open, Case steps back
    // one level and End Select two, as from inside a Case body. "End If" at level 0 stays there,
    // so levels do not turn negative. other marks directives that take no part in the nesting.
    struct Row {
        const char* statement;
        intptr_t cur;
        intptr_t own, next;
        bool other;
    } rows[] = {
        {"# if X", 1, 1, 2, false},   {"#else", 2, 1, 2, false},   {"#endif", 0, 0, 0, false},
        {"#include \"a.bi\"", 1, 1, 1, true}, {"Start :", 3, 0, 3, false}, {"Private", 2, 2, 2, false},
        {"Declare Sub A", 1, 1, 1, false}, {"End", 2, 2, 2, false}, {"End If", 0, 0, 0, false},
        {"End Select", 3, 1, 1, false},  // no Select open
        {"Case 1", 2, 1, 2, false},      // no Select open
        {"If a Then b", 1, 1, 1, false}, {"Type T As Long", 1, 1, 1, false}, {"Scope", 0, 0, 1, false},
        {"Public Static Function F() As Long", 0, 0, 1, false}, {"Loop Until x", 1, 0, 0, false},
        {"Function = 5", 1, 1, 1, false}, {"property = v", 1, 1, 1, false}, {"Operator = a", 1, 1, 1, false},
        {"Operator = (a As T, b As T) As Long", 0, 0, 1, false}, {"Extern     Lib    ", 0, 0, 1, false},
        {"Extern     Lib     x", 0, 0, 0, false},
    };
    for (const Row& r : rows) {
        // The state is new for each row, so no Select or Asm carries over. The outputs start with
        // values the row does not expect, which exposes a call that leaves them unset.
        intptr_t depth = 0, stack[SMART_SELECT_STACK]{}, asm_depth = 0, own = -1, next = -1;
        bool other = !r.other;
        SUBSMARTANALYZESINGLESTATEMENT(r.statement, depth, stack, asm_depth, r.cur, own, next, other);
        EXPECT_EQ(r.own, own) << r.statement;
        EXPECT_EQ(r.next, next) << r.statement;
        EXPECT_EQ(r.other, other) << r.statement;
    }
    // Select and its Cases use the saved level; a 33rd nested Select is not saved.
    intptr_t depth = 0, stack[SMART_SELECT_STACK]{}, asm_depth = 0, own = 0, next = 0, cur = 0;
    bool other = false;
    // Each Select starts deeper than the one before, so the saved levels differ and a wrong stack
    // slot would show. The depth still counts the 33rd, which has no slot.
    for (int i = 0; i < 33; ++i) {
        SUBSMARTANALYZESINGLESTATEMENT("Select Case x", depth, stack, asm_depth, cur, own, next, other);
        cur = next + 1;
    }
    EXPECT_EQ(33, depth);
    // This closes the unsaved Select and must only lower the depth. The Case after it then belongs
    // to the 32nd, whose level is in stack[31].
    SUBSMARTANALYZESINGLESTATEMENT("End Select", depth, stack, asm_depth, cur, own, next, other);
    SUBSMARTANALYZESINGLESTATEMENT("Case 1", depth, stack, asm_depth, cur, own, next, other);
    EXPECT_EQ(stack[31] + 1, own);
    SUBSMARTANALYZESINGLESTATEMENT("Asm", depth, stack, asm_depth, 1, own, next, other);
    EXPECT_EQ(1, asm_depth);
    // Inside Asm the keywords mean nothing: "Next" stays at level 2 rather than closing a loop.
    // Only "End Asm" leads back out, to level 1.
    SUBSMARTANALYZESINGLESTATEMENT("Next", depth, stack, asm_depth, 2, own, next, other);
    EXPECT_EQ(2, own);
    EXPECT_EQ(2, next);
    SUBSMARTANALYZESINGLESTATEMENT("End Asm", depth, stack, asm_depth, 2, own, next, other);
    EXPECT_EQ(0, asm_depth);
    EXPECT_EQ(1, next);
}

TEST_F(SmartText, FormatIndentation) {
    // before and after are whole texts. level is the starting indent in steps, not columns: 2 puts
    // the first line at eight blanks with a width of 4.
    struct Row {
        const char* name;
        const char* before;
        const char* after;
        intptr_t level;
    } rows[] = {
        {"if else", "Sub A\nIf x Then\ny = 1\nElse\n  y = 2\nEnd If\n    End Sub\n",
         "Sub A\n    If x Then\n        y = 1\n    Else\n        y = 2\n    End If\nEnd Sub\n", 0},
        {"select", "Select Case k\nCase 1\na = 1\nCase Else\na = 2\nEnd Select",
         "Select Case k\n    Case 1\n        a = 1\n    Case Else\n        a = 2\nEnd Select", 0},
        {"nested select", "Select Case a\nCase 1\nSelect Case b\nCase 2\nx\nEnd Select\nEnd Select\ny",
         "Select Case a\n    Case 1\n        Select Case b\n            Case 2\n                x\n        End Select\n"
         "End Select\ny",
         0},
        {"same line", "Sub A\nDo : x += 1 : Loop\nx(1:2) = 0\nIf a Then b = 1\nEnd Sub",
         "Sub A\n    Do : x += 1 : Loop\n    x(1:2) = 0\n    If a Then b = 1\nEnd Sub", 0},
        {"label", "Sub A\nx = 1\n  Start:\ny = 2\nEnd Sub", "Sub A\n    x = 1\nStart:\n    y = 2\nEnd Sub", 0},
        {"label and statement", "Sub A\nAgain: Do\nLoop\nEnd Sub", "Sub A\n    Again: Do\n    Loop\nEnd Sub", 0},
        {"directives", "Sub A\n  #include \"a.bi\"\n #define X 1\n#if X\ny = 1\n#else\ny = 2\n#endif\nEnd Sub",
         "Sub A\n  #include \"a.bi\"\n #define X 1\n    #if X\n        y = 1\n    #else\n        y = 2\n"
         "    #endif\nEnd Sub",
         0},
        {"continued", "Sub A\na = 1 + _\n2 + _\n3\nEnd Sub",
         "Sub A\n    a = 1 + _\n        2 + _\n        3\nEnd Sub", 0},
        {"continued if", "If a _\nThen\nx\nEnd If", "If a _\n    Then\n    x\nEnd If", 0},
        {"continued select", "Select Case _\nk\nCase 1\nx\nEnd Select\ny",
         "Select Case _\n    k\n    Case 1\n        x\nEnd Select\ny", 0},
        {"asm", "Sub A\nAsm\nmov eax, 1\nNext\nEnd If\nEnd Asm\nx = 1\nEnd Sub",
         "Sub A\n    Asm\n        mov eax, 1\n        Next\n        End If\n    End Asm\n    x = 1\nEnd Sub", 0},
        {"blank and comment lines", "Sub A\n  \t \n\n' note\n/' block\n   kept\n  '/ kept too\nEnd Sub",
         "Sub A\n\n\n    ' note\n    /' block\n   kept\n  '/ kept too\nEnd Sub", 0},
        {"unbalanced", "End If\nNext\nx", "End If\nNext\nx", 0},
        {"start level", "If a Then\nb\nEnd If", "        If a Then\n            b\n        End If", 2},
        {"crlf kept", "Sub A\r\nx\r\nEnd Sub\r\n", "Sub A\r\n    x\r\nEnd Sub\r\n", 0},
        {"function result", "Function F() As Long\nIf a Then\nfunction = 1\nExit Function\nEnd If\nFunction = 2\n"
         "End Function\nSub B\nEnd Sub",
         "Function F() As Long\n    If a Then\n        function = 1\n        Exit Function\n    End If\n"
         "    Function = 2\nEnd Function\nSub B\nEnd Sub",
         0},
        {"property and operator results", "Property T.P() As Long\nProperty = v\nEnd Property\n"
         "Operator = (a As T, b As T) As Long\nOperator = -1\nEnd Operator\nx",
         "Property T.P() As Long\n    Property = v\nEnd Property\nOperator = (a As T, b As T) As Long\n"
         "    Operator = -1\nEnd Operator\nx",
         0},
        {"extern lib", "Extern \"C\" Lib \"m\"\nDeclare Function f() As Long\nEnd Extern\nx",
         "Extern \"C\" Lib \"m\"\n    Declare Function f() As Long\nEnd Extern\nx", 0},
    };
    // Lines after a continuation sit one step below the statement's first line, and the statement
    // counts as a whole, so the body after "If a _" and "Then" is at level 1. A block opened and
    // closed on one line cancels out, and a colon in brackets separates nothing. #include and
    // #define keep their indent while #if nests like a block. Blank lines lose their blanks, and
    // lines that begin inside a block comment are left alone.
    for (const Row& r : rows) EXPECT_EQ(r.after, FNSMARTFORMATINDENTATIONTEXT(r.before, r.level)) << r.name;
    // With real tabs, the four blanks in the input are replaced by one tab and not kept or mixed
    // with it.
    G_TIDE.USESPACESFORTABS = false;
    EXPECT_EQ("Sub A\n\tx\nEnd Sub", FNSMARTFORMATINDENTATIONTEXT("Sub A\n    x\nEnd Sub", 0));
}
