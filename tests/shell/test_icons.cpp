/*
 * Checks how icons are found, scaled, cached and drawn. ResFixture writes small one-colour
 * pictures into size folders beside the test binary and deletes them afterwards; as the folders
 * get different colours, one pixel of a loaded icon tells which file it came from. PixelOf reads
 * pixbufs and SurfacePixel reads cairo surfaces, both into an Rgb so that results can be compared
 * alike. The later tests cover the build status and symbol badge surfaces, and the last one
 * repeats the loading in a process started at scale factor 2.
 */
#include <unistd.h>

#include <cstdlib>

#include "shell/ui_icons.h"
#include "shell/zunvar.h"
#include "support/test_support.h"

namespace {

// Channels are plain ints so that differences between two colours can go below zero without
// wrapping. Alpha is not kept.
struct Rgb {
    int r, g, b;
};

// Program pictures of a test live under the test binary's own res folder, under names
// unique to this process so parallel test processes never share one.
class ResFixture : public ::testing::Test {
protected:
    // Keeps the case of the stem, which the cache test relies on: "Cached-Icon" gives a file name
    // with capitals.
    std::string Unique(const std::string& stem) { return "zvt-" + stem + "-" + std::to_string(getpid()); }

    std::string Path(const std::string& folder, const std::string& file) {
        return FNGETEXEDIR() + "/res/" + folder + "/actions/" + file;
    }

    // The side px is 8 whatever the folder's name says, so a picture loaded at 16 or 48 must have
    // been scaled.
    void WriteSolid(const std::string& folder, const std::string& file, Rgb c, int px = 8) {
        std::string dir = FNGETEXEDIR() + "/res/" + folder + "/actions";
        g_mkdir_with_parents(dir.c_str(), 0755);
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, px, px);
        // The fill colour is packed as red, green, blue, alpha from the top byte down: pure red
        // becomes 0xff0000ff, fully opaque.
        gdk_pixbuf_fill(pb, ((guint32)c.r << 24) | ((guint32)c.g << 16) | ((guint32)c.b << 8) | 0xff);
        std::string path = dir + "/" + file;
        ASSERT_TRUE(gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr));
        g_object_unref(pb);
        created_.push_back(path);
    }

    // Stores arbitrary bytes under a picture's name, for files that exist but cannot be decoded.
    void WriteRaw(const std::string& folder, const std::string& file, const std::string& bytes) {
        std::string dir = FNGETEXEDIR() + "/res/" + folder + "/actions";
        g_mkdir_with_parents(dir.c_str(), 0755);
        ASSERT_TRUE(WriteFile(dir + "/" + file, bytes));
        created_.push_back(dir + "/" + file);
    }

    void TearDown() override {
        // Only the files are removed; the size folders stay, since a parallel test process may be
        // writing to them.
        for (const auto& p : created_) unlink(p.c_str());
    }

    std::vector<std::string> created_;
};

// Rows are stepped by the rowstride because they can be padded beyond width times channels.
Rgb PixelOf(GdkPixbuf* pb, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * gdk_pixbuf_get_n_channels(pb);
    return {p[0], p[1], p[2]};
}

// Takes device pixels, so callers multiply their coordinates by the scale factor. The flush
// completes pending drawing before the memory is read. A pixel is one native 32-bit value with
// alpha on top, then red, green and blue, which makes the shifts independent of byte order.
Rgb SurfacePixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    return {(int)((v >> 16) & 0xff), (int)((v >> 8) & 0xff), (int)(v & 0xff)};
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kGrey{128, 128, 128};

bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

TEST_F(ResFixture, FolderOrderFollowsRequestedSizeAndPictureIsScaledToIt) {
    REQUIRE_DISPLAY();
    std::string two = Unique("two");  // only in 16x16 and 48x48
    WriteSolid("16x16", two + ".png", kRed);
    WriteSolid("48x48", two + ".png", kBlue);
    std::string four = Unique("four");
    WriteSolid("16x16", four + ".png", kRed);
    WriteSolid("24x24", four + ".png", kGreen);
    WriteSolid("32x32", four + ".png", kGrey);
    WriteSolid("48x48", four + ".png", kBlue);
    // The smallest folder that is at least the requested size comes first: "four" at 17 skips
    // 16x16 and takes 24x24, and at 25 it takes 32x32. "two" at 20 has no 24x24 or 32x32, so it
    // goes up to 48x48 and not down to the nearer 16x16. At 64 no folder is large enough and the
    // 48x48 picture is used.
    struct Case {
        std::string name;
        int size;
        Rgb want;
    } cases[] = {
        {two, 16, kRed},   {two, 20, kBlue},   {two, 30, kBlue}, {two, 64, kBlue},
        {four, 12, kRed},  {four, 17, kGreen}, {four, 24, kGreen}, {four, 25, kGrey},
        {four, 32, kGrey}, {four, 33, kBlue},
    };
    for (const auto& c : cases) {
        GdkPixbuf* pb = FNTRYLOADBUNDLEDRESPIXBUF(c.name, c.size);
        ASSERT_NE(pb, nullptr) << c.name << " at " << c.size;
        EXPECT_EQ(gdk_pixbuf_get_width(pb), c.size);
        EXPECT_EQ(gdk_pixbuf_get_height(pb), c.size);
        EXPECT_TRUE(Same(PixelOf(pb, c.size / 2, c.size / 2), c.want)) << c.name << " at " << c.size;
        g_object_unref(pb);
    }
}

TEST_F(ResFixture, NamesAreTrimmedAndLoseTheirExtension) {
    REQUIRE_DISPLAY();
    std::string n = Unique("save");
    WriteSolid("16x16", n + ".png", kGreen);
    // The leading dot is the only one in the name requested below, so cutting at it as if an
    // extension followed would leave an empty name.
    WriteSolid("16x16", ".hidden-" + n + ".png", kBlue);
    // Any of these must find the same .png file; the .ico ending is dropped and does not have to
    // match a file.
    for (const std::string& name : {n, n + ".png", " " + n + ".png ", n + ".ico"}) {
        GdkPixbuf* pb = FNTRYLOADBUNDLEDRESPIXBUF(name, 16);
        ASSERT_NE(pb, nullptr) << name;
        g_object_unref(pb);
    }
    GdkPixbuf* hidden = FNTRYLOADBUNDLEDRESPIXBUF(".hidden-" + n, 16);
    ASSERT_NE(hidden, nullptr);
    g_object_unref(hidden);
    EXPECT_EQ(FNTRYLOADBUNDLEDRESPIXBUF("", 16), nullptr);
    EXPECT_EQ(FNTRYLOADBUNDLEDRESPIXBUF("   ", 16), nullptr);
    EXPECT_EQ(FNTRYLOADBUNDLEDRESPIXBUF(Unique("absent"), 16), nullptr);
}

TEST_F(ResFixture, CorruptPictureIsSkippedForTheNextFolder) {
    REQUIRE_DISPLAY();
    std::string n = Unique("corrupt");
    // The PNG signature makes the file look like a picture, but the text after it cannot be
    // decoded, so existence or a header check is not enough to accept it.
    WriteRaw("24x24", n + ".png", "\x89PNG\r\n\x1a\nthis is not a picture");
    WriteSolid("32x32", n + ".png", kBlue);
    GdkPixbuf* pb = FNTRYLOADBUNDLEDRESPIXBUF(n, 24);
    ASSERT_NE(pb, nullptr);
    // Blue can only come from 32x32, so the loader went on after the broken 24x24 file.
    EXPECT_TRUE(Same(PixelOf(pb, 12, 12), kBlue));
    g_object_unref(pb);

    std::string only = Unique("onlycorrupt");
    WriteRaw("16x16", only + ".png", "garbage");
    EXPECT_EQ(FNTRYLOADBUNDLEDRESPIXBUF(only, 16), nullptr);
    EXPECT_EQ(FNLOADNAMEDICONPIXBUF(only, 16), nullptr);
    EXPECT_EQ(FNLOADNAMEDICONSURFACE(only, 16), nullptr);
    // Where the pixbuf and surface loaders give null, the widget loader still returns an image,
    // because it can fall back to an icon name.
    GtkWidget* img = FNLOADNAMEDICONWIDGET(only, 16);
    ASSERT_NE(img, nullptr);
    // A new widget has a floating reference; sinking it first makes the following unref destroy it
    // properly.
    g_object_ref_sink(img);
    g_object_unref(img);
}

TEST_F(ResFixture, PixbufCacheSharesKeysAndNeverStoresAMiss) {
    REQUIRE_DISPLAY();
    std::string n = Unique("Cached-Icon");
    // Asked before the file exists. If this miss were remembered, the same request after
    // WriteSolid would still give null.
    GdkPixbuf* miss = FNLOADNAMEDICONPIXBUF(n, 16);
    EXPECT_EQ(miss, nullptr);
    std::string lower = n;
    for (char& c : lower) c = (char)g_ascii_tolower(c);
    WriteSolid("16x16", n + ".png", kGreen);
    GdkPixbuf* a = FNLOADNAMEDICONPIXBUF(n, 16);  // found now: the miss was not cached
    ASSERT_NE(a, nullptr);
    // The file on disk has capitals, so on a case-sensitive file system a fresh lookup by the
    // lowered name would fail; the equal pointer shows that the cached entry answered, spaces
    // trimmed.
    EXPECT_EQ(FNLOADNAMEDICONPIXBUF(" " + lower + " ", 16), a);  // one entry whatever the case
    // The size is part of the key. Neither this pixbuf nor the first one is released here, because
    // the cache owns them.
    GdkPixbuf* other_size = FNLOADNAMEDICONPIXBUF(n, 24);
    ASSERT_NE(other_size, nullptr);
    EXPECT_NE(other_size, a);
    EXPECT_EQ(gdk_pixbuf_get_width(other_size), 24);

    // The surface cache is keyed the same way and hands out one surface per key.
    cairo_surface_t* s1 = FNLOADNAMEDICONSURFACE(n, 16);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(FNLOADNAMEDICONSURFACE(lower, 16), s1);

    // The caller's pixbuf of FNLOADICONPIXBUF is an extra reference on the cached one.
    GdkPixbuf* mine = FNLOADICONPIXBUF("", n, 16);
    EXPECT_EQ(mine, a);
    // Drops just the extra reference; the cached pixbuf must still be valid on the next line.
    g_object_unref(mine);
    EXPECT_TRUE(GDK_IS_PIXBUF(a));
}

TEST_F(ResFixture, NamedIconWidgetFallsBackToGtkNamedImage) {
    REQUIRE_DISPLAY();
    // At a larger scale the widget holds a surface and not a pixbuf, so the storage type checked
    // at the end would differ.
    if (FNGETIDEUISCALEFACTOR() != 1) GTEST_SKIP() << "needs scale factor 1";
    EXPECT_EQ(FNLOADNAMEDICONWIDGET("", 16), nullptr);
    EXPECT_EQ(FNLOADNAMEDICONWIDGET("  ", 16), nullptr);
    // The pixel size picks one of three GTK sizes: up to 16 the menu size, from 17 to 31 the large
    // toolbar size, from 32 on the drag-and-drop size. The cases sit on both sides of the two
    // borders.
    struct Case {
        int size;
        GtkIconSize want;
    } cases[] = {{8, GTK_ICON_SIZE_MENU}, {16, GTK_ICON_SIZE_MENU}, {17, GTK_ICON_SIZE_LARGE_TOOLBAR},
                 {31, GTK_ICON_SIZE_LARGE_TOOLBAR}, {32, GTK_ICON_SIZE_DND}, {48, GTK_ICON_SIZE_DND}};
    for (const auto& c : cases) {
        GtkWidget* img = FNLOADNAMEDICONWIDGET("zvt-nowhere-at-all", c.size);
        ASSERT_NE(img, nullptr);
        g_object_ref_sink(img);
        ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(img)), GTK_IMAGE_ICON_NAME);
        const gchar* name = nullptr;
        GtkIconSize size;
        gtk_image_get_icon_name(GTK_IMAGE(img), &name, &size);
        EXPECT_STREQ(name, "zvt-nowhere-at-all");
        EXPECT_EQ(size, c.want) << c.size;
        g_object_unref(img);
    }

    std::string n = Unique("prog");
    WriteSolid("16x16", n + ".png", kRed);
    GtkWidget* img = FNLOADNAMEDICONWIDGET(n, 16);
    g_object_ref_sink(img);
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(img)), GTK_IMAGE_PIXBUF);
    g_object_unref(img);
}

TEST_F(ResFixture, ToolbarIconWidgetTriesFileThenProgramIconsThenName) {
    REQUIRE_DISPLAY();
    std::string dir = MakeTempDir();
    std::string user_pic = dir + "/mine.png";
    {
        // Twice as wide as high, to show the aspect ratio: fitted into 24 the factor is 24/40 =
        // 0.6, which gives 24 by 12.
        GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 40, 20);
        gdk_pixbuf_fill(pb, 0x00ff00ff);
        ASSERT_TRUE(gdk_pixbuf_save(pb, user_pic.c_str(), "png", nullptr, nullptr));
        g_object_unref(pb);
    }
    // The two program icons differ in colour, so a blue result means the override's file name was
    // used and a red one means the icon name was.
    std::string prog = Unique("byfile");
    WriteSolid("24x24", prog + ".png", kBlue);
    std::string byname = Unique("byname");
    WriteSolid("24x24", byname + ".png", kRed);

    // Gives null for an image of another storage type, so a fallback to a mere icon name fails the
    // assertion instead of being read as a picture. The pixbuf stays owned by the image.
    auto pixbuf_of = [](GtkWidget* img) -> GdkPixbuf* {
        return gtk_image_get_storage_type(GTK_IMAGE(img)) == GTK_IMAGE_PIXBUF ? gtk_image_get_pixbuf(GTK_IMAGE(img))
                                                                              : nullptr;
    };
    if (FNGETIDEUISCALEFACTOR() != 1) GTEST_SKIP() << "needs scale factor 1";

    // A picture file keeps its aspect ratio within the requested size.
    GtkWidget* a = g_object_ref_sink(FNLOADICONWIDGET(user_pic, "x", 24));
    ASSERT_NE(pixbuf_of(a), nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf_of(a)), 24);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf_of(a)), 12);
    g_object_unref(a);

    // A missing file falls back to the program icon of the same file name, then to the icon name.
    GtkWidget* b = g_object_ref_sink(FNLOADICONWIDGET(dir + "/gone/" + prog + ".png", byname, 24));
    ASSERT_NE(pixbuf_of(b), nullptr);
    EXPECT_TRUE(Same(PixelOf(pixbuf_of(b), 5, 5), kBlue));
    g_object_unref(b);
    GtkWidget* c = g_object_ref_sink(FNLOADICONWIDGET("/no/such/override.png", byname, 24));
    ASSERT_NE(pixbuf_of(c), nullptr);
    EXPECT_TRUE(Same(PixelOf(pixbuf_of(c), 5, 5), kRed));
    g_object_unref(c);
    GtkWidget* d = g_object_ref_sink(FNLOADICONWIDGET("/no/such/override.png", "zvt-nowhere", 24));
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(d)), GTK_IMAGE_ICON_NAME);
    g_object_unref(d);
    // With no usable file and an empty name there is nothing left to show, so the result is null
    // and not an empty image.
    EXPECT_EQ(FNLOADICONWIDGET("/no/such/override.png", "", 24), nullptr);
    EXPECT_EQ(FNLOADICONWIDGET("", "", 24), nullptr);

    // The list variant loads at the pixel size and always hands the caller its own reference.
    GdkPixbuf* p = FNLOADICONPIXBUF(user_pic, "", 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(p), 32);
    // This reference belongs to the caller and must be released, unlike the pixbufs that
    // FNLOADNAMEDICONPIXBUF returns.
    g_object_unref(p);
    EXPECT_EQ(FNLOADICONPIXBUF("/no/such.png", "", 16), nullptr);
    RemoveTree(dir);
}

TEST(BuildStatusSurfaces, KindsSizesAndRedrawOnNewSize) {
    REQUIRE_DISPLAY();
    // Surfaces are sized in device pixels, so expected widths and sample points are multiplied by
    // this factor.
    int s = (int)FNGETIDEUISCALEFACTOR();
    for (int k : {0, 5, -1}) EXPECT_EQ(FNGETBUILDSTATUSSURFACE(k), nullptr) << k;
    EXPECT_EQ(FNGETBUILDSTATUSSURFACESIZED(1, 0), nullptr);
    EXPECT_EQ(FNGETBUILDSTATUSSURFACESIZED(1, -3), nullptr);

    cairo_surface_t* err16 = FNGETBUILDSTATUSSURFACE(1);
    ASSERT_NE(err16, nullptr);
    // The same pointer comes back, so a second request does not draw again.
    EXPECT_EQ(FNGETBUILDSTATUSSURFACE(1), err16);
    EXPECT_EQ(cairo_image_surface_get_width(err16), 16 * s);
    // The body colours: red error fill above the centre's mark, green success, blue information.
    struct Case {
        int kind;
        // Points on the 16-unit grid of the icon. At scale 2 the point (8, 3) is read at pixel
        // (16, 6), which is still inside the same part of the drawing.
        int x, y;
        Rgb want;
    } cases[] = {{1, 8, 3, {0xef, 0x44, 0x44}}, {3, 8, 3, {0x22, 0xc5, 0x5e}}, {4, 3, 8, {0x3b, 0x82, 0xf6}},
                 {2, 5, 12, {0xf5, 0x9e, 0x0b}}};
    for (const auto& c : cases) {
        cairo_surface_t* surf = FNGETBUILDSTATUSSURFACE(c.kind);
        ASSERT_NE(surf, nullptr);
        Rgb got = SurfacePixel(surf, c.x * s, c.y * s);
        // A difference of 3 per channel is allowed, which leaves room for rounding in the drawing.
        EXPECT_NEAR(got.r, c.want.r, 3) << c.kind;
        EXPECT_NEAR(got.g, c.want.g, 3) << c.kind;
        EXPECT_NEAR(got.b, c.want.b, 3) << c.kind;
    }
    Rgb mark = SurfacePixel(err16, 8 * s, 8 * s);
    EXPECT_TRUE(Same(mark, {255, 255, 255}));

    // A store keeps its own reference, so it survives the set being redrawn at another size.
    GtkListStore* store = gtk_list_store_new(1, FNGETCAIROSURFACEGTYPE());
    GtkTreeIter it;
    gtk_list_store_insert_with_values(store, &it, -1, 0, err16, -1);
    // Asking for another size drops the set drawn at 16. Its error surface had two references, one
    // from the set and one from the store, so one is left.
    cairo_surface_t* err14 = FNGETBUILDSTATUSSURFACESIZED(1, 14);
    ASSERT_NE(err14, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(err14), 14 * s);
    EXPECT_EQ(cairo_surface_get_reference_count(err16), 1u);  // only the store holds it now
    g_object_unref(store);
    // Releasing the store freed the old surface, so err16 must not be used from here on; a new one
    // is drawn at 16.
    cairo_surface_t* again16 = FNGETBUILDSTATUSSURFACE(1);
    EXPECT_EQ(cairo_image_surface_get_width(again16), 16 * s);
}

TEST(SymbolBadges, FourLetterBadgesAndTheFolder) {
    REQUIRE_DISPLAY();
    int s = (int)FNGETIDEUISCALEFACTOR();
    EXPECT_EQ(FNGETSYMBOLBADGESURFACE(5), nullptr);
    EXPECT_EQ(FNGETSYMBOLBADGESURFACE(-1), nullptr);
    EXPECT_NE(FNGETSYMBOLBADGESURFACE(0), nullptr);
    // Entry 0 is only a filler that lets the kind index the table directly; the loop starts at 1
    // because kind 0 is the folder, which has no letter badge colour to compare.
    Rgb fills[] = {{0, 0, 0}, {0x3b, 0x82, 0xf6}, {0x10, 0xb9, 0x81}, {0xf5, 0x9e, 0x0b}, {0x8b, 0x5c, 0xf6}};
    for (int k = 1; k <= 4; ++k) {
        cairo_surface_t* b = FNGETSYMBOLBADGESURFACE(k);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(FNGETSYMBOLBADGESURFACE(k), b);
        EXPECT_EQ(cairo_image_surface_get_width(b), 16 * s);
        Rgb corner = SurfacePixel(b, 3 * s, 12 * s);  // inside the square, away from the letter
        EXPECT_NEAR(corner.r, fills[k].r, 3) << k;
        EXPECT_NEAR(corner.g, fills[k].g, 3) << k;
        EXPECT_NEAR(corner.b, fills[k].b, 3) << k;
    }
    EXPECT_STREQ(g_type_name(FNGETCAIROSURFACEGTYPE()), "CairoSurface");
}

// GDK reads GDK_SCALE once, when GTK starts: the test runs in a process started with it.
TEST(IconsAtScaleTwo, ProgramIconIsLoadedAtDevicePixelsNotScaledUp) {
    REQUIRE_DISPLAY();
    // The parent process returns here once the child has run; only the child, started with the
    // variable set, goes on to the checks.
    if (RerunInChild({{"GDK_SCALE", "2"}})) return;
    ASSERT_EQ(FNGETIDEUISCALEFACTOR(), 2);
    // The program's own "save" picture from the build folder's res tree.
    std::string exe = FNGETEXEDIR();
    std::string src48 = std::string(ZUNVAR_BUILD_DIR) + "/res/48x48/actions/save.png";
    ASSERT_TRUE(FileExists(src48));
    std::string here = exe + "/res/48x48/actions";
    g_mkdir_with_parents(here.c_str(), 0755);
    // The copy goes into 48x48 only. An icon of 24 units at scale 2 needs 48 device pixels, so
    // this picture fits without any scaling.
    std::string mine = here + "/zvt-scale-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(WriteFile(mine, ReadFile(src48)));

    GtkWidget* img = g_object_ref_sink(FNLOADNAMEDICONWIDGET("zvt-scale-" + std::to_string(getpid()), 24));
    ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(img)), GTK_IMAGE_SURFACE);
    cairo_surface_t* surf = nullptr;
    // g_object_get hands out a reference of its own, which is why the surface is destroyed at the
    // end.
    g_object_get(img, "surface", &surf, nullptr);
    ASSERT_NE(surf, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(surf), 48);
    double sx = 0, sy = 0;
    // 48 pixels at device scale 2 take up 24 units on screen, the size that was asked for.
    cairo_surface_get_device_scale(surf, &sx, &sy);
    EXPECT_EQ(sx, 2.0);
    // Pixel for pixel the 48-pixel design, not a 24-pixel picture blown up.
    GdkPixbuf* want = gdk_pixbuf_new_from_file(src48.c_str(), nullptr);
    ASSERT_NE(want, nullptr);
    int differing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            // The step of 4 and the alpha read from p[3] rely on the picture having four channels.
            const guchar* p = gdk_pixbuf_get_pixels(want) + y * gdk_pixbuf_get_rowstride(want) + x * 4;
            if (p[3] != 255) continue;  // compare opaque pixels (the surface holds premultiplied colour)
            Rgb got = SurfacePixel(surf, x, y);
            // A channel may differ by up to 2; a picture enlarged from 24 pixels would differ by
            // more along its edges.
            if (std::abs(got.r - p[0]) > 2 || std::abs(got.g - p[1]) > 2 || std::abs(got.b - p[2]) > 2) ++differing;
        }
    EXPECT_EQ(differing, 0);
    g_object_unref(want);
    cairo_surface_destroy(surf);
    g_object_unref(img);

    cairo_surface_t* badge = FNGETSYMBOLBADGESURFACE(1);
    EXPECT_EQ(cairo_image_surface_get_width(badge), 32);
    cairo_surface_t* named = FNLOADNAMEDICONSURFACE("zvt-scale-" + std::to_string(getpid()), 16);
    ASSERT_NE(named, nullptr);
    // 16 units at scale 2 make 32 device pixels, so here the 48-pixel picture is scaled down.
    EXPECT_EQ(cairo_image_surface_get_width(named), 32);
    unlink(mine.c_str());
}
