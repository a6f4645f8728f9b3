// The track plot: draws track files as the show evaluates them, one lane a file, on a time axis in
// seconds (and bars and beats when the tempo is known). The scene track, when it is among the
// files, is drawn as coloured bands named after the scenes, repeated faintly behind every lane,
// and each parameter lane names its parameter in every scene, and the picture of each key where the
// scene reads it as a picture. Files the show would not read are empty lanes with a note saying why.
// Given the music's waveform, the plot draws it as a lane above the others, on the same time axis.
// Offline, single-threaded; the caller owns the canvas. Same files and request, same pixels.
#pragma once

#include <string>
#include <vector>

#include "tools/show_pictures/canvas.h"
#include "tools/show_timeline/timeline_time.h"
#include "tools/waveform/waveform.h"

struct PlotRequest {
    std::vector<std::string> files;  // one lane each, top to bottom
    double from = 0, to = 0;         // the time window in seconds
    bool has_from = false, has_to = false;  // otherwise from 0 (or the earliest key) to the last key
    int width = 1600;
    int height = 0;                  // 0: a fixed height a lane
    TempoMap tempo;                  // no sections: no bars and beats
    bool scale_by_band = false;      // each scene's stretch of a lane scaled on its own (needs the scene track)
    std::string font_path;
    const Waveform* music = nullptr;  // the waveform lane's, when not null
    std::string music_name;           // its label
};

// Where things are on the picture, for the plot and for the tests that check its pixels.
struct PlotLayout {
    int width = 0, height = 0;
    int plot_left = 0, plot_right = 0;  // x of the window's start and end
    int lanes_top = 0;                  // y of the first lane's top
    float lane_pitch = 0;               // from one lane's top to the next
    float lane_height = 0;              // the drawn part of a lane
    double from = 0, to = 0;            // seconds
};

struct ValueRange {
    double low = 0, high = 0;
};

inline constexpr int plot_min_lane_height = 20;
inline constexpr int plot_max_side = 8192;

// false with error set when the size cannot hold the lanes.
bool plot_layout(int width, int height, int lane_count, double from, double to, PlotLayout& layout,
                 std::string& error);
float plot_x(const PlotLayout& layout, double seconds);
// The seconds that pixel column i stands for (its centre); the lanes are sampled there.
double plot_column_seconds(const PlotLayout& layout, int column);
float plot_lane_top(const PlotLayout& layout, int lane);
// The range a lane shows for values lowest to highest: a margin above and below.
ValueRange plot_value_range(double lowest, double highest);
float plot_y(const PlotLayout& layout, int lane, ValueRange range, double value);

// The colours the tests look for.
inline const Rgba plot_curve_colour = rgb(0x1c3f94);
inline const Rgba plot_key_colour = rgb(0xe8590c);
inline const Rgba plot_note_colour = rgb(0x8b0000);
inline const Rgba plot_nan_colour = rgb(0xff0000);
inline const Rgba plot_infinity_colour = rgb(0xc2185b);
inline const Rgba plot_waveform_colour = rgb(0x3d4f5c);

// Renders the plot. false with error set only when the request itself is unusable (the size, the
// font); files that cannot be read become empty lanes, and each lane's note is added to notes as
// "FILE: note".
bool plot_tracks(const PlotRequest& request, Canvas& canvas, std::vector<std::string>& notes,
                 std::string& error);
