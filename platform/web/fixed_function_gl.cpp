/*
 * Emulates the fixed-function part of OpenGL on WebGL by defining GL functions under their usual
 * names and drawing with one shader program. Calls that set matrices, lights, current attributes
 * and client arrays write into one shared state object. A draw, from glEnd or glDrawArrays,
 * gathers interleaved vertices, splits quads, sends the state as uniforms and uploads the vertices
 * to one buffer. Textures go to WebGL at once, with a record kept of what the shader must know
 * about them. platform_web_gl_start has to succeed first: until then draws, texture binds and
 * uploads do nothing.
 */
#include "platform/web/fixed_function_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/web/gl_matrix.h"

// WebGL's own entry points under the names Emscripten gives them beside the GL names, which the
// functions below take over.
extern "C" {
// C linkage keeps these names unmangled, so that they match Emscripten's symbols. Code here must
// call this form: glEnable, for example, would lead back into the translation below instead of on
// to WebGL.
void emscripten_glEnable(GLenum cap);
void emscripten_glDisable(GLenum cap);
void emscripten_glHint(GLenum target, GLenum mode);
void emscripten_glDepthRangef(GLclampf near_value, GLclampf far_value);
void emscripten_glClearDepthf(GLclampf depth);
void emscripten_glGenTextures(GLsizei count, GLuint* names);
void emscripten_glBindTexture(GLenum target, GLuint texture);
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels);
void emscripten_glTexParameteri(GLenum target, GLenum pname, GLint param);
void emscripten_glGetIntegerv(GLenum pname, GLint* params);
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
GLint emscripten_glGetUniformLocation(GLuint program, const GLchar* name);
void emscripten_glUniform1i(GLint location, GLint value);
void emscripten_glUniform1f(GLint location, GLfloat value);
void emscripten_glUniform2f(GLint location, GLfloat x, GLfloat y);
void emscripten_glUniform3f(GLint location, GLfloat x, GLfloat y, GLfloat z);
void emscripten_glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
void emscripten_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
void emscripten_glGenBuffers(GLsizei count, GLuint* buffers);
void emscripten_glBindBuffer(GLenum target, GLuint buffer);
void emscripten_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void emscripten_glEnableVertexAttribArray(GLuint index);
void emscripten_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                      const void* pointer);
void emscripten_glActiveTexture(GLenum texture);
}

namespace {

// One vertex as the shader takes it, interleaved.
struct Vertex {
    // The component counts here must agree with the sizes draw_vertices gives to
    // glVertexAttribPointer. The 12 floats make a stride of 48 bytes, with the fields at bytes 0,
    // 12, 24 and 32.
    float position[3];
    float normal[3];
    float tex_coord[2];
    float color[4];
};

// The values 0 to 3 serve as attribute locations: platform_web_gl_start binds them to the shader's
// names before linking, and draw_vertices points them at the buffer.
enum Attribute : GLuint { attribute_position, attribute_normal, attribute_tex_coord, attribute_color };

// Light is worked out per vertex and interpolated, as in the fixed-function pipeline. With
// lighting on, a_color plays no part: the colour comes from the material and light terms that
// set_uniforms has already multiplied together.
constexpr const char* vertex_shader_source = R"(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec2 a_tex_coord;
attribute vec4 a_color;
uniform mat4 u_modelview_projection;
uniform mat3 u_normal_matrix;
uniform bool u_lighting;
uniform bool u_normalize;
uniform vec3 u_light_direction;   // towards the light, eye space, unit length
uniform vec3 u_lit_base;          // emission + scene ambient x material ambient + light ambient x material ambient
uniform vec3 u_lit_diffuse;       // light diffuse x material diffuse (zero without an enabled light)
uniform float u_lit_alpha;        // the material's diffuse alpha
varying vec4 v_color;
varying vec2 v_tex_coord;
void main() {
    gl_Position = u_modelview_projection * vec4(a_position, 1.0);
    v_tex_coord = a_tex_coord;
    if (u_lighting) {
        vec3 n = u_normal_matrix * a_normal;
        if (u_normalize) n = normalize(n);
        vec3 lit = u_lit_base + max(dot(n, u_light_direction), 0.0) * u_lit_diffuse;
        v_color = vec4(clamp(lit, 0.0, 1.0), u_lit_alpha);
    } else {
        v_color = clamp(a_color, 0.0, 1.0);
    }
}
)";

// The border share is worked out along each axis and multiplied. On an axis of 64 texels,
// coordinate 0 gives p = 0 and a share of 0.5, the middle gives p = 32 and 1, and coordinate 1
// gives p = 64 and 1 - 0.5 = 0.5. A corner clamped on both axes therefore keeps 0.25 of its texel,
// alpha included.
constexpr const char* fragment_shader_source = R"(
precision highp float;
uniform bool u_texturing;
uniform sampler2D u_texture;
uniform bool u_border;            // GL_CLAMP under linear filtering: edges blend into the border
uniform vec2 u_texture_size;
varying vec4 v_color;
varying vec2 v_tex_coord;
void main() {
    vec4 color = v_color;
    if (u_texturing) {
        vec4 texel = texture2D(u_texture, v_tex_coord);
        if (u_border) {
            // The share of the filter's 2x2 footprint that lies inside the image; the rest is the
            // border, transparent black.
            vec2 p = clamp(v_tex_coord, 0.0, 1.0) * u_texture_size;
            vec2 inside = clamp(p + 0.5, 0.0, 1.0) - clamp(p - (u_texture_size - 0.5), 0.0, 1.0);
            texel *= inside.x * inside.y;
        }
        color *= texel;
    }
    gl_FragColor = color;
}
)";

// What the translation remembers of a texture, because set_uniforms needs its size, filters and
// clamping at draw time. The filter defaults are the GL's own; the minifying one reads mipmaps, so
// a new texture is incomplete until the program chooses GL_NEAREST or GL_LINEAR.
struct TextureRecord {
    GLuint real = 0;  // the WebGL texture
    GLsizei width = 0;
    GLsizei height = 0;
    // Set by an upload to level 0, even one without pixel data, which still gives the texture its
    // storage.
    bool has_image = false;
    GLint min_filter = GL_NEAREST_MIPMAP_LINEAR;
    GLint mag_filter = GL_LINEAR;
    bool clamp_s = false;  // GL_CLAMP: the border shows at the edges
    bool clamp_t = false;
};

struct Light {
    bool enabled = false;
    std::array<float, 4> ambient{0, 0, 0, 1};
    std::array<float, 4> diffuse{0, 0, 0, 1};  // GL_LIGHT0's default is white, set at start
    std::array<float, 4> position{0, 0, 1, 0};  // eye space, as the modelview carried it when set
};

struct Uniforms {
    // The order matters: platform_web_gl_start fills these by position from a list of names, so a
    // new field needs its lookup at the same place there.
    GLint modelview_projection, normal_matrix, lighting, normalize, light_direction, lit_base, lit_diffuse,
        lit_alpha, texturing, texture, border, texture_size;
};

// Counts the current matrix too, so glPushMatrix can save 31 matrices beneath it.
constexpr int stack_depth = 32;
constexpr int light_count = 8;
// The default material and light model: ambient 0.2, diffuse 0.8, no emission, scene ambient 0.2.
constexpr float material_ambient = 0.2f;
constexpr float material_diffuse = 0.8f;
constexpr float scene_ambient = 0.2f;

struct FixedFunctionState {
    // Set at the end of a successful start; draw_vertices and the texture functions return early
    // while it is false.
    bool started = false;
    GLuint program = 0;
    GLuint vertex_buffer = 0;
    Uniforms uniforms{};
    // Neither stack is ever empty: each starts with an identity matrix and glPopMatrix refuses to
    // remove the last one. The calls to back() throughout rely on this.
    std::vector<GlMatrix> modelview{gl_matrix_identity()};
    std::vector<GlMatrix> projection{gl_matrix_identity()};
    GLenum matrix_mode = GL_MODELVIEW;
    bool lighting = false;
    bool normalize = false;
    bool texturing = false;
    std::array<Light, light_count> lights{};
    // The current colour, normal and texture coordinate outlive a primitive. current_vertex copies
    // them into each new vertex, and glDrawArrays uses them wherever no client array supplies a
    // value.
    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float tex_coord[2] = {0, 0};
    // glBegin .. glEnd
    bool in_primitive = false;
    GLenum primitive = GL_TRIANGLES;
    // Filled by glVertex3f and turned into triangles in place by glEnd. glBegin clears it but
    // keeps its memory for the next primitive.
    std::vector<Vertex> primitive_vertices;
    // Client-side arrays: floats only.
    struct Array {
        bool enabled = false;
        GLint size = 0;
        GLsizei stride = 0;
        // Borrowed from the program and read only when glDrawArrays runs, so the memory must stay
        // valid until then, and changes made to it before the draw are seen.
        const float* pointer = nullptr;
    } vertex_array, normal_array, tex_coord_array;
    // Keyed by the name the program uses, which is not the WebGL name held in the record. Name 0
    // has a record as well, since the GL lets its default texture hold an image.
    std::unordered_map<GLuint, TextureRecord> textures;
    GLuint bound_texture = 0;
    GLint max_texture_size = 0;
    // The answer to the last proxy upload, kept for glGetTexLevelParameteriv; 0 x 0 means the size
    // was refused.
    GLsizei proxy_width = 0, proxy_height = 0;
    std::vector<Vertex> draw_vertices;     // reused from draw to draw
    std::vector<std::uint8_t> rgba;        // a BGRA image swizzled for WebGL
};

// The single state behind the GL functions below, standing for one context. It has no locking, so
// the calls belong on one thread.
FixedFunctionState state;

std::vector<GlMatrix>& current_stack() { return state.matrix_mode == GL_PROJECTION ? state.projection : state.modelview; }

// The new matrix goes on the right, so the transformation given last reaches a vertex first. After
// a translation by 5 and then a scaling by 2, x = 1 becomes 2 and then 7.
void multiply_current(const GlMatrix& m) {
    GlMatrix& top = current_stack().back();
    top = gl_matrix_multiply(top, m);
}

GLuint compile_shader(GLenum type, const char* source) {
    const GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    GLint compiled = 0;
    emscripten_glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // A failure is only logged here and the shader is returned all the same: linking then fails,
    // and platform_web_gl_start reports that to its caller.
    if (!compiled) {
        char log[1024] = {};
        emscripten_glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "fixed-function translation: shader does not compile: %s\n", log);
    }
    return shader;
}

// Finds the record of a name or creates it, so a name needs no registration before its first use.
// The reference stays good while other records are added, because unordered_map does not move its
// elements.
TextureRecord& texture_record(GLuint name) {
    TextureRecord& record = state.textures[name];
    // 0 is never the name of a generated texture, so it marks a record that has none yet.
    if (record.real == 0) emscripten_glGenTextures(1, &record.real);
    return record;
}

bool texture_complete(const TextureRecord& record) {
    // Only level 0 is ever given, so a filter that reads mipmaps makes the texture incomplete, as
    // WebGL itself judges it.
    return record.has_image && record.width > 0 && record.height > 0 &&
           (record.min_filter == GL_NEAREST || record.min_filter == GL_LINEAR);
}

// The lowest enabled light, or nullptr.
const Light* active_light() {
    // Only this one light reaches the shader; lights enabled above it add nothing to the picture.
    for (const Light& light : state.lights)
        if (light.enabled) return &light;
    return nullptr;
}

// Sends the state as it stands at the draw, so state calls need not touch WebGL themselves. The
// program must be in use, which platform_web_gl_start sees to.
void set_uniforms() {
    const Uniforms& u = state.uniforms;
    // Projection on the left: a vertex passes through the modelview into eye space first, then
    // through the projection.
    const GlMatrix mvp = gl_matrix_multiply(state.projection.back(), state.modelview.back());
    emscripten_glUniformMatrix4fv(u.modelview_projection, 1, GL_FALSE, mvp.data());
    emscripten_glUniform1i(u.lighting, state.lighting);
    // Without lighting these uniforms keep their old values, which does no harm because the shader
    // reads them only when u_lighting is set.
    if (state.lighting) {
        const std::array<float, 9> normal = gl_matrix_normal(state.modelview.back());
        emscripten_glUniformMatrix3fv(u.normal_matrix, 1, GL_FALSE, normal.data());
        emscripten_glUniform1i(u.normalize, state.normalize);
        float base[3], diffuse[3] = {0, 0, 0}, direction[3] = {0, 0, 1};
        // Scene ambient gives 0.2 x 0.2 = 0.04 on each channel even with no light enabled. Light 0
        // at its defaults then adds up to 1 x 0.8, so a surface facing it comes to 0.84.
        for (int i = 0; i < 3; ++i) base[i] = scene_ambient * material_ambient;
        if (const Light* light = active_light()) {
            // A directional light (w = 0) is what the show uses; a positional one is taken as the
            // direction to its position from the eye.
            const float x = light->position[0], y = light->position[1], z = light->position[2];
            // The lower bound prevents a division by zero: a position at the origin gives a zero
            // direction, and so no diffuse light.
            const float length = std::max(std::sqrt(x * x + y * y + z * z), 1e-20f);
            direction[0] = x / length;
            direction[1] = y / length;
            direction[2] = z / length;
            for (int i = 0; i < 3; ++i) {
                base[i] += light->ambient[i] * material_ambient;
                diffuse[i] = light->diffuse[i] * material_diffuse;
            }
        }
        emscripten_glUniform3f(u.light_direction, direction[0], direction[1], direction[2]);
        emscripten_glUniform3f(u.lit_base, base[0], base[1], base[2]);
        emscripten_glUniform3f(u.lit_diffuse, diffuse[0], diffuse[1], diffuse[2]);
        // The default material's diffuse alpha is 1, so lit vertices are opaque before texturing.
        emscripten_glUniform1f(u.lit_alpha, 1.0f);
    }
    emscripten_glUniform1i(u.texturing, state.texturing);
    // A plain find rather than texture_record, so that a draw never creates a record or a WebGL
    // texture.
    const auto found = state.textures.find(state.bound_texture);
    const bool complete = found != state.textures.end() && texture_complete(found->second);
    // An incomplete texture is WebGL's to sample (opaque black); only a complete one has a border.
    emscripten_glUniform1i(u.border, false);
    if (state.texturing && complete) {
        const TextureRecord& record = found->second;
        // Only a linear filter mixes neighbouring texels, so under nearest filtering on both sides
        // no border is blended in.
        const bool linear = record.mag_filter == GL_LINEAR || record.min_filter == GL_LINEAR;
        emscripten_glUniform1i(u.border, linear && (record.clamp_s || record.clamp_t));
        // An edge that repeats or clamps to its edge has no border: a size that puts it far away.
        emscripten_glUniform2f(u.texture_size, record.clamp_s ? float(record.width) : 1e9f,
                               record.clamp_t ? float(record.height) : 1e9f);
    }
}

// Draws the vertices as WebGL's primitive mode (GL_QUADS already split into triangles).
void draw_vertices(GLenum mode, const std::vector<Vertex>& vertices) {
    // WebGL is left alone when there is nothing to draw, such as a glBegin and glEnd pair without
    // vertices.
    if (!state.started || vertices.empty()) return;
    set_uniforms();
    // The buffer must be bound before both the upload and the attribute pointers, as each of those
    // calls works on whichever buffer is bound. Its contents are replaced whole on each draw.
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.vertex_buffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                            vertices.data(), GL_STREAM_DRAW);
    // With a buffer bound, the pointer argument means a byte offset into that buffer, so the
    // offset is dressed up as a pointer.
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    emscripten_glVertexAttribPointer(attribute_position, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                     offset(offsetof(Vertex, position)));
    emscripten_glVertexAttribPointer(attribute_normal, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                     offset(offsetof(Vertex, normal)));
    emscripten_glVertexAttribPointer(attribute_tex_coord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                     offset(offsetof(Vertex, tex_coord)));
    emscripten_glVertexAttribPointer(attribute_color, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                     offset(offsetof(Vertex, color)));
    emscripten_glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
}

// Quads become two triangles each (0 1 2, 0 2 3); a trailing incomplete quad is dropped, as the GL
// drops it. Other modes pass as they are.
GLenum split_quads(GLenum mode, std::vector<Vertex>& vertices) {
    // A GL polygon has to be convex, so a fan around its first vertex covers the same area without
    // changing the vertices.
    if (mode == GL_POLYGON) return GL_TRIANGLE_FAN;
    if (mode != GL_QUADS) return mode;
    std::vector<Vertex> triangles;
    // Dividing first counts whole quads only: 10 vertices give 2 quads and room for 12, and the
    // loop stops after i = 4, leaving the last two vertices out.
    triangles.reserve(vertices.size() / 4 * 6);
    for (std::size_t i = 0; i + 3 < vertices.size(); i += 4) {
        for (const std::size_t k : {0, 1, 2, 0, 2, 3}) triangles.push_back(vertices[i + k]);
    }
    // The caller's vector now holds the triangles, so it must be drawn with the mode returned here
    // and not with the one passed in.
    vertices.swap(triangles);
    return GL_TRIANGLES;
}

Vertex current_vertex(float x, float y, float z) {
    Vertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    std::copy(state.normal, state.normal + 3, v.normal);
    std::copy(state.tex_coord, state.tex_coord + 2, v.tex_coord);
    std::copy(state.color, state.color + 4, v.color);
    return v;
}

// Element i of a client array into `out` (size floats, the rest left as they were).
void read_array(const FixedFunctionState::Array& array, GLint i, float* out) {
    // The stride is in bytes, and 0 means tightly packed: with 3 floats an element takes 12 bytes,
    // so element 5 starts at byte 60.
    const std::size_t stride = array.stride != 0 ? static_cast<std::size_t>(array.stride)
                                                 : static_cast<std::size_t>(array.size) * sizeof(float);
    const auto* element = reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(array.pointer) +
                                                         stride * static_cast<std::size_t>(i));
    // For a vertex array of size 2 only x and y are written, and z stays at the 0 that
    // glDrawArrays put there.
    std::copy(element, element + array.size, out);
}

FixedFunctionState::Array* client_array(GLenum array) {
    switch (array) {
        case GL_VERTEX_ARRAY: return &state.vertex_array;
        case GL_NORMAL_ARRAY: return &state.normal_array;
        case GL_TEXTURE_COORD_ARRAY: return &state.tex_coord_array;
        default: return nullptr;
    }
}

// The fixed-function capabilities this translation keeps itself; the rest is WebGL's.
bool set_own_capability(GLenum cap, bool enabled) {
    // The GL numbers its lights consecutively, so the difference from GL_LIGHT0 is the index into
    // the array.
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + light_count) {
        state.lights[cap - GL_LIGHT0].enabled = enabled;
        return true;
    }
    switch (cap) {
        case GL_LIGHTING: state.lighting = enabled; return true;
        case GL_TEXTURE_2D: state.texturing = enabled; return true;
        case GL_NORMALIZE:
        // Both capabilities share one flag, so the latest call for either decides. The shader
        // brings normals to unit length, which also covers the uniform scaling GL_RESCALE_NORMAL
        // is meant for.
        case GL_RESCALE_NORMAL: state.normalize = enabled; return true;
        case GL_MULTISAMPLE: return true;  // WebGL's antialiasing is the context's, always on
        // false tells glEnable and glDisable to hand the capability on to WebGL, as with depth
        // testing or blending.
        default: return false;
    }
}

}  // namespace

// Needs a current WebGL context, and returns false when the program does not link. It also leaves
// WebGL state that later draws rely on without setting it again: the program in use, texture unit
// 0 active and the four attribute arrays enabled.
bool platform_web_gl_start() {
    const GLuint program = emscripten_glCreateProgram();
    emscripten_glAttachShader(program, compile_shader(GL_VERTEX_SHADER, vertex_shader_source));
    emscripten_glAttachShader(program, compile_shader(GL_FRAGMENT_SHADER, fragment_shader_source));
    // Attribute locations take effect at linking, so they have to be bound before glLinkProgram.
    emscripten_glBindAttribLocation(program, attribute_position, "a_position");
    emscripten_glBindAttribLocation(program, attribute_normal, "a_normal");
    emscripten_glBindAttribLocation(program, attribute_tex_coord, "a_tex_coord");
    emscripten_glBindAttribLocation(program, attribute_color, "a_color");
    emscripten_glLinkProgram(program);
    GLint linked = 0;
    emscripten_glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::fprintf(stderr, "fixed-function translation: the program does not link\n");
        return false;
    }
    // glUniform calls act on the program in use, so this comes before the sampler is set below.
    emscripten_glUseProgram(program);
    auto where = [program](const char* name) { return emscripten_glGetUniformLocation(program, name); };
    state.uniforms = {where("u_modelview_projection"), where("u_normal_matrix"), where("u_lighting"),
                      where("u_normalize"), where("u_light_direction"), where("u_lit_base"),
                      where("u_lit_diffuse"), where("u_lit_alpha"), where("u_texturing"), where("u_texture"),
                      where("u_border"), where("u_texture_size")};
    // The sampler reads texture unit 0, the unit made active on the next line, so whatever
    // glBindTexture binds is what the shader samples.
    emscripten_glUniform1i(state.uniforms.texture, 0);
    emscripten_glActiveTexture(GL_TEXTURE0);
    emscripten_glGenBuffers(1, &state.vertex_buffer);
    for (GLuint a : {attribute_position, attribute_normal, attribute_tex_coord, attribute_color})
        emscripten_glEnableVertexAttribArray(a);
    // Bounds the uploads and the proxy answers of glTexImage2D.
    emscripten_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &state.max_texture_size);
    state.lights[0].diffuse = {1, 1, 1, 1};
    state.program = program;
    state.started = true;
    // The default texture object: name 0 bound, as in a fresh GL context.
    emscripten_glBindTexture(GL_TEXTURE_2D, texture_record(0).real);
    return true;
}

extern "C" {

void glMatrixMode(GLenum mode) {
    // Other modes, such as GL_TEXTURE, are ignored and leave the former stack selected.
    if (mode == GL_MODELVIEW || mode == GL_PROJECTION) state.matrix_mode = mode;
}

void glLoadIdentity() { current_stack().back() = gl_matrix_identity(); }

void glPushMatrix() {
    // The two stacks grow and shrink separately; the matrix mode picks the one meant.
    auto& stack = current_stack();
    if (stack.size() < stack_depth) stack.push_back(stack.back());  // else GL_STACK_OVERFLOW: nothing
}

void glPopMatrix() {
    auto& stack = current_stack();
    if (stack.size() > 1) stack.pop_back();  // else GL_STACK_UNDERFLOW: nothing
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { multiply_current(gl_matrix_translation(x, y, z)); }
void glScalef(GLfloat x, GLfloat y, GLfloat z) { multiply_current(gl_matrix_scaling(x, y, z)); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { multiply_current(gl_matrix_rotation(angle, x, y, z)); }

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far) {
    // Multiplies the current matrix rather than replacing it, so programs usually load the
    // identity first.
    multiply_current(gl_matrix_perspective(fovy, aspect, z_near, z_far));
}

void glEnable(GLenum cap) {
    // The same split as in glDisable: what the shader emulates stays in the state, the rest is
    // WebGL's to switch.
    if (!set_own_capability(cap, true)) emscripten_glEnable(cap);
}

void glDisable(GLenum cap) {
    if (!set_own_capability(cap, false)) emscripten_glDisable(cap);
}

void glHint(GLenum target, GLenum mode) {
    if (target != GL_PERSPECTIVE_CORRECTION_HINT) emscripten_glHint(target, mode);  // WebGL always corrects
}

void glDepthRange(GLclampd near_value, GLclampd far_value) {
    // Clamped to 0..1 while still double, as the GL does, then narrowed, because WebGL's entry
    // point takes floats.
    emscripten_glDepthRangef(static_cast<GLclampf>(std::clamp(near_value, 0.0, 1.0)),
                             static_cast<GLclampf>(std::clamp(far_value, 0.0, 1.0)));
}

void glClearDepth(GLclampd depth) { emscripten_glClearDepthf(static_cast<GLclampf>(std::clamp(depth, 0.0, 1.0))); }

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    state.color[0] = red;
    state.color[1] = green;
    state.color[2] = blue;
    // The three-component form sets alpha to 1, as the GL defines it.
    state.color[3] = 1.0f;
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    state.normal[0] = x;
    state.normal[1] = y;
    state.normal[2] = z;
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    state.tex_coord[0] = s;
    state.tex_coord[1] = t;
}

void glBegin(GLenum mode) {
    // A nested glBegin is ignored, so the primitive already open keeps its mode and its vertices.
    if (state.in_primitive) return;  // GL_INVALID_OPERATION
    state.in_primitive = true;
    state.primitive = mode;
    state.primitive_vertices.clear();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    // The current attributes are copied at this moment, so a glColor3f between two vertices
    // affects only the later ones. Outside glBegin and glEnd the vertex is dropped.
    if (state.in_primitive) state.primitive_vertices.push_back(current_vertex(x, y, z));
}

void glEnd() {
    if (!state.in_primitive) return;
    state.in_primitive = false;
    // Matrices, lights and the bound texture are read only now, in draw_vertices, and apply to the
    // whole primitive.
    const GLenum mode = split_quads(state.primitive, state.primitive_vertices);
    draw_vertices(mode, state.primitive_vertices);
}

void glEnableClientState(GLenum array) {
    if (auto* a = client_array(array)) a->enabled = true;
}

void glDisableClientState(GLenum array) {
    if (auto* a = client_array(array)) a->enabled = false;
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    // The size limit protects Vertex, whose position holds 3 floats for read_array to fill. Any
    // other type or size leaves the former array in place, and a change of pointer keeps the
    // enabled flag.
    if (type == GL_FLOAT && size >= 2 && size <= 3) state.vertex_array = {state.vertex_array.enabled, size, stride,
                                                                          static_cast<const float*>(pointer)};
}

void glNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
    if (type == GL_FLOAT) state.normal_array = {state.normal_array.enabled, 3, stride, static_cast<const float*>(pointer)};
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    // At most 2 floats, the room Vertex has for a texture coordinate.
    if (type == GL_FLOAT && size >= 1 && size <= 2) state.tex_coord_array = {state.tex_coord_array.enabled, size,
                                                                             stride, static_cast<const float*>(pointer)};
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    // Without an enabled vertex array there are no positions, so nothing is drawn.
    if (!state.vertex_array.enabled || state.vertex_array.pointer == nullptr || first < 0 || count <= 0) return;
    auto& vertices = state.draw_vertices;
    vertices.clear();
    for (GLint i = first; i < first + count; ++i) {
        // Starts from the current normal, texture coordinate and colour, so that a disabled array
        // falls back on them. Colour always comes from here, as no colour array is kept.
        Vertex v = current_vertex(0.0f, 0.0f, 0.0f);
        read_array(state.vertex_array, i, v.position);
        if (state.normal_array.enabled && state.normal_array.pointer) read_array(state.normal_array, i, v.normal);
        if (state.tex_coord_array.enabled && state.tex_coord_array.pointer)
            read_array(state.tex_coord_array, i, v.tex_coord);
        vertices.push_back(v);
    }
    // split_quads changes the vector that draw_vertices receives by reference, so the split
    // vertices are drawn in whichever order the arguments are evaluated.
    draw_vertices(split_quads(mode, vertices), vertices);
}

void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + light_count) return;
    Light& l = state.lights[light - GL_LIGHT0];
    switch (pname) {
        // The ambient and diffuse cases, like the position below, read four floats from params.
        case GL_AMBIENT: std::copy(params, params + 4, l.ambient.begin()); break;
        case GL_DIFFUSE: std::copy(params, params + 4, l.diffuse.begin()); break;
        case GL_POSITION:
            // Into eye space by the modelview of this moment, as the GL stores it.
            l.position = gl_matrix_transform(state.modelview.back(), {params[0], params[1], params[2], params[3]});
            break;
        default: break;  // specular, attenuation and spots: the show's material reflects none of them
    }
}

void glBindTexture(GLenum target, GLuint texture) {
    if (target != GL_TEXTURE_2D || !state.started) return;
    // Keeps the program's name for the texture, through which later calls find its record; WebGL
    // is given the name stored there.
    state.bound_texture = texture;
    emscripten_glBindTexture(GL_TEXTURE_2D, texture_record(texture).real);
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    if (target != GL_TEXTURE_2D || !state.started) return;
    // The record is updated along with WebGL's texture, because set_uniforms judges completeness
    // and border from the record alone.
    TextureRecord& record = texture_record(state.bound_texture);
    switch (pname) {
        case GL_TEXTURE_MIN_FILTER: record.min_filter = param; break;
        case GL_TEXTURE_MAG_FILTER: record.mag_filter = param; break;
        case GL_TEXTURE_WRAP_S: record.clamp_s = param == GL_CLAMP; break;
        case GL_TEXTURE_WRAP_T: record.clamp_t = param == GL_CLAMP; break;
        default: break;
    }
    // GL_CLAMP is not WebGL's: it samples as clamping to the edge, and the shader adds the border.
    emscripten_glTexParameteri(GL_TEXTURE_2D, pname, param == GL_CLAMP ? GL_CLAMP_TO_EDGE : param);
}

void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    // The same test serves the proxy and the real upload, so a size the proxy accepts is not
    // refused for its size later.
    const bool fits = width >= 0 && height >= 0 && width <= state.max_texture_size &&
                      height <= state.max_texture_size && border == 0;
    // A proxy upload only asks whether a size would do and passes nothing to WebGL. With a limit
    // of 4096, 8192 x 512 is answered with 0 x 0.
    if (target == GL_PROXY_TEXTURE_2D) {
        state.proxy_width = fits ? width : 0;
        state.proxy_height = fits ? height : 0;
        return;
    }
    if (target != GL_TEXTURE_2D || !state.started || !fits || type != GL_UNSIGNED_BYTE) return;
    (void)internal_format;  // WebGL takes the format of the data; the loader asks for 4 components
    const void* data = pixels;
    GLenum real_format = format;
    // WebGL has no BGRA upload, so red and blue trade places in a copy and the caller's pixels
    // stay as they are: bytes 10 20 30 255 become 30 20 10 255. The source is read as tightly
    // packed rows of 4 bytes a pixel.
    if (format == GL_BGRA) {
        real_format = GL_RGBA;
        // Null pixels are passed on as null, which reserves the texture's storage without filling
        // it.
        if (pixels != nullptr) {
            const auto* bgra = static_cast<const std::uint8_t*>(pixels);
            const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
            state.rgba.resize(bytes);
            for (std::size_t i = 0; i < bytes; i += 4) {
                state.rgba[i] = bgra[i + 2];
                state.rgba[i + 1] = bgra[i + 1];
                state.rgba[i + 2] = bgra[i];
                state.rgba[i + 3] = bgra[i + 3];
            }
            data = state.rgba.data();
        }
    }
    // Any other format is dropped before the record changes, so the texture keeps its former image
    // and size.
    if (real_format != GL_RGBA && real_format != GL_RGB) return;
    emscripten_glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(real_format), width, height, 0, real_format,
                            GL_UNSIGNED_BYTE, data);
    // The recorded size is that of level 0, the one texture_complete and the border calculation go
    // by.
    if (level == 0) {
        TextureRecord& record = texture_record(state.bound_texture);
        record.width = width;
        record.height = height;
        record.has_image = true;
    }
    // Only after the upload, since data may point into this buffer.
    state.rgba.clear();
    state.rgba.shrink_to_fit();  // one image at a time, as the loader holds them
}

void glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) {
    if (level != 0) return;
    // For the proxy target these values stand; for GL_TEXTURE_2D the bound texture's own size
    // replaces them, 0 x 0 if it has no image yet.
    GLsizei width = state.proxy_width, height = state.proxy_height;
    if (target == GL_TEXTURE_2D) {
        const TextureRecord& record = texture_record(state.bound_texture);
        width = record.width;
        height = record.height;
    } else if (target != GL_PROXY_TEXTURE_2D) {
        return;
    }
    // Other parameter names leave *params untouched, as do other targets and levels above.
    if (pname == GL_TEXTURE_WIDTH) *params = width;
    if (pname == GL_TEXTURE_HEIGHT) *params = height;
}

}  // extern "C"
