// The rehearsal's reloader against real files in a temporary show folder: a save of the seven
// track files taken once, whole, a watch that fails (or whose folder goes away) said so and
// started again, and music of each kind reloaded.
#include "tools/rehearse/rehearse_reload.h"
#include "tools/rehearse/timeline_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "platform/music_source.h"
#include "tests/support/in_temp_dir.h"
#include "tests/support/media_fixtures.h"
#include "timeline/track_catalogue.h"

namespace {

using ReloadTest = InTempDir;

constexpr std::int32_t hold = static_cast<std::int32_t>(Interpolation::Hold);

// Results collected until `done` says enough, or five seconds have passed.
std::vector<ReloadResult> take_until(Reloader& reloader, const std::function<bool(const std::vector<ReloadResult>&)>& done) {
    std::vector<ReloadResult> all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done(all) && std::chrono::steady_clock::now() < until) {
        for (ReloadResult& result : reload_take(reloader)) all.push_back(std::move(result));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return all;
}

std::size_t count_of(const std::vector<ReloadResult>& results, ReloadKind kind) {
    std::size_t n = 0;
    for (const ReloadResult& result : results) n += result.kind == kind;
    return n;
}

// Writes the seven track files one at a time, the way a tool run once per file does, each
// holding its track's index plus `base` as its one value.
void save_track_set(const std::filesystem::path& folder, float base, int gap_ms) {
    for (std::size_t i = 0; i < track_names.size(); ++i) {
        const Keyframe keys[] = {{0, base + static_cast<float>(i), hold}};
        ASSERT_TRUE(write_track(folder, track_names[i], keys));
        std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    }
}

void expect_whole_set(const ReloadResult& result, float base) {
    EXPECT_TRUE(result.error.empty()) << result.error;
    for (std::size_t i = 0; i < track_names.size(); ++i) {
        ASSERT_EQ(result.timeline.tracks[i].size(), 1u) << track_names[i];
        EXPECT_EQ(result.timeline.tracks[i][0].value, base + static_cast<float>(i)) << track_names[i];
    }
}

}  // namespace

// Seven files written 60 ms apart (a tool started for each) come back as one timeline, whole.
TEST_F(ReloadTest, TrackFilesSavedOneByOneAreTakenOnceWhole) {
    std::string error;
    Reloader* reloader = reload_start({"", music_file_path, 44100}, error);
    ASSERT_NE(reloader, nullptr) << error;
    save_track_set(dir_, 10.0f, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // more than the worker waits
    const std::vector<ReloadResult> results = take_until(*reloader, [](const auto& r) { return !r.empty(); });
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].kind, ReloadKind::Timeline);
    expect_whole_set(results[0], 10.0f);
}

// A timeline that is a link is saved in the file it names, and that save is taken.
TEST_F(ReloadTest, ASaveOfATimelineThatIsALinkIsTaken) {
    const std::string text = "tempo 8 4\nscene 3 at 0\n0 slide_brightness 1\nend at 1\n";
    std::filesystem::create_directory("real");
    ASSERT_TRUE(write_text("real/timeline.txt", text));
    std::filesystem::create_symlink("real/timeline.txt", "timeline.txt");
    std::string error;
    Reloader* reloader = reload_start({"timeline.txt", music_file_path, 44100}, error);
    ASSERT_NE(reloader, nullptr) << error;
    ASSERT_TRUE(write_timeline_file("timeline.txt", "tempo 8 4\nscene 3 at 0\n0 slide_brightness 0.5\nend at 1\n", error))
        << error;
    ASSERT_TRUE(std::filesystem::is_symlink("timeline.txt"));
    const auto taken = [](const std::vector<ReloadResult>& all) {
        for (const ReloadResult& r : all)
            if (r.kind == ReloadKind::Timeline && r.error.empty() && !r.timeline.tracks[1].empty() &&
                r.timeline.tracks[1][0].value == 0.5f)
                return true;
        return false;
    };
    EXPECT_TRUE(taken(take_until(*reloader, taken)));
}

// A watch that fails is said to have failed, then to watch again; everything is reloaded then,
// since a change may have gone unseen (here the save that met the failed watch), and later saves
// are taken as before.
TEST_F(ReloadTest, AFailedWatchSaysSoAndWatchesAgain) {
    std::string error;
    Reloader* reloader = reload_start({"", music_file_path, 44100}, error);
    ASSERT_NE(reloader, nullptr) << error;
    reload_break_watch(*reloader);
    save_track_set(dir_, 20.0f, 0);
    const std::vector<ReloadResult> results =
        take_until(*reloader, [](const auto& r) { return count_of(r, ReloadKind::Timeline) > 0; });
    ASSERT_GE(results.size(), 3u);
    EXPECT_EQ(results[0].kind, ReloadKind::Watch);
    EXPECT_NE(results[0].error.find("live reload stopped"), std::string::npos) << results[0].error;
    EXPECT_EQ(results[1].kind, ReloadKind::Watch);
    EXPECT_EQ(results[1].error, "");
    EXPECT_EQ(count_of(results, ReloadKind::Picture), 0u) << "no picture is there to reload";
    EXPECT_EQ(count_of(results, ReloadKind::Music), 0u) << "no music is there to reload";
    ASSERT_EQ(results.back().kind, ReloadKind::Timeline);
    expect_whole_set(results.back(), 20.0f);

    save_track_set(dir_, 30.0f, 0);
    const std::vector<ReloadResult> later =
        take_until(*reloader, [](const auto& r) { return count_of(r, ReloadKind::Timeline) > 0; });
    ASSERT_EQ(later.size(), 1u);
    expect_whole_set(later[0], 30.0f);
}

// res/ removed (or moved away) while the rehearsal plays, then made again, as a script that
// rebuilds the show folder does: the reloader says it stopped, watches the new res/ once it is
// there, says so and reloads, and takes later saves into it. Each way twice, on one reloader.
TEST_F(ReloadTest, AResFolderRemovedAndMadeAgainIsWatchedAgain) {
    std::string error;
    Reloader* reloader = reload_start({"", music_file_path, 44100}, error);
    ASSERT_NE(reloader, nullptr) << error;
    const auto stopped = [](const std::vector<ReloadResult>& r) {
        return std::any_of(r.begin(), r.end(), [](const ReloadResult& result) {
            return result.kind == ReloadKind::Watch && result.error.find("res/") != std::string::npos;
        });
    };
    const auto watching_and_reloaded = [](const std::vector<ReloadResult>& r) {
        const auto back = std::find_if(r.begin(), r.end(), [](const ReloadResult& result) {
            return result.kind == ReloadKind::Watch && result.error.empty();
        });
        return std::any_of(back, r.end(), [](const ReloadResult& result) { return result.kind == ReloadKind::Timeline; });
    };
    const std::filesystem::path res = dir_ / "res";
    const std::filesystem::path moved = dir_ / "res.old";
    float base = 50.0f;
    for (const bool rename : {false, true, false, true}) {
        SCOPED_TRACE(rename ? "moved away" : "removed");
        if (rename) std::filesystem::rename(res, moved);
        else std::filesystem::remove_all(res);
        const std::vector<ReloadResult> gone = take_until(*reloader, stopped);
        ASSERT_TRUE(stopped(gone)) << "the lost watch was not reported";
        EXPECT_NE(gone.back().error.find("live reload stopped"), std::string::npos) << gone.back().error;

        std::filesystem::create_directory(res);
        const std::vector<ReloadResult> back = take_until(*reloader, watching_and_reloaded);
        ASSERT_TRUE(watching_and_reloaded(back)) << "res/ was not watched again";

        save_track_set(dir_, base, 0);
        const std::vector<ReloadResult> later =
            take_until(*reloader, [](const auto& r) { return count_of(r, ReloadKind::Timeline) > 0; });
        ASSERT_EQ(later.size(), 1u);
        expect_whole_set(later[0], base);
        if (rename) std::filesystem::remove_all(moved);
        base += 10.0f;
    }
}

// Music saved while the rehearsal plays is opened as the show opens it, by its content under the
// music's name: an Ogg Vorbis and a WAV at 48 kHz come back as sources of their length at the
// player's rate, loaded whole; a FLAC comes back as an error and no source.
TEST_F(ReloadTest, MusicOfEachKindThatPlaysIsReloaded) {
    std::string error;
    Reloader* reloader = reload_start({"", music_file_path, 44100}, error);
    ASSERT_NE(reloader, nullptr) << error;
    std::vector<float> tone;
    for (int i = 0; i < 48000; ++i) tone.push_back(static_cast<float>(0.3 * std::sin(i * 0.05)));
    WavFixture wav;
    wav.rate_hz = 48000;
    wav.channels = 1;
    wav.samples.assign(tone.begin(), tone.end());
    tone.resize(22050);
    std::vector<std::uint8_t> flac = {'f', 'L', 'a', 'C', 0, 0, 0, 0x22};
    flac.resize(20000, 0xFF);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int64_t frames;  // -1: refused
    } cases[] = {
        {"Ogg Vorbis, 0.5 s at 44.1 kHz", encode_ogg_vorbis(44100, 1, tone), 22050},
        {"WAV, 1 s at 48 kHz", encode_wav(wav), 44100},
        {"FLAC", flac, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_bytes(music_file_path, c.bytes));
        // The reload of this file, told by what it made (a reload of the one before may still come).
        const auto this_file = [&c](const ReloadResult& r) {
            if (r.kind != ReloadKind::Music) return false;
            return c.frames < 0 ? r.music == nullptr : r.music && music_source_length_frames(*r.music) == c.frames;
        };
        std::vector<ReloadResult> results =
            take_until(*reloader, [&](const auto& r) { return std::any_of(r.begin(), r.end(), this_file); });
        const auto music = std::find_if(results.begin(), results.end(), this_file);
        ASSERT_NE(music, results.end()) << "no reload of this file";
        if (c.frames < 0) EXPECT_EQ(music->error, std::string(music_file_path) + ": cannot be opened as music");
        else EXPECT_EQ(music->error, "");
        for (ReloadResult& r : results) music_source_close(r.music);
    }
}
