// The GL state every scene is drawn in, which no renderer changes: the letterboxed 16:9 viewport
// with its projection, the depth defaults, and the state the scenes share (black clear colour,
// alpha blending, the one light). Whoever draws scenes sets it once before the first one: the
// display host and the show's start-up, the rehearsal, the capture and the scene sheet.
//
// Main thread (the thread that draws), with its GL context current. plan_viewport is pure.
#pragma once

// Where the picture goes in a window of the desktop's size, and the aspect of its projection.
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

// The viewport and projection for a drawable of that size, with the modelview matrix current and
// left at the identity.
void scene_set_projection(int display_width, int display_height);
// The same for a picture placed by the caller (a tool that draws beside the picture).
void scene_set_projection_plan(const ViewportPlan& plan);

// Depth test (LEQUAL, cleared to 1), the depth range and the perspective hint.
void scene_set_gl_defaults();

// Black clear colour, alpha blending and the one light; call it with the modelview at identity,
// which places the light.
void scene_set_shared_gl_state();
