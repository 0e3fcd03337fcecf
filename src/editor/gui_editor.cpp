/*
 * Builds the tabbed Scintilla editor area and opens, finds, titles and closes the tabs in it. A
 * tab is a Scintilla widget in one of two notebooks with a heap record attached under "tab_data";
 * a separate clone view has no record and shows the active tab's document. Opening goes from path
 * checks through a direct or background load to add_editor_tab, and finish_loaded_tab then fills
 * in the file's details. Work that depends on which tab is current runs in idle callbacks that
 * hold a reference to the widget. A batch depth counter holds back selection, focus and refreshes
 * until the outermost batch ends. LASTFOCUSEDEDITOR is a shared bare pointer, so each path that
 * destroys an editor has to clear it.
 */
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "editor/callbacks.h"
#include "editor/encoding_utils.h"
#include "editor/gui_editor_load.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/callbacks.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

// Nesting depth of batch openings; above zero, new tabs are neither selected nor focused and the
// shared refreshes wait for SUBENDBATCHTABOPEN.
int64_t G_IBATCHTABOPENDEPTH = 0;


namespace editor_private {

// A null notebook counts as empty, so the page loops below simply do not run before the area is
// built or after it is cleaned up.
int page_count(GtkWidget* nb) { return nb ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) : 0; }

GtkWidget* nth_page(GtkWidget* nb, int i) { return nb ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i) : nullptr; }

// The chooser takes over the new filter's floating reference, so the returned pointer is borrowed:
// it can be passed to the same chooser as its active filter but must not be unreferenced.
GtkFileFilter* add_filter(GtkWidget* chooser, const std::string& name, std::initializer_list<const char*> pats) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, name.c_str());
    for (const char* p : pats) gtk_file_filter_add_pattern(f, p);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), f);
    return f;
}

GtkWidget* current_page(GtkWidget* nb) {
    if (!nb) return nullptr;
    // GTK reports -1 for a notebook without pages, which becomes null here.
    int cur = gtk_notebook_get_current_page(GTK_NOTEBOOK(nb));
    return cur < 0 ? nullptr : nth_page(nb, cur);
}

// The two split kinds exclude each other: with SPLITMODE nonzero, SPLITTWOFILES 0 means a second
// view of the same document and 1 means a second notebook with its own tabs. With SPLITMODE 0 both
// tests are false.
bool is_clone_split() { return G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITTWOFILES == 0; }
bool is_two_file_split() { return G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITTWOFILES == 1; }

void focus_editor(GtkWidget* sci) {
    gtk_widget_grab_focus(sci);
    FNSCI(sci, SCI_GRABFOCUS);
}

}  // namespace editor_private

using namespace editor_private;

namespace {

constexpr int kPluginEventFileOpened = 1;
constexpr int kPluginEventTabActivated = 5;

// Starts at 1 because FNFINDEDITORTABBYSERIAL treats 0 as "no tab". Numbers only go up, so a
// closed tab's serial does not come to mean a newer tab.
uint64_t g_next_serial = 1;

// Both notebooks' headers, the title, the split items, the Save group, the status bar, the View checks
// and the empty state: what a new or removed tab changes.
void refresh_after_tab_set_change() {
    SUBREFRESHALLTABHEADERSVISUALS();
    SUBUPDATESPLITMENUSTATE();
    SUBUPDATESAVEALLSTATE();
    SUBUPDATESTATUSBAR();
    SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
    SUBUPDATEEDITOREMPTYSTATE();
}

// Loads text as the unmodified initial state of a fresh editor; zero bytes are kept.
void load_initial_text(GtkWidget* sci, const std::string& text) {
    // The preferences may already have switched change history on. Its setting is remembered,
    // history is off during the load, and it is put back only after the undo buffer is empty,
    // because Scintilla expects history to be enabled with no undo steps recorded.
    sptr_t history = FNSCI(sci, SCI_GETCHANGEHISTORY);
    FNSCI(sci, SCI_SETCHANGEHISTORY, SC_CHANGE_HISTORY_DISABLED);
    // With collection off the append leaves no undo step, so the user cannot undo a fresh tab back
    // to nothing.
    FNSCI(sci, SCI_SETUNDOCOLLECTION, 0);
    if (!text.empty()) FNSCI(sci, SCI_APPENDTEXT, text.size(), (sptr_t)text.data());
    FNSCI(sci, SCI_SETUNDOCOLLECTION, 1);
    FNSCI(sci, SCI_EMPTYUNDOBUFFER);
    // The save point goes last, so the loaded state is the one Scintilla reports as unmodified.
    FNSCI(sci, SCI_SETSAVEPOINT);
    // History starts from the loaded text, so the file's own lines do not show as changes.
    if (history) FNSCI(sci, SCI_SETCHANGEHISTORY, history);
}

// Null is accepted, since deleting null does nothing; SUBDESTROYEDITORTAB relies on that for a
// page without a record.
void free_tab_record(TEDITORTAB* tab) { delete tab; }

// A new tab's first frame would work out the sizes of its widgets, and of the notebook shown again after
// the welcome page, and paint a large view in one turn: the sizes are settled in a turn of their own
// first, at the priority GTK resizes at, which comes before the frame's.
gboolean idle_settle_new_tab_sizes(gpointer data) {
    auto* sci = static_cast<GtkWidget*>(data);
    GtkWidget* top = gtk_widget_get_toplevel(sci);
    // For a widget already taken out of its window, gtk_widget_get_toplevel returns its topmost
    // ancestor or the widget itself, so the top has to be checked before it is used as a window.
    if (gtk_widget_is_toplevel(top) && gtk_widget_get_visible(top)) gtk_container_check_resize(GTK_CONTAINER(top));
    // Drops the reference taken when the idle was queued; it kept the widget valid even if the tab
    // was closed first.
    g_object_unref(sci);
    return G_SOURCE_REMOVE;
}

// Styles and measures the lines on screen; the page's layout cache keeps them for the next paint.
void lay_out_lines_on_screen(GtkWidget* sci) {
    sptr_t first = FNSCI(sci, SCI_GETFIRSTVISIBLELINE);
    sptr_t last = first + FNSCI(sci, SCI_LINESONSCREEN);
    sptr_t lines = FNSCI(sci, SCI_GETLINECOUNT);
    // Styling reaches one display line past the loop's end, held to the last document line so that
    // a short file does not ask for a line it lacks.
    sptr_t below = std::min<sptr_t>(lines - 1, FNSCI(sci, SCI_DOCLINEFROMVISIBLE, (uptr_t)(last + 1)));
    SUBEDITORENSURESTYLEDTO(sci, FNSCI(sci, SCI_GETLINEENDPOSITION, (uptr_t)below));
    for (sptr_t v = first; v <= last; ++v) {
        sptr_t line = FNSCI(sci, SCI_DOCLINEFROMVISIBLE, (uptr_t)v);
        if (line >= lines) break;
        // The x value is thrown away: asking for the position of the line's end makes Scintilla
        // measure the whole line, and that is the wanted effect.
        FNSCI(sci, SCI_POINTXFROMPOSITION, 0, FNSCI(sci, SCI_GETLINEENDPOSITION, (uptr_t)line));
    }
}

gboolean idle_lay_out_then_paint(gpointer data) {
    auto* sci = static_cast<GtkWidget*>(data);
    // The tab may have been closed or switched away from since the idle was queued; an unmapped
    // view has nothing to paint.
    if (gtk_widget_get_mapped(sci)) {
        lay_out_lines_on_screen(sci);
        gtk_widget_queue_draw(sci);
    }
    g_object_unref(sci);
    return G_SOURCE_REMOVE;
}

// The frame that first shows a loaded document still styles the new tab's widgets and lays them out:
// the view shows its background in that frame. Its lines are styled and measured in the turn after,
// and the next frame paints them.
gboolean on_first_draw_paint_next_frame(GtkWidget* sci, cairo_t* cr, gpointer) {
    // Disconnects itself first, so only one frame is replaced by the plain background.
    g_signal_handlers_disconnect_by_func(sci, (gpointer)on_first_draw_paint_next_frame, nullptr);
    auto bg = (uint32_t)FNSCI(sci, SCI_STYLEGETBACK, STYLE_DEFAULT);
    // Scintilla packs colours with red in the lowest byte. 0x3070F0 gives red 0xF0 (240/255, about
    // 0.94), green 0x70 (about 0.44) and blue 0x30 (about 0.19).
    cairo_set_source_rgb(cr, (bg & 0xFF) / 255.0, ((bg >> 8) & 0xFF) / 255.0, ((bg >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    // The resize priority runs ahead of GTK's redraw, so the lines are measured before the next
    // frame is painted. The idle owns the reference taken here.
    g_idle_add_full(GTK_PRIORITY_RESIZE, idle_lay_out_then_paint, g_object_ref(sci), nullptr);
    // TRUE ends the signal here, so neither Scintilla's own painting nor the draw handler
    // connected after it runs for this frame.
    return TRUE;
}

// A tab editor destroyed with its window (not through a close path) still carries its record: free it and
// drop the record's reference, so nothing keeps pointing at the dead widget.
void on_tab_editor_destroy(GtkWidget* sci, gpointer) {
    // SUBDESTROYEDITORTAB clears "tab_data" before it drops the widget, so on that path tab is
    // null and the handler stops early. That is what keeps the record from being freed twice.
    auto* tab = static_cast<TEDITORTAB*>(g_object_get_data(G_OBJECT(sci), "tab_data"));
    if (G_TIDE.LASTFOCUSEDEDITOR == sci) G_TIDE.LASTFOCUSEDEDITOR = nullptr;
    if (!tab) return;
    g_object_set_data(G_OBJECT(sci), "tab_data", nullptr);
    free_tab_record(tab);
    g_object_unref(sci);
}

// Key releases end at the editor, after its own handlers: no container above it binds one, and
// passing each up asked the key bindings of every container on the way at each typed key.
gboolean CBONEDITORKEYRELEASE(GtkWidget*, GdkEventKey*, gpointer) { return TRUE; }

// Handlers connected with "after" run behind the widget's own: the key release is swallowed once
// Scintilla has had it, and CBONEDITORAFTERDRAW draws on top of the painted text.
void connect_editor_signals(GtkWidget* sci) {
    g_signal_connect_after(sci, "key-release-event", G_CALLBACK(CBONEDITORKEYRELEASE), nullptr);
    g_signal_connect(sci, SCINTILLA_NOTIFY, G_CALLBACK(CBONSCINTILLANOTIFY), nullptr);
    g_signal_connect(sci, "destroy", G_CALLBACK(on_tab_editor_destroy), nullptr);
    g_signal_connect_after(sci, "draw", G_CALLBACK(CBONEDITORAFTERDRAW), nullptr);
    g_signal_connect(sci, "button-press-event", G_CALLBACK(CBONEDITORBUTTONPRESS), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Editor area

static GtkWidget* new_editor_notebook(bool grouped) {
    GtkWidget* nb = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(nb), TRUE);
    // Notebooks with the same group name accept each other's tabs by dragging. The clone notebook
    // is created without it, so file tabs cannot be dropped there.
    if (grouped) gtk_notebook_set_group_name(GTK_NOTEBOOK(nb), "zunvar_editors");
    g_object_ref_sink(nb);  // kept alive while a split change takes it out of its container
    return nb;
}

// Creates the second view used by a clone split. It never gets "tab_data", so FNGETTABFROMWIDGET
// returns null for it and callers have to go to the primary notebook for the record. CLONEDOC
// starts null because no document is shared yet.
static void build_clone_notebook() {
    G_TIDE.CLONEDOC = nullptr;
    G_TIDE.CLONENOTEBOOK = new_editor_notebook(false);
    GtkWidget* sci = scintilla_new();
    g_object_ref_sink(sci);
    G_TIDE.CLONESCI = sci;
    SUBAPPLYEDITORPREFERENCES(sci);
    FNSCI(sci, SCI_SETWRAPMODE, G_TIDE.DEFAULTWORDWRAP ? SC_WRAP_WORD : SC_WRAP_NONE);
    FNSCI(sci, SCI_SETVIEWWS, G_TIDE.DEFAULTSHOWWHITESPACE ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE);
    g_signal_connect(sci, SCINTILLA_NOTIFY, G_CALLBACK(CBONCLONESCINTILLANOTIFY), nullptr);
    g_signal_connect_after(sci, "key-release-event", G_CALLBACK(CBONEDITORKEYRELEASE), nullptr);
    g_signal_connect_after(sci, "draw", G_CALLBACK(CBONEDITORAFTERDRAW), nullptr);
    g_signal_connect(sci, "button-press-event", G_CALLBACK(CBONEDITORBUTTONPRESS), nullptr);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    G_TIDE.CLONETITLELABEL = gtk_label_new(FNLANGSTR("ED_TAB_CLONE_DEFAULT", "Clone").c_str());
    gtk_box_pack_start(GTK_BOX(header), G_TIDE.CLONETITLELABEL, FALSE, FALSE, 2);
    GtkWidget* close = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(close, FALSE);
    if (GtkWidget* icon = FNLOADNAMEDICONWIDGET("window-close", 16)) gtk_button_set_image(GTK_BUTTON(close), icon);
    // The command number travels inside the pointer argument. The button goes through the command
    // handler and not CBONCLOSETABCLICKED, because there is no tab record behind this view.
    g_signal_connect(close, "clicked", G_CALLBACK(CBONCOMMANDACTION), GINT_TO_POINTER(401));
    gtk_box_pack_start(GTK_BOX(header), close, FALSE, FALSE, 0);
    gtk_widget_show_all(header);
    gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.CLONENOTEBOOK), sci, header);
    gtk_widget_show(sci);
}

// Creates all three notebooks at once but packs only the primary one, next to the welcome panel.
// The second and the clone notebook stay alive through their own references until a split places
// them.
GtkWidget* FNCREATEEDITORAREA() {
    GtkWidget* area = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(area, "fb_editor_host");
    G_TIDE.EDITORAREA = area;

    G_TIDE.NOTEBOOK = new_editor_notebook(true);
    g_signal_connect(G_TIDE.NOTEBOOK, "switch-page", G_CALLBACK(CBONPRIMARYTABSWITCHED), nullptr);
    g_signal_connect(G_TIDE.NOTEBOOK, "page-removed", G_CALLBACK(CBONNOTEBOOKPAGEREMOVED), nullptr);
    G_TIDE.NOTEBOOK2 = new_editor_notebook(true);
    g_signal_connect(G_TIDE.NOTEBOOK2, "switch-page", G_CALLBACK(CBONSECONDARYTABSWITCHED), nullptr);
    g_signal_connect(G_TIDE.NOTEBOOK2, "page-removed", G_CALLBACK(CBONNOTEBOOKPAGEREMOVED), nullptr);
    build_clone_notebook();

    G_TIDE.SPLITPANED = nullptr;
    G_TIDE.SPLITMODE = 0;
    G_TIDE.SPLITTWOFILES = 0;

    G_TIDE.WELCOMEPANEL = FNCREATEWELCOMEPANEL();
    gtk_box_pack_start(GTK_BOX(area), G_TIDE.WELCOMEPANEL, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(area), G_TIDE.NOTEBOOK, TRUE, TRUE, 0);
    // Decides between welcome panel and notebook; it reads WELCOMEPANEL and NOTEBOOK and returns
    // without effect if either is unset, so it comes last.
    SUBUPDATEEDITOREMPTYSTATE();
    return area;
}

namespace {
// What a new tab starts with: text to load, or a document a loader filled (its reference is taken).
struct TTABCONTENT {
    // Borrowed: the string must outlive the add_editor_tab call. A null TEXT without a DOC gives
    // an empty tab.
    const std::string* TEXT{nullptr};
    void* DOC{nullptr};
    // Used only together with DOC; for plain text the mode is detected from the text itself.
    int64_t EOLMODE{SC_EOL_LF};
};

// A loaded document as the unmodified initial state of a fresh editor, like load_initial_text.
void install_loaded_document(GtkWidget* sci) {
    // The text is already in the document, so nothing is inserted. Undo collection is a setting of
    // the document and is switched on here, then the undo steps are dropped and the save point set
    // before change history returns.
    sptr_t history = FNSCI(sci, SCI_GETCHANGEHISTORY);
    FNSCI(sci, SCI_SETCHANGEHISTORY, SC_CHANGE_HISTORY_DISABLED);
    FNSCI(sci, SCI_SETUNDOCOLLECTION, 1);
    FNSCI(sci, SCI_EMPTYUNDOBUFFER);
    FNSCI(sci, SCI_SETSAVEPOINT);
    if (history) FNSCI(sci, SCI_SETCHANGEHISTORY, history);
}

// Creates the record and the widget, loads the content and appends the page. Order matters:
// document, preferences, content, read-only state, then signals, so the notify handler does not
// see the initial load. Returns null without a notebook or when the record cannot be allocated.
// During a batch it stops once the page is in place, and the caller's SUBENDBATCHTABOPEN does the
// rest.
TEDITORTAB* add_editor_tab(GtkWidget* notebook, const std::string& display_name, const TTABCONTENT& content) {
    if (!notebook) return nullptr;
    auto* tab = new (std::nothrow) TEDITORTAB;
    if (!tab) return nullptr;
    tab->DISPLAYNAME = display_name;
    tab->ENCODING = G_TIDE.DEFAULTENCODING.empty() ? "UTF-8" : G_TIDE.DEFAULTENCODING;
    tab->HASBOM = G_TIDE.DEFAULTBOM;
    // A first guess from the display name, so the preferences below already find a mode;
    // finish_loaded_tab checks it again with the full path.
    tab->SYNTAXMODE = FNDETECTSYNTAXMODEBYPATH(display_name);
    tab->SERIAL = g_next_serial++;

    GtkWidget* sci = scintilla_new();
    g_object_ref_sink(sci);  // the record's reference
    tab->SCIWIDGET = sci;
    // Attached before the preferences are applied, since that call is given only the widget and
    // can reach the record only through it.
    g_object_set_data(G_OBJECT(sci), "tab_data", tab);
    if (content.DOC) {
        // Before the preferences: the lexer and its properties belong to the document.
        FNSCI(sci, SCI_SETDOCPOINTER, 0, (sptr_t)content.DOC);
        // The view took its own reference when the document was set. Releasing the loader's leaves
        // the view as the owner, and the document goes away with it.
        FNSCI(sci, SCI_RELEASEDOCUMENT, 0, (sptr_t)content.DOC);
    }
    SUBAPPLYEDITORPREFERENCES(sci);

    if (content.DOC) {
        FNSCI(sci, SCI_SETEOLMODE, content.EOLMODE);
        install_loaded_document(sci);
    } else {
        // One branch is an existing string and the other a temporary, so the expression yields a
        // temporary copy, which the reference keeps alive to the end of this block.
        const std::string& text = content.TEXT ? *content.TEXT : std::string();
        // Sets the line end for text typed from now on; line ends already in the text are not
        // converted.
        FNSCI(sci, SCI_SETEOLMODE, FNDETECTEOLMODE(text, G_TIDE.DEFAULTEOLMODE));
        load_initial_text(sci, text);
    }
    // Comes after the load because a read-only document refuses the append.
    // SUBEDITORSETALLBUFFERSREADONLY reaches only tabs that exist when it runs, so a tab opened
    // while TARGETSTATE is nonzero has to be locked here.
    if (G_TDBG.TARGETSTATE != 0) FNSCI(sci, SCI_SETREADONLY, 1);
    if (content.DOC) g_signal_connect(sci, "draw", G_CALLBACK(on_first_draw_paint_next_frame), nullptr);
    connect_editor_signals(sci);

    GtkNotebook* nb = GTK_NOTEBOOK(notebook);
    gtk_notebook_append_page(nb, sci, FNCREATETABHEADER(display_name, sci));
    // A GTK notebook does not switch to a hidden page, so the widget is shown before it is
    // selected below.
    gtk_widget_show(sci);
    gtk_notebook_set_tab_reorderable(nb, sci, TRUE);
    gtk_notebook_set_tab_detachable(nb, sci, TRUE);
    FNSCI(sci, SCI_SETWRAPMODE, G_TIDE.DEFAULTWORDWRAP ? SC_WRAP_WORD : SC_WRAP_NONE);
    FNSCI(sci, SCI_SETVIEWWS, G_TIDE.DEFAULTSHOWWHITESPACE ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE);

    if (FNISBATCHTABOPENACTIVE()) return tab;
    // Emits switch-page when the page changes, so on_tab_switched runs inside this call and queues
    // its own refresh.
    gtk_notebook_set_current_page(nb, gtk_notebook_page_num(nb, sci));
    G_TIDE.LASTFOCUSEDEDITOR = sci;
    // Each queued idle gets its own reference, so closing the tab before they run does not leave
    // them with a dead widget.
    g_idle_add(FNIDLEAPPLYDEFAULTWRAPTOSCI, g_object_ref(sci));
    refresh_after_tab_set_change();
    focus_editor(sci);
    g_idle_add_full(GTK_PRIORITY_RESIZE, idle_settle_new_tab_sizes, g_object_ref(sci), nullptr);
    return tab;
}
}  // namespace

// The text is only read during the call and copied into the editor; the caller keeps its string.
TEDITORTAB* FNADDEDITORTAB(GtkWidget* notebook, const std::string& display_name, const std::string& text) {
    TTABCONTENT content;
    content.TEXT = &text;
    return add_editor_tab(notebook, display_name, content);
}

void SUBADDEDITORTAB(GtkWidget* notebook, const std::string& display_name, const std::string& text) {
    FNADDEDITORTAB(notebook, display_name, text);
}

// Closes one tab without asking about changes, so callers settle unsaved text first. The widget
// and its record are both gone afterwards; no pointer to either may be kept across this call.
void SUBDESTROYEDITORTAB(GtkWidget* page) {
    if (!page) return;
    auto* tab = static_cast<TEDITORTAB*>(g_object_get_data(G_OBJECT(page), "tab_data"));
    if (G_TIDE.LASTFOCUSEDEDITOR == page) G_TIDE.LASTFOCUSEDEDITOR = nullptr;
    // Must precede the removal and the unref: dropping the last reference fires "destroy", and
    // on_tab_editor_destroy would otherwise free the same record and drop the reference again.
    g_object_set_data(G_OBJECT(page), "tab_data", nullptr);
    if (GtkWidget* parent = gtk_widget_get_parent(page)) gtk_container_remove(GTK_CONTAINER(parent), page);
    // Gives back the reference add_editor_tab took for the record; the container's own went with
    // the removal.
    g_object_unref(page);
    free_tab_record(tab);
}

void SUBUPDATEEDITOREMPTYSTATE() {
    if (!G_TIDE.NOTEBOOK || !G_TIDE.WELCOMEPANEL) return;
    if (FNGETTOTALOPENTABS() > 0) {
        gtk_widget_hide(G_TIDE.WELCOMEPANEL);
        if (G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITPANED)
            gtk_widget_show_all(G_TIDE.SPLITPANED);
        else
            gtk_widget_show(G_TIDE.NOTEBOOK);
        return;
    }
    // With no tabs left, an open split is closed first, and this call ends there without touching
    // the welcome page itself.
    if (G_TIDE.SPLITMODE != 0) {
        SUBAPPLYEDITORSPLITMODE(0, 0);
        return;
    }
    SUBREFRESHWELCOMEPAGE();
    gtk_widget_hide(G_TIDE.NOTEBOOK);
    gtk_widget_show(G_TIDE.WELCOMEPANEL);
}

// Takes the pointer by reference so the global is cleared along with the widget, which makes a
// second call harmless. The parent's reference is given up first, then the one taken at creation.
static void release_widget(GtkWidget*& w) {
    if (!w) return;
    if (GtkWidget* parent = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(parent), w);
    g_object_unref(w);
    w = nullptr;
}

// Tears down in dependency order: the clone's document, then the tabs while their notebooks still
// exist, then the clone view before the notebook that holds it, and the primary notebook last.
void SUBCLEANUPEDITORRESOURCES() {
    SUBRELEASECLONEDOC();
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK);
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK2);
    if (G_TIDE.CLONENOTEBOOK && G_TIDE.CLONESCI && gtk_widget_get_parent(G_TIDE.CLONESCI))
        gtk_container_remove(GTK_CONTAINER(G_TIDE.CLONENOTEBOOK), G_TIDE.CLONESCI);
    // Only borrowed, since the label belongs to the clone page's header; it is cleared here
    // because it goes away with that page.
    G_TIDE.CLONETITLELABEL = nullptr;
    release_widget(G_TIDE.CLONESCI);
    release_widget(G_TIDE.CLONENOTEBOOK);
    release_widget(G_TIDE.NOTEBOOK2);
    release_widget(G_TIDE.NOTEBOOK);
    G_TIDE.LASTFOCUSEDEDITOR = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lookups

bool FNISSCINTILLAWIDGET(GtkWidget* widget) { return widget && IS_SCINTILLA(widget); }

// Null for a null widget, for anything that is not a Scintilla view and for the clone view, so
// callers can pass whatever page they have and test only the result.
TEDITORTAB* FNGETTABFROMWIDGET(GtkWidget* widget) {
    if (!FNISSCINTILLAWIDGET(widget)) return nullptr;
    return static_cast<TEDITORTAB*>(g_object_get_data(G_OBJECT(widget), "tab_data"));
}

static TEDITORTAB* find_serial_in(GtkWidget* nb, uint64_t serial) {
    for (int i = 0, n = page_count(nb); i < n; ++i) {
        TEDITORTAB* tab = FNGETTABFROMWIDGET(nth_page(nb, i));
        if (tab && tab->SERIAL == serial) return tab;
    }
    return nullptr;
}

// Lets later work ask for a tab again without keeping a pointer: once the tab is closed the result
// is null.
TEDITORTAB* FNFINDEDITORTABBYSERIAL(uint64_t serial) {
    if (serial == 0) return nullptr;
    TEDITORTAB* tab = find_serial_in(G_TIDE.NOTEBOOK, serial);
    return tab ? tab : find_serial_in(G_TIDE.NOTEBOOK2, serial);
}

GtkWidget* FNGETCURRENTFOCUSEDEDITORWIDGET() {
    GtkWidget* last = G_TIDE.LASTFOCUSEDEDITOR;
    // This check reads the object behind the pointer, so it holds only because the destroy paths
    // clear LASTFOCUSEDEDITOR.
    if (FNISSCINTILLAWIDGET(last)) {
        if (last == G_TIDE.CLONESCI && is_clone_split()) return last;
        // Having been focused in the second notebook says which pane is active, not which tab. The
        // pane's current page is returned, so a stale tab there is replaced by the one now shown.
        if (is_two_file_split() && G_TIDE.NOTEBOOK2 && gtk_widget_get_parent(last) == G_TIDE.NOTEBOOK2) {
            GtkWidget* page = current_page(G_TIDE.NOTEBOOK2);
            if (FNISSCINTILLAWIDGET(page)) {
                G_TIDE.LASTFOCUSEDEDITOR = page;
                return page;
            }
        }
    }
    // Fallback for no remembered editor, a split that has since closed, or focus in the primary
    // pane. It also rewrites LASTFOCUSEDEDITOR, so this lookup changes state.
    GtkWidget* page = current_page(G_TIDE.NOTEBOOK);
    if (!FNISSCINTILLAWIDGET(page)) return nullptr;
    G_TIDE.LASTFOCUSEDEDITOR = page;
    return page;
}

GtkWidget* FNGETTARGETSCINTILLAFORVIEW() {
    GtkWidget* w = FNGETCURRENTFOCUSEDEDITORWIDGET();
    return FNISSCINTILLAWIDGET(w) ? w : nullptr;
}

// When the clone has focus, the answer is the primary notebook's current tab, because the clone
// shows that tab's document and has no record of its own.
TEDITORTAB* FNGETACTIVEEDITORTAB() {
    GtkWidget* w = FNGETCURRENTFOCUSEDEDITORWIDGET();
    if (w && w != G_TIDE.CLONESCI)
        if (TEDITORTAB* tab = FNGETTABFROMWIDGET(w)) return tab;
    return FNGETTABFROMWIDGET(current_page(G_TIDE.NOTEBOOK));
}

int64_t FNGETTOTALOPENTABS() { return page_count(G_TIDE.NOTEBOOK) + page_count(G_TIDE.NOTEBOOK2); }

bool FNNOTEBOOKHASMODIFIEDTABS(GtkWidget* notebook) {
    for (int i = 0, n = page_count(notebook); i < n; ++i) {
        TEDITORTAB* tab = FNGETTABFROMWIDGET(nth_page(notebook, i));
        if (tab && tab->MODIFIED) return true;
    }
    return false;
}

bool FNHASANYMODIFIEDTABS() {
    return FNNOTEBOOKHASMODIFIEDTABS(G_TIDE.NOTEBOOK) || FNNOTEBOOKHASMODIFIEDTABS(G_TIDE.NOTEBOOK2);
}

bool FNISPATHINSIDEPROJECT(const std::string& path) {
    if (!G_TIDE.PROJLOADED) return false;
    // Both sides are made relative and lowered before comparing, so ASCII case does not matter:
    // "Src/Main.bas" matches an item stored as "src/main.bas".
    std::string rel = FNASCIILOWER(FNMAKERELATIVEPATH(G_TIDE.PROJDIR, path));
    for (const auto& item : G_TIDE.PROJITEMS)
        if (FNASCIILOWER(FNNORMALIZESLASHES(item.PATH)) == rel) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Syntax modes, line ends, read-only

int64_t FNDETECTSYNTAXMODEBYPATH(const std::string& path) {
    std::string p = FNTRIMWHITE(path);
    // Blank and extension-less names count as FreeBASIC, which also covers new untitled tabs.
    if (p.empty()) return SYNTAXMODE_FREEBASIC;
    std::string name = FNASCIILOWER(FNEXTRACTFILENAME(p));
    // Checked before the extension, so "Makefile.am" is a makefile and does not fall through to
    // plain text for its ".am".
    if (name == "makefile" || name == "gnumakefile" || name.rfind("makefile.", 0) == 0) return SYNTAXMODE_MAKEFILE;
    std::string ext = FNEXTRACTFILEEXT(p);
    if (ext.empty()) return SYNTAXMODE_FREEBASIC;
    static const struct {
        int64_t mode;
        // Slots not filled in a row are null and the loop skips them. A row holds at most ten
        // extensions; more need a larger array.
        const char* exts[10];
    } kTable[] = {
        {SYNTAXMODE_FREEBASIC, {".bas", ".bi", ".inc"}},
        {SYNTAXMODE_ASM, {".asm", ".s", ".nasm", ".masm", ".fasm"}},
        {SYNTAXMODE_CPP, {".c", ".cpp", ".cxx", ".cc", ".h", ".hpp", ".hxx", ".hh", ".inl"}},
        {SYNTAXMODE_RC, {".rc", ".rc2", ".dlg"}},
        {SYNTAXMODE_BATCH, {".bat", ".cmd"}},
        {SYNTAXMODE_SHELL, {".sh", ".bash", ".zsh"}},
        {SYNTAXMODE_MAKEFILE, {".mak", ".mk", ".make", ".gmk"}},
    };
    for (const auto& row : kTable)
        for (const char* e : row.exts)
            if (e && ext == e) return row.mode;
    return SYNTAXMODE_TEXT;
}

// The first line feed decides for the whole text. "a\r\nb" has it at 2 with a carriage return
// before it, so CRLF; "a\nb\r\n" gives LF despite its later line. Text with carriage returns but
// no line feed counts as CRLF, and text without either takes default_mode.
int64_t FNDETECTEOLMODE(const std::string& text, int64_t default_mode) {
    size_t lf = text.find('\n');
    if (lf == std::string::npos) return text.find('\r') != std::string::npos ? SC_EOL_CRLF : default_mode;
    // The lf > 0 test keeps a text that starts with a line feed from reading before its beginning.
    return lf > 0 && text[lf - 1] == '\r' ? SC_EOL_CRLF : SC_EOL_LF;
}

void SUBSETTABSYNTAXMODE(TEDITORTAB* tab, int64_t mode) {
    if (!tab || !FNISSCINTILLAWIDGET(tab->SCIWIDGET)) return;
    // Stored before the preferences are applied, because that call receives only the widget and
    // the mode lives in the record.
    tab->SYNTAXMODE = mode;
    SUBAPPLYEDITORPREFERENCES(tab->SCIWIDGET);
    if (FNISBATCHTABOPENACTIVE()) return;
    // The clone shows the active tab's document through a view of its own, so that view needs the
    // preferences applied again as well.
    if (is_clone_split() && tab == FNGETACTIVEEDITORTAB()) SUBAPPLYEDITORPREFERENCES(G_TIDE.CLONESCI);
    SUBINTELLISENSESYNCACTIVETABNOW();
}

static void set_read_only_in(GtkWidget* nb, bool read_only) {
    for (int i = 0, n = page_count(nb); i < n; ++i)
        if (FNGETTABFROMWIDGET(nth_page(nb, i))) FNSCI(nth_page(nb, i), SCI_SETREADONLY, read_only ? 1 : 0);
}

void SUBEDITORSETALLBUFFERSREADONLY(bool read_only) {
    set_read_only_in(G_TIDE.NOTEBOOK, read_only);
    set_read_only_in(G_TIDE.NOTEBOOK2, read_only);
    // The clone view sits in neither editor notebook, so the two loops above miss it.
    if (FNISSCINTILLAWIDGET(G_TIDE.CLONESCI)) FNSCI(G_TIDE.CLONESCI, SCI_SETREADONLY, read_only ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Batch opening

void SUBBEGINBATCHTABOPEN() { ++G_IBATCHTABOPENDEPTH; }

bool FNISBATCHTABOPENACTIVE() { return G_IBATCHTABOPENDEPTH > 0; }

void SUBENDBATCHTABOPEN() {
    // Calls nest: from depth 2 the first end leaves 1 and returns, and the second reaches 0 and
    // refreshes. An extra end cannot push the count below zero, but it does run the refresh.
    if (G_IBATCHTABOPENDEPTH > 0) --G_IBATCHTABOPENDEPTH;
    if (G_IBATCHTABOPENDEPTH > 0) return;
    // From here on, catches up on what add_editor_tab, finish_loaded_tab and on_tab_switched
    // skipped, once for the whole batch. Focus is settled before the final sync, which works on
    // the active tab.
    refresh_after_tab_set_change();
    SUBUPDATEPROJECTTREEOPENSTATES();
    SUBDBGREDRAWMARKERSINNOTEBOOK(G_TIDE.NOTEBOOK);
    SUBDBGREDRAWMARKERSINNOTEBOOK(G_TIDE.NOTEBOOK2);
    if (is_clone_split()) SUBSYNCCLONEBUFFER();
    if (TEDITORTAB* tab = FNGETACTIVEEDITORTAB()) {
        G_TIDE.LASTFOCUSEDEDITOR = tab->SCIWIDGET;
        focus_editor(tab->SCIWIDGET);
    }
    SUBINTELLISENSESYNCACTIVETABNOW();
}

// ---------------------------------------------------------------------------------------------
// Tab headers, titles and switching

// A tab's title is drawn from its markup: a new mark or colour then only redraws the header,
// where a label's new text would lay out the notebook again, and a notebook laid out again
// repaints its whole page. The title is sized for its widest form (bold, with the mark), so it
// asks for a new size only when the name changes.
static gboolean draw_tab_title(GtkWidget* title, cairo_t* cr, gpointer) {
    const char* markup = static_cast<const char*>(g_object_get_data(G_OBJECT(title), "tab_markup"));
    if (!markup) return FALSE;
    PangoLayout* layout = gtk_widget_create_pango_layout(title, nullptr);
    pango_layout_set_markup(layout, markup, -1);
    int height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &height);
    // Centres the title vertically: in a 30 pixel high area an 18 pixel layout starts at 6.
    gtk_render_layout(gtk_widget_get_style_context(title), cr, 0,
                      (gtk_widget_get_allocated_height(title) - height) / 2.0, layout);
    g_object_unref(layout);
    return FALSE;
}

// Sizes a title for its widest form, in the font it is drawn with now.
static void size_tab_title(GtkWidget* title) {
    const char* widest = static_cast<const char*>(g_object_get_data(G_OBJECT(title), "tab_widest"));
    // The "style-updated" handler can run before a title has been set, and then there is nothing
    // to measure.
    if (!widest) return;
    PangoLayout* layout = gtk_widget_create_pango_layout(title, nullptr);
    pango_layout_set_markup(layout, widest, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    int now_width = -1, now_height = -1;
    gtk_widget_get_size_request(title, &now_width, &now_height);
    // A size request that repeats the old values is skipped, so a style change that leaves the
    // font's measurements alone does not lay out the notebook again.
    if (now_width != width || now_height != height) gtk_widget_set_size_request(title, width, height);
}

// For "main.bas" the stored widest form is the bold "*main.bas". Marking the file modified changes
// the markup but not that form, so only a redraw follows; a rename changes both and measures
// again.
static void set_tab_title(GtkWidget* title, const std::string& markup, const char* escaped_name) {
    const char* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(title), "tab_markup"));
    if (shown && markup == shown) return;
    // Replacing the data frees the string shown points to, so shown must not be used past this
    // line.
    g_object_set_data_full(G_OBJECT(title), "tab_markup", g_strdup(markup.c_str()), g_free);
    std::string widest = std::string("<span weight='bold'>*") + escaped_name + "</span>";
    const char* sized = static_cast<const char*>(g_object_get_data(G_OBJECT(title), "tab_widest"));
    if (!sized || widest != sized) {
        g_object_set_data_full(G_OBJECT(title), "tab_widest", g_strdup(widest.c_str()), g_free);
        size_tab_title(title);
    }
    gtk_widget_queue_draw(title);
}

std::string FNGETTABTITLEMARKUP(GtkWidget* header) {
    GtkWidget* title = header ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(header), "tab_label")) : nullptr;
    const char* markup = title ? static_cast<const char*>(g_object_get_data(G_OBJECT(title), "tab_markup")) : nullptr;
    return markup ? markup : "";
}

// The page tab tells a screen reader the title as shown, mark included; a drawn title has no label
// for the notebook to read it from. Set again after a move, where the page's accessible is new.
static void name_page_tab(GtkWidget* notebook, GtkWidget* page, const std::string& markup) {
    gchar* text = nullptr;
    // Strips the tags and resolves the escapes, leaving the visible text such as "*main.bas";
    // markup that does not parse leaves the old name in place.
    if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, nullptr)) return;
    int index = gtk_notebook_page_num(GTK_NOTEBOOK(notebook), page);
    if (AtkObject* tab = index >= 0 ? atk_object_ref_accessible_child(gtk_widget_get_accessible(notebook), index)
                                    : nullptr) {
        // The name is set only when it differs, so repeated refreshes do not announce an unchanged
        // title to a screen reader.
        const char* now = atk_object_get_name(tab);
        if (!now || strcmp(now, text) != 0) atk_object_set_name(tab, text);
        g_object_unref(tab);
    }
    g_free(text);
}

GtkWidget* FNCREATETABHEADER(const std::string& title, GtkWidget* editor) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* label = gtk_drawing_area_new();
    // No input window of its own: a press on the name reaches the notebook, which switches and drags.
    gtk_widget_set_has_window(label, FALSE);
    g_signal_connect(label, "draw", G_CALLBACK(draw_tab_title), nullptr);
    g_signal_connect(label, "style-updated", G_CALLBACK(size_tab_title), nullptr);
    // Titles are parsed as Pango markup, so a name like "R&D.bas" has to become "R&amp;D.bas" or
    // it would not parse.
    gchar* esc = g_markup_escape_text(title.c_str(), -1);
    set_tab_title(label, esc, esc);
    g_free(esc);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 2);
    // How SUBUPDATETABTITLEDISPLAY and FNGETTABTITLEMARKUP find the title widget again from the
    // header.
    g_object_set_data(G_OBJECT(box), "tab_label", label);
    GtkWidget* close = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(close, FALSE);
    if (GtkWidget* icon = FNLOADNAMEDICONWIDGET("window-close", 16)) gtk_button_set_image(GTK_BUTTON(close), icon);
    // The handler is given the editor widget and not a page number, so the button keeps closing
    // the right tab after tabs are reordered or dragged to the other notebook.
    g_signal_connect(close, "clicked", G_CALLBACK(CBONCLOSETABCLICKED), editor);
    gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    return box;
}

// Picks tooltip, colour and mark from the record's state. It does nothing for an editor that is
// not in a notebook, so it can be called for a tab that is being moved or closed.
void SUBUPDATETABTITLEDISPLAY(GtkWidget* editor, TEDITORTAB* tab) {
    if (!editor || !tab) return;
    GtkWidget* parent = gtk_widget_get_parent(editor);
    if (!parent || !GTK_IS_NOTEBOOK(parent)) return;
    GtkWidget* header = gtk_notebook_get_tab_label(GTK_NOTEBOOK(parent), editor);
    if (!header) return;
    std::string tip = tab->FILEPATH.empty()
                          ? FNLANGFMT1("ED_TAB_UNSAVED_FMT", "%1 (Unsaved)", tab->DISPLAYNAME)
                          : tab->FILEPATH;
    if (tab->INPROJECT && G_TIDE.PROJLOADED)
        tip += "\n" + FNLANGFMT1("ED_TAB_PROJECT_FMT", "Project: %1", G_TIDE.PROJNAME);
    gtk_widget_set_tooltip_text(header, tip.c_str());

    auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(header), "tab_label"));
    if (!label) return;
    gchar* esc = g_markup_escape_text(tab->DISPLAYNAME.c_str(), -1);
    const TIDETHEME& th = G_TIDE.ACTIVETHEME;
    std::string markup;
    if (!tab->MODIFIED)
        markup = "<span foreground='" + th.TABSAVEDFG + "'>" + esc + "</span>";
    else if (current_page(parent) != editor)
        markup = "<span foreground='" + th.TABMODIFIEDINACTIVEFG + "'>*" + esc + "</span>";
    else
        markup = "<span foreground='" + th.TABMODIFIEDACTIVEFG + "' weight='bold'>*" + esc + "</span>";
    set_tab_title(label, markup, esc);
    g_free(esc);
    name_page_tab(parent, editor, markup);
}

void SUBREFRESHNOTEBOOKTABVISUALS(GtkWidget* notebook) {
    for (int i = 0, n = page_count(notebook); i < n; ++i) {
        GtkWidget* page = nth_page(notebook, i);
        if (TEDITORTAB* tab = FNGETTABFROMWIDGET(page)) SUBUPDATETABTITLEDISPLAY(page, tab);
    }
}

void SUBREFRESHALLTABHEADERSVISUALS() {
    SUBREFRESHNOTEBOOKTABVISUALS(G_TIDE.NOTEBOOK);
    SUBREFRESHNOTEBOOKTABVISUALS(G_TIDE.NOTEBOOK2);
    SUBUPDATEMAINWINDOWTITLE();
}

// The title takes the full path when there is one and the display name for an unsaved tab. The
// escaped bytes are the UTF-8 form of a dash.
void SUBUPDATEMAINWINDOWTITLE() {
    if (!G_TIDE.MAINWINDOW) return;
    std::string title = "Zunvar";
    if (TEDITORTAB* tab = FNGETACTIVEEDITORTAB())
        title = (tab->FILEPATH.empty() ? tab->DISPLAYNAME : tab->FILEPATH) + " \xE2\x80\x94 Zunvar";
    gtk_window_set_title(GTK_WINDOW(G_TIDE.MAINWINDOW), title.c_str());
}

// Applies a caret or first line stored for the tab, once, when it is switched to. -1 means nothing
// stored, and both values go back to -1 so later switches keep the user's position.
void SUBAPPLYPENDINGTABSCROLL(GtkWidget* editor) {
    TEDITORTAB* tab = FNGETTABFROMWIDGET(editor);
    if (!tab || (tab->PENDINGCARETPOS < 0 && tab->PENDINGFIRSTLINE < 0)) return;
    if (tab->PENDINGCARETPOS >= 0) {
        sptr_t len = FNSCI(editor, SCI_GETLENGTH);
        // The file may be shorter than when the position was stored: 500 in a 320 byte text
        // becomes 320, its end.
        sptr_t pos = tab->PENDINGCARETPOS < len ? (sptr_t)tab->PENDINGCARETPOS : len;
        FNSCI(editor, SCI_SETEMPTYSELECTION, pos);
        // Scrolls to the caret only when no first line was stored; a stored line decides the view
        // instead.
        if (tab->PENDINGFIRSTLINE < 0) FNSCI(editor, SCI_SCROLLCARET);
    }
    if (tab->PENDINGFIRSTLINE >= 0) FNSCI(editor, SCI_SETFIRSTVISIBLELINE, tab->PENDINGFIRSTLINE);
    tab->PENDINGCARETPOS = -1;
    tab->PENDINGFIRSTLINE = -1;
}

// Tab refreshes queued and not yet run: each ends by parsing the active buffer.
static int g_tab_refreshes_pending = 0;

bool editor_private::tab_refresh_pending() { return g_tab_refreshes_pending > 0; }

// Shared by both notebooks. A null page is allowed and passed on, as the idle handler checks for
// it. Popups are closed even during a batch, while everything else is left to the batch's end.
static void on_tab_switched(GtkWidget* page) {
    SUBINTELLISENSEDISMISSPOPUPS(nullptr);
    if (FNISBATCHTABOPENACTIVE()) return;
    if (page) {
        G_TIDE.LASTFOCUSEDEDITOR = page;
        SUBAPPLYPENDINGTABSCROLL(page);
        g_object_ref(page);
    }
    ++g_tab_refreshes_pending;
    // GTK emits switch-page before its own handler changes the page, so the notebook still reports
    // the old tab here. The refresh waits for an idle turn, when current_page gives the new one.
    // The count raised above and the reference are both given back there.
    g_idle_add(FNIDLEREFRESHTABVISUALS, page);
}

void CBONPRIMARYTABSWITCHED(GtkNotebook*, GtkWidget* page, guint, gpointer) {
    on_tab_switched(page);
    if (FNISBATCHTABOPENACTIVE() || !is_clone_split() || !page) return;
    // The new page is passed explicitly, because asking the notebook for its current page at this
    // point would give the one being left.
    SUBSYNCCLONEBUFFERTOPAGE(page);
}

void CBONSECONDARYTABSWITCHED(GtkNotebook*, GtkWidget* page, guint, gpointer) { on_tab_switched(page); }

gboolean FNIDLEREFRESHTABVISUALS(gpointer data) {
    auto* page = static_cast<GtkWidget*>(data);
    if (g_tab_refreshes_pending > 0) --g_tab_refreshes_pending;
    SUBREFRESHALLTABHEADERSVISUALS();
    SUBUPDATESTATUSBAR();
    SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
    // Two switches in a row (a tab added, then chosen): the last refresh parses what is active then.
    if (g_tab_refreshes_pending == 0) SUBINTELLISENSESYNCACTIVETABNOW();
    if (page) {
        // The tab may have been closed since the switch. The reference keeps the widget valid, and
        // a missing notebook parent shows that it is no longer a tab.
        GtkWidget* parent = gtk_widget_get_parent(page);
        if (parent && GTK_IS_NOTEBOOK(parent)) {
            SUBEDITORCHECKTABEXTERNALCHANGE(page);
            // The record is fetched after the external change check and not before, so no record
            // pointer is held across that call.
            if (TEDITORTAB* tab = FNGETTABFROMWIDGET(page))
                SUBPLUGINSNOTIFYFILEEVENT(kPluginEventTabActivated, tab->FILEPATH, FNPLUGINSFINDTABINDEXBYWIDGET(page));
        }
        g_object_unref(page);
    }
    return G_SOURCE_REMOVE;
}

// ---------------------------------------------------------------------------------------------
// Opening files

// Path identity as the file system sees it: on Linux "A.bas" and "a.bas" are two files.
static GtkWidget* find_open_page(GtkWidget* nb, const std::string& path) {
    for (int i = 0, n = page_count(nb); i < n; ++i) {
        GtkWidget* page = nth_page(nb, i);
        TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
        // Untitled tabs have an empty path and are passed over, so they never count as an open
        // file.
        if (tab && !tab->FILEPATH.empty() && FNPATHSEQUAL(tab->FILEPATH, path)) return page;
    }
    return nullptr;
}

TEDITORTAB* FNFINDEDITORTABBYPATH(const std::string& path) {
    GtkWidget* page = find_open_page(G_TIDE.NOTEBOOK, path);
    if (!page) page = find_open_page(G_TIDE.NOTEBOOK2, path);
    return FNGETTABFROMWIDGET(page);
}

// Returns true if the file already has a tab, in either notebook. During a batch it neither
// selects nor focuses that tab, but still records the path as recent.
static bool bring_forward_if_open(const std::string& path) {
    GtkWidget* nb = G_TIDE.NOTEBOOK;
    GtkWidget* page = find_open_page(nb, path);
    if (!page) {
        nb = G_TIDE.NOTEBOOK2;
        page = find_open_page(nb, path);
    }
    if (!page) return false;
    if (!FNISBATCHTABOPENACTIVE()) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), gtk_notebook_page_num(GTK_NOTEBOOK(nb), page));
        focus_editor(page);
    }
    SUBADDRECENTFILE(path);
    return true;
}

// The single empty, unmodified, untitled tab that a newly opened file replaces.
static GtkWidget* find_placeholder_tab() {
    // Must run before the new tab is added, since the count would then be 2. Only the primary
    // notebook is looked at, as files open there.
    if (page_count(G_TIDE.NOTEBOOK) != 1) return nullptr;
    GtkWidget* page = nth_page(G_TIDE.NOTEBOOK, 0);
    TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
    if (!tab || !tab->FILEPATH.empty() || tab->MODIFIED || FNSCI(page, SCI_GETLENGTH) != 0) return nullptr;
    return page;
}

// The file's part of a new tab: path, encoding and state, the syntax mode its name gives; the
// placeholder tab it replaces goes.
static void finish_loaded_tab(TEDITORTAB* tab, GtkWidget* placeholder, const std::string& path,
                              const std::string& encoding, bool bom, bool in_project, int64_t mtime) {
    tab->FILEPATH = path;
    tab->ENCODING = encoding;
    tab->MODIFIED = false;
    tab->HASBOM = bom;
    tab->INPROJECT = in_project;
    tab->DISKMTIME = mtime;
    int64_t mode = FNDETECTSYNTAXMODEBYPATH(path);
    // Applying the preferences again costs work, so it happens only when the full path gives
    // another mode than the display name did.
    if (mode != tab->SYNTAXMODE) SUBSETTABSYNTAXMODE(tab, mode);

    if (placeholder) {
        // Moves the remembered focus to the new tab before the placeholder is destroyed, which
        // would otherwise leave it null. This matters in a batch, where add_editor_tab did not set
        // it.
        if (G_TIDE.LASTFOCUSEDEDITOR == placeholder) G_TIDE.LASTFOCUSEDEDITOR = tab->SCIWIDGET;
        SUBDESTROYEDITORTAB(placeholder);
    }
    if (!FNISBATCHTABOPENACTIVE()) {
        SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
        SUBUPDATEMAINWINDOWTITLE();
        SUBUPDATEPROJECTTREEOPENSTATES();
        SUBDBGDRAWMARKERSINNEWTAB(tab->SCIWIDGET);
    }
}

// On success the caller's text is emptied and its memory freed, since the editor holds its own
// copy; on failure the string is left as it was.
TEDITORTAB* FNADDLOADEDFILETAB(const std::string& path, std::string& text, const std::string& encoding, bool bom,
                               bool in_project) {
    GtkWidget* placeholder = find_placeholder_tab();
    TEDITORTAB* tab = FNADDEDITORTAB(G_TIDE.NOTEBOOK, FNEXTRACTFILENAME(path), text);
    if (!tab) return nullptr;
    text.clear();
    text.shrink_to_fit();
    finish_loaded_tab(tab, placeholder, path, encoding, bom, in_project, FNGETFILEDISKTIMESTAMP(path));
    return tab;
}

// A tab for a file a loader read in the background; the loader is used up either way.
static TEDITORTAB* add_background_loaded_tab(const std::string& path, TLOADEDFILE& file, bool in_project) {
    GtkWidget* placeholder = find_placeholder_tab();
    TTABCONTENT content;
    content.EOLMODE = file.EOLMODE;
    // The document is taken only when there is a notebook to receive it, because add_editor_tab
    // would return before adopting it.
    content.DOC = G_TIDE.NOTEBOOK ? FNLOADEDFILETAKEDOCUMENT(file) : nullptr;
    TEDITORTAB* tab = content.DOC ? add_editor_tab(G_TIDE.NOTEBOOK, FNEXTRACTFILENAME(path), content) : nullptr;
    // The encoding, BOM flag, time and text are still read after this call, so the release has to
    // leave those fields intact.
    SUBLOADEDFILERELEASE(file);
    if (!tab) return nullptr;
    finish_loaded_tab(tab, placeholder, path, file.ENCODING, file.BOM, in_project, file.MTIME);
    // The worker's copy of the text is what the editor holds: the parse starts from it.
    SUBINTELLISENSEPARSELOADEDBUFFER(tab->SCIWIDGET, std::move(file.TEXT));
    return tab;
}

// Null has two meanings: with unreadable set the file could not be loaded, and with it clear no
// tab was added, for one because the file was opened meanwhile. The encoding is an output,
// meaningful only when a tab is returned.
TEDITORTAB* FNOPENFILEINNEWTAB(const std::string& path, const std::string& requested, bool in_project,
                               std::string& encoding, bool& unreadable) {
    unreadable = false;
    if (!FNWANTSBACKGROUNDLOAD(path)) {
        std::string text;
        bool bom = false;
        unreadable = !FNLOADTEXTFILEUTF8(path, requested, text, encoding, bom);
        return unreadable ? nullptr : FNADDLOADEDFILETAB(path, text, encoding, bom, in_project);
    }
    TLOADEDFILE file;
    if (!FNLOADFILEINBACKGROUND(path, requested, G_TIDE.DEFAULTEOLMODE, file)) {
        unreadable = true;
        return nullptr;
    }
    // The main loop ran meanwhile: the window may have closed or the same file opened.
    if (FNFINDEDITORTABBYPATH(path)) {
        SUBLOADEDFILERELEASE(file);
        return nullptr;
    }
    encoding = file.ENCODING;
    return add_background_loaded_tab(path, file, in_project);
}

// Opens a path, or brings its tab forward. A file that no longer exists is logged and dropped from
// the recent list. The recent list, plugin event and log line for a new tab come last, after the
// load has succeeded.
void SUBOPENFILEBYPATH(const std::string& path_in) {
    std::string path = FNTONATIVEPATH(FNTRIMWHITE(path_in));
    if (path.empty()) return;
    if (!FNFSFILEEXISTS(path)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_NOT_FOUND", "File not found on disk: %1", path));
        SUBREMOVERECENTFILE(path);
        return;
    }
    if (bring_forward_if_open(path)) return;

    bool in_project = FNISPATHINSIDEPROJECT(path);
    // Project files use the project's encoding and others the default; an empty setting falls back
    // to UTF-8.
    std::string requested = in_project ? G_TIDE.PROJENCODING : G_TIDE.DEFAULTENCODING;
    if (requested.empty()) requested = "UTF-8";
    SUBEDITORREPORTINTERRUPTEDSAVES(path);
    std::string encoding;
    bool unreadable = false;
    TEDITORTAB* tab = FNOPENFILEINNEWTAB(path, requested, in_project, encoding, unreadable);
    if (unreadable) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_OPEN_ERR", "Error opening file: %1", path));
        return;
    }
    if (!tab) {
        // The same file may have been opened during a background load, and then its tab is shown;
        // otherwise this finds nothing and changes nothing.
        bring_forward_if_open(path);
        return;
    }
    SUBADDRECENTFILE(path);
    SUBPLUGINSNOTIFYFILEEVENT(kPluginEventFileOpened, path, FNPLUGINSFINDTABINDEXBYWIDGET(tab->SCIWIDGET));
    SUBLOGOUTPUT(FNLANGFMT2("LOG_FILE_OPENED", "Opened file: %1 [%2]", path, encoding));
}

void SUBDIALOGOPENFILE() {
    GtkWidget* dlg = gtk_file_chooser_dialog_new(
        FNLANGSTR("DLG_OPEN_FILE_TITLE", "Open File").c_str(),
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_OPEN", "Open").c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dlg), TRUE);
    GtkFileFilter* fb = add_filter(dlg, FNLANGSTR("FILTER_FB_FILES", "FreeBASIC Files (*.bas, *.bi)"), {"*.bas", "*.bi"});
    add_filter(dlg, FNLANGSTR("FILTER_ALL_FILES", "All Files (*)"), {"*"});
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dlg), fb);
    // The stored folder is UTF-8 while GLib and GTK expect file names in the system's encoding, so
    // it is converted for both the test and the call. A folder that has since disappeared is
    // ignored.
    if (!G_TIDE.LASTDIR.empty() && g_file_test(FNUTF8TOOSPATH(G_TIDE.LASTDIR).c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), FNUTF8TOOSPATH(G_TIDE.LASTDIR).c_str());
    if (gtk_dialog_run(GTK_DIALOG(dlg)) != GTK_RESPONSE_ACCEPT) {
        gtk_widget_destroy(dlg);
        return;
    }
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dlg));
    for (GSList* l = names; l; l = l->next) {
        std::string p = FNOSTOUTF8PATH(static_cast<const char*>(l->data));
        if (!p.empty()) paths.push_back(p);
    }
    g_slist_free_full(names, g_free);
    // Until the chooser has loaded the folder its list may still be empty while the accepted name is known.
    if (paths.empty()) {
        if (gchar* one = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
            std::string p = FNOSTOUTF8PATH(one);
            g_free(one);
            if (!p.empty() && g_file_test(FNUTF8TOOSPATH(p).c_str(), G_FILE_TEST_IS_REGULAR)) paths.push_back(p);
        }
    }
    if (paths.empty()) {
        gtk_widget_destroy(dlg);
        return;
    }
    std::string dir = FNEXTRACTDIR(paths.front());
    if (!dir.empty()) G_TIDE.LASTDIR = dir;
    // The chooser is closed before any file loads, since a background load runs the main loop and
    // the dialog would stay on screen and usable meanwhile.
    gtk_widget_destroy(dlg);

    // Even a single chosen file goes through a batch, so selection, focus and refreshes happen
    // once, after the last file.
    SUBBEGINBATCHTABOPEN();
    for (const auto& p : paths) SUBOPENFILEBYPATH(p);
    int n = page_count(G_TIDE.NOTEBOOK);
    // New files are appended to the primary notebook, so its last page is the newest one.
    // Selecting it inside the batch keeps on_tab_switched from queuing a refresh of its own.
    if (n > 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), n - 1);
    SUBENDBATCHTABOPEN();
}
