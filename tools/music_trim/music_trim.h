// Cuts a show's music short after the show's end, for the web page, which downloads all of it
// before it plays: MP3 at a frame boundary (libmpg123 finds the frames; the encoder's tag is told
// the new length, so that the decoder still trims its delay), Ogg Vorbis at a page boundary
// (libogg; the last page marked as the stream's end), PCM WAV exactly (its header told the new
// length). The bytes before the cut are the file's own, so the music plays as before up to it.
// The kind is told by the content, as the show does (music_format_of). Pure functions of bytes,
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MusicCut {
    std::vector<std::uint8_t> bytes;  // the music up to the cut (the whole file when kept whole)
    double seconds = -1;              // where the music now ends; -1 when kept whole
    std::string how;                  // what was cut where, or why nothing was: one phrase
};

// The music's bytes cut at the first boundary of its kind at or after `seconds` of music (counted
// from its first sample, gapless). Kept whole, saying why, when the music ends before that point,
// or is of a kind or a layout this does not cut (chained Ogg streams, RF64); false with the reason
// only when the bytes do not decode as the kind they claim.
bool music_cut_after(const std::vector<std::uint8_t>& file, double seconds, MusicCut& cut, std::string& error);
