/*
 * Fills a constant ShowClock table with the music player's functions; its play entry starts the
 * silent device before playback begins on it.
 */
#include "platform/music.h"

namespace {

bool open_output() { return music_init(44100); }

void play() {
    music_start();
    music_play();
}

constexpr ShowClock device_clock{open_output,      music_open_file,  play,
                                 music_position_seconds, music_paused, music_set_paused,
                                 music_seek_seconds, music_replace_source, nullptr};

}  // namespace

const ShowClock& music_device_clock() { return device_clock; }
