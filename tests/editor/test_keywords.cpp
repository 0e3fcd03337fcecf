// Keyword files, seeding, the dictionary and its queries.
#include <algorithm>

#include <string>
#include <vector>

#include "project/project_core.h"
#include "test_keywords_fixture.h"

namespace {

// Follows keyword lists from the files in the user's folder into the dictionary, and from there to
// lookup, completion and the strings handed to Scintilla. Most tests write files with UseKeywords,
// which also reloads, and then query; a file changed later counts only after another reload.
// Collect puts startCount filler entries in front and returns just the words added behind them,
// which lets a test probe the limit on the total. The last test starts the real program instead
// and compares the copies it leaves on disk.
std::vector<std::string> Collect(const std::string& prefix, bool typesOnly, intptr_t startCount = 0) {
    std::vector<std::string> out((size_t)startCount, "x");
    intptr_t count = startCount;
    SUBFBLEXERCOLLECTKEYWORDSBYPREFIX(prefix, typesOnly, out, count);
    out.resize((size_t)count);
    return std::vector<std::string>(out.begin() + startCount, out.end());
}

using Words = std::vector<std::string>;

}  // namespace

TEST(KeywordFiles, NamesOfTheElevenGroups) {
    const Words want = {"keywords0", "keywords1",   "keywords2",   "keywords3",   "keywords4", "keywords5",
                        "keywordsasm", "keywordsbat", "keywordscpp", "keywordsrc", "keywordssh"};
    // The loop indexes want by group, so the list has to grow together with KW_FILE_COUNT.
    for (int g = 0; g < KW_FILE_COUNT; ++g) EXPECT_EQ(want[(size_t)g], FNFBLEXERGETDICTFILENAME(g));
    EXPECT_EQ("", FNFBLEXERGETDICTFILENAME(11));
    EXPECT_EQ("", FNFBLEXERGETDICTFILENAME(-1));
}

TEST_CHILD_FUNCTION(KeywordFolderOfHome) { return FNFBLEXERGETUSERKEYWORDSDIR(); }

TEST(KeywordFiles, UserFolderFollowsHome) {
    // A trailing slash is not doubled, backslashes become slashes, and an empty HOME falls back to
    // the current folder.
    struct Case {
        const char* home;
        const char* dir;
    } cases[] = {{"/h/u/", "/h/u/.Zunvar/keywords"}, {"/h/u", "/h/u/.Zunvar/keywords"},
                 {"", "./.Zunvar/keywords"}, {"C:\\u\\", "C:/u/.Zunvar/keywords"}};
    for (const Case& c : cases) EXPECT_EQ(c.dir, RunChildFunction("KeywordFolderOfHome", {{"HOME", c.home}})) << c.home;
}

class Keywords : public KeywordHome {};

TEST_F(Keywords, DictionaryKeepsDuplicatesAndCanonicalCase) {
    // The two spaces and the line break are all separators, and a run of them yields no empty
    // word.
    UseKeywords({{1, "Integer WString"}, {2, "Dim  dim\nDIM"}, {6, "MOV eax"}});
    EXPECT_EQ("dim dim dim", FNFBLEXERGETSCIKEYWORDSTRING(2));
    EXPECT_EQ("integer wstring", FNFBLEXERGETSCIKEYWORDSTRING(1));
    EXPECT_EQ("", FNFBLEXERGETSCIKEYWORDSTRING(3));  // empty list
    EXPECT_EQ("", FNFBLEXERGETSCIKEYWORDSTRING(6));  // not a FreeBASIC group
    // Extra lists are numbered from the first group after the FreeBASIC ones: 0 is file 6 and 4 is
    // file 10, so 5 is out of range and gives an empty string.
    EXPECT_EQ("mov eax", FNFBLEXERGETEXTRASCIKEYWORDSTRING(0));
    EXPECT_EQ("", FNFBLEXERGETEXTRASCIKEYWORDSTRING(5));
    const auto& entries = FNFBLEXERKEYWORDSNAPSHOT()->ENTRIES;
    // Duplicates that differ only in case are stored as separate entries with the same lower-cased
    // word, and none is merged away.
    EXPECT_EQ(3, std::count_if(entries.begin(), entries.end(), [](const TFBKEYWORDENTRY& e) { return e.WORD == "dim"; }));
    EXPECT_EQ(2, FNFBLEXERLOOKUPKEYWORDSET("dim"));
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET("Dim"));  // callers lower first
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET(""));
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET("mov"));  // other languages only feed Scintilla
    EXPECT_EQ("Integer", FNFBLEXERGETCANONICALKEYWORD("integer"));
    EXPECT_EQ("WString", FNFBLEXERGETCANONICALKEYWORD("wstring"));
    // A word the dictionary lacks comes back as it was passed in.
    EXPECT_EQ("nothing", FNFBLEXERGETCANONICALKEYWORD("nothing"));
}

TEST_F(Keywords, LowerCaseFileWordGetsCapitalInitial) {
    UseKeywords({{2, "integer DIM"}});
    EXPECT_EQ("Integer", FNFBLEXERGETCANONICALKEYWORD("integer"));
    // Only a word written wholly in lower case gets the capital; a spelling with capitals in the
    // file is kept.
    EXPECT_EQ("DIM", FNFBLEXERGETCANONICALKEYWORD("dim"));
}

TEST_F(Keywords, SwitchesSeparateHighlightFromCompletion) {
    UseKeywords(SmallFbKeywords());
    G_TIDE.KWHIGHLIGHT[2] = false;
    EXPECT_EQ("", FNFBLEXERGETSCIKEYWORDSTRING(2));  // publishes the switch change
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET("print"));
    // Highlighting and completion have separate switches: print is no longer looked up as a
    // keyword but is still offered as a completion.
    EXPECT_EQ(Words{"print"}, Collect("pri", false));
    G_TIDE.KWAUTOCOMPLETE[2] = false;
    SUBFBLEXERPUBLISHSWITCHES();
    EXPECT_EQ(Words{}, Collect("pri", false));
}

TEST_F(Keywords, PrefixCollection) {
    UseKeywords({{1, "String ZString Strptr_t"}, {2, "Str StrPtr Stop"}});
    // Matches from both groups come back in one sorted, lower-cased list. With typesOnly just
    // group 1 remains, so str and strptr drop out.
    EXPECT_EQ((Words{"str", "string", "strptr", "strptr_t"}), Collect("str", false));
    EXPECT_EQ((Words{"string", "strptr_t"}), Collect("str", true));
    EXPECT_EQ(6u, Collect("", false).size());
    EXPECT_EQ(Words{}, Collect("zz", false));
    // The count includes what the caller already holds: at 119 one more is taken.
    EXPECT_EQ(Words{"stop"}, Collect("st", false, 119));
    // Even a caller far over the limit gets one word, so the limit ends the walk after a word is
    // taken, not before. It is "stop" because that sorts first among the words with this prefix.
    EXPECT_EQ(Words{"stop"}, Collect("st", false, 200));
}

TEST_F(Keywords, EditedUserListIsFoundAfterReload) {
    UseKeywords(SmallFbKeywords());
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET("myword"));
    // Writing the file changes nothing by itself; the lookup still fails until the explicit
    // reload.
    ASSERT_TRUE(WriteFile(UserFile(3), "MyWord Other\n"));
    SUBFBLEXERLOADKEYWORDS();  // already loaded: nothing re-read
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET("myword"));
    SUBFBLEXERRELOADKEYWORDS();
    EXPECT_EQ(3, FNFBLEXERLOOKUPKEYWORDSET("myword"));
    EXPECT_EQ("MyWord", FNFBLEXERGETCANONICALKEYWORD("myword"));
    EXPECT_EQ("myword other", FNFBLEXERGETSCIKEYWORDSTRING(3));
}

TEST_F(Keywords, SnapshotHeldByAReaderSurvivesReload) {
    UseKeywords(SmallFbKeywords());
    // The shared pointer keeps the old snapshot alive. A reload must publish a new one and leave
    // this one untouched, or a reader in the middle of a walk would see its entries change.
    std::shared_ptr<const TKWSNAPSHOT> held = FNFBLEXERKEYWORDSNAPSHOT();
    ASSERT_TRUE(WriteFile(UserFile(2), "Other"));
    SUBFBLEXERRELOADKEYWORDS();
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET("dim"));
    EXPECT_TRUE(std::any_of(held->ENTRIES.begin(), held->ENTRIES.end(),
                            [](const TFBKEYWORDENTRY& e) { return e.WORD == "dim"; }));
}

TEST_F(Keywords, SeedingCopiesProgramFilesAndKeepsUserFiles) {
    // The program folder of this test binary gets a fixed fixture (the same in every run).
    WriteProgramKeywordFixture();

    // The folder is set up by hand because UseKeywords would write all eleven files and leave
    // nothing to seed.
    home_ = FreshTestHome();
    std::string user = home_ + "/.Zunvar/keywords";
    ASSERT_EQ(0, std::system(("mkdir -p '" + user + "'").c_str()));
    ASSERT_TRUE(WriteFile(user + "/keywords3", ""));  // the user's own empty list stays
    SetSwitches(true, true);
    SUBFBLEXERRELOADKEYWORDS();

    EXPECT_EQ("Dim Print\n", ReadFile(user + "/keywords2"));
    EXPECT_EQ("", ReadFile(user + "/keywords3"));
    // The flag tells a copied empty file from one that was never created, as both would read as
    // empty text.
    bool ok = false;
    ReadFile(user + "/keywords4", &ok);
    EXPECT_TRUE(ok);
    // The program's keywords5 is a folder, and only regular files are copied.
    EXPECT_FALSE(FileExists(user + "/keywords5"));
    EXPECT_EQ("echo", ReadFile(user + "/keywordssh"));
    EXPECT_EQ(2, FNFBLEXERLOOKUPKEYWORDSET("print"));
    // The program's list for group 3 holds this word, but the user's empty file takes precedence.
    EXPECT_EQ(-1, FNFBLEXERLOOKUPKEYWORDSET("seeded"));
    EXPECT_EQ("echo", FNFBLEXERGETEXTRASCIKEYWORDSTRING(4));
}

// The copies are written once the window is up; each appears whole (renamed into place).
TEST(KeywordsStartup, FirstStartSeedsTheKeywordListsAndThemes) {
    REQUIRE_DISPLAY();
    ZvProcess p = ZvStart({});
    ASSERT_TRUE(ZvWaitLog(p, "ready"));
    const std::string data = std::string(ZUNVAR_SOURCE_DIR) + "/data/";
    std::vector<std::pair<std::string, std::string>> copies;  // program file, user file
    for (int g = 0; g < KW_FILE_COUNT; ++g) {
        std::string name = FNFBLEXERGETDICTFILENAME(g);
        copies.push_back({data + "keywords/" + name, p.home + "/.Zunvar/keywords/" + name});
    }
    for (const char* name : {"Harbour Night.ini", "High Contrast.ini", "Parchment.ini"})
        copies.push_back({data + "themes/" + name, p.home + "/.Zunvar/themes/" + name});
    auto all_there = [&] {
        return std::all_of(copies.begin(), copies.end(), [](const auto& c) { return FileExists(c.second); });
    };
    // The log line may come before the copies are finished, so this polls for up to 400 times 50
    // ms, that is 20 seconds, and stops as soon as all are there.
    for (int i = 0; i < 400 && !all_there(); ++i) g_usleep(50 * 1000);
    for (const auto& [prog, user] : copies) {
        EXPECT_TRUE(FileExists(user)) << user;
        EXPECT_EQ(ReadFile(prog), ReadFile(user)) << user;
    }
    // The program is closed and waited for so that it does not outlive the test.
    ASSERT_TRUE(ZvCloseWindow(p));
    EXPECT_TRUE(ZvWaitExit(p));
}
