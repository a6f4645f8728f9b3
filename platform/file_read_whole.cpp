/*
 * Reads a file in chunks of 64 KiB until fread yields nothing, or puts into words why a path
 * cannot be read; both take the reason from the errno that the opening functions leave. The check
 * for a tool's message looks at the type first and opens only a regular file, to learn whether
 * reading it is permitted.
 */
#include "platform/file_read.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

std::optional<std::vector<std::uint8_t>> file_read_whole(const char* path, std::string& why) {
    // Opened through the system's own form (file_open_stream), which takes UTF-8 names everywhere.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(file_open_stream(path), std::fclose);
    if (!file) {
        // Copied at once, since building the message may change errno.
        const int error = errno;
        if (error == EISDIR) why = std::string("cannot read: ") + std::strerror(EISDIR);
        else if (error == ENODEV) why = "cannot open: not a regular file";
        else why = std::string("cannot open: ") + std::strerror(error);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 at the end and on an error alike; an empty file passes here and gives an
    // empty vector.
    if (std::ferror(file.get())) {
        why = std::string("cannot read: ") + std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

std::string file_problem(const char* path) {
    std::error_code error;
    // The name is UTF-8 on every system, as file_open_stream takes it.
    const std::filesystem::path name(std::u8string_view(reinterpret_cast<const char8_t*>(path)));
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (error) {
        // For "a.txt/b" where a.txt is a file the system reports not_a_directory, which also
        // counts as missing.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return "missing";
        return error.message();
    }
    if (std::filesystem::is_directory(status)) return "a folder where a file should be";
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    errno = 0;
    const int file = file_open_read(path);
    if (file < 0) return errno != 0 ? std::strerror(errno) : "cannot be opened";
    file_close(file);
    return "";
}
