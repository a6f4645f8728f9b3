// The track text, the form in which the track tool shows a track file and reads one back: one
// key a line, "row value interpolation", fields separated by blanks; '#' starts a comment; blank
// lines are ignored, and a byte-order mark at the start (as Windows editors write) is skipped.
// row is a 32-bit integer, rows strictly ascend; value is a float as %.9g prints it (exact for
// every float; NaNs other than the default one carry their payload as nan(0x...)); interpolation
// is hold, linear, smooth, ease-in (also read as easein), or a number from -128 to 127. What is
// written reads back as the same keys, bit for bit. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "timeline/value_tracks.h"

// The keys of a track text, or nullopt with "<line>: what is wrong" in error.
std::optional<std::vector<Keyframe>> track_text_read(std::string_view text, std::string& error);
// The text of the keys: a heading comment, then a line a key.
std::string track_text_write(const std::vector<Keyframe>& keys);
// A value as the text writes it.
std::string track_text_value(float value);
