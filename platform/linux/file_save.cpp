#include "platform/file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

std::string reason(int error) { return std::strerror(error); }

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

// The process's umask without setting it (umask() would change it for every thread meanwhile).
unsigned current_umask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return mask & 0777u;
    }
    return 022;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates the temporary file beside the target under a fresh random name: exclusive creation,
// which also refuses a link at that name rather than following it; 0600 until commit, so that
// nobody opens it while it is being written.
int create_temporary(const std::string& target, std::string& temporary, int& error) {
    std::random_device random;
    const std::string folder = folder_of(target);
    // Short enough for any file system's name limit, long names cut.
    const std::string stem = folder + "/." + name_of(target).substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x.save", static_cast<unsigned>(random()));
        temporary = stem + suffix;
        const int file = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) return file;
        if (errno != EEXIST) break;
    }
    error = errno;
    temporary.clear();
    return -1;
}

void flush_folder(const std::string& target) {
    // Makes the rename itself durable. A file system that cannot flush a folder (EINVAL) has
    // nothing to flush; the save is done either way, so nothing is reported.
    const int folder = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    fsync(folder);
    close(folder);
}

}  // namespace

bool file_save_begin(const std::string& path, FileSaving& saving, std::string& error) {
    saving = FileSaving{};
    saving.path = path;
    saving.target = path;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            error = path + ": cannot write: " + reason(errno);
            return false;
        }
        saving.mode = 0666u & ~current_umask();
    } else {
        if (S_ISLNK(status.st_mode)) {
            // The file the link names is saved, so the link (and every other link to it) sees the
            // save; the temporary file goes beside that file, on its file system. (A link to a
            // pipe or a device, such as /dev/stdout, is written in place below.)
            if (stat(path.c_str(), &status) != 0) {
                const int why = errno;
                char named[PATH_MAX] = {};
                const ssize_t length = readlink(path.c_str(), named, sizeof named - 1);
                if (why == ENOENT) {
                    error = path + ": a link to a missing file (" +
                            std::string(named, length > 0 ? static_cast<std::size_t>(length) : 0) +
                            "): refused, make the file or the link anew";
                } else {
                    error = path + ": cannot write: " + reason(why);
                }
                return false;
            }
            if (S_ISREG(status.st_mode)) {
                char* resolved = realpath(path.c_str(), nullptr);
                if (!resolved || stat(resolved, &status) != 0) {
                    error = path + ": cannot write: " + reason(errno);
                    std::free(resolved);
                    return false;
                }
                saving.target = resolved;
                std::free(resolved);
            }
        }
        if (S_ISDIR(status.st_mode)) {
            error = path + ": cannot write: " + reason(EISDIR);
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            // A device or a named pipe cannot be replaced by a rename: it is written in place
            // (a pipe without a reader is refused at once rather than waited for).
            saving.file = open(saving.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            const int flags = saving.file >= 0 ? fcntl(saving.file, F_GETFL) : -1;
            if (flags < 0 || fcntl(saving.file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
                error = path + ": cannot write: " + reason(errno);
                file_save_discard(saving);
                return false;
            }
            return true;
        }
        if ((status.st_mode & 0222u) == 0 || access(saving.target.c_str(), W_OK) != 0) {
            error = path + ": read-only (mode " + octal(status.st_mode) + "): refused" +
                    ((status.st_mode & 0222u) == 0 ? "" : ", " + reason(errno));
            return false;
        }
        if (status.st_nlink > 1) {
            error = path + ": a file of " + std::to_string(status.st_nlink) +
                    " names (hard links): refused, a save would part them";
            return false;
        }
        saving.mode = status.st_mode & 07777u;
        saving.owner = status.st_uid;
        saving.group = status.st_gid;
    }
    int why = 0;
    saving.file = create_temporary(saving.target, saving.temporary, why);
    if (saving.file < 0) {
        error = path + ": cannot write: " + reason(why);
        return false;
    }
    return true;
}

bool file_save_write(FileSaving& saving, const void* bytes, std::size_t size, std::string& error) {
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t wrote = write(saving.file, next, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = saving.path + ": cannot write: " + reason(wrote < 0 ? errno : EIO);
            return false;
        }
        next += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool file_save_commit(FileSaving& saving, std::string& error) {
    if (saving.temporary.empty()) {
        // In place: a device need not take a flush (EINVAL), but its errors count.
        const bool flushed = fsync(saving.file) == 0 || errno == EINVAL || errno == EROFS;
        const int why = errno;
        const bool closed = close(saving.file) == 0;
        saving.file = -1;
        if (flushed && closed) return true;
        error = saving.path + ": cannot write: " + reason(flushed ? errno : why);
        return false;
    }
    // A full disk or a failing device can first show itself at the flush.
    if (fsync(saving.file) != 0) {
        error = saving.path + ": cannot write: " + reason(errno);
        file_save_discard(saving);
        return false;
    }
    if (saving.owner >= 0 && (saving.owner != geteuid() || saving.group != getegid())) {
        // Only root may give a file away; a member of the target's group may still keep the group.
        if (fchown(saving.file, static_cast<uid_t>(saving.owner), static_cast<gid_t>(saving.group)) != 0) {
            [[maybe_unused]] const int kept = fchown(saving.file, static_cast<uid_t>(-1), static_cast<gid_t>(saving.group));
        }
    }
    // After the owner, which clears the set-id bits.
    if (fchmod(saving.file, saving.mode) != 0) {
        error = saving.path + ": cannot set the mode " + octal(saving.mode) + ": " + reason(errno);
        file_save_discard(saving);
        return false;
    }
    // The name must still hold the file written: in a folder others may write to, someone could
    // have put something else (a link) there meanwhile, which the rename would install.
    struct stat written {}, named {};
    if (fstat(saving.file, &written) != 0 || lstat(saving.temporary.c_str(), &named) != 0 ||
        written.st_dev != named.st_dev || written.st_ino != named.st_ino) {
        error = saving.path + ": cannot replace: the temporary file " + saving.temporary +
                " was replaced by someone else meanwhile";
        close(saving.file);
        saving.file = -1;
        saving.temporary.clear();  // not ours any more: left for its maker
        return false;
    }
    const bool closed = close(saving.file) == 0;
    saving.file = -1;
    if (!closed) {
        error = saving.path + ": cannot write: " + reason(errno);
        file_save_discard(saving);
        return false;
    }
    if (rename(saving.temporary.c_str(), saving.target.c_str()) != 0) {
        error = saving.path + ": cannot replace: " + reason(errno);
        file_save_discard(saving);
        return false;
    }
    flush_folder(saving.target);
    saving.temporary.clear();
    return true;
}

void file_save_discard(FileSaving& saving) {
    if (saving.file >= 0) close(saving.file);
    saving.file = -1;
    if (!saving.temporary.empty()) unlink(saving.temporary.c_str());
    saving.temporary.clear();
}
