// The waveform's peaks per column: exact with a block of one frame, the same however the frames
// were folded in, zero outside the music, and a frame shown in every column narrower than it.
#include "tools/waveform/waveform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ten frames a second; each frame's channels are (left, right) in 32768ths.
Waveform waveform_of(const std::vector<std::int16_t>& stereo, std::int32_t frames_per_block) {
    Waveform waveform;
    waveform.rate_hz = 10;
    waveform.frames_per_block = frames_per_block;
    waveform_add_frames(waveform, stereo.data(), stereo.size() / 2);
    return waveform;
}

std::vector<std::pair<float, float>> pairs_of(const std::vector<WaveformPeak>& peaks) {
    std::vector<std::pair<float, float>> out;
    for (const WaveformPeak& p : peaks) out.emplace_back(p.low * 32768, p.high * 32768);
    return out;
}

const std::vector<std::int16_t> frames{0, 0, 100, -50, -200, 300, 4, 4, 32767, -32768, 7, 8, 0, -1, 10, 20};

}  // namespace

TEST(Waveform, PeaksOfEachColumn) {
    using P = std::vector<std::pair<float, float>>;
    struct Case {
        const char* what;
        std::int32_t frames_per_block;
        double from, to;
        int columns;
        P peaks;
    };
    const Case cases[] = {
        {"a frame a column", 1, 0, 0.8, 8,
         {{0, 0}, {-50, 100}, {-200, 300}, {4, 4}, {-32768, 32767}, {7, 8}, {-1, 0}, {10, 20}}},
        {"two frames a column", 1, 0, 0.8, 4, {{-50, 100}, {-200, 300}, {-32768, 32767}, {-1, 20}}},
        {"columns narrower than a frame show it", 1, 0.1, 0.3, 4, {{-50, 100}, {-50, 100}, {-200, 300}, {-200, 300}}},
        {"before and after the music nothing", 1, -0.2, 1.0, 6,
         {{0, 0}, {-50, 100}, {-200, 300}, {-32768, 32767}, {-1, 20}, {0, 0}}},
        {"blocks of four: a column shows its blocks", 4, 0, 0.8, 2, {{-200, 300}, {-32768, 32767}}},
        {"a column inside a block shows the block", 4, 0.5, 0.6, 1, {{-32768, 32767}}},
        {"no columns", 1, 0, 1, 0, {}},
        {"an empty window", 1, 1, 1, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pairs_of(waveform_peaks(waveform_of(frames, c.frames_per_block), c.from, c.to, c.columns)), c.peaks);
    }
}

// The panel folds the music in as it decodes it, a piece at a time: the blocks must not depend on
// where the pieces end.
TEST(Waveform, FoldedInPiecesAsAtOnce) {
    const Waveform whole = waveform_of(frames, 3);
    Waveform pieces;
    pieces.rate_hz = 10;
    pieces.frames_per_block = 3;
    for (const std::size_t count : {1u, 4u, 2u, 1u}) {
        waveform_add_frames(pieces, frames.data() + 2 * pieces.frames, count);
    }
    EXPECT_EQ(pieces.frames, whole.frames);
    EXPECT_EQ(pairs_of(pieces.blocks), pairs_of(whole.blocks));
    EXPECT_EQ(whole.blocks.size(), 3u);
}
