// The timeline panel's still layer, all of it but the readout line and the playhead, kept as a
// picture between frames. While the author plays, scrubs or reads, the view stands still for
// seconds at a time and the layer is the same frame after frame, yet a software GL sets up each of
// its thousands of small triangles again; the kept picture is one quad.
//
// A frame's layer is told by what it is made of, to the byte: its draw list (commands, vertices,
// indices), the areas cleared under it, the version of every picture it draws from and its place
// in the framebuffer. The second frame in a row made of the same draws the layer and then reads
// the pixels it gave into the picture; the frames after it draw the picture, which holds those
// very pixels; any change draws the layer again. A layer that changes on every frame (a key being
// dragged) is never read back.
//
// Threads: main thread, main GL context current (the picture lives under panel_still_texture).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <vector>

// The panel's place in the framebuffer, in its pixels from the bottom left.
struct FramebufferArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// What a frame's layer is made of, byte by byte.
struct StillLayerMakings {
    std::vector<unsigned char> bytes;
};
void add_making(StillLayerMakings& makings, const void* data, std::size_t size);
// A draw list's commands (field by field: an ImDrawCmd has padding), vertices and indices.
void add_draw_list(StillLayerMakings& makings, const ImDrawList& list);

enum class StillLayerStep {
    draw,           // a new layer: drawn
    draw_and_keep,  // the same as the frame before: drawn and read back into the picture
    draw_kept,      // the kept picture drawn in its place
};

struct PanelStillLayer {
    StillLayerMakings latest;  // the latest frame's layer
    bool kept = false;         // the picture holds that layer
    FramebufferArea kept_area;
};

// What this frame does with its layer, made of `makings` (which it takes; the caller's is left
// with the latest frame's bytes, to fill again without allocating).
StillLayerStep still_layer_step(PanelStillLayer& layer, StillLayerMakings& makings);
// Reads the layer just drawn in `area` of the framebuffer being drawn into the picture.
void still_layer_keep(PanelStillLayer& layer, FramebufferArea area);
// Draws the kept picture where it was read, over whatever is there (no blending): the framebuffer
// is framebuffer_width x framebuffer_height pixels.
void still_layer_draw_kept(const PanelStillLayer& layer, int framebuffer_width, int framebuffer_height);
