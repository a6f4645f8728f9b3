// Scene 4: a tinted, turning, scaling sign four units away with the lit figure at the same depth,
// wearing the skin the viewer picks with Left and Right. No state.
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"

#include <GL/gl.h>

void draw_sign_scene(double, float t1, float t2, float t3, float t4, float t5, float t6) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glColor3f(t1, t2, t3);
    glEnable(GL_TEXTURE_2D);
    enable_mesh_arrays();
    glTranslatef(0.0f, 0.0f, -4.0f);  // shared by the sign and the figure

    glBindTexture(GL_TEXTURE_2D, picture_name("sundownleds"));
    glPushMatrix();
    glRotatef(t4, 0.0f, 0.0f, 1.0f);
    glScalef(t6, t6, t6);
    draw_unit_quad();
    glPopMatrix();

    glEnable(GL_LIGHTING);
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, selected_skin_name());  // read now: a key pressed before this frame shows
    glRotatef(t5, 0.0f, 0.0f, 1.0f);
    draw_mesh(figure_mesh);
    glPopMatrix();
    glDisable(GL_LIGHTING);
}
