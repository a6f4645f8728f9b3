// Prints the show's start-up and frame figures; not a test, nothing here fails.
//   SDL_AUDIODRIVER=dummy scripts/with-xvfb build/show_figures [folder holding res/]
// Without a folder it makes a fixture: a 20 s tone and no tracks, so scene 0 is drawn every frame.
// It takes the host's start-up steps itself, in the host's order, with a timestamp after each; then it
// runs the real init, loader and loop. Its frame routine takes the same steps as demo_frame with
// timestamps between them, and after a fixed number of frames prints the figures and ends.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "assets/texture_loader.h"
#include "demo/show_driver.h"
#include "demo/show_frame.h"
#include "host/display_host.h"
#include "host/host_input.h"
#include "host/host_surface.h"
#include "platform/music.h"
#include "platform/process_start.h"
#include "scenes/scene_view.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"
#include "timeline/track_catalogue.h"

namespace {

constexpr int frames_to_measure = 600;

double seconds_of(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Seconds since the process was created, from the kernel's start time (clock-tick resolution).
double seconds_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t after_name = text.rfind(')');
    if (after_name == std::string::npos) return 0.0;
    // Field 22 (starttime) counting from the state field, which is field 3.
    std::size_t pos = after_name + 2;
    for (int field = 3; field < 22 && pos != std::string::npos; ++field) pos = text.find(' ', pos) + 1;
    const double start_ticks = std::strtod(text.c_str() + pos, nullptr);
    return seconds_of(CLOCK_BOOTTIME) - start_ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct FrameSample {
    double wall;  // monotonic seconds when the frame read the clock
    double row;
    double cpu;   // main-thread CPU seconds from the clock read to the end of the swap
};

// A moment of the start-up: what had just been done.
struct Mark {
    const char* what;
    double at;
};
std::vector<Mark> marks;

void mark(const char* what) { marks.push_back({what, seconds_of(CLOCK_MONOTONIC)}); }

double process_start = 0.0;  // on the monotonic clock
double main_entered = 0.0;
bool counted_from_main = false;  // when the fixture was made first
bool first_frame_done = false;
std::vector<FrameSample> samples;
// The audio callback's counters as the first frame that showed music read them: from there to the
// end the device's own pace, the pace the music clock follows.
MusicClockSample counters_when_heard{};

double ms_since_start(double t) { return (t - process_start) * 1000.0; }

// How far each frame's row step strays from the step the wall clock predicts, over the frames
// [first, last), named by `which` after "clock smoothness": the mean and jitter of that difference,
// its worst, and the row's rate against the wall clock.
void print_smoothness(const std::string& which, std::vector<FrameSample>::const_iterator first,
                      std::vector<FrameSample>::const_iterator last) {
    if (last - first < 2) return;
    double step_sum = 0.0, wall_sum = 0.0, error_sum = 0.0, error_square_sum = 0.0, worst = 0.0;
    int backwards = 0;
    const std::size_t steps = static_cast<std::size_t>(last - first) - 1;
    for (auto s = first + 1; s != last; ++s) {
        const double row_step = s->row - (s - 1)->row;
        const double wall_step = (s->wall - (s - 1)->wall) * rows_per_second;
        const double error = row_step - wall_step;
        step_sum += row_step;
        wall_sum += wall_step;
        error_sum += error;
        error_square_sum += error * error;
        worst = std::max(worst, std::fabs(error));
        if (row_step < 0) ++backwards;
    }
    const double mean_error = error_sum / static_cast<double>(steps);
    const double jitter = std::sqrt(std::max(0.0, error_square_sum / static_cast<double>(steps) - mean_error * mean_error));
    const double first_to_last_wall = (last - 1)->wall - first->wall;
    std::printf("clock smoothness%s over %zu frame steps (%.2f s of wall time):\n", which.c_str(), steps,
                first_to_last_wall);
    std::printf("  rows per frame: mean %.4f, wall clock predicts %.4f\n", step_sum / steps, wall_sum / steps);
    std::printf("  row step minus wall step: mean %+.5f rows, jitter (std dev) %.5f rows = %.3f ms, worst %.5f rows\n",
                mean_error, jitter, jitter / rows_per_second * 1000.0, worst);
    std::printf("  clock rate against wall time: %.5f; backward steps: %d\n",
                ((last - 1)->row - first->row) / rows_per_second / first_to_last_wall, backwards);
}

void print_figures_and_exit() {
    if (counted_from_main) {
        std::printf("start-up (from main, after making the fixture):\n");
    } else {
        std::printf("start-up (from process creation, at %ld Hz tick resolution):\n", sysconf(_SC_CLK_TCK));
    }
    std::printf("  %-44s %8.1f ms\n", "main entered", ms_since_start(main_entered));
    double before = main_entered;
    for (const Mark& m : marks) {
        std::printf("  %-44s %8.1f ms  (+%.1f ms)\n", m.what, ms_since_start(m.at), (m.at - before) * 1000.0);
        before = m.at;
    }

    std::vector<double> cpu_ms;
    for (const FrameSample& s : samples) cpu_ms.push_back(s.cpu * 1000.0);
    std::sort(cpu_ms.begin(), cpu_ms.end());
    double cpu_sum = 0.0;
    for (double c : cpu_ms) cpu_sum += c;
    std::printf("main-thread CPU per frame (clock read, draw, swap; %zu frames):\n", cpu_ms.size());
    std::printf("  mean %.3f ms, median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
                cpu_sum / static_cast<double>(cpu_ms.size()), cpu_ms[cpu_ms.size() / 2],
                cpu_ms[cpu_ms.size() * 99 / 100], cpu_ms.back());

    print_smoothness("", samples.begin(), samples.end());
    // Before the music is heard the row stands at 0, so the step into the first frame that shows
    // music crosses the start of the sound, not a step of the clock (on a quiet machine that one
    // step is most of the worst and the jitter above). Here only steps between frames with music.
    const auto heard = std::find_if(samples.begin(), samples.end(), [](const FrameSample& s) { return s.row > 0.0; });
    print_smoothness(" once the music is heard, from frame " + std::to_string(heard - samples.begin()) + ",", heard,
                     samples.end());
    // The music clock counts the frames the device has taken, so wherever the device takes them
    // slower or faster than the wall clock runs (SDL's dummy driver, which sleeps between
    // callbacks, falls behind on a busy machine) the row's rate above follows it.
    const MusicClockSample counters_at_end = music_published_counters();
    const double callback_span = counters_at_end.callback_seconds - counters_when_heard.callback_seconds;
    if (counters_when_heard.frames_handed > 0 && callback_span > 0.0) {
        std::printf("  audio device's pace against wall time: %.5f (frames taken at %ld Hz over the callbacks' times)\n",
                    static_cast<double>(counters_at_end.frames_handed - counters_when_heard.frames_handed) /
                        static_cast<double>(music_rate_hz()) / callback_span,
                    music_rate_hz());
    }
    std::fflush(stdout);
    std::_Exit(0);
}

void figures_init() {
    demo_init();
    mark("init returned (the 100 ms pause, music, tracks)");
}

void figures_frame();

// The host's start-up, step by step in run_display_host's order, then init and the loop.
void run_figures_host() {
    platform_start_process();
    if (!host_open_video(display_host)) return;
    mark("video opened (SDL video, desktop mode)");
    const bool multisample = host_probe_multisample_extension();
    mark("multisample extension probed");
    if (!host_open_multisample_surface(display_host, multisample, multisample_samples) &&
        !host_open_single_sample_surface(display_host)) {
        return;
    }
    mark("window, surface and main context");
    display_host.set_viewport();
    scene_set_gl_defaults();
    mark("viewport and GL defaults");
    const LoaderSurface loader_surface = host_make_loader_surface(display_host);
    mark("loader context and drawable");
    // As the host does: on the main thread before init when no loader thread can have the context.
    if (!host_start_loader_thread(loader_surface, texture_loader_thread)) texture_loader_thread(display_host.context);
    mark("loader thread started");
    figures_init();
    host_run_loop(figures_frame);
}

void figures_frame() {
    FrameSample sample{};
    const double cpu_before = seconds_of(CLOCK_THREAD_CPUTIME_ID);
    sample.wall = seconds_of(CLOCK_MONOTONIC);
    sample.row = show_row_now();
    if (sample.row > 0.0 && counters_when_heard.frames_handed == 0) counters_when_heard = music_published_counters();
    if (show_draw(sample.row) == FrameOutcome::EndOfShow) print_figures_and_exit();
    if (!first_frame_done) mark("first frame drawn");
    display_host.host_swap_buffers();
    show_presented();
    sample.cpu = seconds_of(CLOCK_THREAD_CPUTIME_ID) - cpu_before;
    if (!first_frame_done) mark("first frame presented (target <= 250 ms)");
    first_frame_done = true;
    samples.push_back(sample);
    if (samples.size() == frames_to_measure) print_figures_and_exit();
    SDL_Delay(10);
}

}  // namespace

int main(int argc, char** argv) {
    main_entered = seconds_of(CLOCK_MONOTONIC);
    process_start = main_entered - seconds_since_process_start();
    samples.reserve(frames_to_measure);
    marks.reserve(16);
    std::filesystem::path folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        folder = make_show_folder("figures");
        if (folder.empty() || !write_tone_mp3(show_music_path(folder), 20.0)) {
            std::fprintf(stderr, "cannot make the fixture show\n");
            return 1;
        }
        // Making the fixture is no part of the start-up: the figures count from here.
        main_entered = seconds_of(CLOCK_MONOTONIC);
        process_start = main_entered;
        counted_from_main = true;
    }
    std::filesystem::current_path(folder);
    run_figures_host();
    std::fprintf(stderr, "no display\n");
    return 1;
}
