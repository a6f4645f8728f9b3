// Scenes drawn offscreen with the host's projection and the show's shared GL state, checked at
// pixels that only the intended geometry, colours and state switches produce.
#include "scenes/texture_selector.h"
#include "demo/scene_table.h"
#include "scenes/scene_catalogue.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "scenes/scene_state.h"
#include "tests/support/scene_gl_check.h"
#include "tools/scene_sheet/scene_stage.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Renderer = void (*)(double, float, float, float, float, float, float);
using Rgb = std::array<int, 3>;

class ScenePictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        opened = scene_stage_open(stage, 640, 360, error);
        ASSERT_TRUE(opened) << error;
    }
    static void TearDownTestSuite() {
        if (opened) scene_stage_close(stage);
        opened = false;
    }
    void SetUp() override {
        ASSERT_TRUE(opened);
        texture_selector_set(0);
        // Every name a plain colour unless a test says otherwise; the mesh scenes' figure skins
        // are red (2) and green (3).
        for (std::uint32_t name = 1; name <= 17; ++name) scene_stage_upload_solid(name, 40, 40, 40, 255);
        scene_stage_upload_solid(2, 255, 0, 0, 255);
        scene_stage_upload_solid(3, 0, 255, 0, 255);
    }
    void TearDown() override { texture_selector_set(0); }

    // Draws a frame and keeps its pixels.
    void draw(Renderer renderer, double row, float t1, float t2, float t3, float t4, float t5, float t6) {
        renderer(row, t1, t2, t3, t4, t5, t6);
        pixels = scene_stage_read(stage);
    }
    Rgb at(double x, double y, double z) const {
        const PixelSpot spot = scene_stage_project(stage, x, y, z);
        if (spot.x < 0 || spot.y < 0 || spot.x >= stage.width || spot.y >= stage.height) {
            ADD_FAILURE() << "(" << x << ", " << y << ", " << z << ") lies outside the picture";
            return {-1, -1, -1};
        }
        const std::size_t i = (static_cast<std::size_t>(spot.y) * stage.width + spot.x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    static inline SceneStage stage;
    static inline bool opened = false;
    std::vector<std::uint8_t> pixels;
};

// A 2 x 2 picture whose four texels are red, green (first stored row), blue, white (second row).
void upload_quadrants(std::uint32_t name) {
    scene_stage_upload(name, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
}

const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};

TEST_F(ScenePictures, UnitQuadPutsTheFirstRowAtTheBottomAndTheFirstColumnLeft) {
    upload_quadrants(9);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -3.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 9);
    draw_unit_quad();
    GLfloat coord[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coord);
    pixels = scene_stage_read(stage);
    EXPECT_EQ(at(-0.5, -0.5, -3), red);
    EXPECT_EQ(at(0.5, -0.5, -3), green);
    EXPECT_EQ(at(-0.5, 0.5, -3), blue);
    EXPECT_EQ(at(0.5, 0.5, -3), white);
    EXPECT_EQ(at(-1.2, 0.0, -3), black);  // 2 units wide, no more
    EXPECT_EQ(coord[0], 0.0f);
    EXPECT_EQ(coord[1], 1.0f);
}

// The craft has no texture coordinates: drawn with the texture-coordinate array enabled and pointing
// at coordinates of the white texel, it must still take the current coordinate (the red texel),
// and hand the array back enabled and pointing where it did.
TEST_F(ScenePictures, CraftMeshReadsNoTextureCoordinates) {
    upload_quadrants(9);
    static const std::vector<GLfloat> white_texel(2 * static_cast<std::size_t>(craft_mesh.vertex_count), 0.75f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.5f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 9);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, white_texel.data());
    glTexCoord2f(0.25f, 0.25f);
    glEnable(GL_LIGHTING);
    draw_mesh(craft_mesh);
    glDisable(GL_LIGHTING);
    pixels = scene_stage_read(stage);
    const Rgb body = at(0.0, -0.15, -1.5);  // the wide section, facing the viewer
    EXPECT_GT(body[0], 20);
    EXPECT_EQ(body[1], 0);
    EXPECT_EQ(body[2], 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLvoid* pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, static_cast<const GLvoid*>(white_texel.data()));
}

// The state every renderer hands back: lighting off; projection, matrix mode, blending, depth test
// and light untouched; the mesh scenes leave their three client arrays on. The defaults the scenes'
// look is built on stay as they were: no colour material, no normalising of scaled normals, no
// culling, no alpha test, the modulating texture environment, the default material, smooth shading
// and depth writes.
TEST_F(ScenePictures, RenderersLeaveTheSharedStateAlone) {
    struct Case {
        const char* name;
        Renderer renderer;
        bool draws_meshes;
    };
    const Case cases[] = {
        {"card and slide", draw_card_and_slide_scene, false},
        {"tile scroll", draw_tile_scroll_scene, true},
        {"particles", draw_particle_scene, true},
        {"slide", draw_slide_scene, false},
        {"sign", draw_sign_scene, true},
        {"craft and truck", draw_craft_and_truck_scene, true},
        {"scaled slide", draw_scaled_slide_scene, false},
    };
    GLfloat projection_before[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection_before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        c.renderer(5.0, 1.0f, 1.0f, 1.0f, 3.0f, 0.0f, 1.0f);
        expect_shared_gl_state();
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLint mode = 0, depth_func = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(depth_func, GL_LEQUAL);
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        EXPECT_EQ(std::memcmp(projection, projection_before, sizeof projection), 0);
        for (GLenum cap : {GL_COLOR_MATERIAL, GL_NORMALIZE, GL_RESCALE_NORMAL, GL_CULL_FACE, GL_ALPHA_TEST}) {
            EXPECT_FALSE(glIsEnabled(cap)) << std::hex << cap;
        }
        GLint env_mode = 0, shade_model = 0;
        GLboolean depth_mask = GL_FALSE;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env_mode);
        glGetIntegerv(GL_SHADE_MODEL, &shade_model);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        EXPECT_EQ(env_mode, GL_MODULATE);
        EXPECT_EQ(shade_model, GL_SMOOTH);
        EXPECT_EQ(depth_mask, GL_TRUE);
        struct Vector4 {
            GLenum which;
            std::array<GLfloat, 4> value;
        };
        // The light's position is kept in eye space as it was given, under the identity.
        const Vector4 light[] = {{GL_AMBIENT, {0, 0, 0, 1}}, {GL_DIFFUSE, {1, 1, 1, 1}}, {GL_POSITION, {0, 1, 1, 0}}};
        for (const Vector4& l : light) {
            std::array<GLfloat, 4> value{};
            glGetLightfv(GL_LIGHT1, l.which, value.data());
            EXPECT_EQ(value, l.value) << std::hex << l.which;
        }
        const Vector4 material[] = {{GL_AMBIENT, {0.2f, 0.2f, 0.2f, 1}}, {GL_DIFFUSE, {0.8f, 0.8f, 0.8f, 1}},
                                    {GL_SPECULAR, {0, 0, 0, 1}}, {GL_EMISSION, {0, 0, 0, 1}}};
        for (const Vector4& m : material) {
            std::array<GLfloat, 4> value{};
            glGetMaterialfv(GL_FRONT, m.which, value.data());
            EXPECT_EQ(value, m.value) << std::hex << m.which;
        }
        EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), c.draws_meshes);
        EXPECT_EQ(glIsEnabled(GL_NORMAL_ARRAY), c.draws_meshes);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), c.draws_meshes);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Scene 0's bar pivots at (-3.5, 0.2, -4) and turns clockwise: at 90 degrees it lies along
// y 0.15 .. 0.2 reaching right into the picture, over the card; at -90 it points left, out of it.
TEST_F(ScenePictures, CardSceneBarTurnsClockwiseAboutItsLowerEnd) {
    scene_stage_upload_solid(1, 0, 255, 0, 255);  // the card
    struct Case {
        float angle;
        Rgb on_bar_line;
    };
    const Case cases[] = {{90.0f, red}, {-90.0f, green}, {0.0f, green}, {270.0f, green}, {-270.0f, red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        draw(draw_card_and_slide_scene, 0.0, 1.0f, 1.0f, c.angle, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(at(-2.2, 0.175, -4), c.on_bar_line);
        EXPECT_EQ(at(-2.2, 0.23, -4), green);  // just above the pivot's level
        EXPECT_EQ(at(-2.2, 0.12, -4), green);  // just below the bar's width
    }
}

// The slide's brightness multiplies its opaque texels; its transparent texels show the card behind.
TEST_F(ScenePictures, SlideBrightnessAndTransparency) {
    scene_stage_upload_solid(1, 0, 255, 0, 255);
    // Name 6: left column transparent, right column opaque white.
    scene_stage_upload(6, 2, 1, {0, 0, 0, 0, 255, 255, 255, 255});
    struct Case {
        float brightness;
        Rgb opaque;
    };
    const Case cases[] = {{1.0f, white}, {0.0f, black}, {2.5f, white}, {-1.0f, black}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        // Shifted left by 1, the slide's transparent half lies in front of the card.
        draw(draw_card_and_slide_scene, 0.0, c.brightness, 1.0f, 0.0f, 6.7f, 0.0f, -1.0f);
        EXPECT_EQ(at(0.0, 0.0, -2), c.opaque);
        EXPECT_EQ(at(-1.4, 0.0, -2), green);
    }
}

// The slide's z shift moves it behind the card's plane (hidden by the card drawn before it) or in
// front of it.
TEST_F(ScenePictures, SlideDepthAgainstTheCard) {
    scene_stage_upload_solid(1, 0, 255, 0, 255);
    scene_stage_upload_solid(6, 255, 255, 255, 255);
    struct Case {
        float z_shift;
        Rgb on_card;
    };
    const Case cases[] = {{-3.0f, green}, {-1.5f, white}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z_shift);
        draw(draw_card_and_slide_scene, 0.0, 1.0f, 1.0f, 0.0f, 6.0f, c.z_shift, -3.5f);
        EXPECT_EQ(at(-2.5, 0.0, -4), c.on_card);
    }
}

// Scene 7 at scale 1 without shifts is scene 3 without shifts; scale 0 shows nothing; scale -1 is
// a half turn in the slide's plane.
TEST_F(ScenePictures, ScaledSlideAgainstPlainSlide) {
    upload_quadrants(8);
    draw(draw_slide_scene, 0.0, 1.0f, 0.0f, 0.0f, 8.0f, 0.0f, 0.0f);
    const std::vector<std::uint8_t> plain = pixels;
    EXPECT_EQ(at(0.4 - 0.5, -0.5, -2), red);
    EXPECT_EQ(at(0.4 + 0.5, 0.5, -2), white);

    draw(draw_scaled_slide_scene, 0.0, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(pixels == plain);

    draw(draw_scaled_slide_scene, 0.0, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size() * 3 / 4));

    draw(draw_scaled_slide_scene, 0.0, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f, -1.0f);
    EXPECT_EQ(at(0.4 - 0.5, -0.5, -2), white);
    EXPECT_EQ(at(0.4 + 0.5, 0.5, -2), red);

    // Shifts move scene 7's centre: up by 0.5 and towards the viewer by 1 (half size at 0.5).
    draw(draw_scaled_slide_scene, 0.0, 1.0f, 8.0f, 0.0f, 0.5f, -1.0f, 0.5f);
    EXPECT_EQ(at(0.4 - 0.25, 0.5 - 0.25, -3), red);
    EXPECT_EQ(at(0.4 + 0.25, 0.5 + 0.25, -3), white);
    EXPECT_EQ(at(0.4 + 0.25, 0.5 - 0.6, -3), black);
}

// The bubble shows over the turned truck, whose near half lies in front of the bubble's plane, only
// while the sixth value is not zero; -0.0 is zero.
TEST_F(ScenePictures, BubbleOverTheTruckOnlyWhenShown) {
    scene_stage_upload_solid(5, 0, 0, 255, 255);    // truck
    scene_stage_upload_solid(15, 255, 255, 0, 255); // bubble
    struct Case {
        float t6;
        Rgb expected;
    };
    const Case cases[] = {{0.0f, blue}, {-0.0f, blue}, {1.0f, {255, 255, 0}}, {-2.0f, {255, 255, 0}}, {1e-30f, {255, 255, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t6);
        // The craft is lifted out of sight (y 10) so that only the truck and the bubble remain.
        draw(draw_craft_and_truck_scene, 0.0, 0.0f, 0.0f, -3.0f, 45.0f, 10.0f, c.t6);
        EXPECT_EQ(at(-0.5, 0.75, -3), c.expected);
        EXPECT_EQ(at(0.5, -0.5, -3), blue);     // truck only
        EXPECT_EQ(at(-1.02, 0.9, -3), c.expected == blue ? black : c.expected);  // bubble only
    }
}

// The craft tumbles about its centre at (0, t5, -1); at row 0 it stands upright, 1.0 high.
TEST_F(ScenePictures, CraftStandsUprightAtRowZero) {
    auto lit = [](const Rgb& c) { return c[0] > 20 && c[0] == c[1] && c[1] == c[2]; };  // grey material
    auto upright = [&] {
        return lit(at(0.0, 0.20, -1.0))          // the bulge near the top
               && lit(at(0.0, -0.25, -1.2))      // the wide section
               && at(0.3, 0.0, -1.0) == black    // nothing beside the narrow middle
               && at(0.0, 0.36, -1.0) == black;  // nothing above the top
    };
    draw(draw_craft_and_truck_scene, 0.0, 0.0f, 0.0f, -50.0f, 0.0f, -0.1f, 0.0f);
    EXPECT_TRUE(upright());
    draw(draw_craft_and_truck_scene, 40.0, 0.0f, 0.0f, -50.0f, 0.0f, -0.1f, 0.0f);
    EXPECT_FALSE(upright());
}

// The figure wears texture_selector + 2 in scenes 2 and 4, and always name 2 in scene 1.
TEST_F(ScenePictures, FigureSkinFollowsTheSelectorInScenesTwoAndFour) {
    struct Case {
        const char* name;
        Renderer renderer;
        float t[6];
        double x, y, z;  // a point on the figure's chest
        bool follows_selector;
    };
    const Case cases[] = {
        {"sign", draw_sign_scene, {1, 1, 1, 0, 0, 0}, 0.0, 0.1, -4.0, true},
        {"particles", draw_particle_scene, {90, 0, 0, -1, 0, 0}, 0.0, 0.15, -2.0, true},
        {"tile scroll", draw_tile_scroll_scene, {0, 0, 0, 16, 0, 0}, 0.0, 0.15, -1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int selector : {0, 1}) {
            SCOPED_TRACE(selector);
            texture_selector_set(selector);
            draw(c.renderer, 1.0, c.t[0], c.t[1], c.t[2], c.t[3], c.t[4], c.t[5]);
            const Rgb chest = at(c.x, c.y, c.z);
            const bool wears_green = c.follows_selector && selector == 1;
            // Lit by the light from above and behind the viewer: a shade of the skin, never black.
            EXPECT_GT(chest[wears_green ? 1 : 0], 90);
            EXPECT_EQ(chest[wears_green ? 0 : 1], 0);
            EXPECT_EQ(chest[2], 0);
        }
    }
    // The craft beside the figure in scene 2 is drawn with that skin bound but untextured: grey.
    texture_selector_set(0);
    draw(draw_particle_scene, 2.0, 90, 0, 0, -1, 0, 0);
    const Rgb nose = at(0.0, -0.1, -1.7);
    EXPECT_GT(nose[0], 20);
    EXPECT_EQ(nose[0], nose[1]);
    EXPECT_EQ(nose[1], nose[2]);

    // From selector 16 on, the name holds no image: the figure shows its lit material colour.
    texture_selector_set(16);
    draw(draw_sign_scene, 0.0, 1, 1, 1, 0, 0, 0);
    const Rgb chest = at(0.0, 0.1, -4.0);
    EXPECT_GT(chest[0], 90);
    EXPECT_EQ(chest[0], chest[1]);
    EXPECT_EQ(chest[1], chest[2]);
}

// Scene 4's colour tints the sign and not the figure; the sign turns and scales about (0, 0, -4).
TEST_F(ScenePictures, SignTintTurnAndScale) {
    scene_stage_upload_solid(14, 255, 255, 255, 255);
    struct Case {
        float r, g, b, angle, scale;
        Rgb corner;  // a point near the unturned sign's upper right corner, off the figure
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1, red},
        {0, 0, 0, 0, 1, black},
        {1, 1, 1, 0, 1, white},
        {1, 1, 1, 0, 0, black},    // scale 0: gone
        {1, 1, 1, 45, 1, black},   // a diamond leaves the corners empty
        {0, 0, 1, 0, -1, blue},    // a half turn covers the same square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << c.g << c.b << " " << c.angle << " " << c.scale);
        draw(draw_sign_scene, 0.0, c.r, c.g, c.b, c.angle, 0.0f, c.scale);
        EXPECT_EQ(at(0.9, 0.9, -4), c.corner);
        const Rgb chest = at(0.0, 0.1, -4.0);
        EXPECT_GT(chest[0], 90);  // the red skin, whatever the tint
        EXPECT_EQ(chest[1], 0);
    }
}

// The wall slides towards -x by 0.05 per row, in tiles 0.4 wide with gaps of 0.2; a row of tiles
// lies across y 0.0 .. 0.4.
TEST_F(ScenePictures, TileWallScrollsLeft) {
    scene_stage_upload_solid(16, 255, 255, 255, 255);
    struct Case {
        double row;
        float scale;
        Rgb at_left, at_middle, at_right;  // x -0.25, 0 and 0.25
    };
    const Case cases[] = {
        {100.0, 1.0f, white, black, white},  // the cycle begins: tiles over -0.5 .. -0.1 and 0.1 .. 0.5
        {104.0, 1.0f, black, white, white},  // shift -0.2: tiles over -0.7 .. -0.3 and -0.1 .. 0.3
        {108.0, 1.0f, white, white, black},  // shift -0.4: tiles over -0.3 .. 0.1 and 0.3 .. 0.7
        {112.0, 1.0f, white, black, white},  // shift -0.6: one whole pitch
        {130.0, 0.0f, black, black, black},  // scale 0 collapses the wall
    };
    scene_state_reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Figure far off to the right, out of the picture.
        draw(draw_tile_scroll_scene, c.row, 0.0f, 0.0f, c.scale, 16.9f, 10.0f, 0.0f);
        EXPECT_EQ(at(-0.25, 0.2, -4), c.at_left);
        EXPECT_EQ(at(0.0, 0.2, -4), c.at_middle);
        EXPECT_EQ(at(0.25, 0.2, -4), c.at_right);
        EXPECT_EQ(at(-0.25, 0.5, -4), black);  // the gap between rows
    }
    // Turned by 90 degrees the wall slides downwards: the same stripes appear along -y, on the
    // column at x -0.2.
    scene_state_reset();
    draw(draw_tile_scroll_scene, 100.0, 0.0f, 90.0f, 1.0f, 16.0f, 10.0f, 0.0f);
    draw(draw_tile_scroll_scene, 104.0, 0.0f, 90.0f, 1.0f, 16.0f, 10.0f, 0.0f);
    EXPECT_EQ(at(-0.2, -0.25, -4), black);
    EXPECT_EQ(at(-0.2, 0.0, -4), white);
    EXPECT_EQ(at(-0.2, 0.25, -4), white);
}

// The stars move only when the row changes, once per frame.
TEST_F(ScenePictures, StarsStandStillWhileTheRowDoesNot) {
    scene_state_reset();
    scene_stage_upload_solid(12, 255, 255, 255, 255);
    for (int row = 1; row <= 60; ++row) draw_particle_scene(row, 0, 0, 0, 0, -10, 0);  // group out of sight
    draw(draw_particle_scene, 60.0, 0, 0, 0, 0, -10, 0);
    const std::vector<std::uint8_t> first = pixels;
    int white_pixels = 0;  // the frame's alpha is always 255, so only the colour channels count
    for (std::size_t i = 0; i < first.size(); i += 4) {
        if (first[i] == 255 && first[i + 1] == 255 && first[i + 2] == 255) ++white_pixels;
    }
    EXPECT_GT(white_pixels, 4 * 20);  // some stars are in view
    draw(draw_particle_scene, 60.0, 0, 5, 0, 0, -10, 7);  // same row; track2 and track6 do nothing
    EXPECT_TRUE(pixels == first);
    draw(draw_particle_scene, 61.0, 0, 0, 0, 0, -10, 0);
    EXPECT_FALSE(pixels == first);
}

}  // namespace

// The scene catalogue and the renderers agree: a parameter the catalogue names changes the
// picture for some value, and one it leaves unnamed changes it for none.
TEST_F(ScenePictures, EveryParameterTheCatalogueNamesAndNoOtherChangesThePicture) {
    scene_stage_upload_sample_textures();
    for (std::size_t index = 0; index < scene_catalogue.size(); ++index) {
        const SceneInfo* scene = &scene_catalogue[index];
        const SceneExample& base = scene_examples[index];
        const SceneRenderer renderer = scene_renderer_for(scene->value);
        const auto render = [&](const std::array<float, 6>& t) {
            scene_state_reset();
            draw(renderer, base.row, t[0], t[1], t[2], t[3], t[4], t[5]);
            return pixels;
        };
        const std::vector<std::uint8_t> unchanged = render(base.values);
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::string(scene->name) + ", track" + std::to_string(i + 1));
            bool changed = false;
            for (float value : {0.0f, base.values[i] + 0.37f, base.values[i] + 23.0f, -base.values[i] - 0.5f}) {
                std::array<float, 6> t = base.values;
                t[i] = value;
                changed |= render(t) != unchanged;
            }
            EXPECT_EQ(changed, !scene->parameters[i].name.empty());
        }
    }
}

// The catalogue's memory of each scene is what its renderer keeps: a scene that keeps something
// draws another picture at a row after frames at earlier rows than it draws there first, the scene
// state's step in place of those frames gives the drawn picture, and a reset brings back the
// first one; a scene that keeps nothing draws the same picture whatever came before. And the
// figure follows the viewer's pick of its skin exactly where the catalogue says it does.
TEST_F(ScenePictures, TheCatalogueSaysWhatEachSceneKeepsAndWhereTheViewerPicksTheSkin) {
    scene_stage_upload_sample_textures();
    for (std::size_t index = 0; index < scene_catalogue.size(); ++index) {
        const SceneInfo& scene = scene_catalogue[index];
        SCOPED_TRACE(scene.name);
        const SceneExample& example = scene_examples[index];
        const SceneRenderer renderer = scene_renderer_for(scene.value);
        const auto& t = example.values;
        const auto draw_at = [&](double row) {
            draw(renderer, row, t[0], t[1], t[2], t[3], t[4], t[5]);
            return pixels;
        };
        // Sixty frames before, one a row: long enough for the stars to come into view.
        std::vector<double> earlier;
        for (int k = 1; k <= 60; ++k) earlier.push_back(example.row + k);
        const double row = example.row + 61.0;

        scene_state_reset();
        const std::vector<std::uint8_t> first = draw_at(row);
        scene_state_reset();
        for (double before : earlier) draw_at(before);
        const std::vector<std::uint8_t> after_frames = draw_at(row);
        scene_state_reset();
        for (double before : earlier) scene_state_step(scene.value, before);
        const std::vector<std::uint8_t> after_steps = draw_at(row);
        scene_state_reset();
        const std::vector<std::uint8_t> after_reset = draw_at(row);
        EXPECT_EQ(after_frames != first, scene.memory != SceneMemory::none);
        EXPECT_TRUE(after_steps == after_frames);
        EXPECT_TRUE(after_reset == first);

        scene_state_reset();
        const std::vector<std::uint8_t> first_skin = draw_at(example.row);
        texture_selector_set(1);
        scene_state_reset();
        const std::vector<std::uint8_t> second_skin = draw_at(example.row);
        texture_selector_set(0);
        EXPECT_EQ(second_skin != first_skin, scene.shows_picked_skin);
    }
}
