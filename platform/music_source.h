// One music file as a source of 16-bit stereo frames at a fixed rate, decoded as the frames are
// asked for (never ahead of time), gapless: the first frame rendered is the first sample of the
// music, without the encoder's delay or padding. MP3 is decoded by libmpg123, which also converts
// its rate; Ogg Vorbis by libvorbisfile (music_vorbis.h); WAV of every kind, AIFF, FLAC and Ogg
// Opus by libsndfile (music_sndfile.h); those at another rate than the one asked for are
// converted by music_resampler.h, more than two channels are mixed down (music_downmix.h). The
// kind is told by the file's content, never by its name.
//
// Threads: music_source_open on any thread; afterwards one thread at a time renders (the audio
// callback in the show). Rendering allocates nothing, takes no lock, touches no file and logs
// nothing: the compressed file is loaded into memory, its first 256 KiB while opening and the
// rest on a loader thread that the source starts, so a long file does not delay start-up (when no
// thread can be started, opening loads it all).
// Ownership: the opener owns a source. The show never closes its one source (the audio thread may
// render it until the process ends); tools and tests close theirs.
#pragma once

#include <cstdint>

#include <cstddef>
#include <string>
#include <string_view>

struct MusicSource;

// What a music file holds, told by its first bytes: "MP3" (an ID3v2 tag or an MPEG audio frame's
// sync), "WAV" (RIFF or big-endian RIFX), "RF64", "BW64" (read as the RF64 it is), "W64",
// "Ogg Vorbis", "Ogg Opus", "Ogg FLAC", "Ogg" (another codec, or too few bytes to tell), "FLAC",
// "AIFF" (or AIFC), or "" when the bytes name none of them (64 bytes are enough to tell). All but
// "Ogg" and "Ogg FLAC" play when their codec decodes; a file of no kind here is taken for MP3.
std::string_view music_format_of(const std::uint8_t* bytes, std::size_t size);

// nullptr when the file cannot be read, is not a regular file (never waited for), is over 512 MiB,
// is of a kind that does not play (music_format_of), or holds no audio of its kind that decodes:
// a codec libsndfile does not read, more than music_max_channels channels. Then `refusal` (when
// given) says what the file is and why it does not play, as a phrase to follow a file's name
// ("a WAV of MP3, 2 channels, 44100 Hz: libsndfile cannot decode it (...)"). Files at another
// rate are resampled, mono files are played on both channels.
MusicSource* music_source_open(const char* path, long rate_hz, std::string* refusal = nullptr);

// Fills `frames` interleaved stereo frames. Once the music has ended (or the file breaks off or
// stops decoding) the rest is silence. Returns how many frames came from the music.
std::int32_t music_source_render(MusicSource& source, std::int16_t* out, std::int32_t frames);

// How many frames the music holds at the rate it was opened for, as the decoder expects from the
// file (an MP3's encoder's tag, or its size; a WAV's header; an Ogg's last page); -1 when it
// cannot tell (an Ogg Vorbis too damaged to find its end in).
std::int64_t music_source_length_frames(MusicSource& source);

// True once rendering has reached the end of the music (read on the rendering thread).
bool music_source_ended(const MusicSource& source);

// Waits until the whole file is in memory (the loader thread has ended). The thread that controls
// the source calls it while another may render it, so that a seek after it never waits on the disk;
// tools that decode the whole music at once call it first, so that rendering never meets a loader
// that is behind. false when the file broke off before its end: it shrank, or reading it failed.
bool music_source_finish_loading(MusicSource& source);

// Moves to the music's frame `frame` (counted from its first, gapless, sample): the next frame
// rendered is exactly the one a straight decode gives at that offset. A frame at or past the end
// leaves the source ended (silence); a seek before the end brings an ended source back. Finishes
// the loading first (music_source_finish_loading), since finding the frame may read anywhere in
// the file. false when the decoder cannot seek (then the source is ended too). Called by the
// thread that renders, or while nothing renders (the player holds the device's lock, after
// finishing the loading outside it).
bool music_source_seek(MusicSource& source, std::int64_t frame);

// True when the music ended because the file broke off or stopped decoding, not at its end.
bool music_source_failed(const MusicSource& source);

// For tests: while held, the loader threads of sources opened from now on wait before loading
// anything past the first part, as a stalled disk would make them.
void music_source_hold_loader(bool held);

// Frees the source; nothing may render it any more.
void music_source_close(MusicSource* source);
