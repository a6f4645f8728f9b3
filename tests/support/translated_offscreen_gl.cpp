// offscreen_gl.h over the web build's fixed-function translation (platform/web/fixed_function_gl.h)
// in a native GLES2 context: EGL surfaceless on Mesa, a framebuffer object with colour and depth,
// the translation started on the context's own GLES2 entry points. Linked in place of
// platform/offscreen_gl.cpp into a program that draws scenes through the translation (and links no
// system GL, whose names the translation takes over); multisampling is not offered, so samples is
// always 0.
#include "platform/offscreen_gl.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/web/fixed_function_gl.h"

namespace {

// The harness's own GLES2 entry points, besides the translation's.
struct HarnessFunctions {
    void (*gen_framebuffers)(GLsizei, GLuint*) = nullptr;
    void (*bind_framebuffer)(GLenum, GLuint) = nullptr;
    void (*gen_renderbuffers)(GLsizei, GLuint*) = nullptr;
    void (*bind_renderbuffer)(GLenum, GLuint) = nullptr;
    void (*renderbuffer_storage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
    void (*framebuffer_renderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
    GLenum (*check_framebuffer_status)(GLenum) = nullptr;
    void (*read_pixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    void (*viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
};

GlEntryPoint egl_entry(const char* name) { return eglGetProcAddress(name); }

template <typename Function>
bool look_up(Function& function, const char* name) {
    function = reinterpret_cast<Function>(egl_entry(name));
    return function != nullptr;
}

}  // namespace

struct OffscreenGl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    HarnessFunctions f;
    int width = 0;
    int height = 0;
};

OffscreenGl* offscreen_gl_open(int width, int height, int, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "invalid framebuffer size";
        return nullptr;
    }
    auto* gl = new OffscreenGl{};
    gl->display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (gl->display == EGL_NO_DISPLAY || !eglInitialize(gl->display, nullptr, nullptr)) {
        error = "no EGL surfaceless display";
        delete gl;
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    if (eglBindAPI(EGL_OPENGL_ES_API)) {
        gl->context = eglCreateContext(gl->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    }
    if (gl->context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, gl->context)) {
        error = "cannot create or make current a surfaceless GLES2 context";
        offscreen_gl_close(gl);
        return nullptr;
    }
    HarnessFunctions& f = gl->f;
    if (!look_up(f.gen_framebuffers, "glGenFramebuffers") || !look_up(f.bind_framebuffer, "glBindFramebuffer") ||
        !look_up(f.gen_renderbuffers, "glGenRenderbuffers") || !look_up(f.bind_renderbuffer, "glBindRenderbuffer") ||
        !look_up(f.renderbuffer_storage, "glRenderbufferStorage") ||
        !look_up(f.framebuffer_renderbuffer, "glFramebufferRenderbuffer") ||
        !look_up(f.check_framebuffer_status, "glCheckFramebufferStatus") ||
        !look_up(f.read_pixels, "glReadPixels") || !look_up(f.viewport, "glViewport")) {
        error = "the GLES2 context lacks a framebuffer entry point";
        offscreen_gl_close(gl);
        return nullptr;
    }
    if (!fixed_function_gl_start(egl_entry)) {
        error = "the fixed-function translation does not start";
        offscreen_gl_close(gl);
        return nullptr;
    }
    gl->width = width;
    gl->height = height;
    // The system GL's stage draws into RGBA8 with a 24-bit depth buffer: the same here.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    f.gen_framebuffers(1, &framebuffer);
    f.bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
    f.gen_renderbuffers(1, &colour);
    f.bind_renderbuffer(GL_RENDERBUFFER, colour);
    f.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    f.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    f.gen_renderbuffers(1, &depth);
    f.bind_renderbuffer(GL_RENDERBUFFER, depth);
    f.renderbuffer_storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    f.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (f.check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "framebuffer incomplete";
        offscreen_gl_close(gl);
        return nullptr;
    }
    f.viewport(0, 0, width, height);
    return gl;
}

void offscreen_gl_read_rgba_bottom_up(OffscreenGl* gl, std::uint8_t* out) {
    glFinish();  // the translation's: what it holds back is drawn first
    gl->f.read_pixels(0, 0, gl->width, gl->height, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

std::vector<std::uint8_t> offscreen_gl_read_rgba(OffscreenGl* gl) {
    glFinish();
    const std::size_t row_bytes = static_cast<std::size_t>(gl->width) * 4;
    std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(gl->height));
    // Row by row, the top one first: the GL's first row is the bottom one.
    for (int y = 0; y < gl->height; ++y) {
        gl->f.read_pixels(0, gl->height - 1 - y, gl->width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                          &rows[static_cast<std::size_t>(y) * row_bytes]);
    }
    return rows;
}

int offscreen_gl_samples(const OffscreenGl*) { return 0; }

void offscreen_gl_close(OffscreenGl* gl) {
    if (!gl) return;
    if (gl->display != EGL_NO_DISPLAY) {
        eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (gl->context != EGL_NO_CONTEXT) eglDestroyContext(gl->display, gl->context);
        eglTerminate(gl->display);
    }
    delete gl;
}
