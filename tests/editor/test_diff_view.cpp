// The diff view on real widgets: opening, rendering, navigation, edits, copies, saving and closing.
#include "editor/gui_diff.h"
#include "editor_fixture.h"
#include "plugins/host/plugin_manager.h"
#include "shell/callbacks.h"
#include "shell/zunvar.h"

// Drives the diff view through its functions, callbacks, buttons and key presses, and reads the
// result from the widgets, the saved files and the global view state. Opening a pair fills two
// Scintilla panes with aligned lines, where a phantom line stands opposite text that the other
// side lacks. An edit marks its side as modified and starts a timer, and when that fires the diff
// is computed again. Tests must therefore wait for the timer before they read hunks or labels. The
// real text of a side leaves out untouched phantom lines. The state is global, so it is reset
// after each test.
class DiffViewTest : public EditorTest {
protected:
    // The view's resources are released before its state is overwritten, since the state holds the
    // handles to them. Both happen before the base fixture tears down the rest. Without a display
    // the whole step is skipped.
    void TearDown() override {
        if (!TestHasDisplay()) return;
        SUBDIFFCLEANUPRESOURCES();
        G_TDIFF = TDIFFVIEWSTATE();
        EditorTest::TearDown();
    }
    static GtkWidget* L() { return G_TDIFF.LEFTSCI; }
    static GtkWidget* R() { return G_TDIFF.RIGHTSCI; }
    // Returns a mask in which bit n is set when marker n is on the line.
    static int markers(GtkWidget* sci, int line) { return (int)FNSCI(sci, SCI_MARKERGET, line); }
    static std::string label(GtkWidget* w) { return gtk_label_get_text(GTK_LABEL(w)); }
    static std::string margin(GtkWidget* sci, int line) {
        // The zeroed buffer makes a line without margin text read as an empty string. The text
        // must fit into 32 bytes, which is plenty for line numbers.
        char buf[32] = {0};
        FNSCI(sci, SCI_MARGINGETTEXT, line, (sptr_t)buf);
        return buf;
    }
    static void insert_at(GtkWidget* sci, sptr_t pos, const std::string& s) {
        FNSCI(sci, SCI_INSERTTEXT, pos, (sptr_t)s.c_str());
    }
    // Ctrl+Z and Ctrl+Y as the pane's user presses them.
    static void undo(GtkWidget* pane) { SendKey(pane, GDK_KEY_z, GDK_CONTROL_MASK); }
    static void redo(GtkWidget* pane) { SendKey(pane, GDK_KEY_y, GDK_CONTROL_MASK); }
    // Returns at once when no timer is pending, so it proves something only after an edit that
    // started one.
    static bool recalculated() {
        return PumpUntil([] { return G_TDIFF.RECALCTIMERID == 0; });
    }
    void compare(const std::string& left, const std::string& right) {
        // Writes both files again on each call, so a second comparison in one test replaces their
        // contents. The ASSERT below leaves only this helper, and the calling test goes on.
        SUBDIFFOPENFILES(file("left.bas", left), file("right.bas", right));
        ASSERT_TRUE(G_TIDE.DIFFVIEWACTIVE);
    }
    static std::string title() { return gtk_window_get_title(GTK_WINDOW(G_TIDE.MAINWINDOW)); }
};

static constexpr int bit(int m) { return 1 << m; }

TEST_F(DiffViewTest, SplitPairIsComparedAndClosingGivesTheSplitBack) {
    SUBOPENFILEBYPATH(file("a.bas", "Dim a\nPrint a\n"));
    SUBOPENFILEBYPATH(file("b.bas", "Dim a\nPrint b\n"));
    SUBAPPLYEDITORSPLITMODE(1, 1);
    ASSERT_TRUE(G_TIDE.SPLITPANED);
    // With two files side by side in the split, the call compares that pair directly and asks
    // nothing.
    SUBDIFFOPENDIALOGORACTIVEPAIR();
    ASSERT_TRUE(G_TIDE.DIFFVIEWACTIVE);
    EXPECT_EQ(title(), "Diff: a.bas <-> b.bas \xE2\x80\x94 Zunvar");
    EXPECT_TRUE(gtk_widget_get_visible(G_TDIFF.ROOTBOX));
    EXPECT_FALSE(gtk_widget_get_visible(G_TIDE.SPLITPANED));
    EXPECT_EQ(label(G_TDIFF.LEFTHEADER), dir + "/a.bas");
    EXPECT_EQ(label(G_TDIFF.COUNTERLABEL), "Diff 1 of 1  (+0 / -0 / ~1)");
    EXPECT_EQ(text_of(L()), "Dim a\nPrint a\n");
    // The idle callback halves the divider once the area has its width.
    ASSERT_TRUE(PumpUntil([] { return gtk_paned_get_position(GTK_PANED(G_TDIFF.PANED)) > 0; }));
    // One pixel of tolerance allows for the rounding when the width is odd.
    EXPECT_NEAR(gtk_paned_get_position(GTK_PANED(G_TDIFF.PANED)),
                gtk_widget_get_allocated_width(G_TIDE.EDITORAREA) / 2, 1);

    CBONDIFFCLOSECLICKED(nullptr, nullptr);
    EXPECT_FALSE(G_TIDE.DIFFVIEWACTIVE);
    EXPECT_FALSE(gtk_widget_get_visible(G_TDIFF.ROOTBOX));
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.SPLITPANED));
    EXPECT_EQ(title().find("Diff:"), std::string::npos);
}

TEST_F(DiffViewTest, MissingSourceIsLoggedAndNothingOpens) {
    std::string missing = dir + "/gone.bas";
    SUBDIFFOPENFILES(file("a.bas", "x\n"), missing);
    EXPECT_FALSE(G_TIDE.DIFFVIEWACTIVE);
    // The root box is still null, which shows that the missing file stopped the opening before the
    // view's widgets were built.
    EXPECT_EQ(G_TDIFF.ROOTBOX, nullptr);
    EXPECT_NE(log().find("Error opening file: " + missing), std::string::npos);
}

TEST_F(DiffViewTest, RowsBecomeAlignedLinesWithMarkersNumbersAndSpans) {
    compare("a\nfoo bar\nc\nd\n", "a\nfoo baz\nc\nnew\nd\n");
    ASSERT_EQ(FNSCI(L(), SCI_GETLINECOUNT), FNSCI(R(), SCI_GETLINECOUNT));
    // The right side's "new" has no counterpart, so the left pane gets an empty line at index 3
    // and "d" stands at index 4 on both sides.
    EXPECT_EQ(text_of(L()), "a\nfoo bar\nc\n\nd\n");
    // Marker 12 is on both sides of the modified row, 13 on the phantom line and 10 on the added
    // line. The changed lines also carry 15 in the left pane and 14 in the right one.
    EXPECT_EQ(markers(L(), 1), bit(12) | bit(15));
    EXPECT_EQ(markers(R(), 1), bit(12) | bit(14));
    EXPECT_EQ(markers(L(), 3), bit(13));
    EXPECT_EQ(markers(R(), 3), bit(10) | bit(14));
    EXPECT_EQ(markers(L(), 0), 0);
    EXPECT_EQ(margin(L(), 3), "");
    // The phantom line has no number and is not counted: "d" is the fourth real line on the left
    // and the fifth on the right, although both are at index 4.
    EXPECT_EQ(margin(L(), 4), "4");
    EXPECT_EQ(margin(R(), 4), "5");
    sptr_t line1 = FNSCI(L(), SCI_POSITIONFROMLINE, 1);
    EXPECT_EQ(FNSCI(L(), SCI_INDICATORVALUEAT, 9, line1 + 6), 1);
    EXPECT_EQ(FNSCI(L(), SCI_INDICATORVALUEAT, 9, line1 + 5), 0);
    EXPECT_EQ(FNSCI(R(), SCI_INDICATORVALUEAT, 10, line1 + 6), 1);
    EXPECT_EQ(label(G_TDIFF.COUNTERLABEL), "Diff 1 of 2  (+1 / -0 / ~1)");
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TDIFF.BTNSAVELEFT));

    // Next and Prev wrap at both ends.
    CBONDIFFNEXTCLICKED(nullptr, nullptr);
    EXPECT_EQ(label(G_TDIFF.COUNTERLABEL), "Diff 2 of 2  (+1 / -0 / ~1)");
    EXPECT_EQ(FNSCI(R(), SCI_LINEFROMPOSITION, FNSCI(R(), SCI_GETCURRENTPOS)), 3);
    // With two hunks, Next goes from index 1 back to 0, and Prev from 0 to 1.
    CBONDIFFNEXTCLICKED(nullptr, nullptr);
    EXPECT_EQ(G_TDIFF.CURRENTHUNK, 0);
    CBONDIFFPREVCLICKED(nullptr, nullptr);
    EXPECT_EQ(G_TDIFF.CURRENTHUNK, 1);

    // Identical texts: the counter says so and navigation is off.
    compare("same\n", "same\n");
    EXPECT_EQ(label(G_TDIFF.COUNTERLABEL), "Files are identical");
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TDIFF.BTNNEXT));
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TDIFF.BTNCOPYTORIGHT));
    EXPECT_EQ(G_TDIFF.CURRENTHUNK, -1);
}

TEST_F(DiffViewTest, TextTypedIntoAPhantomLineIsKeptAndSaved) {
    compare("a\nb\n", "a\nx\nb\n");
    ASSERT_EQ(markers(L(), 1), bit(13));
    insert_at(L(), FNSCI(L(), SCI_POSITIONFROMLINE, 1), "typed");
    EXPECT_TRUE(G_TDIFF.LEFTMODIFIED);
    EXPECT_EQ(label(G_TDIFF.LEFTHEADER).substr(0, 2), "* ");
    EXPECT_TRUE(gtk_widget_get_sensitive(G_TDIFF.BTNSAVELEFT));
    // A phantom line is left out only while it is untouched. Once it holds text it is a real line,
    // otherwise the user's typing would be lost on saving.
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "a\ntyped\nb\n");
    // Checked before the wait, which would also succeed if the edit had started no timer at all.
    ASSERT_NE(G_TDIFF.RECALCTIMERID, 0u);
    ASSERT_TRUE(recalculated());
    // "typed" now stands opposite "x", so the former addition has become one modified row.
    EXPECT_EQ(label(G_TDIFF.COUNTERLABEL), "Diff 1 of 1  (+0 / -0 / ~1)");
    ASSERT_TRUE(FNDIFFSAVESIDE(0));
    EXPECT_EQ(ReadFile(dir + "/left.bas"), "a\ntyped\nb\n");
    EXPECT_FALSE(G_TDIFF.LEFTMODIFIED);
    EXPECT_NE(log().find("Saved file: " + dir + "/left.bas [UTF-8]"), std::string::npos);
}

TEST_F(DiffViewTest, OneCrLfMakesTheSideCrLfWhenSaved) {
    // The left side has one CRLF and one LF. The single CRLF decides the mode for the whole side,
    // so saving turns the LF after "b" into CRLF too. The difference in line ends alone does not
    // count as a change.
    compare("a\r\nb\nc", "a\nb\nc");
    EXPECT_EQ(G_TDIFF.LEFTEOLMODE, SC_EOL_CRLF);
    EXPECT_EQ(G_TDIFF.RIGHTEOLMODE, SC_EOL_LF);
    EXPECT_EQ(label(G_TDIFF.COUNTERLABEL), "Files are identical");
    insert_at(L(), FNSCI(L(), SCI_GETLENGTH), "!");
    ASSERT_TRUE(FNDIFFSAVESIDE(0));
    EXPECT_EQ(ReadFile(dir + "/left.bas"), "a\r\nb\r\nc!");
}

TEST_F(DiffViewTest, PhantomMarksMoveWithTheirLines) {
    compare("a\nb\nc\n", "a\nb\nx\nc\n");  // left line 2 is a phantom
    // Enter at the end of the line above the phantom: a new real empty line, the phantom stays out.
    insert_at(L(), FNSCI(L(), SCI_GETLINEENDPOSITION, 1), "\n");
    // The pane now holds a, b, a real empty line, the phantom line, c and the final empty line.
    // Two empty lines stand next to each other, and only the phantom mark tells which one to leave
    // out.
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "a\nb\n\nc\n");
    // Deleting the whole real line above the phantom keeps every real line below it.
    sptr_t start = FNSCI(L(), SCI_POSITIONFROMLINE, 0);
    // Deletes up to the start of the next line, newline included, so the lines below move up by
    // one and the phantom mark has to move with its line.
    FNSCI(L(), SCI_DELETERANGE, start, FNSCI(L(), SCI_POSITIONFROMLINE, 1) - start);
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "b\n\nc\n");
    ASSERT_TRUE(recalculated());
    // The recalculation writes new aligned lines into the panes, which must change the real text
    // of neither side.
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "b\n\nc\n");
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(1), "a\nb\nx\nc\n");
}

TEST_F(DiffViewTest, EditsCloseTogetherGiveOneRecalculationAndKeepTheScroll) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Print " + std::to_string(i) + "\n";
    compare(text, text);
    FNSCI(L(), SCI_SETFIRSTVISIBLELINE, 120);
    ASSERT_TRUE(PumpUntil([] { return FNSCI(R(), SCI_GETFIRSTVISIBLELINE) == 120; }));
    // Waits until the pane that leads the scrolling is released, so that the check below sees the
    // position after the follower's own scroll has been dealt with.
    ASSERT_TRUE(PumpUntil([] { return G_TDIFF.SCROLLLEADER == nullptr; }));
    EXPECT_EQ(FNSCI(L(), SCI_GETFIRSTVISIBLELINE), 120);  // the follower did not push back

    insert_at(R(), FNSCI(R(), SCI_POSITIONFROMLINE, 125), "x");
    guint first_timer = G_TDIFF.RECALCTIMERID;
    insert_at(R(), FNSCI(R(), SCI_POSITIONFROMLINE, 126), "y");
    // The second edit replaces the waiting timer with a new one, so two quick edits end in a
    // single recalculation.
    EXPECT_NE(G_TDIFF.RECALCTIMERID, first_timer);
    ASSERT_TRUE(recalculated());
    EXPECT_EQ(G_TDIFF.RESULT.HUNKS.size(), 1u);
    EXPECT_EQ(FNSCI(L(), SCI_GETFIRSTVISIBLELINE), 120);
    EXPECT_EQ(FNSCI(R(), SCI_GETFIRSTVISIBLELINE), 120);
}

TEST_F(DiffViewTest, CopyingAHunkAcrossRemovesIt) {
    compare("p\n1\n2\n3\nq\ns\nt\n", "p\nX\nq\ns\nT\n");
    ASSERT_EQ(G_TDIFF.RESULT.HUNKS.size(), 2u);
    SUBDIFFCOPYCURRENTHUNK(true);
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(1), "p\n1\n2\n3\nq\ns\nT\n");
    ASSERT_EQ(G_TDIFF.RESULT.HUNKS.size(), 1u);
    EXPECT_EQ(G_TDIFF.CURRENTHUNK, 0);  // the same index now names the following hunk
    EXPECT_EQ(label(G_TDIFF.RIGHTHEADER).substr(0, 2), "* ");
    EXPECT_TRUE(gtk_widget_get_sensitive(G_TDIFF.BTNSAVERIGHT));
    EXPECT_FALSE(G_TDIFF.LEFTMODIFIED);
    // A copy computes the diff again straight away: the hunks above are already up to date and no
    // timer is left waiting.
    EXPECT_EQ(G_TDIFF.RECALCTIMERID, 0u);
    // False copies from right to left, so this time the left "t" becomes "T".
    SUBDIFFCOPYCURRENTHUNK(false);
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "p\n1\n2\n3\nq\ns\nT\n");
    EXPECT_EQ(label(G_TDIFF.COUNTERLABEL), "Files are identical");
}

// Recalculations replace the pane texts where lines moved; Ctrl+Z and Ctrl+Y in a pane still go back
// and forth over the user's edits.
TEST_F(DiffViewTest, UndoInAPaneOutlastsRecalculations) {
    compare("a\nb\nc\n", "a\nb\nc\n");
    auto right_becomes = [](const std::string& text) {
        // Waits in two steps. The text must match and the idle callback of the history must have
        // run before the timer is awaited, because restoring a text can itself lead to a
        // recalculation.
        return PumpUntil([&] { return FNDIFFEXTRACTREALDOCUMENTTEXT(1) == text && G_TDIFF.HISTORYIDLEID == 0; }) &&
               recalculated();
    };
    // The key presses that follow are meant for this pane, so it takes the focus first and the
    // focus change is processed.
    gtk_widget_grab_focus(R());
    PumpEvents();

    // Typing that moves no line leaves the pane's text as it is: its own undo steps stay.
    FNSCI(R(), SCI_GOTOPOS, FNSCI(R(), SCI_GETLINEENDPOSITION, 1));
    TypeKeys(R(), "xy");
    ASSERT_TRUE(recalculated());
    ASSERT_EQ(G_TDIFF.RESULT.HUNKS.size(), 1u);
    // One undo takes back both typed letters.
    undo(R());
    EXPECT_TRUE(right_becomes("a\nb\nc\n"));
    EXPECT_EQ(label(G_TDIFF.COUNTERLABEL), "Files are identical");

    // Deleting a line gives the pane a phantom line in its place: the edit is one step back.
    FNSCI(R(), SCI_DELETERANGE, FNSCI(R(), SCI_POSITIONFROMLINE, 1), 2);
    // The two deleted bytes are "b" and its newline.
    ASSERT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(1), "a\nc\n");
    ASSERT_TRUE(recalculated());
    // The pane shows a, the phantom line, c and the final empty line. Replacing the text to insert
    // the phantom must not count as a step for the user.
    ASSERT_EQ(FNSCI(R(), SCI_GETLINECOUNT), 4);
    undo(R());
    EXPECT_TRUE(right_becomes("a\nb\nc\n"));
    redo(R());
    EXPECT_TRUE(right_becomes("a\nc\n"));
    // The redone state has its phantom line again, so the aligned text came back and not just the
    // real one.
    EXPECT_EQ(FNSCI(R(), SCI_GETLINECOUNT), 4);
    undo(R());
    EXPECT_TRUE(right_becomes("a\nb\nc\n"));

}

TEST_F(DiffViewTest, UndoTakesBackACopyAndAnEditEndsWhatCouldBeRedone) {
    compare("p\n1\nq\n", "p\nX\nY\nq\n");
    // A copy into the left pane, then an edit there: two steps back, and the left side as opened.
    gtk_button_clicked(GTK_BUTTON(G_TDIFF.BTNCOPYTOLEFT));
    ASSERT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "p\nX\nY\nq\n");
    gtk_widget_grab_focus(L());
    PumpEvents();
    FNSCI(L(), SCI_DOCUMENTSTART);
    TypeKeys(L(), "z");
    ASSERT_TRUE(recalculated());
    // Takes back the typed "z" alone, and the copied hunk stays in place. The copy is the older
    // step and goes with the second undo.
    undo(L());
    ASSERT_TRUE(PumpUntil([] { return FNDIFFEXTRACTREALDOCUMENTTEXT(0) == "p\nX\nY\nq\n"; }));
    ASSERT_TRUE(recalculated());
    undo(L());
    ASSERT_TRUE(PumpUntil([] { return FNDIFFEXTRACTREALDOCUMENTTEXT(0) == "p\n1\nq\n" && !G_TDIFF.HISTORYIDLEID; }));
    ASSERT_TRUE(recalculated());
    EXPECT_EQ(G_TDIFF.RESULT.HUNKS.size(), 1u);
    // The lines are p, 1, the phantom, q and the final empty line.
    EXPECT_EQ(FNSCI(L(), SCI_GETLINECOUNT), 5);  // the phantom line opposite "Y" is back
    EXPECT_FALSE(FNSCI(L(), SCI_CANUNDO));
    // An edit now ends what could be redone.
    FNSCI(L(), SCI_DOCUMENTSTART);
    // Typing after an undo starts a new course of edits, so the copy that was taken back can no
    // longer be redone. The redo below leaves the text beginning with "wp".
    TypeKeys(L(), "w");
    ASSERT_TRUE(recalculated());
    redo(L());
    PumpEvents();
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0).substr(0, 2), "wp");
    EXPECT_TRUE(G_TDIFF.LEFTHISTORY.REDO.empty());
}

TEST_F(DiffViewTest, SavingASideReloadsItsTabButNotAnotherTabWithOwnEdits) {
    std::string f = file("f.bas", "one\r\ntwo\r\n");
    SUBOPENFILEBYPATH(f);
    TEDITORTAB* source = tab(0);
    type_text(source->SCIWIDGET, "three");  // unsaved edits are what is compared
    // A second tab on the same path with its own unsaved text. Saving the diff must not overwrite
    // it, although its path matches.
    TEDITORTAB* other = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "f.bas", "own edits");
    other->FILEPATH = f;
    other->MODIFIED = true;
    SUBDIFFOPENFILES(f, file("g.bas", "one\r\n"));
    ASSERT_TRUE(G_TIDE.DIFFVIEWACTIVE);
    EXPECT_EQ(G_TDIFF.LEFTEOLMODE, SC_EOL_CRLF);
    // The text comes from the first tab and not from the file on disk, which lacks "three".
    EXPECT_EQ(FNDIFFEXTRACTREALDOCUMENTTEXT(0), "one\r\ntwo\r\nthree");
    insert_at(L(), FNSCI(L(), SCI_GETLENGTH), "!");
    ASSERT_TRUE(FNDIFFSAVESIDE(0));
    EXPECT_EQ(ReadFile(f), "one\r\ntwo\r\nthree!");
    // The tab whose text was compared is brought in line with the saved file and is no longer
    // modified.
    EXPECT_EQ(text_of(source->SCIWIDGET), "one\r\ntwo\r\nthree!");
    EXPECT_FALSE(source->MODIFIED);
    EXPECT_EQ(text_of(other->SCIWIDGET), "own edits");
    EXPECT_TRUE(other->MODIFIED);
}

TEST_F(DiffViewTest, UntitledSideSavedThroughTheChooserTitlesItsTab) {
    TEDITORTAB* untitled = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "draft\n");
    SUBDIFFOPENFILEWITHTAB(file("base.bas", "base\n"), untitled);
    ASSERT_TRUE(G_TIDE.DIFFVIEWACTIVE);
    EXPECT_EQ(label(G_TDIFF.RIGHTHEADER), "Untitled1");
    insert_at(R(), 0, "more ");
    std::string want = dir + "/named.bas";
    DialogAnswerer answers({[&](GtkWidget* d) {
        // The pair holds a reference to the dialog, so the timer can still look at it after the
        // dialog has closed. The destroy callback releases the reference and the pair whichever
        // way the timer ends.
        auto* w = new std::pair<GtkWidget*, std::string>(GTK_WIDGET(g_object_ref(d)), want);
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 50,
            [](gpointer data) -> gboolean {
                auto* w = static_cast<std::pair<GtkWidget*, std::string>*>(data);
                // A hidden dialog has already been answered, so the timer stops without sending a
                // second response.
                if (!gtk_widget_get_visible(w->first)) return G_SOURCE_REMOVE;
                gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w->first));
                // The chooser loads its folder asynchronously and may return no name or another
                // one at first. The response is sent only when the full path is the wanted one,
                // otherwise folder and name are set again and the next tick looks once more.
                bool ready = name && w->second == name;
                g_free(name);
                if (ready) {
                    gtk_dialog_response(GTK_DIALOG(w->first), GTK_RESPONSE_ACCEPT);
                    return G_SOURCE_REMOVE;
                }
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w->first), FNEXTRACTDIR(w->second).c_str());
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w->first), "named.bas");
                return G_SOURCE_CONTINUE;
            },
            w,
            [](gpointer data) {
                auto* w = static_cast<std::pair<GtkWidget*, std::string>*>(data);
                g_object_unref(w->first);
                delete w;
            });
    }});
    // Side 1 is the right one, here the untitled tab. The call waits in the chooser, whose main
    // loop runs the timer above.
    ASSERT_TRUE(FNDIFFSAVESIDE(1));
    EXPECT_EQ(ReadFile(want), "more draft\n");
    // The saved path goes to the tab as well, so the former untitled tab is now an ordinary file
    // tab with the new name.
    EXPECT_EQ(untitled->FILEPATH, want);
    EXPECT_EQ(untitled->DISPLAYNAME, "named.bas");
    EXPECT_EQ(text_of(untitled->SCIWIDGET), "more draft\n");
    EXPECT_FALSE(untitled->MODIFIED);
    EXPECT_EQ(label(G_TDIFF.RIGHTHEADER), want);
}

TEST_F(DiffViewTest, ModifiedSideIsAskedAboutBeforeItGoes) {
    compare("a\n", "b\n");
    insert_at(L(), 0, "edit ");
    std::string question;
    auto cancel = [&](GtkWidget* d) {
        question = DialogAnswerer::Text(d);
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    };
    {
        // Each answerer lives in its own block and ends with it, so the next dialog meets only the
        // answer meant for it.
        DialogAnswerer answers({cancel});
        // A TRUE result from a delete-event handler keeps GTK from destroying the window.
        EXPECT_TRUE(CBONWINDOWDELETEEVENT(G_TIDE.MAINWINDOW, nullptr, nullptr));  // the window stays
    }
    EXPECT_EQ(question, "Save modified files in Diff view before closing?");
    EXPECT_TRUE(G_TIDE.DIFFVIEWACTIVE);
    {
        // File > Exit (108) asks the same; Cancel keeps everything.
        DialogAnswerer answers({cancel});
        CBONCOMMANDACTION(nullptr, (gpointer)(intptr_t)108);
        // Proves that the question was really shown. Without this, an exit command that did
        // nothing would pass as well.
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_TRUE(G_TIDE.DIFFVIEWACTIVE);
    EXPECT_NE(G_TDIFF.LEFTSCI, nullptr);
    {
        // Another comparison asks too; Cancel keeps the edited one.
        DialogAnswerer answers({cancel});
        SUBDIFFOPENFILES(file("c.bas", "c\n"), file("d.bas", "d\n"));
    }
    // The old path with its modified mark shows that neither new file has taken the place of the
    // edited left side.
    EXPECT_EQ(label(G_TDIFF.LEFTHEADER), "* " + dir + "/left.bas");
    {
        // Yes saves the edited side first and then closes the view, as the file contents below
        // confirm.
        DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
        SUBDIFFCLOSEVIEW();
    }
    EXPECT_FALSE(G_TIDE.DIFFVIEWACTIVE);
    EXPECT_EQ(ReadFile(dir + "/left.bas"), "edit a\n");
}

TEST_F(DiffViewTest, DialogListsOpenTabsAndComparesTheChosenPair) {
    TEDITORTAB* untitled = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "u\n");
    SUBOPENFILEBYPATH(file("b.bas", "b\n"));
    std::vector<std::string> entries;
    std::string dialog_title;
    DialogAnswerer answers({[&](GtkWidget* d) {
        dialog_title = gtk_window_get_title(GTK_WINDOW(d));
        GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(d))));
        // The first child of the content area is expected to be the grid with the two choices.
        // Freeing the list does not free the widgets in it.
        GtkWidget* grid = GTK_WIDGET(kids->data);
        g_list_free(kids);
        for (int row = 0; row < 2; ++row) {
            GtkWidget* combo = gtk_grid_get_child_at(GTK_GRID(grid), 1, row);
            // The combo boxes have a text entry as their child, and it shows the preselected
            // choice.
            entries.push_back(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo)))));
        }
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }});
    SUBDIFFOPENDIALOGORACTIVEPAIR();
    EXPECT_EQ(dialog_title, "Compare Files (Diff)");
    ASSERT_EQ(entries.size(), 2u);
    // A tab without a file is listed by number and name, a tab with a file by its path. Accepting
    // without a change compares the two preselected tabs.
    EXPECT_EQ(entries[0], "[1] Untitled1");
    EXPECT_EQ(entries[1], dir + "/b.bas");
    ASSERT_TRUE(G_TIDE.DIFFVIEWACTIVE);
    // The side remembers the tab by its serial number, which ties it to this tab even though there
    // is no path to go by.
    EXPECT_EQ(G_TDIFF.LEFTTABSERIAL, untitled->SERIAL);
    EXPECT_EQ(text_of(L()), "u\n");
    EXPECT_EQ(title(), "Diff: Untitled1 <-> b.bas \xE2\x80\x94 Zunvar");
}

// The view's pixels as the X server has them.
static GdkPixbuf* grab_view() {
    int x = 0, y = 0;
    // The grab is taken from the main window, so the view's corner has to be converted to that
    // window's coordinates. The caller owns the returned image, which can be null.
    gtk_widget_translate_coordinates(G_TDIFF.ROOTBOX, G_TIDE.MAINWINDOW, 0, 0, &x, &y);
    return gdk_pixbuf_get_from_window(gtk_widget_get_window(G_TIDE.MAINWINDOW), x, y,
                                      gtk_widget_get_allocated_width(G_TDIFF.ROOTBOX),
                                      gtk_widget_get_allocated_height(G_TDIFF.ROOTBOX));
}

static bool has_colour(GdkPixbuf* shot, const std::string& hex) {
    // Expects the form #rrggbb and skips the first character. The result has red in the high byte,
    // like the value built from the pixels below.
    guint32 want = (guint32)std::stoul(hex.substr(1), nullptr, 16);
    int w = gdk_pixbuf_get_width(shot), h = gdk_pixbuf_get_height(shot), n = gdk_pixbuf_get_n_channels(shot);
    int stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows may be padded, so the row start comes from the stride and not from width times
            // channels. A fourth channel, if there is one, is ignored.
            const guchar* p = px + y * stride + x * n;
            if (((guint32)p[0] << 16 | (guint32)p[1] << 8 | p[2]) == want) return true;
        }
    return false;
}

// Waits until the view shows every colour; the last grab is saved when a name is given.
static bool view_shows(const std::vector<std::string>& colours, const char* save_as = nullptr) {
    GdkPixbuf* shot = nullptr;
    bool all = PumpUntil([&] {
        // The previous grab is released before the next one, so at most one image is held. After
        // the wait the last one is saved, even when a colour was missing, and released.
        if (shot) g_object_unref(shot);
        shot = grab_view();
        if (!shot) return false;
        for (const std::string& c : colours)
            if (!has_colour(shot, c)) return false;
        return true;
    });
    if (shot && save_as) gdk_pixbuf_save(shot, save_as, "png", nullptr, nullptr);
    if (shot) g_object_unref(shot);
    return all;
}

// The screenshot stays in the build folder for a look.
TEST_F(DiffViewTest, ScreenshotShowsMarkersPhantomLinesAndSpans) {
    // This pair produces the four backgrounds at once: "old" against "new" is modified, "Dim x" is
    // deleted opposite a phantom line, and the added comment line has a phantom on the left.
    compare("Sub Main\n    Print \"old\"\n    Dim x\nEnd Sub\n", "Sub Main\n    Print \"new\"\nEnd Sub\n' added\n");
    EXPECT_EQ(FNSCI(L(), SCI_GETSTYLEAT, 0), STYLE_DEFAULT);  // no FreeBASIC lexer on "Sub"
    // A reference to the active theme, so the assignment further down changes the colours that the
    // view itself reads.
    TIDETHEME& t = G_TIDE.ACTIVETHEME;
    EXPECT_TRUE(view_shows({t.DIFFPHANTOMBG, t.DIFFMODLINEBG, t.DIFFDELLINEBG, t.DIFFADDLINEBG},
                           ZUNVAR_BUILD_DIR "/diff_view_screenshot.png"));
    // A theme change reaches the open view.
    t.DIFFPHANTOMBG = "#123456";
    SUBDIFFREFRESHTHEME();
    EXPECT_TRUE(view_shows({"#123456"}));
    // The modified and the deleted row are adjacent and form one hunk, the added line is the
    // second. Refreshing the colours leaves this result as it was.
    EXPECT_EQ(G_TDIFF.RESULT.HUNKS.size(), 2u);
}

TEST_F(DiffViewTest, PluginDiffSlotsTrimPathsAndNameTheTabByIndex) {
    TPLUGINHOSTAPI api;
    SUBPLUGINSFILLHOSTAPI(&api, 1);
    std::string a = file("a.bas", "a\n"), b = file("b.bas", "b\n");
    // A null path and a path of blanks must both be ignored, with no view opened.
    api.DIFFOPENFILES(nullptr, b.c_str());
    api.DIFFOPENFILES("  ", b.c_str());
    EXPECT_FALSE(G_TIDE.DIFFVIEWACTIVE);
    api.DIFFOPENFILES((" " + a + "\n").c_str(), b.c_str());
    ASSERT_TRUE(G_TIDE.DIFFVIEWACTIVE);
    EXPECT_EQ(G_TDIFF.LEFTPATH, a);

    TEDITORTAB* live = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "live\n");
    // An index without a tab leaves the open comparison as it is, so the right path is still that
    // of b.bas.
    api.DIFFOPENFILEWITHTAB(a.c_str(), 5);  // no such tab
    EXPECT_EQ(G_TDIFF.RIGHTPATH, b);
    // Tab indexes count from 0, so this is the tab just added. Its text comes from the editor, as
    // it has no file.
    api.DIFFOPENFILEWITHTAB(a.c_str(), 0);
    EXPECT_EQ(G_TDIFF.RIGHTTABSERIAL, live->SERIAL);
    EXPECT_EQ(text_of(R()), "live\n");
}
