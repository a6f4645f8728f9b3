// The detected tempo as a timeline writes it: the tempo lines themselves ("tempo 135 bpm 4 from
// 0.034 s", "tempo 140 bpm 4 at 32"), then comment lines with how sure each is and where the
// music has no steady beat. Pure functions, any thread.
#pragma once

#include <string>
#include <vector>

#include "tools/tempo_detection/tempo_detection.h"

// The tempo lines, the first without 'at'; empty when no tempo was found.
std::vector<std::string> tempo_lines(const TempoDetection& detection);

// The comment lines, each starting with "# ".
std::vector<std::string> tempo_comment_lines(const TempoDetection& detection);
