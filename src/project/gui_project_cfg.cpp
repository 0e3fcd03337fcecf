// Build configurations and the include and library folder lists of the Project Properties dialog.
#include "project/gui_project_props.h"
#include "project/gui_project.h"
#include "shell/lang_manager.h"

static GtkWidget* label_at_start(const std::string& text) {
    GtkWidget* l = gtk_label_new(text.c_str());
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    return l;
}

// A null placeholder leaves the entry without a hint. The entry takes the spare width of its grid
// column.
static GtkWidget* expanding_entry(const std::string& text, const char* placeholder = nullptr) {
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(e), text.c_str());
    if (placeholder) gtk_entry_set_placeholder_text(GTK_ENTRY(e), placeholder);
    gtk_widget_set_hexpand(e, TRUE);
    return e;
}

// A control that was not built reads as empty text, so callers need no null check.
static std::string entry_text(GtkWidget* e) { return e ? FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(e))) : ""; }

// gtk_widget_get_toplevel returns the topmost ancestor even when that is not a window, for example
// for a widget not yet placed in one. The type check catches this, and the main window then serves
// as dialog parent.
static GtkWidget* toplevel_window(GtkWidget* w) {
    GtkWidget* top = w ? gtk_widget_get_toplevel(w) : nullptr;
    return top && GTK_IS_WINDOW(top) ? top : G_TIDE.MAINWINDOW;
}

// ---------------------------------------------------------------------------
// Configuration editor

GtkWidget* FNBUILDPROJCFGFLAGSGRID(TPROJCFGDLGCTX* ctx) {
    GtkWidget* g = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(g), 8);
    gtk_grid_set_column_spacing(GTK_GRID(g), 10);
    // The grid is remembered so that CBONPROJUSECONFIGSTOGGLED can swap it with the configuration
    // frame. No pointers to the two entries are kept; they sit in column 1, rows 0 and 1.
    ctx->FLAGSGRID = g;
    gtk_grid_attach(GTK_GRID(g), label_at_start(FNLANGSTR("DLG_PRESET_FLAGS_LBL", "Compiler Flags:")), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(g), expanding_entry(G_TIDE.PROJCOMPILERFLAGS), 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(g), label_at_start(FNLANGSTR("PROJ_PROPS_LINKER_LBL", "Linker Flags:")), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(g), expanding_entry(G_TIDE.PROJLINKERFLAGS), 1, 1, 1, 1);
    return g;
}

// Builds the controls empty and stores them in ctx; SUBPROJCFGFILLFROMPROJECT puts the
// configurations in afterwards. The signal handlers receive ctx as a raw pointer, so it must
// outlive these widgets.
GtkWidget* FNBUILDPROJCFGFRAME(TPROJCFGDLGCTX* ctx) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    ctx->CONFIGFRAME = frame;
    GtkWidget* g = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(g), 6);
    gtk_grid_set_column_spacing(GTK_GRID(g), 8);
    gtk_container_set_border_width(GTK_CONTAINER(g), 8);
    gtk_container_add(GTK_CONTAINER(frame), g);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    ctx->CONFIGCOMBO = gtk_combo_box_text_new();
    // The text renderer is set to ellipsize so that a long configuration name is cut short instead
    // of widening the dialog. The returned list belongs to the caller, its renderers to the combo.
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(ctx->CONFIGCOMBO));
    for (GList* l = cells; l; l = l->next)
        if (GTK_IS_CELL_RENDERER_TEXT(l->data)) g_object_set(l->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    g_list_free(cells);
    ctx->ADDBUTTON = gtk_button_new_with_label(FNLANGSTR("COMMON_ADD_ELLIPSIS", "Add...").c_str());
    ctx->DELETEBUTTON = gtk_button_new_with_label(FNLANGSTR("COMMON_DELETE", "Delete").c_str());
    gtk_box_pack_start(GTK_BOX(row), ctx->CONFIGCOMBO, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), ctx->ADDBUTTON, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), ctx->DELETEBUTTON, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(g), label_at_start(FNLANGSTR("PROJ_PROPS_ACTIVE_CFG_LBL", "Configuration:")), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(g), row, 1, 0, 1, 1);

    // Each table row pairs a label with the ctx member that receives its entry, so a new field
    // needs a row here plus its lines in the load and save functions.
    struct {
        const char* key;
        const char* english;
        const char* placeholder;
        GtkWidget** slot;
    } rows[] = {
        {"PROJ_PROPS_OUT_DIR_LBL", "Output Directory:", "Bin/Debug", &ctx->OUTPUTDIRENTRY},
        {"PROJ_PROPS_OBJ_DIR_LBL", "Object (.o) Directory:", "Obj/Debug", &ctx->OBJDIRENTRY},
        {"DLG_PRESET_FLAGS_LBL", "Compiler Flags:", nullptr, &ctx->COMPILERFLAGSENTRY},
        {"PROJ_PROPS_LINKER_LBL", "Linker Flags:", nullptr, &ctx->LINKERFLAGSENTRY},
    };
    // Grid row 0 holds the combo and its buttons, so the fields start at 1.
    int r = 1;
    for (auto& row_def : rows) {
        *row_def.slot = expanding_entry("", row_def.placeholder);
        gtk_grid_attach(GTK_GRID(g), label_at_start(FNLANGSTR(row_def.key, row_def.english)), 0, r, 1, 1);
        gtk_grid_attach(GTK_GRID(g), *row_def.slot, 1, r++, 1, 1);
    }
    g_signal_connect(ctx->CONFIGCOMBO, "changed", G_CALLBACK(CBONPROJCFGCOMBOCHANGED), ctx);
    g_signal_connect(ctx->ADDBUTTON, "clicked", G_CALLBACK(CBONPROJCFGADDCLICKED), ctx);
    g_signal_connect(ctx->DELETEBUTTON, "clicked", G_CALLBACK(CBONPROJCFGDELCLICKED), ctx);
    return frame;
}

// Holds when ACTIVE indexes a used slot, 0 to COUNT - 1. With COUNT 0 it fails for any index,
// which keeps the callers away from unused slots.
static bool active_valid(const TPROJCFGDLGCTX* ctx) { return ctx->ACTIVE >= 0 && ctx->ACTIVE < ctx->COUNT; }

// Copies the project's configurations into ctx, where the dialog edits them; later changes made by
// the functions here stay in these copies.
void SUBPROJCFGFILLFROMPROJECT(TPROJCFGDLGCTX* ctx) {
    if (!ctx) return;
    ctx->UPDATING = true;
    // Default configurations are created in the project itself first, so that there is something
    // to copy.
    if (G_TIDE.PROJCONFIGCOUNT < 1) SUBPROJECTINITDEFAULTCONFIGS();
    ctx->COUNT = std::min<int64_t>(G_TIDE.PROJCONFIGCOUNT, PROJECT_CONFIG_CAPACITY);
    for (int64_t i = 0; i < ctx->COUNT; ++i) ctx->CONFIGS[(size_t)i] = G_TIDE.PROJCONFIGS[(size_t)i];
    // A stored active index outside the copied range falls back to the first configuration.
    ctx->ACTIVE = G_TIDE.PROJACTIVECONFIG >= 0 && G_TIDE.PROJACTIVECONFIG < ctx->COUNT ? G_TIDE.PROJACTIVECONFIG : 0;
    SUBPROJCFGREBUILDCOMBO(ctx, ctx->ACTIVE);
}

static void set_entry(GtkWidget* e, const std::string& text) {
    if (e) gtk_entry_set_text(GTK_ENTRY(e), text.c_str());
}

// Shows the active configuration in the entries and sets which buttons can be used. It overwrites
// what was typed, so a caller that wants to keep edits calls SUBPROJCFGSAVECURRENTFIELDS first.
void SUBPROJCFGLOADFIELDSTOCONTROLS(TPROJCFGDLGCTX* ctx) {
    if (!ctx) return;
    ctx->UPDATING = true;
    if (active_valid(ctx)) {
        const TPROJECTBUILDCONFIG& c = ctx->CONFIGS[(size_t)ctx->ACTIVE];
        set_entry(ctx->OUTPUTDIRENTRY, c.OUTPUTDIR);
        set_entry(ctx->OBJDIRENTRY, c.OBJDIR);
        set_entry(ctx->COMPILERFLAGSENTRY, c.COMPILERFLAGS);
        set_entry(ctx->LINKERFLAGSENTRY, c.LINKERFLAGS);
    }
    if (ctx->ADDBUTTON) gtk_widget_set_sensitive(ctx->ADDBUTTON, ctx->COUNT < PROJECT_CONFIG_CAPACITY);
    // Delete needs at least two configurations, so one remains after it. Add is greyed out once
    // the fixed capacity is reached.
    if (ctx->DELETEBUTTON) gtk_widget_set_sensitive(ctx->DELETEBUTTON, ctx->COUNT >= 2);
    // The flag is cleared unconditionally, not restored to its former value, so a caller cannot
    // rely on it still being set after this call.
    ctx->UPDATING = false;
}

// Writes the entries back to the slot ACTIVE names, so it must run before ACTIVE changes. The name
// has no entry and stays as it is; texts are trimmed, and the two folders also get uniform
// slashes.
void SUBPROJCFGSAVECURRENTFIELDS(TPROJCFGDLGCTX* ctx) {
    if (!ctx || !active_valid(ctx)) return;
    TPROJECTBUILDCONFIG& c = ctx->CONFIGS[(size_t)ctx->ACTIVE];
    c.OUTPUTDIR = FNNORMALIZESLASHES(entry_text(ctx->OUTPUTDIRENTRY));
    c.OBJDIR = FNNORMALIZESLASHES(entry_text(ctx->OBJDIRENTRY));
    c.COMPILERFLAGS = entry_text(ctx->COMPILERFLAGSENTRY);
    c.LINKERFLAGS = entry_text(ctx->LINKERFLAGSENTRY);
}

// Refills the combo from ctx, selects index and loads its fields. Typed text is not saved here.
void SUBPROJCFGREBUILDCOMBO(TPROJCFGDLGCTX* ctx, int64_t index) {
    if (!ctx || !ctx->CONFIGCOMBO) return;
    // Clearing the combo and selecting a row both emit "changed". Without the flag, the handler
    // would take this for a choice by the user and save the entries into a configuration they do
    // not belong to.
    ctx->UPDATING = true;
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(ctx->CONFIGCOMBO);
    gtk_combo_box_text_remove_all(combo);
    for (int64_t i = 0; i < ctx->COUNT; ++i) gtk_combo_box_text_append_text(combo, ctx->CONFIGS[(size_t)i].NAME.c_str());
    // An index out of range becomes 0. With no configurations ACTIVE is still 0, but active_valid
    // rejects it and nothing is selected.
    if (index < 0 || index >= ctx->COUNT) index = 0;
    ctx->ACTIVE = index;
    if (ctx->COUNT > 0) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), (gint)index);
    ctx->UPDATING = false;
    SUBPROJCFGLOADFIELDSTOCONTROLS(ctx);
}

void CBONPROJCFGCOMBOCHANGED(GtkComboBox* combo, gpointer data) {
    auto* ctx = static_cast<TPROJCFGDLGCTX*>(data);
    if (!ctx || ctx->UPDATING || !combo) return;
    gint a = gtk_combo_box_get_active(combo);
    // GTK reports -1 when no row is active. Choosing the current row again is ignored, so the
    // entries are not reloaded.
    if (a < 0 || a >= ctx->COUNT || a == ctx->ACTIVE) return;
    // The order matters: the entries still show the old configuration, so they are saved under the
    // old ACTIVE before the index moves and the new fields are loaded.
    SUBPROJCFGSAVECURRENTFIELDS(ctx);
    ctx->ACTIVE = a;
    SUBPROJCFGLOADFIELDSTOCONTROLS(ctx);
}

// Adds a configuration and makes it the active one. It returns false, with ctx unchanged, for a
// blank name, a full table or a name that differs from an existing one at most in ASCII case, such
// as "debug" beside "Debug".
bool FNPROJCFGADDNAMED(TPROJCFGDLGCTX* ctx, const std::string& typed) {
    std::string name = FNTRIMWHITE(typed);
    if (!ctx || name.empty() || ctx->COUNT >= PROJECT_CONFIG_CAPACITY) return false;
    for (int64_t i = 0; i < ctx->COUNT; ++i)
        if (FNASCIIEQUALNOCASE(ctx->CONFIGS[(size_t)i].NAME, name)) return false;
    // The folders follow from the name: "Win64" gets "Bin/Win64" and "Obj/Win64".
    TPROJECTBUILDCONFIG c{name, "Bin/" + name, "Obj/" + name, "", ""};
    // The compiler and linker flags are inherited from the active configuration as stored in ctx,
    // not as typed in the entries.
    if (active_valid(ctx)) {
        c.COMPILERFLAGS = ctx->CONFIGS[(size_t)ctx->ACTIVE].COMPILERFLAGS;
        c.LINKERFLAGS = ctx->CONFIGS[(size_t)ctx->ACTIVE].LINKERFLAGS;
    }
    ctx->CONFIGS[(size_t)ctx->COUNT] = c;
    ctx->COUNT++;
    // COUNT has already grown, so COUNT - 1 is the slot just filled.
    SUBPROJCFGREBUILDCOMBO(ctx, ctx->COUNT - 1);
    return true;
}

void CBONPROJCFGADDCLICKED(GtkButton* button, gpointer data) {
    auto* ctx = static_cast<TPROJCFGDLGCTX*>(data);
    if (!ctx || ctx->COUNT >= PROJECT_CONFIG_CAPACITY) return;
    // Saving first lets the new configuration inherit flags typed a moment ago, and keeps those
    // edits when the rebuild reloads the entries.
    if (!ctx->UPDATING) SUBPROJCFGSAVECURRENTFIELDS(ctx);
    std::string name;
    if (FNPROMPTPROJECTTEXT(GTK_WINDOW(toplevel_window(GTK_WIDGET(button))),
                            FNLANGSTR("PROJ_CFG_ADD_TITLE", "Add Build Configuration"),
                            FNLANGSTR("COMMON_CREATE", "Create"),
                            FNLANGSTR("PROJ_CFG_NAME_PROMPT", "Configuration Name:"), "", "e.g. Win64_Release", 6, name))
        FNPROJCFGADDNAMED(ctx, name);
}

// Removes the active configuration without saving the entries, since their content goes with it.
// The last remaining configuration cannot be removed.
void CBONPROJCFGDELCLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<TPROJCFGDLGCTX*>(data);
    if (!ctx || ctx->COUNT <= 1 || !active_valid(ctx)) return;
    // Later entries move down one slot to keep the used range without gaps; the freed last slot is
    // then reset.
    for (int64_t i = ctx->ACTIVE; i + 1 < ctx->COUNT; ++i) ctx->CONFIGS[(size_t)i] = ctx->CONFIGS[(size_t)i + 1];
    ctx->CONFIGS[(size_t)--ctx->COUNT] = TPROJECTBUILDCONFIG{};
    // The entry that moved into the gap becomes active, or the new last one if the end was
    // removed. With three entries, deleting index 0 keeps 0, while deleting index 2 leaves COUNT 2
    // and selects 1.
    SUBPROJCFGREBUILDCOMBO(ctx, ctx->ACTIVE < ctx->COUNT ? ctx->ACTIVE : ctx->COUNT - 1);
}

void CBONPROJUSECONFIGSTOGGLED(GtkToggleButton* check, gpointer data) {
    auto* ctx = static_cast<TPROJCFGDLGCTX*>(data);
    if (!ctx || !check) return;
    // The project-wide flags and the configuration frame are alternatives, so one is hidden as the
    // other appears. Showing the frame also refreshes its fields from ctx.
    if (gtk_toggle_button_get_active(check)) {
        if (ctx->FLAGSGRID) gtk_widget_hide(ctx->FLAGSGRID);
        if (ctx->CONFIGFRAME) gtk_widget_show_all(ctx->CONFIGFRAME);
        SUBPROJCFGLOADFIELDSTOCONTROLS(ctx);
    } else {
        if (ctx->CONFIGFRAME) gtk_widget_hide(ctx->CONFIGFRAME);
        if (ctx->FLAGSGRID) gtk_widget_show(ctx->FLAGSGRID);
    }
}

// ---------------------------------------------------------------------------
// Folder lists

std::string FNCHOOSEPROJECTFOLDER(GtkWidget* parent, const std::string& title) {
    // Runs a modal folder chooser and returns the chosen folder in UTF-8, or an empty string when
    // the user cancels or the choice has no local path.
    GtkWidget* dlg = gtk_file_chooser_dialog_new(
        title.c_str(), GTK_WINDOW(toplevel_window(parent)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNLANGSTR("COMMON_SELECT", "Select").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    std::string start = FNUTF8TOOSPATH(G_TIDE.PROJDIR);
    // The chooser starts in the project folder if one is set and exists on disk; otherwise GTK
    // picks the starting place.
    if (!G_TIDE.PROJDIR.empty() && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), start.c_str());
    std::string folder;
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        // The name is a newly allocated string in the system's file name encoding, null when there
        // is none; g_free accepts null.
        gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
        if (f) folder = FNOSTOUTF8PATH(f);
        g_free(f);
    }
    gtk_widget_destroy(dlg);
    return folder;
}

void SUBPROJSETUPCOMPACTSCROLL(GtkWidget* scrolled, int height) {
    if (!scrolled) return;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    // Without natural size propagation the list keeps its compact height however many folders it
    // holds, and scrolls instead of stretching the dialog.
    g_object_set(scrolled, "propagate-natural-width", FALSE, "propagate-natural-height", FALSE, nullptr);
    gtk_widget_set_size_request(scrolled, -1, height);
}

// Serves both folder lists: library selects the height and the title the Add button's chooser
// shows, while removal is shared. The list pointer goes to the handlers, so it must outlive the
// buttons.
GtkWidget* FNBUILDPROJDIRLIST(TPROJDIRLISTCTX* list, const std::vector<std::string>& dirs, bool library) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    SUBPROJSETUPCOMPACTSCROLL(sw, library ? 84 : 96);
    list->LISTBOX = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list->LISTBOX), GTK_SELECTION_SINGLE);
    gtk_container_add(GTK_CONTAINER(sw), list->LISTBOX);
    gtk_widget_set_hexpand(sw, TRUE);
    gtk_box_pack_start(GTK_BOX(box), sw, TRUE, TRUE, 0);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* add = gtk_button_new_with_label(FNLANGSTR("COMMON_ADD_ELLIPSIS", "Add...").c_str());
    list->REMOVEBUTTON = gtk_button_new_with_label(FNLANGSTR("COMMON_DELETE", "Delete").c_str());
    gtk_box_pack_start(GTK_BOX(buttons), add, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), list->REMOVEBUTTON, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    g_signal_connect(add, "clicked", G_CALLBACK(library ? CBONPROJLIBADDCLICKED : CBONPROJINCADDCLICKED), list);
    g_signal_connect(list->REMOVEBUTTON, "clicked", G_CALLBACK(CBONPROJINCREMOVECLICKED), list);
    list->COUNT = 0;
    list->DIRS.clear();
    // Stored folders pass through the same function as newly chosen ones, so they are normalised
    // alike and duplicates drop out.
    for (const std::string& d : dirs) SUBPROJINCCTXADD(list, d);
    SUBREFRESHPROJINCLISTBOX(list, 0);
    return box;
}

void SUBPROJINCCTXADD(TPROJDIRLISTCTX* list, const std::string& folder) {
    if (!list) return;
    // The folder is stored relative to the project where FNMAKERELATIVEPATH yields that, with
    // uniform slashes. Trailing slashes are then removed, so "inc/" becomes "inc", but "/" and
    // "C:/" keep theirs because it is part of the root.
    std::string d = FNNORMALIZESLASHES(FNMAKERELATIVEPATH(G_TIDE.PROJDIR, FNTRIMWHITE(folder)));
    while (d.size() > 1 && d.back() == '/' && !(d.size() == 3 && d[1] == ':')) d.pop_back();
    if (d.empty()) return;
    // Duplicates are looked for after normalising; otherwise "inc" and "inc/" could both enter the
    // list.
    for (const std::string& have : list->DIRS)
        if (FNPATHSEQUAL(have, d)) return;
    list->DIRS.push_back(d);
    // COUNT mirrors the size of DIRS and has to be updated with each change, since the index
    // checks use it.
    list->COUNT = (int64_t)list->DIRS.size();
}

// Rebuilds the rows from DIRS in the same order, so a row's index is also its index in DIRS.
// Removal depends on this.
void SUBREFRESHPROJINCLISTBOX(TPROJDIRLISTCTX* list, int64_t index) {
    if (!list || !list->LISTBOX) return;
    // GTK returns a separate list of the children, so destroying rows while walking it does not
    // disturb the loop.
    GList* rows = gtk_container_get_children(GTK_CONTAINER(list->LISTBOX));
    for (GList* l = rows; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(rows);
    for (const std::string& d : list->DIRS) {
        GtkWidget* label = gtk_label_new(d.c_str());
        gtk_widget_set_tooltip_text(label, d.c_str());
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        g_object_set(label, "margin-start", 6, "margin-end", 6, "margin-top", 3, "margin-bottom", 3, nullptr);
        // The list box wraps each label in a row of its own, which is what the selection calls
        // work with.
        gtk_container_add(GTK_CONTAINER(list->LISTBOX), label);
    }
    gtk_widget_show_all(list->LISTBOX);
    if (list->COUNT > 0) {
        // An index out of range selects the first row; an empty list selects nothing and greys out
        // Delete.
        if (index < 0 || index >= list->COUNT) index = 0;
        gtk_list_box_select_row(GTK_LIST_BOX(list->LISTBOX),
                                gtk_list_box_get_row_at_index(GTK_LIST_BOX(list->LISTBOX), (gint)index));
    }
    if (list->REMOVEBUTTON) gtk_widget_set_sensitive(list->REMOVEBUTTON, list->COUNT > 0);
}

static void add_chosen_folder(GtkButton* button, gpointer data, const std::string& title) {
    auto* list = static_cast<TPROJDIRLISTCTX*>(data);
    if (!list) return;
    std::string folder = FNCHOOSEPROJECTFOLDER(GTK_WIDGET(button), title);
    if (folder.empty()) return;
    SUBPROJINCCTXADD(list, folder);
    // A new folder is appended, so the last row is the one to select. If the folder was already
    // listed, nothing is added and the existing last row is selected.
    SUBREFRESHPROJINCLISTBOX(list, list->COUNT - 1);
}

void CBONPROJINCADDCLICKED(GtkButton* button, gpointer list) {
    add_chosen_folder(button, list, FNLANGSTR("DLG_SELECT_INC_DIR", "Select Include Directory"));
}

void CBONPROJLIBADDCLICKED(GtkButton* button, gpointer list) {
    add_chosen_folder(button, list, FNLANGSTR("DLG_SELECT_LIB_DIR", "Select Library Directory"));
}

void CBONPROJINCREMOVECLICKED(GtkButton*, gpointer data) {
    auto* list = static_cast<TPROJDIRLISTCTX*>(data);
    if (!list || list->COUNT < 1 || !list->LISTBOX) return;
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list->LISTBOX));
    if (!row) return;
    gint i = gtk_list_box_row_get_index(row);
    if (i < 0 || i >= list->COUNT) return;
    list->DIRS.erase(list->DIRS.begin() + i);
    list->COUNT = (int64_t)list->DIRS.size();
    // The selection stays at the same position, or moves to the new last row: removing index 2 of
    // three folders selects 1. Removing the sole folder passes -1, which the refresh ignores
    // because the list is empty.
    SUBREFRESHPROJINCLISTBOX(list, i < list->COUNT ? i : list->COUNT - 1);
}
