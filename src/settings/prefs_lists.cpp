// The working copies of the build presets and the global folder lists, with their rows and buttons.
#include "settings/prefs_dialog.h"

#include "project/project_core.h"

namespace {

// Keeps the working copies of the build presets and global folders in step with their list boxes.
// The copy is the master: a refresh destroys the old rows, adds new ones from the copy, shows
// them, selects one and then sets the buttons. SUBGLOBINCCTXADD changes only the copy, so a
// refresh must follow for the new folder to appear.
void clear_rows(GtkWidget* list) {
    // This list is a separate copy of the children, so destroying rows while walking it does not
    // disturb the loop; g_list_free then frees just the list nodes.
    GList* rows = gtk_container_get_children(GTK_CONTAINER(list));
    for (GList* r = rows; r; r = r->next) gtk_widget_destroy(GTK_WIDGET(r->data));
    g_list_free(rows);
}

// Rows only show their text: the working copy keeps a folder's own bytes.
void add_row(GtkWidget* list, const std::string& text, PangoEllipsizeMode ellipsize) {
    std::string shown = FNINITEXTTOUTF8(text);
    GtkWidget* label = gtk_label_new(shown.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), ellipsize);
    gtk_widget_set_tooltip_text(label, shown.c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_margin_start(label, 6);
    gtk_widget_set_margin_end(label, 6);
    gtk_widget_set_margin_top(label, 3);
    gtk_widget_set_margin_bottom(label, 3);
    // Position -1 appends, and GTK wraps the label in a list box row of its own.
    gtk_list_box_insert(GTK_LIST_BOX(list), label, -1);
}

void select_row(GtkWidget* list, int64_t count, int64_t index) {
    if (count <= 0) return;
    // An index outside the list falls back to the first row: with 3 rows, index 3 selects row 0.
    if (index < 0 || index >= count) index = 0;
    gtk_list_box_select_row(GTK_LIST_BOX(list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), (gint)index));
}

void set_sensitive(GtkWidget* button, bool on) {
    if (button) gtk_widget_set_sensitive(button, on);
}

}  // namespace

int64_t FNPREFSSELECTEDROW(GtkWidget* list) {
    GtkListBoxRow* row = list ? gtk_list_box_get_selected_row(GTK_LIST_BOX(list)) : nullptr;
    return row ? gtk_list_box_row_get_index(row) : -1;
}

void SUBUPDATEBUILDPRESETBUTTONSSTATE(TBUILDPRESETLISTCTX* ctx) {
    if (!ctx) return;
    int64_t sel = FNPREFSSELECTEDROW(ctx->LISTBOX);
    set_sensitive(ctx->EDITBUTTON, sel >= 0 && ctx->COUNT >= 1);
    // Deleting needs at least two presets, so that one always remains. Moving down stops at the
    // last row: with 3 presets, row 2 cannot move.
    set_sensitive(ctx->DELETEBUTTON, sel >= 0 && ctx->COUNT >= 2);
    set_sensitive(ctx->MOVEUPBUTTON, sel >= 1);
    set_sensitive(ctx->MOVEDOWNBUTTON, sel >= 0 && sel < ctx->COUNT - 1);
}

void CBONBUILDPRESETROWSELECTED(GtkListBox*, GtkListBoxRow*, gpointer data) {
    SUBUPDATEBUILDPRESETBUTTONSSTATE(static_cast<TBUILDPRESETLISTCTX*>(data));
}

void SUBREFRESHBUILDPRESETLISTBOX(TBUILDPRESETLISTCTX* ctx, int64_t select) {
    if (!ctx || !ctx->LISTBOX) return;
    clear_rows(ctx->LISTBOX);
    // The capacity check keeps the index inside the fixed PRESETS array even if COUNT is larger.
    for (int64_t i = 0; i < ctx->COUNT && i < BUILD_PRESET_CAPACITY; ++i) {
        const TBUILDPRESET& p = ctx->PRESETS[i];
        add_row(ctx->LISTBOX, p.FLAGS.empty() ? p.NAME : p.NAME + " (" + p.FLAGS + ")", PANGO_ELLIPSIZE_END);
    }
    gtk_widget_show_all(ctx->LISTBOX);
    select_row(ctx->LISTBOX, ctx->COUNT, select);
    // Called directly because an empty list selects nothing, and no selection signal would then
    // update the buttons.
    SUBUPDATEBUILDPRESETBUTTONSSTATE(ctx);
}

void SUBGLOBINCCTXADD(TGLOBINCCTX* ctx, const std::string& folder) {
    if (!ctx) return;
    std::string d = FNFOLDERLISTFORM(folder);
    if (d.empty()) return;
    // A folder equal to one already listed is dropped, so the first entry keeps its place in the
    // order.
    for (const std::string& have : ctx->DIRS)
        if (FNPATHSEQUAL(have, d)) return;
    ctx->DIRS.push_back(d);
    ctx->COUNT = (int64_t)ctx->DIRS.size();
}

void SUBREFRESHGLOBINCLISTBOX(TGLOBINCCTX* ctx, int64_t select) {
    if (!ctx || !ctx->LISTBOX) return;
    clear_rows(ctx->LISTBOX);
    for (const std::string& d : ctx->DIRS) add_row(ctx->LISTBOX, d, PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_show_all(ctx->LISTBOX);
    select_row(ctx->LISTBOX, ctx->COUNT, select);
    set_sensitive(ctx->REMOVEBUTTON, ctx->COUNT >= 1);
}

void SUBGLOBINCCTXFREE(TGLOBINCCTX* ctx) {
    if (!ctx) return;
    // Swapping with an empty vector releases the memory, which clear() would not have to do.
    std::vector<std::string>().swap(ctx->DIRS);
    ctx->COUNT = 0;
}
