// zeppelund-scene-sheet: draws the seven scenes offscreen with sample pictures in the texture
// names and writes them side by side into one PNG, so that a change to a scene can be looked at.
// With --show-pictures the show's own images from res/ (of the working directory, as the show reads
// them, or of the folder --show names) replace the sample pictures wherever they load; a picture
// that does not load is named on stderr, and a show none of whose pictures load is an error.
// With --frame-times it prints, per scene, the median frame time at 1920 x 1080 and the median
// main-thread CPU time per frame over 100 frames.
#include "assets/texture_loader.h"
#include "demo/scene_table.h"
#include "platform/file_read.h"
#include "platform/png_decode.h"
#include "platform/png_encode.h"
#include "platform/process_start.h"
#include "scenes/scene_catalogue.h"
#include "tools/scene_sheet/scene_stage.h"
#include "tools/tool_args/tool_args.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// A scene of the catalogue at its example row and values (scene_catalogue.h).
struct SceneShot {
    SceneRenderer render;
    SceneMemory memory;
    double row;
    std::array<float, 6> t;
    std::string label;
};

std::vector<SceneShot> scene_shots() {
    std::vector<SceneShot> shots;
    for (std::size_t i = 0; i < scene_catalogue.size(); ++i) {
        const SceneInfo& scene = scene_catalogue[i];
        shots.push_back({scene_renderer_for(scene.value), scene.memory, scene_examples[i].row, scene_examples[i].values,
                         std::to_string(static_cast<int>(scene.value)) + " " + std::string(scene.name)});
    }
    return shots;
}

void draw_shot(const SceneShot& s, double row) { s.render(row, s.t[0], s.t[1], s.t[2], s.t[3], s.t[4], s.t[5]); }

struct SheetOptions {
    bool show_pictures = false;
    std::string show_folder = ".";
    bool frame_times = false;
};

ToolCommandLine sheet_command_line(SheetOptions& o) {
    return {"zeppelund-scene-sheet",
            {"[--show-pictures] [--show DIR] OUTPUT.png", "--frame-times"},
            {
                tool_flag("--show-pictures", o.show_pictures, "the show's own pictures from res/ in place of the samples"),
                {"--show", "DIR", "the show in DIR (holding res/); implies --show-pictures",
                 [&o](const char* value) {
                     o.show_folder = value;
                     o.show_pictures = true;
                     return std::string();
                 }},
                tool_flag("--frame-times", o.frame_times, "print each scene's frame time at 1920x1080, and nothing else"),
            },
            "OUTPUT.png: the seven scenes on one sheet\n"};
}

// The show's pictures over the samples; false, after saying so, when none of them loads.
bool load_show_pictures(const std::string& show_folder) {
    int loaded = 0;
    for (const TextureEntry& row : texture_table) {
        const std::string path = show_folder + "/" + row.path;
        DecodedImage image;
        if (png_decode_bgra_premultiplied(path.c_str(), row.flip, image) && upload_texture_image(image, row.name)) {
            ++loaded;
        } else {
            const std::string problem = file_problem(path.c_str());
            std::fprintf(stderr, "zeppelund-scene-sheet: %s: %s; the sample picture stays\n", path.c_str(),
                         problem.empty() ? "not a PNG the loader accepts" : problem.c_str());
        }
    }
    if (loaded == 0) {
        std::fprintf(stderr, "zeppelund-scene-sheet: no picture of the show loads from %s/res/\n", show_folder.c_str());
        return false;
    }
    return true;
}

int write_sheet(const char* path, const std::string* show_folder) {
    constexpr int tile_w = 480, tile_h = 270, columns = 4, rows = 2;
    SceneStage stage;
    std::string error;
    if (!scene_stage_open(stage, tile_w, tile_h, error)) {
        std::fprintf(stderr, "zeppelund-scene-sheet: %s\n", error.c_str());
        return 1;
    }
    scene_stage_upload_sample_textures();
    if (show_folder && !load_show_pictures(*show_folder)) {
        scene_stage_close(stage);
        return 1;
    }
    const int sheet_w = tile_w * columns, sheet_h = tile_h * rows;
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(sheet_w) * sheet_h * 4, 0);
    int index = 0;
    const std::vector<SceneShot> shots = scene_shots();
    for (const SceneShot& s : shots) {
        if (s.memory == SceneMemory::star_field) {
            // Let the stars drift in from the right for a while, as they do in the show.
            for (int frame = 1; frame <= 120; ++frame) draw_shot(s, frame);
        } else {
            draw_shot(s, s.row);
        }
        const std::vector<std::uint8_t> picture = scene_stage_read(stage);
        const int x0 = (index % columns) * tile_w, y0 = (index / columns) * tile_h;
        for (int y = 0; y < tile_h; ++y) {
            std::memcpy(&sheet[(static_cast<std::size_t>(y0 + y) * sheet_w + x0) * 4],
                        &picture[static_cast<std::size_t>(y) * tile_w * 4], static_cast<std::size_t>(tile_w) * 4);
        }
        ++index;
    }
    scene_stage_close(stage);
    for (std::size_t i = 3; i < sheet.size(); i += 4) sheet[i] = 255;  // the picture, not its alpha
    if (!png_write_file(path, sheet.data(), sheet_w, sheet_h, 4, error)) {
        std::fprintf(stderr, "zeppelund-scene-sheet: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: scenes", path);
    for (const SceneShot& s : shots) std::printf(" [%s]", s.label.c_str());
    std::printf(" in reading order\n");
    return 0;
}

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

int print_frame_times() {
    constexpr int frames = 100, warm_up = 5;
    SceneStage stage;
    std::string error;
    if (!scene_stage_open(stage, 1920, 1080, error)) {
        std::fprintf(stderr, "zeppelund-scene-sheet: %s\n", error.c_str());
        return 1;
    }
    scene_stage_upload_sample_textures();
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("%-20s %14s %22s\n", "scene (1920x1080)", "median frame", "median main-thread CPU");
    for (const SceneShot& s : scene_shots()) {
        std::vector<double> wall, cpu;
        for (int frame = 0; frame < warm_up + frames; ++frame) {
            // The row moves as in the show, so the scroll and the stars run their course.
            const double row = s.row + frame;
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = thread_cpu_ms();
            draw_shot(s, row);
            glFinish();  // the frame is done when the rasteriser is
            const double cpu_end = thread_cpu_ms();
            const auto end = std::chrono::steady_clock::now();
            if (frame < warm_up) continue;
            wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            cpu.push_back(cpu_end - cpu_start);
        }
        std::printf("%-20s %11.2f ms %19.2f ms\n", s.label.c_str(), median(wall), median(cpu));
    }
    scene_stage_close(stage);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 on every system, so that any file name reaches the PNG writer intact.
    std::vector<std::string> args = platform_arguments(argc, argv);
    std::vector<char*> words;
    for (std::string& arg : args) words.push_back(arg.data());
    SheetOptions options;
    const ToolCommandLine line = sheet_command_line(options);
    std::vector<std::string> operands;
    if (const std::optional<int> status =
            tool_read_command_line(line, static_cast<int>(words.size()), words.data(), operands))
        return *status;
    if (options.frame_times) {
        if (args.size() != 2) return tool_usage_mistake(line, "--frame-times takes nothing more");
        return print_frame_times();
    }
    if (operands.size() > 1) return tool_usage_mistake(line, "more than one OUTPUT.png: " + operands[0] + " and " + operands[1]);
    if (operands.empty()) return tool_usage_mistake(line, "needs an OUTPUT.png");
    return write_sheet(operands[0].c_str(), options.show_pictures ? &options.show_folder : nullptr);
}
