/*
 * Opens a GL context on a window of its own, looks up GL functions and tears both down. A
 * successful open holds one reference on SDL's video subsystem, which the close gives back, so the
 * two must be paired.
 */
#include "platform/offscreen_context.h"

#include <SDL.h>

// Windows has no surfaceless GL: a hidden 1x1 window carries the context, and drawing goes to a
// framebuffer object as on Linux.
struct OffscreenContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

OffscreenContext* offscreen_context_open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no video: ") + SDL_GetError();
        return nullptr;
    }
    // Attributes set earlier for another window would otherwise shape this context too.
    SDL_GL_ResetAttributes();
    auto* context = new OffscreenContext{};
    context->window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (context->window != nullptr) context->context = SDL_GL_CreateContext(context->window);
    if (context->context == nullptr || SDL_GL_MakeCurrent(context->window, context->context) != 0) {
        error = std::string("cannot create a GL context: ") + SDL_GetError();
        // Close accepts a half-built context. It comes after the message is composed, since its
        // SDL calls could replace the error text.
        offscreen_context_close(context);
        return nullptr;
    }
    return context;
}

void* offscreen_context_proc(const char* name) { return SDL_GL_GetProcAddress(name); }

void offscreen_context_close(OffscreenContext* context) {
    if (context->context != nullptr) {
        // Unbound before deletion, and deleted before its window goes.
        SDL_GL_MakeCurrent(context->window, nullptr);
        SDL_GL_DeleteContext(context->context);
    }
    if (context->window != nullptr) SDL_DestroyWindow(context->window);
    delete context;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
