// Fixtures that the platform and asset tests make for themselves: a temporary folder, PNG files
// written with libspng's encoder, MP3 files encoded by the lame command from generated tones, and
// a memory cap for child processes that must run out of memory.
#pragma once

#include <spng.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A fresh folder under the system's temporary directory, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeppelund-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
inline std::vector<std::uint8_t> encode_png(const PngFixture& fixture) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{fixture.width, fixture.height, fixture.bit_depth, fixture.color_type, 0, 0,
                   static_cast<std::uint8_t>(fixture.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
    spng_set_ihdr(ctx, &ihdr);
    if (!fixture.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(fixture.palette.size());
        for (std::size_t i = 0; i < fixture.palette.size(); ++i) plte.entries[i] = fixture.palette[i];
        spng_set_plte(ctx, &plte);
    }
    if (fixture.has_trns) {
        spng_trns trns = fixture.trns;
        spng_set_trns(ctx, &trns);
    }
    std::vector<std::uint8_t> bytes;
    if (spng_encode_image(ctx, fixture.samples.data(), fixture.samples.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) == 0) {
        std::size_t length = 0;
        int error = 0;
        auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
        if (buffer) bytes.assign(buffer, buffer + length);
        std::free(buffer);
    }
    spng_ctx_free(ctx);
    return bytes;
}

// A straight-alpha RGBA8 picture, top row first, as an 8-bit RGBA PNG.
inline std::vector<std::uint8_t> encode_rgba_png(std::uint32_t width, std::uint32_t height,
                                                 const std::vector<std::uint8_t>& rgba) {
    return encode_png({width, height, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false, rgba, {}, false, {}});
}

// A 16-bit PCM WAV file; samples hold the channels interleaved.
inline void write_wav(const std::string& path, int rate_hz, int channels, const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    put32(36 + data_bytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(static_cast<std::uint16_t>(channels));
    put32(static_cast<std::uint32_t>(rate_hz));
    put32(static_cast<std::uint32_t>(rate_hz * channels * 2));
    put16(static_cast<std::uint16_t>(channels * 2));
    put16(16);
    tag("data");
    put32(data_bytes);
    for (std::int16_t s : samples) put16(static_cast<std::uint16_t>(s));
    write_bytes(path, bytes);
}

// Encodes a WAV file with the lame command (which writes the gapless tag). false when it failed.
inline bool lame_encode(const std::string& wav, const std::string& mp3, const std::string& options = "-b 128") {
    const std::string command = "lame --quiet " + options + " '" + wav + "' '" + mp3 + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(mp3);
}

// Caps this process's address space at what it uses now plus headroom bytes; ends the process
// with status 2 or 3 when the usage cannot be read or the cap cannot be set. For a child process
// of a death test only.
inline void cap_address_space_above_use(rlim_t headroom) {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(2);
    std::fclose(statm);
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
}
