#include "platform/music_source.h"

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/file_read.h"

// The compressed file is loaded into memory front to back: the first part while opening, the
// rest on a loader thread of its own, so that opening a long file does not hold up start-up and
// the rendering thread only ever copies from memory.
struct MusicSource {
    int descriptor = -1;                      // open while loading
    std::atomic<std::size_t> size{0};         // from the file system; less if the file ends early
    std::unique_ptr<unsigned char[]> bytes;   // size bytes
    std::atomic<std::size_t> loaded{0};       // bytes [0, loaded) hold the file's data
    std::atomic<bool> complete{false};        // nothing more will be loaded
    std::atomic<bool> broke_off{false};       // the file ended early or could not be read to its end
    bool opening = true;                      // reads may load synchronously (opening thread)
    std::thread loader;
    std::size_t offset = 0;                   // libmpg123's read position
    mpg123_handle* decoder = nullptr;
    bool ended = false;
    bool decode_failed = false;               // mpg123_read reported an error, not the end
};

namespace {

constexpr std::size_t first_load_bytes = std::size_t{1} << 18;  // 256 KiB: 16 s at 128 kbit/s
constexpr std::size_t loader_chunk_bytes = std::size_t{1} << 18;
constexpr std::size_t max_file_bytes = std::size_t{1} << 29;     // 512 MiB: no music is longer
// libmpg123 reads a frame at a time (under 3 KiB); rendering stops short of the loaded end by
// more than that, so a read never meets the end of what is loaded before the file's end.
constexpr std::size_t read_margin_bytes = std::size_t{1} << 14;
// The smallest MPEG audio frame there is: Layer III at 8 kbit/s and 24 kHz, 24 bytes.
constexpr std::size_t min_frame_bytes = 24;

std::atomic<bool> loader_held{false};

// Loads the file up to `end` (or its real end), then publishes what is loaded.
void load_until(MusicSource& source, std::size_t end) {
    std::size_t loaded = source.loaded.load(std::memory_order_relaxed);
    while (loaded < end) {
        const std::int64_t n = file_read_at(source.descriptor, source.bytes.get() + loaded,
                                            std::min(end - loaded, loader_chunk_bytes), loaded);
        if (n <= 0) {
            // The file is shorter than it was, or unreadable from here: it ends where it broke off.
            source.broke_off.store(true, std::memory_order_relaxed);
            source.size.store(loaded, std::memory_order_relaxed);
            source.loaded.store(loaded, std::memory_order_release);
            source.complete.store(true, std::memory_order_release);
            return;
        }
        loaded += static_cast<std::size_t>(n);
        source.loaded.store(loaded, std::memory_order_release);
    }
    if (loaded >= source.size.load(std::memory_order_relaxed)) source.complete.store(true, std::memory_order_release);
}

// libmpg123 reads and seeks through these two.
mpg123_ssize_t read_memory(void* handle, void* buffer, size_t count) {
    auto& source = *static_cast<MusicSource*>(handle);
    if (source.opening) load_until(source, std::min(source.offset + count, source.size.load()));
    const std::size_t loaded = source.loaded.load(std::memory_order_acquire);
    const std::size_t n = source.offset < loaded ? std::min(count, loaded - source.offset) : 0;
    std::memcpy(buffer, source.bytes.get() + source.offset, n);
    source.offset += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seek_memory(void* handle, off_t offset, int whence) {
    auto& source = *static_cast<MusicSource*>(handle);
    const auto size = static_cast<off_t>(source.size.load());
    off_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off_t>(source.offset);
    else if (whence == SEEK_END) base = size;
    else if (whence != SEEK_SET) return -1;
    const off_t target = base + offset;
    if (target < 0 || target > size) return -1;
    source.offset = static_cast<std::size_t>(target);
    return target;
}

// Opens the file and loads its first part; false when it cannot be read or is empty or huge.
bool load_start(MusicSource& source, const char* path) {
    source.descriptor = file_open_read(path);
    std::uint64_t size = 0;
    if (source.descriptor < 0 || !file_regular_size(source.descriptor, size) || size == 0 || size > max_file_bytes) {
        return false;
    }
    source.size = static_cast<std::size_t>(size);
    source.bytes.reset(new (std::nothrow) unsigned char[source.size]);
    if (!source.bytes) return false;
    load_until(source, std::min(source.size.load(), first_load_bytes));
    return source.loaded.load() > 0;
}

// Opens the stream from the file's first byte with the formats set now and reads its format.
bool open_stream(MusicSource& source, long& rate, int& channels, int& encoding) {
    source.offset = 0;
    // The size is told, not found by seeking to the end, which need not be loaded yet; without a
    // trusted tag it is what the expected length is estimated from.
    return mpg123_open_handle(source.decoder, &source) == MPG123_OK &&
           mpg123_set_filesize(source.decoder, static_cast<off_t>(source.size.load())) == MPG123_OK &&
           mpg123_getformat(source.decoder, &rate, &channels, &encoding) == MPG123_OK;
}

}  // namespace

std::string_view music_format_of(const std::uint8_t* bytes, std::size_t size) {
    const auto starts = [&](std::size_t at, std::string_view magic) {
        return size >= at + magic.size() && std::memcmp(bytes + at, magic.data(), magic.size()) == 0;
    };
    if (starts(0, "ID3") || (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)) return "MP3";
    if (starts(0, "RIFF") && starts(8, "WAVE")) return "WAV";
    if (starts(0, "OggS")) return "Ogg";
    if (starts(0, "fLaC")) return "FLAC";
    if (starts(0, "FORM") && (starts(8, "AIFF") || starts(8, "AIFC"))) return "AIFF";
    return "";
}

MusicSource* music_source_open(const char* path, long rate_hz) {
    auto* source = new (std::nothrow) MusicSource{};
    if (source == nullptr) return nullptr;
    int error = MPG123_OK;
    // libmpg123 finds what look like frames in anything (a WAV plays as seconds of noise): a file
    // that says it is something else is not given to it.
    const auto other_kind = [source] {
        const std::string_view kind = music_format_of(source->bytes.get(), source->loaded.load());
        return !kind.empty() && kind != "MP3";
    };
    if (!load_start(*source, path) || other_kind() || !(source->decoder = mpg123_new(nullptr, &error))) {
        music_source_close(source);
        return nullptr;
    }
    mpg123_handle* decoder = source->decoder;
    // Quiet: the decoder must never write from the audio thread. ID3v2 tags are skipped, not
    // parsed, so no tag in mid-stream makes the decoder allocate while rendering. No peeking at
    // the file's end for a tag: the end may not be loaded yet. Not peeking makes libmpg123 take the
    // stream for one it cannot seek back in; it can (all of it is in memory once loaded).
    mpg123_param(decoder, MPG123_ADD_FLAGS,
                 MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_SKIP_ID3V2 | MPG123_NO_PEEK_END |
                     MPG123_FORCE_SEEKABLE,
                 0);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // A first look at the stream's own rate reads its first frame and the encoder's tag and costs
    // that much whatever the tag claims. Resampling with the gapless trim, libmpg123 walks every
    // frame the tag claims while it opens (seconds for a few KB claiming 1e8 frames), so a tag
    // that claims more frames than the file can hold is taken for a lie and ignored.
    mpg123_format_all(decoder);
    if (mpg123_replace_reader_handle(decoder, read_memory, seek_memory, nullptr) != MPG123_OK ||
        !open_stream(*source, rate, channels, encoding)) {
        music_source_close(source);
        return nullptr;
    }
    const off_t claimed_frames = mpg123_framelength(decoder);
    mpg123_close(decoder);
    if (claimed_frames > static_cast<off_t>(source->size.load() / min_frame_bytes + 1)) {
        mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0);
    }
    mpg123_format_none(decoder);
    mpg123_format(decoder, rate_hz, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (!open_stream(*source, rate, channels, encoding) || rate != rate_hz || channels != 2 ||
        encoding != MPG123_ENC_SIGNED_16) {
        music_source_close(source);
        return nullptr;
    }
    source->opening = false;
    if (source->complete.load()) {
        file_close(source->descriptor);
        source->descriptor = -1;
    } else {
        try {
            source->loader = std::thread([source] {
                while (loader_held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                load_until(*source, source->size.load());
                file_close(source->descriptor);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the rest is loaded now, and opening takes that much longer.
            load_until(*source, source->size.load());
            file_close(source->descriptor);
            source->descriptor = -1;
        }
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
        // The loader is behind (it never should be: it reads far faster than music plays): this
        // block is finished with silence and the music goes on in a later one.
        if (!source.complete.load(std::memory_order_acquire) &&
            source.loaded.load(std::memory_order_acquire) < source.offset + read_margin_bytes) {
            break;
        }
        size_t got = 0;
        const int status = mpg123_read(source.decoder, bytes + filled, wanted - filled, &got);
        filled += got;
        if (status == MPG123_OK || status == MPG123_NEW_FORMAT) {
            empty_turns = got ? 0 : empty_turns + 1;
            if (empty_turns < 8) continue;
        }
        // The end, a break in the file or data that no longer decodes: silence from here on.
        if (status != MPG123_DONE) source.decode_failed = true;
        source.ended = true;
    }
    std::memset(bytes + filled, 0, wanted - filled);
    return static_cast<std::int32_t>(filled / 4);
}

std::int64_t music_source_length_frames(MusicSource& source) {
    const off_t length = mpg123_length(source.decoder);
    return length < 0 ? -1 : static_cast<std::int64_t>(length);
}

bool music_source_ended(const MusicSource& source) { return source.ended; }

bool music_source_finish_loading(MusicSource& source) {
    if (source.loader.joinable()) {
        source.loader.join();  // the loader closed the descriptor as it ended
        source.descriptor = -1;
    }
    return !source.broke_off.load(std::memory_order_relaxed);
}

bool music_source_failed(const MusicSource& source) {
    return source.decode_failed || source.broke_off.load(std::memory_order_relaxed);
}

bool music_source_seek(MusicSource& source, std::int64_t frame) {
    music_source_finish_loading(source);
    const off_t length = mpg123_length(source.decoder);  // gapless length, from the encoder's tag or a scan
    if (frame < 0 || (length >= 0 && frame >= length)) {
        source.ended = true;
        return frame >= 0;
    }
    source.ended = mpg123_seek(source.decoder, static_cast<off_t>(frame), SEEK_SET) < 0;
    return !source.ended;
}

void music_source_hold_loader(bool held) { loader_held.store(held); }

void music_source_close(MusicSource* source) {
    if (!source) return;
    if (source->loader.joinable()) source->loader.join();
    else if (source->descriptor >= 0) file_close(source->descriptor);
    if (source->decoder) mpg123_delete(source->decoder);
    delete source;
}
