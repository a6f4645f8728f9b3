// What every tool does at the edges of its command line, so that they all behave alike:
// --help or -h anywhere prints the usage on stdout and ends with status 0 before anything is read
// or written; a usage mistake prints one line that names it, then the usage, on stderr and ends
// with status 2; a word that looks like an option is never taken as a file's name.
// Any thread; the functions print and return the status, the caller's main returns it.
#pragma once

#include <string>
#include <string_view>

struct ToolUsage {
    const char* tool;   // the program's name, as messages start: "zeppelund-capture"
    const char* usage;  // the whole usage text, each line ending in '\n'
};

// --help or -h among the arguments (before a "--" that ends the options).
bool tool_wants_help(int argc, char** argv);
// Prints the usage on stdout; 0.
int tool_help(const ToolUsage& tool);
// Prints "<tool>: <what>" and the usage on stderr; 2.
int tool_usage_mistake(const ToolUsage& tool, const std::string& what);
// The status to end with once everything is printed: status itself, or 1 after a line on stderr
// with the system's reason when the standard output could not take it all (a full disk, a closed
// pipe).
int tool_output_status(const ToolUsage& tool, int status);
// '-' followed by anything but a digit or a '.': an option, not a file's name nor a number.
bool tool_is_option(const char* word);
// The value of the option at argv[i], stepping i onto it; nullptr, with i unchanged, when the
// option is the last word or an option follows it.
const char* tool_option_value(int argc, char** argv, int& i);
// A size written WIDTHxHEIGHT in decimal digits ("1280x720"), nothing before or after; the caller
// checks the range it accepts.
bool tool_parse_size(std::string_view text, int& width, int& height);
