#include "platform/music_source.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

struct MusicSource {
    std::vector<unsigned char> file;  // the whole compressed file
    std::size_t offset = 0;           // libmpg123's read position in it
    mpg123_handle* decoder = nullptr;
    bool ended = false;
};

namespace {

// libmpg123 reads through these two, so decoding never waits on the disk.
mpg123_ssize_t read_memory(void* handle, void* buffer, size_t count) {
    auto* source = static_cast<MusicSource*>(handle);
    const std::size_t left = source->file.size() - source->offset;
    const std::size_t n = std::min(count, left);
    std::memcpy(buffer, source->file.data() + source->offset, n);
    source->offset += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seek_memory(void* handle, off_t offset, int whence) {
    auto* source = static_cast<MusicSource*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off_t>(source->offset);
    else if (whence == SEEK_END) base = static_cast<off_t>(source->file.size());
    else if (whence != SEEK_SET) return -1;
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(source->file.size())) return -1;
    source->offset = static_cast<std::size_t>(target);
    return target;
}

bool read_whole_file(const char* path, std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    unsigned char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok && !bytes.empty();
}

}  // namespace

MusicSource* music_source_open(const char* path, long rate_hz) {
    auto* source = new MusicSource{};
    int error = MPG123_OK;
    if (!read_whole_file(path, source->file) || !(source->decoder = mpg123_new(nullptr, &error))) {
        delete source;
        return nullptr;
    }
    mpg123_handle* decoder = source->decoder;
    // Quiet: the decoder must never write from the audio thread. ID3v2 tags are skipped, not
    // parsed, so no tag in mid-stream makes the decoder allocate while rendering.
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_SKIP_ID3V2, 0);
    mpg123_format_none(decoder);
    mpg123_format(decoder, rate_hz, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    const bool opened = mpg123_replace_reader_handle(decoder, read_memory, seek_memory, nullptr) == MPG123_OK &&
                        mpg123_open_handle(decoder, source) == MPG123_OK &&
                        mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK;
    if (!opened || rate != rate_hz || channels != 2 || encoding != MPG123_ENC_SIGNED_16) {
        mpg123_delete(decoder);
        delete source;
        return nullptr;
    }
    return source;
}

std::int32_t music_source_render(MusicSource& source, std::int16_t* out, std::int32_t frames) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const std::size_t wanted = static_cast<std::size_t>(std::max(frames, 0)) * 4;
    std::size_t filled = 0;
    // A decoder that keeps returning nothing without an error would spin forever; a few empty
    // turns in a row end the music instead.
    int empty_turns = 0;
    while (!source.ended && filled < wanted) {
        size_t got = 0;
        const int status = mpg123_read(source.decoder, bytes + filled, wanted - filled, &got);
        filled += got;
        if (status == MPG123_OK || status == MPG123_NEW_FORMAT) {
            empty_turns = got ? 0 : empty_turns + 1;
            if (empty_turns < 8) continue;
        }
        // The end, a break in the file or data that no longer decodes: silence from here on.
        source.ended = true;
    }
    std::memset(bytes + filled, 0, wanted - filled);
    return static_cast<std::int32_t>(filled / 4);
}

bool music_source_ended(const MusicSource& source) { return source.ended; }
