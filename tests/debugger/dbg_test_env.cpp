/*
 * Gives the debugger tests a real GTK window to work on and plain-text views of what the debugger
 * did. The window is built on first use, its parts are stored in the global IDE and debugger
 * records, and it then serves each later test in the process. Because of that, a test starts with
 * the reset, which ends the earlier session before it clears settings, files and the Debug page.
 * The readers take their answers from the widgets, the stores and /proc, so they show the state at
 * the moment of the call.
 */
#include "editor/gui_editor.h"
#include "dbg_test_env.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/gui_debug.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

TDbgTestUi& DbgUi() {
    static TDbgTestUi ui;
    // WINDOW doubles as the "already built" mark: a second build would replace the widgets the
    // debugger has hooked into.
    if (ui.WINDOW) return ui;
    ui.LOGMIRROR = FreshEnvFile("ZUNVAR_LOG_MIRROR");

    ui.WINDOW = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    G_TIDE.MAINWINDOW = ui.WINDOW;
    GtkWidget* vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(ui.WINDOW), vbox);
    G_TIDE.TOOLBAR = gtk_toolbar_new();
    G_TIDE.SHOWTOOLBAR = true;
    gtk_box_pack_start(GTK_BOX(vbox), G_TIDE.TOOLBAR, FALSE, FALSE, 0);

    G_TIDE.EDITORAREA = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(vbox), G_TIDE.EDITORAREA, TRUE, TRUE, 0);
    G_TIDE.NOTEBOOK = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(G_TIDE.EDITORAREA), G_TIDE.NOTEBOOK, TRUE, TRUE, 0);
    ui.EDITOR = scintilla_new();
    // A document page, as the editor makes them: the widget carries its tab record.
    auto* tab = new TEDITORTAB();
    tab->SCIWIDGET = ui.EDITOR;
    tab->DISPLAYNAME = "prog.bas";
    g_object_set_data(G_OBJECT(ui.EDITOR), "tab_data", tab);
    gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), ui.EDITOR, gtk_label_new("prog.bas"));

    G_TIDE.INSPECTORBOX = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(vbox), G_TIDE.INSPECTORBOX, TRUE, TRUE, 0);
    G_TIDE.BOTTOMNOTEBOOK = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(vbox), G_TIDE.BOTTOMNOTEBOOK, TRUE, TRUE, 0);
    G_TIDE.LOGVIEW = gtk_text_view_new();
    gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), G_TIDE.LOGVIEW, gtk_label_new("Log"));
    const char* names[] = {"Build Output", "Search Results"};
    for (const char* n : names)
        gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), gtk_label_new(n), gtk_label_new(n));
    // A Debug view that exists already is kept and placed in the new page; only a missing one is
    // made.
    if (!G_TIDE.DEBUGVIEW) G_TIDE.DEBUGVIEW = gtk_text_view_new();
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scroll), G_TIDE.DEBUGVIEW);
    gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), scroll, gtk_label_new("Debug"));
    G_TDBG.DEBUGLOGPAGE = scroll;

    // Comes after the assignments above, because the debugger's set-up hooks into the widgets they
    // store.
    SUBINITDEBUGGERUI();
    gtk_widget_show_all(ui.WINDOW);
    return ui;
}

// The order matters: the old session is stopped and its processes are waited for before the fields
// it may still use are set back.
void DbgReset() {
    DbgUi();
    // A failed start's message of an earlier test is not this test's.
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
        if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w->data)), "dbg_start_failed") == 0)
            gtk_widget_destroy(GTK_WIDGET(w->data));
    g_list_free(all);
    G_TDBG.TARGETSTATE = 1;
    SUBDBGPERFORMSTOPSEQUENCE(false);
    // The result is not checked: after five seconds the reset goes on even if a child is still
    // there.
    PumpUntil([] { return DbgChildPids().empty(); }, std::chrono::seconds(5));
    G_TDBG.RAWMILOG = false;
    G_TDBG.GDBPATH.clear();
    G_TDBG.TERMINAL = std::string(ZUNVAR_FAKES_DIR) + "/dbgterm";
    G_TDBG.EXEARGS.clear();
    G_TDBG.WORKDIR.clear();
    G_TDBG.REGNAMESLOADED = false;
    // Breakpoints, recent projects and the memory step of an earlier test in this process are not
    // this test's, on disk or in the page's menu.
    remove(FNDBGGETAPPCONFIGFILEPATH().c_str());
    G_TDBG.BPCOUNT = 0;
    G_TDBG.RECENTCOUNT = 0;
    if (G_TDBG.MEMSIZEMENU) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(G_TDBG.MEMSIZEMENU));
        // Item 2 is the entry that matches MEMSIZEINDEX = 2 below. Its toggle handler is blocked
        // while it is activated, so the menu changes without running the callback, and the index
        // is set by hand.
        auto* built = GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 2));
        g_signal_handlers_block_matched(built, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                        (gpointer)CBDBGONMEMSIZEPOPUPTOGGLED, nullptr);
        gtk_check_menu_item_set_active(built, TRUE);
        g_signal_handlers_unblock_matched(built, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                          (gpointer)CBDBGONMEMSIZEPOPUPTOGGLED, nullptr);
        g_list_free(items);
    }
    G_TDBG.MEMSIZEINDEX = 2;
    // Emptied after the stop and the wait, so that anything logged during them is not counted as
    // the new test's output.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.DEBUGVIEW)), "", 0);
    WriteFile(DbgUi().LOGMIRROR, "");
}

std::string DbgLogText() {
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.DEBUGVIEW));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar* t = gtk_text_buffer_get_text(buf, &a, &b, TRUE);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

std::string DbgLogMirror() { return ReadFile(DbgUi().LOGMIRROR); }

// Keeps the lines that begin with the four characters ">>> " and cuts these off: ">>>
// -break-disable 2" gives "-break-disable 2". The same characters further along a line do not
// count.
std::vector<std::string> DbgEchoedCommands() {
    std::vector<std::string> out;
    std::istringstream in(DbgLogText());
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(">>> ", 0) == 0) out.push_back(line.substr(4));
    return out;
}

std::string DbgStatusText() {
    return G_TDBG.STATUSLABEL ? gtk_label_get_text(GTK_LABEL(G_TDBG.STATUSLABEL)) : "";
}

std::vector<int> DbgChildPids() {
    std::vector<int> pids;
    DIR* d = opendir("/proc");
    if (!d) return pids;
    const long me = (long)getpid();
    const int xserver = TestXServerPid();
    while (dirent* e = readdir(d)) {
        // Processes are the entries of /proc whose names start with a digit.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string stat = ReadFile(std::string("/proc/") + e->d_name + "/stat");
        // The program name stands in parentheses and may itself hold spaces or ")", so the fields
        // are read from the last one: "12 (a) b) S 7" gives state S and parent 7.
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        int pid = atoi(e->d_name);
        // The state is read only to reach the parent pid behind it; it is not tested, which is why
        // zombies are counted.
        if (sscanf(stat.c_str() + paren + 1, " %c %ld", &state, &ppid) == 2 && ppid == me && pid != xserver)
            pids.push_back(pid);
    }
    closedir(d);
    return pids;
}

std::string DbgFixture(const std::string& name) {
    return std::string(ZUNVAR_SOURCE_DIR) + "/tests/debugger/fixtures/" + name;
}

bool DbgHasGdb() {
    gchar* gdb = g_find_program_in_path("gdb");
    g_free(gdb);
    return gdb != nullptr;
}

std::string DbgBuildFixture(const std::string& source, const std::string& dir, const std::string& out) {
    std::string exe = dir + "/" + out;
    // Without optimisation the locals and line numbers stay as the tests expect them. No shell is
    // involved, so spaces in the paths need no quoting.
    gchar* argv[] = {(gchar*)"gcc", (gchar*)"-g", (gchar*)"-O0", (gchar*)"-o", (gchar*)exe.c_str(),
                     (gchar*)source.c_str(), nullptr};
    gint status = -1;
    // The source's own folder as working folder: GDB then finds the .bas names there.
    gboolean ok = g_spawn_sync(FNEXTRACTDIR(source).c_str(), argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                               nullptr, nullptr, &status, nullptr);
    // ok only says that gcc could be started; whether it compiled the source is in the exit
    // status.
    return ok && g_spawn_check_wait_status(status, nullptr) ? exe : "";
}

// The column must hold text. An unset text comes back as "", unlike in DbgListCell, which tells it
// apart as "<null>".
std::string DbgVarCell(GtkTreeStore* store, const std::string& var_object, int column) {
    GtkTreeIter it;
    if (!store || !FNDBGFINDTREEITERBYMINAME(GTK_TREE_MODEL(store), &it, nullptr, var_object)) return "<no row>";
    gchar* s = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store), &it, column, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

std::string DbgListCell(GtkListStore* store, int row, int column) {
    GtkTreeIter it;
    if (!store || !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &it, nullptr, row)) return "<no row>";
    // Integer columns need an int to read into; a column of another type is read as text and so
    // must be a string column.
    if (gtk_tree_model_get_column_type(GTK_TREE_MODEL(store), column) == G_TYPE_INT) {
        int v = 0;
        gtk_tree_model_get(GTK_TREE_MODEL(store), &it, column, &v, -1);
        return std::to_string(v);
    }
    gchar* s = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store), &it, column, &s, -1);
    std::string out = s ? s : "<null>";
    g_free(s);
    return out;
}

int DbgListRows(GtkListStore* store) {
    return store ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr) : 0;
}
