#include "tools/music_trim/music_trim.h"

#include <mpg123.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/music_source.h"
#include "platform/music_wav.h"

namespace {

std::uint32_t read_le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void write_le32(std::uint8_t* p, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void write_be32(std::uint8_t* p, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
std::uint32_t read_be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// A frame count from seconds at a rate; a product a hair above a whole number is that number.
std::int64_t frames_at(double seconds, long rate) {
    return static_cast<std::int64_t>(std::ceil(seconds * rate - 1e-6));
}

void keep_whole(const std::vector<std::uint8_t>& file, MusicCut& cut, std::string how) {
    cut.bytes = file;
    cut.seconds = -1;
    cut.how = std::move(how);
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// The encoder's tag (Xing or Info) in the first frame after an ID3v2 tag, when there is one: the
// frame count the decoder trims the end padding by, and the byte count, are made the cut's.
void retag_mp3(std::vector<std::uint8_t>& bytes, std::uint64_t frames) {
    std::size_t start = 0;
    if (bytes.size() >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
        start = 10 + (std::size_t{bytes[6]} << 21 | std::size_t{bytes[7]} << 14 | std::size_t{bytes[8]} << 7 | bytes[9]);
        if (bytes[5] & 0x10) start += 10;  // a footer
    }
    if (start + 48 > bytes.size() || bytes[start] != 0xFF || (bytes[start + 1] & 0xE0) != 0xE0) return;
    // The tag follows the side information, 9 to 32 bytes after the 4-byte header.
    for (std::size_t at = start + 13; at <= start + 36; ++at) {
        if (std::memcmp(&bytes[at], "Xing", 4) != 0 && std::memcmp(&bytes[at], "Info", 4) != 0) continue;
        const std::uint32_t flags = read_be32(&bytes[at + 4]);
        std::size_t field = at + 8;
        if (flags & 1) {
            write_be32(&bytes[field], frames);
            field += 4;
        }
        if (flags & 2) write_be32(&bytes[field], bytes.size() - start);
        return;
    }
}

// Walks an MP3's frames as libmpg123 decodes them, gapless: the samples they give (the
// encoder's delay and, at the end its tag gives, its padding trimmed) and, when `target` samples
// are reached with the padding to spare, the byte where the next frame starts.
struct Mp3Walk {
    long rate = 0;
    std::int64_t samples = 0;    // decoded before the cut, or in all
    std::int64_t frames = 0;     // the same in frames, the encoder's tag not counted
    std::size_t cut_at = 0;      // 0: the target was not reached
};
bool walk_mp3(const std::vector<std::uint8_t>& file, double seconds, Mp3Walk& walk, std::string& error) {
    int status = MPG123_OK;
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> decoder(mpg123_new(nullptr, &status), mpg123_delete);
    if (!decoder || mpg123_param(decoder.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0) != MPG123_OK ||
        mpg123_open_feed(decoder.get()) != MPG123_OK ||
        mpg123_feed(decoder.get(), file.data(), file.size()) != MPG123_OK) {
        error = "the MP3 decoder cannot start";
        return false;
    }
    int channels = 0, encoding = 0;
    std::int64_t target = -1;
    for (;;) {
        status = mpg123_framebyframe_next(decoder.get());
        if (status == MPG123_NEW_FORMAT) {
            mpg123_getformat(decoder.get(), &walk.rate, &channels, &encoding);
            if (seconds >= 0) target = frames_at(seconds, walk.rate);
        } else if (status != MPG123_OK) {
            break;
        }
        long padding = 0;
        double unused = 0;
        mpg123_getstate(decoder.get(), MPG123_ENC_PADDING, &padding, &unused);
        // The decoder trims the encoder's padding off the end its tag gives, so the frames kept
        // hold the target and that much more.
        if (target >= 0 && walk.samples - padding >= target) {
            const off_t at = mpg123_framepos(decoder.get());
            if (at > 0 && static_cast<std::size_t>(at) <= file.size()) walk.cut_at = static_cast<std::size_t>(at);
            return true;
        }
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        // A frame that does not decode gives nothing, to the show as well.
        if (mpg123_framebyframe_decode(decoder.get(), &number, &audio, &bytes) != MPG123_OK) bytes = 0;
        const int sample_bytes = mpg123_encsize(encoding) * channels;
        if (sample_bytes > 0) walk.samples += static_cast<std::int64_t>(bytes / sample_bytes);
        ++walk.frames;
    }
    if (walk.frames == 0 || walk.rate <= 0) {
        error = "no MP3 frame decodes";
        return false;
    }
    return true;
}

bool cut_mp3(const std::vector<std::uint8_t>& file, double seconds, MusicCut& cut, std::string& error) {
    Mp3Walk walk;
    if (!walk_mp3(file, seconds, walk, error)) return false;
    if (walk.cut_at == 0) {
        keep_whole(file, cut, "kept whole: the music ends at " + seconds_text(static_cast<double>(walk.samples) / walk.rate));
        return true;
    }
    cut.bytes.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(walk.cut_at));
    retag_mp3(cut.bytes, static_cast<std::uint64_t>(walk.frames));
    // Where the cut now ends, as the decoder trims it.
    Mp3Walk ends;
    if (!walk_mp3(cut.bytes, -1, ends, error)) return false;
    cut.seconds = static_cast<double>(ends.samples) / ends.rate;
    cut.how = "at an MP3 frame's boundary";
    return true;
}

bool cut_ogg(const std::vector<std::uint8_t>& file, double seconds, MusicCut& cut, std::string& error) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::unique_ptr<ogg_sync_state, decltype(&ogg_sync_clear)> owner(&sync, ogg_sync_clear);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    if (!buffer) {
        error = "out of memory for the Ogg pages";
        return false;
    }
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    ogg_page page;
    long rate = 0;
    int serial = 0;
    std::int64_t target = -1, last_granule = 0;
    std::vector<std::uint8_t> out;
    for (bool first = true;; first = false) {
        const int got = ogg_sync_pageout(&sync, &page);
        if (got == 0) break;
        if (got < 0) {
            keep_whole(file, cut, "kept whole: its Ogg pages have a gap");
            return true;
        }
        if (first) {
            serial = ogg_page_serialno(&page);
            // The Vorbis identification header: packet type 1, "vorbis", version, channels, rate.
            if (page.body_len < 16 || page.body[0] != 1 || std::memcmp(page.body + 1, "vorbis", 6) != 0) {
                error = "the Ogg stream does not start with a Vorbis header";
                return false;
            }
            rate = static_cast<long>(read_le32(page.body + 12));
            if (rate <= 0) {
                error = "the Vorbis header gives no rate";
                return false;
            }
            target = frames_at(seconds, rate);
        } else if (ogg_page_serialno(&page) != serial || ogg_page_bos(&page)) {
            keep_whole(file, cut, "kept whole: it holds more than one Ogg stream");
            return true;
        }
        const std::size_t at = out.size();
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
        const std::int64_t granule = ogg_page_granulepos(&page);
        if (granule >= 0) last_granule = granule;
        if (ogg_page_eos(&page)) break;
        if (granule >= 0 && granule >= target) {
            // The page becomes the stream's last: its end flag set, its checksum made again.
            out[at + 5] |= 0x04;
            ogg_page last{out.data() + at, page.header_len, out.data() + at + page.header_len, page.body_len};
            ogg_page_checksum_set(&last);
            cut.bytes = std::move(out);
            cut.seconds = static_cast<double>(granule) / rate;
            cut.how = "at an Ogg page's boundary";
            return true;
        }
    }
    if (rate <= 0) {
        error = "no Ogg page";
        return false;
    }
    keep_whole(file, cut, "kept whole: the music ends at " + seconds_text(static_cast<double>(last_granule) / rate));
    return true;
}

bool cut_wav(const std::vector<std::uint8_t>& file, double seconds, MusicCut& cut, std::string& error) {
    WavFormat format;
    if (wav_read_header(file.data(), file.size(), file.size(), format) != WavHeader::read) {
        error = "not a WAV the show plays";
        return false;
    }
    if (std::memcmp(file.data(), "RIFF", 4) != 0 || format.data_offset < 8 ||
        std::memcmp(&file[format.data_offset - 8], "data", 4) != 0) {
        keep_whole(file, cut, "kept whole: not a plain RIFF WAV");
        return true;
    }
    const std::uint64_t in_file = std::min<std::uint64_t>(format.frames, (file.size() - format.data_offset) / format.frame_bytes);
    const auto frames = static_cast<std::uint64_t>(std::max<std::int64_t>(frames_at(seconds, format.rate_hz), 0));
    if (frames >= in_file) {
        keep_whole(file, cut, "kept whole: the music ends at " + seconds_text(static_cast<double>(in_file) / format.rate_hz));
        return true;
    }
    const std::uint64_t data_bytes = frames * format.frame_bytes;
    cut.bytes.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(format.data_offset + data_bytes));
    if (data_bytes % 2) cut.bytes.push_back(0);  // a chunk of odd size is padded to an even one
    write_le32(&cut.bytes[format.data_offset - 4], data_bytes);
    write_le32(&cut.bytes[4], cut.bytes.size() - 8);
    cut.seconds = static_cast<double>(frames) / format.rate_hz;
    cut.how = "exactly";
    return true;
}

}  // namespace

bool music_cut_after(const std::vector<std::uint8_t>& file, double seconds, MusicCut& cut, std::string& error) {
    const std::string_view kind = music_format_of(file.data(), file.size());
    if (kind == "MP3") return cut_mp3(file, seconds, cut, error);
    if (kind == "Ogg Vorbis") return cut_ogg(file, seconds, cut, error);
    if (kind == "WAV") return cut_wav(file, seconds, cut, error);
    keep_whole(file, cut, kind.empty() ? "kept whole: not music the show plays" : "kept whole: " + std::string(kind) + " does not play");
    return true;
}
