/*
 * Finds the name a misspelt word was probably meant to be and words the hint for a message.
 * name_hint asks nearest_name, which scores the candidates with edit_distance and keeps the
 * closest within a small allowance; when none qualifies, name_hint lists the names instead.
 */
#include "tools/show_timeline/name_hint.h"

#include <algorithm>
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

}  // namespace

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
