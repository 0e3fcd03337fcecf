// The Save Modified Files list and the answers that must hold for the project's close after it.
#include "editor_fixture.h"

namespace {

// Runs the close-all confirmation against scripted dialog answers and checks which tabs reach the
// disk. Edited tabs start from a file whose content equals its name and then get a "+", so "a.bas"
// on disk means unsaved and "a.bas+" means saved. The answers must be queued before
// FNCONFIRMCLOSEALLTABS is called, because it returns only after its dialogs are done.
// SUBSAVEALLMODIFIEDTABS(true) then plays the project's close, which must respect the
// CLOSEDISCARDED marks left on the tabs until the main loop clears them.
GtkTreeView* tree_of(GtkWidget* w) { return GTK_TREE_VIEW(FindWidget(w, GTK_TYPE_TREE_VIEW)); }

std::vector<std::pair<std::string, std::string>> rows(GtkWidget* dialog) {
    std::vector<std::pair<std::string, std::string>> out;
    GtkTreeModel* m = gtk_tree_view_get_model(tree_of(dialog));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        // The model hands out newly allocated copies, freed below. Both columns must hold a
        // string, since std::string cannot be built from null.
        gchar *name = nullptr, *path = nullptr;
        gtk_tree_model_get(m, &it, 1, &name, 2, &path, -1);
        out.emplace_back(name, path);
        g_free(name);
        g_free(path);
    }
    return out;
}

// Flips row i's check the way a click on the check column does.
void toggle(GtkWidget* dialog, int i) {
    GtkTreeViewColumn* col = gtk_tree_view_get_column(tree_of(dialog), 0);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
    // The signal carries the row as a path string; in a flat list row 1 is simply "1".
    g_signal_emit_by_name(cells->data, "toggled", std::to_string(i).c_str());
    // Only the list belongs to the caller; the renderers stay with the column.
    g_list_free(cells);
}

// GTK_RESPONSE_YES is the saving answer, so its button tells whether saving is offered.
bool save_sensitive(GtkWidget* dialog) {
    return gtk_widget_get_sensitive(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES));
}

}  // namespace

class CloseTest : public EditorTest {
protected:
    // Relies on the opened file becoming the active tab. INPROJECT is set by hand, so no project
    // has to be loaded.
    TEDITORTAB* edited(const std::string& name, bool in_project = false) {
        SUBOPENFILEBYPATH(file(name, name));
        TEDITORTAB* t = FNGETACTIVEEDITORTAB();
        type_text(t->SCIWIDGET, "+");
        t->INPROJECT = in_project;
        return t;
    }
};

TEST_F(CloseTest, ListOffersEveryModifiedTabAndCancelKeepsThem) {
    TEDITORTAB* a = edited("a.bas");
    SUBOPENFILEBYPATH(file("clean.bas", "c"));
    TEDITORTAB* u = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "");
    type_text(u->SCIWIDGET, "u");
    std::vector<std::pair<std::string, std::string>> listed;
    std::string title;
    // Both start opposite to the expected result, so a step that never runs fails the test.
    bool with_none_checked = true, with_one_checked = false;
    DialogAnswerer answers({[&](GtkWidget* d) {
        title = gtk_window_get_title(GTK_WINDOW(d));
        listed = rows(d);
        // Rows start checked: two toggles leave none checked, and toggling row 1 again leaves
        // exactly one.
        toggle(d, 0);
        toggle(d, 1);
        with_none_checked = save_sensitive(d);
        toggle(d, 1);
        with_one_checked = save_sensitive(d);
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    }});
    EXPECT_FALSE(FNCONFIRMCLOSEALLTABS());
    EXPECT_EQ(title, "Save Modified Files");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], std::make_pair(std::string("a.bas"), a->FILEPATH));
    // A tab without a path shows a placeholder in the path column.
    EXPECT_EQ(listed[1], std::make_pair(std::string("Untitled1"), std::string("(New file)")));
    EXPECT_FALSE(with_none_checked);
    EXPECT_TRUE(with_one_checked);
    EXPECT_TRUE(a->MODIFIED);
    EXPECT_TRUE(u->MODIFIED);
}

TEST_F(CloseTest, SaveSelectedSavesTheCheckedOnesAndStopsAtACancelledChooser) {
    TEDITORTAB* a = edited("a.bas");
    TEDITORTAB* b = edited("b.bas", true);
    // Uncheck b: only a is written; b's changes are left for the project's close as well.
    {
        DialogAnswerer answers({[&](GtkWidget* d) {
            // Rows follow the tab order, so row 1 is b.
            toggle(d, 1);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES);
        }});
        EXPECT_TRUE(FNCONFIRMCLOSEALLTABS());
    }
    EXPECT_EQ(ReadFile(a->FILEPATH), "a.bas+");
    EXPECT_EQ(ReadFile(b->FILEPATH), "b.bas");
    // True is the project's close: b is in the project and still modified, yet must be passed over
    // because it was unchecked.
    EXPECT_TRUE(SUBSAVEALLMODIFIEDTABS(true));
    EXPECT_EQ(ReadFile(b->FILEPATH), "b.bas");
    // The answer holds for this closing only.
    ASSERT_TRUE(PumpUntil([&] { return !b->CLOSEDISCARDED; }));

    TEDITORTAB* u = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "");
    type_text(u->SCIWIDGET, "u");
    // Opened after the untitled tab, so the rows are b, Untitled1, c and the cancelled chooser
    // stops the saving before c.
    TEDITORTAB* c = edited("c.bas");
    DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); },
                            [](GtkWidget* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); }});
    EXPECT_FALSE(FNCONFIRMCLOSEALLTABS());
    EXPECT_EQ(answers.answered(), 2u);
    EXPECT_EQ(ReadFile(b->FILEPATH), "b.bas+");  // rows before the untitled one were saved
    EXPECT_TRUE(u->MODIFIED);
    EXPECT_TRUE(c->MODIFIED);
    EXPECT_EQ(ReadFile(c->FILEPATH), "c.bas");
}

TEST_F(CloseTest, DiscardAnswersHoldForTheProjectsClose) {
    struct Case {
        int tabs;
        int response;
    } cases[] = {{1, GTK_RESPONSE_NO}, {2, GTK_RESPONSE_NO}};
    for (const auto& c : cases) {
        std::vector<TEDITORTAB*> tabs;
        // Names differ between the cases, p10.bas and then p20.bas and p21.bas, so no file is
        // opened twice.
        for (int i = 0; i < c.tabs; ++i) tabs.push_back(edited("p" + std::to_string(c.tabs) + std::to_string(i) + ".bas", true));
        DialogAnswerer answers({[&](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), c.response); }});
        EXPECT_TRUE(FNCONFIRMCLOSEALLTABS());
        EXPECT_TRUE(SUBSAVEALLMODIFIEDTABS(true));
        for (TEDITORTAB* t : tabs) {
            // The file's content was its own name, so an equal name means nothing was written.
            EXPECT_EQ(ReadFile(t->FILEPATH), FNEXTRACTFILENAME(t->FILEPATH)) << c.tabs;
            EXPECT_TRUE(t->MODIFIED);
        }
        // An explicit Save All still writes them.
        EXPECT_TRUE(SUBSAVEALLMODIFIEDTABS(false));
        // This also leaves no modified tab behind, so the next case lists only its own.
        for (TEDITORTAB* t : tabs) EXPECT_FALSE(t->MODIFIED);
    }
}

TEST_F(CloseTest, ShowBringsTheTabForwardAndStopsTheClosing) {
    TEDITORTAB* a = edited("a.bas");
    edited("b.bas");
    ASSERT_EQ(current(), 1);
    struct Case {
        bool activate_row;
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        // The previous case left page 0 in front; without this reset the second case would pass
        // without switching tabs.
        gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 1);
        DialogAnswerer answers({[&](GtkWidget* d) {
            GtkTreeView* tree = tree_of(d);
            GtkTreePath* first = gtk_tree_path_new_first();
            if (c.activate_row) {
                // Row activation is what a double click or Enter on the row triggers.
                gtk_tree_view_row_activated(tree, first, gtk_tree_view_get_column(tree, 1));
            } else {
                std::vector<GtkWidget*> buttons;
                CollectWidgets(gtk_dialog_get_content_area(GTK_DIALOG(d)), [](GtkWidget* w) {
                    // g_strcmp0 accepts the null label of a button that has none.
                    return GTK_IS_BUTTON(w) && !g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), "Show");
                }, buttons);
                ASSERT_EQ(buttons.size(), 1u);
                gtk_button_clicked(GTK_BUTTON(buttons[0]));
            }
            gtk_tree_path_free(first);
        }});
        // No step sends a response here: Show or the activated row has to end the dialog itself.
        EXPECT_FALSE(FNCONFIRMCLOSEALLTABS());
        EXPECT_EQ(current(), 0) << c.activate_row;
        EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, a->SCIWIDGET);
        EXPECT_TRUE(a->MODIFIED);
    }
}

TEST_F(CloseTest, ATabClosedDuringASaveIsSkipped) {
    TEDITORTAB* a = edited("a.bas");
    TEDITORTAB* b = edited("b.bas");
    // b's pointer dangles once the tab is destroyed, so later lookups go by serial.
    uint64_t b_serial = b->SERIAL;
    // a's file changed on disk: its save asks first, and b is closed while that question is open.
    a->DISKMTIME -= 1000000000;
    DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); },
                            [&](GtkWidget* d) {
                                SUBDESTROYEDITORTAB(FNFINDEDITORTABBYSERIAL(b_serial)->SCIWIDGET);
                                gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES);
                            }});
    EXPECT_TRUE(FNCONFIRMCLOSEALLTABS());
    EXPECT_EQ(answers.answered(), 2u);
    EXPECT_EQ(ReadFile(a->FILEPATH), "a.bas+");
    EXPECT_EQ(FNFINDEDITORTABBYSERIAL(b_serial), nullptr);
    // The path is built from dir because b can no longer be read.
    EXPECT_EQ(ReadFile(dir + "/b.bas"), "b.bas");
}

TEST_F(CloseTest, DiscardMarksOutliveAMainLoopSpunByTheClosing) {
    struct State {
        TEDITORTAB* tab;
        // written starts true, so only a real check of the file can clear it.
        bool confirmed = false, written = true, done = false;
    } st{edited("n.bas", true)};
    DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_NO); }});
    // The window's close runs in a handler; stopping the debugger there may spin the main loop
    // for longer than the marks' clearing takes to come due.
    g_idle_add(
        [](gpointer p) -> gboolean {
            auto* s = static_cast<State*>(p);
            s->confirmed = FNCONFIRMCLOSEALLTABS();
            bool later = false;
            // The timer sets the flag and returns FALSE, which removes its own source.
            guint tick = g_timeout_add(300, [](gpointer f) -> gboolean { return *static_cast<bool*>(f) = true, FALSE; }, &later);
            PumpUntil([&] { return later; });
            // Removed only if it has not fired, as a fired timer is already gone. Left alive, it
            // would write to later after this handler's stack frame ended.
            if (!later) g_source_remove(tick);
            SUBSAVEALLMODIFIEDTABS(true);
            s->written = ReadFile(s->tab->FILEPATH) != "n.bas";
            s->done = true;
            return G_SOURCE_REMOVE;
        },
        &st);
    ASSERT_TRUE(PumpUntil([&] { return st.done; }));
    EXPECT_TRUE(st.confirmed);
    EXPECT_FALSE(st.written);
    // Once the handler has returned, the ordinary main loop must clear the mark.
    EXPECT_TRUE(PumpUntil([&] { return !st.tab->CLOSEDISCARDED; }));
}
