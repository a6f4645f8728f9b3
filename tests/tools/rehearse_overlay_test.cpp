// The rehearsal's overlay: its text names the scene's parameters from the catalogue, and drawing
// it over a scene leaves every piece of GL state as it found it, so the next scene starts from the
// state the show's start-up set. Drawn on the offscreen stage.
#include "tools/rehearse/rehearse_overlay.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "scenes/scenes.h"
#include "scenes/scene_state.h"
#include "tests/support/scene_gl_check.h"
#include "tools/scene_sheet/scene_stage.h"

namespace {

// Everything the overlay touches, and what the scenes rely on, read back from the GL.
struct GlSnapshot {
    std::array<GLfloat, 16> projection{}, modelview{}, texture_matrix{};
    std::array<GLint, 4> viewport{};
    std::array<GLfloat, 4> colour{}, clear_colour{};
    GLint matrix_mode = 0, bound_texture = 0, blend_src = 0, blend_dst = 0, depth_func = 0, env_mode = 0,
          unpack_alignment = 0, shade_model = 0;
    std::array<GLboolean, 9> enabled{};
    GLboolean depth_mask = GL_FALSE;
};

GlSnapshot snapshot() {
    GlSnapshot s;
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
    glGetFloatv(GL_TEXTURE_MATRIX, s.texture_matrix.data());
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clear_colour.data());
    glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.bound_texture);
    glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
    glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depth_func);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.env_mode);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpack_alignment);
    glGetIntegerv(GL_SHADE_MODEL, &s.shade_model);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depth_mask);
    const GLenum caps[] = {GL_DEPTH_TEST, GL_BLEND,     GL_LIGHTING,    GL_LIGHT1,        GL_TEXTURE_2D,
                           GL_CULL_FACE,  GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY};
    for (std::size_t i = 0; i < std::size(caps); ++i) s.enabled[i] = glIsEnabled(caps[i]);
    return s;
}

bool differs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t pixel) {
    return std::memcmp(&a[pixel * 4], &b[pixel * 4], 3) != 0;
}

}  // namespace

TEST(RehearseOverlay, LinesNameTheSceneAndItsParameters) {
    OverlayFacts facts;
    facts.row = 16 * 32 + 8 + 3.5;
    facts.scene_value = 4;
    facts.values = {0.25f, 0.5f, 1, 45, -30, 2};
    facts.frames_per_second = 59.6;
    facts.paused = true;
    facts.loop = loop_around(facts.tempo, facts.row);
    facts.metronome = true;
    facts.marks = {{"drop1", 512}, {"break", 1024}};
    std::string text;
    for (const std::string& line : overlay_lines(facts)) text += line + "\n";
    for (const char* expected : {"16:1+4   26.18 s   row 524", "assumed", "150 bpm, 4 beats a bar", "60 fps", "scene 4: sign", "sign_red", "0.250",
                                 "figure_angle", "-30.000", "sign_scale", "paused", "loop bars 16-19", "(assumed)", "metronome",
                                 "1 drop1", "2 break"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << "no '" << expected << "' in\n" << text;
    }
    facts.scene_value = 2;  // the particle scene ignores track2 and track6
    text.clear();
    for (const std::string& line : overlay_lines(facts)) text += line + "\n";
    EXPECT_NE(text.find("track2 (unused)"), std::string::npos) << text;
    EXPECT_NE(text.find("track6 (unused)"), std::string::npos) << text;
    facts.scene_value = 6;
    EXPECT_NE(overlay_lines(facts)[1].find("no scene"), std::string::npos);
    // What W did comes last, while the rehearsal shows it.
    facts.notice = "W: wrote sync_scene.track, sync_track1.track .. sync_track6.track of timeline.txt into res/";
    EXPECT_EQ(overlay_lines(facts).back(), facts.notice);
    facts.notice.clear();
    // A picture parameter shows the picture's name, as the timeline writes it, or that none has
    // the value; the other parameters stay numbers.
    facts.scene_value = 0;
    for (const auto& [value, shown] : {std::pair{6.0f, "slide_texture            screen1"},
                                       {17.9f, "slide_texture          vrenkbollocks"},
                                       {40.0f, "slide_texture           40: none"}}) {
        facts.values = {1, 0.5f, 90, value, 0, 0};
        text.clear();
        for (const std::string& line : overlay_lines(facts)) text += line + "\n";
        EXPECT_NE(text.find(shown), std::string::npos) << text;
        EXPECT_NE(text.find("bar_angle                 90.000"), std::string::npos) << text;
    }
}

// An error wider than the picture wraps at its spaces (inside a word only when the word alone is
// wider) and loses nothing: here a character is a unit wide.
TEST(RehearseOverlay, ErrorsWrapToTheWidthAndLoseNothing) {
    const auto chars = [](std::string_view text) { return static_cast<float>(text.size()); };
    struct Case {
        std::vector<std::string> lines;
        float width;
        std::vector<std::string> wrapped;
    };
    const Case cases[] = {
        {{"timeline.txt:92: 'zero' is not a number, and group_shift takes a number"}, 30,
         {"timeline.txt:92: 'zero' is not", "a number, and group_shift", "takes a number"}},
        {{"short", ""}, 30, {"short", ""}},
        {{"abcdefghij klm"}, 4, {"abcd", "efgh", "ij", "klm"}},
        {{"one two", "three four five"}, 9, {"one two", "three", "four five"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> wrapped = overlay_wrap(c.lines, c.width, chars);
        EXPECT_EQ(wrapped, c.wrapped);
        for (const std::string& line : wrapped) EXPECT_LE(line.size(), c.width) << line;
    }
}

// Over a drawn scene, with its state as the scene left it: the overlay changes pixels in the top
// left corner (and with an error along the bottom), nowhere else, and every piece of state reads
// back the same afterwards, the shared state included; a second overlay, with unchanged text,
// draws the same pixels from its kept texture.
TEST(RehearseOverlay, DrawsOverTheSceneAndLeavesTheGlStateAsFound) {
    SceneStage stage;
    std::string error;
    ASSERT_TRUE(scene_stage_open(stage, 640, 360, error)) << error;
    scene_state_reset();
    Overlay* overlay = overlay_open("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", error);
    ASSERT_NE(overlay, nullptr) << error;
    scene_stage_upload_sample_textures();

    OverlayFacts facts;
    facts.row = 40;
    facts.scene_value = 3;
    const std::vector<std::string> lines = overlay_lines(facts);
    const std::vector<std::string> errors{"timeline.txt:12: 'wobbly' is not a shape"};

    draw_slide_scene(40, 1, 0, 0, 6, 0, 0);
    glColor4f(0.3f, 0.6f, 0.9f, 0.5f);  // a current colour and a binding the overlay must not keep
    glBindTexture(GL_TEXTURE_2D, 7);
    const std::vector<std::uint8_t> scene = scene_stage_read(stage);
    const GlSnapshot before = snapshot();
    overlay_draw(*overlay, true, lines, errors);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const GlSnapshot after = snapshot();
    EXPECT_EQ(after.projection, before.projection);
    EXPECT_EQ(after.modelview, before.modelview);
    EXPECT_EQ(after.texture_matrix, before.texture_matrix);
    EXPECT_EQ(after.viewport, before.viewport);
    EXPECT_EQ(after.colour, before.colour);
    EXPECT_EQ(after.clear_colour, before.clear_colour);
    EXPECT_EQ(after.matrix_mode, before.matrix_mode);
    EXPECT_EQ(after.bound_texture, before.bound_texture);
    EXPECT_EQ(after.blend_src, before.blend_src);
    EXPECT_EQ(after.blend_dst, before.blend_dst);
    EXPECT_EQ(after.depth_func, before.depth_func);
    EXPECT_EQ(after.env_mode, before.env_mode);
    EXPECT_EQ(after.unpack_alignment, before.unpack_alignment);
    EXPECT_EQ(after.shade_model, before.shade_model);
    EXPECT_EQ(after.enabled, before.enabled);
    EXPECT_EQ(after.depth_mask, before.depth_mask);
    expect_shared_gl_state();
    const std::vector<std::uint8_t> with_overlay = scene_stage_read(stage);

    const auto pixel = [&](int x, int y) { return static_cast<std::size_t>(y) * stage.width + x; };
    std::size_t changed_top_left = 0, changed_bottom = 0, changed_elsewhere = 0;
    for (int y = 0; y < stage.height; ++y) {
        for (int x = 0; x < stage.width; ++x) {
            if (!differs(scene, with_overlay, pixel(x, y))) continue;
            if (y < 140 && x < 600) ++changed_top_left;
            else if (y > stage.height - 40 && x < 600) ++changed_bottom;
            else ++changed_elsewhere;
        }
    }
    EXPECT_GT(changed_top_left, 10000u) << "the overlay's panel is missing";
    EXPECT_GT(changed_bottom, 3000u) << "the error panel is missing";
    EXPECT_EQ(changed_elsewhere, 0u);
    // The error panel is red on the slide.
    const std::size_t error_pixel = pixel(8, stage.height - 10) * 4;
    EXPECT_GT(with_overlay[error_pixel], 2 * with_overlay[error_pixel + 1]);

    // Hidden lines: only the error panel; the scene's state is still untouched.
    draw_slide_scene(40, 1, 0, 0, 6, 0, 0);
    overlay_draw(*overlay, false, {}, errors);
    const std::vector<std::uint8_t> errors_only = scene_stage_read(stage);
    EXPECT_FALSE(differs(scene, errors_only, pixel(20, 20)));
    EXPECT_TRUE(differs(scene, errors_only, pixel(8, stage.height - 10)));
    expect_shared_gl_state();

    // The same text again comes from the kept texture: the same pixels.
    draw_slide_scene(40, 1, 0, 0, 6, 0, 0);
    overlay_draw(*overlay, true, lines, errors);
    EXPECT_EQ(scene_stage_read(stage), with_overlay);
    scene_stage_close(stage);
}
