// Editing commands: comment and uncomment, case, whitespace, undo and redo, Go to Line.
#include "editor_fixture.h"

namespace {

GtkSpinButton* spin_of(GtkWidget* w) { return GTK_SPIN_BUTTON(FindWidget(w, GTK_TYPE_SPIN_BUTTON)); }

std::string selected(GtkWidget* sci) {
    sptr_t a = FNSCI(sci, SCI_GETSELECTIONSTART), b = FNSCI(sci, SCI_GETSELECTIONEND);
    return std::string(reinterpret_cast<const char*>(FNSCI(sci, SCI_GETRANGEPOINTER, a, b - a)), (size_t)(b - a));
}

}  // namespace

class CommandsTest : public EditorTest {
protected:
    GtkWidget* sci = nullptr;
    void SetUp() override {
        EditorTest::SetUp();
        if (IsSkipped()) return;
        sci = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "")->SCIWIDGET;
        G_TIDE.LASTFOCUSEDEDITOR = sci;
        gtk_widget_grab_focus(sci);
    }
    void set(const std::string& text, sptr_t anchor = 0, sptr_t caret = 0) {
        FNSCI(sci, SCI_SETTEXT, 0, (sptr_t)text.c_str());
        FNSCI(sci, SCI_EMPTYUNDOBUFFER);
        FNSCI(sci, SCI_SETSEL, anchor, caret);
    }
    // One undo step brings the text back.
    void expect_one_undo_step(const std::string& before) {
        FNSCI(sci, SCI_UNDO);
        EXPECT_EQ(text_of(sci), before);
        EXPECT_FALSE(FNSCI(sci, SCI_CANUNDO));
    }
};

TEST(TransformEdgeRun, FamiliesAndWidths) {
    struct Case {
        const char* run;
        intptr_t command, width;
        const char* expect;
    } cases[] = {
        {" \t ", 217, 4, "\t"},          // trim spaces keeps tabs
        {"\t \t", 220, 4, " "},          // trim tabs keeps spaces
        {"   ", 222, 4, ""},             // trim all
        {"      ", 225, 4, "\t  "},      // six spaces: one tab and two left over
        {"  \t    ", 225, 4, "  \t\t"},  // groups count consecutive spaces only
        {"   ", 225, 1, "\t\t\t"},
        {"\t \t", 228, 4, "         "},
        {"\t", 228, 1, " "},
        {"\t", 228, 0, "    "},  // width below 1 counts as 4
        {"", 222, 4, ""},
        {" x ", 231, 4, " x "},  // not a whitespace command
    };
    for (const auto& c : cases)
        EXPECT_EQ(FNTRANSFORMEDGERUN(c.run, c.command, c.width), c.expect) << c.command << " '" << c.run << "'";
}

TEST_F(CommandsTest, WhitespaceCommandsOnLinesAndSelections) {
    struct Case {
        const char* text;
        intptr_t command;
        sptr_t anchor, caret;
        const char* expect;
    } cases[] = {
        {"a \t \n", 217, 0, 0, "a\t\n"},
        {"   \nx", 222, 0, 0, "\nx"},  // a blank line is one run, whatever the end chosen
        {"      a\n", 225, 0, 0, "\t  a\n"},
        {"\ta\t\n\tb\t\n", 230, 0, 0, "    a    \n    b    \n"},
        {"  a  \n  b  \n  c  \n", 224, 6, 12, "  a  \nb\n  c  \n"},  // selection ending at column 0 leaves that line
    };
    for (const auto& c : cases) {
        set(c.text, c.anchor, c.caret);
        SUBEDITORTRANSFORMWHITESPACE(c.command);
        EXPECT_EQ(text_of(sci), c.expect) << c.command;
        expect_one_undo_step(c.text);
    }
}

TEST_F(CommandsTest, CommentPutsTheMarkAtTheSmallestIndent) {
    struct Case {
        const char* text;
        sptr_t anchor, caret;
        const char* expect;
        const char* still_selected;
    } cases[] = {
        {"  a\n\n    b\n", 0, 10, "  'a\n\n  '  b\n", nullptr},
        {"\n\n", 0, 2, "'\n'\n", nullptr},  // only empty lines
        {"l1\nl2\nl3\nl4\nl5\n", 3, 12, "l1\n'l2\n'l3\n'l4\nl5\n", "'l2\n'l3\n'l4\n"},  // ends at line 5 column 0
        {"  abc\n  def\n", 3, 9, "  'abc\n  'def\n", "bc\n  'd"},  // starts mid-line: the same text stays selected
        {"    x\n  y\n", 1, 9, "  '  x\n  'y\n", " '  x\n  'y"},  // an end inside the indent before the mark stays put
    };
    for (const auto& c : cases) {
        set(c.text, c.anchor, c.caret);
        std::string before = c.text;
        SUBEDITORCOMMENTBLOCK(false);
        EXPECT_EQ(text_of(sci), c.expect) << before;
        if (c.still_selected) {
            EXPECT_EQ(selected(sci), c.still_selected) << before;
        }
        expect_one_undo_step(before);
    }
    // The anchor after the caret stays after it.
    set("abc\n", 3, 1);
    SUBEDITORCOMMENTBLOCK(false);
    EXPECT_EQ(FNSCI(sci, SCI_GETANCHOR), 4);
    EXPECT_EQ(FNSCI(sci, SCI_GETCURRENTPOS), 2);
}

TEST_F(CommandsTest, UncommentRemovesOnlyTheApostrophe) {
    set("  'text\nREM note\n'x\n", 0, 20);
    SUBEDITORCOMMENTBLOCK(true);
    EXPECT_EQ(text_of(sci), "  text\nREM note\nx\n");
    expect_one_undo_step("  'text\nREM note\n'x\n");
    // A selection end on the unchanged REM line keeps its place.
    set("'a\nREM b\n", 1, 6);
    SUBEDITORCOMMENTBLOCK(true);
    EXPECT_EQ(selected(sci), "a\nREM");
}

TEST_F(CommandsTest, CaseConversionTakesTheWholeNewText) {
    set("x stra\xC3\x9F" "e y", 2, 9);
    SUBEDITORCONVERTSELECTIONCASE(true);
    EXPECT_EQ(text_of(sci), "x STRASSE y");
    EXPECT_EQ(selected(sci), "STRASSE");
    EXPECT_EQ(FNSCI(sci, SCI_GETCURRENTPOS), 9);
    expect_one_undo_step("x stra\xC3\x9F" "e y");
    set("AbC", 3, 0);
    SUBEDITORCONVERTSELECTIONCASE(false);
    EXPECT_EQ(text_of(sci), "abc");
    EXPECT_EQ(FNSCI(sci, SCI_GETCURRENTPOS), 0);
    // Bytes that are not UTF-8 are left as they are.
    std::string raw("ab\xFF" "cd", 5);
    FNSCI(sci, SCI_SETTEXT, 0, (sptr_t)raw.c_str());
    FNSCI(sci, SCI_SETSEL, 0, 5);
    SUBEDITORCONVERTSELECTIONCASE(true);
    EXPECT_EQ(text_of(sci), raw);
}

TEST_F(CommandsTest, TextCommandsDoNothingWhileDebugging) {
    set("  a b\n", 0, 6);
    G_TDBG.TARGETSTATE = 1;
    SUBEDITORCOMMENTBLOCK(false);
    SUBEDITORCONVERTSELECTIONCASE(true);
    SUBEDITORTRANSFORMWHITESPACE(224);
    EXPECT_EQ(text_of(sci), "  a b\n");
    G_TDBG.TARGETSTATE = 0;
    FNSCI(sci, SCI_ADDTEXT, 1, (sptr_t) "!");
    // Undo and redo still work then.
    G_TDBG.TARGETSTATE = 1;
    SUBEDITORUNDO();
    EXPECT_EQ(text_of(sci), "  a b\n");
    SUBEDITORREDO();
    EXPECT_NE(text_of(sci), "  a b\n");
}

TEST_F(CommandsTest, GoToLineKeepsTheValueWithinTheDocument) {
    struct Case {
        const char* text;
        int typed;
        sptr_t line;
        double upper;
    } cases[] = {{"", 0, 0, 1}, {"a\nb\nc", 2, 1, 3}, {"a\nb\nc", 99, 2, 3}, {"a\nb\nc", 0, 0, 3}};
    for (const auto& c : cases) {
        set(c.text);
        FNSCI(sci, SCI_GOTOLINE, 0);
        double upper = 0;
        DialogAnswerer answers({[&](GtkWidget* d) {
            GtkSpinButton* spin = spin_of(d);
            double lo = 0;
            gtk_spin_button_get_range(spin, &lo, &upper);
            gtk_entry_set_text(GTK_ENTRY(spin), std::to_string(c.typed).c_str());
            gtk_widget_activate(GTK_WIDGET(spin));  // Enter is Go
        }});
        SUBDIALOGGOTOLINE();
        EXPECT_EQ(upper, c.upper) << c.text;
        EXPECT_EQ(FNSCI(sci, SCI_LINEFROMPOSITION, FNSCI(sci, SCI_GETCURRENTPOS)), c.line) << c.typed;
    }
}
