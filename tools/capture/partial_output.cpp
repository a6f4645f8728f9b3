/*
 * Keeps unfinished output under a sibling name and swaps it in with one rename.
 */
#include "tools/capture/partial_output.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string partial_output_path(const std::string& output) { return output + ".part"; }

bool partial_output_commit(const std::string& output, std::string& error) {
    std::error_code ec;
    fs::rename(partial_output_path(output), output, ec);
    if (!ec) return true;
    error = "cannot move the finished file to " + output + ": " + ec.message();
    partial_output_discard(output);
    return false;
}

void partial_output_discard(const std::string& output) {
    // A partial file that was never created, or is already gone, is no error here.
    std::error_code ignored;
    fs::remove(partial_output_path(output), ignored);
}
