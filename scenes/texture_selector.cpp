#include "scenes/texture_selector.h"

#include <algorithm>
#include <limits>

namespace {

std::int32_t selector = 0;  // texture_selector's value

}  // namespace

std::int32_t texture_selector() { return selector; }

void texture_selector_step(int steps) {
    // In 64 bits, so that no step overflows on the way to the bound.
    const std::int64_t moved = std::int64_t{selector} + steps;
    selector = static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, 0, std::numeric_limits<std::int32_t>::max()));
}

void texture_selector_set(std::int32_t value) { selector = std::max(value, std::int32_t{0}); }
