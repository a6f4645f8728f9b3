// Scenes 0, 3 and 7: a slide close in front of the viewer, chosen, lit, moved and scaled by tracks;
// scene 0 adds a card and a turning bar further back on the left. No lighting, no meshes, no state.
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"

#include <GL/gl.h>

namespace {

// The slide's centre in eye space before the track shifts.
constexpr float slide_x = 0.4f;
constexpr float slide_z = -2.0f;

// The slide's grey level, picture and resting place; the caller adds its own shifts, draws the
// quad and pops the matrix.
void begin_slide(float brightness, float texture_value) {
    glColor3f(brightness, brightness, brightness);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, to_texture_name(texture_value));
    glPushMatrix();
    glTranslatef(slide_x, 0.0f, slide_z);
}

}  // namespace

void draw_card_and_slide_scene(double, float t1, float t2, float t3, float t4, float t5, float t6) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -4.0f);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, picture_name("empty"));
    glColor3f(t2, t2, t2);
    glPushMatrix();  // the card
    glTranslatef(-2.5f, 0.0f, 0.0f);
    glScalef(1.2f, 1.2f, 1.2f);
    draw_unit_quad();
    glPopMatrix();

    glDisable(GL_TEXTURE_2D);
    glColor3f(t2, 0.0f, 0.0f);
    glPushMatrix();  // the bar, pivoting on its lower left corner; the track turns it clockwise
    glTranslatef(-3.5f, 0.2f, 0.0f);
    glRotatef(-t3, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.05f, 0.0f, 0.0f);
    glVertex3f(0.05f, 1.6f, 0.0f);
    glVertex3f(0.0f, 1.6f, 0.0f);
    glEnd();
    glPopMatrix();

    glLoadIdentity();  // the slide does not share the card's step back
    begin_slide(t1, t4);
    glTranslatef(t6, 0.0f, t5);
    draw_unit_quad();
    glPopMatrix();
}

void draw_slide_scene(double, float t1, float t2, float, float t4, float t5, float t6) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    begin_slide(t1, t4);
    glTranslatef(t6, t2, t5);
    draw_unit_quad();
    glPopMatrix();
}

void draw_scaled_slide_scene(double, float t1, float t2, float t3, float t4, float t5, float t6) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    begin_slide(t1, t2);
    glTranslatef(t3, t4, t5);
    glScalef(t6, t6, t6);  // after both shifts: the slide grows about its own centre
    draw_unit_quad();
    glPopMatrix();
}
