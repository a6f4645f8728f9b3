// The fixture and the arithmetic of scripts/measure-av-sync; not a test, nothing here fails on a
// number.
//   av_sync_figures fixture FOLDER SECONDS
//       a show in FOLDER/res: a click on the left channel every 2 s of the music, a white slide on
//       exactly the click's row and a black one otherwise, the end after SECONDS
//   av_sync_figures analyse NAME SHOW_LOG [RECORDING CALIBRATION_LOG]
//       per click, the picture's presentation minus the sound, then the summary line. The sound
//       is the click in the recording of the sink (raw s16le stereo 44.1 kHz, mapped to monotonic
//       time by the calibration clicks on its right channel), or without a recording the moment
//       the device consumed it: the callback's return plus the click's place in its buffer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/media_fixtures.h"
#include "tests/support/test_files.h"
#include "timeline/track_catalogue.h"

namespace {

constexpr int rate = 44100;
constexpr double click_every_seconds = 2.0;
constexpr int loud = 16000;  // a click's samples exceed this; an MP3's pre-echo does not
constexpr auto hold = static_cast<std::int32_t>(Interpolation::Hold);

int make_fixture(const std::filesystem::path& folder, double seconds) {
    const int clicks = static_cast<int>(seconds / click_every_seconds) - 1;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate) * 2, 0);
    std::vector<Keyframe> brightness{{0, 0.0f, hold}};
    for (int k = 1; k <= clicks; ++k) {
        const int first = static_cast<int>(k * click_every_seconds * rate);
        // 10 ms of a 1 kHz tone at full strength from its first sample, on the left channel only.
        for (int i = 0; i < rate / 100; ++i)
            samples[2 * static_cast<std::size_t>(first + i)] =
                static_cast<std::int16_t>(std::lround(30000.0 * std::cos(2 * M_PI * 1000.0 * i / rate)));
        const int row = static_cast<int>(k * click_every_seconds * rows_per_second);
        brightness.push_back({row, 1.0f, hold});
        brightness.push_back({row + 1, 0.0f, hold});
    }
    const int end_row = static_cast<int>(seconds * rows_per_second);
    const Keyframe scene[] = {{0, 3.0f, hold}, {end_row, 8.0f, hold}};
    const std::filesystem::path wav = folder / "clicks.wav";
    std::filesystem::create_directories(folder / "res");
    if (!write_wav(wav, rate, 2, samples) || !lame_encode(wav, show_music_path(folder), "-b 192") ||
        !write_track(folder, "scene", scene) || !write_track(folder, "track1", brightness)) {
        std::fprintf(stderr, "av_sync_figures: cannot make the fixture in %s\n", folder.c_str());
        return 1;
    }
    std::filesystem::remove(wav);
    return 0;
}

struct ShowLog {
    std::vector<std::pair<double, int>> swaps;  // presented, centre green
    std::vector<double> clicks_handed;          // callback's return + the click's place in its buffer
};

ShowLog read_show_log(const std::string& path) {
    ShowLog log;
    std::ifstream in(path);
    std::string kind;
    double last_click = -1e9;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        fields >> kind;
        if (kind == "swap") {
            double t = 0;
            int green = 0;
            if (fields >> t >> green) log.swaps.emplace_back(t, green);
        } else if (kind == "audio") {
            double t = 0;
            int frames = 0, first_loud = -1;
            // A click may spill into the next buffer; only its first loud frame counts.
            if (fields >> t >> frames >> first_loud && first_loud >= 0 && t - last_click > 1.0) {
                log.clicks_handed.push_back(t + static_cast<double>(first_loud) / rate);
                last_click = t;
            }
        }
    }
    return log;
}

// Sample positions where a channel turns loud, each at least `gap` seconds after the one before.
std::vector<double> loud_starts(const std::vector<std::int16_t>& samples, int channel, double gap) {
    std::vector<double> starts;
    double last = -1e9;
    for (std::size_t i = 0; 2 * i + 1 < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[2 * i + channel])) > loud && (i - last) / rate > gap) {
            starts.push_back(static_cast<double>(i));
            last = static_cast<double>(i);
        }
    }
    return starts;
}

// The monotonic time of a recording position, from the calibration clicks recorded within 4 s of
// it (so that samples the recorder lost elsewhere do not matter): they are paired with the logged
// clicks by the offset most of them agree on (within 5 ms; the clicks' uneven spacing leaves no
// other offset many pairs), then a straight line (offset and rate) is fitted through the pairs.
// false when too few pair, or when the nearest calibration click on either side does not pair:
// then the recording lost samples between it and the position, and where is unknown.
bool recording_time(const std::vector<double>& recorded, const std::vector<double>& logged, double position,
                    double& time, double& residual_sd) {
    std::vector<double> near;
    for (double r : recorded)
        if (std::abs(r - position) <= 4.0 * rate) near.push_back(r);
    std::map<long, int> votes;
    for (double r : near)
        for (double t : logged) ++votes[std::lround((t - r / rate) / 0.005)];
    long best = 0;
    int most = 0;
    for (const auto& [bin, count] : votes)
        if (count > most) std::tie(best, most) = std::pair{bin, count};
    std::vector<std::pair<double, double>> pairs;  // (seconds from position, monotonic time)
    double nearest_before = -1e9, nearest_after = 1e9, paired_before = -1e9, paired_after = 1e9;
    for (double r : near) {
        const double x = (r - position) / rate;
        if (x < 0) nearest_before = std::max(nearest_before, x);
        else nearest_after = std::min(nearest_after, x);
        for (double t : logged) {
            if (std::abs(t - r / rate - best * 0.005) < 0.01) {
                pairs.emplace_back(x, t);
                if (x < 0) paired_before = std::max(paired_before, x);
                else paired_after = std::min(paired_after, x);
                break;
            }
        }
    }
    const double n = static_cast<double>(pairs.size());
    if (pairs.size() < 6 || paired_before != nearest_before || paired_after != nearest_after) return false;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : pairs) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    double squares = 0;
    for (const auto& [x, y] : pairs) squares += (y - intercept - slope * x) * (y - intercept - slope * x);
    residual_sd = std::sqrt(squares / n);
    time = intercept;
    return true;
}

std::vector<double> read_clicker_log(const std::string& path) {
    std::vector<double> times;
    std::ifstream in(path);
    std::string kind;
    double t = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        if (fields >> kind >> t && kind == "click") times.push_back(t);
    }
    return times;
}

struct Stats {
    double mean = 0, sd = 0, max = 0;
    int n = 0;
};

Stats stats_of(const std::vector<double>& values) {
    Stats s;
    s.n = static_cast<int>(values.size());
    if (s.n == 0) return s;
    for (double v : values) s.mean += v / s.n;
    for (double v : values) {
        s.sd += (v - s.mean) * (v - s.mean) / s.n;
        if (std::abs(v) > std::abs(s.max)) s.max = v;
    }
    s.sd = std::sqrt(s.sd);
    return s;
}

int analyse(const std::string& name, const std::string& show_log, const std::string& recording_path,
            const std::string& calibration_log) {
    const ShowLog log = read_show_log(show_log);
    std::vector<double> sounds;  // monotonic time each click was heard, in order
    std::vector<double> handed;  // the same click by the callback's account (as the clock counts it)
    if (recording_path.empty()) {
        sounds = log.clicks_handed;
        handed = log.clicks_handed;
    } else {
        const std::vector<std::uint8_t> bytes = read_bytes(recording_path);
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<std::uint8_t*>(samples.data()));
        const std::vector<double> recorded = loud_starts(samples, 1, 0.2);
        const std::vector<double> logged = read_clicker_log(calibration_log);
        std::printf("%s: recording %.1f s, %zu of %zu calibration clicks found in it\n", name.c_str(),
                    static_cast<double>(samples.size() / 2) / rate, recorded.size(), logged.size());
        double worst_residual = 0;
        for (double position : loud_starts(samples, 0, 1.0)) {
            double time = 0, residual = 0;
            if (!recording_time(recorded, logged, position, time, residual)) {
                std::printf("  a click at %.2f s of the recording: left out, the recording lost samples near it\n",
                            position / rate);
                continue;
            }
            worst_residual = std::max(worst_residual, residual);
            sounds.push_back(time);
            // The same click as the callback handed it: the nearest within half a second.
            double nearest = NAN;
            for (double h : log.clicks_handed)
                if (std::abs(h - time) < 0.5 && !(std::abs(nearest - time) < std::abs(h - time))) nearest = h;
            handed.push_back(nearest);
        }
        std::printf("%s: calibration fit residual sd at most %.2f ms\n", name.c_str(), worst_residual * 1000.0);
    }
    // Where the white picture begins: the first white swap after a black one.
    std::vector<double> white_starts;
    for (std::size_t i = 1; i < log.swaps.size(); ++i)
        if (log.swaps[i].second > 128 && log.swaps[i - 1].second <= 128) white_starts.push_back(log.swaps[i].first);

    std::vector<double> offsets, holds;
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        double picture = NAN;
        for (double w : white_starts)
            if (std::abs(w - sounds[k]) < 0.5) {
                picture = w;
                break;
            }
        if (std::isnan(picture)) {
            std::printf("  click %2zu: no white picture within 0.5 s\n", k + 1);
            continue;
        }
        offsets.push_back((picture - sounds[k]) * 1000.0);
        if (!std::isnan(handed[k])) holds.push_back((sounds[k] - handed[k]) * 1000.0);
        std::printf("  click %2zu: picture - sound %+7.1f ms", k + 1, offsets.back());
        if (!recording_path.empty() && !std::isnan(handed[k])) std::printf("   (sound - callback %+6.1f ms)", holds.back());
        std::printf("\n");
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < log.swaps.size(); ++i) intervals.push_back((log.swaps[i].first - log.swaps[i - 1].first) * 1000.0);
    const Stats frames = stats_of(intervals);
    std::printf("%s: frame interval mean %.1f ms, sd %.1f ms over %d frames\n", name.c_str(), frames.mean, frames.sd,
                frames.n);
    if (!recording_path.empty()) {
        const Stats h = stats_of(holds);
        // The clock counts a buffer's first frame heard once (held periods - 1) have passed since
        // its callback returned; this is the allowance that fits the sink.
        std::printf("%s: sound after the callback's return: mean %.1f ms, sd %.1f ms; held periods that fit: %.2f\n",
                    name.c_str(), h.mean, h.sd, 1.0 + h.mean / 1000.0 * rate / 1024.0);
    }
    const Stats s = stats_of(offsets);
    std::printf("%s: picture - sound mean %.1f ms, sd %.1f ms, max %+.1f ms over %d clicks\n", name.c_str(), s.mean,
                s.sd, s.max, s.n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fixture" && argc == 4) return make_fixture(argv[2], std::atof(argv[3]));
    if (mode == "analyse" && (argc == 4 || argc == 6))
        return analyse(argv[2], argv[3], argc == 6 ? argv[4] : "", argc == 6 ? argv[5] : "");
    std::fprintf(stderr,
                 "usage: %s fixture FOLDER SECONDS\n"
                 "       %s analyse NAME SHOW_LOG [RECORDING CALIBRATION_LOG]\n",
                 argv[0], argv[0]);
    return 2;
}
