/*
 * Turns keyframes into text and text back into keyframes. Reading cuts the text into lines and
 * each line into fields, gives each field to its own parser, and stops at the first fault with the
 * line number in front of the message. Writing produces one line a key in the form the parsers
 * accept. Both directions share one spelling for NaNs, so a change to how a value is printed needs
 * the matching change in how it is parsed.
 */
#include "tools/tracks/track_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "timeline/track_catalogue.h"
#include "tools/show_timeline/name_hint.h"

namespace {

// Copies the representation with memcpy, because reading a float through an integer pointer is
// undefined behaviour, and a NaN's payload shows only in its bits.
std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

// Nine significant digits are enough to recover any finite float. NaNs are spelt by hand because
// printf does not promise to show the payload: bits 0xFFC00000 give "-nan", and 0x7FC00001 gives
// "nan(0x400001)".
std::string track_text_value(float value) {
    char text[64];
    if (std::isnan(value)) {
        const std::uint32_t bits = bits_of(value);
        const char* sign = (bits >> 31) ? "-" : "";
        const std::uint32_t payload = bits & 0x7FFFFFu;
        if (payload == 0x400000u) {
            std::snprintf(text, sizeof text, "%snan", sign);
        } else {
            std::snprintf(text, sizeof text, "%snan(0x%x)", sign, payload);
        }
    } else {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    }
    return text;
}

namespace {

// NaNs are decoded here to keep their exact bits; everything else, "inf" included, goes to strtof,
// which must use up the whole token.
bool parse_value(const std::string& token, float& value) {
    std::string_view rest = token;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.substr(0, 3) == "nan") {
        rest.remove_prefix(3);
        std::uint32_t payload = 0x400000u;
        if (!rest.empty()) {
            // Five characters is the shortest form, "(0x1)": the prefix, one digit and the closing
            // bracket.
            if (rest.size() < 5 || rest.substr(0, 3) != "(0x" || rest.back() != ')') return false;
            const std::string digits(rest.substr(3, rest.size() - 4));
            char* end = nullptr;
            errno = 0;
            const unsigned long parsed = std::strtoul(digits.c_str(), &end, 16);
            // strtoul would take a sign before the digits, so the first character must be a hex
            // digit. A payload of 0 is refused because those bits mean infinity, and anything
            // above 23 bits would run into the exponent.
            if (errno != 0 || *end != '\0' || digits.empty() ||
                !std::isxdigit(static_cast<unsigned char>(digits[0])) || parsed == 0 ||
                parsed > 0x7FFFFFul) {
                return false;
            }
            payload = static_cast<std::uint32_t>(parsed);
        }
        // An exponent of all ones with a non-zero payload is a NaN: "-nan" becomes 0x80000000 |
        // 0x7F800000 | 0x400000 = 0xFFC00000.
        const std::uint32_t bits = (negative ? 0x80000000u : 0u) | 0x7F800000u | payload;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtof(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0') return false;
    // ERANGE alone is not a failure, since strtof may also set it for values too small for a
    // normal float. "1e39" overflows and is refused, while a written "inf" sets no error and
    // passes.
    return !(std::isinf(value) && errno == ERANGE);  // too large for a float
}

// strtoll clamps a number that overflows and reports it only in errno, hence the reset before the
// call. out is overwritten even when the result is false.
bool parse_integer(const std::string& token, long long lowest, long long highest, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(token.c_str(), &end, 10);
    return end != token.c_str() && *end == '\0' && errno == 0 && out >= lowest && out <= highest;
}

// Words are tried first, then a number in the range of a signed byte, so a type without a word
// still survives a dump and a build.
bool parse_type(const std::string& token, std::int32_t& type) {
    if (const auto word = interpolation_from_word(token)) {
        type = static_cast<std::int32_t>(*word);
        return true;
    }
    long long number;
    if (!parse_integer(token, -128, 127, number)) return false;
    type = static_cast<std::int32_t>(number);
    return true;
}

// '\r' counts as a blank, so lines with Windows endings split the same way. '#' ends the line even
// inside a field: "4 1 hold#x" gives "4", "1" and "hold".
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!field.empty()) fields.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before the next field
            // is gathered.
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    return fields;
}

}  // namespace

std::optional<std::vector<Keyframe>> track_text_read(std::string_view text, std::string& error) {
    std::vector<Keyframe> keys;
    std::size_t line_number = 0;
    std::size_t previous_line = 0;
    // A byte-order mark, which Windows editors write at the start of a file, is skipped.
    std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    auto fail = [&](const std::string& what) {
        error = std::to_string(line_number) + ": " + what;
        return std::nullopt;
    };
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(start, end - start));
        // For a last line without a newline this steps past the end of the text and stops the
        // loop; after a final newline it lands on the end, so no extra empty line is counted.
        start = end + 1;
        ++line_number;
        // The parsers work on C strings and would stop at a NUL, taking "12" followed by a NUL and
        // rubbish for a plain 12.
        if (line.find('\0') != std::string::npos) {
            return fail("a NUL byte: this is not a track text");
        }
        const std::vector<std::string> fields = split_fields(line);
        if (fields.empty()) continue;
        if (fields.size() < 3) {
            return fail("expected 'row value interpolation', found " +
                        std::to_string(fields.size()) + " field(s)");
        }
        if (fields.size() > 3) {
            return fail("unexpected " + quoted_word(fields[3]) + " after the interpolation");
        }
        Keyframe key{};
        long long row;
        if (!parse_integer(fields[0], INT32_MIN, INT32_MAX, row)) {
            return fail("row " + quoted_word(fields[0]) +
                        " is not a whole number from -2147483648 to 2147483647");
        }
        key.row = static_cast<std::int32_t>(row);
        if (!parse_value(fields[1], key.value)) {
            return fail("value " + quoted_word(fields[1]) + " is not a float");
        }
        if (!parse_type(fields[2], key.type)) {
            return fail("interpolation " + quoted_word(fields[2]) +
                        " is not " + std::string(interpolation_word_list) + " or a number from -128 to 127");
        }
        // Equal rows are refused as well as descending ones. previous_line is kept apart from
        // line_number because comments and blank lines may lie between two keys.
        if (!keys.empty() && key.row <= keys.back().row) {
            return fail("row " + std::to_string(key.row) + " does not come after row " +
                        std::to_string(keys.back().row) + " on line " +
                        std::to_string(previous_line));
        }
        if (keys.size() == static_cast<std::size_t>(INT32_MAX)) {
            return fail("too many keys for a track file");
        }
        keys.push_back(key);
        previous_line = line_number;
    }
    return keys;
}


// Row order is not checked here: keys whose rows do not ascend are written as they are, and
// track_text_read will refuse that text. A type without a word is written as its number.
std::string track_text_write(const std::vector<Keyframe>& keys) {
    std::string text = "# row value interpolation\n";
    for (const Keyframe& key : keys) {
        const char* word = interpolation_word(key.type);
        text += std::to_string(key.row) + " " + track_text_value(key.value) + " " +
                (word ? std::string(word) : std::to_string(key.type)) + "\n";
    }
    return text;
}
