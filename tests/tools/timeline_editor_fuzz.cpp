// libFuzzer target for the timeline panel's file side on a scratch folder (in /dev/shm where there
// is one, so that the saves' flushes cost nothing): a timeline text of any bytes, then a sequence
// of the panel's edits, undos and redos mixed with what an author or the system does meanwhile
// (the text changed outside, made read-only and writable again, replaced by a link to a file
// beside it). Properties: nothing faults (address and undefined-behaviour sanitizers); an edit,
// undo or redo that is done leaves exactly its text in the file, one that is not leaves the file's
// bytes as they were; an undo right after an edit gives back the very bytes from before it; a link
// stays a link, the file it names taking the save; no temporary file is ever left behind.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "platform/file_save.h"
#include "tools/rehearse/timeline_editor.h"
#include "tools/show_timeline/timeline_compiler.h"

namespace fs = std::filesystem;

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "timeline editor property broken: %s\n", what);
        std::abort();
    }
}

// A fresh scratch folder for one input, removed with everything in it when the input is done
// (libFuzzer ends the process without running exit handlers, so nothing is left for them).
struct Scratch {
    fs::path folder;
    Scratch() {
        std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/zeppelund-editor-fuzz-XXXXXX");
        require(mkdtemp(pattern.data()) != nullptr, "no scratch folder");
        folder = pattern;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

std::string read_all(const fs::path& path) {
    std::string why;
    const auto bytes = file_read_whole(path.c_str(), why);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("\x01unreadable: ") + why;
}

void write_all(const fs::path& path, const std::string& text) {
    std::string error;
    require(file_save(path.string(), text, error), "the scratch file cannot be written");
}

// An edit of one of the keys the text compiles to, or of a key to add, as the panel makes them.
std::vector<TimelineEdit> make_edit(const std::string& text, FuzzedDataProvider& in) {
    CompiledTimeline timeline;
    TimelineMessage error;
    TimelineEdit edit;
    edit.kind = static_cast<TimelineEditKind>(in.ConsumeIntegralInRange<int>(0, 6));
    edit.value = in.ConsumeFloatingPoint<float>();
    edit.to_row = in.ConsumeIntegralInRange<std::int32_t>(-4, 4096);
    edit.shape = static_cast<Interpolation>(in.ConsumeIntegralInRange<int>(0, 3));
    const std::size_t track = in.ConsumeIntegralInRange<std::size_t>(1, 6);
    const std::int32_t row = in.ConsumeIntegralInRange<std::int32_t>(0, 4096);
    edit.seconds = in.ConsumeFloatingPoint<double>();  // bar 0's place, the tempo's bar and beats a minute
    edit.bar = in.ConsumeIntegralInRange<std::int64_t>(-2, 64);
    edit.bpm = in.ConsumeFloatingPoint<double>();
    if (compile_timeline(text, timeline, error) && !timeline.key_sources.empty() && edit.kind != TimelineEditKind::add) {
        const TimelineKeySource& source =
            timeline.key_sources[in.ConsumeIntegralInRange<std::size_t>(0, timeline.key_sources.size() - 1)];
        edit.key = timeline_key_ref(timeline, source.track, source.row);
    } else if (error.text.empty()) {
        edit.key = timeline_key_ref(timeline, track, row);
    } else {
        edit.key = TimelineKeyRef{3, 0, track, row, 0};  // a text that does not compile: refused
    }
    return {edit};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch scratch;
    const fs::path& folder = scratch.folder;
    const fs::path path = folder / "timeline.txt";
    const fs::path real = folder / "real.txt";

    FuzzedDataProvider in(data, size);
    std::vector<std::uint8_t> steps = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    std::vector<std::uint8_t> choices = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 64));
    write_all(path, in.ConsumeRemainingBytesAsString());
    FuzzedDataProvider choose(choices.data(), choices.size());

    TimelineEditor editor{path.string(), {}, 0};
    bool read_only = false;
    std::string last_before;  // the bytes before the latest edit, while the file is as it left it
    bool undo_restores = false;
    for (const std::uint8_t step : steps) {
        const std::string before = read_all(path);
        EditOutcome outcome;
        bool edits = true;
        switch (step % 7) {
            case 0:
            case 1:
            case 2: {
                const std::vector<TimelineEdit> edit = make_edit(before, choose);
                outcome = editor_apply(editor, {edit, {}});
                undo_restores = outcome.done;
                last_before = before;
                break;
            }
            case 3:
                outcome = editor_undo(editor);
                if (outcome.done && undo_restores) require(read_all(path) == last_before, "an undo that is not the bytes before");
                undo_restores = false;
                break;
            case 4:
                outcome = editor_redo(editor);
                undo_restores = false;
                break;
            case 5: {  // the author's own change, outside the panel
                edits = false;
                undo_restores = false;
                std::FILE* file = std::fopen(fs::is_symlink(path) ? real.c_str() : path.c_str(), "ab");
                if (file) {
                    std::fputs("\n# a comment\n", file);
                    std::fclose(file);
                }
                break;
            }
            default:  // read-only and back, or the file replaced by a link to a copy beside it
                edits = false;
                if (step & 8) {
                    read_only = !read_only;
                    chmod(path.c_str(), read_only ? 0444 : 0644);
                } else if (!fs::is_symlink(path) && !read_only) {
                    fs::rename(path, real);
                    fs::create_symlink("real.txt", path);
                }
                break;
        }
        const std::string after = read_all(path);
        if (edits) {
            if (outcome.done) require(after == outcome.text, "a done edit that left other bytes");
            else require(after == before, "a refused edit that changed the file");
            if (read_only) require(!outcome.done, "a save over a read-only file");
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            require(name == "timeline.txt" || name == "real.txt", "a temporary file left behind");
        }
        if (fs::exists(real)) require(fs::is_symlink(path), "a link replaced by a file");
    }
    return 0;
}
