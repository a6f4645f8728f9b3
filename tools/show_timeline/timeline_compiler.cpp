#include "tools/show_timeline/timeline_compiler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "assets/picture_catalogue.h"
#include "scenes/scene_catalogue.h"

namespace {

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<std::int64_t> parse_count(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::optional<float> parse_value(std::string_view text) {
    if (const std::uint32_t name = find_picture_name(text)) return static_cast<float>(name);
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

struct Parser {
    Parser(CompiledTimeline& timeline, std::string& message) : out(timeline), error(message) {}

    CompiledTimeline& out;
    std::string& error;
    int line_number = 0;
    int current_scene = -1;
    std::int32_t offset = 0;  // added to every time while a repeat block is replayed
    static constexpr std::int64_t max_keys = 1'000'000;
    std::int64_t key_total = 0;

    // An open repeat block: its lines are kept until "done" and then replayed count times.
    bool in_repeat = false;
    std::int64_t repeat_count = 0;
    std::int32_t repeat_period = 0;
    std::vector<std::pair<int, std::string_view>> repeat_lines;

    bool fail(const std::string& why) {
        error = "line " + std::to_string(line_number) + ": " + why;
        return false;
    }

    // A time in rows, offset included.
    bool parse_time(std::string_view text, std::int32_t& row) {
        if (out.rows_per_beat == 0) return fail("a time comes before the tempo line");
        const std::string written(text);
        std::int64_t extra_rows = 0;
        if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
            const auto rows = parse_count(text.substr(plus + 1));
            if (!rows) return fail("'" + written + "' is not a time: rows after '+' must be a whole number");
            extra_rows = *rows;
            text = text.substr(0, plus);
        }
        std::int64_t beat = 0;
        if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
            const auto b = parse_count(text.substr(colon + 1));
            if (!b || *b >= out.beats_per_bar)
                return fail("'" + written + "' is not a time: the beat must be 0 to " +
                            std::to_string(out.beats_per_bar - 1));
            beat = *b;
            text = text.substr(0, colon);
        }
        const auto bar = parse_count(text);
        if (!bar) return fail("'" + written + "' is not a time: expected <bar>[:<beat>][+<rows>]");
        constexpr std::int64_t latest = std::numeric_limits<std::int32_t>::max();
        if (*bar > latest || extra_rows > latest)
            return fail("the time '" + written + "' is too late for a track");
        const std::int64_t rows = (*bar * out.beats_per_bar + beat) * out.rows_per_beat + extra_rows + offset;
        if (rows > latest) return fail("the time '" + written + "' is too late for a track");
        row = static_cast<std::int32_t>(rows);
        return true;
    }

    bool add_key(std::size_t track, std::int32_t row, float value, Interpolation shape) {
        // A runaway repeat should be refused, not fill the memory.
        if (++key_total > max_keys) return fail("more than " + std::to_string(max_keys) + " keys");
        std::vector<Keyframe>& keys = out.tracks[track];
        const auto at = std::lower_bound(keys.begin(), keys.end(), row,
                                         [](const Keyframe& k, std::int32_t r) { return k.row < r; });
        if (at != keys.end() && at->row == row)
            return fail(std::string(track_names[track]) + " already has a key at row " + std::to_string(row));
        keys.insert(at, Keyframe{row, value, static_cast<std::int32_t>(shape)});
        return true;
    }

    bool tempo(const std::vector<std::string_view>& w) {
        if (out.rows_per_beat != 0) return fail("the tempo is given twice");
        const auto rows = w.size() == 3 ? parse_count(w[1]) : std::nullopt;
        const auto beats = w.size() == 3 ? parse_count(w[2]) : std::nullopt;
        if (!rows || !beats || *rows == 0 || *beats == 0 || *rows > 10000 || *beats > 100)
            return fail("expected 'tempo <rows a beat> <beats a bar>' with whole numbers above 0");
        out.rows_per_beat = static_cast<std::int32_t>(*rows);
        out.beats_per_bar = static_cast<std::int32_t>(*beats);
        return true;
    }

    bool scene(const std::vector<std::string_view>& w, bool is_end) {
        const std::size_t at_word = is_end ? 1 : 2;
        if (w.size() != at_word + 2 || w[at_word] != "at")
            return fail(is_end ? "expected 'end at <time>'" : "expected 'scene <number> at <time>'");
        float number = show_end_values[0];
        if (!is_end) {
            const auto n = parse_count(w[1]);
            if (!n || *n > 1000) return fail("'" + std::string(w[1]) + "' is not a scene number");
            number = static_cast<float>(*n);
            current_scene = static_cast<int>(*n);
        }
        std::int32_t row = 0;
        if (!parse_time(w[at_word + 1], row)) return false;
        if (row % (out.rows_per_beat * out.beats_per_bar) != 0)
            return fail("scene changes fall on bar lines; row " + std::to_string(row) + " does not");
        return add_key(0, row, number, Interpolation::Hold);
    }

    std::optional<std::size_t> track_of(std::string_view name) {
        for (std::size_t i = 1; i < track_names.size(); ++i)
            if (name == track_names[i]) return i;
        if (const SceneInfo* scene = find_scene_info(static_cast<float>(current_scene))) {
            for (std::size_t i = 0; i < scene->parameters.size(); ++i)
                if (!scene->parameters[i].name.empty() && scene->parameters[i].name == name) return i + 1;
        }
        return std::nullopt;
    }

    bool key(const std::vector<std::string_view>& w) {
        if (w.size() < 3 || w.size() > 4) return fail("expected '<time> <parameter> <value> [<shape>]'");
        std::int32_t row = 0;
        if (!parse_time(w[0], row)) return false;
        const auto track = track_of(w[1]);
        if (!track) {
            return fail("'" + std::string(w[1]) + "' is no parameter of " +
                        (current_scene < 0 ? std::string("any scene yet") : "scene " + std::to_string(current_scene)));
        }
        const auto value = parse_value(w[2]);
        if (!value) return fail("'" + std::string(w[2]) + "' is neither a number nor a picture's name");
        Interpolation shape = Interpolation::Hold;
        if (w.size() == 4) {
            const auto found = interpolation_from_word(w[3]);
            if (!found)
                return fail("'" + std::string(w[3]) + "' is not a shape: " + std::string(interpolation_word_list));
            shape = *found;
        }
        return add_key(*track, row, *value, shape);
    }

    bool mark(const std::vector<std::string_view>& w) {
        if (w.size() != 4 || w[2] != "at") return fail("expected 'mark <name> at <time>'");
        for (const TimelineMark& m : out.marks)
            if (m.name == w[1]) return fail("the mark '" + std::string(w[1]) + "' is given twice");
        std::int32_t row = 0;
        if (!parse_time(w[3], row)) return false;
        out.marks.push_back({std::string(w[1]), row});
        return true;
    }

    bool repeat(const std::vector<std::string_view>& w) {
        const auto count = w.size() == 4 ? parse_count(w[1]) : std::nullopt;
        if (!count || w[2] != "every" || *count == 0 || *count > 100000)
            return fail("expected 'repeat <count> every <length>'");
        std::int32_t period = 0;
        if (!parse_time(w[3], period)) return false;
        if (period == 0) return fail("a repeat needs a length above 0");
        in_repeat = true;
        repeat_count = *count;
        repeat_period = period;
        repeat_lines.clear();
        return true;
    }

    bool done() {
        if (!in_repeat) return fail("'done' without a repeat");
        in_repeat = false;
        if ((repeat_count - 1) * repeat_period > std::numeric_limits<std::int32_t>::max())
            return fail("the repeat runs past the last row a track can hold");
        const int done_line = line_number;
        for (std::int64_t k = 0; k < repeat_count; ++k) {
            offset = static_cast<std::int32_t>(k * repeat_period);
            for (const auto& [number, text] : repeat_lines) {
                line_number = number;
                if (!statement(text)) return false;
            }
        }
        offset = 0;
        line_number = done_line;
        return true;
    }

    bool statement(std::string_view line) {
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string_view> w = split_words(line);
        if (w.empty()) return true;
        if (w[0] == "done") return done();
        if (in_repeat) {
            if (w[0] == "repeat" || w[0] == "tempo" || w[0] == "mark") return fail("'" + std::string(w[0]) + "' inside a repeat block");
            repeat_lines.emplace_back(line_number, line);
            return true;
        }
        if (w[0] == "repeat") return repeat(w);
        if (w[0] == "tempo") return tempo(w);
        if (w[0] == "scene") return scene(w, false);
        if (w[0] == "end") return scene(w, true);
        if (w[0] == "mark") return mark(w);
        return key(w);
    }
};

}  // namespace

bool compile_timeline(std::string_view text, CompiledTimeline& out, std::string& error) {
    out = CompiledTimeline{};
    Parser parser(out, error);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ++parser.line_number;
        if (!parser.statement(text.substr(start, end - start))) return false;
        start = end + 1;
    }
    if (parser.in_repeat) {
        error = "the last repeat block has no 'done'";
        return false;
    }
    if (out.rows_per_beat == 0) {
        error = "no tempo line";
        return false;
    }
    if (out.tracks[0].empty()) {
        error = "no scene line";
        return false;
    }
    return true;
}
