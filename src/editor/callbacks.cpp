#include "editor/callbacks.h"

#include <string>

#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/gui_project.h"
#include "shell/callbacks.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"
#include "codeintel/fb_intellisense.h"

namespace {

constexpr int kPluginEventFileClosed = 4;

int page_count(GtkWidget* nb) { return nb ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) : 0; }

// Save, Don't Save or Cancel for one modified tab; true when closing may go on.
bool confirm_close_modified(TEDITORTAB* tab) {
    GtkWidget* dlg = gtk_message_dialog_new(G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr,
                                            GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                            FNLANGFMT1("DLG_SAVE_BEFORE_CLOSE", "Save changes to '%1' before closing?",
                                                       tab->DISPLAYNAME)
                                                .c_str());
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("COMMON_SAVE", "Save").c_str(), GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("COMMON_DONT_SAVE", "Don't Save").c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL);
    int answer = gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    if (answer == GTK_RESPONSE_NO) return true;
    return answer == GTK_RESPONSE_YES && FNSAVETAB(tab, false);
}

void refresh_after_close() {
    SUBREFRESHALLTABHEADERSVISUALS();
    SUBUPDATESPLITMENUSTATE();
    SUBUPDATESAVEALLSTATE();
    SUBUPDATESTATUSBAR();
    SUBUPDATEPROJECTTREEOPENSTATES();
    SUBUPDATEEDITOREMPTYSTATE();
}

}  // namespace

void CBONCLOSETABCLICKED(GtkWidget*, gpointer data) {
    auto* editor = static_cast<GtkWidget*>(data);
    if (!editor) return;
    SUBEDITORCHECKTABEXTERNALCHANGE(editor);
    GtkWidget* parent = gtk_widget_get_parent(editor);
    if (!parent || !GTK_IS_NOTEBOOK(parent) || gtk_notebook_page_num(GTK_NOTEBOOK(parent), editor) < 0) return;
    TEDITORTAB* tab = FNGETTABFROMWIDGET(editor);
    if (tab && tab->MODIFIED) {
        uint64_t serial = tab->SERIAL;
        if (!confirm_close_modified(tab)) return;
        // The question ran the main loop: the tab may be gone already.
        if (FNFINDEDITORTABBYSERIAL(serial) != tab) return;
    }
    intptr_t index = FNPLUGINSFINDTABINDEXBYWIDGET(editor);
    std::string path = tab ? tab->FILEPATH : "";
    std::string name = tab && path.empty() ? tab->DISPLAYNAME : path;
    SUBDESTROYEDITORTAB(editor);
    SUBPLUGINSNOTIFYFILEEVENT(kPluginEventFileClosed, path, index);
    if (!name.empty()) SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_CLOSED", "Closed file: %1", name));
    if (G_TIDE.SPLITMODE != 0) {
        if (G_TIDE.SPLITTWOFILES == 1 ? FNGETTOTALOPENTABS() < 2 : FNGETTOTALOPENTABS() == 0) {
            SUBAPPLYEDITORSPLITMODE(0, 0);
        } else if (G_TIDE.SPLITTWOFILES == 0) {
            SUBRELEASECLONEDOC();
            SUBSYNCCLONEBUFFER();
        }
    }
    refresh_after_close();
}

void SUBCLOSEACTIVETAB() {
    GtkWidget* last = G_TIDE.LASTFOCUSEDEDITOR;
    if (FNISSCINTILLAWIDGET(last) && last != G_TIDE.CLONESCI && gtk_widget_get_parent(last)) {
        CBONCLOSETABCLICKED(nullptr, last);
        return;
    }
    if (!G_TIDE.NOTEBOOK) return;
    int cur = gtk_notebook_get_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK));
    if (cur >= 0) CBONCLOSETABCLICKED(nullptr, gtk_notebook_get_nth_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), cur));
}

void SUBCLOSEALLTABSINNOTEBOOK(GtkWidget* notebook) {
    while (int n = page_count(notebook)) SUBDESTROYEDITORTAB(gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), n - 1));
}

void SUBCLOSEALLTABSWITHPROMPT() {
    if (FNGETTOTALOPENTABS() == 0 || !FNCONFIRMCLOSEALLTABS()) return;
    if (G_TIDE.SPLITMODE != 0) SUBAPPLYEDITORSPLITMODE(0, 0);
    G_TIDE.LASTFOCUSEDEDITOR = nullptr;
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK2);
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK);
    refresh_after_close();
    SUBINTELLISENSESYNCACTIVETABNOW();
    SUBLOGOUTPUT(FNLANGSTR("LOG_FILE_ALL_CLOSED", "All tabs closed."));
}

void CBONNOTEBOOKPAGEREMOVED(GtkNotebook*, GtkWidget* page, guint, gpointer) {
    if (G_TIDE.LASTFOCUSEDEDITOR == page) G_TIDE.LASTFOCUSEDEDITOR = nullptr;
}

// Split layouts are not offered yet: the editor stays in single view and split requests change nothing.
void SUBAPPLYEDITORSPLITMODE(int64_t mode, int64_t) {
    if (mode == 0) {
        G_TIDE.SPLITMODE = 0;
        SUBUPDATESPLITMENUSTATE();
    }
}

void SUBUPDATESPLITMENUSTATE() {
    int64_t t = FNGETTOTALOPENTABS();
    for (GtkWidget* w : {G_TIDE.MNUSPLITCLONEH, G_TIDE.MNUSPLITCLONEV})
        if (w) gtk_widget_set_sensitive(w, t > 0);
    for (GtkWidget* w : {G_TIDE.MNUSPLITFILESH, G_TIDE.MNUSPLITFILESV})
        if (w) gtk_widget_set_sensitive(w, t > 1);
}

void SUBRELEASECLONEDOC() {
    if (!G_TIDE.CLONEDOC) return;
    if (FNISSCINTILLAWIDGET(G_TIDE.CLONESCI)) {
        FNSCI(G_TIDE.CLONESCI, SCI_SETDOCPOINTER, 0, 0);
        FNSCI(G_TIDE.CLONESCI, SCI_RELEASEDOCUMENT, 0, (sptr_t)G_TIDE.CLONEDOC);
    }
    G_TIDE.CLONEDOC = nullptr;
}

void SUBSYNCCLONEBUFFER() {}
