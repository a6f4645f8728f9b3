/*
 * Reads a music file to its end and hands back its samples from a starting time on, with the
 * length of the whole. Once opened, the source is loaded, drained chunk by chunk and closed on
 * each way out, and the caller's music is written only on success.
 */
#include "tools/capture/capture_music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/file_read.h"
#include "platform/music_source.h"
#include "tools/capture/mp4_writer.h"

CaptureMusicOutcome decode_capture_music(const char* path, double from_seconds, CaptureMusic& music,
                                         std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return CaptureMusicOutcome::Absent;
    MusicSource* source = music_source_open(path, mp4_audio_rate);
    if (!source) {
        const std::string problem = file_problem(path);
        error = std::string("cannot read the music ") + path + ": " + (problem.empty() ? "no music the show plays (MP3, WAV, Ogg Vorbis)" : problem);
        return CaptureMusicOutcome::Failed;
    }
    // Rendering takes a short block for the music's end while the loader is behind; waiting for
    // the whole file first leaves only the true end (or a decoding error) to stop it.
    if (!music_source_finish_loading(*source)) {
        music_source_close(source);
        error = std::string("cannot read the music ") + path + " to its end";
        return CaptureMusicOutcome::Failed;
    }
    constexpr std::int32_t chunk = 8192;
    std::vector<std::int16_t> all;
    while (!music_source_ended(*source)) {
        const std::size_t at = all.size();
        // Room for a full chunk of stereo pairs, cut back below to what was rendered: after 5000
        // pairs, the 16384 new values shrink to 10000.
        all.resize(at + chunk * 2);
        const std::int32_t got = music_source_render(*source, all.data() + at, chunk);
        all.resize(at + static_cast<std::size_t>(got) * 2);
    }
    // Asked before the close, which ends the source's life.
    const bool failed = music_source_failed(*source);
    music_source_close(source);
    if (failed) {
        char at[32];
        std::snprintf(at, sizeof at, "%.2f", static_cast<double>(all.size() / 2) / mp4_audio_rate);
        error = std::string("the music ") + path + " stops decoding at " + at + " s";
        return CaptureMusicOutcome::Failed;
    }
    music.seconds = static_cast<double>(all.size() / 2) / mp4_audio_rate;
    // Rounded to a whole pair before doubling, so the cut cannot swap left and right: 1.5 s is
    // 66150 pairs, 132300 values. A start past the end leaves pcm empty.
    const auto skip = static_cast<std::size_t>(std::llround(from_seconds * mp4_audio_rate)) * 2;
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())));
    music.pcm = std::move(all);
    return CaptureMusicOutcome::Decoded;
}
