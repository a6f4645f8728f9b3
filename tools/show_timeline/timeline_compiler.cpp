#include "tools/show_timeline/timeline_compiler.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "assets/picture_catalogue.h"
#include "timeline/value_tracks.h"
#include "scenes/scene_catalogue.h"
#include "tools/show_timeline/name_hint.h"

namespace {

// Words are separated by blanks; a byte-order mark, which Windows editors write at the start of a
// file, counts as one at the start of a line.
std::vector<std::string_view> split_words(std::string_view line) {
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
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

// The first '#' cuts the line wherever it stands, even inside a word: "0 x 1#note" becomes "0 x
// 1". There is no way to quote it.
std::string_view without_comment(std::string_view line) {
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    return line;
}

// The word a picture parameter takes for no picture at all.
constexpr std::string_view no_picture_word = "none";

// What a key's value word may be: a picture parameter takes pictures, a number parameter numbers;
// a plain track name or a track the scene does not read takes either.
enum class ValueKind { any, number, picture };

// The picture names, for hints.
std::vector<std::string_view> picture_names() {
    std::vector<std::string_view> names;
    for (const TextureEntry& entry : texture_table) names.push_back(picture_stem(entry));
    return names;
}

// The comparison is exact and made in float, the form in which a key carries its picture.
bool names_a_picture(float value) {
    for (const TextureEntry& entry : texture_table)
        if (static_cast<float>(entry.name) == value) return true;
    return false;
}

// %g keeps six significant digits and drops trailing zeros, so 0.50 prints as 0.5. The longest
// result for a double fits the buffer with room to spare.
std::string format_value(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

struct Parser {
    Parser(CompiledTimeline& timeline, TimelineMessage& message) : out(timeline), error(message) {}

    // Where a key came from: for the message when another key lands on its row, and for the
    // scene it was written under.
    struct KeyOrigin {
        int line;
        std::string_view parameter;  // as written; "scene 3" or "end" on the scene track
        std::int64_t scene_row;      // where the scene of the latest scene line starts
        // Lets a later key replace this one without a search. It holds while tracks are only
        // appended to or overwritten in place; sorting makes it stale.
        std::size_t index;           // in out.tracks[track], before sorting
    };
    // A key of one scene on the row where the next one starts, beside the next scene's key.
    struct MotionEnd {
        std::size_t track;
        Keyframe key;
        KeyOrigin origin;
    };
    // One entry per scene line run, so a scene in a block repeated 8 times leaves 8 entries. They
    // are read at the end, when it is known which keys exist at each start.
    struct SceneStart {
        std::int64_t row;
        int scene;
        int line;
    };

    // Lower than any row, so a key written before the first scene line passes the test that
    // refuses keys earlier than their scene.
    static constexpr std::int64_t before_any_scene = std::numeric_limits<std::int64_t>::min();

    CompiledTimeline& out;
    TimelineMessage& error;
    int line_number = 0;
    // Stays -1 until the first scene line. An 'end' line does not change it, so keys written after
    // 'end' still belong to the last scene.
    int current_scene = -1;
    std::int64_t current_scene_row = before_any_scene;
    int current_scene_line = 0;
    // Kept as a musical time and added before the conversion to a row, so the rounds of a repeat
    // follow tempo changes and rounding errors do not add up from round to round.
    TimelineTime offset;  // added to every time while a repeat block is replayed
    // Holds at most one origin per row and track, which is how two keys on one row are noticed.
    std::array<std::unordered_map<std::int32_t, KeyOrigin>, track_names.size()> origins;  // by row, per track
    std::vector<MotionEnd> motion_ends;
    // The value is an index into motion_ends, valid until end_motions sorts that vector.
    std::unordered_map<std::int64_t, std::size_t> motion_end_at;  // by track and row
    std::vector<SceneStart> scene_starts;
    static constexpr std::int64_t max_keys = 1'000'000;
    // Counts the keys handed to add_key, scene keys included, and later the rows filled in for a
    // smoothstep that is cut short.
    std::int64_t key_total = 0;

    // An open repeat block: its lines are kept until "done" and then replayed count times.
    bool in_repeat = false;
    std::int64_t repeat_count = 0;
    TimelineTime repeat_period;
    // The number kept beside each line lets an error during the replay name the line inside the
    // block and not the 'done' line.
    std::vector<std::pair<int, std::string_view>> repeat_lines;
    bool replaying = false;  // while the block's lines run

    bool fail(const std::string& why) {
        error = {line_number, why};
        return false;
    }

    // A time as written, offset included.
    bool parse_time(std::string_view text, TimelineTime& time) {
        // The tempo lines of the whole text have been read by now, so an empty map means that none
        // stands outside a repeat block, not that one comes further down.
        if (out.tempo.sections.empty()) return fail("a time needs the tempo, and there is no tempo line (tempo 128 bpm 4)");
        std::string why;
        const auto parsed = parse_timeline_time(out.tempo, text, why);
        if (!parsed) return fail(why);
        time = *parsed + offset;
        return true;
    }

    // A time's row, from 0 (the music's start) to the last row a track holds.
    bool parse_row(std::string_view text, std::int64_t& row) {
        TimelineTime time;
        if (!parse_time(text, time)) return false;
        const double exact = tempo_exact_row(out.tempo, time);
        if (!(exact < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 0.5))
            return fail("the time " + quoted_word(text) + " is too late for a track");
        row = tempo_nearest_row(exact);
        if (row < 0)
            return fail("the time " + quoted_word(text) + " is row " + std::to_string(row) +
                        ", before the music starts");
        return true;
    }

    std::string time_text(std::int64_t row) const { return format_timeline_time(out.tempo, row); }

    // Keeps one key per track and row. A second key on a row is accepted in one case, where one
    // scene's motion ends on the row at which the next scene starts: the next scene's key stays in
    // the track and the other goes to motion_ends, whichever was written first.
    bool add_key(std::size_t track, std::int32_t row, float value, Interpolation shape, std::string_view parameter) {
        // A runaway repeat should be refused, not fill the memory.
        if (++key_total > max_keys) return fail("more than " + std::to_string(max_keys) + " keys");
        const Keyframe key{row, value, static_cast<std::int32_t>(shape)};
        // Recorded before any clash is settled, so a key that ends up in motion_ends is listed
        // here too, with the row and value it was written with.
        out.key_sources.push_back({track, row, value, key.type, line_number, current_scene_row, replaying});
        KeyOrigin origin{line_number, parameter, current_scene_row, out.tracks[track].size()};
        // try_emplace leaves an existing entry untouched, so when added is false, earlier points
        // to the origin of the key already on this row.
        const auto [earlier, added] = origins[track].try_emplace(row, origin);
        if (added) {
            // Sorted once at the end: inserting in order would cost a pass over the keys per key.
            out.tracks[track].push_back(key);
            return true;
        }
        KeyOrigin& other = earlier->second;
        // The scene track never gets the exception: two scene changes on one row are refused as a
        // duplicate.
        const bool value_track = track != static_cast<std::size_t>(scene_track_index);
        // Say a scene starts at row 0 and has a key at row 256, and the next scene starts at 256
        // with its own key there. The earlier key has scene_row 0, below 256, and the current
        // scene row is 256, so the earlier one becomes a motion end.
        if (value_track && other.scene_row < row && current_scene_row == row) {
            // The earlier key ends the motion of the scene before: this one takes its row.
            if (!add_motion_end(track, out.tracks[track][other.index], other)) return false;
            // The new key takes over the old slot, so the track keeps one key per row and the
            // stored indexes of the other keys stay right.
            origin.index = other.index;
            out.tracks[track][other.index] = key;
            other = origin;
            return true;
        }
        // The same meeting in the other order, when the later scene's lines come first in the
        // text: the key already in the track stays, and the new one is the motion end.
        if (value_track && other.scene_row == row && current_scene_row < row) return add_motion_end(track, key, origin);
        // The six value tracks are shared by the scenes, so the earlier key may have been written
        // under another name: say which, and where.
        return fail(std::string(track_names[track]) + " already has a key at row " + std::to_string(row) + ", from " +
                    std::string(other.parameter) + " on line " + std::to_string(other.line));
    }

    // A track can have one motion ending on a given row; a second key for the same place is a
    // plain duplicate and is refused, with the message naming the first.
    bool add_motion_end(std::size_t track, const Keyframe& key, const KeyOrigin& origin) {
        const auto [earlier, added] =
            motion_end_at.try_emplace(static_cast<std::int64_t>(track) << 32 | static_cast<std::uint32_t>(key.row),
                                      motion_ends.size());
        if (!added) {
            const KeyOrigin& other = motion_ends[earlier->second].origin;
            line_number = origin.line;
            return fail(std::string(track_names[track]) + " already has a key at row " + std::to_string(key.row) +
                        ", from " + std::string(other.parameter) + " on line " + std::to_string(other.line));
        }
        motion_ends.push_back({track, key, origin});
        return true;
    }

    // The tempo lines are read before everything else, wherever they stand: they describe the
    // music, and a change holds from its bar on whichever line uses that bar.
    bool read_tempo_lines(std::string_view text) {
        struct Change {
            int line;
            std::int64_t bar;
            double rows_per_beat;
            std::int32_t beats_per_bar;
        };
        std::vector<Change> changes;
        int start_line = 0;
        bool in_block = false;
        const bool read = for_each_line(text, [&](std::string_view line) {
            const std::vector<std::string_view> w = split_words(without_comment(line));
            if (w.empty()) return true;
            if (w[0] == "repeat") in_block = true;
            if (w[0] == "done") in_block = false;
            if (w[0] != "tempo" || in_block) return true;  // a tempo in a repeat block is refused where it stands
            TempoLine tempo;
            if (!parse_tempo(w, tempo)) return false;
            if (tempo.from_bar) {
                if (*tempo.from_bar == 0)
                    return fail("a tempo change comes at a bar after 0; the first tempo line has no 'at'");
                for (const Change& c : changes) {
                    if (c.bar == *tempo.from_bar)
                        return fail("the tempo at bar " + std::to_string(c.bar) + " is given twice (also on line " +
                                    std::to_string(c.line) + ")");
                }
                changes.push_back({line_number, *tempo.from_bar, tempo.rows_per_beat, tempo.beats_per_bar});
                return true;
            }
            if (start_line != 0)
                return fail("the tempo is given twice (also on line " + std::to_string(start_line) +
                            "): a change says from which bar on, as in 'tempo 140 bpm 4 at 32'");
            start_line = line_number;
            tempo_map_start(out.tempo, tempo.rows_per_beat, tempo.beats_per_bar, tempo.offset_seconds * rows_per_second);
            note_rounding(tempo, out.tempo.sections.back());
            return true;
        });
        if (!read) return false;
        if (start_line == 0 && !changes.empty()) {
            line_number = changes.front().line;
            return fail("a tempo change needs the first tempo: a tempo line without 'at'");
        }
        std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.bar < b.bar; });
        for (const Change& c : changes) {
            tempo_map_change(out.tempo, c.bar, c.rows_per_beat, c.beats_per_bar);
            line_number = c.line;
            note_rounding(TempoLine{c.rows_per_beat, c.beats_per_bar, 0, c.bar, bpm_text_of(c.rows_per_beat)},
                          out.tempo.sections.back());
        }
        line_number = 0;
        return true;
    }

    struct TempoLine {
        double rows_per_beat = 0;
        std::int32_t beats_per_bar = 0;
        double offset_seconds = 0;
        // Empty for the first tempo line, which holds from bar 0.
        std::optional<std::int64_t> from_bar;  // a change's bar
        std::string bpm_text;                  // as written, for the note
    };

    // The inverse of the division in parse_tempo: rows a minute divided by rows a beat gives beats
    // a minute.
    static std::string bpm_text_of(double rows_per_beat) { return format_value(60.0 * rows_per_second / rows_per_beat); }

    // Once a text: where beats fall between rows, each time goes to the nearest row.
    bool rounding_noted = false;
    void note_rounding(const TempoLine& tempo, const TempoSection& section) {
        if (rounding_noted) return;
        char note[240];
        if (section.rows_per_beat != std::floor(section.rows_per_beat)) {
            std::snprintf(note, sizeof note,
                          "at %s bpm a beat is %.6g rows (a row is 1/%g s): each time goes to the nearest row, "
                          "at most half a row (%g ms) from its beat",
                          tempo.bpm_text.c_str(), section.rows_per_beat, rows_per_second, 500.0 / rows_per_second);
        } else if (section.first_row != std::floor(section.first_row)) {
            std::snprintf(note, sizeof note,
                          "bar %lld starts at row %.6g (a row is 1/%g s): each time goes to the nearest row, at most "
                          "half a row (%g ms) from its beat",
                          static_cast<long long>(section.from_bar), section.first_row, rows_per_second,
                          500.0 / rows_per_second);
        } else {
            return;
        }
        rounding_noted = true;
        out.notes.push_back({line_number, note});
    }

    bool parse_tempo(const std::vector<std::string_view>& w, TempoLine& tempo) {
        const auto refuse = [&]() {
            std::string why =
                "expected 'tempo <beats a minute> bpm <beats a bar>' (tempo 139.5 bpm 4: beats a minute a number "
                "from 1 to 1200, beats a bar a whole number from 1 to 100), then 'from <seconds> s' where bar 0 "
                "starts in the music, or 'at <bar>' for a change from that bar on; or 'tempo <rows a beat> <beats "
                "a bar>' with whole numbers";
            if (w.size() >= 3 && w[2] != "bpm" && !parse_timeline_count(w[2])) {
                constexpr std::string_view bpm[] = {"bpm"};
                if (!nearest_name(w[2], bpm).empty()) why = quoted_word(w[2]) + ": did you mean 'bpm'? " + why;
            }
            return fail(why);
        };
        std::size_t rest = 0;
        if (w.size() >= 4 && w[2] == "bpm") {
            const auto bpm = parse_timeline_decimal(w[1]);
            const auto beats = parse_timeline_count(w[3]);
            // Above 1200 beats a minute two beats would share a row.
            if (!bpm || !beats || !(*bpm >= 1) || *bpm > 1200 || *beats == 0 || *beats > 100) return refuse();
            tempo.rows_per_beat = 60.0 * rows_per_second / *bpm;
            tempo.beats_per_bar = static_cast<std::int32_t>(*beats);
            tempo.bpm_text = std::string(w[1]);
            rest = 4;
        } else {
            const auto rows = w.size() >= 3 ? parse_timeline_count(w[1]) : std::nullopt;
            const auto beats = w.size() >= 3 ? parse_timeline_count(w[2]) : std::nullopt;
            if (!rows || !beats || *rows == 0 || *beats == 0 || *rows > 10000 || *beats > 100) return refuse();
            tempo.rows_per_beat = static_cast<double>(*rows);
            tempo.beats_per_bar = static_cast<std::int32_t>(*beats);
            tempo.bpm_text = bpm_text_of(tempo.rows_per_beat);
            rest = 3;
        }
        if (w.size() == rest) return true;
        if (w.size() == rest + 3 && w[rest] == "from" && w[rest + 2] == "s") {
            const auto seconds = parse_timeline_decimal(w[rest + 1]);
            if (!seconds || *seconds < 0 || *seconds > 3600)
                return fail(quoted_word(w[rest + 1]) + " is not a time into the music: seconds from 0 to 3600");
            tempo.offset_seconds = *seconds;
            return true;
        }
        if (w.size() == rest + 2 && w[rest] == "at") {
            const auto bar = parse_timeline_count(w[rest + 1]);
            if (!bar || *bar > std::numeric_limits<std::int32_t>::max())
                return fail(quoted_word(w[rest + 1]) + " is not a bar: a tempo changes on a bar line, 'at <bar>'");
            tempo.from_bar = *bar;
            return true;
        }
        return refuse();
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
            const auto n = parse_timeline_count(w[1]);
            if (!n) return fail(quoted_word(w[1]) + " is not a scene number: the scenes are " + scene_list());
            if (*n > 1000 || !find_scene_info(static_cast<float>(*n))) {
                return fail("there is no scene " + std::string(w[1]) + ": the scenes are " + scene_list() +
                            " ('end at <time>' ends the show)");
            }
            number = static_cast<float>(*n);
        }
        std::int64_t row = 0;
        if (!parse_row(w[at_word + 1], row)) return false;
        // On the row of a bar line, wherever rows after '+' or a repeat put it.
        std::int64_t bar = 0;
        if (!tempo_bar_at_row(out.tempo, row, bar))
            return fail("scene changes fall on bar lines; row " + std::to_string(row) + " does not (it is " +
                        time_text(row) + ")");
        if (!is_end) {
            current_scene = static_cast<int>(number);
            current_scene_row = row;
            current_scene_line = line_number;
            scene_starts.push_back({row, current_scene, line_number});
        }
        const std::string_view last_word = w[at_word - 1];
        const std::string_view origin(w[0].data(), static_cast<std::size_t>(last_word.data() + last_word.size() - w[0].data()));
        return add_key(scene_track_index, static_cast<std::int32_t>(row), number, Interpolation::Hold, origin);
    }

    // Track names are tried before the scene's own names, so they win if both match. The search
    // starts at 1, so a key line cannot write track 0, and a scene's parameter i lives on track i
    // + 1: its third parameter, i = 2, is on track 3.
    std::optional<std::size_t> track_of(std::string_view name) {
        for (std::size_t i = 1; i < track_names.size(); ++i)
            if (name == track_names[i]) return i;
        if (const SceneInfo* scene = find_scene_info(static_cast<float>(current_scene))) {
            for (std::size_t i = 0; i < scene->parameters.size(); ++i)
                if (!scene->parameters[i].name.empty() && scene->parameters[i].name == name) return i + 1;
        }
        return std::nullopt;
    }

    // The current scene's parameter on a track, when the scene reads it.
    const SceneParameter* parameter_of(std::size_t track) const {
        // The track must be 1 or more, since parameters are counted from 0. Before the first
        // scene, and for a track the scene has no name for, the result is null and the value may
        // then be a number or a picture.
        const SceneInfo* scene = find_scene_info(static_cast<float>(current_scene));
        if (!scene || scene->parameters[track - 1].name.empty()) return nullptr;
        return &scene->parameters[track - 1];
    }

    // A key's value: a number, or a picture by name, as its parameter takes it.
    bool parse_key_value(std::string_view word, std::size_t track, float& value) {
        const SceneParameter* p = parameter_of(track);
        const ValueKind kind = !p ? ValueKind::any : p->unit == picture_unit ? ValueKind::picture : ValueKind::number;
        const std::string written = quoted_word(word);
        const std::string name = p ? std::string(p->name) : std::string(track_names[track]);
        if (const std::uint32_t picture = find_picture_name(word)) {
            if (kind == ValueKind::number)
                return fail(written + " is a picture, but " + name + " takes a number (" + std::string(p->unit) +
                            ", " + format_value(p->low) + " to " + format_value(p->high) + ")");
            value = static_cast<float>(picture);
            return true;
        }
        if (kind == ValueKind::picture && word == no_picture_word) {
            value = 0;  // a texture name that holds no picture: a plain square
            return true;
        }
        const auto number = parse_timeline_value(word);
        if (number) {
            if (kind == ValueKind::picture && !names_a_picture(*number))
                return fail(name + " takes a picture, and " + std::string(word) + " names none: the pictures are 1 to " +
                            std::to_string(picture_count) + ", or by name (screen1), or '" +
                            std::string(no_picture_word) + "' for a plain square");
            value = *number;
            return true;
        }
        if (kind == ValueKind::number) {
            // The letter O for a zero, l or I for a one: what a number mistyped looks like.
            std::string digits(word);
            for (char& c : digits) c = c == 'O' || c == 'o' ? '0' : c == 'l' || c == 'I' ? '1' : c;
            const std::string hint = parse_timeline_value(digits) ? ": did you mean '" + digits + "'?" : "";
            return fail(written + " is not a number, and " + name + " takes a number (" + std::string(p->unit) +
                        ", " + format_value(p->low) + " to " + format_value(p->high) + ")" + hint);
        }
        const std::vector<std::string_view> pictures = picture_names();
        const std::string what = kind == ValueKind::picture ? "is not a picture's name" : "is neither a number nor a picture's name";
        const std::string_view stem = word.ends_with(".png") ? word.substr(0, word.size() - 4) : std::string_view{};
        if (!stem.empty() && (find_picture_name(stem) || !nearest_name(stem, pictures).empty())) {
            const std::string near(find_picture_name(stem) ? stem : nearest_name(stem, pictures));
            return fail(written + " " + what + ": did you mean '" + near + "'? pictures are named without .png");
        }
        return fail(written + " " + what + ": " + name_hint(word, pictures, "the pictures"));
    }

    bool key(const std::vector<std::string_view>& w) {
        if (std::isalpha(static_cast<unsigned char>(w[0][0]))) {
            // Not a time, so most likely a keyword mistyped.
            constexpr std::string_view keywords[] = {"tempo", "scene", "end", "mark", "repeat", "done"};
            const std::string_view near = nearest_name(w[0], keywords);
            if (!near.empty()) return fail(quoted_word(w[0]) + " is no statement: did you mean " + quoted_word(near) + "?");
            return fail(quoted_word(w[0]) + " is neither a statement (tempo, scene, end, mark, repeat, done) nor a time: a key is "
                        "'<time> <parameter> <value> [<shape>]', a time <bar>[:<beat>][+<rows> or -<rows>]");
        }
        if (w.size() < 3 || w.size() > 4) return fail("expected '<time> <parameter> <value> [<shape>]'");
        std::int64_t row = 0;
        if (!parse_row(w[0], row)) return false;
        const auto track = track_of(w[1]);
        if (!track) return fail(unknown_parameter(w[1]));
        if (row < current_scene_row) {
            return fail("the key at " + std::string(w[0]) + " comes before its scene: scene " +
                        std::to_string(current_scene) + " starts at " + time_text(current_scene_row) + " (line " +
                        std::to_string(current_scene_line) + "), so it would change the scene drawn before");
        }
        float value = 0;
        if (!parse_key_value(w[2], *track, value)) return false;
        Interpolation shape = Interpolation::Hold;
        if (w.size() == 4) {
            const auto found = interpolation_from_word(w[3]);
            if (!found)
                return fail(quoted_word(w[3]) + " is not a shape: " + std::string(interpolation_word_list));
            shape = *found;
        }
        return add_key(*track, static_cast<std::int32_t>(row), value, shape, w[1]);
    }

    // Why a word names no track here: the names the current scene gives its tracks, the nearest
    // of them, and the scenes that do know the word.
    std::string unknown_parameter(std::string_view word) const {
        const SceneInfo* scene = find_scene_info(static_cast<float>(current_scene));
        if (!scene) return quoted_word(word) + " is no parameter of any scene yet: a scene line comes first";
        std::string why = quoted_word(word) + " is no parameter of scene " + std::to_string(current_scene) +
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
            if (m.name == w[1]) return fail("the mark " + quoted_word(w[1]) + " is given twice");
        std::int64_t row = 0;
        if (!parse_row(w[3], row)) return false;
        out.marks.push_back({std::string(w[1]), static_cast<std::int32_t>(row)});
        return true;
    }

    bool repeat(const std::vector<std::string_view>& w) {
        const auto count = w.size() == 4 ? parse_timeline_count(w[1]) : std::nullopt;
        if (!count || w[2] != "every" || *count == 0 || *count > 100000)
            return fail("expected 'repeat <count> every <length>'");
        TimelineTime period;
        if (!parse_time(w[3], period)) return false;
        if (tempo_row(out.tempo, period) <= tempo_row(out.tempo, {})) return fail("a repeat needs a length above 0");
        in_repeat = true;
        repeat_count = *count;
        repeat_period = period;
        repeat_lines.clear();
        return true;
    }

    // Replays the stored lines count times. 'repeat 3 every 4' runs them at offsets of 0, 4 and 8
    // bars. Each round goes through the full checks again, since a line that is fine in one round
    // may miss a bar line or run too late in another.
    bool done() {
        if (!in_repeat) return fail("'done' without a repeat");
        // Must be cleared before the replay, or statement would store the lines again instead of
        // running them, growing the vector while it is walked.
        in_repeat = false;
        // Tests the start of the last round, count - 1 periods in, before any round runs. The
        // times within the rounds are still checked one by one in parse_row.
        if (!(tempo_exact_row(out.tempo, (repeat_count - 1) * repeat_period) <
              static_cast<double>(std::numeric_limits<std::int32_t>::max())))
            return fail("the repeat runs past the last row a track can hold");
        const int done_line = line_number;
        replaying = true;
        for (std::int64_t k = 0; k < repeat_count; ++k) {
            offset = k * repeat_period;
            for (const auto& [number, text] : repeat_lines) {
                line_number = number;
                if (!statement(text)) return false;
            }
        }
        // Reset so that the lines after the block are read at their written times and are not
        // marked as replayed.
        replaying = false;
        offset = {};
        line_number = done_line;
        return true;
    }

    bool statement(std::string_view line) {
        const std::vector<std::string_view> w = split_words(without_comment(line));
        if (w.empty()) return true;
        if (w[0] == "done") return done();
        if (in_repeat) {
            if (w[0] == "repeat" || w[0] == "tempo" || w[0] == "mark") return fail(quoted_word(w[0]) + " inside a repeat block");
            repeat_lines.emplace_back(line_number, line);
            return true;
        }
        if (w[0] == "repeat") return repeat(w);
        if (w[0] == "tempo") return true;  // read before the other lines
        if (w[0] == "scene") return scene(w, false);
        if (w[0] == "end") return scene(w, true);
        if (w[0] == "mark") return mark(w);
        return key(w);
    }

    // Calls read(line) for each line with line_number set, until it returns false.
    template <typename Read>
    bool for_each_line(std::string_view text, Read read) {
        line_number = 0;
        std::size_t start = 0;
        // The '<=' lets an empty text give one empty line, and a text that ends in a newline give
        // a last empty one. Without a newline, find gives npos and min turns it into the end of
        // the text.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            ++line_number;
            if (!read(text.substr(start, end - start))) return false;
            start = end + 1;
        }
        return true;
    }

    // The motions that end where the next scene starts, kept exact up to the row before.
    bool end_motions() {
        if (motion_ends.empty()) return true;
        std::sort(motion_ends.begin(), motion_ends.end(), [](const MotionEnd& a, const MotionEnd& b) {
            return a.origin.line != b.origin.line ? a.origin.line < b.origin.line : a.key.row < b.key.row;
        });
        // The keys each motion end adds lie between the key before its row and the key on it, where
        // no other end's keys lie: they go in once all are made (in row order, as the track's keys
        // are), so that a repeat block's thousands of ends take a time that grows with their number.
        std::vector<std::vector<Keyframe>> added_to(out.tracks.size());
        for (const MotionEnd& end : motion_ends) {
            std::vector<Keyframe>& keys = out.tracks[end.track];
            const std::int32_t last_row = end.key.row - 1;
            const auto next = std::lower_bound(keys.begin(), keys.end(), end.key.row,
                                               [](const Keyframe& k, std::int32_t row) { return k.row < row; });
            std::vector<Keyframe> added;
            if (next == keys.begin()) {
                // Nothing before it: the value held up to its row.
                added.push_back({last_row, end.key.value, static_cast<std::int32_t>(Interpolation::Hold)});
            } else if (Keyframe& from = *std::prev(next); from.row < last_row) {
                // The curve as the show draws it, from the key before to the one that ends it.
                ValueTrack curve;
                curve.keys = {from, end.key};
                curve.key_count = 2;
                const auto shape = static_cast<Interpolation>(from.type);
                if (shape == Interpolation::SmoothStep) {
                    // A smoothstep cut short is no smoothstep: a key a row keeps it exact on every row.
                    key_total += last_row - from.row;
                    if (key_total > max_keys) {
                        line_number = end.origin.line;
                        return fail("more than " + std::to_string(max_keys) + " keys");
                    }
                    for (std::int32_t row = from.row + 1; row < last_row; ++row)
                        added.push_back({row, track_value_at(&curve, row), static_cast<std::int32_t>(Interpolation::Linear)});
                    from.type = static_cast<std::int32_t>(Interpolation::Linear);
                }
                // A line or a parabola from its start, cut at any row, is the same line or parabola:
                // the value on the last row is all it needs. A hold needs nothing.
                if (shape == Interpolation::Linear || shape == Interpolation::EaseIn || shape == Interpolation::SmoothStep)
                    added.push_back({last_row, track_value_at(&curve, last_row), static_cast<std::int32_t>(Interpolation::Hold)});
            }
            for (const Keyframe& k : added) origins[end.track].try_emplace(k.row, end.origin);
            added_to[end.track].insert(added_to[end.track].end(), added.begin(), added.end());
        }
        const auto by_row = [](const Keyframe& a, const Keyframe& b) { return a.row < b.row; };
        for (std::size_t track = 0; track < out.tracks.size(); ++track) {
            std::vector<Keyframe>& keys = out.tracks[track];
            if (!std::is_sorted(added_to[track].begin(), added_to[track].end(), by_row))
                std::sort(added_to[track].begin(), added_to[track].end(), by_row);
            const auto had = static_cast<std::ptrdiff_t>(keys.size());
            keys.insert(keys.end(), added_to[track].begin(), added_to[track].end());
            std::inplace_merge(keys.begin(), keys.begin() + had, keys.end(), by_row);
        }
        const MotionEnd& first = motion_ends.front();
        std::string note = std::string(first.origin.parameter) +
                           "'s key at " + time_text(first.key.row) + " ends its motion where the next scene starts: " +
                           "the motion is kept exact up to row " + std::to_string(first.key.row - 1) +
                           ", the last row its scene is drawn";
        if (motion_ends.size() > 1)
            note += " (and so for the " + std::to_string(motion_ends.size() - 1) + " other such key" +
                    (motion_ends.size() == 2 ? ")" : "s)");
        out.notes.push_back({first.origin.line, note});
        return true;
    }

    // A parameter with no key of its own where its scene starts carries in whatever the shared
    // track holds there.
    void warn_of_values_carried_in() {
        std::array<ValueTrack, track_names.size()> tracks_now;
        for (std::size_t i = 0; i < tracks_now.size(); ++i) {
            tracks_now[i].keys = out.tracks[i];
            tracks_now[i].key_count = static_cast<std::int32_t>(out.tracks[i].size());
        }
        // A long repeat of scenes can miss a key thousands of times: the first few say enough.
        constexpr std::size_t most_warnings = 20;
        std::size_t missing = 0;
        for (const SceneStart& start : scene_starts) {
            const SceneInfo* scene = find_scene_info(static_cast<float>(start.scene));
            for (std::size_t i = 0; i < scene->parameters.size(); ++i) {
                const SceneParameter& p = scene->parameters[i];
                if (p.name.empty()) continue;
                const std::size_t track = i + 1;
                const auto& track_origins = origins[track];
                const auto at_start = track_origins.find(static_cast<std::int32_t>(start.row));
                if (at_start != track_origins.end() && at_start->second.scene_row == start.row) continue;
                if (++missing > most_warnings) continue;
                const std::vector<Keyframe>& keys = out.tracks[track];
                std::string why = std::string(p.name) + " has no key where scene " + std::to_string(start.scene) +
                                  " starts at " + time_text(start.row);
                if (keys.empty()) {
                    why += ": its track has no key at all, so it is 0";
                } else {
                    const std::string value = format_value(track_value_at(&tracks_now[track], static_cast<double>(start.row)));
                    auto from = std::upper_bound(keys.begin(), keys.end(), start.row,
                                                 [](std::int64_t row, const Keyframe& k) { return row < k.row; });
                    const bool before = from != keys.begin();
                    why += ": it carries in " + value;
                    const auto origin = track_origins.find(before ? std::prev(from)->row : keys.front().row);
                    if (origin != track_origins.end()) {
                        why += (before ? ", from " : ", the value of the first key, ") +
                               std::string(origin->second.parameter) + " on line " + std::to_string(origin->second.line);
                    }
                }
                out.warnings.push_back({start.line, why});
            }
        }
        if (missing > most_warnings)
            out.warnings.push_back(
                {0, "and " + std::to_string(missing - most_warnings) + " more parameters with no key where their scene starts"});
    }
};

}  // namespace

bool compile_timeline(std::string_view text, CompiledTimeline& out, TimelineMessage& error) {
    out = CompiledTimeline{};
    error = {};
    Parser parser(out, error);
    if (!parser.read_tempo_lines(text)) return false;
    if (!parser.for_each_line(text, [&](std::string_view line) { return parser.statement(line); })) return false;
    if (parser.in_repeat) {
        error = {0, "the last repeat block has no 'done'"};
        return false;
    }
    if (out.tempo.sections.empty()) {
        error = {0, "no tempo line"};
        return false;
    }
    if (out.tracks[scene_track_index].empty()) {
        error = {0, "no scene line"};
        return false;
    }
    for (std::vector<Keyframe>& keys : out.tracks)
        std::sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.row < b.row; });
    if (!parser.end_motions()) return false;
    parser.warn_of_values_carried_in();
    return true;
}

// Splits a line just as the compiler does, so other code sees the same words. The result points
// into the given line.
std::vector<std::string_view> timeline_line_words(std::string_view line) { return split_words(without_comment(line)); }


std::string timeline_message_text(const TimelineMessage& message) {
    return message.line > 0 ? "line " + std::to_string(message.line) + ": " + message.text : message.text;
}

std::string timeline_message_at(std::string_view path, const TimelineMessage& message, std::string_view kind) {
    std::string out(path);
    if (message.line > 0) out.append(":").append(std::to_string(message.line));
    return out.append(": ").append(kind).append(message.text);
}
