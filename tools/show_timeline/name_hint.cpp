#include "tools/show_timeline/name_hint.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Edits from a to b, a swap of two neighbours counting as one (optimal string alignment).
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i letters of a into the first j of b, so the last
    // cell is the answer.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // With this step 'mna' for 'man' costs 1; as two changed letters it would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The length of the UTF-8 sequence of a printable character that starts the text, or 0 when it
// does not start with one (a stray continuation byte, an overlong form, a surrogate, past
// U+10FFFF, cut short, or a C1 control, U+0080 to U+009F, which terminals act on).
std::size_t utf8_sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string quoted_word(std::string_view word) {
    constexpr std::size_t most_characters = 80;
    std::string out = "'";
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < word.size() && characters < most_characters) {
        const auto c = static_cast<unsigned char>(word[i]);
        ++characters;
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\') out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t length = utf8_sequence(word.substr(i)); length > 0) {
                out.append(word.substr(i, length));
                i += length;
                continue;
            }
        }
        char escaped[8];
        if (c == 0) std::snprintf(escaped, sizeof escaped, "\\0");
        else if (c == '\t') std::snprintf(escaped, sizeof escaped, "\\t");
        else if (c == '\r') std::snprintf(escaped, sizeof escaped, "\\r");
        else if (c == '\n') std::snprintf(escaped, sizeof escaped, "\\n");
        else std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
        ++i;
    }
    if (i < word.size()) return out + "\u2026' (" + std::to_string(word.size()) + " bytes)";
    return out + "'";
}

// The result is a view of one of the caller's names and lives only as long as that text does.
std::string_view nearest_name(std::string_view word, std::span<const std::string_view> names) {
    // A word far longer than any name is no slip; this also bounds the table above.
    if (word.size() > 64) return {};
    std::string_view best;
    std::size_t best_distance = 0;
    for (const std::string_view name : names) {
        if (name.empty() || name.size() > 64) continue;
        const std::size_t distance = edit_distance(word, name);
        // Whole-number division: a longer side of 3 to 5 letters allows one edit, 6 or more allow
        // two, and under 3 none.
        const std::size_t allowed = std::min<std::size_t>(2, std::max(word.size(), name.size()) / 3);
        // Distance 0 is the word itself, which would make no useful hint.
        if (distance == 0 || distance > allowed) continue;
        if (best.empty() || distance < best_distance) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

std::string name_hint(std::string_view word, std::span<const std::string_view> names, std::string_view what) {
    if (const std::string_view near = nearest_name(word, names); !near.empty())
        return "did you mean '" + std::string(near) + "'?";
    std::string list = std::string(what) + " are:";
    bool first = true;
    for (const std::string_view name : names) {
        if (name.empty()) continue;
        list += (first ? " " : ", ") + std::string(name);
        first = false;
    }
    return list;
}
