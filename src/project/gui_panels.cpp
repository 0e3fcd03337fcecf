/*
 * Turns the Build Output list into clipboard text and offers the ways to copy it: a button, Ctrl+C
 * and a context menu. The handlers end in one copy routine, which takes two switches: message text
 * alone or with its location, and selection or all rows. That routine collects row paths, formats
 * each row as one line and sets the clipboard. Store and view are read from the shared G_TIDE at
 * each call, so the handlers need no user data and return early while those widgets do not exist.
 */
#include "project/gui_panels.h"

#include <cairo-gobject.h>

#include <vector>

#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

GtkListStore* FNCREATEBUILDOUTPUTSTORE() {
    return gtk_list_store_new(BUILDCOL_COUNT, CAIRO_GOBJECT_TYPE_SURFACE, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_STRING, G_TYPE_INT, G_TYPE_POINTER, G_TYPE_INT);
}

std::string FNFORMATBUILDROWCLIPBOARDLINE(GtkTreeModel* model, GtkTreeIter* row, bool message_only) {
    gchar* shown = nullptr;
    gchar* msg = nullptr;
    gint line = 0;
    gtk_tree_model_get(model, row, BUILDCOL_FILESHOWN, &shown, BUILDCOL_MESSAGE, &msg, BUILDCOL_LINE, &line, -1);
    // gtk_tree_model_get hands out copies of string columns, possibly null. They become
    // std::string first, so both can be freed before the returns below.
    std::string file = shown ? shown : "", text = msg ? msg : "";
    g_free(shown);
    g_free(msg);
    if (message_only || file.empty()) return text;
    if (line > 0) return file + "(" + std::to_string(line) + "): " + text;
    return file + ": " + text;
}

std::string FNBUILDRESULTSCLIPBOARDTEXT(bool message_only, bool all_rows) {
    if (!G_TIDE.BUILDOUTPUTSTORE) return "";
    GtkTreeModel* m = GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE);
    std::vector<GtkTreePath*> paths;
    // The view may be missing while the store exists; a null selection then leads to the branch
    // that takes all rows.
    GtkTreeSelection* sel = G_TIDE.BUILDOUTPUTVIEW ? gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TIDE.BUILDOUTPUTVIEW))
                                                   : nullptr;
    if (!all_rows && sel && gtk_tree_selection_count_selected_rows(sel) > 0) {
        GList* rows = gtk_tree_selection_get_selected_rows(sel, nullptr);
        // The selected paths move into the vector, so g_list_free releases just the list nodes and
        // the loop below frees each path. Both branches yield owned paths, which lets one loop
        // serve them.
        for (GList* l = rows; l; l = l->next) paths.push_back((GtkTreePath*)l->data);
        g_list_free(rows);
    } else {
        gint n = gtk_tree_model_iter_n_children(m, nullptr);
        for (gint i = 0; i < n; ++i) paths.push_back(gtk_tree_path_new_from_indices(i, -1));
    }
    std::string out;
    bool first = true;
    for (GtkTreePath* p : paths) {
        GtkTreeIter it;
        if (gtk_tree_model_get_iter(m, &it, p)) {
            // The separator goes before each row but the first, so the text has no trailing
            // newline.
            if (!first) out += '\n';
            out += FNFORMATBUILDROWCLIPBOARDLINE(m, &it, message_only);
            first = false;
        }
        gtk_tree_path_free(p);
    }
    return out;
}

void SUBBUILDCOPYRESULTSTOCLIPBOARD(bool message_only, bool all_rows) {
    if (!G_TIDE.BUILDOUTPUTSTORE) return;
    // With no rows the clipboard keeps its present content instead of being replaced by an empty
    // string.
    if (gtk_tree_model_iter_n_children(GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE), nullptr) == 0) return;
    std::string text = FNBUILDRESULTSCLIPBOARDTEXT(message_only, all_rows);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), (gint)text.size());
}

void CBONBUILDOUTPUTCOPYCLICKED(GtkButton*, gpointer) {
    if (G_TIDE.BUILDOUTPUTVIEW && G_TIDE.BUILDOUTPUTSTORE) SUBBUILDCOPYRESULTSTOCLIPBOARD(false, false);
}
void CBCTXBUILDCOPYSELECTED(GtkMenuItem*, gpointer) { CBONBUILDOUTPUTCOPYCLICKED(nullptr, nullptr); }
void CBCTXBUILDCOPYMSGONLY(GtkMenuItem*, gpointer) {
    if (G_TIDE.BUILDOUTPUTVIEW && G_TIDE.BUILDOUTPUTSTORE) SUBBUILDCOPYRESULTSTOCLIPBOARD(true, false);
}
void CBCTXBUILDCOPYALL(GtkMenuItem*, gpointer) {
    if (G_TIDE.BUILDOUTPUTVIEW && G_TIDE.BUILDOUTPUTSTORE) SUBBUILDCOPYRESULTSTOCLIPBOARD(false, true);
}

gboolean CBONBUILDOUTPUTKEYPRESS(GtkWidget*, GdkEventKey* event, gpointer) {
    if (!event || !G_TIDE.BUILDOUTPUTVIEW || !G_TIDE.BUILDOUTPUTSTORE) return FALSE;
    // The default modifier mask drops lock keys such as Caps Lock from the state. Both key values
    // are tested because Caps Lock or Shift turns c into C.
    bool ctrl = (event->state & gtk_accelerator_get_default_mod_mask() & GDK_CONTROL_MASK) != 0;
    if (!ctrl || (event->keyval != GDK_KEY_c && event->keyval != GDK_KEY_C)) return FALSE;
    SUBBUILDCOPYRESULTSTOCLIPBOARD(false, false);
    // TRUE stops further handling of the key; the FALSE returns above leave other keys to the
    // view.
    return TRUE;
}

static void add_menu_item(GtkWidget* menu, const std::string& label, GCallback cb, bool sensitive) {
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    gtk_widget_set_sensitive(item, sensitive);
    g_signal_connect(item, "activate", cb, nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void SUBBUILDOUTPUTSHOWCONTEXTMENU(GdkEventButton* event) {
    if (!G_TIDE.BUILDOUTPUTSTORE) return;
    // An empty list still gets its menu, with the copy items greyed out.
    bool has_rows = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE), nullptr) > 0;
    GtkWidget* menu = gtk_menu_new();
    add_menu_item(menu, FNLANGSTR("SEARCH_CTX_COPY_SELECTED", "Copy Selected (File:Line: Text)"),
                  G_CALLBACK(CBCTXBUILDCOPYSELECTED), has_rows);
    add_menu_item(menu, FNLANGSTR("SEARCH_CTX_COPY_TEXT_ONLY", "Copy Matched Line Text Only"),
                  G_CALLBACK(CBCTXBUILDCOPYMSGONLY), has_rows);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    add_menu_item(menu, FNLANGSTR("SEARCH_CTX_COPY_ALL", "Copy All Results"), G_CALLBACK(CBCTXBUILDCOPYALL),
                  has_rows);
    SUBPOPUPTRANSIENTMENU(menu, event);
}
