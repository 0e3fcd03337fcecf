/*
 * Checks how the settings file is read, normalised, formatted and saved. Most tests put text into
 * a temporary configuration folder, load it into the global G_TIDE, then compare fields, formatted
 * text or the files left on disk. A load comes before a save, because it fills the state that is
 * written and decides whether saving is blocked. Failure tests look at ide.ini, its ".bak" and its
 * ".tmp" together, since a save involves all three. Cases that need another HOME or another user
 * run in a child process, and the end-to-end test drives the real program.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "codeintel/help_manager.h"
#include "settings/theme_manager.h"
#include "settings_fixture.h"
#include "shell/zunvar.h"

namespace {

// The exact text, order included, that the formatter gives for untouched defaults. A new setting
// or a changed default must be entered here at its place. "[Help]" is absent because only the save
// adds it, after this text.
const char* const DEFAULT_MAIN_SECTIONS =
    "[General]\n"
    "Language=en\n"
    "IconSize=24\n"
    "ShowToolbar=1\n"
    "Win32ExperimentalOle2Dnd=1\n"
    "SortSymbolsAlpha=0\n"
    "WindowWidth=1150\n"
    "WindowHeight=750\n"
    "WindowMaximized=0\n"
    "PanedHorizPos=850\n"
    "PanedVertPos=520\n"
    "PrefsDlgWidth=0\n"
    "PrefsDlgHeight=0\n"
    "ProjPropsDlgWidth=0\n"
    "ProjPropsDlgHeight=0\n"
    "KeepConsoleOpen=1\n"
    "TerminalPath=x-terminal-emulator\n"
    "\n[Editor]\n"
    "TabWidth=4\n"
    "LineSpacing=2\n"
    "UseSpacesForTabs=1\n"
    "ShowLineNumbers=1\n"
    "ShowIndentationGuides=1\n"
    "HighlightSelectionMatches=1\n"
    "HighlightMatchingBlocks=1\n"
    "ShowChangeHistory=1\n"
    "EnableCodeFolding=1\n"
    "AutoIndentOnEnter=1\n"
    "AutoCloseBlocks=1\n"
    "EnableAutoComplete=1\n"
    "EnableCallTips=1\n"
    "ConvertKeywordsOnSave=0\n"
    "MonitorExternalChanges=1\n"
    "KeywordCase=0\n"
    "DefaultWordWrap=0\n"
    "DefaultShowWhitespace=0\n"
    "DefaultEncoding=UTF-8\n"
    "DefaultBom=0\n"
    "DefaultEolMode=LF\n"
    "\n[Compiler]\n"
    "ActiveCompilerIdx=0\n"
    "CompilerPath1=fbc\n"
    "CompilerPath2=\n"
    "DefaultFlags=-exx\n"
    "DefaultLinkerFlags=\n"
    "ExtraRunPath=\n"
    "ActiveBuildPreset=0\n"
    "\n[BuildPresets]\n"
    "Count=5\n"
    "Preset0=Default|-exx\n"
    "Preset1=GUI App|-s gui\n"
    "Preset2=Console App|-s console\n"
    "Preset3=Debug Mode|-g -exx\n"
    "Preset4=Release Optimized|-O 2\n"
    "\n[IncludeDirs]\nCount=0\n"
    "\n[LibDirs]\nCount=0\n"
    "\n[RecentFiles]\nCount=0\n"
    "\n[RecentProjects]\nCount=0\n"
    "\n[Toolbar]\nCustomized=0\nCount=0\n"
    "\n[Keywords]\n"
    "Kw0Highlight=1\nKw0AutoComplete=1\n"
    "Kw1Highlight=1\nKw1AutoComplete=1\n"
    "Kw2Highlight=1\nKw2AutoComplete=1\n"
    "Kw3Highlight=1\nKw3AutoComplete=1\n"
    "Kw4Highlight=1\nKw4AutoComplete=1\n"
    "Kw5Highlight=1\nKw5AutoComplete=1\n"
    "\n[Theme]\n"
    "ActiveTheme=Default Light\n";

bool HasLine(const std::string& text, const std::string& line) {
    // The added newline lets the first line match as well, and the closing one stops "TabWidth=8"
    // from matching "TabWidth=80". A line may itself contain newlines, so a run of consecutive
    // lines can be checked in one go.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

using SettingsIni = SettingsHome;

TEST_F(SettingsIni, FirstRunWritesEveryDefaultInOrderAndSecondSaveKeepsFirstAsBackup) {
    SUBLOADIDEPREFERENCESFROMINI();
    EXPECT_FALSE(G_BIDEPREFSREADBLOCKED);
    // An empty path means that no file was read, which differs from a blocked read.
    EXPECT_EQ(FNIDEPREFSREADPATH(), "");
    EXPECT_EQ(G_TIDE.COMPILERPATH, "fbc");
    EXPECT_EQ(FNIDEPREFSFORMATINITEXT(), DEFAULT_MAIN_SECTIONS);

    SUBSAVEIDEPREFERENCESTOINI();
    std::string first = ReadFile(ini);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // file is free to differ.
    ASSERT_EQ(first.rfind(DEFAULT_MAIN_SECTIONS, 0), 0u) << first;
    EXPECT_EQ(first.find('\r'), std::string::npos);
    // The help list is composed into the same file and ends it.
    EXPECT_EQ(first.substr(first.size() - 16), "\n[Help]\nCount=0\n");
    // There was no earlier file to keep, so the first save makes no backup.
    EXPECT_FALSE(FileExists(ini + ".bak"));
    EXPECT_FALSE(FileExists(ini + ".tmp"));

    G_TIDE.TABWIDTH = 8;
    SUBSAVEIDEPREFERENCESTOINI();
    // The backup holds the whole previous file, not the text just saved with TabWidth=8.
    EXPECT_EQ(ReadFile(ini + ".bak"), first);
    EXPECT_TRUE(HasLine(ReadFile(ini), "TabWidth=8"));
    EXPECT_FALSE(FileExists(ini + ".tmp"));
}

TEST_F(SettingsIni, OddValuesAreReadAndWrittenBackByTheirRules) {
    // Each entry breaks or stretches one rule: a size just below its limit (379), a key in other
    // case with blanks around it, a gap in a numbered list, two folders that differ only in
    // trailing slashes, an item without a command. Key names are spread over sections only as far
    // as the reader needs them.
    WriteIni("ide.ini",
             "[General]\n"
             "IconSize=20\n"
             "WindowWidth=379\n"
             "WindowHeight=300\n"
             "PanedVertPos=99\n"
             "  LANGUAGE  =  DE \n"
             "SortSymbolsAlpha=TRUE\n"
             "KeepConsoleOpen=yes\n"
             "TerminalPath=\n"
             "Item5=CMD:101\n"
             "[Editor]\n"
             "TabWidth=17\n"
             "LineSpacing=0\n"
             "KeywordCase=4\n"
             "DefaultEolMode=crlf\n"
             "DefaultEncoding=\n"
             "[Compiler]\n"
             "ActiveCompilerIdx=1\n"
             "CompilerPath2=\n"
             "ActiveBuildPreset=7\n"
             "ExtraRunPath=C:\\tools\\bin\n"
             "[BuildPresets]\n"
             "Count=0\n"
             "[RecentFiles]\n"
             "RecentFile7=/a\n"
             "[IncludeDirs]\n"
             "Count=2\n"
             "IncludeDir0=/usr/include/x/\n"
             "IncludeDir1=/usr/include/x//\n"
             "[Toolbar]\n"
             "Item0=CMD:101\n"
             "Item1=|lost\n"
             "Item1=CMD:102|icons\\x.png| Tip \n"
             "[Keywords]\n"
             "Kw3Highlight=0\n");
    SUBLOADIDEPREFERENCESFROMINI();
    EXPECT_EQ(G_TIDE.COMPILERPATH, "fbc");
    std::string out = FNIDEPREFSFORMATINITEXT();
    // What the input must turn into. Out-of-range numbers return to their default (TabWidth=17
    // gives 4), but IconSize=20 becomes 24. Compiler index 1 falls back to 0 because its path is
    // empty. RecentFile7 moves up to slot 0, the two include folders merge into one, and an empty
    // preset list gets the five defaults.
    const char* const want[] = {
        "IconSize=24",         "WindowWidth=1150",        "WindowHeight=300",
        "PanedVertPos=520",    "Language=de",             "SortSymbolsAlpha=1",
        "KeepConsoleOpen=0",   "TerminalPath=x-terminal-emulator",
        "TabWidth=4",          "LineSpacing=0",           "KeywordCase=0",
        "DefaultEolMode=CRLF", "DefaultEncoding=UTF-8",   "ActiveCompilerIdx=0",
        "ActiveBuildPreset=0", "ExtraRunPath=C:/tools/bin",
        "[BuildPresets]\nCount=5\nPreset0=Default|-exx",
        "[RecentFiles]\nCount=1\nRecentFile0=/a",
        "[IncludeDirs]\nCount=1\nIncludeDir0=/usr/include/x",
        "[Toolbar]\nCustomized=0\nCount=2\nItem0=CMD:101||\nItem1=CMD:102|icons/x.png|Tip",
        "Kw3Highlight=0",      "Kw3AutoComplete=1",
    };
    for (const char* line : want) EXPECT_TRUE(HasLine(out, line)) << line << "\n---\n" << out;
}

TEST_F(SettingsIni, SingleValueRules) {
    // Most lines stand without a section header, so keys are recognised on their own. A
    // "[BuildPresets]" header does matter: presets read before it are dropped, leaving only
    // "Only". Without that header, the presets read overlay the defaults. Widths show rounding of
    // halves to even: 380.5 gives 380 and 381.5 gives 382.
    struct Case {
        const char* line;
        std::function<bool()> check;
    } cases[] = {
        {"IconSize=16", [] { return G_TIDE.ICONSIZE == 16; }},
        {"IconSize=100", [] { return G_TIDE.ICONSIZE == 32; }},
        {"IconSize=big", [] { return G_TIDE.ICONSIZE == 16; }},
        {"WindowWidth=380", [] { return G_TIDE.WINDOWWIDTH == 380; }},
        {"WindowWidth=380.5", [] { return G_TIDE.WINDOWWIDTH == 380; }},
        {"WindowWidth=381.5", [] { return G_TIDE.WINDOWWIDTH == 382; }},
        {"TabWidth=0", [] { return G_TIDE.TABWIDTH == 4; }},
        {"KeywordCase=-1", [] { return G_TIDE.KEYWORDCASE == 0; }},
        {"ShowToolbar=2", [] { return !G_TIDE.SHOWTOOLBAR; }},
        {"ShowToolbar=", [] { return !G_TIDE.SHOWTOOLBAR; }},
        {"DefaultEolMode=0", [] { return G_TIDE.DEFAULTEOLMODE == 0; }},
        {"DefaultEolMode=CR", [] { return G_TIDE.DEFAULTEOLMODE == 2; }},
        {"Language=", [] { return G_TIDE.LANGUAGE == "en"; }},
        {"CompilerPath1=", [] { return G_TIDE.COMPILERPATH1.empty() && G_TIDE.COMPILERPATH == "fbc"; }},
        {"ActiveCompilerIdx=1.2\nCompilerPath2=/opt/fbc", [] { return G_TIDE.ACTIVECOMPILERIDX == 0; }},
        {"ActiveCompilerIdx=1\nCompilerPath2=/opt/fbc",
         [] { return G_TIDE.ACTIVECOMPILERIDX == 1 && G_TIDE.COMPILERPATH == "/opt/fbc"; }},
        {"Preset0=|-x\nPreset1=Mine\n[BuildPresets]\nPresetA=Only|-g",
         [] { return G_TIDE.BUILDPRESETCOUNT == 1 && G_TIDE.BUILDPRESETS[0].NAME == "Only"; }},
        {"Preset3=|-x\nPreset4=Mine",
         [] {
             // The nameless Preset3 is skipped and Preset4 lands in slot 0, not slot 4. It has no
             // "|", so its flags are empty, and slots 1 to 4 keep their defaults.
             return G_TIDE.BUILDPRESETCOUNT == 5 && G_TIDE.BUILDPRESETS[0].NAME == "Mine" &&
                    G_TIDE.BUILDPRESETS[0].FLAGS.empty() && G_TIDE.BUILDPRESETS[1].NAME == "GUI App";
         }},
        {"ActiveBuildPreset=4", [] { return G_TIDE.ACTIVEBUILDPRESET == 4; }},
        {"ActiveBuildPreset=-1", [] { return G_TIDE.ACTIVEBUILDPRESET == 0; }},
        {";TabWidth=8\n#TabWidth=9\n=TabWidth\nTabWidth", [] { return G_TIDE.TABWIDTH == 4; }},
    };
    for (const auto& c : cases) {
        // Emptied by hand so that a language left from earlier cannot satisfy the case that
        // expects "en" for an empty value.
        G_TIDE.LANGUAGE.clear();
        // Every case starts from the defaults; otherwise a value set by one line, such as
        // DefaultEolMode=CR, would carry over into the next.
        SUBIDEPREFSSETDEFAULTS();
        SUBIDEPREFSAPPLYINITEXT(c.line);
        EXPECT_TRUE(c.check()) << c.line;
    }
}

TEST_F(SettingsIni, RecentListsStopAtTheirCapacity) {
    // Gives one entry more than each list holds, 21 files and 11 projects. The projects follow
    // under the files header and are still recognised by their key.
    std::string text = "[RecentFiles]\n";
    for (int i = 0; i < 21; ++i) text += "RecentFile" + std::to_string(i) + "=/f" + std::to_string(i) + "\n";
    for (int i = 0; i < 11; ++i) text += "RecentProject" + std::to_string(i) + "=C:\\p" + std::to_string(i) + "\n";
    SUBIDEPREFSSETDEFAULTS();
    SUBIDEPREFSAPPLYINITEXT(text);
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 20);
    // Reading keeps the first entries and drops the surplus /f20. Adding at run time works the
    // other way and pushes out the oldest.
    EXPECT_EQ(G_TIDE.RECENTFILES[19], "/f19");
    EXPECT_EQ(G_TIDE.RECENTPROJECTCOUNT, 10);
    // Backslashes become slashes on reading too.
    EXPECT_EQ(G_TIDE.RECENTPROJECTS[0], "C:/p0");
}

// Only the leading number counts, so "12abc" gives 12 and " 5" gives 0, since blanks are not
// skipped here. Halves go to the even neighbour: 44.5 gives 44, 45.5 gives 46. Values beyond the
// range stop at the limits of intptr_t instead of wrapping. "&H1F" is 31 only when the hex flag is
// set, and "0x10" is read as 0 either way the prefix might suggest.
TEST(SettingsNumbers, LeadingNumberRoundedHalfToEvenAndClamped) {
    struct Case {
        const char* text;
        bool hex;
        intptr_t want;
    } cases[] = {
        {"2.5", false, 2},       {"3.5", false, 4},        {"-2.5", false, -2},   {"1e3", false, 1000},
        {"12abc", false, 12},    {"abc", false, 0},        {"", false, 0},        {".5", false, 0},
        {"+7", false, 7},        {"1e", false, 1},         {"1e999", false, INTPTR_MAX},
        {"-1e999", false, INTPTR_MIN}, {"&H1F", true, 31}, {"&H1F", false, 0},    {"&Hz", true, 0},
        {"45.5", false, 46},     {"44.5", false, 44},      {"0x10", false, 0},    {" 5", false, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FNINIREADNUMBER(c.text, c.hex), c.want) << c.text;
}

TEST_F(SettingsIni, MalformedFilesKeepTheirValidLines) {
    // Placed both before and after the valid line, so a reader with a fixed line buffer would lose
    // TabWidth=8.
    std::string huge(10 * 1024 * 1024, 'x');
    // The garbage text starts with a zero byte, so its length of 9 is passed explicitly; built
    // from a plain literal, the string would be empty.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"garbage", std::string("\x00\xff\xfe=\x01\n[\x80\n", 9) + "TabWidth=8\n\xc3\x28=\xa0\xa1\n"},
        {"10 MB line", huge + "\nTabWidth=8\n" + huge},
        {"no equals", "[General]\njust words\n[\n]\nTabWidth=8"},
        {"byte order mark", "\xEF\xBB\xBFTabWidth=8\n"},
        {"CRLF", "[Editor]\r\nTabWidth=8\r\n\r\nLineSpacing=3\r\n"},
    };
    for (const auto& c : cases) {
        WriteIni("ide.ini", c.text);
        SUBLOADIDEPREFERENCESFROMINI();
        EXPECT_FALSE(G_BIDEPREFSREADBLOCKED) << c.name;
        // The default is 4, so 8 has to come from the file's one valid line.
        EXPECT_EQ(G_TIDE.TABWIDTH, 8) << c.name;
    }
    // Only the last case, the one with CRLF ends, sets this. The default is 2, so the line after
    // the blank one was read as well.
    EXPECT_EQ(G_TIDE.LINESPACING, 3);
}

TEST_F(SettingsIni, UnreadableFileIsNeverOverwritten) {
    const std::string original = "[General]\nLanguage=de\n";
    WriteIni("ide.ini", original);
    // Simulates the read failure inside the program while the file itself stays readable, so the
    // test can still compare its contents.
    SUBIDESETREADFAILUREFORTESTS(ini);
    SUBLOADIDEPREFERENCESFROMINI();
    EXPECT_TRUE(G_BIDEPREFSREADBLOCKED);
    // The file says "de"; a blocked read leaves the defaults in place.
    EXPECT_EQ(G_TIDE.LANGUAGE, "en");
    EXPECT_EQ(G_TIDE.COMPILERPATH, "fbc");

    // Each way to save has to respect the block: the full save, the help list's rewrite of its own
    // section, and the changes to the recent lists.
    SUBSAVEIDEPREFERENCESTOINI();
    SUBHELPSAVETOINI();
    SUBADDRECENTFILE("/w/a.bas");
    SUBCLEARRECENTPROJECTS();
    EXPECT_EQ(G_TIDE.RECENTFILECOUNT, 1);  // kept in memory
    // Overwriting here would replace the user's settings with defaults, which is what the block
    // prevents.
    EXPECT_EQ(ReadFile(ini), original);
    EXPECT_FALSE(FileExists(ini + ".bak"));
    EXPECT_FALSE(FileExists(ini + ".tmp"));
}

TEST_F(SettingsIni, UnreadableFileIsReportedOnceOnTheLogPage) {
    REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        const char* file;  // the file there is, and the one whose read fails
        bool fails;
    };
    for (const Case& c : {Case{"ide.ini", "ide.ini", true}, Case{"only the backup", "ide.ini.bak", true},
                          Case{"readable", "ide.ini", false}}) {
        // Without this, ide.ini from the first round would still be there in the second, which
        // needs the backup to be the only file.
        RemoveTree(cfg);
        WriteIni(c.file, "[General]\nLanguage=en\n");
        SUBIDESETREADFAILUREFORTESTS(c.fails ? cfg + "/" + c.file : "");
        GtkWidget* nb = gtk_notebook_new();
        // A new widget has a floating reference and this one gets no parent. Sinking it makes the
        // test its owner, so the unref below releases it.
        g_object_ref_sink(nb);
        G_TIDE.BOTTOMNOTEBOOK = nb;
        std::string mirror = FreshEnvFile("ZUNVAR_LOG_MIRROR");
        SUBLOADIDEPREFERENCESFROMINI();
        // The load only records the problem and this separate step reports it. The comparison
        // below is with the complete log text, so a second message would fail it.
        SUBIDEPREFSLOGREADPROBLEM();
        // Cleared before the unref so that the global never points to a destroyed widget.
        G_TIDE.BOTTOMNOTEBOOK = nullptr;
        g_object_unref(nb);
        EXPECT_EQ(ReadFile(mirror), c.fails ? "Could not read the settings file: " + cfg + "/" + c.file +
                                                  "; settings will not be saved this session.\n"
                                            : "")
            << c.name;
    }
}

// Runs with HOME naming a folder whose settings file this process may not read: as root it first
// becomes the unprivileged user "nobody", for whom a file of root's with no permission bits is closed.
TEST_CHILD_FUNCTION(ReadAndSaveUnprivileged) {
    // The order is fixed: groups and group id go first, because after setuid the process no longer
    // has the right to change them. The || chain stops at the first failure. When the tests
    // already run unprivileged, nothing is dropped.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        return "cannot drop privileges";
    // Root can read a file without permission bits, so going on as root would make the result
    // meaningless.
    if (geteuid() == 0) return "still root";
    SUBLOADIDEPREFERENCESFROMINI();
    // Taken before the save, so it reports the outcome of the load.
    std::string out = G_BIDEPREFSREADBLOCKED ? "blocked" : "read";
    // A changed value makes a wrongly permitted save visible in the file.
    G_TIDE.TABWIDTH = 2;
    SUBSAVEIDEPREFERENCESTOINI();
    return out;
}

TEST_F(SettingsIni, UnreadableForAnUnprivilegedUser) {
    // A folder everyone may enter and write, so that only the file itself is closed to the reader
    // and a save could replace it.
    std::string dir = MakeTempDir("zunvar-unreadable");
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::string zv = dir + "/.Zunvar", file = zv + "/ide.ini";
    ASSERT_EQ(mkdir(zv.c_str(), 0777), 0);
    // The umask cuts down the mode given to mkdir, so it is set again explicitly.
    ASSERT_EQ(chmod(zv.c_str(), 0777), 0);
    ASSERT_TRUE(WriteFile(file, "[Editor]\nTabWidth=8\n"));
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    // Dropping privileges cannot be undone within a process, so it happens in a child and the test
    // itself keeps its rights.
    EXPECT_EQ(RunChildFunction("ReadAndSaveUnprivileged", {{"HOME", dir}}), "blocked");
    // Opened again so that the comparison also works when the test does not run as root.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(file), "[Editor]\nTabWidth=8\n");
    EXPECT_FALSE(FileExists(file + ".tmp"));
    EXPECT_FALSE(FileExists(file + ".bak"));
    RemoveTree(dir);
}

// An empty file must not be taken for a failed or absent one: saving stays possible, the path is
// reported, and the defaults, five presets among them, fill in.
TEST_F(SettingsIni, EmptyFileCountsAsRead) {
    WriteIni("ide.ini", "");
    SUBLOADIDEPREFERENCESFROMINI();
    EXPECT_FALSE(G_BIDEPREFSREADBLOCKED);
    EXPECT_EQ(FNIDEPREFSREADPATH(), ini);
    EXPECT_EQ(G_TIDE.BUILDPRESETCOUNT, 5);
}

TEST_F(SettingsIni, FailedWriteLeavesFileAndBackupAsTheyWere) {
    WriteIni("ide.ini", "[Editor]\nTabWidth=8\n");
    WriteIni("ide.ini.bak", "old backup\n");
    SUBLOADIDEPREFERENCESFROMINI();
    // A folder under the temporary name makes the write fail even for root, whom permission bits
    // would not stop.
    ASSERT_EQ(mkdir((ini + ".tmp").c_str(), 0755), 0);  // the temporary file cannot be created
    G_TIDE.TABWIDTH = 2;
    SUBSAVEIDEPREFERENCESTOINI();
    EXPECT_EQ(ReadFile(ini), "[Editor]\nTabWidth=8\n");
    // A save that replaced the backup before it had a complete new file would lose this text.
    EXPECT_EQ(ReadFile(ini + ".bak"), "old backup\n");
}

// A private settings file stays private, its backup too, and a linked one stays a link to its target.
TEST_F(SettingsIni, SavesKeepTheModeAndTheLinkOfTheFile) {
    // The target lies in another folder than the link, so replacing the file at the link's own
    // path would cut the connection.
    std::string real = home + "/dotfiles";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(real + "/ide.ini", "[Editor]\nTabWidth=8\n"));
    ASSERT_EQ(chmod((real + "/ide.ini").c_str(), 0600), 0);
    g_mkdir_with_parents(cfg.c_str(), 0755);
    ASSERT_EQ(symlink((real + "/ide.ini").c_str(), ini.c_str()), 0);
    SUBLOADIDEPREFERENCESFROMINI();
    G_TIDE.TABWIDTH = 3;
    SUBSAVEIDEPREFERENCESTOINI();
    struct stat st;
    // lstat looks at the link itself; stat would follow it and hide that it had been replaced by a
    // plain file.
    ASSERT_EQ(lstat(ini.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(HasLine(ReadFile(real + "/ide.ini"), "TabWidth=3"));
    ASSERT_EQ(stat((real + "/ide.ini").c_str(), &st), 0);
    // The mask strips the file type and leaves the permission bits, which must still be 0600 and
    // not what the umask would give a new file.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The backup holds the content of the link's target from before the save.
    EXPECT_EQ(ReadFile(ini + ".bak"), "[Editor]\nTabWidth=8\n");
    ASSERT_EQ(stat((ini + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Both folders are checked, since the temporary file could be made next to the link or next to
    // its target.
    EXPECT_FALSE(FileExists(ini + ".tmp"));
    EXPECT_FALSE(FileExists(real + "/ide.ini.tmp"));
}

TEST_F(SettingsIni, OnlyBackupPresentIsReadByEveryReaderAndSurvivesTwoSaves) {
    // Three sections with separate readers: the preferences, the theme system and the help system.
    // Each has to fall back to the backup by itself.
    WriteIni("ide.ini.bak",
             "[Editor]\nTabWidth=3\n[Theme]\nActiveTheme=Default Dark\n[Help]\nTitle0=Ref\nFile0=/docs/ref.chm\n");
    SUBLOADIDEPREFERENCESFROMINI();
    EXPECT_EQ(FNIDEPREFSREADPATH(), ini + ".bak");
    EXPECT_EQ(G_TIDE.TABWIDTH, 3);
    SUBTHEMESYSTEMINIT();
    EXPECT_EQ(G_TIDE.ACTIVETHEME.NAME, "Default Dark");
    SUBHELPSYSTEMINIT();
    ASSERT_EQ(G_IHELPFILECOUNT, 1);

    SUBSAVEIDEPREFERENCESTOINI();
    // With no ide.ini to move aside, the first save must not touch the backup, which is the only
    // copy of the old settings.
    EXPECT_EQ(ReadFile(ini + ".bak").rfind("[Editor]\nTabWidth=3\n", 0), 0u);  // left alone
    // Now ide.ini exists and takes the backup's place, so all three sections must already have
    // been carried into it.
    SUBSAVEIDEPREFERENCESTOINI();
    std::string now = ReadFile(ini);
    EXPECT_TRUE(HasLine(now, "TabWidth=3"));
    EXPECT_TRUE(HasLine(now, "ActiveTheme=Default Dark"));
    EXPECT_TRUE(HasLine(now, "[Help]\nCount=1\nTitle0=Ref\nFile0=/docs/ref.chm"));
}

// Runs in a process of its own, so each HOME value is seen from a fresh start.
TEST_CHILD_FUNCTION(SettingsPathOfHome) { return FNIDEPREFSINIPATH(); }

TEST_F(SettingsIni, ConfigFolderFollowsHome) {
    // A trailing slash is not doubled, backslashes become slashes, and an empty HOME leads to the
    // current folder.
    struct Case {
        const char* home;
        const char* want;
    } cases[] = {{"/h/u/", "/h/u/.Zunvar"}, {"\\h\\w", "/h/w/.Zunvar"}, {"", "./.Zunvar"}};
    for (const auto& c : cases)
        EXPECT_EQ(RunChildFunction("SettingsPathOfHome", {{"HOME", c.home}}), std::string(c.want) + "/ide.ini")
            << c.home;
    EXPECT_EQ(FNTHEMEGETBASECONFIGDIR(), cfg);
    // The folder exists after the call although this test never creates it itself.
    EXPECT_TRUE(g_file_test(cfg.c_str(), G_FILE_TEST_IS_DIR));
}

TEST(SettingsEndToEnd, FirstRunAndCloseWritesTheDefaultsAndSeedsThemes) {
    REQUIRE_DISPLAY();
    ZvProcess p = ZvStart({});
    ASSERT_TRUE(ZvWaitLog(p, "FreeBASIC IDE is ready."));
    ASSERT_TRUE(ZvCloseWindow(p));
    ASSERT_TRUE(ZvWaitExit(p));
    std::string ini = p.home + "/.Zunvar/ide.ini";
    std::string first = ReadFile(ini);
    // The toolbar stores its default items at start-up; everything around them is the defaults.
    std::string defaults = DEFAULT_MAIN_SECTIONS;
    // 23 is the length of the two searched lines, so the first part stops just before "Count=".
    // From there the real file differs, with 27 items instead of 0.
    size_t toolbar = defaults.find("[Toolbar]\nCustomized=0\n") + 23;
    size_t keywords = defaults.find("\n[Keywords]\n");
    EXPECT_EQ(first.rfind(defaults.substr(0, toolbar), 0), 0u) << first;
    EXPECT_NE(first.find("Count=27\nItem0=CMD:101||\n"), std::string::npos) << first;
    // Compares everything from the keywords to the end of the theme section, skipping the toolbar
    // items in between.
    EXPECT_NE(first.find(defaults.substr(keywords)), std::string::npos) << first;
    EXPECT_NE(first.find("\n\n[Help]\nCount=0\n"), std::string::npos);
    // The themes copied at first start must match the source data byte for byte.
    for (const char* theme : {"Harbour Night.ini", "High Contrast.ini", "Parchment.ini"})
        EXPECT_EQ(ReadFile(p.home + "/.Zunvar/themes/" + theme),
                  ReadFile(std::string(ZUNVAR_SOURCE_DIR) + "/data/themes/" + theme))
            << theme;

    ZvOptions again;
    // The second run uses the first one's home, so it finds the file just written.
    again.home = p.home;
    ZvProcess q = ZvStart(again);
    ASSERT_TRUE(ZvWaitLog(q, "FreeBASIC IDE is ready."));
    ASSERT_TRUE(ZvCloseWindow(q));
    ASSERT_TRUE(ZvWaitExit(q));
    // The second run's save turns the first file into the backup unchanged.
    EXPECT_EQ(ReadFile(ini + ".bak"), first);
    RemoveTree(p.home);
}

TEST_F(SettingsIni, FailedWriteIsReportedOnTheLogPage) {
    REQUIRE_DISPLAY();
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* nb = gtk_notebook_new();
    gtk_container_add(GTK_CONTAINER(win), nb);
    // The report goes to the log page, so the test supplies the window, notebook and log view that
    // the program would normally have built.
    G_TIDE.MAINWINDOW = win;
    G_TIDE.BOTTOMNOTEBOOK = nb;
    G_TIDE.LOGVIEW = gtk_text_view_new();
    gtk_notebook_append_page(GTK_NOTEBOOK(nb), G_TIDE.LOGVIEW, nullptr);
    std::string mirror = FreshEnvFile("ZUNVAR_LOG_MIRROR");
    SUBLOADIDEPREFERENCESFROMINI();
    // Creates the configuration folder as well as the folder that blocks the temporary name, so
    // only the write itself can fail.
    g_mkdir_with_parents((ini + ".tmp").c_str(), 0755);
    SUBSAVEIDEPREFERENCESTOINI();
    // The globals are reset before the window goes, because destroying it also destroys the
    // notebook and the log view inside it.
    G_TIDE.MAINWINDOW = G_TIDE.BOTTOMNOTEBOOK = nullptr;
    G_TIDE.LOGVIEW = nullptr;
    gtk_widget_destroy(win);
    EXPECT_EQ(ReadFile(mirror), "Could not write the settings file: " + ini + "\n");
    EXPECT_FALSE(FileExists(ini));
}
