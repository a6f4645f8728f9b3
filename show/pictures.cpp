// The pictures of the default show, painted from these descriptions into the seventeen PNG files
// that the texture loader reads. Sizes are free; slides are square because the slide quad is.
// The slides are seen through a 16:9 window that cuts about a tenth off their top and bottom, so
// their text keeps to the middle eight tenths. man.png and man2.png are not pictures but skins:
// they are laid out for the figure's texture coordinates, s = 0.5 + 0.93 x and t = 0.56 - 0.83 y,
// with the first row at the top (the loader does not flip them).
//
// Usage: zeppelund-show-pictures <output folder> [font folder]. Prints the time it took.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "assets/picture_catalogue.h"
#include "tools/show_pictures/canvas.h"
#include "tools/tool_args/tool_args.h"

namespace {

// The painters dereference these handles without a test, so main checks both before it paints
// anything.
struct Fonts {
    FontHandle bold;
    FontHandle regular;
};

// A deterministic scatter for stars and sparkles.
struct Scatter {
    // Every slide passes its own seed in place of this default, so each has its own star pattern,
    // the same on every run.
    std::uint32_t state = 12345;
    float next() {
        // The product wraps modulo 2 to the 32nd, which unsigned arithmetic defines.
        state = state * 1664525u + 1013904223u;
        // Keeps the top 24 bits and divides by 2 to the 24th. A float holds 24 bits exactly, so
        // the result runs from 0 up to but not including 1 and cannot round up to 1.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

float deg(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// The common slide: a rounded night-sky panel with a thin gold frame and a few stars.
void slide_background(Canvas& c, Rgba top, Rgba bottom, std::uint32_t seed) {
    const auto w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    fill(c, rounded_box(8, 8, w - 8, h - 8, 48), linear_gradient(0, 0, top, 0, h, bottom));
    Scatter scatter{seed};
    for (int i = 0; i < 90; ++i) {
        // Each star draws four numbers in a fixed order: x, y, radius, opacity. Adding or removing
        // a draw shifts all later stars of every slide. On a 1024 canvas x falls in 40 to 984 and
        // y in 60 to 964; the radius is 1.0 to 3.2 and the opacity 0.35 to 0.85.
        const float x = 40 + scatter.next() * (w - 80), y = 60 + scatter.next() * (h - 120);
        const float r = 1.0f + scatter.next() * 2.2f;
        fill(c, circle(x, y, r), rgb(0xffffff, 0.35f + 0.5f * scatter.next()));
    }
    fill(c, outline(rounded_box(44, 96, w - 44, h - 96, 30), 5), rgb(0xf2c14e, 0.85f));
}

void shadowed_text(Canvas& c, Font& font, float size, float y, const std::string& text, Rgba colour) {
    const float x = static_cast<float>(c.width) / 2;
    // The shadow goes down first, so the text covers it. Its offset is 5% of the size in both
    // directions, so size 124 gives 6.2 pixels and size 40 gives 2.
    draw_text_centred(c, font, size, x + size * 0.05f, y + size * 0.05f, text, rgb(0x000000, 0.6f));
    draw_text_centred(c, font, size, x, y, text, colour);
}

Canvas card() {
    Canvas c = make_canvas(512, 512);
    fill(c, rounded_box(6, 6, 506, 506, 36), linear_gradient(0, 0, rgb(0xf4efe4), 0, 512, rgb(0xd9d0bd)));
    fill(c, outline(rounded_box(26, 26, 486, 486, 24), 6), rgb(0x2b2d42));
    fill(c, outline(rounded_box(40, 40, 472, 472, 16), 2), rgb(0x2b2d42, 0.7f));
    // Corner marks, and the hub of the turning bar where the scene puts its pivot.
    for (float x : {40.0f, 472.0f})
        for (float y : {40.0f, 472.0f}) fill(c, circle(x, y, 9), rgb(0xc8553d));
    // Tied to draw_card_and_slide_scene, which centres the card at x -2.5 with scale 1.2 and
    // pivots the bar at (-3.5, 0.2). On a quad reaching 1 to each side of its centre the card
    // spans -3.7 to -1.3, so the pivot lies 0.2 / 2.4 * 512 = 43 pixels across and 1.0 / 2.4 * 512
    // = 213 down. Moving the card or the bar there means moving this hub.
    fill(c, circle(43, 213, 11), rgb(0x2b2d42));
    fill(c, circle(43, 213, 5), rgb(0xc8553d));
    return c;
}

// All lengths hang on scale, with (cx, cy) the centre of the hull. The fins reach 1.08 rx behind
// it, so at scale 0.95 the airship runs from 308 pixels left of cx to 285 right of it.
void zeppelin(Canvas& c, float cx, float cy, float scale) {
    const float rx = 300 * scale, ry = 105 * scale;
    // Tail fins first, so that the body covers their roots.
    fill(c, polygon({cx - rx * 0.7f, cy - ry * 0.3f, cx - rx * 1.08f, cy - ry * 1.1f, cx - rx * 0.98f, cy}),
         rgb(0xc8553d));
    fill(c, polygon({cx - rx * 0.7f, cy + ry * 0.3f, cx - rx * 1.08f, cy + ry * 1.1f, cx - rx * 0.98f, cy}),
         rgb(0xa4402e));
    fill(c, ellipse(cx, cy, rx, ry), linear_gradient(0, cy - ry, rgb(0xe8ecf2), 0, cy + ry, rgb(0x7d8597)));
    // The ribs are straight lines of the hull's full height, cut to its outline. Uncut, the outer
    // two would stick out, since at 0.45 rx the hull is only about 0.89 of its middle height.
    for (float k : {-0.45f, 0.0f, 0.45f})
        fill(c, intersect(ellipse(cx, cy, rx, ry), segment(cx + k * rx, cy - ry, cx + k * rx, cy + ry, 4 * scale)),
             rgb(0x5c6373, 0.6f));
    // The cabin starts 6 * scale above the hull's lowest point because the hull curves up by about
    // 2 * scale at the cabin's ends; without the overlap a gap would show there.
    fill(c, rounded_box(cx - 60 * scale, cy + ry - 6 * scale, cx + 60 * scale, cy + ry + 34 * scale, 12 * scale),
         rgb(0x2b2d42));
    for (int i = 0; i < 4; ++i) {
        const float x = cx - 42 * scale + static_cast<float>(i) * 28 * scale;
        fill(c, rounded_box(x, cy + ry + 4 * scale, x + 16 * scale, cy + ry + 20 * scale, 4 * scale), rgb(0xf2c14e));
    }
}

Canvas title_slide(Fonts& f) {
    Canvas c = make_canvas(1024, 1024);
    slide_background(c, rgb(0x0d1b3e), rgb(0x43145a), 1);
    shadowed_text(c, *f.regular, 46, 205, "Tovrel presents", rgb(0xf2c14e));
    zeppelin(c, 530, 430, 0.95f);
    shadowed_text(c, *f.bold, 124, 720, "ZEPPELUND", rgb(0xffffff));
    shadowed_text(c, *f.regular, 40, 820, "a real-time show in seven scenes", rgb(0xc9d6ff));
    return c;
}

Canvas story_slide(Fonts& f, const std::vector<std::string>& lines, Rgba top, Rgba bottom, std::uint32_t seed,
                   void (*illustrate)(Canvas&)) {
    Canvas c = make_canvas(1024, 1024);
    slide_background(c, top, bottom, seed);
    // The illustration goes under the text. Lines land at y 230, 316 and 402; a fourth at 488
    // would run into craft_picture, whose dome starts at 473.
    illustrate(c);
    float y = 230;
    for (const std::string& line : lines) {
        shadowed_text(c, *f.bold, 64, y, line, rgb(0xffffff));
        y += 86;
    }
    return c;
}

// (x, y) is the top left corner of the cargo box and every offset is multiplied by s. The whole
// truck is 210 * s wide and reaches 104 * s down to the bottom of its wheels, which come last so
// that they overlap the body.
void small_truck(Canvas& c, float x, float y, float s, Rgba body) {
    fill(c, rounded_box(x, y, x + 150 * s, y + 80 * s, 8 * s), body);
    fill(c, rounded_box(x + 154 * s, y + 20 * s, x + 210 * s, y + 80 * s, 10 * s), body);
    fill(c, rounded_box(x + 170 * s, y + 28 * s, x + 202 * s, y + 50 * s, 5 * s), rgb(0xbfe3ff));
    for (float wx : {40.0f, 175.0f}) {
        fill(c, circle(x + wx * s, y + 86 * s, 18 * s), rgb(0x1b1b1b));
        fill(c, circle(x + wx * s, y + 86 * s, 7 * s), rgb(0x9aa0a6));
    }
}

void road_picture(Canvas& c) {
    fill(c, rounded_box(48, 640, 976, 924, 26), linear_gradient(0, 640, rgb(0x3b2f2f), 0, 924, rgb(0x1d1717)));
    fill(c, polygon({470, 640, 554, 640, 900, 924, 124, 924}), rgb(0x4a4a52));
    for (int i = 0; i < 5; ++i) {
        // t runs down the road from 0 at the far end to 1 at the near one, and squaring it gives
        // the perspective. The first dash, t 0.1 to 0.18, is about 6 pixels tall; the last, 0.86
        // to 0.94, is about 41 and ends at y 891, short of the road's end at 924.
        const float t0 = 0.1f + 0.19f * static_cast<float>(i), t1 = t0 + 0.08f;
        const float y0 = 640 + 284 * t0 * t0, y1 = 640 + 284 * t1 * t1;
        // The dashes also widen about x = 512 as they come nearer, from 10 pixels at t = 0.1 to
        // about 27 at t = 0.94.
        fill(c, polygon({510 - 2 - 10 * t0, y0, 514 + 2 + 10 * t0, y0, 514 + 2 + 10 * t1, y1, 510 - 2 - 10 * t1, y1}),
             rgb(0xf2c14e));
    }
    small_truck(c, 560, 700, 1.0f, rgb(0x5b8fb9));
}

void craft_picture(Canvas& c) {
    // The craft over a hill, its beam lighting the ground; below the text, inside the panel.
    const Shape panel = rounded_box(8, 8, 1016, 1016, 48);
    // The beam is painted before the hill and the craft because they hide its ends: the craft
    // covers the tip at y 560, and the hill, whose top is at 860, covers the flat lower edge at
    // 910.
    fill(c, polygon({512, 560, 400, 910, 624, 910}), linear_gradient(0, 560, rgb(0xfff3b0, 0.75f), 0, 910, rgb(0xfff3b0, 0.05f)));
    // The hill's ellipse reaches down to y 1020, past the panel's edge at 1016, so it is cut to
    // the panel. The panel shape repeats the outer box of slide_background for a 1024 canvas and
    // has to change with it.
    fill(c, intersect(ellipse(512, 940, 470, 80), panel), rgb(0x1e3b2f));
    fill(c, ellipse(512, 540, 150, 40), linear_gradient(0, 500, rgb(0xd8dee9), 0, 580, rgb(0x6b7280)));
    fill(c, ellipse(512, 515, 70, 42), rgb(0x9bd1e5, 0.85f));
    for (int i = 0; i < 5; ++i)
        fill(c, circle(402 + 55 * static_cast<float>(i), 552, 8), rgb(0xf2c14e));
}

void sundown_picture(Canvas& c) {
    // The box cuts the circle at its centre line, y 900, leaving the upper half from 660 down; the
    // gradient on the next line spans those same two heights.
    const Shape sun = intersect(circle(512, 900, 240), rounded_box(48, 600, 976, 900, 0));
    fill(c, sun, linear_gradient(0, 660, rgb(0xffd166), 0, 900, rgb(0xef476f)));
    for (int i = 0; i < 6; ++i) {
        // The bars thicken downwards, from 4 pixels at y 740 to 14 at y 880. The last one ends at
        // 894, just above the ground strip.
        const float y = 740 + 28 * static_cast<float>(i);
        fill(c, rounded_box(240, y, 784, y + 4 + 2 * static_cast<float>(i), 0), rgb(0x43145a));
    }
    // Starts 4 pixels above the flat bottom of the sun, so no seam shows between them.
    fill(c, rounded_box(48, 896, 976, 930, 0), rgb(0x1b1035));
}

// Two layouts in one: with an empty right list the left one is set centred with shadows, otherwise
// the lists become two plain columns that may differ in length.
Canvas text_slide(Fonts& f, const std::string& title, const std::vector<std::string>& left,
                  const std::vector<std::string>& right, Rgba top, Rgba bottom, std::uint32_t seed) {
    Canvas c = make_canvas(1024, 1024);
    slide_background(c, top, bottom, seed);
    shadowed_text(c, *f.bold, 84, 230, title, rgb(0xf2c14e));
    float y = 340;
    // y moves on in the loop header, so the continue below still advances to the next row. Rows
    // are 64 apart: six greetings end at 340 + 5 * 64 = 660.
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i, y += 64) {
        if (right.empty()) {
            // Needs no bounds test: with right empty, the loop runs exactly left.size() times.
            shadowed_text(c, *f.bold, 46, y, left[i], rgb(0xffffff));
            continue;
        }
        if (i < left.size()) draw_text(c, *f.bold, 44, 110, y, left[i], rgb(0xffffff));
        if (i < right.size()) draw_text(c, *f.bold, 44, 560, y, right[i], rgb(0xffffff));
    }
    return c;
}

// A skin for the figure: hair, face, shirt with sleeves, gloves, trousers and shoes, each where
// the figure's texture coordinates put that part of the body.
struct Outfit {
    // main fills this by position, and all seven are the same type, so reordering them would swap
    // colours without a compile error.
    Rgba hair, skin, shirt, trim, gloves, trousers, shoes;
    bool visor;
};

// The shirt colour fills the whole canvas first, and the shirt is simply what the bands leave
// uncovered, about rows 155 to 308. Details go on after the bands, since a band painted later
// would wipe them out.
Canvas skin(const Outfit& o) {
    constexpr int size = 512;
    Canvas c = make_canvas(size, size, o.shirt);
    // px and py turn the figure's own coordinates into pixels by the formulas at the top of the
    // file. Figure y grows upwards and rows grow downwards, so the larger y has to come first in a
    // box: py(0.50) is row 74 and py(0.31) is row 155.
    const auto px = [](float x) { return (0.5f + 0.93f * x) * size; };
    const auto py = [](float y) { return (0.56f - 0.83f * y) * size; };
    // Bands from top to bottom: hair, head, shirt (arms and torso), trousers, shoes.
    fill(c, rounded_box(0, 0, size, py(0.50f), 0), o.hair);
    fill(c, rounded_box(0, py(0.50f), size, py(0.31f), 0), o.skin);
    fill(c, rounded_box(0, py(-0.05f), size, py(-0.36f), 0), o.trousers);
    fill(c, rounded_box(0, py(-0.36f), size, size, 0), o.shoes);
    // Face.
    const float face_y = py(0.43f);
    // A visor replaces the eyes and the mouth together, so an outfit with one has no other face.
    if (o.visor) {
        fill(c, rounded_box(px(-0.12f), py(0.47f), px(0.12f), py(0.38f), 18), rgb(0x1b263b));
        fill(c, rounded_box(px(-0.10f), py(0.46f), px(0.0f), py(0.43f), 8), rgb(0x9bd1e5, 0.8f));
    } else {
        for (float x : {-0.05f, 0.05f}) {
            fill(c, circle(px(x), face_y, 13), rgb(0xffffff));
            fill(c, circle(px(x), face_y + 2, 7), rgb(0x1b1b1b));
        }
        // The mouth is a ring of which only the part below y 0.40 is kept; the ring's centre is
        // slightly above that cut, so what remains is a lower arc, a smile.
        fill(c, intersect(outline(circle(px(0), py(0.41f), 18), 6), rounded_box(0, py(0.40f), size, size, 0)),
             rgb(0x8a2b2b));
    }
    // Collar and a belt.
    fill(c, rounded_box(px(-0.08f), py(0.31f), px(0.08f), py(0.28f), 6), o.trim);
    // Straddles the seam between shirt and trousers at row 308, covering about rows 300 to 316.
    fill(c, rounded_box(0, py(-0.03f), size, py(-0.07f), 0), o.trim);
    // Sleeve cuffs and gloves at both hands.
    for (float side : {-1.0f, 1.0f}) {
        const float cuff = px(side * 0.36f);
        // On the left side the outer edge, px(-0.39) = 70, is smaller than the inner one,
        // px(-0.36) = 85; on the right they are 442 and 427. min and max put the smaller x first
        // for both hands.
        fill(c, rounded_box(std::min(cuff, px(side * 0.39f)), py(0.32f), std::max(cuff, px(side * 0.39f)), py(0.12f), 0), o.trim);
        // The gloves take over where the cuffs end and run out to the canvas edge: columns 0 to 70
        // on the left, 442 to 512 on the right.
        const float hand_x0 = side < 0 ? 0.0f : px(0.39f), hand_x1 = side < 0 ? px(-0.39f) : size;
        fill(c, rounded_box(hand_x0, py(0.32f), hand_x1, py(0.12f), 0), o.gloves);
    }
    // A badge on the chest and stitching down the trouser legs.
    fill(c, circle(px(0.07f), py(0.20f), 16), o.trim);
    fill(c, circle(px(0.07f), py(0.20f), 8), o.hair);
    // The stitching leans outwards with the legs, from 0.16 at the top to 0.24 at the bottom on
    // either side.
    for (float x : {-0.16f, 0.16f})
        fill(c, segment(px(x), py(-0.08f), px(x * 1.5f), py(-0.35f), 4), o.trim);
    return c;
}

Canvas star(Rgba core, Rgba glow, int points) {
    // Both values follow from the 128 pixel canvas made on the next line and must change with it.
    constexpr float size = 128, centre = 64;
    Canvas c = make_canvas(128, 128);
    // A soft glow fading to nothing at the edge, then a sharp star over it.
    for (int ring = 20; ring >= 1; --ring) {
        // The discs shrink from radius 64 to 3.2 and overlap, each with 6% of the glow's opacity.
        // A pixel at the centre lies under all twenty and one near the rim under the largest
        // alone, which is what makes the glow fade outwards.
        const float r = centre * static_cast<float>(ring) / 20.0f;
        fill(c, circle(centre, centre, r), Rgba{glow.r, glow.g, glow.b, glow.a * 0.06f});
    }
    std::vector<float> xy;
    for (int i = 0; i < points * 2; ++i) {
        // Corners alternate between tips (even i) and notches (odd i), 180 / points degrees apart.
        // Five points give steps of 36 degrees. Starting at -90 puts the first tip straight up,
        // because y grows downwards.
        const float angle = deg(-90.0f + 180.0f * static_cast<float>(i) / static_cast<float>(points));
        // Tips lie 57.6 pixels from the centre, inside the half width of 64, and notches 15.4.
        const float r = i % 2 == 0 ? size * 0.45f : size * 0.12f;
        // The polygon takes a flat list of alternating x and y, so the two pushes must stay paired
        // and in this order.
        xy.push_back(centre + r * std::cos(angle));
        xy.push_back(centre + r * std::sin(angle));
    }
    fill(c, polygon(xy), core);
    fill(c, circle(centre, centre, 10), rgb(0xffffff));
    return c;
}

// The mascot: a round blob with big eyes, antennae and little feet.
Canvas vrenk(Rgba body, Rgba belly, bool variant) {
    Canvas c = make_canvas(512, 512);
    // Antennae and feet come before the body so that it hides their inner ends. The antennae start
    // at y 150, where the body's edge is at about 139, so they look attached.
    for (float side : {-1.0f, 1.0f}) {
        fill(c, segment(256 + side * 60, 150, 256 + side * 110, 50, 10), body);
        fill(c, circle(256 + side * 110, 50, 22), variant ? rgb(0xf2c14e) : rgb(0xef476f));
        fill(c, ellipse(256 + side * 90, 455, 62, 30), mix_rgba(body, rgb(0x000000), 0.35f));
    }
    fill(c, ellipse(256, 300, 190, 170), linear_gradient(0, 130, body, 0, 470, mix_rgba(body, rgb(0x000000), 0.3f)));
    fill(c, ellipse(256, 350, 110, 90), belly);
    if (variant) {
        // Sunglasses and a wide grin.
        fill(c, rounded_box(140, 215, 240, 275, 20), rgb(0x111111));
        fill(c, rounded_box(272, 215, 372, 275, 20), rgb(0x111111));
        // The bridge overlaps each lens by 10 pixels; the gap between them runs from 240 to 272.
        fill(c, segment(230, 230, 282, 230, 10), rgb(0x111111));
        fill(c, rounded_box(155, 225, 195, 240, 6), rgb(0xffffff, 0.5f));
        // Only the lower half of the ellipse is kept, which gives the grin its flat top at y 320;
        // the teeth then hang from that line.
        fill(c, intersect(ellipse(256, 320, 90, 60), rounded_box(150, 320, 362, 400, 0)), rgb(0x5a0f1c));
        fill(c, rounded_box(190, 320, 322, 340, 4), rgb(0xffffff));
    } else {
        for (float side : {-1.0f, 1.0f}) {
            fill(c, circle(256 + side * 62, 240, 48), rgb(0xffffff));
            // Pupil and glint each sit 7 pixels nearer the middle than the shape beneath them (62,
            // 55, 48), mirrored by side, so both eyes turn slightly inwards.
            fill(c, circle(256 + side * 55, 250, 22), rgb(0x1b1b1b));
            fill(c, circle(256 + side * 48, 240, 7), rgb(0xffffff));
        }
        // Keeping the part of the ring below y 305 leaves the lower arc, a smile; sad_truck keeps
        // the upper part for its frown.
        fill(c, intersect(outline(circle(256, 300, 44), 10), rounded_box(150, 305, 362, 400, 0)), rgb(0x3a0d14));
    }
    return c;
}

Canvas sad_truck() {
    Canvas c = make_canvas(512, 512);
    // Cargo box at the back (left), cab at the front (right), its face on the front.
    fill(c, ellipse(256, 420, 230, 22), rgb(0x000000, 0.3f));
    fill(c, rounded_box(24, 130, 318, 370, 14), linear_gradient(0, 130, rgb(0xd9d9d9), 0, 370, rgb(0x9a9a9a)));
    fill(c, outline(rounded_box(24, 130, 318, 370, 14), 6), rgb(0x555555));
    fill(c, rounded_box(60, 170, 282, 250, 10), rgb(0x5b8fb9));
    fill(c, rounded_box(326, 190, 490, 370, 26), linear_gradient(0, 190, rgb(0x5b8fb9), 0, 370, rgb(0x2f5d80)));
    fill(c, rounded_box(352, 212, 468, 280, 12), rgb(0xcfe9ff));
    // Droopy eyes in the windscreen and a frown on the grille.
    for (float x : {385.0f, 437.0f}) {
        fill(c, circle(x, 252, 16), rgb(0xffffff));
        fill(c, circle(x, 258, 8), rgb(0x1b1b1b));
        // The test on x tells the left eye from the right. The left brow runs from y 234 to 228
        // and the right one from 228 to 234, so the inner ends are the higher ones, which gives
        // the sad look.
        fill(c, segment(x - 18, 228 + (x < 400 ? 6 : 0), x + 18, 228 + (x < 400 ? 0 : 6), 6), rgb(0x1b263b));
    }
    // The cut at y 340 lies just above the ring's centre at 345 and keeps the upper arc, so the
    // mouth turns down.
    fill(c, intersect(outline(circle(411, 345, 30), 7), rounded_box(370, 280, 452, 340, 0)), rgb(0x1b263b));
    fill(c, circle(450, 248 + 40, 5), rgb(0x9bd1e5));  // a tear
    fill(c, rounded_box(484, 330, 500, 360, 4), rgb(0xf2c14e));
    // The wheels are painted last, over the lower edge of both bodies at y 370. They reach down to
    // 422, into the shadow centred at 420.
    for (float x : {96.0f, 250.0f, 420.0f}) {
        fill(c, circle(x, 380, 42), rgb(0x1b1b1b));
        fill(c, circle(x, 380, 17), rgb(0xaaaaaa));
    }
    return c;
}

Canvas speech_bubble(Fonts& f) {
    Canvas c = make_canvas(512, 512);
    // The bubble sits up and left of the truck, so its tail points down to the right.
    const Shape bubble = unite(ellipse(240, 220, 220, 150), polygon({300, 330, 370, 330, 470, 480}));
    // The border comes from painting the dark shape and then a white one, 12 pixels smaller in
    // both radii, on top. Uniting oval and tail in each shape keeps a border line from crossing
    // where they join.
    fill(c, bubble, rgb(0x1b1b1b));
    fill(c, unite(ellipse(240, 220, 208, 138), polygon({308, 330, 362, 334, 452, 462})), rgb(0xffffff));
    draw_text_centred(c, *f.bold, 52, 240, 200, "I'm kinda", rgb(0x1b1b1b));
    draw_text_centred(c, *f.bold, 52, 240, 268, "sad...", rgb(0x1b1b1b));
    return c;
}

Canvas sundown_leds() {
    constexpr int size = 512, leds = 32;
    // 512 / 32 gives 16 pixels per dot, with the centres at 8, 24 and so on up to 504.
    constexpr float pitch = static_cast<float>(size) / leds;
    Canvas c = make_canvas(size, size);
    fill(c, rounded_box(0, 0, size, size, 28), rgb(0x0b0b0f));
    // The picture that the dots sample: sky, a striped sun on the horizon, its reflection.
    const auto scene = [](float u, float v) -> Rgba {
        const float horizon = 0.62f;
        // u and v run from 0 to 1 with v downwards, so dv is negative above the horizon; that
        // branch uses it only squared.
        const float du = u - 0.5f, dv = v - horizon;
        if (v < horizon) {
            const float r = std::sqrt(du * du + dv * dv);
            // The stripes repeat every 2 / 40 = 0.05 of v, but the picture is sampled once per dot
            // row, at v = (j + 0.5) / 32. Of the rows between 0.45 and the horizon only 16 and 19
            // test as stripes: row 16 has v 0.5156, and 0.1044 * 40 = 4.175 leaves 0.175, below
            // 0.6. Changing the dot count or either factor moves the stripes.
            const bool stripe = v > 0.45f && std::fmod((horizon - v) * 40.0f, 2.0f) < 0.6f;
            // The weight jumps between 0 and 1 instead of blending, so the sun has two flat
            // colours that change 0.1 above the horizon. Stripe dots fall through to the sky
            // colour below.
            if (r < 0.27f && !stripe) return mix_rgba(rgb(0xffe066), rgb(0xff4d6d), (0.62f - v) < 0.1f ? 1.0f : 0.0f);
            return mix_rgba(rgb(0x2b1055), rgb(0xff7b54), v / horizon);
        }
        // The reflection narrows with depth, from a half width of 0.25 at the horizon to about
        // 0.07 in the last row, and is broken into lines that repeat every 2 / 50 = 0.04 of v.
        const bool glint = std::fabs(du) < 0.25f * (1.0f - dv * 2.0f) && std::fmod(dv * 50.0f, 2.0f) < 0.8f;
        return glint ? rgb(0xffb347) : mix_rgba(rgb(0x1d3557), rgb(0x0b1530), dv / (1.0f - horizon));
    };
    for (int j = 0; j < leds; ++j) {
        for (int i = 0; i < leds; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) * pitch, y = (static_cast<float>(j) + 0.5f) * pitch;
            const Rgba colour = scene(x / size, y / size);
            // The dim rim has radius 6.7 in a cell of 16, so about 2.6 pixels of the dark board
            // stay visible between neighbours. The bright core and the highlight then go over it.
            fill(c, circle(x, y, pitch * 0.42f), mix_rgba(rgb(0x202020), colour, 0.25f));
            fill(c, circle(x, y, pitch * 0.32f), colour);
            fill(c, circle(x - 1.5f, y - 1.5f, pitch * 0.1f), rgb(0xffffff, 0.35f));
        }
    }
    return c;
}

Canvas tile() {
    Canvas c = make_canvas(128, 128);
    // All four shapes share the centre (64, 64), so the pattern stays centred on the tile.
    fill(c, rounded_box(4, 4, 124, 124, 18), linear_gradient(0, 0, rgb(0x4ecdc4), 128, 128, rgb(0x1a535c)));
    fill(c, outline(rounded_box(10, 10, 118, 118, 14), 4), rgb(0xffffff, 0.5f));
    fill(c, polygon({64, 24, 104, 64, 64, 104, 24, 64}), rgb(0xf7fff7, 0.9f));
    fill(c, polygon({64, 44, 84, 64, 64, 84, 44, 64}), rgb(0xff6b6b));
    return c;
}

}  // namespace

// Every picture is painted in memory and the catalogue's demands are checked before the first file
// is written, so a missing picture leaves the folder untouched. Wrong operands, a font that does
// not load, a mismatch with the catalogue or a failed write each end the run early.
int main(int argc, char** argv) {
    const ToolCommandLine line{"zeppelund-show-pictures", {"OUT_FOLDER [FONT_FOLDER]"}, {},
                               "paints the default show's pictures into OUT_FOLDER\n"};
    std::vector<std::string> operands;
    // A value here means the command line has already settled the outcome, so the run ends with
    // that status; an empty one means carry on with the operands.
    if (const std::optional<int> status = tool_read_command_line(line, argc, argv, operands)) return *status;
    if (operands.empty() || operands.size() > 2)
        return tool_usage_mistake(line, "takes an OUT_FOLDER and maybe a FONT_FOLDER");
    // The clock starts after the command line is read, so the printed time covers loading fonts,
    // painting and writing.
    const auto begin = std::chrono::steady_clock::now();
    const std::string out = operands[0];
    const std::string font_folder = operands.size() == 2 ? operands[1] : "/usr/share/fonts/truetype/dejavu";
    std::string error;
    // Both loads report into the same string, and the braces fix their order: bold first, then
    // regular.
    Fonts fonts{load_font(font_folder + "/DejaVuSans-Bold.ttf", error), load_font(font_folder + "/DejaVuSans.ttf", error)};
    if (!fonts.bold || !fonts.regular) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }

    const Outfit pilot{rgb(0x4a2c1d), rgb(0xf1c27d), rgb(0xc8553d), rgb(0xf2c14e), rgb(0xf4efe4), rgb(0x2b2d42),
                       rgb(0x1b1b1b), false};
    const Outfit astronaut{rgb(0xe8ecf2), rgb(0xe8ecf2), rgb(0xdfe3ea), rgb(0xef476f), rgb(0x5b8fb9), rgb(0xc9ced8),
                           rgb(0x3a3f4b), true};

    struct Picture {
        // A view without a copy: the stems are string literals, which last for the whole run.
        std::string_view stem;  // as the picture catalogue names it
        Canvas canvas;
    };
    // The braces go through an initializer list, whose elements are constant, so each Canvas is
    // copied into the vector and must stay copyable.
    const std::vector<Picture> pictures{
        {"empty", card()},
        {"screen1", title_slide(fonts)},
        {"screen2", story_slide(fonts, {"Once upon a time", "there was a truck.", "It was kinda sad."},
                                    rgb(0x0d1b3e), rgb(0x2a1a3e), 2, road_picture)},
        {"screen3", story_slide(fonts, {"Then, one night,", "something came", "down from the sky."},
                                    rgb(0x050a1f), rgb(0x10304a), 3, craft_picture)},
        {"screen4", story_slide(fonts, {"And everybody", "danced until", "sundown."}, rgb(0x2b1055),
                                    rgb(0x7a2048), 4, sundown_picture)},
        {"greetings", text_slide(fonts, "GREETINGS",
                                     {"Fjordlight", "Kvasir Crew", "Nullpunkt", "Polarwave", "Halvmåne", "Bitbaron"},
                                     {"Ostara", "Glimmer & Co", "Trollbeat", "Dusk Society", "Vinterhav", "you!"},
                                     rgb(0x1a0f3a), rgb(0x0d3b4a), 5)},
        {"credits", text_slide(fonts, "CREDITS",
                                   {"music  Tovrel", "code  Ilse Varg", "pictures  Mott Pelle",
                                    "timeline  Aske Lind", "", "made with our own synth,", "painter and timeline"},
                                   {}, rgb(0x2b1055), rgb(0x0d1b3e), 6)},
        {"man", skin(pilot)},
        {"star", star(rgb(0xffe066), rgb(0xffd166), 5)},
        {"vrenk", vrenk(rgb(0x6bcb77), rgb(0xd9f2c4), false)},
        {"truck-kindasad", sad_truck()},
        {"star2", star(rgb(0x9bd1ff), rgb(0x6ea8ff), 4)},
        {"man2", skin(astronaut)},
        {"sundownleds", sundown_leds()},
        {"trucktalks", speech_bubble(fonts)},
        {"tile", tile()},
        {"vrenkbollocks", vrenk(rgb(0x9d4edd), rgb(0xf3d9fa), true)},
    };
    // Exactly the catalogue's pictures: one missing here would leave the show a placeholder.
    for (const TextureEntry& entry : texture_table) {
        // Matching is by stem alone, so a renamed catalogue picture must be renamed in the list
        // above as well.
        const auto painted = std::find_if(pictures.begin(), pictures.end(),
                                          [&](const Picture& p) { return p.stem == picture_stem(entry); });
        if (painted == pictures.end()) {
            std::fprintf(stderr, "%s: nothing paints %s\n", argv[0], entry.path);
            return 1;
        }
    }
    for (const Picture& p : pictures) {
        // The opposite check: a painted stem must have a catalogue name, with 0 taken as none. It
        // runs picture by picture, so files written before the stray one remain.
        if (find_picture_name(p.stem) == 0) {
            // A string_view promises no terminating zero, which %s needs, hence the std::string.
            std::fprintf(stderr, "%s: %s is not in the picture catalogue\n", argv[0], std::string(p.stem).c_str());
            return 1;
        }
        // The first failed write stops the run; pictures already written are left in place.
        if (!write_png(p.canvas, out + "/" + std::string(p.stem) + ".png", error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::printf("pictures: %zu files painted in %.0f ms\n", pictures.size(), ms);
    return 0;
}
