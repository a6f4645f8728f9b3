// Rendering music must not allocate: it runs in the audio callback, where a call into the heap
// can wait on a lock that another thread holds. This test binary counts every heap call the
// process makes while rendering, by standing in for malloc and its kin (glibc's own functions do
// the work), so it is built on its own.
#include "platform/music_source.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> heap_calls{0};
void count() {
    if (counting.load(std::memory_order_relaxed)) heap_calls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count_, std::size_t size) {
    count();
    return __libc_calloc(count_, size);
}
extern "C" void* realloc(void* pointer, std::size_t size) {
    count();
    return __libc_realloc(pointer, size);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    count();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;  // ENOMEM
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

TEST(MusicRender, AllocatesNothingWhilePlayingResamplingOrBreakingOff) {
    TempDir dir;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 44100; ++i) samples.push_back(static_cast<std::int16_t>(std::lround(9000 * std::sin(i * 0.05))));
    write_wav(dir / "tone.wav", 44100, 1, samples);
    ASSERT_TRUE(lame_encode(dir / "tone.wav", dir / "tone.mp3"));
    ASSERT_TRUE(lame_encode(dir / "tone.wav", dir / "tone48.mp3", "-b 64 --resample 48"));
    std::vector<std::uint8_t> bytes = read_bytes(dir / "tone.mp3");
    bytes.resize(bytes.size() * 2 / 3);
    write_bytes(dir / "broken.mp3", bytes);
    // Longer than what opening loads, so the source's loader thread runs while rendering.
    std::vector<std::int16_t> long_samples;
    for (int i = 0; i < 20 * 44100; ++i) long_samples.push_back(static_cast<std::int16_t>((i * 37) % 20000 - 10000));
    write_wav(dir / "long.wav", 44100, 1, long_samples);
    ASSERT_TRUE(lame_encode(dir / "long.wav", dir / "long.mp3"));
    ASSERT_GT(read_bytes(dir / "long.mp3").size(), 300000u);
    // WAV and Ogg Vorbis, at the device's rate and resampled, cut, and longer than what opening
    // loads; the long Ogg is music-like (a sweep and some noise with a click every half second,
    // so that its blocks change size and its pages grow and shrink).
    WavFixture wav;
    wav.channels = 1;
    wav.samples.assign(samples.begin(), samples.end());
    for (double& v : wav.samples) v /= 32768.0;
    write_bytes(dir / "tone.wav", encode_wav(wav));
    wav.rate_hz = 48000;
    write_bytes(dir / "tone48.wav", encode_wav(wav));
    wav.rate_hz = 44100;
    wav.samples.resize(20 * 44100, 0.1);
    std::vector<std::uint8_t> cut_wav = encode_wav(wav);
    cut_wav.resize(cut_wav.size() * 2 / 3);
    write_bytes(dir / "cut.wav", cut_wav);
    std::vector<float> music;
    std::uint32_t noise = 1;
    for (int i = 0; i < 30 * 44100; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = i / 44100.0;
        const double click = i % 22050 < 64 ? 0.8 : 0.0;
        const auto v = static_cast<float>(0.4 * std::sin(2 * M_PI * (100 * t + 40 * t * t)) + click +
                                          0.1 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5));
        music.push_back(v);
        music.push_back(-v);
    }
    write_bytes(dir / "long.ogg", encode_ogg_vorbis(44100, 2, music, 1.0f));
    ASSERT_GT(read_bytes(dir / "long.ogg").size(), 300000u);
    music.resize(2 * 44100);
    write_bytes(dir / "tone48.ogg", encode_ogg_vorbis(48000, 2, music));

    // libsndfile's compressed formats, and more channels mixed down.
    const std::string tone = dir / "tone48.wav";
    for (const char* const text : {"-ar 44100 tone.flac", "-ar 48000 tone48.flac", "-c:a libopus tone.opus",
                                    "-ar 44100 -c:a adpcm_ima_wav ima.wav", "-ar 44100 -af 'pan=5.1|c0=c0|c1=0.5*c0|c2=c0|c3=0.2*c0|c4=c0|c5=0.7*c0' six.wav"}) {
        const std::string made = text;
        const std::string name = made.substr(made.rfind(' ') + 1);
        const std::string options = made.substr(0, made.rfind(' '));
        ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + tone + "' " + options + " '" + (dir / name) + "'").c_str()), 0)
            << name;
    }
    for (const char* name : {"tone.mp3", "tone48.mp3", "broken.mp3", "long.mp3", "tone.wav", "tone48.wav", "cut.wav",
                             "long.ogg", "tone48.ogg", "tone.flac", "tone48.flac", "tone.opus", "ima.wav", "six.wav"}) {
        SCOPED_TRACE(name);
        MusicSource* source = music_source_open((dir / name).c_str(), 44100);
        ASSERT_NE(source, nullptr);
        static std::int16_t block[1024 * 2];
        std::int64_t music_frames = 0;
        heap_calls = 0;
        counting = true;
        // To the end and past it; a loader that is behind (on a busy machine) is waited for.
        for (int i = 0; i < 1400 || (!music_source_ended(*source) && i < 1400 * 1000); ++i) {
            const std::int32_t got = music_source_render(*source, block, 1024);
            music_frames += got;
            if (got == 0 && !music_source_ended(*source)) std::this_thread::yield();
        }
        counting = false;
        EXPECT_EQ(heap_calls.load(), 0);
        EXPECT_GT(music_frames, 20000) << "the check must cover real decoding";
        EXPECT_TRUE(music_source_ended(*source));
        music_source_close(source);
    }
    // The stand-in counts: opening a source does allocate.
    heap_calls = 0;
    counting = true;
    MusicSource* source = music_source_open((dir / "tone.mp3").c_str(), 44100);
    counting = false;
    EXPECT_GT(heap_calls.load(), 0);
    music_source_close(source);
}
