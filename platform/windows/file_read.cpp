/*
 * Turns UTF-8 paths into wide ones for the C runtime and Win32, and reads regular files through C
 * runtime descriptors. Opening for reading goes through file_open_read, whether the caller wants a
 * descriptor or a stream, so both refuse folders and devices alike. Failures of a path or an open
 * are left in errno.
 */
#include "platform/file_read.h"
#include "platform/windows/wide_path.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

std::wstring windows_wide_path(const char* path) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
    // Length 1 is an empty path, just its terminator, and 0 is invalid UTF-8; both end as ENOENT.
    if (length <= 1 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length) != length) {
        errno = ENOENT;
        return {};
    }
    wide.pop_back();  // the terminator the count included; c_str() has its own
    return wide;
}

int file_open_read(const char* path) {
    const std::wstring wide = windows_wide_path(path);
    if (wide.empty()) return -1;
    const int file = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (file < 0) {
        // A folder cannot be opened this way at all (EACCES); say what it is.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
        return -1;
    }
    struct _stat64 status {};
    // A name can open and still be a device or a pipe, such as NUL; only a regular file has a size
    // and offsets to read at.
    if (_fstat64(file, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        _close(file);
        errno = ENODEV;
        return -1;
    }
    return file;
}

std::FILE* file_open_stream(const char* path) {
    const int file = file_open_read(path);
    if (file < 0) return nullptr;
    std::FILE* stream = _fdopen(file, "rb");
    // Once _fdopen succeeds the stream owns the descriptor and fclose closes it; on failure it is
    // still ours to close.
    if (stream == nullptr) _close(file);
    return stream;
}

bool file_regular_size(int file, std::uint64_t& size) {
    struct _stat64 status {};
    if (_fstat64(file, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG || status.st_size < 0) return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// Windows has no pread: ReadFile with an offset in the OVERLAPPED record reads there.
std::int64_t file_read_at(int file, void* buffer, std::size_t count, std::uint64_t offset) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
    if (handle == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    // The offset is split into 32-bit halves: 5 GiB (0x140000000) gives Offset 0x40000000 and
    // OffsetHigh 1.
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    // ReadFile counts in 32 bits, so one call reads at most 1 GiB; a larger request comes back
    // short and the caller has to ask again.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, std::size_t{1} << 30));
    if (!ReadFile(handle, buffer, wanted, &read, &position)) {
        // Starting at or past the end is reported as an error by ReadFile; here it is an ordinary
        // end of file, 0 bytes.
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return read;
}

void file_close(int file) { _close(file); }

std::FILE* file_create_stream(const char* path) {
    const std::wstring wide = windows_wide_path(path);
    return wide.empty() ? nullptr : _wfopen(wide.c_str(), L"wbN");  // N: not inherited
}
