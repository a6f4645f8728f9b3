#include "platform/web/web_audio.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The page's audio context lives in Module.zeppelundAudio: the context, the context time of the
// music's first frame, and the buffers scheduled and not yet stopped.
EM_JS(double, web_audio_js_init, (), {
    if (Module.zeppelundAudio) return Module.zeppelundAudio.context.sampleRate;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    try {
        Module.zeppelundAudio = {context: new Context({latencyHint: 'interactive'}), start: 0, nodes: []};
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
});

EM_JS(void, web_audio_js_stop, (), {
    const audio = Module.zeppelundAudio;
    if (!audio) return;
    for (const node of audio.nodes) {
        try { node.stop(); } catch (error) {}
    }
    audio.nodes = [];
});

// Interleaved 16-bit stereo frames, played from `at_seconds` after the music's first frame.
EM_JS(void, web_audio_js_schedule, (const std::int16_t* frames, int count, double at_seconds), {
    const audio = Module.zeppelundAudio;
    const buffer = audio.context.createBuffer(2, count, audio.context.sampleRate);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    const base = frames >> 1;
    for (let i = 0; i < count; i++) {
        left[i] = HEAP16[base + 2 * i] / 32768;
        right[i] = HEAP16[base + 2 * i + 1] / 32768;
    }
    const node = audio.context.createBufferSource();
    node.buffer = buffer;
    node.connect(audio.context.destination);
    node.onended = () => { audio.nodes = audio.nodes.filter((n) => n !== node); };
    node.start(audio.start + at_seconds);
    audio.nodes.push(node);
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
constexpr double ahead_seconds = 2.0;       // scheduled ahead of what is heard
constexpr int chunk_frames = 8192;
// Decoded and scheduled in one call at most: the first frame after the start does not wait for
// the whole lead to be decoded, and a slow frame catches up over the next few.
constexpr int chunks_per_pump = 2;

struct WebAudio {
    bool have_context = false;
    long rate_hz = 44100;
    bool playing = false;
    MusicSource* source = nullptr;
    bool source_ended = false;
    std::int64_t scheduled_frames = 0;
    double silent_start = 0.0;  // emscripten_get_now() at the start, for the silent clock
    double last_position = 0.0;
    std::vector<std::int16_t> chunk;
};

WebAudio audio;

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
    audio.silent_start = emscripten_get_now() / 1000.0 + start_lead_seconds;
    if (audio.have_context) web_audio_js_begin(start_lead_seconds);
    audio.playing = true;
    web_audio_pump();
}

void web_audio_stop() {
    web_audio_js_stop();
    audio.playing = false;
    audio.last_position = 0.0;
}

void web_audio_pump() {
    if (!audio.playing || audio.source_ended) return;
    const double horizon = std::max(web_audio_position_seconds(), 0.0) + ahead_seconds;
    audio.chunk.resize(static_cast<std::size_t>(chunk_frames) * 2);
    for (int chunk = 0; chunk < chunks_per_pump && !audio.source_ended &&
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

double web_audio_position_seconds() {
    if (!audio.playing) return 0.0;
    // Without music the clock is the page's monotonic one, as the program's is without music.
    const double heard = audio.source != nullptr ? web_audio_js_heard_seconds()
                                                 : emscripten_get_now() / 1000.0 - audio.silent_start;
    audio.last_position = std::max(audio.last_position, heard);
    return audio.last_position;
}
