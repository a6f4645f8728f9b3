// For tests that draw scenes: a check of the GL state that start-up shares with every scene (which
// no renderer may change). Main thread, with a GL context current.
#pragma once

// GoogleTest expectations: black opaque clear colour, blending on with source alpha over one minus
// source alpha, lighting off, light 0 off, light 1 on with black ambient, white diffuse and the
// direction (0, 1, 1, 0) in eye space.
void expect_shared_gl_state();
