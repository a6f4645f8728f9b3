// Every tool's command line as one table (ToolCommandLine): its options, each with the value it
// takes and the range it accepts, bound to the variables they set. The table gives everything a
// tool does at the edges of its command line, so that they all behave alike:
// - --help or -h anywhere (before a "--") prints the help on stdout and ends with status 0 before
//   anything is read or written; help2man makes the manual page from that text.
// - a usage mistake prints one line that names it, then the help, on stderr and ends with status
//   2: an unknown option, an option without its value, a value out of its range;
// - an option's value follows it as the next word or after '=' (--fps 30, --fps=30); a word that
//   looks like an option is never taken as a value or as a file's name.
// The number readers (a whole number in a range, a decimal in a range, WxH) are the only ones the
// tools use, and say what they expected in one shape: "--fps 300: expected a whole number from 1
// to 240".
// Any thread; the functions print and return the status, the caller's main returns it.
#pragma once

#include <climits>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ToolOption {
    const char* name;        // "--fps", "-o"
    const char* value_name;  // what the help calls its value ("N"); nullptr: a flag, taking none
    std::string help;        // its line in the help, with the range it accepts
    // Takes the value (nullptr for a flag): empty when taken, otherwise what was expected
    // ("expected a whole number from 1 to 240"), said after the option and its value.
    std::function<std::string(const char* value)> take;
};

struct ToolCommandLine {
    const char* tool;                // as messages start: "zeppelund-capture", "zeppelund-tracks plot"
    std::vector<std::string> forms;  // what follows the tool's name on each usage line
    std::vector<ToolOption> options;
    std::string notes;               // said after the options, each line ending in '\n'
};

// Ranges, inclusive. A whole number's max of INT_MAX reads "N or more"; a decimal's infinite
// ends are open.
struct ToolWhole {
    int min = INT_MIN;
    int max = INT_MAX;
};
struct ToolDecimal {
    const char* noun = "a number";  // "seconds", "beats a minute"
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    bool above_min = false;  // min itself is refused
};
struct ToolSize {
    int min_width, min_height, max_width, max_height;
};

// A decimal whole number (a '-' before it at most), all of the text, in the range.
bool tool_parse_whole(std::string_view text, ToolWhole range, int& out);
// A finite decimal number ("2", "-0.5", "1e3"), all of the text, in the range.
bool tool_parse_decimal(std::string_view text, const ToolDecimal& range, double& out);
// WIDTHxHEIGHT in decimal digits ("1280x720"), nothing before or after; any size.
bool tool_parse_size(std::string_view text, int& width, int& height);
bool tool_parse_size(std::string_view text, const ToolSize& range, int& width, int& height);
// What a reader expected: "expected a whole number from 1 to 240", "expected seconds, 0 or
// more", "expected WxH from 16x16 to 8192x8192".
std::string tool_expected(ToolWhole range);
std::string tool_expected(const ToolDecimal& range);
std::string tool_expected(const ToolSize& range);

// The table's rows, each bound to what it sets.
ToolOption tool_flag(const char* name, bool& target, std::string help);
ToolOption tool_text(const char* name, const char* value_name, std::string& target, std::string help);
ToolOption tool_whole(const char* name, const char* value_name, int& target, ToolWhole range, std::string help);
ToolOption tool_decimal(const char* name, const char* value_name, double& target, const ToolDecimal& range,
                        std::string help);
ToolOption tool_decimal(const char* name, const char* value_name, std::optional<double>& target,
                        const ToolDecimal& range, std::string help);
ToolOption tool_size(const char* name, int& width, int& height, const ToolSize& range, std::string help);

// The help: "usage: " and the tool's name before the first form, "  or:  " before the others (as
// help2man reads them), the options one a line with their help, then a blank line and the notes.
std::string tool_help_text(const ToolCommandLine& line);
// Reads argv[1..argc) against the table, setting what its options are bound to; every other word
// (and every word after "--") goes to operands in order. nullopt: read, go on; otherwise the
// status to end with, once the help (0) or a usage mistake (2) is printed.
std::optional<int> tool_read_command_line(const ToolCommandLine& line, int argc, char** argv,
                                          std::vector<std::string>& operands);
// A mistake found once the words are read (a missing operand, options that do not go together):
// prints "<tool>: <what>" and the help on stderr; 2.
int tool_usage_mistake(const ToolCommandLine& line, const std::string& what);
// The status to end with once everything is printed: status itself, or 1 after a line on stderr
// with the system's reason when the standard output could not take it all (a full disk, a closed
// pipe).
int tool_output_status(const char* tool, int status);
// '-' followed by anything but a digit or a '.': an option, not a file's name nor a number.
bool tool_is_option(const char* word);
