// The timeline panel's input: the author's keys and mouse, one event at a time, turned into the
// panel's own state (selection, typed value, view, drag) and actions for the rehearsal (select,
// seek, scrub, add, set, move, remove and reshape keys, previews of a dragged key, undo, redo).
// What the latest frame showed comes in as a PanelSight, so that input never reads the UI
// library or the window: a pure function, tested in tables. The panel (timeline_panel.h) turns
// SDL events into PanelInput, keeps the state and draws it.
//
// Which key and which mouse action does what, while the panel has the keyboard (Tab gives it and
// takes it back; Ctrl+Z/Ctrl+Y always), is listed in docs/rehearsal.md.
// Any thread; the panel calls it on the main thread.
#pragma once

#include <SDL_keycode.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/rehearse/tap_tempo.h"
#include "tools/rehearse/timeline_editor.h"
#include "tools/rehearse/timeline_panel_model.h"
#include "tools/tempo_detection/tempo_onsets.h"

enum class PanelActionKind { seek, scrub_begin, scrub_to, scrub_end, edit, preview, preview_end, undo, redo };

struct PanelAction {
    PanelActionKind kind;
    double row = 0;   // seek and scrub: where to
    EditStep step;    // edit, preview: what
};

enum class PanelInputKind { key, press, move, release, wheel };

struct PanelInput {
    PanelInputKind kind = PanelInputKind::key;
    SDL_Keycode key = 0;         // key
    bool shift = false, ctrl = false, alt = false;  // the modifiers held
    int button = 1;              // press, release: 1 left, 3 right
    int clicks = 1;              // press: 2 for a double press
    float x = 0, y = 0;          // the pointer, window pixels from the top left
    float wheel_x = 0, wheel_y = 0;
    double seconds = 0;          // key: when it was pressed, on a clock that runs on (the events' own)
};

// What the latest frame showed, refreshed from the timeline as it is now before each event.
struct PanelSight {
    double row = 0;        // the playhead
    bool paused = false;
    bool from_text = false;                    // keys can be edited
    TempoMap tempo;                            // never empty (the assumed one for track files)
    std::optional<SceneSpanView> span;         // the scene whose lanes are shown
    std::vector<Lane> lanes;
    PanelLayout layout{};
    float lane_height = 0;
    std::function<float(std::size_t track, double row)> value_at;  // the tracks as they play
    const std::vector<TempoOnset>* onsets = nullptr;  // the music's, in time order; nullptr while found
};

enum class PanelDrag { none, scrub, key, pending_key, bar_zero, pending_bar_zero };

struct PanelDraggedKey {
    std::size_t track = 0;
    LaneKey key{};
    float pressed_x = 0, pressed_y = 0;
    std::int32_t to_row = 0;
    float to_value = 0;
    bool previewed = false;
};

// Bar 0 dragged along the ruler with Shift: where it was when pressed and where the pointer takes
// it, in whole milliseconds of the music.
struct PanelDraggedBarZero {
    float pressed_x = 0;
    double from_ms = 0;
    double to_ms = 0;
    bool previewed = false;
};

struct PanelState {
    bool keyboard = false;
    std::size_t selected_track = 1;
    std::optional<std::int32_t> selected_key_row;  // the selected lane's key picked by the mouse
    std::string entry;                             // the value typed so far
    TimelineView view;
    PanelDrag drag = PanelDrag::none;
    PanelDraggedKey dragged;
    PanelDraggedBarZero dragged_bar_zero;
    // Where a step of the playhead taken since the last frame goes: keys that follow it before a
    // frame shows it act there. The panel drops it at the next frame.
    std::optional<double> stepped_row;
    bool wave_decibels = false;  // the waveform on a scale of decibels, else of its loudest peak
    TapTempo taps;               // B's taps since the latest start
    std::int64_t tap_bar = 0;    // the first bar of the tempo the taps were made in
};

// How long after the latest tap Enter writes the tapped tempo.
inline constexpr double tap_tempo_hold_seconds = 10;

struct PanelOutcome {
    bool taken = false;               // the event is the panel's, not the rehearsal's
    std::vector<PanelAction> actions;
    std::string message;              // for the author: a refusal, a hint; "" for none
};

PanelOutcome panel_input(PanelState& state, const PanelSight& sight, const PanelInput& input);

// The lane the state has selected, in the sight; nullptr when it shows none.
const Lane* panel_selected_lane(const PanelState& state, const PanelSight& sight);
