// MP3 encoding with libmp3lame for the default show's music: constant bit rate, stereo, with the
// encoder's tag frame (encoder delay and padding) written first, so that decoders that honour it
// give back exactly the source samples, sample 0 first. No ID3 tags, nothing time-dependent:
// the same samples give the same bytes. Any thread; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The MP3 bytes of interleaved 16-bit stereo samples, or nullopt with error set.
std::optional<std::vector<std::uint8_t>> mp3_encode_stereo(std::span<const std::int16_t> interleaved,
                                                          int rate_hz, int kbps, std::string& error);
