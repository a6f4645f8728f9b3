// zeppelund-rehearse: plays a show in a window and lets its author edit it while it plays.
// Usage: zeppelund-rehearse [--show DIR] [--timeline FILE] [--window WxH] [--at BAR] [--paused] [--write-tracks] [--stats]
//
// The show's pictures, music and scenes, played through the show's core (demo/show_core.h) on the
// SDL audio device's clock, at the show's own row: the music position aimed at the moment the
// frame will be seen, as the show draws it, started afresh on every seek (rehearse_frame.h).
// Saving the timeline text (or, without one, the track files), a picture or the music reloads it
// in place; a broken timeline keeps the last good tracks and shows the error.
// The keys are listed in docs/rehearsal.md (its --help sums them up); the panel's are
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
#include "host/display_host.h"
#include "host/host_input.h"
#include "host/host_surface.h"
#include "platform/file_read.h"
#include "platform/monotonic_clock.h"
#include "scenes/scene_catalogue.h"
#include "scenes/scene_view.h"
#include "timeline/track_catalogue.h"
#include "platform/music.h"
#include "tools/rehearse/rehearse_frame.h"
#include "tools/rehearse/rehearse_metronome.h"
#include "tools/rehearse/rehearse_options.h"
#include "tools/rehearse/rehearse_overlay.h"
#include "tools/rehearse/rehearse_reload.h"
#include "tools/rehearse/rehearse_transport.h"
#include "tools/rehearse/timeline_editor.h"
#include "tools/rehearse/timeline_panel.h"
#include "tools/rehearse/waveform_worker.h"
#include "tools/show_timeline/track_writer.h"

namespace {

// The rehearsal's process-wide state, by owner; each is defined here and written only in this file.
// What the command line asked.
Options rehearse_options;

// The playhead and the transport: the tempo and marks of the timeline taken, the show's end, the
// loop, the metronome and the scrubbing.
struct RehearseTransport {
    TempoMap tempo;  // the timeline text's; empty for track files (the assumed tempo)
    std::vector<TimelineMark> marks;
    double end_row = -1;
    TransportLoop loop;
    double row = 0;  // the row of the latest frame: what the author sees
    bool metronome_on = false;
    std::vector<MusicClick> clicks;  // what the player mixes in while the metronome is on
    bool scrub_resumes = false;      // the music played when the scrubbing began
    double scrub_row = -1;           // where the latest grain was played
};
RehearseTransport rehearse_transport;

// The timeline taken and its edits: what failed, the last text that compiled, what the panel
// shows, the editor and a dragged key's preview, and what the latest W did.
struct RehearseTimeline {
    std::map<std::string, std::string> errors;  // by what failed: "timeline", "picture <name>", "music", "reload", "write"
    std::optional<CompiledTimeline> last_good;  // the last timeline text that compiled, for W
    CompiledTimeline shown;           // the latest tracks taken, from the text or the track files
    std::uint64_t shown_version = 0;  // counts what was taken into shown
    bool shown_from_text = false;
    TimelineEditor editor;
    std::optional<std::string> preview_base;  // the text a dragged key is previewed on
    bool previewing = false;                  // a preview is being taken: no tracks written
    std::string notice;  // what the latest W did, shown in the overlay until notice_until
    double notice_until = 0;
};
RehearseTimeline rehearse_timeline;

// The tools around the picture: the reloader, the overlay, the timeline panel and its waveform,
// and the frames' figures.
struct RehearseTools {
    Reloader* reloader = nullptr;
    Overlay* overlay = nullptr;
    bool overlay_on = true;
    TimelinePanel* panel = nullptr;
    WaveformWorker* waveform_worker = nullptr;
    std::shared_ptr<const Waveform> waveform;
    std::shared_ptr<const std::vector<TempoOnset>> onsets;  // the waveform's
    std::string waveform_note = "decoding the music for its waveform";
    double fps = 0;
    int fps_frames = 0;
    double fps_since = 0;
    double last_frame = 0;
    double grain_seen = 0;  // the latest grain start reported
};
RehearseTools rehearse_tools;

// How long the overlay shows what W did.
constexpr double notice_seconds = 4;

void seek_to_row(double row) {
    row = std::max(row, 0.0);
    if (rehearse_transport.end_row >= 0) row = std::min(row, rehearse_transport.end_row);
    if (!loop_holds(rehearse_transport.loop, row)) rehearse_transport.loop.on = false;
    rehearse_move_to_row(row);
}

// The metronome's clicks for the tempo and end now, handed to the player; the old list is freed
// only once the player has let go of it.
void update_metronome() {
    std::vector<MusicClick> clicks;
    const RehearseTransport& transport = rehearse_transport;
    if (transport.metronome_on) clicks = metronome_clicks(transport.tempo, transport.end_row, music_rate_hz());
    music_set_clicks(clicks.data(), clicks.size());
    rehearse_transport.clicks.swap(clicks);
}

void say(const std::string& notice) {
    rehearse_timeline.notice = notice;
    rehearse_timeline.notice_until = monotonic_seconds() + notice_seconds;
}

// The tracks of the last good timeline into res/, so that the show and the capture play what is
// rehearsed.
void write_tracks() {
    rehearse_timeline.notice_until = monotonic_seconds() + notice_seconds;
    if (!rehearse_timeline.last_good) {
        rehearse_timeline.notice = "W: no timeline text has compiled yet; the tracks in res/ are what plays";
        std::fprintf(stderr, "zeppelund-rehearse: %s\n", rehearse_timeline.notice.c_str());
        return;
    }
    std::string error;
    if (!write_timeline_tracks(*rehearse_timeline.last_good, "res", error)) {
        rehearse_timeline.errors["write"] = error;
        rehearse_timeline.notice = "W: nothing written: " + error;
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    rehearse_timeline.errors.erase("write");
    rehearse_timeline.notice = "W: wrote " + track_file_name(0) + ", " + track_file_name(1) + " .. " +
               track_file_name(track_names.size() - 1) + " of " +
               std::filesystem::path(rehearse_options.timeline).filename().string() + " into res/";
    std::printf("wrote the tracks of %s into %s/res/\n", rehearse_options.timeline.c_str(),
                std::filesystem::current_path().c_str());
    std::fflush(stdout);
}

void apply_timeline(ReloadResult& result) {
    if (!result.error.empty()) {
        rehearse_timeline.errors["timeline"] = result.error;
        return;
    }
    rehearse_timeline.errors.erase("timeline");
    // Kept whole for W before the swap below hands the tracks' old keys back in its place.
    if (result.from_text) rehearse_timeline.last_good = result.timeline;
    rehearse_timeline.shown = result.timeline;
    ++rehearse_timeline.shown_version;
    rehearse_timeline.shown_from_text = result.from_text;
    for (std::size_t i = 0; i < track_names.size(); ++i) show_track_replace_keys(i, result.timeline.tracks[i]);
    if (result.from_text) {
        rehearse_transport.tempo = result.timeline.tempo;
        rehearse_transport.marks = std::move(result.timeline.marks);
        if (rehearse_options.write_tracks && !rehearse_timeline.previewing) write_tracks();
    }
    const ValueTrack* const scene_track = show_track(scene_track_index);
    rehearse_transport.end_row =
        show_end_row(scene_track ? std::span<const Keyframe>(scene_track->keys) : std::span<const Keyframe>());
    if (rehearse_transport.metronome_on) update_metronome();
}

void apply(ReloadResult& result) {
    switch (result.kind) {
        case ReloadKind::Timeline:
            apply_timeline(result);
            break;
        case ReloadKind::Picture: {
            const std::string key = "picture " + std::to_string(result.texture_name);
            if (result.error.empty() && !upload_texture_image(result.image, result.texture_name))
                result.error = key + ": too large for the GL";
            if (result.error.empty()) rehearse_timeline.errors.erase(key);
            else rehearse_timeline.errors[key] = result.error;
            break;
        }
        case ReloadKind::Music:
            if (result.error.empty()) {
                if (MusicSource* old = show_replace_music(result.music)) {
                    music_source_close(old);
                } else {
                    music_source_close(result.music);
                    result.error = "the music was not there at the start: restart to hear it";
                }
            }
            if (result.error.empty()) {
                rehearse_timeline.errors.erase("music");
                if (rehearse_tools.waveform_worker) waveform_worker_remake(*rehearse_tools.waveform_worker);
            } else {
                rehearse_timeline.errors["music"] = result.error;
            }
            break;
        case ReloadKind::Watch:
            if (result.error.empty()) rehearse_timeline.errors.erase("reload");
            else rehearse_timeline.errors["reload"] = result.error;
            break;
    }
    if (!result.error.empty()) std::fprintf(stderr, "%s\n", result.error.c_str());
}

// A text the panel made (an edit, its undo, a dragged key's preview), compiled and taken now, so
// that the next frame shows it; the reloader takes the saved file again later, to the same tracks.
void take_text(const std::string& text, bool preview) {
    ReloadResult result;
    result.from_text = true;
    TimelineMessage error;
    if (!compile_timeline(text, result.timeline, error))
        result.error = timeline_message_at(rehearse_options.timeline, error);
    rehearse_timeline.previewing = preview;
    apply(result);
    rehearse_timeline.previewing = false;
}

void take_edit(const EditOutcome& outcome, const char* done_message) {
    if (!outcome.done) {
        panel_say(*rehearse_tools.panel, outcome.message);
        return;
    }
    take_text(outcome.text, false);
    if (*done_message) panel_say(*rehearse_tools.panel, done_message);
}

// How long a scrubbing grain plays: long enough to tell a hit, short enough to follow the pointer.
constexpr double grain_seconds = 0.09;

void scrub_to(double row) {
    if (row == rehearse_transport.scrub_row) return;
    seek_to_row(row);
    rehearse_transport.scrub_row = row;
    music_play_grain(seconds_of_row(row), grain_seconds);
    if (rehearse_options.stats) std::printf("grain asked %.6f\n", monotonic_seconds());
}

void run_panel_action(const PanelAction& action) {
    switch (action.kind) {
        case PanelActionKind::seek:
            seek_to_row(action.row);
            break;
        case PanelActionKind::scrub_begin:
            rehearse_transport.scrub_resumes = !show_paused();
            show_set_paused(true);
            rehearse_transport.scrub_row = -1;
            scrub_to(action.row);
            break;
        case PanelActionKind::scrub_to:
            scrub_to(action.row);
            break;
        case PanelActionKind::scrub_end:
            if (rehearse_transport.scrub_resumes) show_set_paused(false);
            rehearse_transport.scrub_resumes = false;
            break;
        case PanelActionKind::edit:
            take_edit(editor_apply(rehearse_timeline.editor, action.step), "");
            break;
        case PanelActionKind::preview: {
            if (!rehearse_timeline.preview_base) {
                std::string error;
                const std::optional<std::vector<std::uint8_t>> text =
                    file_read_whole(rehearse_options.timeline.c_str(), error);
                if (!text) {
                    panel_say(*rehearse_tools.panel, rehearse_options.timeline + ": " + error);
                    break;
                }
                rehearse_timeline.preview_base = std::string(text->begin(), text->end());
            }
            const TimelineEditResult result = edit_timeline_steps(*rehearse_timeline.preview_base, action.step.edits);
            if (result.done) take_text(result.text, true);
            else panel_say(*rehearse_tools.panel, result.refusal);
            break;
        }
        case PanelActionKind::preview_end:
            // Back to the text on disk; the edit that ends the drag follows.
            if (rehearse_timeline.preview_base) take_text(*rehearse_timeline.preview_base, true);
            rehearse_timeline.preview_base.reset();
            break;
        case PanelActionKind::undo:
            take_edit(editor_undo(rehearse_timeline.editor), "undone");
            break;
        case PanelActionKind::redo:
            take_edit(editor_redo(rehearse_timeline.editor), "redone");
            break;
    }
}

PanelFacts panel_facts() {
    PanelFacts facts;
    facts.row = rehearse_transport.row;
    facts.paused = show_paused();
    facts.timeline = &rehearse_timeline.shown;
    facts.timeline_version = rehearse_timeline.shown_version;
    facts.from_text = rehearse_timeline.shown_from_text && !rehearse_options.timeline.empty();
    facts.waveform = rehearse_tools.waveform.get();
    facts.onsets = rehearse_tools.onsets.get();
    facts.waveform_note = rehearse_tools.waveform_note;
    facts.value_at = [](std::size_t track, double row) { return track_value_at(show_track(track), row); };
    return facts;
}

bool panel_shown() { return rehearse_tools.panel && rehearse_tools.overlay_on; }

// The rehearsal's own keys; false for those it leaves to the show's input.
bool handle_key(const SDL_KeyboardEvent& key) {
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    const double row = rehearse_transport.row;
    int step = 0;
    switch (key.keysym.sym) {
        case SDLK_SPACE:
            // At the end of the show, Space plays it again from the start.
            if (show_paused() && rehearse_transport.end_row >= 0 && row >= rehearse_transport.end_row) seek_to_row(0);
            show_set_paused(!show_paused());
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
            rehearse_transport.loop =
                rehearse_transport.loop.on ? TransportLoop{} : loop_around(rehearse_transport.tempo, row);
            return true;
        case SDLK_h:
            rehearse_tools.overlay_on = !rehearse_tools.overlay_on;
            return true;
        case SDLK_m:
            rehearse_transport.metronome_on = !rehearse_transport.metronome_on;
            update_metronome();
            say(rehearse_transport.metronome_on ? "M: metronome on (a click on every beat, higher on the bar)"
                                                : "M: metronome off");
            return true;
        case SDLK_w:
            write_tracks();
            return true;
        default:
            if (key.keysym.sym >= SDLK_1 && key.keysym.sym <= SDLK_9) {
                const auto index = static_cast<std::size_t>(key.keysym.sym - SDLK_1);
                if (index < rehearse_transport.marks.size()) seek_to_row(rehearse_transport.marks[index].row);
                return true;
            }
            return false;
    }
    seek_to_row(step_row(rehearse_transport.tempo, row, step, shift, rehearse_transport.end_row));
    return true;
}

// One frame: swaps in what the worker finished, follows the music, draws, presents.
void frame() {
    const double frame_start = monotonic_seconds();
    std::vector<ReloadResult> results =
        rehearse_tools.reloader ? reload_take(*rehearse_tools.reloader) : std::vector<ReloadResult>{};
    for (ReloadResult& result : results) apply(result);

    // The show's own row (paused, exactly where the music stands), the loop, the show's end.
    const double row = rehearse_frame_row(rehearse_transport.loop, rehearse_transport.end_row);
    WaveformMade made;
    if (rehearse_tools.waveform_worker && waveform_worker_take(*rehearse_tools.waveform_worker, made)) {
        rehearse_tools.waveform = made.waveform;
        rehearse_tools.onsets = made.onsets;
        rehearse_tools.waveform_note = made.error;
        if (rehearse_options.stats) std::printf("waveform %.6f error %d\n", made.seconds, made.error.empty() ? 0 : 1);
    }
    // The picture in its 16:9 box above the panel, or over the whole window without it.
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(display_host.window, &width, &height);
    const int panel_height = panel_shown() ? panel_height_for(height) : 0;
    if (panel_shown()) scene_set_projection_plan(picture_above_panel(width, height, panel_height));
    else display_host.set_viewport();
    const FrameOutcome outcome = rehearse_frame_draw(row);

    OverlayFacts facts;
    facts.row = row;
    facts.tempo = rehearse_transport.tempo;
    facts.scene_value = track_value_at(show_track(scene_track_index), row);
    for (std::size_t i = 0; i < facts.values.size(); ++i) facts.values[i] = track_value_at(show_track(i + 1), row);
    facts.frames_per_second = rehearse_tools.fps;
    facts.paused = show_paused();
    facts.loop = rehearse_transport.loop;
    facts.metronome = rehearse_transport.metronome_on;
    facts.ended = outcome == FrameOutcome::EndOfShow;
    facts.marks = rehearse_transport.marks;
    std::vector<std::string> errors;
    for (const auto& [what, error] : rehearse_timeline.errors) errors.push_back(error);
    if (monotonic_seconds() < rehearse_timeline.notice_until) facts.notice = rehearse_timeline.notice;
    // What W did shows also while the overlay is hidden.
    std::vector<std::string> lines = rehearse_tools.overlay_on ? overlay_lines(facts) : std::vector<std::string>{};
    if (!rehearse_tools.overlay_on && !facts.notice.empty()) lines.push_back(facts.notice);
    if (rehearse_tools.overlay) overlay_draw(*rehearse_tools.overlay, !lines.empty(), lines, errors);
    double panel_seconds = 0;
    std::vector<PanelAction> actions;
    if (panel_shown()) {
        // With --stats the panel's own cost, the GL's drawing of it included, is measured between
        // two finishes of the GL.
        if (rehearse_options.stats) glFinish();
        const double panel_start = monotonic_seconds();
        PanelFacts facts = panel_facts();
        facts.row = row;
        actions = panel_draw(*rehearse_tools.panel, facts, panel_height);
        if (rehearse_options.stats) glFinish();
        panel_seconds = monotonic_seconds() - panel_start;
    }

    display_host.host_swap_buffers();
    show_presented();
    rehearse_transport.row = row;
    for (const PanelAction& action : actions) run_panel_action(action);
    const double presented = monotonic_seconds();
    if (rehearse_options.stats) {
        std::printf("frame %.6f work %.6f interval %.6f overlay %d row %.1f panel %.6f kept %d\n", presented,
                    presented - frame_start,
                    rehearse_tools.last_frame > 0 ? presented - rehearse_tools.last_frame : 0.0,
                    rehearse_tools.overlay_on ? 1 : 0,
                    row, panel_seconds, panel_shown() && panel_drew_kept_layer(*rehearse_tools.panel) ? 1 : 0);
        const double grain = music_grain_started_seconds();
        if (grain != rehearse_tools.grain_seen) std::printf("grain heard %.6f\n", grain);
        rehearse_tools.grain_seen = grain;
        for (const ReloadResult& result : results)
            std::printf("reload %d changed %.6f presented %.6f error %d\n", static_cast<int>(result.kind),
                        result.changed_seconds, presented, result.error.empty() ? 0 : 1);
    }
    rehearse_tools.last_frame = presented;
    ++rehearse_tools.fps_frames;
    if (presented - rehearse_tools.fps_since >= 0.5) {
        rehearse_tools.fps = rehearse_tools.fps_frames / (presented - rehearse_tools.fps_since);
        rehearse_tools.fps_frames = 0;
        rehearse_tools.fps_since = presented;
    }
    host_sleep_ms(10);  // the show's pace
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> status = parse_options(argc, argv, options)) return *status;
    std::string error;
    rehearse_options = options;
    if (chdir(rehearse_options.show.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot enter the show's folder %s\n", argv[0], rehearse_options.show.c_str());
        return 1;
    }
    if (!host_open_video(display_host) ||
        !host_open_tool_window(display_host, "Zeppelund rehearsal", rehearse_options.width, rehearse_options.height)) {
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
    rehearse_tools.overlay = overlay_open(REHEARSE_FONT, error);
    if (!rehearse_tools.overlay) std::fprintf(stderr, "%s: no overlay: %s\n", argv[0], error.c_str());
    rehearse_tools.panel = panel_open(display_host.window, display_host.context, REHEARSE_FONT, error);
    if (!rehearse_tools.panel) std::fprintf(stderr, "%s: no timeline panel: %s\n", argv[0], error.c_str());
    rehearse_timeline.editor.path = rehearse_options.timeline;
    while (textures_ready.load() < 1) host_sleep_ms(10);

    // The core's imports are the show's, its messages the rehearsal's own.
    ShowImports imports = desktop_show_imports();
    imports.log = nullptr;
    show_core_start(imports);
    const ShowOpened opened = show_open();
    if (!opened.output) std::printf("no sound device: playing on the silent clock\n");
    if (!opened.music)
        std::fprintf(stderr, "%s: cannot be opened as music; playing on the silent clock\n", music_file_path);
    if (!opened.tracks) return 1;
    ReloadResult first =
        rehearse_options.timeline.empty() ? load_track_files() : load_timeline_text(rehearse_options.timeline);
    apply(first);

    rehearse_tools.waveform_worker = waveform_worker_start(music_file_path);
    rehearse_tools.reloader = reload_start({rehearse_options.timeline, music_file_path, music_rate_hz()}, error);
    if (!rehearse_tools.reloader) std::fprintf(stderr, "%s: no live reload: %s\n", argv[0], error.c_str());
    std::printf("rehearsing %s with %s\n", std::filesystem::current_path().c_str(),
                rehearse_options.timeline.empty() ? "the track files in res/" : rehearse_options.timeline.c_str());
    std::fflush(stdout);

    show_play();
    if (rehearse_options.paused) show_set_paused(true);
    if (!rehearse_options.at.empty()) {
        // On the timeline's own tempo map: where the compiler puts that time.
        std::string why;
        if (const std::optional<double> at = transport_row_of_time(rehearse_transport.tempo, rehearse_options.at, why))
            seek_to_row(*at);
        else
            std::fprintf(stderr, "%s: --at %s\n", argv[0], why.c_str());
    }
    scene_set_shared_gl_state();
    rehearse_tools.fps_since = monotonic_seconds();

    SDL_Event event;
    for (;;) {
        while (SDL_PollEvent(&event)) {
            if (host_event_resizes(event)) {
                display_host.set_viewport();
                continue;
            }
            if (panel_shown() && panel_handle_event(*rehearse_tools.panel, event, panel_facts())) {
                for (const PanelAction& action : panel_take_actions(*rehearse_tools.panel)) run_panel_action(action);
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
