#include "platform/file_read.h"

#include <cerrno>
#include <cstring>
#include <memory>

std::optional<std::vector<std::uint8_t>> file_read_whole(const char* path, std::string& why) {
    // Opened through the system's own form (file_open_stream), which takes UTF-8 names everywhere.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(file_open_stream(path), std::fclose);
    if (!file) {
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
    if (std::ferror(file.get())) {
        why = std::string("cannot read: ") + std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}
