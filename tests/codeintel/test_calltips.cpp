/*
 * Tests call tips and symbol type tips at three levels. Plain text functions come first: finding
 * the open call, wrapping a signature, locating the argument to highlight and wording the tip for
 * a symbol. Signature lookup is then checked against tables filled by Load, without an editor. The
 * last tests type into a real Scintilla widget and watch both the widget and the global tip state,
 * such as G_ICALLTIPPARENPOS and G_SCALLTIPSIG. They need a display, and Editor has to run before
 * Send or Type, because it creates the widget those two use.
 */
#include <gtest/gtest.h>

#include "codeintel/fb_intellisense_calltips.h"
#include "editor/sci_compat.h"
#include "test_queries_fixture.h"

namespace {

using Sigs = std::vector<std::string>;

// Signatures in display order (the last collected first), as the tip shows them.
Sigs Shown(const std::string& chain, const std::string& name, intptr_t line, bool header = false) {
    // The lock is a local, so it outlives the collecting call that is given its HELD() value.
    THISLOCK lock;
    Sigs s = FNISCOLLECTCALLSIGNATURES(lock.HELD(), 0, chain, header, name, line);
    return Sigs(s.rbegin(), s.rend());
}

using R = std::pair<intptr_t, intptr_t>;
R R2(intptr_t a, intptr_t b) { return {a, b}; }

// Both ends start at -1, so an expected (0, 0) shows that the callee wrote its "no such argument"
// answer and did not merely leave the variables alone.
std::pair<intptr_t, intptr_t> Range(const std::string& text, intptr_t n) {
    intptr_t a = -1, b = -1;
    SUBISCALLTIPOVERLOADARGRANGE(text, n, a, b);
    return {a, b};
}

class CallTipTest : public IntelTest {
protected:
    // Both widgets stay null until Editor runs, so TearDown has to cope with a test that ended
    // before that.
    GtkWidget* window_ = nullptr;
    GtkWidget* sci_ = nullptr;

    void TearDown() override {
        // Popups are dismissed while the editor still exists. The tip state is global, so it would
        // otherwise outlive the widget and reach the next test.
        SUBINTELLISENSEDISMISSPOPUPS(nullptr);
        if (window_) gtk_widget_destroy(window_);
        IntelTest::TearDown();
    }

    sptr_t Send(unsigned msg, uptr_t w = 0, sptr_t l = 0) { return scintilla_send_message(SCINTILLA(sci_), msg, w, l); }

    // A shown editor holding text, the active buffer's table parsed from it.
    void Editor(const std::string& text) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 900, 400);
        sci_ = scintilla_new();
        gtk_container_add(GTK_CONTAINER(window_), sci_);
        gtk_widget_show_all(window_);
        Send(SCI_SETTEXT, 0, (sptr_t)text.c_str());
        // The table is parsed from the very text the widget holds, so its lines match the
        // editor's. Later typing through Type does not load it again.
        Load(0, text, "/w/main.bas");
        // Mapping finishes in the event loop, so events are pumped until the editor is really on
        // screen before a test asks for a tip.
        PumpUntil([&] { return gtk_widget_get_mapped(sci_); });
    }

    void Type(const std::string& s) {
        // Goes one character at a time because the tip follows each keystroke: the character is
        // inserted first, then the tip is updated from the new caret position, and only for
        // characters the filter wants.
        for (char c : s) {
            char one[2] = {c, 0};
            Send(SCI_ADDTEXT, 1, (sptr_t)one);
            if (FNISCALLTIPWANTSCHAR(sci_, c)) SUBUPDATECALLTIPATCURSOR(sci_);
        }
    }
    bool TipActive() { return Send(SCI_CALLTIPACTIVE) != 0; }
};

}  // namespace

// The caret stands at the end of each text. In "Foo(Bar(1, " the innermost open parenthesis is at
// offset 7 with one comma after it, giving (7, 1). Once Bar is closed, the answer is Foo's
// parenthesis at 3, and the comma inside Bar no longer counts. Parentheses and commas inside
// quotes are ignored.
TEST(CallTipText, OpenCallBeforeTheCaret) {
    struct Case {
        const char* text;
        bool found;
        intptr_t paren, arg;
    } cases[] = {
        {"Foo(", true, 3, 0},
        {"Foo(a, ", true, 3, 1},
        {"Foo(\"x, (y\", ", true, 3, 1},
        {"Foo(Bar(1, 2), ", true, 3, 1},
        {"Foo(Bar(1, ", true, 7, 1},
        {"Foo(a)", false, 0, 0},
        {"x = 1, 2", false, 0, 0},
        {"Print \"(\"", false, 0, 0},
    };
    for (const auto& c : cases) {
        intptr_t p = 0, a = 0;
        ASSERT_EQ(FNISFINDOPENCALL(c.text, p, a), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(std::make_pair(p, a), std::make_pair(c.paren, c.arg)) << c.text;
        }
    }
}

TEST(CallTipText, WrapsAtTheLimitAfterCommas) {
    std::string sig60 = "Foo (a As Integer, b As Integer, c As Integer, dd As Integer)";
    ASSERT_EQ(sig60.size(), 61u);
    std::string s80 = "Foo (alpha As Integer, beta As Integer, gamma As Integer, delta As String) As Long";
    // This text is longer than the limit of 48 and still comes back on one line, so exceeding the
    // limit is not enough by itself to cause a break.
    EXPECT_EQ(FNISWRAPSIGNATUREATLIMIT("Foo (a As Integer, b As Integer, c As Integer, d As Integr)", 48),
              "Foo (a As Integer, b As Integer, c As Integer, d As Integr)");  // 60 bytes: never wrapped
    EXPECT_EQ(FNISWRAPSIGNATUREATLIMIT(s80, 85), s80);
    // The first line ends at 39 bytes, since adding the gamma parameter would make it 57. The next
    // line is indented by 5, the column just after "Foo (".
    EXPECT_EQ(FNISWRAPSIGNATUREATLIMIT(s80, 48),
              "Foo (alpha As Integer, beta As Integer,\n     gamma As Integer, delta As String) As Long");
    std::string deep = "SomeVeryLongNamespace.Procedure (first As Integer, second As Integer, third As String)";
    // The opening parenthesis ends at column 33, too deep to align with, so the indent falls back
    // to 4. The first line runs to 50 bytes because no comma comes earlier.
    EXPECT_EQ(FNISWRAPSIGNATUREATLIMIT(deep, 48),
              "SomeVeryLongNamespace.Procedure (first As Integer,\n    second As Integer, third As String)");
    // With a single parameter there is no comma to break after, so the text stays whole at any
    // length.
    EXPECT_EQ(FNISWRAPSIGNATUREATLIMIT(std::string(70, 'x') + " (only As Integer)", 48),
              std::string(70, 'x') + " (only As Integer)");
    EXPECT_EQ(FNISCALLTIPWIDTHLIMIT(nullptr), 85);
}

TEST(CallTipText, HighlightRangesAcrossOverloads) {
    std::string one = "Foo (a As Integer, b As String)";
    EXPECT_EQ(Range(one, 0), R2(5, 17));
    EXPECT_EQ(Range(one, 1), R2(19, 30));
    EXPECT_EQ(Range(one, 2), R2(0, 0));
    EXPECT_EQ(Range("Foo", 0), R2(0, 0));
    std::string two = "Foo (a As Integer)\n\nFoo (a As Integer, b As Integer, c As Byte)";
    EXPECT_EQ(Range(two, 0), R2(5, 17));
    EXPECT_EQ(two.substr(53, 9), "c As Byte");
    // Ranges are half open and count from the start of the whole tip. The first overload has no
    // third argument, so the search goes on to the second, which starts at 20.
    EXPECT_EQ(Range(two, 2), R2(53, 62));
    EXPECT_EQ(Range(two, 3), R2(0, 0));
    // The range starts at "b" itself, leaving out the line break and the indent that wrapping put
    // before it.
    EXPECT_EQ(Range("Foo (a,\n     b)", 1), R2(13, 14));
}

// TYPETEXT carries different things by kind: a result or variable type, the value of an enum
// constant, or the body of a macro. The rows also fix what happens when a part is empty, as with
// "Sub Bar()" and the ownerless field "loose".
TEST(CallTipText, TypeTipPerKind) {
    auto sym = [](intptr_t kind, const char* name, const char* sig, const char* type, const char* base, const char* owner) {
        TFBSYMBOL s;
        s.KIND = kind, s.NAME = name, s.SIGNATURE = sig, s.TYPETEXT = type, s.BASETYPE = base, s.OWNER = owner;
        return s;
    };
    struct Case {
        TFBSYMBOL s;
        const char* want;
    } cases[] = {
        {sym(2, "Foo", "(x As Integer)", "Long", "", ""), "Function Foo (x As Integer) As Long"},
        {sym(1, "Bar", "", "", "", ""), "Sub Bar()"},
        {sym(7, "TFoo", "", "", "TBase", ""), "Type TFoo Extends TBase"},
        {sym(7, "TInt", "", "Integer", "", ""), "Type TInt As Integer"},
        {sym(10, "fld", "", "Integer", "", "TFoo"), "TFoo.fld As Integer"},
        {sym(10, "loose", "", "", "", ""), "loose"},
        {sym(11, "n", "", "Integer", "", "main"), "Dim n As Integer  [main]"},
        {sym(12, "p", "", "String", "", ""), "Param p As String"},
        {sym(13, "RED", "", "1", "", "Colors"), "Const RED = 1  [Enum Colors]"},
        {sym(14, "MAX", "(a, b)", "iif(a > b, a, b)", "", ""), "#define MAX(a, b) iif(a > b, a, b)"},
        {sym(15, "Ext", "(s As String)", "", "", ""), "Declare Ext (s As String)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FNISTYPETIPTEXT(c.s), c.want) << c.want;
}

TEST_F(IntelTest, CallTipSignaturesFromTheTables) {
    Load(0,
         "Declare Sub Foo(a As Integer)\n"
         "Declare Sub Foo(a As Integer, b As Integer, c As Integer)\n"
         "Type TBase\n  Declare Sub Hello(n As Integer)\nEnd Type\n"
         "Type TFoo Extends TBase\n  Declare Constructor()\n  Declare Constructor(n As Integer)\n"
         "  cb As Sub(x As Integer)\nEnd Type\n"
         "Type TCb As Sub(ByVal k As Long)\n"
         "Dim Shared handler As Sub(ByVal n As Integer)\n"
         "Dim Shared viaType As TCb\n"
         "Dim Shared obj As TFoo\n"
         "#define Alias Foo\n"
         "Declare Function Printf cdecl (ByVal fmt As ZString Ptr, ...) As Long\n",
         "/w/main.bas");
    // Names are matched without regard to case.
    EXPECT_EQ(Shown("", "foo", 16), (Sigs{"Foo (a As Integer)", "Foo (a As Integer, b As Integer, c As Integer)"}));
    // Calling a type's name lists its constructors, under the name as it was typed.
    EXPECT_EQ(Shown("", "tfoo", 16), (Sigs{"tfoo ()", "tfoo (n As Integer)"}));
    EXPECT_EQ(Shown("", "handler", 16), (Sigs{"handler ( ByVal n As Integer)"}));
    // The variable's type is followed to TCb for the parameters, while the tip keeps the
    // variable's own name.
    EXPECT_EQ(Shown("", "viatype", 16), (Sigs{"viaType ( ByVal k As Long)"}));
    EXPECT_EQ(Shown("obj.", "cb", 16), (Sigs{"TFoo.cb ( x As Integer)"}));
    // The member is found through Extends and is labelled with the base that declares it.
    EXPECT_EQ(Shown("obj.", "hello", 16), (Sigs{"TBase.Hello (n As Integer)"}));
    // The macro's body is the name Foo, so both overloads of Foo are found.
    EXPECT_EQ(Shown("", "alias", 16).size(), 2u);
    EXPECT_TRUE(Shown("", "nothing", 16).empty());
    EXPECT_EQ(Shown("", "printf", 17), (Sigs{"Printf (ByVal fmt As ZString Ptr, ...) As Long"}));
}

TEST_F(CallTipTest, TypingShowsFollowsAndClosesTheTip) {
    REQUIRE_DISPLAY();
    G_TIDE.ENABLECALLTIPS = true;
    Editor("Sub Foo(a As Integer, b As String)\nEnd Sub\n\n");
    // SCI_SETTEXT leaves the caret at the start, so it is moved behind End Sub before typing.
    Send(SCI_GOTOPOS, (uptr_t)Send(SCI_GETLENGTH));
    Type("Foo(");
    ASSERT_TRUE(TipActive());
    EXPECT_EQ(G_SCALLTIPSIG, "Foo (a As Integer, b As String)");
    intptr_t paren = G_ICALLTIPPARENPOS;
    Type("\"x, y\", ");
    EXPECT_TRUE(TipActive());
    EXPECT_EQ(G_ICALLTIPPARENPOS, paren);
    Type("If(");  // a statement word leaves the shown tip as it is
    EXPECT_TRUE(TipActive());
    EXPECT_EQ(G_ICALLTIPPARENPOS, paren);
    // The first parenthesis closes "If(", the second closes "Foo(" and with it the tip.
    Type("))");
    EXPECT_FALSE(TipActive());
    EXPECT_EQ(G_ICALLTIPPARENPOS, -1);
    EXPECT_EQ(G_SCALLTIPSIG, "");

    // Off: only command 237 shows it.
    G_TIDE.ENABLECALLTIPS = false;
    Type("\nFoo(");
    EXPECT_FALSE(TipActive());
    // The command takes no editor argument and works on the one recorded here.
    G_TIDE.LASTFOCUSEDEDITOR = sci_;
    SUBINTELLISENSETRIGGERCALLTIP();
    EXPECT_TRUE(TipActive());
    SUBINTELLISENSEDISMISSPOPUPS(nullptr);
    EXPECT_FALSE(TipActive());
    EXPECT_EQ(G_PCALLTIPWIDGET, nullptr);
}

TEST_F(CallTipTest, TypeTipStaysWhileTheCaretStays) {
    REQUIRE_DISPLAY();
    Editor("Type TFoo\n  fld As Integer\nEnd Type\nSub Foo(a As Integer)\nEnd Sub\nDim t As TFoo\nFoo 1\nt.fld = 2\nzork\n");
    G_TIDE.LASTFOCUSEDEDITOR = sci_;
    struct Case {
        const char* at;
        const char* want;
    } cases[] = {
        {"Foo 1", "Sub Foo (a As Integer)"},
        {"fld = 2", "TFoo.fld As Integer"},
        {"zork", "zork: symbol info not found"},
    };
    std::string text(Send(SCI_GETLENGTH) + 1, '\0');
    Send(SCI_GETTEXT, text.size(), (sptr_t)text.data());
    for (const auto& c : cases) {
        // One past the start puts the caret inside the word, so the check on ws proves that the
        // word's beginning was searched for.
        Send(SCI_GOTOPOS, text.find(c.at) + 1);
        intptr_t ws = -1;
        EXPECT_EQ(FNISTYPETIPATPOS(sci_, (intptr_t)Send(SCI_GETCURRENTPOS), ws), c.want);
        EXPECT_EQ(ws, (intptr_t)text.find(c.at));
        SUBINTELLISENSESHOWSYMBOLTYPETIP();
        ASSERT_TRUE(TipActive()) << c.at;
        EXPECT_TRUE(G_BISTYPECALLTIPACTIVE);
        SUBINTELLISENSEONUPDATEUI(sci_);
        EXPECT_TRUE(TipActive()) << "the caret has not moved";
        // One step is enough to close the tip, even though the caret is still in or at the end of
        // the same word.
        Send(SCI_CHARRIGHT);
        SUBINTELLISENSEONUPDATEUI(sci_);
        EXPECT_FALSE(TipActive()) << c.at;
        EXPECT_FALSE(G_BISTYPECALLTIPACTIVE);
    }
}
