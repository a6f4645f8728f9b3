// Figures for the music's rate conversion beside sox's best (`sox ... rate -v`): from 48 and 96 kHz
// to 44.1 kHz, the pass band's level (tones from 20 Hz to 20 kHz, their level out against in) and
// the aliases (tones above 22.05 kHz, which must not come out: the level of what comes out at
// their alias frequency against the tone's). Levels are measured by fitting a sine at the one
// frequency over a second of the output's middle, ours before its rounding to 16 bits, sox's as
// 32-bit floating point; -240 dB is the fit's floor (nothing there). Figures, not a test: it prints
// and never fails a build.
//   build/music_resampler_figures
#include "platform/music_resampler.h"
#include "tests/support/test_files.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long out_rate = 44100;
constexpr double amplitude = 0.5;

std::vector<float> tone(long rate, double hz, double seconds) {
    std::vector<float> stereo;
    const auto frames = static_cast<long>(seconds * static_cast<double>(rate));
    for (long i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / static_cast<double>(rate)));
        stereo.insert(stereo.end(), {v, v});
    }
    return stereo;
}

// The amplitude of the sine at `hz` in the left channel of `stereo`, over a second from its middle.
double amplitude_at(const std::vector<double>& left, double hz) {
    if (left.size() < 2 * out_rate) return -1.0;
    const std::size_t from = left.size() / 2 - out_rate / 2;
    double s = 0.0;
    double c = 0.0;
    for (std::size_t i = from; i < from + out_rate; ++i) {
        const double phase = 2 * M_PI * hz * static_cast<double>(i) / out_rate;
        s += left[i] * std::sin(phase);
        c += left[i] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / out_rate;
}

std::vector<double> ours(long in_rate, const std::vector<float>& input) {
    MusicResampler resampler;
    music_resampler_make(resampler, in_rate, out_rate);
    const auto in_frames = static_cast<std::int64_t>(input.size() / 2);
    const std::int64_t out_frames = music_resampler_output_frames(resampler, in_frames);
    std::vector<float> taps(2 * static_cast<std::size_t>(resampler.taps));
    std::vector<double> left;
    for (std::int64_t f = 0; f < out_frames; ++f) {
        const std::int64_t first = music_resampler_first_input(resampler, f);
        for (int j = 0; j < resampler.taps; ++j) {
            const std::int64_t at = first + j;
            const bool inside = at >= 0 && at < in_frames;
            taps[2 * j] = inside ? input[static_cast<std::size_t>(2 * at)] : 0.0f;
            taps[2 * j + 1] = inside ? input[static_cast<std::size_t>(2 * at + 1)] : 0.0f;
        }
        double out[2];
        music_resampler_frame_exact(resampler, f, taps.data(), out);
        left.push_back(out[0]);
    }
    return left;
}

// sox's very high quality rate conversion of the same tone, as 32-bit float; empty when sox fails.
std::vector<double> sox(const TempDir& dir, long in_rate, const std::vector<float>& input) {
    const std::string in = dir / "in.wav";
    const std::string out = dir / "out.wav";
    SF_INFO info{};
    info.samplerate = static_cast<int>(in_rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
    if (!file) return {};
    sf_writef_float(file, input.data(), static_cast<sf_count_t>(input.size() / 2));
    sf_close(file);
    const std::string command = "sox -V1 '" + in + "' -e floating-point -b 32 '" + out + "' rate -v " + std::to_string(out_rate);
    if (std::system(command.c_str()) != 0) return {};
    SF_INFO read_info{};
    file = sf_open(out.c_str(), SFM_READ, &read_info);
    if (!file) return {};
    std::vector<float> stereo(static_cast<std::size_t>(read_info.frames) * 2);
    sf_readf_float(file, stereo.data(), read_info.frames);
    sf_close(file);
    std::vector<double> left;
    for (std::size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
    return left;
}

// In dB; 1e-12 (-240 dB) is the floor of what the fit tells apart from nothing.
double db(double ratio) { return ratio < 0.0 ? NAN : 20.0 * std::log10(std::max(ratio, 1e-12)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(argc == 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr,
                     "usage: music_resampler_figures\n"
                     "Prints the rate conversion's pass band and aliases from 48 and 96 kHz to 44.1 kHz beside sox's "
                     "rate -v.\n");
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    TempDir dir;
    const double pass[] = {20, 1000, 5000, 10000, 15000, 18000, 19000, 19500, 20000};
    for (const long in_rate : {48000L, 96000L}) {
        std::printf("%ld Hz to %ld Hz          ours      sox rate -v\n", in_rate, out_rate);
        double worst_ours = 0.0;
        double worst_sox = 0.0;
        for (const double hz : pass) {
            const std::vector<float> input = tone(in_rate, hz, 3.0);
            const double a = db(amplitude_at(ours(in_rate, input), hz) / amplitude);
            const double b = db(amplitude_at(sox(dir, in_rate, input), hz) / amplitude);
            worst_ours = std::max(worst_ours, std::abs(a));
            worst_sox = std::max(worst_sox, std::abs(b));
            std::printf("  pass %7.0f Hz:  %+9.4f dB  %+9.4f dB\n", hz, a, b);
        }
        std::printf("  pass band, largest deviation to 20 kHz: %.4f dB  %.4f dB\n", worst_ours, worst_sox);
        worst_ours = -400.0;
        worst_sox = -400.0;
        std::vector<double> aliases = {22100, 22500, 23000, 23900};
        if (in_rate == 96000) aliases.insert(aliases.end(), {26000, 30000, 40000, 47000});
        for (const double hz : aliases) {
            const std::vector<float> input = tone(in_rate, hz, 3.0);
            // What a tone above 22.05 kHz becomes at 44.1 kHz: folded about the output's rate.
            double alias = std::fmod(hz, static_cast<double>(out_rate));
            if (alias > out_rate / 2.0) alias = out_rate - alias;
            const double a = db(amplitude_at(ours(in_rate, input), alias) / amplitude);
            const double b = db(amplitude_at(sox(dir, in_rate, input), alias) / amplitude);
            worst_ours = std::max(worst_ours, a);
            worst_sox = std::max(worst_sox, b);
            std::printf("  alias %6.0f Hz to %6.0f Hz:  %7.1f dB  %7.1f dB\n", hz, alias, a, b);
        }
        std::printf("  loudest alias: %.1f dB  %.1f dB\n", worst_ours, worst_sox);
    }
    return 0;
}
