#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/music_source.h"
#include "platform/png_decode.h"
#include "platform/png_encode.h"
#include "tools/capture/capture_music.h"
#include "tools/capture/capture_plan.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string capture_program = ZEPPELUND_CAPTURE;

// A show whose slide (scene 3, full height around the centre) wears a solid picture that turns
// from red to green at row 10 and to blue at row 25; at row 40 the craft and truck scene (meshes,
// edges for the multisampling) takes over, and row 60 ends the show unless end_code is false.
struct CaptureShow {
    fs::path folder;
    explicit CaptureShow(const std::string& label, double music_seconds = 0.0, bool end_code = true) {
        folder = make_show_folder(label);
        const std::uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        const char* names[3] = {"screen1.png", "screen2.png", "screen3.png"};  // texture names 6, 7, 8
        for (int i = 0; i < 3; ++i) {
            std::vector<std::uint8_t> rgba;
            for (int p = 0; p < 16; ++p) rgba.insert(rgba.end(), {colours[i][0], colours[i][1], colours[i][2], 255});
            write_bytes(folder / "res" / names[i], encode_rgba_png(4, 4, rgba));
        }
        constexpr auto hold = static_cast<std::int32_t>(Interpolation::Hold);
        std::vector<Keyframe> scene = {{0, 3, hold}, {40, 5, hold}};
        if (end_code) scene.push_back({60, 8, hold});
        const Keyframe brightness[] = {{0, 1, hold}};
        const Keyframe picture[] = {{0, 6, hold}, {10, 7, hold}, {25, 8, hold}};
        write_track(folder, "scene", scene);
        write_track(folder, "track1", brightness);
        write_track(folder, "track4", picture);
        if (music_seconds > 0) write_tone_mp3(show_music_path(folder), music_seconds);
    }
    ~CaptureShow() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Runs the capture in the show folder; stderr is folded into the output.
    CommandResult capture(const std::string& arguments) const {
        return run_in_folder(folder, "'" + capture_program + "' " + arguments + " 2>&1");
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
};

// Whether the temporary file an MP4 is saved through (platform/file_save.h: ".<name>.<random>.save"
// beside it) is there.
bool partial_file_left(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("." + name + ".", 0) == 0 && file.ends_with(".save")) return true;
    }
    return false;
}

int count_frames(const fs::path& frames) {
    int count = 0;
    while (fs::exists(frames / (std::string(6 - std::to_string(count).size(), '0') + std::to_string(count) + ".png"))) ++count;
    return count;
}

std::string frame_path(const fs::path& frames, int index) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", index);
    return (frames / name).string();
}

// The colour at the middle of a PNG frame: 'r', 'g', 'b', 'k' (black) or '?'.
char centre_colour(const std::string& path) {
    DecodedImage image;
    if (!png_decode_bgra_premultiplied(path.c_str(), false, image)) return '?';
    const std::uint8_t* p = &image.pixels[((image.height / 2) * image.width + image.width / 2) * 4];
    const bool b = p[0] > 200, g = p[1] > 200, r = p[2] > 200;
    const bool dark = p[0] < 30 && p[1] < 30 && p[2] < 30;
    if (r && p[1] < 30 && p[0] < 30) return 'r';
    if (g && p[2] < 30 && p[0] < 30) return 'g';
    if (b && p[2] < 30 && p[1] < 30) return 'b';
    return dark ? 'k' : '?';
}

// key=value lines of ffprobe, one map per stream.
std::vector<std::map<std::string, std::string>> probe_streams(const CaptureShow& show, const std::string& file) {
    const CommandResult result = run_in_folder(
        show.folder, "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,"
                     "nb_frames,duration,pix_fmt -of default=nw=1 '" + file + "'");
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        if (key == "codec_name") streams.emplace_back();
        if (!streams.empty()) streams.back()[key] = line.substr(equals + 1);
    }
    return streams;
}

// Every frame of two videos compared by ffmpeg's psnr filter, in dB; 99 for identical frames.
std::vector<double> frame_psnr(const CaptureShow& show, const std::string& a, const std::string& b) {
    const CommandResult result = run_in_folder(
        show.folder, "ffmpeg -v error -i '" + a + "' -i '" + b + "' -lavfi psnr=stats_file=psnr.txt -f null - && "
                     "grep -o 'psnr_avg:[^ ]*' psnr.txt");
    std::vector<double> values;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        const std::string value = line.substr(line.find(':') + 1);
        values.push_back(value == "inf" ? 99.0 : std::stod(value));
    }
    return values;
}

double psnr(const DecodedImage& a, const DecodedImage& b) {
    double squared = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (i % 4 == 3) continue;  // alpha
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        squared += d * d;
        ++count;
    }
    return squared == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(count)));
}

}  // namespace

// Where a capture stops and which row each frame shows (and the frame count it gives beforehand): at 20 fps frame n is row n, at 60 fps a
// change at row 10 (0.5 s) lands on the first frame whose time reaches it, and the capture stops
// at the end code, at --to or at the end of the music, whichever comes first.
TEST(Capture, FramesSitAtTheirRowsAndStopWhereTheShowDoes) {
    struct Case {
        const char* label;
        double music_seconds;
        const char* arguments;
        int frames;
        std::vector<std::pair<int, char>> colours;  // frame, centre colour
    };
    const Case cases[] = {
        {"end code, 20 fps", 0.0, "--fps 20", 60, {{0, 'r'}, {9, 'r'}, {10, 'g'}, {24, 'g'}, {25, 'b'}, {39, 'b'}}},
        {"music ends first", 1.0, "--fps 20", 20, {{9, 'r'}, {10, 'g'}, {19, 'g'}}},
        {"--to, 60 fps", 0.0, "--fps 60 --from 0.25 --to 1.0", 45, {{0, 'r'}, {14, 'r'}, {15, 'g'}, {44, 'g'}}},
        {"--from, end code", 0.0, "--fps 20 --from 1.2 --to 10", 36, {{0, 'g'}, {1, 'b'}, {15, 'b'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CaptureShow show("capture-timing", c.music_seconds);
        const CommandResult result = show.capture(std::string(c.arguments) + " --size 96x54 frames/");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(count_frames(show.folder / "frames"), c.frames);
        // The count a farm plans its tasks with is the count a capture writes.
        const CommandResult count =
            run_in_folder(show.folder, "'" + capture_program + "' --count-frames " + c.arguments + " 2>/dev/null");
        EXPECT_EQ(count.status, 0);
        EXPECT_EQ(count.output, std::to_string(c.frames) + "\n");
        for (const auto& [frame, colour] : c.colours) {
            EXPECT_EQ(centre_colour(frame_path(show.folder / "frames", frame)), colour) << "frame " << frame;
        }
    }
}

// A show folder holding its timeline text is captured as the text says today: tracks older than
// an edit are compiled anew into res/ first (the text ends the show at bar 1, row 32 at 150 bpm,
// where the old tracks end it at row 60); a text that does not compile, with the tracks older,
// is refused with its line; a segment, which may run beside others on the folder, only checks.
TEST(Capture, CapturesTheTimelineAsItIsToday) {
    const std::string good = "tempo 8 4\nscene 3 at 0\n0 slide_brightness 1\n0 slide_texture screen3\n0 slide_y 0\n"
                             "0 slide_z 0\n0 slide_x 0\nend at 1\n";
    struct Case {
        const char* label;
        const char* text;
        const char* arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"edited", good.c_str(), "--fps 20 --size 96x54 frames/", 0, "res/ is older than timeline.txt: compiled"},
        {"broken", "tempo 8 4\nscne 3 at 0\n", "--fps 20 --size 96x54 frames/", 1, "timeline.txt:2: 'scne' is no statement"},
        {"segment", good.c_str(), "--fps 20 --size 96x54 --segment 1/2 frames/", 1,
         "res/ is older than timeline.txt: run zeppelund-timeline --update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CaptureShow show("capture-timeline");
        const Keyframe zero[] = {{0, 0, 0}};
        for (const char* track : {"track2", "track3", "track5", "track6"}) ASSERT_TRUE(write_track(show.folder, track, zero));
        ASSERT_TRUE(write_text(show.folder / "timeline.txt", c.text));
        for (const char* track : {"scene", "track1", "track2", "track3", "track4", "track5", "track6"}) {
            const fs::path path = show.folder / "res" / (std::string("sync_") + track + ".track");
            fs::last_write_time(path, fs::last_write_time(show.folder / "timeline.txt") - std::chrono::hours(1));
        }
        const CommandResult result = show.capture(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(show.folder / "frames")) << "a refused capture wrote frames";
            continue;
        }
        EXPECT_EQ(count_frames(show.folder / "frames"), 32);
        EXPECT_EQ(centre_colour(frame_path(show.folder / "frames", 0)), 'b');
    }
}

// Two captures with the same options give the same PNG bytes, meshes and multisampling included,
// whether the frames are compressed on the pool of threads or one at a time; and those bytes are
// what one call of the PNG encoder makes of the frame's pixels. The window crosses from the slides
// into the meshes, so the frames are not all alike.
TEST(Capture, SameOptionsGiveIdenticalFrames) {
    CaptureShow show("capture-determinism");
    const std::string options = "--fps 20 --from 1.8 --to 2.4 --size 192x108 --samples 8 ";
    ASSERT_EQ(show.capture(options + "first/").status, 0);
    ASSERT_EQ(show.capture(options + "--frames-in-flight 1 second/").status, 0);
    ASSERT_EQ(count_frames(show.folder / "first"), 12);
    ASSERT_EQ(count_frames(show.folder / "second"), 12);
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::vector<std::uint8_t> bytes = read_bytes(frame_path(show.folder / "first", frame));
        EXPECT_EQ(bytes, read_bytes(frame_path(show.folder / "second", frame)));
        DecodedImage image;  // opaque, so premultiplying changed nothing
        ASSERT_TRUE(png_decode_bgra_premultiplied(frame_path(show.folder / "first", frame).c_str(), false, image));
        std::vector<std::uint8_t> rgb;
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            rgb.insert(rgb.end(), {image.pixels[i + 2], image.pixels[i + 1], image.pixels[i]});
        }
        EXPECT_EQ(bytes, png_encode(rgb.data(), image.width, image.height, 3, PngCompression::Fast));
    }
    EXPECT_NE(read_bytes(frame_path(show.folder / "first", 0)), read_bytes(frame_path(show.folder / "first", 11)));
}

// The MP4 as a player sees it: one H.264 stream of the right size, rate and frame count, one AAC
// stream as long as the video, and a decoded frame close to the PNG frame of the same row.
TEST(Capture, Mp4HoldsTheFramesAndTheMusic) {
    CaptureShow show("capture-mp4", 3.0);
    const std::string options = "--fps 20 --to 1.5 --size 320x180 ";
    const CommandResult mp4 = show.capture(options + "out.mp4");
    ASSERT_EQ(mp4.status, 0) << mp4.output;
    ASSERT_EQ(show.capture(options + "frames/").status, 0);

    const auto streams = probe_streams(show, "out.mp4");
    ASSERT_EQ(streams.size(), 2u);
    auto video = streams[0], audio = streams[1];
    if (video["codec_type"] != "video") std::swap(video, audio);
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "180");
    EXPECT_EQ(video["r_frame_rate"], "20/1");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["nb_frames"], "30");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_NEAR(std::stod(audio["duration"]), 1.5, 0.03);

    for (int frame : {5, 12, 27}) {
        const std::string decoded = "decoded" + std::to_string(frame) + ".png";
        ASSERT_EQ(run_in_folder(show.folder, "ffmpeg -v error -i out.mp4 -vf 'select=eq(n\\," + std::to_string(frame) +
                                                 ")' -frames:v 1 " + decoded).status, 0);
        DecodedImage from_mp4, from_png;
        ASSERT_TRUE(png_decode_bgra_premultiplied(show.path(decoded).c_str(), false, from_mp4));
        ASSERT_TRUE(png_decode_bgra_premultiplied(frame_path(show.folder / "frames", frame).c_str(), false, from_png));
        ASSERT_EQ(from_mp4.pixels.size(), from_png.pixels.size());
        EXPECT_GT(psnr(from_mp4, from_png), 35.0) << "frame " << frame;
    }
}

// Ctrl+C during a capture still leaves a finished, fully decodable MP4 of the frames done. The
// signal is sent once the partial file holds encoded frames (more than its header), or not at all
// when the capture ended first. (The leading `true;` keeps the folder change in the foreground
// shell, out of the background job.)
TEST(Capture, InterruptFinishesTheMp4) {
    CaptureShow show("capture-interrupt", 30.0, false);
    // Ctrl+C's SIGINT and the SIGTERM that Slurm, timeout or a shutdown sends end a capture alike,
    // with the status the shell gives a process that signal ended.
    const std::pair<const char*, const char*> signals[] = {{"INT", "130\n"}, {"TERM", "143\n"}};
    for (const auto& [signal, status] : signals) {
        SCOPED_TRACE(signal);
        const CommandResult result = run_in_folder(
            show.folder, "true; rm -f out.mp4; '" + capture_program + "' --fps 60 --size 320x180 out.mp4 2>err.txt & pid=$!; "
                         "while kill -0 $pid 2>/dev/null && [ \"$(cat .out.mp4.*.save 2>/dev/null | wc -c)\" -lt 100000 ]; "
                         "do sleep 0.05; done; kill -" + signal + " $pid; wait $pid; echo $?");
        EXPECT_EQ(result.output, status);
        EXPECT_NE(read_text(show.folder / "err.txt").find("interrupted"), std::string::npos);
        auto streams = probe_streams(show, "out.mp4");
        ASSERT_EQ(streams.size(), 2u);
        const int frames = std::stoi(streams[0]["codec_type"] == "video" ? streams[0]["nb_frames"] : streams[1]["nb_frames"]);
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 1800);
        const CommandResult decode = run_in_folder(show.folder, "ffmpeg -v error -i out.mp4 -f null - 2>&1");
        EXPECT_EQ(decode.status, 0);
        EXPECT_EQ(decode.output, "");
    }
}

// A stop that comes after the last frame was drawn, while the encoder drains (a slow preset's long
// lookahead holds most of the frames then) or the MP4's index is rewritten, stops nothing: the
// capture finishes its file and succeeds. The moment is when the encoding thread, which takes
// every frame, has ended; the capture is held there while the signal is sent, and the test makes
// sure it was (stopped, "T", not already gone). A stop takes effect when the process is next
// scheduled, which on a busy machine is not at once: its state is read until it shows the stop.
TEST(Capture, AStopAfterTheLastFrameFinishesTheCapture) {
    CaptureShow show("capture-stop-late", 3.0);
    const CommandResult result = run_in_folder(
        show.folder, "true; '" + capture_program + "' --fps 20 --size 640x360 --preset veryslow out.mp4 2>err.txt & pid=$!; "
                     "seen=; while kill -0 $pid 2>/dev/null; do "
                     "  if grep -qsx capture-encode /proc/$pid/task/*/comm; then seen=1; elif [ -n \"$seen\" ]; then break; fi; "
                     "done; kill -STOP $pid; "
                     "for i in $(seq 1000); do state=$(sed 's/.*) //' /proc/$pid/stat | cut -d' ' -f1); "
                     "  case \"$state\" in R | S | D) sleep 0.01 ;; *) break ;; esac; done; "
                     "kill -TERM $pid; kill -CONT $pid; wait $pid; echo \"$seen $state $?\"");
    const std::string err = read_text(show.folder / "err.txt");
    EXPECT_EQ(result.output, "1 T 0\n") << err;
    EXPECT_EQ(err.find("interrupted"), std::string::npos) << err;
    auto streams = probe_streams(show, "out.mp4");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_type"] == "video" ? streams[0]["nb_frames"] : streams[1]["nb_frames"], "60");
    const CommandResult decode = run_in_folder(show.folder, "ffmpeg -v error -i out.mp4 -f null - 2>&1");
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.output, "");
    EXPECT_FALSE(partial_file_left(show.folder, "out.mp4"));
}

// A join stopped by a signal (a cancelled Slurm job) leaves neither its output nor the partial
// file it writes first. The join is held while the partial file exists, so the signal lands then.
TEST(Capture, AStoppedJoinLeavesNothing) {
    CaptureShow show("capture-join-stop", 120.0, false);
    // A long plan of few frames: the music's encoding makes the join last.
    const std::string options = "--fps 1 --size 32x18 ";
    for (int k = 1; k <= 2; ++k) {
        ASSERT_EQ(show.capture(options + "--segment " + std::to_string(k) + "/2 seg" + std::to_string(k) + ".mp4").status, 0);
    }
    const CommandResult result = run_in_folder(
        show.folder, "true; '" + capture_program + "' join joined.mp4 seg1.mp4 seg2.mp4 2>err.txt & pid=$!; "
                     "while ! ls .joined.mp4.*.save >/dev/null 2>&1 && kill -0 $pid 2>/dev/null; do :; done; "
                     "kill -STOP $pid; kill -TERM $pid; kill -CONT $pid; wait $pid; echo $?");
    EXPECT_EQ(result.output, "143\n");
    EXPECT_NE(read_text(show.folder / "err.txt").find("interrupted: no joined capture written"), std::string::npos)
        << read_text(show.folder / "err.txt");
    EXPECT_FALSE(fs::exists(show.folder / "joined.mp4"));
    EXPECT_FALSE(partial_file_left(show.folder, "joined.mp4"));
}

// Every refused command line: a line naming the problem and no output left; a usage mistake
// (status 2) adds the usage after it, a show that cannot be captured (status 1) says only why.
TEST(Capture, BadInputIsRefusedAndLeavesNothing) {
    CaptureShow show("capture-bad", 1.0);
    fs::create_directories(show.folder / "empty");
    struct Case {
        const char* arguments;
        const char* output;
        const char* message;
        int status;
    };
    const Case cases[] = {
        {"--size 15x90 out.mp4", "out.mp4", "--size", 2},
        {"--size 100x8193 out.mp4", "out.mp4", "--size", 2},
        {"--size 160by90 out.mp4", "out.mp4", "--size", 2},
        {"--fps 0 frames/", "frames", "--fps", 2},
        {"--fps 241 out.mp4", "out.mp4", "--fps", 2},
        {"--fps 2.5 out.mp4", "out.mp4", "--fps", 2},
        {"--from soon out.mp4", "out.mp4", "--from", 2},
        {"--to 1s out.mp4", "out.mp4", "--to", 2},
        {"--from 2 --to 1 out.mp4", "out.mp4", "--to", 2},
        {"--from 1 --to 1 frames/", "frames", "--to", 2},
        {"--show --size 96x54 out.mp4", "out.mp4", "--show needs a value", 2},
        {"--show empty out.mp4", "out.mp4", "no res/", 1},
        {"--show nowhere out.mp4", "out.mp4", "no res/", 1},
        {"out.avi", "out.avi", "OUTPUT", 2},
        {"no/such/folder/out.mp4", "no", "no/such/folder/out.mp4: cannot write: No such file or directory", 1},
        {"--from 5 out.mp4", "out.mp4", "nothing to capture", 1},
        {"--size 96x54", "", "no OUTPUT", 2},
        {"--render-only out.mp4", "out.mp4", "--render-only", 2},
        {"--count-frames out.mp4", "out.mp4", "--count-frames writes nothing", 2},
        {"--count-frames --render-only", "", "give one of them", 2},
        {"--render-only --from 2 --to 1", "", "--to must be later than --from", 2},
        {"--count-frames --from 1 --to 1", "", "--to must be later than --from", 2},
        {"--segment 0/3 out.mp4", "out.mp4", "--segment", 2},
        {"--segment 4/3 out.mp4", "out.mp4", "--segment", 2},
        {"--segment 1/x out.mp4", "out.mp4", "--segment", 2},
        {"--fps 20 --to 0.1 --segment 1/3 out.mp4", "out.mp4", "nothing to capture in segment 1/3", 1},
        {"music --segment 1/2 out.mp4", "out.mp4", "music takes", 2},
        {"music frames/", "frames", "music takes", 2},
        {"music --count-frames", "", "music takes", 2},
        {"music --size 96x54", "", "no OUTPUT", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult result = show.capture(c.arguments);
        EXPECT_EQ(result.status, c.status);
        const std::string first_line = result.output.substr(0, result.output.find('\n'));
        EXPECT_NE(first_line.find(c.message), std::string::npos) << result.output;
        const std::string rest = result.output.substr(first_line.size() + 1);
        if (c.status == 2) {
            EXPECT_EQ(rest.rfind("usage: zeppelund-capture", 0), 0u) << result.output;
        } else {
            EXPECT_EQ(rest, "") << result.output;
        }
        if (*c.output) {
            EXPECT_FALSE(fs::exists(show.folder / c.output));
        }
    }

    CaptureShow noisy("capture-noisy");
    write_text(show_music_path(noisy.folder), std::string(100000, 'x'));
    const CommandResult refused = noisy.capture("--size 96x54 out.mp4");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("cannot read the music"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(noisy.folder / "out.mp4"));

    CaptureShow endless("capture-endless", 0.0, false);
    const CommandResult result = endless.capture("--size 96x54 out.mp4");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("nothing says where to stop"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(endless.folder / "out.mp4"));
}

// The music is decoded only once its file is read whole: a loader that lags behind (a cold cache,
// a network folder) used to end the music at the first block it had not read yet, about 16 s into
// this 20 s file, and the capture with it.
TEST(CaptureMusic, IsReadWholeWhileItsLoaderLags) {
    TempDir folder("capture-music");
    const std::string mp3 = folder / "music.mp3";
    ASSERT_TRUE(write_tone_mp3(mp3, 20.0));
    music_source_hold_loader(true);
    CaptureMusic music;
    std::string error;
    CaptureMusicOutcome outcome = CaptureMusicOutcome::Failed;
    std::thread decoding([&] { outcome = decode_capture_music(mp3.c_str(), 1.5, music, error); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    music_source_hold_loader(false);
    decoding.join();
    ASSERT_EQ(outcome, CaptureMusicOutcome::Decoded) << error;
    EXPECT_NEAR(music.seconds, 20.0, 0.001);
    EXPECT_EQ(music.pcm.size(), static_cast<std::size_t>(std::llround((music.seconds - 1.5) * 44100)) * 2);

    // Music that is there but does not decode is an error, not a silent capture.
    write_text(folder / "noise.mp3", std::string(100000, 'x'));
    EXPECT_EQ(decode_capture_music((folder / "noise.mp3").c_str(), 0.0, music, error), CaptureMusicOutcome::Failed);
    EXPECT_NE(error.find("noise.mp3"), std::string::npos) << error;
    EXPECT_EQ(decode_capture_music((folder / "none.mp3").c_str(), 0.0, music, error), CaptureMusicOutcome::Absent);
}

// The capture takes the music the show plays, by its content under the music's name: a WAV at
// another rate and an Ogg Vorbis decode whole at the MP4's rate, to their exact length; a WAV
// that breaks off is an error that says where, and a FLAC is refused as no music the show plays.
TEST(CaptureMusic, TakesWavAndOggVorbisByTheirContent) {
    TempDir folder("capture-music");
    std::vector<float> tone;
    for (int i = 0; i < 2 * 48000; ++i) tone.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    WavFixture wav;
    wav.rate_hz = 48000;
    wav.channels = 1;
    wav.samples.assign(tone.begin(), tone.end());
    const std::vector<std::uint8_t> wav_bytes = encode_wav(wav);
    ASSERT_TRUE(write_bytes(folder / "wav.mp3", wav_bytes));
    ASSERT_TRUE(write_bytes(folder / "cut.mp3", std::vector<std::uint8_t>(wav_bytes.begin(), wav_bytes.begin() + 100000)));
    tone.resize(2 * 44100);
    ASSERT_TRUE(write_bytes(folder / "ogg.mp3", encode_ogg_vorbis(44100, 1, tone)));
    std::vector<std::uint8_t> flac = {'f', 'L', 'a', 'C', 0, 0, 0, 0x22};
    flac.resize(20000, 0xFF);
    ASSERT_TRUE(write_bytes(folder / "flac.mp3", flac));

    for (const char* name : {"wav.mp3", "ogg.mp3"}) {
        SCOPED_TRACE(name);
        CaptureMusic music;
        std::string error;
        ASSERT_EQ(decode_capture_music((folder / name).c_str(), 0.5, music, error), CaptureMusicOutcome::Decoded) << error;
        EXPECT_DOUBLE_EQ(music.seconds, 2.0);
        ASSERT_EQ(music.pcm.size(), std::size_t{2} * 44100 * 3 / 2);
        const auto loudest = std::max_element(music.pcm.begin(), music.pcm.end());
        EXPECT_NEAR(*loudest, 0.3 * 32768, 0.3 * 32768 * 0.05) << "the tone, not silence";
    }
    CaptureMusic music;
    std::string error;
    EXPECT_EQ(decode_capture_music((folder / "cut.mp3").c_str(), 0.0, music, error), CaptureMusicOutcome::Failed);
    EXPECT_NE(error.find("stops decoding at 1.04 s"), std::string::npos) << error;
    EXPECT_EQ(decode_capture_music((folder / "flac.mp3").c_str(), 0.0, music, error), CaptureMusicOutcome::Failed);
    EXPECT_NE(error.find("no music the show plays"), std::string::npos) << error;
}

// The segments of a plan follow one another over all of its frames, none empty, and share its
// work: where costly frames (the tile wall's) come before cheap ones (a slide's), the first of two
// segments holds fewer frames; a plan of one scene splits as evenly as whole frames allow.
TEST(CapturePlan, SegmentsShareTheWorkAndCoverEveryFrameOnce) {
    constexpr auto hold = static_cast<std::int32_t>(Interpolation::Hold);
    ValueTrack wall_then_slides{"scene", {{0, 1, hold}, {100, 3, hold}}, 2};  // 5 s of each at 20 rows/s
    ValueTrack slides{"scene", {{0, 3, hold}}, 1};
    const CapturePlan plan{0.0, 10, 10.0, std::nullopt};
    constexpr std::int64_t total = 100;
    for (const ValueTrack* track : {&wall_then_slides, &slides}) {
        for (int segments : {1, 2, 3, 7, 99, 100}) {
            SCOPED_TRACE(std::to_string(segments) + " segments of " + (track == &slides ? "slides" : "wall, slides"));
            std::int64_t next = 0, fewest = total, most = 0;
            for (int k = 1; k <= segments; ++k) {
                const CaptureRange range = capture_segment_range(plan, total, track, k, segments);
                ASSERT_EQ(range.first, next) << "segment " << k;
                ASSERT_GT(range.end, range.first) << "segment " << k;
                fewest = std::min(fewest, range.end - range.first);
                most = std::max(most, range.end - range.first);
                next = range.end;
            }
            EXPECT_EQ(next, total);
            if (track == &slides) {
                EXPECT_LE(most - fewest, 1);
            }
        }
    }
    EXPECT_LT(capture_segment_range(plan, total, &wall_then_slides, 1, 2).end, 50);
}

// A frame depends on the show, the rate and its time only: captures that start later, and the
// segments of a capture, give the very bytes of the same frames of a capture from 0. The show
// steps the star field (scene 2) and the tile scroll (scene 1) once per frame, and frames of
// scene 6 draw nothing and show the frame before; starts are taken inside each of them.
TEST(Capture, FramesDoNotDependOnWhereTheCaptureStarts) {
    CaptureShow show("capture-start");
    std::vector<std::uint8_t> white(16 * 4, 255);
    write_bytes(show.folder / "res" / "star2.png", encode_rgba_png(4, 4, white));
    constexpr auto hold = static_cast<std::int32_t>(Interpolation::Hold);
    // The stars enter from the right and take a few seconds of steps to cross the picture.
    const Keyframe scene[] = {{0, 2, hold}, {60, 1, hold}, {72, 2, hold}, {100, 6, hold}, {104, 2, hold}, {120, 8, hold}};
    write_track(show.folder, "scene", scene);
    const std::string options = "--fps 30 --size 96x54 ";
    ASSERT_EQ(show.capture(options + "whole/").status, 0);
    ASSERT_EQ(count_frames(show.folder / "whole"), 180);
    struct Case {
        const char* arguments;
        const char* folder;
        int first;  // the frame of the whole capture that the case's first frame is
        int frames;
    };
    const Case cases[] = {
        {"--from 3.7", "from3.7", 111, 69},  // the stars, again after the wall
        {"--from 5.1", "from5.1", 153, 27},  // nothing drawn: the stars' last frame shows
        {"--from 2.4 --to 3", "from2.4", 72, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult result = show.capture(options + c.arguments + " " + c.folder + "/");
        ASSERT_EQ(result.status, 0) << result.output;
        for (int frame = 0; frame < c.frames; ++frame) {
            ASSERT_EQ(read_bytes(frame_path(show.folder / c.folder, frame)),
                      read_bytes(frame_path(show.folder / "whole", c.first + frame))) << "frame " << c.first + frame;
        }
    }
    // Segment frames keep their numbers in the whole capture: three segments, in any order, give
    // every frame of it once.
    for (const char* segment : {"2/3", "3/3", "1/3"}) {
        const CommandResult result = show.capture(options + "--segment " + segment + " segments/");
        ASSERT_EQ(result.status, 0) << result.output;
    }
    ASSERT_EQ(count_frames(show.folder / "segments"), 180);
    for (int frame = 0; frame < 180; ++frame) {
        ASSERT_EQ(read_bytes(frame_path(show.folder / "segments", frame)),
                  read_bytes(frame_path(show.folder / "whole", frame))) << "frame " << frame;
    }
    // The stars move: the frames compared are not all alike.
    for (int frame : {72, 111, 160}) {
        EXPECT_NE(read_bytes(frame_path(show.folder / "whole", frame)),
                  read_bytes(frame_path(show.folder / "whole", frame + 1))) << "frame " << frame;
    }
}

// MP4 segments of a capture, given in any order, join into one MP4 with the whole capture's frame
// count and duration, the music once, and frames within 45 dB of the single-process capture.
TEST(Capture, SegmentsJoinIntoTheWholeCapture) {
    CaptureShow show("capture-join", 3.0);
    const std::string options = "--fps 20 --to 2 --size 160x90 ";
    ASSERT_EQ(show.capture(options + "single.mp4").status, 0);
    for (int k = 1; k <= 3; ++k) {
        const CommandResult result = show.capture(options + "--segment " + std::to_string(k) + "/3 seg" +
                                                  std::to_string(k) + ".mp4");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(probe_streams(show, "seg" + std::to_string(k) + ".mp4").size(), 1u) << "video only";
    }
    const CommandResult joined = show.capture("join joined.mp4 seg2.mp4 seg3.mp4 seg1.mp4");
    ASSERT_EQ(joined.status, 0) << joined.output;

    auto streams = probe_streams(show, "joined.mp4");
    ASSERT_EQ(streams.size(), 2u);
    if (streams[0]["codec_type"] != "video") std::swap(streams[0], streams[1]);
    EXPECT_EQ(streams[0]["nb_frames"], "40");
    EXPECT_EQ(streams[0]["duration"], "2.000000");
    EXPECT_EQ(streams[0]["r_frame_rate"], "20/1");
    EXPECT_EQ(streams[1]["codec_name"], "aac");
    EXPECT_NEAR(std::stod(streams[1]["duration"]), 2.0, 0.001);
    const std::vector<double> psnr = frame_psnr(show, "joined.mp4", "single.mp4");
    ASSERT_EQ(psnr.size(), 40u);
    for (std::size_t i = 0; i < psnr.size(); ++i) EXPECT_GT(psnr[i], 45.0) << "frame " << i;
}

// The music encoded ahead of the join (while the segments render) and given to it among the
// segments makes the very file the join makes when it encodes the music itself; a silent show has
// no music to encode ahead: that writes nothing and succeeds.
TEST(Capture, MusicEncodedAheadJoinsAsTheJoinWouldEncodeIt) {
    CaptureShow show("capture-join-music", 3.0);
    const std::string options = "--fps 20 --from 0.35 --to 2 --size 96x54 ";
    for (int k = 1; k <= 2; ++k) {
        ASSERT_EQ(show.capture(options + "--segment " + std::to_string(k) + "/2 seg" + std::to_string(k) + ".mp4").status, 0);
    }
    const CommandResult music = show.capture("music " + options + "music.mp4");
    ASSERT_EQ(music.status, 0) << music.output;
    const auto streams = probe_streams(show, "music.mp4");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_name"), "aac");
    ASSERT_EQ(show.capture("join encoded.mp4 seg1.mp4 seg2.mp4").status, 0);
    const CommandResult copied = show.capture("join copied.mp4 seg2.mp4 music.mp4 seg1.mp4");
    ASSERT_EQ(copied.status, 0) << copied.output;
    EXPECT_EQ(read_bytes(show.folder / "copied.mp4"), read_bytes(show.folder / "encoded.mp4"));

    CaptureShow silent("capture-join-silent");
    const CommandResult none = silent.capture("music --fps 20 --size 96x54 music.mp4");
    EXPECT_EQ(none.status, 0) << none.output;
    EXPECT_NE(none.output.find("silent"), std::string::npos) << none.output;
    EXPECT_FALSE(fs::exists(silent.folder / "music.mp4"));
    EXPECT_FALSE(partial_file_left(silent.folder, "music.mp4"));
}

// A join refuses anything but all the segments of one capture, whole: one line, a failure
// status, and nothing at the output (nor a partial file beside it).
TEST(Capture, JoinRefusesSegmentsThatDoNotMakeACapture) {
    CaptureShow show("capture-join-bad", 3.0);
    const std::string options = "--fps 20 --to 1 --size 96x54 ";
    for (int k = 1; k <= 2; ++k) {
        ASSERT_EQ(show.capture(options + "--segment " + std::to_string(k) + "/2 seg" + std::to_string(k) + ".mp4").status, 0);
    }
    ASSERT_EQ(show.capture("--fps 20 --to 1.5 --size 96x54 --segment 2/2 other2.mp4").status, 0);
    ASSERT_EQ(show.capture(options + "whole.mp4").status, 0);
    ASSERT_EQ(show.capture("music " + options + "music.mp4").status, 0);
    ASSERT_EQ(show.capture("music --fps 20 --to 1.5 --size 96x54 other-music.mp4").status, 0);
    const std::vector<std::uint8_t> bytes = read_bytes(show.folder / "seg2.mp4");
    write_bytes(show.folder / "cut2.mp4", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    struct Case {
        const char* arguments;
        const char* message;
        int status;
    };
    const Case cases[] = {
        {"seg1.mp4", "segment 2/2 is missing", 1},
        {"seg1.mp4 seg2.mp4 seg2.mp4", "given twice", 1},
        {"seg1.mp4 other2.mp4", "different captures", 1},
        {"seg1.mp4 whole.mp4", "not a segment", 1},
        {"seg1.mp4 seg2.mp4 other-music.mp4", "is of another capture", 1},
        {"music.mp4 seg1.mp4 music.mp4 seg2.mp4", "music is given twice", 1},
        {"music.mp4", "no segment to join", 1},
        {"seg1.mp4 cut2.mp4", "unfinished", 1},
        {"seg1.mp4 nothing.mp4", "missing", 1},
        {"--from 0.5 seg1.mp4 seg2.mp4", "--from", 1},
        {"", "at least one segment", 2},
        {"--frames seg1.mp4 seg2.mp4", "unknown option", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult result = show.capture(std::string("join out.mp4 ") + c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        // A refused join says why in one line; a usage mistake adds the usage after it.
        if (c.status == 1) {
            EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        }
        EXPECT_FALSE(fs::exists(show.folder / "out.mp4"));
        EXPECT_FALSE(partial_file_left(show.folder, "out.mp4"));
    }
}

// Writes that fail part-way (a full disk: a small tmpfs filled up, which needs root) end the
// capture with one line naming the system's reason and a failure status, remove the partial file,
// and leave the good capture that was at the output as it was.
TEST(Capture, AFullDiskEndsTheCaptureAndLeavesTheOldFile) {
    CaptureShow show("capture-full", 1.0);
    const fs::path disk = show.folder / "disk";
    fs::create_directory(disk);
    if (run_in_folder(show.folder, "mount -t tmpfs -o size=1m tmpfs disk 2>/dev/null").status != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    }
    const CommandResult good_run = show.capture("--fps 20 --size 96x54 disk/out.mp4");
    const std::vector<std::uint8_t> good = read_bytes(disk / "out.mp4");
    run_in_folder(show.folder, "dd if=/dev/zero of=disk/filler bs=4k 2>/dev/null");
    const CommandResult result = show.capture("--fps 20 --size 128x72 disk/out.mp4");
    const std::vector<std::uint8_t> after = read_bytes(disk / "out.mp4");
    const bool partial = partial_file_left(disk, "out.mp4");
    run_in_folder(show.folder, "umount disk");
    ASSERT_EQ(good_run.status, 0) << good_run.output;
    ASSERT_FALSE(good.empty());
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.output.find("No space left on device"), std::string::npos) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_FALSE(partial);
    EXPECT_EQ(after, good);
}

// Links planted at the names partial files had (or any fixed name) are never written through: the
// capture and the join each save through a fresh name of their own, and the file a planted link
// names keeps its bytes.
TEST(Capture, APlantedLinkBesideTheOutputIsNeverFollowed) {
    CaptureShow show("capture-planted", 1.0);
    write_text(show.folder / "victim.txt", "victim");
    for (const char* name : {"out.mp4.part", ".out.mp4.panel", "out.mp4.new", "joined.mp4.part"}) {
        fs::create_symlink("victim.txt", show.folder / name);
    }
    ASSERT_EQ(show.capture("--fps 20 --size 96x54 out.mp4").status, 0);
    ASSERT_EQ(show.capture("--fps 20 --size 96x54 --segment 1/1 seg.mp4").status, 0);
    ASSERT_EQ(show.capture("join joined.mp4 seg.mp4").status, 0);
    EXPECT_EQ(read_text(show.folder / "victim.txt"), "victim");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(show.folder / "out.mp4")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(show.folder / "joined.mp4")));
    EXPECT_EQ(probe_streams(show, "joined.mp4").size(), 2u);
}
