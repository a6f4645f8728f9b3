// The rehearsal's waveform, made off the drawing thread: a worker thread decodes the music file
// whole into a Waveform when asked (at the start, and again whenever the music is saved) and hands
// the finished one over; the main thread draws from the latest it took and never waits.
//
// Threads: waveform_worker_start, waveform_worker_remake and waveform_worker_take on the main
// thread; the worker decodes, holding the lock only to hand a result over. It runs until the
// process ends.
#pragma once

#include <memory>
#include <string>

#include "tools/waveform/waveform.h"

struct WaveformWorker;

struct WaveformMade {
    std::shared_ptr<const Waveform> waveform;  // nullptr when the music does not decode
    std::string error;
    double seconds = 0;  // how long the decode took, for the figures
};

// Starts the worker and asks it for the waveform of the file at once.
WaveformWorker* waveform_worker_start(const std::string& music_path);
// Asks for the waveform again (the file was saved); an unfinished one is made again after it.
void waveform_worker_remake(WaveformWorker& worker);
// The waveform finished since the last call, if one was.
bool waveform_worker_take(WaveformWorker& worker, WaveformMade& made);
