// The texture loader: on its own thread and GL context (sharing names with the main context) it
// gives every texture name of the picture catalogue a 1x1 placeholder, then decodes the show's PNG
// files into them one by one. After the second picture it raises textures_ready to 1, which
// start-up waits for (a flag, kept as the 32-bit atomic the start-up contract names).
//
// Threads: texture_loader_thread runs on the loader thread only, with the loader's context already
// current (the host makes it so); textures_ready has one writer (that thread) and is read by the
// main thread. The loader flushes after the placeholders and after each upload, so that the main
// context sees a picture soon after it is uploaded; until then the name shows its placeholder.
// Memory: one decoded image at a time, freed right after its upload.
#pragma once

#include <atomic>
#include <cstdint>

#include "assets/picture_catalogue.h"
#include "platform/png_decode.h"

extern std::atomic<std::int32_t> textures_ready;

// The loader thread's routine; its parameter is the loader's context, current on this thread
// before the call. Returns 0.
int texture_loader_thread(void* loader_context);
// The loader's work in whatever GL context is current on the calling thread: placeholders for
// every texture name, then every row of texture_table in order, setting textures_ready to 1 after
// the second row. after_row (may be null) is called after each row, for tests and measurements.
void texture_loader_run(void (*after_row)(const TextureEntry& row));
// Binds the name and gives it a 1x1 image with no data.
void make_placeholder_texture(std::uint32_t name);
// Decodes one file into the texture name in the current context: premultiplied BGRA, level 0,
// linear filters, clamped. A failure leaves the name as it was.
void load_texture_file(const char* path, std::uint32_t name, bool flip);
// The upload half of load_texture_file, for an image decoded elsewhere (a rehearsal decodes on a
// worker and uploads between frames): false, with the name left as it was, when the GL refuses
// an image of that size.
bool upload_texture_image(const DecodedImage& image, std::uint32_t name);
