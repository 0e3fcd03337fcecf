// The buttons of the preset list, the folder lists and the path entries, with their prompt and choosers.
#include <algorithm>
#include <cstring>

#include "settings/prefs_dialog.h"

#include "debugger/dbg_core.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"

namespace {

// A preset name is stored as "PresetN=name|flags": a bar in the name would split it when read back.
void refuse_bar(GtkEditable* editable, gpointer) {
    // The returned text is a fresh allocation, so it has to be freed here; the scan below needs it
    // until the length comparison is done.
    gchar* text = gtk_editable_get_chars(editable, 0, -1);
    std::string kept;
    // Going byte by byte is fine for UTF-8, since an ASCII bar never occurs inside a multi-byte
    // character. Typing or pasting "a|b" leaves "ab".
    for (const char* c = text; *c; ++c)
        if (*c != '|') kept += *c;
    // The lengths differ exactly when at least one bar was dropped. Text without a bar returns
    // early and the entry is not touched.
    bool had_bar = kept.size() != strlen(text);
    g_free(text);
    if (!had_bar) return;
    gint caret = gtk_editable_get_position(editable);
    // Setting the text emits "changed" again, which would re-enter this handler. Blocking matches
    // both the function and its data, so the null here must equal the data given when the signal
    // was connected.
    g_signal_handlers_block_by_func(editable, (gpointer)refuse_bar, nullptr);
    gtk_entry_set_text(GTK_ENTRY(editable), kept.c_str());
    g_signal_handlers_unblock_by_func(editable, (gpointer)refuse_bar, nullptr);
    // Replacing the text loses the caret, so it is put back. Positions count characters, not
    // bytes, hence g_utf8_strlen; a caret of 3 over a kept text of "ab" is cut to 2.
    gtk_editable_set_position(editable, std::min<gint>(caret, (gint)g_utf8_strlen(kept.c_str(), -1)));
}

// The caller owns the dialog and must destroy it after running it. Only GTK_RESPONSE_ACCEPT means
// a choice was made; the callers treat every other response as a cancel.
GtkWidget* new_chooser(GtkWindow* parent, const std::string& title, GtkFileChooserAction action) {
    return gtk_file_chooser_dialog_new(title.c_str(), parent, action, FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(),
                                       GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_SELECT", "Select").c_str(),
                                       GTK_RESPONSE_ACCEPT, nullptr);
}

// The converter is a parameter because the folder choosers and the executable chooser turn UTF-8
// into an OS path with different functions.
void start_in_last_dir(GtkWidget* chooser, std::string (*to_os)(const std::string&)) {
    if (G_TIDE.LASTDIR.empty()) return;
    std::string os = to_os(G_TIDE.LASTDIR);
    // The remembered folder may have been deleted or renamed since; the chooser then keeps its own
    // starting place.
    if (g_file_test(os.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), os.c_str());
}

// Runs a folder chooser; the chosen folder in UTF-8 "/" form, empty when none was chosen.
std::string choose_folder(GtkButton* button, const std::string& title) {
    GtkWidget* chooser = new_chooser(FNPREFSTOPLEVELOF(button), title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    start_in_last_dir(chooser, FNUTF8TOOSPATH);
    std::string chosen;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        // The name can be null even after an accept, and then the result stays empty as on a
        // cancel. The conversion to UTF-8 comes before the slashes are normalized, and g_free
        // accepts null.
        if (name) chosen = FNNORMALIZESLASHES(FNOSTOUTF8PATH(name));
        g_free(name);
    }
    gtk_widget_destroy(chooser);
    return chosen;
}

// Shared by the include and library lists, which differ only in their context and title. A
// cancelled chooser changes neither the list nor LASTDIR.
void add_chosen_folder(GtkButton* button, gpointer data, const char* key, const char* english) {
    auto* ctx = static_cast<TGLOBINCCTX*>(data);
    if (!ctx) return;
    std::string folder = choose_folder(button, FNLANGSTR(key, english));
    if (folder.empty()) return;
    G_TIDE.LASTDIR = folder;
    SUBGLOBINCCTXADD(ctx, folder);
    // The last index is passed on so that the refreshed list points at its newest end.
    SUBREFRESHGLOBINCLISTBOX(ctx, ctx->COUNT - 1);
}

}  // namespace

// Both strings work in two directions: they prefill the entries and receive the result. They are
// written only when the dialog is accepted with a name that is not blank; otherwise they stay as
// they were and the function returns false.
bool FNPROMPTBUILDPRESETDIALOG(GtkWindow* parent, const std::string& title, std::string& name, std::string& flags) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        title.c_str(), parent, (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_OK", "OK").c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 400, 160);
    // Works together with activates-default on the flags entry: pressing Enter there gives the
    // same response as the OK button.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 10);
    GtkWidget* name_entry = FNPREFSENTRY(name, FNLANGSTR("DLG_PRESET_NAME_PH", "e.g. Release 64-bit"));
    // The data must stay null, because refuse_bar blocks itself by matching this function and this
    // data.
    g_signal_connect(name_entry, "changed", G_CALLBACK(refuse_bar), nullptr);
    GtkWidget* flags_entry = FNPREFSENTRY(flags, FNLANGSTR("DLG_PRESET_FLAGS_PH", "e.g. -O 2 -s gui"));
    gtk_entry_set_activates_default(GTK_ENTRY(flags_entry), TRUE);
    gtk_grid_attach(GTK_GRID(grid), FNPREFSLABEL(FNLANGSTR("DLG_PRESET_NAME_LBL", "Preset Name:")), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), name_entry, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), FNPREFSLABEL(FNLANGSTR("DLG_PRESET_FLAGS_LBL", "Compiler Flags:")), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), flags_entry, 1, 1, 1, 1);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid, TRUE, TRUE, 0);
    gtk_widget_show_all(grid);
    bool ok = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The entries belong to the dialog, so their text has to be read before the dialog is
        // destroyed. A name of blanks only trims to nothing and counts as a cancel.
        std::string new_name = FNTRIMBLANKS(FNPREFSENTRYTEXT(name_entry));
        if (!new_name.empty()) {
            name = new_name;
            flags = FNTRIMBLANKS(FNPREFSENTRYTEXT(flags_entry));
            ok = true;
        }
    }
    gtk_widget_destroy(dialog);
    return ok;
}

void CBONBUILDPRESETADDCLICKED(GtkButton* button, gpointer data) {
    auto* ctx = static_cast<TBUILDPRESETLISTCTX*>(data);
    // A full list ignores the click before the prompt opens, so nobody types a preset that has no
    // slot. It also keeps the write to PRESETS[COUNT] within the array.
    if (!ctx || ctx->COUNT >= BUILD_PRESET_CAPACITY) return;
    std::string name, flags;
    if (!FNPROMPTBUILDPRESETDIALOG(FNPREFSTOPLEVELOF(button), FNLANGSTR("DLG_PRESET_ADD_TITLE", "Add Compiler Preset"), name,
                                   flags))
        return;
    ctx->PRESETS[ctx->COUNT] = {name, flags};
    ctx->COUNT++;
    SUBREFRESHBUILDPRESETLISTBOX(ctx, ctx->COUNT - 1);
}

void CBONBUILDPRESETEDITCLICKED(GtkButton* button, gpointer data) {
    auto* ctx = static_cast<TBUILDPRESETLISTCTX*>(data);
    if (!ctx) return;
    int64_t i = FNPREFSSELECTEDROW(ctx->LISTBOX);
    // With no row selected, or an index outside the filled slots, there is nothing to edit.
    if (ctx->COUNT <= 0 || i < 0 || i >= ctx->COUNT) return;
    // The prompt works on a copy, and the slot is overwritten only after it returns true.
    TBUILDPRESET p = ctx->PRESETS[i];
    if (!FNPROMPTBUILDPRESETDIALOG(FNPREFSTOPLEVELOF(button), FNLANGSTR("DLG_PRESET_EDIT_TITLE", "Edit Compiler Preset"),
                                   p.NAME, p.FLAGS))
        return;
    ctx->PRESETS[i] = p;
    SUBREFRESHBUILDPRESETLISTBOX(ctx, i);
}

void CBONBUILDPRESETDELETECLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<TBUILDPRESETLISTCTX*>(data);
    if (!ctx) return;
    int64_t i = FNPREFSSELECTEDROW(ctx->LISTBOX);
    // The last remaining preset cannot be deleted: with a COUNT of 1 the click does nothing.
    if (ctx->COUNT < 2 || i < 0 || i >= ctx->COUNT) return;
    // Closes the gap by moving later presets down one slot. With four presets and i = 1, slots 2
    // and 3 move to 1 and 2; slot 3 keeps its old content but lies beyond the new COUNT.
    for (int64_t k = i; k + 1 < ctx->COUNT; ++k) ctx->PRESETS[k] = ctx->PRESETS[k + 1];
    ctx->COUNT--;
    // The active index has to follow its preset. If 3 is active and row 1 goes, it becomes 2; if
    // the active preset itself goes, the first one takes over.
    if (ctx->ACTIVEINDEX == i) ctx->ACTIVEINDEX = 0;
    else if (ctx->ACTIVEINDEX > i) ctx->ACTIVEINDEX--;
    if (ctx->ACTIVEINDEX < 0 || ctx->ACTIVEINDEX >= ctx->COUNT) ctx->ACTIVEINDEX = 0;
    // The selection stays at the same position, now held by the preset that followed; after
    // deleting the last row it moves to the new last one.
    SUBREFRESHBUILDPRESETLISTBOX(ctx, i < ctx->COUNT ? i : ctx->COUNT - 1);
}

static void move_preset(TBUILDPRESETLISTCTX* ctx, int64_t step) {
    if (!ctx || !ctx->LISTBOX) return;
    int64_t i = FNPREFSSELECTEDROW(ctx->LISTBOX), j = i + step;
    // Both ends are checked: the top row moving up gives j = -1, the bottom row moving down gives
    // j = COUNT, and both are ignored. The test on i matters too, as -1 plus a step of 1 would
    // give a valid j.
    if (i < 0 || i >= ctx->COUNT || j < 0 || j >= ctx->COUNT) return;
    std::swap(ctx->PRESETS[i], ctx->PRESETS[j]);
    // The active mark travels with its preset. Moving row 2 up swaps it with row 1, so an active
    // index of 2 becomes 1 and an active index of 1 becomes 2.
    if (ctx->ACTIVEINDEX == i) ctx->ACTIVEINDEX = j;
    else if (ctx->ACTIVEINDEX == j) ctx->ACTIVEINDEX = i;
    SUBREFRESHBUILDPRESETLISTBOX(ctx, j);
}

void CBONBUILDPRESETMOVEUPCLICKED(GtkButton*, gpointer data) { move_preset(static_cast<TBUILDPRESETLISTCTX*>(data), -1); }
void CBONBUILDPRESETMOVEDOWNCLICKED(GtkButton*, gpointer data) {
    move_preset(static_cast<TBUILDPRESETLISTCTX*>(data), 1);
}

void CBONGLOBINCADDCLICKED(GtkButton* button, gpointer data) {
    add_chosen_folder(button, data, "DLG_SELECT_INC_DIR", "Select Include Directory");
}

void CBONGLOBLIBADDCLICKED(GtkButton* button, gpointer data) {
    add_chosen_folder(button, data, "DLG_SELECT_LIB_DIR", "Select Library Directory");
}

// Serves both folder lists, since each Delete button passes its own context.
void CBONGLOBINCREMOVECLICKED(GtkButton*, gpointer data) {
    auto* ctx = static_cast<TGLOBINCCTX*>(data);
    if (!ctx) return;
    int64_t i = FNPREFSSELECTEDROW(ctx->LISTBOX);
    if (ctx->COUNT < 1 || i < 0 || i >= ctx->COUNT) return;
    ctx->DIRS.erase(ctx->DIRS.begin() + i);
    // COUNT mirrors the vector's size and must be updated before the refresh. Removing the only
    // folder leaves 0, so the refresh then receives -1.
    ctx->COUNT = (int64_t)ctx->DIRS.size();
    SUBREFRESHGLOBINCLISTBOX(ctx, i < ctx->COUNT ? i : ctx->COUNT - 1);
}

void CBONPREFSAPPENDEXTRAPATHCLICKED(GtkButton* button, gpointer data) {
    // The data here is the path entry itself, not a list context.
    GtkWidget* entry = static_cast<GtkWidget*>(data);
    if (!entry) return;
    std::string folder = choose_folder(button, FNLANGSTR("PROJ_DLG_SELECT_DLL_DIR", "Select DLL / Library Directory"));
    if (folder.empty()) return;
    G_TIDE.LASTDIR = folder;
    std::string now = FNTRIMBLANKS(FNPREFSENTRYTEXT(entry));
    // Appends rather than replaces, with a semicolon only when something is already there: "C:/a"
    // plus "C:/b" becomes "C:/a;C:/b".
    gtk_entry_set_text(GTK_ENTRY(entry), (now.empty() ? folder : now + ";" + folder).c_str());
}

void CBONPREFSBROWSEEXECUTABLECLICKED(GtkButton* button, gpointer data) {
    GtkWidget* entry = static_cast<GtkWidget*>(data);
    if (!entry) return;
    // The title is attached by the code that creates the button, which lets one handler serve
    // several entries. The button owns that string, so it is copied before use.
    const char* stored = button ? (const char*)g_object_get_data(G_OBJECT(button), "dlg_title") : nullptr;
    std::string title = stored ? stored : FNLANGSTR("DLG_SELECT_EXECUTABLE", "Select Executable");
    GtkWidget* chooser = new_chooser(FNPREFSTOPLEVELOF(button), title, GTK_FILE_CHOOSER_ACTION_OPEN);
#ifdef _WIN32
    GtkFileFilter* exe = gtk_file_filter_new();
    gtk_file_filter_set_name(exe, FNLANGSTR("FILTER_EXE_FILES", "Executable Files (*.exe)").c_str());
    gtk_file_filter_add_pattern(exe, "*.exe");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), exe);
#endif
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, FNLANGSTR("FILTER_ALL_FILES", "All Files (*)").c_str());
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    std::string current = FNTRIMBLANKS(FNPREFSENTRYTEXT(entry));
    // Only a value with a slash or backslash can point the chooser at a file. A bare command such
    // as "gdb" names no folder, so the chooser starts in the last one used.
    if (current.find_first_of("/\\") != std::string::npos)
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), FNDBGUTF8TOOSPATH(current).c_str());
    else
        start_in_last_dir(chooser, FNDBGUTF8TOOSPATH);
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        if (name) {
            std::string path = FNNORMALIZESLASHES(FNDBGOSTOUTF8STRING(name));
            gtk_entry_set_text(GTK_ENTRY(entry), path.c_str());
            // LASTDIR holds folders only, so the file name is cut off; a path without a folder
            // part leaves it alone.
            if (!FNEXTRACTDIR(path).empty()) G_TIDE.LASTDIR = FNEXTRACTDIR(path);
        }
        g_free(name);
    }
    gtk_widget_destroy(chooser);
}
