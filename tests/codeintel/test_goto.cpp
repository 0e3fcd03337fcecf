// Go to definition, #include lines opened by Ctrl + click, and the way back.
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "test_queries_fixture.h"

namespace {

// SetUp builds a small window with a notebook. Without a display win_ stays null and the tests
// stop at REQUIRE_DISPLAY, which TearDown has to allow for.
class GotoDefinition : public IntelTest {
protected:
    GtkWidget* win_ = nullptr;
    // Owns the tabs. The widgets hold plain pointers to them in "tab_data", so TearDown destroys
    // the window before the fixture frees these. unique_ptr keeps the addresses fixed while the
    // vector grows.
    std::vector<std::unique_ptr<TEDITORTAB>> tabs_;
    std::string dir_;

    void SetUp() override {
        IntelTest::SetUp();
        dir_ = MakeTempDir("zunvar-goto");
        if (!TestHasDisplay()) return;
        win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(win_), 700, 500);
        G_TIDE.NOTEBOOK = gtk_notebook_new();
        gtk_container_add(GTK_CONTAINER(win_), G_TIDE.NOTEBOOK);
        gtk_widget_show_all(win_);
    }

    void TearDown() override {
        G_TIDE.LASTFOCUSEDEDITOR = nullptr;
        if (win_) gtk_widget_destroy(win_);
        G_TIDE.NOTEBOOK = nullptr;
        RemoveTree(dir_);
        IntelTest::TearDown();
    }

    // A tab editor in the primary notebook showing the text, parsed as the active buffer.
    GtkWidget* AddEditor(const std::string& path, const std::string& text, bool parse = true) {
        GtkWidget* sci = scintilla_new();
        auto tab = std::make_unique<TEDITORTAB>();
        tab->SCIWIDGET = sci;
        tab->FILEPATH = path;
        g_object_set_data(G_OBJECT(sci), "tab_data", tab.get());
        tabs_.push_back(std::move(tab));
        scintilla_send_message(SCINTILLA(sci), SCI_SETTEXT, 0, (sptr_t)text.c_str());
        gtk_widget_show(sci);
        gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), sci, nullptr);
        PumpEvents();
        if (parse) Load(0, text, path);
        // The goto commands take no editor argument, so the newest editor is made the current one
        // here.
        G_TIDE.LASTFOCUSEDEDITOR = sci;
        return sci;
    }

    static sptr_t Sci(GtkWidget* w, unsigned int msg, uptr_t wp = 0, sptr_t lp = 0) {
        return scintilla_send_message(SCINTILLA(w), msg, wp, lp);
    }
    // line0 counts from 0 and column is in bytes, as Scintilla positions are; the navigation stack
    // counts lines from 1.
    static void Caret(GtkWidget* w, sptr_t line0, sptr_t column) {
        Sci(w, SCI_GOTOPOS, Sci(w, SCI_POSITIONFROMLINE, line0) + column);
    }
    static sptr_t CaretLine(GtkWidget* w) { return Sci(w, SCI_LINEFROMPOSITION, Sci(w, SCI_GETCURRENTPOS)); }
    static sptr_t CaretColumn(GtkWidget* w) {
        return Sci(w, SCI_GETCURRENTPOS) - Sci(w, SCI_POSITIONFROMLINE, CaretLine(w));
    }
};

// Line 2 calls Work, whose body starts on line 150.
std::string CallAndBody() {
    std::string text = "Declare Sub Work()\n  Work()\n";
    for (int i = 3; i < 150; ++i) text += "' filler " + std::to_string(i) + "\n";
    text += "Sub Work()\nEnd Sub\n";
    for (int i = 152; i < 300; ++i) text += "' more " + std::to_string(i) + "\n";
    return text;
}

}  // namespace

TEST_F(GotoDefinition, JumpsToTheBodyAThirdDownTheViewAndBack) {
    REQUIRE_DISPLAY();
    GtkWidget* w = AddEditor("/p/main.bas", CallAndBody());
    // Wait until layout has given the editor its height, or n would not describe the view used for
    // the jump. With n = 30 the first visible line is 149 - 10 = 139.
    ASSERT_TRUE(PumpUntil([&] { return Sci(w, SCI_LINESONSCREEN) > 6; }));
    Caret(w, 1, 4);
    sptr_t n = Sci(w, SCI_LINESONSCREEN);
    SUBINTELLISENSEGOTODEFINITION();
    EXPECT_EQ(CaretLine(w), 149);
    EXPECT_EQ(Sci(w, SCI_GETFIRSTVISIBLELINE), 149 - n / 3);
    ASSERT_EQ(G_INAVBACKCOUNT, 1);
    EXPECT_EQ(G_ANAVBACKSTACK[0].LINE, 2);
    EXPECT_EQ(G_ANAVBACKSTACK[0].COLUMN, 4);

    SUBINTELLISENSENAVIGATEBACK();
    EXPECT_EQ(CaretLine(w), 1);
    EXPECT_EQ(CaretColumn(w), 4);
    EXPECT_EQ(G_INAVBACKCOUNT, 0);
    SUBINTELLISENSENAVIGATEBACK();  // an empty stack does nothing
    EXPECT_EQ(CaretLine(w), 1);
}

TEST_F(GotoDefinition, InheritedMethodAndDeclarationOnlyNames) {
    REQUIRE_DISPLAY();
    std::string text =
        "Type Base\n"                  // 1
        "  Declare Sub Reset()\n"      // 2
        "End Type\n"                   // 3
        "Type Shape Extends Base\n"    // 4
        "End Type\n"                   // 5
        "Declare Function Lone() As Integer\n"  // 6
        "Dim s As Shape\n"             // 7
        "s.Reset()\n"                  // 8
        "Print Lone()\n";              // 9
    GtkWidget* w = AddEditor("/p/main.bas", text);
    Caret(w, 7, 3);
    SUBINTELLISENSEGOTODEFINITION();
    EXPECT_EQ(CaretLine(w), 1);
    Caret(w, 8, 7);
    SUBINTELLISENSEGOTODEFINITION();
    EXPECT_EQ(CaretLine(w), 5);
    Caret(w, 8, 1);  // on "int": no definition, nothing moves
    SUBINTELLISENSEGOTODEFINITION();
    EXPECT_EQ(CaretLine(w), 8);
    EXPECT_EQ(G_INAVBACKCOUNT, 2);
}

TEST_F(GotoDefinition, BodyInAnotherFileRemembersThePlaceAndLeavesThisEditor) {
    REQUIRE_DISPLAY();
    std::string other = dir_ + "/work.bas";
    WriteFile(other, "Sub Work()\nEnd Sub\n");
    Load(1, "Sub Work()\nEnd Sub\n", other);
    GtkWidget* w = AddEditor(dir_ + "/main.bas", "Declare Sub Work()\nWork()\n");
    Caret(w, 1, 2);
    SUBINTELLISENSEGOTODEFINITION();
    EXPECT_EQ(CaretLine(w), 1);
    EXPECT_EQ(G_INAVBACKCOUNT, 1);
    // The test does not insist that work.bas became the active tab; when it did, the caret must be
    // on its first line.
    if (TEDITORTAB* tab = FNGETACTIVEEDITORTAB(); tab && tab->FILEPATH == other) {
        EXPECT_EQ(CaretLine(tab->SCIWIDGET), 0);
    }
}

TEST_F(GotoDefinition, NothingWhileTheDiffViewIsShownOrForOtherSyntaxModes) {
    REQUIRE_DISPLAY();
    GtkWidget* w = AddEditor("/p/main.bas", CallAndBody());
    Caret(w, 1, 4);
    G_TIDE.DIFFVIEWACTIVE = true;
    SUBINTELLISENSEGOTODEFINITION();
    EXPECT_EQ(CaretLine(w), 1);
    // Lift the first condition so that SYNTAXMODE alone can stop the second attempt. The same
    // caret position does jump in the first test.
    G_TIDE.DIFFVIEWACTIVE = false;
    tabs_.back()->SYNTAXMODE = 1;
    SUBINTELLISENSEGOTODEFINITION();
    EXPECT_EQ(CaretLine(w), 1);
    EXPECT_EQ(G_INAVBACKCOUNT, 0);
}

TEST_F(GotoDefinition, StackMergesSameLineAndKeepsTheNewest64) {
    REQUIRE_DISPLAY();
    std::string text;
    for (int i = 0; i < 70; ++i) text += "line" + std::to_string(i) + "\n";
    GtkWidget* w = AddEditor("/p/s.bas", text, false);
    Caret(w, 3, 1);
    SUBISPUSHNAVLOCATION(w);
    Caret(w, 3, 4);
    // A second push from the same line updates the column of the top entry instead of adding a
    // place.
    SUBISPUSHNAVLOCATION(w);
    ASSERT_EQ(G_INAVBACKCOUNT, 1);
    EXPECT_EQ(G_ANAVBACKSTACK[0].COLUMN, 4);
    G_INAVBACKCOUNT = 0;
    for (int i = 0; i < 65; ++i) {
        Caret(w, i, 0);
        SUBISPUSHNAVLOCATION(w);
    }
    EXPECT_EQ(G_INAVBACKCOUNT, 64);
    EXPECT_EQ(G_ANAVBACKSTACK[0].LINE, 2);
    EXPECT_EQ(G_ANAVBACKSTACK[63].LINE, 65);
    for (int line0 : {64, 63, 62}) {
        SUBINTELLISENSENAVIGATEBACK();
        EXPECT_EQ(CaretLine(w), line0);
    }
}

TEST_F(GotoDefinition, BackSkipsPlacesWhoseEditorAndFileAreGone) {
    REQUIRE_DISPLAY();
    GtkWidget* kept = AddEditor("/p/kept.bas", "a\nb\nc\nd\n", false);
    Caret(kept, 2, 1);
    SUBISPUSHNAVLOCATION(kept);
    GtkWidget* gone = AddEditor(dir_ + "/deleted.bas", "x\ny\n", false);
    Caret(gone, 1, 0);
    SUBISPUSHNAVLOCATION(gone);
    ASSERT_EQ(G_INAVBACKCOUNT, 2);
    gtk_widget_destroy(gone);
    // Destroying the editor clears its pointer in the stack. Its file was never written to disk,
    // so the place cannot be reopened, and a single Back pops it and goes on to the one below.
    EXPECT_EQ(G_ANAVBACKSTACK[1].EDITOR, nullptr);
    Caret(kept, 0, 0);
    SUBINTELLISENSENAVIGATEBACK();
    EXPECT_EQ(G_INAVBACKCOUNT, 0);
    EXPECT_EQ(CaretLine(kept), 2);
    EXPECT_EQ(CaretColumn(kept), 1);
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK)), 0);
}

TEST_F(GotoDefinition, CtrlClickOpensIncludedFilesOnly) {
    REQUIRE_DISPLAY();
    WriteFile(dir_ + "/x.bi", "");
    // This directory is never created, so the setting cannot supply either include.
    G_ASYSCACHES[0].COMPILERINCDIR1 = dir_ + "/none";
    GtkWidget* w = AddEditor(dir_ + "/main.bas", "  # Include Once \"x.bi\"  ' here\nPrint 1\n#include \"missing.bi\"\n",
                             false);
    // Positions 0 and 25 are on the first line, at its start and on the trailing comment: the
    // click need not hit the file name. 36 is in "Print 1", 45 in the include of a file that does
    // not exist, and -1 is no position.
    struct Case {
        sptr_t pos;
        bool opened;
    } cases[] = {{0, true}, {25, true}, {36, false}, {45, false}, {-1, false}};
    int64_t pushed = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(FNINTELLISENSETRYOPENINCLUDEATPOS(w, c.pos), c.opened) << c.pos;
        if (c.opened) ++pushed;
    }
    EXPECT_EQ(G_INAVBACKCOUNT, 1);  // both opened from the same line: one place
    EXPECT_GT(pushed, 0);
}
