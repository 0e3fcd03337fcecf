// Editor notifications, caret highlights and the context menu.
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
#include "debugger/dbg_inspect.h"
#include "debugger/gui_debug.h"
#include "editor/callbacks.h"
#include "editor/encoding_utils.h"
#include "editor/fb_smart_edit.h"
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

using namespace editor_private;

// ---------------------------------------------------------------------------------------------
// Notifications, caret highlights and the context menu

namespace {

// Handles what Scintilla reports about an editor, and the mouse buttons pressed on it. For a tab,
// edits clear outdated build marks and schedule a parse, while caret moves and scrolling renew the
// highlights, the status bar and the plug-ins' view of the editor. The clone view has a shorter
// handler that needs no tab record. A right click first records the editor as last focused and
// places the caret, then builds a new menu from the selection, caret line and debugger state of
// that moment.
constexpr int kIndicatorSelectionMatch = 8;
constexpr int kUpdateMask = 0xF;  // content, selection, vertical and horizontal scroll
// Limits the work done on each caret move: a selection of exactly 4096 bytes is still searched
// for, a longer one is not.
constexpr sptr_t kMaxSelectionMatchBytes = 4096;

// Background tabs send notifications too, and those must not take over the status bar or the last
// focused editor. An editor without a parent counts as not current.
bool is_current_page(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    return parent && GTK_IS_NOTEBOOK(parent) && current_page(parent) == widget;
}

void set_modified(GtkWidget* widget, TEDITORTAB* tab, bool modified) {
    // Without a change the titles and the Save All state are left alone.
    if (tab->MODIFIED == modified) return;
    tab->MODIFIED = modified;
    SUBUPDATETABTITLEDISPLAY(widget, tab);
    SUBUPDATESAVEALLSTATE();
}

void run_caret_highlights(GtkWidget* widget, int updated) {
    // Scrolling counts as well, because selection matches are marked only near the visible lines
    // and a scroll can bring unmarked ones into view.
    if (!(updated & kUpdateMask)) return;
    SUBEDITORUPDATESELECTIONHIGHLIGHT(widget);
    SUBEDITORUPDATEBRACEHIGHLIGHT(widget);
    SUBSMARTEDITUPDATEBLOCKHIGHLIGHT(widget);
}

// Typing on a line drops that line's build markers and its annotation: they describe old text.
void on_text_modified(GtkWidget* widget, const SCNotification* scn) {
    // Scintilla also reports changes of styles, markers and annotations here. They stop at this
    // test, including those that the marker and annotation calls below cause themselves.
    if (!(scn->modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))) return;
    SUBISNOTEBUFFEREDIT(widget, scn->modificationType, scn->position, scn->length);
    // The position is where the change begins, so text pasted over several lines clears the marks
    // of the first one only.
    sptr_t line = FNSCI(widget, SCI_LINEFROMPOSITION, (uptr_t)scn->position);
    sptr_t bits = FNSCI(widget, SCI_MARKERGET, (uptr_t)line);
    // Bits 8 and 9 are the error and warning markers.
    if (bits & ((1 << 8) | (1 << 9))) {
        FNSCI(widget, SCI_MARKERDELETE, (uptr_t)line, 8);
        FNSCI(widget, SCI_MARKERDELETE, (uptr_t)line, 9);
    }
    // Asking first avoids setting an annotation on every key; a null text removes the one that is
    // there.
    if (FNSCI(widget, SCI_ANNOTATIONGETLINES, (uptr_t)line) > 0)
        FNSCI(widget, SCI_ANNOTATIONSETTEXT, (uptr_t)line, (sptr_t) nullptr);
    // While several tabs are being opened, each insertion would ask for a parse, so none is
    // scheduled until the depth is back to 0.
    if (G_IBATCHTABOPENDEPTH <= 0) SUBINTELLISENSESCHEDULEACTIVEBUFFERPARSE(widget);
}

// One margin serves three uses, tried in order: the build message, then the breakpoint, then the
// bookmark. The first that applies ends the click.
void on_symbol_margin_click(GtkWidget* widget, TEDITORTAB* tab, sptr_t position) {
    sptr_t l = FNSCI(widget, SCI_LINEFROMPOSITION, (uptr_t)position);
    sptr_t bits = FNSCI(widget, SCI_MARKERGET, (uptr_t)l);
    if (bits & ((1 << 8) | (1 << 9))) {
        // A click while the message is open closes it, so repeated clicks switch it on and off.
        if (FNSCI(widget, SCI_ANNOTATIONGETLINES, (uptr_t)l) > 0) {
            FNSCI(widget, SCI_ANNOTATIONSETTEXT, (uptr_t)l, (sptr_t) nullptr);
            return;
        }
        // The error bit decides when both are set. When no message is found for the line the click
        // still ends here and sets no bookmark.
        intptr_t kind = (bits & (1 << 8)) ? 1 : 2;
        std::string msg = FNBUILDGETDIAGNOSTICFORLOCATION(tab->FILEPATH, tab, (intptr_t)l + 1, kind);
        if (!msg.empty()) SUBEDITORSHOWACTIVEBUILDDIAGNOSTIC(widget, (intptr_t)l + 1, kind, msg);
        return;
    }
    // While a debug target exists the click belongs to breakpoints, which the debugger toggles.
    if (G_TDBG.TARGETSTATE != 0) {
        // A breakpoint is stored by path, so a tab without a file ignores the click. The line is
        // passed counted from 1.
        if (!tab->FILEPATH.empty()) SUBDBGTOGGLEBREAKPOINTAT(tab->FILEPATH, (int)l + 1);
        return;
    }
    // Marker 0 is the bookmark and 1 is its bit in the mask.
    FNSCI(widget, (bits & 1) ? SCI_MARKERDELETE : SCI_MARKERADD, (uptr_t)l, 0);
}

}  // namespace

// Angle brackets are left out although SCI_BRACEMATCH can pair them, since in code they are often
// comparisons.
bool FNISBRACECHAR(int ch) {
    return ch == '(' || ch == ')' || ch == '[' || ch == ']' || ch == '{' || ch == '}';
}

// Scintilla cannot report the brace highlight back, so the widget keeps what was last set.
static void set_brace_highlight(GtkWidget* widget, sptr_t a, sptr_t b, bool bad) {
    if (bad)
        FNSCI(widget, SCI_BRACEBADLIGHT, (uptr_t)a);
    else
        FNSCI(widget, SCI_BRACEHIGHLIGHT, (uptr_t)a, b);
    // Stored plus one, because data that was never set reads as 0: position 0 is kept as 1, and -1
    // as 0, which means none.
    g_object_set_data(G_OBJECT(widget), "brace_a", GINT_TO_POINTER((int)a + 1));
    g_object_set_data(G_OBJECT(widget), "brace_b", GINT_TO_POINTER(bad ? 0 : (int)b + 1));
}

// Returns true for a brace without a partner too; b is then -1. When nothing is highlighted both
// are -1.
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
    // The character before the caret goes first: with the caret between ")" and "(", the ")" is
    // matched. The one after it is tried only when that is no brace.
    if (c >= 1 && FNISBRACECHAR((int)FNSCI(widget, SCI_GETCHARAT, (uptr_t)(c - 1))))
        brace = c - 1;
    else if (c < n && FNISBRACECHAR((int)FNSCI(widget, SCI_GETCHARAT, (uptr_t)c)))
        brace = c;
    if (brace < 0) {
        // Position -1 takes the old highlight off when the caret leaves a brace.
        set_brace_highlight(widget, -1, -1, false);
        return;
    }
    // Scintilla pairs only braces of the same style, so one inside a string does not match one in
    // code. -1 means no partner and gives the bad brace look.
    sptr_t m = FNSCI(widget, SCI_BRACEMATCH, (uptr_t)brace, 0);
    set_brace_highlight(widget, brace, m, m < 0);
}

void SUBEDITORUPDATESELECTIONHIGHLIGHT(GtkWidget* widget) {
    if (!FNISSCINTILLAWIDGET(widget)) return;
    sptr_t n = FNSCI(widget, SCI_GETLENGTH);
    // The current indicator is a setting of the widget that both the clearing and the filling
    // below use, so it is set before either.
    FNSCI(widget, SCI_SETINDICATORCURRENT, kIndicatorSelectionMatch);
    // Cleared before the early returns, so old marks go when the option is off or the selection is
    // gone.
    if (n > 0) FNSCI(widget, SCI_INDICATORCLEARRANGE, 0, n);
    if (!G_TIDE.HIGHLIGHTSELECTIONMATCHES || n == 0) return;
    sptr_t a = FNSCI(widget, SCI_GETSELECTIONSTART);
    sptr_t b = FNSCI(widget, SCI_GETSELECTIONEND);
    if (b <= a || b - a > kMaxSelectionMatchBytes) return;
    std::string sel((size_t)(b - a) + 1, '\0');
    FNSCI(widget, SCI_GETSELTEXT, 0, (sptr_t)sel.data());
    sel.resize((size_t)(b - a));
    // A selection of nothing but blanks would mark the spaces all over the view.
    if (sel.find_first_not_of(" \t\r\n") == std::string::npos) return;
    sptr_t last = FNSCI(widget, SCI_GETLINECOUNT) - 1;
    sptr_t first_vis = FNSCI(widget, SCI_GETFIRSTVISIBLELINE);
    sptr_t d1 = FNSCI(widget, SCI_DOCLINEFROMVISIBLE, (uptr_t)first_vis);
    sptr_t d2 = FNSCI(widget, SCI_DOCLINEFROMVISIBLE, (uptr_t)(first_vis + FNSCI(widget, SCI_LINESONSCREEN)));
    sptr_t from = FNSCI(widget, SCI_POSITIONFROMLINE, (uptr_t)std::max<sptr_t>(0, d1 - 50));
    sptr_t to = FNSCI(widget, SCI_GETLINEENDPOSITION, (uptr_t)std::min<sptr_t>(last, d2 + 50));
    // No flags means that case is ignored and parts of words match too.
    FNSCI(widget, SCI_SETSEARCHFLAGS, 0);
    while (from < to) {
        // A successful search moves the target onto the match, so the rest of the range is set
        // again each time round.
        FNSCI(widget, SCI_SETTARGETRANGE, (uptr_t)from, to);
        sptr_t at = FNSCI(widget, SCI_SEARCHINTARGET, sel.size(), (sptr_t)sel.data());
        if (at < 0) break;
        sptr_t end = FNSCI(widget, SCI_GETTARGETEND);
        // A match of no length would leave from where it is and the loop would never end.
        if (end <= at) break;
        // The selection itself is not marked. The next search starts at the end of the match, so
        // "aa" is found in "aaaa" at 0 and 2, not at 1.
        if (at != a || end != b) FNSCI(widget, SCI_INDICATORFILLRANGE, (uptr_t)at, end - at);
        from = end;
    }
}

// Files dropped on the text open as they do anywhere else on the window; after the drop has ended.
static gboolean open_dropped_uris_idle(gpointer text) {
    // Frees both the list and the copied text that on_uri_dropped handed over, and runs only once.
    gchar** uris = g_uri_list_extract_uris(static_cast<const char*>(text));
    FNOPENDROPPEDURIS(uris);
    g_strfreev(uris);
    g_free(text);
    return G_SOURCE_REMOVE;
}

static void on_uri_dropped(const char* text) {
    // Scintilla's text is valid only during the notification, so the idle callback gets a copy of
    // its own.
    if (text && *text) g_idle_add(open_dropped_uris_idle, g_strdup(text));
}

// Serves the editors that have a tab record and ignores the rest. The focus and update cases also
// require the tab to be in front, while edits and save points count for a background tab too.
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
            if (!editor_private::tab_refresh_pending()) SUBINTELLISENSESYNCACTIVETABNOW();
            break;
        case SCN_FOCUSOUT:
            SUBINTELLISENSEDISMISSPOPUPS(widget);
            break;
        case SCN_UPDATEUI:
            if (!is_current_page(widget)) break;
            G_TIDE.LASTFOCUSEDEDITOR = widget;
            SUBUPDATESTATUSBAR();
            run_caret_highlights(widget, scn->updated);
            SUBINTELLISENSEONUPDATEUI(widget);
            SUBPLUGINSNOTIFYEDITORWIDGETEVENT(PLUGIN_EVENT_UPDATE_UI, widget, scn->updated);
            break;
        case SCN_CHARADDED:
            // Smart editing goes first, so IntelliSense and the plug-ins see the text as it leaves
            // it.
            SUBSMARTEDITONCHARADDED(widget, scn->ch);
            SUBINTELLISENSEONCHARADDED(widget, scn->ch);
            SUBPLUGINSNOTIFYEDITORWIDGETEVENT(PLUGIN_EVENT_CHAR_ADDED, widget, scn->ch);
            break;
        case SCN_SAVEPOINTREACHED:
            // Scintilla sends this when undo or redo returns to the saved text as well, so the
            // modified sign goes without a save.
            set_modified(widget, tab, false);
            break;
        case SCN_SAVEPOINTLEFT:
            set_modified(widget, tab, true);
            break;
        case SCN_MODIFIED:
            on_text_modified(widget, scn);
            break;
        case SCN_MARGINCLICK:
            // Margin 1 is where the build images are painted; clicks in the other margins are not
            // handled here.
            if (scn->margin == 1) on_symbol_margin_click(widget, tab, scn->position);
            break;
        case SCN_DWELLSTART:
            SUBDBGONEDITORDWELLSTART(widget, scn->position);
            break;
        case SCN_DWELLEND:
            FNSCI(widget, SCI_CALLTIPCANCEL);
            break;
        case SCN_AUTOCSELECTION:
            // The list entry can come without text, and a string cannot be built from a null
            // pointer.
            SUBINTELLISENSEONAUTOCSELECTION(widget, scn->text ? scn->text : "");
            break;
        case SCN_URIDROPPED:
            on_uri_dropped(scn->text);
            break;
        default:
            break;
    }
}

// Needs no tab record, so the modified state, parsing, typed characters and margin clicks are not
// dealt with here. There is no test for the current page either, so each focus or update makes the
// clone the last focused editor.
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
        case SCN_URIDROPPED:
            on_uri_dropped(scn->text);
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

// The clipboard and selection messages below take no parameters, so the message number is all that
// differs between their handlers.
static void send_if_scintilla(gpointer data, unsigned int message) {
    auto* w = static_cast<GtkWidget*>(data);
    if (FNISSCINTILLAWIDGET(w)) FNSCI(w, message);
}

void CBONEDITORCTXCUT(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_CUT); }
void CBONEDITORCTXCOPY(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_COPY); }
void CBONEDITORCTXPASTE(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_PASTE); }
// SCI_CLEAR removes the selection without touching the clipboard; SCI_CLEARALL would empty the
// document.
void CBONEDITORCTXDELETE(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_CLEAR); }
void CBONEDITORCTXSELECTALL(GtkMenuItem*, gpointer widget) { send_if_scintilla(widget, SCI_SELECTALL); }
// From here on the handlers ignore the widget they are given, as the functions they call take
// none.
void CBONEDITORCTXGOTODEF(GtkMenuItem*, gpointer) { SUBINTELLISENSEGOTODEFINITION(); }
void CBONEDITORCTXNAVBACK(GtkMenuItem*, gpointer) { SUBINTELLISENSENAVIGATEBACK(); }
void CBONEDITORCTXSHOWSYMTYPE(GtkMenuItem*, gpointer) { SUBINTELLISENSESHOWSYMBOLTYPETIP(); }
void CBONEDITORCTXFORMATINDENT(GtkMenuItem*, gpointer) { SUBSMARTEDITFORMATINDENTATION(); }
void CBONEDITORCTXDBGTOGGLEBP(GtkMenuItem*, gpointer) { SUBDBGTOGGLEBREAKPOINTINACTIVETAB(); }
void CBONEDITORCTXDBGRUNTOCURSOR(GtkMenuItem*, gpointer) { SUBDBGRUNTOACTIVECURSOR(); }

void CBONEDITORCTXDBGEDITBP(GtkMenuItem*, gpointer number) {
    // 0 stands for no breakpoint on the line, which is also when the menu greys the item out.
    if (GPOINTER_TO_INT(number) > 0) SUBDBGSHOWEDITBREAKPOINTDIALOG(GPOINTER_TO_INT(number));
}

void CBONEDITORCTXSETSYNTAXMODE(GtkCheckMenuItem* item, gpointer mode) {
    // Choosing a radio item sends "toggled" twice, for the item losing the check and for the one
    // getting it. Only the second may act.
    if (!gtk_check_menu_item_get_active(item)) return;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    // Choosing the mode the tab already has does nothing.
    if (tab && tab->SYNTAXMODE != (int64_t)GPOINTER_TO_INT(mode)) SUBSETTABSYNTAXMODE(tab, GPOINTER_TO_INT(mode));
}

namespace {

bool widget_has_selection(GtkWidget* w) { return FNSCI(w, SCI_GETSELECTIONSTART) < FNSCI(w, SCI_GETSELECTIONEND); }

// A shortcut_of of 0 means that the label shows no shortcut.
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

// The same id gives the shortcut in the label and the command that is run, so the two cannot drift
// apart.
void add_command_item(GtkWidget* menu, const char* key, const char* english, intptr_t id, bool sensitive) {
    GtkWidget* item = add_ctx_item(menu, key, english, id, sensitive);
    g_signal_connect(item, "activate", G_CALLBACK(CBONCOMMANDACTION), GINT_TO_POINTER((int)id));
}

// Its items refer to the caret line, which the right click has moved before the menu is built. A
// tab without a file has its breakpoint items greyed out.
void build_debug_menu(GtkWidget* menu, GtkWidget* w) {
    std::string path;
    int line = 0;
    bool has_file = FNDBGGETACTIVETABFILEANDLINE(path, line);
    on_item(add_ctx_item(menu, "SC_ACT_TOGGLE_BP", "Toggle Breakpoint", 551, has_file), CBONEDITORCTXDBGTOGGLEBP,
            nullptr);
    // -1 means that no breakpoint is on the line, and it must not be used as an index. The item
    // carries the breakpoint's NUMBER, not its place in the vector.
    int index = has_file ? FNDBGFINDBPINDEXAT(path, line) : -1;
    int number = index >= 0 ? G_TDBG.BREAKPOINTS[(size_t)index].NUMBER : 0;
    on_item(add_ctx_item(menu, "DBG_CTX_BP_EDIT", "Edit Condition / Ignore Count...", 0, number > 0),
            CBONEDITORCTXDBGEDITBP, GINT_TO_POINTER(number));
    bool can_run = G_TDBG.TARGETSTATE == 2 && !G_TDBG.ISRUNNING && has_file;
    on_item(add_ctx_item(menu, "SC_ACT_DBG_RUN_CURSOR", "Run to Cursor", 558, can_run), CBONEDITORCTXDBGRUNTOCURSOR,
            nullptr);
    add_separator(menu);
    on_item(add_ctx_item(menu, "SC_ACT_COPY", "Copy", 204, widget_has_selection(w)), CBONEDITORCTXCOPY, w);
    on_item(add_ctx_item(menu, "SC_ACT_SELECT_ALL", "Select All", 206, true), CBONEDITORCTXSELECTALL, w);
}

void build_syntax_submenu(GtkWidget* menu) {
    // The place in this list is the mode number given to SUBSETTABSYNTAXMODE, so "C++" is 2. A
    // further name goes at the end, and the loop's bound of 8 must grow with it.
    static const char* const kModes[] = {"FreeBasic", "ASM", "C++", "RC", "TEXT", "Batch", "Bash / Shell", "Makefile"};
    GtkWidget* item = add_ctx_item(menu, "CTX_ED_SYNTAX_MODE", "Syntax Highlighting", 0, true);
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    int64_t active = tab ? tab->SYNTAXMODE : 0;
    GSList* group = nullptr;
    for (int m = 0; m < 8; ++m) {
        GtkWidget* radio = gtk_radio_menu_item_new_with_label(group, kModes[m]);
        // GTK puts each new item at the head of the group's list, so the list is fetched again for
        // the next one.
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(radio));
        // The first item of a new group starts checked and gives the check up when another is
        // activated; it keeps it if the tab's mode is not in the list.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(radio), m == active);
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), radio);
    }
    // Handlers only after the check is set, so building the menu changes nothing.
    GList* kids = gtk_container_get_children(GTK_CONTAINER(sub));
    // The children come back in the order they were added, so counting them gives the mode number
    // again.
    int m = 0;
    for (GList* k = kids; k; k = k->next, ++m)
        g_signal_connect(k->data, "toggled", G_CALLBACK(CBONEDITORCTXSETSYNTAXMODE), GINT_TO_POINTER(m));
    // Frees the list alone; the items belong to the submenu.
    g_list_free(kids);
}

// What is greyed out is decided here once, from the selection, the undo history and the clipboard,
// which is enough because each right click builds a new menu.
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
    // While debugging the menu holds the debugger's items only: the plug-ins' would edit a read-only buffer.
    if (G_TDBG.TARGETSTATE != 0) {
        build_debug_menu(menu, widget);
    } else {
        build_edit_menu(menu, widget);
        SUBPLUGINSAPPENDEDITORCONTEXTMENUITEMS(menu);
    }
    // GTK creates menu items hidden, so this comes after all of them, the plug-ins' included, have
    // been added.
    gtk_widget_show_all(menu);
    return menu;
}

// TRUE keeps the press from Scintilla, FALSE lets it through. The second and third press of a
// multiple click arrive as other event types and pass.
gboolean CBONEDITORBUTTONPRESS(GtkWidget* widget, GdkEventButton* event, gpointer) {
    if (!event || event->type != GDK_BUTTON_PRESS || !FNISSCINTILLAWIDGET(widget)) return FALSE;
    if (event->button == 1 && (event->state & GDK_CONTROL_MASK)) {
        // This message gives -1 when the point is not close to any text, so a click in empty space
        // opens nothing. The press still reaches Scintilla unless an include was opened.
        sptr_t pos = FNSCI(widget, SCI_CHARPOSITIONFROMPOINTCLOSE, (uptr_t)std::lround(event->x),
                           (sptr_t)std::lround(event->y));
        return pos >= 0 && FNINTELLISENSETRYOPENINCLUDEATPOS(widget, pos);
    }
    if (event->button != 3) return FALSE;
    G_TIDE.LASTFOCUSEDEDITOR = widget;
    gtk_widget_grab_focus(widget);
    // Gives the nearest position even beside the text, so a click right of a line counts for that
    // line.
    sptr_t pos = FNSCI(widget, SCI_POSITIONFROMPOINT, (uptr_t)std::lround(event->x), (sptr_t)std::lround(event->y));
    if (pos >= 0) {
        sptr_t a = FNSCI(widget, SCI_GETSELECTIONSTART);
        sptr_t b = FNSCI(widget, SCI_GETSELECTIONEND);
        // A click inside the selection keeps it, so that Cut and Copy can work on it. With 10 to
        // 20 selected, a click at 20 keeps it, and one at 25 moves the caret and drops it.
        if (a >= b || pos < a || pos > b) FNSCI(widget, SCI_GOTOPOS, (uptr_t)pos);
    }
    // Built only now, since the menu reads the selection and the caret line that were just
    // settled.
    SUBPOPUPTRANSIENTMENU(FNBUILDEDITORCONTEXTMENU(widget), event, widget);
    return TRUE;
}
