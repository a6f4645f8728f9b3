// The fixed-function GL the scenes and the texture loader call, translated onto WebGL 1 for the
// web build: the same entry points (glBegin, glRotatef, glLightfv, glTexImage2D with GL_BGRA, ...)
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
// Everything else (blending, depth, clearing, viewport) is WebGL's own entry point.
//
// Threads: the main thread, with the page's WebGL context current. platform_web_gl_start comes
// first: before it, the GL calls above draw and upload nothing.
#pragma once

// Compiles the translation's shader program in the current WebGL context and makes it current, with
// the GL's initial state. false, after saying why on stderr, when the program cannot be made.
bool platform_web_gl_start();
