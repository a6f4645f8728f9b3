// The display host: one borderless window covering the desktop, a multisampled GL surface (or the
// single-sample fallback), the main GL context and a second one sharing its texture names, the
// event loop that calls the frame routine whenever no event waits, input, viewport and swap.
//
// Threads: everything here runs on the main thread, except that the loader thread reads
// display_host.window (written before that thread starts, never changed) to make its own context
// current. texture_selector is written and read on the main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

using HostRoutine = void (*)();
using LoaderRoutine = int (*)(void* loader_context);  // SDL's thread function form

struct DisplayHost {
    SDL_GLContext context = nullptr;   // the main GL context, current on the main thread
    SDL_Window* window = nullptr;      // the host window (stands in for the device context too)
    SDL_DisplayMode display_mode{};    // the desktop mode read at start-up

    // Never returns on success: the loop ends the process with status 0. Returns only when the
    // single-sample path could not set up its surface.
    void run_display_host(HostRoutine init, HostRoutine frame, LoaderRoutine loader);
    void run_single_sample_host(HostRoutine init, HostRoutine frame, LoaderRoutine loader);
    void set_viewport();
    void host_swap_buffers();
    // Binds the name and gives it a 1x1 image (defined with the texture loader).
    void make_placeholder_texture(std::uint32_t name);
};

extern DisplayHost display_host;
extern std::int32_t texture_selector;
