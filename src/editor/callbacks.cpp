/*
 * Closes editor tabs and moves the editor area between one notebook, two notebooks, and one
 * notebook beside a second Scintilla view of the same document. The shared G_TIDE record holds the
 * layout: SPLITMODE 0 is unsplit, 1 puts the panes side by side, another value stacks them;
 * SPLITTWOFILES, read while split, picks the second notebook (1) or the clone (0). A close runs
 * from questions to destruction to a layout check, because a split can lose the tabs it needs. A
 * layout change merges secondary tabs back, takes the widgets apart and packs them anew. Questions
 * run the main loop, so tab pointers must be looked up again afterwards.
 */
#include "editor/callbacks.h"

#include <string>

#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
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

// Declared early because the page-removed handler queues it before its definition further down.
gboolean FNIDLECHECKEMPTYSPLIT(gpointer);

// A missing notebook counts as empty, so callers need no null test of their own.
int page_count(GtkWidget* nb) { return nb ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) : 0; }

// Save, Don't Save or Cancel for one modified tab; true when closing may go on.
bool confirm_close_modified(TEDITORTAB* tab) {
    int answer = editor_private::ask_save_before_close(tab->DISPLAYNAME);
    if (answer == GTK_RESPONSE_NO) return true;
    // An answer other than yes or no stops the close, and so does a save that reports failure, so
    // modified text stays open.
    return answer == GTK_RESPONSE_YES && FNSAVETAB(tab, false);
}

// Runs once the tabs are gone, because the menu and empty-state updates depend on what is still
// open.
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
    TEDITORTAB* before = FNGETTABFROMWIDGET(editor);
    // A widget without a record gets serial 0, which skips the lookup below.
    uint64_t checked = before ? before->SERIAL : 0;
    SUBEDITORCHECKTABEXTERNALCHANGE(editor);
    // A disk question ran the main loop: the tab may have been closed meanwhile.
    if (checked && FNFINDEDITORTABBYSERIAL(checked) != before) return;
    // The widget must still be a page of a notebook here; otherwise the close has nothing left to
    // act on.
    GtkWidget* parent = gtk_widget_get_parent(editor);
    if (!parent || !GTK_IS_NOTEBOOK(parent) || gtk_notebook_page_num(GTK_NOTEBOOK(parent), editor) < 0) return;
    TEDITORTAB* tab = FNGETTABFROMWIDGET(editor);
    if (tab && tab->MODIFIED) {
        uint64_t serial = tab->SERIAL;
        if (!confirm_close_modified(tab)) return;
        // The question ran the main loop: the tab may be gone already.
        if (FNFINDEDITORTABBYSERIAL(serial) != tab) return;
    }
    // Index, path and name are read before the destruction, since the plugin event and the log
    // line need them after the tab is gone.
    intptr_t index = FNPLUGINSFINDTABINDEXBYWIDGET(editor);
    std::string path = tab ? tab->FILEPATH : "";
    // An unsaved tab has no path and is logged by its display name; a widget without a record
    // leaves the name empty and is not logged.
    std::string name = tab && path.empty() ? tab->DISPLAYNAME : path;
    SUBDESTROYEDITORTAB(editor);
    SUBPLUGINSNOTIFYFILEEVENT(kPluginEventFileClosed, path, index);
    if (!name.empty()) SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_CLOSED", "Closed file: %1", name));
    if (G_TIDE.SPLITMODE != 0) {
        // A two-file split needs two tabs, a clone split one. With two tabs in a two-file split,
        // closing one leaves 1 < 2 and the layout goes back to a single notebook. A pane that runs
        // empty while two or more tabs remain is caught by the idle check instead.
        if (G_TIDE.SPLITTWOFILES == 1 ? FNGETTOTALOPENTABS() < 2 : FNGETTOTALOPENTABS() == 0) {
            SUBAPPLYEDITORSPLITMODE(0, 0);
        } else if (G_TIDE.SPLITTWOFILES == 0) {
            // Letting go of the document first makes the sync attach the page that is now current.
            SUBRELEASECLONEDOC();
            SUBSYNCCLONEBUFFER();
        }
    }
    refresh_after_close();
}

// Prefers the last focused editor, which may sit in the second notebook, and falls back to the
// primary notebook's current page. The clone is excluded because it is a view of another tab, not
// a tab to close.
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

// Works from the last page down and asks nothing, so callers must have confirmed already. The loop
// ends because SUBDESTROYEDITORTAB takes its page out of the notebook.
void SUBCLOSEALLTABSINNOTEBOOK(GtkWidget* notebook) {
    while (int n = page_count(notebook)) SUBDESTROYEDITORTAB(gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), n - 1));
}

void SUBCLOSEALLTABSWITHPROMPT() {
    if (FNGETTOTALOPENTABS() == 0 || !FNCONFIRMCLOSEALLTABS()) return;
    // Leaving the split first detaches the clone from its document and brings secondary tabs home
    // before pages are destroyed.
    if (G_TIDE.SPLITMODE != 0) SUBAPPLYEDITORSPLITMODE(0, 0);
    G_TIDE.LASTFOCUSEDEDITOR = nullptr;
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK2);
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK);
    refresh_after_close();
    SUBINTELLISENSESYNCACTIVETABNOW();
    SUBLOGOUTPUT(FNLANGSTR("LOG_FILE_ALL_CLOSED", "All tabs closed."));
}

// The signal also fires in the middle of a move between notebooks, when the page belongs to
// neither. The emptiness check therefore waits for idle time, after the page has been inserted
// again.
void CBONNOTEBOOKPAGEREMOVED(GtkNotebook*, GtkWidget* page, guint, gpointer) {
    if (G_TIDE.LASTFOCUSEDEDITOR == page) G_TIDE.LASTFOCUSEDEDITOR = nullptr;
    if (G_TIDE.SPLITMODE != 0) g_idle_add(FNIDLECHECKEMPTYSPLIT, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Split layouts

namespace {

GtkWidget* page_at(GtkWidget* nb, int i) { return nb ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i) : nullptr; }

// Gives -1 for a missing notebook as well as for one without pages.
int current_index(GtkWidget* nb) { return nb ? gtk_notebook_get_current_page(GTK_NOTEBOOK(nb)) : -1; }

// The two panes of a two-file split, chosen by the user when there are more than two tabs; false to stop.
bool choose_split_pages(int& primary, int& secondary) {
    int n = page_count(G_TIDE.NOTEBOOK);
    if (n < 2) {
        SUBLOGOUTPUT(FNLANGSTR("LOG_SPLIT_NOT_ENOUGH_FILES", "Not enough open files to compare (at least 2 required)."));
        return false;
    }
    // Two tabs leave nothing to choose, so they fill the panes in tab order.
    if (n == 2) {
        primary = 0;
        secondary = 1;
        return true;
    }
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNLANGSTR("DLG_SPLIT_FILES_TITLE", "Select Files to Split").c_str(),
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr, GTK_DIALOG_MODAL,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNLANGSTR("DLG_SPLIT_FILES_BTN", "Split").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget* combos[2];
    const char* keys[2][2] = {{"DLG_SPLIT_PANE1", "Primary Pane (Left / Top):"},
                              {"DLG_SPLIT_PANE2", "Secondary Pane (Right / Bottom):"}};
    for (int k = 0; k < 2; ++k) {
        gtk_box_pack_start(GTK_BOX(content), gtk_label_new(FNLANGSTR(keys[k][0], keys[k][1]).c_str()), FALSE, FALSE, 4);
        combos[k] = gtk_combo_box_text_new();
        for (int i = 0; i < n; ++i) {
            TEDITORTAB* tab = FNGETTABFROMWIDGET(page_at(G_TIDE.NOTEBOOK, i));
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combos[k]), tab ? tab->DISPLAYNAME.c_str() : "");
        }
        gtk_box_pack_start(GTK_BOX(content), combos[k], FALSE, FALSE, 4);
    }
    // The preset pair is the current tab and the first other one: current page 2 gives 2 and 0,
    // current page 0 gives 0 and 1.
    int first = current_index(G_TIDE.NOTEBOOK) > 0 ? current_index(G_TIDE.NOTEBOOK) : 0;
    gtk_combo_box_set_active(GTK_COMBO_BOX(combos[0]), first);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combos[1]), first == 0 ? 1 : 0);
    gtk_widget_show_all(content);
    SUBFITDIALOGTOTITLE(dlg);
    bool accepted = gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT;
    // Both selections are read before the dialog is destroyed, because the combo boxes go with it.
    primary = gtk_combo_box_get_active(GTK_COMBO_BOX(combos[0]));
    secondary = gtk_combo_box_get_active(GTK_COMBO_BOX(combos[1]));
    gtk_widget_destroy(dlg);
    if (!accepted || primary < 0 || secondary < 0) return false;
    if (primary == secondary) {
        SUBLOGOUTPUT(FNLANGSTR("LOG_SPLIT_SAME_FILE_ERR", "Error: please select two different files to compare."));
        return false;
    }
    return true;
}

// Empties the editor area so that the notebooks can be packed again. Removal drops the container's
// reference, so the notebooks need another one to survive until then.
void take_layout_apart() {
    if (G_TIDE.SPLITPANED) {
        GtkWidget* paned = G_TIDE.SPLITPANED;
        // SPLITTWOFILES still describes the old layout at this point, so the caller must not
        // change it earlier.
        if (G_TIDE.SPLITTWOFILES == 0) SUBRELEASECLONEDOC();
        GtkWidget* second = gtk_paned_get_child2(GTK_PANED(paned));
        gtk_container_remove(GTK_CONTAINER(paned), G_TIDE.NOTEBOOK);
        if (second) gtk_container_remove(GTK_CONTAINER(paned), second);
        gtk_container_remove(GTK_CONTAINER(G_TIDE.EDITORAREA), paned);
        G_TIDE.SPLITPANED = nullptr;
    } else if (gtk_widget_get_parent(G_TIDE.NOTEBOOK) == G_TIDE.EDITORAREA) {
        gtk_container_remove(GTK_CONTAINER(G_TIDE.EDITORAREA), G_TIDE.NOTEBOOK);
    }
}

void set_divider_to_half(int64_t mode) {
    if (!G_TIDE.SPLITPANED || !G_TIDE.EDITORAREA) return;
    GtkAllocation a;
    gtk_widget_get_allocation(G_TIDE.EDITORAREA, &a);
    int half = (mode == 1 ? a.width : a.height) / 2;
    // An area that has not been laid out yet reports a tiny size: width 1 gives half 0 and the
    // position is left alone, while width 1200 gives 600.
    if (half > 20) gtk_paned_set_position(GTK_PANED(G_TIDE.SPLITPANED), half);
}

void show_in_clone(GtkWidget* page) {
    TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
    if (!tab || !tab->SCIWIDGET || !FNISSCINTILLAWIDGET(G_TIDE.CLONESCI)) return;
    // The title is set before the document comparison, so a renamed tab is shown even when the
    // document stays the same.
    if (G_TIDE.CLONETITLELABEL)
        gtk_label_set_text(GTK_LABEL(G_TIDE.CLONETITLELABEL),
                           FNLANGFMT1("ED_TAB_CLONE_FMT", "%1 (Clone)", tab->DISPLAYNAME).c_str());
    auto doc = (void*)FNSCI(tab->SCIWIDGET, SCI_GETDOCPOINTER);
    if (doc == G_TIDE.CLONEDOC) return;
    SUBRELEASECLONEDOC();
    if (!doc) return;
    // This extra reference keeps the document alive for the clone even if the tab's own editor is
    // destroyed. SUBRELEASECLONEDOC gives it back, so the two must stay paired.
    FNSCI(G_TIDE.CLONESCI, SCI_ADDREFDOCUMENT, 0, (sptr_t)doc);
    FNSCI(G_TIDE.CLONESCI, SCI_SETDOCPOINTER, 0, (sptr_t)doc);
    G_TIDE.CLONEDOC = doc;
    SUBAPPLYEDITORPREFERENCES(G_TIDE.CLONESCI);
}

// Repeats the centring once the main loop is idle, when the new paned has normally received its
// real size.
gboolean FNIDLECENTEREDITORSPLIT(gpointer) {
    set_divider_to_half(G_TIDE.SPLITMODE);
    return G_SOURCE_REMOVE;
}

// Tests the layout afresh, since it may have changed after queuing. Several queued runs do no
// harm: the first one that ends the split leaves SPLITMODE 0 for the rest.
gboolean FNIDLECHECKEMPTYSPLIT(gpointer) {
    if (G_TIDE.SPLITMODE != 0) {
        bool two = G_TIDE.SPLITTWOFILES == 1;
        if ((two && (page_count(G_TIDE.NOTEBOOK) == 0 || page_count(G_TIDE.NOTEBOOK2) == 0)) ||
            (!two && FNGETTOTALOPENTABS() == 0))
            SUBAPPLYEDITORSPLITMODE(0, 0);
    }
    SUBUPDATESPLITMENUSTATE();
    return G_SOURCE_REMOVE;
}

}  // namespace

void SUBMOVETABBETWEENNOTEBOOKS(GtkWidget* from, int index, GtkWidget* to, int position) {
    GtkWidget* page = page_at(from, index);
    TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
    if (!page || !tab || !to) return;
    // Remembers the tab's place so that the merge can put it back there.
    if (from == G_TIDE.NOTEBOOK) tab->PRIMARYPAGEINDEX = index;
    gtk_notebook_remove_page(GTK_NOTEBOOK(from), index);  // the record's reference keeps the page alive
    int n = page_count(to);
    // A position outside 0..n becomes -1, which GTK takes as append.
    int at = position < 0 || position > n ? -1 : position;
    GtkNotebook* nb = GTK_NOTEBOOK(to);
    // Removing the page also dropped its old tab label, so a new header is built.
    gtk_notebook_insert_page(nb, page, FNCREATETABHEADER(tab->DISPLAYNAME, page), at);
    // The page must be visible before it is made current, because GTK does not switch to a hidden
    // page.
    gtk_widget_show(page);
    gtk_notebook_set_tab_reorderable(nb, page, TRUE);
    gtk_notebook_set_tab_detachable(nb, page, TRUE);
    gtk_notebook_set_current_page(nb, gtk_notebook_page_num(nb, page));
    SUBREFRESHALLTABHEADERSVISUALS();
}

// Returns secondary tabs to their remembered places, then selects the page that was current
// before, since each move makes the moved tab current.
void SUBMERGESECONDARYTABSTOPRIMARY() {
    if (!G_TIDE.NOTEBOOK || !G_TIDE.NOTEBOOK2) return;
    int c = current_index(G_TIDE.NOTEBOOK);
    while (page_count(G_TIDE.NOTEBOOK2) > 0) {
        TEDITORTAB* tab = FNGETTABFROMWIDGET(page_at(G_TIDE.NOTEBOOK2, 0));
        int64_t target = tab ? tab->PRIMARYPAGEINDEX : -1;
        SUBMOVETABBETWEENNOTEBOOKS(G_TIDE.NOTEBOOK2, 0, G_TIDE.NOTEBOOK, (int)target);
        if (!tab) gtk_notebook_remove_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK2), 0);  // a page without a record
        // An insertion at or before the tracked page shifts it right: current 2 and a tab
        // returning to 1 make it 3. An appended tab (-1) shifts nothing.
        if (target >= 0 && target <= c) ++c;
    }
    if (c >= 0 && c < page_count(G_TIDE.NOTEBOOK)) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), c);
}

void SUBAPPLYEDITORSPLITMODE(int64_t mode, int64_t two_files) {
    if (G_TIDE.SPLITMODE == 0 && mode == 0) return;
    if (!G_TIDE.NOTEBOOK || !G_TIDE.EDITORAREA) return;
    // Focus is cleared before its widget may be taken out of the window.
    if (G_TIDE.MAINWINDOW) gtk_window_set_focus(GTK_WINDOW(G_TIDE.MAINWINDOW), nullptr);
    // Gathered before the choice, because choose_split_pages lists and numbers pages of the
    // primary notebook alone.
    if (page_count(G_TIDE.NOTEBOOK2) > 0) SUBMERGESECONDARYTABSTOPRIMARY();
    int primary = 0, secondary = 0;
    if (mode != 0 && two_files == 1 && !choose_split_pages(primary, secondary)) return;

    take_layout_apart();
    if (mode == 0) {
        gtk_box_pack_start(GTK_BOX(G_TIDE.EDITORAREA), G_TIDE.NOTEBOOK, TRUE, TRUE, 0);
        G_TIDE.SPLITMODE = 0;
        SUBUPDATEEDITOREMPTYSTATE();
        SUBUPDATESPLITMENUSTATE();
        return;
    }
    if (two_files == 1) {
        SUBMOVETABBETWEENNOTEBOOKS(G_TIDE.NOTEBOOK, secondary, G_TIDE.NOTEBOOK2, -1);
        // Taking out a page before the chosen one moves that one down: primary 2 and secondary 0
        // select page 1, primary 0 and secondary 2 select page 0.
        gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), secondary < primary ? primary - 1 : primary);
    }
    GtkWidget* paned = gtk_paned_new(mode == 1 ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    gtk_paned_pack1(GTK_PANED(paned), G_TIDE.NOTEBOOK, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(paned), two_files == 1 ? G_TIDE.NOTEBOOK2 : G_TIDE.CLONENOTEBOOK, TRUE, TRUE);
    G_TIDE.SPLITPANED = paned;
    set_divider_to_half(mode);
    if (G_TIDE.WELCOMEPANEL) gtk_widget_hide(G_TIDE.WELCOMEPANEL);
    gtk_box_pack_start(GTK_BOX(G_TIDE.EDITORAREA), paned, TRUE, TRUE, 0);
    gtk_widget_show_all(paned);
    G_TIDE.SPLITMODE = mode;
    G_TIDE.SPLITTWOFILES = two_files;
    g_idle_add(FNIDLECENTEREDITORSPLIT, nullptr);
    // Must follow the two assignments above, because the sync does nothing unless they describe a
    // clone split.
    if (two_files == 0) SUBSYNCCLONEBUFFER();
    SUBUPDATESPLITMENUSTATE();
}

void SUBSYNCCLONEBUFFERTOPAGE(GtkWidget* page) {
    if (G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITTWOFILES == 0) show_in_clone(page);
}

// Cloning needs one open tab, a two-file split two.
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
        // A null document gives the view a fresh empty one and drops the view's own reference; the
        // release after it returns the extra one taken in show_in_clone.
        FNSCI(G_TIDE.CLONESCI, SCI_SETDOCPOINTER, 0, 0);
        FNSCI(G_TIDE.CLONESCI, SCI_RELEASEDOCUMENT, 0, (sptr_t)G_TIDE.CLONEDOC);
    }
    G_TIDE.CLONEDOC = nullptr;
}

void SUBSYNCCLONEBUFFER() {
    if (!G_TIDE.NOTEBOOK) return;
    SUBSYNCCLONEBUFFERTOPAGE(page_at(G_TIDE.NOTEBOOK, current_index(G_TIDE.NOTEBOOK)));
}
