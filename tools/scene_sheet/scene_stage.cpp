/*
 * Opens an offscreen GL context in the show's projection and state, fills texture names with
 * generated pictures and reads the drawn pixels back. The upload functions take no stage and act
 * on the GL context current on the calling thread, so they belong between scene_stage_open and
 * scene_stage_close. scene_stage_project makes no GL calls and needs just the size that open
 * recorded.
 */
#include "tools/scene_sheet/scene_stage.h"

#include "assets/picture_catalogue.h"
#include "platform/offscreen_gl.h"
#include "scenes/scene_view.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

bool scene_stage_open(SceneStage& stage, int width, int height, std::string& error) {
    stage.gl = offscreen_gl_open(width, height, 0, error);
    // On failure the stage keeps its old width and height, and gl is null.
    if (!stage.gl) return false;
    stage.width = width;
    stage.height = height;

    // The GL state the show draws its scenes in, for a desktop of this size.
    scene_set_projection(width, height);
    scene_set_gl_defaults();
    scene_set_shared_gl_state();
    return true;
}

void scene_stage_close(SceneStage& stage) {
    offscreen_gl_close(stage.gl);
    // Clears the closed pointer and the size, so the same stage can be opened again.
    stage = SceneStage{};
}

std::vector<std::uint8_t> scene_stage_read(SceneStage& stage) { return offscreen_gl_read_rgba(stage.gl); }

void scene_stage_upload(std::uint32_t name, int width, int height, const std::vector<std::uint8_t>& rgba) {
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL's default minifying filter wants mipmaps; with just level 0 uploaded, the texture would
    // be incomplete and draw as if untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // GL reads width * height * 4 bytes from the vector without knowing its length, so rgba must
    // hold at least that many.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void scene_stage_upload_solid(std::uint32_t name, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {r, g, b, a});
    scene_stage_upload(name, 4, 4, rgba);
}

void scene_stage_upload_sample_textures() {
    constexpr int size = 64;
    constexpr std::uint32_t cut_outs[] = {picture_name("truck-kindasad"), picture_name("star2"),
                                          picture_name("sundownleds"), picture_name("trucktalks")};
    for (std::uint32_t name = 1; name <= picture_count; ++name) {
        const bool cut_out = std::find(std::begin(cut_outs), std::end(cut_outs), name) != std::end(cut_outs);
        // A hue per name around the colour wheel, fully saturated.
        const double hue = (name - 1) / static_cast<double>(picture_count) * 6.0;
        // The whole part of hue picks one of six colour sectors and f is the position inside it:
        // hue 1.5 gives sector 1 with f 0.5, the colour {0.5, 1, 0}.
        const double f = hue - std::floor(hue);
        const double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
        const double* c = rgb[static_cast<int>(hue) % 6];
        std::vector<std::uint8_t> rgba;
        rgba.reserve(size * size * 4);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                double r = c[0], g = c[1], b = c[2], a = 1.0;
                if (cut_out) {
                    const double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
                    // Both tests must hold, so the corners go transparent while the middle of each
                    // edge stays: texel (63, 32) has a sum of 0.5 and is opaque.
                    if (std::max(std::fabs(dx), std::fabs(dy)) > 0.4 && std::fabs(dx) + std::fabs(dy) > 0.55) a = 0.0;
                }
                if (y < 6) r = g = b = 1.0;                 // light band: the first stored row
                // Leaves the shared corner to the light band, so the first stored texel can be
                // told apart.
                if (x < 6 && y >= 6) r = g = b = 0.25;     // dark band: the first column
                if ((x / 8 + y / 8) % 2 == 1) {  // a check, to show scale and turn
                    r *= 0.8;
                    g *= 0.8;
                    b *= 0.8;
                }
                // Premultiplied, as the show's loader stores its pictures.
                rgba.insert(rgba.end(), {static_cast<std::uint8_t>(std::lround(r * a * 255)),
                                         static_cast<std::uint8_t>(std::lround(g * a * 255)),
                                         static_cast<std::uint8_t>(std::lround(b * a * 255)),
                                         static_cast<std::uint8_t>(std::lround(a * 255))});
            }
        }
        scene_stage_upload(name, size, size, rgba);
    }
}

// Assumes a 45 degree vertical field of view, which must agree with scene_set_projection. Points
// in front of the eye have negative z, and z must not be 0. On a 480 x 270 stage (0, 0, -1) gives
// column 240, row 135. Results are not clamped to the frame.
PixelSpot scene_stage_project(const SceneStage& stage, double x, double y, double z) {
    const double aspect = static_cast<double>(stage.width) / stage.height;
    const double focal = 1.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    const double ndc_x = focal / aspect * x / -z;
    const double ndc_y = focal * y / -z;
    return {static_cast<int>(std::floor((ndc_x + 1.0) * 0.5 * stage.width)),
            static_cast<int>(std::floor((1.0 - ndc_y) * 0.5 * stage.height))};
}
