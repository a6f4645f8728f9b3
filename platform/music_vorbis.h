// The music source's Ogg Vorbis decoding, with libvorbisfile, from bytes its caller reads for it
// (the music source's file in memory): stereo frames at the stream's own rate (one to
// music_max_channels channels, down-mixed by music_downmix.h), from the first sample to the last,
// gapless, and sample-exact seeking. (libsndfile reads Ogg Vorbis too, but its seeks land up to
// whole blocks away from the frame asked for.)
//
// Threads: one thread at a time uses a decoder. Opening and seeking allocate (they decode the first
// blocks from there ahead, which readies the decoder and grows its buffers to the largest page and
// block there can be); reading allocates nothing. Nothing here touches a file.
#pragma once

#include "platform/music_reader.h"

#include <cstdint>

struct MusicVorbis;

// nullptr when the bytes are no Ogg Vorbis stream of one to music_max_channels channels. Opened
// seekable, the decoder reads the stream's end to learn its length (and drops the frames before
// the first page's place, as a seek to 0 does); opened not seekable (a file too damaged to find
// its end in) it reads from the start only, and can neither seek nor tell its length. `seek` and
// `tell` serve a decoder opened seekable only. `channels` is the stream's own count.
MusicVorbis* music_vorbis_open(const MusicReader& reader, bool seekable);
long music_vorbis_rate_hz(const MusicVorbis& vorbis);
int music_vorbis_channels(const MusicVorbis& vorbis);

// Up to `frames` stereo frames into `stereo` (mono on both channels), as floating point in [-1, 1]
// or rounded to 16 bits: how many, 0 at the end (never past the length), -1 when the stream stops
// decoding (or a chained stream changes its rate or channels).
long music_vorbis_read(MusicVorbis& vorbis, float* stereo, long frames);
long music_vorbis_read_16(MusicVorbis& vorbis, std::int16_t* stereo, long frames);

// The stream's length in frames, -1 when not seekable.
std::int64_t music_vorbis_length_frames(MusicVorbis& vorbis);

// True once decoding has stepped over a gap in the stream's pages (frames were lost there).
bool music_vorbis_damaged(const MusicVorbis& vorbis);

// Moves to frame `frame`: false when it cannot (not seekable, or the seek fails).
bool music_vorbis_seek(MusicVorbis& vorbis, std::int64_t frame);

void music_vorbis_close(MusicVorbis* vorbis);
