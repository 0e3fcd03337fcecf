/*
 * Drives the help page of the preferences through its own callbacks in a real GTK window and
 * compares rows, button states, the live list, the ini file and the help menu. Each test calls
 * Build, which reads a [Help] text and puts the page in a window; Rows and Buttons then read it
 * back through the page's global handles. Edits touch a working list that reaches the live one
 * only on Apply. An answer to the entry dialog must be queued before the callback that opens it,
 * because the result is checked as soon as that callback returns.
 */
#include <gtest/gtest.h>

#include <functional>

#include "codeintel/help_manager.h"
#include "settings/theme_manager.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

class HelpPage : public ::testing::Test {
protected:
    // Null means there is nothing to destroy: a test that destroys the window itself must reset
    // this, or TearDown would destroy it again.
    GtkWidget* window_ = nullptr;
    std::string ini_;

    void SetUp() override {
        // A skip here leaves the test body out, but TearDown still runs, with window_ null.
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        ini_ = FreshTestHome() + "/.Zunvar/ide.ini";
        SUBLOADIDEPREFERENCESFROMINI();
        // An empty text leaves no entries, so help files from an earlier test cannot show up in
        // this one.
        SUBHELPREADINITEXT("");
    }
    void TearDown() override {
        if (window_) gtk_widget_destroy(window_);
        // Settles a save that is still waiting before the next test changes the home.
        SUBIDEPREFSFLUSHPENDINGSAVE();
        SUBHELPREADINITEXT("");
        SUBHELPSHUTDOWN();
    }

    void Build(const std::string& help_section) {
        // The section is read before the page is built, since the rows come from the entries it
        // leaves.
        SUBHELPREADINITEXT(help_section);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window_), FNHELPBUILDPREFERENCESPAGE());
        gtk_widget_show_all(window_);
    }

    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        GtkTreeIter it;
        GtkTreeModel* m = GTK_TREE_MODEL(G_PSTOREHELPFILES);
        for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar *t, *p, *e;
            // The model hands out copies of the strings, which is why each one is freed below; -1
            // ends the column list.
            gtk_tree_model_get(m, &it, 0, &t, 1, &p, 2, &e, -1);
            out.push_back(std::string(t) + "|" + p + "|" + e);
            g_free(t), g_free(p), g_free(e);
        }
        return out;
    }

    // Sensitivity of Edit, Delete, Up, Down.
    std::string Buttons() {
        std::string s;
        // One digit per button in this order: "1100" means Edit and Delete are usable while Up and
        // Down are greyed.
        for (GtkWidget* b : {G_PBTNHELPEDIT, G_PBTNHELPREMOVE, G_PBTNHELPUP, G_PBTNHELPDOWN})
            s += gtk_widget_get_sensitive(b) ? '1' : '0';
        return s;
    }
};

// Runs fn on the entry dialog that opens next (its three entries), then answers it.
void AnswerNextDialog(std::function<void(GtkEntry*, GtkEntry*, GtkEntry*)> fn, int response) {
    struct Job {
        std::function<void(GtkEntry*, GtkEntry*, GtkEntry*)> fn;
        int response;
    };
    // The timer fires from the main loop that runs while the dialog is open. A C callback cannot
    // capture, so the state travels in a Job on the heap.
    g_timeout_add(20, [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        GList* tops = gtk_window_list_toplevels();
        GtkWidget* dlg = nullptr;
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) dlg = GTK_WIDGET(l->data);
        g_list_free(tops);
        // No dialog is showing yet, so the Job is kept and the next tick, 20 ms later, looks
        // again.
        if (!dlg) return G_SOURCE_CONTINUE;
        GtkWidget* grid = nullptr;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dlg))));
        // Relies on the grid being the first child of the content area, with title, path and
        // encoding in column 1, rows 0 to 2.
        grid = GTK_WIDGET(kids->data);
        g_list_free(kids);
        auto at = [&](int row) { return GTK_ENTRY(gtk_grid_get_child_at(GTK_GRID(grid), 1, row)); };
        // The entries are filled before the response, which ends the dialog and lets the page read
        // them.
        job->fn(at(0), at(1), at(2));
        gtk_dialog_response(GTK_DIALOG(dlg), job->response);
        delete job;
        return G_SOURCE_REMOVE;
    }, new Job{std::move(fn), response});
}

}  // namespace

TEST_F(HelpPage, ButtonsFollowTheListAndMovesSwap) {
    // File0 has no title, so its row takes the file's name without the extension, "a".
    Build("[Help]\nFile0=/d/a.chm\nTitle1=Bee\nFile1=/d/b.chm\nEnc1=cp1251\n");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a|/d/a.chm|", "Bee|/d/b.chm|cp1251"}));
    EXPECT_EQ(FNGETSELECTEDWORKINGHELPINDEX(), 0);
    // Up and Down depend on there being a second row, not on the selected position: Up is usable
    // on row 0 although it does nothing there.
    EXPECT_EQ(Buttons(), "1111");
    CBONHELPMOVEUPCLICKED(nullptr, nullptr);  // first row: nothing
    EXPECT_EQ(Rows()[0], "a|/d/a.chm|");
    CBONHELPMOVEDOWNCLICKED(nullptr, nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bee|/d/b.chm|cp1251", "a|/d/a.chm|"}));
    // The selection travels with the moved row, from 0 to 1.
    EXPECT_EQ(FNGETSELECTEDWORKINGHELPINDEX(), 1);
    CBONHELPREMOVECLICKED(nullptr, nullptr);  // the last: the one before it is selected
    EXPECT_EQ(FNGETSELECTEDWORKINGHELPINDEX(), 0);
    EXPECT_EQ(Buttons(), "1100");
    CBONHELPREMOVECLICKED(nullptr, nullptr);
    EXPECT_EQ(Buttons(), "0000");
    EXPECT_EQ(FNGETSELECTEDWORKINGHELPINDEX(), -1);
    EXPECT_EQ(G_IHELPFILECOUNT, 2) << "the live list waits for Apply";
}

TEST_F(HelpPage, EntryDialogRefusesABlankPathAndTitlesFromTheFile) {
    Build("");
    AnswerNextDialog([](GtkEntry* t, GtkEntry* f, GtkEntry* e) {
        gtk_entry_set_text(t, "Typed");
        // Spaces alone count as no path, so even an accepted dialog adds nothing.
        gtk_entry_set_text(f, "   ");
        gtk_entry_set_text(e, "utf-8");
    }, GTK_RESPONSE_ACCEPT);
    CBONHELPADDCLICKED(nullptr, nullptr);
    EXPECT_EQ(G_IWORKINGHELPCOUNT, 0);
    AnswerNextDialog([](GtkEntry*, GtkEntry* f, GtkEntry* e) {
        // Outer spaces are trimmed and $A stays as typed. With the title left empty, only the last
        // extension is cut: manual.v2.chm gives manual.v2.
        gtk_entry_set_text(f, " $A/help/manual.v2.chm ");
        gtk_entry_set_text(e, " cp1251 ");
    }, GTK_RESPONSE_ACCEPT);
    CBONHELPADDCLICKED(nullptr, nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"manual.v2|$A/help/manual.v2.chm|cp1251"}));
    AnswerNextDialog([](GtkEntry* t, GtkEntry* f, GtkEntry*) {
        EXPECT_STREQ(gtk_entry_get_text(f), "$A/help/manual.v2.chm");
        gtk_entry_set_text(t, "Manual");
    }, GTK_RESPONSE_CANCEL);
    CBONHELPEDITCLICKED(nullptr, nullptr);
    EXPECT_EQ(Rows()[0], "manual.v2|$A/help/manual.v2.chm|cp1251");
    AnswerNextDialog([](GtkEntry* t, GtkEntry*, GtkEntry*) { gtk_entry_set_text(t, "Manual"); }, GTK_RESPONSE_ACCEPT);
    CBONHELPEDITCLICKED(nullptr, nullptr);
    EXPECT_EQ(Rows()[0], "Manual|$A/help/manual.v2.chm|cp1251");
}

TEST_F(HelpPage, ApplyWritesTheSectionAndRebuildsTheMenu) {
    GtkWidget* menu = gtk_menu_new();
    // A new menu has a floating reference; sinking it makes the test the owner until the unref
    // below.
    g_object_ref_sink(menu);
    G_TIDE.MNUHELP = menu;
    Build("[Help]\nFile0=/d/a.chm\nFile1=/d/b.chm\nFile2=/d/c.chm\n");
    // Row 0 is selected after Build, so a.chm goes and the other two move up.
    CBONHELPREMOVECLICKED(nullptr, nullptr);
    SUBHELPAPPLYPREFERENCESPAGE();
    EXPECT_EQ(G_IHELPFILECOUNT, 2);
    EXPECT_EQ(G_AHELPFILES[0].FILEPATH, "/d/b.chm");
    // Three entries became two, and the slot left over must be blank.
    EXPECT_EQ(G_AHELPFILES[2].FILEPATH, "");
    // The write may still be pending, so it is forced before the file is read.
    SUBIDEPREFSFLUSHPENDINGSAVE();
    EXPECT_NE(ReadFile(ini_).find("[Help]\nCount=2\nTitle0=b\nFile0=/d/b.chm\nTitle1=c\nFile1=/d/c.chm\n"),
              std::string::npos);
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(kids->data)), "b");
    EXPECT_EQ(g_list_length(kids), 4u);
    g_list_free(kids);
    // Cleared before the unref, so the global never points at a destroyed menu.
    G_TIDE.MNUHELP = nullptr;
    g_object_unref(menu);

    // The page's handles go with the dialog.
    gtk_widget_destroy(window_);
    window_ = nullptr;
    EXPECT_EQ(G_PTREEHELPFILES, nullptr);
    EXPECT_EQ(G_PBTNHELPEDIT, nullptr);
    // With the tree gone the query must answer -1, as for an empty list.
    EXPECT_EQ(FNGETSELECTEDWORKINGHELPINDEX(), -1);
}
