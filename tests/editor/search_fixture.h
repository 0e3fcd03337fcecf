// The editor window with the find bar below it and the Search Results page as bottom page 2.
#pragma once
#include <string>
#include <vector>

#include "editor/gui_search.h"
#include "editor_fixture.h"
#include "project/project_core.h"

// Extends the editor window with the find bar and the results list, and gives tests short ways to
// drive and read them. The setters act on the real widgets held in G_TSEARCH, so signal handlers
// run as they would for a user, and the readers take status, selection and result rows back from
// the widgets. Documents can come from memory, from disk or from a project assembled in G_TIDE.
// Each test starts and ends with a fresh search state.
class SearchTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it must be checked here
        // before the missing window is used.
        if (IsSkipped()) return;
        // Reset before the panels are built; doing it later would lose widget pointers such as
        // FINDENTRY that the helpers use.
        G_TSEARCH = TSEARCHSTATE();
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(G_TIDE.MAINWINDOW));
        GtkWidget* bar = FNCREATESEARCHPANEL();
        gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
        // The box already holds the editor area at 0 and the bottom notebook at 1. The bar is
        // appended at 2 and then moved between them.
        gtk_box_reorder_child(GTK_BOX(box), bar, 1);
        // Two placeholder pages take indexes 0 and 1, which puts the results panel at 2.
        for (const char* name : {"Log", "Build Output"})
            gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), gtk_label_new(name), nullptr);
        gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), FNCREATESEARCHRESULTSPANEL(), nullptr);
        gtk_widget_set_size_request(G_TIDE.BOTTOMNOTEBOOK, -1, 200);
        gtk_widget_show_all(G_TIDE.BOTTOMNOTEBOOK);
        G_TIDE.PROJLOADED = false;
        PumpEvents();
    }
    void TearDown() override {
        if (TestHasDisplay()) {
            SUBPROJECTCLEAR();
            G_TIDE.PROJLOADED = false;
        }
        EditorTest::TearDown();
        // Done after the base has destroyed the window, so no pointers to dead widgets remain for
        // the next test.
        G_TSEARCH = TSEARCHSTATE();
    }

    // Find text and options as the bar holds them.
    static void Options(const std::string& find, bool regex = false, bool match_case = false, bool word = false) {
        // Omitted options are switched off, so each call sets the complete state and nothing
        // carries over from an earlier one.
        gtk_entry_set_text(GTK_ENTRY(G_TSEARCH.FINDENTRY), find.c_str());
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TSEARCH.REGEXTOGGLE), regex);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TSEARCH.MATCHCASETOGGLE), match_case);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(G_TSEARCH.WHOLEWORDTOGGLE), word);
    }
    static void Replacement(const std::string& text) {
        gtk_entry_set_text(GTK_ENTRY(G_TSEARCH.REPLACEENTRY), text.c_str());
    }
    static void Scope(int scope) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(G_TSEARCH.SCOPEMENU));
        // The scope is the item's zero-based position in the menu, so reordering the menu changes
        // what callers select.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(g_list_nth_data(items, (guint)scope)), TRUE);
        g_list_free(items);
    }
    static std::string Status() { return gtk_label_get_text(GTK_LABEL(G_TSEARCH.STATUSLABEL)); }
    static bool StatusIsError() {
        // Reads the raw label, since gtk_label_get_text, used by Status, strips the markup that
        // carries the error colour.
        const char* markup = gtk_label_get_label(GTK_LABEL(G_TSEARCH.STATUSLABEL));
        return std::string(markup).find("#D32F2F") != std::string::npos;
    }
    static std::pair<sptr_t, sptr_t> Span(sptr_t a, sptr_t b) { return {a, b}; }
    static std::pair<sptr_t, sptr_t> Sel(GtkWidget* sci) {
        // Start is never greater than end, whichever side the caret is on.
        return {FNSCI(sci, SCI_GETSELECTIONSTART), FNSCI(sci, SCI_GETSELECTIONEND)};
    }
    static void Caret(GtkWidget* sci, sptr_t pos) { FNSCI(sci, SCI_SETSEL, (uptr_t)pos, pos); }

    struct Row {
        std::string file;
        int line;
        std::string text;
        std::string path;
        int start, end;
        uint64_t serial;
        // Compares all fields, so an expected row must also give the path, offsets and serial.
        bool operator==(const Row&) const = default;
    };
    static std::vector<Row> Rows() {
        std::vector<Row> rows;
        GtkTreeModel* m = GTK_TREE_MODEL(G_TSEARCH.RESULTSSTORE);
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar *file = nullptr, *text = nullptr, *path = nullptr;
            gint line = 0, start = 0, end = 0;
            guint64 serial = 0;
            // GTK writes through untyped varargs, so each variable must match its column's type.
            // The strings are copies, freed below once the row has its own.
            gtk_tree_model_get(m, &it, SEARCHCOL_FILE, &file, SEARCHCOL_LINE, &line, SEARCHCOL_TEXT, &text,
                               SEARCHCOL_PATH, &path, SEARCHCOL_START, &start, SEARCHCOL_END, &end, SEARCHCOL_TABSERIAL,
                               &serial, -1);
            rows.push_back({file, line, text, path, start, end, serial});
            g_free(file);
            g_free(text);
            g_free(path);
        }
        return rows;
    }
    // An unsaved document in the primary notebook, made current.
    GtkWidget* Doc(const std::string& name, const std::string& text) {
        TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, name, text);
        PumpEvents();
        // Set directly, after pending events have run, so the target editor does not depend on
        // focus events arriving.
        G_TIDE.LASTFOCUSEDEDITOR = t->SCIWIDGET;
        return t->SCIWIDGET;
    }
    // A file on disk opened in a tab, made current.
    GtkWidget* Open(const std::string& path) {
        SUBOPENFILEBYPATH(path);
        PumpEvents();
        TEDITORTAB* t = FNSEARCHFINDOPENTABBYPATH(path, nullptr, nullptr);
        // When no tab has this path, the last focused editor stays as it was.
        if (!t) return nullptr;
        G_TIDE.LASTFOCUSEDEDITOR = t->SCIWIDGET;
        return t->SCIWIDGET;
    }
    // A project of the given items (stored paths relative to the folder), loaded.
    void Project(const std::vector<std::pair<std::string, intptr_t>>& items, const std::string& encoding = "UTF-8") {
        SUBPROJECTCLEAR();
        G_TIDE.PROJDIR = dir;
        G_TIDE.PROJFILE = dir + "/p.fbp";
        G_TIDE.PROJNAME = "p";
        G_TIDE.PROJENCODING = encoding;
        G_TIDE.PROJLOADED = true;
        // Builds absolute paths, so "src/a.bas" is added as dir + "/src/a.bas". A failed assertion
        // leaves only this helper; the calling test goes on.
        for (const auto& [path, role] : items) ASSERT_TRUE(FNPROJECTADDITEM(dir + "/" + path, role)) << path;
    }
};
