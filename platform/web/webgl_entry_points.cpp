// The translation's start in the page (fixed_function_gl.h): WebGL's entry points under their GLES2
// names, the functions Emscripten gives them beside the GL names, which the translation takes over
// (a table of only those it asks for, so that the page carries no other part of Emscripten's GL).
#include "platform/web/fixed_function_gl.h"

#include <GL/gl.h>

#include <cstring>

extern "C" {
// These hand-written prototypes must match Emscripten's own definitions in parameter and return
// types. C linkage leaves the types out of the symbol name, and WebAssembly checks a function's
// signature when it is called through a pointer, so a wrong type here can trap at the call.
void emscripten_glEnable(GLenum cap);
void emscripten_glDisable(GLenum cap);
void emscripten_glHint(GLenum target, GLenum mode);
void emscripten_glDepthRangef(GLclampf near_value, GLclampf far_value);
void emscripten_glClearDepthf(GLclampf depth);
void emscripten_glGenTextures(GLsizei count, GLuint* names);
void emscripten_glBindTexture(GLenum target, GLuint texture);
// In WebGL 1 the internal format must equal the format, and BGRA is neither, so pixels have to be
// in an order WebGL takes before they reach this call.
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels);
void emscripten_glTexParameteri(GLenum target, GLenum pname, GLint param);
void emscripten_glGetIntegerv(GLenum pname, GLint* params);
// GLES2 has no GL_QUADS mode: a quad must arrive here already split into triangles.
void emscripten_glDrawArrays(GLenum mode, GLint first, GLsizei count);
GLuint emscripten_glCreateShader(GLenum type);
void emscripten_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* source, const GLint* length);
void emscripten_glCompileShader(GLuint shader);
void emscripten_glGetShaderiv(GLuint shader, GLenum pname, GLint* params);
void emscripten_glGetShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* log);
GLuint emscripten_glCreateProgram();
void emscripten_glAttachShader(GLuint program, GLuint shader);
void emscripten_glBindAttribLocation(GLuint program, GLuint index, const GLchar* name);
void emscripten_glLinkProgram(GLuint program);
void emscripten_glGetProgramiv(GLuint program, GLenum pname, GLint* params);
void emscripten_glUseProgram(GLuint program);
// Gives -1 for a uniform the linked program does not use; the glUniform calls silently ignore that
// location.
GLint emscripten_glGetUniformLocation(GLuint program, const GLchar* name);
void emscripten_glUniform1i(GLint location, GLint value);
void emscripten_glUniform1f(GLint location, GLfloat value);
void emscripten_glUniform2f(GLint location, GLfloat x, GLfloat y);
void emscripten_glUniform3f(GLint location, GLfloat x, GLfloat y, GLfloat z);
// GLES2 accepts only GL_FALSE for transpose, here and in the 4x4 form, so matrices must be passed
// column-major, the order gl_matrix.h keeps.
void emscripten_glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
void emscripten_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
void emscripten_glGenBuffers(GLsizei count, GLuint* buffers);
void emscripten_glBindBuffer(GLenum target, GLuint buffer);
void emscripten_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void emscripten_glEnableVertexAttribArray(GLuint index);
// WebGL reads attributes from buffers only: pointer is a byte offset into the buffer bound to
// GL_ARRAY_BUFFER at the time of this call, so the bind comes first.
void emscripten_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                      const void* pointer);
void emscripten_glActiveTexture(GLenum texture);
void emscripten_glClear(GLbitfield mask);
void emscripten_glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void emscripten_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void emscripten_glDepthFunc(GLenum func);
void emscripten_glBlendFunc(GLenum source, GLenum destination);
void emscripten_glPixelStorei(GLenum pname, GLint param);
void emscripten_glFlush();
void emscripten_glFinish();
}

namespace {

// One name and its function with the type erased. Whoever takes the function must cast it back to
// its exact type before calling it; calling it as a GlEntryPoint is undefined.
struct Entry {
    const char* name;
    GlEntryPoint function;
};

// Builds the name and the symbol from one token, so the two cannot drift apart: Enable gives
// {"glEnable", emscripten_glEnable}, with the cast to GlEntryPoint.
#define ZEPPELUND_WEBGL_ENTRY(name) {"gl" #name, reinterpret_cast<GlEntryPoint>(emscripten_gl##name)}
// Taking each address here is what makes the linker keep that function. A further entry point
// needs both a prototype above and a line here; order does not matter, since the search compares
// names.
const Entry webgl_entries[] = {
    ZEPPELUND_WEBGL_ENTRY(Enable),
    ZEPPELUND_WEBGL_ENTRY(Disable),
    ZEPPELUND_WEBGL_ENTRY(Hint),
    ZEPPELUND_WEBGL_ENTRY(DepthRangef),
    ZEPPELUND_WEBGL_ENTRY(ClearDepthf),
    ZEPPELUND_WEBGL_ENTRY(GenTextures),
    ZEPPELUND_WEBGL_ENTRY(BindTexture),
    ZEPPELUND_WEBGL_ENTRY(TexImage2D),
    ZEPPELUND_WEBGL_ENTRY(TexParameteri),
    ZEPPELUND_WEBGL_ENTRY(GetIntegerv),
    ZEPPELUND_WEBGL_ENTRY(DrawArrays),
    ZEPPELUND_WEBGL_ENTRY(CreateShader),
    ZEPPELUND_WEBGL_ENTRY(ShaderSource),
    ZEPPELUND_WEBGL_ENTRY(CompileShader),
    ZEPPELUND_WEBGL_ENTRY(GetShaderiv),
    ZEPPELUND_WEBGL_ENTRY(GetShaderInfoLog),
    ZEPPELUND_WEBGL_ENTRY(CreateProgram),
    ZEPPELUND_WEBGL_ENTRY(AttachShader),
    ZEPPELUND_WEBGL_ENTRY(BindAttribLocation),
    ZEPPELUND_WEBGL_ENTRY(LinkProgram),
    ZEPPELUND_WEBGL_ENTRY(GetProgramiv),
    ZEPPELUND_WEBGL_ENTRY(UseProgram),
    ZEPPELUND_WEBGL_ENTRY(GetUniformLocation),
    ZEPPELUND_WEBGL_ENTRY(Uniform1i),
    ZEPPELUND_WEBGL_ENTRY(Uniform1f),
    ZEPPELUND_WEBGL_ENTRY(Uniform2f),
    ZEPPELUND_WEBGL_ENTRY(Uniform3f),
    ZEPPELUND_WEBGL_ENTRY(UniformMatrix3fv),
    ZEPPELUND_WEBGL_ENTRY(UniformMatrix4fv),
    ZEPPELUND_WEBGL_ENTRY(GenBuffers),
    ZEPPELUND_WEBGL_ENTRY(BindBuffer),
    ZEPPELUND_WEBGL_ENTRY(BufferData),
    ZEPPELUND_WEBGL_ENTRY(EnableVertexAttribArray),
    ZEPPELUND_WEBGL_ENTRY(VertexAttribPointer),
    ZEPPELUND_WEBGL_ENTRY(ActiveTexture),
    ZEPPELUND_WEBGL_ENTRY(Clear),
    ZEPPELUND_WEBGL_ENTRY(ClearColor),
    ZEPPELUND_WEBGL_ENTRY(Viewport),
    ZEPPELUND_WEBGL_ENTRY(DepthFunc),
    ZEPPELUND_WEBGL_ENTRY(BlendFunc),
    ZEPPELUND_WEBGL_ENTRY(PixelStorei),
    ZEPPELUND_WEBGL_ENTRY(Flush),
    ZEPPELUND_WEBGL_ENTRY(Finish),
};
#undef ZEPPELUND_WEBGL_ENTRY

// A linear search with an exact, case-sensitive match, cheap enough for lookups made once at the
// start. name must be a null-terminated string, not null, as strcmp reads it.
GlEntryPoint webgl_entry(const char* name) {
    for (const Entry& entry : webgl_entries)
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    // A name outside the table gives nullptr, which makes fixed_function_gl_start report the
    // missing entry point and return false.
    return nullptr;
}

}  // namespace

// The WebGL context must exist and be current before this call, because the shader program is
// compiled in it.
bool platform_web_gl_start() { return fixed_function_gl_start(webgl_entry); }
