// Hints for a misspelt name: the nearest of the valid names, or the list of them, for the
// messages of the timeline compiler and the show check. Pure functions, any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

// The valid name nearest to the word by edits (a letter added, dropped, changed or two swapped),
// when few enough edits apart to be a slip: at most one for every three letters of the longer
// one, and at most two. Empty when none is; the earliest of equally near names wins.
std::string_view nearest_name(std::string_view word, std::span<const std::string_view> names);

// "did you mean 'x'?" when a name is near, else "<what> are: a, b, c".
std::string name_hint(std::string_view word, std::span<const std::string_view> names, std::string_view what);
