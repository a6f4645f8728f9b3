// The reference a show's author reads: the scenes with their parameters (meaning, unit, useful
// range), the pictures with their files and uses, the files of a show folder and the timeline's
// words, all printed from the catalogues. Pure function, any thread.
#pragma once

#include <string>

// The whole reference as text, lines of at most about 110 characters.
std::string show_reference();
