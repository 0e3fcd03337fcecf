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

int64_t G_IBATCHTABOPENDEPTH = 0;

namespace editor_private {

int page_count(GtkWidget* nb) { return nb ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)) : 0; }

GtkWidget* nth_page(GtkWidget* nb, int i) { return nb ? gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i) : nullptr; }

GtkFileFilter* add_filter(GtkWidget* chooser, const std::string& name, std::initializer_list<const char*> pats) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, name.c_str());
    for (const char* p : pats) gtk_file_filter_add_pattern(f, p);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), f);
    return f;
}

}  // namespace editor_private

using namespace editor_private;

namespace {

constexpr int kPluginEventFileOpened = 1;
constexpr int kPluginEventTabActivated = 5;

uint64_t g_next_serial = 1;

GtkWidget* current_page(GtkWidget* nb) {
    if (!nb) return nullptr;
    int cur = gtk_notebook_get_current_page(GTK_NOTEBOOK(nb));
    return cur < 0 ? nullptr : nth_page(nb, cur);
}

bool is_clone_split() { return G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITTWOFILES == 0; }
bool is_two_file_split() { return G_TIDE.SPLITMODE != 0 && G_TIDE.SPLITTWOFILES == 1; }

void focus_editor(GtkWidget* sci) {
    gtk_widget_grab_focus(sci);
    FNSCI(sci, SCI_GRABFOCUS);
}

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
    sptr_t history = FNSCI(sci, SCI_GETCHANGEHISTORY);
    FNSCI(sci, SCI_SETCHANGEHISTORY, SC_CHANGE_HISTORY_DISABLED);
    FNSCI(sci, SCI_SETUNDOCOLLECTION, 0);
    if (!text.empty()) FNSCI(sci, SCI_APPENDTEXT, text.size(), (sptr_t)text.data());
    FNSCI(sci, SCI_SETUNDOCOLLECTION, 1);
    FNSCI(sci, SCI_EMPTYUNDOBUFFER);
    FNSCI(sci, SCI_SETSAVEPOINT);
    // History starts from the loaded text, so the file's own lines do not show as changes.
    if (history) FNSCI(sci, SCI_SETCHANGEHISTORY, history);
}

void free_tab_record(TEDITORTAB* tab) { delete tab; }

// A tab editor destroyed with its window (not through a close path) still carries its record: free it and
// drop the record's reference, so nothing keeps pointing at the dead widget.
void on_tab_editor_destroy(GtkWidget* sci, gpointer) {
    auto* tab = static_cast<TEDITORTAB*>(g_object_get_data(G_OBJECT(sci), "tab_data"));
    if (G_TIDE.LASTFOCUSEDEDITOR == sci) G_TIDE.LASTFOCUSEDEDITOR = nullptr;
    if (!tab) return;
    g_object_set_data(G_OBJECT(sci), "tab_data", nullptr);
    free_tab_record(tab);
    g_object_unref(sci);
}

void connect_editor_signals(GtkWidget* sci) {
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
    if (grouped) gtk_notebook_set_group_name(GTK_NOTEBOOK(nb), "zunvar_editors");
    g_object_ref_sink(nb);  // kept alive while a split change takes it out of its container
    return nb;
}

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
    g_signal_connect_after(sci, "draw", G_CALLBACK(CBONEDITORAFTERDRAW), nullptr);
    g_signal_connect(sci, "button-press-event", G_CALLBACK(CBONEDITORBUTTONPRESS), nullptr);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    G_TIDE.CLONETITLELABEL = gtk_label_new(FNLANGSTR("ED_TAB_CLONE_DEFAULT", "Clone").c_str());
    gtk_box_pack_start(GTK_BOX(header), G_TIDE.CLONETITLELABEL, FALSE, FALSE, 2);
    GtkWidget* close = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(close, FALSE);
    if (GtkWidget* icon = FNLOADNAMEDICONWIDGET("window-close", 16)) gtk_button_set_image(GTK_BUTTON(close), icon);
    g_signal_connect(close, "clicked", G_CALLBACK(CBONCOMMANDACTION), GINT_TO_POINTER(401));
    gtk_box_pack_start(GTK_BOX(header), close, FALSE, FALSE, 0);
    gtk_widget_show_all(header);
    gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.CLONENOTEBOOK), sci, header);
    gtk_widget_show(sci);
}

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
    SUBUPDATEEDITOREMPTYSTATE();
    return area;
}

TEDITORTAB* FNADDEDITORTAB(GtkWidget* notebook, const std::string& display_name, const std::string& text) {
    if (!notebook) return nullptr;
    auto* tab = new (std::nothrow) TEDITORTAB;
    if (!tab) return nullptr;
    tab->DISPLAYNAME = display_name;
    tab->ENCODING = G_TIDE.DEFAULTENCODING.empty() ? "UTF-8" : G_TIDE.DEFAULTENCODING;
    tab->HASBOM = G_TIDE.DEFAULTBOM;
    tab->SYNTAXMODE = FNDETECTSYNTAXMODEBYPATH(display_name);
    tab->SERIAL = g_next_serial++;

    GtkWidget* sci = scintilla_new();
    g_object_ref_sink(sci);  // the record's reference
    tab->SCIWIDGET = sci;
    g_object_set_data(G_OBJECT(sci), "tab_data", tab);
    SUBAPPLYEDITORPREFERENCES(sci);

    FNSCI(sci, SCI_SETEOLMODE, FNDETECTEOLMODE(text, G_TIDE.DEFAULTEOLMODE));
    load_initial_text(sci, text);
    if (G_TDBG.TARGETSTATE != 0) FNSCI(sci, SCI_SETREADONLY, 1);
    connect_editor_signals(sci);

    GtkNotebook* nb = GTK_NOTEBOOK(notebook);
    gtk_notebook_append_page(nb, sci, FNCREATETABHEADER(display_name, sci));
    gtk_widget_show(sci);
    gtk_notebook_set_tab_reorderable(nb, sci, TRUE);
    gtk_notebook_set_tab_detachable(nb, sci, TRUE);
    FNSCI(sci, SCI_SETWRAPMODE, G_TIDE.DEFAULTWORDWRAP ? SC_WRAP_WORD : SC_WRAP_NONE);
    FNSCI(sci, SCI_SETVIEWWS, G_TIDE.DEFAULTSHOWWHITESPACE ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE);

    if (FNISBATCHTABOPENACTIVE()) return tab;
    gtk_notebook_set_current_page(nb, gtk_notebook_page_num(nb, sci));
    G_TIDE.LASTFOCUSEDEDITOR = sci;
    g_idle_add(FNIDLEAPPLYDEFAULTWRAPTOSCI, g_object_ref(sci));
    refresh_after_tab_set_change();
    focus_editor(sci);
    return tab;
}

void SUBADDEDITORTAB(GtkWidget* notebook, const std::string& display_name, const std::string& text) {
    FNADDEDITORTAB(notebook, display_name, text);
}

void SUBDESTROYEDITORTAB(GtkWidget* page) {
    if (!page) return;
    auto* tab = static_cast<TEDITORTAB*>(g_object_get_data(G_OBJECT(page), "tab_data"));
    if (G_TIDE.LASTFOCUSEDEDITOR == page) G_TIDE.LASTFOCUSEDEDITOR = nullptr;
    g_object_set_data(G_OBJECT(page), "tab_data", nullptr);
    if (GtkWidget* parent = gtk_widget_get_parent(page)) gtk_container_remove(GTK_CONTAINER(parent), page);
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
    if (G_TIDE.SPLITMODE != 0) {
        SUBAPPLYEDITORSPLITMODE(0, 0);
        return;
    }
    SUBREFRESHWELCOMEPAGE();
    gtk_widget_hide(G_TIDE.NOTEBOOK);
    gtk_widget_show(G_TIDE.WELCOMEPANEL);
}

static void release_widget(GtkWidget*& w) {
    if (!w) return;
    if (GtkWidget* parent = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(parent), w);
    g_object_unref(w);
    w = nullptr;
}

void SUBCLEANUPEDITORRESOURCES() {
    SUBRELEASECLONEDOC();
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK);
    SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK2);
    if (G_TIDE.CLONENOTEBOOK && G_TIDE.CLONESCI && gtk_widget_get_parent(G_TIDE.CLONESCI))
        gtk_container_remove(GTK_CONTAINER(G_TIDE.CLONENOTEBOOK), G_TIDE.CLONESCI);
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

TEDITORTAB* FNFINDEDITORTABBYSERIAL(uint64_t serial) {
    if (serial == 0) return nullptr;
    TEDITORTAB* tab = find_serial_in(G_TIDE.NOTEBOOK, serial);
    return tab ? tab : find_serial_in(G_TIDE.NOTEBOOK2, serial);
}

GtkWidget* FNGETCURRENTFOCUSEDEDITORWIDGET() {
    GtkWidget* last = G_TIDE.LASTFOCUSEDEDITOR;
    if (FNISSCINTILLAWIDGET(last)) {
        if (last == G_TIDE.CLONESCI && is_clone_split()) return last;
        if (is_two_file_split() && G_TIDE.NOTEBOOK2 && gtk_widget_get_parent(last) == G_TIDE.NOTEBOOK2) {
            GtkWidget* page = current_page(G_TIDE.NOTEBOOK2);
            if (FNISSCINTILLAWIDGET(page)) {
                G_TIDE.LASTFOCUSEDEDITOR = page;
                return page;
            }
        }
    }
    GtkWidget* page = current_page(G_TIDE.NOTEBOOK);
    if (!FNISSCINTILLAWIDGET(page)) return nullptr;
    G_TIDE.LASTFOCUSEDEDITOR = page;
    return page;
}

GtkWidget* FNGETTARGETSCINTILLAFORVIEW() {
    GtkWidget* w = FNGETCURRENTFOCUSEDEDITORWIDGET();
    return FNISSCINTILLAWIDGET(w) ? w : nullptr;
}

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
    std::string rel = FNASCIILOWER(FNMAKERELATIVEPATH(G_TIDE.PROJDIR, path));
    for (const auto& item : G_TIDE.PROJITEMS)
        if (FNASCIILOWER(FNNORMALIZESLASHES(item.PATH)) == rel) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Syntax modes, line ends, read-only

int64_t FNDETECTSYNTAXMODEBYPATH(const std::string& path) {
    std::string p = FNTRIMWHITE(path);
    if (p.empty()) return SYNTAXMODE_FREEBASIC;
    std::string name = FNASCIILOWER(FNEXTRACTFILENAME(p));
    if (name == "makefile" || name == "gnumakefile" || name.rfind("makefile.", 0) == 0) return SYNTAXMODE_MAKEFILE;
    std::string ext = FNEXTRACTFILEEXT(p);
    if (ext.empty()) return SYNTAXMODE_FREEBASIC;
    static const struct {
        int64_t mode;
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

int64_t FNDETECTEOLMODE(const std::string& text, int64_t default_mode) {
    size_t lf = text.find('\n');
    if (lf == std::string::npos) return text.find('\r') != std::string::npos ? SC_EOL_CRLF : default_mode;
    return lf > 0 && text[lf - 1] == '\r' ? SC_EOL_CRLF : SC_EOL_LF;
}

void SUBSETTABSYNTAXMODE(TEDITORTAB* tab, int64_t mode) {
    if (!tab || !FNISSCINTILLAWIDGET(tab->SCIWIDGET)) return;
    tab->SYNTAXMODE = mode;
    SUBAPPLYEDITORPREFERENCES(tab->SCIWIDGET);
    if (FNISBATCHTABOPENACTIVE()) return;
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
    if (FNISSCINTILLAWIDGET(G_TIDE.CLONESCI)) FNSCI(G_TIDE.CLONESCI, SCI_SETREADONLY, read_only ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Batch opening

void SUBBEGINBATCHTABOPEN() { ++G_IBATCHTABOPENDEPTH; }

bool FNISBATCHTABOPENACTIVE() { return G_IBATCHTABOPENDEPTH > 0; }

void SUBENDBATCHTABOPEN() {
    if (G_IBATCHTABOPENDEPTH > 0) --G_IBATCHTABOPENDEPTH;
    if (G_IBATCHTABOPENDEPTH > 0) return;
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

GtkWidget* FNCREATETABHEADER(const std::string& title, GtkWidget* editor) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* label = gtk_label_new(title.c_str());
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 2);
    g_object_set_data(G_OBJECT(box), "tab_label", label);
    GtkWidget* close = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(close, FALSE);
    if (GtkWidget* icon = FNLOADNAMEDICONWIDGET("window-close", 16)) gtk_button_set_image(GTK_BUTTON(close), icon);
    g_signal_connect(close, "clicked", G_CALLBACK(CBONCLOSETABCLICKED), editor);
    gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    return box;
}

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
    g_free(esc);
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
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

void SUBUPDATEMAINWINDOWTITLE() {
    if (!G_TIDE.MAINWINDOW) return;
    std::string title = "Zunvar";
    if (TEDITORTAB* tab = FNGETACTIVEEDITORTAB())
        title = (tab->FILEPATH.empty() ? tab->DISPLAYNAME : tab->FILEPATH) + " \xE2\x80\x94 Zunvar";
    gtk_window_set_title(GTK_WINDOW(G_TIDE.MAINWINDOW), title.c_str());
}

void SUBAPPLYPENDINGTABSCROLL(GtkWidget* editor) {
    TEDITORTAB* tab = FNGETTABFROMWIDGET(editor);
    if (!tab || (tab->PENDINGCARETPOS < 0 && tab->PENDINGFIRSTLINE < 0)) return;
    if (tab->PENDINGCARETPOS >= 0) {
        sptr_t len = FNSCI(editor, SCI_GETLENGTH);
        sptr_t pos = tab->PENDINGCARETPOS < len ? (sptr_t)tab->PENDINGCARETPOS : len;
        FNSCI(editor, SCI_SETEMPTYSELECTION, pos);
        if (tab->PENDINGFIRSTLINE < 0) FNSCI(editor, SCI_SCROLLCARET);
    }
    if (tab->PENDINGFIRSTLINE >= 0) FNSCI(editor, SCI_SETFIRSTVISIBLELINE, tab->PENDINGFIRSTLINE);
    tab->PENDINGCARETPOS = -1;
    tab->PENDINGFIRSTLINE = -1;
}

static void on_tab_switched(GtkWidget* page) {
    SUBINTELLISENSEDISMISSPOPUPS(nullptr);
    if (FNISBATCHTABOPENACTIVE()) return;
    if (page) {
        G_TIDE.LASTFOCUSEDEDITOR = page;
        SUBAPPLYPENDINGTABSCROLL(page);
        g_object_ref(page);
    }
    g_idle_add(FNIDLEREFRESHTABVISUALS, page);
}

void CBONPRIMARYTABSWITCHED(GtkNotebook*, GtkWidget* page, guint, gpointer) {
    on_tab_switched(page);
    if (FNISBATCHTABOPENACTIVE() || !is_clone_split() || !page) return;
    SUBSYNCCLONEBUFFERTOPAGE(page);
}

void CBONSECONDARYTABSWITCHED(GtkNotebook*, GtkWidget* page, guint, gpointer) { on_tab_switched(page); }

gboolean FNIDLEREFRESHTABVISUALS(gpointer data) {
    auto* page = static_cast<GtkWidget*>(data);
    SUBREFRESHALLTABHEADERSVISUALS();
    SUBUPDATESTATUSBAR();
    SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
    SUBINTELLISENSESYNCACTIVETABNOW();
    if (page) {
        GtkWidget* parent = gtk_widget_get_parent(page);
        if (parent && GTK_IS_NOTEBOOK(parent)) {
            SUBEDITORCHECKTABEXTERNALCHANGE(page);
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
        if (tab && !tab->FILEPATH.empty() && FNPATHSEQUAL(tab->FILEPATH, path)) return page;
    }
    return nullptr;
}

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
    if (page_count(G_TIDE.NOTEBOOK) != 1) return nullptr;
    GtkWidget* page = nth_page(G_TIDE.NOTEBOOK, 0);
    TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
    if (!tab || !tab->FILEPATH.empty() || tab->MODIFIED || FNSCI(page, SCI_GETLENGTH) != 0) return nullptr;
    return page;
}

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
    std::string requested = in_project ? G_TIDE.PROJENCODING : G_TIDE.DEFAULTENCODING;
    if (requested.empty()) requested = "UTF-8";
    SUBEDITORREPORTINTERRUPTEDSAVES(path);
    std::string text, encoding;
    bool bom = false;
    if (!FNLOADTEXTFILEUTF8(path, requested, text, encoding, bom)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_OPEN_ERR", "Error opening file: %1", path));
        return;
    }
    GtkWidget* placeholder = find_placeholder_tab();
    TEDITORTAB* tab = FNADDEDITORTAB(G_TIDE.NOTEBOOK, FNEXTRACTFILENAME(path), text);
    if (!tab) return;
    text.clear();
    text.shrink_to_fit();
    tab->FILEPATH = path;
    tab->ENCODING = encoding;
    tab->MODIFIED = false;
    tab->HASBOM = bom;
    tab->INPROJECT = in_project;
    tab->DISKMTIME = FNGETFILEDISKTIMESTAMP(path);
    int64_t mode = FNDETECTSYNTAXMODEBYPATH(path);
    if (mode != tab->SYNTAXMODE) SUBSETTABSYNTAXMODE(tab, mode);

    if (placeholder) {
        if (G_TIDE.LASTFOCUSEDEDITOR == placeholder) G_TIDE.LASTFOCUSEDEDITOR = tab->SCIWIDGET;
        SUBDESTROYEDITORTAB(placeholder);
    }
    if (!FNISBATCHTABOPENACTIVE()) {
        SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
        SUBUPDATEMAINWINDOWTITLE();
        SUBUPDATEPROJECTTREEOPENSTATES();
        SUBDBGREDRAWMARKERSINNOTEBOOK(G_TIDE.NOTEBOOK);
        SUBDBGREDRAWMARKERSINNOTEBOOK(G_TIDE.NOTEBOOK2);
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
    gtk_widget_destroy(dlg);

    SUBBEGINBATCHTABOPEN();
    for (const auto& p : paths) SUBOPENFILEBYPATH(p);
    int n = page_count(G_TIDE.NOTEBOOK);
    if (n > 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), n - 1);
    SUBENDBATCHTABOPEN();
}

// ---------------------------------------------------------------------------------------------
// Notifications, caret highlights and the context menu

namespace {

constexpr int kIndicatorSelectionMatch = 8;
constexpr int kUpdateMask = 0xF;  // content, selection, vertical and horizontal scroll
constexpr sptr_t kMaxSelectionMatchBytes = 4096;

bool is_current_page(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    return parent && GTK_IS_NOTEBOOK(parent) && current_page(parent) == widget;
}

void set_modified(GtkWidget* widget, TEDITORTAB* tab, bool modified) {
    if (tab->MODIFIED == modified) return;
    tab->MODIFIED = modified;
    SUBUPDATETABTITLEDISPLAY(widget, tab);
    SUBUPDATESAVEALLSTATE();
}

void run_caret_highlights(GtkWidget* widget, int updated) {
    if (!(updated & kUpdateMask)) return;
    SUBEDITORUPDATESELECTIONHIGHLIGHT(widget);
    SUBEDITORUPDATEBRACEHIGHLIGHT(widget);
}

// Typing on a line drops that line's build markers and its annotation: they describe old text.
void on_text_modified(GtkWidget* widget, const SCNotification* scn) {
    if (!(scn->modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))) return;
    sptr_t line = FNSCI(widget, SCI_LINEFROMPOSITION, (uptr_t)scn->position);
    sptr_t bits = FNSCI(widget, SCI_MARKERGET, (uptr_t)line);
    if (bits & ((1 << 8) | (1 << 9))) {
        FNSCI(widget, SCI_MARKERDELETE, (uptr_t)line, 8);
        FNSCI(widget, SCI_MARKERDELETE, (uptr_t)line, 9);
    }
    if (FNSCI(widget, SCI_ANNOTATIONGETLINES, (uptr_t)line) > 0)
        FNSCI(widget, SCI_ANNOTATIONSETTEXT, (uptr_t)line, (sptr_t) nullptr);
    if (G_IBATCHTABOPENDEPTH <= 0) SUBINTELLISENSESCHEDULEACTIVEBUFFERPARSE(widget);
}

void on_symbol_margin_click(GtkWidget* widget, TEDITORTAB* tab, sptr_t position) {
    sptr_t l = FNSCI(widget, SCI_LINEFROMPOSITION, (uptr_t)position);
    sptr_t bits = FNSCI(widget, SCI_MARKERGET, (uptr_t)l);
    if (bits & ((1 << 8) | (1 << 9))) {
        if (FNSCI(widget, SCI_ANNOTATIONGETLINES, (uptr_t)l) > 0) {
            FNSCI(widget, SCI_ANNOTATIONSETTEXT, (uptr_t)l, (sptr_t) nullptr);
            return;
        }
        intptr_t kind = (bits & (1 << 8)) ? 1 : 2;
        std::string msg = FNBUILDGETDIAGNOSTICFORLOCATION(tab->FILEPATH, tab, (intptr_t)l + 1, kind);
        if (!msg.empty()) SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(widget, (intptr_t)l + 1, kind, msg);
        return;
    }
    // While a debug target exists the click belongs to breakpoints, which the debugger toggles.
    if (G_TDBG.TARGETSTATE != 0) return;
    FNSCI(widget, (bits & 1) ? SCI_MARKERDELETE : SCI_MARKERADD, (uptr_t)l, 0);
}

}  // namespace

bool FNISBRACECHAR(int ch) {
    return ch == '(' || ch == ')' || ch == '[' || ch == ']' || ch == '{' || ch == '}';
}

// Scintilla cannot report the brace highlight back, so the widget keeps what was last set.
static void set_brace_highlight(GtkWidget* widget, sptr_t a, sptr_t b, bool bad) {
    if (bad)
        FNSCI(widget, SCI_BRACEBADLIGHT, (uptr_t)a);
    else
        FNSCI(widget, SCI_BRACEHIGHLIGHT, (uptr_t)a, b);
    g_object_set_data(G_OBJECT(widget), "brace_a", GINT_TO_POINTER((int)a + 1));
    g_object_set_data(G_OBJECT(widget), "brace_b", GINT_TO_POINTER(bad ? 0 : (int)b + 1));
}

bool FNEDITORGETBRACEHIGHLIGHT(GtkWidget* widget, intptr_t& a, intptr_t& b) {
    a = b = -1;
    if (!FNISSCINTILLAWIDGET(widget)) return false;
    a = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "brace_a")) - 1;
    b = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "brace_b")) - 1;
    return a >= 0;
}

void SUBEDITORUPDATEBRACEHIGHLIGHT(GtkWidget* widget) {
    if (!FNISSCINTILLAWIDGET(widget)) return;
    sptr_t c = FNSCI(widget, SCI_GETCURRENTPOS);
    sptr_t n = FNSCI(widget, SCI_GETLENGTH);
    sptr_t brace = -1;
    if (c >= 1 && FNISBRACECHAR((int)FNSCI(widget, SCI_GETCHARAT, (uptr_t)(c - 1))))
        brace = c - 1;
    else if (c < n && FNISBRACECHAR((int)FNSCI(widget, SCI_GETCHARAT, (uptr_t)c)))
        brace = c;
    if (brace < 0) {
        set_brace_highlight(widget, -1, -1, false);
        return;
    }
    sptr_t m = FNSCI(widget, SCI_BRACEMATCH, (uptr_t)brace, 0);
    set_brace_highlight(widget, brace, m, m < 0);
}

void SUBEDITORUPDATESELECTIONHIGHLIGHT(GtkWidget* widget) {
    if (!FNISSCINTILLAWIDGET(widget)) return;
    sptr_t n = FNSCI(widget, SCI_GETLENGTH);
    FNSCI(widget, SCI_SETINDICATORCURRENT, kIndicatorSelectionMatch);
    if (n > 0) FNSCI(widget, SCI_INDICATORCLEARRANGE, 0, n);
    if (!G_TIDE.HIGHLIGHTSELECTIONMATCHES || n == 0) return;
    sptr_t a = FNSCI(widget, SCI_GETSELECTIONSTART);
    sptr_t b = FNSCI(widget, SCI_GETSELECTIONEND);
    if (b <= a || b - a > kMaxSelectionMatchBytes) return;
    std::string sel((size_t)(b - a) + 1, '\0');
    FNSCI(widget, SCI_GETSELTEXT, 0, (sptr_t)sel.data());
    sel.resize((size_t)(b - a));
    if (sel.find_first_not_of(" \t\r\n") == std::string::npos) return;
    sptr_t last = FNSCI(widget, SCI_GETLINECOUNT) - 1;
    sptr_t first_vis = FNSCI(widget, SCI_GETFIRSTVISIBLELINE);
    sptr_t d1 = FNSCI(widget, SCI_DOCLINEFROMVISIBLE, (uptr_t)first_vis);
    sptr_t d2 = FNSCI(widget, SCI_DOCLINEFROMVISIBLE, (uptr_t)(first_vis + FNSCI(widget, SCI_LINESONSCREEN)));
    sptr_t from = FNSCI(widget, SCI_POSITIONFROMLINE, (uptr_t)std::max<sptr_t>(0, d1 - 50));
    sptr_t to = FNSCI(widget, SCI_GETLINEENDPOSITION, (uptr_t)std::min<sptr_t>(last, d2 + 50));
    FNSCI(widget, SCI_SETSEARCHFLAGS, 0);
    while (from < to) {
        FNSCI(widget, SCI_SETTARGETRANGE, (uptr_t)from, to);
        sptr_t at = FNSCI(widget, SCI_SEARCHINTARGET, sel.size(), (sptr_t)sel.data());
        if (at < 0) break;
        sptr_t end = FNSCI(widget, SCI_GETTARGETEND);
        if (end <= at) break;
        if (at != a || end != b) FNSCI(widget, SCI_INDICATORFILLRANGE, (uptr_t)at, end - at);
        from = end;
    }
}

void CBONSCINTILLANOTIFY(GtkWidget* widget, gint, gpointer notification, gpointer) {
    auto* scn = static_cast<SCNotification*>(notification);
    if (!widget || !scn) return;
    TEDITORTAB* tab = FNGETTABFROMWIDGET(widget);
    if (!tab) return;
    switch (scn->nmhdr.code) {
        case SCN_FOCUSIN:
            if (!is_current_page(widget)) break;
            G_TIDE.LASTFOCUSEDEDITOR = widget;
            SUBUPDATESTATUSBAR();
            SUBUPDATEMAINWINDOWTITLE();
            SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
            SUBINTELLISENSESYNCACTIVETABNOW();
            break;
        case SCN_FOCUSOUT:
            SUBINTELLISENSEDISMISSPOPUPS(widget);
            break;
        case SCN_UPDATEUI:
            if (!is_current_page(widget)) break;
            G_TIDE.LASTFOCUSEDEDITOR = widget;
            SUBUPDATESTATUSBAR();
            run_caret_highlights(widget, scn->updated);
            SUBPLUGINSNOTIFYEDITORWIDGETEVENT(PLUGIN_EVENT_UPDATE_UI, widget, scn->updated);
            break;
        case SCN_CHARADDED:
            SUBINTELLISENSEONCHARADDED(widget, scn->ch);
            SUBPLUGINSNOTIFYEDITORWIDGETEVENT(PLUGIN_EVENT_CHAR_ADDED, widget, scn->ch);
            break;
        case SCN_SAVEPOINTREACHED:
            set_modified(widget, tab, false);
            break;
        case SCN_SAVEPOINTLEFT:
            set_modified(widget, tab, true);
            break;
        case SCN_MODIFIED:
            on_text_modified(widget, scn);
            break;
        case SCN_MARGINCLICK:
            if (scn->margin == 1) on_symbol_margin_click(widget, tab, scn->position);
            break;
        case SCN_DWELLEND:
            FNSCI(widget, SCI_CALLTIPCANCEL);
            break;
        case SCN_AUTOCSELECTION:
            SUBINTELLISENSEONAUTOCSELECTION(widget, scn->text ? scn->text : "");
            break;
        default:
            break;
    }
}

void CBONCLONESCINTILLANOTIFY(GtkWidget* widget, gint, gpointer notification, gpointer) {
    auto* scn = static_cast<SCNotification*>(notification);
    if (!widget || !scn) return;
    switch (scn->nmhdr.code) {
        case SCN_FOCUSIN:
            G_TIDE.LASTFOCUSEDEDITOR = widget;
            SUBUPDATESTATUSBAR();
            SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
            break;
        case SCN_FOCUSOUT:
            SUBINTELLISENSEDISMISSPOPUPS(widget);
            break;
        case SCN_UPDATEUI:
            G_TIDE.LASTFOCUSEDEDITOR = widget;
            SUBUPDATESTATUSBAR();
            run_caret_highlights(widget, scn->updated);
            break;
        default:
            break;
    }
}

// Context menu

std::string FNFORMATCTXMENULABELWITHSHORTCUT(const std::string& label, intptr_t command_id) {
    std::string accel = FNSHORTCUTSGETACCELBYCMDID(command_id);
    return accel.empty() ? label : label + " (" + accel + ")";
}

static void send_if_scintilla(gpointer data, unsigned int message) {
    auto* w = static_cast<GtkWidget*>(data);
    if (FNISSCINTILLAWIDGET(w)) FNSCI(w, message);
}

void CBONEDITORCTXCUT(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_CUT); }
void CBONEDITORCTXCOPY(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_COPY); }
void CBONEDITORCTXPASTE(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_PASTE); }
void CBONEDITORCTXDELETE(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_CLEAR); }
void CBONEDITORCTXSELECTALL(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_SELECTALL); }
void CBONEDITORCTXGOTODEF(GtkMenuItem*, gpointer) { SUBINTELLISENSEGOTODEFINITION(); }
void CBONEDITORCTXNAVBACK(GtkMenuItem*, gpointer) { SUBINTELLISENSENAVIGATEBACK(); }
void CBONEDITORCTXSHOWSYMTYPE(GtkMenuItem*, gpointer) { SUBINTELLISENSESHOWSYMBOLTYPETIP(); }
void CBONEDITORCTXFORMATINDENT(GtkMenuItem*, gpointer) { SUBSMARTEDITFORMATINDENTATION(); }
void CBONEDITORCTXDBGTOGGLEBP(GtkMenuItem*, gpointer) { SUBDBGTOGGLEBREAKPOINTINACTIVETAB(); }
void CBONEDITORCTXDBGRUNTOCURSOR(GtkMenuItem*, gpointer) { SUBDBGRUNTOACTIVECURSOR(); }

void CBONEDITORCTXSETSYNTAXMODE(GtkCheckMenuItem* item, gpointer mode) {
    if (!gtk_check_menu_item_get_active(item)) return;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (tab && tab->SYNTAXMODE != (int64_t)GPOINTER_TO_INT(mode)) SUBSETTABSYNTAXMODE(tab, GPOINTER_TO_INT(mode));
}

namespace {

bool widget_has_selection(GtkWidget* w) { return FNSCI(w, SCI_GETSELECTIONSTART) < FNSCI(w, SCI_GETSELECTIONEND); }

GtkWidget* add_ctx_item(GtkWidget* menu, const char* key, const char* english, intptr_t shortcut_of, bool sensitive) {
    std::string label = FNLANGSTR(key, english);
    if (shortcut_of > 0) label = FNFORMATCTXMENULABELWITHSHORTCUT(label, shortcut_of);
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    gtk_widget_set_sensitive(item, sensitive);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

void on_item(GtkWidget* item, void (*cb)(GtkMenuItem*, gpointer), gpointer data) {
    g_signal_connect(item, "activate", G_CALLBACK(cb), data);
}

void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

void add_command_item(GtkWidget* menu, const char* key, const char* english, intptr_t id, bool sensitive) {
    GtkWidget* item = add_ctx_item(menu, key, english, id, sensitive);
    g_signal_connect(item, "activate", G_CALLBACK(CBONCOMMANDACTION), GINT_TO_POINTER((int)id));
}

void build_debug_menu(GtkWidget* menu, GtkWidget* w) {
    std::string path;
    int line = 0;
    bool has_file = FNDBGGETACTIVETABFILEANDLINE(path, line);
    on_item(add_ctx_item(menu, "SC_ACT_TOGGLE_BP", "Toggle Breakpoint", 551, has_file), CBONEDITORCTXDBGTOGGLEBP,
            nullptr);
    // Editing a breakpoint needs the debugger's dialog; without it the item stays unavailable.
    add_ctx_item(menu, "DBG_CTX_BP_EDIT", "Edit Condition / Ignore Count...", 0, false);
    bool can_run = G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING && has_file;
    on_item(add_ctx_item(menu, "SC_ACT_DBG_RUN_CURSOR", "Run to Cursor", 558, can_run), CBONEDITORCTXDBGRUNTOCURSOR,
            nullptr);
    add_separator(menu);
    on_item(add_ctx_item(menu, "SC_ACT_COPY", "Copy", 204, widget_has_selection(w)), CBONEDITORCTXCOPY, w);
    on_item(add_ctx_item(menu, "SC_ACT_SELECT_ALL", "Select All", 206, true), CBONEDITORCTXSELECTALL, w);
}

void build_syntax_submenu(GtkWidget* menu) {
    static const char* const kModes[] = {"FreeBasic", "ASM", "C++", "RC", "TEXT", "Batch", "Bash / Shell", "Makefile"};
    GtkWidget* item = add_ctx_item(menu, "CTX_ED_SYNTAX_MODE", "Syntax Highlighting", 0, true);
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    int64_t active = tab ? tab->SYNTAXMODE : 0;
    GSList* group = nullptr;
    for (int m = 0; m < 8; ++m) {
        GtkWidget* radio = gtk_radio_menu_item_new_with_label(group, kModes[m]);
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(radio));
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(radio), m == active);
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), radio);
    }
    // Handlers only after the check is set, so building the menu changes nothing.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(sub));
    int m = 0;
    for (GList* k = kids; k; k = k->next, ++m)
        g_signal_connect(k->data, "toggled", G_CALLBACK(CBONEDITORCTXSETSYNTAXMODE), GINT_TO_POINTER(m));
    g_list_free(kids);
}

void build_edit_menu(GtkWidget* menu, GtkWidget* w) {
    bool sel = widget_has_selection(w);
    bool fold = G_TIDE.ENABLECODEFOLDING;
    on_item(add_ctx_item(menu, "SC_ACT_GOTO_DEF", "Go to Definition", 233, true), CBONEDITORCTXGOTODEF, nullptr);
    on_item(add_ctx_item(menu, "SC_ACT_NAV_BACK", "Navigate Back", 234, true), CBONEDITORCTXNAVBACK, nullptr);
    on_item(add_ctx_item(menu, "SC_ACT_SHOW_SYM_TYPE", "Show Symbol Type", 235, true), CBONEDITORCTXSHOWSYMTYPE,
            nullptr);
    add_separator(menu);
    add_command_item(menu, "TB_TIP_UNDO", "Undo", 201, FNSCI(w, SCI_CANUNDO) != 0);
    add_command_item(menu, "TB_TIP_REDO", "Redo", 202, FNSCI(w, SCI_CANREDO) != 0);
    add_separator(menu);
    on_item(add_ctx_item(menu, "SC_ACT_CUT", "Cut", 203, sel), CBONEDITORCTXCUT, w);
    on_item(add_ctx_item(menu, "SC_ACT_COPY", "Copy", 204, sel), CBONEDITORCTXCOPY, w);
    on_item(add_ctx_item(menu, "SC_ACT_PASTE", "Paste", 205, FNSCI(w, SCI_CANPASTE) != 0), CBONEDITORCTXPASTE, w);
    on_item(add_ctx_item(menu, "COMMON_DELETE", "Delete", 0, sel), CBONEDITORCTXDELETE, w);
    on_item(add_ctx_item(menu, "SC_ACT_SELECT_ALL", "Select All", 206, true), CBONEDITORCTXSELECTALL, w);
    add_separator(menu);
    on_item(add_ctx_item(menu, "SC_ACT_FORMAT_INDENT", "Format Indentation", 213, true), CBONEDITORCTXFORMATINDENT,
            nullptr);
    add_separator(menu);
    add_command_item(menu, "SC_ACT_FOLD_ALL", "Fold All", 412, fold);
    add_command_item(menu, "SC_ACT_UNFOLD_ALL", "Unfold All", 413, fold);
    add_separator(menu);
    build_syntax_submenu(menu);
}

}  // namespace

GtkWidget* FNBUILDEDITORCONTEXTMENU(GtkWidget* widget) {
    GtkWidget* menu = gtk_menu_new();
    if (G_TDBG.TARGETSTATE != 0)
        build_debug_menu(menu, widget);
    else
        build_edit_menu(menu, widget);
    gtk_widget_show_all(menu);
    return menu;
}

gboolean CBONEDITORBUTTONPRESS(GtkWidget* widget, GdkEventButton* event, gpointer) {
    if (!event || event->type != GDK_BUTTON_PRESS || !FNISSCINTILLAWIDGET(widget)) return FALSE;
    if (event->button == 1 && (event->state & GDK_CONTROL_MASK)) {
        sptr_t pos = FNSCI(widget, SCI_CHARPOSITIONFROMPOINTCLOSE, (uptr_t)std::lround(event->x),
                           (sptr_t)std::lround(event->y));
        return pos >= 0 && FNINTELLISENSETRYOPENINCLUDEATPOS(widget, pos);
    }
    if (event->button != 3) return FALSE;
    G_TIDE.LASTFOCUSEDEDITOR = widget;
    gtk_widget_grab_focus(widget);
    sptr_t pos = FNSCI(widget, SCI_POSITIONFROMPOINT, (uptr_t)std::lround(event->x), (sptr_t)std::lround(event->y));
    if (pos >= 0) {
        sptr_t a = FNSCI(widget, SCI_GETSELECTIONSTART);
        sptr_t b = FNSCI(widget, SCI_GETSELECTIONEND);
        if (a >= b || pos < a || pos > b) FNSCI(widget, SCI_GOTOPOS, (uptr_t)pos);
    }
    GtkWidget* menu = FNBUILDEDITORCONTEXTMENU(widget);
    // The menu is built for this click only; it goes when it closes.
    g_signal_connect(menu, "selection-done", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(menu), widget, nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Build and debugger markers

namespace {

constexpr int kMarkBookmark = 0;
constexpr int kMarkBpEnabled = 1;
constexpr int kMarkBpConditional = 2;
constexpr int kMarkBpDisabled = 3;
constexpr int kMarkExec = 4;
constexpr int kMarkError = 8;
constexpr int kMarkWarning = 9;
constexpr int kStyleAnnotError = 240;
constexpr int kStyleAnnotWarning = 241;

std::string path_key(const std::string& p) { return p.empty() ? "" : FNASCIILOWER(FNNORMALIZESLASHES(p)); }

bool has_marker(GtkWidget* w, sptr_t line, int marker) {
    return (FNSCI(w, SCI_MARKERGET, (uptr_t)line) & (1 << marker)) != 0;
}

sptr_t line_count(GtkWidget* w) { return FNSCI(w, SCI_GETLINECOUNT); }

// Every tab editor of a notebook with its record.
template <typename F>
void for_each_tab(GtkWidget* nb, F fn) {
    for (int i = 0, n = page_count(nb); i < n; ++i) {
        GtkWidget* page = nth_page(nb, i);
        TEDITORTAB* tab = FNISSCINTILLAWIDGET(page) ? FNGETTABFROMWIDGET(page) : nullptr;
        if (tab) fn(page, tab);
    }
}

void add_build_marker(GtkWidget* w, sptr_t l, intptr_t kind) {
    if (l < 0 || l >= line_count(w)) return;
    if (kind == 1) {
        FNSCI(w, SCI_MARKERDELETE, (uptr_t)l, kMarkWarning);
        if (!has_marker(w, l, kMarkError)) FNSCI(w, SCI_MARKERADD, (uptr_t)l, kMarkError);
    } else if (!has_marker(w, l, kMarkError) && !has_marker(w, l, kMarkWarning)) {
        FNSCI(w, SCI_MARKERADD, (uptr_t)l, kMarkWarning);
    }
}

int breakpoint_marker(const TDBGBREAKPOINTITEM& bp) {
    if (!bp.ENABLED) return kMarkBpDisabled;
    bool extra = !FNTRIMWHITE(bp.COND).empty() || !FNTRIMWHITE(bp.GDBCOND).empty() || bp.IGNORECOUNT > 0;
    return extra ? kMarkBpConditional : kMarkBpEnabled;
}

// A debugger location belongs to a tab by full path, or else by file name alone.
bool location_matches(const std::string& tab_key, const std::string& tab_name, const std::string& file) {
    std::string key = path_key(file);
    return (!tab_key.empty() && tab_key == key) || (!tab_name.empty() && tab_name == FNEXTRACTFILENAME(key));
}

void redraw_debug_markers(GtkWidget* w, TEDITORTAB* tab) {
    for (int m = kMarkBpEnabled; m <= kMarkExec; ++m) FNSCI(w, SCI_MARKERDELETEALL, m);
    std::string key = path_key(tab->FILEPATH);
    std::string name = key.empty() ? "" : FNEXTRACTFILENAME(key);
    intptr_t count = std::min<intptr_t>(G_TDBG.BPCOUNT, (intptr_t)G_TDBG.BREAKPOINTS.size());
    for (intptr_t i = 0; i < count; ++i) {
        const TDBGBREAKPOINTITEM& bp = G_TDBG.BREAKPOINTS[(size_t)i];
        if (bp.ISWATCHPOINT || bp.LINE < 1 || !location_matches(key, name, bp.FILE)) continue;
        FNSCI(w, SCI_MARKERADD, (uptr_t)(bp.LINE - 1), breakpoint_marker(bp));
    }
    if (!G_TDBG.EXECFILE.empty() && G_TDBG.EXECLINE > 0 && location_matches(key, name, G_TDBG.EXECFILE))
        FNSCI(w, SCI_MARKERADD, (uptr_t)(G_TDBG.EXECLINE - 1), kMarkExec);
}

struct TPENDINGSCROLL {
    GtkWidget* EDITOR;
    int32_t LINE;
    int32_t COLUMN;
    uint8_t FOCUS;
};

// Opens a debugger location that no tab shows yet; false when the file is missing or unreadable.
bool open_debug_location(const std::string& file, int line) {
    std::string native = FNTONATIVEPATH(file);
    if (!FNFSFILEEXISTS(native)) return false;
    bool in_project = FNISPATHINSIDEPROJECT(native);
    std::string hint = in_project ? G_TIDE.PROJENCODING : G_TIDE.DEFAULTENCODING;
    if (hint.empty()) hint = "UTF-8";
    std::string text, encoding;
    bool bom = false;
    if (!FNLOADTEXTFILEUTF8(native, hint, text, encoding, bom)) return false;
    TEDITORTAB* tab = FNADDEDITORTAB(G_TIDE.NOTEBOOK, FNEXTRACTFILENAME(native), text);
    if (!tab) return false;
    tab->FILEPATH = native;
    tab->ENCODING = encoding;
    tab->HASBOM = bom;
    tab->INPROJECT = in_project;
    tab->MODIFIED = false;
    int64_t mode = FNDETECTSYNTAXMODEBYPATH(native);
    if (mode != tab->SYNTAXMODE) SUBSETTABSYNTAXMODE(tab, mode);
    SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
    SUBUPDATEMAINWINDOWTITLE();
    SUBEDITORSCROLLTOLINECOL(tab->SCIWIDGET, line, 0, true);
    return true;
}

}  // namespace

void SUBEDITORADDBUILDDIAGNOSTICMARKER(const std::string& path, TEDITORTAB* tab, intptr_t line, intptr_t kind) {
    if (line < 1 || (kind != 1 && kind != 2)) return;
    std::string key = path_key(path);
    for (GtkWidget* nb : {G_TIDE.NOTEBOOK, G_TIDE.NOTEBOOK2})
        for_each_tab(nb, [&](GtkWidget* w, TEDITORTAB* t) {
            bool match = t == tab || (!key.empty() && !t->FILEPATH.empty() && path_key(t->FILEPATH) == key);
            if (match) add_build_marker(w, (sptr_t)line - 1, kind);
        });
}

void SUBCLEARBUILDDIAGNOSTICSINSCI(GtkWidget* widget, bool markers) {
    if (!FNISSCINTILLAWIDGET(widget)) return;
    FNSCI(widget, SCI_ANNOTATIONCLEARALL);
    if (!markers) return;
    FNSCI(widget, SCI_MARKERDELETEALL, kMarkError);
    FNSCI(widget, SCI_MARKERDELETEALL, kMarkWarning);
}

void SUBCLEARBUILDDIAGNOSTICSINNOTEBOOK(GtkWidget* notebook, bool markers) {
    for (int i = 0, n = page_count(notebook); i < n; ++i) SUBCLEARBUILDDIAGNOSTICSINSCI(nth_page(notebook, i), markers);
}

static void clear_diagnostics_everywhere(bool markers) {
    SUBCLEARBUILDDIAGNOSTICSINNOTEBOOK(G_TIDE.NOTEBOOK, markers);
    SUBCLEARBUILDDIAGNOSTICSINNOTEBOOK(G_TIDE.NOTEBOOK2, markers);
    SUBCLEARBUILDDIAGNOSTICSINSCI(G_TIDE.CLONESCI, markers);
}

void SUBEDITORCLEARALLBUILDDIAGNOSTICS() { clear_diagnostics_everywhere(true); }

void SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(GtkWidget* widget, intptr_t line, intptr_t kind, const std::string& message) {
    clear_diagnostics_everywhere(false);
    if (!FNISSCINTILLAWIDGET(widget) || line < 1 || FNSCI(widget, SCI_GETLENGTH) == 0) return;
    sptr_t l = std::min<sptr_t>((sptr_t)line, line_count(widget)) - 1;
    int marker = kind == 2 ? kMarkWarning : kMarkError;
    if (!has_marker(widget, l, marker)) FNSCI(widget, SCI_MARKERADD, (uptr_t)l, marker);
    std::string text = FNTRIMWHITE(message);
    if (text.empty()) return;
    FNSCI(widget, SCI_ANNOTATIONSETVISIBLE, ANNOTATION_INDENTED);
    FNSCI(widget, SCI_ANNOTATIONSETTEXT, (uptr_t)l, (sptr_t)text.c_str());
    FNSCI(widget, SCI_ANNOTATIONSETSTYLE, (uptr_t)l, kind == 2 ? kStyleAnnotWarning : kStyleAnnotError);
}

gboolean CBONEDITORAFTERDRAW(GtkWidget* widget, cairo_t* cr, gpointer) {
    if (!FNISSCINTILLAWIDGET(widget)) return FALSE;
    sptr_t w1 = FNSCI(widget, SCI_GETMARGINWIDTHN, 1);
    if (w1 <= 0 || FNSCI(widget, SCI_GETLENGTH) == 0) return FALSE;
    sptr_t w0 = FNSCI(widget, SCI_GETMARGINWIDTHN, 0);
    sptr_t h = std::max<sptr_t>(14, FNSCI(widget, SCI_TEXTHEIGHT, 0));
    sptr_t s = std::min<sptr_t>(24, h - 2);
    double x = (double)w0 + (double)(w1 - s) / 2.0;
    sptr_t first = FNSCI(widget, SCI_GETFIRSTVISIBLELINE);
    sptr_t last_vis = first + FNSCI(widget, SCI_LINESONSCREEN) + 1;
    sptr_t last_line = line_count(widget) - 1;
    int alloc_h = gtk_widget_get_allocated_height(widget);
    for (sptr_t v = first; v <= last_vis; ++v) {
        sptr_t d = FNSCI(widget, SCI_DOCLINEFROMVISIBLE, (uptr_t)v);
        if (d < 0 || d > last_line) break;
        sptr_t bits = FNSCI(widget, SCI_MARKERGET, (uptr_t)d);
        intptr_t kind = (bits & (1 << kMarkError)) ? 1 : (bits & (1 << kMarkWarning)) ? 2 : 0;
        if (!kind) continue;
        cairo_surface_t* icon = FNGETBUILDSTATUSSURFACESIZED(kind, s);
        if (!icon) continue;
        sptr_t top = FNSCI(widget, SCI_POINTYFROMPOSITION, 0, FNSCI(widget, SCI_POSITIONFROMLINE, (uptr_t)d));
        double y = (double)top + (double)(h - s) / 2.0;
        cairo_save(cr);
        cairo_rectangle(cr, (double)w0, 0, (double)w1, (double)alloc_h);
        cairo_clip(cr);
        cairo_set_source_surface(cr, icon, x, y);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    return FALSE;
}

void SUBDBGREDRAWMARKERSINNOTEBOOK(GtkWidget* notebook) { for_each_tab(notebook, redraw_debug_markers); }

void SUBDBGREDRAWALLMARKERS() {
    SUBDBGREDRAWMARKERSINNOTEBOOK(G_TIDE.NOTEBOOK);
    SUBDBGREDRAWMARKERSINNOTEBOOK(G_TIDE.NOTEBOOK2);
}

void SUBDBGCLEAREXECHIGHLIGHT() {
    G_TDBG.EXECFILE.clear();
    G_TDBG.EXECLINE = 0;
    SUBDBGREDRAWALLMARKERS();
}

bool FNDBGTRYACTIVATEEXISTINGTAB(GtkWidget* notebook, const std::string& path, intptr_t line) {
    if (!notebook) return false;
    std::string key = FNASCIILOWER(path);
    std::string name = FNEXTRACTFILENAME(key);
    for (int i = 0, n = page_count(notebook); i < n; ++i) {
        GtkWidget* page = nth_page(notebook, i);
        TEDITORTAB* tab = FNISSCINTILLAWIDGET(page) ? FNGETTABFROMWIDGET(page) : nullptr;
        if (!tab || tab->FILEPATH.empty()) continue;
        std::string tab_key = path_key(tab->FILEPATH);
        if (tab_key != key && FNEXTRACTFILENAME(tab_key) != name) continue;
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), i);
        SUBEDITORSCROLLTOLINECOL(page, line, 0, true);
        return true;
    }
    return false;
}

void SUBDBGHIGHLIGHTLOCATION(const std::string& path, int line) {
    if (path.empty() || line < 1) return;
    std::string file = FNNORMALIZESLASHES(path);
    G_TDBG.EXECFILE = file;
    G_TDBG.EXECLINE = line;
    if (!FNDBGTRYACTIVATEEXISTINGTAB(G_TIDE.NOTEBOOK, file, line) &&
        !FNDBGTRYACTIVATEEXISTINGTAB(G_TIDE.NOTEBOOK2, file, line))
        open_debug_location(file, line);
    SUBDBGREDRAWALLMARKERS();
}

bool FNDBGGETACTIVETABFILEANDLINE(std::string& path, int& line) {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!tab || !tab->SCIWIDGET || tab->FILEPATH.empty()) return false;
    sptr_t pos = FNSCI(tab->SCIWIDGET, SCI_GETCURRENTPOS);
    line = (int)FNSCI(tab->SCIWIDGET, SCI_LINEFROMPOSITION, (uptr_t)pos) + 1;
    path = tab->FILEPATH;
    return true;
}

void SUBAPPLYSCILINECOLIMMEDIATE(GtkWidget* widget, intptr_t line, intptr_t column, bool focus) {
    if (!FNISSCINTILLAWIDGET(widget) || line < 1) return;
    sptr_t count = line_count(widget);
    if (count > 0 && line > count) line = count;
    sptr_t l = (sptr_t)line - 1;
    FNSCI(widget, SCI_ENSUREVISIBLE, (uptr_t)l);
    if (column < 1) {
        FNSCI(widget, SCI_GOTOLINE, (uptr_t)l);
    } else {
        sptr_t start = FNSCI(widget, SCI_POSITIONFROMLINE, (uptr_t)l);
        sptr_t end = FNSCI(widget, SCI_GETLINEENDPOSITION, (uptr_t)l);
        FNSCI(widget, SCI_GOTOPOS, (uptr_t)std::min<sptr_t>(start + column, end));
    }
    sptr_t v = FNSCI(widget, SCI_VISIBLEFROMDOCLINE, (uptr_t)l);
    sptr_t f = FNSCI(widget, SCI_GETFIRSTVISIBLELINE);
    sptr_t n = FNSCI(widget, SCI_LINESONSCREEN);
    FNSCI(widget, SCI_SCROLLCARET);
    if ((v < f + 3 || v > f + n - 4) && n > 6)
        FNSCI(widget, SCI_SETFIRSTVISIBLELINE, (uptr_t)std::max<sptr_t>(0, v - n / 3));
    sptr_t k = FNSCI(widget, SCI_ANNOTATIONGETLINES, (uptr_t)l);
    if (k > 0) {
        v = FNSCI(widget, SCI_VISIBLEFROMDOCLINE, (uptr_t)l);
        f = FNSCI(widget, SCI_GETFIRSTVISIBLELINE);
        n = FNSCI(widget, SCI_LINESONSCREEN);
        if (v + k + 1 > f + n - 1 && n > k + 2) FNSCI(widget, SCI_LINESCROLL, 0, (v + k + 1) - (f + n - 1));
    }
    if (focus) gtk_widget_grab_focus(widget);
}

gboolean FNIDLEEDITORSCROLLTOLINECOL(gpointer data) {
    auto* p = static_cast<TPENDINGSCROLL*>(data);
    if (p->EDITOR) {
        g_object_remove_weak_pointer(G_OBJECT(p->EDITOR), (gpointer*)&p->EDITOR);
        if (gtk_widget_get_parent(p->EDITOR)) SUBAPPLYSCILINECOLIMMEDIATE(p->EDITOR, p->LINE, p->COLUMN, p->FOCUS != 0);
    }
    delete p;
    return G_SOURCE_REMOVE;
}

void SUBEDITORSCROLLTOLINECOL(GtkWidget* editor, intptr_t line, intptr_t column, bool focus) {
    if (!editor || line < 1) return;
    SUBAPPLYSCILINECOLIMMEDIATE(editor, line, column, focus);
    auto* p = new TPENDINGSCROLL{editor, (int32_t)std::min<intptr_t>(line, INT32_MAX),
                                 (int32_t)std::clamp<intptr_t>(column, INT32_MIN, INT32_MAX), (uint8_t)(focus ? 1 : 0)};
    // The weak pointer lets a tab closed before the idle run be skipped.
    g_object_add_weak_pointer(G_OBJECT(editor), (gpointer*)&p->EDITOR);
    g_idle_add(FNIDLEEDITORSCROLLTOLINECOL, p);
}

// Bookmarks (marker 0) in the editor the user works in.
static void goto_bookmark_line(GtkWidget* w, sptr_t l) {
    FNSCI(w, SCI_ENSUREVISIBLE, (uptr_t)l);
    FNSCI(w, SCI_GOTOLINE, (uptr_t)l);
    FNSCI(w, SCI_SCROLLCARET);
    SUBUPDATESTATUSBAR();
}

static sptr_t caret_line(GtkWidget* w) { return FNSCI(w, SCI_LINEFROMPOSITION, (uptr_t)FNSCI(w, SCI_GETCURRENTPOS)); }

void SUBEDITORTOGGLEBOOKMARK() {
    GtkWidget* w = FNGETTARGETSCINTILLAFORVIEW();
    if (!w) return;
    sptr_t l = caret_line(w);
    FNSCI(w, has_marker(w, l, kMarkBookmark) ? SCI_MARKERDELETE : SCI_MARKERADD, (uptr_t)l, kMarkBookmark);
    focus_editor(w);
}

void SUBEDITORNEXTBOOKMARK() {
    GtkWidget* w = FNGETTARGETSCINTILLAFORVIEW();
    if (!w) return;
    sptr_t l = FNSCI(w, SCI_MARKERNEXT, (uptr_t)(caret_line(w) + 1), 1);
    if (l < 0) l = FNSCI(w, SCI_MARKERNEXT, 0, 1);
    if (l >= 0) goto_bookmark_line(w, l);
    focus_editor(w);
}

void SUBEDITORPREVBOOKMARK() {
    GtkWidget* w = FNGETTARGETSCINTILLAFORVIEW();
    if (!w) return;
    sptr_t cur = caret_line(w);
    sptr_t l = cur > 0 ? FNSCI(w, SCI_MARKERPREVIOUS, (uptr_t)(cur - 1), 1) : -1;
    if (l < 0) l = FNSCI(w, SCI_MARKERPREVIOUS, (uptr_t)(line_count(w) - 1), 1);
    if (l >= 0) goto_bookmark_line(w, l);
    focus_editor(w);
}

void SUBEDITORCLEARBOOKMARKS() {
    GtkWidget* w = FNGETTARGETSCINTILLAFORVIEW();
    if (!w) return;
    FNSCI(w, SCI_MARKERDELETEALL, kMarkBookmark);
    focus_editor(w);
}

// ---------------------------------------------------------------------------------------------
// Welcome page: an empty panel until its lists are built.

GtkWidget* FNCREATEWELCOMEPANEL() {
    GtkWidget* welcome = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(welcome, "fb_welcome_page");
    return welcome;
}

void SUBREFRESHWELCOMEPAGE() {}

// ---------------------------------------------------------------------------------------------
// Changes on disk: the mute that other writers hold; the checks come with the reload prompt.

static int g_external_change_mute = 0;

void SUBEDITORBEGINEXTERNALCHANGEMUTE() { ++g_external_change_mute; }

void SUBEDITORENDEXTERNALCHANGEMUTE() {
    if (g_external_change_mute > 0) --g_external_change_mute;
}

bool FNISEXTERNALCHANGEMUTEACTIVE() { return g_external_change_mute > 0; }

void SUBEDITORCHECKTABEXTERNALCHANGE(GtkWidget*) {}

void SUBEDITORCHECKALLTABSEXTERNALCHANGES() {}

// ---------------------------------------------------------------------------------------------
// Scintilla view configuration

// Provided by the keyword dictionary: a Scintilla word list, empty when there is none.
std::string FNFBLEXERGETSCIKEYWORDSTRING(intptr_t group);
std::string FNFBLEXERGETEXTRASCIKEYWORDSTRING(intptr_t index);

namespace {

struct TLOOK {
    const std::string* FG;
    const std::string* BG;
    int BOLD;    // 0, 1, or -1 to leave as it is
    int ITALIC;  // likewise
};

enum ETHEMEGROUP { G_IDENT, G_COMMENT, G_NUMBER, G_OPERATOR, G_KW1, G_KW2, G_KW3, G_KW4, G_KW5, G_KW6, G_STRING, G_BRACE };

TLOOK group_look(ETHEMEGROUP g) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    switch (g) {
        case G_IDENT: return {&t.SYNIDENTIFIERFG, &t.SYNIDENTIFIERBG, t.SYNIDENTIFIERBOLD, t.SYNIDENTIFIERITALIC};
        case G_COMMENT: return {&t.SYNCOMMENTFG, &t.SYNCOMMENTBG, t.SYNCOMMENTBOLD, t.SYNCOMMENTITALIC};
        case G_NUMBER: return {&t.SYNNUMBERFG, &t.SYNNUMBERBG, t.SYNNUMBERBOLD, t.SYNNUMBERITALIC};
        case G_OPERATOR: return {&t.SYNOPERATORFG, &t.SYNOPERATORBG, t.SYNOPERATORBOLD, t.SYNOPERATORITALIC};
        case G_KW1: return {&t.SYNKEYWORD1FG, &t.SYNKEYWORD1BG, t.SYNKEYWORD1BOLD, t.SYNKEYWORD1ITALIC};
        case G_KW2: return {&t.SYNKEYWORD2FG, &t.SYNKEYWORD2BG, t.SYNKEYWORD2BOLD, t.SYNKEYWORD2ITALIC};
        case G_KW3: return {&t.SYNKEYWORD3FG, &t.SYNKEYWORD3BG, t.SYNKEYWORD3BOLD, t.SYNKEYWORD3ITALIC};
        case G_KW4: return {&t.SYNKEYWORD4FG, &t.SYNKEYWORD4BG, t.SYNKEYWORD4BOLD, t.SYNKEYWORD4ITALIC};
        case G_KW5: return {&t.SYNKEYWORD5FG, &t.SYNKEYWORD5BG, t.SYNKEYWORD5BOLD, t.SYNKEYWORD5ITALIC};
        case G_KW6: return {&t.SYNKEYWORD6FG, &t.SYNKEYWORD6BG, t.SYNKEYWORD6BOLD, t.SYNKEYWORD6ITALIC};
        case G_STRING: return {&t.SYNSTRINGFG, &t.SYNSTRINGBG, t.SYNSTRINGBOLD, t.SYNSTRINGITALIC};
        case G_BRACE: break;
    }
    return {&t.SYNBRACEMATCHFG, &t.SYNBRACEMATCHBG, t.SYNBRACEMATCHBOLD, t.SYNBRACEMATCHITALIC};
}

TLOOK bold_of(ETHEMEGROUP g) {
    TLOOK l = group_look(g);
    l.BOLD = 1;
    return l;
}

struct TSTYLEROW {
    std::vector<int> STYLES;
    TLOOK LOOK;
};

void apply_look(GtkWidget* w, int style, const TLOOK& l) {
    FNSCI(w, SCI_STYLESETFORE, style, FNTHEMEHEXTOSCICOLOR(*l.FG));
    FNSCI(w, SCI_STYLESETBACK, style, FNTHEMEHEXTOSCICOLOR(*l.BG));
    if (l.BOLD >= 0) FNSCI(w, SCI_STYLESETBOLD, style, l.BOLD);
    if (l.ITALIC >= 0) FNSCI(w, SCI_STYLESETITALIC, style, l.ITALIC);
}

void apply_rows(GtkWidget* w, const std::vector<TSTYLEROW>& rows, bool reset_case) {
    for (const auto& row : rows)
        for (int s : row.STYLES) {
            if (reset_case)
                SUBAPPLYSCISTYLEFROMTHEME(w, s, *row.LOOK.FG, *row.LOOK.BG, row.LOOK.BOLD > 0, row.LOOK.ITALIC > 0);
            else
                apply_look(w, s, row.LOOK);
        }
}

std::vector<TSTYLEROW> base_style_rows() {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    return {
        {{0, 7}, group_look(G_IDENT)},   {{1, 19, 20, 21}, group_look(G_COMMENT)},
        {{2, 17, 18}, group_look(G_NUMBER)}, {{6}, group_look(G_OPERATOR)},
        {{3}, group_look(G_KW1)},        {{10}, group_look(G_KW2)},
        {{5, 11}, group_look(G_KW3)},    {{12}, group_look(G_KW4)},
        {{13, 23}, group_look(G_KW5)},   {{14, 24}, group_look(G_KW6)},
        {{4, 9}, group_look(G_STRING)},  {{STYLE_BRACELIGHT}, group_look(G_BRACE)},
        {{STYLE_BRACEBAD}, {&t.SYNBRACEBADFG, &t.ANNOTERRORBG, 1, -1}},
    };
}

std::vector<TSTYLEROW> mode_style_rows(int64_t mode) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    switch (mode) {
        case SYNTAXMODE_ASM:
            return {{{0, 5}, group_look(G_IDENT)},      {{1, 11, 15}, group_look(G_COMMENT)},
                    {{2}, group_look(G_NUMBER)},        {{4}, group_look(G_OPERATOR)},
                    {{6, 7, 14}, group_look(G_KW1)},    {{8}, group_look(G_KW2)},
                    {{9}, group_look(G_KW3)},           {{10}, group_look(G_KW4)},
                    {{3, 12, 13, 16}, group_look(G_STRING)}};
        case SYNTAXMODE_CPP:
        case SYNTAXMODE_RC:
            return {{{0, 11}, group_look(G_IDENT)},
                    {{1, 2, 3, 15, 23, 24}, group_look(G_COMMENT)},
                    {{17}, {&t.SYNKEYWORD2FG, &t.SYNCOMMENTBG, 1, t.SYNCOMMENTITALIC}},
                    {{18}, {&t.SYNBRACEBADFG, &t.SYNCOMMENTBG, 0, 0}},
                    {{4, 8, 25}, group_look(G_NUMBER)},
                    {{10}, group_look(G_OPERATOR)},
                    {{5}, group_look(G_KW1)},
                    {{16, 19}, group_look(G_KW2)},
                    {{9}, group_look(G_KW3)},
                    {{6, 7, 12, 13, 14, 20, 21, 22}, group_look(G_STRING)},
                    {{27}, {&t.SYNKEYWORD3FG, &t.SYNSTRINGBG, 1, t.SYNSTRINGITALIC}},
                    {{26}, bold_of(G_COMMENT)}};
        case SYNTAXMODE_BATCH:
            return {{{0}, group_look(G_IDENT)}, {{1, 8}, group_look(G_COMMENT)}, {{2}, group_look(G_KW1)},
                    {{3}, bold_of(G_KW3)},      {{4, 7}, group_look(G_OPERATOR)}, {{5}, group_look(G_KW2)},
                    {{6}, group_look(G_KW4)}};
        case SYNTAXMODE_SHELL: {
            TLOOK kw5 = group_look(G_KW5);
            kw5.BOLD = 1;
            kw5.ITALIC = 0;
            return {{{0, 8}, group_look(G_IDENT)},
                    {{1}, {&t.SYNBRACEBADFG, &t.ANNOTERRORBG, 1, 0}},
                    {{2}, group_look(G_COMMENT)},
                    {{3}, group_look(G_NUMBER)},
                    {{4}, group_look(G_KW1)},
                    {{5, 6, 13}, group_look(G_STRING)},
                    {{7}, group_look(G_OPERATOR)},
                    {{9}, group_look(G_KW4)},
                    {{10}, group_look(G_KW3)},
                    {{11}, group_look(G_KW2)},
                    {{12}, kw5}};
        }
        case SYNTAXMODE_MAKEFILE:
            return {{{0}, group_look(G_IDENT)},   {{1}, group_look(G_COMMENT)}, {{2}, group_look(G_KW3)},
                    {{3}, group_look(G_KW4)},     {{4}, group_look(G_OPERATOR)}, {{5}, bold_of(G_KW1)},
                    {{9}, {&t.SYNBRACEBADFG, &t.ANNOTERRORBG, 0, 0}}};
        default:
            return {};
    }
}

int64_t widget_syntax_mode(GtkWidget* w) {
    if (TEDITORTAB* tab = FNGETTABFROMWIDGET(w)) return tab->SYNTAXMODE;
    if (w == G_TIDE.CLONESCI) {
        TEDITORTAB* active = FNGETACTIVEEDITORTAB();
        return active ? active->SYNTAXMODE : SYNTAXMODE_FREEBASIC;
    }
    return SYNTAXMODE_FREEBASIC;
}

void set_keywords(GtkWidget* w, int set, const std::string& words) {
    if (!words.empty()) FNSCI(w, SCI_SETKEYWORDS, set, (sptr_t)words.c_str());
}

void install_lexer(GtkWidget* w, int64_t mode) {
    sptr_t len = FNSCI(w, SCI_GETLENGTH);
    if (len > 0) {
        FNSCI(w, SCI_STARTSTYLING, 0);
        FNSCI(w, SCI_SETSTYLING, len, STYLE_DEFAULT);
    }
    for (sptr_t line = 0, n = FNSCI(w, SCI_GETLINECOUNT); line < n; ++line)
        FNSCI(w, SCI_SETFOLDLEVEL, line, SC_FOLDLEVELBASE);
    for (int set = 0; set <= 8; ++set) FNSCI(w, SCI_SETKEYWORDS, set, (sptr_t) "");
    struct {
        const char* lexer;
        int extra;  // extra keyword list for set 0, -1 none
    } choice{"freebasic", -1};
    switch (mode) {
        case SYNTAXMODE_ASM: choice = {"asm", 0}; break;
        case SYNTAXMODE_CPP: choice = {"cpp", 2}; break;
        case SYNTAXMODE_RC: choice = {"cpp", 3}; break;
        case SYNTAXMODE_TEXT: choice = {nullptr, -1}; break;
        case SYNTAXMODE_BATCH: choice = {"batch", 1}; break;
        case SYNTAXMODE_SHELL: choice = {"bash", 4}; break;
        case SYNTAXMODE_MAKEFILE: choice = {"makefile", -1}; break;
        default: break;
    }
    FNSCI(w, SCI_SETILEXER, 0, (sptr_t)(choice.lexer ? CreateLexer(choice.lexer) : nullptr));
    bool freebasic = choice.lexer && strcmp(choice.lexer, "freebasic") == 0;
    if (freebasic)
        for (int g = 0; g <= 5; ++g) set_keywords(w, g, FNFBLEXERGETSCIKEYWORDSTRING(g));
    else if (choice.extra >= 0)
        set_keywords(w, 0, FNFBLEXERGETEXTRASCIKEYWORDSTRING(choice.extra));
    g_object_set_data(G_OBJECT(w), "active_lexer_mode", GINT_TO_POINTER((int)(mode + 1)));
}

std::string or_default(const std::string& value, const char* fallback) { return value.empty() ? fallback : value; }

int clamp_int(int64_t v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : (int)v); }

void define_marker(GtkWidget* w, int n, int symbol, const std::string& fg, const std::string& bg) {
    FNSCI(w, SCI_MARKERDEFINE, n, symbol);
    FNSCI(w, SCI_MARKERSETFORE, n, FNTHEMEHEXTOSCICOLOR(fg));
    FNSCI(w, SCI_MARKERSETBACK, n, FNTHEMEHEXTOSCICOLOR(bg));
}

void set_font_style(GtkWidget* w, int style, const std::string& family, int size) {
    FNSCI(w, SCI_STYLESETFONT, style, (sptr_t)family.c_str());
    FNSCI(w, SCI_STYLESETSIZE, style, size);
}

void apply_margins_and_markers(GtkWidget* w) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    FNSCI(w, SCI_STYLESETFORE, STYLE_LINENUMBER, FNTHEMEHEXTOSCICOLOR(t.LINENUMFG));
    FNSCI(w, SCI_STYLESETBACK, STYLE_LINENUMBER, FNTHEMEHEXTOSCICOLOR(t.LINENUMBG));
    FNSCI(w, SCI_SETMARGINTYPEN, 0, SC_MARGIN_NUMBER);
    sptr_t numw = G_TIDE.SHOWLINENUMBERS ? FNSCI(w, SCI_TEXTWIDTH, STYLE_LINENUMBER, (sptr_t) "_99999") : 0;
    FNSCI(w, SCI_SETMARGINWIDTHN, 0, numw);

    FNSCI(w, SCI_SETMARGINTYPEN, 1, SC_MARGIN_SYMBOL);
    FNSCI(w, SCI_SETMARGINMASKN, 1, 0x31F);
    FNSCI(w, SCI_SETMARGINSENSITIVEN, 1, 1);
    FNSCI(w, SCI_SETMARGINWIDTHN, 1, clamp_int(FNSCI(w, SCI_TEXTHEIGHT, 0), 14, 26));
    define_marker(w, 0, SC_MARK_BOOKMARK, t.MARKERBOOKMARKFG, t.MARKERBOOKMARKBG);
    define_marker(w, 1, SC_MARK_CIRCLE, t.MARKERBPENABLEDFG, t.MARKERBPENABLEDBG);
    define_marker(w, 2, SC_MARK_CIRCLE, "#FF8C00", "#FF8C00");
    define_marker(w, 3, SC_MARK_CIRCLE, t.MARKERBPDISABLEDFG, t.MARKERBPDISABLEDBG);
    define_marker(w, 4, SC_MARK_SHORTARROW, t.MARKEREXECFG, t.MARKEREXECBG);
    FNSCI(w, SCI_MARKERDEFINE, 8, SC_MARK_EMPTY);
    FNSCI(w, SCI_MARKERDEFINE, 9, SC_MARK_EMPTY);
}

void apply_annotation_and_calltip_styles(GtkWidget* w, const std::string& family, int size) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    int small = size > 8 ? size - 1 : size;
    const struct {
        int style;
        std::string fg, bg;
    } notes[] = {{240, or_default(t.ANNOTERRORFG, "#DC2626"), or_default(t.ANNOTERRORBG, "#FEE2E2")},
                 {241, or_default(t.ANNOTWARNFG, "#B45309"), or_default(t.ANNOTWARNBG, "#FEF3C7")}};
    for (const auto& n : notes) {
        set_font_style(w, n.style, family, small);
        FNSCI(w, SCI_STYLESETFORE, n.style, FNTHEMEHEXTOSCICOLOR(n.fg));
        FNSCI(w, SCI_STYLESETBACK, n.style, FNTHEMEHEXTOSCICOLOR(n.bg));
        FNSCI(w, SCI_STYLESETITALIC, n.style, 1);
    }
    FNSCI(w, SCI_ANNOTATIONSETVISIBLE, ANNOTATION_INDENTED);
    FNSCI(w, SCI_CALLTIPUSESTYLE, 10);
    set_font_style(w, STYLE_CALLTIP, family, size);
    FNSCI(w, SCI_STYLESETFORE, STYLE_CALLTIP, FNTHEMEHEXTOSCICOLOR(t.CALLTIPFG));
    FNSCI(w, SCI_STYLESETBACK, STYLE_CALLTIP, FNTHEMEHEXTOSCICOLOR(t.CALLTIPBG));
    FNSCI(w, SCI_CALLTIPSETFOREHLT, FNTHEMEHEXTOSCICOLOR(t.CALLTIPHIGHLIGHTFG));
    FNSCI(w, SCI_SETMOUSEDWELLTIME, 450);
}

void apply_folding(GtkWidget* w, int64_t mode) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    FNSCI(w, SCI_SETFOLDMARGINCOLOUR, 1, FNTHEMEHEXTOSCICOLOR(t.FOLDMARGINBG));
    FNSCI(w, SCI_SETFOLDMARGINHICOLOUR, 1, FNTHEMEHEXTOSCICOLOR(t.FOLDMARGINBG));
    FNSCI(w, SCI_SETMARGINTYPEN, 2, SC_MARGIN_SYMBOL);
    FNSCI(w, SCI_SETMARGINMASKN, 2, (sptr_t)SC_MASK_FOLDERS);
    FNSCI(w, SCI_SETMARGINSENSITIVEN, 2, 1);
    const int tree[][2] = {{30, SC_MARK_BOXPLUS}, {31, SC_MARK_BOXMINUS}, {29, SC_MARK_VLINE}, {28, SC_MARK_LCORNER},
                           {25, SC_MARK_BOXPLUSCONNECTED}, {26, SC_MARK_BOXMINUSCONNECTED}, {27, SC_MARK_TCORNER}};
    for (const auto& m : tree) define_marker(w, m[0], m[1], t.FOLDMARGINBG, t.FOLDMARGINFG);
    FNSCI(w, SCI_SETPROPERTY, (uptr_t) "fold.compact", (sptr_t) "0");
    if (G_TIDE.ENABLECODEFOLDING && mode != SYNTAXMODE_TEXT) {
        for (const char* key : {"fold", "fold.comment", "fold.preprocessor"})
            FNSCI(w, SCI_SETPROPERTY, (uptr_t)key, (sptr_t) "1");
        FNSCI(w, SCI_SETFOLDFLAGS, SC_FOLDFLAG_LINEAFTER_CONTRACTED);
        FNSCI(w, SCI_SETAUTOMATICFOLD, SC_AUTOMATICFOLD_SHOW | SC_AUTOMATICFOLD_CLICK | SC_AUTOMATICFOLD_CHANGE);
        FNSCI(w, SCI_SETMARGINWIDTHN, 2, 14);
    } else {
        FNSCI(w, SCI_FOLDALL, SC_FOLDACTION_EXPAND);
        FNSCI(w, SCI_SETPROPERTY, (uptr_t) "fold", (sptr_t) "0");
        FNSCI(w, SCI_SETMARGINWIDTHN, 2, 0);
    }
}

void apply_indicators(GtkWidget* w) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    FNSCI(w, SCI_STYLESETFORE, STYLE_INDENTGUIDE, FNTHEMEHEXTOSCICOLOR(t.SPLITTERBG));
    FNSCI(w, SCI_STYLESETBACK, STYLE_INDENTGUIDE, FNTHEMEHEXTOSCICOLOR(t.EDITORBG));
    FNSCI(w, SCI_SETINDENTATIONGUIDES, G_TIDE.SHOWINDENTATIONGUIDES ? SC_IV_LOOKBOTH : SC_IV_NONE);

    FNSCI(w, SCI_INDICSETSTYLE, 8, INDIC_STRAIGHTBOX);
    FNSCI(w, SCI_INDICSETFORE, 8, FNTHEMEHEXTOSCICOLOR(t.SELMATCHBG.empty() ? t.SELECTIONBG : t.SELMATCHBG));
    FNSCI(w, SCI_INDICSETALPHA, 8, clamp_int(t.SELMATCHALPHA, 0, 255));
    FNSCI(w, SCI_INDICSETOUTLINEALPHA, 8, 0);
    FNSCI(w, SCI_INDICSETUNDER, 8, 1);

    int a = clamp_int(t.BLOCKMATCHALPHA, 0, 255);
    int outline = t.BLOCKMATCHALPHA < 0 ? 70 : (a < 186 ? a + 70 : 255);
    FNSCI(w, SCI_INDICSETSTYLE, 9, INDIC_STRAIGHTBOX);
    FNSCI(w, SCI_INDICSETFORE, 9, FNTHEMEHEXTOSCICOLOR(t.BLOCKMATCHBG.empty() ? t.SYNBRACEMATCHBG : t.BLOCKMATCHBG));
    FNSCI(w, SCI_INDICSETALPHA, 9, a);
    FNSCI(w, SCI_INDICSETOUTLINEALPHA, 9, outline);
    FNSCI(w, SCI_INDICSETUNDER, 9, 1);
}

void apply_change_history(GtkWidget* w) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    FNSCI(w, SCI_SETMARGINTYPEN, 3, SC_MARGIN_SYMBOL);
    FNSCI(w, SCI_SETMARGINMASKN, 3, 0x1E00000);
    FNSCI(w, SCI_SETMARGINSENSITIVEN, 3, 0);
    if (!G_TIDE.SHOWCHANGEHISTORY) {
        FNSCI(w, SCI_SETCHANGEHISTORY, SC_CHANGE_HISTORY_DISABLED);
        FNSCI(w, SCI_SETMARGINWIDTHN, 3, 0);
        return;
    }
    std::string modified = or_default(t.HISTORYMODIFIEDBG, "#F59E0B");
    std::string saved = or_default(t.HISTORYSAVEDBG, "#22C55E");
    std::string reverted = or_default(t.HISTORYREVERTEDBG, "#60A5FA");
    define_marker(w, SC_MARKNUM_HISTORY_REVERTED_TO_ORIGIN, SC_MARK_BAR, reverted, reverted);
    define_marker(w, SC_MARKNUM_HISTORY_SAVED, SC_MARK_BAR, saved, saved);
    define_marker(w, SC_MARKNUM_HISTORY_MODIFIED, SC_MARK_BAR, modified, modified);
    define_marker(w, SC_MARKNUM_HISTORY_REVERTED_TO_MODIFIED, SC_MARK_BAR, modified, modified);
    FNSCI(w, SCI_SETCHANGEHISTORY, SC_CHANGE_HISTORY_ENABLED | SC_CHANGE_HISTORY_MARKERS);
    FNSCI(w, SCI_SETMARGINWIDTHN, 3, 4);
}

void apply_syntax_styles(GtkWidget* w, int64_t mode) {
    apply_rows(w, base_style_rows(), false);
    if (mode == SYNTAXMODE_FREEBASIC || mode < 0 || mode > SYNTAXMODE_MAKEFILE) {
        int kcase = G_TIDE.KEYWORDCASE >= 0 && G_TIDE.KEYWORDCASE <= 3 ? (int)G_TIDE.KEYWORDCASE : SC_CASE_MIXED;
        for (int s : {3, 10, 11, 12, 23, 24, 5, 13, 14}) FNSCI(w, SCI_STYLESETCASE, s, kcase);
    } else {
        apply_rows(w, mode_style_rows(mode), true);
    }
}

}  // namespace

void SUBPARSEEDITORFONT(const std::string& font, std::string& family, int& size) {
    std::string f = FNTRIMWHITE(font);
    family = f;
    size = 11;
    size_t blank = f.find_last_of(' ');
    if (blank != std::string::npos && blank >= 1) {
        std::string tail = f.substr(blank + 1);
        char* end = nullptr;
        long v = tail.empty() ? 0 : strtol(tail.c_str(), &end, 10);
        if (end && *end == '\0' && v >= 1 && v <= 1000) {
            size = (int)v;
            family = FNTRIMWHITE(f.substr(0, blank));
        }
    }
    if (family.empty()) family = "Monospace";
}

void SUBAPPLYSCISTYLEFROMTHEME(GtkWidget* widget, int style, const std::string& fore, const std::string& back,
                               bool bold, bool italic) {
    if (!widget) return;
    FNSCI(widget, SCI_STYLESETFORE, style, FNTHEMEHEXTOSCICOLOR(fore));
    FNSCI(widget, SCI_STYLESETBACK, style, FNTHEMEHEXTOSCICOLOR(back));
    FNSCI(widget, SCI_STYLESETBOLD, style, bold);
    FNSCI(widget, SCI_STYLESETITALIC, style, italic);
    FNSCI(widget, SCI_STYLESETCASE, style, SC_CASE_MIXED);
}

void SUBAPPLYEDITORPREFERENCES(GtkWidget* w) {
    if (!FNISSCINTILLAWIDGET(w)) return;
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    std::string family;
    int size = 11;
    SUBPARSEEDITORFONT(G_TIDE.EDITORFONT, family, size);
    int64_t mode = widget_syntax_mode(w);

    FNSCI(w, SCI_SETCODEPAGE, SC_CP_UTF8);
    set_font_style(w, STYLE_DEFAULT, family, size);
    FNSCI(w, SCI_STYLESETFORE, STYLE_DEFAULT, FNTHEMEHEXTOSCICOLOR(t.EDITORFG));
    FNSCI(w, SCI_STYLESETBACK, STYLE_DEFAULT, FNTHEMEHEXTOSCICOLOR(t.EDITORBG));
    FNSCI(w, SCI_STYLECLEARALL);

    FNSCI(w, SCI_SETCARETFORE, FNTHEMEHEXTOSCICOLOR(t.CARETFG));
    FNSCI(w, SCI_SETCARETLINEVISIBLE, t.HIGHLIGHTCARETLINE);
    FNSCI(w, SCI_SETCARETLINEBACK, FNTHEMEHEXTOSCICOLOR(t.CARETLINEBG));
    FNSCI(w, SCI_SETCARETLINEBACKALPHA, t.CARETLINEALPHA);
    const sptr_t opaque = (sptr_t)0xFF000000;
    FNSCI(w, SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_TEXT, FNTHEMEHEXTOSCICOLOR(t.SELECTIONFG) | opaque);
    FNSCI(w, SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_INACTIVE_TEXT, FNTHEMEHEXTOSCICOLOR(t.SELECTIONFG) | opaque);
    FNSCI(w, SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_BACK, FNTHEMEHEXTOSCICOLOR(t.SELECTIONBG) | opaque);
    FNSCI(w, SCI_SETELEMENTCOLOUR, SC_ELEMENT_SELECTION_INACTIVE_BACK, FNTHEMEHEXTOSCICOLOR(t.SELECTIONBG) | opaque);

    FNSCI(w, SCI_SETTABWIDTH, G_TIDE.TABWIDTH);
    FNSCI(w, SCI_SETINDENT, G_TIDE.TABWIDTH);
    FNSCI(w, SCI_SETUSETABS, !G_TIDE.USESPACESFORTABS);
    FNSCI(w, SCI_SETYCARETPOLICY, CARET_SLOP | CARET_EVEN, 5);
    int h = G_TIDE.LINESPACING < 0 ? 0 : (int)G_TIDE.LINESPACING;
    FNSCI(w, SCI_SETEXTRAASCENT, h / 2);
    FNSCI(w, SCI_SETEXTRADESCENT, h - h / 2);

    apply_margins_and_markers(w);
    apply_annotation_and_calltip_styles(w, family, size);
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "active_lexer_mode")) != mode + 1) install_lexer(w, mode);
    apply_folding(w, mode);
    apply_indicators(w);
    apply_change_history(w);
    apply_syntax_styles(w, mode);

    FNSCI(w, SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_CTRL);
    FNSCI(w, SCI_SETMULTIPLESELECTION, 0);
    FNSCI(w, SCI_SETADDITIONALSELECTIONTYPING, 1);
    FNSCI(w, SCI_SETMULTIPASTE, SC_MULTIPASTE_EACH);
    FNSCI(w, SCI_SETVIRTUALSPACEOPTIONS, SCVS_RECTANGULARSELECTION);
    FNSCI(w, SCI_USEPOPUP, SC_POPUP_NEVER);
    // Styling follows the view and goes on in idle time instead of covering the whole text up front, so a
    // large file opens about as fast as a bare widget loads it. Without a lexer nothing would ever finish
    // the styling, so idle styling stays off there.
    FNSCI(w, SCI_SETIDLESTYLING, mode == SYNTAXMODE_TEXT ? SC_IDLESTYLING_NONE : SC_IDLESTYLING_ALL);
    FNSCI(w, SCI_COLOURISE, 0, -1);
}

static void reapply_notebook(GtkWidget* nb) {
    for (int i = 0, n = page_count(nb); i < n; ++i) {
        GtkWidget* page = nth_page(nb, i);
        TEDITORTAB* tab = FNGETTABFROMWIDGET(page);
        if (!tab || !tab->SCIWIDGET) continue;
        g_object_set_data(G_OBJECT(tab->SCIWIDGET), "active_lexer_mode", GINT_TO_POINTER(0));
        SUBAPPLYEDITORPREFERENCES(tab->SCIWIDGET);
    }
}

void SUBAPPLYALLEDITORSPREFERENCES() {
    reapply_notebook(G_TIDE.NOTEBOOK);
    reapply_notebook(G_TIDE.NOTEBOOK2);
    if (FNISSCINTILLAWIDGET(G_TIDE.CLONESCI)) {
        g_object_set_data(G_OBJECT(G_TIDE.CLONESCI), "active_lexer_mode", GINT_TO_POINTER(0));
        SUBAPPLYEDITORPREFERENCES(G_TIDE.CLONESCI);
    }
}

void SUBAPPLYVIEWSETTINGTOSCI(GtkWidget* w, int command, intptr_t value) {
    if (!FNISSCINTILLAWIDGET(w)) return;
    switch (command) {
        case 406: FNSCI(w, SCI_ZOOMIN); break;
        case 407: FNSCI(w, SCI_ZOOMOUT); break;
        case 408: FNSCI(w, SCI_SETZOOM, 0); break;
        case 409: FNSCI(w, SCI_SETWRAPMODE, value); break;
        case 410: FNSCI(w, SCI_SETVIEWWS, value); break;
        case 411: FNSCI(w, SCI_SETVIEWEOL, value); break;
        case 412:
            if (G_TIDE.ENABLECODEFOLDING) FNSCI(w, SCI_FOLDALL, SC_FOLDACTION_CONTRACT);
            break;
        case 413:
            if (G_TIDE.ENABLECODEFOLDING) FNSCI(w, SCI_FOLDALL, SC_FOLDACTION_EXPAND);
            break;
        default: break;
    }
}

void SUBEDITORAPPLYVIEWCOMMAND(int command) {
    GtkWidget* target = FNGETTARGETSCINTILLAFORVIEW();
    if (!target) return;
    intptr_t value = 0;
    if (command == 409) value = FNSCI(target, SCI_GETWRAPMODE) == SC_WRAP_NONE ? SC_WRAP_WORD : SC_WRAP_NONE;
    if (command == 410) value = FNSCI(target, SCI_GETVIEWWS) == SCWS_INVISIBLE ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE;
    if (command == 411) value = FNSCI(target, SCI_GETVIEWEOL) ? 0 : 1;
    if (G_TIDE.SPLITMODE != 0) {
        SUBAPPLYVIEWSETTINGTOSCI(current_page(G_TIDE.NOTEBOOK), command, value);
        SUBAPPLYVIEWSETTINGTOSCI(is_two_file_split() ? current_page(G_TIDE.NOTEBOOK2) : G_TIDE.CLONESCI, command,
                                 value);
    } else {
        SUBAPPLYVIEWSETTINGTOSCI(target, command, value);
    }
    SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
}

void SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR() {
    GtkWidget* target = FNGETTARGETSCINTILLAFORVIEW();
    bool folding = target && G_TIDE.ENABLECODEFOLDING;
    if (target)
        SUBMENUSYNCVIEWCHECKS(FNSCI(target, SCI_GETWRAPMODE) != SC_WRAP_NONE,
                              FNSCI(target, SCI_GETVIEWWS) != SCWS_INVISIBLE, FNSCI(target, SCI_GETVIEWEOL) != 0);
    else
        SUBMENUSYNCVIEWCHECKS(false, false, false);
    if (G_TIDE.MNUFOLDALL) gtk_widget_set_sensitive(G_TIDE.MNUFOLDALL, folding);
    if (G_TIDE.MNUUNFOLDALL) gtk_widget_set_sensitive(G_TIDE.MNUUNFOLDALL, folding);
}

gboolean FNIDLEAPPLYDEFAULTWRAPTOSCI(gpointer data) {
    auto* w = static_cast<GtkWidget*>(data);
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (parent) {
        FNSCI(w, SCI_SETWRAPMODE, G_TIDE.DEFAULTWORDWRAP ? SC_WRAP_WORD : SC_WRAP_NONE);
        FNSCI(w, SCI_SETVIEWWS, G_TIDE.DEFAULTSHOWWHITESPACE ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE);
        SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
        if (GTK_IS_NOTEBOOK(parent) && current_page(parent) == w) focus_editor(w);
    }
    g_object_unref(w);
    return G_SOURCE_REMOVE;
}

