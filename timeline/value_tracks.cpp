#include "timeline/value_tracks.h"

#ifdef _WIN32
#include <filesystem>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

// A sanitizer's leak checker, when one is linked in (null otherwise): told which objects live until
// the process ends on purpose, so that only real leaks are reported.
extern "C" void __lsan_ignore_object(const void* object) __attribute__((weak));

namespace {

// One a thread: the show builds paths on its main thread only, the rehearsal's reloader on its
// worker as well.
thread_local char track_path_buffer[260];

// Only a regular file is read: a named pipe in a track's place would otherwise hold start-up until
// a writer came. platform/ does the same for the music and the pictures; this layer sits beside it,
// not above it, so it keeps its own few lines.
#ifdef _WIN32
// Windows keeps its pipes out of the file system's folders, so asking for the kind is enough. The
// path is UTF-8, opened through its UTF-16 form: the narrow API holds only the ANSI code page.
std::FILE* open_regular_track_file(const char* path) {
    std::error_code ignored;
    std::filesystem::path file;
    try {
        file = std::filesystem::path(reinterpret_cast<const char8_t*>(path));
    } catch (const std::exception&) {  // not UTF-8: no file has that name
        errno = ENOENT;
        return nullptr;
    }
    if (std::filesystem::is_directory(file, ignored)) {
        errno = EISDIR;
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(file, ignored)) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(file.c_str(), L"rb");
}
#else
std::FILE* open_regular_track_file(const char* path) {
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    const int flags = fcntl(descriptor, F_GETFL);
    std::FILE* file = nullptr;
    int error = 0;
    if (fstat(descriptor, &status) != 0 || flags < 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;  // what a caller's strerror will say
    } else if (fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 || !(file = fdopen(descriptor, "rb"))) {
        error = errno;
    }
    if (file == nullptr) {
        close(descriptor);
        errno = error;
    }
    return file;
}
#endif

std::int32_t read_le_i32(const unsigned char* p) {
    const std::uint32_t u = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                            std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    return static_cast<std::int32_t>(u);
}

float read_le_f32(const unsigned char* p) {
    const std::uint32_t u = static_cast<std::uint32_t>(read_le_i32(p));
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The classic binary search's result (the key at r, or -1 - p for the insertion point p, the
// number of rows below r), found with a conditional move in place of the branch: at random rows
// a branching search mispredicts about half its steps. With strictly ascending rows a key equal
// to r can only sit at p, so the results agree.
[[gnu::always_inline]] inline std::int32_t search_keys(const Keyframe* keys, std::int32_t count,
                                                       std::int32_t r) {
    if (count <= 0) return -1;
    std::size_t p = 0;
    std::size_t len = static_cast<std::size_t>(count);
    while (len > 1) {
        const std::size_t half = len / 2;
        p = keys[p + half - 1].row < r ? p + half : p;
        len -= half;
    }
    p += static_cast<std::size_t>(keys[p].row < r);
    const auto index = static_cast<std::int32_t>(p);
    if (index < count && keys[p].row == r) return index;
    return -1 - index;
}

}  // namespace

TrackSet* make_track_set(const char* base_name) {
    assert(base_name && "make_track_set needs a base name");
    try {
        auto set = std::make_unique<TrackSet>();
        set->base_name = base_name;
        if (__lsan_ignore_object) __lsan_ignore_object(set.get());  // with its tracks and keys
        return set.release();  // lives until the process ends
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::int32_t find_track_index(const TrackSet* set, const char* name) {
    if (!set) return -1;
    for (std::int32_t i = 0; i < set->track_count; ++i) {
        if (set->tracks[static_cast<std::size_t>(i)]->name == name) return i;
    }
    return -1;
}

ValueTrack* open_track(TrackSet* set, const char* name) {
    assert(name && "open_track needs a track name");
    if (!set) return nullptr;
    const std::int32_t found = find_track_index(set, name);
    if (found >= 0) return set->tracks[static_cast<std::size_t>(found)].get();

    ValueTrack* track = nullptr;
    try {
        auto owned = std::make_unique<ValueTrack>();
        owned->name = name;
        track = owned.get();
        // Each track is its own allocation, so handles survive the array growing.
        set->tracks.push_back(std::move(owned));
        set->track_count = static_cast<std::int32_t>(set->tracks.size());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // A path that does not fit, a missing file or a malformed one all leave the track empty.
    if (const char* path = track_file_path(set->base_name.c_str(), name)) {
        read_track_file(path, track);
    }
    return track;
}

const char* track_file_path(const char* base_name, const char* track_name) {
    static constexpr char prefix[] = "res/";
    static constexpr char suffix[] = ".track";
    const std::size_t base_len = std::strlen(base_name);
    const std::size_t name_len = std::strlen(track_name);
    const std::size_t fixed = (sizeof prefix - 1) + 1 + (sizeof suffix - 1) + 1;  // with the NUL
    if (base_len > sizeof track_path_buffer - fixed ||
        name_len > sizeof track_path_buffer - fixed - base_len) {
        return nullptr;
    }
    char* out = track_path_buffer;
    std::memcpy(out, prefix, sizeof prefix - 1);
    out += sizeof prefix - 1;
    std::memcpy(out, base_name, base_len);
    out += base_len;
    *out++ = '_';
    std::memcpy(out, track_name, name_len);
    out += name_len;
    std::memcpy(out, suffix, sizeof suffix);  // with its NUL
    return track_path_buffer;
}

int read_track_file(const char* path, ValueTrack* track) {
    std::FILE* file = open_regular_track_file(path);
    if (!file) return track_read_unopenable;
    const int result = read_track_stream(file, track);
    std::fclose(file);
    return result;
}

int read_track_stream(std::FILE* file, ValueTrack* track) {
    unsigned char count_bytes[4];
    const std::size_t count_read = std::fread(count_bytes, 1, sizeof count_bytes, file);
    if (count_read == 0 && !std::ferror(file)) return track_read_ok;  // an empty file: no keys
    if (count_read != sizeof count_bytes) return track_read_refused;
    const std::int32_t count = read_le_i32(count_bytes);
    if (count < 0) return track_read_refused;

    // The keys are read in batches and the array grows only with keys actually present, so a
    // count larger than the file holds never sizes an allocation. Exactly 9 * count bytes after
    // the count are consumed; anything behind them is never looked at.
    constexpr std::int32_t batch_keys = 512;
    unsigned char batch[9 * batch_keys];
    std::vector<Keyframe> keys;
    try {
        for (std::int32_t done = 0; done < count;) {
            const std::int32_t want = count - done < batch_keys ? count - done : batch_keys;
            if (std::fread(batch, 9, static_cast<std::size_t>(want), file) !=
                static_cast<std::size_t>(want)) {
                return track_read_refused;  // cut short
            }
            for (std::int32_t i = 0; i < want; ++i) {
                const unsigned char* p = batch + 9 * i;
                const Keyframe key{read_le_i32(p), read_le_f32(p + 4),
                                   static_cast<std::int32_t>(static_cast<std::int8_t>(p[8]))};
                // Equal or falling rows would make a segment's divisor zero or negative.
                if (!keys.empty() && key.row <= keys.back().row) return track_read_refused;
                keys.push_back(key);
            }
            done += want;
        }
    } catch (const std::bad_alloc&) {
        return track_read_refused;
    }
    keys.shrink_to_fit();
    track->keys = std::move(keys);
    track->key_count = count;
    return track_read_ok;
}

std::int32_t find_key_index(const ValueTrack* track, std::int32_t r) {
    return search_keys(track->keys.data(), track->key_count, r);
}

float track_value_at(const ValueTrack* track, double row) {
    if (!track || track->key_count <= 0) return 0.0f;
    const Keyframe* keys = track->keys.data();
    const std::int32_t last = track->key_count - 1;

    // The search uses floor(row) as a 32-bit integer. Rows outside that range (and NaN) cannot
    // be converted; they lie before the first key or from the last key on, whatever the keys.
    if (!(row >= -2147483648.0)) return keys[0].value;
    if (row >= 2147483648.0) return keys[last].value;
    // floor: truncation, then one down for negative rows with a fraction (-0.5 gives -1).
    std::int32_t r = static_cast<std::int32_t>(row);
    r -= static_cast<std::int32_t>(static_cast<double>(r) > row);
    std::int32_t k = search_keys(keys, track->key_count, r);
    if (k < 0) k = -2 - k;  // the last key whose row is below r
    if (k < 0) return keys[0].value;
    if (k > last - 1) return keys[last].value;

    const Keyframe& a = keys[k];
    const Keyframe& b = keys[k + 1];
    // The divisor is the integer row distance; 64 bits keep it exact for rows far apart.
    const std::int64_t span = std::int64_t{b.row} - std::int64_t{a.row};
    const double t = (row - a.row) / static_cast<double>(span);
    // The blend a + (b - a) * s is done in double (so s = 0 gives exactly a) and rounded to
    // float once. Every shape is computed and the type only picks one from a table, so tracks
    // that mix types cost no mispredicted branch. Any other type, negative ones included, gives
    // 0.0 inside its segment.
    const double av = a.value;
    const double bv = b.value;
    const float results[5] = {
        a.value,
        static_cast<float>(av + (bv - av) * t),
        static_cast<float>(av + (bv - av) * (t * t * (3.0 - 2.0 * t))),
        static_cast<float>(av + (bv - av) * std::pow(t, 2.0)),
        0.0f,
    };
    const std::uint32_t type = static_cast<std::uint32_t>(a.type);
    return results[type < 4u ? type : 4u];
}

void track_replace_keys(ValueTrack* track, std::vector<Keyframe>& keys) {
    if (!track) return;
    track->keys.swap(keys);
    track->key_count = static_cast<std::int32_t>(track->keys.size());
}
