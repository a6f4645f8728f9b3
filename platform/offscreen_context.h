// The GL context under offscreen_gl: EGL's surfaceless platform on Linux (no X server needed), a
// hidden SDL window on Windows. The operating system's forms live in linux/ and windows/.
// One at a time, on the thread that opened it, which it leaves current.
#pragma once

#include <string>

struct OffscreenContext;

// A compatibility-profile context, current; nullptr (and a reason in error) when there is none.
OffscreenContext* offscreen_context_open(std::string& error);
// The address of a GL function beyond what the GL library exports (framebuffer objects).
void* offscreen_context_proc(const char* name);
void offscreen_context_close(OffscreenContext* context);
