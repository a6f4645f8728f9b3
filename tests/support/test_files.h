// Files and processes for tests, benchmarks and figures: temporary folders, whole-file reads and
// writes, the show's track files, shell commands run in a folder, and a memory cap for the child
// process of a death test. Any thread; nothing here is shared between calls.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/value_tracks.h"

// A fresh, empty folder named after the label, in the process's own folder under the system's
// temporary directory (removed, with whatever is left in it, when the process that made it ends;
// a death test's child makes its folders there too); empty on failure. The caller removes it.
std::filesystem::path make_temp_folder(const std::string& label);

// A fresh folder that is removed, with everything in it, when the TempDir goes.
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& label = "test") : path(make_temp_folder(label)) {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A fresh folder with an empty res/ in it, as the show and the tools read it. The caller removes it.
std::filesystem::path make_show_folder(const std::string& label);

// Whole files; the writers make the parent folders and say whether everything was written.
bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
bool write_text(const std::filesystem::path& path, std::string_view text);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// A named pipe with no writer at the path: opening it for reading the ordinary way waits for a
// writer for ever. false when it could not be made.
bool make_named_pipe(const std::filesystem::path& path);

// The show's track file of that track name (res/sync_<name>.track) in the folder, holding these keys.
bool write_track(const std::filesystem::path& folder, const std::string& name, std::span<const Keyframe> keys);

struct CommandResult {
    int status;              // the shell's exit status, -1 when it could not be run
    std::string output;      // its standard output
    double elapsed_seconds;  // wall time from start to end
};
// Runs the command with /bin/sh in the folder, collecting standard output.
CommandResult run_in_folder(const std::filesystem::path& folder, const std::string& command);

// Caps this process's address space at what it uses now plus headroom bytes; ends the process
// with status 2 or 3 when the usage cannot be read or the cap cannot be set. For a child process
// of a death test only.
void cap_address_space_above_use(rlim_t headroom);
