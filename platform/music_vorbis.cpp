#include "platform/music_vorbis.h"

#include "platform/music_downmix.h"
#include "platform/music_resampler.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

// libvorbisfile makes its decoder ready at the first read after opening or seeking, and its block
// store grows at the first long block; the frames read then, while opening or seeking, are kept in
// `head` and handed out first, so that rendering never meets those allocations.
struct MusicVorbis {
    OggVorbis_File file{};
    MusicReader reader;
    long rate_hz = 0;
    int channels = 0;
    MusicDownmix mix;
    std::unique_ptr<float[]> head;  // stereo frames [head_at, head_frames) come before the stream's next
    long head_frames = 0;
    long head_at = 0;
    long head_status = 1;  // what the stream said after the head: 0 its end, -1 an error, else more
    // Opened seekable: the length its last page tells, and the next frame's place. A cut file's
    // last page may decode to more than its place says; what lies past the length is not given.
    std::int64_t length = -1;
    std::int64_t position = 0;
    bool damaged = false;  // a gap in the pages was stepped over: frames were lost
};

namespace {

// An Ogg page holds at most 65307 bytes; the sync buffer made that large once never grows again.
constexpr long largest_page_bytes = 65307;
constexpr long sync_read_bytes = 4096;
// Gaps in the pages are stepped over; a read that meets this many in a row gives up.
constexpr int max_holes_a_read = 64;
// A long block gives at most 4096 frames; the head holds a few blocks' worth.
constexpr long head_capacity_frames = 16384;
constexpr long largest_block_frames = 4096;

std::size_t read_callback(void* buffer, std::size_t size, std::size_t count, void* handle) {
    auto& vorbis = *static_cast<MusicVorbis*>(handle);
    return size == 0 ? 0 : vorbis.reader.read(vorbis.reader.handle, buffer, size * count) / size;
}

int seek_callback(void* handle, ogg_int64_t offset, int whence) {
    auto& vorbis = *static_cast<MusicVorbis*>(handle);
    return vorbis.reader.seek(vorbis.reader.handle, offset, whence) ? 0 : -1;
}

long tell_callback(void* handle) {
    auto& vorbis = *static_cast<MusicVorbis*>(handle);
    return static_cast<long>(vorbis.reader.tell(vorbis.reader.handle));
}

// Reads from the stream itself: frames, 0 at its end, -1 when it stops decoding.
long read_stream(MusicVorbis& vorbis, float* stereo, long frames) {
    for (int holes = 0; holes < max_holes_a_read; ++holes) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&vorbis.file, &pcm, static_cast<int>(frames), &link);
        if (got == OV_HOLE) {  // a gap in the stream's pages: decoding goes on after it
            vorbis.damaged = true;
            continue;
        }
        if (got <= 0) return got == 0 ? 0 : -1;
        const vorbis_info* info = ov_info(&vorbis.file, link);
        if (!info || info->rate != vorbis.rate_hz || info->channels != vorbis.channels) return -1;
        if (vorbis.channels <= 2) {
            const float* right = pcm[vorbis.channels - 1];
            for (long i = 0; i < got; ++i) {
                stereo[2 * i] = pcm[0][i];
                stereo[2 * i + 1] = right[i];
            }
            return got;
        }
        const MusicDownmix& mix = vorbis.mix;
        for (long i = 0; i < got; ++i) {
            float l = 0.0f;
            float r = 0.0f;
            for (int c = 0; c < mix.channels; ++c) {
                l += mix.left[c] * pcm[c][i];
                r += mix.right[c] * pcm[c][i];
            }
            stereo[2 * i] = l;
            stereo[2 * i + 1] = r;
        }
        return got;
    }
    return -1;
}

// Reads ahead into the head until one block after the first long one (the block store is grown and
// gathered into one piece at the block after the one that outgrew it), the stream's end, or the
// head's end.
void read_head(MusicVorbis& vorbis) {
    vorbis.head_frames = vorbis.head_at = 0;
    vorbis.head_status = 1;
    bool long_block_read = false;
    while (vorbis.head_frames + largest_block_frames <= head_capacity_frames) {
        const long got = read_stream(vorbis, vorbis.head.get() + 2 * vorbis.head_frames,
                                     head_capacity_frames - vorbis.head_frames);
        if (got <= 0) {
            vorbis.head_status = got;
            return;
        }
        vorbis.head_frames += got;
        if (long_block_read) return;
        long_block_read = vorbis.file.vb.W != 0;
    }
}

// The frames read ahead into the head first, then the stream's.
long read_decoded(MusicVorbis& vorbis, float* stereo, long frames) {
    if (vorbis.head_at < vorbis.head_frames) {
        const long n = std::min(frames, vorbis.head_frames - vorbis.head_at);
        std::copy_n(vorbis.head.get() + 2 * vorbis.head_at, 2 * n, stereo);
        vorbis.head_at += n;
        return n;
    }
    if (vorbis.head_status <= 0) return vorbis.head_status;
    return read_stream(vorbis, stereo, frames);
}

}  // namespace

MusicVorbis* music_vorbis_open(const MusicReader& reader, bool seekable) {
    auto* vorbis = new (std::nothrow) MusicVorbis{};
    if (!vorbis) return nullptr;
    vorbis->reader = reader;
    ov_callbacks callbacks{read_callback, nullptr, nullptr, nullptr};
    if (seekable) {
        callbacks.seek_func = seek_callback;
        callbacks.tell_func = tell_callback;
    }
    if (ov_open_callbacks(vorbis, &vorbis->file, nullptr, 0, callbacks) != 0) {
        delete vorbis;  // ov_open_callbacks clears what it made when it fails
        return nullptr;
    }
    const vorbis_info* info = ov_info(&vorbis->file, -1);
    MusicSpeaker speakers[music_max_channels];
    if (!info || info->rate <= 0 || !music_default_speakers(info->channels, MusicChannelOrder::vorbis, speakers) ||
        !music_downmix_make(vorbis->mix, info->channels, speakers)) {
        music_vorbis_close(vorbis);
        return nullptr;
    }
    vorbis->rate_hz = info->rate;
    vorbis->channels = info->channels;
    vorbis->head.reset(new (std::nothrow) float[2 * head_capacity_frames]);
    if (!vorbis->head) {
        music_vorbis_close(vorbis);
        return nullptr;
    }
    // The sync buffer and the stream's page body grow when a page does not fit; grown now to the
    // largest page there can be (and a packet left over from the one before), they never
    // reallocate while the music plays.
    ogg_sync_buffer(&vorbis->file.oy, largest_page_bytes + sync_read_bytes);
    ogg_stream_state& stream = vorbis->file.os;
    constexpr long body_bytes = 2 * largest_page_bytes;
    if (stream.body_storage < body_bytes) {
        if (void* grown = std::realloc(stream.body_data, body_bytes)) {
            stream.body_data = static_cast<unsigned char*>(grown);
            stream.body_storage = body_bytes;
        }
    }
    if (ov_seekable(&vorbis->file)) {
        const ogg_int64_t total = ov_pcm_total(&vorbis->file, -1);
        vorbis->length = total < 0 ? -1 : static_cast<std::int64_t>(total);
    }
    read_head(*vorbis);
    return vorbis;
}

long music_vorbis_rate_hz(const MusicVorbis& vorbis) { return vorbis.rate_hz; }

int music_vorbis_channels(const MusicVorbis& vorbis) { return vorbis.channels; }

long music_vorbis_read(MusicVorbis& vorbis, float* stereo, long frames) {
    if (vorbis.length >= 0) {
        frames = static_cast<long>(std::min<std::int64_t>(frames, vorbis.length - vorbis.position));
        if (frames <= 0) return 0;
    }
    const long got = read_decoded(vorbis, stereo, frames);
    if (got > 0) vorbis.position += got;
    return got;
}


long music_vorbis_read_16(MusicVorbis& vorbis, std::int16_t* stereo, long frames) {
    const auto read = [&](float* piece, long n) { return music_vorbis_read(vorbis, piece, n); };
    return music_read_16_from_float(read, stereo, frames);
}

std::int64_t music_vorbis_length_frames(MusicVorbis& vorbis) { return vorbis.length; }

bool music_vorbis_damaged(const MusicVorbis& vorbis) { return vorbis.damaged; }

bool music_vorbis_seek(MusicVorbis& vorbis, std::int64_t frame) {
    if (!ov_seekable(&vorbis.file) || ov_pcm_seek(&vorbis.file, static_cast<ogg_int64_t>(frame)) != 0) return false;
    vorbis.position = frame;
    read_head(vorbis);
    return true;
}

void music_vorbis_close(MusicVorbis* vorbis) {
    if (!vorbis) return;
    ov_clear(&vorbis->file);
    delete vorbis;
}
