// The Explorer page: a flat list of one folder (folders first), navigation, a filter and file operations.
#include "project/gui_explorer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <glib.h>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "project/gui_project.h"
#include "project/project_core.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#include "platform/windows/win_glue.h"
#endif

// Lists one folder at a time and lets the user walk through folders, open files and create, rename
// or delete entries. The current folder is shared by all handlers: SUBEXPLORERNAVIGATETO checks a
// new path and stores it, then SUBEXPLORERREFRESH fills the list from disk, and operations that
// change the disk end in the same refresh. A right click first stores the row under the pointer as
// the context target, and the menu and its handlers then work from that target. The widget
// pointers are set when the panel is built and cleared when it is destroyed, while the current
// folder outlives the panel.
static std::string G_SEXPLCURRENTDIR;
static std::string G_SEXPLCTXTARGETPATH;
static bool G_BEXPLCTXTARGETISDIR = false;
static GtkWidget* G_PEXPLENTRYPATH = nullptr;
static GtkWidget* G_PEXPLTREEVIEW = nullptr;
static GtkListStore* G_PEXPLSTORE = nullptr;
static GtkWidget* G_PEXPLCHKFBONLY = nullptr;

// Trailing slashes go, except for a root ("/" or "C:/").
static std::string strip_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/' && !(p.size() == 3 && p[1] == ':')) p.pop_back();
    return p;
}

// Avoids a double slash at a root: "/" and "etc" give "/etc", while "/usr" and "lib" give
// "/usr/lib". An empty folder returns the bare name.
static std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

#ifndef _WIN32  // Windows: win32_folders.cpp
std::string FNEXPLGETUSERHOMEDIR() {
    const char* home = getenv("HOME");
    std::string h;
    // An empty HOME counts as unset, and the process's working folder is used instead.
    if (home && *home) {
        h = home;
    } else {
        gchar* cwd = g_get_current_dir();
        h = cwd ? cwd : "";
        g_free(cwd);
    }
    return strip_trailing_slashes(FNNORMALIZESLASHES(FNDBGOSTOUTF8STRING(h)));
}
#endif

std::string FNEXPLGETCURRENTDIR() { return G_SEXPLCURRENTDIR; }

// Compares byte by byte with ASCII letters folded to lower case: "main.c" comes before "Makefile"
// because i is less than k, and "lib" before "lib2" because it is shorter. Bytes outside ASCII
// aren't folded and sort after ASCII. Names that differ only in case keep the order they were read
// in.
void SUBEXPLSORTSTRINGS(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = (unsigned char)g_ascii_tolower(a[i]), y = (unsigned char)g_ascii_tolower(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    });
}

// The extension is compared with its dot and in lower case, so the result depends on
// FNEXTRACTFILEEXT returning that form.
bool FNEXPLPASSESFBFILTER(const std::string& name) {
    std::string ext = FNEXTRACTFILEEXT(name);
    return ext == ".bas" || ext == ".bi" || ext == ".fbp" || ext == ".rc" || ext == ".inc";
}

static const char* file_icon(const std::string& name) {
    std::string ext = FNEXTRACTFILEEXT(name);
    if (ext == ".fbp") return "application-x-executable";
    if (ext == ".bas" || ext == ".bi") return "text-x-script";
    return "text-x-generic";
}

// Stores the full path next to the shown name, so the handlers never have to put it together again
// from the current folder. Folders get weight 700 (bold) and files 400 (normal).
static void append_row(const std::string& icon, const std::string& name, const std::string& path, bool dir) {
    GtkTreeIter it;
    gtk_list_store_append(G_PEXPLSTORE, &it);
    gtk_list_store_set(G_PEXPLSTORE, &it, EXPLCOL_ICON, FNLOADNAMEDICONSURFACE(icon, 16), EXPLCOL_NAME, name.c_str(),
                       EXPLCOL_PATH, path.c_str(), EXPLCOL_ISDIR, dir, EXPLCOL_WEIGHT, dir ? 700 : 400, -1);
}

// Reads the folder anew each time. Without a list store, before the panel is built or after it is
// destroyed, it does nothing, so other code may call it at any time on the GUI thread.
void SUBEXPLORERREFRESH() {
    if (!G_PEXPLSTORE) return;
    // No folder has been chosen yet: start in the open project's folder, or in the home folder if
    // there is none. Later refreshes keep the folder the user is in, even if another project is
    // opened.
    if (G_SEXPLCURRENTDIR.empty())
        G_SEXPLCURRENTDIR = G_TIDE.PROJLOADED && !G_TIDE.PROJDIR.empty()
                                ? strip_trailing_slashes(FNNORMALIZESLASHES(G_TIDE.PROJDIR))
                                : FNEXPLGETUSERHOMEDIR();
    if (G_PEXPLENTRYPATH) gtk_entry_set_text(GTK_ENTRY(G_PEXPLENTRYPATH), FNTONATIVEPATH(G_SEXPLCURRENTDIR).c_str());
    bool filter = G_PEXPLCHKFBONLY && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(G_PEXPLCHKFBONLY));
    // Cleared before the folder is opened, so a folder that can't be read shows an empty list and
    // not the rows of the previous one.
    gtk_list_store_clear(G_PEXPLSTORE);
#ifdef _WIN32
    SUBEXPLREFRESHDRIVELIST();
#endif
    std::vector<std::string> dirs, files;
    GDir* d = g_dir_open(FNTONATIVEPATH(G_SEXPLCURRENTDIR).c_str(), 0, nullptr);
    if (!d) return;
    while (const gchar* raw = g_dir_read_name(d)) {
        std::string name = FNOSTOUTF8PATH(raw);
        // The filter applies to files only; hiding folders would leave no way down to the files
        // inside them. GDir itself leaves out "." and "..".
        if (FNFSDIREXISTS(join_path(G_SEXPLCURRENTDIR, name))) dirs.push_back(name);
        else if (!filter || FNEXPLPASSESFBFILTER(name)) files.push_back(name);
    }
    g_dir_close(d);
    SUBEXPLSORTSTRINGS(dirs);
    SUBEXPLSORTSTRINGS(files);
    // Folders and files were sorted apart, so appending one group after the other keeps the
    // folders on top.
    for (const std::string& n : dirs) append_row("folder", n, join_path(G_SEXPLCURRENTDIR, n), true);
    for (const std::string& n : files) append_row(file_icon(n), n, join_path(G_SEXPLCURRENTDIR, n), false);
}

// The way to change folders: it tidies the path, checks that the folder exists and only then
// stores it. If the check fails, a message is logged and the current folder and the list stay as
// they are.
void SUBEXPLORERNAVIGATETO(const std::string& path) {
    std::string p = FNNORMALIZESLASHES(FNTRIMBLANKS(path));
    if (p.empty()) return;
    p = strip_trailing_slashes(p);
    if (!FNFSDIREXISTS(p)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_EXPL_DIR_NOT_FOUND", "Folder not found: %1", p));
        return;
    }
    G_SEXPLCURRENTDIR = p;
    SUBEXPLORERREFRESH();
}

// A project file opens as a project; any other file is opened by its path in the ordinary way.
void SUBEXPLOPENITEM(const std::string& path) {
    if (FNEXTRACTFILEEXT(path) == ".fbp") SUBOPENPROJECTBYPATH(path);
    else SUBOPENFILEBYPATH(path);
}

// ---------------------------------------------------------------------------
// Navigation handlers

static void CBEXPLONUPCLICKED(GtkButton*, gpointer) {
    // One character or less means "/" or no folder yet, and neither has a parent to go to.
    if (G_SEXPLCURRENTDIR.size() <= 1) return;
    std::string parent = FNEXTRACTDIR(G_SEXPLCURRENTDIR);
    // An empty parent is taken as the root, since SUBEXPLORERNAVIGATETO ignores an empty path.
    SUBEXPLORERNAVIGATETO(parent.empty() ? "/" : parent);
}

static void CBEXPLONHOMECLICKED(GtkButton*, gpointer) { SUBEXPLORERNAVIGATETO(FNEXPLGETUSERHOMEDIR()); }

static void CBEXPLONREFRESHCLICKED(GtkWidget*, gpointer) { SUBEXPLORERREFRESH(); }

// Tries the targets in order: the project folder if the active tab belongs to the open project,
// then the folder of the active tab's file, then the project folder again for a tab without a
// file. The message appears only when none of them applies.
static void CBEXPLONPROJECTDIRCLICKED(GtkButton*, gpointer) {
    TEDITORTAB* tab = FNGETACTIVEEDITORTAB();
    bool project = G_TIDE.PROJLOADED && !G_TIDE.PROJDIR.empty();
    if (tab && tab->INPROJECT && project) return SUBEXPLORERNAVIGATETO(G_TIDE.PROJDIR);
    if (tab && !tab->FILEPATH.empty() && !FNEXTRACTDIR(tab->FILEPATH).empty())
        return SUBEXPLORERNAVIGATETO(FNEXTRACTDIR(tab->FILEPATH));
    if (project) return SUBEXPLORERNAVIGATETO(G_TIDE.PROJDIR);
    SUBLOGOUTPUT(FNLANGSTR("LOG_EXPL_NO_LOCATE_TARGET", "No saved active file or open project to locate folder."));
}

static void CBEXPLONPATHACTIVATED(GtkEntry* entry, gpointer) {
    std::string t = FNTRIMBLANKS(gtk_entry_get_text(entry));
    if (!t.empty()) SUBEXPLORERNAVIGATETO(t);
}

// Shared by the double click and the menu's Open item: folders are entered, files are opened.
static void open_or_enter(const std::string& path, bool is_dir) {
    if (path.empty()) return;
    if (is_dir) SUBEXPLORERNAVIGATETO(path);
    else SUBEXPLOPENITEM(path);
}

// Path and kind are copied out of the row before anything else happens, because entering a folder
// clears the store and the row with it. gtk_tree_model_get returns a new string, which has to be
// freed here.
static void CBEXPLONROWACTIVATED(GtkTreeView* view, GtkTreePath* row, GtkTreeViewColumn*, gpointer) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter(model, &it, row)) return;
    gchar* path = nullptr;
    gboolean dir = FALSE;
    gtk_tree_model_get(model, &it, EXPLCOL_PATH, &path, EXPLCOL_ISDIR, &dir, -1);
    std::string p = path ? path : "";
    g_free(path);
    open_or_enter(p, dir);
}

// ---------------------------------------------------------------------------
// Context menu operations

std::string FNEXPLCREATIONFOLDER(const std::string& target, bool target_is_dir) {
    std::string f = target_is_dir && !target.empty() ? target : G_SEXPLCURRENTDIR;
    return f.empty() || f.back() == '/' ? f : f + "/";
}

// The folder must end in a slash, as FNEXPLCREATIONFOLDER returns it. On success the new empty
// file is listed and opened; a blank name or a failure returns false and opens nothing.
bool FNEXPLCREATEFILE(const std::string& folder, const std::string& name) {
    std::string n = FNTRIMBLANKS(name);
    if (n.empty()) return false;
    std::string path = folder + n;
    // Catches the usual case before anything is opened. The exclusive open below gives the same
    // answer for a name taken after this check.
    if (FNFSFILEEXISTS(path)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_EXPL_FILE_EXISTS", "File already exists: %1", path));
        return false;
    }
    // Exclusive: a file that appeared in the meantime is never truncated.
#ifdef _WIN32
    int fd = FNWINOPENFILE(path, O_WRONLY | O_CREAT | O_EXCL);
#else
    int fd = open(FNUTF8TOOSPATH(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
        // errno still belongs to the failed open here, so it is tested before any other call can
        // change it.
        SUBLOGOUTPUT(errno == EEXIST ? FNLANGFMT1("LOG_EXPL_FILE_EXISTS", "File already exists: %1", path)
                                     : FNLANGFMT1("LOG_EXPL_FILE_CREATE_ERR", "Error creating file: %1", path));
        return false;
    }
    close(fd);
    SUBEXPLORERREFRESH();
    SUBOPENFILEBYPATH(path);
    return true;
}

// Expects the folder with its closing slash, like FNEXPLCREATEFILE. A blank name is ignored.
void SUBEXPLCREATEFOLDER(const std::string& folder, const std::string& name) {
    std::string n = FNTRIMBLANKS(name);
    if (n.empty()) return;
    FNFSMAKEDIRRECURSIVE(folder + n);
    SUBEXPLORERREFRESH();
}

// Renames without ever replacing what the new name already holds.
static bool rename_no_replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return FNWINRENAMENOREPLACE(from, to);
#else
    std::string a = FNUTF8TOOSPATH(from), b = FNUTF8TOOSPATH(to);
    // RENAME_NOREPLACE leaves the check to the kernel, which fails with EEXIST if the new name is
    // taken, in the same step as the rename.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL comes from file systems that don't support the flag and ENOSYS from kernels without
    // the call. Only these lead to the fallback; any other error means that the rename itself was
    // refused.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    // lstat doesn't follow links, so a link that points nowhere still counts as a taken name. Only
    // ENOENT lets the rename go ahead; a path that can't be examined is refused.
    return lstat(b.c_str(), &st) != 0 && errno == ENOENT && FNFSRENAME(from, to);
#endif
}

// Renames within the same folder. An empty target, a blank name or an unchanged one returns false
// without a message; only a failed rename is logged.
bool FNEXPLRENAME(const std::string& target, const std::string& new_name) {
    std::string n = FNTRIMBLANKS(new_name);
    std::string old_name = FNEXTRACTFILENAME(target), folder = FNEXTRACTDIR(target);
    if (target.empty() || n.empty() || n == old_name) return false;
    std::string to = folder.empty() ? n : join_path(folder, n);
    if (!rename_no_replace(target, to)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_EXPL_RENAME_ERR", "Error renaming: %1", target));
        return false;
    }
    SUBEXPLORERREFRESH();
    return true;
}

// A small modal dialog with one entry; the trimmed text on accept, "" otherwise.
static std::string ask_name(const std::string& title, const std::string& label, const std::string& initial,
                            const std::string& accept) {
    std::string typed;
    // Cancelling and typing only blanks both end up as an empty string, so the callers need a
    // single test.
    if (!FNPROMPTPROJECTTEXT(G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr, title, accept, label,
                             initial, nullptr, 4, typed))
        return "";
    return FNTRIMBLANKS(typed);
}

static void CBEXPLCTXOPEN(GtkMenuItem*, gpointer) { open_or_enter(G_SEXPLCTXTARGETPATH, G_BEXPLCTXTARGETISDIR); }

static void CBEXPLCTXNEWFILE(GtkMenuItem*, gpointer) {
    // The folder is fixed before the dialog opens, because the dialog runs the main loop and the
    // shared target could change while it is up.
    std::string folder = FNEXPLCREATIONFOLDER(G_SEXPLCTXTARGETPATH, G_BEXPLCTXTARGETISDIR);
    std::string name = ask_name(FNLANGSTR("EXPL_DLG_NEW_FILE_TITLE", "New File"),
                                FNLANGSTR("EXPL_DLG_FILE_NAME_LBL", "File name:"), "new_module.bas",
                                FNLANGSTR("COMMON_CREATE", "Create"));
    if (!name.empty()) FNEXPLCREATEFILE(folder, name);
}

static void CBEXPLCTXNEWFOLDER(GtkMenuItem*, gpointer) {
    std::string folder = FNEXPLCREATIONFOLDER(G_SEXPLCTXTARGETPATH, G_BEXPLCTXTARGETISDIR);
    std::string name = ask_name(FNLANGSTR("EXPL_DLG_NEW_FOLDER_TITLE", "New Folder"),
                                FNLANGSTR("EXPL_DLG_FOLDER_NAME_LBL", "Folder name:"), "new_folder",
                                FNLANGSTR("COMMON_CREATE", "Create"));
    if (!name.empty()) SUBEXPLCREATEFOLDER(folder, name);
}

static void CBEXPLCTXRENAME(GtkMenuItem*, gpointer) {
    if (G_SEXPLCTXTARGETPATH.empty()) return;
    // A copy, so the rename acts on the item that was clicked even if the shared target changes
    // while the dialog is open.
    std::string target = G_SEXPLCTXTARGETPATH;
    std::string rename = FNLANGSTR("EXPL_DLG_RENAME_TITLE", "Rename");
    std::string name = ask_name(rename, FNLANGSTR("EXPL_DLG_NEW_NAME_LBL", "New name:"), FNEXTRACTFILENAME(target), rename);
    if (!name.empty()) FNEXPLRENAME(target, name);
}

// Asks first, and only an explicit Yes deletes; closing the dialog gives another response and
// leaves the disk alone. The target and its kind are copied beforehand, as the question runs the
// main loop. The list is refreshed even after a failure, so it shows what is really there.
static void CBEXPLCTXDELETE(GtkMenuItem*, gpointer) {
    if (G_SEXPLCTXTARGETPATH.empty()) return;
    std::string target = G_SEXPLCTXTARGETPATH;
    bool is_dir = G_BEXPLCTXTARGETISDIR;
    // The translated text goes in through "%s", so a percent sign in a file name isn't read as a
    // format.
    GtkWidget* q = gtk_message_dialog_new(G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr, GTK_DIALOG_MODAL,
                                          GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s",
                                          FNLANGFMT1("EXPL_DLG_DELETE_CONFIRM", "Delete '%1' from disk?",
                                                     FNEXTRACTFILENAME(target))
                                              .c_str());
    gint r = gtk_dialog_run(GTK_DIALOG(q));
    gtk_widget_destroy(q);
    if (r != GTK_RESPONSE_YES) return;
    if (is_dir && !FNFSREMOVEDIR(target))
        SUBLOGOUTPUT(FNLANGFMT1("LOG_EXPL_DEL_DIR_ERR", "Failed to delete folder (it may not be empty): %1", target));
    else if (!is_dir && !FNFSREMOVEFILE(target))
        SUBLOGOUTPUT(FNLANGFMT1("LOG_EXPL_DEL_FILE_ERR", "Failed to delete file: %1", target));
    SUBEXPLORERREFRESH();
}

static void CBEXPLCTXCOPYPATH(GtkMenuItem*, gpointer) {
    // Without a target, as after a click on the empty area, the current folder's path is copied
    // instead.
    std::string p = FNTONATIVEPATH(G_SEXPLCTXTARGETPATH.empty() ? G_SEXPLCURRENTDIR : G_SEXPLCTXTARGETPATH);
    if (!p.empty()) gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), p.c_str(), -1);
}

// Sets path and kind together and keeps one rule: without a path the target is never a folder. It
// must run before FNEXPLBUILDCONTEXTMENU, which picks its items by the target.
void SUBEXPLSETCONTEXTTARGET(const std::string& path, bool is_dir) {
    G_SEXPLCTXTARGETPATH = path;
    G_BEXPLCTXTARGETISDIR = !path.empty() && is_dir;
}

static void menu_item(GtkWidget* menu, const std::string& label, GCallback cb) {
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    g_signal_connect(item, "activate", cb, nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

static void separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

// Open, Rename and Delete appear only when there is a target. The two New items and Copy Full Path
// are always offered, since they fall back to the current folder.
GtkWidget* FNEXPLBUILDCONTEXTMENU() {
    bool target = !G_SEXPLCTXTARGETPATH.empty();
    GtkWidget* menu = gtk_menu_new();
    if (target) {
        menu_item(menu, FNLANGSTR("COMMON_OPEN", "Open"), G_CALLBACK(CBEXPLCTXOPEN));
        separator(menu);
    }
    menu_item(menu, FNLANGSTR("EXPL_CTX_NEW_FILE", "New File..."), G_CALLBACK(CBEXPLCTXNEWFILE));
    menu_item(menu, FNLANGSTR("EXPL_CTX_NEW_FOLDER", "New Folder..."), G_CALLBACK(CBEXPLCTXNEWFOLDER));
    if (target) {
        separator(menu);
        menu_item(menu, FNLANGSTR("EXPL_CTX_RENAME", "Rename..."), G_CALLBACK(CBEXPLCTXRENAME));
        menu_item(menu, FNLANGSTR("COMMON_DELETE", "Delete"), G_CALLBACK(CBEXPLCTXDELETE));
    }
    separator(menu);
    menu_item(menu, FNLANGSTR("EXPL_CTX_COPY_PATH", "Copy Full Path"), G_CALLBACK(CBEXPLCTXCOPYPATH));
    gtk_widget_show_all(menu);
    return menu;
}

static gboolean CBEXPLONBUTTONPRESS(GtkWidget* view, GdkEventButton* ev, gpointer) {
    // Only a single press of the right button is handled; returning FALSE leaves other clicks to
    // the tree view.
    if (ev->type != GDK_BUTTON_PRESS || ev->button != 3) return FALSE;
    // Cleared first, so a click below the last row doesn't act on the row clicked before.
    SUBEXPLSETCONTEXTTARGET("", false);
    GtkTreePath* row = nullptr;
    // Adding 0.5 before the cast rounds to the nearest pixel: 10.6 becomes 11 and 10.3 stays 10.
    // If a row is found, its path belongs to this function and is freed below.
    if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), (gint)(ev->x + 0.5), (gint)(ev->y + 0.5), &row, nullptr,
                                      nullptr, nullptr)) {
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), row);
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
        GtkTreeIter it;
        if (gtk_tree_model_get_iter(model, &it, row)) {
            gchar* path = nullptr;
            gboolean dir = FALSE;
            gtk_tree_model_get(model, &it, EXPLCOL_PATH, &path, EXPLCOL_ISDIR, &dir, -1);
            SUBEXPLSETCONTEXTTARGET(path ? path : "", dir);
            g_free(path);
        }
        gtk_tree_path_free(row);
    }
    SUBPOPUPTRANSIENTMENU(FNEXPLBUILDCONTEXTMENU(), ev, view);
    // TRUE keeps the tree view's own handler from seeing the click, which is why the row was
    // selected by hand above.
    return TRUE;
}

// ---------------------------------------------------------------------------
// Building the page

static GtkWidget* FNCREATECOMPACTNAVBTN(const std::string& icon, const std::string& tooltip) {
    GtkWidget* b = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(b), GTK_RELIEF_NONE);
    GtkWidget* img = FNLOADNAMEDICONWIDGET(icon, 16);
    // If no icon could be loaded, the button stays blank but still works and shows its tooltip.
    if (img) gtk_container_add(GTK_CONTAINER(b), img);
    gtk_widget_set_tooltip_text(b, tooltip.c_str());
    return b;
}

// Runs when the panel is destroyed. Without it the pointers would dangle, and the next
// SUBEXPLORERREFRESH would write to a freed store instead of returning early.
static void forget_widgets(GtkWidget*, gpointer) {
    G_PEXPLSTORE = nullptr;
    G_PEXPLTREEVIEW = nullptr;
    G_PEXPLENTRYPATH = nullptr;
    G_PEXPLCHKFBONLY = nullptr;
}

// Builds the panel from top to bottom: buttons, path entry, list and filter box. The caller
// receives the outer box and has to place it in a container. The widget pointers exist once, so
// only one panel can be live at a time.
GtkWidget* FNCREATEEXPLORERPANEL() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* tools = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    struct {
        const char* icon;
        const char* key;
        const char* english;
        GCallback cb;
    } buttons[] = {
        {"go-up", "EXPL_TIP_PARENT_DIR", "Parent Folder", G_CALLBACK(CBEXPLONUPCLICKED)},
        {"go-home", "EXPL_TIP_HOME_DIR", "Home Folder", G_CALLBACK(CBEXPLONHOMECLICKED)},
        {"folder-open", "EXPL_TIP_LOCATE_ACTIVE", "Locate Active File / Project Folder",
         G_CALLBACK(CBEXPLONPROJECTDIRCLICKED)},
        {"view-refresh", "COMMON_REFRESH", "Refresh", G_CALLBACK(CBEXPLONREFRESHCLICKED)},
    };
    for (const auto& b : buttons) {
        GtkWidget* w = FNCREATECOMPACTNAVBTN(b.icon, FNLANGSTR(b.key, b.english));
        gtk_widget_set_name(w, b.icon);
        g_signal_connect(w, "clicked", b.cb, nullptr);
        gtk_box_pack_start(GTK_BOX(tools), w, FALSE, FALSE, 0);
    }
#ifdef _WIN32
    SUBEXPLADDDRIVECOMBO(tools);
#endif
    gtk_box_pack_start(GTK_BOX(box), tools, FALSE, FALSE, 2);

    G_PEXPLENTRYPATH = gtk_entry_new();
    gtk_widget_set_tooltip_text(G_PEXPLENTRYPATH,
                                FNLANGSTR("EXPL_TIP_CUR_DIR", "Current Directory (press Enter to navigate)").c_str());
    g_signal_connect(G_PEXPLENTRYPATH, "activate", G_CALLBACK(CBEXPLONPATHACTIVATED), nullptr);
    gtk_box_pack_start(GTK_BOX(box), G_PEXPLENTRYPATH, FALSE, FALSE, 2);

    GtkWidget* sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    // The types must stand in the order of the EXPLCOL_ columns: icon, name, path, folder flag and
    // weight. append_row writes them by those numbers.
    G_PEXPLSTORE = gtk_list_store_new(EXPLCOL_COUNT, FNGETCAIROSURFACEGTYPE(), G_TYPE_STRING, G_TYPE_STRING,
                                      G_TYPE_BOOLEAN, G_TYPE_INT);
    G_PEXPLTREEVIEW = gtk_tree_view_new_with_model(GTK_TREE_MODEL(G_PEXPLSTORE));
    g_object_unref(G_PEXPLSTORE);  // the view holds the only reference
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(G_PEXPLTREEVIEW), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(G_PEXPLTREEVIEW), FNNEWICONTEXTCOLUMN(EXPLCOL_ICON, EXPLCOL_NAME, EXPLCOL_WEIGHT));
    g_signal_connect(G_PEXPLTREEVIEW, "row-activated", G_CALLBACK(CBEXPLONROWACTIVATED), nullptr);
    g_signal_connect(G_PEXPLTREEVIEW, "button-press-event", G_CALLBACK(CBEXPLONBUTTONPRESS), nullptr);
    gtk_container_add(GTK_CONTAINER(sw), G_PEXPLTREEVIEW);
    // The list is the only part packed to expand, so it takes all the spare height.
    gtk_box_pack_start(GTK_BOX(box), sw, TRUE, TRUE, 0);

    G_PEXPLCHKFBONLY =
        gtk_check_button_new_with_label(FNLANGSTR("EXPL_CHK_FB_ONLY", "Only FreeBASIC files (*.bas, *.bi, *.fbp)").c_str());
    // The refresh handler takes a plain GtkWidget, so it serves the check box as well as the
    // button. It reads the box's new state when it rebuilds the list.
    g_signal_connect(G_PEXPLCHKFBONLY, "toggled", G_CALLBACK(CBEXPLONREFRESHCLICKED), nullptr);
    gtk_box_pack_start(GTK_BOX(box), G_PEXPLCHKFBONLY, FALSE, FALSE, 2);
    g_signal_connect(box, "destroy", G_CALLBACK(forget_widgets), nullptr);
    // The first fill comes last, because the refresh reads the check box and writes to the path
    // entry, and both must exist by then.
    SUBEXPLORERREFRESH();
    return box;
}
