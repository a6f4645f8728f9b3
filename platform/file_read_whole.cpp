#include "platform/file_read.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

std::optional<std::vector<std::uint8_t>> file_read_whole(const char* path, std::string& why) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        why = std::string("cannot read: ") + std::strerror(EISDIR);
        return std::nullopt;
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        why = "cannot open: not a regular file";
        return std::nullopt;
    }
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(file.get())) {
        why = std::string("cannot read: ") + std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

std::string file_problem(const char* path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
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
