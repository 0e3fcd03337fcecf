// The shell window under test: one real main window per test process, a fresh Log mirror per test.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "debugger/dbg_core.h"
#include "editor/callbacks.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "shell/callbacks.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

inline void Dispatch(intptr_t id) { CBONCOMMANDACTION(nullptr, (gpointer)id); }

class ShellWindowTest : public ::testing::Test {
protected:
    std::string dir_;
    std::string mirror_;

    void SetUp() override {
        REQUIRE_DISPLAY();
        EnsureWindow();
        dir_ = MakeTempDir("zunvar-shell");
        mirror_ = FreshEnvFile("ZUNVAR_LOG_MIRROR");
        G_TIDE.DIFFVIEWACTIVE = false;
        G_TIDE.PROJLOADED = false;
        G_TDBG.TARGETSTATE = 0;
        G_TDBG.ISRUNNING = false;
        G_TDBG.EXEPATH.clear();
        G_TDBG.BPCOUNT = 0;
        PumpEvents();
        ClearDebugPage();
    }

    void TearDown() override {
        // A tab left open would make a later test's Save ask for a file name.
        if (G_TIDE.SPLITMODE != 0) SUBAPPLYEDITORSPLITMODE(0, 0);
        G_TIDE.LASTFOCUSEDEDITOR = nullptr;
        SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK2);
        SUBCLOSEALLTABSINNOTEBOOK(G_TIDE.NOTEBOOK);
        G_TIDE.DIFFVIEWACTIVE = false;
        G_TIDE.PROJLOADED = false;
        G_TDBG.TARGETSTATE = 0;
        if (!dir_.empty()) RemoveTree(dir_);
    }

    static void EnsureWindow() {
        if (!G_TIDE.MAINWINDOW) SUBBUILDMAINWINDOW();
        // Exit releases the editor notebooks; later tests in the same process get new ones.
        if (!G_TIDE.NOTEBOOK) g_object_ref_sink(FNCREATEEDITORAREA());
        // Until the bottom notebook carries the Debug page, a stand-in text view plays it.
        if (!G_TIDE.DEBUGVIEW) {
            G_TIDE.DEBUGVIEW = gtk_text_view_new();
            g_object_ref_sink(G_TIDE.DEBUGVIEW);
        }
    }

    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::string text = ReadFile(mirror_), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }

    void ClearLog() const { WriteFile(mirror_, ""); }

    static std::string DebugPageText() {
        if (!G_TIDE.DEBUGVIEW || !GTK_IS_TEXT_VIEW(G_TIDE.DEBUGVIEW)) return "";
        GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.DEBUGVIEW));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buf, &a, &b);
        gchar* t = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
        std::string out = t ? t : "";
        g_free(t);
        return out;
    }

    static void ClearDebugPage() {
        if (G_TIDE.DEBUGVIEW && GTK_IS_TEXT_VIEW(G_TIDE.DEBUGVIEW))
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.DEBUGVIEW)), "", 0);
    }

    // Types into the editor that commands act on (the current primary page as a fallback).
    static bool TypeIntoActiveEditor(const std::string& text) {
        GtkWidget* sci = FNGETCURRENTFOCUSEDEDITORWIDGET();
        if (!sci && G_TIDE.NOTEBOOK) {
            GtkNotebook* nb = GTK_NOTEBOOK(G_TIDE.NOTEBOOK);
            sci = gtk_notebook_get_nth_page(nb, gtk_notebook_get_current_page(nb));
        }
        if (!sci || !IS_SCINTILLA(sci)) return false;
        scintilla_send_message(SCINTILLA(sci), SCI_ADDTEXT, text.size(), (sptr_t)text.c_str());
        return true;
    }

    static int PrimaryPages() {
        return G_TIDE.NOTEBOOK ? gtk_notebook_get_n_pages(GTK_NOTEBOOK(G_TIDE.NOTEBOOK)) : 0;
    }
};

// The visible toplevel of the given type other than the main window, or null.
inline GtkWidget* FindShownToplevel(GType type) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !found; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (w != G_TIDE.MAINWINDOW && G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_visible(w)) found = w;
    }
    g_list_free(all);
    return found;
}
