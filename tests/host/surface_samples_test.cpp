#include <gtest/gtest.h>

#include "host/host_surface.h"

// The multisample path is taken only when the surface it got really has samples: a request that
// "succeeds" with a single-sample format must lead to the single-sample path.
TEST(SurfaceSamples, MultisampledOnlyWithRealSamples) {
    struct Case {
        int sdl_samples;  // -1: SDL cannot say
        int gl_samples;
        bool multisampled;
    };
    const Case cases[] = {
        {8, 8, true},
        {4, 4, true},    // fewer than asked, still antialiased
        {-1, 8, true},   // SDL cannot say: the GL decides
        {0, 0, false},   // the quiet single-sample format
        {8, 0, false},   // SDL remembers the request, the GL has none
        {0, 8, false},   // the pixel format says none
        {-1, 0, false},
        {1, 1, false},   // one sample is no antialiasing
        {-1, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_surface_multisampled(c.sdl_samples, c.gl_samples), c.multisampled)
            << "SDL " << c.sdl_samples << ", GL " << c.gl_samples;
    }
}
