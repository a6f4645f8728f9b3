// scene_pictures OUT_DIR: every scene of the catalogue at its example row and values, drawn on the
// offscreen scene stage (640x360) with the show's pictures from res/ of the working folder (loaded
// as the show loads them; a missing one keeps its placeholder), into OUT_DIR/scene-N.png, N the
// scene's value. The particle scene runs 120 frames first, so that its stars have come in.
// Built twice from this file: on the system GL (scene_pictures_system_gl) and through the web
// build's fixed-function translation on GLES2 (scene_pictures_translated), which also prints, per
// scene, the buffer uploads, draws and uniform sets of the scene's last frame:
//   scene N: U uploads, D draws, S uniform sets a frame
// --help prints the usage; a wrong argument or an option exits 2 with it. Exits 1, saying why, when
// the stage does not open or a picture cannot be written, or when the
// translated build finds a system GL library loaded beside the translation.
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/texture_loader.h"
#include "demo/scene_table.h"
#include "platform/png_encode.h"
#include "scenes/scene_catalogue.h"
#include "tools/scene_sheet/scene_stage.h"
#ifdef SCENE_PICTURES_TRANSLATED
#include <dlfcn.h>

#include "platform/web/fixed_function_gl.h"
#endif

int main(int argc, char** argv) {
    const char* usage = "usage: scene_pictures OUT_DIR   every scene's picture into OUT_DIR/scene-N.png\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("%s", usage);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    const std::string out = argv[1];
#ifdef SCENE_PICTURES_TRANSLATED
    // The translation takes over the system GL's names: with one of its libraries in the process,
    // a call the translation lacks would reach it unnoticed.
    for (const char* library : {"libGL.so.1", "libOpenGL.so.0", "libGLX.so.0", "libGLU.so.1", "libGLESv2.so.2"}) {
        if (dlopen(library, RTLD_LAZY | RTLD_NOLOAD) != nullptr) {
            std::fprintf(stderr, "scene_pictures: %s is loaded beside the translation\n", library);
            return 1;
        }
    }
#endif
    SceneStage stage;
    std::string error;
    if (!scene_stage_open(stage, 640, 360, error)) {
        std::fprintf(stderr, "scene_pictures: %s\n", error.c_str());
        return 1;
    }
    for (std::uint32_t name = 1; name <= picture_count; ++name) make_placeholder_texture(name);
    for (const TextureEntry& row : texture_table) load_texture_file(row.path, row.name, row.flip);
    for (std::size_t i = 0; i < scene_catalogue.size(); ++i) {
        const SceneRenderer render = scene_renderer_for(scene_catalogue[i].value);
        const SceneExample& example = scene_examples[i];
        const auto& t = example.values;
        const int frames = scene_catalogue[i].memory == SceneMemory::star_field ? 120 : 1;
        for (int frame = 1; frame < frames; ++frame) render(frame, t[0], t[1], t[2], t[3], t[4], t[5]);
#ifdef SCENE_PICTURES_TRANSLATED
        glFinish();  // the frames before are drawn: only the last one is counted
        const FixedFunctionGlCounts before = fixed_function_gl_counts();
#endif
        render(frames > 1 ? frames : example.row, t[0], t[1], t[2], t[3], t[4], t[5]);
        std::vector<std::uint8_t> picture = scene_stage_read(stage);
        const int value = static_cast<int>(scene_catalogue[i].value);
#ifdef SCENE_PICTURES_TRANSLATED
        const FixedFunctionGlCounts after = fixed_function_gl_counts();
        std::printf("scene %d: %llu uploads, %llu draws, %llu uniform sets a frame\n", value,
                    static_cast<unsigned long long>(after.uploads - before.uploads),
                    static_cast<unsigned long long>(after.draws - before.draws),
                    static_cast<unsigned long long>(after.uniform_sets - before.uniform_sets));
#endif
        for (std::size_t p = 3; p < picture.size(); p += 4) picture[p] = 255;  // the picture, not its alpha
        const std::string path = out + "/scene-" + std::to_string(value) + ".png";
        if (!png_write_file(path, picture.data(), stage.width, stage.height, 4, error)) {
            std::fprintf(stderr, "scene_pictures: %s\n", error.c_str());
            scene_stage_close(stage);
            return 1;
        }
    }
    scene_stage_close(stage);
    return 0;
}
