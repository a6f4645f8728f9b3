#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int file_open_read(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

bool file_regular_size(int file, std::uint64_t& size) {
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

std::int64_t file_read_at(int file, void* buffer, std::size_t count, std::uint64_t offset) {
    return pread(file, buffer, count, static_cast<off_t>(offset));
}

void file_close(int file) { close(file); }
