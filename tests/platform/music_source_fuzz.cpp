// libFuzzer target for the music readers (MP3, WAV, Ogg Vorbis, told by the content): any bytes as
// a music file must open or fail cleanly, and an opened one must render (music, then silence) and
// seek without crashing or spinning.
#include "platform/music_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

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
    MusicSource* source = music_source_open(file_path.c_str(), 44100);
    if (!source) return 0;
    static std::int16_t block[1024 * 2];
    for (int i = 0; i < 64 && !music_source_ended(*source); ++i) {
        const std::int32_t music = music_source_render(*source, block, 1024);
        if (music < 0 || music > 1024) std::abort();
    }
    // A seek back into the music (the whole file is small enough to be in memory already), and
    // rendering from there.
    if (music_source_seek(*source, 100)) {
        const std::int32_t music = music_source_render(*source, block, 1024);
        if (music < 0 || music > 1024) std::abort();
    }
    music_source_close(source);
    return 0;
}
