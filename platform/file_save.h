// Saving a file whole, the one way the tools write their files: the new bytes go into a temporary
// file beside the target, created under a name of its own that nothing else can hold (exclusive
// creation, never through a link planted there), flushed to the disk, given the target's mode (and
// its owner where the system allows), then renamed over the target, and the folder flushed too. A
// reader meanwhile, or a crash, sees the old file or the new one, never half of one.
//
// What the target is decides the rest:
// - missing: created, with the mode new files get (0666 less the process's umask);
// - a link (also a chain of them): the file it names is saved, and the link stays a link; a link
//   to nothing is refused ("a link to a missing file: ..."), rather than creating a file somewhere
//   not named;
// - read-only (no write permission for us, or no write bit at all, also for root): refused;
// - a file with more than one name (hard links): refused, since a rename would part the names
//   (the other names would keep the old text) and writing in place would lose the whole-or-nothing
//   promise;
// - not a regular file (a device such as /dev/full, a named pipe, also through a link such as
//   /dev/stdout): written in place, as cp does;
// - a folder: refused.
// Every refusal and failure is "path: why", with the system's reason (strerror) where there is one.
// The per-OS forms live in linux/ and windows/ (MoveFileEx with replacement there).
//
// Threads: any; one save of a target at a time. The temporary file is not inherited by children.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes saved as the file at path; false with "path: why" in error.
bool file_save(const std::string& path, std::string_view bytes, std::string& error);

// For writers that write the file themselves (libavformat): begin creates the temporary file and
// leaves it open at `file`; the writer writes there (by the descriptor, never by the name), then
// commit flushes it, gives it the target's mode and renames it over the target, or discard
// removes it. Either closes the file; after a failed begin there is nothing to discard.
struct FileSaving {
    std::string path;       // as given, for messages
    std::string target;     // the file replaced: the path, or the file a link at the path names
    std::string temporary;  // the temporary file beside it; empty when written in place
    int file = -1;          // open for writing (and reading back), at offset 0
    unsigned mode = 0;      // the permissions the saved file gets
    long long owner = -1, group = -1;  // the target's, to keep where allowed; -1: a new file's
};
bool file_save_begin(const std::string& path, FileSaving& saving, std::string& error);
// All of the bytes at the file's current position; false with "target: cannot write: why".
bool file_save_write(FileSaving& saving, const void* bytes, std::size_t size, std::string& error);
bool file_save_commit(FileSaving& saving, std::string& error);
void file_save_discard(FileSaving& saving);
