/*
 * Drives the split editor area, which shows either two files in two notebooks or one notebook
 * beside a clone of the current document. SUBAPPLYEDITORSPLITMODE takes the mode, 0 for a single
 * view and 1 or 2 for a split, and a flag that is 1 for two files and 0 for a clone. A two-file
 * split moves a tab into NOTEBOOK2, and leaving the split moves it back to its old place. When a
 * pane runs empty, the split ends on a later turn of the main loop, so tests pump events before
 * they check for that.
 */
#include "editor_fixture.h"
#include "plugins/host/plugin_manager.h"

class SplitTest : public EditorTest {
protected:
    TEDITORTAB* add(const std::string& name) { return FNADDEDITORTAB(G_TIDE.NOTEBOOK, name, name + " text"); }
    int second_pages() { return pages(G_TIDE.NOTEBOOK2); }
};

TEST_F(SplitTest, TwoFilesWithTwoTabsAndBack) {
    TEDITORTAB* a = add("a.bas");
    TEDITORTAB* b = add("b.bas");
    // With exactly two tabs no file choice is asked: the first stays and the second moves,
    // although b, added last, was the current one.
    SUBAPPLYEDITORSPLITMODE(1, 1);
    EXPECT_EQ(G_TIDE.SPLITMODE, 1);
    ASSERT_NE(G_TIDE.SPLITPANED, nullptr);
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(G_TIDE.SPLITPANED)), GTK_ORIENTATION_HORIZONTAL);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(second_pages(), 1);
    EXPECT_EQ(tab(0), a);
    // The same record is found behind the moved page, so the tab was moved and not built anew.
    EXPECT_EQ(FNGETTABFROMWIDGET(gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK2), 0)), b);

    SUBAPPLYEDITORSPLITMODE(0, 0);
    EXPECT_EQ(G_TIDE.SPLITMODE, 0);
    EXPECT_EQ(G_TIDE.SPLITPANED, nullptr);
    ASSERT_EQ(pages(), 2);
    EXPECT_EQ(tab(0), a);
    EXPECT_EQ(tab(1), b);
    EXPECT_EQ(current(), 0);
    // The paned widget held the notebook during the split, so leaving has to put the notebook back
    // into the editor area.
    EXPECT_EQ(gtk_widget_get_parent(G_TIDE.NOTEBOOK), G_TIDE.EDITORAREA);
}

TEST_F(SplitTest, TooFewTabsIsLoggedAndChangesNothing) {
    add("a.bas");
    SUBAPPLYEDITORSPLITMODE(2, 1);
    EXPECT_EQ(G_TIDE.SPLITMODE, 0);
    EXPECT_EQ(pages(), 1);
    EXPECT_NE(log().find("Not enough open files to compare (at least 2 required)."), std::string::npos);
}

TEST_F(SplitTest, ChoosingPanesAmongThreeTabs) {
    add("a.bas");
    add("b.bas");
    TEDITORTAB* c = add("c.bas");
    {
        DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); }});
        SUBAPPLYEDITORSPLITMODE(2, 1);
    }
    EXPECT_EQ(G_TIDE.SPLITMODE, 0);
    EXPECT_EQ(pages(), 3);
    // The defaults: the current tab (c) on the left, the first tab on the right.
    DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT); }});
    SUBAPPLYEDITORSPLITMODE(2, 1);
    EXPECT_EQ(G_TIDE.SPLITMODE, 2);
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(FNGETTABFROMWIDGET(gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK2), 0))->DISPLAYNAME, "a.bas");
    EXPECT_EQ(tab(current()), c);

    // Closing the only tab on one side ends the split.
    CBONCLOSETABCLICKED(nullptr, gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK2), 0));
    EXPECT_EQ(G_TIDE.SPLITMODE, 2);  // two tabs are left, both in the primary pane
    // The close handler does not take the split apart itself; the main loop does so afterwards,
    // hence the check of the mode on both sides of this call.
    PumpEvents();
    EXPECT_EQ(G_TIDE.SPLITMODE, 0);
    EXPECT_EQ(pages(), 2);
}

TEST_F(SplitTest, CloneShowsTheCurrentDocument) {
    TEDITORTAB* a = add("a.bas");
    TEDITORTAB* b = add("b.bas");
    SUBAPPLYEDITORSPLITMODE(1, 0);
    ASSERT_EQ(G_TIDE.SPLITMODE, 1);
    // The clone shares b's Scintilla document instead of copying its text, so the "!" typed into b
    // shows in the clone at once.
    EXPECT_EQ(G_TIDE.CLONEDOC, (void*)FNSCI(b->SCIWIDGET, SCI_GETDOCPOINTER));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(G_TIDE.CLONETITLELABEL)), "b.bas (Clone)");
    type_text(b->SCIWIDGET, "!");
    EXPECT_EQ(text_of(G_TIDE.CLONESCI), "b.bas text!");

    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 0);
    EXPECT_EQ(G_TIDE.CLONEDOC, (void*)FNSCI(a->SCIWIDGET, SCI_GETDOCPOINTER));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(G_TIDE.CLONETITLELABEL)), "a.bas (Clone)");
    // The clone view stands for the tab whose document it shows.
    G_TIDE.LASTFOCUSEDEDITOR = G_TIDE.CLONESCI;
    EXPECT_EQ(FNGETCURRENTFOCUSEDEDITORWIDGET(), G_TIDE.CLONESCI);
    EXPECT_EQ(FNGETACTIVEEDITORTAB(), a);

    // b was typed into, and without a save point closing it would raise a question that nothing
    // here answers.
    FNSCI(b->SCIWIDGET, SCI_SETSAVEPOINT);
    // The active tab is a, found through the focused clone. With a gone the clone turns to b's
    // document; the second close leaves no document to show and ends the split.
    SUBCLOSEACTIVETAB();
    EXPECT_EQ(G_TIDE.SPLITMODE, 1);
    EXPECT_EQ(G_TIDE.CLONEDOC, (void*)FNSCI(b->SCIWIDGET, SCI_GETDOCPOINTER));
    SUBCLOSEACTIVETAB();
    EXPECT_EQ(G_TIDE.SPLITMODE, 0);
    EXPECT_EQ(G_TIDE.CLONEDOC, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.WELCOMEPANEL));
}

TEST_F(SplitTest, CancelledFileChoiceDuringATwoFileSplitEndsInSingleView) {
    add("a.bas");
    add("b.bas");
    SUBAPPLYEDITORSPLITMODE(1, 1);
    ASSERT_EQ(G_TIDE.SPLITMODE, 1);
    // The third tab is what makes the next call ask which files to show; with two it would not.
    add("c.bas");
    // The tabs come back before the question; the cancelled question leaves the secondary pane empty.
    DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); }});
    SUBAPPLYEDITORSPLITMODE(1, 1);
    EXPECT_EQ(answers.answered(), 1u);
    EXPECT_EQ(second_pages(), 0);
    ASSERT_TRUE(PumpUntil([&] { return G_TIDE.SPLITMODE == 0; }));
    EXPECT_EQ(pages(), 3);
}

TEST_F(SplitTest, MovedTabsReturnToTheirPlacesAndTheCurrentOneStays) {
    TEDITORTAB* a = add("a.bas");
    TEDITORTAB* b = add("b.bas");
    TEDITORTAB* c = add("c.bas");
    TEDITORTAB* d = add("d.bas");
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 2);
    // Defaults: the current tab (c) stays, the first (a) goes to the secondary pane.
    DialogAnswerer answers({[](GtkWidget* dlg) { gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT); }});
    SUBAPPLYEDITORSPLITMODE(1, 1);
    ASSERT_EQ(second_pages(), 1);
    EXPECT_EQ(tab(current()), c);
    // In the split the primary pane holds b, c and d, with c at index 1. On return a must go back
    // in at index 0 rather than at the end, which puts c at index 2 again, still current.
    SUBAPPLYEDITORSPLITMODE(0, 0);
    ASSERT_EQ(pages(), 4);
    EXPECT_EQ(tab(0), a);
    EXPECT_EQ(tab(1), b);
    EXPECT_EQ(tab(2), c);
    EXPECT_EQ(tab(3), d);
    EXPECT_EQ(current(), 2);
}

namespace {
// The hook is a plain function pointer and cannot capture, so it collects events in a global that
// the test clears first.
std::vector<std::pair<int, std::string>> g_closed_events;
void ZUNVAR_PLUGIN_CALL record_event(int32_t id, void* data, int32_t, void*) {
    // Null data and an empty string are recorded alike, as an empty path.
    g_closed_events.emplace_back(id, data ? static_cast<const char*>(data) : "");
}
}  // namespace

TEST_F(SplitTest, UntitledCloseRaisesFileClosedWithAnEmptyPathCloseAllNone) {
    // The hook is written straight into slot 0 of the table, and the count of 1 makes that slot
    // the only one in use.
    G_APLUGINHOOKS[0] = {0, 4, record_event, nullptr};
    G_IPLUGINHOOKCOUNT = 1;
    g_closed_events.clear();
    TEDITORTAB* u = add("Untitled1");
    CBONCLOSETABCLICKED(nullptr, u->SCIWIDGET);
    ASSERT_EQ(g_closed_events.size(), 1u);
    EXPECT_EQ(g_closed_events[0], std::make_pair(4, std::string()));
    add("a.bas");
    add("b.bas");
    SUBCLOSEALLTABSWITHPROMPT();
    EXPECT_EQ(pages(), 0);
    // Still the one event from the single close: closing all tabs added none.
    EXPECT_EQ(g_closed_events.size(), 1u);
    EXPECT_NE(log().find("All tabs closed."), std::string::npos);
    // With the count back at 0, later tests no longer call record_event.
    G_IPLUGINHOOKCOUNT = 0;
}
