/*
 * Draws track files as one picture, a lane for each file over a shared time axis, with an optional
 * waveform lane on top. plot_tracks drives it: it loads the files, settles the time window, has
 * plot_layout compute the geometry, then paints in layers: lane backgrounds and scene bands, the
 * time grid, the waveform, and last the labels and curves. The drawing functions share one
 * PlotLayout, from which plot_x, plot_y and plot_column_seconds convert between seconds, values
 * and pixels. Curves and bands are sampled at the same column centres, so they change at the same
 * pixel. Notes gather in each lane and go back to the caller at the end.
 */
#include "tools/tracks/track_plot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "scenes/scene_catalogue.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"
#include "timeline/value_tracks.h"

namespace {

// The header holds the caption and the bar numbers (baseline at 15), the footer the ticks and the
// seconds below them (baseline 16 under the lanes); changing either height means checking those
// offsets.
constexpr int header_height = 22;
constexpr int footer_height = 26;
constexpr int default_lane_pitch = 110;
constexpr int lane_gap = 6;
// Holds the lane names, the level labels and the caption. Names and caption start at 6 and are
// fitted to margin_left - 12 = 148 pixels, which leaves 6 on the right.
constexpr int margin_left = 160;
constexpr int margin_right = 16;

const Rgba page_colour = rgb(0xffffff);
const Rgba lane_colour = rgb(0xf3f4f6);
const Rgba text_colour = rgb(0x24292f);
const Rgba faint_text_colour = rgb(0x57606a);
const Rgba beat_colour = rgb(0xe1e4e8);
const Rgba bar_colour = rgb(0xb8bec6);
const Rgba level_colour = rgb(0xd0d4da);
const Rgba unknown_scene_colour = rgb(0xa8a8a8);
constexpr std::array<std::uint32_t, 7> scene_palette{0xf4a261, 0x2a9d8f, 0x9b8ae6, 0xe9c46a,
                                                     0xe76f51, 0x8ab17d, 0x4ea8de};
constexpr float faint_band = 0.22f, strong_band = 0.7f;

// One file's row in the picture. A file that cannot be plotted keeps its lane, with the reason in
// place of the curve.
struct Lane {
    std::string path;
    ValueTrack track;
    int role = -1;  // index in track_names, -1 for another file
    bool plotted = false;  // read by the show's reader and holding keys
    // Empty when there is nothing to say. load_lane starts it, draw_curve may add to it, and
    // plot_tracks hands it to the caller after the drawing.
    std::string note;
};

// Matches the file's stem against the show's track names, whole or after a '_': for a track named
// "b", both "b.track" and "a_b.track" match, "ab.track" does not. The first name in the table that
// fits wins.
int track_role(const std::string& path) {
    const std::filesystem::path p(path);
    if (p.extension() != ".track") return -1;
    const std::string stem = p.stem().string();
    for (std::size_t i = 0; i < track_names.size(); ++i) {
        const std::string name = track_names[i];
        if (stem == name || (stem.size() > name.size() && stem.ends_with("_" + name))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The whole file in chunks, so its size need not be known beforehand. An empty file gives an empty
// vector; nullopt means that it could not be opened or that a read failed.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // Taken before fclose, after which the stream may no longer be asked. fread returns 0 both at
    // the end and on an error, and only ferror tells them apart.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

// Reads the file as the show does; the note says why the show would play it as 0.0, or what
// the show reads that is not well-formed.
Lane load_lane(const std::string& path) {
    Lane lane;
    lane.path = path;
    lane.role = track_role(path);
    // Cleared so that the strerror text below cannot report an error left by an earlier call.
    errno = 0;
    const int result = read_track_file(path.c_str(), &lane.track);
    if (result == track_read_unopenable) {
        lane.note = std::string("cannot open (") + std::strerror(errno) + "); the show plays 0.0";
        return lane;
    }
    // The file is read a second time, as raw bytes, because the check works on bytes and explains
    // what the reader's result code does not.
    const std::optional<std::vector<std::uint8_t>> bytes = read_bytes(path);
    const std::optional<std::string> problem =
        bytes ? track_file_check(*bytes) : std::optional<std::string>("it cannot be read");
    if (result == track_read_refused) {
        lane.note = "refused (" + problem.value_or("the reader refuses it") + "); the show plays 0.0";
    } else if (lane.track.keys.empty()) {
        lane.note = "no keys; the show plays 0.0";
    } else {
        // A file the reader accepts is plotted even when the check complains; the complaint then
        // becomes a warning only.
        lane.plotted = true;
        if (problem) lane.note = "warning: " + *problem;
    }
    return lane;
}

// NaN differs from itself under ==, so without the second test each column of a NaN stretch would
// start a scene run of its own.
bool same_value(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

Rgba scene_colour(float value) {
    for (std::size_t i = 0; i < scene_catalogue.size(); ++i) {
        // The colours repeat when the catalogue is longer than the palette: with seven colours,
        // the entry at index 7 gets the first one again. The value must match exactly, so a value
        // between two scenes is unknown.
        if (scene_catalogue[i].value == value) return rgb(scene_palette[i % scene_palette.size()]);
    }
    return unknown_scene_colour;
}

std::string format_number(double value) {
    char text[32];
    // Four significant digits: 0.5 stays "0.5", while 12340 becomes "1.234e+04". The longest
    // result is well within 32 characters.
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

void fill_rect(Canvas& canvas, float x0, float y0, float x1, float y1, Rgba colour) {
    // Empty and reversed rectangles draw nothing, so callers need not test for them.
    if (x1 <= x0 || y1 <= y0) return;
    fill(canvas, rounded_box(x0, y0, x1, y1, 0), colour);
}

// Text that fits in max_width, cut short with an ellipsis when it does not.
std::string fitted(Font& font, float size, std::string text, float max_width) {
    if (text_width(font, size, text) <= max_width) return text;
    while (!text.empty()) {
        do {
            text.pop_back();
        } while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
        if (text_width(font, size, text + "\xE2\x80\xA6") <= max_width) return text + "\xE2\x80\xA6";
    }
    // Reached when not even the ellipsis alone fits; the text is then empty.
    return text;
}

// A run of pixel columns over which the scene track keeps one value.
struct SceneRun {
    int begin, end;  // columns
    float value;
};

// Samples the scene track once a column and joins equal neighbours. The runs are in order, without
// gaps, and cover all the columns, end excluded: the values 1, 1, 2, 2 give {0, 2, 1} and {2, 4,
// 2}.
std::vector<SceneRun> scene_runs(const PlotLayout& layout, const ValueTrack& scene) {
    std::vector<SceneRun> runs;
    const int columns = layout.plot_right - layout.plot_left;
    for (int i = 0; i < columns; ++i) {
        const float v = track_value_at(&scene, plot_column_seconds(layout, i) * rows_per_second);
        if (!runs.empty() && same_value(runs.back().value, v)) {
            runs.back().end = i + 1;
        } else {
            runs.push_back({i, i + 1, v});
        }
    }
    return runs;
}

// The smallest step of the list times a power of ten whose pixels reach min_pixels.
double nice_step(double pixels_per_unit, double min_pixels) {
    for (double decade = 1e-3; decade < 1e12; decade *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            if (m * decade * pixels_per_unit >= min_pixels) return m * decade;
        }
    }
    return 1e12;
}

void draw_time_grid(Canvas& canvas, Font& font, const PlotLayout& layout, const PlotRequest& request) {
    const float top = static_cast<float>(layout.lanes_top);
    const float bottom = static_cast<float>(layout.height - footer_height);
    const double pixels_per_second =
        (layout.plot_right - layout.plot_left) / (layout.to - layout.from);
    // Rounded to a whole pixel so that a line fills one column. A time at the window's very end
    // lands on plot_right, one past the last column, and is dropped.
    auto vertical_line = [&](double seconds, Rgba colour) {
        const float x = std::round(plot_x(layout, seconds));
        if (x < layout.plot_left || x >= layout.plot_right) return;
        fill_rect(canvas, x, top, x + 1, bottom, colour);
    };

    // Seconds on the axis below; their lines only when there are no beats to draw.
    const double second_step = nice_step(pixels_per_second, 64);
    const bool with_beats = !request.tempo.sections.empty();
    // Counts whole steps and multiplies, where adding the step each time would pile up rounding
    // errors. It starts at the first multiple inside the window: from 12 with a step of 5, k
    // starts at 3, at 15 seconds.
    for (double k = std::ceil(layout.from / second_step); k * second_step <= layout.to; ++k) {
        const double seconds = k * second_step;
        const float x = std::round(plot_x(layout, seconds));
        if (!with_beats) vertical_line(seconds, beat_colour);
        fill_rect(canvas, x, bottom, x + 1, bottom + 4, text_colour);
        draw_text_centred(canvas, font, 11, x + 0.5f, bottom + 16, format_number(seconds) + " s",
                          text_colour);
    }
    if (!with_beats) {
        draw_text(canvas, font, 11, 6, 15, "seconds", faint_text_colour);
        return;
    }

    // Bars and beats as the timeline counts them (timeline_time.h): from where bar 0 starts in the
    // music, and on through each change of tempo.
    const std::vector<TempoSection>& sections = request.tempo.sections;
    const double from_row = layout.from * rows_per_second, to_row = layout.to * rows_per_second;
    const double pixels_a_row = pixels_per_second / rows_per_second;
    for (const TempoTick& tick : tempo_ticks(request.tempo, from_row, to_row, pixels_a_row, 5, 6))
        vertical_line(tick.row / rows_per_second, tick.beat == 0 ? bar_colour : beat_colour);
    const double no_beats = std::numeric_limits<double>::infinity();
    // A second set of ticks, asked for with other limits than the lines, gives the numbers; only
    // ticks on a bar's first beat are numbered.
    for (const TempoTick& tick : tempo_ticks(request.tempo, from_row, to_row, pixels_a_row, no_beats, 40)) {
        const float x = std::round(plot_x(layout, tick.row / rows_per_second));
        if (tick.beat == 0 && x >= layout.plot_left && x < layout.plot_right)
            draw_text_centred(canvas, font, 11, x + 0.5f, 15, std::to_string(tick.bar), text_colour);
    }
    const TempoSection& start = sections.front();
    char caption[96];
    // Beats a minute are 60 divided by a beat's length in seconds, rows_per_beat /
    // rows_per_second: a beat of 0.5 s reads 120 BPM. The bracket stays open here, as more may
    // follow.
    std::snprintf(caption, sizeof caption, "bars (%g BPM, %d/4", 60.0 * rows_per_second / start.rows_per_beat,
                  start.beats_per_bar);
    std::string text = caption;
    if (start.first_row != 0) {
        std::snprintf(caption, sizeof caption, ", bar 0 at %g s", start.first_row / rows_per_second);
        text += caption;
    }
    // Closes the bracket. The caption gives the first section's tempo only, so a later change has
    // to be announced.
    text += sections.size() > 1 ? ", changing)" : ")";
    draw_text(canvas, font, 11, 6, 15, fitted(font, 11, text, margin_left - 12), faint_text_colour);
}

// Bands of the scene colours: strong with the scene's name in the scene lane, faint elsewhere
// with the name of the lane's parameter in that scene.
// Labels come in a second pass, over the time grid.
void draw_scene_bands(Canvas& canvas, Font& font, const PlotLayout& layout, int lane_index, const Lane& lane,
                      const std::vector<SceneRun>& runs, bool labels) {
    const float top = plot_lane_top(layout, lane_index);
    const float bottom = top + layout.lane_height;
    // An empty list of runs, when no scene track was plotted, leaves the lane without bands or
    // labels.
    const bool scene_lane = lane.role == scene_track_index;
    for (const SceneRun& run : runs) {
        const float x0 = static_cast<float>(layout.plot_left + run.begin);
        const float x1 = static_cast<float>(layout.plot_left + run.end);
        if (!labels) {
            fill_rect(canvas, x0, top, x1, bottom,
                      mix_rgba(lane_colour, scene_colour(run.value), scene_lane ? strong_band : faint_band));
            continue;
        }
        const SceneInfo* scene = find_scene_info(run.value);
        // A value outside the catalogue is either the show's end or a mistake in the track, and
        // the label tells the two apart.
        const bool ends_show = scene_ends_show(run.value);
        std::string label;
        if (scene_lane) {
            label = scene       ? format_number(scene->value) + " " + std::string(scene->name)
                    : ends_show ? format_number(run.value) + ": end"
                                : format_number(run.value) + ": no scene";
        } else if (scene && lane.role > 0) {
            label = scene->parameters[static_cast<std::size_t>(lane.role - 1)].name;
        }
        // Keeps 4 pixels free on each side: a band 50 pixels wide takes a label of up to 42. A
        // longer one is left out, not shortened.
        if (label.empty() || text_width(font, 11, label) > x1 - x0 - 8) continue;
        draw_text(canvas, font, 11, x0 + 4, top + 13, label, scene_lane ? text_colour : faint_text_colour);
    }
}

// The first column whose sample (at its centre) is at or after x: a key on a scene change belongs
// to the scene that starts there, as the bands do.
int column_at(const PlotLayout& layout, float x) {
    // Column i has its centre at plot_left + i + 0.5. With plot_left 160, an x of 260.2 gives
    // ceil(99.7) = 100, an x of 260.6 gives 101. An x at plot_right gives one past the last
    // column, so callers clamp the result or test it against the runs.
    return static_cast<int>(std::ceil(x - static_cast<float>(layout.plot_left) - 0.5f));
}

// The picture's name for a key's value where the scene at column x reads the lane as a picture;
// empty elsewhere, or when no picture has the value.
std::string picture_at(const Lane& lane, const std::vector<SceneRun>& runs, const PlotLayout& layout, float x,
                       float value) {
    // A scene's parameters are indexed by role - 1, so role 1 reads the first; role 0 and files
    // that are no track of the show (-1) have none.
    if (lane.role <= 0) return {};
    const int column = column_at(layout, x);
    for (const SceneRun& run : runs) {
        if (column < run.begin || column >= run.end) continue;
        const SceneInfo* scene = find_scene_info(run.value);
        if (!scene || scene->parameters[static_cast<std::size_t>(lane.role - 1)].unit != picture_unit) return {};
        return std::string(picture_stem_of_name(texture_name_of_value(value)));
    }
    return {};
}

// The track's curve as the show evaluates it, one sample a pixel column, its keys as dots, its
// range on the left; NaN is marked red under the lane, infinities clipped at its edges. Scaled by
// band, each scene's stretch of the lane has a range of its own, written in the band, so that a
// 0-1 brightness is not flattened beside a 540-degree turn of another scene. Where the scene reads
// the lane as a picture, each key is labelled with the picture's name.
void draw_curve(Canvas& canvas, Font& font, const PlotLayout& layout, int lane_index, Lane& lane,
                const std::vector<SceneRun>& runs, bool scale_by_band) {
    const float top = plot_lane_top(layout, lane_index);
    const float bottom = top + layout.lane_height;
    const int columns = layout.plot_right - layout.plot_left;
    // The samples are kept, since the lane's range, the bands' ranges and the curve are all worked
    // out from them.
    std::vector<float> values(static_cast<std::size_t>(columns));
    double lowest = INFINITY, highest = -INFINITY;
    auto widen = [&](float v) {
        // One NaN or infinity would otherwise spoil the scale of the whole lane.
        if (!std::isfinite(v)) return;
        lowest = std::min(lowest, static_cast<double>(v));
        highest = std::max(highest, static_cast<double>(v));
    };
    bool has_nan = false, has_infinity = false;
    for (int i = 0; i < columns; ++i) {
        const float v = track_value_at(&lane.track, plot_column_seconds(layout, i) * rows_per_second);
        values[static_cast<std::size_t>(i)] = v;
        widen(v);
        has_nan |= std::isnan(v);
        has_infinity |= std::isinf(v);
    }
    std::string marks;
    if (has_nan) marks = "NaN (marked red below)";
    if (has_infinity) marks += std::string(marks.empty() ? "" : "; ") + "infinite values clipped at the edge";
    if (!marks.empty()) lane.note += (lane.note.empty() ? "" : "; ") + marks;
    const double from_row = layout.from * rows_per_second, to_row = layout.to * rows_per_second;
    // A key may lie between two column centres and stand higher than any sample, so the keys in
    // the window widen the range too; its dot would otherwise fall outside.
    for (const Keyframe& key : lane.track.keys) {
        if (key.row >= from_row && key.row <= to_row) widen(key.value);
    }
    // Without a finite value lowest is still +infinity and highest -infinity, so this is false and
    // the lane gets the range of a flat 0, which is -1 to 1.
    const bool any_finite = lowest <= highest;
    const ValueRange range = any_finite ? plot_value_range(lowest, highest) : plot_value_range(0, 0);
    // The range each column is drawn with: the lane's, or its band's.
    std::vector<ValueRange> column_range(static_cast<std::size_t>(columns), range);
    if (scale_by_band) {
        for (const SceneRun& run : runs) {
            double low = INFINITY, high = -INFINITY;
            for (int i = run.begin; i < run.end && i < columns; ++i) {
                const float v = values[static_cast<std::size_t>(i)];
                if (!std::isfinite(v)) continue;
                low = std::min(low, static_cast<double>(v));
                high = std::max(high, static_cast<double>(v));
            }
            for (const Keyframe& key : lane.track.keys) {  // as the lane's range takes its keys in
                const int column = column_at(layout, plot_x(layout, key.row / rows_per_second));
                if (column >= run.begin && column < run.end && std::isfinite(key.value)) {
                    low = std::min(low, static_cast<double>(key.value));
                    high = std::max(high, static_cast<double>(key.value));
                }
            }
            // A band without a finite value keeps the lane's range and gets no label.
            if (!(low <= high)) continue;
            const ValueRange band = plot_value_range(low, high);
            for (int i = run.begin; i < run.end && i < columns; ++i) column_range[static_cast<std::size_t>(i)] = band;
            // The values themselves are written, not the widened range: "0 to 1", or a single
            // number when the band is flat.
            const std::string label = format_number(low) + (low == high ? "" : " to " + format_number(high));
            const float x0 = static_cast<float>(layout.plot_left + run.begin);
            if (text_width(font, 10, label) <= static_cast<float>(run.end - run.begin) - 8)
                draw_text(canvas, font, 10, x0 + 4, bottom - 4, label, faint_text_colour);
        }
    }
    // The range a key's dot is drawn with, which must be that of the curve under it. A key at the
    // window's end gives a column past the last and is clamped back to it.
    const auto range_at = [&](float x) {
        const int column = std::clamp(column_at(layout, x), 0, std::max(columns - 1, 0));
        return columns > 0 ? column_range[static_cast<std::size_t>(column)] : range;
    };

    // The levels of the lowest and highest values (and of 0 between them), labelled.
    if (any_finite && !scale_by_band) {
        // The order is the priority for labels: the highest comes first, and 0 loses its label
        // when it lies within 11 pixels of another. The line itself is drawn all the same.
        std::vector<double> levels{highest, lowest};
        if (lowest < 0 && highest > 0) levels.push_back(0);
        std::vector<float> labelled;
        for (double level : levels) {
            const float y = std::round(plot_y(layout, lane_index, range, level));
            fill_rect(canvas, static_cast<float>(layout.plot_left), y, static_cast<float>(layout.plot_right),
                      y + 1, level_colour);
            // A label too close to one already written would overlap it.
            if (std::any_of(labelled.begin(), labelled.end(), [y](float l) { return std::fabs(l - y) < 11; })) {
                continue;
            }
            labelled.push_back(y);
            const std::string label = format_number(level);
            // Baselines are held inside the lane, so that a label near an edge does not run into
            // the neighbouring lane.
            const float baseline = std::clamp(y + 4.5f, top + 10, bottom - 1);
            draw_text(canvas, font, 10, layout.plot_left - 5 - text_width(font, 10, label), baseline, label,
                      faint_text_colour);
            // On a flat curve both levels are the same line, and one is enough.
            if (lowest == highest) break;
        }
    }

    // The note goes under the curve: the values matter more.
    if (!lane.note.empty()) {
        draw_text(canvas, font, 12, static_cast<float>(layout.plot_left + 8), bottom - 8,
                  fitted(font, 12, lane.note, static_cast<float>(columns - 16)), plot_note_colour);
    }
    // The last point drawn, empty at the start and after a NaN, so that the curve breaks there and
    // is not bridged by a straight line.
    std::optional<std::pair<float, float>> previous;
    for (int i = 0; i < columns; ++i) {
        const float v = values[static_cast<std::size_t>(i)];
        const float x = static_cast<float>(layout.plot_left + i) + 0.5f;
        if (std::isnan(v)) {
            fill_rect(canvas, x - 0.5f, bottom - 5, x + 0.5f, bottom, plot_nan_colour);
            previous.reset();
            continue;
        }
        float y;
        if (std::isinf(v)) {
            // An infinite value has no height on the scale, so the curve runs along the lane's
            // edge, and a mark 3 pixels high shows that the value is not really there.
            y = v > 0 ? top + 1 : bottom - 1;
            fill_rect(canvas, x - 0.5f, v > 0 ? top : bottom - 3, x + 0.5f, v > 0 ? top + 3 : bottom,
                      plot_infinity_colour);
        } else {
            y = std::clamp(plot_y(layout, lane_index, column_range[static_cast<std::size_t>(i)], v), top, bottom);
        }
        // With no previous point the segment starts and ends at this one.
        const auto [px, py] = previous.value_or(std::pair{x, y});
        fill(canvas, segment(px, py, x, y, 2.0f), plot_curve_colour);
        previous = std::pair{x, y};
    }

    // One dot a key, but only one where many keys share a pixel; a picture's name beside it
    // where the scene there reads the lane as a picture and the name has room.
    int last_x = INT32_MIN, last_y = INT32_MIN;
    float names_end = -INFINITY;
    for (const Keyframe& key : lane.track.keys) {
        const double seconds = key.row / rows_per_second;
        if (seconds < layout.from || seconds > layout.to || !std::isfinite(key.value)) continue;
        const float x = plot_x(layout, seconds);
        const float y = std::clamp(plot_y(layout, lane_index, range_at(x), key.value), top, bottom);
        // Compares with the last dot drawn only, at whole pixels; a skipped key loses its picture
        // name as well.
        if (static_cast<int>(x) == last_x && static_cast<int>(y) == last_y) continue;
        last_x = static_cast<int>(x);
        last_y = static_cast<int>(y);
        fill(canvas, circle(x, y, 3.5f), plot_key_colour);
        const std::string picture = picture_at(lane, runs, layout, x, key.value);
        // The name starts 5 pixels right of the dot and is left out if it would touch the name
        // before it or pass the plot's right edge.
        if (!picture.empty() && x + 5 >= names_end && x + 5 + text_width(font, 10, picture) <= layout.plot_right) {
            // Normally above the dot, but below it near the lane's top: with top 22 and y 30, the
            // baseline 25 would be above 32, so 44 is used.
            const float baseline = y - 5 < top + 10 ? y + 14 : y - 5;
            draw_text(canvas, font, 10, x + 5, baseline, picture, text_colour);
            // The 6 pixels added keep a gap before the next name.
            names_end = x + 5 + text_width(font, 10, picture) + 6;
        }
    }

}

// The music's peaks in each column, symmetric about the lane's middle line.
void draw_waveform(Canvas& canvas, Font& font, const PlotLayout& layout, const Waveform& music, const std::string& name) {
    const float top = plot_lane_top(layout, 0);
    const float middle = top + layout.lane_height / 2;
    // Leaves 2 pixels free above and below a peak of 1. In a lane of the default height, 110 - 6 =
    // 104, half is 50, so a high of 0.5 reaches 25 pixels above the middle.
    const float half = layout.lane_height / 2 - 2;
    const int columns = layout.plot_right - layout.plot_left;
    fill_rect(canvas, static_cast<float>(layout.plot_left), std::round(middle), static_cast<float>(layout.plot_right),
              std::round(middle) + 1, level_colour);
    const std::vector<WaveformPeak> peaks = waveform_peaks(music, layout.from, layout.to, columns);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        // Silent columns show the middle line alone.
        if (peaks[i].low == 0 && peaks[i].high == 0) continue;
        const float x = static_cast<float>(layout.plot_left) + static_cast<float>(i);
        // At least a pixel high, so that quiet music still shows where it is.
        const float y0 = std::floor(middle - peaks[i].high * half), y1 = std::ceil(middle - peaks[i].low * half);
        fill_rect(canvas, x, y0, x + 1, std::max(y1, y0 + 1), plot_waveform_colour);
    }
    draw_text(canvas, font, 12, 6, middle + 4, fitted(font, 12, name, margin_left - 12), text_colour);
}

}  // namespace

// Fills the layout, then checks it; on false the error says why and the layout must not be drawn
// with. The window is taken as given: to must be greater than from, since plot_x divides by the
// difference.
bool plot_layout(int width, int height, int lane_count, double from, double to, PlotLayout& layout,
                 std::string& error) {
    layout = {};
    layout.width = width;
    // A height of 0 or less asks for one that suits the lanes: three lanes give 22 + 26 + 330 =
    // 378 pixels.
    layout.height = height > 0 ? height : header_height + footer_height + default_lane_pitch * lane_count;
    layout.plot_left = margin_left;
    layout.plot_right = width - margin_right;
    layout.lanes_top = header_height;
    // A fraction is kept, so that the lanes share the height evenly; the 1 avoids a division by
    // zero without lanes.
    layout.lane_pitch = static_cast<float>(layout.height - header_height - footer_height) /
                        static_cast<float>(std::max(lane_count, 1));
    // The pitch includes the gap, which lies below each lane.
    layout.lane_height = layout.lane_pitch - lane_gap;
    layout.from = from;
    layout.to = to;
    if (width > plot_max_side || layout.height > plot_max_side) {
        error = "a picture of " + std::to_string(width) + "x" + std::to_string(layout.height) +
                " is larger than " + std::to_string(plot_max_side) + " pixels a side";
        return false;
    }
    // With margins of 160 and 16, the smallest width accepted is 276.
    if (layout.plot_right - layout.plot_left < 100) {
        error = "a width of " + std::to_string(width) + " leaves no room for the curves";
        return false;
    }
    if (layout.lane_height < plot_min_lane_height) {
        error = "a height of " + std::to_string(layout.height) + " leaves less than " +
                std::to_string(plot_min_lane_height) + " pixels to each of " + std::to_string(lane_count) +
                " lanes";
        return false;
    }
    return true;
}

// Not clamped: a time outside the window gives an x outside the plot, which callers test for. With
// the plot from 160 to 984 and a window of 0 to 10 s, 5 s gives 572.
float plot_x(const PlotLayout& layout, double seconds) {
    return static_cast<float>(layout.plot_left + (seconds - layout.from) / (layout.to - layout.from) *
                                                     (layout.plot_right - layout.plot_left));
}

// The time at the column's centre, which plot_x maps back to plot_left + column + 0.5: with 100
// columns over 0 to 10 s, column 0 stands for 0.05 s.
double plot_column_seconds(const PlotLayout& layout, int column) {
    return layout.from + (column + 0.5) / (layout.plot_right - layout.plot_left) * (layout.to - layout.from);
}

float plot_lane_top(const PlotLayout& layout, int lane) {
    return static_cast<float>(layout.lanes_top) + layout.lane_pitch * static_cast<float>(lane);
}

ValueRange plot_value_range(double lowest, double highest) {
    // A flat curve is put in the middle of a range two units high: 5 gives 4 to 6.
    if (lowest == highest) return {lowest - 1, highest + 1};
    // An eighth or so of free space on both sides, so that peaks and their dots do not sit on the
    // lane's edge: 0 to 10 becomes -1.2 to 11.2.
    const double margin = (highest - lowest) * 0.12;
    return {lowest - margin, highest + margin};
}

// Pixels grow downwards, so range.high maps to the lane's top and range.low to its bottom. Values
// outside the range fall outside the lane; draw_curve clamps them.
float plot_y(const PlotLayout& layout, int lane, ValueRange range, double value) {
    const double top = plot_lane_top(layout, lane);
    return static_cast<float>(top + (range.high - value) / (range.high - range.low) * layout.lane_height);
}

// False, with the error set, only when the font cannot be loaded or the layout is refused, both
// before the canvas is made. A file that cannot be read is no failure: it gets a note.
bool plot_tracks(const PlotRequest& request, Canvas& canvas, std::vector<std::string>& notes,
                 std::string& error) {
    FontHandle font = load_font(request.font_path, error);
    if (!font) return false;

    std::vector<Lane> lanes;
    for (const std::string& path : request.files) lanes.push_back(load_lane(path));

    // Without a window, from 0 (or the earliest key) to a little after the last key.
    double first = 0, last = 0;
    for (const Lane& lane : lanes) {
        if (!lane.plotted) continue;
        first = std::min(first, lane.track.keys.front().row / rows_per_second);
        last = std::max(last, lane.track.keys.back().row / rows_per_second);
    }
    double from = request.has_from ? request.from : first;
    // The 2 percent keep the last key off the right edge: keys from 0 to 60 s end the window at
    // 61.2.
    double to = request.has_to ? request.to : last + (last - first) * 0.02;
    // An empty or reversed window becomes ten seconds long. A given end is kept and the start
    // moved, even a given one; otherwise the start is kept. A single key at 0 shows 0 to 10 s.
    if (to <= from) {
        if (request.has_to) from = to - 10;
        else to = from + 10;
    }

    // The waveform's lane comes first; the tracks' lanes follow it.
    const int first_lane = request.music ? 1 : 0;
    PlotLayout layout;
    if (!plot_layout(request.width, request.height, static_cast<int>(lanes.size()) + first_lane, from, to, layout,
                     error)) {
        return false;
    }
    canvas = make_canvas(layout.width, layout.height, page_colour);

    // The first scene track that could be plotted gives the bands of every lane; further ones are
    // drawn as curves only.
    std::vector<SceneRun> runs;
    for (const Lane& lane : lanes) {
        if (lane.role == scene_track_index && lane.plotted) {
            runs = scene_runs(layout, lane.track);
            break;
        }
    }

    // All backgrounds go down before the grid, which would otherwise be covered by them.
    for (int index = 0; index < static_cast<int>(lanes.size()) + first_lane; ++index) {
        const float top = plot_lane_top(layout, index);
        fill_rect(canvas, static_cast<float>(layout.plot_left), top, static_cast<float>(layout.plot_right),
                  top + layout.lane_height, lane_colour);
        if (index >= first_lane)
            draw_scene_bands(canvas, *font, layout, index, lanes[static_cast<std::size_t>(index - first_lane)], runs, false);
    }
    draw_time_grid(canvas, *font, layout, request);
    if (request.music) draw_waveform(canvas, *font, layout, *request.music, request.music_name);

    for (std::size_t i = 0; i < lanes.size(); ++i) {
        Lane& lane = lanes[i];
        const int index = static_cast<int>(i) + first_lane;
        const float top = plot_lane_top(layout, index);
        const float middle = top + layout.lane_height / 2;
        draw_scene_bands(canvas, *font, layout, index, lane, runs, true);
        // Must come before the notes are collected below, as it adds its marks to lane.note.
        if (lane.plotted) draw_curve(canvas, *font, layout, index, lane, runs, request.scale_by_band);
        const std::string name = std::filesystem::path(lane.path).filename().string();
        draw_text(canvas, *font, 12, 6, middle + 4, fitted(*font, 12, name, margin_left - 12), text_colour);
        // Such a lane always has a note, since load_lane gives a reason whenever it leaves plotted
        // false.
        if (!lane.plotted) {
            draw_text(canvas, *font, 12, static_cast<float>(layout.plot_left + 8), middle + 4,
                      fitted(*font, 12, lane.note, static_cast<float>(layout.plot_right - layout.plot_left - 16)),
                      plot_note_colour);
        }
        // The full path goes with the note, as the picture shows the file's name only, perhaps
        // shortened.
        if (!lane.note.empty()) notes.push_back(lane.path + ": " + lane.note);
    }
    return true;
}
