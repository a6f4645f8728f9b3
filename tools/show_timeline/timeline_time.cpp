#include "tools/show_timeline/timeline_time.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "tools/show_timeline/name_hint.h"

namespace {

std::optional<std::int64_t> parse_whole(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Division that rounds down, for beats before bar 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The latest beat whose row is at or before the row (it may be before beat 0).
std::int64_t beat_at_or_before(const TempoMap& map, std::int64_t row) {
    const TempoSection* section = &map.sections.front();
    for (const TempoSection& s : map.sections)
        if (tempo_nearest_row(s.first_row) <= row) section = &s;
    std::int64_t beat = section->first_beat +
                        static_cast<std::int64_t>(std::floor((static_cast<double>(row) + 0.5 - section->first_row) /
                                                             section->rows_per_beat));
    // The division above can be a beat off where a beat lies exactly half a row from a row.
    while (tempo_nearest_row(tempo_exact_row_of_beat(map, beat + 1)) <= row) ++beat;
    while (tempo_nearest_row(tempo_exact_row_of_beat(map, beat)) > row) --beat;
    return beat;
}

}  // namespace

TimelineTime operator+(const TimelineTime& a, const TimelineTime& b) {
    return {a.bars + b.bars, a.beats + b.beats, a.rows + b.rows};
}

TimelineTime operator*(std::int64_t count, const TimelineTime& t) {
    return {count * t.bars, count * t.beats, count * t.rows};
}

void tempo_map_start(TempoMap& map, double rows_per_beat, std::int32_t beats_per_bar, double offset_rows) {
    map.sections.assign(1, TempoSection{0, rows_per_beat, beats_per_bar, 0, offset_rows});
}

bool tempo_map_change(TempoMap& map, std::int64_t from_bar, double rows_per_beat, std::int32_t beats_per_bar) {
    if (map.sections.empty() || from_bar <= map.sections.back().from_bar) return false;
    const std::int64_t first_beat = tempo_beat_of_bar(map, from_bar);
    const double first_row = tempo_exact_row_of_beat(map, first_beat);
    map.sections.push_back({from_bar, rows_per_beat, beats_per_bar, first_beat, first_row});
    return true;
}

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

std::int64_t tempo_beat_of_bar(const TempoMap& map, std::int64_t bar) {
    const TempoSection& s = tempo_section_of_bar(map, bar);
    return s.first_beat + (bar - s.from_bar) * s.beats_per_bar;
}

double tempo_exact_row_of_beat(const TempoMap& map, std::int64_t beat) {
    const TempoSection& s = tempo_section_of_beat(map, beat);
    return s.first_row + static_cast<double>(beat - s.first_beat) * s.rows_per_beat;
}

double tempo_exact_row(const TempoMap& map, const TimelineTime& time) {
    return tempo_exact_row_of_beat(map, tempo_beat_of_bar(map, time.bars) + time.beats) + static_cast<double>(time.rows);
}

std::int64_t tempo_nearest_row(double exact_row) { return static_cast<std::int64_t>(std::floor(exact_row + 0.5)); }

std::int64_t tempo_row(const TempoMap& map, const TimelineTime& time) {
    return tempo_nearest_row(tempo_exact_row(map, time));
}

std::optional<TimelineTime> parse_timeline_time(const TempoMap& map, std::string_view text, std::string& why) {
    const std::string written = quoted_word(text);
    const auto refuse = [&](const std::string& reason) -> std::optional<TimelineTime> {
        why = written + " is not a time: " + reason;
        return std::nullopt;
    };
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    TimelineTime time;
    if (const std::size_t sign = text.find_first_of("+-"); sign != std::string_view::npos && sign > 0) {
        const auto rows = parse_whole(text.substr(sign + 1));
        if (!rows) {
            const std::string_view after = text.substr(sign + 1);
            if (text[sign] == '+' && after.starts_with('-') && parse_whole(after.substr(1)))
                return refuse("rows after '+' must be a whole number; rows before are written " +
                              quoted_word(std::string(text.substr(0, sign)) + std::string(after)));
            return refuse(std::string("rows after '") + text[sign] + "' must be a whole number");
        }
        if (*rows > largest) {
            why = "the time " + written + " is too late for a track";
            return std::nullopt;
        }
        time.rows = text[sign] == '-' ? -*rows : *rows;
        text = text.substr(0, sign);
    }
    std::optional<std::int64_t> beat;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        beat = parse_whole(text.substr(colon + 1));
        if (!beat) return refuse("the beat after ':' must be a whole number");
        text = text.substr(0, colon);
    }
    const auto bar = parse_whole(text);
    if (!bar) return refuse("expected <bar>[:<beat>][+<rows> or -<rows>]");
    if (*bar > largest) {
        why = "the time " + written + " is too late for a track";
        return std::nullopt;
    }
    if (beat) {
        const std::int32_t beats = tempo_section_of_bar(map, *bar).beats_per_bar;
        if (*beat >= beats) return refuse("the beat must be 0 to " + std::to_string(beats - 1));
        time.beats = *beat;
    }
    time.bars = *bar;
    return time;
}

std::string format_timeline_time(const TempoMap& map, std::int64_t row) {
    std::int64_t beat = beat_at_or_before(map, row);
    std::int64_t rows = row - tempo_nearest_row(tempo_exact_row_of_beat(map, beat));
    if (beat < 0) {
        beat = 0;
        rows = row - tempo_nearest_row(tempo_exact_row_of_beat(map, 0));
    } else {
        const std::int64_t rows_before_next = tempo_nearest_row(tempo_exact_row_of_beat(map, beat + 1)) - row;
        if (rows_before_next < rows) {
            ++beat;
            rows = -rows_before_next;
        }
    }
    const TempoSection& s = tempo_section_of_beat(map, beat);
    const std::int64_t into = beat - s.first_beat;
    std::string text = std::to_string(s.from_bar + floor_div(into, s.beats_per_bar));
    if (const std::int64_t beat_in_bar = into - floor_div(into, s.beats_per_bar) * s.beats_per_bar; beat_in_bar != 0)
        text += ":" + std::to_string(beat_in_bar);
    if (rows > 0) text += "+" + std::to_string(rows);
    if (rows < 0) text += "-" + std::to_string(-rows);
    return text;
}

bool tempo_bar_at_row(const TempoMap& map, std::int64_t row, std::int64_t& bar) {
    const std::int64_t beat = beat_at_or_before(map, row);
    if (beat < 0 || tempo_nearest_row(tempo_exact_row_of_beat(map, beat)) != row) return false;
    const TempoSection& s = tempo_section_of_beat(map, beat);
    if ((beat - s.first_beat) % s.beats_per_bar != 0) return false;
    bar = s.from_bar + (beat - s.first_beat) / s.beats_per_bar;
    return true;
}
