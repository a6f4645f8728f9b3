// The one monotonic clock of the show and its tools: steady_clock as seconds in a double. The
// music clock stamps its audio callbacks with it, so frame times taken with it compare with them.
// Any thread.
#pragma once

#include <chrono>

inline double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
