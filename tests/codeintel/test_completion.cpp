// Completion lists: when they open, what they hold, their order, images and #include follow-ups.
#include <algorithm>

#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "test_queries_fixture.h"

namespace {

const char* const kPointDoc =
    "Type Point\n"                        // 1
    "  x As Integer\n"                    // 2
    "  y As Integer\n"                    // 3
    "  Declare Constructor()\n"           // 4
    "  Declare Function Length() As Double\n"  // 5
    "End Type\n"                          // 6
    "Type Other\n  z As Integer\nEnd Type\n"  // 7-9
    "Sub Helper(ByVal n As Integer)\n"    // 10
    "  Dim helperLocal As Integer\n"      // 11
    "End Sub\n"                           // 12
    "Sub Main()\n"                        // 13
    "  Dim mainLocal As Integer\n"        // 14
    "End Sub\n";                          // 15

// Splits a joined list at its line breaks. An empty string gives an empty vector, not one empty
// entry, so a test can compare "no entries" directly. The loop condition never changes; the loop
// ends at the break after the last piece.
std::vector<std::string> Entries(const std::string& joined) {
    std::vector<std::string> out;
    size_t a = 0;
    while (!joined.empty()) {
        size_t b = joined.find('\n', a);
        out.push_back(joined.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Gives each test a shown FreeBASIC editor tied to a tab for /p/main.bas. The editor text and the
// symbol tables are set separately: SetText fills the widget, Load fills a table, and a test that
// needs both must call both. Without a display the widgets stay null, so a test has to check
// REQUIRE_DISPLAY before it uses Sci.
class Completion : public IntelTest {
protected:
    GtkWidget* win_ = nullptr;
    GtkWidget* sci_ = nullptr;
    TEDITORTAB tab_;

    void SetUp() override {
        IntelTest::SetUp();
        if (!TestHasDisplay()) return;
        win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(win_), 600, 400);
        sci_ = scintilla_new();
        // Scintilla takes over the lexer instance, so nothing here releases it.
        scintilla_send_message(SCINTILLA(sci_), SCI_SETILEXER, 0, (sptr_t)CreateLexer("freebasic"));
        tab_.SCIWIDGET = sci_;
        tab_.FILEPATH = "/p/main.bas";
        // The widget only points at tab_, a member of the fixture. TearDown destroys the window
        // while that member is still alive.
        g_object_set_data(G_OBJECT(sci_), "tab_data", &tab_);
        gtk_container_add(GTK_CONTAINER(win_), sci_);
        gtk_widget_show_all(win_);
        PumpEvents();
    }

    void TearDown() override {
        if (win_) gtk_widget_destroy(win_);
        IntelTest::TearDown();
    }

    sptr_t Sci(unsigned int msg, uptr_t wp = 0, sptr_t lp = 0) { return scintilla_send_message(SCINTILLA(sci_), msg, wp, lp); }

    // Leaves the caret at the end of the text, where the following Type continues.
    void SetText(const std::string& text) {
        Sci(SCI_SETTEXT, 0, (sptr_t)text.c_str());
        Sci(SCI_DOCUMENTEND);
    }

    // Inserts the characters one by one, as typing does, telling code intelligence of each.
    void Type(const std::string& text) {
        for (char c : text) {
            // SCI_ADDTEXT inserts the byte without raising the notification for a typed character,
            // so the handler is called by hand. It runs after the insertion because it looks at
            // the text before the caret. The cast keeps bytes above 127 from turning negative.
            Sci(SCI_ADDTEXT, 1, (sptr_t)&c);
            SUBINTELLISENSEONCHARADDED(sci_, (unsigned char)c);
        }
    }

    bool Active() { return Sci(SCI_AUTOCACTIVE) != 0; }

    // Returns the selected entry without its image suffix, or an empty string when no list is
    // open.
    std::string Current() {
        char buf[256] = {0};
        Sci(SCI_AUTOCGETCURRENTTEXT, 0, (sptr_t)buf);
        return buf;
    }

    // The list the caret position would show, entries with their image suffixes.
    std::vector<std::string> ListAtCaret(bool explicit_flag = true) {
        // Builds the list directly, without opening a popup, so the result does not depend on
        // whether typing would have opened one. With explicit_flag true it is built as for the
        // command, with false as for typing.
        auto c = std::make_unique<TAUTOCCOLLECTOR>();
        intptr_t typed = 0;
        FNISBUILDCOMPLETIONLIST(sci_, explicit_flag, *c, typed);
        return Entries(FNISJOINAUTOCENTRIES(*c, true));
    }
};

}  // namespace

TEST(CompletionCollector, ShortestFirstThenByteOrderCappedAt250) {
    auto c = std::make_unique<TAUTOCCOLLECTOR>();
    SUBAUTOCCOLLECTORRESET(*c);
    // Adds name1000 down to name701, so the input arrives in the reverse of the expected order.
    for (int i = 0; i < 300; ++i) SUBAUTOCCOLLECTORADD(*c, "name" + std::to_string(1000 - i), "?4");
    for (const char* n : {"ab", "a1", "Ab", "ax", "_x", "b"}) SUBAUTOCCOLLECTORADD(*c, n, "?4");
    EXPECT_EQ(c->COUNT, 305);  // "Ab" is "ab" again
    std::vector<std::string> shown = Entries(FNISJOINAUTOCENTRIES(*c, true));
    ASSERT_EQ(shown.size(), 250u);
    // Length decides first, so "b" leads. Among names of equal length the byte value decides,
    // which puts "_" before the small letters and "a1" before "ab". The first spelling added,
    // "ab", is the one that stays.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 6),
              (std::vector<std::string>{"b?4", "_x?4", "a1?4", "ab?4", "ax?4", "name701?4"}));
    // Five short names leave 245 places, filled by name701 to name945. The longer name1000 would
    // come last of all and is cut off.
    EXPECT_EQ(shown.back(), "name945?4");
}

TEST(CompletionCollector, FullCollectorTakesNoMoreEntries) {
    auto c = std::make_unique<TAUTOCCOLLECTOR>();
    SUBAUTOCCOLLECTORRESET(*c);
    // The last ten additions, from n1024 on, are dropped without disturbing what is already
    // stored.
    for (int i = 0; i < AUTOC_CAPACITY + 10; ++i) SUBAUTOCCOLLECTORADD(*c, "n" + std::to_string(i), "?4");
    EXPECT_EQ(c->COUNT, AUTOC_CAPACITY);
    EXPECT_EQ(c->KEYS[(size_t)AUTOC_CAPACITY - 1], "n1023");
}

// The suffix is Scintilla's notation for the image shown beside an entry. Kind 0, which is no
// listed symbol kind, gets the same image as a variable.
TEST(CompletionCollector, ImagesByKind) {
    struct Case {
        intptr_t kind;
        const char* suffix;
    } cases[] = {{FBSYM_SUB, "?1"},      {FBSYM_OPERATOR, "?1"}, {FBSYM_DECLARE, "?1"}, {FBSYM_TYPE, "?2"},
                 {FBSYM_ENUM, "?2"},     {FBSYM_FIELD, "?3"},    {FBSYM_VARIABLE, "?4"}, {FBSYM_PARAM, "?4"},
                 {FBSYM_CONST, "?5"},    {FBSYM_MACRO, "?5"},    {0, "?4"}};
    for (const auto& c : cases) EXPECT_EQ(FNGETICONCODEFORKIND(c.kind), c.suffix) << c.kind;
}

TEST_F(Completion, ThirdLetterOpensTheKeywordList) {
    REQUIRE_DISPLAY();
    Load(0, kPointDoc, "/p/main.bas");
    SetText("");
    Type("Pr");
    EXPECT_FALSE(Active());
    Type("i");
    ASSERT_TRUE(Active());
    // No name in the loaded document starts with "Pri", so the entry has to come from the
    // keywords.
    EXPECT_EQ(Current(), "Print");
    EXPECT_TRUE(g_object_get_data(G_OBJECT(sci_), "autoc_imgs_ready"));
}

// A word opens the list whichever table alone holds a name it starts, and a word that starts no
// name closes a list still open.
TEST_F(Completion, TypedWordsFindNamesOfEveryTable) {
    REQUIRE_DISPLAY();
    // The three tables each get a name that the other two lack, so a row can succeed only if its
    // own table is searched. The header's names also need the header to be listed as visible.
    Load(0, kPointDoc, "/p/main.bas");
    Load(1, "Sub zapProject()\nEnd Sub\n", "/p/other.bas");
    Load(2, "Declare Sub hdrOnlyCall()\n", "/inc/lib.bi");
    SetVisibleHeaders({"/inc/lib.bi"});
    struct Row {
        const char* typed;
        const char* current;  // the list's entry, or null for no list
    } rows[] = {
        {"x = Hel", "Helper"},
        {"x = zap", "zapProject"},
        {"x = hdr", "hdrOnlyCall"},
        {"x = qqz", nullptr},
        {"Dim v As Poi", "Point"},
    };
    for (const Row& r : rows) {
        SetText("");
        Type(r.typed);
        EXPECT_EQ(Active(), r.current != nullptr) << r.typed;
        // Checking r.current first keeps a null pointer out of the string comparison below.
        if (r.current && Active()) {
            EXPECT_EQ(Current(), r.current) << r.typed;
        }
        // A list left open would carry over into the next row and falsify its result.
        Sci(SCI_AUTOCCANCEL);
    }
    // The list of "Hel" open, then a letter no name follows with.
    SetText("");
    Type("x = Hel");
    ASSERT_TRUE(Active());
    Type("q");
    EXPECT_FALSE(Active());
}

// A list whose sole entry equals the typed word has nothing to add, so it closes on the last
// letter. The "HELP" row shows that the comparison ignores case.
TEST_F(Completion, NoListOfferingOnlyTheWordTypedInFull) {
    REQUIRE_DISPLAY();
    Load(0, kPointDoc, "/p/main.bas");
    struct Row {
        const char* before;  // typed first: the list is open
        const char* current;
        const char* rest;    // typed then
        bool open;
    } rows[] = {
        {"If a The", "Then", "n", false},
        {"x = Help", "Helper", "er", false},
        {"x = HELP", "Helper", "ER", false},
        {"x = Poin", "Point", "t", true},  // "PointCoord" and "Pointer" still fit
    };
    for (const Row& r : rows) {
        SetText("");
        Type(r.before);
        ASSERT_TRUE(Active()) << r.before;
        EXPECT_EQ(r.current, Current()) << r.before;
        Type(r.rest);
        EXPECT_EQ(r.open, Active()) << r.before << r.rest;
        Sci(SCI_AUTOCCANCEL);
    }
}

TEST_F(Completion, NoListInCommentsOrStrings) {
    REQUIRE_DISPLAY();
    for (const char* text : {"' Pri", "x = \"Pri", "/' Pri"}) {
        SetText("\nDim y As Integer\n");
        // The text is typed in front of existing code, not at the end of the document. "Pri" would
        // open the keyword list in plain code, so only the comment or string can be what holds it
        // back.
        Sci(SCI_GOTOPOS, 0);
        Type(text);
        EXPECT_FALSE(Active()) << text;
        Sci(SCI_AUTOCCANCEL);
    }
}

TEST_F(Completion, TypeNamesRightAfterAs) {
    REQUIRE_DISPLAY();
    Load(0, kPointDoc, "/p/main.bas");
    SetText("Sub Main()\n  Dim v As");
    // The space after "As" is enough to open the list, with no letter of the type name typed.
    Type(" ");
    ASSERT_TRUE(Active());
    std::vector<std::string> list = ListAtCaret(false);
    EXPECT_TRUE(Has(list, "Integer?2"));
    EXPECT_TRUE(Has(list, "Point?2"));
    EXPECT_FALSE(Has(list, "Print?6"));
    EXPECT_FALSE(Has(list, "Helper?1"));
    // Built-in types and the document's own types share one image, so checking the suffix of each
    // entry shows that nothing but types got in.
    for (const auto& e : list) EXPECT_EQ(e.substr(e.size() - 2), "?2") << e;
}

TEST_F(Completion, MembersAfterDotAndArrowWithoutConstructors) {
    REQUIRE_DISPLAY();
    Load(0, std::string(kPointDoc) + "Dim p As Point\nDim pp As Point Ptr\n", "/p/main.bas");
    // The editor holds one more unfinished line than the loaded table, as it would while someone
    // is typing. The table already knows p and pp from the lines above.
    SetText(std::string(kPointDoc) + "Dim p As Point\nDim pp As Point Ptr\np");
    Type(".");
    ASSERT_TRUE(Active());
    // The shortest names come first here too, and the constructor is left out because it cannot be
    // called through a variable.
    EXPECT_EQ(ListAtCaret(), (std::vector<std::string>{"x?3", "y?3", "Length?1"}));
    SetText(std::string(kPointDoc) + "Dim p As Point\nDim pp As Point Ptr\npp-");
    // The list opens on the ">" that completes "->".
    Type(">");
    EXPECT_TRUE(Active());
    EXPECT_EQ(ListAtCaret(), (std::vector<std::string>{"x?3", "y?3", "Length?1"}));
}

TEST_F(Completion, MembersOfBasesWithTargetsAndProcedureHeaders) {
    REQUIRE_DISPLAY();
    std::string doc =
        "Type Base\n  id As Long\n  Declare Sub Reset()\nEnd Type\n"  // 1-4
        "Type Shape Extends Base\n  w As Double\nEnd Type\n"         // 5-7
        "Dim s As Shape\n"                                           // 8
        "With s\n"                                                   // 9
        "  x = 1\n"                                                  // 10
        "End With\n";                                                // 11
    Load(0, doc, "/p/main.bas");
    SetText(doc);
    Sci(SCI_GOTOPOS, Sci(SCI_POSITIONFROMLINE, 9) + 2);
    Sci(SCI_ADDTEXT, 1, (sptr_t) ".");
    // Members of Shape and of its base are merged and sorted by length: w, id, Reset.
    EXPECT_EQ(ListAtCaret(), (std::vector<std::string>{"w?3", "id?3", "Reset?1"}));
    SetText(doc + "Sub Shape.");
    // After "Sub Shape." a procedure is being defined, so the fields w and id are left out and
    // only the procedure remains, even though it comes from the base.
    EXPECT_EQ(ListAtCaret(), (std::vector<std::string>{"Reset?1"}));
}

TEST_F(Completion, KeywordCaseSetting) {
    REQUIRE_DISPLAY();
    struct Case {
        intptr_t setting;
        const char* want;
    } cases[] = {{0, "Print?6"}, {1, "PRINT?6"}, {2, "print?6"}, {3, "Print?6"}};
    SetText("prin");
    for (const auto& c : cases) {
        // The text stays the same for all rows, so the setting must take effect whenever a list is
        // built. Settings 0 and 3 give the same spelling here.
        G_TIDE.KEYWORDCASE = c.setting;
        EXPECT_TRUE(Has(ListAtCaret(), c.want)) << c.setting;
    }
}

TEST_F(Completion, SymbolsOfferedByScopeAndPrivacy) {
    REQUIRE_DISPLAY();
    Load(0, kPointDoc, "/p/main.bas");
    Load(1, "Private Sub hiddenWork()\nEnd Sub\nSub helperPublic()\nEnd Sub\n", "/p/other.bas");
    // This goes into the same table as /p/other.bas but under the path of the edited tab. That
    // path is what makes ownPrivate visible while hiddenWork, private to the other file, is not.
    Load(1, "Private Sub ownPrivate()\nEnd Sub\n", "/p/main.bas");
    SetText(kPointDoc);
    // Opens a new, indented line inside Main, after the declaration of mainLocal.
    Sci(SCI_GOTOPOS, Sci(SCI_GETLINEENDPOSITION, 13));
    Sci(SCI_ADDTEXT, 3, (sptr_t) "\n  ");
    std::vector<std::string> list = ListAtCaret();  // nothing typed, explicit: everything
    EXPECT_TRUE(Has(list, "mainLocal?4"));
    EXPECT_FALSE(Has(list, "helperLocal?4"));
    EXPECT_TRUE(Has(list, "Helper?1"));
    EXPECT_TRUE(Has(list, "helperPublic?1"));
    EXPECT_FALSE(Has(list, "hiddenWork?1"));
    EXPECT_TRUE(Has(list, "ownPrivate?1"));
    // A field is offered only after its variable, not as a bare name.
    EXPECT_FALSE(Has(list, "x?3"));

    // A symbol named like a keyword shows once, as the keyword.
    Load(0, "Dim Shared print As Integer\n", "/p/main.bas");
    SetText("prin");
    list = ListAtCaret();
    EXPECT_TRUE(Has(list, "Print?6"));
    EXPECT_FALSE(Has(list, "print?4"));
}

// Typed letters offer a procedure's locals inside that procedure only.
TEST_F(Completion, TypedLettersOfferLocalsOfTheProcedureTheCaretIsIn) {
    REQUIRE_DISPLAY();
    Load(0, kPointDoc, "/p/main.bas");
    struct Row {
        int line;  // 0-based; the caret goes to its end, then a new line
        const char* typed;
        const char* current;  // the list's entry, or null for no list
    } rows[] = {
        {13, "mainL", "mainLocal"},
        {10, "helperL", "helperLocal"},
        {13, "helperL", nullptr},
        {14, "mainL", nullptr},  // after End Sub
    };
    for (const Row& r : rows) {
        SetText(kPointDoc);
        Sci(SCI_GOTOPOS, Sci(SCI_GETLINEENDPOSITION, (uptr_t)r.line));
        // The table was loaded from the text without this extra line. For rows 10 and 13 the
        // caret's line number is that of "End Sub" in the table, which still counts as inside; for
        // row 14 it is one past it.
        Sci(SCI_ADDTEXT, 3, (sptr_t) "\n  ");
        Type(r.typed);
        EXPECT_EQ(Active(), r.current != nullptr) << r.line << " " << r.typed;
        if (r.current && Active()) {
            EXPECT_EQ(Current(), r.current) << r.line << " " << r.typed;
        }
        Sci(SCI_AUTOCCANCEL);
    }
}

TEST_F(Completion, ExplicitCommandOpensAfterOneLetter) {
    REQUIRE_DISPLAY();
    Load(0, kPointDoc, "/p/main.bas");
    G_TIDE.ENABLEAUTOCOMPLETE = false;
    SetText("H");
    // "He" is shorter than the three letters that open a list by typing, and the setting is off as
    // well. The command has to open the list despite both.
    Type("e");
    EXPECT_FALSE(Active());
    G_TIDE.LASTFOCUSEDEDITOR = sci_;
    SUBINTELLISENSETRIGGERAUTOCOMPLETE();
    EXPECT_TRUE(Active());
    // The widget is destroyed in TearDown, so the global must not keep pointing at it.
    G_TIDE.LASTFOCUSEDEDITOR = nullptr;
}

TEST_F(Completion, OtherSyntaxModesAreNotServed) {
    REQUIRE_DISPLAY();
    // "Pri" opens a list in the default mode, so the different mode alone must prevent it here.
    tab_.SYNTAXMODE = 2;
    SetText("");
    Type("Pri");
    EXPECT_FALSE(Active());
}

// Adds a temporary folder tree to the editor fixture and places the edited file inside it, so that
// includes are looked up on real files. The text file and the hidden header are there to be
// filtered out. SetUp creates the tree even without a display, and TearDown removes it in either
// case.
class IncludeCompletion : public Completion {
protected:
    std::string dir_;
    void SetUp() override {
        Completion::SetUp();
        dir_ = MakeTempDir("zunvar-inc");
        g_mkdir_with_parents((dir_ + "/inc/sub").c_str(), 0755);
        WriteFile(dir_ + "/inc/alpha.bi", "");
        WriteFile(dir_ + "/inc/notes.txt", "");
        WriteFile(dir_ + "/inc/.hidden.bi", "");
        WriteFile(dir_ + "/inc/sub/deep.bi", "");
        WriteFile(dir_ + "/main.bas", "");
        WriteFile(dir_ + "/util.bi", "");
        tab_.FILEPATH = dir_ + "/main.bas";
        // A compiler include folder that holds nothing.
        G_ASYSCACHES[0].COMPILERINCDIR1 = dir_ + "/none";
    }
    void TearDown() override {
        RemoveTree(dir_);
        Completion::TearDown();
    }
    std::vector<std::string> IncludeList(const std::string& typed) {
        // Passes the typed path directly instead of taking it from the editor text. Joining with
        // false does not sort by length, which lets the test for project headers check the
        // collector's own order.
        auto c = std::make_unique<TAUTOCCOLLECTOR>();
        intptr_t len = 0;
        SUBISCOLLECTINCLUDEENTRIES(sci_, typed, *c, len);
        return Entries(FNISJOINAUTOCENTRIES(*c, false));
    }
};

TEST_F(IncludeCompletion, FoldersAndHeadersButNotTheEditedFile) {
    REQUIRE_DISPLAY();
    // The edited tab becomes a header itself, so it would match by extension and has to be left
    // out by its path.
    WriteFile(dir_ + "/main.bi", "");
    tab_.FILEPATH = dir_ + "/main.bi";
    std::vector<std::string> top = IncludeList("");
    // Sorted before comparing, so the result does not depend on the order in which the folder was
    // read.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"inc/?5", "util.bi?2"}));
    std::vector<std::string> inc = IncludeList("inc/");
    std::sort(inc.begin(), inc.end());
    // Entries are relative to the folder already typed: "alpha.bi", not "inc/alpha.bi". A
    // subfolder appears by name with a slash, and its own files are not listed yet.
    EXPECT_EQ(inc, (std::vector<std::string>{"alpha.bi?2", "sub/?5"}));
    EXPECT_EQ(IncludeList("inc/AL"), (std::vector<std::string>{"alpha.bi?2"}));
    EXPECT_EQ(IncludeList("zzz"), std::vector<std::string>{});
}

TEST_F(IncludeCompletion, TypingInsideTheStringOpensTheList) {
    REQUIRE_DISPLAY();
    SetText("#include once ");
    // Two letters are enough inside an include string, unlike the three an ordinary word needs.
    Type("\"in");
    ASSERT_TRUE(Active());
    EXPECT_EQ(Current(), "inc/");
    Sci(SCI_AUTOCCANCEL);
    // The caret is now past the closing quote, in a comment, where the same letters must not bring
    // up files.
    SetText("#include \"x.bi\" '");
    Type("inc");
    EXPECT_FALSE(Active());
}

TEST_F(IncludeCompletion, ChoosingAFolderReopensAndAFileClosesTheQuote) {
    REQUIRE_DISPLAY();
    SetText("#include \"inc/");
    SUBINTELLISENSEONAUTOCSELECTION(sci_, "inc/");
    // The list reopens from the event loop, not within the call, so events are pumped until it
    // appears.
    ASSERT_TRUE(PumpUntil([&] { return Active(); }, std::chrono::seconds(2)));
    Sci(SCI_AUTOCCANCEL);

    SetText("#include \"inc/alpha.bi");
    SUBINTELLISENSEONAUTOCSELECTION(sci_, "alpha.bi");
    // 23 is the 22 bytes already there plus the closing quote that the handler adds from the event
    // loop.
    PumpUntil([&] { return Sci(SCI_GETLENGTH) == 23; }, std::chrono::seconds(2));
    std::vector<char> buf((size_t)Sci(SCI_GETLENGTH) + 1);
    Sci(SCI_GETTEXT, buf.size(), (sptr_t)buf.data());
    EXPECT_STREQ(buf.data(), "#include \"inc/alpha.bi\"");
    // The caret ends up behind the added quote.
    EXPECT_EQ(Sci(SCI_GETCURRENTPOS), 23);

    // A closing quote already there is kept single.
    SetText("#include \"inc/alpha.bi\"");
    // Position 22 is just before the existing quote, where the caret stands after an entry was
    // inserted.
    Sci(SCI_GOTOPOS, 22);
    SUBINTELLISENSEONAUTOCSELECTION(sci_, "alpha.bi");
    // The condition never holds, so this simply runs the event loop for a while. Checking at once
    // would pass even if a second quote were still waiting to be added.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(Sci(SCI_GETLENGTH), 23);
}

TEST_F(IncludeCompletion, ProjectHeadersAndCommonHeadersComeFirst) {
    REQUIRE_DISPLAY();
    std::string ide = dir_ + "/ide";
    g_mkdir_with_parents(ide.c_str(), 0755);
    WriteFile(ide + "/crt.bi", "");
    G_TIDE.INCLUDEDIRS = {ide};
    G_TIDE.INCLUDEDIRCOUNT = 1;
    G_TIDE.PROJLOADED = true;
    G_TIDE.PROJDIR = dir_;
    TPROJECTITEM header, module;
    // Project paths are relative to PROJDIR, here the same folder that holds the edited file.
    header.PATH = "inc/alpha.bi";
    header.ROLE = PROJITEM_INCLUDE;
    module.PATH = "main.bas";
    module.ROLE = PROJITEM_MODULE;
    // The module is placed first on purpose: the header can lead the list only if items are chosen
    // by role and the module is passed over.
    G_TIDE.PROJITEMS = {module, header};
    G_TIDE.PROJITEMCOUNT = 2;
    std::vector<std::string> list = IncludeList("");
    ASSERT_GE(list.size(), 3u);
    // "inc/alpha.bi" stands ahead of the shorter "crt.bi", so project headers lead regardless of
    // length.
    EXPECT_EQ(list[0], "inc/alpha.bi?2");
    EXPECT_TRUE(Has(list, "crt.bi?2"));
    EXPECT_FALSE(Has(list, "windows.bi?2"));  // not found anywhere
    // Once the folder is typed, the project header is shown without it, like the entries read from
    // disk.
    EXPECT_EQ(IncludeList("inc/a")[0], "alpha.bi?2");
}
