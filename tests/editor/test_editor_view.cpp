/*
 * Checks that settings, the theme and the syntax mode reach the Scintilla widget inside an editor
 * tab. Most tests change the shared G_TIDE state or call an editor function, then read the result
 * back from the widget through FNSCI messages. G_TIDE is global, so a value has to be set before
 * the call that is meant to pick it up. Styles and fold points exist only for text that has been
 * styled, so tests that need them ask for colouring first. The last two tests rely on the
 * opposite: they need long documents that are still mostly unstyled.
 */
#include "editor_fixture.h"

namespace {

// The buffer is zeroed first, so the result is a terminated string even if the widget writes
// nothing into it.
std::string lexer_of(GtkWidget* sci) {
    char buf[64] = {0};
    FNSCI(sci, SCI_GETLEXERLANGUAGE, 0, (sptr_t)buf);
    return buf;
}

}  // namespace

// The last word counts as the size only when it is a positive number with a name before it.
// "DejaVu Sans Mono 13" splits into name and 13, but "Courier 0" and "Mono 12pt" stay whole as the
// family with the default size 11. A lone " 9" is likewise taken as a family name, not as a size.
TEST(EditorFont, FamilyAndSizeFromTheSetting) {
    struct Case {
        const char* text;
        const char* family;
        int size;
    } cases[] = {
        {"DejaVu Sans Mono 13", "DejaVu Sans Mono", 13},
        {" Courier  11 ", "Courier", 11},
        {"Courier", "Courier", 11},
        {"", "Monospace", 11},
        {"Courier 0", "Courier 0", 11},
        {"Mono 12pt", "Mono 12pt", 11},
        {" 9", "9", 11},
    };
    for (const auto& c : cases) {
        std::string family;
        int size = 0;
        SUBPARSEEDITORFONT(c.text, family, size);
        EXPECT_EQ(family, c.family) << c.text;
        EXPECT_EQ(size, c.size) << c.text;
    }
}

TEST_F(EditorTest, EachSyntaxModeGetsItsLexer) {
    struct Case {
        const char* name;
        const char* lexer;
    } cases[] = {
        {"m.bas", "freebasic"}, {"x.c", "cpp"},     {"Makefile", "makefile"}, {"r.rc", "cpp"},
        {"s.asm", "asm"},       {"b.bat", "batch"}, {"k.sh", "bash"},         {"n.txt", ""},
    };
    for (const auto& c : cases) {
        SUBOPENFILEBYPATH(file(c.name, "x\n"));
        TEDITORTAB* t = FNGETACTIVEEDITORTAB();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(lexer_of(t->SCIWIDGET), c.lexer) << c.name;
        // The mode is stored plus one because g_object_get_data gives null, read here as 0, for a
        // key that was never set. Without the offset, a mode numbered 0 would look the same as no
        // mode at all.
        EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(t->SCIWIDGET), "active_lexer_mode")),
                  (int)t->SYNTAXMODE + 1);
    }
}

TEST_F(EditorTest, FreeBasicTextIsColouredWithLineNumbers) {
    std::string src = "' comment\nx = 42\ns = \"text\"\n";
    SUBOPENFILEBYPATH(file("c.bas", src));
    GtkWidget* sci = FNGETACTIVEEDITORTAB()->SCIWIDGET;
    // Scintilla styles lazily, so the whole text is coloured now; otherwise the style bytes read
    // below might not be filled in yet.
    FNSCI(sci, SCI_COLOURISE, 0, -1);
    const TIDETHEME& th = G_TIDE.ACTIVETHEME;
    // Positions are found by searching the source: "comment" starts at byte 2, "42" at 14 and
    // "text" at 22, just inside its opening quote. The colour is a reference into the active
    // theme, so the theme must not be changed while the probes are in use.
    struct Probe {
        size_t pos;
        int style;
        const std::string& fg;
    } probes[] = {
        {src.find("comment"), SCE_B_COMMENT, th.SYNCOMMENTFG},
        {src.find("42"), SCE_B_NUMBER, th.SYNNUMBERFG},
        {src.find("text"), SCE_B_STRING, th.SYNSTRINGFG},
    };
    for (const auto& p : probes) {
        EXPECT_EQ(FNSCI(sci, SCI_GETSTYLEAT, p.pos), p.style) << p.pos;
        EXPECT_EQ(FNSCI(sci, SCI_STYLEGETFORE, p.style), FNTHEMEHEXTOSCICOLOR(p.fg)) << p.style;
    }
    EXPECT_EQ(FNSCI(sci, SCI_STYLEGETBACK, STYLE_DEFAULT), FNTHEMEHEXTOSCICOLOR(th.EDITORBG));
    // The expected width is measured in the line number style, not fixed in pixels, because it
    // depends on the font in use.
    EXPECT_EQ(FNSCI(sci, SCI_GETMARGINWIDTHN, 0), FNSCI(sci, SCI_TEXTWIDTH, STYLE_LINENUMBER, (sptr_t) "_99999"));
    EXPECT_GT(FNSCI(sci, SCI_GETMARGINWIDTHN, 0), 0);
    EXPECT_EQ(FNSCI(sci, SCI_GETMARGINWIDTHN, 2), 14);
    EXPECT_EQ(FNSCI(sci, SCI_GETMARGINWIDTHN, 3), 4);
    EXPECT_EQ(FNSCI(sci, SCI_GETCHANGEHISTORY), SC_CHANGE_HISTORY_ENABLED | SC_CHANGE_HISTORY_MARKERS);
    // The element colour carries its alpha in the top byte, while the theme conversion gives only
    // the colour. Adding 0xFF000000 states that the selection is opaque, and the casts limit the
    // comparison to 32 bits.
    EXPECT_EQ((uint32_t)FNSCI(sci, SCI_GETELEMENTCOLOUR, SC_ELEMENT_SELECTION_BACK),
              (uint32_t)FNTHEMEHEXTOSCICOLOR(th.SELECTIONBG) | 0xFF000000u);
    sptr_t symbols = FNSCI(sci, SCI_GETMARGINWIDTHN, 1);
    EXPECT_GE(symbols, 14);
    EXPECT_LE(symbols, 26);
}

// Line spacing is split between ascent and descent, with the odd pixel going below: 5 gives 2 and
// 3. A negative value such as -3 gives 0 and 0. Styles 240 and 241 use a font one point smaller
// than the editor, so 12 gives 11, but 8 stays at 8.
TEST_F(EditorTest, SettingsShapeMarginsSpacingAndAnnotations) {
    struct Case {
        const char* font;
        intptr_t spacing;
        bool numbers, folding;
        int ascent, descent, note_size;
    } cases[] = {
        {"Monospace 12", 5, true, true, 2, 3, 11},
        {"Monospace 8", -3, false, false, 0, 0, 8},
    };
    for (const auto& c : cases) {
        // All four settings are written before the tab is added, because nothing reapplies
        // preferences afterwards. Each row sets every one of them, so nothing carries over from
        // the row before.
        G_TIDE.EDITORFONT = c.font;
        G_TIDE.LINESPACING = c.spacing;
        G_TIDE.SHOWLINENUMBERS = c.numbers;
        G_TIDE.ENABLECODEFOLDING = c.folding;
        TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "v.bas", "Sub A\n  x\nEnd Sub\n");
        GtkWidget* sci = t->SCIWIDGET;
        EXPECT_EQ(FNSCI(sci, SCI_GETEXTRAASCENT), c.ascent) << c.font;
        EXPECT_EQ(FNSCI(sci, SCI_GETEXTRADESCENT), c.descent) << c.font;
        EXPECT_EQ(FNSCI(sci, SCI_STYLEGETSIZE, 240), c.note_size) << c.font;
        EXPECT_EQ(FNSCI(sci, SCI_STYLEGETSIZE, 241), c.note_size) << c.font;
        // A hidden margin is one of width zero, so comparing "wider than zero" with the flag
        // covers both the shown and the hidden case.
        EXPECT_EQ(FNSCI(sci, SCI_GETMARGINWIDTHN, 0) > 0, c.numbers) << c.font;
        EXPECT_EQ(FNSCI(sci, SCI_GETMARGINWIDTHN, 2) > 0, c.folding) << c.font;
    }
}

// The outline alpha is the fill alpha plus 70, capped at 255: 100 gives 170, and 200 gives 255
// instead of 270. The fill is raised to zero before the addition, so -5 gives 0 and 70, not 65.
TEST_F(EditorTest, IndicatorAlphasFollowTheTheme) {
    struct Case {
        int32_t alpha;
        int fill, outline;
    } cases[] = {{200, 200, 255}, {100, 100, 170}, {-5, 0, 70}};
    for (const auto& c : cases) {
        G_TIDE.ACTIVETHEME.BLOCKMATCHALPHA = c.alpha;
        G_TIDE.ACTIVETHEME.SELMATCHBG = "";
        TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "i.bas", "");
        EXPECT_EQ(FNSCI(t->SCIWIDGET, SCI_INDICGETALPHA, 9), c.fill);
        EXPECT_EQ(FNSCI(t->SCIWIDGET, SCI_INDICGETOUTLINEALPHA, 9), c.outline);
        EXPECT_EQ(FNSCI(t->SCIWIDGET, SCI_INDICGETFORE, 8), FNTHEMEHEXTOSCICOLOR(G_TIDE.ACTIVETHEME.SELECTIONBG));
    }
}

TEST_F(EditorTest, ReapplyingKeepsFoldsAndModeChangeSwapsLexer) {
    TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "f.bas", "Sub A\n  x = 1\n  y = 2\nEnd Sub\n");
    GtkWidget* sci = t->SCIWIDGET;
    FNSCI(sci, SCI_COLOURISE, 0, -1);
    ASSERT_TRUE(FNSCI(sci, SCI_GETFOLDLEVEL, 0) & SC_FOLDLEVELHEADERFLAG);
    FNSCI(sci, SCI_FOLDLINE, 0, SC_FOLDACTION_CONTRACT);
    // Confirms the fold is closed first, so that a failure after the next call can only mean that
    // reapplying the preferences opened it.
    ASSERT_FALSE(FNSCI(sci, SCI_GETFOLDEXPANDED, 0));
    SUBAPPLYEDITORPREFERENCES(sci);
    EXPECT_FALSE(FNSCI(sci, SCI_GETFOLDEXPANDED, 0));

    SUBSETTABSYNTAXMODE(t, SYNTAXMODE_CPP);
    EXPECT_EQ(lexer_of(sci), "cpp");
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(sci), "active_lexer_mode")), SYNTAXMODE_CPP + 1);
}

TEST_F(EditorTest, KeywordCaseShowsWithoutChangingTheText) {
    G_TIDE.KEYWORDCASE = 1;
    TEDITORTAB* fb = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "k.bas", "print\n");
    TEDITORTAB* c = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "k.c", "int x;\n");
    // Case 1 is Scintilla's upper case, a display property of a style. The document still holds
    // "print", which the last check of this test confirms. Style 5 is in the list and is also read
    // from the C tab, where it must stay mixed because C keywords are case-sensitive.
    for (int s : {3, 10, 11, 12, 23, 24, 5, 13, 14}) EXPECT_EQ(FNSCI(fb->SCIWIDGET, SCI_STYLEGETCASE, s), 1) << s;
    EXPECT_EQ(FNSCI(c->SCIWIDGET, SCI_STYLEGETCASE, 5), SC_CASE_MIXED);
    EXPECT_EQ(text_of(fb->SCIWIDGET), "print\n");
}

TEST_F(EditorTest, ViewCommandsActOnTheActiveEditor) {
    TEDITORTAB* other = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "o.bas", "");
    TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "v.bas", "Sub A\n  x\nEnd Sub\n");
    GtkWidget* sci = t->SCIWIDGET;
    // Rows run in order on one widget, and each starts from the state the previous one left.
    // Commands 409 to 411 are toggles, so they come in pairs, on and then off. Zoom goes 1, 0, -1,
    // and then 408 resets it to 0.
    struct Case {
        int command;
        unsigned int getter;
        sptr_t want;
    } cases[] = {
        {409, SCI_GETWRAPMODE, SC_WRAP_WORD}, {409, SCI_GETWRAPMODE, SC_WRAP_NONE},
        {410, SCI_GETVIEWWS, SCWS_VISIBLEALWAYS}, {410, SCI_GETVIEWWS, SCWS_INVISIBLE},
        {411, SCI_GETVIEWEOL, 1}, {411, SCI_GETVIEWEOL, 0},
        {406, SCI_GETZOOM, 1}, {407, SCI_GETZOOM, 0}, {407, SCI_GETZOOM, -1}, {408, SCI_GETZOOM, 0},
    };
    for (const auto& c : cases) {
        SUBEDITORAPPLYVIEWCOMMAND(c.command);
        EXPECT_EQ(FNSCI(sci, c.getter), c.want) << c.command;
    }
    EXPECT_EQ(FNSCI(other->SCIWIDGET, SCI_GETWRAPMODE), SC_WRAP_NONE);

    FNSCI(sci, SCI_COLOURISE, 0, -1);
    SUBEDITORAPPLYVIEWCOMMAND(412);
    EXPECT_FALSE(FNSCI(sci, SCI_GETFOLDEXPANDED, 0));
    SUBEDITORAPPLYVIEWCOMMAND(413);
    EXPECT_TRUE(FNSCI(sci, SCI_GETFOLDEXPANDED, 0));
    G_TIDE.ENABLECODEFOLDING = false;
    SUBEDITORAPPLYVIEWCOMMAND(412);
    EXPECT_TRUE(FNSCI(sci, SCI_GETFOLDEXPANDED, 0));
}

// Styling follows the view: text below it is styled only when something needs it. Folding the
// whole file must still see the fold points of lines never drawn, also after an edit above them.
TEST_F(EditorTest, FoldAllReachesLinesNeverDrawn) {
    std::string src;
    for (int i = 0; i < 3000; ++i) src += "Sub P" + std::to_string(i) + "()\n    x = " + std::to_string(i) + "\nEnd Sub\n";
    GtkWidget* sci = open_focused("long.bas", src);
    const sptr_t last = 3 * 2999;
    // If styling had already reached the last header, the test would pass without proving
    // anything, so it stops here.
    ASSERT_LT(FNSCI(sci, SCI_GETENDSTYLED), FNSCI(sci, SCI_POSITIONFROMLINE, last));
    for (int round = 0; round < 2; ++round) {
        SUBEDITORAPPLYVIEWCOMMAND(412);
        // These are header lines, being multiples of three (150 opens P50), so the line after each
        // is a body line that folding must hide.
        for (sptr_t line : {(sptr_t)0, (sptr_t)150, last}) {
            EXPECT_FALSE(FNSCI(sci, SCI_GETFOLDEXPANDED, line)) << round << " " << line;
            EXPECT_FALSE(FNSCI(sci, SCI_GETLINEVISIBLE, line + 1)) << round << " " << line;
        }
        SUBEDITORAPPLYVIEWCOMMAND(413);
        EXPECT_TRUE(FNSCI(sci, SCI_GETLINEVISIBLE, last + 1));
        FNSCI(sci, SCI_GOTOPOS, FNSCI(sci, SCI_GETLINEENDPOSITION, 1));
        FNSCI(sci, SCI_ADDTEXT, 1, (sptr_t) "1");
        PumpEvents();
    }
}

// Applying the preferences, or giving a tab another lexer, styles what the view shows, not the
// whole document: the rest is styled as it is reached, to the same styles and fold points.
TEST_F(EditorTest, PreferencesAndLexerChangesStyleOnlyWhatTheViewShows) {
    std::string src;
    for (int i = 0; i < 20000; ++i) src += "Sub S" + std::to_string(i) + "\n  x = 1 ' note\nEnd Sub\n";
    // A fully styled copy of the same text serves as the expected result for every row.
    GtkWidget* ref = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "ref.bas", src)->SCIWIDGET;
    FNSCI(ref, SCI_COLOURISE, 0, -1);
    const sptr_t len = FNSCI(ref, SCI_GETLENGTH);
    struct Case {
        const char* name;
        std::function<void(TEDITORTAB*)> change;
    } cases[] = {
        {"a.bas", [](TEDITORTAB*) { SUBAPPLYALLEDITORSPREFERENCES(); }},
        {"b.bas", [](TEDITORTAB* t) { SUBAPPLYEDITORPREFERENCES(t->SCIWIDGET); }},
        {"c.txt", [](TEDITORTAB* t) { SUBSETTABSYNTAXMODE(t, SYNTAXMODE_FREEBASIC); }},
        {"d.bas", [](TEDITORTAB* t) {
             // Events run between the two changes so that the view can be drawn with the C++
             // lexer. The final comparison then shows that no C++ styles are left behind.
             SUBSETTABSYNTAXMODE(t, SYNTAXMODE_CPP);
             PumpEvents();
             SUBSETTABSYNTAXMODE(t, SYNTAXMODE_FREEBASIC);
         }},
    };
    for (const auto& c : cases) {
        GtkWidget* sci = open_focused(c.name, src);
        TEDITORTAB* t = FNGETTABFROMWIDGET(sci);
        c.change(t);
        // Checked both before and after events run, since whole-document styling could happen
        // inside the call itself or be put off until later.
        EXPECT_LT(FNSCI(sci, SCI_GETENDSTYLED), len / 10) << c.name;
        PumpEvents();
        EXPECT_LT(FNSCI(sci, SCI_GETENDSTYLED), len / 10) << c.name;
        SUBEDITORENSURESTYLEDTO(sci, -1);
        // Differences are counted, not checked one by one, so a fault gives one failure per row
        // instead of one for each byte.
        int style_diffs = 0, level_diffs = 0;
        for (sptr_t p = 0; p < len; ++p) style_diffs += FNSCI(sci, SCI_GETSTYLEAT, p) != FNSCI(ref, SCI_GETSTYLEAT, p);
        for (sptr_t l = 0, n = FNSCI(ref, SCI_GETLINECOUNT); l < n; ++l)
            level_diffs += (FNSCI(sci, SCI_GETFOLDLEVEL, l) & SC_FOLDLEVELHEADERFLAG) !=
                           (FNSCI(ref, SCI_GETFOLDLEVEL, l) & SC_FOLDLEVELHEADERFLAG);
        EXPECT_EQ(style_diffs, 0) << c.name;
        EXPECT_EQ(level_diffs, 0) << c.name;
        // Closing the tabs also closes the reference tab, so its widget is created and styled
        // again for the next row. The length stays valid because the text is the same.
        SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK);
        ref = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "ref.bas", src)->SCIWIDGET;
        FNSCI(ref, SCI_COLOURISE, 0, -1);
    }
}
