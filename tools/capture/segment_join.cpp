/*
 * Joins the segments of one capture into a single MP4 without re-encoding the video, and encodes a
 * plan's music ahead of such a join. A join opens each input and reads its tag, sorts and compares
 * the segments, checks them against the show folder, and only then begins the output. Packets then
 * flow from each demuxer to one writer, with their times moved from the segment's own count to the
 * plan's. After each video packet the music is brought up to the same moment, either by the
 * writer's encoder or from the file encoded beforehand, whose read position is kept between
 * segments.
 */
#include "tools/capture/segment_join.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "tools/capture/capture_music.h"
#include "tools/capture/capture_plan.h"
#include "tools/capture/mp4_writer.h"
#include "timeline/track_catalogue.h"
#include "tools/capture/segment_tag.h"

namespace fs = std::filesystem;

namespace {

struct InputCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Freeing a packet also drops the data it refers to, so a return with a packet still filled leaks
// nothing.
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

// Owns its demuxer, so it can be moved but not copied. Codec parameters taken from its stream are
// borrowed and last only as long as input does.
struct Segment {
    std::string path;
    Input input;
    int stream = -1;  // its one stream: the video, or the music's audio
    SegmentTag tag;
};

// Opens a segment, or a plan's music encoded beforehand, and reads its tag; false with a reason
// when it is neither, or unfinished (an MP4 whose writing broke off has no index and does not open).
bool open_segment(const std::string& path, Segment& segment, std::string& error) {
    segment.path = path;
    AVFormatContext* format = nullptr;
    // On failure FFmpeg frees the context itself and leaves the pointer null, so there is nothing
    // to close here.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        error = "segment " + path + " is missing, unfinished or not an MP4";
        return false;
    }
    // Ownership is taken before the first later check, so each return below closes the file.
    segment.input.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        error = "segment " + path + " is unreadable";
        return false;
    }
    // An MP4 whose index comes first (as ours do) opens even when its data was cut short; its
    // index then points past the file's end.
    const std::int64_t file_size = avio_size(format->pb);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        const int entries = avformat_index_get_entries_count(stream);
        const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(stream, entries - 1) : nullptr;
        // A last packet at byte 9000 with 500 bytes needs a file of at least 9500; exactly 9500
        // passes. If the size cannot be told, avio_size gives a negative number and a stream with
        // index entries is refused too.
        if (last && last->pos + last->size > file_size) {
            error = "segment " + path + " is unfinished: it was cut short";
            return false;
        }
    }
    const AVDictionaryEntry* comment = av_dict_get(format->metadata, "comment", nullptr, 0);
    const std::optional<SegmentTag> tag = comment ? parse_segment_tag(comment->value) : std::nullopt;
    if (!tag) {
        error = path + " is not a segment of a capture (made with --segment K/N) nor a capture's music (made with "
                       "music)";
        return false;
    }
    segment.tag = *tag;
    const bool music = tag->is_music();
    segment.stream = av_find_best_stream(format, music ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The negative result is tested first because the codec test uses it as an index. A single
    // stream is required since the join carries over just that one.
    if (segment.stream < 0 || format->nb_streams != 1 ||
        format->streams[segment.stream]->codecpar->codec_id != (music ? AV_CODEC_ID_AAC : AV_CODEC_ID_H264)) {
        error = (music ? "music " : "segment ") + path + " holds something other than one " +
                (music ? "AAC" : "H.264") + " stream";
        return false;
    }
    return true;
}

// The segments of one plan, each once, all of them: sorted by their number.
bool check_segments(std::vector<Segment>& segments, std::string& error) {
    // The checks below rely on this order: duplicates become neighbours, and each range can be
    // compared with the one before it. The list must not be empty, as front() is read next.
    std::sort(segments.begin(), segments.end(),
              [](const Segment& a, const Segment& b) { return a.tag.segment < b.tag.segment; });
    const SegmentTag& first = segments.front().tag;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const SegmentTag& tag = segments[i].tag;
        // The start is compared as an exact double, without tolerance, so the segments must carry
        // the very same value in their tags.
        if (tag.segments != first.segments || tag.plan.from_seconds != first.plan.from_seconds ||
            tag.plan.fps != first.plan.fps || tag.plan.total_frames != first.plan.total_frames ||
            tag.plan.settings != first.plan.settings) {
            error = "segments " + segments.front().path + " and " + segments[i].path + " are of different captures";
            return false;
        }
        // This has to precede the search for gaps: with 1, 2, 2, 3 that search would meet the
        // second 2 where it wants 3 and report 3 as missing.
        if (i > 0 && tag.segment == segments[i - 1].tag.segment) {
            error = "segment " + std::to_string(tag.segment) + " is given twice: " + segments[i - 1].path + " and " +
                    segments[i].path;
            return false;
        }
    }
    // i moves on only when number k is found. With segments 1 and 3 of 3, k = 2 meets segment 3
    // and 2/3 is reported missing.
    for (int k = 1, i = 0; k <= first.segments; ++k) {
        if (i < static_cast<int>(segments.size()) && segments[static_cast<std::size_t>(i)].tag.segment == k) {
            ++i;
            continue;
        }
        error = "segment " + std::to_string(k) + "/" + std::to_string(first.segments) + " is missing";
        return false;
    }
    // Their ranges follow one another from the plan's first frame to its last.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::int64_t expected = i == 0 ? 0 : segments[i - 1].tag.end;
        const bool last = i + 1 == segments.size();
        // A range's end is exclusive, so it equals the next one's first: 300 frames in three parts
        // may run 0 to 100, 100 to 200 and 200 to 300. A gap, an overlap or a short last part
        // fails here.
        if (segments[i].tag.first != expected || (last && segments[i].tag.end != first.plan.total_frames)) {
            error = "segment " + segments[i].path + " does not take up where the one before it ends";
            return false;
        }
    }
    // The joined stream has one set of parameters, taken from the first segment. For H.264 in MP4
    // the extradata holds the parameter sets the decoder needs, so packets made with different
    // ones could not be decoded under it; hence the comparison byte by byte.
    const AVCodecParameters* reference = segments.front().input->streams[segments.front().stream]->codecpar;
    for (const Segment& segment : segments) {
        const AVCodecParameters* own = segment.input->streams[segment.stream]->codecpar;
        if (own->width != reference->width || own->height != reference->height || own->format != reference->format ||
            own->extradata_size != reference->extradata_size ||
            (own->extradata_size > 0 && std::memcmp(own->extradata, reference->extradata,
                                                    static_cast<std::size_t>(own->extradata_size)) != 0)) {
            error = "segment " + segment.path + " was encoded with other settings than " + segments.front().path;
            return false;
        }
    }
    return true;
}

std::string read_failure(const Segment& segment, int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return "cannot read " + segment.path + ": " + text;
}

// The plan's music encoded beforehand, copied packet by packet as the video reaches each packet's
// time (so the two streams interleave as when the music is encoded here).
struct MusicCopy {
    // Borrowed: the segment must outlive the copy.
    Segment* music = nullptr;  // none: the writer encodes the music
    Packet packet{av_packet_alloc()};
    bool read_ahead = false;  // packet holds the next one, not yet written
    bool ended = false;
};

// Copies the music's packets that start before `end` (in samples); all of them at INT64_MAX.
bool copy_music_until(MusicCopy& copy, Mp4Writer* writer, std::int64_t end, std::string& error) {
    if (!copy.music) return true;
    if (!copy.packet) {
        error = "out of memory for a packet";
        return false;
    }
    const AVRational stream_time_base = copy.music->input->streams[copy.music->stream]->time_base;
    while (!copy.ended) {
        if (!copy.read_ahead) {
            const int status = av_read_frame(copy.music->input.get(), copy.packet.get());
            if (status == AVERROR_EOF) {
                copy.ended = true;
                break;
            }
            if (status < 0) {
                error = read_failure(*copy.music, status);
                return false;
            }
            // Done once, right after reading: a held packet is looked at again by later calls, and
            // a second conversion would falsify its time.
            av_packet_rescale_ts(copy.packet.get(), stream_time_base, AVRational{1, mp4_audio_rate});
            copy.read_ahead = true;
        }
        // At 30 fps the first frame ends at sample 1470: packets starting at 0 and 1024 are
        // written, and the one at 2048 waits for the second frame's end, 2940. A packet without a
        // time is written at once.
        if (copy.packet->pts != AV_NOPTS_VALUE && copy.packet->pts >= end) break;
        copy.read_ahead = false;
        const bool written = mp4_writer_add_audio_packet(writer, copy.packet.get(), error);
        av_packet_unref(copy.packet.get());
        if (!written) return false;
    }
    return true;
}

// Copies one segment's packets, their times moved to the segment's place in the plan, and the
// music's up to each frame's end; checks that it holds exactly its range's frames, starting with
// a key frame.
bool copy_segment(Segment& segment, MusicCopy& music, Mp4Writer* writer, std::string& error) {
    const CaptureRange range{segment.tag.first, segment.tag.end};
    const AVRational frame_time_base{1, segment.tag.plan.fps};
    const AVRational stream_time_base = segment.input->streams[segment.stream]->time_base;
    Packet packet(av_packet_alloc());
    if (!packet) {
        error = "out of memory for a packet";
        return false;
    }
    std::int64_t frames = 0;
    int status = 0;
    while ((status = av_read_frame(segment.input.get(), packet.get())) >= 0) {
        if (packet->stream_index != segment.stream) {
            av_packet_unref(packet.get());
            continue;
        }
        // The pictures before a segment's start come from another encode, so its first packet must
        // be decodable without them.
        if (frames == 0 && !(packet->flags & AV_PKT_FLAG_KEY)) {
            error = "segment " + segment.path + " does not start with a key frame";
            return false;
        }
        // The conversion to frames comes first because range.first counts frames. In a 1/15360
        // time base at 30 fps, time 1024 becomes frame 2, and in a segment that starts at 100 it
        // becomes 102.
        av_packet_rescale_ts(packet.get(), stream_time_base, frame_time_base);
        // The missing-time marker is itself a number, so adding to it would turn it into a false
        // time.
        if (packet->pts != AV_NOPTS_VALUE) packet->pts += range.first;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += range.first;
        ++frames;
        const bool written = mp4_writer_add_packet(writer, packet.get(), error);
        av_packet_unref(packet.get());
        // The end is counted from the plan's start, and multiplied before dividing so that
        // rounding does not build up: 101 frames at 30 fps give 101 * 44100 / 30 = 148470 samples.
        // A failed video write skips the music and keeps its own reason.
        if (!written ||
            !copy_music_until(music, writer, (range.first + frames) * mp4_audio_rate / segment.tag.plan.fps, error)) {
            return false;
        }
    }
    // The loop ends on any negative status; only the end of the file is a normal one.
    if (status != AVERROR_EOF) {
        error = read_failure(segment, status);
        return false;
    }
    // Each segment is placed by its tag, so too few frames would leave a gap before the next
    // segment and too many would run into it.
    if (frames != range.end - range.first) {
        error = "segment " + segment.path + " holds " + std::to_string(frames) + " frames, not its " +
                std::to_string(range.end - range.first);
        return false;
    }
    return true;
}

// The same text is stored in a music's tag and searched for in a segment's settings. The fixed 16
// digits keep the search exact: unpadded, show=12 would also be found within show=123.
std::string show_fingerprint_text(const fs::path& res_folder) {
    char text[32];
    std::snprintf(text, sizeof text, "show=%016" PRIx64, show_fingerprint(res_folder));
    return text;
}

}  // namespace

// The order matters: paths are made absolute before the change of folder, and the output is begun
// after the inputs, show and music have passed, so a refused join never starts one. The change of
// folder and FFmpeg's log level affect the whole process and remain after the return.
bool join_segments(const JoinOptions& options, const std::atomic<int>& stop_signal, std::string& error) {
    // Every fault in a segment is reported here, in one line; the demuxer's own words would add more.
    av_log_set_level(AV_LOG_QUIET);
    std::error_code ec;
    const fs::path output = fs::absolute(options.output, ec);
    std::vector<Segment> segments;
    std::optional<Segment> encoded_music;
    for (const std::string& path : options.segments) {
        Segment input;
        if (!open_segment(fs::absolute(path, ec).string(), input, error)) return false;
        if (!input.tag.is_music()) {
            segments.push_back(std::move(input));
        } else if (encoded_music) {
            error = "the music is given twice: " + encoded_music->path + " and " + input.path;
            return false;
        } else {
            encoded_music = std::move(input);
        }
    }
    if (segments.empty()) {
        error = "no segment to join: " + encoded_music->path + " is the music alone";
        return false;
    }
    if (!check_segments(segments, error)) return false;
    const SegmentPlan& plan = segments.front().tag.plan;
    if (encoded_music) {
        const SegmentPlan& own = encoded_music->tag.plan;
        // The music's settings hold just the show's fingerprint, while a segment's hold more, so
        // they are searched for rather than compared whole.
        if (own.from_seconds != plan.from_seconds || own.fps != plan.fps || own.total_frames != plan.total_frames ||
            plan.settings.find(own.settings) == std::string::npos) {
            error = "the music " + encoded_music->path + " is of another capture than " + segments.front().path;
            return false;
        }
    }
    if (options.from_seconds && *options.from_seconds != plan.from_seconds) {
        // 17 significant digits tell any two different doubles apart, so the message never shows
        // the same number twice.
        char text[160];
        std::snprintf(text, sizeof text, "the segments start at %.17g s, not at --from %.17g s", plan.from_seconds,
                      *options.from_seconds);
        error = text;
        return false;
    }

    if (!fs::is_directory(fs::path(options.show_folder) / "res", ec)) {
        error = "no res/ folder in the show folder " + options.show_folder;
        return false;
    }
    if (chdir(options.show_folder.c_str()) != 0) {
        error = "cannot enter the show folder " + options.show_folder;
        return false;
    }
    if (plan.settings.find(show_fingerprint_text("res")) == std::string::npos) {
        error = "the segments were captured from another show than the one in " + options.show_folder;
        return false;
    }
    // The music encoded beforehand is copied; otherwise it is encoded here.
    CaptureMusic music;
    // Decoded also stands when the music was encoded beforehand; the pointer to the empty samples
    // that follows from it is cleared again below.
    CaptureMusicOutcome outcome = CaptureMusicOutcome::Decoded;
    if (!encoded_music) {
        outcome = decode_capture_music(music_file_path, plan.from_seconds, music, error);
        if (outcome == CaptureMusicOutcome::Failed) return false;
        if (outcome == CaptureMusicOutcome::Absent) {
            std::fprintf(stderr, "zeppelund-capture: no %s: the joined capture is silent\n", music_file_path);
        }
    }

    const AVCodecParameters* video = segments.front().input->streams[segments.front().stream]->codecpar;
    FileSaving saving;
    if (!file_save_begin(output.string(), saving, error)) return false;
    // Filled by position, so the values must follow the order of Mp4Settings' fields. Quality 0
    // and the empty preset have no encode to apply to, since the video is copied.
    Mp4Settings settings{&saving, video->width, video->height, plan.fps, 0, "",
                         outcome == CaptureMusicOutcome::Decoded ? &music.pcm : nullptr, video, ""};
    MusicCopy music_copy;
    if (encoded_music) {
        settings.music = nullptr;
        settings.copied_audio = encoded_music->input->streams[encoded_music->stream]->codecpar;
        music_copy.music = &*encoded_music;
    }
    Mp4Writer* writer = mp4_writer_open(settings, error);
    if (!writer) {
        file_save_discard(saving);
        return false;
    }
    // A stop is looked at between the steps: before each segment (the music is encoded, or copied,
    // as its packets are copied, so the copies are the long steps) and after the finish (the index's
    // rewrite to the front of the file).
    const auto stopped = [&] {
        if (stop_signal.load() == 0) return false;
        error = "interrupted: no joined capture written";
        return true;
    };
    bool ok = true;
    for (Segment& segment : segments) {
        // The stop is tested first, so its message is set and no further segment is begun.
        if (!(ok = !stopped() && copy_segment(segment, music_copy, writer, error))) break;
    }
    // Writes what starts at or after the last frame's end, including a packet still held from
    // reading ahead. Without a music file it does nothing.
    if (ok) ok = copy_music_until(music_copy, writer, INT64_MAX, error);
    if (ok) {
        // Finishing frees the writer even when it fails, so abandoning belongs to the other branch
        // alone. The stop is asked about only after a success, which keeps a failed finish's own
        // reason.
        ok = mp4_writer_finish(writer, error) && !stopped();
    } else {
        mp4_writer_abandon(writer);
    }
    if (!ok) {
        file_save_discard(saving);
        return false;
    }
    return file_save_commit(saving, error);
}

// The working directory must already be the show folder, because the fingerprint is taken from the
// relative path res.
bool encode_join_music(const fs::path& output, const std::vector<std::int16_t>& music, double from_seconds, int fps,
                       std::int64_t total_frames, const std::atomic<int>& stop_signal, std::string& error) {
    // The tag's range covers the whole plan, and its settings are the fingerprint alone, which is
    // what join_segments looks for within the segments' settings.
    const SegmentTag tag{0, 0, 0, total_frames,
                         SegmentPlan{from_seconds, fps, total_frames, show_fingerprint_text("res")}};
    FileSaving saving;
    if (!file_save_begin(output.string(), saving, error)) return false;
    Mp4Settings settings{&saving, 0, 0, fps, 0, "", &music, nullptr, format_segment_tag(tag)};
    settings.music_only = true;
    Mp4Writer* writer = mp4_writer_open(settings, error);
    if (!writer) {
        file_save_discard(saving);
        return false;
    }
    // A second of frames at a time, looking for a stop between them.
    bool ok = true;
    // frames is a running total, not a step: 75 frames at 30 fps go as 30, 60, 75.
    for (std::int64_t frames = 0; ok && frames < total_frames;) {
        frames = std::min<std::int64_t>(frames + fps, total_frames);
        ok = stop_signal.load() == 0 && mp4_writer_add_music_until(writer, frames, error);
    }
    if (ok) {
        ok = mp4_writer_finish(writer, error);
    } else {
        mp4_writer_abandon(writer);
    }
    // Catches a stop that came during the finish; the writer is already freed, so only the file is
    // left to discard.
    if (ok && stop_signal.load() != 0) ok = false;
    if (!ok) {
        // A stop inside the loop sets no reason of its own, so it is given here, and it replaces
        // an encoder's message if both happened.
        if (stop_signal.load() != 0) error = "interrupted: no music written";
        file_save_discard(saving);
        return false;
    }
    return file_save_commit(saving, error);
}
