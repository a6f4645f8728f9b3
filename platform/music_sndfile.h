// The music source's decoding of the formats libsndfile reads: WAV of every kind (integer and
// floating-point PCM, µ-law, A-law, the ADPCMs, GSM; plain, extensible, big-endian RIFX, RF64,
// BW64, Sony Wave64), AIFF and AIFC, FLAC and Ogg Opus (not FLAC inside Ogg, which this libsndfile
// does not read); from bytes its caller reads for it (the music source's file in memory). One to
// music_max_channels channels, down-mixed to stereo (music_downmix.h), at the stream's own rate,
// from the first sample to the last, with sample-exact seeking.
//
// Threads: one thread at a time uses a decoder. Opening and seeking allocate (they decode ahead,
// which readies the decoder); reading allocates nothing. Nothing here touches a file.
#pragma once

#include "platform/music_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct MusicSndfile;

// nullptr when the bytes are none of these formats, hold no frames, or more channels than are
// mixed; then
// `refusal` says what the file is, as far as its header tells (the container, the codec, the
// channels, the rate), and why it does not play.
MusicSndfile* music_sndfile_open(const MusicReader& reader, std::string& refusal);
long music_sndfile_rate_hz(const MusicSndfile& sndfile);
// The container and the encoding, as libsndfile names them ("WAV (Microsoft), U-Law").
std::string music_sndfile_format_name(const MusicSndfile& sndfile);

// Up to `frames` stereo frames: how many, 0 at the end, -1 when the stream stops decoding. As
// floating point in [-1, 1], or as 16-bit samples decoded straight to them (integer PCM of 16 bits
// comes out bit for bit; fewer bits are shifted up, more are cut to their top 16 bits).
long music_sndfile_read(MusicSndfile& sndfile, float* stereo, long frames);
long music_sndfile_read_16(MusicSndfile& sndfile, std::int16_t* stereo, long frames);

// The stream's length in frames, as its header or its end tells.
std::int64_t music_sndfile_length_frames(const MusicSndfile& sndfile);

// How many bytes a frame takes in the file when that is fixed (PCM, µ-law, A-law), else 0.
int music_sndfile_frame_bytes(const MusicSndfile& sndfile);

// A little-endian RIFF WAV's data chunk as its header states it, from the file's first `size`
// bytes: where its size field lies, what it says, and how many bytes the file holds after it.
// found is false for another kind of file, or a header that goes on past `size`.
struct MusicWavData {
    bool found = false;
    std::size_t size_field = 0;
    std::uint64_t claimed = 0;
    std::uint64_t present = 0;
};
MusicWavData music_wav_data_chunk(const std::uint8_t* bytes, std::size_t size, std::uint64_t file_size);

// Moves to frame `frame`: false when the seek fails.
bool music_sndfile_seek(MusicSndfile& sndfile, std::int64_t frame);

void music_sndfile_close(MusicSndfile* sndfile);
