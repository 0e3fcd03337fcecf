// Git plug-in: the library's entry points, its settings with their file and dialog, menus and hooks.
#include <gtk/gtk.h>

#include "plugins/common/plugin_common.h"
#include "plugins/revision_addon/git_plugin.h"
#include "plugins/revision_addon/revision_settings.h"

// Ties the Git plug-in to its host. Init stores the host, loads the settings, builds the panel and
// registers pages, menu entries and event hooks; Shutdown stops the tasks first and then takes
// these down. In between, events and menu entries turn into a refresh or a dispatched task, so no
// git command is run directly here. The settings are globals that the dialog overwrites and each
// task copies at dispatch, so a change reaches the next task and not a running one.
std::string G_SCFGGITPATH = "git";
std::string G_SCFGUSERNAME;
std::string G_SCFGUSEREMAIL;
bool G_BCFGAUTOREFRESH = true;
std::string G_SCFGTEMPDIR;

namespace {

// Init registers and Shutdown unregisters from this one list, so the two cannot drift apart. A new
// event also needs a case in CBONGITIDEEVENT.
const int32_t kHookedEvents[] = {PLUGIN_EVENT_PROJECT_OPENED, PLUGIN_EVENT_PROJECT_CLOSED, PLUGIN_EVENT_FILE_SAVED,
                                 PLUGIN_EVENT_TAB_ACTIVATED, PLUGIN_EVENT_DIFF_CLOSED};

void SUBSHOWGITCONFIGDIALOG();

// The first refresh waits for the main loop: files named on the command line are opened after the
// plug-ins start, in a batch that raises no tab activation.
guint g_first_refresh_id = 0;

gboolean FNIDLEGITFIRSTREFRESH(gpointer) {
    // Returning G_SOURCE_REMOVE destroys the source. With the id left set, Shutdown would try to
    // remove a source that no longer exists.
    g_first_refresh_id = 0;
    SUBGITREQUESTAUTOREFRESH();
    return G_SOURCE_REMOVE;
}

void ZUNVAR_PLUGIN_CALL CBONGITIDEEVENT(int32_t event_id, void*, int32_t, void*) {
    // The hooks are still registered while Shutdown waits for the worker, so an event raised in
    // that window stops here.
    if (G_BSHUTTINGDOWN || !G_PHOST) return;
    switch (event_id) {
    case PLUGIN_EVENT_PROJECT_OPENED:
    case PLUGIN_EVENT_PROJECT_CLOSED:
    case PLUGIN_EVENT_FILE_SAVED:
    case PLUGIN_EVENT_TAB_ACTIVATED:
        if (G_BCFGAUTOREFRESH) SUBGITREQUESTAUTOREFRESH();
        break;
    case PLUGIN_EVENT_DIFF_CLOSED:
        // Only a diff against the working tree sets this flag, because its right side may have
        // been edited. The refresh runs even with automatic refresh switched off, and clearing the
        // flag keeps the next unrelated diff from causing another.
        if (G_TUI.DIFFPENDING) {
            G_TUI.DIFFPENDING = false;
            SUBGITREQUESTAUTOREFRESH();
        }
        break;
    default: break;
    }
}

void show_sidebar_page() {
    if (!G_PHOST || !G_PHOST->GETSIDEBARNOTEBOOK || !G_TUI.SIDEBARROOT) return;
    GtkWidget* nb = G_PHOST->GETSIDEBARNOTEBOOK();
    if (!nb || !GTK_IS_NOTEBOOK(nb)) return;
    gint page = gtk_notebook_page_num(GTK_NOTEBOOK(nb), G_TUI.SIDEBARROOT);
    // gtk_notebook_page_num gives -1 for a widget that is not a page, and passing -1 on would
    // switch to the last page.
    if (page >= 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(nb), page);
}

void ZUNVAR_PLUGIN_CALL CBMENUGITREFRESH(void*, int32_t) { SUBGITTRIGGERCONTEXTREFRESH(); }
void ZUNVAR_PLUGIN_CALL CBMENUGITCOMMIT(void*, int32_t) {
    // The page comes to the front even outside a repository; only the commit needs one.
    show_sidebar_page();
    if (G_TUI.ISREPO) SUBGITDOCOMMIT(false);
}
// Runs the command in the repository root, whichever file is active. Outside a repository the menu
// entry does nothing.
void repo_task(uint64_t kind) {
    if (G_TUI.ISREPO) SUBGITDISPATCHTASK(kind, G_TUI.REPOROOT, "", "", false);
}
void ZUNVAR_PLUGIN_CALL CBMENUGITPULL(void*, int32_t) { repo_task(GITTASK_PULL); }
void ZUNVAR_PLUGIN_CALL CBMENUGITPUSH(void*, int32_t) { repo_task(GITTASK_PUSH); }
void ZUNVAR_PLUGIN_CALL CBMENUGITFETCH(void*, int32_t) { repo_task(GITTASK_FETCH); }
void ZUNVAR_PLUGIN_CALL CBMENUGITCONFIGURE(void*, int32_t) {
    if (G_PHOST) SUBSHOWGITCONFIGDIALOG();
}

GtkWidget* grid_label(GtkWidget* grid, int row, const char* key, const char* text) {
    GtkWidget* l = gtk_label_new(FNPLGLANGSTR(key, text).c_str());
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row, 1, 1);
    return l;
}

// Fields start in column 1. A span of 2 also covers column 2, which the rows with a Browse button
// keep free by passing 1.
GtkWidget* grid_entry(GtkWidget* grid, int row, int span, const std::string& value, const char* name) {
    GtkWidget* e = gtk_entry_new();
    gtk_widget_set_name(e, name);
    gtk_entry_set_text(GTK_ENTRY(e), value.c_str());
    gtk_widget_set_hexpand(e, TRUE);
    gtk_grid_attach(GTK_GRID(grid), e, 1, row, span, 1);
    return e;
}

void browse(GtkWidget* dialog, GtkWidget* entry, bool folder) {
    // The translated strings are temporaries that live until this whole call has returned, so
    // their c_str pointers are valid while GTK reads them. Moving one into a pointer variable
    // beforehand would leave it dangling.
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        folder ? FNPLGLANGSTR("GIT_CFG_BROWSE_TMP", "Select Temporary Diff Folder").c_str()
               : FNPLGLANGSTR("GIT_CFG_BROWSE_GIT", "Select Git Executable").c_str(),
        GTK_WINDOW(dialog), folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        FNPLGLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNPLGLANGSTR("COMMON_OK", "Select").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            // GTK returns the name in the file system's encoding, while an entry takes UTF-8,
            // hence the conversion. The returned string belongs to the caller and is freed below.
            gtk_entry_set_text(GTK_ENTRY(entry), FNPLGTONATIVEPATH(FNPLGOSTOUTF8STR(name)).c_str());
            g_free(name);
        }
    }
    gtk_widget_destroy(chooser);
}

// An entry's text as one settings.ini value: a pasted line break must not start another key.
std::string entry_value(GtkWidget* entry) {
    // The text belongs to the entry, so it is copied before it is changed. "Ann\nx=1" becomes "Ann
    // x=1" and stays one value.
    std::string v = gtk_entry_get_text(GTK_ENTRY(entry));
    for (char& c : v)
        if (c == '\n' || c == '\r') c = ' ';
    return FNGITTRIM(v);
}

// What one Browse button needs when clicked. The records sit on the stack of
// SUBSHOWGITCONFIGDIALOG, which works because that function stays in gtk_dialog_run while the
// buttons can be clicked.
struct TBROWSECTX {
    GtkWidget* DIALOG;
    GtkWidget* ENTRY;
    bool FOLDER;
};

void SUBSHOWGITCONFIGDIALOG() {
    // Without a main window from the host the dialog opens with no parent.
    GtkWidget* main = G_PHOST && G_PHOST->GETMAINWINDOW ? G_PHOST->GETMAINWINDOW() : nullptr;
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNPLGLANGSTR("GIT_CFG_DLG_TITLE", "Git Plugin Settings").c_str(), main ? GTK_WINDOW(main) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        FNPLGLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL,
        FNPLGLANGSTR("COMMON_OK", "OK").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_widget_set_name(dlg, "git-settings-dialog");
    gtk_window_set_default_size(GTK_WINDOW(dlg), 480, -1);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), grid, TRUE, TRUE, 0);

    grid_label(grid, 0, "GIT_CFG_GIT_PATH", "Git executable:");
    GtkWidget* path = grid_entry(grid, 0, 1, G_SCFGGITPATH, "git-cfg-path");
    grid_label(grid, 1, "GIT_CFG_USER_NAME", "Author name (user.name):");
    GtkWidget* name = grid_entry(grid, 1, 2, G_SCFGUSERNAME, "git-cfg-name");
    grid_label(grid, 2, "GIT_CFG_USER_EMAIL", "Author email (user.email):");
    GtkWidget* email = grid_entry(grid, 2, 2, G_SCFGUSEREMAIL, "git-cfg-email");
    grid_label(grid, 3, "GIT_CFG_TEMP_DIR", "Temp folder for Diff:");
    GtkWidget* temp = grid_entry(grid, 3, 1, G_SCFGTEMPDIR, "git-cfg-temp");
    // The order matters: index 0 is placed in row 0 beside the git path, index 1 in row 3 beside
    // the temp folder.
    TBROWSECTX ctx[2] = {{dlg, path, false}, {dlg, temp, true}};
    for (int i = 0; i < 2; ++i) {
        GtkWidget* b = gtk_button_new_with_label(FNPLGLANGSTR("GIT_BTN_BROWSE", "Browse...").c_str());
        g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
                             auto* c = static_cast<TBROWSECTX*>(p);
                             browse(c->DIALOG, c->ENTRY, c->FOLDER);
                         }),
                         &ctx[i]);
        gtk_grid_attach(GTK_GRID(grid), b, 2, i == 0 ? 0 : 3, 1, 1);
    }
    GtkWidget* autoref = gtk_check_button_new_with_label(
        FNPLGLANGSTR("GIT_CFG_AUTO_REFRESH", "Automatically refresh Git status on file save and project open").c_str());
    gtk_widget_set_name(autoref, "git-cfg-autorefresh");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(autoref), G_BCFGAUTOREFRESH);
    gtk_grid_attach(GTK_GRID(grid), autoref, 0, 4, 3, 1);
    gtk_widget_show_all(dlg);
    // Cancelling or closing the dialog skips this block and leaves the settings as they were. The
    // fields are read before the dialog is destroyed, since they go with it.
    if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        std::string git = entry_value(path);
        // A blank path falls back to "git", the same rule that dispatch applies.
        G_SCFGGITPATH = git.empty() ? "git" : git;
        G_SCFGUSERNAME = entry_value(name);
        G_SCFGUSEREMAIL = entry_value(email);
        G_SCFGTEMPDIR = entry_value(temp);
        G_BCFGAUTOREFRESH = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(autoref));
        std::string ini = FNAUTOBACKUPGETCONFIGINIPATH();
        // With no settings path the new values hold for this session only.
        if (!ini.empty()) FNPLGWRITEFILEATOMIC(ini, FNGITSETTINGSTEXT());
        gtk_widget_destroy(dlg);
        SUBGITTRIGGERCONTEXTREFRESH();
        return;
    }
    gtk_widget_destroy(dlg);
}

// Drops a page the host holds; our own reference keeps the record valid until then.
void drop_page(GtkWidget*& root) {
    // The root is null if the page was never built or has already been dropped.
    if (!root) return;
    // A host without this call keeps the page; then only our own reference is released.
    if (G_PHOST->REMOVEPLUGINWIDGET) {
        G_PHOST->REMOVEPLUGINWIDGET(G_PHOST->PLUGINHANDLE, root);
        gtk_widget_destroy(root);
    }
    g_object_unref(root);
    root = nullptr;
}

}  // namespace

extern "C" {

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginGetInfo(TPLUGININFO* info) {
    return FNPLGFILLINFO(info, 7, "org.zunvar.tools.git", "Git Integration", "1.0.0", "Zunvar Team",
                         "Full Git source control integration: branches, staging, commits, pull/push, visual Diff, "
                         "commit history, and interactive Git console.");
}

ZUNVAR_PLUGIN_EXPORT int32_t ZUNVAR_PLUGIN_CALL fnZunvarPluginInit(TPLUGINHOSTAPI* host) {
    // Checked before any other field is used: under another API version the function pointers
    // could sit at different offsets. Returning 0 here leaves the plug-in's state untouched.
    if (!host || host->APIVERSION != PLUGIN_API_VERSION) return 0;
    G_PHOST = host;
    // Starts from defaults, so a second Init in the same process sees no widgets, lists or flags
    // from the first.
    G_TUI = TGITUISTATE();
    // Has to be cleared before anything is dispatched, because SUBGITDISPATCHTASK returns at once
    // while it is set.
    G_BSHUTTINGDOWN = false;
    G_BTASKRUNNING = false;
    G_TUI.SELCOMMIT = -1;
    // Defaults come first, so a missing or unreadable settings file leaves a usable set.
    SUBGITRESETSETTINGS();
    std::string ini = FNAUTOBACKUPGETCONFIGINIPATH(), text;
    if (!ini.empty() && FNPLGREADFILE(ini, text)) SUBGITAPPLYSETTINGSTEXT(text);

    // The two builders come before the tab calls below, which pass on the root widgets and would
    // otherwise hand the host null.
    SUBGITBUILDSIDEBARWIDGETS();
    SUBGITBUILDBOTTOMWIDGETS();
    if (host->GETSTATUSBARBOX) SUBGITBUILDSTATUSITEM(host->GETSTATUSBARBOX());
    std::string title = FNPLGLANGSTR("GIT_PANEL_TITLE", "Git");
    host->ADDSIDEBARTAB(host->PLUGINHANDLE, G_TUI.SIDEBARROOT, title.c_str());
    host->ADDBOTTOMTAB(host->PLUGINHANDLE, G_TUI.BOTTOMROOT, title.c_str());

    struct {
        const char* key;
        const char* label;
        TPLUGINMENUCALLBACK cb;
    } items[] = {
        {"GIT_MENU_REFRESH", "Refresh Status", CBMENUGITREFRESH},
        {"GIT_MENU_COMMIT", "Commit Staged Changes", CBMENUGITCOMMIT},
        {"GIT_MENU_PULL", "Pull", CBMENUGITPULL},
        {"GIT_MENU_PUSH", "Push", CBMENUGITPUSH},
        {"GIT_MENU_FETCH", "Fetch All", CBMENUGITFETCH},
        {"GIT_MENU_CONFIGURE", "Git Settings...", CBMENUGITCONFIGURE},
    };
    for (const auto& it : items)
        host->ADDMENUITEM(host->PLUGINHANDLE, PLUGIN_MENU_TOOLS_PLUGINS, FNPLGLANGSTR(it.key, it.label).c_str(),
                          nullptr, it.cb, nullptr);
    for (int32_t ev : kHookedEvents) host->REGISTEREVENTHOOK(host->PLUGINHANDLE, ev, CBONGITIDEEVENT, nullptr);
    // The id is kept so that Shutdown can cancel the refresh if the main loop never got to it.
    g_first_refresh_id = g_idle_add(FNIDLEGITFIRSTREFRESH, nullptr);
    return 1;
}

ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginShutdown(void) {
    // A callback left pending would run after the plug-in has been taken down.
    if (g_first_refresh_id) g_source_remove(g_first_refresh_id);
    g_first_refresh_id = 0;
    // Has to come while G_PHOST and the widgets still exist: completing the last task may call the
    // host to end its mute. After this the worker is joined and no new task can start.
    SUBGITTASKSSHUTDOWN();
    if (G_PHOST) {
        for (int32_t ev : kHookedEvents) G_PHOST->UNREGISTEREVENTHOOK(G_PHOST->PLUGINHANDLE, ev, CBONGITIDEEVENT);
        // Each call also sets the G_TUI field to null, as the root is passed by reference.
        drop_page(G_TUI.SIDEBARROOT);
        drop_page(G_TUI.BOTTOMROOT);
        if (G_TUI.STATUSBUTTON && GTK_IS_WIDGET(G_TUI.STATUSBUTTON)) gtk_widget_destroy(G_TUI.STATUSBUTTON);
        G_TUI.STATUSBUTTON = nullptr;
        G_TUI.STATUSLABEL = nullptr;
        // Cleared only after the last use of the host; the unhooking and drop_page above read it.
        G_PHOST = nullptr;
    }
    SUBGITFREEPANELLISTS();
    // Comes after the worker has been joined, so no task can still be writing a diff or message
    // file.
    SUBGITREMOVEPRIVATETEMPDIR();
}

ZUNVAR_PLUGIN_EXPORT void ZUNVAR_PLUGIN_CALL subZunvarPluginConfigure(void) {
    // The host's own way to the dialog that the menu entry opens; without a host it does nothing.
    if (G_PHOST) SUBSHOWGITCONFIGDIALOG();
}

}  // extern "C"
