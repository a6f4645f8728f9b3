// The capture tool's command line: parsing and checking, before anything is opened or created.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CaptureOptions {
    std::string show_folder = ".";  // holds res/
    int width = 1920;
    int height = 1080;
    int fps = 60;
    double from_seconds = 0.0;
    std::optional<double> to_seconds;
    int samples = 8;              // lowered to what the GL offers
    int frames_in_flight = 4;     // and one more for each PNG-compressing thread past the first;
                                  // 1 runs the stages one after another (for measuring them alone)
    std::string preset = "fast";  // x264's speed/size trade-off; the quality is fixed by crf
    int crf = 18;
    bool stats = false;           // per-stage times and peak memory after the summary
    int segment = 0;              // with segments: render only this one (1 .. segments) of the plan
    int segments = 0;             // 0: the whole plan
    bool render_only = false;     // draw the frames and write nothing (the limit of a capture here)
    bool count_frames = false;    // print the plan's frame count and do nothing else (for the farm)
    std::string output;           // as given
    bool png_frames = false;      // output names a folder of PNG frames, not an MP4
};

// The join's command line: segments in any order; from, when given, must be the segments' own.
struct JoinOptions {
    std::string show_folder = ".";
    std::optional<double> from_seconds;
    std::string output;
    std::vector<std::string> segments;
};

inline constexpr char capture_usage[] =
    "usage: zeppelund-capture [--show DIR] [--size WxH] [--fps N] [--from S] [--to S] [--samples N]\n"
    "                         [--crf N] [--preset NAME] [--frames-in-flight N] [--segment K/N] [--stats] OUTPUT\n"
    "       zeppelund-capture --render-only [capture options]\n"
    "       zeppelund-capture --count-frames [capture options]\n"
    "       zeppelund-capture music [capture options] MUSIC.mp4\n"
    "       zeppelund-capture join [--show DIR] [--from S] OUTPUT.mp4 [MUSIC.mp4] SEGMENT.mp4...\n"
    "  OUTPUT ending in .mp4: H.264 video and the show's music as AAC\n"
    "  OUTPUT ending in / (or an existing folder): PNG frames 000000.png, 000001.png, ...\n"
    "  --segment K/N: only the K-th of N ranges of the frames of about equal work; an MP4 segment\n"
    "                 has no music, PNG frames keep their numbers in the whole capture\n"
    "  music: the capture's music alone, encoded for its join while the segments render\n"
    "  join: the MP4 segments of one capture, whole and in order, with the music encoded once\n"
    "        (or copied from MUSIC.mp4)\n"
    "  --render-only: draws the frames and nothing else, for the rate that limits a capture here\n"
    "  --count-frames: prints how many frames the whole capture has (its segments together)\n";

// false with a one-line reason in error (no usage text) when the command line is not usable.
bool parse_capture_options(int argc, char** argv, CaptureOptions& options, std::string& error);
// The same for the words after "join".
bool parse_join_options(int argc, char** argv, JoinOptions& options, std::string& error);
