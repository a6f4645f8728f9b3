/*
 * Runs one detached thread that decodes a music file and finds its onsets each time it is asked,
 * then leaves the result for collection. Requests and results pass through one WaveformWorker
 * under its mutex: a remake sets wanted, the thread clears it and fills made, and a take empties
 * made.
 */
#include "tools/rehearse/waveform_worker.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/monotonic_clock.h"
#include "tools/tempo_detection/tempo_detection.h"

// A show's music longer than this is drawn up to here.
constexpr double most_seconds = 60 * 60;

struct WaveformWorker {
    std::string path;
    std::mutex mutex;
    std::condition_variable wanted_changed;
    // Starts true, so the first pass needs no remake call.
    bool wanted = true;                // guarded by mutex
    std::optional<WaveformMade> made;  // guarded by mutex
};

namespace {

void work(WaveformWorker* worker) {
    for (;;) {
        {
            std::unique_lock lock(worker->mutex);
            worker->wanted_changed.wait(lock, [worker] { return worker->wanted; });
            // Cleared before decoding, so a request arriving meanwhile causes another pass;
            // several such requests merge into one.
            worker->wanted = false;
        }
        const double start = monotonic_seconds();
        auto waveform = std::make_shared<Waveform>();
        WaveformMade made;
        auto onsets = std::make_shared<std::vector<TempoOnset>>();
        // The pair is handed over only if both steps succeed; otherwise both pointers stay null.
        if (waveform_of_music_file(worker->path.c_str(), most_seconds, *waveform, made.error) &&
            tempo_onsets_of_music_file(worker->path.c_str(), *onsets, made.error)) {
            made.waveform = std::move(waveform);
            made.onsets = std::move(onsets);
        }
        made.seconds = monotonic_seconds() - start;
        const std::lock_guard lock(worker->mutex);
        // Replaces a result nobody has taken yet.
        worker->made = std::move(made);
    }
}

}  // namespace

WaveformWorker* waveform_worker_start(const std::string& music_path) {
    // Never freed: the worker may run until the process ends.
    auto* worker = new WaveformWorker;
    worker->path = music_path;
    std::thread(work, worker).detach();
    return worker;
}

void waveform_worker_remake(WaveformWorker& worker) {
    const std::lock_guard lock(worker.mutex);
    worker.wanted = true;
    worker.wanted_changed.notify_one();
}

bool waveform_worker_take(WaveformWorker& worker, WaveformMade& made) {
    const std::lock_guard lock(worker.mutex);
    if (!worker.made) return false;
    made = std::move(*worker.made);
    // A moved-from optional still holds a value, so without the reset the next call would report a
    // result again.
    worker.made.reset();
    return true;
}
