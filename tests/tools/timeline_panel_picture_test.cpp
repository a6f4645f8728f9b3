// The timeline panel's pictures in a real window (under its own X server, 4 samples a pixel as the
// rehearsal asks): a still layer drawn from its kept picture gives the very pixels that drawing
// it gives, under the readout and playhead of the frame, and every change to what the layer shows
// is drawn again, the waveform's picture too, which changes under the same draw list.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/rehearse/timeline_panel.h"
#include "tools/rehearse/timeline_panel_model.h"
#include "tools/show_timeline/timeline_compiler.h"

namespace {

constexpr int window_width = 1280, window_height = 720;

// A waveform of a tone whose level falls from `level` over ten seconds.
Waveform tone(float level) {
    Waveform waveform;
    std::vector<std::int16_t> stereo(2 * 44100 * 10);
    for (std::size_t i = 0; i < stereo.size() / 2; ++i) {
        const double t = static_cast<double>(i) / 44100;
        const auto v = static_cast<std::int16_t>(32000 * level * (1 - t / 10) * std::sin(2 * M_PI * 3 * t));
        stereo[2 * i] = stereo[2 * i + 1] = v;
    }
    waveform_add_frames(waveform, stereo.data(), stereo.size() / 2);
    return waveform;
}

using Pixels = std::vector<unsigned char>;

// How many pixels of two pictures of the panel differ.
std::size_t differing(const Pixels& a, const Pixels& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4)
        if (std::memcmp(&a[i], &b[i], 4) != 0) ++count;
    return count + (std::max(a.size(), b.size()) - std::min(a.size(), b.size())) / 4;
}

class TimelinePanelPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
        window = SDL_CreateWindow("panel", 0, 0, window_width, window_height, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        std::string error;
        panel = panel_open(window, context, REHEARSE_FONT, error);
        ASSERT_NE(panel, nullptr) << error;
        TimelineMessage message;
        ASSERT_TRUE(compile_timeline(read_text(SHOW_TIMELINE), timeline, message)) << timeline_message_text(message);
        facts.timeline = &timeline;
        facts.timeline_version = 1;
        facts.paused = true;
        facts.row = 100;
        facts.value_at = [](std::size_t track, double row) { return static_cast<float>(std::sin(row / 20 + static_cast<double>(track))); };
    }
    void TearDown() override {
        panel_close(panel);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // One frame: a picture of its own under the panel, the panel, and the panel's pixels read back.
    Pixels frame() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        panel_draw(*panel, facts, panel_height_for(window_height));
        Pixels pixels(static_cast<std::size_t>(window_width) * panel_height_for(window_height) * 4);
        glReadPixels(0, 0, window_width, panel_height_for(window_height), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        SDL_GL_SwapWindow(window);
        return pixels;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    TimelinePanel* panel = nullptr;
    CompiledTimeline timeline;
    PanelFacts facts;
};

TEST_F(TimelinePanelPicture, AKeptStillLayerGivesTheLayersPixelsAndEveryChangeIsDrawnAgain) {
    const Waveform loud = tone(1.0f), quiet = tone(0.3f);
    facts.waveform = &loud;
    // The first frame draws its layer, the second the same again (and keeps it), the third the kept picture.
    const Pixels first = frame();
    EXPECT_FALSE(panel_drew_kept_layer(*panel));
    EXPECT_EQ(differing(frame(), first), 0u);
    EXPECT_FALSE(panel_drew_kept_layer(*panel));
    EXPECT_EQ(differing(frame(), first), 0u);
    EXPECT_TRUE(panel_drew_kept_layer(*panel));

    // The playhead moves a few rows, within the view: the readout and the playhead move over the
    // kept layer...
    facts.row = 104;
    const Pixels moved = frame();
    EXPECT_TRUE(panel_drew_kept_layer(*panel));
    EXPECT_GT(differing(moved, first), 0u);
    // ... as they are over the layer drawn: away to a layer without the waveform and back.
    facts.waveform = nullptr;
    EXPECT_GT(differing(frame(), moved), 0u);
    EXPECT_FALSE(panel_drew_kept_layer(*panel));
    facts.waveform = &loud;
    EXPECT_EQ(differing(frame(), moved), 0u);
    EXPECT_FALSE(panel_drew_kept_layer(*panel));
    frame();
    EXPECT_EQ(differing(frame(), moved), 0u);
    EXPECT_TRUE(panel_drew_kept_layer(*panel));

    // Another waveform under the same view draws its picture into the same quad of the same list.
    facts.waveform = &quiet;
    const Pixels other = frame();
    EXPECT_FALSE(panel_drew_kept_layer(*panel));
    EXPECT_GT(differing(other, moved), 0u);
    frame();
    EXPECT_EQ(differing(frame(), other), 0u);
    EXPECT_TRUE(panel_drew_kept_layer(*panel));
}

}  // namespace
