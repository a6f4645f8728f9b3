// zeppelund-capture: renders the show offline, frame by frame at exact rows, into an MP4 (H.264
// with the music as AAC) or a folder of PNG frames; or one segment of such a capture; or (join)
// puts MP4 segments together. No display, audio device or clock is involved: frame n is drawn at
// the row of time from + n / fps with the show's own drawing path, after all pictures have been
// loaded (the live show may still show a loader placeholder early on), and after the scenes that
// keep state have been stepped through every frame before it, so a frame is the same whichever
// frame a capture starts at.
//
// Threads: the main thread owns the offscreen GL context and renders and reads back; converting
// threads turn the pixels into what the writer takes: one thread converts to yuv420p for the MP4,
// or a pool of one thread a usable core turns frames into RGB and compresses them into PNG files'
// bytes (the frames are independent, and compressing is most of a PNG frame's cost); one encoding
// thread takes the frames in their order, whichever converting thread finishes first, and encodes
// them into the MP4 or writes the PNG files. A fixed set of frame slots circulates between them
// through small bounded channels, so memory stays bounded and the cores stay busy. The drawing is
// the slowest stage here (llvmpipe's threads draw on the same cores), so every thread after it,
// x264's own included, runs at a lower priority: the rasteriser takes the cores whenever it has
// work, and the stages after it, with frames in flight to catch up on, take what it leaves.
//
// A stop (SIGINT, SIGTERM) ends the drawing after the frame under way; what was drawn is still
// finished into a whole file, and the status says the capture was stopped. A stop that comes once
// the last frame is drawn (during the encoder's drain or the MP4's final rewrite) stops nothing:
// the capture finishes and succeeds. An MP4 is saved as the output through a temporary file beside it
// (platform/file_save.h) and takes its place only when whole.
#include <GL/gl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/texture_loader.h"
#include "demo/scene_table.h"
#include "demo/show_core.h"
#include "platform/monotonic_clock.h"
#include "platform/offscreen_gl.h"
#include "platform/png_encode.h"
#include "scenes/scene_state.h"
#include "scenes/scene_view.h"
#include "timeline/track_catalogue.h"
#include "tools/capture/capture_clock.h"
#include "tools/capture/capture_music.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_plan.h"
#include "tools/capture/frame_channel.h"
#include "tools/capture/mp4_writer.h"
#include "tools/capture/segment_join.h"
#include "tools/capture/segment_tag.h"
#include "tools/show_timeline/show_check.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The signal that asked the capture to stop: Ctrl+C's SIGINT, or the SIGTERM that Slurm, timeout
// or a shutdown sends; 0 while none has.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores to it");

void on_stop_signal(int signal) { stop_signal.store(signal); }

void stop_on_signals() {
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

bool interrupted() { return stop_signal.load() != 0; }

// The pipeline's threads by name, for top -H, a debugger, and tests that look for the moment the
// last frame has been handed to the encoder (the encoding thread is gone).
void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// How far below the drawing the threads after it run: 5 measured a little better than 0 or 10.
constexpr int after_drawing_nice = 5;

// Lowers the calling thread's priority (Linux keeps a nice value for each thread; the threads it
// starts take it over), for a thread of the stages after the drawing.
void run_this_thread_after_drawing() {
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0) setpriority(PRIO_PROCESS, thread, std::min(nice + after_drawing_nice, 19));
}

// A stopped tool's status, as the shell gives a process the signal ended.
int stopped_status() { return 128 + stop_signal.load(); }

int fail(const std::string& message) {
    std::fprintf(stderr, "zeppelund-capture: %s\n", message.c_str());
    return 1;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU time of every thread of the process so far, the GL's and the encoder's own included.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct FrameSlot {
    std::vector<std::uint8_t> rgba;  // as read back: the bottom row first
    std::vector<std::uint8_t> rgb;   // PNG output: the top row first
    std::vector<std::uint8_t> png;   // PNG output: the file's bytes
    AVFrame* yuv = nullptr;          // MP4 output
    std::int64_t index = 0;          // in the whole plan
    bool converted = false;
};

// Busy time of each stage, summed over the frames (waiting for a neighbour is not counted); the
// converting threads' times are summed over the threads too.
struct StageTimes {
    double render = 0;
    double read_back = 0;
    std::atomic<double> conversion = 0;
    std::atomic<double> compression = 0;  // PNG output
    double encoding = 0;  // the encoding thread's: the MP4's encoder, or the PNG files' writing
};

struct Capture {
    CaptureOptions options;
    fs::path output;  // absolute
    CaptureRange frames;  // of the plan: all of them, or the segment's
    std::int64_t total_frames = 0;  // in that range
    Mp4Writer* mp4 = nullptr;
    FileSaving mp4_file;  // the MP4 being written, saved as the output when whole
    SwsContext* sws = nullptr;  // MP4 output
    int converting_threads = 1;
    OffscreenGl* gl = nullptr;
    std::atomic<std::int64_t> frames_done{0};
    std::atomic<bool> failed{false};
    // Written before failed is set: by the main thread before the pipeline runs, then by the
    // encoding thread.
    std::string error;
    StageTimes times;
    Clock::time_point start;
    double start_cpu_seconds = 0;  // process_cpu_seconds() at start
};

// The cores this process may run on (fewer than the machine's under a Slurm task or taskset).
int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void start_clocks(Capture& capture) {
    capture.start = Clock::now();
    capture.start_cpu_seconds = process_cpu_seconds();
}

std::string format_duration(double seconds) {
    const auto s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

void convert_frames(Capture& capture, FrameChannel<FrameSlot*>& in, FrameChannel<FrameSlot*>& out) {
    const int width = capture.options.width;
    const int height = capture.options.height;
    const int stride = width * 4;
    name_this_thread("capture-convert");
    run_this_thread_after_drawing();
    while (std::optional<FrameSlot*> next = in.pop()) {
        FrameSlot* slot = *next;
        const auto started = Clock::now();
        slot->converted = true;
        // The read-back holds the bottom row first; both conversions turn the picture upright.
        if (capture.mp4) {
            const std::uint8_t* source[1] = {slot->rgba.data() + static_cast<std::size_t>(height - 1) * stride};
            const int source_stride[1] = {-stride};
            slot->converted = sws_scale(capture.sws, source, source_stride, 0, height, slot->yuv->data,
                                        slot->yuv->linesize) == height;
        } else if (!capture.failed.load()) {
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* from = slot->rgba.data() + static_cast<std::size_t>(height - 1 - y) * stride;
                std::uint8_t* to = slot->rgb.data() + static_cast<std::size_t>(y) * width * 3;
                for (int x = 0; x < width; ++x) {
                    to[3 * x] = from[4 * x];
                    to[3 * x + 1] = from[4 * x + 1];
                    to[3 * x + 2] = from[4 * x + 2];
                }
            }
            const auto compressing = Clock::now();
            // Frames are many and large; fast compression keeps the pool's work small.
            slot->png = png_encode(slot->rgb.data(), width, height, 3, PngCompression::Fast);
            slot->converted = !slot->png.empty();
            capture.times.compression += seconds_since(compressing);
        }
        capture.times.conversion += seconds_since(started);
        out.push(slot);
    }
}

void report_progress(const Capture& capture, std::int64_t done) {
    const double elapsed = seconds_since(capture.start);
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
    const double left = rate > 0 ? static_cast<double>(capture.total_frames - done) / rate : 0.0;
    std::fprintf(stderr, "\rframe %lld/%lld  %.1f fps  %s left   ", static_cast<long long>(done),
                 static_cast<long long>(capture.total_frames), rate, format_duration(left).c_str());
}

// Encodes or writes one converted frame; false with a reason when it cannot.
bool encode_frame(Capture& capture, FrameSlot& slot, std::string& error) {
    if (!slot.converted) {
        error = capture.mp4 ? "the colour conversion (swscale) failed" : "libspng cannot compress a frame";
        return false;
    }
    if (capture.mp4) return mp4_writer_add_frame(capture.mp4, slot.yuv, error);
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(slot.index));
    return png_write_encoded_file((capture.output / name).string(), slot.png, error);
}

// Takes the frames in their order, whichever converting thread gives them first: a frame waits
// among the converted until those before it have been encoded.
void encode_frames(Capture& capture, FrameChannel<FrameSlot*>& in, FrameChannel<FrameSlot*>& free_slots) {
    const bool progress = isatty(STDERR_FILENO);
    auto last_report = Clock::now();
    name_this_thread("capture-encode");
    run_this_thread_after_drawing();
    std::map<std::int64_t, FrameSlot*> converted;
    std::int64_t next_frame = capture.frames.first;
    while (std::optional<FrameSlot*> next = in.pop()) {
        converted.emplace((*next)->index, *next);
        for (auto it = converted.begin(); it != converted.end() && it->first == next_frame;
             it = converted.erase(it), ++next_frame) {
            FrameSlot* slot = it->second;
            if (!capture.failed.load()) {
                const auto started = Clock::now();
                std::string error;
                const bool ok = encode_frame(capture, *slot, error);
                capture.times.encoding += seconds_since(started);
                if (ok) {
                    capture.frames_done.fetch_add(1);
                } else {
                    capture.error = error;
                    capture.failed.store(true);
                }
            }
            free_slots.push(slot);
        }
        if (progress && seconds_since(last_report) >= 0.25) {
            report_progress(capture, capture.frames_done.load());
            last_report = Clock::now();
        }
    }
    // The frames are drawn in order and every one drawn is converted, so none waits here now.
    assert(converted.empty() && "a converted frame never came to be encoded");
    if (progress) {
        report_progress(capture, capture.frames_done.load());
        std::fputc('\n', stderr);
    }
}

// Runs the three stages until every frame is written, an error stops the encoder or a stop signal
// stops the rendering; what was rendered before a stop is still written.
void run_pipeline(Capture& capture) {
    const CaptureOptions& options = capture.options;
    // Each converting thread past the first holds a frame of its own; one frame in flight keeps
    // the stages one after another whatever the threads.
    const auto slots_count = static_cast<std::size_t>(
        options.frames_in_flight == 1 ? 1 : options.frames_in_flight + capture.converting_threads - 1);
    std::vector<FrameSlot> slots(slots_count);
    FrameChannel<FrameSlot*> free_slots(slots_count), to_convert(slots_count), to_encode(slots_count);
    const std::size_t pixels = static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height);
    for (FrameSlot& slot : slots) {
        slot.rgba.resize(pixels * 4);
        if (!capture.mp4) {
            slot.rgb.resize(pixels * 3);
        } else if (!(slot.yuv = mp4_writer_make_frame(capture.mp4))) {
            capture.error = "out of memory for the video frames";
            capture.failed.store(true);
        }
        free_slots.push(&slot);
    }

    start_clocks(capture);
    std::vector<std::thread> converters;
    for (int i = 0; i < capture.converting_threads; ++i) {
        converters.emplace_back(convert_frames, std::ref(capture), std::ref(to_convert), std::ref(to_encode));
    }
    std::thread encoder(encode_frames, std::ref(capture), std::ref(to_encode), std::ref(free_slots));
    for (std::int64_t frame = capture.frames.first; frame < capture.frames.end; ++frame) {
        if (interrupted() || capture.failed.load()) break;
        FrameSlot* slot = *free_slots.pop();
        const auto started = Clock::now();
        // The frame count was planned with the same scene track, so no frame here ends the show.
        // A frame whose scene value draws nothing keeps the previous picture, as the show's
        // untouched back buffer does. Its present finishes the GL: the software rasteriser does
        // its work there.
        capture_frame_step(frame);
        const auto drawn = Clock::now();
        offscreen_gl_read_rgba_bottom_up(capture.gl, slot->rgba.data());
        capture.times.render += std::chrono::duration<double>(drawn - started).count();
        capture.times.read_back += seconds_since(drawn);
        slot->index = frame;
        to_convert.push(slot);
    }
    to_convert.close();
    for (std::thread& converter : converters) converter.join();
    to_encode.close();
    encoder.join();
    for (FrameSlot& slot : slots) mp4_writer_free_frame(slot.yuv);
}

// Draws the frames as the pipeline does and nothing else: no read-back, conversion or encoding.
void render_only(Capture& capture) {
    start_clocks(capture);
    for (std::int64_t frame = capture.frames.first; frame < capture.frames.end && !interrupted(); ++frame) {
        capture_frame_step(frame);
        capture.frames_done.fetch_add(1);
    }
    capture.times.render = seconds_since(capture.start);
}

void print_summary(const Capture& capture, double elapsed, bool finished) {
    const CaptureOptions& options = capture.options;
    const auto done = capture.frames_done.load();
    const double video_seconds = static_cast<double>(done) / options.fps;
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
    const double first_seconds = options.from_seconds + static_cast<double>(capture.frames.first) / options.fps;
    std::fprintf(stderr,
                 "zeppelund-capture: %s%lld frames (%.2f s of the show from %.2f s) at %dx%d, %d fps, %d samples in "
                 "%.1f s: %.1f frames/s, %.2fx real time -> %s\n",
                 finished ? "" : "interrupted: ", static_cast<long long>(done), video_seconds, first_seconds,
                 options.width, options.height, options.fps, offscreen_gl_samples(capture.gl), elapsed, rate,
                 elapsed > 0 ? video_seconds / elapsed : 0.0,
                 options.render_only ? "drawn only" : capture.output.c_str());
    if (!options.stats || done == 0) return;
    const double n = static_cast<double>(done);
    // What the frames cost the machine: its cores can make no more frames a second than they have
    // CPU seconds for, however the work is spread over the threads.
    const double cpu_per_frame = (process_cpu_seconds() - capture.start_cpu_seconds) / n;
    const int cores = usable_cores();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    char cpu[160];
    std::snprintf(cpu, sizeof cpu, "CPU %.2f ms a frame, %.2f of %d cores busy: at most %.1f frames/s on them",
                  cpu_per_frame * 1e3, elapsed > 0 ? cpu_per_frame * n / elapsed : 0.0, cores,
                  cpu_per_frame > 0 ? cores / cpu_per_frame : 0.0);
    if (options.render_only) {
        std::fprintf(stderr, "stats: %s; peak memory %.0f MiB\n", cpu, usage.ru_maxrss / 1024.0);
        return;
    }
    const StageTimes& t = capture.times;
    const double compression = t.compression.load() / n;
    const double stages[] = {t.render / n, t.read_back / n, t.conversion.load() / n - compression, t.encoding / n};
    // Render and read-back share the GL thread; the converting threads share the conversion (and
    // the PNG compression); the encoding has a thread of its own.
    const int converting = capture.converting_threads;
    const double slowest_thread =
        std::max({stages[0] + stages[1], (stages[2] + compression) / converting, stages[3]});
    char converting_stages[96];
    if (capture.mp4) {
        std::snprintf(converting_stages, sizeof converting_stages, "conversion %.2f, encoding %.2f", stages[2] * 1e3,
                      stages[3] * 1e3);
    } else {
        std::snprintf(converting_stages, sizeof converting_stages,
                      "conversion %.2f, compression %.2f on %d threads, writing %.2f", stages[2] * 1e3,
                      compression * 1e3, converting, stages[3] * 1e3);
    }
    std::fprintf(stderr,
                 "stats: ms per frame: render %.2f, read-back %.2f, %s; slowest thread %.2f ms (%.1f frames/s "
                 "alone); throughput %.1f frames/s = %.0f %% of it; %s; peak memory %.0f MiB\n",
                 stages[0] * 1e3, stages[1] * 1e3, converting_stages, slowest_thread * 1e3, 1.0 / slowest_thread, rate,
                 100.0 * rate * slowest_thread, cpu, usage.ru_maxrss / 1024.0);
}

// Steps the scenes that keep state through the frames at these rows without drawing them, as a
// capture from the show's start would have drawn them. The last of them that draws anything is
// drawn for real: a first frame whose scene draws nothing shows it, as it would there.
void warm_up_scenes(const std::vector<double>& rows) {
    const ValueTrack* const scene_track = show_track(scene_track_index);
    std::size_t last_drawn = rows.size();
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (scene_renderer_for(track_value_at(scene_track, rows[i]))) {
            last_drawn = i;
            break;
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == last_drawn) show_draw(rows[i]);
        else scene_state_step(track_value_at(scene_track, rows[i]), rows[i]);
    }
}

// What a segment's MP4 says of its plan, so that its join can check the segments belong together.
SegmentTag make_segment_tag(const Capture& capture, const CapturePlan& plan, std::int64_t total_frames) {
    const CaptureOptions& options = capture.options;
    char numbers[200];
    std::snprintf(numbers, sizeof numbers, "to=%.17g music=%.17g size=%dx%d samples=%d crf=%d show=%016llx preset=",
                  plan.to_seconds.value_or(-1.0), plan.music_seconds.value_or(-1.0), options.width, options.height,
                  offscreen_gl_samples(capture.gl), options.crf,
                  static_cast<unsigned long long>(show_fingerprint("res")));
    return SegmentTag{options.segment, options.segments, capture.frames.first, capture.frames.end,
                      SegmentPlan{plan.from_seconds, plan.fps, total_frames, numbers + options.preset}};
}

void finish_gl() { glFinish(); }
bool pictures_loaded_first() { return true; }

// The core's imports: the exact clock, a present that finishes the frame's drawing, no show's
// messages (the capture says its own), and every picture loaded before the first frame.
ShowImports capture_show_imports() {
    return {capture_clock(), monotonic_seconds, finish_gl, nullptr, pictures_loaded_first};
}

int run_join(int argc, char** argv) {
    JoinOptions options;
    if (const std::optional<int> status = read_join_options(argc, argv, options)) return *status;
    std::string error;
    const auto started = Clock::now();
    stop_on_signals();
    if (!join_segments(options, stop_signal, error)) {
        fail(error);
        return interrupted() ? stopped_status() : 1;
    }
    std::fprintf(stderr, "zeppelund-capture: joined %zu files in %.1f s -> %s\n", options.segments.size(),
                 seconds_since(started), options.output.c_str());
    return 0;
}

// The capture's music alone, as its join would encode it (segment_join.h), for the join to copy.
int run_music(const fs::path& output, const CaptureMusic& music, const CapturePlan& plan, std::int64_t frames) {
    if (!plan.music_seconds) {
        std::fprintf(stderr, "zeppelund-capture: the show is silent: no music to write\n");
        return 0;
    }
    const auto started = Clock::now();
    stop_on_signals();
    std::string error;
    if (!encode_join_music(output, music.pcm, plan.from_seconds, plan.fps, frames, stop_signal, error)) {
        fail(error);
        return interrupted() ? stopped_status() : 1;
    }
    std::fprintf(stderr, "zeppelund-capture: the music of %lld frames in %.1f s -> %s\n",
                 static_cast<long long>(frames), seconds_since(started), output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' own reports would bury the progress line
    if (argc >= 2 && std::strcmp(argv[1], "join") == 0) return run_join(argc - 1, argv + 1);
    // "music" and the capture's options: its music alone, encoded ahead of its join.
    const bool music_only = argc >= 2 && std::strcmp(argv[1], "music") == 0;
    Capture capture;
    CaptureOptions& options = capture.options;
    if (const std::optional<int> status = read_capture_options(argc - music_only, argv + music_only, music_only, options))
        return *status;
    std::string error;

    // The show reads res/ relative to the working directory; the output stays where it was named.
    std::error_code ec;
    capture.output = fs::absolute(options.output, ec);
    if (!fs::is_directory(fs::path(options.show_folder) / "res", ec)) {
        return fail("no res/ folder in the show folder " + options.show_folder);
    }
    // A show folder with its timeline text is captured as the text says today; segments and the
    // music, which may run side by side on one folder, only check.
    const ShowTracksUpdate tracks = update_show_tracks(options.show_folder, !options.segments && !music_only);
    if (!tracks.ok) return fail(tracks.message);
    if (!tracks.message.empty()) std::fprintf(stderr, "zeppelund-capture: %s\n", tracks.message.c_str());
    if (chdir(options.show_folder.c_str()) != 0) return fail("cannot enter the show folder " + options.show_folder);

    CapturePlan plan{options.from_seconds, options.fps, options.to_seconds, std::nullopt};
    CaptureMusic music;
    switch (decode_capture_music(music_file_path, options.from_seconds, music, error)) {
    case CaptureMusicOutcome::Decoded:
        plan.music_seconds = music.seconds;
        break;
    case CaptureMusicOutcome::Absent:
        std::fprintf(stderr, "zeppelund-capture: no %s: the capture is silent\n", music_file_path);
        break;
    case CaptureMusicOutcome::Failed:
        return fail(error);
    }
    capture_clock_set_plan(plan);
    show_core_start(capture_show_imports());
    if (!show_open().tracks) return fail("out of memory for the tracks");
    const ValueTrack* const scene_track = show_track(scene_track_index);
    if (!plan.to_seconds && !plan.music_seconds && !scene_track_reaches_end(scene_track)) {
        return fail("the show has no music, its scene track never ends it and no --to is given: nothing says where "
                    "to stop");
    }
    const std::int64_t plan_frames = count_capture_frames(plan, scene_track);
    if (plan_frames == 0) {
        return fail("nothing to capture: the show has ended (or its music has) by --from " + std::to_string(options.from_seconds));
    }
    if (options.count_frames) {
        std::printf("%lld\n", static_cast<long long>(plan_frames));
        return 0;
    }
    if (music_only) return run_music(capture.output, music, plan, plan_frames);
    capture.frames = options.segments
                         ? capture_segment_range(plan, plan_frames, scene_track, options.segment, options.segments)
                         : CaptureRange{0, plan_frames};
    capture.total_frames = capture.frames.end - capture.frames.first;
    if (capture.total_frames == 0) {
        return fail("nothing to capture in segment " + std::to_string(options.segment) + "/" +
                    std::to_string(options.segments) + ": the capture has only " + std::to_string(plan_frames) +
                    " frames");
    }

    capture.gl = offscreen_gl_open(options.width, options.height, options.samples, error);
    if (!capture.gl) return fail("no offscreen OpenGL: " + error);
    // Closed on every way out from here, a refused capture included.
    struct GlCloser {
        OffscreenGl* gl;
        ~GlCloser() { offscreen_gl_close(gl); }
    } gl_closer{capture.gl};
    if (!options.png_frames && !options.render_only) {
        capture.sws = sws_getContext(options.width, options.height, AV_PIX_FMT_RGBA, options.width, options.height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!capture.sws) return fail("cannot set up the colour conversion to yuv420p (swscale)");
    }
    struct SwsCloser {
        SwsContext* sws;
        ~SwsCloser() { sws_freeContext(sws); }
    } sws_closer{capture.sws};
    // The GL state the show draws its scenes in, for a desktop of the capture's size (the
    // letterbox rule and projection), and every picture.
    scene_set_projection(options.width, options.height);
    scene_set_gl_defaults();
    scene_set_shared_gl_state();
    texture_loader_run(nullptr);
    // The first frames may draw nothing; they show black, not whatever the framebuffer held.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    show_play();
    warm_up_scenes(capture_rows_before(plan, capture.frames.first));

    // The output is created last, so a capture refused above leaves nothing behind.
    bool made_folder = false;
    if (options.render_only) {
        stop_on_signals();
        render_only(capture);
        const bool finished = capture.frames_done.load() == capture.total_frames;
        print_summary(capture, seconds_since(capture.start), finished);
        return finished ? 0 : stopped_status();
    }
    if (options.png_frames) {
        capture.converting_threads = usable_cores();
        made_folder = !fs::exists(capture.output, ec);
        fs::create_directories(capture.output, ec);
        if (!fs::is_directory(capture.output, ec)) return fail("cannot create the folder " + capture.output.string());
    } else {
        // A segment is video only: its join adds the music once, encoded whole. The MP4 is
        // written beside the output and takes its place once finished.
        if (!file_save_begin(capture.output.string(), capture.mp4_file, error)) return fail(error);
        Mp4Settings settings{&capture.mp4_file, options.width, options.height, options.fps, options.crf,
                             options.preset, plan.music_seconds && !options.segments ? &music.pcm : nullptr,
                             nullptr,
                             options.segments ? format_segment_tag(make_segment_tag(capture, plan, plan_frames)) : ""};
        // x264 starts its threads as it opens: on a thread of the priority they are to have.
        std::thread([&] {
            run_this_thread_after_drawing();
            capture.mp4 = mp4_writer_open(settings, error);
        }).join();
        if (!capture.mp4) {
            file_save_discard(capture.mp4_file);
            return fail(error);
        }
    }

    stop_on_signals();
    run_pipeline(capture);
    bool ok = !capture.failed.load();
    error = capture.error;
    if (capture.mp4) {
        // The drain and the index's rewrite finish the file also when a stop came meanwhile.
        ok = mp4_writer_finish(capture.mp4, error) && ok;
        if (ok) ok = file_save_commit(capture.mp4_file, error);
        else file_save_discard(capture.mp4_file);
    }
    const double elapsed = seconds_since(capture.start);
    if (!ok) {
        // An unfinished MP4 never reaches the output; PNG frames already written are whole files
        // and stay.
        if (!capture.mp4 && made_folder && capture.frames_done.load() == 0) fs::remove(capture.output, ec);
        return fail(error);
    }
    // A stop that came after the last frame was drawn stopped nothing: the capture is whole. One
    // that came before leaves a whole file of the frames drawn, and says it was stopped.
    const bool finished = capture.frames_done.load() == capture.total_frames;
    print_summary(capture, elapsed, finished);
    return finished ? 0 : stopped_status();
}
