/*
 * Turns an audio file held by the caller's MusicReader into stereo frames through libsndfile.
 * Opening wires the reader to libsndfile's virtual I/O, refuses what cannot be played with a
 * sentence saying why, builds the down-mix and decodes one trial block before rewinding. Reads
 * then go straight into the caller's buffer or through the scratch buffer and the mix. Seeking may
 * replace the libsndfile handle, while the stream's description, mix and scratch stay as opening
 * left them. Two header parsers work on raw bytes alone: one words refusals, the other finds a
 * WAV's data chunk.
 */
#include "platform/music_sndfile.h"

#include "platform/music_downmix.h"
#include "platform/music_resampler.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// Frames are read from libsndfile a chunk at a time into `scratch` when they must be mixed down;
// mono and stereo are read straight into the caller's buffer.
struct MusicSndfile {
    // A copy, but its handle is still the caller's, so what that points to must outlive the
    // decoder.
    MusicReader reader;
    // Kept for the decoder's life because music_sndfile_seek may open the stream a second time
    // with it.
    SF_VIRTUAL_IO io{};
    SNDFILE* file = nullptr;
    // Filled by the first open only; a reopening in music_sndfile_seek is checked against it,
    // since mix and scratch were sized from it.
    SF_INFO info{};
    MusicDownmix mix;
    std::unique_ptr<float[]> scratch;  // scratch_frames frames of info.channels channels
};

namespace {

// Counted in frames, not floats: six channels make a scratch of 1024 * 6 = 6144 floats.
constexpr long scratch_frames = 1024;

// The handle in all these callbacks is the MusicSndfile itself, given to sf_open_virtual as user
// data, so the object must keep its address while the file is open.
sf_count_t io_length(void* handle) {
    const auto& s = *static_cast<MusicSndfile*>(handle);
    return s.reader.size(s.reader.handle);
}

// libsndfile expects the new position back, not a success flag, hence the tell after the seek; -1
// reports failure.
sf_count_t io_seek(sf_count_t offset, int whence, void* handle) {
    const auto& s = *static_cast<MusicSndfile*>(handle);
    if (!s.reader.seek(s.reader.handle, offset, whence)) return -1;
    return s.reader.tell(s.reader.handle);
}

sf_count_t io_read(void* buffer, sf_count_t count, void* handle) {
    const auto& s = *static_cast<MusicSndfile*>(handle);
    // A negative count would become a huge one in the cast to std::size_t.
    if (count <= 0) return 0;
    return static_cast<sf_count_t>(s.reader.read(s.reader.handle, buffer, static_cast<std::size_t>(count)));
}

// Fills the callback table; files are opened with SFM_READ only, so there is nothing to write.
sf_count_t io_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t io_tell(void* handle) {
    const auto& s = *static_cast<MusicSndfile*>(handle);
    return s.reader.tell(s.reader.handle);
}

std::uint32_t little_16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
// The halves are already unsigned 32-bit when shifted, so a top byte of 0x80 or more does not
// overflow a signed int. The bytes 44 AC 00 00 give 0xAC44, that is 44100.
std::uint32_t little_32(const std::uint8_t* p) { return little_16(p) | (little_16(p + 2) << 16); }
std::uint32_t big_16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t big_32(const std::uint8_t* p) { return (big_16(p) << 16) | big_16(p + 2); }

std::string wav_codec_name(std::uint32_t tag) {
    switch (tag) {
        case 0x0001: return "integer PCM";
        case 0x0002: return "Microsoft ADPCM";
        case 0x0003: return "floating-point PCM";
        case 0x0006: return "A-law";
        case 0x0007: return "µ-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0040: return "G.721 ADPCM";
        case 0x0050: return "MPEG audio";
        case 0x0055: return "MP3";
        case 0x00FF: return "AAC";
        case 0x0161: return "Windows Media Audio";
        case 0x2000: return "AC-3";
        case 0x2001: return "DTS";
        case 0xF1AC: return "FLAC";
        // An unlisted tag is still reported by number: 0x0022 becomes "codec 0x0022".
        default: {
            char name[32];
            std::snprintf(name, sizeof name, "codec 0x%04X", static_cast<unsigned>(tag));
            return name;
        }
    }
}

std::string channels_and_rate(std::uint32_t channels, std::uint32_t rate_hz) {
    return ", " + std::to_string(channels) + (channels == 1 ? " channel" : " channels") + ", " +
           std::to_string(rate_hz) + " Hz";
}

// What a file's header says it is, read from its first bytes without libsndfile (which only says
// that it could not open it): the container, and for WAV and AIFF the codec, channels and rate.
std::string describe_header(const std::uint8_t* b, std::size_t size) {
    // Checks the length before comparing, so a short or empty head simply matches nothing.
    const auto starts = [&](std::size_t at, const char* magic) {
        const std::size_t n = std::strlen(magic);
        return size >= at + n && std::memcmp(b + at, magic, n) == 0;
    };
    const bool big = starts(0, "RIFX");
    if ((starts(0, "RIFF") || big || starts(0, "RF64") || starts(0, "BW64")) && starts(8, "WAVE")) {
        const std::string container = big                ? std::string("a big-endian WAV (RIFX)")
                                      : starts(0, "RIFF") ? std::string("a WAV")
                                                          : "an " + std::string(reinterpret_cast<const char*>(b), 4);
        for (std::size_t at = 12; at + 8 <= size;) {
            const std::uint32_t chunk = big ? big_32(b + at + 4) : little_32(b + at + 4);
            // 24 bytes are the chunk's 8-byte header and the 16 bytes of fields that every format
            // chunk has.
            if (std::memcmp(b + at, "fmt ", 4) == 0 && at + 24 <= size) {
                const std::uint8_t* f = b + at + 8;
                std::uint32_t tag = big ? big_16(f) : little_16(f);
                // 0xFFFE marks the extensible format, whose real codec tag is the first two bytes
                // of the sub-format identifier, 24 bytes into the chunk. When the chunk or the
                // head is too short for it, the tag stays 0xFFFE and is printed as a number.
                if (tag == 0xFFFE && chunk >= 26 && at + 8 + 26 <= size) tag = little_16(f + 24);
                const std::uint32_t channels = big ? big_16(f + 2) : little_16(f + 2);
                const std::uint32_t rate = big ? big_32(f + 4) : little_32(f + 4);
                return container + " of " + wav_codec_name(tag) + channels_and_rate(channels, rate);
            }
            // Must come before the step below, which is summed in 32 bits: a chunk size of
            // 0xFFFFFFF8 would wrap to a step of 0 and loop forever. A chunk larger than the whole
            // head ends outside it anyway.
            if (chunk > size) break;
            // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
            at += 8 + chunk + (chunk & 1);
        }
        return container + " whose format chunk is missing or damaged";
    }
    static const std::uint8_t wave64[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                                            0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    if (size >= 16 && std::memcmp(b, wave64, 16) == 0) return "a Sony Wave64 file";
    if (starts(0, "FORM") && (starts(8, "AIFF") || starts(8, "AIFC"))) {
        for (std::size_t at = 12; at + 8 <= size;) {
            const std::uint32_t chunk = big_32(b + at + 4);
            // The common chunk has 18 bytes in a plain AIFF: channels, frame count, sample size
            // and an 80-bit rate, which is left out of the description. AIFC follows them with a
            // four-character codec, hence offset 8 + 18 = 26 and the 22 bytes asked for.
            if (std::memcmp(b + at, "COMM", 4) == 0 && at + 8 + 18 <= size) {
                const std::uint32_t channels = big_16(b + at + 8);
                const bool compressed = starts(8, "AIFC") && at + 8 + 22 <= size;
                const std::string codec =
                    compressed ? std::string(reinterpret_cast<const char*>(b + at + 26), 4) : "integer PCM";
                return std::string(starts(8, "AIFC") ? "an AIFC" : "an AIFF") + " of " + codec + ", " +
                       std::to_string(channels) + (channels == 1 ? " channel" : " channels");
            }
            if (chunk > size) break;
            at += 8 + chunk + (chunk & 1);
        }
        return "an AIFF file whose common chunk is missing or damaged";
    }
    if (starts(0, "fLaC")) return "a FLAC file";
    if (starts(0, "OggS")) {
        // An Ogg page header is 27 bytes, the last of which counts the segment table's entries,
        // one byte each; the first packet follows. With one segment it starts at 28. A head too
        // short to hold the count puts the packet at its end, where nothing matches.
        const std::size_t packet = size > 26 ? 27 + std::size_t{b[26]} : size;
        if (starts(packet, "OpusHead")) return "an Ogg Opus file";
        return "an Ogg file";
    }
    return "a file of no format the show knows";
}

}  // namespace

// Each refusal after libsndfile has opened the file goes through music_sndfile_close, and the text
// is built first because it reads the decoder. When memory runs out the result is nullptr with
// `refusal` left untouched.
MusicSndfile* music_sndfile_open(const MusicReader& reader, std::string& refusal) {
    auto* s = new (std::nothrow) MusicSndfile{};
    if (!s) return nullptr;
    s->reader = reader;
    s->io = {io_length, io_seek, io_read, io_write, io_tell};
    s->file = sf_open_virtual(&s->io, SFM_READ, &s->info, s);
    if (!s->file) {
        std::uint8_t head[4096];
        // libsndfile has already moved the read position while probing, so the head is read again
        // from the start.
        reader.seek(reader.handle, 0, SEEK_SET);
        const std::size_t got = reader.read(reader.handle, head, sizeof head);
        // With no file to ask, sf_strerror(nullptr) gives the error of the open that just failed.
        refusal = describe_header(head, got) + ": libsndfile cannot decode it (" + sf_strerror(nullptr) + ")";
        delete s;
        return nullptr;
    }
    const int major = s->info.format & SF_FORMAT_TYPEMASK;
    MusicSpeaker speakers[music_max_channels];
    // Both halves of the format are tested: the container for a bare MPEG file, the encoding for
    // MP3 wrapped in, say, a WAV.
    if (major == SF_FORMAT_MPEG || (s->info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III) {
        // MP3 is libmpg123's, with its gapless trim and exact seeks; here it is no format of ours.
        refusal = music_sndfile_format_name(*s) + ": MPEG audio inside another container";
        music_sndfile_close(s);
        return nullptr;
    }
    if (s->info.frames <= 0) {
        refusal = music_sndfile_format_name(*s) + ": holds no samples";
        music_sndfile_close(s);
        return nullptr;
    }
    // The order matters: `speakers` is filled by music_default_speakers and is read by
    // music_downmix_make only if that succeeded.
    if (s->info.samplerate <= 0 ||
        !music_default_speakers(s->info.channels, MusicChannelOrder::wav, speakers) ||
        !music_downmix_make(s->mix, s->info.channels, speakers)) {
        refusal = music_sndfile_format_name(*s) + channels_and_rate(static_cast<std::uint32_t>(s->info.channels),
                                                                    static_cast<std::uint32_t>(s->info.samplerate)) +
                  ": the show mixes 1 to " + std::to_string(music_max_channels) + " channels";
        music_sndfile_close(s);
        return nullptr;
    }
    // Floating-point samples beyond full scale are clipped on the way to 16 bits, not wrapped.
    sf_command(s->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (s->info.channels > 2) {
        s->scratch.reset(new (std::nothrow) float[static_cast<std::size_t>(scratch_frames * s->info.channels)]);
        if (!s->scratch) {
            music_sndfile_close(s);
            return nullptr;
        }
    }
    // A decoder grows its buffers at its first block (FLAC's to the stream's block size): one block
    // is decoded now, and the stream put back at its start, so that reading never allocates.
    float first[2 * 4096];
    // Needs the mix and the scratch buffer, so it comes last. Only a negative count refuses the
    // file; the seek back to 0 also shows whether the stream can be rewound, by reopening if need
    // be.
    if (music_sndfile_read(*s, first, 4096) < 0 || !music_sndfile_seek(*s, 0)) {
        refusal = music_sndfile_format_name(*s) + ": does not decode";
        music_sndfile_close(s);
        return nullptr;
    }
    return s;
}

long music_sndfile_rate_hz(const MusicSndfile& s) { return s.info.samplerate; }

std::string music_sndfile_format_name(const MusicSndfile& s) {
    SF_FORMAT_INFO major{};
    SF_FORMAT_INFO sub{};
    major.format = s.info.format & SF_FORMAT_TYPEMASK;
    sub.format = s.info.format & SF_FORMAT_SUBMASK;
    // These queries concern the library's format tables, not an open file, so the handle is null.
    const bool named = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 &&
                       sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0;
    return named ? std::string(major.name) + ", " + sub.name : "a sound file";
}

// `stereo` must have room for 2 * frames floats even for a mono stream: its samples first fill the
// front half, then the down-mix widens them in place.
long music_sndfile_read(MusicSndfile& s, float* stereo, long frames) {
    const int channels = s.info.channels;
    if (channels <= 2) {
        const sf_count_t got = sf_readf_float(s.file, stereo, frames);
        // libsndfile returns no frames both at the end and on an error; sf_error tells 0 from -1.
        if (got <= 0) return sf_error(s.file) == SF_ERR_NO_ERROR ? 0 : -1;
        music_downmix_frames(s.mix, stereo, static_cast<long>(got), stereo);
        return static_cast<long>(got);
    }
    long done = 0;
    // 2500 frames are read as 1024, 1024 and 452, each piece mixed to its place at 2 * done. A
    // short piece does not end the loop, only an empty one does.
    while (done < frames) {
        const sf_count_t got = sf_readf_float(s.file, s.scratch.get(), std::min(frames - done, scratch_frames));
        if (got <= 0) break;
        music_downmix_frames(s.mix, s.scratch.get(), static_cast<long>(got), stereo + 2 * done);
        done += static_cast<long>(got);
    }
    // An error after some frames were decoded does not discard them: their count is returned.
    if (done == 0 && sf_error(s.file) != SF_ERR_NO_ERROR) return -1;
    return done;
}

long music_sndfile_read_16(MusicSndfile& s, std::int16_t* stereo, long frames) {
    const int sub = s.info.format & SF_FORMAT_SUBMASK;
    // Floating-point files take the slower path below; integer and other encodings of one or two
    // channels let libsndfile produce the 16-bit samples itself.
    const bool floating = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    if (s.info.channels == 2 && !floating) {
        const sf_count_t got = sf_readf_short(s.file, stereo, frames);
        if (got <= 0) return sf_error(s.file) == SF_ERR_NO_ERROR ? 0 : -1;
        return static_cast<long>(got);
    }
    if (s.info.channels == 1 && !floating) {
        const sf_count_t got = sf_readf_short(s.file, stereo, frames);
        if (got <= 0) return sf_error(s.file) == SF_ERR_NO_ERROR ? 0 : -1;
        // Runs from the last frame to the first because the mono samples sit in the front of the
        // same buffer. With three samples, frame 2 goes to slots 4 and 5, then frame 1 to 2 and 3,
        // then frame 0 to 0 and 1; going forwards, frame 0 would overwrite sample 1 before it was
        // read.
        for (sf_count_t i = got - 1; i >= 0; --i) stereo[2 * i] = stereo[2 * i + 1] = stereo[i];
        return static_cast<long>(got);
    }
    // Floating-point samples, and more channels mixed down, are rounded to 16 bits as a resampled
    // frame is (libsndfile would scale floating point by 32767, not 32768).
    const auto read = [&](float* piece, long n) { return music_sndfile_read(s, piece, n); };
    return music_read_16_from_float(read, stereo, frames);
}

int music_sndfile_frame_bytes(const MusicSndfile& s) {
    int bytes = 0;
    switch (s.info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: bytes = 1; break;
        case SF_FORMAT_PCM_16: bytes = 2; break;
        case SF_FORMAT_PCM_24: bytes = 3; break;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: bytes = 4; break;
        case SF_FORMAT_DOUBLE: bytes = 8; break;
        default: return 0;
    }
    const int major = s.info.format & SF_FORMAT_TYPEMASK;
    // The encoding alone is not enough: a FLAC file also reports PCM_16, yet its frames are
    // compressed to varying sizes. A 24-bit stereo WAV gives 3 * 2 = 6 bytes, a FLAC 0.
    const bool container = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                           major == SF_FORMAT_W64 || major == SF_FORMAT_AIFF;
    return container ? bytes * s.info.channels : 0;
}

// Walks the chunks from byte 12, after the RIFF header and the WAVE mark, and looks only at `size`
// bytes, while `present` is worked out from the whole file's size. RIFX and RF64 files leave
// `found` false.
MusicWavData music_wav_data_chunk(const std::uint8_t* b, std::size_t size, std::uint64_t file_size) {
    MusicWavData data;
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return data;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t chunk = little_32(b + at + 4);
        if (std::memcmp(b + at, "data", 4) == 0) {
            data.found = true;
            data.size_field = at + 4;
            data.claimed = chunk;
            // The unsigned difference is held at 0 when the file ends before the data would start.
            // A data chunk at byte 36 of a 1044-byte file has its size field at 40 and 1044 - 44 =
            // 1000 bytes present, whatever the field claims.
            data.present = file_size - std::min<std::uint64_t>(file_size, at + 8);
            return data;
        }
        at += 8 + static_cast<std::size_t>(chunk) + (chunk & 1);
    }
    return data;
}

std::int64_t music_sndfile_length_frames(const MusicSndfile& s) { return s.info.frames; }

bool music_sndfile_seek(MusicSndfile& s, std::int64_t frame) {
    if (sf_seek(s.file, frame, SEEK_SET) == frame) return true;
    // A codec libsndfile cannot seek in (GSM 6.10): opened again and decoded from the start up to
    // the frame, which is as exact as it is slow.
    sf_close(s.file);
    // A fresh description, so that s.info stays as the yardstick for the reopened stream.
    SF_INFO info{};
    s.reader.seek(s.reader.handle, 0, SEEK_SET);
    s.file = sf_open_virtual(&s.io, SFM_READ, &info, &s);
    if (!s.file || info.format != s.info.format || info.channels != s.info.channels) return false;
    // Clipping is a setting of the handle, so the new one needs it again.
    sf_command(s.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    float skipped[2 * scratch_frames];
    for (std::int64_t left = frame; left > 0;) {
        const auto piece = static_cast<long>(std::min<std::int64_t>(left, scratch_frames));
        const long got = music_sndfile_read(s, skipped, piece);
        // The stream ended or failed before the wanted frame, so the position was not reached.
        if (got <= 0) return false;
        left -= got;
    }
    return true;
}

void music_sndfile_close(MusicSndfile* s) {
    if (!s) return;
    // The file is null when a reopening in music_sndfile_seek failed; the decoder can still be
    // closed then.
    if (s->file) sf_close(s->file);
    delete s;
}
