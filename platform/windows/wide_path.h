// File names on Windows: the UTF-8 names every module takes, as UTF-16 for the wide API, which
// holds every file name (the narrow one holds only the ANSI code page's). Any thread.
#pragma once

#include <string>

// The UTF-8 path as UTF-16; empty (with errno ENOENT, as for a missing file) when it is not valid
// UTF-8.
std::wstring windows_wide_path(const char* path);
