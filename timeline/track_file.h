// The track file format: a little-endian 32-bit key count followed by 9-byte keys
// (row: int32, value: float32, type: int8). A well-formed file is exactly 4 + 9 * count bytes,
// with rows strictly ascending and types 0 to 3. Encoding, and validation with a precise
// message, for the track tool and the default show's timeline compiler. Pure functions, any
// thread; reading files for the show is value_tracks' job.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "timeline/value_tracks.h"

// The bytes of a file holding these keys. Types are stored as one signed byte (so only -128 to
// 127 survive); the keys are written as given, in their order.
std::vector<std::uint8_t> encode_track_file(std::span<const Keyframe> keys);

// Why these bytes are not a well-formed track file (e.g. "key 3 at byte 31: row 40 does not come
// after row 40"), or nullopt when they are. Only the first fault is named.
std::optional<std::string> track_file_check(std::span<const std::uint8_t> bytes);
