// The web page's host of the show's core (demo/show_core.h), in place of the program's entry and
// desktop host: the browser calls page_frame on every animation frame (requestAnimationFrame
// through emscripten_set_main_loop), whose drawing is the core's frame step on Web Audio's clock.
// From the moment the page is loaded, the pictures of the catalogue are decoded on the decoder's
// Web Worker, one at a time in the catalogue's order (after placeholders for every name), and each
// is uploaded as its answer arrives, between frames; the page is told how far they got.
// page_start (the page calls it on the viewer's click, Enter or Space) lets the audio run, and the
// show begins at row 0 as soon as the first pictures are in, as the program's start-up waits for
// them. The core's row (the music position, aimed at the moment the frame is seen) is drawn; the
// show's end (8 or 777), Escape or the right button stop it, and the page offers to play again,
// which starts the show afresh at row 0.
//
// The page reads what it shows through the functions exported below (see index.html): the
// pictures loaded, whether the show runs, the row drawn last, the times of the first frame. It is
// told what it notes beside the show (a picture that keeps its placeholder, a show that plays
// silent) and what it cannot go on without (no WebGL, a decoder that does not start).
// Threads: the browser's main thread; the pictures are decoded on the decoder's worker
// (platform/web/picture_decode_worker.cpp), which shares no memory with it.
#include <GL/gl.h>
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "assets/texture_loader.h"
#include "demo/show_core.h"
#include "host/web/page_host.h"
#include "platform/file_read.h"
#include "platform/png_decode.h"
#include "platform/web/web_audio.h"
#include "scenes/scene_state.h"
#include "scenes/scene_view.h"

namespace {

enum class PagePhase { Waiting, Starting, Playing, Ended };

struct PageShow {
    PagePhase phase = PagePhase::Waiting;
    std::size_t pictures_loaded = 0;
    worker_handle decoder = 0;
    double last_row = 0.0;
    double start_requested_ms = 0.0;  // when the viewer started the show
    double first_frame_ms = -1.0;     // how long its first frame took to be drawn after that
    bool frozen = false;              // the test holds the last picture
};

PageShow page;

// Tells the page a picture is in; the page's progress bar reads it.
EM_JS(void, page_report_pictures, (int loaded, int total), {
    if (Module.onPictures) Module.onPictures(loaded, total);
});

EM_JS(void, page_report_end, (), {
    if (Module.onShowEnd) Module.onShowEnd();
});

// A picture that keeps its placeholder: the page notes it once, beside the show.
EM_JS(void, page_report_picture_problem, (const char* path, int broken), {
    if (Module.onPictureProblem) Module.onPictureProblem(UTF8ToString(path), broken !== 0);
});

// The show plays silent: the page says so.
EM_JS(void, page_report_silent, (), {
    if (Module.onSilent) Module.onSilent();
});

// What the page cannot go on without (a word the page turns into its sentence): "webgl", "decoder".
EM_JS(void, page_report_failure, (const char* what, const char* detail), {
    if (Module.onFailure) Module.onFailure(UTF8ToString(what), UTF8ToString(detail));
});

// A decoder that does not load or start (its script or WebAssembly missing, an error inside it)
// answers nothing: its error event is the page's only word of it.
EM_JS(void, page_watch_decoder, (int handle), {
    Browser.workers[handle].worker.addEventListener('error', (event) => {
        event.preventDefault();
        if (Module.onFailure) Module.onFailure('decoder', event.message || 'it could not be loaded');
    });
});

// Said once for every picture that keeps its placeholder, on the console as in the page.
void report_picture_problem(const TextureEntry& row, bool broken) {
    std::printf("picture %s %s: drawn as its placeholder\n", row.path, broken ? "is no picture we can decode" : "is missing");
    page_report_picture_problem(row.path, broken ? 1 : 0);
}

void report_silent() {
    std::printf("%s", "failed to init bass\n");
    page_report_silent();
}

// The next picture of the catalogue is in, or keeps its placeholder.
void count_picture_in() {
    ++page.pictures_loaded;
    // The show may start after the first two pictures, whether or not they loaded, as the program's.
    if (page.pictures_loaded == 2) textures_ready.store(1);
    page_report_pictures(static_cast<int>(page.pictures_loaded), static_cast<int>(texture_table.size()));
}

void on_picture_decoded(char* answer, int size, void*);

// Asks the decoder for the next picture whose file can be read; a missing or unreadable file keeps
// its placeholder, as in the program.
void request_next_picture() {
    while (page.pictures_loaded < texture_table.size()) {
        const TextureEntry& row = texture_table[page.pictures_loaded];
        std::string why;
        const auto bytes = file_read_whole(row.path, why);
        std::vector<char> request;
        if (bytes && bytes->size() < static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            try {
                request.resize(1 + bytes->size());
            } catch (const std::bad_alloc&) {
                request.clear();
            }
        }
        if (!bytes) report_picture_problem(row, false);
        if (!request.empty()) {
            request[0] = row.flip ? 1 : 0;
            std::memcpy(request.data() + 1, bytes->data(), bytes->size());
            // The request is copied into the message: it may go once this returns.
            emscripten_call_worker(page.decoder, "decode_picture", request.data(), static_cast<int>(request.size()),
                                   on_picture_decoded, nullptr);
            return;
        }
        count_picture_in();
    }
}

// The decoder's answer for the picture asked last (see picture_decode_worker.cpp): its size and
// pixels, uploaded here, or nothing.
void on_picture_decoded(char* answer, int size, void*) {
    const TextureEntry& row = texture_table[page.pictures_loaded];
    constexpr std::size_t header = 2 * sizeof(std::uint32_t);
    DecodedImage image;
    bool uploaded = false;
    if (size >= 0 && static_cast<std::size_t>(size) >= header) {
        std::memcpy(&image.width, answer, sizeof(std::uint32_t));
        std::memcpy(&image.height, answer + sizeof(std::uint32_t), sizeof(std::uint32_t));
        const std::size_t pixel_bytes = static_cast<std::size_t>(size) - header;
        try {
            if (std::uint64_t{image.width} * image.height * 4 == pixel_bytes) {
                image.pixels.assign(answer + header, answer + size);
                uploaded = upload_texture_image(image, row.name);
            }
        } catch (const std::bad_alloc&) {
        }
    }
    if (!uploaded) report_picture_problem(row, true);
    count_picture_in();
    request_next_picture();
}

void begin_playing() {
    page.phase = PagePhase::Playing;
    scene_state_reset();  // playing again starts as the first time
    page.last_row = 0.0;
    show_play();
}

void end_show() {
    web_audio_stop();
    page.phase = PagePhase::Ended;
    page_report_end();
}

void draw_playing_frame() {
    const ShowFrame frame = show_frame_step();
    if (web_audio_take_fell_silent()) report_silent();
    if (frame.outcome == FrameOutcome::EndOfShow) {
        end_show();
        return;
    }
    page.last_row = frame.row;
    if (page.first_frame_ms < 0.0) page.first_frame_ms = emscripten_get_now() - page.start_requested_ms;
}

double page_now_seconds() { return emscripten_get_now() / 1000.0; }
void page_log(const char* message) { std::printf("%s", message); }
bool first_pictures_in() { return textures_ready.load() >= 1; }

// The core's imports: Web Audio's clock, the page's monotonic clock, the console. The browser
// presents what was drawn once the frame's callback has returned: the end of page_host_present
// stands for that moment in the aim's measures.
ShowImports page_show_imports() {
    return {web_audio_clock(), page_now_seconds, page_host_present, page_log, first_pictures_in};
}

void page_frame() {
    if (page.frozen) return;
    page_host_follow_canvas();
    // As in the program, the viewer may end the show while it waits for its first pictures too.
    if ((page.phase == PagePhase::Playing || page.phase == PagePhase::Starting) && page_host_take_end_request())
        end_show();
    if (page.phase == PagePhase::Starting && show_pictures_ready()) begin_playing();
    if (page.phase == PagePhase::Playing) {
        draw_playing_frame();
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        page_host_present();
    }
}

}  // namespace

extern "C" {

// The viewer's click, Enter or Space: starts the show (again, after it ended). The audio context
// is asked to run here, inside the viewer's gesture.
EMSCRIPTEN_KEEPALIVE void page_start() {
    if (page.phase == PagePhase::Playing || page.phase == PagePhase::Starting) return;
    page.start_requested_ms = emscripten_get_now();
    page.first_frame_ms = -1.0;
    web_audio_resume();
    page_host_take_end_request();  // an Escape before the start ends nothing
    page.phase = PagePhase::Starting;
}

EMSCRIPTEN_KEEPALIVE int page_pictures_loaded() { return static_cast<int>(page.pictures_loaded); }
EMSCRIPTEN_KEEPALIVE int page_playing() { return page.phase == PagePhase::Playing; }
EMSCRIPTEN_KEEPALIVE double page_last_row() { return page.last_row; }
EMSCRIPTEN_KEEPALIVE double page_first_frame_ms() { return page.first_frame_ms; }
// The heard music position now, beside the picture's: the test's picture-minus-sound offset.
EMSCRIPTEN_KEEPALIVE double page_music_seconds() { return web_audio_position_seconds(); }
// 1 stops drawing (the music plays on), so that a screenshot shows the row page_last_row gives;
// 0 draws again.
EMSCRIPTEN_KEEPALIVE void page_freeze(int frozen) { page.frozen = frozen != 0; }

}  // extern "C"

int main() {
    if (!page_host_open()) {
        page_report_failure("webgl", "");
        return 1;
    }
    for (std::uint32_t name = 1; name <= picture_count; ++name) make_placeholder_texture(name);
    page.decoder = emscripten_create_worker("zeppelund-decoder.js");
    page_watch_decoder(page.decoder);
    request_next_picture();
    // The audio, the music and the tracks are opened while the page loads, as the program opens
    // them at start-up, so that the click starts the show at once.
    show_core_start(page_show_imports());
    if (!show_open().output) page_report_silent();
    // With the modelview at the identity the projection left, as the program sets it.
    scene_set_shared_gl_state();
    show_frame_draw_unseen();
    emscripten_set_main_loop(page_frame, 0, false);
    return 0;
}
