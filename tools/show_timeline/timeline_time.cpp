/*
 * Converts between written times, beats and rows through a tempo map that the caller passes in; no
 * state is kept here. A written time is parsed into bars, beats and rows, its bar becomes an
 * absolute beat, the beat an exact row, and rounding to the nearest row comes last. The way back
 * starts from tempo_beat_at_or_before, which inverts the rounded rows, so formatting, bar lookup
 * and beat or bar steps agree with where keys land. A map is built by tempo_map_start and then
 * tempo_map_change in ascending bar order; the functions that look up a section read the first one
 * unchecked, so an empty map must go through tempo_map_or_assumed first.
 */
#include "tools/show_timeline/timeline_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "scenes/scene_catalogue.h"

namespace {

// Division that rounds down, for beats before bar 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// A row as a track holds it: from 0 to the largest.
std::int64_t clamped_row(std::int64_t row) {
    return std::clamp<std::int64_t>(row, 0, std::numeric_limits<std::int32_t>::max());
}

}  // namespace

// The end check refuses text with anything after the digits, such as "12x"; empty text and numbers
// too large for 64 bits fail through ec.
std::optional<std::int64_t> parse_timeline_count(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// from_chars also reads "inf" and "nan", which is why the result must be tested for being finite.
std::optional<double> parse_timeline_decimal(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<float> parse_timeline_value(std::string_view text) {
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The section is chosen by its rounded first row: a tempo starting at exact row 10.4 already holds
// at row 10. Before bar 0's line the result is negative, which callers test for.
std::int64_t tempo_beat_at_or_before(const TempoMap& map, std::int64_t row) {
    const TempoSection* section = &map.sections.front();
    for (const TempoSection& s : map.sections)
        if (tempo_nearest_row(s.first_row) <= row) section = &s;
    // A beat lands at or before the row when its exact row is below row + 0.5, hence the half
    // added here. With 2.5 rows a beat, row 2 gives floor(2.5 / 2.5) = 1, but beat 1 rounds up to
    // row 3, so the second loop below steps back to beat 0.
    std::int64_t beat = section->first_beat +
                        static_cast<std::int64_t>(std::floor((static_cast<double>(row) + 0.5 - section->first_row) /
                                                             section->rows_per_beat));
    // The division above can be a beat off where a beat lies exactly half a row from a row.
    while (tempo_nearest_row(tempo_exact_row_of_beat(map, beat + 1)) <= row) ++beat;
    while (tempo_nearest_row(tempo_exact_row_of_beat(map, beat)) > row) --beat;
    return beat;
}

// The parts are summed separately and beats are not carried into bars, because how many beats a
// bar has depends on the map; tempo_exact_row resolves that later.
TimelineTime operator+(const TimelineTime& a, const TimelineTime& b) {
    return {a.bars + b.bars, a.beats + b.beats, a.rows + b.rows};
}

TimelineTime operator*(std::int64_t count, const TimelineTime& t) {
    return {count * t.bars, count * t.beats, count * t.rows};
}

// Replaces whatever sections the map had, so changes have to be added after this call.
void tempo_map_start(TempoMap& map, double rows_per_beat, std::int32_t beats_per_bar, double offset_rows) {
    map.sections.assign(1, TempoSection{0, rows_per_beat, beats_per_bar, 0, offset_rows});
}

// Refusing a bar at or before the last section's keeps from_bar strictly ascending, which the
// section lookups rely on.
bool tempo_map_change(TempoMap& map, std::int64_t from_bar, double rows_per_beat, std::int32_t beats_per_bar) {
    if (map.sections.empty() || from_bar <= map.sections.back().from_bar) return false;
    // Both starts are worked out before the new section is pushed, so they are measured in the
    // earlier tempo. From offset 0 with 8 rows a beat and 4 beats a bar, a change at bar 32 starts
    // at beat 128, row 1024.
    const std::int64_t first_beat = tempo_beat_of_bar(map, from_bar);
    const double first_row = tempo_exact_row_of_beat(map, first_beat);
    map.sections.push_back({from_bar, rows_per_beat, beats_per_bar, first_beat, first_row});
    return true;
}

TempoMap tempo_map_or_assumed(const TempoMap& map) {
    if (!map.sections.empty()) return map;
    TempoMap assumed;
    tempo_map_start(assumed, assumed_rows_per_beat, assumed_beats_per_bar, 0);
    return assumed;
}

// The last match wins, which is right only while sections ascend. The reference points into the
// map, so it must not outlive the map or a change to its sections.
const TempoSection& tempo_section_of_bar(const TempoMap& map, std::int64_t bar) {
    const TempoSection* found = &map.sections.front();
    for (const TempoSection& s : map.sections)
        if (s.from_bar <= bar) found = &s;
    return *found;
}

const TempoSection& tempo_section_of_beat(const TempoMap& map, std::int64_t beat) {
    const TempoSection* found = &map.sections.front();
    for (const TempoSection& s : map.sections)
        if (s.first_beat <= beat) found = &s;
    return *found;
}

const TempoSection& tempo_section_at_row(const TempoMap& map, double row) {
    const TempoSection* found = &map.sections.front();
    for (const TempoSection& s : map.sections)
        if (static_cast<double>(tempo_nearest_row(s.first_row)) <= row) found = &s;
    return *found;
}

// With 4 beats a bar up to bar 10 and 3 from there on, bar 12 starts at beat 40 + 2 * 3 = 46.
std::int64_t tempo_beat_of_bar(const TempoMap& map, std::int64_t bar) {
    const TempoSection& s = tempo_section_of_bar(map, bar);
    return s.first_beat + (bar - s.from_bar) * s.beats_per_bar;
}

// Multiplies from the section's start instead of adding beat by beat, so rounding errors do not
// pile up along a long section.
double tempo_exact_row_of_beat(const TempoMap& map, std::int64_t beat) {
    const TempoSection& s = tempo_section_of_beat(map, beat);
    return s.first_row + static_cast<double>(beat - s.first_beat) * s.rows_per_beat;
}

// Beats are added to the bar's absolute beat before the row is looked up, so beats running past a
// bar or a tempo change are measured in the tempo they land in.
double tempo_exact_row(const TempoMap& map, const TimelineTime& time) {
    return tempo_exact_row_of_beat(map, tempo_beat_of_bar(map, time.bars) + time.beats) + static_cast<double>(time.rows);
}

// Adding a half and flooring rounds halves up below zero too: -2.5 goes to -2, where std::round
// would give -3.
std::int64_t tempo_nearest_row(double exact_row) { return static_cast<std::int64_t>(std::floor(exact_row + 0.5)); }

std::int64_t tempo_row(const TempoMap& map, const TimelineTime& time) {
    return tempo_nearest_row(tempo_exact_row(map, time));
}

// Takes the text apart from the right: rows after the sign, then the beat after the colon, then
// the bar. why is written only on refusal.
std::optional<TimelineTime> parse_timeline_time(const TempoMap& map, std::string_view text, std::string& why) {
    const std::string written(text);
    const auto refuse = [&](const std::string& reason) -> std::optional<TimelineTime> {
        why = "'" + written + "' is not a time: " + reason;
        return std::nullopt;
    };
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    TimelineTime time;
    // A sign in first place is not split off, so "-2" reaches the bar's parser whole and is
    // refused there.
    if (const std::size_t sign = text.find_first_of("+-"); sign != std::string_view::npos && sign > 0) {
        const auto rows = parse_timeline_count(text.substr(sign + 1));
        if (!rows) {
            const std::string_view after = text.substr(sign + 1);
            // "16+-2" is answered with the spelling that works, '16-2'.
            if (text[sign] == '+' && after.starts_with('-') && parse_timeline_count(after.substr(1)))
                return refuse("rows after '+' must be a whole number; rows before are written '" +
                              std::string(text.substr(0, sign)) + std::string(after) + "'");
            return refuse(std::string("rows after '") + text[sign] + "' must be a whole number");
        }
        if (*rows > largest) {
            why = "the time '" + written + "' is too late for a track";
            return std::nullopt;
        }
        time.rows = text[sign] == '-' ? -*rows : *rows;
        text = text.substr(0, sign);
    }
    std::optional<std::int64_t> beat;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        beat = parse_timeline_count(text.substr(colon + 1));
        if (!beat) return refuse("the beat after ':' must be a whole number");
        text = text.substr(0, colon);
    }
    const auto bar = parse_timeline_count(text);
    if (!bar) return refuse("expected <bar>[:<beat>][+<rows> or -<rows>]");
    if (*bar > largest) {
        why = "the time '" + written + "' is too late for a track";
        return std::nullopt;
    }
    if (beat) {
        // The beat's limit comes from the bar's own tempo, so it can be checked only once the bar
        // is known.
        const std::int32_t beats = tempo_section_of_bar(map, *bar).beats_per_bar;
        if (*beat >= beats) return refuse("the beat must be 0 to " + std::to_string(beats - 1));
        time.beats = *beat;
    }
    time.bars = *bar;
    return time;
}

// With 8 rows a beat and 4 beats a bar, row 541 is 5 rows past beat 67 and 3 before beat 68, so it
// becomes "17-3"; row 540 is 4 from both and stays "16:3+4".
std::string format_timeline_time(const TempoMap& map, std::int64_t row) {
    std::int64_t beat = tempo_beat_at_or_before(map, row);
    std::int64_t rows = row - tempo_nearest_row(tempo_exact_row_of_beat(map, beat));
    if (beat < 0) {
        beat = 0;
        rows = row - tempo_nearest_row(tempo_exact_row_of_beat(map, 0));
    } else {
        const std::int64_t rows_before_next = tempo_nearest_row(tempo_exact_row_of_beat(map, beat + 1)) - row;
        // The strict comparison keeps the earlier beat on a tie.
        if (rows_before_next < rows) {
            ++beat;
            rows = -rows_before_next;
        }
    }
    // Looked up after the beat may have moved on, since the next beat can be the first of a new
    // tempo and must be counted in its bars.
    const TempoSection& s = tempo_section_of_beat(map, beat);
    const std::int64_t into = beat - s.first_beat;
    std::string text = std::to_string(s.from_bar + floor_div(into, s.beats_per_bar));
    if (const std::int64_t beat_in_bar = into - floor_div(into, s.beats_per_bar) * s.beats_per_bar; beat_in_bar != 0)
        text += ":" + std::to_string(beat_in_bar);
    if (rows > 0) text += "+" + std::to_string(rows);
    if (rows < 0) text += "-" + std::to_string(-rows);
    return text;
}

// bar is left untouched when the answer is false.
bool tempo_bar_at_row(const TempoMap& map, std::int64_t row, std::int64_t& bar) {
    const std::int64_t beat = tempo_beat_at_or_before(map, row);
    if (beat < 0 || tempo_nearest_row(tempo_exact_row_of_beat(map, beat)) != row) return false;
    const TempoSection& s = tempo_section_of_beat(map, beat);
    if ((beat - s.first_beat) % s.beats_per_bar != 0) return false;
    bar = s.from_bar + (beat - s.first_beat) / s.beats_per_bar;
    return true;
}

BarBeat tempo_bar_beat_of_beat(const TempoMap& map, std::int64_t beat) {
    const TempoSection& s = tempo_section_of_beat(map, beat);
    const std::int64_t into = beat - s.first_beat;
    // Rounding down keeps the beat in its bar from going negative: with 4 beats a bar, beat -1 is
    // bar -1, beat 3.
    const std::int64_t bars = floor_div(into, s.beats_per_bar);
    return {s.from_bar + bars, static_cast<std::int32_t>(into - bars * s.beats_per_bar)};
}

BarBeat tempo_bar_beat_at_row(const TempoMap& map, double row) {
    // Written as a negation so that NaN also becomes row 0.
    if (!(row >= 0)) row = 0;
    // The cap keeps the cast within 64 bits for huge or infinite rows.
    const auto whole = static_cast<std::int64_t>(std::floor(std::min(row, 4e18)));
    const std::int64_t beat = tempo_beat_at_or_before(map, whole);
    if (beat < 0) return {};
    return tempo_bar_beat_of_beat(map, beat);
}

std::int64_t tempo_row_of_bar(const TempoMap& map, std::int64_t bar) { return clamped_row(tempo_row(map, {bar, 0, 0})); }

std::int64_t tempo_row_of_beat(const TempoMap& map, std::int64_t beat) {
    return clamped_row(tempo_nearest_row(tempo_exact_row_of_beat(map, beat)));
}

// Sections are chosen by exact first row, not the rounded one, to match tempo_exact_row_of_beat;
// rows before the first section give negative beats.
double tempo_beat_at_row(const TempoMap& map, double row) {
    const TempoSection* section = &map.sections.front();
    for (const TempoSection& s : map.sections)
        if (s.first_row <= row) section = &s;
    return static_cast<double>(section->first_beat) + (row - section->first_row) / section->rows_per_beat;
}

std::vector<TempoTick> tempo_ticks(const TempoMap& map, double first_row, double last_row, double pixels_a_row,
                                   double beat_spacing, double bar_spacing) {
    std::vector<TempoTick> ticks;
    // The negated comparisons turn away NaN as well, and an infinite last_row would keep the loop
    // below going to its beat limit.
    if (!(pixels_a_row > 0) || !(last_row >= first_row) || !std::isfinite(last_row)) return ticks;
    // Rounding down can start one beat left of first_row; the test before push_back drops that
    // tick.
    std::int64_t beat = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(tempo_beat_at_row(map, first_row))), 0);
    while (beat < std::numeric_limits<std::int32_t>::max()) {
        const BarBeat at = tempo_bar_beat_of_beat(map, beat);
        const TempoTick tick{tempo_exact_row_of_beat(map, beat), at.bar, at.beat};
        if (tick.row > last_row) break;
        const TempoSection& s = tempo_section_of_beat(map, beat);
        const double beat_pixels = s.rows_per_beat * pixels_a_row;
        const double bar_pixels = beat_pixels * s.beats_per_bar;
        // Doubles until the shown bar lines are far enough apart: bars 10 pixels wide with a
        // spacing of 35 give a stride of 4. The cap ends the loop when bars are vanishingly
        // narrow.
        std::int64_t stride = 1;
        while (stride < (std::int64_t{1} << 40) && bar_pixels * static_cast<double>(stride) < bar_spacing) stride *= 2;
        // The stride is counted from bar 0, not from the left edge, so the same bars stay marked
        // while the view scrolls.
        const bool shown = tick.beat == 0 ? tick.bar % stride == 0 : beat_pixels >= beat_spacing;
        if (shown && tick.row >= first_row) ticks.push_back(tick);
        // Past beats too close to show, on to the next bar line.
        beat += beat_pixels >= beat_spacing ? 1 : s.beats_per_bar - tick.beat;
    }
    return ticks;
}

std::int64_t tempo_step(const TempoMap& map, double row, int direction, TempoUnit unit, double back_grace) {
    constexpr double last = std::numeric_limits<std::int32_t>::max();
    if (!std::isfinite(row)) row = 0;
    row = std::clamp(row, 0.0, last);
    if (unit == TempoUnit::row)
        return clamped_row(static_cast<std::int64_t>(std::llround(row)) + (direction > 0 ? 1 : -1));
    // Lines counted in beats or in bars from 0, each on its nearest row.
    const bool by_bar = unit == TempoUnit::bar;
    // Rows are clamped, so lines beyond the largest row all share it; the forward search stops
    // there, as no later line would lie further on.
    const auto line_row = [&](std::int64_t line) {
        return static_cast<double>(by_bar ? tempo_row_of_bar(map, line) : tempo_row_of_beat(map, line));
    };
    const std::int64_t beat = tempo_beat_at_or_before(map, static_cast<std::int64_t>(std::floor(row)));
    std::int64_t line = beat < 0 ? -1 : by_bar ? tempo_bar_beat_of_beat(map, beat).bar : beat;
    if (direction > 0) {
        ++line;
        while (line_row(line) <= row && line_row(line) < last) ++line;
        return static_cast<std::int64_t>(line_row(line));
    }
    if (line < 0) return 0;
    const double length = line_row(line + 1) - line_row(line);
    // The equality test is needed because a back_grace of 0 makes the second test false on the
    // line itself. With 32-row bars and a back_grace of 0.5, row 40 is 8 rows past bar 1, under
    // 16, and goes to row 0; row 50 goes to row 32.
    if (row == line_row(line) || row - line_row(line) < back_grace * length) --line;
    return line < 0 ? 0 : static_cast<std::int64_t>(line_row(line));
}

// A row before bar 0's line counts as bar 0, so the stretch can start after the row given.
RowStretch tempo_bars_from(const TempoMap& map, double row, std::int64_t bars) {
    const std::int64_t bar = tempo_bar_beat_at_row(map, row).bar;
    return {tempo_row_of_bar(map, bar), tempo_row_of_bar(map, bar + bars)};
}

// Each span ends where the next begins, so the keys must come in row order: keys at rows 0 and 256
// give 0 to 256 and 256 to scene_span_open. A key that ends the show gets a span too, and no keys
// give no spans.
std::vector<SceneSpan> timeline_scene_spans(std::span<const Keyframe> scene_keys) {
    std::vector<SceneSpan> spans;
    spans.reserve(scene_keys.size());
    for (std::size_t i = 0; i < scene_keys.size(); ++i) {
        const Keyframe& key = scene_keys[i];
        spans.push_back({key.value, key.row, i + 1 < scene_keys.size() ? scene_keys[i + 1].row : scene_span_open,
                         scene_ends_show(key.value)});
    }
    return spans;
}
