// The rehearsal's overlay: what it says (the playhead's place as the panel gives it, the scene and its six parameters by
// name, frames per second, pause, loop and metronome, marks), and drawing it, with any reload errors, over
// the finished scene. Text is rendered by FreeType into a canvas, uploaded into a texture of its
// own and drawn as one quad; every piece of GL state it touches is put back as it was, so the
// next scene finds the state the show's start-up set.
//
// Threads: main thread, main GL context current. The overlay owns its font, canvases and two
// texture names, overlay_lines_texture and overlay_errors_texture (assets/texture_names.h).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rehearse/rehearse_transport.h"
#include "tools/show_timeline/timeline_compiler.h"

struct OverlayFacts {
    double row = 0;
    TempoMap tempo;                // the timeline's; empty: the tool's assumed tempo
    float scene_value = 0;
    std::array<float, 6> values{};
    double frames_per_second = 0;
    bool paused = false;
    TransportLoop loop;
    bool metronome = false;  // M's clicks are on
    bool ended = false;  // the scene track ends the show here
    std::vector<TimelineMark> marks;
    std::string notice;  // what W did, for a few seconds after it; the last line, "" for none
};

// The overlay's lines of text, top to bottom.
std::vector<std::string> overlay_lines(const OverlayFacts& facts);

// The lines broken to fit width as measure measures them: at spaces, and inside a word only when
// it alone is wider; every character kept, in order.
std::vector<std::string> overlay_wrap(const std::vector<std::string>& lines, float width,
                                      const std::function<float(std::string_view)>& measure);

struct Overlay;
// nullptr, with why in error, when the font cannot be loaded.
Overlay* overlay_open(const std::string& font_path, std::string& error);
// Draws the lines (when show_lines) in the top left corner of the viewport in effect and the errors
// (always, when there are any) along its bottom, wrapped to its width. Renders the text again only when it changed,
// and the lines at most ten times a second.
void overlay_draw(Overlay& overlay, bool show_lines, const std::vector<std::string>& lines,
                  const std::vector<std::string>& errors);
