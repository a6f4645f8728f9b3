#include "scenes/scene_kit.h"

#include <GL/gl.h>

#include "scenes/texture_selector.h"

void draw_unit_quad() {
    // t = 0 on the bottom edge: the first stored pixel row lies along y = -1.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
}

void draw_mesh(const EmbeddedMesh& mesh) {
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
    glNormalPointer(GL_FLOAT, 0, mesh.normals);
    if (mesh.tex_coords) {
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.tex_coords);
        glDrawArrays(GL_TRIANGLES, 0, mesh.vertex_count);
    } else {
        // The renderer enabled the array; switching it off keeps the GL from reading a stale
        // pointer (possibly shorter than this mesh) while this mesh is drawn.
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDrawArrays(GL_TRIANGLES, 0, mesh.vertex_count);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void enable_mesh_arrays() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

std::uint32_t selected_skin_name() { return static_cast<std::uint32_t>(texture_selector()) + picture_name("man"); }

std::uint32_t to_texture_name(float value) { return texture_name_of_value(value); }
