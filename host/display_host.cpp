#include "host/display_host.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_input.h"
#include "host/host_surface.h"
#include "platform/process_start.h"
#include "scenes/scene_view.h"

DisplayHost display_host;

namespace {

// The loader thread's start: written by the main thread, which waits on `made_current` until the
// thread has read it and knows whether its context is current.
struct LoaderLaunch {
    LoaderRoutine routine;
    LoaderSurface surface;
    SDL_sem* made_current;
    bool current = false;
    char error[256] = {};
};

// The loader thread's entry: the loader's context becomes current here, on its own thread, before
// the loader routine runs.
int run_loader(void* data) {
    auto& launch = *static_cast<LoaderLaunch*>(data);
    const LoaderRoutine routine = launch.routine;
    const SDL_GLContext context = launch.surface.context;
    const bool current = SDL_GL_MakeCurrent(launch.surface.window, context) == 0;
    launch.current = current;
    if (!current) SDL_strlcpy(launch.error, SDL_GetError(), sizeof launch.error);
    SDL_SemPost(launch.made_current);  // launch is the main thread's again from here on
    return current ? routine(context) : 0;
}

// The common end of both start-up paths: defaults, the loader on its own context and thread (or on
// this one, before init, when that cannot be had), init, the loop, and the immediate exit.
[[noreturn]] void run_show(DisplayHost& host, HostRoutine init, HostRoutine frame, LoaderRoutine loader) {
    host.set_viewport();
    scene_set_gl_defaults();
    if (loader != nullptr && !host_start_loader_thread(host_make_loader_surface(host), loader)) {
        std::fprintf(stderr, "loading the pictures on the main thread during start-up\n");
        loader(host.context);
    }
    if (init != nullptr) init();
    host_run_loop(frame);
    host_end_show();
}

}  // namespace

bool host_start_loader_thread(const LoaderSurface& surface, LoaderRoutine loader) {
    if (surface.context == nullptr) {
        std::fprintf(stderr, "texture loader: no GL context of its own: %s\n", SDL_GetError());
        return false;
    }
    LoaderLaunch launch{loader, surface, SDL_CreateSemaphore(0)};
    SDL_Thread* thread = launch.made_current ? SDL_CreateThread(run_loader, "texture loader", &launch) : nullptr;
    if (thread == nullptr) {
        std::fprintf(stderr, "texture loader: no thread: %s\n", SDL_GetError());
        if (launch.made_current) SDL_DestroySemaphore(launch.made_current);
        return false;
    }
    SDL_SemWait(launch.made_current);
    SDL_DestroySemaphore(launch.made_current);
    if (!launch.current) {
        std::fprintf(stderr, "texture loader: its GL context cannot be made current on its thread: %s\n",
                     launch.error);
        SDL_WaitThread(thread, nullptr);
        return false;
    }
    // Detached: nobody waits for it; the process exit ends it if it still runs.
    SDL_DetachThread(thread);
    return true;
}

void host_end_show() {
    std::fflush(stdout);
    std::_Exit(0);
}

void DisplayHost::run_display_host(HostRoutine init, HostRoutine frame, LoaderRoutine loader) {
    platform_start_process();
    if (!host_open_video(*this)) return;  // no display: nothing to show, the entry returns 0
    if (!host_open_multisample_surface(*this, host_probe_multisample_extension(), multisample_samples)) {
        run_single_sample_host(init, frame, loader);
        return;
    }
    run_show(*this, init, frame, loader);
}

void DisplayHost::run_single_sample_host(HostRoutine init, HostRoutine frame, LoaderRoutine loader) {
    if (!host_open_video(*this)) return;
    if (!host_open_single_sample_surface(*this)) return;
    run_show(*this, init, frame, loader);
}

void DisplayHost::host_swap_buffers() { SDL_GL_SwapWindow(window); }

void host_sleep_ms(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }
