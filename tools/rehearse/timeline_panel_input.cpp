/*
 * Turns one key or mouse event at a time into changes of the panel's state and a list of actions
 * for the caller to carry out. panel_input builds an Input around the state, the sight and an
 * empty outcome, hands the event to one handler and returns the outcome. Nothing here changes the
 * timeline: an edit leaves as an EditStep holding both the change and its inverse. A mouse drag
 * spans several events, so press, move and release pass it on through state.drag and the dragged
 * records. Shortcuts that work without the keyboard are tried before those that need it.
 */
#include "tools/rehearse/timeline_panel_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "assets/picture_catalogue.h"
#include "timeline/track_catalogue.h"
#include "tools/rehearse/rehearse_transport.h"

namespace {

constexpr float key_tolerance = 6;   // pixels from a key that still hit it
constexpr float drag_threshold = 3;  // pixels before a press becomes a drag
constexpr float onset_reach = 6;     // pixels from the pointer's row an onset still snaps a key to

// One event's work: the state, the sight and what comes of it.
struct Input {
    PanelState& state;
    const PanelSight& sight;
    PanelOutcome out;

    // There is one message per event, so a later call replaces what an earlier one said.
    void say(std::string message) { out.message = std::move(message); }

    std::string time_text(std::int64_t row) const { return format_timeline_time(sight.tempo, row); }

    // Reads the span without a test, so a scene must be shown whenever a step is built. A line of
    // 0 stands for a key that has no line of the text yet, as in adding.
    TimelineKeyRef ref_of(std::size_t track, std::int32_t row, int line) const {
        return {static_cast<int>(sight.span->value), sight.span->start_row, track, row, line};
    }

    // Why a key cannot be edited from the panel, or "" when it can.
    std::string why_not_editable(const Lane& lane, const LaneKey* key) const {
        // This refusal comes first because it holds for the whole show; the key, which is null
        // when one is being added, matters only after it.
        if (!sight.from_text) return "the show plays from its track files: start the rehearsal with --timeline to edit keys";
        if (key && key->repeated)
            return lane.name + " at " + time_text(key->row) + " comes from line " + std::to_string(key->line) +
                   ", a line of a repeat block, which makes several keys: edit that line in the text";
        return "";
    }

    // An edit of the step, or why not.
    void edit(const Lane& lane, const LaneKey* key, EditStep step) {
        // Callers build the step before this test runs, so the step builders have to stay free of
        // side effects: a refused step is simply dropped.
        const std::string why = why_not_editable(lane, key);
        if (!why.empty()) return say(why);
        out.actions.push_back({PanelActionKind::edit, 0, std::move(step)});
    }

    // A key added to the lane at the row with the value, shaped as the key before it.
    EditStep adding(const Lane& lane, std::int32_t row, float value) const {
        Interpolation shape = Interpolation::Hold;
        // The loop runs on to the last match, which is the nearest earlier key as long as the keys
        // are in row order. With keys at rows 10 and 40, a new one at 25 takes the shape of the
        // key at 10, and one at 5 stays Hold.
        for (const LaneKey& k : lane.keys)
            if (k.row < row) shape = k.shape;
        return {{{TimelineEditKind::add, ref_of(lane.track, row, 0), value, 0, shape}},
                {{TimelineEditKind::remove, ref_of(lane.track, row, 0), 0, 0, shape}}};
    }

    EditStep setting(const Lane& lane, const LaneKey& key, float value) const {
        const TimelineKeyRef ref = ref_of(lane.track, key.row, key.line);
        return {{{TimelineEditKind::set_value, ref, value, 0, key.shape}},
                {{TimelineEditKind::set_value, ref, key.value, 0, key.shape}}};
    }

    EditStep removing(const Lane& lane, const LaneKey& key) const {
        return {{{TimelineEditKind::remove, ref_of(lane.track, key.row, key.line), 0, 0, key.shape}},
                {{TimelineEditKind::add, ref_of(lane.track, key.row, 0), key.value, 0, key.shape}}};
    }

    EditStep reshaping(const Lane& lane, const LaneKey& key) const {
        const TimelineKeyRef ref = ref_of(lane.track, key.row, key.line);
        return {{{TimelineEditKind::set_shape, ref, 0, 0, next_shape(key.shape)}},
                {{TimelineEditKind::set_shape, ref, 0, 0, key.shape}}};
    }

    // A key moved to a row and given a value: the move first, then the value on its new row.
    EditStep dragging(const Lane& lane, const LaneKey& key, std::int32_t to_row, float value) const {
        // The inverse runs backwards through the same rows. A key dragged from row 100, value 2,
        // to row 120, value 3, gives move 100 to 120, then set 3 at 120; its inverse sets 2 at
        // 120, then moves 120 to 100. A part that did not change is left out, so a key put back
        // where it was gives an empty step.
        EditStep step;
        const TimelineKeyRef from = ref_of(lane.track, key.row, key.line);
        const TimelineKeyRef to = ref_of(lane.track, to_row, key.line);
        if (to_row != key.row) step.edits.push_back({TimelineEditKind::move, from, 0, to_row, key.shape});
        if (value != key.value) {
            step.edits.push_back({TimelineEditKind::set_value, to, value, 0, key.shape});
            step.inverse.push_back({TimelineEditKind::set_value, to, key.value, 0, key.shape});
        }
        if (to_row != key.row) step.inverse.push_back({TimelineEditKind::move, to, 0, key.row, key.shape});
        return step;
    }

    // The key of the selected lane the keys act on: the one at the playhead, else the one the mouse picked.
    const LaneKey* key_in_hand(const Lane& lane, std::int32_t playhead) const {
        // Both lookups ask for a key at exactly that row, so a picked row whose key has since gone
        // yields nullptr rather than a neighbour.
        if (const auto i = key_at_row(lane, playhead)) return &lane.keys[*i];
        if (state.selected_key_row)
            if (const auto i = key_at_row(lane, *state.selected_key_row)) return &lane.keys[*i];
        return nullptr;
    }

    // -- Keys.

    void key(const PanelInput& in) {
        const SDL_Keycode sym = in.key;
        if (sym == SDLK_TAB && !in.ctrl) {
            state.keyboard = !state.keyboard;
            // A half-typed value is dropped whichever way the keyboard goes, so it cannot turn up
            // in a later entry.
            state.entry.clear();
            out.taken = true;
            return;
        }
        // Undo and redo are the panel's also without the keyboard: after a drag, say.
        if (in.ctrl && (sym == SDLK_z || sym == SDLK_y)) {
            out.actions.push_back({sym == SDLK_y || in.shift ? PanelActionKind::redo : PanelActionKind::undo, 0, {}});
            out.taken = true;
            return;
        }
        // Ctrl+Left/Right with the pointer on the ruler moves bar 0, keyboard or not.
        if (in.ctrl && (sym == SDLK_LEFT || sym == SDLK_RIGHT) && on_ruler(in)) {
            nudge_bar_zero(sym == SDLK_LEFT ? -1 : 1, in.shift);
            out.taken = true;
            return;
        }
        // B taps the tempo, and Enter writes the tapped tempo while it is fresh, keyboard or not (a
        // picture's name being typed keeps its B).
        if (sym == SDLK_b && !in.ctrl && !in.alt && !(state.keyboard && types_name(in))) {
            tap(in.seconds);
            out.taken = true;
            return;
        }
        // A fresh tapped tempo goes ahead of entering a key. Writing it clears the taps, so the
        // next Enter reaches panel_key again; with too few taps for a tempo this one does too.
        if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && tapped_bpm(in.seconds)) {
            write_tapped_tempo(*tapped_bpm(in.seconds));
            out.taken = true;
            return;
        }
        if (!state.keyboard) return;
        out.taken = panel_key(in);
    }

    // The letter starts or goes on with a picture's name on the selected picture lane.
    bool types_name(const PanelInput& in) const {
        const Lane* lane = panel_selected_lane(state, sight);
        const bool letter = in.key >= SDLK_a && in.key <= SDLK_z && !in.ctrl;
        // Only the first character has to begin a known name; once something is typed, any letter
        // goes on with it. The letter test comes before the cast, so the key code is known to fit
        // a char.
        return lane && lane->picture && letter && (!state.entry.empty() || starts_a_picture_name(static_cast<char>(in.key)));
    }

    // -- Tap tempo.

    void tap(double seconds) {
        // A tap while paused is refused before it is recorded, so it cannot disturb the taps made
        // so far.
        if (sight.paused) return say("B taps the tempo on the beats while the music plays: Space plays");
        tap_tempo_add(state.taps, seconds);
        // Set anew at each tap, so when taps run across a change of tempo the section under the
        // latest one is the one written.
        state.tap_bar = tempo_section_at_row(sight.tempo, sight.row).from_bar;
        const std::optional<double> bpm = tap_tempo_bpm(state.taps);
        if (!bpm) return say("tap tempo: tap B on the beats");
        char text[160];
        std::snprintf(text, sizeof text, "tap tempo: %.2f bpm over %zu taps; Enter writes it for bar %lld on", *bpm,
                      state.taps.taps.size(), static_cast<long long>(state.tap_bar));
        say(text);
    }

    // The tapped tempo while Enter may still write it.
    std::optional<double> tapped_bpm(double now) const {
        // The negated comparison also rejects a time that is not a number. After a last tap at 100
        // s, Enter at 110 s still writes the tempo and at 110.5 s no longer does.
        if (state.taps.taps.empty() || !(now - state.taps.taps.back() <= tap_tempo_hold_seconds)) return std::nullopt;
        return tap_tempo_bpm(state.taps);
    }

    void write_tapped_tempo(double bpm) {
        // Cleared before the refusal below, so a refused Enter is not refused again on the next
        // press.
        state.taps = {};
        if (!sight.from_text) return say("the show plays from its track files: start the rehearsal with --timeline to set its tempo");
        // Rows per minute divided by rows per beat give beats per minute: a beat as long as half a
        // second of rows gives 120.
        const double old = 60 * rows_per_second / tempo_section_of_bar(sight.tempo, state.tap_bar).rows_per_beat;
        TimelineEdit to, back;
        to.kind = back.kind = TimelineEditKind::set_bpm;
        to.bar = back.bar = state.tap_bar;
        // The new tempo is rounded to hundredths, the precision the message shows, so 127.996
        // becomes 128. The old one goes into the inverse unrounded.
        to.bpm = std::round(bpm * 100) / 100;
        back.bpm = old;
        out.actions.push_back({PanelActionKind::edit, 0, {{to}, {back}}});
        char text[96];
        std::snprintf(text, sizeof text, "tempo %.2f bpm from bar %lld", to.bpm, static_cast<long long>(to.bar));
        say(text);
    }

    bool on_ruler(const PanelInput& in) const {
        // There is no left bound, so for the arrow keys the space beside the ruler counts too. A
        // press there never asks, as press has returned by then.
        return in.y >= layout().ruler_top && in.y < layout().wave_top && in.x < layout().axis_left + layout().axis_width;
    }

    // -- Bar 0: where the first tempo line's `from` puts it, to the millisecond; every bar, and the
    // keys written in bars, move with it.

    static constexpr const char* bar_zero_refusal =
        "the show plays from its track files: start the rehearsal with --timeline to move bar 0";

    // Whole milliseconds held in a double compare exactly, which the equality tests in the nudge
    // and the drag rely on. The tempo map must have at least one section.
    double bar_zero_ms() const { return std::round(seconds_of_row(sight.tempo.sections.front().first_row) * 1000); }

    // Not const like the other step builders: it also puts the new place in the message, so
    // calling it is enough to tell the author.
    EditStep moving_bar_zero(double from_ms, double to_ms) {
        TimelineEdit to, back;
        to.kind = back.kind = TimelineEditKind::set_bar_zero;
        to.seconds = to_ms / 1000;
        back.seconds = from_ms / 1000;
        char text[64];
        std::snprintf(text, sizeof text, "bar 0 at %.3f s", to.seconds);
        say(text);
        return {{to}, {back}};
    }

    // A millisecond (ten with Shift) earlier or later in the music.
    void nudge_bar_zero(int direction, bool by_ten) {
        if (!sight.from_text) return say(bar_zero_refusal);
        const double old_ms = bar_zero_ms();
        // Bar 0 stops at the start of the music: from 4 ms, ten earlier gives 0 and not -6.
        // Another press then changes nothing and gets the message instead of an empty edit.
        const double new_ms = std::max(old_ms + direction * (by_ten ? 10.0 : 1.0), 0.0);
        if (new_ms == old_ms) return say("bar 0 is at the music's start already");
        out.actions.push_back({PanelActionKind::edit, 0, moving_bar_zero(old_ms, new_ms)});
    }

    // Shift and a drag along the ruler: bar 0 by the time dragged, previewed as it goes and written
    // when let go, one edit.
    void drag_bar_zero(const PanelInput& in, bool button_down) {
        PanelDraggedBarZero& d = state.dragged_bar_zero;
        if (state.drag == PanelDrag::pending_bar_zero) {
            // Only sideways travel counts here, since height means nothing on the ruler.
            if (std::abs(in.x - d.pressed_x) < drag_threshold) return;
            state.drag = PanelDrag::bar_zero;
        }
        // Measured from the press, not from the last move, so rounding does not add up over a
        // drag. From 500 ms, 0.25 s to the right gives 750, and 0.6 s to the left gives 0.
        const double moved_ms = (seconds_of_row(row_at(in.x)) - seconds_of_row(row_at(d.pressed_x))) * 1000;
        const double to_ms = std::max(std::round(d.from_ms + moved_ms), 0.0);
        if (to_ms == d.to_ms) return;
        d.to_ms = to_ms;
        // Built also on release, for its message. The release itself then writes the edit from
        // to_ms, so no preview is sent.
        EditStep step = moving_bar_zero(d.from_ms, to_ms);
        if (!button_down) return;
        d.previewed = true;
        out.actions.push_back({PanelActionKind::preview, 0, std::move(step)});
    }

    // A key while the panel has the keyboard; false for those it leaves to the rehearsal.
    bool panel_key(const PanelInput& in) {
        const SDL_Keycode sym = in.key;
        // A step the frame has not shown yet wins over the sight, so two quick presses of Right
        // step twice instead of landing on the same row.
        const double row = state.stepped_row.value_or(sight.row);
        const Lane* lane = panel_selected_lane(state, sight);
        // The upper bound keeps the rounded row inside 32 bits, whose largest value is 2147483647.
        const auto playhead = static_cast<std::int32_t>(std::llround(std::clamp(row, 0.0, 2e9)));
        switch (sym) {
            case SDLK_UP:
            case SDLK_DOWN: {
                // Without this return, size() - 1 below would wrap round to a huge index.
                if (sight.lanes.empty()) return true;
                // When the selected track is not among the lanes shown, the search leaves 0 and
                // the step starts from the first lane. The ends stop and do not wrap.
                std::size_t at = 0;
                for (std::size_t i = 0; i < sight.lanes.size(); ++i)
                    if (sight.lanes[i].track == state.selected_track) at = i;
                at = sym == SDLK_UP ? (at == 0 ? 0 : at - 1) : std::min(at + 1, sight.lanes.size() - 1);
                state.selected_track = sight.lanes[at].track;
                state.selected_key_row.reset();
                state.entry.clear();
                return true;
            }
            case SDLK_LEFT:
            case SDLK_RIGHT:
                // While the music plays the arrows do nothing but are still taken, so the
                // rehearsal does not act on them.
                if (sight.paused) {
                    // Ctrl outranks Shift when both are held.
                    const TempoUnit unit = in.ctrl ? TempoUnit::bar : in.shift ? TempoUnit::beat : TempoUnit::row;
                    const auto to = static_cast<double>(tempo_step(sight.tempo, row, sym == SDLK_LEFT ? -1 : 1, unit));
                    out.actions.push_back({PanelActionKind::seek, to, {}});
                    state.stepped_row = to;
                }
                return true;
            case SDLK_BACKSPACE:
                if (!state.entry.empty()) state.entry.pop_back();
                return true;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (lane) enter(*lane, playhead);
                return true;
            case SDLK_DELETE:
                if (lane) {
                    if (const LaneKey* key = key_in_hand(*lane, playhead)) edit(*lane, key, removing(*lane, *key));
                    else say(lane->name + " has no key at " + time_text(playhead));
                }
                return true;
            default:
                break;
        }
        // SDL numbers the keypad 1 to 9, then 0, then the period, so one range covers all of them.
        // The keypad minus lies outside it and is named on its own.
        const bool number_char = (sym >= SDLK_0 && sym <= SDLK_9) || sym == SDLK_PERIOD || sym == SDLK_MINUS ||
                                 (sym >= SDLK_KP_1 && sym <= SDLK_KP_PERIOD) || sym == SDLK_KP_MINUS;
        const bool letter = sym >= SDLK_a && sym <= SDLK_z && !in.ctrl;
        // A picture's name being typed takes its letters, I and T among them.
        const bool typing_name = types_name(in);
        // With a value half typed T is no tap: on a picture lane it joins the name, on a number
        // lane it falls through to the rehearsal.
        if (sym == SDLK_t && !typing_name && state.entry.empty() && !in.ctrl) {
            if (!lane) return true;
            if (sight.paused) {
                say("T taps a key in while the music plays: Space plays; paused, Enter adds one at the playhead");
                return true;
            }
            // What the author saw and heard when pressing: the row of the latest frame presented.
            if (key_at_row(*lane, playhead)) say(lane->name + " has a key at " + time_text(playhead) + " already");
            else edit(*lane, nullptr, adding(*lane, playhead, sight.value_at(lane->track, playhead)));
            return true;
        }
        if (sym == SDLK_d && !typing_name && !in.ctrl) {
            // Needs no selected lane, unlike T and I.
            state.wave_decibels = !state.wave_decibels;
            say(state.wave_decibels ? "the waveform in decibels, down to -48 dB below its loudest peak"
                                    : "the waveform scaled to its loudest peak");
            return true;
        }
        if (sym == SDLK_i && !typing_name && !in.ctrl) {
            if (lane) {
                if (const LaneKey* key = key_in_hand(*lane, playhead)) edit(*lane, key, reshaping(*lane, *key));
                else say(lane->name + " has no key at " + time_text(playhead));
            }
            return true;
        }
        if (number_char || typing_name) {
            // The period is the default because both period keys fall through every case below.
            // Keypad 0 needs its own case as it follows 9 in SDL's order; keypad 7 gives '1' + 6,
            // which is '7'.
            char c = '.';
            if (sym >= SDLK_0 && sym <= SDLK_9) c = static_cast<char>('0' + (sym - SDLK_0));
            else if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) c = static_cast<char>('1' + (sym - SDLK_KP_1));
            else if (sym == SDLK_KP_0) c = '0';
            else if (sym == SDLK_MINUS || sym == SDLK_KP_MINUS) c = '-';
            else if (letter) c = static_cast<char>(sym);
            // Past 40 characters a key is still taken but adds nothing.
            if (state.entry.size() < 40) state.entry.push_back(c);
            return true;
        }
        // Digits are values here, not marks; Left and Right are the playhead's, not the skin's.
        return false;
    }

    static bool starts_a_picture_name(char c) {
        if (std::string_view("none").front() == c) return true;
        for (const TextureEntry& entry : texture_table)
            if (!picture_stem(entry).empty() && picture_stem(entry).front() == c) return true;
        return false;
    }

    // The value typed for the lane: a number, or on a picture lane a picture's name (none is 0).
    std::optional<float> typed_value(const Lane& lane, const std::string& entry) {
        // A name's number is carried as the key's float value. A result of 0 from the lookup
        // counts as no match, and the text then gets its chance as a plain number.
        if (lane.picture) {
            if (entry == "none") return 0.0f;
            if (const std::uint32_t name = find_picture_name(entry)) return static_cast<float>(name);
        }
        if (const std::optional<float> value = parse_timeline_value(entry)) return value;
        say("'" + entry + "' is not " + (lane.picture ? "a picture's name or a number" : "a number") + " for " + lane.name);
        return std::nullopt;
    }

    void enter(const Lane& lane, std::int32_t playhead) {
        // Emptied before anything can fail, so a refused value has to be typed again.
        const std::string entry = std::exchange(state.entry, {});
        std::optional<float> value;
        // Three cases: nothing typed goes on without a value, a good value is kept, and a bad one
        // returns after typed_value has said why.
        if (!entry.empty() && !(value = typed_value(lane, entry))) return;
        // Acts at the playhead only; a key picked by the mouse elsewhere is not changed, unlike
        // with Delete and I.
        if (const auto i = key_at_row(lane, playhead)) {
            if (value) edit(lane, &lane.keys[*i], setting(lane, lane.keys[*i], *value));
            else say(lane.name + " has a key at " + time_text(playhead) + ": type a value first");
        } else {
            // With nothing typed the new key takes the value the track already has at that row.
            edit(lane, nullptr, adding(lane, playhead, value ? *value : sight.value_at(lane.track, playhead)));
        }
    }

    // -- The mouse.

    const PanelLayout& layout() const { return sight.layout; }
    bool over_panel(float y) const { return y >= layout().top && y < layout().bottom; }
    bool over_axis(float x) const { return x >= layout().axis_left && x < layout().axis_left + layout().axis_width; }
    // Can be below 0 when the view or the pointer reaches before the music, so callers clamp it
    // where a negative row has no meaning.
    double row_at(float x) const { return view_row_of_x(state.view, x - layout().axis_left, layout().axis_width); }

    // The lane under a height, by index into the sight's lanes.
    std::optional<std::size_t> lane_under(float y) const {
        // Guards the division and keeps a negative quotient from being cast to an unsigned index.
        // With lanes from 100 and 20 pixels high, a height of 145 gives 2.25, so index 2.
        if (y < layout().lanes_top || sight.lane_height <= 0) return std::nullopt;
        const auto i = static_cast<std::size_t>((y - layout().lanes_top) / sight.lane_height);
        return i < sight.lanes.size() ? std::optional<std::size_t>(i) : std::nullopt;
    }

    std::optional<std::size_t> key_under(const Lane& lane, float x) const {
        return key_near(lane, state.view, layout().axis_width, x - layout().axis_left, key_tolerance);
    }

    void wheel(const PanelInput& in) {
        const float wheel = in.wheel_y != 0 ? in.wheel_y : in.wheel_x;
        if (!over_panel(in.y) || wheel == 0) return;
        out.taken = true;
        // A step scrolls a tenth of the rows in view: with 400 across, one wheel step moves 40.
        // Zooming goes by powers of 1.25, so two steps make 1.5625, about the point of the axis
        // under the pointer.
        if (in.shift || in.wheel_y == 0)
            state.view = view_scrolled(state.view, -wheel * 0.1 * state.view.rows_across);
        else
            state.view = view_zoomed(state.view, std::pow(1.25, wheel), (in.x - layout().axis_left) / layout().axis_width);
    }

    void press(const PanelInput& in) {
        if (!over_panel(in.y)) return;
        // Every press over the panel is taken, even one that hits nothing.
        out.taken = true;
        const auto lane_index = lane_under(in.y);
        if (in.button == 3) {
            if (!over_axis(in.x) || !lane_index) return;
            const Lane& lane = sight.lanes[*lane_index];
            if (const auto key = key_under(lane, in.x)) {
                state.selected_track = lane.track;
                state.selected_key_row = lane.keys[*key].row;
                edit(lane, &lane.keys[*key], reshaping(lane, lane.keys[*key]));
            }
            return;
        }
        if (in.button != 1) return;
        if (in.x < layout().axis_left) {
            // A press on a lane's name selects the lane.
            if (lane_index) {
                state.selected_track = sight.lanes[*lane_index].track;
                state.selected_key_row.reset();
            }
            return;
        }
        if (!over_axis(in.x)) return;
        const double row = row_at(in.x);
        // Tested before the scrub, whose area from the ruler down to the lanes includes the ruler
        // and would otherwise take the press.
        if (in.shift && on_ruler(in)) {
            if (!sight.from_text) return say(bar_zero_refusal);
            state.drag = PanelDrag::pending_bar_zero;
            state.dragged_bar_zero = {in.x, bar_zero_ms(), bar_zero_ms(), false};
            return;
        }
        if (in.y >= layout().ruler_top && in.y < layout().lanes_top) {
            state.drag = PanelDrag::scrub;
            out.actions.push_back({PanelActionKind::scrub_begin, std::max(row, 0.0), {}});
            return;
        }
        if (!lane_index) return;
        const Lane& lane = sight.lanes[*lane_index];
        state.selected_track = lane.track;
        // A press on an empty part of a lane drops the picked key; a hit below sets it again.
        state.selected_key_row.reset();
        if (const auto key = key_under(lane, in.x)) {
            const LaneKey& k = lane.keys[*key];
            state.selected_key_row = k.row;
            // Only a candidate so far: a key that may not be edited can still be selected, and is
            // refused in move once the pointer has travelled far enough. The copy of the key and
            // the pressed point are what the drag is measured from.
            state.drag = PanelDrag::pending_key;
            state.dragged = {lane.track, k, in.x, in.y, k.row, k.value, false};
        } else if (in.clicks >= 2) {
            const std::int32_t at = snapped_row(row, in.alt);
            // The height inside the lane gives the value, less a pad above and below and one
            // pixel: a lane of 41 with a pad of 4 leaves 32. A picture lane ignores the height and
            // keeps the picture already playing there.
            const float lane_top = layout().lanes_top + static_cast<float>(*lane_index) * sight.lane_height;
            const float pad = panel_lane_pad(sight.lane_height);
            const float value = lane.picture ? sight.value_at(lane.track, at)
                                             : lane_value_of_y(lane, in.y - lane_top - pad, sight.lane_height - 1 - 2 * pad);
            // Snapping can carry the new key onto one that lay too far from the pointer to be hit.
            if (key_at_row(lane, at)) say(lane.name + " has a key at " + time_text(at) + " already");
            else edit(lane, nullptr, adding(lane, at, value));
        }
    }

    // Where a key at a row goes: to the nearest beat; with Alt to the row nearest to the onset
    // within onset_reach pixels of it, else to the nearest row.
    std::int32_t snapped_row(double row, bool alt) const {
        if (alt && sight.onsets && layout().axis_width > 0) {
            // Pixels to rows to seconds: with 400 rows across 800 pixels, a reach of 6 pixels is
            // the time of 3 rows, so the reach in time shrinks as the view zooms in.
            const double reach = seconds_of_row(onset_reach * state.view.rows_across / layout().axis_width);
            const double seconds = seconds_of_row(row);
            const std::vector<TempoOnset>& onsets = *sight.onsets;
            // Needs the onsets in time order. The nearest one is either the first not before the
            // pointer or the one just before that. For onsets at 1.0 and 1.4 s and a pointer at
            // 1.1 s, the search lands on 1.4 and the step back finds 1.0. A tie goes to the later
            // onset.
            const auto after = std::lower_bound(onsets.begin(), onsets.end(), seconds,
                                                [](const TempoOnset& o, double s) { return o.seconds < s; });
            const TempoOnset* nearest = nullptr;
            if (after != onsets.end()) nearest = &*after;
            if (after != onsets.begin() && (!nearest || seconds - std::prev(after)->seconds < nearest->seconds - seconds))
                nearest = &*std::prev(after);
            if (nearest && std::abs(nearest->seconds - seconds) <= reach)
                return snap_row(sight.tempo, nearest->seconds * rows_per_second, true);
        }
        return snap_row(sight.tempo, row, alt);
    }

    // Looked up by track at each event, as the lanes come in afresh with every sight; nullptr when
    // the dragged lane is no longer shown.
    const Lane* dragged_lane() const {
        for (const Lane& l : sight.lanes)
            if (l.track == state.dragged.track) return &l;
        return nullptr;
    }

    // The pointer at (x, y) with the button down (or just let go): a scrub follows it, a pressed key
    // becomes a drag past the threshold, a dragged key goes to the row and value under it.
    void move(const PanelInput& in, bool button_down) {
        if (state.drag == PanelDrag::pending_bar_zero || state.drag == PanelDrag::bar_zero) return drag_bar_zero(in, button_down);
        if (state.drag == PanelDrag::scrub) {
            out.actions.push_back({PanelActionKind::scrub_to, std::max(row_at(in.x), 0.0), {}});
            return;
        }
        const Lane* lane = dragged_lane();
        PanelDraggedKey& d = state.dragged;
        if (state.drag == PanelDrag::pending_key && lane) {
            // Travel in either direction starts the drag, since a key can change row, value or
            // both.
            const float moved = std::max(std::abs(in.x - d.pressed_x), std::abs(in.y - d.pressed_y));
            if (moved < drag_threshold) return;
            const std::string why = why_not_editable(*lane, &d.key);
            if (!why.empty()) {
                say(why);
                state.drag = PanelDrag::none;
                return;
            }
            state.drag = PanelDrag::key;
        }
        // The span is tested here because dragging reads it through ref_of.
        if (state.drag != PanelDrag::key || !lane || !sight.span) return;
        const double pressed_row = row_at(d.pressed_x);
        // The key moves by the pointer's travel and does not jump to the pointer. A key at row 100
        // pressed at 101.5 and dragged to 121.5 goes to 120, then snaps.
        const std::int32_t to_row = snapped_row(d.key.row + (row_at(in.x) - pressed_row), in.alt);
        // The lane's full range spans its height: 0 to 10 over 40 pixels is 0.25 a pixel, so 8
        // pixels up add 2, or 0.2 with Shift. Heights below one pixel count as one, to keep the
        // divisor above zero.
        const float units = static_cast<float>((lane->high - lane->low) / std::max(sight.lane_height, 1.0f));
        float value = d.key.value - (in.y - d.pressed_y) * units * (in.shift ? 0.1f : 1.0f);
        // A picture's value must be a whole number within the lane; other values may leave the
        // range shown.
        if (lane->picture) value = std::clamp(std::round(value), lane->low, lane->high);
        // Moves that change neither row nor value send no further preview.
        if (to_row == d.to_row && value == d.to_value) return;
        d.to_row = to_row;
        d.to_value = value;
        if (button_down) {
            d.previewed = true;
            // Each preview is built from the key as it was when pressed, not from the preview
            // before it.
            out.actions.push_back({PanelActionKind::preview, 0, dragging(*lane, d.key, to_row, value)});
        }
    }

    void release(const PanelInput& in) {
        if (in.button != 1 || state.drag == PanelDrag::none) return;
        // A drag let go outside the panel still finishes below, but the release is then not
        // claimed.
        out.taken = over_panel(in.y);
        // The pointer where it was let go counts, also when no move came before the release.
        move(in, false);
        if (state.drag == PanelDrag::scrub) out.actions.push_back({PanelActionKind::scrub_end, std::max(row_at(in.x), 0.0), {}});
        if (state.drag == PanelDrag::bar_zero) {
            const PanelDraggedBarZero& d = state.dragged_bar_zero;
            // The preview ends before the edit is sent, so the edit applies to the timeline
            // without it. A drag brought back to its start ends the preview and writes nothing.
            if (d.previewed) out.actions.push_back({PanelActionKind::preview_end, 0, {}});
            if (d.to_ms != d.from_ms) out.actions.push_back({PanelActionKind::edit, 0, moving_bar_zero(d.from_ms, d.to_ms)});
        }
        const Lane* lane = dragged_lane();
        if (state.drag == PanelDrag::key && lane) {
            const PanelDraggedKey& d = state.dragged;
            if (d.previewed) out.actions.push_back({PanelActionKind::preview_end, 0, {}});
            if (d.to_row != d.key.row || d.to_value != d.key.value) {
                out.actions.push_back({PanelActionKind::edit, 0, dragging(*lane, d.key, d.to_row, d.to_value)});
                // The selection follows the key to its new row, where key_in_hand will look for
                // it.
                state.selected_key_row = d.to_row;
            }
        }
        // Also ends a press that never became a drag, which leaves its key selected and writes
        // nothing.
        state.drag = PanelDrag::none;
    }
};

}  // namespace

// The pointer leads into the sight's own lanes and is good only as long as they are.
const Lane* panel_selected_lane(const PanelState& state, const PanelSight& sight) {
    for (const Lane& lane : sight.lanes)
        if (lane.track == state.selected_track) return &lane;
    return nullptr;
}

PanelOutcome panel_input(PanelState& state, const PanelSight& sight, const PanelInput& input) {
    Input in{state, sight, {}};
    switch (input.kind) {
        case PanelInputKind::key: in.key(input); break;
        case PanelInputKind::press: in.press(input); break;
        // A move counts as made with the button down. With no drag under way it changes nothing
        // and is not taken.
        case PanelInputKind::move: in.move(input, true); break;
        case PanelInputKind::release: in.release(input); break;
        case PanelInputKind::wheel: in.wheel(input); break;
    }
    // A member of a local is not moved on return by itself, so without std::move the actions and
    // the message would be copied.
    return std::move(in.out);
}
