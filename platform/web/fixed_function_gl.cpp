// The fixed-function translation (fixed_function_gl.h). Sections:
//   [SECTION] GLES2 entry points: the table the translation draws with, looked up at the start
//   [SECTION] Shaders and state: the program, the vertex, textures, lights, the batch's needs
//   [SECTION] Drawing: uniforms set as they change, batches, primitives into clip and eye space
//   [SECTION] The GL entry points the scenes call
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

namespace {

// [SECTION] GLES2 entry points

// The GLES2 entry points the translation draws with, looked up by their GLES2 names when it starts
// (the names the functions below take over are the system GL's own in the caller's program).
struct Gles2 {
    void (*Enable)(GLenum cap);
    void (*Disable)(GLenum cap);
    void (*Hint)(GLenum target, GLenum mode);
    void (*DepthRangef)(GLclampf near_value, GLclampf far_value);
    void (*ClearDepthf)(GLclampf depth);
    void (*GenTextures)(GLsizei count, GLuint* names);
    void (*BindTexture)(GLenum target, GLuint texture);
    void (*TexImage2D)(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                       GLenum format, GLenum type, const void* pixels);
    void (*TexParameteri)(GLenum target, GLenum pname, GLint param);
    void (*GetIntegerv)(GLenum pname, GLint* params);
    void (*DrawArrays)(GLenum mode, GLint first, GLsizei count);
    GLuint (*CreateShader)(GLenum type);
    void (*ShaderSource)(GLuint shader, GLsizei count, const GLchar* const* source, const GLint* length);
    void (*CompileShader)(GLuint shader);
    void (*GetShaderiv)(GLuint shader, GLenum pname, GLint* params);
    void (*GetShaderInfoLog)(GLuint shader, GLsizei size, GLsizei* length, GLchar* log);
    GLuint (*CreateProgram)();
    void (*AttachShader)(GLuint program, GLuint shader);
    void (*BindAttribLocation)(GLuint program, GLuint index, const GLchar* name);
    void (*LinkProgram)(GLuint program);
    void (*GetProgramiv)(GLuint program, GLenum pname, GLint* params);
    void (*UseProgram)(GLuint program);
    GLint (*GetUniformLocation)(GLuint program, const GLchar* name);
    void (*Uniform1i)(GLint location, GLint value);
    void (*Uniform1f)(GLint location, GLfloat value);
    void (*Uniform2f)(GLint location, GLfloat x, GLfloat y);
    void (*Uniform3f)(GLint location, GLfloat x, GLfloat y, GLfloat z);
    void (*UniformMatrix3fv)(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
    void (*UniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
    void (*GenBuffers)(GLsizei count, GLuint* buffers);
    void (*BindBuffer)(GLenum target, GLuint buffer);
    void (*BufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
    void (*EnableVertexAttribArray)(GLuint index);
    void (*VertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer);
    void (*ActiveTexture)(GLenum texture);
    void (*Clear)(GLbitfield mask);
    void (*ClearColor)(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
    void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*DepthFunc)(GLenum func);
    void (*BlendFunc)(GLenum source, GLenum destination);
    void (*PixelStorei)(GLenum pname, GLint param);
    void (*Flush)();
    void (*Finish)();
};

Gles2 gles{};

template <typename Function>
bool look_up(GlEntryLookup lookup, Function& function, const char* name) {
    function = reinterpret_cast<Function>(lookup(name));
    if (function == nullptr) std::fprintf(stderr, "fixed-function translation: the GL has no %s\n", name);
    return function != nullptr;
}

bool look_up_all(GlEntryLookup lookup) {
    Gles2& g = gles;
    bool all = true;
    const auto need = [&](auto& function, const char* name) { all = look_up(lookup, function, name) && all; };
    need(g.Enable, "glEnable");
    need(g.Disable, "glDisable");
    need(g.Hint, "glHint");
    need(g.DepthRangef, "glDepthRangef");
    need(g.ClearDepthf, "glClearDepthf");
    need(g.GenTextures, "glGenTextures");
    need(g.BindTexture, "glBindTexture");
    need(g.TexImage2D, "glTexImage2D");
    need(g.TexParameteri, "glTexParameteri");
    need(g.GetIntegerv, "glGetIntegerv");
    need(g.DrawArrays, "glDrawArrays");
    need(g.CreateShader, "glCreateShader");
    need(g.ShaderSource, "glShaderSource");
    need(g.CompileShader, "glCompileShader");
    need(g.GetShaderiv, "glGetShaderiv");
    need(g.GetShaderInfoLog, "glGetShaderInfoLog");
    need(g.CreateProgram, "glCreateProgram");
    need(g.AttachShader, "glAttachShader");
    need(g.BindAttribLocation, "glBindAttribLocation");
    need(g.LinkProgram, "glLinkProgram");
    need(g.GetProgramiv, "glGetProgramiv");
    need(g.UseProgram, "glUseProgram");
    need(g.GetUniformLocation, "glGetUniformLocation");
    need(g.Uniform1i, "glUniform1i");
    need(g.Uniform1f, "glUniform1f");
    need(g.Uniform2f, "glUniform2f");
    need(g.Uniform3f, "glUniform3f");
    need(g.UniformMatrix3fv, "glUniformMatrix3fv");
    need(g.UniformMatrix4fv, "glUniformMatrix4fv");
    need(g.GenBuffers, "glGenBuffers");
    need(g.BindBuffer, "glBindBuffer");
    need(g.BufferData, "glBufferData");
    need(g.EnableVertexAttribArray, "glEnableVertexAttribArray");
    need(g.VertexAttribPointer, "glVertexAttribPointer");
    need(g.ActiveTexture, "glActiveTexture");
    need(g.Clear, "glClear");
    need(g.ClearColor, "glClearColor");
    need(g.Viewport, "glViewport");
    need(g.DepthFunc, "glDepthFunc");
    need(g.BlendFunc, "glBlendFunc");
    need(g.PixelStorei, "glPixelStorei");
    need(g.Flush, "glFlush");
    need(g.Finish, "glFinish");
    return all;
}

// [SECTION] Shaders and state

// One vertex as the shader takes it, interleaved: transformed here, so that primitives drawn under
// different matrices share one draw.
struct Vertex {
    float position[4];  // clip space
    float normal[3];    // eye space, normalised under GL_NORMALIZE
    float tex_coord[2];
    float color[4];
};

// The values 0 to 3 serve as attribute locations: platform_web_gl_start binds them to the shader's
// names before linking, and draw_vertices points them at the buffer.
enum Attribute : GLuint { attribute_position, attribute_normal, attribute_tex_coord, attribute_color };

constexpr const char* vertex_shader_source = R"(
attribute vec4 a_position;
attribute vec3 a_normal;
attribute vec2 a_tex_coord;
attribute vec4 a_color;
uniform bool u_lighting;
uniform vec3 u_light_direction;   // towards the light, eye space, unit length
uniform vec3 u_lit_base;          // emission + scene ambient x material ambient + light ambient x material ambient
uniform vec3 u_lit_diffuse;       // light diffuse x material diffuse (zero without an enabled light)
varying vec4 v_color;
varying vec2 v_tex_coord;
void main() {
    gl_Position = a_position;
    v_tex_coord = a_tex_coord;
    if (u_lighting) {
        vec3 lit = u_lit_base + max(dot(a_normal, u_light_direction), 0.0) * u_lit_diffuse;
        v_color = vec4(clamp(lit, 0.0, 1.0), 1.0);  // the alpha is the material's diffuse alpha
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
    GLint lighting, light_direction, lit_base, lit_diffuse, texturing, texture, border, texture_size;
};

// What a draw needs beyond its vertices: its list mode and the uniforms' values. Consecutive
// primitives that need the same are drawn together. The light's values count only under lighting,
// the texture's only under texturing.
struct DrawNeeds {
    GLenum mode = GL_TRIANGLES;
    bool lighting = false;
    std::array<float, 3> light_direction{0, 0, 1};
    std::array<float, 3> lit_base{0, 0, 0};
    std::array<float, 3> lit_diffuse{0, 0, 0};
    bool texturing = false;
    bool border = false;
    std::array<float, 2> texture_size{1e9f, 1e9f};
};

bool same_light(const DrawNeeds& a, const DrawNeeds& b) {
    return a.light_direction == b.light_direction && a.lit_base == b.lit_base && a.lit_diffuse == b.lit_diffuse;
}

bool same_texture_use(const DrawNeeds& a, const DrawNeeds& b) {
    return a.border == b.border && a.texture_size == b.texture_size;
}

bool drawn_alike(const DrawNeeds& a, const DrawNeeds& b) {
    return a.mode == b.mode && a.lighting == b.lighting && (!a.lighting || same_light(a, b)) &&
           a.texturing == b.texturing && (!a.texturing || same_texture_use(a, b));
}

// Counts the current matrix too, so glPushMatrix can save 31 matrices beneath it.
constexpr int stack_depth = 32;
constexpr int light_count = 8;
// The default material and light model: ambient 0.2, diffuse 0.8, no emission, scene ambient 0.2.
constexpr float material_ambient = 0.2f;
constexpr float material_diffuse = 0.8f;
constexpr float scene_ambient = 0.2f;

struct FixedFunctionState {
    bool started = false;
    GLuint program = 0;
    GLuint vertex_buffer = 0;
    Uniforms uniforms{};
    std::vector<GlMatrix> modelview{gl_matrix_identity()};
    std::vector<GlMatrix> projection{gl_matrix_identity()};
    GLenum matrix_mode = GL_MODELVIEW;
    bool lighting = false;
    bool normalize = false;
    bool texturing = false;
    std::array<Light, light_count> lights{};
    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float tex_coord[2] = {0, 0};
    // glBegin .. glEnd
    bool in_primitive = false;
    GLenum primitive = GL_TRIANGLES;
    std::vector<Vertex> primitive_vertices;
    // Client-side arrays: floats only.
    struct Array {
        bool enabled = false;
        GLint size = 0;
        GLsizei stride = 0;
        const float* pointer = nullptr;
    } vertex_array, normal_array, tex_coord_array;
    std::unordered_map<GLuint, TextureRecord> textures;
    GLuint bound_texture = 0;
    GLint max_texture_size = 0;
    GLsizei proxy_width = 0, proxy_height = 0;
    std::vector<Vertex> draw_vertices;     // reused from draw to draw
    // The batch: vertices not yet drawn, all needing the same; and the uniforms' values in the
    // program now.
    std::vector<Vertex> batch;
    DrawNeeds batch_needs;
    DrawNeeds sent;
    std::vector<std::uint8_t> rgba;        // a BGRA image swizzled for WebGL
};

FixedFunctionState state;
FixedFunctionGlCounts counts;

std::vector<GlMatrix>& current_stack() { return state.matrix_mode == GL_PROJECTION ? state.projection : state.modelview; }

// The new matrix goes on the right, so the transformation given last reaches a vertex first. After
// a translation by 5 and then a scaling by 2, x = 1 becomes 2 and then 7.
void multiply_current(const GlMatrix& m) {
    GlMatrix& top = current_stack().back();
    top = gl_matrix_multiply(top, m);
}

GLuint compile_shader(GLenum type, const char* source) {
    const GLuint shader = gles.CreateShader(type);
    gles.ShaderSource(shader, 1, &source, nullptr);
    gles.CompileShader(shader);
    GLint compiled = 0;
    gles.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[1024] = {};
        gles.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "fixed-function translation: shader does not compile: %s\n", log);
    }
    return shader;
}

TextureRecord& texture_record(GLuint name) {
    TextureRecord& record = state.textures[name];
    if (record.real == 0) gles.GenTextures(1, &record.real);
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

// [SECTION] Drawing

// Every uniform is set through here, so that the sets are counted.
template <typename Function, typename... Values>
void set_uniform(Function function, Values... values) {
    ++counts.uniform_sets;
    function(values...);
}

// What a primitive drawn now in the list mode needs.
DrawNeeds current_needs(GLenum mode) {
    DrawNeeds needs;
    needs.mode = mode;
    needs.lighting = state.lighting;
    if (state.lighting) {
        for (float& base : needs.lit_base) base = scene_ambient * material_ambient;
        if (const Light* light = active_light()) {
            // A directional light (w = 0) is what the show uses; a positional one is taken as the
            // direction to its position from the eye.
            const float x = light->position[0], y = light->position[1], z = light->position[2];
            const float length = std::max(std::sqrt(x * x + y * y + z * z), 1e-20f);
            needs.light_direction = {x / length, y / length, z / length};
            for (int i = 0; i < 3; ++i) {
                needs.lit_base[i] += light->ambient[i] * material_ambient;
                needs.lit_diffuse[i] = light->diffuse[i] * material_diffuse;
            }
        }
    }
    needs.texturing = state.texturing;
    const auto found = state.textures.find(state.bound_texture);
    // An incomplete texture is WebGL's to sample (opaque black); only a complete one has a border.
    if (state.texturing && found != state.textures.end() && texture_complete(found->second)) {
        const TextureRecord& record = found->second;
        const bool linear = record.mag_filter == GL_LINEAR || record.min_filter == GL_LINEAR;
        needs.border = linear && (record.clamp_s || record.clamp_t);
        // An edge that repeats or clamps to its edge has no border: a size that puts it far away.
        needs.texture_size = {record.clamp_s ? float(record.width) : 1e9f,
                              record.clamp_t ? float(record.height) : 1e9f};
    }
    return needs;
}

// Sets the uniforms whose values in the program differ from what the draw needs.
void send_uniforms(const DrawNeeds& want) {
    const Uniforms& u = state.uniforms;
    DrawNeeds& sent = state.sent;
    const auto send_vec3 = [](GLint location, const std::array<float, 3>& want, std::array<float, 3>& sent) {
        if (want == sent) return;
        set_uniform(gles.Uniform3f, location, want[0], want[1], want[2]);
        sent = want;
    };
    if (want.lighting != sent.lighting) set_uniform(gles.Uniform1i, u.lighting, want.lighting);
    sent.lighting = want.lighting;
    if (want.lighting) {
        send_vec3(u.light_direction, want.light_direction, sent.light_direction);
        send_vec3(u.lit_base, want.lit_base, sent.lit_base);
        send_vec3(u.lit_diffuse, want.lit_diffuse, sent.lit_diffuse);
    }
    if (want.texturing != sent.texturing) set_uniform(gles.Uniform1i, u.texturing, want.texturing);
    sent.texturing = want.texturing;
    if (want.texturing) {
        if (want.border != sent.border) set_uniform(gles.Uniform1i, u.border, want.border);
        sent.border = want.border;
        if (want.texture_size != sent.texture_size) {
            set_uniform(gles.Uniform2f, u.texture_size, want.texture_size[0], want.texture_size[1]);
            sent.texture_size = want.texture_size;
        }
    }
}

// Draws the batch, one upload and one draw, and empties it.
void draw_batch() {
    if (state.batch.empty()) return;
    send_uniforms(state.batch_needs);
    ++counts.uploads;
    gles.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(state.batch.size() * sizeof(Vertex)), state.batch.data(),
                    GL_STREAM_DRAW);
    ++counts.draws;
    gles.DrawArrays(state.batch_needs.mode, 0, static_cast<GLsizei>(state.batch.size()));
    state.batch.clear();
}

// The primitive as a list of its kind: quads, polygons, fans and strips become triangles (a quad
// 0 1 2, 0 2 3; a trailing incomplete quad is dropped, as the GL drops it), in the GL's order and
// winding. Other modes pass as they are.
GLenum as_list(GLenum mode, std::vector<Vertex>& vertices) {
    const std::size_t n = vertices.size();
    std::vector<Vertex> triangles;
    const auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
        triangles.insert(triangles.end(), {vertices[a], vertices[b], vertices[c]});
    };
    switch (mode) {
        case GL_QUADS:
            for (std::size_t i = 0; i + 3 < n; i += 4) {
                add(i, i + 1, i + 2);
                add(i, i + 2, i + 3);
            }
            break;
        case GL_QUAD_STRIP:
            for (std::size_t i = 0; i + 3 < n; i += 2) {
                add(i, i + 1, i + 3);
                add(i, i + 3, i + 2);
            }
            break;
        case GL_POLYGON:
        case GL_TRIANGLE_FAN:
            for (std::size_t i = 1; i + 1 < n; ++i) add(0, i, i + 1);
            break;
        case GL_TRIANGLE_STRIP:
            for (std::size_t i = 0; i + 2 < n; ++i) i % 2 == 0 ? add(i, i + 1, i + 2) : add(i + 1, i, i + 2);
            break;
        default: return mode;
    }
    vertices.swap(triangles);
    return GL_TRIANGLES;
}

// Adds a primitive (vertices as given, in object space) to the batch, into clip and eye space by
// the matrices of this moment; the batch is drawn first when the primitive needs something else.
// Line strips and loops are drawn alone.
void add_primitive(GLenum mode, std::vector<Vertex>& vertices) {
    if (!state.started) return;
    mode = as_list(mode, vertices);
    if (vertices.empty()) return;
    const DrawNeeds needs = current_needs(mode);
    const bool list = mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS;
    if (!state.batch.empty() && (!list || !drawn_alike(needs, state.batch_needs))) draw_batch();
    state.batch_needs = needs;
    const GlMatrix& modelview = state.modelview.back();
    const GlMatrix mvp = gl_matrix_multiply(state.projection.back(), modelview);
    const std::array<float, 9> normal_matrix = gl_matrix_normal(modelview);
    for (Vertex v : vertices) {
        const std::array<float, 4> clip = gl_matrix_transform(mvp, {v.position[0], v.position[1], v.position[2], 1.0f});
        std::copy(clip.begin(), clip.end(), v.position);
        if (state.lighting) {
            float eye[3];
            for (int r = 0; r < 3; ++r) {
                eye[r] = normal_matrix[r] * v.normal[0] + normal_matrix[3 + r] * v.normal[1] +
                         normal_matrix[6 + r] * v.normal[2];
            }
            if (state.normalize) {
                const float length = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
                for (float& e : eye) e = length > 0.0f ? e / length : 0.0f;
            }
            std::copy(eye, eye + 3, v.normal);
        }
        state.batch.push_back(v);
    }
    if (!list) draw_batch();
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

// [SECTION] The GL entry points the scenes call

bool fixed_function_gl_start(GlEntryLookup lookup) {
    if (!look_up_all(lookup)) return false;
    const GLuint program = gles.CreateProgram();
    gles.AttachShader(program, compile_shader(GL_VERTEX_SHADER, vertex_shader_source));
    gles.AttachShader(program, compile_shader(GL_FRAGMENT_SHADER, fragment_shader_source));
    gles.BindAttribLocation(program, attribute_position, "a_position");
    gles.BindAttribLocation(program, attribute_normal, "a_normal");
    gles.BindAttribLocation(program, attribute_tex_coord, "a_tex_coord");
    gles.BindAttribLocation(program, attribute_color, "a_color");
    gles.LinkProgram(program);
    GLint linked = 0;
    gles.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::fprintf(stderr, "fixed-function translation: the program does not link\n");
        return false;
    }
    gles.UseProgram(program);
    auto where = [program](const char* name) { return gles.GetUniformLocation(program, name); };
    state.uniforms = {where("u_lighting"), where("u_light_direction"), where("u_lit_base"), where("u_lit_diffuse"),
                      where("u_texturing"), where("u_texture"), where("u_border"), where("u_texture_size")};
    gles.Uniform1i(state.uniforms.texture, 0);
    // The uniforms as a draw with nothing on needs them; later draws set what differs.
    const Uniforms& u = state.uniforms;
    const DrawNeeds& none = state.sent;
    gles.Uniform1i(u.lighting, none.lighting);
    gles.Uniform3f(u.light_direction, none.light_direction[0], none.light_direction[1], none.light_direction[2]);
    gles.Uniform3f(u.lit_base, none.lit_base[0], none.lit_base[1], none.lit_base[2]);
    gles.Uniform3f(u.lit_diffuse, none.lit_diffuse[0], none.lit_diffuse[1], none.lit_diffuse[2]);
    gles.Uniform1i(u.texturing, none.texturing);
    gles.Uniform1i(u.border, none.border);
    gles.Uniform2f(u.texture_size, none.texture_size[0], none.texture_size[1]);
    gles.ActiveTexture(GL_TEXTURE0);
    // One vertex buffer, bound for good: the attributes point into it once.
    gles.GenBuffers(1, &state.vertex_buffer);
    gles.BindBuffer(GL_ARRAY_BUFFER, state.vertex_buffer);
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    gles.VertexAttribPointer(attribute_position, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                             offset(offsetof(Vertex, position)));
    gles.VertexAttribPointer(attribute_normal, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, normal)));
    gles.VertexAttribPointer(attribute_tex_coord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                             offset(offsetof(Vertex, tex_coord)));
    gles.VertexAttribPointer(attribute_color, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, color)));
    for (GLuint a : {attribute_position, attribute_normal, attribute_tex_coord, attribute_color})
        gles.EnableVertexAttribArray(a);
    gles.GetIntegerv(GL_MAX_TEXTURE_SIZE, &state.max_texture_size);
    state.lights[0].diffuse = {1, 1, 1, 1};
    state.program = program;
    state.started = true;
    // The default texture object: name 0 bound, as in a fresh GL context.
    gles.BindTexture(GL_TEXTURE_2D, texture_record(0).real);
    return true;
}

void fixed_function_gl_flush() { draw_batch(); }

FixedFunctionGlCounts fixed_function_gl_counts() { return counts; }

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
    if (set_own_capability(cap, true)) return;
    draw_batch();
    gles.Enable(cap);
}

void glDisable(GLenum cap) {
    if (set_own_capability(cap, false)) return;
    draw_batch();
    gles.Disable(cap);
}

// The state the GLES2 context keeps itself: what is batched is drawn under the state it was given in.
void glHint(GLenum target, GLenum mode) {
    if (target == GL_PERSPECTIVE_CORRECTION_HINT) return;  // WebGL always corrects
    draw_batch();
    gles.Hint(target, mode);
}

void glDepthRange(GLclampd near_value, GLclampd far_value) {
    draw_batch();
    gles.DepthRangef(static_cast<GLclampf>(std::clamp(near_value, 0.0, 1.0)),
                     static_cast<GLclampf>(std::clamp(far_value, 0.0, 1.0)));
}

void glClearDepth(GLclampd depth) { gles.ClearDepthf(static_cast<GLclampf>(std::clamp(depth, 0.0, 1.0))); }

void glClear(GLbitfield mask) {
    draw_batch();
    gles.Clear(mask);
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    gles.ClearColor(red, green, blue, alpha);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    draw_batch();
    gles.Viewport(x, y, width, height);
}

void glDepthFunc(GLenum func) {
    draw_batch();
    gles.DepthFunc(func);
}

void glBlendFunc(GLenum source, GLenum destination) {
    draw_batch();
    gles.BlendFunc(source, destination);
}

void glPixelStorei(GLenum pname, GLint param) { gles.PixelStorei(pname, param); }

void glFlush() {
    draw_batch();
    gles.Flush();
}

void glFinish() {
    draw_batch();
    gles.Finish();
}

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
    add_primitive(state.primitive, state.primitive_vertices);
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
    if (!state.vertex_array.enabled || state.vertex_array.pointer == nullptr || first < 0 || count <= 0) return;
    auto& vertices = state.draw_vertices;
    vertices.clear();
    for (GLint i = first; i < first + count; ++i) {
        Vertex v = current_vertex(0.0f, 0.0f, 0.0f);
        read_array(state.vertex_array, i, v.position);
        if (state.normal_array.enabled && state.normal_array.pointer) read_array(state.normal_array, i, v.normal);
        if (state.tex_coord_array.enabled && state.tex_coord_array.pointer)
            read_array(state.tex_coord_array, i, v.tex_coord);
        vertices.push_back(v);
    }
    add_primitive(mode, vertices);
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
    if (target != GL_TEXTURE_2D || !state.started || texture == state.bound_texture) return;
    draw_batch();
    state.bound_texture = texture;
    gles.BindTexture(GL_TEXTURE_2D, texture_record(texture).real);
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    if (target != GL_TEXTURE_2D || !state.started) return;
    draw_batch();
    TextureRecord& record = texture_record(state.bound_texture);
    switch (pname) {
        case GL_TEXTURE_MIN_FILTER: record.min_filter = param; break;
        case GL_TEXTURE_MAG_FILTER: record.mag_filter = param; break;
        case GL_TEXTURE_WRAP_S: record.clamp_s = param == GL_CLAMP; break;
        case GL_TEXTURE_WRAP_T: record.clamp_t = param == GL_CLAMP; break;
        default: break;
    }
    // GL_CLAMP is not WebGL's: it samples as clamping to the edge, and the shader adds the border.
    gles.TexParameteri(GL_TEXTURE_2D, pname, param == GL_CLAMP ? GL_CLAMP_TO_EDGE : param);
}

void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    const bool fits = width >= 0 && height >= 0 && width <= state.max_texture_size &&
                      height <= state.max_texture_size && border == 0;
    if (target == GL_PROXY_TEXTURE_2D) {
        state.proxy_width = fits ? width : 0;
        state.proxy_height = fits ? height : 0;
        return;
    }
    if (target != GL_TEXTURE_2D || !state.started || !fits || type != GL_UNSIGNED_BYTE) return;
    (void)internal_format;  // WebGL takes the format of the data; the loader asks for 4 components
    const void* data = pixels;
    GLenum real_format = format;
    if (format == GL_BGRA) {
        real_format = GL_RGBA;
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
    if (real_format != GL_RGBA && real_format != GL_RGB) return;
    draw_batch();
    gles.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(real_format), width, height, 0, real_format,
                            GL_UNSIGNED_BYTE, data);
    if (level == 0) {
        TextureRecord& record = texture_record(state.bound_texture);
        record.width = width;
        record.height = height;
        record.has_image = true;
    }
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
