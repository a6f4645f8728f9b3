/*
 * Builds throwaway show folders on disk and runs shell commands inside them. make_show_folder has
 * to come first, because the tone and track writers put their files into its res/ and create no
 * directories themselves. The tone is assembled as a WAV in memory and encoded by an external
 * program, while tracks are serialised by encode_track_file. Nothing here deletes a folder, so
 * that is left to the caller.
 */
#include "tests/e2e/show_fixture.h"

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "timeline/track_file.h"

namespace fs = std::filesystem;

namespace {

// Least significant byte first on any host, as RIFF wants: 44100 (0xAC44) goes out as 44 AC 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Copies exactly four bytes and no terminator, so "fmt " needs its trailing space.
void put_tag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

fs::path make_show_folder(const std::string& label) {
    std::string pattern = (fs::temp_directory_path() / ("zeppelund-" + label + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so pattern holds the real folder name afterwards; on
    // failure callers get an empty path.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    fs::create_directories(fs::path(pattern) / "res");
    return pattern;
}

bool write_tone_mp3(const fs::path& folder, double seconds) {
    constexpr std::uint32_t rate = 44100;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::uint8_t> wav;
    put_tag(wav, "RIFF");
    // Counts all that follows this field: 36 header bytes plus 4 per stereo frame, so 0.5 s (22050
    // frames) gives 88236.
    put_u32(wav, 36 + frames * 4);
    put_tag(wav, "WAVE");
    put_tag(wav, "fmt ");
    put_u32(wav, 16);
    put_u16(wav, 1);  // PCM
    put_u16(wav, 2);  // stereo
    put_u32(wav, rate);
    put_u32(wav, rate * 4);
    put_u16(wav, 4);
    put_u16(wav, 16);
    put_tag(wav, "data");
    put_u32(wav, frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
        put_u16(wav, static_cast<std::uint16_t>(sample));
        put_u16(wav, static_cast<std::uint16_t>(sample));
    }
    const fs::path wav_path = folder / "tone.wav";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // lame reads it.
    std::ofstream(wav_path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                    static_cast<std::streamsize>(wav.size()));
    const std::string command =
        "lame --quiet -b 128 " + quoted(wav_path) + " " + quoted(folder / "res" / "Tovrel - Zeppelund.mp3");
    const bool encoded = std::system(command.c_str()) == 0;
    fs::remove(wav_path);
    return encoded;
}

void write_track(const fs::path& folder, const std::string& name, std::span<const Keyframe> keys) {
    const std::vector<std::uint8_t> bytes = encode_track_file(keys);
    std::ofstream(folder / "res" / ("sync_" + name + ".track"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CommandResult run_in_folder(const fs::path& folder, const std::string& command) {
    const std::string full = "cd " + quoted(folder) + " && " + command;
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return {-1, {}, 0.0};
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // Called only after reading to end of file, so the command can't block on a full pipe; it
    // waits for the shell to exit.
    const int raw = pclose(pipe);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // pclose returns a wait status, not an exit code: 31744 decodes to 124, and a shell killed by
    // a signal gives -1.
    const int status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    return {status, output, elapsed};
}

// A file that can't be opened reads as an empty string.
std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
