#include "tools/show_timeline/show_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "assets/picture_catalogue.h"
#include "platform/file_read.h"
#include "platform/music_source.h"
#include "platform/png_decode.h"
#include "scenes/scene_catalogue.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"
#include "timeline/value_tracks.h"
#include "tools/show_timeline/name_hint.h"

namespace fs = std::filesystem;

namespace {

// The rate the check decodes at; the length in seconds does not depend on it.
constexpr long check_rate_hz = 44100;
// Sides above this are refused by the textures of many GPUs (the loader asks the GL at hand).
constexpr std::uint32_t portable_texture_side = 8192;

std::string format_seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

struct Checker {
    fs::path folder;
    ShowCheck result;

    void say(ShowFinding::Kind kind, const std::string& file, const std::string& text) {
        result.findings.push_back({kind, file, text});
    }

    void music() {
        const std::string name = music_file_path;
        const fs::path path = folder / name;
        if (!is_file(path)) {
            say(ShowFinding::Kind::error, name, "missing: the show plays silent on its own clock ('failed to open tune')");
            return;
        }
        result.music_seconds = show_music_seconds(path.string());
        if (result.music_seconds < 0) {
            say(ShowFinding::Kind::error, name, "does not decode as MP3: the show plays silent ('failed to open tune')");
            return;
        }
        say(ShowFinding::Kind::fine, name, "MP3, " + format_seconds(result.music_seconds));
    }

    void pictures() {
        for (const TextureEntry& entry : texture_table) {
            const fs::path path = folder / entry.path;
            if (!is_file(path)) {
                say(ShowFinding::Kind::warning, entry.path, "missing: the show draws a placeholder in its place");
                continue;
            }
            DecodedImage image;
            if (!png_decode_bgra_premultiplied(path.string().c_str(), entry.flip, image)) {
                say(ShowFinding::Kind::error, entry.path,
                    "not a PNG the loader accepts (corrupt, cut short, or over 32768 a side or 256 MiB decoded): the "
                    "show draws a placeholder");
                continue;
            }
            const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
            if (image.width != image.height) {
                const std::string side = std::to_string(std::max(image.width, image.height));
                say(ShowFinding::Kind::warning, entry.path,
                    size + " is not square: the show draws it on a square, stretched (pad it to " + side + "x" + side +
                        " to keep its shape)");
            } else if (image.width > portable_texture_side) {
                say(ShowFinding::Kind::warning, entry.path,
                    size + ": sides above " + std::to_string(portable_texture_side) +
                        " are too large for the textures of many GPUs");
            } else {
                say(ShowFinding::Kind::fine, entry.path, size);
            }
        }
        // A picture under a name the show does not know is never loaded: most likely a slip.
        std::vector<std::string_view> stems;
        for (const TextureEntry& entry : texture_table) stems.push_back(picture_stem(entry));
        std::error_code error;
        std::vector<std::string> strays;
        for (fs::directory_iterator it(folder / "res", error), end; !error && it != end; it.increment(error)) {
            const fs::path& p = it->path();
            if (p.extension() != ".png" || find_picture_name(p.stem().string()) != 0) continue;
            strays.push_back(p.filename().string());
        }
        std::sort(strays.begin(), strays.end());
        for (const std::string& stray : strays) {
            const std::string stem = fs::path(stray).stem().string();
            say(ShowFinding::Kind::warning, "res/" + stray,
                "no picture of the show has this name, so it is never shown: " + name_hint(stem, stems, "the names"));
        }
    }

    void tracks() {
        std::vector<Keyframe> scene_keys;
        bool scene_read = false;
        for (std::size_t i = 0; i < track_names.size(); ++i) {
            const std::string name = std::string("res/") + track_set_name + "_" + track_names[i] + ".track";
            const fs::path path = folder / name;
            if (!is_file(path)) {
                say(i == scene_track_index ? ShowFinding::Kind::error : ShowFinding::Kind::warning, name,
                    std::string("missing: the show plays it as 0") +
                        (i == scene_track_index ? ", scene 0 throughout, and never ends" : "") +
                        " (zeppelund-timeline TIMELINE.txt res writes it)");
                continue;
            }
            std::string why;
            const auto bytes = file_read_whole(path.string().c_str(), why);
            if (!bytes) {
                say(ShowFinding::Kind::error, name, why);
                continue;
            }
            if (const auto problem = track_file_check(*bytes)) {
                say(ShowFinding::Kind::error, name, *problem + ": the show refuses it and plays it as 0");
                continue;
            }
            ValueTrack track;  // read by the show's own reader, now that the bytes are known to be sound
            read_track_file(path.string().c_str(), &track);
            const std::vector<Keyframe>& keys = track.keys;
            std::string text = std::to_string(keys.size()) + (keys.size() == 1 ? " key" : " keys");
            if (!keys.empty())
                text += ", the last at row " + std::to_string(keys.back().row) + " (" + format_seconds(keys.back().row / rows_per_second) + ")";
            say(ShowFinding::Kind::fine, name, text);
            if (i == scene_track_index) {
                scene_keys = keys;
                scene_read = true;
            }
        }
        if (scene_read) scene_values(scene_keys);
    }

    void scene_values(const std::vector<Keyframe>& keys) {
        const std::string name = std::string("res/") + track_set_name + "_" + track_names[scene_track_index] + ".track";
        double end_row = -1;
        for (const Keyframe& key : keys) {
            if (std::find(show_end_values.begin(), show_end_values.end(), key.value) != show_end_values.end()) {
                end_row = key.row;
                break;
            }
            if (!find_scene_info(key.value)) {
                char value[32];
                std::snprintf(value, sizeof value, "%g", static_cast<double>(key.value));
                say(ShowFinding::Kind::warning, name,
                    std::string("scene value ") + value + " at row " + std::to_string(key.row) + " (" +
                        format_seconds(key.row / rows_per_second) + ") names no scene: nothing is drawn there");
            }
        }
        if (end_row < 0) {
            say(ShowFinding::Kind::warning, name, "no end: the show runs on after its music until Escape");
            return;
        }
        const double end_seconds = end_row / rows_per_second;
        if (result.music_seconds >= 0 && end_seconds > result.music_seconds + 0.5 / rows_per_second) {
            say(ShowFinding::Kind::warning, name,
                "the show ends at " + format_seconds(end_seconds) + ", " +
                    format_seconds(end_seconds - result.music_seconds) + " after its music (" +
                    format_seconds(result.music_seconds) + "): the rest is silent");
        }
    }
};

}  // namespace

double show_music_seconds(const std::string& path) {
    MusicSource* source = music_source_open(path.c_str(), check_rate_hz);
    if (!source) return -1;
    // A seek waits until the loader thread has the whole file in memory; rendering before that
    // would meet silence where the rest is still loading and count the music short.
    if (!music_source_seek(*source, 0)) {
        music_source_close(source);
        return -1;
    }
    // Decoded to the end, as the show will play it: a file that breaks off ends there.
    std::vector<std::int16_t> buffer(2 * 65536);
    std::int64_t frames = 0;
    while (!music_source_ended(*source)) {
        const std::int32_t got = music_source_render(*source, buffer.data(), 65536);
        frames += got;
        if (got == 0) break;
    }
    music_source_close(source);
    return frames > 0 ? static_cast<double>(frames) / check_rate_hz : -1;
}

ShowCheck check_show_folder(const std::string& folder) {
    Checker checker{folder, {}};
    checker.music();
    checker.pictures();
    checker.tracks();
    return checker.result;
}
