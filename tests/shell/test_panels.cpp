/*
 * Builds the side, bottom and status bar panels in a scratch window and checks them through the
 * widget pointers that the shell keeps in G_TIDE and G_TDBG. A test creates a panel, hands it to
 * the fixture's box, drives it by shell calls or Scintilla messages, and reads back labels, list
 * columns or log text. Because those pointers are global, several tests destroy the window
 * themselves to prove that they return to null with their widgets. Log tests also compare the Log
 * page with a mirror file. The last test builds the whole main window and looks through it for
 * pictures that cannot be drawn.
 */
#include <vector>

#include "debugger/dbg_core.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "shell/callbacks.h"
#include "shell/gui_panels.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// Reads the tabs in page order. The cast needs tab widgets that are plain GtkLabels; a tab made of
// a box with an icon would not work here.
std::vector<std::string> TabTitles(GtkWidget* nb) {
    std::vector<std::string> out;
    for (int i = 0; i < gtk_notebook_get_n_pages(GTK_NOTEBOOK(nb)); ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), i);
        out.push_back(gtk_label_get_text(GTK_LABEL(gtk_notebook_get_tab_label(GTK_NOTEBOOK(nb), page))));
    }
    return out;
}

// A missing label yields "<null>", so a comparison fails with a readable text instead of passing a
// null pointer to GTK.
std::string Label(GtkWidget* l) { return l ? gtk_label_get_text(GTK_LABEL(l)) : "<null>"; }

sptr_t Send(GtkWidget* sci, unsigned msg, uptr_t w = 0, sptr_t l = 0) {
    return scintilla_send_message(SCINTILLA(sci), msg, w, l);
}

// Returns an empty string both for an empty log and for a Log page that does not exist, so a test
// that must tell them apart checks LOGVIEW itself. GTK hands out an allocated copy of the text,
// which is freed once the std::string has its own.
std::string LogText() {
    if (!G_TIDE.LOGVIEW) return "";
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TIDE.LOGVIEW));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar* t = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    std::string s = t;
    g_free(t);
    return s;
}

// A scratch window holding the panels, destroyed at the end of each test.
class PanelsFixture : public ::testing::Test {
protected:
    // Skipping leaves the test body out, but gtest still runs TearDown. That is why win_ starts as
    // null and is tested before it is destroyed.
    void SetUp() override {
        if (!TestHasDisplay()) GTEST_SKIP() << "no display";
        win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(win_), box_);
    }
    void TearDown() override {
        if (win_) gtk_widget_destroy(win_);
    }
    // From here on the box holds the widget, so destroying win_ destroys the panel as well. Tests
    // rely on this to reach the point where the shell's pointers must be null.
    void Add(GtkWidget* w) { gtk_box_pack_start(GTK_BOX(box_), w, TRUE, TRUE, 0); }
    GtkWidget* win_ = nullptr;
    GtkWidget* box_ = nullptr;
};

}  // namespace

TEST_F(PanelsFixture, SideNotebookHasItsFourPagesAndForgetsThemWhenDestroyed) {
    // The setting has to be in place before the panel is built, because the toggle takes its
    // initial state from it. It is put back at the end, since G_TIDE outlives the test.
    G_TIDE.SORTSYMBOLSALPHA = true;
    GtkWidget* nb = FNCREATESIDEBARPANEL();
    Add(nb);
    EXPECT_EQ(G_TIDE.SIDEBARNOTEBOOK, nb);
    EXPECT_EQ(TabTitles(nb), (std::vector<std::string>{"Project", "Explorer", "Objects", "Inspector"}));
    EXPECT_TRUE(gtk_notebook_get_scrollable(GTK_NOTEBOOK(nb)));
    ASSERT_NE(G_TIDE.PROJTREEVIEW, nullptr);
    EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(gtk_widget_get_parent(G_TIDE.PROJTREEVIEW)));
    EXPECT_EQ(gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), 3), G_TIDE.INSPECTORBOX);

    // Objects page: filter entry and the sort toggle, pressed from the setting, with an icon.
    GtkWidget* objects = gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), 2);
    // gtk_container_get_children returns a new list whose cells belong to the caller while the
    // widgets stay with their container, so the lists are freed and the children are not. The
    // length is asserted before data and next are followed, because a shorter list would lead to a
    // null pointer.
    GList* rows = gtk_container_get_children(GTK_CONTAINER(objects));
    ASSERT_EQ(g_list_length(rows), 2u);
    GList* bar = gtk_container_get_children(GTK_CONTAINER(rows->data));
    ASSERT_EQ(g_list_length(bar), 2u);
    EXPECT_TRUE(GTK_IS_SEARCH_ENTRY(bar->data));
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(bar->data)), "Filter symbols...");
    GtkWidget* sort = GTK_WIDGET(bar->next->data);
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(sort));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sort)));
    EXPECT_FALSE(gtk_widget_get_focus_on_click(sort));
    EXPECT_NE(gtk_button_get_image(GTK_BUTTON(sort)), nullptr);
    gchar* tip = gtk_widget_get_tooltip_text(sort);
    EXPECT_STREQ(tip, "Sort Symbols Alphabetically");
    g_free(tip);
    g_list_free(bar);
    g_list_free(rows);

    // Destroys the window early to observe the cleared pointers. win_ must then be null, or
    // TearDown would destroy the same window a second time.
    gtk_widget_destroy(win_);
    win_ = nullptr;
    EXPECT_EQ(G_TIDE.SIDEBARNOTEBOOK, nullptr);
    EXPECT_EQ(G_TIDE.INSPECTORBOX, nullptr);
    EXPECT_EQ(G_TIDE.PROJTREEVIEW, nullptr);
    G_TIDE.SORTSYMBOLSALPHA = false;
}

TEST_F(PanelsFixture, BottomNotebookPagesAndTheBuildOutputList) {
    GtkWidget* nb = FNCREATEBOTTOMPANEL();
    Add(nb);
    EXPECT_EQ(G_TIDE.BOTTOMNOTEBOOK, nb);
    EXPECT_EQ(TabTitles(nb), (std::vector<std::string>{"Log", "Build Output", "Search Results", "Debug"}));
    ASSERT_NE(G_TIDE.LOGVIEW, nullptr);
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(G_TIDE.LOGVIEW)));
    ASSERT_NE(G_TIDE.DEBUGVIEW, nullptr);
    // The debugger's state holds the page and the shell's state holds the text view inside it.
    // Both have to refer to the same page, and both are cleared when the window goes.
    EXPECT_EQ(G_TDBG.DEBUGLOGPAGE, gtk_notebook_get_nth_page(GTK_NOTEBOOK(nb), 3));
    EXPECT_EQ(gtk_widget_get_parent(G_TIDE.DEBUGVIEW), G_TDBG.DEBUGLOGPAGE);

    ASSERT_NE(G_TIDE.BUILDOUTPUTVIEW, nullptr);
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(G_TIDE.BUILDOUTPUTVIEW));
    ASSERT_EQ(model, GTK_TREE_MODEL(G_TIDE.BUILDOUTPUTSTORE));
    ASSERT_EQ(gtk_tree_model_get_n_columns(model), 8);
    // The column types are compared before a row is inserted because
    // gtk_list_store_insert_with_values reads its variable arguments by column type; a differing
    // type would make it misread the values that follow. Column 0 gets its type from a function
    // call, so the table is filled at run time.
    GType want[] = {FNGETCAIROSURFACEGTYPE(), G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                    G_TYPE_STRING,            G_TYPE_INT,    G_TYPE_POINTER, G_TYPE_INT};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gtk_tree_model_get_column_type(model, i), want[i]) << i;
    EXPECT_EQ(gtk_tree_selection_get_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(G_TIDE.BUILDOUTPUTVIEW))),
              GTK_SELECTION_MULTIPLE);
    const char* titles[] = {"File", "Line", "Message"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(GTK_TREE_VIEW(G_TIDE.BUILDOUTPUTVIEW), i)),
                     titles[i]);

    // A row with a status surface renders; the store keeps the surface alive by itself.
    GtkTreeIter it;
    // Position -1 appends the row, the arguments after it are column and value pairs, and the
    // final -1 ends them. The line number appears twice: as the text "12" in column 2 and as the
    // integer 12 in column 5.
    gtk_list_store_insert_with_values(G_TIDE.BUILDOUTPUTSTORE, &it, -1, 0, FNGETBUILDSTATUSSURFACE(1), 1, "a.bas",
                                      2, "12", 3, "error 41: x", 4, "/w/a.bas", 5, 12, 6, nullptr, 7, 1, -1);
    // Showing the window and running pending events makes GTK draw the row, so the surface is used
    // after the insert call has returned.
    gtk_widget_show_all(win_);
    PumpEvents();

    gtk_widget_destroy(win_);
    win_ = nullptr;
    EXPECT_EQ(G_TIDE.BOTTOMNOTEBOOK, nullptr);
    EXPECT_EQ(G_TIDE.LOGVIEW, nullptr);
    EXPECT_EQ(G_TIDE.DEBUGVIEW, nullptr);
    EXPECT_EQ(G_TIDE.BUILDOUTPUTVIEW, nullptr);
    EXPECT_EQ(G_TIDE.BUILDOUTPUTSTORE, nullptr);
    EXPECT_EQ(G_TDBG.DEBUGLOGPAGE, nullptr);
}

TEST_F(PanelsFixture, LogLinesBeforeAndAfterThePageAreDroppedAndMirrored) {
    std::string mirror = FreshEnvFile("ZUNVAR_LOG_MIRROR");
    // There is no Log page yet, so this line is lost rather than kept for later: it must appear
    // neither in the view nor in the mirror.
    SUBLOGOUTPUT("before the page");
    Add(FNCREATEBOTTOMPANEL());
    SUBLOGOUTPUT("first");
    SUBLOGOUTPUT("");
    // The byte 0xff is not valid UTF-8, which a GtkTextBuffer requires. The checks pin the text on
    // both sides of it and leave open what stands in its place, while the mirror must hold exactly
    // what the view shows.
    SUBLOGOUTPUT("bad \xff byte");
    SUBLOGOUTPUT("last");
    std::string shown = LogText();
    EXPECT_EQ(shown.find("before"), std::string::npos);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // two line breaks in a row come from the empty line, which is logged as a line of its own.
    EXPECT_EQ(shown.rfind("first\n\nbad ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" byte\nlast\n"), std::string::npos);
    EXPECT_EQ(ReadFile(mirror), shown);

    gtk_widget_destroy(win_);
    win_ = nullptr;
    SUBLOGOUTPUT("after the window");
    EXPECT_EQ(ReadFile(mirror), shown);
}

TEST_F(PanelsFixture, LogLineFromAWorkerThreadArrivesOnTheGuiThread) {
    Add(FNCREATEBOTTOMPANEL());
    GThread* t = g_thread_new("log-worker", [](gpointer) -> gpointer {
        SUBLOGOUTPUT("from a worker");
        return nullptr;
    }, nullptr);
    // The worker is joined before the main loop is pumped. A log call that waited for the GUI
    // thread would hang here, so the call has to return first and the text may arrive later,
    // during PumpUntil.
    g_thread_join(t);
    EXPECT_TRUE(PumpUntil([] { return LogText() == "from a worker\n"; }));
}

TEST_F(PanelsFixture, StatusBarSectionsInOrderWithWidthsAndTooltips) {
    GtkWidget* outer = FNCREATESTATUSBAR();
    Add(outer);
    ASSERT_NE(G_TIDE.STATUSBARBOX, nullptr);
    EXPECT_STREQ(gtk_widget_get_name(G_TIDE.STATUSBARBOX), "fb_statusbar");
    // The label pointers are copied when this table is initialised, so the status bar must exist
    // by then. Its order is the left-to-right order of the sections, which the loop below pairs up
    // by index.
    struct Want {
        GtkWidget* label;
        int width;
        const char* tip;
    } wants[] = {
        {G_TIDE.STATUSPOSLABEL, 110, "Current Line and Column"},
        {G_TIDE.STATUSSELLABEL, 68, "Selected Characters Count"},
        {G_TIDE.STATUSMODELABEL, 40, "Insert / Overwrite Mode"},
        {G_TIDE.STATUSEOLLABEL, 44, "Click to change Line Endings (WIN / LIN)"},
        {G_TIDE.STATUSENCLABEL, 85, "Click to change File Encoding"},
    };
    GList* kids = gtk_container_get_children(GTK_CONTAINER(G_TIDE.STATUSBARBOX));
    std::vector<GtkWidget*> sections;
    for (GList* k = kids; k; k = k->next)
        if (GTK_IS_EVENT_BOX(k->data)) sections.push_back(GTK_WIDGET(k->data));
    EXPECT_EQ(g_list_length(kids), 11u);  // five sections, five separators, the spacer
    g_list_free(kids);
    ASSERT_EQ(sections.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_NE(wants[i].label, nullptr);
        // The label sits directly in its event box. The size request and the tooltip are read from
        // the box, not from the label.
        EXPECT_EQ(gtk_widget_get_parent(wants[i].label), sections[i]);
        int w = 0, h = 0;
        gtk_widget_get_size_request(sections[i], &w, &h);
        EXPECT_EQ(w, wants[i].width);
        gchar* tip = gtk_widget_get_tooltip_text(sections[i]);
        EXPECT_STREQ(tip, wants[i].tip);
        g_free(tip);
    }
    gtk_widget_destroy(win_);
    win_ = nullptr;
    EXPECT_EQ(G_TIDE.STATUSBARBOX, nullptr);
    EXPECT_EQ(G_TIDE.STATUSENCLABEL, nullptr);
}

TEST_F(PanelsFixture, StatusBarShowsTheEditorsPositionSelectionModeLineEndsAndEncoding) {
    Add(FNCREATESTATUSBAR());
    GtkWidget* sci = scintilla_new();
    Add(sci);
    // Reads the labels afresh on each call, so one lambda serves before and after an update.
    auto labels = [] {
        return std::vector<std::string>{Label(G_TIDE.STATUSPOSLABEL), Label(G_TIDE.STATUSSELLABEL),
                                        Label(G_TIDE.STATUSMODELABEL), Label(G_TIDE.STATUSEOLLABEL),
                                        Label(G_TIDE.STATUSENCLABEL)};
    };
    SUBSTATUSBARSHOWEDITOR(nullptr, nullptr);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Ln: -, Col: -", "Sel: 0", "-", "-", "-"}));

    // Byte offsets: x 0, line feed 1, tab 2, l 3, é 4 and 5, t 6, line feed 7. The selection from
    // 3 to 7 further down therefore covers "lét".
    Send(sci, SCI_SETTEXT, 0, (sptr_t) "x\n\tl\xc3\xa9t\n");
    Send(sci, SCI_SETEOLMODE, SC_EOL_LF);
    Send(sci, SCI_GOTOPOS, 0);
    TEDITORTAB tab;
    SUBSTATUSBARSHOWEDITOR(sci, &tab);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Ln: 1, Col: 0", "Sel: 0", "INS", "LIN", "UTF-8"}));

    // Selection "lét" is three characters and four bytes; the tab counts as its full width.
    Send(sci, SCI_SETTABWIDTH, 4);
    // The caret ends at byte 7 on the second line. With a tab width of 4 the tab fills columns 0
    // to 3, l is at 4, é at 5 and t at 6, so the caret stands at column 7. The selection counts
    // characters, which gives 3 although it spans 4 bytes.
    Send(sci, SCI_SETSEL, 3, 7);
    Send(sci, SCI_SETOVERTYPE, 1);
    Send(sci, SCI_SETEOLMODE, SC_EOL_CRLF);
    tab.ENCODING = "UTF-16LE";
    tab.HASBOM = true;
    SUBSTATUSBARSHOWEDITOR(sci, &tab);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Ln: 2, Col: 7", "Sel: 3", "OVR", "WIN", "UTF-16LE BOM"}));

    // The label knows two states: CRLF shows as WIN, and a lone CR shows as LIN just as LF does.
    // Without a tab record the encoding falls back to UTF-8.
    Send(sci, SCI_SETEOLMODE, SC_EOL_CR);
    SUBSTATUSBARSHOWEDITOR(sci, nullptr);
    EXPECT_EQ(Label(G_TIDE.STATUSEOLLABEL), "LIN");
    EXPECT_EQ(Label(G_TIDE.STATUSENCLABEL), "UTF-8");

    // Without an editor the shell's update shows the placeholders.
    SUBUPDATESTATUSBAR();
    EXPECT_EQ(Label(G_TIDE.STATUSPOSLABEL), "Ln: -, Col: -");
}

// A position too long for its section widens the section in the shown window, and a short one
// gives the room back; the text is never cut.
TEST_F(PanelsFixture, PositionSectionWidensForALongPositionAndNarrowsAgain) {
    Add(FNCREATESTATUSBAR());
    GtkWidget* sci = scintilla_new();
    Add(sci);
    gtk_window_set_default_size(GTK_WINDOW(win_), 900, 300);
    gtk_widget_show_all(win_);
    std::string text(250000, '\n');
    Send(sci, SCI_SETTEXT, 0, (sptr_t)text.c_str());
    GtkWidget* pos = G_TIDE.STATUSPOSLABEL;
    GtkWidget* section = gtk_widget_get_parent(pos);
    // True once the layout has settled: the section has been given exactly its natural width, and
    // that width has not dropped below the 110 pixels of the size request. GTK assigns widths in
    // the main loop, so this is polled through PumpUntil.
    auto fits = [&] {
        int min = 0, natural = 0;
        gtk_widget_get_preferred_width(section, &min, &natural);
        return gtk_widget_get_allocated_width(section) == natural && natural >= 110;
    };
    // The long position comes round twice, so that widening is also tested after the section has
    // narrowed.
    for (auto [line, wide] : std::vector<std::pair<int, bool>>{{0, false}, {249999, true}, {4, false}, {249999, true}}) {
        Send(sci, SCI_GOTOLINE, (uptr_t)line);
        SUBSTATUSBARSHOWEDITOR(sci, nullptr);
        EXPECT_TRUE(PumpUntil(fits)) << line << ": " << gtk_widget_get_allocated_width(section);
        EXPECT_EQ(gtk_widget_get_allocated_width(section) > 110, wide) << Label(pos);
    }
}

TEST_F(PanelsFixture, LineEndConversionAndEncodingChoiceFromTheStatusBar) {
    std::string dir = MakeTempDir();
    std::string mirror = FreshEnvFile("ZUNVAR_LOG_MIRROR");
    Add(FNCREATEBOTTOMPANEL());
    Add(FNCREATESTATUSBAR());
    GtkWidget* sci = scintilla_new();
    Add(sci);
    // Mixes the three kinds of line end. Conversion has to rewrite the CRLF, the lone CR and the
    // LF in the text, and also set the mode for lines typed later.
    Send(sci, SCI_SETTEXT, 0, (sptr_t) "a\r\nb\rc\n");
    // Setting the text marks the document as changed. The save point clears that, so the later
    // SCI_GETMODIFY result can come only from the conversion.
    Send(sci, SCI_SETSAVEPOINT);
    SUBSTATUSBARSETEOLOF(sci, SC_EOL_LF);
    char buf[16] = {};
    Send(sci, SCI_GETTEXT, sizeof buf, (sptr_t)buf);
    EXPECT_STREQ(buf, "a\nb\nc\n");
    EXPECT_EQ(Send(sci, SCI_GETEOLMODE), SC_EOL_LF);
    EXPECT_TRUE(Send(sci, SCI_GETMODIFY));
    SUBSTATUSBARSETEOLOF(nullptr, SC_EOL_CRLF);  // no editor: nothing

    TEDITORTAB tab;
    tab.SCIWIDGET = sci;
    tab.ENCODING = "Windows-1251";
    // The same encoding in other letter case is no change: the tab stays unmodified, keeps its
    // spelling out of the log, and the mirror remains empty.
    SUBSTATUSBARSETTABENCODING(&tab, "WINDOWS-1251");
    EXPECT_FALSE(tab.MODIFIED);
    EXPECT_EQ(ReadFile(mirror), "");
    SUBSTATUSBARSETTABENCODING(&tab, "CP866");
    EXPECT_TRUE(tab.MODIFIED);
    EXPECT_EQ(tab.ENCODING, "CP866");
    EXPECT_EQ(ReadFile(mirror), "Tab encoding changed to: CP866\n");

    // Reloading needs a file; a reader that cannot read it leaves everything as it was.
    tab.MODIFIED = false;
    // The first call has no file path and the second has a path with no file behind it. Both must
    // leave the encoding, the modified flag, the text and the log untouched.
    SUBSTATUSBARRELOADTAB(&tab, "KOI8-R");
    tab.FILEPATH = dir + "/missing.bas";
    SUBSTATUSBARRELOADTAB(&tab, "KOI8-R");
    EXPECT_EQ(tab.ENCODING, "CP866");
    EXPECT_FALSE(tab.MODIFIED);
    Send(sci, SCI_GETTEXT, sizeof buf, (sptr_t)buf);
    EXPECT_STREQ(buf, "a\nb\nc\n");
    EXPECT_EQ(ReadFile(mirror), "Tab encoding changed to: CP866\n");
    RemoveTree(dir);
}

TEST_F(PanelsFixture, StatusMenusOpenOnlyForASingleLeftPressWithAnEditor) {
    Add(FNCREATESTATUSBAR());
    // One zeroed event is reused for the cases; the handlers get just the type and button set, and
    // a null widget. FALSE means that the event was not consumed.
    GdkEventButton ev = {};
    struct Case {
        GdkEventType type;
        guint button;
    } cases[] = {{GDK_BUTTON_PRESS, 3}, {GDK_2BUTTON_PRESS, 1}, {GDK_BUTTON_RELEASE, 1}, {GDK_BUTTON_PRESS, 1}};
    for (const auto& c : cases) {
        ev.type = c.type;
        ev.button = c.button;
        // No editor is focused here, so even the left press shows nothing.
        EXPECT_FALSE(CBONSTATUSBARENCCLICK(nullptr, &ev, nullptr));
        EXPECT_FALSE(CBONSTATUSBAREOLCLICK(nullptr, &ev, nullptr));
    }
    EXPECT_FALSE(CBONSTATUSBARENCCLICK(nullptr, nullptr, nullptr));
    // Pins the first and tenth entries of the encoding table, so that reordering it is noticed.
    EXPECT_STREQ(G_ASTATUSENCODINGS[0], "UTF-8");
    EXPECT_STREQ(G_ASTATUSENCODINGS[9], "ISO-8859-1");
}

// Every image below w, counting those whose named icon no theme can draw.
static void CollectImages(GtkWidget* w, int* images, std::vector<std::string>* missing) {
    if (GTK_IS_IMAGE(w)) {
        ++*images;
        GtkImageType t = gtk_image_get_storage_type(GTK_IMAGE(w));
        if (t == GTK_IMAGE_ICON_NAME) {
            const gchar* name = nullptr;
            gtk_image_get_icon_name(GTK_IMAGE(w), &name, nullptr);
            // A name the current theme lacks would be drawn as GTK's placeholder, so it is
            // recorded together with images that have no content.
            if (!name || !gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name))
                missing->push_back(name ? name : "(none)");
        } else if (t == GTK_IMAGE_EMPTY) {
            missing->push_back("(empty image)");
        }
    }
    if (GTK_IS_TOOL_BUTTON(w))
        if (GtkWidget* icon = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(w))) CollectImages(icon, images, missing);
    // A button may hold an image that is not in its child tree, for example when button images are
    // not displayed. Such an image has no parent and is visited here; one with a parent is reached
    // through the container walk below.
    if (GTK_IS_BUTTON(w) && !GTK_IS_TOOL_BUTTON(w))
        if (GtkWidget* img = gtk_button_get_image(GTK_BUTTON(w)); img && !gtk_widget_get_parent(img))
            CollectImages(img, images, missing);
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* k = kids; k; k = k->next) CollectImages(GTK_WIDGET(k->data), images, missing);
        g_list_free(kids);
    }
}

// The whole window as start-up builds it: the Log page is current and ends with the ready line.
TEST(MainWindowPanels, StartUpShowsTheReadyLineOnTheCurrentLogPage) {
    REQUIRE_DISPLAY();
    SUBBUILDMAINWINDOW();
    ASSERT_NE(G_TIDE.BOTTOMNOTEBOOK, nullptr);
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK)), 0);
    std::string log = LogText();
    // Must hold before the substr below: with a shorter log, size() - 24 would wrap around to a
    // huge offset and substr would throw. The ready line is 23 characters plus its line feed,
    // hence 24.
    ASSERT_GE(log.size(), 24u);
    EXPECT_EQ(log.substr(log.size() - 24), "FreeBASIC IDE is ready.\n");
    ASSERT_NE(G_TIDE.SIDEBARNOTEBOOK, nullptr);
    EXPECT_EQ(TabTitles(G_TIDE.SIDEBARNOTEBOOK),
              (std::vector<std::string>{"Project", "Explorer", "Objects", "Inspector"}));
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.SIDEBARNOTEBOOK));
    EXPECT_EQ(Label(G_TIDE.STATUSPOSLABEL), "Ln: -, Col: -");

    // No picture in the window is GTK's missing-image placeholder.
    std::vector<std::string> missing;
    int images = 0;
    CollectImages(G_TIDE.MAINWINDOW, &images, &missing);
    // Proves that the walk reached the window's pictures; otherwise an empty missing list would
    // say nothing.
    EXPECT_GT(images, 20);
    // gtest evaluates the streamed part only on failure, when the list has at least one entry, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(missing.empty()) << missing.front();
    gtk_widget_destroy(G_TIDE.MAINWINDOW);
    EXPECT_EQ(G_TIDE.LOGVIEW, nullptr);
    EXPECT_EQ(G_TIDE.TOOLBAR, nullptr);
    SUBLOGOUTPUT("after the window is gone");  // dropped, no crash
}
