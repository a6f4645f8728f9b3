#include "platform/offscreen_gl.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

struct OffscreenGl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    int width = 0;
    int height = 0;
    int samples = 0;
    GLuint draw_framebuffer = 0;     // what the caller draws into
    GLuint resolve_framebuffer = 0;  // single-sample copy, only when drawing is multisampled
    GLuint renderbuffers[4] = {};
};

namespace {

GLuint make_framebuffer(int width, int height, int samples, GLuint* colour, GLuint* depth) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, colour);
    glBindRenderbuffer(GL_RENDERBUFFER, *colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *colour);
    if (depth) {
        glGenRenderbuffers(1, depth);
        glBindRenderbuffer(GL_RENDERBUFFER, *depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *depth);
    }
    return framebuffer;
}

}  // namespace

OffscreenGl* offscreen_gl_open(int width, int height, int samples, std::string& error) {
    if (width <= 0 || height <= 0 || samples < 0) {
        error = "invalid framebuffer size";
        return nullptr;
    }
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error = "no EGL surfaceless display";
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL cannot bind desktop OpenGL";
        eglTerminate(display);
        return nullptr;
    }
    // No config (the framebuffer object is the only surface) and no profile: the default is a
    // compatibility context, as the show's fixed-function drawing needs.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "cannot create or make current a surfaceless GL context";
        eglTerminate(display);
        return nullptr;
    }

    auto* gl = new OffscreenGl{};
    gl->display = display;
    gl->context = context;
    gl->width = width;
    gl->height = height;
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    gl->samples = samples > 1 ? std::min(samples, static_cast<int>(max_samples)) : 0;
    if (gl->samples == 1) gl->samples = 0;
    samples = gl->samples;
    gl->draw_framebuffer = make_framebuffer(width, height, samples, &gl->renderbuffers[0], &gl->renderbuffers[1]);
    if (samples > 0) {
        gl->resolve_framebuffer = make_framebuffer(width, height, 0, &gl->renderbuffers[2], nullptr);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, gl->draw_framebuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "framebuffer incomplete";
        offscreen_gl_close(gl);
        return nullptr;
    }
    glViewport(0, 0, width, height);
    return gl;
}

void offscreen_gl_read_rgba_bottom_up(OffscreenGl* gl, std::uint8_t* out) {
    glFinish();
    GLuint source = gl->draw_framebuffer;
    if (gl->resolve_framebuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->draw_framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gl->resolve_framebuffer);
        glBlitFramebuffer(0, 0, gl->width, gl->height, 0, 0, gl->width, gl->height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        source = gl->resolve_framebuffer;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gl->width, gl->height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    glBindFramebuffer(GL_FRAMEBUFFER, gl->draw_framebuffer);
}

std::vector<std::uint8_t> offscreen_gl_read_rgba(OffscreenGl* gl) {
    const std::size_t row_bytes = static_cast<std::size_t>(gl->width) * 4;
    std::vector<std::uint8_t> bottom_up(row_bytes * static_cast<std::size_t>(gl->height));
    offscreen_gl_read_rgba_bottom_up(gl, bottom_up.data());

    // GL reads the bottom row first; callers think in pictures, top row first.
    std::vector<std::uint8_t> top_down(bottom_up.size());
    for (int y = 0; y < gl->height; ++y) {
        std::memcpy(&top_down[static_cast<std::size_t>(y) * row_bytes],
                    &bottom_up[static_cast<std::size_t>(gl->height - 1 - y) * row_bytes], row_bytes);
    }
    return top_down;
}

int offscreen_gl_width(const OffscreenGl* gl) { return gl->width; }
int offscreen_gl_height(const OffscreenGl* gl) { return gl->height; }
int offscreen_gl_samples(const OffscreenGl* gl) { return gl->samples; }

void offscreen_gl_close(OffscreenGl* gl) {
    if (!gl) return;
    eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(gl->display, gl->context);
    eglTerminate(gl->display);
    delete gl;
}
