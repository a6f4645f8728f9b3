#include "platform/web/web_audio.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// The page's audio context lives in Module.zeppelundAudio: the context, the context time of the
// music's first frame, and the buffers scheduled and not yet stopped.
EM_JS(double, web_audio_js_init, (), {
    if (Module.zeppelundAudio) return Module.zeppelundAudio.context.sampleRate;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    try {
        Module.zeppelundAudio = {context: new Context({latencyHint: 'interactive'}), start: 0, nodes: [], log: []};
    } catch (error) {
        return 0;
    }
    return Module.zeppelundAudio.context.sampleRate;
});

EM_JS(void, web_audio_js_resume, (), {
    if (Module.zeppelundAudio) Module.zeppelundAudio.context.resume();
});

EM_JS(void, web_audio_js_begin, (double lead_seconds), {
    const audio = Module.zeppelundAudio;
    audio.start = audio.context.currentTime + lead_seconds;
    audio.log = [];
});

EM_JS(void, web_audio_js_stop, (), {
    const audio = Module.zeppelundAudio;
    if (!audio) return;
    for (const node of audio.nodes) {
        try { node.stop(); } catch (error) {}
    }
    audio.nodes = [];
});

// Interleaved 16-bit stereo frames, played from `at_seconds` after the music's first frame. A buffer
// whose time has already come (the context ran on while nothing was scheduled) is never started
// late over the one before: the music's start moves on by the time that passed, so it carries on
// where it stopped after a gap and the clock stands still for the gap's length. Every buffer is
// logged (its context times and when it was scheduled), which the browser test reads.
EM_JS(void, web_audio_js_schedule, (const std::int16_t* frames, int count, double at_seconds), {
    const audio = Module.zeppelundAudio;
    const context = audio.context;
    const buffer = context.createBuffer(2, count, context.sampleRate);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    const base = frames >> 1;
    for (let i = 0; i < count; i++) {
        left[i] = HEAP16[base + 2 * i] / 32768;
        right[i] = HEAP16[base + 2 * i + 1] / 32768;
    }
    const earliest = context.currentTime + 0.02;
    if (audio.start + at_seconds < earliest) audio.start = earliest - at_seconds;
    const at = audio.start + at_seconds;
    const node = context.createBufferSource();
    node.buffer = buffer;
    node.connect(context.destination);
    node.onended = () => { audio.nodes = audio.nodes.filter((n) => n !== node); };
    node.start(at);
    audio.nodes.push(node);
    audio.log.push({at, end: at + count / context.sampleRate, scheduled: context.currentTime});
});

// Whether the page is hidden: its timers may then come a second apart.
EM_JS(int, web_audio_js_page_hidden, (), {
    return document.hidden ? 1 : 0;
});

// The context time being heard now, less the music's start: the output timestamp says which
// context time reached the speaker at which moment; the time since that moment is added, at most
// a tenth of a second (a stalled context stops the clock instead of running past its sound).
EM_JS(double, web_audio_js_heard_seconds, (), {
    const audio = Module.zeppelundAudio;
    const context = audio.context;
    let heard = context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
    if (context.getOutputTimestamp) {
        const stamp = context.getOutputTimestamp();
        if (stamp.performanceTime > 0) {
            heard = stamp.contextTime + Math.min(Math.max(performance.now() - stamp.performanceTime, 0), 100) / 1000;
        }
    }
    return heard - audio.start;
});

namespace {

constexpr double start_lead_seconds = 0.1;  // time to schedule the first buffers before they play
// Scheduled ahead of what is heard, from a timer every pump_interval_ms: a hidden page's timers
// may come only once a second (and its animation frames not at all), so the lead is well beyond that.
constexpr double ahead_seconds = 3.0;
constexpr double pump_interval_ms = 100.0;
constexpr int chunk_frames = 8192;
// Decoded and scheduled in one call at most while the page is seen: the first frame after the start
// does not wait for the whole lead to be decoded, and the frames around a pump stay short. A hidden
// page's pump fills the whole lead.
constexpr int chunks_per_pump = 4;
// The music must be heard this long after the start, or the show goes on silent: a browser without
// a sound device may keep the context suspended whatever the page asks, or run it with a clock
// that does not move.
constexpr double audio_start_timeout_seconds = 3.0;

struct WebAudio {
    bool have_context = false;
    long rate_hz = 44100;
    bool playing = false;
    MusicSource* music = nullptr;   // what the clock's open_music opened; nullptr: none
    MusicSource* source = nullptr;  // what plays; nullptr: the silent clock
    bool source_ended = false;
    bool fell_silent = false;  // the context did not run: not yet taken by web_audio_take_fell_silent
    std::int64_t scheduled_frames = 0;
    double play_seconds = 0.0;  // emscripten_get_now() at web_audio_play, in seconds
    double silent_start = 0.0;  // the silent clock's zero, in the same measure
    double last_position = 0.0;
    long pump_timer = 0;
    std::vector<std::int16_t> chunk;
};

WebAudio audio;

double now_seconds() { return emscripten_get_now() / 1000.0; }

void pump(int max_chunks) {
    if (!audio.playing || audio.source_ended) return;
    const double horizon = std::max(web_audio_position_seconds(), 0.0) + ahead_seconds;
    audio.chunk.resize(static_cast<std::size_t>(chunk_frames) * 2);
    for (int chunk = 0; chunk < max_chunks && !audio.source_ended &&
                        static_cast<double>(audio.scheduled_frames) / audio.rate_hz < horizon;
         ++chunk) {
        const std::int32_t music = music_source_render(*audio.source, audio.chunk.data(), chunk_frames);
        if (music > 0) {
            web_audio_js_schedule(audio.chunk.data(), music,
                                  static_cast<double>(audio.scheduled_frames) / static_cast<double>(audio.rate_hz));
        }
        audio.scheduled_frames += music;
        audio.source_ended = music < chunk_frames || music_source_ended(*audio.source);
    }
}

void on_pump_timer(void*) { pump(web_audio_js_page_hidden() ? std::numeric_limits<int>::max() : chunks_per_pump); }

// The music was never heard: its buffers go, and the show's clock runs on from where it stood.
void fall_silent() {
    web_audio_js_stop();
    audio.source = nullptr;
    audio.source_ended = true;
    audio.silent_start = now_seconds() - audio.last_position;
    audio.fell_silent = true;
}

}  // namespace

bool web_audio_init() {
    const double rate = web_audio_js_init();
    audio.have_context = rate > 0.0;
    if (audio.have_context) audio.rate_hz = static_cast<long>(rate);
    return audio.have_context;
}

void web_audio_resume() { web_audio_js_resume(); }

long web_audio_rate_hz() { return audio.rate_hz; }

void web_audio_play(MusicSource* source) {
    web_audio_stop();
    audio.source = audio.have_context ? source : nullptr;
    audio.source_ended = audio.source == nullptr;
    audio.scheduled_frames = 0;
    audio.last_position = 0.0;
    audio.play_seconds = now_seconds();
    audio.silent_start = audio.play_seconds + start_lead_seconds;
    if (audio.have_context) web_audio_js_begin(start_lead_seconds);
    audio.playing = true;
    pump(2);
    if (audio.source != nullptr) audio.pump_timer = emscripten_set_interval(on_pump_timer, pump_interval_ms, nullptr);
}

void web_audio_stop() {
    web_audio_js_stop();
    if (audio.pump_timer != 0) emscripten_clear_interval(audio.pump_timer);
    audio.pump_timer = 0;
    audio.playing = false;
    audio.fell_silent = false;
    audio.last_position = 0.0;
}

bool web_audio_take_fell_silent() {
    const bool fell = audio.fell_silent;
    audio.fell_silent = false;
    return fell;
}

double web_audio_position_seconds() {
    if (!audio.playing) return 0.0;
    double heard = audio.source != nullptr ? web_audio_js_heard_seconds() : 0.0;
    if (audio.source != nullptr && heard <= 0.0 && now_seconds() - audio.play_seconds > audio_start_timeout_seconds) {
        fall_silent();
    }
    // Without music the clock is the page's monotonic one, as the program's is without music.
    if (audio.source == nullptr) heard = now_seconds() - audio.silent_start;
    audio.last_position = std::max(audio.last_position, heard);
    return audio.last_position;
}

namespace {

bool clock_open_music(const char* path) {
    audio.music = music_source_open(path, audio.rate_hz);
    return audio.music != nullptr;
}

// Playing again starts the music again from its first frame.
void clock_play() {
    if (audio.music != nullptr) music_source_seek(*audio.music, 0);
    web_audio_play(audio.music);
}

// No transport: the page only plays.
constexpr ShowClock web_clock{web_audio_init, clock_open_music, clock_play, web_audio_position_seconds,
                              nullptr,        nullptr,          nullptr,    nullptr,
                              nullptr};

}  // namespace

const ShowClock& web_audio_clock() { return web_clock; }
