// The rehearsal's timeline panel, under the picture in the rehearsal's window: on one time axis
// a ruler of bars, beats and marks, the music's waveform, a band naming the scenes, and one lane
// per parameter of the scene under the playhead with its keys and its value curve; the playhead
// through all of them and a readout of its place in the timeline's own syntax. Drawn with Dear
// ImGui (its SDL2 and OpenGL2 back ends) over the finished picture.
//
// The panel turns the author's mouse and keys into actions for the rehearsal: seeks, scrubbing,
// edits of keys (EditStep, made into the text by the timeline editor), previews of a key being
// dragged, undo and redo. It never touches the music, the tracks or the file itself. Which key
// and which press does what is timeline_panel_input.h's, a pure function of the event, the
// panel's state and what the latest frame showed; this module feeds it SDL's events and draws.
//
// Threads: main thread, main GL context current. The panel owns its ImGui context, its font
// texture, the waveform lane's picture and the picture of its still layer, under the fixed names
// panel_font_texture, panel_wave_texture and panel_still_texture (assets/texture_names.h, which
// says why the back end's NewFrame is never called).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/rehearse/timeline_editor.h"
#include "tools/rehearse/timeline_panel_input.h"
#include "tools/rehearse/timeline_panel_model.h"
#include "tools/tempo_detection/tempo_onsets.h"
#include "tools/waveform/waveform.h"

struct PanelFacts {
    double row = 0;       // the playhead: the row of the latest frame presented
    bool paused = false;
    const CompiledTimeline* timeline = nullptr;  // what the reloader last compiled; nullptr: none yet
    std::uint64_t timeline_version = 0;          // another number whenever *timeline changes
    bool from_text = false;                      // a timeline text is the source: keys can be edited
    const Waveform* waveform = nullptr;          // nullptr while it is made, or without music
    std::string waveform_note;                   // what the waveform lane says in its place
    const std::vector<TempoOnset>* onsets = nullptr;  // the music's, drawn as ticks on the waveform lane
    std::function<float(std::size_t track, double row)> value_at;  // the tracks as they play
};

struct TimelinePanel;
// nullptr, with why in error, when the font cannot be loaded.
TimelinePanel* panel_open(SDL_Window* window, SDL_GLContext context, const std::string& font_path, std::string& error);
// The panel's ImGui context gone, with its back ends; nullptr does nothing. The GL's textures stay.
void panel_close(TimelinePanel* panel);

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
// Whether the latest panel_draw drew the kept picture of the panel's still layer, the same as on
// the frames before it (panel_still_layer.h), rather than the layer itself.
bool panel_drew_kept_layer(const TimelinePanel& panel);
