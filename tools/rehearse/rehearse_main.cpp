// zeppelund-rehearse: plays a show in a window and lets its author edit it while it plays.
// Usage: zeppelund-rehearse [--show DIR] [--timeline FILE] [--window WxH] [--at BAR] [--paused] [--write-tracks] [--stats]
//
// The show's pictures, music and scenes, drawn through the show's own show_frame_draw at the
// show's own row: the music position aimed at the moment the frame will be seen, as the show
// draws it, started afresh on every seek. Saving the timeline text (or, without one, the track
// files), a picture or the music reloads it in place; a broken timeline keeps the last good
// tracks and shows the error.
// The keys are listed in docs/rehearsal.md (usage_text below sums them up); the panel's are
// timeline_panel_input.h's to handle. Errors go to stderr, what is done to stdout. --stats prints
// a line for every frame, reload, scrubbing grain and waveform (steady-clock seconds) for
// measurements.
//
// The timeline panel sits under the picture, which keeps its 16:9 box in the space above. Its
// edits are written into the timeline text (timeline_editor.h) and taken at once, before the
// reloader sees the save; a key being dragged is previewed on the tracks without a write.
//
// Main thread: events, reload swaps, drawing, the panel. The texture loader runs on its own
// thread and context as in the show; the reloader's worker compiles and decodes off the frame
// path, and the waveform's worker decodes the music for the panel.
#include <GL/gl.h>
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "assets/texture_loader.h"
#include "demo/show_driver.h"
#include "demo/show_frame.h"
#include "host/display_host.h"
#include "host/host_input.h"
#include "host/host_surface.h"
#include "platform/file_read.h"
#include "platform/monotonic_clock.h"
#include "scenes/scene_catalogue.h"
#include "scenes/scene_view.h"
#include "timeline/track_catalogue.h"
#include "platform/music.h"
#include "tools/rehearse/rehearse_metronome.h"
#include "tools/rehearse/rehearse_overlay.h"
#include "tools/rehearse/rehearse_reload.h"
#include "tools/rehearse/rehearse_transport.h"
#include "tools/rehearse/timeline_editor.h"
#include "tools/rehearse/timeline_panel.h"
#include "tools/rehearse/waveform_worker.h"
#include "tools/show_timeline/track_writer.h"
#include "tools/tool_args/tool_args.h"
#include "tools/tool_args/tool_paths.h"

namespace {

constexpr char usage_text[] =
    "usage: zeppelund-rehearse [--show DIR] [--timeline FILE] [--window WxH] [--at BAR] [--paused] [--write-tracks] [--stats]\n"
    "  --show DIR       the show in DIR (holding res/); without it, the default show (installed, or in the build)\n"
    "  --timeline FILE  play and reload this timeline text; without it, the track files in res/\n"
    "  --window WxH     the window's size (default 1280x720)\n"
    "  --at TIME        start at this bar (or bar:beat), where the timeline's tempo lines put it\n"
    "  --paused         start paused (Space plays)\n"
    "  --write-tracks   write the tracks into res/ after every good load of the timeline (W does it once)\n"
    "  --stats          a line for every frame and reload, for measurements\n"
    "keys: Space pause, PageUp/PageDown or [ ] a bar (Shift: a beat), Home the start, L loop four bars,\n"
    "      M the metronome, 1-9 the marks, H the overlay and panel, W write the tracks into res/,\n"
    "      Left/Right the skin, Tab the panel's keys (Up/Down lane, Left/Right a row, a value and Enter,\n"
    "      Delete, I, T, Ctrl+Z/Ctrl+Y; Ctrl+Left/Right on the ruler moves bar 0 1 ms, Shift 10 ms, and\n"
    "      Shift with a drag along it by the time dragged; B taps the tempo, Enter writes it), Escape quit\n";
constexpr ToolUsage tool{"zeppelund-rehearse", usage_text};

struct Options {
    std::string show = REHEARSE_DEFAULT_SHOW;
    std::string timeline;
    bool timeline_given = false;
    bool show_given = false;
    int width = 1280;
    int height = 720;
    std::string at;  // a time as the timeline writes it; empty: the start
    bool paused = false;
    bool write_tracks = false;
    bool stats = false;
};

bool parse_size(const char* text, int& width, int& height) {
    return tool_parse_size(text, width, height) && width >= 64 && height >= 36 && width <= 16384 && height <= 16384;
}

// nullopt, with the mistake in error, when the command line is not usable.
std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takes_value = arg == "--show" || arg == "--timeline" || arg == "--window" || arg == "--at";
        if (takes_value && (i + 1 >= argc || tool_is_option(argv[i + 1]))) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (arg == "--show") {
            o.show = argv[++i];
            o.show_given = true;
        } else if (arg == "--timeline") {
            o.timeline = std::filesystem::absolute(argv[++i]).string();
            o.timeline_given = true;
        } else if (arg == "--window") {
            if (!parse_size(argv[++i], o.width, o.height)) {
                error = "--window " + std::string(argv[i]) + ": expected WxH from 64x36 to 16384x16384";
                return std::nullopt;
            }
        } else if (arg == "--at") {
            // Read as a time once the tempo is known; its syntax now.
            o.at = argv[++i];
            std::string why;
            // The beat is checked against the timeline's tempo once it is read.
            if (!transport_row_of_time({}, o.at.substr(0, o.at.find(':')), why)) {
                error = "--at " + o.at + ": expected a bar, 0 or more, or a time as the timeline writes it (4, 4:2)";
                return std::nullopt;
            }
        } else if (arg == "--paused") {
            o.paused = true;
        } else if (arg == "--write-tracks") {
            o.write_tracks = true;
        } else if (arg == "--stats") {
            o.stats = true;
        } else {
            error = tool_is_option(argv[i]) ? "unknown option '" + arg + "'" : "takes no file: '" + arg + "'";
            return std::nullopt;
        }
    }
    // On the default show (installed, or in the build) the timeline is its source text, when it
    // is at hand.
    if (!o.show_given) {
        const ToolDefaultShow installed = tool_default_show(REHEARSE_DEFAULT_SHOW, REHEARSE_DEFAULT_TIMELINE);
        o.show = installed.folder;
        if (!o.timeline_given && std::filesystem::exists(installed.timeline)) o.timeline = installed.timeline;
    }
    return o;
}

struct Rehearsal {
    Options options;
    TempoMap tempo;  // the timeline text's; empty for track files (the assumed tempo)
    std::vector<TimelineMark> marks;
    double end_row = -1;
    TransportLoop loop;
    bool overlay_on = true;
    std::map<std::string, std::string> errors;  // by what failed: "timeline", "picture <name>", "music", "reload", "write"
    std::optional<CompiledTimeline> last_good;  // the last timeline text that compiled, for W
    Overlay* overlay = nullptr;
    Reloader* reloader = nullptr;
    double row = 0;  // the row of the latest frame: what the author sees
    double fps = 0;
    int fps_frames = 0;
    double fps_since = 0;
    double last_frame = 0;
    std::string notice;        // what the latest W did, shown in the overlay until notice_until
    double notice_until = 0;
    // The timeline panel, what it shows and what it edits.
    TimelinePanel* panel = nullptr;
    CompiledTimeline shown;     // the latest tracks taken, from the text or the track files
    std::uint64_t shown_version = 0;  // counts what was taken into shown
    bool shown_from_text = false;
    TimelineEditor editor;
    WaveformWorker* waveform_worker = nullptr;
    std::shared_ptr<const Waveform> waveform;
    std::shared_ptr<const std::vector<TempoOnset>> onsets;  // the waveform's
    std::string waveform_note = "decoding the music for its waveform";
    bool scrub_resumes = false;    // the music played when the scrubbing began
    double scrub_row = -1;         // where the latest grain was played
    double grain_seen = 0;         // the latest grain start reported
    std::optional<std::string> preview_base;  // the text a dragged key is previewed on
    bool previewing = false;       // a preview is being taken: no tracks written
    bool metronome_on = false;
    std::vector<MusicClick> clicks;  // what the player mixes in while the metronome is on
};

// How long the overlay shows what W did.
constexpr double notice_seconds = 4;

Rehearsal rehearsal;

// Moves the music and with it the row, which follows the new position even when it is behind.
void move_music_to_row(double row) {
    music_seek_seconds(show_music(), seconds_of_row(row));
    demo_frame_row_restart();
}

void seek_to_row(double row) {
    Rehearsal& r = rehearsal;
    row = std::max(row, 0.0);
    if (r.end_row >= 0) row = std::min(row, r.end_row);
    if (!loop_holds(r.loop, row)) r.loop.on = false;
    move_music_to_row(row);
}

// The metronome's clicks for the tempo and end now, handed to the player; the old list is freed
// only once the player has let go of it.
void update_metronome() {
    Rehearsal& r = rehearsal;
    std::vector<MusicClick> clicks;
    if (r.metronome_on) clicks = metronome_clicks(r.tempo, r.end_row, music_rate_hz());
    music_set_clicks(clicks.data(), clicks.size());
    r.clicks.swap(clicks);
}

void say(const std::string& notice) {
    Rehearsal& r = rehearsal;
    r.notice = notice;
    r.notice_until = monotonic_seconds() + notice_seconds;
}

// The tracks of the last good timeline into res/, so that the show and the capture play what is
// rehearsed.
void write_tracks() {
    Rehearsal& r = rehearsal;
    r.notice_until = monotonic_seconds() + notice_seconds;
    if (!r.last_good) {
        r.notice = "W: no timeline text has compiled yet; the tracks in res/ are what plays";
        std::fprintf(stderr, "zeppelund-rehearse: %s\n", r.notice.c_str());
        return;
    }
    std::string error;
    if (!write_timeline_tracks(*r.last_good, "res", error)) {
        r.errors["write"] = error;
        r.notice = "W: nothing written: " + error;
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    r.errors.erase("write");
    r.notice = "W: wrote " + track_file_name(0) + ", " + track_file_name(1) + " .. " +
               track_file_name(track_names.size() - 1) + " of " +
               std::filesystem::path(r.options.timeline).filename().string() + " into res/";
    std::printf("wrote the tracks of %s into %s/res/\n", r.options.timeline.c_str(),
                std::filesystem::current_path().c_str());
    std::fflush(stdout);
}

void apply_timeline(ReloadResult& result) {
    Rehearsal& r = rehearsal;
    if (!result.error.empty()) {
        r.errors["timeline"] = result.error;
        return;
    }
    r.errors.erase("timeline");
    // Kept whole for W before the swap below hands the tracks' old keys back in its place.
    if (result.from_text) r.last_good = result.timeline;
    r.shown = result.timeline;
    ++r.shown_version;
    r.shown_from_text = result.from_text;
    for (std::size_t i = 0; i < track_names.size(); ++i) show_track_replace_keys(i, result.timeline.tracks[i]);
    if (result.from_text) {
        r.tempo = result.timeline.tempo;
        r.marks = std::move(result.timeline.marks);
        if (r.options.write_tracks && !r.previewing) write_tracks();
    }
    const ValueTrack* const scene_track = show_track(scene_track_index);
    r.end_row = show_end_row(scene_track ? std::span<const Keyframe>(scene_track->keys) : std::span<const Keyframe>());
    if (r.metronome_on) update_metronome();
}

void apply(ReloadResult& result) {
    Rehearsal& r = rehearsal;
    switch (result.kind) {
        case ReloadKind::Timeline:
            apply_timeline(result);
            break;
        case ReloadKind::Picture: {
            const std::string key = "picture " + std::to_string(result.texture_name);
            if (result.error.empty() && !upload_texture_image(result.image, result.texture_name))
                result.error = key + ": too large for the GL";
            if (result.error.empty()) r.errors.erase(key);
            else r.errors[key] = result.error;
            break;
        }
        case ReloadKind::Music:
            if (result.error.empty()) {
                if (MusicSource* old = show_music_replace(result.music)) {
                    music_source_close(old);
                } else {
                    music_source_close(result.music);
                    result.error = "the music was not there at the start: restart to hear it";
                }
            }
            if (result.error.empty()) {
                r.errors.erase("music");
                if (r.waveform_worker) waveform_worker_remake(*r.waveform_worker);
            } else {
                r.errors["music"] = result.error;
            }
            break;
        case ReloadKind::Watch:
            if (result.error.empty()) r.errors.erase("reload");
            else r.errors["reload"] = result.error;
            break;
    }
    if (!result.error.empty()) std::fprintf(stderr, "%s\n", result.error.c_str());
}

// A text the panel made (an edit, its undo, a dragged key's preview), compiled and taken now, so
// that the next frame shows it; the reloader takes the saved file again later, to the same tracks.
void take_text(const std::string& text, bool preview) {
    Rehearsal& r = rehearsal;
    ReloadResult result;
    result.from_text = true;
    TimelineMessage error;
    if (!compile_timeline(text, result.timeline, error)) result.error = timeline_message_at(r.options.timeline, error);
    r.previewing = preview;
    apply(result);
    r.previewing = false;
}

void take_edit(const EditOutcome& outcome, const char* done_message) {
    Rehearsal& r = rehearsal;
    if (!outcome.done) {
        panel_say(*r.panel, outcome.message);
        return;
    }
    take_text(outcome.text, false);
    if (*done_message) panel_say(*r.panel, done_message);
}

// How long a scrubbing grain plays: long enough to tell a hit, short enough to follow the pointer.
constexpr double grain_seconds = 0.09;

void scrub_to(double row) {
    Rehearsal& r = rehearsal;
    if (row == r.scrub_row) return;
    seek_to_row(row);
    r.scrub_row = row;
    music_play_grain(show_music(), seconds_of_row(row), grain_seconds);
    if (r.options.stats) std::printf("grain asked %.6f\n", monotonic_seconds());
}

void run_panel_action(const PanelAction& action) {
    Rehearsal& r = rehearsal;
    switch (action.kind) {
        case PanelActionKind::seek:
            seek_to_row(action.row);
            break;
        case PanelActionKind::scrub_begin:
            r.scrub_resumes = !music_paused();
            music_set_paused(show_music(), true);
            r.scrub_row = -1;
            scrub_to(action.row);
            break;
        case PanelActionKind::scrub_to:
            scrub_to(action.row);
            break;
        case PanelActionKind::scrub_end:
            if (r.scrub_resumes) music_set_paused(show_music(), false);
            r.scrub_resumes = false;
            break;
        case PanelActionKind::edit:
            take_edit(editor_apply(r.editor, action.step), "");
            break;
        case PanelActionKind::preview: {
            if (!r.preview_base) {
                std::string error;
                const std::optional<std::vector<std::uint8_t>> text = file_read_whole(r.options.timeline.c_str(), error);
                if (!text) {
                    panel_say(*r.panel, r.options.timeline + ": " + error);
                    break;
                }
                r.preview_base = std::string(text->begin(), text->end());
            }
            const TimelineEditResult result = edit_timeline_steps(*r.preview_base, action.step.edits);
            if (result.done) take_text(result.text, true);
            else panel_say(*r.panel, result.refusal);
            break;
        }
        case PanelActionKind::preview_end:
            // Back to the text on disk; the edit that ends the drag follows.
            if (r.preview_base) take_text(*r.preview_base, true);
            r.preview_base.reset();
            break;
        case PanelActionKind::undo:
            take_edit(editor_undo(r.editor), "undone");
            break;
        case PanelActionKind::redo:
            take_edit(editor_redo(r.editor), "redone");
            break;
    }
}

PanelFacts panel_facts() {
    Rehearsal& r = rehearsal;
    PanelFacts facts;
    facts.row = r.row;
    facts.paused = music_paused();
    facts.timeline = &r.shown;
    facts.timeline_version = r.shown_version;
    facts.from_text = r.shown_from_text && !r.options.timeline.empty();
    facts.waveform = r.waveform.get();
    facts.onsets = r.onsets.get();
    facts.waveform_note = r.waveform_note;
    facts.value_at = [](std::size_t track, double row) { return track_value_at(show_track(track), row); };
    return facts;
}

bool panel_shown() { return rehearsal.panel && rehearsal.overlay_on; }

// The rehearsal's own keys; false for those it leaves to the show's input.
bool handle_key(const SDL_KeyboardEvent& key) {
    Rehearsal& r = rehearsal;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    const double row = r.row;
    int step = 0;
    switch (key.keysym.sym) {
        case SDLK_SPACE:
            // At the end of the show, Space plays it again from the start.
            if (music_paused() && r.end_row >= 0 && row >= r.end_row) seek_to_row(0);
            music_set_paused(show_music(), !music_paused());
            return true;
        case SDLK_PAGEUP:
        case SDLK_LEFTBRACKET:
            step = -1;
            break;
        case SDLK_PAGEDOWN:
        case SDLK_RIGHTBRACKET:
            step = 1;
            break;
        case SDLK_HOME:
            seek_to_row(0);
            return true;
        case SDLK_l:
            r.loop = r.loop.on ? TransportLoop{} : loop_around(r.tempo, row);
            return true;
        case SDLK_h:
            r.overlay_on = !r.overlay_on;
            return true;
        case SDLK_m:
            r.metronome_on = !r.metronome_on;
            update_metronome();
            say(r.metronome_on ? "M: metronome on (a click on every beat, higher on the bar)" : "M: metronome off");
            return true;
        case SDLK_w:
            write_tracks();
            return true;
        default:
            if (key.keysym.sym >= SDLK_1 && key.keysym.sym <= SDLK_9) {
                const auto index = static_cast<std::size_t>(key.keysym.sym - SDLK_1);
                if (index < r.marks.size()) seek_to_row(r.marks[index].row);
                return true;
            }
            return false;
    }
    seek_to_row(step_row(r.tempo, row, step, shift, r.end_row));
    return true;
}

// One frame: swaps in what the worker finished, follows the music, draws, presents.
void frame() {
    Rehearsal& r = rehearsal;
    const double frame_start = monotonic_seconds();
    std::vector<ReloadResult> results = r.reloader ? reload_take(*r.reloader) : std::vector<ReloadResult>{};
    for (ReloadResult& result : results) apply(result);

    // The show's own row: the music position aimed at the moment this frame will be seen. Paused,
    // the music stands still and the picture shows exactly where it stands, so that a key placed
    // at the playhead goes on the row the author went to.
    double row = demo_frame_row();
    if (music_paused()) row = music_position_seconds(show_music()) * rows_per_second;
    if (const auto wrap = loop_wrap(r.loop, row)) {
        move_music_to_row(*wrap);
        row = *wrap;
    }
    // The rehearsal does not end with the show: it waits at the end for the next key.
    if (r.end_row >= 0 && row >= r.end_row && !music_paused()) {
        music_set_paused(show_music(), true);
        move_music_to_row(r.end_row);
        row = r.end_row;
    }
    WaveformMade made;
    if (r.waveform_worker && waveform_worker_take(*r.waveform_worker, made)) {
        r.waveform = made.waveform;
        r.onsets = made.onsets;
        r.waveform_note = made.error;
        if (r.options.stats) std::printf("waveform %.6f error %d\n", made.seconds, made.error.empty() ? 0 : 1);
    }
    // The picture in its 16:9 box above the panel, or over the whole window without it.
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(display_host.window, &width, &height);
    const int panel_height = panel_shown() ? panel_height_for(height) : 0;
    if (panel_shown()) scene_set_projection_plan(picture_above_panel(width, height, panel_height));
    else display_host.set_viewport();
    const FrameOutcome outcome = show_frame_draw(row);
    if (outcome != FrameOutcome::Drawn) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    OverlayFacts facts;
    facts.row = row;
    facts.tempo = r.tempo;
    facts.scene_value = track_value_at(show_track(scene_track_index), row);
    for (std::size_t i = 0; i < facts.values.size(); ++i) facts.values[i] = track_value_at(show_track(i + 1), row);
    facts.frames_per_second = r.fps;
    facts.paused = music_paused();
    facts.loop = r.loop;
    facts.metronome = r.metronome_on;
    facts.ended = outcome == FrameOutcome::EndOfShow;
    facts.marks = r.marks;
    std::vector<std::string> errors;
    for (const auto& [what, error] : r.errors) errors.push_back(error);
    if (monotonic_seconds() < r.notice_until) facts.notice = r.notice;
    // What W did shows also while the overlay is hidden.
    std::vector<std::string> lines = r.overlay_on ? overlay_lines(facts) : std::vector<std::string>{};
    if (!r.overlay_on && !facts.notice.empty()) lines.push_back(facts.notice);
    if (r.overlay) overlay_draw(*r.overlay, !lines.empty(), lines, errors);
    double panel_seconds = 0;
    std::vector<PanelAction> actions;
    if (panel_shown()) {
        // With --stats the panel's own cost, the GL's drawing of it included, is measured between
        // two finishes of the GL.
        if (r.options.stats) glFinish();
        const double panel_start = monotonic_seconds();
        PanelFacts facts = panel_facts();
        facts.row = row;
        actions = panel_draw(*r.panel, facts, panel_height);
        if (r.options.stats) glFinish();
        panel_seconds = monotonic_seconds() - panel_start;
    }

    display_host.host_swap_buffers();
    demo_frame_presented();
    r.row = row;
    for (const PanelAction& action : actions) run_panel_action(action);
    const double presented = monotonic_seconds();
    if (r.options.stats) {
        std::printf("frame %.6f work %.6f interval %.6f overlay %d row %.1f panel %.6f\n", presented,
                    presented - frame_start, r.last_frame > 0 ? presented - r.last_frame : 0.0, r.overlay_on ? 1 : 0,
                    row, panel_seconds);
        const double grain = music_grain_started_seconds();
        if (grain != r.grain_seen) std::printf("grain heard %.6f\n", grain);
        r.grain_seen = grain;
        for (const ReloadResult& result : results)
            std::printf("reload %d changed %.6f presented %.6f error %d\n", static_cast<int>(result.kind),
                        result.changed_seconds, presented, result.error.empty() ? 0 : 1);
    }
    r.last_frame = presented;
    ++r.fps_frames;
    if (presented - r.fps_since >= 0.5) {
        r.fps = r.fps_frames / (presented - r.fps_since);
        r.fps_frames = 0;
        r.fps_since = presented;
    }
    host_sleep_ms(10);  // the show's pace
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_wants_help(argc, argv)) return tool_help(tool);
    std::string error;
    const std::optional<Options> options = parse_options(argc, argv, error);
    if (!options) return tool_usage_mistake(tool, error);
    Rehearsal& r = rehearsal;
    r.options = *options;
    if (chdir(r.options.show.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot enter the show's folder %s\n", argv[0], r.options.show.c_str());
        return 1;
    }
    if (!host_open_video(display_host) ||
        !host_open_tool_window(display_host, "Zeppelund rehearsal", r.options.width, r.options.height)) {
        std::fprintf(stderr, "%s: no display to open a window on\n", argv[0]);
        return 1;
    }
    display_host.set_viewport();
    scene_set_gl_defaults();
    // The loader as in the show: its own context and drawable sharing names, on its own thread,
    // or on this one when that cannot be had.
    if (!host_start_loader_thread(host_make_loader_surface(display_host), texture_loader_thread)) {
        texture_loader_thread(display_host.context);
    }
    r.overlay = overlay_open(REHEARSE_FONT, error);
    if (!r.overlay) std::fprintf(stderr, "%s: no overlay: %s\n", argv[0], error.c_str());
    r.panel = panel_open(display_host.window, display_host.context, REHEARSE_FONT, error);
    if (!r.panel) std::fprintf(stderr, "%s: no timeline panel: %s\n", argv[0], error.c_str());
    r.editor.path = r.options.timeline;
    while (textures_ready.load() < 1) host_sleep_ms(10);

    if (!music_init(44100)) std::printf("no sound device: playing on the silent clock\n");
    if (!show_music_open()) std::fprintf(stderr, "%s: cannot be opened as music; playing on the silent clock\n", music_file_path);
    if (!show_tracks_open()) return 1;
    ReloadResult first = r.options.timeline.empty() ? load_track_files() : load_timeline_text(r.options.timeline);
    apply(first);

    r.waveform_worker = waveform_worker_start(music_file_path);
    r.reloader = reload_start({r.options.timeline, music_file_path, music_rate_hz()}, error);
    if (!r.reloader) std::fprintf(stderr, "%s: no live reload: %s\n", argv[0], error.c_str());
    std::printf("rehearsing %s with %s\n", std::filesystem::current_path().c_str(),
                r.options.timeline.empty() ? "the track files in res/" : r.options.timeline.c_str());
    std::fflush(stdout);

    music_start();
    music_channel_play(show_music());
    if (r.options.paused) music_set_paused(show_music(), true);
    if (!r.options.at.empty()) {
        // On the timeline's own tempo map: where the compiler puts that time.
        std::string why;
        if (const std::optional<double> at = transport_row_of_time(r.tempo, r.options.at, why))
            seek_to_row(*at);
        else
            std::fprintf(stderr, "%s: --at %s\n", argv[0], why.c_str());
    }
    scene_set_shared_gl_state();
    r.fps_since = monotonic_seconds();

    SDL_Event event;
    for (;;) {
        while (SDL_PollEvent(&event)) {
            if (host_event_resizes(event)) {
                display_host.set_viewport();
                continue;
            }
            if (panel_shown() && panel_handle_event(*r.panel, event, panel_facts())) {
                for (const PanelAction& action : panel_take_actions(*r.panel)) run_panel_action(action);
                continue;
            }
            if (event.type == SDL_KEYDOWN && handle_key(event.key)) continue;
            if (host_handle_event(event)) {
                // As the show: no teardown while the loader and the worker may still run.
                std::fflush(stdout);
                std::_Exit(0);
            }
        }
        frame();
    }
}
