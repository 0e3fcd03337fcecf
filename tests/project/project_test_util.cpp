/*
 * Gives the project tests a real Build Output store, a log mirrored to a file, and readers for
 * what the fake programs recorded. The fixtures work through the global G_TIDE: their constructors
 * put widgets and stores there and their destructors take them out again, so two of the same kind
 * must not be alive at once. BuildEnvTest creates both around each test, together with a temporary
 * folder and an empty project.
 */
#include "project_test_util.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "project/gui_panels.h"
#include "project/project_core.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

BuildOutputFixture::BuildOutputFixture() { G_TIDE.BUILDOUTPUTSTORE = FNCREATEBUILDOUTPUTSTORE(); }

// The store may be null here, because a test can take it out of G_TIDE; such a test has to put it
// back if it wants it released.
BuildOutputFixture::~BuildOutputFixture() {
    if (G_TIDE.BUILDOUTPUTSTORE) g_object_unref(G_TIDE.BUILDOUTPUTSTORE);
    G_TIDE.BUILDOUTPUTSTORE = nullptr;
}

// Needs a store in G_TIDE. gtk_tree_model_get hands out newly allocated strings, so each row is
// copied into std::string members before the four originals are freed.
std::vector<TBUILDROWVIEW> BuildOutputFixture::Rows() const {
    std::vector<TBUILDROWVIEW> rows;
    GtkTreeModel* m = GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE);
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
        gchar *shown, *lt, *msg, *full;
        gint line, kind;
        gtk_tree_model_get(m, &it, BUILDCOL_FILESHOWN, &shown, BUILDCOL_LINETEXT, &lt, BUILDCOL_MESSAGE, &msg,
                           BUILDCOL_FULLPATH, &full, BUILDCOL_LINE, &line, BUILDCOL_KIND, &kind, -1);
        rows.push_back({kind, shown, lt, msg, full, line});
        g_free(shown);
        g_free(lt);
        g_free(msg);
        g_free(full);
    }
    return rows;
}

std::string BuildOutputFixture::Messages() const {
    std::string out;
    for (const TBUILDROWVIEW& r : Rows()) out += (out.empty() ? "" : "\n") + r.message;
    return out;
}

LogCapture::LogCapture() {
    path = FreshEnvFile("ZUNVAR_LOG_MIRROR");
    if (TestHasDisplay()) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        notebook = gtk_notebook_new();
        gtk_container_add(GTK_CONTAINER(window), notebook);
        G_TIDE.LOGVIEW = gtk_text_view_new();
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), G_TIDE.LOGVIEW, nullptr);
        // The second page gives the notebook something besides the log to switch to.
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_label_new("p"), nullptr);
        // Shows the notebook and its pages but not the window, so nothing appears on screen.
        gtk_widget_show_all(notebook);
        G_TIDE.MAINWINDOW = window;
        G_TIDE.BOTTOMNOTEBOOK = notebook;
    }
}

// The globals are cleared first, so that code running while the window is destroyed finds no dying
// widgets through them.
LogCapture::~LogCapture() {
    G_TIDE.MAINWINDOW = nullptr;
    G_TIDE.BOTTOMNOTEBOOK = nullptr;
    G_TIDE.LOGVIEW = nullptr;
    if (window) gtk_widget_destroy(window);
}

std::string LogCapture::Text() const { return ReadFile(path); }

std::string FakePath(const char* name) { return std::string(ZUNVAR_FAKES_DIR) + "/" + name; }

// A "call" line opens a new vector and the lines after it fill that vector: "call", "arg=-c",
// "arg=x" gives {"-c", "x"}. Arguments before the first "call" are dropped.
std::vector<std::vector<std::string>> ReadFakeCalls(const std::string& log, std::vector<std::string>* cwds) {
    std::vector<std::vector<std::string>> calls;
    std::istringstream in(ReadFile(log));
    std::string line;
    while (std::getline(in, line)) {
        if (line == "call") calls.emplace_back();
        else if (line.rfind("arg=", 0) == 0 && !calls.empty()) calls.back().push_back(line.substr(4));
        else if (line.rfind("cwd=", 0) == 0 && cwds) cwds->push_back(line.substr(4));
    }
    return calls;
}

std::vector<int> ListedDescriptors(const std::string& listing, const char* stand_in) {
    // The links under /proc show resolved paths, so the script's path is resolved too before the
    // two are compared.
    char* script = realpath(FakePath(stand_in).c_str(), nullptr);
    std::string own = script ? script : "";
    free(script);
    std::vector<int> fds;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        size_t arrow = line.find(" -> ");
        // The search starts just before the arrow, which finds the blank in front of the number:
        // "... 3 -> /dev/null" yields 3.
        size_t blank = arrow == std::string::npos ? arrow : line.rfind(' ', arrow - 1);
        if (blank == std::string::npos || line.substr(arrow + 4) == own) continue;
        fds.push_back(atoi(line.c_str() + blank + 1));
    }
    std::sort(fds.begin(), fds.end());
    return fds;
}

void BuildEnvTest::SetUp() {
    if (!TestHasDisplay()) GTEST_SKIP() << "no display";
    dir = MakeTempDir();
    SUBPROJECTCLEAR();
    out = new BuildOutputFixture;
    logs = new LogCapture;
}

// Also runs after a skipped SetUp: the pointers are still null then, and the empty dir keeps
// RemoveTree from being called.
void BuildEnvTest::TearDown() {
    delete out;
    delete logs;
    out = nullptr;
    logs = nullptr;
    SUBPROJECTCLEAR();
    if (!dir.empty()) RemoveTree(dir);
}
