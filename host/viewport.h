// The letterboxed 16:9 viewport and the projection, set at start-up from the window's drawable and
// again whenever its size changes (host_input.h), and the GL defaults every frame relies on. Main
// thread, main GL context current.
#pragma once

// Where the picture goes in a drawable of that size, and the aspect of its projection.
struct ViewportPlan {
    int x;
    int y;
    int width;
    int height;
    float aspect;
};

// Displays whose single-precision aspect lies in [1.77, 1.78) use the whole window with their own
// aspect; every other one gets a 16:9 picture on the full width, centred vertically (cut off at the
// top and bottom when the display is wider than 16:9).
ViewportPlan plan_viewport(int display_width, int display_height);

// The near plane is the single-precision 0.1 widened to double, as the pictures were tuned with.
inline constexpr double viewport_fov_degrees = 45.0;
inline constexpr double viewport_near = static_cast<double>(0.1f);
inline constexpr double viewport_far = 100.0;

// The viewport and projection for a drawable of that size, with the modelview matrix left at the
// identity: what DisplayHost::set_viewport does with the window's drawable, for any size.
void host_set_projection(int display_width, int display_height);

// Depth test (LEQUAL, cleared to 1), the depth range and the perspective hint.
void host_set_gl_defaults();
