/*
 * Checks a show folder by reading its music, tracks, timeline text and pictures much as the show
 * would, and keeps the track files in step with the timeline text. The check collects findings
 * instead of stopping at a problem, and its steps share one object, so their order matters: the
 * music's length is needed by the last step, and the text must be compiled before the pictures are
 * looked at, because it decides which are in use. Without a compiled text the tracks in res/
 * decide that. The other functions measure music by decoding it, compare tracks with the text by
 * bytes and file times, and rewrite stale tracks when allowed to.
 */
#include "tools/show_timeline/show_check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "assets/picture_catalogue.h"
#include "platform/file_read.h"
#include "platform/music_source.h"
#include "platform/png_decode.h"
#include "scenes/scene_catalogue.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"
#include "timeline/value_tracks.h"
#include "tools/show_timeline/name_hint.h"
#include "tools/show_timeline/timeline_compiler.h"
#include "tools/show_timeline/track_writer.h"

namespace fs = std::filesystem;

namespace {

// The rate the check decodes at; the length in seconds does not depend on it.
constexpr long check_rate_hz = 44100;
// Sides above this are refused by the textures of many GPUs (the loader asks the GL at hand).
constexpr std::uint32_t portable_texture_side = 8192;

// What the show's pictures may take once decoded, all of them together: the loader uploads every
// picture of the catalogue, and the GL keeps each as a texture of width x height x 4 bytes.
constexpr std::uint64_t picture_memory_budget = std::uint64_t{1} << 30;
// The show never draws a picture larger than the desktop: this side is enough on a 4K one.
constexpr std::uint32_t largest_useful_side = 2048;

std::string format_bytes(std::uint64_t bytes) {
    char text[32];
    if (bytes >= (std::uint64_t{1} << 30)) std::snprintf(text, sizeof text, "%.2f GiB", bytes / 1073741824.0);
    else std::snprintf(text, sizeof text, "%.0f MiB", bytes / 1048576.0);
    return text;
}

std::string format_seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

using Tracks = std::array<std::vector<Keyframe>, track_names.size()>;

// The path is relative to the show folder and doubles as the file name shown in findings, so
// callers join it to the folder before opening it.
std::string track_file_in_res(std::size_t i) { return "res/" + track_file_name(i); }

// The pictures a show puts on the screen by itself, each with the first row it is shown.
struct PictureUse {
    // Names run from 1 to picture_count, hence the extra slot; slot 0 is never filled and stays
    // -1.
    std::array<std::int64_t, picture_count + 1> first_row;  // by texture name; -1 where never shown
    bool figure_shown = false;  // a scene whose figure's skin the viewer can change is drawn
};

// Reads the scenes off the scene track (before its first key the first value holds, an empty
// track is scene 0 throughout) up to the show's end, and in each scene's stretch the pictures its
// renderer binds and the values its picture parameters take, interpolations passed through.
PictureUse pictures_in_use(const Tracks& tracks) {
    PictureUse use;
    use.first_row.fill(-1);
    // Names outside the catalogue are dropped here, so callers may pass the 0 of an unknown stem.
    // The smallest row is kept because calls do not come in row order: each parameter of a scene
    // starts again from the beginning of the stretch.
    const auto shown = [&](std::uint32_t name, std::int64_t row) {
        if (name < 1 || name > picture_count) return;
        if (use.first_row[name] < 0 || row < use.first_row[name]) use.first_row[name] = row;
    };
    // track_value_at reads a ValueTrack, so the keys are copied into one per track, with key_count
    // set to match.
    std::array<ValueTrack, track_names.size()> values;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        values[i].keys = tracks[i];
        values[i].key_count = static_cast<std::int32_t>(tracks[i].size());
    }
    constexpr std::int64_t never = scene_span_open;
    std::vector<SceneSpan> spans = timeline_scene_spans(tracks[scene_track_index]);
    // An empty scene track yields no spans; one span of scene 0 without an end stands in for it,
    // which also makes the front() below valid.
    if (spans.empty()) spans.push_back({0.0f, 0, never, false});
    spans.front().start_row = 0;  // the first value holds before its key
    for (const SceneSpan& span : spans) {
        const float value = span.value;
        // Nothing after the end of the show is drawn, so later spans put no picture in use.
        if (span.ends_show) break;
        const std::int64_t start = span.start_row;
        const std::int64_t end = span.end_row;
        const SceneInfo* scene = find_scene_info(value);
        // A value that names no scene draws nothing, and a span without rows is never on screen.
        if (!scene || end <= start) continue;
        for (const std::string_view stem : scene->pictures) shown(find_picture_name(stem), start);
        use.figure_shown |= scene->shows_picked_skin;
        for (std::size_t i = 0; i < scene->parameters.size(); ++i) {
            if (scene->parameters[i].unit != picture_unit) continue;
            // Track 0 carries the scene, so parameter i of a scene is read from track i + 1.
            const ValueTrack& track = values[i + 1];
            // The value already in force when the scene begins counts too, even if its key lies
            // far before the stretch or the first key comes later.
            shown(texture_name_of_value(track_value_at(&track, static_cast<double>(start))), start);
            for (std::size_t j = 0; j < track.keys.size(); ++j) {
                const Keyframe& key = track.keys[j];
                const std::int64_t next = j + 1 < track.keys.size() ? track.keys[j + 1].row : never;
                // Skips a key whose reach, from its own row to the next key's, misses the stretch.
                // For a stretch of rows 100 to 200, a key at 50 followed by one at 100 is skipped,
                // while one at 50 followed by one at 120 counts from row 100.
                if (next <= start || key.row >= end) continue;
                const std::int64_t from = std::max<std::int64_t>(key.row, start);
                shown(texture_name_of_value(key.value), from);
                // A held key, or the last one, does not move towards another value, so there are
                // no pictures in between.
                if (key.type == static_cast<std::int32_t>(Interpolation::Hold) || next == never) continue;
                // A moving value passes every picture between where it is in the stretch.
                const float a = track_value_at(&track, static_cast<double>(from));
                // Measured at the end of the stretch when the next key lies beyond it, so pictures
                // reached only after the scene is over are not counted.
                const float b = track_value_at(&track, static_cast<double>(std::min(next, end)));
                // Moving from 2 to 5 marks names 2, 3, 4 and 5, in either direction, all from the
                // row where this movement starts within the stretch.
                for (std::uint32_t name = 1; name <= picture_count; ++name)
                    if (name >= std::min(a, b) && name <= std::max(a, b)) shown(name, from);
            }
        }
    }
    return use;
}

// The working state of one check. check_show_folder fills it by position, so the order of the
// first six fields is part of that call; scene_read keeps its default.
struct Checker {
    fs::path folder;
    // Empty when no text was given and the folder has no usable timeline.txt; the comparison is
    // then left out.
    std::string timeline_path;
    ShowCheck result;
    Tracks tracks;                        // as read from res/ (empty where refused)
    std::vector<ShowFinding> track_lines;  // the tracks' findings, said after the pictures'
    // Set only when the text compiles. It is set even if res/ turns out to be stale, so the
    // pictures are judged by what the text says.
    std::optional<CompiledTimeline> timeline;
    // Tells a scene track that was read, though perhaps empty, from one that was missing or
    // refused; only the first has its values checked.
    bool scene_read = false;

    // Findings keep the order in which they are added, so the order of the calls is the order of
    // the report.
    void say(ShowFinding::Kind kind, const std::string& file, const std::string& text) {
        result.findings.push_back({kind, file, text});
    }

    // A missing or undecodable file is an error, one that breaks off part way a warning. The
    // measured length stays in the result, where scene_values compares it with the show's end.
    void music() {
        const std::string name = music_file_path;
        const fs::path path = folder / name;
        if (const std::string problem = file_problem(path.string().c_str()); !problem.empty()) {
            say(ShowFinding::Kind::error, name, problem + ": the show plays silent on its own clock ('failed to open tune')");
            return;
        }
        // The opening bytes serve only to name the format in the messages; decoding reads the file
        // anew.
        std::uint8_t head[64] = {};
        std::size_t head_size = 0;
        if (std::FILE* file = file_open_stream(path.string().c_str())) {
            head_size = std::fread(head, 1, sizeof head, file);
            std::fclose(file);
        }
        std::string kind(music_format_of(head, head_size));
        // Content without a recognised header is taken for MP3, so when it fails to decode it gets
        // no advice on converting.
        if (kind.empty()) kind = "MP3";
        std::string refusal;
        bool broke_off = false;
        // A negative length means that nothing could be decoded, with the reason in refusal when
        // there is one. broke_off matters only when some music did decode.
        result.music_seconds = show_music_seconds(path.string(), &refusal, &broke_off);
        if (result.music_seconds < 0) {
            // An MP3 that does not decode is damaged; anything else may be converted.
            const std::string file_name = fs::path(name).filename().string();
            const std::string convert =
                "; convert it to FLAC in stereo, for example: ffmpeg -i '" + file_name +
                "' -ac 2 converted.flac (or: sox '" + file_name + "' -c 2 converted.flac), then give that the music's name";
            say(ShowFinding::Kind::error, name,
                (refusal.empty() ? "does not decode" : refusal) + ": the show plays silent ('failed to open tune')" +
                    (kind == "MP3" ? std::string() : convert));
            return;
        }
        if (broke_off) {
            say(ShowFinding::Kind::warning, name,
                kind + ", " + format_seconds(result.music_seconds) +
                    ", then it breaks off (the file holds less than its header says, or stops decoding): the show "
                    "plays silence from there");
            return;
        }
        say(ShowFinding::Kind::fine, name, kind + ", " + format_seconds(result.music_seconds));
    }

    // Reads each track into tracks and puts its line into track_lines, to be reported later. A
    // track that is missing or refused leaves its entry empty, and the loop goes on, so one bad
    // file does not hide the state of the others.
    void read_tracks() {
        for (std::size_t i = 0; i < track_names.size(); ++i) {
            const std::string name = track_file_in_res(i);
            const fs::path path = folder / name;
            const auto line = [&](ShowFinding::Kind kind, const std::string& text) { track_lines.push_back({kind, name, text}); };
            if (const std::string problem = file_problem(path.string().c_str()); !problem.empty()) {
                // Only the scene track's absence is an error: without it the show stays on scene 0
                // and never ends, whereas another missing track just leaves a parameter at 0.
                line(i == scene_track_index ? ShowFinding::Kind::error : ShowFinding::Kind::warning,
                     problem + ": the show plays it as 0" +
                         (i == scene_track_index ? ", scene 0 throughout, and never ends" : "") +
                         (problem == "missing" ? " (zeppelund-timeline TIMELINE.txt res writes it)" : ""));
                continue;
            }
            std::string why;
            const auto bytes = file_read_whole(path.string().c_str(), why);
            if (!bytes) {
                line(ShowFinding::Kind::error, why);
                continue;
            }
            // The raw bytes are checked before read_track_file sees them, because its result is
            // not looked at below; a malformed file has to be caught here.
            if (const auto problem = track_file_check(*bytes)) {
                line(ShowFinding::Kind::error, *problem + ": the show refuses it and plays it as 0");
                continue;
            }
            ValueTrack track;  // read by the show's own reader, now that the bytes are known to be sound
            read_track_file(path.string().c_str(), &track);
            tracks[i] = track.keys;
            const std::vector<Keyframe>& keys = tracks[i];
            std::string text = std::to_string(keys.size()) + (keys.size() == 1 ? " key" : " keys");
            // back() needs at least one key; an empty track is still reported as fine, with "0
            // keys".
            if (!keys.empty())
                text += ", the last at row " + std::to_string(keys.back().row) + " (" + format_seconds(keys.back().row / rows_per_second) + ")";
            line(ShowFinding::Kind::fine, text);
            if (i == scene_track_index) scene_read = true;
        }
    }

    // The timeline text the tracks come from: compiled as zeppelund-timeline would, and compared
    // with the tracks in res/.
    void timeline_text() {
        // Having no timeline is no problem in itself, so nothing is reported.
        if (timeline_path.empty()) return;
        const std::string shown = fs::path(timeline_path).filename().string();
        std::string why;
        const auto bytes = file_read_whole(timeline_path.c_str(), why);
        if (!bytes) {
            say(ShowFinding::Kind::error, timeline_path, why);
            return;
        }
        CompiledTimeline compiled;
        TimelineMessage mistake;
        // On a mistake timeline stays unset, and pictures() falls back on the tracks read from
        // res/.
        if (!compile_timeline(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), compiled,
                              mistake)) {
            say(ShowFinding::Kind::error, timeline_path,
                timeline_message_at(shown, mistake) + " (the show plays the tracks in res/ as they are)");
            return;
        }
        // compiled is moved from here, so the comparison below has to use *timeline.
        timeline = std::move(compiled);
        const std::string fix = ": run zeppelund-timeline, or W in the rehearsal";
        // Each state adds one finding. Stale tracks are a warning rather than an error, since the
        // show can still play them.
        switch (show_tracks_state(folder.string(), timeline_path, *timeline)) {
        case ShowTracksState::unreadable:
            // The track's own line says why it cannot be read; nothing to compare with.
            say(ShowFinding::Kind::fine, timeline_path, "compiles; the tracks in res/ cannot all be read to compare");
            return;
        case ShowTracksState::current:
            say(ShowFinding::Kind::fine, timeline_path, "compiles to the tracks in res/");
            return;
        case ShowTracksState::older:
            say(ShowFinding::Kind::warning, "res/", "res/ is older than " + shown + fix);
            return;
        case ShowTracksState::different:
            say(ShowFinding::Kind::warning, "res/", "the tracks in res/ are not what " + shown + " compiles to today" + fix);
            return;
        }
    }

    // Each picture in use gets one finding, the first that applies: missing, undecodable, not
    // square, too large, or fine. Unused ones are only listed together, while the memory total and
    // the search for stray files cover the folder whatever the show uses.
    void pictures() {
        const PictureUse use = pictures_in_use(timeline ? timeline->tracks : tracks);
        std::string unused;
        for (const TextureEntry& entry : texture_table) {
            const std::string_view stem = picture_stem(entry);
            // Still -1 means that no stretch of the show reaches this picture.
            if (use.first_row[entry.name] < 0) {
                unused += (unused.empty() ? "" : ", ") + std::string(stem);
                continue;
            }
            const std::string when = "shown from " + format_seconds(use.first_row[entry.name] / rows_per_second);
            const fs::path path = folder / entry.path;
            if (const std::string problem = file_problem(path.string().c_str()); !problem.empty()) {
                say(ShowFinding::Kind::warning, entry.path, problem + ": the show draws a placeholder in its place, " + when);
                continue;
            }
            DecodedImage image;
            // The picture is decoded in full, with the entry's own flip, because damage further
            // into the file would not show in its header.
            if (!png_decode_bgra_premultiplied(path.string().c_str(), entry.flip, image)) {
                say(ShowFinding::Kind::error, entry.path,
                    "not a PNG the loader accepts (corrupt, cut short, or over 32768 a side or 256 MiB decoded): the "
                    "show draws a placeholder, " + when);
                continue;
            }
            const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
            // The longer side is the one to pad to: 800x600 is told to become 800x800, which keeps
            // its shape when drawn on a square.
            if (image.width != image.height) {
                const std::string side = std::to_string(std::max(image.width, image.height));
                say(ShowFinding::Kind::warning, entry.path,
                    size + " is not square: the show draws it on a square, stretched (pad it to " + side + "x" + side +
                        " to keep its shape), " + when);
            } else if (image.width > portable_texture_side) {
                say(ShowFinding::Kind::warning, entry.path,
                    size + ": sides above " + std::to_string(portable_texture_side) +
                        " are too large for the textures of many GPUs, " + when);
            } else {
                say(ShowFinding::Kind::fine, entry.path, size + ", " + when);
            }
        }
        if (!unused.empty()) {
            say(ShowFinding::Kind::fine, "res/",
                "not shown by this show, so not checked: " + unused +
                    (use.figure_shown ? " (the viewer's Right may still pick any but empty as the figure's skin)" : ""));
        }
        picture_memory();
        // A picture under a name the show does not know is never loaded: most likely a slip.
        std::vector<std::string_view> stems;
        for (const TextureEntry& entry : texture_table) stems.push_back(picture_stem(entry));
        // With an error_code the iterator does not throw: a res/ that cannot be listed ends the
        // loop at once, and a failure part way keeps the strays found so far.
        std::error_code error;
        std::vector<std::string> strays;
        for (fs::directory_iterator it(folder / "res", error), end; !error && it != end; it.increment(error)) {
            const fs::path& p = it->path();
            // find_picture_name gives 0 for a stem that is not in the catalogue, which is what
            // makes a file a stray.
            if (p.extension() != ".png" || find_picture_name(p.stem().string()) != 0) continue;
            strays.push_back(p.filename().string());
        }
        // Directory order is unspecified; sorting gives the same report for the same folder.
        std::sort(strays.begin(), strays.end());
        for (const std::string& stray : strays) {
            const std::string stem = fs::path(stray).stem().string();
            // A stem one or two slips from a valid name gets "did you mean", and otherwise the
            // whole list of names is printed.
            say(ShowFinding::Kind::warning, "res/" + stray,
                "no picture of the show has this name, so it is never shown: " + name_hint(stem, stems, "the names"));
        }
    }

    // The memory the pictures take once decoded, from their headers alone (shown or not, every
    // picture is loaded), against the budget; over it, the largest are named with the size that
    // suits their use.
    void picture_memory() {
        // entry points into texture_table, so it stays valid while the sizes are sorted.
        struct Size {
            const TextureEntry* entry;
            std::uint32_t width, height;
            std::uint64_t bytes;
        };
        std::vector<Size> sizes;
        std::uint64_t total = 0;
        for (const TextureEntry& entry : texture_table) {
            std::uint32_t width = 0, height = 0;
            if (!png_decoded_size((folder / entry.path).string().c_str(), width, height)) continue;  // a placeholder
            // Widened to 64 bits before multiplying: 32768 x 32768 x 4 is 4294967296, one more
            // than 32 bits can hold.
            sizes.push_back({&entry, width, height, std::uint64_t{width} * height * 4});
            total += sizes.back().bytes;
        }
        // The budget itself is still allowed. Four pictures of 8192 x 8192 take 256 MiB each,
        // exactly 1 GiB together, and pass; a fifth makes 1.25 GiB and brings the warning.
        if (total <= picture_memory_budget) return;
        // Largest first; the stable sort leaves pictures of equal size in table order, so the
        // three named do not vary between runs.
        std::stable_sort(sizes.begin(), sizes.end(), [](const Size& a, const Size& b) { return a.bytes > b.bytes; });
        std::string largest;
        for (std::size_t i = 0; i < sizes.size() && i < 3; ++i) {
            const Size& size = sizes[i];
            const std::string side = std::to_string(size.entry->side);
            // substr(4) drops as many characters as "res/" has, so a path in the table must be at
            // least that long or substr throws.
            largest += (i == 0 ? "" : ", ") + std::string(size.entry->path).substr(4) + " " + std::to_string(size.width) +
                       "x" + std::to_string(size.height) + " = " + format_bytes(size.bytes) + ", " + side + "x" + side +
                       " suits (" + std::string(size.entry->use) + ")";
        }
        say(ShowFinding::Kind::warning, "res/",
            "the pictures take " + format_bytes(total) + " once decoded (width x height x 4 bytes each), over the budget of " +
                format_bytes(picture_memory_budget) + ": the largest are " + largest +
                "; the show never draws a picture larger than the desktop, so " + std::to_string(largest_useful_side) +
                "x" + std::to_string(largest_useful_side) + " is enough even on a 4K one");
    }

    // Adds the lines kept back by read_tracks, then the scene track's own warnings, so all that
    // concerns the tracks stands together.
    void track_findings() {
        result.findings.insert(result.findings.end(), track_lines.begin(), track_lines.end());
        if (scene_read) scene_values(tracks[scene_track_index]);
    }
    // Looks at the scene track as it is in res/, not at the compiled text, so it describes what
    // would play now. It needs music() to have run for the comparison of lengths.
    void scene_values(const std::vector<Keyframe>& keys) {
        const std::string name = track_file_in_res(scene_track_index);
        const double end_row = show_end_row(keys);
        for (const Keyframe& key : keys) {
            // Keys from the end row on are never played, and the key that ends the show is among
            // them, so its value is not reported as an unknown scene.
            if (end_row >= 0 && key.row >= end_row) break;
            if (!find_scene_info(key.value)) {
                char value[32];
                // %g prints the value without padding zeros, as 12 or 2.5.
                std::snprintf(value, sizeof value, "%g", static_cast<double>(key.value));
                say(ShowFinding::Kind::warning, name,
                    std::string("scene value ") + value + " at row " + std::to_string(key.row) + " (" +
                        format_seconds(key.row / rows_per_second) + ") names no scene: nothing is drawn there");
            }
        }
        // show_end_row answers with a negative row when the track has no end, and there is then
        // nothing to compare with the music.
        if (end_row < 0) {
            say(ShowFinding::Kind::warning, name, "no end: the show runs on after its music until Escape");
            return;
        }
        const double end_seconds = end_row / rows_per_second;
        // Half a row of tolerance: an end placed on the row nearest to the music's last sample can
        // lie up to that far after it and is no mistake. The test is left out when the music's
        // length is unknown.
        if (result.music_seconds >= 0 && end_seconds > result.music_seconds + 0.5 / rows_per_second) {
            say(ShowFinding::Kind::warning, name,
                "the show ends at " + format_seconds(end_seconds) + ", " +
                    format_seconds(end_seconds - result.music_seconds) + " after its music (" +
                    format_seconds(result.music_seconds) + "): the rest is silent");
        }
    }
};

}  // namespace

// Returns the length in seconds, or -1 when the file cannot be opened, loaded or decoded to even
// one frame. broke_off is written only after decoding, so callers give it a starting value. Once
// opened, the source is closed on each way out.
double show_music_seconds(const std::string& path, std::string* refusal, bool* broke_off) {
    MusicSource* source = music_source_open(path.c_str(), check_rate_hz, refusal);
    if (!source) return -1;
    // A seek waits until the loader thread has the whole file in memory; rendering before that
    // would meet silence where the rest is still loading and count the music short.
    if (!music_source_seek(*source, 0)) {
        music_source_close(source);
        return -1;
    }
    // Decoded to the end, as the show will play it: a file that breaks off ends there.
    std::vector<std::int16_t> buffer(2 * 65536);
    std::int64_t frames = 0;
    while (!music_source_ended(*source)) {
        const std::int32_t got = music_source_render(*source, buffer.data(), 65536);
        frames += got;
        // A source that delivers nothing without reporting its end would otherwise keep the loop
        // running for ever.
        if (got == 0) break;
    }
    // Asked before the source is closed, as the answer comes from the source.
    if (broke_off) *broke_off = music_source_failed(*source);
    music_source_close(source);
    if (frames == 0 && refusal) *refusal = "holds no music that decodes";
    // 4410000 frames at 44100 Hz are 100 seconds.
    return frames > 0 ? static_cast<double>(frames) / check_rate_hz : -1;
}

ShowCheck check_show_folder(const std::string& folder, const std::string& timeline) {
    Checker checker{folder, timeline, {}, {}, {}, {}};
    // A timeline named by the caller wins over the folder's own timeline.txt and is not tested
    // here; if it cannot be read, timeline_text() reports that as an error.
    if (checker.timeline_path.empty() && file_problem((fs::path(folder) / "timeline.txt").string().c_str()).empty())
        checker.timeline_path = (fs::path(folder) / "timeline.txt").string();
    checker.music();
    checker.read_tracks();
    checker.timeline_text();
    checker.pictures();
    checker.track_findings();
    return checker.result;
}

// True only when every track file is strictly older than the text. One track of the same age or
// newer, or a time that cannot be read, as for a missing file, makes it false.
bool show_tracks_older_than(const std::string& folder, const std::string& timeline_path) {
    std::error_code error;
    const auto text_time = fs::last_write_time(timeline_path, error);
    bool older = !error;
    for (std::size_t i = 0; i < track_names.size() && older; ++i) {
        const auto track_time = fs::last_write_time(fs::path(folder) / track_file_in_res(i), error);
        older = !error && track_time < text_time;
    }
    return older;
}

// Compares the files byte for byte with the encoded compiled tracks; dates only serve to tell
// older from different. A missing track counts as a difference, and since it has no time to read,
// the answer is then different rather than older.
ShowTracksState show_tracks_state(const std::string& folder, const std::string& timeline_path,
                                  const CompiledTimeline& compiled) {
    bool same = true;
    for (std::size_t i = 0; i < track_names.size(); ++i) {
        const fs::path path = fs::path(folder) / track_file_in_res(i);
        std::string ignored;
        const auto written = file_read_whole(path.string().c_str(), ignored);
        if (!written && file_problem(path.string().c_str()) != "missing") return ShowTracksState::unreadable;
        // The loop runs on after a difference, so that a later track that cannot be read is still
        // reported as unreadable.
        same = same && written && *written == encode_track_file(compiled.tracks[i]);
    }
    if (same) return ShowTracksState::current;
    return show_tracks_older_than(folder, timeline_path) ? ShowTracksState::older : ShowTracksState::different;
}

// The first value returned says whether the show can go out, the second is a message that may
// accompany either answer. With may_write false this is a pure check: stale tracks are refused
// instead of rewritten.
ShowTracksUpdate update_show_tracks(const std::string& folder, bool may_write) {
    const fs::path text_path = fs::path(folder) / "timeline.txt";
    const std::string text = text_path.string();
    if (!file_problem(text.c_str()).empty()) return {true, ""};  // no timeline: the tracks are the show
    std::string why;
    const auto bytes = file_read_whole(text.c_str(), why);
    if (!bytes) return {false, text + ": " + why};
    CompiledTimeline compiled;
    TimelineMessage mistake;
    if (!compile_timeline(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), compiled,
                          mistake)) {
        // With a text that does not compile, dates decide. Tracks all older than the text lack its
        // latest edits, so the answer is no; otherwise they go as they are, with the mistake
        // passed on as a warning.
        if (show_tracks_older_than(folder, text))
            return {false, timeline_message_at(text, mistake) + "; the tracks in res/ are older than it"};
        return {true, timeline_message_at(text, mistake, "warning: ") + "; the tracks in res/ are newer than it and go as they are"};
    }
    const ShowTracksState state = show_tracks_state(folder, text, compiled);
    if (state == ShowTracksState::current) return {true, ""};
    const std::string stale = state == ShowTracksState::older ? "res/ is older than timeline.txt"
                              : state == ShowTracksState::different ? "the tracks in res/ are not what timeline.txt compiles to"
                                                                   : "the tracks in res/ cannot all be read";
    if (!may_write) return {false, stale + ": run zeppelund-timeline --update, or W in the rehearsal, first"};
    // Tracks that cannot be read for comparison are rewritten like stale ones; a failed write
    // returns false with both the state and the reason.
    if (!write_timeline_tracks(compiled, (fs::path(folder) / "res").string(), why)) return {false, stale + ": " + why};
    return {true, stale + ": compiled timeline.txt into res/, as W in the rehearsal does"};
}
