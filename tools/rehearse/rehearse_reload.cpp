#include "tools/rehearse/rehearse_reload.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "assets/picture_catalogue.h"
#include "platform/file_read.h"
#include "platform/monotonic_clock.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"

namespace {

// Editors save in several steps (truncate, write, rename); the worker acts once the folder has
// been quiet this long, so it never compiles half a file.
constexpr int settle_ms = 15;
// The track files are saved as seven files, often by a tool run once for each; the worker waits
// this long after the last of them, so that it takes the set whole.
constexpr int track_set_settle_ms = 300;
// After the watch failed, the pause before a new one is tried.
constexpr int rewatch_pause_ms = 500;


}  // namespace

ReloadResult load_timeline_text(const std::string& path) {
    ReloadResult result;
    result.kind = ReloadKind::Timeline;
    result.from_text = true;
    std::string error;
    const std::optional<std::vector<std::uint8_t>> text = file_read_whole(path.c_str(), error);
    if (!text) {
        result.error = path + ": " + error;
        return result;
    }
    TimelineMessage mistake;
    if (!compile_timeline(std::string(text->begin(), text->end()), result.timeline, mistake))
        result.error = timeline_message_at(path, mistake);
    return result;
}

ReloadResult load_track_files() {
    ReloadResult result;
    result.kind = ReloadKind::Timeline;
    for (std::size_t i = 0; i < track_names.size(); ++i) {
        const std::string path = track_file_path(track_set_name, track_names[i]);
        ValueTrack track;
        const int status = read_track_file(path.c_str(), &track);
        if (status == track_read_refused) {
            std::string read_error;
            const std::vector<std::uint8_t> bytes =
                file_read_whole(path.c_str(), read_error).value_or(std::vector<std::uint8_t>{});
            const std::optional<std::string> why = track_file_check(bytes);
            result.error = path + ": " + why.value_or("not a track file");
            return result;
        }
        result.timeline.tracks[i] = std::move(track.keys);  // a missing file: an empty track, as in the show
    }
    return result;
}

struct Reloader {
    ReloadSources sources;
    int inotify = -1;                           // the worker's, once it runs
    std::atomic<bool> break_requested{false};  // reload_break_watch: the next read fails
    int timeline_watch = -1;    // -1 while the folder cannot be watched (not there, or gone)
    int res_watch = -1;
    std::string timeline_folder;  // the timeline's folder; empty for the track files
    std::string timeline_name;    // the timeline's file name in its folder
    std::string music_name;

    std::mutex mutex;
    std::vector<ReloadResult> finished;  // guarded by mutex
};

namespace {

// What one quiet spell of events asks for.
struct Pending {
    bool timeline = false;
    bool track_files = false;  // the timeline's change came as track files
    bool music = false;
    std::vector<const TextureEntry*> pictures;
    double first_seconds = 0;
    bool any() const { return timeline || music || !pictures.empty(); }
};

// Everything the reloader watches that is there, for when changes may have gone unseen.
Pending everything(const Reloader& r) {
    std::error_code ec;
    Pending pending;
    pending.timeline = true;
    pending.track_files = true;  // a save may be under way: let it settle as a set's would
    pending.music = std::filesystem::exists(r.sources.music_path, ec);
    for (const TextureEntry& entry : texture_table)
        if (std::filesystem::exists(entry.path, ec)) pending.pictures.push_back(&entry);
    pending.first_seconds = monotonic_seconds();
    return pending;
}

void hand_over(Reloader& r, std::vector<ReloadResult> results) {
    const std::lock_guard lock(r.mutex);
    for (ReloadResult& result : results) r.finished.push_back(std::move(result));
}

ReloadResult watch_result(std::string error) {
    ReloadResult result;
    result.kind = ReloadKind::Watch;
    result.error = std::move(error);
    result.changed_seconds = monotonic_seconds();
    return result;
}

bool is_track_file_name(const std::string& name) {
    for (std::size_t i = 0; i < track_names.size(); ++i)
        if (name == track_file_name(i)) return true;
    return false;
}

// Written in place (close after writing) or renamed into the folder; the folder itself moved away.
constexpr std::uint32_t watch_mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVE_SELF;

// The folder of a watch has gone (removed, its file system unmounted, or moved away): its watch
// hears nothing more, so it is dropped and said so; the worker watches the path again once a
// folder is there (watch_missing).
void lose_watch(Reloader& r, int wd) {
    std::string folders;
    if (wd == r.res_watch) {
        r.res_watch = -1;
        folders = "res/";
    }
    if (wd == r.timeline_watch) {
        r.timeline_watch = -1;
        if (folders.empty()) folders = r.timeline_folder;
    }
    if (folders.empty()) return;
    hand_over(r, {watch_result("live reload stopped (" + folders +
                               " was removed, moved or unmounted); watching again when it is back")});
}

void classify(Reloader& r, const inotify_event& event, Pending& pending) {
    if (event.mask & IN_MOVE_SELF) {
        // The watch follows the folder to its new name; ours is the old one. Removing the watch
        // brings the IN_IGNORED that drops it.
        inotify_rm_watch(r.inotify, event.wd);
        return;
    }
    if (event.mask & IN_IGNORED) {
        lose_watch(r, event.wd);
        return;
    }
    if (event.mask & IN_Q_OVERFLOW) {
        // Events were dropped: which files changed is unknown.
        const double first = pending.first_seconds;
        pending = everything(r);
        if (first != 0) pending.first_seconds = first;
        return;
    }
    if (event.len == 0) return;
    const std::string name = event.name;
    bool matched = false;
    if (event.wd == r.timeline_watch && !r.sources.timeline_path.empty() && name == r.timeline_name) {
        pending.timeline = matched = true;
    }
    if (event.wd == r.res_watch) {
        if (r.sources.timeline_path.empty() && is_track_file_name(name))
            pending.timeline = pending.track_files = matched = true;
        if (name == r.music_name) pending.music = matched = true;
        for (const TextureEntry& entry : texture_table) {
            if (name == std::string(picture_stem(entry)) + ".png" &&
                std::find(pending.pictures.begin(), pending.pictures.end(), &entry) == pending.pictures.end()) {
                pending.pictures.push_back(&entry);
                matched = true;
            }
        }
    }
    if (matched && pending.first_seconds == 0) pending.first_seconds = monotonic_seconds();
}

// Reads what inotify has now; false, with why, when the descriptor failed.
bool read_events(Reloader& r, Pending& pending, std::string& why) {
    alignas(inotify_event) char buffer[8192];
    if (r.break_requested.exchange(false)) {
        why = "the watch was broken on purpose";
        return false;
    }
    const ssize_t n = read(r.inotify, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        why = n == 0 ? std::string("the watch ended") : std::strerror(errno);
        return false;
    }
    for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        classify(r, *event, pending);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return true;
}

std::vector<ReloadResult> work_on(const Reloader& r, const Pending& pending) {
    std::vector<ReloadResult> results;
    if (pending.timeline)
        results.push_back(r.sources.timeline_path.empty() ? load_track_files() : load_timeline_text(r.sources.timeline_path));
    for (const TextureEntry* entry : pending.pictures) {
        ReloadResult result;
        result.kind = ReloadKind::Picture;
        result.texture_name = entry->name;
        if (!png_decode_bgra_premultiplied(entry->path, entry->flip, result.image))
            result.error = std::string(entry->path) + ": cannot be decoded as a PNG picture";
        results.push_back(std::move(result));
    }
    if (pending.music) {
        ReloadResult result;
        result.kind = ReloadKind::Music;
        result.music = music_source_open(r.sources.music_path.c_str(), r.sources.music_rate_hz);
        // Loaded whole here, so that placing it at the position later waits for nothing.
        if (result.music) music_source_seek(*result.music, 0);
        else result.error = r.sources.music_path + ": cannot be opened as music";
        results.push_back(std::move(result));
    }
    for (ReloadResult& result : results) result.changed_seconds = pending.first_seconds;
    return results;
}

// A new inotify descriptor with the watches on res/ and the timeline's folder; false, with why,
// when there is no descriptor or neither folder can be watched.
bool open_watch(Reloader& r, std::string& error) {
    const int inotify = inotify_init1(IN_CLOEXEC);
    if (inotify < 0) {
        error = "inotify is not available";
        return false;
    }
    r.res_watch = inotify_add_watch(inotify, "res", watch_mask);
    r.timeline_watch = -1;
    if (!r.timeline_folder.empty()) r.timeline_watch = inotify_add_watch(inotify, r.timeline_folder.c_str(), watch_mask);
    if (r.res_watch < 0 && r.timeline_watch < 0) {
        error = "cannot watch res/ or the timeline's folder";
        close(inotify);
        return false;
    }
    r.inotify = inotify;
    return true;
}

bool watch_incomplete(const Reloader& r) {
    return r.res_watch < 0 || (!r.timeline_folder.empty() && r.timeline_watch < 0);
}

// Watches the folders that are back (or there at last); true when one is watched anew.
bool watch_missing(Reloader& r) {
    bool added = false;
    if (r.res_watch < 0) {
        r.res_watch = inotify_add_watch(r.inotify, "res", watch_mask);
        added |= r.res_watch >= 0;
    }
    if (!r.timeline_folder.empty() && r.timeline_watch < 0) {
        r.timeline_watch = inotify_add_watch(r.inotify, r.timeline_folder.c_str(), watch_mask);
        added |= r.timeline_watch >= 0;
    }
    return added;
}

// Waits for events, lets the folder settle and reloads what changed, until the watch fails;
// starts with what `pending` asks for. Returns why the watch failed.
std::string watch_and_reload(Reloader& r, Pending pending) {
    std::string why;
    for (;;) {
        pollfd fd{r.inotify, POLLIN, 0};
        if (!pending.any()) {
            // While a folder is missing, look for it now and then: inotify cannot say it is back.
            const int ready = poll(&fd, 1, watch_incomplete(r) ? rewatch_pause_ms : -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return std::strerror(errno);
            }
            if (ready == 0) {
                if (!watch_missing(r)) continue;
                // Its files may have changed while it was away.
                hand_over(r, {watch_result("")});
                pending = everything(r);
            } else if (!read_events(r, pending, why)) {
                return why;
            }
        }
        // Wait for the folder to settle, collecting everything that comes meanwhile.
        for (;;) {
            const int ready = poll(&fd, 1, pending.track_files ? track_set_settle_ms : settle_ms);
            if (ready == 0) break;
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return std::strerror(errno);
            if (!read_events(r, pending, why)) return why;
        }
        if (pending.any()) hand_over(r, work_on(r, pending));
        pending = Pending{};
    }
}

void run_worker(Reloader& r) {
    Pending pending;
    for (;;) {
        const std::string why = watch_and_reload(r, pending);
        close(r.inotify);
        r.inotify = -1;
        hand_over(r, {watch_result("live reload stopped (" + why + "); watching again")});
        std::string error;
        while (!open_watch(r, error)) std::this_thread::sleep_for(std::chrono::milliseconds(rewatch_pause_ms));
        hand_over(r, {watch_result("")});
        pending = everything(r);
    }
}

}  // namespace

Reloader* reload_start(const ReloadSources& sources, std::string& error) {
    auto* r = new Reloader{};
    r->sources = sources;
    r->music_name = std::filesystem::path(sources.music_path).filename().string();
    r->timeline_name = std::filesystem::path(sources.timeline_path).filename().string();
    if (!sources.timeline_path.empty()) {
        r->timeline_folder = std::filesystem::path(sources.timeline_path).parent_path().string();
        if (r->timeline_folder.empty()) r->timeline_folder = ".";
    }
    if (!open_watch(*r, error)) {
        delete r;
        return nullptr;
    }
    // Detached: it blocks on inotify until the process ends.
    try {
        std::thread(run_worker, std::ref(*r)).detach();
    } catch (const std::system_error&) {
        error = "no thread for the reloader";
        close(r->inotify);
        delete r;
        return nullptr;
    }
    return r;
}

std::vector<ReloadResult> reload_take(Reloader& r) {
    std::vector<ReloadResult> results;
    const std::lock_guard lock(r.mutex);
    results.swap(r.finished);
    return results;
}

void reload_break_watch(Reloader& r) { r.break_requested.store(true); }
