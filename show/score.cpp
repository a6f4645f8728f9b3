// The score of the default show: "Zeppelund" by Tovrel, 150 BPM in A minor, 88 bars (2:20.8).
// At 150 BPM a beat is 0.4 s, 8 rows of the timeline; a bar is 32 rows, so the timeline in
// show/timeline.txt can place its scene changes on the bar lines counted here.
//
//   bars  0-7   intro      pads opening up, a soft arpeggio from bar 4, a riser into bar 8
//   bars  8-15  build-up   kick and bass come in, the bass filter opens, a snare roll
//   bars 16-31  drop       clap, hats, offbeat bass, the lead's two phrases
//   bars 32-39  break      a darker progression, plucks through the delay, a heartbeat kick
//   bars 40-47  build-up   snare roll from quarters to sixteenths, riser
//   bars 48-63  drop       both phrases again with the arpeggio on top
//   bars 64-71  climax     the lead doubled a sixth below, open hats
//   bars 72-79  breakdown  kick and hats only, the lead soft and far away
//   bars 80-87  ending     the drums stop, a last A minor chord fades out
#include "show/score.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "tools/show_music/synth.h"

namespace {

constexpr int rate = show_music_rate;
constexpr std::int64_t beat = rate * 60 / 150;  // 17640 samples, 8 rows of 2205
constexpr std::int64_t step = beat / 4;         // a sixteenth
constexpr std::int64_t bar = beat * 4;
constexpr int bar_count = show_music_bars;
static_assert(bar * bar_count == show_music_frames);

std::int64_t at(int bar_index, int sixteenth = 0) { return bar_index * bar + sixteenth * step; }

struct Chord {
    int bass;                 // midi note of the bass
    std::array<int, 4> pad;   // the pad's voicing
};

constexpr Chord am{45, {57, 60, 64, 69}};
constexpr Chord f{41, {53, 57, 60, 65}};
constexpr Chord c{48, {55, 60, 64, 67}};
constexpr Chord g{43, {55, 59, 62, 67}};
constexpr Chord dm{38, {50, 53, 57, 62}};
constexpr Chord e{40, {52, 56, 59, 64}};

Chord chord_of(int b) {
    if (b >= 32 && b < 40) {
        constexpr std::array<Chord, 4> dark{dm, am, f, e};
        return dark[static_cast<std::size_t>(b % 4)];
    }
    constexpr std::array<Chord, 4> main_loop{am, f, c, g};
    return main_loop[static_cast<std::size_t>(b % 4)];
}

// Sixteen steps a bar: a note name with octave starts a note, "-" holds it, "." rests.
using BarLine = std::string_view;
constexpr std::array<BarLine, 4> phrase_a{
    "E5 - - E5 - - D5 - C5 - - - A4 - C5 -",
    "D5 - - C5 - - A4 - - - G4 - A4 - - -",
    "E5 - - E5 - - G5 - E5 - - - D5 - C5 -",
    "D5 - - B4 - - G4 - - - A4 - B4 - - -",
};
constexpr std::array<BarLine, 4> phrase_b{
    "A5 - - G5 - - E5 - - - C5 - E5 - G5 -",
    "A5 - - - G5 - F5 - E5 - - - C5 - - -",
    "G5 - - E5 - - C5 - - - E5 - G5 - C6 -",
    "B5 - - - A5 - G5 - D5 - - - G5 - B5 -",
};

int note_number(std::string_view name) {
    static constexpr std::string_view letters = "C D EF G A B";
    const int semitone = static_cast<int>(letters.find(name[0]));
    std::size_t i = 1;
    int accidental = 0;
    if (name[i] == '#') {
        accidental = 1;
        ++i;
    }
    const int octave = name[i] - '0';
    return 12 * (octave + 1) + semitone + accidental;
}

struct Note {
    int first_step;
    int steps;
    int midi;
};

std::vector<Note> parse_bar(BarLine line) {
    std::vector<Note> notes;
    int position = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t end = std::min(line.find(' ', i), line.size());
        const std::string_view token = line.substr(i, end - i);
        i = end + 1;
        if (token.empty()) continue;
        if (token == "-") {
            if (!notes.empty()) ++notes.back().steps;
        } else if (token != ".") {
            notes.push_back({position, 1, note_number(token)});
        }
        ++position;
    }
    return notes;
}

const SynthPatch bass_patch{.detune_cents = 5, .sub = 0.5f, .attack = 0.003f, .decay = 0.15f,
                            .sustain = 0.6f, .release = 0.03f, .cutoff = 300, .cutoff_env = 1500,
                            .filter_decay = 0.12f, .resonance = 0.35f, .vibrato = 0, .ducked = true};
const SynthPatch lead_patch{.detune_cents = 9, .sub = 0, .attack = 0.01f, .decay = 0.4f,
                            .sustain = 0.6f, .release = 0.12f, .cutoff = 1800, .cutoff_env = 3000,
                            .filter_decay = 0.25f, .resonance = 0.25f, .vibrato = 0.25f, .ducked = false};
const SynthPatch pad_patch{.detune_cents = 12, .sub = 0, .attack = 0.6f, .decay = 1.0f,
                           .sustain = 0.9f, .release = 1.0f, .cutoff = 900, .cutoff_env = 0,
                           .filter_decay = 1.0f, .resonance = 0.1f, .vibrato = 0, .ducked = true};
const SynthPatch pluck_patch{.detune_cents = 4, .sub = 0, .attack = 0.002f, .decay = 0.12f,
                             .sustain = 0, .release = 0.05f, .cutoff = 600, .cutoff_env = 4000,
                             .filter_decay = 0.08f, .resonance = 0.4f, .vibrato = 0, .ducked = false};

void play_phrase(Mix& mix, int first_bar, const std::array<BarLine, 4>& phrase, int transpose,
                 float gain, float delay) {
    for (int b = 0; b < 4; ++b)
        for (const Note& n : parse_bar(phrase[static_cast<std::size_t>(b)]))
            add_synth_note(mix, at(first_bar + b, n.first_step), n.steps * step - step / 4,
                           static_cast<float>(n.midi + transpose), lead_patch,
                           Voice{gain, 0.1f, delay, 0.3f});
}

void play_pads(Mix& mix, int b, float cutoff, float gain, int bars_held = 1, float release = 1.0f) {
    SynthPatch patch = pad_patch;
    patch.cutoff = cutoff;
    patch.release = release;
    const Chord chord = chord_of(b);
    for (std::size_t i = 0; i < chord.pad.size(); ++i)
        add_synth_note(mix, at(b), bars_held * bar - step, static_cast<float>(chord.pad[i]), patch,
                       Voice{gain, i % 2 ? 0.45f : -0.45f, 0.0f, 0.5f});
}

void play_arpeggio(Mix& mix, int b, float gain, float cutoff) {
    SynthPatch patch = pluck_patch;
    patch.cutoff = cutoff;
    const Chord chord = chord_of(b);
    constexpr std::array<int, 8> order{0, 1, 2, 3, 2, 1, 3, 2};
    for (int s = 0; s < 16; ++s) {
        const int note = chord.pad[static_cast<std::size_t>(order[static_cast<std::size_t>(s % 8)])] + 12;
        add_synth_note(mix, at(b, s), step / 2, static_cast<float>(note), patch,
                       Voice{gain, s % 2 ? 0.35f : -0.35f, 0.45f, 0.3f});
    }
}

void play_bass(Mix& mix, int b, bool offbeat, float cutoff, float gain) {
    SynthPatch patch = bass_patch;
    patch.cutoff = cutoff;
    const int root = chord_of(b).bass;
    for (int s = 0; s < 16; s += 2) {
        const bool on_beat = s % 4 == 0;
        if (offbeat && on_beat) continue;
        const int note = offbeat && s == 14 ? root + 12 : root;
        add_synth_note(mix, at(b, s), step * 2 - step / 3, static_cast<float>(note), patch,
                       Voice{gain, 0.0f, 0.0f, 0.02f});
    }
}

void play_four_to_the_floor(Mix& mix, int b, float gain) {
    for (int q = 0; q < 4; ++q) add_kick(mix, at(b, q * 4), gain);
}

void play_drop_drums(Mix& mix, int b, bool open_hats) {
    play_four_to_the_floor(mix, b, 0.85f);
    add_clap(mix, at(b, 4), 0.32f);
    add_clap(mix, at(b, 12), 0.32f);
    for (int s = 0; s < 16; ++s) {
        const bool offbeat = s % 4 == 2;
        if (offbeat && open_hats)
            add_hat(mix, at(b, s), 0.14f, true, 0.2f);
        else
            add_hat(mix, at(b, s), offbeat ? 0.13f : 0.06f, false, s % 2 ? 0.3f : -0.3f);
    }
}

void render_score(Mix& mix) {
    // Intro: the pads open over eight bars; the arpeggio joins at bar 4; a riser into the build.
    for (int b = 0; b < 8; ++b) {
        play_pads(mix, b, 350.0f + 150.0f * static_cast<float>(b), 0.17f);
        if (b >= 4) play_arpeggio(mix, b, 0.1f + 0.02f * static_cast<float>(b - 4), 500.0f + 120.0f * static_cast<float>(b));
    }
    add_noise_sweep(mix, at(6), 2 * bar, true, 0.12f);

    // Build-up: kick and straight bass, the bass filter opening; snare roll in the last two bars.
    for (int b = 8; b < 16; ++b) {
        play_four_to_the_floor(mix, b, 0.8f);
        play_bass(mix, b, false, 250.0f + 80.0f * static_cast<float>(b - 8), 0.3f);
        play_pads(mix, b, 1300.0f, 0.07f);
        play_arpeggio(mix, b, 0.09f, 1200.0f);
        for (int s = 2; s < 16; s += 4) add_hat(mix, at(b, s), 0.1f, false, 0.2f);
    }
    for (int s = 0; s < 16; s += 2) add_snare(mix, at(14, s), 0.15f + 0.01f * static_cast<float>(s));
    for (int s = 0; s < 16; ++s) add_snare(mix, at(15, s), 0.2f + 0.012f * static_cast<float>(s));
    add_noise_sweep(mix, at(14), 2 * bar, true, 0.16f);

    // First drop.
    add_noise_sweep(mix, at(16), bar, false, 0.25f);
    for (int b = 16; b < 32; ++b) {
        play_drop_drums(mix, b, false);
        play_bass(mix, b, true, 700.0f, 0.36f);
        play_pads(mix, b, 1600.0f, 0.06f);
    }
    play_phrase(mix, 16, phrase_a, 0, 0.2f, 0.3f);
    play_phrase(mix, 20, phrase_a, 0, 0.2f, 0.3f);
    play_phrase(mix, 24, phrase_b, 0, 0.18f, 0.3f);
    play_phrase(mix, 28, phrase_b, 0, 0.18f, 0.3f);

    // Break: darker chords, plucks through the delay, a heartbeat kick from bar 36.
    add_noise_sweep(mix, at(32), 2 * bar, false, 0.2f);
    for (int b = 32; b < 40; ++b) {
        play_pads(mix, b, 1000.0f, 0.16f);
        play_arpeggio(mix, b, 0.16f, 800.0f);
        if (b >= 36) {
            add_kick(mix, at(b, 0), 0.6f);
            add_kick(mix, at(b, 3), 0.35f);
        }
    }
    play_phrase(mix, 36, phrase_a, -12, 0.17f, 0.5f);

    // Second build-up: the snare roll doubles its speed every two bars.
    for (int b = 40; b < 48; ++b) {
        play_four_to_the_floor(mix, b, 0.8f);
        play_bass(mix, b, false, 300.0f + 90.0f * static_cast<float>(b - 40), 0.3f);
        play_pads(mix, b, 1200.0f + 60.0f * static_cast<float>(b - 40), 0.065f);
        play_arpeggio(mix, b, 0.08f, 900.0f + 150.0f * static_cast<float>(b - 40));
        const int spacing = b < 44 ? 4 : b < 46 ? 2 : 1;
        for (int s = 0; s < 16; s += spacing)
            add_snare(mix, at(b, s), 0.12f + 0.015f * static_cast<float>(b - 40));
    }
    add_noise_sweep(mix, at(44), 4 * bar, true, 0.16f);

    // Second drop, with the arpeggio over the lead.
    add_noise_sweep(mix, at(48), bar, false, 0.25f);
    for (int b = 48; b < 64; ++b) {
        play_drop_drums(mix, b, b >= 56);
        play_bass(mix, b, true, 800.0f, 0.36f);
        play_pads(mix, b, 1700.0f, 0.055f);
        play_arpeggio(mix, b, 0.06f, 1500.0f);
    }
    play_phrase(mix, 48, phrase_a, 0, 0.2f, 0.3f);
    play_phrase(mix, 52, phrase_b, 0, 0.19f, 0.3f);
    play_phrase(mix, 56, phrase_a, 0, 0.2f, 0.3f);
    play_phrase(mix, 60, phrase_b, 0, 0.19f, 0.3f);

    // Climax: the lead doubled a sixth below.
    add_noise_sweep(mix, at(64), bar, false, 0.28f);
    for (int b = 64; b < 72; ++b) {
        play_drop_drums(mix, b, true);
        play_bass(mix, b, true, 900.0f, 0.36f);
        play_pads(mix, b, 2000.0f, 0.055f);
        play_arpeggio(mix, b, 0.06f, 1800.0f);
    }
    play_phrase(mix, 64, phrase_b, 0, 0.18f, 0.3f);
    play_phrase(mix, 64, phrase_b, -9, 0.1f, 0.2f);
    play_phrase(mix, 68, phrase_a, 12, 0.15f, 0.3f);
    play_phrase(mix, 68, phrase_a, 0, 0.12f, 0.2f);

    // Breakdown: kick and hats, the lead far away in the delay.
    for (int b = 72; b < 80; ++b) {
        play_four_to_the_floor(mix, b, 0.7f);
        for (int s = 2; s < 16; s += 4) add_hat(mix, at(b, s), 0.1f, false, -0.2f);
        play_pads(mix, b, 1100.0f, 0.075f);
        play_bass(mix, b, true, 450.0f, 0.28f);
    }
    play_phrase(mix, 72, phrase_a, 0, 0.13f, 0.55f);
    play_phrase(mix, 76, phrase_b, -12, 0.13f, 0.55f);

    // Ending: the drums stop after bar 83, the pads close, a last chord fades before bar 88.
    for (int b = 80; b < 84; ++b) {
        add_kick(mix, at(b, 0), 0.6f);
        play_pads(mix, b, 1000.0f - 120.0f * static_cast<float>(b - 80), 0.15f);
        play_arpeggio(mix, b, 0.12f - 0.02f * static_cast<float>(b - 80), 700.0f);
    }
    play_pads(mix, 84, 600.0f, 0.17f, 2, 1.8f);
    add_synth_note(mix, at(84), bar, 33.0f, bass_patch, Voice{0.25f, 0.0f, 0.0f, 0.1f});
}

}  // namespace

std::vector<std::int16_t> render_show_music() {
    Mix mix = make_mix(rate, show_music_frames);
    render_score(mix);
    return mixdown(mix, 3 * step, 0.42f, 0.8f);
}
