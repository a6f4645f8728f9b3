// The track file format: a little-endian 32-bit key count followed by 9-byte keys
// (row: int32, value: float32, type: int8). Encoding, and validation with a precise message,
// for the track tool and the default show's timeline compiler.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "timeline/value_tracks.h"

// The bytes of a well-formed file holding these keys (types are stored as one signed byte).
std::vector<std::uint8_t> encode_track_file(std::span<const Keyframe> keys);

// Why these bytes are not a well-formed track file (e.g. "key 3 at byte 31: row 40 does not come
// after row 40"), or nullopt when they are.
std::optional<std::string> track_file_check(std::span<const std::uint8_t> bytes);
