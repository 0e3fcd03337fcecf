// Shared set-up of the debugger tests: the widgets the debugger hooks into, built once.
#pragma once
#include <string>
#include <vector>

#include <gtk/gtk.h>

struct TDbgTestUi {
    GtkWidget* WINDOW{nullptr};
    GtkWidget* EDITOR{nullptr};  // a Scintilla page of the primary notebook
    std::string LOGMIRROR;       // the Log page's mirror file
};

// Builds the main-window parts once and runs the debugger's UI set-up on them.
TDbgTestUi& DbgUi();
// Ends any session and returns the record and the Debug page to a clean start.
void DbgReset();
std::string DbgLogText();
std::string DbgLogMirror();
// The ">>> " command lines echoed on the Debug page, in order.
std::vector<std::string> DbgEchoedCommands();
std::string DbgStatusText();
// Pids of this process's children, zombies included; the test process's X server is left out.
std::vector<int> DbgChildPids();
std::string DbgFixture(const std::string& name);
bool DbgHasGdb();
// Builds a fixture with gcc -g into dir/out; empty on failure.
std::string DbgBuildFixture(const std::string& source, const std::string& dir, const std::string& out);
// A cell of the row of a variables tree whose variable object is var_object; "<no row>" without one.
std::string DbgVarCell(GtkTreeStore* store, const std::string& var_object, int column);
// A cell of a list store as text (integers in decimal, unset texts as "<null>"); "<no row>" past the end.
std::string DbgListCell(GtkListStore* store, int row, int column);
int DbgListRows(GtkListStore* store);
