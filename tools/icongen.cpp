// Draws the program's own toolbar pictures and the About logo as PNG files.
// Built and run by hand when a picture changes; the PNGs are committed under data/res:
//   g++ -std=c++20 -O2 tools/icongen.cpp $(pkg-config --cflags --libs cairo) -o /tmp/icongen
//   /tmp/icongen data/res
// Every glyph is drawn in a 16 x 16 design space and scaled to each size, so the
// 16, 24, 32 and 48 pixel pictures are each rendered at their own size.
#include <cairo.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Builds small pictures from cairo paths. Helpers such as polygon and fill_stroke make simple
// shapes, larger helpers combine them into motifs such as page or gear, and glyphs() pairs an
// output name with a function that paints these motifs back to front. main runs that table at four
// sizes, scaling the context before the glyph draws, and write_png gives each picture its own
// surface and context. Line caps, joins and other settings therefore last until the end of one
// picture but do not reach the next.
struct Rgb {
    double r, g, b;
};

const Rgb kInk{0.22, 0.25, 0.30};
const Rgb kPaper{0.98, 0.98, 0.99};
const Rgb kBlue{0.23, 0.51, 0.96};
const Rgb kBlueDark{0.11, 0.31, 0.85};
const Rgb kGreen{0.13, 0.70, 0.37};
const Rgb kGreenDark{0.08, 0.50, 0.24};
const Rgb kYellow{0.98, 0.75, 0.18};
const Rgb kYellowDark{0.80, 0.55, 0.05};
const Rgb kRed{0.90, 0.27, 0.27};
const Rgb kRedDark{0.70, 0.11, 0.11};
const Rgb kGrey{0.55, 0.58, 0.63};
const Rgb kGreyDark{0.35, 0.38, 0.43};
const Rgb kOrange{0.96, 0.55, 0.10};

void set(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

struct Pt {
    double x, y;
};

// A closed path through the points, left for the caller to fill or stroke.
void polygon(cairo_t* cr, std::initializer_list<Pt> pts) {
    // The first point must be a move: a line would join the shape to any current point left on the
    // path.
    bool first = true;
    for (const Pt& p : pts) {
        if (first)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
        first = false;
    }
    cairo_close_path(cr);
}

// The preserving fill keeps the path for the outline, and the stroke then clears it for the next
// shape. The outline is centred on the path: an edge at x = 2.5 with w = 1 covers 2 to 3, exactly
// one pixel column in the 16 pixel picture.
void fill_stroke(cairo_t* cr, Rgb fill, Rgb line, double w = 1.0) {
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, line);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
}

void round_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Strokes and clears the whole current path, so call it between shapes, not while one is being
// built. The cap in force applies: a round one adds w / 2 at both ends.
void line(cairo_t* cr, double x1, double y1, double x2, double y2, Rgb c, double w) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    set(cr, c);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
}

// A sheet of paper with a folded corner.
void page(cairo_t* cr, double x, double y, double w, double h) {
    double f = 3.0;
    polygon(cr, {{x, y}, {x + w - f, y}, {x + w, y + f}, {x + w, y + h}, {x, y + h}});
    fill_stroke(cr, kPaper, kInk);
    // The outline above already cuts the corner off diagonally; these two segments add the flap's
    // inner edges.
    cairo_move_to(cr, x + w - f, y);
    cairo_line_to(cr, x + w - f, y + f);
    cairo_line_to(cr, x + w, y + f);
    set(cr, kInk);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void text_lines(cairo_t* cr, double x, double y, int n, double w, Rgb c) {
    // Odd rows are 2 units shorter, for a ragged right edge: n = 3 and w = 4 give lengths 4, 2, 4.
    for (int i = 0; i < n; ++i) line(cr, x, y + i * 2.5, x + (i % 2 ? w - 2 : w), y + i * 2.5, c, 1.0);
}

// With its outline the disc reaches 3.8 from the centre, so a centre at 11.5 ends at 15.3, inside
// the 16 unit space.
void plus_badge(cairo_t* cr, double cx, double cy) {
    cairo_arc(cr, cx, cy, 3.3, 0, 2 * M_PI);
    fill_stroke(cr, kGreen, kGreenDark);
    line(cr, cx - 1.8, cy, cx + 1.8, cy, kPaper, 1.3);
    line(cr, cx, cy - 1.8, cx, cy + 1.8, kPaper, 1.3);
}

void cross_badge(cairo_t* cr, double cx, double cy) {
    cairo_arc(cr, cx, cy, 3.3, 0, 2 * M_PI);
    fill_stroke(cr, kRed, kRedDark);
    line(cr, cx - 1.4, cy - 1.4, cx + 1.4, cy + 1.4, kPaper, 1.3);
    line(cr, cx + 1.4, cy - 1.4, cx - 1.4, cy + 1.4, kPaper, 1.3);
}

void floppy(cairo_t* cr, double x, double y, double s) {
    polygon(cr, {{x, y}, {x + s - 2, y}, {x + s, y + 2}, {x + s, y + s}, {x, y + s}});
    fill_stroke(cr, kBlue, kBlueDark);
    // The 0.5 offset keeps this panel off the inner half of the 1 unit border. The lower panel's
    // height loses 0.5 for the same reason: with s = 13 it runs from 7.54 to 12.5.
    cairo_rectangle(cr, x + s * 0.25, y + 0.5, s * 0.5, s * 0.32);
    set(cr, kPaper);
    cairo_fill(cr);
    cairo_rectangle(cr, x + s * 0.2, y + s * 0.58, s * 0.6, s * 0.42 - 0.5);
    set(cr, kPaper);
    cairo_fill(cr);
    line(cr, x + s * 0.3, y + s * 0.72, x + s * 0.7, y + s * 0.72, kGrey, 0.8);
}

// The darker back goes first; the front flap then covers it from y = 7 down, leaving the tab and
// top strip visible.
void folder(cairo_t* cr) {
    polygon(cr, {{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 13}, {1.5, 13}});
    fill_stroke(cr, kYellowDark, kYellowDark);
    polygon(cr, {{3.5, 7}, {15, 7}, {13, 13}, {1.5, 13}});
    fill_stroke(cr, kYellow, kYellowDark);
}

// A curved arrow; dir -1 points left (undo), +1 right (redo).
void curved_arrow(cairo_t* cr, int dir) {
    cairo_save(cr);
    // Mirrors the left-pointing drawing: x becomes 16 - x, so the tip at 1.5 lands at 14.5. The
    // restore at the end undoes this and the round cap.
    if (dir > 0) {
        cairo_translate(cr, 16, 0);
        cairo_scale(cr, -1, 1);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Runs from (8.5, 5) round the right side to (8.5, 14), then left to x = 5. The round cap at
    // the start reaches x = 7.4, just where the outline of the arrowhead ends.
    cairo_arc(cr, 8.5, 9.5, 4.5, -M_PI / 2, M_PI / 2);
    cairo_line_to(cr, 5, 14);
    set(cr, kBlue);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    polygon(cr, {{1.5, 5}, {7, 1}, {7, 9}});
    fill_stroke(cr, kBlue, kBlueDark, 0.8);
    cairo_restore(cr);
}

// The handle is drawn first so that the opaque lens covers its inner end. With centre 6.5 and r =
// 4.5 it ends at 14.6, or 15.8 with its cap. The round cap stays set for whatever the caller draws
// next.
void magnifier(cairo_t* cr, double cx, double cy, double r) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    line(cr, cx + r * 0.7, cy + r * 0.7, cx + r * 1.8, cy + r * 1.8, kGreyDark, 2.4);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.75, 0.87, 1.0, 1.0);
    cairo_fill_preserve(cr);
    set(cr, kInk);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void ribbon(cairo_t* cr, double x, double w, Rgb fill, Rgb edge) {
    polygon(cr, {{x, 1.5}, {x + w, 1.5}, {x + w, 14}, {x + w / 2, 10.5}, {x, 14}});
    fill_stroke(cr, fill, edge);
}

void small_arrow(cairo_t* cr, double cx, double cy, int dir) {
    polygon(cr, {{cx + 3.2 * dir, cy}, {cx - 1.5 * dir, cy - 3.5}, {cx - 1.5 * dir, cy + 3.5}});
    fill_stroke(cr, kGreen, kGreenDark, 0.8);
}

// Walks 16 steps of 22.5 degrees, even ones at radius r and odd ones at 0.72 r. The line from one
// step's end to the next step's start forms the side of a tooth.
void gear(cairo_t* cr, double cx, double cy, double r) {
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        double a0 = i * M_PI / teeth, a1 = (i + 1) * M_PI / teeth;
        double rr = (i % 2 == 0) ? r : r * 0.72;
        if (i == 0) cairo_move_to(cr, cx + rr * cos(a0), cy + rr * sin(a0));
        cairo_line_to(cr, cx + rr * cos(a0), cy + rr * sin(a0));
        cairo_line_to(cr, cx + rr * cos(a1), cy + rr * sin(a1));
    }
    cairo_close_path(cr);
    // Starts the hole as a separate subpath, without a line from the rim. Under the even-odd rule
    // the area inside both outlines stays unfilled.
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, cx, cy, r * 0.3, 2 * M_PI, 0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    fill_stroke(cr, kGrey, kGreyDark, 0.8);
    // Back to cairo's default, since compile_run goes on to draw on the same context.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// 0.87 is close to half the square root of 3, which makes the triangle nearly equilateral: h = 12
// gives a width of 10.44.
void play(cairo_t* cr, double x, double y, double h) {
    polygon(cr, {{x, y}, {x + h * 0.87, y + h / 2}, {x, y + h}});
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fill_stroke(cr, kGreen, kGreenDark);
}

// A FreeBASIC comment mark in front of text lines.
void apostrophe(cairo_t* cr, double x, double y, Rgb c) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    line(cr, x, y, x - 0.8, y + 3.2, c, 2.0);
}

using Glyph = std::function<void(cairo_t*)>;

// The string becomes the PNG's base name, so renaming an entry renames its file in all four size
// folders. Within an entry, later calls paint over earlier ones.
std::vector<std::pair<std::string, Glyph>> glyphs() {
    return {
        {"new", [](cairo_t* cr) { page(cr, 2.5, 1.5, 9, 12.5); text_lines(cr, 4.5, 6, 2, 4, kGrey); plus_badge(cr, 11.5, 11.5); }},
        {"open", [](cairo_t* cr) { folder(cr); }},
        {"save", [](cairo_t* cr) { floppy(cr, 1.5, 1.5, 13); }},
        {"save_all", [](cairo_t* cr) { floppy(cr, 4.5, 0.8, 10.5); floppy(cr, 1, 4.7, 10.5); }},
        {"undo", [](cairo_t* cr) { curved_arrow(cr, -1); }},
        {"redo", [](cairo_t* cr) { curved_arrow(cr, 1); }},
        {"find", [](cairo_t* cr) { magnifier(cr, 6.5, 6.5, 4.5); }},
        {"replace",
         [](cairo_t* cr) {
             page(cr, 1.5, 1.5, 9, 12);
             text_lines(cr, 3.5, 5, 3, 4, kGrey);
             magnifier(cr, 10.5, 9.5, 3);
         }},
        {"comment",
         [](cairo_t* cr) {
             apostrophe(cr, 2.8, 2.5, kGreen);
             text_lines(cr, 5.5, 3, 5, 9, kInk);
         }},
        {"uncomment",
         [](cairo_t* cr) {
             apostrophe(cr, 2.8, 2.5, kGrey);
             // The red stroke comes after the grey mark so that it crosses it out.
             line(cr, 0.8, 6.5, 4.6, 1.5, kRed, 1.4);
             text_lines(cr, 5.5, 3, 5, 9, kInk);
         }},
        {"encoding",
         [](cairo_t* cr) {
             cairo_arc(cr, 8, 8, 6.3, 0, 2 * M_PI);
             fill_stroke(cr, kBlue, kBlueDark);
             // The scale turns a unit circle into an ellipse 5.2 wide and 12.6 high. Restoring
             // before the stroke keeps the path but not the scale, so the line has an even 0.9
             // width instead of a stretched one.
             cairo_save(cr);
             cairo_translate(cr, 8, 8);
             cairo_scale(cr, 2.6, 6.3);
             cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
             cairo_restore(cr);
             set(cr, kPaper);
             cairo_set_line_width(cr, 0.9);
             cairo_stroke(cr);
             line(cr, 1.7, 8, 14.3, 8, kPaper, 0.9);
             line(cr, 3, 4.8, 13, 4.8, kPaper, 0.8);
             line(cr, 3, 11.2, 13, 11.2, kPaper, 0.8);
         }},
        {"bm_toggle", [](cairo_t* cr) { ribbon(cr, 4, 8, kBlue, kBlueDark); }},
        {"bm_prev", [](cairo_t* cr) { ribbon(cr, 7, 7, kBlue, kBlueDark); small_arrow(cr, 3.5, 8, -1); }},
        {"bm_next", [](cairo_t* cr) { ribbon(cr, 2, 7, kBlue, kBlueDark); small_arrow(cr, 12.5, 8, 1); }},
        {"bm_clear", [](cairo_t* cr) { ribbon(cr, 2.5, 7.5, kBlue, kBlueDark); cross_badge(cr, 11.5, 11.5); }},
        {"compile", [](cairo_t* cr) { gear(cr, 8, 8, 6.5); }},
        {"run", [](cairo_t* cr) { play(cr, 3.5, 2, 12); }},
        {"compile_run", [](cairo_t* cr) { gear(cr, 5.8, 5.8, 5); play(cr, 8, 6.5, 8.5); }},
        {"quick_run",
         [](cairo_t* cr) {
             polygon(cr, {{9.5, 0.8}, {3, 9}, {7.5, 9}, {6, 15.2}, {13, 6.5}, {8.5, 6.5}});
             cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
             fill_stroke(cr, kYellow, kOrange);
         }},
        {"debug",
         [](cairo_t* cr) {
             cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
             // Legs, feelers and head come before the body, which hides their inner parts. The
             // body spans x = 4 to 12, so legs from 2 to 14 stick out on both sides.
             for (double y : {6.5, 9.5, 12.5}) {
                 line(cr, 2, y - 0.8, 14, y - 0.8, kInk, 1.1);
             }
             line(cr, 6, 2, 7, 4, kInk, 1.0);
             line(cr, 10, 2, 9, 4, kInk, 1.0);
             cairo_arc(cr, 8, 5, 2.3, 0, 2 * M_PI);
             fill_stroke(cr, kGreyDark, kInk, 0.8);
             cairo_save(cr);
             cairo_translate(cr, 8, 10);
             cairo_scale(cr, 4, 5);
             cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
             cairo_restore(cr);
             fill_stroke(cr, kRed, kRedDark);
             line(cr, 8, 5.5, 8, 14.5, kRedDark, 0.8);
         }},
        // Theme-named pictures for the panels' buttons, so they come out at their exact size.
        {"edit-copy", [](cairo_t* cr) { page(cr, 1.5, 1.5, 8.5, 10); page(cr, 6, 4.5, 8.5, 10); text_lines(cr, 8, 8.5, 3, 4, kGrey); }},
        {"edit-clear",
         [](cairo_t* cr) {
             polygon(cr, {{5, 3}, {14.5, 3}, {14.5, 13}, {5, 13}, {1, 8}});
             cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
             fill_stroke(cr, kPaper, kInk);
             cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
             line(cr, 7.5, 5.8, 11.8, 10.2, kRed, 1.6);
             line(cr, 11.8, 5.8, 7.5, 10.2, kRed, 1.6);
         }},
        {"view-sort-ascending",
         [](cairo_t* cr) {
             cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
             // The bars grow by 2 from top to bottom: 2, 4, 6 and 8 units long.
             line(cr, 7, 3.5, 9, 3.5, kInk, 1.6);
             line(cr, 7, 7, 11, 7, kInk, 1.6);
             line(cr, 7, 10.5, 13, 10.5, kInk, 1.6);
             line(cr, 7, 14, 15, 14, kInk, 1.6);
             line(cr, 3.5, 2.5, 3.5, 13, kBlue, 1.6);
             polygon(cr, {{0.8, 11}, {6.2, 11}, {3.5, 15}});
             fill_stroke(cr, kBlue, kBlueDark, 0.6);
         }},
    };
}

// The surface starts transparent and unscaled, so draw must set its own scale. If creating the
// surface fails, cairo's calls do nothing and the write reports the error, which is why one check
// at the end is enough. The target folder must exist already.
bool write_png(const std::string& path, int px, const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok) fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

void logo(cairo_t* cr) {
    // Fixed to a 128 pixel surface, 8 pixels a unit; it must change together with the size main
    // passes.
    cairo_scale(cr, 128 / 16.0, 128 / 16.0);
    round_rect(cr, 0.5, 0.5, 15, 15, 3.2);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 16);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.16, 0.36, 0.80);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.09, 0.20, 0.52);
    // The gradient's 0 to 16 is read in the scaled units because the source is set after the
    // scale. The context keeps its own reference, so the pattern can be released after the fill.
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // One path of four points, so that the corners get round joins.
    cairo_move_to(cr, 4, 4.2);
    cairo_line_to(cr, 12, 4.2);
    cairo_line_to(cr, 4, 11.8);
    cairo_line_to(cr, 12, 11.8);
    set(cr, kPaper);
    cairo_set_line_width(cr, 1.9);
    cairo_stroke(cr);
    cairo_arc(cr, 12.6, 3.4, 1.3, 0, 2 * M_PI);
    set(cr, kOrange);
    cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : "data/res";
    // mkdir makes one level at a time, hence the separate calls below. Its result is not checked:
    // the folder may exist already, and a missing one shows up when write_png fails.
    mkdir(out.c_str(), 0755);
    bool ok = true;
    for (int px : {16, 24, 32, 48}) {
        std::string dir = out + "/" + std::to_string(px) + "x" + std::to_string(px);
        mkdir(dir.c_str(), 0755);
        dir += "/actions";
        mkdir(dir.c_str(), 0755);
        for (const auto& [name, draw] : glyphs()) {
            // &= still runs the call after an earlier failure, so the remaining pictures are
            // written and the exit code is 1. Dividing by 16.0 keeps the fraction: 24 pixels give
            // a scale of 1.5.
            ok &= write_png(dir + "/" + name + ".png", px, [&, d = draw](cairo_t* cr) {
                cairo_scale(cr, px / 16.0, px / 16.0);
                d(cr);
            });
        }
    }
    ok &= write_png(out + "/zunvar.png", 128, logo);
    return ok ? 0 : 1;
}
