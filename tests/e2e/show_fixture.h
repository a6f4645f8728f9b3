// Fixture shows for tests and figures that run the real program: a temporary folder with a res/
// that holds a generated MP3 tone and track files, and a way to run shell commands in it.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "timeline/value_tracks.h"

// A fresh, empty folder under the system's temporary directory.
std::filesystem::path make_show_folder(const std::string& label);

// res/Tovrel - Zeppelund.mp3: a 440 Hz tone of that length, 44.1 kHz stereo, encoded by lame.
// false when the encoder fails.
bool write_tone_mp3(const std::filesystem::path& folder, double seconds);

// res/sync_<name>.track holding these keys.
void write_track(const std::filesystem::path& folder, const std::string& name, std::span<const Keyframe> keys);

struct CommandResult {
    int status;              // the shell's exit status, -1 when it could not be run
    std::string output;      // its standard output
    double elapsed_seconds;  // wall time from start to end
};

// Runs the command with /bin/sh in the folder, collecting standard output.
CommandResult run_in_folder(const std::filesystem::path& folder, const std::string& command);

std::string read_text_file(const std::filesystem::path& path);
