/*
 * Runs language packages from .lng files on disk through scanning, choice of the active language
 * and text lookup. The fixture gives each test its own lang folder: Package writes files there,
 * and Start loads the preferences and then initialises the language system. That order matters
 * because the configured code in G_TIDE.LANGUAGE decides which package is loaded. The parser and
 * the placeholder functions are also tested directly, without files.
 */
#include <algorithm>
#include <atomic>
#include <thread>

#include "settings_fixture.h"
#include "shell/lang_manager.h"

class LangPackages : public SettingsHome {
protected:
    std::string lang;

    void SetUp() override {
        SettingsHome::SetUp();
        lang = home + "/lang";
        g_mkdir_with_parents(lang.c_str(), 0755);
    }

    void TearDown() override {
        // The package list and the loaded texts are global and outlive a test. Scanning a folder
        // that the fixture never creates drops this test's packages before the next one starts.
        SUBLANGSCANPACKAGES(lang + "/none");
        SUBLANGLOADENTRIESFROMFILE("");
        SettingsHome::TearDown();
    }

    void Package(const std::string& file, const std::string& text) { ASSERT_TRUE(WriteFile(lang + "/" + file, text)); }

    void Start(const std::string& ini_text) {
        WriteIni("ide.ini", ini_text);
        SUBLOADIDEPREFERENCESFROMINI();
        SUBLANGSYSTEMINIT(lang);
    }
};

TEST_F(LangPackages, ConfiguredLanguageIsLoadedAndUnknownFallsBackToEnglish) {
    Package("de.lng", "[meta]\ncode=de\nname=Deutsch\n[strings]\nLOG_IDE_READY=Bereit.\n");
    Start("[General]\nLanguage=de\n");
    EXPECT_EQ(G_TIDE.LANGUAGE, "de");
    EXPECT_EQ(FNLANGSTR("LOG_IDE_READY", "FreeBASIC IDE is ready."), "Bereit.");
    // Lookup trims the key and ignores its case. The English default gets the same escape handling
    // as file text, so a written backslash and n in it become a line break.
    EXPECT_EQ(FNLANGSTR(" log_ide_ready ", "x"), "Bereit.");
    EXPECT_EQ(FNLANGSTR("NOT_THERE", "Line\\none"), "Line\none");

    Start("[General]\nLanguage=xx\n");
    EXPECT_EQ(G_TIDE.LANGUAGE, "en");
    EXPECT_EQ(FNLANGSTR("LOG_IDE_READY", "FreeBASIC IDE is ready."), "FreeBASIC IDE is ready.");

    SUBLANGSETACTIVEBYCODE(" DE ");
    EXPECT_EQ(G_TIDE.LANGUAGE, "de");
    EXPECT_EQ(FNLANGSTR("LOG_IDE_READY", ""), "Bereit.");
}

TEST_F(LangPackages, PackageListTakesNamesFromMetaOrTheFileName) {
    Package("pt_br.lng", "[strings]\nA=1\n");
    // The meta section counts only ahead of the strings section, so this file keeps the code and
    // name derived from its file name, late and LATE.
    Package("late.lng", "[strings]\nA=1\n[meta]\ncode=zz\nname=Never\n");
    Package("english.lng", "; comment\nKEY=skipped\n[meta]\nCODE=EN\nname=British English\n");
    Package("unreadable.lng", "");
    Package("notes.txt", "[meta]\ncode=tx\n");
    g_mkdir_with_parents((lang + "/dir.lng").c_str(), 0755);
    SUBIDESETREADFAILUREFORTESTS(lang + "/unreadable.lng");
    SUBLANGSCANPACKAGES(lang);
    // English stays at index 0 and takes its name and path from english.lng; the other three .lng
    // files follow. The text file and the folder named dir.lng do not count, while the file that
    // fails to read still does.
    EXPECT_EQ(FNLANGGETCOUNT(), 4);
    EXPECT_EQ(FNLANGGETCODEBYINDEX(0), "en");
    EXPECT_EQ(FNLANGGETNAMEBYINDEX(0), "British English");
    EXPECT_EQ(G_ALANGPACKAGES[0].PATH, lang + "/english.lng");
    struct Case {
        const char* code;
        const char* name;
    } cases[] = {{"pt_br", "PT_BR"}, {"late", "LATE"}, {"unreadable", "UNREADABLE"}};
    for (const auto& c : cases) {
        intptr_t i = FNLANGFINDINDEXBYCODE(c.code);
        ASSERT_GT(i, 0) << c.code;
        EXPECT_EQ(FNLANGGETNAMEBYINDEX(i), c.name);
    }
    EXPECT_EQ(FNLANGFINDINDEXBYCODE("tx"), -1);
    EXPECT_EQ(FNLANGGETCODEBYINDEX(-1), "en");
    EXPECT_EQ(FNLANGGETNAMEBYINDEX(FNLANGGETCOUNT()), "English");
}

TEST(LangFile, EntriesEscapesAndSections) {
    std::string text =
        "\xEF\xBB\xBF"
        "FIRST=before any header\r\n"
        "[meta]\ncode=de\n"
        "[Strings]\n"
        "SPACED= leading space kept\n"
        "ESC=a\\nb\\tc\\\\d\\x\\\n"
        "  key two  =value\n"
        "=nokey\n"
        "   =blank key\n"
        "no equals here\n"
        "DUP=first\nDUP=second\n"
        "EMPTY=\n"
        "[other]\nHIDDEN=x\n";
    // Lines before a header count as strings, and keys are trimmed and upper-cased while values
    // keep their blanks. Unknown escapes and a backslash at the end stay as written. Both DUP
    // entries remain in the parsed list; the lookup decides between them.
    auto entries = FNLANGPARSEENTRIES(text);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : entries) got.emplace_back(e.KEY, e.VALUE);
    std::vector<std::pair<std::string, std::string>> want = {
        {"FIRST", "before any header"}, {"SPACED", " leading space kept"}, {"ESC", "a\nb\tc\\d\\x\\"},
        {"KEY TWO", "value"},           {"DUP", "first"},                  {"DUP", "second"},
        {"EMPTY", ""},
    };
    EXPECT_EQ(got, want);

    std::string many;
    for (int i = 0; i < 1100; ++i) many += "K" + std::to_string(i) + "=v\n";
    // Parsing stops adding at 1024 entries, so the last 76 of the 1100 lines are dropped.
    EXPECT_EQ(FNLANGPARSEENTRIES(many).size(), 1024u);
}

TEST_F(LangPackages, FirstOfTwoKeysWinsAndEmptyTextShowsEnglish) {
    Package("fr.lng", "[strings]\nDUP=premier\nDUP=second\nEMPTY=\n");
    Start("Language=fr\n");
    EXPECT_EQ(FNLANGSTR("DUP", "en"), "premier");
    EXPECT_EQ(FNLANGSTR("EMPTY", "English"), "English");
    EXPECT_EQ(FNLANGGETENTRYCOUNT(), 3);
}

TEST(LangFormat, PlaceholdersAreFilledInOrder) {
    EXPECT_EQ(FNLANGFMT1("K_NONE", "File not found on disk: %1", "/a"), "File not found on disk: /a");
    EXPECT_EQ(FNLANGFMT1("K_NONE", "%1 %2", "x"), "x %2");
    // Tokens are replaced one after another over the whole text: %1 gives "a%2 and %2", then %2
    // also fills the one that came in with the first value.
    EXPECT_EQ(FNLANGFMT2("K_NONE", "%1 and %2", "a%2", "b"), "ab and b");
    EXPECT_EQ(FNLANGFMT3("K_NONE", "%3%2%1", "1", "2", "3"), "321");
    EXPECT_EQ(FNLANGREPLACETOKEN("%1%1", "%1", "%1%1"), "%1%1%1%1");
    EXPECT_EQ(FNLANGREPLACETOKEN("abc", "", "x"), "abc");
}

TEST_F(LangPackages, ReadersOnOtherThreadsSeeWholeTablesWhileTheLanguageChanges) {
    std::string de = "[strings]\n", fr = "[strings]\n";
    for (int i = 0; i < 1000; ++i) {
        de += "K" + std::to_string(i) + "=de\n";
        fr += "K" + std::to_string(i) + "=fr\n";
    }
    Package("de.lng", de);
    Package("fr.lng", fr);
    Start("Language=de\n");
    // Between two complete packages every key always has a translation: an English answer would
    // mean a reader saw an emptied or half-filled table.
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    // Each reader keeps asking for a key at the start, middle and end of the table. Both
    // translations have two letters and "english" has seven, so the length alone reveals a
    // fallback.
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop)
                for (const char* key : {"K0", "K500", "K999"})
                    if (FNLANGSTR(key, "english").size() != 2) mixed++;
        });
    for (int i = 0; i < 200; ++i) SUBLANGSETACTIVEBYCODE(i % 2 ? "de" : "fr");
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(mixed, 0);
}

// Language files written in a Windows code page still give valid UTF-8 to every label and list.
TEST_F(LangPackages, TextsAndNamesThatAreNotUtf8AreReadAsWindows1252) {
    // The literal is split after \xe7 because the a of "ais" would otherwise be read as another
    // hex digit.
    Package("fr.lng", "[meta]\ncode=fr\nname=Fran\xe7" "ais\n[strings]\nLOG_IDE_READY=Pr\xeat.\nOTHER=d\xc3\xa9j\xc3\xa0\n");
    Package("Caf\xe9.lng", "[strings]\nA=1\n");
    Start("[General]\nLanguage=fr\n");
    EXPECT_EQ(G_TIDE.LANGUAGE, "fr");
    EXPECT_EQ(FNLANGSTR("LOG_IDE_READY", ""), "Pr\u00eat.");
    EXPECT_EQ(FNLANGSTR("OTHER", ""), "d\u00e9j\u00e0");  // a line in UTF-8 stays as it is
    std::vector<std::string> names;
    for (intptr_t i = 0; i < FNLANGGETCOUNT(); ++i) names.push_back(FNLANGGETNAMEBYINDEX(i));
    EXPECT_NE(std::find(names.begin(), names.end(), "Fran\u00e7ais"), names.end());
    // The name comes from the file name, and upper-casing touches ASCII letters only, so the
    // accented letter stays small.
    EXPECT_NE(std::find(names.begin(), names.end(), "CAF\u00e9"), names.end());
    for (const std::string& n : names) EXPECT_TRUE(g_utf8_validate(n.c_str(), -1, nullptr)) << n;
}
