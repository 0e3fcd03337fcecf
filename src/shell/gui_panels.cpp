/*
 * Builds the side notebook, the bottom notebook and the status bar, and then keeps the status bar
 * in step with the editor. Widgets needed elsewhere are stored in fields of G_TIDE, and destroy
 * handlers empty those fields again, so users of a field must expect null. Clicks on the
 * line-ending and encoding sections open a menu whose handlers pass the active editor or tab to
 * the SUBSTATUSBAR functions. Those change Scintilla and the tab record and come back to
 * SUBSTATUSBARSHOWEDITOR, which works out all five texts and rewrites the labels that differ.
 */
#include "shell/gui_panels.h"
#include "shell/gui_menu.h"

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "editor/sci_compat.h"
#include "project/gui_project.h"
#include "shell/callbacks.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

// Each name serves as menu label, as the handler's user data and, once chosen, as the encoding
// asked for. A new entry needs STATUS_ENCODING_COUNT raised with it: an eleventh name does not
// compile against a bound of ten, and a raised bound without a name leaves a null entry.
const char* const G_ASTATUSENCODINGS[STATUS_ENCODING_COUNT] = {
    "UTF-8", "Windows-1251", "Windows-1252", "Windows-1250", "CP866",
    "CP437", "KOI8-R",       "UTF-16LE",     "UTF-32LE",     "ISO-8859-1"};

// Shared records never keep a handle to a destroyed widget.
static void clear_slot_on_destroy(GtkWidget* widget, gpointer slot) {
    // If the slot was given a newer widget before the old one was destroyed, the late signal finds
    // another pointer here and leaves it alone.
    auto** p = static_cast<GtkWidget**>(slot);
    if (*p == widget) *p = nullptr;
}

// The slot's address stays with the widget as user data until it is destroyed, so the slot must
// live at least that long: a field of G_TIDE will do, a local variable will not.
static void track(GtkWidget* widget, GtkWidget** slot) {
    *slot = widget;
    g_signal_connect(widget, "destroy", G_CALLBACK(clear_slot_on_destroy), slot);
}

static GtkWidget* new_auto_scrolled() {
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    return sw;
}

static void append_page(GtkWidget* nb, GtkWidget* page, const char* key, const char* english) {
    gtk_notebook_append_page(GTK_NOTEBOOK(nb), page, gtk_label_new(FNLANGSTR(key, english).c_str()));
}

// Returns the scrolled window, which is what goes into a notebook, while the slot receives the
// text view inside it. The user cannot type into the view, but code can still write to its buffer.
// A null slot is allowed and leaves the view unrecorded.
GtkWidget* FNCREATESCROLLABLETEXT(GtkWidget** text_view_slot) {
    GtkWidget* sw = new_auto_scrolled();
    GtkWidget* tv = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(tv), FALSE);
    gtk_container_add(GTK_CONTAINER(sw), tv);
    if (text_view_slot) track(tv, text_view_slot);
    return sw;
}

static GtkWidget* create_symbols_page() {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 2);
    GtkWidget* filter = gtk_search_entry_new();
    gtk_widget_set_hexpand(filter, TRUE);
    gtk_entry_set_placeholder_text(GTK_ENTRY(filter),
                                   FNLANGSTR("SYM_FILTER_PLACEHOLDER", "Filter symbols...").c_str());
    gtk_box_pack_start(GTK_BOX(bar), filter, TRUE, TRUE, 0);

    GtkWidget* sort = gtk_toggle_button_new();
    if (GtkWidget* icon = FNLOADNAMEDICONWIDGET("view-sort-ascending", 16))
        gtk_button_set_image(GTK_BUTTON(sort), icon);
    else
        gtk_button_set_label(GTK_BUTTON(sort), "A-Z");
    gtk_widget_set_focus_on_click(sort, FALSE);
    gtk_widget_set_tooltip_text(sort, FNLANGSTR("SYM_TIP_SORT_ALPHA", "Sort Symbols Alphabetically").c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sort), G_TIDE.SORTSYMBOLSALPHA);
    // Connected after the initial state so that setting it does not write the settings.
    g_signal_connect(sort, "toggled", G_CALLBACK(CBONSYMBOLSSORTTOGGLED), nullptr);
    gtk_box_pack_end(GTK_BOX(bar), sort, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), bar, FALSE, FALSE, 0);

    GtkWidget* sw = new_auto_scrolled();
    GtkWidget* tree = gtk_tree_view_new();
    gtk_container_add(GTK_CONTAINER(sw), tree);
    gtk_box_pack_start(GTK_BOX(page), sw, TRUE, TRUE, 0);
    SUBINITSYMBOLSTREE(tree, filter);
    return page;
}

GtkWidget* FNCREATESIDEBARPANEL() {
    GtkWidget* nb = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(nb), TRUE);
    track(nb, &G_TIDE.SIDEBARNOTEBOOK);

    GtkWidget* proj_sw = new_auto_scrolled();
    GtkWidget* proj_tree = gtk_tree_view_new();
    gtk_container_add(GTK_CONTAINER(proj_sw), proj_tree);
    // The slot is not written here, only cleared. The handler compares first, so it has no effect
    // unless the slot holds this very tree.
    g_signal_connect(proj_tree, "destroy", G_CALLBACK(clear_slot_on_destroy), &G_TIDE.PROJTREEVIEW);
    SUBINITPROJECTTREE(proj_tree);
    append_page(nb, proj_sw, "PANEL_SIDE_PROJECTS", "Project");

    append_page(nb, FNCREATEEXPLORERPANEL(), "PANEL_SIDE_EXPLORER", "Explorer");
    append_page(nb, create_symbols_page(), "PANEL_SIDE_SYMBOLS", "Objects");

    GtkWidget* inspector = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    track(inspector, &G_TIDE.INSPECTORBOX);
    append_page(nb, inspector, "PANEL_SIDE_DBG_VARS", "Inspector");
    return nb;
}

// Both renderers share one column, so icon and text stand under a single header; the icon takes
// its own width and the text gets the rest. A weight_column of -1 leaves the text at its normal
// weight. Column 0 is a valid choice, hence the test for >= 0.
GtkTreeViewColumn* FNNEWICONTEXTCOLUMN(int icon_column, int text_column, int weight_column, const char* icon_property) {
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
    gtk_tree_view_column_pack_start(column, icon, FALSE);
    gtk_tree_view_column_add_attribute(column, icon, icon_property, icon_column);
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    gtk_tree_view_column_pack_start(column, text, TRUE);
    gtk_tree_view_column_add_attribute(column, text, "text", text_column);
    if (weight_column >= 0) gtk_tree_view_column_add_attribute(column, text, "weight", weight_column);
    return column;
}

// The store lives no longer than the view that holds it, so the bare pointer in G_TIDE has to be
// emptied when the view goes.
static void forget_build_output_store(GtkWidget*, gpointer) { G_TIDE.BUILDOUTPUTSTORE = nullptr; }

static GtkWidget* create_build_output_view() {
    // The types match the BUILDOUT_COL_ numbers by position: 0 is the icon surface, 1 to 4 are
    // strings, 5 is the int LINE, 6 the pointer REF and 7 the int KIND. A column added to the enum
    // needs its type at the same place here.
    GtkListStore* store = gtk_list_store_new(BUILDOUT_COL_COUNT, FNGETCAIROSURFACEGTYPE(), G_TYPE_STRING,
                                             G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT,
                                             G_TYPE_POINTER, G_TYPE_INT);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);  // the view holds the only reference
    G_TIDE.BUILDOUTPUTSTORE = store;
    track(view, &G_TIDE.BUILDOUTPUTVIEW);
    g_signal_connect(view, "destroy", G_CALLBACK(forget_build_output_store), nullptr);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), GTK_SELECTION_MULTIPLE);

    GtkTreeViewColumn* file_col = FNNEWICONTEXTCOLUMN(BUILDOUT_COL_ICON, BUILDOUT_COL_FILE);
    gtk_tree_view_column_set_title(file_col, FNLANGSTR("SEARCH_COL_FILE", "File").c_str());
    gtk_tree_view_column_set_min_width(file_col, 160);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), file_col);

    GtkTreeViewColumn* line_col = gtk_tree_view_column_new_with_attributes(
        FNLANGSTR("SEARCH_COL_LINE", "Line").c_str(), gtk_cell_renderer_text_new(), "text", BUILDOUT_COL_LINETEXT,
        nullptr);
    gtk_tree_view_column_set_min_width(line_col, 55);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), line_col);

    GtkTreeViewColumn* msg_col = gtk_tree_view_column_new_with_attributes(
        FNLANGSTR("BUILD_COL_MESSAGE", "Message").c_str(), gtk_cell_renderer_text_new(), "text",
        BUILDOUT_COL_MESSAGE, nullptr);
    gtk_tree_view_column_set_expand(msg_col, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), msg_col);

    g_signal_connect(view, "cursor-changed", G_CALLBACK(CBONBUILDOUTPUTCURSORCHANGED), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(CBONBUILDOUTPUTKEYPRESS), nullptr);
    g_object_set_data(G_OBJECT(view), "zv-copies-rows", GINT_TO_POINTER(1));  // Ctrl+C copies rows here
    g_signal_connect(view, "button-press-event", G_CALLBACK(CBONBUILDOUTPUTBUTTONPRESS), nullptr);
    return view;
}

static GtkWidget* icon_button(const char* icon, const char* tip_key, const char* tip, GCallback on_click) {
    GtkWidget* b = gtk_button_new();
    if (GtkWidget* img = FNLOADNAMEDICONWIDGET(icon, 16)) gtk_button_set_image(GTK_BUTTON(b), img);
    gtk_widget_set_focus_on_click(b, FALSE);
    gtk_widget_set_tooltip_text(b, FNLANGSTR(tip_key, tip).c_str());
    g_signal_connect(b, "clicked", on_click, nullptr);
    return b;
}

static GtkWidget* create_build_output_page() {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* sw = new_auto_scrolled();
    gtk_container_add(GTK_CONTAINER(sw), create_build_output_view());
    gtk_box_pack_start(GTK_BOX(page), sw, TRUE, TRUE, 0);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(buttons), 4);
    gtk_box_pack_start(GTK_BOX(buttons),
                       icon_button("edit-copy", "SEARCH_TIP_COPY_RESULTS", "Copy Selected or All Results (Ctrl+C)",
                                   G_CALLBACK(CBONBUILDOUTPUTCOPYCLICKED)),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons),
                       icon_button("edit-clear", "BUILD_TIP_CLEAR_OUTPUT", "Clear Build Output",
                                   G_CALLBACK(CBONBUILDOUTPUTCLEARCLICKED)),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), buttons, FALSE, FALSE, 0);
    return page;
}

// DEBUGLOGPAGE is the scrolled page, whereas G_TIDE.DEBUGVIEW is the text view inside it. They are
// two widgets, so each pointer has its own destroy handler.
static void forget_debug_log_page(GtkWidget* widget, gpointer) {
    if (G_TDBG.DEBUGLOGPAGE == widget) G_TDBG.DEBUGLOGPAGE = nullptr;
}

GtkWidget* FNCREATEBOTTOMPANEL() {
    GtkWidget* nb = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(nb), TRUE);
    track(nb, &G_TIDE.BOTTOMNOTEBOOK);

    append_page(nb, FNCREATESCROLLABLETEXT(&G_TIDE.LOGVIEW), "PANEL_BOT_LOG", "Log");
    append_page(nb, create_build_output_page(), "PANEL_BOT_BUILD_OUTPUT", "Build Output");
    append_page(nb, FNCREATESEARCHRESULTSPANEL(), "PANEL_BOT_SEARCH_RESULTS", "Search Results");

    GtkWidget* debug = FNCREATESCROLLABLETEXT(&G_TIDE.DEBUGVIEW);
    G_TDBG.DEBUGLOGPAGE = debug;
    g_signal_connect(debug, "destroy", G_CALLBACK(forget_debug_log_page), nullptr);
    append_page(nb, debug, "PANEL_BOT_DEBUG", "Debug");
    return nb;
}

// The event box is there because a label has no window of its own to receive clicks. The width is
// a minimum, not a limit: a longer text makes the section wider. The box is returned for packing
// and for connecting handlers, while the label goes to label_slot.
GtkWidget* FNCREATESTATUSSECTION(intptr_t width, GtkWidget** label_slot, bool clickable, const char* tooltip) {
    GtkWidget* box = gtk_event_box_new();
    // Drawn by the row: a window of its own is cleared and drawn again each time the row is laid out.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    // A new text of the same width lays out this section alone (set_label).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_resize_mode(GTK_CONTAINER(box), GTK_RESIZE_QUEUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_set_size_request(box, (gint)width, -1);
    if (tooltip) gtk_widget_set_tooltip_text(box, tooltip);
    if (clickable) gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    GtkWidget* label = gtk_label_new("");
    gtk_widget_set_margin_start(label, 8);
    gtk_widget_set_margin_end(label, 8);
    gtk_widget_set_margin_top(label, 2);
    gtk_widget_set_margin_bottom(label, 2);
    gtk_container_add(GTK_CONTAINER(box), label);
    if (label_slot) track(label, label_slot);
    return box;
}

static GtkWidget* status_section(intptr_t width, GtkWidget** slot, bool clickable, const char* key,
                                 const char* english) {
    return FNCREATESTATUSSECTION(width, slot, clickable, FNLANGSTR(key, english).c_str());
}

static void pack_separator(GtkWidget* row) {
    gtk_box_pack_start(GTK_BOX(row), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 0);
}

GtkWidget* FNCREATESTATUSBAR() {
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(outer), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_name(row, "fb_statusbar");
    // STATUSBARBOX is the inner row, not the outer box that is returned. It also tells whether a
    // status bar exists: the update functions return at once while it is null.
    track(row, &G_TIDE.STATUSBARBOX);

    GtkWidget* pos = status_section(110, &G_TIDE.STATUSPOSLABEL, false, "STATUS_TIP_POS", "Current Line and Column");
    GtkWidget* sel =
        status_section(68, &G_TIDE.STATUSSELLABEL, false, "STATUS_TIP_SEL", "Selected Characters Count");
    GtkWidget* mode =
        status_section(40, &G_TIDE.STATUSMODELABEL, false, "STATUS_TIP_MODE", "Insert / Overwrite Mode");
    GtkWidget* eol = status_section(44, &G_TIDE.STATUSEOLLABEL, true, "STATUS_TIP_EOL",
                                    "Click to change Line Endings (WIN / LIN)");
    GtkWidget* enc =
        status_section(85, &G_TIDE.STATUSENCLABEL, true, "STATUS_TIP_ENC", "Click to change File Encoding");

    gtk_box_pack_start(GTK_BOX(row), pos, FALSE, FALSE, 0);
    pack_separator(row);
    gtk_box_pack_start(GTK_BOX(row), sel, FALSE, FALSE, 0);
    pack_separator(row);
    // This empty, expanding label takes the free space, which keeps position and selection at the
    // left and mode, line endings and encoding at the right.
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(""), TRUE, TRUE, 0);
    pack_separator(row);
    gtk_box_pack_start(GTK_BOX(row), mode, FALSE, FALSE, 0);
    pack_separator(row);
    gtk_box_pack_start(GTK_BOX(row), eol, FALSE, FALSE, 0);
    pack_separator(row);
    gtk_box_pack_start(GTK_BOX(row), enc, FALSE, FALSE, 0);
    g_signal_connect(eol, "button-press-event", G_CALLBACK(CBONSTATUSBAREOLCLICK), nullptr);
    g_signal_connect(enc, "button-press-event", G_CALLBACK(CBONSTATUSBARENCCLICK), nullptr);

    gtk_box_pack_start(GTK_BOX(outer), row, FALSE, FALSE, 0);
    // Each new text in a label lays the whole window out again, at every key for the caret position.
    // The row takes its children's resizes itself: a section still widens when its text needs it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_resize_mode(GTK_CONTAINER(row), GTK_RESIZE_QUEUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return outer;
}

static sptr_t sci_send(GtkWidget* sci, unsigned int msg, uptr_t w = 0, sptr_t l = 0) {
    return scintilla_send_message(SCINTILLA(sci), msg, w, l);
}

static bool is_scintilla(GtkWidget* w) { return w && IS_SCINTILLA(w); }

// Setting a label lays its section out again even when the text is the same: most keys change the
// position only.
static void set_label(GtkWidget* label, const std::string& text) {
    if (!label || text == gtk_label_get_text(GTK_LABEL(label))) return;
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    // The row lays its sections out again only when this one needs another width.
    GtkWidget* section = gtk_widget_get_parent(label);
    // An unrealized section has no settled width to compare with; its first layout measures the
    // new text anyway.
    if (!section || !gtk_widget_get_realized(section)) return;
    int min = 0, natural = 0;
    // The preferred width includes the section's minimum. With a minimum of 110, a text that needs
    // 95 still gives 110, equal to the present width, so the row is left alone; a text that needs
    // 130 queues the row. Testing for inequality also lets a section shrink back after a long
    // text.
    gtk_widget_get_preferred_width(section, &min, &natural);
    if (natural != gtk_widget_get_allocated_width(section)) gtk_widget_queue_resize(G_TIDE.STATUSBARBOX);
}

// A null widget, or one that is not a Scintilla editor, is valid input: the selection count then
// shows 0 and the other fields show dashes. The tab matters for the encoding alone; without a tab,
// or with an empty name in it, an editor is shown as UTF-8.
void SUBSTATUSBARSHOWEDITOR(GtkWidget* sci, const TEDITORTAB* tab) {
    if (!G_TIDE.STATUSBARBOX) return;
    std::string pos, sel, mode = "-", eol = "-", enc = "-";
    if (!is_scintilla(sci)) {
        pos = FNLANGFMT2("STATUS_POS_FMT", "Ln: %1, Col: %2", "-", "-");
        sel = FNLANGFMT1("STATUS_SEL_FMT", "Sel: %1", "0");
    } else {
        sptr_t caret = sci_send(sci, SCI_GETCURRENTPOS);
        sptr_t line = sci_send(sci, SCI_LINEFROMPOSITION, (uptr_t)caret);
        sptr_t col = sci_send(sci, SCI_GETCOLUMN, (uptr_t)caret);
        sptr_t a = sci_send(sci, SCI_GETSELECTIONSTART), b = sci_send(sci, SCI_GETSELECTIONEND);
        // Scintilla positions are byte offsets, so b - a would be wrong for non-ASCII text: two
        // Cyrillic letters in UTF-8 span four bytes but count as 2. Without a selection a equals b
        // and the count is 0.
        sptr_t chars = b > a ? sci_send(sci, SCI_COUNTCHARACTERS, (uptr_t)a, b) : 0;
        pos = FNLANGFMT2("STATUS_POS_FMT", "Ln: %1, Col: %2", std::to_string(line + 1), std::to_string(col));
        sel = FNLANGFMT1("STATUS_SEL_FMT", "Sel: %1", std::to_string(chars));
        mode = sci_send(sci, SCI_GETOVERTYPE) ? "OVR" : "INS";
        eol = sci_send(sci, SCI_GETEOLMODE) == SC_EOL_CRLF ? "WIN" : "LIN";
        if (tab && !tab->ENCODING.empty())
            enc = tab->ENCODING + (tab->HASBOM ? " BOM" : "");
        else
            enc = "UTF-8";
    }
    set_label(G_TIDE.STATUSPOSLABEL, pos);
    set_label(G_TIDE.STATUSSELLABEL, sel);
    set_label(G_TIDE.STATUSMODELABEL, mode);
    set_label(G_TIDE.STATUSEOLLABEL, eol);
    set_label(G_TIDE.STATUSENCLABEL, enc);
}

void SUBUPDATESTATUSBAR() {
    if (!G_TIDE.STATUSBARBOX) return;
    SUBSTATUSBARSHOWEDITOR(FNGETCURRENTFOCUSEDEDITORWIDGET(), FNGETACTIVEEDITORTAB());
}

// GDK sends an extra GDK_2BUTTON_PRESS event for a double click; testing the type keeps that event
// from being taken for another single press.
static bool is_single_left_press(const GdkEventButton* event) {
    return event && event->type == GDK_BUTTON_PRESS && event->button == 1;
}

static void add_item(GtkWidget* menu, const char* label, GCallback cb, gpointer data) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    g_signal_connect(item, "activate", cb, data);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

static void add_encoding_items(GtkWidget* menu, GCallback cb) {
    // The user data is the pointer held in G_ASTATUSENCODINGS, valid for the whole run, so nothing
    // is copied or freed. The cast drops const, and the handlers just read the name.
    for (const char* name : G_ASTATUSENCODINGS) add_item(menu, name, cb, (gpointer)name);
}

gboolean CBONSTATUSBARENCCLICK(GtkWidget*, GdkEventButton* event, gpointer) {
    if (!is_single_left_press(event)) return FALSE;
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    if (!FNGETCURRENTFOCUSEDEDITORWIDGET() || !tab) return FALSE;
    GtkWidget* menu = gtk_menu_new();
    add_encoding_items(menu, G_CALLBACK(CBSTATUSBARSETENCODING));
    // A tab without a path has no file to read again, so it gets the plain list alone. The plain
    // list changes how the tab will be saved; the submenu decodes the file on disk anew.
    if (!tab->FILEPATH.empty()) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        GtkWidget* reload = gtk_menu_item_new_with_label(FNLANGSTR("STATUS_RELOAD_AS", "Reload from Disk as...").c_str());
        GtkWidget* sub = gtk_menu_new();
        add_encoding_items(sub, G_CALLBACK(CBSTATUSBARRELOADENCODING));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(reload), sub);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), reload);
    }
    SUBPOPUPTRANSIENTMENU(menu, event);
    return TRUE;
}

gboolean CBONSTATUSBAREOLCLICK(GtkWidget*, GdkEventButton* event, gpointer) {
    if (!is_single_left_press(event)) return FALSE;
    if (!FNGETCURRENTFOCUSEDEDITORWIDGET()) return FALSE;
    GtkWidget* menu = gtk_menu_new();
    add_item(menu, "WIN (CRLF)", G_CALLBACK(CBSTATUSBARSETEOL), GINT_TO_POINTER(SC_EOL_CRLF));
    add_item(menu, "LIN (LF)", G_CALLBACK(CBSTATUSBARSETEOL), GINT_TO_POINTER(SC_EOL_LF));
    SUBPOPUPTRANSIENTMENU(menu, event);
    return TRUE;
}

void SUBSTATUSBARSETEOLOF(GtkWidget* sci, intptr_t mode) {
    if (!is_scintilla(sci)) return;
    // Both messages are needed: SCI_SETEOLMODE decides what the Enter key inserts from now on,
    // while SCI_CONVERTEOLS rewrites the line ends already in the text.
    sci_send(sci, SCI_SETEOLMODE, (uptr_t)mode);
    sci_send(sci, SCI_CONVERTEOLS, (uptr_t)mode);
    SUBUPDATESTATUSBAR();
}

// The editor is looked up when the item is chosen, not when the menu was opened.
void CBSTATUSBARSETEOL(GtkMenuItem*, gpointer mode) {
    SUBSTATUSBARSETEOLOF(FNGETCURRENTFOCUSEDEDITORWIDGET(), GPOINTER_TO_INT(mode));
}

static std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

// Title, Save All and status bar follow a tab whose encoding or contents changed.
static void refresh_after_tab_change(TEDITORTAB* tab) {
    // The tab must not be null here; both callers check that first.
    SUBUPDATETABTITLEDISPLAY(tab->SCIWIDGET, tab);
    SUBUPDATESAVEALLSTATE();
    SUBUPDATESTATUSBAR();
}

void SUBSTATUSBARSETTABENCODING(TEDITORTAB* tab, const std::string& name) {
    if (!tab || name.empty()) return;
    // Names that differ only in ASCII case count as equal, so choosing "UTF-8" for a tab that
    // holds "utf-8" neither marks it modified nor writes a log line.
    if (upper_ascii(tab->ENCODING) == upper_ascii(name)) return;
    tab->ENCODING = name;
    tab->MODIFIED = true;  // the next save writes the file in the new encoding
    refresh_after_tab_change(tab);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_ENC_CHANGED", "Tab encoding changed to: %1", name));
}

void CBSTATUSBARSETENCODING(GtkMenuItem*, gpointer name) {
    if (name) SUBSTATUSBARSETTABENCODING(FNGETACTIVEEDITORTAB(), static_cast<const char*>(name));
}

void SUBSTATUSBARRELOADTAB(TEDITORTAB* tab, const std::string& name) {
    if (!tab || tab->FILEPATH.empty() || name.empty()) return;
    std::string text, enc_out;
    bool bom = false;
    // The file is loaded into local variables first, so a failed read leaves tab and editor as
    // they were. After a successful one the disk's text replaces the editor's, edits not yet saved
    // included.
    if (!FNLOADTEXTFILEUTF8(tab->FILEPATH, name, text, enc_out, bom)) return;
    tab->ENCODING = enc_out;  // what the text was decoded from, which the request need not be
    tab->HASBOM = bom;
    if (GtkWidget* sci = tab->SCIWIDGET; is_scintilla(sci)) {
        // The first kind found decides for the whole text: "a\nb\r\n" gives CRLF because that
        // search comes first, "a\nb" gives LF, and a text without a line feed takes
        // DEFAULTEOLMODE. This sets the mode for new lines and converts nothing.
        intptr_t eol = text.find("\r\n") != std::string::npos ? SC_EOL_CRLF
                       : text.find('\n') != std::string::npos  ? SC_EOL_LF
                                                               : G_TIDE.DEFAULTEOLMODE;
        sci_send(sci, SCI_SETEOLMODE, (uptr_t)eol);
        // Cleared and added by length, so text holding NUL characters arrives whole.
        sci_send(sci, SCI_CLEARALL);
        sci_send(sci, SCI_ADDTEXT, text.size(), (sptr_t)text.data());
        sci_send(sci, SCI_GOTOPOS, 0);
        // The history is emptied once the new text is in, as otherwise undo could bring back the
        // text from before the reload. The save point then marks the present content as unmodified
        // for Scintilla.
        sci_send(sci, SCI_EMPTYUNDOBUFFER);
        sci_send(sci, SCI_SETSAVEPOINT);
    }
    // Reset after the text has been replaced, so that a modification noted during the replacement
    // does not last.
    tab->MODIFIED = false;
    refresh_after_tab_change(tab);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_ENC_RELOADED", "Reloaded with encoding: %1", enc_out));
}

void CBSTATUSBARRELOADENCODING(GtkMenuItem*, gpointer name) {
    if (name) SUBSTATUSBARRELOADTAB(FNGETACTIVEEDITORTAB(), static_cast<const char*>(name));
}
