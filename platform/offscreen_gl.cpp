/*
 * Renders into a framebuffer object instead of a window and copies the finished picture back to
 * memory. Opening makes a context current, looks up the framebuffer functions through it, then
 * builds a colour and depth target, plus a single-sample colour target when drawing is
 * multisampled. Reading resolves the samples into that second target if it exists, fetches the
 * pixels, and binds the drawing target again so that the caller can go on drawing. The GL calls
 * act on the current context, so they belong on the thread that opened it.
 */
#include "platform/offscreen_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "platform/offscreen_context.h"

namespace {

// Framebuffer objects are beyond GL 1.1, which is all that Windows' GL library exports; they are
// looked up through the context on every platform alike.
struct FramebufferFunctions {
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbuffer_storage_multisample = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
};

template <typename Function>
bool look_up(Function& function, const char* name) {
    function = reinterpret_cast<Function>(offscreen_context_proc(name));
    return function != nullptr;
}

// Stops at the first name that is not found and leaves the later pointers null, so the table may
// be used only after this has returned true.
bool look_up_all(FramebufferFunctions& f) {
    return look_up(f.gen_framebuffers, "glGenFramebuffers") && look_up(f.bind_framebuffer, "glBindFramebuffer") &&
           look_up(f.gen_renderbuffers, "glGenRenderbuffers") && look_up(f.bind_renderbuffer, "glBindRenderbuffer") &&
           look_up(f.renderbuffer_storage_multisample, "glRenderbufferStorageMultisample") &&
           look_up(f.framebuffer_renderbuffer, "glFramebufferRenderbuffer") &&
           look_up(f.check_framebuffer_status, "glCheckFramebufferStatus") &&
           look_up(f.blit_framebuffer, "glBlitFramebuffer");
}

}  // namespace

struct OffscreenGl {
    OffscreenContext* context = nullptr;
    FramebufferFunctions f;
    int width = 0;
    int height = 0;
    // The count after lowering to the GL's limit; never 1, since single-sampled is stored as 0.
    int samples = 0;
    GLuint draw_framebuffer = 0;     // what the caller draws into
    // Zero doubles as the sign that reading needs no resolve.
    GLuint resolve_framebuffer = 0;  // single-sample copy, only when drawing is multisampled
    // Slots 0 and 1 are the drawing target's colour and depth, slot 2 the resolve target's colour.
    GLuint renderbuffers[4] = {};
};

namespace {

// Leaves the new framebuffer bound for both drawing and reading, so the caller must bind the one
// it wants afterwards. A null depth gives a colour-only target; zero samples makes the multisample
// storage call allocate plain single-sample storage.
GLuint make_framebuffer(const FramebufferFunctions& f, int width, int height, int samples, GLuint* colour,
                        GLuint* depth) {
    GLuint framebuffer = 0;
    f.gen_framebuffers(1, &framebuffer);
    f.bind_framebuffer(GL_FRAMEBUFFER, framebuffer);
    f.gen_renderbuffers(1, colour);
    f.bind_renderbuffer(GL_RENDERBUFFER, *colour);
    f.renderbuffer_storage_multisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    f.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *colour);
    if (depth) {
        f.gen_renderbuffers(1, depth);
        f.bind_renderbuffer(GL_RENDERBUFFER, *depth);
        f.renderbuffer_storage_multisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
        f.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *depth);
    }
    return framebuffer;
}

}  // namespace

OffscreenGl* offscreen_gl_open(int width, int height, int samples, std::string& error) {
    if (width <= 0 || height <= 0 || samples < 0) {
        error = "invalid framebuffer size";
        return nullptr;
    }
    OffscreenContext* context = offscreen_context_open(error);
    if (context == nullptr) return nullptr;

    auto* gl = new OffscreenGl{};
    gl->context = context;
    if (!look_up_all(gl->f)) {
        error = "the GL has no framebuffer objects";
        offscreen_gl_close(gl);
        return nullptr;
    }
    gl->width = width;
    gl->height = height;
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // With a limit of 4, a request for 8 becomes 4 and a request for 1 becomes 0. A limit of 1
    // would turn 8 into 1, which the next line makes 0 so that no resolve target is built.
    gl->samples = samples > 1 ? std::min(samples, static_cast<int>(max_samples)) : 0;
    if (gl->samples == 1) gl->samples = 0;
    samples = gl->samples;
    gl->draw_framebuffer =
        make_framebuffer(gl->f, width, height, samples, &gl->renderbuffers[0], &gl->renderbuffers[1]);
    if (samples > 0) {
        gl->resolve_framebuffer = make_framebuffer(gl->f, width, height, 0, &gl->renderbuffers[2], nullptr);
    }
    // Building the resolve target has left that one bound; without this the check below and the
    // caller's drawing would go to it.
    gl->f.bind_framebuffer(GL_FRAMEBUFFER, gl->draw_framebuffer);
    if (gl->f.check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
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
        // glReadPixels cannot read a multisampled framebuffer, so the samples are first merged by
        // a blit, whose two rectangles must be the same size for that.
        gl->f.bind_framebuffer(GL_READ_FRAMEBUFFER, gl->draw_framebuffer);
        gl->f.bind_framebuffer(GL_DRAW_FRAMEBUFFER, gl->resolve_framebuffer);
        gl->f.blit_framebuffer(0, 0, gl->width, gl->height, 0, 0, gl->width, gl->height, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
        source = gl->resolve_framebuffer;
    }
    gl->f.bind_framebuffer(GL_READ_FRAMEBUFFER, source);
    // Rows must follow each other without padding: at an alignment of 8, a row 3 pixels wide would
    // take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gl->width, gl->height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    gl->f.bind_framebuffer(GL_FRAMEBUFFER, gl->draw_framebuffer);
}

std::vector<std::uint8_t> offscreen_gl_read_rgba(OffscreenGl* gl) {
    const std::size_t row_bytes = static_cast<std::size_t>(gl->width) * 4;
    std::vector<std::uint8_t> bottom_up(row_bytes * static_cast<std::size_t>(gl->height));
    offscreen_gl_read_rgba_bottom_up(gl, bottom_up.data());

    // GL reads the bottom row first; callers think in pictures, top row first.
    std::vector<std::uint8_t> top_down(bottom_up.size());
    // At a height of 3, row 0 of the result comes from row 2 of what was read.
    for (int y = 0; y < gl->height; ++y) {
        std::memcpy(&top_down[static_cast<std::size_t>(y) * row_bytes],
                    &bottom_up[static_cast<std::size_t>(gl->height - 1 - y) * row_bytes], row_bytes);
    }
    return top_down;
}

int offscreen_gl_samples(const OffscreenGl* gl) { return gl->samples; }

void offscreen_gl_close(OffscreenGl* gl) {
    if (!gl) return;
    offscreen_context_close(gl->context);
    delete gl;
}
