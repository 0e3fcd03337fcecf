// The Themes tab's list and buttons: preview on choice, New / Clone, Save and Delete.
#include "settings/prefs_dialog.h"

#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"

namespace {

// Handles the Themes tab's list and buttons, which share one TTHEMEDLGCTX whose WORKTHEME is the
// theme being edited. Choosing a theme loads it into the controls and previews it. Save and New
// read the controls into WORKTHEME, write its file and only then make it active; Delete falls back
// to the default light theme. Built-in themes can be neither saved nor deleted here.
TTHEMEDLGCTX* theme_ctx(gpointer data) { return static_cast<TTHEMEDLGCTX*>(data); }

// Returns the trimmed name, or an empty string when the user cancels or enters only blanks; the
// caller treats both as no request.
std::string ask_new_name(GtkButton* button, const std::string& proposed) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        FNLANGSTR("DLG_NEW_THEME_TITLE", "New / Clone Theme").c_str(), FNPREFSTOPLEVELOF(button),
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNLANGSTR("COMMON_CREATE", "Create").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content),
                       gtk_label_new(FNLANGSTR("DLG_NEW_THEME_PROMPT", "Enter name for the new theme:").c_str()),
                       FALSE, FALSE, 6);
    GtkWidget* entry = FNPREFSENTRY(proposed, "");
    // Together with the default response set above, this makes Enter in the field act as Create.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    // Wide enough for a long name, and so the dialog for its whole title.
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 40);
    gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 6);
    gtk_widget_show_all(content);
    std::string name;
    // The text has to be read before the dialog is destroyed, since the entry goes with it.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) name = FNTRIMBLANKS(FNPREFSENTRYTEXT(entry));
    gtk_widget_destroy(dialog);
    return name;
}

}  // namespace

bool FNPREFSSAVETHEME(const TIDETHEME& theme) {
    if (FNTHEMESAVETOFILE(theme)) return true;
    SUBLOGOUTPUT(FNLANGFMT1("LOG_THEME_SAVE_FAILED", "Could not write the theme file: %1", FNTHEMEFILEPATH(theme)));
    return false;
}

gboolean FNIDLEREBUILDPREFSTHEMECOMBO(gpointer data) {
    TTHEMEDLGCTX* ctx = theme_ctx(data);
    if (!ctx) return G_SOURCE_REMOVE;
    // The source ends when this call returns, so the id is cleared first. Otherwise closing the
    // dialog would try to remove a source that no longer exists, and no later rebuild could be
    // queued.
    ctx->REBUILDIDLEID = 0;
    if (!ctx->THEMEROW || !GTK_IS_WIDGET(ctx->THEMEROW)) return G_SOURCE_REMOVE;
    SUBPREFSREBUILDTHEMECOMBO(ctx, ctx->WORKTHEME.NAME);
    return G_SOURCE_REMOVE;
}

void CBONPREFSTHEMECOMBOCHANGED(GtkComboBox* combo, gpointer data) {
    TTHEMEDLGCTX* ctx = theme_ctx(data);
    // While LOADING is set, a change of the combo is not treated as the user's choice.
    if (!ctx || ctx->LOADING || !combo) return;
    TIDETHEME chosen;
    if (!FNTHEMEGETBYINDEX(gtk_combo_box_get_active(combo), chosen)) return;
    ctx->WORKTHEME = chosen;
    // Both font names are copied before the preview runs, so the test below compares with the
    // theme active when the choice was made. Blanks and case do not count: " Sans" and "sans"
    // cause no rebuild. A rebuild already waiting is not queued twice.
    std::string shown_font = FNTRIMBLANKS(G_TIDE.ACTIVETHEME.UIFONT), new_font = FNTRIMBLANKS(chosen.UIFONT);
    SUBPREFSLOADTHEMETOCONTROLS(ctx);
    SUBTHEMEAPPLYPREVIEW(ctx->WORKTHEME);
    // A new interface font restyles the list's own popup: the list is made again once things settle.
    if (!FNASCIIEQUALNOCASE(shown_font, new_font) && ctx->REBUILDIDLEID == 0)
        ctx->REBUILDIDLEID = g_idle_add(FNIDLEREBUILDPREFSTHEMECOMBO, ctx);
}

void CBONPREFSTHEMESAVECLICKED(GtkButton*, gpointer data) {
    TTHEMEDLGCTX* ctx = theme_ctx(data);
    if (!ctx || ctx->WORKTHEME.ISBUILTIN) return;
    SUBPREFSREADCONTROLSTOTHEME(ctx);
    // When the write fails, the active theme is left as it was.
    if (!FNPREFSSAVETHEME(ctx->WORKTHEME)) return;
    SUBTHEMESETACTIVE(ctx->WORKTHEME);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_THEME_SAVED", "Theme saved: %1", ctx->WORKTHEME.NAME));
}

void CBONPREFSTHEMENEWCLICKED(GtkButton* button, gpointer data) {
    TTHEMEDLGCTX* ctx = theme_ctx(data);
    if (!ctx) return;
    std::string name = ask_new_name(button, ctx->WORKTHEME.NAME + " Custom");
    if (name.empty()) return;
    std::string lower = FNASCIILOWER(name);
    // The built-in names are refused in whatever case they are typed, so "Default DARK" is stopped
    // too.
    if (lower == "default light" || lower == "default dark") {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_THEME_BUILTIN_OVERWRITE_ERR", "Error: cannot overwrite built-in theme '%1'.", name));
        return;
    }
    // The clone starts from the values now in the controls, including edits not yet saved.
    SUBPREFSREADCONTROLSTOTHEME(ctx);
    ctx->WORKTHEME.NAME = name;
    // WORKTHEME may come from a built-in theme and carry its flag, which would make Save, Delete
    // and Apply skip the new theme's file.
    ctx->WORKTHEME.ISBUILTIN = false;
    if (!FNPREFSSAVETHEME(ctx->WORKTHEME)) return;
    // The list is rebuilt once the theme file exists, so that the new name can be selected in it.
    SUBPREFSREBUILDTHEMECOMBO(ctx, name);
    SUBPREFSLOADTHEMETOCONTROLS(ctx);
    SUBTHEMESETACTIVE(ctx->WORKTHEME);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_THEME_CREATED", "Created new theme: %1", name));
}

void CBONPREFSTHEMEDELETECLICKED(GtkButton* button, gpointer data) {
    TTHEMEDLGCTX* ctx = theme_ctx(data);
    if (!ctx || ctx->WORKTHEME.ISBUILTIN) return;
    // Copied because WORKTHEME is overwritten below, while the log line still needs the deleted
    // theme's name.
    std::string name = ctx->WORKTHEME.NAME;
    GtkWidget* ask = gtk_message_dialog_new(
        FNPREFSTOPLEVELOF(button), (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_YES_NO, "%s", FNLANGFMT1("DLG_DELETE_THEME_CONFIRM", "Delete custom theme '%1'?", name).c_str());
    gint answer = gtk_dialog_run(GTK_DIALOG(ask));
    gtk_widget_destroy(ask);
    // Closing the question without answering counts as No, and a failed delete also leaves the
    // working theme unchanged.
    if (answer != GTK_RESPONSE_YES || !FNTHEMEDELETEBYNAME(ctx->WORKTHEME)) return;
    // The working theme has just been deleted, so the default light one takes its place before the
    // list, controls and active theme are updated from it.
    SUBTHEMEINITDEFAULTLIGHT(ctx->WORKTHEME);
    SUBPREFSREBUILDTHEMECOMBO(ctx, ctx->WORKTHEME.NAME);
    SUBPREFSLOADTHEMETOCONTROLS(ctx);
    SUBTHEMESETACTIVE(ctx->WORKTHEME);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_THEME_DELETED", "Theme deleted: %1", name));
}
