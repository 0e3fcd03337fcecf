// The Preferences dialog: building its nine tabs, Apply in its fixed order, Cancel, and closing.
#include "settings/prefs_dialog.h"

#include "editor/gui_editor.h"
#include "editor/keywords_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"

namespace {

// Builds and runs the modal Preferences dialog. FNPREFSDIALOGOPEN allocates one TPREFSDIALOG, lets
// the tab builders fill its notebook and store their controls in it, and the run then ends in
// Apply or Cancel. Apply reads those controls back into the settings, while Cancel puts the
// starting theme back on screen. SUBPREFSDIALOGCLOSE must follow in both cases, because it
// destroys the window and frees the struct. The small FNPREFS helpers make the labels, entries,
// checks and combos from which the tabs are laid out.
constexpr int kMinStoredWidth = 360;
constexpr int kMinStoredHeight = 300;

// Runs on the window's destroy signal, so that a window torn down along with its parent leaves a
// null DIALOG, which the show and close steps test before touching it.
void forget_dialog(GtkWidget*, gpointer data) { static_cast<TPREFSDIALOG*>(data)->DIALOG = nullptr; }

void append_unscrolled(TPREFSDIALOG* dlg, GtkWidget* page, const char* key, const char* english) {
    SUBPREFSAPPENDPAGE(dlg->NOTEBOOK, page, FNLANGSTR(key, english), false);
}

}  // namespace

// Labels wrap so that a narrow dialog still fits its pages.
GtkWidget* FNPREFSLABEL(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    return label;
}

GtkWidget* FNPREFSHEADER(const std::string& text) {
    // Starting from an empty FNPREFSLABEL gives the header the same wrapping and left alignment as
    // other labels; the markup then replaces its text.
    GtkWidget* label = FNPREFSLABEL("");
    // Translated text may hold an ampersand or an angle bracket, which would make the markup
    // invalid and the label fail to show it. The escaped copy belongs to the caller and is freed
    // once it is in the string.
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string markup = std::string("<b>") + escaped + "</b>";
    g_free(escaped);
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
    return label;
}

// Control and button may each be null and are then left out. The control takes the spare width,
// while label and button keep their natural size.
GtkWidget* FNPREFSROWBOX(const std::string& label, GtkWidget* control, GtkWidget* button) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), FNPREFSLABEL(label), FALSE, FALSE, 0);
    if (control) gtk_box_pack_start(GTK_BOX(row), control, TRUE, TRUE, 0);
    if (button) gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
    return row;
}

GtkWidget* FNPREFSENTRY(const std::string& text, const std::string& placeholder) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    if (!placeholder.empty()) gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder.c_str());
    gtk_widget_set_hexpand(entry, TRUE);
    return entry;
}

GtkWidget* FNPREFSCHECK(const std::string& text, bool active) {
    GtkWidget* check = gtk_check_button_new_with_label(text.c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), active);
    SUBENABLECHECKBUTTONLABELWRAP(check);
    return check;
}

GtkWidget* FNPREFSNOTEBOOK() {
    GtkWidget* notebook = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook), TRUE);
    return notebook;
}

GtkWidget* FNPREFSTEXTCOMBO(const std::vector<std::string>& items, intptr_t active) {
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const std::string& item : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
    // An index outside the list, such as -1, leaves the combo with no selection, so reading its
    // active row later gives -1.
    if (active >= 0 && active < (intptr_t)items.size()) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), (gint)active);
    gtk_widget_set_hexpand(combo, TRUE);
    return combo;
}

void SUBPREFSAPPENDPAGE(GtkWidget* notebook, GtkWidget* page, const std::string& label, bool scrolled) {
    if (!notebook || !page) return;
    GtkWidget* child = scrolled ? FNWRAPWIDGETINDIALOGSCROLL(page) : page;
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), child, gtk_label_new(label.c_str()));
}

GtkWindow* FNPREFSTOPLEVELOF(GtkButton* button) {
    GtkWidget* top = button ? gtk_widget_get_toplevel(GTK_WIDGET(button)) : nullptr;
    // For a widget that is in no window, GTK returns its topmost ancestor, which can be a plain
    // container, so the type is checked before the cast.
    return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

std::string FNPREFSENTRYTEXT(GtkWidget* entry) {
    if (!entry) return "";
    const gchar* text = gtk_entry_get_text(GTK_ENTRY(entry));
    return text ? text : "";
}

// The caller owns the returned struct and must hand it to SUBPREFSDIALOGCLOSE; destroying the
// window alone does not free it.
TPREFSDIALOG* FNPREFSDIALOGOPEN() {
    auto* dlg = new TPREFSDIALOG();
    GtkWindow* parent = G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr;
    dlg->DIALOG = gtk_dialog_new_with_buttons(
        FNLANGSTR("PREFS_DLG_TITLE", "IDE Preferences").c_str(), parent,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNLANGSTR("COMMON_APPLY", "Apply").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    g_signal_connect(dlg->DIALOG, "destroy", G_CALLBACK(forget_dialog), dlg);
    SUBAPPLYADAPTIVEDIALOGSIZE(dlg->DIALOG, G_TIDE.PREFSDLGWIDTH, G_TIDE.PREFSDLGHEIGHT);

    dlg->NOTEBOOK = FNPREFSNOTEBOOK();
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dlg->DIALOG));
    gtk_box_pack_start(GTK_BOX(content), dlg->NOTEBOOK, TRUE, TRUE, 6);

    append_unscrolled(dlg, FNPREFSBUILDGENERALTAB(dlg), "PREFS_TAB_GENERAL", "General");
    SUBPREFSAPPENDPAGE(dlg->NOTEBOOK, FNPREFSBUILDEDITORTAB(dlg), FNLANGSTR("PREFS_TAB_EDITOR", "Editor"), true);
    append_unscrolled(dlg, FNPREFSBUILDCOMPILERTAB(dlg), "PREFS_TAB_COMPILER", "Compiler");

    // Both theme copies are taken before the Themes tab is built, because its builder receives
    // only THEMECTX and must find the working theme there. STARTTHEME stays untouched for Cancel,
    // while WORKTHEME follows the user's choices.
    dlg->STARTTHEME = G_TIDE.ACTIVETHEME;
    dlg->THEMECTX.WORKTHEME = G_TIDE.ACTIVETHEME;
    append_unscrolled(dlg, FNPREFSBUILDTHEMESTAB(&dlg->THEMECTX), "PREFS_TAB_THEMES", "Themes");

    append_unscrolled(dlg, FNPREFSBUILDDEBUGGERTAB(dlg), "PREFS_TAB_DEBUGGER", "Debugger");
    // These four pages neither take nor return dialog state; their Apply steps take no argument
    // either, so what they edit is held outside this struct.
    append_unscrolled(dlg, FNSHORTCUTSBUILDPREFERENCESPAGE(), "PREFS_TAB_SHORTCUTS", "Shortcuts");
    append_unscrolled(dlg, FNTOOLBARBUILDPREFERENCESPAGE(), "PREFS_TAB_TOOLBAR", "Toolbar");
    append_unscrolled(dlg, FNKEYWORDSBUILDPREFERENCESPAGE(), "PREFS_TAB_KEYWORDS", "Keywords");
    append_unscrolled(dlg, FNHELPBUILDPREFERENCESPAGE(), "PREFS_TAB_HELP", "Help");

    // The pages must be visible before the next call, since a GTK notebook refuses to switch to a
    // page whose child is hidden.
    gtk_widget_show_all(content);
    // A builder that showed its own page early made that page the current one.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(dlg->NOTEBOOK), 0);
    return dlg;
}

void SUBPREFSDIALOGAPPLY(TPREFSDIALOG* dlg) {
    if (!dlg) return;
    SUBPREFSAPPLYGENERALANDEDITOR(dlg);
    SUBPREFSAPPLYCOMPILER(dlg);
    SUBPREFSAPPLYDEBUGGER(dlg);

    TTHEMEDLGCTX& theme = dlg->THEMECTX;
    // The controls are read into WORKTHEME first, so that the file, the active theme and the log
    // line below all come from the same values. A built-in theme gets no file, and a failed write
    // is logged without stopping the remaining steps.
    SUBPREFSREADCONTROLSTOTHEME(&theme);
    if (!theme.WORKTHEME.ISBUILTIN) FNPREFSSAVETHEME(theme.WORKTHEME);

    SUBSHORTCUTSAPPLYPREFERENCESPAGE();
    SUBTOOLBARAPPLYPREFERENCESPAGE();
    SUBKEYWORDSAPPLYPREFERENCESPAGE();
    SUBHELPAPPLYPREFERENCESPAGE();

    SUBTHEMESETACTIVE(theme.WORKTHEME);
    // Comes after both the general step, which sets the icon size, and the theme change, so the
    // icons are refreshed with both in place.
    SUBREFRESHTOOLBARICONS();
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PREFS_APPLIED", "IDE preferences and theme '%1' applied.", theme.WORKTHEME.NAME));
}

void SUBPREFSDIALOGCANCEL(TPREFSDIALOG* dlg) {
    // A chosen theme is previewed at once and has to be undone here, whereas the General and
    // Editor controls change no setting before Apply.
    if (dlg) SUBTHEMEAPPLYPREVIEW(dlg->STARTTHEME);
}

void SUBPREFSDIALOGCLOSE(TPREFSDIALOG* dlg) {
    if (!dlg) return;
    // A pending idle call holds a pointer into this struct and would run on freed memory after the
    // delete. Zero means that none is pending.
    if (dlg->THEMECTX.REBUILDIDLEID != 0) {
        g_source_remove(dlg->THEMECTX.REBUILDIDLEID);
        dlg->THEMECTX.REBUILDIDLEID = 0;
    }
    SUBGLOBINCCTXFREE(&dlg->INCCTX);
    SUBGLOBINCCTXFREE(&dlg->LIBCTX);
    if (dlg->DIALOG) {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(dlg->DIALOG), &w, &h);
        // A size below the minimum is not remembered, and an unchanged one causes no write. With
        // 800x600 stored, closing at 300x600 is ignored because 300 is under 360, while 800x640 is
        // saved.
        if (w >= kMinStoredWidth && h >= kMinStoredHeight &&
            (w != G_TIDE.PREFSDLGWIDTH || h != G_TIDE.PREFSDLGHEIGHT)) {
            G_TIDE.PREFSDLGWIDTH = w;
            G_TIDE.PREFSDLGHEIGHT = h;
            SUBSAVEIDEPREFERENCESTOINI();
        }
        // The destroy handler is detached first, as the struct it would write to is about to go.
        g_signal_handlers_disconnect_by_data(dlg->DIALOG, dlg);
        gtk_widget_destroy(dlg->DIALOG);
    }
    delete dlg;
}

void SUBSHOWPREFERENCESDIALOG() {
    TPREFSDIALOG* dlg = FNPREFSDIALOGOPEN();
    // Blocks in a nested main loop until there is a response. Closing the window or pressing
    // Escape gives a code other than ACCEPT and so counts as Cancel, which needs only STARTTHEME
    // and works without a window.
    gint response = gtk_dialog_run(GTK_DIALOG(dlg->DIALOG));
    // A dialog destroyed with its parent during the run left no controls to read.
    if (response == GTK_RESPONSE_ACCEPT && dlg->DIALOG) SUBPREFSDIALOGAPPLY(dlg);
    else SUBPREFSDIALOGCANCEL(dlg);
    SUBPREFSDIALOGCLOSE(dlg);
}
