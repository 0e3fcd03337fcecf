// The find bar below the editor area: building, showing and hiding, seeding, its keys and the scope menu.
#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
#include "editor/gui_search.h"
#include "editor/gui_search_private.h"
#include "editor/sci_compat.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

using search_private::icon_button;

namespace {

// Builds the find bar from GTK widgets and runs its keys, scope menu, showing and hiding.
// FNCREATESEARCHPANEL calls the row builders, which store the widgets needed later in G_TSEARCH
// through tracked. This handler empties such a slot when its widget is destroyed, but only if the
// slot still points to that widget, so one stored there since is not forgotten. Later functions
// therefore test the slots before use. Buttons and Enter lead to the same find and replace
// functions, and the editor searched is the one FNSEARCHGETTARGETSCINTILLA picks.
void forget_on_destroy(GtkWidget* widget, gpointer slot) {
    auto** p = static_cast<GtkWidget**>(slot);
    if (*p == widget) *p = nullptr;
}

// The slot's address is kept as signal data until the widget dies, so it must outlive the widget;
// the fields of the global G_TSEARCH do. The widget is returned so that creation and tracking fit
// into one expression.
GtkWidget* tracked(GtkWidget* widget, GtkWidget** slot) {
    *slot = widget;
    g_signal_connect(widget, "destroy", G_CALLBACK(forget_on_destroy), slot);
    return widget;
}

void set_tip(GtkWidget* w, const char* key, const char* english) {
    gtk_widget_set_tooltip_text(w, FNLANGSTR(key, english).c_str());
}

GtkWidget* option_toggle(GtkWidget** slot, const char* label, const char* key, const char* tip) {
    GtkWidget* t = tracked(gtk_toggle_button_new_with_label(label), slot);
    // A mouse click leaves the keyboard focus where it was, so typing in the find entry can go on
    // after an option is switched.
    gtk_widget_set_focus_on_click(t, FALSE);
    set_tip(t, key, tip);
    return t;
}

void on_toggle_replace(GtkButton*, gpointer) { SUBSEARCHSETREPLACEROWEXPANDED(!G_TSEARCH.REPLACEEXPANDED); }
void on_prev(GtkButton*, gpointer) { SUBSEARCHEXECUTEFIND(false); }
void on_next(GtkButton*, gpointer) { SUBSEARCHEXECUTEFIND(true); }
void on_find_all(GtkButton*, gpointer) { SUBSEARCHFINDALL(); }
void on_close(GtkButton*, gpointer) { SUBSEARCHHIDEBAR(); }

bool is_enter(guint keyval) { return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter; }

// A GtkEntry turns Return into "activate" and stops the key there: the entries hand Enter to the bar's
// handler before their own.
gboolean on_entry_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
    // Other keys get FALSE and go on to the entry, which handles the typing.
    if (!event || !is_enter(event->keyval)) return FALSE;
    return CBONSEARCHBARKEYPRESS(widget, event, nullptr);
}

GtkWidget* build_scope_menu() {
    // The scope is reset together with the new menu, whose first item starts active, so the two
    // agree.
    G_TSEARCH.SCOPE = 0;
    GtkWidget* menu = tracked(gtk_menu_new(), &G_TSEARCH.SCOPEMENU);
    const char* keys[4] = {"SEARCH_SCOPE_FILE", "SEARCH_SCOPE_PROC", "SEARCH_SCOPE_OPEN", "SEARCH_SCOPE_PROJECT"};
    const char* texts[4] = {"Current File", "Current Procedure", "All Open Files", "Entire Project"};
    GSList* group = nullptr;
    GtkWidget* items[4];
    for (int i = 0; i < 4; ++i) {
        items[i] = gtk_radio_menu_item_new_with_label(group, FNLANGSTR(keys[i], texts[i]).c_str());
        // GTK puts a new item at the head of the group list, so the group has to be read again
        // before the next item is created.
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(items[i]));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), items[i]);
    }
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(items[0]), TRUE);
    // Connected after the first item is made active, so building the menu does not run the
    // handler. The index passed along is the value that becomes SCOPE.
    for (int i = 0; i < 4; ++i)
        g_signal_connect(items[i], "toggled", G_CALLBACK(CBONSEARCHSCOPEPOPUPTOGGLED), GINT_TO_POINTER(i));
    // The popup is not a child of the bar's boxes, so showing those does not show its items.
    gtk_widget_show_all(menu);
    return menu;
}

GtkWidget* build_scope_button() {
    GtkWidget* button = tracked(gtk_menu_button_new(), &G_TSEARCH.SCOPEBUTTON);
    gtk_menu_button_set_direction(GTK_MENU_BUTTON(button), GTK_ARROW_DOWN);
    gtk_widget_set_name(button, "fb_tb_combo_btn");
    gtk_widget_set_focus_on_click(button, FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // Starts with the text of the first menu item, because the handler that updates this label
    // runs only on a later change of scope.
    GtkWidget* label =
        tracked(gtk_label_new(FNLANGSTR("SEARCH_SCOPE_FILE", "Current File").c_str()), &G_TSEARCH.SCOPELABEL);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    GtkWidget* arrow = gtk_image_new_from_icon_name("pan-down-symbolic", GTK_ICON_SIZE_MENU);
    gtk_image_set_pixel_size(GTK_IMAGE(arrow), 12);
    gtk_box_pack_end(GTK_BOX(box), arrow, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), box);
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), build_scope_menu());
    return button;
}

GtkWidget* build_find_row() {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* toggle = tracked(gtk_button_new(), &G_TSEARCH.TOGGLEREPLACEBUTTON);
    gtk_button_set_relief(GTK_BUTTON(toggle), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(toggle, FALSE);
    gtk_button_set_always_show_image(GTK_BUTTON(toggle), TRUE);
    // The arrow for the collapsed state, matching the replace row that is hidden after building;
    // SUBSEARCHSETREPLACEROWEXPANDED swaps it.
    gtk_button_set_image(GTK_BUTTON(toggle), gtk_image_new_from_icon_name("pan-end-symbolic", GTK_ICON_SIZE_MENU));
    set_tip(toggle, "SEARCH_TIP_TOGGLE_REPLACE", "Toggle Replace Mode");
    g_signal_connect(toggle, "clicked", G_CALLBACK(on_toggle_replace), nullptr);
    gtk_box_pack_start(GTK_BOX(row), toggle, FALSE, FALSE, 0);

    GtkWidget* entry = tracked(gtk_entry_new(), &G_TSEARCH.FINDENTRY);
    gtk_widget_set_hexpand(entry, TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 14);
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), FNLANGSTR("SEARCH_FIND_PH", "Find...").c_str());
    g_signal_connect(entry, "key-press-event", G_CALLBACK(on_entry_key), nullptr);
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);

    gtk_box_pack_start(GTK_BOX(row),
                       option_toggle(&G_TSEARCH.MATCHCASETOGGLE, "Aa", "SEARCH_TIP_MATCH_CASE", "Match Case"), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row),
                       option_toggle(&G_TSEARCH.WHOLEWORDTOGGLE, "\\b", "SEARCH_TIP_WHOLE_WORD", "Match Whole Word"),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(
        GTK_BOX(row), option_toggle(&G_TSEARCH.REGEXTOGGLE, ".*", "SEARCH_TIP_REGEX", "Use Regular Expression (PCRE2)"),
        FALSE, FALSE, 0);
    gtk_box_pack_start(
        GTK_BOX(row),
        icon_button("go-up", "SEARCH_TIP_PREV", "Find Previous (Shift+Enter / Shift+F3)", G_CALLBACK(on_prev)), FALSE,
        FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row),
                       icon_button("go-down", "SEARCH_TIP_NEXT", "Find Next (Enter / F3)", G_CALLBACK(on_next)), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row),
                       icon_button("view-list-symbolic", "SEARCH_TIP_FIND_ALL", "Find All in Search Results Panel",
                                   G_CALLBACK(on_find_all)),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), build_scope_button(), FALSE, FALSE, 0);

    GtkWidget* status = tracked(gtk_label_new(""), &G_TSEARCH.STATUSLABEL);
    // The same minimum and maximum width keeps the row from shifting as messages change. Longer
    // texts end in an ellipsis, and SUBSEARCHSETSTATUS puts the whole text into the tooltip.
    gtk_label_set_width_chars(GTK_LABEL(status), 24);
    gtk_label_set_max_width_chars(GTK_LABEL(status), 24);
    gtk_label_set_ellipsize(GTK_LABEL(status), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(status), 0);
    gtk_widget_set_margin_start(status, 4);
    gtk_widget_set_margin_end(status, 4);
    gtk_box_pack_start(GTK_BOX(row), status, FALSE, FALSE, 0);

    GtkWidget* close = icon_button("window-close", "SEARCH_TIP_CLOSE", "Close Search Bar (Esc)", G_CALLBACK(on_close));
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_box_pack_end(GTK_BOX(row), close, FALSE, FALSE, 0);
    return row;
}

GtkWidget* build_replace_row() {
    GtkWidget* row = tracked(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4), &G_TSEARCH.REPLACEROW);
    gtk_widget_set_margin_start(row, 26);
    GtkWidget* entry = tracked(gtk_entry_new(), &G_TSEARCH.REPLACEENTRY);
    gtk_widget_set_hexpand(entry, TRUE);
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), FNLANGSTR("SEARCH_REPLACE_PH", "Replace with...").c_str());
    g_signal_connect(entry, "key-press-event", G_CALLBACK(on_entry_key), nullptr);
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
    GtkWidget* one = tracked(gtk_button_new_with_label(FNLANGSTR("SEARCH_BTN_REPLACE", "Replace").c_str()),
                             &G_TSEARCH.REPLACEBUTTON);
    GtkWidget* all = tracked(gtk_button_new_with_label(FNLANGSTR("SEARCH_BTN_REPLACE_ALL", "Replace All").c_str()),
                             &G_TSEARCH.REPLACEALLBUTTON);
    g_signal_connect(one, "clicked", G_CALLBACK(CBONSEARCHREPLACEONECLICKED), nullptr);
    g_signal_connect(all, "clicked", G_CALLBACK(CBONSEARCHREPLACEALLCLICKED), nullptr);
    for (GtkWidget* b : {one, all}) {
        gtk_widget_set_focus_on_click(b, FALSE);
        gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
    }
    return row;
}

// The seed of the find entry: the selection as it is, else the word at the caret.
std::string seed_text() {
    GtkWidget* sci = FNSEARCHGETTARGETSCINTILLA(nullptr);
    if (!sci) return "";
    sptr_t s = FNSCI(sci, SCI_GETSELECTIONSTART), e = FNSCI(sci, SCI_GETSELECTIONEND);
    if (e > s) {
        // One byte more than the selection for the terminating zero. For 3 selected bytes the
        // reply may be 4 or 3, and the smaller of reply and selection length gives 3 either way; a
        // negative reply counts as 0.
        std::string sel((size_t)(e - s) + 1, '\0');
        sptr_t n = FNSCI(sci, SCI_GETSELTEXT, 0, (sptr_t)sel.data());
        // Older Scintilla counts the terminating zero, 5.x does not.
        sel.resize(std::min((size_t)std::max<sptr_t>(n, 0), (size_t)(e - s)));
        return sel;
    }
    sptr_t caret = FNSCI(sci, SCI_GETCURRENTPOS);
    // The last argument limits the search to word characters, so a caret that touches no word
    // gives an empty range and thus no seed.
    sptr_t ws = FNSCI(sci, SCI_WORDSTARTPOSITION, (uptr_t)caret, 1);
    sptr_t we = FNSCI(sci, SCI_WORDENDPOSITION, (uptr_t)caret, 1);
    if (we <= ws) return "";
    std::string word((size_t)(we - ws) + 1, '\0');
    Sci_TextRangeFull range{{ws, we}, word.data()};
    FNSCI(sci, SCI_GETTEXTRANGEFULL, 0, (sptr_t)&range);
    word.resize((size_t)(we - ws));
    // Blanks at both ends are cut off, and a text of nothing but blanks gives an empty seed.
    size_t a = word.find_first_not_of(" \t"), b = word.find_last_not_of(" \t");
    return a == std::string::npos ? "" : word.substr(a, b - a + 1);
}

}  // namespace

GtkWidget* search_private::icon_button(const char* icon, const char* key, const char* tip, GCallback on_click) {
    GtkWidget* b = gtk_button_new();
    // Without an icon the button is still made, with its tooltip and click handler but no image.
    if (GtkWidget* img = FNLOADNAMEDICONWIDGET(icon, 16)) gtk_button_set_image(GTK_BUTTON(b), img);
    gtk_widget_set_focus_on_click(b, FALSE);
    set_tip(b, key, tip);
    g_signal_connect(b, "clicked", on_click, nullptr);
    return b;
}

GtkWidget* FNCREATESEARCHPANEL() {
    GtkWidget* bar = tracked(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), &G_TSEARCH.BAR);
    gtk_widget_set_name(bar, "fb_search_bar");
    // Keeps the bar hidden when the window shows all its children. The same setting makes show_all
    // on the bar do nothing, so the inner box and the separator are shown by themselves below and
    // the bar appears once SUBSEARCHSHOWBAR shows it.
    gtk_widget_set_no_show_all(bar, TRUE);
    // GTK passes a key from the focused widget up through its parents, so Escape pressed in an
    // entry arrives here when the entry leaves it unhandled.
    g_signal_connect(bar, "key-press-event", G_CALLBACK(CBONSEARCHBARKEYPRESS), nullptr);
    GtkWidget* sep = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(bar), sep, FALSE, FALSE, 0);
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(inner), 4);
    gtk_box_pack_start(GTK_BOX(inner), build_find_row(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(inner), build_replace_row(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), inner, FALSE, FALSE, 0);
    gtk_widget_show_all(inner);
    gtk_widget_show(sep);
    // Has to follow the show_all on the inner box, which would make the replace row visible again.
    gtk_widget_hide(G_TSEARCH.REPLACEROW);
    return bar;
}

void CBONSEARCHSCOPEPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer data) {
    int index = GPOINTER_TO_INT(data);
    // Choosing another radio item emits "toggled" twice, once for the item switched off and once
    // for the one switched on. The test for the active one lets just the new choice through.
    if (!gtk_check_menu_item_get_active(item) || index < 0 || index > 3) return;
    G_TSEARCH.SCOPE = index;
    if (G_TSEARCH.SCOPELABEL)
        gtk_label_set_text(GTK_LABEL(G_TSEARCH.SCOPELABEL), gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
}

void SUBSEARCHSETREPLACEROWEXPANDED(bool expanded) {
    // Recorded before the widgets are tested, so the state holds even when the row or its button
    // is gone.
    G_TSEARCH.REPLACEEXPANDED = expanded;
    if (G_TSEARCH.TOGGLEREPLACEBUTTON)
        gtk_button_set_image(
            GTK_BUTTON(G_TSEARCH.TOGGLEREPLACEBUTTON),
            gtk_image_new_from_icon_name(expanded ? "pan-down-symbolic" : "pan-end-symbolic", GTK_ICON_SIZE_MENU));
    if (!G_TSEARCH.REPLACEROW) return;
    if (expanded)
        gtk_widget_show_all(G_TSEARCH.REPLACEROW);
    else
        gtk_widget_hide(G_TSEARCH.REPLACEROW);
}

// Replace is available only while the debugger's TARGETSTATE is 0. Enter in the replace entry does
// not go through the buttons, so the key handler tests the same state itself.
void SUBSEARCHUPDATEDEBUGGERSTATE() {
    bool free = G_TDBG.TARGETSTATE == 0;
    for (GtkWidget* b : {G_TSEARCH.REPLACEBUTTON, G_TSEARCH.REPLACEALLBUTTON})
        if (b) gtk_widget_set_sensitive(b, free);
}

void SUBSEARCHSHOWBAR(bool with_replace) {
    if (!G_TSEARCH.BAR) return;
    std::string seed = seed_text();
    gtk_widget_show(G_TSEARCH.BAR);
    SUBSEARCHSETREPLACEROWEXPANDED(with_replace);
    SUBSEARCHUPDATEDEBUGGERSTATE();
    // Drops the message of an earlier search, which would not belong to the new seed.
    SUBSEARCHSETSTATUS("", false);
    if (!G_TSEARCH.FINDENTRY) return;
    // With nothing selected and no word at the caret the previous find text stays, ready to be
    // searched again.
    if (!seed.empty()) gtk_entry_set_text(GTK_ENTRY(G_TSEARCH.FINDENTRY), seed.c_str());
    gtk_widget_grab_focus(G_TSEARCH.FINDENTRY);
    // An end of -1 means the end of the text, so all of it is selected and the first key typed
    // replaces it.
    gtk_editable_select_region(GTK_EDITABLE(G_TSEARCH.FINDENTRY), 0, -1);
}

void SUBSEARCHHIDEBAR() {
    if (G_TSEARCH.BAR) gtk_widget_hide(G_TSEARCH.BAR);
    // Hands the keyboard back to the editor that searches act on; without one the focus is left
    // alone.
    if (GtkWidget* sci = FNSEARCHGETTARGETSCINTILLA(nullptr)) editor_private::focus_editor(sci);
}

// Serves both the bar's own signal and on_entry_key. TRUE stops the key from going any further,
// FALSE lets other handlers see it.
gboolean CBONSEARCHBARKEYPRESS(GtkWidget* widget, GdkEventKey* event, gpointer) {
    if (!event) return FALSE;
    // The mask leaves out lock keys, so Escape still counts as pressed alone while Caps Lock or
    // Num Lock is on.
    guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval == GDK_KEY_Escape) {
        // Escape with a modifier is not the bar's key and is passed on.
        if (mods != 0) return FALSE;
        SUBSEARCHHIDEBAR();
        return TRUE;
    }
    if (!is_enter(event->keyval)) return FALSE;
    // When the bar's signal calls, widget is the bar itself, so the window is asked which child
    // has the focus. When the replace entry calls, it names itself and the next line prefers that.
    GtkWidget* focus = G_TIDE.MAINWINDOW ? gtk_window_get_focus(GTK_WINDOW(G_TIDE.MAINWINDOW)) : nullptr;
    if (widget && widget == G_TSEARCH.REPLACEENTRY) focus = widget;
    if (focus && focus == G_TSEARCH.REPLACEENTRY) {
        if (G_TDBG.TARGETSTATE == 0) SUBSEARCHREPLACEONE();
        // The key is used up even when the debugger state forbids replacing, so Enter in the
        // replace entry does not turn into a find.
        return TRUE;
    }
    // Enter finds forward, and with Shift held it finds backward.
    SUBSEARCHEXECUTEFIND((mods & GDK_SHIFT_MASK) == 0);
    return TRUE;
}
