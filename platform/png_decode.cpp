#include "platform/png_decode.h"

#include <spng.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/file_read.h"

namespace {

// Limits against decompression bombs: a few kilobytes of PNG can claim gigabytes of pixels. The
// budget also keeps width x height x 4 far inside 32 bits.
constexpr std::uint32_t max_side = 32768;
constexpr std::uint64_t decode_budget_bytes = std::uint64_t{1} << 28;  // 256 MiB
constexpr std::size_t max_chunk_bytes = std::size_t{1} << 24;
constexpr std::size_t max_chunk_cache_bytes = std::size_t{1} << 26;

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// 255 x a x c with a and c as fractions of 1, rounded to the nearest byte; the exact value never
// lies half-way between two bytes because 255 is odd.
std::uint8_t premultiply8(std::uint32_t colour, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((colour * alpha + 127) / 255);
}

std::uint8_t premultiply16(std::uint64_t colour, std::uint64_t alpha) {
    constexpr std::uint64_t denominator = 65535ull * 65535ull;
    return static_cast<std::uint8_t>((2 * 255 * colour * alpha + denominator) / (2 * denominator));
}

// In place: RGBA8 to premultiplied BGRA8.
void convert_rgba8(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, pixels += 4) {
        const std::uint8_t r = pixels[0], g = pixels[1], b = pixels[2], a = pixels[3];
        pixels[0] = premultiply8(b, a);
        pixels[1] = premultiply8(g, a);
        pixels[2] = premultiply8(r, a);
    }
}

// In place: host-endian RGBA16 to premultiplied BGRA8, packed towards the front. Each write lands
// at or before the pixel being read, so nothing is overwritten before it is read.
void convert_rgba16(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t c[4];
        std::memcpy(c, bytes + i * 8, sizeof c);
        std::uint8_t* out = bytes + i * 4;
        out[0] = premultiply16(c[2], c[3]);
        out[1] = premultiply16(c[1], c[3]);
        out[2] = premultiply16(c[0], c[3]);
        out[3] = premultiply16(65535, c[3]);
    }
}

void flip_rows(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (std::uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels + top * row_bytes, pixels + (top + 1) * row_bytes, pixels + bottom * row_bytes);
    }
}

// A PNG opened as far as its header, with the limits set; false when it is not one or its size
// is beyond the limits and the budget.
struct OpenPng {
    std::unique_ptr<std::FILE, FileClose> file;
    std::unique_ptr<spng_ctx, SpngFree> ctx;
    spng_ihdr ihdr{};
    std::uint64_t pixel_count = 0;
    bool deep = false;  // 16 bits a sample: premultiplied at full precision, 8 bytes a pixel, then packed
};

bool open_png(const char* path, OpenPng& png) {
    png.file.reset(file_open_stream(path));
    png.ctx.reset(spng_ctx_new(0));
    if (!png.file || !png.ctx) return false;
    spng_set_image_limits(png.ctx.get(), max_side, max_side);
    spng_set_chunk_limits(png.ctx.get(), max_chunk_bytes, max_chunk_cache_bytes);
    if (spng_set_png_file(png.ctx.get(), png.file.get()) != 0 || spng_get_ihdr(png.ctx.get(), &png.ihdr) != 0) return false;
    png.pixel_count = std::uint64_t{png.ihdr.width} * png.ihdr.height;
    png.deep = png.ihdr.bit_depth == 16;
    return png.pixel_count > 0 && png.pixel_count * (png.deep ? 8 : 4) <= decode_budget_bytes;
}

}  // namespace

bool png_decoded_size(const char* path, std::uint32_t& width, std::uint32_t& height) {
    OpenPng png;
    if (!open_png(path, png)) return false;
    width = png.ihdr.width;
    height = png.ihdr.height;
    return true;
}

bool png_decode_bgra_premultiplied(const char* path, bool flip, DecodedImage& image, PictureSizeCheck fits) {
    image = {};
    OpenPng png;
    if (!open_png(path, png)) return false;
    const std::unique_ptr<spng_ctx, SpngFree>& ctx = png.ctx;
    const spng_ihdr& ihdr = png.ihdr;
    const std::uint64_t pixel_count = png.pixel_count;
    const bool deep = png.deep;
    const int format = deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    std::size_t spng_bytes = 0;
    if ((fits != nullptr && !fits(ihdr.width, ihdr.height)) || spng_decoded_image_size(ctx.get(), format, &spng_bytes) != 0 ||
        spng_bytes != pixel_count * (deep ? 8 : 4)) {
        return false;
    }
    // A machine that cannot give the buffer keeps the placeholder rather than losing the loader
    // thread to an exception.
    try {
        image.pixels.resize(spng_bytes);
    } catch (const std::bad_alloc&) {
        image = {};
        return false;
    }
    if (spng_decode_image(ctx.get(), image.pixels.data(), spng_bytes, format, SPNG_DECODE_TRNS) != 0) {
        image = {};
        return false;
    }
    if (deep) {
        convert_rgba16(image.pixels.data(), pixel_count);
        image.pixels.resize(pixel_count * 4);
    } else {
        convert_rgba8(image.pixels.data(), pixel_count);
    }
    if (flip) flip_rows(image.pixels.data(), ihdr.width, ihdr.height);
    image.width = ihdr.width;
    image.height = ihdr.height;
    return true;
}
