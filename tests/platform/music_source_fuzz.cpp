// libFuzzer target for the music readers (MP3, Ogg Vorbis, and libsndfile's formats, told by the
// content): any bytes as a music file must open or fail cleanly, and an opened one must render
// (its start, then after a seek its end, then silence) and seek without crashing or spinning. What
// renders to the end must agree with the length the source tells (where it tells one for a format
// that is not MP3, whose length is an estimate): never more, and exactly that much unless the
// source says the file failed. Inputs over the first 256 KiB reach the loader thread and seeks
// into what it loaded. The rate conversion has a target of its own: here it is built without
// coverage feedback (music_source_fuzz.ignore), which would make it most of every input's time,
// and a file at an odd rate (which a damaged header mostly is) is opened at its own rate: the
// filter from such a rate to 44.1 kHz has 4096 rows, whose making would take most of the time
// again. The files at the usual rates are converted to 44.1 kHz.
#include "platform/music_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>

#include "platform/music_sndfile.h"
#include "tests/support/memory_music_reader.h"

namespace {

int file_descriptor = -1;
std::string file_path;

constexpr long device_rate_hz = 44100;

// The rate the file of kind `kind` tells (0 when it tells none): an Ogg Vorbis's from its first
// packet, the others' through libsndfile.
long file_rate_hz(const std::uint8_t* data, std::size_t size, std::string_view kind) {
    if (kind.empty() || kind == "MP3" || kind == "Ogg" || kind == "Ogg FLAC") return 0;
    if (kind == "Ogg Vorbis") {
        const std::size_t rate_at = 27 + std::size_t{data[26]} + 12;
        std::uint32_t rate = 0;
        if (size >= rate_at + 4) std::memcpy(&rate, data + rate_at, 4);
        return static_cast<long>(rate);
    }
    MemoryMusicBytes bytes{data, static_cast<std::int64_t>(size)};
    std::string refusal;
    MusicSndfile* file = music_sndfile_open(memory_music_reader(bytes), refusal);
    const long rate = file ? music_sndfile_rate_hz(*file) : 0;
    music_sndfile_close(file);
    return rate;
}

// The usual rates' filters to 44.1 kHz have at most 441 rows (8 and 16 kHz; 147 from 48 kHz).
bool usual_rate(long rate_hz) { return rate_hz <= 0 || device_rate_hz / std::gcd(rate_hz, device_rate_hz) <= 441; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file_descriptor = memfd_create("music", 0);
    file_path = "/proc/self/fd/" + std::to_string(file_descriptor);
    return file_descriptor >= 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(file_descriptor, 0) != 0 || pwrite(file_descriptor, data, size, 0) < 0) std::abort();
    const std::string_view kind = music_format_of(data, size);
    const long file_rate = file_rate_hz(data, size, kind);
    std::string refusal;
    MusicSource* source =
        music_source_open(file_path.c_str(), usual_rate(file_rate) ? device_rate_hz : file_rate, &refusal);
    if (!source) {
        if (refusal.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const bool exact_length = !kind.empty() && kind != "MP3";
    music_source_finish_loading(*source);  // rendering must not meet a loader that is behind
    const std::int64_t length = music_source_length_frames(*source);
    // The music's first blocks, then (when it goes on and tells its length) a seek to two blocks
    // before its end and the rest of it: its start and its end, as a straight decode gives them,
    // without the middle that would be most of every input's time.
    constexpr std::int32_t block_frames = 4096;
    static std::int16_t block[block_frames * 2];
    std::int64_t position = 0;  // the next frame's place in the music, while rendering from a known one
    const auto render_blocks = [&](int blocks) {
        for (int i = 0; i < blocks && !music_source_ended(*source); ++i) {
            const std::int32_t music = music_source_render(*source, block, block_frames);
            if (music < 0 || music > block_frames) std::abort();
            position += music;
        }
    };
    render_blocks(4);
    const std::int64_t tail = length - 2 * block_frames;
    bool placed = true;
    if (!music_source_ended(*source) && length >= 0 && tail > position) {
        placed = music_source_seek(*source, tail);
        position = tail;
    }
    render_blocks(4);
    if (exact_length && length >= 0 && placed && music_source_ended(*source)) {
        if (position > length) std::abort();
        if (position < length && !music_source_failed(*source)) std::abort();
    }
    // A seek back into the music, and rendering from there.
    if (music_source_seek(*source, 100)) {
        const std::int32_t music = music_source_render(*source, block, 1024);
        if (music < 0 || music > 1024) std::abort();
    }
    music_source_close(source);
    return 0;
}
