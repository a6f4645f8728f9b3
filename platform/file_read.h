// Reading a file at given offsets, for loaders that fill memory from a file on a thread of their
// own while another thread opened it (the operating system's forms live in linux/ and windows/),
// a whole file at once and why a file cannot be read, for the tools and the tests
// (file_read_whole.cpp), and creating the tools' output files. Paths are UTF-8 on every system: on Windows they are converted to UTF-16 for the
// wide API, which holds every file name, where the narrow one holds only the ANSI code page's.
//
// Threads: any; one file is read by one thread at a time. The file is not inherited by child
// processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A regular file open for reading, or -1 with errno saying why: the system's reason, or EISDIR
// for a folder and ENODEV for anything else that is not a regular file (a named pipe, a device),
// which is refused at once, without waiting for a writer.
int file_open_read(const char* path);
// The same as a stdio stream for binary reading, or nullptr; fclose closes it.
std::FILE* file_open_stream(const char* path);
// The size of a regular file; false for anything else (folders, devices) or when unknown.
bool file_regular_size(int file, std::uint64_t& size);
// Reads up to count bytes at offset: how many were read, 0 at the end of the file, -1 on error.
std::int64_t file_read_at(int file, void* buffer, std::size_t count, std::uint64_t offset);
void file_close(int file);

// A file created (or emptied) for binary writing, as a stdio stream, or nullptr; fclose closes it.
std::FILE* file_create_stream(const char* path);

// The whole file's bytes. nullopt, with why in `why` ("cannot open: ..." or "cannot read: ...",
// the system's reason), when it cannot be opened or read; a named pipe or a device in its place is
// refused without waiting for a writer, and a folder "cannot read: Is a directory".
std::optional<std::vector<std::uint8_t>> file_read_whole(const char* path, std::string& why);

// Why a file cannot be read, for a tool's message: "" when it opens for reading; "missing" only
// when nothing is there; "a folder where a file should be", "not a regular file", or the system's
// reason ("Permission denied", also for a folder on the way that cannot be searched).
std::string file_problem(const char* path);
