// An offscreen stage for drawing scenes outside the show (the contact sheet, the frame-time
// figures, picture tests): an offscreen GL context with a 16:9 framebuffer, set up with the GL
// state the show draws its scenes in (scenes/scene_view.h), and helpers to fill the fixed texture
// names with pictures made here.
//
// One stage at a time, on the thread that opened it; it owns its offscreen context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OffscreenGl;

struct SceneStage {
    OffscreenGl* gl = nullptr;
    int width = 0;
    int height = 0;
};

// false (with a reason) when no offscreen GL context is available.
bool scene_stage_open(SceneStage& stage, int width, int height, std::string& error);
void scene_stage_close(SceneStage& stage);

// RGBA8 pixels, top row first.
std::vector<std::uint8_t> scene_stage_read(SceneStage& stage);

// Uploads width x height RGBA8 texels (first row first, as the GL stores them) into the fixed
// texture name, sampled nearest, so single texels land on pixels unblurred.
void scene_stage_upload(std::uint32_t name, int width, int height, const std::vector<std::uint8_t>& rgba);
// A single-colour 4 x 4 texture.
void scene_stage_upload_solid(std::uint32_t name, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
// Every texture name of the picture catalogue with distinct, recognisable 64 x 64 pictures: a hue per name, a light band along
// the first stored row, a dark band along the first column and, for the names that the show uses
// for cut-out pictures (stars, truck, bubble, sign), a transparent surround.
void scene_stage_upload_sample_textures();

// The framebuffer pixel (column, row from the top) that an eye-space point projects to.
struct PixelSpot {
    int x;
    int y;
};
PixelSpot scene_stage_project(const SceneStage& stage, double x, double y, double z);
