/*
 * Chains begin, write and commit for bytes already in memory, discarding after a failed write;
 * commit cleans up after itself.
 */
#include "platform/file_save.h"

bool file_save(const std::string& path, std::string_view bytes, std::string& error) {
    FileSaving saving;
    if (!file_save_begin(path, saving, error)) return false;
    if (!file_save_write(saving, bytes.data(), bytes.size(), error)) {
        file_save_discard(saving);
        return false;
    }
    return file_save_commit(saving, error);
}
