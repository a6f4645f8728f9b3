#include "tools/show_timeline/timeline_compiler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "assets/picture_catalogue.h"
#include "scenes/scene_catalogue.h"
#include "tools/show_timeline/name_hint.h"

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

std::optional<double> parse_decimal(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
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

    // A time before the tempo turns it into a row: beats from the start and rows after them.
    struct Time {
        std::int64_t beats = 0;
        std::int64_t rows = 0;
    };
    // Where a key came from, for the message when another key lands on its row.
    struct KeyOrigin {
        int line;
        std::string_view parameter;  // as written; "scene 3" or "end" on the scene track
    };

    CompiledTimeline& out;
    std::string& error;
    int line_number = 0;
    int current_scene = -1;
    Time offset;  // added to every time while a repeat block is replayed
    std::array<std::unordered_map<std::int32_t, KeyOrigin>, track_names.size()> origins;  // by row, per track
    static constexpr std::int64_t max_keys = 1'000'000;
    std::int64_t key_total = 0;

    // An open repeat block: its lines are kept until "done" and then replayed count times.
    bool in_repeat = false;
    std::int64_t repeat_count = 0;
    Time repeat_period;
    std::vector<std::pair<int, std::string_view>> repeat_lines;

    bool fail(const std::string& why) {
        error = "line " + std::to_string(line_number) + ": " + why;
        return false;
    }

    // A time in beats and rows, offset included.
    bool parse_time(std::string_view text, Time& time) {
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
        if (*bar > latest || extra_rows > latest) return fail("the time '" + written + "' is too late for a track");
        time = {*bar * out.beats_per_bar + beat + offset.beats, extra_rows + offset.rows};
        if (row_of(time) > latest) return fail("the time '" + written + "' is too late for a track");
        return true;
    }

    // Bars, beats and offsets are bounded by the checks above, so this stays far inside int64.
    std::int64_t row_of(const Time& time) const { return timeline_row_of_beat(out, time.beats) + time.rows; }

    bool parse_row(std::string_view text, std::int32_t& row) {
        Time time;
        if (!parse_time(text, time)) return false;
        row = static_cast<std::int32_t>(row_of(time));
        return true;
    }

    bool add_key(std::size_t track, std::int32_t row, float value, Interpolation shape, std::string_view parameter) {
        // A runaway repeat should be refused, not fill the memory.
        if (++key_total > max_keys) return fail("more than " + std::to_string(max_keys) + " keys");
        const auto [earlier, added] = origins[track].try_emplace(row, KeyOrigin{line_number, parameter});
        if (!added) {
            // The six value tracks are shared by the scenes, so the earlier key may have been
            // written under another name: say which, and where.
            return fail(std::string(track_names[track]) + " already has a key at row " + std::to_string(row) +
                        ", from " + std::string(earlier->second.parameter) + " on line " +
                        std::to_string(earlier->second.line));
        }
        // Sorted once at the end: inserting in order would cost a pass over the keys per key.
        out.tracks[track].push_back(Keyframe{row, value, static_cast<std::int32_t>(shape)});
        return true;
    }

    bool tempo(const std::vector<std::string_view>& w) {
        if (out.rows_per_beat != 0) return fail("the tempo is given twice");
        if (w.size() == 4 && w[2] == "bpm") {
            const auto bpm = parse_decimal(w[1]);
            const auto beats = parse_count(w[3]);
            // Above 1200 beats a minute two beats would share a row.
            if (!bpm || !beats || !(*bpm >= 1) || *bpm > 1200 || *beats == 0 || *beats > 100)
                return fail("expected 'tempo <beats a minute> bpm <beats a bar>': beats a minute from 1 to 1200, "
                            "beats a bar a whole number from 1 to 100");
            out.rows_per_beat = 60.0 * rows_per_second / *bpm;
            out.beats_per_bar = static_cast<std::int32_t>(*beats);
            if (out.rows_per_beat != std::floor(out.rows_per_beat)) {
                char note[200];
                std::snprintf(note, sizeof note,
                              "at %s bpm a beat is %.6g rows (a row is 1/%g s): each time goes to the nearest row, "
                              "at most half a row (%g ms) from its beat",
                              std::string(w[1]).c_str(), out.rows_per_beat, rows_per_second, 500.0 / rows_per_second);
                out.notes.push_back("line " + std::to_string(line_number) + ": " + note);
            }
            return true;
        }
        const auto rows = w.size() == 3 ? parse_count(w[1]) : std::nullopt;
        const auto beats = w.size() == 3 ? parse_count(w[2]) : std::nullopt;
        if (!rows || !beats || *rows == 0 || *beats == 0 || *rows > 10000 || *beats > 100)
            return fail("expected 'tempo <beats a minute> bpm <beats a bar>' (tempo 128 bpm 4) or "
                        "'tempo <rows a beat> <beats a bar>' with whole numbers above 0");
        out.rows_per_beat = static_cast<double>(*rows);
        out.beats_per_bar = static_cast<std::int32_t>(*beats);
        return true;
    }

    // "0 card and slide, 1 tile scroll, ...", for a scene number that names no scene.
    static std::string scene_list() {
        std::string list;
        for (const SceneInfo& scene : scene_catalogue) {
            list += (list.empty() ? "" : ", ") + std::to_string(static_cast<int>(scene.value)) + " " +
                    std::string(scene.name);
        }
        return list;
    }

    bool scene(const std::vector<std::string_view>& w, bool is_end) {
        const std::size_t at_word = is_end ? 1 : 2;
        if (w.size() != at_word + 2 || w[at_word] != "at")
            return fail(is_end ? "expected 'end at <time>'" : "expected 'scene <number> at <time>'");
        float number = show_end_values[0];
        if (!is_end) {
            const auto n = parse_count(w[1]);
            if (!n) return fail("'" + std::string(w[1]) + "' is not a scene number: the scenes are " + scene_list());
            if (*n > 1000 || !find_scene_info(static_cast<float>(*n))) {
                return fail("there is no scene " + std::string(w[1]) + ": the scenes are " + scene_list() +
                            " ('end at <time>' ends the show)");
            }
            number = static_cast<float>(*n);
            current_scene = static_cast<int>(*n);
        }
        Time time;
        if (!parse_time(w[at_word + 1], time)) return false;
        const std::int64_t row = row_of(time);
        // On the row of a bar line, wherever rows after '+' or a repeat put it.
        const double rows_per_bar = out.rows_per_beat * out.beats_per_bar;
        const auto bar = static_cast<std::int64_t>(std::floor(static_cast<double>(row) / rows_per_bar + 0.5));
        if (timeline_row_of_beat(out, bar * out.beats_per_bar) != row)
            return fail("scene changes fall on bar lines; row " + std::to_string(row) + " does not");
        const std::string_view last_word = w[at_word - 1];
        const std::string_view origin(w[0].data(), static_cast<std::size_t>(last_word.data() + last_word.size() - w[0].data()));
        return add_key(0, static_cast<std::int32_t>(row), number, Interpolation::Hold, origin);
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
        if (!parse_row(w[0], row)) return false;
        const auto track = track_of(w[1]);
        if (!track) return fail(unknown_parameter(w[1]));
        const auto value = parse_value(w[2]);
        if (!value) {
            std::vector<std::string_view> pictures;
            for (const TextureEntry& entry : texture_table) pictures.push_back(picture_stem(entry));
            return fail("'" + std::string(w[2]) + "' is neither a number nor a picture's name: " +
                        name_hint(w[2], pictures, "the pictures"));
        }
        Interpolation shape = Interpolation::Hold;
        if (w.size() == 4) {
            const auto found = interpolation_from_word(w[3]);
            if (!found)
                return fail("'" + std::string(w[3]) + "' is not a shape: " + std::string(interpolation_word_list));
            shape = *found;
        }
        return add_key(*track, row, *value, shape, w[1]);
    }

    // Why a word names no track here: the names the current scene gives its tracks, the nearest
    // of them, and the scenes that do know the word.
    std::string unknown_parameter(std::string_view word) const {
        const SceneInfo* scene = find_scene_info(static_cast<float>(current_scene));
        if (!scene) return "'" + std::string(word) + "' is no parameter of any scene yet: a scene line comes first";
        std::string why = "'" + std::string(word) + "' is no parameter of scene " + std::to_string(current_scene) +
                          " (" + std::string(scene->name) + ")";
        std::string elsewhere;
        for (const SceneInfo& other : scene_catalogue) {
            for (const SceneParameter& p : other.parameters) {
                if (p.name != word) continue;
                elsewhere += (elsewhere.empty() ? "scene " : " and scene ") + std::to_string(static_cast<int>(other.value));
                break;
            }
        }
        if (!elsewhere.empty()) why += " but of " + elsewhere;
        std::vector<std::string_view> names;
        for (const SceneParameter& p : scene->parameters) names.push_back(p.name);
        for (std::size_t i = 1; i < track_names.size(); ++i) names.push_back(track_names[i]);
        return why + ": " + name_hint(word, names, "its parameters");
    }

    bool mark(const std::vector<std::string_view>& w) {
        if (w.size() != 4 || w[2] != "at") return fail("expected 'mark <name> at <time>'");
        for (const TimelineMark& m : out.marks)
            if (m.name == w[1]) return fail("the mark '" + std::string(w[1]) + "' is given twice");
        std::int32_t row = 0;
        if (!parse_row(w[3], row)) return false;
        out.marks.push_back({std::string(w[1]), row});
        return true;
    }

    bool repeat(const std::vector<std::string_view>& w) {
        const auto count = w.size() == 4 ? parse_count(w[1]) : std::nullopt;
        if (!count || w[2] != "every" || *count == 0 || *count > 100000)
            return fail("expected 'repeat <count> every <length>'");
        Time period;
        if (!parse_time(w[3], period)) return false;
        if (row_of(period) == 0) return fail("a repeat needs a length above 0");
        in_repeat = true;
        repeat_count = *count;
        repeat_period = period;
        repeat_lines.clear();
        return true;
    }

    bool done() {
        if (!in_repeat) return fail("'done' without a repeat");
        in_repeat = false;
        const Time last{(repeat_count - 1) * repeat_period.beats, (repeat_count - 1) * repeat_period.rows};
        if (row_of(last) > std::numeric_limits<std::int32_t>::max())
            return fail("the repeat runs past the last row a track can hold");
        const int done_line = line_number;
        for (std::int64_t k = 0; k < repeat_count; ++k) {
            offset = {k * repeat_period.beats, k * repeat_period.rows};
            for (const auto& [number, text] : repeat_lines) {
                line_number = number;
                if (!statement(text)) return false;
            }
        }
        offset = {};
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
    for (std::vector<Keyframe>& keys : out.tracks)
        std::sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.row < b.row; });
    return true;
}

double timeline_beats_per_minute(const CompiledTimeline& timeline) {
    return timeline.rows_per_beat > 0 ? 60.0 * rows_per_second / timeline.rows_per_beat : 0.0;
}

std::int64_t timeline_row_of_beat(const CompiledTimeline& timeline, std::int64_t beat) {
    // Half a row goes up, so that a beat between two rows lands on the later one, as written.
    return static_cast<std::int64_t>(std::floor(static_cast<double>(beat) * timeline.rows_per_beat + 0.5));
}

std::string timeline_message_at(std::string_view path, std::string_view message, std::string_view kind) {
    std::string out(path);
    const std::size_t colon = message.find(": ");
    if (message.starts_with("line ") && colon != std::string_view::npos) {
        out.append(":").append(message.substr(5, colon - 5)).append(": ");
        message.remove_prefix(colon + 2);
    } else {
        out.append(": ");
    }
    return out.append(kind).append(message);
}
