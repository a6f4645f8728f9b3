/*
 * Saves a file by writing a temporary one beside it and renaming that over the target, so the old
 * contents stay in place until the new ones are complete. The order is file_save_begin, any number
 * of file_save_write calls, then file_save_commit; file_save_discard gives up instead. FileSaving
 * carries the descriptor and the temporary's name between them, and -1 and an empty name mean
 * there is nothing left to close or delete. A failed commit discards by itself, whereas a failed
 * write leaves the temporary for the caller to discard.
 */
#include "platform/file_save.h"
#include "platform/windows/wide_path.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Empty when the conversion fails, which the caller takes as a sign to keep the path it already
// has.
std::string narrow(const std::wstring& wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
    text.pop_back();
    return text;
}

// The system's reason for a Windows error code, in English where the system has it.
std::string system_reason(DWORD code) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0, text, sizeof text, nullptr);
    // System messages end in a full stop and a line break, which would sit badly at the end of our
    // own: "Access is denied.\r\n" becomes "Access is denied". A code without a text gives "error
    // 5" and the like.
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

// Both separators count, as Windows accepts either: "a/b\c.txt" gives 4, and a bare name gives 0.
std::size_t name_start(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

// On success saving holds an open, empty temporary file; on failure it holds none and error says
// why. The path is kept as given for messages, while target may become the file a link leads to.
bool file_save_begin(const std::string& path, FileSaving& saving, std::string& error) {
    saving = FileSaving{};
    saving.path = path;
    saving.target = path;
    const std::wstring wide = windows_wide_path(path.c_str());
    if (wide.empty()) {
        error = path + ": cannot write: " + std::strerror(ENOENT);
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A name that does not exist yet has nothing to check and is created by the rename at commit.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = path + ": cannot write: " + std::strerror(EISDIR);
            return false;
        }
        // Opening follows a link to the file it names; that file is the one saved.
        const HANDLE existing = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The attributes were read from the link itself, so a name that has attributes but cannot
        // be found on opening is a link whose file is gone.
        if (existing == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            error = path + (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                                ? ": a link to a missing file: refused, make the file or the link anew"
                                : ": cannot write: " + system_reason(code));
            return false;
        }
        BY_HANDLE_FILE_INFORMATION information{};
        wchar_t final_path[32768];
        const bool known = GetFileInformationByHandle(existing, &information);
        const DWORD length = GetFinalPathNameByHandleW(existing, final_path, 32768, FILE_NAME_NORMALIZED);
        CloseHandle(existing);
        if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
            error = path + ": read-only: refused";
            return false;
        }
        if (known && information.nNumberOfLinks > 1) {
            error = path + ": a file of " + std::to_string(information.nNumberOfLinks) +
                    " names (hard links): refused, a save would part them";
            return false;
        }
        // The file the path names in the end, through any links: saved there, beside it.
        if (length > 0 && length < 32768) {
            std::wstring resolved(final_path, length);
            // The resolved name comes as "\\?\C:\dir\a.txt"; index 5 is the colon after the drive
            // letter, and dropping four characters leaves "C:\dir\a.txt". A network name,
            // "\\?\UNC\...", has no colon there and keeps its prefix.
            if (resolved.rfind(L"\\\\?\\", 0) == 0 && resolved.size() > 6 && resolved[5] == L':') resolved.erase(0, 4);
            if (const std::string named = narrow(resolved); !named.empty()) saving.target = named;
        }
    }
    std::random_device random;
    const std::size_t start = name_start(saving.target);
    // The temporary shares the target's folder, hence its volume, because the rename at commit
    // does not copy across volumes. For "dir/a.txt" and the random value 42 the name is
    // "dir/.a.txt.0000002a.save".
    const std::string stem = saving.target.substr(0, start) + "." + saving.target.substr(start, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x.save", static_cast<unsigned>(random()));
        saving.temporary = stem + suffix;
        // Exclusive creation: a name already taken, by a file or a link, is never opened.
        saving.file = _wopen(windows_wide_path(saving.temporary.c_str()).c_str(),
                             _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (saving.file >= 0) return true;
        // Only a taken name is worth another try; a missing folder or denied access would fail the
        // same way each time.
        if (errno != EEXIST) break;
    }
    error = path + ": cannot write: " + std::strerror(errno);
    saving.temporary.clear();
    return false;
}

bool file_save_write(FileSaving& saving, const void* bytes, std::size_t size, std::string& error) {
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        // _write returns an int, so a chunk of at most 1 GiB keeps its count from turning
        // negative.
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int wrote = _write(saving.file, next, chunk);
        // Nothing written without an error is treated as a full disk; going on would loop for
        // ever.
        if (wrote <= 0) {
            error = saving.path + ": cannot write: " + std::strerror(wrote < 0 ? errno : ENOSPC);
            return false;
        }
        // A write may take only part of the chunk; the loop resumes from what was taken.
        next += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool file_save_commit(FileSaving& saving, std::string& error) {
    // The data goes to the disk before the rename, so that the target's name does not come to
    // stand for contents still in memory.
    const bool flushed = _commit(saving.file) == 0;
    // Kept now because _close may overwrite errno before the message is made.
    const int why = errno;
    const bool closed = _close(saving.file) == 0;
    // Cleared even if closing failed, so that file_save_discard does not close the descriptor a
    // second time.
    saving.file = -1;
    if (!flushed || !closed) {
        error = saving.path + ": cannot write: " + std::strerror(flushed ? errno : why);
        file_save_discard(saving);
        return false;
    }
    // Needs the descriptor closed already, as Windows will not rename a file the C runtime holds
    // open. Write-through makes the call wait until the move is on disk.
    if (!MoveFileExW(windows_wide_path(saving.temporary.c_str()).c_str(), windows_wide_path(saving.target.c_str()).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = saving.path + ": cannot replace: " + system_reason(GetLastError());
        file_save_discard(saving);
        return false;
    }
    // The temporary name no longer exists; forgetting it leaves a later discard nothing to delete.
    saving.temporary.clear();
    return true;
}

// Closes before deleting, since an open file of this kind cannot be unlinked. Calling it again, or
// after a commit, does nothing.
void file_save_discard(FileSaving& saving) {
    if (saving.file >= 0) _close(saving.file);
    saving.file = -1;
    if (!saving.temporary.empty()) _wunlink(windows_wide_path(saving.temporary.c_str()).c_str());
    saving.temporary.clear();
}
