#include "platform/music.h"

namespace {

// The one stream the device clock plays: what open_music opened, 0 before or without it.
MusicStream device_clock_stream = 0;

bool open_output() { return music_init(44100); }

bool open_music(const char* path) {
    device_clock_stream = music_stream_create_file(path);
    return device_clock_stream != 0;
}

void play() {
    music_start();
    music_channel_play(device_clock_stream);
}

double position_seconds() { return music_position_seconds(device_clock_stream); }
void set_paused(bool paused) { music_set_paused(device_clock_stream, paused); }
void seek_seconds(double seconds) { music_seek_seconds(device_clock_stream, seconds); }
MusicSource* replace_music(MusicSource* source) { return music_stream_replace_source(device_clock_stream, source); }

constexpr ShowClock device_clock{open_output, open_music,   play,          position_seconds, music_paused,
                                 set_paused,  seek_seconds, replace_music, nullptr};

}  // namespace

const ShowClock& music_device_clock() { return device_clock; }

MusicStream music_device_clock_stream() { return device_clock_stream; }
