// libFuzzer target for the music readers (MP3, Ogg Vorbis, and libsndfile's formats, told by the
// content): any bytes as a music file must open or fail cleanly, and an opened one must render
// (music, then silence: up to six seconds at 44.1 kHz) and seek without crashing or spinning. What
// renders to the end must agree with the length the source tells (where it tells one for a format
// that is not MP3, whose length is an estimate): never more, and exactly that much unless the
// source says the file failed. Inputs over the first 256 KiB reach the loader thread and seeks
// into what it loaded. The rate conversion has a target of its own: here it is built without
// coverage feedback (music_source_fuzz.ignore), which would make it most of every input's time.
#include "platform/music_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int file_descriptor = -1;
std::string file_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file_descriptor = memfd_create("music", 0);
    file_path = "/proc/self/fd/" + std::to_string(file_descriptor);
    return file_descriptor >= 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(file_descriptor, 0) != 0 || pwrite(file_descriptor, data, size, 0) < 0) std::abort();
    std::string refusal;
    MusicSource* source = music_source_open(file_path.c_str(), 44100, &refusal);
    if (!source) {
        if (refusal.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const std::string_view kind = music_format_of(data, size);
    const bool exact_length = !kind.empty() && kind != "MP3";
    music_source_finish_loading(*source);  // rendering must not meet a loader that is behind
    const std::int64_t length = music_source_length_frames(*source);
    static std::int16_t block[4096 * 2];
    std::int64_t rendered = 0;
    for (int i = 0; i < 64 && !music_source_ended(*source); ++i) {
        const std::int32_t music = music_source_render(*source, block, 4096);
        if (music < 0 || music > 4096) std::abort();
        rendered += music;
    }
    if (exact_length && length >= 0 && music_source_ended(*source)) {
        if (rendered > length) std::abort();
        if (rendered < length && !music_source_failed(*source)) std::abort();
    }
    // A seek back into the music, and rendering from there.
    if (music_source_seek(*source, 100)) {
        const std::int32_t music = music_source_render(*source, block, 1024);
        if (music < 0 || music > 1024) std::abort();
    }
    music_source_close(source);
    return 0;
}
