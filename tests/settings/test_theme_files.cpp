#include <unistd.h>

#include <functional>

#include "settings/theme_manager.h"
#include "settings_fixture.h"

namespace {

TIDETHEME Named(const std::string& name) {
    TIDETHEME t;
    SUBTHEMEINITDEFAULTLIGHT(t);
    t.ISBUILTIN = false;
    t.NAME = name;
    return t;
}

std::vector<std::string> CatalogNames() {
    std::vector<std::string> names;
    for (intptr_t i = 0; i < FNTHEMEGETCOUNT(); ++i) names.push_back(G_ATHEMES[i].NAME);
    return names;
}

}  // namespace

TEST(ThemeFile, ReaderRulesAndFallbacks) {
    struct Case {
        const char* file;
        std::string text;
        std::function<bool(const TIDETHEME&)> check;
    } cases[] = {
        {"only.ini", "EditorBg=#000000",
         [](const TIDETHEME& t) {
             return t.NAME == "only" && !t.ISBUILTIN && t.EDITORBG == "#000000" && t.EDITORFG == "#202020";
         }},
        {"My Theme.ini", "Name=\n", [](const TIDETHEME& t) { return t.NAME == "My Theme"; }},
        {"my.dark.theme.ini", "", [](const TIDETHEME& t) { return t.NAME == "my.dark.theme"; }},
        {"a.ini", "  NAME = Foo \n=Bar\nName\n#EditorFg=#000000\n;EditorFg=#111111",
         [](const TIDETHEME& t) { return t.NAME == "Foo" && t.EDITORFG == "#202020"; }},
        {"a.ini", "linemumbg=#123456", [](const TIDETHEME& t) { return t.LINENUMBG == "#123456"; }},
        {"a.ini", "linemumbg=#123456\nLineNumBg=#654321", [](const TIDETHEME& t) { return t.LINENUMBG == "#654321"; }},
        {"a.ini", "HighlightCaretLine=TRUE\nSynCommentItalic=yes\nSynKeyword1Bold=",
         [](const TIDETHEME& t) { return t.HIGHLIGHTCARETLINE && !t.SYNCOMMENTITALIC && !t.SYNKEYWORD1BOLD; }},
        {"a.ini", "CaretLineAlpha=abc\nSelMatchAlpha=45.5\nBlockMatchAlpha=44.5",
         [](const TIDETHEME& t) { return t.CARETLINEALPHA == 0 && t.SELMATCHALPHA == 46 && t.BLOCKMATCHALPHA == 44; }},
        {"a.ini", "CaretLineAlpha=300\nSelMatchAlpha=-3\nBlockMatchAlpha=&H10\nCARETLINEALPHA=1e99",
         [](const TIDETHEME& t) {
             return t.CARETLINEALPHA == INT32_MAX && t.SELMATCHALPHA == -3 && t.BLOCKMATCHALPHA == 16;
         }},
        {"a.ini", "EditorFont=\nEditorFg=\nSynStringFg=#GGGGGG\nMenuBg=red",
         [](const TIDETHEME& t) {
             return t.EDITORFONT == "Monospace 11" && t.EDITORFG.empty() && t.SYNSTRINGFG == "#GGGGGG" &&
                    t.MENUBG == "red";
         }},
        {"a.ini", "SelectionBg=#112233\nSelectionFg=#445566",
         [](const TIDETHEME& t) { return t.UISELECTIONBG == "#112233" && t.UISELECTIONFG == "#445566"; }},
        {"a.ini", "SelectionBg=#112233\nSelectionFg=#445566\nUiSelectionFg=#ABCDEF",
         [](const TIDETHEME& t) { return t.UISELECTIONBG == "#112233" && t.UISELECTIONFG == "#ABCDEF"; }},
        {"a.ini", "SelectionBg= #f5f5f5\nSelectionFg=#445566",
         [](const TIDETHEME& t) { return t.UISELECTIONBG == "#3399FF" && t.UISELECTIONFG == "#FFFFFF"; }},
        {"a.ini", std::string(1 << 20, 'q') + "\nWindowBg=#010203\n" + std::string("\x00\xff\x80=\xfe\n", 6),
         [](const TIDETHEME& t) { return t.WINDOWBG == "#010203"; }},
    };
    for (const auto& c : cases) {
        TIDETHEME t;
        SUBTHEMEREADFROMTEXT(c.text, c.file, t);
        EXPECT_TRUE(c.check(t)) << c.file << ": " << c.text.substr(0, 80);
    }
}

TEST(ThemeFile, WriterPutsEveryKeyInItsSection) {
    TIDETHEME t = Named("Round");
    std::string text = FNTHEMEFORMATFILETEXT(t);
    EXPECT_EQ(text.rfind("[General]\nName=Round\nHighlightCaretLine=1\nCaretLineAlpha=45\nEditorFont=Monospace 11\n"
                         "SidebarFont=Sans 10\nBottomFont=Monospace 9\nUiFont=Sans 10\n\n[UI]\nEditorFg=#202020\n",
                         0),
              0u);
    EXPECT_NE(text.find("\nDiffPhantomBg=#EAECEF\n\n[Syntax]\nSynCommentFg=#008000\nSynCommentBg=#FFFFFF\n"
                        "SynCommentBold=0\nSynCommentItalic=0\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nSynBraceMatchFg=#0000FF\nSynBraceMatchBg=#D0E8FF\nSynBraceMatchBold=1\n"
                        "SynBraceMatchItalic=0\nSynBraceBadFg=#FF0000\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 23), "\nSynBraceBadFg=#FF0000\n");
    // 7 general keys, 62 interface keys, 49 syntax keys, three headers and two empty lines.
    EXPECT_EQ(FNINISPLITLINES(text).size(), 123u);

    TIDETHEME back;
    SUBTHEMEREADFROMTEXT(text, "other", back);
    EXPECT_EQ(FNTHEMEFORMATFILETEXT(back), text);
}

using ThemeCatalog = SettingsHome;

TEST_F(ThemeCatalog, SavedThemeReadsBackAndSavesByteIdentical) {
    SUBTHEMERELOADCATALOG();
    TIDETHEME t = Named("Harbour");
    t.EDITORBG = "#0A0B0C";
    t.SYNSTRINGITALIC = true;
    t.SELMATCHALPHA = -7;
    t.CALLTIPFG = "";
    ASSERT_TRUE(FNTHEMESAVETOFILE(t));
    std::string path = cfg + "/themes/Harbour.ini", first = ReadFile(path);
    SUBTHEMERELOADCATALOG();
    intptr_t i = FNTHEMEFINDINDEXBYNAME(Named(" harbour "));
    ASSERT_EQ(i, 2);
    ASSERT_TRUE(FNTHEMESAVETOFILE(G_ATHEMES[i]));
    EXPECT_EQ(ReadFile(path), first);
    EXPECT_FALSE(FileExists(path + ".tmp"));
}

TEST_F(ThemeCatalog, ReloadSkipsKnownNamesHiddenFilesAndStopsAt64) {
    std::string dir = FNTHEMEGETTHEMESDIR();
    WriteFile(dir + "/dark.ini", "Name=default DARK\nEditorBg=#FF0000\n");
    WriteFile(dir + "/.hidden.ini", "Name=Hidden\n");
    WriteFile(dir + "/notes.txt", "Name=Text\n");
    g_mkdir_with_parents((dir + "/folder.ini").c_str(), 0755);
    WriteFile(dir + "/one.ini", "Name=Twin\n");
    WriteFile(dir + "/two.ini", "Name=twin\n");
    SUBTHEMERELOADCATALOG();
    std::vector<std::string> names = CatalogNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Default Light");
    EXPECT_EQ(names[1], "Default Dark");
    EXPECT_EQ(G_ATHEMES[1].EDITORBG, "#1E1E1E");
    EXPECT_TRUE(names[2] == "Twin" || names[2] == "twin");

    for (int n = 0; n < 70; ++n) WriteFile(dir + "/t" + std::to_string(n) + ".ini", "");
    SUBTHEMERELOADCATALOG();
    EXPECT_EQ(FNTHEMEGETCOUNT(), 64);
    TIDETHEME out;
    EXPECT_FALSE(FNTHEMEGETBYINDEX(-1, out));
    EXPECT_FALSE(FNTHEMEGETBYINDEX(64, out));
    EXPECT_TRUE(FNTHEMEGETBYINDEX(63, out));

    // A full catalog still writes a new theme's file.
    EXPECT_TRUE(FNTHEMESAVETOFILE(Named("Extra")));
    EXPECT_TRUE(FileExists(dir + "/Extra.ini"));
    EXPECT_EQ(FNTHEMEGETCOUNT(), 64);
    EXPECT_EQ(FNTHEMEFINDINDEXBYNAME(Named("Extra")), -1);
}

TEST_F(ThemeCatalog, SaveAndDeleteByName) {
    SUBTHEMERELOADCATALOG();
    std::string dir = FNTHEMEGETTHEMESDIR();
    TIDETHEME light;
    SUBTHEMEINITDEFAULTLIGHT(light);
    EXPECT_FALSE(FNTHEMESAVETOFILE(light));
    EXPECT_FALSE(FNTHEMEDELETEBYNAME(light));
    EXPECT_FALSE(FNTHEMEDELETEBYNAME(Named("unknown")));

    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"a/b:c", "a_b_c.ini"}, {"", "custom_theme.ini"}, {"q*?\"<>|\\", "q_______.ini"}, {"Dots. ok", "Dots. ok.ini"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FNTHEMESANITIZEFILENAME(Named(c.name)) + ".ini", c.file);
        EXPECT_TRUE(FNTHEMESAVETOFILE(Named(c.name)));
        EXPECT_TRUE(FileExists(dir + "/" + c.file)) << c.file;
    }
    EXPECT_EQ(FNTHEMEGETCOUNT(), 6);

    TIDETHEME renamed = Named("DOTS. OK");
    renamed.EDITORBG = "#000001";
    EXPECT_TRUE(FNTHEMESAVETOFILE(renamed));
    EXPECT_EQ(FNTHEMEGETCOUNT(), 6);
    EXPECT_EQ(G_ATHEMES[5].EDITORBG, "#000001");

    EXPECT_TRUE(FNTHEMEDELETEBYNAME(Named("")));
    EXPECT_FALSE(FileExists(dir + "/custom_theme.ini"));
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"Default Light", "Default Dark", "a/b:c", "q*?\"<>|\\", "DOTS. OK"}));

    // The file looked for is named after the theme, not after the file it came from.
    WriteFile(dir + "/foo.ini", "Name=Bar\n");
    SUBTHEMERELOADCATALOG();
    EXPECT_TRUE(FNTHEMEDELETEBYNAME(Named("bar")));
    EXPECT_TRUE(FileExists(dir + "/foo.ini"));
}

TEST_F(ThemeCatalog, FailedWriteIsReportedAndLeavesTheCatalog) {
    SUBTHEMERELOADCATALOG();
    std::string dir = FNTHEMEGETTHEMESDIR();
    // A link into a folder that does not exist: no temporary file can be made beside its target.
    ASSERT_EQ(symlink((dir + "/missing/Blocked.ini").c_str(), (dir + "/Blocked.ini").c_str()), 0);
    EXPECT_FALSE(FNTHEMESAVETOFILE(Named("Blocked")));
    EXPECT_EQ(FNTHEMEGETCOUNT(), 2);
    EXPECT_FALSE(FileExists(dir + "/Blocked.ini"));
}

TEST(ThemeFile, ShippedThemesAreInTheWrittenFormat) {
    std::string dir = std::string(ZUNVAR_SOURCE_DIR) + "/data/themes";
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    ASSERT_NE(d, nullptr);
    int count = 0;
    while (const gchar* raw = g_dir_read_name(d)) {
        std::string name = raw;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0) continue;
        std::string text = ReadFile(dir + "/" + name);
        TIDETHEME t;
        SUBTHEMEREADFROMTEXT(text, name, t);
        EXPECT_EQ(FNTHEMEFORMATFILETEXT(t), text) << name;
        EXPECT_EQ(t.NAME + ".ini", name);
        ++count;
    }
    g_dir_close(d);
    EXPECT_GT(count, 0);
}
