#include "host/display_host.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_input.h"
#include "host/host_surface.h"
#include "host/viewport.h"
#include "platform/process_start.h"

DisplayHost display_host;

namespace {

// What the loader thread needs to start: written before the thread exists, never changed.
struct LoaderLaunch {
    LoaderRoutine routine;
    SDL_Window* window;
    SDL_GLContext context;
};

// The loader thread's entry: the loader's context becomes current here, on its own thread, before
// the loader routine runs.
int run_loader(void* data) {
    const LoaderLaunch& launch = *static_cast<const LoaderLaunch*>(data);
    SDL_GL_MakeCurrent(launch.window, launch.context);
    return launch.routine(launch.context);
}

// The common end of both start-up paths: defaults, the loader on its own context and thread,
// init, the loop, and the immediate exit that leaves everything to the system.
[[noreturn]] void run_show(DisplayHost& host, HostRoutine init, HostRoutine frame, LoaderRoutine loader) {
    host.set_viewport();
    host_set_gl_defaults();
    if (loader != nullptr) {
        static LoaderLaunch launch{loader, host.window, host_make_loader_context(host)};
        // Detached: nobody waits for it; the process exit ends it if it still runs.
        if (SDL_Thread* thread = SDL_CreateThread(run_loader, "texture loader", &launch)) {
            SDL_DetachThread(thread);
        }
    }
    if (init != nullptr) init();
    host_run_loop(frame);
    // No static destructor may run while the loader thread may still be uploading.
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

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
