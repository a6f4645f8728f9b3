// Opening the files the show reads (music, pictures) so that no open can hold up start-up: only a
// regular file is opened. A named pipe, a device or a folder in a file's place is refused like a
// missing file, without waiting for a writer (the open itself does not block) and without reading.
// Any thread; no shared state.
#pragma once

#include <cstdio>

// A descriptor open for reading, close-on-exec and blocking as usual; -1 when the path cannot be
// opened or is not a regular file. The caller closes it.
int open_regular_file(const char* path);

// The same as a stdio stream for binary reading; nullptr on failure. The caller closes it.
std::FILE* fopen_regular_file(const char* path);
