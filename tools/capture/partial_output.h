// An output written under a temporary name beside its path and renamed into place only when
// whole, so the path holds the file it held before, or the finished one: a capture or a join that
// fails or is stopped part-way never leaves half a file there, nor destroys a good one. The MP4
// capture and the join write their files this way. Main thread.
#pragma once

#include <string>

// Where the output is written until it is whole: beside it, on the same file system, so that the
// rename is atomic.
std::string partial_output_path(const std::string& output);
// Renames the finished partial file to the output, replacing what was there; false with why (and
// the partial file removed) when it cannot.
bool partial_output_commit(const std::string& output, std::string& error);
// Removes the partial file after a failure or a stop; the output is left as it was.
void partial_output_discard(const std::string& output);
