// The scenes' arithmetic that needs no GL: texture names from track values, the scroll cycle and
// the particle field.
#include "scenes/scene_kit.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(ToTextureName, TruncatesTowardZeroKeepingTheLow32Bits) {
    struct Case {
        float value;
        std::uint32_t name;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {6.0f, 6},
        {6.999f, 6},
        {6.7f, 6},
        {16.9f, 16},
        {0.99f, 0},
        {0.5f, 0},
        {-0.5f, 0},
        {-0.0f, 0},
        {-1.0f, 4294967295u},        // a name that holds no image
        {4294967296.0f, 0},          // 2^32: the low 32 bits are zero
        {4294967808.0f, 512},        // 2^32 + 512
        {-9223372036854775808.0f, 0},  // -2^63 still converts
        {9223371487098961920.0f, 0},   // the largest float below 2^63
        {9223372036854775808.0f, 0},   // 2^63 is out of range
        {1e30f, 0},
        {-1e30f, 0},
        {inf, 0},
        {-inf, 0},
        {nan, 0},
        {-nan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(to_texture_name(c.value), c.name) << c.value;
}

// Each step is (row, expected shift, expected cycle start), run from a fresh process state.
struct ScrollStep {
    double row;
    float shift;
    double start;
};
struct ScrollCase {
    const char* name;
    std::vector<ScrollStep> steps;
};

TEST(TileScroll, CycleRule) {
    const ScrollCase cases[] = {
        {"first call begins a cycle", {{37.25, 0.0f, 37.25}}},
        {"exactly 12 rows go on, more begin anew",
         {{100.0, 0.0f, 100.0}, {112.0, -0.6f, 100.0}, {112.5, 0.0f, 112.5}, {113.5, -0.05f, 112.5}}},
        {"the clock went back", {{100.0, 0.0f, 100.0}, {104.0, -0.2f, 100.0}, {99.0, 0.0f, 99.0}}},
        {"the same row again", {{100.0, 0.0f, 100.0}, {100.0, 0.0f, 100.0}}},
        // Away three rows into a cycle, back five rows later: the cycle goes on.
        {"a return within 12 rows", {{100.0, 0.0f, 100.0}, {103.0, -0.15f, 100.0}, {108.0, -0.4f, 100.0}}},
        {"a fraction of a row", {{10.0, 0.0f, 10.0}, {11.5, -0.075f, 10.0}}},
        {"row 0 is a valid start", {{0.0, 0.0f, 0.0}, {3.0, -0.15f, 0.0}}},
        // The elapsed rows (0.0999999999999943) become a float before the product: rounded once,
        // in double, the shift would be -0.00499999989.
        {"the shift is rounded twice", {{100.0, 0.0f, 100.0}, {100.1, -0.00500000035f, 100.0}}},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene_state_reset();
        for (const ScrollStep& s : c.steps) {
            EXPECT_EQ(tile_scroll_shift(s.row), s.shift) << "row " << s.row;
            EXPECT_EQ(tile_scroll_start, s.start) << "row " << s.row;
        }
    }
}

// The generator's first results from its fixed start (the sequence the original's C library gives).
TEST(Particles, RandomSequence) {
    scene_state_reset();
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) EXPECT_EQ(particle_random(), value);
}

struct ParticleValues {
    float x, y, speed, angle;
};

ParticleValues created_from(int rx, int ry, int rangle, int rspeed) {
    return {static_cast<float>((rx / 32768.0 * 8.0 - 4.0) * 0.5 + 6.0), static_cast<float>(ry / 32768.0 * 4.0 - 2.0),
            static_cast<float>(rspeed / 32768.0 * static_cast<double>(0.08f) + static_cast<double>(0.01f)),
            static_cast<float>(rangle / 32768.0 * 360.0)};
}

void expect_particle(const Particle& p, const ParticleValues& v) {
    EXPECT_EQ(p.x, v.x);
    EXPECT_EQ(p.y, v.y);
    EXPECT_EQ(p.speed, v.speed);
    EXPECT_EQ(p.angle, v.angle);
}

// Results go to x, y, angle, speed in that order; row 0.0 on the first call does not step.
TEST(Particles, CreationOrderAndNoStepAtRowZero) {
    scene_state_reset();
    particle_advance(0.0);
    ASSERT_NE(particle_store, nullptr);
    SCOPED_TRACE("particle 0");
    expect_particle(particle_store[0], created_from(41, 18467, 6334, 26500));
    SCOPED_TRACE("particle 1");
    expect_particle(particle_store[1], created_from(19169, 15724, 11478, 29358));
    EXPECT_EQ(particle_last_row, 0.0);
    // 256 results in all: the next one is the 257th of the sequence.
    std::uint32_t state = 1;
    for (int i = 0; i < 257; ++i) state = state * 214013u + 2531011u;
    EXPECT_EQ(particle_random(), static_cast<int>((state >> 16) & 0x7fff));
    for (int i = 0; i < particle_count; ++i) {
        const Particle& p = particle_store[i];
        ASSERT_TRUE(p.x >= 4.0f && p.x < 8.0f) << i;
        ASSERT_TRUE(p.y >= -2.0f && p.y < 2.0f) << i;
        ASSERT_TRUE(p.speed >= 0.01f && p.speed < 0.09f) << i;
        ASSERT_TRUE(p.angle >= 0.0f && p.angle < 360.0f) << i;
    }
}

TEST(Particles, OneStepPerChangedRow) {
    scene_state_reset();
    particle_advance(10.0);  // created, then stepped once: 10.0 differs from 0.0
    const ParticleValues made = created_from(41, 18467, 6334, 26500);
    const float x1 = static_cast<float>(static_cast<double>(made.x) - made.speed);
    const float a1 = static_cast<float>(static_cast<double>(made.angle) + static_cast<double>(made.speed) * 100.0);
    EXPECT_EQ(particle_store[0].x, x1);
    EXPECT_EQ(particle_store[0].angle, a1);
    EXPECT_EQ(particle_store[0].y, made.y);
    EXPECT_EQ(particle_store[0].speed, made.speed);
    EXPECT_EQ(particle_last_row, 10.0);

    particle_advance(10.0);  // the clock did not move
    EXPECT_EQ(particle_store[0].x, x1);

    particle_advance(57.0);  // many rows later: still one step
    EXPECT_EQ(particle_store[0].x, static_cast<float>(static_cast<double>(x1) - made.speed));
    EXPECT_EQ(particle_last_row, 57.0);

    particle_advance(3.0);  // going back is a change too
    EXPECT_EQ(particle_last_row, 3.0);
}

TEST(Particles, WrapAtMinusFive) {
    struct Case {
        float x, speed;
        float after;
    };
    const Case cases[] = {
        {-4.5f, 0.5f, 5.0f},      // lands exactly on -5: jumps to 5 in the same step
        {-4.49f, 0.5f, -4.99f},   // lands short of it: stays
        {-4.95f, 0.08f, 5.0f},    // passes it
        {4.0f, 0.5f, 3.5f},
    };
    for (const Case& c : cases) {
        scene_state_reset();
        particle_advance(0.0);
        SceneState state = scene_state_take();
        state.particles[7].x = c.x;
        state.particles[7].speed = c.speed;
        scene_state_restore(state);
        particle_advance(1.0);
        EXPECT_EQ(particle_store[7].x, c.after) << c.x;
    }
}

}  // namespace
