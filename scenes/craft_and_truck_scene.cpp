// Scene 5: the craft tumbling at rates tied to the row, a truck picture placed and turned by
// tracks, and a speech bubble over everything while the sixth track is not zero. No state.
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"

#include <GL/gl.h>

void draw_craft_and_truck_scene(double row, float t1, float t2, float t3, float t4, float t5, float t6) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    enable_mesh_arrays();

    glEnable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glTranslatef(0.0f, t5, -1.0f);
    glPushMatrix();
    // Unwrapped angles, formed in double (3.4 as its float value) and handed over as floats.
    glRotatef(static_cast<float>(row * 2.5), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(row * static_cast<double>(3.4f)), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(row * 4.5), 0.0f, 0.0f, 1.0f);
    draw_mesh(craft_mesh);
    glPopMatrix();
    glDisable(GL_LIGHTING);

    glLoadIdentity();
    glTranslatef(t1, t2, t3);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, picture_name("truck-kindasad"));
    glPushMatrix();
    glRotatef(t4, 0.0f, 1.0f, 0.0f);
    draw_unit_quad();
    glPopMatrix();

    if (t6 != 0.0f) {  // -0.0 compares equal to 0 and shows no bubble
        // Over everything drawn so far, and not turned with the truck.
        glClear(GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        glBindTexture(GL_TEXTURE_2D, picture_name("trucktalks"));
        glTranslatef(-0.6f, 1.0f, 0.0f);
        glScalef(0.5f, 0.5f, 0.5f);
        draw_unit_quad();
        glPopMatrix();
    }
}
