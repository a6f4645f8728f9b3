// libFuzzer target for the timeline compiler: any text must compile or be refused without a
// fault (built with address and undefined-behaviour sanitizers), and whatever compiles must make
// well-formed track files: rows strictly ascending, known shapes, scene keys on bar lines, and
// every key's row written back as a time that reads as the same row. Edits of the first keys of
// whatever compiles are made or refused with a reason, and what they make compiles.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "timeline/track_file.h"
#include "tools/show_timeline/timeline_compiler.h"
#include "tools/show_timeline/timeline_edit.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "timeline compiler property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CompiledTimeline timeline;
    TimelineMessage error;
    if (!compile_timeline(text, timeline, error)) {
        require(!error.text.empty(), "a refusal without a reason");
        return 0;
    }
    require(!timeline.tempo.sections.empty() && timeline.tempo.sections[0].rows_per_beat > 0 &&
                timeline.tempo.sections[0].beats_per_bar > 0,
            "a timeline without a tempo");
    require(!timeline.tracks[0].empty(), "a timeline without a scene key");
    for (const Keyframe& k : timeline.tracks[0]) {
        std::int64_t bar = 0;
        require(tempo_bar_at_row(timeline.tempo, k.row, bar), "a scene key off the bar line");
    }
    for (const auto& keys : timeline.tracks) {
        for (const Keyframe& k : keys) {
            require(k.type >= 0 && k.type <= 3, "an unknown shape");
            std::string why;
            const auto time = parse_timeline_time(timeline.tempo, format_timeline_time(timeline.tempo, k.row), why);
            require(time && tempo_row(timeline.tempo, *time) == k.row, "a row written as a time that reads otherwise");
        }
        require(!track_file_check(encode_track_file(keys)).has_value(), "a malformed track file");
    }
    int edited = 0;
    for (const TimelineKeySource& source : timeline.key_sources) {
        if (source.track == 0 || ++edited > 4) continue;
        TimelineEdit edit;
        edit.key = timeline_key_ref(timeline, source.track, source.row);
        edit.key.scene_row = source.scene_row;
        edit.value = 0.25f;
        edit.to_row = source.row + 1;
        edit.shape = Interpolation::Linear;
        for (const TimelineEditKind kind : {TimelineEditKind::set_value, TimelineEditKind::move, TimelineEditKind::remove,
                                            TimelineEditKind::set_shape, TimelineEditKind::add}) {
            edit.kind = kind;
            if (kind == TimelineEditKind::add) ++edit.key.row;
            const TimelineEditResult result = edit_timeline(text, edit);
            require(result.done != !result.refusal.empty(), "an edit neither made nor refused with a reason");
            CompiledTimeline again;
            require(!result.done || compile_timeline(result.text, again, error), "an edit whose text does not compile");
        }
    }
    return 0;
}
