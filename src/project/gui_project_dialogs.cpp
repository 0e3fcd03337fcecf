// New, open and create-project dialogs; new project files from templates and adding existing files.
#include <vector>

#include "codeintel/fb_intellisense.h"
#include "editor/gui_editor.h"
#include "editor/gui_editor_private.h"
#include "project/gui_project.h"
#include "editor/encoding_utils.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

using editor_private::add_filter;

// Parent for the dialogs opened here. Null is a valid parent for a GTK dialog, so they still open
// when there is no main window.
static GtkWindow* main_window() { return G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr; }

// Guard shared by the new, open and create commands. True means a project is open and the reason
// has been logged, so the caller must return at once, before it shows a dialog or changes any
// project state.
static bool refuse_while_open() {
    if (!G_TIDE.PROJLOADED) return false;
    SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_CLOSE_FIRST", "Please close the current project first (Project -> Close Project)."));
    return true;
}

// The caller owns the returned dialog and must destroy it. The accept button answers with
// GTK_RESPONSE_ACCEPT, the one response that keep_chosen and run_chooser count as a choice.
static GtkWidget* new_chooser(const std::string& title, GtkFileChooserAction action, const std::string& accept) {
    return gtk_file_chooser_dialog_new(title.c_str(), main_window(), action,
                                       FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
                                       accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
}

static void start_in(GtkWidget* chooser, const std::string& folder) {
    // Paths are held as UTF-8 in the program, while GLib and the chooser take the system's file
    // name encoding, so the converted form is used for both the test and the call. A folder that
    // no longer exists leaves the chooser at its own default.
    std::string os = FNUTF8TOOSPATH(folder);
    if (!folder.empty() && g_file_test(os.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), os.c_str());
}

static std::vector<std::string> chosen_paths(GtkWidget* chooser) {
    std::vector<std::string> out;
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    // Each name is converted into its own string here, before the list and the names it holds are
    // freed below.
    for (GSList* l = names; l; l = l->next) out.push_back(FNOSTOUTF8PATH(static_cast<const char*>(l->data)));
    g_slist_free_full(names, g_free);
    return out;
}

// Runs while the "response" signal is being emitted, when the selection can still be read. The out
// pointer is the vector that lives in run_chooser.
static void keep_chosen(GtkDialog* chooser, gint response, gpointer out) {
    if (response == GTK_RESPONSE_ACCEPT) *static_cast<std::vector<std::string>*>(out) = chosen_paths(GTK_WIDGET(chooser));
}

// What the chooser named when it was accepted, empty otherwise. Taken as it answers: a folder
// that finishes loading before the dialog's loop returns clears the selection.
static std::vector<std::string> run_chooser(GtkWidget* chooser) {
    std::vector<std::string> files;
    // Must be connected before the dialog runs, otherwise the answer would be missed.
    gulong id = g_signal_connect(chooser, "response", G_CALLBACK(keep_chosen), &files);
    bool accepted = gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT;
    // The handler holds the address of a local vector, while the dialog lives on until the caller
    // destroys it. Disconnecting keeps a later response from writing to a dead variable.
    g_signal_handler_disconnect(chooser, id);
    if (!accepted) files.clear();
    return files;
}

// An empty string stands for a cancelled dialog; the callers test for it before they go on.
static std::string run_chooser_for_one(GtkWidget* chooser) {
    std::vector<std::string> files = run_chooser(chooser);
    return files.empty() ? "" : files.front();
}

static void remember_dir(const std::string& dir) {
    // An empty folder keeps the last one, so a cancelled dialog does not lose the starting point
    // of the next.
    if (!dir.empty()) G_TIDE.LASTDIR = dir;
}

// ---------------------------------------------------------------------------
// New, open and create-project

std::string FNPROJECTNAMEFROMFBPPATH(const std::string& fbp_path) {
    std::string name = FNEXTRACTFILENAME(fbp_path);
    size_t dot = name.rfind('.');
    // Only the last extension is cut: "demo.v2.fbp" gives "demo.v2". A name without a dot stays
    // whole, and so does one whose only dot comes first, such as ".fbp", because cutting it would
    // leave an empty project name.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Returns the chosen path with a .fbp extension, or an empty string on cancel. It creates no file;
// it only picks the path and remembers its folder.
std::string FNPROMPTSAVEFBPPATH(const std::string& title, const std::string& suggested) {
    GtkWidget* dlg = new_chooser(title, GTK_FILE_CHOOSER_ACTION_SAVE, FNLANGSTR("COMMON_SAVE", "Save"));
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dlg), TRUE);
    start_in(dlg, G_TIDE.LASTDIR);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dlg), suggested.c_str());
    add_filter(dlg, FNLANGSTR("FILTER_FBP_FILES", "FreeBASIC Project (*.fbp)"), {"*.fbp"});
    std::string path = run_chooser_for_one(dlg);
    gtk_widget_destroy(dlg);
    if (path.empty()) return "";
    // The comparison ignores case, so "demo.FBP" is kept as typed, "demo" becomes "demo.fbp" and
    // "demo.txt" becomes "demo.txt.fbp".
    if (!FNASCIIEQUALNOCASE(FNEXTRACTFILEEXT(path), ".fbp")) path += ".fbp";
    remember_dir(FNEXTRACTDIR(path));
    return path;
}

// After a creating command: the new project is the open one, or, when its file could not be written
// (the save has logged that), no project is open.
static bool take_created_project(bool saved, const std::string& path) {
    if (!saved) {
        // The project state is cleared first, because the toolbar, tree and menu updates that
        // follow have to show that no project is open.
        SUBPROJECTCLEAR();
        SUBSYNCTOOLBARPROJECTCONFIGS();
        SUBREFRESHPROJECTTREE();
        SUBUPDATEPROJECTMENUSTATE();
        return false;
    }
    // Reached only after a successful save, so a project whose file could not be written does not
    // enter the recent list.
    SUBADDRECENTPROJECT(path);
    SUBSYNCTOOLBARPROJECTCONFIGS();
    SUBREFRESHPROJECTTREE();
    SUBUPDATEPROJECTMENUSTATE();
    SUBINTELLISENSEREBUILDPROJECTASYNC();
    return true;
}

static void open_main_module() {
    // A project made from files or a folder may have no main file; then no editor tab is opened.
    if (!G_TIDE.PROJMAINFILE.empty()) SUBOPENPROJECTFILEINEDITOR(G_TIDE.PROJMAINFILE, -1, -1);
}

void SUBDIALOGNEWPROJECT() {
    if (refuse_while_open()) return;
    std::string path =
        FNPROMPTSAVEFBPPATH(FNLANGSTR("PROJ_DLG_NEW_TITLE", "New FreeBASIC Project"), "project1.fbp");
    if (path.empty()) return;
    // The create call is an argument, so it runs before take_created_project, which then either
    // shows the new project or clears the state. On failure nothing is opened and no success
    // message is logged.
    if (!take_created_project(FNPROJECTCREATEEMPTY(path, FNPROJECTNAMEFROMFBPPATH(path)), path)) return;
    SUBOPENPROJECTFILEINEDITOR("main.bas", -1, -1);
    // Brings the first sidebar page to the front; the notebook pointer may be null.
    if (G_TIDE.SIDEBARNOTEBOOK) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.SIDEBARNOTEBOOK), 0);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_CREATED", "Created new project: %1", path));
}

void SUBDIALOGOPENPROJECT() {
    if (refuse_while_open()) return;
    GtkWidget* dlg = new_chooser(FNLANGSTR("PROJ_DLG_OPEN_TITLE", "Open FreeBASIC Project"),
                                 GTK_FILE_CHOOSER_ACTION_OPEN, FNLANGSTR("COMMON_OPEN", "Open"));
    // Both spellings are listed because pattern matching can be case-sensitive, which would hide
    // files named in capitals.
    add_filter(dlg, FNLANGSTR("FILTER_FBP_FILES", "FreeBASIC Project (*.fbp)"), {"*.fbp", "*.FBP"});
    add_filter(dlg, FNLANGSTR("FILTER_ALL_FILES", "All Files (*)"), {"*"});
    start_in(dlg, G_TIDE.LASTDIR);
    std::string path = run_chooser_for_one(dlg);
    gtk_widget_destroy(dlg);
    remember_dir(FNEXTRACTDIR(path));
    if (!path.empty()) SUBOPENPROJECTBYPATH(path);
}

// Asks twice: first for the source files, then for the place of the .fbp. Cancelling either dialog
// leaves without creating anything.
void SUBDIALOGCREATEPROJECTFROMFILES() {
    if (refuse_while_open()) return;
    GtkWidget* dlg = new_chooser(FNLANGSTR("PROJ_DLG_SELECT_FILES_TITLE", "Select Files for New Project"),
                                 GTK_FILE_CHOOSER_ACTION_OPEN, FNLANGSTR("COMMON_NEXT", "Next"));
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dlg), TRUE);
    start_in(dlg, G_TIDE.LASTDIR);
    std::vector<std::string> files = run_chooser(dlg);
    gtk_widget_destroy(dlg);
    if (files.empty()) return;
    // Set before the second dialog, which starts in LASTDIR, so the save dialog opens beside the
    // first chosen file.
    remember_dir(FNEXTRACTDIR(files[0]));
    std::string path =
        FNPROMPTSAVEFBPPATH(FNLANGSTR("PROJ_DLG_SAVE_FBP_TITLE", "Save Project File (.fbp)"), "project.fbp");
    if (path.empty()) return;
    if (!take_created_project(FNPROJECTCREATEFROMFILES(path, FNPROJECTNAMEFROMFBPPATH(path), files), path)) return;
    open_main_module();
    SUBLOGOUTPUT(FNLANGFMT2("LOG_PROJ_CREATED_FILES", "Created project from files (%1): %2",
                            std::to_string(files.size()), path));
}

// The text goes through "%s" because the function takes a printf format, and a path in the
// question may contain a percent sign. Closing the box without an answer counts as no.
static bool ask_yes_no(GtkWindow* parent, const std::string& question) {
    GtkWidget* q = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
                                          question.c_str());
    gint answer = gtk_dialog_run(GTK_DIALOG(q));
    gtk_widget_destroy(q);
    return answer == GTK_RESPONSE_YES;
}

// The project file Create from Folder makes: "<folder>/<last component>.fbp" and its name.
static std::string folder_project_name(const std::string& folder) {
    // For "C:/src/demo" the name is "demo". A path with no last component, such as a bare root,
    // gives an empty name and falls back to "project".
    std::string name = FNEXTRACTFILENAME(FNNORMALIZESLASHES(folder));
    return name.empty() ? "project" : name;
}

// Returns true only when the project was created and opened; a refused replacement and a failed
// save both give false. It does not test for an open project itself, so callers do that first, as
// the folder dialog below does.
bool FNCREATEPROJECTFROMFOLDERASKING(const std::string& folder, bool recursive) {
    std::string name = folder_project_name(folder);
    // The folder "C:/src/demo" leads to "C:/src/demo/demo.fbp", built with forward slashes and
    // then turned into the platform's form.
    std::string fbp = FNTONATIVEPATH(FNNORMALIZESLASHES(folder) + "/" + name + ".fbp");
    // This path is derived from the folder and not picked in a save dialog, so no chooser has
    // asked about overwriting and the question has to be put here.
    if (FNFSFILEEXISTS(fbp) &&
        !ask_yes_no(main_window(), FNLANGFMT1("PROJ_DLG_FBP_EXISTS_REPLACE",
                                              "The project file '%1' already exists. Replace it?", fbp)))
        return false;
    if (!take_created_project(FNPROJECTCREATEFROMFOLDER(fbp, name, folder, recursive), fbp)) return false;
    open_main_module();
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_CREATED_FOLDER", "Created project from folder: %1", fbp));
    return true;
}

void SUBDIALOGCREATEPROJECTFROMFOLDER() {
    if (refuse_while_open()) return;
    GtkWidget* dlg = new_chooser(FNLANGSTR("PROJ_DLG_SELECT_FOLDER_TITLE", "Select Folder for New Project"),
                                 GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                 FNLANGSTR("PROJ_BTN_CREATE_PROJECT", "Create Project"));
    start_in(dlg, G_TIDE.LASTDIR);
    GtkWidget* check =
        gtk_check_button_new_with_label(FNLANGSTR("PROJ_CHK_RECURSIVE", "Include subfolders recursively").c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
    gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dlg), check);
    std::string folder = run_chooser_for_one(dlg);
    // The check box belongs to the dialog and dies with it, so its state is read before the
    // destroy call.
    bool recursive = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    gtk_widget_destroy(dlg);
    if (folder.empty()) return;
    remember_dir(folder);
    FNCREATEPROJECTFROMFOLDERASKING(folder, recursive);
}

// ---------------------------------------------------------------------------
// New project file, existing files

bool FNPROMPTPROJECTTEXT(GtkWindow* parent, const std::string& title, const std::string& accept,
                         const std::string& label, const std::string& initial, const char* placeholder, int padding,
                         std::string& out) {
    GtkWidget* dlg = gtk_dialog_new_with_buttons(title.c_str(), parent,
                                                 (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                 FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
                                                 accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    // Works together with the entry's activates-default setting below: pressing Enter in the entry
    // accepts the dialog.
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), initial.c_str());
    if (placeholder) gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), kPathEntryChars);
    gtk_box_pack_start(GTK_BOX(area), gtk_label_new(label.c_str()), FALSE, FALSE, (guint)padding);
    gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, (guint)padding);
    gtk_widget_show_all(area);
    SUBFITDIALOGTOTITLE(dlg);
    bool accepted = gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT;
    // The text belongs to the entry, so it is copied before the dialog is destroyed. It is written
    // on cancel too, so callers must go by the return value and not by whether out is empty.
    out = gtk_entry_get_text(GTK_ENTRY(entry));
    gtk_widget_destroy(dlg);
    return accepted;
}

// The opposite of refuse_while_open: true means no project is open and the caller must return.
static bool refuse_without_project() {
    if (G_TIDE.PROJLOADED) return false;
    SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_OPEN_FIRST", "Please open or create a project first."));
    return true;
}

// Turns typed text into a project-relative path. Blank input gives an empty string, which the
// caller treats as nothing to create.
std::string FNNEWPROJECTFILERELPATH(const std::string& typed, intptr_t kind) {
    std::string rel = FNNORMALIZESLASHES(FNTRIMWHITE(typed));
    if (rel.empty()) return "";
    // Modules must end in .bas, in any case: "util/strings" becomes "util/strings.bas" and
    // "notes.txt" becomes "notes.txt.bas". Other kinds keep the name as typed.
    if (kind == PROJITEM_MODULE && FNASCIILOWER(FNEXTRACTFILEEXT(rel)) != ".bas") rel += ".bas";
    return rel;
}

// Starting text by kind: a comment line for a module, an include guard for a header, nothing for
// the rest. For "header1.bi" the guard is "__HEADER1_BI__".
std::string FNNEWPROJECTFILETEXT(const std::string& file_name, intptr_t kind) {
    if (kind == PROJITEM_MODULE) return "' Module: " + file_name + "\n\n";
    if (kind != PROJITEM_INCLUDE) return "";
    std::string guard = FNASCIIUPPER(file_name);
    size_t dot = guard.find('.');
    if (dot != std::string::npos) guard[dot] = '_';
    guard = "__" + guard + "__";
    return "#ifndef " + guard + "\n#define " + guard + "\n\n#endif\n";
}

// The file is written first and joins the project only afterwards, so a failed write leaves the
// project as it was. Returns true only when the file was created, added and sent to the editor.
bool FNCREATENEWPROJECTFILE(const std::string& typed, intptr_t kind) {
    std::string rel = FNNEWPROJECTFILERELPATH(typed, kind);
    if (rel.empty() || !G_TIDE.PROJLOADED) return false;
    std::string full = FNRESOLVEPROJECTPATH(rel);
    // An existing file is refused and left alone, since the write below would replace its
    // contents.
    if (FNFSFILEEXISTS(full)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_EXPL_FILE_EXISTS", "File already exists: %1", rel));
        return false;
    }
    std::string dir = FNEXTRACTDIR(full);
    // The typed path may name subfolders that do not exist yet; they have to be there before the
    // file is written.
    if (!dir.empty()) FNFSMAKEDIRRECURSIVE(dir);
    if (!FNSAVETEXTFILEFROMUTF8(full, FNNEWPROJECTFILETEXT(FNEXTRACTFILENAME(rel), kind), G_TIDE.PROJENCODING, false,
                                nullptr)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_EXPL_FILE_CREATE_ERR", "Error creating file: %1", full));
        return false;
    }
    FNPROJECTADDITEM(rel, kind);
    FNSAVEPROJECTANDREFRESH();
    SUBOPENPROJECTFILEINEDITOR(rel, -1, -1);
    SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_CREATED_ADDED", "Created and added to project: %1", rel));
    return true;
}

void SUBDIALOGNEWPROJECTFILE(intptr_t kind) {
    if (refuse_without_project()) return;
    bool module = kind == PROJITEM_MODULE;
    std::string title = module ? FNLANGSTR("PROJ_DLG_NEW_MODULE_TITLE", "New Module")
                               : FNLANGSTR("EXPL_DLG_NEW_FILE_TITLE", "New File");
    const char* suggested = module ? "module1.bas" : kind == PROJITEM_INCLUDE ? "header1.bi" : "file1.txt";
    std::string typed;
    // The typed text is used only when the prompt was accepted. The result of the creation is not
    // needed here, because that function logs its own file errors.
    if (FNPROMPTPROJECTTEXT(main_window(), title, FNLANGSTR("COMMON_CREATE", "Create"),
                            FNLANGSTR("PROJ_DLG_REL_PATH_LBL", "File path relative to project folder:"), suggested,
                            nullptr, 4, typed))
        FNCREATENEWPROJECTFILE(typed, kind);
}

// Returns how many files the project took; those that FNPROJECTADDITEM turns down are not counted.
// The folder of the first non-empty path is remembered even when none is added.
intptr_t FNADDEXISTINGPROJECTFILES(const std::vector<std::string>& files, intptr_t kind) {
    intptr_t added = 0;
    std::string first_dir;
    for (const std::string& f : files) {
        if (first_dir.empty() && !f.empty()) first_dir = FNEXTRACTDIR(f);
        if (FNPROJECTADDITEM(f, kind)) ++added;
    }
    remember_dir(first_dir);
    // The project is saved once after the loop, not once per file, and not at all when nothing
    // changed.
    if (added > 0) {
        FNSAVEPROJECTANDREFRESH();
        SUBLOGOUTPUT(FNLANGFMT1("LOG_PROJ_FILES_ADDED", "Files added to project: %1", std::to_string(added)));
    }
    return added;
}

// Modules are limited to *.bas. Headers and resources also get an "all files" choice, and any
// other kind gets no filter, so the chooser shows everything.
static void add_kind_filters(GtkWidget* dlg, intptr_t kind) {
    if (kind == PROJITEM_MODULE) {
        add_filter(dlg, FNLANGSTR("FILTER_FB_SOURCE", "FreeBASIC Source (*.bas)"), {"*.bas"});
        return;
    }
    if (kind == PROJITEM_INCLUDE)
        add_filter(dlg, FNLANGSTR("FILTER_FB_HEADER", "FreeBASIC Header (*.bi, *.inc)"), {"*.bi", "*.inc"});
    else if (kind == PROJITEM_RESOURCE)
        add_filter(dlg,
                   FNLANGSTR("FILTER_FB_RESOURCES",
                             "Resource Files (*.rc, *.res, *.manifest, *.ico, *.bmp, *.o, *.obj, *.a, *.lib)"),
                   {"*.rc", "*.RC", "*.res", "*.RES", "*.manifest", "*.MANIFEST", "*.ico", "*.ICO", "*.bmp", "*.BMP",
                    "*.o", "*.O", "*.obj", "*.OBJ", "*.a", "*.A", "*.lib", "*.LIB"});
    else
        return;
    add_filter(dlg, FNLANGSTR("FILTER_ALL_FILES", "All Files (*)"), {"*"});
}

void SUBDIALOGADDPROJECTITEMS(intptr_t kind) {
    if (refuse_without_project()) return;
    std::string title = kind == PROJITEM_MODULE
                            ? FNLANGSTR("PROJ_DLG_ADD_MODULES_TITLE", "Add Existing Module(s) to Project")
                            : FNLANGSTR("PROJ_DLG_ADD_FILES_TITLE", "Add Existing File(s) to Project");
    GtkWidget* dlg = new_chooser(title, GTK_FILE_CHOOSER_ACTION_OPEN, FNLANGSTR("COMMON_ADD", "Add"));
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dlg), TRUE);
    start_in(dlg, G_TIDE.PROJDIR);
    add_kind_filters(dlg, kind);
    std::vector<std::string> files = run_chooser(dlg);
    gtk_widget_destroy(dlg);
    // The chooser runs its own main loop, in which the project could have been closed, so the
    // state is tested again before files are added.
    if (!files.empty() && G_TIDE.PROJLOADED) FNADDEXISTINGPROJECTFILES(files, kind);
}

void CBCTXNEWMODULE(GtkMenuItem*, gpointer) { SUBDIALOGNEWPROJECTFILE(PROJITEM_MODULE); }
void CBCTXADDMODULE(GtkMenuItem*, gpointer) { SUBDIALOGADDPROJECTITEMS(PROJITEM_MODULE); }
// The item kind travels as an integer packed into the user data pointer, so the menu item must be
// connected with GINT_TO_POINTER of a PROJITEM value.
void CBCTXNEWFILE(GtkMenuItem*, gpointer kind) { SUBDIALOGNEWPROJECTFILE(GPOINTER_TO_INT(kind)); }
void CBCTXADDFILE(GtkMenuItem*, gpointer kind) { SUBDIALOGADDPROJECTITEMS(GPOINTER_TO_INT(kind)); }
