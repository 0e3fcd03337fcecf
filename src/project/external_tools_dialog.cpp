// Configure External Tools: a working copy of the table edited in a list and a field grid.
#include "project/external_tools_dialog.h"

#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "settings/shortcuts_capture.h"
#include "shell/gui_menu.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

// Edits the external tools on a working copy, so the live table stays unchanged until the dialog
// is accepted. Opening it copies the table into the state's TOOLS array, builds the widgets,
// connects the handlers and fills the list. From then on the field grid shows the tool at
// SELECTED: handlers write the fields back to that slot, change the array, then rebuild the list,
// which reloads the grid. UPDATING is raised while code rather than the user changes widgets, so
// that the handlers stay quiet. Accepting saves the fields once more, replaces the table, writes
// the ini file and refreshes the menu, in that order.
static std::string row_label(const TEXTERNALTOOL& t) {
    std::string s = FNEXTTOOLDISPLAYNAME(t);
    std::string sc = FNTRIMBLANKS(t.SHORTCUT);
    if (!sc.empty()) s += "  [" + sc + "]";
    return s;
}

// The tooltip repeats the full text because the row labels are cut with an ellipsis when the list
// is too narrow for them.
static void set_row_text(GtkWidget* label, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    gtk_widget_set_tooltip_text(label, text.c_str());
}

// The guard to pass before TOOLS is indexed with SELECTED: -1 means no row is selected, and slots
// from COUNT on are not part of the list.
static bool has_selection(const TEXTTOOLSDLGSTATE& st) { return st.SELECTED >= 0 && st.SELECTED < st.COUNT; }

static void SUBEXTTOOLSSETENTRYTEXT(GtkWidget* entry, const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
}

// Copies the text at once: the pointer GTK returns belongs to the entry and does not outlive the
// next change of its text.
static std::string entry_text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

// Derives the button states from SELECTED and COUNT, so it must run after either changes.
// Disabling GRID also disables everything inside it, including the browse, macro and shortcut
// buttons. With 3 tools and SELECTED 2, Move Up is enabled and Move Down is not, since 2 < 3 - 1
// fails. Add is not handled here; its handler returns by itself when the table is full.
static void SUBEXTTOOLSDLGUPDATESENSITIVITY(TEXTTOOLSDLGSTATE& st) {
    bool sel = has_selection(st);
    gtk_widget_set_sensitive(st.GRID, sel);
    gtk_widget_set_sensitive(st.BTNDEL, sel);
    gtk_widget_set_sensitive(st.BTNDUP, sel && st.COUNT < EXTTOOL_CAPACITY);
    gtk_widget_set_sensitive(st.BTNUP, sel && st.SELECTED > 0);
    gtk_widget_set_sensitive(st.BTNDOWN, sel && st.SELECTED < st.COUNT - 1);
    // The terminal option applies to detached tools (mode 1). Disabling the box does not uncheck
    // it, so the setting survives a switch to another mode and back.
    gtk_widget_set_sensitive(st.CHKTERMINAL, sel && st.TOOLS[st.SELECTED].OUTPUTMODE == 1);
}

// Fills the grid from the selected tool. UPDATING must be up here: setting CMBOUTPUT fires its
// handler, which would save all the fields while CMBSAVE and the check boxes still show the
// previous tool, overwriting the new tool's values before they were ever displayed.
static void SUBEXTTOOLSDLGLOADSELECTEDTOCONTROLS(TEXTTOOLSDLGSTATE& st) {
    st.UPDATING = true;
    // Stands in when nothing is selected, so the fields are emptied and the combos go to entry 0
    // instead of still showing a tool that is gone.
    TEXTERNALTOOL blank;
    const TEXTERNALTOOL& t = has_selection(st) ? st.TOOLS[st.SELECTED] : blank;
    SUBEXTTOOLSSETENTRYTEXT(st.ENTNAME, t.NAME);
    SUBEXTTOOLSSETENTRYTEXT(st.ENTCOMMAND, t.COMMAND);
    SUBEXTTOOLSSETENTRYTEXT(st.ENTARGS, t.ARGS);
    SUBEXTTOOLSSETENTRYTEXT(st.ENTWORKDIR, t.WORKDIR);
    SUBEXTTOOLSSETENTRYTEXT(st.ENTSHORTCUT, t.SHORTCUT);
    gtk_combo_box_set_active(GTK_COMBO_BOX(st.CMBOUTPUT), (gint)t.OUTPUTMODE);
    gtk_combo_box_set_active(GTK_COMBO_BOX(st.CMBSAVE), (gint)t.SAVEMODE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(st.CHKTERMINAL), t.RUNINTERMINAL);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(st.CHKRELOAD), t.RELOADAFTER);
    st.UPDATING = false;
    SUBEXTTOOLSDLGUPDATESENSITIVITY(st);
}

// Writes the fields back to the slot at SELECTED. It has to run before SELECTED changes and before
// a rebuild, because the rebuild ends by reloading the fields from the array and unsaved text
// would be lost. SHORTCUT is left out on purpose: its entry is read-only, and the Assign and Clear
// handlers write the slot directly.
void SUBEXTTOOLSDLGSAVECURRENTTOARRAY(TEXTTOOLSDLGSTATE& st) {
    if (st.UPDATING || !has_selection(st)) return;
    TEXTERNALTOOL& t = st.TOOLS[st.SELECTED];
    t.NAME = FNTRIMBLANKS(entry_text(st.ENTNAME));
    t.COMMAND = FNTRIMBLANKS(entry_text(st.ENTCOMMAND));
    // Unlike the other text fields, the arguments are stored as typed, with blanks at either end
    // kept.
    t.ARGS = entry_text(st.ENTARGS);
    t.WORKDIR = FNTRIMBLANKS(entry_text(st.ENTWORKDIR));
    gint out = gtk_combo_box_get_active(GTK_COMBO_BOX(st.CMBOUTPUT));
    // A combo with no active entry reports -1; the tool then keeps the mode it had.
    if (out >= 0 && out <= 2) t.OUTPUTMODE = out;
    gint save = gtk_combo_box_get_active(GTK_COMBO_BOX(st.CMBSAVE));
    if (save >= 0 && save <= 2) t.SAVEMODE = save;
    t.RUNINTERMINAL = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(st.CHKTERMINAL));
    t.RELOADAFTER = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(st.CHKRELOAD));
}

// Recreates the rows from TOOLS and selects the wanted one, clamped to the list. After the last of
// 3 tools is deleted, wanted is 2 and COUNT is 2, so row 1 is selected; an empty list gives -1. It
// does not save the fields, so callers save first if the edits are to be kept.
static void SUBEXTTOOLSDLGREBUILDLIST(TEXTTOOLSDLGSTATE& st, intptr_t wanted) {
    // Destroying the selected row and selecting a new one both emit row-selected. Without the flag
    // that handler would write the old fields into an array whose order has already changed.
    st.UPDATING = true;
    GList* rows = gtk_container_get_children(GTK_CONTAINER(st.LIST));
    // The children come as a separate list, so destroying rows while walking it is fine; the list
    // itself is freed afterwards.
    for (GList* r = rows; r; r = r->next) gtk_widget_destroy(GTK_WIDGET(r->data));
    g_list_free(rows);
    for (intptr_t i = 0; i < st.COUNT; ++i) {
        GtkWidget* label = gtk_label_new(nullptr);
        set_row_text(label, row_label(st.TOOLS[i]));
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_widget_set_margin_start(label, 6);
        gtk_widget_set_margin_end(label, 6);
        gtk_widget_set_margin_top(label, 4);
        gtk_widget_set_margin_bottom(label, 4);
        // Position -1 appends, which keeps row index and TOOLS index equal. The list box wraps the
        // label in a row of its own, so reaching the label later takes a step through the row's
        // child.
        gtk_list_box_insert(GTK_LIST_BOX(st.LIST), label, -1);
    }
    // New GTK widgets start hidden, so the rows must be shown after each rebuild.
    gtk_widget_show_all(st.LIST);
    if (st.COUNT == 0) {
        st.SELECTED = -1;
    } else {
        st.SELECTED = wanted < 0 ? 0 : (wanted >= st.COUNT ? st.COUNT - 1 : wanted);
        gtk_list_box_select_row(GTK_LIST_BOX(st.LIST), gtk_list_box_get_row_at_index(GTK_LIST_BOX(st.LIST), (gint)st.SELECTED));
    }
    st.UPDATING = false;
    // Comes last because it needs the final SELECTED. It raises and clears UPDATING itself, and
    // the flag is a plain bool that does not nest.
    SUBEXTTOOLSDLGLOADSELECTEDTOCONTROLS(st);
}

// ---------------------------------------------------------------------------
// Handlers

static void CBONEXTTOOLSLISTROWSELECTED(GtkListBox*, GtkListBoxRow* row, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    if (st.UPDATING) return;
    // The fields still belong to the previously selected tool, so they are saved before SELECTED
    // moves. In the other order the old tool's text would land in the newly chosen one.
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
    // A null row means the selection was cleared; the load that follows then blanks and disables
    // the grid.
    st.SELECTED = row ? gtk_list_box_row_get_index(row) : -1;
    SUBEXTTOOLSDLGLOADSELECTEDTOCONTROLS(st);
}

static void CBONEXTTOOLSNAMECHANGED(GtkEditable*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    // Updates one label in place while the user types. A full rebuild would set the entry's text
    // again and throw the cursor back. The array gets the trimmed name, while the entry keeps what
    // was typed.
    if (st.UPDATING || !has_selection(st)) return;
    st.TOOLS[st.SELECTED].NAME = FNTRIMBLANKS(entry_text(st.ENTNAME));
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(st.LIST), (gint)st.SELECTED);
    if (row) set_row_text(gtk_bin_get_child(GTK_BIN(row)), row_label(st.TOOLS[st.SELECTED]));
}

static void CBONEXTTOOLSOUTPUTMODECHANGED(GtkComboBox*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    if (st.UPDATING) return;
    // Saves first, because the sensitivity update reads OUTPUTMODE from the array and not from the
    // combo. Choosing entry 1 thus enables the terminal box immediately.
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
    SUBEXTTOOLSDLGUPDATESENSITIVITY(st);
}

static void CBONEXTTOOLSADDCLICKED(GtkButton*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    if (st.COUNT >= EXTTOOL_CAPACITY) return;
    // Keeps pending edits of the current tool, since the rebuild below selects the new one and
    // reloads the grid.
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
    SUBEXTTOOLINITDEFAULT(st.TOOLS[st.COUNT]);
    // The number is the new tool's place in the list: with 3 tools present, the default name gets
    // " 4".
    st.TOOLS[st.COUNT].NAME += " " + std::to_string((long long)st.COUNT + 1);
    // COUNT must grow before the rebuild, which draws rows up to COUNT and clamps the wanted index
    // to it.
    ++st.COUNT;
    SUBEXTTOOLSDLGREBUILDLIST(st, st.COUNT - 1);
}

static void CBONEXTTOOLSDUPCLICKED(GtkButton*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    if (st.COUNT >= EXTTOOL_CAPACITY || !has_selection(st)) return;
    // Saving before the copy lets the duplicate include edits not yet written to the array. The
    // copy goes to the end of the list, not next to its source.
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
    TEXTERNALTOOL& copy = st.TOOLS[st.COUNT];
    copy = st.TOOLS[st.SELECTED];
    copy.NAME += FNLANGSTR("EXT_TOOL_CLONE_SUFFIX", " (Copy)");
    // A binding belongs to one tool, so the copy starts without one.
    copy.SHORTCUT.clear();
    ++st.COUNT;
    SUBEXTTOOLSDLGREBUILDLIST(st, st.COUNT - 1);
}

static void CBONEXTTOOLSDELCLICKED(GtkButton*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    if (!has_selection(st)) return;
    // Closes the gap by shifting later tools down: deleting index 1 of A, B, C, D leaves A, C, D
    // with C selected. The fields are not saved, as they describe the tool being removed. The slot
    // past the new end keeps its old contents; COUNT alone marks where the list stops.
    for (intptr_t i = st.SELECTED; i + 1 < st.COUNT; ++i) st.TOOLS[i] = st.TOOLS[i + 1];
    --st.COUNT;
    SUBEXTTOOLSDLGREBUILDLIST(st, st.SELECTED);
}

// Swaps the selected tool with a neighbour and keeps it selected at its new place. The selection
// check is needed beside the range check: with SELECTED at -1 and delta 1, other is 0 and looks
// valid. The order made here is the order handed to the table on accept.
static void move_selected(TEXTTOOLSDLGSTATE& st, intptr_t delta) {
    intptr_t other = st.SELECTED + delta;
    if (!has_selection(st) || other < 0 || other >= st.COUNT) return;
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
    std::swap(st.TOOLS[st.SELECTED], st.TOOLS[other]);
    SUBEXTTOOLSDLGREBUILDLIST(st, other);
}

static void CBONEXTTOOLSUPCLICKED(GtkButton*, gpointer data) { move_selected(*static_cast<TEXTTOOLSDLGSTATE*>(data), -1); }
static void CBONEXTTOOLSDOWNCLICKED(GtkButton*, gpointer data) { move_selected(*static_cast<TEXTTOOLSDLGSTATE*>(data), 1); }

static void CBONEXTTOOLSCLEARSHORTCUTCLICKED(GtkButton*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    if (!has_selection(st)) return;
    // The rebuild reloads every field, so edits are stored before the shortcut is cleared.
    // Rebuilding also removes the "[...]" part from the row.
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
    st.TOOLS[st.SELECTED].SHORTCUT.clear();
    SUBEXTTOOLSDLGREBUILDLIST(st, st.SELECTED);
}

// Asks a modal question; closing the box in any way other than Yes counts as no. The text goes
// through "%s" because it can contain tool names, where a percent sign would otherwise be read as
// a format directive.
static bool ask_yes_no(GtkWidget* parent, const std::string& text) {
    GtkWidget* q = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                          "%s", text.c_str());
    gint r = gtk_dialog_run(GTK_DIALOG(q));
    gtk_widget_destroy(q);
    return r == GTK_RESPONSE_YES;
}

static void CBONEXTTOOLSASSIGNSHORTCUTCLICKED(GtkButton*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    if (!has_selection(st)) return;
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
    intptr_t sel = st.SELECTED;
    // Works on a copy, so neither a cancelled capture nor a refused reassignment touches the
    // tool's current shortcut.
    std::string binding = st.TOOLS[sel].SHORTCUT;
    if (!FNSHORTCUTSCAPTUREMODALDIALOG(st.DIALOG, FNEXTTOOLDISPLAYNAME(st.TOOLS[sel]), binding)) return;
    // Bindings are compared trimmed and without regard to ASCII case, so "Ctrl+K " and "ctrl+k"
    // count as the same. The captured text itself is stored unchanged.
    std::string want = FNASCIILOWER(FNTRIMBLANKS(binding));
    for (intptr_t i = 0; i < st.COUNT; ++i) {
        // Skips the tool being edited, so capturing its present shortcut again is no conflict. The
        // comparison runs over the working copy, which may differ from the live table.
        if (i == sel || FNASCIILOWER(FNTRIMBLANKS(st.TOOLS[i].SHORTCUT)) != want) continue;
        if (!ask_yes_no(st.DIALOG, FNLANGFMT2("EXT_SC_CONFLICT_TOOL",
                                              "Shortcut '%1' is already assigned to external tool '%2'. Reassign to this tool?",
                                              binding, st.TOOLS[i].NAME)))
            return;
        // The previous holder gives up the binding before the selected tool takes it. This too
        // stays in the working copy and is undone by cancelling the dialog.
        st.TOOLS[i].SHORTCUT.clear();
        break;
    }
    st.TOOLS[sel].SHORTCUT = binding;
    SUBEXTTOOLSDLGREBUILDLIST(st, sel);
}

// Runs a modal file or folder chooser and returns the chosen path. An empty string means it was
// cancelled or gave no file name, and browse_into treats that as leaving the entry alone.
static std::string run_chooser(GtkWidget* parent, const std::string& title, GtkFileChooserAction action) {
    GtkWidget* fc = gtk_file_chooser_dialog_new(title.c_str(), GTK_WINDOW(parent), action,
                                                FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
                                                FNLANGSTR("COMMON_SELECT", "Select").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    // Filters are added for picking files; choosing a folder goes without them. The chooser takes
    // ownership of each filter, so none is released here.
    if (action == GTK_FILE_CHOOSER_ACTION_OPEN) {
#ifdef _WIN32
        // What Windows can start as a tool's command.
        GtkFileFilter* exe = gtk_file_filter_new();
        gtk_file_filter_set_name(exe, FNLANGSTR("FILTER_EXE_FILES", "Executable Files (*.exe)").c_str());
        for (const char* pattern : {"*.exe", "*.bat", "*.cmd"}) gtk_file_filter_add_pattern(exe, pattern);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(fc), exe);
#endif
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, FNLANGSTR("FILTER_ALL_FILES", "All Files (*)").c_str());
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(fc), all);
    }
    std::string out;
    if (gtk_dialog_run(GTK_DIALOG(fc)) == GTK_RESPONSE_ACCEPT) {
        gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(fc));
        // The path is copied into out before the GLib string is freed; g_free accepts null, so the
        // failing case needs no branch.
        if (f) out = FNTONATIVEPATH(FNOSTOUTF8PATH(f));
        g_free(f);
    }
    gtk_widget_destroy(fc);
    return out;
}

static void browse_into(TEXTTOOLSDLGSTATE& st, GtkWidget* entry, const std::string& title, GtkFileChooserAction action) {
    std::string chosen = run_chooser(st.DIALOG, title, action);
    if (chosen.empty()) return;
    SUBEXTTOOLSSETENTRYTEXT(entry, chosen);
    // The command and working directory entries have no changed handler, so the new path is stored
    // here explicitly.
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
}

static void CBONEXTTOOLSBROWSECMDCLICKED(GtkButton*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    browse_into(st, st.ENTCOMMAND, FNLANGSTR("DLG_SELECT_EXECUTABLE", "Select Executable"), GTK_FILE_CHOOSER_ACTION_OPEN);
}

static void CBONEXTTOOLSBROWSEWORKDIRCLICKED(GtkButton*, gpointer data) {
    TEXTTOOLSDLGSTATE& st = *static_cast<TEXTTOOLSDLGSTATE*>(data);
    browse_into(st, st.ENTWORKDIR, FNLANGSTR("EXT_DLG_SELECT_WORKDIR", "Select Working Directory"),
                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
}

// ---------------------------------------------------------------------------
// Macros popup

static void CBONEXTTOOLSMACROMENUITEMACTIVATED(GtkMenuItem* item, gpointer entry) {
    const char* macro = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "macro"));
    // The text hangs on the menu item itself, and the signal's user data is the entry that
    // receives it.
    if (!macro) return;
    gint pos = gtk_editable_get_position(GTK_EDITABLE(entry));
    // Inserts at the cursor and moves pos past the new text: "$(Line)" inserted at 4 leaves pos at
    // 11. The length -1 means the text ends at its null byte.
    gtk_editable_insert_text(GTK_EDITABLE(entry), macro, -1, &pos);
    gtk_editable_set_position(GTK_EDITABLE(entry), pos);
    gtk_widget_grab_focus(GTK_WIDGET(entry));
    // Must follow the focus grab, which by default selects the whole entry. Collapsing the
    // selection to pos keeps the next keystroke from replacing everything.
    gtk_editable_select_region(GTK_EDITABLE(entry), pos, pos);
}

static void SUBEXTTOOLSAPPENDMACROMENUITEM(GtkWidget* menu, GtkWidget* entry, const std::string& macro,
                                           const std::string& description) {
    GtkWidget* item = gtk_menu_item_new_with_label((macro + "  \u2014  " + description).c_str());
    // The item keeps its own copy, because macro need not outlive this call while the click comes
    // later. GLib frees the copy together with the item.
    g_object_set_data_full(G_OBJECT(item), "macro", g_strdup(macro.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(CBONEXTTOOLSMACROMENUITEMACTIVATED), entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

// Lists the macros in slot order, so the separators depend on the order of the enum: they fall
// after slots 4, 8 and 10 and give groups of 5, 4, 2 and 3. Adding or moving a slot means checking
// those three conditions. The menu is returned ready to show; popping it up is left to the caller.
GtkWidget* FNEXTTOOLSBUILDMACROMENU(GtkWidget* entry) {
    GtkWidget* menu = gtk_menu_new();
    for (int k = 0; k < EXTMACRO_COUNT; ++k) {
        SUBEXTTOOLSAPPENDMACROMENUITEM(menu, entry, FNEXTTOOLSMACROTEXT(k), FNEXTTOOLSMACRODESCRIPTION(k));
        if (k == EXTMACRO_FILEEXT || k == EXTMACRO_TARGETPATH || k == EXTMACRO_COMPILERDIR)
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    }
    gtk_widget_show_all(menu);
    return menu;
}

static void CBONEXTTOOLSMACROSBTNCLICKED(GtkButton* button, gpointer entry) {
    // Returns a copy of the event that the caller must free, or null when no event is being
    // handled, hence the check after the popup.
    GdkEvent* ev = gtk_get_current_event();
    SUBPOPUPTRANSIENTMENU(FNEXTTOOLSBUILDMACROMENU(GTK_WIDGET(entry)), ev, GTK_WIDGET(button));
    if (ev) gdk_event_free(ev);
}

// ---------------------------------------------------------------------------
// Layout

static GtkWidget* grid_label(GtkWidget* grid, const char* key, const char* english, int row) {
    GtkWidget* l = gtk_label_new(FNLANGSTR(key, english).c_str());
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row, 1, 1);
    return l;
}

// chars: the entry's least width; path entries are wide enough to read a path.
static GtkWidget* grid_entry(GtkWidget* grid, int row, int span, int chars) {
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(e), chars);
    gtk_widget_set_hexpand(e, TRUE);
    // Fields start in column 1. A span of 2 also covers the button column, for rows without a
    // button.
    gtk_grid_attach(GTK_GRID(grid), e, 1, row, span, 1);
    return e;
}

static GtkWidget* button(const char* key, const char* english) {
    return gtk_button_new_with_label(FNLANGSTR(key, english).c_str());
}

// Puts two buttons into one box so that they share a single cell of the grid's button column.
static GtkWidget* button_pair(GtkWidget* a, GtkWidget* b) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), a, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    return box;
}

// Entries get indexes in the order given, and those indexes are stored as the tool's mode, so the
// order of the items is part of the data format.
static GtkWidget* combo(std::initializer_list<std::pair<const char*, const char*>> items) {
    GtkWidget* c = gtk_combo_box_text_new();
    for (const auto& it : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), FNLANGSTR(it.first, it.second).c_str());
    return c;
}

static GtkWidget* build_left(TEXTTOOLSDLGSTATE& st) {
    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    // Sets a least width of 230 pixels and leaves the height free.
    gtk_widget_set_size_request(left, 230, -1);
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    // Keeps the list's natural size from reaching the dialog, so long names or many tools lead to
    // ellipses and scrolling and do not stretch the window.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(sw), FALSE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(sw), FALSE);
    st.LIST = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(st.LIST), GTK_SELECTION_SINGLE);
    gtk_container_add(GTK_CONTAINER(sw), st.LIST);
    gtk_box_pack_start(GTK_BOX(left), sw, TRUE, TRUE, 0);
    GtkWidget* row1 = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_set_homogeneous(GTK_BOX(row1), TRUE);
    st.BTNADD = button("COMMON_ADD", "Add");
    st.BTNDUP = button("EXT_BTN_DUPLICATE", "Duplicate");
    st.BTNDEL = button("COMMON_DELETE", "Delete");
    for (GtkWidget* b : {st.BTNADD, st.BTNDUP, st.BTNDEL}) gtk_box_pack_start(GTK_BOX(row1), b, TRUE, TRUE, 0);
    GtkWidget* row2 = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_set_homogeneous(GTK_BOX(row2), TRUE);
    st.BTNUP = button("COMMON_MOVE_UP", "Move Up");
    st.BTNDOWN = button("COMMON_MOVE_DOWN", "Move Down");
    for (GtkWidget* b : {st.BTNUP, st.BTNDOWN}) gtk_box_pack_start(GTK_BOX(row2), b, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(left), row1, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), row2, FALSE, FALSE, 0);
    return left;
}

// Lays out three columns: label, field, button. It also fills in the widget pointers that the
// handlers, the load and the save rely on, so it must run before any of them.
static GtkWidget* build_grid(TEXTTOOLSDLGSTATE& st) {
    GtkWidget* g = st.GRID = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(g), 8);
    gtk_grid_set_column_spacing(GTK_GRID(g), 8);
    gtk_widget_set_hexpand(g, TRUE);
    grid_label(g, "EXT_LBL_NAME", "Title:", 0);
    st.ENTNAME = grid_entry(g, 0, 2, 8);
    grid_label(g, "EXT_LBL_COMMAND", "Command:", 1);
    st.ENTCOMMAND = grid_entry(g, 1, 1, 36);
    st.BTNBROWSECMD = button("COMMON_BROWSE", "Browse...");
    gtk_grid_attach(GTK_GRID(g), st.BTNBROWSECMD, 2, 1, 1, 1);
    grid_label(g, "EXT_LBL_ARGS", "Arguments:", 2);
    st.ENTARGS = grid_entry(g, 2, 1, 36);
    st.BTNMACROSARGS = button("EXT_BTN_MACROS", "Macros \u25BE");
    gtk_grid_attach(GTK_GRID(g), st.BTNMACROSARGS, 2, 2, 1, 1);
    grid_label(g, "EXT_LBL_WORKDIR", "Working Directory:", 3);
    st.ENTWORKDIR = grid_entry(g, 3, 1, 36);
    st.BTNBROWSEDIR = button("COMMON_BROWSE", "Browse...");
    st.BTNMACROSDIR = button("EXT_BTN_MACROS", "Macros \u25BE");
    gtk_grid_attach(GTK_GRID(g), button_pair(st.BTNBROWSEDIR, st.BTNMACROSDIR), 2, 3, 1, 1);
    grid_label(g, "EXT_LBL_OUTPUT", "Output:", 4);
    // The order must match OUTPUTMODE: 0 log, 1 detached, 2 replace selection. The terminal box is
    // enabled by comparing with 1.
    st.CMBOUTPUT = combo({{"EXT_OUT_LOG", "Log Panel"},
                          {"EXT_OUT_DETACHED", "Detached / Do Not Wait"},
                          {"EXT_OUT_REPLACE_SEL", "Replace Selection"}});
    gtk_grid_attach(GTK_GRID(g), st.CMBOUTPUT, 1, 4, 2, 1);
    grid_label(g, "EXT_LBL_SAVE", "Save Before Run:", 5);
    // The order must match SAVEMODE: 0 none, 1 current file, 2 all files.
    st.CMBSAVE = combo({{"EXT_SAVE_NONE", "Do Not Save"},
                        {"EXT_SAVE_CURRENT", "Save Current File"},
                        {"EXT_SAVE_ALL", "Save All Modified Files"}});
    gtk_grid_attach(GTK_GRID(g), st.CMBSAVE, 1, 5, 2, 1);
    st.CHKTERMINAL =
        gtk_check_button_new_with_label(FNLANGSTR("EXT_CHK_TERMINAL", "Run in external terminal window").c_str());
    gtk_grid_attach(GTK_GRID(g), st.CHKTERMINAL, 1, 6, 2, 1);
    st.CHKRELOAD = gtk_check_button_new_with_label(
        FNLANGSTR("EXT_CHK_RELOAD", "Reload active file silently after completion").c_str());
    gtk_grid_attach(GTK_GRID(g), st.CHKRELOAD, 1, 7, 2, 1);
    grid_label(g, "EXT_LBL_SHORTCUT", "Shortcut:", 8);
    st.ENTSHORTCUT = grid_entry(g, 8, 1, 8);
    // Read-only, so shortcut text comes from the capture dialog and not from free typing.
    gtk_editable_set_editable(GTK_EDITABLE(st.ENTSHORTCUT), FALSE);
    st.BTNASSIGN = button("SC_BTN_ASSIGN", "Assign...");
    st.BTNCLEAR = button("SC_BTN_CLEAR", "Clear");
    gtk_grid_attach(GTK_GRID(g), button_pair(st.BTNASSIGN, st.BTNCLEAR), 2, 8, 1, 1);
    return g;
}

// Hands the address of st to the signals, so the state must stay in place and live as long as the
// dialog. Command, arguments, working directory, save mode, reload, and the terminal box have no
// handler of their own; their values are collected by the next save.
static void connect_handlers(TEXTTOOLSDLGSTATE& st) {
    gpointer p = &st;
    g_signal_connect(st.LIST, "row-selected", G_CALLBACK(CBONEXTTOOLSLISTROWSELECTED), p);
    g_signal_connect(st.ENTNAME, "changed", G_CALLBACK(CBONEXTTOOLSNAMECHANGED), p);
    g_signal_connect(st.CMBOUTPUT, "changed", G_CALLBACK(CBONEXTTOOLSOUTPUTMODECHANGED), p);
    g_signal_connect(st.BTNADD, "clicked", G_CALLBACK(CBONEXTTOOLSADDCLICKED), p);
    g_signal_connect(st.BTNDUP, "clicked", G_CALLBACK(CBONEXTTOOLSDUPCLICKED), p);
    g_signal_connect(st.BTNDEL, "clicked", G_CALLBACK(CBONEXTTOOLSDELCLICKED), p);
    g_signal_connect(st.BTNUP, "clicked", G_CALLBACK(CBONEXTTOOLSUPCLICKED), p);
    g_signal_connect(st.BTNDOWN, "clicked", G_CALLBACK(CBONEXTTOOLSDOWNCLICKED), p);
    g_signal_connect(st.BTNBROWSECMD, "clicked", G_CALLBACK(CBONEXTTOOLSBROWSECMDCLICKED), p);
    g_signal_connect(st.BTNBROWSEDIR, "clicked", G_CALLBACK(CBONEXTTOOLSBROWSEWORKDIRCLICKED), p);
    g_signal_connect(st.BTNASSIGN, "clicked", G_CALLBACK(CBONEXTTOOLSASSIGNSHORTCUTCLICKED), p);
    g_signal_connect(st.BTNCLEAR, "clicked", G_CALLBACK(CBONEXTTOOLSCLEARSHORTCUTCLICKED), p);
    // The macro buttons receive their target entry as user data in place of the state, which lets
    // one handler serve both.
    g_signal_connect(st.BTNMACROSARGS, "clicked", G_CALLBACK(CBONEXTTOOLSMACROSBTNCLICKED), st.ENTARGS);
    g_signal_connect(st.BTNMACROSDIR, "clicked", G_CALLBACK(CBONEXTTOOLSMACROSBTNCLICKED), st.ENTWORKDIR);
}

void SUBEXTTOOLSDLGBUILD(TEXTTOOLSDLGSTATE& st) {
    st.COUNT = 0;
    // COUNT advances after a successful read, so a failed index leaves no hole: the next tool is
    // read into the same slot. The loop stops at EXTTOOL_CAPACITY.
    for (intptr_t i = 0, n = FNEXTTOOLSGETCOUNT(); i < n && i < EXTTOOL_CAPACITY; ++i)
        if (FNEXTTOOLSGETBYINDEX(i, st.TOOLS[st.COUNT])) ++st.COUNT;
    GtkWindow* parent = G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr;
    st.DIALOG = gtk_dialog_new_with_buttons(FNLANGSTR("EXT_DLG_TITLE", "Configure External Tools").c_str(), parent,
                                            (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
                                            FNLANGSTR("COMMON_OK", "OK").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    SUBAPPLYADAPTIVEDIALOGSIZE(st.DIALOG, 1000, 460);
    GtkWidget* hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 10);
    gtk_box_pack_start(GTK_BOX(hbox), build_left(st), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), FNWRAPWIDGETINDIALOGSCROLL(build_grid(st)), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(st.DIALOG))), hbox, TRUE, TRUE, 0);
    connect_handlers(st);
    // Shows the content only; gtk_dialog_run shows the dialog window itself.
    gtk_widget_show_all(hbox);
    // Needs all widgets to exist. It selects the first tool, or leaves a blank, disabled grid when
    // there are none.
    SUBEXTTOOLSDLGREBUILDLIST(st, 0);
}

void SUBEXTTOOLSDLGACCEPT(TEXTTOOLSDLGSTATE& st) {
    // Picks up text typed since the last save. The table must then be set before the ini file is
    // written and the menu refreshed, because neither call is given the tools.
    SUBEXTTOOLSDLGSAVECURRENTTOARRAY(st);
    SUBEXTTOOLSSETTABLE(st.TOOLS, st.COUNT);
    SUBEXTTOOLSSAVETOINI();
    SUBREFRESHTOOLSMENU();
}

void SUBSHOWEXTERNALTOOLSDIALOG() {
    TEXTTOOLSDLGSTATE* st = new TEXTTOOLSDLGSTATE;
    SUBEXTTOOLSDLGBUILD(*st);
    // Lets GObject set DIALOG to null if the dialog is destroyed together with the main window
    // while it runs. gtk_dialog_run then returns a response other than accept, so the destroyed
    // widgets are not read.
    g_object_add_weak_pointer(G_OBJECT(st->DIALOG), (gpointer*)&st->DIALOG);
    gint response = gtk_dialog_run(GTK_DIALOG(st->DIALOG));
    if (response == GTK_RESPONSE_ACCEPT) SUBEXTTOOLSDLGACCEPT(*st);
    // The dialog may already be gone with its parent.
    if (st->DIALOG) {
        // Removed while st still exists, as GObject would otherwise keep an address inside memory
        // that is about to be freed.
        g_object_remove_weak_pointer(G_OBJECT(st->DIALOG), (gpointer*)&st->DIALOG);
        gtk_widget_destroy(st->DIALOG);
    }
    // Freed after the dialog, whose handlers hold this pointer. On cancel the edits vanish with
    // it.
    delete st;
}
