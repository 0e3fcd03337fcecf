// The shortcut table: catalog, the "[Shortcuts]" section of ide.ini, binding texts, plug-in actions.
#include <sys/stat.h>

#include <cstdio>

#include "debugger/dbg_core.h"
#include "settings/shortcuts_manager.h"
#include "settings/theme_manager.h"
#include "support/test_support.h"

namespace {

// Compared byte for byte, so the order of the lines matters as much as the bindings. It has 67
// entries, one for each catalog row, and an unbound command still has its line, with nothing after
// the equals sign. F2, F4, F9 and Ctrl+F2 each appear twice, once for a CMD_DBG_ entry: the
// debugger state decides between them, so these are not clashes.
const char* const kDefaultSection =
    "[Shortcuts]\n"
    "CMD_FILE_NEW=Ctrl+N\n"
    "CMD_FILE_OPEN=Ctrl+O\n"
    "CMD_FILE_SAVE=Ctrl+S\n"
    "CMD_FILE_SAVE_AS=Ctrl+Alt+S\n"
    "CMD_FILE_SAVE_ALL=Ctrl+Shift+S\n"
    "CMD_FILE_CLOSE=F4\n"
    "CMD_FILE_CLOSE_ALL=Ctrl+F4\n"
    "CMD_FILE_EXIT=Ctrl+Q\n"
    "CMD_EDIT_UNDO=Ctrl+Z\n"
    "CMD_EDIT_REDO=Ctrl+Y\n"
    "CMD_EDIT_CUT=Ctrl+X\n"
    "CMD_EDIT_COPY=Ctrl+C\n"
    "CMD_EDIT_PASTE=Ctrl+V\n"
    "CMD_EDIT_SELECT_ALL=Ctrl+A\n"
    "CMD_EDIT_FIND=Ctrl+F\n"
    "CMD_EDIT_FIND_NEXT=F3\n"
    "CMD_EDIT_FIND_PREV=Shift+F3\n"
    "CMD_EDIT_REPLACE=Ctrl+R\n"
    "CMD_EDIT_COMMENT=F9\n"
    "CMD_EDIT_UNCOMMENT=Ctrl+F9\n"
    "CMD_EDIT_FORMAT_INDENT=Ctrl+I\n"
    "CMD_EDIT_ENCODING=\n"
    "CMD_EDIT_GOTO_LINE=Ctrl+G\n"
    "CMD_EDIT_GOTO_DEFINITION=F2\n"
    "CMD_EDIT_NAVIGATE_BACK=Ctrl+F2\n"
    "CMD_EDIT_SHOW_SYMBOL_TYPE=F6\n"
    "CMD_EDIT_AUTOCOMPLETE=Ctrl+Space\n"
    "CMD_EDIT_CALLTIP=Ctrl+Shift+Space\n"
    "CMD_BOOKMARK_TOGGLE=\n"
    "CMD_BOOKMARK_PREV=\n"
    "CMD_BOOKMARK_NEXT=\n"
    "CMD_BOOKMARK_CLEAR=\n"
    "CMD_VIEW_SPLIT_NONE=\n"
    "CMD_VIEW_SPLIT_CLONE_HORIZ=\n"
    "CMD_VIEW_SPLIT_CLONE_VERT=\n"
    "CMD_VIEW_SPLIT_FILES_HORIZ=\n"
    "CMD_VIEW_SPLIT_FILES_VERT=\n"
    "CMD_VIEW_ZOOM_IN=Ctrl+equal\n"
    "CMD_VIEW_ZOOM_OUT=Ctrl+minus\n"
    "CMD_VIEW_ZOOM_RESET=Ctrl+0\n"
    "CMD_VIEW_WORD_WRAP=\n"
    "CMD_VIEW_SHOW_WHITESPACE=\n"
    "CMD_VIEW_SHOW_EOL=\n"
    "CMD_VIEW_FOLD_ALL=\n"
    "CMD_VIEW_UNFOLD_ALL=\n"
    "CMD_PROJECT_NEW=\n"
    "CMD_PROJECT_OPEN=\n"
    "CMD_PROJECT_PROPERTIES=\n"
    "CMD_PROJECT_CLOSE=\n"
    "CMD_BUILD_PROJECT=\n"
    "CMD_BUILD_REBUILD_PROJECT=\n"
    "CMD_BUILD_RUN_PROJECT=\n"
    "CMD_BUILD_COMPILE=Ctrl+F5\n"
    "CMD_BUILD_RUN=Shift+F5\n"
    "CMD_BUILD_COMPILE_RUN=\n"
    "CMD_BUILD_QUICK_RUN=F5\n"
    "CMD_BUILD_DEBUG=F12\n"
    "CMD_BUILD_DEBUG_NO_BUILD=Ctrl+Alt+F5\n"
    "CMD_DBG_TOGGLE_BP=F2\n"
    "CMD_DBG_CONTINUE=F9\n"
    "CMD_DBG_RESTART=Ctrl+F2\n"
    "CMD_DBG_STOP=Shift+F2\n"
    "CMD_DBG_STEP_INTO=F7\n"
    "CMD_DBG_STEP_OVER=F8\n"
    "CMD_DBG_STEP_OUT=Shift+F8\n"
    "CMD_DBG_RUN_TO_CURSOR=F4\n"
    "CMD_HELP_DOCS=F1\n"
    ;

// Folds ASCII letters only, whatever the locale. The tests pass keys to FNFINDSHORTCUTBYINIKEY in
// lower case, so catalog spellings go through here first.
std::string Lower(std::string s) {
    for (char& c : s) c = g_ascii_tolower(c);
    return s;
}

std::string IniDir() { return TestHome() + "/.Zunvar"; }
std::string IniPath() { return IniDir() + "/ide.ini"; }

// Gives each test an empty home and a freshly built shortcut table. The table, its count and the
// two flags reset below are globals shared by the whole process, so a test that leaves them
// changed would affect the next one.
class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        // Start-up reads ide.ini.bak when ide.ini is missing: an earlier test's files all go.
        FreshTestHome();
        g_mkdir_with_parents(IniDir().c_str(), 0755);
        G_BIDEPREFSREADBLOCKED = false;
        // Lookups by binding depend on this value: 0 means no debug target, and the debug-only
        // rows then do not match.
        G_TDBG.TARGETSTATE = 0;
        SUBLOADIDEPREFERENCESFROMINI();  // chooses the settings file, as start-up does
        // Comes after the preferences are loaded, because the settings file has been chosen by
        // then. LoadIni keeps the same order.
        SUBSHORTCUTSSYSTEMINIT();
    }
    void TearDown() override {
        // remove() also deletes an empty directory, which the unreadable-file test leaves at this
        // path.
        remove(IniPath().c_str());
        G_BIDEPREFSREADBLOCKED = false;
        G_TDBG.TARGETSTATE = 0;
    }
    // Starts over from the catalog with ide.ini holding text.
    void LoadIni(const std::string& text) {
        // A failed ASSERT here returns from LoadIni only. The calling test carries on and then
        // reports its own mismatches as well.
        ASSERT_TRUE(WriteFile(IniPath(), text));
        SUBLOADIDEPREFERENCESFROMINI();  // chooses the settings file, as start-up does
        SUBSHORTCUTSSYSTEMINIT();
    }
    static std::string Current(const char* ini_key) {
        int64_t i = FNFINDSHORTCUTBYINIKEY(Lower(ini_key));
        return i < 0 ? "<none>" : G_ASHORTCUTS[i].CURRENTACCEL;
    }
    // The "[Shortcuts]" section of a written text and what follows it.
    static std::string SectionOf(const std::string& text) {
        size_t at = text.find("[Shortcuts]");
        if (at == std::string::npos) return "";
        // For "[Shortcuts]\nA=\n\n[Help]\n" the match is the newline at index 15, so 16 characters
        // are taken, and the loop below then drops one of the two closing newlines. The npos case
        // is handled separately because npos + 1 would wrap to 0.
        size_t next = text.find("\n[", at);  // the section ends where the next one starts
        std::string section = text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
        while (section.size() > 1 && section.compare(section.size() - 2, 2, "\n\n") == 0) section.pop_back();
        return section;
    }
};

TEST_F(Shortcuts, CatalogCarriesIdsCategoriesLabelsAndDebugFlags) {
    // The same number as the entries in kDefaultSection. A new catalog row changes both, and also
    // the indexes 66 to 68 and the "PLG:p:188" used further down.
    ASSERT_EQ(G_ISHORTCUTCOUNT, 67);
    // The rows are samples from different categories. CMD_BUILD_DEBUG shows that neither the key's
    // prefix nor the category decides the debug flag: it is listed under "Debug" but works without
    // a target.
    struct Row {
        const char* key;
        int64_t id;
        const char* category;
        const char* label;
        bool debug_only;
    } rows[] = {
        {"CMD_FILE_NEW", 101, "File", "New File", false},
        {"CMD_EDIT_CALLTIP", 237, "Edit", "Show Parameter Info (CallTip)", false},
        {"CMD_PROJECT_PROPERTIES", 456, "Project", "Project Properties...", false},
        {"CMD_BUILD_DEBUG", 508, "Debug", "Build & Debug", false},
        {"CMD_DBG_RUN_TO_CURSOR", 558, "Debug", "Run to Cursor", true},
        {"CMD_HELP_DOCS", 701, "Help", "FreeBASIC Documentation", false},
    };
    for (const Row& r : rows) {
        int64_t i = FNFINDSHORTCUTBYINIKEY(Lower(r.key));
        // Stops before a negative index could be used on the table.
        ASSERT_GE(i, 0) << r.key;
        const TSHORTCUTACTIONITEM& e = G_ASHORTCUTS[i];
        EXPECT_EQ(e.CMDID, r.id) << r.key;
        EXPECT_EQ(e.CATEGORY, r.category) << r.key;
        EXPECT_EQ(e.LABEL, r.label) << r.key;
        EXPECT_EQ(e.DEBUGONLY, r.debug_only) << r.key;
        // No ini file exists in this test, so each sampled row must still have its catalog
        // binding.
        EXPECT_EQ(e.DEFAULTACCEL, e.CURRENTACCEL) << r.key;
        // Menu items are attached later, through SUBSHORTCUTSREGISTERMENUITEM.
        EXPECT_EQ(e.MENUITEM, nullptr);
    }
}

TEST_F(Shortcuts, WithoutIniASaveWritesTheDefaultSection) {
    // With empty input the section comes first, without the blank line that otherwise separates it
    // from earlier text.
    EXPECT_EQ(FNSHORTCUTSAPPLYTOINITEXT(""), kDefaultSection);
    // Composing the text must not touch the disk. Only the save on the next line may create the
    // file.
    ASSERT_FALSE(FileExists(IniPath()));
    SUBSHORTCUTSSAVETOINI();
    // ide.ini has one writer: the section is composed into the whole settings file.
    EXPECT_EQ(SectionOf(ReadFile(IniPath())), kDefaultSection);
    EXPECT_FALSE(FileExists(IniPath() + ".tmp"));
}

TEST_F(Shortcuts, BindingsReadFromTheSectionAreWrittenBackInCanonicalKeyForm) {
    // The first line has a lower-case key and blanks around the equals sign. The second has an
    // empty value, which unbinds the command, whereas a missing line would leave it on Ctrl+F.
    LoadIni("[Shortcuts]\ncmd_file_new = Ctrl+K\nCMD_EDIT_FIND=\n");
    EXPECT_EQ(Current("CMD_FILE_NEW"), "Ctrl+K");
    EXPECT_EQ(FNSHORTCUTSGETACCELBYCMDID(101), "Ctrl+K");
    EXPECT_EQ(Current("CMD_EDIT_FIND"), "");
    EXPECT_EQ(FNSHORTCUTSGETACCELBYCMDID(207), "");
    SUBSHORTCUTSSAVETOINI();
    std::string written = ReadFile(IniPath());
    // The leading newline ties the match to the start of a line, so the text cannot be found
    // inside a longer key.
    EXPECT_NE(written.find("\nCMD_FILE_NEW=Ctrl+K\n"), std::string::npos);
    // The empty binding has to be written out. Without this line the next start would bring Ctrl+F
    // back.
    EXPECT_NE(written.find("\nCMD_EDIT_FIND=\n"), std::string::npos);
    EXPECT_EQ(written.find("cmd_file_new"), std::string::npos);
    // Reading what was written changes nothing.
    SUBLOADIDEPREFERENCESFROMINI();  // chooses the settings file, as start-up does
    SUBSHORTCUTSSYSTEMINIT();
    // The table now holds what was read from the written file, so composing again over that same
    // text must reproduce its section exactly.
    EXPECT_EQ(SectionOf(FNSHORTCUTSAPPLYTOINITEXT(written)), SectionOf(written));
}

TEST_F(Shortcuts, MalformedLinesAreDroppedAndUnparsableBindingsKept) {
    // The bad lines stand among good ones to show that reading goes on after each of them.
    // CMD_FILE_SAVE is set only where it must be ignored: in two comments and in [Other].
    LoadIni(
        "[Shortcuts]\n"
        "=Ctrl+K\n"
        "   =Ctrl+J\n"
        "CMD_NOSUCH=Ctrl+K\n"
        "a line without equals\n"
        "; CMD_FILE_SAVE=Ctrl+J\n"
        "# CMD_FILE_SAVE=Ctrl+J\n"
        "CMD_FILE_OPEN=Ctrl+Bogus++\n"
        "CMD_FILE_CLOSE=Ctrl+W\n"
        "CMD_FILE_CLOSE=Ctrl+E\n"
        "\tCMD_FILE_EXIT = Alt+X = Y \r\n"
        "[Other]\n"
        "CMD_FILE_SAVE=Ctrl+J\n"
        "[SHORTCUTS]\n"
        "CMD_FILE_SAVE_AS=Ctrl+Shift+A\n");
    EXPECT_EQ(Current("CMD_FILE_SAVE"), "Ctrl+S");  // comments and other sections do not count
    // A binding that names no real key is still kept as text, so a save does not lose what the
    // user typed.
    EXPECT_EQ(Current("CMD_FILE_OPEN"), "Ctrl+Bogus++");
    EXPECT_EQ(Current("CMD_FILE_CLOSE"), "Ctrl+E");  // the later line wins
    // The line is split at its first equals sign and both halves are trimmed, the tab and the
    // carriage return included. "\tCMD_FILE_EXIT = Alt+X = Y \r" therefore gives the value "Alt+X
    // = Y".
    EXPECT_EQ(Current("CMD_FILE_EXIT"), "Alt+X = Y");
    EXPECT_EQ(Current("CMD_FILE_SAVE_AS"), "Ctrl+Shift+A");  // every section is read
    // The unknown CMD_NOSUCH must not add a row.
    EXPECT_EQ(G_ISHORTCUTCOUNT, 67);

    SUBSHORTCUTSSAVETOINI();
    std::string written = ReadFile(IniPath());
    EXPECT_EQ(written.find("CMD_NOSUCH"), std::string::npos);
    // No default uses Ctrl+K, so a hit could only come from the line without a key or from
    // CMD_NOSUCH.
    EXPECT_EQ(written.find("=Ctrl+K"), std::string::npos);
    EXPECT_EQ(written.find("without equals"), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks that the file begins with
    // [General].
    EXPECT_EQ(written.rfind("[General]\n", 0), 0u);
    // The text that the save replaced, including its [Other] section, must still be found in the
    // backup.
    EXPECT_NE(ReadFile(IniPath() + ".bak").find("[Other]\nCMD_FILE_SAVE=Ctrl+J\n"), std::string::npos);
    EXPECT_NE(written.find("\nCMD_FILE_OPEN=Ctrl+Bogus++\n"), std::string::npos);
    size_t first = written.find("[Shortcuts]");
    // The input had two headings in different case. They must come out merged into one.
    EXPECT_EQ(written.find("[Shortcuts]", first + 1), std::string::npos);
}

TEST_F(Shortcuts, OtherSectionsSurviveLineForLineAndTheSectionMovesLast) {
    // The cases fix how the text before the section is treated. CRLF becomes LF, and a missing
    // last newline is added. One blank line separates the section, unless the last line is already
    // blank or holds only spaces, or nothing precedes it. An old section goes with its comments up
    // to the next heading, which is matched without regard to case or outer blanks. A heading with
    // text after the bracket does not count, so "[Shortcuts] ; note" is kept.
    struct Case {
        const char* input;
        const char* kept;  // what precedes "[Shortcuts]" in the output
    } cases[] = {
        {"; top comment\n\n[General]\nA=1\n", "; top comment\n\n[General]\nA=1\n\n"},
        {"[General]\nA=1\n\n", "[General]\nA=1\n\n"},
        {"[General]\nA=1\n   \n", "[General]\nA=1\n   \n"},
        {"[General]\r\nA=1\r\n", "[General]\nA=1\n\n"},
        {"[General]\nA=1", "[General]\nA=1\n\n"},
        {"[Shortcuts]\nCMD_FILE_NEW=Ctrl+K\n[Help]\nX=2\n", "[Help]\nX=2\n\n"},
        {"  [shortcuts]  \nCMD_FILE_NEW=Ctrl+K\n; gone\n[Help]\n; kept\n\nX=2\n",
         "[Help]\n; kept\n\nX=2\n\n"},
        {"pre\n[Shortcuts]\nCMD_FILE_NEW=Ctrl+K\n", "pre\n\n"},
        {"[Shortcuts]\nCMD_FILE_NEW=Ctrl+K\n", ""},
        {"[Shortcuts] ; note\nB=3\n", "[Shortcuts] ; note\nB=3\n\n"},
    };
    for (const Case& c : cases) {
        std::string out = FNSHORTCUTSAPPLYTOINITEXT(c.input);
        // Ctrl+K in the inputs never reaches the output. The bindings come from the table, which
        // holds the defaults here, and the input supplies only the other sections.
        EXPECT_EQ(out, std::string(c.kept) + kDefaultSection) << c.input;
    }
}

TEST_F(Shortcuts, NothingIsWrittenOverAReadBlockedOrUnreadableIni) {
    const std::string original = "[General]\nA=1\n";
    ASSERT_TRUE(WriteFile(IniPath(), original));
    // While this flag is set a save must leave the file exactly as it is.
    G_BIDEPREFSREADBLOCKED = true;
    SUBSHORTCUTSSAVETOINI();
    EXPECT_EQ(ReadFile(IniPath()), original);
    G_BIDEPREFSREADBLOCKED = false;

    // A path that exists but cannot be read as a file.
    remove(IniPath().c_str());
    // A directory cannot be read as a file even by root, so this case works under any account.
    ASSERT_EQ(mkdir(IniPath().c_str(), 0755), 0);
    SUBSHORTCUTSSAVETOINI();
    // The save must neither replace the directory nor leave a temporary file beside it.
    EXPECT_TRUE(g_file_test(IniPath().c_str(), G_FILE_TEST_IS_DIR));
    EXPECT_FALSE(FileExists(IniPath() + ".tmp"));
    // Start-up over an unreadable file keeps the defaults.
    SUBLOADIDEPREFERENCESFROMINI();  // chooses the settings file, as start-up does
    SUBSHORTCUTSSYSTEMINIT();
    EXPECT_EQ(Current("CMD_FILE_NEW"), "Ctrl+N");
}

// IniPathFollowsHome calls this by its name as a string, with a different HOME for each case, so
// renaming it means changing that string too.
TEST_CHILD_FUNCTION(ShortcutsIniOfHome) { return FNSHORTCUTSGETINIPATH(); }

TEST_F(Shortcuts, IniPathFollowsHome) {
    // A slash at the end of HOME must not be doubled, and an empty HOME gives a path under the
    // current directory.
    struct Case {
        const char* home;
        const char* path;
    } cases[] = {{"/home/u", "/home/u/.Zunvar/ide.ini"}, {"/home/u/", "/home/u/.Zunvar/ide.ini"},
                 {"", "./.Zunvar/ide.ini"}};
    for (const Case& c : cases) EXPECT_EQ(RunChildFunction("ShortcutsIniOfHome", {{"HOME", c.home}}), c.path) << c.home;
}

TEST_F(Shortcuts, PluginBindingsAreRememberedUntilThePluginRegisters) {
    // Neither plug-in is registered yet. The second line also has blanks around its key and value,
    // which are gone in the saved form.
    LoadIni("[Shortcuts]\nPLG:gitx:0=Ctrl+Alt+K\n PLG:Other:3 = F11 \n");
    SUBSHORTCUTSSAVETOINI();
    std::string written = ReadFile(IniPath());
    // Bindings of plug-ins that are not loaded follow the catalog rows, in the order in which they
    // were read.
    EXPECT_EQ(SectionOf(written), std::string(kDefaultSection) + "PLG:gitx:0=Ctrl+Alt+K\nPLG:Other:3=F11\n");

    // The plug-in loads: its first item takes the remembered binding, not its default.
    SUBSHORTCUTSREGISTERPLUGINACTION(" PLG:gitx:0 ", " Git ", " _Commit_All ", " Ctrl+G ");
    // Nothing is remembered for gitx:1, so it gets its default, Ctrl+Shift+P.
    SUBSHORTCUTSREGISTERPLUGINACTION("PLG:gitx:1", "Git", "_Push", "Ctrl+Shift+P");
    ASSERT_EQ(G_ISHORTCUTCOUNT, 69);
    // Catalog rows fill indexes 0 to 66, so the first plug-in action is at 67.
    const TSHORTCUTACTIONITEM& first = G_ASHORTCUTS[67];
    // Plug-in actions have no command number. FNSHORTCUTSFINDCMDIDBYACCEL also returns 0 when
    // nothing matches, so a plug-in binding looks the same as no match there.
    EXPECT_EQ(first.CMDID, 0);
    EXPECT_EQ(first.INIKEY, "PLG:gitx:0");
    EXPECT_EQ(first.CATEGORY, "Plugins");
    // The parts are trimmed and their underscores removed before they are joined: " Git " and "
    // _Commit_All " become "Git: CommitAll".
    EXPECT_EQ(first.LABEL, "Git: CommitAll");
    EXPECT_EQ(first.DEFAULTACCEL, "Ctrl+G");
    EXPECT_EQ(first.CURRENTACCEL, "Ctrl+Alt+K");
    EXPECT_FALSE(first.DEBUGONLY);
    EXPECT_EQ(G_ASHORTCUTS[68].CURRENTACCEL, "Ctrl+Shift+P");
    // Three sources are tried here: a table row, found whatever the case of the key, then a
    // remembered binding for a plug-in that is not loaded, and last the caller's fallback, which
    // comes back trimmed.
    EXPECT_EQ(FNSHORTCUTSGETACCELBYINIKEY("plg:GITX:0", "F1"), "Ctrl+Alt+K");
    EXPECT_EQ(FNSHORTCUTSGETACCELBYINIKEY("PLG:Other:3", "F1"), "F11");
    EXPECT_EQ(FNSHORTCUTSGETACCELBYINIKEY("PLG:none:0", " F1 "), "F1");

    // Registering again keeps one entry; label and default follow the new call.
    SUBSHORTCUTSREGISTERPLUGINACTION("plg:gitx:1", "Git", "P_ull", "Alt+P");
    ASSERT_EQ(G_ISHORTCUTCOUNT, 69);
    // The second call spelled the key in lower case. It matches the existing row, and the row
    // keeps its first spelling.
    EXPECT_EQ(G_ASHORTCUTS[68].INIKEY, "PLG:gitx:1");
    EXPECT_EQ(G_ASHORTCUTS[68].LABEL, "Git: Pull");
    // The earlier Ctrl+Shift+P was only a default, not a remembered choice, so the new default
    // replaces it.
    EXPECT_EQ(G_ASHORTCUTS[68].CURRENTACCEL, "Alt+P");

    // Live entries come in table order, the remembered binding of the unloaded plug-in after them.
    EXPECT_EQ(SectionOf(FNSHORTCUTSAPPLYTOINITEXT("")),
              std::string(kDefaultSection) + "PLG:gitx:0=Ctrl+Alt+K\nPLG:gitx:1=Alt+P\nPLG:Other:3=F11\n");

    // A prefix removes only the actions of that exact plug-in; remembered bindings stay.
    SUBSHORTCUTSUNREGISTERPLUGINPREFIX("");
    // An empty prefix must remove nothing, although every key begins with it. "PLG:git:" must not
    // reach "PLG:gitx:0", and the closing colon is what keeps the two names apart.
    SUBSHORTCUTSUNREGISTERPLUGINPREFIX("PLG:git:");
    EXPECT_EQ(G_ISHORTCUTCOUNT, 69);
    SUBSHORTCUTSUNREGISTERPLUGINPREFIX(" plg:GITX: ");
    EXPECT_EQ(G_ISHORTCUTCOUNT, 67);
    EXPECT_EQ(G_ASHORTCUTS[66].INIKEY, "CMD_HELP_DOCS");
    // The slot past the end must be cleared, so no old key stays behind the count.
    EXPECT_EQ(G_ASHORTCUTS[67].INIKEY, "");
    // The remembered list keeps its own order: gitx:1 joined it at the last save.
    EXPECT_EQ(SectionOf(FNSHORTCUTSAPPLYTOINITEXT("")),
              std::string(kDefaultSection) + "PLG:gitx:0=Ctrl+Alt+K\nPLG:Other:3=F11\nPLG:gitx:1=Alt+P\n");
}

TEST_F(Shortcuts, PluginActionsCannotBreakTheSectionOrTakeOverCommands) {
    // Each key must be refused. An equals sign would break the line on reading: "PLG:a=b:0" would
    // come back as key "PLG:a". A line break could start a new line or heading in the file. Keys
    // without the PLG: prefix are refused too, so CMD_FILE_NEW cannot be taken over.
    for (const char* key : {"", "  ", "CMD_FILE_NEW", "[Evil]", "PLG:a=b:0", "PLG:a\n[Evil]:0", "PLG:a\r:0"})
        SUBSHORTCUTSREGISTERPLUGINACTION(key, "Evil", "Item", "Ctrl+K");
    EXPECT_EQ(G_ISHORTCUTCOUNT, 67);
    EXPECT_EQ(Current("CMD_FILE_NEW"), "Ctrl+N");
    SUBSHORTCUTSREGISTERPLUGINACTION("PLG:a:0", "A", "Item", "Ctrl+K\n[Evil]");
    ASSERT_EQ(G_ISHORTCUTCOUNT, 68);
    // The key is acceptable, so the action is registered, but a binding with a line break is
    // dropped whole rather than cut at the break.
    EXPECT_EQ(G_ASHORTCUTS[67].CURRENTACCEL, "");
    EXPECT_EQ(FNSHORTCUTSAPPLYTOINITEXT(""), std::string(kDefaultSection) + "PLG:a:0=\n");
}

TEST_F(Shortcuts, FullTablesIgnoreFurtherEntries) {
    // More than either table can take. With 67 catalog rows in place, only the first 189 actions
    // fit.
    for (int i = 0; i < 300; ++i)
        SUBSHORTCUTSREGISTERPLUGINACTION("PLG:p:" + std::to_string(i), "P", "Item", "");
    EXPECT_EQ(G_ISHORTCUTCOUNT, SHORTCUT_CAPACITY);
    // Index 67 holds PLG:p:0, so index 255 holds PLG:p:188 and the capacity is 256. Another
    // capacity or catalog size changes the number in this key.
    EXPECT_EQ(G_ASHORTCUTS[SHORTCUT_CAPACITY - 1].INIKEY, "PLG:p:188");
    for (int i = 0; i < 300; ++i) SUBUPSERTSAVEDPLUGINSHORTCUT("PLG:q:" + std::to_string(i), "F5");
    // The remembered bindings have a table of their own with the same limit, and further entries
    // are ignored there too.
    EXPECT_EQ(G_ISAVEDPLUGINSHORTCUTCOUNT, SHORTCUT_CAPACITY);
}

TEST(ShortcutBindings, TextsParseToOneGtkAccelerator) {
    // The key value is the lower-case letter even for "S", and Shift appears only in the
    // modifiers. A text without a valid key gives 0 for both, so "Ctrl+" does not leave a lone
    // Ctrl mask.
    struct Case {
        const char* text;
        guint key;
        guint mods;
    } cases[] = {
        {"Ctrl+Shift+S", GDK_KEY_s, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
        {"control + shift + s", GDK_KEY_s, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
        {"  ctrl+SHIFT+S  ", GDK_KEY_s, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
        {"Ctrl+Alt+F5", GDK_KEY_F5, GDK_CONTROL_MASK | GDK_MOD1_MASK},
        {"Ctrl+equal", GDK_KEY_equal, GDK_CONTROL_MASK},
        {"Shift+F3", GDK_KEY_F3, GDK_SHIFT_MASK},
        {"F4", GDK_KEY_F4, 0},
        {"Page_Down", GDK_KEY_Page_Down, 0},
        {"", 0, 0},
        {"   ", 0, 0},
        {"Ctrl+", 0, 0},
        {"Ctrl+Shift", 0, 0},
        {"Ctrl+NoSuchKey", 0, 0},
        {"+++", 0, 0},
    };
    for (const Case& c : cases) {
        // Both start at 99, so a parser that returns early without setting them fails the cases
        // that expect 0.
        guint key = 99, mods = 99;
        SUBSHORTCUTSPARSEACCELTOGTK(c.text, key, mods);
        EXPECT_EQ(key, c.key) << c.text;
        EXPECT_EQ(mods, c.mods) << c.text;
    }
}

TEST(ShortcutBindings, ModifierOnlyKeys) {
    for (uint32_t k : {0xFFE3u, 0xFFE5u, 0xFE03u, 0xFFE1u, 0xFFEAu, 0xFF7Fu, 0xFE08u})
        EXPECT_TRUE(FNISMODIFIERONLYKEY(k)) << std::hex << k;
    // Several of these lie right beside accepted values: 0xFFE6 after 0xFFE5, and 0xFF7E before
    // 0xFF7F. A test by one wide range would therefore fail.
    for (uint32_t k : {0xFFE6u, 0xFF1Bu, 0xFF7Eu, 0xFFEDu, 0x61u, 0u}) EXPECT_FALSE(FNISMODIFIERONLYKEY(k)) << std::hex << k;
}

TEST(ShortcutBindings, KeyValuesFormatWithPrefixesInFixedOrder) {
    const uint32_t C = GDK_CONTROL_MASK, A = GDK_MOD1_MASK, S = GDK_SHIFT_MASK;
    // Prefixes come in the order Ctrl, Alt, Shift. Letters are written in upper case whether or
    // not Shift is held, and lock keys and Super add nothing. Some keys share a name so that one
    // binding serves both: keypad Add and plus become "equal", as in the zoom-in default. A bare
    // modifier gives an empty text, even with Ctrl in the state.
    struct Case {
        uint32_t keyval;
        uint32_t state;
        const char* text;
    } cases[] = {
        {GDK_KEY_s, C | S, "Ctrl+Shift+S"},
        {GDK_KEY_S, C | S, "Ctrl+Shift+S"},
        {GDK_KEY_a, GDK_LOCK_MASK, "A"},
        {GDK_KEY_a, GDK_MOD2_MASK | C, "Ctrl+A"},  // Num Lock adds nothing
        {GDK_KEY_a, GDK_SUPER_MASK, "A"},
        {GDK_KEY_F5, S | A | C, "Ctrl+Alt+Shift+F5"},
        {GDK_KEY_F12, 0, "F12"},
        {GDK_KEY_F13, 0, "F13"},
        {GDK_KEY_0, C, "Ctrl+0"},
        {GDK_KEY_KP_Enter, 0, "Return"},
        {GDK_KEY_ISO_Left_Tab, S, "Shift+Tab"},
        {GDK_KEY_KP_Home, 0, "Home"},
        {GDK_KEY_KP_5, C, "Ctrl+KP_5"},
        {GDK_KEY_KP_Add, C, "Ctrl+equal"},
        {GDK_KEY_plus, C, "Ctrl+equal"},
        {GDK_KEY_KP_Subtract, C, "Ctrl+minus"},
        {GDK_KEY_exclam, S, "Shift+exclam"},
        {GDK_KEY_space, C | S, "Ctrl+Shift+Space"},
        {GDK_KEY_bracketleft, A, "Alt+bracketleft"},
        {GDK_KEY_Control_L, C, ""},
        {GDK_KEY_ISO_Level3_Shift, 0, ""},
        {0, C, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FNSHORTCUTSFORMATKEY(c.keyval, c.state), c.text) << std::hex << c.keyval;
    EXPECT_EQ(FNSHORTCUTSFORMATKEYEVENT(nullptr), "");
    // Case and outer blanks do not matter when two bindings are compared.
    EXPECT_TRUE(FNSHORTCUTSBINDINGSEQUAL(" ctrl+shift+s ", "Ctrl+Shift+S"));
    EXPECT_FALSE(FNSHORTCUTSBINDINGSEQUAL("Ctrl+S", "Ctrl+Shift+S"));
}

TEST_F(Shortcuts, BindingTextsFindTheirCommand) {
    struct Case {
        // The same key is tried with and without a debug target. F2 gives 233 in state 0 and 551
        // in state 1, while F7 has only a debug command and finds nothing in state 0. Ctrl+S has
        // no debug command, so it still gives 103 in state 1. State 2 counts as a target as well.
        int64_t target_state;
        const char* text;
        int64_t id;
    } cases[] = {
        {0, "F2", 233},        {0, "F9", 211},      {0, "F4", 106},       {0, "Ctrl+F2", 234},
        {1, "F2", 551},        {1, "F9", 552},      {2, "F4", 558},       {1, "Ctrl+F2", 553},
        {0, "F7", 0},          {1, "F7", 555},      {1, "Ctrl+S", 103},   {0, " ctrl+EQUAL ", 406},
        {0, "Ctrl+Shift+S", 105}, {0, "", 0},       {0, "Ctrl+Alt+Shift+Q", 0},
    };
    for (const Case& c : cases) {
        G_TDBG.TARGETSTATE = c.target_state;
        EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL(c.text), c.id) << c.text << " state " << c.target_state;
    }
    G_TDBG.TARGETSTATE = 0;
    // The earlier entry wins; plug-in actions never match as commands.
    LoadIni("[Shortcuts]\nCMD_FILE_OPEN=Ctrl+K\nCMD_FILE_NEW=Ctrl+K\n");
    SUBSHORTCUTSREGISTERPLUGINACTION("PLG:x:0", "X", "Item", "Ctrl+J");
    // "Earlier" refers to the table, not to the file: the ini names CMD_FILE_OPEN first, yet
    // CMD_FILE_NEW, 101, wins.
    EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL("Ctrl+K"), 101);
    EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL("Ctrl+J"), 0);
    // CMD_FILE_NEW has moved to Ctrl+K, so its default key must find nothing.
    EXPECT_EQ(FNSHORTCUTSFINDCMDIDBYACCEL("Ctrl+N"), 0);
}

TEST_F(Shortcuts, MenuItemsShowTheCurrentBinding) {
    REQUIRE_DISPLAY();
    LoadIni("[Shortcuts]\nCMD_FILE_SAVE = control+shift+s\nCMD_FILE_OPEN=Ctrl+Bogus\n");
    // Menu items start with a floating reference. Sinking it makes the test their owner, so the
    // pointers stay valid after gtk_widget_destroy.
    GtkWidget* save = g_object_ref_sink(gtk_menu_item_new_with_label("Save"));
    GtkWidget* open = g_object_ref_sink(gtk_menu_item_new_with_label("Open"));
    GtkWidget* stale = g_object_ref_sink(gtk_menu_item_new_with_label("Old"));
    GtkWidget* tools = g_object_ref_sink(gtk_menu_item_new_with_label("Tool"));
    SUBSHORTCUTSREGISTERMENUITEM(103, stale);
    SUBSHORTCUTSREGISTERMENUITEM(103, save);  // a rebuilt menu takes over
    SUBSHORTCUTSREGISTERMENUITEM(102, open);
    SUBSHORTCUTSREGISTERMENUITEM(581, tools);
    SUBSHORTCUTSREGISTERMENUITEM(102, nullptr);
    SUBSHORTCUTSREFRESHALLMENULABELS();

    auto accel_of = [](GtkWidget* item, guint* key, GdkModifierType* mods) {
        // A menu item made with a label has a GtkAccelLabel as its child, and the shown key is
        // read back from there.
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
    };
    guint key = 0;
    GdkModifierType mods = (GdkModifierType)0;
    accel_of(save, &key, &mods);
    EXPECT_EQ(key, (guint)GDK_KEY_s);
    EXPECT_EQ(mods, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    accel_of(open, &key, &mods);
    // "Ctrl+Bogus" names no key, so the label must show none.
    EXPECT_EQ(key, 0u);
    accel_of(stale, &key, &mods);
    // Only the item registered last for 103 may show the key.
    EXPECT_EQ(key, 0u);

    // A destroyed item is forgotten, so a later refresh does not touch it.
    int64_t i = FNFINDSHORTCUTBYINIKEY("cmd_file_save");
    EXPECT_EQ(G_ASHORTCUTS[i].MENUITEM, save);
    gtk_widget_destroy(stale);
    // The old item's destruction must not clear a row that already points to its successor.
    EXPECT_EQ(G_ASHORTCUTS[i].MENUITEM, save);
    gtk_widget_destroy(save);
    EXPECT_EQ(G_ASHORTCUTS[i].MENUITEM, nullptr);
    SUBSHORTCUTSREFRESHALLMENULABELS();
    for (GtkWidget* w : {save, open, stale, tools}) {
        // save and stale were destroyed above. The test's own references keep their memory valid
        // for this second call, and the unref then releases them.
        gtk_widget_destroy(w);
        g_object_unref(w);
    }
    EXPECT_EQ(G_ASHORTCUTS[FNFINDSHORTCUTBYINIKEY("cmd_file_open")].MENUITEM, nullptr);
}

}  // namespace
