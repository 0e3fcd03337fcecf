#include "editor/gui_editor.h"

#include "editor/sci_compat.h"
#include "shell/zunvar.h"

static intptr_t g_batch_depth = 0;

static GtkWidget* new_editor_notebook() {
    GtkWidget* nb = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(nb), TRUE);
    g_object_ref_sink(nb);  // the record keeps it while it moves between containers
    return nb;
}

GtkWidget* FNCREATEEDITORAREA() {
    GtkWidget* area = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(area, "fb_editor_host");
    G_TIDE.EDITORAREA = area;

    GtkWidget* welcome = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(welcome, "fb_welcome_page");
    G_TIDE.WELCOMEPANEL = welcome;
    gtk_box_pack_start(GTK_BOX(area), welcome, TRUE, TRUE, 0);

    G_TIDE.NOTEBOOK = new_editor_notebook();
    gtk_box_pack_start(GTK_BOX(area), G_TIDE.NOTEBOOK, TRUE, TRUE, 0);
    G_TIDE.NOTEBOOK2 = new_editor_notebook();

    G_TIDE.CLONENOTEBOOK = new_editor_notebook();
    G_TIDE.CLONETITLELABEL = gtk_label_new("");
    G_TIDE.CLONESCI = scintilla_new();
    g_object_ref_sink(G_TIDE.CLONESCI);
    gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.CLONENOTEBOOK), G_TIDE.CLONESCI, G_TIDE.CLONETITLELABEL);

    G_TIDE.SPLITMODE = 0;
    G_TIDE.SPLITTWOFILES = 0;
    G_TIDE.CLONEDOC = nullptr;
    return area;
}

TEDITORTAB* FNGETACTIVEEDITORTAB() { return nullptr; }
GtkWidget* FNGETCURRENTFOCUSEDEDITORWIDGET() { return nullptr; }
void SUBOPENFILEBYPATH(const std::string&) {}
bool FNCONFIRMCLOSEALLTABS() { return true; }

void SUBBEGINBATCHTABOPEN() { ++g_batch_depth; }

void SUBENDBATCHTABOPEN() {
    if (g_batch_depth > 0) --g_batch_depth;
}

static int page_count(GtkWidget* nb) { return nb ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) : 0; }

void SUBUPDATEEDITOREMPTYSTATE() {
    if (!G_TIDE.NOTEBOOK || !G_TIDE.WELCOMEPANEL) return;
    bool any = page_count(G_TIDE.NOTEBOOK) + page_count(G_TIDE.NOTEBOOK2) > 0;
    gtk_widget_set_visible(G_TIDE.NOTEBOOK, any);
    gtk_widget_set_visible(G_TIDE.WELCOMEPANEL, !any);
}

void SUBUPDATESPLITMENUSTATE() {}
void SUBUPDATESAVEALLSTATE() {}

void SUBRELEASECLONEDOC() {
    if (!G_TIDE.CLONEDOC) return;
    if (G_TIDE.CLONESCI) {
        auto* sci = SCINTILLA(G_TIDE.CLONESCI);
        scintilla_send_message(sci, SCI_SETDOCPOINTER, 0, 0);
        scintilla_send_message(sci, SCI_RELEASEDOCUMENT, 0, (sptr_t)G_TIDE.CLONEDOC);
    }
    G_TIDE.CLONEDOC = nullptr;
}

static void release_widget(GtkWidget*& w) {
    if (!w) return;
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (parent) gtk_container_remove(GTK_CONTAINER(parent), w);
    g_object_unref(w);
    w = nullptr;
}

void SUBCLEANUPEDITORRESOURCES() {
    SUBRELEASECLONEDOC();
    release_widget(G_TIDE.CLONESCI);
    G_TIDE.CLONETITLELABEL = nullptr;
    release_widget(G_TIDE.CLONENOTEBOOK);
    release_widget(G_TIDE.NOTEBOOK2);
    release_widget(G_TIDE.NOTEBOOK);
}

void SUBEDITORCHECKALLTABSEXTERNALCHANGES() {}
