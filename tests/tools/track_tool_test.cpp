// Runs the built track tool as an author would, in a temp directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/png_decode.h"
#include "tests/support/in_temp_dir.h"
#include "tests/support/media_fixtures.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"
#include "tools/tool_args/tool_args.h"
#include "tools/tracks/track_plot.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

float float_of(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::size_t count_lines(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// A plot read back: pixel (x, y) compared with a colour, each channel within a tolerance.
struct Plot {
    DecodedImage image;
    bool is(int x, int y, Rgba colour, int tolerance = 40) const {
        if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height)) {
            return false;
        }
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
        auto near = [&](std::uint8_t byte, float channel) {
            return std::abs(static_cast<int>(byte) - static_cast<int>(std::lround(channel * 255))) <= tolerance;
        };
        return near(p[2], colour.r) && near(p[1], colour.g) && near(p[0], colour.b);
    }
    // Pixels of that colour in a box, right and bottom edges excluded.
    int count(int x0, int y0, int x1, int y1, Rgba colour) const {
        int found = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) found += is(x, y, colour);
        }
        return found;
    }
};

Plot read_plot(const char* path) {
    Plot plot;
    EXPECT_TRUE(png_decode_bgra_premultiplied(path, false, plot.image)) << path;
    return plot;
}

PlotLayout layout_of(int width, int height, int lanes, double from, double to) {
    PlotLayout layout;
    std::string error;
    EXPECT_TRUE(plot_layout(width, height, lanes, from, to, layout, error)) << error;
    return layout;
}

}  // namespace

class TrackTool : public InTempDir {
protected:
    // args are passed to the shell as written; stdout and stderr are captured unless redirected.
    ToolRun run(const std::string& args, const std::string& redirect_out = "out.txt") {
        const std::string command =
            std::string("'") + TRACK_TOOL + "' " + args + " >" + redirect_out + " 2>err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << command;  // a signal means a crash
        return {WEXITSTATUS(raw), read_text("out.txt"), read_text("err.txt")};
    }
};

// dump then build gives back every well-formed file byte for byte, and files the reader loads
// with unknown types too.
TEST_F(TrackTool, DumpThenBuildReproducesTheFile) {
    std::vector<Keyframe> many;
    for (std::int32_t i = 0; i < 2000; ++i) {
        many.push_back({i * 5 - 5000, static_cast<float>(i) / 7.0f, i % 4});
    }
    const std::vector<std::vector<Keyframe>> tracks = {
        {},
        {{0, 0.0f, 1}, {20, 1.0f, 0}},
        {{std::numeric_limits<std::int32_t>::min(), -0.0f, 2},
         {-1, float_of(0x00000001u), 3},
         {0, float_of(0x7F7FFFFFu), 0},
         {1, float_of(0xFF800000u), 1},
         {2, float_of(0x7FC00000u), 2},
         {3, float_of(0xFFC00000u), 3},
         {4, float_of(0x7F800001u), 0},
         {5, float_of(0xFFBFFFFFu), 1},
         {6, 0.1f, 2},
         {std::numeric_limits<std::int32_t>::max(), 3.4e-38f, 3}},
        many,
        {{0, 1.0f, 7}, {1, 2.0f, -1}, {2, 3.0f, -128}, {3, 4.0f, 127}},
    };
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::vector<std::uint8_t> bytes = encode_track_file(tracks[i]);
        ASSERT_TRUE(write_bytes("a.track", bytes));
        const ToolRun dump = run("dump a.track", "a.txt");
        ASSERT_EQ(dump.status, 0) << "track " << i << ": " << dump.err;
        const ToolRun build = run("build a.txt b.track");
        ASSERT_EQ(build.status, 0) << "track " << i << ": " << build.err;
        EXPECT_EQ(read_bytes("b.track"), bytes) << "track " << i << "\n" << read_text("a.txt");
    }
    ASSERT_TRUE(write_bytes("a.track", encode_track_file(tracks[1])));
    EXPECT_EQ(run("dump a.track").out, "# row value interpolation\n0 0 linear\n20 1 hold\n");
}

TEST_F(TrackTool, BuildReadsCommentsBlankLinesWordsAndNumbers) {
    ASSERT_TRUE(write_text("show.txt",
               "# the opening\n"
               "\n"
               "  -10\t0.5   hold   # a comment after a key\r\n"
               "0 1e2 linear\n"
               "5 -2.25 smooth\n"
               "   \n"
               "6 +0.125 ease-in\n"
               "7 nan(0x1) 3\n"
               "8 -inf -1\n"
               "9 1 0"));  // no line break at the end
    const ToolRun build = run("build show.txt out.track");
    ASSERT_EQ(build.status, 0) << build.err;
    const std::vector<Keyframe> expected = {{-10, 0.5f, 0},
                                            {0, 100.0f, 1},
                                            {5, -2.25f, 2},
                                            {6, 0.125f, 3},
                                            {7, float_of(0x7F800001u), 3},
                                            {8, -std::numeric_limits<float>::infinity(), -1},
                                            {9, 1.0f, 0}};
    EXPECT_EQ(read_bytes("out.track"), encode_track_file(expected));
}

// The timeline text's spelling of an interpolation is read too; dump writes the tool's own word.
TEST_F(TrackTool, BuildReadsTheOtherSpellingOfEaseIn) {
    ASSERT_TRUE(write_text("t.txt", "0 1 easein\n4 2 hold\n"));
    ASSERT_EQ(run("build t.txt out.track").status, 0);
    EXPECT_EQ(read_bytes("out.track"), encode_track_file(std::vector<Keyframe>{{0, 1.0f, 3}, {4, 2.0f, 0}}));
    EXPECT_EQ(run("dump out.track").out, "# row value interpolation\n0 1 ease-in\n4 2 hold\n");
    // A byte-order mark, as Windows editors write, is skipped.
    ASSERT_TRUE(write_text("t.txt", "\xEF\xBB\xBF" "0 1 easein\n"));
    ASSERT_EQ(run("build t.txt out.track").status, 0);
    EXPECT_EQ(run("dump out.track").out, "# row value interpolation\n0 1 ease-in\n");
}

// Text errors name the file and line, exit 1, and leave no output file behind.
TEST_F(TrackTool, BuildNamesTheLineOfATextError) {
    const std::pair<std::string, std::string> cases[] = {
        {"0 1 hold\n5 2\n", "t.txt:2: expected 'row value interpolation', found 2 field(s)"},
        {"0 1 hold extra\n", "t.txt:1: unexpected 'extra' after the interpolation"},
        {"1.5 1 hold\n", "t.txt:1: row '1.5' is not a whole number"},
        {"2147483648 1 hold\n", "t.txt:1: row '2147483648' is not a whole number"},
        {"0 abc hold\n", "t.txt:1: value 'abc' is not a float"},
        {"0 1e39 hold\n", "t.txt:1: value '1e39' is not a float"},
        {"0 nan(0x800000) hold\n", "t.txt:1: value 'nan(0x800000)' is not a float"},
        {"0 1 Hold\n", "t.txt:1: interpolation 'Hold' is not hold, linear, smooth, ease-in"},
        {"0 1 128\n", "t.txt:1: interpolation '128' is not hold"},
        {"# keys\n10 1 hold\n\n10 2 hold\n",
         "t.txt:4: row 10 does not come after row 10 on line 2"},
        {"10 1 hold\n9 2 hold\n", "t.txt:2: row 9 does not come after row 10 on line 1"},
        {std::string("0 1 hold\n\0\n", 11), "t.txt:2: a NUL byte"},
        // A word is quoted with its control bytes escaped, and cut after 80 characters.
        {"0 1 hold \x1b[2J\x01\n", "t.txt:1: unexpected '\\x1B[2J\\x01' after the interpolation"},
        {"0 " + std::string(100000, '7') + "x hold\n",
         "t.txt:1: value '" + std::string(80, '7') + "\u2026' (100001 bytes) is not a float"},
    };
    for (const auto& [text, message] : cases) {
        ASSERT_TRUE(write_text("t.txt", text));
        const ToolRun build = run("build t.txt out.track");
        EXPECT_EQ(build.status, 1) << text;
        EXPECT_EQ(build.err.substr(0, message.size()), message) << text;
        EXPECT_EQ(count_lines(build.err), 1u) << build.err;
        EXPECT_FALSE(std::filesystem::exists("out.track")) << text;
    }
}

TEST_F(TrackTool, CheckNamesEachBadFileAndItsFault) {
    ASSERT_TRUE(write_bytes("sync_scene.track", encode_track_file(std::vector<Keyframe>{
                                       {10, 0, 0}, {20, 0, 0}, {40, 0, 0}, {40, 0, 0}})));
    ASSERT_TRUE(write_bytes("good.track", encode_track_file(std::vector<Keyframe>{{0, 1.0f, 1}})));
    ASSERT_TRUE(write_bytes("short.track", std::vector<std::uint8_t>{1, 0}));

    const ToolRun good = run("check good.track");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "");
    const ToolRun bad = run("check sync_scene.track good.track short.track missing.track");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out,
              "sync_scene.track: key 3 at byte 31: row 40 does not come after row 40\n"
              "short.track: file of 2 bytes is shorter than its 4-byte key count\n");
    EXPECT_EQ(bad.err.rfind("missing.track: cannot open", 0), 0u) << bad.err;
}

// eval goes through the show's reader: a missing or refused file is an empty track.
TEST_F(TrackTool, EvalPrintsTheShowsValues) {
    ASSERT_TRUE(write_bytes("f.track", encode_track_file(
                              std::vector<Keyframe>{{0, 5.0f, 1}, {10, 15.0f, 2}, {20, 0.1f, 0}})));
    ASSERT_TRUE(write_bytes("bad.track", std::vector<std::uint8_t>{9, 0, 0, 0, 1}));
    const ToolRun values = run("eval f.track -0.5 0 2.5 12.25 20 1e300");
    EXPECT_EQ(values.status, 0) << values.err;
    EXPECT_EQ(values.out, "5\n5\n7.5\n13.0765028\n0.100000001\n0.100000001\n");
    EXPECT_EQ(values.err, "");
    for (const char* file : {"missing.track", "bad.track", "res"}) {
        const ToolRun empty = run(std::string("eval ") + file + " -3 7.5");
        EXPECT_EQ(empty.status, 0) << file;
        EXPECT_EQ(empty.out, "0\n0\n") << file;
        EXPECT_EQ(count_lines(empty.err), 1u) << empty.err;
    }
}

// Unreadable or unwritable files: one line on stderr and status 1. Wrong arguments: one line
// naming the mistake, then the usage, on stderr and status 2; an option-like word is never a file.
TEST_F(TrackTool, ErrorsAreOneLineAndANonZeroExit) {
    ASSERT_TRUE(write_bytes("good.track", encode_track_file(std::vector<Keyframe>{{0, 1.0f, 1}})));
    ASSERT_TRUE(write_bytes("bad.track", std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(write_text("t.txt", "0 1 hold\n"));
    struct Case {
        std::string args;
        int status;
        std::string err_start;
    };
    const Case cases[] = {
        {"", 2, "zeppelund-tracks: needs a SUBCOMMAND"},
        {"frobnicate", 2, "zeppelund-tracks: unknown subcommand 'frobnicate'"},
        {"help frobnicate", 2, "zeppelund-tracks: help: no subcommand 'frobnicate'"},
        {"dump --raw", 2, "zeppelund-tracks dump: unknown option '--raw'"},
        {"check good.track -v", 2, "zeppelund-tracks check: unknown option '-v'"},
        {"build t.txt --force", 2, "zeppelund-tracks build: unknown option '--force'"},
        {"dump", 2, "zeppelund-tracks dump: takes exactly one FILE"},
        {"dump good.track good.track", 2, "zeppelund-tracks dump: takes exactly one FILE"},
        {"dump missing.track", 1, "missing.track: cannot open: No such file or directory"},
        {"dump res", 1, "res: cannot read: Is a directory"},
        {"dump bad.track", 1, "bad.track: byte 0: key count -1 is negative"},
        {"build t.txt", 2, "zeppelund-tracks build: takes a TEXT file and an OUT file"},
        {"build missing.txt out.track", 1, "missing.txt: cannot open"},
        {"build t.txt no/such/dir/out.track", 1, "no/such/dir/out.track: cannot write"},
        {"build t.txt res", 1, "res: cannot write"},
        {"check", 2, "zeppelund-tracks check: needs at least one FILE"},
        {"eval good.track", 2, "zeppelund-tracks eval: needs a FILE and at least one ROW"},
        {"eval good.track 1 abc", 2, "zeppelund-tracks eval: ROW abc: expected a number"},
        {"eval good.track 12x", 2, "zeppelund-tracks eval: ROW 12x: expected a number"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << c.args << ": " << r.err;
        const std::string after_first = r.err.substr(r.err.find('\n') + 1);
        if (c.status == 2) {
            EXPECT_EQ(after_first.rfind("usage: zeppelund-tracks ", 0), 0u) << c.args << ": " << r.err;
        } else {
            EXPECT_EQ(count_lines(r.err), 1u) << c.args << ": " << r.err;
        }
        EXPECT_EQ(r.out, "") << c.args;
    }
    if (std::filesystem::exists("/dev/full")) {
        const ToolRun full = run("dump good.track", "/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err.rfind("dump: cannot write the output", 0), 0u) << full.err;
    }
}

// A write that fails into a device reports it and leaves the device alone: only a half-written
// file of the tool's own is removed.
TEST_F(TrackTool, AFailedWriteIntoADeviceLeavesTheDevice) {
    if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ASSERT_TRUE(write_text("t.txt", "0 1 hold\n"));
    const ToolRun build = run("build t.txt /dev/full");
    EXPECT_EQ(build.status, 1);
    EXPECT_EQ(build.err.rfind("/dev/full: cannot write", 0), 0u) << build.err;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(TrackTool, HelpDescribesEverySubcommand) {
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* usage : {"dump FILE", "build TEXT OUT", "check FILE...", "eval FILE ROW...",
                              "plot [OPTIONS] -o OUT.png FILE..."}) {
        EXPECT_NE(help.out.find(usage), std::string::npos) << usage;
        const std::string name = std::string(usage).substr(0, std::string(usage).find(' '));
        for (const std::string& args : {"help " + name, name + " --help"}) {
            const ToolRun one = run(args);
            EXPECT_EQ(one.status, 0) << args;
            EXPECT_EQ(one.out.rfind(std::string("usage: zeppelund-tracks ") + usage + "\n", 0), 0u)
                << one.out;
        }
    }
}

// Each interpolation as the show plays it: in every column of a lane, the curve passes through
// the pixel of the value track_value_at gives there, and nowhere far from it; a dot sits on each key.
TEST_F(TrackTool, PlotDrawsEachInterpolationWhereTheShowsValueIs) {
    const std::int32_t types[] = {0, 1, 2, 3, 7};  // hold, linear, smooth, ease-in, unknown (0.0)
    std::string files;
    std::vector<ValueTrack> tracks(std::size(types));
    for (std::size_t i = 0; i < std::size(types); ++i) {
        tracks[i].keys = {{4, 2.0f, 0}, {10, 0.0f, types[i]}, {20, 8.0f, 0}};
        tracks[i].key_count = 3;
        const std::string name = "t" + std::to_string(types[i]) + ".track";
        ASSERT_TRUE(write_bytes(name, encode_track_file(tracks[i].keys)));
        files += " " + name;
    }
    const ToolRun r = run("plot --from 0 --to 1.5 --size 600x500 -o plot.png" + files);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("t7.track: warning: key 1 at byte 13: interpolation type 7", 0), 0u) << r.err;
    EXPECT_EQ(count_lines(r.err), 1u) << r.err;
    const Plot plot = read_plot("plot.png");
    ASSERT_EQ(plot.image.width, 600u);
    ASSERT_EQ(plot.image.height, 500u);

    const int lanes = static_cast<int>(std::size(types));
    const PlotLayout layout = layout_of(600, 500, lanes, 0, 1.5);
    const ValueRange range = plot_value_range(0, 8);
    for (int lane = 0; lane < lanes; ++lane) {
        const ValueTrack& track = tracks[static_cast<std::size_t>(lane)];
        auto y_at = [&](int column) {
            const double row = plot_column_seconds(layout, column) * rows_per_second;
            return plot_y(layout, lane, range, track_value_at(&track, row));
        };
        const int top = static_cast<int>(plot_lane_top(layout, lane));
        const int bottom = static_cast<int>(plot_lane_top(layout, lane) + layout.lane_height);
        for (int c = 1; c + 1 < layout.plot_right - layout.plot_left; ++c) {
            const int x = layout.plot_left + c;
            bool near_key = false;
            for (const Keyframe& key : track.keys) near_key |= std::abs(plot_x(layout, key.row / rows_per_second) - x) < 6;
            if (near_key) continue;
            const float y = y_at(c);
            EXPECT_TRUE(plot.is(x, static_cast<int>(std::floor(y)), plot_curve_colour))
                << "type " << types[lane] << ", column " << c << ", y " << y;
            // Nothing of the curve beyond the values of this and the neighbouring columns.
            const float low = std::min({y_at(c - 1), y, y_at(c + 1)}) - 3;
            const float high = std::max({y_at(c - 1), y, y_at(c + 1)}) + 3;
            EXPECT_EQ(plot.count(x, top, x + 1, static_cast<int>(low), plot_curve_colour) +
                          plot.count(x, static_cast<int>(high) + 1, x + 1, bottom, plot_curve_colour),
                      0)
                << "type " << types[lane] << ", column " << c;
        }
        for (const Keyframe& key : track.keys) {
            const float x = plot_x(layout, key.row / rows_per_second), y = plot_y(layout, lane, range, key.value);
            EXPECT_TRUE(plot.is(static_cast<int>(x), static_cast<int>(y), plot_key_colour))
                << "type " << types[lane] << ", key at row " << key.row;
        }
    }
    // The midpoint of the linear ramp, the knee of the hold, as numbers a reader can check.
    EXPECT_TRUE(plot.is(static_cast<int>(plot_x(layout, 0.75)) + 1,
                        static_cast<int>(plot_y(layout, 1, range, 4.0)), plot_curve_colour));
    EXPECT_TRUE(plot.is(static_cast<int>(plot_x(layout, 0.97)), static_cast<int>(plot_y(layout, 0, range, 0.0)),
                        plot_curve_colour));
    EXPECT_TRUE(plot.is(static_cast<int>(plot_x(layout, 1.03)) + 1,
                        static_cast<int>(plot_y(layout, 0, range, 8.0)), plot_curve_colour));
}

// Missing (a folder counts as missing), refused and empty files still plot: an empty lane with a red note, and the same note
// on stderr, one line each; the good lane beside them is drawn.
TEST_F(TrackTool, PlotShowsUnreadableFilesAsEmptyLanesWithTheirReason) {
    ASSERT_TRUE(write_bytes("good.track", encode_track_file(std::vector<Keyframe>{{0, 0.0f, 1}, {20, 1.0f, 0}})));
    ASSERT_TRUE(write_bytes("bad.track", encode_track_file(std::vector<Keyframe>{{10, 0.0f, 0}, {10, 1.0f, 0}})));
    ASSERT_TRUE(write_bytes("empty.track", std::vector<std::uint8_t>{}));
    const ToolRun r = run("plot --size 500x400 -o plot.png good.track bad.track missing.track empty.track res");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "bad.track: refused (key 1 at byte 13: row 10 does not come after row 10); the show plays 0.0\n"
              "missing.track: cannot open (No such file or directory); the show plays 0.0\n"
              "empty.track: no keys; the show plays 0.0\n"
              "res: cannot open (Is a directory); the show plays 0.0\n");
    const Plot plot = read_plot("plot.png");
    const PlotLayout layout = layout_of(500, 400, 5, 0, 1.02);
    for (int lane = 0; lane < 5; ++lane) {
        const int top = static_cast<int>(plot_lane_top(layout, lane));
        const int bottom = static_cast<int>(plot_lane_top(layout, lane) + layout.lane_height);
        const int curve = plot.count(layout.plot_left, top, layout.plot_right, bottom, plot_curve_colour);
        const int keys = plot.count(layout.plot_left, top, layout.plot_right, bottom, plot_key_colour);
        const int note = plot.count(layout.plot_left, top, layout.plot_right, bottom, plot_note_colour);
        if (lane == 0) {
            EXPECT_GT(curve, 300);
            EXPECT_GT(keys, 0);
            EXPECT_EQ(note, 0);
        } else {
            EXPECT_EQ(curve, 0) << "lane " << lane;
            EXPECT_EQ(keys, 0) << "lane " << lane;
            EXPECT_GT(note, 20) << "lane " << lane;
        }
    }
}

// NaN is marked under its lane and infinities at the lane's edge, where the show meets them; the
// finite values keep their own range.
TEST_F(TrackTool, PlotMarksNanAndClipsInfinities) {
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(write_bytes("odd.track", encode_track_file(std::vector<Keyframe>{
                                {0, 1.0f, 0}, {10, std::nanf(""), 0}, {20, inf, 0}, {30, -inf, 0}, {40, 3.0f, 0}})));
    const ToolRun r = run("plot --from 0 --to 2.5 --size 600x200 -o plot.png odd.track");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "odd.track: NaN (marked red below); infinite values clipped at the edge\n");
    const Plot plot = read_plot("plot.png");
    const PlotLayout layout = layout_of(600, 200, 1, 0, 2.5);
    const int top = static_cast<int>(plot_lane_top(layout, 0));
    const int bottom = static_cast<int>(plot_lane_top(layout, 0) + layout.lane_height);
    auto column = [&](double seconds) { return static_cast<int>(plot_x(layout, seconds)); };
    EXPECT_TRUE(plot.is(column(0.75), bottom - 2, plot_nan_colour));
    EXPECT_TRUE(plot.is(column(1.25), top + 1, plot_infinity_colour) ||
                plot.is(column(1.25), top + 1, plot_curve_colour));
    EXPECT_TRUE(plot.is(column(1.25), top + 2, plot_infinity_colour));
    EXPECT_TRUE(plot.is(column(1.75), bottom - 2, plot_infinity_colour) ||
                plot.is(column(1.75), bottom - 2, plot_curve_colour));
    // The finite values 1 and 3 span the lane; no red where they are.
    const ValueRange range = plot_value_range(1, 3);
    EXPECT_TRUE(plot.is(column(0.25), static_cast<int>(plot_y(layout, 0, range, 1.0)), plot_curve_colour));
    EXPECT_TRUE(plot.is(column(2.25), static_cast<int>(plot_y(layout, 0, range, 3.0)), plot_curve_colour));
    EXPECT_EQ(plot.count(column(0.1), top, column(0.4), bottom, plot_nan_colour), 0);
}

// The scene track paints every lane in the colour of the scene playing; the tempo of a timeline
// text gives the same picture as the same tempo given in beats a minute; the same request gives
// the same bytes.
TEST_F(TrackTool, PlotPaintsScenesAndBarsReproducibly) {
    ASSERT_TRUE(write_bytes("sync_scene.track", encode_track_file(std::vector<Keyframe>{{0, 1.0f, 0}, {40, 4.0f, 0}})));
    ASSERT_TRUE(write_bytes("sync_track1.track", encode_track_file(std::vector<Keyframe>{{0, 5.0f, 0}})));
    ASSERT_TRUE(write_text("timeline.txt", "tempo 8 4\nscene 1 at 0\n0 tile_spin 5\n"));
    const std::string files = " --size 600x300 sync_scene.track sync_track1.track";
    ASSERT_EQ(run("plot --timeline timeline.txt -o a.png" + files).status, 0);
    ASSERT_EQ(run("plot --bpm 150 -o b.png" + files).status, 0);
    ASSERT_EQ(run("plot --bpm 150 -o c.png" + files).status, 0);
    ASSERT_EQ(run("plot -o d.png" + files).status, 0);
    EXPECT_EQ(read_bytes("a.png"), read_bytes("b.png"));
    EXPECT_EQ(read_bytes("b.png"), read_bytes("c.png"));
    EXPECT_NE(read_bytes("b.png"), read_bytes("d.png"));  // bars and beats drawn

    const Plot plot = read_plot("a.png");
    const PlotLayout layout = layout_of(600, 300, 2, 0, 2.04);
    for (int lane = 0; lane < 2; ++lane) {
        // A point low in the lane, clear of labels and curve, between grid lines.
        const int y = static_cast<int>(plot_lane_top(layout, lane) + layout.lane_height - 4);
        const int in_scene_1 = static_cast<int>(plot_x(layout, 1.0)) + 3;
        const int in_scene_4 = static_cast<int>(plot_x(layout, 2.0)) + 3;
        const std::uint8_t* a = &plot.image.pixels[(static_cast<std::size_t>(y) * 600 + in_scene_1) * 4];
        const std::uint8_t* b = &plot.image.pixels[(static_cast<std::size_t>(y) * 600 + in_scene_4) * 4];
        EXPECT_NE(std::vector<std::uint8_t>(a, a + 3), std::vector<std::uint8_t>(b, b + 3)) << "lane " << lane;
    }
}

// Bars are drawn where the timeline puts them: from where bar 0 starts in the music, and on
// across a change of tempo.
TEST_F(TrackTool, PlotDrawsBarsFromTheTimelinesOffsetAndChanges) {
    ASSERT_TRUE(write_bytes("sync_track1.track", encode_track_file(std::vector<Keyframe>{{0, 5.0f, 0}})));
    ASSERT_TRUE(write_text("plain.txt", "tempo 8 4\nscene 1 at 0\n"));
    ASSERT_TRUE(write_text("offset.txt", "tempo 8 4 from 0.5 s\ntempo 16 4 at 1\nscene 1 at 0\n"));
    const std::string files = " --from 0 --to 4 --size 800x200 sync_track1.track";
    ASSERT_EQ(run("plot --timeline plain.txt -o plain.png" + files).status, 0);
    ASSERT_EQ(run("plot --timeline offset.txt -o offset.png" + files).status, 0);
    const Plot plain = read_plot("plain.png"), offset = read_plot("offset.png");
    const PlotLayout layout = layout_of(800, 200, 1, 0, 4);
    const int y = static_cast<int>(plot_lane_top(layout, 0) + layout.lane_height - 4);
    const auto line_at = [&](const Plot& plot, double seconds) {
        const int x = static_cast<int>(std::round(plot_x(layout, seconds)));
        const std::uint8_t* on = &plot.image.pixels[(static_cast<std::size_t>(y) * 800 + x) * 4];
        const std::uint8_t* beside = &plot.image.pixels[(static_cast<std::size_t>(y) * 800 + x + 3) * 4];
        return std::vector<std::uint8_t>(on, on + 3) != std::vector<std::uint8_t>(beside, beside + 3);
    };
    // Bar 1 at 1.6 s at 150 BPM from 0; from 0.5 s it is at 2.1 s, and the bars after it, at half
    // the tempo, 3.2 s long: bar 2 at 5.3 s, its beats 0.8 s apart (2.9 s, 3.7 s).
    EXPECT_TRUE(line_at(plain, 1.6));
    EXPECT_FALSE(line_at(offset, 1.6));
    EXPECT_TRUE(line_at(offset, 0.5));
    EXPECT_TRUE(line_at(offset, 2.1));
    EXPECT_TRUE(line_at(offset, 2.9));
    EXPECT_FALSE(line_at(offset, 2.5));  // a beat of the first tempo would be here
}

// Scaled by band, a small move in one scene fills its band's height beside a large one in the
// next; scaled by lane it is a flat line. A picture parameter's keys are named by their pictures.
TEST_F(TrackTool, PlotScalesEachBandAndNamesPictures) {
    // Scene 0 reads track4 as its slide's picture (screen1, then screen2); scene 4 as the sign's turn.
    ASSERT_TRUE(write_bytes("sync_scene.track", encode_track_file(std::vector<Keyframe>{{0, 0.0f, 0}, {40, 4.0f, 0}})));
    ASSERT_TRUE(write_bytes("sync_track4.track", encode_track_file(std::vector<Keyframe>{
                                                     {0, 6.0f, 0}, {20, 7.0f, 0}, {40, 0.0f, 1}, {80, 540.0f, 0}})));
    const std::string files = " --from 0 --to 4 --size 800x300 sync_scene.track sync_track4.track";
    ASSERT_EQ(run("plot --scale band -o band.png" + files).status, 0);
    ASSERT_EQ(run("plot -o lane.png" + files).status, 0);
    ASSERT_EQ(run("plot --scale lane -o lane2.png" + files).status, 0);
    EXPECT_EQ(read_bytes("lane.png"), read_bytes("lane2.png"));
    const PlotLayout layout = layout_of(800, 300, 2, 0, 4);
    // Where the curve is in the columns at 0.5 s (screen1) and 1.5 s (screen2).
    auto curve_y = [&](const Plot& plot, double seconds) {
        const int x = static_cast<int>(plot_x(layout, seconds));
        const int top = static_cast<int>(plot_lane_top(layout, 1)), bottom = top + static_cast<int>(layout.lane_height);
        for (int y = top; y < bottom; ++y)
            if (plot.is(x, y, plot_curve_colour)) return y;
        return -1;
    };
    const Plot band = read_plot("band.png"), lane = read_plot("lane.png");
    ASSERT_GE(curve_y(band, 0.5), 0);
    ASSERT_GE(curve_y(lane, 0.5), 0);
    EXPECT_GT(curve_y(band, 0.5) - curve_y(band, 1.5), layout.lane_height / 2);
    EXPECT_LE(std::abs(curve_y(lane, 0.5) - curve_y(lane, 1.5)), 1);
    // The names are dark text right of each picture key, in the band's lane; scene 4's keys have none.
    auto text_right_of = [&](const Plot& plot, double seconds) {
        const int x = static_cast<int>(plot_x(layout, seconds));
        const int top = static_cast<int>(plot_lane_top(layout, 1));
        return plot.count(x + 5, top, x + 40, top + static_cast<int>(layout.lane_height), rgb(0x24292f));
    };
    EXPECT_GT(text_right_of(lane, 0.0), 5);
    EXPECT_GT(text_right_of(lane, 1.0), 5);
    EXPECT_EQ(text_right_of(lane, 2.0), 0);
}

// Bad options and outputs that cannot be written: one line on stderr, a non-zero exit, no picture.
// The waveform lane of a click track at 120 BPM: each click stands where the plot's beat grid puts
// its beat (the grid line's column, give or take one for the encoder's smear), and nothing loud
// stands anywhere else.
TEST_F(TrackTool, PlotDrawsTheMusicsClicksOnTheBeatGrid) {
    constexpr double beat_seconds = 0.5;
    ASSERT_TRUE(write_click_mp3("clicks.mp3", beat_seconds, 8));
    ASSERT_TRUE(write_bytes("t.track", encode_track_file(std::vector<Keyframe>{{0, 1.0f, 0}})));
    const ToolRun r = run("plot --bpm 120 --music clicks.mp3 --from 0 --to 4 --size 800x300 -o plot.png t.track");
    ASSERT_EQ(r.status, 0) << r.err;
    const Plot plot = read_plot("plot.png");
    const PlotLayout layout = layout_of(800, 300, 2, 0, 4);
    const int top = static_cast<int>(plot_lane_top(layout, 0));
    const int bottom = static_cast<int>(plot_lane_top(layout, 0) + layout.lane_height);
    std::vector<int> loud;  // columns where the waveform spans more than a quarter of the lane
    for (int x = layout.plot_left; x < layout.plot_right; ++x)
        if (plot.count(x, top, x + 1, bottom, plot_waveform_colour) > layout.lane_height / 4) loud.push_back(x);
    std::vector<int> beats;
    for (int beat = 0; beat < 8; ++beat) beats.push_back(static_cast<int>(std::round(plot_x(layout, beat * beat_seconds))));
    EXPECT_EQ(clicks_off_the_grid(loud, beats, 1), std::vector<std::string>{});
}

TEST_F(TrackTool, PlotErrorsAreOneLineAndNoPicture) {
    ASSERT_TRUE(write_bytes("good.track", encode_track_file(std::vector<Keyframe>{{0, 1.0f, 1}})));
    ASSERT_TRUE(write_text("bad.txt", "tempo 8 4\nscene 1 at 0:1\n"));
    struct Case {
        std::string args;
        int status;
        std::string err_start;
    };
    const Case cases[] = {
        {"plot good.track", 2, "zeppelund-tracks plot: needs -o OUT.png"},
        {"plot -o out.png", 2, "zeppelund-tracks plot: needs at least one FILE"},
        {"plot -o", 2, "zeppelund-tracks plot: -o needs a value"},
        {"plot --frob -o out.png good.track", 2, "zeppelund-tracks plot: unknown option '--frob'"},
        {"plot --size 0x100 -o out.png good.track", 2, "zeppelund-tracks plot: --size 0x100: expected WxH from 1x1 to 8192x8192"},
        {"plot --size 640 -o out.png good.track", 2, "zeppelund-tracks plot: --size 640: expected WxH"},
        {"plot --size=9000x100 -o out.png good.track", 2, "zeppelund-tracks plot: --size 9000x100: expected WxH"},
        {"plot --size 200x300 -o out.png good.track", 2, "zeppelund-tracks plot: a width of 200"},
        {"plot --size 600x60 -o out.png good.track good.track", 2, "zeppelund-tracks plot: a height of 60"},
        {"plot --from x -o out.png good.track", 2, "zeppelund-tracks plot: --from x: expected seconds from -1e+08 to 1e+08"},
        {"plot --to 1e9 -o out.png good.track", 2, "zeppelund-tracks plot: --to 1e9: expected seconds from"},
        {"plot --from 5 --to 5 -o out.png good.track", 2, "zeppelund-tracks plot: --to must come after"},
        {"plot --bpm 0 -o out.png good.track", 2, "zeppelund-tracks plot: --bpm 0: expected beats a minute above 0 and up to 100000"},
        {"plot --bpm nan -o out.png good.track", 2, "zeppelund-tracks plot: --bpm nan: expected beats a minute"},
        {"plot --scale scene -o out.png good.track", 2, "zeppelund-tracks plot: --scale scene: expected band or lane"},
        {"plot --bpm 120 --timeline bad.txt -o out.png good.track", 2,
         "zeppelund-tracks plot: takes --bpm or --timeline, not both"},
        {"plot --timeline missing.txt -o out.png good.track", 1, "missing.txt: cannot open"},
        {"plot --timeline bad.txt -o out.png good.track", 1, "bad.txt:2: "},
        {"plot -o no/such/dir/out.png good.track", 1, "no/such/dir/out.png: cannot write"},
        {"plot -o res good.track", 1, "res: cannot write"},
        {"plot --music missing.mp3 -o out.png good.track", 1, "cannot decode 'missing.mp3'"},
        {"plot --music bad.txt -o out.png good.track", 1, "cannot decode 'bad.txt'"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << c.args << ": " << r.err;
        // A usage mistake's line is followed by the plot's help, anything else is one line.
        if (c.status == 2) {
            EXPECT_EQ(r.err.find("\nusage: zeppelund-tracks plot "), r.err.find('\n')) << c.args << ": " << r.err;
        } else {
            EXPECT_EQ(count_lines(r.err), 1u) << c.args << ": " << r.err;
        }
        EXPECT_FALSE(std::filesystem::exists("out.png")) << c.args;
    }
}

// The one WIDTHxHEIGHT reader of every tool: digits on both sides of one 'x', nothing else.
TEST(ToolSize, ReadsOnlyWidthByHeight) {
    struct Case {
        const char* text;
        bool valid;
        int width, height;
    };
    const Case cases[] = {
        {"1280x720", true, 1280, 720},   {"1x1", true, 1, 1},          {"160by90", false, 0, 0},
        {"-5x90", false, 0, 0},          {"5x-90", false, 0, 0},       {"+5x90", false, 0, 0},
        {" 5x90", false, 0, 0},          {"5x90 ", false, 0, 0},       {"5x", false, 0, 0},
        {"x90", false, 0, 0},            {"5x9x0", false, 0, 0},       {"99999999999x1", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int width = 0, height = 0;
        ASSERT_EQ(tool_parse_size(c.text, width, height), c.valid);
        if (c.valid) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

// The one reader of a whole number and the one of a decimal that every tool's options use: all of
// the text is the number, the range holds at both ends (an open one refuses its own end), and a
// value refused leaves the variable as it was.
TEST(ToolNumbers, ReadWholeTextsInTheirRangeOnly) {
    struct WholeCase {
        const char* text;
        ToolWhole range;
        bool valid;
        int value;
    };
    const WholeCase wholes[] = {
        {"1", {1, 240}, true, 1},        {"240", {1, 240}, true, 240},    {"0", {1, 240}, false, 0},
        {"241", {1, 240}, false, 0},     {"-3", {-5, 5}, true, -3},       {"007", {0, 10}, true, 7},
        {"2.5", {0, 10}, false, 0},      {"+5", {0, 10}, false, 0},       {" 5", {0, 10}, false, 0},
        {"5 ", {0, 10}, false, 0},       {"", {0, 10}, false, 0},         {"5x", {0, 10}, false, 0},
        {"99999999999", {}, false, 0},   {"2147483647", {}, true, 2147483647},
    };
    for (const WholeCase& c : wholes) {
        SCOPED_TRACE(c.text);
        int value = -99;
        ASSERT_EQ(tool_parse_whole(c.text, c.range, value), c.valid);
        EXPECT_EQ(value, c.valid ? c.value : -99);
    }
    struct DecimalCase {
        const char* text;
        ToolDecimal range;
        bool valid;
        double value;
    };
    constexpr ToolDecimal tempo{"beats a minute", 0, 100000, true};
    const DecimalCase decimals[] = {
        {"1.5", {}, true, 1.5},          {"-0.25", {}, true, -0.25},      {"1e3", {}, true, 1000},
        {"nan", {}, false, 0},           {"inf", {}, false, 0},           {"0x10", {}, false, 0},
        {"1,5", {}, false, 0},           {" 1", {}, false, 0},            {"", {}, false, 0},
        {"1e999", {}, false, 0},         {"0", tempo, false, 0},          {"0.001", tempo, true, 0.001},
        {"100000", tempo, true, 100000}, {"100000.5", tempo, false, 0},   {"-1", {"seconds", 0}, false, 0},
    };
    for (const DecimalCase& c : decimals) {
        SCOPED_TRACE(c.text);
        double value = -99;
        ASSERT_EQ(tool_parse_decimal(c.text, c.range, value), c.valid);
        EXPECT_EQ(value, c.valid ? c.value : -99);
    }
}

// What each reader expected, in the one shape the tools say it in.
TEST(ToolNumbers, SayWhatTheyExpectedWithTheRange) {
    EXPECT_EQ(tool_expected(ToolWhole{1, 240}), "expected a whole number from 1 to 240");
    EXPECT_EQ(tool_expected(ToolWhole{0}), "expected a whole number, 0 or more");
    EXPECT_EQ(tool_expected(ToolWhole{}), "expected a whole number");
    EXPECT_EQ(tool_expected(ToolDecimal{"seconds", 0}), "expected seconds, 0 or more");
    EXPECT_EQ(tool_expected(ToolDecimal{"seconds", -1e8, 1e8}), "expected seconds from -1e+08 to 1e+08");
    EXPECT_EQ(tool_expected(ToolDecimal{"beats a minute", 0, 100000, true}),
              "expected beats a minute above 0 and up to 100000");
    EXPECT_EQ(tool_expected(ToolDecimal{"seconds", 0, std::numeric_limits<double>::infinity(), true}),
              "expected seconds, above 0");
    EXPECT_EQ(tool_expected(ToolSize{16, 16, 8192, 8192}), "expected WxH from 16x16 to 8192x8192");
}
