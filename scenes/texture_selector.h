// The viewer's pick of the figure's skin, texture_selector: 0 at start, stepped by the hosts'
// Left (never below 0) and Right (up to the largest 32-bit value, so that it never overflows).
// The scenes whose catalogue entry says shows_picked_skin dress the figure in texture name
// picture_name("man") + texture_selector() (scene_kit.h's selected_skin_name).
//
// This module owns the value and is its only writer: the hosts call texture_selector_step on the
// viewer's keys. Main thread only, as the hosts' event handling and the scenes that read it.
#pragma once

#include <cstdint>

std::int32_t texture_selector();
// Moves the pick by steps (-1 for Left, +1 for Right), held within 0 .. INT32_MAX.
void texture_selector_step(int steps);
// Puts the pick at a value (a negative one at 0): the start value, or a state a test begins from.
void texture_selector_set(std::int32_t value);
