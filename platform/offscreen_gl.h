// Offscreen OpenGL for tools and tests: a compatibility-profile context (EGL surfaceless on Linux,
// no X server needed; a hidden window on Windows) rendering into a framebuffer object with colour
// and depth. One instance at a time, on the thread that opened it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OffscreenGl;

// Opens a context with a width x height framebuffer bound for drawing; nullptr (and a reason in
// error) when the platform or the GL cannot give one. samples above what the GL offers
// (GL_MAX_SAMPLES) are lowered to that; 0 or 1 draws single-sampled.
OffscreenGl* offscreen_gl_open(int width, int height, int samples, std::string& error);
// Reads the framebuffer as RGBA8 rows, the top row first (resolving multisampling if any).
std::vector<std::uint8_t> offscreen_gl_read_rgba(OffscreenGl* gl);
// The same into width x height x 4 bytes of the caller's, in the GL's order: the bottom row first.
// Saves a copy when the consumer can take the rows upside down (a negative stride).
void offscreen_gl_read_rgba_bottom_up(OffscreenGl* gl, std::uint8_t* out);
// The samples per pixel the framebuffer draws with (0 when single-sampled).
int offscreen_gl_samples(const OffscreenGl* gl);
void offscreen_gl_close(OffscreenGl* gl);
