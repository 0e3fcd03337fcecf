// Run parameters: what GDB is given before the program starts, and the Run Parameters dialog.
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

// Builds the run-path list the debugged program is started with and sends it to GDB with the
// working folder and the arguments; the Run Parameters dialog edits the last two. Folders are
// joined through one helper that skips blanks and entries already in the list, so the first
// mention fixes a folder's place in the search order. Project values fill EXEARGS and WORKDIR only
// where these are blank, and that happens while the list is being built, so the list has to come
// before either field is read. On OK the dialog stores both fields, applies them, then records
// them in the history.
void SUBDBGAPPENDUNIQUERUNPATHPART(std::string& list, const std::string& part, const std::string& separator) {
    std::string p = FNTRIMBLANKS(part);
    if (p.empty()) return;
    if (list.empty()) {
        list = p;
        return;
    }
    // A separator on both sides makes the search match whole entries only: "/opt/lib" is not found
    // in ":/opt/lib64:/usr:", so it is still added. Both sides are lowered and normalized for the
    // comparison alone; the list keeps the spelling it was given.
    std::string hay = separator + FNASCIILOWER(FNNORMALIZESLASHES(list)) + separator;
    std::string needle = separator + FNASCIILOWER(FNNORMALIZESLASHES(p)) + separator;
    if (hay.find(needle) != std::string::npos) return;
    list += separator + p;
}

// Folders of a run-path setting, split at any of split_chars, resolved and added once each.
static void append_run_path_folders(std::string& list, const std::string& run_path, const char* split_chars,
                                    const std::string& separator) {
    std::string rest = FNTRIMBLANKS(run_path);
    size_t start = 0;
    // The bound includes rest.size() because a trailing separator leaves start there: for "a;" the
    // cut is 1 and start becomes 2, the last piece is empty and skipped, and the missing cut ends
    // the loop. Empty input takes the same way out.
    while (start <= rest.size()) {
        size_t cut = rest.find_first_of(split_chars, start);
        std::string folder = FNTRIMBLANKS(rest.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (!folder.empty())
            SUBDBGAPPENDUNIQUERUNPATHPART(
                list, G_TIDE.PROJLOADED ? FNRESOLVEPROJECTPATH(folder) : FNTONATIVEPATH(folder), separator);
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
}

// Besides returning the list this can change G_TDBG: with a project loaded, blank EXEARGS and
// WORKDIR take the project's values. What is already set for the session wins.
std::string FNDBGPREPARERUNPATHLIST(const char* split_chars, const std::string& separator) {
    if (G_TIDE.PROJLOADED) {
        if (FNTRIMBLANKS(G_TDBG.EXEARGS).empty() && !FNTRIMBLANKS(G_TIDE.PROJRUNARGS).empty())
            G_TDBG.EXEARGS = FNTRIMBLANKS(G_TIDE.PROJRUNARGS);
        if (FNTRIMBLANKS(G_TDBG.WORKDIR).empty() && !FNTRIMBLANKS(G_TIDE.PROJRUNWORKDIR).empty())
            G_TDBG.WORKDIR = FNNORMALIZESLASHES(FNRESOLVEPROJECTPATH(G_TIDE.PROJRUNWORKDIR));
    }
    std::string list;
    // The order of these calls is the search order, as a later duplicate is dropped: the extra run
    // path first, then the project's path and library folders, then the general library folders.
    append_run_path_folders(list, G_TIDE.EXTRARUNPATH, split_chars, separator);
    if (G_TIDE.PROJLOADED) {
        append_run_path_folders(list, G_TIDE.PROJRUNENVPATH, split_chars, separator);
        for (const auto& d : G_TIDE.PROJLIBDIRS) SUBDBGAPPENDUNIQUERUNPATHPART(list, FNRESOLVEPROJECTPATH(d), separator);
    }
    for (const auto& d : G_TIDE.LIBDIRS) SUBDBGAPPENDUNIQUERUNPATHPART(list, FNTONATIVEPATH(FNTRIMBLANKS(d)), separator);
    return list;
}

#ifndef _WIN32
// The colon is added only when there is something to follow it, since an empty element in PATH or
// LD_LIBRARY_PATH stands for the current directory. The value comes from this process's own
// environment, so applying the parameters again does not make the list grow.
static std::string with_inherited(const std::string& list, const char* env_name) {
    const char* inherited = getenv(env_name);
    return inherited && *inherited ? list + ":" + inherited : list;
}

void SUBDBGAPPLYRUNPARAMETERSTOGDB() {
    if (G_TDBG.EXEPATH.empty()) return;
    // This comes first because it may fill WORKDIR and EXEARGS, which are read further down.
    std::string list = FNDBGPREPARERUNPATHLIST(";:", ":");
    // The program stays started through the shell: without it GDB splits the arguments at every
    // blank, quotes and all, and "two words" would arrive as two.
    if (!list.empty()) {
        SUBDBGSENDCOMMAND("-gdb-set environment PATH " + with_inherited(list, "PATH"));
        SUBDBGSENDCOMMAND("-gdb-set environment LD_LIBRARY_PATH " + with_inherited(list, "LD_LIBRARY_PATH"));
    }
    std::string dir = FNTRIMBLANKS(G_TDBG.WORKDIR);
    if (dir.empty()) {
        // With no working folder set, the executable's own is used: "/home/u/app" gives "/home/u".
        // For "/app" the slash is at 0, dir stays empty and no -environment-cd is sent.
        size_t slash = G_TDBG.EXEPATH.rfind('/');
        if (slash != std::string::npos && slash > 0) dir = G_TDBG.EXEPATH.substr(0, slash);
    }
    if (!dir.empty()) SUBDBGSENDCOMMAND("-environment-cd " + FNDBGQUOTEMISTRING(FNNORMALIZESLASHES(FNDBGUTF8TOOSPATH(dir))));
    // The text goes unquoted, so a line break in it would end the command and start another.
    std::string args = FNTRIMBLANKS(G_TDBG.EXEARGS);
    for (char& c : args)
        if (c == '\r' || c == '\n') c = ' ';
    // The bare command is sent on purpose when there are no arguments: it clears those GDB still
    // holds from an earlier call.
    SUBDBGSENDCOMMAND(args.empty() ? std::string("-exec-arguments") : "-exec-arguments " + args);
}
#endif

// ---------------------------------------------------------------------------------------------
// The Run Parameters dialog

namespace {

// The executable's folder, unless the executable sits directly under "/".
std::string exe_folder() {
    size_t slash = G_TDBG.EXEPATH.rfind('/');
    return slash != std::string::npos && slash > 0 ? G_TDBG.EXEPATH.substr(0, slash) : "";
}

std::string trim_entry(GtkWidget* entry) { return FNTRIMCHARS(gtk_entry_get_text(GTK_ENTRY(entry)), " \t\r\n"); }

GtkWidget* pack_label(GtkWidget* box, const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 2);
    return label;
}

GtkWidget* new_entry(const std::string& text) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    // Enter in the field triggers the dialog's default response, which CBDBGONRUNARGSCLICKED sets
    // to accept.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    return entry;
}

}  // namespace

void CBDBGONBROWSEWORKDIRCLICKED(GtkWidget*, gpointer entry_ptr) {
    GtkWidget* entry = static_cast<GtkWidget*>(entry_ptr);
    if (!entry) return;
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        FNLANGSTR("DBG_DLG_WORKDIR_TITLE", "Select Working Directory").c_str(),
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNLANGSTR("COMMON_SELECT", "Select").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    // The chooser opens at the folder typed in the entry, else the executable's, else the last one
    // used.
    std::string start = FNTRIMBLANKS(gtk_entry_get_text(GTK_ENTRY(entry)));
    if (start.empty()) start = exe_folder();
    if (start.empty()) start = G_TIDE.LASTDIR;
    if (!start.empty())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), FNDBGUTF8TOOSPATH(start).c_str());
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // The name is a newly allocated string in the file system's encoding; it is converted into
        // folder before being freed.
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        if (chosen) {
            std::string folder = FNNORMALIZESLASHES(FNDBGOSTOUTF8STRING(chosen));
            g_free(chosen);
            gtk_entry_set_text(GTK_ENTRY(entry), folder.c_str());
            // Kept at once, even if the Run Parameters dialog is cancelled afterwards.
            if (!folder.empty()) G_TIDE.LASTDIR = folder;
        }
    }
    gtk_widget_destroy(chooser);
}

void CBDBGONRUNARGSCLICKED(GtkWidget*, gpointer) {
    if (G_TDBG.TARGETSTATE == 0 || G_TDBG.EXEPATH.empty()) return;
    // Works without a slash too: rfind then gives npos, adding 1 wraps to 0, and the whole text is
    // the name.
    std::string name = G_TDBG.EXEPATH.substr(G_TDBG.EXEPATH.rfind('/') + 1);
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        FNLANGFMT1("DBG_DLG_RUN_ARGS_TITLE", "Run Parameters - %1", name).c_str(),
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(),
        GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_OK", "OK").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);

    pack_label(box, FNLANGSTR("DBG_RUN_ARGS_LBL", "Command-line arguments (passed to COMMAND$):"));
    GtkWidget* args = new_entry(G_TDBG.EXEARGS);
    gtk_widget_set_size_request(args, 420, -1);
    gtk_widget_set_name(args, "dbg_run_args");
    gtk_box_pack_start(GTK_BOX(box), args, FALSE, FALSE, 2);
    pack_label(box, FNLANGSTR("DBG_RUN_WORKDIR_LBL", "Working directory (leave empty for executable's folder):"));
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* dir = new_entry(G_TDBG.WORKDIR);
    gtk_widget_set_name(dir, "dbg_run_workdir");
    gtk_box_pack_start(GTK_BOX(row), dir, TRUE, TRUE, 0);
    GtkWidget* browse = gtk_button_new_with_label(FNLANGSTR("COMMON_BROWSE", "Browse...").c_str());
    g_signal_connect(browse, "clicked", G_CALLBACK(CBDBGONBROWSEWORKDIRCLICKED), dir);
    gtk_box_pack_start(GTK_BOX(row), browse, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 2);
    gtk_widget_show_all(dialog);

    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Both entries belong to the dialog, so they are read before it is destroyed below.
        G_TDBG.EXEARGS = trim_entry(args);
        G_TDBG.WORKDIR = FNNORMALIZESLASHES(trim_entry(dir));
        SUBDBGAPPLYRUNPARAMETERSTOGDB();
        // Saved after applying, so that values taken from the project on the way are recorded as
        // well.
        SUBDBGSYNCCURRENTPROJECTTOHISTORY();
    }
    gtk_widget_destroy(dialog);
}
