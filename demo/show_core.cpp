#include "demo/show_core.h"

#include <cassert>

#include "demo/presentation_timing.h"
#include "scenes/scenes.h"
#include "timeline/track_catalogue.h"

namespace {

struct ShowCore {
    ShowImports imports{};
    bool started = false;
    PresentationTiming timing;
    double frame_read_seconds = 0.0;  // when the frame being drawn read the clock
};

ShowCore show_core;

const ShowClock& show_clock() {
    assert(show_core.started && "show_core_start comes first");
    return show_core.imports.clock;
}

void say(const char* message) {
    if (show_core.imports.log) show_core.imports.log(message);
}

}  // namespace

void show_core_start(const ShowImports& imports) {
    show_core = ShowCore{};
    show_core.imports = imports;
    show_core.started = true;
}

ShowOpened show_open() {
    ShowOpened opened;
    opened.output = show_clock().open_output();
    if (!opened.output) say("failed to init bass\n");
    opened.music = show_clock().open_music(music_file_path);
    if (!opened.music) say("failed to open tune\n");
    opened.tracks = show_tracks_open();
    return opened;
}

bool show_pictures_ready() { return show_core.imports.pictures_ready(); }

void show_play() {
    show_core.timing = PresentationTiming{};
    show_clock().play();  // from here on the music position is the clock; 0 is row 0
}

double show_row_now() {
    const ShowClock& c = show_clock();
    if (c.exact_row) return c.exact_row();
    show_core.frame_read_seconds = show_core.imports.now_seconds();
    const double seconds = c.position_seconds();
    const double row = presentation_row(show_core.timing, seconds, rows_per_second);
    if (show_core.timing.music_held) particle_hold_step(row);
    // Paused, the picture shows exactly where the music stands, so that a key placed at the
    // playhead goes on the row the author went to.
    return show_paused() ? seconds * rows_per_second : row;
}

FrameOutcome show_draw(double row) { return show_frame_draw(row); }

void show_presented() {
    presentation_record(show_core.timing, show_core.frame_read_seconds, show_core.imports.now_seconds());
}

ShowFrame show_frame_step() {
    ShowFrame frame;
    frame.row = show_row_now();
    frame.outcome = show_draw(frame.row);
    // Ends before presenting, with the music still playing and nothing torn down.
    if (frame.outcome == FrameOutcome::EndOfShow) return frame;
    show_core.imports.present();
    show_presented();
    return frame;
}

void show_seek_seconds(double seconds) {
    if (!show_clock().seek_seconds) return;
    show_clock().seek_seconds(seconds);
    presentation_restart(show_core.timing);
}

bool show_paused() { return show_clock().paused && show_clock().paused(); }

void show_set_paused(bool paused) {
    if (show_clock().set_paused) show_clock().set_paused(paused);
}

MusicSource* show_replace_music(MusicSource* source) {
    return show_clock().replace_music ? show_clock().replace_music(source) : nullptr;
}
