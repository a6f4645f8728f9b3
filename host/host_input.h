// The event side of the display host: what each event does (the window procedure's table) and the
// loop that handles one event per turn and runs the frame routine on every turn that finds none.
// Main thread only; the viewer's keys step texture_selector through its owner, texture_selector.h.
#pragma once

#include <SDL.h>

#include "host/display_host.h"

// Handles one event: Left steps texture_selector down, Right steps it up (texture_selector_step), every
// key-down counts (auto-repeat included). Escape, the right mouse button and a close request from
// the window system ask the loop to end (true). Everything else, window destruction included, is
// ignored.
bool host_handle_event(const SDL_Event& event);

// Whether the event may have changed the window's drawable size (a resize by the window system, a
// compositor's configure, a move to a display of another scale).
bool host_event_resizes(const SDL_Event& event);

// Both take each event through host_handle_event, and set display_host's viewport again from its
// drawable after one that resizes.
//
// Handles every event waiting now, without waiting for more; true as soon as one asks to end (the
// events after it stay queued). What start-up calls while it waits, so that the viewer can end the
// show before its first frame.
bool host_handle_pending_events();

// Runs until an event asks to end: each turn takes one waiting event, or, when none waits, calls
// frame once. Never blocks. frame is not called again after the ending event.
void host_run_loop(HostRoutine frame);
