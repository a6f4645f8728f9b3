// The texture loader: on its own thread and GL context (sharing names with the main context) it
// gives the fixed texture names 1 to 17 a 1x1 placeholder, then decodes the show's PNG files into
// them one by one. After the second image it raises textures_ready, which start-up waits for.
//
// Threads: texture_loader_thread runs on the loader thread only; textures_ready has one writer
// (that thread) and is read by the main thread.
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
// Decodes one file into the texture name in the current context; a failure leaves the name as it was.
void load_texture_file(const char* path, std::uint32_t name, bool flip);
