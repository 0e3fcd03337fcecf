/*
 * Runs the Exit command inside a real gtk_main and finds out what ended the loop. Each test keeps
 * a TExitRun on its stack and passes its address to an idle callback that dispatches Exit and to
 * timers that answer the save question or stop the loop. The flags then tell whether Exit quit by
 * itself, the loop outlived it, or the ten-second guard stepped in. Because the record is a local,
 * sources still pending must be removed before the test returns.
 */
#include <algorithm>

#include "shell/lang_manager.h"
#include "shell/test_dispatch_fixture.h"

using DispatcherExit = ShellWindowTest;

namespace {

struct TExitRun {
    bool timed_out = false;
    bool dispatched = false;
    bool still_running_after = false;
    bool asked = false;
};

gboolean dispatch_exit(gpointer data) {
    auto* run = static_cast<TExitRun*>(data);
    run->dispatched = true;
    Dispatch(108);
    return G_SOURCE_REMOVE;
}

// Ends a main loop that Exit left running.
gboolean end_loop_still_running(gpointer data) {
    auto* run = static_cast<TExitRun*>(data);
    // Until Exit has been dispatched, a running loop proves nothing, so the timer just waits for
    // its next turn.
    if (!run->dispatched) return G_SOURCE_CONTINUE;
    run->still_running_after = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

gboolean give_up(gpointer data) {
    static_cast<TExitRun*>(data)->timed_out = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// Searches depth first and ignores underscores, so a button labelled "_Cancel" matches "Cancel".
// Only the list is freed, since the children belong to their container.
GtkWidget* find_button(GtkWidget* w, const std::string& label) {
    if (GTK_IS_BUTTON(w)) {
        const gchar* l = gtk_button_get_label(GTK_BUTTON(w));
        std::string text = l ? l : "";
        text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
        if (text == label) return w;
    }
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GtkWidget* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k && !found; k = k->next) found = find_button(GTK_WIDGET(k->data), label);
    g_list_free(kids);
    return found;
}

gboolean answer_cancel(gpointer data) {
    GtkWidget* dlg = FindShownToplevel(GTK_TYPE_DIALOG);
    if (!dlg) return G_SOURCE_CONTINUE;
    // The label goes through the language lookup, so the button is found by the text of the
    // current language.
    GtkWidget* cancel = find_button(dlg, FNLANGSTR("COMMON_CANCEL", "Cancel"));
    if (!cancel) return G_SOURCE_CONTINUE;
    static_cast<TExitRun*>(data)->asked = true;
    gtk_button_clicked(GTK_BUTTON(cancel));
    return G_SOURCE_REMOVE;
}

}  // namespace

TEST_F(DispatcherExit, ExitStoresTheGeometryReleasesTheEditorsAndEndsTheMainLoop) {
    GtkWindow* win = GTK_WINDOW(G_TIDE.MAINWINDOW);
    gtk_window_resize(win, 900, 640);
    ASSERT_TRUE(PumpUntil([&] {
        gint w = 0, h = 0;
        gtk_window_get_size(win, &w, &h);
        return w == 900 && h == 640;
    }));
    // Zeroed so that 900 and 640 below can only have been stored by Exit.
    G_TIDE.WINDOWWIDTH = G_TIDE.WINDOWHEIGHT = 0;

    TExitRun run;
    g_idle_add(dispatch_exit, &run);
    guint guard = g_timeout_add(10000, give_up, &run);
    gtk_main();
    // After a timeout the guard has already removed itself.
    if (!run.timed_out) g_source_remove(guard);

    EXPECT_FALSE(run.timed_out) << "Exit did not end the main loop";
    EXPECT_EQ(G_TIDE.WINDOWWIDTH, 900);
    EXPECT_EQ(G_TIDE.WINDOWHEIGHT, 640);
    EXPECT_EQ(G_TIDE.NOTEBOOK, nullptr);
    EXPECT_EQ(G_TIDE.NOTEBOOK2, nullptr);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(DispatcherExit, CancelInTheSaveQuestionKeepsTheProgramAndItsTabs) {
    Dispatch(101);
    ASSERT_TRUE(TypeIntoActiveEditor("Print 1"));
    int pages = PrimaryPages();
    G_TIDE.WINDOWWIDTH = G_TIDE.WINDOWHEIGHT = 0;

    TExitRun run;
    guint asker = g_timeout_add(20, answer_cancel, &run);
    g_idle_add(dispatch_exit, &run);
    guint ender = g_timeout_add(300, end_loop_still_running, &run);
    guint guard = g_timeout_add(10000, give_up, &run);
    gtk_main();
    // Some of these sources may have finished and be gone, so each id is looked up first;
    // g_source_remove would complain about an unknown one.
    for (guint id : {asker, ender, guard})
        if (GSource* s = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(s);

    ASSERT_TRUE(run.asked) << "Exit with an unsaved tab asks first";
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(run.still_running_after);
    ASSERT_NE(G_TIDE.NOTEBOOK, nullptr);
    EXPECT_EQ(PrimaryPages(), pages);
    EXPECT_TRUE(FNHASANYMODIFIEDTABS());
    EXPECT_EQ(G_TIDE.WINDOWWIDTH, 0) << "the geometry is stored only when the program ends";
}
