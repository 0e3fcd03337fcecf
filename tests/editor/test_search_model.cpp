// The Search Results model: values by column, and rows a view follows while it is attached.
#include <gtest/gtest.h>

#include "editor/gui_search.h"
#include "support/test_support.h"

TEST(SearchResultsModel, ColumnsRoundTripAndAnAttachedViewFollowsAppendsAndClear) {
    if (!TestHasDisplay()) GTEST_SKIP() << "no display";
    GtkTreeModel* m = FNSEARCHRESULTSMODELNEW();
    GtkWidget* view = gtk_tree_view_new_with_model(m);
    // A new widget starts with a floating reference. No container takes this one, so the test
    // sinks it and owns it until the unref at the end.
    g_object_ref_sink(view);
    SUBSEARCHRESULTSMODELAPPEND(m, "a.bas", 3, "Dim x", "/p/a.bas", 10, 13, 0);
    SUBSEARCHRESULTSMODELAPPEND(m, "a.bas", 7, "", "/p/a.bas", 40, 41, 0);
    // The serial needs 40 bits. Cut to 32 it would come back as 0xFFFFFF01, so this row proves
    // that the column is 64 bits wide.
    SUBSEARCHRESULTSMODELAPPEND(m, "Untitled", 1, "Print x", "", 6, 7, 0xFFFFFFFF01ull);
    ASSERT_EQ(gtk_tree_model_iter_n_children(m, nullptr), 3);

    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(m, &it, nullptr, 2));
    gchar *file = nullptr, *text = nullptr, *path = nullptr;
    gint line = 0, start = 0, end = 0;
    guint64 serial = 0;
    // The values are written through untyped pointers, so each variable must have the width of its
    // column; -1 ends the list. The strings are copies that the caller frees.
    gtk_tree_model_get(m, &it, SEARCHCOL_FILE, &file, SEARCHCOL_LINE, &line, SEARCHCOL_TEXT, &text, SEARCHCOL_PATH,
                       &path, SEARCHCOL_START, &start, SEARCHCOL_END, &end, SEARCHCOL_TABSERIAL, &serial, -1);
    EXPECT_STREQ(file, "Untitled");
    EXPECT_EQ(line, 1);
    EXPECT_STREQ(text, "Print x");
    // An empty path comes back as an empty string, not as null.
    EXPECT_STREQ(path, "");
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(serial, 0xFFFFFFFF01ull);
    g_free(file);
    g_free(text);
    g_free(path);
    EXPECT_FALSE(gtk_tree_model_iter_next(m, &it));

    // The view saw each row arrive: its selection can take the last one.
    GtkTreePath* last = gtk_tree_path_new_from_indices(2, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), last);
    EXPECT_TRUE(gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), last));
    gtk_tree_path_free(last);

    // The view learns of removed rows only through the model's signals. A selection count of 0
    // afterwards shows that it dropped row 2, which was selected just before.
    SUBSEARCHRESULTSMODELCLEAR(m);
    EXPECT_EQ(gtk_tree_model_iter_n_children(m, nullptr), 0);
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(view))), 0);
    // Appending after a clear shows that the model can be filled again with the view still
    // attached.
    SUBSEARCHRESULTSMODELAPPEND(m, "b.bas", 2, "again", "/p/b.bas", 1, 2, 0);
    EXPECT_EQ(gtk_tree_model_iter_n_children(m, nullptr), 1);
    g_object_unref(view);
    g_object_unref(m);
}
