// Reading a file at given offsets, for loaders that fill memory from a file on a thread of their
// own while another thread opened it. The operating system's forms live in linux/ and windows/.
//
// Threads: any; one file is read by one thread at a time. The file is not inherited by child
// processes.
#pragma once

#include <cstddef>
#include <cstdint>

// A file open for reading, or -1.
int file_open_read(const char* path);
// The size of a regular file; false for anything else (folders, devices) or when unknown.
bool file_regular_size(int file, std::uint64_t& size);
// Reads up to count bytes at offset: how many were read, 0 at the end of the file, -1 on error.
std::int64_t file_read_at(int file, void* buffer, std::size_t count, std::uint64_t offset);
void file_close(int file);
