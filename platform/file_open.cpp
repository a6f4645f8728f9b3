/*
 * Opens first and checks the type on the descriptor itself, so the check and the later reads
 * concern the same file even if the path is replaced meanwhile.
 */
#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_regular_file(const char* path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer, possibly for ever.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat status {};
    const int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

std::FILE* fopen_regular_file(const char* path) {
    const int descriptor = open_regular_file(path);
    if (descriptor < 0) return nullptr;
    std::FILE* file = fdopen(descriptor, "rb");
    // The stream takes over the descriptor only when fdopen succeeds.
    if (file == nullptr) close(descriptor);
    return file;
}
