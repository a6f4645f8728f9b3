// Figures of the rehearsal, not a test: it prints numbers and never fails.
// Usage: SDL_AUDIODRIVER=dummy scripts/with-xvfb build/rehearse_figures [--timeline FILE | --keys N] [BUILD_DIR]
//        build/rehearse_figures --keys N --write FILE
// Runs zeppelund-rehearse --stats on the default show in BUILD_DIR (default: build) with a copy of
// the show's timeline text (or of FILE, to measure the panel with other timelines; or of a timeline
// of about N keys made here, dense where the rehearsal looks: see keys_timeline), then:
//   - saves the timeline 20 times (each save changes a key's value, the title slide's brightness at
//     bar 3; a FILE without that key skips this) and takes, from the
//     rehearsal's report of the first frame presented with the new tracks, the time from the save
//     to that frame on screen: median and largest;
//   - the largest interval between two frames while a reload was under way (from the save to one
//     frame after the swap), against the largest in a quiet stretch;
//   - the time a frame takes (from taking reloads to the end of the swap) with the overlay and the
//     timeline panel on and off (H hides both), over 3 s each, and the panel's own part of it: its
//     drawing and the GL's work for it, between two glFinish (1280x720, the machine's GL), and that
//     of the frames that drew its still layer rather than the layer's kept picture
//     (panel_still_layer.h);
//   - how long the waveform of the show's music took on the panel's worker;
//   - scrubbing: paused, the pointer dragged along the waveform lane in 20 steps; for each step the
//     time from starting the xdotool that moves the pointer to the first frame presented at the new
//     row, and to the audio callback's start of the grain of music there (the SDL driver's: with
//     the dummy driver, a period of 23 ms at most is added).
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/monotonic_clock.h"
#include "scenes/scene_catalogue.h"
#include "tests/support/test_files.h"
#include "tools/rehearse/timeline_panel_model.h"
#include "tools/show_timeline/timeline_compiler.h"

namespace fs = std::filesystem;

namespace {

struct Frame {
    double presented, work, interval;
    int overlay;
    double row, panel;
    int kept;  // the panel drew its still layer's kept picture
};
struct Reload {
    double changed, presented;
};

std::mutex mutex;
std::vector<Frame> frames;
std::vector<Reload> reloads;
std::vector<double> grains_heard;
double waveform_seconds = -1;

void read_reports(std::FILE* pipe) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        Frame f{};
        Reload r{};
        int kind = 0, error = 0;
        const std::lock_guard lock(mutex);
        double seconds = 0;
        if (std::sscanf(line, "frame %lf work %lf interval %lf overlay %d row %lf panel %lf kept %d", &f.presented,
                        &f.work, &f.interval, &f.overlay, &f.row, &f.panel, &f.kept) == 7)
            frames.push_back(f);
        else if (std::sscanf(line, "grain heard %lf", &seconds) == 1)
            grains_heard.push_back(seconds);
        else if (std::sscanf(line, "waveform %lf error %d", &seconds, &error) == 2 && error == 0)
            waveform_seconds = seconds;
        else if (std::sscanf(line, "reload %d changed %lf presented %lf error %d", &kind, &r.changed, &r.presented,
                             &error) == 4 && kind == 0 && error == 0)
            reloads.push_back(r);
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Frames presented within [from, to).
std::vector<Frame> frames_between(double from, double to) {
    const std::lock_guard lock(mutex);
    std::vector<Frame> out;
    for (const Frame& f : frames)
        if (f.presented >= from && f.presented < to) out.push_back(f);
    return out;
}

double percentile(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(share * static_cast<double>(v.size())))];
}

double largest_interval(const std::vector<Frame>& fs) {
    double largest = 0;
    for (const Frame& f : fs) largest = std::max(largest, f.interval);
    return largest;
}

// A timeline of about `keys` keys for measuring the panel: one long first scene (card and slide)
// with a key every 2 rows on each of its six parameters (128 a lane in the panel's opening eight
// bars), values swinging through each parameter's range in every shape, pictures in turn; the
// key the saves change at bar 3; ending on the bar line after the last key. The keys after the
// scene's first row lie on odd rows, so that none meets that one.
std::string keys_timeline(std::size_t keys) {
    const SceneInfo& scene = *find_scene_info(0);
    constexpr std::array<const char*, 4> shapes{"hold", "linear", "smooth", "ease-in"};
    constexpr std::array<const char*, 4> pictures{"screen1", "screen2", "screen3", "screen4"};
    constexpr int rows_a_bar = 32, rows_apart = 2;
    const std::size_t per_lane = std::max<std::size_t>(keys / scene.parameters.size(), 1);
    std::string text = "# " + std::to_string(per_lane * scene.parameters.size() + 1) +
                       " keys made by rehearse_figures --keys\ntempo 8 4\nmark start at 0\nscene 0 at 0\n"
                       "3        slide_brightness  1\n";
    char line[160];
    for (std::size_t k = 0; k < per_lane; ++k) {
        const std::size_t row = k == 0 ? 0 : k * rows_apart - 1;
        for (std::size_t p = 0; p < scene.parameters.size(); ++p) {
            const SceneParameter& parameter = scene.parameters[p];
            const std::string at = std::to_string(row / rows_a_bar) + "+" + std::to_string(row % rows_a_bar);
            if (parameter.unit == picture_unit) {
                std::snprintf(line, sizeof line, "%-8s %-17s %s\n", at.c_str(), std::string(parameter.name).c_str(),
                              pictures[(k / 3 + p) % pictures.size()]);
            } else {
                const double swing = 0.5 + 0.45 * std::sin(static_cast<double>(k) * 0.37 + static_cast<double>(p));
                std::snprintf(line, sizeof line, "%-8s %-17s %.3f %s\n", at.c_str(), std::string(parameter.name).c_str(),
                              parameter.low + swing * (parameter.high - parameter.low), shapes[(k + p) % shapes.size()]);
            }
            text += line;
        }
    }
    text += "end at " + std::to_string((per_lane * rows_apart) / rows_a_bar + 1) + "\n";
    return text;
}

}  // namespace

constexpr char usage[] =
    "usage: rehearse_figures [--timeline FILE | --keys N] [BUILD_DIR]\n"
    "       rehearse_figures --keys N --write FILE\n"
    "  prints the rehearsal's figures on the default show in BUILD_DIR (default: build), with a copy of\n"
    "  the show's timeline text, of FILE, or of a timeline of about N keys made for the panel's figures\n"
    "  (a key every 2 rows on each lane); run it as SDL_AUDIODRIVER=dummy scripts/with-xvfb ...\n"
    "  With --write it only writes that timeline into FILE, for another build's --timeline.\n";

int main(int argc, char** argv) {
    std::string build_arg = "build", timeline_source = SHOW_TIMELINE, write_to;
    bool build_given = false, timeline_given = false;
    std::size_t keys_asked = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", usage);
            return 0;
        }
        if (arg == "--timeline" && i + 1 < argc) {
            timeline_source = argv[++i];
            timeline_given = true;
        } else if (arg == "--keys" && i + 1 < argc) {
            const std::string n = argv[++i];
            char* end = nullptr;
            const unsigned long long value = std::strtoull(n.c_str(), &end, 10);
            if (n.empty() || !std::isdigit(static_cast<unsigned char>(n[0])) || *end != '\0' || value < 6 ||
                value > 10'000'000) {
                std::fprintf(stderr, "rehearse_figures: --keys %s: expected a whole number from 6 to 10000000\n%s",
                             n.c_str(), usage);
                return 2;
            }
            keys_asked = static_cast<std::size_t>(value);
        } else if (arg == "--write" && i + 1 < argc) {
            write_to = argv[++i];
        } else if (arg.starts_with("-") || build_given) {
            std::fprintf(stderr, "rehearse_figures: %s '%s'\n%s", arg.starts_with("-") ? "unknown option" : "one BUILD_DIR only:",
                         arg.c_str(), usage);
            return 2;
        } else {
            build_arg = arg;
            build_given = true;
        }
    }
    if ((timeline_given && keys_asked > 0) || (!write_to.empty() && (keys_asked == 0 || build_given))) {
        std::fprintf(stderr, "rehearse_figures: %s\n%s",
                     timeline_given && keys_asked > 0 ? "--timeline or --keys, not both" : "--write goes with --keys alone",
                     usage);
        return 2;
    }
    if (!write_to.empty()) {
        if (!write_text(write_to, keys_timeline(keys_asked))) {
            std::fprintf(stderr, "rehearse_figures: cannot write %s\n", write_to.c_str());
            return 1;
        }
        return 0;
    }
    const fs::path build = fs::absolute(build_arg);
    TempDir dir("rehearse-figures");
    if (keys_asked > 0) timeline_source = "a timeline made with --keys " + std::to_string(keys_asked);
    const std::string source = keys_asked > 0 ? keys_timeline(keys_asked) : read_text(timeline_source);
    const fs::path timeline = dir.path / "timeline.txt";
    // Each save changes the title slide's brightness key at bar 3, which holds through bars 4 to 7;
    // the rehearsal loops those four bars.
    const std::string key = "\n3        slide_brightness  1\n";
    const std::size_t at = source.find(key);
    if (source.empty() || !write_text(timeline, source)) {
        std::printf("cannot prepare the timeline from %s\n", timeline_source.c_str());
        return 0;
    }
    std::size_t keys = 0;
    {
        CompiledTimeline compiled;
        TimelineMessage mistake;
        if (!compile_timeline(source, compiled, mistake)) {
            std::printf("%s\n", timeline_message_at(timeline_source, mistake).c_str());
            return 0;
        }
        for (const auto& track : compiled.tracks) keys += track.size();
    }
    std::printf("timeline %s: %zu keys\n", timeline_source.c_str(), keys);
    const std::string command = "'" + (build / "zeppelund-rehearse").string() + "' --show '" + build.string() +
                                "' --timeline '" + timeline.string() + "' --at 4 --stats";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    // The reports are read until the rehearsal closes its output, and only then is the pipe closed.
    std::thread reader(read_reports, pipe);
    // Keys sent before the window shows are lost: wait for the first frame.
    for (int wait = 0; wait < 600; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::lock_guard lock(mutex);
        if (!frames.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run_in_folder(dir.path, "xdotool key Home bracketright bracketright bracketright bracketright l");

    const double quiet_from = monotonic_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double quiet_largest = largest_interval(frames_between(quiet_from, monotonic_seconds()));

    std::vector<double> latencies, reload_intervals;
    for (int edit = 0; edit < 20 && at != std::string::npos; ++edit) {
        std::string text = source;
        text.replace(at, key.size(), "\n3        slide_brightness  " + std::to_string(0.5 + edit * 0.02) + "\n");
        std::size_t seen = 0;
        {
            const std::lock_guard lock(mutex);
            seen = reloads.size();
        }
        const double saved = monotonic_seconds();
        write_text(timeline, text);
        for (int wait = 0; wait < 100; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::lock_guard lock(mutex);
            if (reloads.size() > seen) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Reload reload{};
        {
            const std::lock_guard lock(mutex);
            if (reloads.size() <= seen) continue;
            reload = reloads.back();
        }
        latencies.push_back(reload.presented - saved);
        // Until the frame after the swapped one, whose interval includes the swap's frame.
        reload_intervals.push_back(largest_interval(frames_between(saved, reload.presented + 0.1)));
    }

    const double on_from = monotonic_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::vector<Frame> on = frames_between(on_from, monotonic_seconds());
    run_in_folder(dir.path, "xdotool key h");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double off_from = monotonic_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::vector<Frame> off = frames_between(off_from, monotonic_seconds());

    // Scrubbing, paused, with the panel shown again. The 1280x720 window sits in the middle of the
    // 1280x1024 screen.
    run_in_folder(dir.path, "xdotool key h space");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const PanelLayout layout = panel_layout(1280, 720, panel_height_for(720));
    const int window_top = (1024 - 720) / 2;
    const int wave_y = window_top + static_cast<int>((layout.wave_top + layout.band_top) / 2);
    const auto x_at = [&](int step) { return static_cast<int>(layout.axis_left + layout.axis_width * (0.1 + 0.04 * step)); };
    run_in_folder(dir.path, "xdotool mousemove " + std::to_string(x_at(0)) + " " + std::to_string(wave_y) + " mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> to_picture, to_grain;
    for (int step = 1; step <= 20; ++step) {
        double row_before = 0;
        std::size_t grains_before = 0;
        {
            const std::lock_guard lock(mutex);
            row_before = frames.empty() ? 0 : frames.back().row;
            grains_before = grains_heard.size();
        }
        const double moved = monotonic_seconds();
        run_in_folder(dir.path, "xdotool mousemove " + std::to_string(x_at(step)) + " " + std::to_string(wave_y));
        double picture = 0, grain = 0;
        for (int wait = 0; wait < 200 && (picture == 0 || grain == 0); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const std::lock_guard lock(mutex);
            for (const Frame& f : frames)
                if (picture == 0 && f.presented > moved && f.row != row_before) picture = f.presented;
            if (grain == 0 && grains_heard.size() > grains_before) grain = grains_heard.back();
        }
        if (picture > 0) to_picture.push_back(picture - moved);
        if (grain > 0) to_grain.push_back(grain - moved);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    run_in_folder(dir.path, "xdotool mouseup 1");
    run_in_folder(dir.path, "xdotool key Escape");
    reader.join();
    pclose(pipe);

    const auto rows = [](const std::vector<Frame>& fs) {
        double low = 1e9, high = -1e9;
        for (const Frame& f : fs) {
            low = std::min(low, f.row);
            high = std::max(high, f.row);
        }
        return std::to_string(static_cast<int>(low)) + "-" + std::to_string(static_cast<int>(high));
    };
    const auto work_ms = [](const std::vector<Frame>& fs, int overlay) {
        std::vector<double> v;
        for (const Frame& f : fs)
            if (f.overlay == overlay) v.push_back(f.work * 1000);
        return v;
    };
    if (at == std::string::npos)
        std::printf("saves not measured: the timeline has no key '3 slide_brightness 1' to change\n");
    else std::printf("timeline saved -> new picture presented: %zu of 20 edits seen, median %.1f ms, largest %.1f ms\n",
                latencies.size(), median(latencies) * 1000,
                latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()) * 1000);
    if (at != std::string::npos)
        std::printf("largest frame interval during a reload: median over edits %.1f ms, worst %.1f ms "
                "(quiet stretch: %.1f ms)\n",
                median(reload_intervals) * 1000,
                reload_intervals.empty() ? 0.0 : *std::max_element(reload_intervals.begin(), reload_intervals.end()) * 1000,
                quiet_largest * 1000);
    const std::vector<double> with = work_ms(on, 1), without = work_ms(off, 0);
    std::printf("frame time (reloads, draw, overlay, panel, swap; 1280x720): overlay and panel on median %.2f ms over "
                "%zu frames (rows %s), off median %.2f ms over %zu frames (rows %s)\n",
                median(with), with.size(), rows(on).c_str(), median(without), without.size(), rows(off).c_str());
    std::vector<double> panel_ms, layer_drawn_ms;
    for (const Frame& f : on)
        if (f.overlay == 1) panel_ms.push_back(f.panel * 1000);
    for (const Frame& f : frames_between(0, HUGE_VAL))
        if (f.overlay == 1 && !f.kept) layer_drawn_ms.push_back(f.panel * 1000);
    std::printf("timeline panel's own part of a frame (its drawing and the GL's, between glFinish; 1280x720): "
                "median %.2f ms, 95th percentile %.2f ms, over %zu frames\n",
                median(panel_ms), percentile(panel_ms, 0.95), panel_ms.size());
    std::printf("timeline panel's frames of the whole run that drew its still layer, not the layer's kept picture "
                "(after a save, a jump, a new page): median %.2f ms, 95th percentile %.2f ms, over %zu frames\n",
                median(layer_drawn_ms), percentile(layer_drawn_ms, 0.95), layer_drawn_ms.size());
    if (waveform_seconds >= 0)
        std::printf("waveform of the show's music on the panel's worker: %.3f s\n", waveform_seconds);
    else
        std::printf("waveform of the show's music: not reported\n");
    std::vector<double> picture_ms, grain_ms;
    for (const double v : to_picture) picture_ms.push_back(v * 1000);
    for (const double v : to_grain) grain_ms.push_back(v * 1000);
    std::printf("scrubbing, from starting the xdotool that moves the pointer: new picture presented median %.1f ms, "
                "largest %.1f ms (%zu of 20 steps); grain started by the audio callback median %.1f ms, largest %.1f ms "
                "(%zu of 20)\n",
                median(picture_ms), picture_ms.empty() ? 0.0 : *std::max_element(picture_ms.begin(), picture_ms.end()),
                picture_ms.size(), median(grain_ms),
                grain_ms.empty() ? 0.0 : *std::max_element(grain_ms.begin(), grain_ms.end()), grain_ms.size());
    return 0;
}
