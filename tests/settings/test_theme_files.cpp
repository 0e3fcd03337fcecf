/*
 * Covers theme files from text to disk. One group feeds texts to the reader and compares what the
 * writer gives back. Another works on the global catalog G_ATHEMES, where a reload puts the two
 * built-in themes first and then those found in the settings folder. The last reads the themes in
 * the source tree and checks their colours and format. The catalog outlives a test, so each
 * catalog test reloads it before counting entries. Find and delete take a whole theme and match it
 * by name, so Named also serves to build search keys.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "settings/theme_manager.h"
#include "settings_fixture.h"

namespace {

// Has the values of the light theme without its built-in mark; the built-in theme itself can be
// neither saved nor deleted.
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

// Every name in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& dir) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as an empty folder. GDir leaves
    // out . and .. but not other hidden names, so a leftover temporary file with a leading dot
    // would show.
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) return names;
    while (const gchar* n = g_dir_read_name(d)) names.push_back(n);
    g_dir_close(d);
    std::sort(names.begin(), names.end());
    return names;
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(ThemeFile, ReaderRulesAndFallbacks) {
    // Missing keys keep the light theme's values; a missing or empty name comes from the file
    // name, less its last extension. Keys match without regard to case, a later line wins, and
    // lines without a key or starting with # or ; are skipped. linemumbg is accepted as a second
    // spelling of LineNumBg. Selection colours pass on to the interface pair unless the file sets
    // that itself; with #f5f5f5 as background the pair keeps its defaults.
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
             // The later CARETLINEALPHA replaces 300, and 1e99 is held at INT32_MAX. Negative
             // values stay as they are and &H10 is hexadecimal, 16; nothing is brought into 0-255
             // here. In the case above, ties round to even: 45.5 to 46, 44.5 to 44.
             return t.CARETLINEALPHA == INT32_MAX && t.SELMATCHALPHA == -3 && t.BLOCKMATCHALPHA == 16;
         }},
        {"a.ini", "EditorFont=\nEditorFg=\nSynStringFg=#GGGGGG\nMenuBg=red",
         [](const TIDETHEME& t) {
             // An empty font falls back to the default, but an empty colour stays empty and colour
             // texts are kept unchecked. Turning bad ones into usable colours is left to the code
             // that uses them, such as the style sheet builder.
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
        // Texts that are not UTF-8 are read as the Western Windows code page, line by line.
        {"Latin1.ini", "Name=Th\xe8me\nUiFont=Caf\xe9 10\nEditorFont=\xc3\xa9t\xc3\xa9 9\n",
         [](const TIDETHEME& t) { return t.NAME == "Th\u00e8me" && t.UIFONT == "Caf\u00e9 10" && t.EDITORFONT == "\u00e9t\u00e9 9"; }},
        {"Th\xe8me sombre.ini", "", [](const TIDETHEME& t) { return t.NAME == "Th\u00e8me sombre"; }},
        {"a.ini", "\xEF\xBB\xBFName=Caf\xe9", [](const TIDETHEME& t) { return t.NAME == "Caf\u00e9"; }},
        {"a.ini", "Name=\x81\x8d\xff", [](const TIDETHEME& t) { return g_utf8_validate(t.NAME.c_str(), -1, nullptr); }},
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

    // The record starts without a name or values from t, so equal text shows that nothing written
    // was lost in reading. The file name given must lose to the Name line.
    TIDETHEME back;
    SUBTHEMEREADFROMTEXT(text, "other", back);
    EXPECT_EQ(FNTHEMEFORMATFILETEXT(back), text);
}

using ThemeCatalog = SettingsHome;

TEST_F(ThemeCatalog, SavedThemeReadsBackAndSavesByteIdentical) {
    SUBTHEMERELOADCATALOG();
    TIDETHEME t = Named("Harbour");
    // Values the reader keeps without repair, such as a negative alpha and an empty colour, have
    // to survive the trip to disk as well.
    t.EDITORBG = "#0A0B0C";
    t.SYNSTRINGITALIC = true;
    t.SELMATCHALPHA = -7;
    t.CALLTIPFG = "";
    ASSERT_TRUE(FNTHEMESAVETOFILE(t));
    std::string path = cfg + "/themes/Harbour.ini", first = ReadFile(path);
    SUBTHEMERELOADCATALOG();
    intptr_t i = FNTHEMEFINDINDEXBYNAME(Named(" harbour "));
    // Index 2 is the first place after the two built-in themes. The assertion ends the test on -1,
    // which would index outside the array below.
    ASSERT_EQ(i, 2);
    ASSERT_TRUE(FNTHEMESAVETOFILE(G_ATHEMES[i]));
    EXPECT_EQ(ReadFile(path), first);
    // The temporary file of each write has a name of its own; none is left beside the theme.
    EXPECT_EQ(FolderNames(cfg + "/themes"), (std::vector<std::string>{"Harbour.ini"}));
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
    // The folder gives its names in no fixed order, so either spelling may come first; the other
    // is dropped as a duplicate.
    EXPECT_TRUE(names[2] == "Twin" || names[2] == "twin");

    // Empty files are themes named after the file. With two places taken by built-ins, 62 are left
    // for these 70 and the twins.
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

    // Differs from Dots. ok in case only, so the save updates entry 5 and the count stays at 6.
    TIDETHEME renamed = Named("DOTS. OK");
    renamed.EDITORBG = "#000001";
    EXPECT_TRUE(FNTHEMESAVETOFILE(renamed));
    EXPECT_EQ(FNTHEMEGETCOUNT(), 6);
    EXPECT_EQ(G_ATHEMES[5].EDITORBG, "#000001");
    // The new spelling replaces the old one's file: one theme, one file.
    EXPECT_EQ(FolderNames(dir),
              (std::vector<std::string>{"DOTS. OK.ini", "a_b_c.ini", "custom_theme.ini", "q_______.ini"}));

    // The empty name finds its theme too, and the file goes by the same cleaned-up name that
    // saving used, custom_theme.ini.
    EXPECT_TRUE(FNTHEMEDELETEBYNAME(Named("")));
    EXPECT_TRUE(FNTHEMEDELETEBYNAME(Named("dots. ok")));
    EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"a_b_c.ini", "q_______.ini"}));
    EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"Default Light", "Default Dark", "a/b:c", "q*?\"<>|\\"}));
    SUBTHEMERELOADCATALOG();  // and nothing deleted comes back at the next start
    EXPECT_EQ(CatalogNames().size(), 4u);

    // The file looked for is named after the theme, not after the file it came from.
    WriteFile(dir + "/foo.ini", "Name=Bar\n");
    SUBTHEMERELOADCATALOG();
    EXPECT_TRUE(FNTHEMEDELETEBYNAME(Named("bar")));
    EXPECT_TRUE(FileExists(dir + "/foo.ini"));
}

// The catalog words no message: the false result is its report, which the theme editor turns into one.
TEST_F(ThemeCatalog, FailedWriteIsReportedAndLeavesTheCatalog) {
    SUBTHEMERELOADCATALOG();
    std::string dir = FNTHEMEGETTHEMESDIR();
    // A link into a folder that does not exist: no temporary file can be made beside its target.
    const std::string target = dir + "/missing/Blocked.ini", link = dir + "/Blocked.ini";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(FNTHEMESAVETOFILE(Named("Blocked")));
    EXPECT_EQ(FNTHEMEGETCOUNT(), 2);
    struct stat st;
    // lstat looks at the link itself; stat would follow it to the missing target and fail.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // still the link, not a file put in its place
    gchar* points = g_file_read_link(link.c_str(), nullptr);
    EXPECT_STREQ(points, target.c_str());
    g_free(points);
    EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"Blocked.ini"}));  // no temporary file left
}

// A regular file where the themes folder belongs: one line says so for each operation, and the
// catalog keeps the built-in themes.
TEST_F(ThemeCatalog, AThemesFolderThatCannotBeCreatedIsReportedOnce) {
    REQUIRE_DISPLAY();
    std::string mirror = FreshEnvFile("ZUNVAR_LOG_MIRROR");
    GtkWidget* log = gtk_notebook_new();  // a Log page exists, so its lines reach the mirror
    // A new widget holds a floating reference and no container takes it here, so the test claims
    // it in order to free it at the end.
    g_object_ref_sink(log);
    G_TIDE.BOTTOMNOTEBOOK = log;
    g_mkdir_with_parents(cfg.c_str(), 0755);
    ASSERT_TRUE(WriteFile(cfg + "/themes", "not a folder\n"));
    SUBTHEMERELOADCATALOG();
    EXPECT_EQ(FNTHEMEGETCOUNT(), 2);
    EXPECT_FALSE(FNTHEMESAVETOFILE(Named("Nowhere")));
    EXPECT_FALSE(FNTHEMEDELETEBYNAME(Named("Nowhere")));
    // Cleared before the notebook is freed, so the global does not keep a pointer to it.
    G_TIDE.BOTTOMNOTEBOOK = nullptr;
    g_object_unref(log);
    std::string text = ReadFile(mirror);
    EXPECT_EQ(CountOf(text, "Could not create the themes folder: " + cfg + "/themes\n"), 2) << text;
    EXPECT_EQ(CountOf(text, "\n"), 2) << text;
    EXPECT_EQ(ReadFile(cfg + "/themes"), "not a folder\n");
}

namespace {

// Relative luminance, from 0 for black to 1 for white. Each channel is first taken from sRGB to
// linear light, and green weighs most because the eye is most sensitive to it.
double Luminance(const std::string& colour) {
    GdkRGBA c;
    SUBTHEMEHEXTOGDKRGBA(colour, &c);
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.red) + 0.7152 * lin(c.green) + 0.0722 * lin(c.blue);
}

// colour seen through a band of over painted with alpha (0-255) on top of it.
std::string Through(const std::string& colour, const std::string& over, int alpha) {
    GdkRGBA a, b;
    SUBTHEMEHEXTOGDKRGBA(colour, &a);
    SUBTHEMEHEXTOGDKRGBA(over, &b);
    // Theme files may carry alphas outside 0-255, so they are clamped first. Black under white at
    // alpha 60 gives k = 0.235, and 0.235 * 255 = 60, #3C3C3C.
    double k = std::clamp(alpha, 0, 255) / 255.0;
    GdkRGBA m = {a.red * (1 - k) + b.red * k, a.green * (1 - k) + b.green * k, a.blue * (1 - k) + b.blue * k, 1};
    return FNTHEMEGDKRGBATOHEX(&m);
}

double Contrast(const std::string& a, const std::string& b) {
    double x = Luminance(a), y = Luminance(b);
    // max and min make the order of the arguments irrelevant. Black and white give 1.05 / 0.05 =
    // 21, equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

std::vector<TIDETHEME> ShippedThemes() {
    std::vector<TIDETHEME> out;
    std::string dir = std::string(ZUNVAR_SOURCE_DIR) + "/data/themes";
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    // A missing folder ends the loop at once and gives an empty list. The caller has to reject
    // that, or it would pass with nothing checked.
    while (const gchar* raw = d ? g_dir_read_name(d) : nullptr) {
        std::string name = raw;
        // The length test comes first, as size() - 4 would wrap around for shorter names and
        // compare would throw.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ini") != 0) continue;
        TIDETHEME t;
        SUBTHEMEREADFROMTEXT(ReadFile(dir + "/" + name), name, t);
        out.push_back(t);
    }
    if (d) g_dir_close(d);
    return out;
}

}  // namespace

// The theme files that ship beside the program: text keeps a contrast of at least 3:1 with its
// background, on every line and on the caret line, whose band the editor paints over the text with
// the theme's alpha.
TEST(ThemeFile, ShippedThemesKeepEveryLineReadable) {
    std::vector<TIDETHEME> themes = ShippedThemes();
    ASSERT_FALSE(themes.empty());
    for (const TIDETHEME& t : themes) {
        const std::pair<const char*, std::pair<std::string, std::string>> styles[] = {
            {"text", {t.EDITORFG, t.EDITORBG}},
            {"comment", {t.SYNCOMMENTFG, t.SYNCOMMENTBG}},
            {"number", {t.SYNNUMBERFG, t.SYNNUMBERBG}},
            {"operator", {t.SYNOPERATORFG, t.SYNOPERATORBG}},
            {"identifier", {t.SYNIDENTIFIERFG, t.SYNIDENTIFIERBG}},
            {"keyword 1", {t.SYNKEYWORD1FG, t.SYNKEYWORD1BG}},
            {"keyword 2", {t.SYNKEYWORD2FG, t.SYNKEYWORD2BG}},
            {"keyword 3", {t.SYNKEYWORD3FG, t.SYNKEYWORD3BG}},
            {"keyword 4", {t.SYNKEYWORD4FG, t.SYNKEYWORD4BG}},
            {"keyword 5", {t.SYNKEYWORD5FG, t.SYNKEYWORD5BG}},
            {"keyword 6", {t.SYNKEYWORD6FG, t.SYNKEYWORD6BG}},
            {"string", {t.SYNSTRINGFG, t.SYNSTRINGBG}},
            {"brace match", {t.SYNBRACEMATCHFG, t.SYNBRACEMATCHBG}},
            {"selection", {t.SELECTIONFG, t.SELECTIONBG}},
        };
        for (const auto& [what, c] : styles) {
            EXPECT_GE(Contrast(c.first, c.second), 3.0) << t.NAME << ": " << what;
            // Compared as std::string, since == on two C strings would compare addresses. The
            // selection is checked without the caret band only.
            if (!t.HIGHLIGHTCARETLINE || std::string(what) == "selection") continue;
            // The band tints text and background alike, which draws them together: a pair that
            // passes plain may still fail here.
            EXPECT_GE(Contrast(Through(c.first, t.CARETLINEBG, t.CARETLINEALPHA),
                               Through(c.second, t.CARETLINEBG, t.CARETLINEALPHA)),
                      3.0)
                << t.NAME << ": " << what << " on the caret line";
        }
    }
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
        // Byte equality also rejects a missing or reordered key or a comment line in a shipped
        // file, which reading alone would accept.
        EXPECT_EQ(FNTHEMEFORMATFILETEXT(t), text) << name;
        // Deleting looks for a file named after the theme, so the two names have to agree, letter
        // case included.
        EXPECT_EQ(t.NAME + ".ini", name);
        ++count;
    }
    g_dir_close(d);
    EXPECT_GT(count, 0);
}
