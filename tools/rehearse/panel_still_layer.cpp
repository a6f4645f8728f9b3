/*
 * Turns the still layer's inputs into one byte string per frame, compares it with the frame
 * before's, and replaces repeated drawing with a single textured quad. The caller fills the
 * makings, asks still_layer_step what to do, and after draw_and_keep calls still_layer_keep once
 * the layer is in the framebuffer. Here kept becomes true only after a readback and false at the
 * first difference, so a repeat without a readback asks for one again.
 */
#include "tools/rehearse/panel_still_layer.h"

#include <GL/gl.h>

#include <utility>

#include "assets/texture_names.h"
#include "tools/rehearse/textured_rect.h"

// Appends raw bytes with no length or separator, so pieces must be added in the same order every
// frame, and a value with padding could differ without having changed.
void add_making(StillLayerMakings& makings, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    makings.bytes.insert(makings.bytes.end(), bytes, bytes + size);
}

void add_draw_list(StillLayerMakings& makings, const ImDrawList& list) {
    for (const ImDrawCmd& command : list.CmdBuffer) {
        add_making(makings, &command.ClipRect, sizeof command.ClipRect);
        add_making(makings, &command.TextureId, sizeof command.TextureId);
        add_making(makings, &command.VtxOffset, sizeof command.VtxOffset);
        add_making(makings, &command.IdxOffset, sizeof command.IdxOffset);
        add_making(makings, &command.ElemCount, sizeof command.ElemCount);
        // Records only whether a callback is set: swapping one callback for another does not count
        // as a change.
        const bool callback = command.UserCallback != nullptr;
        add_making(makings, &callback, sizeof callback);
    }
    add_making(makings, list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    add_making(makings, list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
}

StillLayerStep still_layer_step(PanelStillLayer& layer, StillLayerMakings& makings) {
    const bool same = makings.bytes == layer.latest.bytes;
    // Swapped after the comparison, which needs the old bytes. The caller gets those back still
    // filled, and must clear them before adding, since add_making appends.
    std::swap(layer.latest, makings);
    if (!same) {
        layer.kept = false;
        return StillLayerStep::draw;
    }
    // Frames made of A, A, A, B give draw, draw_and_keep, draw_kept, draw.
    return layer.kept ? StillLayerStep::draw_kept : StillLayerStep::draw_and_keep;
}

void still_layer_keep(PanelStillLayer& layer, FramebufferArea area) {
    // An empty area leaves kept as it was, so the next equal frame tries again.
    if (area.width <= 0 || area.height <= 0) return;
    // Read as the framebuffer's own pixels: a multisampled one is resolved as it would be shown.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // RGBA rows are a multiple of 4 bytes, so this alignment adds no padding and the buffer fits
    // exactly: 300 x 200 pixels take 240000 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glReadPixels(area.x, area.y, area.width, area.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, panel_still_texture);
    // The default minifying filter needs mipmaps, and without them the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, area.width, area.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPopClientAttrib();
    layer.kept = true;
    layer.kept_area = area;
}

void still_layer_draw_kept(const PanelStillLayer& layer, int framebuffer_width, int framebuffer_height) {
    const FramebufferArea& a = layer.kept_area;
    // Attributes do not cover the matrices, which are pushed one by one below.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT |
                 GL_POLYGON_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, framebuffer_width, framebuffer_height);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel from the bottom left, the coordinates glReadPixels used.
    glOrtho(0, framebuffer_width, 0, framebuffer_height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, panel_still_texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    // Texel for pixel: the quad's corners on the area's pixel edges, so that every pixel's centre
    // samples its own texel's centre.
    draw_textured_rect(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.x + a.width),
                       static_cast<float>(a.y + a.height));
    // Each matrix is popped in its own mode, before glPopAttrib restores the caller's mode.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();
}
