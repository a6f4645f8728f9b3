/*
 * Runs the texture loader in an offscreen GL context and checks both the textures it leaves behind
 * and the state visible after each row. The fixture moves the process into a temporary folder, so
 * the loader's relative res/ paths find just the files a test wrote there. A callback records a
 * snapshot per row while the loader runs, and the tests compare those snapshots with the expected
 * order afterwards. Final textures are read back from the GL and matched either with an untouched
 * placeholder or with pixels computed independently from the source RGBA.
 */
#include "assets/texture_loader.h"
#include "platform/offscreen_gl.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

namespace {

struct TextureState {
    GLint width = 0, height = 0, internal_format = 0;
    GLint min_filter = 0, mag_filter = 0, wrap_s = 0, wrap_t = 0;
    std::vector<std::uint8_t> bgra;  // level 0 as stored, first row in memory first
};

// Leaves the queried texture bound to GL_TEXTURE_2D. The size is read first because it determines
// how large the buffer for glGetTexImage must be.
TextureState texture_state(GLuint name) {
    TextureState s;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &s.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &s.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &s.internal_format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.mag_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s.wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &s.wrap_t);
    s.bgra.resize(static_cast<std::size_t>(s.width) * s.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, s.bgra.data());
    return s;
}

// A placeholder: 1x1, four components, the GL's default parameters untouched.
void expect_placeholder(GLuint name) {
    SCOPED_TRACE("texture name " + std::to_string(name));
    ASSERT_TRUE(glIsTexture(name));
    const TextureState s = texture_state(name);
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.height, 1);
    EXPECT_EQ(s.internal_format, 4);  // as given: four components
    // A 1x1 level 0 is a whole mipmap chain, so even this mipmapping default leaves the
    // placeholder complete.
    EXPECT_EQ(s.min_filter, GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(s.mag_filter, GL_LINEAR);
    EXPECT_EQ(s.wrap_s, GL_REPEAT);
    EXPECT_EQ(s.wrap_t, GL_REPEAT);
}

// The loader's work runs in a surfaceless GL context, from inside a folder holding the fixture
// res/, and reports after every row what it had done so far.
class TextureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gl = offscreen_gl_open(4, 4, 0, error);
        ASSERT_NE(gl, nullptr) << error;
        ASSERT_TRUE(getcwd(previous_dir, sizeof previous_dir));
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        // The list is static and outlives each fixture object, so rows from an earlier test would
        // otherwise be counted again.
        rows.clear();
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early; an empty string means getcwd was never
        // reached and there is no folder to return to.
        if (previous_dir[0]) {
            EXPECT_EQ(chdir(previous_dir), 0);
        }
        offscreen_gl_close(gl);
    }

    struct RowSeen {
        std::uint32_t name;
        std::int32_t textures_ready;
        bool every_name_has_a_texture;
    };
    static inline std::vector<RowSeen> rows;
    // Static, so it can be passed as a plain function; that is why the rows it fills are static
    // too. It samples the flag and the names during the run, since the final state could not show
    // when they changed.
    static void after_row(const TextureEntry& row) {
        bool all = true;
        // glIsTexture is true only for a name that has been bound, so the placeholders for all 17
        // names must exist before the first row is reported.
        for (GLuint name = 1; name <= 17; ++name) all = all && glIsTexture(name);
        rows.push_back({row.name, textures_ready.load(), all});
    }

    // The names in load order, and textures_ready raised to 1 after the second row only.
    void expect_load_order() {
        ASSERT_EQ(rows.size(), texture_table.size());
        const std::uint32_t expected_names[] = {1, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].name, expected_names[i]) << "row " << i;
            // Index 0 (name 1) must still see 0; from index 1 (name 6) on the flag stays 1,
            // whether or not the images could be loaded.
            EXPECT_EQ(rows[i].textures_ready, i >= 1 ? 1 : 0) << "row " << i;
            EXPECT_TRUE(rows[i].every_name_has_a_texture) << "row " << i;
        }
    }

    OffscreenGl* gl = nullptr;
    TempDir dir;
    char previous_dir[4096] = {};
};

// Builds the expected bytes, rounding to nearest: RGBA 0, 0, 255, 64 becomes BGRA 64, 0, 0, 64,
// and a pixel with alpha 0 loses its colour entirely.
std::vector<std::uint8_t> premultiplied_bgra(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const double a = rgba[i + 3] / 255.0;
        for (int c : {2, 1, 0}) out.push_back(static_cast<std::uint8_t>(std::lround(a * rgba[i + c])));
        out.push_back(rgba[i + 3]);
    }
    return out;
}

}  // namespace

TEST_F(TextureLoaderTest, WithoutAnyImageEveryNameKeepsItsPlaceholderAndTheShowMayStart) {
    // The flag is global and a finished run leaves it at 1, so it must be lowered before each run.
    textures_ready.store(0);
    texture_loader_run(after_row);
    expect_load_order();
    for (GLuint name = 1; name <= 17; ++name) expect_placeholder(name);
}

TEST_F(TextureLoaderTest, ImagesArriveFlippedAsTheTableSaysAndBadOnesKeepThePlaceholder) {
    // Two columns, three rows of distinct colours with partial alpha; the top row first.
    const std::vector<std::uint8_t> rgba = {
        255, 0, 0, 255,   0, 255, 0, 128,
        0, 0, 255, 64,    200, 100, 50, 255,
        10, 20, 30, 0,    255, 255, 255, 1,
    };
    const std::vector<std::uint8_t> png = encode_rgba_png(2, 3, rgba);
    ASSERT_FALSE(png.empty());
    write_bytes(dir / "res/screen1.png", png);  // name 6, flipped
    write_bytes(dir / "res/man.png", png);      // name 2, not flipped
    // The 8-byte signature and 25-byte IHDR chunk end at 33, so 40 bytes keep a readable size but
    // stop inside the next chunk's header.
    write_bytes(dir / "res/empty.png", std::vector<std::uint8_t>(png.begin(), png.begin() + 40));  // truncated
    write_bytes(dir / "res/tile.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    std::vector<std::uint8_t> corrupt = png;
    // Skips the 33 bytes up to the end of IHDR, then the chunk's length and type (8), then 4 bytes
    // of data: offset 45. The size stays readable, so the damage shows only on decoding.
    corrupt[33 + 8 + 4] ^= 0x55;  // inside the compressed image data
    write_bytes(dir / "res/credits.png", corrupt);
    // One column wider than the GL takes (the decoder alone would take it): asked before decoding.
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    const auto too_wide = static_cast<std::uint32_t>(max_side + 1);
    // A GL limit of 16384 gives a width of 16385 and passes; a limit of 32768 or more stops the
    // test here.
    ASSERT_LE(too_wide, 32768u);
    write_bytes(dir / "res/star.png",
                encode_png({too_wide, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE, false, std::vector<std::uint8_t>(too_wide, 9), {}, false, {}}));

    textures_ready.store(0);
    texture_loader_run(after_row);
    expect_load_order();

    const std::vector<std::uint8_t> top_first = premultiplied_bgra(rgba);
    std::vector<std::uint8_t> bottom_first;
    // A row is 2 pixels of 4 bytes, so bytes 16-23 are copied first, then 8-15, then 0-7.
    for (int row = 2; row >= 0; --row)
        bottom_first.insert(bottom_first.end(), top_first.begin() + row * 8, top_first.begin() + row * 8 + 8);
    struct Loaded {
        GLuint name;
        // Refers to the vectors above without copying, so they must outlive the loop.
        const std::vector<std::uint8_t>& expected;
    };
    for (const Loaded& loaded : {Loaded{6, bottom_first}, Loaded{2, top_first}}) {
        SCOPED_TRACE("texture name " + std::to_string(loaded.name));
        const TextureState s = texture_state(loaded.name);
        EXPECT_EQ(s.width, 2);
        EXPECT_EQ(s.height, 3);
        EXPECT_EQ(s.internal_format, 4);  // as given: four components
        EXPECT_EQ(s.min_filter, GL_LINEAR);
        EXPECT_EQ(s.mag_filter, GL_LINEAR);
        EXPECT_EQ(s.wrap_s, GL_CLAMP);
        EXPECT_EQ(s.wrap_t, GL_CLAMP);
        EXPECT_EQ(s.bgra, loaded.expected);
    }
    // Bad files and absent ones must look the same: a rejected image may change neither the 1x1
    // size nor the default parameters.
    for (GLuint name = 1; name <= 17; ++name)
        if (name != 6 && name != 2) expect_placeholder(name);
}
