/*
 * Turns a finished detection into text in two forms: the bare tempo lines, and "#" comment lines
 * that repeat each tempo line with its evidence and a verdict in words. Both forms build the tempo
 * line through the same helper, so the comment quotes exactly what the bare line says. The
 * verdicts come from fixed thresholds applied here; the detection itself is only read.
 */
#include "tools/tempo_detection/tempo_lines.h"

#include <cmath>
#include <cstdio>

namespace {

// Seconds to the millisecond, without trailing zeros: 0.034, 1.2, 0.
std::string seconds_text(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", std::round(seconds * 1000) / 1000);
    std::string out = text;
    // "%.3f" leaves a decimal point in the text, so the trim stops there and keeps whole-number
    // zeros: 10.000 becomes "10." and then "10".
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
    // A small negative time such as -0.0002 rounds to negative zero and would otherwise print as
    // "-0".
    return out == "-0" ? "0" : out;
}

std::string bpm_text(const TempoFoundSection& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", s.decimals, s.bpm);
    return text;
}

// Only the first section is placed by time; later ones are placed by bar number.
std::string line_of(const TempoFoundSection& s, bool first) {
    std::string line = "tempo " + bpm_text(s) + " bpm " + std::to_string(s.beats_per_bar);
    if (first) return line + " from " + seconds_text(s.from_seconds) + " s";
    return line + " at " + std::to_string(s.from_bar);
}

}  // namespace

std::vector<std::string> tempo_lines(const TempoDetection& detection) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < detection.sections.size(); ++i) lines.push_back(line_of(detection.sections[i], i == 0));
    return lines;
}

std::vector<std::string> tempo_comment_lines(const TempoDetection& detection) {
    std::vector<std::string> lines;
    // A failed detection gives this one line, and its sections are not read; past this point there
    // must be at least one, as front() and back() are used below.
    if (!detection.why_not.empty()) {
        lines.push_back("# no tempo found: " + detection.why_not);
        return lines;
    }
    char text[400];
    for (std::size_t i = 0; i < detection.sections.size(); ++i) {
        const TempoFoundSection& s = detection.sections[i];
        const double share = s.strong_on_beats * 100;
        // Under 8 strong onsets the share is ignored. It is compared unrounded, so 79.6 prints as
        // 80 % but reads "fairly sure".
        const char* sure = s.strong_onsets < 8 ? "unsure, few strong onsets"
                           : share >= 80        ? "sure"
                           : share >= 50        ? "fairly sure"
                                                : "unsure";
        std::snprintf(text, sizeof text, "# %s: %s: %.0f %% of %zu strong onsets within 20 ms of a beat, fitted %.3f ± %.3f bpm, %s s to %s s",
                      line_of(s, i == 0).c_str(), sure, share, s.strong_onsets, s.fitted_bpm, s.bpm_spread,
                      seconds_text(s.from_seconds).c_str(), seconds_text(s.to_seconds).c_str());
        // Copied out because the buffer is reused for the metre's part.
        std::string line = text;
        if (s.metre_changes) {
            const double alike = std::round(s.metre_recurrence * 100) + 0.0;  // never "-0"
            const double margin = s.metre_contrast - s.metre_runner_up;
            // Either measure alone can raise the verdict. The recurrence is already rounded: 0.096
            // counts as 10 and gives "sure". A metre of 3 is compared with 4, any other with 3.
            std::snprintf(text, sizeof text, "; %d beats a bar from here: %s (its beats' rhythms differ %.0f %% less %d apart than %d apart, downbeat accent %.2f against %.2f)",
                          s.beats_per_bar, alike >= 10 || margin >= 2 ? "sure" : alike >= 4.5 || margin >= 1 ? "fairly sure" : "unsure: listen for the bar lines", alike,
                          s.beats_per_bar, s.beats_per_bar == 3 ? 4 : 3, s.metre_contrast, s.metre_runner_up);
            line += text;
        }
        lines.push_back(line);
    }
    const double margin = detection.downbeat_contrast - detection.downbeat_runner_up;
    std::snprintf(text, sizeof text, "# the downbeat and %d beats a bar: %s (accent %.2f against %.2f for the next best)",
                  detection.sections.front().beats_per_bar, margin >= 0.3 ? "sure" : margin >= 0.1 ? "fairly sure" : "unsure: listen for bar 0",
                  detection.downbeat_contrast, detection.downbeat_runner_up);
    lines.push_back(text);
    for (const TempoStretchFound& u : detection.unsteady) {
        // With bar 0 at 1.2 s, a stretch ending by 1.25 s counts as before it; one reaching
        // further into the music gets no such note.
        const char* where = u.to_seconds <= detection.sections.front().from_seconds + 0.05 ? " (before bar 0)"
                            : u.from_seconds >= detection.sections.back().to_seconds - 0.05 ? " (after the last steady beat)"
                                                                                             : "";
        std::snprintf(text, sizeof text, "# no steady beat from %s s to %s s%s: time it by ear",
                      seconds_text(u.from_seconds).c_str(), seconds_text(u.to_seconds).c_str(), where);
        lines.push_back(text);
    }
    return lines;
}
