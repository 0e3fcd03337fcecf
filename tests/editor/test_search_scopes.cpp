// Find next, find all and replace all in the four scopes, on real editor tabs.
#include "debugger/dbg_core.h"
#include "editor/encoding_utils.h"
#include <algorithm>

#include "search_fixture.h"

namespace {

const char* kTwoProcs =
    "Sub A()\n"
    "    x = 1\n"
    "End Sub\n"
    "x = 2\n"
    "Sub B()\n"
    "    x = 3\n"
    "End Sub\n";

std::string Utf16LeWithBom(const std::string& utf8) {
    std::string bytes;
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(FNENCODEUTF8TEXT(utf8, "UTF-16LE", true, bytes));
    return bytes;
}

}  // namespace

TEST_F(SearchTest, FindNextAndPreviousWrapInTheCurrentFile) {
    GtkWidget* sci = Doc("Untitled", "foo x foo y foo");
    Options("foo");
    // The matches are at 0-3, 6-9 and 12-15. The caret at 15 is the end of the text, so the first
    // search has to wrap.
    Caret(sci, 15);
    SUBSEARCHFINDNEXT();
    EXPECT_EQ(Sel(sci), Span(0, 3));
    EXPECT_EQ(Status(), "1 of 3 (wrapped)");
    SUBSEARCHFINDNEXT();
    EXPECT_EQ(Sel(sci), Span(6, 9));
    EXPECT_EQ(Status(), "2 of 3");
    FNSCI(sci, SCI_SETSEL, 1, 2);  // inside the first match
    // The match at 0-3 is not wholly before the selection's start at 1, so searching back skips it
    // and wraps to the last match.
    SUBSEARCHFINDPREV();
    EXPECT_EQ(Sel(sci), Span(12, 15));
    EXPECT_EQ(Status(), "3 of 3 (wrapped)");
    Options("zzz");
    SUBSEARCHFINDNEXT();
    EXPECT_EQ(Status(), "No matches found");
    EXPECT_TRUE(StatusIsError());
    // An unclosed group is no valid pattern. The search reports the error and leaves the selection
    // where the previous search put it.
    Options("(", true);
    SUBSEARCHFINDNEXT();
    EXPECT_TRUE(StatusIsError());
    EXPECT_EQ(Sel(sci), Span(12, 15));
    // An empty pattern is not an error: it just clears the status.
    Options("");
    SUBSEARCHFINDNEXT();
    EXPECT_EQ(Status(), "");
}

TEST_F(SearchTest, ProcedureScopeFollowsTheCaret) {
    GtkWidget* sci = Doc("procs.bas", kTwoProcs);
    Options("x");
    Replacement("y");
    Scope(1);
    // Offset 26 lies between the two procedures. Find next, find all and replace all each have to
    // refuse there instead of falling back to the whole file.
    Caret(sci, (sptr_t)std::string(kTwoProcs).find("x = 2"));
    SUBSEARCHFINDNEXT();
    EXPECT_EQ(Status(), "Cursor is not inside a procedure");
    SUBSEARCHFINDALL();
    EXPECT_EQ(Status(), "Cursor is not inside a procedure");
    EXPECT_TRUE(Rows().empty());
    SUBSEARCHREPLACEALL();
    EXPECT_EQ(Status(), "Cursor is not inside a procedure");
    EXPECT_EQ(text_of(sci), kTwoProcs);

    sptr_t in_b = (sptr_t)std::string(kTwoProcs).find("x = 3");
    Caret(sci, in_b + 2);
    SUBSEARCHFINDNEXT();
    EXPECT_EQ(Sel(sci), std::make_pair(in_b, in_b + 1));
    EXPECT_EQ(Status(), "1 of 1 (wrapped)");
    SUBSEARCHFINDALL();
    ASSERT_EQ(Rows().size(), 1u);
    // Lines are counted from the top of the document, not from the start of the procedure.
    EXPECT_EQ(Rows()[0].line, 6);
    SUBSEARCHREPLACEALL();
    EXPECT_EQ(text_of(sci), "Sub A()\n    x = 1\nEnd Sub\nx = 2\nSub B()\n    y = 3\nEnd Sub\n");
}

TEST_F(SearchTest, OpenFilesScopeVisitsEveryTabOnce) {
    GtkWidget* a = Doc("a", "one x");
    GtkWidget* b = Doc("b", "x two x");
    GtkWidget* c = Doc("c", "three x");
    Options("x");
    Scope(2);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 1);
    // The page and LASTFOCUSEDEDITOR are set together, so that both name b as the starting tab.
    G_TIDE.LASTFOCUSEDEDITOR = b;
    // Position 7 is the end of "x two x". With nothing left in b, the search moves on to c and
    // makes it the current tab.
    Caret(b, 7);
    SUBSEARCHFINDNEXT();
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(G_TIDE.LASTFOCUSEDEDITOR, c);
    EXPECT_EQ(Sel(c), Span(6, 7));
    // The count covers the tab with the match only: "1 of 1" in c, although the open tabs hold
    // four matches between them.
    EXPECT_EQ(Status(), "1 of 1");

    // With no match elsewhere the search ends in the starting tab's first match.
    FNSCI(a, SCI_SETTEXT, 0, (sptr_t) "one");
    FNSCI(c, SCI_SETTEXT, 0, (sptr_t) "three");
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.NOTEBOOK), 1);
    G_TIDE.LASTFOCUSEDEDITOR = b;
    Caret(b, 7);
    SUBSEARCHFINDNEXT();
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(Sel(b), Span(0, 1));
    EXPECT_EQ(Status(), "1 of 2");
    // Backwards from 0-1 the other tabs have nothing either, so the search comes round to b's last
    // match.
    SUBSEARCHFINDPREV();
    EXPECT_EQ(Sel(b), Span(6, 7));
}

TEST_F(SearchTest, FindAllListsRowsAndShowsTheResultsPage) {
    std::string p = file("found.bas", "  Dim x\n\tx = 1 ' x\n");
    GtkWidget* a = Open(p);
    ASSERT_NE(a, nullptr);
    Doc("Untitled 1", "no match");
    Options("x", false, false, true);
    // Starting on page 0 makes the switch to page 2 visible in the check below.
    gtk_notebook_set_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK), 0);
    Scope(2);
    SUBSEARCHFINDALL();
    uint64_t serial = FNGETTABFROMWIDGET(a)->SERIAL;
    std::vector<Row> expected = {{"found.bas", 1, "Dim x", p, 6, 7, serial},
                                 {"found.bas", 2, "x = 1 ' x", p, 9, 10, serial},
                                 {"found.bas", 2, "x = 1 ' x", p, 17, 18, serial}};
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(G_TSEARCH.RESULTCOUNT, 3);
    EXPECT_EQ(Status(), "Found 3 matches in 1 file(s)");
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(G_TIDE.BOTTOMNOTEBOOK)), 2);

    // The current-file scope keeps no tab; a bad pattern keeps the rows.
    G_TIDE.LASTFOCUSEDEDITOR = a;
    Scope(0);
    SUBSEARCHFINDALL();
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows()[0].serial, 0u);
    Options("(", true);
    SUBSEARCHFINDALL();
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_TRUE(StatusIsError());
    Options("nothing here");
    SUBSEARCHFINDALL();
    // A valid pattern without a match does clear the old rows, unlike the bad pattern above.
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Status(), "No matches found");
}

TEST_F(SearchTest, ReplaceAllInOpenFilesReportsPerFileAndIsOneUndoEach) {
    GtkWidget* a = Open(file("a.bas", "x x x\n"));
    GtkWidget* b = Open(file("b.bi", "\n\nx\n"));
    Doc("c.txt", "none");
    Options("x");
    Replacement("yy");
    Scope(2);
    SUBSEARCHREPLACEALL();
    EXPECT_EQ(text_of(a), "yy yy yy\n");
    EXPECT_EQ(text_of(b), "\n\nyy\n");
    // The log may hold other text too, so only the report is looked for. The files come in tab
    // order, and c.txt is left out because nothing was replaced in it.
    EXPECT_NE(log().find("=== Replaced 4 occurrence(s) in 2 file(s) ===\n"
                         "  - a.bas: Replaced 3 occurrence(s)\n"
                         "  - b.bi: Replaced 1 occurrence(s)\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(Status(), "Replaced 4 occurrence(s) in 2 file(s)");
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              (Row{"a.bas", 1, "Replaced 3 occurrence(s)", dir + "/a.bas", 0, 0, FNGETTABFROMWIDGET(a)->SERIAL}));
    EXPECT_EQ(rows[1].line, 3);
    // Left unsaved, and one undo restores each document.
    EXPECT_TRUE(FNGETTABFROMWIDGET(a)->MODIFIED);
    EXPECT_EQ(ReadFile(dir + "/a.bas"), "x x x\n");
    // The three replacements in a.bas form one undo step, so a single SCI_UNDO must bring all of
    // them back.
    FNSCI(a, SCI_UNDO);
    EXPECT_EQ(text_of(a), "x x x\n");
    FNSCI(b, SCI_UNDO);
    EXPECT_EQ(text_of(b), "\n\nx\n");

    // A replacement error stops before anything is reported.
    Options("(x)", true);
    // The group reference is never closed. The pattern itself matches three times in a.bas, so the
    // unchanged text below shows that the error stops the run before the first edit.
    Replacement("\\g<");
    WriteFile(log_path, "");
    SUBSEARCHREPLACEALL();
    EXPECT_TRUE(StatusIsError());
    EXPECT_EQ(text_of(a), "x x x\n");
    EXPECT_EQ(log(), "");
}

TEST_F(SearchTest, ProjectScopeReadsLiveTabsAndTextFilesOnly) {
    file("a.bas", "Dim k\n");
    // The expected offsets refer to the decoded text without its byte order mark: k is at 2-3, and
    // the second line begins at 14, after 13 characters and a line break.
    WriteFile(dir + "/b.bi", Utf16LeWithBom("' k in utf-16\nk = 1\n"));
    WriteFile(dir + "/res.rc", Utf16LeWithBom("K ICON\n"));
    // The explicit length keeps the zero bytes, where a plain literal would end at the first one.
    // The file starts with "k" yet must give no row, as its content is binary.
    WriteFile(dir + "/bin.res", std::string("k\0k\0", 4));
    Project({{"a.bas", PROJITEM_MODULE},
             {"b.bi", PROJITEM_INCLUDE},
             {"res.rc", PROJITEM_RESOURCE},
             {"bin.res", PROJITEM_RESOURCE}});
    GtkWidget* a = Open(dir + "/a.bas");
    ASSERT_NE(a, nullptr);
    // The new line exists only in the tab. Its row at offset 6, right after "Dim k" and the line
    // break, shows that the search reads the tab and not the file on disk.
    type_text(a, "k = 2\n");  // unsaved
    Options("k", false, true);
    Scope(3);
    SUBSEARCHFINDALL();
    // In this scope the serial is 0 even for a.bas, which is open in a tab; the path tells the
    // rows apart.
    std::vector<Row> expected = {{"a.bas", 1, "Dim k", dir + "/a.bas", 4, 5, 0},
                                 {"a.bas", 2, "k = 2", dir + "/a.bas", 6, 7, 0},
                                 {"b.bi", 1, "' k in utf-16", dir + "/b.bi", 2, 3, 0},
                                 {"b.bi", 2, "k = 1", dir + "/b.bi", 14, 15, 0}};
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Status(), "Found 4 matches in 2 file(s)");
    // Without match case the capital K in res.rc counts too, which makes five rows and shows that
    // UTF-16 resource scripts are searched.
    Options("k");
    SUBSEARCHFINDALL();
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_EQ(Rows().back().file, "res.rc");
}

TEST_F(SearchTest, ProjectScopeReplaceAllSavesAndRewritesInKind) {
    file("a.bas", "Dim k\n");
    WriteFile(dir + "/b.bi", Utf16LeWithBom("k = 1\n"));
    g_mkdir_with_parents((dir + "/lib").c_str(), 0755);
    file("lib/c.bas", "k\n");
    file("A.bas", "k\n");  // another file on Linux, open but not in the project
    Project({{"a.bas", PROJITEM_MODULE}, {"b.bi", PROJITEM_INCLUDE}, {"lib/c.bas", PROJITEM_MODULE}}, "Windows-1252");
    GtkWidget* upper = Open(dir + "/A.bas");
    GtkWidget* a = Open(dir + "/a.bas");
    ASSERT_TRUE(a && upper);
    Options("k", false, true);
    Replacement("\xD0\xB6");  // a letter Windows-1252 lacks; UTF-16 and UTF-8 have it

    // Scope 2 leaves the open project tabs modified.
    Scope(2);
    SUBSEARCHREPLACEALL();
    EXPECT_TRUE(FNGETTABFROMWIDGET(a)->MODIFIED);
    // Both tabs must be back at the text on disk before the project run. The save point marks
    // a.bas as unmodified, so the MODIFIED check after that run tells whether the run itself
    // saved.
    FNSCI(a, SCI_UNDO);
    FNSCI(upper, SCI_UNDO);
    FNSCI(a, SCI_SETSAVEPOINT);
    PumpEvents();

    Scope(3);
    WriteFile(log_path, "");
    SUBSEARCHREPLACEALL();
    // The project names Windows-1252, which has no such letter, but the open tab is saved as UTF-8
    // and loses nothing.
    EXPECT_EQ(ReadFile(dir + "/a.bas"), "Dim \xD0\xB6\n");
    EXPECT_FALSE(FNGETTABFROMWIDGET(a)->MODIFIED);
    // The file is written back in the encoding it was read in, byte order mark included.
    EXPECT_EQ(ReadFile(dir + "/b.bi"), Utf16LeWithBom("\xD0\xB6 = 1\n"));
    EXPECT_EQ(ReadFile(dir + "/lib/c.bas"), "\xD0\xB6\n");  // read as UTF-8, so written as UTF-8
    // A.bas differs from a.bas only in case. Comparing the paths without regard to case would have
    // changed this tab or its file as well.
    EXPECT_EQ(text_of(upper), "k\n");
    EXPECT_EQ(ReadFile(dir + "/A.bas"), "k\n");
    EXPECT_NE(log().find("=== Replaced 3 occurrence(s) in 3 file(s) ===\n"
                         "  - a.bas: Replaced 1 occurrence(s)\n"
                         "  - b.bi: Replaced 1 occurrence(s)\n"
                         "  - lib/c.bas: Replaced 1 occurrence(s)\n"),
              std::string::npos)
        << log();
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Replace all records the tab's serial for a file that is open and 0 for one it rewrote on
    // disk.
    EXPECT_EQ(rows[0].serial, FNGETTABFROMWIDGET(a)->SERIAL);
    EXPECT_EQ(rows[1], (Row{"b.bi", 1, "Replaced 1 occurrence(s)", dir + "/b.bi", 0, 0, 0}));
}

TEST_F(SearchTest, ProjectScopeLogsClosedFilesItCannotWrite) {
    // In UTF-8 the byte E9 must be followed by two continuation bytes, and here a blank follows,
    // so the file cannot be read as UTF-8.
    WriteFile(dir + "/latin.bas", "caf\xE9 k\n");  // not UTF-8: read in the project's Windows-1252
    file("ok.bas", "k\n");
    Project({{"latin.bas", PROJITEM_MODULE}, {"ok.bas", PROJITEM_MODULE}}, "Windows-1252");
    Doc("Untitled", "");
    Options("k", false, true);
    Replacement("\xD0\xB6");
    Scope(3);
    SUBSEARCHREPLACEALL();
    // The new letter does not fit the encoding the file was read in, so the file keeps its old
    // bytes. The run goes on: ok.bas is replaced, and the totals count it alone.
    EXPECT_EQ(ReadFile(dir + "/latin.bas"), "caf\xE9 k\n");
    EXPECT_NE(log().find("Error saving file: " + dir + "/latin.bas"), std::string::npos) << log();
    EXPECT_NE(log().find("=== Replaced 1 occurrence(s) in 1 file(s) ===\n  - ok.bas: Replaced 1 occurrence(s)\n"),
              std::string::npos)
        << log();
}

TEST_F(SearchTest, ProjectScopeWithoutProjectAndReplacingUnderADebugTarget) {
    GtkWidget* sci = Doc("Untitled", "k k");
    Options("k");
    Replacement("z");
    Scope(3);
    SUBSEARCHFINDALL();
    EXPECT_EQ(Status(), "No project is currently open");
    SUBSEARCHREPLACEALL();
    EXPECT_EQ(Status(), "No project is currently open");
    EXPECT_TRUE(Rows().empty());

    Scope(0);
    G_TDBG.TARGETSTATE = 1;
    // Showing the bar also refreshes the buttons, so it is called again after each change of
    // TARGETSTATE.
    SUBSEARCHSHOWBAR(true);
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TSEARCH.REPLACEALLBUTTON));
    EXPECT_FALSE(gtk_widget_get_sensitive(G_TSEARCH.REPLACEBUTTON));
    // The selection is an exact match, so replacing one would change the text at once if it were
    // not blocked.
    FNSCI(sci, SCI_SETSEL, 0, 1);
    // These calls bypass the greyed-out buttons, so the functions behind them have to check the
    // debug state themselves.
    SUBSEARCHREPLACEALL();
    CBONSEARCHREPLACEONECLICKED(nullptr, nullptr);
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.keyval = GDK_KEY_Return;
    // The key handler still reports Enter as handled, although nothing is replaced.
    EXPECT_TRUE(CBONSEARCHBARKEYPRESS(G_TSEARCH.REPLACEENTRY, &ev->key, nullptr));
    gdk_event_free(ev);
    EXPECT_EQ(text_of(sci), "k k");
    // The state is global and would otherwise carry over into later tests.
    G_TDBG.TARGETSTATE = 0;
    SUBSEARCHSHOWBAR(true);
    EXPECT_TRUE(gtk_widget_get_sensitive(G_TSEARCH.REPLACEALLBUTTON));
}

TEST_F(SearchTest, ReplaceOneReplacesOnlyAnExactMatch) {
    GtkWidget* sci = Doc("Untitled", "a=b c=d");
    Options("(\\w+)=(\\w+)", true);
    Replacement("\\2=\\1");
    FNSCI(sci, SCI_SETSEL, 0, 4);  // the match and one more character
    // The selection 0-4 covers the match 0-3 and a blank. As it is not exactly a match, nothing is
    // replaced and the search moves on from its end to 4-7.
    SUBSEARCHREPLACEONE();
    EXPECT_EQ(text_of(sci), "a=b c=d");
    EXPECT_EQ(Sel(sci), Span(4, 7));
    // Now the selection is the match itself. The groups change places, c=d becomes d=c, and the
    // next match is found by wrapping.
    SUBSEARCHREPLACEONE();
    EXPECT_EQ(text_of(sci), "a=b d=c");
    EXPECT_EQ(Sel(sci), Span(0, 3));  // next match, wrapped
    // The selection is an exact match again, so only the bad replacement can be what keeps the
    // text and the selection unchanged.
    Replacement("\\g<");
    SUBSEARCHREPLACEONE();
    EXPECT_EQ(text_of(sci), "a=b d=c");
    EXPECT_TRUE(StatusIsError());
    EXPECT_EQ(Sel(sci), Span(0, 3));
}

// Enough files for the project search to read them on several threads: the rows still come in item
// order, with the live text of an open tab, and files that are missing or without a match list nothing.
TEST_F(SearchTest, ProjectScopeOverManyFilesKeepsTheItemOrder) {
    std::vector<std::pair<std::string, intptr_t>> items;
    std::vector<Row> expected;
    int with_rows = 0;
    for (int i = 0; i < 300; ++i) {
        std::string name = "m" + std::to_string(i) + ".bas";
        items.push_back({name, PROJITEM_MODULE});
        // The item is already in the project list but gets neither a file nor an expected row. Of
        // the 300 items, 43 are missing in this way, from m3 to m297.
        if (i % 7 == 3) continue;  // never written: missing
        std::string text;
        int hits = i % 5;  // 0 to 4 lines with a match
        for (int k = 0; k < hits; ++k) text += "Dim v" + std::to_string(k) + " = Key" + std::to_string(i) + "\n";
        text += "' tail\n";
        file(name, text);
        size_t pos = 0;
        for (int k = 0; k < hits; ++k) {
            std::string line = "Dim v" + std::to_string(k) + " = Key" + std::to_string(i);
            // pos is where the line starts, and each line takes its length plus one for the break.
            // In m2.bas "Key" is at 9 in the first line; that line is 13 long, so the second
            // starts at 14 and has its match at 23-26.
            int start = (int)(pos + line.find("Key"));
            expected.push_back({name, k + 1, line, dir + "/" + name, start, start + 3, 0});
            pos += line.size() + 1;
        }
        with_rows += hits > 0;
    }
    Project(items);
    GtkWidget* open = Open(dir + "/m1.bas");
    ASSERT_NE(open, nullptr);
    FNSCI(open, SCI_GOTOPOS, FNSCI(open, SCI_GETLENGTH));
    type_text(open, "KEY\n");  // unsaved
    const std::string path1 = dir + "/m1.bas";
    auto after1 = std::find_if(expected.begin(), expected.end(), [&](const Row& r) { return r.path == path1; });
    ASSERT_NE(after1, expected.end());
    // m1.bas has one match on disk, so its first expected row is also its last and the unsaved
    // line belongs right after it. The file is already in with_rows, so only the number of matches
    // grows.
    expected.insert(after1 + 1, Row{"m1.bas", 3, "KEY", path1, 21, 24, 0});
    // The lower-case pattern has to find both "Key" in the files and "KEY" in the tab, as match
    // case is off.
    Options("key");
    Scope(3);
    SUBSEARCHFINDALL();
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Status(), "Found " + std::to_string(expected.size()) + " matches in " + std::to_string(with_rows) +
                            " file(s)");
}
