/*
 * Makes an OpenGL context current without a window, through Mesa's surfaceless EGL platform.
 * Opening goes from display to API to context, and a failure after initialisation terminates the
 * display before nullptr is returned with the reason in error. The caller owns the object returned
 * and gives it back to the close function, which undoes these steps in reverse.
 */
#include "platform/offscreen_context.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>

struct OffscreenContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

OffscreenContext* offscreen_context_open(std::string& error) {
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error = "no EGL surfaceless display";
        return nullptr;
    }
    // Must precede eglCreateContext, which makes a context for the API bound on this thread; EGL's
    // default is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL cannot bind desktop OpenGL";
        eglTerminate(display);
        return nullptr;
    }
    // No config (a framebuffer object is the only surface) and no profile: the default is a
    // compatibility context, as the show's fixed-function drawing needs.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "cannot create or make current a surfaceless GL context";
        eglTerminate(display);
        return nullptr;
    }
    return new OffscreenContext{display, context};
}

void* offscreen_context_proc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

void offscreen_context_close(OffscreenContext* context) {
    // Released first, because destroying a context that is still current is put off until it no
    // longer is.
    eglMakeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(context->display, context->context);
    eglTerminate(context->display);
    delete context;
}
