/*
 * Feeds hand-built SDL events to the host's input handling and checks two results: the value of
 * the texture selector and which event asks to end. One test hands events straight to
 * host_handle_event; the other goes through SDL's real queue and host_run_loop, with a frame
 * routine that queues more input while the loop runs. The selector is state shared by both tests,
 * so each sets it before use and puts it back to 0 afterwards.
 */
#include "host/host_input.h"
#include "scenes/texture_selector.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// The state follows from the type, so a release built with SDL_KEYUP also carries SDL_RELEASED.
SDL_Event key(SDL_Keycode sym, bool repeat = false, Uint32 type = SDL_KEYDOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event mouse(Uint8 button, Uint32 type = SDL_MOUSEBUTTONDOWN) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = button;
    return e;
}

SDL_Event of_type(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// SDL_WINDOWEVENT_CLOSE travels inside an SDL_WINDOWEVENT and is distinct from SDL_QUIT; the table
// expects only the latter to end.
SDL_Event window_event(Uint8 what) {
    SDL_Event e = of_type(SDL_WINDOWEVENT);
    e.window.event = what;
    return e;
}

struct InputCase {
    std::string name;
    std::int32_t start;
    std::vector<SDL_Event> events;
    // Selector value after all the events, including those that follow an ending one.
    std::int32_t expected_selector;
    int ending_event;  // index of the first event that asks to end, -1 for none
};

}  // namespace

TEST(HostInput, EventTable) {
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    const std::vector<SDL_Event> twenty_rights(20, key(SDLK_RIGHT));
    const InputCase cases[] = {
        {"left at zero stays at zero", 0, {key(SDLK_LEFT), key(SDLK_LEFT)}, 0, -1},
        {"twenty rights", 0, twenty_rights, 20, -1},
        {"left steps down", 3, {key(SDLK_LEFT)}, 2, -1},
        {"every repeat steps", 0, {key(SDLK_RIGHT), key(SDLK_RIGHT, true), key(SDLK_RIGHT, true)}, 3, -1},
        {"repeated left stops at zero", 2, {key(SDLK_LEFT), key(SDLK_LEFT, true), key(SDLK_LEFT, true)}, 0, -1},
        {"key releases do nothing", 1, {key(SDLK_RIGHT, false, SDL_KEYUP), key(SDLK_LEFT, false, SDL_KEYUP)}, 1, -1},
        {"other keys do nothing", 1, {key(SDLK_SPACE), key(SDLK_UP), key(SDLK_a), key(SDLK_RETURN)}, 1, -1},
        {"right saturates instead of overflowing", top, {key(SDLK_RIGHT)}, top, -1},
        {"escape ends", 0, {key(SDLK_RIGHT), key(SDLK_ESCAPE)}, 1, 1},
        {"escape release does not end", 0, {key(SDLK_ESCAPE, false, SDL_KEYUP)}, 0, -1},
        {"right button ends", 0, {mouse(SDL_BUTTON_LEFT), mouse(SDL_BUTTON_RIGHT)}, 0, 1},
        {"right button release does not end", 0, {mouse(SDL_BUTTON_RIGHT, SDL_MOUSEBUTTONUP)}, 0, -1},
        {"other buttons do not end", 0, {mouse(SDL_BUTTON_LEFT), mouse(SDL_BUTTON_MIDDLE)}, 0, -1},
        {"close request ends", 0, {of_type(SDL_QUIT)}, 0, 0},
        {"window events do not end",
         0,
         {window_event(SDL_WINDOWEVENT_HIDDEN), window_event(SDL_WINDOWEVENT_FOCUS_LOST),
          window_event(SDL_WINDOWEVENT_CLOSE), of_type(SDL_MOUSEMOTION)},
         0,
         -1},
    };
    for (const InputCase& c : cases) {
        texture_selector_set(c.start);
        int ending_event = -1;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            // The handler stands first in the condition so that it runs for every event; the other
            // way round, events after the ending one would be skipped. For "escape ends", index 0
            // steps the selector to 1 and index 1 gives ending_event 1.
            if (host_handle_event(c.events[i]) && ending_event < 0) ending_event = static_cast<int>(i);
        }
        EXPECT_EQ(texture_selector(), c.expected_selector) << c.name;
        EXPECT_EQ(ending_event, c.ending_event) << c.name;
    }
    texture_selector_set(0);
}

namespace {

std::vector<std::int32_t> selector_seen_by_frame;

// First frame: pushes one Right. Second frame: pushes Escape and one more Right, which must stay
// unhandled because the loop ends at Escape.
void recording_frame() {
    selector_seen_by_frame.push_back(texture_selector());
    // SDL_PushEvent copies the event into the queue, so these locals may go out of scope.
    SDL_Event right = key(SDLK_RIGHT);
    SDL_Event escape = key(SDLK_ESCAPE);
    // The size already counts this frame's entry, so 1 means the first frame.
    if (selector_seen_by_frame.size() == 1) {
        SDL_PushEvent(&right);
    } else if (selector_seen_by_frame.size() == 2) {
        SDL_PushEvent(&escape);
        SDL_PushEvent(&right);
    }
}

}  // namespace

// Waiting events always go first, one per turn; a frame runs only when none waits; nothing runs
// after the ending event.
TEST(HostLoop, EventsBeforeFramesAndNothingAfterTheEnd) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    texture_selector_set(0);
    // recording_frame chooses its action by the size, so entries left from a repeated run would
    // upset it.
    selector_seen_by_frame.clear();
    // These three are handled before the first frame, which therefore sees 3; the Right it pushes
    // makes the second see 4.
    for (int i = 0; i < 3; ++i) {
        SDL_Event right = key(SDLK_RIGHT);
        SDL_PushEvent(&right);
    }
    host_run_loop(recording_frame);
    EXPECT_EQ(selector_seen_by_frame, (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(texture_selector(), 4);  // the Right behind Escape was not handled
    SDL_Event left_over;
    EXPECT_EQ(SDL_PollEvent(&left_over), 1);
    EXPECT_EQ(left_over.type, SDL_KEYDOWN);
    texture_selector_set(0);
    SDL_Quit();
}
