/*
 * Starts the program, builds its main window, opens the paths it is given and shuts everything
 * down again. Outside Windows, FNZUNVARMAIN sets the order: preferences first, because the
 * window's size and splitters come from them, then the window, the paths and the GTK loop, which
 * the destroy handler ends. Command-line arguments and dropped URIs meet in
 * SUBHANDLEDROPPEDORCLIPATH, which chooses between project and plain file. These steps share
 * G_TIDE: window events keep size and state current there, and closing writes them out while the
 * widgets still exist.
 */
#include "shell/zunvar.h"

#include <signal.h>
#include <unistd.h>

#include <climits>

#include "codeintel/fb_intellisense.h"
#include "codeintel/help_manager.h"
#include "debugger/dbg_core.h"
#include "editor/fb_lexer.h"
#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "editor/gui_search.h"
#include "editor/sci_compat.h"
#include "plugins/host/plugin_manager.h"
#include "project/external_tools.h"
#include "project/gui_project.h"
#include "project/project_builder.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "shell/callbacks.h"
#include "shell/gui_menu.h"
#include "shell/gui_panels.h"
#include "shell/gui_toolbar.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#ifdef _WIN32
#include "platform/windows/win32_layer.h"
#endif

TIDESTATE G_TIDE;

std::string FNGETEXEDIR() {
#ifdef _WIN32
    return FNWINEXEDIR();
#else
    char buf[PATH_MAX];
    // readlink does not terminate its result, so one byte of buf is held back for the zero stored
    // at buf[n]. On failure it returns -1, and the folder becomes ".".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return FNEXTRACTDIR(FNOSTOUTF8PATH(buf));
#endif
}

#ifndef _WIN32  // Windows: glue_main.cpp
int FNZUNVARMAIN(int argc, char** argv) {
    // A closed pipe to a child must not end the IDE; children get the default back.
    signal(SIGPIPE, SIG_IGN);
    SUBLOADIDEPREFERENCESFROMINI();
    // gtk_init takes the options GTK knows out of argc and argv, so what reaches
    // SUBOPENCOMMANDLINEPATHS is the rest.
    gtk_init(&argc, &argv);
    SUBBUILDMAINWINDOW();
    SUBOPENCOMMANDLINEPATHS(argc, argv);
    gtk_main();
    SUBFINALSHUTDOWN();
    return 0;
}
#endif

static void connect_window_signals(GtkWidget* win) {
    g_signal_connect(win, "delete-event", G_CALLBACK(CBONWINDOWDELETEEVENT), nullptr);
    g_signal_connect(win, "destroy", G_CALLBACK(CBONWINDOWDESTROY), nullptr);
    g_signal_connect(win, "key-press-event", G_CALLBACK(CBONMAINWINDOWKEYPRESS), nullptr);
    g_signal_connect(win, "window-state-event", G_CALLBACK(CBONMAINWINDOWSTATEEVENT), nullptr);
    g_signal_connect(win, "configure-event", G_CALLBACK(CBONMAINWINDOWCONFIGURE), nullptr);
    g_signal_connect(win, "focus-in-event", G_CALLBACK(CBONMAINWINDOWFOCUSIN), nullptr);
    static GtkTargetEntry uri_target = {(gchar*)"text/uri-list", 0, 0};
    // GTK_DEST_DEFAULT_ALL leaves the motion checks, the highlight and the data request to GTK,
    // which is why drag-data-received is the one drag signal connected here.
    gtk_drag_dest_set(win, GTK_DEST_DEFAULT_ALL, &uri_target, 1, GDK_ACTION_COPY);
    g_signal_connect(win, "drag-data-received", G_CALLBACK(CBONMAINWINDOWDRAGDATARECEIVED), nullptr);
}

// Default files copied into a fresh configuration folder (keyword lists, themes): each goes through a
// synced write, so they are written once the window has been drawn; until then their readers took the
// program's own copies, the same bytes.
static void write_default_copies() {
    // SUBFINALSHUTDOWN calls this too, so after a normal session it has run twice.
    SUBFBLEXERENSUREUSERKEYWORDSDIR();
    SUBTHEMESEEDPENDINGFOLDER();
}

// FALSE removes the idle source, so the copies are written once per queued call.
static gboolean FNIDLEWRITEDEFAULTCOPIES(gpointer) {
    write_default_copies();
    return FALSE;
}

// The idle runs after the frame that follows the map: drawing comes first.
static gboolean CBONMAINWINDOWFIRSTMAP(GtkWidget* win, GdkEvent*, gpointer) {
    // map-event comes again whenever the window is mapped again, so the handler takes itself off
    // at the first one.
    g_signal_handlers_disconnect_by_func(win, (gpointer)CBONMAINWINDOWFIRSTMAP, nullptr);
    // g_idle_add uses priority 200, which yields to GDK's redraw priority of 120; pending drawing
    // therefore wins over the file writes.
    g_idle_add(FNIDLEWRITEDEFAULTCOPIES, nullptr);
    return FALSE;
}

// Needs the preferences loaded and gtk_init done. The subsystems start first, since the widget
// factories below draw on texts, icons and theme; then the widgets are nested, shown and brought
// into their starting state.
void SUBBUILDMAINWINDOW() {
    SUBLANGSYSTEMINIT();
    SUBINITICONSSYSTEM();
    SUBTHEMESYSTEMINIT();
    SUBSHORTCUTSSYSTEMINIT();
    SUBEXTTOOLSLOADFROMINI();
    SUBHELPSYSTEMINIT();
    // Must follow SUBTHEMESYSTEMINIT: it takes the font from the active theme and replaces
    // whatever EDITORFONT held before.
    G_TIDE.EDITORFONT = G_TIDE.ACTIVETHEME.EDITORFONT;
    SUBINTELLISENSEINIT();

    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    G_TIDE.MAINWINDOW = win;
    gtk_window_set_title(GTK_WINDOW(win), FNLANGSTR("IDE_MAIN_WINDOW_TITLE", "Zunvar").c_str());
    // Each axis is checked alone against its minimum. A record of 1400 by 200 opens at 1400 by
    // 750, and the initial zeros give 1150 by 750.
    gtk_window_set_default_size(GTK_WINDOW(win), G_TIDE.WINDOWWIDTH >= 380 ? (gint)G_TIDE.WINDOWWIDTH : 1150,
                                G_TIDE.WINDOWHEIGHT >= 300 ? (gint)G_TIDE.WINDOWHEIGHT : 750);
    // The same 380 and 300 appear as lower limits wherever the size is recorded; change them
    // together.
    gtk_widget_set_size_request(win, 380, 300);
    connect_window_signals(win);

    G_TIDE.MAINVBOX = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    G_TIDE.VPANED = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    G_TIDE.HPANED = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_container_add(GTK_CONTAINER(win), G_TIDE.MAINVBOX);

    G_TIDE.MENUBAR = FNCREATEMAINMENU();
    GtkWidget* toolbar = FNCREATEMAINTOOLBAR();
    if (G_TIDE.MENUBAR) gtk_box_pack_start(GTK_BOX(G_TIDE.MAINVBOX), G_TIDE.MENUBAR, FALSE, FALSE, 0);
    if (toolbar) gtk_box_pack_start(GTK_BOX(G_TIDE.MAINVBOX), toolbar, FALSE, FALSE, 0);

    GtkWidget* editor_area = FNCREATEEDITORAREA();
    GtkWidget* side = FNCREATESIDEBARPANEL();
    GtkWidget* bottom = FNCREATEBOTTOMPANEL();

    // Only the editor side has resize set, so a wider window widens the editor while the side
    // panel keeps its width. The vertical pane below does the same for the bottom panel's height.
    gtk_paned_pack1(GTK_PANED(G_TIDE.HPANED), editor_area, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(G_TIDE.HPANED), side, FALSE, TRUE);
    gtk_paned_set_position(GTK_PANED(G_TIDE.HPANED), G_TIDE.PANEDHORIZPOS >= 100 ? (gint)G_TIDE.PANEDHORIZPOS : 850);

    // The search panel shares this box with HPANED, so it spans editor and side panel and stays
    // above the bottom panel's divider.
    GtkWidget* upper = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(upper), G_TIDE.HPANED, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(upper), FNCREATESEARCHPANEL(), FALSE, FALSE, 0);
    gtk_paned_pack1(GTK_PANED(G_TIDE.VPANED), upper, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(G_TIDE.VPANED), bottom, FALSE, TRUE);
    gtk_paned_set_position(GTK_PANED(G_TIDE.VPANED), G_TIDE.PANEDVERTPOS >= 100 ? (gint)G_TIDE.PANEDVERTPOS : 520);

    gtk_box_pack_start(GTK_BOX(G_TIDE.MAINVBOX), G_TIDE.VPANED, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(G_TIDE.MAINVBOX), FNCREATESTATUSBAR(), FALSE, FALSE, 0);

    SUBINITDEBUGGERUI();
    SUBTHEMEAPPLYTOPANELS();
    SUBREFRESHPROJECTTREE();

    // Connected before the window is shown, or the first map could pass unnoticed.
    g_signal_connect(win, "map-event", G_CALLBACK(CBONMAINWINDOWFIRSTMAP), nullptr);
    gtk_widget_show_all(win);
    if (G_TIDE.WINDOWMAXIMIZED) gtk_window_maximize(GTK_WINDOW(win));
    // The positions set above were chosen without knowing the window's real size; this idle sets
    // them again, limited to that size.
    g_idle_add(FNIDLEAPPLYSAVEDSPLITTERS, nullptr);
    // gtk_widget_show_all shows every child, so a toolbar switched off in the settings can only be
    // hidden after it.
    if (G_TIDE.TOOLBAR) gtk_widget_set_visible(G_TIDE.TOOLBAR, G_TIDE.SHOWTOOLBAR);

    SUBUPDATEEDITOREMPTYSTATE();
    SUBUPDATESPLITMENUSTATE();
    SUBUPDATESAVEALLSTATE();
    SUBUPDATESTATUSBAR();

    SUBPLUGINSSYSTEMINIT();
    SUBTBFILLAFTERPLUGINS();
    SUBLOGOUTPUT(FNLANGSTR("LOG_IDE_READY", "FreeBASIC IDE is ready."));
    SUBIDEPREFSLOGREADPROBLEM();
}

// The double quote counts as blank, so an argument that still carries its quotes is stripped of
// them at both ends.
static bool is_trim_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"'; }

// Turns one command-line argument into an absolute "/" path; empty when nothing is left.
std::string FNCOMMANDLINEARGTOPATH(const std::string& arg, const std::string& cwd) {
    // The text kept is the half-open range from a to b. The second loop stops at a, so an argument
    // of blanks alone ends with a == b and cannot run below the start.
    size_t a = 0, b = arg.size();
    while (a < b && is_trim_char(arg[a])) ++a;
    while (b > a && is_trim_char(arg[b - 1])) --b;
    if (a == b) return "";
    std::string p = FNNORMALIZESLASHES(FNOSTOUTF8PATH(arg.substr(a, b - a)));
    // "C:/x" counts as absolute; "C:x" has no slash after the colon and is joined to cwd like any
    // relative name.
    bool drive = p.size() > 2 && p.compare(1, 2, ":/") == 0;
    if (p[0] != '/' && !drive) {
        // With cwd "/work/" and "a.bas" the trailing slash is dropped and the result is
        // "/work/a.bas". The loop keeps the last character, so "/" survives and gives "/a.bas".
        std::string dir = FNNORMALIZESLASHES(FNOSTOUTF8PATH(cwd));
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        // The root folder already ends with "/": no "//" in front of the name.
        p = (dir.empty() || dir.back() != '/') ? dir + "/" + p : dir + p;
    }
    return FNTONATIVEPATH(p);
}

void SUBOPENCOMMANDLINEPATHS(int argc, char** argv) {
    // g_get_current_dir returns memory the caller must free, hence the copy into cwd before
    // g_free.
    char* cwd_c = g_get_current_dir();
    std::string cwd = cwd_c ? cwd_c : "";
    g_free(cwd_c);
    bool any = false;
    for (int n = 1; n < argc && argv[n] && argv[n][0]; ++n) {
        std::string path = FNCOMMANDLINEARGTOPATH(argv[n], cwd);
        if (path.empty()) continue;
        // The batch begins at the first usable path, so a start without paths neither begins nor
        // ends one. Past this point SUBENDBATCHTABOPEN has to be reached.
        if (!any) SUBBEGINBATCHTABOPEN();
        any = true;
        SUBHANDLEDROPPEDORCLIPATH(path, false);
    }
    if (!any) return;
    // Without a project the last page comes to the front. When one of the paths loaded a project,
    // the current page is left alone.
    if (!G_TIDE.PROJLOADED && G_TIDE.NOTEBOOK) {
        int pages = gtk_notebook_get_n_pages(GTK_NOTEBOOK(G_TIDE.NOTEBOOK));
        if (pages > 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), pages - 1);
    }
    SUBENDBATCHTABOPEN();
}

static int ask_open_dropped_project(const std::string& path) {
    // The "%s" format keeps a percent sign in the file name from being read as a conversion.
    GtkWidget* dlg = gtk_message_dialog_new(
        G_TIDE.MAINWINDOW ? GTK_WINDOW(G_TIDE.MAINWINDOW) : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s",
        FNLANGFMT1("DLG_DROP_PROJECT_PROMPT", "Open '%1' as a project?", FNEXTRACTFILENAME(path)).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("BTN_OPEN_AS_PROJECT", "Open as Project").c_str(),
                          GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("BTN_OPEN_AS_TEXT", "Open as Text").c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dlg), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(), GTK_RESPONSE_CANCEL);
    // gtk_dialog_run blocks in a nested loop and leaves the dialog alive, so it is destroyed here.
    // Esc or the window's close button gives another negative response, which the caller treats as
    // Cancel because it tests for YES and NO alone.
    int answer = gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    return answer;
}

static void open_project_unless_one_is_open(const std::string& path) {
    if (G_TIDE.PROJLOADED)
        SUBLOGOUTPUT(FNLANGSTR("LOG_PROJ_CLOSE_FIRST",
                               "Please close the current project first (Project -> Close Project)."));
    else
        SUBOPENPROJECTBYPATH(path);
}

// Decides in order: a missing file is logged, anything but a valid .fbp opens as text, a project
// from the command line opens directly, and a dropped one asks first. Cancel does nothing.
void SUBHANDLEDROPPEDORCLIPATH(const std::string& path, bool from_drop) {
    if (path.empty()) return;
    if (!FNFSFILEEXISTS(path)) {
        SUBLOGOUTPUT(FNLANGFMT1("LOG_FILE_NOT_FOUND", "File not found on disk: %1", path));
        return;
    }
    if (FNEXTRACTFILEEXT(path) != ".fbp" || !FNPROJECTISVALIDFBPFILE(path)) {
        SUBOPENFILEBYPATH(path);
        return;
    }
    if (!from_drop) {
        open_project_unless_one_is_open(path);
        return;
    }
    int answer = ask_open_dropped_project(path);
    if (answer == GTK_RESPONSE_YES)
        open_project_unless_one_is_open(path);
    else if (answer == GTK_RESPONSE_NO)
        SUBOPENFILEBYPATH(path);
}

bool FNOPENDROPPEDURIS(gchar** uris) {
    std::vector<std::string> paths;
    for (gchar** u = uris; u && *u; ++u) {
        // Gives null for a URI that is no local file, such as a web address; those are skipped.
        // The paths are collected first so that no batch starts when none is left.
        gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
        if (!file) continue;
        std::string p = FNTONATIVEPATH(FNOSTOUTF8PATH(file));
        g_free(file);
        if (!p.empty()) paths.push_back(p);
    }
    if (paths.empty()) return false;
    SUBBEGINBATCHTABOPEN();
    for (const auto& p : paths) SUBHANDLEDROPPEDORCLIPATH(p, true);
    if (G_TIDE.NOTEBOOK) {
        int pages = gtk_notebook_get_n_pages(GTK_NOTEBOOK(G_TIDE.NOTEBOOK));
        if (pages > 0) gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), pages - 1);
    }
    SUBENDBATCHTABOPEN();
    return true;
}

void CBONMAINWINDOWDRAGDATARECEIVED(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                    guint, guint time, gpointer) {
    // The array is newly allocated, or null when the data holds no URIs. FNOPENDROPPEDURIS and
    // g_strfreev both accept null.
    gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
    bool opened = FNOPENDROPPEDURIS(uris);
    g_strfreev(uris);
    gtk_drag_finish(context, opened, FALSE, time);
}

gboolean CBONMAINWINDOWSTATEEVENT(GtkWidget*, GdkEventWindowState* event, gpointer) {
    G_TIDE.WINDOWMAXIMIZED = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

gboolean CBONMAINWINDOWCONFIGURE(GtkWidget*, GdkEventConfigure* event, gpointer) {
    // A maximized window reports the screen's size; recording it would lose the size to return to.
    if (G_TIDE.WINDOWMAXIMIZED) return FALSE;
    if (event->width >= 380) G_TIDE.WINDOWWIDTH = event->width;
    if (event->height >= 300) G_TIDE.WINDOWHEIGHT = event->height;
    return FALSE;
}

// Runs once. Saved positions are limited for this window but G_TIDE keeps the saved values, so a
// small window does not spoil them here.
gboolean FNIDLEAPPLYSAVEDSPLITTERS(gpointer) {
    gint w = 0, h = 0;
    if (G_TIDE.MAINWINDOW) gtk_window_get_size(GTK_WINDOW(G_TIDE.MAINWINDOW), &w, &h);
    if (G_TIDE.HPANED && G_TIDE.PANEDHORIZPOS >= 100) {
        intptr_t pos = G_TIDE.PANEDHORIZPOS;
        // Leaves 220 pixels for the side panel: at width 1000 a saved 850 becomes 780. The test
        // for more than 320 keeps the result above 100.
        if (w > 320 && pos > w - 220) pos = w - 220;
        gtk_paned_set_position(GTK_PANED(G_TIDE.HPANED), (gint)pos);
    }
    if (G_TIDE.VPANED && G_TIDE.PANEDVERTPOS >= 100) {
        intptr_t pos = G_TIDE.PANEDVERTPOS;
        // The same for height with 140 pixels kept: at height 600 a saved 520 becomes 460.
        if (h > 260 && pos > h - 140) pos = h - 140;
        gtk_paned_set_position(GTK_PANED(G_TIDE.VPANED), (gint)pos);
    }
    return FALSE;
}

// Reads live widgets, so it must run before they are destroyed; the delete handler calls it for
// that reason. Values under the limits leave the earlier record in place, and a maximized window
// keeps its last normal size.
void SUBSAVEMAINWINDOWGEOMETRYANDSPLITTERS() {
    if (G_TIDE.MAINWINDOW) {
        GtkWindow* win = GTK_WINDOW(G_TIDE.MAINWINDOW);
        G_TIDE.WINDOWMAXIMIZED = gtk_window_is_maximized(win);
        if (!G_TIDE.WINDOWMAXIMIZED) {
            gint w = 0, h = 0;
            gtk_window_get_size(win, &w, &h);
            if (w >= 380) G_TIDE.WINDOWWIDTH = w;
            if (h >= 300) G_TIDE.WINDOWHEIGHT = h;
        }
    }
    if (G_TIDE.HPANED) {
        gint pos = gtk_paned_get_position(GTK_PANED(G_TIDE.HPANED));
        if (pos >= 100) G_TIDE.PANEDHORIZPOS = pos;
    }
    if (G_TIDE.VPANED) {
        gint pos = gtk_paned_get_position(GTK_PANED(G_TIDE.VPANED));
        if (pos >= 100) G_TIDE.PANEDVERTPOS = pos;
    }
    SUBSAVEIDEPREFERENCESTOINI();
}

gboolean FNIDLECHECKEXTERNALFILECHANGES(gpointer) {
    // Focus may have moved on between the event and this idle, so it is tested again.
    if (G_TIDE.MAINWINDOW && gtk_window_has_toplevel_focus(GTK_WINDOW(G_TIDE.MAINWINDOW)))
        SUBEDITORCHECKALLTABSEXTERNALCHANGES();
    return FALSE;
}

gboolean CBONMAINWINDOWFOCUSIN(GtkWidget*, GdkEventFocus*, gpointer) {
    if (G_TIDE.MONITOREXTERNALCHANGES) g_idle_add(FNIDLECHECKEXTERNALFILECHANGES, nullptr);
    return FALSE;
}

gboolean CBONMAINWINDOWKEYPRESS(GtkWidget*, GdkEventKey* event, gpointer) {
    // TRUE ends the event here; FALSE lets the key travel on to the focused widget.
    return FNSHORTCUTSHANDLEKEYPRESS(event) ? TRUE : FALSE;
}

// Returning TRUE keeps the window open. Each question can stop the close, and the geometry is
// saved only after all three have agreed.
gboolean CBONWINDOWDELETEEVENT(GtkWidget*, GdkEvent*, gpointer) {
    if (!FNDIFFCONFIRMDISCARDSIDES()) return TRUE;
    if (!FNCONFIRMCLOSEALLTABS()) return TRUE;
    if (!FNCLOSECURRENTPROJECTWITHPROMPT()) return TRUE;
    SUBSAVEMAINWINDOWGEOMETRYANDSPLITTERS();
    return FALSE;
}

void CBONWINDOWDESTROY(GtkWidget*, gpointer) {
    SUBEXTTOOLSSTOPRUNNING();
    SUBDIFFCLEANUPRESOURCES();
    SUBHELPSHUTDOWN();
    SUBDBGSHUTDOWN();
    SUBRELEASECLONEDOC();
    // Cleared because idles still queued may run later; FNIDLECHECKEXTERNALFILECHANGES, for one,
    // tests MAINWINDOW for null.
    G_TIDE.MAINWINDOW = nullptr;
    G_TIDE.TOOLBAR = nullptr;
    G_TIDE.SIDEBARNOTEBOOK = nullptr;
    G_TIDE.BOTTOMNOTEBOOK = nullptr;
    G_TIDE.LOGVIEW = nullptr;
    // The level is zero if the window goes before gtk_main has started, when there is no loop to
    // quit.
    if (gtk_main_level() > 0) gtk_main_quit();
}

// Runs after the main loop. Plugins go first, while project and editor state still exist.
void SUBFINALSHUTDOWN() {
    SUBPLUGINSSYSTEMSHUTDOWN();
    SUBHELPSHUTDOWN();
    SUBINTELLISENSESHUTDOWN();
    SUBBUILDERSHUTDOWN();
    SUBPROJECTCLEAR();
    SUBCLEANUPEDITORRESOURCES();
    SUBIDEPREFSFLUSHPENDINGSAVE();  // a change made after the window's own write
    write_default_copies();         // a window that was never drawn
    // Frees what Scintilla shares between its editors, so it stays last, after the editor
    // clean-up.
    scintilla_release_resources();
}
