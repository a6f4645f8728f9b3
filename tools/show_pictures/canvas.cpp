/*
 * Paints onto a canvas of float pixels and saves it as PNG. Shape functions return a distance
 * closure plus a bounding box, and outlines, unions and intersections wrap the closures of other
 * shapes. Filling samples the distance at pixel centres, turns it into coverage and asks the paint
 * for a colour; text takes its coverage from FreeType glyph bitmaps instead. Both paths end in the
 * same blend, which takes straight-alpha colours and keeps the canvas premultiplied, so the
 * division by alpha waits until the PNG is written.
 */
#include "tools/show_pictures/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/png_encode.h"

// Reads 0xRRGGBB and ignores bits above the low 24: 0xff8000 gives r = 1, g = 128/255, b = 0.
Rgba rgb(std::uint32_t hex, float alpha) {
    return {static_cast<float>((hex >> 16) & 0xff) / 255.0f, static_cast<float>((hex >> 8) & 0xff) / 255.0f,
            static_cast<float>(hex & 0xff) / 255.0f, alpha};
}

Rgba mix_rgba(Rgba from, Rgba to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// Negative sizes become 0, which leaves an empty pixel vector that the fill loops never enter.
Canvas make_canvas(int width, int height, Rgba fill_colour) {
    Canvas canvas;
    canvas.width = std::max(width, 0);
    canvas.height = std::max(height, 0);
    // The fill colour arrives with straight alpha, but blend and write_png expect stored pixels to
    // be premultiplied.
    const Rgba premultiplied{fill_colour.r * fill_colour.a, fill_colour.g * fill_colour.a,
                             fill_colour.b * fill_colour.a, fill_colour.a};
    canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height),
                         premultiplied);
    return canvas;
}

Paint solid(Rgba colour) {
    return [colour](float, float) { return colour; };
}

Paint linear_gradient(float x0, float y0, Rgba a, float x1, float y1, Rgba b) {
    const float dx = x1 - x0, dy = y1 - y0;
    // The floor avoids 0/0 when both end points coincide; t is then 0 and the whole plane gets
    // colour a.
    const float length_squared = std::max(dx * dx + dy * dy, 1e-6f);
    // Projects the point onto the line from start to end as a fraction of its length. mix_rgba
    // clamps that fraction, so the end colours continue beyond both ends.
    return [=](float x, float y) { return mix_rgba(a, b, ((x - x0) * dx + (y - y0) * dy) / length_squared); };
}

namespace {

// Straight-alpha colour c with extra coverage, composited over a premultiplied pixel.
void blend(Rgba& pixel, Rgba c, float coverage) {
    // Half-transparent black at coverage 0.5 gives a = 0.25, so opaque white darkens to 0.75 while
    // its alpha stays 0.25 + 0.75 = 1.
    const float a = c.a * coverage;
    pixel.r = c.r * a + pixel.r * (1.0f - a);
    pixel.g = c.g * a + pixel.g * (1.0f - a);
    pixel.b = c.b * a + pixel.b * (1.0f - a);
    pixel.a = a + pixel.a * (1.0f - a);
}

Box grow(Box b, float by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

float length(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

void fill(Canvas& canvas, const Shape& shape, const Paint& paint) {
    // The extra pixel on each side leaves room for the soft edge, which reaches half a pixel
    // outside the shape. Clamping to the canvas keeps the pixel index below valid for shapes
    // partly or wholly off it.
    const int x0 = std::max(0, static_cast<int>(std::floor(shape.bounds.x0)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(shape.bounds.y0)) - 1);
    const int x1 = std::min(canvas.width, static_cast<int>(std::ceil(shape.bounds.x1)) + 1);
    const int y1 = std::min(canvas.height, static_cast<int>(std::ceil(shape.bounds.y1)) + 1);
    for (int j = y0; j < y1; ++j) {
        for (int i = x0; i < x1; ++i) {
            const float x = static_cast<float>(i) + 0.5f, y = static_cast<float>(j) + 0.5f;
            // Distance -0.5 or less is full coverage, 0 is half, and 0.5 or more is none, which
            // makes the edge one pixel wide.
            const float coverage = std::clamp(0.5f - shape.distance(x, y), 0.0f, 1.0f);
            if (coverage <= 0.0f) continue;
            blend(canvas.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(canvas.width) +
                                static_cast<std::size_t>(i)],
                  paint(x, y), coverage);
        }
    }
}

void fill(Canvas& canvas, const Shape& shape, Rgba colour) { fill(canvas, shape, solid(colour)); }

Shape circle(float cx, float cy, float radius) {
    return {[=](float x, float y) { return length(x - cx, y - cy) - radius; },
            {cx - radius, cy - radius, cx + radius, cy + radius}};
}

Shape ellipse(float cx, float cy, float rx, float ry) {
    // The distance of the stretched circle, corrected by its gradient: exact enough for a
    // one-pixel edge.
    return {[=](float x, float y) {
                const float px = (x - cx) / rx, py = (y - cy) / ry;
                const float k0 = length(px, py);
                const float k1 = length(px / rx, py / ry);
                // At the centre both lengths are 0 and the quotient below would be 0/0; the
                // nearest edge lies one smaller radius away.
                if (k1 < 1e-6f) return -std::min(rx, ry);
                // With rx = 10, ry = 5 and a point 12 right of the centre, k0 = 1.2 and k1 = 0.12,
                // giving 1.2 * 0.2 / 0.12 = 2, the true distance.
                return k0 * (k0 - 1.0f) / k1;
            },
            {cx - rx, cy - ry, cx + rx, cy + ry}};
}

Shape rounded_box(float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = std::fabs(x1 - x0) / 2, hy = std::fabs(y1 - y0) / 2;
    // A radius above half the shorter side would make the corner arcs overlap, so it is cut to
    // that half.
    radius = std::min({radius, hx, hy});
    return {[=](float x, float y) {
                const float qx = std::fabs(x - cx) - hx + radius, qy = std::fabs(y - cy) - hy + radius;
                // The first term measures outside the inner box that the corner arcs are centred
                // on, the second inside it. For a 20 x 10 box with radius 3, the centre has qx =
                // -7 and qy = -2, so the result is 0 - 2 - 3 = -5.
                return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
            },
            {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}};
}

Shape segment(float ax, float ay, float bx, float by, float thickness) {
    const float half = thickness / 2;
    return {[=](float x, float y) {
                const float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
                // t is the nearest point along the segment, and clamping it to the ends makes the
                // caps round. When both ends coincide, t is 0 and the shape is a disc.
                const float t = std::clamp((wx * ex + wy * ey) / std::max(ex * ex + ey * ey, 1e-9f), 0.0f, 1.0f);
                return length(wx - ex * t, wy - ey * t) - half;
            },
            {std::min(ax, bx) - half, std::min(ay, by) - half, std::max(ax, bx) + half, std::max(ay, by) + half}};
}

Shape polygon(std::vector<float> xy) {
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
        box.x0 = std::min(box.x0, xy[i]);
        box.x1 = std::max(box.x1, xy[i]);
        box.y0 = std::min(box.y0, xy[i + 1]);
        box.y1 = std::max(box.y1, xy[i + 1]);
    }
    // Taken before xy is moved into the closure. An odd trailing value is ignored here and by the
    // box loop.
    const std::size_t n = xy.size() / 2;
    // Fewer than three points enclose nothing; the huge distance yields zero coverage everywhere.
    if (n < 3) return {[](float, float) { return 1e6f; }, {0, 0, 0, 0}};
    return {[xy = std::move(xy), n](float x, float y) {
                // Nearest edge for the distance; crossings of a ray for the sign.
                float best = 1e30f;
                bool inside = false;
                // j trails i by one and starts at the last point, so the closing edge is included
                // without repeating the first point.
                for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                    const float vix = xy[2 * i], viy = xy[2 * i + 1], vjx = xy[2 * j], vjy = xy[2 * j + 1];
                    const float ex = vjx - vix, ey = vjy - viy, wx = x - vix, wy = y - viy;
                    const float t = std::clamp((wx * ex + wy * ey) / std::max(ex * ex + ey * ey, 1e-9f), 0.0f, 1.0f);
                    const float dx = wx - ex * t, dy = wy - ey * t;
                    best = std::min(best, dx * dx + dy * dy);
                    // Comparing y with >= at one end and < at the other counts a vertex shared by
                    // two edges consistently. An edge toggles inside only when it spans y and its
                    // crossing lies on the tested side: all three true for one edge direction, all
                    // three false for the other.
                    const bool a = y >= viy, b = y < vjy, c = ex * wy > ey * wx;
                    if ((a && b && c) || (!a && !b && !c)) inside = !inside;
                }
                // best holds a squared distance, so one root at the end serves all edges.
                return inside ? -std::sqrt(best) : std::sqrt(best);
            },
            box};
}

Shape outline(const Shape& shape, float thickness) {
    const float half = thickness / 2;
    // Turns the zero line into a band reaching half to either side. The closure copies the
    // distance function, so the source shape need not outlive the outline.
    return {[d = shape.distance, half](float x, float y) { return std::fabs(d(x, y)) - half; },
            grow(shape.bounds, half)};
}

Shape unite(const Shape& a, const Shape& b) {
    return {[da = a.distance, db = b.distance](float x, float y) { return std::min(da(x, y), db(x, y)); },
            {std::min(a.bounds.x0, b.bounds.x0), std::min(a.bounds.y0, b.bounds.y0),
             std::max(a.bounds.x1, b.bounds.x1), std::max(a.bounds.y1, b.bounds.y1)}};
}

Shape intersect(const Shape& a, const Shape& b) {
    // A point is inside only if both distances are negative, hence the maximum. For shapes that
    // lie apart the box can come out inverted.
    return {[da = a.distance, db = b.distance](float x, float y) { return std::max(da(x, y), db(x, y)); },
            {std::max(a.bounds.x0, b.bounds.x0), std::max(a.bounds.y0, b.bounds.y0),
             std::min(a.bounds.x1, b.bounds.x1), std::min(a.bounds.y1, b.bounds.y1)}};
}

struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void FontDeleter::operator()(Font* font) const {
    // The face belongs to the library, and FT_Done_FreeType also destroys its faces, so the face
    // has to go first.
    if (font->face) FT_Done_Face(font->face);
    if (font->library) FT_Done_FreeType(font->library);
    delete font;
}

FontHandle load_font(const std::string& path, std::string& error) {
    FontHandle font(new Font);
    if (FT_Init_FreeType(&font->library) != 0) {
        // Returning early destroys the handle, which runs FontDeleter; a null member tells it
        // there is nothing to release.
        font->library = nullptr;
        error = "FreeType did not start";
        return nullptr;
    }
    if (FT_New_Face(font->library, path.c_str(), 0, &font->face) != 0) {
        font->face = nullptr;
        error = "cannot load the font " + path;
        return nullptr;
    }
    return font;
}

namespace {

// The next code point of UTF-8 text; a broken sequence yields U+FFFD and moves on by one byte.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : -1;
    if (extra == 0) {
        ++i;
        return lead;
    }
    // Catches stray continuation bytes, invalid leads and sequences cut off by the end of the
    // text, before any byte past the end is read.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return 0xfffd;
    }
    // Keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask 0x0f leaves
    // 2; the loop then builds 0x82 and finally 0x20AC.
    char32_t cp = lead & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((c & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        cp = (cp << 6) | (c & 0x3f);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void set_size(Font& font, float size) {
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is one pixel: size 12.5 becomes
    // 800. The zero width means the same as the height.
    FT_Set_Char_Size(font.face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72);
}

// Walks the glyphs of the text, calling visit(glyph slot, pen x) for each.
template <typename Visit>
float walk_text(Font& font, float size, std::string_view text, Visit visit) {
    // The size is state of the face, so it is set again for each text.
    set_size(font, size);
    float pen = 0;
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(font.face, next_code_point(text, i));
        // Glyph 0 means the font lacks the character; no kerning is applied next to it, nor before
        // the first glyph.
        if (previous && glyph && FT_HAS_KERNING(font.face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(font.face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0)
                pen += static_cast<float>(kern.x) / 64.0f;
        }
        // Each load overwrites the face's single glyph slot, so visit must use the bitmap before
        // it returns.
        if (FT_Load_Glyph(font.face, glyph, FT_LOAD_RENDER) == 0) {
            visit(font.face->glyph, pen);
            pen += static_cast<float>(font.face->glyph->advance.x) / 64.0f;
        }
        previous = glyph;
    }
    return pen;
}

}  // namespace

float text_width(Font& font, float size, std::string_view text) {
    // Measures through the same walk that draws, so kerning and advances agree with draw_text.
    return walk_text(font, size, text, [](FT_GlyphSlot, float) {});
}

void draw_text(Canvas& canvas, Font& font, float size, float x, float baseline, std::string_view text, Rgba colour) {
    walk_text(font, size, text, [&](FT_GlyphSlot slot, float pen) {
        const FT_Bitmap& bitmap = slot->bitmap;
        // Each glyph is rounded to a whole pixel from the fractional pen, so rounding errors do
        // not add up along the text.
        const int left = static_cast<int>(std::lround(x + pen)) + slot->bitmap_left;
        // bitmap_top counts upwards from the baseline while canvas rows count downwards, hence the
        // subtraction.
        const int top = static_cast<int>(std::lround(baseline)) - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
                if (px < 0 || py < 0 || px >= canvas.width || py >= canvas.height) continue;
                // Rows are pitch bytes apart, which may differ from the bitmap's width.
                const unsigned char value = bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + col];
                if (value == 0) continue;
                blend(canvas.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(canvas.width) +
                                    static_cast<std::size_t>(px)],
                      colour, static_cast<float>(value) / 255.0f);
            }
        }
    });
}

void draw_text_centred(Canvas& canvas, Font& font, float size, float centre_x, float baseline,
                       std::string_view text, Rgba colour) {
    // Centres the advance width rather than the inked pixels; the text is walked twice.
    draw_text(canvas, font, size, centre_x - text_width(font, size, text) / 2, baseline, text, colour);
}

bool write_png(const Canvas& canvas, const std::string& path, std::string& error) {
    std::vector<std::uint8_t> bytes(canvas.pixels.size() * 4);
    auto to_byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
        const Rgba& p = canvas.pixels[i];
        const std::uint8_t alpha = to_byte(p.a);
        if (alpha == 0) continue;  // fully transparent: all four bytes stay 0
        // Undoes the premultiplication. Alpha rounded to at least 1 here, so p.a is not zero, and
        // to_byte clamps any quotient slightly above 1.
        bytes[4 * i] = to_byte(p.r / p.a);
        bytes[4 * i + 1] = to_byte(p.g / p.a);
        bytes[4 * i + 2] = to_byte(p.b / p.a);
        bytes[4 * i + 3] = alpha;
    }

    return png_write_file(path, bytes.data(), canvas.width, canvas.height, 4, error);
}
