// The rehearsal's timeline panel, under the picture in the rehearsal's window: on one time axis
// a ruler of bars, beats and marks, the music's waveform, a band naming the scenes, and one lane
// per parameter of the scene under the playhead with its keys and its value curve; the playhead
// through all of them and a readout of its place in the timeline's own syntax. Drawn with Dear
// ImGui (its SDL2 and OpenGL2 back ends) over the finished picture.
//
// The panel turns the author's mouse and keys into actions for the rehearsal: seeks, scrubbing,
// edits of keys (EditStep, made into the text by the timeline editor), previews of a key being
// dragged, undo and redo. It never touches the music, the tracks or the file itself.
//   Tab gives the panel the keyboard and takes it back. While it has it: Up/Down select a lane;
//   Left/Right move the playhead a row while paused (Shift a beat, Ctrl a bar); digits, '.', '-'
//   (and on a picture lane a picture's name) type a value, Backspace takes a character back;
//   Enter sets the selected lane's key at the playhead to the typed value, or adds one (with the
//   curve's value there when nothing was typed); Delete removes that key; I steps its
//   interpolation; T while playing adds a key at the row presented when it was pressed. Ctrl+Z
//   and Ctrl+Y undo and redo, also without Tab. Space, Escape and the rehearsal's other keys stay
//   the rehearsal's.
//   Mouse: a click or drag on the ruler, the waveform or the scene band scrubs; a click on a lane's
//   name selects the lane, one on a key selects the key, a drag moves it in time (to beats; with
//   Alt to rows) and value (with Shift finer); a double-click in a lane adds a key; a right-click
//   on a key steps its interpolation; the wheel zooms about the pointer, Shift+wheel scrolls.
//
// Threads: main thread, main GL context current. The panel owns its ImGui context, its font
// texture and the waveform lane's picture, whose GL names are fixed (panel_font_texture,
// panel_wave_texture) so that they never meet the pictures'.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/rehearse/timeline_editor.h"
#include "tools/rehearse/timeline_panel_model.h"
#include "tools/waveform/waveform.h"

inline constexpr std::uint32_t panel_font_texture = 1003;
inline constexpr std::uint32_t panel_wave_texture = 1004;

struct PanelFacts {
    double row = 0;       // the playhead: the row of the latest frame presented
    bool paused = false;
    const CompiledTimeline* timeline = nullptr;  // what the reloader last compiled; nullptr: none yet
    bool from_text = false;                      // a timeline text is the source: keys can be edited
    const Waveform* waveform = nullptr;          // nullptr while it is made, or without music
    std::string waveform_note;                   // what the waveform lane says in its place
    std::function<float(std::size_t track, double row)> value_at;  // the tracks as they play
};

enum class PanelActionKind { seek, scrub_begin, scrub_to, scrub_end, edit, preview, preview_end, undo, redo };

struct PanelAction {
    PanelActionKind kind;
    double row = 0;   // seek and scrub: where to
    EditStep step;    // edit, preview: what
};

struct TimelinePanel;
// nullptr, with why in error, when the font cannot be loaded.
TimelinePanel* panel_open(SDL_Window* window, SDL_GLContext context, const std::string& font_path, std::string& error);

// Every event goes through here first; true when it is the panel's (a key while the panel has the
// keyboard, Tab, a mouse action over the panel). A key's actions are taken at once
// (panel_take_actions), so that the next key finds the edit made and the playhead moved.
bool panel_handle_event(TimelinePanel& panel, const SDL_Event& event, const PanelFacts& facts);
// Draws the panel along the bottom of the window, panel_height pixels high, and collects the
// mouse's actions; returns them with the keys' since the last call.
std::vector<PanelAction> panel_draw(TimelinePanel& panel, const PanelFacts& facts, int panel_height);
// A line for the author in the panel, for a few seconds: a refusal, what undo did.
void panel_say(TimelinePanel& panel, const std::string& message);
// The actions queued since the last call.
std::vector<PanelAction> panel_take_actions(TimelinePanel& panel);
bool panel_has_keyboard(const TimelinePanel& panel);
