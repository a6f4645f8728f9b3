// PNG decoding with libspng into 32-bit premultiplied BGRA pixels, optionally flipped so that the
// first row in memory is the bottom row of the picture. Every colour type, bit depth, palette,
// tRNS chunk and interlacing comes out the same way; each colour byte is 255 x alpha x colour
// (both as fractions of 1) rounded, 16-bit images at their full precision; no gamma is applied.
// Images wider or taller than 16384 or above 32 Mpixel are refused, as are oversized chunks.
// Any thread; no shared state. One pixel buffer, the result, is allocated per image.
#pragma once

#include <cstdint>
#include <vector>

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes: blue, green, red, alpha
};

// false, with the image left empty, when the file is missing or not a regular file, not a PNG, corrupt, truncated,
// above the decoder's size limits, too large for a 32-bit byte size, or when memory for its pixels
// runs out.
bool png_decode_bgra_premultiplied(const char* path, bool flip, DecodedImage& image);
