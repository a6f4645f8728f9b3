#include "scenes/scene_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<Particle> particles_now() {
    return particle_store ? std::vector<Particle>(particle_store, particle_store + particle_count) : std::vector<Particle>{};
}

bool same_particles(const std::vector<Particle>& a, const std::vector<Particle>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Particle)) == 0);
}

}  // namespace

// Whatever the scenes do between taking and restoring their state leaves no trace: at the show's
// start (no particle field yet) and in the middle of it (a field that has moved on).
TEST(SceneState, RestoresTheScenesOwnState) {
    struct Case {
        const char* what;
        double rows_before;  // the show so far: particles stepped and a scroll begun up to this row
    };
    const Case cases[] = {{"at the start", -1.0}, {"in the middle of the show", 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene_state_reset();
        for (double row = 1.0; row <= c.rows_before; row += 1.0) {
            particle_advance(row);
            tile_scroll_shift(row);
        }
        const std::vector<Particle> field = particles_now();
        const double scroll_start = tile_scroll_start;
        const double last_row = particle_last_row;
        const std::uint32_t random_state = particle_random_state;

        const SceneState state = scene_state_take();
        for (double row = 20.0; row < 40.0; row += 1.0) {
            particle_advance(row);
            tile_scroll_shift(row);
        }
        ASSERT_NE(particle_last_row, last_row) << "the scenes did change their state";
        scene_state_restore(state);

        EXPECT_TRUE(same_particles(particles_now(), field));
        EXPECT_EQ(tile_scroll_start, scroll_start);
        EXPECT_EQ(particle_last_row, last_row);
        EXPECT_EQ(particle_random_state, random_state);
        // And the show goes on as it would have: the next step from here is the same as without the episode.
        const double next_row = c.rows_before + 1.0;
        particle_advance(next_row);
        const std::vector<Particle> after_restore = particles_now();
        scene_state_reset();
        for (double row = 1.0; row <= c.rows_before; row += 1.0) particle_advance(row);
        particle_advance(next_row);
        EXPECT_TRUE(same_particles(after_restore, particles_now()));
    }
}

// After any amount of show, a reset is the show's start: no cycle, no field, the generator at its
// seed, so the next field made is the first one again.
TEST(SceneState, ResetIsTheShowsStart) {
    scene_state_reset();
    particle_advance(0.0);
    const std::vector<Particle> first_field = particles_now();
    for (double row = 1.0; row <= 30.0; row += 1.0) {
        particle_advance(row);
        tile_scroll_shift(row);
    }
    scene_state_reset();
    EXPECT_EQ(tile_scroll_start, -1.0);
    EXPECT_EQ(particle_store, nullptr);
    EXPECT_EQ(particle_last_row, 0.0);
    EXPECT_EQ(particle_random_state, 1u);
    particle_advance(0.0);
    EXPECT_TRUE(same_particles(particles_now(), first_field));
}
