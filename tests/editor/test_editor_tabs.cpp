/*
 * Follows editor tabs from creation to close: the syntax mode and line ends chosen for them,
 * opening files, the modified mark, focus, clicks and drags. Two tests call the detection
 * functions alone; the others add tabs with FNADDEDITORTAB or SUBOPENFILEBYPATH and compare the
 * tab record, its Scintilla view, the notebook and the global G_TIDE. A record can be reached from
 * its page or by its serial, and only as long as the page exists. Painting, clicks and the file
 * chooser need the main loop, so those tests pump events or poll with a timer.
 */
#include "editor_fixture.h"

TEST(SyntaxModes, ChosenByFileName) {
    // A makefile name wins over the extension, so Makefile.bas gives 7. Letter case does not
    // matter, as in notes.MD, and the last extension decides, so a.bas.txt gives 4. A dot in a
    // folder name is no extension: dir.d/file gives 0, as do an empty and a blank path.
    struct Case {
        const char* path;
        int64_t mode;
    } cases[] = {
        {"Makefile.bas", 7}, {"GNUmakefile", 7}, {"/src/makefile", 7}, {"x/build.MK", 7},
        {"notes.MD", 4},     {"x.rc2", 3},       {"a.zsh", 6},         {"f.hh", 2},
        {"a.CMD", 5},        {"README", 0},      {"m.BI", 0},          {"boot.s", 1},
        {"", 0},             {"  ", 0},          {"dir.d/file", 0},    {"a.bas.txt", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(FNDETECTSYNTAXMODEBYPATH(c.path), c.mode) << c.path;
}

TEST(LineEnds, ModeFollowsTheFirstLineEnd) {
    // The fallback of 99 is no Scintilla line-end mode, so getting it back shows that no line end
    // was found. A lone "\r" counts as CRLF, and "a\nb\r\n" gives LF because the first line end
    // decides.
    struct Case {
        const char* text;
        int64_t mode;
    } cases[] = {
        {"a\rb", SC_EOL_CRLF},    {"a\r\nb\nc", SC_EOL_CRLF}, {"a\nb\r\n", SC_EOL_LF},
        {"\nx", SC_EOL_LF},       {"", 99},                   {"no line end", 99},
    };
    for (const auto& c : cases) EXPECT_EQ(FNDETECTEOLMODE(c.text, 99), c.mode) << c.text;
}

TEST_F(EditorTest, NewTabIsAPageWithItsRecordAndUniqueSerial) {
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.WELCOMEPANEL));
    TEDITORTAB* a = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "x\r\ny");
    TEDITORTAB* b = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled2", "");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(tab(0), a);
    EXPECT_NE(a->SERIAL, b->SERIAL);
    EXPECT_EQ(FNFINDEDITORTABBYSERIAL(a->SERIAL), a);
    EXPECT_EQ(a->ENCODING, "UTF-8");
    EXPECT_FALSE(a->MODIFIED);
    EXPECT_EQ(FNSCI(a->SCIWIDGET, SCI_GETEOLMODE), SC_EOL_CRLF);
    EXPECT_EQ(FNSCI(b->SCIWIDGET, SCI_GETEOLMODE), SC_EOL_LF);
    EXPECT_EQ(text_of(a->SCIWIDGET), "x\r\ny");
    // The initial text must not be on the undo stack, or the first undo would empty the tab.
    EXPECT_FALSE(FNSCI(a->SCIWIDGET, SCI_CANUNDO));
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(FNGETACTIVEEDITORTAB(), b);
    EXPECT_FALSE(gtk_widget_get_visible(G_TIDE.WELCOMEPANEL));
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.NOTEBOOK));

    // The serial is copied before the close, because the record goes away with the tab.
    uint64_t gone = b->SERIAL;
    CBONCLOSETABCLICKED(nullptr, b->SCIWIDGET);
    EXPECT_EQ(FNFINDEDITORTABBYSERIAL(gone), nullptr);
    TEDITORTAB* c = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled3", "");
    EXPECT_GT(c->SERIAL, gone);  // serials are never handed out twice
}

namespace {

// The name a screen reader announces for the notebook's page tab of page.
std::string page_tab_name(GtkWidget* nb, GtkWidget* page) {
    AtkObject* acc = gtk_widget_get_accessible(nb);
    // This returns a new reference or null. The name belongs to the object, so it is copied into
    // the string before the reference is dropped. No child or no name gives an empty string.
    AtkObject* tab = atk_object_ref_accessible_child(acc, gtk_notebook_page_num(GTK_NOTEBOOK(nb), page));
    std::string name = tab && atk_object_get_name(tab) ? atk_object_get_name(tab) : "";
    if (tab) g_object_unref(tab);
    return name;
}

// The drawn title inside a page's tab header.
GtkWidget* tab_title(GtkWidget* nb, GtkWidget* page) {
    GtkWidget* header = gtk_notebook_get_tab_label(GTK_NOTEBOOK(nb), page);
    // The header keeps its title widget under this key, so the lookup does not depend on how the
    // header is laid out.
    return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(header), "tab_label"));
}

}  // namespace

TEST_F(EditorTest, EditsDriveModifiedMarkHeaderAndSaveAll) {
    // The title is drawn from Pango markup, so < and & in the name must be escaped there, yet
    // appear as they are in the tooltip and in the accessible name.
    TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "a<b&c", "");
    GtkWidget* save_all = gtk_menu_item_new();
    G_TIDE.MNUSAVEALL = save_all;
    SUBUPDATESAVEALLSTATE();
    EXPECT_FALSE(gtk_widget_get_sensitive(save_all));
    GtkWidget* header = gtk_notebook_get_tab_label(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), t->SCIWIDGET);
    // Reads the markup afresh at each call, so the same header can be checked after every change.
    auto title = [header] { return FNGETTABTITLEMARKUP(header); };
    SUBUPDATETABTITLEDISPLAY(t->SCIWIDGET, t);
    EXPECT_NE(title().find(">a&lt;b&amp;c<"), std::string::npos) << title();
    gchar* tip = gtk_widget_get_tooltip_text(header);
    EXPECT_STREQ(tip, "a<b&c (Unsaved)");
    g_free(tip);

    type_text(t->SCIWIDGET, "x");
    EXPECT_TRUE(t->MODIFIED);
    EXPECT_NE(title().find(">*a&lt;b&amp;c<"), std::string::npos) << title();
    EXPECT_NE(title().find("weight='bold'"), std::string::npos);
    EXPECT_EQ(page_tab_name(G_TIDE.NOTEBOOK, t->SCIWIDGET), "*a<b&c");
    EXPECT_TRUE(gtk_widget_get_sensitive(save_all));

    FNADDEDITORTAB(G_TIDE.NOTEBOOK, "other", "");  // the modified tab is no longer current
    SUBUPDATETABTITLEDISPLAY(t->SCIWIDGET, t);
    EXPECT_EQ(title().find("bold"), std::string::npos);
    EXPECT_NE(title().find(G_TIDE.ACTIVETHEME.TABMODIFIEDINACTIVEFG), std::string::npos);

    // Undoing back to the save point is enough to clear the modified state and disable Save All
    // again; no save takes place.
    FNSCI(t->SCIWIDGET, SCI_UNDO);
    EXPECT_FALSE(t->MODIFIED);
    EXPECT_FALSE(gtk_widget_get_sensitive(save_all));
    G_TIDE.MNUSAVEALL = nullptr;
    gtk_widget_destroy(save_all);
}

namespace {

// The tallest area a widget was asked to draw.
gboolean note_draw_height(GtkWidget*, cairo_t* cr, gpointer data) {
    GdkRectangle r;
    // The clip is the area that needs repainting. An empty clip gives false and is not counted.
    if (gdk_cairo_get_clip_rectangle(cr, &r)) *static_cast<int*>(data) = std::max(*static_cast<int*>(data), r.height);
    // FALSE lets the other draw handlers run, so the view still paints itself.
    return FALSE;
}

// The editor's text area: its child that is not a scroll bar.
GtkWidget* text_area(GtkWidget* sci) {
    GtkWidget* found = nullptr;
    // forall also visits the children a container keeps as internal, which foreach would skip. The
    // first child that is not a scroll bar is taken.
    gtk_container_forall(
        GTK_CONTAINER(sci),
        [](GtkWidget* w, gpointer data) {
            auto* f = static_cast<GtkWidget**>(data);
            if (!*f && !GTK_IS_SCROLLBAR(w)) *f = w;
        },
        &found);
    return found;
}

}  // namespace

// The first edit marks the tab modified; the page around it is not repainted for that, only the
// edited line and the header are.
TEST_F(EditorTest, TheFirstEditRepaintsTheLineNotThePage) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Dim value" + std::to_string(i) + " As Integer\n";
    GtkWidget* sci = open_focused("page.bas", text);
    GtkWidget* view = text_area(sci);
    ASSERT_NE(view, nullptr);
    // A line near the bottom, where the caret does not scroll the view: what is redrawn below it
    // (its markers, its folds) is small beside the page.
    sptr_t line = FNSCI(sci, SCI_GETFIRSTVISIBLELINE) + FNSCI(sci, SCI_LINESONSCREEN) - 7;
    FNSCI(sci, SCI_GOTOPOS, FNSCI(sci, SCI_GETLINEENDPOSITION, line));
    // The condition never holds, so this simply runs the main loop for 300 ms. Repaints left over
    // from opening the file and moving the caret are done before the measuring starts.
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    int tallest = 0;
    gulong id = g_signal_connect(view, "draw", G_CALLBACK(note_draw_height), &tallest);
    FNSCI(sci, SCI_ADDTEXT, 1, (sptr_t) "x");
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    g_signal_handler_disconnect(view, id);
    EXPECT_TRUE(tab(current())->MODIFIED);
    // Without this check a view that was never repainted would pass the upper limit below.
    EXPECT_GT(tallest, 0);
    EXPECT_LT(tallest, gtk_widget_get_allocated_height(view) / 2);
}

TEST_F(EditorTest, OpeningLogsSelectsAndTitlesTheTab) {
    std::string a = file("a.bas", "Print 1\n");
    std::string c = file("c.txt", "text\n");
    // The blanks around the path are dropped; the tab's FILEPATH must equal a without them.
    SUBOPENFILEBYPATH("  " + a + " ");
    SUBOPENFILEBYPATH(c);
    ASSERT_EQ(pages(), 2);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(tab(0)->FILEPATH, a);
    EXPECT_EQ(tab(0)->DISPLAYNAME, "a.bas");
    EXPECT_EQ(tab(0)->SYNTAXMODE, SYNTAXMODE_FREEBASIC);
    EXPECT_EQ(tab(1)->SYNTAXMODE, SYNTAXMODE_TEXT);
    EXPECT_NE(tab(0)->DISKMTIME, 0);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(G_TIDE.MAINWINDOW))), c + " \xE2\x80\x94 Zunvar");
    EXPECT_NE(log().find("Opened file: " + a + " [UTF-8]"), std::string::npos);
    EXPECT_NE(log().find("Opened file: " + c + " [UTF-8]"), std::string::npos);

    // The last page is closed first, because closing page 0 would move the other one down and
    // leave no page 1.
    CBONCLOSETABCLICKED(nullptr, page(1));
    CBONCLOSETABCLICKED(nullptr, page(0));
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(G_TIDE.MAINWINDOW))), "Zunvar");
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.WELCOMEPANEL));
}

TEST_F(EditorTest, OpenFileIsOnlyBroughtForward) {
    std::string a = file("a.bas", "x\n");
    // This file differs from a.bas only in letter case, so a comparison that ignores case would
    // bring the wrong tab forward instead of opening a third.
    std::string upper = file("A.bas", "other file\n");
    file("b.bas", "y\n");
    SUBOPENFILEBYPATH(a);
    SUBOPENFILEBYPATH(dir + "/b.bas");
    ASSERT_EQ(current(), 1);
    SUBOPENFILEBYPATH(a);
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(current(), 0);
    // Backslashes name the same file; another letter case names another file on Linux.
    SUBOPENFILEBYPATH(dir + "\\b.bas");
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(current(), 1);
    SUBOPENFILEBYPATH(upper);
    EXPECT_EQ(pages(), 3);
    EXPECT_EQ(tab(2)->FILEPATH, upper);
}

TEST_F(EditorTest, EmptyUntitledPlaceholderIsReplaced) {
    std::string a = file("a.bas", "x\n");
    FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled1", "");
    SUBOPENFILEBYPATH(a);
    ASSERT_EQ(pages(), 1);
    EXPECT_EQ(tab(0)->FILEPATH, a);
    // The focus pointer named the placeholder's view, which is gone, so it must now name the new
    // one.
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, page(0));

    // A modified untitled tab is kept.
    CBONCLOSETABCLICKED(nullptr, page(0));
    TEDITORTAB* u = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "Untitled2", "");
    type_text(u->SCIWIDGET, "work");
    SUBOPENFILEBYPATH(a);
    EXPECT_EQ(pages(), 2);
}

TEST_F(EditorTest, MissingAndUnreadableFilesAreLoggedWithoutATab) {
    SUBOPENFILEBYPATH(dir + "/nope.bas");
    EXPECT_NE(log().find("File not found on disk: " + dir + "/nope.bas"), std::string::npos);
    // An empty path opens nothing; the page count below covers both calls.
    SUBOPENFILEBYPATH("");
    EXPECT_EQ(pages(), 0);
}

TEST_F(EditorTest, AwkwardContentOpensInTheDocumentedEncoding) {
    // 50 MiB of lines with 80 letters each. The line ends stand at 80, 161, 242 and so on, one in
    // every 81 bytes.
    std::string big(50u * 1024 * 1024, 'a');
    for (size_t i = 80; i < big.size(); i += 81) big[i] = '\n';
    // length counts bytes in the UTF-8 buffer, not in the file: wide.bas has four bytes without a
    // mark, is read as UTF-16LE and becomes two. The five bytes of nul.bas all stay, zeros
    // included. A length of 0 means the length is not checked.
    struct Case {
        const char* name;
        std::string bytes;
        const char* encoding;
        size_t length;
    } cases[] = {
        {"big.txt", big, "UTF-8", big.size()},
        {"nul.bas", std::string("a\0b\0c", 5), "UTF-8", 5},
        {"wide.bas", std::string("A\0B\0", 4), "UTF-16LE", 2},
        {"bad.bas", "ok \xFF\xFE\xC3 end", "Windows-1251", 0},
    };
    for (const auto& c : cases) {
        std::string p = file(c.name, c.bytes);
        SUBOPENFILEBYPATH(p);
        TEDITORTAB* t = FNGETACTIVEEDITORTAB();
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->FILEPATH, p);
        EXPECT_EQ(t->ENCODING, c.encoding) << c.name;
        if (c.length) {
            EXPECT_EQ((size_t)FNSCI(t->SCIWIDGET, SCI_GETLENGTH), c.length) << c.name;
        }
        EXPECT_FALSE(t->MODIFIED) << c.name;
        CBONCLOSETABCLICKED(nullptr, t->SCIWIDGET);
    }
}

TEST_F(EditorTest, BatchDefersRefreshAndFocusesTheLastTab) {
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) paths.push_back(file("f" + std::to_string(i) + ".bas", "x\n"));
    SUBBEGINBATCHTABOPEN();
    for (const auto& p : paths) SUBOPENFILEBYPATH(p);
    // The window title has not been set yet, because the refresh that follows an open is held back
    // until the batch ends.
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(G_TIDE.MAINWINDOW)), nullptr);
    // The page is chosen before the batch ends, since the end call refreshes and focuses whichever
    // page is current.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), pages() - 1);
    SUBENDBATCHTABOPEN();
    EXPECT_EQ(pages(), 5);
    EXPECT_EQ(current(), 4);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tab(i)->FILEPATH, paths[i]);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(G_TIDE.MAINWINDOW))), paths[4] + " \xE2\x80\x94 Zunvar");
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, page(4));
    EXPECT_FALSE(FNISBATCHTABOPENACTIVE());
}

TEST_F(EditorTest, DebugTargetMakesBuffersReadOnly) {
    TEDITORTAB* before = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "a", "");
    G_TDBG.TARGETSTATE = 1;
    // A tab made while TARGETSTATE is 1 starts read-only. Tabs that were already open change only
    // through SUBEDITORSETALLBUFFERSREADONLY, so the first one stays writable until that call.
    TEDITORTAB* during = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "b", "");
    EXPECT_TRUE(FNSCI(during->SCIWIDGET, SCI_GETREADONLY));
    EXPECT_FALSE(FNSCI(before->SCIWIDGET, SCI_GETREADONLY));
    SUBEDITORSETALLBUFFERSREADONLY(true);
    EXPECT_TRUE(FNSCI(before->SCIWIDGET, SCI_GETREADONLY));
    SUBEDITORSETALLBUFFERSREADONLY(false);
    EXPECT_FALSE(FNSCI(during->SCIWIDGET, SCI_GETREADONLY));
}

TEST_F(EditorTest, PendingScrollIsClampedAndApplied) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line\n";
    TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "a.bas", text);
    // The second tab takes the current place, so that going back to the first is a real page
    // switch, which is when the pending position is applied.
    FNADDEDITORTAB(G_TIDE.NOTEBOOK, "b.bas", "");
    t->PENDINGCARETPOS = 1 << 20;
    t->PENDINGFIRSTLINE = 50;
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 0);
    EXPECT_EQ(FNSCI(t->SCIWIDGET, SCI_GETCURRENTPOS), (sptr_t)text.size());
    EXPECT_EQ(FNSCI(t->SCIWIDGET, SCI_GETFIRSTVISIBLELINE), 50);
    // -1 means nothing is pending, so a later switch to this tab does not move the view again.
    EXPECT_EQ(t->PENDINGCARETPOS, -1);
    EXPECT_EQ(t->PENDINGFIRSTLINE, -1);
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, t->SCIWIDGET);
}

TEST_F(EditorTest, ClosingAModifiedTabAsksFirst) {
    std::string p = file("m.bas", "m");
    SUBOPENFILEBYPATH(p);
    TEDITORTAB* t = FNGETACTIVEEDITORTAB();
    type_text(t->SCIWIDGET, "!");
    // The order matters: Cancel and closing the dialog keep the tab open and modified for the next
    // case, while No closes it and so has to come last. None of them writes to the file.
    struct Case {
        int response;
        int pages_after;
        const char* on_disk;
    } cases[] = {{GTK_RESPONSE_CANCEL, 1, "m"}, {GTK_RESPONSE_DELETE_EVENT, 1, "m"}, {GTK_RESPONSE_NO, 0, "m"}};
    for (const auto& c : cases) {
        DialogAnswerer answers({[&](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), c.response); }});
        SUBCLOSEACTIVETAB();
        EXPECT_EQ(answers.answered(), 1u);
        EXPECT_EQ(pages(), c.pages_after) << c.response;
        EXPECT_EQ(ReadFile(p), c.on_disk);
    }
    EXPECT_NE(log().find("Closed file: " + p), std::string::npos);

    SUBOPENFILEBYPATH(p);
    type_text(FNGETACTIVEEDITORTAB()->SCIWIDGET, "?");
    DialogAnswerer answers({[](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }});
    SUBCLOSEACTIVETAB();
    EXPECT_EQ(pages(), 0);
    EXPECT_EQ(ReadFile(p), "m?");
}

TEST_F(EditorTest, CloseAllEmptiesBothNotebooksAndLogs) {
    FNADDEDITORTAB(G_TIDE.NOTEBOOK, "a", "");
    // The tab goes straight into the second notebook without a split; the total has to count both.
    FNADDEDITORTAB(G_TIDE.NOTEBOOK2, "b", "");
    EXPECT_EQ(FNGETTOTALOPENTABS(), 2);
    SUBCLOSEALLTABSWITHPROMPT();
    EXPECT_EQ(FNGETTOTALOPENTABS(), 0);
    // The pointer must not go on naming a view that was destroyed.
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, nullptr);
    EXPECT_NE(log().find("All tabs closed."), std::string::npos);
    EXPECT_TRUE(gtk_widget_get_visible(G_TIDE.WELCOMEPANEL));
}

TEST_F(EditorTest, OpenDialogOpensTheChosenFile) {
    std::string a = file("a.bas", "a\n");
    // This tab has text, so it is not taken for an empty placeholder and replaced; hence the two
    // pages expected below.
    FNADDEDITORTAB(G_TIDE.NOTEBOOK, "other", "x");
    // Starts from another folder, so that finding dir here afterwards shows the dialog has
    // recorded it.
    G_TIDE.LASTDIR = "/";
    DialogAnswerer answers({[&](GtkWidget* d) {
        // Accept once the chooser's selection holds the file (it loads the folder asynchronously, and
        // until then get_filename names the pending file while get_filenames, which the program
        // reads, is still empty).
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 50,
            [](gpointer data) -> gboolean {
                auto* w = static_cast<std::pair<GtkWidget*, std::string>*>(data);
                // The dialog is hidden once its response was taken, and this is the only way the
                // timer ends.
                if (!gtk_widget_get_visible(w->first)) return G_SOURCE_REMOVE;
                GtkFileChooser* fc = GTK_FILE_CHOOSER(w->first);
                GSList* names = gtk_file_chooser_get_filenames(fc);
                // Ready means that the selection holds exactly one name and that it is the wanted
                // one. This is worked out before the list and its strings, which belong to the
                // caller, are freed.
                bool ready = names && !names->next && w->second == static_cast<const char*>(names->data);
                g_slist_free_full(names, g_free);
                if (ready)
                    gtk_dialog_response(GTK_DIALOG(w->first), GTK_RESPONSE_ACCEPT);
                else
                    gtk_file_chooser_set_filename(fc, w->second.c_str());
                // The timer goes on even after a response, so if the dialog stays open the next
                // tick tries again.
                return G_SOURCE_CONTINUE;
            },
            new std::pair<GtkWidget*, std::string>(GTK_WIDGET(g_object_ref(d)), a),
            [](gpointer data) {
                // Called by GLib when the source is removed; it drops the reference that kept the
                // dialog's pointer valid between ticks.
                auto* w = static_cast<std::pair<GtkWidget*, std::string>*>(data);
                g_object_unref(w->first);
                delete w;
            });
    }});
    SUBDIALOGOPENFILE();
    ASSERT_EQ(pages(), 2) << log();
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(tab(1)->FILEPATH, a);
    EXPECT_EQ(G_TIDE.LASTDIR, dir);
    EXPECT_FALSE(FNISBATCHTABOPENACTIVE());
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, page(1));
    EXPECT_NE(log().find("Opened file: " + a + " [UTF-8]"), std::string::npos);
}

TEST_F(EditorTest, TabsDestroyedWithTheirNotebookLeaveNoDanglingFocus) {
    TEDITORTAB* t = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "a", "text");
    // Copied now, because t must not be read once the page is destroyed.
    uint64_t serial = t->SERIAL;
    ASSERT_EQ(G_TIDE.LASTFOCUSEDEDITOR, t->SCIWIDGET);
    // Destroying the widget goes around the close button's handler, so the focus pointer and the
    // record have to be cleaned up by the view's destruction itself.
    gtk_widget_destroy(page(0));
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, nullptr);
    EXPECT_EQ(FNFINDEDITORTABBYSERIAL(serial), nullptr);
    EXPECT_EQ(FNGETACTIVEEDITORTAB(), nullptr);
}

// A person clicks a tab on its name and drags it by its name: the title takes no input of its own.
TEST_F(EditorTest, ClicksAndDragsOnATabsNameReachItsNotebook) {
    TEDITORTAB* a = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "alpha.bas", "");
    TEDITORTAB* b = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "beta.bas", "");
    TEDITORTAB* c = FNADDEDITORTAB(G_TIDE.NOTEBOOK, "gamma.bas", "");
    GtkWidget* nb = G_TIDE.NOTEBOOK;
    // Until the first layout GTK reports a width of 1, and a click at x = 6 would fall outside the
    // title.
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_width(tab_title(nb, a->SCIWIDGET)) > 1; }));
    ASSERT_EQ(current(), 2);
    // c is current at the start, and in this order each click names a tab other than the current
    // one, so every step needs a real page switch.
    for (TEDITORTAB* t : {a, b, c, b, a}) {
        GtkWidget* title = tab_title(nb, t->SCIWIDGET);
        int h = gtk_widget_get_allocated_height(title);
        ASSERT_TRUE(TestClickWidget(title, 6, h / 2));
        // The switch is awaited with the main loop running, as the click may still have to be
        // delivered.
        EXPECT_TRUE(PumpUntil([&] { return page(current()) == t->SCIWIDGET; })) << t->DISPLAYNAME;
    }
    EXPECT_EQ(page_tab_name(nb, b->SCIWIDGET), "beta.bas");

    // alpha dragged by its name past gamma's name becomes the last tab.
    GtkWidget* from = tab_title(nb, a->SCIWIDGET);
    GtkWidget* to = tab_title(nb, c->SCIWIDGET);
    // The drop point lies 2 pixels inside the right edge of gamma's title, beyond its middle. The
    // order alpha, beta, gamma becomes beta, gamma, alpha, which gives alpha index 2.
    ASSERT_TRUE(TestDragWidget(from, 6, gtk_widget_get_allocated_height(from) / 2, to,
                               gtk_widget_get_allocated_width(to) - 2, gtk_widget_get_allocated_height(to) / 2));
    EXPECT_TRUE(PumpUntil([&] { return gtk_notebook_page_num(GTK_NOTEBOOK(nb), a->SCIWIDGET) == 2; }))
        << gtk_notebook_page_num(GTK_NOTEBOOK(nb), a->SCIWIDGET);
    EXPECT_EQ(page_tab_name(nb, a->SCIWIDGET), "alpha.bas");
}
