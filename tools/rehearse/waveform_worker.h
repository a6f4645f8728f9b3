// The rehearsal's waveform, made off the drawing thread: a worker thread decodes the music file
// whole into a Waveform when asked (at the start, and again whenever the music is saved), then
// finds its onsets (the tempo detection's, tempo_onsets.h), and hands the finished pair over; the
// main thread draws from the latest it took and never waits.
//
// Threads: waveform_worker_start, waveform_worker_remake and waveform_worker_take on the main
// thread; the worker decodes, holding the lock only to hand a result over. It runs until the
// process ends.
#pragma once

#include <memory>
#include <string>

#include "tools/tempo_detection/tempo_onsets.h"
#include "tools/waveform/waveform.h"

struct WaveformWorker;

struct WaveformMade {
    std::shared_ptr<const Waveform> waveform;  // nullptr when the music does not decode
    std::shared_ptr<const std::vector<TempoOnset>> onsets;  // in time order; nullptr with the waveform
    std::string error;
    double seconds = 0;  // how long the decode took (the onsets' included), for the figures
};

// Starts the worker and asks it for the waveform of the file at once.
WaveformWorker* waveform_worker_start(const std::string& music_path);
// Asks for the waveform again (the file was saved); an unfinished one is made again after it.
void waveform_worker_remake(WaveformWorker& worker);
// The waveform finished since the last call, if one was.
bool waveform_worker_take(WaveformWorker& worker, WaveformMade& made);
