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
#include "platform/music_downmix.h"
#include "platform/music_resampler.h"
#include "platform/music_sndfile.h"
#include "platform/music_vorbis.h"

enum class MusicCodec { mp3, sndfile, vorbis };

// The file is loaded into memory front to back: the first part while opening, the rest on a
// loader thread of its own, so that opening a long file does not hold up start-up and the
// rendering thread only ever copies from memory (while opening, a decoder that looks at the
// file's end, to learn its length, reads that part straight from the file). MP3 is decoded by
// libmpg123 at the device's rate; the other formats at the file's rate, straight to 16 bits when
// that is the device's, else into a window of input frames that the resampler makes the device's
// frames of.
struct MusicSource {
    int descriptor = -1;                      // open while loading
    std::atomic<std::size_t> size{0};         // from the file system; less if the file ends early
    std::unique_ptr<unsigned char[]> bytes;   // size bytes
    std::atomic<std::size_t> loaded{0};       // bytes [0, loaded) hold the file's data
    std::atomic<bool> complete{false};        // nothing more will be loaded
    std::atomic<bool> broke_off{false};       // the file ended early or could not be read to its end
    bool opening = true;                      // reads may load synchronously (opening thread)
    std::thread loader;
    std::size_t offset = 0;                   // the decoder's read position in bytes
    MusicCodec codec = MusicCodec::mp3;
    mpg123_handle* decoder = nullptr;
    bool ended = false;
    bool decode_failed = false;               // the decoder reported an error, not the end

    // The formats decoded at their own rate.
    MusicSndfile* sndfile = nullptr;
    MusicVorbis* vorbis = nullptr;
    bool direct = false;                      // the file's rate is the device's: no resampling
    bool short_of_header = false;             // a WAV holds less than its header says
    MusicResampler resampler;
    std::unique_ptr<float[]> window;          // stereo input frames [window_start, window_end)
    std::int64_t window_start = 0;
    std::int64_t window_end = 0;              // the decoder's position in input frames
    bool input_ended = false;                 // no input frame at or past window_end
    std::int64_t frame = 0;                   // the next output frame
};

namespace {

constexpr std::size_t first_load_bytes = std::size_t{1} << 18;  // 256 KiB: 16 s at 128 kbit/s
constexpr std::size_t loader_chunk_bytes = std::size_t{1} << 18;
constexpr std::size_t max_file_bytes = std::size_t{1} << 29;     // 512 MiB: no music is longer
// libmpg123 reads a frame at a time (under 3 KiB), libvorbisfile a page (at most 64 KiB) and a
// little more, libsndfile exactly what it reads of PCM, and of a compressed format a block or a
// frame (FLAC's, at most 8 channels of 4608 24-bit samples, 108 KiB) and what it buffers; rendering
// stops short of the loaded end by more than that, so a read never meets the end of what is
// loaded before the file's end.
constexpr std::size_t mp3_read_margin_bytes = std::size_t{1} << 14;
constexpr std::size_t vorbis_read_margin_bytes = std::size_t{80} << 10;
constexpr std::size_t sndfile_read_margin_bytes = std::size_t{160} << 10;
// Input frames decoded at a time for the resampler, and the window that holds them beside the
// frames the filter still needs.
constexpr std::int64_t input_chunk_frames = 4096;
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

// The decoders read and seek in the loaded bytes through these. While opening, a read loads what
// it asks for first; one that starts past what is loaded (a look at the file's end) reads its
// bytes from the file into their place, without loading what lies between.
std::size_t read_memory(void* handle, void* buffer, std::size_t count) {
    auto& source = *static_cast<MusicSource*>(handle);
    const std::size_t size = source.size.load();
    if (source.opening && source.offset < size && source.offset > source.loaded.load()) {
        const std::size_t want = std::min(count, size - source.offset);
        std::size_t n = 0;
        while (n < want) {
            const std::int64_t got = file_read_at(source.descriptor, static_cast<unsigned char*>(buffer) + n,
                                                  want - n, source.offset + n);
            if (got <= 0) break;
            n += static_cast<std::size_t>(got);
        }
        source.offset += n;
        return n;
    }
    if (source.opening) load_until(source, std::min(source.offset + count, size));
    const std::size_t loaded = source.loaded.load(std::memory_order_acquire);
    const std::size_t n = source.offset < loaded ? std::min(count, loaded - source.offset) : 0;
    std::memcpy(buffer, source.bytes.get() + source.offset, n);
    source.offset += n;
    return n;
}

bool seek_memory(void* handle, std::int64_t offset, int whence) {
    auto& source = *static_cast<MusicSource*>(handle);
    const auto size = static_cast<std::int64_t>(source.size.load());
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(source.offset);
    else if (whence == SEEK_END) base = size;
    else if (whence != SEEK_SET) return false;
    if (offset < -base || offset > size - base) return false;  // never past either end, nor overflowing
    const std::int64_t target = base + offset;
    source.offset = static_cast<std::size_t>(target);
    return true;
}

std::int64_t tell_memory(void* handle) { return static_cast<std::int64_t>(static_cast<MusicSource*>(handle)->offset); }

std::int64_t size_memory(void* handle) {
    return static_cast<std::int64_t>(static_cast<MusicSource*>(handle)->size.load());
}

MusicReader memory_reader(MusicSource& source) { return {&source, read_memory, seek_memory, tell_memory, size_memory}; }

mpg123_ssize_t mpg123_read_memory(void* handle, void* buffer, size_t count) {
    return static_cast<mpg123_ssize_t>(read_memory(handle, buffer, count));
}

off_t mpg123_seek_memory(void* handle, off_t offset, int whence) {
    if (!seek_memory(handle, offset, whence)) return -1;
    return static_cast<off_t>(static_cast<MusicSource*>(handle)->offset);
}

// Opens the file and loads its first part; false when it cannot be read or is empty or huge.
bool load_start(MusicSource& source, const char* path, std::string& refusal) {
    source.descriptor = file_open_read(path);
    std::uint64_t size = 0;
    if (source.descriptor < 0 || !file_regular_size(source.descriptor, size)) {
        refusal = "cannot be read as a file";
        return false;
    }
    if (size == 0 || size > max_file_bytes) {
        refusal = size == 0 ? std::string("empty")
                            : std::to_string(size >> 20) + " MiB: music is held in memory whole, up to " +
                                  std::to_string(max_file_bytes >> 20) + " MiB";
        return false;
    }
    source.size = static_cast<std::size_t>(size);
    source.bytes.reset(new (std::nothrow) unsigned char[source.size]);
    if (!source.bytes) {
        refusal = std::to_string(size >> 20) + " MiB: no memory to hold it";
        return false;
    }
    load_until(source, std::min(source.size.load(), first_load_bytes));
    if (source.loaded.load() == 0) refusal = "cannot be read";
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

// MP3 through libmpg123, converted by it to the device's rate and stereo.
bool open_mp3(MusicSource& source, long rate_hz) {
    int error = MPG123_OK;
    if (!(source.decoder = mpg123_new(nullptr, &error))) return false;
    mpg123_handle* decoder = source.decoder;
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
    if (mpg123_replace_reader_handle(decoder, mpg123_read_memory, mpg123_seek_memory, nullptr) != MPG123_OK ||
        !open_stream(source, rate, channels, encoding)) {
        return false;
    }
    const off_t claimed_frames = mpg123_framelength(decoder);
    mpg123_close(decoder);
    if (claimed_frames > static_cast<off_t>(source.size.load() / min_frame_bytes + 1)) {
        mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0);
    }
    mpg123_format_none(decoder);
    mpg123_format(decoder, rate_hz, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return open_stream(source, rate, channels, encoding) && rate == rate_hz && channels == 2 &&
           encoding == MPG123_ENC_SIGNED_16;
}

// The resampler, and the window of input frames it works on, for the formats decoded at their own
// rate; none when that is the device's.
bool make_window(MusicSource& source, long file_rate_hz, long rate_hz) {
    if (!music_resampler_make(source.resampler, file_rate_hz, rate_hz)) return false;
    source.direct = file_rate_hz == rate_hz;
    if (source.direct) return true;
    const auto frames = static_cast<std::size_t>(input_chunk_frames + source.resampler.taps);
    source.window.reset(new (std::nothrow) float[2 * frames]);
    return source.window != nullptr;
}

// WAV of every kind, AIFF, FLAC and Ogg Opus, through libsndfile. A WAV's data size
// left as 0 or 0xFFFFFFFF (by a recorder that never came back to fill it in) is taken to reach
// the end of the file: the size in memory is mended to say so.
bool open_sndfile(MusicSource& source, long rate_hz, std::string& refusal) {
    source.codec = MusicCodec::sndfile;
    const std::size_t size = source.size.load();
    // BW64 is RF64 under another name (ITU-R BS.2088), which this libsndfile does not know by it.
    if (source.loaded.load() >= 12 && std::memcmp(source.bytes.get(), "BW64", 4) == 0 &&
        std::memcmp(source.bytes.get() + 8, "WAVE", 4) == 0) {
        std::memcpy(source.bytes.get(), "RF64", 4);
    }
    const MusicWavData data = music_wav_data_chunk(source.bytes.get(), source.loaded.load(), size);
    if (data.found && (data.claimed == 0 || data.claimed == 0xFFFFFFFFu)) {
        const auto mended = static_cast<std::uint32_t>(std::min<std::uint64_t>(data.present, 0xFFFFFFFEu));
        for (int i = 0; i < 4; ++i) source.bytes[data.size_field + i] = static_cast<unsigned char>(mended >> (8 * i));
    } else {
        source.short_of_header = data.found && data.claimed > data.present;
    }
    source.offset = 0;
    source.sndfile = music_sndfile_open(memory_reader(source), refusal);
    return source.sndfile && make_window(source, music_sndfile_rate_hz(*source.sndfile), rate_hz);
}

// Ogg Vorbis: opened seekable (it reads the file's end, straight from the file, for the length). A
// file whose pages are too damaged to find the end in plays from its start as far as it decodes.
bool open_vorbis(MusicSource& source, long rate_hz) {
    source.codec = MusicCodec::vorbis;
    for (const bool seekable : {true, false}) {
        source.offset = 0;
        if ((source.vorbis = music_vorbis_open(memory_reader(source), seekable))) break;
    }
    return source.vorbis && make_window(source, music_vorbis_rate_hz(*source.vorbis), rate_hz);
}

// The rest of the file is loaded by a thread of its own, or now when none can be started.
void start_loader(MusicSource& source) {
    if (source.complete.load()) {
        file_close(source.descriptor);
        source.descriptor = -1;
        return;
    }
    try {
        source.loader = std::thread([&source] {
            while (loader_held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            load_until(source, source.size.load());
            file_close(source.descriptor);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the rest is loaded now, and opening takes that much longer.
        load_until(source, source.size.load());
        file_close(source.descriptor);
        source.descriptor = -1;
    }
}

// How many input frames the music holds, -1 when not known (an Ogg Vorbis read from its start only).
std::int64_t input_length(MusicSource& source) {
    if (source.codec == MusicCodec::vorbis) return music_vorbis_length_frames(*source.vorbis);
    return music_sndfile_length_frames(*source.sndfile);
}

// Whether the decoder may read `frames` frames on: the loader is past its position by more than
// that read takes (exactly known where frames take a fixed size).
bool may_read(const MusicSource& source, long frames) {
    std::size_t margin = vorbis_read_margin_bytes;
    if (source.codec == MusicCodec::sndfile) {
        const int frame_bytes = music_sndfile_frame_bytes(*source.sndfile);
        margin = frame_bytes > 0 ? static_cast<std::size_t>(frames) * static_cast<std::size_t>(frame_bytes)
                                 : sndfile_read_margin_bytes;
    }
    return source.complete.load(std::memory_order_acquire) ||
           source.loaded.load(std::memory_order_acquire) >= source.offset + margin;
}

// The music lost frames on its way: a WAV that holds less than its header says, an Ogg Vorbis with
// a gap in its pages. (A decoder that ends before the length it told has failed too.)
bool damaged(const MusicSource& source) {
    return source.short_of_header || (source.codec == MusicCodec::vorbis && music_vorbis_damaged(*source.vorbis));
}

enum class InputStatus { decoded, ended, waiting };

// Decodes more input frames onto the window's end, after dropping those before `first_needed`.
InputStatus decode_input(MusicSource& source, std::int64_t first_needed) {
    if (source.input_ended) return InputStatus::ended;
    const std::int64_t capacity = input_chunk_frames + source.resampler.taps;
    if (source.window_end - source.window_start >= capacity || first_needed > source.window_start) {
        const std::int64_t keep_from = std::clamp(first_needed, source.window_start, source.window_end);
        std::memmove(source.window.get(), source.window.get() + 2 * (keep_from - source.window_start),
                     sizeof(float) * 2 * static_cast<std::size_t>(source.window_end - keep_from));
        source.window_start = keep_from;
    }
    float* into = source.window.get() + 2 * (source.window_end - source.window_start);
    const long room = static_cast<long>(capacity - (source.window_end - source.window_start));
    if (!may_read(source, room)) return InputStatus::waiting;
    const long got = source.codec == MusicCodec::vorbis ? music_vorbis_read(*source.vorbis, into, room)
                                                        : music_sndfile_read(*source.sndfile, into, room);
    if (got <= 0) {
        if (got < 0 || damaged(source) || source.window_end < input_length(source)) source.decode_failed = true;
        source.input_ended = true;
        return InputStatus::ended;
    }
    source.window_end += got;
    return InputStatus::decoded;
}

// At the file's own rate: 16-bit frames straight from the decoder, a piece at a time, so that no
// read reaches past what the loader has loaded.
std::int32_t render_direct(MusicSource& source, std::int16_t* out, std::int32_t frames) {
    std::int32_t filled = 0;
    while (!source.ended && filled < frames) {
        const long piece = std::min<long>(frames - filled, input_chunk_frames);
        if (!may_read(source, piece)) break;
        std::int16_t* into = out + 2 * filled;
        const long got = source.codec == MusicCodec::vorbis ? music_vorbis_read_16(*source.vorbis, into, piece)
                                                            : music_sndfile_read_16(*source.sndfile, into, piece);
        if (got <= 0) {
            if (got < 0 || damaged(source) || source.frame < input_length(source)) source.decode_failed = true;
            source.ended = true;
            break;
        }
        filled += static_cast<std::int32_t>(got);
        source.frame += got;
    }
    std::memset(out + 2 * filled, 0, sizeof(std::int16_t) * 2 * static_cast<std::size_t>(frames - filled));
    return filled;
}

// At another rate: each output frame from the input frames around its place; the input before
// the music's start and after its end is silence.
std::int32_t render_resampled(MusicSource& source, std::int16_t* out, std::int32_t frames) {
    const MusicResampler& resampler = source.resampler;
    const auto taps = static_cast<std::int64_t>(resampler.taps);
    std::int32_t filled = 0;
    while (!source.ended && filled < frames) {
        if (source.input_ended &&
            source.frame >= music_resampler_output_frames(resampler, source.window_end)) {
            source.ended = true;
            break;
        }
        const std::int64_t first = music_resampler_first_input(resampler, source.frame);
        if (source.window_end < first + taps && !source.input_ended) {
            if (decode_input(source, std::max<std::int64_t>(first, 0)) == InputStatus::waiting) break;
            continue;
        }
        const float* taps_from = nullptr;
        float edge[2 * music_resampler_max_taps];  // the taps around the music's start or end, with silence beyond it
        if (first >= source.window_start && first + taps <= source.window_end) {
            taps_from = source.window.get() + 2 * (first - source.window_start);
        } else {
            for (std::int64_t j = 0; j < taps; ++j) {
                const std::int64_t at = first + j;
                const bool inside = at >= source.window_start && at < source.window_end;
                edge[2 * j] = inside ? source.window[static_cast<std::size_t>(2 * (at - source.window_start))] : 0.0f;
                edge[2 * j + 1] =
                    inside ? source.window[static_cast<std::size_t>(2 * (at - source.window_start) + 1)] : 0.0f;
            }
            taps_from = edge;
        }
        music_resampler_frame(resampler, source.frame, taps_from, out + 2 * filled);
        ++source.frame;
        ++filled;
    }
    std::memset(out + 2 * filled, 0, sizeof(std::int16_t) * 2 * static_cast<std::size_t>(frames - filled));
    return filled;
}

std::int32_t render_mp3(MusicSource& source, std::int16_t* out, std::int32_t frames) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const std::size_t wanted = static_cast<std::size_t>(frames) * 4;
    std::size_t filled = 0;
    // A decoder that keeps returning nothing without an error would spin forever; a few empty
    // turns in a row end the music instead.
    int empty_turns = 0;
    while (!source.ended && filled < wanted) {
        // The loader is behind (it never should be: it reads far faster than music plays): this
        // block is finished with silence and the music goes on in a later one.
        if (!source.complete.load(std::memory_order_acquire) &&
            source.loaded.load(std::memory_order_acquire) < source.offset + mp3_read_margin_bytes) {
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

// Moves the decoder to what output frame `frame` is made of; a frame at or past the end leaves the
// source ended. false when the decoder cannot seek.
bool seek_own_rate(MusicSource& source, std::int64_t frame) {
    const std::int64_t length = input_length(source);
    if (length < 0) return false;
    if (frame >= music_resampler_output_frames(source.resampler, length)) {
        source.ended = true;
        return true;
    }
    const std::int64_t input =
        source.direct ? frame : std::max<std::int64_t>(0, music_resampler_first_input(source.resampler, frame));
    const bool moved = source.codec == MusicCodec::vorbis ? music_vorbis_seek(*source.vorbis, input)
                                                          : music_sndfile_seek(*source.sndfile, input);
    if (!moved) return false;
    source.window_start = source.window_end = input;
    source.input_ended = false;
    source.frame = frame;
    source.ended = false;
    return true;
}

}  // namespace

std::string_view music_format_of(const std::uint8_t* bytes, std::size_t size) {
    const auto starts = [&](std::size_t at, std::string_view magic) {
        return size >= at + magic.size() && std::memcmp(bytes + at, magic.data(), magic.size()) == 0;
    };
    if (starts(0, "ID3") || (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)) return "MP3";
    if ((starts(0, "RIFF") || starts(0, "RIFX")) && starts(8, "WAVE")) return "WAV";
    if (starts(0, "RF64") && starts(8, "WAVE")) return "RF64";
    if (starts(0, "BW64") && starts(8, "WAVE")) return "BW64";
    if (starts(0, std::string_view("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 16))) return "W64";
    if (starts(0, "OggS")) {
        // The first page holds the first packet of the stream's codec, after the page's header
        // and its table of segment sizes.
        const std::size_t packet = size > 26 ? 27 + std::size_t{bytes[26]} : size;
        if (starts(packet, "\x01vorbis")) return "Ogg Vorbis";
        if (starts(packet, "OpusHead")) return "Ogg Opus";
        if (starts(packet, "\x7f" "FLAC")) return "Ogg FLAC";
        return "Ogg";
    }
    if (starts(0, "fLaC")) return "FLAC";
    if (starts(0, "FORM") && (starts(8, "AIFF") || starts(8, "AIFC"))) return "AIFF";
    return "";
}

MusicSource* music_source_open(const char* path, long rate_hz, std::string* refusal) {
    auto* source = new (std::nothrow) MusicSource{};
    if (source == nullptr) return nullptr;
    std::string why;
    bool opened = load_start(*source, path, why);
    if (opened) {
        // libmpg123 finds what look like frames in anything (a WAV plays as seconds of noise): a
        // file that says it is something else is never given to it.
        const std::string_view kind = music_format_of(source->bytes.get(), source->loaded.load());
        if (kind.empty() || kind == "MP3") {
            opened = open_mp3(*source, rate_hz);
            if (!opened) why = "does not decode as MP3";
        } else if (kind == "Ogg Vorbis") {
            opened = open_vorbis(*source, rate_hz);
            if (!opened) {
                why = "does not decode as Ogg Vorbis of 1 to " + std::to_string(music_max_channels) + " channels";
            }
        } else if (kind == "Ogg" || kind == "Ogg FLAC") {
            // libsndfile reads FLAC only in its own container, not inside Ogg.
            opened = false;
            why = kind == "Ogg" ? "an Ogg file of a codec other than Vorbis or Opus"
                                : "an Ogg FLAC file: FLAC plays in a .flac file, not inside Ogg";
        } else {
            opened = open_sndfile(*source, rate_hz, why);
        }
    }
    if (!opened) {
        if (refusal) *refusal = why;
        music_source_close(source);
        return nullptr;
    }
    source->opening = false;
    start_loader(*source);
    return source;
}

std::int32_t music_source_render(MusicSource& source, std::int16_t* out, std::int32_t frames) {
    frames = std::max(frames, 0);
    if (source.codec == MusicCodec::mp3) return render_mp3(source, out, frames);
    return source.direct ? render_direct(source, out, frames) : render_resampled(source, out, frames);
}

std::int64_t music_source_length_frames(MusicSource& source) {
    if (source.codec == MusicCodec::mp3) {
        const off_t length = mpg123_length(source.decoder);
        return length < 0 ? -1 : static_cast<std::int64_t>(length);
    }
    const std::int64_t input = input_length(source);
    return input < 0 ? -1 : music_resampler_output_frames(source.resampler, input);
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
    if (frame < 0) {
        source.ended = true;
        return false;
    }
    if (source.codec != MusicCodec::mp3) {
        if (seek_own_rate(source, frame)) return true;
        source.ended = true;
        return false;
    }
    const off_t length = mpg123_length(source.decoder);  // gapless length, from the encoder's tag or a scan
    if (length >= 0 && frame >= length) {
        source.ended = true;
        return true;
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
    music_vorbis_close(source->vorbis);
    music_sndfile_close(source->sndfile);
    delete source;
}
