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
#include <limits>
#include <optional>
#include <utility>

#include "assets/picture_catalogue.h"
#include "assets/texture_names.h"
#include "platform/monotonic_clock.h"
#include "timeline/track_catalogue.h"
#include "tools/rehearse/panel_still_layer.h"
#include "tools/rehearse/rehearse_transport.h"

namespace {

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
const ImU32 onset_ink = IM_COL32(120, 230, 140, 255);
const ImU32 refusal_ink = IM_COL32(255, 120, 110, 255);
const ImU32 message_backdrop = IM_COL32(24, 24, 28, 230);
const std::array<ImU32, 2> band_inks{IM_COL32(60, 80, 60, 255), IM_COL32(60, 60, 90, 255)};

// The waveform lane as a picture of its own, drawn again only when the view, the size or the
// waveform changes: one textured quad costs a software GL far less than a quad a column.
struct WavePicture {
    const Waveform* waveform = nullptr;
    float loudest = 1;  // the waveform's
    TimelineView view{};
    bool decibels = false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // RGBA, top row first
    std::uint64_t version = 0;          // another number whenever the texture is drawn again
};

void update_wave_picture(WavePicture& picture, const Waveform& waveform, const TimelineView& view, bool decibels,
                         int width, int height) {
    if (picture.waveform == &waveform && picture.view.first_row == view.first_row &&
        picture.view.rows_across == view.rows_across && picture.decibels == decibels && picture.width == width &&
        picture.height == height)
        return;
    if (picture.waveform != &waveform) picture.loudest = waveform_loudest(waveform);
    picture.waveform = &waveform;
    picture.decibels = decibels;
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
        const float high = wave_lane_height(p.high, picture.loudest, decibels);
        const float low = wave_lane_height(p.low, picture.loudest, decibels);
        const int top = std::clamp(static_cast<int>(std::floor(middle - high * middle)), 0, picture.height - 1);
        const int bottom = std::clamp(static_cast<int>(std::floor(middle - low * middle)), 0, picture.height - 1);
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
    ++picture.version;
}

// What the panel draws many of, antialiased once into the font's texture, so that each costs one
// quad where the same as geometry costs three to five times the triangles (its fringe), which a
// software GL sets up one by one: a key's diamond and a tick of the music's onsets.
constexpr int diamond_radius = 5;  // pixels, from the centre to a corner
constexpr int diamond_size = 2 * diamond_radius + 2;
constexpr int tick_size = 3;  // a line of 1.5 pixels on whole pixels, and a pixel's ramp either side
struct PanelSprites {
    ImVec2 diamond_min, diamond_max;
    ImVec2 tick_min, tick_max;  // one row's middle, the same at the top and the bottom
};

// White, with the coverage of the texel's centre for its alpha.
template <typename CoverageOf>
void paint_sprite(unsigned char* pixels, int atlas_width, const ImFontAtlasCustomRect& rect, const CoverageOf& coverage_of) {
    for (int j = 0; j < rect.Height; ++j)
        for (int i = 0; i < rect.Width; ++i) {
            const float coverage = std::clamp(coverage_of(static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f), 0.0f, 1.0f);
            unsigned char* p = pixels + (static_cast<std::size_t>(rect.Y + j) * static_cast<std::size_t>(atlas_width) +
                                         static_cast<std::size_t>(rect.X + i)) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<unsigned char>(std::lround(coverage * 255));
        }
}

// Adds the sprites to the font's atlas before it is made, and paints them after.
struct SpriteRects {
    int diamond, tick;
};
SpriteRects add_sprites(ImFontAtlas& atlas) {
    return {atlas.AddCustomRectRegular(diamond_size, diamond_size), atlas.AddCustomRectRegular(tick_size, tick_size)};
}

PanelSprites paint_sprites(ImFontAtlas& atlas, SpriteRects rects, unsigned char* pixels, int atlas_width) {
    PanelSprites sprites;
    const ImFontAtlasCustomRect& diamond = *atlas.GetCustomRectByIndex(rects.diamond);
    // The diamond centred on the middle, with the one-pixel ramp across its edges that ImGui gives
    // an antialiased fill.
    const float middle = static_cast<float>(diamond_size) / 2;
    paint_sprite(pixels, atlas_width, diamond, [&](float x, float y) {
        return 0.5f - (std::abs(x - middle) + std::abs(y - middle) - static_cast<float>(diamond_radius)) / std::sqrt(2.0f);
    });
    atlas.CalcCustomRectUV(&diamond, &sprites.diamond_min, &sprites.diamond_max);
    // A line of 1.5 pixels through the middle column as ImGui draws it: full for its width less the
    // ramp, falling to nothing a pixel further.
    const ImFontAtlasCustomRect& tick = *atlas.GetCustomRectByIndex(rects.tick);
    paint_sprite(pixels, atlas_width, tick, [](float x, float) { return 1.25f - std::abs(x - tick_size / 2.0f); });
    ImVec2 tick_min, tick_max;
    atlas.CalcCustomRectUV(&tick, &tick_min, &tick_max);
    const float middle_v = (tick_min.y + tick_max.y) / 2;
    sprites.tick_min = ImVec2(tick_min.x, middle_v);
    sprites.tick_max = ImVec2(tick_max.x, middle_v);
    return sprites;
}

}  // namespace

struct TimelinePanel {
    PanelState state;
    bool view_set = false;
    // The playhead and the selected key the latest frame drew: a change while paused is a jump or
    // an edit, which the view follows.
    double drawn_row = -1;
    std::optional<std::int32_t> drawn_key_row;
    // The timeline and scene the lanes were made of: made again only when either changes.
    std::uint64_t lanes_version = 0;
    std::optional<std::int64_t> lanes_scene_row;
    std::string message;
    double message_until = 0;
    ImVec2 mouse{-1, -1};  // the pointer as the events gave it
    // The modifiers as the key events handled so far give them: SDL_GetModState tells those of
    // events still queued, so a button let go just before Alt would read as let go without it.
    std::optional<SDL_Keymod> modifiers;
    // What the latest frame showed, for the events between frames.
    PanelSight sight;
    std::vector<PanelAction> actions;  // the events' since the last frame
    WavePicture wave;
    PanelSprites sprites;
    PanelStillLayer still;
    StillLayerMakings makings;  // the frame's still layer, filled again on each
    bool drew_kept = false;     // the latest frame drew the kept picture of its still layer
    // What each frame makes again, kept so that it is not allocated again.
    std::vector<ImVec2> curve;  // draw_curve's points
    std::vector<KeyMark> marks;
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
    const SpriteRects sprite_rects = add_sprites(*io.Fonts);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    const PanelSprites sprites = paint_sprites(*io.Fonts, sprite_rects, pixels, width);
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
    auto* panel = new TimelinePanel;
    panel->sprites = sprites;
    return panel;
}

void panel_close(TimelinePanel* panel) {
    if (!panel) return;
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    delete panel;
}

void panel_say(TimelinePanel& panel, const std::string& message) {
    panel.message = message;
    panel.message_until = monotonic_seconds() + message_seconds;
}

bool panel_has_keyboard(const TimelinePanel& panel) { return panel.state.keyboard; }

bool panel_drew_kept_layer(const TimelinePanel& panel) { return panel.drew_kept; }

std::vector<PanelAction> panel_take_actions(TimelinePanel& panel) { return std::exchange(panel.actions, {}); }

namespace {

std::string time_text(const TimelinePanel& panel, std::int64_t row) {
    return format_timeline_time(panel.sight.tempo, row);
}

// What the panel shows at the row, from the timeline as it is now (an edit taken a moment ago
// included): the tempo, the scene and its lanes, the playhead; the scenes, for drawing.
std::vector<SceneSpanView> refresh(TimelinePanel& panel, const PanelFacts& facts, double row) {
    CompiledTimeline empty;
    const CompiledTimeline& timeline = facts.timeline ? *facts.timeline : empty;
    PanelSight& sight = panel.sight;
    sight.row = row;
    sight.paused = facts.paused;
    sight.from_text = facts.from_text;
    sight.value_at = facts.value_at;
    sight.onsets = facts.onsets;
    sight.tempo = tempo_map_or_assumed(timeline.tempo);
    std::vector<SceneSpanView> spans = scene_spans(timeline);
    const SceneSpanView* span = scene_span_at(spans, row);
    // While a key is dragged its scene's lanes stay, wherever the playhead is.
    if (panel.state.drag != PanelDrag::key || !sight.span) sight.span = span ? std::optional<SceneSpanView>(*span) : std::nullopt;
    const std::optional<std::int64_t> scene_row = sight.span ? std::optional<std::int64_t>(sight.span->start_row) : std::nullopt;
    if (facts.timeline_version != panel.lanes_version || scene_row != panel.lanes_scene_row || facts.timeline_version == 0) {
        sight.lanes = sight.span ? lanes_of_span(timeline, *sight.span) : std::vector<Lane>{};
        panel.lanes_version = facts.timeline_version;
        panel.lanes_scene_row = scene_row;
    }
    if (!sight.lanes.empty() && !panel_selected_lane(panel.state, sight)) panel.state.selected_track = sight.lanes.front().track;
    return spans;
}

// An SDL event as the panel's input takes it, with the modifiers held; nullopt for the events it
// does not read.
std::optional<PanelInput> input_of(const SDL_Event& event, SDL_Keymod mod) {
    PanelInput in;
    in.shift = (mod & KMOD_SHIFT) != 0;
    in.ctrl = (mod & KMOD_CTRL) != 0;
    in.alt = (mod & KMOD_ALT) != 0;
    switch (event.type) {
        case SDL_KEYDOWN:
            in.kind = PanelInputKind::key;
            in.key = event.key.keysym.sym;
            in.seconds = event.key.timestamp / 1000.0;
            in.shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            in.ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            in.alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            return in;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            in.kind = event.type == SDL_MOUSEBUTTONDOWN ? PanelInputKind::press : PanelInputKind::release;
            in.button = event.button.button == SDL_BUTTON_RIGHT ? 3 : event.button.button == SDL_BUTTON_LEFT ? 1 : 0;
            in.clicks = event.button.clicks;
            in.x = static_cast<float>(event.button.x);
            in.y = static_cast<float>(event.button.y);
            return in;
        case SDL_MOUSEMOTION:
            in.kind = PanelInputKind::move;
            in.x = static_cast<float>(event.motion.x);
            in.y = static_cast<float>(event.motion.y);
            return in;
        case SDL_MOUSEWHEEL:
            // Where the pointer is comes from the moves before it (panel_handle_event).
            in.kind = PanelInputKind::wheel;
            in.wheel_x = static_cast<float>(event.wheel.x);
            in.wheel_y = static_cast<float>(event.wheel.y);
            return in;
        default:
            return std::nullopt;
    }
}

}  // namespace

bool panel_handle_event(TimelinePanel& panel, const SDL_Event& event, const PanelFacts& facts) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) panel.modifiers = static_cast<SDL_Keymod>(event.key.keysym.mod);
    std::optional<PanelInput> input = input_of(event, panel.modifiers.value_or(SDL_GetModState()));
    if (!input) return false;
    // The pointer as the events give it (for a wheel or a key, the latest move's): the back end
    // asks the window system only while the window has the keyboard focus, which a bare X server
    // may never give.
    if (input->kind == PanelInputKind::wheel || input->kind == PanelInputKind::key) {
        input->x = panel.mouse.x;
        input->y = panel.mouse.y;
    } else if (input->kind != PanelInputKind::key) {
        panel.mouse = {input->x, input->y};
    }
    // The timeline as it is now (an edit taken a moment ago included), at the row a step just took.
    refresh(panel, facts, panel.state.stepped_row.value_or(facts.row));
    PanelOutcome outcome = panel_input(panel.state, panel.sight, *input);
    if (!outcome.message.empty()) panel_say(panel, outcome.message);
    for (PanelAction& action : outcome.actions) panel.actions.push_back(std::move(action));
    return outcome.taken;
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
// every two pixels, but along a straight stretch (a held value, a linear move) only its ends: a
// segment goes on for as long as every point it passes lies within a tenth of a pixel of it.
template <typename YOf>
void draw_curve(ImDrawList& list, const PanelFacts& facts, const Lane& lane, const TimelineView& view, float left,
                float axis_width, float x0, float x1, const YOf& y_of, ImU32 colour, std::vector<ImVec2>& curve) {
    if (x1 <= x0) return;
    constexpr float tolerance = 0.1f;
    curve.clear();
    // The slopes from the segment's start that pass every point it has taken in.
    float low = 0, high = 0;
    for (float x = x0;; x = std::min(x + 2, x1)) {
        const ImVec2 point(left + x, y_of(facts.value_at(lane.track, view_row_of_x(view, x, axis_width))));
        if (curve.size() < 2) {
            curve.push_back(point);
            low = -std::numeric_limits<float>::infinity();
            high = std::numeric_limits<float>::infinity();
        } else {
            const ImVec2 start = curve[curve.size() - 2], end = curve.back();
            const float run = end.x - start.x;
            const float passing_low = std::max(low, (end.y - tolerance - start.y) / run);
            const float passing_high = std::min(high, (end.y + tolerance - start.y) / run);
            const float slope = (point.y - start.y) / (point.x - start.x);
            if (slope >= passing_low && slope <= passing_high) {
                curve.back() = point;
                low = passing_low;
                high = passing_high;
            } else {
                curve.push_back(point);
                low = -std::numeric_limits<float>::infinity();
                high = std::numeric_limits<float>::infinity();
            }
        }
        if (x >= x1) break;
    }
    list.AddPolyline(curve.data(), static_cast<int>(curve.size()), colour, 0, 1.0f);
}

// An opaque rectangle of one colour, in window pixels.
struct FlatRect {
    ImVec2 from, to;
    ImU32 colour;
};

// Keys closer than this along the axis share one mark (key_marks), which keeps a lane zoomed far out
// under the 65,536 vertices of ImGui's 16-bit indices.
constexpr double key_mark_pixels = 2;

// A key's mark, or that of keys close together: a diamond, drawn out from the highest of them
// (top) to the lowest.
void draw_key_mark(ImDrawList& list, const PanelSprites& sprites, float x, float top, float bottom, bool repeated, float r) {
    const ImU32 colour = repeated ? repeated_ink : key_ink;
    if (top == bottom) {
        // The texture's diamond on whole pixels, where it is as sharp as it was drawn: a quad turned
        // as the diamond is, through the middles of the texture's edges, so that the texture's
        // empty corners are not drawn.
        const float half = r * static_cast<float>(diamond_size) / (2 * diamond_radius);
        const float cx = std::round(x), cy = std::round(top);
        const ImVec2 uv_middle((sprites.diamond_min.x + sprites.diamond_max.x) / 2,
                               (sprites.diamond_min.y + sprites.diamond_max.y) / 2);
        list.PrimReserve(6, 4);
        list.PrimQuadUV(ImVec2(cx, cy - half), ImVec2(cx + half, cy), ImVec2(cx, cy + half), ImVec2(cx - half, cy),
                        ImVec2(uv_middle.x, sprites.diamond_min.y), ImVec2(sprites.diamond_max.x, uv_middle.y),
                        ImVec2(uv_middle.x, sprites.diamond_max.y), ImVec2(sprites.diamond_min.x, uv_middle.y), colour);
        return;
    }
    const std::array<ImVec2, 6> hull{ImVec2(x, top - r),    ImVec2(x + r, top), ImVec2(x + r, bottom),
                                     ImVec2(x, bottom + r), ImVec2(x - r, bottom), ImVec2(x - r, top)};
    list.AddConvexPolyFilled(hull.data(), static_cast<int>(hull.size()), colour);
}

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

// The lists of what ImGui drew that are `layer` (only) or all but it (not only).
void render_lists(const ImDrawData& drawn, const ImDrawList* layer, bool only) {
    std::vector<ImDrawList*> lists;
    for (int i = 0; i < drawn.CmdListsCount; ++i)
        if ((drawn.CmdLists[i] == layer) == only) lists.push_back(drawn.CmdLists[i]);
    ImDrawData part = drawn;
    part.CmdLists = lists.data();
    part.CmdListsCount = static_cast<int>(lists.size());
    part.TotalVtxCount = part.TotalIdxCount = 0;
    for (const ImDrawList* l : lists) {
        part.TotalVtxCount += l->VtxBuffer.Size;
        part.TotalIdxCount += l->IdxBuffer.Size;
    }
    ImGui_ImplOpenGL2_RenderDrawData(&part);
}

}  // namespace

std::vector<PanelAction> panel_draw(TimelinePanel& panel, const PanelFacts& facts, int panel_height) {
    ImGuiIO& io = ImGui::GetIO();
    panel.state.stepped_row.reset();
    ImGui_ImplSDL2_NewFrame();  // and never ImGui_ImplOpenGL2_NewFrame: texture_names.h says why
    // The pointer as the events gave it: the back end asks the window system only while the
    // window has the keyboard focus, which a bare X server may never give.
    if (panel.mouse.x >= 0) io.MousePos = panel.mouse;
    ImGui::NewFrame();
    const float width = io.DisplaySize.x, height = io.DisplaySize.y;
    const PanelLayout layout = panel_layout(static_cast<int>(width), static_cast<int>(height), panel_height);
    CompiledTimeline empty;
    const CompiledTimeline& timeline = facts.timeline ? *facts.timeline : empty;
    const std::vector<SceneSpanView> spans = refresh(panel, facts, facts.row);
    PanelState& state = panel.state;
    PanelSight& sight = panel.sight;
    if (!panel.view_set) {
        state.view = view_opening(sight.tempo, facts.row);
        panel.view_set = true;
    }
    if (state.drag == PanelDrag::none) {
        if (!facts.paused) state.view = view_following(state.view, facts.row);
        else if (facts.row != panel.drawn_row) state.view = view_showing(state.view, facts.row);
        if (state.selected_key_row && state.selected_key_row != panel.drawn_key_row)
            state.view = view_showing(state.view, *state.selected_key_row);
        panel.drawn_row = facts.row;
        panel.drawn_key_row = state.selected_key_row;
    }

    const float ruler_top = layout.ruler_top, wave_top = layout.wave_top, band_top = layout.band_top;
    const float lanes_top = layout.lanes_top;
    const float wave_height = band_top - wave_top, band_height = lanes_top - band_top, ruler_height = wave_top - ruler_top;
    const float lane_height = panel_lane_height(layout, sight.lanes.size());
    // Where the events until the next frame find things.
    sight.layout = layout;
    sight.lane_height = lane_height;

    ImGui::SetNextWindowPos(ImVec2(0, layout.top));
    ImGui::SetNextWindowSize(ImVec2(width, static_cast<float>(panel_height)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("timeline", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing);
    // The still layer in the window's list; what moves from frame to frame (the readout line, the
    // playhead) over it, in the foreground's.
    ImDrawList& list = *ImGui::GetWindowDrawList();
    ImDrawList& over = *ImGui::GetForegroundDrawList();
    const float left = layout.axis_left, right = layout.axis_left + layout.axis_width;
    const auto x_of = [&](double row) { return left + static_cast<float>(view_x_of_row(state.view, row, layout.axis_width)); };
    // The opaque areas are cleared by the GL before the rest is drawn over them: a clear costs
    // little where a blended fill of the same area is slow on a software GL.
    std::vector<FlatRect> flats{{ImVec2(0, layout.top), ImVec2(width, height), backdrop}};

    // The readout, what the panel has in hand, and its message.
    draw_text(over, 6, layout.top + 3, ink, position_text(sight.tempo, facts.row));
    std::string said = state.keyboard ? "keys: panel (Tab)" : "Tab: keys to the panel";
    if (const Lane* lane = panel_selected_lane(state, sight)) {
        said += "   " + lane->name;
        if (state.keyboard) said += " = " + state.entry + "_";
    }
    draw_text(over, 300, layout.top + 3, state.keyboard ? curve_ink : dim_ink, said);
    if (monotonic_seconds() < panel.message_until) {
        // On the readout line where it fits; else wrapped, whole, over the picture's bottom edge.
        const float room = width - 620 - 6;
        if (ImGui::CalcTextSize(panel.message.c_str()).x <= room) {
            draw_text(over, 620, layout.top + 3, refusal_ink, panel.message);
        } else {
            const float wrap = width - 12;
            const ImVec2 size = ImGui::CalcTextSize(panel.message.c_str(), nullptr, false, wrap);
            const float y = layout.top - size.y - 4;
            over.AddRectFilled(ImVec2(0, y - 3), ImVec2(width, layout.top), message_backdrop);
            over.AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(6, y), refusal_ink, panel.message.c_str(), nullptr, wrap);
        }
    }

    // The ruler, with the bar and beat lines carried down through the lanes.
    list.PushClipRect(ImVec2(left, layout.top), ImVec2(right, height), true);
    const std::vector<TempoTick> ticks = ruler_ticks(sight.tempo, state.view, layout.axis_width, 8);
    for (const TempoTick& tick : ticks) {
        const float x = x_of(tick.row);
        if (tick.beat == 0) {
            list.AddLine(ImVec2(x, ruler_top), ImVec2(x, height), bar_line);
        } else {
            list.AddLine(ImVec2(x, ruler_top + ruler_height * 0.6f), ImVec2(x, ruler_top + ruler_height), dim_ink);
            list.AddLine(ImVec2(x, wave_top), ImVec2(x, height), beat_line);
        }
    }
    // The bars' numbers, as far apart as the widest of them in view needs.
    if (!ticks.empty()) {
        const float widest = ImGui::CalcTextSize(std::to_string(ticks.back().bar).c_str()).x;
        for (const TempoTick& tick : ruler_bar_labels(sight.tempo, state.view, layout.axis_width, widest + 3 + 4))
            draw_text(list, x_of(tick.row) + 3, ruler_top + 2, ink, std::to_string(tick.bar));
    }
    // The marks, each named where the name does not run into the one before it.
    float mark_name_end = -1e9f;
    for (const TimelineMark& mark : timeline.marks) {
        const float x = x_of(mark.row);
        list.AddTriangleFilled(ImVec2(x, ruler_top), ImVec2(x + 6, ruler_top), ImVec2(x, ruler_top + 8), mark_ink);
        if (x + 30 < mark_name_end) continue;
        draw_text(list, x + 30, ruler_top + 2, mark_ink, mark.name);
        mark_name_end = x + 30 + ImGui::CalcTextSize(mark.name.c_str()).x + 4;
    }

    // The waveform, one quad of its picture.
    const float wave_middle = wave_top + wave_height / 2;
    if (facts.waveform) {
        update_wave_picture(panel.wave, *facts.waveform, state.view, state.wave_decibels,
                            static_cast<int>(layout.axis_width), static_cast<int>(wave_height));
        list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(panel_wave_texture)), ImVec2(left, wave_top),
                      ImVec2(left + static_cast<float>(panel.wave.width), wave_top + static_cast<float>(panel.wave.height)));
    } else {
        draw_text(list, left + 6, wave_middle - 7, dim_ink, facts.waveform_note);
    }
    // The music's onsets as ticks over the waveform's lower quarter, a tick every 2 pixels at most.
    if (facts.onsets) {
        const double first_seconds = seconds_of_row(state.view.first_row);
        const double last_seconds = seconds_of_row(state.view.first_row + state.view.rows_across);
        auto onset = std::lower_bound(facts.onsets->begin(), facts.onsets->end(), first_seconds,
                                      [](const TempoOnset& o, double s) { return o.seconds < s; });
        float last_x = left - 2;
        for (; onset != facts.onsets->end() && onset->seconds <= last_seconds; ++onset) {
            const float x = x_of(onset->seconds * rows_per_second);
            if (x - last_x < 2) continue;
            // The tick's sprite on the column nearest to the line ImGui would draw (at x + 0.5), a pixel either side.
            const float column = std::round(x);
            list.PrimReserve(6, 4);
            list.PrimRectUV(ImVec2(column - 1, wave_top + wave_height * 0.75f), ImVec2(column + 2, wave_top + wave_height),
                            panel.sprites.tick_min, panel.sprites.tick_max, onset_ink);
            last_x = x;
        }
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
    for (std::size_t i = 0; i < sight.lanes.size(); ++i) {
        const Lane& lane = sight.lanes[i];
        const float top = lanes_top + static_cast<float>(i) * lane_height, bottom = top + lane_height - 1;
        const bool selected = lane.track == state.selected_track;
        flats.push_back({ImVec2(0, top), ImVec2(width, bottom), selected ? selected_backdrop : lane_backdrop});
        // A key at the range's edge is drawn whole.
        const float pad = panel_lane_pad(lane_height);
        const auto y_of = [&](float value) {
            return top + pad + static_cast<float>(lane_y_of_value(lane, value, lane_height - 1 - 2 * pad));
        };
        // Everything of a lane stays in the lane.
        list.PushClipRect(ImVec2(left, top), ImVec2(right, bottom + 1), true);
        if (!lane.picture && facts.value_at) {
            // The curve bright in the scene's own stretch, dim where other scenes read the track, each
            // in the range of the parameter that scene reads there; nothing where a scene reads it
            // as a picture or not at all.
            for (const SceneSpanView& span : spans) {
                const float x0 = std::max(x_of(static_cast<double>(span.start_row)), left) - left;
                // Up to the last pixel before the next scene's first row, which shows the next scene's value.
                const float end_x = x_of(static_cast<double>(std::min<std::int64_t>(span.end_row, 2000000000)));
                const float x1 = std::min(end_x - 1, right) - left;
                if (x1 <= x0) continue;
                const bool own = span.start_row == sight.span->start_row;
                const SceneParameter* read = span.info ? &span.info->parameters[lane.track - 1] : nullptr;
                if (!own && (!read || read->name.empty() || read->unit == picture_unit)) continue;
                const double low = own ? lane.low : read->low, high = own ? lane.high : read->high;
                if (!(high > low)) continue;
                const float inner = lane_height - 1 - 2 * pad;
                const auto y_in_range = [&](float value) {
                    return top + pad + inner - static_cast<float>((static_cast<double>(value) - low) / (high - low)) * inner;
                };
                draw_curve(list, facts, lane, state.view, left, layout.axis_width, x0, x1, y_in_range,
                           own ? curve_ink : dim_ink, panel.curve);
            }
        }
        // The keys in view (and the few just out of it that still show a part).
        const double margin_rows = 8 * state.view.rows_across / layout.axis_width;
        const KeyRange shown = keys_between(lane, state.view.first_row - margin_rows,
                                            state.view.first_row + state.view.rows_across + margin_rows);
        const float r = std::min(static_cast<float>(diamond_radius), lane_height / 2);
        key_marks(lane, shown, state.view, layout.axis_width, key_mark_pixels, panel.marks);
        float label_end = -1e9f;
        for (const KeyMark& mark : panel.marks) {
            const float x = left + static_cast<float>(mark.x);
            if (!lane.picture) {
                draw_key_mark(list, panel.sprites, x, y_of(mark.high), y_of(mark.low), mark.repeated, r);
                continue;
            }
            const float y = top + lane_height / 2;
            draw_key_mark(list, panel.sprites, x, y, y, mark.repeated, r);
            // A picture's name where it does not run into the one before it.
            for (std::size_t k = mark.keys.first; k < mark.keys.last; ++k) {
                const float key_x = x_of(lane.keys[k].row);
                if (key_x + r + 2 < label_end) continue;
                const std::string name = value_text(lane, lane.keys[k].value);
                draw_text(list, key_x + r + 2, y - font_size / 2 - 1, curve_ink, name);
                label_end = key_x + r + 2 + ImGui::CalcTextSize(name.c_str()).x + 4;
            }
        }
        if (selected && state.selected_key_row)
            if (const auto k = key_at_row(lane, *state.selected_key_row)) {
                // Round the diamond, which stands on whole pixels.
                const float x = std::round(x_of(lane.keys[*k].row));
                const float y = std::round(lane.picture ? top + lane_height / 2 : y_of(lane.keys[*k].value));
                list.AddQuad(ImVec2(x, y - r - 2), ImVec2(x + r + 2, y), ImVec2(x, y + r + 2), ImVec2(x - r - 2, y),
                             playhead_ink, 1.5f);
            }
        // A picture lane names, at its left edge, the picture held there from a key out of view, when
        // its scene is the one drawn there.
        if (lane.picture && facts.value_at && sight.span->start_row <= state.view.first_row &&
            state.view.first_row < static_cast<double>(sight.span->end_row) &&
            [&] {
                const KeyRange near_left = keys_between(lane, view_row_of_x(state.view, -4, layout.axis_width),
                                                        view_row_of_x(state.view, 80, layout.axis_width));
                return near_left.first == near_left.last;
            }())
            draw_text(list, left + 4, top + (lane_height - font_size) / 2 - 1, dim_ink,
                      value_text(lane, facts.value_at(lane.track, std::max(state.view.first_row, 0.0))));
        list.PopClipRect();
    }
    list.PopClipRect();
    // The waveform's scale, left of it where the lanes have their names.
    draw_text(list, 6, wave_middle - 7, dim_ink, state.wave_decibels ? "wave: dB (D)" : "wave: peak (D)");
    for (std::size_t i = 0; i < sight.lanes.size(); ++i) {
        const float top = lanes_top + static_cast<float>(i) * lane_height;
        const bool selected = sight.lanes[i].track == state.selected_track;
        draw_text(list, 6, top + (lane_height - font_size) / 2 - 1, selected ? ink : dim_ink, sight.lanes[i].name);
    }
    // What the selected key is, at the end of the readout line.
    if (const Lane* lane = panel_selected_lane(state, sight); lane && state.selected_key_row)
        if (const auto i = key_at_row(*lane, *state.selected_key_row)) {
            const LaneKey& key = lane->keys[*i];
            const std::string text = lane->name + " " + time_text(panel, key.row) + " " + value_text(*lane, key.value) + " " +
                                     shape_word(key.shape) + (key.line > 0 ? "  line " + std::to_string(key.line) : "");
            if (monotonic_seconds() >= panel.message_until) draw_text(over, 620, layout.top + 3, dim_ink, text);
        }

    // The playhead through everything.
    const float playhead_x = x_of(facts.row);
    if (playhead_x >= left && playhead_x <= right)
        over.AddLine(ImVec2(playhead_x, ruler_top), ImVec2(playhead_x, height), playhead_ink, 1.5f);
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::Render();

    // The still layer: drawn, or its kept picture when it is the same as on the frames before.
    const ImVec2 scale = io.DisplayFramebufferScale;
    const int framebuffer_width = static_cast<int>(std::lround(width * scale.x));
    const int framebuffer_height = static_cast<int>(std::lround(height * scale.y));
    const FramebufferArea area{0, 0, framebuffer_width, static_cast<int>(std::lround((layout.bottom - layout.top) * scale.y))};
    StillLayerMakings& makings = panel.makings;
    makings.bytes.clear();
    add_draw_list(makings, list);
    add_making(makings, flats.data(), flats.size() * sizeof(FlatRect));
    add_making(makings, &panel.wave.version, sizeof panel.wave.version);
    add_making(makings, &area, sizeof area);
    const StillLayerStep step = still_layer_step(panel.still, makings);
    panel.drew_kept = step == StillLayerStep::draw_kept;
    const ImDrawData& drawn = *ImGui::GetDrawData();
    if (step == StillLayerStep::draw_kept) {
        still_layer_draw_kept(panel.still, framebuffer_width, framebuffer_height);
    } else {
        clear_flats(flats, scale, height);
        render_lists(drawn, &list, true);
        if (step == StillLayerStep::draw_and_keep) still_layer_keep(panel.still, area);
    }
    render_lists(drawn, &list, false);
    return std::exchange(panel.actions, {});
}
