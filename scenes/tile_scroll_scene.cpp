// Scene 1: a wall of 11 x 11 tiles sliding sideways without end, spun, turned and scaled by tracks,
// with the figure (always skin 2) in front of it. Keeps the start row of the scroll cycle.
//
// The fractional constants are floats; arithmetic with them is in double and each result goes to
// the GL as a float, so the wall lands on the same pixels on every platform.
#include "scenes/scene_kit.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"

#include <GL/gl.h>

double tile_scroll_start = scene_state_at_start.tile_scroll_start;

namespace {

constexpr int wall_columns = 11;
constexpr int wall_rows = 11;
constexpr double max_cycle_rows = 12.0;  // 12 rows x 0.05 = one tile pitch

}  // namespace

float tile_scroll_shift(double row) {
    if (tile_scroll_start < 0.0 || row - tile_scroll_start > max_cycle_rows || row < tile_scroll_start) {
        tile_scroll_start = row;
    }
    const double elapsed = row - tile_scroll_start;
    const float negated = static_cast<float>(-elapsed);
    return static_cast<float>(static_cast<double>(negated) * static_cast<double>(0.05f));
}

void draw_tile_scroll_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6) {
    const float shift = tile_scroll_shift(row);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    enable_mesh_arrays();

    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -4.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, to_texture_name(t4));
    glRotatef(t2, 0.0f, 0.0f, 1.0f);
    glScalef(t3, t3, t3);
    glTranslatef(shift, 0.0f, 0.0f);  // in the wall's own frame: it slides with the turn

    const double pitch = 0.6f, left = 2.7f, top = 2.6f;
    for (int i = 0; i < wall_columns; ++i) {
        for (int j = 0; j < wall_rows; ++j) {  // column by column, each top to bottom
            glPushMatrix();
            glTranslatef(static_cast<float>(pitch * i - left), static_cast<float>(top - pitch * j), 0.0f);
            glRotatef(t1, 0.0f, 0.0f, 1.0f);
            glScalef(0.2f, 0.2f, 0.2f);
            draw_unit_quad();
            glPopMatrix();
        }
    }

    glLoadIdentity();
    glTranslatef(t5, t6, -1.0f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glBindTexture(GL_TEXTURE_2D, picture_name("man"));  // not the viewer's pick: always the first skin
    glPushMatrix();
    glTranslatef(0.0f, 0.1f, 0.0f);
    glScalef(0.5f, 0.5f, 0.5f);
    draw_mesh(figure_mesh);
    glDisable(GL_LIGHTING);
    glPopMatrix();
}
