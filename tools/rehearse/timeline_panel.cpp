#include "tools/rehearse/timeline_panel.h"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "assets/picture_catalogue.h"
#include "platform/monotonic_clock.h"
#include "tools/rehearse/rehearse_transport.h"

namespace {

constexpr float key_tolerance = 6;      // pixels from a key that still hit it
constexpr float drag_threshold = 3;     // pixels before a press becomes a drag
constexpr double message_seconds = 6;
constexpr float font_size = 13;

const ImU32 backdrop = IM_COL32(24, 24, 28, 255);
const ImU32 lane_backdrop = IM_COL32(34, 34, 40, 255);
const ImU32 selected_backdrop = IM_COL32(44, 50, 66, 255);
const ImU32 ink = IM_COL32(220, 220, 220, 255);
const ImU32 dim_ink = IM_COL32(140, 140, 150, 255);
const ImU32 bar_line = IM_COL32(90, 90, 100, 255);
const ImU32 beat_line = IM_COL32(55, 55, 62, 255);
const ImU32 wave_ink = IM_COL32(panel_waveform_rgb[0], panel_waveform_rgb[1], panel_waveform_rgb[2], 255);
const ImU32 curve_ink = IM_COL32(240, 200, 90, 255);
const ImU32 key_ink = IM_COL32(250, 250, 250, 255);
const ImU32 repeated_ink = IM_COL32(150, 150, 150, 255);
const ImU32 playhead_ink = IM_COL32(255, 60, 60, 255);
const ImU32 mark_ink = IM_COL32(255, 150, 40, 255);
const ImU32 refusal_ink = IM_COL32(255, 120, 110, 255);
const std::array<ImU32, 2> band_inks{IM_COL32(60, 80, 60, 255), IM_COL32(60, 60, 90, 255)};

enum class Drag { none, scrub, key, pending_key };

// The waveform lane as a picture of its own, drawn again only when the view, the size or the
// waveform changes: one textured quad costs a software GL far less than a quad a column.
struct WavePicture {
    const Waveform* waveform = nullptr;
    TimelineView view{};
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // RGBA, top row first
};

void update_wave_picture(WavePicture& picture, const Waveform& waveform, const TimelineView& view, int width, int height) {
    if (picture.waveform == &waveform && picture.view.first_row == view.first_row &&
        picture.view.rows_across == view.rows_across && picture.width == width && picture.height == height)
        return;
    picture.waveform = &waveform;
    picture.view = view;
    picture.width = std::max(width, 1);
    picture.height = std::max(height, 1);
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 0);
    const std::vector<WaveformPeak> peaks = waveform_peaks(waveform, seconds_of_row(view.first_row),
                                                           seconds_of_row(view.first_row + view.rows_across), picture.width);
    const std::uint32_t ink = static_cast<std::uint32_t>(panel_waveform_rgb[0]) |
                              static_cast<std::uint32_t>(panel_waveform_rgb[1]) << 8 |
                              static_cast<std::uint32_t>(panel_waveform_rgb[2]) << 16 | 0xff000000u;
    const float middle = static_cast<float>(picture.height) / 2;
    for (int c = 0; c < static_cast<int>(peaks.size()); ++c) {
        const WaveformPeak& p = peaks[static_cast<std::size_t>(c)];
        if (p.high < p.low) continue;
        const int top = std::clamp(static_cast<int>(std::floor(middle - p.high * middle)), 0, picture.height - 1);
        const int bottom = std::clamp(static_cast<int>(std::floor(middle - p.low * middle)), 0, picture.height - 1);
        for (int y = top; y <= bottom; ++y)
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(c)] = ink;
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, panel_wave_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

struct DraggedKey {
    std::size_t track = 0;
    LaneKey key{};
    TimelineKeyRef ref;
    ImVec2 pressed{};
    std::int32_t to_row = 0;
    float to_value = 0;
    bool previewed = false;
};

}  // namespace

struct TimelinePanel {
    bool keyboard = false;
    std::size_t selected_track = 1;
    std::optional<std::int32_t> selected_key_row;  // the selected lane's key picked by the mouse
    std::string entry;
    TimelineView view;
    bool view_set = false;
    std::string message;
    double message_until = 0;
    Drag drag = Drag::none;
    DraggedKey dragged;
    ImVec2 mouse{-1, -1};
    std::array<ImVec2, 2> pressed{};  // where the left and right buttons were last pressed
    // A double-click as SDL counts it from the events' own times: on a busy machine both clicks may
    // come within one frame, or two frames further apart than the UI library's double-click time.
    bool double_clicked = false;
    std::vector<PanelAction> actions;
    // Where a step of the playhead taken since the last frame goes: keys that follow it before a
    // frame shows it act there. Dropped at the next draw, whose row is the new one.
    std::optional<double> stepped_row;
    // What the latest frame showed, for the keys between frames.
    TempoMap tempo;
    std::optional<SceneSpanView> span;
    std::vector<Lane> lanes;
    float axis_left = 0, axis_width = 1, top = 0;
    WavePicture wave;
};

TimelinePanel* panel_open(SDL_Window* window, SDL_GLContext context, const std::string& font_path, std::string& error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written beside the show
    io.LogFilename = nullptr;
    if (!io.Fonts->AddFontFromFileTTF(font_path.c_str(), font_size)) {
        error = "cannot load the font " + font_path;
        ImGui::DestroyContext();
        return nullptr;
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // The font's texture under the panel's own name, not one the GL hands out: the loader binds
    // the pictures' names without asking the GL for them.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, panel_font_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(panel_font_texture)));
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL2_Init();
    ImGui::StyleColorsDark();
    return new TimelinePanel;
}

void panel_say(TimelinePanel& panel, const std::string& message) {
    panel.message = message;
    panel.message_until = monotonic_seconds() + message_seconds;
}

bool panel_has_keyboard(const TimelinePanel& panel) { return panel.keyboard; }

std::vector<PanelAction> panel_take_actions(TimelinePanel& panel) { return std::exchange(panel.actions, {}); }

namespace {

const Lane* selected_lane(const TimelinePanel& panel) {
    for (const Lane& lane : panel.lanes)
        if (lane.track == panel.selected_track) return &lane;
    return nullptr;
}

std::string time_text(const TimelinePanel& panel, std::int64_t row) {
    return format_timeline_time(tempo_map_or_assumed(panel.tempo), row);
}

TimelineKeyRef ref_of(const TimelinePanel& panel, std::size_t track, std::int32_t row, int line) {
    return {static_cast<int>(panel.span->value), panel.span->start_row, track, row, line};
}

// Why a key cannot be edited from the panel, or "" when it can.
std::string why_not_editable(const TimelinePanel& panel, const PanelFacts& facts, const Lane& lane, const LaneKey* key) {
    if (!facts.from_text) return "the show plays from its track files: start the rehearsal with --timeline to edit keys";
    if (key && key->repeated)
        return lane.name + " at " + time_text(panel, key->row) + " comes from line " + std::to_string(key->line) +
               ", a line of a repeat block, which makes several keys: edit that line in the text";
    return "";
}

// Queues an edit of the step, or says why not.
void queue_edit(TimelinePanel& panel, const PanelFacts& facts, const Lane& lane, const LaneKey* key, EditStep step) {
    const std::string why = why_not_editable(panel, facts, lane, key);
    if (!why.empty()) {
        panel_say(panel, why);
        return;
    }
    panel.actions.push_back({PanelActionKind::edit, 0, std::move(step)});
}

// The value typed for the lane: a number, or on a picture lane a picture's name (none is 0).
std::optional<float> typed_value(const Lane& lane, const std::string& entry, std::string& why) {
    if (lane.picture) {
        if (entry == "none") return 0.0f;
        if (const std::uint32_t name = find_picture_name(entry)) return static_cast<float>(name);
    }
    char* end = nullptr;
    const float value = std::strtof(entry.c_str(), &end);
    if (!entry.empty() && end && *end == '\0' && std::isfinite(value)) return value;
    why = "'" + entry + "' is not " + (lane.picture ? "a picture's name or a number" : "a number") + " for " + lane.name;
    return std::nullopt;
}

// A key added to the lane at the row with the value, shaped as the key before it.
EditStep adding(const TimelinePanel& panel, const Lane& lane, std::int32_t row, float value) {
    Interpolation shape = Interpolation::Hold;
    for (const LaneKey& k : lane.keys)
        if (k.row < row) shape = k.shape;
    TimelineEdit add{TimelineEditKind::add, ref_of(panel, lane.track, row, 0), value, 0, shape};
    TimelineEdit remove{TimelineEditKind::remove, ref_of(panel, lane.track, row, 0), 0, 0, shape};
    return {{add}, {remove}};
}

EditStep setting(const TimelinePanel& panel, const Lane& lane, const LaneKey& key, float value) {
    const TimelineKeyRef ref = ref_of(panel, lane.track, key.row, key.line);
    return {{{TimelineEditKind::set_value, ref, value, 0, key.shape}},
            {{TimelineEditKind::set_value, ref, key.value, 0, key.shape}}};
}

EditStep removing(const TimelinePanel& panel, const Lane& lane, const LaneKey& key) {
    const TimelineKeyRef ref = ref_of(panel, lane.track, key.row, key.line);
    return {{{TimelineEditKind::remove, ref, 0, 0, key.shape}},
            {{TimelineEditKind::add, ref_of(panel, lane.track, key.row, 0), key.value, 0, key.shape}}};
}

EditStep reshaping(const TimelinePanel& panel, const Lane& lane, const LaneKey& key) {
    const TimelineKeyRef ref = ref_of(panel, lane.track, key.row, key.line);
    return {{{TimelineEditKind::set_shape, ref, 0, 0, next_shape(key.shape)}},
            {{TimelineEditKind::set_shape, ref, 0, 0, key.shape}}};
}

// A key moved to a row and given a value: the move first, then the value on its new row.
EditStep dragging(const TimelinePanel& panel, const Lane& lane, const LaneKey& key, std::int32_t to_row, float value) {
    EditStep step;
    const TimelineKeyRef from = ref_of(panel, lane.track, key.row, key.line);
    TimelineKeyRef to = ref_of(panel, lane.track, to_row, key.line);
    if (to_row != key.row) {
        step.edits.push_back({TimelineEditKind::move, from, 0, to_row, key.shape});
    }
    if (value != key.value) {
        step.edits.push_back({TimelineEditKind::set_value, to, value, 0, key.shape});
        step.inverse.push_back({TimelineEditKind::set_value, to, key.value, 0, key.shape});
    }
    if (to_row != key.row) step.inverse.push_back({TimelineEditKind::move, to, 0, key.row, key.shape});
    return step;
}

// The key of the selected lane the keys act on: the one at the playhead, else the one the mouse picked.
const LaneKey* key_in_hand(const TimelinePanel& panel, const Lane& lane, std::int32_t playhead) {
    if (const auto i = key_at_row(lane, playhead)) return &lane.keys[*i];
    if (panel.selected_key_row)
        if (const auto i = key_at_row(lane, *panel.selected_key_row)) return &lane.keys[*i];
    return nullptr;
}

bool starts_a_picture_name(char c) {
    if (std::string_view("none").front() == c) return true;
    for (const TextureEntry& entry : texture_table)
        if (!picture_stem(entry).empty() && picture_stem(entry).front() == c) return true;
    return false;
}

// The tempo, the scene and the lanes at the row from the timeline as it is now (an edit taken a
// moment ago included); the scenes, for drawing.
std::vector<SceneSpanView> refresh(TimelinePanel& panel, const PanelFacts& facts, double row) {
    CompiledTimeline empty;
    const CompiledTimeline& timeline = facts.timeline ? *facts.timeline : empty;
    panel.tempo = tempo_map_or_assumed(timeline.tempo);
    std::vector<SceneSpanView> spans = scene_spans(timeline);
    const SceneSpanView* span = span_at(spans, row);
    // While a key is dragged its scene's lanes stay, wherever the playhead is.
    if (panel.drag != Drag::key || !panel.span) panel.span = span ? std::optional<SceneSpanView>(*span) : std::nullopt;
    panel.lanes = panel.span ? lanes_of_span(timeline, *panel.span) : std::vector<Lane>{};
    if (!panel.lanes.empty() && !selected_lane(panel)) panel.selected_track = panel.lanes.front().track;
    return spans;
}

// A key while the panel has the keyboard; false for those it leaves to the rehearsal.
bool handle_key(TimelinePanel& panel, const SDL_KeyboardEvent& event, const PanelFacts& facts) {
    const SDL_Keycode sym = event.keysym.sym;
    const bool shift = (event.keysym.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
    const double row = panel.stepped_row.value_or(facts.row);
    refresh(panel, facts, row);
    const Lane* lane = selected_lane(panel);
    const std::int32_t playhead = static_cast<std::int32_t>(std::llround(std::max(row, 0.0)));
    if (ctrl && (sym == SDLK_z || sym == SDLK_y)) {
        const bool redo = sym == SDLK_y || shift;
        panel.actions.push_back({redo ? PanelActionKind::redo : PanelActionKind::undo, 0, {}});
        return true;
    }
    switch (sym) {
        case SDLK_UP:
        case SDLK_DOWN: {
            if (panel.lanes.empty()) return true;
            std::size_t at = 0;
            for (std::size_t i = 0; i < panel.lanes.size(); ++i)
                if (panel.lanes[i].track == panel.selected_track) at = i;
            at = sym == SDLK_UP ? (at == 0 ? 0 : at - 1) : std::min(at + 1, panel.lanes.size() - 1);
            panel.selected_track = panel.lanes[at].track;
            panel.selected_key_row.reset();
            panel.entry.clear();
            return true;
        }
        case SDLK_LEFT:
        case SDLK_RIGHT:
            if (facts.paused) {
                const TempoUnit unit = ctrl ? TempoUnit::bar : shift ? TempoUnit::beat : TempoUnit::row;
                const auto to = static_cast<double>(tempo_step(panel.tempo, row, sym == SDLK_LEFT ? -1 : 1, unit));
                panel.actions.push_back({PanelActionKind::seek, to, {}});
                panel.stepped_row = to;
            }
            return true;
        case SDLK_BACKSPACE:
            if (!panel.entry.empty()) panel.entry.pop_back();
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: {
            if (!lane) return true;
            const std::string entry = std::move(panel.entry);
            panel.entry.clear();
            std::optional<float> value;
            if (!entry.empty()) {
                std::string why;
                value = typed_value(*lane, entry, why);
                if (!value) {
                    panel_say(panel, why);
                    return true;
                }
            }
            if (const auto i = key_at_row(*lane, playhead)) {
                if (value) queue_edit(panel, facts, *lane, &lane->keys[*i], setting(panel, *lane, lane->keys[*i], *value));
                else panel_say(panel, lane->name + " has a key at " + time_text(panel, playhead) + ": type a value first");
            } else {
                queue_edit(panel, facts, *lane, nullptr,
                           adding(panel, *lane, playhead, value ? *value : facts.value_at(lane->track, playhead)));
            }
            return true;
        }
        case SDLK_DELETE:
            if (lane) {
                if (const LaneKey* key = key_in_hand(panel, *lane, playhead))
                    queue_edit(panel, facts, *lane, key, removing(panel, *lane, *key));
                else panel_say(panel, lane->name + " has no key at " + time_text(panel, playhead));
            }
            return true;
        default:
            break;
    }
    // Typing: a value's characters, or a picture's name on a picture lane.
    const bool number_char = (sym >= SDLK_0 && sym <= SDLK_9) || sym == SDLK_PERIOD || sym == SDLK_MINUS ||
                             (sym >= SDLK_KP_1 && sym <= SDLK_KP_PERIOD) || sym == SDLK_KP_MINUS;
    const bool letter = sym >= SDLK_a && sym <= SDLK_z && !ctrl;
    const bool playing = !facts.paused;
    if (sym == SDLK_t && playing && panel.entry.empty() && !ctrl) {
        // What the author saw and heard when pressing: the row of the latest frame presented.
        if (!lane) return true;
        if (key_at_row(*lane, playhead)) {
            panel_say(panel, lane->name + " has a key at " + time_text(panel, playhead) + " already");
            return true;
        }
        queue_edit(panel, facts, *lane, nullptr, adding(panel, *lane, playhead, facts.value_at(lane->track, playhead)));
        return true;
    }
    const bool typing_name = lane && lane->picture && letter &&
                             (!panel.entry.empty() || starts_a_picture_name(static_cast<char>(sym)));
    if (sym == SDLK_i && !typing_name && !ctrl) {
        if (lane) {
            if (const LaneKey* key = key_in_hand(panel, *lane, playhead))
                queue_edit(panel, facts, *lane, key, reshaping(panel, *lane, *key));
            else panel_say(panel, lane->name + " has no key at " + time_text(panel, playhead));
        }
        return true;
    }
    if (number_char || typing_name) {
        char c = '.';
        if (sym >= SDLK_0 && sym <= SDLK_9) c = static_cast<char>('0' + (sym - SDLK_0));
        else if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) c = static_cast<char>('1' + (sym - SDLK_KP_1));
        else if (sym == SDLK_KP_0) c = '0';
        else if (sym == SDLK_MINUS || sym == SDLK_KP_MINUS) c = '-';
        else if (letter) c = static_cast<char>(sym);
        if (panel.entry.size() < 40) panel.entry.push_back(c);
        return true;
    }
    // Digits are values here, not marks; Left and Right are the playhead's, not the skin's.
    return false;
}

double row_at(const TimelinePanel& panel, float x) {
    return view_row_of_x(panel.view, x - panel.axis_left, panel.axis_width);
}

// The lane under a height, by index into panel.lanes.
std::optional<std::size_t> lane_under(const TimelinePanel& panel, float y, float lanes_top, float lane_height) {
    if (y < lanes_top || lane_height <= 0) return std::nullopt;
    const auto i = static_cast<std::size_t>((y - lanes_top) / lane_height);
    return i < panel.lanes.size() ? std::optional<std::size_t>(i) : std::nullopt;
}

}  // namespace

bool panel_handle_event(TimelinePanel& panel, const SDL_Event& event, const PanelFacts& facts) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_MOUSEMOTION) panel.mouse = {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
        panel.mouse = {static_cast<float>(event.button.x), static_cast<float>(event.button.y)};
    if (event.type == SDL_MOUSEBUTTONDOWN && (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT))
        panel.pressed[event.button.button == SDL_BUTTON_LEFT ? 0 : 1] = panel.mouse;
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT && event.button.clicks >= 2)
        panel.double_clicked = true;
    if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_TAB) {
            panel.keyboard = !panel.keyboard;
            panel.entry.clear();
            return true;
        }
        // Undo and redo are the panel's also without the keyboard: after a drag, say.
        const bool undo_or_redo = (event.key.keysym.mod & KMOD_CTRL) != 0 &&
                                  (event.key.keysym.sym == SDLK_z || event.key.keysym.sym == SDLK_y);
        return (panel.keyboard || undo_or_redo) && handle_key(panel, event.key, facts);
    }
    // Mouse actions over the panel are the panel's; the rehearsal takes none.
    return (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL) &&
           panel.mouse.y >= panel.top;
}

namespace {

void draw_text(ImDrawList& list, float x, float y, ImU32 colour, const std::string& text) {
    list.AddText(ImVec2(x, y), colour, text.data(), text.data() + text.size());
}

std::string value_text(const Lane& lane, float value) {
    if (lane.picture) {
        const std::string_view stem = picture_stem_of_name(texture_name_of_value(value));
        return stem.empty() ? std::string("none") : std::string(stem);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(value));
    return text;
}

const char* shape_word(Interpolation shape) {
    switch (shape) {
        case Interpolation::Hold: return "hold";
        case Interpolation::Linear: return "linear";
        case Interpolation::SmoothStep: return "smooth";
        case Interpolation::EaseIn: return "ease-in";
    }
    return "?";
}

// A lane's value curve from x0 to x1 pixels along an axis of axis_width pixels from left: a point
// every two pixels, but along a flat stretch only its ends, so that a held value is one segment.
template <typename YOf>
void draw_curve(ImDrawList& list, const PanelFacts& facts, const Lane& lane, const TimelineView& view, float left,
                float axis_width, float x0, float x1, const YOf& y_of, ImU32 colour) {
    if (x1 <= x0) return;
    std::vector<ImVec2> curve;
    for (float x = x0;; x = std::min(x + 2, x1)) {
        const ImVec2 point(left + x, y_of(facts.value_at(lane.track, view_row_of_x(view, x, axis_width))));
        if (curve.size() >= 2 && curve[curve.size() - 1].y == point.y && curve[curve.size() - 2].y == point.y)
            curve.back() = point;
        else
            curve.push_back(point);
        if (x >= x1) break;
    }
    list.AddPolyline(curve.data(), static_cast<int>(curve.size()), colour, 0, 1.0f);
}

// An opaque rectangle of one colour, in window pixels.
struct FlatRect {
    ImVec2 from, to;
    ImU32 colour;
};

void clear_flats(const std::vector<FlatRect>& flats, ImVec2 scale, float window_height) {
    glPushAttrib(GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (const FlatRect& f : flats) {
        const auto x = static_cast<GLint>(std::lround(f.from.x * scale.x));
        const auto y = static_cast<GLint>(std::lround((window_height - f.to.y) * scale.y));
        const auto w = static_cast<GLsizei>(std::lround((f.to.x - f.from.x) * scale.x));
        const auto h = static_cast<GLsizei>(std::lround((f.to.y - f.from.y) * scale.y));
        if (w <= 0 || h <= 0) continue;
        glScissor(x, y, w, h);
        const ImVec4 c = ImGui::ColorConvertU32ToFloat4(f.colour);
        glClearColor(c.x, c.y, c.z, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glPopAttrib();
}

// Above and below a lane's range, so that a key on its edge is drawn whole.
float lane_pad(float lane_height) { return std::min(5.0f, lane_height / 4); }

// The mouse this frame: presses, drags and releases turned into actions.
void take_mouse(TimelinePanel& panel, const PanelFacts& facts, float scrub_top, float lanes_top, float lane_height,
                float bottom) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = panel.mouse;
    const auto over_panel_at = [&](ImVec2 p) { return p.y >= panel.top && p.y < bottom; };
    const auto over_axis_at = [&](ImVec2 p) { return p.x >= panel.axis_left && p.x < panel.axis_left + panel.axis_width; };
    // The wheel: zoom about the pointer, with Shift scroll.
    const float wheel = io.MouseWheel != 0 ? io.MouseWheel : io.MouseWheelH;
    if (over_panel_at(mouse) && wheel != 0) {
        if (io.KeyShift || io.MouseWheel == 0)
            panel.view = view_scrolled(panel.view, -wheel * 0.1 * panel.view.rows_across);
        else
            panel.view = view_zoomed(panel.view, std::pow(1.25, wheel), (mouse.x - panel.axis_left) / panel.axis_width);
    }
    const double row = row_at(panel, mouse.x);
    // A press is taken where it happened: under load, the moves after it may come in the same frame.
    const ImVec2 press = panel.pressed[0], right_press = panel.pressed[1];
    const double press_row = row_at(panel, press.x);
    const bool double_clicked = io.MouseDoubleClicked[0] || panel.double_clicked;
    panel.double_clicked = false;
    // A click on a lane's name selects the lane.
    if (io.MouseClicked[0] && over_panel_at(press) && press.x < panel.axis_left)
        if (const auto lane_index = lane_under(panel, press.y, lanes_top, lane_height)) {
            panel.selected_track = panel.lanes[*lane_index].track;
            panel.selected_key_row.reset();
        }
    if (io.MouseClicked[0] && over_panel_at(press) && over_axis_at(press)) {
        if (press.y >= scrub_top && press.y < lanes_top) {
            panel.drag = Drag::scrub;
            panel.actions.push_back({PanelActionKind::scrub_begin, std::max(press_row, 0.0), {}});
        } else if (const auto lane_index = lane_under(panel, press.y, lanes_top, lane_height)) {
            const Lane& lane = panel.lanes[*lane_index];
            panel.selected_track = lane.track;
            panel.selected_key_row.reset();
            if (const auto key = key_near(lane, panel.view, panel.axis_width, press.x - panel.axis_left, key_tolerance)) {
                panel.selected_key_row = lane.keys[*key].row;
                panel.drag = Drag::pending_key;
                panel.dragged = {lane.track, lane.keys[*key], ref_of(panel, lane.track, lane.keys[*key].row, lane.keys[*key].line),
                                 press, lane.keys[*key].row, lane.keys[*key].value, false};
            } else if (double_clicked) {
                const std::int32_t at = snap_row(panel.tempo, press_row, io.KeyAlt);
                const float pad = lane_pad(lane_height);
                const float height_value = lane_value_of_y(
                    lane, press.y - (lanes_top + static_cast<float>(*lane_index) * lane_height) - pad, lane_height - 1 - 2 * pad);
                const float value = lane.picture ? facts.value_at(lane.track, at) : height_value;
                if (key_at_row(lane, at)) panel_say(panel, lane.name + " has a key at " + time_text(panel, at) + " already");
                else queue_edit(panel, facts, lane, nullptr, adding(panel, lane, at, value));
            }
        }
    }
    if (io.MouseClicked[1] && over_panel_at(right_press) && over_axis_at(right_press)) {
        if (const auto lane_index = lane_under(panel, right_press.y, lanes_top, lane_height)) {
            const Lane& lane = panel.lanes[*lane_index];
            if (const auto key = key_near(lane, panel.view, panel.axis_width, right_press.x - panel.axis_left, key_tolerance)) {
                panel.selected_track = lane.track;
                panel.selected_key_row = lane.keys[*key].row;
                queue_edit(panel, facts, lane, &lane.keys[*key], reshaping(panel, lane, lane.keys[*key]));
            }
        }
    }
    const Lane* lane = nullptr;
    for (const Lane& l : panel.lanes)
        if (l.track == panel.dragged.track) lane = &l;
    // Moves and the release may come within one frame: the pointer where it is now counts, also on
    // the frame of the release.
    if (panel.drag == Drag::scrub) {
        panel.actions.push_back({PanelActionKind::scrub_to, std::max(row, 0.0), {}});
    } else if (panel.drag == Drag::pending_key) {
        const float moved = std::max(std::abs(mouse.x - panel.dragged.pressed.x), std::abs(mouse.y - panel.dragged.pressed.y));
        if (moved >= drag_threshold && lane) {
            const std::string why = why_not_editable(panel, facts, *lane, &panel.dragged.key);
            if (why.empty()) {
                panel.drag = Drag::key;
            } else {
                panel_say(panel, why);
                panel.drag = Drag::none;
            }
        }
    }
    if (panel.drag == Drag::key && lane && panel.span) {
        DraggedKey& d = panel.dragged;
        const double pressed_row = row_at(panel, d.pressed.x);
        const std::int32_t to_row = snap_row(panel.tempo, d.key.row + (row - pressed_row), io.KeyAlt);
        const float units = static_cast<float>((lane->high - lane->low) / std::max(lane_height, 1.0f));
        float value = d.key.value - (mouse.y - d.pressed.y) * units * (io.KeyShift ? 0.1f : 1.0f);
        if (lane->picture) value = std::clamp(std::round(value), lane->low, lane->high);
        if (to_row != d.to_row || value != d.to_value) {
            d.to_row = to_row;
            d.to_value = value;
            if (io.MouseDown[0]) {
                d.previewed = true;
                panel.actions.push_back({PanelActionKind::preview, 0, dragging(panel, *lane, d.key, to_row, value)});
            }
        }
    }
    if (!io.MouseDown[0] && panel.drag != Drag::none) {
        if (panel.drag == Drag::scrub) panel.actions.push_back({PanelActionKind::scrub_end, std::max(row, 0.0), {}});
        if (panel.drag == Drag::key && lane) {
            DraggedKey& d = panel.dragged;
            if (d.previewed) panel.actions.push_back({PanelActionKind::preview_end, 0, {}});
            if (d.to_row != d.key.row || d.to_value != d.key.value) {
                panel.actions.push_back({PanelActionKind::edit, 0, dragging(panel, *lane, d.key, d.to_row, d.to_value)});
                panel.selected_key_row = d.to_row;
            }
        }
        panel.drag = Drag::none;
    }
}

}  // namespace

std::vector<PanelAction> panel_draw(TimelinePanel& panel, const PanelFacts& facts, int panel_height) {
    ImGuiIO& io = ImGui::GetIO();
    panel.stepped_row.reset();
    ImGui_ImplSDL2_NewFrame();
    // The pointer as the events gave it: the back end asks the window system only while the
    // window has the keyboard focus, which a bare X server may never give.
    if (panel.mouse.x >= 0) io.MousePos = panel.mouse;
    ImGui::NewFrame();
    const float width = io.DisplaySize.x, height = io.DisplaySize.y;
    const PanelLayout layout = panel_layout(static_cast<int>(width), static_cast<int>(height), panel_height);
    panel.top = layout.top;
    panel.axis_left = layout.axis_left;
    panel.axis_width = layout.axis_width;
    CompiledTimeline empty;
    const CompiledTimeline& timeline = facts.timeline ? *facts.timeline : empty;
    const std::vector<SceneSpanView> spans = refresh(panel, facts, facts.row);
    if (!panel.view_set) {
        panel.view = view_opening(panel.tempo, facts.row);
        panel.view_set = true;
    }
    if (!facts.paused && panel.drag == Drag::none) panel.view = view_following(panel.view, facts.row);

    const float ruler_top = layout.ruler_top, wave_top = layout.wave_top, band_top = layout.band_top;
    const float lanes_top = layout.lanes_top;
    const float wave_height = band_top - wave_top, band_height = lanes_top - band_top, ruler_height = wave_top - ruler_top;
    const float lane_height = panel_lane_height(layout, panel.lanes.size());
    take_mouse(panel, facts, ruler_top, lanes_top, lane_height, height);

    ImGui::SetNextWindowPos(ImVec2(0, panel.top));
    ImGui::SetNextWindowSize(ImVec2(width, static_cast<float>(panel_height)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("timeline", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const float left = panel.axis_left, right = panel.axis_left + panel.axis_width;
    const auto x_of = [&](double row) { return left + static_cast<float>(view_x_of_row(panel.view, row, panel.axis_width)); };
    // The opaque areas are cleared by the GL before the rest is drawn over them: a clear costs
    // little where a blended fill of the same area is slow on a software GL.
    std::vector<FlatRect> flats{{ImVec2(0, panel.top), ImVec2(width, height), backdrop}};

    // The readout, what the panel has in hand, and its message.
    draw_text(list, 6, panel.top + 3, ink, position_text(panel.tempo, facts.row));
    std::string state = panel.keyboard ? "keys: panel (Tab)" : "Tab: keys to the panel";
    if (const Lane* lane = selected_lane(panel)) {
        state += "   " + lane->name;
        if (panel.keyboard) state += " = " + panel.entry + "_";
    }
    draw_text(list, 300, panel.top + 3, panel.keyboard ? curve_ink : dim_ink, state);
    if (monotonic_seconds() < panel.message_until) draw_text(list, 620, panel.top + 3, refusal_ink, panel.message);

    // The ruler, with the bar and beat lines carried down through the lanes.
    list.PushClipRect(ImVec2(left, panel.top), ImVec2(right, height), true);
    for (const TempoTick& tick : ruler_ticks(panel.tempo, panel.view, panel.axis_width, 8)) {
        const float x = x_of(tick.row);
        if (tick.beat == 0) {
            list.AddLine(ImVec2(x, ruler_top), ImVec2(x, height), bar_line);
            draw_text(list, x + 3, ruler_top + 2, ink, std::to_string(tick.bar));
        } else {
            list.AddLine(ImVec2(x, ruler_top + ruler_height * 0.6f), ImVec2(x, ruler_top + ruler_height), dim_ink);
            list.AddLine(ImVec2(x, wave_top), ImVec2(x, height), beat_line);
        }
    }
    for (const TimelineMark& mark : timeline.marks) {
        const float x = x_of(mark.row);
        list.AddTriangleFilled(ImVec2(x, ruler_top), ImVec2(x + 6, ruler_top), ImVec2(x, ruler_top + 8), mark_ink);
        draw_text(list, x + 30, ruler_top + 2, mark_ink, mark.name);
    }

    // The waveform, one quad of its picture.
    const float wave_middle = wave_top + wave_height / 2;
    if (facts.waveform) {
        update_wave_picture(panel.wave, *facts.waveform, panel.view, static_cast<int>(panel.axis_width),
                            static_cast<int>(wave_height));
        list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(panel_wave_texture)), ImVec2(left, wave_top),
                      ImVec2(left + static_cast<float>(panel.wave.width), wave_top + static_cast<float>(panel.wave.height)));
    } else {
        draw_text(list, left + 6, wave_middle - 7, dim_ink, facts.waveform_note);
    }

    // The scenes along the axis.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const float x0 = std::max(x_of(static_cast<double>(spans[i].start_row)), left);
        const float x1 = std::min(x_of(static_cast<double>(std::min<std::int64_t>(spans[i].end_row, 2000000000))), right);
        if (x1 <= left || x0 >= right) continue;
        flats.push_back({ImVec2(x0, band_top), ImVec2(x1, band_top + band_height - 1), band_inks[i % 2]});
        // The label where it fits, else its number where that fits.
        std::string label = spans[i].label;
        if (ImGui::CalcTextSize(label.c_str()).x + 8 > x1 - x0) label = label.substr(0, label.find(' '));
        if (ImGui::CalcTextSize(label.c_str()).x + 8 <= x1 - x0) draw_text(list, x0 + 4, band_top + 1, ink, label);
    }

    // The lanes: names, curves, keys.
    for (std::size_t i = 0; i < panel.lanes.size(); ++i) {
        const Lane& lane = panel.lanes[i];
        const float top = lanes_top + static_cast<float>(i) * lane_height, bottom = top + lane_height - 1;
        const bool selected = lane.track == panel.selected_track;
        flats.push_back({ImVec2(0, top), ImVec2(width, bottom), selected ? selected_backdrop : lane_backdrop});
        // A key at the range's edge is drawn whole.
        const float pad = lane_pad(lane_height);
        const auto y_of = [&](float value) {
            return top + pad + static_cast<float>(lane_y_of_value(lane, value, lane_height - 1 - 2 * pad));
        };
        if (!lane.picture && facts.value_at) {
            // The curve in the scene's own stretch bright, where other scenes read the track dim.
            const float scene_from = x_of(static_cast<double>(panel.span->start_row));
            const float scene_to = x_of(static_cast<double>(std::min<std::int64_t>(panel.span->end_row, 2000000000)));
            const float width = panel.axis_width;
            draw_curve(list, facts, lane, panel.view, left, width, 0, std::min(scene_from - left, width), y_of, dim_ink);
            draw_curve(list, facts, lane, panel.view, left, width, std::max(scene_from - left, 0.0f),
                       std::min(scene_to - left, width), y_of, curve_ink);
            draw_curve(list, facts, lane, panel.view, left, width, std::max(scene_to - left, 0.0f), width, y_of, dim_ink);
        }
        for (const LaneKey& key : lane.keys) {
            const float x = x_of(key.row);
            if (x < left - 8 || x > right + 8) continue;
            const float y = lane.picture ? top + lane_height / 2 : y_of(key.value);
            const float r = std::min(5.0f, lane_height / 2);
            const ImU32 colour = key.repeated ? repeated_ink : key_ink;
            list.AddQuadFilled(ImVec2(x, y - r), ImVec2(x + r, y), ImVec2(x, y + r), ImVec2(x - r, y), colour);
            if (selected && panel.selected_key_row == key.row)
                list.AddQuad(ImVec2(x, y - r - 2), ImVec2(x + r + 2, y), ImVec2(x, y + r + 2), ImVec2(x - r - 2, y),
                             playhead_ink, 1.5f);
            if (lane.picture) draw_text(list, x + r + 2, y - font_size / 2 - 1, curve_ink, value_text(lane, key.value));
        }
        // A picture lane names, at its left edge, the picture held there from a key out of view.
        if (lane.picture && facts.value_at && panel.span->start_row <= panel.view.first_row &&
            std::none_of(lane.keys.begin(), lane.keys.end(), [&](const LaneKey& k) {
                return x_of(k.row) >= left - 4 && x_of(k.row) < left + 80;
            }))
            draw_text(list, left + 4, top + (lane_height - font_size) / 2 - 1, dim_ink,
                      value_text(lane, facts.value_at(lane.track, std::max(panel.view.first_row, 0.0))));
    }
    list.PopClipRect();
    for (std::size_t i = 0; i < panel.lanes.size(); ++i) {
        const float top = lanes_top + static_cast<float>(i) * lane_height;
        const bool selected = panel.lanes[i].track == panel.selected_track;
        draw_text(list, 6, top + (lane_height - font_size) / 2 - 1, selected ? ink : dim_ink, panel.lanes[i].name);
    }
    // What the selected key is, at the end of the readout line.
    if (const Lane* lane = selected_lane(panel); lane && panel.selected_key_row)
        if (const auto i = key_at_row(*lane, *panel.selected_key_row)) {
            const LaneKey& key = lane->keys[*i];
            const std::string text = lane->name + " " + time_text(panel, key.row) + " " + value_text(*lane, key.value) + " " +
                                     shape_word(key.shape) + (key.line > 0 ? "  line " + std::to_string(key.line) : "");
            if (monotonic_seconds() >= panel.message_until) draw_text(list, 620, panel.top + 3, dim_ink, text);
        }

    // The playhead through everything.
    const float playhead_x = x_of(facts.row);
    if (playhead_x >= left && playhead_x <= right)
        list.AddLine(ImVec2(playhead_x, ruler_top), ImVec2(playhead_x, height), playhead_ink, 1.5f);
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::Render();
    clear_flats(flats, io.DisplayFramebufferScale, height);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    return std::exchange(panel.actions, {});
}
