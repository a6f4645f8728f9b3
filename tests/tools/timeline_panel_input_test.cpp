// The timeline panel's input as tables: a sequence of keys or presses, moves and releases on a
// compiled fixture timeline, laid out as the panel lays out a 1280x720 window, and what comes of
// it: the actions (with the edits they carry), the author's message, the panel's state.
#include "tools/rehearse/timeline_panel_input.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "assets/picture_catalogue.h"

namespace {

// Scene 3 from bar 0: lanes slide_brightness, slide_y, slide_texture, slide_z, slide_x; 8 rows a
// beat, so a bar is 32 rows. slide_y's keys at 1 and 2 come from one line of a repeat block.
constexpr char fixture[] =
    "tempo 8 4\n"
    "scene 3 at 0\n"
    "0 slide_brightness 0.2 linear\n"
    "2 slide_brightness 0.8\n"
    "0 slide_y 0\n"
    "0 slide_texture screen1\n"
    "0 slide_z 0\n"
    "0 slide_x 0\n"
    "repeat 2 every 1\n"
    "1 slide_y 1 smooth\n"
    "done\n"
    "end at 16\n";

struct Fixture {
    CompiledTimeline timeline;
    std::array<ValueTrack, track_names.size()> tracks;
    PanelSight sight;
    PanelState state;

    explicit Fixture(bool paused, double row, bool from_text = true) {
        TimelineMessage error;
        EXPECT_TRUE(compile_timeline(fixture, timeline, error)) << timeline_message_text(error);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            tracks[i].keys = timeline.tracks[i];
            tracks[i].key_count = static_cast<std::int32_t>(timeline.tracks[i].size());
        }
        sight.row = row;
        sight.paused = paused;
        sight.from_text = from_text;
        sight.tempo = tempo_map_or_assumed(timeline.tempo);
        sight.span = scene_spans(timeline).front();
        sight.lanes = lanes_of_span(timeline, *sight.span);
        sight.layout = panel_layout(1280, 720, panel_height_for(720));
        sight.lane_height = panel_lane_height(sight.layout, sight.lanes.size());
        sight.value_at = [this](std::size_t track, double r) { return track_value_at(&tracks[track], r); };
        state.view = {0, 256};  // eight bars across
        state.selected_track = sight.lanes.front().track;
    }
    float x_of(double row) const {
        return sight.layout.axis_left +
               static_cast<float>((row - state.view.first_row) / state.view.rows_across) * sight.layout.axis_width;
    }
    float lane_y(std::size_t lane) const {
        return sight.layout.lanes_top + (static_cast<float>(lane) + 0.5f) * sight.lane_height;
    }
    float ruler_y() const { return sight.layout.ruler_top + 5; }
};

PanelInput key(SDL_Keycode sym, bool shift = false, bool ctrl = false) {
    PanelInput in;
    in.kind = PanelInputKind::key;
    in.key = sym;
    in.shift = shift;
    in.ctrl = ctrl;
    return in;
}

PanelInput pointer(PanelInputKind kind, float x, float y, int button = 1, int clicks = 1) {
    PanelInput in;
    in.kind = kind;
    in.x = x;
    in.y = y;
    in.button = button;
    in.clicks = clicks;
    return in;
}

// The typed characters of a word as keys.
std::vector<PanelInput> typed(const std::string& word) {
    std::vector<PanelInput> keys;
    for (const char c : word) keys.push_back(key(c == '.' ? SDLK_PERIOD : c == '-' ? SDLK_MINUS : static_cast<SDL_Keycode>(c)));
    return keys;
}

// What a sequence of inputs came to: every action, the last message, whether the last was taken.
struct Fed {
    std::vector<PanelAction> actions;
    std::string message;
    bool taken = false;
};

Fed feed(Fixture& f, const std::vector<PanelInput>& inputs) {
    Fed r;
    for (const PanelInput& in : inputs) {
        PanelOutcome out = panel_input(f.state, f.sight, in);
        for (PanelAction& a : out.actions) r.actions.push_back(std::move(a));
        if (!out.message.empty()) r.message = out.message;
        r.taken = out.taken;
    }
    return r;
}

std::vector<PanelActionKind> kinds(const Fed& r) {
    std::vector<PanelActionKind> out;
    for (const PanelAction& a : r.actions) out.push_back(a.kind);
    return out;
}

using K = PanelActionKind;
using E = TimelineEditKind;

// The first edit of the run's last edit or preview action.
const TimelineEdit* last_edit(const Fed& r) {
    for (auto a = r.actions.rbegin(); a != r.actions.rend(); ++a)
        if ((a->kind == K::edit || a->kind == K::preview) && !a->step.edits.empty()) return &a->step.edits.front();
    return nullptr;
}

}  // namespace

TEST(TimelinePanelInput, KeysBecomeActions) {
    const float tile = static_cast<float>(find_picture_name("tile"));
    const float trucktalks = static_cast<float>(find_picture_name("trucktalks"));
    struct Case {
        const char* what;
        bool paused;
        double row;
        std::vector<PanelInput> keys;   // Tab first gives the panel the keyboard, where the case says
        std::vector<PanelActionKind> actions;
        std::optional<TimelineEditKind> edit = {};  // the kind of the last edit's first change
        std::int32_t edit_row = 0;                  // its row (for a move, where from)
        std::optional<float> value = {};            // its value
        const char* message = "";               // a part of the last message; "" for none
        const char* entry = "";                 // the typed value left
    };
    std::vector<Case> cases{
        {"Up without the keyboard is the rehearsal's", true, 10, {key(SDLK_UP)}, {}},
        {"Ctrl+Z undoes without the keyboard", false, 10, {key(SDLK_z, false, true)}, {K::undo}},
        {"Ctrl+Shift+Z and Ctrl+Y redo", false, 10, {key(SDLK_z, true, true), key(SDLK_y, false, true)}, {K::redo, K::redo}},
        {"Right: a row on", true, 10, {key(SDLK_TAB), key(SDLK_RIGHT)}, {K::seek}},
        {"Left twice before a frame: two rows back", true, 10, {key(SDLK_TAB), key(SDLK_LEFT), key(SDLK_LEFT)}, {K::seek, K::seek}},
        {"Left while playing does nothing", false, 10, {key(SDLK_TAB), key(SDLK_LEFT)}, {}},
        {"a value typed and Enter add a key at the playhead", true, 10,
         {key(SDLK_TAB), typed("0.5")[0], typed("0.5")[1], typed("0.5")[2], key(SDLK_RETURN)}, {K::edit}, E::add, 10, 0.5f},
        {"Enter with nothing typed adds the curve's value", true, 16, {key(SDLK_TAB), key(SDLK_RETURN)}, {K::edit}, E::add, 16,
         0.2f + 0.6f * 16 / 64},
        {"Enter on a key with nothing typed asks for a value", true, 64, {key(SDLK_TAB), key(SDLK_RETURN)}, {}, {}, 0, {},
         "type a value first"},
        {"a value typed on a key sets it", true, 64, {key(SDLK_TAB), key(SDLK_1), key(SDLK_RETURN)}, {K::edit}, E::set_value, 64, 1.0f},
        {"a word on a number lane is refused", true, 64, {key(SDLK_TAB), key(SDLK_MINUS), key(SDLK_RETURN)}, {}, {}, 0, {},
         "'-' is not a number for slide_brightness"},
        {"Delete removes the key at the playhead", true, 64, {key(SDLK_TAB), key(SDLK_DELETE)}, {K::edit}, E::remove, 64},
        {"Delete where there is none says so", true, 65, {key(SDLK_TAB), key(SDLK_DELETE)}, {}, {}, 0, {}, "has no key at 2+1"},
        {"I steps the shape", true, 0, {key(SDLK_TAB), key(SDLK_i)}, {K::edit}, E::set_shape, 0},
        {"T while playing taps a key in", false, 20, {key(SDLK_TAB), key(SDLK_t)}, {K::edit}, E::add, 20, 0.2f + 0.6f * 20 / 64},
        {"T while paused says it taps while playing", true, 20, {key(SDLK_TAB), key(SDLK_t)}, {}, {}, 0, {},
         "T taps a key in while the music plays"},
        {"Backspace takes a character back", true, 10, {key(SDLK_TAB), key(SDLK_4), key(SDLK_2), key(SDLK_BACKSPACE)}, {}, {},
         0, {}, "", "4"},
        {"D switches the waveform to decibels", true, 10, {key(SDLK_TAB), key(SDLK_d)}, {}, {}, 0, {}, "in decibels"},
        {"a key of a repeat block is refused with its line", true, 32, {key(SDLK_TAB), key(SDLK_DOWN), key(SDLK_DELETE)}, {}, {},
         0, {}, "comes from line 10, a line of a repeat block"},
    };
    // On the picture lane (the third) while playing: a picture's name wins over T and I.
    std::vector<PanelInput> tile_keys{key(SDLK_TAB), key(SDLK_DOWN), key(SDLK_DOWN)};
    for (const PanelInput& k : typed("tile")) tile_keys.push_back(k);
    tile_keys.push_back(key(SDLK_RETURN));
    cases.push_back({"tile typed on the picture lane while playing", false, 20, tile_keys, {K::edit}, E::add, 20, tile});
    std::vector<PanelInput> truck_keys{key(SDLK_TAB), key(SDLK_DOWN), key(SDLK_DOWN)};
    for (const PanelInput& k : typed("trucktalks")) truck_keys.push_back(k);
    cases.push_back({"trucktalks typed, not yet entered", false, 20, truck_keys, {}, {}, 0, {}, "", "trucktalks"});
    truck_keys.push_back(key(SDLK_RETURN));
    cases.push_back({"trucktalks entered on the key at 0", false, 0, truck_keys, {K::edit}, E::set_value, 0, trucktalks});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.paused, c.row);
        const Fed r = feed(f, c.keys);
        EXPECT_EQ(kinds(r), c.actions);
        const TimelineEdit* edit = last_edit(r);
        EXPECT_EQ(edit ? std::optional<TimelineEditKind>(edit->kind) : std::nullopt, c.edit);
        if (edit && c.edit) {
            EXPECT_EQ(edit->key.row, c.edit_row);
            if (c.value) {
                EXPECT_FLOAT_EQ(edit->value, *c.value);
            }
        }
        if (*c.message) {
            EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        } else {
            EXPECT_EQ(r.message, "");
        }
        EXPECT_EQ(f.state.entry, c.entry);
    }
}

// Steps act where the steps before them went, also before a frame shows it; the shape keys and
// the seek rows of the steps.
TEST(TimelinePanelInput, StepsGoWhereTheTimeModelSays) {
    Fixture f(true, 10);
    const Fed r = feed(f, {key(SDLK_TAB), key(SDLK_RIGHT), key(SDLK_RIGHT, true), key(SDLK_RIGHT, false, true),
                          key(SDLK_LEFT, true)});
    ASSERT_EQ(kinds(r), (std::vector<K>{K::seek, K::seek, K::seek, K::seek}));
    EXPECT_EQ(r.actions[0].row, 11);
    EXPECT_EQ(r.actions[1].row, 16);  // the next beat
    EXPECT_EQ(r.actions[2].row, 32);  // the next bar
    EXPECT_EQ(r.actions[3].row, 24);  // the beat before
    EXPECT_EQ(f.state.stepped_row, 24);
    // Enter acts at the row the steps reached.
    const Fed added = feed(f, {key(SDLK_RETURN)});
    ASSERT_NE(last_edit(added), nullptr);
    EXPECT_EQ(last_edit(added)->key.row, 24);
}

// Without a timeline text, keys are not edited, and the author is told how to edit them.
TEST(TimelinePanelInput, TrackFilesAreNotEdited) {
    Fixture f(true, 10, false);
    const Fed r = feed(f, {key(SDLK_TAB), key(SDLK_RETURN)});
    EXPECT_TRUE(r.actions.empty());
    EXPECT_NE(r.message.find("--timeline"), std::string::npos) << r.message;
}

TEST(TimelinePanelInput, MouseScrubsSelectsDragsAndAdds) {
    struct Case {
        const char* what;
        std::vector<PanelInput> (*inputs)(const Fixture&);
        std::vector<PanelActionKind> actions;
        std::optional<TimelineEditKind> edit = {};
        std::int32_t edit_row = 0;
        const char* message = "";
    };
    using In = std::vector<PanelInput>;
    const Case cases[] = {
        {"a drag on the ruler scrubs",
         [](const Fixture& f) {
             return In{pointer(PanelInputKind::press, f.x_of(40), f.ruler_y()), pointer(PanelInputKind::move, f.x_of(80), f.ruler_y()),
                       pointer(PanelInputKind::release, f.x_of(100), f.ruler_y())};
         },
         {K::scrub_begin, K::scrub_to, K::scrub_to, K::scrub_end}},
        {"a key dragged a beat later is previewed, then moved",
         [](const Fixture& f) {
             return In{pointer(PanelInputKind::press, f.x_of(64), f.lane_y(0)), pointer(PanelInputKind::move, f.x_of(64) + 1, f.lane_y(0)),
                       pointer(PanelInputKind::move, f.x_of(72), f.lane_y(0)), pointer(PanelInputKind::release, f.x_of(72), f.lane_y(0))};
         },
         {K::preview, K::preview_end, K::edit}, E::move, 64},
        {"a press and release on a key only selects it",
         [](const Fixture& f) {
             return In{pointer(PanelInputKind::press, f.x_of(64), f.lane_y(0)), pointer(PanelInputKind::release, f.x_of(64), f.lane_y(0))};
         },
         {}},
        {"a double press in a lane adds a key on the beat",
         [](const Fixture& f) { return In{pointer(PanelInputKind::press, f.x_of(41), f.lane_y(0), 1, 2)}; }, {K::edit}, E::add, 40},
        {"a double press on a key's row says it has one",
         [](const Fixture& f) { return In{pointer(PanelInputKind::press, f.x_of(63) - 8, f.lane_y(0), 1, 2)}; }, {}, {}, 0,
         "has a key at 2 already"},
        {"a right press on a key steps its shape",
         [](const Fixture& f) { return In{pointer(PanelInputKind::press, f.x_of(64), f.lane_y(0), 3)}; }, {K::edit}, E::set_shape, 64},
        {"a key of a repeat block is not dragged",
         [](const Fixture& f) {
             return In{pointer(PanelInputKind::press, f.x_of(32), f.lane_y(1)), pointer(PanelInputKind::move, f.x_of(48), f.lane_y(1)),
                       pointer(PanelInputKind::release, f.x_of(48), f.lane_y(1))};
         },
         {}, {}, 0, "a line of a repeat block"},
        {"a press above the panel is not the panel's",
         [](const Fixture& f) { return In{pointer(PanelInputKind::press, f.x_of(64), f.sight.layout.top - 10)}; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(true, 0);
        const Fed r = feed(f, c.inputs(f));
        EXPECT_EQ(kinds(r), c.actions);
        const TimelineEdit* edit = last_edit(r);
        EXPECT_EQ(edit ? std::optional<TimelineEditKind>(edit->kind) : std::nullopt, c.edit);
        if (edit && c.edit) {
            EXPECT_EQ(edit->key.row, c.edit_row);
        }
        if (*c.message) {
            EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        } else {
            EXPECT_EQ(r.message, "");
        }
        EXPECT_EQ(f.state.drag, PanelDrag::none);
    }
    // Where things went: the scrub's rows, the dragged key's new row and its selection.
    Fixture f(true, 0);
    const Fed scrub = feed(f, {pointer(PanelInputKind::press, f.x_of(40), f.ruler_y()),
                              pointer(PanelInputKind::release, f.x_of(100), f.ruler_y())});
    EXPECT_NEAR(scrub.actions.front().row, 40, 0.5);
    EXPECT_NEAR(scrub.actions.back().row, 100, 0.5);
    const Fed drag = feed(f, {pointer(PanelInputKind::press, f.x_of(64), f.lane_y(0)),
                             pointer(PanelInputKind::release, f.x_of(73), f.lane_y(0))});
    ASSERT_EQ(kinds(drag), (std::vector<K>{K::edit}));
    EXPECT_EQ(drag.actions[0].step.edits[0].to_row, 72);  // to the beat
    EXPECT_EQ(drag.actions[0].step.inverse[0].to_row, 64);
    EXPECT_EQ(f.state.selected_key_row, 72);
    // A press on a lane's name selects that lane.
    feed(f, {pointer(PanelInputKind::press, 10, f.lane_y(2))});
    EXPECT_EQ(f.state.selected_track, f.sight.lanes[2].track);
}

TEST(TimelinePanelInput, WheelZoomsAboutThePointerAndScrollsWithShift) {
    Fixture f(true, 0);
    const float middle = f.x_of(128);
    PanelInput wheel = pointer(PanelInputKind::wheel, middle, f.lane_y(0));
    wheel.wheel_y = 1;
    EXPECT_TRUE(feed(f, {wheel}).taken);
    EXPECT_NEAR(f.state.view.rows_across, 256 / 1.25, 1e-9);
    EXPECT_NEAR(f.state.view.first_row + 0.5 * f.state.view.rows_across, 128, 1e-6);
    wheel.shift = true;
    const double first = f.state.view.first_row;
    feed(f, {wheel});
    EXPECT_NEAR(f.state.view.first_row, first - 0.1 * f.state.view.rows_across, 1e-9);
    wheel.y = f.sight.layout.top - 1;
    EXPECT_FALSE(feed(f, {wheel}).taken);
}

// Ctrl+Left/Right with the pointer on the ruler moves bar 0 by a millisecond (Shift ten) from
// where the tempo map has it, as an edit whose inverse puts it back; elsewhere the keys keep
// their meaning (the bar step of the panel's keyboard, the skin of the rehearsal's).
TEST(TimelinePanelInput, CtrlArrowsOnTheRulerMoveBarZero) {
    struct Case {
        const char* what;
        double offset_seconds;
        bool keyboard;
        bool on_ruler;
        PanelInput key;
        std::optional<double> to_seconds;  // the edit's; nullopt: no edit
        double back_seconds = 0;
        bool taken = true;
        std::vector<PanelActionKind> actions = {};
        const char* message = "";
    };
    const Case cases[] = {
        {"a millisecond later", 0.25, false, true, key(SDLK_RIGHT, false, true), 0.251, 0.25, true, {K::edit}, "bar 0 at 0.251 s"},
        {"ten earlier with Shift", 0.25, false, true, key(SDLK_LEFT, true, true), 0.24, 0.25, true, {K::edit}},
        {"from an offset between milliseconds", 0.2614, false, true, key(SDLK_RIGHT, false, true), 0.262, 0.261, true, {K::edit}},
        {"never before the music's start", 0.005, false, true, key(SDLK_LEFT, true, true), 0.0, 0.005, true, {K::edit}},
        {"at the start already", 0, false, true, key(SDLK_LEFT, false, true), {}, 0, true, {}, "start already"},
        {"on the ruler with the keyboard too", 0.25, true, true, key(SDLK_RIGHT, false, true), 0.251, 0.25, true, {K::edit}},
        {"off the ruler with the keyboard: a bar's step", 0.25, true, false, key(SDLK_RIGHT, false, true), {}, 0, true, {K::seek}},
        {"off the ruler without it: the rehearsal's", 0.25, false, false, key(SDLK_RIGHT, false, true), {}, 0, false, {}},
        {"without Ctrl on the ruler: the rehearsal's", 0.25, false, true, key(SDLK_RIGHT), {}, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(true, 0);
        tempo_map_start(f.sight.tempo, 8, 4, c.offset_seconds * 20);
        f.state.keyboard = c.keyboard;
        PanelInput in = c.key;
        in.x = f.x_of(40);
        in.y = c.on_ruler ? f.ruler_y() : f.lane_y(0);
        const Fed r = feed(f, {in});
        EXPECT_EQ(r.taken, c.taken);
        EXPECT_EQ(kinds(r), c.actions);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        const TimelineEdit* edit = last_edit(r);
        ASSERT_EQ(edit != nullptr, c.to_seconds.has_value());
        if (!edit) continue;
        EXPECT_EQ(edit->kind, E::set_bar_zero);
        EXPECT_NEAR(edit->seconds, *c.to_seconds, 1e-9);
        ASSERT_EQ(r.actions.back().step.inverse.size(), 1u);
        EXPECT_NEAR(r.actions.back().step.inverse.front().seconds, c.back_seconds, 1e-9);
    }
    // A show from its track files has no tempo line to move.
    Fixture f(true, 0, false);
    PanelInput in = key(SDLK_RIGHT, false, true);
    in.x = f.x_of(40);
    in.y = f.ruler_y();
    const Fed r = feed(f, {in});
    EXPECT_TRUE(r.actions.empty());
    EXPECT_NE(r.message.find("--timeline"), std::string::npos) << r.message;
}

// B taps the tempo while playing, and Enter writes it (to a hundredth) into the tempo line of the
// bars it was tapped in, as an edit whose inverse gives back the old tempo; paused B says how, a
// picture's name keeps its letter, and Enter long after the taps is the panel's own again.
TEST(TimelinePanelInput, TapsOnBSetTheTemposBeatsAMinuteOnEnter) {
    const auto at = [](PanelInput in, double seconds) {
        in.seconds = seconds;
        return in;
    };
    // Four taps of 0.4751 s, the last at 11.4253 s: 126.29 bpm.
    const std::vector<PanelInput> taps = {at(key(SDLK_b), 10), at(key(SDLK_b), 10.4751), at(key(SDLK_b), 10.9502),
                                          at(key(SDLK_b), 11.4253)};
    struct Case {
        const char* what;
        bool paused;
        double row;
        bool keyboard;
        double enter_at;
        std::optional<double> bpm;  // the edit's
        std::int64_t bar = 0;
        double old_bpm = 150;
        const char* message = "";
    };
    const Case cases[] = {
        {"tapped and written", false, 40, false, 12, 126.29, 0, 150, "tempo 126.29 bpm from bar 0"},
        {"with the panel's keyboard too", false, 40, true, 12, 126.29},
        {"in the bars of a later tempo", false, 100, false, 12, 126.29, 2, 100},
        {"Enter long after: no tempo", false, 40, false, 30, std::nullopt},
        {"paused: B says how", true, 40, false, 12, std::nullopt, 0, 150, "while the music plays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.paused, c.row);
        tempo_map_change(f.sight.tempo, 2, 12, 4);  // 100 bpm from bar 2 (row 64)
        f.state.keyboard = c.keyboard;
        const Fed tapping = feed(f, taps);
        EXPECT_TRUE(tapping.taken);
        EXPECT_TRUE(tapping.actions.empty());
        if (!c.paused) {
            EXPECT_NE(tapping.message.find("126.29 bpm over 4 taps"), std::string::npos) << tapping.message;
        }
        const Fed r = feed(f, {at(key(SDLK_RETURN), c.enter_at)});
        const TimelineEdit* edit = last_edit(r);
        EXPECT_NE((tapping.message + r.message).find(c.message), std::string::npos) << tapping.message << r.message;
        ASSERT_EQ(edit != nullptr, c.bpm.has_value());
        if (!edit) continue;
        EXPECT_EQ(edit->kind, E::set_bpm);
        EXPECT_DOUBLE_EQ(edit->bpm, *c.bpm);
        EXPECT_EQ(edit->bar, c.bar);
        EXPECT_NEAR(r.actions.back().step.inverse.front().bpm, c.old_bpm, 1e-9);
        // Written once: a second Enter is the panel's own.
        EXPECT_EQ(last_edit(feed(f, {at(key(SDLK_RETURN), c.enter_at + 0.1)})) == nullptr, !c.keyboard);
    }
    // A picture's name being typed takes the B.
    Fixture f(false, 40);
    f.state.keyboard = true;
    for (const Lane& lane : f.sight.lanes)
        if (lane.picture) f.state.selected_track = lane.track;
    std::vector<PanelInput> name = typed("s");
    name.push_back(key(SDLK_b));
    feed(f, name);
    EXPECT_EQ(f.state.entry, "sb");
    EXPECT_TRUE(f.state.taps.taps.empty());
}

// Alt on a key's drag (or a double press) snaps it to the row nearest to the music's onset
// nearest the pointer when that lies within a few pixels of it, else to rows as ever; without Alt
// to beats. The drag is one edit whose inverse puts the key back.
TEST(TimelinePanelInput, AltSnapsAKeyToTheNearestOnset) {
    struct Case {
        const char* what;
        std::vector<double> onset_rows;  // the onsets, as rows; none: no onsets found (yet)
        bool found = true;               // the onsets are there at all
        double rows_across = 256;        // the view's zoom
        double pointer_row = 68.9;       // where the key at 64 is let go (or the double press)
        bool alt = true;
        bool double_press = false;
        std::int32_t expected = 0;       // the row the key goes to
    };
    const Case cases[] = {
        {"an onset within reach", {50, 68.2, 90}, true, 256, 68.9, true, false, 68},
        {"the nearer of two onsets", {66.1, 68.2}, true, 256, 67.4, true, false, 68},
        {"the nearer of two, before the pointer", {66.6, 68.3}, true, 256, 67.4, true, false, 67},
        {"no onset within reach: rows", {50, 80}, true, 256, 68.9, true, false, 69},
        {"no onsets found yet: rows", {}, false, 256, 68.9, true, false, 69},
        {"zoomed in, the same onset is too many pixels away: rows", {68.2}, true, 16, 69.4, true, false, 69},
        {"without Alt: beats, onsets or not", {68.2}, true, 256, 68.9, false, false, 72},
        {"a double press with Alt adds a key at the onset", {42.4}, true, 256, 41.3, true, true, 42},
        {"a double press without Alt adds it on the beat", {42.4}, true, 256, 41.3, false, true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(true, 0);
        std::vector<TempoOnset> onsets;
        for (const double row : c.onset_rows) onsets.push_back({row / 20, 1});
        if (c.found) f.sight.onsets = &onsets;
        f.state.view = {c.double_press ? 0 : 64 - c.rows_across / 4, c.rows_across};
        std::vector<PanelInput> inputs;
        if (c.double_press) {
            inputs = {pointer(PanelInputKind::press, f.x_of(c.pointer_row), f.lane_y(0), 1, 2)};
        } else {
            inputs = {pointer(PanelInputKind::press, f.x_of(64), f.lane_y(0)), pointer(PanelInputKind::move, f.x_of(c.pointer_row), f.lane_y(0)),
                      pointer(PanelInputKind::release, f.x_of(c.pointer_row), f.lane_y(0))};
        }
        for (PanelInput& in : inputs) in.alt = c.alt;
        const Fed r = feed(f, inputs);
        ASSERT_FALSE(r.actions.empty());
        const PanelAction& done = r.actions.back();
        ASSERT_EQ(done.kind, K::edit);
        ASSERT_EQ(done.step.edits.size(), 1u);
        if (c.double_press) {
            EXPECT_EQ(done.step.edits[0].kind, E::add);
            EXPECT_EQ(done.step.edits[0].key.row, c.expected);
        } else {
            EXPECT_EQ(kinds(r), (std::vector<K>{K::preview, K::preview_end, K::edit}));
            EXPECT_EQ(done.step.edits[0].kind, E::move);
            EXPECT_EQ(done.step.edits[0].to_row, c.expected);
            ASSERT_EQ(done.step.inverse.size(), 1u);
            EXPECT_EQ(done.step.inverse[0].to_row, 64);
        }
        EXPECT_EQ(f.state.drag, PanelDrag::none);
    }
}

// Shift and a drag along the ruler move bar 0 by the time dragged, in whole milliseconds and
// never before the music's start: previewed while dragging, one edit of the first tempo line's
// `from` when let go, whose inverse puts it back. Without Shift, or off the ruler, it scrubs.
TEST(TimelinePanelInput, AShiftDragOfTheRulerMovesBarZero) {
    struct Case {
        const char* what;
        double from_rows;                    // the drag, in rows of the view
        double to_rows;
        bool shift = true;
        bool on_ruler = true;
        std::optional<double> to_seconds;    // the edit's, from bar 0 at 0.25 s; nullopt: none
        std::vector<PanelActionKind> actions = {};
    };
    const Case cases[] = {
        {"half a second later", 40, 50, true, true, 0.75, {K::preview, K::preview_end, K::edit}},
        {"0.15 s earlier", 40, 37, true, true, 0.1, {K::preview, K::preview_end, K::edit}},
        {"never before the music's start", 40, 20, true, true, 0.0, {K::preview, K::preview_end, K::edit}},
        {"let go where it was pressed: nothing", 40, 40, true, true, {}, {}},
        {"without Shift it scrubs", 40, 50, false, true, {}, {K::scrub_begin, K::scrub_to, K::scrub_to, K::scrub_end}},
        {"on the waveform it scrubs", 40, 50, true, false, {}, {K::scrub_begin, K::scrub_to, K::scrub_to, K::scrub_end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(true, 0);
        tempo_map_start(f.sight.tempo, 8, 4, 0.25 * 20);
        const float y = c.on_ruler ? f.ruler_y() : f.sight.layout.wave_top + 5;
        std::vector<PanelInput> inputs{pointer(PanelInputKind::press, f.x_of(c.from_rows), y),
                                       pointer(PanelInputKind::move, f.x_of(c.to_rows), y),
                                       pointer(PanelInputKind::release, f.x_of(c.to_rows), y)};
        for (PanelInput& in : inputs) in.shift = c.shift;
        const Fed r = feed(f, inputs);
        EXPECT_EQ(kinds(r), c.actions);
        EXPECT_EQ(f.state.drag, PanelDrag::none);
        if (!c.to_seconds) continue;
        const PanelAction& done = r.actions.back();
        ASSERT_EQ(done.step.edits.size(), 1u);
        EXPECT_EQ(done.step.edits[0].kind, E::set_bar_zero);
        EXPECT_NEAR(done.step.edits[0].seconds, *c.to_seconds, 1e-9);
        ASSERT_EQ(done.step.inverse.size(), 1u);
        EXPECT_NEAR(done.step.inverse[0].seconds, 0.25, 1e-9);
        // The preview is the edit the release writes.
        EXPECT_NEAR(r.actions.front().step.edits[0].seconds, *c.to_seconds, 1e-9);
    }
    // A drag of a few pixels moves it by whole milliseconds, each preview as the pointer goes.
    Fixture f(true, 0);
    tempo_map_start(f.sight.tempo, 8, 4, 0.25 * 20);
    PanelInput press = pointer(PanelInputKind::press, f.x_of(40), f.ruler_y());
    press.shift = true;
    std::vector<PanelInput> inputs{press};
    for (int px = 1; px <= 9; ++px) inputs.push_back(pointer(PanelInputKind::move, f.x_of(40) + static_cast<float>(px), f.ruler_y()));
    inputs.push_back(pointer(PanelInputKind::release, f.x_of(40) + 9, f.ruler_y()));
    const Fed r = feed(f, inputs);
    ASSERT_GE(r.actions.size(), 3u);
    const double ms_a_pixel = 256.0 / f.sight.layout.axis_width / 20 * 1000;
    for (const PanelAction& a : r.actions) {
        if (a.kind == K::preview_end) continue;
        const double ms = a.step.edits.at(0).seconds * 1000;
        EXPECT_NEAR(ms, std::round(ms), 1e-6);
        EXPECT_GE(ms, 250 + 3 * ms_a_pixel - 0.5);  // only past the drag threshold
    }
    EXPECT_EQ(r.actions.back().kind, K::edit);
    EXPECT_NEAR(r.actions.back().step.edits[0].seconds * 1000, 250 + 9 * ms_a_pixel, 0.5);
    EXPECT_NE(r.message.find("bar 0 at 0."), std::string::npos) << r.message;
    // A show from its track files has no tempo line to move.
    Fixture tracks(true, 0, false);
    press = pointer(PanelInputKind::press, tracks.x_of(40), tracks.ruler_y());
    press.shift = true;
    const Fed refused = feed(tracks, {press, pointer(PanelInputKind::move, tracks.x_of(50), tracks.ruler_y()),
                                      pointer(PanelInputKind::release, tracks.x_of(50), tracks.ruler_y())});
    EXPECT_TRUE(refused.actions.empty());
    EXPECT_NE(refused.message.find("--timeline"), std::string::npos) << refused.message;
}
