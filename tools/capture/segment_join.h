// The join: MP4 segments of one capture, each checked to be whole and of the same plan, copied
// packet by packet (no re-encoding) into one MP4 in the plan's order, with the show's music from
// the plan's start encoded once, whole, as AAC; or, when the music was encoded ahead of the join
// (while the segments render), copied from that file too. Main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/capture/capture_options.h"

// Writes options.output through a temporary file beside it, renamed into place only when whole
// (platform/file_save.h); false with a one-line reason, and the output left as it was, otherwise. The
// output and segment paths are taken relative to the working directory at the call; the music is
// read from the show folder. A stop (stop_signal set, by a signal handler) ends it the same way.
bool join_segments(const JoinOptions& options, const std::atomic<int>& stop_signal, std::string& error);

// The music of a plan (44.1 kHz stereo from its start, as decode_capture_music gives it) encoded
// ahead of its join: the very AAC the join would encode, as long as the plan's total_frames at
// fps, in an MP4 of the audio alone tagged with the plan and the fingerprint of the show in the
// working directory, for a join to take in place of encoding it. Written like the join's output;
// false with a one-line reason otherwise, a stop included.
bool encode_join_music(const std::filesystem::path& output, const std::vector<std::int16_t>& music,
                       double from_seconds, int fps, std::int64_t total_frames, const std::atomic<int>& stop_signal,
                       std::string& error);
