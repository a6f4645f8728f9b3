// The texture loader: on its own thread and GL context (sharing names with the main context) it
// gives the fixed texture names 1 to 17 a 1x1 placeholder, then decodes the show's PNG files into
// them one by one. After the second image it raises textures_ready, which start-up waits for.
//
// Threads: texture_loader_thread runs on the loader thread only; textures_ready has one writer
// (that thread) and is read by the main thread. The loader never flushes: an upload reaches the
// main context whenever the GL gets to it, and until then a name shows its placeholder.
// Memory: one decoded image at a time, freed right after its upload.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct TextureEntry {
    std::uint32_t name;  // the GL texture name, used directly
    const char* path;    // relative to the working directory
    bool flip;           // store the bottom row first
};

extern const std::array<TextureEntry, 17> texture_table;  // in load order
extern std::atomic<std::int32_t> textures_ready;

// The loader thread's routine; its parameter is the loader's SDL_GLContext. Returns 0.
int texture_loader_thread(void* loader_context);
// The loader's work in whatever GL context is current on the calling thread: placeholders for
// names 1 to 17, then every row of texture_table in order, raising textures_ready once after the
// second row. after_row (may be null) is called after each row, for tests and measurements.
void texture_loader_run(void (*after_row)(const TextureEntry& row));
// Decodes one file into the texture name in the current context: premultiplied BGRA, level 0,
// linear filters, clamped. A failure leaves the name as it was.
void load_texture_file(const char* path, std::uint32_t name, bool flip);
