// Offscreen OpenGL for tools and tests: a compatibility-profile context (EGL surfaceless on Linux,
// no X server needed; a hidden window on Windows) rendering into a framebuffer object with colour
// and depth.
// One instance at a time, on the thread that opened it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OffscreenGl;

// Opens a context with a width x height framebuffer bound for drawing; nullptr (and a reason in
// error) when the platform or the GL cannot give one.
OffscreenGl* offscreen_gl_open(int width, int height, int samples, std::string& error);
// Reads the framebuffer as RGBA8 rows, the top row first (resolving multisampling if any).
std::vector<std::uint8_t> offscreen_gl_read_rgba(OffscreenGl* gl);
int offscreen_gl_width(const OffscreenGl* gl);
int offscreen_gl_height(const OffscreenGl* gl);
void offscreen_gl_close(OffscreenGl* gl);
