// Figures for the music clock: plays a generated tone through the dummy audio driver (or the
// real default device with --device) and reads the position the way the show's frames do,
// every 10 ms, then prints the row step per frame against wall time: mean and jitter. With --open
// it prints instead how long opening a music file takes before the show can start: a short tone
// at 48 kHz (resampled to the device's 44.1 kHz), and the same file with an encoder tag that
// claims far more frames than it holds. With --decode it prints how fast each kind of music
// decodes to 44.1 kHz stereo: 120 s of a noisy sweep as MP3, WAV, Ogg Vorbis and FLAC, at 44.1 kHz
// and at 48 kHz (resampled), as times real time on one core, beside the peer decoders on the same
// file at its own rate (mpg123, ffmpeg, oggdec; their start-up, measured on a 0.1 s file, taken
// off) and our rate as a share of theirs.
//   build/music_clock_figures [seconds] [--device]
//   build/music_clock_figures --open
//   build/music_clock_figures --decode
#include "platform/music.h"
#include "platform/monotonic_clock.h"
#include "platform/music_source.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"
#include "timeline/track_catalogue.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct Stats {
    double mean = 0.0, deviation = 0.0, min = 0.0, max = 0.0;
};

Stats stats(const std::vector<double>& values) {
    Stats s{0.0, 0.0, values.empty() ? 0.0 : values[0], values.empty() ? 0.0 : values[0]};
    for (double v : values) {
        s.mean += v;
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
    }
    s.mean /= static_cast<double>(std::max<std::size_t>(values.size(), 1));
    for (double v : values) s.deviation += (v - s.mean) * (v - s.mean);
    s.deviation = std::sqrt(s.deviation / static_cast<double>(std::max<std::size_t>(values.size(), 1)));
    return s;
}

// Best of a few opens, in milliseconds; -1 when the file does not open.
double open_milliseconds(const std::string& path) {
    double best = -1.0;
    for (int i = 0; i < 5; ++i) {
        const double start = monotonic_seconds();
        MusicSource* source = music_source_open(path.c_str(), 44100);
        const double elapsed = (monotonic_seconds() - start) * 1000.0;
        if (source == nullptr) return -1.0;
        music_source_close(source);
        best = best < 0.0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

int print_open_times() {
    TempDir dir;
    const std::string honest = dir / "tone.mp3";
    if (!write_lying_tag_mp3(honest, 10)) {
        std::fprintf(stderr, "lame failed\n");
        return 1;
    }
    std::printf("opening a music file for 44.1 kHz (best of 5):\n");
    std::printf("  0.2 s at 48 kHz, tag claims 10 frames:        %8.3f ms\n", open_milliseconds(honest));
    for (const std::uint32_t claimed : {1000000u, 100000000u, 0xFFFFFFFFu}) {
        const std::string lying = dir / "lying.mp3";
        write_lying_tag_mp3(lying, claimed);
        std::printf("  the same, tag claims %10u frames:      %8.3f ms\n", claimed, open_milliseconds(lying));
    }
    return 0;
}

// Opens and decodes the whole file the way the capture does (loaded first, then rendered in large
// blocks): the best of three runs' wall time in seconds, and the frames; -1 when it does not open.
double decode_seconds(const std::string& path, std::int64_t& frames) {
    double best = -1.0;
    static std::int16_t block[8192 * 2];
    for (int run = 0; run < 3; ++run) {
        const double start = monotonic_seconds();
        MusicSource* source = music_source_open(path.c_str(), 44100);
        if (source == nullptr) return -1.0;
        music_source_finish_loading(*source);
        frames = 0;
        while (!music_source_ended(*source)) frames += music_source_render(*source, block, 8192);
        music_source_close(source);
        const double elapsed = monotonic_seconds() - start;
        best = best < 0.0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

// The best of three runs of a peer decoder's command on `path`, less the best of three on `short_path`
// (its start-up); -1 when it fails.
double peer_seconds(const std::string& command, const std::string& path, const std::string& short_path) {
    const auto best_of_three = [&](const std::string& file) {
        double best = -1.0;
        for (int run = 0; run < 3; ++run) {
            const double start = monotonic_seconds();
            if (std::system((command + " '" + file + "' >/dev/null 2>&1").c_str()) != 0) return -1.0;
            const double elapsed = monotonic_seconds() - start;
            best = best < 0.0 ? elapsed : std::min(best, elapsed);
        }
        return best;
    };
    const double whole = best_of_three(path);
    const double start_up = best_of_three(short_path);
    return whole < 0.0 || start_up < 0.0 ? -1.0 : std::max(whole - start_up, 1e-6);
}

bool write_music(const TempDir& dir, const std::string& name, int rate, double seconds) {
    std::vector<std::int16_t> pcm;
    std::uint32_t noise = 1;
    for (int i = 0; i < static_cast<int>(seconds * rate); ++i) {
        const double t = static_cast<double>(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double v =
            0.4 * std::sin(2 * M_PI * (100 * t + 20 * t * t)) + 0.05 * ((noise >> 8) / double(1 << 24) - 0.5);
        pcm.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
        pcm.push_back(static_cast<std::int16_t>(std::lround(-v * 32767)));
    }
    const std::string wav = dir / (name + ".wav");
    std::vector<float> samples(pcm.begin(), pcm.end());
    for (float& v : samples) v /= 32768.0f;
    return write_wav(wav, rate, 2, pcm) && lame_encode(wav, dir / (name + ".mp3"), "-b 192") &&
           write_bytes(dir / (name + ".ogg"), encode_ogg_vorbis(rate, 2, samples, 0.5f)) &&
           std::system(("ffmpeg -v error -i '" + wav + "' -y '" + (dir / (name + ".flac")) + "'").c_str()) == 0;
}

int print_decode_speeds() {
    TempDir dir;
    constexpr double seconds = 120.0;
    std::printf("decoding %.0f s of music to 44.1 kHz stereo, whole (best of 3), beside peer decoders at the "
                "file's rate:\n",
                seconds);
    struct Peer {
        const char* name;
        const char* command;
    };
    const Peer ffmpeg{"ffmpeg", "ffmpeg -v error -f s16le -y /dev/null -i"};
    const Peer mpg123{"mpg123", "mpg123 -q -s"};
    const Peer oggdec{"oggdec", "oggdec -Q -R -o /dev/null"};
    for (const int rate : {44100, 48000}) {
        const std::string name = "music" + std::to_string(rate);
        if (!write_music(dir, name, rate, seconds) || !write_music(dir, name + "-short", rate, 0.1)) {
            std::fprintf(stderr, "making the music files failed (lame, ffmpeg)\n");
            return 1;
        }
        const struct {
            const char* kind;
            const char* extension;
            std::vector<Peer> peers;
        } kinds[] = {{"MP3 192 kbit/s", ".mp3", {mpg123, ffmpeg}},
                     {"WAV 16-bit", ".wav", {ffmpeg}},
                     {"Ogg Vorbis q5", ".ogg", {oggdec, ffmpeg}},
                     {"FLAC", ".flac", {ffmpeg}}};
        for (const auto& k : kinds) {
            const std::string path = dir / (name + k.extension);
            std::int64_t frames = 0;
            const double elapsed = decode_seconds(path, frames);
            if (elapsed < 0.0) {
                std::printf("  %-15s %5.1f kHz: refused\n", k.kind, rate / 1000.0);
                continue;
            }
            std::printf("  %-15s %5.1f kHz: %8.1f ms, %7.0fx real time (%lld frames)", k.kind, rate / 1000.0,
                        elapsed * 1000.0, seconds / elapsed, static_cast<long long>(frames));
            for (const Peer& peer : k.peers) {
                const double theirs = peer_seconds(peer.command, path, dir / (name + "-short" + k.extension));
                if (theirs < 0.0) std::printf("; %s failed", peer.name);
                else std::printf("; %s %7.0fx, ours %.2f of it", peer.name, seconds / theirs, theirs / elapsed);
            }
            std::printf("\n");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: music_clock_figures [SECONDS] [--device] | --open | --decode\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s", usage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--open") == 0) return print_open_times();
    if (argc == 2 && std::strcmp(argv[1], "--decode") == 0) return print_decode_speeds();
    double seconds = 10.0;
    bool real_device = false;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const double given = std::strtod(argv[i], &end);
        if (std::strcmp(argv[i], "--device") == 0) {
            real_device = true;
        } else if (end != argv[i] && *end == '\0') {
            seconds = std::max(1.0, given);
        } else {
            std::fprintf(stderr, "music_clock_figures: unknown argument '%s'\n%s", argv[i], usage);
            return 2;
        }
    }
    if (!real_device) setenv("SDL_AUDIODRIVER", "dummy", 1);

    TempDir dir;
    if (!write_tone_mp3(dir / "tone.mp3", seconds + 1, 6000.0)) {
        std::fprintf(stderr, "lame failed\n");
        return 1;
    }
    if (!music_init(44100)) {
        std::fprintf(stderr, "no audio device\n");
        return 1;
    }
    music_open_file((dir / "tone.mp3").c_str());
    music_start();
    const double play_wall = monotonic_seconds();
    music_play();

    // As the show's frame: read the clock, turn it into a row, sleep 10 ms.
    std::vector<double> row_steps, wall_row_steps, row_errors;
    double first_heard_wall = -1.0, previous_row = 0.0, previous_wall = play_wall, backwards = 0.0;
    double first_row = 0.0;
    MusicClockSample first_counters{}, last_counters{};
    while (monotonic_seconds() - play_wall < seconds) {
        const double row = music_position_seconds() * rows_per_second;
        const double now = monotonic_seconds();
        if (row > 0.0) {
            if (first_heard_wall < 0.0) {
                first_heard_wall = now;
                first_row = row;
                first_counters = music_published_counters();
            } else {
                row_steps.push_back(row - previous_row);
                wall_row_steps.push_back((now - previous_wall) * rows_per_second);
                row_errors.push_back((row - first_row) - (now - first_heard_wall) * rows_per_second);
            }
            last_counters = music_published_counters();
        }
        backwards = std::max(backwards, previous_row - row);
        previous_row = row;
        previous_wall = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<double> step_differences;
    for (std::size_t i = 0; i < row_steps.size(); ++i) step_differences.push_back(row_steps[i] - wall_row_steps[i]);
    const Stats step = stats(row_steps);
    const Stats wall_step = stats(wall_row_steps);
    const Stats difference = stats(step_differences);
    const Stats drift = stats(row_errors);
    const double device_pace = static_cast<double>(last_counters.frames_handed - first_counters.frames_handed) /
                               44100.0 / (last_counters.callback_seconds - first_counters.callback_seconds);
    std::printf("audio: %s, %.0f s, %zu frames of 10 ms\n", real_device ? "default device" : "SDL dummy driver",
                seconds, row_steps.size() + 1);
    std::printf("first sound heard after play: %.1f ms\n", (first_heard_wall - play_wall) * 1000.0);
    std::printf("row step per frame:      mean %.4f  sd %.4f  min %.4f  max %.4f rows\n", step.mean, step.deviation,
                step.min, step.max);
    std::printf("wall time per frame x20: mean %.4f  sd %.4f rows\n", wall_step.mean, wall_step.deviation);
    std::printf("row step - wall step:    mean %+.5f  sd %.5f  min %+.5f  max %+.5f rows\n", difference.mean,
                difference.deviation, difference.min, difference.max);
    std::printf("row - wall since start:  mean %+.4f  sd %.4f  min %+.4f  max %+.4f rows\n", drift.mean,
                drift.deviation, drift.min, drift.max);
    std::printf("device pace %.4f of real time; largest step backwards %.6f rows\n", device_pace, backwards);
    return 0;
}
