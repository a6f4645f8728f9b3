// The fixed-function GL the scenes and the texture loader call, translated onto GLES2 (WebGL 1 in
// the web build): the same entry points (glBegin, glRotatef, glLightfv, glTexImage2D with GL_BGRA, ...)
// as the system's GL, so the scenes' code is compiled unchanged. What is covered is what the show
// draws with, and no more:
// - the modelview and projection stacks, glTranslatef, glRotatef, glScalef, gluPerspective;
// - glBegin/glEnd with glVertex3f, glTexCoord2f (GL_QUADS and WebGL's own primitives), the
//   current colour (glColor3f) and normal;
// - client-side vertex, normal and texture-coordinate arrays (floats) drawn with glDrawArrays;
// - lighting per vertex with one directional light (the lowest enabled), the default material,
//   the default light model, normals left unnormalised as the GL leaves them;
// - one 2D texture, GL_MODULATE, GL_BGRA images, GL_CLAMP's border (transparent black) under
//   linear filtering; an incomplete texture (a placeholder, which has no filters) samples as
//   opaque black, in WebGL as in Mesa; texture names are the caller's own, without glGenTextures;
// - the proxy texture query the loader asks before it decodes.
// Everything else the show calls (blending, depth, clearing, viewport) passes to the GLES2 entry
// point of its name, after the batch (below) is drawn. A GL call that is none of these does not
// link in a native program and, in the page, reaches WebGL at once, ahead of what is batched: one
// the show starts to use is added here.
//
// The translation draws through GLES2 entry points looked up by name when it starts: WebGL's in
// the page (platform_web_gl_start), a native GLES2 context's in the tests that hold it against the
// system GL. A program that links it must not link the system GL too, whose names it takes over.
//
// Threads: the main thread, with the GLES2 context current. The start comes first: before it, the
// GL calls above draw and upload nothing.
#pragma once

#include <cstdint>

using GlEntryPoint = void (*)();
using GlEntryLookup = GlEntryPoint (*)(const char* name);

// Looks up the GLES2 entry points through lookup, compiles the translation's shader program in the
// current context and makes it current, with the GL's initial state. false, after saying why on
// stderr, when an entry point is missing or the program cannot be made.
bool fixed_function_gl_start(GlEntryLookup lookup);

// The page's start: the same with WebGL's entry points (webgl_entry_points.cpp); the page's host
// flushes the batch at the end of every frame (page_host_present).
bool platform_web_gl_start();

// Primitives are batched: consecutive ones that need the same uniforms (and a list mode: quads,
// polygons, fans and strips become triangles) are drawn with one upload and one draw, under the
// matrices each was given with. The batch is drawn when a primitive needs something else, before
// any state the GLES2 context keeps changes (blending, depth, viewport, texture binding and
// images), at glClear, glFlush and glFinish, and here: before the frame is presented or read.
void fixed_function_gl_flush();

// What the translation asked of the GLES2 context since it started: buffer uploads, draw calls and
// uniform sets (the figures count them per frame); uniforms are set only when their value changes.
struct FixedFunctionGlCounts {
    std::uint64_t uploads = 0;
    std::uint64_t draws = 0;
    std::uint64_t uniform_sets = 0;
};
FixedFunctionGlCounts fixed_function_gl_counts();
