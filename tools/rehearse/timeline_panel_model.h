// What the rehearsal's timeline panel shows and where, as plain records: the stretch of rows in
// view (opening on eight bars, zoomed about the pointer, scrolled, following the playhead), the
// ruler's bars, beats and marks from the timeline's tempo map, the scenes along the time axis, and
// one lane per parameter of the scene under the playhead with its keys, their lines and the range
// its values are drawn in. Also the arithmetic the panel's mouse and keys need: pixels to rows and
// back, snapping to beats or rows, the key under the pointer, and a lane's value at a height.
//
// Pure functions over plain records, any thread; the panel (timeline_panel.h) draws and edits
// through them on the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenes/scene_catalogue.h"
#include "scenes/scene_view.h"
#include "timeline/value_tracks.h"
#include "tools/show_timeline/timeline_compiler.h"
#include "tools/show_timeline/timeline_time.h"
#include "tools/waveform/waveform.h"

// The panel's height in a window of that height: 300 pixels, at most half the window.
int panel_height_for(int window_height);
// The picture's 16:9 box in the window above a panel of that height, centred, pillarboxed or
// letterboxed as the space needs (GL coordinates: y from the bottom).
ViewportPlan picture_above_panel(int window_width, int window_height, int panel_height);

// Where the panel's parts are in a window (pixels from the window's top left): a line of
// readout, the ruler, the waveform, the scene band, then the lanes; the time axis runs from
// axis_left, axis_width wide, right of the lanes' names.
struct PanelLayout {
    float top, ruler_top, wave_top, band_top, lanes_top, bottom;
    float axis_left, axis_width;
};
PanelLayout panel_layout(int window_width, int window_height, int panel_height);
// The height of each lane when there are that many (room is kept for six).
float panel_lane_height(const PanelLayout& layout, std::size_t lanes);

// Above and below a lane's range, so that a key on its edge is drawn whole.
float panel_lane_pad(float lane_height);

// The waveform lane's heights: a sample's, from -1 (the lane's bottom) to 1 (its top), scaled so
// that the music's loudest peak fills the lane, or on a scale of decibels below that peak, from
// wave_db_range below it (the middle) up to it (the edge). D switches between the two.
inline constexpr double wave_db_range = 48;
float wave_lane_height(float sample, float loudest, bool decibels);
// The loudest sample of the music, for the scale above (above 0; 1 for silence).
float waveform_loudest(const Waveform& waveform);

// The colour the waveform is drawn in, for finding it on the screen.
inline constexpr std::array<std::uint8_t, 3> panel_waveform_rgb{90, 170, 230};

// The rows across the panel's width: from first_row, rows_across of them.
struct TimelineView {
    double first_row = 0;
    double rows_across = 256;
};

inline constexpr std::int64_t view_opening_bars = 8;
inline constexpr double view_fewest_rows = 8;          // zoomed in to 8 rows across at most
inline constexpr double view_most_rows = 20 * 60 * 30;  // zoomed out to half an hour

// Eight bars from the bar the row lies in.
TimelineView view_opening(const TempoMap& map, double row);
// Zoomed by factor (above 1 in, below 1 out) about the row at pointer_fraction (0 left, 1 right)
// of the width, which stays where it is; limited to view_fewest_rows .. view_most_rows.
TimelineView view_zoomed(const TimelineView& view, double factor, double pointer_fraction);
TimelineView view_scrolled(const TimelineView& view, double rows);
// While playing: a playhead past nine tenths of the width (or before the view) turns the page,
// so that it stands a tenth in; otherwise the view stays.
TimelineView view_following(const TimelineView& view, double row);

// Paused, after a jump or an edit: a row out of the view turns the page so that it stands a tenth
// in; a row in view keeps the view, wherever the author scrolled it.
TimelineView view_showing(const TimelineView& view, double row);

double view_x_of_row(const TimelineView& view, double row, double width);
double view_row_of_x(const TimelineView& view, double x, double width);

// The ruler's bar lines and beats in view (tempo_ticks): beats only when they are at least
// min_spacing pixels apart, and bars thinned to every 2nd, 4th, ... when closer than that.
std::vector<TempoTick> ruler_ticks(const TempoMap& map, const TimelineView& view, double width, double min_spacing);
// The bars whose number the ruler writes: bar lines at least label_width pixels apart (a label's
// width and the gap after it), thinned to every 2nd, 4th, ... bar as ruler_ticks thins the lines,
// so that each label stands on one of its bar lines and none runs into the next.
std::vector<TempoTick> ruler_bar_labels(const TempoMap& map, const TimelineView& view, double width, double label_width);

// The row nearest to the row on a beat (by_rows false) or the nearest whole row, never below 0.
std::int32_t snap_row(const TempoMap& map, double row, bool by_rows);
// A scene span (timeline_time.h) as the panel names it.
struct SceneSpanView {
    float value;                  // the scene track's value
    const SceneInfo* info;        // nullptr: no scene of the catalogue (the end, or an unknown value)
    std::int64_t start_row;
    std::int64_t end_row;         // the next scene key's row; scene_span_open when none follows
    std::string label;            // "3 slide", as the reference names scenes; "end" for the end
};
std::vector<SceneSpanView> scene_spans(const CompiledTimeline& timeline);

struct LaneKey {
    std::int32_t row;
    float value;
    Interpolation shape;
    int line;        // the line that writes it (0 when it comes from a track file)
    bool repeated;   // written by a line of a repeat block
};

struct Lane {
    std::size_t track;                  // 1 .. 6 in track_names
    const SceneParameter* parameter;    // nullptr when the scene reads no such parameter
    std::string name;                   // the parameter's name as the timeline writes it
    bool picture;                       // values name pictures
    float low, high;                    // the values drawn from bottom to top
    std::vector<LaneKey> keys;          // rows ascending (a row at most once)
};

// The lanes of the parameters the scene of the span reads, track1 first; with key_sources (a
// timeline text) its keys are those written under that scene, else the track's keys in the span.
// A lane's range is its parameter's, widened to hold its keys' values.
std::vector<Lane> lanes_of_span(const CompiledTimeline& timeline, const SceneSpanView& span);

// The keys of a lane whose rows lie from from_row to to_row, as indices [first, last): found by
// binary search, so that a frame touches only the keys in view.
struct KeyRange {
    std::size_t first = 0, last = 0;
};
KeyRange keys_between(const Lane& lane, double from_row, double to_row);

// The marks that draw the keys [shown.first, shown.last) of a lane, along an axis of that width
// in pixels: a mark a key, but a key closer than min_spacing pixels to a mark's first key joins
// that mark, so that a lane zoomed far out has a mark every min_spacing pixels at most however
// many keys it holds. Into marks, which is cleared first (kept by the caller from frame to frame).
struct KeyMark {
    KeyRange keys;    // the lane's keys it draws
    double x;         // the first key's, in pixels from the axis' left
    float low, high;  // the lowest and the highest value of its keys
    bool repeated;    // all its keys written by a repeat block
};
void key_marks(const Lane& lane, KeyRange shown, const TimelineView& view, double width, double min_spacing,
               std::vector<KeyMark>& marks);

// The index of the lane's key nearest to x within tolerance pixels, if any.
std::optional<std::size_t> key_near(const Lane& lane, const TimelineView& view, double width, double x, double tolerance);
std::optional<std::size_t> key_at_row(const Lane& lane, std::int32_t row);

// Heights: 0 the lane's top, height its bottom; values outside the range go past the edges.
double lane_y_of_value(const Lane& lane, float value, double height);
float lane_value_of_y(const Lane& lane, double y, double height);

// The next shape of a key's interpolation: hold, linear, smooth, ease-in, and hold again.
Interpolation next_shape(Interpolation shape);
