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
    bool check_arguments = false; // read the command line and do nothing else (for scripts)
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

// nullopt when the command line is usable; otherwise the status to end with, once the help (0) or
// a usage mistake (2) is printed. Nothing is opened or created. music: the words after "music",
// the capture's options for its music alone (an OUTPUT.mp4, no segment, no other mode).
std::optional<int> read_capture_options(int argc, char** argv, bool music, CaptureOptions& options);
// The same for "join" and the words after it.
std::optional<int> read_join_options(int argc, char** argv, JoinOptions& options);
