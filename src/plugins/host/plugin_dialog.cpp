// The Manage Plugins dialog.
#include "plugins/host/plugin_host_private.h"

#include "editor/gui_editor.h"
#include "shell/lang_manager.h"

namespace {

// COL_INDEX is given no visible column. It carries the plug-in's position in G_APLUGINS, which is
// how a row leads back to its entry. N_COLS must stay last because it serves as the column count.
enum { COL_ACTIVE, COL_NAME, COL_VERSION, COL_INDEX, N_COLS };

GtkWidget* value_label() {
    GtkWidget* l = gtk_label_new("-");
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    // The alignment above places the label in its cell; this one keeps the text at the left inside
    // the label when it is given more width than it needs.
    gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
    return l;
}

GtkWidget* caption(const char* key, const char* text) {
    GtkWidget* l = gtk_label_new(FNLANGSTR(key, text).c_str());
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    return l;
}

std::string dash_if_empty(const std::string& s) { return s.empty() ? "-" : s; }

}  // namespace

// Redraws the lower half of the dialog from ctx->SELECTED. It runs after a selection change, after
// a switch is toggled, and once while building when there is no row to select.
void SUBPLUGINSDLGUPDATEDETAILS(TPLUGINSDLGCTX* ctx) {
    GtkTextBuffer* desc = gtk_text_view_get_buffer(GTK_TEXT_VIEW(ctx->DESCVIEW));
    // SELECTED is -1 when no row is chosen. The fields then fall back to dashes and Configure is
    // greyed out, so nothing of the previous plug-in stays on screen.
    if (!plg_valid_index(ctx->SELECTED)) {
        for (GtkWidget* l : {ctx->NAMEVALUE, ctx->VERSIONVALUE, ctx->AUTHORVALUE, ctx->FILEVALUE})
            gtk_label_set_text(GTK_LABEL(l), "-");
        gtk_text_buffer_set_text(desc, "", -1);
        gtk_widget_set_sensitive(ctx->CONFIGUREBTN, FALSE);
        return;
    }
    const TPLUGINENTRY& e = G_APLUGINS[ctx->SELECTED];
    gtk_label_set_text(GTK_LABEL(ctx->NAMEVALUE), dash_if_empty(e.NAME).c_str());
    gtk_label_set_text(GTK_LABEL(ctx->VERSIONVALUE), dash_if_empty(e.VERSION).c_str());
    gtk_label_set_text(GTK_LABEL(ctx->AUTHORVALUE), dash_if_empty(e.AUTHOR).c_str());
    gtk_label_set_text(GTK_LABEL(ctx->FILEVALUE), dash_if_empty(e.LIBRARYPATH).c_str());
    gtk_text_buffer_set_text(desc, e.DESCRIPTION.c_str(), -1);
    // Configure needs both a running plug-in and the optional configure function, so switching a
    // plug-in off has to refresh this too.
    gtk_widget_set_sensitive(ctx->CONFIGUREBTN, e.ACTIVE && e.CONFIGUREPROC != nullptr);
}

static void CBONPLUGINSTREESELECTIONCHANGED(GtkTreeSelection* sel, gpointer data) {
    auto* ctx = static_cast<TPLUGINSDLGCTX*>(data);
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    // Cleared first, so a selection that has become empty ends as -1 instead of keeping the old
    // plug-in.
    ctx->SELECTED = -1;
    if (gtk_tree_selection_get_selected(sel, &model, &it)) {
        gint index = -1;
        gtk_tree_model_get(model, &it, COL_INDEX, &index, -1);
        ctx->SELECTED = index;
    }
    SUBPLUGINSDLGUPDATEDETAILS(ctx);
}

// The switch acts at once: activation or deactivation, and plugins.ini written.
static void CBONPLUGINSENABLETOGGLED(GtkCellRendererToggle*, gchar* path, gpointer data) {
    auto* ctx = static_cast<TPLUGINSDLGCTX*>(data);
    GtkTreeIter it;
    // GTK hands over the row as a path string such as "0" for the first row, which must be turned
    // into an iterator before the store can be read.
    if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(ctx->STORE), &it, path)) return;
    gint index = -1;
    gtk_tree_model_get(GTK_TREE_MODEL(ctx->STORE), &it, COL_INDEX, &index, -1);
    if (!plg_valid_index(index)) return;
    FNPLUGINSSETENABLED(index, !G_APLUGINS[index].ACTIVE);
    // The state is read again after the call instead of assuming that the flip worked. If the
    // entry's ACTIVE did not change, the switch shows its old position.
    gtk_list_store_set(ctx->STORE, &it, COL_ACTIVE, G_APLUGINS[index].ACTIVE ? TRUE : FALSE, -1);
    // The Configure button depends on ACTIVE, so the details are refreshed even though the
    // selection has not moved.
    SUBPLUGINSDLGUPDATEDETAILS(ctx);
}

static void CBONPLUGINSCONFIGURECLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<TPLUGINSDLGCTX*>(data);
    if (!plg_valid_index(ctx->SELECTED)) return;
    const TPLUGINENTRY& e = G_APLUGINS[ctx->SELECTED];
    // The same test that enables the button is made again at the click, so a missing function is
    // never called.
    if (e.ACTIVE && e.CONFIGUREPROC) e.CONFIGUREPROC();
}

static GtkWidget* build_list(TPLUGINSDLGCTX& ctx) {
    // The types must follow the order of the COL_ values: switch, name, version, index.
    ctx.STORE = gtk_list_store_new(N_COLS, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    for (intptr_t i = 0; i < G_IPLUGINCOUNT; ++i) {
        GtkTreeIter it;
        gtk_list_store_append(ctx.STORE, &it);
        // The cast to gint matters: the values pass through variable arguments, where a G_TYPE_INT
        // column reads an int and intptr_t may be wider. The final -1 ends the list.
        gtk_list_store_set(ctx.STORE, &it, COL_ACTIVE, G_APLUGINS[i].ACTIVE ? TRUE : FALSE, COL_NAME,
                           G_APLUGINS[i].NAME.c_str(), COL_VERSION, G_APLUGINS[i].VERSION.c_str(), COL_INDEX, (gint)i,
                           -1);
    }
    ctx.TREE = gtk_tree_view_new_with_model(GTK_TREE_MODEL(ctx.STORE));
    // The tree view holds its own reference, so after this the store lives as long as the view,
    // and ctx.STORE is only a borrowed pointer.
    g_object_unref(ctx.STORE);
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    g_signal_connect(toggle, "toggled", G_CALLBACK(CBONPLUGINSENABLETOGGLED), &ctx);
    // The renderer only draws COL_ACTIVE and does not change it on a click, which is why the
    // toggled handler writes the store itself.
    gtk_tree_view_append_column(GTK_TREE_VIEW(ctx.TREE),
                                gtk_tree_view_column_new_with_attributes(FNLANGSTR("DBG_COL_EN", "En").c_str(), toggle,
                                                                         "active", COL_ACTIVE, nullptr));
    GtkTreeViewColumn* name = gtk_tree_view_column_new_with_attributes(
        FNLANGSTR("DBG_COL_NAME", "Name").c_str(), gtk_cell_renderer_text_new(), "text", COL_NAME, nullptr);
    gtk_tree_view_column_set_expand(name, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(ctx.TREE), name);
    GtkTreeViewColumn* version = gtk_tree_view_column_new_with_attributes(
        FNLANGSTR("PLG_COL_VERSION", "Version").c_str(), gtk_cell_renderer_text_new(), "text", COL_VERSION, nullptr);
    gtk_tree_view_column_set_min_width(version, 80);
    gtk_tree_view_append_column(GTK_TREE_VIEW(ctx.TREE), version);
    // The handler writes to the detail widgets, which build_details creates later. No row may be
    // selected before both halves are built.
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(ctx.TREE)), "changed",
                     G_CALLBACK(CBONPLUGINSTREESELECTIONCHANGED), &ctx);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroll, -1, 160);
    gtk_container_add(GTK_CONTAINER(scroll), ctx.TREE);
    return scroll;
}

static GtkWidget* build_details(TPLUGINSDLGCTX& ctx) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
    gtk_container_add(GTK_CONTAINER(frame), grid);
    ctx.NAMEVALUE = value_label();
    ctx.VERSIONVALUE = value_label();
    ctx.AUTHORVALUE = value_label();
    ctx.FILEVALUE = value_label();
    // Cutting in the middle keeps both the start of a long path and the library's file name
    // visible.
    gtk_label_set_ellipsize(GTK_LABEL(ctx.FILEVALUE), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_hexpand(ctx.FILEVALUE, TRUE);
    ctx.CONFIGUREBTN = gtk_button_new_with_label(FNLANGSTR("PLG_BTN_CONFIGURE", "Configure...").c_str());
    g_signal_connect(ctx.CONFIGUREBTN, "clicked", G_CALLBACK(CBONPLUGINSCONFIGURECLICKED), &ctx);
    gtk_grid_attach(GTK_GRID(grid), caption("PLG_LBL_NAME", "Plugin:"), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), ctx.NAMEVALUE, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), ctx.CONFIGUREBTN, 2, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), caption("PLG_LBL_VERSION", "Version:"), 0, 1, 1, 1);
    // The values below the first row span two columns, because the Configure button occupies the
    // third column only beside the name.
    gtk_grid_attach(GTK_GRID(grid), ctx.VERSIONVALUE, 1, 1, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), caption("PLG_LBL_AUTHOR", "Author:"), 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), ctx.AUTHORVALUE, 1, 2, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), caption("PLG_LBL_FILE", "Library:"), 0, 3, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), ctx.FILEVALUE, 1, 3, 2, 1);
    ctx.DESCVIEW = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(ctx.DESCVIEW), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(ctx.DESCVIEW), GTK_WRAP_WORD_CHAR);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_hexpand(scroll, TRUE);
    gtk_widget_set_vexpand(scroll, TRUE);
    gtk_container_add(GTK_CONTAINER(scroll), ctx.DESCVIEW);
    gtk_grid_attach(GTK_GRID(grid), scroll, 0, 4, 3, 1);
    return frame;
}

static GtkWidget* folders_hint() {
    std::string hint = FNLANGSTR("PLG_FOLDERS_HINT", "Plugin directories: %1  |  %2");
    // Replaces the first occurrence of a marker. A translation that leaves the marker out simply
    // shows no path for it.
    auto put = [&](const std::string& token, const std::string& value) {
        size_t p = hint.find(token);
        if (p != std::string::npos) hint.replace(p, token.size(), value);
    };
    put("%1", FNTONATIVEPATH(FNGETEXEDIR() + "/plugins"));
    put("%2", FNTONATIVEPATH(FNPLUGINSGETUSERBASEDIR() + "/plugins"));
    GtkWidget* label = gtk_label_new(hint.c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    // Lets the user select the folder paths and copy them.
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    return label;
}

// Builds the dialog; the caller runs and destroys it.
GtkWidget* FNBUILDPLUGINSMANAGERDIALOG(TPLUGINSDLGCTX& ctx) {
    GtkWindow* parent = G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr;
    ctx.DIALOG = gtk_dialog_new_with_buttons(FNLANGSTR("PLG_DLG_TITLE", "Manage Plugins").c_str(), parent,
                                             (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             FNLANGSTR("COMMON_CLOSE", "Close").c_str(), GTK_RESPONSE_CLOSE, nullptr);
    SUBAPPLYADAPTIVEDIALOGSIZE(ctx.DIALOG, 680, 420);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(ctx.DIALOG))), box, TRUE, TRUE, 0);
    // The list keeps its requested height, while the details packed next take the extra space when
    // the dialog grows.
    gtk_box_pack_start(GTK_BOX(box), build_list(ctx), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), build_details(ctx), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), folders_hint(), FALSE, FALSE, 0);
    gtk_widget_show_all(ctx.DIALOG);
    GtkTreeIter first;
    // Selecting the first row fires the changed signal, which fills the details. With no plug-ins
    // no signal comes, so the other branch fills them directly.
    if (G_IPLUGINCOUNT > 0 && gtk_tree_model_get_iter_first(GTK_TREE_MODEL(ctx.STORE), &first))
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(ctx.TREE)), &first);
    else
        SUBPLUGINSDLGUPDATEDETAILS(&ctx);
    return ctx.DIALOG;
}

void SUBSHOWPLUGINSMANAGERDIALOG() {
    // The signal handlers hold a pointer to this local object. gtk_dialog_run blocks here and the
    // dialog is destroyed before the function returns, so no handler outlives it. The response is
    // ignored because the switches have already acted.
    TPLUGINSDLGCTX ctx;
    GtkWidget* dlg = FNBUILDPLUGINSMANAGERDIALOG(ctx);
    gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
}
