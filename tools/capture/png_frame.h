// Writes one captured frame as an 8-bit RGB PNG with libspng. Any thread.
#pragma once

#include <cstdint>
#include <string>

// rgb holds width x height x 3 bytes, the top row first. false with a reason when the file
// cannot be written.
bool write_png_frame(const std::string& path, const std::uint8_t* rgb, int width, int height, std::string& error);
