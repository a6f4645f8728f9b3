// The display host: one borderless window covering the desktop, a multisampled GL surface (or the
// single-sample fallback), the main GL context and a second one sharing its texture names, the
// event loop that calls the frame routine whenever no event waits, input, viewport and swap.
//
// Threads: everything here runs on the main thread, except the loader routine, which the host
// calls on the loader thread with the loader's context already current there. When no loader
// thread can have its context current, the host says so on stderr and calls the loader routine on
// the main thread, in the main context, before init: the pictures are then loaded during start-up.
#pragma once

#include <SDL.h>

#include <cstdint>

using HostRoutine = void (*)();
using LoaderRoutine = int (*)(void* loader_context);  // SDL's thread function form

struct DisplayHost {
    SDL_GLContext context = nullptr;   // the main GL context, current on the main thread
    SDL_Window* window = nullptr;      // the host window (stands in for the device context too)
    SDL_DisplayMode display_mode{};    // the desktop mode read at start-up

    // Never returns on success: the loop ends the process with status 0. Returns only when there
    // is no display to open, or when neither the multisampled nor the single-sample surface can
    // be had.
    void run_display_host(HostRoutine init, HostRoutine frame, LoaderRoutine loader);
    void run_single_sample_host(HostRoutine init, HostRoutine frame, LoaderRoutine loader);
    void set_viewport();  // the scenes' projection for display_mode (scenes/scene_view.h)
    void host_swap_buffers();
};

extern DisplayHost display_host;

struct LoaderSurface;
// Starts the loader routine on a thread of its own with the surface's context current there, and
// waits only until the thread has made it current. false, after saying why on stderr, when there
// is no context, no thread, or the context cannot be made current on the thread; the routine has
// not run then.
bool host_start_loader_thread(const LoaderSurface& surface, LoaderRoutine loader);

// Ends the show: flushes stdout and ends the process at once with status 0, leaving everything to
// the system, so that no destructor races the loader thread.
[[noreturn]] void host_end_show();

// Sleeps the calling thread for at least that many milliseconds.
void host_sleep_ms(std::uint32_t milliseconds);
