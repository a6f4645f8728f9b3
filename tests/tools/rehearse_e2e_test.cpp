// The rehearsal as its author meets it: zeppelund-rehearse in a window of this test's own X server
// (ctest runs the test inside scripts/with-xvfb), SDL's dummy audio, a fixture show whose timeline
// text the test edits on disk while it plays or through the timeline panel's keys, screenshots
// with ImageMagick's import. The picture's box above the panel and the panel's parts are where
// the panel's layout functions put them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/monotonic_clock.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/rehearse/timeline_panel_model.h"
#include "tools/show_timeline/timeline_compiler.h"

namespace fs = std::filesystem;

namespace {

const std::string program = REHEARSE_PROGRAM;

// Scene 3, the plain slide over the whole picture, at this brightness; the show ends far away.
std::string slide_timeline(const std::string& brightness) {
    return "tempo 8 4\nscene 3 at 0\n0 slide_brightness " + brightness +
           "\n0 slide_texture none\n0 slide_x 0\n0 slide_y 0\n0 slide_z 0\nend at 400\n";
}

Picture screenshot(const fs::path& folder) {
    const CommandResult shot = run_in_folder(folder, "import -window root -depth 8 ppm:shot.ppm");
    return shot.status == 0 ? read_ppm(folder / "shot.ppm") : Picture{};
}

// Polls screenshots until the condition holds, for at most a generous deadline; how long it took
// is printed, never asserted. false when the deadline passed.
bool wait_for_picture(const fs::path& folder, const char* what, const std::function<bool(const Picture&)>& holds) {
    const double start = monotonic_seconds();
    while (monotonic_seconds() - start < 60.0) {
        const Picture picture = screenshot(folder);
        if (picture.width > 0 && holds(picture)) {
            std::printf("%s: seen after %.2f s\n", what, monotonic_seconds() - start);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The screen is 1280x1024 and a window sits in its middle (no window manager moves it).
struct Window {
    int width, height;
    int x() const { return (1280 - width) / 2; }
    int y() const { return (1024 - height) / 2; }
    std::string size() const { return std::to_string(width) + "x" + std::to_string(height); }
    // The picture's box above the panel, in screen pixels from the top left.
    ViewportPlan picture() const {
        ViewportPlan plan = picture_above_panel(width, height, panel_height_for(height));
        plan.y = y() + height - (plan.y + plan.height);
        plan.x += x();
        return plan;
    }
    PanelLayout panel() const { return panel_layout(width, height, panel_height_for(height)); }
    // A row's screen column (to the nearest pixel, for xdotool) in the panel's view as it opens at
    // a row, on the tests' tempo of 8 rows a beat and 4 beats a bar from the music's start.
    std::string x_of_row(double opening_row, double row) const {
        TempoMap map;
        tempo_map_start(map, 8, 4, 0);
        const PanelLayout layout = panel();
        return std::to_string(x() + static_cast<int>(std::lround(layout.axis_left + view_x_of_row(view_opening(map, opening_row), row, layout.axis_width))));
    }
};

int centre_grey(const Window& w, const Picture& p) {
    const ViewportPlan box = w.picture();
    return p.at(box.x + box.width / 2, box.y + box.height / 2)[1];
}

// Whether the middle of the picture is that grey, give or take 12 levels.
std::function<bool(const Picture&)> grey_near(const Window& w, int expected) {
    return [w, expected](const Picture& p) { return std::abs(centre_grey(w, p) - expected) <= 12; };
}

// The error panel: red along the bottom of the picture.
bool error_shown(const Window& w, const Picture& p) {
    const ViewportPlan box = w.picture();
    for (int y = box.y + box.height - 30; y < box.y + box.height - 8; ++y) {
        for (int x = box.x + 8; x < box.x + std::min(box.width, 200); ++x) {
            const std::uint8_t* c = p.at(x, y);
            if (c[0] > 120 && c[0] > 2 * c[1] + 30) return true;
        }
    }
    return false;
}

// A show in the folder: res/ with a 2 s tone as its music (or none: the caller writes its own)
// and timeline.txt holding the text.
bool make_show(const fs::path& folder, const std::string& timeline_text, bool tone = true) {
    return std::filesystem::create_directories(folder / "res") && (!tone || write_tone_mp3(show_music_path(folder), 2.0)) &&
           write_text(folder / "timeline.txt", timeline_text);
}

// Starts the rehearsal on the show in the folder, from its timeline.txt, in a window of that
// size, with more arguments; its output in stdout.txt and stderr.txt there.
pid_t start_rehearsal(const fs::path& folder, const Window& window, const std::vector<std::string>& more) {
    std::vector<std::string> args{"--show", folder.string(), "--timeline", (folder / "timeline.txt").string(),
                                  "--window", window.size()};
    args.insert(args.end(), more.begin(), more.end());
    const pid_t child = fork();
    if (child == 0) {
        const std::string out = (folder / "stdout.txt").string();
        const std::string err = (folder / "stderr.txt").string();
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) std::_Exit(3);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        std::_Exit(4);
    }
    return child;
}

// Escape ends the rehearsal with status 0.
void expect_escape_ends(const fs::path& folder, pid_t child) {
    run_in_folder(folder, "xdotool key Escape");
    int status = -1;
    for (int i = 0; i < 600 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "Escape did not end the rehearsal";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Polls until the condition holds, for at most a generous deadline.
bool wait_until(const std::function<bool()>& holds) {
    const double start = monotonic_seconds();
    while (monotonic_seconds() - start < 60.0) {
        if (holds()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The first key's value of a track file in the show's res/, or NaN when there is none.
float first_value(const fs::path& folder, const char* track) {
    const std::vector<std::uint8_t> bytes = read_bytes(folder / "res" / (std::string(track_set_name) + "_" + track + ".track"));
    if (bytes.size() < 13) return std::nanf("");
    float value = 0;
    std::memcpy(&value, &bytes[8], sizeof value);
    return value;
}

}  // namespace

// Saving a new value shows it; a broken edit keeps the old tracks playing and puts the error
// (file, line, why) on screen; fixing it, this time by renaming a new file over the old one as
// editors do, clears the error and shows the fixed value. With --write-tracks every good load is
// written into res/ and a broken one is not; W writes the last good one again. Errors go to stderr.
TEST(RehearseEndToEnd, ReloadsTheTimelineAndShowsItsErrors) {
    TempDir folder("rehearse");
    ASSERT_TRUE(make_show(folder.path, slide_timeline("0.2")));
    const fs::path timeline = folder.path / "timeline.txt";

    // Large enough that the overlay's lines leave the middle of the picture above the panel free.
    const Window window{960, 720};
    const pid_t child = start_rehearsal(folder.path, window, {"--write-tracks"});
    ASSERT_GE(child, 0);

    const auto grey_without_error = [&window](int expected) {
        return [expected, &window](const Picture& p) {
            return grey_near(window, expected)(p) && !error_shown(window, p);
        };
    };
    EXPECT_TRUE(wait_for_picture(folder.path, "first picture at 0.2", grey_without_error(51)));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.2f);  // scene 3's slide_brightness
    EXPECT_EQ(first_value(folder.path, "scene"), 3.0f);

    ASSERT_TRUE(write_text(timeline, slide_timeline("0.8")));
    EXPECT_TRUE(wait_for_picture(folder.path, "saved 0.8", grey_without_error(204)));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.8f);

    ASSERT_TRUE(write_text(timeline, slide_timeline("bright")));
    EXPECT_TRUE(wait_for_picture(folder.path, "broken edit: error shown, old value kept",
                                 [&window](const Picture& p) {
                                     return error_shown(window, p) && std::abs(centre_grey(window, p) - 204) <= 12;
                                 }));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.8f);

    const fs::path replacement = folder.path / "timeline.txt.new";
    ASSERT_TRUE(write_text(replacement, slide_timeline("0.5")));
    fs::rename(replacement, timeline);
    EXPECT_TRUE(wait_for_picture(folder.path, "fixed by rename: 0.5, no error", grey_without_error(128)));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.5f);

    // W writes them again, here after they were taken away.
    for (std::size_t track = 0; track < track_names.size(); ++track) fs::remove(folder.path / "res" / track_file_name(track));
    run_in_folder(folder.path, "xdotool key w");
    for (int i = 0; i < 600 && !fs::exists(folder.path / "res" / track_file_name(6)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(first_value(folder.path, "track1"), 0.5f);
    EXPECT_EQ(first_value(folder.path, "track5"), 0.0f);  // slide_z

    expect_escape_ends(folder.path, child);
    const std::string errors = read_text(folder.path / "stderr.txt");
    EXPECT_NE(errors.find(timeline.string() + ":3: 'bright' is not a number, and slide_brightness takes a number"), std::string::npos)
        << errors;
    const std::string output = read_text(folder.path / "stdout.txt");
    EXPECT_EQ(output.find("'bright'"), std::string::npos) << output;
    EXPECT_NE(output.find("wrote the tracks of " + timeline.string()), std::string::npos) << output;
}

namespace {

// The rows of the frames the rehearsal presented so far, from its --stats lines in stdout.txt (the
// last line only when it is whole).
std::vector<double> frame_rows(const fs::path& folder) {
    std::vector<double> rows;
    const std::string text = read_text(folder / "stdout.txt");
    for (const std::string& line : lines_of(text.substr(0, text.rfind('\n') + 1))) {
        double presented = 0, work = 0, interval = 0, row = 0, panel = 0;
        int overlay = 0;
        if (std::sscanf(line.c_str(), "frame %lf work %lf interval %lf overlay %d row %lf panel %lf", &presented, &work,
                        &interval, &overlay, &row, &panel) == 6)
            rows.push_back(row);
    }
    return rows;
}

// Whether the rehearsal has presented a frame at the row since it had presented `since` frames.
bool reaches_row(const fs::path& folder, std::size_t since, double row) {
    return wait_until([&] {
        const std::vector<double> rows = frame_rows(folder);
        return rows.size() > since && std::find(rows.begin() + static_cast<std::ptrdiff_t>(since), rows.end(), row) != rows.end();
    });
}

}  // namespace

// The transport on a timeline whose bar 0 starts 0.5 s into the music and whose tempo changes
// from bar 4 on (to 3 beats a bar): --at, PageDown, Shift+PageUp, Home, a mark key and L go to the
// rows the compiler gives those bars and beats (its marks here), and the loop wraps from bar 8 to bar 4.
TEST(RehearseEndToEnd, TransportStepsOnTheTimelinesOwnTempoMap) {
    TempDir folder("rehearse-tempo");
    const std::string text =
        "tempo 128 bpm 4 from 0.5 s\ntempo 100 bpm 3 at 4\nmark four at 4\nmark b0 at 0\nmark b5 at 5\n"
        "mark b4_2 at 4:2\nmark b8 at 8\nscene 3 at 0\n0 slide_brightness 0.5\n0 slide_texture none\n0 slide_x 0\n"
        "0 slide_y 0\n0 slide_z 0\nend at 12\n";
    CompiledTimeline compiled;
    TimelineMessage mistake;
    ASSERT_TRUE(compile_timeline(text, compiled, mistake)) << timeline_message_text(mistake);
    std::map<std::string, double> row;
    for (const TimelineMark& m : compiled.marks) row[m.name] = m.row;
    ASSERT_EQ(row["four"], 160);  // 10 + 4 bars of 37.5 rows
    ASSERT_TRUE(make_show(folder.path, text, false));
    ASSERT_TRUE(write_tone_mp3(show_music_path(folder.path), 25.0));
    const Window window{960, 720};
    const pid_t child = start_rehearsal(folder.path, window, {"--at", "4", "--paused", "--stats"});
    ASSERT_GE(child, 0);
    EXPECT_TRUE(reaches_row(folder.path, 0, row["four"])) << "--at 4";
    const auto after_key = [&](const char* key, double expected, const char* what) {
        const std::size_t since = frame_rows(folder.path).size();
        run_in_folder(folder.path, std::string("xdotool key ") + key);
        EXPECT_TRUE(reaches_row(folder.path, since, expected)) << what << ": not at row " << expected;
    };
    after_key("Next", row["b5"], "PageDown from bar 4");
    after_key("shift+Prior", row["b4_2"], "Shift+PageUp from bar 5: the beat before, 4:2");
    after_key("Home", 0, "Home");
    after_key("Next", row["b0"], "PageDown from the start: bar 0, 0.5 s in");
    after_key("1", row["four"], "the first mark");
    run_in_folder(folder.path, "xdotool key l");
    const std::size_t since = frame_rows(folder.path).size();
    run_in_folder(folder.path, "xdotool key space");
    // Playing on from bar 4, the loop comes back from just before bar 8 to bar 4.
    double before = -1, after = -1;
    EXPECT_TRUE(wait_until([&] {
        const std::vector<double> rows = frame_rows(folder.path);
        for (std::size_t i = since + 1; i < rows.size(); ++i)
            if (rows[i] < rows[i - 1]) {
                before = rows[i - 1];
                after = rows[i];
                return true;
            }
        return false;
    })) << "no wrap";
    EXPECT_EQ(after, row["four"]);
    EXPECT_LE(before, row["b8"]) << "the row is printed to a tenth";
    EXPECT_GT(before, row["b8"] - 20) << "wrapped a second before bar 8";
    expect_escape_ends(folder.path, child);
    EXPECT_EQ(read_text(folder.path / "stderr.txt"), "");
}

// The panel's keys, as an author uses them: paused on bar 2, Tab gives the panel the keyboard, a
// typed value and Enter add one key for the selected lane (the first, slide_brightness) at the
// playhead: exactly one new line in the file, and the brighter picture on screen. Ctrl+Z takes the
// edit back: the file is byte for byte what it was, and so is the picture.
TEST(RehearseEndToEnd, PanelKeysAddAKeyToTheTextAndUndoTakesItBack) {
    TempDir folder("rehearse-panel");
    const std::string before = slide_timeline("0.2");
    ASSERT_TRUE(make_show(folder.path, before));
    const fs::path timeline = folder.path / "timeline.txt";
    const Window window{960, 720};
    const pid_t child = start_rehearsal(folder.path, window, {"--at", "2", "--paused"});
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for_picture(folder.path, "paused at bar 2, brightness 0.2", grey_near(window, 51)));

    run_in_folder(folder.path, "xdotool key Tab");
    run_in_folder(folder.path, "xdotool type 0.8");
    run_in_folder(folder.path, "xdotool key Return");
    EXPECT_TRUE(wait_for_picture(folder.path, "the new key's 0.8 on screen", grey_near(window, 204)));
    const std::string after = read_text(timeline);
    std::vector<std::string> added = lines_of(after);
    for (const std::string& line : lines_of(before)) {
        const auto at = std::find(added.begin(), added.end(), line);
        ASSERT_NE(at, added.end()) << "the line '" << line << "' is gone:\n" << after;
        added.erase(at);
    }
    ASSERT_EQ(added.size(), 1u) << after;
    EXPECT_EQ(added[0].rfind("2 ", 0), 0u) << added[0];
    EXPECT_NE(added[0].find("slide_brightness"), std::string::npos) << added[0];
    EXPECT_NE(added[0].find("0.8"), std::string::npos) << added[0];
    EXPECT_EQ(lines_of(after).size(), lines_of(before).size() + 1);

    run_in_folder(folder.path, "xdotool key ctrl+z");
    EXPECT_TRUE(wait_until([&] { return read_text(timeline) == before; })) << read_text(timeline);
    EXPECT_TRUE(wait_for_picture(folder.path, "undone: 0.2 again", grey_near(window, 51)));
    expect_escape_ends(folder.path, child);
    EXPECT_EQ(read_text(folder.path / "stderr.txt"), "");
}

// The waveform lane of a click track at 150 BPM (a click each 8 rows, 0.4 s): each click stands
// at a beat line of the panel's grid (the grid's column, give or take one for the encoder's
// smear), and nothing loud stands anywhere else. The playhead's column, drawn over the waveform,
// is left out.
TEST(RehearseEndToEnd, PanelWaveformShowsTheClicksOnTheBeatGrid) {
    TempDir folder("rehearse-waveform");
    constexpr int beats = 40;
    ASSERT_TRUE(make_show(folder.path, slide_timeline("0.2"), false));
    ASSERT_TRUE(write_click_mp3(show_music_path(folder.path), 0.4, beats));
    const Window window{960, 720};
    const pid_t child = start_rehearsal(folder.path, window, {"--at", "1", "--paused"});
    ASSERT_GE(child, 0);

    const PanelLayout layout = window.panel();
    TempoMap map;
    tempo_map_start(map, 8, 4, 0);
    const TimelineView view = view_opening(map, 32);
    const auto column_of_row = [&](double row) {
        return window.x() + static_cast<int>(std::floor(layout.axis_left + view_x_of_row(view, row, layout.axis_width)));
    };
    const int playhead = column_of_row(32);
    const int top = window.y() + static_cast<int>(layout.wave_top);
    const int bottom = window.y() + static_cast<int>(layout.band_top);
    const auto loud_columns = [&](const Picture& p) {
        std::vector<int> loud;  // columns where the waveform spans more than a quarter of its lane
        for (int x = window.x() + static_cast<int>(layout.axis_left);
             x < window.x() + static_cast<int>(layout.axis_left + layout.axis_width); ++x) {
            if (std::abs(x - playhead) <= 2) continue;
            int count = 0;
            for (int y = top; y < bottom; ++y) {
                const std::uint8_t* c = p.at(x, y);
                if (c[0] == panel_waveform_rgb[0] && c[1] == panel_waveform_rgb[1] && c[2] == panel_waveform_rgb[2]) ++count;
            }
            if (count > (bottom - top) / 4) loud.push_back(x);
        }
        return loud;
    };
    std::vector<int> loud;
    ASSERT_TRUE(wait_for_picture(folder.path, "the waveform drawn", [&](const Picture& p) {
        loud = loud_columns(p);
        return !loud.empty();
    }));
    std::vector<int> grid;  // the beats in view, from bar 1 on, but the one under the playhead
    for (int beat = 5; beat < beats && beat * 8 < view.first_row + view.rows_across; ++beat) grid.push_back(column_of_row(beat * 8));
    ASSERT_GT(grid.size(), 20u);
    EXPECT_EQ(clicks_off_the_grid(loud, grid, 1), std::vector<std::string>{});
    expect_escape_ends(folder.path, child);
}

namespace {

// The lines of `after` that `before` lacks, and those of `before` that `after` lacks, as sorted
// lists with every line's words joined by one space (alignment aside).
std::string words_of(const std::string& line) {
    std::string out;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = line.find(' ', at);
        out += (out.empty() ? "" : " ") + line.substr(at, end - at);
        at = end;
    }
    return out;
}

std::pair<std::vector<std::string>, std::vector<std::string>> line_changes(const std::string& before, const std::string& after) {
    std::vector<std::string> added = lines_of(after), removed;
    for (const std::string& line : lines_of(before)) {
        const auto at = std::find(added.begin(), added.end(), line);
        if (at == added.end()) removed.push_back(words_of(line));
        else added.erase(at);
    }
    for (std::string& line : added) line = words_of(line);
    std::sort(added.begin(), added.end());
    std::sort(removed.begin(), removed.end());
    return {added, removed};
}

}  // namespace

// Every key of the panel, one after another in one session, each with the change it makes to the
// text (lines added and removed against the text as it was at the start): Enter with a typed value
// adds a key (shaped as the key before it), I steps its shape, Right and Left step the playhead a
// row (keys that follow at once act where it went), Delete removes, Up and Down change the lane, a
// picture's name types on a picture lane; Enter on a repeat's key is refused (the next edit is the
// proof it was taken and refused); Ctrl+Z undoes every edit back to the very bytes, Ctrl+Y redoes;
// playing, T adds a key at the row on screen.
TEST(RehearseEndToEnd, PanelKeysEditTheTextOneLineAtATime) {
    TempDir folder("rehearse-panel-keys");
    const std::string before =
        "tempo 8 4\nscene 3 at 0\n0 slide_brightness 0.2\n0 slide_texture none\n0 slide_x 0\n0 slide_y 0\n0 slide_z 0\n"
        "repeat 2 every 1\n2 slide_z 1\ndone\nend at 400\n";
    ASSERT_TRUE(make_show(folder.path, before));
    const fs::path timeline = folder.path / "timeline.txt";
    const Window window{960, 720};
    const pid_t child = start_rehearsal(folder.path, window, {"--at", "2", "--paused"});
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for_picture(folder.path, "paused at bar 2", grey_near(window, 51)));
    using Lines = std::vector<std::string>;
    struct Step {
        const char* keys;  // xdotool's words
        Lines added, removed;
    };
    // Lanes of scene 3 from the top: slide_brightness, slide_y, slide_texture, slide_z, slide_x.
    const std::vector<Step> steps{
        {"key Tab type 0.8", {}, {}},
        {"key Return", {"2 slide_brightness 0.8"}, {}},
        {"key i", {"2 slide_brightness 0.8 linear"}, {}},
        {"key Right type 0.5", {"2 slide_brightness 0.8 linear"}, {}},
        {"key Return", {"2 slide_brightness 0.8 linear", "2+1 slide_brightness 0.5 linear"}, {}},
        {"key Left Delete", {"2+1 slide_brightness 0.5 linear"}, {}},
        {"key Down Down type screen2", {"2+1 slide_brightness 0.5 linear"}, {}},
        {"key Return", {"2 slide_texture screen2", "2+1 slide_brightness 0.5 linear"}, {}},
        // slide_z's key at bar 2 comes from the repeat: refused; then slide_x's is added.
        {"key Down type 3", {"2 slide_texture screen2", "2+1 slide_brightness 0.5 linear"}, {}},
        {"key Return Down type 0.25", {"2 slide_texture screen2", "2+1 slide_brightness 0.5 linear"}, {}},
        {"key Return", {"2 slide_texture screen2", "2 slide_x 0.25", "2+1 slide_brightness 0.5 linear"}, {}},
        {"key ctrl+z", {"2 slide_texture screen2", "2+1 slide_brightness 0.5 linear"}, {}},
        {"key ctrl+z", {"2+1 slide_brightness 0.5 linear"}, {}},
        {"key ctrl+z", {"2 slide_brightness 0.8 linear", "2+1 slide_brightness 0.5 linear"}, {}},
        {"key ctrl+z", {"2 slide_brightness 0.8 linear"}, {}},
        {"key ctrl+z", {"2 slide_brightness 0.8"}, {}},
        {"key ctrl+z", {}, {}},
        {"key ctrl+y", {"2 slide_brightness 0.8"}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        run_in_folder(folder.path, std::string("xdotool ") + step.keys);
        const std::pair<Lines, Lines> wanted{step.added, step.removed};
        EXPECT_TRUE(wait_until([&] { return line_changes(before, read_text(timeline)) == wanted; }))
            << read_text(timeline);
    }
    run_in_folder(folder.path, "xdotool key ctrl+z");
    EXPECT_TRUE(wait_until([&] { return read_text(timeline) == before; })) << read_text(timeline);
    // slide_z's repeated key is where it was all along.
    EXPECT_NE(read_text(timeline).find("\n2 slide_z 1\n"), std::string::npos);

    // Playing, T taps a key onto the selected lane (slide_x) at the row on screen.
    run_in_folder(folder.path, "xdotool key space");
    run_in_folder(folder.path, "xdotool key t");
    EXPECT_TRUE(wait_until([&] {
        const auto [added, removed] = line_changes(before, read_text(timeline));
        return added.size() == 1 && added[0].find(" slide_x ") != std::string::npos && removed.empty();
    })) << read_text(timeline);
    expect_escape_ends(folder.path, child);
}

// The panel's mouse, paused on bar 0 of a show whose slide_brightness holds 0.2 until bar 2 and
// 0.8 from there: a click on the waveform moves the picture there and back; a right-click on the
// key at bar 2 makes it linear; dragging it a beat later moves its line's time to 2:1 (snapped to
// the beat, its value kept); a double-click in the lane at bar 4 adds a key there; Ctrl+Z, without
// Tab, takes each back. Places on screen come from the panel's layout and opening view.
TEST(RehearseEndToEnd, PanelMouseScrubsAndEditsKeys) {
    TempDir folder("rehearse-panel-mouse");
    const std::string before =
        "tempo 8 4\nscene 3 at 0\n0 slide_brightness 0.2\n2 slide_brightness 0.8\n0 slide_texture none\n0 slide_x 0\n"
        "0 slide_y 0\n0 slide_z 0\nend at 400\n";
    ASSERT_TRUE(make_show(folder.path, before));
    const fs::path timeline = folder.path / "timeline.txt";
    const Window window{960, 720};
    const pid_t child = start_rehearsal(folder.path, window, {"--at", "0", "--paused"});
    ASSERT_GE(child, 0);
    ASSERT_TRUE(wait_for_picture(folder.path, "paused at bar 0, brightness 0.2", grey_near(window, 51)));

    const PanelLayout layout = window.panel();
    const auto x_of_row = [&](double row) { return window.x_of_row(0, row); };
    const std::string wave_y = std::to_string(window.y() + static_cast<int>((layout.wave_top + layout.band_top) / 2));
    // The middle of the first lane, slide_brightness.
    const std::string lane_y = std::to_string(window.y() + static_cast<int>(layout.lanes_top + panel_lane_height(layout, 5) / 2));
    const auto mouse = [&](const std::string& actions) { run_in_folder(folder.path, "xdotool " + actions); };

    mouse("mousemove " + x_of_row(80) + " " + wave_y + " click 1");
    EXPECT_TRUE(wait_for_picture(folder.path, "scrubbed to 2:2", grey_near(window, 204)));
    mouse("mousemove " + x_of_row(32) + " " + wave_y + " click 1");
    EXPECT_TRUE(wait_for_picture(folder.path, "scrubbed to bar 1", grey_near(window, 51)));

    using Lines = std::vector<std::string>;
    const auto changes_are = [&](const Lines& added, const Lines& removed) {
        return wait_until([&] { return line_changes(before, read_text(timeline)) == std::make_pair(added, removed); });
    };
    mouse("mousemove " + x_of_row(64) + " " + lane_y + " click 3");
    EXPECT_TRUE(changes_are({"2 slide_brightness 0.8 linear"}, {"2 slide_brightness 0.8"})) << read_text(timeline);
    mouse("mousemove " + x_of_row(64) + " " + lane_y + " mousedown 1");
    for (const double row : {65.0, 67.0, 70.0, 72.0}) mouse("mousemove " + x_of_row(row) + " " + lane_y);
    mouse("mouseup 1");
    EXPECT_TRUE(changes_are({"2:1 slide_brightness 0.8 linear"}, {"2 slide_brightness 0.8"})) << read_text(timeline);
    mouse("mousemove " + x_of_row(128) + " " + lane_y + " click --repeat 2 --delay 60 1");
    EXPECT_TRUE(wait_until([&] {
        const auto [added, removed] = line_changes(before, read_text(timeline));
        return added.size() == 2 && added[0] == "2:1 slide_brightness 0.8 linear" &&
               added[1].rfind("4 slide_brightness ", 0) == 0 && removed == Lines{"2 slide_brightness 0.8"};
    })) << read_text(timeline);
    for (int undo = 0; undo < 3; ++undo) mouse("key ctrl+z");
    EXPECT_TRUE(wait_until([&] { return read_text(timeline) == before; })) << read_text(timeline);
    expect_escape_ends(folder.path, child);
}

// Alt and Shift with the mouse, on a show whose music clicks every 0.35 s (every 7 rows) under a
// grid of 0.4 s beats: the key at bar 2 dragged with Alt to just past row 70 goes to the click's
// row 70 (2:1-2), not the beat (2:1) nor the row under the pointer (2:1-1), also when Alt is let go
// with the button; Shift and a drag along the ruler by 10 rows puts bar 0 half a second into the
// music; Ctrl+Z takes both back.
TEST(RehearseEndToEnd, PanelAltSnapsToOnsetsAndShiftDragsBarZero) {
    TempDir folder("rehearse-panel-modifiers");
    const std::string before =
        "tempo 8 4\nscene 3 at 0\n0 slide_brightness 0.2\n2 slide_brightness 0.8\n0 slide_texture none\n0 slide_x 0\n"
        "0 slide_y 0\n0 slide_z 0\nend at 400\n";
    ASSERT_TRUE(make_show(folder.path, before, false));
    ASSERT_TRUE(write_click_mp3(show_music_path(folder.path), 0.35, 40));
    const fs::path timeline = folder.path / "timeline.txt";
    const Window window{960, 720};
    const pid_t child = start_rehearsal(folder.path, window, {"--at", "0", "--paused"});
    ASSERT_GE(child, 0);

    const PanelLayout layout = window.panel();
    const auto x_of_row = [&](double row) { return window.x_of_row(0, row); };
    const std::string lane_y = std::to_string(window.y() + static_cast<int>(layout.lanes_top + panel_lane_height(layout, 5) / 2));
    const std::string ruler_y = std::to_string(window.y() + static_cast<int>(layout.ruler_top + 5));
    const auto mouse = [&](const std::string& actions) { run_in_folder(folder.path, "xdotool " + actions); };
    // The onsets' green ticks under the waveform: the music decoded and its onsets found.
    ASSERT_TRUE(wait_for_picture(folder.path, "the onsets drawn", [&](const Picture& p) {
        const int y = window.y() + static_cast<int>(layout.band_top) - 3;
        for (int x = window.x() + static_cast<int>(layout.axis_left); x < window.x() + window.width; ++x)
            if (p.at(x, y)[1] > 200 && p.at(x, y)[0] < 170 && p.at(x, y)[2] < 180) return true;
        return false;
    }));

    using Lines = std::vector<std::string>;
    const auto changes_are = [&](const Lines& added, const Lines& removed) {
        return wait_until([&] { return line_changes(before, read_text(timeline)) == std::make_pair(added, removed); });
    };
    mouse("mousemove " + x_of_row(64) + " " + lane_y + " keydown alt mousedown 1");
    for (const double row : {65.0, 67.0, 69.0, 70.6}) mouse("mousemove " + x_of_row(row) + " " + lane_y);
    mouse("mouseup 1 keyup alt");
    EXPECT_TRUE(changes_are({"2:1-2 slide_brightness 0.8"}, {"2 slide_brightness 0.8"})) << read_text(timeline);

    mouse("mousemove " + x_of_row(40) + " " + ruler_y + " keydown shift mousedown 1");
    for (const double row : {42.0, 46.0, 50.0}) mouse("mousemove " + x_of_row(row) + " " + ruler_y);
    mouse("mouseup 1 keyup shift");
    double bar_zero = -1;
    EXPECT_TRUE(wait_until([&] {
        const std::string text = read_text(timeline);
        return std::sscanf(text.c_str(), "tempo 8 4 from %lf s", &bar_zero) == 1;
    })) << read_text(timeline);
    EXPECT_NEAR(bar_zero, 0.5, 0.02);  // 10 rows, to the pixel
    for (int undo = 0; undo < 2; ++undo) mouse("key ctrl+z");
    EXPECT_TRUE(wait_until([&] { return read_text(timeline) == before; })) << read_text(timeline);
    expect_escape_ends(folder.path, child);
}
