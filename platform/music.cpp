#include "platform/music.h"

#include "platform/monotonic_clock.h"
#include "platform/music_clicks.h"
#include "platform/music_source.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <vector>

// A sanitizer's leak checker, when one is linked in (null otherwise): told which objects live until
// the process ends on purpose, so that only real leaks are reported.
extern "C" void __lsan_ignore_object(const void* object) __attribute__((weak));

namespace {

// 1024 frames a callback: about 23 ms at 44.1 kHz, a common period that desktop sound servers
// take without complaint and that keeps the heard position within a frame or two of the picture.
constexpr Uint16 callback_frames = 1024;

// What the audio callback publishes, as a sequence lock: the callback is the only writer, the
// main thread retries its read while a write is under way. Neither side ever waits on the other.
struct PublishedCounters {
    std::atomic<std::uint32_t> sequence{0};
    std::atomic<std::int64_t> frames_handed{0};
    std::atomic<double> callback_seconds{0.0};
    std::atomic<std::int64_t> stand_in_frames{0};
};

struct MusicPlayer {
    // Main thread only.
    SDL_AudioDeviceID device = 0;
    MusicClockDevice clock_device;
    MusicSource* music = nullptr;  // what music_open_file opened, for playback; never closed
    bool play_called = false;
    double play_seconds = 0.0;   // the wall clock's start, or the latest restart's
    double start_seconds = 0.0;  // the music position the clock (re)started at
    bool paused = false;
    double paused_seconds = 0.0;  // the position while paused
    MusicClockSmoother smoother;

    // Shared with the audio callback: `source` is stored before `playing` is raised. Seeks and
    // pauses change `source`, `held` and the callback's counter under the device's lock.
    std::atomic<MusicSource*> source{nullptr};
    std::atomic<bool> playing{false};
    std::atomic<bool> held{false};  // paused: silence, and the counters stand still
    PublishedCounters counters;
    std::int64_t callback_frames_handed = 0;    // audio thread only
    std::int64_t callback_stand_in_frames = 0;  // audio thread only
    // The music's frame the next callback renders first, for the clicks: set with a seek under
    // the device's lock, counted on by the callback.
    std::int64_t callback_music_frame = 0;
    // The metronome's clicks (the caller's list), set under the device's lock; none: count 0.
    const MusicClick* clicks = nullptr;
    std::size_t click_count = 0;
    // A scrubbing grain while held: set by the main thread under the device's lock, played out by
    // the callback (which SDL runs under that lock). The clock's counters stand still meanwhile.
    std::int32_t grain_frames = 0;
    std::int32_t grain_left = 0;
    std::atomic<double> grain_started_seconds{0.0};
};

MusicPlayer player;

void publish(PublishedCounters& counters, const MusicClockSample& sample) {
    const std::uint32_t sequence = counters.sequence.load(std::memory_order_relaxed);
    counters.sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    counters.frames_handed.store(sample.frames_handed, std::memory_order_relaxed);
    counters.callback_seconds.store(sample.callback_seconds, std::memory_order_relaxed);
    counters.stand_in_frames.store(sample.stand_in_frames, std::memory_order_relaxed);
    counters.sequence.store(sequence + 2, std::memory_order_release);
}

MusicClockSample read_published(const PublishedCounters& counters) {
    for (;;) {
        const std::uint32_t before = counters.sequence.load(std::memory_order_acquire);
        MusicClockSample sample{counters.frames_handed.load(std::memory_order_relaxed),
                                counters.callback_seconds.load(std::memory_order_relaxed),
                                counters.stand_in_frames.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint32_t after = counters.sequence.load(std::memory_order_relaxed);
        if (before == after && before % 2 == 0) return sample;
    }
}

// SDL's audio thread. Only decodes into the device's buffer and publishes the counters.
// A grain's frames into the buffer, faded in and out over a few milliseconds so that its edges
// do not click; silence after it.
void render_grain(MusicSource& source, std::int16_t* out, std::int32_t frames) {
    const std::int32_t count = std::min(frames, player.grain_left);
    const std::int32_t done = player.grain_frames - player.grain_left;
    if (done == 0) player.grain_started_seconds.store(monotonic_seconds(), std::memory_order_relaxed);
    music_source_render(source, out, count);
    const std::int32_t fade = std::max(player.grain_frames / 8, 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t at = done + i;
        const float gain = std::min({1.0f, static_cast<float>(at) / fade,
                                     static_cast<float>(player.grain_frames - at) / fade});
        out[2 * i] = static_cast<std::int16_t>(out[2 * i] * gain);
        out[2 * i + 1] = static_cast<std::int16_t>(out[2 * i + 1] * gain);
    }
    std::memset(out + 2 * count, 0, static_cast<std::size_t>(frames - count) * 4);
    player.grain_left -= count;
}

void audio_callback(void*, Uint8* buffer, int length) {
    if (!player.playing.load(std::memory_order_acquire) || player.held.load(std::memory_order_relaxed)) {
        if (player.playing.load(std::memory_order_relaxed) && player.grain_left > 0) {
            render_grain(*player.source.load(std::memory_order_relaxed), reinterpret_cast<std::int16_t*>(buffer),
                         length / 4);
            return;
        }
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        return;
    }
    const std::int32_t frames = length / 4;
    MusicSource& source = *player.source.load(std::memory_order_relaxed);
    const std::int32_t music_frames = music_source_render(source, reinterpret_cast<std::int16_t*>(buffer), frames);
    music_clicks_mix({player.clicks, player.click_count}, player.callback_music_frame,
                     reinterpret_cast<std::int16_t*>(buffer), frames, static_cast<long>(player.clock_device.rate_hz));
    // Past the music's end the frames count on; music not loaded yet is not music time.
    player.callback_music_frame += music_source_ended(source) ? frames : music_frames;
    // After the music has ended the silence counts on, so the clock keeps running; silence in
    // place of music not loaded yet does not.
    player.callback_frames_handed += frames;
    player.callback_stand_in_frames += music_clock_stand_in_frames(frames, music_frames, music_source_ended(source));
    publish(player.counters, {player.callback_frames_handed, monotonic_seconds(), player.callback_stand_in_frames});
}

}  // namespace

bool music_init(int rate_hz) {
    // A second call starts afresh, with whichever driver SDL picks now. Once the device is
    // closed its callback no longer runs, so the shared state can be reset.
    if (player.device) {
        SDL_CloseAudioDevice(player.device);
        player.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        player.playing.store(false);
        player.held.store(false);
        player.source.store(nullptr);
        player.callback_frames_handed = 0;
        player.callback_stand_in_frames = 0;
        player.callback_music_frame = 0;
        player.clicks = nullptr;
        player.click_count = 0;
        publish(player.counters, {});
    }
    player.play_called = false;
    player.music = nullptr;
    player.start_seconds = 0.0;
    player.paused = false;
    player.smoother = {};
    player.clock_device = {static_cast<double>(rate_hz), callback_frames};
    if (rate_hz <= 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = rate_hz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = callback_frames;
    wanted.callback = audio_callback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the callback always
    // sees 16-bit stereo at our rate and our period.
    player.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!player.device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    player.clock_device = {static_cast<double>(obtained.freq), obtained.samples,
                           music_clock_held_periods_for_driver(driver != nullptr ? driver : "")};
    return true;
}

bool music_open_file(const char* path) {
    if (player.play_called) return false;
    // Decoded at the device's rate; without a device at the rate music_init was asked for.
    player.music = music_source_open(path, static_cast<long>(player.clock_device.rate_hz));
    if (!player.music) return false;
    // Never closed: the audio thread may render it until the process ends.
    if (__lsan_ignore_object) __lsan_ignore_object(player.music);
    return true;
}

void music_start() {
    if (player.device) SDL_PauseAudioDevice(player.device, 0);
}

void music_play() {
    // One playback from the start; there is no restart.
    if (player.play_called) return;
    player.play_called = true;
    player.play_seconds = monotonic_seconds();
    if (!player.device || !player.music) return;
    player.source.store(player.music, std::memory_order_relaxed);
    player.playing.store(true, std::memory_order_release);
}

namespace {

double running_position() {
    const double now = monotonic_seconds();
    if (!player.playing.load(std::memory_order_relaxed)) return player.start_seconds + (now - player.play_seconds);
    const double heard = music_clock_heard_seconds(read_published(player.counters), player.clock_device, now);
    return player.start_seconds + music_clock_smooth(player.smoother, heard, now);
}

// The clock starts again at `seconds` as it started at 0: the counters from zero, a fresh
// smoother (which holds the position until the new music is heard), the source at that sample.
void restart_at(double seconds, bool hold) {
    player.start_seconds = seconds;
    player.play_seconds = monotonic_seconds();
    player.smoother = {};
    if (!player.playing.load(std::memory_order_relaxed)) return;
    MusicSource& source = *player.source.load(std::memory_order_relaxed);
    // The disk is waited for here, outside the lock: under it the audio callback would wait too.
    music_source_finish_loading(source);
    SDL_LockAudioDevice(player.device);
    music_source_seek(source, std::llround(seconds * player.clock_device.rate_hz));
    player.callback_music_frame = std::llround(seconds * player.clock_device.rate_hz);
    player.callback_frames_handed = 0;
    player.callback_stand_in_frames = 0;
    player.grain_left = 0;
    publish(player.counters, {});
    player.held.store(hold, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(player.device);
}

}  // namespace

double music_position_seconds() {
    if (!player.play_called) return 0.0;
    return player.paused ? player.paused_seconds : running_position();
}

void music_seek_seconds(double seconds) {
    if (!player.play_called) return;
    seconds = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (player.paused) player.paused_seconds = seconds;
    restart_at(seconds, player.paused);
}

void music_set_paused(bool paused) {
    if (!player.play_called || paused == player.paused) return;
    // Both ways the source is put at the sample where the position stands: the device has
    // rendered ahead of what was heard, and resuming must not skip that.
    if (paused) player.paused_seconds = running_position();
    player.paused = paused;
    restart_at(player.paused_seconds, paused);
}

bool music_paused() { return player.paused; }

void music_play_grain(double position_seconds, double grain_seconds) {
    if (!player.play_called || !player.paused || !player.playing.load(std::memory_order_relaxed)) return;
    const double rate = player.clock_device.rate_hz;
    const double seconds = std::isfinite(position_seconds) ? std::max(position_seconds, 0.0) : 0.0;
    const auto frames = static_cast<std::int32_t>(std::clamp(grain_seconds, 0.0, 1.0) * rate);
    MusicSource& source = *player.source.load(std::memory_order_relaxed);
    music_source_finish_loading(source);
    SDL_LockAudioDevice(player.device);
    music_source_seek(source, std::llround(seconds * rate));
    player.grain_frames = frames;
    player.grain_left = frames;
    SDL_UnlockAudioDevice(player.device);
}

double music_grain_started_seconds() { return player.grain_started_seconds.load(std::memory_order_relaxed); }

MusicSource* music_replace_source(MusicSource* source) {
    if (!player.play_called || !player.music || source == nullptr) return nullptr;
    const double position = music_position_seconds();
    MusicSource* old = player.music;
    player.music = source;
    if (player.playing.load(std::memory_order_relaxed)) {
        SDL_LockAudioDevice(player.device);
        player.source.store(source, std::memory_order_relaxed);
        SDL_UnlockAudioDevice(player.device);
        restart_at(position, player.paused);
    }
    return old;
}

void music_set_clicks(const MusicClick* clicks, std::size_t count) {
    if (!player.device) return;
    SDL_LockAudioDevice(player.device);
    player.clicks = count > 0 ? clicks : nullptr;
    player.click_count = clicks ? count : 0;
    SDL_UnlockAudioDevice(player.device);
}

long music_rate_hz() { return static_cast<long>(player.clock_device.rate_hz); }

MusicClockSample music_published_counters() { return read_published(player.counters); }
