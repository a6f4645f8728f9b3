/*
 * Hands out plain POSIX descriptors that the caller must close. The type is checked on the open
 * descriptor, after which blocking mode is restored. Reads carry their own offset and leave the
 * descriptor's position alone, so none depends on an earlier one.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int file_open_read(const char* path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer, possibly for ever.
    const int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return -1;
    struct stat status {};
    int why = 0;
    if (fstat(file, &status) != 0) why = errno;
    else if (S_ISDIR(status.st_mode)) why = EISDIR;
    else if (!S_ISREG(status.st_mode)) why = ENODEV;
    // Skipped once a reason is known, so the first failure is the one reported.
    const int flags = why == 0 ? fcntl(file, F_GETFL) : -1;
    if (why == 0 && (flags < 0 || fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0)) why = errno;
    if (why != 0) {
        close(file);
        // Set after close, which may itself change errno.
        errno = why;
        return -1;
    }
    return file;
}

std::FILE* file_open_stream(const char* path) {
    const int file = file_open_read(path);
    if (file < 0) return nullptr;
    std::FILE* stream = fdopen(file, "rb");
    if (stream == nullptr) close(file);
    return stream;
}

bool file_regular_size(int file, std::uint64_t& size) {
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// May return fewer bytes than asked before the end of the file; a caller that needs them all must
// go on from offset plus the result.
std::int64_t file_read_at(int file, void* buffer, std::size_t count, std::uint64_t offset) {
    return pread(file, buffer, count, static_cast<off_t>(offset));
}

void file_close(int file) { close(file); }

std::FILE* file_create_stream(const char* path) {
    // Not inherited by child processes, as the files opened for reading.
    return std::fopen(path, "wbe");
}
