// PNG encoding with libspng, the one PNG writer of the tools and the tests: 8-bit RGB or RGBA
// pixels, straight alpha, the top row first, into bytes or a file.
// Any thread; nothing is shared between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// libspng's own compression level, or its fastest for writers that must keep up with a stream of
// large frames.
enum class PngCompression { Default, Fast };

// The PNG file of width x height pixels of `channels` bytes each (3: RGB, 4: RGBA); empty when
// libspng refuses them (a size of 0, or too large).
std::vector<std::uint8_t> png_encode(const std::uint8_t* pixels, int width, int height, int channels,
                                     PngCompression compression = PngCompression::Default);

// The same into a file, saved whole (file_save.h). false, with "path: why" in error, when it cannot
// be encoded or saved.
bool png_write_file(const std::string& path, const std::uint8_t* pixels, int width, int height, int channels,
                    std::string& error, PngCompression compression = PngCompression::Default);

// The second half of png_write_file, for writers that encode on other threads than they write on:
// the bytes of png_encode into a file, with the same errors and clean-up.
bool png_write_encoded_file(const std::string& path, const std::vector<std::uint8_t>& png, std::string& error);
