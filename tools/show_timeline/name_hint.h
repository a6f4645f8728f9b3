// Words in messages: a word of the author's quoted so that any bytes print as one short line, and
// hints for a misspelt name (the nearest of the valid names, or the list of them), for the
// messages of the timeline compiler, the track tool and the show check. Pure functions, any thread.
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

// The word in single quotes, as messages echo it: a NUL, other control bytes and bytes that are
// not UTF-8 written as \0, \t, \xHH (a backslash as \\), so that the message stays one line and
// nothing in it reaches the terminal as a control; a word of more than 80 characters cut there,
// with an ellipsis and its whole length: 'aaaa...' (1048576 bytes).
std::string quoted_word(std::string_view word);
