// The Objects page: groups, row texts, filter, order, caret sync and jumping to a symbol.
#include <functional>
#include <iostream>

#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "test_queries_fixture.h"

namespace {

const char* const kDoc =
    "#define SQR(x) ((x) * (x))\n"             // 1
    "Type Point\n"                             // 2
    "  x As Integer\n"                         // 3
    "  y As Integer\n"                         // 4
    "End Type\n"                               // 5
    "Type Rect\n"                              // 6
    "  w As Double\n"                          // 7
    "  area As Double\n"                       // 8
    "End Type\n"                               // 9
    "Type Chart Extends Rect\n"                // 10
    "  bars As Integer\n"                      // 11
    "End Type\n"                               // 12
    "Dim Shared origin As Point\n"             // 13
    "Dim Shared scalar As Double\n"            // 14
    "Const LIMIT = 10\n"                       // 15
    "Function Area(ByVal p As Point) As Double\n"  // 16
    "  Dim localv As Integer\n"                // 17
    "  Return p.x * p.y\n"                     // 18
    "End Function\n"                           // 19
    "Sub Main\n"                               // 20
    "  Print Area(origin)\n"                   // 21
    "End Sub\n";                               // 22

class SymbolsPanel : public IntelTest {
protected:
    GtkWidget* window_ = nullptr;
    GtkWidget* tree_ = nullptr;
    GtkWidget* entry_ = nullptr;

    void SetUp() override {
        IntelTest::SetUp();
        if (!TestHasDisplay()) return;
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        entry_ = gtk_search_entry_new();
        tree_ = gtk_tree_view_new();
        // Scrolled, as on the sidebar: a tree of thousands of open rows would be a window taller
        // than X allows.
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_widget_set_size_request(scroller, 300, 400);
        gtk_container_add(GTK_CONTAINER(scroller), tree_);
        gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window_), box);
        gtk_widget_show_all(window_);
        SUBINITSYMBOLSTREE(tree_, entry_);
    }

    void TearDown() override {
        if (window_) gtk_widget_destroy(window_);
        if (G_TIDE.NOTEBOOK) gtk_widget_destroy(G_TIDE.NOTEBOOK);
        IntelTest::TearDown();
    }

    // A fresh parse of the text as the active file, shown on the page.
    static void Reparse(const std::string& text, const std::string& path = "/p/main.bas") {
        {
            THISLOCK lock;
            SUBFBSYMBOLTABLEFREE(&G_TACTIVEFILETABLE);
            SUBFBSYMBOLTABLEINIT(&G_TACTIVEFILETABLE);
        }
        Load(0, text, path);
        SUBREBUILDSYMBOLSTREEVIEW();
        PumpEvents();
    }

    // The rows as an indented outline: "text [line-endline]" for symbol rows.
    static std::string Outline() {
        std::string out;
        GtkTreeModel* m = GTK_TREE_MODEL(G_PSTORESYMBOLS);
        std::function<void(GtkTreeIter*, int)> walk = [&](GtkTreeIter* parent, int depth) {
            GtkTreeIter it;
            for (bool ok = gtk_tree_model_iter_children(m, &it, parent); ok; ok = gtk_tree_model_iter_next(m, &it)) {
                gchar* text = nullptr;
                gint line = 0, end = 0, group = 0;
                gtk_tree_model_get(m, &it, SYMCOL_TEXT, &text, SYMCOL_LINE, &line, SYMCOL_ENDLINE, &end, SYMCOL_GROUP,
                                   &group, -1);
                out += std::string((size_t)depth * 2, ' ') + text;
                if (!group) out += " [" + std::to_string(line) + "-" + std::to_string(end) + "]";
                out += "\n";
                g_free(text);
                walk(&it, depth + 1);
            }
        };
        walk(nullptr, 0);
        return out;
    }

    static std::string SelectedText() {
        GtkTreeModel* m = nullptr;
        GtkTreeIter it;
        if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_PTREESYMBOLS)), &m, &it))
            return "";
        gchar* text = nullptr;
        gtk_tree_model_get(m, &it, SYMCOL_TEXT, &text, -1);
        std::string s = text ? text : "";
        g_free(text);
        return s;
    }

    void SetFilter(const std::string& text) {
        gtk_entry_set_text(GTK_ENTRY(entry_), text.c_str());
        SUBREBUILDSYMBOLSTREEVIEW();  // the entry's search-changed comes later from a timeout
    }
};

}  // namespace

TEST_F(SymbolsPanel, GroupsAndRowTextsOfTheDocumentOnly) {
    REQUIRE_DISPLAY();
    Load(0, kDoc, "/p/main.bas");
    Load(0, "Sub FromHeader()\nEnd Sub\nType Point\n  z As Long\nEnd Type\n", "/p/inc/other.bi");
    SUBREBUILDSYMBOLSTREEVIEW();
    // Members come from the owner index whatever their file, newest first.
    EXPECT_EQ(Outline(),
              "Procedures\n"
              "  Area(ByVal p As Point) As Double [16-19]\n"
              "  Main() [20-22]\n"
              "Types & Enums\n"
              "  Point [2-5]\n"
              "    z As Long [4-4]\n"
              "    y As Integer [4-4]\n"
              "    x As Integer [3-3]\n"
              "  Rect [6-9]\n"
              "    area As Double [8-8]\n"
              "    w As Double [7-7]\n"
              "  Chart Extends Rect [10-12]\n"
              "    bars As Integer [11-11]\n"
              "Variables & Constants\n"
              "  origin As Point [13-13]\n"
              "  scalar As Double [14-14]\n"
              "  LIMIT [15-15]\n"
              "Macros\n"
              "  SQR(x) [1-1]\n");
    GtkTreeView* view = GTK_TREE_VIEW(tree_);
    GtkTreePath* group = gtk_tree_path_new_from_string("1");
    GtkTreePath* type = gtk_tree_path_new_from_string("1:0");
    EXPECT_TRUE(gtk_tree_view_row_expanded(view, group));
    EXPECT_FALSE(gtk_tree_view_row_expanded(view, type));
    gtk_tree_path_free(group);
    gtk_tree_path_free(type);
}

TEST_F(SymbolsPanel, FilterNarrowsNamesAndKeepsTypesWithMatchingMembers) {
    REQUIRE_DISPLAY();
    Load(0, kDoc, "/p/main.bas");
    SetFilter("  AR ");
    EXPECT_EQ(Outline(),
              "Procedures\n"
              "  Area(ByVal p As Point) As Double [16-19]\n"
              "Types & Enums\n"
              "  Rect [6-9]\n"
              "    area As Double [8-8]\n"
              "  Chart Extends Rect [10-12]\n"
              "    bars As Integer [11-11]\n"
              "Variables & Constants\n"
              "  scalar As Double [14-14]\n");
    GtkTreePath* type = gtk_tree_path_new_from_string("1:0");
    EXPECT_TRUE(gtk_tree_view_row_expanded(GTK_TREE_VIEW(tree_), type));
    gtk_tree_path_free(type);

    SetFilter("nothing-like-this");
    EXPECT_EQ(Outline(), "");
}

TEST_F(SymbolsPanel, EscapeInTheFilterRestoresTheFullList) {
    REQUIRE_DISPLAY();
    Load(0, kDoc, "/p/main.bas");
    SetFilter("main");
    EXPECT_EQ(Outline(), "Procedures\n  Main() [20-22]\n");
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_Escape;
    EXPECT_TRUE(CBONSYMBOLSFILTERKEYPRESS(entry_, &key, nullptr));
    PumpUntil([] { return false; }, std::chrono::milliseconds(400));  // the entry's search delay
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry_)), "");
    EXPECT_NE(Outline().find("Macros"), std::string::npos);
    key.keyval = GDK_KEY_a;
    EXPECT_FALSE(CBONSYMBOLSFILTERKEYPRESS(entry_, &key, nullptr));
}

TEST_F(SymbolsPanel, SortToggleOrdersEveryListByName) {
    REQUIRE_DISPLAY();
    Load(0, "Sub zeta\nEnd Sub\nSub Alpha\nEnd Sub\nSub alp\nEnd Sub\nType T\n  b As Integer\n  a As Integer\nEnd Type\n",
         "/p/s.bas");
    GtkWidget* toggle = gtk_toggle_button_new();
    g_object_ref_sink(toggle);
    g_signal_connect(toggle, "toggled", G_CALLBACK(CBONSYMBOLSSORTTOGGLED), nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);
    EXPECT_TRUE(G_TIDE.SORTSYMBOLSALPHA);
    EXPECT_EQ(Outline(),
              "Procedures\n  alp() [5-6]\n  Alpha() [3-4]\n  zeta() [1-2]\n"
              "Types & Enums\n  T [7-10]\n    a As Integer [9-9]\n    b As Integer [8-8]\n");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), FALSE);
    EXPECT_FALSE(G_TIDE.SORTSYMBOLSALPHA);
    EXPECT_EQ(Outline().rfind("Procedures\n  zeta() [1-2]\n  Alpha() [3-4]\n  alp() [5-6]\n", 0), 0u);
    g_object_unref(toggle);
}

TEST_F(SymbolsPanel, EmptyTableGivesAnEmptyPanel) {
    REQUIRE_DISPLAY();
    Load(0, kDoc, "/p/main.bas");
    SUBREBUILDSYMBOLSTREEVIEW();
    {
        THISLOCK lock;
        SUBFBSYMBOLTABLEFREE(&G_TACTIVEFILETABLE);
        SUBFBSYMBOLTABLEINIT(&G_TACTIVEFILETABLE);
    }
    SUBREBUILDSYMBOLSTREEVIEW();
    EXPECT_EQ(Outline(), "");
    SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(3);
    EXPECT_EQ(SelectedText(), "");
}

TEST_F(SymbolsPanel, CaretLineSelectsTheFirstHoldingRowInGroupOrder) {
    REQUIRE_DISPLAY();
    Load(0, kDoc, "/p/main.bas");
    SUBREBUILDSYMBOLSTREEVIEW();
    struct Case {
        intptr_t line;
        const char* want;
    } cases[] = {
        {17, "Area(ByVal p As Point) As Double"},
        {3, "Point"},  // inside a type body: the type, not the member
        {14, "scalar As Double"},
        {1, "SQR(x)"},
        {23, "SQR(x)"},  // no row holds it: the selection stays
    };
    for (const auto& c : cases) {
        SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(c.line);
        EXPECT_EQ(SelectedText(), c.want) << c.line;
    }
    G_BIGNORENEXTSYMBOLSSYNC = true;
    SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(21);
    EXPECT_EQ(SelectedText(), "SQR(x)");
    EXPECT_FALSE(G_BIGNORENEXTSYMBOLSSYNC);
}

TEST_F(SymbolsPanel, SelectingAProcedureRowSelectsItsLineInTheEditor) {
    REQUIRE_DISPLAY();
    std::string text;
    for (int i = 1; i <= 200; ++i) text += i == 120 ? "Sub Far()\n" : i == 121 ? "End Sub\n" : "' filler\n";
    G_TIDE.NOTEBOOK = gtk_notebook_new();
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 600, 400);
    gtk_container_add(GTK_CONTAINER(win), G_TIDE.NOTEBOOK);
    GtkWidget* sci = scintilla_new();
    TEDITORTAB tab;
    tab.SCIWIDGET = sci;
    tab.FILEPATH = "/p/far.bas";
    g_object_set_data(G_OBJECT(sci), "tab_data", &tab);
    gtk_notebook_append_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), sci, nullptr);
    gtk_widget_show_all(win);
    PumpEvents();
    if (FNGETACTIVEEDITORTAB() != &tab) {
        gtk_widget_destroy(win);
        G_TIDE.NOTEBOOK = nullptr;
        GTEST_SKIP() << "the editor's active-tab lookup is not in this build";
    }
    scintilla_send_message(SCINTILLA(sci), SCI_SETTEXT, 0, (sptr_t)text.c_str());
    Load(0, text, "/p/far.bas");
    SUBREBUILDSYMBOLSTREEVIEW();
    GtkTreePath* path = gtk_tree_path_new_from_string("0:0");
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)), path);
    gtk_tree_path_free(path);
    auto* s = SCINTILLA(sci);
    EXPECT_EQ(scintilla_send_message(s, SCI_LINEFROMPOSITION, scintilla_send_message(s, SCI_GETCURRENTPOS, 0, 0), 0), 119);
    EXPECT_EQ(scintilla_send_message(s, SCI_GETSELECTIONSTART, 0, 0), scintilla_send_message(s, SCI_POSITIONFROMLINE, 119, 0));
    EXPECT_TRUE(G_BIGNORENEXTSYMBOLSSYNC);
    // The caret move it caused does not move the panel's selection.
    SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(5);
    EXPECT_EQ(SelectedText(), "Far()");

    // Lines added above move the row in place; selecting it goes to where the symbol is now.
    G_BIGNORENEXTSYMBOLSSYNC = false;
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)));
    text = "\n\n\n" + text;
    scintilla_send_message(s, SCI_SETTEXT, 0, (sptr_t)text.c_str());
    Reparse(text, "/p/far.bas");
    path = gtk_tree_path_new_from_string("0:0");
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_)), path);
    gtk_tree_path_free(path);
    EXPECT_EQ(scintilla_send_message(s, SCI_LINEFROMPOSITION, scintilla_send_message(s, SCI_GETCURRENTPOS, 0, 0), 0), 122);
    gtk_widget_destroy(win);
    G_TIDE.NOTEBOOK = nullptr;
}

// A page that missed a parse while hidden is built again on the worker when it is shown; the
// rows shown meanwhile are the old ones. Hidden again before the worker's page arrives, it waits
// for the next showing.
TEST_F(SymbolsPanel, HiddenPageIsRebuiltOnTheWorkerWhenShown) {
    REQUIRE_DISPLAY();
    auto replace = [](const char* text) {
        {
            THISLOCK lock;
            SUBFBSYMBOLTABLEFREE(&G_TACTIVEFILETABLE);
            SUBFBSYMBOLTABLEINIT(&G_TACTIVEFILETABLE);
        }
        Load(0, text, "/p/main.bas");
        SUBREBUILDSYMBOLSTREEVIEW();  // a parse result arriving while the page is hidden
    };
    auto settle = [] {
        ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }));
        PumpEvents();
    };
    Load(0, kDoc, "/p/main.bas");
    SUBREBUILDSYMBOLSTREEVIEW();
    const std::string old = Outline();
    gtk_widget_hide(tree_);
    replace("Sub Fresh()\nEnd Sub\n");
    gtk_widget_show(tree_);
    EXPECT_EQ(Outline(), old);
    settle();
    EXPECT_EQ(Outline(), "Procedures\n  Fresh() [1-2]\n");
    GtkTreePath* group = gtk_tree_path_new_from_string("0");
    EXPECT_TRUE(gtk_tree_view_row_expanded(GTK_TREE_VIEW(tree_), group));
    gtk_tree_path_free(group);

    gtk_widget_hide(tree_);
    replace("Sub Later()\nEnd Sub\n");
    gtk_widget_show(tree_);
    gtk_widget_hide(tree_);
    settle();
    EXPECT_EQ(Outline(), "Procedures\n  Fresh() [1-2]\n");
    gtk_widget_show(tree_);
    settle();
    EXPECT_EQ(Outline(), "Procedures\n  Later() [1-2]\n");
}

// A parse still waiting for the worker when the page is shown brings the page with it.
TEST_F(SymbolsPanel, ShownPageRidesOnAWaitingParse) {
    REQUIRE_DISPLAY();
    gtk_widget_hide(tree_);
    Load(0, kDoc, "/p/main.bas");
    SUBREBUILDSYMBOLSTREEVIEW();
    // The worker is busy with a large buffer; the next parse waits behind it.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "Sub Big" + std::to_string(i) + "()\nEnd Sub\n";
    SUBISREQUESTACTIVEPARSE("/p/big.bas", big);
    SUBISREQUESTACTIVEPARSE("/p/main.bas", "Sub Waiting()\nEnd Sub\n");
    gtk_widget_show(tree_);
    ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }, std::chrono::seconds(60)));
    PumpEvents();
    EXPECT_EQ(Outline(), "Procedures\n  Waiting() [1-2]\n");
}

// A second request with the same text, made before the idle turn that was to show the first
// parse's page, makes that turn obsolete and changes nothing itself: the page is still shown.
TEST_F(SymbolsPanel, PageOfAPublishedParseSurvivesAnUnchangedRequestBeforeItsIdleTurn) {
    REQUIRE_DISPLAY();
    auto worker_done = [] {
        // Waits without running the main loop: the idle turns stay queued.
        for (int i = 0; i < 6000 && FNISWORKERSBUSY(); ++i) g_usleep(10000);
        return !FNISWORKERSBUSY();
    };
    PumpEvents();
    ASSERT_EQ(Outline(), "");
    SUBISREQUESTACTIVEPARSE("/p/main.bas", kDoc);
    ASSERT_TRUE(worker_done());
    SUBISREQUESTACTIVEPARSE("/p/main.bas", kDoc);
    ASSERT_TRUE(worker_done());
    ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }));
    PumpEvents();
    EXPECT_NE(Outline().find("  Area(ByVal p As Point) As Double [16-19]\n"), std::string::npos) << Outline();

    // The same with the page hidden: shown again, it is built then.
    gtk_widget_hide(tree_);
    const std::string other = "Sub Other()\nEnd Sub\n";
    SUBISREQUESTACTIVEPARSE("/p/main.bas", other);
    ASSERT_TRUE(worker_done());
    SUBISREQUESTACTIVEPARSE("/p/main.bas", other);
    ASSERT_TRUE(worker_done());
    PumpEvents();
    gtk_widget_show(tree_);
    ASSERT_TRUE(PumpUntil([] { return !FNISWORKERSBUSY(); }));
    PumpEvents();
    EXPECT_EQ(Outline(), "Procedures\n  Other() [1-2]\n");
}

TEST_F(SymbolsPanel, LargeGroupKeepsEveryRowInSourceOrder) {
    REQUIRE_DISPLAY();
    const int n = 9100;
    std::string src, want = "Procedures\n";
    for (int i = 0; i < n; ++i) {
        std::string name = "P" + std::to_string((i * 7919) % n);  // not in name order
        src += "Sub " + name + "()\nEnd Sub\n";
        want += "  " + name + "() [" + std::to_string(2 * i + 1) + "-" + std::to_string(2 * i + 2) + "]\n";
    }
    src += "Type Last\n  a As Integer\nEnd Type\n";
    want += "Types & Enums\n  Last [" + std::to_string(2 * n + 1) + "-" + std::to_string(2 * n + 3) +
            "]\n    a As Integer [" + std::to_string(2 * n + 2) + "-" + std::to_string(2 * n + 2) + "]\n";
    Load(0, src, "/p/big.bas");
    SUBREBUILDSYMBOLSTREEVIEW();
    // So many rows are shown from an idle turn: the page keeps its old rows until then.
    EXPECT_EQ(Outline(), "");
    PumpEvents();
    EXPECT_EQ(Outline(), want);

    // A rebuild that needs few rows replaces a large page still waiting; the dropped page never lands.
    SUBREBUILDSYMBOLSTREEVIEW();
    SetFilter("last");
    const std::string filtered = "Types & Enums\n  Last [" + std::to_string(2 * n + 1) + "-" + std::to_string(2 * n + 3) +
                                 "]\n    a As Integer [" + std::to_string(2 * n + 2) + "-" + std::to_string(2 * n + 2) + "]\n";
    EXPECT_EQ(Outline(), filtered);
    PumpEvents();
    EXPECT_EQ(Outline(), filtered);
}

// A large page opens its groups one per idle turn after it is shown, the caret's row selected once
// all are open; a page of another shape shown meanwhile (a filter) ends that, one of the same shape
// does not.
TEST_F(SymbolsPanel, LargePageOpensItsGroupsOverIdleTurns) {
    REQUIRE_DISPLAY();
    std::string src;
    for (int i = 0; i < 1500; ++i) src += "Sub P" + std::to_string(i) + "()\nEnd Sub\n";
    for (int i = 0; i < 600; ++i) src += "Dim Shared v" + std::to_string(i) + " As Integer\n";
    src += "#define LAST 1\n";
    auto open = [&](const char* path) {
        GtkTreePath* p = gtk_tree_path_new_from_string(path);
        bool o = gtk_tree_view_row_expanded(GTK_TREE_VIEW(tree_), p);
        gtk_tree_path_free(p);
        return o;
    };
    GtkTreeModel* before = nullptr;
    auto shown = [&] { return G_PSTORESYMBOLS != before; };
    auto until_shown = [&] {
        for (int i = 0; i < 1000 && !shown(); ++i) g_main_context_iteration(nullptr, FALSE);
    };
    const struct {
        const char* what;
        bool same_shape;  // what arrives after the first group opened
    } cases[] = {{"a refilled page of the same shape", true}, {"a filtered page", false}};
    for (const auto& c : cases) {
        SetFilter("");
        Reparse("Sub Other()\nEnd Sub\n");
        Load(0, src, "/p/main.bas");
        before = G_PSTORESYMBOLS;
        SUBREBUILDSYMBOLSTREEVIEW();
        EXPECT_FALSE(shown()) << c.what;
        until_shown();
        ASSERT_TRUE(shown()) << c.what;
        EXPECT_FALSE(open("0")) << c.what;
        for (int i = 0; i < 1000 && !open("0"); ++i) g_main_context_iteration(nullptr, FALSE);
        EXPECT_TRUE(open("0")) << c.what;
        EXPECT_FALSE(open("1")) << c.what;
        if (c.same_shape) {
            SUBREBUILDSYMBOLSTREEVIEW();
            PumpEvents();
            EXPECT_TRUE(open("0") && open("1") && open("2")) << c.what;
        } else {
            SetFilter("last");
            EXPECT_EQ(Outline(), "Macros\n  LAST [3601-3601]\n") << c.what;
            EXPECT_TRUE(open("0")) << c.what;
            PumpEvents();
            EXPECT_EQ(Outline(), "Macros\n  LAST [3601-3601]\n") << c.what;
        }
    }
}

// A new parse of the same shape updates the shown rows in place (texts and lines), keeping the
// groups as the user left them; a new row refills the page.
TEST_F(SymbolsPanel, SameShapeUpdatesRowsInPlace) {
    REQUIRE_DISPLAY();
    auto expanded = [&](const char* path) {
        GtkTreePath* p = gtk_tree_path_new_from_string(path);
        bool open = gtk_tree_view_row_expanded(GTK_TREE_VIEW(tree_), p);
        gtk_tree_path_free(p);
        return open;
    };
    const std::string doc = "Sub Main\nEnd Sub\nFunction Area(ByVal p As Integer) As Double\nEnd Function\n";
    Reparse(doc);
    GtkTreePath* group = gtk_tree_path_new_from_string("0");
    gtk_tree_view_collapse_row(GTK_TREE_VIEW(tree_), group);
    gtk_tree_path_free(group);

    Reparse("\n\n" + doc);  // lines below an edit move
    EXPECT_EQ(Outline(), "Procedures\n  Main() [3-4]\n  Area(ByVal p As Integer) As Double [5-6]\n");
    EXPECT_FALSE(expanded("0"));
    Reparse("\n\n" + doc.substr(0, doc.find("p As")) + "q As Long) As Double\nEnd Function\n");  // a signature
    EXPECT_EQ(Outline(), "Procedures\n  Main() [3-4]\n  Area(ByVal q As Long) As Double [5-6]\n");
    EXPECT_FALSE(expanded("0"));
    Reparse(doc + "Sub More\nEnd Sub\n");  // a row more: filled anew, groups open
    EXPECT_EQ(Outline(), "Procedures\n  Main() [1-2]\n  Area(ByVal p As Integer) As Double [3-4]\n  More() [5-6]\n");
    EXPECT_TRUE(expanded("0"));
}

// Past a few hundred moved rows the page is filled anew, still with the groups as the user left them.
TEST_F(SymbolsPanel, ManyMovedRowsRefillKeepingOpenGroups) {
    REQUIRE_DISPLAY();
    std::string doc;
    for (int i = 0; i < 300; ++i) doc += "Sub P" + std::to_string(i) + "()\nEnd Sub\n";
    doc += "Type T\n  a As Integer\nEnd Type\n";
    for (const std::string& text : {doc, "\n" + doc}) {
        Reparse(text);
        if (text == doc) {
            GtkTreePath* procs = gtk_tree_path_new_from_string("0");
            GtkTreePath* type = gtk_tree_path_new_from_string("1:0");
            gtk_tree_view_collapse_row(GTK_TREE_VIEW(tree_), procs);
            gtk_tree_view_expand_row(GTK_TREE_VIEW(tree_), type, FALSE);
            gtk_tree_path_free(procs);
            gtk_tree_path_free(type);
        }
    }
    EXPECT_NE(Outline().find("  P299() [600-601]\n"), std::string::npos);
    GtkTreePath* procs = gtk_tree_path_new_from_string("0");
    GtkTreePath* type = gtk_tree_path_new_from_string("1:0");
    EXPECT_FALSE(gtk_tree_view_row_expanded(GTK_TREE_VIEW(tree_), procs));
    EXPECT_TRUE(gtk_tree_view_row_expanded(GTK_TREE_VIEW(tree_), type));
    gtk_tree_path_free(procs);
    gtk_tree_path_free(type);
}
