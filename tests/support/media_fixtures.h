// Pictures and music that tests and figures make for themselves: PNG files written with libspng's
// encoder, WAV files, Ogg Vorbis files written with libvorbisenc, and MP3 files encoded by the lame
// command from generated tones.
#pragma once

#include <spng.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A PNG as its file stores it: samples in the colour type's own layout (16-bit samples in host
// order, as libspng takes them), an optional palette and tRNS chunk.
struct PngFixture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t bit_depth = 8;
    std::uint8_t color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    bool interlaced = false;
    std::vector<std::uint8_t> samples;
    std::vector<spng_plte_entry> palette;
    bool has_trns = false;
    spng_trns trns{};
};

// Empty when libspng refuses the fixture (a broken test, not a broken decoder).
std::vector<std::uint8_t> encode_png(const PngFixture& fixture);
// A straight-alpha RGBA8 picture, top row first, as an 8-bit RGBA PNG.
std::vector<std::uint8_t> encode_rgba_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba);

// A 16-bit PCM WAV file; samples hold the channels interleaved. false when it was not written.
bool write_wav(const std::filesystem::path& path, int rate_hz, int channels, const std::vector<std::int16_t>& samples);

// A WAV file's bytes in any layout: samples in [-1, 1], channels interleaved, stored as `bits`
// integers (8 unsigned, 16, 24, 32: rounded, clipped) or floats (32, 64); a plain or an extensible
// format chunk; an odd-sized chunk of other data before the samples when `extra_chunk`; the data
// chunk's size field as `data_size_field` says (the true size when unset).
struct WavFixture {
    int rate_hz = 44100;
    int channels = 2;
    int bits = 16;
    bool floating = false;
    bool extensible = false;
    bool extra_chunk = false;
    std::optional<std::uint32_t> data_size_field;
    std::uint16_t format_tag = 0;  // in place of PCM's or float's, when not 0
    std::vector<double> samples;
};
std::vector<std::uint8_t> encode_wav(const WavFixture& fixture);

// An Ogg Vorbis file's bytes encoded by libvorbisenc at a quality from -0.1 to 1; samples in
// [-1, 1], channels interleaved. Empty when the encoder refuses.
std::vector<std::uint8_t> encode_ogg_vorbis(int rate_hz, int channels, const std::vector<float>& samples,
                                            float quality = 0.4f);
// Encodes a WAV file with the lame command (which writes the gapless tag). false when it failed.
bool lame_encode(const std::filesystem::path& wav, const std::filesystem::path& mp3,
                 const std::string& options = "-b 128");
// A 440 Hz tone of that length and peak amplitude, 44.1 kHz stereo, as an MP3 file at 128 kbit/s.
// false when the encoder fails.
bool write_tone_mp3(const std::filesystem::path& mp3, double seconds, double amplitude = 8000.0);
// A crafted MP3: 0.2 s of tone at 48 kHz (so a 44.1 kHz device resamples it) whose encoder tag
// claims that many frames, far more than the few KB of the file hold. false when it was not made.
bool write_lying_tag_mp3(const std::filesystem::path& mp3, std::uint32_t claimed_frames);
// A screenshot as ImageMagick's import writes it ("ppm:" output): RGB rows, top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};
// A binary 8-bit PPM; an empty picture when the file is missing or not one.
Picture read_ppm(const std::filesystem::path& path);

// A click track as an MP3 (lame, 128 kbit/s, 44.1 kHz stereo): a 3 ms burst of a full square wave
// at the start of each of `beats` beats, silence between. false when the encoder fails.
bool write_click_mp3(const std::filesystem::path& mp3, double beat_seconds, int beats);
// Where a picture of a click track's waveform and its beat grid disagree: each grid column with
// no loud column within `tolerance` ("no click at the beat line in column 230") and each loud
// column with no grid column within it ("a click in column 245, off the beat"). Empty when they agree.
std::vector<std::string> clicks_off_the_grid(const std::vector<int>& loud, const std::vector<int>& grid, int tolerance);

// Where a show folder holds its music (music_file_path of the track catalogue).
std::filesystem::path show_music_path(const std::filesystem::path& folder);

// A show folder (make_show_folder) whose show never ends by itself: scene 3 for ever, full
// brightness, showing the picture screen1 (texture name 6), which is plain red; no music. Empty
// when it cannot be made. The caller removes it.
std::filesystem::path make_red_slide_show(const std::string& label);
