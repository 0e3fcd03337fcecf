// Smart editing in tab editors: Enter with real key presses, Format Indentation and the block highlight.
#include <gtest/gtest.h>

#include "editor/fb_smart_edit.h"
#include "editor_fixture.h"

namespace {

// Every test types or calls a command, then compares whole texts or mark lists read back from
// Scintilla, so a stray blank or line end fails it too.
class SmartEditor : public EditorTest {
protected:
    // A skip inside the base SetUp only leaves that function, so it has to be asked for again here
    // before any setting is touched.
    void SetUp() override {
        EditorTest::SetUp();
        if (IsSkipped()) return;
        G_TIDE.AUTOINDENTONENTER = true;
        G_TIDE.AUTOCLOSEBLOCKS = true;
        G_TIDE.HIGHLIGHTMATCHINGBLOCKS = true;
        // With 0 the inserted closers read "End If"; the Select Case test sets 1 and gets "END
        // SELECT".
        G_TIDE.KEYWORDCASE = 0;
    }
    GtkWidget* open(const std::string& name, const std::string& text) { return open_focused(name, text); }
    static sptr_t pos_of(GtkWidget* w, int line, int col) {
        return FNSCI(w, SCI_POSITIONFROMLINE, (uptr_t)line) + col;
    }
    // Saves the tab and returns the file's bytes.
    std::string saved(GtkWidget* w) {
        // Reading the file after a real save checks the bytes on disk, line ends included, where
        // text_of only shows the buffer.
        TEDITORTAB* t = FNGETTABFROMWIDGET(w);
        EXPECT_TRUE(FNSAVETAB(t, false));
        return ReadFile(t->FILEPATH);
    }
    // Every run of indicator 9 as "line:text".
    static std::string marks(GtkWidget* w) {
        std::string out;
        sptr_t n = FNSCI(w, SCI_GETLENGTH);
        std::string text = text_of(w);
        for (sptr_t p = 0; p < n;) {
            // Outside a run the scan moves one byte; inside one it jumps to the run's end, so each
            // run gives one entry. "Do\nLoop" with both words marked gives "0:Do 1:Loop ", with
            // the trailing space the expectations carry.
            if (!FNSCI(w, SCI_INDICATORVALUEAT, SMART_BLOCK_INDICATOR, p)) {
                ++p;
                continue;
            }
            sptr_t e = FNSCI(w, SCI_INDICATOREND, SMART_BLOCK_INDICATOR, p);
            out += std::to_string(FNSCI(w, SCI_LINEFROMPOSITION, (uptr_t)p)) + ":" + text.substr(p, e - p) + " ";
            p = e;
        }
        return out;
    }
    // Calls the update itself instead of waiting for the view to do it, so the marks can be read
    // at once without pumping events.
    static std::string marks_at(GtkWidget* w, sptr_t caret) {
        FNSCI(w, SCI_GOTOPOS, (uptr_t)caret);
        SUBSMARTEDITUPDATEBLOCKHIGHLIGHT(w);
        return marks(w);
    }
};

}  // namespace

TEST_F(SmartEditor, EnterAfterAnOpenerIndentsAndClosesAsOneUndoStep) {
    GtkWidget* w = open("if.bas", "    If a Then");
    FNSCI(w, SCI_DOCUMENTEND);
    SendKey(w, GDK_KEY_Return);
    EXPECT_EQ("    If a Then\n        \n    End If", saved(w));
    // The caret waits in the empty body line: 4 columns of the opener plus one step of 4.
    EXPECT_EQ(pos_of(w, 1, 8), FNSCI(w, SCI_GETCURRENTPOS));
    // One undo takes back the indentation and the closer together, while the line break from Enter
    // stays as a step of its own.
    SendKey(w, GDK_KEY_z, GDK_CONTROL_MASK);
    EXPECT_EQ("    If a Then\n", text_of(w));

    // A closer below at the opener's indentation: only the step.
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t) "    If a Then\n\n        x = 1\n    End If\n");
    FNSCI(w, SCI_GOTOPOS, (uptr_t)pos_of(w, 0, 13));
    SendKey(w, GDK_KEY_Return);
    EXPECT_EQ("    If a Then\n        \n\n        x = 1\n    End If\n", text_of(w));
    // A new block at the same level before any closer: the block is open.
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t) "Sub A\nSub B\nEnd Sub\n");
    // The only End Sub belongs to Sub B, so Sub A gets a closer of its own, placed before Sub B.
    FNSCI(w, SCI_GOTOPOS, (uptr_t)pos_of(w, 0, 5));
    SendKey(w, GDK_KEY_Return);
    EXPECT_EQ("Sub A\n    \nEnd Sub\nSub B\nEnd Sub\n", text_of(w));
    // An assignment to the function's result between opener and closer is no new block.
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t) "    If a Then\n    Function = 1\n    End If\n");
    FNSCI(w, SCI_GOTOPOS, (uptr_t)pos_of(w, 0, 13));
    SendKey(w, GDK_KEY_Return);
    EXPECT_EQ("    If a Then\n        \n    Function = 1\n    End If\n", text_of(w));
    // "Extern" naming its library opens a block.
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t) "Extern \"C\" Lib \"m\"");
    FNSCI(w, SCI_DOCUMENTEND);
    SendKey(w, GDK_KEY_Return);
    EXPECT_EQ("Extern \"C\" Lib \"m\"\n    \nEnd Extern", text_of(w));
}

TEST_F(SmartEditor, SelectCaseSkeletonInKeywordCaseAndCarriedText) {
    // Only inserted words follow this setting: the typed "Select Case x" keeps its case while
    // CASE, CASE ELSE and END SELECT come in capitals.
    G_TIDE.KEYWORDCASE = 1;
    GtkWidget* w = open("sel.bas", "Select Case x");
    FNSCI(w, SCI_DOCUMENTEND);
    SendKey(w, GDK_KEY_Return);
    EXPECT_EQ("Select Case x\n    CASE \n        \n    CASE ELSE\n        \nEND SELECT", saved(w));
    // Column 9 is right behind the first inserted "CASE ": 4 columns of indentation plus 5
    // characters, ready for the value.
    EXPECT_EQ(pos_of(w, 1, 9), FNSCI(w, SCI_GETCURRENTPOS));

    G_TIDE.KEYWORDCASE = 0;
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t) "For i = 1 To 10");
    // Position 10 is just before "To". The text right of the caret moves into the body line, the
    // blank left of it stays on the opener's line, and the caret ends in front of the carried
    // text.
    FNSCI(w, SCI_GOTOPOS, 10);
    SendKey(w, GDK_KEY_Return);
    EXPECT_EQ("For i = 1 \n    To 10\nNext", text_of(w));
    EXPECT_EQ(pos_of(w, 1, 4), FNSCI(w, SCI_GETCURRENTPOS));

    FNSCI(w, SCI_SETTEXT, 0, (sptr_t) "  #if X");
    FNSCI(w, SCI_DOCUMENTEND);
    SendKey(w, GDK_KEY_Return);
    // Preprocessor blocks work alike: the body goes from column 2 to 6 and the closer returns to
    // 2.
    EXPECT_EQ("  #if X\n      \n  #EndIf", text_of(w));
}

TEST_F(SmartEditor, EnterOnlyCopiesTheIndentationInCommentsStringsAsmAndOtherModes) {
    // The file name matters, because its extension picks the syntax mode: the same "    Do" that
    // opens a block in a .bas file only has its indentation copied in c.c. The "step.bas" row
    // differs from the rest: Case goes one step deeper, from 2 to 6 columns, but gets no closer.
    struct Row {
        const char* name;
        const char* before;  // the caret goes to the end
        const char* after;
    } rows[] = {
        {"c.bas", "/' notes\n    Do", "/' notes\n    Do\n    "},
        {"s.bas", "    Do s = \"open", "    Do s = \"open\n    "},
        {"asm.bas", "Asm\n    Do", "Asm\n    Do\n    "},
        {"step.bas", "  Case 1", "  Case 1\n      "},
        {"c.c", "    Do", "    Do\n    "},
        {"plain.bas", "x = 1", "x = 1\n"},
        {"result.bas", "Function F() As Long\n    Function = 5", "Function F() As Long\n    Function = 5\n    "},
    };
    for (const Row& r : rows) {
        GtkWidget* w = open(r.name, r.before);
        FNSCI(w, SCI_DOCUMENTEND);
        SendKey(w, GDK_KEY_Return);
        EXPECT_EQ(r.after, text_of(w)) << r.name;
    }
    // Both switches off: Enter is Scintilla's own.
    G_TIDE.AUTOINDENTONENTER = G_TIDE.AUTOCLOSEBLOCKS = false;
    GtkWidget* w = open("off.bas", "    Do");
    FNSCI(w, SCI_DOCUMENTEND);
    SendKey(w, GDK_KEY_Return);
    // Not even the four columns of the line above are copied.
    EXPECT_EQ("    Do\n", text_of(w));
}

TEST_F(SmartEditor, LineEndsOfInsertedLinesFollowTheDocument) {
    GtkWidget* w = open("crlf.bas", "x = 1\r\nDo");
    ASSERT_EQ(SC_EOL_CRLF, FNSCI(w, SCI_GETEOLMODE));
    FNSCI(w, SCI_DOCUMENTEND);
    SendKey(w, GDK_KEY_Return);
    // Both inserted breaks must be CRLF: the one from Enter and the one in front of "Loop".
    EXPECT_EQ("x = 1\r\nDo\r\n    \r\nLoop", saved(w));

    w = open("cr.bas", "");
    FNSCI(w, SCI_SETEOLMODE, SC_EOL_CR);
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t) "x = 1\rDo");
    FNSCI(w, SCI_DOCUMENTEND);
    SendKey(w, GDK_KEY_Return);
    EXPECT_EQ("x = 1\rDo\r    \nLoop", saved(w));
}

TEST_F(SmartEditor, FormatIndentationOfASelectionIsOneUndoStep) {
    G_TIDE.TABWIDTH = 4;
    const std::string before = "Sub A\n        If a Then\nb\n  End If\nc\nEnd Sub\n";
    GtkWidget* w = open("fmt.bas", before);
    // From column 8 of line 1 to the very start of line 4: lines 1 to 3, from level 2.
    FNSCI(w, SCI_SETSEL, (uptr_t)pos_of(w, 1, 8), pos_of(w, 4, 0));
    SUBSMARTEDITFORMATINDENTATION();
    EXPECT_EQ("Sub A\n        If a Then\n            b\n        End If\nc\nEnd Sub\n", text_of(w));
    FNSCI(w, SCI_UNDO);
    EXPECT_EQ(before, text_of(w));

    // With nothing selected the whole document is formatted, starting from level 0.
    FNSCI(w, SCI_SETEMPTYSELECTION, 0);
    SUBSMARTEDITFORMATINDENTATION();
    EXPECT_EQ("Sub A\n    If a Then\n        b\n    End If\n    c\nEnd Sub\n", saved(w));
    EXPECT_EQ(w, gtk_window_get_focus(GTK_WINDOW(G_TIDE.MAINWINDOW)));

    // Nothing while a debug target exists, nothing in other modes.
    FNSCI(w, SCI_SETTEXT, 0, (sptr_t)before.c_str());
    G_TDBG.TARGETSTATE = 1;
    SUBSMARTEDITFORMATINDENTATION();
    // Put back at once, so that the unchanged C file below can only be due to its mode.
    G_TDBG.TARGETSTATE = 0;
    EXPECT_EQ(before, text_of(w));
    GtkWidget* c = open("fmt.c", before);
    SUBSMARTEDITFORMATINDENTATION();
    EXPECT_EQ(before, text_of(c));
}

TEST_F(SmartEditor, BlockHighlightMarksTheBlockAroundTheCaret) {
    GtkWidget* w = open("hl.bas",
                        "If a Then\n"          // 0
                        "    If b Then\n"      // 1
                        "    Else\n"           // 2
                        "    End If\n"         // 3
                        "Else\n"               // 4
                        "End If\n"             // 5
                        "Select Case k\n"      // 6
                        "Case 1 : x = 1\n"     // 7
                        "Case 2\n"             // 8
                        "    Select Case j\n"  // 9
                        "    Case 9\n"         // 10
                        "    End Select\n"     // 11
                        "Case Else\n"          // 12
                        "End Select\n"         // 13
                        "For i = 1 To 3\n"     // 14
                        "Next\n"               // 15
                        "If a _\n"             // 16
                        "Then\n"               // 17
                        "End If\n"             // 18
                        "If a Then b\n");      // 19
    EXPECT_EQ("0:If 4:Else 5:End If ", marks_at(w, pos_of(w, 0, 0)));
    EXPECT_EQ("0:If 4:Else 5:End If ", marks_at(w, pos_of(w, 4, 2)));
    // Column 9 lies on the "If" of "End If": both words count as one keyword.
    EXPECT_EQ("1:If 2:Else 3:End If ", marks_at(w, pos_of(w, 3, 9)));
    EXPECT_EQ("6:Select Case 7:Case 8:Case 12:Case 13:End Select ", marks_at(w, pos_of(w, 8, 1)));
    // Column 4 is behind the last letter of "Next"; a caret touching the word's end still counts.
    EXPECT_EQ("14:For 15:Next ", marks_at(w, pos_of(w, 15, 4)));
    EXPECT_EQ("16:If 18:End If ", marks_at(w, pos_of(w, 16, 1)));
    // A statement after "Then" makes it a one-line If, which has no closer to find.
    EXPECT_EQ("", marks_at(w, pos_of(w, 19, 1)));
    EXPECT_EQ("", marks_at(w, pos_of(w, 7, 10)));  // on "x", not a block keyword
    // An assignment to the result is no block of its own; an Extern naming its Lib is one.
    FNSCI(w, SCI_SETTEXT, 0,
          (sptr_t) "Function F() As Long\n    Function = 5\nEnd Function\nExtern \"C\" Lib \"m\"\nEnd Extern\n");
    EXPECT_EQ("0:Function 2:End Function ", marks_at(w, pos_of(w, 2, 1)));
    EXPECT_EQ("", marks_at(w, pos_of(w, 1, 6)));
    EXPECT_EQ("3:Extern 4:End Extern ", marks_at(w, pos_of(w, 4, 5)));
    // Off, or in another mode: the marks are only cleared.
    marks_at(w, pos_of(w, 0, 0));
    // The call before left marks in place, so an empty result here proves they were wiped, not
    // merely not drawn.
    G_TIDE.HIGHLIGHTMATCHINGBLOCKS = false;
    EXPECT_EQ("", marks_at(w, pos_of(w, 0, 0)));
    G_TIDE.HIGHLIGHTMATCHINGBLOCKS = true;
    marks_at(w, pos_of(w, 0, 0));
    SUBSETTABSYNTAXMODE(FNGETTABFROMWIDGET(w), SYNTAXMODE_CPP);
    EXPECT_EQ("", marks_at(w, pos_of(w, 0, 0)));
}

TEST_F(SmartEditor, BlockHighlightLimitsAsmAndTheRealCaret) {
    std::string far = "For i = 1 To 3\n";
    for (int i = 0; i < 3000; ++i) far += "x = 1\n";
    far += "Next\nAsm\n    If a Then\n    End If\nEnd Asm\n";
    GtkWidget* w = open("far.bas", far);
    EXPECT_EQ("", marks_at(w, pos_of(w, 0, 1)));
    EXPECT_EQ("", marks_at(w, pos_of(w, 3001, 1)));  // "Next": its "For" is beyond the backward search too
    // An If inside Asm is not treated as a block, though the Asm pair around it is.
    EXPECT_EQ("", marks_at(w, pos_of(w, 3003, 5)));
    EXPECT_EQ("3002:Asm 3005:End Asm ", marks_at(w, pos_of(w, 3005, 6)));

    // Moving the caret with a key: the view update recomputes the marks.
    GtkWidget* v = open("caret.bas", "x = 1\nDo\nLoop\n");
    FNSCI(v, SCI_GOTOPOS, (uptr_t)pos_of(v, 0, 0));
    // Lets the update from this caret move finish first, so the marks awaited below come from the
    // key press.
    PumpEvents();
    SendKey(v, GDK_KEY_Down);
    // marks() only reads and starts no update, so the result has to be waited for while events
    // run.
    EXPECT_TRUE(PumpUntil([&] { return marks(v) == "1:Do 2:Loop "; }, std::chrono::seconds(3))) << marks(v);
    SendKey(v, GDK_KEY_Up);
    EXPECT_TRUE(PumpUntil([&] { return marks(v).empty(); }, std::chrono::seconds(3))) << marks(v);
}

TEST_F(SmartEditor, CloneViewFollowsTheActiveDocument) {
    GtkWidget* w = open("clone.bas", "x = 0\nDo\nx\nLoop\n");
    SUBAPPLYEDITORSPLITMODE(1, 0);
    GtkWidget* c = G_TIDE.CLONESCI;
    ASSERT_TRUE(c);
    gtk_widget_grab_focus(c);
    PumpEvents();
    FNSCI(c, SCI_GOTOPOS, (uptr_t)pos_of(c, 1, 0));
    EXPECT_TRUE(PumpUntil([&] { return marks(c) == "1:Do 3:Loop "; }, std::chrono::seconds(3))) << marks(c);
    // The format command takes no editor argument; naming the clone here makes it the target
    // whatever the focus events did.
    G_TIDE.LASTFOCUSEDEDITOR = c;
    SUBSMARTEDITFORMATINDENTATION();
    // Formatted through the clone but read from the tab's own editor: both views show one
    // document.
    EXPECT_EQ("x = 0\nDo\n    x\nLoop\n", text_of(w));
    // The mode is changed through the tab of the main editor, and the clone has to obey it as
    // well.
    SUBSETTABSYNTAXMODE(FNGETTABFROMWIDGET(w), SYNTAXMODE_CPP);
    EXPECT_EQ("", marks_at(c, pos_of(c, 1, 0)));
    SUBAPPLYEDITORSPLITMODE(0, 0);
}
