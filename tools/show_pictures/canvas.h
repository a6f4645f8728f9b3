// A small painter for the default show's pictures, the track plot and the rehearsal's overlay: an
// RGBA canvas, shapes given by signed distance functions (so every edge is anti-aliased the same
// way), paints that may vary across the picture, text through FreeType, and PNG output.
// Single-threaded: a Canvas and a Font are owned by the caller and used on one thread. Same calls,
// same bytes: nothing depends on the clock or the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

Rgba rgb(std::uint32_t hex, float alpha = 1.0f);
Rgba mix_rgba(Rgba from, Rgba to, float t);

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // premultiplied by alpha, top row first
};

Canvas make_canvas(int width, int height, Rgba fill = {0, 0, 0, 0});

// Pixel coordinates: x right, y down, pixel (i, j) covers [i, i+1) x [j, j+1).
struct Box {
    float x0, y0, x1, y1;
};

using Distance = std::function<float(float x, float y)>;  // < 0 inside, in pixels
using Paint = std::function<Rgba(float x, float y)>;

// A shape: its signed distance and a box that holds all of it, so that filling a small shape
// visits only its own pixels.
struct Shape {
    Distance distance;
    Box bounds;
};

Paint solid(Rgba colour);
// Linear gradient from (x0, y0) in colour a to (x1, y1) in colour b.
Paint linear_gradient(float x0, float y0, Rgba a, float x1, float y1, Rgba b);

// Blends paint over the canvas wherever the shape's distance < 0, with a one-pixel soft edge.
void fill(Canvas& canvas, const Shape& shape, const Paint& paint);
void fill(Canvas& canvas, const Shape& shape, Rgba colour);

Shape circle(float cx, float cy, float radius);
Shape ellipse(float cx, float cy, float rx, float ry);
Shape rounded_box(float x0, float y0, float x1, float y1, float radius);
// A segment of the given thickness with round ends.
Shape segment(float ax, float ay, float bx, float by, float thickness);
// Any simple polygon, points as x, y pairs in order.
Shape polygon(std::vector<float> xy);
// The outline of a shape, thickness wide, centred on its edge.
Shape outline(const Shape& shape, float thickness);
Shape unite(const Shape& a, const Shape& b);
Shape intersect(const Shape& a, const Shape& b);

// A font face from a TrueType file; nullptr with error set when it cannot be loaded.
struct Font;
struct FontDeleter {
    void operator()(Font* font) const;
};
using FontHandle = std::unique_ptr<Font, FontDeleter>;
FontHandle load_font(const std::string& path, std::string& error);

// Width in pixels of UTF-8 text at a pixel size.
float text_width(Font& font, float size, std::string_view text);
// Draws UTF-8 text with its baseline at y, starting at x.
void draw_text(Canvas& canvas, Font& font, float size, float x, float baseline, std::string_view text, Rgba colour);
void draw_text_centred(Canvas& canvas, Font& font, float size, float centre_x, float baseline,
                       std::string_view text, Rgba colour);

// Writes the canvas as an 8-bit RGBA PNG with straight alpha; false with error set on failure
// ("PATH: cannot write: why"), and then no file of that name is left behind.
bool write_png(const Canvas& canvas, const std::string& path, std::string& error);
