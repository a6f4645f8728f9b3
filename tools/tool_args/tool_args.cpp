/*
 * Reads a tool's command line into the caller's variables and words its help and its mistakes. The
 * functions that make a ToolOption capture references to their targets, so these must outlive the
 * option; each option's take parses the value, stores it and returns an empty string, or returns
 * what was expected instead. tool_read_command_line matches the words with the options and calls
 * take. The ranges that check the values also word the help and the messages, so the two agree.
 */
#include "tools/tool_args/tool_args.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Short ("1e+08"), unless that would not be the number exactly.
std::string number_words(double value) {
    char text[32];
    // Six significant digits first, kept only if they read back as the same number: 0.1 stays
    // "0.1", but 1234567 would become "1.23457e+06" and so is written with 17 digits, as
    // "1234567".
    std::snprintf(text, sizeof text, "%g", value);
    if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The range alone: "from 1 to 240", "0 or more", "above 0 and up to 100000", "up to 5"; empty for
// any number at all.
std::string range_words(bool has_min, double min, bool has_max, double max, bool above_min) {
    if (has_min && has_max)
        return (above_min ? "above " : "from ") + number_words(min) + (above_min ? " and up to " : " to ") +
               number_words(max);
    if (has_min) return above_min ? "above " + number_words(min) : number_words(min) + " or more";
    if (has_max) return "up to " + number_words(max);
    return "";
}

// INT_MIN and INT_MAX stand for no limit on that side, so they are left out of the words.
std::string range_words(ToolWhole range) {
    return range_words(range.min != INT_MIN, range.min, range.max != INT_MAX, range.max, false);
}

// An infinite bound stands for no limit here.
std::string range_words(const ToolDecimal& range) {
    return range_words(std::isfinite(range.min), range.min, std::isfinite(range.max), range.max, range.above_min);
}

std::string range_words(const ToolSize& range) {
    return "from " + std::to_string(range.min_width) + "x" + std::to_string(range.min_height) + " to " +
           std::to_string(range.max_width) + "x" + std::to_string(range.max_height);
}

// "expected " and the noun, then the range after a space when it has both ends, else a comma.
std::string expected_words(const std::string& noun, const std::string& range, bool both_ends) {
    if (range.empty()) return "expected " + noun;
    return "expected " + noun + (both_ends ? " " : ", ") + range;
}

std::string with_range(std::string help, const std::string& range) {
    return range.empty() ? help : help + "; " + range;
}

// Looks through the whole line before any option is taken, so help is given even after a mistaken
// word. After "--" the words are operands, and a "--help" there asks for nothing.
bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

}  // namespace

// The whole text must be the number: "12x", "1.5" and "+5" are refused, as is a value too large
// for an int. On failure out keeps what it had, so a default survives.
bool tool_parse_whole(std::string_view text, ToolWhole range, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    if (value < range.min || value > range.max) return false;
    out = value;
    return true;
}

bool tool_parse_decimal(std::string_view text, const ToolDecimal& range, double& out) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan"; a nan would pass the range checks below, since every
    // comparison with it is false.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
    if (value < range.min || (range.above_min && value == range.min) || value > range.max) return false;
    out = value;
    return true;
}

bool tool_parse_size(std::string_view text, int& width, int& height) {
    // Digits only: from_chars alone would take a leading '-'.
    const auto digits = [](std::string_view part, int& out) {
        if (part.empty() || part[0] < '0' || part[0] > '9') return false;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
        return ec == std::errc() && end == part.data() + part.size();
    };
    const std::size_t x = text.find('x');
    // Splits at the first 'x'; a second one, as in "640x480x2", is left in the height and fails
    // the digits check. The width may already be set when the height fails.
    return x != std::string_view::npos && digits(text.substr(0, x), width) && digits(text.substr(x + 1), height);
}

bool tool_parse_size(std::string_view text, const ToolSize& range, int& width, int& height) {
    // Read into locals, so that "640xabc" or a size out of range changes neither of the caller's
    // numbers.
    int w = 0, h = 0;
    if (!tool_parse_size(text, w, h) || w < range.min_width || h < range.min_height || w > range.max_width ||
        h > range.max_height)
        return false;
    width = w;
    height = h;
    return true;
}

std::string tool_expected(ToolWhole range) {
    return expected_words("a whole number", range_words(range), range.min != INT_MIN && range.max != INT_MAX);
}

std::string tool_expected(const ToolDecimal& range) {
    return expected_words(range.noun, range_words(range), std::isfinite(range.min) && std::isfinite(range.max));
}

std::string tool_expected(const ToolSize& range) { return "expected WxH " + range_words(range); }

ToolOption tool_flag(const char* name, bool& target, std::string help) {
    return {name, nullptr, std::move(help), [&target](const char*) {
                target = true;
                return std::string();
            }};
}

// value_name must not be null in the options that take a value: the reader tells flags by a null
// name and hands them a null value.
ToolOption tool_text(const char* name, const char* value_name, std::string& target, std::string help) {
    return {name, value_name, std::move(help), [&target](const char* value) {
                target = value;
                return std::string();
            }};
}

ToolOption tool_whole(const char* name, const char* value_name, int& target, ToolWhole range, std::string help) {
    return {name, value_name, with_range(std::move(help), range_words(range)), [&target, range](const char* value) {
                return tool_parse_whole(value, range, target) ? std::string() : tool_expected(range);
            }};
}

ToolOption tool_decimal(const char* name, const char* value_name, double& target, const ToolDecimal& range,
                        std::string help) {
    return {name, value_name, with_range(std::move(help), range_words(range)), [&target, range](const char* value) {
                return tool_parse_decimal(value, range, target) ? std::string() : tool_expected(range);
            }};
}

ToolOption tool_decimal(const char* name, const char* value_name, std::optional<double>& target,
                        const ToolDecimal& range, std::string help) {
    return {name, value_name, with_range(std::move(help), range_words(range)), [&target, range](const char* value) {
                // The target stays empty until a good value is read, so the caller can tell an
                // option not given from one given as 0.
                double read = 0;
                if (!tool_parse_decimal(value, range, read)) return tool_expected(range);
                target = read;
                return std::string();
            }};
}

ToolOption tool_size(const char* name, int& width, int& height, const ToolSize& range, std::string help) {
    return {name, "WxH", with_range(std::move(help), range_words(range)), [&width, &height, range](const char* value) {
                return tool_parse_size(value, range, width, height) ? std::string() : tool_expected(range);
            }};
}

std::string tool_help_text(const ToolCommandLine& line) {
    std::string text;
    for (std::size_t i = 0; i < line.forms.size(); ++i)
        text += std::string(i == 0 ? "usage: " : "  or:  ") + line.tool + (line.forms[i].empty() ? "" : " ") +
                line.forms[i] + "\n";
    if (line.forms.empty()) text = std::string("usage: ") + line.tool + "\n";
    if (!line.options.empty()) text += "options:\n";
    const auto head = [](const ToolOption& option) {
        return std::string(option.name) + (option.value_name ? std::string(" ") + option.value_name : "");
    };
    std::size_t column = 0;
    for (const ToolOption& option : line.options) column = std::max(column, head(option).size());
    // The column is the two spaces of indent, the longest head and a gap of two: a longest head of
    // 10 gives 14. Heads count up to 22, so one very long option does not push all the help to the
    // right.
    column = std::min<std::size_t>(column, 22) + 4;
    for (const ToolOption& option : line.options) {
        std::string row = "  " + head(option);
        // A row already at or past the column gets two spaces, and its help starts further right.
        row += row.size() < column ? std::string(column - row.size(), ' ') : "  ";
        // A line of the help's own goes on under the first.
        for (const char c : option.help) {
            row += c;
            if (c == '\n') row.append(column, ' ');
        }
        text += row + "\n";
    }
    return line.notes.empty() ? text : text + "\n" + line.notes;
}

// Returns 0 after printing the help, 2 after a mistake, and nothing when the tool should go on.
// Operands are added to what the vector holds, and options before a mistake have already been
// stored.
std::optional<int> tool_read_command_line(const ToolCommandLine& line, int argc, char** argv,
                                          std::vector<std::string>& operands) {
    if (wants_help(argc, argv)) {
        std::fputs(tool_help_text(line).c_str(), stdout);
        return 0;
    }
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* const word = argv[i];
        if (options_done || !tool_is_option(word)) {
            operands.emplace_back(word);
            continue;
        }
        if (std::strcmp(word, "--") == 0) {
            options_done = true;
            continue;
        }
        // Splits at the first '=', so "--name=a=b" gives the value "a=b".
        const char* const equals = std::strchr(word, '=');
        const std::string name = equals ? std::string(word, equals) : std::string(word);
        const auto option = std::find_if(line.options.begin(), line.options.end(),
                                         [&name](const ToolOption& o) { return name == o.name; });
        if (option == line.options.end()) return tool_usage_mistake(line, "unknown option '" + name + "'");
        const char* value = nullptr;
        if (!option->value_name) {
            if (equals) return tool_usage_mistake(line, name + " takes no value");
        } else if (equals) {
            value = equals + 1;
        } else if (i + 1 < argc && !tool_is_option(argv[i + 1])) {
            // Takes the next word as the value and steps over it. A word that looks like an option
            // is not taken, so such a value has to be written with '='; "-5" and "-.5" work either
            // way.
            value = argv[++i];
        } else {
            return tool_usage_mistake(line, name + " needs a value");
        }
        const std::string expected = option->take(value);
        // A flag's take gets null and has to return an empty string, because the message here
        // appends the value.
        if (!expected.empty()) return tool_usage_mistake(line, name + " " + value + ": " + expected);
    }
    return std::nullopt;
}

int tool_usage_mistake(const ToolCommandLine& line, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n%s", line.tool, what.c_str(), tool_help_text(line).c_str());
    return 2;
}

int tool_output_status(const char* tool, int status) {
    // errno still holds why the failed write failed: nothing since has set it.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", tool, std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

// A lone "-" and negative numbers such as "-5" or "-.5" are not options, so they can be operands
// or values. "--" counts as one, which keeps it from being taken as a value.
bool tool_is_option(const char* word) {
    return word[0] == '-' && word[1] != '\0' && !(word[1] >= '0' && word[1] <= '9') && word[1] != '.';
}
