/*
 * Turns a window size, a view of rows and a compiled timeline into what a panel draws, and turns
 * pixels back into rows and values. No function keeps state: the view functions return a new
 * TimelineView, and that view with a width in pixels fixes the conversion between rows and x.
 * scene_spans cuts the scene track into spans, and lanes_of_span builds one span's lanes with
 * their keys sorted by row. keys_between searches on that order, key_near and key_at_row search
 * through it, and key_marks merges neighbours in one pass because of it.
 */
#include "tools/rehearse/timeline_panel_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int preferred_panel_height = 300;
constexpr float name_width = 136;  // the lanes' names left of the time axis
constexpr float header_height = 20, ruler_height = 20, wave_height = 48, band_height = 16;

}  // namespace

int panel_height_for(int window_height) { return std::min(preferred_panel_height, window_height / 2); }

// The width is the smaller of the window's and what the free height allows; the height then
// follows from the width. A 1920x1080 window with a 300 pixel panel leaves 780 rows of pixels, so
// the box is 1386x779 at x 267, y 300. The 64-bit products keep the multiplication by 16 from
// overflowing.
ViewportPlan picture_above_panel(int window_width, int window_height, int panel_height) {
    const int area_height = std::max(window_height - panel_height, 1);
    const std::int64_t width_for_height = static_cast<std::int64_t>(area_height) * 16 / 9;
    const int width = static_cast<int>(std::min<std::int64_t>(window_width, width_for_height));
    const int height = static_cast<int>(static_cast<std::int64_t>(width) * 9 / 16);
    return {(window_width - width) / 2, panel_height + (area_height - height) / 2, std::max(width, 1),
            std::max(height, 1), 1.77777f};
}

PanelLayout panel_layout(int window_width, int window_height, int panel_height) {
    PanelLayout layout{};
    layout.top = static_cast<float>(window_height - panel_height);
    layout.ruler_top = layout.top + header_height;
    layout.wave_top = layout.ruler_top + ruler_height;
    layout.band_top = layout.wave_top + wave_height;
    layout.lanes_top = layout.band_top + band_height;
    layout.bottom = static_cast<float>(window_height);
    layout.axis_left = name_width;
    // Leaves 8 pixels free at the right edge, so a 1920 pixel window has an axis of 1776. The
    // floor of 1 keeps the width positive for the functions that divide by it.
    layout.axis_width = std::max(static_cast<float>(window_width) - name_width - 8, 1.0f);
    return layout;
}

float panel_lane_height(const PanelLayout& layout, std::size_t lanes) {
    if (lanes == 0) return 0;
    // In a 1080 pixel window with a 300 pixel panel the lanes start at 884, which leaves 194
    // pixels: about 32 for each of up to six lanes.
    return std::max(layout.bottom - layout.lanes_top - 2, 0.0f) / static_cast<float>(std::max<std::size_t>(lanes, 6));
}

float wave_lane_height(float sample, float loudest, bool decibels) {
    // Written as a negated comparison so that a NaN loudest is refused along with zero and below.
    if (!(loudest > 0) || !std::isfinite(sample)) return 0;
    const float scaled = std::clamp(sample / loudest, -1.0f, 1.0f);
    if (!decibels) return scaled;
    const double level = std::abs(scaled);
    if (level <= 0) return 0;
    // Half the loudest peak is about 6 dB down and draws at 1 - 6 / 48, roughly 0.87 of the way to
    // the edge; anything 48 dB down or more lies on the middle line. The sign is put back
    // afterwards, so troughs stay below the middle.
    const double height = std::max(0.0, 1 + 20 * std::log10(level) / wave_db_range);
    return static_cast<float>(scaled < 0 ? -height : height);
}

float waveform_loudest(const Waveform& waveform) {
    float loudest = 0;
    for (const WaveformPeak& p : waveform.blocks) loudest = std::max({loudest, std::abs(p.low), std::abs(p.high)});
    return loudest > 0 ? loudest : 1.0f;
}

float panel_lane_pad(float lane_height) { return std::min(5.0f, lane_height / 4); }

TimelineView view_opening(const TempoMap& map, double row) {
    const TempoMap m = tempo_map_or_assumed(map);
    const std::int64_t bar = tempo_bar_beat_at_row(m, row).bar;
    const double from = tempo_exact_row(m, {bar, 0, 0});
    const double to = tempo_exact_row(m, {bar + view_opening_bars, 0, 0});
    // Measured between two bar starts, so tempo or metre changes within the eight bars count
    // towards the width.
    return {from, std::clamp(to - from, view_fewest_rows, view_most_rows)};
}

TimelineView view_zoomed(const TimelineView& view, double factor, double pointer_fraction) {
    if (!(factor > 0) || !std::isfinite(factor)) return view;
    // The width is limited before the first row is worked out from it, so the pointer's row stays
    // put even when a limit cuts the zoom short. From rows 0 to 256, factor 2 at fraction 0.25
    // holds row 64: 128 rows across, starting at 32.
    const double across = std::clamp(view.rows_across / factor, view_fewest_rows, view_most_rows);
    const double fraction = std::clamp(pointer_fraction, 0.0, 1.0);
    const double pointer_row = view.first_row + fraction * view.rows_across;
    return {pointer_row - fraction * across, across};
}

TimelineView view_scrolled(const TimelineView& view, double rows) {
    if (!std::isfinite(rows)) return view;
    // No limit at row 0: a view may start before the timeline does.
    return {view.first_row + rows, view.rows_across};
}

TimelineView view_following(const TimelineView& view, double row) {
    // With 256 rows from row 0 the view holds up to row 230.4; a playhead at 240 moves the first
    // row to 214.4.
    if (row >= view.first_row && row <= view.first_row + 0.9 * view.rows_across) return view;
    return {row - 0.1 * view.rows_across, view.rows_across};
}

TimelineView view_showing(const TimelineView& view, double row) {
    if (!std::isfinite(row) || (row >= view.first_row && row <= view.first_row + view.rows_across)) return view;
    return {row - 0.1 * view.rows_across, view.rows_across};
}

double view_x_of_row(const TimelineView& view, double row, double width) {
    return (row - view.first_row) / view.rows_across * width;
}

double view_row_of_x(const TimelineView& view, double x, double width) {
    return width > 0 ? view.first_row + x / width * view.rows_across : view.first_row;
}

std::vector<TempoTick> ruler_ticks(const TempoMap& tempo, const TimelineView& view, double width, double min_spacing) {
    if (!(width > 0) || !(view.rows_across > 0)) return {};
    // The fifth argument is pixels per row, the scale on which the spacings in pixels are judged.
    return tempo_ticks(tempo_map_or_assumed(tempo), view.first_row, view.first_row + view.rows_across,
                       width / view.rows_across, min_spacing, min_spacing);
}

std::vector<TempoTick> ruler_bar_labels(const TempoMap& tempo, const TimelineView& view, double width, double label_width) {
    if (!(width > 0) || !(view.rows_across > 0)) return {};
    // Beats never: no beat is that many pixels wide.
    return tempo_ticks(tempo_map_or_assumed(tempo), view.first_row, view.first_row + view.rows_across,
                       width / view.rows_across, HUGE_VAL, label_width);
}

std::int32_t snap_row(const TempoMap& tempo, double row, bool by_rows) {
    if (!std::isfinite(row)) return 0;
    // Clamped before rounding, since a double beyond the integer's range has no defined
    // conversion.
    row = std::clamp(row, 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    if (by_rows) return static_cast<std::int32_t>(std::llround(row));
    const TempoMap map = tempo_map_or_assumed(tempo);
    // Rounds on the beat scale and converts back, because beats need not be evenly spaced in rows
    // across a tempo map.
    return static_cast<std::int32_t>(tempo_row_of_beat(map, std::llround(tempo_beat_at_row(map, row))));
}

std::vector<SceneSpanView> scene_spans(const CompiledTimeline& timeline) {
    std::vector<SceneSpanView> views;
    for (const SceneSpan& span : timeline_scene_spans(timeline.tracks[scene_track_index])) {
        SceneSpanView view{span.value, find_scene_info(span.value), span.start_row, span.end_row, ""};
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(span.value));
        // The end is tested first, so it is labelled "end" whatever the catalogue lookup gave; a
        // value without a scene shows its bare number.
        view.label = span.ends_show ? std::string("end")
                     : view.info    ? number + std::string(" ") + std::string(view.info->name)
                                    : number;
        views.push_back(std::move(view));
    }
    return views;
}

std::vector<Lane> lanes_of_span(const CompiledTimeline& timeline, const SceneSpanView& span) {
    std::vector<Lane> lanes;
    if (!span.info) return lanes;
    // The keys of each track written under the scene, in one pass over the sources.
    std::array<std::vector<LaneKey>, track_names.size()> keys;
    // Sources name the scene each key was written under, so they are matched by the scene's start
    // row and not by the key's own row. Track 0 is passed over: parameters belong to the tracks
    // from 1 on.
    if (!timeline.key_sources.empty()) {
        for (const TimelineKeySource& s : timeline.key_sources)
            if (s.scene_row == span.start_row && s.track > 0 && s.track < keys.size())
                keys[s.track].push_back({s.row, s.value, static_cast<Interpolation>(s.type), s.line, s.repeated});
    } else {
        for (std::size_t track = 1; track < track_names.size(); ++track) {
            const std::vector<Keyframe>& track_keys = timeline.tracks[track];
            // Relies on the track's keys being in row order. The span's end is exclusive, so a key
            // on the next scene's first row is left to that scene.
            const auto from = std::lower_bound(track_keys.begin(), track_keys.end(), span.start_row,
                                               [](const Keyframe& k, std::int64_t row) { return k.row < row; });
            for (auto k = from; k != track_keys.end() && k->row < span.end_row; ++k)
                keys[track].push_back({k->row, k->value, static_cast<Interpolation>(k->type), 0, false});
        }
    }
    for (std::size_t track = 1; track < track_names.size(); ++track) {
        const SceneParameter& parameter = span.info->parameters[track - 1];
        // A parameter without a name gets no lane, so a lane's place in the result can differ from
        // its track; Lane::track holds the real index.
        if (parameter.name.empty()) continue;
        Lane lane{track, &parameter, std::string(parameter.name), parameter.unit == picture_unit, parameter.low,
                  parameter.high, std::move(keys[track])};
        // keys_between needs ascending rows, and the sources are not assumed to come that way. The
        // stable sort keeps keys on one row in their source order.
        std::stable_sort(lane.keys.begin(), lane.keys.end(), [](const LaneKey& a, const LaneKey& b) { return a.row < b.row; });
        for (const LaneKey& k : lane.keys) {
            // One infinite value would stretch the range without end and leave no usable height
            // for the other keys.
            if (!std::isfinite(k.value)) continue;
            lane.low = std::min(lane.low, k.value);
            lane.high = std::max(lane.high, k.value);
        }
        // A flat range of 0 to 0 becomes 0 to 1, giving lane_y_of_value a difference to divide by.
        if (!(lane.high > lane.low)) lane.high = lane.low + 1;
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

KeyRange keys_between(const Lane& lane, double from_row, double to_row) {
    const auto first = std::lower_bound(lane.keys.begin(), lane.keys.end(), from_row,
                                        [](const LaneKey& k, double row) { return static_cast<double>(k.row) < row; });
    // Both ends are inclusive: with keys at rows 0, 16, 32 and 48, asking for 16 to 32 gives {1,
    // 3}. Searching on from first makes a reversed request come out empty.
    const auto last = std::upper_bound(first, lane.keys.end(), to_row,
                                       [](double row, const LaneKey& k) { return row < static_cast<double>(k.row); });
    return {static_cast<std::size_t>(first - lane.keys.begin()), static_cast<std::size_t>(last - lane.keys.begin())};
}

void key_marks(const Lane& lane, KeyRange shown, const TimelineView& view, double width, double min_spacing,
               std::vector<KeyMark>& marks) {
    marks.clear();
    for (std::size_t k = shown.first; k < shown.last && k < lane.keys.size(); ++k) {
        const LaneKey& key = lane.keys[k];
        const double x = view_x_of_row(view, key.row, width);
        // Measured from the mark's first key, not its latest, so a dense run cannot chain into one
        // mark. With a spacing of 4, keys at x 0, 3, 5 and 8 make two marks, at 0 and 5.
        if (!marks.empty() && x - marks.back().x < min_spacing) {
            KeyMark& mark = marks.back();
            mark.keys.last = k + 1;
            mark.low = std::min(mark.low, key.value);
            mark.high = std::max(mark.high, key.value);
            mark.repeated = mark.repeated && key.repeated;
        } else {
            marks.push_back({{k, k + 1}, x, key.value, key.value, key.repeated});
        }
    }
}

std::optional<std::size_t> key_near(const Lane& lane, const TimelineView& view, double width, double x, double tolerance) {
    std::optional<std::size_t> best;
    // Starting at the tolerance, the strict comparison alone would refuse a key exactly that far
    // away; the test for no best yet lets it in.
    double best_distance = tolerance;
    if (!(width > 0)) return best;
    const double rows_a_pixel = view.rows_across / width;
    // The search reaches one pixel past the tolerance, so rounding between pixels and rows cannot
    // drop a key on the edge; the distance test below decides.
    const KeyRange near = keys_between(lane, view_row_of_x(view, x, width) - (tolerance + 1) * rows_a_pixel,
                                       view_row_of_x(view, x, width) + (tolerance + 1) * rows_a_pixel);
    for (std::size_t i = near.first; i < near.last; ++i) {
        const double distance = std::abs(view_x_of_row(view, lane.keys[i].row, width) - x);
        // Of two as near, the earlier.
        if (distance <= tolerance && (!best || distance < best_distance)) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<std::size_t> key_at_row(const Lane& lane, std::int32_t row) {
    const KeyRange at = keys_between(lane, row, row);
    if (at.first == at.last) return std::nullopt;
    return at.first;
}

double lane_y_of_value(const Lane& lane, float value, double height) {
    // In a range of 0 to 10 and a height of 32, the value 2.5 lies at y 24, and lane_value_of_y
    // takes 24 back to 2.5.
    return height - (static_cast<double>(value) - lane.low) / (static_cast<double>(lane.high) - lane.low) * height;
}

float lane_value_of_y(const Lane& lane, double y, double height) {
    if (!(height > 0)) return lane.low;
    return static_cast<float>(lane.low + (height - y) / height * (static_cast<double>(lane.high) - lane.low));
}

Interpolation next_shape(Interpolation shape) {
    switch (shape) {
        case Interpolation::Hold: return Interpolation::Linear;
        case Interpolation::Linear: return Interpolation::SmoothStep;
        case Interpolation::SmoothStep: return Interpolation::EaseIn;
        // Ease-in, and any value not listed, goes back to hold, which closes the cycle.
        default: return Interpolation::Hold;
    }
}
