/*
 * Turns browser events into a few file-level variables that the frame loop polls, and keeps the
 * projection in step with the canvas. The handlers never stop anything themselves: they set
 * end_requested or track one finger in press, and page_host_take_end_request later reads and
 * clears the request. Arrow keys are the exception, acting on the selector at once. page_host_open
 * has to succeed first, since the other calls rely on its current context and installed handlers.
 */
#include "host/web/page_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/web/fixed_function_gl.h"
#include "scenes/scene_view.h"
#include "scenes/texture_selector.h"

namespace {

constexpr const char* canvas_selector = "#canvas";
// A finger held this long in one place ends the show, as Escape does; so do two fingers at once.
constexpr double long_press_ms = 600.0;
// Checked on each axis separately: a finger 16 px off still counts as held, 17 px does not.
constexpr long long_press_slack_px = 16;
// The size last given to the projection; starting at zero makes the first real size count as a
// change.
int canvas_width = 0, canvas_height = 0;
bool end_requested = false;

struct Press {
    bool held = false;
    long identifier = 0;
    long x = 0, y = 0;
    double since_ms = 0.0;
};
Press press;

// EM_TRUE suppresses the browser's default action for the key.
EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void*) {
    if (std::strcmp(event->key, "ArrowLeft") == 0) {
        texture_selector_step(-1);
        return EM_TRUE;
    }
    if (std::strcmp(event->key, "ArrowRight") == 0) {
        texture_selector_step(+1);
        return EM_TRUE;
    }
    if (std::strcmp(event->key, "Escape") == 0) {
        end_requested = true;
        return EM_TRUE;
    }
    return EM_FALSE;  // the page's own keys (start, full screen) and the browser's go on
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent* event, void*) {
    if (event->button == 2) end_requested = true;
    return EM_FALSE;
}

// Every touch on the canvas is the show's: the browser makes no mouse events, zoom or menu of it.
EM_BOOL on_touch_start(int, const EmscriptenTouchEvent* event, void*) {
    if (event->numTouches >= 2) {
        // Drops the hold as well, or it could ripen after this request was taken and ask for a
        // second end.
        press.held = false;
        end_requested = true;
    } else if (event->numTouches == 1) {
        const EmscriptenTouchPoint& touch = event->touches[0];
        press = Press{true, touch.identifier, touch.clientX, touch.clientY, emscripten_get_now()};
    }
    return EM_TRUE;
}

EM_BOOL on_touch_move(int, const EmscriptenTouchEvent* event, void*) {
    // Touches are matched by identifier, not by position in the list; the loop stops once the hold
    // is dropped.
    for (int i = 0; press.held && i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (touch.identifier == press.identifier &&
            (std::labs(touch.clientX - press.x) > long_press_slack_px || std::labs(touch.clientY - press.y) > long_press_slack_px)) {
            press.held = false;
        }
    }
    return EM_TRUE;
}

EM_BOOL on_touch_end(int, const EmscriptenTouchEvent*, void*) {
    press.held = false;
    return EM_TRUE;
}

}  // namespace

bool page_host_open() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;  // the picture is opaque, whatever alpha the blending leaves
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_TRUE;
    attributes.majorVersion = 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvas_selector, &attributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "no WebGL context on the page\n");
        return false;
    }
    if (!platform_web_gl_start()) return false;
    page_host_follow_canvas();
    scene_set_gl_defaults();
    // Listens on the window, so keys arrive without the canvas having focus.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key_down);
    emscripten_set_mousedown_callback(canvas_selector, nullptr, EM_FALSE, on_mouse_down);
    emscripten_set_touchstart_callback(canvas_selector, nullptr, EM_FALSE, on_touch_start);
    emscripten_set_touchmove_callback(canvas_selector, nullptr, EM_FALSE, on_touch_move);
    emscripten_set_touchend_callback(canvas_selector, nullptr, EM_FALSE, on_touch_end);
    // A cancelled touch sends no touchend; without this the hold would run on and end the show.
    emscripten_set_touchcancel_callback(canvas_selector, nullptr, EM_FALSE, on_touch_end);
    return true;
}

void page_host_follow_canvas() {
    int width = 0, height = 0;
    emscripten_get_canvas_element_size(canvas_selector, &width, &height);
    // An empty canvas keeps the last projection.
    if (width <= 0 || height <= 0 || (width == canvas_width && height == canvas_height)) return;
    canvas_width = width;
    canvas_height = height;
    scene_set_projection(width, height);
}

bool page_host_take_end_request() {
    // A hold begun at 1000 ms is not ripe at 1590 but is at 1606; clearing held makes one press
    // give one request.
    if (press.held && emscripten_get_now() - press.since_ms >= long_press_ms) {
        press.held = false;
        end_requested = true;
    }
    const bool requested = end_requested;
    end_requested = false;
    return requested;
}

void page_host_present() { fixed_function_gl_flush(); }
