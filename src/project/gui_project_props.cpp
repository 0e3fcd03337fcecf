// The Project Properties dialog: every setting of the open project on controls and working copies,
// stored only by Save.
#include "project/gui_project_props.h"

#include "codeintel/fb_intellisense.h"
#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "project/gui_project.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"

namespace {
// The encoding box is filled from this array in order, so a row number in the box is also an index
// here. The first entry serves as the fallback both when reading and when storing.
const char* const kEncodings[] = {"UTF-8", "Windows-1251", "Windows-1252", "Windows-1250", "CP866",
                                  "CP437", "KOI8-R",       "UTF-16LE",     "UTF-32LE",     "ISO-8859-1"};

// The controls of one run of the dialog.
struct TPROJPROPSDLG {
    // The widget pointers are borrowed: the widgets belong to the dialog and are gone once it is
    // destroyed, so they must be read before that.
    GtkWidget* NAME{nullptr};
    GtkWidget* BUILDMODE{nullptr};
    GtkWidget* TARGET{nullptr};
    GtkWidget* OUTPUT{nullptr};
    GtkWidget* ENCODING{nullptr};
    GtkWidget* COMPILERFLAGS{nullptr};
    GtkWidget* LINKERFLAGS{nullptr};
    GtkWidget* RUNARGS{nullptr};
    GtkWidget* WORKDIR{nullptr};
    GtkWidget* ENVPATH{nullptr};
    // Working copy of the build configurations. Its address is handed to signal handlers, so this
    // struct must stay in place and outlive the widgets.
    TPROJCFGDLGCTX CFG;
    // The two directory lists are edited as copies as well; the project's own lists change only in
    // store_dialog.
    TPROJDIRLISTCTX INCDIRS;
    TPROJDIRLISTCTX LIBDIRS;
};
}  // namespace

intptr_t FNPROJECTENCODINGINDEX(const std::string& encoding) {
    std::string up = FNASCIIUPPER(FNTRIMWHITE(encoding));
    // Starts at 1 because index 0 is already the answer for anything unmatched, "UTF-8" itself
    // included. Case and outer blanks do not matter: " cp866 " gives 4.
    for (intptr_t i = 1; i < (intptr_t)G_N_ELEMENTS(kEncodings); ++i)
        if (up == FNASCIIUPPER(kEncodings[i])) return i;
    return 0;
}

// Text is trimmed, so a field holding only blanks counts as empty for the callers.
static std::string text_of(GtkWidget* entry) { return FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(entry))); }

static GtkWidget* label_for(const char* key, const char* english) {
    GtkWidget* l = gtk_label_new(FNLANGSTR(key, english).c_str());
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    return l;
}

static GtkWidget* entry_with(const std::string& text, const char* placeholder = nullptr) {
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(e), text.c_str());
    if (placeholder) gtk_entry_set_placeholder_text(GTK_ENTRY(e), placeholder);
    gtk_widget_set_hexpand(e, TRUE);
    return e;
}

// The row number is the value stored in the project, so the order of the items must not change. A
// stored value outside the list selects row 0: with five items, 7 becomes 0.
static GtkWidget* combo_with(std::initializer_list<std::pair<const char*, const char*>> items, intptr_t active) {
    GtkWidget* c = gtk_combo_box_text_new();
    // An item without a key shows its English text untranslated.
    for (const auto& [key, english] : items)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), key ? FNLANGSTR(key, english).c_str() : english);
    gtk_combo_box_set_active(GTK_COMBO_BOX(c), active >= 0 && active < (intptr_t)items.size() ? (gint)active : 0);
    return c;
}

static GtkWidget* new_grid(int row_spacing) {
    GtkWidget* g = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(g), row_spacing);
    gtk_grid_set_column_spacing(GTK_GRID(g), 10);
    gtk_container_set_border_width(GTK_CONTAINER(g), 12);
    return g;
}

// The entry found among the children of a grid built by FNBUILDPROJCFGFLAGSGRID, in row order.
static GtkWidget* flags_entry(GtkWidget* grid, int row) { return gtk_grid_get_child_at(GTK_GRID(grid), 1, row); }

// Builds the first page from the project's current values and fills d with the controls that
// store_dialog reads later. The grid holds the basic fields in rows 0 to 4, the configuration
// parts in rows 5 to 7 and the directory lists in rows 8 and 9.
static GtkWidget* build_general_page(TPROJPROPSDLG& d) {
    GtkWidget* g = new_grid(8);
    d.NAME = entry_with(G_TIDE.PROJNAME);
    d.BUILDMODE = combo_with({{"PROJ_BUILD_MODE_SINGLE", "Direct Compilation (All Modules, no .o)"},
                              {"PROJ_BUILD_MODE_MULTI", "Incremental Build (Separate .o compilation)"}},
                             G_TIDE.PROJBUILDMODE);
    d.TARGET = combo_with({{"PROJ_TARGET_CONSOLE", "Console Executable"},
                           {"PROJ_TARGET_GUI", "GUI Executable (-s gui)"},
                           {"PROJ_TARGET_LIB", "Static Library (-lib)"},
                           {"PROJ_TARGET_DLL", "Dynamic Library (-dll / -dylib)"},
                           {"PROJ_TARGET_DEFAULT", "Default (No target flags)"}},
                          G_TIDE.PROJTARGETTYPE);
    d.OUTPUT = entry_with(G_TIDE.PROJOUTPUTNAME);
    d.ENCODING = gtk_combo_box_text_new();
    for (const char* e : kEncodings) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(d.ENCODING), e);
    gtk_combo_box_set_active(GTK_COMBO_BOX(d.ENCODING), (gint)FNPROJECTENCODINGINDEX(G_TIDE.PROJENCODING));
    // The controls are created above and only placed here. Five entries fill rows 0 to 4; the rows
    // after them are fixed numbers, so another entry means moving those down too.
    const std::pair<GtkWidget*, std::pair<const char*, const char*>> rows[] = {
        {d.NAME, {"PROJ_PROPS_NAME_LBL", "Project Name:"}},
        {d.BUILDMODE, {"PROJ_PROPS_BUILD_MODE_LBL", "Build Mode:"}},
        {d.TARGET, {"PROJ_PROPS_TARGET_LBL", "Target Type:"}},
        {d.OUTPUT, {"PROJ_PROPS_OUTPUT_LBL", "Output Binary Name:"}},
        {d.ENCODING, {"PROJ_PROPS_ENCODING_LBL", "Project Encoding:"}},
    };
    int r = 0;
    for (const auto& [control, label] : rows) {
        gtk_grid_attach(GTK_GRID(g), label_for(label.first, label.second), 0, r, 1, 1);
        gtk_grid_attach(GTK_GRID(g), control, 1, r++, 1, 1);
    }
    d.CFG.USECONFIGSCHECK = gtk_check_button_new_with_label(
        FNLANGSTR("PROJ_PROPS_USE_CONFIGS_CHK", "Use Build Configurations (Debug / Release & separate Bin/Obj folders)")
            .c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d.CFG.USECONFIGSCHECK), G_TIDE.PROJUSEBUILDCONFIGS);
    gtk_grid_attach(GTK_GRID(g), d.CFG.USECONFIGSCHECK, 0, 5, 2, 1);
    GtkWidget* flags = FNBUILDPROJCFGFLAGSGRID(&d.CFG);
    // The flag entries are made by the grid builder, so they are looked up by position: row 0
    // holds the compiler flags and row 1 the linker flags.
    d.COMPILERFLAGS = flags_entry(flags, 0);
    d.LINKERFLAGS = flags_entry(flags, 1);
    gtk_grid_attach(GTK_GRID(g), flags, 0, 6, 2, 1);
    gtk_grid_attach(GTK_GRID(g), FNBUILDPROJCFGFRAME(&d.CFG), 0, 7, 2, 1);
    SUBPROJCFGFILLFROMPROJECT(&d.CFG);
    // Connected last, after the box has its initial state and the fields are filled, so setting up
    // the page does not run the handler as if the user had clicked.
    g_signal_connect(d.CFG.USECONFIGSCHECK, "toggled", G_CALLBACK(CBONPROJUSECONFIGSTOGGLED), &d.CFG);
    // Each entry pairs the working list to fill with the project list it starts from, plus a flag
    // that marks library directories.
    const struct {
        const char* key;
        const char* english;
        TPROJDIRLISTCTX* list;
        const std::vector<std::string>* dirs;
        bool library;
    } lists[] = {
        {"PROJ_PROPS_INC_DIRS_LBL", "Additional Include Directories:", &d.INCDIRS, &G_TIDE.PROJINCLUDEDIRS, false},
        {"PROJ_PROPS_LIB_DIRS_LBL", "Additional Library Directories (-p):", &d.LIBDIRS, &G_TIDE.PROJLIBDIRS, true},
    };
    r = 8;
    for (const auto& l : lists) {
        GtkWidget* label = label_for(l.key, l.english);
        gtk_widget_set_valign(label, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(g), label, 0, r, 1, 1);
        gtk_grid_attach(GTK_GRID(g), FNBUILDPROJDIRLIST(l.list, *l.dirs, l.library), 1, r++, 1, 1);
    }
    return g;
}

static GtkWidget* browse_button(const char* key, const char* english, GtkWidget* entry, GCallback cb) {
    GtkWidget* b = gtk_button_new_with_label(FNLANGSTR(key, english).c_str());
    // The entry is passed as user data, so a click handler knows which field to change.
    g_signal_connect(b, "clicked", cb, entry);
    return b;
}

// Each label spans both columns with its field in the row below. The working directory and search
// path share that row with a button; the arguments take the full width.
static GtkWidget* build_run_page(TPROJPROPSDLG& d) {
    GtkWidget* g = new_grid(10);
    d.RUNARGS = entry_with(G_TIDE.PROJRUNARGS, "--help -v");
    d.WORKDIR = entry_with(G_TIDE.PROJRUNWORKDIR);
    d.ENVPATH = entry_with(G_TIDE.PROJRUNENVPATH, "C:/msys64/mingw64/bin;libs/bin");
    gtk_grid_attach(GTK_GRID(g),
                    label_for("DBG_RUN_ARGS_LBL", "Command-line arguments (passed to COMMAND$):"), 0, 0, 2, 1);
    gtk_grid_attach(GTK_GRID(g), d.RUNARGS, 0, 1, 2, 1);
    gtk_grid_attach(GTK_GRID(g),
                    label_for("DBG_RUN_WORKDIR_LBL", "Working directory (leave empty for executable's folder):"), 0,
                    2, 2, 1);
    gtk_grid_attach(GTK_GRID(g), d.WORKDIR, 0, 3, 1, 1);
    gtk_grid_attach(GTK_GRID(g),
                    browse_button("COMMON_BROWSE", "Browse...", d.WORKDIR, G_CALLBACK(CBONPROJBROWSEWORKDIRCLICKED)),
                    1, 3, 1, 1);
    gtk_grid_attach(GTK_GRID(g),
                    label_for("PROJ_PROPS_ENV_PATH_LBL",
                              "Extra DLL / Library Search PATH (separated by ';', e.g. GTK3/bin):"),
                    0, 4, 2, 1);
    gtk_grid_attach(GTK_GRID(g), d.ENVPATH, 0, 5, 1, 1);
    gtk_grid_attach(GTK_GRID(g),
                    browse_button("COMMON_ADD_ELLIPSIS", "Add...", d.ENVPATH,
                                  G_CALLBACK(CBONPROJAPPENDENVPATHDIRCLICKED)),
                    1, 5, 1, 1);
    return g;
}

// The chosen folder relative to the project folder (a folder outside it stays absolute).
static std::string project_relative(const std::string& folder) {
    return FNNORMALIZESLASHES(FNMAKERELATIVEPATH(G_TIDE.PROJDIR, folder));
}

void CBONPROJBROWSEWORKDIRCLICKED(GtkButton* button, gpointer entry) {
    if (!entry) return;
    std::string folder =
        FNCHOOSEPROJECTFOLDER(GTK_WIDGET(button), FNLANGSTR("DBG_DLG_WORKDIR_TITLE", "Select Working Directory"));
    // The chosen folder replaces the old text, while a cancelled choice leaves the field alone.
    // Only the entry changes here; the project gets the value on Save.
    if (!folder.empty()) gtk_entry_set_text(GTK_ENTRY(entry), project_relative(folder).c_str());
}

void CBONPROJAPPENDENVPATHDIRCLICKED(GtkButton* button, gpointer entry) {
    if (!entry) return;
    std::string folder =
        FNCHOOSEPROJECTFOLDER(GTK_WIDGET(button), FNLANGSTR("PROJ_DLG_SELECT_DLL_DIR", "Select DLL / Library Directory"));
    if (folder.empty()) return;
    std::string old = text_of(GTK_WIDGET(entry));
    std::string rel = project_relative(folder);
    // Adds to the end of the list instead of replacing it: "libs/bin" plus "tools" becomes
    // "libs/bin;tools". With an empty field there is no leading separator.
    gtk_entry_set_text(GTK_ENTRY(entry), (old.empty() ? rel : old + ";" + rel).c_str());
}

// Save: every field in its fixed order, then the .fbp and the views that show the project.
static void store_dialog(TPROJPROPSDLG& d) {
    std::string name = text_of(d.NAME);
    // A blank name is ignored and the project keeps its old one.
    if (!name.empty()) G_TIDE.PROJNAME = name;
    G_TIDE.PROJBUILDMODE = gtk_combo_box_get_active(GTK_COMBO_BOX(d.BUILDMODE));
    G_TIDE.PROJTARGETTYPE = gtk_combo_box_get_active(GTK_COMBO_BOX(d.TARGET));
    G_TIDE.PROJOUTPUTNAME = text_of(d.OUTPUT);
    gint enc = gtk_combo_box_get_active(GTK_COMBO_BOX(d.ENCODING));
    // The box reports -1 when no row is active, so the index is checked before use and falls back
    // to the first encoding.
    G_TIDE.PROJENCODING = kEncodings[enc >= 0 && enc < (gint)G_N_ELEMENTS(kEncodings) ? enc : 0];
    G_TIDE.PROJCOMPILERFLAGS = text_of(d.COMPILERFLAGS);
    G_TIDE.PROJLINKERFLAGS = text_of(d.LINKERFLAGS);
    G_TIDE.PROJRUNARGS = text_of(d.RUNARGS);
    G_TIDE.PROJRUNWORKDIR = FNNORMALIZESLASHES(text_of(d.WORKDIR));
    G_TIDE.PROJRUNENVPATH = FNNORMALIZESLASHES(text_of(d.ENVPATH));
    // The debugger keeps its own copy of the run settings, so it is updated along with the
    // project.
    G_TDBG.EXEARGS = G_TIDE.PROJRUNARGS;
    // The project keeps the folder as entered, while the debugger gets the resolved path. An empty
    // setting stays empty and is not resolved, since empty means the executable's folder.
    G_TDBG.WORKDIR =
        G_TIDE.PROJRUNWORKDIR.empty() ? "" : FNNORMALIZESLASHES(FNRESOLVEPROJECTPATH(G_TIDE.PROJRUNWORKDIR));
    // Edits still on screen have to reach the working copy before the loop below copies the
    // configurations into the project, or the last changes would be lost.
    if (!d.CFG.UPDATING) SUBPROJCFGSAVECURRENTFIELDS(&d.CFG);
    G_TIDE.PROJUSEBUILDCONFIGS = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.CFG.USECONFIGSCHECK));
    G_TIDE.PROJCONFIGCOUNT = (intptr_t)d.CFG.COUNT;
    // Only the first COUNT slots are copied, and PROJCONFIGCOUNT was set to the same number just
    // above, so count and contents agree.
    for (int64_t i = 0; i < d.CFG.COUNT; ++i) G_TIDE.PROJCONFIGS[(size_t)i] = d.CFG.CONFIGS[(size_t)i];
    G_TIDE.PROJACTIVECONFIG = (intptr_t)d.CFG.ACTIVE;
    // Cleared before refilling, so directories removed in the dialog disappear and the kept ones
    // are not added a second time.
    SUBPROJECTCLEARINCLUDEDIRS();
    for (const std::string& dir : d.INCDIRS.DIRS) FNPROJECTADDINCLUDEDIR(dir);
    SUBPROJECTCLEARLIBDIRS();
    for (const std::string& dir : d.LIBDIRS.DIRS) FNPROJECTADDLIBDIR(dir);
    G_TIDE.PROJMODIFIED = true;
    // The new values are already in memory at this point, so the views below are refreshed whether
    // or not the file was written; only the success message depends on the result.
    bool saved = FNPROJECTSAVE("");
    SUBSYNCTOOLBARPROJECTCONFIGS();
    SUBREFRESHPROJECTTREE();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    if (saved) SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_PROPS_SAVED", "Project properties saved."));
}

static void remember_size(GtkWidget* dlg) {
    gint w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(dlg), &w, &h);
    // Sizes under 360 by 300 are not remembered: 350 by 500 is dropped for its width alone.
    if (w < 360 || h < 300) return;
    // An unchanged size returns early and saves writing the preferences again.
    if (w == G_TIDE.PROJPROPSDLGWIDTH && h == G_TIDE.PROJPROPSDLGHEIGHT) return;
    G_TIDE.PROJPROPSDLGWIDTH = w;
    G_TIDE.PROJPROPSDLGHEIGHT = h;
    SUBSAVEIDEPREFERENCESTOINI();
}

// Runs the dialog from start to finish: build both pages from the project, wait for the answer,
// store on Save, then remember the size and clean up. Cancel skips only the storing.
void SUBDIALOGPROJECTPROPERTIES() {
    if (!G_TIDE.PROJLOADED) {
        SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_NO_ACTIVE", "No active project to configure."));
        return;
    }
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNLANGSTR("PROJ_PROPS_TITLE", "Project Properties").c_str(),
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr, GTK_DIALOG_MODAL,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_SAVE", "Save").c_str(),
        GTK_RESPONSE_ACCEPT, nullptr);
    SUBAPPLYADAPTIVEDIALOGSIZE(dlg, G_TIDE.PROJPROPSDLGWIDTH, G_TIDE.PROJPROPSDLGHEIGHT);
    // One heap object serves the whole run, so the pointers into it that the signal handlers hold
    // stay valid until it is deleted at the end.
    auto* d = new TPROJPROPSDLG();
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget* nb = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(area), nb, TRUE, TRUE, 6);
    gtk_notebook_append_page(GTK_NOTEBOOK(nb), FNWRAPWIDGETINDIALOGSCROLL(build_general_page(*d)),
                             gtk_label_new(FNLANGSTR("PROJ_PROPS_TAB_BUILD", "General & Build").c_str()));
    gtk_notebook_append_page(GTK_NOTEBOOK(nb), FNWRAPWIDGETINDIALOGSCROLL(build_run_page(*d)),
                             gtk_label_new(FNLANGSTR("PROJ_PROPS_TAB_RUN", "Run & Environment").c_str()));
    gtk_widget_show_all(area);
    // Has to follow the show-all call, which would make both parts visible again. With build
    // configurations on, the plain flags grid is hidden; with them off, the configuration frame
    // is.
    gtk_widget_hide(G_TIDE.PROJUSEBUILDCONFIGS ? d->CFG.FLAGSGRID : d->CFG.CONFIGFRAME);
    gint answer = gtk_dialog_run(GTK_DIALOG(dlg));
    // A project closed from a nested loop meanwhile has nothing left to store into.
    if (answer == GTK_RESPONSE_ACCEPT && G_TIDE.PROJLOADED) store_dialog(*d);
    d->INCDIRS.DIRS.clear();
    d->LIBDIRS.DIRS.clear();
    // Needs a living window, so it comes before the destroy call. The size is kept after Cancel as
    // well.
    remember_size(dlg);
    gtk_widget_destroy(dlg);
    // Deleted only after the dialog is destroyed, because its widgets have handlers that point
    // into this object.
    delete d;
}

void CBCTXPROJPROPS(GtkMenuItem*, gpointer) { SUBDIALOGPROJECTPROPERTIES(); }
