/*
 * Loads, draws and caches the icons of the user interface as pixbufs, cairo surfaces and image
 * widgets. A named icon is sought in the "res" folders beside the program and then in the GTK icon
 * theme; a toolbar picture may first come from a file. Functions that give widgets or surfaces
 * take a logical size and multiply it by the screen's scale factor, while those that give pixbufs
 * take real pixels. Ownership differs: cached pixbufs and surfaces stay with the caches here,
 * while new widgets and the results of FNLOADICONPIXBUF go to the caller. The caches are plain
 * statics without a lock, so calls must not overlap between threads.
 */
#include "shell/ui_icons.h"

#include <cairo-gobject.h>

#include <array>
#include <initializer_list>
#include <cmath>
#include <unordered_map>

#include "debugger/dbg_core.h"
#include "project/project_core.h"
#include "shell/zunvar.h"

// Cached objects are never evicted: callers keep the pointers they were given.
static std::unordered_map<std::string, GdkPixbuf*> g_pixbuf_cache;
// Keys look like "save:16@2": name, logical size and scale. Surfaces made for an earlier scale
// stay, so pointers handed out before a scale change remain valid.
static std::unordered_map<std::string, cairo_surface_t*> g_surface_cache;

static std::array<cairo_surface_t*, 5> g_badges{};
// 0 means nothing drawn yet; FNGETIDEUISCALEFACTOR never returns less than 1, so the first request
// always draws.
static intptr_t g_badge_scale = 0;
static std::array<cairo_surface_t*, 5> g_status{};
// One set is kept, for the size and scale last asked for.
static intptr_t g_status_size = 0;
static intptr_t g_status_scale = 0;

// "save.png" names the same program icon as "save"; ".hidden" keeps its dot.
static std::string strip_extension(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

static bool is_regular_file(const std::string& os_path) {
    return !os_path.empty() && g_file_test(os_path.c_str(), G_FILE_TEST_IS_REGULAR);
}

namespace {

// GTK's built-in theme draws check and radio marks from SVG first, which loads the SVG renderer
// (several MB resident) as soon as one checked box is shown; its own bitmap forms look the same.
void use_bitmap_check_marks() {
    const char* assets = "/org/gtk/libgtk/theme/Adwaita/assets/";
    const char* names[] = {"check-symbolic.symbolic.png", "bullet-symbolic.symbolic.png", "dash-symbolic.symbolic.png"};
    // All three pictures must exist in the GTK resources. If one is absent nothing is installed,
    // since a rule pointing to it would leave a checked box without its mark.
    for (const char* n : names)
        if (!g_resources_get_info((std::string(assets) + n).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr,
                                  nullptr))
            return;
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    // Builds one rule body. The recolouring paints the symbolic picture in the widget's own text
    // colour, so marks still follow theme and state.
    auto source = [&](const char* n) {
        return std::string("{ -gtk-icon-source: -gtk-recolor(url(\"resource://") + assets + n + "\")); }\n";
    };
    std::string css = "check:checked " + source(names[0]) + "check:indeterminate " + source(names[2]) +
                      "radio:checked " + source(names[1]) + "radio:indeterminate " + source(names[2]);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), (gssize)css.size(), nullptr);
    // Application priority beats the theme's own rules, while a user's style sheet still beats
    // this one.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider.
    g_object_unref(provider);
}

}  // namespace

void SUBINITICONSSYSTEM() {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (!theme) return;
    std::string res = FNDBGUTF8TOOSPATH(FNNORMALIZESLASHES(FNGETEXEDIR()) + "/res");
    // Appended, so folders already on the search path come first. FNTRYLOADBUNDLEDRESPIXBUF reads
    // the "res" folder directly and does not depend on this order.
    gtk_icon_theme_append_search_path(theme, res.c_str());
    use_bitmap_check_marks();
}

// The result is at least 1, so callers can multiply sizes by it without a check of their own.
intptr_t FNGETIDEUISCALEFACTOR() {
    if (G_TIDE.MAINWINDOW) {
        int s = gtk_widget_get_scale_factor(G_TIDE.MAINWINDOW);
        if (s > 0) return s;
    }
    // Used while there is no main window yet: the root window then gives the scale.
    GdkScreen* screen = gdk_screen_get_default();
    if (screen) {
        GdkWindow* root = gdk_screen_get_root_window(screen);
        if (root) {
            int s = gdk_window_get_scale_factor(root);
            return s < 1 ? 1 : s;
        }
    }
    return 1;
}

// size is in real pixels, so callers that know a logical size multiply it by the scale first. The
// pixbuf returned is a new one that the caller must unref.
GdkPixbuf* FNTRYLOADBUNDLEDRESPIXBUF(const std::string& name, intptr_t size) {
    std::string n = strip_extension(FNTRIMBLANKS(name));
    if (n.empty() || size <= 0) return nullptr;
    // Each order starts with the nearest folder that is large enough, then larger ones, and only
    // then smaller ones, because shrinking a bitmap looks better than enlarging it. Size 20 tries
    // 24x24, 32x32, 48x48 and last 16x16. Above 48 nothing is large enough, so the order simply
    // goes downwards from 48x48.
    static const char* const by16[] = {"16x16", "24x24", "32x32", "48x48"};
    static const char* const by24[] = {"24x24", "32x32", "48x48", "16x16"};
    static const char* const by32[] = {"32x32", "48x48", "24x24", "16x16"};
    static const char* const by48[] = {"48x48", "32x32", "24x24", "16x16"};
    const char* const* order = size <= 16 ? by16 : size <= 24 ? by24 : size <= 32 ? by32 : by48;
    std::string base = FNNORMALIZESLASHES(FNGETEXEDIR()) + "/res/";
    for (int i = 0; i < 4; ++i) {
        std::string path = FNDBGUTF8TOOSPATH(base + order[i] + "/actions/" + n + ".png");
        if (!is_regular_file(path)) continue;
        // A picture that does not load (corrupt, not a PNG) just moves on to the next folder.
        GdkPixbuf* pb = gdk_pixbuf_new_from_file_at_scale(path.c_str(), (int)size, (int)size, TRUE, nullptr);
        if (pb) return pb;
    }
    return nullptr;
}

// Leaves the caller's reference to the pixbuf alone; image_taking_pixbuf is the variant that drops
// it.
GtkWidget* FNCREATEIMAGEWIDGETFROMSCALEDPIXBUF(GdkPixbuf* pixbuf, intptr_t scale) {
    if (!pixbuf) return nullptr;
    // An image made straight from a pixbuf shows one picture pixel per logical pixel, so a
    // 32-pixel icon at scale 2 would come out twice too large. The surface carries the scale and
    // shows it as 16 logical pixels with full detail.
    if (scale > 1) {
        cairo_surface_t* surf = gdk_cairo_surface_create_from_pixbuf(pixbuf, (int)scale, nullptr);
        if (surf && cairo_surface_status(surf) == CAIRO_STATUS_SUCCESS) {
            GtkWidget* img = gtk_image_new_from_surface(surf);
            // The image widget keeps its own reference to the surface.
            cairo_surface_destroy(surf);
            return img;
        }
        if (surf) cairo_surface_destroy(surf);
    }
    // Reached at scale 1, and also when the surface could not be made; the icon is then shown
    // larger rather than not at all.
    return gtk_image_new_from_pixbuf(pixbuf);
}

static GdkPixbuf* load_file_pixbuf(const std::string& path, intptr_t pixels) {
    std::string os = FNDBGUTF8TOOSPATH(FNNORMALIZESLASHES(path));
    // gdk-pixbuf refuses a size of 0 and reads -1 as "no limit", so neither may reach it.
    if (pixels <= 0 || !is_regular_file(os)) return nullptr;
    // The aspect ratio is kept: a 64x32 picture asked for at 16 pixels comes back as 16x8.
    return gdk_pixbuf_new_from_file_at_scale(os.c_str(), (int)pixels, (int)pixels, TRUE, nullptr);
}

// Hands a pixbuf of the caller's to an image widget at scale s and drops the pixbuf.
static GtkWidget* image_taking_pixbuf(GdkPixbuf* pb, intptr_t s) {
    // Passing null through lets callers wrap a load in this call and test just the widget.
    if (!pb) return nullptr;
    GtkWidget* img = FNCREATEIMAGEWIDGETFROMSCALEDPIXBUF(pb, s);
    g_object_unref(pb);
    return img;
}

GtkWidget* FNTRYLOADPIXBUFIMAGEFROMFILE(const std::string& path, intptr_t size) {
    intptr_t s = FNGETIDEUISCALEFACTOR();
    // Size 16 at scale 2 loads 32 pixels, which the widget then shows as 16 logical ones.
    return image_taking_pixbuf(load_file_pixbuf(path, size * s), s);
}

// Returns a pixbuf that the cache owns: the caller must not unref it, and must take a reference of
// its own before giving it to code that will. size is in real pixels.
GdkPixbuf* FNLOADNAMEDICONPIXBUF(const std::string& name, intptr_t size) {
    std::string n = FNTRIMBLANKS(name);
    if (n.empty()) return nullptr;
    // "Save" at 16 becomes "save:16", so spellings that differ in case share an entry. The lookup
    // below uses the name as given, so the first spelling that loads decides the picture for the
    // others.
    std::string key = FNASCIILOWER(n) + ":" + std::to_string(size);
    auto hit = g_pixbuf_cache.find(key);
    if (hit != g_pixbuf_cache.end()) return hit->second;
    GdkPixbuf* pb = FNTRYLOADBUNDLEDRESPIXBUF(n, size);
    if (!pb && size > 0) {
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        if (theme) pb = gtk_icon_theme_load_icon(theme, n.c_str(), (int)size, (GtkIconLookupFlags)0, nullptr);
    }
    // A failure is not remembered: an unknown name is searched for again on every call.
    if (!pb) return nullptr;
    // The cache takes over the reference that the loader returned.
    g_pixbuf_cache.emplace(key, pb);
    return pb;
}

// Takes everything it needs from the widget itself, so the first drawing and both signal handlers
// can share it.
static void draw_symbolic_icon(GtkWidget* img) {
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(img), "zv_icon_name"));
    int pixels = gtk_image_get_pixel_size(GTK_IMAGE(img));
    int scale = gtk_widget_get_scale_factor(img);
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    // Without SVG the lookup accepts only bitmap forms, which keeps the SVG renderer from being
    // loaded. The forced size scales a bitmap of another size to exactly the pixels asked for.
    auto flags = (GtkIconLookupFlags)(GTK_ICON_LOOKUP_NO_SVG | GTK_ICON_LOOKUP_FORCE_SIZE);
    GtkIconInfo* info = theme ? gtk_icon_theme_lookup_icon_for_scale(theme, name, pixels, scale, flags) : nullptr;
    // The colours come from the style context at this moment and are baked into the pixels, which
    // is why a style change needs a new drawing.
    GdkPixbuf* pb =
        info ? gtk_icon_info_load_symbolic_for_context(info, gtk_widget_get_style_context(img), nullptr, nullptr)
             : nullptr;
    if (info) g_object_unref(info);
    cairo_surface_t* surf = pb ? gdk_cairo_surface_create_from_pixbuf(pb, scale, nullptr) : nullptr;
    // When there is no bitmap form, GTK gets the name and draws the icon its own way; the pixel
    // size set on the widget then overrides the menu size given here.
    if (surf) gtk_image_set_from_surface(GTK_IMAGE(img), surf);
    else gtk_image_set_from_icon_name(GTK_IMAGE(img), name, GTK_ICON_SIZE_MENU);
    if (surf) cairo_surface_destroy(surf);
    if (pb) g_object_unref(pb);
}

static void CBONSYMBOLICICONSTYLEUPDATED(GtkWidget* img, gpointer) { draw_symbolic_icon(img); }

static void CBONSYMBOLICICONSCALECHANGED(GObject* img, GParamSpec*, gpointer) {
    draw_symbolic_icon(GTK_WIDGET(img));
}

GtkWidget* FNCREATESYMBOLICICONIMAGE(const char* name, intptr_t pixels) {
    GtkWidget* img = gtk_image_new();
    // The name and the pixel size must be set before the first drawing, which reads both back from
    // the widget. The widget owns the copied name and frees it at its end.
    g_object_set_data_full(G_OBJECT(img), "zv_icon_name", g_strdup(name), g_free);
    gtk_image_set_pixel_size(GTK_IMAGE(img), (gint)pixels);
    draw_symbolic_icon(img);
    // The colour follows the widget's state and theme; the picture follows the screen's scale.
    g_signal_connect(img, "style-updated", G_CALLBACK(CBONSYMBOLICICONSTYLEUPDATED), nullptr);
    g_signal_connect(img, "notify::scale-factor", G_CALLBACK(CBONSYMBOLICICONSCALECHANGED), nullptr);
    return img;
}

// GTK has fixed size classes, by default 16, 24 and 32 pixels for the three used here. A request
// for 20 thus gets the 24-pixel class.
static GtkIconSize gtk_size_for(intptr_t size) {
    if (size >= 32) return GTK_ICON_SIZE_DND;
    if (size <= 16) return GTK_ICON_SIZE_MENU;
    return GTK_ICON_SIZE_LARGE_TOOLBAR;
}

// Returns null only for a blank name. At scale 1 the theme is left to the last step, where GTK
// looks the name up itself; at higher scales the theme's picture is first loaded with the full
// number of pixels.
GtkWidget* FNLOADNAMEDICONWIDGET(const std::string& name, intptr_t size) {
    std::string n = FNTRIMBLANKS(name);
    if (n.empty()) return nullptr;
    intptr_t s = FNGETIDEUISCALEFACTOR();
    if (GtkWidget* img = image_taking_pixbuf(FNTRYLOADBUNDLEDRESPIXBUF(n, size * s), s)) return img;
    if (s > 1 && size > 0) {
        GtkIconTheme* theme = gtk_icon_theme_get_default();
        GdkPixbuf* pb =
            theme ? gtk_icon_theme_load_icon(theme, n.c_str(), (int)(size * s), (GtkIconLookupFlags)0, nullptr)
                  : nullptr;
        if (GtkWidget* img = image_taking_pixbuf(pb, s)) return img;
    }
    // GTK draws its own "missing image" picture for a name no theme knows.
    return gtk_image_new_from_icon_name(n.c_str(), gtk_size_for(size));
}

// The three places a toolbar picture file may be: as given, beside the program, in its icons folder.
static std::array<std::string, 3> picture_candidates(const std::string& file) {
    std::string exe = FNNORMALIZESLASHES(FNGETEXEDIR());
    // The first entry, when relative, depends on the current directory; the other two do not.
    return {file, exe + "/" + file, exe + "/icons/" + file};
}

// A file wins over a name: the three places are tried first, then a bundled icon called like the
// file, and only then the name. Null comes back only when the file gives nothing and the name is
// blank.
GtkWidget* FNLOADICONWIDGET(const std::string& file, const std::string& name, intptr_t size) {
    intptr_t s = FNGETIDEUISCALEFACTOR();
    std::string f = FNNORMALIZESLASHES(FNTRIMBLANKS(file));
    if (!f.empty()) {
        for (const auto& path : picture_candidates(f))
            if (GtkWidget* img = FNTRYLOADPIXBUFIMAGEFROMFILE(path, size)) return img;
        if (GtkWidget* img = image_taking_pixbuf(FNTRYLOADBUNDLEDRESPIXBUF(FNEXTRACTFILENAME(f), size * s), s))
            return img;
    }
    if (FNTRIMBLANKS(name).empty()) return nullptr;
    if (GtkWidget* img = image_taking_pixbuf(FNTRYLOADBUNDLEDRESPIXBUF(name, size * s), s)) return img;
    return FNLOADNAMEDICONWIDGET(name, size);
}

// size is in real pixels here; no scale is applied. Whichever branch succeeds, the caller owns one
// reference and must drop it.
GdkPixbuf* FNLOADICONPIXBUF(const std::string& file, const std::string& name, intptr_t size) {
    std::string f = FNNORMALIZESLASHES(FNTRIMBLANKS(file));
    if (!f.empty()) {
        for (const auto& path : picture_candidates(f))
            if (GdkPixbuf* pb = load_file_pixbuf(path, size)) return pb;
        if (GdkPixbuf* pb = FNTRYLOADBUNDLEDRESPIXBUF(FNEXTRACTFILENAME(f), size)) return pb;
    }
    if (FNTRIMBLANKS(name).empty()) return nullptr;
    GdkPixbuf* pb = FNLOADNAMEDICONPIXBUF(name, size);
    // The cached pixbuf belongs to the cache, so a reference is added to match the other branches,
    // which return new pixbufs. Without it the caller's unref would free the cache's copy.
    return pb ? GDK_PIXBUF(g_object_ref(pb)) : nullptr;
}

// The cache owns the surface; a caller that hands it to code that destroys it must add a reference
// first.
cairo_surface_t* FNLOADNAMEDICONSURFACE(const std::string& name, intptr_t size) {
    std::string n = FNTRIMBLANKS(name);
    if (n.empty()) return nullptr;
    intptr_t s = FNGETIDEUISCALEFACTOR();
    std::string key = FNASCIILOWER(n) + ":" + std::to_string(size) + "@" + std::to_string(s);
    auto hit = g_surface_cache.find(key);
    if (hit != g_surface_cache.end()) return hit->second;
    // The pixbuf is cached under its real pixel size: "save" at 16 and scale 2 is stored there as
    // "save:32".
    GdkPixbuf* pb = FNLOADNAMEDICONPIXBUF(n, size * s);
    if (!pb) return nullptr;
    cairo_surface_t* surf = gdk_cairo_surface_create_from_pixbuf(pb, (int)s, nullptr);
    if (!surf) return nullptr;
    // Cairo reports trouble through a surface in an error state; such a surface must still be
    // destroyed, and it must not enter the cache.
    if (cairo_surface_status(surf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surf);
        return nullptr;
    }
    g_surface_cache.emplace(key, surf);
    return surf;
}

GType FNGETCAIROSURFACEGTYPE() {
    static GType type = 0;
    // A type name can be registered only once in a process, so a type already registered under
    // this name is taken first. A result of 0 means no such type yet.
    if (!type) type = g_type_from_name("CairoSurface");
    if (!type) type = cairo_gobject_surface_get_type();
    return type;
}

// A device-scaled ARGB surface of logical size x size with its drawing context; null on failure.
static cairo_surface_t* new_scaled_surface(intptr_t size, intptr_t s, cairo_t** cr_out) {
    *cr_out = nullptr;
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int)(size * s), (int)(size * s));
    // cairo_image_surface_create never returns null, so only the status shows a failure, for
    // example a size that is too large.
    if (cairo_surface_status(surf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surf);
        return nullptr;
    }
    // Lets the drawing code keep logical coordinates: with size 16 and scale 2 there are 32x32
    // pixels, and the point (8, 8) is still the centre.
    cairo_surface_set_device_scale(surf, (double)s, (double)s);
    cairo_t* cr = cairo_create(surf);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surf);
        return nullptr;
    }
    *cr_out = cr;
    return surf;
}

struct TRGB {
    double r, g, b;
};

static void fill_and_stroke(cairo_t* cr, TRGB fill, TRGB border) {
    cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
    // Keeps the path for the border; the stroke below then clears it, so whatever is drawn next
    // starts with an empty path.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, border.r, border.g, border.b);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

static cairo_surface_t* draw_badge(intptr_t kind, intptr_t s) {
    struct TBADGE {
        const char* letter;
        TRGB fill, border;
    };
    // Row 0 only makes the index equal the kind. It is never drawn, since kind 0 is answered with
    // a folder icon.
    static const TBADGE badges[5] = {
        {"", {0, 0, 0}, {0, 0, 0}},
        {"P", {0.231, 0.51, 0.965}, {0.145, 0.388, 0.922}},
        {"T", {0.063, 0.725, 0.506}, {0.02, 0.588, 0.412}},
        {"V", {0.961, 0.62, 0.043}, {0.851, 0.467, 0.024}},
        {"M", {0.545, 0.361, 0.965}, {0.486, 0.227, 0.929}},
    };
    cairo_t* cr = nullptr;
    cairo_surface_t* surf = new_scaled_surface(16, s, &cr);
    if (!surf) return nullptr;
    const double r = 2.2;
    // A rounded square from 2 to 14 on the 16-unit grid: the corner centres lie at 4.2 and 11.8,
    // and the radius of 2.2 reaches 2 and 14. Cairo joins each arc to the one before with a
    // straight line, so the arcs must stay in this clockwise order.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 11.8, 4.2, r, -M_PI / 2, 0);
    cairo_arc(cr, 11.8, 11.8, r, 0, M_PI / 2);
    cairo_arc(cr, 4.2, 11.8, r, M_PI / 2, M_PI);
    cairo_arc(cr, 4.2, 4.2, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    fill_and_stroke(cr, badges[kind].fill, badges[kind].border);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 9.5);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, badges[kind].letter, &ext);
    // Centres the ink of the letter, not its advance box. With a width of 6 and a bearing of 1 the
    // origin goes to 8 - (3 + 1) = 4, so the ink runs from 5 to 11 around 8.
    cairo_move_to(cr, 8 - (ext.width * 0.5 + ext.x_bearing), 8 - (ext.height * 0.5 + ext.y_bearing));
    cairo_show_text(cr, badges[kind].letter);
    cairo_destroy(cr);
    return surf;
}

// Drops only the references held here; a surface that a widget has referenced lives on. The nulls
// keep a later call from destroying the same surface twice.
static void destroy_set(std::array<cairo_surface_t*, 5>& set) {
    for (auto& surf : set) {
        if (surf) cairo_surface_destroy(surf);
        surf = nullptr;
    }
}

cairo_surface_t* FNGETSYMBOLBADGESURFACE(intptr_t kind) {
    if (kind == 0) return FNLOADNAMEDICONSURFACE("folder", 16);
    if (kind < 1 || kind > 4) return nullptr;
    intptr_t s = FNGETIDEUISCALEFACTOR();
    // A new scale replaces the whole set, so a caller that keeps a badge must hold its own
    // reference. One that failed to draw stays null until the scale changes again.
    if (s != g_badge_scale) {
        destroy_set(g_badges);
        for (intptr_t k = 1; k <= 4; ++k) g_badges[k] = draw_badge(k, s);
        g_badge_scale = s;
    }
    return g_badges[kind];
}

struct TPOINT {
    double x, y;
};

// The points are on the 16-unit grid, and so is the width: it grows with the icon.
static void stroke_polyline(cairo_t* cr, double width, std::initializer_list<TPOINT> pts) {
    cairo_set_line_width(cr, width);
    bool first = true;
    for (const TPOINT& p : pts) {
        if (first)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
        first = false;
    }
    cairo_stroke(cr);
}

// Expects an empty path: with a current point, cairo_arc would first add a line from there to the
// circle. The fill empties the path again.
static void fill_dot(cairo_t* cr, double x, double y) {
    cairo_arc(cr, x, y, 0.95, 0, 2 * M_PI);
    cairo_fill(cr);
}

// Draws the white sign over a finished body: a cross for 1, an exclamation mark for 2, a tick for
// 3 and a letter "i" otherwise. The body's path must already be used up, or the first stroke would
// include it.
static void draw_status_mark(cairo_t* cr, intptr_t kind) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    switch (kind) {
    case 1:
        stroke_polyline(cr, 1.8, {{5.5, 5.5}, {10.5, 10.5}});
        stroke_polyline(cr, 1.8, {{10.5, 5.5}, {5.5, 10.5}});
        break;
    case 2:
        stroke_polyline(cr, 1.7, {{8, 6}, {8, 9.6}});
        fill_dot(cr, 8, 11.8);
        break;
    case 3:
        stroke_polyline(cr, 1.8, {{5, 8.2}, {7.1, 10.4}, {11.2, 5.6}});
        break;
    default:
        fill_dot(cr, 8, 5.1);
        stroke_polyline(cr, 1.7, {{8, 7.3}, {8, 11.2}});
        break;
    }
}

static cairo_surface_t* draw_status(intptr_t kind, intptr_t size, intptr_t s) {
    static const TRGB fills[5] = {
        {0, 0, 0}, {0.937, 0.267, 0.267}, {0.961, 0.62, 0.043}, {0.133, 0.773, 0.369}, {0.231, 0.51, 0.965}};
    static const TRGB borders[5] = {
        {0, 0, 0}, {0.725, 0.11, 0.11}, {0.706, 0.325, 0.035}, {0.082, 0.502, 0.239}, {0.114, 0.306, 0.847}};
    cairo_t* cr = nullptr;
    cairo_surface_t* surf = new_scaled_surface(size, s, &cr);
    if (!surf) return nullptr;
    // 0.0625 is 1/16: the shapes are designed on a 16-unit grid and stretched to size. Size 32
    // gives a factor of 2, so the radius of 6.2 becomes 12.4 and the border 2 wide. The device
    // scale of the surface comes on top of that.
    cairo_scale(cr, size * 0.0625, size * 0.0625);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (kind == 2) {
        cairo_move_to(cr, 8, 2);
        cairo_line_to(cr, 14.5, 13.8);
        cairo_line_to(cr, 1.5, 13.8);
        cairo_close_path(cr);  // the body: filled and stroked below
    } else {
        // With half the border the circle reaches from 1.3 to 14.7 and is not cut off at the edge
        // of the 16-unit grid.
        cairo_arc(cr, 8, 8, 6.2, 0, 2 * M_PI);
    }
    fill_and_stroke(cr, fills[kind], borders[kind]);
    draw_status_mark(cr, kind);
    cairo_destroy(cr);
    return surf;
}

cairo_surface_t* FNGETBUILDSTATUSSURFACESIZED(intptr_t kind, intptr_t size) {
    if (kind < 1 || kind > 4 || size <= 0) return nullptr;
    intptr_t s = FNGETIDEUISCALEFACTOR();
    // Any change of size or scale destroys all four surfaces: asking for 24 after 16 ends the set
    // for 16. A caller that keeps a surface must therefore reference it, and alternating between
    // two sizes redraws the set each time.
    if (s != g_status_scale || size != g_status_size) {
        destroy_set(g_status);
        for (intptr_t k = 1; k <= 4; ++k) g_status[k] = draw_status(k, size, s);
        g_status_size = size;
        g_status_scale = s;
    }
    return g_status[kind];
}

cairo_surface_t* FNGETBUILDSTATUSSURFACE(intptr_t kind) { return FNGETBUILDSTATUSSURFACESIZED(kind, 16); }
