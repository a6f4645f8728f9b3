// Scene 2: 64 spinning stars drifting left and wrapping around, behind the craft and the figure
// turned and placed as one group by tracks. Keeps the stars, the row of their last step and the
// state of its own random generator.
//
// Constants 0.08, 0.01 and 0.1 are floats; arithmetic is in double and every result is stored, or
// handed to the GL, as a float.
#include "scenes/scene_kit.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"

#include <GL/gl.h>

Particle* particle_store = scene_state_at_start.particle_store;
double particle_last_row = scene_state_at_start.particle_last_row;
std::uint32_t particle_random_state = scene_state_at_start.particle_random_state;

namespace {

// The field lives in static storage, so creating it cannot fail.
Particle particle_block[particle_count];

double unit_random() { return particle_random() / 32768.0; }  // [0, 1)

}  // namespace

int particle_random() {
    particle_random_state = particle_random_state * 214013u + 2531011u;
    return static_cast<int>((particle_random_state >> 16) & 0x7fffu);
}

void particle_advance(double row) {
    if (!particle_store) {
        particle_store = particle_block;
        for (int i = 0; i < particle_count; ++i) {
            Particle& p = particle_store[i];
            // The angle is drawn before the speed.
            p.x = static_cast<float>((unit_random() * 8.0 - 4.0) * 0.5 + 6.0);
            p.y = static_cast<float>(unit_random() * 4.0 - 2.0);
            p.angle = static_cast<float>(unit_random() * 360.0);
            p.speed = static_cast<float>(unit_random() * static_cast<double>(0.08f) + static_cast<double>(0.01f));
        }
    }
    // One step per drawn frame at most, however many rows have passed.
    if (row == particle_last_row) return;
    for (int i = 0; i < particle_count; ++i) {
        Particle& p = particle_store[i];
        p.x = static_cast<float>(static_cast<double>(p.x) - p.speed);
        p.angle = static_cast<float>(static_cast<double>(p.angle) + static_cast<double>(p.speed) * 100.0);
        if (p.x <= -5.0f) p.x = 5.0f;
    }
    particle_last_row = row;
}

void particle_hold_step(double row) {
    if (particle_store) particle_last_row = row;
}

void draw_particle_scene(double row, float t1, float, float t3, float t4, float t5, float) {
    particle_advance(row);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    enable_mesh_arrays();

    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -4.0f);
    glRotatef(35.0f, 0.0f, 1.0f, 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, picture_name("star2"));
    for (int i = 0; i < particle_count; ++i) {  // store order, no depth sorting
        const Particle& p = particle_store[i];
        glPushMatrix();
        glTranslatef(static_cast<float>(2.0 * p.x), p.y, 0.0f);
        glRotatef(p.angle, 0.0f, 0.0f, 1.0f);
        glScalef(0.1f, 0.1f, 0.1f);
        draw_unit_quad();
        glPopMatrix();
    }

    glLoadIdentity();
    glEnable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glTranslatef(0.0f, static_cast<float>(static_cast<double>(t5) - static_cast<double>(0.1f)),
                 static_cast<float>(static_cast<double>(t4) - 1.0));
    glRotatef(t1, 0.0f, 1.0f, 0.0f);
    glTranslatef(t3, 0.0f, 0.0f);

    glPushMatrix();
    // Bound here with texturing off: the craft stays untextured and the figure below wears it.
    glBindTexture(GL_TEXTURE_2D, selected_skin_name());
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    draw_mesh(craft_mesh);
    glPopMatrix();

    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslatef(0.0f, 0.1f, 0.0f);
    glRotatef(-90.0f, 0.0f, 1.0f, 0.0f);
    glScalef(0.5f, 0.5f, 0.5f);
    draw_mesh(figure_mesh);
    glPopMatrix();

    glDisable(GL_LIGHTING);
}
