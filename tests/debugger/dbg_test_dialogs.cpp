/*
 * Answers a modal dialog while the call that opened it is still blocked. A timer started before
 * that call fires inside the dialog's own main loop, fills in the first visible dialog and sends
 * the response that lets the call return. The record shared with the timer lives on the caller's
 * stack, so the timer must be gone before the function ends.
 */
#include "dbg_test_dialogs.h"

GtkWidget* DbgFindNamed(GtkWidget* w, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(w), name) == 0) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* hit = nullptr;
    for (GList* k = kids; k && !hit; k = k->next) hit = DbgFindNamed(GTK_WIDGET(k->data), name);
    g_list_free(kids);
    return hit;
}

namespace {

struct TANSWER {
    std::function<void(GtkWidget*)> FILL;
    int RESPONSE;
    std::string TITLE = "<no dialog>";
    bool DONE = false;
};

gboolean answer_visible_dialog(gpointer data) {
    auto* a = static_cast<TANSWER*>(data);
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* dialog = nullptr;
    for (GList* t = tops; t && !dialog; t = t->next)
        if (GTK_IS_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) dialog = GTK_WIDGET(t->data);
    g_list_free(tops);
    if (!dialog) return G_SOURCE_CONTINUE;
    a->TITLE = gtk_window_get_title(GTK_WINDOW(dialog));
    if (a->FILL) a->FILL(dialog);
    a->DONE = true;
    gtk_dialog_response(GTK_DIALOG(dialog), a->RESPONSE);
    return G_SOURCE_REMOVE;
}

}  // namespace

std::string DbgAnswerDialog(const std::function<void()>& open, const std::function<void(GtkWidget*)>& fill,
                            int response) {
    TANSWER a{fill, response};
    guint source = g_timeout_add(20, answer_visible_dialog, &a);
    open();
    // An answered timer has already removed itself; one that met no dialog would go on writing to
    // a after its scope.
    if (!a.DONE) g_source_remove(source);
    return a.TITLE;
}
