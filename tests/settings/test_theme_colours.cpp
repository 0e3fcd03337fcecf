/*
 * Checks the conversions between hex colour texts, plain colour numbers and GTK's colour record,
 * and then the theme record that holds such texts. Each test calls the functions directly, without
 * a window, catalog or settings file. Bad input is expected to give a colour, often black, and not
 * a failure.
 */
#include "settings/theme_manager.h"
#include "support/test_support.h"

TEST(ThemeColours, HexToSciColor) {
    // The number holds red in the lowest byte: #123456 gives 0x563412, 5649426. Digits after the
    // sixth are ignored, a short text gives 0, and a pair is read up to its bad digit, so 1G
    // counts as 1.
    struct Case {
        const char* text;
        intptr_t want;
    } cases[] = {
        {"#FF0000", 255}, {"00FF00", 65280}, {"#0000FF", 16711680}, {"  #123456  ", 5649426},
        {"#11223344", 3351057}, {"#FFF", 0}, {"#", 0}, {"", 0}, {"#G10000", 0}, {"#1G0000", 1},
        {"#ff8000", 0x0080FF},
    };
    for (const auto& c : cases) EXPECT_EQ(FNTHEMEHEXTOSCICOLOR(c.text), c.want) << c.text;
}

TEST(ThemeColours, HexToGdkRgba) {
    GdkRGBA rgba;
    SUBTHEMEHEXTOGDKRGBA("ff8000", &rgba);
    EXPECT_DOUBLE_EQ(rgba.red, 1.0);
    EXPECT_NEAR(rgba.green, 128.0 / 255.0, 1e-9);
    EXPECT_DOUBLE_EQ(rgba.blue, 0.0);
    EXPECT_DOUBLE_EQ(rgba.alpha, 1.0);
    for (const char* bad : {"", "red", "#GGGGGG"}) {
        // Filled with grey first, so a bad text has to write black and full alpha, not leave the
        // record as it was.
        rgba = {0.5, 0.5, 0.5, 0.5};
        SUBTHEMEHEXTOGDKRGBA(bad, &rgba);
        EXPECT_EQ(rgba.red + rgba.green + rgba.blue, 0.0) << bad;
        EXPECT_EQ(rgba.alpha, 1.0) << bad;
    }
}

TEST(ThemeColours, GdkRgbaToHexRoundsHalfToEven) {
    GdkRGBA grey = {0.5, 0.5, 0.5, 0.2};
    EXPECT_EQ(FNTHEMEGDKRGBATOHEX(&grey), "#808080");
    // Ties go to the even neighbour: 2.5 becomes 02, 3.5 becomes 04.
    GdkRGBA halves = {2.5 / 255.0, 3.5 / 255.0, 0, 1};
    EXPECT_EQ(FNTHEMEGDKRGBATOHEX(&halves), "#020400");
    GdkRGBA clamp = {1.5, -0.3, 0.0, 1};
    EXPECT_EQ(FNTHEMEGDKRGBATOHEX(&clamp), "#FF0000");
}

TEST(ThemeRecord, BuiltinsOverwriteEveryFieldAndCopiesAreIndependent) {
    TIDETHEME fresh;
    EXPECT_TRUE(fresh.NAME.empty());
    EXPECT_FALSE(fresh.ISBUILTIN);
    EXPECT_EQ(fresh.CARETLINEALPHA, 0);

    TIDETHEME t;
    SUBTHEMEINITDEFAULTDARK(t);
    // Set by hand so that a field the next call forgot to write would show.
    t.SYNCOMMENTITALIC = true;
    SUBTHEMEINITDEFAULTLIGHT(t);
    EXPECT_EQ(t.NAME, "Default Light");
    EXPECT_TRUE(t.ISBUILTIN);
    EXPECT_FALSE(t.SYNCOMMENTITALIC);
    EXPECT_EQ(t.EDITORBG, "#FFFFFF");
    EXPECT_EQ(t.SYNBRACEBADFG, "#FF0000");
    EXPECT_TRUE(t.SYNKEYWORD1BOLD);

    TIDETHEME copy = t;
    copy.EDITORBG = "#000000";
    EXPECT_EQ(t.EDITORBG, "#FFFFFF");

    SUBTHEMEINITDEFAULTDARK(t);
    EXPECT_EQ(t.NAME, "Default Dark");
    EXPECT_EQ(t.CARETLINEALPHA, 60);
    EXPECT_EQ(t.SYNBRACEBADFG, "#F44747");
}
