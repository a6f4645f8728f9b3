/*
 * Turns SDL events into texture steps, viewport updates or a request to end, through one dispatch
 * step shared by the start-up wait and the main loop. Nothing here ends the process: a true
 * result, or the loop's return, leaves that to the caller, which calls host_end_show.
 */
#include "host/host_input.h"

#include "scenes/texture_selector.h"

bool host_handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
                case SDLK_LEFT:
                    texture_selector_step(-1);
                    return false;
                case SDLK_RIGHT:
                    texture_selector_step(+1);
                    return false;
                case SDLK_ESCAPE:
                    return true;
                default:
                    return false;
            }
        case SDL_MOUSEBUTTONDOWN:
            return event.button.button == SDL_BUTTON_RIGHT;
        case SDL_QUIT:
            return true;
        default:
            return false;
    }
}

bool host_event_resizes(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT) return false;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            return true;
        default:
            return false;
    }
}

namespace {

bool dispatch_event(const SDL_Event& event) {
    // Window events fall to host_handle_event's default case, so a resize updates the viewport and
    // never ends the show.
    if (host_event_resizes(event)) display_host.set_viewport();
    return host_handle_event(event);
}

}  // namespace

bool host_handle_pending_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (dispatch_event(event)) return true;
    }
    return false;
}

void host_run_loop(HostRoutine frame) {
    SDL_Event event;
    for (;;) {
        // Frames wait for an empty queue: with three ordinary events waiting, three turns handle
        // them and the fourth draws.
        if (SDL_PollEvent(&event)) {
            if (dispatch_event(event)) return;
        } else if (frame != nullptr) {
            frame();
        }
    }
}
