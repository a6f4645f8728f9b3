// The tempo detection on songs played by the default show's synthesizer, each a few seconds of
// drums, bass and chords from a known tempo map: the tempo lines it writes must hold the tempo
// within 0.05 BPM, the beats a bar, bar 0 within 8 ms and each change of tempo or metre at its
// bar, and no change where the music has none. Music with no beat gets no tempo line, and says
// why. zeppelund-timeline --tempo, run as a process on an MP3, prints the lines and writes them
// into a timeline, every other byte kept.
#include "tools/tempo_detection/tempo_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/show_music/synth.h"
#include "tools/tempo_detection/tempo_lines.h"
#include "tools/tempo_detection/tempo_onsets.h"

namespace {

constexpr int rate = 44100;

struct Section {
    int from_bar;
    double bpm;
    int beats_per_bar = 0;  // 0: the song's
};

enum class Style { rock, waltz, four };

struct Song {
    const char* name;
    Style style;
    int beats_per_bar;
    std::vector<Section> sections;
    int bars;
    double lead_seconds;  // silence before bar 0, or the free intro's time
    std::vector<double> free_intro = {};  // chords struck out of time before bar 0, in seconds
};

int metre_of(const Song& song, const Section& section) {
    return section.beats_per_bar ? section.beats_per_bar : song.beats_per_bar;
}

struct Beat {
    double seconds;
    int bar, position, beats_in_bar;
};

// Each beat from bar 0 on by the song's tempo map, and where the song ends.
std::vector<Beat> beats_of(const Song& song) {
    std::vector<Beat> beats;
    double t = song.lead_seconds;
    std::size_t s = 0;
    for (int bar = 0; bar < song.bars; ++bar) {
        while (s + 1 < song.sections.size() && bar >= song.sections[s + 1].from_bar) ++s;
        const int metre = metre_of(song, song.sections[s]);
        for (int b = 0; b < metre; ++b) {
            beats.push_back({t, bar, b, metre});
            t += 60 / song.sections[s].bpm;
        }
    }
    beats.push_back({t, song.bars, 0, 0});
    return beats;
}

std::vector<double> beat_times(const Song& song) {
    std::vector<double> times;
    for (const Beat& b : beats_of(song)) times.push_back(b.seconds);
    return times;
}

// The song as 16-bit stereo: kick, snare or clap and hats on the beats, a bass note on each, a
// chord that changes every bar.
std::vector<std::int16_t> play_stereo(const Song& song) {
    const std::vector<Beat> places = beats_of(song);
    const std::vector<double> beats = beat_times(song);
    const auto frame = [](double seconds) { return static_cast<std::int64_t>(std::llround(seconds * rate)); };
    Mix mix = make_mix(rate, frame(beats.back() + 1.5));
    SynthPatch bass;
    bass.cutoff = 400;
    bass.decay = 0.15f;
    bass.sustain = 0.3f;
    SynthPatch chord;
    chord.attack = 0.01f;
    chord.cutoff = 1800;
    const float roots[] = {45, 41, 48, 43};
    const float third[] = {3, 4, 4, 4};
    for (std::size_t k = 0; k + 1 < beats.size(); ++k) {
        const int bar = places[k].bar, position = places[k].position, beats_in_bar = places[k].beats_in_bar;
        const std::int64_t at = frame(beats[k]), length = frame(beats[k + 1]) - at;
        const float root = roots[bar % 4];
        switch (song.style) {
        case Style::rock:
            if (position % 2 == 0) add_kick(mix, at, 0.9f);
            else add_snare(mix, at, 0.7f);
            add_hat(mix, at, 0.3f, false, 0.2f);
            add_hat(mix, at + length / 2, 0.2f, false, 0.2f);
            break;
        case Style::four:
            add_kick(mix, at, 0.9f);
            if (position % 2 == 1) add_clap(mix, at, 0.6f);
            add_hat(mix, at + length / 2, 0.12f, true, -0.2f);
            break;
        case Style::waltz:
            if (position == 0) add_kick(mix, at, 0.8f);
            else add_hat(mix, at, 0.3f, false, 0.1f);
            break;
        }
        add_synth_note(mix, at, length * 3 / 4, root - 12, bass, Voice{0.5f, 0, 0, 0});
        if (position == 0 || song.style == Style::waltz) {
            for (const float step : {0.0f, third[bar % 4], 7.0f})
                add_synth_note(mix, at, (position == 0 && song.style != Style::waltz ? length * beats_in_bar : length) - 200,
                               root + 12 + step, chord, Voice{position == 0 ? 0.25f : 0.12f, 0, 0, 0.1f});
        }
    }
    for (const double at : song.free_intro)
        for (const float pitch : {57.0f, 60.0f, 64.0f})
            add_synth_note(mix, frame(at), rate / 2, pitch + static_cast<float>(std::fmod(at * 7, 5.0)), chord, Voice{0.3f, 0, 0, 0.2f});
    return mixdown(mix, rate / 4, 0.2f, 0.8f);
}

std::vector<float> play(const Song& song) {
    const std::vector<std::int16_t> stereo = play_stereo(song);
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 65536.0f;
    return mono;
}

}  // namespace

TEST(TempoDetection, FindsTheTempoBarZeroTheMetreAndTheChangesOfSongsWithKnownTempoMaps) {
    const Song songs[] = {
        {"rock at a tempo between whole beats, 0.75 s in", Style::rock, 4, {{0, 127.98}}, 16, 0.75},
        {"a waltz", Style::waltz, 3, {{0, 96}}, 16, 0},
        {"four on the floor", Style::four, 4, {{0, 124}}, 16, 0.2},
        {"rock that changes tempo at bar 8", Style::rock, 4, {{0, 110}, {8, 132}}, 18, 0.1},
        {"a waltz that turns to four beats a bar at bar 8", Style::waltz, 3, {{0, 100}, {8, 100, 4}}, 16, 0.3},
    };
    for (const Song& song : songs) {
        SCOPED_TRACE(song.name);
        const std::vector<float> samples = play(song);
        const TempoDetection found = tempo_detect(samples.data(), samples.size(), rate);
        ASSERT_EQ(found.why_not, "");
        ASSERT_EQ(found.sections.size(), song.sections.size()) << tempo_lines(found)[0];
        EXPECT_NEAR(found.sections[0].from_seconds, song.lead_seconds, 0.008);
        for (std::size_t s = 0; s < song.sections.size(); ++s) {
            EXPECT_EQ(found.sections[s].from_bar, song.sections[s].from_bar);
            EXPECT_EQ(found.sections[s].beats_per_bar, metre_of(song, song.sections[s]));
            EXPECT_NEAR(found.sections[s].bpm, song.sections[s].bpm, 0.05);
        }
        // Every beat of the written lines within 20 ms of the song's, at its place in its bar.
        const std::vector<Beat> truth = beats_of(song);
        for (std::size_t k = 0; k + 1 < truth.size(); ++k) {
            std::size_t s = 0;
            while (s + 1 < found.sections.size() && truth[k].bar >= found.sections[s + 1].from_bar) ++s;
            const TempoFoundSection& section = found.sections[s];
            const double beat = static_cast<double>((truth[k].bar - section.from_bar) * section.beats_per_bar + truth[k].position);
            ASSERT_NEAR(section.from_seconds + beat * 60 / section.bpm, truth[k].seconds, 0.02) << "beat " << k;
        }
    }
}

TEST(TempoDetection, WritesTheLinesAsTheTimelineDoes) {
    const Song song{"rock", Style::rock, 4, {{0, 110}, {8, 132}}, 18, 0.1};
    const std::vector<float> samples = play(song);
    const TempoDetection found = tempo_detect(samples.data(), samples.size(), rate);
    const std::vector<std::string> lines = tempo_lines(found);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "tempo 132 bpm 4 at 8");
    EXPECT_EQ(lines[0].rfind("tempo 110 bpm 4 from 0.", 0), 0u) << lines[0];
    const std::vector<std::string> comments = tempo_comment_lines(found);
    ASSERT_GE(comments.size(), 3u);
    for (const std::string& c : comments) EXPECT_EQ(c.rfind("# ", 0), 0u) << c;
    EXPECT_NE(comments[0].find(lines[0] + ": sure"), std::string::npos) << comments[0];

    // A change of metre is a line of its own at the same tempo, its comment saying how sure.
    const Song metres{"a waltz with four bars of four", Style::waltz, 3, {{0, 118}, {6, 118, 4}, {10, 118, 3}}, 16, 0};
    const std::vector<float> played = play(metres);
    const TempoDetection changes = tempo_detect(played.data(), played.size(), rate);
    const std::vector<std::string> metre_lines = tempo_lines(changes);
    ASSERT_EQ(metre_lines.size(), 3u);
    EXPECT_EQ(metre_lines[1], "tempo 118 bpm 4 at 6");
    EXPECT_EQ(metre_lines[2], "tempo 118 bpm 3 at 10");
    const std::vector<std::string> metre_comments = tempo_comment_lines(changes);
    ASSERT_GE(metre_comments.size(), 4u);
    EXPECT_EQ(metre_comments[0].find("beats a bar from here"), std::string::npos) << metre_comments[0];
    EXPECT_NE(metre_comments[1].find(metre_lines[1] + ": "), std::string::npos) << metre_comments[1];
    EXPECT_NE(metre_comments[1].find("; 4 beats a bar from here: "), std::string::npos) << metre_comments[1];
    EXPECT_NE(metre_comments[2].find("; 3 beats a bar from here: "), std::string::npos) << metre_comments[2];
}

// A free intro (chords struck out of time) before the beat sets in: bar 0 where the beat starts,
// and a comment line that names the intro's stretch for timing by ear.
TEST(TempoDetection, AFreeIntroIsNamedAndBarZeroIsWhereTheBeatStarts) {
    Song song{"free intro", Style::rock, 4, {{0, 118}}, 16, 7.0};
    song.free_intro = {0.05, 1.3, 2.1, 3.7, 4.4, 5.9};
    const std::vector<float> samples = play(song);
    const TempoDetection found = tempo_detect(samples.data(), samples.size(), rate);
    ASSERT_EQ(found.sections.size(), 1u) << tempo_lines(found)[0];
    EXPECT_NEAR(found.sections[0].from_seconds, 7.0, 0.008);
    EXPECT_NEAR(found.sections[0].bpm, 118, 0.05);
    bool named = false;
    for (const std::string& c : tempo_comment_lines(found))
        named = named || (c.rfind("# no steady beat from ", 0) == 0 && c.find("(before bar 0)") != std::string::npos);
    EXPECT_TRUE(named);
    ASSERT_FALSE(found.unsteady.empty());
    EXPECT_LT(found.unsteady.front().from_seconds, 2.0);
    EXPECT_LE(found.unsteady.front().to_seconds, 7.0);
}

// The onset curves fed a piece at a time, in pieces of every size, are the curves of the whole.
TEST(TempoDetection, TheOnsetCurvesAreTheSameHoweverTheSamplesAreCut) {
    const Song song{"rock", Style::rock, 4, {{0, 131}}, 4, 0.3};
    const std::vector<float> samples = play(song);
    const TempoOnsetCurves whole = tempo_onset_curves(samples.data(), samples.size(), rate);
    TempoOnsetStream* stream = tempo_onsets_begin(rate);
    std::size_t at = 0;
    for (std::size_t piece = 1; at < samples.size(); piece = piece * 3 % 5000 + 1) {
        const std::size_t take = std::min(piece, samples.size() - at);
        tempo_onsets_add(*stream, samples.data() + at, take);
        at += take;
    }
    const TempoOnsetCurves cut = tempo_onsets_finish(stream);
    ASSERT_GT(whole.flux.size(), 100u);
    EXPECT_EQ(cut.flux, whole.flux);
    EXPECT_EQ(cut.low_flux, whole.low_flux);
    EXPECT_EQ(cut.high_flux, whole.high_flux);
    EXPECT_EQ(cut.chroma, whole.chroma);
    ASSERT_EQ(cut.onsets.size(), whole.onsets.size());
    for (std::size_t i = 0; i < cut.onsets.size(); ++i) EXPECT_EQ(cut.onsets[i].seconds, whole.onsets[i].seconds);
    ASSERT_GE(whole.onsets.size(), 16u);  // a kick or snare on each of the 16 beats at least
}

TEST(TempoDetection, MusicWithoutABeatGetsNoTempoLine) {
    std::vector<float> silence(static_cast<std::size_t>(20 * rate), 0.0f);
    std::vector<float> noise(silence.size());
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    for (float& x : noise) x = gauss(random);
    const std::vector<float> short_clip(static_cast<std::size_t>(rate / 2), 0.5f);
    for (const std::vector<float>* samples : std::vector<const std::vector<float>*>{&silence, &noise, &short_clip}) {
        const TempoDetection found = tempo_detect(samples->data(), samples->size(), rate);
        EXPECT_TRUE(tempo_lines(found).empty()) << tempo_lines(found)[0];
        EXPECT_NE(found.why_not, "");
        ASSERT_EQ(tempo_comment_lines(found).size(), 1u);
        EXPECT_EQ(tempo_comment_lines(found)[0], "# no tempo found: " + found.why_not);
    }
    EXPECT_TRUE(tempo_lines(tempo_detect(nullptr, 0, rate)).empty());
}

TEST(TempoDetection, TheCommandPrintsTheLinesAndWritesThemIntoATimeline) {
    const Song song{"rock", Style::rock, 4, {{0, 110}, {8, 132}}, 18, 0.1};
    TempDir folder("tempo_command");
    ASSERT_TRUE(write_wav(folder / "song.wav", rate, 2, play_stereo(song)));
    ASSERT_TRUE(lame_encode(folder / "song.wav", folder / "song.mp3"));
    const std::string rest = "scene 0 at 0   # the card\n0 card_brightness 0\n8 card_brightness 1\nend at 16\n";
    ASSERT_TRUE(write_text(folder / "timeline.txt", "# mine\ntempo 120 bpm 4   # a guess\n" + rest));
    const CommandResult printed = run_in_folder(folder.path, "'" ZEPPELUND_TIMELINE "' --tempo song.mp3");
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.output.rfind("tempo 110 bpm 4 from 0.", 0), 0u) << printed.output;
    EXPECT_NE(printed.output.find("\ntempo 132 bpm 4 at 8\n# "), std::string::npos) << printed.output;

    const CommandResult written = run_in_folder(folder.path, "'" ZEPPELUND_TIMELINE "' --tempo song.mp3 --timeline timeline.txt");
    EXPECT_EQ(written.status, 0) << written.output;
    EXPECT_NE(written.output.find("timeline.txt:2: the tempo lines written"), std::string::npos) << written.output;
    const std::string first = printed.output.substr(0, printed.output.find('\n'));
    EXPECT_EQ(read_text(folder / "timeline.txt"), "# mine\n" + first + " # a guess\ntempo 132 bpm 4 at 8\n" + rest);
    const CommandResult again = run_in_folder(folder.path, "'" ZEPPELUND_TIMELINE "' --tempo song.mp3 --timeline timeline.txt");
    EXPECT_NE(again.output.find("timeline.txt: its tempo lines are these already"), std::string::npos) << again.output;

    const CommandResult missing = run_in_folder(folder.path, "'" ZEPPELUND_TIMELINE "' --tempo nothing.ogg 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot decode 'nothing.ogg'"), std::string::npos) << missing.output;
}
