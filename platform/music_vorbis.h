// The music source's Ogg Vorbis decoding, with libvorbisfile, from bytes its caller reads for it
// (the music source's file in memory): floating-point stereo frames at the stream's own rate, from
// the first sample to the last, gapless, and sample-exact seeking.
//
// Threads: one thread at a time uses a decoder. Opening and seeking allocate (they decode the first
// blocks from there ahead, which readies the decoder and grows its buffers to the largest page and
// block there can be); reading allocates nothing. Nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>

struct MusicVorbis;

// How the decoder reaches its bytes. `seek` and `tell` serve a decoder opened seekable only.
struct MusicVorbisReader {
    void* handle = nullptr;
    std::size_t (*read)(void* handle, void* buffer, std::size_t count) = nullptr;
    bool (*seek)(void* handle, std::int64_t offset, int whence) = nullptr;
    std::int64_t (*tell)(void* handle) = nullptr;
};

// nullptr when the bytes are no Ogg Vorbis stream of one or two channels. Opened seekable, the
// decoder reads the stream's end to learn its length; opened not seekable it reads from the start
// only, and can neither seek nor tell its length.
MusicVorbis* music_vorbis_open(const MusicVorbisReader& reader, bool seekable);
long music_vorbis_rate_hz(const MusicVorbis& vorbis);

// Up to `frames` frames into `stereo` (mono on both channels): how many, 0 at the end, -1 when
// the stream stops decoding (or a chained stream changes its rate or channels).
long music_vorbis_read(MusicVorbis& vorbis, float* stereo, long frames);

// The stream's length in frames, -1 when not seekable.
std::int64_t music_vorbis_length_frames(MusicVorbis& vorbis);

// Moves to frame `frame`: false when it cannot (not seekable, or the seek fails).
bool music_vorbis_seek(MusicVorbis& vorbis, std::int64_t frame);

void music_vorbis_close(MusicVorbis* vorbis);
